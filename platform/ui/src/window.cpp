/*
 * Runs a window system of its own: Window objects, known by handle, share one WindowSystem that
 * holds the message queue, timers, focus, capture and dirty rectangles. SendMessage enters a
 * window's WindowProc at once, while PostMessage queues the message until PumpMessage offers it to
 * the target and its parents and then dispatches it. WindowProc tries command and notify routing
 * first, then the message map, then DefWindowProc. A handler may destroy or delete its own window,
 * so after a send the handle must be looked up again, or IsAlive asked, before the object is used.
 */
#include "kt/ui/window.h"

#include <algorithm>
#include <cmath>

#include "internal.h"
#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/input.h"

namespace kt::ui {

// ---- Shared state ---------------------------------------------------------------------------

WindowSystem& WindowSystem::Get() {
  // Never destroyed: windows that outlive main() still find it.
  static WindowSystem* system = new WindowSystem();
  static bool builtins_registered = false;
  if (!builtins_registered) {
    // The flag goes up before the registration, because RegisterWindowClass calls Get() again; a
    // call that comes back in here must find it set, or it would recurse without end.
    builtins_registered = true;
    RegisterBuiltInControls();
    // The names present right after the built-in registration are remembered; ResetWindowSystem
    // keeps these and erases the classes added later.
    for (const auto& entry : system->classes) system->builtin_classes.insert(entry.first);
  }
  return *system;
}

// Class names are stored and looked up in this form, so "Button" and "BUTTON" are one class.
std::string LowerName(const std::string& s) { return kt::ToLower(s); }

std::string ToString(const Rect& r) {
  return kt::Format("(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
}

// Takes the handle out of the registry and the shared state without sending a message. The
// object's own fields stay as they are; DestroyWindow and ReleaseHandle clear them afterwards.
// Messages still queued for the handle are left, since PumpMessage drops those whose window it
// cannot find.
void WindowSystem::Unlink(Window& w) {
  Handle h = w.handle_;
  if (w.parent_ != 0) {
    // The parent may have left the registry already: ReleaseHandle unlinks a parent before it
    // destroys the children, and then there is no list to tidy.
    if (Window* p = Find(w.parent_)) {
      auto& c = p->children_;
      c.erase(std::remove(c.begin(), c.end(), h), c.end());
    }
  } else {
    top_level.erase(std::remove(top_level.begin(), top_level.end(), h), top_level.end());
  }
  windows.erase(h);
  KillTimersOf(h);
  if (focus == h) focus = 0;
  if (capture == h) capture = 0;
  if (main_window == h) main_window = 0;
  if (hot == h) hot = 0;
  mouse_tracking.erase(h);
  mouse_hover_ms.erase(h);
  update_regions.erase(h);
}

void WindowSystem::KillTimersOf(Handle h) {
  timers.erase(
      std::remove_if(timers.begin(), timers.end(), [h](const Timer& t) { return t.window == h; }),
      timers.end());
}

// Turns elapsed timers into queued WM_TIMER messages. No handler runs inside the loop, so none can
// add or kill a timer while the list is being walked.
void WindowSystem::FireDueTimers() {
  if (timers.empty()) return;
  double now = kt::GetClock().MonotonicSeconds();
  for (auto& t : timers) {
    if (t.due > now + 1e-9) continue;
    // The next time counts from now, not from the missed one, so a late check does not catch up: a
    // 100 ms timer due at 5.00 s and looked at at 5.35 s gives one message and is due again at
    // 5.45 s.
    t.due = now + t.period_ms / 1000.0;
    bool queued = false;
    {
      std::lock_guard<std::mutex> lock(queue_mutex);
      for (const auto& m : queue) {
        // A WM_TIMER still waiting for the same window and id stands for this tick too, so a busy
        // program finds one message and not a pile of them.
        if (m.window == t.window && m.id == WM_TIMER && m.wparam == t.id) queued = true;
      }
      if (!queued) queue.push_back({t.window, WM_TIMER, t.id, 0});
    }
  }
}

// Hands the identity of `from` to another object under the same handle. The parent's child list,
// the children's parent_ and the timers refer to the handle, so they need no change.
void WindowSystem::TransferWindow(Window& from, Window& to) {
  WindowSystem& sys = Get();
  to.handle_ = from.handle_;
  to.parent_ = from.parent_;
  to.owner_ = from.owner_;
  to.children_ = from.children_;
  to.class_name_ = from.class_name_;
  to.text_ = from.text_;
  to.style_ = from.style_;
  to.ex_style_ = from.ex_style_;
  to.id_ = from.id_;
  to.rect_ = from.rect_;
  to.restore_rect_ = from.restore_rect_;
  // From here on a lookup of the handle finds the new object.
  sys.windows[to.handle_] = &to;
  // With no handle left, the destructor of `from` will not unlink the handle that now belongs to
  // `to`, nor destroy the children that went with it.
  from.handle_ = 0;
  from.parent_ = 0;
  from.owner_ = 0;
  from.children_.clear();
  if (from.auto_delete_) delete &from;
}

bool WindowSystem::HasTimerIn(Handle root) const {
  Window* r = Find(root);
  if (!r) return false;
  for (const auto& t : timers) {
    // IsChild climbs the whole parent chain, so a timer counts at any depth below the root.
    if (t.window == root || r->IsChild(t.window)) return true;
  }
  return false;
}

// The message being handled is kept in current_, where Default() picks it up. A handler may send
// the same window another message, so the outer one is saved here and put back after the nested
// call.
LResult WindowSystem::Dispatch(Window* w, const Message& m) {
  WindowSystem& sys = Get();
  Message saved = w->current_;
  w->current_ = m;
  LResult r = w->WindowProc(m);
  // The handler may have deleted the window; its field is written only while the object still
  // exists.
  if (sys.IsAlive(w)) w->current_ = saved;
  return r;
}

// ---- CmdUI, MessageMap, CommandTarget --------------------------------------------------------

bool CmdUI::DoUpdate(CommandTarget& target, bool disable_without_handler) {
  // An update handler sets the item's state itself. Without one the item is disabled only if the
  // command has no handler either, and the result is false in both cases.
  if (target.OnCmdMsg(id_, CN_UPDATE_COMMAND_UI, this, nullptr)) return true;
  if (disable_without_handler) {
    HandlerInfo info{&target};
    // The HandlerInfo makes this a question: the map reports whether a command handler exists and
    // does not run it.
    if (!target.OnCmdMsg(id_, CN_COMMAND, nullptr, &info)) Enable(false);
  }
  return false;
}

// The class's own map comes before its base's, so a derived entry hides the base entry for the
// same message; within one map the first entry wins.
const MessageMap::MessageFn* MessageMap::FindMessage(MsgId msg) const {
  for (const MessageMap* map = this; map; map = map->base_) {
    for (const auto& e : map->messages_) {
      if (e.msg == msg) return &e.fn;
    }
  }
  return nullptr;
}

// Picks the table by the kind of code, then searches from the class's own map down to the bases. A
// non-null `info` turns the call into a query: a match returns true and no handler runs.
bool MessageMap::Dispatch(CommandTarget& target, std::uint32_t id, int code, void* extra,
                          HandlerInfo* info) const {
  for (const MessageMap* map = this; map; map = map->base_) {
    if (code == CN_UPDATE_COMMAND_UI) {
      for (const auto& e : map->updates_) {
        if (id < e.first || id > e.last) continue;
        if (info) return true;
        if (!extra) return false;
        e.fn(target, *static_cast<CmdUI*>(extra));
        return true;
      }
    } else if (code == CN_NOTIFY) {
      auto* args = static_cast<NotifyArgs*>(extra);
      if (!args || !args->header) return false;
      for (const auto& e : map->notifies_) {
        // Reflected entries are meant for the control that sent the notification and run through
        // DispatchReflectedNotify, so the parent's search passes over them.
        if (e.reflected || e.code != args->header->code || id < e.first || id > e.last) continue;
        if (info) return true;
        LResult dummy = 0;
        // The handler takes its result by reference; when the caller gave no place for it, the
        // value goes into `dummy` and is dropped.
        e.fn(target, *args->header, args->result ? *args->result : dummy);
        return true;
      }
    } else {
      for (const auto& e : map->commands_) {
        if (e.code != code || id < e.first || id > e.last) continue;
        if (info) return true;
        // A command handler that returns false declines, and the search goes on to later entries
        // and the base maps. Updates and notifications have no such way out: their first match
        // ends the search.
        if (e.fn(target, id)) return true;
      }
    }
  }
  return false;
}

// The first entry with the code decides. If its handler returns false, that goes back to the
// caller, and neither later entries nor the base maps are tried.
bool MessageMap::DispatchReflectedCommand(CommandTarget& target, std::uint32_t code) const {
  for (const MessageMap* map = this; map; map = map->base_) {
    for (const auto& e : map->reflected_commands_) {
      if (static_cast<std::uint32_t>(e.code) == code) return e.fn(target, 0);
    }
  }
  return false;
}

// Runs the first reflected entry for the code and reports the notification as handled, whatever
// the handler puts in `result`.
bool MessageMap::DispatchReflectedNotify(CommandTarget& target, const NotifyHeader& header,
                                         LResult& result) const {
  for (const MessageMap* map = this; map; map = map->base_) {
    for (const auto& e : map->notifies_) {
      if (e.reflected && e.code == header.code) {
        e.fn(target, header, result);
        return true;
      }
    }
  }
  return false;
}

bool CommandTarget::OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) {
  return GetMessageMap().Dispatch(*this, id, code, extra, info);
}

// A class without a map of its own shares this empty one, so lookups need no null check and simply
// find nothing.
const MessageMap& CommandTarget::GetMessageMap() const {
  static const MessageMap empty;
  return empty;
}

// Asks along the same OnCmdMsg route the real command would take, so a handler reached through an
// override's routing counts too.
bool CommandTarget::HasCommandHandler(std::uint32_t id) {
  HandlerInfo info{this};
  return OnCmdMsg(id, CN_COMMAND, nullptr, &info);
}

// The order of the chain is the priority: the first target that handles the command ends the walk.
// Null entries are skipped, so optional targets may be listed as they are.
bool RouteThrough(std::initializer_list<CommandTarget*> chain, std::uint32_t id, int code,
                  void* extra, HandlerInfo* info) {
  for (CommandTarget* t : chain) {
    if (t && t->OnCmdMsg(id, code, extra, info)) return true;
  }
  return false;
}

void SetApplicationTarget(CommandTarget* target) { WindowSystem::Get().app_target = target; }
CommandTarget* GetApplicationTarget() { return WindowSystem::Get().app_target; }

// ---- Window ------------------------------------------------------------------------------

Window::Window() { WindowSystem::Get().alive.insert(this); }

// A window that still has a handle is unlinked without a WM_DESTROY of its own: the derived part
// of the object is already gone by now, and its handlers could no longer run.
Window::~Window() {
  WindowSystem& sys = WindowSystem::Get();
  if (handle_ != 0) ReleaseHandle(false);
  sys.alive.erase(this);
}

Window* Window::FromHandle(Handle handle) { return WindowSystem::Get().Find(handle); }

// Registers and links the window first, then sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE in
// that order, so handlers can already use the handle and reach the parent. The result is false if
// the window is refused or disappears on the way.
bool Window::Create(const std::string& class_name, const std::string& text, std::uint32_t style,
                    const Rect& rect, Handle parent, std::uint32_t id, std::uint32_t ex_style) {
  WindowSystem& sys = WindowSystem::Get();
  // One object holds one handle at a time; it can be created again only after DestroyWindow has
  // cleared the old one.
  if (handle_ != 0) return false;
  Window* parent_window = nullptr;
  if (parent != 0) {
    parent_window = sys.Find(parent);
    if (!parent_window) return false;
  }
  if ((style & WS_CHILD) && !parent_window) return false;
  handle_ = sys.NewHandle();
  sys.windows[handle_] = this;
  class_name_ = class_name;
  text_ = text;
  style_ = style;
  ex_style_ = ex_style;
  id_ = id;
  // A top-level window shown at once lies wholly on the screen (a top-most one, a full-screen
  // view on its monitor, keeps the place it was made for).
  rect_ = (style & (WS_CHILD | WS_VISIBLE)) == WS_VISIBLE && !(ex_style & WS_EX_TOPMOST)
              ? KeepOnScreen(rect)
              : rect;
  if (style & WS_CHILD) {
    parent_ = parent;
    // New children go to the back of the list, which is the bottom of the z-order, whereas a new
    // top-level window goes to the front.
    parent_window->children_.push_back(handle_);
  } else {
    // Without WS_CHILD the given parent is only the owner: the window joins the top-level list,
    // its rectangle is in screen coordinates, and the owner's children_ does not contain it.
    owner_ = parent;
    sys.top_level.insert(sys.top_level.begin(), handle_);
  }
  // A child created maximised fills its parent's client area at once; the rectangle asked for is
  // kept as the one to restore to.
  if ((style & WS_MAXIMIZE) && parent_window && (style & WS_CHILD)) {
    restore_rect_ = rect_;
    rect_ = parent_window->GetClientRect();
  }
  // Any of the sends below may delete this object, so the handle is copied to a local and looked
  // up before a member is used again.
  Handle self = handle_;
  // WM_NCCREATE refuses with 0, WM_CREATE below with -1. A refused window that still exists goes
  // through DestroyWindow, which also deletes the object when auto-delete is set.
  if (SendMessage(WM_NCCREATE) == 0 || !sys.Find(self)) {
    if (sys.Find(self)) DestroyWindow();
    return false;
  }
  if (SendMessage(WM_CREATE) == -1 || !sys.Find(self)) {
    if (sys.Find(self)) DestroyWindow();
    return false;
  }
  if (!sys.Find(self)) return false;
  SendMessage(WM_SIZE, IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED,
              MakeLParam(rect_.Width(), rect_.Height()));
  if (!sys.Find(self)) return false;
  SendMessage(WM_MOVE, 0, MakeLParam(rect_.left, rect_.top));
  return sys.Find(self) != nullptr;
}

// WM_DESTROY reaches the window while its children still exist, then the children go, then
// WM_NCDESTROY follows. Only after that does the handle leave the registry, so messages still work
// in all these handlers.
bool Window::DestroyWindow() {
  // A handler of WM_DESTROY or WM_NCDESTROY may call this again; the flag makes that nested call
  // return false instead of starting over.
  if (handle_ == 0 || destroying_) return false;
  WindowSystem& sys = WindowSystem::Get();
  destroying_ = true;
  Handle self = handle_;
  // The capture is dropped directly, so the dying window gets no WM_CAPTURECHANGED.
  if (sys.capture == self) sys.capture = 0;
  SendMessage(WM_DESTROY);
  // If a handler deleted the object, its destructor has already unlinked the handle and destroyed
  // the children, and no member may be touched any more.
  if (!sys.IsAlive(this)) return true;
  // The loop needs a copy, because each child erases itself from children_ as it is unlinked.
  std::vector<Handle> children = children_;
  for (Handle c : children) {
    if (Window* w = sys.Find(c)) w->DestroyWindow();
  }
  if (!sys.IsAlive(this)) return true;
  SendMessage(WM_NCDESTROY);
  if (!sys.IsAlive(this)) return true;
  sys.Unlink(*this);
  handle_ = 0;
  parent_ = 0;
  owner_ = 0;
  children_.clear();
  destroying_ = false;
  // This call comes last, because it may delete the object. The fields are cleared before it, so
  // an object that is not auto-deleted can be passed to Create again.
  PostNcDestroy();
  return true;
}

void Window::ReleaseHandle(bool /*call_handlers*/) {
  // The object is going away: it leaves the registry first, so that its children, destroyed
  // next, no longer reach it as their parent.
  WindowSystem& sys = WindowSystem::Get();
  std::vector<Handle> children = children_;
  sys.Unlink(*this);
  handle_ = 0;
  children_.clear();
  for (Handle c : children) {
    if (Window* w = sys.Find(c)) w->DestroyWindow();
  }
}

void Window::PostNcDestroy() {
  if (auto_delete_) delete this;
}

// A child answers with its parent and a top-level window with its owner, so the notifications of
// an owned window have somewhere to go as well.
Handle Window::GetParentHandle() const { return parent_ != 0 ? parent_ : owner_; }

Window* Window::GetParent() const { return FromHandle(GetParentHandle()); }

// Searches the direct children only, in z-order; if two share an id, the upper one is returned.
Window* Window::GetDlgItem(std::uint32_t id) const {
  for (Handle c : children_) {
    Window* w = FromHandle(c);
    if (w && w->id_ == id) return w;
  }
  return nullptr;
}

Handle Window::GetDlgItemHandle(std::uint32_t id) const { return GetSafeHandle(GetDlgItem(id)); }

// Follows parent_ and not the owner, so an owned dialog is its own top-level window. The result is
// null if a parent in the chain is no longer registered.
Window* Window::GetTopLevelParent() {
  Window* w = this;
  while (w && w->parent_ != 0) w = FromHandle(w->parent_);
  return w;
}

// Climbs from the descendant instead of searching down the tree. A window is not its own child,
// and an unknown handle gives false.
bool Window::IsChild(Handle descendant) const {
  Window* w = FromHandle(descendant);
  while (w && w->parent_ != 0) {
    if (w->parent_ == handle_) return true;
    w = FromHandle(w->parent_);
  }
  return false;
}

void Window::SetWindowText(const std::string& text) {
  // Before creation there is nobody to send to, so the text is stored directly.
  if (handle_ == 0) {
    text_ = text;
    return;
  }
  // WM_SETTEXT carries a pointer to a std::string that is good only during the send. The copy
  // keeps its value even if `text` refers to this window's own text and a handler changes that.
  std::string copy = text;
  SendMessage(WM_SETTEXT, 0, reinterpret_cast<LParam>(&copy));
}

// Changes the bits only, with no message and no repaint. To show, hide or enable a window with its
// side effects, use ShowWindow or EnableWindow.
void Window::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  style_ = (style_ & ~remove) | add;
}

void Window::ModifyStyleEx(std::uint32_t remove, std::uint32_t add) {
  ex_style_ = (ex_style_ & ~remove) | add;
}

// A window counts as visible only if every parent above it has WS_VISIBLE too; its own bit alone
// says nothing about a hidden parent.
bool Window::IsWindowVisible() const {
  if (handle_ == 0) return false;
  const Window* w = this;
  while (w) {
    if ((w->style_ & WS_VISIBLE) == 0) return false;
    w = w->parent_ ? FromHandle(w->parent_) : nullptr;
  }
  return true;
}

// The result tells whether the window's own WS_VISIBLE bit was set before the call, not whether
// the call worked. Maximising and restoring have their own paths, since they change the rectangle
// as well as the visibility.
bool Window::ShowWindow(int show_command) {
  bool was_visible = (style_ & WS_VISIBLE) != 0;
  if (handle_ == 0) return was_visible;
  Handle self = handle_;
  bool show = show_command != SW_HIDE;
  bool maximize = show_command == SW_SHOWMAXIMIZED;
  bool restore = show_command == SW_SHOWNORMAL || show_command == SW_RESTORE;
  if (maximize && !IsZoomed()) {
    // The current place has to be saved before MoveWindow overwrites rect_; restoring goes back to
    // it.
    restore_rect_ = rect_;
    // The bit is set before the move, because SetWindowPos asks IsZoomed() to choose between
    // SIZE_MAXIMIZED and SIZE_RESTORED for WM_SIZE.
    style_ |= WS_MAXIMIZE;
    Rect target = rect_;
    if (Window* p = FromHandle(parent_)) {
      target = p->GetClientRect();
    } else {
      target = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    if (show != was_visible) {
      if (show) style_ |= WS_VISIBLE;
      SendMessage(WM_SHOWWINDOW, show ? 1 : 0);
      if (!FromHandle(self)) return was_visible;
    }
    MoveWindow(target);
    return was_visible;
  }
  if (restore && IsZoomed()) {
    // Cleared before the move for the same reason, so that the WM_SIZE it causes says
    // SIZE_RESTORED.
    style_ &= ~WS_MAXIMIZE;
    if (!was_visible) style_ |= WS_VISIBLE;
    MoveWindow(restore_rect_);
    if (!was_visible) SendMessage(WM_SHOWWINDOW, 1);
    return was_visible;
  }
  // Nothing changes from here on if the visibility is the same, so there is no repaint and no
  // second WM_SHOWWINDOW.
  if (show == was_visible) return was_visible;
  if (show && !(style_ & WS_CHILD) && !(ex_style_ & WS_EX_TOPMOST)) {
    // A top-level window comes up wholly on the screen (a place kept from a larger screen, a
    // window larger than this one); a top-most one (a full-screen view) keeps its place.
    const Rect fitted = KeepOnScreen(rect_);
    // The move is made while the window is still hidden, so no area is repainted for the place it
    // leaves.
    if (fitted != rect_) {
      SetWindowPos(0, fitted.left, fitted.top, fitted.Width(), fitted.Height(), SWP_NOZORDER);
      if (!FromHandle(self)) return was_visible;
    }
  }
  if (show) {
    style_ |= WS_VISIBLE;
  } else {
    style_ &= ~WS_VISIBLE;
    WindowSystem& sys = WindowSystem::Get();
    // Focus cannot stay on a hidden window or inside it. It is cleared directly, so no
    // WM_KILLFOCUS is sent.
    if (sys.focus == handle_ || IsChild(sys.focus)) sys.focus = 0;
  }
  InvalidateArea();
  SendMessage(WM_SHOWWINDOW, show ? 1 : 0);
  return was_visible;
}

void Window::InvalidateArea() {
  // The window's place in its parent (a hidden or moved window leaves a hole to repaint).
  if (Window* p = (style_ & WS_CHILD) ? FromHandle(parent_) : nullptr) {
    p->InvalidateRect(rect_);
  } else if (handle_ != 0) {
    InvalidateRect(GetClientRect());
  }
}

// Returns whether the window was disabled before the call. Asking for the state it already has
// sends no message.
bool Window::EnableWindow(bool enable) {
  bool was_disabled = (style_ & WS_DISABLED) != 0;
  if (enable == !was_disabled) return was_disabled;
  if (enable) {
    style_ &= ~WS_DISABLED;
  } else {
    style_ |= WS_DISABLED;
    WindowSystem& sys = WindowSystem::Get();
    if (sys.focus == handle_) sys.focus = 0;
    // The capture goes through ReleaseCapture, so the window hears WM_CAPTURECHANGED and can end a
    // drag it had begun.
    if (sys.capture == handle_) ReleaseCapture();
  }
  if (handle_ != 0) {
    Invalidate();
    SendMessage(WM_ENABLE, enable ? 1 : 0);
  }
  return was_disabled;
}

// Client coordinates start at the window's own corner here, so the client origin taken to the
// screen is the window's top left, and the size comes from rect_.
Rect Window::GetWindowRect() const {
  Point origin = ClientToScreen(Point{0, 0});
  return Rect::FromSize(origin.x, origin.y, rect_.Width(), rect_.Height());
}

void Window::MoveWindow(const Rect& rect, bool /*repaint*/) {
  SetWindowPos(0, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER);
}

// Moving, sizing and reordering meet here: first the z-order, then the rectangle and repaint, then
// showing or hiding, and last WM_MOVE and WM_SIZE, so handlers see the final rect_.
bool Window::SetWindowPos(Handle insert_after, int x, int y, int cx, int cy, std::uint32_t flags) {
  if (handle_ == 0) return false;
  WindowSystem& sys = WindowSystem::Get();
  Handle self = handle_;
  if (!(flags & SWP_NOZORDER)) {
    std::vector<Handle>* list = &sys.top_level;
    if (Window* p = FromHandle(parent_)) list = &p->children_;
    // The window is taken out before it is put back, so it stands in the list once. The front of
    // the list is the top of the z-order.
    list->erase(std::remove(list->begin(), list->end(), self), list->end());
    if (insert_after == HWND_TOP) {
      list->insert(list->begin(), self);
    } else if (insert_after == HWND_BOTTOM) {
      list->push_back(self);
    } else {
      // The window goes directly below insert_after. If that handle is not among the siblings, it
      // goes to the bottom.
      auto it = std::find(list->begin(), list->end(), insert_after);
      list->insert(it == list->end() ? list->end() : it + 1, self);
    }
  }
  Rect old = rect_;
  Rect now = old;
  if (!(flags & SWP_NOMOVE)) now = Rect::FromSize(x, y, old.Width(), old.Height());
  // A negative width or height becomes 0, so the rectangle cannot turn inside out.
  if (!(flags & SWP_NOSIZE))
    now = Rect::FromSize(now.left, now.top, std::max(0, cx), std::max(0, cy));
  // The first call marks the old place with the old rect_ and the second, after the assignment,
  // marks the new one. Both need painting: the window leaves a hole in one and appears in the
  // other.
  if (now != old && (style_ & WS_VISIBLE)) InvalidateArea();
  rect_ = now;
  if (now != old && (style_ & WS_VISIBLE)) InvalidateArea();
  // The rectangle is already set here, so a window shown by this flag comes up at its new place.
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  if (!sys.Find(self)) return true;
  // Each message is sent only for what changed: a pure move gives no WM_SIZE, and a pure resize
  // gives no WM_MOVE.
  if (now.left != old.left || now.top != old.top) {
    SendMessage(WM_MOVE, 0, MakeLParam(now.left, now.top));
    if (!sys.Find(self)) return true;
  }
  if (now.Width() != old.Width() || now.Height() != old.Height()) {
    SendMessage(WM_SIZE, IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MakeLParam(now.Width(), now.Height()));
  }
  return true;
}

// Adds the offset of the window and of each parent up to the top. A child at (10,20) in a window
// at (100,50) takes its point (5,5) to (115,75).
Point Window::ClientToScreen(Point p) const {
  const Window* w = this;
  while (w) {
    p.x += w->rect_.left;
    p.y += w->rect_.top;
    w = w->parent_ ? FromHandle(w->parent_) : nullptr;
  }
  return p;
}

// The mapping is a plain shift, so it is undone by subtracting the screen position of the client
// origin.
Point Window::ScreenToClient(Point p) const {
  Point origin = ClientToScreen(Point{0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

Rect Window::ClientToScreen(const Rect& r) const {
  Point a = ClientToScreen(r.TopLeft());
  return Rect::FromSize(a.x, a.y, r.Width(), r.Height());
}

Rect Window::ScreenToClient(const Rect& r) const {
  Point a = ScreenToClient(r.TopLeft());
  return Rect::FromSize(a.x, a.y, r.Width(), r.Height());
}

Window::Placement Window::GetWindowPlacement() const {
  Placement p;
  // A maximised window reports the rectangle it would restore to, so a saved placement keeps the
  // ordinary size.
  p.normal = IsZoomed() ? restore_rect_ : rect_;
  if (!(style_ & WS_VISIBLE)) {
    p.show_command = SW_HIDE;
  } else if (IsZoomed()) {
    p.show_command = SW_SHOWMAXIMIZED;
  } else if (IsIconic()) {
    p.show_command = SW_SHOWMINIMIZED;
  }
  return p;
}

bool Window::SetWindowPlacement(const Placement& placement) {
  if (handle_ == 0) return false;
  Handle self = handle_;
  // The order matters: un-maximise, move to the normal rectangle, then apply the show command.
  // ShowWindow takes the current rect_ as restore_rect_ when it maximises, so placement.normal has
  // to be in place by then.
  if (IsZoomed()) ShowWindow(SW_SHOWNORMAL);
  if (!kt::ui::IsWindow(self)) return true;
  MoveWindow(placement.normal);
  if (!kt::ui::IsWindow(self)) return true;
  ShowWindow(placement.show_command);
  return true;
}

void Window::BringWindowToTop() { SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

void Window::CenterWindow(Handle alternate_owner) {
  const Size screen = GetScreenSize();
  Rect area{0, 0, screen.cx, screen.cy};
  const bool child = (style_ & WS_CHILD) != 0;
  Window* relative = FromHandle(alternate_owner ? alternate_owner : GetParentHandle());
  if (!child) {
    // A top-level window centres on its owner's window (the top-level window of an owning
    // control), else on the main window, else on the screen; a hidden or minimised window is
    // nobody to centre on.
    const auto shown = [this](Window* w) {
      return w != nullptr && w != this && w->IsWindowVisible() && !w->IsIconic();
    };
    if (relative != nullptr) relative = relative->GetTopLevelParent();
    if (!shown(relative)) relative = FromHandle(GetMainWindow());
    if (!shown(relative)) relative = nullptr;
  }
  // GetWindowRect gives screen coordinates, so the sums below are in screen points for children as
  // well.
  if (relative != nullptr) area = relative->GetWindowRect();
  // Half of the spare width goes on each side: an area from 100 that is 1000 wide and a window 400
  // wide give 100 + 600 / 2 = 400. A window wider than the area gets a negative share and sticks
  // out on both sides.
  int x = area.left + (area.Width() - rect_.Width()) / 2;
  int y = area.top + (area.Height() - rect_.Height()) / 2;
  if (!child) {
    // A top-level window's place is a screen point: wholly on the screen.
    const Rect fitted = KeepOnScreen(Rect::FromSize(x, y, rect_.Width(), rect_.Height()));
    x = fitted.left;
    y = fitted.top;
  } else if (Window* p = FromHandle(parent_)) {
    // A child's rectangle is relative to its parent, so the screen point is converted before it is
    // set.
    const Point c = p->ScreenToClient(Point{x, y});
    x = c.x;
    y = c.y;
  }
  SetWindowPos(0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Calls the window's handler directly and returns its result. An object without a handle gets
// nothing, so members may send before Create or after destruction and receive 0.
LResult Window::SendMessage(MsgId msg, WParam wparam, LParam lparam) {
  if (handle_ == 0) return 0;
  return WindowSystem::Dispatch(this, Message{handle_, msg, wparam, lparam});
}

bool Window::PostMessage(MsgId msg, WParam wparam, LParam lparam) {
  return kt::ui::PostMessage(handle_, msg, wparam, lparam);
}

// Lets a message-map handler add to the default behaviour. It works on the message Dispatch stored
// in current_, so it is meaningful only while a message is being handled.
LResult Window::Default() { return DefWindowProc(current_); }

// Commands and notifications try their routing first; if that does not handle them, they go on
// like any other message to the map and then to the default. An override should fall back to this
// method to keep that order.
LResult Window::WindowProc(const Message& msg) {
  if (msg.id == WM_COMMAND) {
    if (OnCommand(msg.wparam, msg.lparam)) return 0;
  } else if (msg.id == WM_NOTIFY) {
    LResult result = 0;
    if (OnNotify(msg.wparam, msg.lparam, &result)) return result;
  }
  if (const auto* fn = GetMessageMap().FindMessage(msg.id)) return (*fn)(*this, msg);
  return DefWindowProc(msg);
}

LResult Window::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    // A non-zero answer lets Create go on; with 0 it would destroy the window.
    case WM_NCCREATE:
      return 1;
    case WM_SETTEXT:
      // lparam points to a std::string, as SetWindowText passes it, and not to a character array.
      if (msg.lparam) text_ = *reinterpret_cast<const std::string*>(msg.lparam);
      Invalidate();
      return 1;
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_CONTEXTMENU:
    case WM_HELP:
      // Passes the request up one level. Each parent that has no handler does the same through
      // this default, until one answers or the top is reached.
      if (parent_ != 0) return kt::ui::SendMessage(parent_, msg.id, msg.wparam, msg.lparam);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PRINTCLIENT:
      if (msg.wparam != 0) PaintClient(*reinterpret_cast<Canvas*>(msg.wparam));
      return 0;
    case WM_DRAWITEM:
      // The owner-drawn control draws itself (reflection).
      if (msg.lparam != 0) {
        const auto* record = reinterpret_cast<const DrawItemStruct*>(msg.lparam);
        if (record->item != 0 && kt::ui::IsWindow(record->item)) {
          return kt::ui::SendMessage(record->item, OCM_DRAWITEM, msg.wparam, msg.lparam);
        }
      }
      return 0;
    case WM_CTLCOLORBTN:
      // lparam holds the button's handle. The parent hands the question back to the button as
      // OCM_CTLCOLORBTN, so a control can choose its own colours.
      if (msg.lparam != 0 && kt::ui::IsWindow(static_cast<Handle>(msg.lparam))) {
        return kt::ui::SendMessage(static_cast<Handle>(msg.lparam), OCM_CTLCOLORBTN, msg.wparam,
                                   msg.lparam);
      }
      return 0;
    case WM_KEYDOWN:
      // F1 asks for help: WM_HELP goes to the window, and on to its parents by default.
      if (msg.wparam == VK_F1) {
        // The record lives on this stack frame, which is enough because SendMessage returns only
        // after the handlers are done.
        HelpInfo info{id_, handle_, WindowSystem::Get().cursor};
        SendMessage(WM_HELP, 0, reinterpret_cast<LParam>(&info));
      }
      return 0;
    default:
      return 0;
  }
}

bool Window::PreTranslateMessage(Message& /*msg*/) { return false; }

void Window::PaintClient(Canvas& /*canvas*/) {}

std::shared_ptr<const Icon> Window::SetIcon(std::shared_ptr<const Icon> icon, bool big) {
  std::shared_ptr<const Icon>& slot = big ? big_icon_ : small_icon_;
  std::shared_ptr<const Icon> previous = std::move(slot);
  slot = std::move(icon);
  return previous;
}

// The low word of wparam is the id and the high word the notification code. With a control in
// lparam, the control gets the first chance through reflection; what it leaves goes to this
// window's command route.
bool Window::OnCommand(WParam wparam, LParam lparam) {
  std::uint32_t id = LoWord(wparam);
  std::uint32_t code = HiWord(wparam);
  Handle control = static_cast<Handle>(lparam);
  if (control != 0) {
    // The test against `this` keeps a window that names itself as the sender from being offered
    // its own command twice.
    if (Window* c = FromHandle(control); c && c != this) {
      LResult r = 0;
      Message m{handle_, WM_COMMAND, wparam, lparam};
      if (c->OnChildNotify(m, &r)) return true;
      // The control's handler may have deleted this window. The command then counts as handled,
      // because no member can be used to route it further.
      if (!WindowSystem::Get().IsAlive(this)) return true;
    }
  } else {
    // Without a control the command comes from something like a menu or an accelerator. The high
    // word is then no notification code, so CN_COMMAND replaces it and ordinary command handlers
    // match.
    code = CN_COMMAND;
  }
  return OnCmdMsg(id, static_cast<int>(code), nullptr, nullptr);
}

// Works like OnCommand for WM_NOTIFY: the sending control first, then this window's own handlers.
// The id and code come from the header, so wparam is not needed, and a null header is left
// unhandled.
bool Window::OnNotify(WParam /*wparam*/, LParam lparam, LResult* result) {
  const auto* header = reinterpret_cast<const NotifyHeader*>(lparam);
  if (!header) return false;
  if (Window* c = FromHandle(header->from); c && c != this) {
    Message m{handle_, WM_NOTIFY, header->id, lparam};
    if (c->OnChildNotify(m, result)) return true;
    if (!WindowSystem::Get().IsAlive(this)) return true;
  }
  NotifyArgs args{header, result};
  return OnCmdMsg(header->id, CN_NOTIFY, &args, nullptr);
}

// Runs in the control, with the message its parent received. Returning true keeps the parent from
// handling the notification itself.
bool Window::OnChildNotify(const Message& msg, LResult* result) {
  if (msg.id == WM_COMMAND) {
    return GetMessageMap().DispatchReflectedCommand(*this, HiWord(msg.wparam));
  }
  if (msg.id == WM_NOTIFY && msg.lparam) {
    LResult dummy = 0;
    return GetMessageMap().DispatchReflectedNotify(
        *this, *reinterpret_cast<const NotifyHeader*>(msg.lparam), result ? *result : dummy);
  }
  return false;
}

// The id and code are packed the way OnCommand unpacks them, with this window's handle in lparam.
// Without a parent or owner the result is 0 and nobody is told.
LResult Window::NotifyParentCommand(std::uint32_t code) {
  Handle parent = GetParentHandle();
  if (handle_ == 0 || parent == 0) return 0;
  return kt::ui::SendMessage(parent, WM_COMMAND, MakeWParam(id_, code), handle_);
}

// Fills in the sender fields, so callers set only the code and their extra data. The header stays
// the caller's and is passed by pointer, so receivers must not keep it after the send.
LResult Window::NotifyParent(NotifyHeader& header) {
  header.from = handle_;
  header.id = id_;
  Handle parent = GetParentHandle();
  if (handle_ == 0 || parent == 0) return 0;
  return kt::ui::SendMessage(parent, WM_NOTIFY, id_, reinterpret_cast<LParam>(&header));
}

std::uint32_t Window::SetTimer(std::uint32_t id, std::uint32_t elapse_ms) {
  if (handle_ == 0) return 0;
  WindowSystem& sys = WindowSystem::Get();
  // A zero interval becomes 1 ms, so that the timer's due time always moves forward.
  if (elapse_ms == 0) elapse_ms = 1;
  double due = kt::GetClock().MonotonicSeconds() + elapse_ms / 1000.0;
  for (auto& t : sys.timers) {
    // Setting a timer that already runs restarts it with the new interval; a window has one timer
    // for each id.
    if (t.window == handle_ && t.id == id) {
      t.period_ms = elapse_ms;
      t.due = due;
      return id == 0 ? 1 : id;
    }
  }
  sys.timers.push_back({handle_, id, elapse_ms, due});
  return id == 0 ? 1 : id;
}

bool Window::KillTimer(std::uint32_t id) {
  WindowSystem& sys = WindowSystem::Get();
  auto it = std::find_if(sys.timers.begin(), sys.timers.end(),
                         [&](const auto& t) { return t.window == handle_ && t.id == id; });
  if (it == sys.timers.end()) return false;
  sys.timers.erase(it);
  // A tick that has already been queued is removed too, so no WM_TIMER for this id arrives after
  // the timer was killed.
  std::lock_guard<std::mutex> lock(sys.queue_mutex);
  auto& q = sys.queue;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const Message& m) {
                           return m.window == handle_ && m.id == WM_TIMER && m.wparam == id;
                         }),
          q.end());
  return true;
}

Handle Window::SetFocus() { return kt::ui::SetFocus(handle_); }
Handle Window::SetCapture() { return kt::ui::SetCapture(handle_); }
void Window::Invalidate(bool /*erase*/) {
  ++invalidate_count_;
  InvalidateRect(GetClientRect());
}

// Records a dirty rectangle for the top-level window the control sits in. An empty rectangle, or
// one clipped away by a parent, leaves no trace.
void Window::InvalidateRect(const Rect& rect) {
  if (handle_ == 0 || rect.IsEmpty()) return;
  // Into the top-level window's client coordinates, clipped by every parent on the way.
  Rect r = rect;
  const Window* w = this;
  while ((w->style_ & WS_CHILD) && w->parent_ != 0) {
    const Window* p = FromHandle(w->parent_);
    if (p == nullptr) return;
    // One level up the coordinates shift by the child's position: (0,0,50,50) in a child at
    // (10,10) becomes (10,10,60,60), which is then cut to the parent's client area.
    r = r.Offset(w->rect_.left, w->rect_.top);
    const Rect pc = p->GetClientRect();
    r = {std::max(r.left, pc.left), std::max(r.top, pc.top), std::min(r.right, pc.right),
         std::min(r.bottom, pc.bottom)};
    if (r.IsEmpty()) return;
    w = p;
  }
  // `w` is now the window at the top of the chain, and its handle is the key; painting reads one
  // list for the whole tree.
  auto& region = WindowSystem::Get().update_regions[w->handle_];
  // A rectangle inside a known one adds nothing, and one that covers a known one takes its place:
  // (0,0,50,50) replaces (0,0,10,10). Rectangles that merely overlap are both kept.
  for (Rect& known : region) {
    if (known.left <= r.left && known.top <= r.top && known.right >= r.right &&
        known.bottom >= r.bottom) {
      return;
    }
    if (r.left <= known.left && r.top <= known.top && r.right >= known.right &&
        r.bottom >= known.bottom) {
      known = r;
      return;
    }
  }
  region.push_back(r);
  // Past 32 entries the list collapses into one box around them all. That may repaint more than
  // was dirty, but it keeps the list and the search above short.
  if (region.size() > 32) {
    Rect all = region.front();
    for (const Rect& x : region) {
      all = {std::min(all.left, x.left), std::min(all.top, x.top), std::max(all.right, x.right),
             std::max(all.bottom, x.bottom)};
    }
    region.assign(1, all);
  }
}

// Returns a copy, so the caller may paint and invalidate while it walks the list. A window with
// nothing dirty gives an empty one.
std::vector<Rect> GetUpdateRegion(Handle window) {
  auto& regions = WindowSystem::Get().update_regions;
  auto found = regions.find(window);
  return found == regions.end() ? std::vector<Rect>{} : found->second;
}

void ValidateWindow(Handle window) { WindowSystem::Get().update_regions.erase(window); }

// ---- Window classes -------------------------------------------------------------------------

bool RegisterWindowClass(const std::string& class_name, WindowFactory factory) {
  if (class_name.empty()) return false;
  auto& classes = WindowSystem::Get().classes;
  // Registering a name again replaces its factory; windows that already exist are not affected.
  classes[LowerName(class_name)] = std::move(factory);
  return true;
}

bool IsWindowClassRegistered(const std::string& class_name) {
  return WindowSystem::Get().classes.count(LowerName(class_name)) != 0;
}

Window* CreateWindowOfClass(const std::string& class_name, const std::string& text,
                            std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id,
                            std::uint32_t ex_style) {
  auto& classes = WindowSystem::Get().classes;
  std::unique_ptr<Window> w;
  auto it = classes.find(LowerName(class_name));
  if (it != classes.end() && it->second) w = it->second();
  // An unknown class, or a factory that returns null, still gives a plain Window. It keeps the
  // requested class name, so lookups by class find it.
  if (!w) w = std::make_unique<Window>();
  // Auto-delete makes the window own itself: it is deleted at the end of DestroyWindow, and the
  // returned pointer must not be deleted by the caller. It is set before Create, because a refused
  // creation already runs DestroyWindow.
  w->SetAutoDelete(true);
  Window* raw = w.release();
  if (!raw->Create(class_name, text, style, rect, parent, id, ex_style)) {
    // Create may have failed early, with the object still there, or after DestroyWindow had
    // deleted it; only the first case leaves something to delete.
    if (WindowSystem::Get().IsAlive(raw)) delete raw;
    return nullptr;
  }
  return raw;
}

// ---- Free functions: messages and the queue -------------------------------------------------

LResult SendMessage(Handle window, MsgId msg, WParam wparam, LParam lparam) {
  Window* w = WindowSystem::Get().Find(window);
  return w ? w->SendMessage(msg, wparam, lparam) : 0;
}

// Queues the message and returns before it is handled, so pointers in wparam or lparam must
// outlive the call. The result is false when the window does not exist.
bool PostMessage(Handle window, MsgId msg, WParam wparam, LParam lparam) {
  WindowSystem& sys = WindowSystem::Get();
  if (!sys.Find(window)) return false;
  std::lock_guard<std::mutex> lock(sys.queue_mutex);
  sys.queue.push_back({window, msg, wparam, lparam});
  return true;
}

void PostQuitMessage(int exit_code) {
  WindowSystem& sys = WindowSystem::Get();
  // Quitting is a flag and not a queued message: RunMessageLoop sees it at its next turn, ahead of
  // messages still waiting.
  sys.quit = true;
  sys.quit_code = exit_code;
}

// Takes one message from the queue. True means that one was taken, even if its window was gone or
// a PreTranslateMessage swallowed it; false means that the queue was empty.
bool PumpMessage() {
  WindowSystem& sys = WindowSystem::Get();
  Message msg;
  {
    // The lock covers only the removal. Handlers post messages themselves, and taking the same
    // std::mutex again on this thread would hang.
    std::lock_guard<std::mutex> lock(sys.queue_mutex);
    if (sys.queue.empty()) return false;
    msg = sys.queue.front();
    sys.queue.pop_front();
  }
  if (!sys.Find(msg.window)) return true;
  // Offered to the target and its parents, innermost first.
  Handle h = msg.window;
  while (h != 0) {
    Window* w = sys.Find(h);
    if (!w) break;
    // The parent is read before PreTranslateMessage, which may delete the window. The climb ends
    // at the first window without WS_CHILD, so an owner is not asked.
    Handle parent = w->GetStyle() & WS_CHILD ? w->GetParentHandle() : 0;
    if (w->PreTranslateMessage(msg)) return true;
    h = parent;
  }
  // The target is looked up again, because a PreTranslateMessage that returned false may still
  // have destroyed it.
  if (Window* target = sys.Find(msg.window)) WindowSystem::Dispatch(target, msg);
  return true;
}

// Timers are checked once at the start, so a fast timer cannot keep this loop running. The limit
// stops handlers that keep posting new messages; what is left stays queued for the next call.
int PumpMessages(int limit) {
  WindowSystem::Get().FireDueTimers();
  int count = 0;
  while (count < limit && PumpMessage()) ++count;
  if (count >= limit) {
    kt::Log(kt::LogLevel::kWarning, "ui", "message pump stopped at its limit");
  }
  return count;
}

bool HasPendingMessages() { return PendingMessageCount() != 0; }

std::size_t PendingMessageCount() {
  WindowSystem& sys = WindowSystem::Get();
  std::lock_guard<std::mutex> lock(sys.queue_mutex);
  return sys.queue.size();
}

bool IsQuitPosted() { return WindowSystem::Get().quit; }
int GetQuitCode() { return WindowSystem::Get().quit_code; }

// Gives the earliest due time on the monotonic clock, in seconds, and not the time left. It may
// already lie in the past.
std::optional<double> NextTimerDue() {
  const auto& timers = WindowSystem::Get().timers;
  if (timers.empty()) return std::nullopt;
  double best = timers.front().due;
  for (const auto& t : timers) best = std::min(best, t.due);
  return best;
}

// Each turn checks for quit, queues due timers and handles one message. Only an empty queue leads
// to idle work, and only finished idle work leads to sleep.
int RunMessageLoop(const std::function<bool(int)>& on_idle) {
  WindowSystem& sys = WindowSystem::Get();
  int idle_count = 0;
  for (;;) {
    if (sys.quit) {
      // The flag is used up here, so a later or nested loop does not end at once from the same
      // request.
      sys.quit = false;
      return sys.quit_code;
    }
    sys.FireDueTimers();
    if (PumpMessage()) {
      idle_count = 0;
      continue;
    }
    if (sys.quit) continue;
    // While on_idle returns true it is called again with a rising count, as long as no message
    // comes in; a handled message starts the count over at 0.
    if (on_idle && on_idle(idle_count++)) continue;
    std::uint32_t wait_ms = 10;
    if (auto due = NextTimerDue()) {
      // Rounded up so as not to wake just before the timer, then held to 1..10 ms: 3.2 ms left
      // gives 4, 250 ms gives 10, an overdue timer gives 1. The upper bound matters because a
      // posted message does not interrupt the sleep.
      double ms = std::ceil((*due - kt::GetClock().MonotonicSeconds()) * 1000.0);
      wait_ms = static_cast<std::uint32_t>(std::clamp(ms, 1.0, 10.0));
    }
    kt::SleepMs(wait_ms);
    // After a sleep the idle work starts a new round from 0.
    idle_count = 0;
  }
}

// ---- Lookup ------------------------------------------------------------------------------

bool IsWindow(Handle window) { return WindowSystem::Get().Find(window) != nullptr; }

// An empty class name or a null text matches anything. Class names compare without regard to case,
// the text exactly.
static bool Matches(const Window* w, const std::string& class_name, const std::string* text) {
  if (!class_name.empty() && !kt::EqualsIgnoreCase(w->GetClassName(), class_name)) return false;
  if (text && w->GetWindowText() != *text) return false;
  return true;
}

Handle FindWindow(const std::string& class_name, const std::string* text) {
  return FindWindowEx(0, 0, class_name, text);
}

// Searches one level only: the top-level windows when `parent` is 0, otherwise the direct children
// of `parent`, from the top of the z-order down.
Handle FindWindowEx(Handle parent, Handle after, const std::string& class_name,
                    const std::string* text) {
  WindowSystem& sys = WindowSystem::Get();
  const std::vector<Handle>* list = &sys.top_level;
  if (parent != 0) {
    Window* p = sys.Find(parent);
    if (!p) return 0;
    list = &p->GetChildren();
  }
  // With `after` given, the search begins behind it, so passing the last result walks through all
  // matches. If `after` is not in the list, nothing is found.
  bool started = after == 0;
  for (Handle h : *list) {
    if (!started) {
      started = h == after;
      continue;
    }
    Window* w = sys.Find(h);
    if (w && Matches(w, class_name, text)) return h;
  }
  return 0;
}

std::vector<Handle> TopLevelWindows() { return WindowSystem::Get().top_level; }

Handle GetWindow(Handle window, int relation) {
  WindowSystem& sys = WindowSystem::Get();
  Window* w = sys.Find(window);
  if (!w) return 0;
  if (relation == GW_CHILD) return w->GetChildren().empty() ? 0 : w->GetChildren().front();
  if (relation == GW_OWNER) return w->GetOwnerHandle();
  // Siblings come from the parent's list for a child and from the top-level list otherwise. Next
  // means lower in the z-order and previous means higher, with 0 at either end.
  const std::vector<Handle>* list = &sys.top_level;
  if (w->GetStyle() & WS_CHILD) {
    Window* p = w->GetParent();
    if (!p) return 0;
    list = &p->GetChildren();
  }
  if (list->empty()) return 0;
  auto it = std::find(list->begin(), list->end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      return (it == list->end() || it + 1 == list->end()) ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return (it == list->end() || it == list->begin()) ? 0 : *(it - 1);
    default:
      return 0;
  }
}

Handle GetParent(Handle window) {
  Window* w = WindowSystem::Get().Find(window);
  return w ? w->GetParentHandle() : 0;
}

void SetMainWindow(Handle window) { WindowSystem::Get().main_window = window; }
Handle GetMainWindow() {
  WindowSystem& sys = WindowSystem::Get();
  // The stored handle may belong to a window that no longer exists; callers get 0 then and not a
  // dead handle.
  return sys.Find(sys.main_window) ? sys.main_window : 0;
}

// ---- Focus, capture, keys -----------------------------------------------------------------

Handle GetFocus() { return WindowSystem::Get().focus; }

// Returns the previous focus; passing 0 takes the focus away from everyone. An unknown window
// gives 0 and leaves the focus where it was.
Handle SetFocus(Handle window) {
  WindowSystem& sys = WindowSystem::Get();
  Handle old = sys.focus;
  if (window != 0 && !sys.Find(window)) return 0;
  if (old == window) return old;
  sys.focus = window;
  // Both windows are repainted, since a control may draw itself differently with the focus.
  if (Window* w = sys.Find(old)) w->Invalidate(false);
  if (Window* w = sys.Find(window)) w->Invalidate(false);
  if (old != 0) {
    if (Window* w = sys.Find(old)) w->SendMessage(WM_KILLFOCUS, window);
  }
  // The WM_KILLFOCUS handler may have moved the focus elsewhere. WM_SETFOCUS goes out only if this
  // window still has it, so a window is not told of a focus it has lost.
  if (window != 0 && sys.focus == window) {
    if (Window* w = sys.Find(window)) w->SendMessage(WM_SETFOCUS, old);
  }
  return old;
}

Handle GetCapture() { return WindowSystem::Get().capture; }

Handle SetCapture(Handle window) {
  WindowSystem& sys = WindowSystem::Get();
  Handle old = sys.capture;
  if (!sys.Find(window)) return old;
  sys.capture = window;
  // Only a different previous holder is told that it lost the mouse; capturing twice in a row is
  // silent. The new holder's handle travels in lparam.
  if (old != 0 && old != window) {
    if (Window* w = sys.Find(old)) w->SendMessage(WM_CAPTURECHANGED, 0, window);
  }
  return old;
}

bool ReleaseCapture() {
  WindowSystem& sys = WindowSystem::Get();
  Handle old = sys.capture;
  // Cleared before the message goes out, so the old holder sees no capture in its handler, and a
  // capture taken there is not wiped out afterwards.
  sys.capture = 0;
  if (old != 0) {
    if (Window* w = sys.Find(old)) w->SendMessage(WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

bool TrackMouseEvent(Handle window, std::uint32_t flags, std::uint32_t hover_ms) {
  WindowSystem& sys = WindowSystem::Get();
  if (!sys.Find(window)) return false;
  auto& tracked = sys.mouse_tracking[window];
  if (flags & TME_CANCEL) {
    // Cancelling removes only the kinds named in the flags, so hover tracking can end while leave
    // tracking goes on.
    tracked &= ~(flags & (TME_HOVER | TME_LEAVE));
  } else {
    tracked |= flags & (TME_HOVER | TME_LEAVE);
    if (flags & TME_HOVER) sys.mouse_hover_ms[window] = hover_ms;
  }
  return true;
}

std::uint32_t GetMouseHoverTime(Handle window) {
  const auto& times = WindowSystem::Get().mouse_hover_ms;
  const auto it = times.find(window);
  return it != times.end() ? it->second : 400;
}

bool IsTrackingMouse(Handle window, std::uint32_t flag) {
  auto& tracking = WindowSystem::Get().mouse_tracking;
  auto it = tracking.find(window);
  return it != tracking.end() && (it->second & flag) != 0;
}

bool SimulateMouseHover(Handle window, Point p) {
  WindowSystem& sys = WindowSystem::Get();
  if (!IsTrackingMouse(window, TME_HOVER)) return false;
  // Hover tracking is good for one message. The flag is cleared before the handler runs, so a
  // window that wants another hover can ask again from inside it.
  sys.mouse_tracking[window] &= ~TME_HOVER;
  PostMessage(window, WM_MOUSEHOVER, 0, MakeLParam(p.x, p.y));
  PumpMessages();
  return true;
}

bool SimulateMouseLeave(Handle window) {
  WindowSystem& sys = WindowSystem::Get();
  if (!IsTrackingMouse(window, TME_LEAVE)) return false;
  // Leaving ends both kinds of tracking: a hover cannot follow until the window asks again.
  sys.mouse_tracking[window] = 0;
  if (sys.hot == window) SetHotWindow(0);
  PostMessage(window, WM_MOUSELEAVE);
  PumpMessages();
  return true;
}

void SetKeyDown(std::uint32_t vk, bool down) {
  auto& keys = WindowSystem::Get().keys_down;
  if (down) {
    // insert reports whether the key was new, so a repeat of a held key does not raise the press
    // count.
    if (keys.insert(vk).second) ++WindowSystem::Get().key_presses;
  } else {
    keys.erase(vk);
  }
}

std::uint64_t GetKeyPressCount() { return WindowSystem::Get().key_presses; }

bool IsKeyDown(std::uint32_t vk) {
  const auto& keys = WindowSystem::Get().keys_down;
  if (keys.count(vk)) return true;
  // The general shift code is also down when only the left or the right shift key was recorded.
  if (vk == VK_SHIFT) return keys.count(VK_LSHIFT) || keys.count(VK_RSHIFT);
  return false;
}

std::int16_t GetAsyncKeyState(std::uint32_t vk) {
  // Only the top bit is set, which makes the 16-bit value negative, so both a test with 0x8000 and
  // a test for less than 0 work.
  return IsKeyDown(vk) ? static_cast<std::int16_t>(0x8000) : 0;
}
std::int16_t GetKeyState(std::uint32_t vk) { return GetAsyncKeyState(vk); }

Point GetCursorPos() { return WindowSystem::Get().cursor; }
void SetCursorPos(Point p) { WindowSystem::Get().cursor = p; }

Handle GetHotWindow() {
  WindowSystem& sys = WindowSystem::Get();
  return sys.Find(sys.hot) ? sys.hot : 0;
}

void SetHotWindow(Handle window) {
  WindowSystem& sys = WindowSystem::Get();
  if (sys.hot == window) return;
  const Handle old = sys.hot;
  sys.hot = window;
  if (Window* w = sys.Find(old)) w->Invalidate(false);
  if (Window* w = sys.Find(window)) w->Invalidate(false);
}

// ---- Input simulation ------------------------------------------------------------------------

void SimulateKey(Handle window, std::uint32_t vk, bool down) {
  // The key state is recorded first and then read for Alt, so pressing VK_MENU itself already goes
  // out as WM_SYSKEYDOWN, as do keys pressed while it is held.
  SetKeyDown(vk, down);
  bool alt = IsKeyDown(VK_MENU);
  MsgId msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  PostMessage(window, msg, vk, 1);
  PumpMessages();
}

void SimulateKeyStroke(Handle window, std::uint32_t vk) {
  SimulateKey(window, vk, true);
  SimulateKey(window, vk, false);
}

// `p` is in the client coordinates of `window`. The cursor, the button state and the hot window
// are updated as real input would do, then the message is posted and the queue is run before
// returning.
void SimulateMouse(Handle window, MsgId mouse_msg, Point p, std::uint32_t keys) {
  Window* w = WindowSystem::Get().Find(window);
  if (!w) return;
  SetCursorPos(w->ClientToScreen(p));
  // Button state changes before the flags below are gathered, so WM_LBUTTONDOWN carries MK_LBUTTON
  // and the matching WM_LBUTTONUP does not.
  if (mouse_msg == WM_LBUTTONDOWN) SetKeyDown(VK_LBUTTON, true);
  if (mouse_msg == WM_LBUTTONUP) SetKeyDown(VK_LBUTTON, false);
  if (mouse_msg == WM_RBUTTONDOWN) SetKeyDown(VK_RBUTTON, true);
  if (mouse_msg == WM_RBUTTONUP) SetKeyDown(VK_RBUTTON, false);
  if (IsKeyDown(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (IsKeyDown(VK_RBUTTON)) keys |= MK_RBUTTON;
  if (IsKeyDown(VK_SHIFT)) keys |= MK_SHIFT;
  if (IsKeyDown(VK_CONTROL)) keys |= MK_CONTROL;
  Handle target = window;
  Handle capture = GetCapture();
  Point at = p;
  // While another window holds the mouse it receives the message instead, with the point converted
  // to its own client coordinates. These may be negative or beyond its size.
  if (capture != 0 && capture != window) {
    if (Window* c = WindowSystem::Get().Find(capture)) {
      at = c->ScreenToClient(w->ClientToScreen(p));
      target = capture;
    }
  }
  if (mouse_msg == WM_MOUSEMOVE) SetHotWindow(target);
  PostMessage(target, mouse_msg, keys, MakeLParam(at.x, at.y));
  PumpMessages();
}

// ---- Diagnostics -------------------------------------------------------------------------

static void DumpWindow(const Window& w, int depth, std::string& out) {
  // Two spaces for each level, so a grandchild of the root starts at column four.
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += w.GetClassName();
  if (w.GetDlgCtrlID() != 0) out += kt::Format(" #%u", w.GetDlgCtrlID());
  out += " \"" + w.GetWindowText() + "\"";
  out += (w.GetStyle() & WS_VISIBLE) ? " visible" : " hidden";
  if (!w.IsWindowEnabled()) out += " disabled";
  out += " " + ToString(w.GetRectInParent());
  std::string state = w.DescribeState();
  if (!state.empty()) out += " " + state;
  out += "\n";
  for (Handle c : w.GetChildren()) {
    if (const Window* cw = Window::FromHandle(c)) DumpWindow(*cw, depth + 1, out);
  }
}

std::string DumpWindowTree(Handle root) {
  std::string out;
  if (root != 0) {
    if (const Window* w = Window::FromHandle(root)) DumpWindow(*w, 0, out);
    return out;
  }
  for (Handle h : WindowSystem::Get().top_level) {
    if (const Window* w = Window::FromHandle(h)) DumpWindow(*w, 0, out);
  }
  return out;
}

// Puts the shared state back to its start, so that one run leaves no windows, messages, input or
// added classes to the next.
void ResetWindowSystem() {
  WindowSystem& sys = WindowSystem::Get();
  // Copied, because destroying a window removes it from top_level; a window may also take others
  // along, hence the lookup in the loop.
  std::vector<Handle> tops = sys.top_level;
  for (Handle h : tops) {
    if (Window* w = sys.Find(h)) w->DestroyWindow();
  }
  {
    // The queue is cleared after the windows are gone, since their destroy handlers may still post
    // messages.
    std::lock_guard<std::mutex> lock(sys.queue_mutex);
    sys.queue.clear();
  }
  sys.quit = false;
  sys.quit_code = 0;
  sys.timers.clear();
  sys.focus = 0;
  sys.capture = 0;
  sys.main_window = 0;
  sys.hot = 0;
  sys.keys_down.clear();
  sys.cursor = {};
  sys.screen = {kDefaultScreenWidth, kDefaultScreenHeight};
  sys.app_target = nullptr;
  sys.mouse_tracking.clear();
  sys.mouse_hover_ms.clear();
  sys.update_regions.clear();
  for (auto it = sys.classes.begin(); it != sys.classes.end();) {
    // erase returns the next iterator, so the loop moves on by itself. The factories of the
    // built-in names stay.
    it = sys.builtin_classes.count(it->first) ? std::next(it) : sys.classes.erase(it);
  }
  ResetClipboardState();
  ResetDialogLayoutRegistry();
}

// ---- The screen and system metrics ---------------------------------------------------------

void SetScreenSize(Size size) {
  // At least 1 by 1, so a zero or negative size cannot become the screen.
  WindowSystem::Get().screen = {std::max(1, size.cx), std::max(1, size.cy)};
}

Size GetScreenSize() { return WindowSystem::Get().screen; }

Rect KeepOnScreen(const Rect& r) {
  const Size screen = GetScreenSize();
  // Shrinking comes first: it keeps the upper bounds below at 0 or more, which std::clamp needs.
  // On a 1000 by 800 screen, a 300 by 200 window at (900,-50) keeps its size and moves to (700,0).
  const int width = std::min(r.Width(), screen.cx);
  const int height = std::min(r.Height(), screen.cy);
  const int x = std::clamp(r.left, 0, screen.cx - width);
  const int y = std::clamp(r.top, 0, screen.cy - height);
  return Rect::FromSize(x, y, width, height);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return WindowSystem::Get().screen.cx;
    case SM_CYSCREEN:
      return WindowSystem::Get().screen.cy;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    default:
      return 0;
  }
}

ColorRef GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR:
      return Rgb(232, 232, 232);
    case COLOR_BACKGROUND:
    case COLOR_APPWORKSPACE:
      return Rgb(171, 171, 171);
    case COLOR_ACTIVECAPTION:
      return Rgb(0, 95, 184);
    case COLOR_INACTIVECAPTION:
      return Rgb(191, 205, 219);
    case COLOR_MENU:
    case COLOR_MENUBAR:
      return Rgb(249, 249, 249);
    case COLOR_WINDOW:
      return Rgb(255, 255, 255);
    case COLOR_WINDOWFRAME:
      return Rgb(100, 100, 100);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
      return Rgb(0, 0, 0);
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT:
      return Rgb(255, 255, 255);
    case COLOR_INACTIVECAPTIONTEXT:
      return Rgb(60, 60, 60);
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
      return Rgb(130, 135, 144);
    case COLOR_HIGHLIGHT:
      return Rgb(0, 120, 215);
    case COLOR_BTNFACE:
      return Rgb(240, 240, 240);
    case COLOR_BTNSHADOW:
      return Rgb(160, 160, 160);
    case COLOR_GRAYTEXT:
      return Rgb(120, 120, 120);
    case COLOR_BTNHIGHLIGHT:
      return Rgb(255, 255, 255);
    case COLOR_3DDKSHADOW:
      return Rgb(112, 112, 112);
    case COLOR_3DLIGHT:
      return Rgb(227, 227, 227);
    case COLOR_INFOBK:
      return Rgb(255, 255, 225);
    case COLOR_HOTLIGHT:
      return Rgb(229, 241, 251);
    case COLOR_MENUHILIGHT:
      return Rgb(204, 232, 255);
    default:
      return 0;
  }
}

}  // namespace kt::ui
