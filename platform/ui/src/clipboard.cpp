/*
 * Holds the clipboard's contents, the registered formats and the windows' drop targets in one
 * process-wide state, and runs drags against those targets. Text goes into the store and then to
 * the bridge, while reading text asks the bridge first and falls back on the store. A drag takes
 * one of two paths: a drop responder names the window and point and the drag is played through at
 * once, or a tracker window captures the mouse inside a modal loop. Both paths look for a target
 * from the window upwards through its parents and mask the target's answers with the allowed
 * effects.
 */
#include "kt/ui/clipboard.h"

#include "internal.h"
#include "kt/base/text.h"
#include "kt/ui/input.h"
#include "kt/ui/modal.h"
#include "kt/ui/native.h"
#include "kt/ui/window.h"

namespace kt::ui {

namespace {

// Both maps keyed by format hold one entry per number and are walked in ascending order, so the
// order in which formats were set is not kept. Drop targets and the bridge are borrowed pointers
// that nothing here deletes.
struct ClipboardState {
  std::map<std::string, ClipFormat> formats_by_name;  // lower-case name
  std::map<ClipFormat, std::string> names;
  ClipFormat next_format = 0xC000;
  std::map<ClipFormat, Bytes> data;
  std::map<Handle, DropTarget*> drop_targets;
  DropResponder drop_responder;
  ClipboardBridge* bridge = nullptr;
};

// Created on first use and never destroyed, so code that runs while static objects are torn down
// can still reach it.
ClipboardState& State() {
  static ClipboardState* state = new ClipboardState();
  return *state;
}

}  // namespace

// The bridge stays installed as well; only contents, targets and the responder go.
void ResetClipboardState() {
  ClipboardState& s = State();
  // Registered formats keep their numbers for the life of the process (as the system's do).
  s.data.clear();
  s.drop_targets.clear();
  s.drop_responder = nullptr;
}

// Names are compared without case: after "Rich", a call with "RICH" returns the same number, and
// the first spelling is the one GetClipboardFormatName gives back. 0 means failure, and
// SetClipboardData refuses 0 as a format.
ClipFormat RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  ClipboardState& s = State();
  std::string key = kt::ToLower(name);
  auto it = s.formats_by_name.find(key);
  if (it != s.formats_by_name.end()) return it->second;
  // The last number given out is 0xFFFE, which leaves room for 16383 formats from 0xC000 on. Names
  // already known are still found afterwards, because the lookup comes first.
  if (s.next_format == 0xFFFF) return 0;
  ClipFormat f = s.next_format++;
  s.formats_by_name[key] = f;
  s.names[f] = name;
  return f;
}

std::string GetClipboardFormatName(ClipFormat format) {
  auto& names = State().names;
  auto it = names.find(format);
  return it == names.end() ? std::string() : it->second;
}

void EmptyClipboard() { State().data.clear(); }

bool SetClipboardData(ClipFormat format, Bytes data) {
  if (format == 0) return false;
  State().data[format] = std::move(data);
  return true;
}

std::optional<Bytes> GetClipboardData(ClipFormat format) {
  auto& data = State().data;
  auto it = data.find(format);
  if (it == data.end()) return std::nullopt;
  return it->second;
}

bool IsClipboardFormatAvailable(ClipFormat format) { return State().data.count(format) != 0; }

std::vector<ClipFormat> ClipboardFormats() {
  std::vector<ClipFormat> out;
  for (const auto& [f, d] : State().data) out.push_back(f);
  return out;
}

// Both text formats get the same bytes, unconverted and with no terminating zero. The bridge is
// told last, when the store already holds the new text.
void SetClipboardText(const std::string& text) {
  EmptyClipboard();
  Bytes bytes(text.begin(), text.end());
  SetClipboardData(CF_UNICODETEXT, bytes);
  SetClipboardData(CF_TEXT, std::move(bytes));
  if (ClipboardBridge* bridge = State().bridge) bridge->OnClipboardTextSet(text);
}

std::optional<std::string> GetClipboardText() {
  if (ClipboardBridge* bridge = State().bridge) {
    if (auto foreign = bridge->FetchForeignText()) return foreign;
  }
  auto bytes = GetClipboardData(CF_UNICODETEXT);
  // CF_TEXT is used only when the other format is absent; an entry with no bytes still counts as
  // text and gives an empty string.
  if (!bytes) bytes = GetClipboardData(CF_TEXT);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void SetClipboardBridge(ClipboardBridge* bridge) { State().bridge = bridge; }
ClipboardBridge* GetClipboardBridge() { return State().bridge; }

std::optional<Bytes> DataObject::Get(ClipFormat format) const {
  auto it = data_.find(format);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

std::vector<ClipFormat> DataObject::Formats() const {
  std::vector<ClipFormat> out;
  for (const auto& [f, d] : data_) out.push_back(f);
  return out;
}

void DataObject::CopyToClipboard() const {
  EmptyClipboard();
  for (const auto& [f, d] : data_) SetClipboardData(f, d);
}

DataObject DataObject::FromClipboard() {
  DataObject o;
  for (const auto& [f, d] : State().data) o.Set(f, d);
  return o;
}

bool RegisterDropTarget(Handle window, DropTarget* target) {
  if (!IsWindow(window) || !target) return false;
  State().drop_targets[window] = target;
  return true;
}

bool RevokeDropTarget(Handle window) { return State().drop_targets.erase(window) != 0; }

// Tries the window itself, then each parent as long as the window is a child; a popup ends the
// search, so it does not pass a drop on to the window it belongs to. The handle is written only on
// success, which lets TargetAt keep 0 for "no target".
DropTarget* FindDropTarget(Handle window, Handle* target_window) {
  auto& targets = State().drop_targets;
  for (Handle h = window; h != 0 && IsWindow(h);) {
    auto it = targets.find(h);
    if (it != targets.end()) {
      if (target_window) *target_window = h;
      return it->second;
    }
    Window* w = Window::FromHandle(h);
    h = (w && (w->GetStyle() & WS_CHILD)) ? w->GetParentHandle() : 0;
  }
  return nullptr;
}

std::uint32_t SimulateDragDrop(const DataObject& data, Handle window, Point client_point,
                               std::uint32_t allowed_effects, std::uint32_t keys) {
  Handle target_window = 0;
  DropTarget* target = FindDropTarget(window, &target_window);
  if (!target) return DROPEFFECT_NONE;
  Point p = client_point;
  // The target may belong to an ancestor, which expects its own coordinates: the point (10, 5) in
  // a child whose client area starts at (50, 40) in the ancestor's becomes (60, 45).
  if (target_window != window) {
    Window* from = Window::FromHandle(window);
    Window* to = Window::FromHandle(target_window);
    p = to->ScreenToClient(from->ClientToScreen(client_point));
  }
  std::uint32_t effect = target->OnDragEnter(target_window, data, keys, p) & allowed_effects;
  if (effect != DROPEFFECT_NONE) {
    effect = target->OnDragOver(target_window, data, keys, p) & allowed_effects;
  }
  // A target that was entered gets either a leave or a drop, so it can end its feedback.
  if (effect == DROPEFFECT_NONE) {
    target->OnDragLeave(target_window);
    return DROPEFFECT_NONE;
  }
  // Move wins over copy only when copy is not offered (the target chose).
  if ((effect & DROPEFFECT_COPY) && (effect & DROPEFFECT_MOVE)) effect = DROPEFFECT_COPY;
  return target->OnDrop(target_window, data, effect, p) ? effect : DROPEFFECT_NONE;
}

void SetDropResponder(DropResponder responder) { State().drop_responder = std::move(responder); }

namespace {

// The drag that follows the user's mouse: the tracker has the mouse; each move finds the window
// under the pointer and tells its drop target, a released button drops, Escape cancels.
class DragTracker : public Window {
 public:
  DragTracker(const DataObject& data, std::uint32_t allowed) : data_(data), allowed_(allowed) {}

  bool Done() const { return done_; }
  std::uint32_t Effect() const { return effect_; }

  void Cancel() {
    Leave();
    done_ = true;
  }

  LResult WindowProc(const Message& msg) override {
    switch (msg.id) {
      case WM_MOUSEMOVE:
        // The tracker is a borderless popup at the screen's origin, so the client points in its
        // messages serve as screen points.
        Over({XOf(msg.lparam), YOf(msg.lparam)}, static_cast<std::uint32_t>(msg.wparam));
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        Drop({XOf(msg.lparam), YOf(msg.lparam)}, static_cast<std::uint32_t>(msg.wparam));
        return 0;
      case WM_CANCELMODE:
        Cancel();
        return 0;
      default:
        return Window::WindowProc(msg);
    }
  }

 private:
  // The free IsWindow needs its full name because Window has a member of that name. Clearing both
  // fields makes a second call harmless.
  void Leave() {
    if (target_ != nullptr && kt::ui::IsWindow(target_window_)) target_->OnDragLeave(target_window_);
    target_ = nullptr;
    target_window_ = 0;
  }

  // The drop target under a screen point and the point in its window.
  DropTarget* TargetAt(Point screen, Handle* window, Point* at) const {
    Point in_window;
    const Handle under = WindowFromScreenPoint(screen, &in_window);
    if (under == 0) return nullptr;
    DropTarget* target = FindDropTarget(under, window);
    if (target == nullptr) return nullptr;
    if (const Window* w = Window::FromHandle(*window)) *at = w->ScreenToClient(screen);
    return target;
  }

  void Over(Point screen, std::uint32_t keys) {
    Handle window = 0;
    Point at;
    DropTarget* target = TargetAt(screen, &window, &at);
    if (window != target_window_) {
      // The old target leaves before the new one is entered; going from A to B gives leave A,
      // enter B, over B.
      Leave();
      if (target != nullptr) {
        target_ = target;
        target_window_ = window;
        effect_ = target->OnDragEnter(window, data_, keys, at) & allowed_;
      }
    }
    if (target_ != nullptr) effect_ = target_->OnDragOver(window, data_, keys, at) & allowed_;
  }

  void Drop(Point screen, std::uint32_t keys) {
    // Brings target and effect up to date for the release point, which may differ from the last
    // move.
    Over(screen, keys);
    done_ = true;
    if (target_ == nullptr) return;
    std::uint32_t effect = effect_;
    if (effect == DROPEFFECT_NONE) {
      Leave();
      return;
    }
    if ((effect & DROPEFFECT_COPY) && (effect & DROPEFFECT_MOVE)) effect = DROPEFFECT_COPY;
    Handle window = 0;
    Point at;
    TargetAt(screen, &window, &at);
    DropTarget* target = target_;
    // Cleared before the drop, so that a cancel arriving while OnDrop runs sends no leave to a
    // target that is already taking the data.
    target_ = nullptr;
    effect_ = target->OnDrop(target_window_, data_, effect, at) ? effect : DROPEFFECT_NONE;
  }

  const DataObject& data_;
  std::uint32_t allowed_;
  DropTarget* target_ = nullptr;
  Handle target_window_ = 0;
  std::uint32_t effect_ = DROPEFFECT_NONE;
  bool done_ = false;
};

}  // namespace

std::uint32_t DoDragDrop(const DataObject& data, std::uint32_t allowed_effects) {
  auto& responder = State().drop_responder;
  if (!responder) {
    if (!HasModalLoop()) return DROPEFFECT_NONE;
    DragTracker tracker(data, allowed_effects);
    const Rect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!tracker.Create(kDragTrackerClass, "", WS_POPUP, screen, 0)) return DROPEFFECT_NONE;
    const Handle before = GetCapture();
    tracker.SetCapture();
    // Forgets an earlier press of Escape, which would otherwise cancel the drag at the first
    // check.
    SetKeyDown(VK_ESCAPE, false);
    RunModalLoop(tracker.GetHandle(), [&tracker] {
      if (!tracker.Done() && IsKeyDown(VK_ESCAPE)) tracker.Cancel();
      // The button went up outside every window of the program.
      if (!tracker.Done() && !IsKeyDown(VK_LBUTTON) && !IsKeyDown(VK_RBUTTON)) {
        tracker.Cancel();
      }
      return tracker.Done();
    });
    // The loop may also end without the tracker being done; the target still gets its leave then.
    if (!tracker.Done()) tracker.Cancel();
    if (GetCapture() == tracker.GetHandle()) ReleaseCapture();
    // The former capture returns only if its window still exists and nobody took the mouse in the
    // meantime.
    if (before != 0 && IsWindow(before) && GetCapture() == 0) SetCapture(before);
    const std::uint32_t effect = tracker.Effect();
    tracker.DestroyWindow();
    return effect;
  }
  auto choice = responder(data);
  if (!choice) return DROPEFFECT_NONE;
  return SimulateDragDrop(data, choice->window, choice->point, allowed_effects, choice->keys);
}

}  // namespace kt::ui
