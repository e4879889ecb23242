/*
 * Drives the toolkit's controls through user-like calls, simulated input and plain setters, then
 * checks both their state and what they told their owner. The controls are created as children of
 * one recording parent, whose answers can also refuse a change, so a test reads its lists after
 * acting and clears them first where older entries would mislead. Message boxes are read from the
 * fixture's responder. Tooltips run on the fixture's clock, which has to be advanced and the queue
 * pumped before a delay takes effect.
 */
#include <set>
#include <string>
#include <vector>

#include "kt/ui/canvas.h"
#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

// A parent that records the notifications of its controls.
class Parent : public Window {
 public:
  // The result is an answer to the control, not just a receipt: 1 to a notification refuses the
  // pending change, 0 lets it go on. Messages that are not recorded go on to the base class.
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_COMMAND) {
      commands.push_back({LoWord(msg.wparam), HiWord(msg.wparam)});
      return 0;
    }
    if (msg.id == WM_NOTIFY) {
      // The header is the first part of a larger record, so the casts below depend on the code
      // having been checked first. Values are copied out here and the record's pointer is not
      // kept.
      const auto* h = reinterpret_cast<const NotifyHeader*>(msg.lparam);
      notifies.push_back(h->code);
      if (h->code == TVN_DELETEITEM) {
        deleted.push_back(reinterpret_cast<const TreeViewNotify*>(h)->old_item.param);
      }
      if (h->code == TVN_BEGINDRAG) {
        drag_point = reinterpret_cast<const TreeViewNotify*>(h)->drag_point;
      }
      // The spin notification is answered before the veto set is looked at, so putting
      // UDN_DELTAPOS into that set has no effect; tests set veto_spin instead.
      if (h->code == UDN_DELTAPOS) return veto_spin ? 1 : 0;
      return veto.count(h->code) ? 1 : 0;
    }
    // Both axes land in one list, as scroll code and position, so a test cannot tell from it which
    // of the two messages came.
    if (msg.id == WM_HSCROLL || msg.id == WM_VSCROLL) {
      scrolls.push_back({LoWord(msg.wparam), HiWord(msg.wparam)});
      return 0;
    }
    if (msg.id == kColorWellNotifyMessage) {
      color = reinterpret_cast<const ColorWellRecord*>(msg.lparam)->color;
      return 0;
    }
    return Window::WindowProc(msg);
  }
  // Pairs of control id and notification code, oldest first.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;
  std::vector<std::uint32_t> notifies;
  // Item data of deleted tree items in order of arrival, which lets a test check the order of
  // deletion.
  std::vector<std::uintptr_t> deleted;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scrolls;
  // Codes answered with 1. It stays in force until a test clears it, so a forgotten entry would
  // refuse later steps too.
  std::set<std::uint32_t> veto;
  bool veto_spin = false;
  Point drag_point;
  ColorRef color = 0;
};

// The parent is a member of the fixture while the controls are locals of the test bodies, so the
// controls are destroyed before their parent.
class ControlsTest : public UiTest {
 protected:
  ControlsTest() { parent_.Create("Dlg", "", WS_VISIBLE, {0, 0, 400, 400}, 0); }
  Parent parent_;
};

// Sorted without regard to case, the items are "<None>", "beta", "Beta2", "File : run.mdf" and
// "Wirefeed : port 4000", at 0 to 4. The expected indexes below rest on this order.
TEST_F(ControlsTest, ComboPrefixFindIgnoresCaseAndWraps) {
  ComboBox combo;
  combo.Create(CBS_DROPDOWNLIST | CBS_SORT | WS_VISIBLE, {0, 0, 100, 100}, parent_.GetHandle(),
               6241);
  for (const char* s : {"Wirefeed : port 4000", "File : run.mdf", "beta", "Beta2", "<None>"}) {
    // AddString returns the place where sorting put the item, so the data must be set before a
    // later insertion shifts it. The first string goes in at 0 and ends at 4, still carrying its
    // length, 20.
    combo.SetItemData(combo.AddString(s), static_cast<std::uintptr_t>(std::string(s).size()));
  }
  ASSERT_EQ(combo.GetLBText(0), "<None>");
  EXPECT_EQ(combo.GetLBText(1), "beta");
  EXPECT_EQ(combo.GetItemData(4), std::string("Wirefeed : port 4000").size())
      << "data moves with items";
  struct Case {
    int start;
    std::string prefix;
    int expected;
  };
  // The search begins after the start index and comes to the start item last. From 2, "BETA"
  // passes 3, 4 and 0 and matches at 1. A start of 10, beyond the end, searches from the top as -1
  // does, and an empty prefix matches the first item.
  const std::vector<Case> cases = {
      {-1, "b", 1},      {1, "B", 2},      {2, "BETA", 1},  // wraps around
      {-1, "file", 3},   {-1, "wire", 4},  {-1, "x", CB_ERR},
      {-1, "<none>", 0}, {10, "beta2", 2}, {-1, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(combo.FindString(c.start, c.prefix), c.expected) << c.start << " " << c.prefix;
  }
  // An exact search still ignores case but needs the whole text, so "Beta2" would not do.
  EXPECT_EQ(combo.FindStringExact(-1, "BETA"), 1);
  EXPECT_EQ(combo.SelectString(-1, "fi"), 3);
  EXPECT_EQ(combo.GetWindowText(), "File : run.mdf");
  // The result is the number of items left, 5 - 1 = 4. The selected item was at 3, behind the
  // deleted one, so its index drops to 2.
  EXPECT_EQ(combo.DeleteString(1), 4);
  EXPECT_EQ(combo.GetCurSel(), 2) << "selection follows the deletion";
  EXPECT_EQ(combo.DeleteString(9), CB_ERR);
  EXPECT_TRUE(combo.UserSelect(0));
  EXPECT_EQ(parent_.commands.back(),
            (std::pair<std::uint32_t, std::uint32_t>{6241, CBN_SELCHANGE}));
  combo.EnableWindow(false);
  EXPECT_FALSE(combo.UserSelect(1));
}

// Builds a small tree, then checks that the selected state bit and the caret are separate things,
// and in which order selecting an item notifies the parent.
TEST_F(ControlsTest, TreeItemsStatesAndNavigation) {
  TreeCtrl tree;
  tree.Create(WS_VISIBLE | TVS_LINESATROOT, {0, 0, 200, 300}, parent_.GetHandle(), 2);
  TreeItem views = tree.InsertItem("Views", 4, 4);
  TreeItem left = tree.InsertItem("Top Left", 3, 3, views);
  TreeItem right = tree.InsertItem("Top Right", 3, 3, views);
  TreeItem first = tree.InsertItem("Alpha", 0, 0, views, TVI_FIRST);
  TreeItem sorted = tree.InsertItem("Bottom", 0, 0, views, TVI_SORT);
  // TVI_FIRST puts Alpha ahead of the two existing children; TVI_SORT then places Bottom by its
  // text, between Alpha and Top Left.
  EXPECT_EQ(tree.GetChildren(views), (std::vector<TreeItem>{first, sorted, left, right}));
  // An unknown parent handle gives 0 and adds nothing, which the dump at the end confirms.
  EXPECT_EQ(tree.InsertItem("x", 0, 0, 0xBADBAD), 0u);
  EXPECT_EQ(tree.GetParentItem(left), views);
  EXPECT_EQ(tree.GetNextSiblingItem(left), right);
  EXPECT_EQ(tree.GetPrevSiblingItem(first), 0u);
  EXPECT_TRUE(tree.SetItemData(left, 42));
  EXPECT_EQ(tree.GetItemData(left), 42u);

  // The last argument masks the bits to change. The next call touches the selected bit alone, so
  // overlay 3 is still there afterwards.
  tree.SetItemState(left, IndexToOverlayMask(3), TVIS_OVERLAYMASK);
  tree.SetItemState(left, TVIS_SELECTED, TVIS_SELECTED);
  EXPECT_EQ(tree.GetSelectedItem(), 0u) << "the state bit does not move the caret";
  EXPECT_EQ(tree.GetItemState(left, TVIS_OVERLAYMASK), IndexToOverlayMask(3));

  parent_.notifies.clear();
  EXPECT_TRUE(tree.SelectItem(right));
  EXPECT_EQ(tree.GetSelectedItem(), right);
  EXPECT_TRUE(tree.GetItemState(views, TVIS_EXPANDED)) << "selecting shows the item";
  // The parent is asked about the selection before anything changes. Views is still collapsed, so
  // it is expanded on the way, and the selection is reported last.
  EXPECT_EQ(parent_.notifies, (std::vector<std::uint32_t>{TVN_SELCHANGING, TVN_ITEMEXPANDING,
                                                          TVN_ITEMEXPANDED, TVN_SELCHANGED}));
  parent_.veto = {TVN_SELCHANGING};
  EXPECT_FALSE(tree.SelectItem(left));
  EXPECT_EQ(tree.GetSelectedItem(), right);
  // Collapsing asks with the same notification as expanding, so this one code refuses it as well.
  parent_.veto = {TVN_ITEMEXPANDING};
  EXPECT_FALSE(tree.Expand(views, TVE_COLLAPSE));
  parent_.veto.clear();
  // Top Left is still marked selected because its bit was set by hand; moving the caret to Top
  // Right did not clear it. The caret mark tells which item GetSelectedItem returns.
  EXPECT_EQ(tree.DumpItems(),
            "Views [img 4/4] expanded\n"
            "  Alpha [img 0/0]\n"
            "  Bottom [img 0/0]\n"
            "  Top Left [img 3/3] selected overlay=3\n"
            "  Top Right [img 3/3] selected caret\n");
}

// Rows are 16 high, so y = 20 falls in the second row and y = 40 lies below the last of the two.
TEST_F(ControlsTest, TreeHitTestClickDragAndRects) {
  TreeCtrl tree;
  tree.Create(WS_VISIBLE, {0, 0, 200, 300}, parent_.GetHandle(), 2);
  TreeItem a = tree.InsertItem("Observers");
  TreeItem b = tree.InsertItem("Free1", a);
  tree.Expand(a, TVE_EXPAND);
  std::uint32_t flags = 0;
  EXPECT_EQ(tree.HitTest({30, 20}, &flags), b);
  EXPECT_EQ(flags, TVHT_ONITEMLABEL);
  EXPECT_EQ(tree.HitTest({5, 40}, &flags), 0u);
  EXPECT_EQ(flags, TVHT_NOWHERE);
  Rect text;
  ASSERT_TRUE(tree.GetItemRect(b, text, true));
  // Without lines at the root, a child's label starts one indent in. Its width comes from the five
  // characters of "Free1" plus 4.
  EXPECT_EQ(text, Rect::FromSize(TreeCtrl::kIndent, 16, 5 * TreeCtrl::kCharWidth + 4, 16));

  parent_.notifies.clear();
  SimulateMouse(tree.GetHandle(), WM_LBUTTONDOWN, {30, 20});
  SimulateMouse(tree.GetHandle(), WM_LBUTTONUP, {30, 20});
  EXPECT_EQ(tree.GetSelectedItem(), b);
  EXPECT_EQ(GetFocus(), tree.GetHandle());
  EXPECT_EQ(parent_.notifies.back(), NM_CLICK);
  // The point (5, 2) is in the first row, on the expanded root item, so the toggle collapses it.
  SimulateMouse(tree.GetHandle(), WM_LBUTTONDBLCLK, {5, 2});
  EXPECT_FALSE(tree.GetItemState(a, TVIS_EXPANDED)) << "a double click toggles";

  EXPECT_TRUE(tree.UserBeginDrag(a, {7, 3}));
  EXPECT_EQ(parent_.notifies.back(), TVN_BEGINDRAG);
  EXPECT_EQ(parent_.drag_point, (Point{7, 3}));
}

// A tree that handles its own delete notifications (reflection), as a navigator does.
class ReflectingTree : public TreeCtrl {
 public:
  // The cast holds because the map below registers this handler for TVN_DELETEITEM alone, whose
  // record is a TreeViewNotify.
  void OnDeleteItem(const NotifyHeader& h, LResult&) {
    forgotten.push_back(reinterpret_cast<const TreeViewNotify&>(h).old_item.param);
  }
  const MessageMap& GetMessageMap() const override {
    // The map is built on the base class's map, so the tree's own message handling stays in place.
    // Being static, it is made once and shared by all objects of the class.
    static const MessageMap map = MessageMap(&TreeCtrl::GetMessageMap())
                                      .ReflectNotify(TVN_DELETEITEM, &ReflectingTree::OnDeleteItem);
    return map;
  }
  std::vector<std::uintptr_t> forgotten;
};

// The drop highlight is held by one item at a time and is independent of the caret: moving it
// clears the old item's state bit, a failed call leaves it alone, and deleting the item resets it
// to 0.
TEST_F(ControlsTest, TreeDropHighlightFollowsTheTargetAndGoesWithItsItem) {
  TreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE, {0, 0, 200, 200}, parent_.GetHandle(), 7));
  const TreeItem a = tree.InsertItem("A");
  const TreeItem b = tree.InsertItem("B");
  EXPECT_EQ(tree.GetDropHilightItem(), 0u);
  EXPECT_TRUE(tree.SelectDropTarget(a));
  EXPECT_EQ(tree.GetItemState(a, TVIS_DROPHILITED), TVIS_DROPHILITED);
  EXPECT_TRUE(tree.SelectDropTarget(b));
  EXPECT_EQ(tree.GetItemState(a, TVIS_DROPHILITED), 0u);
  EXPECT_EQ(tree.GetDropHilightItem(), b);
  EXPECT_FALSE(tree.SelectDropTarget(0x7777)) << "no such item";
  EXPECT_EQ(tree.GetDropHilightItem(), b);
  EXPECT_EQ(tree.GetSelectedItem(), 0u) << "the caret does not move";
  tree.DeleteItem(b);
  EXPECT_EQ(tree.GetDropHilightItem(), 0u);
}

TEST_F(ControlsTest, ListControlImagesColumnFormatsAndGridLines) {
  ListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, {0, 0, 200, 200}, parent_.GetHandle(), 8));
  ImageList images(16, 16);
  // Setting a list returns the one it replaces, here none. The small and normal lists are separate
  // slots, so the normal one stays empty.
  EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
  EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &images);
  EXPECT_EQ(list.GetImageList(LVSIL_NORMAL), nullptr);
  list.InsertColumn(0, "Value", 60, LVCFMT_RIGHT);
  list.InsertColumn(1, "Name", 80);
  EXPECT_EQ(list.GetColumnFormat(0), LVCFMT_RIGHT);
  EXPECT_EQ(list.GetColumnFormat(1), LVCFMT_LEFT);
  EXPECT_EQ(list.InsertItem(0, "1.0", 2), 0);
  EXPECT_EQ(list.GetItemImage(0), 2);
  // A row that does not exist gives -1 rather than an image index.
  EXPECT_EQ(list.GetItemImage(5), -1);
  // The result is the previous style, 0 on a new control; the new one is read back below.
  EXPECT_EQ(list.SetExtendedStyle(LVS_EX_GRIDLINES), 0u);
  EXPECT_EQ(list.GetExtendedStyle(), LVS_EX_GRIDLINES);
}

// The item data 1, 2 and 3 follow the depth from root to grandchild, so the recorded order shows
// that a subtree is deleted from the bottom up.
TEST_F(ControlsTest, TreeDeleteSendsNotificationsChildrenFirst) {
  TreeCtrl tree;
  tree.Create(WS_VISIBLE, {0, 0, 200, 300}, parent_.GetHandle(), 2);
  TreeItem root = tree.InsertItem("Scene");
  TreeItem child = tree.InsertItem("Body", root);
  TreeItem grandchild = tree.InsertItem("Part", child);
  TreeItem other = tree.InsertItem("Other");
  tree.SetItemData(root, 1);
  tree.SetItemData(child, 2);
  tree.SetItemData(grandchild, 3);
  tree.SetItemData(other, 4);
  tree.SelectItem(child);
  EXPECT_TRUE(tree.DeleteItem(root));
  EXPECT_EQ(parent_.deleted, (std::vector<std::uintptr_t>{3, 2, 1}));
  // The caret was on the deleted child. It goes to no item rather than to the remaining "Other".
  EXPECT_EQ(tree.GetSelectedItem(), 0u);
  EXPECT_FALSE(tree.ItemExists(grandchild));
  EXPECT_EQ(tree.GetCount(), 1);
  EXPECT_FALSE(tree.DeleteItem(root));
  tree.DeleteAllItems();
  EXPECT_EQ(tree.GetCount(), 0);

  ReflectingTree own;
  own.Create(WS_VISIBLE, {0, 0, 100, 100}, parent_.GetHandle(), 3);
  // Drops the records of the first tree, so that the empty check below speaks for the reflecting
  // tree alone.
  parent_.deleted.clear();
  TreeItem x = own.InsertItem("x");
  own.SetItemData(x, 9);
  own.DeleteItem(x);
  EXPECT_EQ(own.forgotten, (std::vector<std::uintptr_t>{9}));
  EXPECT_TRUE(parent_.deleted.empty()) << "a reflected handler consumes the notification";
}

// WS_GROUP starts a new group at the button that has it, in creation order: A and B form one group
// and C begins the next. Clicking B last therefore clears A and leaves C checked.
TEST_F(ControlsTest, ButtonsAndRadioGroups) {
  Button a, b, c, push;
  a.Create("A", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {}, parent_.GetHandle(), 1);
  b.Create("B", WS_VISIBLE | BS_AUTORADIOBUTTON, {}, parent_.GetHandle(), 2);
  c.Create("C", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {}, parent_.GetHandle(), 3);
  push.Create("Go", WS_VISIBLE, {0, 0, 50, 20}, parent_.GetHandle(), 4);
  a.Click();
  c.Click();
  b.Click();
  EXPECT_EQ(a.GetCheck(), 0);
  EXPECT_EQ(b.GetCheck(), 1);
  EXPECT_EQ(c.GetCheck(), 1) << "another group";
  parent_.commands.clear();
  SimulateMouse(push.GetHandle(), WM_LBUTTONDOWN, {5, 5});
  SimulateMouse(push.GetHandle(), WM_LBUTTONUP, {5, 5});
  // Comparing the whole list proves that a press and release give exactly one click notification,
  // not one for each half.
  EXPECT_EQ(parent_.commands,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, BN_CLICKED}}));
  push.EnableWindow(false);
  EXPECT_FALSE(push.Click());
}

TEST_F(ControlsTest, AButtonShownPressedStaysPressedAndCarriesItsIcon) {
  Button push;
  push.Create("", WS_VISIBLE | BS_OWNERDRAW, {0, 0, 18, 16}, parent_.GetHandle(), 38968);
  EXPECT_EQ(push.GetState(), 0);
  push.SetState(true);
  // The message and the accessor must report the same state, as code may use either.
  EXPECT_EQ(push.SendMessage(BM_GETSTATE, 0, 0), BST_PUSHED);
  EXPECT_EQ(push.DescribeState(), "pressed");
  // A click does not release it: only BM_SETSTATE does.
  SimulateMouse(push.GetHandle(), WM_LBUTTONDOWN, {5, 5});
  SimulateMouse(push.GetHandle(), WM_LBUTTONUP, {5, 5});
  EXPECT_EQ(push.GetState(), BST_PUSHED);
  push.SetState(false);
  EXPECT_EQ(push.GetState(), 0);
  Icon first;
  Icon second;
  EXPECT_EQ(push.SetButtonIcon(&first), nullptr);
  // As with image lists, the setter hands back the icon it replaces, so a caller can get hold of
  // the old one.
  EXPECT_EQ(push.SetButtonIcon(&second), &first);
  EXPECT_EQ(push.SendMessage(BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LResult>(&second));
  // An image type of 0 is not IMAGE_ICON: the call returns 0 and the second icon stays in place.
  EXPECT_EQ(push.SendMessage(BM_SETIMAGE, 0, reinterpret_cast<LParam>(&first)), 0) << "only icons";
  EXPECT_EQ(push.GetButtonIcon(), &second);
}

// A text set by the program notifies the parent just as typing would. Read-only blocks the user's
// typing and leaves the text as it was.
TEST_F(ControlsTest, EditNotifiesChangesAndKeepsReadOnly) {
  Edit edit;
  edit.Create(WS_VISIBLE, {}, parent_.GetHandle(), 6279);
  parent_.commands.clear();
  edit.SetWindowText("12");
  EXPECT_EQ(parent_.commands.back(), (std::pair<std::uint32_t, std::uint32_t>{6279, EN_CHANGE}));
  edit.SetReadOnly(true);
  EXPECT_FALSE(edit.UserType("13"));
  EXPECT_EQ(edit.GetWindowText(), "12");
  edit.SetReadOnly(false);
  // The edit must hold the focus first, or moving it to the parent would take nothing away and no
  // EN_KILLFOCUS would come.
  edit.SetFocus();
  SetFocus(parent_.GetHandle());
  EXPECT_EQ(parent_.commands.back(), (std::pair<std::uint32_t, std::uint32_t>{6279, EN_KILLFOCUS}));
}

// Sorting puts Bike, Car and Truck at 0, 1 and 2. In a multiple-selection box a click toggles its
// item, so the second click on 0 leaves Truck alone selected, and there is no single current
// selection to return.
TEST_F(ControlsTest, ListBoxAndListControl) {
  ListBox multi;
  multi.Create(WS_VISIBLE | LBS_MULTIPLESEL | LBS_SORT, {}, parent_.GetHandle(), 6709);
  multi.AddString("Car");
  multi.AddString("Bike");
  multi.AddString("Truck");
  multi.UserClick(0);
  multi.UserClick(2);
  EXPECT_EQ(multi.GetSelItems(), (std::vector<int>{0, 2}));
  EXPECT_EQ(multi.GetText(0), "Bike");
  multi.UserClick(0);
  EXPECT_EQ(multi.GetSelCount(), 1);
  EXPECT_EQ(multi.GetCurSel(), LB_ERR);

  ListCtrl list;
  list.Create(WS_VISIBLE | LVS_REPORT, {0, 0, 200, 100}, parent_.GetHandle(), 6527);
  list.InsertColumn(0, "Observers", 180);
  list.InsertColumn(1, "Body", 50);
  EXPECT_EQ(list.InsertItem(0, "Free1"), 0);
  // Position 5 lies past the end of a list with one row, so the row is appended and its real
  // index, 1, is returned.
  EXPECT_EQ(list.InsertItem(5, "Free2"), 1);
  list.SetItemText(1, 1, "Car");
  // Two columns exist, 0 and 1, so text for column 2 is refused.
  EXPECT_FALSE(list.SetItemText(1, 2, "x"));
  EXPECT_EQ(list.GetItemText(1, 1), "Car");
  list.UserSelect(1);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(parent_.notifies.back(), LVN_ITEMCHANGED);
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
}

// Checks four controls that hold a position: how they limit it, and for the tab and spin controls
// how the parent can refuse a change.
TEST_F(ControlsTest, TabSliderSpinProgress) {
  TabCtrl tabs;
  tabs.Create(WS_VISIBLE, {}, parent_.GetHandle(), 6208);
  tabs.InsertItem(0, "&Offset", 6202);
  tabs.InsertItem(1, "&Projection", 6207);
  EXPECT_EQ(tabs.GetCurSel(), 0);
  parent_.veto = {TCN_SELCHANGING};
  EXPECT_FALSE(tabs.UserSelect(1));
  parent_.veto.clear();
  EXPECT_TRUE(tabs.UserSelect(1));
  EXPECT_EQ(tabs.GetItemData(tabs.GetCurSel()), 6207u);
  // The selected tab was at 1. With the tab before it gone, the same tab is now at 0.
  tabs.DeleteItem(0);
  EXPECT_EQ(tabs.GetCurSel(), 0);

  SliderCtrl slider;
  slider.Create(WS_VISIBLE, {}, parent_.GetHandle(), 6577);
  slider.SetRange(0, 100);
  slider.UserDrag(140);
  EXPECT_EQ(slider.GetPos(), 100);
  // The drag to 140 is limited to 100 before the parent hears of it, so the scroll message already
  // carries the allowed position. The release follows as a separate notification.
  EXPECT_EQ(parent_.scrolls.front(), (std::pair<std::uint32_t, std::uint32_t>{SB_THUMBTRACK, 100}));
  EXPECT_EQ(parent_.notifies.back(), NM_RELEASEDCAPTURE);
  parent_.scrolls.clear();
  slider.UserStep(-1);
  EXPECT_EQ(parent_.scrolls.front().first, SB_LINELEFT);

  Edit buddy;
  buddy.Create(WS_VISIBLE, {}, parent_.GetHandle(), 6655);
  SpinButtonCtrl spin;
  spin.Create(WS_VISIBLE | UDS_SETBUDDYINT, {}, parent_.GetHandle(), 6681);
  spin.SetRange(0, 10);
  spin.SetBuddy(buddy.GetHandle());
  spin.SetPos(5);
  EXPECT_TRUE(spin.UserSpin(1));
  EXPECT_EQ(spin.GetPos(), 6);
  EXPECT_EQ(buddy.GetWindowText(), "6");
  spin.SetPos(10);
  // A spin at the limit still counts as accepted, though the position stays at 10. False is the
  // answer to a refusal by the parent, as shown next.
  EXPECT_TRUE(spin.UserSpin(1));
  EXPECT_EQ(spin.GetPos(), 10) << "clamped";
  parent_.veto_spin = true;
  EXPECT_FALSE(spin.UserSpin(-1));
  EXPECT_EQ(spin.GetPos(), 10);

  ProgressCtrl progress;
  progress.Create(WS_VISIBLE, {}, parent_.GetHandle(), 1);
  progress.SetRange(0, 25);
  progress.SetPos(30);
  EXPECT_EQ(progress.GetPos(), 25);
}

TEST_F(ControlsTest, NumericEditBoundsFormatStepAndErrorMessage) {
  VHCDoubleEdit edit;
  edit.Create(WS_VISIBLE, {}, parent_.GetHandle(), 6582);
  edit.SetRange(1, 80000);
  edit.SetFormat("%.0f");
  edit.SetStep(1);
  edit.EnableErrorHandling(true, parent_.GetHandle());
  // 250.4 is shown as "250" because the format has no decimals.
  edit.SetValue(250.4);
  EXPECT_EQ(edit.GetWindowText(), "250");
  EXPECT_FALSE(edit.HasError());
  struct Case {
    std::string text;
    bool error;
  };
  // Both ends of the range are allowed. Spaces around a number and an exponent are accepted; an
  // empty text and "nan" are errors.
  for (const auto& c : std::vector<Case>{{"0", true},
                                         {"80000", false},
                                         {"80001", true},
                                         {"abc", true},
                                         {" 12 ", false},
                                         {"1e3", false},
                                         {"", true},
                                         {"nan", true}}) {
    // Passing false asks without a message box. Five of these texts are wrong, yet the count
    // checked after the loop is one, from the later call that does report.
    edit.SetWindowText(c.text);
    EXPECT_EQ(edit.HasError(false), c.error) << c.text;
  }
  edit.SetWindowText("0");
  EXPECT_TRUE(edit.HasError());
  ASSERT_EQ(responder_.message_boxes.size(), 1u);
  EXPECT_EQ(responder_.message_boxes[0].text, "Please enter a number between 1 and 80000.");
  edit.EnableErrorHandling(false);
  EXPECT_TRUE(edit.HasError());
  EXPECT_EQ(responder_.message_boxes.size(), 1u) << "no message with error handling off";

  // One step up gives 80000.6, beyond the maximum, so the result is held at 80000.
  edit.SetWindowText("79999.6");
  SimulateKeyStroke(edit.GetHandle(), VK_UP);
  EXPECT_EQ(edit.GetWindowText(), "80000") << "stepped and clamped";
  edit.SetFormat("%s%s%n");  // a hostile format falls back to a safe one
  edit.SetValue(3.5);
  EXPECT_EQ(edit.GetWindowText(), "3.5");
  // A value that rounds to zero shows no sign; other negative values keep theirs.
  struct Shown {
    const char* format;
    double value;
    const char* text;
  };
  // The sign depends on the rounded text: -0.04 with one decimal becomes "0.0", while -0.06
  // becomes "-0.1". The range of 1 to 80000 is still set, so -10.0 also shows that SetValue does
  // not force a value into it.
  for (const Shown& c :
       {Shown{"%.1f", -0.0, "0.0"}, Shown{"%.1f", -0.04, "0.0"}, Shown{"%.3f", -1e-9, "0.000"},
        Shown{"%.0f", -0.3, "0"}, Shown{"%.1f", -0.06, "-0.1"}, Shown{"%.1f", -10.0, "-10.0"}}) {
    edit.SetFormat(c.format);
    edit.SetValue(c.value);
    EXPECT_EQ(edit.GetWindowText(), c.text) << c.format << " " << c.value;
  }
}

// The palette has 3 by 2 places but two colours, so entry 1 exists and entry 7 does not. The last
// argument of SetPalette turns off the button for other colours, which makes a free choice fail.
TEST_F(ControlsTest, ColorWellNotifiesTheParentWithItsRecord) {
  VHCColorWell well;
  well.Create(WS_VISIBLE, {}, parent_.GetHandle(), 6579);
  well.SetPalette(3, 2, {Rgb(255, 255, 255), Rgb(255, 50, 50)}, false);
  well.SetUndefined(true);
  ASSERT_TRUE(well.UserChoosePaletteEntry(1).has_value());
  EXPECT_EQ(parent_.color, Rgb(255, 50, 50));
  EXPECT_EQ(RedOf(parent_.color), 255);
  EXPECT_EQ(BlueOf(parent_.color), 50);
  EXPECT_FALSE(well.UserChooseColor(Rgb(1, 2, 3)).has_value()) << "no other button";
  EXPECT_FALSE(well.UserChoosePaletteEntry(7).has_value());
  EXPECT_TRUE(well.IsUndefined()) << "the owner clears the undefined state";
}

TEST_F(ControlsTest, ImageListMaskAndOverlays) {
  ImageList images(16, 16, 0, 0, 10);
  Bitmap bmp{1, 2, {0, 0, 0, 255, 10, 20, 30, 255}};
  // The mask colour matches the first of the two pixels, whose alpha becomes 0. The second, (10,
  // 20, 30), stays opaque.
  int index = images.Add(bmp, Rgb(0, 0, 0));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(images.GetImage(0)->rgba[3], 0) << "black is transparent";
  EXPECT_EQ(images.GetImage(0)->rgba[7], 255);
  EXPECT_TRUE(images.SetOverlayImage(0, 3));
  EXPECT_EQ(images.GetOverlayImage(3), 0);
  // Image 5 does not exist, so it cannot become an overlay.
  EXPECT_FALSE(images.SetOverlayImage(5, 1));
}

// A window with two tools that relays its messages to its tooltip, as a toolbar does.
class ToolWindow : public Window {
 public:
  // The tooltip sees a message before the default handling. The pointer is null until a test sets
  // it, and messages can come before that, during creation.
  LResult DefWindowProc(const Message& msg) override {
    if (tips != nullptr) tips->RelayEvent(msg);
    return Window::DefWindowProc(msg);
  }
  ToolTipCtrl* tips = nullptr;
};

TEST_F(ControlsTest, ATooltipShowsAfterTheDelayBelowThePointerAndHidesOnLeaveAndClick) {
  // Moves the parent off the screen's origin, so that client and screen coordinates differ and a
  // mix-up would show in the position checks.
  parent_.MoveWindow({100, 50, 500, 450});
  ToolWindow bar;
  ASSERT_TRUE(bar.Create("Bar", "", WS_CHILD | WS_VISIBLE, {0, 0, 200, 30}, parent_.GetHandle()));
  ToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&bar));
  bar.tips = &tips;
  ASSERT_TRUE(tips.AddTool(&bar, "Start", {0, 0, 30, 30}, 1));
  // The two tools meet at x = 30 and end at 60, which leaves the rest of the 200 wide window
  // without a tool.
  ASSERT_TRUE(tips.AddTool(&bar, "Stop", {30, 0, 60, 30}, 2));
  tips.Activate(true);
  // A top-level window of its own (owned by the tool's window), hidden until a tip shows.
  EXPECT_EQ(tips.GetStyle() & WS_CHILD, 0u);
  EXPECT_NE(tips.GetStyle() & WS_POPUP, 0u);
  EXPECT_EQ(tips.GetOwnerHandle(), bar.GetHandle());
  EXPECT_FALSE(tips.IsWindowVisible());

  // Advancing the clock only makes the timers due; pumping the messages delivers them.
  const auto wait = [&](std::uint32_t ms) {
    clock_.AdvanceMilliseconds(ms);
    PumpMessages();
  };
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {10, 12});
  wait(ToolTipCtrl::kDefaultInitialMs - 10);
  EXPECT_FALSE(tips.IsWindowVisible()) << "before the delay";
  // Moves within the tool do not start the delay again.
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {14, 12});
  // Now 10 ms past the delay counted from the first move, but just 20 ms after the second. The tip
  // would still be hidden if the second move had started the delay again.
  wait(20);
  ASSERT_TRUE(tips.IsWindowVisible());
  EXPECT_EQ(tips.GetShownTool(), 1u);
  EXPECT_EQ(tips.GetWindowText(), "Start");
  // Below the pointer, in screen coordinates.
  const Point pointer = bar.ClientToScreen(Point{14, 12});
  // The tip is placed by the latest pointer position, x = 14, not by the 10 where the pointer
  // entered.
  EXPECT_EQ(tips.GetWindowRect().left, pointer.x);
  EXPECT_EQ(tips.GetWindowRect().top, pointer.y + ToolTipCtrl::kOffsetBelowPointer);
  Canvas canvas;
  PaintWindow(tips.GetHandle(), canvas);
  int ink = 0;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const ColorRef c = canvas.GetPixel(x, y);
      // Counts dark pixels, those whose three colour parts add up to less than 200.
      ink += RedOf(c) + GreenOf(c) + BlueOf(c) < 200 ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 20) << "the text is drawn";

  // The pop-up time ends the tip; it comes back only after the pointer left the tool.
  wait(ToolTipCtrl::kDefaultAutoPopMs + 1);
  EXPECT_FALSE(tips.IsWindowVisible());
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {15, 12});
  wait(ToolTipCtrl::kDefaultInitialMs + 1);
  EXPECT_FALSE(tips.IsWindowVisible());

  // The second tool: its own delay and text.
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {40, 12});
  wait(ToolTipCtrl::kDefaultInitialMs + 1);
  ASSERT_TRUE(tips.IsWindowVisible());
  EXPECT_EQ(tips.GetWindowText(), "Stop");
  // A click hides it, and it stays hidden while the pointer stays on the tool.
  SimulateMouse(bar.GetHandle(), WM_LBUTTONDOWN, {40, 12});
  SimulateMouse(bar.GetHandle(), WM_LBUTTONUP, {40, 12});
  EXPECT_FALSE(tips.IsWindowVisible());
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {41, 12});
  wait(ToolTipCtrl::kDefaultInitialMs + 1);
  EXPECT_FALSE(tips.IsWindowVisible());

  // Leaving the window hides a shown tip and cancels a pending one.
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {10, 12});
  // Going to the other tool ends the suppression that the click caused.
  wait(ToolTipCtrl::kDefaultInitialMs + 1);
  ASSERT_TRUE(tips.IsWindowVisible());
  EXPECT_TRUE(SimulateMouseLeave(bar.GetHandle()));
  EXPECT_FALSE(tips.IsWindowVisible());
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {10, 12});
  wait(100);
  EXPECT_TRUE(SimulateMouseLeave(bar.GetHandle()));
  // Together with the 100 ms before the leave, this goes past the delay, so a timer that had not
  // been cancelled would have shown the tip.
  wait(ToolTipCtrl::kDefaultInitialMs);
  EXPECT_FALSE(tips.IsWindowVisible());
  // Off the tools (inside the window): no tip.
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {150, 12});
  wait(ToolTipCtrl::kDefaultInitialMs + 1);
  EXPECT_FALSE(tips.IsWindowVisible());
}

// An automatic time of 2000 ms gives a first delay of 2000 and a display time of 20000. The waits
// of 1999 + 2 and 19999 + 2 check just before and just after both limits.
TEST_F(ControlsTest, TooltipDelaysFollowTheAutomaticTimeAndAnInactiveTipStaysHidden) {
  ToolWindow bar;
  ASSERT_TRUE(bar.Create("Bar", "", WS_CHILD | WS_VISIBLE, {0, 0, 200, 30}, parent_.GetHandle()));
  ToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&bar));
  bar.tips = &tips;
  ASSERT_TRUE(tips.AddTool(&bar, "Whole window", {}, 7));  // an empty rectangle: the client area
  tips.SetDelayTime(TTDT_AUTOMATIC, 2000);
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {150, 20});
  clock_.AdvanceMilliseconds(3000);
  PumpMessages();
  EXPECT_FALSE(tips.IsWindowVisible()) << "not active";
  tips.Activate(true);
  // The pointer has been resting on the tool, so it must leave first for the next move to count as
  // entering and start the delay.
  SimulateMouse(bar.GetHandle(), WM_MOUSELEAVE, {});
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {150, 20});
  clock_.AdvanceMilliseconds(1999);
  PumpMessages();
  EXPECT_FALSE(tips.IsWindowVisible());
  clock_.AdvanceMilliseconds(2);
  PumpMessages();
  ASSERT_TRUE(tips.IsWindowVisible());
  EXPECT_EQ(tips.GetWindowText(), "Whole window");
  clock_.AdvanceMilliseconds(19999);
  PumpMessages();
  EXPECT_TRUE(tips.IsWindowVisible()) << "ten times the automatic time";
  clock_.AdvanceMilliseconds(2);
  PumpMessages();
  EXPECT_FALSE(tips.IsWindowVisible());
  // A removed tool's tip goes with it.
  SimulateMouse(bar.GetHandle(), WM_MOUSELEAVE, {});
  SimulateMouse(bar.GetHandle(), WM_MOUSEMOVE, {150, 20});
  clock_.AdvanceMilliseconds(2001);
  PumpMessages();
  ASSERT_TRUE(tips.IsWindowVisible());
  EXPECT_TRUE(tips.DelTool(7));
  EXPECT_FALSE(tips.IsWindowVisible());
  // The tool is already gone, so removing it a second time reports failure.
  EXPECT_FALSE(tips.DelTool(7));
}

}  // namespace
}  // namespace kt::ui
