// The smooth follower and its timed ring on the fake clock.
#include "scenorama/scene/smooth_follower.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kt/base/clock.h"

namespace {

class SmoothFollower : public ::testing::Test {
 protected:
  // The sample pushed at time t (ms) carries t as its turn about Z (in milliradians).
  static VhTFollowSample At(double t_ms) {
    return VhTFollowSample{osg::Vec3f(1, 2, 3), osg::Quat(t_ms / 1000.0, osg::Vec3d(0, 0, 1))};
  }
  static double TimeOf(const osg::Quat& q) {
    double angle = 0.0;
    osg::Vec3d axis;
    q.getRotate(angle, axis);
    return angle * (axis.z() < 0 ? -1.0 : 1.0) * 1000.0;
  }
  // Pushes one sample per frame for `seconds` at `fps`; the clock ends at the last push.
  void Run(VhCTimedRingBuffer& ring, double fps, double seconds) {
    const int frames = static_cast<int>(fps * seconds);
    for (int i = 0; i < frames; ++i) {
      const double t = i * 1000.0 / fps;
      clock_.Advance((t - now_) / 1000.0);
      now_ = t;
      ring.Push(At(std::floor(t)));
    }
  }
  kt::FakeClock clock_;
  kt::ScopedClock scoped_{clock_};
  double now_ = 0.0;
};

TEST_F(SmoothFollower, TheFirstCallTurnsSevenPercentTowardsTheIdentity) {
  VhCSmoothFollower follower;
  const VhTFollowSample current = At(1000.0);
  VhTFollowSample out;
  follower.Update(current, out);
  osg::Quat expected;
  expected.slerp(0.07, current.orientation, osg::Quat());
  EXPECT_NEAR(TimeOf(out.orientation), TimeOf(expected), 1e-6);
  EXPECT_NEAR(TimeOf(out.orientation), 930.0, 1e-3);
}

TEST_F(SmoothFollower, TheDelayedSampleIsTheNewestOldEnoughOne) {
  VhCTimedRingBuffer ring;
  for (int i = 0; i < 150; ++i) {  // every 20 ms for 3 s
    ring.Push(At(i * 20.0));
    clock_.AdvanceMilliseconds(20);
  }
  // Now is 3000 ms; the newest sample at least 2499 ms old was pushed at 500 ms.
  VhTFollowSample out;
  ASSERT_TRUE(ring.GetDelayed(out, 2500));
  EXPECT_NEAR(TimeOf(out.orientation), 500.0, 1e-3);
  EXPECT_EQ(out.position, osg::Vec3f()) << "only the orientation is copied";
}

TEST_F(SmoothFollower, TwoSecondsOfHistoryHoldNoSampleTwoAndAHalfSecondsOld) {
  VhCTimedRingBuffer ring;
  ring.SetMinimumSpacing(2500 / 150);
  for (int i = 0; i < 200; ++i) {
    ring.Push(At(i * 10.0));
    clock_.AdvanceMilliseconds(10);
  }
  VhTFollowSample out;
  out.orientation = osg::Quat(0.5, osg::Vec3d(1, 0, 0));
  EXPECT_FALSE(ring.GetDelayed(out, 2500));
  EXPECT_EQ(out.orientation, osg::Quat(0.5, osg::Vec3d(1, 0, 0))) << "left as it was";
}

// At any frame rate the follower finds the sample of about 2.5 s ago once that much has passed.
TEST_F(SmoothFollower, TheHistoryCoversTheDelayAtEveryFrameRate) {
  for (const double fps : {30.0, 60.0, 144.0, 240.0}) {
    VhCSmoothFollower follower;
    VhCTimedRingBuffer& ring = const_cast<VhCTimedRingBuffer&>(follower.GetRing());
    ring.SetMinimumSpacing(VhCSmoothFollower::kDefaultDelay / 150);
    now_ = 0.0;
    const std::uint32_t start = clock_.TickCount();
    Run(ring, fps, 4.0);
    VhTFollowSample out;
    ASSERT_TRUE(ring.GetDelayed(out, 2500)) << fps << " fps";
    const double age = now_ - (TimeOf(out.orientation));
    EXPECT_GE(age, 2499.0 - 1.0) << fps << " fps";
    EXPECT_LE(age, 2500.0 + 2500.0 / 150 + 1000.0 / fps + 1.0) << fps << " fps";
    (void)start;
    clock_.AdvanceMilliseconds(10000);
  }
}

TEST_F(SmoothFollower, AfterTheWrapTheSlotAboutToBeOverwrittenIsNeverUsed) {
  VhCTimedRingBuffer ring;
  for (int i = 0; i < 250; ++i) {
    ring.Push(At(i * 20.0));
    if (i + 1 < 250) clock_.AdvanceMilliseconds(20);
  }
  ASSERT_EQ(ring.GetWrapCount(), 1);
  ASSERT_EQ(ring.GetWriteIndex(), 50);
  // Now is 4980 ms: slot 50 (pushed at 1000 ms) is the oldest, slot 51 (1020 ms) the oldest used.
  VhTFollowSample out;
  ASSERT_TRUE(ring.GetDelayed(out, 3960 + 1));
  EXPECT_NEAR(TimeOf(out.orientation), 1020.0, 1e-3);
  EXPECT_FALSE(ring.GetDelayed(out, 3960 + 2)) << "the slot at the write index";
  ring.Clear();
  EXPECT_FALSE(ring.HasEntries());
  EXPECT_FALSE(ring.GetDelayed(out, 2));
}

TEST_F(SmoothFollower, AgesAddUpFromTheTicks) {
  VhCTimedRingBuffer ring;
  ring.Push(At(0));
  clock_.AdvanceMilliseconds(30);
  std::int32_t age = 1;
  std::int32_t previous = static_cast<std::int32_t>(clock_.TickCount());
  EXPECT_TRUE(ring.AddAge(age, previous, 0));
  EXPECT_EQ(age, 31);
  EXPECT_FALSE(ring.AddAge(age, previous, 200));
  EXPECT_EQ(age, 31);
}

}  // namespace
