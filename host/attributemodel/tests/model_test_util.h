// Helpers of the attribute model tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/connection.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"

namespace kt::attributemodel::testing {

// Holds one notification; the strings and value keep their defaults when the event arrived with
// null args.
struct SeenEvent {
  std::string object_id;
  std::string attribute;
  kt::com::Variant value;
  // Raw pointer that holds no reference, so compare it with a known object instead of calling
  // through it.
  IUnknown* sender = nullptr;  // identity only
};

// A sink that records every event and may run a handler.
class RecordingSink final : public kt::com::Object<RecordingSink, IPropertyChangedCOMEvents> {
 public:
  HRESULT PropertyChanged(const VARIANT& sender, IAttributeChangedEventArgs* args) override {
    SeenEvent event;
    if (args != nullptr) {
      args->get_ObjectId(&event.object_id);
      args->get_AttributeName(&event.attribute);
      args->get_Value(&event.value);
    }
    event.sender = sender.AsUnknown();
    // The event is stored before the handler runs, so the handler already finds it in events. It
    // receives the local copy, which stays valid if a nested notification makes the vector
    // reallocate.
    events.push_back(event);
    if (handler) handler(event);
    return S_OK;
  }

  std::vector<SeenEvent> events;
  std::function<void(const SeenEvent&)> handler;
};

// The HRESULT is dropped; the cookie stays 0 if Advise does not set it.
inline std::uint32_t AdviseOn(IModelObject* object, IUnknown* sink) {
  std::uint32_t cookie = 0;
  kt::com::Advise(object, sink, IPropertyChangedCOMEvents::kIid, &cookie);
  return cookie;
}

inline kt::com::ComPtr<IModelAttribute> Attr(IModelObject* object, const std::string& name) {
  kt::com::ComPtr<IModelAttribute> attribute;
  object->GetAttribute(name, attribute.Put());
  return attribute;
}

// Returns an empty string for a missing attribute as well as for empty text, so use Attr to tell
// them apart.
inline std::string Text(IModelObject* object, const std::string& name) {
  std::string text;
  if (auto attribute = Attr(object, name)) attribute->GetValueText(&text);
  return text;
}

// Keeps array order and size: an element for which QueryFrom sets nothing still adds a null entry.
inline std::vector<kt::com::ComPtr<IModelObject>> Objects(const SAFEARRAY& array) {
  std::vector<kt::com::ComPtr<IModelObject>> out;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(array.Count()); ++i) {
    kt::com::ComPtr<IModelObject> object;
    object.QueryFrom(array.At(i)->AsUnknown());
    out.push_back(object);
  }
  return out;
}

}  // namespace kt::attributemodel::testing
