// The legacy experiment import: the import event, the conversion at activation, the project
// events and their idle sink cycle.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "experiment_fixture.h"
#include "kt/com/registry.h"
#include "kt/host/message_service.h"
#include "kt/host/project_services.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/experiments/data_source_info.h"
#include "scenorama/shell/experiments/file_helpers.h"
#include "scenorama/shell/experiments/legacy_import.h"

namespace scenorama::shell::testing {
namespace {

namespace fs = std::filesystem;
using kt::com::ComPtr;
using kt::kernel::Projects;
using Ids = std::vector<std::int32_t>;
using Lines = std::vector<std::string>;

// Runs legacy imports against files written to disk and checks the experiment, messages and
// project tree that come out. WriteLegacy builds the old folder, Projects().ImportLegacyExperiment
// converts it into the project folder, and the tests then read the active experiment and the
// host's message log. Answers to host questions are queued before the import, because the question
// comes up while it runs. Two tests need no import and check path and display-text helpers alone.
// The last ones call the event sinks directly with event codes, to see what each leaves
// registered, open or counted.
class ImportTest : public ExperimentTest {
 protected:
  // A legacy experiment "Old" in root/legacy with the given stream and ISA scene entries.
  fs::path WriteLegacy(const std::string& stream, const std::string& isa) {
    // The legacy folder and "outside" are siblings under root_, so "..\outside\ext.mdf" read from
    // the legacy folder names a real file that lies beyond it.
    const fs::path legacy = root_ / "legacy";
    fs::create_directories(legacy / "data");
    // Binary mode keeps the CRLF line ends as written. The stream and ISA entries go in verbatim,
    // so a test can give a relative path with backslashes or an absolute one.
    std::ofstream(legacy / "Old.kxp", std::ios::binary)
        << "[Visualization.SIMULATIONDATAPOINTMANAGER]\r\nSIMDATAPOINT1=SDP.File\r\n"
           "[SDP.File]\r\nChannelType=MDF\r\nChannelStream="
        << stream << "\r\n[KTExperiment]\r\nISAScene=" << isa << "\r\n";
    std::ofstream(legacy / "Old.esd") << "[TRACK_1]\nName=T\n";
    std::ofstream(legacy / "scene.wrl") << "#VRML V2.0 utf8\n";
    // The content "motion" is what later tells a copy of this data from another file of the same
    // name.
    std::ofstream(legacy / "data" / "run.mdf") << "motion";
    // Windows-1252 notes: "Gr\xfc\xdfe" is "Grüße".
    std::ofstream(legacy / "Old.kvt", std::ios::binary) << "Gr\xfc\xdf"
                                                           "e\r\nline 2";
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "ext.wrl") << "#VRML V2.0 utf8\n";
    std::ofstream(root_ / "outside" / "ext.mdf") << "motion";
    return legacy / "Old.kxp";
  }
  // The two fallback texts keep a missing experiment ("no experiment") apart from an experiment
  // without a "Scene" item ("-"), so a failed comparison shows which it was.
  std::string SceneText() const {
    const auto items = Projects().ExperimentItems("Old");
    if (!items) return std::string("no experiment");
    for (const auto& item : *items) {
      if (item.name == "Scene") return item.text;
    }
    return "-";
  }
};

TEST(LegacyPaths, InsideMeansBelowTheNormalisedFolder) {
  using scenorama::experiments::IsInsideFolder;
  using scenorama::experiments::RelativeInside;
  // The rows cover what a plain prefix comparison gets wrong: "/base/legacy2/a.mdf" starts with
  // "/base/legacy" but is a sibling, and "/base/legacy/../evil/a.mdf" leaves the folder once
  // normalised. The folder itself does not count as inside, and a path that is not inside gives an
  // empty relative path.
  struct Case {
    const char* path;
    bool inside;
    const char* relative;
  } const cases[] = {{"/base/legacy/a.mdf", true, "a.mdf"},
                     {"/base/legacy/data/./a.mdf", true, "data/a.mdf"},
                     {"/base/legacy/../evil/a.mdf", false, ""},
                     {"/other/base/legacy/a.mdf", false, ""},
                     {"/base/legacy2/a.mdf", false, ""},
                     {"/base/legacy", false, ""},
                     {"relative/a.mdf", false, ""}};
  for (const Case& c : cases) {
    // The folder has a trailing slash here and none in the next call; the same rows must hold for
    // both forms.
    EXPECT_EQ(IsInsideFolder(c.path, "/base/legacy/"), c.inside) << c.path;
    EXPECT_EQ(RelativeInside(c.path, "/base/legacy"), c.relative) << c.path;
  }
}

TEST(DataSourceInfo, SourceKindsAndDisplayTexts) {
  // Only a file source resolves to a path: "data\run.mdf" under "/legacy/" becomes
  // "/legacy/data/run.mdf" and is displayed by its file name alone. The other kinds display the
  // stream as given and have no file path. "hardware" shows that case does not matter there, and
  // the unknown kind "Other" is handled as a file.
  struct Case {
    const char* kind;
    const char* display;
    const char* file;
  } const cases[] = {{"File", "File : MDF : run.mdf", "/legacy/data/run.mdf"},
                     {"hardware", "Hardware : MDF : data\\run.mdf", ""},
                     {"Network", "Network : MDF : data\\run.mdf", ""},
                     {"NORDAXIS", "NORDAXIS : MDF : data\\run.mdf", ""},
                     {"Other", "File : MDF : run.mdf", "/legacy/data/run.mdf"}};
  for (const Case& c : cases) {
    VhCSimulationDataSourceInfo info;
    info.SetBaseFolder("/legacy/");
    info.SetSource(c.kind, "MDF", "data\\run.mdf");
    EXPECT_EQ(info.GetDisplayText(), c.display) << c.kind;
    EXPECT_EQ(info.GetFilePath(), c.file) << c.kind;
  }
  // An empty kind gives no display text at all, although format and stream are set; it does not
  // fall back to "File" as an unknown kind does.
  VhCSimulationDataSourceInfo info;
  info.SetSource("", "MDF", "x");
  EXPECT_EQ(info.GetDisplayText(), "");
}

TEST_F(ImportTest, ImportTable) {
  // An empty stream or isa stands for the absolute path of the file in root/outside, which is
  // known only at run time and is filled in by the loop.
  struct Case {
    const char* name;
    std::string stream, isa;
    std::vector<std::int32_t> answers;
    // Expected number of 485 messages. With both the motion data and the ISA scene outside the
    // legacy folder it is still 1: one answer covers both files.
    int questions;
    std::string legacy_scene;  // relative to root
    std::string motion;        // relative to root
  } const cases[] = {
      {"internal",
       "data\\run.mdf",
       "scene.wrl",
       {},
       0,
       "project/Old/scene.wrl",
       "project/Old/data/run.mdf"},
      {"external kept", "", "", {kt::host::kAnswerNo}, 1, "outside/ext.wrl", "outside/ext.mdf"},
      {"external copied",
       "",
       "",
       {kt::host::kAnswerYes},
       1,
       "project/Old/ext.wrl",
       "project/Old/ext.mdf"},
      {"traversal",
       "..\\outside\\ext.mdf",
       "..\\outside\\ext.wrl",
       {kt::host::kAnswerYes},
       1,
       "project/Old/ext.wrl",
       "project/Old/ext.mdf"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same folders, so the project is closed before its folder is deleted and
    // the next one is created there.
    Projects().CloseProject();
    fs::remove_all(project_);
    fs::remove_all(root_ / "legacy");
    const std::string stream =
        c.stream.empty() ? (root_ / "outside" / "ext.mdf").string() : c.stream;
    const std::string isa = c.isa.empty() ? (root_ / "outside" / "ext.wrl").string() : c.isa;
    const fs::path kxp = WriteLegacy(stream, isa);
    ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
    kt::host::MessageLog::Instance().QueueAnswers(c.answers);
    // The result is dropped on purpose: it clears the messages logged so far, so that the ids
    // taken after the import, and the first of them, belong to the import.
    TakeMessageIds();
    ASSERT_EQ(Projects().ImportLegacyExperiment(kxp.string()), S_OK);
    const Ids ids = TakeMessageIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 485), c.questions);
    EXPECT_EQ(ids.front(), 461);
    VhCExperiment* experiment = Active();
    ASSERT_NE(experiment, nullptr);
    EXPECT_EQ(experiment->GetOrigin(), VhCExperiment::kLoaded);
    // The scene configuration is the project's own Old.esd in every case; only the legacy scene
    // and motion data paths depend on the answer.
    EXPECT_EQ(experiment->GetSceneConfigPath(), ExperimentFolder("Old") + "/Old.esd");
    EXPECT_EQ(experiment->GetLegacyScenePath(), (root_ / c.legacy_scene).string());
    EXPECT_EQ(experiment->GetActiveMotionDataFile(), (root_ / c.motion).string());
    EXPECT_TRUE(fs::is_regular_file(root_ / c.motion));
    // Nothing was created outside the project and the legacy folder.
    EXPECT_FALSE(fs::exists(root_ / "evil"));
    // Joining "..\outside\ext.mdf" to project/Old unchecked would end in project/outside, so this
    // folder must not appear.
    EXPECT_FALSE(fs::exists(project_ / "outside"));
    // The notes arrive as UTF-8 with LF line ends and a closing newline: byte FC becomes C3 BC and
    // DF becomes C3 9F. The literal is split before "e" because a hex escape would take that
    // letter as another digit.
    EXPECT_EQ(SceneText(),
              "Gr\xc3\xbc\xc3\x9f"
              "e\nline 2\n");
    const Lines tree = Tree("Old");
    EXPECT_NE(std::find(tree.begin(), tree.end(), "  Old.esd [4352]"), tree.end());
    // The tree shows the source by file name only, so "project/Old/data/run.mdf" is expected as "
    // File : MDF : run.mdf [4]".
    const std::string entry = "  File : MDF : " + fs::path(c.motion).filename().string() + " [4]";
    EXPECT_NE(std::find(tree.begin(), tree.end(), entry), tree.end())
        << ::testing::PrintToString(tree);
    EXPECT_TRUE(App().IsIdleSinkRegistered());
  }
}

TEST_F(ImportTest, AnExternalFileWhoseNameIsTakenIsCopiedUnderAFreeNameAndUsedFromThere) {
  Start();
  const fs::path kxp = WriteLegacy((root_ / "outside" / "ext.mdf").string(),
                                   (root_ / "outside" / "ext.wrl").string());
  // The legacy folder holds another file of the motion data file's name, which the host places
  // in the experiment with the folder's other files.
  std::ofstream(root_ / "legacy" / "ext.mdf") << "other";
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerYes});
  TakeMessageIds();
  ASSERT_EQ(Projects().ImportLegacyExperiment(kxp.string()), S_OK);
  const Ids ids = TakeMessageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 490), ids.end()) << "the new name is reported";
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 489), ids.end()) << "no copy failed";
  ASSERT_NE(Active(), nullptr);
  // ext.mdf is already taken in the experiment folder, so the copy gets the suffix "_1", and the
  // experiment must point to that copy.
  const fs::path copy = project_ / "Old" / "ext_1.mdf";
  EXPECT_EQ(Active()->GetActiveMotionDataFile(), copy.string());
  std::ifstream in(copy);
  std::string text;
  std::getline(in, text);
  // The contents prove which file went where: "motion" came from root/outside, "other" from the
  // legacy folder.
  EXPECT_EQ(text, "motion");
  std::ifstream placed(project_ / "Old" / "ext.mdf");
  std::getline(placed, text);
  EXPECT_EQ(text, "other") << "the host's file stays as it was";
  // The internal ISA scene the host placed is used where it lies, not copied again.
  EXPECT_FALSE(fs::exists(project_ / "Old" / "Old_1.esd"));
}

// A named pipe where a legacy import copies from (its motion data file, its ISA scene, its
// legacy scene): the host does not copy it, and neither does the conversion, which opened it and
// waited for a writer for good. The import ends; the pipe is neither copied nor used.
TEST_F(ImportTest, ANamedPipeInEachPlaceAnImportCopiesFromIsRefusedWithoutWaiting) {
  // An empty stream or isa here stands for the pipe's own path in root/outside, not for the
  // ordinary ext files.
  struct Case {
    const char* name;
    std::string stream, isa;
    std::string pipe;  // relative to root
    std::vector<std::int32_t> answers;
    std::int32_t says;  // the message that names the refusal (0: none)
  } const cases[] = {
      {"motion data inside", "data\\pipe.mdf", "scene.wrl", "legacy/data/pipe.mdf", {}, 620},
      {"motion data outside", "", "scene.wrl", "outside/pipe.mdf", {}, 620},
      // The host does not list an ISA scene that is no regular file: nothing names it.
      {"ISA scene outside", "data\\run.mdf", "", "outside/pipe.wrl", {}, 0},
      {"legacy scene", "data\\run.mdf", "scene.wrl", "legacy/Old.esd", {}, 489},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Projects().CloseProject();
    fs::remove_all(project_);
    fs::remove_all(root_ / "legacy");
    const std::string stream =
        c.stream.empty() ? (root_ / "outside" / "pipe.mdf").string() : c.stream;
    const std::string isa = c.isa.empty() ? (root_ / "outside" / "pipe.wrl").string() : c.isa;
    const fs::path kxp = WriteLegacy(stream, isa);
    const fs::path pipe = root_ / c.pipe;
    // WriteLegacy has to run first, since opening an existing pipe for writing would block until a
    // reader came. Its regular file, such as legacy/Old.esd, is then removed because mkfifo fails
    // on a path that exists.
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
    kt::host::MessageLog::Instance().QueueAnswers(c.answers);
    TakeMessageIds();
    EXPECT_EQ(Projects().ImportLegacyExperiment(kxp.string()), S_OK);
    const Ids ids = TakeMessageIds();
    if (c.says != 0) {
      EXPECT_NE(std::find(ids.begin(), ids.end(), c.says), ids.end())
          << ::testing::PrintToString(ids);
    }
    // No row queues an answer, so the expected count is 0 throughout.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 485), static_cast<long>(c.answers.size()))
        << "no question about copying what is refused";
    VhCExperiment* experiment = Active();
    ASSERT_NE(experiment, nullptr);
    // A refused motion pipe leaves the experiment without a motion data file, hence the empty
    // name. In the two rows whose pipe is no .mdf, run.mdf is still imported and used.
    EXPECT_EQ(fs::path(experiment->GetActiveMotionDataFile()).filename(),
              c.pipe.find(".mdf") != std::string::npos ? fs::path() : fs::path("run.mdf"));
    EXPECT_NE(fs::path(experiment->GetLegacyScenePath()).filename(), "pipe.wrl");
    // Nothing of the pipe's name is in the experiment.
    for (const auto& entry : fs::recursive_directory_iterator(project_)) {
      // The type check is what catches a pipe in the "legacy scene" row, where the pipe is called
      // Old.esd and the name check below finds nothing.
      EXPECT_TRUE(entry.is_regular_file() || entry.is_directory()) << entry.path();
      EXPECT_EQ(entry.path().filename().string().find("pipe"), std::string::npos) << entry.path();
    }
    // The clean-up at the top of the loop does not touch root/outside, so a pipe there would
    // outlast its case.
    fs::remove(pipe);
  }
}

TEST_F(ImportTest, AnImportWithoutReaderChangesNothing) {
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  // The sink is called directly with a null reader. It must fail and leave the experiment already
  // active as it was, with no data source attached.
  auto sink = VhCLegacyFileImportEvents::Create();
  EXPECT_EQ(sink->OnLegacyFileImported(nullptr), E_FAIL);
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->GetOrigin(), VhCExperiment::kLoaded);
  EXPECT_EQ(Active()->GetDataSourceInfo(), nullptr);
}

TEST_F(ImportTest, ProjectEventsCycleTheIdleSinkOnEveryPath) {
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  auto sink = VhCProjectManagerEventsSink::Create(
      kt::kernel::HostFrame::Instance().GetComponentList().Get());
  // The event needs the host's own experiment object, reached from the component list through the
  // project manager and the current project.
  ComPtr<IUnknown> manager;
  kt::kernel::HostFrame::Instance().GetComponentList().As<IWFComponentList>()->get_ProjectManager(
      manager.Put());
  ComPtr<IVHProject> project;
  manager.As<IVHProjectManagerMain>()->get_CurrentProject(project.Put());
  ComPtr<IVHExperiment> host_experiment;
  project->get_ActiveExperiment(host_experiment.Put());
  // The rows run in order on one shared state, so each count includes what earlier events did:
  // code 8 takes the registry from 1 to 0, and code 0 after it brings it back to 1.
  struct Case {
    std::int32_t code;
    HRESULT result;
    std::size_t experiments;
  } const cases[] = {{2, S_OK, 1}, {4, S_OK, 1}, {5, S_OK, 1}, {1, S_OK, 1},
                     {3, S_OK, 1}, {8, S_OK, 0}, {0, S_OK, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(sink->OnExperimentEvent(host_experiment.Get(), c.code), c.result);
    EXPECT_TRUE(App().IsIdleSinkRegistered());
    EXPECT_EQ(GetExperimentRegistry()->GetCount(), c.experiments);
  }
  EXPECT_EQ(sink->OnExperimentEvent(nullptr, 1), E_POINTER);
  // One reset for the whole series; repeated or refused events must not add another.
  EXPECT_EQ(kt::host::ProjectServices::Instance().ResetCount(), 1);
  EXPECT_EQ(sink->OnServicesChanged(kt::com::Variant()), S_OK);
  EXPECT_EQ(kt::host::ProjectServices::Instance().NotificationCount(), 1);
  EXPECT_EQ(sink->OnProjectEvent(project.Get(), 3), S_OK);
  // This project event removes the registry itself, not just its entries, so it comes after every
  // check that reads the count.
  EXPECT_EQ(GetExperimentRegistry(), nullptr);
  EXPECT_EQ(sink->OnProjectSaveEvent(nullptr, 2), E_POINTER);
}

TEST_F(ImportTest, ClosingWithoutTheResetServiceStillRestartsTheLoopAndClosesTheScene) {
  // The host cannot make the project reset service for this component.
  kt::com::ClassRegistry::Instance().RevokeClass(kt::host::CLSID_ProjectResetService);
  // The class registry is shared by the whole process. A destructor puts the class back even when
  // an ASSERT leaves the test early; otherwise later tests would run without it.
  struct Restore {
    ~Restore() { kt::host::RegisterProjectResetServiceClass(); }
  } restore;
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  // Makes sure a scene is open beforehand, or the null check at the end would prove nothing.
  ASSERT_NE(App().GetSceneDocument(), nullptr);
  auto sink = VhCProjectManagerEventsSink::Create(
      kt::kernel::HostFrame::Instance().GetComponentList().Get());
  ComPtr<IUnknown> manager;
  kt::kernel::HostFrame::Instance().GetComponentList().As<IWFComponentList>()->get_ProjectManager(
      manager.Put());
  ComPtr<IVHProject> project;
  manager.As<IVHProjectManagerMain>()->get_CurrentProject(project.Put());
  ComPtr<IVHExperiment> host_experiment;
  project->get_ActiveExperiment(host_experiment.Put());
  // The missing service is reported as E_POINTER, but only after the rest of the closing work is
  // done, as the next two checks show.
  EXPECT_EQ(sink->OnExperimentEvent(host_experiment.Get(), 3), E_POINTER);
  EXPECT_TRUE(App().IsIdleSinkRegistered());
  EXPECT_EQ(App().GetSceneDocument(), nullptr);
}

}  // namespace
}  // namespace scenorama::shell::testing
