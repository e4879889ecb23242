// Every dialog template of the resource library, as the window layer lays it out (dialog units at
// the layer's font), shows every label, button, check box and group box text whole, and no two
// of its controls overlap; the controls inside a group box stay inside its lines, and every
// control inside the dialog.
#include "kt/ui/dialog_fit.h"

#include <gtest/gtest.h>

#include "kt/base/text.h"
#include "kt/ui/resources.h"
#include "library_fixture.h"

namespace {

TEST(DialogFit, EveryDialogResourceFitsItsTextsAndKeepsItsControlsApart) {
  const kt::res::ResourceSet& resources = kt::res::testing::Resources();
  int dialogs = 0;
  int texts = 0;
  for (const kt::res::ResourceId& id : resources.Ids(kt::res::ResourceType::kDialog)) {
    const kt::res::DialogTemplate* dialog = resources.Dialog(id);
    ASSERT_NE(dialog, nullptr);
    ++dialogs;
    const kt::ui::DialogLayout layout = kt::ui::DialogLayoutFromTemplate(*dialog);
    for (const auto& control : layout.controls) texts += control.text.empty() ? 0 : 1;
    for (const kt::ui::TextOverflow& overflow : kt::ui::FindTextOverflows(layout)) {
      ADD_FAILURE() << "dialog " << dialog->id.ToString() << ", control " << overflow.control_id
                    << " \"" << overflow.text << "\" needs " << overflow.needed.cx << " x "
                    << overflow.needed.cy << " pixels in " << kt::ui::ToString(overflow.rect);
    }
    for (const kt::ui::ControlOverlap& overlap : kt::ui::FindControlOverlaps(layout)) {
      ADD_FAILURE() << "dialog " << dialog->id.ToString() << ": control " << overlap.first_id
                    << " \"" << overlap.first_text << "\" " << kt::ui::ToString(overlap.first)
                    << " overlaps control " << overlap.second_id << " \"" << overlap.second_text
                    << "\" " << kt::ui::ToString(overlap.second);
    }
    for (const kt::ui::ControlOutside& outside : kt::ui::FindControlsOutsideTheirFrames(layout)) {
      ADD_FAILURE() << "dialog " << dialog->id.ToString() << ": control " << outside.control_id
                    << " \"" << outside.control_text << "\" " << kt::ui::ToString(outside.control)
                    << " leaves "
                    << (outside.in_group ? "its group box \"" + outside.frame_text + "\" "
                                         : std::string("the dialog "))
                    << kt::ui::ToString(outside.frame);
    }
  }
  EXPECT_GT(dialogs, 20) << "the walk reached the library's dialogs";
  EXPECT_GT(texts, 100);
}

// The check itself finds a label that is too narrow and a check box whose text runs out.
TEST(DialogFit, AnOverflowingLabelIsFound) {
  kt::ui::DialogLayout layout;
  layout.Add(1, "Static", "Select the screens to use in a fullscreen view", kt::ui::WS_VISIBLE,
             {0, 0, 60, 14});
  layout.Add(2, "Button", "Span view across all available screens",
             kt::ui::WS_VISIBLE | kt::ui::BS_AUTOCHECKBOX, {0, 20, 80, 34});
  layout.Add(3, "Static", "Fits", kt::ui::WS_VISIBLE, {0, 40, 200, 60});
  const auto overflows = kt::ui::FindTextOverflows(layout);
  ASSERT_EQ(overflows.size(), 2u);
  EXPECT_EQ(overflows[0].control_id, 1);
  EXPECT_EQ(overflows[1].control_id, 2);
}

// The check finds two labels that run into each other (each fits its own rectangle), and leaves
// a group box with its controls, a spin beside its buddy and a combo box's list alone.
TEST(DialogFit, OverlappingControlsAreFound) {
  kt::ui::DialogLayout layout;
  layout.Add(-1, "Button", "Resolution", kt::ui::WS_VISIBLE | kt::ui::BS_GROUPBOX,
             {0, 0, 400, 200});
  layout.Add(-1, "Static", "Frame duration [ms]:", kt::ui::WS_VISIBLE, {10, 10, 150, 24});
  layout.Add(-1, "Static", "Frame rate [fps]:", kt::ui::WS_VISIBLE, {130, 10, 250, 24});
  layout.Add(6618, "Edit", "", kt::ui::WS_VISIBLE, {10, 30, 80, 50});
  layout.Add(6642, "msctls_updown32", "", kt::ui::WS_VISIBLE, {78, 30, 95, 50});
  layout.Add(6614, "ComboBox", "", kt::ui::WS_VISIBLE, {10, 60, 200, 200});
  layout.Add(6615, "Edit", "", kt::ui::WS_VISIBLE, {10, 100, 200, 120});
  const auto overlaps = kt::ui::FindControlOverlaps(layout);
  ASSERT_EQ(overlaps.size(), 1u);
  EXPECT_EQ(overlaps[0].first_text, "Frame duration [ms]:");
  EXPECT_EQ(overlaps[0].second_text, "Frame rate [fps]:");
}

// A field that starts in its group and crosses the group's bottom line is found, and so is a
// control that runs past the dialog's edge; controls well inside their group are left alone.
TEST(DialogFit, AControlLeavingItsGroupOrTheDialogIsFound) {
  kt::ui::DialogLayout layout;
  layout.rect = {0, 0, 400, 200};
  layout.Add(-1, "Button", "Paths", kt::ui::WS_VISIBLE | kt::ui::BS_GROUPBOX, {10, 10, 390, 100});
  layout.Add(1, "Static", "Maker", kt::ui::WS_VISIBLE, {20, 30, 200, 44});
  layout.Add(2, "Edit", "", kt::ui::WS_VISIBLE, {20, 80, 380, 104});
  layout.Add(3, "Button", "Far", kt::ui::WS_VISIBLE, {300, 180, 420, 196});
  layout.Add(4, "ComboBox", "", kt::ui::WS_VISIBLE, {20, 50, 200, 400});  // its list may leave
  const auto outside = kt::ui::FindControlsOutsideTheirFrames(layout);
  ASSERT_EQ(outside.size(), 2u);
  EXPECT_EQ(outside[0].control_id, 2);
  EXPECT_TRUE(outside[0].in_group);
  EXPECT_EQ(outside[0].frame_text, "Paths");
  EXPECT_EQ(outside[1].control_id, 3);
  EXPECT_FALSE(outside[1].in_group);
}

}  // namespace
