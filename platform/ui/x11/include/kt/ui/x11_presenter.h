// KtUiX11: shows a window of the headless window system on an X11 display. The window system
// itself stays headless; the presenter makes one decorated, resizable top-level X11 window for a
// chosen window (the scene window) and keeps the two together:
//   - the X11 window follows the window's title (a window inside another, the scene window in
//     the host's main window, shows "<main window's title> - <its own>"), size and shown state;
//   - the window layer's own picture of the window (split bars, borders, the current view's red
//     border; not the panes' pictures, which their graphics contexts draw) is painted onto the
//     X11 window whenever it was exposed or a window of the tree moved, changed its text or
//     visibility, or was invalidated;
//   - an exposed graphics context inside the X11 window (a pane that was uncovered or resized)
//     sends WM_PAINT to the window under it, so that its picture is drawn again;
//   - a new size of the X11 window (ConfigureNotify) moves the window (MoveWindow, WM_SIZE), so
//     that its children lay out again;
//   - the close box (WM_DELETE_WINDOW) is reported (CloseRequested);
//   - mouse and keys become the window system's messages, posted to the innermost visible window
//     under the pointer (the capture window while one is set; keys to the focus window): buttons
//     and motion with the button state (MK_ flags), the wheel, double clicks (two presses within
//     the double-click time and distance, timed with kt::GetClock()), WM_MOUSELEAVE for windows
//     that asked for it (TrackMouseEvent), WM_CONTEXTMENU after a right click, and keys as
//     virtual-key codes (table below) with their down state where GetAsyncKeyState reads it.
//     Shift, Ctrl and Alt are taken from each X event's own state, and a Poll stops after the
//     first key it posts: the key message is handled before later X events change the key
//     state (a quick Ctrl+1 whose release arrives in the same batch keeps its Ctrl).
// Graphics contexts made as children of the presented window (kt/ui/native.h names its X11
// window) select no input of their own, so their events reach the presenter.
//
// Keysym -> virtual key: letters -> 'A'-'Z', digits -> '0'-'9', keypad digits -> 0x60-0x69,
// F1-F12 -> 0x70-0x7B, BackSpace 8, Tab 9, Return and KP_Enter 13, Pause 19, Escape 27, space 32,
// Prior 33, Next 34, End 35, Home 36, Left 37, Up 38, Right 39, Down 40, Insert 45, Delete 46,
// KP_Add 0x6B, KP_Subtract 0x6D, KP_Multiply 0x6A, KP_Divide 0x6F, plus/equal 0xBB, minus 0xBD,
// comma 0xBC, period 0xBE; Shift_L/Shift_R -> 16 (down state also 160/161), Control_L/Control_R
// -> 17 (162/163), Alt_L/Alt_R -> 18 (164/165). Other keys give no message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kt/ui/types.h"

namespace kt::ui {

// The virtual-key code of an X11 keysym (0 for keys without one), and the left/right key code
// whose down state goes with it (0 for none).
std::uint32_t VirtualKeyOfKeysym(unsigned long keysym, std::uint32_t* sided = nullptr);

class X11Presenter {
 public:
  // Opens the display ("" : DISPLAY). Null, with the reason in *error, when it cannot be opened.
  static std::unique_ptr<X11Presenter> Open(const std::string& display_name, std::string* error);
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // Shows the window (0: none) as a top-level X11 window; the one shown before is let go.
  bool Present(Handle window);
  Handle GetPresented() const;
  // The X11 window of the presented window (0: none).
  std::uint64_t GetNativeWindow() const;

  // Reads the display's events without blocking and follows the presented window's title, size
  // and shown state. Returns the number of events handled (messages posted count as work).
  int Poll();

  // The user closed the X11 window.
  bool CloseRequested() const;
  void ClearCloseRequest();

  // The double-click time (ms) and distance (pixels) of the input translation.
  static constexpr int kDoubleClickMs = 500;
  static constexpr int kDoubleClickDistance = 4;

 private:
  struct State;
  explicit X11Presenter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kt::ui
