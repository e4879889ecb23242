/*
 * Delivers progress events to the registered sinks. A Notify function wraps its category and id in
 * a new activity object and hands it to the sinks through ForEach on the one service instance.
 * Components join with RegisterSink, which returns a cookie, and leave by passing that cookie to
 * UnregisterSink.
 */
#include <algorithm>
#include <vector>

#include "internal.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

class ProgressActivity final : public kt::com::Object<ProgressActivity, IProgressActivity> {
 public:
  ProgressActivity(std::int32_t category, std::int32_t id) : category_(category), id_(id) {}
  HRESULT GetCategory(std::int32_t* category) override {
    if (category == nullptr) return E_POINTER;
    *category = category_;
    return S_OK;
  }
  HRESULT GetId(std::int32_t* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  std::int32_t category_;
  std::int32_t id_;
};

class ProgressService final : public kt::com::Object<ProgressService, IProgressService> {
 public:
  // The cookie is set to 0 before the sink is checked, so a failed registration leaves 0 there and
  // not an old number.
  HRESULT RegisterSink(IUnknown* sink, std::uint32_t* cookie) override {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (sink == nullptr) return E_POINTER;
    kt::com::ComPtr<IProgressNotificationSink> s;
    const HRESULT hr = s.QueryFrom(sink);
    if (FAILED(hr)) return hr;
    // 0 is kept free to mean "not registered". After 4294967295 the increment wraps to 0, and the
    // next registration then starts again at 1.
    if (next_cookie_ == 0) next_cookie_ = 1;
    *cookie = next_cookie_++;
    sinks_.push_back({*cookie, std::move(s)});
    return S_OK;
  }
  HRESULT UnregisterSink(std::uint32_t cookie) override {
    auto it = std::find_if(sinks_.begin(), sinks_.end(),
                           [cookie](const Entry& e) { return e.cookie == cookie; });
    if (it == sinks_.end()) return E_INVALIDARG;
    // Holds the reference past the erase, so that a last release runs when the list no longer
    // contains the entry.
    kt::com::ComPtr<IProgressNotificationSink> released = std::move(it->sink);
    sinks_.erase(it);
    return S_OK;
  }

  // Walks a copy, so a sink may register or unregister sinks during its call. The cookie is looked
  // up again before each call: with sinks 1, 2 and 3, if sink 1 removes 2, then 2 is skipped and 3
  // is still called. A sink added on the way first hears the next event.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    const std::vector<Entry> snapshot = sinks_;
    for (const Entry& e : snapshot) {
      const bool still = std::any_of(sinks_.begin(), sinks_.end(),
                                     [&](const Entry& x) { return x.cookie == e.cookie; });
      if (still) fn(e.sink.Get());
    }
  }
  std::size_t Count() const { return sinks_.size(); }
  // The swap empties the list before the sinks are released. The cookie counter runs on, so the
  // next registration does not start over at 1.
  void Clear() {
    std::vector<Entry> old;
    old.swap(sinks_);
  }

 private:
  struct Entry {
    std::uint32_t cookie;
    kt::com::ComPtr<IProgressNotificationSink> sink;
  };
  std::vector<Entry> sinks_;
  std::uint32_t next_cookie_ = 1;
};

ProgressService& TheProgressService() {
  // The detached reference is never released, which keeps the service alive until the process
  // ends.
  static ProgressService* service = ProgressService::Create().Detach();
  return *service;
}

kt::com::ComPtr<ProgressActivity> MakeActivity(std::int32_t category, std::int32_t id) {
  return ProgressActivity::Create(category, id);
}

}  // namespace

void NotifyProgressStarted(std::int32_t category, std::int32_t id) {
  auto activity = MakeActivity(category, id);
  // What a sink returns is ignored, so one that fails does not keep the event from the others.
  TheProgressService().ForEach([&](IProgressNotificationSink* sink) {
    sink->OnProgressStarted(activity.Get(), activity->GetUnknown());
  });
}

void NotifyProgressStep(std::int32_t category, std::int32_t id, std::int32_t value) {
  auto activity = MakeActivity(category, id);
  TheProgressService().ForEach(
      [&](IProgressNotificationSink* sink) { sink->OnProgressStep(activity.Get(), value); });
}

void NotifyProgressFinished(std::int32_t category, std::int32_t id) {
  auto activity = MakeActivity(category, id);
  TheProgressService().ForEach([&](IProgressNotificationSink* sink) {
    sink->OnProgressFinished(activity.Get(), activity->GetUnknown());
  });
}

std::size_t ProgressSinkCount() { return TheProgressService().Count(); }

namespace internal {

kt::com::ComPtr<IUnknown> GetProgressService() {
  return kt::com::ComPtr<IUnknown>(TheProgressService().GetUnknown());
}

void ResetProgress() { TheProgressService().Clear(); }

}  // namespace internal
}  // namespace kt::host
