/*
 * Lays out a scroll bar's arrows, track and thumb, and turns mouse input on it into SB_ codes for
 * a step callback. Press records the pressed part in the one shared g_drag; Track then handles the
 * control's mouse moves, repeat timer, button release and capture loss until End clears that
 * state. Hit tests and thumb drags both take their geometry from Measure, so they agree on where
 * the thumb is. The last functions are separate row arithmetic: applying a code to a top row,
 * keeping a row in view and converting wheel movement.
 */
#include "scrolling.h"

#include <algorithm>

namespace kt::ui::scrolling {

namespace {

// The bar that tracks the mouse (one mouse: one bar at a time).
struct Drag {
  // 0 while no bar is being tracked.
  Handle control = 0;
  Part part = Part::kNone;
  int grab = 0;  // the thumb's drag: the pointer's distance from the thumb's start
  Point last;    // the pointer's place (the repeat steps while it stays on the pressed part)
  int pos = 0;   // the thumb's position while dragged
};
Drag g_drag;

int Along(const Bar& bar, Point p) { return bar.vertical ? p.y : p.x; }

}  // namespace

// The last position that still fills a page: min 0, max 99 and page 10 give 90. A page of 0 counts
// as 1, and content shorter than a page gives min.
int MaxPosition(const paint::ScrollInfo& info) {
  const int range = info.max - info.min + 1;
  return info.min + std::max(0, range - std::max(info.page, 1));
}

Geometry Measure(const Bar& bar) {
  Geometry g;
  const Rect& r = bar.rect;
  const int thickness = bar.vertical ? r.Width() : r.Height();
  const int length = bar.vertical ? r.Height() : r.Width();
  // On a short bar the arrows shrink to half its length each, so they never overlap.
  const int arrow = std::min(thickness, length / 2);
  if (bar.vertical) {
    g.back_arrow = {r.left, r.top, r.right, r.top + arrow};
    g.forward_arrow = {r.left, r.bottom - arrow, r.right, r.bottom};
    g.track = {r.left, r.top + arrow, r.right, r.bottom - arrow};
  } else {
    g.back_arrow = {r.left, r.top, r.left + arrow, r.bottom};
    g.forward_arrow = {r.right - arrow, r.top, r.right, r.bottom};
    g.track = {r.left + arrow, r.top, r.right - arrow, r.bottom};
  }
  const paint::ScrollInfo& info = bar.info;
  const int track = length - 2 * arrow;
  const int range = info.max - info.min + 1;
  // Leaves the thumb unset, which HitTest reports as kNone on the track. Requiring more than 8
  // pixels of track also keeps the clamp bounds below in order.
  if (!bar.enabled || track <= 8 || range <= 0) return g;
  // Track 168, page 10 and range 100 give a thumb of 16; position 45 of a span of 90 then puts it
  // at 152 * 45 / 90 = 76.
  int thumb = info.page > 0 ? track * std::min(info.page, range) / range : thickness;
  thumb = std::clamp(thumb, 8, track);
  // At least 1, since the span is 0 when everything fits and it divides the next line.
  const int span = std::max(1, MaxPosition(info) - info.min);
  const int offset = (track - thumb) * std::clamp(info.pos - info.min, 0, span) / span;
  g.thumb =
      bar.vertical
          ? Rect{r.left + 2, g.track.top + offset, r.right - 2, g.track.top + offset + thumb}
          : Rect{g.track.left + offset, r.top + 2, g.track.left + offset + thumb, r.bottom - 2};
  return g;
}

Part HitTest(const Bar& bar, Point p) {
  if (!bar.rect.Contains(p)) return Part::kNone;
  if (!bar.enabled) return Part::kNone;
  const Geometry g = Measure(bar);
  if (g.back_arrow.Contains(p)) return Part::kLineBack;
  if (g.forward_arrow.Contains(p)) return Part::kLineForward;
  if (g.thumb.IsEmpty()) return Part::kNone;
  const int at = Along(bar, p);
  const int start = bar.vertical ? g.thumb.top : g.thumb.left;
  const int end = bar.vertical ? g.thumb.bottom : g.thumb.right;
  if (at < start) return Part::kPageBack;
  if (at >= end) return Part::kPageForward;
  return Part::kThumb;
}

namespace {

// Press and Track pass only arrow and page parts; the thumb has its own codes.
std::uint32_t CodeOf(Part part) {
  switch (part) {
    case Part::kLineBack:
      return SB_LINEUP;
    case Part::kLineForward:
      return SB_LINEDOWN;
    case Part::kPageBack:
      return SB_PAGEUP;
    case Part::kPageForward:
      return SB_PAGEDOWN;
    default:
      return SB_ENDSCROLL;
  }
}

// The position of the thumb dragged so that it starts at `start` (pixels along the bar).
int ThumbPosition(const Bar& bar, int start) {
  const Geometry g = Measure(bar);
  const int track_start = bar.vertical ? g.track.top : g.track.left;
  const int track = bar.vertical ? g.track.Height() : g.track.Width();
  const int thumb = bar.vertical ? g.thumb.Height() : g.thumb.Width();
  const int room = track - thumb;
  const int span = MaxPosition(bar.info) - bar.info.min;
  if (room <= 0 || span <= 0) return bar.info.min;
  const int offset = std::clamp(start - track_start, 0, room);
  // Inverse of the offset in Measure, rounded to nearest: room 152, span 90 and offset 76 give
  // (6840 + 76) / 152 = 45.
  return bar.info.min + (offset * span + room / 2) / room;
}

void End(Window& control, const StepFn& step, bool released) {
  // The state is copied and cleared first, so a capture change or a step that leads back into
  // Track finds no drag and cannot end it twice.
  const Drag drag = g_drag;
  g_drag = {};
  control.KillTimer(kRepeatTimer);
  if (GetCapture() == control.GetHandle()) ReleaseCapture();
  if (!released) return;
  if (drag.part == Part::kThumb) step(SB_THUMBPOSITION, drag.pos);
  step(SB_ENDSCROLL, 0);
}

}  // namespace

// Returns true for any point on the bar, even when nothing is scrolled, so the caller can tell the
// press was not on its content.
bool Press(Window& control, const Bar& bar, Point p, const StepFn& step) {
  if (!bar.rect.Contains(p)) return false;
  const Part part = HitTest(bar, p);
  if (part == Part::kNone) return true;  // a disabled bar or its empty track: nothing
  const Handle self = control.GetHandle();
  g_drag = {self, part, 0, p, bar.info.pos};
  control.SetCapture();
  if (part == Part::kThumb) {
    const Geometry g = Measure(bar);
    // Keeps the thumb from jumping to the pointer: pressed at 100 with the thumb starting at 92,
    // grab is 8, and a move to 110 asks for a start of 102.
    g_drag.grab = Along(bar, p) - (bar.vertical ? g.thumb.top : g.thumb.left);
    return true;
  }
  step(CodeOf(part), 0);
  // The step may have destroyed the control or ended the tracking, so both are checked through the
  // saved handle before the control is used again.
  if (IsWindow(self) && g_drag.control == self) control.SetTimer(kRepeatTimer, kFirstRepeatMs);
  return true;
}

bool IsTracking(const Window& control) {
  return g_drag.control != 0 && g_drag.control == control.GetHandle();
}

// False means the message was not used here. The bar must carry the current scroll values, as each
// call measures it afresh.
bool Track(Window& control, const Message& msg, const Bar& bar, const StepFn& step) {
  if (!IsTracking(control)) return false;
  switch (msg.id) {
    case WM_MOUSEMOVE: {
      const Point p{XOf(msg.lparam), YOf(msg.lparam)};
      g_drag.last = p;
      if (g_drag.part == Part::kThumb) {
        const int pos = ThumbPosition(bar, Along(bar, p) - g_drag.grab);
        // Several pixels can map to one position, so only a change is reported.
        if (pos != g_drag.pos) {
          g_drag.pos = pos;
          step(SB_THUMBTRACK, pos);
        }
      }
      return true;
    }
    case WM_LBUTTONUP:
      End(control, step, true);
      return true;
    case WM_CAPTURECHANGED:
      // The mouse was taken away (a menu, a dialog): the drag ends where it is.
      if (static_cast<Handle>(msg.lparam) != control.GetHandle()) End(control, step, true);
      return true;
    case WM_TIMER:
      if (msg.wparam != kRepeatTimer) return false;
      // Goes from the first delay to the repeat interval, and does so before the step, which might
      // destroy the control.
      control.SetTimer(kRepeatTimer, kRepeatMs);
      // Again while the pointer stays on the pressed part (the page steps end at the thumb).
      if (g_drag.part != Part::kThumb && HitTest(bar, g_drag.last) == g_drag.part) {
        step(CodeOf(g_drag.part), 0);
      }
      return true;
    default:
      return false;
  }
}

// Pages keep one row of overlap: with 10 of 100 rows visible a page is 9 and the last top is 90,
// so paging down from 85 gives 94, clamped to 90. Other codes, such as SB_ENDSCROLL, only get the
// clamp.
int ScrolledTop(std::uint32_t code, int pos, int top, int visible, int count) {
  const int last = std::max(0, count - std::max(1, visible));
  const int page = std::max(1, visible - 1);
  switch (code) {
    case SB_LINEUP:
      top -= 1;
      break;
    case SB_LINEDOWN:
      top += 1;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      top = pos;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = last;
      break;
    default:
      break;
  }
  return std::clamp(top, 0, last);
}

// Moves the top no further than needed: row 25 with top 10 and 10 visible gives 16, while a row
// already in view leaves a valid top unchanged.
int TopShowing(int row, int top, int visible, int count) {
  visible = std::max(1, visible);
  if (row < top) top = row;
  if (row >= top + visible) top = row - visible + 1;
  return std::clamp(top, 0, std::max(0, count - visible));
}

int WheelRows(const Message& wheel) {
  // The high word is signed; without the cast, turning the wheel back would read as a large
  // positive delta.
  const int delta = static_cast<std::int16_t>(HiWord(wheel.wparam));
  // A delta of 120 gives -3, towards the first row; the division drops fractions, so deltas
  // smaller than 40 give 0.
  return -delta * 3 / 120;
}

}  // namespace kt::ui::scrolling
