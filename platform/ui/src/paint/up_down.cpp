// The spin button: its paint code (two arrow buttons, stacked or side by side, the one held down
// pressed) and its mouse and keys (a press on an arrow spins one step and repeats while held, the
// wheel and the arrow keys spin; a buddy with UDS_ARROWKEYS hands its Up and Down keys over).
#include <algorithm>
#include <map>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {

constexpr std::uint32_t kRepeatTimer = 0x7F32;
constexpr std::uint32_t kFirstRepeatMs = 400;
constexpr std::uint32_t kRepeatMs = 80;

// Buddies whose arrow keys a spin takes: buddy -> spin.
std::map<Handle, Handle>& ArrowKeyBuddies() {
  static auto* buddies = new std::map<Handle, Handle>();
  return *buddies;
}

// The arrow under a client point: 1 the up (right) arrow, -1 the down (left) one.
int ArrowAt(const SpinButtonCtrl& spin, Point p) {
  const Rect c = spin.GetClientRect();
  if (spin.GetStyle() & UDS_HORZ) return p.x >= c.left + c.Width() / 2 ? 1 : -1;
  return p.y < c.top + c.Height() / 2 ? 1 : -1;
}

}  // namespace

void SpinButtonCtrl::SetBuddy(Handle buddy) {
  auto& buddies = ArrowKeyBuddies();
  if (buddy_ != 0) {
    const auto found = buddies.find(buddy_);
    if (found != buddies.end() && found->second == GetHandle()) buddies.erase(found);
  }
  buddy_ = buddy;
  if (buddy != 0 && (GetStyle() & UDS_ARROWKEYS) && IsWindow()) buddies[buddy] = GetHandle();
}

Handle SpinButtonCtrl::SpinOfBuddy(Handle buddy) {
  const auto& buddies = ArrowKeyBuddies();
  const auto found = buddies.find(buddy);
  if (found == buddies.end()) return 0;
  const auto* spin = dynamic_cast<const SpinButtonCtrl*>(Window::FromHandle(found->second));
  return spin != nullptr && spin->GetBuddy() == buddy ? found->second : 0;
}

LResult SpinButtonCtrl::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    case WM_CREATE: {
      // UDS_AUTOBUDDY: the control made just before the spin (the one before it in z-order).
      if ((GetStyle() & UDS_AUTOBUDDY) && GetParent() != nullptr) {
        const std::vector<Handle>& siblings = GetParent()->GetChildren();
        const auto self = std::find(siblings.begin(), siblings.end(), GetHandle());
        if (self != siblings.end() && self != siblings.begin()) SetBuddy(*(self - 1));
      }
      return 0;
    }
    case WM_DESTROY:
      SetBuddy(0);
      return Window::DefWindowProc(msg);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A quick second click is a step of its own.
      if (!IsWindowEnabled()) return 0;
      pressed_ = ArrowAt(*this, {XOf(msg.lparam), YOf(msg.lparam)});
      Invalidate();
      SetCapture();
      const Handle self = GetHandle();
      UserSpin(pressed_ * UpStep());
      if (kt::ui::IsWindow(self) && pressed_ != 0) SetTimer(kRepeatTimer, kFirstRepeatMs);
      return 0;
    }
    case WM_TIMER:
      if (msg.wparam != kRepeatTimer) return Window::DefWindowProc(msg);
      if (pressed_ == 0 || GetCapture() != GetHandle()) {
        KillTimer(kRepeatTimer);
        return 0;
      }
      SetTimer(kRepeatTimer, kRepeatMs);
      // Again while the pointer stays on the arrow that was pressed.
      if (GetClientRect().Contains(ScreenToClient(GetCursorPos())) &&
          ArrowAt(*this, ScreenToClient(GetCursorPos())) == pressed_) {
        UserSpin(pressed_ * UpStep());
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (pressed_ != 0) {
        pressed_ = 0;
        Invalidate();
      }
      KillTimer(kRepeatTimer);
      if (msg.id == WM_LBUTTONUP && GetCapture() == GetHandle()) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL: {
      const int notches = static_cast<std::int16_t>(HiWord(msg.wparam)) / WHEEL_DELTA;
      if (notches != 0) UserSpin(notches * UpStep());
      return 0;
    }
    case WM_KEYDOWN:
      if (msg.wparam == VK_UP || msg.wparam == VK_RIGHT) {
        UserSpin(UpStep());
        return 0;
      }
      if (msg.wparam == VK_DOWN || msg.wparam == VK_LEFT) {
        UserSpin(-UpStep());
        return 0;
      }
      return Window::DefWindowProc(msg);
    default:
      return Window::DefWindowProc(msg);
  }
}

void SpinButtonCtrl::PaintClient(Canvas& canvas) {
  const Rect c = GetClientRect();
  paint::ButtonLook look;
  look.enabled = paint::IsEnabled(*this);
  paint::ButtonLook up_look = look;
  paint::ButtonLook down_look = look;
  up_look.pressed = pressed_ > 0;
  down_look.pressed = pressed_ < 0;
  const ColorRef glyph = look.enabled ? paint::kGlyph : GetSysColor(COLOR_GRAYTEXT);
  if (GetStyle() & UDS_HORZ) {
    const Rect left{c.left, c.top, c.left + c.Width() / 2, c.bottom};
    const Rect right{left.right, c.top, c.right, c.bottom};
    paint::DrawButtonFace(canvas, left, down_look);
    paint::DrawButtonFace(canvas, right, up_look);
    DrawArrow(canvas, left, Arrow::kLeft, glyph);
    DrawArrow(canvas, right, Arrow::kRight, glyph);
  } else {
    const Rect up{c.left, c.top, c.right, c.top + c.Height() / 2};
    const Rect down{c.left, up.bottom, c.right, c.bottom};
    paint::DrawButtonFace(canvas, up, up_look);
    paint::DrawButtonFace(canvas, down, down_look);
    DrawArrow(canvas, up, Arrow::kUp, glyph);
    DrawArrow(canvas, down, Arrow::kDown, glyph);
  }
}

}  // namespace kt::ui
