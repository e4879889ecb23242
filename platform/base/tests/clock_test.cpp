/*
 * Checks the fake and the real clock, and that ScopedClock puts a clock behind GetClock() for as
 * long as it lives. The fake clock's monotonic time starts at 0 and moves through Advance,
 * sleeping and waiting, so its tests can expect definite values without real delay; those of the
 * real clock settle for bounds.
 */
#include "kt/base/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kt {
namespace {

TEST(FakeClock, AdvancesOnlyWhenToldAndOnSleep) {
  FakeClock clock;
  ScopedClock scope(clock);
  EXPECT_EQ(GetClock().TickCount(), 0u);
  EXPECT_DOUBLE_EQ(GetClock().MonotonicSeconds(), 0.0);
  clock.Advance(1.5);
  EXPECT_EQ(GetClock().TickCount(), 1500u);
  // The free function sleeps on the scoped clock, so 1500 ticks become 1550 at once. The 1.5 s
  // from Advance do not count as slept.
  SleepMs(50);
  EXPECT_EQ(GetClock().TickCount(), 1550u);
  EXPECT_EQ(clock.SleptMilliseconds(), 50u);
  EXPECT_EQ(clock.SleepCalls(), 1u);
  EXPECT_EQ(GetClock().PerformanceCounter(),
            static_cast<std::int64_t>(1.55 * GetClock().PerformanceFrequency()));
}

TEST(FakeClock, ScopedClockRestoresPrevious) {
  Clock* real = &GetClock();
  {
    FakeClock outer;
    // Declared after its clock, so it is destroyed first and GetClock() is not left with a dead
    // object.
    ScopedClock a(outer);
    {
      FakeClock inner;
      ScopedClock b(inner);
      EXPECT_EQ(&GetClock(), &inner);
    }
    EXPECT_EQ(&GetClock(), &outer);
  }
  EXPECT_EQ(&GetClock(), real);
}

TEST(FakeClock, LocalTimeAppliesOffset) {
  // 2021-03-04 05:06:07.089 UTC
  FakeClock clock(1614834367.089, 3600);
  // 4 March 2021 was a Thursday, so weekday and day are both 4 here and both 5 a day later.
  EXPECT_EQ(clock.UtcTime(), (SystemTime{2021, 3, 4, 4, 5, 6, 7, 89}));
  EXPECT_EQ(clock.LocalTime(), (SystemTime{2021, 3, 4, 4, 6, 6, 7, 89}));
  clock.Advance(86400);
  EXPECT_EQ(clock.UtcTime().day, 5);
  EXPECT_EQ(clock.UtcTime().day_of_week, 5);
}

TEST(SystemTime, EpochRoundTripTable) {
  const double cases[] = {0.0, 951782400.0 /* 2000-02-29 */, 4102444799.999, 1e9 + 0.5};
  for (double seconds : cases) {
    const SystemTime t = SystemTimeFromEpochSeconds(seconds);
    // SystemTime holds whole milliseconds, so the tolerance allows for one lost in the conversion
    // and a little rounding.
    EXPECT_NEAR(EpochSecondsFromSystemTime(t), seconds, 0.0011) << seconds;
  }
  EXPECT_EQ(SystemTimeFromEpochSeconds(951782400.0).month, 2);
  EXPECT_EQ(SystemTimeFromEpochSeconds(951782400.0).day, 29);
}

TEST(RealClock, IsMonotonic) {
  RealClock clock;
  const double a = clock.MonotonicSeconds();
  const double b = clock.MonotonicSeconds();
  EXPECT_LE(a, b);
  EXPECT_GT(clock.PerformanceFrequency(), 0);
  EXPECT_GT(clock.UtcTime().year, 2000);
}

TEST(RealClock, WaitForReadableEndsWithTheFirstReadableDescriptor) {
  RealClock clock;
  int quiet[2], busy[2];
  ASSERT_EQ(pipe(quiet), 0);
  ASSERT_EQ(pipe(busy), 0);
  const int both[] = {quiet[0], busy[0]};
  // Nothing to read: the time passes (1 ms) and the answer is no.
  const double before = clock.MonotonicSeconds();
  EXPECT_FALSE(clock.WaitForReadable(both, 2, 1));
  EXPECT_GE(clock.MonotonicSeconds() - before, 0.001);
  // One descriptor readable: the answer is yes long before the time given.
  ASSERT_EQ(write(busy[1], "x", 1), 1);
  EXPECT_TRUE(clock.WaitForReadable(both, 2, 60000));
  // Without descriptors it is a sleep.
  EXPECT_FALSE(clock.WaitForReadable(nullptr, 0, 1));
  for (int fd : {quiet[0], quiet[1], busy[0], busy[1]}) close(fd);
}

TEST(FakeClock, WaitForReadableAdvancesTheWholeTime) {
  FakeClock clock;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // The byte makes the pipe readable, yet the fake clock does not look at it and answers no after
  // the full 25 ms.
  EXPECT_FALSE(clock.WaitForReadable(fds, 1, 25));
  EXPECT_EQ(clock.SleptMilliseconds(), 25u);
  EXPECT_DOUBLE_EQ(clock.MonotonicSeconds(), 0.025);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kt
