// Experiments under the stand-in host's project manager: versions, activation paths, the project
// tree, scene configuration loading, data source entries and the project events.
#include <filesystem>
#include <fstream>

#include "experiment_fixture.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/host/project_services.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/data_source_info.h"

namespace scenorama::shell::testing {
namespace {

namespace fs = std::filesystem;
using kt::com::ComPtr;
using kt::kernel::Projects;
using Ids = std::vector<std::int32_t>;
using TreeLines = std::vector<std::string>;

TEST(ExperimentVersion, ParsesUpToThreeBytePartsOfTheText) {
  struct Case {
    const char* text;
    std::uint32_t version;
  } const cases[] = {{"2.3.0", 0x02030000}, {"2.3", 0x02030000},    {"3.0.0", 0x03000000},
                     {"2.2.9", 0x02020900}, {"0.0", 0},             {"", 0},
                     {"Kinetra", 0},        {"2.3.1.7", 0x02030100}, {"258.1.1", 0x02010100}};
  for (const Case& c : cases) EXPECT_EQ(ParseExperimentVersion(c.text), c.version) << c.text;
  EXPECT_LT(ParseExperimentVersion("2.2.255"), kExperimentVersion230);
}

TEST_F(ExperimentTest, ANewExperimentWithoutSourceGetsTheStandardTreeTheHostVersionAndNoScene) {
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run 1", false), S_OK);
  VhCExperiment* experiment = Active();
  ASSERT_NE(experiment, nullptr);
  EXPECT_EQ(experiment->GetSceneConfigPath(), ExperimentFolder("Run 1") + "/Run 1.xml");
  EXPECT_EQ(experiment->GetVersion(), 0x03000000u);
  EXPECT_EQ(experiment->GetOrigin(), VhCExperiment::kLoaded);
  EXPECT_EQ(Tree("Run 1"),
            (TreeLines{"Scene [256]", "  Run 1.xml [4352]", "Motion Data [256]",
                       "SIMULATIONDATAPOINTS [260]", "Version [260]", "  3.0.0 [260]"}));
  // Saved (524), registered (522), done (513); no build, no default observers without a source.
  EXPECT_EQ(TakeMessageIds(), (Ids{524, 522, 513}));
  EXPECT_TRUE(fs::is_regular_file(ExperimentFolder("Run 1") + "/Run 1.xml"));
  for (const std::string& line : journal_) {
    EXPECT_EQ(line.find("BuildFromModel"), std::string::npos) << line;
  }
  EXPECT_TRUE(App().IsIdleSinkRegistered());
  ASSERT_NE(App().GetSceneDocument(), nullptr);
  EXPECT_FALSE(App().GetSceneDocument()->IsModified());
}

TEST_F(ExperimentTest, OldExperimentsAskToConvertUnlessTheHostForbidsQuestions) {
  struct Case {
    const char* name;
    bool forbid;
    std::int32_t answer;
    Ids messages;
    bool kept;
  } const cases[] = {
      {"refused", false, kt::host::kAnswerNo, {510, 512}, false},
      {"forbidden", true, kt::host::kAnswerYes, {512}, false},
      {"converted", false, kt::host::kAnswerYes, {510, 511}, true},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Projects().CloseProject();
    fs::remove_all(project_);
    WriteProjectWithVersion("2.2.0");
    kt::host::ProjectServices::Instance().SetNoQuestions(c.forbid);
    kt::host::MessageLog::Instance().QueueAnswers({c.answer});
    TakeMessageIds();
    journal_.clear();
    ScriptedScene::builds_while_locked = 0;
    EXPECT_EQ(Projects().OpenProjectFolder(project_.string()), S_OK);
    const Ids ids = TakeMessageIds();
    ASSERT_GE(ids.size(), c.messages.size());
    EXPECT_EQ(Ids(ids.begin(), ids.begin() + static_cast<long>(c.messages.size())), c.messages);
    ASSERT_NE(GetExperimentRegistry(), nullptr);
    EXPECT_EQ(GetExperimentRegistry()->GetCount(), c.kept ? 1u : 0u);
    EXPECT_TRUE(App().IsIdleSinkRegistered());
    // Activation locks the navigator tree while it loads and releases it however it ends.
    EXPECT_EQ(kt::ui::GetLockedWindow(), 0u);
    if (c.kept) {
      EXPECT_EQ(ScriptedScene::builds_while_locked, 1);
      // The old ini scene is imported; the document is modified by the conversion.
      EXPECT_NE(std::find(journal_.begin(), journal_.end(), "ImportLegacyScene Old.esd"),
                journal_.end());
      ASSERT_NE(App().GetSceneDocument(), nullptr);
      EXPECT_TRUE(App().GetSceneDocument()->IsModified());
    }
  }
  kt::host::ProjectServices::Instance().SetNoQuestions(false);
}

TEST_F(ExperimentTest, SavingUpgradesAnOldExperimentToTheHostVersionAndAnXmlScene) {
  Start();
  WriteProjectWithVersion("2.0.0");
  std::ofstream(project_ / "Old" / "Old.esd") << "[TRACK_1]\nName=A\n[TRACK_2]\nName=B\n";
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerYes});
  ASSERT_EQ(Projects().OpenProjectFolder(project_.string()), S_OK);
  VhCExperiment* experiment = Active();
  ASSERT_NE(experiment, nullptr);
  EXPECT_EQ(experiment->GetSceneConfigPath(), ExperimentFolder("Old") + "/Old.esd");
  EXPECT_EQ(experiment->CountLegacyTracks(), 2);
  TakeMessageIds();
  ASSERT_EQ(Projects().SaveProject(), S_OK);
  // 515: removing legacy items; 520/521: not in the tree; then registration as ".xml".
  EXPECT_EQ(TakeMessageIds(), (Ids{515, 520, 521, 524, 522, 513}));
  EXPECT_EQ(experiment->GetVersion(), 0x03000000u);
  EXPECT_EQ(experiment->GetSceneConfigPath(), ExperimentFolder("Old") + "/Old.xml");
  EXPECT_TRUE(App().IsIdleSinkRegistered());
}

TEST_F(ExperimentTest, AnOldExperimentWhoseSceneCannotBeSavedKeepsItsLegacySceneAndVersion) {
  Start();
  // A name the host takes from an older project file, as long as a name may be; the file the
  // save writes ("<name>.xml") is taken by a folder, so the scene cannot be saved.
  const std::string name(247, 'e');
  WriteProjectWithVersion("2.0.0", name);
  std::ofstream(project_ / name / (name + ".esd")) << "[TRACK_1]\nName=A\n";
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerYes});
  ASSERT_EQ(Projects().OpenProjectFolder(project_.string()), S_OK);
  VhCExperiment* experiment = Active();
  ASSERT_NE(experiment, nullptr);
  // The imported ini scene in the tree, as an imported experiment has it.
  ASSERT_TRUE(experiment->AddFileToFolder(experiment->GetSceneConfigPath(), "Scene", 4352));
  const TreeLines tree = Tree(name);
  fs::create_directories(project_ / name / (name + ".xml") / "taken");
  TakeMessageIds();
  // Not saved (525, and the project's save fails with its text), and nothing else happened: no
  // legacy item left the tree, the version and the scene configuration path are the old ones, so
  // the next activation finds the ini scene.
  EXPECT_EQ(Projects().SaveProject(), E_FAIL);
  EXPECT_NE(Projects().LastProblem().find(name + ".xml\" was not saved"), std::string::npos)
      << Projects().LastProblem();
  EXPECT_EQ(TakeMessageIds(), (Ids{525}));
  EXPECT_EQ(Tree(name), tree);
  EXPECT_EQ(experiment->GetVersion(), 0x02000000u);
  EXPECT_EQ(experiment->GetSceneConfigPath(), ExperimentFolder(name) + "/" + name + ".esd");
  EXPECT_TRUE(fs::is_regular_file(project_ / name / (name + ".esd")));
}

TEST_F(ExperimentTest, LoadSceneConfigKeepsTheOldSceneWhenTheNewBodiesCannotBeBuilt) {
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  VhCExperiment* experiment = Active();
  ASSERT_NE(experiment, nullptr);
  const std::string scratch = (root_ / "scratch" / "Run.xml").string();
  struct Case {
    const char* name;
    bool replacing;
    TreeLines build;
    bool result;
  } const cases[] = {
      {"success",
       true,
       {"BuildReplacingBodies other.xml Run.xml", "RestoreTracks", "ReassignObservers"},
       true},
      {"not built",
       false,
       {"BuildReplacingBodies other.xml Run.xml", "BuildFromModel Run.xml 0", "RestoreTracks",
        "ReassignObservers"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScene::build_replacing = c.replacing;
    ScriptedScene::builds_while_locked = 0;
    ASSERT_NE(App().GetSceneDocument(), nullptr);
    App().GetSceneDocument()->SetModifiedFlag(false);
    journal_.clear();
    const bool loaded = experiment->LoadSceneConfig((root_ / "other.xml").string());
    EXPECT_EQ(loaded, c.result);
    // The navigator tree does not redraw while the scene is rebuilt, and redraws afterwards.
    EXPECT_EQ(ScriptedScene::builds_while_locked,
              std::count_if(journal_.begin(), journal_.end(),
                            [](const std::string& line) { return line.rfind("Build", 0) == 0; }));
    EXPECT_EQ(kt::ui::GetLockedWindow(), 0u);
    TreeLines build;
    for (const std::string& line : journal_) {
      if (line.rfind("Build", 0) == 0 || line == "RestoreTracks" || line == "ReassignObservers") {
        build.push_back(line);
      }
    }
    EXPECT_EQ(build, c.build);
    EXPECT_EQ(journal_.front(), "SaveModelToFile Run.xml");
    EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "BackupTracks"), 1);
    // The scratch copy goes once a scene stands again (the old one counts).
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_FALSE(Projects().IsChangeHandlingSuspended());
    // A replaced scene differs from its file; the old one, back from its copy, does not.
    ASSERT_NE(App().GetSceneDocument(), nullptr);
    EXPECT_EQ(App().GetSceneDocument()->IsModified(), c.result);
  }
  // When even the old scene cannot come back, its copy stays.
  ScriptedScene::build_replacing = false;
  ScriptedScene::build_from_model = false;
  EXPECT_FALSE(experiment->LoadSceneConfig((root_ / "other.xml").string()));
  EXPECT_TRUE(fs::exists(scratch));
}

TEST_F(ExperimentTest, ReloadAndReplaceThatCannotRunSayWhyAndChangeNothing) {
  Start();
  // Without an experiment (a scene opened as a file) neither command has a scene to change.
  ASSERT_EQ(App().ShowSceneWindow(), S_OK);
  TakeMessageIds();
  const auto cannot_run = [](const std::string& command) {
    std::vector<std::string> texts;
    for (const auto& message : kt::host::MessageLog::Instance().WithId(kMessageCommandCannotRun)) {
      if (!message.parameters.empty() && message.parameters[0] == command) {
        texts.push_back(message.parameters.size() > 1 ? message.parameters[1] : "");
      }
    }
    return texts;
  };
  // Replace Scene is offered only for an experiment's scene.
  const auto replace_enabled = [] {
    kt::ui::CmdUI ui(scenorama::ids::cmd::kReplaceScene);
    ui.DoUpdate(*kt::kernel::HostFrame::Instance().MainWindow(), false);
    return ui.enabled.value_or(true);
  };
  EXPECT_FALSE(replace_enabled());
  App().ReloadScene();
  EXPECT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(scenorama::ids::cmd::kReplaceScene));
  ASSERT_EQ(cannot_run("Reload Scene").size(), 1u);
  EXPECT_NE(cannot_run("Reload Scene")[0].find("no experiment is active"), std::string::npos);
  ASSERT_EQ(cannot_run("Replace Scene").size(), 1u);
  App().CloseSceneDocuments();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  VhCExperiment* experiment = Active();
  ASSERT_NE(experiment, nullptr);
  EXPECT_TRUE(replace_enabled());
  struct Case {
    const char* name;
    std::string scratch_folder;
    bool save_model;
    const char* why;
  } const cases[] = {
      {"no folder", (root_ / "missing").string(), true, "does not exist"},
      {"no copy", (root_ / "scratch").string(), false, "could not be copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kt::host::Settings::Instance().Set("Host.CommonSettingsFolder",
                                       kt::com::Variant(c.scratch_folder));
    ScriptedScene::save_model = c.save_model;
    VhCScenoramaDocument* before = App().GetSceneDocument();
    journal_.clear();
    const std::size_t shown_before = cannot_run("Reload Scene").size();
    EXPECT_FALSE(experiment->ReloadSceneConfig());
    // The scene and its document are the ones before: nothing was closed or built.
    EXPECT_EQ(App().GetSceneDocument(), before);
    for (const std::string& line : journal_) EXPECT_NE(line.rfind("Build", 0), 0u) << line;
    const auto texts = cannot_run("Reload Scene");
    ASSERT_EQ(texts.size(), shown_before + 1);
    EXPECT_NE(texts.back().find(c.why), std::string::npos) << texts.back();
    EXPECT_FALSE(Projects().IsChangeHandlingSuspended());
  }
}

TEST_F(ExperimentTest, MotionDataAndDataPointEntries) {
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  VhCExperiment* experiment = Active();
  ASSERT_NE(experiment, nullptr);
  struct Case {
    std::string name;
    TreeLines motion;  // "name state flags" of the data stream entries
  } const cases[] = {
      {"/data/a.mdf", {"a.mdf 4 272"}},
      {"/data/b.mdf", {"a.mdf 0 1024", "b.mdf 4 272"}},
      {"/DATA/A.MDF", {"a.mdf 4 272", "b.mdf 0 1024"}},
      {"", {"a.mdf 0 1024", "b.mdf 0 1024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(experiment->SetActiveMotionDataEntry(c.name), S_OK);
    TreeLines motion;
    const auto items = Projects().ExperimentItems("Run");
    for (const auto& item : *items) {
      if (item.name != "Motion Data") continue;
      for (const auto& entry : item.children) {
        motion.push_back(entry.name + " " + std::to_string(entry.state) + " " +
                         std::to_string(entry.flags));
      }
    }
    EXPECT_EQ(motion, c.motion);
  }
  EXPECT_EQ(experiment->GetActiveMotionDataFile(), "");
  experiment->SetActiveMotionDataEntry("/data/b.mdf");
  EXPECT_EQ(experiment->GetActiveMotionDataFile(), "/data/b.mdf");

  const auto entry = [&] {
    const auto items = Projects().ExperimentItems("Run");
    for (const auto& item : *items) {
      if (item.name == "SIMULATIONDATAPOINTS") {
        return item.children.empty() ? std::string("-")
                                     : item.children[0].name + " " +
                                           std::to_string(item.children[0].flags);
      }
    }
    return std::string("no folder");
  };
  EXPECT_EQ(experiment->SetSimulationDataPointName("Network : UDP : 50000"), S_OK);
  EXPECT_EQ(entry(), "Network : UDP : 50000 4");
  EXPECT_EQ(experiment->SetSimulationDataPointName("File : MDF : run.mdf"), S_OK);
  EXPECT_EQ(entry(), "File : MDF : run.mdf 4");
  EXPECT_EQ(experiment->SetSimulationDataPointName(""), S_OK);
  EXPECT_EQ(entry(), "-");

  // At the next activation the entry selects the data point and its channel.
  experiment->SetSimulationDataPointName("Network : UDP : 50000");
  journal_.clear();
  experiment->ApplySimulationDataPointEntry();
  EXPECT_EQ(journal_, (TreeLines{"Current Network", "Activate Network", "Channel UDP 50000 1 0",
                                 "Changed Network : UDP : 50000"}));
}

TEST_F(ExperimentTest, ObjectFilesJoinTheSceneItemWithTheirCompanions) {
  Start();
  ASSERT_EQ(Projects().CreateProject(project_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  VhCExperiment* experiment = Active();
  const fs::path models = root_ / "models";
  fs::create_directories(models);
  for (const char* file : {"car.dae", "Imported.xml", "Preview.png"}) {
    std::ofstream(models / file) << "x";
  }
  // The maker's object library (the host's library path service) is not the experiment's.
  const fs::path library = root_ / "Library" / "Varnholt Objects" / "advanced";
  kt::host::Settings::Instance().Set("Host.MakerObjectsFolder",
                                     kt::com::Variant(library.string()));
  EXPECT_TRUE(experiment->AddObjectFile((models / "car.dae").string()));
  EXPECT_FALSE(experiment->AddObjectFile((library / "cars" / "$bus" / "bus.dae").string()));
  EXPECT_FALSE(experiment->AddObjectFile(
      (root_ / "LIBRARY" / "varnholt objects" / "Advanced" / "tree.wrl").string()));
  EXPECT_TRUE(experiment->AddObjectFile((models / "house.wrl").string()));
  EXPECT_TRUE(experiment->AddObjectFile((root_ / "Library" / "advanced2.dae").string()));
  // Registered again (every activation does), a file keeps its one entry.
  EXPECT_FALSE(experiment->AddObjectFile((models / "car.dae").string()));
  EXPECT_FALSE(experiment->AddObjectFile((models / "." / "house.wrl").string()));
  const TreeLines tree = Tree("Run");
  ASSERT_EQ(tree.size(), 11u) << ::testing::PrintToString(tree);
  EXPECT_EQ(tree[1], "  Run.xml [4360]");
  EXPECT_EQ(TreeLines(tree.begin() + 2, tree.begin() + 6),
            (TreeLines{"    car.dae [256]", "    Imported.xml [256]", "    Preview.png [256]",
                       "    house.wrl [256]"}));
  EXPECT_EQ(tree[6], "    advanced2.dae [256]");
  experiment->RefreshFileIcons();
  EXPECT_EQ(Projects().Icons(), (TreeLines{"Scenorama.FileIcon.wrl"}));
}

}  // namespace
}  // namespace scenorama::shell::testing
