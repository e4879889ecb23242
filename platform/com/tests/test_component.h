// The interface of the small component library the registry tests load.
#pragma once

#include <cstdint>

#include "kt/com/com.h"

inline constexpr CLSID CLSID_KtComTestComponent =
    kt::com::MakeGuid("{3F2A6C1E-7B4D-4E8A-9C21-5D6E7F809A1B}");

struct IKtComTestGreeter : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6A1C0F7E-93B2-4C55-8E0D-2B7A4D9E1F30}");

  virtual HRESULT Greet(const BSTR& name, BSTR* greeting) = 0;
  // Fails with E_INVALIDARG and the error text "Range check was not successful." for
  // a negative value.
  virtual HRESULT SetLevel(std::int32_t level) = 0;
  virtual HRESULT GetLevel(std::int32_t* level) = 0;
};
