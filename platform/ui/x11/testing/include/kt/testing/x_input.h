// Input as a user makes it, for the tests that drive windows on an X display: the pointer moved,
// buttons and keys pressed and text typed through the XTest extension, from a display
// connection of the test's own. Include it last: the X11 headers define macros (None, Bool,
// Status) that other headers use as names.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kt::testing {

// Whether the display takes synthetic input (the XTest extension).
bool HasXTest(Display* display);

// Keys go to the window under the pointer: a window of an earlier test on the same server may
// have taken the focus and left it at None when it went.
void FocusUnderPointer(Display* display);

// Lets go of the keys and pointer buttons the server still holds down: an earlier test on the
// same server that ended in the middle of a chord or a drag leaves them pressed, and every later
// click or wheel turn would arrive with them. Returns what was let go ("Button1, key 37"),
// empty when nothing was held.
std::string ReleaseHeldInput(Display* display);

// The root (screen) point of a point of the window.
std::pair<int, int> RootPointOf(Display* display, ::Window window, int x, int y);

// Single events, queued on the connection and not synchronised: events sent one after the
// other arrive together, as a user's fast input does.
void FakeMotion(Display* display, int root_x, int root_y);
void FakeButton(Display* display, unsigned int button, bool press);
void FakeKey(Display* display, KeySym keysym, bool press);

// A key's press or release.
struct KeyEvent {
  KeySym keysym;
  bool press;
};
// Keys typed at once (a chord such as Ctrl+1 typed fast): every event is sent before the
// display is synchronised, so that all of them arrive before the first is handled.
void FakeKeysAtOnce(Display* display, std::initializer_list<KeyEvent> events);

// The pointer moved to the screen point; returns once the server has it there. While a button
// is held it goes one pixel towards the point first: a window manager that takes a press first
// (click to focus) passes it on where the pointer is by then.
void MoveTo(Display* display, int x, int y);
// A click of the button at the screen point (the pointer moves there first); returns once the
// server has let go of the button, so that a window manager that takes each click first has
// passed it on before the next input (a key would overtake it, a move would carry it along).
void ClickAt(Display* display, int x, int y, unsigned int button = 1);
// `count` clicks of the button at once at the screen point: a double click (2 of button 1), the
// wheel turned by notches (button 4 up, 5 down); returns as ClickAt does.
void ClicksAt(Display* display, int x, int y, unsigned int button, int count);
// A key pressed and let go, with Shift held when `shift`.
void PressKeysym(Display* display, KeySym keysym, bool shift = false);
// A key pressed and let go while a modifier is held (Alt+F4: XK_Alt_L, XK_F4).
void PressKeysymWith(Display* display, KeySym modifier, KeySym keysym);
// Types ASCII text: each character's key, with Shift where the key's first level is not it.
// Returns the characters that no key of the keyboard types (not typed), empty when all were.
std::string TypeText(Display* display, const std::string& text);

// The close box of a top-level window, pressed as a window manager passes it on
// (WM_DELETE_WINDOW).
void SendCloseBox(Display* display, ::Window window);

// A window of another program over the screen's top left corner (override-redirect: no window
// manager moves it), mapped on top; RemoveCover unmaps and destroys it, and what it covered is
// exposed.
::Window MapCover(Display* display, unsigned int width, unsigned int height);
void RemoveCover(Display* display, ::Window cover);

// Whether the window is mapped and viewable.
bool IsMapped(Display* display, ::Window window);
// Whether the display's keyboard focus is on the window.
bool HasKeyboardFocus(Display* display, ::Window window);

// Input to windows that this process itself presents on the display (its window system and an
// X11 presenter): every step synchronises the connection and then runs `turn`, one turn of the
// test's loop (the presenter reads the display's events, the window system handles the messages
// they made), so that the input has arrived where it went when the step returns.
class PresentedInput {
 public:
  // `settle_turns`: the turns that a step of input runs before it returns.
  PresentedInput(std::function<void()> turn, int settle_turns);
  ~PresentedInput();
  PresentedInput(const PresentedInput&) = delete;
  PresentedInput& operator=(const PresentedInput&) = delete;

  // Opens the connection (with its keyboard focus under the pointer); false without a display
  // or XTest.
  bool Open();
  Display* display() const { return display_; }

  // Runs turns until the condition holds (at most 400 turns, 5 ms apart).
  bool WaitFor(const std::function<bool()>& condition);
  // Runs the turns a step of input runs.
  void Settle();
  // The pointer moved to a point of the window.
  void MoveTo(::Window window, int x, int y);
  void Button(unsigned int button, bool press);
  void Key(KeySym keysym, bool press);

 private:
  std::function<void()> turn_;
  int settle_turns_;
  Display* display_ = nullptr;
};

}  // namespace kt::testing
