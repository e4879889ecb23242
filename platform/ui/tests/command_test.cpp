/*
 * Registers commands on an application target, a frame and a view, and logs which handlers ran in
 * one shared list, so routing can be compared as plain text. A command starts at the frame, is
 * offered to the active view, then to the frame's own map and last to the application, and stops
 * at the first handler that accepts it. Menu and toolbar updates reach the same targets with a
 * CmdUI, through which a handler sets state or text. Posted commands run only when messages are
 * pumped. Further tests cover menu data and merging.
 */
#include <string>
#include <vector>

#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

// Points at the list of the running CommandTest; while it is null, Called drops its text.
std::vector<std::string>* g_calls = nullptr;
void Called(const std::string& what) {
  if (g_calls) g_calls->push_back(what);
}

class App : public CommandTarget {
 public:
  void OnAppCommand() { Called("app:300"); }
  void OnShared() { Called("app:100"); }
  void OnUpdateApp(CmdUI& ui) { ui.SetText("From app"); }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = MessageMap(&CommandTarget::GetMessageMap())
                                      .Command(300, &App::OnAppCommand)
                                      .Command(100, &App::OnShared)
                                      .Update(300, &App::OnUpdateApp);
    return map;
  }
};

class TestView : public View {
 public:
  void OnViewCommand() { Called("view:100"); }
  // The result decides the routing: true ends it here, false passes the command on. So 500 is
  // logged here and still reaches the frame, while 501 stops.
  bool OnMaybe(std::uint32_t id) {
    Called("view:maybe:" + std::to_string(id));
    return id == 501;
  }
  void OnRange(std::uint32_t id) { Called("view:range:" + std::to_string(id)); }
  void OnUpdateRange(CmdUI& ui) {
    ui.Enable(ui.id() != 3);
    ui.SetCheck(ui.id() == 2 ? 1 : 0);
  }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = MessageMap(&View::GetMessageMap())
                                      .Command(100, &TestView::OnViewCommand)
                                      .CommandEx(500, 501, &TestView::OnMaybe)
                                      .CommandRange(1, 10, &TestView::OnRange)
                                      .UpdateRange(1, 10, &TestView::OnUpdateRange);
    return map;
  }
};

class TestFrame : public FrameWindow {
 public:
  void OnFrameCommand() { Called("frame:200"); }
  void OnFrameMaybe() { Called("frame:500"); }
  void OnUpdateRadio(CmdUI& ui) { ui.SetRadio(true); }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = MessageMap(&FrameWindow::GetMessageMap())
                                      .Command(200, &TestFrame::OnFrameCommand)
                                      .Command(500, &TestFrame::OnFrameMaybe)
                                      .Update(200, &TestFrame::OnUpdateRadio);
    return map;
  }
};

class CommandTest : public UiTest {
 protected:
  // Commands start at frame_, so the view has to become its active view and the application the
  // registered target before either can take part.
  CommandTest() {
    g_calls = &calls_;
    SetApplicationTarget(&app_);
    frame_.CreateFrame("Frame", "", WS_VISIBLE, {0, 0, 400, 300});
    view_.Create("View", "", WS_CHILD | WS_VISIBLE, {}, frame_.GetHandle(), 1);
    frame_.SetActiveView(&view_);
  }
  // This body runs before the members are destroyed, so the pointer is cleared while the list
  // still exists.
  ~CommandTest() override { g_calls = nullptr; }

  std::vector<std::string> calls_;
  App app_;
  TestFrame frame_;
  TestView view_;
};

TEST_F(CommandTest, CommandsRouteViewThenFrameThenApplication) {
  struct Case {
    std::uint32_t id;
    bool handled;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {100, true, {"view:100"}},  // the view comes first even though the app handles it too
      {200, true, {"frame:200"}},
      {300, true, {"app:300"}},
      {400, false, {}},
      {500, true, {"view:maybe:500", "frame:500"}},  // the view declined
      {501, true, {"view:maybe:501"}},
      {7, true, {"view:range:7"}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    EXPECT_EQ(frame_.RouteCommand(c.id), c.handled) << c.id;
    EXPECT_EQ(calls_, c.calls) << c.id;
  }
}

TEST_F(CommandTest, MenuCommandArrivesAsPostedWmCommand) {
  frame_.PostMessage(WM_COMMAND, 200, 0);
  EXPECT_TRUE(calls_.empty());
  PumpMessages();
  EXPECT_EQ(calls_, (std::vector<std::string>{"frame:200"}));
}

TEST_F(CommandTest, MenuUpdateSetsEnableCheckRadioTextAndDisablesUnhandled) {
  Menu menu;
  menu.AppendItem(2, "Two");
  menu.AppendItem(3, "Three");
  menu.AppendSeparator();
  menu.AppendItem(200, "Radio");
  menu.AppendItem(300, "App");
  menu.AppendItem(999, "Nobody");
  menu.AppendItem(0xF060, "System");
  auto popup = std::make_unique<Menu>();
  popup->AppendItem(998, "Inner nobody");
  menu.AppendPopup("Popup", std::move(popup));
  menu.CheckItem(3, true);

  // The last argument grays items without an update handler, such as 999. The 0xF060 item has no
  // handler here either but stays enabled, and the popup's inner item is left alone. Item 3 was
  // checked beforehand; its handler disables it and sets check 0, so it ends grayed and unchecked.
  UpdateMenuCommandUI(menu, frame_, true);
  EXPECT_EQ(menu.Dump(),
            "Two [2] checked\n"
            "Three [3] grayed\n"
            "----\n"
            "Radio [200] radio\n"
            "From app [300]\n"
            "Nobody [999] grayed\n"
            "System [61536]\n"
            "Popup\n"
            "  Inner nobody [998]\n");

  Menu again;
  again.AppendItem(999, "Nobody");
  UpdateMenuCommandUI(again, frame_, false);
  EXPECT_TRUE(again.IsItemEnabled(999)) << "not disabled without the flag";
}

class Shrinker : public CommandTarget {
 public:
  void OnUpdateFirst(CmdUI& ui) {
    seen.push_back(ui.id());
    // Deleting position 0 moves B from 1 to 0. The update loop has to notice this and visit the
    // same position again; stepping on to 1 would skip B and see only 10 and 12.
    ui.menu->DeleteItem(ui.index);  // removes itself
  }
  void OnUpdateOther(CmdUI& ui) { seen.push_back(ui.id()); }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = MessageMap()
                                      .Update(10, &Shrinker::OnUpdateFirst)
                                      .UpdateRange(11, 12, &Shrinker::OnUpdateOther);
    return map;
  }
  std::vector<std::uint32_t> seen;
};

TEST_F(UiTest, MenuUpdateFollowsItemsRemovedByAHandler) {
  Menu menu;
  menu.AppendItem(10, "A");
  menu.AppendItem(11, "B");
  menu.AppendItem(12, "C");
  Shrinker target;
  UpdateMenuCommandUI(menu, target, false);
  EXPECT_EQ(target.seen, (std::vector<std::uint32_t>{10, 11, 12}));
  EXPECT_EQ(menu.GetItemCount(), 2);
}

TEST_F(CommandTest, ToolbarButtonsFollowUpdateHandlers) {
  ToolBar bar;
  for (auto [id, style] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {2, 0}, {0, TBSTYLE_SEP}, {3, 0}, {999, 0}}) {
    ToolBarButton button;
    button.id = id;
    button.style = style;
    bar.buttons.push_back(button);
  }
  UpdateToolBarCommandUI(bar, frame_, true);
  // The handler enables and checks 2, and disables and unchecks 3, hence state 0. Button 999 has
  // no handler and is disabled by the last argument.
  EXPECT_EQ(bar.Find(2)->state, TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_EQ(bar.Find(3)->state, 0u);
  EXPECT_EQ(bar.Find(999)->state, 0u);
}

TEST_F(CommandTest, PopupChoiceComesFromTheResponder) {
  Menu menu;
  menu.AppendItem(200, "Frame");
  menu.AppendItem(201, "Grey", MF_GRAYED);
  // The queued choices play the user, one for each TrackPopupMenu call in order. A grayed item or
  // an id the menu lacks counts as no choice and yields 0.
  responder_.QueuePopupChoice(200);
  responder_.QueuePopupChoice(201);
  responder_.QueuePopupChoice(12345);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 5, 6, frame_.GetHandle()), 200u);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, frame_.GetHandle()), 0u) << "greyed";
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, frame_.GetHandle()), 0u) << "not in menu";
  ASSERT_EQ(responder_.popup_requests.size(), 3u);
  EXPECT_EQ(responder_.popup_requests[0].x, 5);

  responder_.QueuePopupChoice(200);
  // Without TPM_RETURNCMD the result only reports success, and the chosen id goes out as a posted
  // WM_COMMAND.
  EXPECT_NE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, frame_.GetHandle()), 0u);
  EXPECT_TRUE(calls_.empty()) << "posted, not sent";
  PumpMessages();
  EXPECT_EQ(calls_, (std::vector<std::string>{"frame:200"}));
}

TEST_F(UiTest, MenuDataOperations) {
  Menu menu;
  menu.AppendItem(38954, "Visible");
  menu.AppendItem(38955, "&Fly to Object");
  menu.AppendSeparator();
  auto sub = std::make_unique<Menu>();
  sub->AppendItem(7, "Inner");
  menu.AppendPopup("Sub", std::move(sub));
  EXPECT_EQ(menu.FindItemPosition(38955, 0), 1);
  // The second argument is the position where the search starts, so the item at 0 is not found
  // from 1 on.
  EXPECT_EQ(menu.FindItemPosition(38954, 1), -1);
  EXPECT_EQ(menu.GetItemId(2), 0u);
  // A popup has no command id and answers 0xFFFFFFFF, whereas the separator above answers 0.
  EXPECT_EQ(menu.GetItemId(3), 0xFFFFFFFFu);
  EXPECT_TRUE(menu.SetDefaultItem(38955));
  EXPECT_EQ(menu.GetDefaultItem(), 38955);
  EXPECT_TRUE(menu.CheckItem(7, true)) << "found in a popup";
  Menu copy = menu;
  // Detaches the submenu and hands its ownership to the caller. Positions 0 to 2 remain, so
  // DeleteItem(10) below fails: its argument is a position, not an id.
  std::unique_ptr<Menu> moved = menu.RemoveItem(3);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetItemText(0), "Inner");
  EXPECT_EQ(copy.GetSubMenu(3)->GetItemText(0), "Inner") << "deep copy";
  EXPECT_FALSE(menu.DeleteItem(10));
}

TEST_F(UiTest, MergeByOrderKeepsListedOrderForEqualPositions) {
  Menu bar;
  bar.AppendPopup("&File\t10", nullptr);
  bar.AppendPopup("&Help\t900", nullptr);
  Menu part;
  part.AppendPopup("&Observers\t50", nullptr);
  part.AppendPopup("&Atmospherics\t50", nullptr);
  part.AppendPopup("&View\t300", nullptr);
  // The number after the tab is the sort key, here 10, 50, 50, 300 and 900. Equal keys keep their
  // listed order, so Observers stays ahead of Atmospherics.
  MergeMenuByOrder(bar, part);
  std::vector<std::string> texts;
  for (int i = 0; i < bar.GetItemCount(); ++i)
    texts.push_back(ParseMergeLabel(bar.GetItemText(i)).label);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"&File", "&Observers", "&Atmospherics", "&View", "&Help"}));
  // Text after the tab that is not a number gives no order, so a shortcut label is not mistaken
  // for a sort key.
  EXPECT_EQ(ParseMergeLabel("Hide\tCtrl+H").order, std::nullopt);
}

}  // namespace
}  // namespace kt::ui
