/*
 * Checks how a splitter window shares its extent among rows and columns, and how panes and bars
 * follow from that. LayoutRowCol turns ideal and minimum sizes into current ones; RecalcLayout
 * applies them to the pane windows, and HitTest and DragBar work on the result. New ideal sizes
 * therefore take effect only after RecalcLayout.
 */
#include <string>
#include <vector>

#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

// Builds a 2 by 2 splitter in a frame. Members are destroyed in reverse order, so the panes go
// before the splitter and the splitter before the frame.
class SplitterTest : public UiTest {
 protected:
  void Build(int width, int height) {
    frame_.Create("Frame", "", WS_VISIBLE, {0, 0, width, height}, 0);
    ASSERT_TRUE(splitter_.CreateStatic(frame_.GetHandle(), 2, 2));
    // With these values the bar between two visible rows or columns costs 4 units, which the
    // expected sizes below take into account.
    splitter_.SetBarGeometry(4, 4, 4, 4, 0, 0);
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        // Panes are stored row by row: row 1, column 0 is panes_[2].
        ASSERT_TRUE(
            splitter_.CreateView(r, c, &panes_[r * 2 + c], "View", {width / 2, height / 2}));
      }
    }
  }
  Window frame_;
  SplitterWindow splitter_;
  View panes_[4];
};

struct LayoutCase {
  const char* name;
  int total;
  std::vector<RowColInfo> infos;  // ideal, min
  std::vector<int> expected;      // current sizes
};

TEST_F(SplitterTest, LayoutTable) {
  Build(800, 600);
  // The last visible entry takes what is left after the bars: 600 - 300 - 4 = 296, and with three
  // entries 310 - 200 - 8 = 102. An entry below its minimum gets 0 and its bar goes too: after 550
  // only 46 of 600 remain, less than 100, so the first takes all 600.
  const std::vector<LayoutCase> cases = {
      {"two halves", 600, {{300, 100}, {300, 100}}, {300, 296}},
      {"first below its minimum is hidden", 150, {{75, 100}, {75, 100}}, {0, 150}},
      {"first takes all, last hidden", 600, {{600, 100}, {0, 100}}, {600, 0}},
      {"first empty, last takes all", 600, {{0, 100}, {600, 100}}, {0, 600}},
      {"rest too small for the next one", 600, {{550, 100}, {50, 100}}, {600, 0}},
      {"minimum zero keeps a small last", 600, {{590, 0}, {10, 0}}, {590, 6}},
      {"no space at all", 0, {{300, 100}, {300, 100}}, {0, 0}},
      {"three columns", 310, {{100, 10}, {100, 10}, {100, 10}}, {100, 100, 102}},
  };
  for (const auto& c : cases) {
    // Works on a copy, because LayoutRowCol writes the current sizes into the vector and the table
    // is const.
    std::vector<RowColInfo> infos = c.infos;
    splitter_.LayoutRowCol(true, infos, c.total);
    std::vector<int> got;
    for (const auto& i : infos) got.push_back(i.current);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(SplitterTest, PanesFollowTheLayoutAndTheWindowSize) {
  // 804 is 400 + 4 + 400 and 604 is 300 + 4 + 300, so the ideal sizes fit exactly.
  Build(804, 604);
  for (int i = 0; i < 2; ++i) {
    splitter_.SetRowInfo(i, 300, 100);
    splitter_.SetColumnInfo(i, 400, 100);
  }
  splitter_.RecalcLayout();
  EXPECT_EQ(splitter_.PaneRect(0, 0), Rect::FromSize(0, 0, 400, 300));
  EXPECT_EQ(splitter_.PaneRect(1, 1), Rect::FromSize(404, 304, 400, 300));
  EXPECT_EQ(panes_[3].GetRectInParent(), Rect::FromSize(404, 304, 400, 300));
  EXPECT_EQ(splitter_.GetPane(1, 0), &panes_[2]);
  // Pane ids leave 16 per row: row 1, column 1 is 16 + 1 = 17.
  EXPECT_EQ(panes_[3].GetDlgCtrlID(), AFX_IDW_PANE_FIRST + 17);

  // A resize of the frame reaches the splitter (maximised) and lays it out again.
  splitter_.ShowWindow(SW_SHOWMAXIMIZED);
  frame_.MoveWindow({0, 0, 804, 150});
  splitter_.MoveWindow(frame_.GetClientRect());
  int current = 0, min = 0;
  splitter_.GetRowInfo(0, current, min);
  EXPECT_EQ(current, 150) << "ideal 300 fits; row 1 has no room";
  // The ideal 75 is below the minimum 100, so row 0 is hidden and row 1 gets the full 150.
  splitter_.SetRowInfo(0, 75, 100);
  splitter_.RecalcLayout();
  EXPECT_FALSE(splitter_.IsPaneVisible(0, 0));
  EXPECT_FALSE(panes_[0].IsWindowVisible());
  EXPECT_TRUE(splitter_.IsPaneVisible(1, 0));
  EXPECT_EQ(panes_[2].GetRectInParent().Height(), 150);
}

TEST_F(SplitterTest, BarsCanBeHitAndDragged) {
  Build(804, 604);
  for (int i = 0; i < 2; ++i) {
    splitter_.SetRowInfo(i, 300, 100);
    splitter_.SetColumnInfo(i, 400, 100);
  }
  splitter_.RecalcLayout();
  // Bars lie at x 400 to 403 and y 300 to 303. The result is 101 for the column bar, 1 for the row
  // bar, 201 where they cross and 0 elsewhere.
  EXPECT_EQ(splitter_.HitTest({401, 10}), 101);
  EXPECT_EQ(splitter_.HitTest({10, 301}), 1);
  EXPECT_EQ(splitter_.HitTest({401, 301}), 201);
  EXPECT_EQ(splitter_.HitTest({10, 10}), 0);
  EXPECT_TRUE(splitter_.DragBar(101, {250, 10}));
  EXPECT_EQ(splitter_.Column(0).current, 250);
  EXPECT_EQ(splitter_.Column(1).current, 804 - 250 - 4);
  // Column 0 now claims the whole width, which hides column 1 and its bar.
  splitter_.SetColumnInfo(1, 0, 100);
  splitter_.SetColumnInfo(0, 804, 100);
  splitter_.RecalcLayout();
  EXPECT_EQ(splitter_.HitTest({803, 10}), 0) << "no bar when one column shows";
}

// A splitter that changes the rule through the hooks.
class CountingSplitter : public SplitterWindow {
 public:
  // Lets the base do the layout, then trims the second column by 3. Rows and a hidden column are
  // left alone, so a size never drops below 0 from an already hidden state.
  void LayoutRowCol(bool rows, std::vector<RowColInfo>& infos, int total) override {
    SplitterWindow::LayoutRowCol(rows, infos, total);
    if (!rows && infos.size() == 2 && infos[1].current > 0) infos[1].current -= 3;
  }
  void OnLayoutDone() override { ++passes; }
  int passes = 0;
};

TEST_F(UiTest, SplitterLayoutHooks) {
  Window frame;
  frame.Create("Frame", "", WS_VISIBLE, {0, 0, 200, 100}, 0);
  CountingSplitter s;
  ASSERT_TRUE(s.CreateStatic(frame.GetHandle(), 1, 2));
  s.SetBarGeometry(4, 4, 4, 4, 0, 0);
  s.CreateView(0, 0, nullptr, "View", {100, 100});
  s.CreateView(0, 1, nullptr, "View", {100, 100});
  // A baseline is taken, as the setup calls may have laid out the splitter already.
  int before = s.passes;
  s.RecalcLayout();
  EXPECT_EQ(s.passes, before + 1);
  EXPECT_EQ(s.Column(1).current, 200 - 100 - 4 - 3);
  EXPECT_FALSE(s.CreateView(0, 0, nullptr, "View", {1, 1})) << "pane exists";
  EXPECT_FALSE(s.CreateStatic(frame.GetHandle(), 0, 2));
}

}  // namespace
}  // namespace kt::ui
