// The replay clock and the navigation over buffered frames.
#include <gtest/gtest.h>

#include "routing_fixture.h"

namespace routing_test {
namespace {

// (mode set-up, seconds elapsed) -> clock time.
TEST_F(RoutingTest, ReplayClockTable) {
  const struct {
    const char* what;
    std::function<void(VhCSimulationDataRouter&)> start;
    double elapsed;
    double expected;
  } table[] = {
      {"range 10..20 from 18 at speed 1, 5 s", [](auto& r) { r.SetReplayClockRange(10, 20, 18, 1); },
       5.0, 13.0},
      {"exactly at the end does not wrap", [](auto& r) { r.SetReplayClockRange(10, 20, 18, 1); },
       2.0, 20.0},
      {"speed 2 from the start", [](auto& r) { r.SetReplayClockRange(10, 20, 10, 2); }, 3.0, 16.0},
      {"empty range stays at the start", [](auto& r) { r.SetReplayClockRange(5, 5, 5, 1); }, 3.0,
       5.0},
      {"free running has no end", [](auto& r) {
         r.SetReplaySpeed(0.5);
         r.StartFreeReplayClock(100);
       },
       10.0, 105.0},
      {"scaled: the factor once per advance", [](auto& r) {
         r.SetReplayClockTime(12);
         r.StartScaledReplayClock(10, 2);
       },
       7.0, 14.0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    VhCSimulationDataRouter router(NoPlugIns());
    row.start(router);
    clock_.Advance(row.elapsed);
    router.AdvanceReplayClock();
    EXPECT_DOUBLE_EQ(router.GetReplayClockTime(), row.expected);
  }
}

TEST_F(RoutingTest, TheReplayClockSurvivesAWrapOfTheTickCounter) {
  // Move the tick counter to 1 s before its wrap.
  clock_.Advance((4294967296.0 - 1000.0) / 1000.0);
  Router().SetReplaySpeed(1.0);
  Router().StartFreeReplayClock(50.0);
  clock_.Advance(3.0);
  Router().AdvanceReplayClock();
  EXPECT_DOUBLE_EQ(Router().GetReplayClockTime(), 53.0);
}

TEST_F(RoutingTest, OneScaledStepAppliesTheFactorOnce) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(50, 0.0, 0.1);  // 0.0 .. 4.9 s
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  // The video export: clock at 1.0 s, then each step doubles the distance from base 0.
  controller_->SetReplayClockTime(1.0);
  controller_->StartScaledReplay(0.0, 2.0);
  controller_->Step();
  EXPECT_NEAR(Router().GetReplayClockTime(), 2.0, 1e-9) << "2x, not 4x";
}

TEST_F(RoutingTest, HoldSteppingAppliesTheSpeedOnce) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(101, 0.0, 0.1);  // 0.0 .. 10.0 s
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  point->SetRecent(1);
  controller_->SetReplayModeFor("Network", rmNextFrames);
  ASSERT_EQ(controller_->StartFreeReplay(2.0), 1);
  clock_.Advance(1.0);
  controller_->Step();
  double t = 0.0;
  ASSERT_TRUE(controller_->GetCurrentFrameTime(t));
  EXPECT_NEAR(t, 2.0, 0.051) << "1 s held at speed 2 moves 2 s, not 4 s";
}

TEST_F(RoutingTest, NavigationTable) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(5, 10.0, 1.0);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  controller_->AddListener(&listener_);
  const struct {
    const char* what;
    std::function<int()> call;
    int result;
    std::uint32_t index_after;
    double clock_after;  // -1: unchanged from 3.5
  } table[] = {
      {"clamped 0 shows frame 1", [&] { return Router().ShowFrameAtIndexClamped("", 0); }, 1, 1, -1},
      {"clamped above shows the last", [&] { return Router().ShowFrameAtIndexClamped("", 99); }, 1,
       5, -1},
      {"at index keeps the clock", [&] { return Router().ShowFrameAtIndex("", 3); }, 1, 3, -1},
      {"at index beyond fails", [&] { return Router().ShowFrameAtIndex("", 6); }, 0, 1, -1},
      {"first moves the clock", [&] { return Router().ShowFirstFrame(""); }, 1, 1, 10.0},
      {"last moves the clock", [&] { return Router().ShowLastFrame("Network"); }, 1, 5, 14.0},
      {"a point that is not active", [&] { return Router().ShowFirstFrame("Other"); }, 0, 1, -1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    point->SetRecent(1);
    Router().SetReplayClockTime(3.5);
    EXPECT_EQ(row.call(), row.result);
    std::uint32_t index = 0;
    ASSERT_TRUE(Router().GetCurrentFrameIndex("", index));
    EXPECT_EQ(index, row.index_after);
    EXPECT_DOUBLE_EQ(Router().GetReplayClockTime(), row.clock_after < 0 ? 3.5 : row.clock_after);
  }
}

TEST_F(RoutingTest, NextAndPreviousOnlyWhileStoppedWithoutReplay) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(3, 0.0, 1.0);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  point->SetRecent(1);
  EXPECT_EQ(controller_->ShowNextFrame(""), 1);
  std::uint32_t index = 0;
  controller_->GetCurrentFrameIndex("", index);
  EXPECT_EQ(index, 2u);
  controller_->SetReplayModeFor("Network", rmNextFrames);
  EXPECT_EQ(controller_->ShowNextFrame(""), 0);
  controller_->EndReplayMode();
  EXPECT_EQ(controller_->ShowPreviousFrame(""), 1);
  controller_->GetCurrentFrameIndex("", index);
  EXPECT_EQ(index, 1u);
}

TEST_F(RoutingTest, TheLoopReplaysTheBufferRange) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(11, 10.0, 1.0);  // 10 .. 20 s
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  point->SetRecent(9);  // 18 s
  controller_->StartReplayLoop();
  ASSERT_EQ(controller_->GetReplayMode(), rmContinuousLoop);
  clock_.Advance(5.0);
  EXPECT_EQ(controller_->Step(), 1);
  double t = 0.0;
  ASSERT_TRUE(controller_->GetCurrentFrameTime(t));
  EXPECT_DOUBLE_EQ(t, 13.0);
}

}  // namespace
}  // namespace routing_test
