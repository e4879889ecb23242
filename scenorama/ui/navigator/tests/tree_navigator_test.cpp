/*
 * Drives the navigator tree with simulated mouse, keyboard and command messages and checks the
 * entries, popups, selection and drags that result. The fixture loads the resource module, then
 * creates a pane and the tree inside it; tests insert items whose menu item records the commands
 * it receives. A popup choice is queued in the scripted responder before the click that opens the
 * menu, and pumping messages then delivers the command. Items remove their entries when they are
 * destroyed, so their scope decides what the tree holds.
 */
#include "scenorama/ui/tree_navigator.h"

#include <gtest/gtest.h>

#include "kt/base/dynlib.h"
#include "kt/host/model_service.h"
#include "kt/kernel/host_frame.h"
#include "kt/res/chain.h"
#include "scene_fixture.h"
#include "scenorama/access/menu.h"
#include "scenorama/ids.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

// A context-menu item that counts its commands; its default is "&Fly to Object".
class CountingMenuItem final : public VhCContextMenuItem {
 public:
  using VhCContextMenuItem::VhCContextMenuItem;
  std::uint32_t GetDefaultCommandId() const override { return default_command; }
  const kt::ui::MessageMap& GetMessageMap() const override {
    // The range takes in 38955 and 38964 but not Properties at 38985, so that command is never
    // recorded here and shows up in dialogs_shown instead.
    static const kt::ui::MessageMap map =
        kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
            .CommandRange(38950, 38980, &CountingMenuItem::OnCommand);
    return map;
  }
  void OnCommand(std::uint32_t id) { commands.push_back(id); }
  bool HasPropertiesDialog() const override { return has_dialog; }
  void ShowPropertiesDialog() override { ++dialogs_shown; }
  std::uint32_t default_command = scenorama::ids::cmd::kFlyToObject;
  std::vector<std::uint32_t> commands;
  bool has_dialog = false;
  int dialogs_shown = 0;
};

class Item final : public VhCKinetraNavigatorItem {
 public:
  Item(VhCKinetraAbstractNavigatorObject* object, std::uint32_t label_id, int image,
       kt::ui::TreeItem parent, int menu)
      : VhCKinetraNavigatorItem(object, label_id, image, parent) {
    SetMenuIndex(menu);
  }
  VhCContextMenuItem* GetContextMenuItem() override { return &menu_item; }
  void OnBeginDrag(int x, int y, std::uint32_t) override { drags.push_back({x, y}); }
  // Receives the address of the item that contains it, so the two share one lifetime and the
  // pointer cannot outlast its target.
  CountingMenuItem menu_item{this};
  std::vector<kt::ui::Point> drags;
};

class TreeNavigator : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Modules left from earlier are dropped, so label ids and menus are looked up in the one
    // loaded next. That load comes before the tree is created, because the tree shows its
    // placeholder text from the start.
    kt::res::ApplicationResources().Clear();
    std::string error;
    ASSERT_NE(kt::res::ApplicationResources().LoadModule("ScenoramaRCU_Eng.dll",
                                                         kt::ExecutableFolder(), &error),
              nullptr)
        << error;
    ASSERT_TRUE(parent_.Create("Pane", "", kt::ui::WS_VISIBLE, {0, 0, 300, 400}, 0));
    ASSERT_TRUE(tree_.Create(kt::ui::WS_VISIBLE, {0, 0, 300, 400}, parent_.GetHandle(), 2));
  }
  void TearDown() override {
    // A test may have destroyed the window already, as ThePlaceholderComesAndGoes does. The global
    // tree pointer, the resources and the host frame source are reset afterwards, so the next test
    // does not inherit them.
    tree_.DestroyWindow();
    SetNavigatorTreeControl(nullptr);
    kt::res::ApplicationResources().Clear();
    SetHostFrameSource(nullptr);
    SceneTest::TearDown();
  }
  // The client point of an entry's label.
  kt::ui::Point PointOf(kt::ui::TreeItem entry) {
    kt::ui::Rect rect;
    // An ASSERT macro needs a function that returns void, so a missing entry is recorded as a
    // failure here and the test carries on.
    EXPECT_TRUE(tree_.GetItemRect(entry, rect, true));
    return rect.Center();
  }
  void RightClick(kt::ui::TreeItem entry) {
    kt::ui::SimulateMouse(tree_.GetHandle(), kt::ui::WM_RBUTTONDOWN, PointOf(entry));
    kt::ui::SimulateMouse(tree_.GetHandle(), kt::ui::WM_RBUTTONUP, PointOf(entry));
  }

  kt::ui::Window parent_;
  VhCTreeNavigator tree_;
};

TEST_F(TreeNavigator, ThePlaceholderComesAndGoes) {
  ASSERT_EQ(GetNavigatorTree(), &tree_);
  // Indexes count from zero: overlay 1 is image 16 and overlay 4 is image 19, the last of the 20.
  EXPECT_EQ(tree_.GetImages().GetImageCount(), 20);
  EXPECT_EQ(tree_.GetImages().GetOverlayImage(1), 16);
  EXPECT_EQ(tree_.GetImages().GetOverlayImage(4), 19);
  ASSERT_EQ(tree_.GetCount(), 1);
  const kt::ui::TreeItem placeholder = tree_.GetRootItem();
  EXPECT_EQ(tree_.GetEmptyItem(), placeholder);
  EXPECT_EQ(tree_.GetItemText(placeholder), "No scene open.");

  // Held by a pointer so that reset() can remove the entry in the middle of the test. It has no
  // object, so its text comes from label id 6211 alone.
  auto item = std::make_unique<Item>(nullptr, 6211, 4, kt::ui::TVI_ROOT, -1);
  ASSERT_TRUE(item->InsertIntoTree());
  EXPECT_EQ(tree_.GetCount(), 1) << "the placeholder went";
  EXPECT_EQ(tree_.GetItemText(item->GetTreeItem()), "Views");
  EXPECT_EQ(tree_.GetEmptyItem(), 0u);

  item.reset();  // the last entry goes: the placeholder is back
  ASSERT_EQ(tree_.GetCount(), 1);
  EXPECT_EQ(tree_.GetItemText(tree_.GetRootItem()), "No scene open.");

  // Deleting the placeholder's entry directly brings a fresh one; destroying the window ends it.
  tree_.DeleteAllItems();
  EXPECT_EQ(tree_.GetCount(), 1);
  tree_.DestroyWindow();
  EXPECT_EQ(tree_.GetCount(), 0);
  // Handle 0 stands for no entry, and deleting it is refused even after the window has gone.
  EXPECT_FALSE(tree_.DeleteItem(0));
}

TEST_F(TreeNavigator, LabelsFallBackToTheObjectNameThenUnnamed) {
  auto* named =
      new SampleBody(Document(), nullptr, "Car", "", VhESceneObjectType::StaticBody, nullptr);
  // A label id that yields a string wins, then the object's name, then the fixed word. The id
  // 59999 is set but yields no string, so it ends at "Car" just as id 0 does.
  struct Case {
    VhCKinetraAbstractNavigatorObject* object;
    std::uint32_t label_id;
    const char* expected;
  } cases[] = {{nullptr, 6213, "Atmospherics"},
               {named, 0, "Car"},
               {named, 59999, "Car"},  // a missing string
               {nullptr, 0, "Unnamed"}};
  for (const Case& c : cases) {
    // Lives for one pass, so its entry is gone before the next case inserts its own.
    Item item(c.object, c.label_id, 1, kt::ui::TVI_ROOT, -1);
    ASSERT_TRUE(item.InsertIntoTree()) << c.expected;
    EXPECT_EQ(tree_.GetItemText(item.GetTreeItem()), c.expected);
    EXPECT_EQ(item.GetLabel(), c.expected);
  }
  named->Release();
}

TEST_F(TreeNavigator, AnItemWhoseParentHasNoEntryIsNotInserted) {
  auto* group =
      new SampleBody(Document(), nullptr, "Group", "", VhESceneObjectType::StaticBody, nullptr);
  auto* part =
      new SampleBody(Document(), group, "Part", "", VhESceneObjectType::StaticBody, nullptr);
  // Parent 0 names no entry, so the place has to come from the object's parent. That is group,
  // which has no item yet.
  Item part_item(part, 0, 11, 0, 5);
  // The result reports the binding, not the insertion: it is true here while the tree item stays
  // 0. InsertIntoTree is the call that fails when no entry was made.
  EXPECT_TRUE(part_item.InsertAndBind()) << "bound to its object";
  EXPECT_EQ(part->GetNavigatorItem(), &part_item);
  EXPECT_EQ(part_item.GetTreeItem(), 0u);
  EXPECT_FALSE(part_item.InsertIntoTree());
  EXPECT_EQ(tree_.GetItemText(tree_.GetRootItem()), "No scene open.");

  // Once the parent has its entry, the part goes below it.
  Item group_item(group, 0, 11, kt::ui::TVI_ROOT, 5);
  ASSERT_TRUE(group_item.InsertAndBind());
  // The part needs its own second attempt after the group is in; the parent entry is looked up
  // again and found this time.
  ASSERT_TRUE(part_item.InsertIntoTree());
  EXPECT_EQ(tree_.GetParentItem(part_item.GetTreeItem()), group_item.GetTreeItem());
  EXPECT_EQ(part_item.GetInsertedUnder(), group_item.GetTreeItem());
  EXPECT_EQ(part_item.GetParentTreeItem(), group_item.GetTreeItem());
  group->Release();
}

TEST_F(TreeNavigator, ARightClickShowsTheItemsPopupWithItsDefaultInBold) {
  // The expected text has one line for each entry with its command id in brackets; "default" marks
  // the bold entry and "----" a separator.
  struct Case {
    int menu;
    bool dialog;        // the kind has a property dialog
    const char* popup;  // empty: no menu
  } cases[] = {
      // Shown without a separator at its end (the popup's own last entry is one).
      {4, false, "Visible [38964]\n&Fly to Object [38955] default\n----\nDelete [38966]\n"},
      {5, false, "&Visible [38965]\n&Fly to Object [38955] default\n----\n&Delete [38925]\n"},
      {3, false, ""},   // "__ATMOSPHERICS__" is no popup
      {-1, false, ""},  // body groups and the window have no menu
      // A kind with a property dialog offers it last, after a separator.
      {4, true,
       "Visible [38964]\n&Fly to Object [38955] default\n----\nDelete [38966]\n----\n"
       "&Properties... [38985]\n"},
      {5, true,
       "&Visible [38965]\n&Fly to Object [38955] default\n----\n&Delete [38925]\n----\n"
       "&Properties... [38985]\n"},
      {3, true, "&Properties... [38985]\n"},  // the atmospherics: only their dialog
  };
  for (const Case& c : cases) {
    responder_.popup_menus.clear();
    // A fresh item for each case, so the right click has to move the caret to a new entry and the
    // menu index comes from this row alone.
    Item item(nullptr, 6215, 9, kt::ui::TVI_ROOT, c.menu);
    item.menu_item.has_dialog = c.dialog;
    ASSERT_TRUE(item.InsertIntoTree());
    RightClick(item.GetTreeItem());
    EXPECT_EQ(tree_.GetCaretItem(), item.GetTreeItem()) << "the right click selects";
    // Menu indexes 3 and -1 expect no popup without a dialog. Index 3 with a dialog does get one,
    // holding just Properties and no separator, since nothing stands before it.
    if (*c.popup == '\0') {
      EXPECT_TRUE(responder_.popup_menus.empty()) << c.menu;
    } else {
      ASSERT_EQ(responder_.popup_menus.size(), 1u) << c.menu;
      EXPECT_EQ(responder_.popup_menus[0], c.popup);
      EXPECT_EQ(tree_.GetContextItem(), &item);
    }
  }
  // A right click beside the items shows nothing.
  responder_.popup_menus.clear();
  // The point lies inside the 300 by 400 tree but far below its rows; the items are gone by now
  // and only the placeholder is left. The click also clears the context item kept from the last
  // popup.
  kt::ui::SimulateMouse(tree_.GetHandle(), kt::ui::WM_RBUTTONDOWN, {150, 350});
  EXPECT_TRUE(responder_.popup_menus.empty());
  EXPECT_EQ(tree_.GetContextItem(), nullptr);
}

TEST_F(TreeNavigator, TheChosenCommandReachesTheContextMenuItemUntilItsEntryGoes) {
  auto item = std::make_unique<Item>(nullptr, 6215, 9, kt::ui::TVI_ROOT, 4);
  ASSERT_TRUE(item->InsertIntoTree());
  // Queued before the click, because the popup opens and takes its answer while the click is
  // handled.
  responder_.QueuePopupChoice(scenorama::ids::cmd::kMovableBodyVisible);
  RightClick(item->GetTreeItem());
  kt::ui::PumpMessages();
  EXPECT_EQ(item->menu_item.commands, (std::vector<std::uint32_t>{scenorama::ids::cmd::kMovableBodyVisible}));
  // A double click runs the default command.
  kt::ui::SimulateMouse(tree_.GetHandle(), kt::ui::WM_LBUTTONDBLCLK, PointOf(item->GetTreeItem()));
  // The list is not cleared in between, so it holds the popup's 38964 followed by 38955, the
  // default command run by the double click.
  EXPECT_EQ(item->menu_item.commands, (std::vector<std::uint32_t>{38964, 38955}));
  // The deleted item is forgotten: a late command reaches nobody.
  item.reset();
  EXPECT_EQ(tree_.GetContextItem(), nullptr);
  // Sent rather than posted, so it is handled before the call returns. The menu item no longer
  // exists to count it; the test needs only to get past this line.
  tree_.SendMessage(kt::ui::WM_COMMAND, 38964, 0);
}

TEST_F(TreeNavigator, PropertiesOpensTheKindsDialog) {
  // Menu index 3 has no popup of its own, so Properties is there only because has_dialog is set
  // below.
  Item item(nullptr, 6215, 9, kt::ui::TVI_ROOT, 3);
  item.menu_item.has_dialog = true;
  ASSERT_TRUE(item.InsertIntoTree());
  responder_.QueuePopupChoice(scenorama::ids::cmd::kNavigatorProperties);
  RightClick(item.GetTreeItem());
  kt::ui::PumpMessages();
  EXPECT_EQ(item.menu_item.dialogs_shown, 1);
  EXPECT_TRUE(item.menu_item.commands.empty());
}

TEST_F(TreeNavigator, ShiftF10UsesTheCaretOrShowsNothingWithoutOne) {
  Item item(nullptr, 6215, 9, kt::ui::TVI_ROOT, 4);
  ASSERT_TRUE(item.InsertIntoTree());
  // Shift stays down across both F10 strokes and is released after the second, so the key state
  // does not reach later tests.
  kt::ui::SetKeyDown(kt::ui::VK_SHIFT, true);
  kt::ui::SimulateKeyStroke(tree_.GetHandle(), kt::ui::VK_F10);
  EXPECT_TRUE(responder_.popup_menus.empty()) << "no caret item";

  // Inserting an entry does not make it the caret, so the first stroke found nothing; selecting it
  // gives the second stroke a target.
  tree_.SelectItem(item.GetTreeItem());
  kt::ui::SimulateKeyStroke(tree_.GetHandle(), kt::ui::VK_F10);
  kt::ui::SetKeyDown(kt::ui::VK_SHIFT, false);
  // Counts both strokes: the first added no request, so this one belongs to the second.
  ASSERT_EQ(responder_.popup_requests.size(), 1u);
  // A key stroke carries no mouse position, so the menu opens at the centre of the caret's label.
  // The request is in screen coordinates, hence the conversion.
  const kt::ui::Point centre = tree_.ClientToScreen(PointOf(item.GetTreeItem()));
  EXPECT_EQ(responder_.popup_requests[0].x, centre.x);
  EXPECT_EQ(responder_.popup_requests[0].y, centre.y);
}

TEST_F(TreeNavigator, AClickOnAGroupPartSelectsTheGroup) {
  auto* group =
      new SampleBody(Document(), nullptr, "Group", "", VhESceneObjectType::StaticBody, nullptr);
  auto* part =
      new SampleBody(Document(), group, "Part", "", VhESceneObjectType::StaticBody, nullptr);
  // This flag is what sends a click on the part to its parent; body has no such flag and is
  // selected itself.
  part->SetGroupPart(true);
  auto* body =
      new SampleBody(Document(), nullptr, "Car", "", VhESceneObjectType::MovableBody, nullptr);
  Item group_item(group, 0, 11, kt::ui::TVI_ROOT, 5);
  Item part_item(part, 0, 11, 0, 5);
  Item body_item(body, 0, 10, kt::ui::TVI_ROOT, 4);
  ASSERT_TRUE(group_item.InsertAndBind());
  ASSERT_TRUE(part_item.InsertAndBind());
  ASSERT_TRUE(body_item.InsertAndBind());
  // A child below a collapsed entry is not displayed and has no rectangle, so PointOf needs the
  // group open.
  tree_.Expand(group_item.GetTreeItem(), kt::ui::TVE_EXPAND);

  // Reads the ids back from the model rather than the tree, so the test sees what the click really
  // selected there.
  const auto selection = [&] {
    SAFEARRAY ids;
    Model()->GetSelection(&ids);
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < ids.Count(); ++i) {
      out.push_back(ids.At(static_cast<std::int32_t>(i))->AsBstr());
    }
    return out;
  };
  kt::ui::SimulateMouse(tree_.GetHandle(), kt::ui::WM_LBUTTONDOWN,
                        PointOf(part_item.GetTreeItem()));
  EXPECT_EQ(selection(), std::vector<std::string>{group->GetId()});
  // The old selection is cleared before the group is selected, and no call names the part.
  EXPECT_EQ(kt::host::ModelServiceCalls(),
            (std::vector<std::string>{"Clear", "Select " + group->GetId() + " 1"}));
  EXPECT_TRUE(group_item.IsSelected());
  EXPECT_FALSE(part_item.IsSelected());

  kt::ui::SimulateMouse(tree_.GetHandle(), kt::ui::WM_LBUTTONDOWN,
                        PointOf(body_item.GetTreeItem()));
  // The second click replaces the group instead of adding to it.
  EXPECT_EQ(selection(), std::vector<std::string>{body->GetId()});
  // Clicking the placeholder-free window background or an item without object does nothing.
  body->Release();
  // Releasing the group is enough for part as well, which was created as its child. The items are
  // still alive at this point and are destroyed when the test returns.
  group->Release();
}

TEST_F(TreeNavigator, ADragStartsBeyondOnePixelWithAButtonHeld) {
  Item item(nullptr, 6215, 9, kt::ui::TVI_ROOT, 4);
  ASSERT_TRUE(item.InsertIntoTree());
  const kt::ui::Point at = PointOf(item.GetTreeItem());
  // Either axis can start a drag once the distance is above 1: (1,1) stays put, (2,0) drags, and
  // (0,-2) drags because the sign does not matter. With no button in keys even (2,2) does nothing.
  struct Case {
    int dx, dy;
    std::uint32_t keys;
    bool drags;
  } cases[] = {{1, 1, kt::ui::MK_LBUTTON, false},
               {2, 0, kt::ui::MK_LBUTTON, true},
               {0, -2, kt::ui::MK_RBUTTON, true},
               {2, 2, 0, false}};
  for (const Case& c : cases) {
    item.drags.clear();
    // Each case presses again at the same point, so the distance is measured afresh. The press
    // always reports the left button, yet the right-button case drags, because the keys sent with
    // the move decide.
    tree_.SendMessage(kt::ui::WM_LBUTTONDOWN, kt::ui::MK_LBUTTON, kt::ui::MakeLParam(at.x, at.y));
    tree_.SendMessage(kt::ui::WM_MOUSEMOVE, c.keys, kt::ui::MakeLParam(at.x + c.dx, at.y + c.dy));
    EXPECT_EQ(item.drags.size(), c.drags ? 1u : 0u) << c.dx << "," << c.dy;
  }
}

TEST_F(TreeNavigator, ThePlaceholdersDoubleClickAsksTheHostToOpenAFile) {
  kt::ui::Window main;
  ASSERT_TRUE(main.Create("Main", "", kt::ui::WS_VISIBLE, {0, 0, 10, 10}, 0));
  // The request goes to the main window, so one has to be set. It is a local here, which is why
  // the handle is put back to 0 at the end.
  kt::ui::SetMainWindow(main.GetHandle());
  const kt::ui::TreeItem placeholder = tree_.GetRootItem();
  kt::ui::PostMessage(tree_.GetHandle(), kt::ui::WM_LBUTTONDBLCLK, 0,
                      kt::ui::MakeLParam(PointOf(placeholder).x, PointOf(placeholder).y));
  // Handles exactly one message, the double click. The one still pending afterwards is therefore
  // what the tree posted in response.
  ASSERT_TRUE(kt::ui::PumpMessage());
  ASSERT_EQ(kt::ui::PendingMessageCount(), 1u);
  EXPECT_TRUE(tree_.ItemExists(placeholder)) << "no expanding, no collapsing";
  kt::ui::SetMainWindow(0);
}

// The host's popup-menu service: present, missing (the window layer shows the menu) and failing
// (the tree catches the failure and shows nothing).
TEST_F(TreeNavigator, PopupsGoThroughTheHostAndAFailingHostShowsNoMenu) {
  auto& frame = kt::kernel::HostFrame::Instance();
  ASSERT_TRUE(frame.Create());
  // The tree asks this source for the host's component list; TearDown sets it back to null.
  SetHostFrameSource([] { return kt::kernel::HostFrame::Instance().GetComponentList(); });
  Item item(nullptr, 6215, 9, kt::ui::TVI_ROOT, 4);
  ASSERT_TRUE(item.InsertIntoTree());
  // The failing mode runs last: it opens no menu, so its queued choice is not taken and could
  // otherwise answer a later popup.
  for (auto mode : {kt::kernel::PopupMenuService::kPresent, kt::kernel::PopupMenuService::kMissing,
                    kt::kernel::PopupMenuService::kFailing}) {
    frame.SetPopupMenuService(mode);
    responder_.popup_menus.clear();
    item.menu_item.commands.clear();
    responder_.QueuePopupChoice(scenorama::ids::cmd::kMovableBodyVisible);
    RightClick(item.GetTreeItem());
    kt::ui::PumpMessages();
    // A missing service still shows the menu through the window layer, so only the failing one
    // expects zero popups and zero commands.
    const bool shown = mode != kt::kernel::PopupMenuService::kFailing;
    EXPECT_EQ(responder_.popup_menus.size(), shown ? 1u : 0u);
    EXPECT_EQ(item.menu_item.commands.size(), shown ? 1u : 0u);
    if (!shown) responder_.popup_menus.clear();
  }
  frame.Destroy();
}

}  // namespace
}  // namespace scenorama::scene::testing
