/*
 * Shows a source view across several screens through one OSG view with a slave camera per screen.
 * Screen numbers become a layout that gives each slave its strip of a common projection;
 * CreateFullscreenWindows comes before EnterFullscreen, which ties slaves to the windows it finds.
 * X input of a slave's context is posted as a message to its window, whose handlers feed the
 * view's event queue, open the source view's menu or pass keys to the host. Windows() and State()
 * hold what these steps share until TearDownFullscreen resets it.
 */
#include "scenorama/render/fullscreen.h"

#include <algorithm>
#include <cstdlib>
#include <osg/DisplaySettings>
#include <osgGA/EventQueue>
#include <osgGA/GUIEventHandler>
#include <osgViewer/GraphicsWindow>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/res/chain.h"
#include "kt/ui/native.h"
#include "kt/ui/responder.h"
#include "scenorama/ids.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/graphics_context.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"

namespace scenorama::render {

int GetMonitorCount() { return static_cast<int>(EnumerateDisplayScreens().size()); }

// Places the screens side by side in list order, as strips of one wide picture. Two screens of
// 1920 by 1080 give an aspect of 3840 / 1080 = 3.56 and a scale of 1.78 / 3.56 = 0.5 each, so each
// slave shows half of the master's width. A number listed twice gets two strips.
FullscreenLayout ComputeFullscreenLayout(const std::vector<int>& screens,
                                         const std::vector<DisplayScreen>& display) {
  FullscreenLayout layout;
  double width_sum = 0.0;
  double largest_height = 0.0;
  std::vector<DisplayScreen> used;
  std::vector<int> numbers;
  for (int screen : screens) {
    // Numbers outside the display list and screens without an area go to `dropped`. The test on
    // the height also protects the divisions by it further down.
    if (screen < 0 || screen >= static_cast<int>(display.size()) ||
        display[static_cast<std::size_t>(screen)].rect.width <= 0 ||
        display[static_cast<std::size_t>(screen)].rect.height <= 0) {
      layout.dropped.push_back(screen);
      continue;
    }
    const DisplayScreen& d = display[static_cast<std::size_t>(screen)];
    width_sum += d.rect.width;
    largest_height = std::max(largest_height, static_cast<double>(d.rect.height));
    used.push_back(d);
    // Kept in step with `used`: the same index gives a screen's data and its number in the display
    // list.
    numbers.push_back(screen);
  }
  // Without a usable screen the aspect would be 0 / 0. The caller gets a layout with no slaves and
  // the dropped numbers.
  if (used.empty()) return layout;
  // In floating point: an integer quotient is 0 for portrait layouts and off for the others.
  layout.aspect = width_sum / largest_height;
  // Half the width of all strips together, in the master's clip units. It is 1 when the screens
  // have equal heights; 1920 by 1080 beside 1280 by 1024 gives 0.6 + 0.422 = 1.022, slightly wider
  // than the master's picture.
  double total = 0.0;
  for (const DisplayScreen& d : used) {
    total += (static_cast<double>(d.rect.width) / d.rect.height) / layout.aspect;
  }
  double remaining = total;
  for (std::size_t i = 0; i < used.size(); ++i) {
    FullscreenSlaveLayout slave;
    slave.screen = numbers[i];
    slave.display = used[i];
    slave.scale = (static_cast<double>(used[i].rect.width) / used[i].rect.height) / layout.aspect;
    // Moves the middle of the strip to 0, then stretches the strip to the full range of -1 to 1.
    // With two equal screens, the first is moved by 1 - 0.5 = 0.5 and stretched by 2, so that -1
    // to 0 becomes -1 to 1. The second is moved by -0.5.
    slave.projection_offset = osg::Matrixd::translate(remaining - slave.scale, 0.0, 0.0) *
                              osg::Matrixd::scale(1.0 / slave.scale, 1.0, 1.0);
    // A strip is two scales wide, as clip space runs from -1 to 1. The next strip therefore begins
    // exactly where this one ends.
    remaining -= 2.0 * slave.scale;
    layout.slaves.push_back(slave);
  }
  return layout;
}

}  // namespace scenorama::render

// ---- Keyboard context ---------------------------------------------------------------------------

namespace {

// Name and parent that go to the host along with a key stroke. The parent is held by a counted
// reference, and a null parent is allowed.
class KeyboardContextImpl final : public kt::com::Object<KeyboardContextImpl, IKeyboardContext> {
 public:
  HRESULT get_Name(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = name_;
    return S_OK;
  }
  HRESULT get_Parent(IKeyboardContext** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = parent_.Get();
    // The caller receives a reference of its own and has to release it. A null parent is a
    // successful answer too.
    if (*parent != nullptr) (*parent)->AddRef();
    return S_OK;
  }
  HRESULT put_Name(const BSTR& name) override {
    name_ = name;
    return S_OK;
  }
  HRESULT put_Parent(IKeyboardContext* parent) override {
    parent_ = parent;
    return S_OK;
  }

 private:
  std::string name_;
  kt::com::ComPtr<IKeyboardContext> parent_;
};

}  // namespace

kt::com::ComPtr<IKeyboardContext> GetKeyboardContext() {
  // Built at the first call and then shared by later ones. The pointer on the heap is not deleted,
  // so the context is not released during static destruction, when the code behind it may already
  // be gone.
  static kt::com::ComPtr<IKeyboardContext>* context = [] {
    auto object = KeyboardContextImpl::Create();
    object->put_Name(kt::res::ApplicationResources().StringOr(104, "SceneView"));
    return new kt::com::ComPtr<IKeyboardContext>(object.As<IKeyboardContext>());
  }();
  return *context;
}

// ---- State -------------------------------------------------------------------------------------

namespace {

// What the mode keeps between entering and leaving. The windows are owned here, by screen number;
// `source` is only borrowed, so a source that goes away has to be reported through
// ForgetFullscreenSource.
struct FullscreenWindowsState {
  std::map<int, std::unique_ptr<VhCOsgFullscreenWindow>> windows;
  scenorama::render::FullscreenSource* source = nullptr;
  // Graphics contexts of the slaves by their window.
  std::map<const osg::GraphicsContext*, kt::ui::Handle> context_windows;
  // The X11 window that had the keyboard before the mode took it (0: none).
  std::uint64_t focus_before = 0;
};

// Created at first use, so it does not depend on the order in which static objects of other files
// are set up.
FullscreenWindowsState& Windows() {
  static FullscreenWindowsState state;
  return state;
}

scenorama::render::FullscreenState& State() { return scenorama::render::GetFullscreenState(); }

// Turns X input of the full-screen contexts into window messages, ahead of every other handler.
class FullscreenInputRouter : public osgGA::GUIEventHandler {
 public:
  bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override {
    return RouteFullscreenContextEvent(ea);
  }
};

// Gives the virtual key for an OSG key, or 0 for a key that is not passed on. Left and right Shift
// stay apart, while both Control keys and both Alt keys become one code each.
std::uint32_t VirtualKeyOf(int key) {
  using Ev = osgGA::GUIEventAdapter;
  switch (key) {
    case Ev::KEY_Tab: return kt::ui::VK_TAB;
    case Ev::KEY_Shift_L: return kt::ui::VK_LSHIFT;
    case Ev::KEY_Shift_R: return kt::ui::VK_RSHIFT;
    case Ev::KEY_Escape: return kt::ui::VK_ESCAPE;
    case Ev::KEY_Control_L:
    case Ev::KEY_Control_R: return kt::ui::VK_CONTROL;
    case Ev::KEY_Alt_L:
    case Ev::KEY_Alt_R: return kt::ui::VK_MENU;
    default: break;
  }
  // Virtual keys of letters are the capital letters: 'e' is 101 - 97 + 65 = 69, which is 'E'.
  // Whether Shift was held is not carried in the code.
  if (key >= 'a' && key <= 'z') return static_cast<std::uint32_t>(key - 'a' + 'A');
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ') {
    return static_cast<std::uint32_t>(key);
  }
  return 0;
}

}  // namespace

// Posts the input of a slave's context to the window tied to it in EnterFullscreen. The message is
// queued, so the window's handler runs later from the message loop and not inside this call. False
// leaves the event to the handlers that follow.
bool RouteFullscreenContextEvent(const osgGA::GUIEventAdapter& ea) {
  const osg::GraphicsContext* context = ea.getGraphicsContext();
  if (context == nullptr) return false;
  const auto found = Windows().context_windows.find(context);
  // Events of contexts that belong to no full-screen window, such as those of ordinary views, pass
  // through untouched.
  if (found == Windows().context_windows.end()) return false;
  const kt::ui::Handle window = found->second;
  using Ev = osgGA::GUIEventAdapter;
  // Client coordinates, y growing downwards.
  const int x = static_cast<int>(ea.getX() - ea.getXmin());
  // With y growing upwards, a range of 0 to 1080 and y at 1000 give 1080 - 1000 = 80 pixels from
  // the top. PrepareEvent turns this round again for the view.
  const int y = static_cast<int>(ea.getMouseYOrientation() == Ev::Y_INCREASING_UPWARDS
                                     ? ea.getYmax() - ea.getY()
                                     : ea.getY() - ea.getYmin());
  const kt::ui::LParam point = kt::ui::MakeLParam(x, y);
  switch (ea.getEventType()) {
    case Ev::PUSH:
      if (ea.getButton() == Ev::LEFT_MOUSE_BUTTON) kt::ui::PostMessage(window, kt::ui::WM_LBUTTONDOWN, 0, point);
      if (ea.getButton() == Ev::RIGHT_MOUSE_BUTTON) kt::ui::PostMessage(window, kt::ui::WM_RBUTTONDOWN, 0, point);
      break;
    case Ev::RELEASE:
      if (ea.getButton() == Ev::LEFT_MOUSE_BUTTON) kt::ui::PostMessage(window, kt::ui::WM_LBUTTONUP, 0, point);
      if (ea.getButton() == Ev::RIGHT_MOUSE_BUTTON) kt::ui::PostMessage(window, kt::ui::WM_RBUTTONUP, 0, point);
      break;
    case Ev::MOVE:
    case Ev::DRAG:
      kt::ui::PostMessage(window, kt::ui::WM_MOUSEMOVE, 0, point);
      break;
    case Ev::KEYDOWN:
    case Ev::KEYUP:
      // A key that has no virtual key here posts nothing, yet the event still counts as handled
      // below. The same holds for the middle mouse button.
      if (const std::uint32_t vk = VirtualKeyOf(ea.getKey())) {
        kt::ui::PostMessage(window, ea.getEventType() == Ev::KEYDOWN ? kt::ui::WM_KEYDOWN : kt::ui::WM_KEYUP, vk, 0);
      }
      break;
    default:
      // Other event types, such as scrolling and resizing, go on to the view's remaining handlers.
      return false;
  }
  ea.setHandled(true);
  return true;
}

const std::map<int, std::unique_ptr<VhCOsgFullscreenWindow>>& GetFullscreenWindows() {
  return Windows().windows;
}

void SetFullscreenScreenList(const std::vector<int>& screens) { State().screens = screens; }
void GetFullscreenScreenList(std::vector<int>& screens) { screens = State().screens; }
void SetFullscreenUseAllScreens(bool use_all) { State().use_all_screens = use_all; }
bool GetFullscreenUseAllScreens() { return State().use_all_screens; }

// The screens the mode is to use, before any check that they exist; CurrentLayout does that check.
// With "use all" the stored list is ignored but kept, so switching the option off brings it back.
void GetFullscreenScreens(std::vector<int>& screens) {
  if (State().use_all_screens) {
    screens.clear();
    const int count = scenorama::render::GetMonitorCount();
    for (int i = 0; i < count; ++i) screens.push_back(i);
    return;
  }
  screens = State().screens;
}

// Answers 0 while the mode is off, whatever is configured. In the mode it counts the configured
// numbers and not the slaves that got a context.
int GetFullscreenScreenCount() {
  if (!State().active) return 0;
  if (State().use_all_screens) return scenorama::render::GetMonitorCount();
  return static_cast<int>(State().screens.size());
}

// The index counts slaves, not screens: a screen that was dropped or got no context has no slave,
// and those after it move up. With screen 0 left out, the slave of screen 1 has index 0. The
// answer is -1 for an unknown camera or outside the mode.
int GetFullscreenSlaveIndex(const osg::Camera* camera) {
  osgViewer::View* view = State().fullscreen_view.get();
  if (!State().active || view == nullptr || camera == nullptr) return -1;
  for (unsigned int i = 0; i < view->getNumSlaves(); ++i) {
    if (view->getSlave(i)._camera.get() == camera) return static_cast<int>(i);
  }
  return -1;
}

// ---- Windows, entering and leaving ----------------------------------------------------------------

namespace {

// The screens in use that exist, reporting the others.
scenorama::render::FullscreenLayout CurrentLayout() {
  std::vector<int> screens;
  GetFullscreenScreens(screens);
  // The display is looked up anew at each call, so a screen unplugged since the list was set ends
  // up among the dropped ones.
  scenorama::render::FullscreenLayout layout = scenorama::render::ComputeFullscreenLayout(
      screens, scenorama::render::EnumerateDisplayScreens());
  for (int dropped : layout.dropped) {
    kt::Logf(kt::LogLevel::kWarning, "render",
             "full-screen mode: screen %d does not exist and is left out", dropped);
    scenorama::render::GetMessageSink().DisplayWarning(
        0, "Screen " + std::to_string(dropped) + " does not exist; full-screen mode leaves it out.",
        "", false);
  }
  return layout;
}

}  // namespace

// Makes one topmost popup per screen of the layout, without cameras as yet. EnterFullscreen looks
// the windows up by screen number and ties slave and source to them. Without a windowing system or
// a loaded scene nothing is made.
void CreateFullscreenWindows() {
  if (osg::GraphicsContext::getWindowingSystemInterface() == nullptr ||
      !scenorama::render::GetRenderHost().IsSceneLoaded()) {
    return;
  }
  const scenorama::render::FullscreenLayout layout = CurrentLayout();
  for (const scenorama::render::FullscreenSlaveLayout& slave : layout.slaves) {
    auto& windows = Windows().windows;
    // A window of that screen made before goes first.
    if (auto old = windows.find(slave.screen); old != windows.end()) {
      // Destroyed while the object is still whole; erasing it from the map then frees the object.
      if (old->second->IsWindow()) old->second->DestroyWindow();
      windows.erase(old);
    }
    auto window = std::make_unique<VhCOsgFullscreenWindow>();
    window->m_screen = slave.display;
    const scenorama::render::PixelRect& r = slave.display.rect;
    // The rectangle is given by its edges, not its size: a screen of 1920 by 1080 at x 1920
    // becomes 1920, 0, 3840, 1080.
    window->Create("KinetraFullscreenWindowClass", "",
                   kt::ui::WS_POPUP | kt::ui::WS_CLIPSIBLINGS | kt::ui::WS_CLIPCHILDREN,
                   {r.x, r.y, r.x + r.width, r.y + r.height}, 0, 0, kt::ui::WS_EX_TOPMOST);
    window->ShowWindow(kt::ui::SW_SHOW);
    windows[slave.screen] = std::move(window);
  }
}

// Sets up the master camera from the source view, adds a slave per screen, then registers the view
// and maps its contexts. The mode counts as active only at the very end, so the early returns
// leave it off.
void EnterFullscreen() {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (osg::GraphicsContext::getWindowingSystemInterface() == nullptr || !host.IsSceneLoaded()) {
    return;
  }
  scenorama::render::FullscreenSource* source = host.GetFullscreenSource();
  osgViewer::View* source_view = source != nullptr ? source->GetOsgView() : nullptr;
  const scenorama::render::FullscreenLayout layout = CurrentLayout();
  // Checked before any state changes, so a refused entry has nothing to undo.
  if (source_view == nullptr || layout.slaves.empty()) {
    kt::Log(kt::LogLevel::kWarning, "render",
            "full-screen mode is not entered: no source view or no screen to show it on");
    return;
  }
  Windows().source = source;
  scenorama::render::FullscreenState& state = State();
  // The view outlives the mode and is used again at the next entry. The router is added only when
  // the view is made, otherwise each entry would add another one and input would be routed more
  // than once.
  if (!state.fullscreen_view.valid()) {
    state.fullscreen_view = new osgViewer::View;
    state.fullscreen_view->addEventHandler(new FullscreenInputRouter);
  }
  osgViewer::View* view = state.fullscreen_view.get();
  osg::Camera* master = view->getCamera();
  state.fullscreen_camera = master;
  // Has to be matched by RemoveObserverCamera, both when no screen gets a context and when the
  // mode is left.
  source->AddObserverCamera(master);
  if (osgGA::CameraManipulator* manipulator = source_view->getCameraManipulator()) {
    // Both views share one manipulator, so moving in either moves the same viewpoint. The false
    // keeps that viewpoint instead of sending it to the home position.
    view->setCameraManipulator(manipulator, false);
  }

  osg::Camera* source_camera = source_view->getCamera();
  // These values stay in force when the source camera's projection is not a perspective one, since
  // the query then leaves them as they are.
  double fov = 30.0, aspect = 1.0, near_distance = 0.015, far_distance = 10000.0;
  source_camera->getProjectionMatrixAsPerspective(fov, aspect, near_distance, far_distance);
  // The vertical field of view is the source's, but the aspect is that of all screens together. A
  // wider row of screens thus shows more at the sides rather than a stretched picture.
  master->setProjectionMatrixAsPerspective(fov, layout.aspect, near_distance, far_distance);
  master->setProjectionResizePolicy(osg::Camera::VERTICAL);
  master->setDisplaySettings(source_camera->getDisplaySettings());
  master->setClearColor(source_camera->getClearColor());
  master->setViewMatrix(source_camera->getViewMatrix());

  for (const scenorama::render::FullscreenSlaveLayout& slave : layout.slaves) {
    const int w = slave.display.rect.width;
    const int h = slave.display.rect.height;
    scenorama::render::ContextRequest request;
    request.rect = slave.display.rect;
    request.shared_context = GetSharedGraphicsContext();
    request.title = "Kinetra full screen";
    osg::ref_ptr<osg::GraphicsContext::Traits> traits =
        scenorama::render::MakeContextTraits(request);
    traits->screenNum = slave.display.x_screen;
    traits->overrideRedirect = true;
    traits->useCursor = true;
    // OpenGL objects are shared only within one X screen.
    osg::GraphicsContext* shared = traits->sharedContext.get();
    // A slave on another X screen or display loads its own copies of textures and programs; the
    // others use those of the shared context.
    if (shared != nullptr && shared->getTraits() != nullptr &&
        (shared->getTraits()->screenNum != traits->screenNum ||
         shared->getTraits()->displayNum != traits->displayNum)) {
      traits->sharedContext = nullptr;
    }
    // Not mapped yet: the viewer maps it when the view is added, and until its first frame
    // it shows the screen as it was.
    osg::ref_ptr<osg::GraphicsContext> context =
        scenorama::render::CreateTopLevelWindowContext(traits.get());
    // Sharing can be the reason for the failure, so a second attempt is made without it. Only if
    // that fails too is the screen given up.
    if (!context.valid() && traits->sharedContext.valid()) {
      traits->sharedContext = nullptr;
      context = scenorama::render::CreateTopLevelWindowContext(traits.get());
    }
    if (!context.valid()) {
      kt::Logf(kt::LogLevel::kError, "render", "no full-screen context on screen %d",
               slave.screen);
      // One screen without a context does not stop the mode; the others go on, and the check after
      // the loop deals with the case that none succeeded.
      continue;
    }
    scenorama::render::KeepGlDriverLoaded();
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setGraphicsContext(context.get());
    camera->setRenderer(new VhCOsgKinRenderer(camera.get()));
    if (auto* window = dynamic_cast<osgViewer::GraphicsWindow*>(context.get())) {
      // The event state starts at 0, 0 and not at the window's place on the desktop, so pointer
      // positions are relative to this screen. RouteFullscreenContextEvent builds client
      // coordinates from that range.
      window->getEventQueue()->getCurrentEventState()->setWindowRectangle(0, 0, w, h);
    }
    camera->setViewport(0, 0, w, h);
    camera->setProjectionResizePolicy(osg::Camera::VERTICAL);
    // The near and far distances taken from the source camera stay fixed. Computed ones could
    // differ from slave to slave, as each sees another part of the scene.
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    // A context without double buffering has no back buffer, so drawing and reading have to name
    // the front one.
    const GLenum buffer = traits->doubleBuffer ? GL_BACK : GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);
    // The view offset is the identity: all slaves look from the same eye in the same direction and
    // differ only in their strip of the projection. The last argument lets the slave draw the
    // master's scene.
    view->addSlave(camera.get(), slave.projection_offset, osg::Matrixd(), true);
    // Without a window for this screen the slave still draws, but its input is not routed to any
    // message window.
    auto found = Windows().windows.find(slave.screen);
    if (found != Windows().windows.end()) {
      found->second->SetSlaveCamera(camera.get());
      found->second->SetSourceView(source);
      // This entry is what lets RouteFullscreenContextEvent find the window. The key is a plain
      // pointer, so it must be removed when the context goes.
      Windows().context_windows[context.get()] = found->second->GetHandle();
      // The context's own X11 window is the window's picture on the display: a presenter
      // shows no other window for it (which would lie over the view).
      kt::ui::SetNativeWindow(found->second->GetHandle(),
                              scenorama::render::NativeWindowOfContext(context.get()));
    }
  }
  if (view->getNumSlaves() == 0) {
    // No screen got a context: the mode is not entered (the windows go when it is left).
    kt::Log(kt::LogLevel::kError, "render", "full-screen mode is not entered: no screen context");
    // Takes back the observer camera and the source. With the source cleared, a later
    // ForgetFullscreenSource finds nothing to end.
    source->RemoveObserverCamera(master);
    state.fullscreen_camera = nullptr;
    Windows().source = nullptr;
    return;
  }
  view->setSceneData(host.GetSceneRootNode());
  if (scenorama::render::OverlayPaintManager* paint = host.GetScenePaintManager())
    paint->RefreshAll();
  // The master camera has no context of its own (the slaves have): add the view directly.
  if (IsViewerReady() && GetViewer() != nullptr && !IsViewRegistered(view) &&
      view->getNumSlaves() > 0) {
    // Reached only for a view that is not registered yet, as adding it twice would have it drawn
    // twice. If the viewer is not ready, the mapping below is skipped as well.
    GetViewer()->addView(view);
  }
  // The windows are mapped with the view (their contexts realized), showing the screen as it
  // was until the first frame; the keyboard goes to the full-screen window (so that Escape
  // leaves the mode), which takes it only once it is mapped.
  if (IsViewRegistered(view)) {
    for (unsigned int i = 0; i < view->getNumSlaves(); ++i) {
      osg::GraphicsContext* context = view->getSlave(i)._camera->getGraphicsContext();
      if (context == nullptr) continue;
      if (!context->isRealized()) context->realize();
      // Has to be read before the first grabFocus, after which the answer would be the full-screen
      // window itself. TearDownFullscreen gives the keyboard back to this window.
      if (i == 0) Windows().focus_before = scenorama::render::KeyboardFocusOf(context);
      if (auto* window = dynamic_cast<osgViewer::GraphicsWindow*>(context)) window->grabFocus();
    }
  }
  // On these adapters one frame is drawn before the scene is detached and attached again. The mode
  // is not active yet during that frame, so GetFullscreenScreenCount still answers 0.
  if (host.IsGeForceOrNvsAdapter()) {
    RenderFrame();
    view->setSceneData(nullptr);
    view->setSceneData(host.GetSceneRootNode());
  }
  // Must come before the next call, which returns at once while the mode is inactive. Its interval
  // of 0 makes it look immediately, however recent the last look was.
  state.active = true;
  KeepFullscreenAboveOtherPrograms(0.0);
}

// Looks at most once per `interval` seconds and tells whether a window had to be raised. With 0.5,
// a look at 10.0 makes a call at 10.3 return false, and a call at 10.5 looks again. The time of
// the last look is shared by all callers.
bool KeepFullscreenAboveOtherPrograms(double interval) {
  // Far enough in the past for the first call to look, whatever the clock starts from.
  static double last_look = -1e300;
  scenorama::render::FullscreenState& state = State();
  osgViewer::View* view = state.fullscreen_view.get();
  if (!state.active || view == nullptr) return false;
  const double now = kt::GetClock().MonotonicSeconds();
  if (now - last_look < interval) return false;
  last_look = now;
  bool raised = false;
  for (unsigned int i = 0; i < view->getNumSlaves(); ++i) {
    osg::Camera* camera = view->getSlave(i)._camera.get();
    // The loop goes on after a raised window, since another program may cover several screens at
    // once.
    if (camera != nullptr &&
        scenorama::render::RaiseAboveOtherPrograms(camera->getGraphicsContext())) {
      raised = true;
    }
  }
  if (raised) {
    kt::Log(kt::LogLevel::kInfo, "render",
            "full-screen mode: a window of another program lay over it; raised again");
  }
  return raised;
}

namespace {

// Undoes EnterFullscreen and also copes with a mode that was only partly set up, for instance
// windows without slaves. The source is still called here, so it has to be alive. The view object
// itself stays for the next entry.
void TearDownFullscreen(scenorama::render::RenderHost& host) {
  scenorama::render::FullscreenState& state = State();
  if (osgViewer::View* view = state.fullscreen_view.get()) {
    // The keyboard goes back to the window that had it (its focus would revert to none).
    if (view->getNumSlaves() > 0 && Windows().focus_before != 0) {
      // Done before the slaves are removed, because the call goes through the first slave's
      // context.
      scenorama::render::GiveKeyboardFocus(view->getSlave(0)._camera->getGraphicsContext(),
                                           Windows().focus_before);
    }
    Windows().focus_before = 0;
    while (view->getNumSlaves() > 0) view->removeSlave(view->getNumSlaves() - 1);
    // The source has to let go of the master camera before it is forgotten below.
    if (Windows().source != nullptr) Windows().source->RemoveObserverCamera(view->getCamera());
    RemoveViewFromViewer(view);
    view->setSceneData(nullptr);
    // The source view's manipulator stays with the source view (it refers to its observer).
    view->setCameraManipulator(nullptr, false);
  }
  for (auto& [screen, window] : Windows().windows) {
    // A window may have been destroyed by other means already; its object is then only dropped
    // from the map.
    if (!window->IsWindow()) continue;
    // Its context's X11 window goes with the slave.
    kt::ui::SetNativeWindow(window->GetHandle(), 0);
    window->DestroyWindow();
  }
  Windows().windows.clear();
  // A pointer left here could match a new context that happens to get the same address, and its
  // input would go to a window that no longer exists.
  Windows().context_windows.clear();
  Windows().source = nullptr;
  state.active = false;
  state.fullscreen_camera = nullptr;
  state.recorded_camera = nullptr;
  host.RelinkShaderPrograms();
}

}  // namespace

// Does nothing without a loaded scene. ForgetFullscreenSource has no such condition, as the source
// goes away either way.
void LeaveFullscreen() {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (!host.IsSceneLoaded()) return;
  TearDownFullscreen(host);
}

// To be called while the source still exists, since tearing down removes its observer camera. A
// source other than the one being shown leaves the mode alone, so it may be called for any of
// them.
void ForgetFullscreenSource(const scenorama::render::FullscreenSource* source) {
  if (source == nullptr || Windows().source != source) return;
  // The mode cannot go on without the view it shows.
  kt::Log(kt::LogLevel::kInfo, "render", "full-screen mode ends: its source view goes away");
  TearDownFullscreen(scenorama::render::GetRenderHost());
}

// ---- Window input -------------------------------------------------------------------------------

VhCOsgFullscreenWindow::~VhCOsgFullscreenWindow() {
  // Dropping the window from its map is thus enough to close it.
  if (IsWindow()) DestroyWindow();
}

const kt::ui::MessageMap& VhCOsgFullscreenWindow::GetMessageMap() const {
  using W = VhCOsgFullscreenWindow;
  // Built once for all windows of this class and chained to the base class's map, which deals with
  // messages not listed here. The entries are member functions, so nothing in it belongs to one
  // window.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::Window::GetMessageMap())
                                            .On(kt::ui::WM_LBUTTONDOWN, &W::OnLButtonDown)
                                            .On(kt::ui::WM_LBUTTONUP, &W::OnLButtonUp)
                                            .On(kt::ui::WM_MOUSEMOVE, &W::OnMouseMove)
                                            .On(kt::ui::WM_KEYDOWN, &W::OnKeyDown)
                                            .On(kt::ui::WM_KEYUP, &W::OnKeyUp)
                                            .On(kt::ui::WM_RBUTTONDOWN, &W::OnRButtonDown)
                                            .On(kt::ui::WM_RBUTTONUP, &W::OnRButtonUp);
  return map;
}

// Turns a message's position into the view's coordinates and sets up the view's event queue for
// it. False means that there is no full-screen view and the outputs are unchanged. The key
// handlers use only the time.
bool VhCOsgFullscreenWindow::PrepareEvent(const kt::ui::Message& msg, float& x, float& y,
                                          double& time) {
  osgViewer::View* view = State().fullscreen_view.get();
  if (view == nullptr) return false;
  // The 16 bits are read as signed, since a drag can leave the window to the left or the top:
  // 0xFFFB is -5 and not 65531.
  const int px = static_cast<std::int16_t>(kt::ui::LoWord(static_cast<std::uint64_t>(msg.lparam)));
  const int py = static_cast<std::int16_t>(kt::ui::HiWord(static_cast<std::uint64_t>(msg.lparam)));
  const osg::Viewport* viewport = m_slaveCamera.valid() ? m_slaveCamera->getViewport() : nullptr;
  const double height = viewport != nullptr ? viewport->height() : 0.0;
  osgGA::EventQueue* queue = view->getEventQueue();
  // Set each time together with the range, because the windows of all screens share this one queue
  // and their sizes can differ.
  queue->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
  if (viewport != nullptr) {
    queue->setMouseInputRange(0.0f, 0.0f, static_cast<float>(viewport->width()),
                              static_cast<float>(viewport->height()));
  }
  x = static_cast<float>(px);
  // From rows counted downwards to rows counted upwards: in a viewport 1080 high, 80 from the top
  // becomes 1000. Without a viewport the height is 0 and y is just the negative row.
  y = static_cast<float>(height - py);
  // The frame's simulation time puts these events on the same clock as the frame that will handle
  // them. It is 0 before the view has a frame stamp.
  time = view->getFrameStamp() != nullptr ? view->getFrameStamp()->getSimulationTime() : 0.0;
  return true;
}

kt::ui::LResult VhCOsgFullscreenWindow::OnLButtonDown(const kt::ui::Message& msg) {
  // Noted even if no event can be queued, so that OnMouseMove knows the button's state.
  m_leftButtonDown = true;
  float x = 0, y = 0;
  double time = 0;
  if (PrepareEvent(msg, x, y, time) && m_slaveCamera.valid() && m_slaveCamera->getViewport()) {
    State().fullscreen_view->getEventQueue()->mouseButtonPress(x, y, 1, time);
  }
  return Default();
}

// Needs no viewport, unlike the press: a release must still arrive, or the view would go on
// dragging.
kt::ui::LResult VhCOsgFullscreenWindow::OnLButtonUp(const kt::ui::Message& msg) {
  m_leftButtonDown = false;
  float x = 0, y = 0;
  double time = 0;
  if (PrepareEvent(msg, x, y, time)) {
    State().fullscreen_view->getEventQueue()->mouseButtonRelease(x, y, 1, time);
  }
  return Default();
}

kt::ui::LResult VhCOsgFullscreenWindow::OnMouseMove(const kt::ui::Message& msg) {
  float x = 0, y = 0;
  double time = 0;
  if (PrepareEvent(msg, x, y, time)) {
    osgGA::EventQueue* queue = State().fullscreen_view->getEventQueue();
    // The shared queue state may have lost the button; this window's own flag puts it back before
    // the motion is queued.
    if (m_leftButtonDown) queue->getCurrentEventState()->setButtonMask(osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    queue->mouseMotion(x, y, time);  // DRAG while a button is held, else MOVE
  }
  return Default();
}

namespace {

// The only keys passed on to the view are Tab and Shift; 0 stands for all others. A Shift that
// does not say which side it is on counts as the left one.
int OsgKeyOf(std::uint32_t vk) {
  using Ev = osgGA::GUIEventAdapter;
  switch (vk) {
    case kt::ui::VK_TAB: return Ev::KEY_Tab;
    case kt::ui::VK_SHIFT:
    case kt::ui::VK_LSHIFT: return Ev::KEY_Shift_L;
    case kt::ui::VK_RSHIFT: return Ev::KEY_Shift_R;
    default: return 0;
  }
}

}  // namespace

kt::ui::LResult VhCOsgFullscreenWindow::OnKeyDown(const kt::ui::Message& msg) {
  float x = 0, y = 0;
  double time = 0;
  const int key = OsgKeyOf(static_cast<std::uint32_t>(msg.wparam));
  // Keys without an OSG counterpart skip the queue but still get the default handling below.
  if (key != 0 && PrepareEvent(msg, x, y, time)) {
    State().fullscreen_view->getEventQueue()->keyPress(key, time);
  }
  return Default();
}

kt::ui::LResult VhCOsgFullscreenWindow::OnKeyUp(const kt::ui::Message& msg) {
  float x = 0, y = 0;
  double time = 0;
  const int key = OsgKeyOf(static_cast<std::uint32_t>(msg.wparam));
  if (key != 0 && PrepareEvent(msg, x, y, time)) {
    State().fullscreen_view->getEventQueue()->keyRelease(key, time);
  }
  return Default();
}

// The press only sets the flag and is not passed to the view; the menu opens at the release.
kt::ui::LResult VhCOsgFullscreenWindow::OnRButtonDown(const kt::ui::Message&) {
  m_rightButtonDown = true;
  return Default();
}

kt::ui::LResult VhCOsgFullscreenWindow::OnRButtonUp(const kt::ui::Message& msg) {
  m_rightButtonDown = false;
  // Null until EnterFullscreen ties the window to a slave, and then there is no menu to show.
  if (m_sourceView != nullptr) {
    int px = static_cast<std::int16_t>(kt::ui::LoWord(static_cast<std::uint64_t>(msg.lparam)));
    int py = static_cast<std::int16_t>(kt::ui::HiWord(static_cast<std::uint64_t>(msg.lparam)));
    // The position -1, -1 puts the menu in the middle of the window: 960, 540 in a client area of
    // 1920 by 1080.
    if (px == -1 && py == -1) {
      const kt::ui::Rect client = GetClientRect();
      px = client.Width() / 2;
      py = client.Height() / 2;
    }
    const kt::ui::Point point = ClientToScreen(kt::ui::Point{px, py});
    kt::ui::Menu menu;
    m_sourceView->FillContextMenu(menu, point);
    const std::uint32_t command = kt::ui::TrackPopupMenu(menu, 0x182, point.x, point.y, GetHandle());
    // The command goes to the source view's own window, as that view filled the menu and knows its
    // commands. A result of 0 means nothing was chosen.
    if (command != 0) kt::ui::PostMessage(m_sourceView->GetWindowHandle(), kt::ui::WM_COMMAND, command);
  }
  return Default();
}

// Sees key strokes before they are dispatched. Escape comes first, then the host's shortcuts; what
// neither takes goes to the base class and can still reach OnKeyDown. True means the message is
// used up.
bool VhCOsgFullscreenWindow::PreTranslateMessage(kt::ui::Message& msg) {
  if ((msg.id != kt::ui::WM_KEYDOWN && msg.id != kt::ui::WM_SYSKEYDOWN) || msg.window != GetHandle()) {
    return kt::ui::Window::PreTranslateMessage(msg);
  }
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  if (msg.wparam == kt::ui::VK_ESCAPE) {
    // Leaving goes through the host's command and not straight to LeaveFullscreen, so the host
    // takes part in the change. Escape works even when the host's key translation fails.
    host.RunChildFrameCommand(scenorama::ids::cmd::kFullScreenExtended);
    return true;
  }
  // A failing host call must not leave the message loop: it is logged, the key goes on.
  try {
    kt::com::ComPtr<IKeyboardContext> context = GetKeyboardContext();
    std::uint32_t modifiers = 0;
    // A negative state means that the key is down right now. The values add up: Shift with Control
    // gives 4 + 8 = 12.
    if (kt::ui::GetAsyncKeyState(kt::ui::VK_SHIFT) < 0) modifiers |= 4;
    if (kt::ui::GetAsyncKeyState(kt::ui::VK_CONTROL) < 0) modifiers |= 8;
    if (kt::ui::GetAsyncKeyState(kt::ui::VK_MENU) < 0) modifiers |= 16;
    if (context && host.TranslateHostKey(static_cast<std::uint32_t>(msg.wparam), modifiers,
                                         context.Get())) {
      return true;
    }
  } catch (const kt::com::ComError& error) {
    kt::Logf(kt::LogLevel::kError, "render", "full-screen key stroke: host call failed: %s",
             error.what());
  }
  return kt::ui::Window::PreTranslateMessage(msg);
}
