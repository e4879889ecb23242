/*
 * Builds frame windows that host a client and an active view, splitters that divide their area
 * into panes, and surface windows that report messages to a listener. A size message leads to
 * RecalcLayout: a frame stretches its first child, while a splitter turns ideal and minimum sizes
 * into current ones and places its panes from them. Hit testing and dragging use those same
 * current sizes. Windows are mostly held as handles and looked up again, because callbacks may
 * destroy them in the middle of an operation.
 */
#include "kt/ui/frame.h"

#include <algorithm>

#include "kt/ui/canvas.h"
#include "kt/ui/native.h"

namespace kt::ui {

// ---- Frame and view -----------------------------------------------------------------------

bool FrameWindow::CreateFrame(const std::string& class_name, const std::string& title,
                              std::uint32_t style, const Rect& rect, Handle parent,
                              const CreateContext* context) {
  if (!Create(class_name, title, style, rect, parent)) return false;
  // The handle is copied to a local because OnCreateClient may destroy this window. Members are
  // touched afterwards only once the handle proves to be still live.
  Handle self = GetHandle();
  // The context is held only while the client is being created; it is cleared straight after, so
  // the pointer is not kept past this call.
  context_ = context;
  bool created = OnCreateClient();
  if (kt::ui::IsWindow(self)) context_ = nullptr;
  if (!created) {
    if (kt::ui::IsWindow(self)) DestroyWindow();
    return false;
  }
  if (!kt::ui::IsWindow(self)) return false;
  RecalcLayout();
  return true;
}

bool FrameWindow::OnCreateClient() { return true; }

void FrameWindow::SetActiveView(View* view) {
  View* old = GetActiveView();
  if (old == view) return;
  // The new handle is stored before either notification, so a view that calls GetActiveView from
  // OnActivateView already gets the new one.
  active_view_ = GetSafeHandle(view);
  if (old) old->OnActivateView(false);
  if (view) view->OnActivateView(true);
}

View* FrameWindow::GetActiveView() const { return dynamic_cast<View*>(FromHandle(active_view_)); }

// A command goes to the active view first, then to the frame's own handling, and last to the
// application. The first one to return true ends the routing, and the comparison with this stops
// the frame from calling itself without end.
bool FrameWindow::OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) {
  if (View* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, info)) return true;
  if (Window::OnCmdMsg(id, code, extra, info)) return true;
  CommandTarget* app = GetApplicationTarget();
  return app && app != this && app->OnCmdMsg(id, code, extra, info);
}

void FrameWindow::RecalcLayout() {
  if (GetChildren().empty()) return;
  // Only the first child is stretched over the client area, so creation order decides which window
  // fills the frame.
  if (Window* client = FromHandle(GetChildren().front())) client->MoveWindow(GetClientRect());
}

LResult FrameWindow::OnSizeMessage(const Message&) {
  RecalcLayout();
  return 0;
}

const MessageMap& FrameWindow::GetMessageMap() const {
  static const MessageMap map =
      MessageMap(&Window::GetMessageMap()).On(WM_SIZE, &FrameWindow::OnSizeMessage);
  return map;
}

FrameWindow* View::GetParentFrame() const {
  for (Window* w = GetParent(); w; w = w->GetParent()) {
    if (auto* frame = dynamic_cast<FrameWindow*>(w)) return frame;
  }
  return nullptr;
}

// ---- Splitter ------------------------------------------------------------------------------

bool SplitterWindow::CreateStatic(Handle parent, int rows, int cols, std::uint32_t style,
                                  std::uint32_t id) {
  if (rows < 1 || cols < 1 || rows > kMaxRowCol || cols > kMaxRowCol) return false;
  // The tables are sized before the window is created, so a size message that arrives during
  // creation finds valid rows, columns and panes.
  rows_.assign(static_cast<std::size_t>(rows), RowColInfo{});
  cols_.assign(static_cast<std::size_t>(cols), RowColInfo{});
  panes_.assign(static_cast<std::size_t>(rows * cols), 0);
  Rect rect;
  if (Window* p = FromHandle(parent)) rect = p->GetClientRect();
  return Create("Splitter", "", style | WS_CHILD, rect, parent, id);
}

bool SplitterWindow::CreateView(int row, int col, Window* view, const std::string& class_name,
                                Size initial_size) {
  if (!IsWindow() || row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) {
    return false;
  }
  // Panes are stored row by row: with 2 columns, row 1 column 0 is slot 2. A slot whose window has
  // been destroyed can be filled again, but a live one is refused.
  std::size_t slot = static_cast<std::size_t>(row * GetColumnCount() + col);
  if (panes_[slot] != 0 && kt::ui::IsWindow(panes_[slot])) return false;
  Rect rect = Rect::FromSize(0, 0, initial_size.cx, initial_size.cy);
  std::uint32_t style = WS_CHILD | WS_VISIBLE;
  Window* pane = nullptr;
  if (view) {
    if (view->Create(class_name, "", style, rect, GetHandle(), IdFromRowCol(row, col))) pane = view;
  } else {
    pane = CreateWindowOfClass(class_name, "", style, rect, GetHandle(), IdFromRowCol(row, col));
  }
  if (!pane) return false;
  panes_[slot] = pane->GetHandle();
  // The ideal size belongs to the whole column or row, so the pane created last in it decides the
  // value. No layout runs here; the sizes take effect at the next RecalcLayout.
  cols_[static_cast<std::size_t>(col)].ideal = initial_size.cx;
  rows_[static_cast<std::size_t>(row)].ideal = initial_size.cy;
  return true;
}

Window* SplitterWindow::GetPane(int row, int col) const {
  if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return nullptr;
  return FromHandle(panes_[static_cast<std::size_t>(row * GetColumnCount() + col)]);
}

bool SplitterWindow::IsPaneVisible(int row, int col) const {
  Window* pane = GetPane(row, col);
  return pane && (pane->GetStyle() & WS_VISIBLE) && !PaneRect(row, col).IsEmpty();
}

// Stores the wishes only; the current size stays as it was until RecalcLayout runs.
void SplitterWindow::SetRowInfo(int row, int ideal, int min) {
  if (row < 0 || row >= GetRowCount()) return;
  rows_[static_cast<std::size_t>(row)].ideal = ideal;
  rows_[static_cast<std::size_t>(row)].min = min;
}

void SplitterWindow::SetColumnInfo(int col, int ideal, int min) {
  if (col < 0 || col >= GetColumnCount()) return;
  cols_[static_cast<std::size_t>(col)].ideal = ideal;
  cols_[static_cast<std::size_t>(col)].min = min;
}

void SplitterWindow::GetRowInfo(int row, int& current, int& min) const {
  current = min = 0;
  if (row < 0 || row >= GetRowCount()) return;
  current = rows_[static_cast<std::size_t>(row)].current;
  min = rows_[static_cast<std::size_t>(row)].min;
}

void SplitterWindow::GetColumnInfo(int col, int& current, int& min) const {
  current = min = 0;
  if (col < 0 || col >= GetColumnCount()) return;
  current = cols_[static_cast<std::size_t>(col)].current;
  min = cols_[static_cast<std::size_t>(col)].min;
}

void SplitterWindow::SetBarGeometry(int split_cx, int split_cy, int gap_cx, int gap_cy,
                                    int border_cx, int border_cy) {
  split_cx_ = std::max(0, split_cx);
  split_cy_ = std::max(0, split_cy);
  gap_cx_ = std::max(0, gap_cx);
  gap_cy_ = std::max(0, gap_cy);
  border_cx_ = std::max(0, border_cx);
  border_cy_ = std::max(0, border_cy);
}

// Hands out total from first to last, and the last entry takes what remains. With total 300, a bar
// of 7 and a first ideal of 100, the sizes become 100 and 193. A current size of 0 means hidden,
// which the other methods rely on.
void SplitterWindow::LayoutRowCol(bool rows, std::vector<RowColInfo>& infos, int total) {
  int bar = rows ? split_cy_ : split_cx_;
  int left = std::max(0, total);
  std::size_t n = infos.size();
  for (auto& info : infos) info.current = 0;
  for (std::size_t i = 0; i < n; ++i) {
    RowColInfo& info = infos[i];
    if (left <= 0) break;
    if (i + 1 == n) {
      info.current = left;
      break;
    }
    // An entry whose ideal is below its minimum, or not positive, collapses and uses up neither
    // space nor a bar.
    if (info.ideal < info.min || info.ideal <= 0) continue;
    int size = std::min(info.ideal, left);
    info.current = size;
    left -= size;
    // With total 105, ideal 100 and a bar of 7, the 5 left cannot hold the bar, so this entry
    // grows to 105 and the next ones stay hidden.
    if (left < bar + infos[i + 1].min || (i + 2 == n && left - bar <= 0)) {
      // No room for the next one: it is hidden and its space goes to this one.
      info.current += left;
      left = 0;
    } else {
      left -= bar;
    }
  }
}

Rect SplitterWindow::PaneRect(int row, int col) const {
  if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return {};
  if (rows_[static_cast<std::size_t>(row)].current <= 0 ||
      cols_[static_cast<std::size_t>(col)].current <= 0) {
    return {};
  }
  int x = border_cx_;
  for (int c = 0; c < col; ++c) {
    int cur = cols_[static_cast<std::size_t>(c)].current;
    // Hidden columns add neither width nor bar. With border 2, a first column of 100 and a bar of
    // 7, column 1 starts at 2 + 100 + 7 = 109.
    if (cur > 0) x += cur + split_cx_;
  }
  int y = border_cy_;
  for (int r = 0; r < row; ++r) {
    int cur = rows_[static_cast<std::size_t>(r)].current;
    if (cur > 0) y += cur + split_cy_;
  }
  return Rect::FromSize(x, y, cols_[static_cast<std::size_t>(col)].current,
                        rows_[static_cast<std::size_t>(row)].current);
}

void SplitterWindow::RecalcLayout() {
  if (!IsWindow() || rows_.empty()) return;
  Rect client = GetClientRect();
  // Both directions must be laid out before the loop, since PaneRect reads the current sizes of
  // rows and columns alike.
  LayoutRowCol(false, cols_, client.Width() - 2 * border_cx_);
  LayoutRowCol(true, rows_, client.Height() - 2 * border_cy_);
  Handle self = GetHandle();
  for (int r = 0; r < GetRowCount(); ++r) {
    for (int c = 0; c < GetColumnCount(); ++c) {
      Window* pane = GetPane(r, c);
      if (!pane) continue;
      Rect rect = PaneRect(r, c);
      if (rect.IsEmpty()) {
        pane->ShowWindow(SW_HIDE);
        pane->MoveWindow(Rect::FromSize(rect.left, rect.top, 0, 0));
      } else {
        pane->MoveWindow(rect);
        pane->ShowWindow(SW_SHOW);
      }
      // Moving or showing a pane can run code that destroys the splitter, so its handle is checked
      // before members are used again. OnLayoutDone is therefore reached only if the window
      // survives.
      if (!kt::ui::IsWindow(self)) return;
    }
  }
  OnLayoutDone();
}

// Returns 0 for no bar, 1 + row for a row bar, 101 + column for a column bar, and 201 + column
// where two bars cross. DragBar decodes the same ranges, so the two must change together.
int SplitterWindow::HitTest(Point p) const {
  int col_bar = 0;
  int row_bar = 0;
  int x = border_cx_;
  int visible_cols = 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    int cur = cols_[static_cast<std::size_t>(c)].current;
    if (cur <= 0) continue;
    ++visible_cols;
    x += cur;
    // A bar exists only if a later column is visible; the last visible column has none, even when
    // hidden ones follow it.
    bool more = false;
    for (int k = c + 1; k < GetColumnCount(); ++k)
      more |= cols_[static_cast<std::size_t>(k)].current > 0;
    if (more && p.x >= x && p.x < x + split_cx_) col_bar = 101 + c;
    x += split_cx_;
  }
  int y = border_cy_;
  for (int r = 0; r < GetRowCount(); ++r) {
    int cur = rows_[static_cast<std::size_t>(r)].current;
    if (cur <= 0) continue;
    y += cur;
    bool more = false;
    for (int k = r + 1; k < GetRowCount(); ++k)
      more |= rows_[static_cast<std::size_t>(k)].current > 0;
    if (more && p.y >= y && p.y < y + split_cy_) row_bar = 1 + r;
    y += split_cy_;
  }
  (void)visible_cols;
  // Where bars cross, column 0 gives 200 + 101 - 100 = 201.
  if (col_bar && row_bar) return 200 + col_bar - 100;
  return col_bar ? col_bar : row_bar;
}

bool SplitterWindow::DragBar(int hit, Point p) {
  if (hit >= 101 && hit <= 116) {
    int c = hit - 101;
    Rect first = PaneRect(0, c);
    int start = first.IsEmpty() ? border_cx_ : first.left;
    // The drag sets the ideal size, not the current one, so the layout still applies its limits.
    // With the column starting at 2 and the pointer at 150, the ideal becomes 148; dragged below
    // the minimum, the column collapses.
    cols_[static_cast<std::size_t>(c)].ideal = std::max(0, p.x - start);
  } else if (hit >= 1 && hit <= 16) {
    int r = hit - 1;
    Rect first = PaneRect(r, 0);
    int start = first.IsEmpty() ? border_cy_ : first.top;
    rows_[static_cast<std::size_t>(r)].ideal = std::max(0, p.y - start);
  } else if (hit >= 201 && hit <= 216) {
    return DragBar(hit - 100, p) && DragBar(1, p);
  } else {
    return false;
  }
  RecalcLayout();
  return true;
}

LResult SplitterWindow::OnSizeMessage(const Message&) {
  RecalcLayout();
  return 0;
}

const MessageMap& SplitterWindow::GetMessageMap() const {
  static const MessageMap map =
      MessageMap(&Window::GetMessageMap()).On(WM_SIZE, &SplitterWindow::OnSizeMessage);
  return map;
}

// ---- Surface window ------------------------------------------------------------------------

LResult SurfaceWindow::WindowProc(const Message& msg) {
  if (listener_) {
    Handle self = GetHandle();
    // Leave and hover are tested separately because their ids lie outside the contiguous mouse
    // range.
    bool input = (msg.id >= WM_MOUSEMOVE && msg.id <= 0x020E) || msg.id == WM_MOUSELEAVE ||
                 msg.id == WM_MOUSEHOVER || (msg.id >= WM_KEYDOWN && msg.id <= 0x0109);
    switch (msg.id) {
      case WM_SIZE:
        // The low word carries the width and the high word the height: 0x00C80140 gives 320 by
        // 200.
        listener_->OnSurfaceResized(self, static_cast<int>(LoWord(static_cast<WParam>(msg.lparam))),
                                    static_cast<int>(HiWord(static_cast<WParam>(msg.lparam))));
        break;
      case WM_MOVE:
        listener_->OnSurfaceMoved(self, {XOf(msg.lparam), YOf(msg.lparam)});
        break;
      case WM_DESTROY:
        listener_->OnSurfaceDestroyed(self);
        break;
      case WM_SHOWWINDOW:
        listener_->OnSurfaceShown(self, msg.wparam != 0);
        break;
      case WM_PRINTCLIENT:
        // On a display the view's own window shows its picture.
        if (IsDisplayPaint()) return 0;
        // wparam is reinterpreted as a pointer to a Canvas, so whoever sends this message must
        // pass one, or zero to leave the listener out.
        if (msg.wparam != 0 && listener_->OnSurfacePrint(self, *reinterpret_cast<Canvas*>(msg.wparam))) {
          return 0;
        }
        break;
      default:
        if (input && listener_->OnSurfaceInput(self, msg)) return 0;
        break;
    }
    // The listener may have destroyed the window, so the base procedure runs only while the saved
    // handle is still live.
    if (!kt::ui::IsWindow(self)) return 0;
  }
  return View::WindowProc(msg);
}

}  // namespace kt::ui
