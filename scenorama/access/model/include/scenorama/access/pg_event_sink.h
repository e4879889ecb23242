// The attribute-change sink: receives the change events of one host model object and hands each
// change to the scene object or view that owns the sink.
#pragma once

#include <cstdint>
#include <string>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/connection.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"

// What a sink's owner implements: the scene objects (through their navigator object base), the
// tracks, the instruments and the scene view.
class VhIAttributeChangeReceiver {
 public:
  virtual void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                                  const VARIANT& value) = 0;

 protected:
  ~VhIAttributeChangeReceiver() = default;
};

class VHIPGEventSink final : public kt::com::Object<VHIPGEventSink, IPropertyChangedCOMEvents> {
 public:
  VHIPGEventSink() = default;
  ~VHIPGEventSink() override;

  // The owners (not owned). A scene object owner takes the events before a view owner.
  void SetOwnerObject(VhIAttributeChangeReceiver* owner) { owner_object_ = owner; }
  void SetOwnerView(VhIAttributeChangeReceiver* owner) { owner_view_ = owner; }
  VhIAttributeChangeReceiver* GetOwnerObject() const { return owner_object_; }
  VhIAttributeChangeReceiver* GetOwnerView() const { return owner_view_; }

  // Subscribes the sink to the object's IPropertyChangedCOMEvents. An object without connection
  // points (or null) is ignored; a failing query other than E_NOINTERFACE raises a COM error. A
  // subscription held before ends first, so a sink never listens to two objects.
  void Advise(IUnknown* model_object);
  // Ends the subscription; nothing when there is none (also when called twice).
  void Unadvise();
  bool IsAdvised() const { return cookie_ != 0; }
  // The cookie of the subscription (0 when there is none).
  std::uint32_t GetCookie() const { return cookie_; }

  // The event: calls the owner's OnAttributeChanged (object id, attribute name, value). No
  // argument object, or no owner: nothing happens. A COM error raised by the owner ends here and
  // its HRESULT is returned to the model.
  HRESULT PropertyChanged(const VARIANT& sender, IAttributeChangedEventArgs* args) override;

 private:
  VhIAttributeChangeReceiver* owner_object_ = nullptr;
  VhIAttributeChangeReceiver* owner_view_ = nullptr;
  kt::com::ComPtr<IConnectionPoint> point_;
  std::uint32_t cookie_ = 0;
};
