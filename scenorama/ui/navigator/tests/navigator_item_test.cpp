/*
 * Checks how navigator items tie objects to tree entries, and how the list wrapper treats
 * duplicates and indexes past its end. The item tests make plain objects, join items to them with
 * InsertAndBind, then take away one side and look for the cleared link on the other. The tree
 * control is shared global state, so each item test sets it before it binds anything.
 */
#include "scenorama/ui/navigator_item.h"

#include <gtest/gtest.h>

#include "kt/ui/controls.h"
#include "kt/ui/menu.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/list_wrapper.h"

namespace {

// A navigator object that is not bound to any model.
class PlainObject final : public VhCKinetraAbstractNavigatorObject {
 public:
  PlainObject(VhCKinetraAbstractNavigatorObject* parent, const std::string& name)
      : VhCKinetraAbstractNavigatorObject(nullptr, parent, name, 1, "id-" + name) {}
};

// A context-menu item with a default command and an update handler.
class BodyMenuItem final : public VhCContextMenuItem {
 public:
  std::uint32_t GetDefaultCommandId() const override { return 38760; }
  const kt::ui::MessageMap& GetMessageMap() const override {
    // Built on the first call and shared by all instances, so it can name handlers but must hold
    // nothing that belongs to one object.
    static const kt::ui::MessageMap map =
        kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
            .Command(38760, &BodyMenuItem::OnProperties)
            .Command(38761, &BodyMenuItem::OnDelete)
            .Update(38761, &BodyMenuItem::OnUpdateDelete);
    return map;
  }
  void OnProperties() { ++properties; }
  void OnDelete() {}
  // Disables the entry although OnDelete exists, which lets the test tell an update handler's
  // verdict from the mere presence of a command handler.
  void OnUpdateDelete(kt::ui::CmdUI& ui) { ui.Enable(false); }
  int properties = 0;
};

class BodyItem final : public VhCKinetraNavigatorItem {
 public:
  using VhCKinetraNavigatorItem::VhCKinetraNavigatorItem;
  VhCContextMenuItem* GetContextMenuItem() override { return &menu_item; }
  BodyMenuItem menu_item;
};

TEST(NavigatorItem, InsertsUnderTheParentsEntryAndFollowsTheObject) {
  kt::ui::TreeCtrl tree;
  SetNavigatorTreeControl(&tree);
  auto* group = new PlainObject(nullptr, "Movables");
  auto* body = new PlainObject(group, "Car");
  VhCKinetraNavigatorItem group_item(group, 0, 2, kt::ui::TVI_ROOT);
  EXPECT_EQ(group_item.GetMenuIndex(), -1);
  ASSERT_TRUE(group_item.InsertAndBind());
  EXPECT_EQ(tree.GetParentItem(group_item.GetTreeItem()), 0u) << "a root entry";
  // On the heap, unlike group_item, because the test deletes it while its object is still alive.
  auto* body_item = new BodyItem("Body", body, 5);
  body_item->SetMenuIndex(3);
  ASSERT_TRUE(body_item->InsertAndBind());
  EXPECT_EQ(tree.GetParentItem(body_item->GetTreeItem()), group_item.GetTreeItem());
  EXPECT_EQ(tree.GetItemText(body_item->GetTreeItem()), "Car");
  EXPECT_EQ(VhCKinetraNavigatorItem::FromTreeItem(body_item->GetTreeItem()), body_item);
  EXPECT_EQ(body->GetNavigatorItem(), body_item);
  body->SetName("Truck");
  body_item->UpdateItem();
  EXPECT_EQ(tree.GetItemText(body_item->GetTreeItem()), "Truck");
  body_item->SetImage(7);
  int image = 0, selected = 0;
  tree.GetItemImage(body_item->GetTreeItem(), image, selected);
  EXPECT_EQ(image, 7);
  // The double click runs the default command through the item's own map.
  body_item->OnDoubleClick();
  EXPECT_EQ(body_item->menu_item.properties, 1);
  kt::ui::Menu popup;
  popup.AppendItem(38760, "Properties");
  popup.AppendItem(38761, "Delete");
  popup.AppendItem(38762, "Unhandled");
  // The three entries cover the three outcomes: 38760 has a command handler and stays enabled,
  // 38761 has one too but its update handler disables it, and 38762 has no handler and is
  // disabled.
  body_item->GetContextMenuItem()->UpdateMenu(popup);
  EXPECT_EQ(popup.GetDefaultItem(), 38760);
  EXPECT_TRUE(popup.IsItemEnabled(38760));
  EXPECT_FALSE(popup.IsItemEnabled(38761));
  EXPECT_FALSE(popup.IsItemEnabled(38762));
  delete body_item;
  EXPECT_EQ(body->GetNavigatorItem(), nullptr) << "the item unbinds itself";
  EXPECT_EQ(tree.GetCount(), 1);
  group->Release();
  EXPECT_EQ(group_item.GetObject(), nullptr) << "the object unbinds its item when it goes";
  group_item.RemoveFromTree();
  EXPECT_EQ(tree.GetCount(), 0);
  // The tree is a local of this test, so the global pointer must not outlast it.
  SetNavigatorTreeControl(nullptr);
}

TEST(NavigatorItem, WithoutATreeTheItemIsOnlyBound) {
  SetNavigatorTreeControl(nullptr);
  auto* object = new PlainObject(nullptr, "Observer");
  {
    // The inner block ends the item before its object, so the check after it can see the binding
    // cleared.
    VhCKinetraNavigatorItem item("Label", object, 1);
    ASSERT_TRUE(item.InsertAndBind());
    EXPECT_EQ(item.GetTreeItem(), 0u);
    EXPECT_EQ(object->GetNavigatorItem(), &item);
    item.SetText("ignored");
    VhCContextMenuItem plain;
    EXPECT_FALSE(plain.ExecuteDefaultCommand()) << "no default command";
  }
  EXPECT_EQ(object->GetNavigatorItem(), nullptr);
  object->Release();
}

TEST(ListWrapper, KeepsOrderAndCountsWithoutOwning) {
  int a = 1, b = 2;
  VhCListWrapper<int*> list;
  EXPECT_EQ(list.GetCount(), 0);
  list.AddTail(&a);
  list.AddTail(&b);
  // The list is now a, b, a. Index 1 is b, index 3 is one past the end and gives null, and
  // RemoveAll drops both entries for a, returns 2 and leaves b as the head.
  list.AddTail(&a);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetAt(1), &b);
  EXPECT_EQ(list.GetAt(3), nullptr);
  EXPECT_EQ(list.RemoveAll(&a), 2);
  EXPECT_EQ(list.GetHead(), &b);
  EXPECT_FALSE(list.Contains(&a));
}

}  // namespace
