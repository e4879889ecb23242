#include "kt/ui/x11_presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/ui/canvas.h"
#include "kt/ui/native.h"
#include "kt/ui/window.h"

namespace kt::ui {

namespace {

constexpr const char* kLogCategory = "x11";
constexpr std::uint32_t MK_MBUTTON = 0x0010;
constexpr std::uint32_t VK_MBUTTON = 0x04;
constexpr std::uint32_t VK_LCONTROL = 0xA2;
constexpr std::uint32_t VK_RCONTROL = 0xA3;
constexpr std::uint32_t VK_LMENU = 0xA4;
constexpr std::uint32_t VK_RMENU = 0xA5;
constexpr std::int16_t kWheelDelta = 120;

// X errors (a window that went away under a request, for one) are logged, never fatal.
int LogXError(Display* display, XErrorEvent* event) {
  char text[256] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  kt::Logf(kt::LogLevel::kWarning, kLogCategory, "X error: %s (request %d, resource 0x%lx)", text,
           static_cast<int>(event->request_code), static_cast<unsigned long>(event->resourceid));
  return 0;
}

}  // namespace

std::uint32_t VirtualKeyOfKeysym(unsigned long keysym, std::uint32_t* sided) {
  if (sided != nullptr) *sided = 0;
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::uint32_t>('A' + keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::uint32_t>('A' + keysym - XK_A);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::uint32_t>('0' + keysym - XK_0);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    return static_cast<std::uint32_t>(0x60 + keysym - XK_KP_0);
  }
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<std::uint32_t>(0x70 + keysym - XK_F1);
  const auto with_side = [sided](std::uint32_t vk, std::uint32_t side) {
    if (sided != nullptr) *sided = side;
    return vk;
  };
  switch (keysym) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Pause: return 0x13;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior: return 0x21;
    case XK_Next: return 0x22;
    case XK_End: return 0x23;
    case XK_Home: return 0x24;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Insert: return 0x2D;
    case XK_Delete: return 0x2E;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Divide: return 0x6F;
    case XK_plus: case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_Shift_L: return with_side(VK_SHIFT, VK_LSHIFT);
    case XK_Shift_R: return with_side(VK_SHIFT, VK_RSHIFT);
    case XK_Control_L: return with_side(VK_CONTROL, VK_LCONTROL);
    case XK_Control_R: return with_side(VK_CONTROL, VK_RCONTROL);
    case XK_Alt_L: case XK_Meta_L: return with_side(VK_MENU, VK_LMENU);
    case XK_Alt_R: case XK_Meta_R: case XK_ISO_Level3_Shift: return with_side(VK_MENU, VK_RMENU);
    default: return 0;
  }
}

struct X11Presenter::State {
  Display* display = nullptr;
  Atom wm_protocols = None;
  Atom wm_delete = None;
  Atom net_wm_name = None;
  Atom utf8_string = None;
  XErrorHandler previous_handler = nullptr;
  GC gc = nullptr;

  Handle presented = 0;
  ::Window native = 0;
  std::string title;
  bool mapped = false;
  int width = 0;   // the X11 window's size as last known
  int height = 0;
  bool close_requested = false;
  // The window layer's own picture (bars, borders) on the X11 window: painted again when it
  // was exposed or when a window of the presented tree moved, changed or was invalidated.
  bool picture_exposed = true;
  std::vector<long> picture_signature;
  // A key message was posted: the rest of the events waits for the next Poll, so that the
  // message is handled with the key state its own X event carried.
  bool key_posted = false;

  // Input state.
  Handle under_pointer = 0;
  struct Press {
    unsigned int button = 0;
    double time = -1.0;
    int x = 0;
    int y = 0;
  } last_press;

  void Release() {
    if (gc != nullptr) {
      XFreeGC(display, gc);
      gc = nullptr;
    }
    if (native != 0) {
      XDestroyWindow(display, native);
      XFlush(display);
    }
    if (presented != 0) SetNativeWindow(presented, 0);
    native = 0;
    presented = 0;
    mapped = false;
    under_pointer = 0;
    picture_exposed = true;
    picture_signature.clear();
  }

  // The title: a window inside another (the scene window inside the host's main window) shows
  // the main window's name and its own, as a main window with a maximised document does.
  static std::string TitleOf(const Window& window) {
    const std::string text = window.GetWindowText();
    const Window* top = window.GetParent();
    while (top != nullptr && top->GetParent() != nullptr) top = top->GetParent();
    const std::string main = top != nullptr ? top->GetWindowText() : std::string();
    if (main.empty()) return text;
    if (text.empty()) return main;
    return main + " - " + text;
  }

  void FollowTitle(const Window& window) {
    const std::string text = TitleOf(window);
    if (text == title) return;
    title = text;
    XStoreName(display, native, text.c_str());
    XChangeProperty(display, native, net_wm_name, utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  }

  void FollowSize(const Window& window) {
    const Rect client = window.GetClientRect();
    const int w = std::max(1, client.Width());
    const int h = std::max(1, client.Height());
    if (w == width && h == height) return;
    width = w;
    height = h;
    XResizeWindow(display, native, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
  }

  void FollowShown(const Window& window) {
    const bool shown = window.IsWindowVisible();
    if (shown == mapped) return;
    mapped = shown;
    if (shown) {
      XMapRaised(display, native);
    } else {
      XUnmapWindow(display, native);
    }
  }

  // The window system's MK_ flags of the buttons and modifiers held now.
  static std::uint32_t KeyFlags() {
    std::uint32_t flags = 0;
    if (IsKeyDown(VK_LBUTTON)) flags |= MK_LBUTTON;
    if (IsKeyDown(VK_RBUTTON)) flags |= MK_RBUTTON;
    if (IsKeyDown(VK_MBUTTON)) flags |= MK_MBUTTON;
    if (IsKeyDown(VK_SHIFT)) flags |= MK_SHIFT;
    if (IsKeyDown(VK_CONTROL)) flags |= MK_CONTROL;
    return flags;
  }

  // The window a mouse message at (x, y) of the presented window goes to, and the point in it.
  Handle MouseTarget(int x, int y, Point* at) {
    const Handle capture = GetCapture();
    if (capture != 0) {
      const Window* frame = Window::FromHandle(presented);
      const Window* captured = Window::FromHandle(capture);
      if (frame != nullptr && captured != nullptr) {
        *at = captured->ScreenToClient(frame->ClientToScreen(Point{x, y}));
        return capture;
      }
    }
    return WindowFromClientPoint(presented, {x, y}, at);
  }

  // WM_MOUSELEAVE to the window the pointer was over when it asked for it and the pointer left.
  void PointerNowOver(Handle window) {
    if (window == under_pointer) return;
    const Handle left = under_pointer;
    under_pointer = window;
    if (left != 0 && IsTrackingMouse(left, TME_LEAVE)) {
      TrackMouseEvent(left, TME_LEAVE | TME_CANCEL);
      PostMessage(left, WM_MOUSELEAVE);
    }
  }

  int OnMotion(int x, int y) {
    Point at;
    const Handle target = MouseTarget(x, y, &at);
    PointerNowOver(GetCapture() != 0 ? WindowFromClientPoint(presented, {x, y}) : target);
    if (target == 0) return 0;
    if (const Window* w = Window::FromHandle(target)) SetCursorPos(w->ClientToScreen(at));
    PostMessage(target, WM_MOUSEMOVE, KeyFlags(), MakeLParam(at.x, at.y));
    return 1;
  }

  int OnButton(const XButtonEvent& event, bool press) {
    TakeModifiers(event.state);
    Point at;
    const Handle target = MouseTarget(event.x, event.y, &at);
    if (event.button == Button4 || event.button == Button5) {
      if (!press || target == 0) return 0;
      const std::int16_t delta = event.button == Button4 ? kWheelDelta : -kWheelDelta;
      const Window* w = Window::FromHandle(target);
      const Point screen = w != nullptr ? w->ClientToScreen(at) : at;
      PostMessage(target, WM_MOUSEWHEEL,
                  MakeLParam(static_cast<int>(KeyFlags()), delta), MakeLParam(screen.x, screen.y));
      return 1;
    }
    std::uint32_t vk = 0;
    MsgId down = 0;
    MsgId up = 0;
    MsgId double_click = 0;
    switch (event.button) {
      case Button1: vk = VK_LBUTTON; down = WM_LBUTTONDOWN; up = WM_LBUTTONUP;
        double_click = WM_LBUTTONDBLCLK; break;
      case Button2: vk = VK_MBUTTON; down = WM_MBUTTONDOWN; up = WM_MBUTTONUP; break;
      case Button3: vk = VK_RBUTTON; down = WM_RBUTTONDOWN; up = WM_RBUTTONUP;
        double_click = WM_RBUTTONDBLCLK; break;
      default: return 0;
    }
    SetKeyDown(vk, press);
    PointerNowOver(WindowFromClientPoint(presented, {event.x, event.y}));
    if (target == 0) return 0;
    const Window* w = Window::FromHandle(target);
    if (w != nullptr) SetCursorPos(w->ClientToScreen(at));
    MsgId message = press ? down : up;
    if (press) {
      // A click gives the window the keyboard focus, as clicking into a view does.
      if (GetFocus() != target) SetFocus(target);
      const double now = kt::GetClock().MonotonicSeconds();
      const bool twice = last_press.button == event.button && last_press.time >= 0.0 &&
                         (now - last_press.time) * 1000.0 <= kDoubleClickMs &&
                         std::abs(event.x - last_press.x) <= kDoubleClickDistance &&
                         std::abs(event.y - last_press.y) <= kDoubleClickDistance;
      if (twice && double_click != 0) {
        message = double_click;
        last_press = {};
      } else {
        last_press = {event.button, now, event.x, event.y};
      }
    }
    PostMessage(target, message, KeyFlags(), MakeLParam(at.x, at.y));
    if (!press && event.button == Button3 && w != nullptr) {
      const Point screen = w->ClientToScreen(at);
      PostMessage(target, WM_CONTEXTMENU, static_cast<WParam>(target),
                  MakeLParam(screen.x, screen.y));
    }
    return 1;
  }

  // Shift, Ctrl and Alt as the X event's own state says they were held (the state before the
  // event): a key pressed or released while the window did not listen is not taken for held.
  static void TakeModifiers(unsigned int state) {
    const auto take = [](bool down, std::uint32_t vk, std::uint32_t left, std::uint32_t right) {
      if (!down) {
        SetKeyDown(vk, false);
        SetKeyDown(left, false);
        SetKeyDown(right, false);
      } else if (!IsKeyDown(vk) && !IsKeyDown(left) && !IsKeyDown(right)) {
        SetKeyDown(vk, true);
      }
    };
    take((state & ShiftMask) != 0, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    take((state & ControlMask) != 0, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    take((state & Mod1Mask) != 0, VK_MENU, VK_LMENU, VK_RMENU);
  }

  int OnKey(XKeyEvent& event, bool press) {
    const KeySym keysym = XLookupKeysym(&event, 0);
    std::uint32_t sided = 0;
    const std::uint32_t vk = VirtualKeyOfKeysym(keysym, &sided);
    if (vk == 0) return 0;
    TakeModifiers(event.state);
    SetKeyDown(vk, press);
    if (sided != 0) SetKeyDown(sided, press);
    // Keys go to the focus window when it is in the presented window, else under the pointer.
    Handle target = GetFocus();
    const Window* frame = Window::FromHandle(presented);
    if (target == 0 || frame == nullptr || (target != presented && !frame->IsChild(target))) {
      target = under_pointer != 0 ? under_pointer : presented;
    }
    const bool alt = IsKeyDown(VK_MENU);
    const MsgId message =
        press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
    const LParam flags = press ? 1 : static_cast<LParam>(0xC0000001u);
    PostMessage(target, message, vk, flags);
    key_posted = true;
    return 1;
  }

  // Exposed areas: the X11 window's own picture is painted again; a pane's graphics context
  // (a child window) lost its picture, so the window layer's window there hears WM_PAINT.
  int OnExpose(const XExposeEvent& event) {
    if (event.window == native) {
      picture_exposed = true;
      // A window of the layer drawn by other means (no child window of its own) hears it too.
      const Handle target =
          WindowFromClientPoint(presented, {event.x + event.width / 2, event.y + event.height / 2});
      if (target != 0 && target != presented) PostMessage(target, WM_PAINT);
      return 1;
    }
    return OnChildShowing(event.window);
  }

  // A child window (a pane's graphics context) shows a picture it may not have: WM_PAINT to the
  // window of the window layer under it.
  int OnChildShowing(::Window child) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, child, &attributes) == 0) return 0;
    const Point centre{attributes.x + attributes.width / 2, attributes.y + attributes.height / 2};
    const Handle target = WindowFromClientPoint(presented, centre);
    if (target == 0) return 0;
    PostMessage(target, WM_PAINT);
    return 1;
  }

  // Windows put into the X11 window (the panes' graphics contexts) tell when they are exposed.
  void Watch(::Window child) { XSelectInput(display, child, ExposureMask); }

  void WatchChildren() {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, native, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) Watch(children[i]);
    if (children != nullptr) XFree(children);
  }

  // What the window layer's picture depends on: the windows of the presented tree, their
  // places, visibility, invalidations and texts.
  std::vector<long> PictureSignature() const {
    std::vector<long> signature;
    const std::function<void(Handle)> add = [&](Handle handle) {
      const Window* window = Window::FromHandle(handle);
      if (window == nullptr) return;
      const Rect r = window->GetRectInParent();
      signature.insert(signature.end(),
                       {static_cast<long>(handle), r.left, r.top, r.right, r.bottom,
                        window->IsWindowVisible() ? 1L : 0L, window->invalidate_count(),
                        static_cast<long>(std::hash<std::string>{}(window->GetWindowText()))});
      for (Handle child : window->GetChildren()) add(child);
    };
    add(presented);
    return signature;
  }

  // Paints the window layer's picture of the presented window (without the panes' pictures,
  // which their graphics contexts draw) onto the X11 window, when it changed or was exposed.
  void FollowPicture(const Window& window) {
    if (!mapped) return;
    std::vector<long> signature = PictureSignature();
    if (!picture_exposed && signature == picture_signature) return;
    picture_exposed = false;
    picture_signature = std::move(signature);
    const Rect client = window.GetClientRect();
    const int w = client.Width();
    const int h = client.Height();
    if (w <= 0 || h <= 0) return;
    Canvas canvas(w, h, GetSysColor(COLOR_BTNFACE));
    PaintOptions options;
    options.skip_surfaces = true;
    if (!PaintWindow(presented, canvas, options)) return;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    XImage* image = XCreateImage(
        display, visual, static_cast<unsigned int>(DefaultDepth(display, screen)), ZPixmap, 0,
        nullptr, static_cast<unsigned int>(w), static_cast<unsigned int>(h), 32, 0);
    if (image == nullptr) return;
    image->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(h)));
    if (image->data == nullptr) {
      XDestroyImage(image);
      return;
    }
    const auto shift_of = [](unsigned long mask) {
      int shift = 0;
      while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
      }
      return shift;
    };
    const int red = shift_of(visual->red_mask);
    const int green = shift_of(visual->green_mask);
    const int blue = shift_of(visual->blue_mask);
    const std::vector<std::uint8_t>& rgba = canvas.Pixels();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                               static_cast<std::size_t>(x)) *
                              4;
        const unsigned long pixel = (static_cast<unsigned long>(rgba[i]) << red) |
                                    (static_cast<unsigned long>(rgba[i + 1]) << green) |
                                    (static_cast<unsigned long>(rgba[i + 2]) << blue);
        XPutPixel(image, x, y, pixel);
      }
    }
    if (gc == nullptr) gc = XCreateGC(display, native, 0, nullptr);
    XPutImage(display, native, gc, image, 0, 0, 0, 0, static_cast<unsigned int>(w),
              static_cast<unsigned int>(h));
    XDestroyImage(image);
  }

  int Handle1(XEvent& event) {
    const Window* window = Window::FromHandle(presented);
    if (window == nullptr) return 0;
    switch (event.type) {
      case ConfigureNotify: {
        if (event.xconfigure.window != native) return 0;
        const int w = event.xconfigure.width;
        const int h = event.xconfigure.height;
        width = w;
        height = h;
        const Rect client = window->GetClientRect();
        if (client.Width() == w && client.Height() == h) return 0;
        const Rect place = window->GetRectInParent();
        Window::FromHandle(presented)->MoveWindow(Rect::FromSize(place.left, place.top, w, h));
        return 1;
      }
      case ClientMessage:
        if (event.xclient.message_type == wm_protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) {
          close_requested = true;
          return 1;
        }
        return 0;
      case MotionNotify:
        return OnMotion(event.xmotion.x, event.xmotion.y);
      case ButtonPress:
      case ButtonRelease:
        return OnButton(event.xbutton, event.type == ButtonPress);
      case LeaveNotify:
        if (event.xcrossing.detail != NotifyInferior && GetCapture() == 0) PointerNowOver(0);
        return 0;
      case KeyPress:
      case KeyRelease:
        return OnKey(event.xkey, event.type == KeyPress);
      case Expose:
        return OnExpose(event.xexpose);
      case ReparentNotify:
        if (event.xreparent.parent == native) Watch(event.xreparent.window);
        return 0;
      case CreateNotify:
        if (event.xcreatewindow.parent == native) Watch(event.xcreatewindow.window);
        return 0;
      case MapNotify:
        // A child mapped before its reparenting was seen missed its first exposure.
        if (event.xmap.event != native || event.xmap.window == native) return 0;
        Watch(event.xmap.window);
        return OnChildShowing(event.xmap.window);
      default:
        return 0;
    }
  }
};

X11Presenter::X11Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<X11Presenter> X11Presenter::Open(const std::string& display_name,
                                                 std::string* error) {
  const char* name = display_name.empty() ? nullptr : display_name.c_str();
  if (name == nullptr) {
    const char* variable = std::getenv("DISPLAY");
    if (variable == nullptr || *variable == '\0') {
      if (error != nullptr) *error = "no display (DISPLAY is not set)";
      return nullptr;
    }
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    if (error != nullptr) {
      *error = std::string("the display \"") + XDisplayName(name) + "\" cannot be opened";
    }
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->display = display;
  state->previous_handler = XSetErrorHandler(LogXError);
  state->wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  state->wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  state->net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  state->utf8_string = XInternAtom(display, "UTF8_STRING", False);
  return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(state)));
}

X11Presenter::~X11Presenter() {
  state_->Release();
  XSync(state_->display, False);
  XCloseDisplay(state_->display);
}

bool X11Presenter::Present(Handle handle) {
  State& s = *state_;
  if (handle == s.presented && s.native != 0) return true;
  s.Release();
  const Window* window = Window::FromHandle(handle);
  if (window == nullptr) return handle == 0;
  const Rect client = window->GetClientRect();
  s.width = std::max(1, client.Width());
  s.height = std::max(1, client.Height());
  const int screen = DefaultScreen(s.display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(s.display, screen);
  attributes.event_mask = StructureNotifyMask | SubstructureNotifyMask | ExposureMask |
                          ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          KeyReleaseMask | LeaveWindowMask | EnterWindowMask | FocusChangeMask;
  s.native = XCreateWindow(s.display, RootWindow(s.display, screen), 0, 0,
                           static_cast<unsigned int>(s.width), static_cast<unsigned int>(s.height),
                           0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attributes);
  if (s.native == 0) return false;
  XSetWMProtocols(s.display, s.native, &s.wm_delete, 1);
  XClassHint class_hint;
  class_hint.res_name = const_cast<char*>("kinetra");
  class_hint.res_class = const_cast<char*>("Kinetra");
  XSetClassHint(s.display, s.native, &class_hint);
  s.presented = handle;
  s.title = "\x01";  // differs from every title: the first Poll sets it
  s.mapped = false;
  s.FollowTitle(*window);
  s.FollowShown(*window);
  s.WatchChildren();
  XSync(s.display, False);
  SetNativeWindow(handle, s.native);
  return true;
}

Handle X11Presenter::GetPresented() const { return state_->presented; }

std::uint64_t X11Presenter::GetNativeWindow() const { return state_->native; }

int X11Presenter::Poll() {
  State& s = *state_;
  int handled = 0;
  if (s.presented != 0) {
    const Window* window = Window::FromHandle(s.presented);
    if (window == nullptr) {
      s.Release();
    } else {
      s.FollowTitle(*window);
      s.FollowSize(*window);
      s.FollowShown(*window);
    }
  }
  s.key_posted = false;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (s.presented != 0) handled += s.Handle1(event);
    if (s.key_posted) break;
  }
  if (s.presented != 0) {
    if (const Window* window = Window::FromHandle(s.presented)) s.FollowPicture(*window);
  }
  XFlush(s.display);
  return handled;
}

bool X11Presenter::CloseRequested() const { return state_->close_requested; }

void X11Presenter::ClearCloseRequest() { state_->close_requested = false; }

}  // namespace kt::ui
