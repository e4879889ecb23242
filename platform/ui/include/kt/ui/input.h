// A user's input beyond the headless layer's own: the messages and keys a display delivers, text
// on the clipboard (also the display's clipboard), and the state of a popup menu that a user
// answers. A presenter (KtUiX11) and the controls use them; nothing here talks to a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kt/ui/types.h"

namespace kt::ui {

// Messages (the usual values).
constexpr MsgId WM_CANCELMODE = 0x001F;  // ends a mode that has the mouse (a drag, a menu)
constexpr MsgId WM_SYSCHAR = 0x0106;     // a character typed with Alt held
constexpr MsgId WM_CUT = 0x0300;
constexpr MsgId WM_COPY = 0x0301;
constexpr MsgId WM_PASTE = 0x0302;
constexpr std::uint32_t VK_INSERT = 0x2D;

// The number of key presses (a key that went down; not its repeats) the window system has seen
// (SetKeyDown), whichever window they went to: a key alone (Alt that opens the menu bar) is told
// from a chord whose other key went to another window.
std::uint64_t GetKeyPressCount();

// Text on the clipboard, UTF-8 (CF_TEXT and CF_UNICODETEXT both hold it as UTF-8 bytes).
// SetClipboardText replaces the clipboard's content; GetClipboardText asks the display's
// clipboard when another program owns it (see ClipboardBridge).
void SetClipboardText(const std::string& text);
std::optional<std::string> GetClipboardText();

// The display's clipboard: a presenter (KtUiX11) installs a bridge so that text copied here can
// be pasted in other programs and the other way round. Not owned; null removes it.
class ClipboardBridge {
 public:
  virtual ~ClipboardBridge() = default;
  // The program's clipboard text changed (the display's clipboard is to offer it).
  virtual void OnClipboardTextSet(const std::string& text) = 0;
  // The text of the display's clipboard when another program owns it; nullopt when this
  // program owns it (its own text is used) or there is none.
  virtual std::optional<std::string> FetchForeignText() = 0;
};
void SetClipboardBridge(ClipboardBridge* bridge);
ClipboardBridge* GetClipboardBridge();

// The window class of the window that has the mouse while a user drags (DoDragDrop with a user
// at the display, kt/ui/modal.h): hidden, at the screen's origin, so its client points are
// screen points.
constexpr const char* kDragTrackerClass = "KtDragTracker";

// A popup menu (PopupMenuWindow) that a user answers: the mouse and keys choose an item of it or
// of its sub-menus, or dismiss it. Done when an item was chosen or it was dismissed (asked of
// the first menu of a chain of sub-menus); the choice is 0 when dismissed.
bool IsPopupMenuDone(Handle popup_menu);
std::uint32_t GetPopupMenuChoice(Handle popup_menu);
void DismissPopupMenu(Handle popup_menu);
// A menu bar's menu (TrackPopupMenu with TPM_KT_MENUBAR) that the user left by the keys for its
// neighbour: -1 Left, 1 Right, 0 none. Taking it clears it; TrackPopupMenu clears it as it
// starts.
int TakePopupMenuSidestep();

// How far the mouse moves with the button held on a tree item before a drag begins.
constexpr int kDragDistance = 4;

}  // namespace kt::ui
