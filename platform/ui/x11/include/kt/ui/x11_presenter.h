// KtUiX11: shows the windows of the headless window system on an X11 display. The window system
// itself stays headless; the presenter makes X11 windows for its windows and keeps the two
// together at every Poll (the display's screen size is the window system's, SetScreenSize, so
// that windows are placed and kept on it; a window manager's move of a top-level window moves
// the window to that screen point, also for a window that has an owner):
//   - every visible top-level window (with ShowTopLevelWindows) gets an X11 window of its own,
//     with the type of its kind (_NET_WM_WINDOW_TYPE: NORMAL for frames, DIALOG for dialogs and
//     message boxes, which are transient for their owner's X11 window, POPUP_MENU for popup
//     menus, COMBO for a combo box's open list and TOOLTIP for tooltips; the last three are
//     override-redirect), placed, sized, titled, shown and hidden as the window is, and destroyed
//     with it; a window that has a native window of another maker (kt/ui/native.h: a
//     full-screen view's graphics context, which is its whole picture) gets none, and the one
//     made before that is destroyed;
//   - its pixels are the window layer's own paint (kt/ui/canvas.h): the damage of the window
//     (its update region) is painted into the window's canvas and put on the display, with
//     MIT-SHM shared-memory images where the server offers them (XPutImage otherwise); Expose
//     puts the exposed part of the last picture again;
//   - a window chosen with Present (the scene window) gets a decorated, resizable X11 window that
//     follows its title (a window inside another, the scene window in the host's main window,
//     shows "<main window's title> - <its own>"), size and shown state; a new size of that X11
//     window (ConfigureNotify) moves the window (MoveWindow, WM_SIZE), so that its children lay
//     out again; its 3D panes are graphics contexts in X11 child windows (kt/ui/native.h), and
//     the window layer's own picture of the window (split bars, borders, the current view's red
//     border; the panes draw nothing in it) is painted again whenever a window of its tree
//     moved, changed its text or visibility, or was invalidated, and put again where the X11
//     window was exposed; an exposed or newly mapped child window (a pane that was uncovered or
//     resized) sends WM_PAINT to the window under it, so that a still scene is drawn again;
//     the presented X11 window stays just above the X11 window of the top-level window it sits
//     in whenever that one is mapped (dialogs mapped later are above both);
//   - the close box (WM_DELETE_WINDOW) of the presented window is reported (CloseRequested); that
//     of a top-level window sends it WM_CLOSE (a dialog: IDCANCEL);
//   - mouse and keys become the window system's messages: mouse messages go to the innermost
//     visible window under the pointer, passing through group boxes to the controls inside them
//     (the capture window while one is set, in its client coordinates; a popup menu with the
//     mouse also grabs the X11 pointer), never to a disabled window or into a window whose
//     top-level window is disabled (a modal dialog's owner):
//     buttons and motion with the button state (MK_ flags), the wheel, double clicks (two presses
//     within the double-click time and distance, timed with kt::GetClock()), the hot window,
//     WM_MOUSEHOVER (the pointer rested on the window for its hover time) and WM_MOUSELEAVE for
//     windows that asked for them (TrackMouseEvent), WM_CONTEXTMENU after a right
//     click; keys go to the focus window of the X11 window that has the keyboard (to a popup menu
//     that has the mouse; to the focus window in another shown, enabled top-level window when a
//     click took the focus there and the keys came before the X11 focus followed it), as virtual-key codes (table below) with their down state where
//     GetAsyncKeyState reads it, WM_SYSKEYDOWN while Alt is held, and the text they type as
//     WM_CHAR (WM_SYSCHAR with Alt) with the Unicode code point, looked up through the X input
//     method (Xutf8LookupString), so that composed and non-ASCII text arrives whole; Shift,
//     Ctrl and Alt are taken from each X event's own state, and a Poll stops after the first
//     key message it posts, so that the message is handled before later X events change the
//     key state (a quick Ctrl+1 whose release arrives in the same batch keeps its Ctrl);
//   - the X11 keyboard focus follows the window layer's focus to its top-level window;
//   - the CLIPBOARD selection carries the window layer's clipboard text (kt/ui/clipboard.h) as
//     UTF-8 to and from other programs.
// Graphics contexts made as children of a presented window (kt/ui/native.h names its X11
// window) select no input of their own, so their events reach the presenter.
//
// Keysym -> virtual key: letters -> 'A'-'Z', digits -> '0'-'9', keypad digits -> 0x60-0x69,
// F1-F12 -> 0x70-0x7B, BackSpace 8, Tab 9, Return and KP_Enter 13, Pause 19, Escape 27, space 32,
// Prior 33, Next 34, End 35, Home 36, Left 37, Up 38, Right 39, Down 40, Insert 45, Delete 46,
// KP_Add 0x6B, KP_Subtract 0x6D, KP_Multiply 0x6A, KP_Divide 0x6F, plus/equal 0xBB, minus 0xBD,
// comma 0xBC, period 0xBE; Shift_L/Shift_R -> 16 (down state also 160/161), Control_L/Control_R
// -> 17 (162/163), Alt_L/Alt_R -> 18 (164/165). Other keys give no key message (their text
// still arrives as WM_CHAR).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kt/ui/types.h"

namespace kt::ui {

// The virtual-key code of an X11 keysym (0 for keys without one), and the left/right key code
// whose down state goes with it (0 for none).
std::uint32_t VirtualKeyOfKeysym(unsigned long keysym, std::uint32_t* sided = nullptr);
// The Unicode code point a keysym types without an input method (Latin-1 keysyms and the
// 0x01000000 + code point keysyms; 0 for none).
std::uint32_t CodePointOfKeysym(unsigned long keysym);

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

  // Shows every visible top-level window of the window system as an X11 window of its own.
  void ShowTopLevelWindows(bool on);
  // The X11 window that shows `window` (a top-level window or the presented one); 0 when none.
  std::uint64_t NativeWindowOf(Handle window) const;
  // Whether the X11 window of `window` is mapped and has been painted once.
  bool IsOnScreen(Handle window) const;

  // Reads the display's events without blocking, follows the windows and puts their damage on
  // the display. Returns the number of events handled (messages posted count as work).
  int Poll();
  // Follows the windows and puts their damage on the display without reading events (after the
  // messages of a poll were dispatched, so that their effect shows at once).
  int Update();

  // The user closed the presented X11 window.
  bool CloseRequested() const;
  void ClearCloseRequest();

  // Pictures put on the display.
  struct Statistics {
    std::uint64_t puts = 0;        // rectangles put
    std::uint64_t pixels = 0;      // pixels put
    std::uint64_t shared_puts = 0; // of them through shared memory
  };
  Statistics GetStatistics() const;
  // Whether pictures go through MIT-SHM shared memory (false: XPutImage over the connection).
  bool UsesSharedMemory() const;
  // Called after damage of a window was put on the display and the server has it (XSync).
  void SetPresentedListener(std::function<void(Handle window)> listener);

  // The double-click time (ms) and distance (pixels) of the input translation.
  static constexpr int kDoubleClickMs = 500;
  static constexpr int kDoubleClickDistance = 4;

 private:
  struct State;
  explicit X11Presenter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kt::ui
