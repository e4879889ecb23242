// COM errors: per-thread error info, the ComError exception and the helpers that raise it at a
// call and turn it back into an HRESULT at a COM entry.
//
// The rule of the system: a failing HRESULT of a call into another object raises ComError
// (Check, ComPtr::Call); every COM entry (interface method, exported function, command handler)
// catches at its boundary (Boundary, HandleException) and returns the HRESULT, leaving the text
// in the thread's error info for its caller.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kt/com/com.h"

struct IErrorInfo : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");

  virtual HRESULT GetGUID(GUID* iid) = 0;                        // the interface that failed
  virtual HRESULT GetSource(std::string* source) = 0;            // who raised it
  virtual HRESULT GetDescription(std::string* description) = 0;  // the text for the user
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");

  // S_OK when failures of the interface leave error info, S_FALSE otherwise.
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;
};

// The thread's error info: SetErrorInfo replaces it (nullptr clears), GetErrorInfo hands it over
// and clears it (S_FALSE and nullptr when there is none). `reserved` must be 0.
HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info);
HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info);

namespace kt::com {

// Creates an error-info object (one reference, owned by the caller through *out).
HRESULT CreateErrorInfo(const IID& iid, std::string_view source, std::string_view description,
                        IErrorInfo** out);

// Sets the thread's error info to the text and returns hr, for `return Error(...)` at an entry:
//   return kt::com::SetError(E_INVALIDARG, IKtMovableObject::kIid, "Range check was not
//   successful.");
HRESULT SetError(HRESULT hr, const IID& iid, std::string_view description,
                 std::string_view source = {});

// Takes the thread's error info (clearing it): its description, or "" when there is none.
std::string TakeErrorDescription();

// A generic English text for a result code ("Unspecified error", "No such interface supported").
std::string DescribeHresult(HRESULT hr);

// The exception of a failed COM call: the HRESULT, the interface the call went through and the
// error-info text (or the generic text of the HRESULT when the callee left none).
class ComError : public std::exception {
 public:
  explicit ComError(HRESULT hr, const IID& iid = GUID_NULL, std::string description = {},
                    std::string source = {});

  HRESULT Error() const { return hr_; }
  HRESULT hr() const { return hr_; }
  const IID& Iid() const { return iid_; }
  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  HRESULT hr_;
  IID iid_;
  std::string description_;
  std::string source_;
  std::string what_;
};

// Raises ComError for a failing hr, taking the text from the thread's error info (which is
// cleared). Returns hr otherwise, so S_FALSE stays visible:  if (Check(p->Find(x), iid) == S_FALSE)
HRESULT Check(HRESULT hr, const IID& iid = GUID_NULL);
// The same, but takes the error info only when `object` says (ISupportErrorInfo) that the
// interface supports it; stale error info is dropped otherwise.
HRESULT CheckCall(HRESULT hr, IUnknown* object, const IID& iid);
// Raises ComError(hr, iid, description) unconditionally.
[[noreturn]] void Raise(HRESULT hr, const IID& iid = GUID_NULL, std::string description = {});

// To be called inside a catch block at a COM entry: classifies the exception being handled,
// sets the thread's error info and returns the HRESULT to return from the entry.
//   ComError            -> its HRESULT, with its text and interface id
//   std::bad_alloc      -> E_OUTOFMEMORY
//   other std::exception-> E_FAIL with what()
//   anything else       -> E_UNEXPECTED
HRESULT HandleException(const IID& iid = GUID_NULL) noexcept;

// Runs fn at a COM entry and returns its HRESULT (S_OK when fn returns void); exceptions become
// HRESULTs as in HandleException. Never lets an exception escape.
template <typename Fn>
HRESULT Boundary(const IID& iid, Fn&& fn) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(std::forward<Fn>(fn)())>) {
      std::forward<Fn>(fn)();
      return S_OK;
    } else {
      return static_cast<HRESULT>(std::forward<Fn>(fn)());
    }
  } catch (...) {
    return HandleException(iid);
  }
}

}  // namespace kt::com
