#include "scenorama/render/graphics_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <osg/Camera>
#include <osg/ValueObject>
#include <osg/Viewport>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/api/X11/GraphicsWindowX11>
#include <string>
#include <string_view>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/log.h"

// The X11 windowing system of the scene-graph library registers itself from its viewer library;
// this reference keeps that library and its registration in every program that creates contexts.
USE_GRAPHICSWINDOW()

namespace scenorama::render {

namespace {
constexpr std::uint32_t kRetryMilliseconds = 50;
// How far left of the screen a top-level window context is made (CreateTopLevelWindowContext).
constexpr int kOffScreenMargin = 64;
// The user value of a window context whose event connection selects no input (a child window).
constexpr const char* kSelectsNoInput = "kt.selects_no_input";
// The X window a child window's context was put into (AdoptIntoParent), as an unsigned int.
constexpr const char* kAdoptedParent = "kt.adopted_parent";
}  // namespace

osg::ref_ptr<osg::GraphicsContext::Traits> MakeContextTraits(const ContextRequest& request) {
  osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
  traits->readDISPLAY();
  traits->setUndefinedScreenDetailsToDefaultScreen();
  traits->x = request.rect.x;
  traits->y = request.rect.y;
  // A zero-sized context is broken on X11: the smallest context is 1x1.
  traits->width = request.rect.width > 0 ? request.rect.width : 1;
  traits->height = request.rect.height > 0 ? request.rect.height : 1;
  traits->windowDecoration = false;
  traits->supportsResize = true;
  traits->doubleBuffer = request.double_buffer;
  traits->red = 8;
  traits->green = 8;
  traits->blue = 8;
  traits->alpha = request.pbuffer ? 0 : 8;
  traits->depth = 24;
  traits->stencil = 8;
  traits->samples = request.samples > 0 ? static_cast<unsigned int>(request.samples) : 0;
  traits->sampleBuffers = request.samples > 0 ? 1 : 0;
  traits->pbuffer = request.pbuffer;
  traits->useMultiThreadedOpenGLEngine = true;
  traits->setInheritedWindowPixelFormat = true;
  traits->sharedContext = request.shared_context;
  traits->windowName = request.title;
  // A child window is placed by its parent: no window manager may take it first.
  traits->overrideRedirect = request.parent_window != 0 && !request.pbuffer;
  return traits;
}

namespace {

// The context's traits take the new size, and each camera drawing into it covers the new
// surface with the projection it had, widened or narrowed as its resize policy says. The
// library's own resize scales a viewport by the change of the surface instead, which is right
// only while the viewport and the surface agree: a pane's view sets its viewport when the pane
// is sized, which may come before the surface follows (or while the pane was hidden and its
// surface was left as it was), and then the view was drawn into a part of its pane (the
// upper half of a pane that went from side by side over stacked to four views) for good.
// A camera without area (a hidden pane) stays without.
void ResizeContextAndCameras(osg::GraphicsContext* context, int x, int y, int width, int height) {
  struct Kept {
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<osg::Viewport> viewport;
    osg::Matrixd projection;
  };
  std::vector<Kept> kept;
  for (osg::Camera* camera : context->getCameras()) {
    const osg::Viewport* viewport = camera->getViewport();
    if (viewport == nullptr || viewport->x() != 0 || viewport->y() != 0) continue;
    kept.push_back({camera, new osg::Viewport(*viewport), camera->getProjectionMatrix()});
  }
  context->resizedImplementation(x, y, width, height);
  for (const Kept& k : kept) {
    osg::Viewport* viewport = k.camera->getViewport();
    if (viewport == nullptr) continue;
    const double old_width = k.viewport->width();
    const double old_height = k.viewport->height();
    if (old_width <= 0 || old_height <= 0) {
      viewport->setViewport(k.viewport->x(), k.viewport->y(), old_width, old_height);
      k.camera->setProjectionMatrix(k.projection);
      continue;
    }
    viewport->setViewport(0, 0, width, height);
    const double change =
        (static_cast<double>(width) / old_width) / (static_cast<double>(height) / old_height);
    osg::Matrixd projection = k.projection;
    switch (k.camera->getProjectionResizePolicy()) {
      case osg::Camera::HORIZONTAL:
        projection *= osg::Matrixd::scale(1.0 / change, 1.0, 1.0);
        break;
      case osg::Camera::VERTICAL:
        projection *= osg::Matrixd::scale(1.0, change, 1.0);
        break;
      default:
        break;
    }
    k.camera->setProjectionMatrix(projection);
  }
}

// ---- Pbuffers without a display (EGL, Mesa's surfaceless platform) ----

// The process's EGL display of the surfaceless platform, initialised once (EGL_NO_DISPLAY when
// the platform is not there).
EGLDisplay SurfacelessDisplay() {
  static EGLDisplay display = [] {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) return EGL_NO_DISPLAY;
    EGLDisplay made =
        get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (made == EGL_NO_DISPLAY || eglInitialize(made, &major, &minor) != EGL_TRUE) {
      kt::Log(kt::LogLevel::kWarning, "render", "EGL's surfaceless platform is not available");
      return EGL_NO_DISPLAY;
    }
    return made;
  }();
  return display;
}

// A pbuffer context of EGL: OpenGL (compatibility profile) into an EGL pbuffer surface. It
// shares OpenGL objects (and the scene graph's context id) with the traits' shared context
// when that is one too.
class EglPbufferContext : public osg::GraphicsContext {
 public:
  explicit EglPbufferContext(osg::GraphicsContext::Traits* traits) {
    _traits = traits;
    valid_ = Create();
    if (!valid_) return;
    setState(new osg::State);
    getState()->setGraphicsContext(this);
    auto* shared = dynamic_cast<EglPbufferContext*>(traits->sharedContext.get());
    if (shared != nullptr && shared->getState() != nullptr) {
      getState()->setContextID(shared->getState()->getContextID());
      incrementContextIDUsageCount(getState()->getContextID());
    } else {
      getState()->setContextID(osg::GraphicsContext::createNewContextID());
    }
  }

  bool valid() const override { return valid_; }
  bool realizeImplementation() override { return realized_ = valid_; }
  bool isRealizedImplementation() const override { return realized_; }
  void closeImplementation() override {
    Destroy();
    realized_ = false;
    valid_ = false;
  }
  bool makeCurrentImplementation() override {
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
  }
  bool makeContextCurrentImplementation(osg::GraphicsContext*) override {
    return makeCurrentImplementation();
  }
  bool releaseContextImplementation() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  void bindPBufferToTextureImplementation(GLenum) override {}

  // A new surface of the size for the same context; the old one goes once nothing draws into it.
  bool ResizeSurface(int width, int height) {
    if (!valid_ || config_ == nullptr) return false;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(display_, config_, size);
    if (surface == EGL_NO_SURFACE) return false;
    const EGLSurface old = surface_;
    surface_ = surface;
    if (eglGetCurrentContext() == context_ &&
        eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroySurface(display_, old);
    // The traits and the cameras' viewports follow the new size.
    ResizeContextAndCameras(this, 0, 0, width, height);
    return true;
  }
  void swapBuffersImplementation() override { eglSwapBuffers(display_, surface_); }

 protected:
  ~EglPbufferContext() override { Destroy(); }

 private:
  bool Create() {
    display_ = SurfacelessDisplay();
    if (display_ == EGL_NO_DISPLAY || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return false;
    const osg::GraphicsContext::Traits& t = *_traits;
    std::vector<EGLint> attributes = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                      EGL_RED_SIZE,        static_cast<EGLint>(t.red),
                                      EGL_GREEN_SIZE,      static_cast<EGLint>(t.green),
                                      EGL_BLUE_SIZE,       static_cast<EGLint>(t.blue),
                                      EGL_ALPHA_SIZE,      static_cast<EGLint>(t.alpha),
                                      EGL_DEPTH_SIZE,      static_cast<EGLint>(t.depth),
                                      EGL_STENCIL_SIZE,    static_cast<EGLint>(t.stencil)};
    if (t.samples > 0) {
      attributes.insert(attributes.end(),
                        {EGL_SAMPLE_BUFFERS, 1, EGL_SAMPLES, static_cast<EGLint>(t.samples)});
    }
    attributes.push_back(EGL_NONE);
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display_, attributes.data(), &config, 1, &count) != EGL_TRUE || count < 1) {
      return false;
    }
    config_ = config;
    const EGLint size[] = {EGL_WIDTH, static_cast<EGLint>(t.width), EGL_HEIGHT,
                           static_cast<EGLint>(t.height), EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, size);
    if (surface_ == EGL_NO_SURFACE) return false;
    auto* shared = dynamic_cast<EglPbufferContext*>(t.sharedContext.get());
    context_ = eglCreateContext(display_, config,
                                shared != nullptr ? shared->context_ : EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
      Destroy();
      return false;
    }
    return true;
  }
  void Destroy() {
    if (display_ == EGL_NO_DISPLAY) return;
    if (eglGetCurrentContext() == context_ && context_ != EGL_NO_CONTEXT) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLConfig config_ = nullptr;
  bool valid_ = false;
  bool realized_ = false;
};

// Makes the window a child of the parent at the rectangle, before it is ever mapped, and stops
// the library's own event collection from it. The library's event connection is another
// connection than the one that reparents and maps: its "no events" must have reached the server
// before either is sent (a round trip, not a flush), or a structure event of the window (its
// MapNotify) may still be sent to it. What it had queued is dropped.
//
// Whether the window is the parent's child afterwards: the parent is made over another
// connection (the window layer's), and until that connection has sent it the server does not
// know it and refuses the move. Such a window stays where it was made, on the screen's root, and
// is tried again at its next placement; until then it is not shown (shown on the root, it covered
// whatever lay at its place, menus included, and took their clicks).
bool AdoptInto(osgViewer::GraphicsWindowX11* window, std::uint64_t parent, int x, int y) {
  Display* display = window->getDisplay();
  if (Display* events = window->getEventDisplay()) {
    XSelectInput(events, window->getWindow(), NoEventMask);
    XSync(events, True);
  }
  window->setUserValue(kSelectsNoInput, true);
  XReparentWindow(display, window->getWindow(), static_cast<::Window>(parent), x, y);
  XSync(display, False);
  ::Window root = 0, now_parent = 0, *children = nullptr;
  unsigned int count = 0;
  const bool known = XQueryTree(display, window->getWindow(), &root, &now_parent, &children,
                                &count) != 0;
  if (children != nullptr) XFree(children);
  if (!known || now_parent != static_cast<::Window>(parent)) return false;
  window->setUserValue(kAdoptedParent, static_cast<unsigned int>(parent));
  return true;
}

void AdoptIntoParent(osg::GraphicsContext* context, const ContextRequest& request) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || request.parent_window == 0 || window->getDisplay() == nullptr) return;
  if (AdoptInto(window, request.parent_window, request.rect.x, request.rect.y)) {
    // (Made left of the screen: its place is the one in the parent now.)
    window->resized(request.rect.x, request.rect.y, window->getTraits()->width,
                    window->getTraits()->height);
  }
}

}  // namespace

void PlaceWindowContext(osg::GraphicsContext* context, const PixelRect& rect, bool shown,
                        std::uint64_t parent_window) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || window->getDisplay() == nullptr || window->getWindow() == 0) return;
  Display* display = window->getDisplay();
  // The pane's native parent is not always the one its context was made in (a scene window
  // made while the program is busy may get its own native window only after its views'
  // contexts were made in the main window's): the rectangle is the new parent's, so the
  // window moves into it first.
  bool in_parent = true;
  if (parent_window != 0) {
    unsigned int adopted = 0;
    window->getUserValue(kAdoptedParent, adopted);
    if (adopted != static_cast<unsigned int>(parent_window)) {
      in_parent = AdoptInto(window, parent_window, rect.x, rect.y);
    }
  }
  if (!in_parent) {
    // Not in its parent yet (AdoptInto): it stays left of the screen, hidden, until the next
    // placement.
    XUnmapWindow(display, window->getWindow());
    XFlush(display);
    return;
  }
  const int width = rect.width > 0 ? rect.width : 1;
  const int height = rect.height > 0 ? rect.height : 1;
  const osg::GraphicsContext::Traits* traits = window->getTraits();
  if (traits == nullptr || traits->x != rect.x || traits->y != rect.y || traits->width != width ||
      traits->height != height) {
    XMoveResizeWindow(display, window->getWindow(), rect.x, rect.y,
                      static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    ResizeContextAndCameras(window, rect.x, rect.y, width, height);
  }
  const bool visible = shown && rect.width > 0 && rect.height > 0;
  if (window->isRealized()) {
    if (visible) {
      XMapWindow(display, window->getWindow());
    } else {
      XUnmapWindow(display, window->getWindow());
    }
  }
  XFlush(display);
}

std::uint64_t NativeWindowOfContext(osg::GraphicsContext* context) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  return window != nullptr ? static_cast<std::uint64_t>(window->getWindow()) : 0;
}

namespace {

// A window that goes away while it is looked at is no error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Atom ProcessIdAtom(Display* display) { return XInternAtom(display, "_NET_WM_PID", False); }

// The _NET_WM_PID of a window, 0 when it has none.
long ProcessOfWindow(Display* display, ::Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, ProcessIdAtom(display), 0, 1, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32 && items == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

}  // namespace

bool DropMapNotifyOfUnviewableWindow(osg::GraphicsContext* context) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || !window->isRealized() || window->getWindow() == 0) return false;
  Display* display = window->getDisplay();
  Display* events = window->getEventDisplay();
  if (display == nullptr || events == nullptr) return false;
  // A child window's event connection gets no events at all (AdoptIntoParent).
  bool selects_no_input = false;
  if (window->getUserValue(kSelectsNoInput, selects_no_input) && selects_no_input) return false;
  // What the program asked of the window on its own connection (a map, an unmap) is carried out
  // and every event of it is in the event connection's queue: none can arrive later in the
  // library's loop.
  XSync(display, False);
  XSync(events, False);
  XEvent map{};
  bool queued = false;
  while (XCheckTypedWindowEvent(events, window->getWindow(), MapNotify, &map)) queued = true;
  if (!queued) return false;
  // A window that is gone reports an error here (its attributes are not read), not a hang.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes{};
  const bool viewable = XGetWindowAttributes(events, window->getWindow(), &attributes) != 0 &&
                        attributes.map_state == IsViewable;
  XSync(events, False);
  XSetErrorHandler(previous);
  if (viewable) {
    // Viewable now, and nothing else of this thread runs before the library reads it: its
    // wait ends at once, and it takes the window's size from it.
    XPutBackEvent(events, &map);
    return false;
  }
  return true;
}

osg::ref_ptr<osg::GraphicsContext> CreateTopLevelWindowContext(
    osg::GraphicsContext::Traits* traits) {
  if (traits == nullptr) return nullptr;
  // The library maps the window it makes at once, with a black background, and waits 100 ms
  // (it sets the window's decoration): on the screen that is a black screen until the first
  // frame, which takes seconds on a loaded machine. The window is made left of the X screen
  // (of all its monitors) instead, where its mapping shows nothing, and is brought to its place
  // unmapped.
  const int x = traits->x;
  traits->x = -traits->width - kOffScreenMargin;
  osg::ref_ptr<osg::GraphicsContext> context = osg::GraphicsContext::createGraphicsContext(traits);
  traits->x = x;
  if (!context.valid()) return nullptr;
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context.get());
  if (window == nullptr || window->getDisplay() == nullptr || window->getWindow() == 0) {
    return context;
  }
  Display* display = window->getDisplay();
  XUnmapWindow(display, window->getWindow());
  // No background: once mapped it shows what the screen showed until its first frame.
  XSetWindowBackgroundPixmap(display, window->getWindow(), None);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window->getWindow(), ProcessIdAtom(display), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMoveWindow(display, window->getWindow(), x, traits->y);
  XSync(display, False);
  return context;
}

bool IsWindowContextViewable(osg::GraphicsContext* context) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || window->getDisplay() == nullptr || window->getWindow() == 0) {
    return false;
  }
  XWindowAttributes attributes{};
  return XGetWindowAttributes(window->getDisplay(), window->getWindow(), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

std::uint64_t KeyboardFocusOf(osg::GraphicsContext* context) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || window->getDisplay() == nullptr) return 0;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(window->getDisplay(), &focus, &revert);
  // None and PointerRoot are no window to give the keyboard back to.
  return focus > PointerRoot ? static_cast<std::uint64_t>(focus) : 0;
}

void GiveKeyboardFocus(osg::GraphicsContext* context, std::uint64_t focus) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || window->getDisplay() == nullptr || focus == 0) return;
  Display* display = window->getDisplay();
  XSync(display, False);
  // A window that went or is not viewable now keeps the focus where it is.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, static_cast<::Window>(focus), &attributes) != 0 &&
      attributes.map_state == IsViewable) {
    XSetInputFocus(display, static_cast<::Window>(focus), RevertToParent, CurrentTime);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
}

bool RaiseAboveOtherPrograms(osg::GraphicsContext* context) {
  auto* window = dynamic_cast<osgViewer::GraphicsWindowX11*>(context);
  if (window == nullptr || window->getDisplay() == nullptr || window->getWindow() == 0) {
    return false;
  }
  Display* display = window->getDisplay();
  const ::Window own = window->getWindow();
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes mine{};
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  bool raised = false;
  if (XGetWindowAttributes(display, own, &mine) != 0 && mine.map_state == IsViewable &&
      XQueryTree(display, mine.root, &root, &parent, &children, &count) != 0) {
    // The root's children from the bottom up: the windows after ours lie over it.
    unsigned int at = count;
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == own) at = i;
    }
    std::vector<::Window> own_above;
    bool foreign_above = false;
    const long pid = static_cast<long>(getpid());
    for (unsigned int i = at + 1; i < count; ++i) {
      XWindowAttributes other{};
      if (XGetWindowAttributes(display, children[i], &other) == 0 ||
          other.map_state != IsViewable || other.c_class == InputOnly) {
        continue;
      }
      const bool overlaps = other.x < mine.x + mine.width && other.x + other.width > mine.x &&
                            other.y < mine.y + mine.height && other.y + other.height > mine.y;
      if (!overlaps) continue;
      if (ProcessOfWindow(display, children[i]) == pid) {
        own_above.push_back(children[i]);
      } else {
        foreign_above = true;
      }
    }
    if (foreign_above) {
      XRaiseWindow(display, own);
      for (const ::Window w : own_above) XRaiseWindow(display, w);
      raised = true;
    }
  }
  if (children != nullptr) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return raised;
}

bool ResizePbufferContext(osg::GraphicsContext* context, int width, int height) {
  auto* pbuffer = dynamic_cast<EglPbufferContext*>(context);
  if (pbuffer == nullptr || width <= 0 || height <= 0) return false;
  return pbuffer->ResizeSurface(width, height);
}

namespace {

// A loaded X server now and then refuses a connection: a display that is set gets a few tries.
osg::ref_ptr<osg::GraphicsContext> TryCreate(osg::GraphicsContext::Traits* traits,
                                             bool surfaceless) {
  if (surfaceless && traits->pbuffer) {
    osg::ref_ptr<EglPbufferContext> context = new EglPbufferContext(traits);
    if (!context->valid()) return nullptr;
    KeepGlDriverLoaded();
    return context;
  }
  const char* display = std::getenv("DISPLAY");
  const int tries = display != nullptr && *display != '\0' ? 3 : 1;
  for (int i = 0; i < tries; ++i) {
    if (i > 0) kt::GetClock().Sleep(kRetryMilliseconds);
    osg::ref_ptr<osg::GraphicsContext> context =
        osg::GraphicsContext::createGraphicsContext(traits);
    if (context.valid()) {
      KeepGlDriverLoaded();
      return context;
    }
  }
  return nullptr;
}

}  // namespace

std::size_t KeepGlDriverLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.ends_with("_dri.so"))
          static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) {
    // Only raises the flag of the loaded library; the handle is kept on purpose.
    (void)dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return drivers.size();
}

osg::ref_ptr<osg::GraphicsContext> CreateContext(const ContextRequest& request) {
  ContextRequest attempt = request;
  for (;;) {
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = MakeContextTraits(attempt);
    // A child window is made left of the screen: until it is in its parent (AdoptInto) it lies
    // on the screen's root, and the library maps it when it realises it.
    if (attempt.parent_window != 0 && !attempt.pbuffer) {
      traits->x = -static_cast<int>(traits->width) - kOffScreenMargin;
    }
    osg::ref_ptr<osg::GraphicsContext> context = TryCreate(traits.get(), attempt.surfaceless);
    if (context.valid()) {
      AdoptIntoParent(context.get(), attempt);
      if (attempt.samples != request.samples) {
        kt::Logf(kt::LogLevel::kWarning, "render",
                 "graphics context created with %d instead of %d multisampling samples",
                 attempt.samples, request.samples);
      }
      return context;
    }
    if (attempt.samples <= 0) break;
    const int fewer = attempt.samples > 2 ? attempt.samples / 2 : 0;
    kt::Logf(kt::LogLevel::kWarning, "render",
             "no graphics context with %d multisampling samples, trying %d", attempt.samples,
             fewer);
    attempt.samples = fewer;
  }
  kt::Logf(kt::LogLevel::kWarning, "render", "no graphics context could be created (%s %dx%d)",
           request.pbuffer ? "pbuffer" : "window", request.rect.width, request.rect.height);
  return nullptr;
}

}  // namespace scenorama::render
