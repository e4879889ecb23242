/*
 * Helps with late-bound calls and turns their failures into exceptions: one function fetches and
 * converts an argument, the other resolves a member name to an id and invokes it.
 */
#include "kt/com/dispatch.h"

#include "kt/com/ptr.h"

namespace kt::com {

Variant DispatchArgument(const DispatchArgs& args, std::size_t index, VARTYPE type) {
  if (index >= args.size()) {
    Raise(DISP_E_BADPARAMCOUNT, IDispatch::kIid);
  }
  Variant converted;
  const HRESULT hr = args[index].ChangeType(type, &converted);
  if (FAILED(hr)) Raise(hr, IDispatch::kIid);
  return converted;
}

Variant InvokeByName(IDispatch* object, std::string_view name, std::uint16_t flags,
                     const DispatchArgs& args) {
  if (object == nullptr) Raise(E_POINTER, IDispatch::kIid);
  DISPID id = DISPID_UNKNOWN;
  // A failed name lookup throws here, so Invoke is not reached with an unresolved id.
  CheckCall(object->GetIDsOfNames(std::string(name), &id), object, IDispatch::kIid);
  Variant result;
  const HRESULT hr = object->Invoke(id, flags, args, &result);
  if (FAILED(hr)) Check(hr, IDispatch::kIid);  // Invoke failures leave their text as error info
  return result;
}

}  // namespace kt::com
