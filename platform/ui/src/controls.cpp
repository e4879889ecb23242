/*
 * Gives the stock controls (buttons, tooltips, edits, lists, trees, tabs, sliders, spins, number
 * fields, colour wells) their behaviour as windows that hold their own state. Calls from the
 * program, such as SetCurSel or SetPos, change that state and mark the window for repainting. The
 * User... methods act as a person would: they check that the window is there and enabled, change
 * the state and tell the parent by a command, notify or scroll message. A parent's handler may
 * veto some changes or destroy the control, so many methods recheck the handle after a message.
 * RegisterBuiltInControls ties class names to the types.
 */
#include "kt/ui/controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "internal.h"
#include "kt/base/text.h"
#include "kt/ui/canvas.h"
#include "kt/ui/clipboard.h"
#include "kt/ui/input.h"
#include "kt/ui/menu.h"
#include "kt/ui/responder.h"
#include "paint/paint.h"

namespace kt::ui {

// ---- Image lists ------------------------------------------------------------------------

int ImageList::Add(const Bitmap& image, std::optional<ColorRef> mask_color) {
  // The list masks its own copy, so the caller's bitmap stays as it was.
  Bitmap copy = image;
  if (mask_color) {
    for (std::size_t i = 0; i + 3 < copy.rgba.size(); i += 4) {
      // Only red, green and blue are compared. A matching pixel keeps its colour and gets alpha 0,
      // so it becomes fully transparent. The loop bound skips a trailing group of fewer than four
      // bytes.
      if (Rgb(copy.rgba[i], copy.rgba[i + 1], copy.rgba[i + 2]) == *mask_color) {
        copy.rgba[i + 3] = 0;
      }
    }
  }
  images_.push_back(std::move(copy));
  return static_cast<int>(images_.size()) - 1;
}

// Returns null for an index out of range. The pointer aims into images_, so fetch it again after
// an Add rather than keeping it.
const Bitmap* ImageList::GetImage(int index) const {
  if (index < 0 || index >= GetImageCount()) return nullptr;
  return &images_[static_cast<std::size_t>(index)];
}

// Overlays are numbered 1 to 15, which fits the four-bit overlay field of a tree item's state,
// where 0 means no overlay. Setting a number again replaces its image.
bool ImageList::SetOverlayImage(int image_index, int overlay) {
  if (image_index < 0 || image_index >= GetImageCount() || overlay < 1 || overlay > 15) {
    return false;
  }
  overlays_[overlay] = image_index;
  return true;
}

int ImageList::GetOverlayImage(int overlay) const {
  auto it = overlays_.find(overlay);
  return it == overlays_.end() ? -1 : it->second;
}

// ---- Button -----------------------------------------------------------------------------

bool Button::Create(const std::string& text, std::uint32_t style, const Rect& rect, Handle parent,
                    std::uint32_t id) {
  return Window::Create("Button", text, style | WS_CHILD, rect, parent, id);
}

bool Button::IsCheckKind() const {
  std::uint32_t k = Kind();
  return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
}

bool Button::IsRadioKind() const {
  std::uint32_t k = Kind();
  return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
}

// Changes the mark without telling the parent. Click uses it too and sends BN_CLICKED itself.
void Button::SetCheck(int check) {
  if (check_ != check) {
    check_ = check;
    Invalidate();
  }
}

// Changes the check state by kind first and notifies last, so a BN_CLICKED handler that asks for
// the state sees the new one. No member is touched after the notification, because the handler may
// destroy the button. Returns false, with no notice, for a disabled or hidden button.
bool Button::Click() {
  if (!IsWindow() || !IsWindowEnabled() || !IsWindowVisible()) return false;
  switch (Kind()) {
    case BS_AUTOCHECKBOX:
      SetCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Steps through the three states in turn: 0, 1, 2, then (2 + 1) % 3 = 0 again.
      SetCheck((check_ + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON: {
      // The group: from the nearest sibling with WS_GROUP at or before this button to the
      // next sibling with WS_GROUP.
      Window* parent = GetParent();
      // Without a parent there are no siblings to clear, and the button is simply checked.
      if (parent) {
        const auto& sibs = parent->GetChildren();
        auto self = std::find(sibs.begin(), sibs.end(), GetHandle());
        auto first = self;
        // Walks back from this button until one with WS_GROUP, or the first child, is reached. If
        // this button carries WS_GROUP itself, the walk stops at once and the group starts here.
        while (first != sibs.begin()) {
          Window* w = FromHandle(*first);
          if (w && (w->GetStyle() & WS_GROUP)) break;
          --first;
        }
        for (auto it = first; it != sibs.end(); ++it) {
          Window* w = FromHandle(*it);
          // The starting sibling may carry WS_GROUP itself, so only a later one ends the group.
          // With children A(group) B C(group) D, a click on B covers A and B and stops at C.
          if (it != first && w && (w->GetStyle() & WS_GROUP)) break;
          auto* b = dynamic_cast<Button*>(w);
          // Other windows inside the group, such as labels or push buttons, are passed over; only
          // automatic radio buttons lose their mark.
          if (b && b != this && b->Kind() == BS_AUTORADIOBUTTON) b->SetCheck(BST_UNCHECKED);
        }
      }
      SetCheck(BST_CHECKED);
      break;
    }
    // The kinds that are not automatic keep their mark here. Their owner is told of the click and
    // calls SetCheck itself.
    default:
      break;
  }
  NotifyParentCommand(BN_CLICKED);
  return true;
}

// Any non-zero check counts as "checked", so the third state of a three-state box reads the same
// as a full mark.
std::string Button::DescribeState() const {
  if (IsCheckKind() || IsRadioKind()) return check_ ? "checked" : "unchecked";
  return shown_pressed_ ? "pressed" : std::string();
}

// Sets only the look (shown_pressed_). It is separate from pressed_, which records a mouse button
// held down on this window, so no click follows from it.
void Button::SetState(bool pressed) { SendMessage(BM_SETSTATE, pressed ? 1 : 0, 0); }

// Returns the icon that was set before, or null. The button stores only the pointer, so the icon
// must outlive its use here.
const Icon* Button::SetButtonIcon(const Icon* icon) {
  return reinterpret_cast<const Icon*>(
      SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LParam>(icon)));
}

LResult Button::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    case BM_SETSTATE:
      if (shown_pressed_ != (msg.wparam != 0)) {
        shown_pressed_ = msg.wparam != 0;
        Invalidate(true);
      }
      return 0;
    case BM_GETSTATE:
      return GetState();
    case BM_SETIMAGE: {
      // Icons are the only image kind kept. For others the icon stays as it was and 0 is returned.
      if (msg.wparam != IMAGE_ICON) return 0;
      const Icon* previous = icon_;
      icon_ = reinterpret_cast<const Icon*>(msg.lparam);
      Invalidate(true);
      return reinterpret_cast<LResult>(previous);
    }
    case BM_GETIMAGE:
      return msg.wparam == IMAGE_ICON ? reinterpret_cast<LResult>(icon_) : 0;
    case OCM_DRAWITEM:
      // An owner-drawn button that its owner does not draw: a push button's face with its icon,
      // pressed while it is held or shown pressed (BM_SETSTATE).
      if (Kind() == BS_OWNERDRAW && msg.lparam != 0) {
        paint::DrawOwnerDrawnButton(*this, *reinterpret_cast<const DrawItemStruct*>(msg.lparam));
        return 1;
      }
      return Window::DefWindowProc(msg);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a quick second click is a click of its own
      if (IsWindowEnabled()) {
        // The capture brings the release here even when the pointer has left the button by then,
        // so pressed_ does not stay set.
        pressed_ = true;
        SetCapture();
      }
      return 0;
    case WM_LBUTTONUP: {
      bool was = pressed_;
      pressed_ = false;
      // A release without a press that began on this button is ignored, for example when the mouse
      // was pressed elsewhere and dragged here.
      if (was) {
        if (GetCapture() == GetHandle()) ReleaseCapture();
        // Letting go outside the button cancels the click. The capture is given up and pressed_
        // cleared before Click, since its handler may open another window or destroy this one.
        if (GetClientRect().Contains({XOf(msg.lparam), YOf(msg.lparam)})) Click();
      }
      return 0;
    }
    case WM_KEYUP:
      // The space bar clicks when it is let go, so holding it down does not repeat the click.
      if (msg.wparam == VK_SPACE) Click();
      return 0;
    default:
      return Window::DefWindowProc(msg);
  }
}

// ---- Tooltips ------------------------------------------------------------------------------

bool ToolTipCtrl::Create(Window* parent, std::uint32_t style) {
  // The tip is a hidden popup owned by the parent, whatever visibility or child style the caller
  // passes. ShowTip brings it up later.
  if (parent == nullptr || !parent->IsWindow()) return false;
  return Window::Create("tooltips_class32", "", (style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP,
                        Rect{}, parent->GetHandle());
}

// Ids are the keys of tools_, so a second tool with a known id is refused rather than replacing
// the first. Id 0 stands for "no tool" in hover_ and in the answer of ToolAt, so tools need other
// ids. An empty rect covers the window's whole client area.
bool ToolTipCtrl::AddTool(Window* window, const std::string& text, const Rect& rect,
                          std::uint32_t id) {
  if (window == nullptr || tools_.count(id) != 0) return false;
  tools_[id] = Tool{window->GetHandle(), rect, text};
  return true;
}

bool ToolTipCtrl::DelTool(std::uint32_t id) {
  if (tools_.erase(id) == 0) return false;
  // Removing the tool under the pointer, or the one whose tip is up, also stops the timers and
  // hides the tip, so that neither refers to an erased entry.
  if (hover_ == id || shown_ == id) Leave();
  return true;
}

void ToolTipCtrl::DelAllTools() {
  tools_.clear();
  Leave();
}

bool ToolTipCtrl::SetToolRect(std::uint32_t id, const Rect& rect) {
  auto found = tools_.find(id);
  if (found == tools_.end()) return false;
  found->second.rect = rect;
  return true;
}

// The window must be the one the tool was added with. A tip already on screen gets the new text at
// once; otherwise the text waits in tools_ for the next time.
bool ToolTipCtrl::UpdateTipText(const std::string& text, Window* window, std::uint32_t id) {
  auto found = tools_.find(id);
  if (found == tools_.end() || window == nullptr || found->second.window != window->GetHandle()) {
    return false;
  }
  found->second.text = text;
  if (shown_ == id && IsWindowVisible()) {
    SetWindowText(text);
    Invalidate();
  }
  return true;
}

std::string ToolTipCtrl::GetToolText(std::uint32_t id) const {
  auto found = tools_.find(id);
  return found == tools_.end() ? std::string() : found->second.text;
}

void ToolTipCtrl::SetDelayTime(std::uint32_t kind, int milliseconds) {
  delays_[kind] = milliseconds;
}

// Returns -1 when no delay of this kind was set. Delay relies on that to move on to its fallbacks.
int ToolTipCtrl::GetDelayTime(std::uint32_t kind) const {
  auto found = delays_.find(kind);
  return found == delays_.end() ? -1 : found->second;
}

// Picks the delay in three steps: the kind's own value, then one derived from the automatic delay,
// then the fallback. With only an automatic delay of 500 set, the tip stays 5000 ms, reshows after
// 100 ms and first appears after 500 ms.
int ToolTipCtrl::Delay(std::uint32_t kind, int fallback) const {
  const int own = GetDelayTime(kind);
  if (own >= 0) return own;
  const int automatic = GetDelayTime(TTDT_AUTOMATIC);
  if (automatic < 0) return fallback;
  switch (kind) {
    case TTDT_AUTOPOP:
      return automatic * 10;
    case TTDT_RESHOW:
      return automatic / 5;
    default:
      return automatic;
  }
}

void ToolTipCtrl::Activate(bool active) {
  active_ = active;
  if (!active) Leave();
}

namespace {
constexpr std::uint32_t kTipShowTimer = 1;
constexpr std::uint32_t kTipPopTimer = 2;
}  // namespace

// The first match in the order of tools_ wins where areas overlap. The right and bottom edges lie
// outside, so tools placed side by side do not share a pixel. Returns 0 when nothing is hit.
std::uint32_t ToolTipCtrl::ToolAt(Handle window, Point p) const {
  for (const auto& [id, tool] : tools_) {
    if (tool.window != window) continue;
    Rect rect = tool.rect;
    // The client area is read at each lookup, so a tool for the whole window follows its resizing.
    if (rect.IsEmpty()) {
      const Window* owner = Window::FromHandle(window);
      if (owner == nullptr) continue;
      rect = owner->GetClientRect();
    }
    if (p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom) return id;
  }
  return 0;
}

// Returns to the state of no tool under the pointer. Clearing pressed_ matters as much as hiding
// the tip: it lets the next tool entered, or the same one entered again, show a tip.
void ToolTipCtrl::Leave() {
  if (IsWindow()) {
    KillTimer(kTipShowTimer);
    KillTimer(kTipPopTimer);
  }
  HideTip();
  hover_ = 0;
  pressed_ = false;
}

// Takes the mouse messages of the tools' windows and runs the hover logic. Entering a tool starts
// the show timer, moving within it only updates the point, and a press silences it until the
// pointer leaves. DefWindowProc does the rest when the timers fire.
void ToolTipCtrl::RelayEvent(const Message& msg) {
  const bool mouse = msg.id >= WM_MOUSEMOVE && msg.id <= WM_MBUTTONUP;
  if (mouse) ++relayed_;
  if (!IsWindow()) return;
  if (msg.id == WM_MOUSELEAVE) {
    // A leave from some other window must not end the tip of the tool being hovered.
    if (hover_ != 0 && tools_.count(hover_) != 0 && tools_[hover_].window == msg.window) Leave();
    return;
  }
  if (!mouse) return;
  // The coordinates are signed 16-bit values. With the mouse captured they can lie left of or
  // above the window: 0xFFFF has to read as -1, not 65535.
  const Point p{static_cast<std::int16_t>(LoWord(static_cast<std::uint64_t>(msg.lparam))),
                static_cast<std::int16_t>(HiWord(static_cast<std::uint64_t>(msg.lparam)))};
  const std::uint32_t tool = ToolAt(msg.window, p);
  // Also true when the pointer moves onto bare ground, where tool is 0. The old tool is then left
  // and nothing new starts.
  if (tool != hover_) {
    Leave();
    hover_ = tool;
    if (tool == 0) return;
    hover_point_ = p;
    // The pointer leaving the window ends the tip too.
    TrackMouseEvent(msg.window, TME_LEAVE);
    // While inactive the tool is still remembered in hover_, but no timer is started. Turning the
    // control active later shows nothing until the pointer enters a tool anew.
    if (active_)
      SetTimer(kTipShowTimer, static_cast<std::uint32_t>(Delay(TTDT_INITIAL, kDefaultInitialMs)));
    return;
  }
  if (tool == 0) return;
  if (msg.id == WM_MOUSEMOVE) {
    // Keeps the newest position, so that when the show timer fires the tip is placed by where the
    // pointer rests, not by where it entered.
    hover_point_ = p;
    return;
  }
  // A press (or release) on the tool: no tip until the pointer leaves it.
  KillTimer(kTipShowTimer);
  KillTimer(kTipPopTimer);
  HideTip();
  pressed_ = true;
}

LResult ToolTipCtrl::DefWindowProc(const Message& msg) {
  if (msg.id == WM_TIMER && (msg.wparam == kTipShowTimer || msg.wparam == kTipPopTimer)) {
    // Timers repeat by nature, so each is killed when it fires and acts just once.
    KillTimer(static_cast<std::uint32_t>(msg.wparam));
    // The show timer leads to the pop timer and only if ShowTip succeeded. The state is tested
    // again here because a press or Activate(false) may have come since the timer was set.
    if (msg.wparam == kTipPopTimer) {
      HideTip();
      pressed_ = true;  // shown once: again only after the pointer left the tool
    } else if (hover_ != 0 && !pressed_ && active_ && ShowTip(hover_, hover_point_)) {
      SetTimer(kTipPopTimer, static_cast<std::uint32_t>(Delay(TTDT_AUTOPOP, kDefaultAutoPopMs)));
    }
    return 0;
  }
  return Window::DefWindowProc(msg);
}

std::string ToolTipCtrl::DescribeState() const {
  std::string state = kt::Format("tools=%d", GetToolCount());
  if (active_) state += " active";
  return state;
}

// ---- Edit ----------------------------------------------------------------------------------

bool Edit::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("Edit", "", style | WS_CHILD, rect, parent, id);
}

void Edit::SetReadOnly(bool read_only) {
  Invalidate();
  ModifyStyle(read_only ? 0 : ES_READONLY, read_only ? ES_READONLY : 0);
}

// The UTF-8 bytes of a code point.
static std::string EncodeUtf8(std::uint32_t c) {
  // Picks one to four bytes by the size of the code point; the lead byte tells the length and each
  // following byte carries six bits. Example: 0x20AC lies below 0x10000 and gives E2 82 AC. The
  // caller must keep out surrogates and values above 0x10FFFF.
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// An empty string passes, so a number field can still be emptied.
static bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Replaces the whole text, as if the user had typed it anew. Text with a non-digit is refused
// whole in an ES_NUMBER edit, while text that is too long is cut to limit_ bytes; a limit of 0
// means none. modified_ is set before SetWindowText because that call notifies the parent.
bool Edit::UserType(const std::string& text) {
  if (!IsWindow() || IsReadOnly() || !IsWindowEnabled()) return false;
  if ((GetStyle() & ES_NUMBER) && !AllDigits(text)) return false;
  std::string t = text;
  if (limit_ != 0 && t.size() > limit_) t.resize(limit_);
  modified_ = true;
  SetWindowText(t);
  return true;
}

void Edit::ReplaceSel(const std::string& text) {
  Invalidate();
  std::string t = GetWindowText();
  int n = static_cast<int>(t.size());
  // The ends may be stored in either order and may lie past the end after the text was replaced,
  // so they are sorted and clamped before use.
  int a = std::clamp(std::min(sel_start_, sel_end_), 0, n);
  int b = std::clamp(std::max(sel_start_, sel_end_), 0, n);
  t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), text);
  // Set before SetWindowText, whose notifications may run code that reads the selection or
  // destroys the edit.
  sel_start_ = sel_end_ = a + static_cast<int>(text.size());
  SetWindowText(t);
}

std::string Edit::DescribeState() const {
  std::string s;
  if (IsReadOnly()) s += "readonly";
  return s;
}

LResult Edit::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    // Any change of text through this message tells the parent twice, first EN_UPDATE and then
    // EN_CHANGE. The handle is copied first, since the first handler may destroy the edit and the
    // second notice must then not be sent.
    case WM_SETTEXT: {
      LResult r = Window::DefWindowProc(msg);
      Handle self = GetHandle();
      NotifyParentCommand(EN_UPDATE);
      if (kt::ui::IsWindow(self)) NotifyParentCommand(EN_CHANGE);
      return r;
    }
    case WM_SETFOCUS:
      NotifyParentCommand(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParentCommand(EN_KILLFOCUS);
      return 0;
    case WM_CHAR: {
      // wparam: a Unicode code point (typed text arrives as UTF-8 through the input method).
      const std::uint32_t c = static_cast<std::uint32_t>(msg.wparam);
      if (IsReadOnly() || !IsWindowEnabled()) return 0;
      std::string t = GetWindowText();
      const int n = static_cast<int>(t.size());
      const int a = std::clamp(std::min(sel_start_, sel_end_), 0, n);
      const int b = std::clamp(std::max(sel_start_, sel_end_), 0, n);
      // Backspace removes the selection if there is one, else the last character of the text.
      if (c == '\b') {
        if (a != b) {
          t.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        } else if (!t.empty()) {
          // One character: the last byte and the continuation bytes before it.
          std::size_t at = t.size() - 1;
          while (at > 0 && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) --at;
          // Example: for a text ending in C3 A9, the walk steps back over A9, a continuation byte,
          // and stops at C3, so both bytes go and the text stays valid UTF-8.
          t.erase(at);
        }
      } else {
        // Control characters, surrogates and values beyond Unicode are dropped without a change.
        // Tab and Enter are among the control characters, so they never enter the text this way.
        if (c < 0x20 || c == 0x7F || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
        if ((GetStyle() & ES_NUMBER) && (c < '0' || c > '9')) return 0;
        const std::string typed = EncodeUtf8(c);
        // The typed text replaces the selection, else it goes at the end (the caret).
        if (a != b) {
          t.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
          // t is a copy, so returning here leaves the window's text whole, selection included. The
          // limit is tested after the selected bytes are taken out, so typing over a selection
          // works in a full edit.
          if (limit_ != 0 && t.size() + typed.size() > limit_) return 0;
          t.insert(static_cast<std::size_t>(a), typed);
        } else {
          if (limit_ != 0 && t.size() + typed.size() > limit_) return 0;
          t += typed;
        }
      }
      // The caret is taken to be at the end of the text after each keystroke.
      sel_start_ = sel_end_ = static_cast<int>(t.size());
      modified_ = true;
      SetWindowText(t);
      return 0;
    }
    case WM_KEYDOWN:
      // The Up and Down keys of a spin's buddy step the spin (UDS_ARROWKEYS).
      if ((msg.wparam == VK_UP || msg.wparam == VK_DOWN) && !IsKeyDown(VK_CONTROL)) {
        // The spin does the work: it reads this edit's number, asks its parent and writes the
        // result back. Only an edit that is not a spin's buddy goes on to the handling below.
        if (const Handle spin = SpinButtonCtrl::SpinOfBuddy(GetHandle())) {
          kt::ui::SendMessage(spin, WM_KEYDOWN, msg.wparam, msg.lparam);
          return 0;
        }
      }
      // Ctrl+A selects all, Ctrl+C / Ctrl+X / Ctrl+V copy, cut and paste (Shift+Insert pastes,
      // Ctrl+Insert copies, Shift+Delete cuts).
      if (IsKeyDown(VK_CONTROL)) {
        switch (msg.wparam) {
          case 'A':
            SetSel(0, static_cast<int>(GetWindowText().size()));
            return 0;
          case 'C':
          case VK_INSERT:
            // The shortcuts are sent as messages, so the keyboard and a menu that sends WM_COPY,
            // WM_CUT or WM_PASTE share one implementation.
            SendMessage(WM_COPY);
            return 0;
          case 'X':
            SendMessage(WM_CUT);
            return 0;
          case 'V':
            SendMessage(WM_PASTE);
            return 0;
          default:
            break;
        }
      } else if (IsKeyDown(VK_SHIFT) && msg.wparam == VK_INSERT) {
        SendMessage(WM_PASTE);
        return 0;
      } else if (IsKeyDown(VK_SHIFT) && msg.wparam == VK_DELETE) {
        SendMessage(WM_CUT);
        return 0;
      }
      return Window::DefWindowProc(msg);
    case WM_COPY:
    case WM_CUT: {
      // The selection, or the whole text when nothing is selected; never a password.
      if (GetStyle() & ES_PASSWORD) return 0;
      const std::string t = GetWindowText();
      const int n = static_cast<int>(t.size());
      int a = std::clamp(std::min(sel_start_, sel_end_), 0, n);
      int b = std::clamp(std::max(sel_start_, sel_end_), 0, n);
      // From here a..b covers the whole text if nothing was selected, for copying and cutting
      // alike.
      if (a == b) {
        a = 0;
        b = n;
      }
      SetClipboardText(t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
      // In a read-only or disabled edit a cut still copies but removes nothing.
      if (msg.id == WM_CUT && !IsReadOnly() && IsWindowEnabled()) {
        // The range that was copied may be the whole text, so it is stored as the selection first;
        // ReplaceSel works on the stored one.
        sel_start_ = a;
        sel_end_ = b;
        modified_ = true;
        ReplaceSel("");
      }
      return 0;
    }
    case WM_PASTE: {
      if (IsReadOnly() || !IsWindowEnabled()) return 0;
      auto text = GetClipboardText();
      if (!text) return 0;
      // One line unless the edit is multi-line.
      std::string line = *text;
      if (!(GetStyle() & ES_MULTILINE)) {
        const std::size_t end = line.find_first_of("\r\n");
        if (end != std::string::npos) line.resize(end);
      }
      // A paste is all or nothing: a non-digit in a number field, or a text that would pass the
      // limit, drops it entirely. The test comes after the cut at the line end, so digits followed
      // by a line break are accepted.
      if ((GetStyle() & ES_NUMBER) && !AllDigits(line)) return 0;
      if (limit_ != 0) {
        const std::size_t kept =
            GetWindowText().size() - static_cast<std::size_t>(std::abs(sel_end_ - sel_start_));
        if (kept + line.size() > limit_) return 0;
      }
      // With nothing selected the pasted text goes to the end, as typed characters do.
      if (sel_start_ == sel_end_) sel_start_ = sel_end_ = static_cast<int>(GetWindowText().size());
      modified_ = true;
      ReplaceSel(line);
      return 0;
    }
    default:
      return Window::DefWindowProc(msg);
  }
}

// ---- Static --------------------------------------------------------------------------------

bool Static::Create(const std::string& text, std::uint32_t style, const Rect& rect, Handle parent,
                    std::uint32_t id) {
  return Window::Create("Static", text, style | WS_CHILD, rect, parent, id);
}

// ---- Item lists -------------------------------------------------------------------------

int ItemList::Add(const std::string& text, bool sorted) {
  // Without sorting the item goes last. With sorting it goes before the first item that compares
  // greater, ignoring case, so equal texts keep the order they were added in. Adding "b" to "A",
  // "B", "c" returns 2. The items must already be in order for this to hold.
  if (!sorted) {
    items_.push_back({text});
    return Count() - 1;
  }
  std::string key = kt::ToLower(text);
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const Item& i) { return kt::ToLower(i.text) > key; });
  int index = static_cast<int>(it - items_.begin());
  items_.insert(it, Item{text});
  return index;
}

// An index out of range, -1 included, appends. The index really used is returned. No sorting is
// done, even in a sorted list.
int ItemList::Insert(int index, const std::string& text) {
  if (index < 0 || index > Count()) index = Count();
  items_.insert(items_.begin() + index, Item{text});
  return index;
}

bool ItemList::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  items_.erase(items_.begin() + index);
  return true;
}

std::optional<std::string> ItemList::Text(int index) const {
  if (index < 0 || index >= Count()) return std::nullopt;
  return items_[static_cast<std::size_t>(index)].text;
}

bool ItemList::SetData(int index, std::uintptr_t data) {
  if (index < 0 || index >= Count()) return false;
  items_[static_cast<std::size_t>(index)].data = data;
  return true;
}

// An index out of range gives all bits set, so that 0 remains usable as ordinary data.
std::uintptr_t ItemList::Data(int index) const {
  if (index < 0 || index >= Count()) return static_cast<std::uintptr_t>(-1);
  return items_[static_cast<std::size_t>(index)].data;
}

// Looks through all items once, starting after start and wrapping round, with start itself tried
// last. With 3 items and start 1 the order is 2, 0, 1; a start of -1 begins at 0. Calling it again
// with the last hit therefore steps through the matches.
int ItemList::FindPrefix(int start, const std::string& prefix) const {
  int n = Count();
  if (n == 0) return -1;
  int begin = (start < 0 || start >= n) ? 0 : start + 1;
  for (int i = 0; i < n; ++i) {
    int idx = (begin + i) % n;
    if (kt::StartsWithIgnoreCase(items_[static_cast<std::size_t>(idx)].text, prefix)) return idx;
  }
  return -1;
}

// Same order of search as FindPrefix, but the whole text must match, ignoring case.
int ItemList::FindExact(int start, const std::string& text) const {
  int n = Count();
  if (n == 0) return -1;
  int begin = (start < 0 || start >= n) ? 0 : start + 1;
  for (int i = 0; i < n; ++i) {
    int idx = (begin + i) % n;
    if (kt::EqualsIgnoreCase(items_[static_cast<std::size_t>(idx)].text, text)) return idx;
  }
  return -1;
}

static std::string DescribeList(const ItemList& list, const std::string& selection) {
  std::vector<std::string> texts;
  for (const auto& i : list.items()) texts.push_back(i.text);
  return "items=[" + kt::Join(texts, "|") + "] " + selection;
}

// ---- Combo box ------------------------------------------------------------------------

bool ComboBox::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("ComboBox", "", style | WS_CHILD, rect, parent, id);
}

// A new item at or before the selected one pushes it down, so cur_sel_ moves along to stay on the
// same item. With no selection it is -1, and no index is that low, so it stays -1.
int ComboBox::AddString(const std::string& text) {
  Invalidate();
  int index = list_.Add(text, IsSorted());
  if (cur_sel_ >= index) ++cur_sel_;
  return index;
}

int ComboBox::InsertString(int index, const std::string& text) {
  Invalidate();
  int at = list_.Insert(index, text);
  if (cur_sel_ >= at) ++cur_sel_;
  return at;
}

// Returns the number of items left, or CB_ERR for a bad index. Deleting the selected item leaves
// none selected; deleting one above it moves the index up by one.
int ComboBox::DeleteString(int index) {
  Invalidate();
  if (!list_.Delete(index)) return CB_ERR;
  if (cur_sel_ == index) {
    cur_sel_ = -1;
  } else if (cur_sel_ > index) {
    --cur_sel_;
  }
  return list_.Count();
}

void ComboBox::ResetContent() {
  Invalidate();
  list_.Clear();
  cur_sel_ = -1;
  // A drop-down list shows just its selection, so its text goes with the items. Where the user can
  // type, the typed text is kept.
  if (IsDropDownList()) Window::SetWindowText("");
}

// Passing -1 clears the selection and the text, and returns CB_ERR although that is what was asked
// for. The parent gets no CBN_SELCHANGE; UserSelect sends that.
int ComboBox::SetCurSel(int index) {
  Invalidate();
  if (index < -1 || index >= list_.Count()) {
    cur_sel_ = -1;
    return CB_ERR;
  }
  cur_sel_ = index;
  // The edit part shows the selection (set without an edit notification).
  std::string text = index >= 0 ? *list_.Text(index) : std::string();
  // The message goes straight to the base handler, which takes the text as a pointer to a
  // std::string. The local string lives until the call returns.
  Window::DefWindowProc(Message{GetHandle(), WM_SETTEXT, 0, reinterpret_cast<LParam>(&text)});
  return index < 0 ? CB_ERR : index;
}

std::string ComboBox::GetLBText(int index) const { return list_.Text(index).value_or(""); }

int ComboBox::FindString(int start, const std::string& prefix) const {
  return list_.FindPrefix(start, prefix);
}

int ComboBox::FindStringExact(int start, const std::string& text) const {
  return list_.FindExact(start, text);
}

int ComboBox::SelectString(int start, const std::string& prefix) {
  int index = FindString(start, prefix);
  if (index < 0) return CB_ERR;
  return SetCurSel(index);
}

// Sends CBN_SELCHANGE even if the same item is picked again. The selection is stored first, so the
// handler can read it with GetCurSel.
bool ComboBox::UserSelect(int index) {
  if (!IsWindow() || !IsWindowEnabled() || index < 0 || index >= list_.Count()) return false;
  SetCurSel(index);
  NotifyParentCommand(CBN_SELCHANGE);
  return true;
}

bool ComboBox::UserType(const std::string& text) {
  if (!IsWindow() || !IsWindowEnabled() || IsDropDownList()) return false;
  Window::SetWindowText(text);
  // Typed text belongs to no item, even when it equals one, so the selection is dropped before the
  // parent hears of the edit.
  cur_sel_ = -1;
  NotifyParentCommand(CBN_EDITCHANGE);
  return true;
}

std::string ComboBox::DescribeState() const {
  return DescribeList(list_, kt::Format("sel=%d", cur_sel_));
}

// ---- List box ---------------------------------------------------------------------------

bool ListBox::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("ListBox", "", style | WS_CHILD, rect, parent, id);
}

// Each item carries its own selected flag, which moves with it. Only cur_sel_, an index, has to be
// shifted on insertion and deletion.
int ListBox::AddString(const std::string& text) {
  Invalidate();
  int index = list_.Add(text, (GetStyle() & LBS_SORT) != 0);
  if (cur_sel_ >= index) ++cur_sel_;
  return index;
}

int ListBox::InsertString(int index, const std::string& text) {
  Invalidate();
  int at = list_.Insert(index, text);
  if (cur_sel_ >= at) ++cur_sel_;
  return at;
}

int ListBox::DeleteString(int index) {
  Invalidate();
  if (!list_.Delete(index)) return LB_ERR;
  if (cur_sel_ == index) {
    cur_sel_ = -1;
  } else if (cur_sel_ > index) {
    --cur_sel_;
  }
  return list_.Count();
}

void ListBox::ResetContent() {
  Invalidate();
  list_.Clear();
  cur_sel_ = -1;
}

std::string ListBox::GetText(int index) const { return list_.Text(index).value_or(""); }

int ListBox::FindString(int start, const std::string& prefix) const {
  return list_.FindPrefix(start, prefix);
}

int ListBox::FindStringExact(int start, const std::string& text) const {
  return list_.FindExact(start, text);
}

// A multiple-selection list has no single current item. Its callers use GetSel, GetSelCount or
// GetSelItems, which read the flags.
int ListBox::GetCurSel() const {
  if (IsMultiple()) return LB_ERR;
  return cur_sel_;
}

// Keeps the flags in step with cur_sel_: all are cleared, then the chosen one is set. A bad index,
// -1 included, leaves nothing selected and returns LB_ERR.
int ListBox::SetCurSel(int index) {
  Invalidate();
  if (IsMultiple()) return LB_ERR;
  for (auto& i : list_.items()) i.selected = false;
  if (index < 0 || index >= list_.Count()) {
    cur_sel_ = -1;
    return LB_ERR;
  }
  cur_sel_ = index;
  list_.items()[static_cast<std::size_t>(index)].selected = true;
  return index;
}

int ListBox::SetSel(int index, bool select) {
  Invalidate();
  if (!IsMultiple()) return LB_ERR;
  // An index of -1 applies the choice to all items at once.
  if (index == -1) {
    for (auto& i : list_.items()) i.selected = select;
    return 0;
  }
  if (index < 0 || index >= list_.Count()) return LB_ERR;
  list_.items()[static_cast<std::size_t>(index)].selected = select;
  return 0;
}

bool ListBox::GetSel(int index) const {
  if (index < 0 || index >= list_.Count()) return false;
  return list_.items()[static_cast<std::size_t>(index)].selected;
}

int ListBox::GetSelCount() const {
  if (!IsMultiple()) return LB_ERR;
  return static_cast<int>(std::count_if(list_.items().begin(), list_.items().end(),
                                        [](const auto& i) { return i.selected; }));
}

std::vector<int> ListBox::GetSelItems() const {
  std::vector<int> out;
  for (int i = 0; i < list_.Count(); ++i) {
    if (list_.items()[static_cast<std::size_t>(i)].selected) out.push_back(i);
  }
  return out;
}

// In a multiple-selection list a click toggles the one item and leaves the others. In a single one
// it moves the selection. LBN_SELCHANGE goes out either way, even if the same item was clicked.
bool ListBox::UserClick(int index) {
  Invalidate();
  if (!IsWindow() || !IsWindowEnabled() || index < 0 || index >= list_.Count()) return false;
  if (IsMultiple()) {
    auto& item = list_.items()[static_cast<std::size_t>(index)];
    item.selected = !item.selected;
  } else {
    SetCurSel(index);
  }
  NotifyParentCommand(LBN_SELCHANGE);
  return true;
}

std::string ListBox::DescribeState() const {
  std::vector<std::string> sel;
  for (int i : GetSelItems()) sel.push_back(std::to_string(i));
  return DescribeList(list_, "sel=[" + kt::Join(sel, ",") + "]");
}

// ---- List control -------------------------------------------------------------------------

bool ListCtrl::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("SysListView32", "", style | WS_CHILD, rect, parent, id);
}

int ListCtrl::InsertColumn(int index, const std::string& heading, int width, int format) {
  Invalidate();
  if (index < 0 || index > GetColumnCount()) index = GetColumnCount();
  columns_.insert(columns_.begin() + index, Column{heading, width, format});
  for (auto& row : items_) {
    // Texts move right to stay under their headings. Column 0 is where InsertItem puts the item's
    // own text, so an insertion at 0 does not move them. Rows with fewer texts need no gap, as
    // GetItemText reads a missing text as empty.
    if (static_cast<int>(row.texts.size()) > index && index > 0) {
      row.texts.insert(row.texts.begin() + index, std::string());
    }
  }
  return index;
}

bool ListCtrl::DeleteColumn(int index) {
  Invalidate();
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_.erase(columns_.begin() + index);
  for (auto& row : items_) {
    if (index < static_cast<int>(row.texts.size())) row.texts.erase(row.texts.begin() + index);
  }
  return true;
}

int ListCtrl::GetColumnFormat(int index) const {
  return (index < 0 || index >= GetColumnCount())
             ? LVCFMT_LEFT
             : columns_[static_cast<std::size_t>(index)].format;
}

int ListCtrl::GetItemImage(int item) const {
  if (item < 0 || item >= GetItemCount()) return -1;
  return items_[static_cast<std::size_t>(item)].image;
}

// Stores the pointer and hands back the former one, which may be null. Any kind other than
// LVSIL_SMALL uses the normal slot.
ImageList* ListCtrl::SetImageList(ImageList* images, int kind) {
  ImageList*& slot = kind == LVSIL_SMALL ? small_images_ : normal_images_;
  ImageList* previous = slot;
  slot = images;
  return previous;
}

ImageList* ListCtrl::GetImageList(int kind) const {
  return kind == LVSIL_SMALL ? small_images_ : normal_images_;
}

std::uint32_t ListCtrl::SetExtendedStyle(std::uint32_t styles) {
  const std::uint32_t previous = ex_styles_;
  ex_styles_ = styles;
  return previous;
}

std::string ListCtrl::GetColumnHeading(int index) const {
  return (index < 0 || index >= GetColumnCount())
             ? std::string()
             : columns_[static_cast<std::size_t>(index)].heading;
}

int ListCtrl::GetColumnWidth(int index) const {
  return (index < 0 || index >= GetColumnCount()) ? 0
                                                  : columns_[static_cast<std::size_t>(index)].width;
}

bool ListCtrl::SetColumnWidth(int index, int width) {
  Invalidate();
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_[static_cast<std::size_t>(index)].width = width;
  return true;
}

int ListCtrl::InsertItem(int index, const std::string& text, int image) {
  Invalidate();
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  Row row;
  // A row has at least one text even before any column exists, since the next line writes the
  // item's own text into slot 0.
  row.texts.assign(static_cast<std::size_t>(std::max(1, GetColumnCount())), std::string());
  row.texts[0] = text;
  row.image = image;
  items_.insert(items_.begin() + index, std::move(row));
  return index;
}

// Tells the parent before the row goes, with the row's data in the notice, so that a handler can
// free what the data refers to while the index is still valid.
bool ListCtrl::DeleteItem(int index) {
  Invalidate();
  if (index < 0 || index >= GetItemCount()) return false;
  ListViewNotify n;
  n.hdr.code = LVN_DELETEITEM;
  n.item = index;
  n.param = items_[static_cast<std::size_t>(index)].data;
  Handle self = GetHandle();
  NotifyParent(n.hdr);
  // The handler may have destroyed the control or removed rows itself. The erase goes ahead only
  // if the index still exists.
  if (!kt::ui::IsWindow(self) || index >= GetItemCount()) return true;
  items_.erase(items_.begin() + index);
  return true;
}

bool ListCtrl::DeleteAllItems() {
  while (GetItemCount() > 0) {
    int before = GetItemCount();
    // Deletes from the end, so no rows have to shift and the indexes in the notices are right.
    DeleteItem(before - 1);
    // Makes each turn shrink the list, or the loop might not end. If a handler adds a row while 3
    // are there, DeleteItem leaves 3 again, and this takes one off to leave 2.
    if (GetItemCount() >= before) items_.pop_back();
  }
  top_index_ = 0;
  return true;
}

bool ListCtrl::SetItemText(int item, int sub_item, const std::string& text) {
  Invalidate();
  if (item < 0 || item >= GetItemCount() || sub_item < 0) return false;
  // Column 0 may be written even when no columns exist; others need their column first.
  if (sub_item > 0 && sub_item >= GetColumnCount()) return false;
  auto& texts = items_[static_cast<std::size_t>(item)].texts;
  if (static_cast<int>(texts.size()) <= sub_item)
    texts.resize(static_cast<std::size_t>(sub_item) + 1);
  texts[static_cast<std::size_t>(sub_item)] = text;
  return true;
}

std::string ListCtrl::GetItemText(int item, int sub_item) const {
  if (item < 0 || item >= GetItemCount() || sub_item < 0) return {};
  const auto& texts = items_[static_cast<std::size_t>(item)].texts;
  return sub_item < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(sub_item)]
                                                   : std::string();
}

bool ListCtrl::SetItemData(int item, std::uintptr_t data) {
  if (item < 0 || item >= GetItemCount()) return false;
  items_[static_cast<std::size_t>(item)].data = data;
  return true;
}

// Gives 0 for a bad index, which cannot be told from an item whose data is 0.
std::uintptr_t ListCtrl::GetItemData(int item) const {
  if (item < 0 || item >= GetItemCount()) return 0;
  return items_[static_cast<std::size_t>(item)].data;
}

bool ListCtrl::SetItemState(int item, std::uint32_t state, std::uint32_t mask) {
  Invalidate();
  if (item < 0 || item >= GetItemCount()) return false;
  auto& row = items_[static_cast<std::size_t>(item)];
  std::uint32_t old = row.state;
  // Bits in the mask come from state and the rest stay. With old bits 1, state 2 and mask 2 give
  // 3; state 0 with mask 3 clears both.
  row.state = (state & mask) | (old & ~mask);
  // The parent hears only of real changes, so setting a state that is already there sends nothing.
  if (row.state != old) {
    ListViewNotify n;
    n.hdr.code = LVN_ITEMCHANGED;
    n.item = item;
    n.new_state = row.state;
    n.old_state = old;
    n.changed = 0x8;  // LVIF_STATE
    n.param = row.data;
    NotifyParent(n.hdr);
  }
  return true;
}

std::uint32_t ListCtrl::GetItemState(int item, std::uint32_t mask) const {
  if (item < 0 || item >= GetItemCount()) return 0;
  return items_[static_cast<std::size_t>(item)].state & mask;
}

// The search starts after start, so pass -1 to begin and then each result in turn. It does not
// wrap, and -1 means there are no more.
int ListCtrl::GetNextItem(int start, int flags) const {
  for (int i = start + 1; i < GetItemCount(); ++i) {
    if (flags == LVNI_ALL) return i;
    if ((flags & LVNI_SELECTED) && (items_[static_cast<std::size_t>(i)].state & LVIS_SELECTED)) {
      return i;
    }
  }
  return -1;
}

int ListCtrl::GetSelectedCount() const {
  return static_cast<int>(std::count_if(
      items_.begin(), items_.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; }));
}

// The other rows lose their selection before this one gains it, so the parent sees the
// LVN_ITEMCHANGED notices in that order. Rows whose state does not change send none.
bool ListCtrl::UserSelect(int item) {
  if (!IsWindow() || !IsWindowEnabled() || item < 0 || item >= GetItemCount()) return false;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (i != item) SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  return true;
}

std::string ListCtrl::DescribeState() const {
  std::vector<std::string> rows;
  for (const auto& r : items_) {
    rows.push_back(kt::Join(r.texts, ",") + ((r.state & LVIS_SELECTED) ? "*" : ""));
  }
  return "rows=[" + kt::Join(rows, "|") + "]";
}

// ---- Tree control ---------------------------------------------------------------------

bool TreeCtrl::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("SysTreeView32", "", style | WS_CHILD, rect, parent, id);
}

TreeCtrl::Node* TreeCtrl::Find(TreeItem item) {
  auto it = items_.find(item);
  return it == items_.end() ? nullptr : &it->second;
}

const TreeCtrl::Node* TreeCtrl::Find(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() ? nullptr : &it->second;
}

// The parent must exist, since its node is used unchecked. Both 0 and TVI_ROOT mean the top level.
std::list<TreeItem>& TreeCtrl::ChildList(TreeItem parent) {
  if (parent == 0 || parent == TVI_ROOT) return roots_;
  return Find(parent)->children;
}

TreeItem TreeCtrl::InsertItem(const std::string& text, int image, int selected_image,
                              TreeItem parent, TreeItem after) {
  Invalidate();
  if (parent == 0) parent = TVI_ROOT;
  // An unknown parent gives 0, which is never a valid item. Handles come from a counter and are
  // not given out again, so a stale one is not mistaken for a newer item.
  if (parent != TVI_ROOT && !Find(parent)) return 0;
  auto& list = ChildList(parent);
  TreeItem item = next_item_++;
  auto pos = list.end();
  if (after == TVI_FIRST) {
    pos = list.begin();
  } else if (after == TVI_SORT) {
    std::string key = kt::ToLower(text);
    // Goes before the first sibling with a greater text, ignoring case, so equal texts stay in the
    // order they were added.
    pos = std::find_if(list.begin(), list.end(),
                       [&](TreeItem i) { return kt::ToLower(Find(i)->text) > key; });
  } else if (after != TVI_LAST) {
    auto it = std::find(list.begin(), list.end(), after);
    // An after that is not a child of this parent leaves pos at the end, so the item is put last.
    if (it != list.end()) pos = std::next(it);
  }
  Node node;
  // Each node keeps its place in the sibling list. std::list iterators stay valid while other
  // entries come and go, so siblings and deletion need no search.
  node.pos = list.insert(pos, item);
  // The top level is stored as 0, so walks up the tree can stop at a parent of 0.
  node.parent = parent == TVI_ROOT ? 0 : parent;
  node.text = text;
  node.image = image;
  node.selected_image = selected_image;
  items_[item] = std::move(node);
  return item;
}

TreeItemInfo TreeCtrl::Info(TreeItem item) const {
  TreeItemInfo info;
  if (const Node* n = Find(item)) {
    info.item = item;
    info.state = n->state;
    info.param = n->data;
    info.text = n->text;
  }
  return info;
}

// Removes the children first, each with its own TVN_DELETEITEM, and then the item. A handler thus
// never sees a parent go before its children.
void TreeCtrl::DeleteRecursive(TreeItem item) {
  Node* node = Find(item);
  if (!node) return;
  // The children are copied because each deletion changes the list being walked.
  const std::vector<TreeItem> children(node->children.begin(), node->children.end());
  for (TreeItem c : children) DeleteRecursive(c);
  Handle self = GetHandle();
  TreeViewNotify n;
  n.hdr.code = TVN_DELETEITEM;
  n.old_item = Info(item);
  // A tree without a window still deletes its items but has no one to tell.
  if (self != 0) {
    n.hdr.from = self;
    n.hdr.id = GetDlgCtrlID();
    LResult result = 0;
    // Reflected to the tree first; the parent sees what the tree did not consume.
    Message m{GetParentHandle(), WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LParam>(&n.hdr)};
    if (!OnChildNotify(m, &result) && kt::ui::IsWindow(self)) {
      kt::ui::SendMessage(GetParentHandle(), WM_NOTIFY, GetDlgCtrlID(),
                          reinterpret_cast<LParam>(&n.hdr));
    }
    // The handler may have destroyed this object, so no member may be touched before this test.
    if (!WindowSystem::Get().IsAlive(this)) return;
  }
  // The handler may also have deleted the item itself. The earlier pointer is not trusted, and the
  // item is looked up again.
  node = Find(item);
  if (!node) return;
  // Both remembered items are cleared so that they do not name a deleted entry. Losing the caret
  // this way sends no selection notice.
  if (caret_ == item) caret_ = 0;
  if (drop_hilite_ == item) drop_hilite_ = 0;
  auto& list = ChildList(node->parent == 0 ? TVI_ROOT : node->parent);
  list.erase(node->pos);
  items_.erase(item);
}

bool TreeCtrl::DeleteItem(TreeItem item) {
  Invalidate();
  const Handle self = GetHandle();
  // TVI_ROOT empties the whole tree, working on a copy of the top-level list.
  if (item == TVI_ROOT) {
    const std::vector<TreeItem> roots(roots_.begin(), roots_.end());
    for (TreeItem r : roots) DeleteRecursive(r);
  } else {
    if (!Find(item)) return false;
    // A scroll asked for an entry that goes now is made before it goes (the rows are walked
    // once; the deletions after it find nothing pending).
    for (TreeItem at = scroll_to_; at != 0; at = GetParentItem(at)) {
      if (at == item) {
        SettleTopRow();
        break;
      }
    }
    DeleteRecursive(item);
  }
  if (self == 0 || kt::ui::IsWindow(self)) TopRowDue();
  return true;
}

bool TreeCtrl::ItemExists(TreeItem item) const { return Find(item) != nullptr; }

std::string TreeCtrl::GetItemText(TreeItem item) const {
  const Node* n = Find(item);
  return n ? n->text : std::string();
}

bool TreeCtrl::SetItemText(TreeItem item, const std::string& text) {
  Invalidate();
  Node* n = Find(item);
  if (!n) return false;
  n->text = text;
  return true;
}

std::uintptr_t TreeCtrl::GetItemData(TreeItem item) const {
  const Node* n = Find(item);
  return n ? n->data : 0;
}

bool TreeCtrl::SetItemData(TreeItem item, std::uintptr_t data) {
  Node* n = Find(item);
  if (!n) return false;
  n->data = data;
  return true;
}

bool TreeCtrl::GetItemImage(TreeItem item, int& image, int& selected_image) const {
  const Node* n = Find(item);
  if (!n) return false;
  image = n->image;
  selected_image = n->selected_image;
  return true;
}

bool TreeCtrl::SetItemImage(TreeItem item, int image, int selected_image) {
  Invalidate();
  Node* n = Find(item);
  if (!n) return false;
  n->image = image;
  n->selected_image = selected_image;
  return true;
}

std::uint32_t TreeCtrl::GetItemState(TreeItem item, std::uint32_t mask) const {
  const Node* n = Find(item);
  return n ? (n->state & mask) : 0;
}

bool TreeCtrl::SetItemState(TreeItem item, std::uint32_t state, std::uint32_t mask) {
  Invalidate();
  Node* n = Find(item);
  if (!n) return false;
  n->state = (state & mask) | (n->state & ~mask);
  return true;
}

// At most one item is the drop target, so the old one loses its mark first. Passing 0 just clears
// the mark; an unknown item changes nothing.
bool TreeCtrl::SelectDropTarget(TreeItem item) {
  Invalidate();
  if (item != 0 && !Find(item)) return false;
  if (Node* old = Find(drop_hilite_)) old->state &= ~TVIS_DROPHILITED;
  drop_hilite_ = item;
  if (Node* n = Find(item)) n->state |= TVIS_DROPHILITED;
  return true;
}

TreeItem TreeCtrl::GetRootItem() const { return roots_.empty() ? 0 : roots_.front(); }

TreeItem TreeCtrl::GetChildItem(TreeItem item) const {
  if (item == 0 || item == TVI_ROOT) return GetRootItem();
  const Node* n = Find(item);
  return (n && !n->children.empty()) ? n->children.front() : 0;
}

// Steps on from the node's stored place in its sibling list, and returns 0 after the last one.
TreeItem TreeCtrl::GetNextSiblingItem(TreeItem item) const {
  const Node* n = Find(item);
  if (!n) return 0;
  const auto& list = n->parent == 0 ? roots_ : Find(n->parent)->children;
  const auto next = std::next(std::list<TreeItem>::const_iterator(n->pos));
  return next == list.end() ? 0 : *next;
}

TreeItem TreeCtrl::GetPrevSiblingItem(TreeItem item) const {
  const Node* n = Find(item);
  if (!n) return 0;
  const auto& list = n->parent == 0 ? roots_ : Find(n->parent)->children;
  const std::list<TreeItem>::const_iterator at = n->pos;
  return at == list.begin() ? 0 : *std::prev(at);
}

TreeItem TreeCtrl::GetParentItem(TreeItem item) const {
  const Node* n = Find(item);
  return n ? n->parent : 0;
}

TreeItem TreeCtrl::GetNextItem(TreeItem item, std::uint32_t code) const {
  switch (code) {
    case TVGN_ROOT:
      return GetRootItem();
    case TVGN_NEXT:
      return GetNextSiblingItem(item);
    case TVGN_PREVIOUS:
      return GetPrevSiblingItem(item);
    case TVGN_PARENT:
      return GetParentItem(item);
    case TVGN_CHILD:
      return GetChildItem(item);
    case TVGN_CARET:
      // The caret belongs to the tree, so the item passed in plays no part here.
      return caret_;
    default:
      return 0;
  }
}

bool TreeCtrl::ItemHasChildren(TreeItem item) const {
  const Node* n = Find(item);
  return n && !n->children.empty();
}

std::vector<TreeItem> TreeCtrl::GetChildren(TreeItem item) const {
  if (item == 0 || item == TVI_ROOT) return {roots_.begin(), roots_.end()};
  const Node* n = Find(item);
  return n ? std::vector<TreeItem>(n->children.begin(), n->children.end())
           : std::vector<TreeItem>{};
}

// Asks the parent with TVN_ITEMEXPANDING, changes the state and then reports TVN_ITEMEXPANDED.
// Returns true without a notice if the item is already as wanted, and false if the parent vetoes
// it with a non-zero answer.
bool TreeCtrl::Expand(TreeItem item, std::uint32_t code) {
  Invalidate();
  Node* n = Find(item);
  if (!n) return false;
  bool expanded = (n->state & TVIS_EXPANDED) != 0;
  bool want = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !expanded;
  if (code != TVE_EXPAND && code != TVE_COLLAPSE && code != TVE_TOGGLE) return false;
  if (want == expanded) return true;
  TreeViewNotify note;
  note.hdr.code = TVN_ITEMEXPANDING;
  note.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  note.new_item = Info(item);
  Handle self = GetHandle();
  if (NotifyParent(note.hdr) != 0) return false;
  // A handle of 0 means the tree never had a window, which is no reason to stop. Otherwise the
  // handler may have destroyed it.
  if (!kt::ui::IsWindow(self) && self != 0) return false;
  // Parents often fill or clear branches in this notice, so the item is looked up again rather
  // than used through the old pointer.
  n = Find(item);
  if (!n) return false;
  // TVIS_EXPANDEDONCE stays set after a collapse, so a parent can tell a first opening from a
  // later one.
  n->state = want ? (n->state | TVIS_EXPANDED | TVIS_EXPANDEDONCE) : (n->state & ~TVIS_EXPANDED);
  // Fewer rows: the first row shown comes back where rows would be left empty below.
  if (!want) TopRowDue();
  note.hdr.code = TVN_ITEMEXPANDED;
  note.new_item = Info(item);
  NotifyParent(note.hdr);
  return true;
}

// Asks with TVN_SELCHANGING, moves the selection and reports TVN_SELCHANGED. Passing 0 clears the
// selection. Choosing the current item succeeds silently, so a handler that selects it again does
// not loop.
bool TreeCtrl::SelectItem(TreeItem item, std::uint32_t cause) {
  Invalidate();
  if (item == caret_) return true;
  if (item != 0 && !Find(item)) return false;
  TreeViewNotify note;
  note.hdr.code = TVN_SELCHANGING;
  note.action = cause;
  note.old_item = Info(caret_);
  note.new_item = Info(item);
  Handle self = GetHandle();
  if (NotifyParent(note.hdr) != 0) return false;
  if (self != 0 && !kt::ui::IsWindow(self)) return false;
  // The handler may have deleted the item that was about to be selected.
  if (item != 0 && !Find(item)) return false;
  TreeItem old = caret_;
  if (Node* o = Find(old)) o->state &= ~TVIS_SELECTED;
  caret_ = item;
  if (Node* n = Find(item)) n->state |= TVIS_SELECTED;
  // May open closed ancestors, which sends their expand notices before TVN_SELCHANGED.
  if (item != 0) EnsureVisible(item);
  note.hdr.code = TVN_SELCHANGED;
  note.old_item = Info(old);
  note.new_item = Info(item);
  NotifyParent(note.hdr);
  return true;
}

bool TreeCtrl::EnsureVisible(TreeItem item) {
  const Node* n = Find(item);
  if (!n) return false;
  std::vector<TreeItem> ancestors;
  for (TreeItem p = n->parent; p != 0; p = Find(p) ? Find(p)->parent : 0) ancestors.push_back(p);
  // The ancestors were gathered from the item upwards and are opened from the top down, so that
  // each one opened is already in view.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) Expand(*it, TVE_EXPAND);
  // An expand handler may have deleted the item, for example by refilling its branch.
  if (!Find(item)) return false;
  // Scrolled so that its row is one of the rows shown, once the rows are looked at.
  scroll_to_ = item;
  TopRowDue();
  return true;
}

// Carries out a scroll that EnsureVisible asked for. Many requests between two looks at the rows
// then cost one walk through the tree, and the last one counts. Returns at once if nothing is
// pending.
void TreeCtrl::SettleTopRow() const {
  if (scroll_to_ == 0 && !top_row_due_) return;
  const TreeItem item = scroll_to_;
  scroll_to_ = 0;
  top_row_due_ = false;
  const std::vector<TreeItem> rows = VisibleItems();
  const int visible = GetVisibleRowCount();
  int top = top_row_;
  if (item != 0) {
    const auto at = std::find(rows.begin(), rows.end(), item);
    if (at != rows.end()) {
      const int row = static_cast<int>(at - rows.begin());
      if (row < top) top = row;
      // Scrolls by as little as needed. With 10 rows shown from 0, row 14 gives top 14 - 10 + 1 =
      // 5 and appears last. A row above the top becomes the first one.
      if (row >= top + visible) top = row - visible + 1;
    }
  }
  // No empty rows below the last item while the rows do not fit.
  top_row_ = std::clamp(top, 0, std::max(0, static_cast<int>(rows.size()) - visible));
}

// Lists the items in display order, each before its children, with its depth. Closed branches are
// skipped, so an item's position in the list is its row number.
void TreeCtrl::CollectVisible(TreeItem parent, int level,
                              std::vector<std::pair<TreeItem, int>>& out) const {
  const auto& list = parent == 0 ? roots_ : Find(parent)->children;
  for (TreeItem i : list) {
    out.push_back({i, level});
    const Node* n = Find(i);
    if (n && (n->state & TVIS_EXPANDED)) CollectVisible(i, level + 1, out);
  }
}

std::vector<TreeItem> TreeCtrl::VisibleItems() const {
  std::vector<std::pair<TreeItem, int>> rows;
  CollectVisible(0, 0, rows);
  std::vector<TreeItem> out;
  for (const auto& r : rows) out.push_back(r.first);
  return out;
}

bool TreeCtrl::GetItemRect(TreeItem item, Rect& rect, bool text_only) const {
  std::vector<std::pair<TreeItem, int>> rows;
  CollectVisible(0, 0, rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].first != item) continue;
    // Rows above the first one shown get a negative y. True therefore means that no ancestor is
    // closed, not that the row is within the client area.
    int y = (static_cast<int>(i) - GetTopRow()) * kRowHeight;
    if (!text_only) {
      rect = {0, y, GetClientRect().Width(), y + kRowHeight};
      return true;
    }
    // The label starts after the indent of its level, one more indent with TVS_LINESATROOT, and
    // the icon if there are images. HitTest works out the same columns, so change both together.
    int x = rows[i].second * kIndent + ((GetStyle() & TVS_LINESATROOT) ? kIndent : 0) +
            (images_ ? kImageWidth : 0);
    int width = static_cast<int>(Find(item)->text.size()) * kCharWidth + 4;
    rect = {x, y, x + width, y + kRowHeight};
    return true;
  }
  return false;
}

TreeItem TreeCtrl::HitTest(Point p, std::uint32_t* flags) const {
  if (flags) *flags = TVHT_NOWHERE;
  if (p.x < 0 || p.y < 0 || !GetClientRect().Contains(p)) return 0;
  // The scroll bar is no item's.
  if (const Rect bar = GetScrollBarRect(); !bar.IsEmpty() && p.x >= bar.left) return 0;
  std::vector<std::pair<TreeItem, int>> rows;
  CollectVisible(0, 0, rows);
  // Turns the point into a row number by adding the rows scrolled off the top. A point below the
  // last row hits nothing and returns 0.
  std::size_t row = static_cast<std::size_t>(p.y / kRowHeight + GetTopRow());
  if (row >= rows.size()) return 0;
  TreeItem item = rows[row].first;
  int indent = rows[row].second * kIndent + ((GetStyle() & TVS_LINESATROOT) ? kIndent : 0);
  int icon_end = indent + (images_ ? kImageWidth : 0);
  int label_end = icon_end + static_cast<int>(Find(item)->text.size()) * kCharWidth + 4;
  if (flags) {
    // The zones are tested from left to right. For a level 1 item with TVS_LINESATROOT, indent is
    // 2 * kIndent, and its button fills the last kIndent of that. Without children the same place
    // counts as plain indent.
    if (p.x < indent) {
      *flags = (p.x >= indent - kIndent && ItemHasChildren(item)) ? TVHT_ONITEMBUTTON
                                                                  : TVHT_ONITEMINDENT;
    } else if (p.x < icon_end) {
      *flags = TVHT_ONITEMICON;
    } else if (p.x < label_end) {
      *flags = TVHT_ONITEMLABEL;
    } else {
      *flags = TVHT_ONITEMRIGHT;
    }
  }
  return item;
}

std::string TreeCtrl::DescribeState() const {
  return kt::Format("items=%d caret=\"%s\"", GetCount(), GetItemText(caret_).c_str());
}

// Writes one line per item, closed branches included, indented two spaces per level.
void TreeCtrl::DumpRecursive(TreeItem parent, int level, std::string& out) const {
  const auto& list = parent == 0 ? roots_ : Find(parent)->children;
  for (TreeItem i : list) {
    const Node* n = Find(i);
    out.append(static_cast<std::size_t>(level) * 2, ' ');
    out += n->text + kt::Format(" [img %d/%d]", n->image, n->selected_image);
    if (n->state & TVIS_SELECTED) out += " selected";
    if (n->state & TVIS_EXPANDED) out += " expanded";
    if (n->state & TVIS_BOLD) out += " bold";
    // The overlay number sits in bits 8 to 11 of the state: 0x0200 gives 2.
    if (n->state & TVIS_OVERLAYMASK) out += kt::Format(" overlay=%u", (n->state >> 8) & 0xF);
    if (i == caret_) out += " caret";
    out += "\n";
    DumpRecursive(i, level + 1, out);
  }
}

std::string TreeCtrl::DumpItems() const {
  std::string out;
  DumpRecursive(0, 0, out);
  return out;
}

// ---- Tab control -------------------------------------------------------------------------

bool TabCtrl::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("SysTabControl32", "", style | WS_CHILD, rect, parent, id);
}

int TabCtrl::InsertItem(int index, const std::string& text, std::uintptr_t data) {
  Invalidate();
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  tabs_.insert(tabs_.begin() + index, Tab{text, data});
  // The current tab stays current when a tab is put at or before it.
  if (cur_ >= index) ++cur_;
  // The first tab put into an empty control becomes the current one, without a notice.
  if (cur_ < 0 && GetItemCount() == 1) cur_ = 0;
  return index;
}

bool TabCtrl::DeleteItem(int index) {
  Invalidate();
  if (index < 0 || index >= GetItemCount()) return false;
  tabs_.erase(tabs_.begin() + index);
  // Deleting the current tab leaves none current (-1) rather than picking a neighbour; the caller
  // has to choose the next one.
  if (cur_ == index) {
    cur_ = -1;
  } else if (cur_ > index) {
    --cur_;
  }
  return true;
}

bool TabCtrl::DeleteAllItems() {
  Invalidate();
  tabs_.clear();
  cur_ = -1;
  return true;
}

std::string TabCtrl::GetItemText(int index) const {
  return (index < 0 || index >= GetItemCount()) ? std::string()
                                                : tabs_[static_cast<std::size_t>(index)].text;
}

std::uintptr_t TabCtrl::GetItemData(int index) const {
  return (index < 0 || index >= GetItemCount()) ? 0 : tabs_[static_cast<std::size_t>(index)].data;
}

bool TabCtrl::SetItemData(int index, std::uintptr_t data) {
  if (index < 0 || index >= GetItemCount()) return false;
  tabs_[static_cast<std::size_t>(index)].data = data;
  return true;
}

// Returns the tab that was current before, or -1 if there was none or the index is bad. The parent
// is not told; UserSelect does that.
int TabCtrl::SetCurSel(int index) {
  Invalidate();
  if (index < 0 || index >= GetItemCount()) return -1;
  int old = cur_;
  cur_ = index;
  return old;
}

bool TabCtrl::UserSelect(int index) {
  Invalidate();
  if (!IsWindow() || !IsWindowEnabled() || index < 0 || index >= GetItemCount() || index == cur_) {
    return false;
  }
  NotifyHeader h;
  h.code = TCN_SELCHANGING;
  Handle self = GetHandle();
  // A non-zero answer keeps the old tab. While this handler runs cur_ still names the tab being
  // left, and in TCN_SELCHANGE it names the new one.
  if (NotifyParent(h) != 0 || !kt::ui::IsWindow(self)) return false;
  cur_ = index;
  h = {};
  h.code = TCN_SELCHANGE;
  NotifyParent(h);
  return true;
}

std::string TabCtrl::DescribeState() const {
  std::vector<std::string> names;
  for (const auto& t : tabs_) names.push_back(t.text);
  return "tabs=[" + kt::Join(names, "|") + kt::Format("] sel=%d", cur_);
}

// ---- Slider, spin, progress ---------------------------------------------------------------

bool SliderCtrl::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("msctls_trackbar32", "", style | WS_CHILD, rect, parent, id);
}

void SliderCtrl::SetRange(int min, int max, bool /*redraw*/) {
  Invalidate();
  min_ = min;
  // A maximum below the minimum is raised to it, since std::clamp needs its bounds in order.
  // SetRange(10, 5) gives 10..10 and moves the position to 10.
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
}

void SliderCtrl::SetPos(int pos) {
  const int now = std::clamp(pos, min_, max_);
  if (now == pos_) return;
  pos_ = now;
  Invalidate();
}

// Reports to the parent as a scroll bar would, with the code and position packed in wparam and
// this slider's handle in lparam, which tells the parent which slider moved.
void SliderCtrl::Scroll(std::uint32_t code, int pos) {
  Invalidate();
  MsgId msg = (GetStyle() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  kt::ui::SendMessage(GetParentHandle(), msg, MakeWParam(code, static_cast<std::uint32_t>(pos)),
                      GetHandle());
}

// Plays a whole drag: track, final position, end of scroll and then the release notice. Each
// message may lead the parent to destroy the slider, so the handle, copied at the start, is
// checked between them.
void SliderCtrl::UserDrag(int pos) {
  if (!IsWindow() || !IsWindowEnabled()) return;
  Handle self = GetHandle();
  SetPos(pos);
  // Sends pos_ and not the argument, because SetPos may have clamped it to the range.
  Scroll(SB_THUMBTRACK, pos_);
  if (!kt::ui::IsWindow(self)) return;
  Scroll(SB_THUMBPOSITION, pos_);
  if (!kt::ui::IsWindow(self)) return;
  Scroll(SB_ENDSCROLL, 0);
  if (!kt::ui::IsWindow(self)) return;
  NotifyHeader h;
  h.code = NM_RELEASEDCAPTURE;
  NotifyParent(h);
}

// A negative delta moves towards the minimum. The codes are the left and right ones, whose values
// the up and down codes share, so they serve a vertical slider too.
void SliderCtrl::UserStep(int delta, bool page) {
  if (!IsWindow() || !IsWindowEnabled() || delta == 0) return;
  Handle self = GetHandle();
  SetPos(pos_ + delta);
  std::uint32_t code =
      page ? (delta < 0 ? SB_PAGELEFT : SB_PAGERIGHT) : (delta < 0 ? SB_LINELEFT : SB_LINERIGHT);
  Scroll(code, pos_);
  if (kt::ui::IsWindow(self)) Scroll(SB_ENDSCROLL, 0);
}

std::string SliderCtrl::DescribeState() const {
  return kt::Format("pos=%d range=%d..%d", pos_, min_, max_);
}

bool SpinButtonCtrl::Create(std::uint32_t style, const Rect& rect, Handle parent,
                            std::uint32_t id) {
  return Window::Create("msctls_updown32", "", style | WS_CHILD, rect, parent, id);
}

// The range may run backwards, with min above max, and is kept as given. SetPos and UserSpin put
// the two in order before clamping. The position itself is not adjusted until one of them runs.
void SpinButtonCtrl::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
}

void SpinButtonCtrl::SetPos(int pos) {
  Invalidate();
  int lo = std::min(min_, max_);
  int hi = std::max(min_, max_);
  pos_ = std::clamp(pos, lo, hi);
  if ((GetStyle() & UDS_SETBUDDYINT) && buddy_ != 0) {
    // Writing the number into a buddy that is an edit makes that edit send EN_UPDATE and EN_CHANGE
    // to its parent.
    if (Window* b = FromHandle(buddy_)) b->SetWindowText(std::to_string(pos_));
  }
}

// Takes the number from the buddy, lets the parent veto the step with UDN_DELTAPOS, then moves and
// sends a scroll message. An edit's Up and Down keys reach the spin as well.
bool SpinButtonCtrl::UserSpin(int delta) {
  if (!IsWindow() || !IsWindowEnabled()) return false;
  // The buddy's number is where the step starts (the user may have typed another).
  if ((GetStyle() & UDS_SETBUDDYINT) && buddy_ != 0) {
    if (const Window* b = FromHandle(buddy_)) {
      std::string text = b->GetWindowText();
      // Commas are taken out as thousands separators: "1,250" is read as 1250. In a range of
      // 0..1000 that is clamped to 1000. Text that is no number leaves pos_ as the start.
      text.erase(std::remove(text.begin(), text.end(), ','), text.end());
      if (const auto typed = kt::ParseInt32(kt::Trim(text))) {
        pos_ = std::clamp(*typed, std::min(min_, max_), std::max(min_, max_));
      }
    }
  }
  UpDownNotify note;
  note.hdr.code = UDN_DELTAPOS;
  note.pos = pos_;
  note.delta = delta;
  Handle self = GetHandle();
  // On a veto the position stays as it was, and the buddy's text is not rewritten.
  if (NotifyParent(note.hdr) != 0 || !kt::ui::IsWindow(self)) return false;
  SetPos(pos_ + delta);
  MsgId msg = (GetStyle() & 0x40) ? WM_HSCROLL : WM_VSCROLL;
  kt::ui::SendMessage(GetParentHandle(), msg,
                      MakeWParam(SB_THUMBPOSITION, static_cast<std::uint32_t>(pos_)), self);
  return true;
}

std::string SpinButtonCtrl::DescribeState() const {
  return kt::Format("pos=%d range=%d..%d", pos_, min_, max_);
}

bool ProgressCtrl::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("msctls_progress32", "", style | WS_CHILD, rect, parent, id);
}

void ProgressCtrl::SetRange(int min, int max) {
  Invalidate();
  min_ = min;
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
}

// Returns the position before the call, as StepIt does.
int ProgressCtrl::SetPos(int pos) {
  Invalidate();
  int old = pos_;
  pos_ = std::clamp(pos, min_, max_);
  return old;
}

int ProgressCtrl::StepIt() {
  Invalidate();
  int old = pos_;
  pos_ += step_;
  // In 0..100 at 95 with a step of 10, the sum 105 becomes 0 + 5 = 5. The clamp below catches
  // steps larger than the range and negative ones.
  if (pos_ > max_) pos_ = min_ + (pos_ - max_);  // wraps as the control does
  pos_ = std::clamp(pos_, min_, max_);
  return old;
}

std::string ProgressCtrl::DescribeState() const {
  return kt::Format("pos=%d range=%d..%d", pos_, min_, max_);
}

// ---- Numeric edit -----------------------------------------------------------------------

// Accepts only formats with exactly one floating-point conversion ("%.3f", "%8.1e", "%g").
static bool IsSafeNumberFormat(const std::string& f) {
  // snprintf is given a single double, so a format that asks for anything else would read
  // arguments that are not there. "%d", "%*f", "%s" and "%f %f" are refused; "%.2f %%" passes, as
  // "%%" prints a percent sign and takes no argument. Text around the conversion is allowed.
  int conversions = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < f.size() && std::strchr("-+ #0", f[j])) ++j;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
    if (j < f.size() && f[j] == '.') {
      ++j;
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
    }
    if (j >= f.size() || !std::strchr("fFeEgG", f[j])) return false;
    ++conversions;
    i = j;
  }
  return conversions == 1;
}

std::string FormatNumberSafe(const std::string& format, double value) {
  // The conditional makes a temporary string in both cases, and binding it to the reference keeps
  // it alive to the end of the function. A refused format falls back to "%g".
  const std::string& f = IsSafeNumberFormat(format) ? format : std::string("%g");
  char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Output longer than 127 characters is cut, as with a very wide field or a huge value in fixed
  // notation.
  std::snprintf(buffer, sizeof buffer, f.c_str(), value);
#pragma GCC diagnostic pop
  std::string out = buffer;
  // The process locale is never changed, but be safe about a decimal comma anyway.
  std::replace(out.begin(), out.end(), ',', '.');
  // A value that rounds to zero is shown as zero, not "-0.0" (a small negative value, or -0).
  if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) {
    // Reached only if zeros and dots are all that follows the minus sign: "-0.00" becomes "0.00",
    // while "-0.01" keeps its sign.
    out.erase(0, 1);
  }
  return out;
}

// Takes the limits in either order, so min_ <= max_ holds for the clamp in StepBy.
void VHCDoubleEdit::SetRange(double min, double max) {
  min_ = std::min(min, max);
  max_ = std::max(min, max);
}

void VHCDoubleEdit::EnableErrorHandling(bool on, Handle message_parent) {
  error_handling_ = on;
  message_parent_ = message_parent;
}

void VHCDoubleEdit::SetValue(double value) { SetWindowText(FormatNumberSafe(format_, value)); }

// Empty for text that is no number, and for infinities and NaN. The range is not tested here;
// HasError does that.
std::optional<double> VHCDoubleEdit::GetValueChecked() const {
  auto v = kt::ParseDouble(GetWindowText());
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Falls back to the lower limit for unreadable text, so callers that must tell the two apart
// should use GetValueChecked.
double VHCDoubleEdit::GetValue() const { return GetValueChecked().value_or(min_); }

std::string VHCDoubleEdit::ErrorText() const {
  return "Please enter a number between " + FormatNumberSafe(format_, min_) + " and " +
         FormatNumberSafe(format_, max_) + ".";
}

// An error is an unreadable number or one outside min_..max_; the limits themselves are allowed.
// The message appears only if the caller asks for it and error handling is on. The text is left
// for the user to correct.
bool VHCDoubleEdit::HasError(bool show_message) {
  auto v = GetValueChecked();
  bool error = !v || *v < min_ || *v > max_;
  if (error && show_message && error_handling_) {
    Handle owner = message_parent_ != 0 ? message_parent_ : GetParentHandle();
    MessageBox(owner, ErrorText(), "", MB_OK | MB_ICONEXCLAMATION);
  }
  return error;
}

// Steps from the number shown, or from the lower limit if it cannot be read. In 0..10 with a step
// of 0.5, unreadable text and one step up give 0.5. A number outside the range comes back into it.
void VHCDoubleEdit::StepBy(int n) {
  if (IsReadOnly() || !IsWindowEnabled()) return;
  double v = GetValueChecked().value_or(min_);
  v = std::clamp(v + n * step_, min_, max_);
  SetValue(v);
}

LResult VHCDoubleEdit::DefWindowProc(const Message& msg) {
  // Taken before Edit sees the key, so the field steps by step_ and Edit's own handling of Up and
  // Down, which looks for a spin, is not reached.
  if (msg.id == WM_KEYDOWN && (msg.wparam == VK_UP || msg.wparam == VK_DOWN)) {
    StepBy(msg.wparam == VK_UP ? 1 : -1);
    return 0;
  }
  return Edit::DefWindowProc(msg);
}

// ---- Colour well -------------------------------------------------------------------------

bool VHCColorWell::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("VHCColorWell", "", style | WS_CHILD, rect, parent, id);
}

void VHCColorWell::SetPalette(int columns, int rows, const std::vector<ColorRef>& colors,
                              bool other_button) {
  Invalidate();
  columns_ = columns;
  rows_ = rows;
  palette_ = colors;
  other_button_ = other_button;
}

void VHCColorWell::SetColor(ColorRef color) {
  Invalidate();
  // Keeps the three colour bytes and drops the top one, so that stored colours compare by colour
  // alone.
  color_ = color & 0xFFFFFF;
  undefined_ = false;
}

// Picks by position in the palette and then takes the same path as a free colour. An index out of
// range gives no answer and sends nothing.
std::optional<LResult> VHCColorWell::UserChoosePaletteEntry(int index) {
  if (index < 0 || index >= static_cast<int>(palette_.size())) return std::nullopt;
  return UserChooseColor(palette_[static_cast<std::size_t>(index)]);
}

std::optional<LResult> VHCColorWell::UserChooseColor(ColorRef color) {
  if (!IsWindow() || !IsWindowEnabled()) return std::nullopt;
  bool in_palette = std::find(palette_.begin(), palette_.end(), color) != palette_.end();
  // A colour from outside the palette can be chosen only if the well offers the "other" button.
  if (!in_palette && !other_button_) return std::nullopt;
  color_ = color & 0xFFFFFF;
  // The record lives on the stack, so the parent may use it only while it handles the message. Its
  // answer is returned; an empty result means no message was sent.
  ColorWellRecord record{GetHandle(), GetDlgCtrlID(), 0, color_};
  return kt::ui::SendMessage(GetParentHandle(), kColorWellNotifyMessage, GetDlgCtrlID(),
                             reinterpret_cast<LParam>(&record));
}

std::string VHCColorWell::DescribeState() const {
  if (undefined_) return "color=undefined";
  return kt::Format("color=(%d,%d,%d)", RedOf(color_), GreenOf(color_), BlueOf(color_));
}

// ---- Registration -------------------------------------------------------------------------

template <class T>
static void Register(const char* name) {
  // The factory makes a new T for each window of the class, so T must derive from Window and have
  // a default constructor.
  RegisterWindowClass(name, [] { return std::unique_ptr<Window>(new T()); });
}

// Must run before windows of these classes are made by name. The names match the ones the Create
// methods pass to Window::Create, so a change to one has to be made in both places.
void RegisterBuiltInControls() {
  Register<Button>("Button");
  Register<Edit>("Edit");
  Register<Static>("Static");
  Register<ComboBox>("ComboBox");
  Register<ListBox>("ListBox");
  Register<ListCtrl>("SysListView32");
  Register<TreeCtrl>("SysTreeView32");
  Register<TabCtrl>("SysTabControl32");
  Register<SliderCtrl>("msctls_trackbar32");
  Register<SpinButtonCtrl>("msctls_updown32");
  Register<ProgressCtrl>("msctls_progress32");
  Register<VHCDoubleEdit>("VHCDoubleEdit");
  Register<VHCColorWell>("VHCColorWell");
  Register<ScrollBar>("ScrollBar");
  Register<MenuBarCtrl>("MenuBar");
}

}  // namespace kt::ui
