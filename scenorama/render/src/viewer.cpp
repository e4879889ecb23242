#include "scenorama/render/viewer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <osg/DisplaySettings>
#include <osg/Stats>
#include <osgDB/Registry>
#include <osgGA/EventQueue>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "scenorama/render/frame_capture.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/graphics_context.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"

namespace {

// The composite viewer of the component. The library's removeView releases the OpenGL objects
// of the view's cameras (their renderers' last pictures, the object cache of the library's
// registry) for their contexts' id; every context shares that id, and the objects, with the
// shared context, and a texture whose image was dropped after its upload (the model optimizer
// does so) cannot come back: the textures and shader programs of every view were lost. A view
// taken out here keeps its contexts open and everything shared.
class KinViewer final : public osgViewer::CompositeViewer {
 public:
  bool TakeOutView(osgViewer::View* view) {
    for (auto it = _views.begin(); it != _views.end(); ++it) {
      if (it->get() != view) continue;
      if (getViewWithFocus() == view) setCameraWithFocus(nullptr);
      _views.erase(it);
      return true;
    }
    return false;
  }

  // The library's realize (the first frame after every view's context was closed or never
  // realised, as when a scene is opened) gives the keyboard focus to each view's window in turn,
  // wherever the pointer is: the last view kept the keys, which a view's window does not take,
  // and the window that had them (the main window, a dialog) got none until another window
  // took the focus. The keyboard stays where it was.
  void realize() override {
    Contexts contexts;
    getContexts(contexts);
    osg::GraphicsContext* any = contexts.empty() ? nullptr : contexts.front();
    const std::uint64_t focus = any != nullptr ? scenorama::render::KeyboardFocusOf(any) : 0;
    osgViewer::CompositeViewer::realize();
    if (focus != 0) scenorama::render::GiveKeyboardFocus(any, focus);
  }

  // A window's event loop of the library never ends for a MapNotify of a window that is not
  // viewable when the loop reads it (graphics_context.h): such events go first.
  void eventTraversal() override {
    Contexts contexts;
    getContexts(contexts);
    for (osg::GraphicsContext* context : contexts) {
      scenorama::render::DropMapNotifyOfUnviewableWindow(context);
    }
    osgViewer::CompositeViewer::eventTraversal();
  }

 protected:
  ~KinViewer() override = default;
};

// The process-wide state of the viewer (user-interface thread only).
struct ViewerState {
  osg::ref_ptr<KinViewer> viewer;
  bool viewer_ready = false;
  bool rendering_enabled = true;
  osg::ref_ptr<osg::GraphicsContext> shared_context;
  osg::ref_ptr<osg::Stats> stats;
  bool offscreen = false;
  scenorama::render::CameraManipulatorFactory manipulator_factory;
};

ViewerState& State() {
  static ViewerState state;
  return state;
}

constexpr std::uint32_t kPauseMilliseconds = 100;
// The reference-time marker: the viewer takes its own reference time as simulation time.
constexpr double kReferenceTime = DBL_MAX;

scenorama::render::PixelRect WindowRect(const scenorama::render::RenderWindow* window) {
  return window != nullptr ? window->GetClientRectOnScreen() : scenorama::render::PixelRect{};
}

// The request of a view context on the window: a child of the window's native parent when a
// presenter shows it (on screen), else a top-level window at its screen place or a pbuffer.
scenorama::render::ContextRequest ViewContextRequestFor(
    const scenorama::render::RenderWindow* window);

scenorama::render::ContextRequest ContextRequestFor(const scenorama::render::PixelRect& rect) {
  scenorama::render::ContextRequest request;
  request.rect = rect;
  request.pbuffer = State().offscreen;
  // Offscreen, no context needs a display.
  request.surfaceless = State().offscreen;
  request.double_buffer = true;
  request.samples = scenorama::render::GetRenderHost().IsMultisamplingEnabled() ? 8 : 0;
  return request;
}

scenorama::render::ContextRequest ViewContextRequestFor(
    const scenorama::render::RenderWindow* window) {
  scenorama::render::ContextRequest request = ContextRequestFor(WindowRect(window));
  if (window == nullptr) return request;
  request.title = window->GetRenderWindowTitle();
  if (!request.pbuffer) {
    const scenorama::render::RenderWindow::NativeParent parent = window->GetNativeParent();
    if (parent.window != 0) {
      request.parent_window = parent.window;
      request.rect = parent.rect;
    }
  }
  return request;
}

// Renders one viewer frame without any gate (used by the refresh functions, which run while
// the render flag is cleared).
void RenderOneFrame() {
  ViewerState& s = State();
  if (!s.viewer.valid() || s.viewer->getNumViews() == 0) return;
  s.viewer->frame(kReferenceTime);
}

// The graphics contexts of the view's camera and slave cameras, each once.
std::vector<osg::ref_ptr<osg::GraphicsContext>> ViewContexts(osgViewer::View* view) {
  std::vector<osg::ref_ptr<osg::GraphicsContext>> contexts;
  const auto add = [&contexts](osg::Camera* camera) {
    osg::GraphicsContext* context = camera != nullptr ? camera->getGraphicsContext() : nullptr;
    if (context == nullptr) return;
    for (const osg::ref_ptr<osg::GraphicsContext>& known : contexts) {
      if (known == context) return;
    }
    contexts.emplace_back(context);
  };
  add(view->getCamera());
  for (unsigned int i = 0; i < view->getNumSlaves(); ++i) add(view->getSlave(i)._camera.get());
  return contexts;
}

// The children of a camera taken away while it lives and put back afterwards: the library
// releases the OpenGL objects of a camera's subgraph for its context's id when the camera
// leaves its context; every context shares that id (and the objects) with the shared context.
class SceneKeptAway {
 public:
  explicit SceneKeptAway(osg::Camera* camera) { Take(camera); }
  ~SceneKeptAway() {
    for (auto& [camera, children] : taken_) {
      for (const osg::ref_ptr<osg::Node>& child : children) camera->addChild(child.get());
    }
  }
  SceneKeptAway(const SceneKeptAway&) = delete;
  SceneKeptAway& operator=(const SceneKeptAway&) = delete;

 private:
  void Take(osg::Camera* camera) {
    if (camera == nullptr || camera->getNumChildren() == 0) return;
    std::vector<osg::ref_ptr<osg::Node>> children;
    for (unsigned int i = 0; i < camera->getNumChildren(); ++i) {
      children.emplace_back(camera->getChild(i));
    }
    camera->removeChildren(0, camera->getNumChildren());
    taken_.emplace_back(camera, std::move(children));
  }
  std::vector<std::pair<osg::ref_ptr<osg::Camera>, std::vector<osg::ref_ptr<osg::Node>>>> taken_;
};

osg::Camera* CameraForProjection(osgViewer::View* view) {
  osg::Camera* camera = view->getCamera();
  const scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
  if (fullscreen.active && fullscreen.recorded_camera != nullptr) {
    for (unsigned int i = 0; i < view->getNumSlaves(); ++i) {
      if (view->getSlave(i)._camera.get() == fullscreen.recorded_camera) {
        return fullscreen.recorded_camera;
      }
    }
  }
  return camera;
}

}  // namespace

// ---- Process-wide state -------------------------------------------------------------------------

bool IsViewerReady() { return State().viewer_ready; }
bool IsRenderingEnabled() { return State().rendering_enabled; }
void SetRenderingEnabled(bool enabled) { State().rendering_enabled = enabled; }

void PauseRendering() {
  State().rendering_enabled = false;
  kt::GetClock().Sleep(kPauseMilliseconds);
}

void ResumeRendering() {
  State().rendering_enabled = true;
  kt::GetClock().Sleep(kPauseMilliseconds);
}

osgViewer::CompositeViewer* GetViewer() { return State().viewer.get(); }
osg::GraphicsContext* GetSharedGraphicsContext() { return State().shared_context.get(); }

namespace scenorama::render {

FullscreenState& GetFullscreenState() {
  static FullscreenState state;
  return state;
}

ViewProjection ComputeViewProjection(int width, int height) {
  ViewProjection projection;
  if (width <= 0 || height <= 0) return projection;
  projection.aspect = static_cast<double>(width) / static_cast<double>(height);
  if (width < height) {
    projection.fov_degrees = 40.0;
    projection.resize_policy = osg::Camera::HORIZONTAL;
  } else {
    projection.fov_degrees = 80.0 / projection.aspect;
    projection.resize_policy = osg::Camera::VERTICAL;
  }
  return projection;
}

void SetOffscreenRendering(bool offscreen) { State().offscreen = offscreen; }
bool IsOffscreenRendering() { return State().offscreen; }

void MoveCameraToContext(osg::Camera* camera, osg::GraphicsContext* context) {
  if (camera == nullptr || camera->getGraphicsContext() == context) return;
  const SceneKeptAway kept(camera);
  camera->setGraphicsContext(context);
}

namespace {

// A new pbuffer of the given size for the view's camera, sharing the shared context; the old one
// is closed. False (nothing changed) when no pbuffer could be made.
bool ReplacePbuffer(osgViewer::View* view, int width, int height) {
  ViewerState& s = State();
  osg::Camera* camera = view->getCamera();
  osg::ref_ptr<osg::GraphicsContext> old = camera->getGraphicsContext();
  ContextRequest request = ContextRequestFor({0, 0, width, height});
  request.pbuffer = true;
  request.shared_context = s.shared_context.get();
  if (old.valid() && old->getTraits() != nullptr) request.title = old->getTraits()->windowName;
  osg::ref_ptr<osg::GraphicsContext> context = CreateContext(request);
  if (!context.valid()) return false;
  const bool registered = IsViewRegistered(view);
  if (registered) RemoveViewFromViewer(view);
  // The scene's textures and programs stay: the new context shares them.
  MoveCameraToContext(camera, context.get());
  if (registered) AddViewToViewer(view);
  if (old.valid()) old->close();
  return true;
}

}  // namespace

void FitViewContext(osgViewer::View* view, const RenderWindow* window, bool shown) {
  if (view == nullptr || window == nullptr || view->getCamera() == nullptr) return;
  osg::GraphicsContext* context = view->getCamera()->getGraphicsContext();
  if (context == nullptr || context->getTraits() == nullptr) return;
  const osg::GraphicsContext::Traits* traits = context->getTraits();
  const PixelRect rect = window->GetClientRectOnScreen();
  if (traits->pbuffer) {
    if (!shown || rect.width <= 0 || rect.height <= 0) return;
    if (static_cast<int>(traits->width) == rect.width &&
        static_cast<int>(traits->height) == rect.height) {
      return;
    }
    // A pbuffer without a display takes a surface of the new size; another is made anew.
    if (ResizePbufferContext(context, rect.width, rect.height)) return;
    ReplacePbuffer(view, rect.width, rect.height);
    return;
  }
  // A window context: at the window's place in its native parent (or on the screen).
  const RenderWindow::NativeParent parent = window->GetNativeParent();
  PlaceWindowContext(context, parent.window != 0 ? parent.rect : rect, shown, parent.window);
}

void SetCameraManipulatorFactory(CameraManipulatorFactory factory) {
  State().manipulator_factory = std::move(factory);
}

bool IsCameraManipulatorFactoryInstalled() {
  return static_cast<bool>(State().manipulator_factory);
}

bool RouteViewInput(osgViewer::View* view, const ViewInputEvent& event) {
  if (view == nullptr || view->getCamera() == nullptr) return false;
  osgGA::EventQueue* queue = view->getEventQueue();
  if (queue == nullptr) return false;
  osgGA::GUIEventAdapter* state = queue->getCurrentEventState();
  state->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
  if (const osg::Viewport* viewport = view->getCamera()->getViewport()) {
    // The library normalises mouse positions by the input range: a view without area counts
    // as one pixel wide and high, so that no position becomes infinite or NaN.
    queue->setMouseInputRange(0.0f, 0.0f, static_cast<float>(std::max(viewport->width(), 1.0)),
                              static_cast<float>(std::max(viewport->height(), 1.0)));
  }
  const float x = static_cast<float>(event.x);
  const float y = static_cast<float>(event.y);
  using Kind = ViewInputEvent::Kind;
  switch (event.kind) {
    case Kind::kMouseMove:
      queue->mouseMotion(x, y);
      break;
    case Kind::kButtonPress:
      queue->mouseButtonPress(x, y, static_cast<unsigned int>(event.button));
      break;
    case Kind::kButtonRelease:
      queue->mouseButtonRelease(x, y, static_cast<unsigned int>(event.button));
      break;
    case Kind::kDoubleClick:
      queue->mouseDoubleButtonPress(x, y, static_cast<unsigned int>(event.button));
      break;
    case Kind::kWheel:
      queue->mouseScroll(event.wheel_delta >= 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                : osgGA::GUIEventAdapter::SCROLL_DOWN);
      break;
    case Kind::kKeyDown:
      queue->keyPress(event.key);
      break;
    case Kind::kKeyUp:
      queue->keyRelease(event.key);
      break;
    case Kind::kResize:
      if (event.width <= 0 || event.height <= 0) return false;
      queue->windowResize(0, 0, event.width, event.height);
      break;
  }
  return true;
}

}  // namespace scenorama::render

// ---- Viewer life cycle --------------------------------------------------------------------------

void InitViewer() {
  ViewerState& s = State();
  if (s.viewer.valid()) return;
  // The library reads OSG_FILE_PATH only when it starts, so the component folder also goes
  // straight onto its data file path list.
  const std::filesystem::path folder = scenorama::render::GetRenderHost().GetComponentDirectory();
  if (!folder.empty()) {
    std::string with_separator = folder.string();
    if (with_separator.back() != '/') with_separator += '/';
    setenv("OSG_FILE_PATH", with_separator.c_str(), 1);
  }
  AddComponentFolderToDataPath();

  s.viewer = new KinViewer;
  s.stats = new osg::Stats("Kinetra");
  s.stats->collectStats("frame_rate", true);
  s.viewer->setViewerStats(s.stats.get());
  s.viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
  // Escape and window-close events must not end the viewer: the component decides that.
  s.viewer->setKeyEventSetsDone(0);
  s.viewer->setQuitEventSetsDone(false);
  s.viewer_ready = true;
}

void CreateSharedGraphicsContext(const scenorama::render::RenderWindow* /*window*/) {
  // A zero-sized context is broken on X11: the shared context is a 1x1 pbuffer of its own.
  scenorama::render::ContextRequest request = ContextRequestFor({0, 0, 1, 1});
  request.pbuffer = true;
  request.title = "Kinetra shared context";
  State().shared_context = scenorama::render::CreateContext(request);
}

osg::ref_ptr<osg::GraphicsContext> CreateViewGraphicsContext(
    const scenorama::render::RenderWindow* window) {
  scenorama::render::ContextRequest request = ViewContextRequestFor(window);
  request.shared_context = State().shared_context.get();
  return scenorama::render::CreateContext(request);
}

osg::ref_ptr<osgViewer::View> CreateOsgView(const scenorama::render::RenderWindow* window,
                                            const scenorama::render::PixelRect& rect) {
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  osg::Camera* camera = view->getCamera();

  osg::ref_ptr<osg::DisplaySettings> display_settings = new osg::DisplaySettings;
  display_settings->setDefaults();
  display_settings->setDisplayType(osg::DisplaySettings::MONITOR);
  display_settings->setDepthBuffer(true);
  display_settings->setStereo(false);
  display_settings->setDoubleBuffer(true);

  camera->setRenderer(new VhCOsgKinRenderer(camera));
  camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  camera->setClearStencil(0);
  camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  camera->setDisplaySettings(display_settings.get());

  // The context covers the window's client area; a window-less view gets one of the pane's size.
  scenorama::render::ContextRequest request =
      window != nullptr ? ViewContextRequestFor(window)
                        : ContextRequestFor({0, 0, rect.width, rect.height});
  request.shared_context = State().shared_context.get();
  osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
  if (context.valid()) camera->setGraphicsContext(context.get());

  camera->setViewport(0, 0, rect.width, rect.height);
  const scenorama::render::ViewProjection projection =
      scenorama::render::ComputeViewProjection(rect.width, rect.height);
  camera->setProjectionResizePolicy(projection.resize_policy);

  if (State().manipulator_factory) {
    osg::ref_ptr<osgGA::CameraManipulator> manipulator = State().manipulator_factory();
    if (manipulator.valid()) view->setCameraManipulator(manipulator.get(), true);
  }
  camera->setProjectionMatrixAsPerspective(projection.fov_degrees, projection.aspect, 0.015,
                                           10000.0);
  return view;
}

void AddViewToViewer(osgViewer::View* view) {
  ViewerState& s = State();
  if (view == nullptr || !s.viewer_ready || !s.viewer.valid()) return;
  if (view->getCamera() == nullptr || view->getCamera()->getGraphicsContext() == nullptr) {
    // The viewer would open a full-screen window of its own for a view without a context.
    kt::Log(kt::LogLevel::kWarning, "render", "a view without graphics context is not added");
    return;
  }
  if (IsViewRegistered(view)) return;
  // The viewer realises the contexts of an added view only while another view's context is
  // realised; the first view after all others left would be drawn without a context.
  for (const osg::ref_ptr<osg::GraphicsContext>& context : ViewContexts(view)) {
    if (!context->valid() || (!context->isRealized() && !context->realize())) {
      kt::Log(kt::LogLevel::kWarning, "render",
              "a view whose graphics context cannot be realised is not added");
      return;
    }
  }
  s.viewer->addView(view);
}

void RemoveViewFromViewer(osgViewer::View* view) {
  ViewerState& s = State();
  if (view == nullptr || !s.viewer_ready || !s.viewer.valid()) return;
  // The library's removeView would close every context of the view that nothing else holds
  // (nothing opens it again when the view returns: full screen and the splitter remove views
  // and add them back) and release the OpenGL objects that all contexts share.
  s.viewer->TakeOutView(view);
}

void AddViewIfVisible(osgViewer::View* view) {
  if (view == nullptr || view->getCamera() == nullptr) return;
  const osg::Viewport* viewport = view->getCamera()->getViewport();
  if (viewport == nullptr || viewport->width() <= 0 || viewport->height() <= 0) return;
  AddViewToViewer(view);
}

bool IsViewRegistered(const osgViewer::View* view) {
  ViewerState& s = State();
  if (view == nullptr || !s.viewer_ready || !s.viewer.valid()) return false;
  for (unsigned int i = 0; i < s.viewer->getNumViews(); ++i) {
    if (s.viewer->getView(i) == view) return true;
  }
  return false;
}

void RenderFrame() {
  ViewerState& s = State();
  if (!s.rendering_enabled || !s.viewer_ready || !s.viewer.valid()) return;
  // A frame without any view would make the viewer open windows of its own and then end it.
  if (s.viewer->getNumViews() == 0) return;
  // Only the component ends the viewer (ShutdownViewer); a done flag set from inside the library
  // would silently stop every later frame.
  if (s.viewer->done()) s.viewer->setDone(false);
  s.viewer->frame(kReferenceTime);
}

// ---- Refresh functions --------------------------------------------------------------------------

namespace {

void RebuildSceneOf(osgViewer::View* view) {
  if (view == nullptr) return;
  osg::ref_ptr<osg::Node> scene = view->getSceneData();
  view->setSceneData(nullptr);
  RenderOneFrame();
  view->setSceneData(scene.get());
}

}  // namespace

void RefreshMainViewSceneData(bool pause) {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (!host.IsSceneLoaded() || !host.IsGeForceOrNvsAdapter()) return;
  if (pause) {
    host.UnregisterIdleSink();
    PauseRendering();
  }
  RebuildSceneOf(host.GetCurrentSceneView());
  if (pause) {
    host.RegisterIdleSink();
    ResumeRendering();
  }
}

void RefreshViewSceneData(scenorama::render::PaneView* view_object, bool pause) {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (view_object == nullptr || !host.IsGeForceOrNvsAdapter()) return;
  if (pause) {
    host.UnregisterIdleSink();
    PauseRendering();
  }
  osgViewer::View* view = view_object->GetOsgView();
  osg::ref_ptr<osg::Node> scene = view != nullptr ? view->getSceneData() : nullptr;
  if (view != nullptr) {
    view->setSceneData(nullptr);
    RenderOneFrame();
    view->setSceneData(scene.get());
  }
  if (pause) {
    host.RegisterIdleSink();
    ResumeRendering();
  }
  scene = nullptr;
}

void RemovePaneViewsFromViewer() {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (!host.IsSceneLoaded()) return;
  for (scenorama::render::PaneView* pane : host.GetPaneViews()) {
    if (pane != nullptr) RemoveViewFromViewer(pane->GetOsgView());
  }
}

void RebuildPaneViews() {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (!host.IsSceneLoaded()) return;
  for (scenorama::render::PaneView* pane : host.GetPaneViews()) {
    if (pane == nullptr) continue;
    pane->SetViewportRect();
    AddViewIfVisible(pane->GetOsgView());
  }
  RefreshMainViewSceneData(false);
  if (scenorama::render::OverlayPaintManager* paint_manager = host.GetScenePaintManager()) {
    paint_manager->RefreshAll();
  }
}

// ---- View utilities -----------------------------------------------------------------------------

double GetFrameRate() {
  ViewerState& s = State();
  if (!s.stats.valid()) return 0.0;
  double rate = 0.0;
  if (!s.stats->getAveragedAttribute("Frame rate", rate, false)) return 0.0;
  return std::isfinite(rate) ? rate : 0.0;
}

void GetViewPixelExtent(const osgViewer::View* view, int& x, int& y, int& width, int& height) {
  if (view == nullptr || view->getCamera() == nullptr) {
    x = y = width = height = 0;
    return;
  }
  if (const osg::Viewport* viewport = view->getCamera()->getViewport()) {
    x = static_cast<int>(viewport->x());
    y = static_cast<int>(viewport->y());
    width = static_cast<int>(viewport->width());
    height = static_cast<int>(viewport->height());
    return;
  }
  if (!scenorama::render::GetFullscreenState().active) return;
  x = 0;
  y = 0;
  int largest_width = 0;
  int largest_height = 0;
  for (unsigned int i = 0; i < view->getNumSlaves(); ++i) {
    const osg::Camera* slave = view->getSlave(i)._camera.get();
    const osg::Viewport* viewport = slave != nullptr ? slave->getViewport() : nullptr;
    if (viewport == nullptr) continue;
    largest_width = std::max(largest_width, static_cast<int>(viewport->width()));
    largest_height = std::max(largest_height, static_cast<int>(viewport->height()));
  }
  width = largest_width;
  height = largest_height;
}

osg::Vec3f ProjectToWindow(osgViewer::View* view, const osg::Vec3f& world_point) {
  if (view == nullptr || view->getCamera() == nullptr) return osg::Vec3f();
  osg::Camera* camera = CameraForProjection(view);
  const osg::Viewport* viewport = camera->getViewport();
  if (viewport == nullptr) return osg::Vec3f();
  const osg::Matrixd transform =
      camera->getViewMatrix() * camera->getProjectionMatrix() * viewport->computeWindowMatrix();
  const osg::Vec3d point(world_point);
  const double w = transform(0, 3) * point.x() + transform(1, 3) * point.y() +
                   transform(2, 3) * point.z() + transform(3, 3);
  if (w == 0.0 || !std::isfinite(w)) return osg::Vec3f();
  const osg::Vec3d projected = transform.preMult(point);
  if (!std::isfinite(projected.x()) || !std::isfinite(projected.y()) ||
      !std::isfinite(projected.z())) {
    return osg::Vec3f();
  }
  return osg::Vec3f(projected);
}

void FocusCameraOnNode(osgViewer::View* view, osg::Node* node) {
  if (view == nullptr || node == nullptr || view->getCamera() == nullptr) return;
  // A node without parents is not part of any scene: there is nothing to look at.
  if (node->getNumParents() == 0) return;
  const osg::NodePathList paths = node->getParentalNodePaths();
  if (paths.empty()) return;
  const double radius = node->getBound().radius();
  osgGA::CameraManipulator* manipulator = view->getCameraManipulator();
  osg::Matrixd m =
      manipulator != nullptr ? manipulator->getMatrix() : view->getCamera()->getInverseViewMatrix();
  osg::Vec3d direction = m.getRotate() * osg::Vec3d(0.0, 0.0, 1.0);
  direction.normalize();
  direction *= 2.0 * radius;
  const osg::Vec3d position = osg::computeLocalToWorld(paths.front(), true).getTrans();
  m.setTrans(osg::Vec3d(position.x() + direction.x(), position.y() + direction.y(),
                        position.z() + radius / 2.0));
  if (manipulator != nullptr) {
    manipulator->setByMatrix(m);
  } else {
    view->getCamera()->setViewMatrix(osg::Matrixd::inverse(m));
  }
}

void ShutdownViewer() {
  ViewerState& s = State();
  if (!s.viewer.valid()) return;
  scenorama::render::GetRenderHost().ShutdownSceneEditor();
  if (s.viewer->areThreadsRunning()) s.viewer->stopThreading();
  while (s.viewer->getNumViews() > 0) {
    osgViewer::View* view = s.viewer->getView(s.viewer->getNumViews() - 1);
    if (view != nullptr) view->setSceneData(nullptr);
    s.viewer->removeView(view);
  }
  s.viewer = nullptr;
  s.stats = nullptr;
  s.viewer_ready = false;
  s.shared_context = nullptr;
  scenorama::render::ClearViewImages();
  ReleaseSharedLabelFont();
}
