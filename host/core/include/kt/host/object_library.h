// The host's object-library path service: where the maker's and the customer's object libraries
// live. Components create it by class id (CoCreateInstance with CLSID_ObjectLibraryPaths) and
// query IObjectLibraryPaths.
//
// Every folder is answered in the stored (Windows) form, with backslashes and without a trailing
// separator (kt::ToStoredPath): "\work\build\ObjectLibrary\Varnholt Objects\advanced".
//
// Defaults, each overridden by a host setting of the same role:
//   root                "Host.ObjectLibraryRoot"        <component folder>/../ObjectLibrary
//   maker folder        "Host.MakerObjectsFolder"       <root>\Varnholt Objects\advanced
//   maker sub-folder    "Host.MakerObjectsSubFolder"    \advanced
//   customer folder     "Host.CustomerObjectsFolder"    <root>\Customer_Objects
// The component folder is the folder of the host's libraries (<build>/bin). The sub-folder text
// belongs to the maker folder: the maker folder without it is the library's own folder, below
// which the older libraries lie. The folders are not created here.
#pragma once

#include <string>

#include "kt/com/com.h"

namespace kt::host {

inline constexpr CLSID CLSID_ObjectLibraryPaths =
    kt::com::MakeGuid("{9814E8DA-4078-4DB7-8304-F34D5BD63B01}");

// The default library root: <component folder>/../ObjectLibrary as a file-system path text.
std::string DefaultObjectLibraryRoot();

}  // namespace kt::host

struct IObjectLibraryPaths : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{09548222-88C3-4B25-9198-E737250F6AF7}");

  // The maker's object library folder.
  virtual HRESULT get_MakerObjectsFolder(BSTR* folder) = 0;
  // The sub-folder text that the maker folder ends with ("\advanced").
  virtual HRESULT get_MakerObjectsSubFolder(BSTR* text) = 0;
  // The customer's object library folder.
  virtual HRESULT get_CustomerObjectsFolder(BSTR* folder) = 0;
};
