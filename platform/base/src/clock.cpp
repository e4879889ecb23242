/*
 * Supplies the program's time through one process-wide clock that can be swapped. GetClock returns
 * the clock last given to SetClock, or the real one when that is null, and ScopedClock swaps one
 * in and later puts the former back. The real clock takes its counters from the steady clock and
 * UTC from the system clock, while the fake one stands still until Advance, Sleep or
 * SetUtcEpochSeconds changes it. Calendar times are worked out from epoch seconds.
 */
#include "kt/base/clock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace kt {
namespace {

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Days since 1970-01-01 to civil date (Howard Hinnant's algorithm).
void CivilFromDays(std::int64_t z, int* y, unsigned* m, unsigned* d) {
  // Counts from 0000-03-01, so that a leap day is the last day of its year. Day 0 becomes 719468,
  // which gives era 4, doe 135080, yoe 369, doy 306 and mp 10: day 1, month 1, and year 1969 plus
  // one for January.
  z += 719468;
  // Rounds down for negative days too, which keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yy + (*m <= 2));
}

std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  // January and February belong to the year that began the March before, as in CivilFromDays.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

RealClock& TheRealClock() {
  static RealClock clock;
  return clock;
}

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

SystemTime SystemTimeFromEpochSeconds(double seconds) {
  // The small addition saves a product just below a whole millisecond: 1000.9999999 becomes 1001,
  // not 1000.
  const std::int64_t total_ms = static_cast<std::int64_t>(std::floor(seconds * 1000.0 + 1e-6));
  std::int64_t days = total_ms / 86400000;
  std::int64_t ms_of_day = total_ms % 86400000;
  // Division truncates toward zero, so times before 1970 borrow a day: -1 ms becomes day -1 and
  // 86399999 ms, which is 23:59:59.999.
  if (ms_of_day < 0) {
    ms_of_day += 86400000;
    --days;
  }
  int y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  SystemTime t;
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(m);
  t.day = static_cast<std::uint16_t>(d);
  // The remainder is -6 to 6, so adding 11 keeps it positive: day 0 gives 4 (Sunday is 0), day -1
  // gives 3.
  t.day_of_week = static_cast<std::uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was Thursday
  t.hour = static_cast<std::uint16_t>(ms_of_day / 3600000);
  t.minute = static_cast<std::uint16_t>(ms_of_day / 60000 % 60);
  t.second = static_cast<std::uint16_t>(ms_of_day / 1000 % 60);
  t.milliseconds = static_cast<std::uint16_t>(ms_of_day % 1000);
  return t;
}

double EpochSecondsFromSystemTime(const SystemTime& t) {
  const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
  return static_cast<double>(days) * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second +
         t.milliseconds / 1000.0;
}

SystemTime Clock::UtcTime() { return SystemTimeFromEpochSeconds(UtcEpochSeconds()); }

SystemTime Clock::LocalTime() {
  // The shifted seconds go through the same breakdown as UTC, so an offset of 3600 reads one hour
  // later.
  return SystemTimeFromEpochSeconds(UtcEpochSeconds() + UtcOffsetSeconds());
}

Clock& GetClock() {
  Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : TheRealClock();
}

// Stores only the pointer, so the clock must stay alive while it is installed; null brings back
// the real clock.
void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

// ---- RealClock

RealClock::RealClock() : start_ns_(SteadyNanoseconds()) {}

std::int64_t RealClock::PerformanceCounter() { return SteadyNanoseconds(); }
std::int64_t RealClock::PerformanceFrequency() { return 1000000000; }

std::uint32_t RealClock::TickCount() {
  // Wraps to 0 after 2^32 ms, about 49.7 days, so compare ticks by unsigned subtraction.
  return static_cast<std::uint32_t>((SteadyNanoseconds() - start_ns_) / 1000000);
}

double RealClock::MonotonicSeconds() { return (SteadyNanoseconds() - start_ns_) * 1e-9; }

double RealClock::UtcEpochSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int32_t RealClock::UtcOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

void RealClock::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool RealClock::WaitForReadable(const int* fds, std::size_t count, std::uint32_t milliseconds) {
  if (count == 0) {
    Sleep(milliseconds);
    return false;
  }
  std::vector<pollfd> polled(count);
  for (std::size_t i = 0; i < count; ++i) polled[i] = pollfd{fds[i], POLLIN, 0};
  // A fixed deadline, so that repeated interrupts cannot stretch the wait.
  const std::int64_t until =
      SteadyNanoseconds() + static_cast<std::int64_t>(milliseconds) * 1000000;
  for (;;) {
    const std::int64_t left_ns = until - SteadyNanoseconds();
    // Rounded up to whole milliseconds: with 0.4 ms left, a timeout of 0 would make poll return
    // too early.
    const int timeout = left_ns <= 0 ? 0 : static_cast<int>((left_ns + 999999) / 1000000);
    const int ready = ::poll(polled.data(), polled.size(), timeout);
    if (ready > 0) return true;
    // Only an interrupted poll with time left is tried again; a timeout or another error counts as
    // nothing readable.
    if (ready == 0 || errno != EINTR || left_ns <= 0) return false;
  }
}

// ---- Clock

bool Clock::WaitForReadable(const int*, std::size_t, std::uint32_t milliseconds) {
  // The default ignores the descriptors and sleeps out the whole time, so a clock that cannot
  // watch them still lets time pass.
  Sleep(milliseconds);
  return false;
}

// ---- FakeClock

FakeClock::FakeClock(double utc_epoch_seconds, std::int32_t utc_offset_seconds)
    : utc_base_ns_(static_cast<std::int64_t>(utc_epoch_seconds * 1e9)),
      utc_offset_(utc_offset_seconds) {}

void FakeClock::Advance(double seconds) {
  // Zero and negative steps are ignored, so this never turns the fake time back.
  if (seconds > 0) now_ns_ += static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

void FakeClock::SetUtcEpochSeconds(double seconds) {
  // Takes off the time already advanced, so UTC reads the given seconds now while the monotonic
  // time and ticks stay as they were.
  utc_base_ns_ = static_cast<std::int64_t>(seconds * 1e9) - now_ns_.load();
}

std::int64_t FakeClock::PerformanceCounter() { return now_ns_.load(); }
std::int64_t FakeClock::PerformanceFrequency() { return 1000000000; }
std::uint32_t FakeClock::TickCount() { return static_cast<std::uint32_t>(now_ns_.load() / 1000000); }
double FakeClock::MonotonicSeconds() { return now_ns_.load() * 1e-9; }
double FakeClock::UtcEpochSeconds() { return (utc_base_ns_.load() + now_ns_.load()) * 1e-9; }

void FakeClock::Sleep(std::uint32_t milliseconds) {
  slept_ms_ += milliseconds;
  ++sleep_calls_;
  now_ns_ += static_cast<std::int64_t>(milliseconds) * 1000000;
}

// ---- ScopedClock

ScopedClock::ScopedClock(Clock& clock) : previous_(g_clock.load()) { SetClock(&clock); }
// Nested scopes must end in the reverse order of their start, or the wrong clock is left
// installed.
ScopedClock::~ScopedClock() { SetClock(previous_); }

}  // namespace kt
