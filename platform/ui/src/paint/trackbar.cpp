// The slider: its paint code (the sunken channel, tick marks (automatic ticks at the tick
// frequency, below, above or both) and the thumb at the position, across or upright, drawn
// pressed while it is dragged) and its mouse and keys.
#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {
constexpr int kMargin = 8;
constexpr int kThumbLong = 20;
constexpr int kThumbShort = 10;
// A tick: a gap of one pixel from the thumb, three pixels long.
constexpr int kTickRoom = 5;
constexpr std::uint32_t kPageTimer = 0x7F33;
constexpr std::uint32_t kFirstPageMs = 400;
constexpr std::uint32_t kPageMs = 100;

// Which sides show ticks: before (above, left) and after (below, right).
void TickSides(std::uint32_t style, bool* before, bool* after) {
  *before = !(style & TBS_NOTICKS) && (style & (TBS_TOP | TBS_BOTH)) != 0;
  *after = !(style & TBS_NOTICKS) && (!(style & TBS_TOP) || (style & TBS_BOTH));
}

int ChannelLength(const SliderCtrl& slider) {
  const Rect c = slider.GetClientRect();
  return std::max(1, ((slider.GetStyle() & TBS_VERT) ? c.Height() : c.Width()) - 2 * kMargin);
}

}  // namespace

Rect SliderCtrl::GetThumbRect() const {
  const Rect c = GetClientRect();
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  const int length = ChannelLength(*this);
  const int range = std::max(1, GetRangeMax() - GetRangeMin());
  const int at = kMargin + length * (GetPos() - GetRangeMin()) / range;
  // The thumb leaves room for the ticks beside it.
  bool before = false;
  bool after = false;
  TickSides(GetStyle(), &before, &after);
  const int across = vertical ? c.Width() : c.Height();
  const int room = across - 2 - (before ? kTickRoom : 0) - (after ? kTickRoom : 0);
  const int thick = std::max(4, std::min(kThumbLong, room));
  // Centred in what the ticks leave.
  const int start = 1 + (before ? kTickRoom : 0) + std::max(0, (room - thick) / 2);
  if (vertical) {
    const int x = c.left + start;
    return {x, at - kThumbShort / 2, x + thick, at - kThumbShort / 2 + kThumbShort};
  }
  const int y = c.top + start;
  return {at - kThumbShort / 2, y, at - kThumbShort / 2 + kThumbShort, y + thick};
}

int SliderCtrl::PositionAt(Point p) const {
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  const int length = ChannelLength(*this);
  const int range = GetRangeMax() - GetRangeMin();
  const int along = (vertical ? p.y : p.x) - kMargin;
  const int pos =
      GetRangeMin() + (along * range + (along >= 0 ? length / 2 : -length / 2)) / length;
  return std::clamp(pos, GetRangeMin(), GetRangeMax());
}

void SliderCtrl::EndDrag() {
  const bool was = dragging_;
  dragging_ = false;
  page_toward_ = 0;
  KillTimer(kPageTimer);
  Invalidate();
  if (!was) return;
  // The thumb let go: where it is, the end of the scroll, the capture given back.
  const Handle self = GetHandle();
  Scroll(SB_THUMBPOSITION, pos_);
  if (!kt::ui::IsWindow(self)) return;
  Scroll(SB_ENDSCROLL, 0);
  if (!kt::ui::IsWindow(self)) return;
  NotifyHeader h;
  h.code = NM_RELEASEDCAPTURE;
  NotifyParent(h);
}

LResult SliderCtrl::DefWindowProc(const Message& msg) {
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  switch (msg.id) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled()) return 0;
      const Handle self = GetHandle();
      SetFocus();
      if (!kt::ui::IsWindow(self)) return 0;
      const Point p{XOf(msg.lparam), YOf(msg.lparam)};
      const Rect thumb = GetThumbRect();
      SetCapture();
      if (thumb.Contains(p)) {
        dragging_ = true;
        grab_ = vertical ? p.y - thumb.Center().y : p.x - thumb.Center().x;
        Invalidate();
        return 0;
      }
      // Beside the thumb: a page towards the pointer, and again while the button is held.
      const int along = vertical ? p.y : p.x;
      page_toward_ = along < (vertical ? thumb.Center().y : thumb.Center().x) ? -1 : 1;
      UserStep(page_toward_ * GetPageSize(), true);
      if (kt::ui::IsWindow(self)) SetTimer(kPageTimer, kFirstPageMs);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        Point p{XOf(msg.lparam), YOf(msg.lparam)};
        (vertical ? p.y : p.x) -= grab_;
        const int pos = PositionAt(p);
        if (pos != pos_) {
          SetPos(pos);
          Scroll(SB_THUMBTRACK, pos_);
        }
      }
      return 0;
    case WM_TIMER: {
      if (msg.wparam != kPageTimer) return Window::DefWindowProc(msg);
      SetTimer(kPageTimer, kPageMs);
      // Again while the pointer stays on that side of the thumb.
      const Point p = ScreenToClient(GetCursorPos());
      const Rect thumb = GetThumbRect();
      const int along = vertical ? p.y : p.x;
      const bool beyond = page_toward_ < 0 ? along < (vertical ? thumb.top : thumb.left)
                                           : along >= (vertical ? thumb.bottom : thumb.right);
      if (page_toward_ != 0 && beyond && GetClientRect().Contains(p)) {
        UserStep(page_toward_ * GetPageSize(), true);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // The capture goes first (the WM_CAPTURECHANGED it sends finds nothing held), then the
      // thumb is let go.
      const bool was_dragging = dragging_;
      dragging_ = false;
      page_toward_ = 0;
      KillTimer(kPageTimer);
      const Handle self = GetHandle();
      if (GetCapture() == self) ReleaseCapture();
      if (!kt::ui::IsWindow(self)) return 0;
      dragging_ = was_dragging;
      EndDrag();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The mouse taken away while the thumb was held: it is let go where it is.
      if (dragging_ || page_toward_ != 0) EndDrag();
      return 0;
    case WM_MOUSEWHEEL: {
      const int notches = static_cast<std::int16_t>(HiWord(msg.wparam)) / WHEEL_DELTA;
      if (notches != 0) UserStep(-notches);
      return 0;
    }
    case WM_KEYDOWN: {
      switch (msg.wparam) {
        case VK_LEFT:
        case VK_UP:
          UserStep(-1);
          return 0;
        case VK_RIGHT:
        case VK_DOWN:
          UserStep(1);
          return 0;
        case VK_PRIOR:
          UserStep(-GetPageSize(), true);
          return 0;
        case VK_NEXT:
          UserStep(GetPageSize(), true);
          return 0;
        case VK_HOME:
        case VK_END: {
          if (!IsWindowEnabled()) return 0;
          const Handle self = GetHandle();
          SetPos(msg.wparam == VK_HOME ? min_ : max_);
          Scroll(msg.wparam == VK_HOME ? SB_TOP : SB_BOTTOM, pos_);
          if (kt::ui::IsWindow(self)) Scroll(SB_ENDSCROLL, 0);
          return 0;
        }
        default:
          return Window::DefWindowProc(msg);
      }
    }
    default:
      return Window::DefWindowProc(msg);
  }
}

void SliderCtrl::PaintClient(Canvas& canvas) {
  const Rect c = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  const Rect thumb = GetThumbRect();
  // The channel along the thumb's middle.
  if (vertical) {
    const int x = thumb.Center().x;
    canvas.FillRect({x - 2, c.top + kMargin, x + 2, c.bottom - kMargin}, Rgb(231, 234, 234));
    FrameRect(canvas, {x - 2, c.top + kMargin, x + 2, c.bottom - kMargin}, Rgb(214, 214, 214));
  } else {
    const int y = thumb.Center().y;
    canvas.FillRect({c.left + kMargin, y - 2, c.right - kMargin, y + 2}, Rgb(231, 234, 234));
    FrameRect(canvas, {c.left + kMargin, y - 2, c.right - kMargin, y + 2}, Rgb(214, 214, 214));
  }
  const std::uint32_t style = GetStyle();
  bool before = false;
  bool after = false;
  TickSides(style, &before, &after);
  if (before || after) {
    const int range = GetRangeMax() - GetRangeMin();
    const int freq = (style & TBS_AUTOTICKS) ? std::max(1, GetTicFreq()) : std::max(1, range);
    const int length = ChannelLength(*this);
    // At most one tick every 3 pixels.
    int step = freq;
    while (range > 0 && length * step / range < 3) step *= 2;
    for (int v = 0; range > 0 && v <= range; v += step) {
      const int at = kMargin + length * v / range;
      if (vertical) {
        if (after) canvas.FillRect({thumb.right + 1, at, thumb.right + 4, at + 1}, paint::kGlyph);
        if (before) canvas.FillRect({thumb.left - 4, at, thumb.left - 1, at + 1}, paint::kGlyph);
      } else {
        if (after) canvas.FillRect({at, thumb.bottom + 1, at + 1, thumb.bottom + 4}, paint::kGlyph);
        if (before) canvas.FillRect({at, thumb.top - 4, at + 1, thumb.top - 1}, paint::kGlyph);
      }
    }
  }
  // Blue; dark while it is dragged (and back to blue when let go); grey when disabled.
  const ColorRef face = !enabled    ? Rgb(204, 204, 204)
                        : dragging_ ? Rgb(23, 23, 23)
                                    : paint::kButtonHotBorder;
  canvas.FillRect(thumb, face);
  if (paint::HasFocus(*this) && enabled) DrawFocusRect(canvas, c);
}

}  // namespace kt::ui
