// The controls used as a user uses them: mouse and keys through the input simulation (the same
// messages the display's presenter posts), and what the controls' owners hear of it.
#include "kt/ui/input.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"
#include "kt/ui/canvas.h"
#include "kt/ui/draw.h"
#include "kt/ui/modal.h"
#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

// A parent that records its controls' notifications and scroll messages.
class Owner : public Window {
 public:
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_COMMAND) {
      commands.push_back({LoWord(msg.wparam), HiWord(msg.wparam)});
      return 0;
    }
    if (msg.id == WM_NOTIFY) {
      const auto* h = reinterpret_cast<const NotifyHeader*>(msg.lparam);
      notifies.push_back(h->code);
      if (h->code == UDN_DELTAPOS) {
        const auto* n = reinterpret_cast<const UpDownNotify*>(h);
        spins.push_back(n->delta);
      }
      return 0;
    }
    if (msg.id == WM_HSCROLL || msg.id == WM_VSCROLL) {
      scrolls.push_back({LoWord(msg.wparam), HiWord(msg.wparam)});
      return 0;
    }
    return Window::WindowProc(msg);
  }
  int Count(std::uint32_t code) const {
    int n = 0;
    for (std::uint32_t c : notifies) n += c == code ? 1 : 0;
    return n;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;
  std::vector<std::uint32_t> notifies;
  std::vector<int> spins;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scrolls;
};

class InputTest : public UiTest {
 protected:
  InputTest() { owner_.Create("Dlg", "", WS_VISIBLE, {100, 100, 700, 600}, 0); }

  // The handle is taken once: a press can end the window (a combo list closes on its choice).
  void Click(Window& w, Point p) {
    const auto handle = w.GetHandle();
    SimulateMouse(handle, WM_LBUTTONDOWN, p, MK_LBUTTON);
    SimulateMouse(handle, WM_LBUTTONUP, p);
  }
  void Wheel(Window& w, int notches) {
    PostMessage(
        w.GetHandle(), WM_MOUSEWHEEL,
        MakeWParam(0, static_cast<std::uint16_t>(static_cast<std::int16_t>(notches * WHEEL_DELTA))),
        0);
    PumpMessages();
  }
  // Advances the clock past the timers' next round and pumps.
  void Wait(int ms) {
    clock_.AdvanceMilliseconds(static_cast<std::uint32_t>(ms));
    PumpMessages();
  }

  Owner owner_;
};

// A press on a spin's arrow steps once, and again while it is held; its owner hears each step
// (UDN_DELTAPOS) and the buddy shows the position. The wheel and the keys spin too.
TEST_F(InputTest, ASpinStepsWithTheMouseTheWheelAndTheKeys) {
  Edit buddy;
  ASSERT_TRUE(buddy.Create(WS_VISIBLE, {10, 10, 60, 30}, owner_.GetHandle(), 6619));
  SpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY,
                          {60, 10, 76, 30}, owner_.GetHandle(), 6643));
  EXPECT_EQ(spin.GetBuddy(), buddy.GetHandle()) << "the control made before it";
  spin.SetRange(1, 50);
  spin.SetPos(25);
  const Point up{8, 4};
  const Point down{8, 16};
  Click(spin, up);
  EXPECT_EQ(spin.GetPos(), 26);
  EXPECT_EQ(buddy.GetWindowText(), "26");
  EXPECT_EQ(owner_.spins, (std::vector<int>{1}));
  // Held on the lower arrow: one step at once, more as the repeat runs.
  SimulateMouse(spin.GetHandle(), WM_LBUTTONDOWN, down, MK_LBUTTON);
  EXPECT_EQ(spin.GetPos(), 25);
  EXPECT_EQ(spin.GetPressedArrow(), -1);
  Wait(450);
  Wait(100);
  EXPECT_EQ(spin.GetPos(), 23);
  SimulateMouse(spin.GetHandle(), WM_LBUTTONUP, down);
  EXPECT_EQ(spin.GetPressedArrow(), 0);
  Wait(500);
  EXPECT_EQ(spin.GetPos(), 23) << "no more steps once let go";
  // A number typed into the buddy is where the next step starts.
  buddy.SetWindowText("40");
  Wheel(spin, 2);
  EXPECT_EQ(spin.GetPos(), 42);
  // The buddy's Up and Down keys go to the spin.
  SimulateKeyStroke(buddy.GetHandle(), VK_DOWN);
  EXPECT_EQ(spin.GetPos(), 41);
  EXPECT_EQ(buddy.GetWindowText(), "41");
  SimulateKeyStroke(spin.GetHandle(), VK_UP);
  EXPECT_EQ(spin.GetPos(), 42);
}

// The slider's thumb follows the mouse (SB_THUMBTRACK while it moves, then SB_THUMBPOSITION,
// SB_ENDSCROLL and NM_RELEASEDCAPTURE when let go) and looks as before once let go; a click
// beside it pages towards the pointer; the keys step, page and go to the ends.
TEST_F(InputTest, ASliderTakesTheMouseAndTheKeys) {
  SliderCtrl slider;
  ASSERT_TRUE(
      slider.Create(WS_VISIBLE | TBS_AUTOTICKS, {10, 10, 226, 34}, owner_.GetHandle(), 6578));
  slider.SetRange(0, 100);
  slider.SetTicFreq(10);
  slider.SetPos(50);
  Canvas before;
  PaintWindow(slider.GetHandle(), before);
  const Rect thumb = slider.GetThumbRect();
  const Point grab = thumb.Center();
  SimulateMouse(slider.GetHandle(), WM_LBUTTONDOWN, grab, MK_LBUTTON);
  EXPECT_TRUE(slider.IsThumbDragged());
  SimulateMouse(slider.GetHandle(), WM_MOUSEMOVE, {grab.x + 40, grab.y + 3}, MK_LBUTTON);
  const int dragged = slider.GetPos();
  EXPECT_GT(dragged, 65);
  EXPECT_LT(dragged, 75);
  SimulateMouse(slider.GetHandle(), WM_LBUTTONUP, {grab.x + 40, grab.y + 3});
  EXPECT_FALSE(slider.IsThumbDragged());
  EXPECT_EQ(GetCapture(), 0u);
  ASSERT_GE(owner_.scrolls.size(), 3u);
  EXPECT_EQ(owner_.scrolls[0], (std::pair<std::uint32_t, std::uint32_t>{
                                   SB_THUMBTRACK, static_cast<std::uint32_t>(dragged)}));
  EXPECT_EQ(owner_.scrolls[owner_.scrolls.size() - 2],
            (std::pair<std::uint32_t, std::uint32_t>{SB_THUMBPOSITION,
                                                     static_cast<std::uint32_t>(dragged)}));
  EXPECT_EQ(owner_.scrolls.back().first, SB_ENDSCROLL);
  EXPECT_EQ(owner_.notifies.back(), NM_RELEASEDCAPTURE);
  // Let go, the thumb has its normal look again (only its place changed), and the ticks are
  // within the slider (below the thumb).
  slider.SetPos(50);
  SetFocus(0);
  Canvas after;
  PaintWindow(slider.GetHandle(), after);
  EXPECT_EQ(after.Pixels(), before.Pixels());
  const Rect t = slider.GetThumbRect();
  int ticks = 0;
  for (int x = 0; x < after.Width(); ++x) {
    const ColorRef c = after.GetPixel(x, t.bottom + 2);
    ticks += RedOf(c) < 100 && GreenOf(c) < 100 && BlueOf(c) < 100 ? 1 : 0;
  }
  EXPECT_GE(ticks, 11) << "a tick every 10 of 0..100";
  // Beside the thumb: a page (a fifth of the range) towards the pointer.
  owner_.scrolls.clear();
  Click(slider, {t.left - 30, t.Center().y});
  EXPECT_EQ(slider.GetPos(), 30);
  EXPECT_EQ(owner_.scrolls.front().first, SB_PAGELEFT);
  SimulateKeyStroke(slider.GetHandle(), VK_RIGHT);
  EXPECT_EQ(slider.GetPos(), 31);
  SimulateKeyStroke(slider.GetHandle(), VK_NEXT);
  EXPECT_EQ(slider.GetPos(), 51);
  SimulateKeyStroke(slider.GetHandle(), VK_END);
  EXPECT_EQ(slider.GetPos(), 100);
  SimulateKeyStroke(slider.GetHandle(), VK_HOME);
  EXPECT_EQ(slider.GetPos(), 0);
  EXPECT_EQ(owner_.scrolls[owner_.scrolls.size() - 2].first, SB_TOP);
}

// The rows of a list control: a click chooses a row (LVN_ITEMCHANGED, NM_CLICK), a double click
// tells the owner (NM_DBLCLK); the keys move the choice and keep it in view; the wheel and the
// scroll bar scroll, and a click on the bar chooses no row.
TEST_F(InputTest, AListControlsRowsTakeClicksKeysTheWheelAndItsScrollBar) {
  ListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, {10, 10, 310, 210},
                          owner_.GetHandle(), 0x460));
  list.InsertColumn(0, "Name", 200);
  for (int i = 0; i < 30; ++i) list.InsertItem(i, "file" + std::to_string(i));
  const int rows_top = 1 + list.GetHeaderHeight();
  const int row = list.GetRowHeight();
  const int visible = list.GetCountPerPage();
  ASSERT_LT(visible, 30);
  const auto row_point = [&](int shown) { return Point{50, rows_top + shown * row + row / 2}; };
  Click(list, row_point(2));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(owner_.notifies.back(), NM_CLICK);
  EXPECT_GT(owner_.Count(LVN_ITEMCHANGED), 0);
  SimulateMouse(list.GetHandle(), WM_LBUTTONDBLCLK, row_point(2), MK_LBUTTON);
  EXPECT_EQ(owner_.notifies.back(), NM_DBLCLK);
  // The keys: down, to the end (in view), a page up.
  SimulateKeyStroke(list.GetHandle(), VK_DOWN);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
  SimulateKeyStroke(list.GetHandle(), VK_END);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 29);
  EXPECT_EQ(list.GetTopIndex(), 30 - visible);
  SimulateKeyStroke(list.GetHandle(), VK_PRIOR);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 29 - (visible - 1));
  SimulateKeyStroke(list.GetHandle(), VK_HOME);
  EXPECT_EQ(list.GetTopIndex(), 0);
  // The wheel: three rows a notch.
  Wheel(list, -1);
  EXPECT_EQ(list.GetTopIndex(), 3);
  // The scroll bar's lower arrow: one row on, the row under it not chosen.
  const Rect client = list.GetClientRect();
  const Point arrow{client.right - 1 - 8, client.bottom - 1 - 8};
  Click(list, arrow);
  EXPECT_EQ(list.GetTopIndex(), 4);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0) << "a click on the bar chooses no row";
  // The thumb dragged from the top to below the list: the last rows show.
  SimulateKeyStroke(list.GetHandle(), VK_HOME);
  ASSERT_EQ(list.GetTopIndex(), 0);
  const int bar_x = client.right - 1 - 8;
  const int thumb_y = 1 + 17 + 3;  // the thumb's top part, right under the upper arrow
  SimulateMouse(list.GetHandle(), WM_LBUTTONDOWN, {bar_x, thumb_y}, MK_LBUTTON);
  SimulateMouse(list.GetHandle(), WM_MOUSEMOVE, {bar_x, client.bottom + 200}, MK_LBUTTON);
  EXPECT_EQ(list.GetTopIndex(), 30 - visible);
  SimulateMouse(list.GetHandle(), WM_LBUTTONUP, {bar_x, client.bottom + 200});
  EXPECT_EQ(list.GetTopIndex(), 30 - visible);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  // Held on the upper arrow: it repeats.
  SimulateMouse(list.GetHandle(), WM_LBUTTONDOWN, {bar_x, 8}, MK_LBUTTON);
  Wait(450);
  Wait(100);
  Wait(100);
  SimulateMouse(list.GetHandle(), WM_LBUTTONUP, {bar_x, 8});
  EXPECT_LE(list.GetTopIndex(), 30 - visible - 3);
}

// A list box: a click and a double click (LBN_SELCHANGE, LBN_DBLCLK), the keys, the wheel.
TEST_F(InputTest, AListBoxTakesClicksDoubleClicksKeysAndTheWheel) {
  ListBox box;
  ASSERT_TRUE(box.Create(WS_VISIBLE, {10, 10, 160, 110}, owner_.GetHandle(), 6730));
  for (int i = 0; i < 20; ++i) box.AddString("Display " + std::to_string(i));
  const int h = box.GetItemHeight();
  Click(box, {20, 1 + h + h / 2});
  EXPECT_EQ(box.GetCurSel(), 1);
  EXPECT_EQ(owner_.commands.back(), (std::pair<std::uint32_t, std::uint32_t>{6730, LBN_SELCHANGE}));
  SimulateMouse(box.GetHandle(), WM_LBUTTONDBLCLK, {20, 1 + h + h / 2}, MK_LBUTTON);
  EXPECT_EQ(owner_.commands.back(), (std::pair<std::uint32_t, std::uint32_t>{6730, LBN_DBLCLK}));
  SimulateKeyStroke(box.GetHandle(), VK_END);
  EXPECT_EQ(box.GetCurSel(), 19);
  EXPECT_GT(box.GetTopIndex(), 0) << "the choice kept in view";
  SimulateKeyStroke(box.GetHandle(), VK_HOME);
  EXPECT_EQ(box.GetTopIndex(), 0);
  Wheel(box, -1);
  EXPECT_EQ(box.GetTopIndex(), 3);
}

// The tree (the navigator): the wheel scrolls, a click on the scroll bar's arrow scrolls and
// selects nothing, the keys keep the caret in view.
TEST_F(InputTest, ATreeScrollsWithTheWheelTheScrollBarAndTheKeys) {
  TreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                          {0, 0, 200, 100}, owner_.GetHandle(), 1));
  std::vector<TreeItem> items;
  for (int i = 0; i < 20; ++i) items.push_back(tree.InsertItem("Item " + std::to_string(i)));
  const int visible = tree.GetVisibleRowCount();
  ASSERT_EQ(visible, 100 / TreeCtrl::kRowHeight);
  ASSERT_FALSE(tree.GetScrollBarRect().IsEmpty());
  Wheel(tree, -2);
  EXPECT_EQ(tree.GetTopRow(), 6);
  Wheel(tree, 1);
  EXPECT_EQ(tree.GetTopRow(), 3);
  // The lower arrow: one row on; the item beside the arrow is not selected.
  const Rect bar = tree.GetScrollBarRect();
  const Point arrow{bar.left + 8, bar.bottom - 8};
  EXPECT_EQ(tree.HitTest(arrow), 0u);
  Click(tree, arrow);
  EXPECT_EQ(tree.GetTopRow(), 4);
  EXPECT_EQ(tree.GetSelectedItem(), 0u);
  // The keys: Down from the top, then End: the caret at the last row, in view.
  SimulateKeyStroke(tree.GetHandle(), VK_HOME);
  EXPECT_EQ(tree.GetSelectedItem(), items[0]);
  EXPECT_EQ(tree.GetTopRow(), 0);
  for (int i = 0; i < visible + 2; ++i) SimulateKeyStroke(tree.GetHandle(), VK_DOWN);
  EXPECT_EQ(tree.GetSelectedItem(), items[static_cast<std::size_t>(visible + 2)]);
  EXPECT_EQ(tree.GetTopRow(), 3) << "the caret's row stays the last one shown";
  SimulateKeyStroke(tree.GetHandle(), VK_END);
  EXPECT_EQ(tree.GetSelectedItem(), items.back());
  EXPECT_EQ(tree.GetTopRow(), 20 - visible);
  SimulateKeyStroke(tree.GetHandle(), VK_PRIOR);
  EXPECT_EQ(tree.GetSelectedItem(), items[static_cast<std::size_t>(19 - (visible - 1))]);
}

// Entries inserted in a run, each asking to be shown (as the navigator's do while a scene loads),
// end with the last one shown; the rows are walked when they are looked at, not per entry.
// Deletions, a collapse and a row set outright keep the rows filled.
TEST_F(InputTest, ATreeShowsTheLastOfARunOfEntriesAndKeepsItsRowsFilled) {
  TreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                          {0, 0, 200, 100}, owner_.GetHandle(), 1));
  const int visible = tree.GetVisibleRowCount();
  const TreeItem group = tree.InsertItem("Group");
  std::vector<TreeItem> items;
  for (int i = 0; i < 40; ++i) {
    items.push_back(tree.InsertItem("Body " + std::to_string(i), group));
    ASSERT_TRUE(tree.EnsureVisible(items.back()));
  }
  EXPECT_NE(tree.GetItemState(group, TVIS_EXPANDED), 0u) << "expanded at once";
  EXPECT_EQ(tree.GetTopRow(), 41 - visible) << "the group and 40 rows: the last one shown";
  EXPECT_EQ(tree.HitTest({60, (visible - 1) * TreeCtrl::kRowHeight + 2}), items.back());
  // A row set outright wins over a scroll asked for before it.
  tree.EnsureVisible(items.back());
  tree.SetTopRow(2);
  EXPECT_EQ(tree.GetTopRow(), 2);
  tree.EnsureVisible(items.back());
  // The last 30 go: 11 rows are left, the first row shown comes back so that none is empty.
  for (int i = 0; i < 30; ++i) {
    tree.DeleteItem(items.back());
    items.pop_back();
  }
  EXPECT_EQ(tree.GetTopRow(), 11 - visible);
  EXPECT_EQ(tree.HitTest({60, (visible - 1) * TreeCtrl::kRowHeight + 2}), items.back());
  tree.Expand(group, TVE_COLLAPSE);
  EXPECT_EQ(tree.GetTopRow(), 0);
}

// A combo box's open list: below the field (above where the screen has no room), as many rows
// as its dropped height leaves, a scroll bar for the rest; the wheel and the keys scroll it, the
// last item can be chosen; Escape and Enter close only the list.
TEST_F(InputTest, AComboListScrollsAndTakesTheKeysWhileOpen) {
  class Host : public Dialog {
   public:
    Host() {
      DialogLayout layout;
      layout.caption = "Observer";
      layout.style = WS_POPUP | WS_CAPTION;
      layout.rect = {0, 0, 300, 300};
      // The template's height leaves room for eight rows of the list below the field.
      const int field = GetFontMetrics().height + 8;
      const int row = GetFontMetrics().height + 4;
      layout.Add(6233, "ComboBox", "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                 {10, 10, 200, 10 + field + 8 * row});
      layout.Add(IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP, {10, 250, 80, 275});
      layout.Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP, {90, 250, 160, 275});
      SetTemplate(layout);
    }
  };
  Host dialog;
  ASSERT_TRUE(dialog.CreateModeless(0, &owner_));
  dialog.ShowWindow(SW_SHOW);
  auto* combo = dialog.Control<ComboBox>(6233);
  ASSERT_NE(combo, nullptr);
  const char* behaviours[] = {"Free",
                              "Fixed_Inertial",
                              "Fixed_to_Object",
                              "Follow_Driver",
                              "Follow_Driver_Smooth",
                              "Follow_Rotation",
                              "Follow_Translation",
                              "Follow_X_Translation",
                              "Follow_Y_Translation"};
  for (const char* b : behaviours) combo->AddString(b);
  combo->SetCurSel(0);
  Click(*combo, {20, 5});
  ASSERT_TRUE(combo->GetDroppedState());
  Window* list = combo->GetDroppedList();
  const Rect field = combo->GetWindowRect();
  EXPECT_EQ(list->GetWindowRect().top, field.bottom) << "below the field";
  const int rows = combo->GetDroppedVisibleRows();
  ASSERT_EQ(rows, 8) << "fewer rows than items";
  // The wheel over the list: the last rows come into view; the last one chosen by a click.
  Wheel(*list, -1);
  EXPECT_EQ(combo->GetDroppedTopIndex(), 9 - rows);
  const int h = list->GetClientRect().Height() / rows;
  Click(*list, {30, 1 + (rows - 1) * h + h / 2});
  EXPECT_FALSE(combo->GetDroppedState());
  EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "Follow_Y_Translation");
  // Open again: the keys move the choice in the list; Escape closes only the list.
  Click(*combo, {20, 5});
  ASSERT_TRUE(combo->GetDroppedState());
  EXPECT_EQ(combo->GetDroppedTopIndex(), 9 - rows) << "the choice in view";
  SimulateKeyStroke(combo->GetHandle(), VK_HOME);
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(combo->GetDroppedTopIndex(), 0);
  SimulateKeyStroke(combo->GetHandle(), VK_DOWN);
  EXPECT_EQ(combo->GetCurSel(), 1);
  SimulateKeyStroke(combo->GetHandle(), VK_ESCAPE);
  EXPECT_FALSE(combo->GetDroppedState());
  EXPECT_TRUE(dialog.IsWindowVisible()) << "the dialog stays";
  EXPECT_FALSE(dialog.IsEnded());
  // F4 opens it, Enter closes it; Escape with the list closed cancels the dialog as before.
  SimulateKeyStroke(combo->GetHandle(), VK_F4);
  EXPECT_TRUE(combo->GetDroppedState());
  SimulateKeyStroke(combo->GetHandle(), VK_RETURN);
  EXPECT_FALSE(combo->GetDroppedState());
  EXPECT_FALSE(dialog.IsEnded());
  SimulateKeyStroke(combo->GetHandle(), VK_ESCAPE);
  EXPECT_TRUE(dialog.IsEnded());
  dialog.DestroyWindow();
}

TEST_F(InputTest, AComboListOpensAboveItsFieldWhereTheScreenHasNoRoomBelow) {
  SetScreenSize({1024, 768});
  Window top;
  ASSERT_TRUE(top.Create("Dlg", "", WS_VISIBLE, {100, 600, 500, 760}, 0));
  ComboBox combo;
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, {10, 100, 200, 300}, top.GetHandle(), 1));
  for (int i = 0; i < 6; ++i) combo.AddString("Entry " + std::to_string(i));
  combo.ShowDropDown(true);
  ASSERT_TRUE(combo.GetDroppedState());
  const Rect list = combo.GetDroppedList()->GetWindowRect();
  EXPECT_EQ(list.bottom, combo.GetWindowRect().top);
  EXPECT_GE(list.top, 0);
}

// The file dialog with the mouse alone: a double click on a folder's row opens the folder, a
// click on a file's row fills the name, a double click on it chooses the file.
TEST_F(InputTest, TheFileDialogOpensAFolderAndChoosesAFileWithTheMouse) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("kt_file_rows_" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "scenes");
  std::ofstream(base / "scenes" / "demo.xml") << "<Scene/>";
  std::ofstream(base / "top.xml") << "<Scene/>";
  class User : public ScriptedResponder {
   public:
    // The point of the list's row that shows `text` (row centre), or none.
    static std::optional<Point> RowOf(ListCtrl& list, const std::string& text) {
      for (int y = 0; y < list.GetClientRect().bottom; ++y) {
        const int row = list.HitTest({40, y});
        if (row >= 0 && list.GetItemText(row, 0) == text) {
          return Point{40, y + list.GetRowHeight() / 2};
        }
      }
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> OnFileDialog(
        const FileDialogRequest& request) override {
      Window* w = Window::FromHandle(request.window);
      auto* list = w != nullptr ? dynamic_cast<ListCtrl*>(w->GetDlgItem(0x460)) : nullptr;
      if (list == nullptr) return std::nullopt;
      const auto click = [&](Point p, bool twice) {
        SimulateMouse(list->GetHandle(), WM_LBUTTONDOWN, p, MK_LBUTTON);
        SimulateMouse(list->GetHandle(), WM_LBUTTONUP, p);
        if (!twice) return;
        SimulateMouse(list->GetHandle(), WM_LBUTTONDBLCLK, p, MK_LBUTTON);
        SimulateMouse(list->GetHandle(), WM_LBUTTONUP, p);
      };
      const auto folder = RowOf(*list, "scenes");
      if (!folder) return std::nullopt;
      click(*folder, true);
      const auto file = RowOf(*list, "demo.xml");
      if (!file) return std::nullopt;
      click(*file, false);
      name_after_click = w->GetDlgItem(0x480)->GetWindowText();
      click(*file, true);
      return std::nullopt;
    }
    std::string name_after_click;
  } user;
  ScopedResponder scope(user);
  FileDialog open(true, "", "", OFN_FILEMUSTEXIST, "Scenes (*.xml)|*.xml||");
  open.SetInitialFolder(base.string());
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(user.name_after_click, "demo.xml");
  EXPECT_EQ(open.GetPathName(), (base / "scenes" / "demo.xml").string());
  std::filesystem::remove_all(base);
}

// An owner-drawn button that nobody draws shows its icon and its pressed state.
TEST_F(InputTest, AnOwnerDrawnButtonDrawsItsIconAndItsPressedState) {
  Button button;
  ASSERT_TRUE(
      button.Create("", WS_VISIBLE | BS_OWNERDRAW, {10, 10, 37, 34}, owner_.GetHandle(), 38975));
  Icon icon;
  icon.color.width = icon.color.height = 8;
  icon.color.rgba.assign(8 * 8 * 4, 0);
  for (std::size_t i = 0; i < icon.color.rgba.size(); i += 4) {
    icon.color.rgba[i] = 200;  // red
    icon.color.rgba[i + 3] = 255;
  }
  button.SetButtonIcon(&icon);
  Canvas plain;
  ASSERT_TRUE(PaintWindow(owner_.GetHandle(), plain));
  const ColorRef centre = plain.GetPixel(10 + 13, 10 + 12);
  EXPECT_EQ(RedOf(centre), 200) << "the icon is drawn";
  const ColorRef face = plain.GetPixel(10 + 3, 10 + 3);
  button.SetState(true);
  Canvas pressed;
  ASSERT_TRUE(PaintWindow(owner_.GetHandle(), pressed));
  EXPECT_NE(pressed.GetPixel(10 + 3, 10 + 3), face) << "the pressed face";
}

// A click on a sub-menu's item opens its sub-menu (and chooses nothing); a click on one of the
// sub-menu's items chooses it.
TEST_F(InputTest, AClickOnASubMenusItemOpensTheSubMenu) {
  Menu menu;
  menu.AppendItem(1, "&Views");
  auto presets = std::make_unique<Menu>();
  presets->AppendItem(10, "Sunny");
  presets->AppendItem(11, "Custom");
  menu.AppendPopup("&Atmospherics", std::move(presets));
  PopupMenuWindow popup(menu);
  ASSERT_TRUE(popup.Show(200, 200, owner_.GetHandle()));
  popup.SetCapture();
  const Rect item = popup.GetItemRect(1);
  Click(popup, item.Center());
  EXPECT_FALSE(IsPopupMenuDone(popup.GetHandle())) << "the menu stays";
  PopupMenuWindow* sub = popup.GetOpenSubMenu();
  ASSERT_NE(sub, nullptr);
  const Point in_sub = popup.ScreenToClient(sub->ClientToScreen(sub->GetItemRect(1).Center()));
  Click(popup, in_sub);
  EXPECT_TRUE(IsPopupMenuDone(popup.GetHandle()));
  EXPECT_EQ(GetPopupMenuChoice(popup.GetHandle()), 11u);
}

// A menu bar's menu: Left and Right leave it for its neighbours; a context menu ignores them.
TEST_F(InputTest, LeftAndRightInAMenuBarsMenuLeadToItsNeighbours) {
  Menu menu;
  menu.AppendItem(1, "&Open");
  menu.AppendItem(2, "E&xit");
  PopupMenuWindow bar_menu(menu);
  ASSERT_TRUE(bar_menu.Show(0, 22, owner_.GetHandle()));
  MarkMenuBarMenu(bar_menu.GetHandle());
  SimulateKeyStroke(bar_menu.GetHandle(), VK_RIGHT);
  EXPECT_TRUE(IsPopupMenuDone(bar_menu.GetHandle()));
  EXPECT_EQ(TakePopupMenuSidestep(), 1);
  EXPECT_EQ(TakePopupMenuSidestep(), 0) << "taken once";
  PopupMenuWindow context(menu);
  ASSERT_TRUE(context.Show(50, 50, owner_.GetHandle()));
  SimulateKeyStroke(context.GetHandle(), VK_LEFT);
  EXPECT_FALSE(IsPopupMenuDone(context.GetHandle()));
  EXPECT_EQ(TakePopupMenuSidestep(), 0);
}

}  // namespace
}  // namespace kt::ui
