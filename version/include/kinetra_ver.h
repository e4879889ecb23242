// Exports of the product-name library "KinetraVer.dll" (KinetraVer.so).
#pragma once

extern "C" {

// The product name "Kinetra" as a constant wide string owned by the library (never freed; valid
// while the library is loaded).
const wchar_t* VhGetAppName();
// The same function under a second name: returns the very same pointer.
const wchar_t* VhGetAppNameShort();

}  // extern "C"
