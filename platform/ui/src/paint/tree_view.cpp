// The tree control's paint code and label editing: dotted lines between the items, the expand
// buttons (+ / -), the item images with their overlay images, the labels (bold, cut and drop
// highlight states), the selection (highlight while focused; grey when not, with
// TVS_SHOWSELALWAYS), the focus mark on the caret, the scroll bar, and an edit over a label;
// and the mouse and keys of the tree (clicks, drags, the wheel, the scroll bar, the caret keys).
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "kt/ui/controls.h"
#include "kt/ui/input.h"
#include "paint/paint.h"
#include "paint/rows.h"
#include "scrolling.h"

namespace kt::ui {

namespace {

// The edit over a label: Enter accepts, Escape cancels, losing the focus accepts.
class LabelEdit : public Edit {
 public:
  // The tree is kept as a handle and looked up again for each message, so once the tree is gone
  // this behaves as a plain Edit.
  explicit LabelEdit(Handle tree) : tree_(tree) {}
  LResult DefWindowProc(const Message& msg) override {
    auto* tree = dynamic_cast<TreeCtrl*>(Window::FromHandle(tree_));
    if (tree != nullptr && msg.id == WM_KEYDOWN &&
        (msg.wparam == VK_RETURN || msg.wparam == VK_ESCAPE)) {
      // Ending the edit destroys this window, so no member is touched afterwards.
      tree->EndEditLabelNow(msg.wparam == VK_ESCAPE);
      return 0;
    }
    if (tree != nullptr && msg.id == WM_KILLFOCUS) {
      // Edit handles the loss first, while its window still exists. The comparison below then
      // passes over an edit the tree has already let go, as when EndEditLabelNow is the one
      // destroying it.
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

namespace {

// The rows' area: inside the frame when there is one.
Rect TreeInnerRect(const TreeCtrl& tree) { return paint::InsideFrame(tree); }

// The scroll bar of a tree showing `rows` rows (none while they fit, nor in a tree without
// height).
std::optional<scrolling::Bar> TreeBarOf(const TreeCtrl& tree, int rows) {
  auto bar = paint::RowsBar(TreeInnerRect(tree), rows, tree.GetVisibleRowCount(), tree.GetTopRow(),
                            paint::IsEnabled(tree));
  if (bar && bar->rect.IsEmpty()) return {};
  return bar;
}

std::optional<scrolling::Bar> TreeBarOf(const TreeCtrl& tree) {
  return TreeBarOf(tree, static_cast<int>(tree.VisibleItems().size()));
}

}  // namespace

int TreeCtrl::GetVisibleRowCount() const {
  // Counts whole rows only. The floor of 1 keeps a tree lower than one row scrolling by a row.
  return std::max(1, TreeInnerRect(*this).Height() / kRowHeight);
}

Rect TreeCtrl::GetScrollBarRect() const {
  const auto bar = TreeBarOf(*this);
  return bar ? bar->rect : Rect{};
}

namespace {
// A press on a tree item that may become a drag (one mouse: one press at a time).
struct TreePress {
  // 0 while no press is waiting to become a drag.
  Handle tree = 0;
  TreeItem item = 0;
  Point at;
};
TreePress g_tree_press;
}  // namespace

// `client_point` is where the button went down, not where the pointer is now. True means the
// parent was told, whatever it answered.
bool TreeCtrl::UserBeginDrag(TreeItem item, Point client_point, bool right_button) {
  if (!Find(item) || !IsWindow()) return false;
  TreeViewNotify note;
  note.hdr.code = right_button ? TVN_BEGINRDRAG : TVN_BEGINDRAG;
  note.new_item = Info(item);
  note.drag_point = client_point;
  NotifyParent(note.hdr);
  return true;
}

LResult TreeCtrl::DefWindowProc(const Message& msg) {
  // Bar and visible count are worked out once, before the message is handled; `scroll` counts the
  // items again when it runs, so it clamps against the tree as it is then.
  const std::optional<scrolling::Bar> bar = TreeBarOf(*this);
  const int visible = GetVisibleRowCount();
  const auto scroll = [this, visible](std::uint32_t code, int pos) {
    const int rows = static_cast<int>(VisibleItems().size());
    SetTopRow(scrolling::ScrolledTop(code, pos, GetTopRow(), visible, rows));
  };
  if (bar && scrolling::Track(*this, msg, *bar, scroll)) return 0;
  switch (msg.id) {
    case WM_LBUTTONDOWN: {
      const Point at{XOf(msg.lparam), YOf(msg.lparam)};
      // Taking the focus can run handlers that destroy the tree. The handle can still be tested
      // after that, the object cannot.
      Handle self = GetHandle();
      SetFocus();
      if (!kt::ui::IsWindow(self)) return 0;
      if (bar && scrolling::Press(*this, *bar, at, scroll)) return 0;
      std::uint32_t flags = 0;
      TreeItem item = HitTest(at, &flags);
      // The expand button toggles without selecting; a hit on the item, right of it or in its
      // indent selects.
      if (item != 0 && (flags & TVHT_ONITEMBUTTON)) {
        Expand(item, TVE_TOGGLE);
      } else if (item != 0 && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))) {
        SelectItem(item, TVC_BYMOUSE);
      }
      // Only a hit on the item itself arms a drag. Other hits store handle 0, which the test in
      // WM_MOUSEMOVE turns away.
      g_tree_press = {(flags & TVHT_ONITEM) != 0 ? GetHandle() : 0, item, at};
      if (kt::ui::IsWindow(self)) {
        NotifyHeader h;
        h.code = NM_CLICK;
        NotifyParent(h);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Pressed on an item and moved further than the drag distance: the drag begins.
      const Point p{XOf(msg.lparam), YOf(msg.lparam)};
      if (g_tree_press.tree != GetHandle()) return 0;
      // The button may have come up outside the tree, where WM_LBUTTONUP is not seen, so a move
      // without it drops the old press.
      if ((msg.wparam & MK_LBUTTON) == 0) {
        g_tree_press = {};
      } else if (std::abs(p.x - g_tree_press.at.x) > kDragDistance ||
                 std::abs(p.y - g_tree_press.at.y) > kDragDistance) {
        // The press is copied and cleared before the parent hears of it, so moves that arrive
        // while the parent handles the drag cannot start a second one.
        const TreePress press = g_tree_press;
        g_tree_press = {};
        UserBeginDrag(press.item, press.at, false);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (g_tree_press.tree == GetHandle()) g_tree_press = {};
      return 0;
    case WM_LBUTTONDBLCLK: {
      const Point at{XOf(msg.lparam), YOf(msg.lparam)};
      // The second of two quick clicks arrives as a double click, so the bar needs it here too or
      // fast clicking would lose every other step.
      if (bar && scrolling::Press(*this, *bar, at, scroll)) return 0;
      TreeItem item = HitTest(at);
      if (item != 0) Expand(item, TVE_TOGGLE);
      NotifyHeader h;
      h.code = NM_DBLCLK;
      NotifyParent(h);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      // A right click tells the parent (NM_RCLICK); the context menu is the owner's business.
      NotifyHeader h;
      h.code = NM_RCLICK;
      NotifyParent(h);
      return 0;
    }
    case WM_MOUSEWHEEL:
      scroll(SB_THUMBPOSITION, GetTopRow() + scrolling::WheelRows(msg));
      return 0;
    case WM_SIZE:
      // Taller: rows that fit now are not left scrolled away.
      TopRowDue();
      return Window::DefWindowProc(msg);
    case WM_KEYDOWN: {
      auto rows = VisibleItems();
      const int count = static_cast<int>(rows.size());
      auto it = std::find(rows.begin(), rows.end(), caret_);
      // -1 when no row holds the caret: nothing chosen yet, or the item is not among the visible
      // ones.
      const int at = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
      switch (msg.wparam) {
        case VK_RIGHT:
          if (caret_ != 0) Expand(caret_, TVE_EXPAND);
          return 0;
        case VK_LEFT:
          if (caret_ != 0) Expand(caret_, TVE_COLLAPSE);
          return 0;
        case VK_F10:
          if (!IsKeyDown(VK_SHIFT)) return Window::DefWindowProc(msg);
          // A position of -1, -1 is the Windows convention for a menu asked for by key, with no
          // pointer position.
          SendMessage(WM_CONTEXTMENU, GetHandle(), MakeLParam(-1, -1));
          return 0;
        default:
          break;
      }
      // A page is one row less than fits, so a row of the old page stays in view: with 10 visible
      // it moves by 9. Keys that KeyedRow does not know go to the base class.
      const auto keyed = paint::KeyedRow(msg.wparam, at, std::max(1, visible - 1), count);
      if (!keyed) return Window::DefWindowProc(msg);
      // An empty tree still consumes the key; without this the index below would reach into an
      // empty list.
      if (count == 0) return 0;
      const int to = *keyed;
      const Handle self = GetHandle();
      if (rows[static_cast<std::size_t>(to)] != caret_) {
        SelectItem(rows[static_cast<std::size_t>(to)], TVC_BYKEYBOARD);
      }
      // The caret stays in view (also when it was chosen already and scrolled away).
      if (kt::ui::IsWindow(self) && caret_ != 0) EnsureVisible(caret_);
      return 0;
    }
    default:
      return Window::DefWindowProc(msg);
  }
}

void TreeCtrl::SetTopRow(int row) {
  // A row set outright wins over a scroll asked for before.
  scroll_to_ = 0;
  top_row_due_ = false;
  // No empty rows below the last item while the rows do not fit.
  const int rows = static_cast<int>(VisibleItems().size());
  // With 30 rows and 10 visible the last allowed top is 20, so a request for 25 gives 20. When all
  // rows fit, the top is 0.
  const int top = std::clamp(row, 0, std::max(0, rows - GetVisibleRowCount()));
  if (top == top_row_) return;
  top_row_ = top;
  Invalidate();
}

Edit* TreeCtrl::GetEditControl() const {
  return dynamic_cast<Edit*>(Window::FromHandle(label_edit_));
}

Edit* TreeCtrl::EditLabel(TreeItem item) {
  if (!IsWindow() || Find(item) == nullptr) return nullptr;
  // label_edit_ holds one edit at a time, so one already open is accepted before the next begins.
  if (GetEditControl() != nullptr) EndEditLabelNow(false);
  TreeViewNotify note;
  note.hdr.code = TVN_BEGINLABELEDIT;
  note.new_item = Info(item);
  const Handle self = GetHandle();
  // A nonzero answer from the parent refuses the edit.
  if (NotifyParent(note.hdr) != 0 || !kt::ui::IsWindow(self)) return nullptr;
  Rect label;
  if (!GetItemRect(item, label, true)) return nullptr;
  // The 24 spare pixels leave room to type. The right edge stops at the client area: a label at 40
  // with text 60 wide would reach 124, but ends at 100 in a client that wide.
  const int width = MeasureText(GetItemText(item)).cx + 24;
  label = {label.left, label.top - 1, std::min(GetClientRect().right, label.left + width),
           label.bottom + 1};
  auto* edit = new LabelEdit(self);
  edit->SetAutoDelete(true);
  if (!edit->Window::Create("Edit", GetItemText(item), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                            label, self, 1)) {
    return nullptr;
  }
  // Recorded before SetFocus, since the WM_KILLFOCUS test in LabelEdit recognises the current edit
  // through label_edit_.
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
  // Forgotten before the parent is told and the window destroyed. Both can take the focus from the
  // edit, and its WM_KILLFOCUS would otherwise end the same edit twice.
  label_edit_ = 0;
  edited_item_ = 0;
  TreeViewNotify note;
  note.hdr.code = TVN_ENDLABELEDIT;
  note.new_item = Info(item);
  note.new_item.text = cancel ? std::string() : text;
  note.label_cancelled = cancel;
  const Handle self = GetHandle();
  const LResult accepted = NotifyParent(note.hdr);
  // Here a nonzero answer accepts the text, the reverse of TVN_BEGINLABELEDIT, where it refuses.
  if (kt::ui::IsWindow(self) && !cancel && accepted != 0) SetItemText(item, text);
  edit->DestroyWindow();
  if (kt::ui::IsWindow(self)) {
    Invalidate();
    // The tree takes the focus only if nobody has it; a control the user clicked to leave the edit
    // keeps it.
    if (GetFocus() == 0) SetFocus();
  }
  return true;
}

void TreeCtrl::PaintClient(Canvas& canvas) {
  const bool enabled = paint::IsEnabled(*this);
  // While a label is edited the focus is in the child edit, and the tree still paints as focused
  // so the selection keeps its look.
  const bool focused = paint::HasFocus(*this) || GetEditControl() != nullptr;
  const std::uint32_t style = GetStyle();
  Rect inner = paint::DrawFrameIfAny(canvas, *this, enabled);
  canvas.FillRect(inner, GetSysColor(COLOR_WINDOW));
  std::vector<std::pair<TreeItem, int>> rows;
  CollectVisible(0, 0, rows);
  paint::DrawRowsBar(canvas, TreeBarOf(*this, static_cast<int>(rows.size())), inner);
  // Without TVS_LINESATROOT top-level items start at 0, which leaves no column for their lines or
  // buttons; the tests on root_indent below skip both.
  const int root_indent = (style & TVS_LINESATROOT) ? kIndent : 0;
  const bool lines = (style & TVS_HASLINES) != 0;
  const bool buttons = (style & TVS_HASBUTTONS) != 0;
  const bool show_selection = focused || (style & TVS_SHOWSELALWAYS);
  const FontMetrics metrics = GetFontMetrics();
  (void)metrics;
  paint::ForEachShownRow(
      canvas, inner, GetTopRow(), static_cast<int>(rows.size()), kRowHeight,
      [&](int shown, const Rect& row) {
        const std::size_t r = static_cast<std::size_t>(shown);
        const int top = row.top;
        const auto [item, level] = rows[r];
        const Node* node = Find(item);
        const int indent = level * kIndent + root_indent;
        const int mid_y = top + kRowHeight / 2;
        // Lines: the item's own elbow, then the ancestors' verticals where they go on below.
        if (lines && (level > 0 || root_indent > 0)) {
          // The middle of the column left of the item. Were kIndent 20, level 2 with lines at the
          // root has indent 60 and x 49, its ancestors' columns lying at 29 and 9.
          const int x = indent - kIndent / 2 - 1;
          // Nothing lies above the very first root, so its vertical starts at the elbow instead of
          // the row's top.
          const bool first_root = level == 0 && r == 0;
          DrawDottedLine(canvas, {x, first_root ? mid_y : top}, {x, mid_y}, paint::kTreeLine);
          if (GetNextSiblingItem(item) != 0) {
            DrawDottedLine(canvas, {x, mid_y}, {x, top + kRowHeight - 1}, paint::kTreeLine);
          }
          DrawDottedLine(canvas, {x, mid_y}, {indent - 2, mid_y}, paint::kTreeLine);
          int ancestor_level = level - 1;
          // Climbs from the parent, one column left per step. An ancestor with a later sibling
          // needs its line carried through this row; the climb stops where no column is left.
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
          // A 9 by 9 box centred on the elbow, filled first so the dotted lines do not show
          // through the sign.
          const Rect button{cx - 4, mid_y - 4, cx + 5, mid_y + 5};
          canvas.FillRect(button, GetSysColor(COLOR_WINDOW));
          FrameRect(canvas, button, Rgb(145, 145, 145));
          canvas.FillRect({cx - 2, mid_y, cx + 3, mid_y + 1}, paint::kGlyph);
          // The horizontal stroke is there in both states; the vertical one makes it a plus while
          // the item is collapsed.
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
          // The overlay number sits in bits 8 to 11 of the state: 0x0200 gives overlay 2, and 0
          // means none.
          const int overlay = static_cast<int>((node->state & TVIS_OVERLAYMASK) >> 8);
          if (overlay != 0) {
            if (const Bitmap* mark = images_->GetImage(images_->GetOverlayImage(overlay))) {
              DrawBitmap(canvas, x, top + (kRowHeight - mark->height) / 2, *mark, !enabled);
            }
          }
          // Advances even when the item has no image, so labels of one level stay aligned.
          x += kImageWidth;
        }
        const Font font = (node->state & TVIS_BOLD) ? BoldFont() : GetGuiFont();
        // Measured in the font it is drawn with, since bold text is wider.
        const int width = MeasureText(node->text, font, DT_SINGLELINE | DT_NOPREFIX).cx;
        const Rect label{x, top, std::min(inner.right, x + width + 4), top + kRowHeight};
        // While a drop target is set, the selection is not marked, so only the target stands out.
        const bool marked = (node->state & TVIS_DROPHILITED) ||
                            (drop_hilite_ == 0 && (node->state & TVIS_SELECTED) && show_selection);
        // A drop target gets the focused look even when the focus is elsewhere, as it may be
        // during a drag.
        ColorRef color = paint::DrawRowBackground(
            canvas, label, marked, focused || (node->state & TVIS_DROPHILITED) != 0, enabled);
        if (node->state & TVIS_CUT) color = GetSysColor(COLOR_GRAYTEXT);
        Rect text{label.left + 2, label.top, label.right, label.bottom};
        DrawText(canvas, node->text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, color, font);
        if (focused && item == caret_ && GetEditControl() == nullptr) DrawFocusRect(canvas, label);
      });
}

}  // namespace kt::ui
