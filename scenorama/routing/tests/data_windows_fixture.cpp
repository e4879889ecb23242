#include "data_windows_fixture.h"

#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"
#include "scenorama/routing/install.h"
#include "scenorama/ui/navigator_install.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing::data_windows {

void DataWindowsTest::SetUp() {
  ShellTest::SetUp();
  scenorama::ui::InstallNavigator();
  scenorama::routing::InstallDataPath();
  VhCSimulationDataControllerDialog::ResetBusyFlag();
  // The lambda holds this fixture's address, so TearDown has to clear the provider before the
  // fixture is destroyed.
  scenorama::routing::SetActiveExperimentProvider([this] { return &experiment_; });
  if (!start_in_test_) Start();
}

void DataWindowsTest::Start() {
  // The factory has to be in place before StartHost. A derived fixture therefore sets its flags
  // before it calls this SetUp, as the demo-sim test does.
  if (!standard_plugins_) {
    scenorama::shell::SetDataControllerFactory([] {
      return std::make_unique<VhCSimulationDataController>(
          scenorama::routing::testing::NoPlugIns());
    });
  }
  StartHost();
  SetPaneVisible(ids::str::kMotionPlayerPane, true);
  SetPaneVisible(ids::str::kMotionDiagnosticsPane, true);
  SetPaneVisible(ids::str::kDataStreamSelectorPane, true);
}

void DataWindowsTest::TearDown() {
  // The base goes first, so the provider, navigator and data path are still in place while it
  // tears down.
  ShellTest::TearDown();
  scenorama::routing::SetActiveExperimentProvider(nullptr);
  scenorama::ui::UninstallNavigator();
  scenorama::routing::UninstallDataPath();
}

FakePoint* DataWindowsTest::AddPoint(const std::string& name, bool source) {
  auto point = std::make_unique<FakePoint>(name, source);
  // The pointer is taken before the move empties point. Ownership passes on with the move, so
  // callers must not delete the result.
  FakePoint* raw = point.get();
  Router().AddCreatedDataPoint(std::move(point));
  return raw;
}

VhCSimulationDataController& DataWindowsTest::Controller() {
  VhCSimulationDataController* controller = GetApplicationDataController();
  EXPECT_NE(controller, nullptr);
  return *controller;
}

VhCSimulationDataControllerDialog& DataWindowsTest::Player() {
  auto* player = dynamic_cast<VhCSimulationDataControllerDialog*>(App().GetMotionPlayerWindow());
  EXPECT_NE(player, nullptr);
  return *player;
}

VhCMotionDataSelector& DataWindowsTest::Selector() {
  auto* selector = dynamic_cast<VhCMotionDataSelector*>(App().GetDataStreamSelectorWindow());
  EXPECT_NE(selector, nullptr);
  return *selector;
}

VhCSimulationDataDiagnosticDialog& DataWindowsTest::Diagnostics() {
  auto* diagnostics =
      dynamic_cast<VhCSimulationDataDiagnosticDialog*>(App().GetMotionDiagnosticsWindow());
  EXPECT_NE(diagnostics, nullptr);
  return *diagnostics;
}

void DataWindowsTest::SetPaneVisible(std::int32_t title, bool visible) {
  kt::com::ComPtr<IWFPane> pane = App().FindPane(title);
  ASSERT_TRUE(pane);
  pane->put_Visible(visible ? 1 : 0);
}

void DataWindowsTest::SetFrameLimits(std::int32_t simulation_frames, std::int32_t track_frames) {
  // The component publishes the buffer settings object of the host's user data.
  auto user_data = kt::host::GetService<IUserDataService>(kt::host::SID_UserDataService);
  ASSERT_TRUE(user_data);
  kt::com::ComPtr<IUnknown> object;
  ASSERT_EQ(user_data->GetUserDataObject(StringFromCLSID(kt::host::CLSID_DataPointBufferSettings),
                                         VARIANT_TRUE, object.Put()),
            S_OK);
  auto service = object.As<IDataPointBufferSettingsService>();
  ASSERT_TRUE(service);
  kt::com::ComPtr<IDataPointBufferSettings> settings;
  ASSERT_EQ(service->GetBufferSettings(settings.Put()), S_OK);
  ASSERT_EQ(settings->put_MaxSimulationFrames(simulation_frames), S_OK);
  ASSERT_EQ(settings->put_MaxTrackFrames(track_frames), S_OK);
}

void DataWindowsTest::Advance(int ms) {
  // One jump would put the clock at the end time before any message was handled. Steps of 1 ms let
  // timers run in between: Advance(250) pumps 250 times over 0.25 s, and Advance(0) does nothing.
  for (int i = 0; i < ms; ++i) {
    clock_.Advance(0.001);
    kt::ui::PumpMessages();
  }
}

std::vector<std::string> DataWindowsTest::TakeHostCalls() {
  return kt::kernel::HostCallLog::Instance().Take();
}

}  // namespace scenorama::routing::testing::data_windows
