#include "scenorama/ui/views/splitter.h"

#include <algorithm>
#include <cmath>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/variant.h"
#include "kt/ui/canvas.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/ui_render_window.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

namespace {

constexpr const char* kLogCategory = "views";

bool IsZeroOrOne(double value) { return value == 0.0 || value == 1.0; }

// A share of a size, truncated.
int Share(int size, double proportion) { return static_cast<int>(size * proportion); }

}  // namespace

VhCSplitterEx::VhCSplitterEx(VhCChildFrame* frame) : m_frame(frame) {
  SetBarGeometry(4, 4, 4, 4, 1, 1);
  // The layout object "Window_Layout" (type 1) stands for the splitter in the host model.
  try {
    kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel();
    if (model) {
      VhTModelBinding binding = BindModelObject(
          model.Get(), VhESceneObjectType::WindowLayout, kLayoutId, "", [](IModelObject*) {},
          nullptr);
      m_layoutObject = binding.object;
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the window layout object could not be created: ") + error.what());
  }
  m_layoutKind = 3;
}

VhCSplitterEx::~VhCSplitterEx() {
  if (IsWindow()) KillTimer(kObserverAssignmentTimer);
}

VhCScenoramaView* VhCSplitterEx::GetView(std::int32_t pane) const {
  if (pane < 1 || pane > 4 || !IsWindow() || GetRowCount() < 2 || GetColumnCount() < 2) {
    return nullptr;
  }
  return VhCScenoramaView::FromWindow(GetPane((pane - 1) / 2, (pane - 1) % 2));
}

VhCScenoramaView* VhCSplitterEx::GetCurrentView() const {
  VhCScene3D* scene = m_frame != nullptr ? m_frame->GetScene() : nullptr;
  if (scene == nullptr) return nullptr;
  auto* current = dynamic_cast<VhCScenoramaView*>(scene->GetActiveView());
  if (current == nullptr) return nullptr;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (GetView(pane) == current) return current;
  }
  return nullptr;
}

// ---- Layout ----------------------------------------------------------------------------------

void VhCSplitterEx::SetLayoutKind(std::int32_t kind) {
  if (kind < 0 || kind > 3 || GetRowCount() < 2 || GetColumnCount() < 2) return;
  if (kind == 3) {
    // Four views share the window in halves: the proportions are 0.5 and 0.5 as such (pane
    // sizes of w / 2 beside a split bar read back as 0.5038, and that was stored).
    ApplyProportions(0.5, 0.5);
    return;
  }
  const kt::ui::Rect client = GetClientRect();
  const int w = client.Width();
  const int h = client.Height();
  switch (kind) {
    case 0: {
      VhCScenoramaView* current = GetCurrentView();
      if (current == nullptr) return;
      const std::int32_t pane = current->GetViewPosition();
      if (pane < 1 || pane > 4) return;
      const bool top = pane <= 2;
      const bool left = pane % 2 == 1;
      SetRowInfo(0, top ? h : 0, kMinimumPaneSize);
      SetRowInfo(1, top ? 0 : h, kMinimumPaneSize);
      SetColumnInfo(0, left ? w : 0, kMinimumPaneSize);
      SetColumnInfo(1, left ? 0 : w, kMinimumPaneSize);
      break;
    }
    case 1:
      SetRowInfo(0, h, kMinimumPaneSize);
      SetRowInfo(1, 0, kMinimumPaneSize);
      SetColumnInfo(0, w / 2, kMinimumPaneSize);
      SetColumnInfo(1, w / 2, kMinimumPaneSize);
      break;
    case 2:
      SetRowInfo(0, h / 2, kMinimumPaneSize);
      SetRowInfo(1, h / 2, kMinimumPaneSize);
      SetColumnInfo(0, w, kMinimumPaneSize);
      SetColumnInfo(1, w, kMinimumPaneSize);
      break;
    default:
      SetRowInfo(0, h / 2, kMinimumPaneSize);
      SetRowInfo(1, h / 2, kMinimumPaneSize);
      SetColumnInfo(0, w / 2, kMinimumPaneSize);
      SetColumnInfo(1, w / 2, kMinimumPaneSize);
      break;
  }
  m_layoutKind = kind;
  // A chosen layout is the layout to store, also in a scene that had none stored.
  if (!client.IsEmpty()) m_captureSuppressed = false;
  RecalcLayout();
}

void VhCSplitterEx::ApplyProportions(double column0, double row0) {
  // The proportions are kept as given (also before the splitter has a size: its first size is
  // shared by them).
  m_column0 = column0;
  m_column1 = 1.0 - column0;
  m_row0 = row0;
  m_row1 = 1.0 - row0;
  m_derivedSizes = {-1, -1, -1, -1};
  const kt::ui::Rect client = GetClientRect();
  if (client.IsEmpty() || GetRowCount() < 2 || GetColumnCount() < 2) {
    m_captureSuppressed = true;
    return;
  }
  m_captureSuppressed = false;
  const int w = client.Width();
  const int h = client.Height();
  SetRowInfo(0, Share(h, row0), kMinimumPaneSize);
  SetColumnInfo(0, Share(w, column0), kMinimumPaneSize);
  SetRowInfo(1, Share(h, 1.0 - row0), kMinimumPaneSize);
  SetColumnInfo(1, Share(w, 1.0 - column0), kMinimumPaneSize);
  // The kind follows from the two values; the views of hidden panes leave the viewer.
  std::vector<std::int32_t> removed;
  if (!IsZeroOrOne(column0)) {
    m_layoutKind = IsZeroOrOne(row0) ? 1 : 3;
  } else {
    const bool left_hidden = column0 == 0.0;  // column 0 hidden: panes 1 and 3 go
    removed = left_hidden ? std::vector<std::int32_t>{1, 3} : std::vector<std::int32_t>{2, 4};
    if (!IsZeroOrOne(row0)) {
      m_layoutKind = 2;
    } else {
      m_layoutKind = 0;
      // The remaining column loses the pane of the hidden row.
      const std::int32_t top = left_hidden ? 2 : 1;
      const std::int32_t bottom = left_hidden ? 4 : 3;
      removed.push_back(row0 == 1.0 ? bottom : top);
    }
  }
  for (std::int32_t pane : removed) {
    if (VhCScenoramaView* view = GetView(pane)) RemoveViewFromViewer(view->GetRenderView());
  }
  m_derivingSizes = true;
  RecalcLayout();
  m_derivingSizes = false;
}

void VhCSplitterEx::GetProportions(double& column0, double& row0) const {
  column0 = m_column0;
  row0 = m_row0;
}

bool VhCSplitterEx::SetActivePaneSize(int width, int height) {
  VhCScenoramaView* current = GetCurrentView();
  if (current == nullptr) return false;
  const std::int32_t pane = current->GetViewPosition();
  if (pane < 1 || pane > 4) return false;
  const int row = (pane - 1) / 2;
  const int col = (pane - 1) % 2;
  const kt::ui::Rect client = GetClientRect();
  SetColumnInfo(col, width, 0);
  SetColumnInfo(1 - col, std::max(0, client.Width() - width), 0);
  SetRowInfo(row, height, 0);
  SetRowInfo(1 - row, std::max(0, client.Height() - height), 0);
  RecalcLayout();
  return true;
}

std::vector<int> VhCSplitterEx::GetPaneSizes() const {
  std::vector<int> sizes;
  for (int c = 0; c < GetColumnCount(); ++c) {
    sizes.push_back(Column(c).ideal);
    sizes.push_back(Column(c).min);
  }
  for (int r = 0; r < GetRowCount(); ++r) {
    sizes.push_back(Row(r).ideal);
    sizes.push_back(Row(r).min);
  }
  return sizes;
}

bool VhCSplitterEx::SetActivePaneSizeForAWhile(int width, int height) {
  const bool suppressed = m_captureSuppressed;
  m_captureSuppressed = true;
  bool done = SetActivePaneSize(width, height);
  // A pane in the second column or row gets what the first leaves, less the split bar: the first
  // gives up that much more, so that the pane has the size asked for.
  if (VhCScenoramaView* current = done ? GetCurrentView() : nullptr) {
    const std::int32_t pane = current->GetViewPosition();
    const int row = (pane - 1) / 2;
    const int col = (pane - 1) % 2;
    const int short_x = col == 1 ? width - Column(1).current : 0;
    const int short_y = row == 1 ? height - Row(1).current : 0;
    if (short_x > 0) SetColumnInfo(0, std::max(0, Column(0).ideal - short_x), 0);
    if (short_y > 0) SetRowInfo(0, std::max(0, Row(0).ideal - short_y), 0);
    if (short_x > 0 || short_y > 0) RecalcLayout();
  }
  m_captureSuppressed = suppressed;
  return done;
}

void VhCSplitterEx::RestorePaneSizes(const std::vector<int>& sizes) {
  if (sizes.size() != 2 * static_cast<std::size_t>(GetColumnCount() + GetRowCount())) return;
  const bool suppressed = m_captureSuppressed;
  m_captureSuppressed = true;
  std::size_t at = 0;
  for (int c = 0; c < GetColumnCount(); ++c, at += 2) SetColumnInfo(c, sizes[at], sizes[at + 1]);
  for (int r = 0; r < GetRowCount(); ++r, at += 2) SetRowInfo(r, sizes[at], sizes[at + 1]);
  RecalcLayout();
  m_captureSuppressed = suppressed;
}

void VhCSplitterEx::ResizeProportionally(int cx, int cy) {
  if (GetRowCount() < 2 || GetColumnCount() < 2) return;
  SetRowInfo(0, Share(cy, m_row0), Row(0).min);
  SetColumnInfo(0, Share(cx, m_column0), Column(0).min);
  SetRowInfo(1, Share(cy, m_row1), Row(1).min);
  SetColumnInfo(1, Share(cx, m_column1), Column(1).min);
}

kt::ui::LResult VhCSplitterEx::OnSize(const kt::ui::Message& msg) {
  if (!m_proportionalResize) {
    RecalcLayout();
    return 0;
  }
  ResizeProportionally(static_cast<int>(kt::ui::LoWord(static_cast<kt::ui::WParam>(msg.lparam))),
                       static_cast<int>(kt::ui::HiWord(static_cast<kt::ui::WParam>(msg.lparam))));
  // The new size is laid out without taking new proportions from it.
  const bool suppressed = m_captureSuppressed;
  m_captureSuppressed = true;
  RecalcLayout();
  m_captureSuppressed = suppressed;
  // The new sizes follow from the kept proportions.
  m_derivedSizes = CurrentSizes();
  return 0;
}

void VhCSplitterEx::RecalcLayout() { kt::ui::SplitterWindow::RecalcLayout(); }

void VhCSplitterEx::LayoutRowCol(bool rows, std::vector<kt::ui::RowColInfo>& infos, int total) {
  // The class library's rule, with one difference: when the rest after a row or column is too
  // small for a split bar, that row or column takes it, shortened by bar gap - border for the
  // columns in kind 1 and the rows in kind 2.
  const int bar = rows ? SplitCy() : SplitCx();
  const int shorten = (rows ? GapCy() - BorderCy() : GapCx() - BorderCx());
  const bool shorten_here = (!rows && m_layoutKind == 1) || (rows && m_layoutKind == 2);
  int left = std::max(0, total);
  const std::size_t n = infos.size();
  for (auto& info : infos) info.current = 0;
  for (std::size_t i = 0; i < n; ++i) {
    kt::ui::RowColInfo& info = infos[i];
    if (left <= 0) break;
    if (i + 1 == n) {
      info.current = left;
      break;
    }
    if (info.ideal < info.min || info.ideal <= 0) continue;
    const int size = std::min(info.ideal, left);
    info.current = size;
    left -= size;
    if (left < bar + infos[i + 1].min || (i + 2 == n && left - bar <= 0)) {
      const bool no_room_for_bar = left < bar;
      info.current += left;
      if (no_room_for_bar && shorten_here) info.current = std::max(0, info.current - shorten);
      left = 0;
    } else {
      left -= bar;
    }
  }
}

std::array<int, 4> VhCSplitterEx::CurrentSizes() const {
  if (GetRowCount() < 2 || GetColumnCount() < 2) return {-1, -1, -1, -1};
  return {Column(0).current, Column(1).current, Row(0).current, Row(1).current};
}

void VhCSplitterEx::OnLayoutDone() {
  if (m_captureSuppressed || GetRowCount() < 2 || GetColumnCount() < 2) return;
  const std::array<int, 4> sizes = CurrentSizes();
  if (m_derivingSizes) m_derivedSizes = sizes;
  const auto checked = [](double value) { return value >= 0.0 && value <= 1.0 ? value : 0.0; };
  // Columns and rows whose panes have the sizes their proportions gave them keep the proportions
  // as they are; the others take them from their sizes.
  const auto take = [&](std::size_t first, double& share0, double& share1) {
    if (sizes[first] == m_derivedSizes[first] && sizes[first + 1] == m_derivedSizes[first + 1]) {
      return;
    }
    m_derivedSizes[first] = m_derivedSizes[first + 1] = -1;
    const double size0 = sizes[first];
    const double size1 = sizes[first + 1];
    if (size0 + size1 > 0) {
      share0 = checked(size0 / (size0 + size1));
      share1 = checked(size1 / (size0 + size1));
    }
  };
  take(0, m_column0, m_column1);
  take(2, m_row0, m_row1);
  WriteSplitterPosition(m_column0, m_row0);
}

void VhCSplitterEx::WriteSplitterPosition(double column0, double row0) {
  if (!m_layoutObject) return;
  try {
    scenorama::access::SetAttributeValue(
        m_layoutObject.Get(), "splitter_position",
        kt::com::Variant(kt::com::SafeArray::FromFloats(
            {static_cast<float>(column0), static_cast<float>(row0)})));
  } catch (const kt::com::ComError& error) {
    // A layout pass runs inside window messages: the failure ends here.
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("\"splitter_position\" could not be written: ") + error.what());
  }
}

bool VhCSplitterEx::DragBar(int hit, kt::ui::Point client_point) {
  // A bar the user drags always records the new proportions.
  m_captureSuppressed = false;
  return kt::ui::SplitterWindow::DragBar(hit, client_point);
}

// ---- Split bars ------------------------------------------------------------------------------

int VhCSplitterEx::HitTest(kt::ui::Point p) const {
  if (m_layoutKind == 0 || GetRowCount() < 2 || GetColumnCount() < 2) return 0;
  int column_bar = 0;
  int row_bar = 0;
  int x = BorderCx();
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int current = Column(c).current;
    if (current <= 0) continue;
    x += current;
    bool more = false;
    for (int k = c + 1; k < GetColumnCount(); ++k) more |= Column(k).current > 0;
    if (more && p.x >= x && p.x < x + SplitCx()) column_bar = 101 + c;
    x += SplitCx();
  }
  int y = BorderCy();
  for (int r = 0; r < GetRowCount(); ++r) {
    const int current = Row(r).current;
    if (current <= 0) continue;
    y += current;
    bool more = false;
    for (int k = r + 1; k < GetRowCount(); ++k) more |= Row(k).current > 0;
    if (more && p.y >= y && p.y < y + SplitCy()) row_bar = 1 + r;
    y += SplitCy();
  }
  if (m_layoutKind == 1) return column_bar;  // bars between rows are ignored
  if (m_layoutKind == 2) return row_bar;     // bars between columns are ignored
  // An intersection counts as the first column bar.
  return column_bar != 0 ? column_bar : row_bar;
}

std::vector<VhCSplitterEx::PaintedRect> VhCSplitterEx::PaintBars() const {
  std::vector<PaintedRect> painted;
  if (!IsWindow() || GetRowCount() < 2 || GetColumnCount() < 2) return painted;
  const kt::ui::ColorRef white = kt::ui::Rgb(255, 255, 255);
  const kt::ui::Rect client = GetClientRect();
  // Bars and intersections.
  for (int c = 0; c + 1 < GetColumnCount(); ++c) {
    const kt::ui::Rect pane = PaneRect(0, c).IsEmpty() ? PaneRect(1, c) : PaneRect(0, c);
    if (pane.IsEmpty() || Column(c + 1).current <= 0) continue;
    painted.push_back({{pane.right, client.top, pane.right + SplitCx(), client.bottom}, white});
  }
  for (int r = 0; r + 1 < GetRowCount(); ++r) {
    const kt::ui::Rect pane = PaneRect(r, 0).IsEmpty() ? PaneRect(r, 1) : PaneRect(r, 0);
    if (pane.IsEmpty() || Row(r + 1).current <= 0) continue;
    painted.push_back({{client.left, pane.bottom, client.right, pane.bottom + SplitCy()}, white});
  }
  // Pane borders: a 3D edge, the current view's in red while more than one pane shows.
  int visible = 0;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) visible += PaneRect(r, c).IsEmpty() ? 0 : 1;
  }
  VhCScenoramaView* current = GetCurrentView();
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const kt::ui::Rect pane = PaneRect(r, c);
      if (pane.IsEmpty()) continue;
      const kt::ui::Rect edge{pane.left - BorderCx(), pane.top - BorderCy(),
                              pane.right + BorderCx(), pane.bottom + BorderCy()};
      const bool red = visible > 1 && current != nullptr && GetView(PaneOf(r, c)) == current;
      painted.push_back(
          {edge, red ? kt::ui::Rgb(255, 0, 0) : kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW),
           true});
    }
  }
  return painted;
}

namespace {
// One pixel wide rectangle outline: top and left in one colour, bottom and right in the other.
void DrawEdge(kt::ui::Canvas& canvas, const kt::ui::Rect& r, kt::ui::ColorRef top_left,
              kt::ui::ColorRef bottom_right) {
  if (r.IsEmpty()) return;
  canvas.FillRect({r.left, r.top, r.right - 1, r.top + 1}, top_left);
  canvas.FillRect({r.left, r.top, r.left + 1, r.bottom - 1}, top_left);
  canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, bottom_right);
  canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
}
}  // namespace

void VhCSplitterEx::DrawBars(kt::ui::Canvas& canvas) const {
  const kt::ui::ColorRef red = kt::ui::Rgb(255, 0, 0);
  for (const PaintedRect& painted : PaintBars()) {
    if (!painted.border) {
      canvas.FillRect(painted.rect, painted.color);
      continue;
    }
    const kt::ui::Rect outer = painted.rect;
    const kt::ui::Rect inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    if (painted.color == red) {
      DrawEdge(canvas, outer, red, red);
      DrawEdge(canvas, inner, red, red);
    } else {
      DrawEdge(canvas, outer, kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW),
               kt::ui::GetSysColor(kt::ui::COLOR_BTNHIGHLIGHT));
      DrawEdge(canvas, inner, kt::ui::GetSysColor(kt::ui::COLOR_WINDOWFRAME),
               kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
    }
  }
}

kt::ui::LResult VhCSplitterEx::OnPaint(const kt::ui::Message&) {
  // Headless: what would be drawn is computed (PaintBars); the window is marked as painted.
  (void)PaintBars();
  return 0;
}

kt::ui::LResult VhCSplitterEx::OnPrintClient(const kt::ui::Message& msg) {
  // The splitter's own picture (under its panes): the window colour, then bars and borders.
  auto* canvas = reinterpret_cast<kt::ui::Canvas*>(msg.wparam);
  if (canvas == nullptr) return 0;
  canvas->FillRect(GetClientRect(), kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  for (const PaintedRect& painted : PaintBars()) canvas->FillRect(painted.rect, painted.color);
  return 0;
}

kt::ui::LResult VhCSplitterEx::OnMouseMove(const kt::ui::Message&) {
  // The mouse is over a bar: a drag in the current view ends.
  if (VhCScenoramaView* current = GetCurrentView()) current->SendMouseLeave();
  return Default();
}

// ---- Items and timer -------------------------------------------------------------------------

void VhCSplitterEx::UpdateViewItems() {
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = GetView(pane)) view->UpdateNavigatorItem();
  }
}

void VhCSplitterEx::StartObserverAssignmentTimer() {
  if (!IsWindow()) return;
  // A start while the timer is pending restarts it.
  m_timerId = SetTimer(kObserverAssignmentTimer, kObserverAssignmentDelayMs);
}

kt::ui::LResult VhCSplitterEx::OnTimer(const kt::ui::Message& msg) {
  if (m_timerId == 0 || msg.wparam != m_timerId) return Default();
  BuildRenderViews();
  return 0;
}

void VhCSplitterEx::BuildRenderViews() {
  KillTimer(kObserverAssignmentTimer);
  m_timerId = 0;
  scenorama::render::UiRenderWindow window(this);
  scenorama::ui::CreateSharedContext(&window);
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = GetView(pane);
    if (view == nullptr) continue;
    // The scene is complete now: a stored track id that names no track is dropped.
    try {
      view->ValidateTrack();
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              std::string("the track of a view could not be stored: ") + error.what());
    }
    view->CreateRenderView();
  }
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = GetView(pane);
    if (view == nullptr || view->GetModelObject() == nullptr) continue;
    try {
      const std::string name =
          scenorama::access::GetAttributeValue(view->GetModelObject(), "observer").ToString();
      view->AssignObserverByName(name);
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              std::string("the stored observer of a view could not be read: ") + error.what());
    }
  }
  if (scenorama::render::GetRenderHost().IsGeForceOrNvsAdapter()) RenderFrame();
  RefreshMainViewSceneData(false);
  SetRenderingEnabled(true);
  kt::SleepMs(100);
  scenorama::scene::GetSceneHost().RequestRedraw();
}

// ---- Persistence -----------------------------------------------------------------------------

void VhCSplitterEx::AttachLayoutObject(IModelObject* object) {
  if (object == nullptr) return;
  m_layoutObject = kt::com::ComPtr<IModelObject>(object);
  // Two shares from 0 to 1; anything else is told and the layout keeps its own.
  double column0 = m_column0;
  double row0 = m_row0;
  kt::com::Variant value;
  std::string name;
  try {
    value = scenorama::access::GetAttributeValue(object, "splitter_position");
    if (scenorama::access::HasAttribute(object, "name")) {
      name = scenorama::access::GetAttributeValue(object, "name").ToString();
    }
  } catch (const kt::com::ComError&) {
    value.Clear();
  }
  if (const auto shares = scenorama::scene::CheckedNumbers(
          value, 2, scenorama::scene::VhEValueRange::kFraction,
          name.empty() ? std::string("the window layout") : name, "splitter_position")) {
    column0 = (*shares)[0];
    row0 = (*shares)[1];
  } else {
    WriteSplitterPosition(column0, row0);
  }
  ApplyProportions(column0, row0);
}

std::int32_t VhCSplitterEx::ReadLegacyLayout(VhCIniAccessObject* ini, const std::string& section) {
  if (ini == nullptr) return -1;
  // An empty value, or one that is not a number, reads as 1; values are kept within [0, 1].
  const auto read = [&](const char* key, double& out) -> HRESULT {
    std::string text;
    const HRESULT hr = ini->ReadValue(section, key, text);
    const std::optional<double> number = hr == S_OK ? kt::ParseDouble(kt::Trim(text)) : std::nullopt;
    out = number && std::isfinite(*number) ? std::clamp(*number, 0.0, 1.0) : 1.0;
    return hr;
  };
  double x = 1.0;
  double y = 1.0;
  read("SplitterPosX", x);
  const HRESULT last = read("SplitterPosY", y);
  ApplyProportions(x, y);
  if (m_layoutObject) {
    scenorama::access::SetAttributeValue(m_layoutObject.Get(), "splitter_position",
                                         kt::com::Variant(kt::com::SafeArray::FromFloats(
                                             {static_cast<float>(x), static_cast<float>(y)})));
  }
  return last;
}

const kt::ui::MessageMap& VhCSplitterEx::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::SplitterWindow::GetMessageMap())
          .On(kt::ui::WM_SIZE, &VhCSplitterEx::OnSize)
          .On(kt::ui::WM_TIMER, &VhCSplitterEx::OnTimer)
          .On(kt::ui::WM_MOUSEMOVE, &VhCSplitterEx::OnMouseMove)
          .On(kt::ui::WM_PAINT, &VhCSplitterEx::OnPaint)
          .On(kt::ui::WM_PRINTCLIENT, &VhCSplitterEx::OnPrintClient);
  return map;
}
