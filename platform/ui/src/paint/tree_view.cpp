// The tree control's paint code and label editing: dotted lines between the items, the expand
// buttons (+ / -), the item images with their overlay images, the labels (bold, cut and drop
// highlight states), the selection (highlight while focused; grey when not, with
// TVS_SHOWSELALWAYS), the focus mark on the caret, the scroll bar, and an edit over a label.
#include <algorithm>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {

// The edit over a label: Enter accepts, Escape cancels, losing the focus accepts.
class LabelEdit : public Edit {
 public:
  explicit LabelEdit(Handle tree) : tree_(tree) {}
  LResult DefWindowProc(const Message& msg) override {
    auto* tree = dynamic_cast<TreeCtrl*>(Window::FromHandle(tree_));
    if (tree != nullptr && msg.id == WM_KEYDOWN &&
        (msg.wparam == VK_RETURN || msg.wparam == VK_ESCAPE)) {
      tree->EndEditLabelNow(msg.wparam == VK_ESCAPE);
      return 0;
    }
    if (tree != nullptr && msg.id == WM_KILLFOCUS) {
      const LResult r = Edit::DefWindowProc(msg);
      if (tree->GetEditControl() == this) tree->EndEditLabelNow(false);
      return r;
    }
    return Edit::DefWindowProc(msg);
  }

 private:
  Handle tree_;
};

}  // namespace

void TreeCtrl::SetTopRow(int row) {
  top_row_ = std::clamp(row, 0, std::max(0, static_cast<int>(VisibleItems().size()) - 1));
  Invalidate();
}

Edit* TreeCtrl::GetEditControl() const {
  return dynamic_cast<Edit*>(Window::FromHandle(label_edit_));
}

Edit* TreeCtrl::EditLabel(TreeItem item) {
  if (!IsWindow() || Find(item) == nullptr) return nullptr;
  if (GetEditControl() != nullptr) EndEditLabelNow(false);
  TreeViewNotify note;
  note.hdr.code = TVN_BEGINLABELEDIT;
  note.new_item = Info(item);
  const Handle self = GetHandle();
  if (NotifyParent(note.hdr) != 0 || !kt::ui::IsWindow(self)) return nullptr;
  Rect label;
  if (!GetItemRect(item, label, true)) return nullptr;
  const int width = MeasureText(GetItemText(item)).cx + 24;
  label = {label.left, label.top - 1, std::min(GetClientRect().right, label.left + width),
           label.bottom + 1};
  auto* edit = new LabelEdit(self);
  edit->SetAutoDelete(true);
  if (!edit->Window::Create("Edit", GetItemText(item), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                            label, self, 1)) {
    return nullptr;
  }
  label_edit_ = edit->GetHandle();
  edited_item_ = item;
  edit->SetSel(0, static_cast<int>(GetItemText(item).size()));
  edit->SetFocus();
  Invalidate();
  return edit;
}

bool TreeCtrl::EndEditLabelNow(bool cancel) {
  Edit* edit = GetEditControl();
  if (edit == nullptr) return false;
  const TreeItem item = edited_item_;
  const std::string text = edit->GetWindowText();
  label_edit_ = 0;
  edited_item_ = 0;
  TreeViewNotify note;
  note.hdr.code = TVN_ENDLABELEDIT;
  note.new_item = Info(item);
  note.new_item.text = cancel ? std::string() : text;
  note.label_cancelled = cancel;
  const Handle self = GetHandle();
  const LResult accepted = NotifyParent(note.hdr);
  if (kt::ui::IsWindow(self) && !cancel && accepted != 0) SetItemText(item, text);
  edit->DestroyWindow();
  if (kt::ui::IsWindow(self)) {
    Invalidate();
    if (GetFocus() == 0) SetFocus();
  }
  return true;
}

void TreeCtrl::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this) || GetEditControl() != nullptr;
  const std::uint32_t style = GetStyle();
  const bool bordered = (style & WS_BORDER) || (GetExStyle() & WS_EX_CLIENTEDGE);
  Rect inner = client;
  if (bordered) inner = paint::DrawField(canvas, client, enabled, false, false);
  canvas.FillRect(inner, GetSysColor(COLOR_WINDOW));
  std::vector<std::pair<TreeItem, int>> rows;
  CollectVisible(0, 0, rows);
  const int visible_rows = std::max(1, inner.Height() / kRowHeight);
  if (static_cast<int>(rows.size()) > visible_rows && inner.Width() > paint::kScrollBarSize * 2) {
    const Rect bar{inner.right - paint::kScrollBarSize, inner.top, inner.right, inner.bottom};
    paint::DrawScrollBar(canvas, bar, true,
                         {0, static_cast<int>(rows.size()) - 1, visible_rows, top_row_}, enabled);
    inner.right = bar.left;
  }
  const Rect box = canvas.GetClipBox();
  const int root_indent = (style & TVS_LINESATROOT) ? kIndent : 0;
  const bool lines = (style & TVS_HASLINES) != 0;
  const bool buttons = (style & TVS_HASBUTTONS) != 0;
  const bool show_selection = focused || (style & TVS_SHOWSELALWAYS);
  const FontMetrics metrics = GetFontMetrics();
  (void)metrics;
  for (std::size_t r = static_cast<std::size_t>(std::max(0, top_row_)); r < rows.size(); ++r) {
    const int top = inner.top + (static_cast<int>(r) - top_row_) * kRowHeight;
    if (top >= inner.bottom || top >= box.bottom) break;
    if (top + kRowHeight <= box.top) continue;
    const auto [item, level] = rows[r];
    const Node* node = Find(item);
    const int indent = level * kIndent + root_indent;
    const int mid_y = top + kRowHeight / 2;
    // Lines: the item's own elbow, then the ancestors' verticals where they go on below.
    if (lines && (level > 0 || root_indent > 0)) {
      const int x = indent - kIndent / 2 - 1;
      const bool first_root = level == 0 && r == 0;
      DrawDottedLine(canvas, {x, first_root ? mid_y : top}, {x, mid_y}, paint::kTreeLine);
      if (GetNextSiblingItem(item) != 0) {
        DrawDottedLine(canvas, {x, mid_y}, {x, top + kRowHeight - 1}, paint::kTreeLine);
      }
      DrawDottedLine(canvas, {x, mid_y}, {indent - 2, mid_y}, paint::kTreeLine);
      int ancestor_level = level - 1;
      for (TreeItem p = node->parent; p != 0; p = Find(p)->parent, --ancestor_level) {
        if (ancestor_level * kIndent + root_indent <= 0) break;
        if (GetNextSiblingItem(p) != 0) {
          const int ax = ancestor_level * kIndent + root_indent - kIndent / 2 - 1;
          DrawDottedLine(canvas, {ax, top}, {ax, top + kRowHeight - 1}, paint::kTreeLine);
        }
      }
    }
    if (buttons && !node->children.empty() && (level > 0 || root_indent > 0)) {
      const int cx = indent - kIndent / 2 - 1;
      const Rect button{cx - 4, mid_y - 4, cx + 5, mid_y + 5};
      canvas.FillRect(button, GetSysColor(COLOR_WINDOW));
      FrameRect(canvas, button, Rgb(145, 145, 145));
      canvas.FillRect({cx - 2, mid_y, cx + 3, mid_y + 1}, paint::kGlyph);
      if (!(node->state & TVIS_EXPANDED)) {
        canvas.FillRect({cx, mid_y - 2, cx + 1, mid_y + 3}, paint::kGlyph);
      }
    }
    int x = indent;
    if (images_ != nullptr) {
      const bool selected = (node->state & TVIS_SELECTED) != 0;
      const Bitmap* image = images_->GetImage(selected ? node->selected_image : node->image);
      if (image != nullptr) {
        DrawBitmap(canvas, x, top + (kRowHeight - image->height) / 2, *image,
                   !enabled || (node->state & TVIS_CUT));
      }
      const int overlay = static_cast<int>((node->state & TVIS_OVERLAYMASK) >> 8);
      if (overlay != 0) {
        if (const Bitmap* mark = images_->GetImage(images_->GetOverlayImage(overlay))) {
          DrawBitmap(canvas, x, top + (kRowHeight - mark->height) / 2, *mark, !enabled);
        }
      }
      x += kImageWidth;
    }
    const Font font = (node->state & TVIS_BOLD) ? BoldFont() : GetGuiFont();
    const int width = MeasureText(node->text, font, DT_SINGLELINE | DT_NOPREFIX).cx;
    const Rect label{x, top, std::min(inner.right, x + width + 4), top + kRowHeight};
    const bool marked = (node->state & TVIS_DROPHILITED) ||
                        (drop_hilite_ == 0 && (node->state & TVIS_SELECTED) && show_selection);
    ColorRef color = paint::DrawRowBackground(
        canvas, label, marked, focused || (node->state & TVIS_DROPHILITED) != 0, enabled);
    if (node->state & TVIS_CUT) color = GetSysColor(COLOR_GRAYTEXT);
    Rect text{label.left + 2, label.top, label.right, label.bottom};
    DrawText(canvas, node->text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, color, font);
    if (focused && item == caret_ && GetEditControl() == nullptr) DrawFocusRect(canvas, label);
  }
}

}  // namespace kt::ui
