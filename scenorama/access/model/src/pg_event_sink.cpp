/*
 * Connects one model object's change events to the owner of the sink. Advise finds the object's
 * connection point and keeps it with the cookie, which Unadvise needs to end the subscription; in
 * between, PropertyChanged unpacks each event and passes it to the owner.
 */
#include "scenorama/access/pg_event_sink.h"

#include "kt/com/error.h"

VHIPGEventSink::~VHIPGEventSink() { point_.Reset(); }

void VHIPGEventSink::Advise(IUnknown* model_object) {
  Unadvise();
  point_.Reset();
  if (model_object == nullptr) return;
  kt::com::ComPtr<IConnectionPointContainer> container;
  const HRESULT hr = container.QueryFrom(model_object);
  if (hr == E_NOINTERFACE || !container) return;
  kt::com::Check(hr, IConnectionPointContainer::kIid);
  kt::com::ComPtr<IConnectionPoint> point;
  container.Call(&IConnectionPointContainer::FindConnectionPoint, IPropertyChangedCOMEvents::kIid,
                 point.Put());
  std::uint32_t cookie = 0;
  point.Call(&IConnectionPoint::Advise, GetUnknown(), &cookie);
  // Stored only after both calls succeeded, so an error raised above leaves the sink without a
  // subscription.
  point_ = std::move(point);
  cookie_ = cookie;
}

void VHIPGEventSink::Unadvise() {
  if (cookie_ == 0) return;
  const std::uint32_t cookie = cookie_;
  // Cookie and point are taken out of the members before the call, so a nested Unadvise finds 0
  // and returns.
  cookie_ = 0;
  kt::com::ComPtr<IConnectionPoint> point = std::move(point_);
  if (point) point->Unadvise(cookie);  // a point that lost the cookie already is fine
}

HRESULT VHIPGEventSink::PropertyChanged(const VARIANT& /*sender*/,
                                        IAttributeChangedEventArgs* args) {
  if (args == nullptr) return S_OK;
  VhIAttributeChangeReceiver* owner = owner_object_ != nullptr ? owner_object_ : owner_view_;
  if (owner == nullptr) return S_OK;
  kt::com::ComPtr<VHIPGEventSink> keep(this);  // an owner may unadvise and drop the sink
  // Errors from the three reads below also end in Boundary, and the owner is then not called.
  return kt::com::Boundary(IPropertyChangedCOMEvents::kIid, [&] {
    std::string name;
    std::string object_id;
    VARIANT value;
    kt::com::Check(args->get_AttributeName(&name), IAttributeChangedEventArgs::kIid);
    kt::com::Check(args->get_ObjectId(&object_id), IAttributeChangedEventArgs::kIid);
    kt::com::Check(args->get_Value(&value), IAttributeChangedEventArgs::kIid);
    owner->OnAttributeChanged(object_id, name, value);
  });
}
