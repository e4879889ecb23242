// The paint code of the list control's report view: the header with the column headings, rows
// with their small icons and the texts of every column (left or right aligned), the selection
// (highlight while focused; grey when not, with LVS_SHOWSELALWAYS), grid lines and a scroll bar
// when the rows do not fit.
#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

int ListCtrl::GetRowHeight() const { return std::max(18, paint::ItemHeight() + 2); }

int ListCtrl::GetHeaderHeight() const {
  return (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : paint::ItemHeight() + 6;
}

void ListCtrl::SetTopIndex(int index) {
  top_index_ = std::clamp(index, 0, std::max(0, GetItemCount() - 1));
  Invalidate();
}

void ListCtrl::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this);
  const bool bordered = (GetStyle() & WS_BORDER) || (GetExStyle() & WS_EX_CLIENTEDGE);
  Rect inner = client;
  if (bordered) inner = paint::DrawField(canvas, client, enabled, false, false);
  canvas.FillRect(inner, GetBkColor());
  const int header = GetHeaderHeight();
  const int row_height = GetRowHeight();
  const int visible = std::max(1, (inner.Height() - header) / row_height);
  if (GetItemCount() > visible && inner.Width() > paint::kScrollBarSize * 2) {
    const Rect bar{inner.right - paint::kScrollBarSize, inner.top, inner.right, inner.bottom};
    paint::DrawScrollBar(canvas, bar, true, {0, GetItemCount() - 1, visible, top_index_}, enabled);
    inner.right = bar.left;
  }
  // Column edges: the columns as they are, or one column over the whole width.
  std::vector<std::pair<int, int>> columns;
  int x = inner.left;
  for (int c = 0; c < GetColumnCount(); ++c) {
    columns.push_back({x, x + GetColumnWidth(c)});
    x += GetColumnWidth(c);
  }
  if (columns.empty()) columns.push_back({inner.left, inner.right});
  if (header > 0) {
    const Rect strip{inner.left, inner.top, inner.right, inner.top + header};
    canvas.FillRect(strip, GetSysColor(COLOR_WINDOW));
    canvas.FillRect({strip.left, strip.bottom - 1, strip.right, strip.bottom}, Rgb(229, 229, 229));
    for (int c = 0; c < GetColumnCount(); ++c) {
      const auto [left, right] = columns[static_cast<std::size_t>(c)];
      if (left >= inner.right) break;
      canvas.FillRect({right - 1, strip.top + 2, right, strip.bottom - 2}, Rgb(229, 229, 229));
      Rect text{left + 6, strip.top, std::min(right, inner.right) - 6, strip.bottom};
      DrawText(canvas, GetColumnHeading(c), text,
               DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS |
                   (GetColumnFormat(c) == LVCFMT_RIGHT ? DT_RIGHT : 0),
               paint::TextColor(enabled));
    }
  }
  const ImageList* images = GetImageList(LVSIL_SMALL);
  const bool show_selection = focused || (GetStyle() & LVS_SHOWSELALWAYS);
  const bool grid = (GetExtendedStyle() & LVS_EX_GRIDLINES) != 0;
  const Rect box = canvas.GetClipBox();
  const int rows_top = inner.top + header;
  for (int i = top_index_; i < GetItemCount(); ++i) {
    const Rect row{inner.left, rows_top + (i - top_index_) * row_height, inner.right,
                   rows_top + (i - top_index_ + 1) * row_height};
    if (row.top >= inner.bottom || row.top >= box.bottom) break;
    if (row.bottom <= box.top) continue;
    const bool selected = (GetItemState(i, LVIS_SELECTED) != 0) && show_selection;
    const int last = std::min(inner.right, columns.back().second);
    const Rect marked{row.left, row.top, last, row.bottom};
    ColorRef color =
        paint::DrawRowBackground(canvas, marked, selected, focused, enabled, GetTextBkColor());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      auto [left, right] = columns[c];
      if (left >= inner.right) break;
      right = std::min(right, inner.right);
      int text_left = left + 6;
      if (c == 0 && images != nullptr) {
        if (const Bitmap* image = images->GetImage(GetItemImage(i))) {
          DrawBitmap(canvas, left + 2, row.top + (row_height - image->height) / 2, *image,
                     !enabled);
        }
        text_left = left + 4 + images->GetImageSize().cx + 2;
      }
      Rect text{text_left, row.top, right - 6, row.bottom};
      DrawText(canvas, GetItemText(i, static_cast<int>(c)), text,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                   (GetColumnFormat(static_cast<int>(c)) == LVCFMT_RIGHT ? DT_RIGHT : 0),
               color);
    }
    if (grid) {
      canvas.FillRect({row.left, row.bottom - 1, row.right, row.bottom}, Rgb(240, 240, 240));
      for (const auto& [left, right] : columns) {
        if (right - 1 < inner.right) {
          canvas.FillRect({right - 1, row.top, right, row.bottom}, Rgb(240, 240, 240));
        }
        (void)left;
      }
    }
    if (focused && GetItemState(i, LVIS_FOCUSED)) DrawFocusRect(canvas, marked);
  }
}

}  // namespace kt::ui
