// Shared state of the window system (one per process, used on the user-interface thread).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kt/ui/window.h"

namespace kt::ui {

// The screen of a run without a display (a presenter sets its display's size).
constexpr int kDefaultScreenWidth = 1920;
constexpr int kDefaultScreenHeight = 1080;

class WindowSystem {
 public:
  static WindowSystem& Get();

  struct Timer {
    Handle window;
    std::uint32_t id;
    std::uint32_t period_ms;
    double due;
  };

  Handle NewHandle() { return next_handle++; }
  Window* Find(Handle h) const {
    auto it = windows.find(h);
    return it == windows.end() ? nullptr : it->second;
  }
  bool IsAlive(const Window* w) const { return alive.count(w) != 0; }
  void Unlink(Window& w);
  void FireDueTimers();
  void KillTimersOf(Handle h);
  static LResult Dispatch(Window* w, const Message& m);
  // Moves the window (handle and base state) from one object to another (subclassing).
  static void TransferWindow(Window& from, Window& to);
  // True when a timer belongs to the window or one of its descendants.
  bool HasTimerIn(Handle root) const;

  std::unordered_map<Handle, Window*> windows;
  std::unordered_set<const Window*> alive;
  std::vector<Handle> top_level;  // z-order, topmost first
  Handle next_handle = 0x10010;
  std::mutex queue_mutex;
  std::deque<Message> queue;
  bool quit = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  Handle focus = 0;
  Handle capture = 0;
  Handle main_window = 0;
  Handle hot = 0;
  std::set<std::uint32_t> keys_down;
  std::uint64_t key_presses = 0;  // keys pressed (not repeated) since the start
  Point cursor;
  Size screen{kDefaultScreenWidth, kDefaultScreenHeight};
  std::map<std::string, WindowFactory> classes;  // lower-case names
  std::set<std::string> builtin_classes;
  CommandTarget* app_target = nullptr;
  std::map<Handle, std::uint32_t> mouse_tracking;
  std::map<Handle, std::uint32_t> mouse_hover_ms;
  // Update regions of top-level windows (their client coordinates).
  std::map<Handle, std::vector<Rect>> update_regions;
};

// Resets of the other parts (called by ResetWindowSystem).
void ResetClipboardState();
void ResetDialogLayoutRegistry();

// printf-style formatting of one number with a checked format (only one floating-point
// conversion is accepted; anything else falls back to "%g").
std::string FormatNumberSafe(const std::string& format, double value);

// Marks a popup menu as a menu bar's (TPM_KT_MENUBAR: Left and Right lead to its neighbours).
void MarkMenuBarMenu(Handle popup_menu);

// Lower-case ASCII copy.
std::string LowerName(const std::string& s);

// RunModalLoop for a popup (a menu, which holds the mouse and the keys while it is open): its
// owners stay enabled, so they look as before while it is open.
bool RunPopupLoop(Handle window, const std::function<bool()>& done);

}  // namespace kt::ui
