// The paint code of the spin button: two arrow buttons, stacked or side by side.
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

void SpinButtonCtrl::PaintClient(Canvas& canvas) {
  const Rect c = GetClientRect();
  paint::ButtonLook look;
  look.enabled = paint::IsEnabled(*this);
  const ColorRef glyph = look.enabled ? paint::kGlyph : GetSysColor(COLOR_GRAYTEXT);
  if (GetStyle() & UDS_HORZ) {
    const Rect left{c.left, c.top, c.left + c.Width() / 2, c.bottom};
    const Rect right{left.right, c.top, c.right, c.bottom};
    paint::DrawButtonFace(canvas, left, look);
    paint::DrawButtonFace(canvas, right, look);
    DrawArrow(canvas, left, Arrow::kLeft, glyph);
    DrawArrow(canvas, right, Arrow::kRight, glyph);
  } else {
    const Rect up{c.left, c.top, c.right, c.top + c.Height() / 2};
    const Rect down{c.left, up.bottom, c.right, c.bottom};
    paint::DrawButtonFace(canvas, up, look);
    paint::DrawButtonFace(canvas, down, look);
    DrawArrow(canvas, up, Arrow::kUp, glyph);
    DrawArrow(canvas, down, Arrow::kDown, glyph);
  }
}

}  // namespace kt::ui
