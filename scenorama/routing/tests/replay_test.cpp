// The replay clock and the navigation over buffered frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "routing_fixture.h"

namespace scenorama::routing::testing {
namespace {

// (mode set-up, seconds elapsed) -> clock time.
TEST_F(RoutingTest, ReplayClockTable) {
  // In the first row the clock would reach 18 + 5 = 23, 3 s past the end at 20, and so stands at
  // 10 + 3 = 13. The end itself still belongs to the range: 18 + 2 stays 20 and does not jump to
  // 10. An empty range must not divide by its zero length.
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
         // 10 s at half speed add 5 s to the start: 100 + 0.5 * 10 = 105.
         r.SetReplaySpeed(0.5);
         r.StartFreeReplayClock(100);
       },
       10.0, 105.0},
      {"scaled: the factor once per advance", [](auto& r) {
         // The scaled clock stretches the distance from its base: 10 + (12 - 10) * 2 = 14. The 7 s
         // that pass do not enter into it.
         r.SetReplayClockTime(12);
         r.StartScaledReplayClock(10, 2);
       },
       7.0, 14.0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // A router per row keeps one row's range and speed out of the next; the tick clock is shared
    // and just runs on.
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
  // The clock starts 1 s before the 32-bit millisecond counter wraps and is read 2 s after it. The
  // elapsed time must still come out as 3 s, giving 50 + 3 = 53.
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
  // No time is advanced: the step alone moves the clock from 1.0 to 0.0 + (1.0 - 0.0) * 2 = 2.0. A
  // second advance within one step would give 4.0.
  controller_->Step();
  EXPECT_NEAR(Router().GetReplayClockTime(), 2.0, 1e-9) << "2x, not 4x";
}

TEST_F(RoutingTest, HoldSteppingAppliesTheSpeedOnce) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(101, 0.0, 0.1);  // 0.0 .. 10.0 s
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  // Frame 1 stands at 0.0 s, so the time read at the end is the distance moved.
  point->SetRecent(1);
  controller_->SetReplayModeFor("Network", rmNextFrames);
  ASSERT_EQ(controller_->StartFreeReplay(2.0), 1);
  clock_.Advance(1.0);
  controller_->Step();
  double t = 0.0;
  ASSERT_TRUE(controller_->GetCurrentFrameTime(t));
  // The shown time is that of a frame, and frames lie 0.1 s apart. The tolerance is half that
  // spacing and a little more for rounding.
  EXPECT_NEAR(t, 2.0, 0.051) << "1 s held at speed 2 moves 2 s, not 4 s";
}

TEST_F(RoutingTest, NavigationTable) {
  FakePoint* point = AddPoint("Network");
  // Frame k carries 9 + k seconds, from 10 to 14. An empty name in the calls below stands for the
  // active point.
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
    // Each row starts from frame 1 and clock 3.5, so a call that fails must leave exactly these.
    // As 3.5 is no frame's time, a clock moved to a frame can't be taken for an untouched one.
    point->SetRecent(1);
    Router().SetReplayClockTime(3.5);
    EXPECT_EQ(row.call(), row.result);
    std::uint32_t index = 0;
    ASSERT_TRUE(Router().GetCurrentFrameIndex("", index));
    EXPECT_EQ(index, row.index_after);
    // A negative entry can serve as the mark for an unchanged clock because the stamps here are
    // all positive.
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
  // Any stepping mode blocks single steps: the call below returns 0 though frame 3 would be there
  // to show.
  controller_->SetReplayModeFor("Network", rmNextFrames);
  EXPECT_EQ(controller_->ShowNextFrame(""), 0);
  controller_->EndReplayMode();
  // Stepping back arrives at 1, which also proves that the refused call left the position at 2.
  EXPECT_EQ(controller_->ShowPreviousFrame(""), 1);
  controller_->GetCurrentFrameIndex("", index);
  EXPECT_EQ(index, 1u);
}

TEST_F(RoutingTest, TheLoopReplaysTheBufferRange) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(11, 10.0, 1.0);  // 10 .. 20 s
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  // Frame 9 carries 10 + 8 = 18 s. Another 5 s make 23, which is 3 s past the end at 20, so the
  // loop goes on at 13 s.
  point->SetRecent(9);  // 18 s
  controller_->StartReplayLoop();
  ASSERT_EQ(controller_->GetReplayMode(), rmContinuousLoop);
  clock_.Advance(5.0);
  EXPECT_EQ(controller_->Step(), 1);
  double t = 0.0;
  ASSERT_TRUE(controller_->GetCurrentFrameTime(t));
  EXPECT_DOUBLE_EQ(t, 13.0);
}

// A replay never stands on one frame for ever, whatever the stamps: replay (mode 1) ends at the
// buffer's end, the loop (mode 2) keeps moving through the frames. Stamps before 0 replay like
// any others; a stamp that is no finite time (a live source may deliver one; a motion data file
// with one is refused at load) is passed over; stamps going backwards still end.
TEST_F(RoutingTest, ReplayEndsOrMovesWhateverTheStamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // frames_shown is a lower limit that leaves room for frames passed over: "backwards" asks for 4
  // of 5, as the stamp 0.1 behind 0.2 may be skipped. It has no meaning for the looping rows,
  // which give 0.
  const struct {
    const char* what;
    std::vector<double> stamps;
    std::int32_t mode;
    std::size_t frames_shown;  // at least (mode 1)
  } table[] = {
      {"ordered", {0.0, 0.1, 0.2, 0.3, 0.4}, rmReplay, 5},
      {"all before 0", {-2.0, -1.9, -1.8, -1.7, -1.6}, rmReplay, 5},
      {"from before 0 to after", {-0.2, -0.1, 0.0, 0.1, 0.2}, rmReplay, 5},
      {"not a number inside", {0.0, 0.1, nan, 0.3, 0.4}, rmReplay, 4},
      // Started on a frame without a time: nothing to replay from, it ends at once.
      {"not a number first", {nan, 0.1, 0.2, 0.3, 0.4}, rmReplay, 1},
      {"plus infinity last", {0.0, 0.1, 0.2, 0.3, inf}, rmReplay, 4},
      {"backwards", {0.0, 0.2, 0.1, 0.3, 0.4}, rmReplay, 4},
      {"looping before 0", {-2.0, -1.9, -1.8, -1.7, -1.6}, rmContinuousLoop, 0},
      {"looping", {1.0, 1.1, 1.2, 1.3, 1.4}, rmContinuousLoop, 0},
  };
  // Gives each row a point of its own, so frames from an earlier row can't mix with the present
  // ones.
  int n = 0;
  for (const auto& row : table) {
    const std::string name = "Point" + std::to_string(n++);
    FakePoint* point = AddPoint(name);
    point->AddFramesAt(row.stamps);
    ASSERT_TRUE(controller_->ActivateDataPoint(name));
    // Puts the position on frame 1, from whose stamp the replay starts.
    ASSERT_EQ(controller_->ShowFirstFrame(name), 1) << row.what;
    if (row.mode == rmReplay) {
      controller_->StartReplay();
    } else {
      controller_->StartReplayLoop();
    }
    ASSERT_EQ(controller_->GetReplayMode(), row.mode) << row.what;
    std::vector<std::uint32_t> shown;
    // At most 60 steps of 0.05 s, 3 s in all, against stamps that span about 0.4 s: enough for a
    // replay to end and a loop to come round several times. The limit keeps a replay that stands
    // still from hanging the test.
    for (int step = 0; step < 60 && controller_->GetReplayMode() != rmNone; ++step) {
      clock_.Advance(0.05);
      controller_->Step();
      std::uint32_t index = 0;
      // An index is noted when it differs from the last one noted, so staying on a frame for two
      // steps counts once and the size of `shown` tells how often the frame changed.
      if (controller_->GetCurrentFrameIndex(name, index) &&
          (shown.empty() || shown.back() != index)) {
        shown.push_back(index);
      }
    }
    if (row.mode == rmReplay) {
      EXPECT_EQ(controller_->GetReplayMode(), rmNone) << row.what << ": the replay ended";
      ASSERT_FALSE(shown.empty()) << row.what;
      // Also holds for the row that begins without a time: its replay ends on frame 5 without
      // passing through the others.
      EXPECT_EQ(shown.back(), 5u) << row.what << ": at the last frame";
      EXPECT_GE(shown.size(), row.frames_shown) << row.what << ": through the frames";
    } else {
      EXPECT_EQ(controller_->GetReplayMode(), row.mode) << row.what << ": still looping";
      // A frame is noted again only after a different one, so two entries of frame 1 mean that the
      // loop has started over. Frame 4 shows that it got near the end before doing so.
      EXPECT_GE(std::count(shown.begin(), shown.end(), 1u), 2) << row.what << ": round again";
      EXPECT_NE(std::find(shown.begin(), shown.end(), 4u), shown.end()) << row.what;
    }
    // The looping rows are still in their mode here, and the next row has to start without one.
    controller_->StopReplay();
  }
}

// Holding Previous Frames over stamps before 0 steps back to the first frame and stops there.
TEST_F(RoutingTest, HoldingBackOverStampsBeforeZeroReachesTheFirstFrame) {
  FakePoint* point = AddPoint("Network");
  point->AddFramesAt({-2.0, -1.9, -1.8, -1.7, -1.6});
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  ASSERT_EQ(controller_->ShowLastFrame("Network"), 1);
  ASSERT_EQ(controller_->StartFreeReplay(1.0), 1);
  controller_->SetReplayModeFor("Network", rmPreviousFrames);
  std::uint32_t index = 0;
  // From the last stamp, -1.6, a quarter second back leads to -1.85, between frames 2 and 3. So
  // the position must have left 5 without being at 1 yet.
  clock_.Advance(0.25);
  controller_->Step();
  ASSERT_TRUE(controller_->GetCurrentFrameIndex("Network", index));
  EXPECT_LT(index, 5u) << "it steps back";
  EXPECT_GT(index, 1u);
  // Another second leads to -2.85, before the first stamp of -2.0. The position must stop at frame
  // 1 and the mode must end with it.
  clock_.Advance(1.0);
  controller_->Step();
  ASSERT_TRUE(controller_->GetCurrentFrameIndex("Network", index));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(controller_->GetReplayMode(), rmNone) << "the hold ends at the start";
}

// A replay started before anybody set a speed runs at the controller's speed (1x): the clock is
// made with it, not standing still at speed 0.
TEST_F(RoutingTest, AReplayStartedFirstRunsAtTheControllersSpeed) {
  // Replaces the fixture's controller by a fresh one on which no speed has been set, which is the
  // state under test.
  controller_ = std::make_unique<VhCSimulationDataController>(NoPlugIns());
  FakePoint* point = AddPoint("Network");
  point->AddFrames(11, 0.0, 0.1);  // 0 .. 1 s
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  ASSERT_EQ(controller_->ShowFirstFrame("Network"), 1);
  controller_->StartReplay();
  clock_.Advance(0.5);
  controller_->Step();
  double t = 0.0;
  ASSERT_TRUE(controller_->GetCurrentFrameTime(t));
  // Half a second at 1x reaches 0.5 s, the stamp of frame 6. At speed 0 the time would still be
  // 0.0.
  EXPECT_NEAR(t, 0.5, 1e-9);
}

}  // namespace
}  // namespace scenorama::routing::testing
