// The life cycle driven by the stand-in host, with every host call of each step.
#include <algorithm>
#include <iterator>
#include <vector>

#include "kt/host/host.h"
#include "kt/kernel/kernel.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "shell_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::shell::testing {
namespace {

using Calls = std::vector<std::string>;

// True when `expected` appears in `calls` in this order (other calls may lie between).
::testing::AssertionResult InOrder(const Calls& calls, const Calls& expected) {
  auto it = calls.begin();
  for (const std::string& line : expected) {
    // The search goes on from the last match instead of starting over, which is what checks the
    // order: for the expected lines A, B the calls A, C, B pass, while B, A fail at B.
    it = std::find(it, calls.end(), line);
    if (it == calls.end()) {
      // The failure carries the whole recorded list, since the missing line alone does not tell
      // whether the call was absent or only came too early.
      std::string all;
      for (const auto& c : calls) all += "  " + c + "\n";
      return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n" << all;
    }
    // Stepping past the match means one call cannot serve two expected lines: a line listed four
    // times, as Panes.Remove is in the shutdown test, needs four calls.
    ++it;
  }
  return ::testing::AssertionSuccess();
}

// calls_ holds the recorded host calls under the name of the step that made them. The short steps
// are compared as whole lists, so an added, dropped or moved call fails; a deliberate change to a
// startup step has to be repeated here.
TEST_F(ShellTest, StartupCallsTheHostInTheOrderOfEachStep) {
  StartHost();
  // Every host call is recorded: the kernel and the frame's objects, the service registry, user
  // data and the message service.
  EXPECT_EQ(calls_["Connect"],
            (Calls{"Registry.GetService {4983E6FD-DF4F-37C0-8F8E-FFD936E11587}", "Kernel.Connect",
                   "Kernel.GetFrameItf", "MainFrame.GetFrame", "Frame.QueryRunState",
                   "Stepmeter.setApplication"}));
  EXPECT_EQ(calls_["GetResourcePath"], (Calls{"Kernel.InitializeResources ScenoramaRCU_Eng.dll",
                                              "Kernel.GetResourceLocation ScenoramaRCU_Eng.dll"}));
  // Two user data objects are each asked for twice, first plainly and then with create, so the
  // lists show the path on which the object did not exist yet.
  EXPECT_EQ(calls_["ConnectToOtherComponents"],
            (Calls{"Registry.GetService {0E36F062-3FE7-3284-A40C-829EFA1605AF}",
                   "Registry.GetService {9136BF72-0769-38B4-85E9-2F5E6B138D76}",
                   "UserData.GetUserDataObject {17A329AF-A898-31A0-9C7C-82B1002622D2}",
                   "UserData.GetUserDataObject {17A329AF-A898-31A0-9C7C-82B1002622D2} create",
                   "Registry.RegisterService {5C6F8E6A-08F8-4E62-877C-73873179DA54}",
                   "UserData.GetUserDataObject {F1C002BB-7AA1-4531-A987-F39728E2E080}",
                   "UserData.GetUserDataObject {F1C002BB-7AA1-4531-A987-F39728E2E080} create",
                   // The property-grid provider of the component's automation part.
                   "Registry.RegisterService {303A0FDB-D179-4960-A32C-A5BE462450F2}",
                   "Kernel.GetFrameItf", "MessageService.RegisterMessageSource 31 0 Scenorama",
                   "ComponentList.GetProjectManager", "ComponentList.GetComponents",
                   "MainFrame.GetText", "ComponentList.GetComponents",
                   "Kernel.GetGlobalKeyboardContext", "KeyboardContext.Attach 104"}));
  // This step is checked by order only, so further calls may lie between the listed ones; its last
  // call is pinned separately below, because InOrder ignores whatever follows the final match.
  const Calls& gui = calls_["InsertGUIElements"];
  EXPECT_TRUE(InOrder(
      gui, {"FileTypeManager.Initialize",
            "DocumentManager.AddDocTemplate 6663",
            "Kernel.AddAcceleratorResource 6201",
            "Kernel.AddMenuResource 6201",
            "MainFrame.GetFrame",
            "Toolbars.GetToolbars",
            "Toolbars.FindControl 1 38718 1",
            "ToolbarControl.DropDownStyle 38718 1",
            "Toolbars.Advise",
            "Toolbars.GetCommandGroups",
            "CommandGroups.Add Simulation",
            "CommandGroup.Id {DEAD9668-6E8D-41B7-96B7-BFB642D3CB4F}",
            "Toolbars.RegisterToolbarResource 6669",
            "CommandGroup.AddCommand 38714 1 -1",
            "Toolbars.RegisterToolbarResource 6670",
            "CommandGroup.AddCommand 38715 1 -1",
            "CommandGroup.DisplayStyle 1",
            "CommandGroup.DockRow 2",
            "CommandGroups.Add Motion Control",
            "CommandGroups.Add Views",
            "Toolbars.RegisterToolbarResource 6714",
            "Toolbars.RegisterToolbarResource 6662",
            "Toolbars.GetPanes",
            "Panes.NewPane 6246",
            "Pane.Window 6246 set",
            "Pane.Caption 6246 Scene Navigator",
            "Pane.IdText 6246 {DEAD62F9-E4A7-4E1C-81FD-49F234548632}",
            "Pane.CommandId 6246 6246",
            "Panes.NewPane 6247",
            "Panes.NewPane 6750",
            "Panes.NewPane 6740",
            "Kernel.SetApplicationVariable fps=",
            "Kernel.SetApplicationVariable DaqPerSecond=DAQ: -",
            "Kernel.SetApplicationVariable simulationDatapointInfo=No SimulationDataPoint"}));
  EXPECT_EQ(gui.back(),
            "Kernel.SetApplicationVariable simulationDatapointInfo=No SimulationDataPoint");
  // StartupCompleted: message 1, the probe's verdict (none for the fixture's adapter, which has
  // every capability), then the attribute model and the model service from the registry.
  EXPECT_EQ(calls_["StartupCompleted"],
            (Calls{"MessageService.SubmitMessage 1",
                   "Registry.GetService {B304C999-4DBB-4DDF-A024-5B522AADB5EF}",
                   "Registry.GetService {87EC00E5-74E5-4950-962F-5B238B655231}"}));
  // FinalizeInitialization: the idle-processing service, with which the sink registers.
  EXPECT_EQ(calls_["FinalizeInitialization"],
            (Calls{"Registry.GetService {F09EA16F-E7AE-3E75-AC1F-92240276AAD0}"}));
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty error list.
  EXPECT_TRUE(host_->Errors().empty()) << host_->Errors().front();

  // What the host holds afterwards.
  auto& frame = kt::kernel::HostFrame::Instance();
  // An ASSERT, because the indexing below needs all four panes. They stand in the order of the
  // NewPane calls: index 1 is pane 6247 and index 3 is pane 6740.
  ASSERT_EQ(frame.Panes().size(), 4u);
  EXPECT_EQ(frame.Panes()[1].caption, "Motion Player");
  EXPECT_EQ(frame.Panes()[3].id_text, "{DEAD4F2B-0082-40CA-B2B6-03219F6EDBCD}");
  ASSERT_EQ(frame.CommandGroups().size(), 3u);
  // Index 1 is Motion Control, the second of the three groups added. The comparison is exact, so
  // the order of the buttons counts too.
  EXPECT_EQ(frame.CommandGroups()[1].commands,
            (std::vector<std::int32_t>{ids::cmd::kFirstFrame, ids::cmd::kPreviousFrame,
                                       ids::cmd::kStopReplay, ids::cmd::kStartReplayLoop,
                                       ids::cmd::kStartReplay, ids::cmd::kNextFrame,
                                       ids::cmd::kLastFrame}));
  // Every named toolbar, each once: the three groups' buttons and the standalone ones (a new
  // button's toolbar is named in ids.txt and registered in InsertCommandGroups).
  std::vector<std::int32_t> registered = frame.ToolbarResources();
  // Both lists are sorted since only their content matters, not the order of registration.
  // Duplicates survive the sorting, so a toolbar registered twice makes the lists differ just as a
  // forgotten one does.
  std::vector<std::int32_t> named(std::begin(ids::kNamedToolbars), std::end(ids::kNamedToolbars));
  std::sort(registered.begin(), registered.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(registered, named);
  EXPECT_TRUE(frame.IsDropDownControl(ids::cmd::kFirstSource));
  EXPECT_EQ(frame.ToolbarSinkCount(), 1u);
  EXPECT_GE(frame.MenuBar().GetItemCount(), 3);
  EXPECT_EQ(kt::host::IdleSinkCount(), 1u);
  EXPECT_EQ(kt::host::ProgressSinkCount(), 1u);
  EXPECT_TRUE(App().IsIdleSinkRegistered());
  EXPECT_EQ(App().GetName(), "Scenorama");
  EXPECT_EQ(App().GetHostFrameText(), "3.0.0");
  EXPECT_TRUE(App().GetAttributeModel());
  // The fallback passed is true, so false can only come from a stored value; a startup that never
  // wrote the setting would fail here.
  EXPECT_FALSE(
      kt::host::Settings::Instance().GetBool("workfloorFrame.ReduceIdleTimeProcessing", true));
  EXPECT_TRUE(kt::host::GetService<IUnknown>(kt::host::SID_DataPointBufferSettingsService));
  const auto sources = kt::host::MessageLog::Instance().RegisteredSources();
  EXPECT_NE(std::find(sources.begin(), sources.end(), "Scenorama"), sources.end());
  const auto info = kt::host::MessageLog::Instance().WithId(1);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].severity, 1);
  EXPECT_EQ(info[0].dialog_format, 8);
  EXPECT_EQ(info[0].parameters, (std::vector<std::string>{"Scenorama", ""}));
}

TEST_F(ShellTest, ShutdownReleasesEverythingInOrder) {
  StartHost();
  // The request only asks whether the host may close; the steps checked below are read after
  // StopHost.
  EXPECT_TRUE(host_->RequestShutdown());
  StopHost();
  EXPECT_TRUE(calls_["ShutDownRequest"].empty());
  EXPECT_TRUE(calls_["StartShutdown"].empty());
  EXPECT_TRUE(calls_["RemoveNonPersistentGUIElements"].empty());
  // The panes are looked up by their id text and removed one at a time, from the first one created
  // to the last. The toolbar sink goes before them and the file type manager after them.
  EXPECT_TRUE(InOrder(calls_["RemoveGUIElements"],
                      {"MainFrame.GetFrame", "Toolbars.GetToolbars", "Toolbars.Unadvise",
                       "Toolbars.GetPanes", "Panes.FindById {DEAD62F9-E4A7-4E1C-81FD-49F234548632}",
                       "Panes.Remove", "Panes.FindById {DEAD7DB7-852B-4B2D-A0CE-CF890761E5FD}",
                       "Panes.Remove", "Panes.FindById {DEAD4F2B-0082-40CA-B2A6-03209E6EDBA5}",
                       "Panes.Remove", "Panes.FindById {DEAD4F2B-0082-40CA-B2B6-03219F6EDBCD}",
                       "Panes.Remove", "FileTypeManager.Finalize"}));
  // The counterpart of startup: the keyboard context attached, the application given to Stepmeter
  // and the message source registered there are all given back here, before Disconnect leaves the
  // kernel.
  EXPECT_EQ(calls_["RemoveComponentConnections"],
            (Calls{"KeyboardContext.Detach", "Stepmeter.CleanUp",
                   "MessageService.UnregisterMessageSource"}));
  EXPECT_EQ(calls_["Disconnect"], (Calls{"Kernel.Disconnect"}));
  auto& frame = kt::kernel::HostFrame::Instance();
  EXPECT_TRUE(frame.Panes().empty());
  EXPECT_EQ(frame.ToolbarSinkCount(), 0u);
  EXPECT_EQ(frame.KeyboardContextCount(), 0u);
  EXPECT_EQ(kt::host::ProgressSinkCount(), 0u);
  // App() can still be called after the host has stopped, but the host interfaces it held must be
  // empty by then.
  EXPECT_FALSE(App().GetApplication());
  EXPECT_FALSE(App().GetRunState());
  EXPECT_FALSE(App().GetDocumentManager());
  EXPECT_FALSE(GetScenoramaMessageHandler()->IsInitialized());
  const auto sources = kt::host::MessageLog::Instance().RegisteredSources();
  EXPECT_EQ(std::find(sources.begin(), sources.end(), "Scenorama"), sources.end());
}

TEST_F(ShellTest, ShutdownIsRefusedWhileTheControllerRunsOrReplays) {
  with_controller_ = true;
  StartHost();
  ASSERT_NE(controller_, nullptr);
  // With the controller neither running nor replaying the request is granted, and message 499 is
  // not logged.
  EXPECT_TRUE(host_->RequestShutdown());
  EXPECT_TRUE(kt::host::MessageLog::Instance().WithId(499).empty());

  // Mode 0 sets only running and mode 1 only replay, so each state must refuse the shutdown by
  // itself.
  for (int mode = 0; mode < 2; ++mode) {
    controller_->running = mode == 0;
    controller_->replay = mode == 1;
    // Without clearing, the second round would also find the first round's message and count 2
    // instead of 1.
    kt::host::MessageLog::Instance().Clear();
    EXPECT_FALSE(host_->RequestShutdown());
    const auto refused = kt::host::MessageLog::Instance().WithId(499);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].severity, 1);
    EXPECT_EQ(refused[0].dialog_format, 1);
    EXPECT_TRUE(refused[0].shown);
    EXPECT_EQ(refused[0].title, "Scenorama");
  }
  // With both states off the request is granted again, so an earlier refusal leaves nothing behind
  // that blocks a later shutdown.
  controller_->running = false;
  controller_->replay = false;
  EXPECT_TRUE(host_->RequestShutdown());
  // The count is kept in the fixture, not in the controller, so it can still be read after
  // StartShutdown has deleted the controller.
  const int stops_before = controller_stops_;
  controller_ = nullptr;  // StartShutdown deletes it
  // Starts as true so that the false checked below must have been written by StartShutdown.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(App().StartShutdown(&flag), S_OK);
  EXPECT_EQ(controller_stops_, stops_before + 1);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(App().GetSimulationDataController(), nullptr);
  EXPECT_FALSE(HasRenderEnableToken());
}

TEST_F(ShellTest, GetResourcePathWithoutATextAnswersSFalse) {
  StartHost();
  // A marker text: the calls that answer S_FALSE must leave the output string as it was. The first
  // passes a number instead of a text, the second a library name that is not found.
  std::string path = "untouched";
  EXPECT_EQ(App().GetResourcePath(kt::com::Variant(), kt::com::Variant(std::int32_t{3}), &path),
            S_FALSE);
  EXPECT_EQ(path, "untouched");
  EXPECT_EQ(
      App().GetResourcePath(kt::com::Variant(), kt::com::Variant(std::string("Nope.dll")), &path),
      S_FALSE);
  EXPECT_EQ(App().GetResourcePath(kt::com::Variant(),
                                  kt::com::Variant(std::string("ScenoramaRCU_Eng.dll")), &path),
            S_OK);
  EXPECT_NE(path.find("ScenoramaRCU_Eng"), std::string::npos);
}

TEST_F(ShellTest, HostErrorsEndAtTheComponentsBoundary) {
  // A step whose host call fails answers with the error instead of throwing into the host.
  SetDataControllerFactory([]() -> std::unique_ptr<DataControllerPort> {
    // The lambda has no return statement, so its return type is spelled out; left to deduction it
    // would be void and would not fit a factory.
    kt::com::Raise(E_ACCESSDENIED, IUnknown::kIid, "refused");
  });
  // Started by hand instead of through StartHost, because this startup is meant to record an
  // error. The frame is created before the component is loaded and started.
  auto host = std::make_unique<kt::kernel::ComponentHost>();
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().Create());
  ASSERT_EQ(host->Load("Varnholt.Scenorama", "ScenoramaRCU_Eng.dll"), S_OK);
  EXPECT_NO_THROW(host->Startup());
  ASSERT_FALSE(host->Errors().empty());
  // 0x80070005 is the value of E_ACCESSDENIED, so the code raised in the factory reaches the
  // host's error list unchanged, together with the name of the step that failed.
  EXPECT_NE(host->Errors().front().find("StartupCompleted failed (0x80070005)"), std::string::npos)
      << host->Errors().front();
  // The raising factory is taken out before the shutdown, so that it does not stay in place after
  // this test.
  SetDataControllerFactory({});
  host->Shutdown();
}

TEST_F(ShellTest, IdleStepErrorsAreReportedByTheIdleSink) {
  with_controller_ = true;
  StartHost();
  controller_->running = true;
  controller_->fail_step = true;
  // The first cycle only takes the time and steps no data. 10 ms later the 2 ms pacing is
  // exceeded, so the second cycle makes the step that fails.
  kt::host::RunIdleCycle();
  clock_.Advance(0.01);
  EXPECT_NO_THROW(kt::host::RunIdleCycle());
  // The count of 1 shows that the failing step was really attempted; without it the test would
  // also pass if no step ran.
  EXPECT_EQ(controller_->steps, 1);
  controller_->fail_step = false;
}

TEST_F(ShellTest, BothComponentsStartTogether) {
  StartHost(/*with_traitkeeper=*/true);
  // The second component comes from the flag given to StartHost; both have to start in one host
  // without an error being recorded.
  EXPECT_EQ(host_->Components().size(), 2u);
  EXPECT_TRUE(App().GetAttributeModel());
  EXPECT_TRUE(host_->Errors().empty());
}

}  // namespace
}  // namespace scenorama::shell::testing
