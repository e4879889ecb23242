/*
 * Checks the in-memory resource types directly, without parsing a script: identifiers, menu text
 * helpers, lookups in hand-built menu and dialog templates, and style expressions. Each test
 * builds its own values, so none depends on another having run. Some lookup results are compared
 * with the address of an element in the template's own vector, which shows that a lookup hands
 * back the stored element and not a copy.
 */
#include "kt/res/resources.h"

#include <gtest/gtest.h>

#include "kt/res/styles.h"

namespace kt::res {
namespace {

TEST(ResourceIdTest, NumbersAndNamesAreDistinctAndNamesIgnoreCase) {
  EXPECT_EQ(ResourceId(6202), ResourceId(6202u));
  EXPECT_FALSE(ResourceId(6202) == ResourceId("6202"));
  EXPECT_EQ(ResourceId("IDD_PROPPAGE_SIMULATION"), ResourceId("idd_proppage_simulation"));
  // Numbers order before names: even 65535, the largest 16-bit id, comes before "A".
  EXPECT_TRUE(ResourceId(65535) < ResourceId("A"));
  EXPECT_EQ(ResourceId("Name").ToString(), "Name");
  EXPECT_EQ(ResourceId(12).ToString(), "12");
}

struct MenuTextCase {
  const char* text;
  std::optional<int> position;
  const char* caption;
  const char* plain;
};

TEST(MenuTextTest, MergePositionCaptionAndAccelerators) {
  // A tab tail counts as a merge position only when it is a number: "\t50" gives 50 and leaves the
  // caption, while "\tCtrl+H" and a bare tab stay in it. In the plain text "&&" becomes one "&".
  const MenuTextCase cases[] = {
      {"&Observers\t50", 50, "&Observers", "Observers"},
      {"---\t200", 200, "---", "---"},
      {"Full Screen Mode (Extended)", std::nullopt, "Full Screen Mode (Extended)",
       "Full Screen Mode (Extended)"},
      {"&Hide\tCtrl+H", std::nullopt, "&Hide\tCtrl+H", "Hide\tCtrl+H"},
      {"Save && Quit\t7", 7, "Save && Quit", "Save & Quit"},
      {"Trailing tab\t", std::nullopt, "Trailing tab\t", "Trailing tab\t"},
      {"", std::nullopt, "", ""},
  };
  for (const MenuTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MergePosition(c.text), c.position);
    EXPECT_EQ(MenuCaption(c.text), c.caption);
    EXPECT_EQ(StripAccelerators(c.text), c.plain);
  }
}

TEST(MenuTemplateTest, FindsPopupsAndCommands) {
  MenuTemplate menu;
  MenuItem view{0, "__VIEW__", kMenuPopup, {MenuItem{38951, "Observers", 0, {}}}};
  MenuItem plain{65535, "__ATMOSPHERICS__", 0, {}};
  // Command 42 sits two popups deep, so finding it needs a recursive search.
  MenuItem nested{0,
                  "&Deep",
                  kMenuPopup,
                  {MenuItem{0, "Sub", kMenuPopup, {MenuItem{42, "x", kMenuChecked, {}}}}}};
  menu.items = {view, plain, nested};
  ASSERT_NE(menu.PopupAt(0), nullptr);
  EXPECT_EQ(menu.PopupAt(0)->text, "__VIEW__");
  EXPECT_EQ(menu.PopupAt(1), nullptr);  // a plain item is not a popup
  EXPECT_EQ(menu.PopupAt(3), nullptr);
  ASSERT_NE(menu.FindCommand(42), nullptr);
  EXPECT_TRUE(menu.FindCommand(42)->Has(kMenuChecked));
  // Three popups here carry id 0, and none of them may be returned as a command.
  EXPECT_EQ(menu.FindCommand(0), nullptr);
  // The name is matched without its accelerator mark, so "Deep" finds "&Deep".
  EXPECT_EQ(menu.FindPopup("Deep"), &menu.items[2]);
  EXPECT_EQ(menu.FindPopup("__ATMOSPHERICS__"), nullptr);
}

TEST(DialogTemplateTest, FindControlIgnoresUnnumberedControls) {
  DialogTemplate dialog;
  dialog.controls = {{-1, kClassStatic, "Label", 0, 0, {}, 0},
                     {6502, kClassTrackbar, "", 0, 0, {}, 0}};
  EXPECT_EQ(dialog.FindControl(6502), &dialog.controls[1]);
  // A control with id -1 does exist, yet -1 means unnumbered and finds nothing.
  EXPECT_EQ(dialog.FindControl(-1), nullptr);
  EXPECT_EQ(dialog.FindControl(1), nullptr);
}

TEST(StyleTest, NamesAndExpressions) {
  EXPECT_EQ(style::StyleValue("ES_NUMBER"), 0x2000u);
  EXPECT_EQ(style::StyleValue("NOPE"), std::nullopt);
  // 0x40000000 | 0x2000 | 0x10 gives 0x40002010; blanks around the bars do not matter.
  EXPECT_EQ(style::ParseStyle("WS_CHILD | ES_NUMBER|0x10"), 0x40002010u);
  EXPECT_EQ(style::ParseStyle(""), 0u);
  EXPECT_EQ(style::ParseStyle("12"), 12u);
  // A term missing after a bar is an error, although a wholly empty expression is 0.
  EXPECT_EQ(style::ParseStyle("WS_CHILD|"), std::nullopt);
  EXPECT_EQ(style::ParseStyle("0xZZ"), std::nullopt);
  // Nine hex digits exceed 32 bits and are refused instead of being cut down.
  EXPECT_EQ(style::ParseStyle("0x123456789"), std::nullopt);
}

}  // namespace
}  // namespace kt::res
