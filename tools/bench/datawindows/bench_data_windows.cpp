// What the data path's two listening windows add to one data step: the component runs in the
// stand-in host with its panes shown, a point delivers a new frame of 1000 body poses at every
// step (1 kHz on the host's clock), the Motion Player refreshes at its 300 ms ticks and the
// Motion Diagnostics shows the pose of one body at every frame. Each step is the controller's
// data step plus the window messages; the same steps are timed with the two listeners removed.
//   bench_data_windows [steps per round]      (default 4000, five rounds each)
// Prints: the median whole step with and without the listeners, the listeners' own time per frame
// (notifications and timer messages on the same frame), and the step without them plus that time
// against the step without them, with whether the goal (at most 5 % more) is met.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "kt/attributemodel/interfaces.h"
#include "kt/base/clock.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "reelfeed.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/routing/install.h"
#include "scenorama/routing/motion_diagnostics.h"
#include "scenorama/routing/motion_player.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/ports.h"
#include "scenorama/shell/scenorama_impl.h"
#include "scenorama/ui/navigator_install.h"

namespace {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;

constexpr int kBodies = 1000;

// A live source: every data step delivers a new frame of 1000 poses, 1 ms after the last.
class LivePoint : public Reelfeed::VhCReelfeed {
 public:
  LivePoint() {
    for (int b = 0; b < kBodies; ++b) {
      const float a = 0.001f * static_cast<float>(b);
      const float m[4][4] = {
          {1, -a, 0, static_cast<float>(b)}, {a, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
      VhCSimulationData pose;
      pose.SetMatrix4x4(m);
      template_.AddTail(pose);
      names_ += (b == 0 ? "" : "|") + std::string("Body") + std::to_string(b);
    }
    SetFrameBufferSize(1000);
  }
  int OpenConnection() override { return 1; }
  void CloseConnection() override {}
  int GetBodies(std::string* names, int) override {
    if (names != nullptr) *names = names_;
    return 1;
  }
  VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) override {
    auto frame = std::make_unique<VhCSimulationDataFrame>();
    for (const VhCSimulationData& pose : template_) frame->AddTail(pose);
    time_ += 0.001;
    frame->SetTimestamp(time_);
    GetFrameBuffer()->Append(std::move(frame), id);
    return GetRecent(id);
  }

 private:
  VhCSimulationDataFrame template_;
  std::string names_;
  double time_ = 0.0;
};

class NoViewer final : public scenorama::shell::ViewerPort {
 public:
  void RenderFrame() override {}
  double GetFrameRate() override { return 0.0; }
};

double MedianNs(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(100, std::atoi(argv[1])) : 4000;
  kt::FakeClock clock;
  kt::ScopedClock scoped_clock(clock);
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped_responder(responder);
  kt::ui::ResetWindowSystem();
  kt::host::ResetHost();
  kt::kernel::HostFrame::Instance().Create();
  RegisterScenoramaClassesInProcess();
  static NoViewer viewer;
  scenorama::shell::SetViewerPort(&viewer);
  scenorama::shell::SetCapabilityProbeFactory([] {
    VhTGraphicsFindings findings;
    findings.vendor = "Bench";
    findings.renderer = "GeForce Bench";
    findings.gl_version = 4.5f;
    findings.glsl_supported = true;
    findings.glsl_version = 4.5f;
    return osg::ref_ptr<VhCOsgCapabilities>(new VhCOsgCapabilities(findings, true));
  });
  CLSID clsid{};
  kt::com::ComPtr<IUnknown> model;
  if (CLSIDFromProgID("Varnholt.AttributeModel", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, model.PutVoid()) != S_OK) {
    std::fprintf(stderr, "no attribute model\n");
    return 1;
  }
  kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);
  scenorama::ui::InstallNavigator();
  scenorama::routing::InstallDataPath();
  scenorama::shell::SetDataControllerFactory([] {
    scenorama::routing::PlugInSet none;
    none.folder = kt::ExecutableFolder();
    return std::make_unique<VhCSimulationDataController>(none);
  });
  kt::kernel::ComponentHost host;
  if (host.Load("Varnholt.Scenorama", "ScenoramaRCU_Eng.dll") != S_OK || !host.Startup()) {
    std::fprintf(stderr, "the component did not start\n");
    return 1;
  }
  VhCScenoramaApp& app = GetScenoramaApp();
  app.ShowPane(6247);
  app.ShowPane(6740);
  VhCSimulationDataController* controller = GetApplicationDataController();
  auto* player = dynamic_cast<VhCSimulationDataControllerDialog*>(app.GetMotionPlayerWindow());
  auto* diagnostics =
      dynamic_cast<VhCSimulationDataDiagnosticDialog*>(app.GetMotionDiagnosticsWindow());
  if (controller == nullptr || player == nullptr || diagnostics == nullptr) {
    std::fprintf(stderr, "no controller or windows\n");
    return 1;
  }
  controller->GetRouter()->AddCreatedDataPoint(std::make_unique<LivePoint>());
  controller->ActivateDataPoint("File");
  diagnostics->GetStreamList().UserSelect(1);
  controller->StartSimulation();
  if (!controller->IsRunning()) {
    std::fprintf(stderr, "the data did not start\n");
    return 1;
  }
  const auto run = [&](int n) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      clock.Advance(0.001);
      controller->Step();
      kt::ui::PumpMessages();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / n;
  };
  run(steps / 4);  // warm-up: the buffer fills to its limit
  std::vector<double> with;
  std::vector<double> without;
  for (int round = 0; round < 5; ++round) {
    controller->AddListener(player->GetListener());
    controller->AddListener(diagnostics->GetListener());
    with.push_back(run(steps));
    controller->RemoveListener(player->GetListener());
    controller->RemoveListener(diagnostics->GetListener());
    without.push_back(run(steps));
  }
  // The notification alone: what the listeners do with one frame (the router's loop over them
  // and the timer messages), on the frame the point holds now.
  std::uint32_t index = 0;
  VhCSimulationDataFrame* frame = controller->GetActiveDataPoint()->GetRecent(index);
  const auto notify = [&](int n) {
    double t = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      clock.Advance(0.001);
      t += 0.001;
      controller->GetRouter()->NotifyNewFrame("File", frame, index, &t);
      kt::ui::PumpMessages();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / n;
  };
  std::vector<double> notify_with;
  std::vector<double> notify_without;
  for (int round = 0; round < 5; ++round) {
    controller->AddListener(player->GetListener());
    controller->AddListener(diagnostics->GetListener());
    notify_with.push_back(notify(steps));
    controller->RemoveListener(player->GetListener());
    controller->RemoveListener(diagnostics->GetListener());
    notify_without.push_back(notify(steps));
  }
  const double added = MedianNs(notify_with) - MedianNs(notify_without);
  const int refreshes = player->GetRefreshCount();
  const double w = MedianNs(with);
  const double wo = MedianNs(without);
  // The whole steps are dominated by making and buffering the 1000-pose frames (allocation),
  // whose time varies more between rounds than the windows' share: the verdict takes the
  // listeners' own time on top of the step without them.
  const double ratio = (wo + added) / wo;
  std::printf(
      "data step, 1000 bodies, 1 kHz: with windows %.1f us, without %.1f us (whole steps)\n",
      w / 1000, wo / 1000);
  std::printf("(Motion Player refreshes %d; Diagnostics PSI %s)\n", refreshes,
              diagnostics->GetPsi().c_str());
  std::printf("the listeners alone: %.1f us per frame (%.2f %% of the step without them)\n",
              added / 1000, 100.0 * added / wo);
  std::printf("data_windows_step_us %.2f %.2f %.3f %s\n", (wo + added) / 1000, wo / 1000, ratio,
              ratio <= 1.05 ? "goal-met" : "goal-missed");
  controller->StopSimulation();
  host.Shutdown();
  return 0;
}
