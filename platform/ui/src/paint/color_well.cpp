// The colour well: the palette in its columns and rows, the current colour framed, the
// "Other..." button below (showing the current colour when it is not in the palette); the
// undefined state frames nothing. A click on a cell chooses it; "Other..." asks the layer's
// colour dialog for any colour.
#include <algorithm>

#include "kt/ui/controls.h"
#include "kt/ui/responder.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {
int OtherButtonHeight() { return paint::FieldHeight(); }
}  // namespace

// Empty when the well has no button. HitTest and PaintClient both take the button's place from
// here, so the click area and the drawn button stay the same.
Rect VHCColorWell::GetOtherButtonRect() const {
  if (!other_button_) return {};
  const Rect c = GetClientRect();
  return {c.left, c.bottom - OtherButtonHeight(), c.right, c.bottom};
}

// Cells run left to right, then down, each inset by a pixel on every side. With 8 columns of 20
// pixels and rows of 20, index 10 is column 2, row 1 and gives {41, 21, 59, 39}. The inset leaves
// room for the mark that PaintClient draws one pixel outside the chosen cell.
Rect VHCColorWell::GetCellRect(int index) const {
  if (index < 0 || index >= static_cast<int>(palette_.size()) || columns_ <= 0 || rows_ <= 0) {
    return {};
  }
  Rect area = GetClientRect();
  if (other_button_) area.bottom -= OtherButtonHeight() + 2;
  const int col = index % columns_;
  const int row = index / columns_;
  const int w = area.Width() / columns_;
  const int h = std::max(1, area.Height() / rows_);
  return {area.left + col * w + 1, area.top + row * h + 1, area.left + (col + 1) * w - 1,
          area.top + (row + 1) * h - 1};
}

// Returns a palette index, -2 for the button or -1 for a miss, which includes the gaps between
// cells.
int VHCColorWell::HitTest(Point p) const {
  if (GetOtherButtonRect().Contains(p)) return -2;
  for (int i = 0; i < static_cast<int>(palette_.size()); ++i) {
    if (GetCellRect(i).Contains(p)) return i;
  }
  return -1;
}

LResult VHCColorWell::DefWindowProc(const Message& msg) {
  if (msg.id == WM_LBUTTONDOWN && IsWindowEnabled()) {
    const int hit = HitTest({XOf(msg.lparam), YOf(msg.lparam)});
    if (hit >= 0) {
      UserChoosePaletteEntry(hit);
    } else if (hit == -2) {
      ColorDialog dialog(color_, GetHandle());
      if (dialog.DoModal() == IDOK) UserChooseColor(dialog.GetColor());
    }
    Invalidate();
    return 0;
  }
  return Window::DefWindowProc(msg);
}

void VHCColorWell::PaintClient(Canvas& canvas) {
  const bool enabled = paint::IsEnabled(*this);
  // Set by the first match only, so a colour that the palette holds twice is framed once; after
  // the loop it tells the button whether the colour was found.
  bool framed = false;
  for (int i = 0; i < static_cast<int>(palette_.size()); ++i) {
    const Rect cell = GetCellRect(i);
    if (cell.IsEmpty()) continue;
    const ColorRef color = palette_[static_cast<std::size_t>(i)] & 0xFFFFFF;
    canvas.FillRect(cell, enabled ? color : Rgb(210, 210, 210));
    FrameRect(canvas, cell, enabled ? Rgb(128, 128, 128) : paint::kDisabledBorder);
    if (!undefined_ && !framed && color == color_) {
      framed = true;
      // A dark ring outside the cell's border and a white one inside it, so the mark shows on
      // light and dark colours alike.
      const Rect mark{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1};
      FrameRect(canvas, mark, enabled ? Rgb(0, 0, 0) : paint::kDisabledBorder);
      FrameRect(canvas, {mark.left + 2, mark.top + 2, mark.right - 2, mark.bottom - 2},
                Rgb(255, 255, 255));
    }
  }
  if (other_button_) {
    const Rect button = GetOtherButtonRect();
    paint::ButtonLook look;
    look.enabled = enabled;
    look.hot = paint::IsHot(*this);
    look.checked = !undefined_ && !framed;
    paint::DrawButtonFace(canvas, button, look);
    Rect text{button.left + 4, button.top, button.right - 4, button.bottom};
    if (!undefined_ && !framed) {
      // A square as high as the button less 4 pixels above and below; the label is then centred in
      // what is left beside it.
      const Rect swatch{button.left + 4, button.top + 4, button.left + 4 + button.Height() - 8,
                        button.bottom - 4};
      canvas.FillRect(swatch, enabled ? color_ : Rgb(210, 210, 210));
      FrameRect(canvas, swatch, Rgb(128, 128, 128));
      text.left = swatch.right + 4;
    }
    DrawText(canvas, "Other...", text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX,
             paint::TextColor(enabled));
  }
}

}  // namespace kt::ui
