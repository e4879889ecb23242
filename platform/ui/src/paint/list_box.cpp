// List boxes: the paint code (rows from the top index, the selection (highlight while focused,
// grey otherwise), the focus mark on the caret row and a scroll bar when the items do not fit)
// and the mouse and keys (a click chooses a row, a double click tells the parent (LBN_DBLCLK),
// the wheel and the scroll bar scroll, the arrows, Page Up / Down, Home and End move the
// selection of a single-selection box and keep it in view).
#include <algorithm>
#include <optional>

#include "kt/ui/controls.h"
#include "paint/paint.h"
#include "paint/rows.h"
#include "scrolling.h"

namespace kt::ui {

namespace {

// The rows' area inside the frame (the scroll bar beside the rows when they do not fit).
Rect ListBoxInnerRect(const ListBox& box) {
  const Rect c = box.GetClientRect();
  return {c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
}

int ListBoxVisibleRows(const ListBox& box) {
  return std::max(1, ListBoxInnerRect(box).Height() / box.GetItemHeight());
}

std::optional<scrolling::Bar> ListBoxBarOf(const ListBox& box) {
  return paint::RowsBar(ListBoxInnerRect(box), box.GetCount(), ListBoxVisibleRows(box),
                        box.GetTopIndex(), paint::IsEnabled(box));
}

}  // namespace

int ListBox::GetItemHeight() const { return paint::ItemHeight(); }

void ListBox::SetTopIndex(int index) {
  top_index_ = std::clamp(index, 0, std::max(0, GetCount() - 1));
  Invalidate();
}

int ListBox::ItemFromPoint(Point p) const {
  if (!GetClientRect().Contains(p)) return -1;
  if (const auto bar = ListBoxBarOf(*this); bar && p.x >= bar->rect.left) return -1;
  const int index = top_index_ + (p.y - 1) / GetItemHeight();
  return index < GetCount() ? index : -1;
}

LResult ListBox::DefWindowProc(const Message& msg) {
  const auto bar = ListBoxBarOf(*this);
  const auto scroll = [this](std::uint32_t code, int pos) {
    SetTopIndex(
        scrolling::ScrolledTop(code, pos, top_index_, ListBoxVisibleRows(*this), GetCount()));
  };
  if (bar && scrolling::Track(*this, msg, *bar, scroll)) return 0;
  switch (msg.id) {
    case WM_LBUTTONDOWN: {
      SetFocus();
      const Point p{XOf(msg.lparam), YOf(msg.lparam)};
      if (bar && scrolling::Press(*this, *bar, p, scroll)) return 0;
      const int index = ItemFromPoint(p);
      if (index >= 0) UserClick(index);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      // The second click of a double click: the row stays chosen and the parent hears of it.
      const Point p{XOf(msg.lparam), YOf(msg.lparam)};
      if (bar && scrolling::Press(*this, *bar, p, scroll)) return 0;
      const int index = ItemFromPoint(p);
      if (index < 0 || !IsWindowEnabled()) return 0;
      const Handle self = GetHandle();
      if (!IsMultiple() && GetCurSel() != index) UserClick(index);
      if (kt::ui::IsWindow(self)) NotifyParentCommand(LBN_DBLCLK);
      return 0;
    }
    case WM_MOUSEWHEEL:
      SetTopIndex(scrolling::ScrolledTop(SB_THUMBPOSITION, top_index_ + scrolling::WheelRows(msg),
                                         top_index_, ListBoxVisibleRows(*this), GetCount()));
      return 0;
    case WM_KEYDOWN: {
      // The arrows, Page Up / Down, Home and End move the selection of a single-selection box.
      if (IsMultiple() || GetCount() == 0) break;
      const int visible = ListBoxVisibleRows(*this);
      const int at = GetCurSel();
      const auto keyed = paint::KeyedRow(msg.wparam, at, std::max(1, visible - 1), GetCount());
      if (!keyed) return Window::DefWindowProc(msg);
      const int to = *keyed;
      const Handle self = GetHandle();
      if (to != at) UserClick(to);
      if (kt::ui::IsWindow(self))
        SetTopIndex(scrolling::TopShowing(to, top_index_, visible, GetCount()));
      return 0;
    }
    default:
      break;
  }
  return Window::DefWindowProc(msg);
}

void ListBox::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this);
  Rect inner = paint::DrawField(canvas, client, enabled, false, false);
  paint::DrawRowsBar(canvas, ListBoxBarOf(*this), inner);
  const int caret = IsMultiple() ? -1 : GetCurSel();
  paint::ForEachShownRow(
      canvas, inner, top_index_, GetCount(), GetItemHeight(), [&](int i, const Rect& row) {
        paint::DrawTextRow(canvas, row, Items().items()[static_cast<std::size_t>(i)].text,
                           GetSel(i), focused, enabled);
        if (focused && i == caret) DrawFocusRect(canvas, row);
      });
}

}  // namespace kt::ui
