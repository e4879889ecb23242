// The one source of time and the one way to wait.
//
// Every timer, time-out, pacing loop and sleep of the system goes through kt::GetClock(), so a
// test can install a FakeClock and run hours of protocol in milliseconds. The process has one
// current clock (this library is shared, so plug-ins see the same one).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kt {

// Calendar time with millisecond precision, shaped like the Windows SYSTEMTIME record.
struct SystemTime {
  std::uint16_t year = 1970;
  std::uint16_t month = 1;       // 1-12
  std::uint16_t day_of_week = 4; // 0 = Sunday
  std::uint16_t day = 1;         // 1-31
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;

  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// Converts seconds since 1970-01-01 00:00:00 UTC into a calendar record (no time zone applied).
SystemTime SystemTimeFromEpochSeconds(double seconds);
// The inverse of SystemTimeFromEpochSeconds (day_of_week is ignored).
double EpochSecondsFromSystemTime(const SystemTime& t);

class Clock {
 public:
  virtual ~Clock() = default;

  // High-resolution counter and its ticks per second (QueryPerformanceCounter/-Frequency).
  virtual std::int64_t PerformanceCounter() = 0;
  virtual std::int64_t PerformanceFrequency() = 0;
  // Milliseconds since the clock started, wrapping at 2^32 (GetTickCount).
  virtual std::uint32_t TickCount() = 0;
  // Monotonic seconds since the clock started.
  virtual double MonotonicSeconds() = 0;
  // Seconds since 1970-01-01 UTC (wall clock, may jump).
  virtual double UtcEpochSeconds() = 0;
  // Offset of local time from UTC in seconds at the current moment.
  virtual std::int32_t UtcOffsetSeconds() = 0;
  // Blocks the calling thread for the given milliseconds (Sleep). A fake clock advances instead.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Blocks at most the given milliseconds, and less once one of the `count` descriptors is
  // readable; whether one is. A clock without descriptors of its own sleeps the whole time and
  // answers false (a fake clock advances).
  virtual bool WaitForReadable(const int* fds, std::size_t count, std::uint32_t milliseconds);

  SystemTime UtcTime();
  SystemTime LocalTime();
};

// The process-wide current clock (a RealClock unless a test installed another).
Clock& GetClock();
// Installs a clock (not owned; must outlive its use) or, with nullptr, the real clock again.
void SetClock(Clock* clock);

class RealClock final : public Clock {
 public:
  RealClock();
  std::int64_t PerformanceCounter() override;
  std::int64_t PerformanceFrequency() override;
  std::uint32_t TickCount() override;
  double MonotonicSeconds() override;
  double UtcEpochSeconds() override;
  std::int32_t UtcOffsetSeconds() override;
  void Sleep(std::uint32_t milliseconds) override;
  bool WaitForReadable(const int* fds, std::size_t count, std::uint32_t milliseconds) override;

 private:
  std::int64_t start_ns_;
};

// A clock whose time only moves when told: Advance() or Sleep(). Thread-safe reads.
class FakeClock final : public Clock {
 public:
  // Starts at monotonic time 0 and at the given wall-clock time (default 2020-01-01 00:00 UTC).
  explicit FakeClock(double utc_epoch_seconds = 1577836800.0, std::int32_t utc_offset_seconds = 0);

  void Advance(double seconds);
  void AdvanceMilliseconds(std::uint32_t ms) { Advance(ms / 1000.0); }
  void SetUtcEpochSeconds(double seconds);
  void SetUtcOffsetSeconds(std::int32_t seconds) { utc_offset_ = seconds; }
  // Total milliseconds that Sleep() was asked for (tests check pacing with it).
  std::uint64_t SleptMilliseconds() const { return slept_ms_; }
  std::uint32_t SleepCalls() const { return sleep_calls_; }

  std::int64_t PerformanceCounter() override;
  std::int64_t PerformanceFrequency() override;
  std::uint32_t TickCount() override;
  double MonotonicSeconds() override;
  double UtcEpochSeconds() override;
  std::int32_t UtcOffsetSeconds() override { return utc_offset_; }
  void Sleep(std::uint32_t milliseconds) override;

 private:
  std::atomic<std::int64_t> now_ns_{0};
  std::atomic<std::int64_t> utc_base_ns_;
  std::atomic<std::int32_t> utc_offset_;
  std::atomic<std::uint64_t> slept_ms_{0};
  std::atomic<std::uint32_t> sleep_calls_{0};
};

// Installs a clock for the life of the scope and restores the previous one.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Shorthands for the current clock.
inline void SleepMs(std::uint32_t ms) { GetClock().Sleep(ms); }
inline double NowSeconds() { return GetClock().MonotonicSeconds(); }

}  // namespace kt
