// Windows, messages, message maps, command routing and timers of the headless window system.
//
// A window is a C++ object (a Window or a subclass) with an integer handle. Windows form a tree
// (parent, children in z-order), carry a class name, a text, a style, an id and a rectangle, and
// receive messages: synchronously through SendMessage, or through the posted queue that the
// host's main loop (RunMessageLoop) or a test (PumpMessages) pumps. Handlers are registered per
// C++ class in a MessageMap, by message id, by command id or command range, by control
// notification, and for command user-interface updates. Timers run on kt::GetClock(): a due
// timer posts WM_TIMER when the queue is pumped, so a test advances a FakeClock and pumps.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/types.h"

namespace kt::ui {

class Canvas;
class CommandTarget;
class Menu;
class Window;

// The header of every WM_NOTIFY record; lparam points to it (or to a record that starts with it).
struct NotifyHeader {
  Handle from = 0;
  std::uint32_t id = 0;
  std::uint32_t code = 0;
};

// The extra argument of OnCmdMsg for CN_NOTIFY.
struct NotifyArgs {
  const NotifyHeader* header = nullptr;
  LResult* result = nullptr;
};

// Given to OnCmdMsg to ask whether a handler exists without running it.
struct HandlerInfo {
  CommandTarget* target = nullptr;
};

// One command user-interface update: the update handler sets what it wants; what it left alone
// stays unset. Menus and toolbars apply the result to their items (see menu.h).
class CmdUI {
 public:
  explicit CmdUI(std::uint32_t id) : id_(id) {}
  virtual ~CmdUI() = default;

  std::uint32_t id() const { return id_; }
  virtual void Enable(bool on = true) { enabled = on; }
  virtual void SetCheck(int check = 1) { this->check = check; }
  virtual void SetRadio(bool on = true) { radio = on; }
  virtual void SetText(const std::string& text) { this->text = text; }

  // Asks the target's update handler; when none ran and `disable_without_handler` is set, the
  // entry is disabled unless the target has a command handler for the id. Returns true when an
  // update handler ran.
  bool DoUpdate(CommandTarget& target, bool disable_without_handler);

  std::optional<bool> enabled;
  std::optional<int> check;
  std::optional<bool> radio;
  std::optional<std::string> text;
  // Set by a menu update: the menu and position of the entry being updated.
  Menu* menu = nullptr;
  int index = -1;

 private:
  std::uint32_t id_;
};

// Handlers of one C++ class, chained to its base class's map. A class publishes its map by
// overriding CommandTarget::GetMessageMap:
//
//   const MessageMap& GetMessageMap() const override {
//     static const MessageMap map = MessageMap(&Dialog::GetMessageMap())
//         .Command(38709, &MyFrame::OnOneView)
//         .UpdateRange(1, 100, &MyFrame::OnUpdateEntry);
//     return map;
//   }
class MessageMap {
 public:
  using MessageFn = std::function<LResult(CommandTarget&, const Message&)>;
  using CommandFn = std::function<bool(CommandTarget&, std::uint32_t id)>;
  using UpdateFn = std::function<void(CommandTarget&, CmdUI&)>;
  using NotifyFn = std::function<void(CommandTarget&, const NotifyHeader&, LResult&)>;

  explicit MessageMap(const MessageMap* base = nullptr) : base_(base) {}

  // A window message (WM_SIZE, WM_TIMER, ...); the handler's result is the message's result.
  template <class T>
  MessageMap& On(MsgId msg, LResult (T::*fn)(const Message&)) {
    messages_.push_back(
        {msg, [fn](CommandTarget& t, const Message& m) { return (static_cast<T&>(t).*fn)(m); }});
    return *this;
  }
  template <class T>
  MessageMap& On(MsgId msg, void (T::*fn)()) {
    messages_.push_back({msg, [fn](CommandTarget& t, const Message&) -> LResult {
                           (static_cast<T&>(t).*fn)();
                           return 0;
                         }});
    return *this;
  }
  // A menu, toolbar or accelerator command (also a push button's BN_CLICKED: its code is 0).
  template <class T>
  MessageMap& Command(std::uint32_t id, void (T::*fn)()) {
    return AddCommand(CN_COMMAND, id, id, [fn](CommandTarget& t, std::uint32_t) {
      (static_cast<T&>(t).*fn)();
      return true;
    });
  }
  template <class T>
  MessageMap& CommandRange(std::uint32_t first, std::uint32_t last, void (T::*fn)(std::uint32_t)) {
    return AddCommand(CN_COMMAND, first, last, [fn](CommandTarget& t, std::uint32_t id) {
      (static_cast<T&>(t).*fn)(id);
      return true;
    });
  }
  // A command handler that may decline (returns false: routing goes on).
  template <class T>
  MessageMap& CommandEx(std::uint32_t first, std::uint32_t last, bool (T::*fn)(std::uint32_t)) {
    return AddCommand(CN_COMMAND, first, last, [fn](CommandTarget& t, std::uint32_t id) {
      return (static_cast<T&>(t).*fn)(id);
    });
  }
  template <class T>
  MessageMap& Update(std::uint32_t id, void (T::*fn)(CmdUI&)) {
    return UpdateRange(id, id, fn);
  }
  template <class T>
  MessageMap& UpdateRange(std::uint32_t first, std::uint32_t last, void (T::*fn)(CmdUI&)) {
    updates_.push_back(
        {first, last, [fn](CommandTarget& t, CmdUI& ui) { (static_cast<T&>(t).*fn)(ui); }});
    return *this;
  }
  // A control notification carried by WM_COMMAND (EN_CHANGE, CBN_SELCHANGE, BN_CLICKED, ...).
  template <class T>
  MessageMap& Control(std::uint32_t code, std::uint32_t id, void (T::*fn)()) {
    return AddCommand(static_cast<int>(code), id, id, [fn](CommandTarget& t, std::uint32_t) {
      (static_cast<T&>(t).*fn)();
      return true;
    });
  }
  template <class T>
  MessageMap& ControlRange(std::uint32_t code, std::uint32_t first, std::uint32_t last,
                           void (T::*fn)(std::uint32_t)) {
    return AddCommand(static_cast<int>(code), first, last,
                      [fn](CommandTarget& t, std::uint32_t id) {
                        (static_cast<T&>(t).*fn)(id);
                        return true;
                      });
  }
  // A WM_NOTIFY record from the control `id` with the given code.
  template <class T>
  MessageMap& Notify(std::uint32_t code, std::uint32_t id,
                     void (T::*fn)(const NotifyHeader&, LResult&)) {
    return NotifyRange(code, id, id, fn);
  }
  template <class T>
  MessageMap& NotifyRange(std::uint32_t code, std::uint32_t first, std::uint32_t last,
                          void (T::*fn)(const NotifyHeader&, LResult&)) {
    notifies_.push_back(
        {code, first, last, false, [fn](CommandTarget& t, const NotifyHeader& h, LResult& r) {
           (static_cast<T&>(t).*fn)(h, r);
         }});
    return *this;
  }
  // A notification that the control sends to its parent, handled by the control itself first
  // (reflection). A reflected handler consumes the notification: the parent does not see it.
  template <class T>
  MessageMap& ReflectNotify(std::uint32_t code, void (T::*fn)(const NotifyHeader&, LResult&)) {
    notifies_.push_back(
        {code, 0, 0xFFFFFFFFu, true, [fn](CommandTarget& t, const NotifyHeader& h, LResult& r) {
           (static_cast<T&>(t).*fn)(h, r);
         }});
    return *this;
  }
  template <class T>
  MessageMap& ReflectCommand(std::uint32_t code, void (T::*fn)()) {
    reflected_commands_.push_back(
        {static_cast<int>(code), 0, 0xFFFFFFFFu, [fn](CommandTarget& t, std::uint32_t) {
           (static_cast<T&>(t).*fn)();
           return true;
         }});
    return *this;
  }

  const MessageMap* base() const { return base_; }

  // Lookups through this map and its base chain (used by the window system).
  const MessageFn* FindMessage(MsgId msg) const;
  // Runs (or, with info, only finds) a handler for a command, update or notification.
  bool Dispatch(CommandTarget& target, std::uint32_t id, int code, void* extra,
                HandlerInfo* info) const;
  // Reflected handlers of a control (WM_COMMAND code or WM_NOTIFY record).
  bool DispatchReflectedCommand(CommandTarget& target, std::uint32_t code) const;
  bool DispatchReflectedNotify(CommandTarget& target, const NotifyHeader& header,
                               LResult& result) const;

 private:
  struct MessageEntry {
    MsgId msg;
    MessageFn fn;
  };
  struct CommandEntry {
    int code;
    std::uint32_t first;
    std::uint32_t last;
    CommandFn fn;
  };
  struct UpdateEntry {
    std::uint32_t first;
    std::uint32_t last;
    UpdateFn fn;
  };
  struct NotifyEntry {
    std::uint32_t code;
    std::uint32_t first;
    std::uint32_t last;
    bool reflected;
    NotifyFn fn;
  };
  MessageMap& AddCommand(int code, std::uint32_t first, std::uint32_t last, CommandFn fn) {
    commands_.push_back({code, first, last, std::move(fn)});
    return *this;
  }

  const MessageMap* base_;
  std::vector<MessageEntry> messages_;
  std::vector<CommandEntry> commands_;
  std::vector<UpdateEntry> updates_;
  std::vector<NotifyEntry> notifies_;
  std::vector<CommandEntry> reflected_commands_;
};

// Something that commands are routed to: windows, the application, context-menu items, view
// command handlers. OnCmdMsg is the routing step; overrides build chains (view -> frame ->
// application) by asking further targets when their own map did not handle the command.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;

  // code: CN_COMMAND, CN_UPDATE_COMMAND_UI (extra = CmdUI*), CN_NOTIFY (extra = NotifyArgs*),
  // or a control notification code of WM_COMMAND. With info, only reports whether a handler
  // exists. Returns true when handled.
  virtual bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info);
  virtual const MessageMap& GetMessageMap() const;

  // Shorthands: route a plain command; run an update.
  bool RouteCommand(std::uint32_t id) { return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
  bool HasCommandHandler(std::uint32_t id);
};

// Routes through the targets in order (null entries skipped); the first that handles wins.
bool RouteThrough(std::initializer_list<CommandTarget*> chain, std::uint32_t id, int code,
                  void* extra, HandlerInfo* info);

// The application-level target that frames ask last (set by the component or the host).
void SetApplicationTarget(CommandTarget* target);
CommandTarget* GetApplicationTarget();

class Window : public CommandTarget {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window. A style without WS_CHILD makes a top-level window whose `parent` is its
  // owner. Sends WM_NCCREATE and WM_CREATE (a WM_CREATE result of -1 fails the creation) and,
  // for a visible window, its size. Returns false when the window exists already or the parent
  // handle is not a window.
  bool Create(const std::string& class_name, const std::string& text, std::uint32_t style,
              const Rect& rect, Handle parent, std::uint32_t id = 0, std::uint32_t ex_style = 0);
  // Destroys the window: WM_DESTROY to it, then its children destroyed, timers killed, the
  // handle released, then PostNcDestroy. Returns false when there is no window.
  bool DestroyWindow();

  Handle GetHandle() const { return handle_; }
  bool IsWindow() const { return handle_ != 0; }
  static Window* FromHandle(Handle handle);

  // ---- Tree ----
  // The parent of a child window, the owner of a top-level window.
  Handle GetParentHandle() const;
  Window* GetParent() const;
  Handle GetOwnerHandle() const { return owner_; }
  // Children in z-order, topmost first.
  const std::vector<Handle>& GetChildren() const { return children_; }
  Window* GetDlgItem(std::uint32_t id) const;
  Handle GetDlgItemHandle(std::uint32_t id) const;
  std::uint32_t GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(std::uint32_t id) { id_ = id; }
  Window* GetTopLevelParent();
  bool IsChild(Handle descendant) const;

  // ---- Attributes ----
  const std::string& GetClassName() const { return class_name_; }
  std::string GetWindowText() const { return text_; }
  void SetWindowText(const std::string& text);
  std::uint32_t GetStyle() const { return style_; }
  std::uint32_t GetExStyle() const { return ex_style_; }
  void ModifyStyle(std::uint32_t remove, std::uint32_t add);
  void ModifyStyleEx(std::uint32_t remove, std::uint32_t add);
  // Visible when it and all its parents have WS_VISIBLE.
  bool IsWindowVisible() const;
  // Returns whether the window was visible before.
  bool ShowWindow(int show_command);
  bool IsWindowEnabled() const { return (style_ & WS_DISABLED) == 0; }
  // Returns whether the window was disabled before.
  virtual bool EnableWindow(bool enable = true);
  bool IsZoomed() const { return (style_ & WS_MAXIMIZE) != 0; }
  bool IsIconic() const { return (style_ & WS_MINIMIZE) != 0; }

  // ---- Geometry ----
  // Client coordinates equal window coordinates (no non-client area). GetWindowRect is in
  // screen coordinates; GetRectInParent in the parent's client coordinates.
  Rect GetWindowRect() const;
  Rect GetClientRect() const { return {0, 0, rect_.Width(), rect_.Height()}; }
  Rect GetRectInParent() const { return rect_; }
  void MoveWindow(const Rect& rect_in_parent, bool repaint = true);
  bool SetWindowPos(Handle insert_after, int x, int y, int cx, int cy, std::uint32_t flags);
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;
  Rect ClientToScreen(const Rect& r) const;
  Rect ScreenToClient(const Rect& r) const;
  void BringWindowToTop();
  void CenterWindow(Handle alternate_owner = 0);
  // Placement: the show state (SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_HIDE)
  // and the normal (restored) rectangle in the parent's client coordinates.
  struct Placement {
    int show_command = SW_SHOWNORMAL;
    Rect normal;
  };
  Placement GetWindowPlacement() const;
  bool SetWindowPlacement(const Placement& placement);

  // ---- Messages ----
  LResult SendMessage(MsgId msg, WParam wparam = 0, LParam lparam = 0);
  bool PostMessage(MsgId msg, WParam wparam = 0, LParam lparam = 0);
  // The message being handled (inside a handler), and its default processing.
  const Message& GetCurrentMessage() const { return current_; }
  LResult Default();

  // The window procedure: message map, WM_COMMAND -> OnCommand, WM_NOTIFY -> OnNotify, then
  // DefWindowProc. Overridable for a class that handles messages itself.
  virtual LResult WindowProc(const Message& msg);
  // Default processing of the class (controls implement their behaviour here).
  virtual LResult DefWindowProc(const Message& msg);
  // Offered every posted message whose target is this window or a descendant, innermost
  // window first, before it is dispatched. True consumes it.
  virtual bool PreTranslateMessage(Message& msg);
  // WM_COMMAND: reflected to the sending control, then routed with OnCmdMsg.
  virtual bool OnCommand(WParam wparam, LParam lparam);
  // WM_NOTIFY: reflected to the sending control, then routed with OnCmdMsg(CN_NOTIFY).
  virtual bool OnNotify(WParam wparam, LParam lparam, LResult* result);
  // A notification that this control sent to its parent: reflected handlers run here.
  virtual bool OnChildNotify(const Message& msg, LResult* result);
  // Called after the handle is gone; the last place where the object may delete itself.
  virtual void PostNcDestroy();
  // Draws the client area into the canvas (drawing coordinates: the client area; clipped to
  // it): the default processing of WM_PRINTCLIENT. Controls draw themselves from their state;
  // a plain window draws nothing.
  virtual void PaintClient(Canvas& canvas);
  // State of the control for DumpWindowTree ("checked", "sel=2", ...); empty for none.
  virtual std::string DescribeState() const { return {}; }

  // Sends a control notification to the parent as WM_COMMAND(id | code << 16, handle).
  LResult NotifyParentCommand(std::uint32_t code);
  // Sends a WM_NOTIFY record (header filled in here) to the parent; returns the result.
  LResult NotifyParent(NotifyHeader& header);

  // ---- Timers (kt::GetClock) ----
  std::uint32_t SetTimer(std::uint32_t id, std::uint32_t elapse_ms);
  bool KillTimer(std::uint32_t id);

  // ---- Focus, capture, painting ----
  Handle SetFocus();
  Handle SetCapture();
  // Painting on demand: the window's area (or a rectangle of its client area) joins its
  // top-level window's update region (kt/ui/canvas.h PaintUpdateRegion); also counted.
  void Invalidate(bool erase = true);
  void InvalidateRect(const Rect& client_rect);
  // The window's place in its parent (for a window that moves or hides).
  void InvalidateArea();
  void UpdateWindow() {}
  int invalidate_count() const { return invalidate_count_; }

  // ---- Icons (WM_SETICON / WM_GETICON with ICON_SMALL or ICON_BIG) ----
  // Sets the small or big icon; returns the previous one.
  std::shared_ptr<const Icon> SetIcon(std::shared_ptr<const Icon> icon, bool big);
  const Icon* GetIcon(bool big) const { return big ? big_icon_.get() : small_icon_.get(); }

  // A pointer for the user of the window (the render helper keeps its context here).
  void SetUserData(void* data) { user_data_ = data; }
  void* GetUserData() const { return user_data_; }

  // Windows made by the window system (from a class factory or a dialog template) are deleted
  // by it after destruction.
  bool IsAutoDelete() const { return auto_delete_; }
  void SetAutoDelete(bool on) { auto_delete_ = on; }

 private:
  friend class WindowSystem;
  void ReleaseHandle(bool call_handlers);

  Handle handle_ = 0;
  Handle parent_ = 0;
  Handle owner_ = 0;
  std::vector<Handle> children_;
  std::string class_name_;
  std::string text_;
  std::uint32_t style_ = 0;
  std::uint32_t ex_style_ = 0;
  std::uint32_t id_ = 0;
  Rect rect_;
  Rect restore_rect_;
  Message current_;
  int invalidate_count_ = 0;
  void* user_data_ = nullptr;
  std::shared_ptr<const Icon> small_icon_;
  std::shared_ptr<const Icon> big_icon_;
  bool auto_delete_ = false;
  bool destroying_ = false;
};

// The handle of a window object, 0 for null.
inline Handle GetSafeHandle(const Window* window) { return window ? window->GetHandle() : 0; }

// ---- Window classes -----------------------------------------------------------------------
// A factory makes the C++ object for a window created by class name (dialog templates,
// CreateWindowOfClass). The built-in controls are registered under their usual class names.
using WindowFactory = std::function<std::unique_ptr<Window>()>;
bool RegisterWindowClass(const std::string& class_name, WindowFactory factory);
bool IsWindowClassRegistered(const std::string& class_name);
// Creates a window of a registered class (a plain Window for an unknown class); the object is
// owned by the window system (auto-delete). Returns null when creation failed.
Window* CreateWindowOfClass(const std::string& class_name, const std::string& text,
                            std::uint32_t style, const Rect& rect, Handle parent,
                            std::uint32_t id = 0, std::uint32_t ex_style = 0);

// ---- Messages and the queue -------------------------------------------------------------
LResult SendMessage(Handle window, MsgId msg, WParam wparam = 0, LParam lparam = 0);
// Returns false when the window does not exist.
bool PostMessage(Handle window, MsgId msg, WParam wparam = 0, LParam lparam = 0);
void PostQuitMessage(int exit_code);
// Dispatches one posted message (PreTranslateMessage first); false when the queue was empty.
bool PumpMessage();
// Posts WM_TIMER for due timers, then dispatches until the queue is empty or `limit` messages
// were dispatched. Returns the number dispatched. A WM_QUIT stays in the queue.
int PumpMessages(int limit = 100000);
bool HasPendingMessages();
std::size_t PendingMessageCount();
bool IsQuitPosted();
int GetQuitCode();
// Monotonic time (kt::GetClock) of the next due timer, when there is a timer.
std::optional<double> NextTimerDue();
// The main loop of a host: pumps, calls on_idle(count) while it asks for more idle time, and
// otherwise waits through the clock until the next timer; ends at WM_QUIT with its code.
int RunMessageLoop(const std::function<bool(int idle_count)>& on_idle);

// ---- Lookup -----------------------------------------------------------------------------
bool IsWindow(Handle window);
// Top-level windows by class name and, when given, text.
Handle FindWindow(const std::string& class_name, const std::string* text = nullptr);
// Children of `parent` (top-level windows for 0) after `after`, by class name (empty: any).
Handle FindWindowEx(Handle parent, Handle after, const std::string& class_name,
                    const std::string* text = nullptr);
std::vector<Handle> TopLevelWindows();
Handle GetWindow(Handle window, int relation);
Handle GetParent(Handle window);
// The main window of the user-interface thread (the host's main frame).
void SetMainWindow(Handle window);
Handle GetMainWindow();

// ---- Focus, capture, keyboard, cursor ------------------------------------------------------
Handle GetFocus();
Handle SetFocus(Handle window);
Handle GetCapture();
Handle SetCapture(Handle window);
bool ReleaseCapture();
// Hover and leave tracking: WM_MOUSEHOVER / WM_MOUSELEAVE go to windows that asked for them,
// from the input simulation (SimulateMouseHover / SimulateMouseLeave) or a display's input (the
// pointer rested on the window for the hover time). Returns true.
constexpr std::uint32_t TME_HOVER = 0x1;
constexpr std::uint32_t TME_LEAVE = 0x2;
constexpr std::uint32_t TME_CANCEL = 0x80000000;
bool TrackMouseEvent(Handle window, std::uint32_t flags, std::uint32_t hover_ms = 400);
bool IsTrackingMouse(Handle window, std::uint32_t flag);
// The hover time (ms) the window asked for last.
std::uint32_t GetMouseHoverTime(Handle window);
// Keys held down as the input simulation or a test sets them.
void SetKeyDown(std::uint32_t vk, bool down);
bool IsKeyDown(std::uint32_t vk);
// High bit set when the key is down (as a signed 16-bit value: negative).
std::int16_t GetAsyncKeyState(std::uint32_t vk);
std::int16_t GetKeyState(std::uint32_t vk);
Point GetCursorPos();
void SetCursorPos(Point screen_point);
// The window under the mouse (drawn "hot": buttons light up); mouse moves of the input
// simulation set it, a simulated leave clears it.
Handle GetHotWindow();
void SetHotWindow(Handle window);

// ---- Input simulation (tests and the stand-in host) -----------------------------------------
// Posts the messages of a key stroke / mouse action to the window (which PreTranslateMessage
// of the window and its parents sees) and pumps them. Points are in the window's client area.
void SimulateKey(Handle window, std::uint32_t vk, bool down = true);
void SimulateKeyStroke(Handle window, std::uint32_t vk);
void SimulateMouse(Handle window, MsgId mouse_msg, Point client_point, std::uint32_t keys = 0);
// The hover / leave message to a window that tracks it (the tracking request ends, as usual).
bool SimulateMouseHover(Handle window, Point client_point);
bool SimulateMouseLeave(Handle window);

// ---- The screen ------------------------------------------------------------------------------
// The screen's size (GetSystemMetrics SM_CXSCREEN / SM_CYSCREEN): 1920 x 1080 without a
// display; a presenter sets its display's size.
void SetScreenSize(Size size);
Size GetScreenSize();
// The place of a top-level window's rectangle wholly on the screen: moved in from the edges it
// crosses, and no larger than the screen.
Rect KeepOnScreen(const Rect& screen_rect);

// ---- Diagnostics ---------------------------------------------------------------------------
// One line per window, children indented: handle, class, id, text, visibility, enabled state,
// rectangle and the control's state. Root 0 dumps every top-level window.
std::string DumpWindowTree(Handle root = 0);

// Destroys every window and clears the queue, timers, focus, capture, keys, clipboard and
// window classes registered outside the built-in set (tests start from a clean state).
void ResetWindowSystem();

}  // namespace kt::ui
