/*
 * Carries error text alongside calls that return just an HRESULT. On the failing side SetError, or
 * HandleException for a caught exception, puts an error object into a thread-local slot. On the
 * calling side Check and CheckCall take it out and throw a ComError built from it. Taking empties
 * the slot, so a text is delivered once and to the thread that set it.
 */
#include "kt/com/error.h"

#include <new>

#include "kt/base/text.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"

namespace kt::com {
namespace {

// The fields are set in the constructor and only read afterwards; the getters give the caller
// copies.
class ErrorInfo final : public Object<ErrorInfo, IErrorInfo> {
 public:
  ErrorInfo(const IID& iid, std::string source, std::string description)
      : iid_(iid), source_(std::move(source)), description_(std::move(description)) {}

  HRESULT GetGUID(GUID* iid) override {
    if (iid == nullptr) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT GetSource(std::string* source) override {
    if (source == nullptr) return E_POINTER;
    *source = source_;
    return S_OK;
  }
  HRESULT GetDescription(std::string* description) override {
    if (description == nullptr) return E_POINTER;
    *description = description_;
    return S_OK;
  }

 private:
  IID iid_;
  std::string source_;
  std::string description_;
};

// The thread's error info. Released when the thread ends.
thread_local ComPtr<IErrorInfo> t_error_info;

// For example, 0x80004005 with "Unspecified error." becomes "COM error 0x80004005: Unspecified
// error.". The cast is there because %X expects an unsigned value.
std::string BuildWhat(HRESULT hr, const std::string& description) {
  std::string what = kt::Format("COM error 0x%08X", static_cast<unsigned>(hr));
  if (!description.empty()) {
    what += ": ";
    what += description;
  }
  return what;
}

}  // namespace

HRESULT CreateErrorInfo(const IID& iid, std::string_view source, std::string_view description,
                        IErrorInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The local pointer owns the new object until Detach passes that reference to the caller.
  ComPtr<ErrorInfo> info;
  const HRESULT hr = ErrorInfo::Make(&info, iid, std::string(source), std::string(description));
  if (FAILED(hr)) return hr;
  *out = info.Detach();
  return S_OK;
}

// Returns hr unchanged, so a method can record the text and return the code in one statement.
HRESULT SetError(HRESULT hr, const IID& iid, std::string_view description,
                 std::string_view source) {
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(CreateErrorInfo(iid, source, description, info.Put()))) {
    ::SetErrorInfo(0, info.Get());
  }
  return hr;
}

std::string TakeErrorDescription() {
  ComPtr<IErrorInfo> info;
  // An empty slot gives S_FALSE, which counts as success, so the test must be against S_OK and not
  // use FAILED.
  if (::GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  std::string text;
  info->GetDescription(&text);
  return text;
}

std::string DescribeHresult(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "The operation completed successfully.";
    case S_FALSE:
      return "The operation completed with a false result.";
    case E_NOTIMPL:
      return "Not implemented.";
    case E_NOINTERFACE:
      return "No such interface supported.";
    case E_POINTER:
      return "Invalid pointer.";
    case E_ABORT:
      return "Operation aborted.";
    case E_FAIL:
      return "Unspecified error.";
    case E_UNEXPECTED:
      return "Catastrophic failure.";
    case E_ACCESSDENIED:
      return "Access denied.";
    case E_HANDLE:
      return "Invalid handle.";
    case E_OUTOFMEMORY:
      return "Not enough memory.";
    case E_INVALIDARG:
      return "One or more arguments are invalid.";
    case CLASS_E_NOAGGREGATION:
      return "Class does not support aggregation.";
    case CLASS_E_CLASSNOTAVAILABLE:
      return "Class not available.";
    case REGDB_E_CLASSNOTREG:
      return "Class not registered.";
    case CO_E_CLASSSTRING:
      return "Invalid class string.";
    case CO_E_DLLNOTFOUND:
      return "The component library could not be loaded.";
    case CO_E_ERRORINDLL:
      return "The component library is invalid.";
    case CONNECT_E_NOCONNECTION:
      return "No connection for this cookie.";
    case CONNECT_E_ADVISELIMIT:
      return "Connection limit reached.";
    case CONNECT_E_CANNOTCONNECT:
      return "The sink does not support the interface.";
    case DISP_E_UNKNOWNINTERFACE:
      return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND:
      return "Member not found.";
    case DISP_E_PARAMNOTFOUND:
      return "Parameter not found.";
    case DISP_E_TYPEMISMATCH:
      return "Type mismatch.";
    case DISP_E_UNKNOWNNAME:
      return "Unknown name.";
    case DISP_E_BADVARTYPE:
      return "Bad variable type.";
    case DISP_E_EXCEPTION:
      return "Exception occurred.";
    case DISP_E_OVERFLOW:
      return "Out of present range.";
    case DISP_E_BADINDEX:
      return "Invalid index.";
    case DISP_E_BADPARAMCOUNT:
      return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL:
      return "Parameter not optional.";
    default:
      // Codes without a text above are shown as hex, such as "Error 0x80070002.".
      return kt::Format("Error 0x%08X.", static_cast<unsigned>(hr));
  }
}

// An empty description is replaced by the standard text for hr. The what_ text is built from hr_
// and description_, so both must be declared before it in the class, as members are initialised in
// declaration order.
ComError::ComError(HRESULT hr, const IID& iid, std::string description, std::string source)
    : hr_(hr),
      iid_(iid),
      description_(description.empty() ? DescribeHresult(hr) : std::move(description)),
      source_(std::move(source)),
      what_(BuildWhat(hr_, description_)) {}

// Uses whatever error info the thread holds, without asking whether it belongs to this failure;
// CheckCall makes that test first. The exception carries the iid passed in, not the one stored in
// the error info.
HRESULT Check(HRESULT hr, const IID& iid) {
  if (SUCCEEDED(hr)) return hr;
  ComPtr<IErrorInfo> info;
  std::string description;
  std::string source;
  if (::GetErrorInfo(0, info.Put()) == S_OK && info) {
    info->GetDescription(&description);
    info->GetSource(&source);
  }
  throw ComError(hr, iid, std::move(description), std::move(source));
}

// Error info counts only if the object says, through ISupportErrorInfo, that it supplies it for
// this interface. Otherwise the slot may hold text from some earlier call, so it is cleared and
// the exception gets the standard text for hr.
HRESULT CheckCall(HRESULT hr, IUnknown* object, const IID& iid) {
  if (SUCCEEDED(hr)) return hr;
  bool supported = false;
  if (object != nullptr) {
    ComPtr<ISupportErrorInfo> support;
    if (SUCCEEDED(object->QueryInterface(ISupportErrorInfo::kIid, support.PutVoid())) && support) {
      // S_FALSE means "no" here but passes SUCCEEDED, hence the exact comparison.
      supported = support->InterfaceSupportsErrorInfo(iid) == S_OK;
    }
  }
  if (supported) return Check(hr, iid);
  ::SetErrorInfo(0, nullptr);  // stale text of an earlier failure
  throw ComError(hr, iid);
}

void Raise(HRESULT hr, const IID& iid, std::string description) {
  throw ComError(hr, iid, std::move(description));
}

// Must be called from inside a catch block: it rethrows the current exception to sort it by type,
// and with no active exception the bare throw ends the program. The bad_alloc handler has to stand
// before the one for std::exception, its base class.
HRESULT HandleException(const IID& iid) noexcept {
  try {
    throw;
  } catch (const ComError& e) {
    // An interface id already in the exception is kept; the caller's id fills in when there is
    // none.
    const IID& error_iid = e.Iid() == GUID_NULL ? iid : e.Iid();
    SetError(e.Error(), error_iid, e.Description(), e.Source());
    return e.Error();
  } catch (const std::bad_alloc&) {
    SetError(E_OUTOFMEMORY, iid, DescribeHresult(E_OUTOFMEMORY));
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    SetError(E_FAIL, iid, e.what());
    return E_FAIL;
  } catch (...) {
    SetError(E_UNEXPECTED, iid, DescribeHresult(E_UNEXPECTED));
    return E_UNEXPECTED;
  }
}

}  // namespace kt::com

HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  // The assignment drops the previous error info, and a null info empties the slot.
  kt::com::t_error_info = info;
  return S_OK;
}

HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  // When the slot is filled, Detach moves its reference to the caller and leaves it empty, so a
  // second call in a row ends here.
  if (!kt::com::t_error_info) return S_FALSE;
  *info = kt::com::t_error_info.Detach();
  return S_OK;
}
