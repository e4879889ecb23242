#include "kt/testing/x_input.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

namespace kt::testing {

namespace {

// A window manager whose mouse binding takes a click into a window first (openbox's default
// one: focus and raise on a press) grabs the button synchronously: the server holds the
// pointer's events until the manager has handled the press and passes it on (ReplayPointer).
// The click then arrives where the pointer is at that moment, not where it was pressed, and
// keys, which the grab does not hold, overtake it (and go to the window that had the keyboard
// before). A user's hand is slower than the manager; input made here waits for the server as
// the hand does: after a click until the server has let go of its button (the click reached
// its window), after a move until the server's pointer is where it was sent. Without such a
// manager both hold at once.
constexpr int kDeliveryWaitMs = 20000;

struct PointerNow {
  int x = 0, y = 0;
  unsigned int mask = 0;
};

PointerNow QueryPointer(Display* display) {
  PointerNow now;
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &now.x, &now.y, &x, &y,
                &now.mask);
  return now;
}

// Waits (bounded) until the server's pointer state meets the condition.
template <typename Condition>
void WaitForPointer(Display* display, Condition done) {
  for (int waited = 0; waited < kDeliveryWaitMs && !done(QueryPointer(display)); ++waited) {
    usleep(1000);
  }
}

// The screen point the server puts the pointer at when it is sent to (x, y).
std::pair<int, int> OnScreen(Display* display, int x, int y) {
  const int screen = DefaultScreen(display);
  return {std::clamp(x, 0, DisplayWidth(display, screen) - 1),
          std::clamp(y, 0, DisplayHeight(display, screen) - 1)};
}

// Moves the pointer and waits until the server has it there (every earlier pointer event has
// been delivered then).
void MoveAndWait(Display* display, int x, int y) {
  const auto [to_x, to_y] = OnScreen(display, x, y);
  FakeMotion(display, to_x, to_y);
  XSync(display, False);
  WaitForPointer(display,
                 [&, to_x = to_x, to_y = to_y](const PointerNow& now) {
                   return now.x == to_x && now.y == to_y;
                 });
}

}  // namespace

bool HasXTest(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != 0;
}

void FocusUnderPointer(Display* display) {
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

std::string ReleaseHeldInput(Display* display) {
  std::string released;
  const auto add = [&](const std::string& what) {
    released += (released.empty() ? "" : ", ") + what;
  };
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                &mask);
  for (unsigned int button = 1; button <= 5; ++button) {
    if ((mask & (Button1Mask << (button - 1))) == 0) continue;
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    add("Button" + std::to_string(button));
  }
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (int code = 8; code < 256; ++code) {
    if ((keys[code / 8] & (1 << (code % 8))) == 0) continue;
    XTestFakeKeyEvent(display, static_cast<unsigned int>(code), False, CurrentTime);
    add("key " + std::to_string(code));
  }
  XSync(display, False);
  return released;
}

std::pair<int, int> RootPointOf(Display* display, ::Window window, int x, int y) {
  int root_x = 0, root_y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                        &child);
  return {root_x, root_y};
}

void FakeMotion(Display* display, int root_x, int root_y) {
  XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
}

void FakeButton(Display* display, unsigned int button, bool press) {
  XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
}

void FakeKey(Display* display, KeySym keysym, bool press) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False,
                    CurrentTime);
}

void FakeKeysAtOnce(Display* display, std::initializer_list<KeyEvent> events) {
  for (const KeyEvent& event : events) FakeKey(display, event.keysym, event.press);
  XSync(display, False);
}

void MoveTo(Display* display, int x, int y) {
  const PointerNow now = QueryPointer(display);
  const auto [to_x, to_y] = OnScreen(display, x, y);
  // A press a window manager may still hold (a drag's start) arrives where the pointer is when
  // it is passed on: one pixel towards the point first, so that it arrives (nearly) where it
  // was made.
  constexpr unsigned int kButtons = Button1Mask | Button2Mask | Button3Mask;
  if ((now.mask & kButtons) != 0 && (now.x != to_x || now.y != to_y)) {
    MoveAndWait(display, now.x + (to_x > now.x) - (to_x < now.x),
                now.y + (to_y > now.y) - (to_y < now.y));
  }
  MoveAndWait(display, to_x, to_y);
}

void ClickAt(Display* display, int x, int y, unsigned int button) {
  ClicksAt(display, x, y, button, 1);
}

void ClicksAt(Display* display, int x, int y, unsigned int button, int count) {
  FakeMotion(display, x, y);
  for (int i = 0; i < count; ++i) {
    FakeButton(display, button, true);
    FakeButton(display, button, false);
  }
  XSync(display, False);
  // The click reached its window once the server has let go of the button.
  const unsigned int held = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
  WaitForPointer(display, [held](const PointerNow& now) { return (now.mask & held) == 0; });
}

void PressKeysym(Display* display, KeySym keysym, bool shift) {
  if (shift) FakeKey(display, XK_Shift_L, true);
  FakeKey(display, keysym, true);
  FakeKey(display, keysym, false);
  if (shift) FakeKey(display, XK_Shift_L, false);
  XSync(display, False);
}

void PressKeysymWith(Display* display, KeySym modifier, KeySym keysym) {
  FakeKey(display, modifier, true);
  PressKeysym(display, keysym);
  FakeKey(display, modifier, false);
  XSync(display, False);
}

std::string TypeText(Display* display, const std::string& text) {
  std::string untyped;
  for (const char c : text) {
    KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
    if (c == ' ') keysym = XK_space;
    const KeyCode key = XKeysymToKeycode(display, keysym);
    if (key == 0) {
      untyped += c;
      continue;
    }
    const bool shift = XkbKeycodeToKeysym(display, key, 0, 0) != keysym;
    PressKeysym(display, keysym, shift);
  }
  return untyped;
}

void SendCloseBox(Display* display, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

::Window MapCover(Display* display, unsigned int width, unsigned int height) {
  const ::Window cover =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  XChangeWindowAttributes(display, cover, CWOverrideRedirect, &attributes);
  XMapRaised(display, cover);
  XSync(display, False);
  return cover;
}

void RemoveCover(Display* display, ::Window cover) {
  XUnmapWindow(display, cover);
  XDestroyWindow(display, cover);
}

bool IsMapped(Display* display, ::Window window) {
  XWindowAttributes attributes;
  return window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

bool HasKeyboardFocus(Display* display, ::Window window) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == window;
}

PresentedInput::PresentedInput(std::function<void()> turn, int settle_turns)
    : turn_(std::move(turn)), settle_turns_(settle_turns) {}

PresentedInput::~PresentedInput() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool PresentedInput::Open() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr || !HasXTest(display_)) return false;
  FocusUnderPointer(display_);
  return true;
}

bool PresentedInput::WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 400; ++i) {
    XSync(display_, False);
    turn_();
    if (condition()) return true;
    usleep(5000);
  }
  return false;
}

void PresentedInput::Settle() {
  for (int i = 0; i < settle_turns_; ++i) {
    XSync(display_, False);
    usleep(5000);
    turn_();
  }
}

void PresentedInput::MoveTo(::Window window, int x, int y) {
  const auto [root_x, root_y] = RootPointOf(display_, window, x, y);
  FakeMotion(display_, root_x, root_y);
  Settle();
}

void PresentedInput::Button(unsigned int button, bool press) {
  FakeButton(display_, button, press);
  Settle();
}

void PresentedInput::Key(KeySym keysym, bool press) {
  FakeKey(display_, keysym, press);
  Settle();
}

}  // namespace kt::testing
