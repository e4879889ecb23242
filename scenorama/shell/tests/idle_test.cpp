// The idle step on the fake clock: run-state sleeps, data-step pacing, render and displays.
#include "kt/host/host.h"
#include "shell_fixture.h"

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
  EXPECT_EQ(viewer_.frames, 4);
  EXPECT_EQ(scene_->updates, 4);
  // A replay mode steps as well.
  controller_->running = false;
  controller_->replay = true;
  clock_.Advance(0.01);
  App().OnIdle();
  EXPECT_EQ(controller_->steps, 2);
}

TEST_F(IdleTest, StoppedControllerSleepsAndStillRenders) {
  StartWithScene();
  const std::uint64_t slept = clock_.SleptMilliseconds();
  App().OnIdle();
  App().OnIdle();
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 100u);
  EXPECT_EQ(controller_->steps, 0);
  EXPECT_EQ(viewer_.frames, 2);
}

TEST_F(IdleTest, FrameRateIsReadEveryTenthCallAndWrittenOnlyOnChange) {
  StartWithScene();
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
