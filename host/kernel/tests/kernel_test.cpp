/*
 * Tests the host kernel through its public calls: command routing, resources, panes, documents,
 * help, progress, accelerators and numbered screenshot names. The KernelTest fixture builds a
 * fresh main window for each of its tests, and TestApp plays the component that connects to it.
 * Dialogs are answered by a ScriptedResponder whose choices must be queued before the call that
 * opens them. Much of the state is global to the process (the frame, accelerators, presenters,
 * close guard and resources), so tests set it up and clear it again themselves. The document tests
 * also need KT_SOURCE_DIR to point at the example scenes.
 */
#include "kt/kernel/kernel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/clock.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/document_close.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/kernel/progress_outcome.h"
#include "kt/kernel/screenshot.h"
#include "kt/res/chain.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace kt::kernel {
namespace {

using kt::com::ComPtr;

// Reads in binary mode so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no error.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A minimal component that counts how often command 4711 reaches it, by whatever route.
class TestApp : public VHCComponentBaseApp {
 public:
  const kt::ui::MessageMap& GetMessageMap() const override {
    // The map is built once, at the first call, and chains to the base class's map so that
    // commands not listed here can still be looked up there.
    static const kt::ui::MessageMap map =
        kt::ui::MessageMap(&VHCComponentBaseApp::GetMessageMap()).Command(4711, &TestApp::OnCmd);
    return map;
  }
  void OnCmd() { ++commands; }
  int commands = 0;
};

// Gives each test a new window system, host and main window. The call log is enabled for the
// length of a test and disabled again in TearDown.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    kt::host::ResetHost();
    // The frame is one object for the whole process, so what an earlier test may have left is
    // destroyed before Create.
    HostFrame::Instance().Destroy();
    HostCallLog::Instance().SetEnabled(true);
    // A failed assertion here makes GoogleTest skip the test body, so tests can rely on the main
    // window being there.
    ASSERT_TRUE(HostFrame::Instance().Create());
  }
  void TearDown() override {
    HostFrame::Instance().Destroy();
    HostCallLog::Instance().SetEnabled(false);
  }
  kt::FakeClock clock_;
  // Refers to clock_ and must be declared after it: members are built in order and destroyed in
  // reverse, so the clock outlives its use here.
  kt::ScopedClock scoped_{clock_};
};

// Follows one command by both routes and counts: the WM_COMMAND message makes 1, the direct
// SendCommand makes 2, and after Disconnect the count stays at 2.
TEST_F(KernelTest, MainWindowIsFoundByClassAndRoutesCommandsToConnectedComponents) {
  EXPECT_NE(kt::ui::FindWindow(kMainWindowClass), 0u);
  TestApp app;
  // With no component connected, nobody handles the command and SendCommand says so.
  EXPECT_FALSE(HostFrame::Instance().SendCommand(4711));
  ASSERT_EQ(app.Connect(HostFrame::Instance().GetComponentList().Get(), kt::com::Variant()), S_OK);
  kt::ui::SendMessage(HostFrame::Instance().MainWindowHandle(), kt::ui::WM_COMMAND, 4711, 0);
  EXPECT_EQ(app.commands, 1);
  EXPECT_TRUE(HostFrame::Instance().SendCommand(4711));
  EXPECT_EQ(app.commands, 2);
  app.Disconnect();
  EXPECT_FALSE(HostFrame::Instance().SendCommand(4711));
  EXPECT_EQ(app.commands, 2);
}

// Checks that resources are found by library name and that unknown libraries and menu ids are
// refused.
TEST_F(KernelTest, ResourcesMenusAndApplicationVariables) {
  TestApp app;
  ASSERT_TRUE(app.InitializeResources("ScenoramaRCU_Eng.dll"));
  EXPECT_NE(app.GetResourceLocation("ScenoramaRCU_Eng.dll").find("ScenoramaRCU_Eng"),
            std::string::npos);
  EXPECT_EQ(app.GetResourceLocation("Other.dll"), "");
  // A library that fails to load does not disturb the one loaded before: its main menu can still
  // be added below.
  EXPECT_FALSE(app.InitializeResources("NoSuchLibrary.dll"));
  EXPECT_EQ(app.AddMenuResource(ids::menu::kMainMenu), S_OK);
  // A lower bound, because the bar also holds menus of the host beside those of the component.
  EXPECT_GE(HostFrame::Instance().MenuBar().GetItemCount(), 3);
  EXPECT_EQ(app.AddMenuResource(1), E_FAIL);
  app.SetApplicationVariable("fps", "12.5");
  EXPECT_EQ(app.GetApplicationVariable("fps"), "12.5");
}

// Goes from the application object to its frame and from there to the toolbars, panes and
// controls, as a component has to do through the interfaces.
TEST_F(KernelTest, PanesGroupsAndToolbarDropDown) {
  auto list = HostFrame::Instance().GetComponentList();
  auto application = list.As<_Application3>();
  ASSERT_TRUE(application);
  ComPtr<IUnknown> frame;
  ASSERT_EQ(application->get_Frame(frame.Put()), S_OK);
  auto toolbars = frame.As<IWFToolbars>();
  ASSERT_TRUE(toolbars);
  EXPECT_TRUE(frame.As<IRunStateProvider>());

  ComPtr<IWFPanes> panes;
  ASSERT_EQ(toolbars->get_Panes(panes.Put()), S_OK);
  ComPtr<IWFPane> pane;
  ASSERT_EQ(panes->NewPane(ids::str::kNavigatorPane, pane.Put()), S_OK);
  pane->put_CommandId(ids::str::kNavigatorPane);
  pane->put_IdText("{X}");
  ComPtr<IWFPane> found;
  EXPECT_EQ(panes->FindByCommand(ids::str::kNavigatorPane, found.Put()), S_OK);
  // The same object must come back, not an equal one: the lookup by command id gives the very pane
  // that NewPane made.
  EXPECT_EQ(found.Get(), pane.Get());
  // S_FALSE is a success code, so "not found" has to be compared exactly; a SUCCEEDED test would
  // not notice it.
  EXPECT_EQ(panes->FindById("{Y}", found.Put()), S_FALSE);
  EXPECT_EQ(panes->Remove(pane.Get()), S_OK);
  EXPECT_TRUE(HostFrame::Instance().Panes().empty());

  // Fills the drop-down when it is about to open: from the control to its list holder, then to the
  // list, where it adds one entry.
  struct Sink : kt::com::Object<Sink, IWFToolbarsEvents> {
    HRESULT OnControlDropDown(IWFToolbarControl* control) override {
      ComPtr<IWFCommandListHolder> holder;
      control->get_CommandList(holder.Put());
      ComPtr<IWFCommandList> entries;
      holder->GetList(entries.Put());
      return entries->AddEntry("Network", 100);
    }
  };
  ComPtr<IWFToolbarsCollection> collection;
  ASSERT_EQ(toolbars->get_Toolbars(collection.Put()), S_OK);
  std::uint32_t cookie = 0;
  auto sink = Sink::Create();
  ASSERT_EQ(collection->Advise(sink->GetUnknown(), &cookie), S_OK);
  // Opening the list raises OnControlDropDown in the sink, so the one entry returned is the one
  // the sink has just added.
  const auto entries = HostFrame::Instance().OpenDropDown(ids::cmd::kFirstSource);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "Network");
  EXPECT_EQ(collection->Unadvise(cookie), S_OK);
  // The cookie is used up by the first Unadvise; a second one with it is refused.
  EXPECT_EQ(collection->Unadvise(cookie), E_INVALIDARG);
}

// Takes a document through its whole life: open from a file, save under a new name, cancel a save,
// and be closed for a file that then fails to open.
TEST_F(KernelTest, DocumentsOpenThroughTheHostAttributeModel) {
  // The model is the attribute manager's; here it is created directly and published.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("Varnholt.AttributeModel", &clsid), S_OK);
  ComPtr<IUnknown> model;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, model.PutVoid()), S_OK);
  // Published under its interface id before any document is opened, since the documents are to
  // work on this shared model.
  kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);

  TestApp app;
  ASSERT_TRUE(app.InitializeResources("ScenoramaRCU_Eng.dll"));
  VHCDocumentManager manager(&app);
  ASSERT_TRUE(manager.AddDocTemplate(
      ids::str::kDocumentTemplate, [] { return std::make_unique<VHCManagedDocument>(); }, nullptr,
      nullptr, 1, 5000));
  // Asked in capitals although the filter below shows "*.xml": the extension is matched without
  // regard to case.
  ASSERT_TRUE(HostHasFileType(".XML"));
  // File > Open Scene offers the registered type first, then every file.
  EXPECT_EQ(OpenFilterInHost(), "Scene Config Files (*.xml)|*.xml|All Files (*.*)|*.*||");
  const char* source = std::getenv("KT_SOURCE_DIR");
  // Without the variable the path to the demo scene cannot be built, so the test stops here.
  ASSERT_NE(source, nullptr);
  const std::string demo = std::string(source) + "/examples/scenes/demo.xml";
  VHCManagedDocument* document = OpenDocumentInHost(demo);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetTitle(), "demo.xml");

  // Save as: the save dialog proposes the name and the user picks a path.
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped(responder);
  // The process id in the name keeps test runs at the same time from writing the same file.
  const auto target = std::filesystem::temp_directory_path() /
                      ("kt_kernel_test_saved_" + std::to_string(getpid()) + ".xml");
  // SaveAs opens its dialog and takes the answer within the call, so the choice has to be queued
  // first.
  responder.QueueFileChoice(std::vector<std::string>{target.string()});
  EXPECT_EQ(document->SaveAs(), S_OK);
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(document->GetPathName(), target.string());
  ASSERT_EQ(responder.file_dialogs.size(), 1u);
  // The request is marked as a save dialog, not an open one.
  EXPECT_FALSE(responder.file_dialogs[0].open);
  // An empty choice stands for a cancelled dialog, and SaveAs then reports E_FAIL.
  responder.QueueFileChoice(std::nullopt);
  EXPECT_EQ(document->SaveAs(), E_FAIL);
  std::filesystem::remove(target);
  // A file that cannot be read opens no document (the open one was closed for it).
  EXPECT_EQ(OpenDocumentInHost("/nonexistent/file.xml"), nullptr);
  EXPECT_TRUE(DocumentsInHost().empty());
}

// A document that counts the documents alive.
class CountedDocument : public VHCManagedDocument {
 public:
  // Counting in the constructor and destructor shows whether the old document was really
  // destroyed, which the list of open documents alone would not prove.
  CountedDocument() { ++alive; }
  ~CountedDocument() override { --alive; }
  static int alive;
};
int CountedDocument::alive = 0;

// File > Open Scene while a changed scene is open: the open document closes first, after the
// question whether to save its changes (Yes saves, No drops them, Cancel keeps it open; a save
// that fails keeps it open and says why); the host program's guard (the data that runs) is asked
// before anything. The file opens in a document of its own, never into the open one.
TEST_F(KernelTest, OpeningAFileClosesTheOpenDocumentAfterAskingToSaveItsChanges) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("Varnholt.AttributeModel", &clsid), S_OK);
  ComPtr<IUnknown> model;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, model.PutVoid()), S_OK);
  kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);
  TestApp app;
  ASSERT_TRUE(app.InitializeResources("ScenoramaRCU_Eng.dll"));
  VHCDocumentManager manager(&app);
  ASSERT_TRUE(manager.AddDocTemplate(
      ids::str::kDocumentTemplate, [] { return std::make_unique<CountedDocument>(); }, nullptr,
      nullptr, 1, 5000));
  const char* source = std::getenv("KT_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  // All files of the test lie in one folder of this process, which is emptied for every case and
  // removed at the end.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kt_kernel_open_" + std::to_string(getpid()));
  const std::filesystem::path first = folder / "first.xml";
  const std::filesystem::path second = folder / "second.xml";
  // Text that is in the file but is lost when the document is saved, so its absence shows that a
  // save took place.
  constexpr const char* kMarker = "<!-- as written by hand -->";

  // One row for each way the question can go. closed means that the second file took the first
  // one's place; saved means that first.xml was written again.
  struct Case {
    const char* name;
    bool modified;
    bool guard_allows;
    int answer;  // the answer to the save question; 0: none is asked
    bool save_fails;
    bool closed;
    bool saved;
  };
  const Case cases[] = {
      {"unchanged: nothing asked", false, true, 0, false, true, false},
      {"changed, Yes", true, true, kt::ui::IDYES, false, true, true},
      {"changed, No", true, true, kt::ui::IDNO, false, true, false},
      {"changed, Cancel", true, true, kt::ui::IDCANCEL, false, false, false},
      {"changed, Yes, the save fails", true, true, kt::ui::IDYES, true, false, false},
      {"the guard keeps it", true, false, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, because the failing save leaves a folder where
    // first.xml was.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(source) + "/examples/scenes/demo.xml", second);
    // first.xml is the demo scene with the marker after it; second.xml is a plain copy.
    std::ofstream(first) << ReadAll(std::string(source) + "/examples/scenes/demo.xml") << kMarker
                         << "\n";
    VHCManagedDocument* open = OpenDocumentInHost(first.string());
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(CountedDocument::alive, 1);
    open->SetModifiedFlag(c.modified);
    if (c.save_fails) {
      // The file's place is taken by a folder: the save cannot replace it.
      std::filesystem::remove(first);
      // The entry inside keeps the folder from being empty, so no file can be renamed over it and
      // a plain remove fails as well.
      std::filesystem::create_directories(first / "taken");
    }
    std::vector<std::string> guarded;
    // The guard notes the path about to be opened and answers as the case says. It holds
    // references to guarded and c, so it must be taken out again before this pass of the loop
    // ends.
    SetDocumentCloseGuard([&](kt::ui::Handle, const std::string& opening) {
      guarded.push_back(opening);
      return c.guard_allows;
    });
    kt::ui::ScriptedResponder responder;
    kt::ui::ScopedResponder scoped(responder);
    responder.QueueFileChoice(std::vector<std::string>{second.string()});
    // An answer is queued only where a question is expected. In the guard's case and the unchanged
    // case none is queued, and the count below checks that none was asked.
    if (c.answer != 0) responder.QueueMessageBoxAnswer(c.answer);
    // Runs the whole command: the file dialog, the guard, the question, a save where wanted, and
    // the opening of the second file.
    EXPECT_TRUE(HostFrame::Instance().SendCommand(kt::ui::ID_FILE_OPEN));
    SetDocumentCloseGuard({});

    // The guard is asked exactly once and with the new file's path, even when the open document
    // has no changes.
    EXPECT_EQ(guarded, std::vector<std::string>{second.string()});
    const std::vector<VHCManagedDocument*> documents = DocumentsInHost();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(CountedDocument::alive, 1) << "one document, never the new file in the old one";
    EXPECT_EQ(documents[0]->GetPathName(), c.closed ? second.string() : first.string());
    // A newly opened document is unmodified, while one that stayed open keeps its flag. For
    // "changed, Cancel" closed is false and modified true, so true is expected; for "changed, No"
    // closed is true, so false.
    EXPECT_EQ(documents[0]->IsModified(), !c.closed && c.modified);
    std::size_t questions = 0;
    // Boxes are counted by their text because a failed save adds a second box that is not the
    // question.
    for (const auto& box : responder.message_boxes) {
      if (box.text == SaveChangesQuestion("first.xml")) ++questions;
    }
    EXPECT_EQ(questions, c.answer != 0 ? 1u : 0u);
    if (c.save_fails) {
      // First the question, answered Yes, then the message that the save failed and the document
      // stays open.
      ASSERT_EQ(responder.message_boxes.size(), 2u);
      EXPECT_NE(responder.message_boxes[1].text.find("first.xml cannot be saved: "),
                std::string::npos)
          << responder.message_boxes[1].text;
      EXPECT_NE(responder.message_boxes[1].text.find("It stays open."), std::string::npos);
    } else {
      // The marker is gone exactly when the case saved. The failing save is left out since a
      // folder stands in the file's place there.
      EXPECT_EQ(ReadAll(first).find(kMarker) == std::string::npos, c.saved);
    }
    // Closes whichever document is left, even one still modified, so that the next case starts
    // with none alive.
    documents[0]->OnCloseDocument();
    EXPECT_EQ(CountedDocument::alive, 0);
  }
  std::filesystem::remove_all(folder);
}

// Sends three help requests, one of them before a presenter is set, and compares what was logged
// with what was shown.
TEST_F(KernelTest, HelpRequestsAreRecordedAndHandedToThePresenter) {
  TestApp app;
  HostCallLog::Instance().Clear();
  app.DisplayHelp(6224, 0);  // without a presenter: only recorded
  std::vector<std::pair<std::uint32_t, kt::ui::Handle>> shown;
  // The presenter keeps a reference to shown, so it is taken out again before the test ends.
  SetHelpPresenter([&](std::uint32_t topic, kt::ui::Handle window) {
    shown.emplace_back(topic, window);
  });
  app.DisplayHelp(6225, 17);
  app.WinHelp(6222);  // the host application's help: the same presenter, without a window
  SetHelpPresenter({});
  // All three calls are in the log in their order; topic 6224 came before the presenter and is
  // therefore missing from shown.
  EXPECT_EQ(HostCallLog::Instance().Take(),
            (std::vector<std::string>{"Kernel.DisplayHelp 6224 0", "Kernel.DisplayHelp 6225 17",
                                      "Kernel.WinHelp 6222"}));
  // WinHelp passes no window, so topic 6222 arrives with handle 0.
  EXPECT_EQ(shown, (std::vector<std::pair<std::uint32_t, kt::ui::Handle>>{{6225, 17}, {6222, 0}}));
}

// Checks that an activity id can be connected once at a time, and that a failure mark belongs to
// one connection, not to the id.
TEST_F(KernelTest, ProgressBarLibraryKeepsConnectedActivities) {
  VhCKinetraProgressBarManager::Reset();
  EXPECT_TRUE(VhCKinetraProgressBarManager::ConnectProgressActivity(40, "a", "b"));
  EXPECT_FALSE(VhCKinetraProgressBarManager::ConnectProgressActivity(40, "a", "b"));
  EXPECT_TRUE(VhCKinetraProgressBarManager::DisconnectProgressActivity(40));
  EXPECT_FALSE(VhCKinetraProgressBarManager::DisconnectProgressActivity(40));
  // The history records each call, refused ones included, so the two connects and two disconnects
  // of activity 40 give four entries.
  EXPECT_EQ(VhCKinetraProgressBarManager::History(),
            (std::vector<std::string>{"+40", "+40", "-40", "-40"}));
  // An activity whose work failed is told so as it ends; the next one under its id starts afresh.
  std::vector<std::pair<bool, bool>> ends;  // finished, failed
  // Reads the failure mark while the final report is being delivered; it must still be readable at
  // that moment.
  SetProgressPresenter([&](const ProgressReport& report) {
    if (report.finished) ends.emplace_back(true, IsProgressActivityFailed(report.id));
  });
  // Marking an activity that is not connected is refused and must not affect the later one with
  // the same id.
  EXPECT_FALSE(SetProgressActivityFailed(41)) << "not connected";
  ASSERT_TRUE(VhCKinetraProgressBarManager::ConnectProgressActivity(41, "Replacing scene", ""));
  EXPECT_TRUE(SetProgressActivityFailed(41));
  EXPECT_TRUE(VhCKinetraProgressBarManager::DisconnectProgressActivity(41));
  ASSERT_TRUE(VhCKinetraProgressBarManager::ConnectProgressActivity(41, "Replacing scene", ""));
  EXPECT_TRUE(VhCKinetraProgressBarManager::DisconnectProgressActivity(41));
  SetProgressPresenter({});
  // Two runs under id 41: the first was marked as failed, the second was not and must not inherit
  // the mark.
  EXPECT_EQ(ends, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}}));
  // After the last disconnect no mark is left behind.
  EXPECT_FALSE(IsProgressActivityFailed(41));
}

}  // namespace
}  // namespace kt::kernel

namespace {

// The host's own accelerator is Alt+F4 alone; the keys of the views and render modes are the
// component's.
TEST(DefaultAccelerators, TheHostsOwnIsAltF4WhichClosesTheProgram) {
  // Runs outside the fixture and has to clear the shared accelerator table itself, or entries of
  // other tests would be counted.
  kt::kernel::ClearAccelerators();
  kt::kernel::InstallDefaultAccelerators();
  const std::vector<kt::kernel::Accelerator> table = kt::kernel::GetAccelerators();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].virtual_key, kt::kernel::kVirtualKeyF4);
  EXPECT_EQ(table[0].modifiers, kKeyModifierAlt);
  kt::kernel::HostFrame& frame = kt::kernel::HostFrame::Instance();
  // The frame is created so that the command has a window to act on; SendCommand then only
  // requests the close, and Destroy below removes the window.
  ASSERT_TRUE(frame.Create());
  EXPECT_FALSE(frame.MainWindow()->CloseRequested());
  // Sends the command stored in the table entry, which ties the key itself to closing the program.
  EXPECT_TRUE(frame.SendCommand(table[0].command));
  EXPECT_TRUE(frame.MainWindow()->CloseRequested());
  frame.Destroy();
  kt::kernel::ClearAccelerators();
}

// The main window's other keys come from the component: the accelerator table of its resources,
// whichever table it names. The component's own library gives the view layouts, render modes and
// Align on Ctrl keys and none on the keys the camera manipulator reads (Tab, Shift); a component
// with another table gives other keys; a table the resources do not have adds none.
TEST(ComponentAccelerators, ComeFromTheTableTheComponentNamesInItsResources) {
  // Does the fixture's resets by hand, since this test does not use it.
  kt::ui::ResetWindowSystem();
  kt::host::ResetHost();
  kt::kernel::HostFrame& frame = kt::kernel::HostFrame::Instance();
  ASSERT_TRUE(frame.Create());
  kt::kernel::TestApp app;
  ASSERT_TRUE(app.InitializeResources("ScenoramaRCU_Eng.dll"));
  // Another component's resources, searched first: its table 9001 has other keys.
  kt::res::ResourceSet other;
  // Key code 0x76 is shown as F7, so the second entry is expected as "Alt+F7" with command 40002.
  other.AddAccelerators(
      {9001, {{'G', kKeyModifierControl, 40001}, {0x76, kKeyModifierAlt, 40002}}});
  // The module takes over the resource set, and the application's list takes over the module; it
  // is found again later by its name.
  kt::res::ApplicationResources().AddFirst(
      std::make_unique<kt::res::ResourceModule>("OtherComponent", std::move(other)));
  using Keys = std::vector<std::pair<std::string, std::uint32_t>>;
  // Each row names a table, the result of loading it, and the exact keys and commands in the order
  // of the table.
  struct Case {
    const char* what;
    std::uint32_t table;
    HRESULT answer;
    Keys keys;  // as the menus show them, with their commands
  } const cases[] = {
      {"the component's own",
       ids::accel::kMainWindow,
       S_OK,
       {{"Ctrl+1", ids::cmd::kOneView},
        {"Ctrl+2", ids::cmd::kTileVertically},
        {"Ctrl+3", ids::cmd::kTileHorizontally},
        {"Ctrl+4", ids::cmd::kFourViews},
        {"Ctrl+5", ids::cmd::kRenderMixed},
        {"Ctrl+6", ids::cmd::kRenderWire},
        {"Ctrl+7", ids::cmd::kRenderFlat},
        {"Ctrl+8", ids::cmd::kRenderGouraud},
        {"Ctrl+9", ids::cmd::kRenderTextured},
        {"Ctrl+U", ids::cmd::kAlignObserver}}},
      {"another component's", 9001, S_OK, {{"Ctrl+G", 40001}, {"Alt+F7", 40002}}},
      {"none", 9002, E_FAIL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for every case, so that the keys read back come from the one table just loaded.
    kt::kernel::ClearAccelerators();
    EXPECT_EQ(app.AddAcceleratorResource(c.table), c.answer);
    Keys keys;
    for (const kt::kernel::Accelerator& a : kt::kernel::GetAccelerators()) {
      // Compared as menu text, so the order of modifiers and the key names are checked along with
      // the codes.
      keys.emplace_back(kt::res::AcceleratorKeyText({a.virtual_key, a.modifiers, a.command}),
                        a.command);
      EXPECT_NE(a.virtual_key, kt::ui::VK_TAB);
      EXPECT_NE(a.virtual_key, kt::ui::VK_SHIFT);
      EXPECT_NE(a.modifiers & kKeyModifierShift, kKeyModifierShift) << "Shift is the manipulator's";
    }
    // For table 9002, which no module has, both lists are empty: a failed load adds no keys.
    EXPECT_EQ(keys, c.keys);
  }
  // The resource list outlives this test. The other component has to be removed, or its table
  // would be found first by whatever runs later.
  EXPECT_TRUE(kt::res::ApplicationResources().Remove("OtherComponent"));
  kt::kernel::ClearAccelerators();
  frame.Destroy();
}

// Covers a bare name, a name with two dots, where just the last part counts as the extension, and
// a name without an extension, where the number goes at the end.
TEST(ScreenshotNames, TheNumberGoesBeforeTheExtension) {
  EXPECT_EQ(kt::kernel::NumberedScreenshotPath("shot.png", 40), std::filesystem::path("shot-40.png"));
  EXPECT_EQ(kt::kernel::NumberedScreenshotPath("/tmp/a/b.c.png", 7),
            std::filesystem::path("/tmp/a/b.c-7.png"));
  EXPECT_EQ(kt::kernel::NumberedScreenshotPath("shot", 3), std::filesystem::path("shot-3"));
}

}  // namespace
