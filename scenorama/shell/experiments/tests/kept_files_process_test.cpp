// What a user keeps when saving and importing go wrong, through the real program: `kinetra` on a
// copy of the example project, the files read back afterwards.
// - a save on a full disk says why (525 names "No space left on device"), ends the run with 1,
//   leaves the scene configuration and the project file whole and no scratch file behind;
// - a legacy import whose files do not all fit (copied by the host, or by the component from
//   elsewhere) fails as a whole: no experiment, no copy left, the reason told;
// - a second kinetra that saves a project another one saved since it opened it is told, and
//   does not write over the other's work;
// - a scene configuration that is a symbolic link is saved through the link; a link that names
//   nothing, a link loop and a missing file are told (496) and never written over;
// - the settings made in dialogs are kept for the next start in the user data file, and a file
//   that cannot be written is told.
// The full disks are small file systems of their own, mounted in a private mount namespace
// (`unshare -rm`; the tests are skipped where the system does not permit one).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "private_mounts.h"
#include "scene_file_objects.h"

namespace scenorama::testing {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::BackgroundKinetra;
using kinetra_testing::OwnPortOptions;
using kinetra_testing::PrivateEnvironment;
using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;
using kinetra_testing::RunOnProject;
using kinetra_testing::ScratchFolder;
using kinetra_testing::SmallFileSystem;

fs::path SourceFile(const fs::path& relative) { return kinetra_testing::SourceDir() / relative; }

// Every file below the folder with its content, in name order (a scratch file left behind, a
// file replaced or a link turned into a file shows as a difference).
std::vector<std::string> Files(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path path = it->path();
    const std::string name = fs::relative(path, folder, error).string();
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::symlink) {
      files.push_back(name + " -> " + fs::read_symlink(path, error).string());
    } else if (status.type() == fs::file_type::regular) {
      files.push_back(name + ": " + ReadWholeFile(path));
    } else {
      files.push_back(name + "/");
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The line of the output that holds the text (empty when none does).
std::string LineWith(const std::string& output, const std::string& text) {
  const std::size_t at = output.find(text);
  if (at == std::string::npos) return {};
  const std::size_t begin = output.rfind('\n', at) + 1;
  return output.substr(begin, output.find('\n', at) - begin);
}

// ---- Saving on a full disk ---------------------------------------------------------------------

TEST(KeptFilesProcess, ASaveOnAFullDiskFailsWithItsReasonAndLeavesTheFilesWhole) {
  KT_IN_PRIVATE_MOUNTS();
  const ScratchFolder scratch("kept_full_save");
  SmallFileSystem disk(scratch.path() / "disk", 512);
  if (!disk.Problem().empty()) GTEST_SKIP() << disk.Problem();
  const fs::path project = scratch.path() / "disk" / "demo";
  fs::copy(SourceFile("examples/projects/demo"), project, fs::copy_options::recursive);
  const std::vector<std::string> before = Files(project);
  disk.Fill();

  ProcessResult run = RunOnProject(scratch, project, "--save");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const std::string refusal = LineWith(run.output, "error [Scenorama 525]");
  EXPECT_NE(refusal.find("Demo.xml\" was not saved"), std::string::npos) << run.output;
  EXPECT_NE(refusal.find("No space left on device"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("project saved"), std::string::npos) << run.output;
  EXPECT_NE(LineWith(run.output, "the project was not saved").find("No space left on device"),
            std::string::npos)
      << run.output;
  // Nothing changed, nothing partial is left (no "kinetra-project.xml.tmp", no "...saving~").
  EXPECT_EQ(Files(project), before);

  // With room again the same save works.
  disk.Empty();
  run = RunOnProject(scratch, project, "--save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("project saved"), std::string::npos) << run.output;
}

// ---- A legacy import on a full disk ------------------------------------------------------------

TEST(KeptFilesProcess, ALegacyImportWhoseFilesDoNotFitFailsAsAWholeAndSaysWhy) {
  KT_IN_PRIVATE_MOUNTS();
  const ScratchFolder scratch("kept_full_import");
  SmallFileSystem disk(scratch.path() / "disk", 512);
  if (!disk.Problem().empty()) GTEST_SKIP() << disk.Problem();
  const fs::path project = scratch.path() / "disk" / "demo";
  fs::copy(SourceFile("examples/projects/demo"), project, fs::copy_options::recursive);
  const std::vector<std::string> before = Files(project);
  // The import fails with the reason; it is not reported as done ("experiment Crane imported
  // from ..." on a line of its own), nothing is saved, and the project is as it was.
  const auto expect_nothing_imported = [&](const ProcessResult& run) {
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const std::string failure = LineWith(run.output, "cannot be imported");
    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_NE(failure.find("nothing was imported"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\nexperiment Crane imported"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("project saved"), std::string::npos) << run.output;
    EXPECT_EQ(Files(project), before) << "no experiment folder, no copy, the project file whole";
  };

  // The host's copies of the legacy folder do not fit: nothing reaches the component.
  disk.Fill();
  const ProcessResult run = RunOnProject(
      scratch, project, "--import " + Quoted(SourceFile("examples/legacy/Crane/Crane.kxp")) +
                            " --save");
  expect_nothing_imported(run);
  EXPECT_EQ(run.output.find("was added to the experiment"), std::string::npos) << run.output;

  // The legacy files fit, but not the ISA scene that lies elsewhere, which the component copies
  // into the experiment when the user wants external files copied (question 485: yes).
  disk.Empty();
  const fs::path legacy = scratch.path() / "legacy";
  fs::create_directories(legacy);
  for (const auto& file : fs::directory_iterator(SourceFile("examples/legacy/Crane"))) {
    fs::copy_file(file, legacy / file.path().filename());
  }
  fs::create_directories(scratch.path() / "elsewhere");
  {
    std::ofstream site(scratch.path() / "elsewhere" / "site.wrl", std::ios::binary);
    site << "#VRML V2.0 utf8\n";
    for (int line = 0; line < 4000; ++line) site << "# a long comment line of the site file\n";
  }
  std::string kxp = ReadWholeFile(legacy / "Crane.kxp");
  const std::size_t at = kxp.find("ISAScene=");
  ASSERT_NE(at, std::string::npos);
  kxp.insert(at + 9, (scratch.path() / "elsewhere" / "site.wrl").string());
  std::ofstream(legacy / "Crane.kxp", std::ios::binary) << kxp;
  disk.Fill(64 * 1024);
  expect_nothing_imported(RunOnProject(scratch, project,
                                       "--import " + Quoted(legacy / "Crane.kxp") +
                                           " --answer messagebox=yes --save"));
}

// ---- Two programs saving one project -----------------------------------------------------------

// A legacy experiment under another name (its files renamed with it).
fs::path LegacyExperimentNamed(const ScratchFolder& scratch, const std::string& name) {
  const fs::path folder = scratch.path() / ("legacy_" + name);
  fs::create_directories(folder);
  for (const auto& file : fs::directory_iterator(SourceFile("examples/legacy/Crane"))) {
    fs::copy_file(file, folder / (name + file.path().extension().string()));
  }
  std::string kxp = ReadWholeFile(folder / (name + ".kxp"));
  for (std::size_t at = kxp.find("Crane."); at != std::string::npos; at = kxp.find("Crane.", at)) {
    kxp.replace(at, 5, name);
    at += name.size();
  }
  std::ofstream(folder / (name + ".kxp"), std::ios::binary) << kxp;
  return folder / (name + ".kxp");
}

TEST(KeptFilesProcess, ASecondProgramSavingAProjectChangedSinceItOpenedItIsToldNotWrittenOver) {
  const ScratchFolder scratch("kept_two_writers");
  const fs::path project = scratch.CopyOfExampleProject();
  fs::create_directories(scratch.path() / "tmp");
  const std::vector<std::string> environment = {
      "HOME=" + (scratch.path() / "home").string(), "TMPDIR=" + (scratch.path() / "tmp").string()};
  // The second program opens the project and imports its experiment first; it saves when it ends.
  BackgroundKinetra second({"--offscreen", "--seconds", "120", "--project", project.string(),
                            "--import", LegacyExperimentNamed(scratch, "Second").string(), "--save"},
                           scratch.path() / "second.txt", environment);
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] { return second.Output().find("active experiment Second") != std::string::npos; }, 60))
      << second.Output();
  // Meanwhile the first program imports its own experiment and saves.
  const ProcessResult first =
      RunOnProject(scratch, project,
                   "--import " + Quoted(LegacyExperimentNamed(scratch, "First")) + " --save");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const std::string saved = ReadWholeFile(project / "kinetra-project.xml");
  ASSERT_NE(saved.find("<experiment name=\"First\""), std::string::npos) << saved;
  // The second ends (and saves): it is told, and the first one's experiment stays.
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(60), 1) << second.Output();
  EXPECT_NE(LineWith(second.Output(), "the project was not saved")
                .find("was changed by another program since it was opened"),
            std::string::npos)
      << second.Output();
  EXPECT_EQ(second.Output().find("project saved"), std::string::npos) << second.Output();
  EXPECT_EQ(ReadWholeFile(project / "kinetra-project.xml"), saved);
  // Opened again, the project has the first one's experiment and can be saved as usual.
  const ProcessResult again = RunOnProject(scratch, project, "--experiment First --save");
  EXPECT_EQ(again.exit_code, 0) << again.output;
}

// The global render mode a scene file stores ("" when it stores none).
std::string RenderModeIn(const fs::path& scene) {
  for (const std::string& object : StoredObjectTexts(ReadWholeFile(scene))) {
    if (object.rfind("<Object type=\"2\"", 0) != 0) continue;
    const std::string open = "<Attribute name=\"global_render_mode\" type=\"int\">";
    const std::size_t at = object.find(open);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + open.size();
    return object.substr(begin, object.find("</Attribute>", begin) - begin);
  }
  return {};
}

// Two programs change the same project's scene (the project file stays the same): the one that
// saves last is told that another program changed the scene file, exits with 1 and writes nothing
// over the first one's edit.
TEST(KeptFilesProcess, ASecondProgramSavingASceneAnotherOneChangedIsToldNotWrittenOver) {
  const ScratchFolder scratch("kept_two_scene_writers");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  const std::string original_mode = RenderModeIn(scene);
  fs::create_directories(scratch.path() / "tmp");
  const std::vector<std::string> environment = {"HOME=" + (scratch.path() / "home").string(),
                                                "TMPDIR=" + (scratch.path() / "tmp").string()};
  // The second program draws the scene as wire frames (38728); it saves when it ends.
  BackgroundKinetra second({"--offscreen", "--seconds", "120", "--project", project.string(),
                            "--command", "38728", "--save"},
                           scratch.path() / "second.txt", environment);
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] { return second.Output().find("command 38728 sent") != std::string::npos; }, 60))
      << second.Output();
  // Meanwhile the first program draws it flat (38729) and saves.
  const ProcessResult first = RunOnProject(scratch, project, "--command 38729 --save");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_NE(first.output.find("project saved"), std::string::npos) << first.output;
  const std::string saved = ReadWholeFile(scene);
  ASSERT_NE(RenderModeIn(scene), original_mode) << "the first program's edit is saved";
  // The second ends (and saves): it is told which file another program changed, fails, and the
  // first one's edit stays on disk.
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(60), 1) << second.Output();
  const std::string told = LineWith(second.Output(), "the project was not saved");
  EXPECT_NE(told.find("Demo.xml\" was changed by another program since it was read"),
            std::string::npos)
      << second.Output();
  EXPECT_EQ(second.Output().find("project saved"), std::string::npos) << second.Output();
  EXPECT_EQ(ReadWholeFile(scene), saved);
  EXPECT_EQ(fs::directory_iterator(scene.parent_path())->path(), scene) << "no scratch file";
}

// ---- Symbolic links ------------------------------------------------------------------------------

TEST(KeptFilesProcess, ASceneThatIsALinkIsSavedThroughItAndOneThatCannotBeReadIsKept) {
  const ScratchFolder scratch("kept_links");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  const fs::path shared = scratch.path() / "shared" / "scene.xml";
  fs::create_directories(shared.parent_path());
  fs::rename(scene, shared);
  fs::create_symlink(shared, scene);
  // The shared file is old: the save writes it anew.
  const auto old_time = fs::last_write_time(shared) - std::chrono::hours(1);
  fs::last_write_time(shared, old_time);
  ProcessResult run = RunOnProject(scratch, project, "--save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::is_symlink(scene)) << "the link stays a link";
  EXPECT_EQ(fs::read_symlink(scene), shared);
  EXPECT_GT(fs::last_write_time(shared), old_time) << "the scene was written through the link";
  EXPECT_FALSE(ObjectList(shared).empty());
  EXPECT_EQ(fs::directory_iterator(shared.parent_path())->path(), shared) << "no scratch file";

  // A link that names nothing, a link loop, a missing file: the scene cannot be read (496), the
  // save fails and writes nothing in its place.
  const fs::path loop = scratch.path() / "loop.xml";
  fs::create_symlink(scene, loop);
  for (const auto& [label, make] :
       std::vector<std::pair<std::string, std::function<void()>>>{
           {"dangling", [&] { fs::create_symlink(scratch.path() / "gone.xml", scene); }},
           {"loop", [&] { fs::create_symlink(loop, scene); }},
           {"missing", [] {}}}) {
    SCOPED_TRACE(label);
    fs::remove(scene);
    make();
    const std::vector<std::string> before = Files(project);
    run = RunOnProject(scratch, project, "--save");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("error [Scenorama 496]"), std::string::npos) << run.output;
    EXPECT_NE(LineWith(run.output, "error [Scenorama 525]").find("could not be read"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Files(project), before);
    EXPECT_FALSE(fs::exists(scratch.path() / "gone.xml"));
  }
}

// ---- Settings kept for the next start ----------------------------------------------------------

// The value of a key in the user data file ("" when it holds none).
std::string StoredUserData(const fs::path& file, const std::string& key) {
  const std::string text = ReadWholeFile(file);
  const std::string open = "<value name=\"" + key + "\"";
  const std::size_t at = text.find(open);
  if (at == std::string::npos) return {};
  const std::size_t begin = text.find('>', at) + 1;
  return text.substr(begin, text.find('<', begin) - begin);
}

TEST(KeptFilesProcess, SettingsMadeInDialogsAreKeptForTheNextStart) {
  const ScratchFolder scratch("kept_settings");
  const fs::path file = scratch.path() / "settings" / "user-data.xml";
  const std::string scene = Quoted(SourceFile("examples/scenes/demo.xml"));
  // Customize Data Source: the general page's simulation frames (the track frames take the
  // rest); then, with the network source chosen (38719), its page (the sheet opens on it) with
  // the ports ("Edit network settings" first; free ones, the run starts on others of its own)
  // and the first network card. The visualisation settings' mouse sensitivity as the host's
  // options would set it.
  const std::string ports[3] = {std::to_string(kt::FreeUdpPort()),
                                std::to_string(kt::FreeUdpPort()),
                                std::to_string(kt::FreeUdpPort())};
  ProcessResult run = RunKinetra(
      "--offscreen --seconds 3 --user-data-file " + Quoted(file) + OwnPortOptions() +
          " --command 38716 --answer dialog=6655=15000,ok --command 38719 --command 38716 "
          "--answer dialog=6591,6588=" + ports[0] + ",6589=" + ports[1] + ",6590=" + ports[2] +
          ",6602#0,ok --user-data Visualisation.MouseSensitivity=7 " + scene,
      PrivateEnvironment(scratch));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("You must restart Kinetra"), std::string::npos) << run.output;
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"MaxSimulationFrames", "15000"}, {"MaxTrackFrames", "5000"},
      {"NetworkPort1", ports[0]},       {"NetworkPort2", ports[1]},
      {"NetworkPort3", ports[2]},       {"MouseSensitivity", "7"}};
  for (const auto& [key, value] : kept) EXPECT_EQ(StoredUserData(file, key), value) << key;
  EXPECT_NE(StoredUserData(file, "NetworkIpAddress"), "") << "the card chosen";
  const std::string first = ReadWholeFile(file);
  // The next start reads them (and keeps them as they are); the general page shows them.
  run = RunKinetra("--offscreen --seconds 3 --user-data-file " + Quoted(file) +
                       " --command 38716 --answer dialog=ok " + scene,
                   PrivateEnvironment(scratch));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("You must restart Kinetra"), std::string::npos)
      << "the values shown are the kept ones: OK changes nothing\n"
      << run.output;
  EXPECT_EQ(ReadWholeFile(file), first);

  // A file that cannot be written is told, and the run fails.
  std::ofstream(scratch.path() / "not-a-folder") << "x";
  run = RunKinetra("--offscreen --cycles 3 --user-data-file " +
                       Quoted(scratch.path() / "not-a-folder" / "user-data.xml") +
                       OwnPortOptions() + " " + scene,
                   PrivateEnvironment(scratch));
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(LineWith(run.output, "the settings were not kept for the next start")
                .find("Not a directory"),
            std::string::npos)
      << run.output;
}

// Kept settings a run does not take (a port 99999, a mouse sensitivity of 500, a video width of
// -640) are told and not kept: the next start finds the values the run used. A file that
// cannot be read is told, and the run's settings are not written over it. (The ports in range
// are free ones: the run binds the third from its start; the first, the default taken for
// 99999, is bound only by a network stream.)
TEST(KeptFilesProcess, SettingsOutOfRangeAreNotTakenAndAnUnreadableFileIsTold) {
  const ScratchFolder scratch("kept_settings_range");
  const fs::path file = scratch.path() / "user-data.xml";
  const std::string port2 = std::to_string(kt::FreeUdpPort());
  const std::string port3 = std::to_string(kt::FreeUdpPort());
  std::ofstream(file) << "<kinetra-user-data version=\"1\">\n"
                         "  <section name=\"DataPointBufferSettings\">\n"
                         "    <value name=\"NetworkPort1\" type=\"VT_I4\">99999</value>\n"
                         "    <value name=\"NetworkPort2\" type=\"VT_I4\">" +
                             port2 +
                             "</value>\n"
                             "    <value name=\"NetworkPort3\" type=\"VT_I4\">" +
                             port3 +
                             "</value>\n"
                         "    <value name=\"VideoWidth\" type=\"VT_I4\">-640</value>\n"
                         "  </section>\n"
                         "  <section name=\"Visualisation\">\n"
                         "    <value name=\"MouseSensitivity\" type=\"VT_I4\">500</value>\n"
                         "  </section>\n"
                         "</kinetra-user-data>\n";
  const std::string scene = Quoted(SourceFile("examples/scenes/demo.xml"));
  ProcessResult run =
      RunKinetra("--offscreen --cycles 3 --user-data-file " + Quoted(file) + " " + scene,
                 PrivateEnvironment(scratch));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* told : {"NetworkPort1 = 99999", "VideoWidth = -640", "MouseSensitivity = 500"}) {
    EXPECT_NE(run.output.find(told), std::string::npos) << told << "\n" << run.output;
  }
  EXPECT_EQ(StoredUserData(file, "NetworkPort1"), "50000");
  EXPECT_EQ(StoredUserData(file, "NetworkPort2"), port2) << "a value in range stays";
  EXPECT_EQ(StoredUserData(file, "NetworkPort3"), port3);
  EXPECT_EQ(StoredUserData(file, "VideoWidth"), "640");
  EXPECT_EQ(StoredUserData(file, "MouseSensitivity"), "5");

  std::ofstream(file) << "<kinetra-user-data><section name=\"A\">";
  run = RunKinetra("--offscreen --cycles 3 --user-data-file " + Quoted(file) + OwnPortOptions() +
                       " --user-data Visualisation.MouseSensitivity=7 " + scene,
                   PrivateEnvironment(scratch));
  EXPECT_NE(LineWith(run.output, "cannot be read").find("kept for this run only"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadWholeFile(file), "<kinetra-user-data><section name=\"A\">");
}

}  // namespace
}  // namespace scenorama::testing
