#include <algorithm>
#include <limits>
#include <vector>

#include "internal.h"
#include "kt/base/clock.h"
#include "kt/base/io_watch.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

constexpr std::uint32_t kNoWorkDue = std::numeric_limits<std::uint32_t>::max();

// What one cycle of the idle loop did.
struct CycleOutcome {
  bool more = false;          // a sink asked for more idle time
  bool busy = false;          // a message, timer or socket was handled, or a sink did work
  std::uint32_t due_ms = kNoWorkDue;  // the earliest time a sink has work due
};

class IdleProcessingService final
    : public kt::com::Object<IdleProcessingService, IIdleProcessingService, IIdleWorkReport> {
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
  HRESULT ReportIdleWork() override {
    work_ = true;
    return S_OK;
  }
  HRESULT ReportIdleWorkDue(std::uint32_t milliseconds) override {
    if (milliseconds == 0) work_ = true;
    due_ms_ = std::min(due_ms_, milliseconds);
    return S_OK;
  }

  CycleOutcome RunCycle() {
    CycleOutcome outcome;
    work_ = false;
    due_ms_ = kNoWorkDue;
    const std::vector<Sink> snapshot = sinks_;
    ++cycle_;
    for (const Sink& s : snapshot) {
      const bool still_registered = std::any_of(
          sinks_.begin(), sinks_.end(), [&](const Sink& x) { return x.cookie == s.cookie; });
      // A sink inside whose call a wait runs is not called again.
      const bool calling = std::find(calling_.begin(), calling_.end(), s.cookie) != calling_.end();
      if (!still_registered || calling) continue;
      std::int16_t wants_more = 0;
      calling_.push_back(s.cookie);
      const HRESULT hr = s.events->OnIdle(static_cast<std::int32_t>(cycle_), &wants_more);
      calling_.pop_back();
      if (SUCCEEDED(hr) && wants_more != 0) outcome.more = true;
    }
    outcome.busy = work_;
    outcome.due_ms = due_ms_;
    return outcome;
  }
  // A cycle inside a wait: the reports of the cycle that waits are kept.
  int RunNestedCycle() {
    const bool work = work_;
    const std::uint32_t due = due_ms_;
    const CycleOutcome outcome = RunCycle();
    work_ = work;
    due_ms_ = due;
    return outcome.busy ? 1 : 0;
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
  std::vector<std::uint32_t> calling_;  // sinks whose OnIdle runs (nested when a wait runs)
  std::uint32_t next_cookie_ = 1;
  std::uint32_t cycle_ = 0;
  bool work_ = false;
  std::uint32_t due_ms_ = kNoWorkDue;
};

IdleProcessingService& TheIdleService() {
  static IdleProcessingService* service = IdleProcessingService::Create().Detach();
  return *service;
}

std::uint32_t g_idle_wait_ms = 10;
constexpr std::uint32_t kWaitSliceMs = 10;
std::function<int()> g_pump;
bool g_quit = false;
// Messages handled while the loop waited count for the next cycle.
bool g_handled_while_waiting = false;
IdleLoopStatistics g_statistics;

int RunPump() {
  if (!g_pump) return 0;
  const std::function<int()> pump = g_pump;  // the pump may replace itself
  return pump();
}

CycleOutcome RunCycle() {
  const int handled = RunPump();
  CycleOutcome outcome = TheIdleService().RunCycle();
  if (handled > 0 || g_handled_while_waiting) outcome.busy = true;
  g_handled_while_waiting = false;
  ++g_statistics.cycles;
  return outcome;
}

// Waits up to `milliseconds` through the clock, in short slices between which the pump runs: a
// message, timer or socket notification ends the wait. A slice ends early when input arrives (a
// watched socket or the display's connection, kt::WaitForInput), so a click is not left waiting
// for the slice's end.
void WaitForWork(std::uint32_t milliseconds) {
  if (milliseconds == 0) return;
  ++g_statistics.waits;
  if (!g_pump) {
    kt::GetClock().Sleep(milliseconds);
    g_statistics.waited_ms += milliseconds;
    return;
  }
  std::uint32_t waited = 0;
  while (waited < milliseconds && !g_quit) {
    const std::uint32_t slice = std::min(kWaitSliceMs, milliseconds - waited);
    const double started = kt::GetClock().MonotonicSeconds();
    if (kt::WaitForInput(slice)) {
      // Ended early by input: the time it took, at least a millisecond, so that the wait ends
      // in bounded turns also when the pump finds nothing to handle.
      const double elapsed_ms = (kt::GetClock().MonotonicSeconds() - started) * 1000.0;
      waited += std::clamp<std::uint32_t>(static_cast<std::uint32_t>(elapsed_ms), 1, slice);
    } else {
      waited += slice;
    }
    if (RunPump() > 0) {
      g_handled_while_waiting = true;
      break;
    }
  }
  g_statistics.waited_ms += waited;
}

// After a cycle: no sink wants more time → the idle wait; sinks want more but nothing happened →
// wait until the earliest work falls due, at most the idle wait; otherwise the next cycle at once.
void AfterCycle(const CycleOutcome& outcome) {
  if (g_quit) return;
  if (!outcome.more) {
    WaitForWork(g_idle_wait_ms);
  } else if (!outcome.busy) {
    WaitForWork(std::min(g_idle_wait_ms, outcome.due_ms));
  }
}

}  // namespace

std::size_t IdleSinkCount() { return TheIdleService().Count(); }

void SetMessagePump(std::function<int()> pump) { g_pump = std::move(pump); }

bool RunIdleCycle() { return RunCycle().more; }

std::uint32_t RunIdleCycles(std::uint32_t cycles) {
  for (std::uint32_t i = 0; i < cycles; ++i) AfterCycle(RunCycle());
  return cycles;
}

bool RunUntil(const std::function<bool()>& done, std::uint32_t max_cycles) {
  for (std::uint32_t i = 0; i < max_cycles; ++i) {
    if (done && done()) return true;
    AfterCycle(RunCycle());
  }
  return done && done();
}

void RunMainLoop() {
  g_quit = false;
  while (!g_quit) AfterCycle(RunCycle());
  g_quit = false;
}

void QuitMainLoop() { g_quit = true; }

void SetIdleWaitMilliseconds(std::uint32_t milliseconds) { g_idle_wait_ms = milliseconds; }
std::uint32_t GetIdleWaitMilliseconds() { return g_idle_wait_ms; }

IdleLoopStatistics GetIdleLoopStatistics() { return g_statistics; }

namespace {
std::function<bool()> g_wait_handler;
bool g_in_wait_handler = false;
}  // namespace

bool WhileWaiting() {
  if (!g_wait_handler || g_in_wait_handler) return true;
  const std::function<bool()> handler = g_wait_handler;  // the handler may replace itself
  g_in_wait_handler = true;
  const bool go_on = handler();
  g_in_wait_handler = false;
  return go_on;
}

void SetWaitHandler(std::function<bool()> handler) { g_wait_handler = std::move(handler); }

bool IsInsideWait() { return g_in_wait_handler; }

int RunIdleSinksWhileWaiting() { return TheIdleService().RunNestedCycle(); }

namespace internal {

kt::com::ComPtr<IUnknown> GetIdleProcessingService() {
  return kt::com::ComPtr<IUnknown>(TheIdleService().GetUnknown());
}

void ResetIdleProcessing() {
  TheIdleService().Clear();
  g_quit = false;
  g_idle_wait_ms = 10;
  g_pump = nullptr;
  g_handled_while_waiting = false;
  g_statistics = {};
  g_wait_handler = nullptr;
  g_in_wait_handler = false;
}

}  // namespace internal
}  // namespace kt::host
