// The scene document and the command routing of the application.
#include "scenorama/shell/document.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "kt/attributemodel/interfaces.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "scenorama/ids.h"
#include "scenorama/render/capabilities.h"
#include "shell_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::shell::testing {
namespace {

// Takes the scene document through opening, failing, saving, closing and reloading, and follows
// commands from the host frame to the controller, the scene's child frame and the application.
// Tests choose a controller, a scene or a factory, start the host, act through the application or
// the host frame, and then read the message log, the recorded dialogs or the fakes. What is chosen
// for the start must be set before StartHost. Document and frame pointers belong to the
// application's side and are not to be used once the document is closed or the window destroyed.
std::filesystem::path WriteTemp(const std::string& name, const std::string& content) {
  const auto path =
      std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name);
  std::ofstream(path) << content;
  return path;
}

TEST_F(ShellTest, OpeningAValidSceneFileLoadsTheModel) {
  StartHost();
  EXPECT_EQ(App().GetSceneDocument(), nullptr);
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  VhCScenoramaDocument* document = App().GetSceneDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(App().GetRememberedSceneDocument(), document);
  EXPECT_EQ(document->GetTitle(), "demo.xml");
  EXPECT_TRUE(HasRenderEnableToken());
  auto model = App().GetAttributeModel();
  ASSERT_TRUE(model);
  kt::com::ComPtr<IModelObject> object;
  EXPECT_EQ(model->GetObject("{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E41}", object.Put()), S_OK);
  // An open document with a loaded model is not yet a loaded scene; that also takes a scene part,
  // which this test does not ask for.
  EXPECT_FALSE(App().IsSceneLoaded()) << "no scene part yet";
}

TEST_F(ShellTest, OpeningAnInvalidSceneFileFails) {
  StartHost();
  // The tag is cut off in the middle, so the parser fails on the file itself and not on its
  // content.
  const auto broken = WriteTemp("kt_shell_broken.xml", "<SceneConfiguration><Object");
  EXPECT_EQ(App().OpenSceneDocument(broken.string()), E_FAIL);
  // The log is not cleared in this test, so the count climbs with each failed read: 1 here, then 2
  // and 3 below.
  ASSERT_EQ(kt::host::MessageLog::Instance().WithId(496).size(), 1u);
  EXPECT_EQ(kt::host::MessageLog::Instance().WithId(496)[0].severity, 3);
  EXPECT_TRUE(kt::host::MessageLog::Instance().WithId(496)[0].shown);
  EXPECT_EQ(App().GetSceneDocument(), nullptr);
  // With an open document the document is reused, and a failed read is still a failure.
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  // The good document from the line before is still open, so this takes the path that reads into
  // an existing document.
  EXPECT_EQ(App().OpenSceneDocument(broken.string()), E_FAIL);
  EXPECT_EQ(kt::host::MessageLog::Instance().WithId(496).size(), 2u);
  // A missing file cannot be read either: the user is told, and the empty scene that stands in
  // for it is never saved in its place.
  EXPECT_EQ(App().OpenSceneDocument("/nonexistent/scene.xml"), E_FAIL);
  EXPECT_EQ(kt::host::MessageLog::Instance().WithId(496).size(), 3u);
  ASSERT_NE(App().GetSceneDocument(), nullptr);
  // The document remembers the path it could not read. That memory is what makes the save below
  // refuse, so an empty scene cannot overwrite a file that was merely unreadable for a moment.
  EXPECT_TRUE(App().GetSceneDocument()->HasFailedToRead("/nonexistent/scene.xml"));
  EXPECT_FALSE(App().GetSceneDocument()->OnSaveDocument("/nonexistent/scene.xml"));
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/scene.xml"));
  std::filesystem::remove(broken);
}

TEST_F(ShellTest, UpperCaseExtensionIsNotImported) {
  with_scene_ = true;
  StartHost();
  const auto upper =
      std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_kt_shell_scene.XML");
  std::filesystem::copy_file(DemoScene(), upper, std::filesystem::copy_options::overwrite_existing);
  // An import would fail: the file is read as a scene configuration.
  SetSceneFactory([](VhCScenoramaDocument*) {
    auto scene = std::make_unique<FakeScene>();
    scene->import_result = false;
    return std::unique_ptr<ScenePort>(std::move(scene));
  });
  // Success is the proof: had the upper-case extension led to the import, the fake's false result
  // would have made the opening fail.
  EXPECT_EQ(App().OpenSceneDocument(upper.string()), S_OK);
  EXPECT_TRUE(App().IsSceneLoaded());
  std::filesystem::remove(upper);
}

TEST_F(ShellTest, OpenGLCheckRefusesNewAndOpenUnlessTheHostSettingDisablesIt) {
  // The probe reports empty findings, so the check fails wherever it really runs, whatever
  // graphics the test machine has.
  SetCapabilityProbeFactory([] {
    return osg::ref_ptr<VhCOsgCapabilities>(new VhCOsgCapabilities(VhTGraphicsFindings{}, false));
  });
  StartHost();
  // The host's default "ScenoramaFeatures.OpenGLCheckEnabled" = 0 skips the check.
  EXPECT_TRUE(App().IsOpenGLCheckPassed());
  EXPECT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  App().CloseSceneDocuments();
  // Changed while the host is running: the setting is read at the time of the check and not kept
  // from the start.
  kt::host::Settings::Instance().SetInt("ScenoramaFeatures.OpenGLCheckEnabled", 1);
  EXPECT_FALSE(App().IsOpenGLCheckPassed());
  EXPECT_EQ(App().OpenSceneDocument(DemoScene()), E_FAIL);
  EXPECT_EQ(App().ShowSceneWindow(), E_FAIL);
  const auto refused = kt::host::MessageLog::Instance().WithId(417);
  // Two refusals, one from opening and one from showing the window. Asking IsOpenGLCheckPassed
  // also came out false but logs nothing.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].severity, 2);
  EXPECT_TRUE(refused[0].shown);
}

TEST_F(ShellTest, TheRememberedDocumentIsForgottenWhenTheHostClosesIt) {
  StartHost();
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  VhCScenoramaDocument* document = App().GetSceneDocument();
  ASSERT_NE(document, nullptr);
  // Closed through the document and not through the application, so the application has to learn
  // of it; a remembered pointer would dangle from here on.
  EXPECT_EQ(document->Close(), S_OK);  // the host's file management closes it
  EXPECT_EQ(App().GetSceneDocument(), nullptr);
  EXPECT_EQ(App().GetRememberedSceneDocument(), nullptr);
  EXPECT_EQ(App().GetActiveChildFrame(), nullptr);
  // Nothing routes to the closed document any more: Reload Scene is disabled, and the command
  // neither reopens nor touches it.
  kt::ui::CmdUI reload(ids::cmd::kReloadScene);
  reload.DoUpdate(App(), true);
  EXPECT_EQ(reload.enabled, std::optional<bool>(false));
  // True means that a handler took the command, even with its button disabled. The checks after it
  // show that the handler did nothing without a document.
  EXPECT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kReloadScene));
  EXPECT_EQ(App().GetSceneDocument(), nullptr);
  EXPECT_EQ(App().GetRememberedSceneDocument(), nullptr);
  // Closing does not block the application: showing the window makes a new document, which is
  // remembered in turn.
  EXPECT_EQ(App().ShowSceneWindow(), S_OK);
  EXPECT_NE(App().GetRememberedSceneDocument(), nullptr);
}

TEST_F(ShellTest, SaveAsOfANamedDocumentAsksForANewNameAndKeepsTheOriginal) {
  StartHost();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("shell_save_as_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path original = folder / "scene.xml";
  std::filesystem::copy_file(DemoScene(), original);
  // Taken before anything is saved, to compare with the size after the copy was written.
  const auto original_size = std::filesystem::file_size(original);
  ASSERT_EQ(App().OpenSceneDocument(original.string()), S_OK);
  VhCScenoramaDocument* document = App().GetSceneDocument();
  ASSERT_NE(document, nullptr);

  // Cancelled: nothing is written, the document keeps its path.
  responder_.QueueFileChoice(std::nullopt);
  EXPECT_EQ(document->SaveAs(), E_FAIL);
  ASSERT_EQ(responder_.file_dialogs.size(), 1u);
  EXPECT_EQ(responder_.file_dialogs[0].initial_name, original.string()) << "the path is proposed";
  EXPECT_EQ(document->GetPathName(), original.string());
  // Counts the entries of the folder: 1 is the original alone, so the cancelled dialog left no
  // partial or temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // A new name: the copy is written there, the original stays as it was.
  const std::filesystem::path copy = folder / "copy.xml";
  responder_.QueueFileChoice(std::vector<std::string>{copy.string()});
  EXPECT_EQ(document->SaveAs(), S_OK);
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(document->GetPathName(), copy.string());
  EXPECT_EQ(std::filesystem::file_size(original), original_size);

  // The file vanished: Save turns into Save As instead of recreating it.
  std::filesystem::remove(copy);
  responder_.QueueFileChoice(std::nullopt);
  EXPECT_EQ(document->Save(), E_FAIL);
  // The third dialog of this test, after the cancelled one and the one that named the copy; it
  // shows that Save asked instead of writing to the old path.
  EXPECT_EQ(responder_.file_dialogs.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(copy));
  std::filesystem::remove_all(folder);
}

TEST_F(ShellTest, UntitledDocumentProposesItsTitleUpToTheFirstBlank) {
  StartHost();
  ASSERT_EQ(App().ShowSceneWindow(), S_OK);
  VhCScenoramaDocument* document = App().GetSceneDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetTitle(), "Kinetra Scene Config");
  responder_.QueueFileChoice(std::nullopt);
  // An empty path makes DoSave ask for a name.
  EXPECT_FALSE(document->DoSave("", true));
  ASSERT_EQ(responder_.file_dialogs.size(), 1u);
  // The title is cut at its first blank and given the extension: "Kinetra Scene Config" becomes
  // "Kinetra.xml".
  EXPECT_EQ(responder_.file_dialogs[0].initial_name, "Kinetra.xml");
  EXPECT_FALSE(responder_.file_dialogs[0].open);
}

TEST_F(ShellTest, CommandsRouteToTheControllerFirstThenTheApplication) {
  with_controller_ = true;
  StartHost();
  auto& frame = kt::kernel::HostFrame::Instance();
  EXPECT_TRUE(frame.SendCommand(ids::cmd::kStartSimulation));
  EXPECT_EQ(controller_->handled, 1);
  // 38762 shows the Motion Diagnostics pane, 38763 the Data Stream Selector.
  EXPECT_FALSE(App().IsMotionDiagnosticsPaneVisible());
  EXPECT_TRUE(frame.SendCommand(ids::cmd::kShowDiagnosticsPane));
  EXPECT_TRUE(App().IsMotionDiagnosticsPaneVisible());
  EXPECT_TRUE(frame.SendCommand(ids::cmd::kShowSelectorPane));
  EXPECT_TRUE(App().IsPaneVisible(ids::str::kDataStreamSelectorPane));
  EXPECT_FALSE(App().IsMotionPlayerPaneVisible());
  // A pane already shown is left alone.
  kt::kernel::HostCallLog::Instance().Clear();
  App().ShowPane(ids::str::kMotionDiagnosticsPane);
  for (const std::string& line : kt::kernel::HostCallLog::Instance().Calls()) {
    EXPECT_EQ(line.find("Pane.Visible"), std::string::npos) << line;
  }
  // Update handlers: Reload Scene needs a scene.
  kt::ui::CmdUI reload(ids::cmd::kReloadScene);
  reload.DoUpdate(App(), true);
  EXPECT_EQ(reload.enabled, std::optional<bool>(false));
  // Unknown commands are not handled.
  EXPECT_FALSE(frame.SendCommand(12345));
}

TEST_F(ShellTest, DataSourceDropDownIsFilledOnlyWhileTheControllerExists) {
  with_controller_ = true;
  StartHost();
  auto& frame = kt::kernel::HostFrame::Instance();
  auto entries = frame.OpenDropDown(ids::cmd::kFirstSource);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "Network");
  // The fixture's pointer is dropped first, because the shutdown ends the controller's life and
  // the pointer would dangle.
  controller_ = nullptr;
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(App().StartShutdown(&flag), S_OK);
  entries = frame.OpenDropDown(ids::cmd::kFirstSource);
  EXPECT_TRUE(entries.empty()) << "no controller after StartShutdown";
}

TEST_F(ShellTest, ReloadSceneRunsUnderProgressActivityThirtyAndKeepsTheRunState) {
  StartHost();
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  // Reset after the opening, so progress shown while the document was opened does not mix with
  // that of the reload.
  kt::kernel::VhCKinetraProgressBarManager::Reset();
  kt::host::SetRunState(kt::host::kRunStateSuspended);
  App().ReloadScene();
  // The pair must balance: an activity that is started and not ended would leave its progress
  // display standing.
  EXPECT_EQ(kt::kernel::VhCKinetraProgressBarManager::History(),
            (std::vector<std::string>{"+30", "-30"}));
  // Suspended is set beforehand so that a reload which simply put the state back to a fixed value
  // would be noticed.
  EXPECT_EQ(kt::host::GetRunState(), kt::host::kRunStateSuspended);
  EXPECT_NE(App().GetSceneDocument(), nullptr);
}

TEST_F(ShellTest, LoadObjectModelFileReachesTheOpenScene) {
  with_scene_ = true;
  StartHost();
  EXPECT_FALSE(App().LoadObjectModelFile("id", "model.dae")) << "no document yet";
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  ASSERT_NE(scene_, nullptr);
  EXPECT_TRUE(App().LoadObjectModelFile("id", "model.dae"));
  scene_->model_file_result = false;
  EXPECT_FALSE(App().LoadObjectModelFile("other", "missing.dae"));
  // Both calls are listed, so the failed one reached the scene too and its false result came back
  // from there.
  EXPECT_EQ(scene_->model_files, (std::vector<std::string>{"id=model.dae", "other=missing.dae"}));
}

// A child frame with a command and an update handler of its own.
class TestChildFrame : public kt::ui::FrameWindow {
 public:
  // Static, since the factory's frames are deleted with their windows and the count has to be
  // readable after that.
  static inline int commands = 0;
  const kt::ui::MessageMap& GetMessageMap() const override {
    // Built once and chained to the base class's map, so messages this class does not handle are
    // still looked up there.
    static const kt::ui::MessageMap map =
        kt::ui::MessageMap(&kt::ui::FrameWindow::GetMessageMap())
            .Command(ids::cmd::kOneView, &TestChildFrame::OnOneView)
            .Update(ids::cmd::kOneView, &TestChildFrame::OnUpdateOneView);
    return map;
  }
  void OnOneView() { ++commands; }
  void OnUpdateOneView(kt::ui::CmdUI& ui) { ui.SetCheck(1); }
  // The frame is made with new and has no other owner here, so it deletes itself as the last step
  // of its window's destruction.
  void PostNcDestroy() override { delete this; }
};

TEST_F(ShellTest, CommandsReachTheSceneChildFrameWhileItExists) {
  with_controller_ = true;
  SetChildFrameFactory([] { return new TestChildFrame; });
  StartHost();
  TestChildFrame::commands = 0;
  auto& frame = kt::kernel::HostFrame::Instance();
  // The frame's command finds no handler before a document is open, so the handling seen below
  // comes from the frame.
  EXPECT_FALSE(frame.SendCommand(ids::cmd::kOneView));
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  ASSERT_NE(App().GetSceneDocument(), nullptr);
  ASSERT_EQ(App().GetSceneDocument()->GetFrames().size(), 1u);
  ASSERT_NE(App().GetActiveChildFrame(), nullptr);
  EXPECT_TRUE(frame.SendCommand(ids::cmd::kOneView));
  EXPECT_EQ(TestChildFrame::commands, 1);
  kt::ui::CmdUI update(ids::cmd::kOneView);
  EXPECT_TRUE(update.DoUpdate(App(), true));
  EXPECT_EQ(update.check, 1);
  // The controller comes first: a command it handles never reaches the frame.
  controller_->handled_command = ids::cmd::kOneView;
  EXPECT_TRUE(frame.SendCommand(ids::cmd::kOneView));
  EXPECT_EQ(TestChildFrame::commands, 1);
  // Without this the controller would go on taking the command, and the last check, that nobody
  // handles it, would fail.
  controller_->handled_command = 0;
  // The host destroys the frame: nothing is routed to it any more.
  App().GetActiveChildFrame()->DestroyWindow();
  EXPECT_EQ(App().GetActiveChildFrame(), nullptr);
  EXPECT_FALSE(frame.SendCommand(ids::cmd::kOneView));
  App().CloseSceneDocuments();
  // The factory outlives the test; an empty one keeps later tests from getting this frame.
  SetChildFrameFactory({});
}

TEST_F(ShellTest, TheSceneWindowGetsTheSceneIconAsItsSmallIcon) {
  SetChildFrameFactory([] { return new TestChildFrame; });
  StartHost();
  ASSERT_EQ(App().ShowSceneWindow(), S_OK);
  kt::ui::FrameWindow* frame = App().GetActiveChildFrame();
  ASSERT_NE(frame, nullptr);
  // The argument picks the size: false asks for the small icon, true for the big one, which stays
  // unset.
  const kt::ui::Icon* icon = frame->GetIcon(false);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->color.width, 16);
  EXPECT_EQ(icon->mask.height, 16);
  EXPECT_EQ(frame->GetIcon(true), nullptr);
  App().CloseSceneDocuments();
  SetChildFrameFactory({});
}

}  // namespace
}  // namespace scenorama::shell::testing
