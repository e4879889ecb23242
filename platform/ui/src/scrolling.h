// Scroll bars of the layer: the bars the lists, the tree and the combo box's open list draw
// inside their client areas, and the scroll bar control. One geometry serves the paint code and
// the mouse, so that a click lands on the part it was drawn as.
#pragma once

#include <cstdint>
#include <functional>

#include "kt/ui/window.h"
#include "paint/paint.h"

namespace kt::ui::scrolling {

// A bar: its rectangle in the control's client coordinates, its direction and its state.
struct Bar {
  Rect rect;
  bool vertical = true;
  paint::ScrollInfo info;
  bool enabled = true;
};

// The parts of a bar: the two arrows, the track between them and the thumb on the track (an
// empty thumb: the bar has none, too short or disabled).
struct Geometry {
  Rect back_arrow;
  Rect forward_arrow;
  Rect track;
  Rect thumb;
};
Geometry Measure(const Bar& bar);

enum class Part { kNone, kLineBack, kLineForward, kPageBack, kPageForward, kThumb };
Part HitTest(const Bar& bar, Point p);

// The highest position of the bar (its last page shown).
int MaxPosition(const paint::ScrollInfo& info);

// What a user does with a bar, as the usual scroll codes: SB_LINEUP / SB_LINEDOWN, SB_PAGEUP /
// SB_PAGEDOWN, SB_THUMBTRACK with the thumb's position while it is dragged, SB_THUMBPOSITION
// where it was let go, SB_ENDSCROLL when the button is released.
using StepFn = std::function<void(std::uint32_t code, int pos)>;

// The mouse on a control's bar. A left press on the bar (Press, from the control's
// WM_LBUTTONDOWN; true: the press was the bar's and nothing else may take it) captures the
// mouse: on an arrow or the track it steps at once and again while the button is held there
// (the control's timer kRepeatTimer), on the thumb it drags the thumb. While the bar tracks the
// mouse, the control hands it WM_MOUSEMOVE, WM_LBUTTONUP, WM_TIMER and WM_CAPTURECHANGED (Track:
// true when the message was the bar's). One mouse: one bar tracks at a time.
constexpr std::uint32_t kRepeatTimer = 0x7F31;
constexpr std::uint32_t kFirstRepeatMs = 400;
constexpr std::uint32_t kRepeatMs = 80;
bool Press(Window& control, const Bar& bar, Point p, const StepFn& step);
bool IsTracking(const Window& control);
bool Track(Window& control, const Message& msg, const Bar& bar, const StepFn& step);

// The first row of a list of `count` rows with `visible` rows shown, after the scroll code
// (line, page, thumb position, top and bottom) from the first row `top`; kept in 0..count -
// visible.
int ScrolledTop(std::uint32_t code, int pos, int top, int visible, int count);
// The first row that shows row `row` (unchanged when it shows already).
int TopShowing(int row, int top, int visible, int count);
// The rows a wheel message scrolls (three a notch; negative: back).
int WheelRows(const Message& wheel);

}  // namespace kt::ui::scrolling
