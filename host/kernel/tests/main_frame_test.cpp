// The main window's parts through the window layer: layout of menu bar, toolbar, docked panes,
// document area and status bar; menus and toolbar clicks reaching a component; pane visibility
// and sizes kept in the per-user layout file; the status bar's values; the property grid on the
// real attribute model.
#include "kt/kernel/main_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/clock.h"
#include "kt/com/connection.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/host/model_service.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace kt::kernel {
namespace {

using kt::com::ComPtr;
using kt::ui::Rect;

constexpr const char* kNavigator = "{DEAD62F9-E4A7-4E1C-81FD-49F234548632}";
constexpr const char* kPlayer = "{DEAD7DB7-852B-4B2D-A0CE-CF890761E5FD}";

// A component: handles the start and stop commands (stop only while "running"), one test
// command, and fills the data-source drop-down.
class FrameTestApp : public VHCComponentBaseApp {
 public:
  const kt::ui::MessageMap& GetMessageMap() const override {
    static const kt::ui::MessageMap map =
        kt::ui::MessageMap(&VHCComponentBaseApp::GetMessageMap())
            .Command(ids::cmd::kStartSimulation, &FrameTestApp::OnStart)
            .Command(ids::cmd::kStopSimulation, &FrameTestApp::OnStop)
            .Update(ids::cmd::kStopSimulation, &FrameTestApp::OnUpdateStop)
            .Command(38719, &FrameTestApp::OnSource)
            .UpdateRange(38719, 38720, &FrameTestApp::OnUpdateSource);
    return map;
  }
  void OnUpdateSource(kt::ui::CmdUI& ui) { ui.SetCheck(ui.id() == checked_source ? 1 : 0); }
  std::uint32_t checked_source = 0;
  void OnStart() {
    running = true;
    commands.push_back(ids::cmd::kStartSimulation);
  }
  void OnStop() {
    running = false;
    commands.push_back(ids::cmd::kStopSimulation);
  }
  void OnUpdateStop(kt::ui::CmdUI& ui) { ui.Enable(running); }
  void OnSource() { commands.push_back(38719); }
  bool running = false;
  std::vector<std::uint32_t> commands;
};

struct DropDownSink : kt::com::Object<DropDownSink, IWFToolbarsEvents> {
  HRESULT OnControlDropDown(IWFToolbarControl* control) override {
    ComPtr<IWFCommandListHolder> holder;
    control->get_CommandList(holder.Put());
    ComPtr<IWFCommandList> entries;
    holder->GetList(entries.Put());
    entries->AddEntry("Network", 38719);
    entries->AddEntry("File", 38720);
    return S_OK;
  }
};

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    kt::host::ResetHost();
    HostFrame::Instance().Destroy();
    layout_file_ = std::filesystem::temp_directory_path() /
                   ("kt_main_frame_test_" + std::to_string(getpid()) + ".ini");
    std::filesystem::remove(layout_file_);
    HostFrame::Instance().SetLayoutFile(layout_file_.string());
    ASSERT_TRUE(HostFrame::Instance().Create());
    ASSERT_EQ(app_.Connect(HostFrame::Instance().GetComponentList().Get(), kt::com::Variant()),
              S_OK);
    ASSERT_TRUE(app_.InitializeResources("ScenoramaRCU_Eng.dll"));
    ComPtr<IUnknown> frame;
    HostFrame::Instance().GetComponentList().As<_Application3>()->get_Frame(frame.Put());
    toolbars_ = frame.As<IWFToolbars>();
    ASSERT_TRUE(toolbars_);
  }
  void TearDown() override {
    app_.Disconnect();
    SetRunStateCommands({});
    HostFrame::Instance().Destroy();
    HostFrame::Instance().SetLayoutFile({});
    std::filesystem::remove(layout_file_);
  }

  kt::ui::Handle Main() const { return HostFrame::Instance().MainWindowHandle(); }

  // A pane as a component makes it: a child window of the main window, its caption, id text
  // and command id.
  kt::ui::Window* AddPane(std::int32_t title_id, const std::string& id_text,
                          const std::string& caption, const std::string& window_class,
                          kt::ui::Size size = {10, 10}) {
    auto* window =
        kt::ui::CreateWindowOfClass(window_class, caption, kt::ui::WS_CHILD | kt::ui::WS_VISIBLE,
                                    Rect::FromSize(10, 10, size.cx, size.cy), Main(), 2);
    ComPtr<IWFPanes> panes;
    toolbars_->get_Panes(panes.Put());
    ComPtr<IWFPane> pane;
    panes->NewPane(title_id, pane.Put());
    pane->put_Window(static_cast<std::int64_t>(window->GetHandle()));
    pane->put_Caption(caption);
    pane->put_IdText(id_text);
    pane->put_CommandId(title_id);
    panes_.push_back(pane);
    return window;
  }

  void AddCommandGroup() {
    ComPtr<IWFCommandGroups> groups;
    toolbars_->get_CommandGroups(groups.Put());
    ComPtr<IWFCommandGroup> group;
    groups->Add("Simulation", group.Put());
    for (const auto& [command, resource] :
         {std::pair{ids::cmd::kStartSimulation, ids::tbar::kStartSimulation},
          std::pair{ids::cmd::kStopSimulation, ids::tbar::kStopSimulation}}) {
      toolbars_->RegisterToolbarResource(resource);
      group->AddCommand(command, 1, -1);
    }
  }

  // The data source drop-down (38718) as the component registers it, filled by a DropDownSink;
  // the sink's cookie in the toolbars' collection (collection_).
  std::uint32_t AddDataSourceDropDown() {
    toolbars_->get_Toolbars(collection_.Put());
    ComPtr<IWFToolbarControl> list;
    collection_->FindControl(1, ids::cmd::kFirstSource, 1, list.Put());
    list->put_DropDownStyle(1);
    std::uint32_t cookie = 0;
    auto sink = DropDownSink::Create();
    collection_->Advise(sink->GetUnknown(), &cookie);
    HostFrame::Instance().Refresh();
    return cookie;
  }

  // A left click at a point of a window's client area, as the display's input gives it.
  static void Click(kt::ui::Handle window, kt::ui::Point p) {
    kt::ui::SendMessage(window, kt::ui::WM_LBUTTONDOWN, 1, kt::ui::MakeLParam(p.x, p.y));
    kt::ui::SendMessage(window, kt::ui::WM_LBUTTONUP, 0, kt::ui::MakeLParam(p.x, p.y));
  }
  static kt::ui::Point Center(const Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  kt::FakeClock clock_;
  kt::ScopedClock scoped_{clock_};
  FrameTestApp app_;
  ComPtr<IWFToolbars> toolbars_;
  ComPtr<IWFToolbarsCollection> collection_;
  std::vector<ComPtr<IWFPane>> panes_;
  std::filesystem::path layout_file_;
};

TEST_F(MainFrameTest, MenuBarToolbarDocksDocumentAreaAndStatusBarTileTheMainWindow) {
  HostFrame& frame = HostFrame::Instance();
  kt::ui::Window* main = frame.MainWindow();
  const Rect client = main->GetClientRect();
  ASSERT_EQ(client, (Rect{0, 0, kDefaultMainWidth, kDefaultMainHeight}));
  main->MoveWindow({0, 0, 1280, 800});
  EXPECT_EQ(frame.MenuBarWindow()->GetRectInParent(), (Rect{0, 0, 1280, kt::ui::kMenuBarHeight}));
  EXPECT_EQ(frame.ToolBar()->GetRectInParent(),
            (Rect{0, kt::ui::kMenuBarHeight, 1280, kt::ui::kMenuBarHeight + kToolBarHeight}));
  EXPECT_EQ(frame.StatusBar()->GetRectInParent(), (Rect{0, 800 - kStatusBarHeight, 1280, 800}));
  const int top = kt::ui::kMenuBarHeight + kToolBarHeight;
  const int bottom = 800 - kStatusBarHeight;

  // Only the host's property grid at first: it fills the left dock under its caption.
  EXPECT_EQ(frame.PaneCaptionRect(kPropertiesPaneId),
            (Rect{0, top, kDefaultLeftDockWidth, top + kPaneCaptionHeight}));
  EXPECT_EQ(frame.Properties()->GetRectInParent(),
            (Rect{0, top + kPaneCaptionHeight, kDefaultLeftDockWidth, bottom}));
  EXPECT_EQ(frame.DocumentArea(), (Rect{kDefaultLeftDockWidth + kDockGap, top, 1280, bottom}));

  // The navigator is shown by default, above the property grid; the Motion Player is not.
  kt::ui::Window* tree =
      AddPane(ids::str::kNavigatorPane, kNavigator, "Scene Navigator", "SysTreeView32");
  kt::ui::Window* player = AddPane(ids::str::kMotionPlayerPane, kPlayer, "Motion Player", "#32770");
  const Rect navigator = frame.PaneWindowRect(kNavigator);
  EXPECT_EQ(tree->GetRectInParent(), navigator);
  EXPECT_EQ(navigator.top, top + kPaneCaptionHeight);
  EXPECT_EQ(frame.PaneCaptionRect(kPropertiesPaneId).top, navigator.bottom + kDockGap);
  EXPECT_EQ(frame.Properties()->GetRectInParent().bottom, bottom);
  EXPECT_FALSE(player->IsWindowVisible());
  EXPECT_TRUE(frame.PaneWindowRect(kPlayer).IsEmpty());
  EXPECT_EQ(frame.DocumentArea().right, 1280);

  // The component shows its pane (as its command 38761 does): the right dock opens.
  VARIANT_BOOL visible = VARIANT_FALSE;
  panes_[1]->get_Visible(&visible);
  EXPECT_EQ(visible, VARIANT_FALSE);
  panes_[1]->put_Visible(1);
  EXPECT_TRUE(player->IsWindowVisible());
  EXPECT_EQ(player->GetRectInParent(),
            (Rect{1280 - kDefaultRightDockWidth, top + kPaneCaptionHeight, 1280, bottom}));
  EXPECT_EQ(frame.DocumentArea().right, 1280 - kDefaultRightDockWidth - kDockGap);

  // A document frame lies in the document area once the frame looks again.
  auto* document = kt::ui::CreateWindowOfClass(
      "VHCChildFrame", "demo.xml", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, {0, 0, 800, 600}, Main());
  frame.Refresh();
  EXPECT_EQ(document->GetRectInParent(), frame.DocumentArea());

  // A new size of the main window lays everything out again.
  main->MoveWindow({0, 0, 1000, 700});
  EXPECT_EQ(frame.StatusBar()->GetRectInParent(), (Rect{0, 700 - kStatusBarHeight, 1000, 700}));
  EXPECT_EQ(document->GetRectInParent(), frame.DocumentArea());
  EXPECT_EQ(frame.DocumentArea().bottom, 700 - kStatusBarHeight);
}

// A pane made wider than a third of the main window (the Motion Player's controls) widens its
// dock to its own width, not beyond what leaves the document area its least width; its height
// is kept where the panes below it keep theirs.
TEST_F(MainFrameTest, APaneGetsTheSizeItWasMadeWithWhereTheWindowHasRoom) {
  HostFrame& frame = HostFrame::Instance();
  kt::ui::Window* main = frame.MainWindow();
  kt::ui::Window* player =
      AddPane(ids::str::kMotionPlayerPane, kPlayer, "Motion Player", "#32770", {480, 300});
  panes_[0]->put_Visible(1);
  struct Case {
    int width;
    int dock;
  };
  // The left dock (the property grid) keeps at least its least width.
  const int left = kMinDockWidth + kDockGap;
  for (const Case& c :
       {Case{kDefaultMainWidth, 480}, Case{1800, 480},
        Case{600, 600 - left - kMinDocumentWidth - kDockGap}, Case{300, kMinDockWidth}}) {
    SCOPED_TRACE(c.width);
    main->MoveWindow({0, 0, c.width, 800});
    const Rect placed = player->GetRectInParent();
    EXPECT_EQ(placed.right, c.width);
    EXPECT_EQ(placed.Width(), c.dock);
    EXPECT_EQ(frame.DocumentArea().right, c.width - c.dock - kDockGap);
    if (c.width >= 600) {
      EXPECT_GE(frame.DocumentArea().Width(), kMinDocumentWidth);
    }
  }
  // The user's narrower dock gives way to the pane; a wider one is kept up to a third.
  main->MoveWindow({0, 0, 1800, 800});
  frame.SetDockWidth(false, 200);
  EXPECT_EQ(player->GetRectInParent().Width(), 480);
  frame.SetDockWidth(false, 700);
  EXPECT_EQ(player->GetRectInParent().Width(), 600);

  // Above another pane in the dock, the player keeps its 300 rows under its caption.
  AddPane(6248, "{DEAD0001-0000-0000-0000-000000000001}", "Motion Diagnostics", "#32770");
  panes_[1]->put_Visible(1);
  EXPECT_GE(player->GetRectInParent().Height(), 300);
}

TEST_F(MainFrameTest, TheMenusHoldTheHostsFileAndWindowMenusAroundTheComponentsMenus) {
  ASSERT_EQ(app_.AddMenuResource(ids::menu::kMainMenu), S_OK);
  HostFrame& frame = HostFrame::Instance();
  AddPane(ids::str::kNavigatorPane, kNavigator, "Scene Navigator", "SysTreeView32");
  kt::ui::Menu& bar = frame.MenuBar();
  std::vector<std::string> titles;
  for (int i = 0; i < bar.GetItemCount(); ++i) {
    titles.push_back(kt::ui::ParseMergeLabel(bar.GetItemText(i)).label);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&View", "Visuali&zation", "&Simulation",
                                              "&Tools", "&Window"}));
  // The component's "---" entries are separators on screen (Start, Stop, ---, ...).
  const kt::ui::Menu* simulation = bar.GetSubMenu(3);
  ASSERT_NE(simulation, nullptr);
  EXPECT_FALSE(simulation->GetItem(1)->IsSeparator());
  EXPECT_TRUE(simulation->GetItem(2)->IsSeparator());
  EXPECT_TRUE(bar.GetSubMenu(2)->GetItem(1)->IsSeparator());  // Visualization: after Replace
  const kt::ui::Menu* file = bar.GetSubMenu(0);
  for (std::uint32_t id : {kCommandNewProject, kCommandOpenProject, kCommandSaveProject,
                           kCommandSaveProjectAs, kCommandOpenScene, kCommandAppExit}) {
    EXPECT_GE(file->FindItemPosition(id), 0) << id;
  }
  // A scene a component opened (its document adds it through the file manager) is File's first
  // recent file at once, once however often it is opened.
  auto recent = frame.GetFileManager().As<IWFRecentFiles>();
  ASSERT_TRUE(recent);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(recent->AddRecentFile("/scenes/demo.xml"), S_OK);
  EXPECT_EQ(frame.RecentFiles(), (std::vector<std::string>{"/scenes/demo.xml"}));
  const int first_recent = file->FindItemPosition(kCommandFirstRecentFile);
  ASSERT_GE(first_recent, 0);
  EXPECT_EQ(file->GetItemText(first_recent), "&1 demo.xml");

  // A click on "Window" opens its popup; the user's choice (the navigator's toggle) hides the
  // pane. Without a project, Save Project is greyed when the File menu opens.
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  responder.QueuePopupChoice(kCommandFirstPaneToggle);
  HostMenuBar* menu_bar = frame.MenuBarWindow();
  Click(menu_bar->GetHandle(), Center(menu_bar->GetItemRect(5)));
  EXPECT_FALSE(frame.IsPaneVisible(kNavigator));
  EXPECT_TRUE(frame.PaneWindowRect(kNavigator).IsEmpty());
  frame.UpdateWindowMenu();
  EXPECT_FALSE(bar.GetSubMenu(5)->IsItemChecked(kCommandFirstPaneToggle));
  EXPECT_TRUE(bar.GetSubMenu(5)->IsItemChecked(kCommandFirstPaneToggle + 1));  // Properties

  // Tools > Options...: greyed while the user data holds no settings object with pages.
  const kt::ui::Menu* tools = bar.GetSubMenu(4);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->GetItemText(0), "&Options...");
  responder.QueuePopupChoice(0);
  menu_bar->OpenMenu(4);
  EXPECT_FALSE(bar.GetSubMenu(4)->IsItemEnabled(kCommandOptions));

  responder.QueuePopupChoice(0);
  EXPECT_EQ(menu_bar->OpenMenu(0), 0u);
  EXPECT_FALSE(bar.GetSubMenu(0)->IsItemEnabled(kCommandSaveProject));

  // A command of the component's menus reaches it as the --command route does.
  responder.QueuePopupChoice(ids::cmd::kStartSimulation);
  EXPECT_EQ(menu_bar->OpenMenu(3), ids::cmd::kStartSimulation);
  EXPECT_EQ(app_.commands, (std::vector<std::uint32_t>{ids::cmd::kStartSimulation}));

  // File > Exit asks the main window to close.
  responder.QueuePopupChoice(kCommandAppExit);
  menu_bar->OpenMenu(0);
  EXPECT_TRUE(frame.MainWindow()->CloseRequested());

  // The recent files are kept with the layout for the next run: File shows them at once.
  frame.Destroy();
  ASSERT_TRUE(frame.Create());
  EXPECT_EQ(frame.RecentFiles(), (std::vector<std::string>{"/scenes/demo.xml"}));
  const kt::ui::Menu* next_file = frame.MenuBar().GetSubMenu(0);
  ASSERT_NE(next_file, nullptr);
  const int kept = next_file->FindItemPosition(kCommandFirstRecentFile);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(next_file->GetItemText(kept), "&1 demo.xml");
}

// The keys open the menu bar's menus wherever the focus is in the main window: Alt+letter the
// menu whose title has the letter, F10 and Alt pressed and let go alone the first; Alt+F4 and
// Shift+F10 open none.
TEST_F(MainFrameTest, TheKeysOpenTheMenuBarsMenus) {
  ASSERT_EQ(app_.AddMenuResource(ids::menu::kMainMenu), S_OK);
  HostFrame& frame = HostFrame::Instance();
  kt::ui::Window* navigator =
      AddPane(ids::str::kNavigatorPane, kNavigator, "Scene Navigator", "SysTreeView32");
  navigator->SetFocus();
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  HostMenuBar* menu_bar = frame.MenuBarWindow();
  const auto opened_at = [&](int title) {
    return menu_bar->ClientToScreen(kt::ui::Point{menu_bar->GetItemRect(title).left, 0}).x;
  };
  const auto alt_with = [&](std::uint32_t key) {
    kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_MENU, true);
    kt::ui::SimulateKeyStroke(navigator->GetHandle(), key);
    kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_MENU, false);
  };
  alt_with('F');
  ASSERT_EQ(responder.popup_requests.size(), 1u);
  EXPECT_EQ(responder.popup_requests.back().x, opened_at(0));
  EXPECT_NE(responder.popup_requests.back().flags & kt::ui::TPM_KT_FIRSTHOT, 0u)
      << "opened by the keys: its first item lit";
  alt_with('Z');
  ASSERT_EQ(responder.popup_requests.size(), 2u);
  EXPECT_EQ(responder.popup_requests.back().x, opened_at(2)) << "Visuali&zation";
  kt::ui::SimulateKeyStroke(navigator->GetHandle(), kt::ui::VK_F10);
  ASSERT_EQ(responder.popup_requests.size(), 3u);
  EXPECT_EQ(responder.popup_requests.back().x, opened_at(0));
  kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_MENU, true);
  kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_MENU, false);
  ASSERT_EQ(responder.popup_requests.size(), 4u) << "Alt pressed and let go alone";
  alt_with(kt::ui::VK_F4);
  kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_SHIFT, true);
  kt::ui::SimulateKeyStroke(navigator->GetHandle(), kt::ui::VK_F10);
  kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_SHIFT, false);
  EXPECT_EQ(responder.popup_requests.size(), 4u);
  // Alt with a key that went to another window (Alt+N answered a message box there) is no Alt
  // alone when it comes up in the main window.
  kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_MENU, true);
  kt::ui::SetKeyDown('N', true);
  kt::ui::SetKeyDown('N', false);
  kt::ui::SimulateKey(navigator->GetHandle(), kt::ui::VK_MENU, false);
  EXPECT_EQ(responder.popup_requests.size(), 4u);
}

// The main window's accelerators work wherever the focus is in it (here the navigator, not a
// 3D view) and the menu items of their commands show their keys.
TEST_F(MainFrameTest, TheAcceleratorsWorkInEveryPaneAndShowInTheMenus) {
  ClearAccelerators();
  InstallDefaultAccelerators();
  ASSERT_EQ(app_.AddAcceleratorResource(ids::accel::kMainWindow), S_OK);
  AddAccelerator('G', kKeyModifierControl, ids::cmd::kStartSimulation);
  ASSERT_EQ(app_.AddMenuResource(ids::menu::kMainMenu), S_OK);
  HostFrame& frame = HostFrame::Instance();
  kt::ui::Window* navigator =
      AddPane(ids::str::kNavigatorPane, kNavigator, "Scene Navigator", "SysTreeView32");
  navigator->SetFocus();
  kt::ui::SetKeyDown(kt::ui::VK_CONTROL, true);
  kt::ui::SimulateKeyStroke(navigator->GetHandle(), 'G');
  kt::ui::SetKeyDown(kt::ui::VK_CONTROL, false);
  kt::ui::PumpMessages();
  EXPECT_EQ(app_.commands, (std::vector<std::uint32_t>{ids::cmd::kStartSimulation}));
  kt::ui::SimulateKeyStroke(navigator->GetHandle(), 'G');
  kt::ui::PumpMessages();
  EXPECT_EQ(app_.commands.size(), 1u) << "G alone is no accelerator";
  struct Case {
    std::uint32_t command;
    std::string key;
  };
  for (const Case& c : {Case{ids::cmd::kStartSimulation, "Ctrl+G"},
                        Case{ids::cmd::kOneView, "Ctrl+1"}, Case{ids::cmd::kFourViews, "Ctrl+4"}}) {
    const auto [menu, at] = frame.MenuBar().FindCommand(c.command);
    ASSERT_NE(menu, nullptr) << c.command;
    const std::string text = menu->GetItemText(at);
    EXPECT_NE(text.find("\t" + c.key), std::string::npos) << text;
  }
  ClearAccelerators();
}

TEST_F(MainFrameTest, ToolbarButtonsComeFromTheCommandGroupsWithIconsAndDropDowns) {
  HostFrame& frame = HostFrame::Instance();
  AddCommandGroup();
  const std::uint32_t cookie = AddDataSourceDropDown();

  HostToolBar* toolbar = frame.ToolBar();
  const auto& buttons = toolbar->Buttons();
  std::vector<std::uint32_t> commands;
  for (const HostToolButton& button : buttons) {
    if (button.command != 0) commands.push_back(button.command);
  }
  EXPECT_EQ(commands,
            (std::vector<std::uint32_t>{ids::cmd::kStartSimulation, ids::cmd::kStopSimulation,
                                        ids::cmd::kFirstSource}));
  ASSERT_EQ(buttons[0].command,
            ids::cmd::kStartSimulation);  // the first group: no separator before it
  EXPECT_GT(buttons[0].icon.width, 0);    // the start button's PNG
  EXPECT_TRUE(buttons[0].enabled);
  EXPECT_FALSE(buttons[1].enabled);  // stop: nothing runs

  // A click on Start reaches the component; Stop is enabled then and its click stops.
  Click(toolbar->GetHandle(), Center(buttons[0].rect));
  EXPECT_EQ(app_.commands, (std::vector<std::uint32_t>{ids::cmd::kStartSimulation}));
  EXPECT_TRUE(toolbar->Buttons()[1].enabled);
  Click(toolbar->GetHandle(), Center(toolbar->Buttons()[1].rect));
  EXPECT_EQ(app_.commands,
            (std::vector<std::uint32_t>{ids::cmd::kStartSimulation, ids::cmd::kStopSimulation}));

  // The drop-down's list comes from the components; the chosen entry is sent.
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  responder.QueuePopupChoice(38719);
  const HostToolButton& drop = toolbar->Buttons().back();
  ASSERT_TRUE(drop.drop_down);
  Click(toolbar->GetHandle(), {drop.rect.right - 3, Center(drop.rect).y});
  EXPECT_EQ(app_.commands.back(), 38719u);

  // The icons are drawn: the start button's face is not plain button face.
  kt::ui::Canvas canvas;
  ASSERT_TRUE(kt::ui::PaintWindow(toolbar->GetHandle(), canvas));
  int coloured = 0;
  const Rect face = toolbar->Buttons()[0].rect;
  for (int y = face.top; y < face.bottom; ++y) {
    for (int x = face.left; x < face.left + kToolButtonSize; ++x) {
      if (canvas.GetPixel(x, y) != kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE)) ++coloured;
    }
  }
  EXPECT_GT(coloured, 20);

  // A bar too narrow for its buttons (a small main window) keeps the list whole at its right
  // end; the buttons it would cover are left out, the others stay apart from it.
  toolbar->MoveWindow({0, 0, 200, kToolBarHeight});
  const HostToolButton& list = toolbar->Buttons().back();
  ASSERT_TRUE(list.drop_down);
  EXPECT_LE(list.rect.right, 200);
  EXPECT_GE(list.rect.left, 0);
  EXPECT_GE(list.rect.Width(), kToolDropDownTextWidth);
  for (const HostToolButton& button : toolbar->Buttons()) {
    if (&button == &list || button.rect.right <= button.rect.left) continue;
    EXPECT_LE(button.rect.right, list.rect.left) << button.command;
  }
  frame.RecalcLayout();
  EXPECT_GT(toolbar->Buttons()[0].rect.Width(), 0) << "a wide bar shows every button again";
  collection_->Unadvise(cookie);
}

TEST_F(MainFrameTest, TheSourcesMenuListsEveryEntryOfTheDataSourceDropDown) {
  ASSERT_EQ(app_.AddMenuResource(ids::menu::kMainMenu), S_OK);
  HostFrame& frame = HostFrame::Instance();
  const std::uint32_t cookie = AddDataSourceDropDown();

  // Simulation > Sources shows the drop-down's entries in place of its one item.
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  responder.QueuePopupChoice(38719);
  HostMenuBar* menu_bar = frame.MenuBarWindow();
  EXPECT_EQ(menu_bar->OpenMenu(3), 38719u) << "an entry of the list is chosen";
  EXPECT_EQ(app_.commands, (std::vector<std::uint32_t>{38719}));
  ASSERT_EQ(responder.popup_menus.size(), 1u);
  const std::string shown = responder.popup_menus[0];
  const std::size_t network = shown.find("Network");
  const std::size_t file = shown.find("File");
  ASSERT_NE(network, std::string::npos) << shown;
  ASSERT_NE(file, std::string::npos) << shown;
  EXPECT_LT(shown.find("<&None>"), network) << shown;
  EXPECT_LT(network, file) << shown;
  EXPECT_LT(file, shown.find("&Customize...")) << shown;
  EXPECT_EQ(shown.find("List of Simulation Data Points"), std::string::npos) << shown;

  // Opened again: the same two entries, not four; the menu bar keeps its item.
  responder.QueuePopupChoice(0);
  menu_bar->OpenMenu(3);
  ASSERT_EQ(responder.popup_menus.size(), 2u);
  EXPECT_EQ(responder.popup_menus[1], shown);
  EXPECT_GE(frame.MenuBar().GetSubMenu(3)->FindCommand(ids::cmd::kFirstSource).second, 0);

  // Without entries the list leaves no item.
  collection_->Unadvise(cookie);
  responder.QueuePopupChoice(0);
  menu_bar->OpenMenu(3);
  ASSERT_EQ(responder.popup_menus.size(), 3u);
  EXPECT_EQ(responder.popup_menus[2].find("Network"), std::string::npos);
  EXPECT_EQ(responder.popup_menus[2].find("List of Simulation Data Points"), std::string::npos);
  EXPECT_NE(responder.popup_menus[2].find("&Customize..."), std::string::npos);
}

TEST_F(MainFrameTest, AToolbarButtonShowsItsToolTipAfterTheDelay) {
  HostFrame& frame = HostFrame::Instance();
  AddCommandGroup();
  frame.Refresh();
  HostToolBar* toolbar = frame.ToolBar();
  kt::ui::ToolTipCtrl* tips = toolbar->ToolTips();
  ASSERT_NE(tips, nullptr);
  const HostToolButton start = toolbar->Buttons()[0];
  ASSERT_EQ(start.command, ids::cmd::kStartSimulation);
  ASSERT_FALSE(start.tool_tip.empty());
  EXPECT_EQ(tips->GetToolText(ids::cmd::kStartSimulation), start.tool_tip);

  const auto wait = [&](std::uint32_t ms) {
    clock_.AdvanceMilliseconds(ms);
    kt::ui::PumpMessages();
  };
  kt::ui::SimulateMouse(toolbar->GetHandle(), kt::ui::WM_MOUSEMOVE, Center(start.rect));
  wait(kt::ui::ToolTipCtrl::kDefaultInitialMs / 2);
  EXPECT_FALSE(tips->IsWindowVisible());
  wait(kt::ui::ToolTipCtrl::kDefaultInitialMs / 2 + 1);
  ASSERT_TRUE(tips->IsWindowVisible());
  EXPECT_EQ(tips->GetWindowText(), start.tool_tip);
  // A top-level window near the pointer, below the toolbar's button.
  EXPECT_EQ(tips->GetParentHandle(), toolbar->GetHandle());
  EXPECT_EQ(tips->GetStyle() & kt::ui::WS_CHILD, 0u);
  const kt::ui::Point pointer = toolbar->ClientToScreen(Center(start.rect));
  EXPECT_EQ(tips->GetWindowRect().left, pointer.x);
  EXPECT_GT(tips->GetWindowRect().top, pointer.y);
  EXPECT_LT(tips->GetWindowRect().top, pointer.y + 40);
  // A click on the button hides it (the command still runs).
  kt::ui::SimulateMouse(toolbar->GetHandle(), kt::ui::WM_LBUTTONDOWN, Center(start.rect));
  kt::ui::SimulateMouse(toolbar->GetHandle(), kt::ui::WM_LBUTTONUP, Center(start.rect));
  EXPECT_FALSE(tips->IsWindowVisible());
  EXPECT_EQ(app_.commands, (std::vector<std::uint32_t>{ids::cmd::kStartSimulation}));
  // Leaving the toolbar ends a tip that shows.
  const HostToolButton stop = toolbar->Buttons()[1];
  kt::ui::SimulateMouse(toolbar->GetHandle(), kt::ui::WM_MOUSEMOVE, Center(stop.rect));
  wait(kt::ui::ToolTipCtrl::kDefaultInitialMs + 1);
  ASSERT_TRUE(tips->IsWindowVisible());
  EXPECT_EQ(tips->GetWindowText(), stop.tool_tip);
  EXPECT_TRUE(kt::ui::SimulateMouseLeave(toolbar->GetHandle()));
  EXPECT_FALSE(tips->IsWindowVisible());
}

TEST_F(MainFrameTest, StatusBarShowsTheApplicationVariablesAndTheRunState) {
  HostFrame& frame = HostFrame::Instance();
  // The component names the commands whose state is the run state.
  SetRunStateCommands({ids::cmd::kStopSimulation, ids::cmd::kStopReplay});
  kt::host::ApplicationVariables::Instance().Set("DaqPerSecond", "DAQ: -");
  kt::host::ApplicationVariables::Instance().Set("fps", "");
  kt::host::ApplicationVariables::Instance().Set("simulationDatapointInfo", "Network");
  kt::host::ApplicationVariables::Instance().Set("simulationDataLoss", "");
  frame.Refresh();
  EXPECT_EQ(frame.StatusBar()->Fields(),
            (std::vector<std::string>{"Ready", "Stopped", "Network", "DAQ: -", "", ""}));
  EXPECT_FALSE(frame.StatusBar()->Refresh());  // nothing changed: not drawn again

  app_.running = true;
  kt::host::ApplicationVariables::Instance().Set("DaqPerSecond", "DAQ: 1000x/s");
  kt::host::ApplicationVariables::Instance().Set("fps", "59.9");
  EXPECT_TRUE(frame.StatusBar()->Refresh());
  EXPECT_EQ(
      frame.StatusBar()->Fields(),
      (std::vector<std::string>{"Ready", "Running", "Network", "DAQ: 1000x/s", "", "59.9 fps"}));
  // The lost-frames field takes room only while frames were lost.
  EXPECT_EQ(frame.StatusBar()->FieldRect(HostStatusBar::kLossField).Width(), 0);
  const int source_width = frame.StatusBar()->FieldRect(2).Width();
  kt::host::SetRunState(2);
  frame.StatusBar()->Refresh();
  EXPECT_EQ(frame.StatusBar()->Fields()[1], "Suspended");
  kt::host::SetRunState(1);
  ASSERT_TRUE(VhCKinetraProgressBarManager::ConnectProgressActivity(40, "Loading", "Loading"));
  VhCKinetraProgressBarManager::SetProgresStepCount(40, 3);
  VhCKinetraProgressBarManager::StepProgressActivity(40);
  frame.StatusBar()->Refresh();
  EXPECT_EQ(frame.StatusBar()->Fields()[0], "Working... 1/3");
  VhCKinetraProgressBarManager::DisconnectProgressActivity(40);

  // The data rate's text is drawn in its field (dark pixels on the button face).
  kt::ui::Canvas canvas;
  ASSERT_TRUE(kt::ui::PaintWindow(frame.StatusBar()->GetHandle(), canvas));
  const Rect field = frame.StatusBar()->FieldRect(3);
  int dark = 0;
  for (int y = field.top; y < field.bottom; ++y) {
    for (int x = field.left; x < field.right; ++x) {
      const kt::ui::ColorRef c = canvas.GetPixel(x, y);
      if (kt::ui::RedOf(c) + kt::ui::GreenOf(c) + kt::ui::BlueOf(c) < 200) ++dark;
    }
  }
  EXPECT_GT(dark, 40);

  // Frames lost on the way show in their own field, in dark red, beside the data rate.
  kt::host::ApplicationVariables::Instance().Set("simulationDataLoss",
                                                 "48 frames lost since 12:03:05");
  EXPECT_TRUE(frame.StatusBar()->Refresh());
  EXPECT_EQ(frame.StatusBar()->Fields()[HostStatusBar::kLossField],
            "48 frames lost since 12:03:05");
  EXPECT_EQ(frame.StatusBar()->FieldRect(2).Width(), source_width);
  const Rect loss = frame.StatusBar()->FieldRect(HostStatusBar::kLossField);
  EXPECT_GT(loss.Width(), 150);
  EXPECT_EQ(loss.right, frame.StatusBar()->FieldRect(5).left);
  ASSERT_TRUE(kt::ui::PaintWindow(frame.StatusBar()->GetHandle(), canvas));
  int red = 0;
  for (int y = loss.top; y < loss.bottom; ++y) {
    for (int x = loss.left; x < loss.right; ++x) {
      const kt::ui::ColorRef c = canvas.GetPixel(x, y);
      if (kt::ui::RedOf(c) > 120 && kt::ui::GreenOf(c) < 80 && kt::ui::BlueOf(c) < 80) ++red;
    }
  }
  EXPECT_GT(red, 40) << "the count is drawn in red";
  kt::host::ApplicationVariables::Instance().Set("simulationDataLoss", "");

  // A narrow bar (a small main window) keeps every field on it, in order, the first with room
  // for "Ready".
  const Rect bar = frame.StatusBar()->GetWindowRect();
  frame.StatusBar()->MoveWindow({0, 0, 470, bar.Height()});
  frame.StatusBar()->Refresh();
  int left = 0;
  for (std::size_t i = 0; i < HostStatusBar::kFieldCount; ++i) {
    const Rect f = frame.StatusBar()->FieldRect(i);
    EXPECT_GE(f.left, left) << i;
    EXPECT_LE(f.right, 470) << i;
    if (i != HostStatusBar::kLossField) {
      EXPECT_GT(f.Width(), i == 0 ? 60 : 30) << i;
    }
    left = f.right;
  }
  frame.RecalcLayout();
}

// The texts of the status bar's fields as a user reads them; the variables keep their own
// formats ("SimulationDataPoint-%s", "DAQ: %4.0fx/s", "%04.1f").
TEST_F(MainFrameTest, StatusBarShowsTheDataSourceAndTheRatesAsAUserReadsThem) {
  struct Case {
    std::string source, daq, fps;
    std::vector<std::string> fields;
  };
  for (const Case& c : {
           Case{"No SimulationDataPoint", "DAQ: -", "", {"No data source", "DAQ: -", "", ""}},
           Case{"SimulationDataPoint-Network",
                "DAQ:   50x/s",
                "24.3",
                {"Network", "DAQ: 50x/s", "", "24.3 fps"}},
           Case{"SimulationDataPoint-File",
                "DAQ: 1000x/s",
                "05.2",
                {"File", "DAQ: 1000x/s", "", "5.2 fps"}},
           // No frame drawn for a second: the picture is still.
           Case{"SimulationDataPoint-Network",
                "DAQ:    0x/s",
                "00.0",
                {"Network", "DAQ: 0x/s", "", "0 fps (still)"}},
           Case{"", "", "", {"No data source", "", "", ""}},
       }) {
    auto& variables = kt::host::ApplicationVariables::Instance();
    variables.Set("simulationDatapointInfo", c.source);
    variables.Set("DaqPerSecond", c.daq);
    variables.Set("fps", c.fps);
    HostFrame::Instance().StatusBar()->Refresh();
    const std::vector<std::string>& fields = HostFrame::Instance().StatusBar()->Fields();
    // Run state, its detail, the data source, the data rate, the frames lost (none here), the
    // frame rate.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.end()), c.fields) << c.source;
  }
}

// The data-source list of the toolbar shows its current entry (not an empty square) and says
// in its tool tip what it is; a click anywhere on it opens the list.
TEST_F(MainFrameTest, TheDataSourceListShowsItsCurrentEntryAndATip) {
  ASSERT_EQ(app_.AddMenuResource(ids::menu::kMainMenu), S_OK);
  HostFrame& frame = HostFrame::Instance();
  const std::uint32_t cookie = AddDataSourceDropDown();
  HostToolBar* toolbar = frame.ToolBar();
  const auto list = [&]() -> const HostToolButton& { return toolbar->Buttons().back(); };
  ASSERT_EQ(list().command, ids::cmd::kFirstSource);
  EXPECT_EQ(list().current, "None");
  EXPECT_EQ(list().tool_tip, "Sources: None");
  EXPECT_GE(list().rect.Width(), kToolDropDownTextWidth);
  // The component checks its active source: the list shows it at the next refresh.
  app_.checked_source = 38720;
  clock_.AdvanceMilliseconds(3000);
  EXPECT_TRUE(toolbar->UpdateStates());
  EXPECT_EQ(list().current, "File");
  EXPECT_EQ(list().tool_tip, "Sources: File");
  EXPECT_EQ(toolbar->ToolTips()->GetToolText(ids::cmd::kFirstSource), "Sources: File");
  // Its text is drawn in the field.
  kt::ui::Canvas canvas;
  ASSERT_TRUE(kt::ui::PaintWindow(toolbar->GetHandle(), canvas));
  int dark = 0;
  const Rect field = list().rect;
  for (int y = field.top; y < field.bottom; ++y) {
    for (int x = field.left; x < field.right - kToolDropDownWidth; ++x) {
      const kt::ui::ColorRef c = canvas.GetPixel(x, y);
      if (kt::ui::RedOf(c) + kt::ui::GreenOf(c) + kt::ui::BlueOf(c) < 200) ++dark;
    }
  }
  EXPECT_GT(dark, 20);
  // A click on its text (not only on the arrow) opens the list; the entry chosen is sent.
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  responder.QueuePopupChoice(38719);
  Click(toolbar->GetHandle(), {field.left + 10, Center(field).y});
  ASSERT_EQ(responder.popup_menus.size(), 1u);
  EXPECT_EQ(app_.commands.back(), 38719u);
  collection_->Unadvise(cookie);
}

TEST_F(MainFrameTest, PaneVisibilityAndDockSizesAreKeptInTheUsersLayoutFile) {
  HostFrame& frame = HostFrame::Instance();
  AddPane(ids::str::kNavigatorPane, kNavigator, "Scene Navigator", "SysTreeView32");
  AddPane(ids::str::kMotionPlayerPane, kPlayer, "Motion Player", "#32770");
  panes_[1]->put_Visible(1);

  // The user drags the gap beside the left dock 40 pixels to the right.
  const Rect area = frame.DocumentArea();
  const kt::ui::Point gap{area.left - 2, area.top + 100};
  ASSERT_EQ(frame.MainWindow()->HitTest(gap).kind, HostMainWindow::Hit::kLeftGap);
  kt::ui::SendMessage(Main(), kt::ui::WM_LBUTTONDOWN, 1, kt::ui::MakeLParam(gap.x, gap.y));
  kt::ui::SendMessage(Main(), kt::ui::WM_MOUSEMOVE, 1, kt::ui::MakeLParam(gap.x + 40, gap.y));
  kt::ui::SendMessage(Main(), kt::ui::WM_LBUTTONUP, 0, kt::ui::MakeLParam(gap.x + 40, gap.y));
  EXPECT_EQ(frame.DockWidth(true), kDefaultLeftDockWidth + 40);
  // ... and closes the property grid with its caption's close box.
  const Rect caption = frame.PaneCaptionRect(kPropertiesPaneId);
  Click(Main(), {caption.right - 10, caption.top + 10});
  EXPECT_FALSE(frame.IsPaneVisible(kPropertiesPaneId));
  EXPECT_EQ(frame.PaneWindowRect(kNavigator).bottom, frame.DocumentArea().bottom);

  std::ifstream in(layout_file_);
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_NE(stored.str().find("LeftDockWidth=300\n"), std::string::npos) << stored.str();
  EXPECT_NE(stored.str().find(std::string("Visible.") + kPlayer + "=1\n"), std::string::npos);

  // The next start shows the panes as the user left them.
  app_.Disconnect();
  panes_.clear();
  frame.Destroy();
  frame.SetLayoutFile(layout_file_.string());
  ASSERT_TRUE(frame.Create());
  ASSERT_EQ(app_.Connect(frame.GetComponentList().Get(), kt::com::Variant()), S_OK);
  ComPtr<IUnknown> host_frame;
  frame.GetComponentList().As<_Application3>()->get_Frame(host_frame.Put());
  toolbars_ = host_frame.As<IWFToolbars>();
  kt::ui::Window* player = AddPane(ids::str::kMotionPlayerPane, kPlayer, "Motion Player", "#32770");
  AddPane(ids::str::kNavigatorPane, kNavigator, "Scene Navigator", "SysTreeView32");
  EXPECT_TRUE(player->IsWindowVisible());
  EXPECT_FALSE(frame.IsPaneVisible(kPropertiesPaneId));
  EXPECT_EQ(frame.DockWidth(true), kDefaultLeftDockWidth + 40);
  VARIANT_BOOL visible = VARIANT_FALSE;
  panes_[0]->get_Visible(&visible);
  EXPECT_EQ(visible, VARIANT_TRUE);  // the component hears the pane is shown

  // A damaged line in the file is skipped.
  {
    std::ofstream out(layout_file_, std::ios::app);
    out << "LeftDockWidth=wide\n=3\nnonsense\n";
  }
  frame.Destroy();
  frame.SetLayoutFile(layout_file_.string());
  ASSERT_TRUE(frame.Create());
  EXPECT_EQ(frame.LayoutValue("LeftDockWidth"), kDefaultLeftDockWidth + 40);
}

// A sink of the attribute-change events of one model object, as the component subscribes one.
struct ChangeSink : kt::com::Object<ChangeSink, IPropertyChangedCOMEvents> {
  HRESULT PropertyChanged(const VARIANT&, IAttributeChangedEventArgs* args) override {
    BSTR name;
    VARIANT value;
    args->get_AttributeName(&name);
    args->get_Value(&value);
    // A tuple arrives as an array of numbers.
    std::string text;
    if (const SAFEARRAY* array = value.AsArray()) {
      std::vector<std::string> parts;
      array->ToStrings(&parts);
      for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    } else {
      VARIANT converted;
      if (SUCCEEDED(value.ChangeType(VT_BSTR, &converted))) text = converted.AsBstr();
    }
    changes.push_back(name + "=" + text);
    return S_OK;
  }
  std::vector<std::string> changes;
};

TEST_F(MainFrameTest, PropertyGridEditsTheSelectedObjectsAttributesThroughTheModel) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("Varnholt.AttributeModel", &clsid), S_OK);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid()), S_OK);
  kt::host::GetServiceRegistry()->RegisterService(unknown.Get(), IAttributeModel::kIid);
  ComPtr<IAttributeModel> model = unknown.As<IAttributeModel>();
  const char* source = std::getenv("KT_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  ASSERT_EQ(model->LoadFile(std::string(source) + "/examples/scenes/demo.xml", &loaded), S_OK);
  ASSERT_EQ(loaded, VARIANT_TRUE);
  // The scene's atmospherics (type 0).
  SAFEARRAY objects;
  ASSERT_EQ(model->GetObjects(&objects), S_OK);
  ComPtr<IModelObject> atmospherics;
  std::string id;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(objects.Count()); ++i) {
    ComPtr<IModelObject> object;
    object.QueryFrom(objects.At(i)->AsUnknown());
    std::int32_t type = -1;
    if (object) object->GetObjectType(&type);
    if (type != 0) continue;
    atmospherics = object;
    ComPtr<IModelAttribute> attribute;
    object->GetAttribute("internal_id", attribute.Put());
    BSTR text;
    attribute->GetValueText(&text);
    id = text;
  }
  ASSERT_TRUE(atmospherics);
  auto sink = ChangeSink::Create();
  ComPtr<IConnectionPoint> point;
  atmospherics.As<IConnectionPointContainer>()->FindConnectionPoint(IPropertyChangedCOMEvents::kIid,
                                                                    point.Put());
  std::uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);

  PropertyGrid* grid = HostFrame::Instance().Properties();
  EXPECT_FALSE(grid->Refresh());
  EXPECT_TRUE(grid->Rows().empty());
  auto service = kt::host::GetService<IHostModelService>(kt::host::SID_ModelService);
  ASSERT_TRUE(service);
  service->SelectObject(id, 1);
  ASSERT_TRUE(grid->Refresh());
  ASSERT_GT(grid->Rows().size(), 10u);
  EXPECT_EQ(grid->Rows()[0].object_id, id);  // the object's heading
  const int fog = grid->FindRow("fog_enabled");
  ASSERT_GE(fog, 0);
  EXPECT_EQ(grid->Rows()[static_cast<std::size_t>(fog)].value, "0");
  EXPECT_TRUE(grid->Rows()[static_cast<std::size_t>(grid->FindRow("fog_color"))].color);
  EXPECT_TRUE(grid->Rows()[static_cast<std::size_t>(grid->FindRow("internal_id"))].read_only);

  // A click on the value opens an edit; the user types and presses Enter.
  const Rect row = grid->RowRect(static_cast<std::size_t>(fog));
  Click(grid->GetHandle(), {grid->ValueColumn() + 20, (row.top + row.bottom) / 2});
  auto* edit = dynamic_cast<kt::ui::Edit*>(grid->Editor());
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->UserType("1"));
  kt::ui::PostMessage(edit->GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_RETURN, 0);
  kt::ui::PumpMessages();
  EXPECT_EQ(grid->Editor(), nullptr);
  EXPECT_EQ(grid->Rows()[static_cast<std::size_t>(fog)].value, "1");
  EXPECT_EQ(sink->changes, (std::vector<std::string>{"fog_enabled=1"}));

  // Escape leaves the value; a value the type refuses is not written.
  ASSERT_TRUE(grid->BeginEdit(static_cast<std::size_t>(fog)));
  dynamic_cast<kt::ui::Edit*>(grid->Editor())->UserType("0");
  kt::ui::PostMessage(grid->Editor()->GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE, 0);
  kt::ui::PumpMessages();
  EXPECT_EQ(grid->Rows()[static_cast<std::size_t>(fog)].value, "1");
  EXPECT_FALSE(grid->SetValue(static_cast<std::size_t>(fog), "often"));
  EXPECT_EQ(sink->changes.size(), 1u);

  // A colour cell opens the colour dialog; the chosen colour is written as "r g b".
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  responder.QueueColorChoice(kt::ui::Rgb(10, 20, 30));
  ASSERT_TRUE(grid->BeginEdit(static_cast<std::size_t>(grid->FindRow("fog_color"))));
  EXPECT_EQ(grid->Rows()[static_cast<std::size_t>(grid->FindRow("fog_color"))].value, "10 20 30");
  EXPECT_EQ(sink->changes.back(), "fog_color=10 20 30");

  // Rows below the grid's height: its scroll bar shows beside them and moves them, a row an
  // arrow click, down to the last row.
  const Rect place = grid->GetRectInParent();
  grid->MoveWindow(
      {place.left, place.top, place.left + 240, place.top + 5 * PropertyGrid::kRowHeight});
  kt::ui::ScrollBar* bar = grid->VerticalBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsWindowVisible());
  EXPECT_EQ(bar->GetRectInParent().right, 240);
  EXPECT_EQ(grid->RowRect(0).right, 240 - PropertyGrid::kScrollBarWidth) << "the rows beside it";
  const Rect track = bar->GetClientRect();
  const kt::ui::Point lower_arrow{track.Width() / 2, track.bottom - 4};
  Click(bar->GetHandle(), lower_arrow);
  EXPECT_EQ(grid->ScrollPosition(), PropertyGrid::kRowHeight);
  EXPECT_EQ(grid->RowRect(1).top, 0);
  const std::size_t last = grid->Rows().size() - 1;
  for (int i = 0; i < 200 && grid->RowRect(last).bottom > grid->GetClientRect().Height(); ++i) {
    Click(bar->GetHandle(), lower_arrow);
  }
  EXPECT_EQ(grid->RowRect(last).bottom, grid->GetClientRect().Height()) << "the last row shows";
  EXPECT_EQ(bar->GetScrollPos(), grid->ScrollPosition());
  grid->MoveWindow({place.left, place.top, place.left + 240, place.top + 2000});
  EXPECT_FALSE(bar->IsWindowVisible()) << "every row shows: no bar";
  EXPECT_EQ(grid->ScrollPosition(), 0);
  grid->MoveWindow(place);

  // A value that is refused is told in a box that names the property, the value and why, and
  // the row shows the value it keeps.
  struct Refusal {
    const char* name;
    const char* text;
    const char* why;
  };
  const Refusal refusals[] = {
      {"fog_enabled", "often", "it is not a whole number"},
      {"fog_range", "far", "it is not a number"},
      {"fog_color", "red", "cannot be stored"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const auto at = static_cast<std::size_t>(grid->FindRow(refusal.name));
    const std::string before = grid->Rows()[at].value;
    const std::size_t changes = sink->changes.size();
    responder.message_boxes.clear();
    EXPECT_FALSE(grid->SetValue(at, refusal.text));
    EXPECT_EQ(sink->changes.size(), changes);
    EXPECT_EQ(grid->Rows()[at].value, before);
    ASSERT_EQ(responder.message_boxes.size(), 1u);
    const std::string& box = responder.message_boxes[0].text;
    EXPECT_NE(
        box.find(std::string("\"") + refusal.text + "\" is not a valid value of " + refusal.name),
        std::string::npos)
        << box;
    EXPECT_NE(box.find(refusal.why), std::string::npos) << box;
    EXPECT_NE(box.find("keeps its value \"" + before + "\""), std::string::npos) << box;
  }

  // Another object chosen (the navigator's click), and a click on the grid's name cell before
  // the grid was refreshed for it (the program busy, the user quick): the click edits the object
  // chosen now, not the one whose rows were shown.
  std::string other;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(objects.Count()) && other.empty(); ++i) {
    ComPtr<IModelObject> object;
    object.QueryFrom(objects.At(i)->AsUnknown());
    std::int32_t type = -1;
    if (object) object->GetObjectType(&type);
    ComPtr<IModelAttribute> attribute;
    if (type != 6 || FAILED(object->GetAttribute("internal_id", attribute.Put()))) continue;
    BSTR text;
    attribute->GetValueText(&text);
    other = text;
  }
  ASSERT_FALSE(other.empty()) << "a static body in the example scene";
  const int shown_name = grid->FindRow("fog_range");
  ASSERT_GE(shown_name, 0);
  service->ClearSelection();
  service->SelectObject(other, 1);
  const Rect cell = grid->RowRect(static_cast<std::size_t>(shown_name));
  Click(grid->GetHandle(), {grid->ValueColumn() + 20, (cell.top + cell.bottom) / 2});
  ASSERT_NE(grid->Editor(), nullptr);
  EXPECT_EQ(grid->Rows()[0].object_id, other) << "the grid shows the object chosen now";
  kt::ui::PostMessage(grid->Editor()->GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE, 0);
  kt::ui::PumpMessages();

  point->Unadvise(cookie);
  service->ClearSelection();
  EXPECT_TRUE(grid->Refresh());
  EXPECT_TRUE(grid->Rows().empty());

  kt::host::GetServiceRegistry()->RevokeService(IAttributeModel::kIid);
}

}  // namespace
}  // namespace kt::kernel
