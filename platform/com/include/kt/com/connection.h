// Connection points: an object (the container) offers outgoing interfaces; clients advise sinks
// and get a cookie; the object calls every advised sink synchronously.
//
// Fan-out is safe against changes made by the sinks themselves: every sink advised when the
// fan-out starts is called once, unless it was unadvised (by itself or another sink) before its
// turn; sinks advised during the fan-out are called from the next one on.
//
//   class Model : public kt::com::Object<Model, IModel, IConnectionPointContainer> {
//    public:
//     Model() : points_(GetUnknown()) { points_.Add(IModelEvents::kIid); }
//     HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
//       return points_.Find(iid, out);
//     }
//     void Changed() { points_.Fire(&IModelEvents::OnChanged, 42); }
//    private:
//     kt::com::ConnectionPoints points_;
//   };
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // Connects a sink (queried for the point's interface; CONNECT_E_CANNOTCONNECT when it lacks
  // it) and returns a cookie that is never 0.
  virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that is not advised.
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");

  // CONNECT_E_NOCONNECTION when the object has no point for iid.
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;
};

namespace kt::com {

class ConnectionPoint final : public Object<ConnectionPoint, IConnectionPoint> {
 public:
  // `container` is the owning object's IUnknown (not owned; see DetachContainer).
  ConnectionPoint(const IID& iid, IUnknown* container);
  ~ConnectionPoint() override;

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
  HRESULT Unadvise(std::uint32_t cookie) override;

  const IID& Iid() const { return iid_; }
  std::size_t SinkCount() const { return sinks_.size(); }
  bool IsAdvised(std::uint32_t cookie) const;
  void UnadviseAll();
  // The container is going away: the point no longer hands it out.
  void DetachContainer() { container_ = nullptr; }

  // Calls fn(Sink*) for every sink (see the fan-out rule above). fn returns HRESULT or void.
  // Returns S_OK, or the first failing HRESULT (the other sinks are still called).
  template <typename Sink, typename Fn>
  HRESULT ForEachSink(Fn&& fn) {
    HRESULT result = S_OK;
    const std::vector<Snapshot> snapshot = TakeSnapshot();
    for (const Snapshot& entry : snapshot) {
      if (!IsAdvised(entry.cookie)) continue;
      Sink* sink = static_cast<Sink*>(entry.interface_pointer);
      if constexpr (std::is_void_v<decltype(fn(sink))>) {
        fn(sink);
      } else {
        const HRESULT hr = fn(sink);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
    return result;
  }
  // Calls one member on every sink: point->Fire(&IModelEvents::OnChanged, 42).
  template <typename Sink, typename... Params, typename... Args>
  HRESULT Fire(HRESULT (Sink::*method)(Params...), Args&&... args) {
    return ForEachSink<Sink>([&](Sink* sink) { return (sink->*method)(args...); });
  }

 private:
  struct Connection {
    std::uint32_t cookie;
    void* interface_pointer;  // the sink queried for iid_; holds one reference
  };
  struct Snapshot {
    std::uint32_t cookie;
    void* interface_pointer;
    ComPtr<IUnknown> keep_alive;
  };
  std::vector<Snapshot> TakeSnapshot() const;

  IID iid_;
  IUnknown* container_;
  std::vector<Connection> sinks_;
  std::uint32_t next_cookie_ = 1;
};

// The points of one container object; a member of the object that implements
// IConnectionPointContainer.
class ConnectionPoints {
 public:
  explicit ConnectionPoints(IUnknown* container = nullptr) : container_(container) {}
  ~ConnectionPoints();
  ConnectionPoints(const ConnectionPoints&) = delete;
  ConnectionPoints& operator=(const ConnectionPoints&) = delete;

  void SetContainer(IUnknown* container);
  // Adds (or returns the existing) point for an outgoing interface.
  ConnectionPoint& Add(const IID& iid);
  ConnectionPoint* Get(const IID& iid) const;
  // For IConnectionPointContainer::FindConnectionPoint.
  HRESULT Find(const IID& iid, IConnectionPoint** point) const;

  // Fans a call out through the point of the member's interface (S_OK when it has none).
  template <typename Sink, typename... Params, typename... Args>
  HRESULT Fire(HRESULT (Sink::*method)(Params...), Args&&... args) {
    ConnectionPoint* point = Get(IidOf<Sink>());
    if (point == nullptr) return S_OK;
    ComPtr<ConnectionPoint> keep(point);
    return point->Fire(method, std::forward<Args>(args)...);
  }

 private:
  IUnknown* container_;
  std::vector<ComPtr<ConnectionPoint>> points_;
};

// Client side: finds the container's point for iid and advises / unadvises the sink.
HRESULT Advise(IUnknown* container, IUnknown* sink, const IID& iid, std::uint32_t* cookie);
HRESULT Unadvise(IUnknown* container, const IID& iid, std::uint32_t cookie);

}  // namespace kt::com
