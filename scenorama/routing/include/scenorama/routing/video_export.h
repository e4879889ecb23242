// The video export in the component: the simulation data controller as the replay the export
// steps, the component's services around it, and the runner of cmd::kExportVideo ("Export
// Video..."): the settings dialog, then the export of the current scene view.
#pragma once

#include <memory>

#include "scenorama/render/video_export.h"

class VhCSimulationDataController;

namespace scenorama::routing {

// The controller as the export drives it: the first active data point, frames numbered from 1.
class ControllerVideoReplay final : public scenorama::render::VideoReplayController {
 public:
  explicit ControllerVideoReplay(VhCSimulationDataController& controller)
      : controller_(controller) {}
  int GetFrameBufferSize() override;
  bool HasActiveDataPoint() override;
  bool CurrentDataPointHasTimestamps() override;
  bool ShowFrameAtIndex(int index) override;
  bool ShowFrameAtIndexClamped(int index) override;
  int GetCurrentFrameIndex() override;
  bool GetCurrentFrameTime(double& time) override;
  void StartScaledReplay(double time, double speed) override;
  void SetReplayClockTime(double time) override;
  int Step() override;
  void EndReplayMode() override;
  void SetReplaySpeed(double speed) override;

 private:
  VhCSimulationDataController& controller_;
};

// The component's side of the export: the application's controller, the component's message
// handler, and the view to export from.
class ComponentVideoExportServices : public scenorama::render::VideoExportServices {
 public:
  scenorama::render::VideoReplayController* GetReplayController() override;
  void DisplayError(std::int32_t id) override;
  // The host application's help (the component's app services).
  void DisplayHelp(std::uint32_t topic, kt::ui::Handle window) override;
  // The stand-in view takes the size itself; a scene view's pane gets it in the scene window's
  // splitter for the export (the frame's placement, the splitter's proportions and the position
  // stored in the scene stay), and the pane sizes are all of the splitter's, put back exactly.
  void ResizeViewTo(int width, int height) override;
  std::vector<int> GetPaneSizes() override;
  void SetPaneSizes(const std::vector<int>& sizes) override;
  bool GetSplitterInsideSize(int& width, int& height) override;
  // A frame of the export is the picture the view shows at that replay time: the observers
  // follow their bodies first, as before every frame of the idle step.
  void RenderFrame() override;
  void RedrawIfRequested() override { RenderFrame(); }
  // The host's progress activity 46 "Video Generation", a step per data frame done.
  void BeginProgress(int frames) override;
  void ReportProgress(int frames_done) override;
  void EndProgress() override;
  // Logged, and handed to the host as an operation that gave nothing.
  void ReportExportFailure(const std::string& reason) override;

  // The view the export records: the open scene's current view and its window (from the render
  // host) or, while the component has no scene view, a stand-in offscreen view of the scene at
  // the requested size. An empty target without a scene.
  VhTVideoExportTarget AcquireTarget();
  void ReleaseTarget();

 private:
  class StandInView;
  VhCSimulationDataController* replay_owner_ = nullptr;
  std::unique_ptr<ControllerVideoReplay> replay_;
  std::unique_ptr<StandInView> stand_in_;
  int progress_count_ = 0;
  int progress_steps_ = 0;
};

// cmd::kExportVideo: the settings dialog (without a parent) measures the view; shown modally, on
// Generate it runs the export.
void RunVideoExportCommand();
// Installs the services and the runner of cmd::kExportVideo into the component.
void InstallVideoExport();

}  // namespace scenorama::routing
