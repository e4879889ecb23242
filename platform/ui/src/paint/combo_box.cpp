// The combo box's field and its open list. A drop-down list shows the selection's text on a
// button face, a drop-down an edit field; both have the arrow button at the right. The open
// list is a popup window ("ComboLBox") below the field.
#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {

// The open list of a combo box: a popup window owned by the combo's top-level window.
class ComboListPopup : public Window {
 public:
  explicit ComboListPopup(Handle combo) : combo_(combo) {}

  void PaintClient(Canvas& canvas) override {
    auto* combo = dynamic_cast<ComboBox*>(Window::FromHandle(combo_));
    const Rect client = GetClientRect();
    canvas.FillRect(client, GetSysColor(COLOR_WINDOW));
    FrameRect(canvas, client, paint::kFocusedFieldBorder);
    if (combo == nullptr) return;
    const int h = paint::ItemHeight();
    const auto& items = combo->Items().items();
    const Rect box = canvas.GetClipBox();
    for (int i = top_; i < static_cast<int>(items.size()); ++i) {
      const Rect row{1, 1 + (i - top_) * h, client.right - 1, 1 + (i - top_ + 1) * h};
      if (row.top >= client.bottom - 1 || row.top >= box.bottom) break;
      if (row.bottom <= box.top) continue;
      const ColorRef color =
          paint::DrawRowBackground(canvas, row, i == combo->GetCurSel(), true, true);
      Rect text{row.left + 3, row.top, row.right - 2, row.bottom};
      DrawText(canvas, items[static_cast<std::size_t>(i)].text, text,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, color);
    }
  }

  LResult DefWindowProc(const Message& msg) override {
    if (msg.id == WM_LBUTTONDOWN) {
      auto* combo = dynamic_cast<ComboBox*>(Window::FromHandle(combo_));
      const int index = top_ + (YOf(msg.lparam) - 1) / paint::ItemHeight();
      if (combo != nullptr) {
        if (index >= 0 && index < combo->GetCount()) combo->UserSelect(index);
        if (kt::ui::IsWindow(combo_)) combo->ShowDropDown(false);
      }
      return 0;
    }
    return Window::DefWindowProc(msg);
  }

 private:
  Handle combo_;
  int top_ = 0;
};

}  // namespace

LResult ComboBox::DefWindowProc(const Message& msg) {
  switch (msg.id) {
    case WM_CREATE: {
      // The template's height is the open list's; the control keeps the field's.
      const Rect r = GetRectInParent();
      dropped_height_ = r.Height();
      const int field = paint::FieldHeight();
      if (r.Height() > field) SetWindowPos(0, 0, 0, r.Width(), field, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled()) {
        SetFocus();
        ShowDropDown(!GetDroppedState());
      }
      return 0;
    case WM_KILLFOCUS:
    case WM_DESTROY:
      if (msg.id == WM_DESTROY || GetDroppedState()) ShowDropDown(false);
      return Window::DefWindowProc(msg);
    default:
      return Window::DefWindowProc(msg);
  }
}

Window* ComboBox::GetDroppedList() const { return Window::FromHandle(dropped_list_); }

bool ComboBox::GetDroppedState() const { return GetDroppedList() != nullptr; }

void ComboBox::ShowDropDown(bool show) {
  if (show == GetDroppedState() || !IsWindow()) return;
  if (!show) {
    Window* list = GetDroppedList();
    dropped_list_ = 0;
    if (list != nullptr) list->DestroyWindow();
    Invalidate();
    NotifyParentCommand(CBN_CLOSEUP);
    return;
  }
  const Handle self = GetHandle();
  NotifyParentCommand(CBN_DROPDOWN);
  if (!kt::ui::IsWindow(self)) return;
  const Rect field = GetWindowRect();
  const int h = paint::ItemHeight();
  const int rows = std::clamp(GetCount(), 1, std::max(1, (dropped_height_ - field.Height()) / h));
  Window* top = GetTopLevelParent();
  auto* list = new ComboListPopup(self);
  list->SetAutoDelete(true);
  if (!list->Create("ComboLBox", "", WS_POPUP | WS_VISIBLE | WS_BORDER,
                    Rect::FromSize(field.left, field.bottom, field.Width(), rows * h + 2),
                    GetSafeHandle(top))) {
    return;
  }
  dropped_list_ = list->GetHandle();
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
