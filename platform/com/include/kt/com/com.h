// The component object model of the project: result codes, identifiers, IUnknown and the basic
// automation types. The vocabulary lives at global scope because system code is written
// against it; the classes that implement it live in kt::com (variant.h, ptr.h, object.h, ...).
//
// Text is UTF-8 std::string everywhere, also where a BSTR is meant. Counts and codes that are
// 32 bits wide on Windows are int32_t/uint32_t here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kt/com/guid.h"

// ---- Result codes -----------------------------------------------------------------------------

using HRESULT = std::int32_t;
using SCODE = HRESULT;

constexpr HRESULT MAKE_HRESULT(std::uint32_t severity, std::uint32_t facility, std::uint32_t code) {
  return static_cast<HRESULT>((severity << 31) | (facility << 16) | (code & 0xFFFFu));
}
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr std::uint32_t HRESULT_CODE(HRESULT hr) {
  return static_cast<std::uint32_t>(hr) & 0xFFFFu;
}
constexpr std::uint32_t HRESULT_FACILITY(HRESULT hr) {
  return (static_cast<std::uint32_t>(hr) >> 16) & 0x1FFFu;
}

constexpr std::uint32_t FACILITY_NULL = 0;
constexpr std::uint32_t FACILITY_DISPATCH = 2;
constexpr std::uint32_t FACILITY_ITF = 4;
constexpr std::uint32_t FACILITY_WIN32 = 7;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x8007007Eu);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);

constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);

// ---- Automation scalar types ------------------------------------------------------------------

using BSTR = std::string;  // automation text: UTF-8 here
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
using DISPID = std::int32_t;
using LCID = std::uint32_t;

using VARTYPE = std::uint16_t;
enum VarEnum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// ---- Class contexts (accepted and ignored: every class is in-process here) --------------------

constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr std::uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr std::uint32_t CLSCTX_REMOTE_SERVER = 0x10;
constexpr std::uint32_t CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr std::uint32_t CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;  // 23

// ---- IUnknown --------------------------------------------------------------------------------
//
// Every interface derives from IUnknown and names its id in a static member `kIid`. An
// interface that extends another interface than IUnknown also names it as `BaseInterface`, so
// that implementations answer QueryInterface for the whole chain:
//
//   struct IFoo : IDispatch {
//     static constexpr IID kIid = kt::com::MakeGuid("{...}");
//     using BaseInterface = IDispatch;
//     virtual HRESULT Bar(std::int32_t value) = 0;
//   };

struct IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{00000000-0000-0000-C000-000000000046}");

  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are destroyed through Release only
};

inline constexpr IID IID_IUnknown = IUnknown::kIid;

namespace kt::com {

class Variant;

// The interface id of an interface type.
template <typename I>
constexpr const IID& IidOf() {
  return I::kIid;
}

// True when both pointers reach the same object (compared through their IUnknown).
bool IsSameObject(IUnknown* a, IUnknown* b);

// Hands a value out through a getter's out-parameter: E_POINTER for a null one, else S_OK.
template <typename T, typename V>
HRESULT CopyOut(T* out, V&& value) {
  if (out == nullptr) return E_POINTER;
  *out = std::forward<V>(value);
  return S_OK;
}

}  // namespace kt::com

// ---- IDispatch -------------------------------------------------------------------------------
//
// Late-bound calls by member name. Arguments are passed in their natural order (the first
// argument first), results in *result. See kt/com/dispatch.h for the table-driven implementation.

constexpr std::uint16_t DISPATCH_METHOD = 0x1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;

struct IDispatch : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{00020400-0000-0000-C000-000000000046}");
  using BaseInterface = IUnknown;

  // The member id for a name (compared without regard to ASCII case); DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
  // Calls a member. Failures with a text set error info (kt/com/error.h) and return
  // DISP_E_EXCEPTION or the member's HRESULT.
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, const std::vector<kt::com::Variant>& args,
                         kt::com::Variant* result) = 0;
};

inline constexpr IID IID_IDispatch = IDispatch::kIid;
