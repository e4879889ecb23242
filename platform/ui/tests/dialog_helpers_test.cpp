// The dialog library's helpers: the "%1" formatter and the resize helper's anchors.
#include <string>

#include "ui_test_support.h"

namespace kt::ui::testing {
namespace {

// Covers repeated markers, other percent signs, a lone one at the end and an empty format. The
// value "%1" must come out as it is; scanning the result again would replace it without end.
TEST(FormatString1, EveryPercentOneIsReplacedAndOtherPercentsStay) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"Do you want to save the simulation data of track %1?", "Run 2",
       "Do you want to save the simulation data of track Run 2?"},
      {"%1 and %1", "a", "a and a"},
      {"100% %2 %", "x", "100% %2 %"},
      {"ends with %", "x", "ends with %"},
      {"value %1", "%1", "value %1"},  // the value is not formatted again
      {"", "x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AfxFormatString1(c.format, c.value), c.expected) << c.format;
  }
}

class ResizeHelperTest : public UiTest {};

// Growth is measured against the 300 by 200 template. Size flags move the right or bottom edge,
// move flags shift the whole control, and an id that is not in the dialog is refused.
TEST_F(ResizeHelperTest, ControlsFollowTheirAnchorsAndNeverShrinkBelowTheBaseLayout) {
  DialogLayout layout;
  layout.id = 47200;
  layout.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
  layout.rect = {0, 0, 300, 200};
  layout.Add(10, "Edit", "", WS_VISIBLE, {10, 10, 290, 160});
  layout.Add(11, "Button", "OK", WS_VISIBLE, {200, 170, 290, 190});
  layout.Add(12, "Button", "Right", WS_VISIBLE, {100, 170, 150, 190});
  layout.Add(13, "Button", "Down", WS_VISIBLE, {10, 170, 60, 190});
  RegisterDialogLayout(layout);
  Dialog dialog(47200);
  ASSERT_TRUE(dialog.CreateModeless());
  VHCDialogResizeHelper helper;
  helper.Attach(&dialog);
  EXPECT_TRUE(helper.Add(10, VHCDialogResizeHelper::kSizeX | VHCDialogResizeHelper::kSizeY));
  EXPECT_TRUE(helper.Add(11, VHCDialogResizeHelper::kMoveXY));
  EXPECT_TRUE(helper.Add(12, VHCDialogResizeHelper::kMoveX));
  EXPECT_TRUE(helper.Add(13, VHCDialogResizeHelper::kMoveY));
  EXPECT_FALSE(helper.Add(99, VHCDialogResizeHelper::kMoveXY));
  // The two size flags are kept combined in one value, 34.
  EXPECT_EQ(helper.GetFlags(10), 34u);
  ASSERT_TRUE(helper.AddGripper());
  ASSERT_TRUE(helper.AddGripper());  // once
  ASSERT_NE(helper.GetGripper(), nullptr);
  // The gripper is 12 by 12 in the bottom right corner: 300 - 12 = 288 and 200 - 12 = 188.
  EXPECT_EQ(helper.GetGripper()->GetRectInParent(), (Rect{288, 188, 300, 200}));

  // The dialog grows by 40 and 50. Control 10 stretches to 290 + 40 = 330 and 160 + 50 = 210,
  // control 11 shifts by both amounts, and 12 and 13 by one each.
  helper.OnSize(340, 250);
  EXPECT_EQ(dialog.GetDlgItem(10)->GetRectInParent(), (Rect{10, 10, 330, 210}));
  EXPECT_EQ(dialog.GetDlgItem(11)->GetRectInParent(), (Rect{240, 220, 330, 240}));
  EXPECT_EQ(dialog.GetDlgItem(12)->GetRectInParent(), (Rect{140, 170, 190, 190}));
  EXPECT_EQ(dialog.GetDlgItem(13)->GetRectInParent(), (Rect{10, 220, 60, 240}));
  EXPECT_EQ(helper.GetGripper()->GetRectInParent(), (Rect{328, 238, 340, 250}));

  // Positions come from the base layout, not from the last size, so the earlier growth leaves no
  // trace.
  helper.OnSize(100, 50);  // smaller than the template: the base layout
  EXPECT_EQ(dialog.GetDlgItem(10)->GetRectInParent(), (Rect{10, 10, 290, 160}));
  EXPECT_EQ(dialog.GetDlgItem(11)->GetRectInParent(), (Rect{200, 170, 290, 190}));
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace kt::ui::testing
