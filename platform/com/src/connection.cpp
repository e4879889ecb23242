/*
 * Keeps the event sinks that clients attach to an object, with one connection point per interface
 * id, and hands out cookies for detaching them. The free functions Advise and Unadvise start from
 * a bare object pointer: they ask it for its container interface, find the point for the interface
 * id and pass the call on. A point stores the pointer it got by querying the sink, and the
 * reference from that query stays with the list entry until Unadvise or UnadviseAll releases it.
 */
#include "kt/com/connection.h"

#include <algorithm>

namespace kt::com {

ConnectionPoint::ConnectionPoint(const IID& iid, IUnknown* container)
    : iid_(iid), container_(container) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = nullptr;
  if (container_ == nullptr) return E_UNEXPECTED;
  return container_->QueryInterface(IConnectionPointContainer::kIid,
                                    reinterpret_cast<void**>(container));
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  void* queried = nullptr;
  // The query tests whether the sink supports the interface and also takes the reference that the
  // new list entry keeps.
  if (FAILED(sink->QueryInterface(iid_, &queried)) || queried == nullptr) {
    return CONNECT_E_CANNOTCONNECT;
  }
  if (next_cookie_ == 0) next_cookie_ = 1;  // after wrap-around, 0 stays "no cookie"
  // After 0xFFFFFFFF is handed out the unsigned counter wraps to 0, which the check above turns
  // into 1 on the next call.
  const std::uint32_t c = next_cookie_++;
  sinks_.push_back({c, queried});
  *cookie = c;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(),
                         [cookie](const Connection& c) { return c.cookie == cookie; });
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  // The queried pointer is the sink's interface; every interface starts with IUnknown's members.
  IUnknown* sink = reinterpret_cast<IUnknown*>(it->interface_pointer);
  // The entry goes before Release, because Release may destroy the sink and run code that calls
  // back into this point.
  sinks_.erase(it);
  sink->Release();
  return S_OK;
}

bool ConnectionPoint::IsAdvised(std::uint32_t cookie) const {
  return std::any_of(sinks_.begin(), sinks_.end(),
                     [cookie](const Connection& c) { return c.cookie == cookie; });
}

void ConnectionPoint::UnadviseAll() {
  std::vector<Connection> sinks;
  // Releasing from a local vector leaves the loop undisturbed if a sink's destructor calls
  // Unadvise; such a call finds the list already empty.
  sinks.swap(sinks_);
  for (const Connection& c : sinks) reinterpret_cast<IUnknown*>(c.interface_pointer)->Release();
}

// Each copied entry holds its own reference, so a caller can walk the result while sinks are being
// removed from the list.
std::vector<ConnectionPoint::Snapshot> ConnectionPoint::TakeSnapshot() const {
  std::vector<Snapshot> snapshot;
  snapshot.reserve(sinks_.size());
  for (const Connection& c : sinks_) {
    snapshot.push_back({c.cookie, c.interface_pointer,
                        ComPtr<IUnknown>(reinterpret_cast<IUnknown*>(c.interface_pointer))});
  }
  return snapshot;
}

ConnectionPoints::~ConnectionPoints() {
  // Find hands out counted references, so a client may still hold a point after this set is gone.
  for (auto& point : points_) point->DetachContainer();
}

void ConnectionPoints::SetContainer(IUnknown* container) {
  container_ = container;
  for (auto& point : points_) {
    if (container == nullptr) point->DetachContainer();
  }
}

ConnectionPoint& ConnectionPoints::Add(const IID& iid) {
  // Adding an id twice returns the existing point with its sinks.
  if (ConnectionPoint* existing = Get(iid)) return *existing;
  points_.push_back(ConnectionPoint::Create(iid, container_));
  return *points_.back();
}

// The returned pointer carries no extra reference; Find adds one for its caller.
ConnectionPoint* ConnectionPoints::Get(const IID& iid) const {
  for (const auto& point : points_) {
    if (point->Iid() == iid) return point.Get();
  }
  return nullptr;
}

HRESULT ConnectionPoints::Find(const IID& iid, IConnectionPoint** point) const {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = Get(iid);
  if (found == nullptr) return CONNECT_E_NOCONNECTION;
  *point = found;
  found->AddRef();
  return S_OK;
}

namespace {
HRESULT FindPoint(IUnknown* container, const IID& iid, ComPtr<IConnectionPoint>* point) {
  if (container == nullptr) return E_POINTER;
  ComPtr<IConnectionPointContainer> cpc;
  HRESULT hr = container->QueryInterface(IConnectionPointContainer::kIid, cpc.PutVoid());
  if (FAILED(hr)) return hr;
  return cpc->FindConnectionPoint(iid, point->Put());
}
}  // namespace

HRESULT Advise(IUnknown* container, IUnknown* sink, const IID& iid, std::uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  ComPtr<IConnectionPoint> point;
  const HRESULT hr = FindPoint(container, iid, &point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

HRESULT Unadvise(IUnknown* container, const IID& iid, std::uint32_t cookie) {
  ComPtr<IConnectionPoint> point;
  const HRESULT hr = FindPoint(container, iid, &point);
  if (FAILED(hr)) return hr;
  return point->Unadvise(cookie);
}

}  // namespace kt::com
