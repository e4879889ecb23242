// The host's INI service: reads and writes ini-style files ("[Section]" lines and "Key=Value"
// lines) by section and key. Components create one object per file by its class id.
//
// Reading: sections and keys compare without regard to case (ASCII and Latin-1 letters); lines
// may end in LF or CR LF; blanks around keys and values are dropped, and one pair of double quotes
// around a value is removed; lines starting with ';' or '#' are comments. A file that is not
// valid UTF-8 is read as Windows-1252 and converted to UTF-8 (a UTF-8 byte-order mark is
// skipped). When a section or a key occurs twice, the first occurrence wins. The file is indexed
// once per read (its sections and keys in case-folded hash tables over the lines): a look-up
// costs the same in a file of three sections and in one of thirty thousand.
//
// Writing (mode kIniModeReadWrite): SetValue changes the value of the first occurrence or adds the
// key at the end of its section (a missing section is appended); the file is written, as UTF-8
// with CR LF line ends, when the object is closed or released. Lines that were not changed are
// kept as they were. A write that inserts a line into a section has the index built again at
// the next look-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kt/com/com.h"
#include "kt/com/variant.h"

namespace kt::host {

inline constexpr CLSID CLSID_IniFileService =
    kt::com::MakeGuid("{8258A2E6-96EE-4F2F-841C-F9180795B8CA}");

// Open modes.
inline constexpr std::int32_t kIniModeRead = 1;
inline constexpr std::int32_t kIniModeReadWrite = 3;

}  // namespace kt::host

struct IIniFileService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5EEB8B94-8D1C-3BB3-8E13-BCEFECAF1E3A}");
  using BaseInterface = IUnknown;

  // Opens the file (a stored path; see kt/base/paths.h). Read mode: the file must exist
  // (HRESULT of ERROR_FILE_NOT_FOUND otherwise); read-write mode: a missing file starts empty.
  // E_INVALIDARG for another mode. An object opens one file at a time: Open closes the previous.
  virtual HRESULT Open(std::int32_t mode, const BSTR& path) = 0;
  // Closes the file (written first when it was changed). S_FALSE when none was open; the
  // HRESULT of the write when it fails.
  virtual HRESULT Close() = 0;
  // Makes a section current: S_OK when it exists, S_FALSE when not (reads then find nothing,
  // a write creates it). E_UNEXPECTED while no file is open.
  virtual HRESULT OpenSection(const BSTR& name) = 0;
  // The names of the file's sections (VT_ARRAY|VT_BSTR, in file order).
  virtual HRESULT GetSectionNames(VARIANT* names) = 0;
  // The keys of the current section (VT_ARRAY|VT_BSTR, in file order; empty without one).
  virtual HRESULT GetKeyNames(VARIANT* names) = 0;
  virtual HRESULT CloseSection() = 0;
  // Whether the current section has the key: S_OK or S_FALSE.
  virtual HRESULT HasValue(const BSTR& key) = 0;
  // Writes the value's text into the current section. E_ACCESSDENIED in read mode,
  // E_UNEXPECTED without a current section, E_INVALIDARG for an empty key or a key or value
  // with a line end (or a key with '=').
  virtual HRESULT SetValue(const BSTR& key, const VARIANT& value) = 0;
  // The value as VT_BSTR: S_OK when the current section has the key; S_FALSE and VT_EMPTY when
  // it has not. E_UNEXPECTED without a current section.
  virtual HRESULT GetValue(const BSTR& key, VARIANT* value) = 0;
};

// The INI service's typed look-up for callers in the process (the service's objects answer
// QueryInterface for it): a value by section and key in one call, without a current section,
// a VARIANT or a copy of the names.
struct IIniFileLookup : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{1FF4F459-13DC-46F1-8AF3-A99A4A91B0A8}");
  using BaseInterface = IUnknown;

  // The value as GetValue gives it, into *value: S_OK when the section has the key; S_FALSE
  // (and *value untouched) when the file has no such section or the section no such key.
  // E_UNEXPECTED while no file is open. The current section is not changed.
  virtual HRESULT ReadText(std::string_view section, std::string_view key, std::string* value) = 0;
};
