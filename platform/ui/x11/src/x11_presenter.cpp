#include "kt/ui/x11_presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/io_watch.h"
#include "kt/base/log.h"
#include "kt/ui/canvas.h"
#include "kt/ui/clipboard.h"
#include "kt/ui/dialog.h"
#include "kt/ui/input.h"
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
// How long a paste waits for another program's clipboard text (1 ms steps through the clock).
constexpr int kSelectionWaitSteps = 500;

// X errors (a window that went away under a request, for one) are logged, never fatal. A
// shared-memory attach that the server refuses is noted, so that pictures go over the wire.
bool g_shm_failed = false;
unsigned char g_shm_major = 0;

int LogXError(Display* display, XErrorEvent* event) {
  if (g_shm_major != 0 && event->request_code == g_shm_major) {
    g_shm_failed = true;
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  kt::Logf(kt::LogLevel::kWarning, kLogCategory, "X error: %s (request %d, resource 0x%lx)", text,
           static_cast<int>(event->request_code), static_cast<unsigned long>(event->resourceid));
  return 0;
}

// The UTF-8 text's code points (malformed bytes are skipped).
std::vector<std::uint32_t> CodePoints(const char* text, int length) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < length;) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= length || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += ok ? extra + 1 : 1;
    if (ok) out.push_back(c);
  }
  return out;
}

// What kind of X11 window shows a top-level window.
enum class Kind { kNormal, kDialog, kPopupMenu, kCombo, kTooltip };

Kind KindOf(const Window& window) {
  const std::string& name = window.GetClassName();
  if (name == "#32768") return Kind::kPopupMenu;
  if (name == "ComboLBox") return Kind::kCombo;
  if (name == "tooltips_class32") return Kind::kTooltip;
  if (dynamic_cast<const Dialog*>(&window) != nullptr) return Kind::kDialog;
  if (window.GetOwnerHandle() != 0 && (window.GetStyle() & WS_POPUP) != 0) return Kind::kDialog;
  return Kind::kNormal;
}

bool IsOverrideRedirect(Kind kind) {
  return kind == Kind::kPopupMenu || kind == Kind::kCombo || kind == Kind::kTooltip;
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
    case XK_BackSpace:
      return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return 0x09;
    case XK_Return:
    case XK_KP_Enter:
      return 0x0D;
    case XK_Pause:
      return 0x13;
    case XK_Escape:
      return 0x1B;
    case XK_space:
      return 0x20;
    case XK_Prior:
      return 0x21;
    case XK_Next:
      return 0x22;
    case XK_End:
      return 0x23;
    case XK_Home:
      return 0x24;
    case XK_Left:
      return 0x25;
    case XK_Up:
      return 0x26;
    case XK_Right:
      return 0x27;
    case XK_Down:
      return 0x28;
    case XK_Insert:
      return 0x2D;
    case XK_Delete:
      return 0x2E;
    case XK_KP_Multiply:
      return 0x6A;
    case XK_KP_Add:
      return 0x6B;
    case XK_KP_Subtract:
      return 0x6D;
    case XK_KP_Divide:
      return 0x6F;
    case XK_plus:
    case XK_equal:
      return 0xBB;
    case XK_comma:
      return 0xBC;
    case XK_minus:
      return 0xBD;
    case XK_period:
      return 0xBE;
    case XK_Shift_L:
      return with_side(VK_SHIFT, VK_LSHIFT);
    case XK_Shift_R:
      return with_side(VK_SHIFT, VK_RSHIFT);
    case XK_Control_L:
      return with_side(VK_CONTROL, VK_LCONTROL);
    case XK_Control_R:
      return with_side(VK_CONTROL, VK_RCONTROL);
    case XK_Alt_L:
    case XK_Meta_L:
      return with_side(VK_MENU, VK_LMENU);
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
      return with_side(VK_MENU, VK_RMENU);
    default:
      return 0;
  }
}

std::uint32_t CodePointOfKeysym(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<std::uint32_t>(keysym);
  }
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
    return static_cast<std::uint32_t>(keysym - 0x01000000);
  }
  // Backspace, Tab, Return and Escape type their control characters (the same as their keys).
  const std::uint32_t vk = VirtualKeyOfKeysym(keysym);
  return vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B ? vk : 0;
}

struct X11Presenter::State : public ClipboardBridge {
  Display* display = nullptr;
  int screen = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Atom wm_protocols = None;
  Atom wm_delete = None;
  Atom net_wm_name = None;
  Atom utf8_string = None;
  Atom net_wm_window_type = None;
  Atom net_wm_pid = None;
  Atom net_wm_state = None;
  Atom net_wm_state_modal = None;
  Atom net_frame_extents = None;
  Atom clipboard = None;
  Atom targets = None;
  Atom text_atom = None;
  Atom selection_property = None;
  std::map<Kind, Atom> type_atoms;
  XErrorHandler previous_handler = nullptr;
  // An unmapped window that owns the selections and receives converted clipboard text.
  ::Window helper = 0;
  XIM input_method = nullptr;
  kt::IoWatchId wake_source = 0;
  bool shm_available = false;
  bool show_top_levels = false;
  Statistics statistics;
  std::function<void(Handle)> presented_listener;

  // ---- The presented window (the scene window) ----
  Handle presented = 0;
  ::Window native = 0;
  std::string title;
  bool mapped = false;
  int width = 0;  // the X11 window's size as last known
  int height = 0;
  bool close_requested = false;
  // A key message was posted: the rest of the events waits for the next Poll, so that the
  // message is handled with the key state its own X event carried.
  bool key_posted = false;
  // A button message was posted: the rest of the events waits for the next Poll, so that the
  // window it went to takes or lets go of the mouse (a popup menu or a pushed button captures
  // it, the release ends that) before the next press or release finds its window, as when the
  // user's clicks come slower than the program. Read in one go, a quick right click opened a
  // context menu on the press and a second one under it on the release, and the press of a
  // second quick click went to the button of the first, which still had the mouse.
  bool button_posted = false;
  // The X11 windows put into the presented window (the panes' graphics contexts), watched for
  // exposure.
  std::set<::Window> watched;
  // A presented child of a shown top-level window (the scene window in the main window's
  // document area) is a child X11 window of its top-level's, kept at its place there.
  ::Window parent_native = 0;
  Handle parent = 0;
  Point offset;

  // ---- Top-level windows shown as their own X11 windows ----
  struct Shown {
    Handle handle = 0;
    ::Window xid = 0;
    Kind kind = Kind::kNormal;
    Rect place;             // the X11 window's place and size (screen) as last set or known
    bool mapped = false;    // asked to be mapped
    bool viewable = false;  // MapNotify seen
    bool painted = false;   // the first picture is on the display
    bool full_paint = true;
    std::string title;
    ::Window transient_for = 0;
    Canvas canvas;
    std::vector<Rect> exposed;
    XIC input_context = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shm_attached = false;
  };
  std::map<Handle, Shown> shown;
  // The window layer's own picture of the presented window (split bars, borders, the current
  // view's red border; not the panes' pictures, which their graphics contexts draw), painted
  // again when a window of its tree moved, changed its text or visibility, or was invalidated,
  // and put again where the X11 window was exposed.
  Shown picture;
  std::vector<long> picture_signature;
  // A top-level window was mapped (raised): the presented window goes back above its own.
  bool restack_presented = false;
  std::map<::Window, Handle> by_xid;
  ::Window grabbed = 0;  // the X11 window that has the pointer grab (a popup menu's)
  ::Window focused = 0;  // the X11 window given the keyboard focus last

  // ---- Clipboard ----
  bool owns_clipboard = false;
  std::string clipboard_text;

  // ---- Input state ----
  Handle under_pointer = 0;
  double last_motion = -1.0;  // when the pointer moved last (kt::GetClock())
  struct Press {
    unsigned int button = 0;
    double time = -1.0;
    int x = 0;
    int y = 0;
  } last_press;

  ~State() override {
    if (GetClipboardBridge() == this) SetClipboardBridge(nullptr);
  }

  // ---- The presented window ----

  void Release() {
    ReleaseImage(picture);
    picture = Shown{};
    picture_signature.clear();
    watched.clear();
    if (native != 0) {
      XDestroyWindow(display, native);
      XFlush(display);
    }
    if (presented != 0) SetNativeWindow(presented, 0);
    native = 0;
    presented = 0;
    parent_native = 0;
    parent = 0;
    mapped = false;
    under_pointer = 0;
  }

  // Whose window it is (_NET_WM_PID): window managers, and the program's own full-screen mode,
  // which stays above other programs' windows but not above its own, tell them apart by it.
  void SetProcessId(::Window xid) {
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, xid, net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }

  void SetTitle(::Window xid, const std::string& text) {
    XStoreName(display, xid, text.c_str());
    XChangeProperty(display, xid, net_wm_name, utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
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
    // Inside its top-level's X11 window, the window's own title; alone, the main window's too.
    const std::string text = parent_native != 0 ? window.GetWindowText() : TitleOf(window);
    if (text == title) return;
    title = text;
    SetTitle(native, text);
  }

  // Where a presented child lies in its top-level window's client area.
  Point OffsetInParent(const Window& window) const {
    const Window* top = Window::FromHandle(parent);
    if (top == nullptr) return {};
    // The top-level's X11 window shows its whole window rectangle.
    const Point at = window.ClientToScreen(Point{0, 0});
    const Rect origin = top->GetWindowRect();
    return {at.x - origin.left, at.y - origin.top};
  }

  void FollowSize(const Window& window) {
    const Rect client = window.GetClientRect();
    const int w = std::max(1, client.Width());
    const int h = std::max(1, client.Height());
    if (parent_native != 0) {
      const Point at = OffsetInParent(window);
      if (at.x != offset.x || at.y != offset.y) {
        offset = at;
        XMoveWindow(display, native, at.x, at.y);
      }
    }
    if (w == width && h == height) return;
    width = w;
    height = h;
    XResizeWindow(display, native, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
    PictureResized();
  }

  void FollowShown(const Window& window) {
    const bool visible = window.IsWindowVisible();
    if (visible == mapped) return;
    mapped = visible;
    if (visible) {
      XMapRaised(display, native);
    } else {
      XUnmapWindow(display, native);
    }
  }

  long InputMask() const {
    return StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
           KeyPressMask | KeyReleaseMask | LeaveWindowMask | EnterWindowMask | FocusChangeMask |
           ExposureMask;
  }

  // ---- Top-level windows ----

  // The place is the program's: window managers keep it, and it is the place of the window
  // itself, not of the frame a window manager puts around it (static gravity: the frame goes
  // around the window where it is, so a dialog centred on its owner stays centred). A dialog
  // without a sizing border has its size as its least and largest one, set again before each
  // change of size that the program makes (a window manager refuses a size beyond the hints).
  void SetSizeHints(const Shown& s, const Window& window) {
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints.win_gravity = StaticGravity;
    hints.x = s.place.left;
    hints.y = s.place.top;
    hints.width = s.place.Width();
    hints.height = s.place.Height();
    if ((window.GetStyle() & WS_THICKFRAME) == 0 && s.kind == Kind::kDialog) {
      hints.flags |= PMinSize | PMaxSize;
      hints.min_width = hints.max_width = s.place.Width();
      hints.min_height = hints.max_height = s.place.Height();
    }
    XSetWMNormalHints(display, s.xid, &hints);
  }

  // The window manager's frame around the X11 window: its left and top widths (0 without one).
  Point FrameExtents(::Window xid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Point extents;
    if (XGetWindowProperty(display, xid, net_frame_extents, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 4) {
      const auto* values = reinterpret_cast<const long*>(data);
      extents = {static_cast<int>(values[0]), static_cast<int>(values[2])};
    }
    if (data != nullptr) XFree(data);
    return extents;
  }

  void CreateShown(Handle handle, const Window& window) {
    Shown s;
    s.handle = handle;
    s.kind = KindOf(window);
    const Rect r = window.GetWindowRect();
    s.place = Rect::FromSize(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask = InputMask();
    attributes.override_redirect = IsOverrideRedirect(s.kind) ? True : False;
    attributes.bit_gravity = NorthWestGravity;
    s.xid = XCreateWindow(
        display, RootWindow(display, screen), s.place.left, s.place.top,
        static_cast<unsigned int>(s.place.Width()), static_cast<unsigned int>(s.place.Height()), 0,
        CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWEventMask | CWOverrideRedirect | CWBitGravity, &attributes);
    if (s.xid == 0) return;
    XSetWMProtocols(display, s.xid, &wm_delete, 1);
    XClassHint class_hint;
    class_hint.res_name = const_cast<char*>("kinetra");
    class_hint.res_class = const_cast<char*>("Kinetra");
    XSetClassHint(display, s.xid, &class_hint);
    const Atom type = type_atoms[s.kind];
    XChangeProperty(display, s.xid, net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    SetProcessId(s.xid);
    SetSizeHints(s, window);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = IsOverrideRedirect(s.kind) ? False : True;
    wm_hints.initial_state = NormalState;
    XSetWMHints(display, s.xid, &wm_hints);
    if (input_method != nullptr && !IsOverrideRedirect(s.kind)) {
      s.input_context = XCreateIC(input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, s.xid, XNFocusWindow, s.xid, nullptr);
      if (s.input_context != nullptr) {
        long filter = 0;
        if (XGetICValues(s.input_context, XNFilterEvents, &filter, nullptr) == nullptr &&
            filter != 0) {
          XSelectInput(display, s.xid, InputMask() | filter);
        }
      }
    }
    s.title = "\x01";  // differs from every title: the first follow sets it
    by_xid[s.xid] = handle;
    SetNativeWindow(handle, s.xid);
    shown[handle] = std::move(s);
  }

  void ReleaseImage(Shown& s) {
    if (s.image == nullptr) return;
    if (s.shm_attached) {
      XShmDetach(display, &s.shm);
      XSync(display, False);
    }
    s.image->data = nullptr;  // the pixels are the shared segment's or the canvas's
    XDestroyImage(s.image);
    if (s.shm.shmaddr != nullptr && s.shm.shmaddr != reinterpret_cast<char*>(-1)) {
      shmdt(s.shm.shmaddr);
    }
    s.image = nullptr;
    s.shm = XShmSegmentInfo{};
    s.shm_attached = false;
  }

  void DestroyShown(Shown& s) {
    ReleaseImage(s);
    if (s.input_context != nullptr) XDestroyIC(s.input_context);
    if (grabbed == s.xid) {
      XUngrabPointer(display, CurrentTime);
      grabbed = 0;
    }
    if (focused == s.xid) focused = 0;
    if (s.xid != 0) {
      // The presented child outlives its top-level's X11 window (the views' contexts are in it).
      if (parent_native == s.xid && native != 0) {
        XReparentWindow(display, native, RootWindow(display, screen), 0, 0);
        parent_native = 0;
        parent = 0;
      }
      XDestroyWindow(display, s.xid);
      by_xid.erase(s.xid);
    }
    // A window whose picture another X11 window took over keeps that one.
    if (IsWindow(s.handle) && kt::ui::GetNativeWindow(s.handle) == s.xid)
      SetNativeWindow(s.handle, 0);
    if (under_pointer != 0 && !IsWindow(under_pointer)) under_pointer = 0;
  }

  // The shared-memory image of the window's size (none when the server offers none).
  void MakeImage(Shown& s) {
    ReleaseImage(s);
    if (!shm_available) return;
    const int w = s.place.Width();
    const int h = s.place.Height();
    s.image = XShmCreateImage(display, visual, static_cast<unsigned int>(depth), ZPixmap, nullptr,
                              &s.shm, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
    if (s.image == nullptr) return;
    s.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(s.image->bytes_per_line) * h,
                         IPC_CREAT | 0600);
    if (s.shm.shmid < 0) {
      XDestroyImage(s.image);
      s.image = nullptr;
      shm_available = false;
      return;
    }
    s.shm.shmaddr = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
    shmctl(s.shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (s.shm.shmaddr == reinterpret_cast<char*>(-1)) {
      s.image->data = nullptr;
      XDestroyImage(s.image);
      s.image = nullptr;
      shm_available = false;
      return;
    }
    s.image->data = s.shm.shmaddr;
    s.shm.readOnly = False;
    g_shm_failed = false;
    XShmAttach(display, &s.shm);
    XSync(display, False);
    if (g_shm_failed) {
      // A server far away: pictures go over the connection from now on.
      kt::Log(kt::LogLevel::kInfo, kLogCategory, "shared memory refused; XPutImage is used");
      shm_available = false;
      ReleaseImage(s);
      return;
    }
    s.shm_attached = true;
  }

  // Puts rectangles of the window's canvas on the display.
  void Put(Shown& s, const std::vector<Rect>& rects) {
    if (rects.empty() || s.canvas.IsEmpty()) return;
    cairo_surface_t* surface = s.canvas.Surface();
    if (surface == nullptr) return;
    cairo_surface_flush(surface);
    auto* pixels = reinterpret_cast<char*>(cairo_image_surface_get_data(surface));
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = s.canvas.Width();
    const int h = s.canvas.Height();
    const Rect bounds{0, 0, w, h};
    GC gc = DefaultGC(display, screen);
    for (const Rect& asked : rects) {
      const Rect r = Intersect(asked, bounds);
      if (r.IsEmpty()) continue;
      if (s.image != nullptr && s.shm_attached && s.image->width == w && s.image->height == h) {
        for (int y = r.top; y < r.bottom; ++y) {
          std::memcpy(
              s.image->data + static_cast<std::size_t>(y) * s.image->bytes_per_line +
                  static_cast<std::size_t>(r.left) * 4,
              pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left) * 4,
              static_cast<std::size_t>(r.Width()) * 4);
        }
        XShmPutImage(display, s.xid, gc, s.image, r.left, r.top, r.left, r.top,
                     static_cast<unsigned int>(r.Width()), static_cast<unsigned int>(r.Height()),
                     False);
        ++statistics.shared_puts;
      } else {
        // An image over the canvas's own pixels (Cairo's ARGB32 is the 24-bit TrueColor layout).
        XImage* image =
            XCreateImage(display, visual, static_cast<unsigned int>(depth), ZPixmap, 0, pixels,
                         static_cast<unsigned int>(w), static_cast<unsigned int>(h), 32, stride);
        if (image == nullptr) continue;
        XPutImage(display, s.xid, gc, image, r.left, r.top, r.left, r.top,
                  static_cast<unsigned int>(r.Width()), static_cast<unsigned int>(r.Height()));
        image->data = nullptr;
        XDestroyImage(image);
      }
      ++statistics.puts;
      statistics.pixels += static_cast<std::uint64_t>(r.Width()) * r.Height();
    }
  }

  static Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  }

  // The window's damage and exposed parts onto the display. Returns whether anything was put.
  bool Repaint(Shown& s) {
    if (!s.viewable) return false;
    std::vector<Rect> rects;
    {
      ScopedDisplayPaint display_paint;
      if (s.full_paint || s.canvas.Width() != s.place.Width() ||
          s.canvas.Height() != s.place.Height()) {
        s.canvas = Canvas();
        PaintWindow(s.handle, s.canvas);
        s.full_paint = false;
        s.exposed.clear();
        rects.push_back({0, 0, s.canvas.Width(), s.canvas.Height()});
      } else {
        rects = PaintUpdateRegion(s.handle, s.canvas);
      }
    }
    if (!IsWindow(s.handle)) return false;
    rects.insert(rects.end(), s.exposed.begin(), s.exposed.end());
    s.exposed.clear();
    if (rects.empty()) return false;
    Put(s, rects);
    s.painted = true;
    return true;
  }

  // Keeps the X11 window with the window: title, place, shown state, transient owner.
  void Follow(Shown& s, const Window& window) {
    const std::string text = window.GetWindowText();
    if (text != s.title) {
      s.title = text;
      SetTitle(s.xid, text);
    }
    if (s.kind == Kind::kDialog) {
      // The owner's X11 window: the nearest window at or above the owner that has one, else
      // its top-level window's, else the presented window (the program's window on screen).
      ::Window owner = 0;
      if (Window* o = Window::FromHandle(window.GetOwnerHandle())) {
        owner = static_cast<::Window>(FindNativePlacement(o->GetHandle()).native);
        if (owner == 0) {
          if (const Window* top = o->GetTopLevelParent()) {
            owner = static_cast<::Window>(kt::ui::GetNativeWindow(top->GetHandle()));
          }
        }
      }
      if (owner == 0 || owner == s.xid) owner = native;
      // An ownerless dialog belongs to the program's main window.
      if (owner == 0 && GetMainWindow() != s.handle) {
        owner = static_cast<::Window>(kt::ui::GetNativeWindow(GetMainWindow()));
      }
      if (owner != s.transient_for) {
        s.transient_for = owner;
        XSetTransientForHint(display, s.xid, owner != 0 ? owner : RootWindow(display, screen));
      }
    }
    const Rect r = window.GetWindowRect();
    const Rect place =
        Rect::FromSize(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
    if (place.left != s.place.left || place.top != s.place.top ||
        place.Width() != s.place.Width() || place.Height() != s.place.Height()) {
      const bool resized = place.Width() != s.place.Width() || place.Height() != s.place.Height();
      const bool moved = place.left != s.place.left || place.top != s.place.top;
      s.place = place;
      // The hints first: a window manager measures the request against them. A change of size
      // alone leaves the place to the window manager; a move names the window's own place
      // (static gravity: the frame goes around it). The window follows what the server
      // reports (ConfigureNotify), granted or not.
      if (resized) SetSizeHints(s, window);
      if (moved) {
        XMoveResizeWindow(display, s.xid, place.left, place.top,
                          static_cast<unsigned int>(place.Width()),
                          static_cast<unsigned int>(place.Height()));
      } else {
        XResizeWindow(display, s.xid, static_cast<unsigned int>(place.Width()),
                      static_cast<unsigned int>(place.Height()));
      }
      if (resized) {
        s.full_paint = true;
        MakeImage(s);
      }
    }
    const bool visible = window.IsWindowVisible() && r.Width() > 0 && r.Height() > 0;
    if (visible != s.mapped) {
      s.mapped = visible;
      if (visible) {
        if (s.kind == Kind::kDialog) {
          const auto* dialog = dynamic_cast<const Dialog*>(&window);
          const Atom modal = net_wm_state_modal;
          if (dialog != nullptr && dialog->IsModal()) {
            XChangeProperty(display, s.xid, net_wm_state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&modal), 1);
          }
        }
        XMapRaised(display, s.xid);
        restack_presented = true;
      } else {
        XUnmapWindow(display, s.xid);
        s.viewable = false;
        s.painted = false;
      }
    }
  }

  // Brings the windows of the display in line with the window system's.
  int Sync() {
    int work = 0;
    if (show_top_levels) {
      // From the bottom up, so that each new window is mapped above those below it.
      const std::vector<Handle> tops = TopLevelWindows();
      for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        const Handle handle = *it;
        if (shown.count(handle) != 0 || handle == presented) continue;
        const Window* window = Window::FromHandle(handle);
        if (window == nullptr || !window->IsWindowVisible()) continue;
        if (window->GetClassName() == kDragTrackerClass) continue;
        // A window with an X11 window of its own (a graphics context that is its whole
        // picture, as a full-screen view's) is shown by that one.
        if (kt::ui::GetNativeWindow(handle) != 0) continue;
        CreateShown(handle, *window);
      }
    }
    for (auto it = shown.begin(); it != shown.end();) {
      const Window* window = Window::FromHandle(it->first);
      if (window == nullptr || (!show_top_levels) || (window->GetStyle() & WS_CHILD) != 0 ||
          kt::ui::GetNativeWindow(it->first) != it->second.xid) {
        DestroyShown(it->second);
        it = shown.erase(it);
        continue;
      }
      Follow(it->second, *window);
      ++it;
    }
    if (restack_presented) KeepPresentedAboveItsWindow();
    FollowFocus();
    FollowCapture();
    bool put = false;
    std::vector<Handle> presented_now;
    if (RepaintPresented()) {
      put = true;
      presented_now.push_back(presented);
    }
    for (auto& [handle, s] : shown) {
      if (Repaint(s)) {
        put = true;
        presented_now.push_back(handle);
      }
    }
    if (put) {
      XSync(display, False);  // the server has the pictures (and is done with shared memory)
      ++work;
      if (presented_listener) {
        for (const Handle handle : presented_now) presented_listener(handle);
      }
    }
    return work;
  }

  // The presented window sits inside a top-level window (the scene window inside the host's
  // main window), which shows it only as its own picture without the panes: the presented X11
  // window stays just above that window's X11 window, and windows raised later (dialogs) above
  // both.
  void KeepPresentedAboveItsWindow() {
    restack_presented = false;
    // A child X11 window of its top-level's (parent_native) is inside it already.
    if (presented == 0 || native == 0 || !mapped || parent_native != 0) return;
    Window* window = Window::FromHandle(presented);
    const Window* top = window != nullptr ? window->GetTopLevelParent() : nullptr;
    if (top == nullptr || top == window) return;
    const auto found = shown.find(top->GetHandle());
    if (found == shown.end() || !found->second.mapped) return;
    XWindowChanges changes{};
    changes.sibling = found->second.xid;
    changes.stack_mode = Above;
    XConfigureWindow(display, native, CWSibling | CWStackMode, &changes);
  }

  // The shown, enabled top-level window that `owner` waits for (a message box or dialog it
  // owns while it is disabled), the innermost of nested ones; null when there is none.
  const Window* WindowAskingFor(const Window* owner, int depth = 0) {
    if (owner == nullptr || owner->IsWindowEnabled() || depth > 8) return owner;
    const Window* asking = nullptr;
    for (const auto& [handle, s] : shown) {
      const Window* w = Window::FromHandle(handle);
      if (w == nullptr || w == owner || !s.viewable || IsOverrideRedirect(s.kind)) continue;
      if (w->GetOwnerHandle() != owner->GetHandle()) continue;
      if (asking == nullptr || handle > asking->GetHandle()) asking = w;
    }
    return asking != nullptr ? WindowAskingFor(asking, depth + 1) : owner;
  }

  // The X11 keyboard focus goes to the top-level window that holds the window layer's focus, or
  // to the window that one waits for while it is disabled: a message box leaves the layer's
  // focus where it was, and its keys ("n" for No) reach it only with the keyboard.
  void FollowFocus() {
    const Window* focus = Window::FromHandle(GetFocus());
    if (focus == nullptr) return;
    const Window* top = WindowAskingFor(const_cast<Window*>(focus)->GetTopLevelParent());
    if (top == nullptr) return;
    const auto found = shown.find(top->GetHandle());
    if (found == shown.end()) return;
    const Shown& s = found->second;
    if (!s.viewable || IsOverrideRedirect(s.kind) || s.xid == focused) return;
    focused = s.xid;
    XSetInputFocus(display, s.xid, RevertToParent, CurrentTime);
  }

  // A popup menu that has the mouse has the X11 pointer too, so that a click outside reaches it.
  void FollowCapture() {
    ::Window want = 0;
    if (const Window* capture = Window::FromHandle(GetCapture())) {
      const Window* top = const_cast<Window*>(capture)->GetTopLevelParent();
      if (top != nullptr) {
        const auto found = shown.find(top->GetHandle());
        if (found != shown.end() && found->second.viewable &&
            IsOverrideRedirect(found->second.kind)) {
          want = found->second.xid;
        }
      }
    }
    if (want == grabbed) return;
    if (grabbed != 0) XUngrabPointer(display, CurrentTime);
    grabbed = 0;
    if (want != 0 &&
        XGrabPointer(display, want, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess) {
      grabbed = want;
    }
  }

  // ---- Input ----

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

  // Whether input may reach the window: it and its top-level window are enabled.
  static bool TakesInput(Handle handle) {
    Window* window = Window::FromHandle(handle);
    if (window == nullptr) return false;
    for (const Window* at = window; at != nullptr; at = at->GetParent()) {
      if (!at->IsWindowEnabled()) return false;
      if ((at->GetStyle() & WS_CHILD) == 0) break;
    }
    return true;
  }

  // Whether a click into the window gives it the keyboard focus: not inside a popup window.
  static bool TakesFocusOnClick(Handle handle) {
    Window* window = Window::FromHandle(handle);
    const Window* top = window != nullptr ? window->GetTopLevelParent() : nullptr;
    return top == nullptr || !IsOverrideRedirect(KindOf(*top));
  }

  // The window a mouse message at (x, y) of the X11 window of `root` goes to, and the point in
  // it; the screen point in *screen.
  Handle MouseTarget(Handle root, int x, int y, Point* at, Point* screen) {
    const Window* frame = Window::FromHandle(root);
    if (frame == nullptr) return 0;
    *screen = frame->ClientToScreen(Point{x, y});
    const Handle capture = GetCapture();
    if (capture != 0) {
      if (const Window* captured = Window::FromHandle(capture)) {
        *at = captured->ScreenToClient(*screen);
        return capture;
      }
    }
    const Handle target = WindowFromClientPoint(root, {x, y}, at);
    return TakesInput(target) ? target : 0;
  }

  // WM_MOUSELEAVE to the window the pointer was over when it asked for it and the pointer left;
  // the window under the pointer is drawn hot.
  void PointerNowOver(Handle window) {
    if (window == under_pointer) return;
    const Handle left = under_pointer;
    under_pointer = window;
    SetHotWindow(window);
    if (left != 0 && IsTrackingMouse(left, TME_LEAVE)) {
      TrackMouseEvent(left, TME_LEAVE | TME_CANCEL);
      PostMessage(left, WM_MOUSELEAVE);
    }
  }

  int OnMotion(Handle root, int x, int y) {
    last_motion = kt::GetClock().MonotonicSeconds();
    Point at;
    Point screen;
    const Handle target = MouseTarget(root, x, y, &at, &screen);
    PointerNowOver(GetCapture() != 0 ? WindowFromClientPoint(root, {x, y}) : target);
    SetCursorPos(screen);
    if (target == 0) return 0;
    PostMessage(target, WM_MOUSEMOVE, KeyFlags(), MakeLParam(at.x, at.y));
    return 1;
  }

  // WM_MOUSEHOVER to the window under the pointer when it asked for it and the pointer rested
  // on it for its hover time; the request ends with it.
  int PostHover() {
    const Handle window = under_pointer;
    if (window == 0 || !IsTrackingMouse(window, TME_HOVER) || !TakesInput(window)) return 0;
    const Handle capture = GetCapture();
    if (capture != 0 && capture != window) return 0;
    const double rested = (kt::GetClock().MonotonicSeconds() - last_motion) * 1000.0;
    if (rested < static_cast<double>(GetMouseHoverTime(window))) return 0;
    const Point at = Window::FromHandle(window)->ScreenToClient(GetCursorPos());
    TrackMouseEvent(window, TME_HOVER | TME_CANCEL);
    PostMessage(window, WM_MOUSEHOVER, KeyFlags(), MakeLParam(at.x, at.y));
    return 1;
  }

  int OnButton(Handle root, const XButtonEvent& event, bool press) {
    TakeModifiers(event.state);
    Point at;
    Point screen;
    const Handle target = MouseTarget(root, event.x, event.y, &at, &screen);
    if (event.button == Button4 || event.button == Button5) {
      if (!press || target == 0) return 0;
      const std::int16_t delta = event.button == Button4 ? kWheelDelta : -kWheelDelta;
      PostMessage(target, WM_MOUSEWHEEL, MakeLParam(static_cast<int>(KeyFlags()), delta),
                  MakeLParam(screen.x, screen.y));
      return 1;
    }
    std::uint32_t vk = 0;
    MsgId down = 0;
    MsgId up = 0;
    MsgId double_click = 0;
    switch (event.button) {
      case Button1:
        vk = VK_LBUTTON;
        down = WM_LBUTTONDOWN;
        up = WM_LBUTTONUP;
        double_click = WM_LBUTTONDBLCLK;
        break;
      case Button2:
        vk = VK_MBUTTON;
        down = WM_MBUTTONDOWN;
        up = WM_MBUTTONUP;
        break;
      case Button3:
        vk = VK_RBUTTON;
        down = WM_RBUTTONDOWN;
        up = WM_RBUTTONUP;
        double_click = WM_RBUTTONDBLCLK;
        break;
      default:
        return 0;
    }
    SetKeyDown(vk, press);
    SetCursorPos(screen);
    PointerNowOver(WindowFromClientPoint(root, {event.x, event.y}));
    if (target == 0) return 0;
    MsgId message = press ? down : up;
    if (press) {
      // A click gives the window the keyboard focus, as clicking into a view does; not so in a
      // popup (a combo box's open list): the control that opened it keeps the focus, whose loss
      // would close the list before the click reached it.
      if (GetCapture() == 0 && GetFocus() != target && TakesFocusOnClick(target)) {
        SetFocus(target);
      }
      const double now = kt::GetClock().MonotonicSeconds();
      const bool twice = last_press.button == event.button && last_press.time >= 0.0 &&
                         (now - last_press.time) * 1000.0 <= kDoubleClickMs &&
                         std::abs(screen.x - last_press.x) <= kDoubleClickDistance &&
                         std::abs(screen.y - last_press.y) <= kDoubleClickDistance;
      if (twice && double_click != 0) {
        message = double_click;
        last_press = {};
      } else {
        last_press = {event.button, now, screen.x, screen.y};
      }
    }
    PostMessage(target, message, KeyFlags(), MakeLParam(at.x, at.y));
    button_posted = true;
    if (!press && event.button == Button3) {
      PostMessage(target, WM_CONTEXTMENU, static_cast<WParam>(target),
                  MakeLParam(screen.x, screen.y));
    }
    return 1;
  }

  // The window that gets the keys typed into the X11 window of `root`.
  Handle KeyTarget(Handle root) {
    // A popup menu that has the mouse has the keys too.
    if (const Window* capture = Window::FromHandle(GetCapture())) {
      if (capture->GetClassName() == "#32768") return capture->GetHandle();
    }
    const Handle focus = GetFocus();
    const Window* frame = Window::FromHandle(root);
    if (frame == nullptr) return 0;
    if (focus != 0 && (focus == root || frame->IsChild(focus))) return focus;
    // Keys typed right after a click into another top-level window reach the X11 window that
    // had the keyboard until the X11 focus follows the click: they go where the focus is now,
    // as the keys typed after a click do (not while the focus waits in a window that is
    // disabled, a message box's owner: those go to the window that has the keyboard). Keys in
    // the presented window (the pointer over it inside its top-level's X11 window) are its own.
    if (root != presented && focus != 0 && TakesInput(focus)) {
      const Window* top = Window::FromHandle(focus)->GetTopLevelParent();
      const auto found = top != nullptr ? shown.find(top->GetHandle()) : shown.end();
      if (found != shown.end() && found->second.viewable &&
          !IsOverrideRedirect(found->second.kind)) {
        return focus;
      }
    }
    if (root == presented && under_pointer != 0) return under_pointer;
    return root;
  }

  // Shift, Ctrl and Alt as the X event's own state says they were held (the state before the
  // event): a key pressed or released while the program did not listen is not taken for held.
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

  int OnKey(Handle root, XKeyEvent& event, bool press, XIC input_context) {
    const KeySym plain = XLookupKeysym(&event, 0);
    std::uint32_t sided = 0;
    const std::uint32_t vk = VirtualKeyOfKeysym(plain, &sided);
    if (vk != 0) {
      TakeModifiers(event.state);
      SetKeyDown(vk, press);
      if (sided != 0) SetKeyDown(sided, press);
    }
    const Handle target = KeyTarget(root);
    if (target == 0 || (!TakesInput(target) && target != GetCapture())) return 0;
    const bool alt = IsKeyDown(VK_MENU);
    int work = 0;
    if (vk != 0) {
      const MsgId message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                  : (alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
      const LParam flags = press ? 1 : static_cast<LParam>(0xC0000001u);
      PostMessage(target, message, vk, flags);
      key_posted = true;
      work = 1;
    }
    if (!press) return work;
    // The text the key types, through the input method when there is one.
    char buffer[64];
    KeySym keysym = NoSymbol;
    int length = 0;
    if (input_context != nullptr) {
      Status status = 0;
      length =
          Xutf8LookupString(input_context, &event, buffer, sizeof buffer - 1, &keysym, &status);
      if (status != XLookupChars && status != XLookupBoth) length = 0;
    } else {
      char latin[8];
      XLookupString(&event, latin, sizeof latin, &keysym, nullptr);
      const std::uint32_t c = CodePointOfKeysym(keysym);
      if (c != 0) PostMessage(target, alt ? WM_SYSCHAR : WM_CHAR, c, 1);
      return c != 0 ? 1 : work;
    }
    for (const std::uint32_t c : CodePoints(buffer, std::max(0, length))) {
      PostMessage(target, alt ? WM_SYSCHAR : WM_CHAR, c, 1);
      work = 1;
    }
    return work;
  }

  // ---- Clipboard ----

  void OnClipboardTextSet(const std::string& text) override {
    clipboard_text = text;
    XSetSelectionOwner(display, clipboard, helper, CurrentTime);
    owns_clipboard = XGetSelectionOwner(display, clipboard) == helper;
    XFlush(display);
  }

  std::optional<std::string> FetchForeignText() override {
    const ::Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None || owner == helper) return std::nullopt;
    XDeleteProperty(display, helper, selection_property);
    XConvertSelection(display, clipboard, utf8_string, selection_property, helper, CurrentTime);
    XFlush(display);
    XEvent event;
    for (int step = 0; step < kSelectionWaitSteps; ++step) {
      if (XCheckTypedWindowEvent(display, helper, SelectionNotify, &event)) {
        if (event.xselection.property == None) return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> text;
        if (XGetWindowProperty(display, helper, selection_property, 0, 1 << 20, True,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8) {
          text = std::string(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) XFree(data);
        return text;
      }
      kt::SleepMs(1);
    }
    kt::Log(kt::LogLevel::kWarning, kLogCategory, "the clipboard's owner did not answer");
    return std::nullopt;
  }

  void OnSelectionRequest(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == clipboard && owns_clipboard) {
      if (request.target == targets) {
        const Atom offered[] = {targets, utf8_string, XA_STRING, text_atom};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
        reply.property = property;
      } else if (request.target == utf8_string || request.target == text_atom ||
                 request.target == XA_STRING) {
        std::string bytes = clipboard_text;
        if (request.target == XA_STRING) {
          // Latin-1 for the old target: characters beyond it become '?'.
          std::string latin;
          for (const std::uint32_t c : CodePoints(bytes.data(), static_cast<int>(bytes.size()))) {
            latin += c <= 0xFF ? static_cast<char>(c) : '?';
          }
          bytes = latin;
        }
        XChangeProperty(display, request.requestor, property,
                        request.target == XA_STRING ? XA_STRING : utf8_string, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
        reply.property = property;
      }
    }
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
  }

  // ---- Events ----

  int HandlePresented(XEvent& event) {
    const Window* window = Window::FromHandle(presented);
    if (window == nullptr) return 0;
    switch (event.type) {
      case ConfigureNotify: {
        // A child window's (a pane's graphics context) is none of the presented window's; a
        // presented child's place and size are its window's (the X11 window follows them).
        if (parent_native != 0 || event.xconfigure.window != native) return 0;
        const int w = event.xconfigure.width;
        const int h = event.xconfigure.height;
        const bool resized = w != width || h != height;
        width = w;
        height = h;
        if (resized) PictureResized();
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
      case LeaveNotify:
        if (event.xcrossing.detail != NotifyInferior && GetCapture() == 0) PointerNowOver(0);
        return 0;
      case Expose:
        return OnPresentedExposed(event.xexpose);
      case MapNotify:
        if (event.xmap.window == native) {
          picture.viewable = true;
          picture.full_paint = true;
          return 0;
        }
        // A child mapped before its reparenting was seen missed its first exposure.
        Watch(event.xmap.window);
        return OnChildShowing(event.xmap.window);
      case UnmapNotify:
        if (event.xunmap.window == native) {
          picture.viewable = false;
          picture.painted = false;
        }
        return 0;
      case CreateNotify:
        if (event.xcreatewindow.parent == native) Watch(event.xcreatewindow.window);
        return 0;
      case ReparentNotify:
        if (event.xreparent.parent == native) Watch(event.xreparent.window);
        return 0;
      case DestroyNotify:
        watched.erase(event.xdestroywindow.window);
        return 0;
      default:
        return HandleInput(presented, event, nullptr);
    }
  }

  // ---- The presented window's picture ----

  // Exposed parts of the presented X11 window get the last picture again; the window of the
  // layer there hears WM_PAINT too (a window drawn by other means than the picture).
  int OnPresentedExposed(const XExposeEvent& event) {
    picture.exposed.push_back(Rect::FromSize(event.x, event.y, event.width, event.height));
    const Handle target =
        WindowFromClientPoint(presented, {event.x + event.width / 2, event.y + event.height / 2});
    if (target == 0 || target == presented) return 0;
    PostMessage(target, WM_PAINT);
    return 1;
  }

  // A child X11 window (a pane's graphics context) shows a picture it may not have (uncovered,
  // resized, just mapped): WM_PAINT to the window of the window layer under it, so that a still
  // scene is drawn again.
  int OnChildShowing(::Window child) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, child, &attributes) == 0) return 0;
    const Point centre{attributes.x + attributes.width / 2, attributes.y + attributes.height / 2};
    const Handle target = WindowFromClientPoint(presented, centre);
    if (target == 0) return 0;
    PostMessage(target, WM_PAINT);
    return 1;
  }

  // Windows put into the presented X11 window tell when they are exposed.
  void Watch(::Window child) {
    if (child == 0 || child == native) return;
    watched.insert(child);
    XSelectInput(display, child, ExposureMask);
  }

  void WatchChildren() {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, native, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) Watch(children[i]);
    if (children != nullptr) XFree(children);
  }

  // The picture's canvas and image follow the presented window's size.
  void PictureResized() {
    if (picture.xid == 0) return;
    picture.place = Rect::FromSize(0, 0, width, height);
    picture.full_paint = true;
    MakeImage(picture);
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

  // Paints the picture again when it changed and puts it (or the exposed parts of the last
  // one) on the presented X11 window. The panes' child windows clip it, and surface windows
  // draw nothing in a display paint. Returns whether anything was put.
  bool RepaintPresented() {
    if (presented == 0 || picture.xid == 0 || !picture.viewable) return false;
    std::vector<long> signature = PictureSignature();
    std::vector<Rect> rects;
    if (picture.full_paint || signature != picture_signature ||
        picture.canvas.Width() != picture.place.Width() ||
        picture.canvas.Height() != picture.place.Height()) {
      picture_signature = std::move(signature);
      picture.full_paint = false;
      picture.exposed.clear();
      picture.canvas.Create(picture.place.Width(), picture.place.Height(),
                            GetSysColor(COLOR_BTNFACE));
      {
        ScopedDisplayPaint display_paint;
        if (!PaintWindow(presented, picture.canvas) || !IsWindow(presented)) return false;
      }
      rects.push_back({0, 0, picture.canvas.Width(), picture.canvas.Height()});
    } else {
      rects.swap(picture.exposed);
    }
    if (rects.empty()) return false;
    Put(picture, rects);
    picture.painted = true;
    return true;
  }

  int HandleInput(Handle root, XEvent& event, XIC input_context) {
    switch (event.type) {
      case MotionNotify:
        return OnMotion(root, event.xmotion.x, event.xmotion.y);
      case ButtonPress:
      case ButtonRelease:
        return OnButton(root, event.xbutton, event.type == ButtonPress);
      case KeyPress:
      case KeyRelease:
        return OnKey(root, event.xkey, event.type == KeyPress, input_context);
      default:
        return 0;
    }
  }

  int HandleShown(Shown& s, XEvent& event) {
    const Window* window = Window::FromHandle(s.handle);
    if (window == nullptr) return 0;
    switch (event.type) {
      case MapNotify:
        s.viewable = true;
        s.full_paint = true;
        return 1;
      case UnmapNotify:
        s.viewable = false;
        s.painted = false;
        return 0;
      case Expose:
        s.exposed.push_back(Rect::FromSize(event.xexpose.x, event.xexpose.y, event.xexpose.width,
                                           event.xexpose.height));
        return 0;
      case ConfigureNotify: {
        // A window manager placed or sized the window: the window follows (synthetic events
        // and windows of the root have screen coordinates).
        Rect place = s.place;
        const int w = event.xconfigure.width;
        const int h = event.xconfigure.height;
        if (event.xconfigure.send_event || !IsOverrideRedirect(s.kind)) {
          int x = event.xconfigure.x;
          int y = event.xconfigure.y;
          if (!event.xconfigure.send_event) {
            ::Window child = 0;
            XTranslateCoordinates(display, s.xid, RootWindow(display, screen), 0, 0, &x, &y,
                                  &child);
          }
          place = Rect::FromSize(x, y, w, h);
        }
        if (place.left == s.place.left && place.top == s.place.top &&
            place.Width() == s.place.Width() && place.Height() == s.place.Height()) {
          return 0;
        }
        const bool resized = w != s.place.Width() || h != s.place.Height();
        s.place = place;
        if (resized) {
          s.full_paint = true;
          MakeImage(s);
        }
        Window* w_window = Window::FromHandle(s.handle);
        // A top-level window's place is a screen point already (its owner is no parent).
        const Window* parent =
            (w_window->GetStyle() & WS_CHILD) != 0 ? w_window->GetParent() : nullptr;
        const Point origin = parent != nullptr
                                 ? parent->ScreenToClient(Point{place.left, place.top})
                                 : Point{place.left, place.top};
        w_window->MoveWindow(Rect::FromSize(origin.x, origin.y, w, h));
        return 1;
      }
      case ClientMessage:
        if (event.xclient.message_type == wm_protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) {
          if (TakesInput(s.handle)) PostMessage(s.handle, WM_CLOSE);
          return 1;
        }
        return 0;
      case FocusIn:
        // The pointer passing by while the focus follows it is no choice of the user's.
        if (event.xfocus.detail == NotifyPointer) return 0;
        if (s.input_context != nullptr) XSetICFocus(s.input_context);
        focused = s.xid;
        {
          // The keyboard came to this window: the layer's focus moves into it.
          const Handle focus = GetFocus();
          if (focus != s.handle && !window->IsChild(focus) && TakesInput(s.handle)) {
            SetFocus(s.handle);
          }
        }
        return 0;
      case FocusOut:
        if (s.input_context != nullptr) XUnsetICFocus(s.input_context);
        return 0;
      case LeaveNotify:
        if (event.xcrossing.detail != NotifyInferior && GetCapture() == 0) PointerNowOver(0);
        return 0;
      default:
        return HandleInput(s.handle, event, s.input_context);
    }
  }

  int Dispatch(XEvent& event) {
    if (XFilterEvent(&event, None)) return 0;
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      return 0;
    }
    if (event.type == SelectionRequest) {
      OnSelectionRequest(event.xselectionrequest);
      return 1;
    }
    if (event.type == SelectionClear) {
      if (event.xselectionclear.selection == clipboard) owns_clipboard = false;
      return 0;
    }
    const ::Window xid = event.xany.window;
    if (presented != 0 && xid == native) return HandlePresented(event);
    if (presented != 0 && event.type == Expose && watched.count(xid) != 0) {
      return OnChildShowing(xid);
    }
    const auto found = by_xid.find(xid);
    if (found == by_xid.end()) return 0;
    const auto s = shown.find(found->second);
    if (s == shown.end()) return 0;
    return HandleShown(s->second, event);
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
  State& s = *state;
  s.display = display;
  s.screen = DefaultScreen(display);
  s.visual = DefaultVisual(display, s.screen);
  s.depth = DefaultDepth(display, s.screen);
  // The windows are placed and kept on this screen.
  SetScreenSize({DisplayWidth(display, s.screen), DisplayHeight(display, s.screen)});
  s.previous_handler = XSetErrorHandler(LogXError);
  s.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  s.wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  s.net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  s.utf8_string = XInternAtom(display, "UTF8_STRING", False);
  s.net_wm_window_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  s.net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  s.net_wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  s.net_wm_state_modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
  s.net_frame_extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  s.clipboard = XInternAtom(display, "CLIPBOARD", False);
  s.targets = XInternAtom(display, "TARGETS", False);
  s.text_atom = XInternAtom(display, "TEXT", False);
  s.selection_property = XInternAtom(display, "KT_SELECTION", False);
  s.type_atoms[Kind::kNormal] = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  s.type_atoms[Kind::kDialog] = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  s.type_atoms[Kind::kPopupMenu] = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  s.type_atoms[Kind::kCombo] = XInternAtom(display, "_NET_WM_WINDOW_TYPE_COMBO", False);
  s.type_atoms[Kind::kTooltip] = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  // Pictures are the canvas's 32-bit pixels: the 24-bit TrueColor layout of the usual servers.
  const bool direct_pixels = s.visual->red_mask == 0xFF0000 && s.visual->green_mask == 0xFF00 &&
                             s.visual->blue_mask == 0xFF && (s.depth == 24 || s.depth == 32) &&
                             ImageByteOrder(display) == LSBFirst;
  if (!direct_pixels) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the display's visual is not 24-bit TrueColor: windows are shown without pictures");
  }
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  if (direct_pixels && XShmQueryExtension(display) &&
      XQueryExtension(display, "MIT-SHM", &opcode, &event_base, &error_base)) {
    s.shm_available = true;
    g_shm_major = static_cast<unsigned char>(opcode);
  }
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  s.helper = XCreateWindow(display, RootWindow(display, s.screen), -10, -10, 1, 1, 0, 0, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
  // The input method turns key presses into text (also composed and non-ASCII text). The
  // process locale is left alone: the lookup answers UTF-8 whatever it is.
  XSetLocaleModifiers("");
  s.input_method = XOpenIM(display, nullptr, nullptr, nullptr);
  if (s.input_method == nullptr) {
    XSetLocaleModifiers("@im=none");
    s.input_method = XOpenIM(display, nullptr, nullptr, nullptr);
  }
  if (s.input_method == nullptr) {
    kt::Log(kt::LogLevel::kInfo, kLogCategory,
            "no X input method: text is looked up from the key symbols");
  }
  SetClipboardBridge(&s);
  // The connection's input ends the loop's waits (kt::WaitForInput): a click is taken at once,
  // not at the end of a wait's slice. Events already read into Xlib's queue count too.
  s.wake_source = kt::AddWakeSource(
      ConnectionNumber(display), [display] { return XEventsQueued(display, QueuedAlready) > 0; });
  return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(state)));
}

X11Presenter::~X11Presenter() {
  State& s = *state_;
  s.Release();
  for (auto& [handle, shown] : s.shown) s.DestroyShown(shown);
  s.shown.clear();
  if (s.input_method != nullptr) XCloseIM(s.input_method);
  if (s.helper != 0) XDestroyWindow(s.display, s.helper);
  XSync(s.display, False);
  kt::RemoveIoWatch(s.wake_source);
  XCloseDisplay(s.display);
  g_shm_major = 0;
}

bool X11Presenter::Present(Handle handle) {
  State& s = *state_;
  if (handle == s.presented && s.native != 0) return true;
  s.Release();
  const Window* window = Window::FromHandle(handle);
  if (window == nullptr) return handle == 0;
  // A top-level window shown on its own so far is the presented one from now on.
  if (const auto found = s.shown.find(handle); found != s.shown.end()) {
    s.DestroyShown(found->second);
    s.shown.erase(found);
  }
  const Rect client = window->GetClientRect();
  s.width = std::max(1, client.Width());
  s.height = std::max(1, client.Height());
  // A child window of a top-level window on the display is shown inside that window's X11
  // window, at its place.
  ::Window parent_native = RootWindow(s.display, s.screen);
  s.offset = {};
  if ((window->GetStyle() & WS_CHILD) != 0 && s.show_top_levels) {
    const Window* top = const_cast<Window*>(window)->GetTopLevelParent();
    if (top != nullptr && top != window && top->IsWindowVisible()) {
      if (s.shown.count(top->GetHandle()) == 0) s.Sync();
      if (const auto found = s.shown.find(top->GetHandle());
          found != s.shown.end() && found->second.xid != 0) {
        parent_native = found->second.xid;
        s.parent_native = parent_native;
        s.parent = top->GetHandle();
        s.offset = s.OffsetInParent(*window);
      }
    }
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(s.display, s.screen);
  attributes.event_mask = s.InputMask() | SubstructureNotifyMask;
  s.native = XCreateWindow(s.display, parent_native, s.offset.x, s.offset.y,
                           static_cast<unsigned int>(s.width), static_cast<unsigned int>(s.height),
                           0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attributes);
  if (s.native == 0) return false;
  XSetWMProtocols(s.display, s.native, &s.wm_delete, 1);
  XClassHint class_hint;
  class_hint.res_name = const_cast<char*>("kinetra");
  class_hint.res_class = const_cast<char*>("Kinetra");
  XSetClassHint(s.display, s.native, &class_hint);
  const Atom type = s.type_atoms[Kind::kNormal];
  XChangeProperty(s.display, s.native, s.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  s.SetProcessId(s.native);
  s.presented = handle;
  s.title = "\x01";  // differs from every title: the first Poll sets it
  s.mapped = false;
  s.picture.handle = handle;
  s.picture.xid = s.native;
  s.PictureResized();
  s.FollowTitle(*window);
  s.FollowShown(*window);
  s.WatchChildren();
  XSync(s.display, False);
  SetNativeWindow(handle, s.native);
  return true;
}

Handle X11Presenter::GetPresented() const { return state_->presented; }

std::uint64_t X11Presenter::GetNativeWindow() const { return state_->native; }

void X11Presenter::ShowTopLevelWindows(bool on) { state_->show_top_levels = on; }

std::uint64_t X11Presenter::NativeWindowOf(Handle window) const {
  const State& s = *state_;
  if (window != 0 && window == s.presented) return s.native;
  const auto found = s.shown.find(window);
  return found != s.shown.end() ? found->second.xid : 0;
}

bool X11Presenter::IsOnScreen(Handle window) const {
  const auto found = state_->shown.find(window);
  return found != state_->shown.end() && found->second.viewable && found->second.painted;
}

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
  // New and changed windows first, so that their events of this poll find them; the round
  // trip brings every event the server made so far.
  handled += s.Sync();
  XSync(s.display, False);
  s.key_posted = false;
  s.button_posted = false;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    handled += s.Dispatch(event);
    // One key message per poll: it is handled before later events change the key state. One
    // button message per poll: it is handled before the next one finds its window.
    if (s.key_posted || s.button_posted) break;
  }
  handled += s.PostHover();
  // What the events changed (a window mapped, exposed, moved) is on the display before the
  // next poll.
  handled += s.Sync();
  XFlush(s.display);
  return handled;
}

int X11Presenter::Update() {
  const int work = state_->Sync();
  XFlush(state_->display);
  return work;
}

bool X11Presenter::CloseRequested() const { return state_->close_requested; }

void X11Presenter::ClearCloseRequest() { state_->close_requested = false; }

X11Presenter::Statistics X11Presenter::GetStatistics() const { return state_->statistics; }

bool X11Presenter::UsesSharedMemory() const { return state_->shm_available; }

void X11Presenter::SetPresentedListener(std::function<void(Handle window)> listener) {
  state_->presented_listener = std::move(listener);
}

}  // namespace kt::ui
