/*
 * Checks how resources are looked up across an ordered chain of modules and how a single resource
 * set is filled from a plain C table. The chain tests build small modules in memory, add them in a
 * chosen order and look at which one answers. The table tests lay out static arrays, pass them to
 * FromTable and compare the resulting set, or expect a refusal with a message.
 */
#include "kt/res/chain.h"

#include <gtest/gtest.h>

namespace kt::res {
namespace {

// Builds a module holding one string and one menu under the same number. The menu's item text is
// the module's name, so a test can tell which module supplied the menu.
std::unique_ptr<ResourceModule> Module(const std::string& name, std::uint32_t string_id,
                                       const std::string& text) {
  ResourceSet set;
  set.AddString(string_id, text);
  MenuTemplate menu;
  menu.id = string_id;
  menu.items.push_back(MenuItem{1, name, 0, {}});
  set.AddMenu(menu);
  // The set is moved into the module, and the caller receives sole ownership to hand on to a
  // chain.
  return std::make_unique<ResourceModule>(name, std::move(set));
}

// Lookup takes the first module in chain order that has the requested type and number.
TEST(ResourceChainTest, ComponentFirstThenLibrary) {
  ResourceChain chain;
  chain.Add(Module("library", 6246, "Scene Navigator"));
  chain.Add(Module("later", 101, "shadowed"));
  // AddFirst puts this module ahead of the two already added, making the order component, library,
  // later. Both component and later hold number 101.
  chain.AddFirst(Module("component", 101, "Scenorama"));
  ASSERT_EQ(chain.ModuleCount(), 3u);
  EXPECT_EQ(chain.ModuleAt(0)->Name(), "component");
  EXPECT_EQ(chain.ModuleAt(1)->Name(), "library");
  EXPECT_EQ(chain.LoadString(101), "Scenorama");  // the component shadows later modules
  EXPECT_EQ(chain.LoadString(6246), "Scene Navigator");
  EXPECT_EQ(chain.FindModule(ResourceType::kString, 6246)->Name(), "library");
  EXPECT_EQ(chain.FindMenu(101)->items[0].text, "component");
  EXPECT_EQ(chain.LoadString(7), std::nullopt);
  EXPECT_EQ(chain.StringOr(7, "fallback"), "fallback");
  EXPECT_EQ(chain.FindDialog(101), nullptr);  // same number, other type: absent
  EXPECT_FALSE(chain.Contains(ResourceType::kToolbar, 101));

  // Removal goes by module name and reports whether one was found, hence false the second time.
  // With component gone, 101 resolves to the module it was hiding.
  EXPECT_TRUE(chain.Remove("component"));
  EXPECT_FALSE(chain.Remove("component"));
  EXPECT_EQ(chain.LoadString(101), "shadowed");
  chain.Clear();
  EXPECT_EQ(chain.ModuleCount(), 0u);
  EXPECT_EQ(chain.Add(nullptr), nullptr);
}

// Comparing addresses shows that both calls return the same object, not two equal ones.
TEST(ResourceChainTest, ApplicationChainIsOnePerProcess) {
  EXPECT_EQ(&ApplicationResources(), &ApplicationResources());
}

// A failed load returns null, names the library in the message and leaves the chain without a new
// module.
TEST(ResourceChainTest, MissingLibraryIsReported) {
  ResourceChain chain;
  std::string error;
  EXPECT_EQ(chain.LoadModule("NoSuchResourcesU.dll", {}, &error), nullptr);
  EXPECT_NE(error.find("NoSuchResourcesU.dll"), std::string::npos);
  EXPECT_EQ(chain.ModuleCount(), 0u);
}

// The PNG and the bitmap share number 5, so this also shows that the two kinds are stored apart.
TEST(ResourceChainTest, ImagesDecodeThroughTheChain) {
  ResourceSet set;
  Image pixel{1, 1, {1, 2, 3, 255}};
  set.AddPng(ImageData{5, *EncodePng(pixel)});
  // These three bytes are accepted when added; the failure only comes when LoadBitmap tries to
  // decode them.
  set.AddBitmap(ImageData{5, {1, 2, 3}});
  ResourceChain chain;
  chain.Add(std::make_unique<ResourceModule>("m", std::move(set)));
  auto image = chain.LoadPng(5);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, pixel.rgba);
  std::string error;
  EXPECT_FALSE(chain.LoadBitmap(5, &error));  // not a PNG
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(chain.LoadPng(6, &error));
  EXPECT_NE(error.find("6"), std::string::npos);
}

TEST(ResourceSetTest, FromTableCopiesEveryKind) {
  // The null text of string 2 is expected to come out as an empty string, not as a missing entry.
  const KtResString strings[] = {{1, "one"}, {2, nullptr}};
  // The first field is the nesting depth and the rows are in preorder: a deeper row belongs to the
  // closest popup above it. P holds Five and Q, Q holds Six, and Seven returns to depth 0, which
  // leaves two top-level items.
  const KtResMenuItem items[] = {{0, 0, kMenuPopup, "P"},
                                 {1, 5, kMenuChecked, "Five"},
                                 {1, 0, kMenuPopup, "Q"},
                                 {2, 6, 0, "Six"},
                                 {0, 7, 0, "Seven"}};
  const KtResMenu menus[] = {{10, items, 5}};
  const KtResControl controls[] = {{3, "Edit", "", 1u, 2u, 1, 2, 3, 4, 9u}};
  // This dialog is identified by its name, with number 0. The lookup below uses lower case, so
  // names match regardless of case.
  const KtResDialog dialogs[] = {
      {0, "NAMED", "Cap", 5u, 6u, 0, 0, 10, 20, "F", 8, 77u, controls, 1}};
  const KtResDialogInitEntry entries[] = {{3, 1, "a"}};
  const KtResDialogInit inits[] = {{10, entries, 1}};
  const std::uint32_t commands[] = {40};
  const KtResToolbar toolbars[] = {{10, 16, 15, commands, 1}};
  const unsigned char bytes[] = {1, 2};
  const KtResBlob blobs[] = {{10, bytes, 2}};
  const KtResAccelerator keys[] = {{'1', kAcceleratorControl, 40}, {0x73, kAcceleratorAlt, 41}};
  const KtResAcceleratorTable accelerators[] = {{10, keys, 2}};
  // Filled by position: after the version and name come pairs of array and count, which must
  // follow the struct's field order. The same blobs serve both image kinds, and their two bytes
  // need not be decodable at this stage.
  const KtResourceTable table = {KT_RES_TABLE_VERSION,
                                 "m",
                                 strings,
                                 2,
                                 menus,
                                 1,
                                 dialogs,
                                 1,
                                 inits,
                                 1,
                                 toolbars,
                                 1,
                                 blobs,
                                 1,
                                 blobs,
                                 1,
                                 accelerators,
                                 1};
  std::string error;
  auto set = ResourceSet::FromTable(&table, &error);
  ASSERT_TRUE(set) << error;
  EXPECT_EQ(*set->String(1), "one");
  EXPECT_EQ(*set->String(2), "");
  const MenuTemplate* menu = set->Menu(10);
  ASSERT_EQ(menu->items.size(), 2u);
  ASSERT_EQ(menu->items[0].children.size(), 2u);
  EXPECT_EQ(menu->items[0].children[1].children[0].id, 6u);
  EXPECT_EQ(menu->items[1].text, "Seven");
  const DialogTemplate* dialog = set->Dialog("named");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->help_id, 77u);
  EXPECT_EQ(dialog->controls[0].rect, (DialogRect{1, 2, 3, 4}));
  EXPECT_EQ(set->DialogInit(10)->entries[0].text, "a");
  EXPECT_EQ(set->Toolbar(10)->commands[0], 40u);
  EXPECT_EQ(set->Png(10)->bytes.size(), 2u);
  EXPECT_EQ(set->Bitmap(10)->bytes.size(), 2u);
  EXPECT_EQ(
      set->Accelerators(10)->entries,
      (std::vector<AcceleratorEntry>{{'1', kAcceleratorControl, 40}, {0x73, kAcceleratorAlt, 41}}));
}

// Each malformed table is a copy of a valid empty one with a single defect, so a refusal can be
// traced to that defect.
TEST(ResourceSetTest, FromTableRefusesMalformedTables) {
  // The second row sits at depth 1, but the row above it lacks the popup flag and so cannot hold
  // children.
  const KtResMenuItem bad_levels[] = {{0, 1, 0, "plain"}, {1, 2, 0, "under a plain item"}};
  const KtResMenu menus[] = {{10, bad_levels, 2}};
  const KtResDialogInitEntry bad_action[] = {{3, 99, "a"}};
  const KtResDialogInit inits[] = {{10, bad_action, 1}};
  // Value-initialization sets every pointer to null and every count to 0, so only the version has
  // to be filled in.
  KtResourceTable table{};
  table.version = KT_RES_TABLE_VERSION;
  std::string error;
  EXPECT_TRUE(ResourceSet::FromTable(&table, &error));  // empty is fine

  KtResourceTable wrong_version = table;
  wrong_version.version = 99;
  KtResourceTable dangling = table;
  // Three strings are announced while the array pointer is still null.
  dangling.string_count = 3;
  KtResourceTable nesting = table;
  nesting.menus = menus;
  nesting.menu_count = 1;
  KtResourceTable action = table;
  action.dialog_inits = inits;
  action.dialog_init_count = 1;
  // Here the outer array exists but its one row claims two keys behind a null pointer, whereas
  // no_tables below lacks the outer array itself.
  const KtResAcceleratorTable keyless[] = {{10, nullptr, 2}};
  KtResourceTable no_keys = table;
  no_keys.accelerator_tables = keyless;
  no_keys.accelerator_table_count = 1;
  KtResourceTable no_tables = table;
  no_tables.accelerator_table_count = 1;
  for (const KtResourceTable* bad :
       {&wrong_version, &dangling, &nesting, &action, &no_keys, &no_tables}) {
    // Without this, a message left by the previous table would satisfy the check below.
    error.clear();
    EXPECT_FALSE(ResourceSet::FromTable(bad, &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ResourceSet::FromTable(nullptr, &error));
}

}  // namespace
}  // namespace kt::res
