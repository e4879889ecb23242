// Exports of the visualisation component's resource library "ScenoramaRCU_Eng.dll"
// (ScenoramaRCU_Eng.so). Callers normally load the library at run time and look the functions
// up by these names (kt::DynamicLibrary); the declarations are for programs that link it.
#pragma once

#include "kt/res/module_abi.h"

extern "C" {

// Joins the library's resources to the application's resource chain
// (kt::res::ApplicationResources(), searched after the modules already in it) and returns the
// module; the chain owns it, the caller must not delete it. A second call adds nothing and
// returns the module already added. nullptr when the module cannot be made.
kt::res::ResourceModule* VHInitComponentResources();

// The library's own file path (absolute, UTF-8), for the component kernel's resource location.
// - out == nullptr: returns 0 and allocates nothing.
// - success: *out receives a buffer allocated with std::malloc holding the NUL-terminated path;
//   the result is the path's length in chars, without the NUL. The caller frees *out with
//   std::free. Paths of any length are returned whole.
// - failure (path unknown, out of memory): *out is set to nullptr and the result is 0.
int VHGetComponentResourceLocationA(char** out);
// The same path as wide characters (wchar_t, one code point each); the length counts wchar_t
// units without the NUL; the buffer is freed with std::free.
int VHGetComponentResourceLocationW(wchar_t** out);

// The resource tables the resource chain reads (kt::res::kResourceTableExport).
const KtResourceTable* KtGetResourceTable();

}  // extern "C"
