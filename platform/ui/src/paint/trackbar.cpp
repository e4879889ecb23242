// The paint code of the slider: the sunken channel, tick marks (automatic ticks at the tick
// frequency, below, above or both) and the thumb at the position, across or upright.
#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {
constexpr int kMargin = 8;
constexpr int kThumbLong = 20;
constexpr int kThumbShort = 10;
}  // namespace

Rect SliderCtrl::GetThumbRect() const {
  const Rect c = GetClientRect();
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  const int length = (vertical ? c.Height() : c.Width()) - 2 * kMargin;
  const int range = std::max(1, GetRangeMax() - GetRangeMin());
  const int at = kMargin + length * (GetPos() - GetRangeMin()) / range;
  const int thick = std::min(kThumbLong, vertical ? c.Width() - 2 : c.Height() - 2);
  if (vertical) {
    const int x = c.left + (c.Width() - thick) / 2;
    return {x, at - kThumbShort / 2, x + thick, at - kThumbShort / 2 + kThumbShort};
  }
  const int y = c.top + (c.Height() - thick) / 2;
  return {at - kThumbShort / 2, y, at - kThumbShort / 2 + kThumbShort, y + thick};
}

void SliderCtrl::PaintClient(Canvas& canvas) {
  const Rect c = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  const Rect thumb = GetThumbRect();
  if (vertical) {
    const int x = c.left + c.Width() / 2;
    canvas.FillRect({x - 2, c.top + kMargin, x + 2, c.bottom - kMargin}, Rgb(231, 234, 234));
    FrameRect(canvas, {x - 2, c.top + kMargin, x + 2, c.bottom - kMargin}, Rgb(214, 214, 214));
  } else {
    const int y = c.top + c.Height() / 2;
    canvas.FillRect({c.left + kMargin, y - 2, c.right - kMargin, y + 2}, Rgb(231, 234, 234));
    FrameRect(canvas, {c.left + kMargin, y - 2, c.right - kMargin, y + 2}, Rgb(214, 214, 214));
  }
  const std::uint32_t style = GetStyle();
  if (!(style & TBS_NOTICKS)) {
    const int range = GetRangeMax() - GetRangeMin();
    const int freq = (style & TBS_AUTOTICKS) ? std::max(1, GetTicFreq()) : std::max(1, range);
    const int length = (vertical ? c.Height() : c.Width()) - 2 * kMargin;
    const bool before = (style & (TBS_TOP | TBS_BOTH)) != 0;
    const bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
    // At most one tick every 3 pixels.
    int step = freq;
    while (range > 0 && length * step / range < 3) step *= 2;
    for (int v = 0; range > 0 && v <= range; v += step) {
      const int at = kMargin + length * v / range;
      if (vertical) {
        if (after) canvas.FillRect({thumb.right + 2, at, thumb.right + 5, at + 1}, paint::kGlyph);
        if (before) canvas.FillRect({thumb.left - 5, at, thumb.left - 2, at + 1}, paint::kGlyph);
      } else {
        if (after) canvas.FillRect({at, thumb.bottom + 2, at + 1, thumb.bottom + 5}, paint::kGlyph);
        if (before) canvas.FillRect({at, thumb.top - 5, at + 1, thumb.top - 2}, paint::kGlyph);
      }
    }
  }
  const ColorRef face = !enabled              ? Rgb(204, 204, 204)
                        : paint::IsHot(*this) ? Rgb(23, 23, 23)
                                              : paint::kButtonHotBorder;
  canvas.FillRect(thumb, face);
  if (paint::HasFocus(*this) && enabled) DrawFocusRect(canvas, c);
}

}  // namespace kt::ui
