// The files a user keeps, through the real program: `kinetra` opens a copy of the example
// project, runs the commands a user would choose and saves; the test reads the saved files.
// - a scene configuration that cannot be read stays byte for byte, and the user is told;
// - "Reload Scene" (38740) and "Replace Scene" (38919) followed by a save keep exactly the
//   objects of the new scene (no object twice, no old body), also when the project is opened
//   again;
// - a scene file whose objects lack "internal_id" or "object_type" opens as a partial scene with
//   a message, as the experiment's scene and as a file of its own;
// - six opens and saves keep the stored splitter position the same number;
// - the host creates its folders at start-up, so the reload works in a fresh environment, and
//   says why it cannot run when the folder cannot be made;
// - a legacy experiment whose name is too long for its files is refused before anything is
//   copied;
// - a legacy experiment whose ISA scene has no object site is imported without it, and the user
//   is told why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "scene_file_objects.h"
#include "scenorama/ids.h"

namespace scenorama::testing {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::DemoSceneFile;
using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;
using kinetra_testing::RunOnProject;
using kinetra_testing::ScratchFolder;

// The words that send one of the component's commands ("--command 38740"), and what kinetra
// prints once it sent it.
std::string SendCommand(std::uint32_t command) { return "--command " + std::to_string(command); }
std::string Sent(std::uint32_t command) { return "command " + std::to_string(command) + " sent"; }
using Lines = std::vector<std::string>;

TEST(SceneFilesProcess, AConfigurationThatCannotBeReadStaysByteForByte) {
  const ScratchFolder scratch("unreadable");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  std::string text = ReadWholeFile(scene);
  const std::size_t at = text.find("</Attribute>", text.find("Crane arm"));
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 12, "</Attributes>");
  std::ofstream(scene, std::ios::binary) << text;
  // The save could not write the scene: it says so, and the run fails.
  const ProcessResult run = RunOnProject(scratch, project, "--save");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(run.output.find("project saved"), std::string::npos) << run.output;
  // The message names the file and why it cannot be opened.
  EXPECT_NE(run.output.find("Demo.xml\" cannot be opened: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("could not be read when it was opened and is kept as it is"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadWholeFile(scene), text);
}

TEST(SceneFilesProcess, ReloadAndReplaceThenSaveKeepExactlyTheObjectsOfTheNewScene) {
  const ScratchFolder scratch("reload");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  ProcessResult run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Lines opened = ObjectList(scene);
  ASSERT_GT(opened.size(), 20u);
  EXPECT_EQ(DuplicateIds(scene), Lines{});
  // One reload and save, then two in one run.
  const std::string reload = SendCommand(ids::cmd::kReloadScene);
  for (const std::string& commands : {reload, reload + " " + reload}) {
    SCOPED_TRACE(commands);
    run = RunOnProject(scratch, project, commands + " --save");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(Sent(ids::cmd::kReloadScene)), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot run"), std::string::npos) << run.output;
    EXPECT_EQ(ObjectList(scene), opened);
    EXPECT_EQ(DuplicateIds(scene), Lines{});
  }
  // Replaced: the other objects stay, the bodies are the new file's.
  std::string replacement_text;
  const Lines ids = ReplacementBodies(ReadWholeFile(DemoSceneFile()), &replacement_text);
  const fs::path replacement = scratch.path() / "replacement.xml";
  std::ofstream(replacement, std::ios::binary) << replacement_text;
  Lines expected;
  for (const std::string& line : opened) {
    if (line[0] != '6' && line[0] != '7') expected.push_back(line);
  }
  expected.insert(expected.end(), {"7 " + ids[0], "7 " + ids[1], "6 " + ids[2]});
  std::sort(expected.begin(), expected.end());
  run = RunOnProject(
      scratch, project,
      SendCommand(ids::cmd::kReplaceScene) + " --answer file=" + Quoted(replacement) + " --save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ObjectList(scene), expected);
  // Opened and saved again: the old bodies do not come back.
  run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ObjectList(scene), expected);
  EXPECT_EQ(DuplicateIds(scene), Lines{});
}

TEST(SceneFilesProcess, ObjectsWithoutIdOrTypeGiveAPartialSceneAndAMessageNotACrash) {
  const ScratchFolder scratch("partial");
  // The trailer loses its "internal_id", the crane arm its "object_type".
  const std::string text = WithoutTrailerIdAndCraneArmType(ReadWholeFile(DemoSceneFile()));
  // As a scene file of its own.
  const fs::path file = scratch.path() / "partial.xml";
  std::ofstream(file, std::ios::binary) << text;
  ProcessResult run = RunKinetra("--offscreen --cycles 3 " + Quoted(file));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("is not shown complete"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("has no \"internal_id\" (and 1 more)"), std::string::npos)
      << run.output;
  // As the experiment's scene; saved, the objects left out are kept.
  const fs::path project = scratch.CopyOfExampleProject();
  std::ofstream(project / "Demo" / "Demo.xml", std::ios::binary) << text;
  run = RunOnProject(scratch, project, "--save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("is not shown complete"), std::string::npos) << run.output;
  const std::string saved = ReadWholeFile(project / "Demo" / "Demo.xml");
  EXPECT_NE(saved.find(">Trailer<"), std::string::npos);
  EXPECT_NE(saved.find(">Crane arm<"), std::string::npos);
}

TEST(SceneFilesProcess, SixOpensAndSavesKeepTheStoredSplitterPosition) {
  const ScratchFolder scratch("splitter");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  const auto position = [&] { return StoredSplitterPosition(scene); };
  const std::string stored = position();
  ASSERT_NE(stored.find(">0.5 0.5"), std::string::npos) << stored;
  for (int round = 0; round < 6; ++round) {
    const ProcessResult run = RunOnProject(scratch, project, "--save");
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  EXPECT_EQ(position(), stored);
}

TEST(SceneFilesProcess, TheHostMakesItsFoldersSoReloadRunsAndOtherwiseSaysWhy) {
  const ScratchFolder scratch("folders");
  const fs::path project = scratch.CopyOfExampleProject();
  // A fresh environment: the common settings folder does not exist before the run.
  ASSERT_FALSE(fs::exists(scratch.path() / "tmp" / "kinetra"));
  ProcessResult run = RunOnProject(scratch, project, SendCommand(ids::cmd::kReloadScene));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::is_directory(scratch.path() / "tmp" / "kinetra" / "common"));
  EXPECT_TRUE(fs::is_directory(scratch.path() / "home" / ".kinetra"));
  EXPECT_EQ(run.output.find("cannot run"), std::string::npos) << run.output;
  // A file where the folder should be: start-up names it, and the reload says why it cannot run.
  fs::remove_all(scratch.path() / "tmp" / "kinetra");
  std::ofstream(scratch.path() / "tmp" / "kinetra") << "in the way";
  run = RunOnProject(scratch, project, SendCommand(ids::cmd::kReloadScene));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("kinetra/common\" cannot be created"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"Reload Scene\" cannot run"), std::string::npos) << run.output;
}

TEST(SceneFilesProcess, ALegacyExperimentWhoseNameIsTooLongIsRefusedBeforeAnythingIsCopied) {
  const ScratchFolder scratch("longname");
  const fs::path project = scratch.CopyOfExampleProject();
  const std::string project_file = ReadWholeFile(project / "kinetra-project.xml");
  const std::string name(247, 'c');
  const fs::path legacy = scratch.path() / "legacy";
  fs::create_directories(legacy);
  for (const fs::path& file :
       fs::directory_iterator(kinetra_testing::SourceDir() / "examples" / "legacy" / "Crane")) {
    const std::string stem = file.stem().string() == "Crane" ? name : file.stem().string();
    fs::copy_file(file, legacy / (stem + file.extension().string()));
  }
  const ProcessResult run =
      RunOnProject(scratch, project, "--import " + Quoted(legacy / (name + ".kxp")) + " --save");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("longer than 200 bytes"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(project / name));
  EXPECT_EQ(ReadWholeFile(project / "kinetra-project.xml"), project_file);
  // The legacy files are where they were.
  EXPECT_TRUE(fs::is_regular_file(legacy / (name + ".esd")));
}

// A legacy experiment whose ISA scene has no object site: the import of the ISA scene is refused
// with the reason (31), the rest of the experiment (its legacy scene) is imported and saved.
TEST(SceneFilesProcess, AnIsaSceneWithoutObjectSiteIsRefusedWithItsReasonAndTheRestImported) {
  const ScratchFolder scratch("nosite");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path legacy = scratch.path() / "legacy";
  fs::create_directories(legacy);
  for (const fs::path& file :
       fs::directory_iterator(kinetra_testing::SourceDir() / "examples" / "legacy" / "Crane")) {
    fs::copy_file(file, legacy / file.filename());
  }
  std::string kxp = ReadWholeFile(legacy / "Crane.kxp");
  const std::size_t at = kxp.find("ISAScene=");
  ASSERT_NE(at, std::string::npos);
  kxp.insert(at + 9, "site.wrl");
  std::ofstream(legacy / "Crane.kxp", std::ios::binary) << kxp;
  // The site's DEF line begins with spaces: it is not an object site.
  std::ofstream(legacy / "site.wrl", std::ios::binary)
      << "#VRML V2.0 utf8\n  DEF W$1_object_site_ Group {\n_object_name_ \"House\"\n}\n";
  const ProcessResult run =
      RunOnProject(scratch, project, "--import " + Quoted(legacy / "Crane.kxp") + " --save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("error [Scenorama 31]: The file is not an ISA scene: it has no object "
                            "site"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("has no text"), std::string::npos) << run.output;
  const std::string scene = ReadWholeFile(project / "Crane" / "Crane.xml");
  EXPECT_NE(scene.find("Crane cab"), std::string::npos) << scene;
  EXPECT_EQ(scene.find(">House<"), std::string::npos) << scene;
}

}  // namespace
}  // namespace scenorama::testing
