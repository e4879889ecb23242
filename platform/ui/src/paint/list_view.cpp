// The paint code of the list control's report view: the header with the column headings, rows
// with their small icons and the texts of every column (left or right aligned), the selection
// (highlight while focused; grey when not, with LVS_SHOWSELALWAYS), grid lines and a scroll bar
// when the rows do not fit; and the mouse and keys on the rows and the scroll bar.
#include <algorithm>
#include <optional>

#include "kt/ui/controls.h"
#include "paint/paint.h"
#include "paint/rows.h"
#include "scrolling.h"

namespace kt::ui {

namespace {

// The rows' area: inside the frame when there is one, with the header at its top and the scroll
// bar at its right when the rows do not fit.
Rect ListCtrlInnerRect(const ListCtrl& list) { return paint::InsideFrame(list); }

// Worked out afresh from the item count, page size and top index on each call, so hit testing,
// dragging and painting agree on where the bar is. Callers test for an empty result.
std::optional<scrolling::Bar> ListCtrlBarOf(const ListCtrl& list) {
  return paint::RowsBar(ListCtrlInnerRect(list), list.GetItemCount(), list.GetCountPerPage(),
                        list.GetTopIndex(), paint::IsEnabled(list));
}

}  // namespace

int ListCtrl::GetRowHeight() const { return std::max(18, paint::ItemHeight() + 2); }

int ListCtrl::GetHeaderHeight() const {
  return (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : paint::ItemHeight() + 6;
}

void ListCtrl::SetTopIndex(int index) {
  // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs its low
  // bound not above its high one. With 10 items an index of 15 becomes 9.
  top_index_ = std::clamp(index, 0, std::max(0, GetItemCount() - 1));
  Invalidate();
}

// Counts whole rows: the division drops a row cut off at the bottom. An inner height of 200 less a
// header of 21 leaves 179, which holds 9 rows of 18. The result is at least 1, even in a list too
// small for one row.
int ListCtrl::GetCountPerPage() const {
  return std::max(1, (ListCtrlInnerRect(*this).Height() - GetHeaderHeight()) / GetRowHeight());
}

bool ListCtrl::EnsureVisible(int item) {
  if (item < 0 || item >= GetItemCount()) return false;
  const int top = scrolling::TopShowing(item, top_index_, GetCountPerPage(), GetItemCount());
  if (top != top_index_) SetTopIndex(top);
  return true;
}

int ListCtrl::HitTest(Point p) const {
  const Rect inner = ListCtrlInnerRect(*this);
  if (!inner.Contains(p)) return -1;
  if (const auto bar = ListCtrlBarOf(*this); bar && p.x >= bar->rect.left) return -1;
  const int rows_top = inner.top + GetHeaderHeight();
  // Needed before the division, which rounds towards zero: a point a few pixels up in the header
  // would otherwise count as the top row.
  if (p.y < rows_top) return -1;
  // With rows starting at 22, rows of 18 and a top index of 5, y = 60 gives 5 + 38 / 18 = 7. The
  // columns play no part, so a point right of the last one still hits its row.
  const int index = top_index_ + (p.y - rows_top) / GetRowHeight();
  return index < GetItemCount() ? index : -1;
}

LResult ListCtrl::DefWindowProc(const Message& msg) {
  const auto bar = ListCtrlBarOf(*this);
  const auto scroll = [this](std::uint32_t code, int pos) {
    SetTopIndex(scrolling::ScrolledTop(code, pos, top_index_, GetCountPerPage(), GetItemCount()));
  };
  // Comes before the switch so that a drag of the bar gets its messages before the rows see them.
  if (bar && scrolling::Track(*this, msg, *bar, scroll)) return 0;
  const auto notify = [this](std::uint32_t code) {
    NotifyHeader h;
    h.code = code;
    NotifyParent(h);
  };
  switch (msg.id) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Kept because setting the focus and selecting can run the parent's code, which may destroy
      // this list; after each of them the handle is checked before the list is used again.
      const Handle self = GetHandle();
      if (msg.id == WM_LBUTTONDOWN) SetFocus();
      if (!kt::ui::IsWindow(self)) return 0;
      const Point p{XOf(msg.lparam), YOf(msg.lparam)};
      if (bar && scrolling::Press(*this, *bar, p, scroll)) return 0;
      const int row = HitTest(p);
      if (row < 0 || !IsWindowEnabled()) return 0;
      // The row that is already the one selected and focused row is left as it is, so the second
      // press of a double click does not select it again. With several rows selected the count is
      // not 1 and the click goes through UserSelect.
      if (GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED) != (LVIS_SELECTED | LVIS_FOCUSED) ||
          GetSelectedCount() != 1) {
        UserSelect(row);
      }
      if (kt::ui::IsWindow(self)) notify(msg.id == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      return 0;
    }
    case WM_MOUSEWHEEL:
      scroll(SB_THUMBPOSITION, top_index_ + scrolling::WheelRows(msg));
      return 0;
    case WM_KEYDOWN: {
      const int count = GetItemCount();
      if (count == 0) break;
      // One row less than fits, so a row of the old page stays in view: 9 visible rows page by 8.
      const int page = std::max(1, GetCountPerPage() - 1);
      // Keys start from the first selected row, failing that from the focused one; at stays -1
      // when there is neither.
      int at = GetNextItem(-1, LVNI_SELECTED);
      for (int i = 0; at < 0 && i < count; ++i) {
        if (GetItemState(i, LVIS_FOCUSED)) at = i;
      }
      if (msg.wparam == VK_RETURN) {
        notify(NM_RETURN);
        return 0;
      }
      const auto keyed = paint::KeyedRow(msg.wparam, at, page, count);
      if (!keyed) return Window::DefWindowProc(msg);
      const int to = *keyed;
      const Handle self = GetHandle();
      if (to != at || GetSelectedCount() != 1) UserSelect(to);
      // Runs even when the selection did not change, which brings back a row the wheel had
      // scrolled out of view.
      if (kt::ui::IsWindow(self)) EnsureVisible(to);
      return 0;
    }
    default:
      break;
  }
  return Window::DefWindowProc(msg);
}

void ListCtrl::PaintClient(Canvas& canvas) {
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this);
  Rect inner = paint::DrawFrameIfAny(canvas, *this, enabled);
  canvas.FillRect(inner, GetBkColor());
  const int header = GetHeaderHeight();
  const int row_height = GetRowHeight();
  paint::DrawRowsBar(canvas, ListCtrlBarOf(*this), inner);
  // Column edges: the columns as they are, or one column over the whole width.
  std::vector<std::pair<int, int>> columns;
  int x = inner.left;
  for (int c = 0; c < GetColumnCount(); ++c) {
    columns.push_back({x, x + GetColumnWidth(c)});
    x += GetColumnWidth(c);
  }
  // Keeps columns.back() valid below and gives the item texts a place when there are no columns.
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
  const Rect rows_area{inner.left, inner.top + header, inner.right, inner.bottom};
  paint::ForEachShownRow(
      canvas, rows_area, top_index_, GetItemCount(), row_height, [&](int i, const Rect& row) {
        const bool selected = (GetItemState(i, LVIS_SELECTED) != 0) && show_selection;
        // The highlight and the focus mark end with the last column: if it ends at 161 in a list
        // 300 wide, the rest of the row stays plain.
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
            // Applied even when the item has no image, so the texts of the column line up. A 16
            // pixel image puts the text at left + 22.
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
      });
}

}  // namespace kt::ui
