// The paint code of the progress bar: a sunken bar filled to the position, across or upwards.
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

void ProgressCtrl::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, Rgb(230, 230, 230));
  FrameRect(canvas, client, Rgb(188, 188, 188));
  const int range = GetRangeMax() - GetRangeMin();
  if (range <= 0) return;
  const Rect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  const ColorRef fill = paint::IsEnabled(*this) ? paint::kProgressFill : Rgb(180, 180, 180);
  const long long done = GetPos() - GetRangeMin();
  if (GetStyle() & PBS_VERTICAL) {
    const int h = static_cast<int>(inner.Height() * done / range);
    canvas.FillRect({inner.left, inner.bottom - h, inner.right, inner.bottom}, fill);
  } else {
    const int w = static_cast<int>(inner.Width() * done / range);
    canvas.FillRect({inner.left, inner.top, inner.left + w, inner.bottom}, fill);
  }
}

}  // namespace kt::ui
