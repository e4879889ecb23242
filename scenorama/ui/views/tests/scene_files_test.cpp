// The scene configuration an experiment keeps, through the real host model and the real scene:
// a file that cannot be read is not written over, "Reload Scene" and "Replace Scene" leave the
// model (and the saved file) with exactly the objects of the new scene, a file with objects
// that cannot be built opens as a partial scene, and the stored splitter position survives any
// number of opens and saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "kt/ui/com_pages.h"
#include "kt/ui/controls.h"
#include "scene_file_objects.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/configure_page.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/registry.h"
#include "views_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::ui::testing {
namespace {

namespace fs = std::filesystem;
using kt::kernel::Projects;
using Lines = std::vector<std::string>;
using scenorama::testing::ObjectList;
using scenorama::testing::ReadWholeFile;
using scenorama::testing::StoredSplitterPosition;

class SceneFilesTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    project_ = fs::path(temp_dir_) / "demo";
    fs::copy(fs::path(DemoScene()).parent_path().parent_path() / "projects" / "demo", project_,
             fs::copy_options::recursive);
    scene_file_ = project_ / "Demo" / "Demo.xml";
    fs::create_directories(fs::path(temp_dir_) / "scratch");
    Projects().CloseProject();
  }
  void TearDown() override {
    Projects().CloseProject();
    ViewsTest::TearDown();
  }
  // Opens the example project (its experiment "Demo" activates) as a user does.
  void Open() {
    if (!host_) StartHost();
    kt::host::Settings::Instance().Set(
        "Host.CommonSettingsFolder", kt::com::Variant((fs::path(temp_dir_) / "scratch").string()));
    ASSERT_EQ(Projects().OpenProjectFolder(project_.string()), S_OK);
    frame_ = dynamic_cast<VhCChildFrame*>(App().GetActiveChildFrame());
    ASSERT_NE(frame_, nullptr);
    RunTimer();
  }
  void Save() { ASSERT_EQ(Projects().SaveProject(), S_OK); }
  // A save whose scene configuration was not written fails, with the reason of message 525.
  void SaveRefused(const std::string& reason) {
    EXPECT_EQ(Projects().SaveProject(), E_FAIL);
    EXPECT_NE(Projects().LastProblem().find(reason), std::string::npos)
        << Projects().LastProblem();
  }
  void Reopen() {
    Projects().CloseProject();
    Open();
  }
  VhCExperiment* Experiment() const {
    VhCExperimentRegistry* registry = GetExperimentRegistry();
    return registry != nullptr ? registry->GetActiveExperiment() : nullptr;
  }
  VhCScene3D* OpenScene() const {
    VhCScenoramaDocument* document = GetScenoramaApp().GetSceneDocument();
    return document != nullptr ? dynamic_cast<VhCScene3D*>(document->GetScene()) : nullptr;
  }
  // The names of the scene's movable and static bodies, sorted.
  Lines BodyNames() const {
    Lines names;
    VhCScene3D* scene = OpenScene();
    if (scene == nullptr) return names;
    for (VhCKinetraAbstractNavigatorObject* group :
         {static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetMainMovableBodies()),
          static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetStaticBodies())}) {
      std::vector<VhCKinetraAbstractNavigatorObject*> objects;
      if (group != nullptr) group->CollectDescendants(objects);
      for (auto* object : objects) names.push_back(object->GetName());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::size_t CountMessages(std::int32_t id) const {
    return kt::host::MessageLog::Instance().WithId(id).size();
  }
  // The texts of the last message of the id ("" when there is none).
  std::string LastText(std::int32_t id, std::size_t index) const {
    const auto messages = kt::host::MessageLog::Instance().WithId(id);
    if (messages.empty() || messages.back().parameters.size() <= index) return {};
    return messages.back().parameters[index];
  }

  fs::path project_;
  fs::path scene_file_;
};

// ---- A file that could not be read ------------------------------------------------------------

TEST_F(SceneFilesTest, AConfigurationThatCannotBeReadIsNeverWrittenOverBySavingTheExperiment) {
  // One wrong closing tag.
  std::string text = ReadWholeFile(scene_file_);
  const std::size_t at = text.find("</Attribute>", text.find("Crane arm"));
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 12, "</Attributes>");
  std::ofstream(scene_file_, std::ios::binary) << text;
  Open();
  EXPECT_EQ(CountMessages(496), 1u) << "the user is told that the file cannot be opened";
  EXPECT_EQ(BodyNames(), Lines{});
  SaveRefused("could not be read");
  EXPECT_EQ(ReadWholeFile(scene_file_), text) << "the file stays byte for byte";
  EXPECT_EQ(CountMessages(525), 1u);
  EXPECT_EQ(LastText(525, 0), scene_file_.string());
  EXPECT_NE(LastText(525, 1).find("could not be read"), std::string::npos) << LastText(525, 1);
  // Reloading the unreadable file changes nothing either, nor does the document's own save.
  App().ReloadScene();
  SaveRefused("could not be read");
  EXPECT_EQ(ReadWholeFile(scene_file_), text);
  VhCScenoramaDocument* document = App().GetSceneDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->HasFailedToRead(scene_file_.string()));
  EXPECT_FALSE(document->OnSaveDocument((project_ / "Demo" / "." / "Demo.xml").string()));
  EXPECT_EQ(ReadWholeFile(scene_file_), text);
  // Mended by hand, the file is read and saved again as usual.
  std::ofstream(scene_file_, std::ios::binary) << ReadWholeFile(DemoScene());
  Reopen();
  EXPECT_FALSE(BodyNames().empty());
  const std::size_t refused = CountMessages(525);
  Save();
  EXPECT_EQ(CountMessages(525), refused);
  EXPECT_NE(ReadWholeFile(scene_file_), text);
}

// ---- Reload and replace -----------------------------------------------------------------------

TEST_F(SceneFilesTest, ReloadAndReplaceLeaveTheModelWithExactlyTheObjectsOfTheNewScene) {
  Open();
  const Lines bodies = BodyNames();
  ASSERT_EQ(bodies.size(), 11u);  // the car's four wheels are bodies of their own
  Save();
  const Lines opened = ObjectList(scene_file_);
  EXPECT_EQ(scenorama::testing::DuplicateIds(scene_file_), Lines{});
  // Reloaded twice, saved after each: the same objects, none twice.
  for (int reload = 1; reload <= 2; ++reload) {
    SCOPED_TRACE("reload " + std::to_string(reload));
    ASSERT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kReloadScene));
    EXPECT_EQ(BodyNames(), bodies);
    Save();
    EXPECT_EQ(ObjectList(scene_file_), opened);
    EXPECT_EQ(scenorama::testing::DuplicateIds(scene_file_), Lines{});
  }
  // Replaced by a scene of three other bodies (a car under a new id, a truck, the ground under a
  // new id): the old bodies leave the model, the scene's other objects stay.
  std::string replacement_text;
  const Lines new_ids =
      scenorama::testing::ReplacementBodies(ReadWholeFile(DemoScene()), &replacement_text);
  const fs::path replacement = fs::path(temp_dir_) / "replacement.xml";
  std::ofstream(replacement, std::ios::binary) << replacement_text;
  Lines expected;
  for (const std::string& line : opened) {
    if (line[0] != '6' && line[0] != '7') expected.push_back(line);
  }
  expected.push_back("7 " + new_ids[0]);
  expected.push_back("7 " + new_ids[1]);
  expected.push_back("6 " + new_ids[2]);
  std::sort(expected.begin(), expected.end());
  responder_.QueueFileChoice(std::vector<std::string>{replacement.string()});
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kReplaceScene));
  EXPECT_EQ(BodyNames(), (Lines{"Car", "Ground", "Truck"}));
  Save();
  EXPECT_EQ(ObjectList(scene_file_), expected);
  // Opened again, the old bodies do not come back; saved again, nothing changes.
  Reopen();
  EXPECT_EQ(BodyNames(), (Lines{"Car", "Ground", "Truck"}));
  Save();
  EXPECT_EQ(ObjectList(scene_file_), expected);
  // And a reload of the replaced scene keeps it so.
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kReloadScene));
  Save();
  EXPECT_EQ(ObjectList(scene_file_), expected);
  EXPECT_EQ(scenorama::testing::DuplicateIds(scene_file_), Lines{});
}

// ---- Objects that cannot be built -----------------------------------------------------------

TEST_F(SceneFilesTest, ObjectsWithoutIdOrTypeAreLeftOutWithAMessageAndTheRestIsBuilt) {
  // The trailer has no "internal_id", the crane arm no "object_type", the road's "file_path" is
  // missing: each is left out; the car, the hall, the ground and the road sign stand.
  std::string text = ReadWholeFile(DemoScene());
  const auto drop_line = [&text](const std::string& after, const std::string& attribute) {
    const std::size_t object = text.find(after);
    const std::size_t line = text.rfind(
        "\n", text.find("<Attribute name=\"" + attribute + "\"", text.rfind("<Object", object)));
    text.erase(line, text.find('\n', line + 1) - line);
  };
  drop_line(">Trailer<", "internal_id");
  drop_line(">Crane arm<", "object_type");
  drop_line(">Road<", "file_path");
  std::ofstream(scene_file_, std::ios::binary) << text;
  // As the experiment's scene.
  Open();
  EXPECT_EQ(BodyNames(), (Lines{"Car", "Ground", "Hall", "Road sign", "Wheel FL", "Wheel FR",
                                "Wheel RL", "Wheel RR"}));
  ASSERT_EQ(CountMessages(kMessageSceneObjectsLeftOut), 1u);
  EXPECT_EQ(LastText(kMessageSceneObjectsLeftOut, 0), scene_file_.string());
  EXPECT_NE(LastText(kMessageSceneObjectsLeftOut, 1).find("and 2 more"), std::string::npos)
      << LastText(kMessageSceneObjectsLeftOut, 1);
  // Saved, the objects that were left out are kept as they were read.
  Save();
  const std::string saved = ReadWholeFile(scene_file_);
  for (const char* name : {">Trailer<", ">Crane arm<", ">Road<"}) {
    EXPECT_NE(saved.find(name), std::string::npos) << name;
  }
  // As a file the host opens (the document's own build).
  Projects().CloseProject();
  const fs::path file = fs::path(temp_dir_) / "partial.xml";
  std::ofstream(file, std::ios::binary) << text;
  ASSERT_NE(kt::kernel::OpenDocumentInHost(file.string()), nullptr);
  EXPECT_EQ(BodyNames(), (Lines{"Car", "Ground", "Hall", "Road sign", "Wheel FL", "Wheel FR",
                                "Wheel RL", "Wheel RR"}));
  EXPECT_EQ(CountMessages(kMessageSceneObjectsLeftOut), 2u);
}

// ---- The splitter position --------------------------------------------------------------------

TEST_F(SceneFilesTest, TheStoredSplitterPositionIsTheSameNumberAfterSixOpensAndSaves) {
  const auto position = [&] { return StoredSplitterPosition(scene_file_); };
  const std::string stored = position();
  ASSERT_NE(stored.find(">0.5 0.5"), std::string::npos) << stored;
  for (int round = 0; round < 6; ++round) {
    round == 0 ? Open() : Reopen();
    Save();
  }
  EXPECT_EQ(position(), stored);
}

// ---- The configure-experiment page -----------------------------------------------------------

TEST_F(SceneFilesTest, TheMovablesChosenOnTheConfigurePageGetDefaultObserversAndNoOthers) {
  Open();
  // A new experiment from the demo scene: the page lists the scene's movables whose models
  // exist; the user ticks "Create default observers" and chooses the trailer.
  Lines listed;
  responder_.QueueFileChoice(std::vector<std::string>{DemoScene()});
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
    ASSERT_NE(host, nullptr);
    auto* page = dynamic_cast<VhCDlgConfigureExperiment*>(
        dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
    ASSERT_NE(page, nullptr);
    page->PressButton(VhCDlgConfigureExperiment::kSelectButton);
    auto* list = page->Control<kt::ui::ListBox>(VhCDlgConfigureExperiment::kMovablesList);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetText(i));
    page->Control<kt::ui::Button>(VhCDlgConfigureExperiment::kObserversCheck)->Click();
    for (int i = 0; i < list->GetCount(); ++i) {
      if (list->GetText(i) == "Trailer") list->UserClick(i);
    }
    sheet.PressSheetButton(kt::ui::ID_WIZFINISH);
  });
  ASSERT_EQ(Projects().CreateExperiment("Run", true), S_OK);
  // Every movable of the demo scene has its model in the object library, sorted by name.
  EXPECT_EQ(listed,
            (Lines{"Car", "Crane arm", "Trailer", "Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"}));
  // The stored observers follow the car; the new default observers follow the trailer only.
  VhCScene3D* scene = OpenScene();
  ASSERT_NE(scene, nullptr);
  std::map<std::string, int> followers;
  for (VhC3DObserver* observer : scene->GetObserverCollection()->GetObservers()) {
    if (!observer->IsFreeObserver()) ++followers[observer->GetAttachedBodyName()];
  }
  EXPECT_EQ(followers["Car"], 2) << "the demo scene's Driver and Chase";
  EXPECT_GT(followers["Trailer"], 0);
  EXPECT_EQ(followers.count("Crane arm"), 0u);
  EXPECT_EQ(followers.size(), 2u);
}

}  // namespace
}  // namespace scenorama::ui::testing
