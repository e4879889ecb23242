#include "scenorama/routing/video_export.h"

#include <algorithm>
#include <limits>
#include <osg/ComputeBoundsVisitor>
#include <osgGA/CameraManipulator>
#include <osgViewer/View>

#include "kt/base/log.h"
#include "kt/kernel/kernel.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/scene/scene.h"

namespace scenorama::routing {

// ---- The controller as the export's replay ------------------------------------------------------

int ControllerVideoReplay::GetFrameBufferSize() {
  // The cap keeps a count above 2147483647 from turning into a negative int.
  const std::uint32_t size = controller_.GetFrameBufferSize();
  return static_cast<int>(std::min<std::uint32_t>(size, std::numeric_limits<int>::max()));
}

bool ControllerVideoReplay::HasActiveDataPoint() { return controller_.HasActiveDataPoint(); }

bool ControllerVideoReplay::CurrentDataPointHasTimestamps() {
  return controller_.CurrentDataPointHasTimestamps();
}

bool ControllerVideoReplay::ShowFrameAtIndex(int index) {
  // The index is tested before the cast, as -1 would turn into 4294967295. Frames count from 1, so
  // 0 is refused too.
  return index >= 1 && controller_.ShowFrameAtIndex("", static_cast<std::uint32_t>(index)) == 1;
}

bool ControllerVideoReplay::ShowFrameAtIndexClamped(int index) {
  // Only the lower end is handled here: 0 or -5 becomes 1 instead of a huge unsigned number.
  return controller_.ShowFrameAtIndexClamped("", static_cast<std::uint32_t>(std::max(index, 1))) ==
         1;
}

int ControllerVideoReplay::GetCurrentFrameIndex() {
  std::uint32_t index = 0;
  if (!controller_.GetCurrentFrameIndex("", index)) return 0;
  return static_cast<int>(std::min<std::uint32_t>(index, std::numeric_limits<int>::max()));
}

bool ControllerVideoReplay::GetCurrentFrameTime(double& time) {
  return controller_.GetCurrentFrameTime(time);
}

void ControllerVideoReplay::StartScaledReplay(double time, double speed) {
  controller_.StartScaledReplay(time, speed);
}

void ControllerVideoReplay::SetReplayClockTime(double time) { controller_.SetReplayClockTime(time); }

int ControllerVideoReplay::Step() { return controller_.Step(); }

void ControllerVideoReplay::EndReplayMode() { controller_.EndReplayMode(); }

void ControllerVideoReplay::SetReplaySpeed(double speed) { controller_.SetReplaySpeed(speed); }

// ---- The component's services ---------------------------------------------------------------------

namespace {

VhCSimulationDataController* ExportController() {
  // Null when there is no controller and also when it is of another type, so callers must test the
  // result.
  return dynamic_cast<VhCSimulationDataController*>(
      scenorama::routing::GetAppServices().GetSimulationDataController());
}

// The largest picture the stand-in view records (its pbuffer's size).
constexpr int kStandInMaxWidth = 1920;
constexpr int kStandInMaxHeight = 1080;

}  // namespace

// An offscreen view of the open scene for the export while the component has no scene view of
// its own: a pbuffer of the largest size, of which the export records the requested corner.
class ComponentVideoExportServices::StandInView final : public scenorama::render::RenderWindow {
 public:
  scenorama::render::PixelRect GetClientRectOnScreen() const override { return rect_; }
  std::string GetRenderWindowTitle() const override { return "Kinetra video export"; }

  bool Create(osg::Node* scene) {
    scenorama::render::VideoExportSettings settings;
    scenorama::render::ReadVideoExportSettings(settings);
    // A requested 4000 by 50 becomes 1920 by 120: the recorded picture has to fit into the
    // pbuffer.
    rect_ = {0, 0, std::clamp(static_cast<int>(settings.width), 120, kStandInMaxWidth),
             std::clamp(static_cast<int>(settings.height), 120, kStandInMaxHeight)};
    if (!IsViewerReady()) InitViewer();
    if (GetSharedGraphicsContext() == nullptr) CreateSharedGraphicsContext(this);
    // The offscreen switch outlives this call, so its former value is put back right after this
    // one view is created.
    const bool offscreen = scenorama::render::IsOffscreenRendering();
    scenorama::render::SetOffscreenRendering(true);
    // Made at the largest size from the start; Resize later changes only the viewport and the
    // projection and needs no new pbuffer.
    view_ = CreateOsgView(this, {0, 0, kStandInMaxWidth, kStandInMaxHeight});
    scenorama::render::SetOffscreenRendering(offscreen);
    // A view without a graphics context cannot draw, so it is dropped before it ever reaches the
    // viewer.
    if (!view_.valid() || view_->getCamera()->getGraphicsContext() == nullptr) {
      view_ = nullptr;
      return false;
    }
    view_->setSceneData(scene);
    Resize(rect_.width, rect_.height);
    LookAtScene(scene);
    AddViewToViewer(view_.get());
    return true;
  }
  void Destroy() {
    if (view_.valid()) RemoveViewFromViewer(view_.get());
    view_ = nullptr;
  }
  void Resize(int width, int height) {
    // The lower limit of 1 keeps the aspect ratio defined: a height of 0 becomes 1. Before the
    // view exists only the rectangle is set.
    rect_.width = std::clamp(width, 1, kStandInMaxWidth);
    rect_.height = std::clamp(height, 1, kStandInMaxHeight);
    if (!view_.valid()) return;
    osg::Camera* camera = view_->getCamera();
    camera->setViewport(0, 0, rect_.width, rect_.height);
    const scenorama::render::ViewProjection projection =
        scenorama::render::ComputeViewProjection(rect_.width, rect_.height);
    camera->setProjectionMatrixAsPerspective(projection.fov_degrees, projection.aspect, 0.1,
                                             1000.0);
  }
  osgViewer::View* GetView() const { return view_.get(); }

 private:
  // From the front, a little above, far enough to see the whole scene.
  void LookAtScene(osg::Node* scene) {
    osg::ComputeBoundsVisitor bounds;
    scene->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    const osg::Vec3d centre = box.valid() ? osg::Vec3d(box.center()) : osg::Vec3d();
    // An empty scene or a single point has no usable radius; 1 keeps the eye away from the centre,
    // where lookAt would have no direction.
    const double radius = box.valid() && box.radius() > 0.0f ? box.radius() : 1.0;
    kt::Logf(kt::LogLevel::kInfo, "video", "stand-in view of the scene: %s, radius %g",
             box.valid() ? "bounded" : "empty", radius);
    // With the centre at the origin and radius 10, the eye is at (0, -25, 8), about 26 units away,
    // with Z pointing up.
    const osg::Matrixd look = osg::Matrixd::lookAt(
        centre + osg::Vec3d(0.0, -2.5 * radius, 0.8 * radius), centre, osg::Vec3d(0, 0, 1));
    // A manipulator sets the camera's view matrix again at each frame, so it has to get the same
    // position; the matrix set below would otherwise be lost.
    if (osgGA::CameraManipulator* manipulator = view_->getCameraManipulator()) {
      manipulator->setByInverseMatrix(look);
    }
    view_->getCamera()->setViewMatrix(look);
  }

  scenorama::render::PixelRect rect_;
  osg::ref_ptr<osgViewer::View> view_;
};

scenorama::render::VideoReplayController* ComponentVideoExportServices::GetReplayController() {
  // The adapter holds a reference to its controller, so it is replaced when the controller changes
  // and dropped when there is none. The returned pointer belongs to this object and must not be
  // kept beyond that.
  VhCSimulationDataController* controller = ExportController();
  if (controller == nullptr) {
    replay_.reset();
    replay_owner_ = nullptr;
    return nullptr;
  }
  if (controller != replay_owner_ || !replay_) {
    replay_ = std::make_unique<ControllerVideoReplay>(*controller);
    replay_owner_ = controller;
  }
  return replay_.get();
}

void ComponentVideoExportServices::DisplayError(std::int32_t id) {
  if (VhCScenoramaMessageHandler* handler = GetScenoramaMessageHandler()) {
    handler->DisplayError(id, "", "");
  } else {
    VideoExportServices::DisplayError(id);
  }
}

void ComponentVideoExportServices::DisplayHelp(std::uint32_t topic, kt::ui::Handle window) {
  scenorama::routing::GetAppServices().DisplayHelp(topic, window);
}

void ComponentVideoExportServices::RenderFrame() {
  scenorama::routing::GetAppServices().UpdateCurrentScene();
  scenorama::routing::GetViewerPort().RenderFrame();
}

namespace {
constexpr std::int32_t kVideoProgress = 46;
}  // namespace

void ComponentVideoExportServices::BeginProgress(int frames) {
  kt::kernel::VhCKinetraProgressBarManager::ConnectProgressActivity(
      kVideoProgress, "Video Generation", "Video Generation");
  kt::kernel::VhCKinetraProgressBarManager::SetProgresStepCount(kVideoProgress, frames);
  progress_count_ = frames;
  progress_steps_ = 0;
}

void ComponentVideoExportServices::ReportProgress(int frames_done) {
  // `frames_done` is a total, not an increment: with 100 frames and 3 steps made, a report of 5
  // makes 2 more. A repeated or smaller total makes none, and 120 is cut to 100.
  const int target = std::min(frames_done, progress_count_);
  for (; progress_steps_ < target; ++progress_steps_) {
    kt::kernel::VhCKinetraProgressBarManager::StepProgressActivity(kVideoProgress);
  }
}

void ComponentVideoExportServices::EndProgress() {
  kt::kernel::VhCKinetraProgressBarManager::DisconnectProgressActivity(kVideoProgress);
}

void ComponentVideoExportServices::ReportExportFailure(const std::string& reason) {
  VideoExportServices::ReportExportFailure(reason);
  kt::kernel::ReportOperationFailure("no video was written: " + reason);
}

bool ComponentVideoExportServices::GetSplitterInsideSize(int& width, int& height) {
  scenorama::routing::SceneChildFramePort* frame =
      scenorama::routing::GetAppServices().GetSceneChildFramePort();
  // On false the caller's width and height stay untouched; RunVideoExportCommand then takes the
  // window's own size.
  if (frame == nullptr) return false;
  const kt::ui::Rect inside = frame->GetSplitterInsideRect();
  if (inside.IsEmpty()) return false;
  width = inside.Width();
  height = inside.Height();
  return true;
}

void ComponentVideoExportServices::ResizeViewTo(int width, int height) {
  if (stand_in_) {
    stand_in_->Resize(width, height);
  } else if (scenorama::routing::SceneChildFramePort* frame =
                 scenorama::routing::GetAppServices().GetSceneChildFramePort()) {
    frame->SetCurrentPaneSizeForAWhile(width, height);
  }
}

std::vector<int> ComponentVideoExportServices::GetPaneSizes() {
  if (stand_in_) {
    const scenorama::render::PixelRect rect = stand_in_->GetClientRectOnScreen();
    return {rect.width, rect.height};
  }
  if (scenorama::routing::SceneChildFramePort* frame =
          scenorama::routing::GetAppServices().GetSceneChildFramePort()) {
    return frame->GetPaneSizes();
  }
  return {};
}

void ComponentVideoExportServices::SetPaneSizes(const std::vector<int>& sizes) {
  if (stand_in_) {
    if (sizes.size() == 2) stand_in_->Resize(sizes[0], sizes[1]);
  } else if (scenorama::routing::SceneChildFramePort* frame =
                 scenorama::routing::GetAppServices().GetSceneChildFramePort()) {
    // Every pane as it was, whichever pane the export's view is in.
    frame->RestorePaneSizes(sizes);
  }
}

VhTVideoExportTarget ComponentVideoExportServices::AcquireTarget() {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (osgViewer::View* view = host.GetCurrentSceneView()) {
    if (const scenorama::render::RenderWindow* window = host.GetCurrentSceneWindow()) {
      return {view, window};
    }
  }
  ReleaseTarget();
  VhCScene3D* scene =
      VhCScene3D::FromDocument(scenorama::routing::GetAppServices().GetSceneDocument());
  if (scene == nullptr || scene->GetRootNode() == nullptr) return {};
  auto stand_in = std::make_unique<StandInView>();
  if (!stand_in->Create(scene->GetRootNode())) {
    kt::Log(kt::LogLevel::kError, "video", "no offscreen view for the video export");
    return {};
  }
  // Stored only after Create succeeded, since the size methods take a set `stand_in_` as the sign
  // that a view exists. The pointers returned below stay valid until ReleaseTarget.
  stand_in_ = std::move(stand_in);
  return {stand_in_->GetView(), stand_in_.get()};
}

void ComponentVideoExportServices::ReleaseTarget() {
  if (!stand_in_) return;
  stand_in_->Destroy();
  stand_in_.reset();
}

// ---- cmd::kExportVideo
// ----------------------------------------------------------------------------

namespace {

ComponentVideoExportServices& Services() {
  // Made on first use and never deleted, so the pointer given out by InstallVideoExport stays
  // valid to the end of the process.
  static auto* services = new ComponentVideoExportServices;
  return *services;
}

}  // namespace

void RunVideoExportCommand() {
  ComponentVideoExportServices& services = Services();
  const VhTVideoExportTarget target = services.AcquireTarget();
  VhCVideoConfigDlg dialog;
  // The largest picture: the stand-in view's pbuffer, or the inside of the scene window's
  // splitter (a pane can take all of it during the export).
  const scenorama::render::RenderWindow* window = target.window;
  const bool stand_in =
      window != nullptr && window != scenorama::render::GetRenderHost().GetCurrentSceneWindow();
  int max_width = 0;
  int max_height = 0;
  if (stand_in) {
    max_width = kStandInMaxWidth;
    max_height = kStandInMaxHeight;
  } else if (window != nullptr && !services.GetSplitterInsideSize(max_width, max_height)) {
    // Reached when the splitter gave no size; when it did, the call in the condition has filled
    // both limits already.
    const scenorama::render::PixelRect rect = window->GetClientRectOnScreen();
    max_width = rect.width;
    max_height = rect.height;
  }
  std::string failure;
  if (!dialog.InitSizeLimits(target, max_width, max_height)) {
    failure = "there is no scene view to record";
  } else if (dialog.DoModal() != kt::ui::IDOK) {
    // Cancelled: the last refusal says why (a field, no data point, no frames), if any.
    failure = dialog.GetLastRefusal().empty() ? std::string("the export was cancelled")
                                              : dialog.GetLastRefusal();
  } else {
    dialog.RunExport(target);
    const int written = GetVideoFramesWritten();
    static const char* const kResults[] = {
        "", "an export is running already, or the view has no window",
        "the video file could not be opened", "the replay could not be positioned"};
    const int result = dialog.GetRecordingResult();
    // Results 1 to 3 index the table, whose entry 0 only fills the place. Other values are judged
    // by the frame count, so an export that reports none of these but wrote nothing is still a
    // failure.
    if (result >= 1 && result <= 3) {
      failure = kResults[result];
    } else if (written <= 0) {
      failure = "the export wrote no frame";
    } else {
      kt::Logf(kt::LogLevel::kInfo, "video", "video %s written: %d frames",
               GetVideoOutputName().c_str(), written);
    }
  }
  if (!failure.empty()) services.ReportExportFailure(failure);
  services.ReleaseTarget();
}

void InstallVideoExport() {
  scenorama::render::SetVideoExportServices(&Services());
  SetVideoExportRunner(&RunVideoExportCommand);
}

}  // namespace scenorama::routing
