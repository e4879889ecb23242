// The data path's windows in a started component: the stand-in host of the shell's tests with
// the navigator and the data path installed, a controller without plug-ins (unless a test asks
// for the standard ones) to which the tests add fake points, and the panes of the windows shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "routing_fixture.h"
#include "scenorama/routing/motion_data_selector.h"
#include "scenorama/routing/motion_diagnostics.h"
#include "scenorama/routing/motion_player.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "shell_fixture.h"

namespace scenorama::routing::testing::data_windows {

using scenorama::routing::testing::FakePoint;

// The active experiment as the windows record sources in it.
class FakeExperiment : public scenorama::routing::ExperimentPort {
 public:
  void SetSimulationDataPointName(const std::string& text) override { names.push_back(text); }
  void SetActiveMotionDataEntry(const std::string& path) override { entries.push_back(path); }
  std::vector<std::string> names;
  std::vector<std::string> entries;
};

class DataWindowsTest : public scenorama::shell::testing::ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the component (the fixture's SetUp does it unless `start_in_test_` is set).
  void Start();
  FakePoint* AddPoint(const std::string& name, bool source = true);
  VhCSimulationDataController& Controller();
  VhCSimulationDataRouter& Router() { return *Controller().GetRouter(); }
  VhCSimulationDataControllerDialog& Player();
  VhCMotionDataSelector& Selector();
  VhCSimulationDataDiagnosticDialog& Diagnostics();
  // Shows or hides the pane of the title (a string id: ids::str::kMotionPlayerPane,
  // kMotionDiagnosticsPane, kDataStreamSelectorPane).
  void SetPaneVisible(std::int32_t title, bool visible);
  // The host buffer settings read by the controller at start-up.
  void SetFrameLimits(std::int32_t simulation_frames, std::int32_t track_frames);
  // Advances the fake clock by `ms` and pumps the window messages (timers fire).
  void Advance(int ms);
  // Host calls recorded since the last call.
  std::vector<std::string> TakeHostCalls();

  bool start_in_test_ = false;
  bool standard_plugins_ = false;
  FakeExperiment experiment_;
};

}  // namespace scenorama::routing::testing::data_windows
