// The rows' area, bar, shown rows and caret keys of the lists, the tree and the combo box's
// open list (paint/rows.h).
#include "paint/rows.h"

#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui::paint {

// Lays out and paints a column of equally high rows and works out where the caret keys lead. The
// helpers keep no state of their own: each result follows from the arguments and the control's
// styles. The area inside the frame goes to RowsBar, which decides whether a bar is needed.
// DrawRowsBar then paints that bar and narrows the area, so it has to run before ForEachShownRow
// hands out row rectangles, or the rows would run under the bar.
bool HasFrame(const Window& control) {
  return (control.GetStyle() & WS_BORDER) || (control.GetExStyle() & WS_EX_CLIENTEDGE);
}

Rect InsideFrame(const Window& control) {
  const Rect c = control.GetClientRect();
  return HasFrame(control) ? Rect{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1} : c;
}

Rect DrawFrameIfAny(Canvas& canvas, const Window& control, bool enabled) {
  const Rect client = control.GetClientRect();
  return HasFrame(control) ? DrawField(canvas, client, enabled, false, false) : client;
}

std::optional<scrolling::Bar> RowsBar(const Rect& rows_area, int count, int visible, int top,
                                      bool enabled, int width) {
  if (width == 0) width = rows_area.Width();
  // The bar needs an area wider than two bar widths: at 34 pixels there is none, at 35 there is.
  if (count <= visible || width <= kScrollBarSize * 2) return {};
  return scrolling::Bar{
      {rows_area.right - kScrollBarSize, rows_area.top, rows_area.right, rows_area.bottom},
      true,
      {0, count - 1, visible, top},
      enabled};
}

void DrawRowsBar(Canvas& canvas, const std::optional<scrolling::Bar>& bar, Rect& rows_area) {
  if (!bar) return;
  DrawScrollBar(canvas, bar->rect, bar->vertical, bar->info, bar->enabled);
  rows_area.right = bar->rect.left;
}

void ForEachShownRow(const Canvas& canvas, const Rect& area, int first, int count, int height,
                     const std::function<void(int, const Rect&)>& fn) {
  const Rect box = canvas.GetClipBox();
  // Row `first` sits at the area's top even when `first` is negative: with -2 and a height of 20,
  // row 0 starts 40 pixels down.
  for (int i = std::max(0, first); i < count; ++i) {
    const Rect row{area.left, area.top + (i - first) * height, area.right,
                   area.top + (i - first + 1) * height};
    // Rows only go downwards, so the first one below the area or the clip box ends the loop; one
    // above the clip box is merely skipped.
    if (row.top >= area.bottom || row.top >= box.bottom) break;
    if (row.bottom <= box.top) continue;
    fn(i, row);
  }
}

void DrawTextRow(Canvas& canvas, const Rect& row, const std::string& text, bool selected,
                 bool focused, bool enabled) {
  const ColorRef color = DrawRowBackground(canvas, row, selected, focused, enabled);
  Rect area{row.left + 3, row.top, row.right - 2, row.bottom};
  DrawText(canvas, text, area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, color);
}

std::optional<int> KeyedRow(WParam key, int at, int page, int count) {
  int to = at;
  switch (key) {
    case VK_UP:
      to = at < 0 ? 0 : at - 1;
      break;
    case VK_DOWN:
      to = at + 1;
      break;
    case VK_PRIOR:
      to = at - page;
      break;
    case VK_NEXT:
      // With no row yet (-1) the page is counted from row 0, so a page of 10 leads to row 10, not
      // 9.
      to = std::max(at, 0) + page;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = count - 1;
      break;
    default:
      return std::nullopt;
  }
  // The count is tested first because std::clamp is undefined when its upper bound, here -1 for an
  // empty list, is below the lower one.
  return count > 0 ? std::clamp(to, 0, count - 1) : -1;
}

}  // namespace kt::ui::paint
