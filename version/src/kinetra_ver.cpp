#include "kinetra_ver.h"

namespace {

constexpr wchar_t kProductName[] = L"Kinetra";

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const wchar_t* VhGetAppName() { return kProductName; }

// One function, two export names.
__attribute__((visibility("default"), alias("VhGetAppName"))) const wchar_t* VhGetAppNameShort();

}  // extern "C"
