/*
 * Feeds script text to ParseResourceScript and checks the ResourceSet it fills: strings, menus,
 * dialogs, dialog init data, toolbars, images and accelerator tables. Valid scripts mostly go
 * through ParseOk, which returns the set for lookups by type and id. Broken scripts sit in one
 * table that pairs each text with a fragment of the expected error. Images written with "draw"
 * depend on the image_maker callback in the options, so the test that needs them supplies its own.
 */
#include "kt/res/script.h"

#include <gtest/gtest.h>

#include "kt/res/styles.h"

namespace kt::res {
namespace {

// The expectation is non-fatal, because gtest's ASSERT macros cannot be used in a function that
// returns a value. After a failed parse the error is reported and the set is still returned, so a
// lookup in it may give null.
ResourceSet ParseOk(const std::string& text, const ScriptOptions& options = {}) {
  ResourceSet set;
  std::string error;
  EXPECT_TRUE(ParseResourceScript(text, "test.txt", &set, options, &error)) << error;
  return set;
}

TEST(ScriptTest, StringsWithEscapesAndContinuations) {
  // The raw string passes backslashes through untouched, so the parser does the decoding. Quoted
  // pieces that follow each other join into one value, even across a line break: string 6663 is
  // built from three pieces, and its \x41 becomes "A".
  ResourceSet set = ParseOk(R"(# comment line
string 6239 "Not connected"   # trailing comment
string 6663 "\nScene Config File \nKinetra" "\tX"
    "\"quoted\" \\ \x41"
string 1 ""
)");
  ASSERT_NE(set.String(6239), nullptr);
  EXPECT_EQ(*set.String(6239), "Not connected");
  EXPECT_EQ(*set.String(6663), "\nScene Config File \nKinetra\tX\"quoted\" \\ A");
  // An empty string is still a defined resource: the lookup gives a pointer to empty text, not
  // null.
  EXPECT_EQ(*set.String(1), "");
  EXPECT_EQ(set.Count(ResourceType::kString), 3u);
}

TEST(ScriptTest, MenusNestWithFlagsAndSeparators) {
  ResourceSet set = ParseOk(R"(
menu 6202
  popup "__VIEW__"
    separator
    item 38963 "Simulation Observers" checked grayed
    popup "Sub\t10" default
      item 1 "A" radio disabled break
    end
  end
  item 65535 "__ATMOSPHERICS__"
end
)");
  const MenuTemplate* menu = set.Menu(6202);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 2u);
  const MenuItem& view = menu->items[0];
  EXPECT_TRUE(view.IsPopup());
  ASSERT_EQ(view.children.size(), 3u);
  // A separator takes a place among the children, which is why the popup has three of them.
  EXPECT_TRUE(view.children[0].IsSeparator());
  EXPECT_EQ(view.children[1].flags, kMenuChecked | kMenuGrayed);
  // The popup keyword sets kMenuPopup itself, and the flag words after the caption are added to
  // it.
  EXPECT_EQ(view.children[2].flags, kMenuPopup | kMenuDefault);
  EXPECT_EQ(view.children[2].children[0].flags, kMenuRadio | kMenuDisabled | kMenuBreak);
  EXPECT_FALSE(menu->items[1].IsPopup());
  EXPECT_EQ(menu->items[1].id, 65535u);
}

TEST(ScriptTest, DialogsWithStylesAndNamedIds) {
  ResourceSet set = ParseOk(R"(
dialog IDD_PROPPAGE_SIMULATION 0 0 250 110
  style WS_CHILD|DS_CONTROL
  control -1 static "TODO" 10 10 50 8
end
dialog 6631 1 2 320 20
  caption "Video Generation"
  font "MS Shell Dlg" 9
  exstyle WS_EX_CLIENTEDGE
  help 6631
  control 1 button "Stop" 263 3 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
  control 6629 progress "" 5 5 200 10 ~WS_VISIBLE|PBS_SMOOTH WS_EX_STATICEDGE
  control 7 my_class "x" 0 0 1 1
end
)");
  // The script spells this name in capitals, so the lookup has to ignore case.
  const DialogTemplate* named = set.Dialog("idd_proppage_simulation");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->style, style::WS_CHILD | style::DS_CONTROL);
  // Without a font line the dialog keeps the default font name.
  EXPECT_EQ(named->font_name, "MS Sans Serif");
  const DialogTemplate* dialog = set.Dialog(6631);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, "Video Generation");
  EXPECT_EQ(dialog->rect, (DialogRect{1, 2, 320, 20}));
  EXPECT_EQ(dialog->font_name, "MS Shell Dlg");
  EXPECT_EQ(dialog->font_size, 9);
  EXPECT_EQ(dialog->help_id, 6631u);
  EXPECT_EQ(dialog->ex_style, style::WS_EX_CLIENTEDGE);
  ASSERT_EQ(dialog->controls.size(), 3u);
  EXPECT_EQ(dialog->controls[0].class_name, kClassButton);
  // A control starts with WS_CHILD and WS_VISIBLE, and the style expression adds to these two.
  EXPECT_EQ(dialog->controls[0].style,
            style::WS_CHILD | style::WS_VISIBLE | style::BS_DEFPUSHBUTTON | style::WS_TABSTOP);
  EXPECT_EQ(dialog->controls[1].class_name, kClassProgress);
  // "~WS_VISIBLE" takes a default bit away again, so only WS_CHILD and the added PBS_SMOOTH
  // remain.
  EXPECT_EQ(dialog->controls[1].style, style::WS_CHILD | style::PBS_SMOOTH);
  EXPECT_EQ(dialog->controls[1].ex_style, style::WS_EX_STATICEDGE);
  // A class word without a keyword meaning is kept as the window class name.
  EXPECT_EQ(dialog->controls[2].class_name, "my_class");
}

TEST(ScriptTest, DialogInitToolbarsAndImages) {
  ScriptOptions options;
  // The maker receives only the words after "draw": for "png 6669 draw x" that is the single word
  // "x", which passes the size check below. It ignores the word itself and encodes the same
  // one-pixel image for both statements.
  options.image_maker = [](const std::vector<std::string>& words,
                           std::string* error) -> std::optional<std::vector<std::uint8_t>> {
    if (words.size() != 1) {
      *error = "one word expected";
      return std::nullopt;
    }
    Image image{1, 1, {0, 0, 0, 255}};
    return EncodePng(image);
  };
  ResourceSet set = ParseOk(R"(
dialoginit 6222
  combo 6721 "Performance"
  list 6721 "Quality"
end
toolbar 6669 16 15 38714
toolbar 7 16 15 1 0 2
png 6669 draw x
bitmap 6765 draw y
)",
                            options);
  const DialogInitData* init = set.DialogInit(6222);
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init->entries.size(), 2u);
  EXPECT_EQ(init->entries[0].action, DialogInitAction::kComboAddString);
  EXPECT_EQ(init->entries[1].action, DialogInitAction::kListAddString);
  EXPECT_EQ(init->entries[1].text, "Quality");
  // The two numbers after the id are not commands; the numbers from the third on are, in script
  // order. A 0 among them is kept, as toolbar 7 shows.
  EXPECT_EQ(set.Toolbar(6669)->commands, std::vector<std::uint32_t>{38714});
  EXPECT_EQ(set.Toolbar(7)->commands, (std::vector<std::uint32_t>{1, 0, 2}));
  EXPECT_NE(set.Png(6669), nullptr);
  EXPECT_NE(set.Bitmap(6765), nullptr);
  // Each resource type has its own ids: 6765 exists as a bitmap but not as a PNG.
  EXPECT_EQ(set.Png(6765), nullptr);
}

// An accelerator table: each key as written becomes its stroke (virtual key and modifiers) and
// shows again as written.
TEST(ScriptTest, AcceleratorTablesKeepTheirKeysAndCommands) {
  ResourceSet set;
  std::string error;
  ASSERT_TRUE(
      ParseResourceScript("accelerators 6201\n"
                          "  key \"Ctrl+1\" 38709\n"
                          "  key \"Ctrl+U\" 38738\n"
                          "  key \"Alt+F4\" 57665\n"
                          "  key \"Ctrl+Shift+F12\" 7\n"
                          "end\n",
                          "keys.txt", &set, {}, &error))
      << error;
  const AcceleratorTable* table = set.Accelerators(6201);
  ASSERT_NE(table, nullptr);
  // Letters and digits use their character code as the key, while F4 becomes 0x73 and F12, eight
  // keys on, 0x7B. Modifiers are combined as bits, so Ctrl+Shift+F12 carries two.
  const std::vector<AcceleratorEntry> expected = {
      {'1', kAcceleratorControl, 38709},
      {'U', kAcceleratorControl, 38738},
      {0x73, kAcceleratorAlt, 57665},
      {0x7B, kAcceleratorControl | kAcceleratorShift, 7}};
  EXPECT_EQ(table->entries, expected);
  const char* shown[] = {"Ctrl+1", "Ctrl+U", "Alt+F4", "Ctrl+Shift+F12"};
  // The way back: each parsed stroke has to give the text it was written with.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(AcceleratorKeyText(table->entries[i]), shown[i]);
  }
  EXPECT_EQ(set.Ids(ResourceType::kAccelerators), std::vector<ResourceId>{ResourceId(6201)});
  EXPECT_EQ(set.Menu(6201), nullptr) << "a type of its own";
}

TEST(ScriptTest, FaultsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"string 1 \"unterminated", ":1: unterminated"},
      {"string 1 \"a\"\nstring 1 \"b\"", ":2: string 1 defined twice"},
      {"string x \"a\"", "expected number"},
      {"string 1 2", "expected quoted"},
      {"\"loose\"", "keyword"},
      {"frobnicate 1", "unknown statement"},
      {"menu 1\n  item 2 \"x\"\n", ":1: missing 'end'"},
      {"menu 1\n  item 2 \"x\" bold\nend", ":2: unknown menu flag"},
      {"menu 1\n  popup \"x\"\n  end\n  widget\nend", ":4: unknown menu entry"},
      {"dialog 1 0 0 10\nend", "expected height"},
      {"dialog 1 0 0 10 10\n  control 5 button \"a\" 0 0 1 1 WS_NOPE\nend", "unknown style"},
      {"dialog 1 0 0 10 10\n  control 5 button \"a\" 0 0 1 1\n  control 5 edit \"\" 0 0 1 "
       "1\nend",
       "used twice"},
      {"dialog 1 0 0 10 10\n  colour red\nend", "unknown dialog entry"},
      {"dialoginit 1\n  add 2 \"x\"\nend", "unknown dialog init entry"},
      {"toolbar 1 16 15", "without buttons"},
      {"toolbar 1 0 15 5", "positive"},
      {"png 1 draw 16 15 play #000000", "not available"},
      {"png 1 file \"missing.png\"", "cannot read"},
      {"png 1 paint", "expected 'file' or 'draw'"},
      {"string 1 \"\\q\"", "unknown escape"},
      {"string 1 \"\\x4\"", "two hex digits"},
      {"menu 1 extra\nend", "unexpected 'extra'"},
      {"menu NAMED\nend", "expected a numeric id"},
      {"toolbar NAMED 16 15 1", "expected a numeric id"},
      {"dialog 1x 0 0 1 1\nend", "bad id"},
      {"accelerators 1\nend", "without keys"},
      {"accelerators 1\n  key \"Ctrl+1\" 5\n", ":1: missing 'end'"},
      {"accelerators 1\n  key \"Ctrl+Ctrl+1\" 5\nend", ":2: bad key"},
      {"accelerators 1\n  key \"Ctrl+\" 5\nend", ":2: bad key"},
      {"accelerators 1\n  key \"F13\" 5\nend", ":2: bad key"},
      {"accelerators 1\n  key \"Ctrl+1\" 5\n  key \"Ctrl+1\" 6\nend",
       ":3: key \"Ctrl+1\" given twice"},
      {"accelerators 1\n  press \"Ctrl+1\" 5\nend", "unknown accelerator entry"},
      {"accelerators 1\n  key Ctrl+1 5\nend", "expected quoted key"},
      {"accelerators 1\n  key \"Ctrl+1\"\nend", "expected command id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh set for each case keeps the many resources numbered 1 from colliding across cases.
    ResourceSet set;
    std::string error;
    // The empty options hold no image_maker, which makes the "draw" case fail as not available.
    EXPECT_FALSE(ParseResourceScript(c.text, "f.txt", &set, {}, &error));
    EXPECT_NE(error.find("f.txt:"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(ScriptTest, ControlClassKeywords) {
  EXPECT_EQ(ControlClassName("trackbar"), kClassTrackbar);
  EXPECT_EQ(ControlClassName("treeview"), kClassTreeView);
  // A word that is no keyword comes back with its case unchanged.
  EXPECT_EQ(ControlClassName("Custom"), "Custom");
}

}  // namespace
}  // namespace kt::res
