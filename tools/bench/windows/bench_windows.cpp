// Window painting figures. Two whole windows are painted by the window layer (every control
// drawing itself, text through the one text function): the instrument property dialog of the
// resource library with each of its five pages in turn, and a navigator tree of 1,000 items in
// a 300 x 600 pane. The baseline draws, with bare Cairo and one reused Pango layout in the same
// run, the same rectangles (each control's background and frame) and the same texts at the same
// places. Goal: the layer at most 1.5 times the baseline. A last figure: the pixels one repaint
// touches after one check box changed, against the whole dialog.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kt/base/dynlib.h"
#include "kt/res/chain.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/draw.h"
#include "kt/ui/resources.h"
#include "kt/ui/window.h"

namespace {

using namespace kt::ui;

// What the baseline draws: a rectangle (background and frame) and a text per visible window.
struct Shape {
  Rect rect;
  // An empty text makes the baseline draw the rectangle alone, as for the tree's item images.
  std::string text;
};

// Works depth first and puts a window ahead of its children, so that Draw paints the children over
// it. The offset is the window's own origin in the coordinates of the window the walk started
// from. A hidden window ends its branch, so a dialog page yields shapes only while it is shown.
void CollectShapes(Handle handle, Point offset, std::vector<Shape>& out) {
  Window* w = Window::FromHandle(handle);
  if (w == nullptr || !(w->GetStyle() & WS_VISIBLE)) return;
  const Rect r = w->GetClientRect().Offset(offset.x, offset.y);
  out.push_back({r, w->GetWindowText()});
  if (auto* tree = dynamic_cast<TreeCtrl*>(w)) {
    int row = 0;
    for (TreeItem item : tree->VisibleItems()) {
      const int y = r.top + row * TreeCtrl::kRowHeight;
      // A row that starts above the bottom edge is kept even if it is cut off; the first one at or
      // below the edge ends the loop. A long tree therefore adds shapes only for the rows its
      // height can hold.
      if (y >= r.bottom) break;
      out.push_back({Rect::FromSize(r.left + 20, y, 16, 16), ""});
      out.push_back({Rect::FromSize(r.left + 40, y, 200, 16), tree->GetItemText(item)});
      ++row;
    }
  }
  // The last shape is still the combo box's own here, because its children have not been visited
  // yet. This step has to stay ahead of the child loop.
  if (auto* combo = dynamic_cast<ComboBox*>(w))
    out.back().text = combo->GetLBText(combo->GetCurSel());
  // Walked from last to first: the first child in the list is collected last, so the baseline
  // paints it over its siblings.
  for (auto it = w->GetChildren().rbegin(); it != w->GetChildren().rend(); ++it) {
    const Window* c = Window::FromHandle(*it);
    if (c == nullptr) continue;
    // Offsets add up level by level: a control at (5, 6) in a page whose offset is (10, 40) is
    // collected at (15, 46).
    CollectShapes(*it, {offset.x + c->GetRectInParent().left, offset.y + c->GetRectInParent().top},
                  out);
  }
}

// The baseline: bare Cairo and Pango over the same shapes.
class BareCairo {
 public:
  BareCairo(int width, int height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    layout_ = pango_cairo_create_layout(cr_);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // The absolute size is in Pango units, 11 * 1024 = 11264, which gives 11 pixels whatever the
    // screen resolution setting is.
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout_, font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
  }
  ~BareCairo() {
    g_object_unref(layout_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  void Draw(const std::vector<Shape>& shapes) {
    cairo_set_source_rgb(cr_, 0.94, 0.94, 0.94);
    cairo_paint(cr_);
    for (const Shape& s : shapes) {
      cairo_rectangle(cr_, s.rect.left, s.rect.top, s.rect.Width(), s.rect.Height());
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_fill(cr_);
      cairo_rectangle(cr_, s.rect.left + 0.5, s.rect.top + 0.5, s.rect.Width() - 1,
                      s.rect.Height() - 1);
      cairo_set_source_rgb(cr_, 0.5, 0.5, 0.5);
      cairo_set_line_width(cr_, 1);
      cairo_stroke(cr_);
      if (s.text.empty()) continue;
      // A clip can only shrink, so it is set between save and restore; without that, each text
      // would also be cut to the rectangles of the texts before it.
      cairo_save(cr_);
      cairo_rectangle(cr_, s.rect.left, s.rect.top, s.rect.Width(), s.rect.Height());
      cairo_clip(cr_);
      pango_layout_set_text(layout_, s.text.data(), static_cast<int>(s.text.size()));
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_move_to(cr_, s.rect.left + 2, s.rect.top + 2);
      pango_cairo_show_layout(cr_, layout_);
      cairo_restore(cr_);
    }
    // Completes pending drawing inside the time the caller measures.
    cairo_surface_flush(surface_);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  PangoLayout* layout_;
};

// Owns the resource set that the callbacks registered below reach through a plain pointer, so it
// must stay loaded while windows are created.
std::unique_ptr<kt::res::ResourceModule> g_resources;

bool LoadResources() {
  std::string error;
  g_resources =
      kt::res::ResourceModule::Load("ScenoramaRCU_Eng.dll", kt::ExecutableFolder(), &error);
  if (!g_resources) {
    std::fprintf(stderr, "bench_windows: %s\n", error.c_str());
    return false;
  }
  const kt::res::ResourceSet* set = &g_resources->Resources();
  ResourceSource source;
  source.dialog = [set](std::uint32_t id) { return set->Dialog(id); };
  source.dialog_init = [set](std::uint32_t id) { return set->DialogInit(id); };
  // A missing string becomes nullopt, which keeps it distinct from a string that exists but is
  // empty.
  source.string = [set](std::uint32_t id) -> std::optional<std::string> {
    const std::string* s = set->String(id);
    return s ? std::optional<std::string>(*s) : std::nullopt;
  };
  SetResourceSource(source);
  return true;
}

// The instrument property dialog with its five pages (one shown at a time), lists filled.
struct InstrumentDialog {
  // Declared before the pages, so the page objects are destroyed before their parent.
  Dialog dialog{6684};
  std::vector<std::unique_ptr<Dialog>> pages;
  InstrumentDialog() {
    dialog.CreateModeless();
    dialog.ShowWindow(SW_SHOW);
    Rect area{10, 40, 400, 300};
    if (Window* a = dialog.GetDlgItem(6218)) area = a->GetRectInParent();
    // Show takes a position in this list, not an order of ids: index 3 is page 6683 and index 4 is
    // page 6680.
    for (std::uint32_t id : {6679u, 6681u, 6682u, 6683u, 6680u}) {
      auto page = std::make_unique<Dialog>(id);
      DialogLayout layout = *FindDialogLayout(id);
      // The page's layout is a copy, changed from a popup with a caption to a child so that it
      // sits inside the dialog.
      layout.style = (layout.style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
      layout.rect = Rect::FromSize(area.left, area.top, layout.rect.Width(), layout.rect.Height());
      page->SetTemplate(layout);
      page->CreateModeless(0, &dialog);
      page->MoveWindow(
          Rect::FromSize(area.left, area.top, layout.rect.Width(), layout.rect.Height()));
      page->ShowWindow(SW_HIDE);
      pages.push_back(std::move(page));
    }
    for (std::uint32_t id : {6692u, 6232u, 6238u, 6234u}) {
      if (auto* combo = dialog.Control<ComboBox>(id)) {
        for (const char* t : {"Numeric", "Gauge", "Bar", "LED"}) combo->AddString(t);
        combo->SetCurSel(1);
      }
    }
    dialog.SetDlgItemText(6209, "Speedometer");
    if (auto* tab = dialog.Control<TabCtrl>(6208)) {
      for (const char* t : {"&Appearance", "&Range", "&Numeric", "&Color", "&Scale"})
        tab->InsertItem(-1, t);
    }
  }
  // An index outside the list hides every page.
  void Show(int index) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (static_cast<int>(i) == index) pages[i]->BringWindowToTop();
      pages[i]->ShowWindow(static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    }
  }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Figures {
  double layer_s = 0;
  double bare_s = 0;
  int frames = 0;
};

// Turns the sums into microseconds per frame. With 0.0028 s for the layer, 0.002 s for the
// baseline and 10 frames it reports 280, 200 and a ratio of 1.4, so the goal counter is 1.
void Report(benchmark::State& state, const Figures& f) {
  const double ratio = f.bare_s > 0 ? f.layer_s / f.bare_s : 0;
  state.counters["layer_us"] = f.layer_s / f.frames * 1e6;
  state.counters["bare_cairo_us"] = f.bare_s / f.frames * 1e6;
  state.counters["ratio"] = ratio;
  state.counters["goal_1_5x"] = ratio <= 1.5 ? 1 : 0;
}

void BM_InstrumentDialogWithPages(benchmark::State& state) {
  ResetWindowSystem();
  InstrumentDialog d;
  const Rect client = d.dialog.GetClientRect();
  Canvas canvas(client.Width(), client.Height());
  BareCairo bare(client.Width(), client.Height());
  // Collected once per page ahead of the timed loop, so gathering the shapes costs neither side
  // anything.
  std::vector<std::vector<Shape>> shapes(d.pages.size());
  for (std::size_t i = 0; i < d.pages.size(); ++i) {
    d.Show(static_cast<int>(i));
    CollectShapes(d.dialog.GetHandle(), {0, 0}, shapes[i]);
  }
  Figures f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < d.pages.size(); ++i) {
      // Switching pages lies outside both measured spans. The library's own time per iteration
      // does include it, along with both painters, so the counters are what to compare.
      d.Show(static_cast<int>(i));
      const auto a = std::chrono::steady_clock::now();
      PaintWindow(d.dialog.GetHandle(), canvas);
      const auto b = std::chrono::steady_clock::now();
      bare.Draw(shapes[i]);
      const auto c = std::chrono::steady_clock::now();
      f.layer_s += Seconds(b - a);
      f.bare_s += Seconds(c - b);
      // A frame is one page, so each iteration adds five.
      ++f.frames;
    }
  }
  Report(state, f);
  // One changed check box: the repaint touches only its rectangle.
  d.Show(3);
  // Page 3 is painted whole before the pixel counter is reset, which keeps those writes out of the
  // repaint figure.
  PaintWindow(d.dialog.GetHandle(), canvas);
  Button* check = nullptr;
  for (const auto& page : d.pages) {
    if (check == nullptr) check = page->Control<Button>(6701);
  }
  if (check != nullptr) {
    // Flips the state, so there is a change whichever way the box stood.
    check->SetCheck(check->GetCheck() ? 0 : 1);
    canvas.ResetTouchedPixels();
    double area = 0;
    for (const Rect& r : GetUpdateRegion(d.dialog.GetHandle())) area += r.Width() * r.Height();
    PaintUpdateRegion(d.dialog.GetHandle(), canvas);
    const double writes = static_cast<double>(canvas.TouchedPixels());
    const Rect r = check->GetClientRect();
    // The area repainted (the update region) and the pixel writes in it (the page's and the
    // dialog's backgrounds under the check box are drawn too).
    state.counters["repaint_area_px"] = area;
    state.counters["repaint_writes_px"] = writes;
    state.counters["check_box_px"] = r.Width() * r.Height();
    state.counters["dialog_px"] = client.Width() * client.Height();
  }
  d.dialog.DestroyWindow();
}
BENCHMARK(BM_InstrumentDialogWithPages)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_NavigatorWith1000Items(benchmark::State& state) {
  ResetWindowSystem();
  Window pane;
  pane.Create("Pane", "Navigator", WS_VISIBLE, {0, 0, 300, 600}, 0);
  TreeCtrl tree;
  tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
              {0, 0, 300, 600}, pane.GetHandle(), 1);
  ImageList images(16, 16);
  Bitmap image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
  for (int i = 0; i < 16; ++i) images.Add(image);
  // The tree is given a pointer to a local list, which must exist for as long as the tree paints.
  tree.SetImageList(&images);
  const TreeItem group = tree.InsertItem("Movable Objects", 9, 9);
  for (int i = 0; i < 1000; ++i) tree.InsertItem("Body " + std::to_string(i), 10, 10, group);
  // Has to come before the shapes are collected, as the baseline takes its rows from the visible
  // items.
  tree.Expand(group, TVE_EXPAND);
  tree.SelectItem(tree.GetChildItem(group));
  Canvas canvas(300, 600);
  BareCairo bare(300, 600);
  std::vector<Shape> shapes;
  CollectShapes(pane.GetHandle(), {0, 0}, shapes);
  Figures f;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    PaintWindow(pane.GetHandle(), canvas);
    const auto b = std::chrono::steady_clock::now();
    bare.Draw(shapes);
    const auto c = std::chrono::steady_clock::now();
    f.layer_s += Seconds(b - a);
    f.bare_s += Seconds(c - b);
    ++f.frames;
  }
  Report(state, f);
  tree.DestroyWindow();
  pane.DestroyWindow();
}
BENCHMARK(BM_NavigatorWith1000Items)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Dialog layouts come from this library, so a failed load ends the program before any benchmark
  // runs.
  if (!LoadResources()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
