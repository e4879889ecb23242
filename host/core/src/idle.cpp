#include <algorithm>
#include <vector>

#include "internal.h"
#include "kt/base/clock.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

class IdleProcessingService final
    : public kt::com::Object<IdleProcessingService, IIdleProcessingService> {
 public:
  HRESULT RegisterIdleSink(IUnknown* sink, std::uint32_t* cookie) override {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (sink == nullptr) return E_POINTER;
    kt::com::ComPtr<IIdleProcessingEvents> events;
    const HRESULT hr = events.QueryFrom(sink);
    if (FAILED(hr)) return hr;
    if (next_cookie_ == 0) next_cookie_ = 1;
    *cookie = next_cookie_++;
    sinks_.push_back({*cookie, std::move(events)});
    return S_OK;
  }
  HRESULT UnregisterIdleSink(std::uint32_t cookie) override {
    auto it = std::find_if(sinks_.begin(), sinks_.end(),
                           [cookie](const Sink& s) { return s.cookie == cookie; });
    if (it == sinks_.end()) return E_INVALIDARG;
    kt::com::ComPtr<IIdleProcessingEvents> released = std::move(it->events);
    sinks_.erase(it);
    return S_OK;
  }

  bool RunCycle() {
    bool more = false;
    const std::vector<Sink> snapshot = sinks_;
    ++cycle_;
    for (const Sink& s : snapshot) {
      const bool still_registered = std::any_of(
          sinks_.begin(), sinks_.end(), [&](const Sink& x) { return x.cookie == s.cookie; });
      if (!still_registered) continue;
      std::int16_t wants_more = 0;
      if (SUCCEEDED(s.events->OnIdle(static_cast<std::int32_t>(cycle_), &wants_more)) &&
          wants_more != 0) {
        more = true;
      }
    }
    return more;
  }
  std::size_t Count() const { return sinks_.size(); }
  void Clear() {
    std::vector<Sink> old;
    old.swap(sinks_);
  }

 private:
  struct Sink {
    std::uint32_t cookie;
    kt::com::ComPtr<IIdleProcessingEvents> events;
  };
  std::vector<Sink> sinks_;
  std::uint32_t next_cookie_ = 1;
  std::uint32_t cycle_ = 0;
};

IdleProcessingService& TheService() {
  static IdleProcessingService* service = IdleProcessingService::Create().Detach();
  return *service;
}

std::uint32_t g_idle_wait_ms = 10;
std::function<void()> g_pump;
bool g_quit = false;

}  // namespace

std::size_t IdleSinkCount() { return TheService().Count(); }

void SetMessagePump(std::function<void()> pump) { g_pump = std::move(pump); }

bool RunIdleCycle() {
  if (g_pump) {
    const std::function<void()> pump = g_pump;  // the pump may replace itself
    pump();
  }
  return TheService().RunCycle();
}

std::uint32_t RunIdleCycles(std::uint32_t cycles) {
  for (std::uint32_t i = 0; i < cycles; ++i) {
    if (!RunIdleCycle()) kt::GetClock().Sleep(g_idle_wait_ms);
  }
  return cycles;
}

bool RunUntil(const std::function<bool()>& done, std::uint32_t max_cycles) {
  for (std::uint32_t i = 0; i < max_cycles; ++i) {
    if (done && done()) return true;
    if (!RunIdleCycle()) kt::GetClock().Sleep(g_idle_wait_ms);
  }
  return done && done();
}

void RunMainLoop() {
  g_quit = false;
  while (!g_quit) {
    if (!RunIdleCycle() && !g_quit) kt::GetClock().Sleep(g_idle_wait_ms);
  }
  g_quit = false;
}

void QuitMainLoop() { g_quit = true; }

void SetIdleWaitMilliseconds(std::uint32_t milliseconds) { g_idle_wait_ms = milliseconds; }

namespace internal {

kt::com::ComPtr<IUnknown> GetIdleProcessingService() {
  return kt::com::ComPtr<IUnknown>(TheService().GetUnknown());
}

void ResetIdleProcessing() {
  TheService().Clear();
  g_quit = false;
  g_idle_wait_ms = 10;
  g_pump = nullptr;
}

}  // namespace internal
}  // namespace kt::host
