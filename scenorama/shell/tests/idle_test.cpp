// The idle step on the fake clock: run-state sleeps, data-step pacing, render and displays.
#include <functional>
#include <vector>

#include "kt/base/io_watch.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "scenorama/ids.h"
#include "shell_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::shell::testing {
namespace {

std::string Variable(const char* name) {
  return kt::host::ApplicationVariables::Instance().Get(name).value_or("<unset>");
}
std::uint32_t Writes(const char* name) {
  return kt::host::ApplicationVariables::Instance().WriteCount(name);
}

class IdleTest : public ShellTest {
 protected:
  void StartWithScene() {
    with_controller_ = true;
    with_scene_ = true;
    StartHost();
    ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
    ASSERT_TRUE(App().IsSceneLoaded());
  }
};

TEST_F(IdleTest, SuspendedHostSleepsFiftyMillisecondsAndNeitherStepsNorRenders) {
  StartWithScene();
  controller_->running = true;
  kt::host::SetRunState(kt::host::kRunStateSuspended);
  const std::uint64_t slept = clock_.SleptMilliseconds();
  for (int i = 0; i < 3; ++i) App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 150u);
  EXPECT_EQ(controller_->steps, 0);
  EXPECT_EQ(viewer_.frames, 0);
}

TEST_F(IdleTest, DataStepsRunOnlyAfterMoreThanTwoMilliseconds) {
  StartWithScene();
  controller_->running = true;
  App().OnIdle();  // the first call takes the time
  EXPECT_EQ(controller_->steps, 0);
  clock_.Advance(0.002);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 0) << "exactly 2 ms is not more than 2 ms";
  clock_.Advance(0.0001);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 1);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 1) << "at most one step per 2 ms";
  // The opened scene was drawn at once; the stepped frame waits for the frame-rate cap.
  EXPECT_EQ(viewer_.frames, 1);
  EXPECT_EQ(scene_->updates, 1);
  EXPECT_TRUE(App().IsRedrawRequested());
  // A replay mode steps as well.
  controller_->running = false;
  controller_->replay = true;
  clock_.Advance(0.01);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 2);
}

// A step takes at most 16 frames: while data waits after one, more steps follow in the same idle
// step before the frame is drawn, so the recording keeps up however long a frame takes to draw.
TEST_F(IdleTest, WhileDataWaitsFurtherStepsFollowBeforeTheFrameIsDrawn) {
  StartWithScene();
  App().OnIdle();  // the opened scene
  controller_->running = true;
  controller_->backlog = 6;  // the first step and five more leave data waiting
  clock_.Advance(0.02);
  const int frames = viewer_.frames;
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 6) << "one step, then five more while data waited";
  EXPECT_EQ(viewer_.frames, frames + 1) << "then the frame";
  EXPECT_EQ(App().GetDataStepStats().following_steps, 5u);
  // Nothing waits: one step per call again, at most every 2 ms.
  clock_.Advance(0.003);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 7);
}

// Steps that cannot catch up (the stream needs more than the steps' budget): they take 20 ms of
// an idle step, and frames are drawn less often (at least ten a second) so that the data gets the
// time; the host's loop does not wait meanwhile.
TEST_F(IdleTest, WhileDataStillWaitsFramesAreDrawnLessOften) {
  StartWithScene();
  App().OnIdle();
  controller_->running = true;
  controller_->backlog = 1000000;
  controller_->on_step = [&] { clock_.Advance(0.004); };  // a step of 4 ms
  const int frames = viewer_.frames;
  const int steps = controller_->steps;
  const double start = clock_.MonotonicSeconds();
  while (clock_.MonotonicSeconds() - start < 1.0) {
    clock_.Advance(0.001);  // the host's loop between idle steps
    App().OnIdle();
  }
  const int drawn = viewer_.frames - frames;
  EXPECT_GE(drawn, 9);
  EXPECT_LE(drawn, 11);
  EXPECT_GT(controller_->steps - steps, 200) << "nearly the whole second went to the data";
  EXPECT_GT(App().GetDataStepStats().frames_held_back, 0u);
  EXPECT_NEAR(App().GetDataStepStats().longest_seconds, 0.004, 1e-6);
  // The data caught up: frames are drawn at the cap again.
  controller_->backlog = 0;
  controller_->on_step = nullptr;
  const int before = viewer_.frames;
  for (int i = 0; i < 100; ++i) {
    clock_.Advance(0.003);
    App().OnIdle();
  }
  EXPECT_NEAR(viewer_.frames - before, 18, 1);
}

// Data steps that ran long (a busy machine) leave the turn's picture to the next turn, which
// draws before it steps again: the host's loop handles input between the two.
TEST_F(IdleTest, LongDataStepsLeaveThePictureToTheNextTurnWhichDrawsFirst) {
  StartWithScene();
  App().OnIdle();
  controller_->running = true;
  controller_->on_step = [&] { clock_.Advance(0.012); };  // one step of 12 ms, nothing waits
  clock_.Advance(0.05);
  const int frames = viewer_.frames;
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 1);
  EXPECT_EQ(viewer_.frames, frames) << "the picture waits for the next turn";
  EXPECT_TRUE(App().IsRedrawRequested());
  clock_.Advance(0.001);
  App().OnIdle();
  EXPECT_EQ(viewer_.frames, frames + 1) << "drawn first";
  EXPECT_EQ(controller_->steps, 1) << "no step before it";
  // Short steps draw in their own turn, as before.
  controller_->on_step = [&] { clock_.Advance(0.001); };
  clock_.Advance(0.05);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 2);
  EXPECT_EQ(viewer_.frames, frames + 2);
}

// While the data runs, the longest time between two calls of the idle step is what input waited
// for at most (pictures come only when something changed); the time while nothing ran is not.
TEST_F(IdleTest, TheLongestTimeBetweenTwoTurnsOfTheLoopCountsWhileTheDataRuns) {
  StartWithScene();
  App().OnIdle();
  clock_.Advance(5.0);  // nothing runs: not a turn that input waited for
  controller_->running = true;
  for (const double gap : {0.003, 0.003, 0.040, 0.003, 0.003}) {
    clock_.Advance(gap);
    App().OnIdle();
  }
  EXPECT_NEAR(App().GetDataStepStats().longest_between_turns, 0.040, 1e-9);
  // A run ends (its figures are logged and start anew); the next one counts from its own turns.
  controller_->running = false;
  clock_.Advance(0.003);
  App().OnIdle();
  clock_.Advance(2.0);
  App().OnIdle();
  controller_->running = true;
  for (int i = 0; i < 4; ++i) {
    clock_.Advance(0.003);
    App().OnIdle();
  }
  EXPECT_NEAR(App().GetDataStepStats().longest_between_turns, 0.003, 1e-9);
}

// The host setting "Kinetra.DrawDelayMs" (tests and benchmarks of the data path) stands for a slow
// graphics card: a pause after every drawn frame.
TEST_F(IdleTest, TheDrawDelaySettingPausesAfterEveryDrawnFrame) {
  kt::host::Settings::Instance().SetInt(kDrawDelaySetting, 40);
  StartWithScene();
  const std::uint64_t slept = clock_.SleptMilliseconds();
  App().OnIdle();
  EXPECT_EQ(viewer_.frames, 1);
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 40u);
}

TEST_F(IdleTest, WhileADataCommandWaitsInsideTheHostsIdleStepsDrawButDoNotStepTheData) {
  StartWithScene();
  controller_->running = true;
  App().OnIdle();  // the first call takes the time and draws the opened scene
  const int frames = viewer_.frames;
  int steps_meanwhile = -1;
  std::uint64_t slept_meanwhile = 0;
  controller_->on_command = [&] {
    // The data source waits for its simulation; the host runs the idle sinks meanwhile.
    clock_.Advance(0.5);
    App().RequestRedraw();
    const std::uint64_t slept = clock_.SleptMilliseconds();
    EXPECT_EQ(kt::host::RunIdleSinksWhileWaiting(), 1);
    steps_meanwhile = controller_->steps;
    slept_meanwhile = clock_.SleptMilliseconds() - slept;
  };
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kStartSimulation));
  EXPECT_EQ(steps_meanwhile, 0);
  EXPECT_EQ(slept_meanwhile, 0u);
  EXPECT_EQ(viewer_.frames, frames + 1) << "the scene is drawn while the command waits";
  // After the command the data steps again.
  clock_.Advance(0.01);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 1);
}

TEST_F(IdleTest, StoppedControllerDrawsWhatChangedAtOnceThenRestsUntilInput) {
  StartWithScene();
  std::uint64_t slept = clock_.SleptMilliseconds();
  // The opened scene waits to be drawn: drawn without a rest first.
  App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 0u);
  EXPECT_EQ(viewer_.frames, 1);
  // Nothing to draw: the step rests 50 ms.
  App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 50u);
  EXPECT_EQ(controller_->steps, 0);
  EXPECT_EQ(viewer_.frames, 1) << "a static scene is drawn once";
  // A change (a pause's last replayed frame, a command) is drawn in the next step, not after a
  // rest.
  App().RequestRedraw();
  slept = clock_.SleptMilliseconds();
  App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 0u);
  EXPECT_EQ(viewer_.frames, 2);
  // Input waiting (a click on the display) ends the rest before it begins.
  bool input = true;
  const kt::IoWatchId display = kt::AddWakeSource(-1, [&] { return input; });
  App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 0u);
  input = false;
  App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 50u);
  kt::RemoveIoWatch(display);
}

// A pause of the replay (or Stop of the data) shows at once: the frame stepped before it is
// drawn in the next step, not at the frame-rate cap's next tick; later changes keep the cap.
TEST_F(IdleTest, TheFrameOfAStopIsDrawnAtOnceAndTheCapHoldsAgainAfterIt) {
  StartWithScene();
  App().OnIdle();  // the opened scene
  controller_->running = true;
  clock_.Advance(0.003);
  App().OnIdle();
  const int drawn = viewer_.frames;
  clock_.Advance(0.003);
  App().OnIdle();  // a data frame 3 ms after the last picture: held back by the 60 Hz cap
  EXPECT_EQ(viewer_.frames, drawn);
  ASSERT_TRUE(App().IsRedrawRequested());
  controller_->running = false;  // the pause
  clock_.Advance(0.001);
  App().OnIdle();
  EXPECT_EQ(viewer_.frames, drawn + 1) << "the paused frame waits for no tick";
  // A change while stopped (a camera moved) 1 ms later waits for the cap as before.
  App().RequestRedraw();
  clock_.Advance(0.001);
  App().OnIdle();
  EXPECT_EQ(viewer_.frames, drawn + 1);
  clock_.Advance(0.016);
  App().OnIdle();
  EXPECT_EQ(viewer_.frames, drawn + 2);
}

TEST_F(IdleTest, FramesAreDrawnOnlyWhenSomethingChanged) {
  StartWithScene();
  App().OnIdle();
  ASSERT_EQ(viewer_.frames, 1);
  struct Case {
    const char* change;
    std::function<void()> make;
    int frames;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 0},
      {"a redraw request", [&] { App().RequestRedraw(); }, 1},
      {"a command",
       [&] { kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kStartSimulation); }, 1},
      {"an unhandled command", [&] { kt::kernel::HostFrame::Instance().SendCommand(12345); }, 0},
      {"the viewer's own events", [&] { viewer_.needs_frame = true; }, 3},
      {"an animated scene", [&] { scene_->animating = true; }, 3},
      {"a data frame", [&] { controller_->running = true; }, 3},
  };
  for (const Case& c : cases) {
    const int before = viewer_.frames;
    c.make();
    for (int i = 0; i < 3; ++i) {
      clock_.Advance(0.02);  // more than the 60 Hz interval
      App().OnIdle();
    }
    EXPECT_EQ(viewer_.frames - before, c.frames) << c.change;
    viewer_.needs_frame = false;
    scene_->animating = false;
    controller_->running = false;
  }
}

TEST_F(IdleTest, FramesAreCappedAtTheMaximumFrameRate) {
  struct Case {
    std::int32_t max_fps;
    int frames;
  };
  // Data frames arrive every 3 ms for 0.3 s: 100 frames received.
  for (const Case& c : {Case{60, 18}, Case{30, 9}, Case{0, 100}}) {
    kt::host::Settings::Instance().SetInt(kMaxFrameRateSetting, c.max_fps);
    StartWithScene();
    EXPECT_EQ(App().GetMaxFrameRate(), c.max_fps);
    App().OnIdle();
    const int before = viewer_.frames;
    controller_->running = true;
    for (int i = 0; i < 100; ++i) {
      clock_.Advance(0.003);
      App().OnIdle();
    }
    EXPECT_EQ(controller_->steps, 100);
    EXPECT_EQ(viewer_.frames - before, c.frames) << c.max_fps << " frames per second";
    StopHost();
    App().ResetIdleState();
  }
}

TEST_F(IdleTest, TheHostWaitsWhileNothingChangesAndRunsOnWhileFramesArrive) {
  StartWithScene();
  controller_->running = true;
  controller_->step_result = 0;  // a simulation that sends nothing
  kt::host::RunIdleCycles(1);    // draws the opened scene: no wait
  EXPECT_EQ(viewer_.frames, 1);
  const std::uint64_t slept = clock_.SleptMilliseconds();
  kt::host::RunIdleCycles(10);
  // Each quiet cycle waits for the next data step (2 ms pacing), not longer.
  EXPECT_GE(clock_.SleptMilliseconds() - slept, 10u);
  EXPECT_LE(clock_.SleptMilliseconds() - slept, 30u);
  EXPECT_EQ(viewer_.frames, 1);
  // Frames arriving: the loop does not wait between the cycles that receive them.
  controller_->step_result = 1;
  const auto waits = kt::host::GetIdleLoopStatistics().waits;
  clock_.Advance(0.003);
  kt::host::RunIdleCycles(1);
  EXPECT_EQ(kt::host::GetIdleLoopStatistics().waits, waits);
  // Without a controller and nothing to draw, a cycle waits the host's idle wait.
  controller_->running = false;
  clock_.Advance(0.1);
  App().OnIdle();  // a frame held back by the cap is drawn
  ASSERT_FALSE(App().IsRedrawRequested());
  const std::uint64_t before_stopped = clock_.SleptMilliseconds();
  kt::host::RunIdleCycles(2);
  EXPECT_EQ(clock_.SleptMilliseconds() - before_stopped, 2 * (50u + 10u));
}

TEST_F(IdleTest, FrameRateIsReadEveryTenthCallAndWrittenOnlyOnChange) {
  StartWithScene();
  viewer_.needs_frame = true;  // the views are drawn on every call
  viewer_.rate = 5.0;
  for (int i = 0; i < 9; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "");
  App().OnIdle();
  EXPECT_EQ(Variable("fps"), "05.0");
  const std::uint32_t writes = Writes("fps");
  viewer_.rate = 5.05;
  for (int i = 0; i < 10; ++i) App().OnIdle();
  EXPECT_EQ(Writes("fps"), writes) << "a change of 0.05 is not shown";
  viewer_.rate = 61.26;
  for (int i = 0; i < 10; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "61.3");
}

TEST_F(IdleTest, FrameRateShowsZeroWhenNoFrameWasDrawnForASecond) {
  StartWithScene();
  viewer_.rate = 60.0;  // the viewer's average of the last frames it drew
  for (int i = 0; i < 10; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "60.0");
  EXPECT_EQ(viewer_.frames, 1);
  // Nothing changes: 20 calls of 50 ms (the stopped controller's sleep) draw nothing.
  for (int i = 0; i < 30; ++i) App().OnIdle();
  EXPECT_EQ(viewer_.frames, 1);
  EXPECT_EQ(Variable("fps"), "00.0");
  // Frames ever further apart (a busy machine): a rate of 0.08 is shown, and the still picture
  // after it too, though it differs by less than a change that is shown.
  for (const double rate : {0.5, 0.08}) {
    viewer_.rate = rate;
    App().RequestRedraw();
    for (int i = 0; i < 10; ++i) App().OnIdle();
  }
  EXPECT_EQ(Variable("fps"), "00.1");
  for (int i = 0; i < 30; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "00.0");
}

// A first rate of 0 (the first frames took longer than a second on a busy machine, nothing was
// drawn since) is shown too: the status bar's field never stays empty while a scene is shown.
TEST_F(IdleTest, TheFirstFrameRateIsShownEvenWhenItIsZero) {
  StartWithScene();
  viewer_.rate = 0.0;
  for (int i = 0; i < 10; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "00.0");
}

TEST_F(IdleTest, WithoutSceneTheFrameRateIsClearedOnEveryCall) {
  StartHost();
  const std::uint32_t writes = Writes("fps");
  for (int i = 0; i < 5; ++i) App().OnIdle();
  EXPECT_EQ(Writes("fps"), writes + 5);
  EXPECT_EQ(Variable("fps"), "");
  EXPECT_EQ(viewer_.frames, 0);
}

TEST_F(IdleTest, FrameRateShowsAgainWhenTheSceneComesBack) {
  StartWithScene();
  viewer_.rate = 30.0;
  for (int i = 0; i < 10; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "30.0");
  App().CloseSceneDocuments();
  App().OnIdle();
  EXPECT_EQ(Variable("fps"), "");
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  for (int i = 0; i < 10; ++i) App().OnIdle();
  EXPECT_EQ(Variable("fps"), "30.0") << "the same rate is shown again after it was cleared";
}

TEST_F(IdleTest, DataRateIsWrittenOncePerSecondWhenItChanges) {
  StartWithScene();
  controller_->running = true;
  EXPECT_EQ(Variable("DaqPerSecond"), "DAQ: -");
  App().OnIdle();
  for (int i = 0; i < 100; ++i) {
    clock_.Advance(0.01);
    App().OnIdle();
  }
  clock_.Advance(0.0005);
  App().OnIdle();
  EXPECT_EQ(Variable("DaqPerSecond"), "DAQ:  100x/s");
  const std::uint32_t writes = Writes("DaqPerSecond");
  for (int i = 0; i < 101; ++i) {
    clock_.Advance(0.01);
    App().OnIdle();
  }
  EXPECT_EQ(Writes("DaqPerSecond"), writes) << "an unchanged rate is not written again";
}

TEST_F(IdleTest, TheIdleSinkIsRegisteredOnceAndDrivenByTheHost) {
  StartWithScene();
  EXPECT_EQ(kt::host::IdleSinkCount(), 1u);
  App().ConnectIdleSink();
  EXPECT_EQ(kt::host::IdleSinkCount(), 1u);
  EXPECT_TRUE(kt::host::RunIdleCycle()) << "the sink asks for more idle time";
  EXPECT_EQ(viewer_.frames, 1);
  App().DisconnectIdleSink();
  EXPECT_EQ(kt::host::IdleSinkCount(), 0u);
  kt::host::RunIdleCycle();
  EXPECT_EQ(viewer_.frames, 1);
  App().ConnectIdleSink();
  EXPECT_EQ(kt::host::IdleSinkCount(), 1u);
}

TEST_F(IdleTest, AfterStartShutdownNothingStepsOrRenders) {
  StartWithScene();
  controller_->running = true;
  controller_ = nullptr;  // StartShutdown deletes it
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(App().StartShutdown(&flag), S_OK);
  clock_.Advance(0.1);
  App().OnIdle();
  EXPECT_EQ(viewer_.frames, 0);
  EXPECT_EQ(App().GetSimulationDataController(), nullptr);
}

}  // namespace
}  // namespace scenorama::shell::testing
