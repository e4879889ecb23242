// The stand-in host around the component for the shell's tests: a fresh host frame, the
// attribute model published in the service registry, fake viewer and capability probe, a fake
// clock, and the component loaded by ProgID through the component host.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kt/base/clock.h"
#include "kt/com/error.h"
#include "kt/kernel/host_frame.h"
#include "kt/ui/responder.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/ports.h"

namespace scenorama::shell::testing {

class FakeViewer final : public ViewerPort {
 public:
  void RenderFrame() override {
    ++frames;
    if (fail) kt::com::Raise(E_UNEXPECTED, IUnknown::kIid, "the device is lost");
  }
  bool fail = false;
  double GetFrameRate() override { return rate; }
  bool NeedsFrame() override { return needs_frame; }
  int frames = 0;
  double rate = 60.0;
  bool needs_frame = false;  // the viewer's own events or animations
};

// A controller with scripted state.
class FakeController final : public DataControllerPort {
 public:
  FakeController();
  bool IsRunning() const override { return running; }
  bool IsReplayModeSet() const override { return replay; }
  int Step() override {
    ++steps;
    if (fail_step) kt::com::Raise(E_UNEXPECTED, IUnknown::kIid, "the data source failed");
    if (on_step) on_step();
    if (backlog > 0) --backlog;
    return step_result;
  }
  // Steps that still leave data waiting after them (a stream faster than one step a frame).
  bool DataWaiting() override { return running && backlog > 0; }
  int backlog = 0;
  std::function<void()> on_step;  // what a step costs (it may advance the clock)
  bool fail_step = false;
  bool OnCmdMsg(std::uint32_t id, int code, void*, kt::ui::HandlerInfo*) override {
    if (code == kt::ui::CN_COMMAND && id == handled_command) {
      ++handled;
      if (on_command) on_command();
      return true;
    }
    return false;
  }
  std::function<void()> on_command;  // what the handled command does (it may wait inside)
  void StopCommand() override {
    ++stops;
    if (stop_counter != nullptr) ++*stop_counter;
  }
  void StartSimulation() override {
    running = true;
    ++starts;
  }
  void StopSimulation() override { running = false; }
  bool BeginRunForStart() override {
    ++begin_runs;
    if (!has_active_point) return false;
    running = true;
    return true;
  }
  void ResetSceneObserverSmoothing() override { ++smoothing_resets; }
  void RefreshStreamNames(int refresh) override { stream_name_refreshes.push_back(refresh); }
  bool has_active_point = false;
  int starts = 0;
  int begin_runs = 0;
  int smoothing_resets = 0;
  std::vector<int> stream_name_refreshes;
  void FillDataSourceMenu(IWFCommandList* list) override;
  bool running = false;
  bool replay = false;
  int step_result = 1;
  int steps = 0;
  int stops = 0;
  int handled = 0;
  std::uint32_t handled_command;  // the start command (ids::cmd::kStartSimulation) at first
  int* stop_counter = nullptr;
};

class FakeScene final : public ScenePort {
 public:
  void UpdateBeforeFrame() override { ++updates; }
  bool ImportIsaScene(const std::string&) override { return import_result; }
  bool IsAnimating() override { return animating; }
  bool LoadObjectModelFile(const std::string& id, const std::string& file) override {
    model_files.push_back(id + "=" + file);
    return model_file_result;
  }
  int updates = 0;
  std::vector<std::string> model_files;
  bool model_file_result = true;
  bool animating = false;
  bool import_result = true;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the component (and Traitkeeper when asked) and runs the start-up.
  void StartHost(bool with_traitkeeper = false);
  void StopHost();
  std::string DemoScene() const;

  VhCScenoramaApp& App() { return GetScenoramaApp(); }

  kt::FakeClock clock_;
  std::unique_ptr<kt::ScopedClock> scoped_clock_;
  kt::ui::ScriptedResponder responder_;
  std::unique_ptr<kt::ui::ScopedResponder> scoped_responder_;
  FakeViewer viewer_;
  std::unique_ptr<kt::kernel::ComponentHost> host_;
  // Host calls recorded per life-cycle step.
  std::map<std::string, std::vector<std::string>> calls_;
  std::string current_step_;
  // Set by a test before StartHost.
  bool with_controller_ = false;
  FakeController* controller_ = nullptr;
  int controller_stops_ = 0;
  bool with_scene_ = false;
  FakeScene* scene_ = nullptr;
};

}  // namespace scenorama::shell::testing
