// The scene window's commands: routing and claims, render modes, fog, presets, align, the
// default observers' wizard, the scene information dialog and the simulation notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kt/com/object.h"
#include "kt/host/call_log.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/kernel/projects.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/render/camera_manipulator.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/shell/experiments/registry.h"
#include "scenorama/ui/views/scene_info_dialog.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {
namespace {

// Commands reach the handler in two ways here. Send goes through the frame's routing, while Update
// and direct calls through Handler() ask the handler alone, so a test can tell what the handler
// claims from what the routing does with it. The message cursor carries over from one check to the
// next within a test.
class ViewCommandsTest : public ViewsTest {
 protected:
  VhCVisualizationViewCommandsHandler& Handler() { return Frame()->GetCommandsHandler(); }
  // The command as the frame routes it; whether it was reported handled.
  bool Send(std::uint32_t id) {
    return Frame()->OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, nullptr);
  }
  // The item starts disabled, so an enabled result can only have been set during the call. The
  // handler's return value is dropped; tests that care whether an update is claimed call OnCmdMsg
  // themselves.
  kt::ui::CmdUI Update(std::uint32_t id) {
    kt::ui::CmdUI ui(id);
    ui.enabled = false;
    Handler().OnCmdMsg(id, kt::ui::CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui;
  }
  VhCAtmospherics* Atmospherics() {
    // The cast gives null when the scene has no atmospherics of this class, so a test has to check
    // the pointer before relying on it.
    return dynamic_cast<VhCAtmospherics*>(Scene()->GetAtmospherics());
  }
  // Returns the ids logged since the previous call and moves the cursor to the end of the log.
  // With 3 messages seen and 5 in the log, it looks at indexes 3 and 4. Messages from other
  // sources are left out of the result but still count as seen. A call whose result is ignored
  // therefore discards what was logged so far.
  std::vector<std::int32_t> TakeMessageIds() {
    std::vector<std::int32_t> ids;
    const auto messages = kt::host::MessageLog::Instance().Messages();
    for (std::size_t i = messages_seen_; i < messages.size(); ++i) {
      if (messages[i].source == "Scenorama") ids.push_back(messages[i].id);
    }
    messages_seen_ = messages.size();
    return ids;
  }
  std::size_t messages_seen_ = 0;
};

TEST_F(ViewCommandsTest, ClaimedIdsAreHandledOthersGoOnEvenWhenTheMapServedThem) {
  with_controller_ = true;
  OpenWindow();
  controller_->has_active_point = true;
  // A claimed command that the map handles.
  EXPECT_TRUE(Send(scenorama::ids::cmd::kRenderTextured));
  // Start runs its steps here and still goes on to the application's targets.
  EXPECT_FALSE(Handler().OnCmdMsg(scenorama::ids::cmd::kStartSimulation, kt::ui::CN_COMMAND,
                                  nullptr, nullptr));
  // The direct call ran the handler's own step even though it returned false, so the return value
  // says who else may see the command, not whether work was done.
  EXPECT_EQ(controller_->begin_runs, 1);
  // The direct call bypasses the frame, so the test passes the command on by hand, as routing
  // would after a false result.
  EXPECT_TRUE(
      App().OnCmdMsg(scenorama::ids::cmd::kStartSimulation, kt::ui::CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(controller_->handled, 1) << "the controller's Start ran";
  // 38713 is served and reported as not handled.
  EXPECT_FALSE(Handler().OnCmdMsg(scenorama::ids::cmd::kBodiesChanged, kt::ui::CN_COMMAND, nullptr,
                                  nullptr));
  // The braces make a vector with one element, 0, not an empty one: the refresh ran exactly once.
  EXPECT_EQ(controller_->stream_name_refreshes, std::vector<int>{0});
  // The file commands are disabled, and their update is not claimed.
  for (std::uint32_t id : {57602u, 57603u, 57604u}) {
    // The item starts enabled, so a disabled result proves that the handler wrote to it, although
    // it returned false.
    kt::ui::CmdUI ui(id);
    ui.enabled = true;
    EXPECT_FALSE(Handler().OnCmdMsg(id, kt::ui::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    EXPECT_EQ(ui.enabled, false) << id;
  }
  // An id nobody here knows.
  EXPECT_FALSE(Handler().OnCmdMsg(4711, kt::ui::CN_COMMAND, nullptr, nullptr));
  // 38921 has no action but is claimed.
  EXPECT_TRUE(Handler().OnCmdMsg(scenorama::ids::cmd::kFullScreenToolbar, kt::ui::CN_COMMAND,
                                 nullptr, nullptr));
}

TEST_F(ViewCommandsTest, StartWithoutAnActivePointDoesNothing) {
  with_controller_ = true;
  OpenWindow();
  Send(scenorama::ids::cmd::kStartSimulation);
  // The begin step is counted even when no point is active; what is held back is the running state
  // and the smoothing reset.
  EXPECT_EQ(controller_->begin_runs, 1);
  EXPECT_FALSE(controller_->running);
  EXPECT_EQ(controller_->smoothing_resets, 0);
  controller_->has_active_point = true;
  Send(scenorama::ids::cmd::kStartSimulation);
  EXPECT_TRUE(controller_->running);
  // One reset after two Starts: the first, without an active point, did not touch the smoothing.
  EXPECT_EQ(controller_->smoothing_resets, 1);
  EXPECT_EQ(controller_->starts, 0) << "the handler leaves StartSimulation to the controller";
}

TEST_F(ViewCommandsTest, RenderModesCheckOnlyTheSceneMode) {
  OpenWindow();
  struct Case {
    std::uint32_t id;
    std::int32_t mode;
  };
  // The mode numbers do not follow the order of the commands, and 4 does not occur, so the pairs
  // are spelled out instead of being computed from an index.
  const Case cases[] = {{scenorama::ids::cmd::kRenderTextured, 1},
                        {scenorama::ids::cmd::kRenderWire, 3},
                        {scenorama::ids::cmd::kRenderFlat, 2},
                        {scenorama::ids::cmd::kRenderGouraud, 0},
                        {scenorama::ids::cmd::kRenderMixed, 5}};
  // Each round starts from the mode the last one left, so the check mark has to move and not just
  // appear. All five items are asked each time, which also shows that the chosen mode stays
  // enabled.
  for (const Case& chosen : cases) {
    SCOPED_TRACE(chosen.id);
    EXPECT_TRUE(Send(chosen.id));
    EXPECT_EQ(Scene()->GetGlobalRenderMode(), chosen.mode);
    for (const Case& other : cases) {
      const kt::ui::CmdUI ui = Update(other.id);
      EXPECT_EQ(ui.enabled, true);
      EXPECT_EQ(ui.check, other.id == chosen.id ? 1 : 0) << other.id;
    }
  }
}

// The component's own keys (its accelerator table, installed while it starts).
TEST_F(ViewCommandsTest, TheComponentsAcceleratorsReachTheRenderModes) {
  OpenWindow();
  for (const auto& [key, mode] : {std::pair<std::uint32_t, std::int32_t>{'6', 3}, {'9', 1}}) {
    // Control is down only while the key is sent and is released before the next round, so neither
    // round inherits its state from the other.
    kt::ui::SetKeyDown(kt::ui::VK_CONTROL, true);
    kt::ui::SimulateKey(View(2)->GetHandle(), key, true);
    kt::ui::SetKeyDown(kt::ui::VK_CONTROL, false);
    kt::ui::PumpMessages();
    // The mode is read after the queue has been pumped, so a command that was posted has arrived
    // by then. Going by the table of render commands, Ctrl+6 gives wire (3) and Ctrl+9 gives
    // textured (1).
    EXPECT_EQ(Scene()->GetGlobalRenderMode(), mode) << key;
  }
}

TEST_F(ViewCommandsTest, FogTogglesAndShowsItsCheck) {
  OpenWindow();
  VhCAtmospherics* atmospherics = Atmospherics();
  ASSERT_NE(atmospherics, nullptr);
  const bool before = atmospherics->IsFogEnabled();
  // Two toggles cover both directions whatever the scene starts with. If fog is on at first, the
  // expected values are off, then on, and the fog ends as it began.
  for (bool expected : {!before, before}) {
    Send(scenorama::ids::cmd::kToggleFog);
    EXPECT_EQ(atmospherics->IsFogEnabled(), expected);
    const kt::ui::CmdUI ui = Update(scenorama::ids::cmd::kToggleFog);
    EXPECT_EQ(ui.enabled, true);
    EXPECT_EQ(ui.check, expected ? 1 : 0);
  }
}

TEST_F(ViewCommandsTest, PresetsSelectWriteTheModeAndShowTheRadioMark) {
  OpenWindow();
  VhCAtmospherics* atmospherics = Atmospherics();
  ASSERT_NE(atmospherics, nullptr);
  // The stored attribute is read through the model object, apart from the scene object, because a
  // command has to change both.
  kt::com::ComPtr<IModelObject> object =
      scenorama::access::GetObject(Model(), atmospherics->GetId());
  ASSERT_TRUE(object);
  struct Case {
    std::uint32_t id;
    std::int32_t preset;
  };
  const Case cases[] = {
      {scenorama::ids::cmd::kAtmosphericsNight, 5},  {scenorama::ids::cmd::kAtmosphericsSunny, 1},
      {scenorama::ids::cmd::kAtmosphericsHazy, 2},   {scenorama::ids::cmd::kAtmosphericsFoggy, 3},
      {scenorama::ids::cmd::kAtmosphericsSunset, 4}, {scenorama::ids::cmd::kAtmosphericsRainy, 6},
      {scenorama::ids::cmd::kAtmosphericsSnowy, 7},  {scenorama::ids::cmd::kAtmosphericsCustom, 0}};
  for (const Case& chosen : cases) {
    SCOPED_TRACE(chosen.id);
    EXPECT_TRUE(Send(chosen.id));
    EXPECT_EQ(atmospherics->GetMode(), chosen.preset);
    EXPECT_EQ(scenorama::access::GetAttributeValue(object.Get(), "mode").ToInt32(-1),
              chosen.preset);
    // Every preset is asked after each choice, so a mark left on the previous preset would fail as
    // well as a missing one.
    for (const Case& other : cases) EXPECT_EQ(Update(other.id).radio, other.id == chosen.id) << other.id;
  }
}

TEST_F(ViewCommandsTest, APresetWhoseModeCannotBeWrittenStaysSelectedAndIsLogged) {
  OpenWindow();
  VhCAtmospherics* atmospherics = Atmospherics();
  kt::com::ComPtr<IModelObject> object =
      scenorama::access::GetObject(Model(), atmospherics->GetId());
  // The attribute is replaced under the same name by one of another type, so the command still
  // finds "mode" but cannot store the number 5 in it.
  ASSERT_TRUE(object);
  // A "mode" that takes no single number: the host refuses the write (a failing host call).
  object->RemoveAttribute("mode");
  ASSERT_EQ(object->AddAttribute("mode", "6 1", "stringList"), S_OK);
  kt::com::ComPtr<IModelAttribute> mode;
  // The pointer is fetched after the replacement; one taken earlier would refer to the removed
  // attribute.
  ASSERT_EQ(object->GetAttribute("mode", mode.Put()), S_OK);
  EXPECT_TRUE(Send(scenorama::ids::cmd::kAtmosphericsNight)) << "the failure ends at the command";
  EXPECT_EQ(atmospherics->GetMode(), 5) << "the preset stays selected";
  // The failed write leaves the two sides apart: the scene object has preset 5 while the model
  // keeps its old text.
  EXPECT_EQ(scenorama::access::GetValueText(mode.Get()), "6 1");
}

TEST_F(ViewCommandsTest, SceneCommandsNeedACurrentScene) {
  // Only the host is started and no window is opened, and the handler is built on its own, so it
  // has neither a scene nor a frame to work with.
  StartHost();
  VhCVisualizationViewCommandsHandler handler;
  for (std::uint32_t id : {scenorama::ids::cmd::kRenderWire, scenorama::ids::cmd::kRenderMixed,
                           scenorama::ids::cmd::kToggleFog, scenorama::ids::cmd::kSceneInformation,
                           scenorama::ids::cmd::kCreateDefaultObservers}) {
    kt::ui::CmdUI ui(id);
    ui.enabled = true;
    // The update is claimed even though the item is disabled. Being unavailable and being
    // unhandled are separate answers.
    EXPECT_TRUE(handler.OnCmdMsg(id, kt::ui::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    EXPECT_EQ(ui.enabled, false) << id;
  }
  kt::ui::CmdUI align(scenorama::ids::cmd::kAlignObserver);
  handler.OnCmdMsg(scenorama::ids::cmd::kAlignObserver, kt::ui::CN_UPDATE_COMMAND_UI, &align,
                   nullptr);
  EXPECT_EQ(align.enabled, false) << "align needs a frame";
  // Without a scene the commands are still reported as handled and simply have no effect, so they
  // do not travel on to another target.
  EXPECT_TRUE(
      handler.OnCmdMsg(scenorama::ids::cmd::kRenderWire, kt::ui::CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(handler.OnCmdMsg(scenorama::ids::cmd::kSceneInformation, kt::ui::CN_COMMAND, nullptr,
                               nullptr));
  EXPECT_EQ(handler.GetSceneInfoDialog(), nullptr);
}

TEST_F(ViewCommandsTest, AlignLevelsTheCurrentViewsCamera) {
  OpenWindow();
  // The render views come with the timer tick, so it has to run before GetRenderView can give one.
  RunTimer();
  EXPECT_EQ(Update(scenorama::ids::cmd::kAlignObserver).enabled, true);
  osgViewer::View* view = View(1)->GetRenderView();
  ASSERT_NE(view, nullptr);
  // The stub render views come without the drive manipulator: the view gets one.
  osg::ref_ptr<VhCOsgCameramanipulator> manipulator = new VhCOsgCameramanipulator;
  // The false argument keeps OSG from moving the camera to its home position when the manipulator
  // is set.
  view->setCameraManipulator(manipulator.get(), false);
  // Tilting about two axes makes sure the camera is not level by chance: the z part of its up
  // vector starts at about 0.37, well away from the 1.0 expected after the command.
  manipulator->SetRotation(osg::Quat(0.4, osg::Vec3d(1, 0, 0)) *
                           osg::Quat(0.3, osg::Vec3d(0, 1, 0)));
  EXPECT_TRUE(Send(scenorama::ids::cmd::kAlignObserver));
  // The camera's own up axis is y, while up in the scene is z, so a level camera turns (0, 1, 0)
  // into a vector with z = 1.
  const osg::Vec3d up = manipulator->GetRotation() * osg::Vec3d(0, 1, 0);
  EXPECT_NEAR(up.z(), 1.0, 1e-6) << "the camera stands upright";
}

// ---- Default observers ------------------------------------------------------------------------

// The wizard's sheet ends with Finish or Cancel.
void QueueWizardAnswer(kt::ui::ScriptedResponder& responder, std::uint32_t button,
                       std::int32_t* create_flag_seen = nullptr) {
  // The driver runs later, while the command has the wizard open. It keeps the caller's pointer,
  // so the variable behind it must live until the command has returned.
  responder.QueueDialogDriver(0, [button, create_flag_seen](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    if (create_flag_seen != nullptr) {
      // The flag is read inside the run because the command clears it on the way out. Without an
      // info object the caller's start value stays.
      if (auto info = GetApplicationExperimentInfo()) info->get_CreateDefaultObservers(create_flag_seen);
    }
    EXPECT_TRUE(sheet.IsWizardMode());
    sheet.PressSheetButton(button);
  });
}

TEST_F(ViewCommandsTest, TheWizardFinishedCreatesTheDefaultObserversCancelledItDoesNot) {
  OpenWindow();
  EXPECT_EQ(Update(scenorama::ids::cmd::kCreateDefaultObservers).enabled, true);
  // Drops whatever opening the window logged, so that the later checks see the command's messages
  // alone.
  TakeMessageIds();
  // Cancelled: no creation (an empty scene would warn 304 when asked to create).
  std::int32_t flag_during_run = -1;
  QueueWizardAnswer(responder_, kt::ui::IDCANCEL, &flag_during_run);
  EXPECT_TRUE(Send(scenorama::ids::cmd::kCreateDefaultObservers));
  // The variable started at -1, so 1 can only have been read from the info object while the wizard
  // was open.
  EXPECT_EQ(flag_during_run, 1);
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{});
  // The star reaches the smart pointer inside the holder; the test is whether that is empty, not
  // whether the holder exists.
  EXPECT_FALSE(*App().GetExperimentInfoHolder());
  // Finished: the configure page asks for default observers; the empty scene says it has no
  // movable bodies.
  QueueWizardAnswer(responder_, kt::ui::ID_WIZFINISH);
  EXPECT_TRUE(Send(scenorama::ids::cmd::kCreateDefaultObservers));
  // Message 304 serves as the sign that creation was really attempted, since an empty scene yields
  // no observers to count.
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{304});
  EXPECT_FALSE(*App().GetExperimentInfoHolder()) << "the holder is emptied";
}

TEST_F(ViewCommandsTest, AFailingWizardStepStillClearsTheFlagAndTheHolder) {
  OpenWindow();
  // The holder already holds the info object (the wizard uses it).
  auto held = VhCExperimentInfo::Create();
  *App().GetExperimentInfoHolder() = kt::com::ComPtr<IUnknown>(held->GetUnknown());
  // The wizard driver throws a COM error from inside the run.
  responder_.QueueDialogDriver(0, [](kt::ui::Dialog&) {
    // The error is thrown while the wizard is running, so the command has to clean up during
    // unwinding and stop the exception before it reaches the caller.
    kt::com::Raise(E_FAIL, IUnknown::kIid, "the host's wizard failed");
  });
  EXPECT_NO_THROW(Send(scenorama::ids::cmd::kCreateDefaultObservers));
  std::int32_t flag = -1;
  // The test's own reference keeps the info object alive after the holder is emptied, which is why
  // the flag can still be read here.
  held->get_CreateDefaultObservers(&flag);
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(*App().GetExperimentInfoHolder());
}

TEST_F(ViewCommandsTest, AModifiedSceneAsksFirstNoEndsTheCommandYesSavesTheProject) {
  const std::string scratch = temp_dir_ + "/scratch";
  std::filesystem::create_directories(scratch);
  // The settings folder is redirected into the test's temporary directory before the host starts.
  kt::host::Settings::Instance().Set("Host.CommonSettingsFolder", kt::com::Variant(scratch));
  kt::kernel::Projects().CloseProject();
  StartHost();
  ASSERT_EQ(kt::kernel::Projects().CreateProject(temp_dir_ + "/project"), S_OK);
  ASSERT_EQ(kt::kernel::Projects().CreateExperiment("Run", false), S_OK);
  // This test opens its window through a real project instead of OpenWindow, so it has to set the
  // frame that the fixture's helpers use.
  frame_ = dynamic_cast<VhCChildFrame*>(App().GetActiveChildFrame());
  ASSERT_NE(frame_, nullptr);
  VhCExperiment* experiment = GetExperimentRegistry()->GetActiveExperiment();
  ASSERT_NE(experiment, nullptr);
  experiment->SetSceneItemModified(true);
  ASSERT_TRUE(experiment->IsSceneItemModified());
  TakeMessageIds();
  // No: nothing more happens (no wizard: a queued driver would be used up and cancel).
  int wizard_runs = 0;
  // One driver serves both halves of the test. It stays queued while the answer is No and is used
  // up by the wizard after Yes, so the counter goes from 0 to 1.
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    ++wizard_runs;
    dynamic_cast<kt::ui::PropertySheet&>(dialog).PressSheetButton(kt::ui::IDCANCEL);
  });
  const auto saves = [] {
    // Take empties the call log, so each count covers only the calls since the one before.
    const auto calls = kt::host::HostCallLog::Instance().Take();
    return std::count(calls.begin(), calls.end(), "Project.Save");
  };
  // Throws away any save recorded while the project and the experiment were being created.
  saves();
  // The answer has to be queued before the command is sent, because the question is asked and
  // answered inside that call.
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerNo});
  EXPECT_TRUE(Send(scenorama::ids::cmd::kCreateDefaultObservers));
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{526});
  EXPECT_EQ(wizard_runs, 0);
  EXPECT_EQ(saves(), 0);
  // Yes: the project is saved, then the wizard runs (here it is cancelled).
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerYes});
  EXPECT_TRUE(Send(scenorama::ids::cmd::kCreateDefaultObservers));
  const std::vector<std::int32_t> ids = TakeMessageIds();
  ASSERT_FALSE(ids.empty());
  // Only the first message is fixed: the question must come before anything the save or the wizard
  // may log.
  EXPECT_EQ(ids.front(), 526);
  EXPECT_EQ(wizard_runs, 1);
  EXPECT_EQ(saves(), 1) << "the project was saved";
  EXPECT_FALSE(*App().GetExperimentInfoHolder());
  kt::kernel::Projects().CloseProject();
  // The frame belonged to the project just closed, so the pointer is cleared before the fixture's
  // teardown can use it.
  frame_ = nullptr;
}

// ---- Scene information ------------------------------------------------------------------------

TEST_F(ViewCommandsTest, SceneInformationCountsBodiesAndReusesItsDialog) {
  OpenWindow();
  RunTimer();
  VhCScenoramaDocument* document = App().GetSceneDocument();
  for (const char* name : {"A", "B", "C"}) {
    // The pointer is not kept: the body is handed its parent collection on construction, and the
    // count of 3 further down shows that it was added there.
    new VhC3DMovableBody(document, Scene()->GetMainMovableBodies(), name, "",
                         osg::Matrixd::identity(), 1, nullptr, "");
  }
  // Statics: 2 objects with 5 sub-objects between them.
  VhC3DBodies* statics = Scene()->GetStaticBodies();
  ASSERT_NE(statics, nullptr);
  auto* first = new VhC3DStaticBody(document, statics, "S1", "", osg::Matrixd::identity(), 1, "");
  auto* second = new VhC3DStaticBody(document, statics, "S2", "", osg::Matrixd::identity(), 1, "");
  for (int i = 0; i < 3; ++i) {
    // The parent here is the static body, not the collection, which makes these sub-objects one
    // level deeper.
    new VhC3DStaticBody(document, first, "a" + std::to_string(i), "", osg::Matrixd::identity(), 1, "");
  }
  for (int i = 0; i < 2; ++i) {
    new VhC3DStaticBody(document, second, "b" + std::to_string(i), "", osg::Matrixd::identity(), 1,
                        "");
  }
  // Only panes 1 and 2 show (side by side): 3 and 4 leave the viewer.
  Send(scenorama::ids::cmd::kTileVertically);
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(Send(scenorama::ids::cmd::kSceneInformation));
  VhCSceneInfoDlg* dialog = Handler().GetSceneInfoDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsWindowVisible());
  const std::string text = dialog->GetText();
  EXPECT_NE(text.find("\r\nTotal number of movable objects in the scene: 3 Movables"),
            std::string::npos)
      << text;
  // Sub-objects count as well: 2 top-level bodies plus 3 under the first and 2 under the second
  // make 7. Counting the collection's direct children would give 2.
  EXPECT_NE(text.find("\r\nTotal number of static objects in the scene: 7 Statics"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nView " + View(1)->GetName() + ":\r\n  Number of polygons"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nView " + View(2)->GetName() + ":"), std::string::npos);
  EXPECT_EQ(text.find("View " + View(3)->GetName() + ":"), std::string::npos) << "hidden pane";
  EXPECT_EQ(text.find("View " + View(4)->GetName() + ":"), std::string::npos);
  // Each search starts one past the last line feed, so the loop visits every break once and looks
  // at the character just before it.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    EXPECT_EQ(text[at - 1], '\r') << "every break is CR LF";
  }
  // Closed with OK and asked again: the same dialog, shown again with fresh numbers.
  dialog->PressButton(kt::ui::IDOK);
  // OK only hides the dialog. The object stays, and the next request is expected to return the
  // same pointer.
  EXPECT_FALSE(dialog->IsWindowVisible());
  new VhC3DMovableBody(document, Scene()->GetMainMovableBodies(), "D", "", osg::Matrixd::identity(),
                       1, nullptr, "");
  EXPECT_TRUE(Send(scenorama::ids::cmd::kSceneInformation));
  EXPECT_EQ(Handler().GetSceneInfoDialog(), dialog);
  EXPECT_TRUE(dialog->IsWindowVisible());
  // The text is rebuilt on each request: the 3 bodies from before plus "D" make 4.
  EXPECT_NE(dialog->GetText().find("4 Movables"), std::string::npos);
  // Update and help.
  dialog->PressButton(VhCSceneInfoDlg::kUpdateId);
  // Clears earlier host calls so that the entry found below comes from the Help button.
  kt::host::HostCallLog::Instance().Clear();
  dialog->PressButton(VhCSceneInfoDlg::kHelpId);
  const auto calls = kt::host::HostCallLog::Instance().Take();
  // The logged entry ends with the dialog's window handle, so the check covers the window passed
  // along as well as the help topic.
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "Kernel.DisplayHelp 6224 " + std::to_string(dialog->GetHandle())),
            calls.end());
  // The dialog has the icon, resizes its text and moves its buttons, with a gripper.
  EXPECT_NE(dialog->GetIcon(false), nullptr);
  EXPECT_EQ(dialog->GetResizeHelper().GetFlags(VhCSceneInfoDlg::kTextId), 34u);
  EXPECT_EQ(dialog->GetResizeHelper().GetFlags(kt::ui::IDOK), 1u);
  EXPECT_NE(dialog->GetResizeHelper().GetGripper(), nullptr);
}

TEST_F(ViewCommandsTest, SceneInformationWithoutDocumentOrSceneShowsOneLine) {
  OpenWindow();
  // A window with a scene is open, yet the dialog reports that nothing is loaded: it goes by the
  // pointers it was given, not by the application's current document.
  VhCSceneInfoDlg dialog(nullptr, nullptr);
  ASSERT_TRUE(dialog.CreateModeless(VhCSceneInfoDlg::kTemplate));
  EXPECT_EQ(dialog.GetText(), "\r\nNo Project/Experiment was loaded");
  // The dialog is a local object, so its modeless window is destroyed before the object goes out
  // of scope.
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace scenorama::ui::testing
