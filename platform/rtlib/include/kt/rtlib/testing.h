// Observation and control of the run-time library substitute, for tests and simulations:
// captured messages, an exit hook, allocation failure, and a fake time-stamp counter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kt::rtlib {

enum class MessageKind { kError, kWarning, kInfo, kErrorText };

// One message as the message module received it (text formatted).
struct Message {
  MessageKind kind = MessageKind::kInfo;
  int source = 0;
  int number = 0;
  std::string text;
};

// Every message since the last ClearMessages (oldest first).
std::vector<Message> Messages();
void ClearMessages();
// True when a captured message has exactly this source, number and text.
bool HasMessage(int source, int number, const std::string& text);

// Thrown by the exit hook that ScopedExitTrap installs.
struct ExitCalled {
  int code = 0;
};

// Called by rt_exit before the process ends; a hook that returns lets the process end.
using ExitHook = std::function<void(int code)>;
void SetExitHook(ExitHook hook);

// While alive, rt_exit throws ExitCalled instead of ending the process.
class ScopedExitTrap {
 public:
  ScopedExitTrap();
  ~ScopedExitTrap();
  ScopedExitTrap(const ScopedExitTrap&) = delete;
  ScopedExitTrap& operator=(const ScopedExitTrap&) = delete;
};

// Makes the next `count` calls of rt_malloc fail (return nullptr).
void FailNextAllocations(int count);

// A time-stamp counter that advances by a fixed step on every read, so that a polling wait of
// seconds ends after a few thousand reads. Peek() reads without advancing.
class FakeTimeStampCounter {
 public:
  // step_seconds: simulated time that passes per read (converted with cpb3310_cpu_prd).
  explicit FakeTimeStampCounter(double step_seconds = 100e-6, std::uint64_t start = 0);
  std::uint64_t Read();
  std::uint64_t Peek() const { return now_; }
  void Set(std::uint64_t ticks) { now_ = ticks; }
  void AdvanceSeconds(double seconds);
  double Seconds() const;
  std::uint64_t Reads() const { return reads_; }

 private:
  std::uint64_t now_;
  std::uint64_t step_;
  std::uint64_t reads_ = 0;
};

// Installs a fake counter as the bus's time-stamp source for the life of the scope.
class ScopedFakeTimeStamp {
 public:
  explicit ScopedFakeTimeStamp(FakeTimeStampCounter& counter);
  ~ScopedFakeTimeStamp();
  ScopedFakeTimeStamp(const ScopedFakeTimeStamp&) = delete;
  ScopedFakeTimeStamp& operator=(const ScopedFakeTimeStamp&) = delete;
};

// The time-stamp counter without advancing a fake one (simulated devices take their time here).
std::uint64_t PeekTimeStamp();

// Returns the substitute to its start state: init mask, avoid-exit and exit value 0, clock
// period, module registry, messages, bus faults, hooks and allocation failures.
void ResetRuntime();

}  // namespace kt::rtlib
