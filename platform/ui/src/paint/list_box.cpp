// The paint code of list boxes: rows from the top index, the selection (highlight while
// focused, grey otherwise), the focus mark on the caret row and a scroll bar when the items do
// not fit.
#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

int ListBox::GetItemHeight() const { return paint::ItemHeight(); }

void ListBox::SetTopIndex(int index) {
  top_index_ = std::clamp(index, 0, std::max(0, GetCount() - 1));
  Invalidate();
}

int ListBox::ItemFromPoint(Point p) const {
  if (!GetClientRect().Contains(p)) return -1;
  const int index = top_index_ + (p.y - 1) / GetItemHeight();
  return index < GetCount() ? index : -1;
}

LResult ListBox::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    case WM_LBUTTONDOWN: {
      SetFocus();
      const int index = ItemFromPoint({XOf(msg.lparam), YOf(msg.lparam)});
      if (index >= 0) UserClick(index);
      return 0;
    }
    case WM_MOUSEWHEEL:
      SetTopIndex(top_index_ - static_cast<std::int16_t>(HiWord(msg.wparam)) / 40);
      return 0;
    default:
      return Window::DefWindowProc(msg);
  }
}

void ListBox::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this);
  Rect inner = paint::DrawField(canvas, client, enabled, false, false);
  const int h = GetItemHeight();
  const int visible = std::max(1, inner.Height() / h);
  if (GetCount() > visible && inner.Width() > paint::kScrollBarSize * 2) {
    const Rect bar{inner.right - paint::kScrollBarSize, inner.top, inner.right, inner.bottom};
    paint::DrawScrollBar(canvas, bar, true, {0, GetCount() - 1, visible, top_index_}, enabled);
    inner.right = bar.left;
  }
  const Rect box = canvas.GetClipBox();
  const int caret = IsMultiple() ? -1 : GetCurSel();
  for (int i = top_index_; i < GetCount(); ++i) {
    const Rect row{inner.left, inner.top + (i - top_index_) * h, inner.right,
                   inner.top + (i - top_index_ + 1) * h};
    if (row.top >= inner.bottom || row.top >= box.bottom) break;
    if (row.bottom <= box.top) continue;
    const ColorRef color = paint::DrawRowBackground(canvas, row, GetSel(i), focused, enabled);
    Rect text{row.left + 3, row.top, row.right - 2, row.bottom};
    DrawText(canvas, Items().items()[static_cast<std::size_t>(i)].text, text,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, color);
    if (focused && i == caret) DrawFocusRect(canvas, row);
  }
}

}  // namespace kt::ui
