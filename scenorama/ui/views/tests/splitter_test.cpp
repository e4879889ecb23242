#include <gtest/gtest.h>

#include <cmath>

#include "kt/com/variant.h"
#include "kt/host/message_service.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/ini_access.h"
#include "views_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::ui::testing {
namespace {

using Panes = std::vector<int>;

std::vector<float> SplitterPosition(IModelObject* layout) {
  std::vector<float> values;
  kt::com::Variant value = scenorama::access::GetAttributeValue(layout, "splitter_position");
  if (value.IsArray()) value.AsArray()->ToFloats(&values);
  return values;
}

TEST_F(ViewsTest, LayoutKindsAtOneClientSize) {
  OpenWindow();
  View(4)->ActivateView(true);
  struct Case {
    std::int32_t kind;
    Panes visible;
  };
  const Case cases[] = {{0, {4}}, {1, {1, 2}}, {2, {1, 3}}, {3, {1, 2, 3, 4}}, {0, {4}}};
  for (const Case& c : cases) {
    Splitter()->SetLayoutKind(c.kind);
    EXPECT_EQ(Splitter()->GetLayoutKind(), c.kind);
    EXPECT_EQ(VisiblePanes(), c.visible) << "kind " << c.kind;
  }
  // Four panes in a client 150 pixels high: row 0's 75 pixels are below the minimum of 100, so
  // only the bottom row shows, with the whole height.
  Splitter()->SetLayoutKind(3);
  Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 800, 150));
  EXPECT_EQ(VisiblePanes(), (Panes{3, 4}));
  EXPECT_EQ(Splitter()->Row(1).current, 148);
}

// One view and back to four stores the halves it shows: 0.5 and 0.5, not what the pane sizes
// beside the split bars give (0.50377834 0.5050505).
TEST_F(ViewsTest, FourViewsAgainStoreTheHalves) {
  OpenWindow();
  Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 800, 600));
  View(1)->ActivateView(true);
  ASSERT_NE(Splitter()->GetLayoutObject(), nullptr);
  Frame()->SetSingleView();
  EXPECT_EQ(VisiblePanes(), (Panes{1}));
  Frame()->ShowFourViews();
  EXPECT_EQ(VisiblePanes(), (Panes{1, 2, 3, 4}));
  EXPECT_EQ(SplitterPosition(Splitter()->GetLayoutObject()), (std::vector<float>{0.5f, 0.5f}));
  // The layout passes that follow keep them.
  Splitter()->RecalcLayout();
  RunTimer();
  EXPECT_EQ(SplitterPosition(Splitter()->GetLayoutObject()), (std::vector<float>{0.5f, 0.5f}));
}

// The largest picture of a pane (the video export's limit) is the splitter's inside rectangle,
// whatever the layout; a pane given that size fills it.
TEST_F(ViewsTest, TheSplittersInsideRectangleIsThePanesLargestSize) {
  OpenWindow();
  Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 800, 600));
  const kt::ui::Rect inside = Frame()->GetSplitterInsideRect();
  EXPECT_EQ(inside, (kt::ui::Rect{1, 1, 799, 599}));
  ASSERT_TRUE(Splitter()->SetActivePaneSize(inside.Width(), inside.Height()));
  EXPECT_EQ(View(1)->GetPaneRect(), inside);
}

TEST_F(ViewsTest, ApplyProportionsSetsTheKindAndRemovesHiddenViews) {
  OpenWindow();
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (Panes{1, 2, 3, 4}));
  struct Case {
    double c, r;
    std::int32_t kind;
    Panes shown;
  };
  const Case cases[] = {
      {0.3, 1.0, 1, {1, 2}}, {0.3, 0.5, 3, {1, 2, 3, 4}}, {0.0, 0.5, 2, {2, 4}},
      {0.0, 1.0, 0, {2}},    {0.0, 0.0, 0, {4}},          {1.0, 0.5, 2, {1, 3}},
      {1.0, 1.0, 0, {1}},    {1.0, 0.0, 0, {3}},
  };
  for (const Case& c : cases) {
    Splitter()->ApplyProportions(c.c, c.r);
    EXPECT_EQ(Splitter()->GetLayoutKind(), c.kind) << c.c << ", " << c.r;
    EXPECT_EQ(VisiblePanes(), c.shown) << c.c << ", " << c.r;
    EXPECT_EQ(PanesInViewer(), c.shown) << c.c << ", " << c.r;
    // Back to four panes: every view returns to the viewer.
    Splitter()->ApplyProportions(0.5, 0.5);
    EXPECT_EQ(PanesInViewer(), (Panes{1, 2, 3, 4}));
  }
  Splitter()->ApplyProportions(0.3, 0.5);
  EXPECT_NEAR(Splitter()->Column(0).current, 0.3 * 800, 2);
}

TEST_F(ViewsTest, ResizingKeepsTheProportionsAndABarDragStoresThem) {
  OpenWindow();
  Splitter()->ApplyProportions(0.3, 0.6);
  double c = 0, r = 0;
  Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 1000, 700));
  Splitter()->GetProportions(c, r);
  EXPECT_NEAR(c, 0.3, 0.01);
  EXPECT_NEAR(r, 0.6, 0.01);
  // The proportions are shares of the panes' sizes (the bars not counted).
  EXPECT_NEAR(Splitter()->Column(0).current, 300, 4);
  EXPECT_NEAR(Splitter()->Row(0).current, 420, 6);
  // A drag of the column bar to x = 500.
  const int bar_x = Splitter()->PaneRect(0, 0).right + 1;
  const int hit = Splitter()->HitTest({bar_x, 100});
  ASSERT_EQ(hit, 101);
  ASSERT_TRUE(Splitter()->DragBar(hit, {501, 100}));
  const std::vector<float> stored = SplitterPosition(Splitter()->GetLayoutObject());
  ASSERT_EQ(stored.size(), 2u);
  Splitter()->GetProportions(c, r);
  EXPECT_NEAR(stored[0], c, 1e-6);
  EXPECT_NEAR(stored[1], r, 1e-6);
  EXPECT_NEAR(c, 500.0 / 994.0, 0.01);
}

TEST_F(ViewsTest, AStoredPositionReadAndLaidOutAgainStaysTheSameNumber) {
  OpenWindow();
  RunTimer();
  const float third = 1.0f / 3.0f;
  struct Case {
    float column0, row0;
  } const cases[] = {{0.5f, 0.5f}, {0.25f, 0.75f}, {third, 0.6f},
                     {1.0f, 1.0f}, {0.0f, 0.5f},   {0.3f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column0) + ", " + std::to_string(c.row0));
    kt::com::ComPtr<IModelObject> layout =
        scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 1));
    scenorama::access::SetAttributeValue(
        layout.Get(), "splitter_position",
        kt::com::Variant(kt::com::SafeArray::FromFloats({c.column0, c.row0})));
    // Opened six times over, with the layout passes an opened window goes through.
    for (int open = 0; open < 6; ++open) {
      Splitter()->AttachLayoutObject(layout.Get());
      Splitter()->RecalcLayout();
      RunTimer();
      Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 800, 600));
      Splitter()->RecalcLayout();
    }
    EXPECT_EQ(SplitterPosition(layout.Get()), (std::vector<float>{c.column0, c.row0}));
    // A window of another size keeps the proportions too, and back.
    Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 1013, 611));
    Splitter()->RecalcLayout();
    Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 800, 600));
    Splitter()->RecalcLayout();
    EXPECT_EQ(SplitterPosition(layout.Get()), (std::vector<float>{c.column0, c.row0}));
  }
  // A bar the user moves still stores the new proportions.
  Splitter()->ApplyProportions(0.5, 0.5);
  const int bar_x = Splitter()->PaneRect(0, 0).right + 1;
  ASSERT_TRUE(Splitter()->DragBar(Splitter()->HitTest({bar_x, 100}), {301, 100}));
  const std::vector<float> moved = SplitterPosition(Splitter()->GetLayoutObject());
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_NEAR(moved[0], 300.0 / 796.0, 0.01);
  EXPECT_EQ(moved[1], 0.5f);
}

TEST_F(ViewsTest, BarsAreHitOnlyWhereTheLayoutHasThem) {
  OpenWindow();
  const kt::ui::Rect first = Splitter()->PaneRect(0, 0);
  const kt::ui::Point column_bar{first.right + 1, first.top + 10};
  const kt::ui::Point row_bar{first.left + 10, first.bottom + 1};
  const kt::ui::Point crossing{first.right + 1, first.bottom + 1};
  ASSERT_EQ(Splitter()->GetLayoutKind(), 3);
  EXPECT_EQ(Splitter()->HitTest(column_bar), 101);
  EXPECT_EQ(Splitter()->HitTest(row_bar), 1);
  EXPECT_EQ(Splitter()->HitTest(crossing), 101);
  Frame()->SetSingleView();
  ASSERT_EQ(Splitter()->GetLayoutKind(), 0);
  for (int x = 0; x < 800; x += 3) {
    EXPECT_EQ(Splitter()->HitTest({x, 300}), 0) << x;
    EXPECT_EQ(Splitter()->HitTest({400, x * 3 / 4}), 0) << x;
  }
}

TEST_F(ViewsTest, TileCommandsActivatePaneOneWhenTheCurrentPaneHides) {
  OpenWindow();
  View(4)->ActivateView(true);
  Frame()->TileVertically();
  EXPECT_EQ(Splitter()->GetLayoutKind(), 1);
  EXPECT_EQ(Scene()->GetActiveView(), View(1));
  View(3)->ActivateView(true);
  Frame()->TileHorizontally();
  EXPECT_EQ(Scene()->GetActiveView(), View(3));  // pane 3 stays in the stacked layout
  EXPECT_EQ(VisiblePanes(), (Panes{1, 3}));
  // The command reaches the frame through the host's menu.
  EXPECT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kFourViews));
  EXPECT_EQ(VisiblePanes(), (Panes{1, 2, 3, 4}));
}

TEST_F(ViewsTest, LegacyLayoutTable) {
  OpenWindow();
  struct Case {
    const char* keys;
    std::vector<float> stored;
    Panes shown;
  };
  const Case cases[] = {
      {"", {1, 1}, {1}},
      {"SplitterPosX=0.25\nSplitterPosY=0.75\n", {0.25f, 0.75f}, {1, 2, 3, 4}},
      {"SplitterPosX=abc\nSplitterPosY=\n", {1, 1}, {1}},
      {"SplitterPosX=-3\nSplitterPosY=7\n", {0, 1}, {2}},
      {"SplitterPosX=nan\nSplitterPosY=0.5\n", {1, 0.5f}, {1, 3}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path =
        WriteFile("legacy" + std::to_string(n++) + ".esd",
                  std::string("[Scene Settings]\nVERSION=1\n") + c.keys);
    VhCIniAccessObject ini;
    ASSERT_EQ(ini.Open(path, 1), S_OK);
    Splitter()->ReadLegacyLayout(&ini, "Scene Settings");
    ini.Close();
    EXPECT_EQ(SplitterPosition(Splitter()->GetLayoutObject()), c.stored) << c.keys;
    EXPECT_EQ(VisiblePanes(), c.shown) << c.keys;
    Splitter()->ApplyProportions(0.5, 0.5);
  }
  EXPECT_EQ(Splitter()->ReadLegacyLayout(nullptr, "Scene Settings"), -1);
}

TEST_F(ViewsTest, AStoredLayoutIsAttachedAndABadOneKeepsTheLayoutItHad) {
  OpenWindow();
  kt::com::ComPtr<IModelObject> layout =
      scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 1));
  scenorama::access::SetAttributeValue(
      layout.Get(), "splitter_position",
      kt::com::Variant(kt::com::SafeArray::FromFloats({0.25f, 0.5f})));
  Splitter()->AttachLayoutObject(layout.Get());
  EXPECT_EQ(Splitter()->GetLayoutObject(), layout.Get());
  EXPECT_EQ(Splitter()->GetLayoutKind(), 3);
  double c = 0, r = 0;
  Splitter()->GetProportions(c, r);
  EXPECT_NEAR(c, 0.25, 0.01);
  // Not two shares from 0 to 1: told (563), and the layout it had stays, also in the object.
  const std::vector<float> bad[] = {{NAN, 2.0f}, {0.5f, 2.0f}, {INFINITY, 0.5f}, {-0.1f, 0.5f}};
  for (const std::vector<float>& value : bad) {
    const std::size_t told = kt::host::MessageLog::Instance().WithId(563).size();
    scenorama::access::SetAttributeValue(layout.Get(), "splitter_position",
                                         kt::com::Variant(kt::com::SafeArray::FromFloats(value)));
    Splitter()->AttachLayoutObject(layout.Get());
    Splitter()->GetProportions(c, r);
    EXPECT_NEAR(c, 0.25, 0.01);
    EXPECT_NEAR(r, 0.5, 0.01);
    const std::vector<float> stored = SplitterPosition(layout.Get());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR(stored[0], 0.25f, 0.01f);
    EXPECT_EQ(kt::host::MessageLog::Instance().WithId(563).size(), told + 1);
  }
}

TEST_F(ViewsTest, TheBarsAreDrawnWhiteWithTheCurrentPaneInRed) {
  OpenWindow();
  View(2)->ActivateView(true);
  const auto draw = [&] {
    const kt::ui::Rect client = Splitter()->GetClientRect();
    kt::ui::Canvas canvas(client.Width(), client.Height(), kt::ui::Rgb(1, 2, 3));
    Splitter()->DrawBars(canvas);
    return canvas;
  };
  kt::ui::Canvas canvas = draw();
  const kt::ui::Rect left = Splitter()->PaneRect(0, 0);
  const kt::ui::Rect right = Splitter()->PaneRect(0, 1);
  const kt::ui::Rect below = Splitter()->PaneRect(1, 0);
  const kt::ui::ColorRef white = kt::ui::Rgb(255, 255, 255);
  const kt::ui::ColorRef red = kt::ui::Rgb(255, 0, 0);
  // The column bar between the panes and the row bar below them.
  EXPECT_EQ(canvas.GetPixel(left.right + 1, left.top + 10), white);
  EXPECT_EQ(canvas.GetPixel(left.left + 10, left.bottom + 1), white);
  // Pane 2 is current: its edge is red; pane 1's is the 3D edge (shadow outside, top left).
  EXPECT_EQ(canvas.GetPixel(right.left - 1, right.top + 10), red);
  EXPECT_EQ(canvas.GetPixel(left.left - 1, left.top + 10),
            kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
  EXPECT_EQ(canvas.GetPixel(left.left, left.top + 10),
            kt::ui::GetSysColor(kt::ui::COLOR_WINDOWFRAME));
  EXPECT_EQ(canvas.GetPixel(left.right - 1, left.top + 10),
            kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  // Inside a pane nothing is drawn.
  EXPECT_EQ(canvas.GetPixel(below.left + 20, below.top + 20), kt::ui::Rgb(1, 2, 3));
  // One pane: no red border, and no bars.
  Frame()->SetSingleView();
  canvas = draw();
  const kt::ui::Rect only = Splitter()->PaneRect(0, 1);
  ASSERT_FALSE(only.IsEmpty());
  EXPECT_EQ(canvas.GetPixel(only.left - 1, only.top + 10),
            kt::ui::GetSysColor(kt::ui::COLOR_BTNSHADOW));
}

}  // namespace
}  // namespace scenorama::ui::testing
