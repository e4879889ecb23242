// The combo box's field and its open list. A drop-down list shows the selection's text on a
// button face, a drop-down an edit field; both have the arrow button at the right. The open
// list is a popup window ("ComboLBox") below the field (above it where the screen has no room),
// scrolled by the wheel, its scroll bar and the keys.
#include <algorithm>
#include <optional>

#include "kt/ui/controls.h"
#include "paint/paint.h"
#include "paint/rows.h"
#include "scrolling.h"

namespace kt::ui {

namespace {

// The open list of a combo box: a popup window owned by the combo's top-level window. Its rows
// start at a first row (scrolled by the wheel, its scroll bar and the combo's keys); the row
// under the pointer is lit.
class ComboListPopup : public Window {
 public:
  // Holds the combo's handle, not a pointer: Combo() looks it up on each use, so the callers must
  // be ready for null.
  explicit ComboListPopup(Handle combo) : combo_(combo) {}

  ComboBox* Combo() const { return dynamic_cast<ComboBox*>(Window::FromHandle(combo_)); }
  int Top() const { return top_; }
  // Less the one-pixel frame above and below: 130 pixels with 16-pixel rows give 128 / 16 = 8. At
  // least 1, even for a window lower than a row.
  int VisibleRows() const {
    return std::max(1, (GetClientRect().Height() - 2) / paint::ItemHeight());
  }
  int Count() const {
    const ComboBox* combo = Combo();
    return combo != nullptr ? combo->GetCount() : 0;
  }
  // Keeps the last page full: 20 items with 8 visible allow 0 to 12, and a list that fits whole
  // stays at 0.
  void SetTop(int top) {
    top = std::clamp(top, 0, std::max(0, Count() - VisibleRows()));
    if (top == top_) return;
    top_ = top;
    Invalidate();
  }
  // Scrolled so that the row shows.
  void ShowRow(int row) {
    if (row >= 0) SetTop(scrolling::TopShowing(row, top_, VisibleRows(), Count()));
  }

  // Worked out anew from the present count, size and top row, so painting, hit tests and dragging
  // agree; empty when there is no bar.
  std::optional<scrolling::Bar> Bar() const {
    const Rect c = GetClientRect();
    return paint::RowsBar({c.left + 1, 1, c.right - 1, c.bottom - 1}, Count(), VisibleRows(), top_,
                          true, c.Width());
  }

  int RowAt(Point p) const {
    const Rect c = GetClientRect();
    if (!c.Contains(p)) return -1;
    if (const auto bar = Bar(); bar && p.x >= bar->rect.left) return -1;
    const int row = top_ + (p.y - 1) / paint::ItemHeight();
    // y is tested by itself because (0 - 1) / height rounds to 0 and would make the frame's top
    // line count as the first shown row.
    return p.y >= 1 && row < Count() ? row : -1;
  }

  void PaintClient(Canvas& canvas) override {
    ComboBox* combo = Combo();
    const Rect client = GetClientRect();
    canvas.FillRect(client, GetSysColor(COLOR_WINDOW));
    FrameRect(canvas, client, paint::kFocusedFieldBorder);
    if (combo == nullptr) return;
    Rect rows{1, 1, client.right - 1, client.bottom - 1};
    paint::DrawRowsBar(canvas, Bar(), rows);
    const auto& items = combo->Items().items();
    // The row under the pointer takes precedence over the selection, so ChoiceMoved has to clear
    // hot_ before a choice made by key can show.
    const int lit = hot_ >= 0 ? hot_ : combo->GetCurSel();
    paint::ForEachShownRow(canvas, rows, top_, static_cast<int>(items.size()), paint::ItemHeight(),
                           [&](int i, const Rect& row) {
                             paint::DrawTextRow(canvas, row,
                                                items[static_cast<std::size_t>(i)].text, i == lit,
                                                true, true);
                           });
  }

  LResult DefWindowProc(const Message& msg) override {
    const auto bar = Bar();
    const auto scroll = [this](std::uint32_t code, int pos) {
      SetTop(scrolling::ScrolledTop(code, pos, top_, VisibleRows(), Count()));
    };
    // The bar sees each message first; one that Track takes goes no further, so a mouse move used
    // for dragging the bar lights no row.
    if (bar && scrolling::Track(*this, msg, *bar, scroll)) return 0;
    switch (msg.id) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        const Point p{XOf(msg.lparam), YOf(msg.lparam)};
        if (bar && scrolling::Press(*this, *bar, p, scroll)) return 0;
        ComboBox* combo = Combo();
        const int index = RowAt(p);
        if (combo != nullptr) {
          // The combo is checked again after UserSelect, which may have destroyed it.
          // ShowDropDown(false) then destroys this window, so nothing may touch a member after it.
          // A press that hits no row still closes the list.
          if (index >= 0) combo->UserSelect(index);
          if (kt::ui::IsWindow(combo_)) combo->ShowDropDown(false);
        }
        return 0;
      }
      case WM_MOUSEMOVE: {
        const int row = RowAt({XOf(msg.lparam), YOf(msg.lparam)});
        // Leave tracking is asked for once, not on every move; WM_MOUSELEAVE then puts the light
        // back on the selection.
        if (row >= 0 && !IsTrackingMouse(GetHandle(), TME_LEAVE)) {
          TrackMouseEvent(GetHandle(), TME_LEAVE);
        }
        if (row != hot_) {
          hot_ = row;
          Invalidate();
        }
        return 0;
      }
      case WM_MOUSELEAVE:
        if (hot_ >= 0) {
          hot_ = -1;
          Invalidate();
        }
        return 0;
      case WM_MOUSEWHEEL:
        SetTop(top_ + scrolling::WheelRows(msg));
        return 0;
      default:
        return Window::DefWindowProc(msg);
    }
  }

  // The keys move the choice: the lit row follows it.
  void ChoiceMoved() {
    if (hot_ >= 0) {
      hot_ = -1;
      Invalidate();
    }
  }

 private:
  Handle combo_;
  // Index of the first shown row; changed only through SetTop, which keeps it in range.
  int top_ = 0;
  int hot_ = -1;
};

// Null while the list is closed; the callers use that as their test for an open list.
ComboListPopup* ListOf(const ComboBox& combo) {
  return dynamic_cast<ComboListPopup*>(combo.GetDroppedList());
}

}  // namespace

LResult ComboBox::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    case WM_CREATE: {
      // The template's height is the open list's; the control keeps the field's.
      const Rect r = GetRectInParent();
      // Taken before the shrink below. A template height of 120 with a 24-pixel field leaves the
      // control 24 high, and ShowDropDown later fits the list's rows into the other 96.
      dropped_height_ = r.Height();
      const int field = paint::FieldHeight();
      if (r.Height() > field) SetWindowPos(0, 0, 0, r.Width(), field, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (IsWindowEnabled()) {
        SetFocus();
        ShowDropDown(!GetDroppedState());
      }
      return 0;
    case WM_MOUSEWHEEL:
      // Over the field: the open list scrolls; a closed one's choice moves while it has the
      // focus.
      if (ComboListPopup* list = ListOf(*this)) {
        list->SetTop(list->Top() + scrolling::WheelRows(msg));
      } else if (GetFocus() == GetHandle() && GetCount() > 0) {
        // The high word is signed: one notch towards the user is -120, giving -1, so row 3 moves
        // to row 4. The clamp stops it at both ends.
        const int notches = static_cast<std::int16_t>(HiWord(msg.wparam)) / WHEEL_DELTA;
        const int to = std::clamp(std::max(GetCurSel(), 0) - notches, 0, GetCount() - 1);
        if (to != GetCurSel()) UserSelect(to);
      }
      return 0;
    case WM_KEYDOWN: {
      // Tested before the count, so F4 opens an empty combo too.
      if (msg.wparam == VK_F4) {
        ShowDropDown(!GetDroppedState());
        return 0;
      }
      if (GetCount() == 0 || !IsWindowEnabled()) return Window::DefWindowProc(msg);
      const ComboListPopup* list = ListOf(*this);
      // A page is one row less than is visible, so a row of the old page stays in view; a closed
      // list counts as 8 rows, a page of 7.
      const int page = std::max(1, (list != nullptr ? list->VisibleRows() : 8) - 1);
      const int at = GetCurSel();
      const auto keyed = paint::KeyedRow(msg.wparam, at, page, GetCount());
      if (!keyed) return Window::DefWindowProc(msg);
      const int to = *keyed;
      // Copied first: UserSelect may lead to the combo's destruction, after which no member may be
      // read.
      const Handle self = GetHandle();
      if (to != at) UserSelect(to);
      if (!kt::ui::IsWindow(self)) return 0;
      // Looked up again because the list may have been closed during UserSelect, which would leave
      // the earlier pointer stale.
      if (ComboListPopup* open = ListOf(*this)) {
        open->ChoiceMoved();
        open->ShowRow(to);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      if (msg.wparam == VK_DOWN || msg.wparam == VK_UP) {
        ShowDropDown(!GetDroppedState());
        return 0;
      }
      return Window::DefWindowProc(msg);
    case WM_KILLFOCUS:
    case WM_DESTROY:
      if (msg.id == WM_DESTROY || GetDroppedState()) ShowDropDown(false);
      return Window::DefWindowProc(msg);
    default:
      return Window::DefWindowProc(msg);
  }
}

bool ComboBox::PreTranslateMessage(Message& msg) {
  // While the list is open, Enter and Escape close it; the dialog does not see them.
  if (msg.id == WM_KEYDOWN && GetDroppedState() &&
      (msg.wparam == VK_ESCAPE || msg.wparam == VK_RETURN)) {
    // Neither key alters the choice, which the arrow keys have already set through UserSelect.
    ShowDropDown(false);
    return true;
  }
  // Alt+Up / Alt+Down open and close the list rather than run a mnemonic.
  if (msg.id == WM_SYSKEYDOWN && (msg.wparam == VK_DOWN || msg.wparam == VK_UP)) {
    ShowDropDown(!GetDroppedState());
    return true;
  }
  return false;
}

Window* ComboBox::GetDroppedList() const { return Window::FromHandle(dropped_list_); }

// The handle is the only record of the open state, so there is no flag to keep in step.
bool ComboBox::GetDroppedState() const { return GetDroppedList() != nullptr; }

int ComboBox::GetDroppedTopIndex() const {
  const ComboListPopup* list = ListOf(*this);
  return list != nullptr ? list->Top() : 0;
}

int ComboBox::GetDroppedVisibleRows() const {
  const ComboListPopup* list = ListOf(*this);
  return list != nullptr ? list->VisibleRows() : 0;
}

void ComboBox::ShowDropDown(bool show) {
  // A call for the state already in force sends no second notification to the parent.
  if (show == GetDroppedState() || !IsWindow()) return;
  if (!show) {
    Window* list = GetDroppedList();
    // Cleared before DestroyWindow, so a call that comes back here during the destruction finds
    // the list closed and returns.
    dropped_list_ = 0;
    if (list != nullptr) list->DestroyWindow();
    Invalidate();
    NotifyParentCommand(CBN_CLOSEUP);
    return;
  }
  const Handle self = GetHandle();
  // Sent before the rows are counted, so a parent that fills the list in reply gets the right
  // height. It may also destroy the combo, hence the check by handle.
  NotifyParentCommand(CBN_DROPDOWN);
  if (!kt::ui::IsWindow(self)) return;
  const Rect field = GetWindowRect();
  const int h = paint::ItemHeight();
  // With 96 pixels to spare and 16-pixel rows, 20 items get 6 rows and 3 items get 3; an empty
  // list still shows one row's height.
  const int rows = std::clamp(GetCount(), 1, std::max(1, (dropped_height_ - field.Height()) / h));
  const int height = rows * h + 2;
  // Below the field; above it where the screen has no room below.
  const int screen_height = GetScreenSize().cy;
  int top = field.bottom;
  if (top + height > screen_height && field.top - height >= 0) top = field.top - height;
  Window* owner = GetTopLevelParent();
  auto* list = new ComboListPopup(self);
  // The list frees itself when destroyed, which is why only its handle is kept.
  list->SetAutoDelete(true);
  if (!list->Create("ComboLBox", "", WS_POPUP | WS_VISIBLE | WS_BORDER,
                    Rect::FromSize(field.left, top, field.Width(), height), GetSafeHandle(owner))) {
    return;
  }
  dropped_list_ = list->GetHandle();
  list->ShowRow(GetCurSel());
  Invalidate();
}

void ComboBox::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this);
  const bool dropped = GetDroppedState();
  const int arrow_width = std::min(17, client.Width() / 2);
  const Rect arrow{client.right - arrow_width, client.top, client.right, client.bottom};
  const ColorRef glyph = enabled ? paint::kGlyph : GetSysColor(COLOR_GRAYTEXT);
  Rect text_area;
  const bool list_only = IsDropDownList();
  if (list_only) {
    paint::ButtonLook look;
    look.enabled = enabled;
    look.hot = paint::IsHot(*this);
    look.pressed = dropped;
    paint::DrawButtonFace(canvas, client, look);
    text_area = {client.left + 1, client.top + 1, arrow.left, client.bottom - 1};
  } else {
    text_area = paint::DrawField(canvas, client, enabled, focused || dropped, false);
    text_area.right = arrow.left;
    canvas.FillRect({arrow.left, client.top + 1, arrow.right - 1, client.bottom - 1},
                    dropped ? paint::kButtonPressedFace : GetSysColor(COLOR_BTNFACE));
  }
  DrawArrow(canvas, {arrow.left, client.top, arrow.right, client.bottom}, Arrow::kDown, glyph);
  const std::string text = GetWindowText();
  Rect label{text_area.left + 3, text_area.top, text_area.right - 2, text_area.bottom};
  ColorRef color = paint::TextColor(enabled);
  // While the list is open its lit row shows the choice, so the field drops its highlight.
  if (list_only && focused && enabled && !dropped) {
    const Rect mark{text_area.left + 2, text_area.top + 2, text_area.right - 1,
                    text_area.bottom - 2};
    if (text.empty()) {
      DrawFocusRect(canvas, mark);
    } else {
      canvas.FillRect(mark, GetSysColor(COLOR_HIGHLIGHT));
      color = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
  }
  if (!list_only && focused && enabled) {
    DrawEditText(canvas, text, label, DT_SINGLELINE, color, 0, static_cast<int>(text.size()), true,
                 static_cast<int>(text.size()));
    return;
  }
  DrawText(canvas, text, label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, color);
}

}  // namespace kt::ui
