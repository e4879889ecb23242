// The host program started as a process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/base/dynlib.h"
#include "kt/base/text.h"
#include "private_mounts.h"

namespace {

using kinetra_testing::KinetraCommand;
using kinetra_testing::OwnPortOptions;
using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;
using kinetra_testing::RunShell;
using kinetra_testing::ScratchFolder;
using kinetra_testing::SmallFileSystem;
using kinetra_testing::SourceDir;

std::string DemoScene() { return (SourceDir() / "examples" / "scenes" / "demo.xml").string(); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KinetraProcess, LoadsBothComponentsOpensTheDemoSceneAndRunsOffscreen) {
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("kinetra_process_test_" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(log);
  const ProcessResult run = RunKinetra("--offscreen --cycles 25 --variables --log '" +
                                       log.string() + "' '" + DemoScene() + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("component Varnholt.Traitkeeper started"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("component Varnholt.Scenorama started"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("demo.xml opened"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("running 25 idle cycles"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("25 idle cycles run"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("variable DaqPerSecond = \"DAQ: -\""), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(log));
  std::filesystem::remove(log);
}

TEST(KinetraProcess, BadArgumentsExitNonZeroWithAMessage) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--cycles", "--cycles needs a value"},
      {"--cycles zero", "--cycles needs a positive whole number"},
      {"--cycles 0", "--cycles needs a positive whole number"},
      {"--seconds -1", "--seconds needs a positive number"},
      {"--frobnicate", "unknown option --frobnicate"},
      {"a.xml b.xml", "more than one scene file given"},
      {"/nonexistent/scene.xml", "does not exist"},
      {"--components ,", "--components needs at least one ProgID"},
      {"--command x", "--command needs a command id"},
      {"--command 0", "--command needs a command id"},
      {"--user-data a=b", "--user-data needs SECTION.KEY=VALUE"},
      {"--pause -2", "--pause needs a number of seconds"},
      {"--pause soon", "--pause needs a number of seconds"},
      {"--answer mouse=1", "--answer: answer \"mouse=1\": unknown kind"},
      {"--answer dialog=6623:x", "--answer: answer \"dialog=6623:x\""},
      {"--screenshot", "--screenshot needs a value"},
      {"--screenshot ''", "--screenshot needs a file name"},
      {"--screenshot a.png --screenshot-every 0", "--screenshot-every needs a positive"},
      {"--screenshot-every 5", "--screenshot-every needs --screenshot FILE"},
      {"--screenshot-window 6687", "--screenshot-window needs a window name and a file name"},
      {"--screenshot-window '' a.png", "--screenshot-window needs a window name and a file name"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunKinetra(c.arguments);
    EXPECT_NE(run.exit_code, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

TEST(KinetraProcess, AWrongOptionPrintsTheReasonAndOneLinePointingAtHelp) {
  const char* const cases[] = {"--bogus",
                               "--cycles",
                               "--cycles 0",
                               "--seconds soon",
                               "--answer mouse=1",
                               "a.xml b.xml",
                               "--screenshot-every 5",
                               "--save",
                               "--max-fps 2000",
                               "--setting Kinetra.MaxFramesPerSecond",
                               "--setting =5"};
  for (const char* arguments : cases) {
    const ProcessResult run = RunKinetra(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_EQ(run.output.find("usage: kinetra"), std::string::npos)
        << arguments << ": not the whole usage\n"
        << run.output;
    const std::string hint = "try \"kinetra --help\" for the options\n";
    ASSERT_GE(run.output.size(), hint.size()) << arguments;
    EXPECT_EQ(run.output.substr(run.output.size() - hint.size()), hint) << run.output;
    // The reason, then the pointer: two lines.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
    EXPECT_EQ(run.output.rfind("kinetra: ", 0), 0u) << run.output;
  }
}

TEST(KinetraProcess, VersionPrintsTheProductNameAndVersion) {
  const ProcessResult run = RunKinetra("--version");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string("Kinetra ") + KT_PRODUCT_VERSION + "\n");
}

TEST(KinetraProcess, AScreenshotPathThatCannotBeWrittenIsToldWithItsReasonBeforeTheRun) {
  const ScratchFolder scratch("screenshot_path");
  std::ofstream(scratch.path() / "file.txt") << "x";
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"/nonexistent-folder/shot.png", "No such file or directory"},
      {scratch.path().string(), "is a folder"},
      {(scratch.path() / "file.txt" / "shot.png").string(), "Not a directory"},
  };
  if (::geteuid() != 0) {  // the superuser writes anywhere
    const std::filesystem::path locked = scratch.path() / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    cases.push_back({(locked / "shot.png").string(), "Permission denied"});
  }
  for (const Case& c : cases) {
    const ProcessResult run =
        RunKinetra("--offscreen --cycles 5 --screenshot " + Quoted(c.path) + " " + DemoScene());
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find("the screenshot \"" + c.path + "\" cannot be written: " + c.reason),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("component "), std::string::npos) << "found before the run";
  }
  std::error_code ignored;  // the scratch folder can be removed again
  std::filesystem::permissions(scratch.path() / "locked", std::filesystem::perms::owner_all,
                               ignored);
}

TEST(KinetraProcess, BadScenePathsAreReportedWithTheirReason) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kinetra_paths_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(folder / "loop_b", folder / "loop_a");
  std::filesystem::create_symlink(folder / "loop_a", folder / "loop_b");
  std::filesystem::copy_file(DemoScene(), folder / "scene.txt");
  struct Case {
    std::string argument;
    std::string message;
  };
  const Case cases[] = {
      {"''", "the scene file name is empty"},
      {"--scene ''", "the scene file name is empty"},
      {"'" + folder.string() + "'", "is a directory"},
      {"'" + folder.string() + "/" + std::string(256, 'x') + ".xml'", "name too long"},
      {"'" + (folder / "loop_a").string() + "'", "too many levels of symbolic links"},
      {"'" + (folder / "none.xml").string() + "'", "does not exist"},
      {"--offscreen --cycles 1 '" + (folder / "scene.txt").string() + "'",
       "no component opens files ending in \".txt\""},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunKinetra(c.argument);
    EXPECT_EQ(run.exit_code, 2) << c.argument << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.argument << "\n" << run.output;
  }
  std::filesystem::remove_all(folder);
}

TEST(KinetraProcess, MaxFpsIsCheckedAndTaken) {
  EXPECT_EQ(RunKinetra("--max-fps 1001").exit_code, 2);
  EXPECT_NE(RunKinetra("--max-fps x").output.find("--max-fps needs a whole number"),
            std::string::npos);
  const ProcessResult run =
      RunKinetra("--offscreen --quiet --max-fps 30 --cycles 3 '" + DemoScene() + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(KinetraProcess, SceneRequestsReachTheHostThroughTheComponentsSceneManager) {
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 2 --scene-request 'show Hall' --scene-request '' '" +
                 DemoScene() + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::size_t first = run.output.find("scene request: show Hall\n");
  EXPECT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("scene request: \n", first), std::string::npos) << run.output;
  const ProcessResult without =
      RunKinetra("--offscreen --cycles 1 --components Varnholt.Traitkeeper --scene-request x");
  EXPECT_EQ(without.exit_code, 1);
  EXPECT_NE(without.output.find("--scene-request needs the component Varnholt.Scenorama"),
            std::string::npos)
      << without.output;
}

TEST(KinetraProcess, UnknownComponentFails) {
  const ProcessResult run = RunKinetra("--offscreen --cycles 1 --components Varnholt.NoSuchThing");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Varnholt.NoSuchThing is not registered"), std::string::npos)
      << run.output;
}

TEST(KinetraProcess, InterruptShutsDownInOrder) {
  // The interrupt is sent once the program has opened the scene (a slow start under the
  // sanitizers must not make it miss the signal); --seconds bounds the run should it be lost.
  const std::string command =
      "out=$(mktemp); " + KinetraCommand("--offscreen --seconds 120 '" + DemoScene() + "'") +
      " >\"$out\" 2>&1 & pid=$!; for i in $(seq 1 600); do grep -q opened \"$out\" && break; "
      "sleep 0.1; done; kill -INT $pid; wait $pid; echo \"exit=$?\"; cat \"$out\"; rm -f \"$out\"";
  const ProcessResult shell = RunShell(command);
  ASSERT_NE(shell.exit_code, -1) << shell.output;
  const std::string& output = shell.output;
  EXPECT_NE(output.find("idle cycles run"), std::string::npos) << output;
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

// Ctrl+C, SIGTERM and SIGHUP (the terminal closed) end the run in order: exit code 0, the
// user's settings kept, and the scene's unsaved changes named as they are left unsaved.
TEST(KinetraProcess, SignalsEndTheRunInOrderAndNameTheChangesLeftUnsaved) {
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    const ScratchFolder scratch(std::string("signal_") + signal);
    const std::filesystem::path scene = scratch.path() / "scene.xml";
    const std::filesystem::path settings = scratch.path() / "user-data.xml";
    std::filesystem::copy_file(DemoScene(), scene);
    // The signal is sent once the layout change (stacked views) was made.
    const std::string command =
        "out=$(mktemp); " +
        KinetraCommand("--offscreen --seconds 120 --command 38706 --user-data-file " +
                       Quoted(settings) + OwnPortOptions() +
                       " --user-data Visualisation.MouseSensitivity=7 " + Quoted(scene)) +
        " >\"$out\" 2>&1 & pid=$!; for i in $(seq 1 600); do grep -q 'command 38706 sent' "
        "\"$out\" && break; sleep 0.1; done; kill -" +
        signal + " $pid; wait $pid; echo \"exit=$?\"; cat \"$out\"; rm -f \"$out\"";
    const ProcessResult shell = RunShell(command);
    ASSERT_NE(shell.exit_code, -1) << shell.output;
    const std::string& output = shell.output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("idle cycles run"), std::string::npos) << output;
    EXPECT_NE(output.find("the changes to scene.xml were not saved (the run was ended by "),
              std::string::npos)
        << output;
    EXPECT_EQ(ReadFile(scene), ReadFile(DemoScene()));
    EXPECT_TRUE(std::filesystem::exists(settings)) << "the settings were kept\n" << output;
  }
}

TEST(KinetraProcess, RunsForAGivenTimeWithTheDefaultComponents) {
  const ProcessResult run = RunKinetra("--offscreen --quiet --seconds 0.2 '" + DemoScene() + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("variable"), std::string::npos) << "--quiet prints no variables";
}

// A user's File > Exit (ID_APP_EXIT) after a layout change asks whether to save the scene: Yes
// writes the file and ends the run, No ends it and leaves the file, Cancel goes on until the run's
// time is up (which asks nothing). Without an answer the default is No: a script never overwrites
// a file unasked. A scene only opened is not changed: its quit asks nothing.
TEST(KinetraProcess, AUsersQuitAfterAChangeAsksWhetherToSaveTheScene) {
  struct Case {
    const char* answer;  // "" for none
    const char* shown;
    bool saved;
    bool goes_on;
    bool change = true;
    const char* seconds = "3";
  };
  const Case cases[] = {
      {"yes", "-> Yes", true, false},
      {"no", "-> No", false, false},
      {"cancel", "-> Cancel", false, true},
      {"", "-> No", false, false},
      // Opening the file changes nothing: nothing to ask.
      {"", nullptr, false, false, false},
      // Commands that fall due only as the run's time ends (a slow start takes it all) are still
      // sent; their File > Exit is the user's quit and asks.
      {"no", "-> No", false, false, true, "0.01"},
      {"cancel", "-> Cancel", false, true, true, "0.01"},
  };
  const std::string original = ReadFile(DemoScene());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer ") + c.answer + ", " + c.seconds + " s");
    const ScratchFolder scratch("save_question");
    const std::filesystem::path scene = scratch.path() / "scene.xml";
    std::filesystem::copy_file(DemoScene(), scene);
    std::string arguments = std::string("--offscreen --seconds ") + c.seconds + " ";
    if (c.change) arguments += "--command 38706 ";
    arguments += "--command 57665 ";
    if (*c.answer != 0) arguments += std::string("--answer messagebox=") + c.answer + " ";
    const ProcessResult run = RunKinetra(arguments + Quoted(scene));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    if (c.shown == nullptr) {
      EXPECT_EQ(run.output.find("Save changes"), std::string::npos) << run.output;
    } else {
      EXPECT_NE(run.output.find("Save changes to scene.xml? " + std::string(c.shown)),
                std::string::npos)
          << run.output;
    }
    EXPECT_EQ(ReadFile(scene) != original, c.saved) << run.output;
    EXPECT_EQ(run.output.find("the run goes on") != std::string::npos, c.goes_on) << run.output;
  }
}

// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// File > Open Scene while a changed scene is open: the user is asked whether to save its changes
// first (Yes saves it, No drops them, Cancel keeps it open and opens nothing); the second scene
// opens in a document of its own, so File > Save writes it as it was read: every body once, the
// observers under their own names ("Driver", not "Driver (2)").
TEST(KinetraProcess, OpeningASecondSceneClosesTheFirstAfterAskingAndDoublesNothing) {
  struct Case {
    const char* answer;
    bool first_saved;
    bool second_opened;
  };
  const Case cases[] = {
      {"no", false, true},
      {"yes", true, true},
      {"cancel", true, false},  // the first stays open, and File > Save writes it
  };
  const std::string demo = ReadFile(DemoScene());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const ScratchFolder scratch("open_second");
    const std::filesystem::path first = scratch.path() / "first.xml";
    const std::filesystem::path second = scratch.path() / "second.xml";
    std::filesystem::copy_file(DemoScene(), first);
    std::filesystem::copy_file(DemoScene(), second);
    // A layout change (stacked views), File > Open Scene, then File > Save.
    const ProcessResult run = RunKinetra(
        "--offscreen --seconds 3 --command 38706 --command 57601 --answer file=" + Quoted(second) +
        " --answer messagebox=" + c.answer + " --command 57603 " + Quoted(first));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Save changes to first.xml? -> "), 1u) << run.output;
    EXPECT_EQ(ReadFile(first) != demo, c.first_saved) << run.output;
    const std::string saved = ReadFile(c.second_opened ? second : first);
    for (const char* type : {"<Object type=\"6\">", "<Object type=\"7\">"}) {
      EXPECT_EQ(Count(saved, type), Count(demo, type)) << type << "\n" << run.output;
    }
    EXPECT_EQ(Count(saved, "(2)<"), 0u) << "no doubled names\n" << saved;
    if (!c.second_opened) {
      EXPECT_EQ(ReadFile(second), demo);
    }
  }
}

// File > Save of a scene opened alone (no project): a file name as long as a name may be (its
// scratch name would pass the limit) is saved; a file that cannot be written (its place taken by
// a folder once the scene is open) is told with the reason and the run ends with exit code 1.
TEST(KinetraProcess, ASceneOpenedAloneIsSavedOrToldWhyNotWithAFailingExitCode) {
  struct Case {
    const char* what;
    std::string name;
    bool taken;
  };
  const Case cases[] = {
      {"a name of 255 bytes", std::string(251, 'n') + ".xml", false},
      {"a name of 248 bytes", std::string(244, 'n') + ".xml", false},
      {"its place taken by a folder", "scene.xml", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder scratch("save_alone");
    const std::filesystem::path scene = scratch.path() / c.name;
    std::filesystem::copy_file(DemoScene(), scene);
    // A layout change (stacked views), then File > Save a moment later; the folder takes the
    // file's place once the scene is open.
    const std::string take =
        c.taken ? "rm -f " + Quoted(scene) + "; mkdir -p " + Quoted(scene / "taken") + "; " : "";
    const std::string command =
        "out=$(mktemp); " +
        KinetraCommand("--offscreen --seconds 4 --command 38706 --pause 1.5 --command 57603 " +
                       Quoted(scene)) +
        " >\"$out\" 2>&1 & pid=$!; for i in $(seq 1 600); do grep -q 'command 38706 sent' "
        "\"$out\" && break; sleep 0.1; done; " +
        take + "wait $pid; echo \"exit=$?\"; cat \"$out\"; rm -f \"$out\"";
    const ProcessResult shell = RunShell(command);
    ASSERT_NE(shell.exit_code, -1) << shell.output;
    const std::string& output = shell.output;
    if (c.taken) {
      EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
      EXPECT_NE(output.find(scene.string() + " cannot be saved: "), std::string::npos) << output;
      EXPECT_NE(output.find("Is a directory"), std::string::npos) << output;
    } else {
      EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
      EXPECT_NE(ReadFile(scene), ReadFile(DemoScene())) << "the layout change was saved";
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        names.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(names, std::vector<std::string>{c.name}) << "no scratch file is left";
    }
  }
}

// File > Save of a scene opened alone from a disk that is full or read-only (a small file system
// of the test's own; the tests run as root, whom file modes do not stop): told with the system's
// reason, and the run ends with exit code 1; the file stays as it was and nothing partial (no
// scratch file) is left beside it.
TEST(KinetraProcess, ASceneOpenedAloneOnAFullOrReadOnlyDiskIsToldWhyNotWithAFailingExitCode) {
  KT_IN_PRIVATE_MOUNTS();
  struct Case {
    const char* what;
    bool read_only;  // else full
    const char* reason;
  };
  const Case cases[] = {
      {"a full disk", false, "No space left on device"},
      {"a read-only disk", true, "Read-only file system"},
  };
  const std::string demo = ReadFile(DemoScene());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchFolder scratch("save_alone_disk");
    SmallFileSystem disk(scratch.path() / "disk", 512);
    if (!disk.Problem().empty()) GTEST_SKIP() << disk.Problem();
    const std::filesystem::path folder = scratch.path() / "disk" / "scenes";
    std::filesystem::create_directories(folder);
    const std::filesystem::path scene = folder / "scene.xml";
    std::filesystem::copy_file(DemoScene(), scene);
    if (c.read_only) {
      const std::string problem = disk.MakeReadOnly();
      if (!problem.empty()) GTEST_SKIP() << problem;
    } else {
      disk.Fill();
    }
    // A layout change (stacked views), then File > Save.
    const ProcessResult run =
        RunKinetra("--offscreen --seconds 3 --command 38706 --command 57603 " + Quoted(scene),
                   kinetra_testing::PrivateEnvironment(scratch));
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const std::size_t told = run.output.find(scene.string() + " cannot be saved: ");
    ASSERT_NE(told, std::string::npos) << run.output;
    EXPECT_NE(run.output.substr(told, run.output.find('\n', told) - told).find(c.reason),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(scene), demo);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"scene.xml"}) << "no scratch file is left";
  }
}

TEST(KinetraProcess, OpensTheExampleProjectActivatesItsExperimentAndSavesItUnchanged) {
  const ScratchFolder scratch("project");
  const std::filesystem::path project = scratch.CopyOfExampleProject();
  const std::string original = ReadFile(project / "kinetra-project.xml");
  // The example experiment's scene is the demo scene.
  EXPECT_EQ(ReadFile(project / "Demo" / "Demo.xml"), ReadFile(DemoScene()));
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 5 --project " + Quoted(project) + " --save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("project " + project.string() + " opened"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("active experiment Demo"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("project saved"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(project / "kinetra-project.xml"), original)
      << "a project opened and saved again keeps its file";
  // Another experiment of the project is activated by name; a missing one fails.
  const ProcessResult missing =
      RunKinetra("--offscreen --cycles 1 --project " + Quoted(project) + " --experiment Nope");
  EXPECT_EQ(missing.exit_code, 1) << missing.output;
  EXPECT_NE(missing.output.find("failed: experiment Nope activated"), std::string::npos)
      << missing.output;
}

TEST(KinetraProcess, ImportsTheExampleLegacyExperimentIntoTheProject) {
  const ScratchFolder scratch("import");
  const std::filesystem::path project = scratch.CopyOfExampleProject();
  const std::filesystem::path kxp = SourceDir() / "examples" / "legacy" / "Crane" / "Crane.kxp";
  const ProcessResult run = RunKinetra("--offscreen --cycles 5 --project " + Quoted(project) +
                                       " --import " + Quoted(kxp) + " --save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("experiment Crane imported from " + kxp.string()), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("active experiment Crane"), std::string::npos) << run.output;
  const std::string file = ReadFile(project / "kinetra-project.xml");
  EXPECT_NE(file.find("<experiment name=\"Demo\""), std::string::npos) << file;
  EXPECT_NE(file.find("active=\"Crane\""), std::string::npos) << file;
  // The data source of the legacy file, its notes as UTF-8 text of the scene folder, and the
  // scene configuration the experiment became at its first save.
  EXPECT_NE(file.find("Network : UDP : 50000"), std::string::npos) << file;
  EXPECT_NE(file.find("\xE2\x82\xAC 12.000 budget, operator J\xC3\xBCrgen"), std::string::npos)
      << file;
  EXPECT_NE(file.find("%PROJECT%/Crane/Crane.xml"), std::string::npos) << file;
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "Crane" / "Crane.xml"));
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "Crane" / "Crane.esd"));
  // The same name again is refused; the project keeps its experiments.
  const ProcessResult again = RunKinetra("--offscreen --cycles 1 --project " + Quoted(project) +
                                         " --import " + Quoted(kxp));
  EXPECT_EQ(again.exit_code, 1) << again.output;
  EXPECT_EQ(ReadFile(project / "kinetra-project.xml"), file);
}

TEST(KinetraProcess, ImportsALegacyExperimentWhoseFilesDifferInLetterCase) {
  // Made on a file system that ignores case: the experiment file, its legacy scene and its notes
  // differ in case; the legacy scene must not be dropped.
  const ScratchFolder scratch("import_case");
  const std::filesystem::path project = scratch.CopyOfExampleProject();
  const std::filesystem::path legacy = scratch.path() / "legacy";
  std::filesystem::create_directories(legacy);
  const std::filesystem::path example = SourceDir() / "examples" / "legacy" / "Crane";
  std::filesystem::copy_file(example / "Crane.kxp", legacy / "Crane.kxp");
  std::filesystem::copy_file(example / "Crane.esd", legacy / "CRANE.ESD");
  std::filesystem::copy_file(example / "Crane.kvt", legacy / "crane.Kvt");
  const std::filesystem::path kxp = legacy / "Crane.kxp";
  const ProcessResult run = RunKinetra("--offscreen --cycles 5 --project " + Quoted(project) +
                                       " --import " + Quoted(kxp) + " --save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string file = ReadFile(project / "kinetra-project.xml");
  EXPECT_NE(file.find("%PROJECT%/Crane/Crane.xml"), std::string::npos) << file;
  EXPECT_NE(file.find("\xE2\x82\xAC 12.000 budget"), std::string::npos) << "the notes" << file;
  // The legacy scene's observer is in the scene configuration the experiment became.
  const std::string scene = ReadFile(project / "Crane" / "Crane.xml");
  EXPECT_NE(scene.find("Crane cab"), std::string::npos) << scene;
}

// Legacy experiments as they come: named in the Windows code page of their time (Latin-1
// "Kranä", byte 0xE4), and with companions that are no files (the notes a FIFO or a folder). The
// project file stays UTF-8 (the raw 0xE4 made other tools refuse it), and a companion that cannot
// be read is said: the host names what it did not copy, the component shows 467 for the notes
// (both were skipped without a word).
TEST(KinetraProcess, ImportsLegacyExperimentsNamedInTheOldCodePageOrWithCompanionsThatAreNoFiles) {
  const std::filesystem::path example = SourceDir() / "examples" / "legacy" / "Crane";
  const struct {
    const char* what;
    std::string stem;        // of the legacy files, as bytes on disk
    std::string experiment;  // the experiment's name (UTF-8)
    const char* notes;       // "file", "fifo" or "folder"
    std::vector<std::string> says;
  } cases[] = {
      {"a Latin-1 name", "Kran\xE4", "Kran\xC3\xA4", "file", {"experiment Kran\xC3\xA4 imported"}},
      {"the notes a FIFO",
       "Crane",
       "Crane",
       "fifo",
       {"\"Crane.kvt\" is not a regular file: it is not copied",
        "error [Scenorama 467]: The notes file"}},
      {"the notes a folder",
       "Crane",
       "Crane",
       "folder",
       {"\"Crane.kvt\" is a folder: it is not copied", "error [Scenorama 467]: The notes file"}},
  };
  for (const auto& c : cases) {
    const ScratchFolder scratch("import_legacy");
    const std::filesystem::path project = scratch.CopyOfExampleProject();
    const std::filesystem::path legacy = scratch.path() / "legacy";
    std::filesystem::create_directories(legacy);
    std::filesystem::copy_file(example / "Crane.kxp", legacy / (c.stem + ".kxp"));
    std::filesystem::copy_file(example / "Crane.esd", legacy / (c.stem + ".esd"));
    const std::filesystem::path notes = legacy / (c.stem + ".kvt");
    if (std::string(c.notes) == "file") {
      std::filesystem::copy_file(example / "Crane.kvt", notes);
    } else if (std::string(c.notes) == "fifo") {
      ASSERT_EQ(mkfifo(notes.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(notes);
    }
    const ProcessResult run =
        RunKinetra("--offscreen --cycles 5 --project " + Quoted(project) + " --import " +
                   Quoted(legacy / (c.stem + ".kxp")) + " --save");
    EXPECT_EQ(run.exit_code, 0) << c.what << "\n" << run.output;
    for (const std::string& text : c.says) {
      EXPECT_NE(run.output.find(text), std::string::npos) << c.what << ": " << text << "\n"
                                                          << run.output;
    }
    const std::string file = ReadFile(project / "kinetra-project.xml");
    EXPECT_TRUE(kt::IsValidUtf8(file)) << c.what << "\n" << file;
    EXPECT_NE(file.find("<experiment name=\"" + c.experiment + "\""), std::string::npos)
        << c.what << "\n"
        << file;
    // The legacy scene became the experiment's scene configuration.
    EXPECT_TRUE(std::filesystem::is_regular_file(project / c.experiment / (c.experiment + ".xml")))
        << c.what << "\n"
        << run.output;
    const bool notes_read = std::string(c.notes) == "file";
    EXPECT_EQ(file.find("\xE2\x82\xAC 12.000 budget") != std::string::npos, notes_read)
        << c.what << ": the notes\n"
        << file;
  }
}

// A named pipe where an import copies from (the motion data file, the legacy scene, a track's
// source) held the import for good, deaf to SIGTERM: the copy opened it and waited for a writer.
// Each run ends in time (killed after two minutes otherwise) and tells the refusal.
TEST(KinetraProcess, ImportsALegacyExperimentWithANamedPipeWhereItCopiesFromAndEnds) {
  const std::filesystem::path example = SourceDir() / "examples" / "legacy" / "Crane";
  const struct {
    const char* what;
    const char* pipe;  // the file of the legacy folder that is a named pipe
    std::vector<std::string> says;
  } cases[] = {
      {"the motion data file",
       "run.mdf",
       {"\"run.mdf\" is not a regular file: it is not copied", "error [Scenorama 620]",
        "it is not a regular file"}},
      {"the legacy scene",
       "Crane.esd",
       {"\"Crane.esd\" is not a regular file: it is not copied", "error [Scenorama 489]",
        "Crane.esd\" is not a regular file"}},
      {"a track's source",
       "track.mdf",
       {"\"track.mdf\" is not a regular file: it is not copied", "error [Scenorama 489]",
        "track.mdf\" is not a regular file"}},
  };
  for (const auto& c : cases) {
    const ScratchFolder scratch("import_pipe");
    const std::filesystem::path project = scratch.CopyOfExampleProject();
    const std::filesystem::path legacy = scratch.path() / "legacy";
    std::filesystem::create_directories(legacy);
    std::ofstream(legacy / "Crane.kxp", std::ios::binary)
        << "[Visualization.SIMULATIONDATAPOINTMANAGER]\r\nSIMDATAPOINT1=SDP.File\r\n"
           "[SDP.File]\r\nChannelType=MDF\r\nChannelStream=run.mdf\r\n"
           "[KTExperiment]\r\nISAScene=\r\n";
    std::ofstream(legacy / "Crane.esd", std::ios::binary)
        << ReadFile(example / "Crane.esd")
        << "\r\n[TRACK_1]\r\nName=Replay\r\nSource=track.mdf\r\nOffset=0\r\nRepeat=0\r\n"
           "Active=1\r\n";
    std::ofstream(legacy / "run.mdf") << "motion";
    std::ofstream(legacy / "track.mdf") << "motion";
    std::filesystem::remove(legacy / c.pipe);
    ASSERT_EQ(mkfifo((legacy / c.pipe).c_str(), 0600), 0);
    const ProcessResult run =
        RunKinetra("--offscreen --cycles 5 --project " + Quoted(project) + " --import " +
                       Quoted(legacy / "Crane.kxp") + " --save",
                   "timeout -s KILL 120 ");
    EXPECT_EQ(run.exit_code, 0) << c.what << "\n" << run.output;
    for (const std::string& text : c.says) {
      EXPECT_NE(run.output.find(text), std::string::npos) << c.what << ": " << text << "\n"
                                                          << run.output;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project / "Crane")) {
      EXPECT_FALSE(entry.is_fifo()) << c.what << ": " << entry.path();
    }
  }
}

TEST(KinetraProcess, CreatesAProjectAndAnExperimentThroughTheAnsweredWizard) {
  const ScratchFolder scratch("create");
  const std::filesystem::path project = scratch.path() / "new";
  // Without answers the wizard is cancelled and nothing is created.
  const ProcessResult cancelled = RunKinetra("--offscreen --cycles 1 --new-project " +
                                             Quoted(project) + " --new-experiment Run");
  EXPECT_EQ(cancelled.exit_code, 1) << cancelled.output;
  EXPECT_NE(cancelled.output.find("the new-experiment wizard was cancelled"), std::string::npos)
      << cancelled.output;
  EXPECT_FALSE(std::filesystem::exists(project / "Run"));
  // The wizard's "Select..." (6702) picks the demo scene as the source, then "Finish".
  const ProcessResult run = RunKinetra(
      "--offscreen --cycles 3 --project " + Quoted(project) +
      " --new-experiment Run --answer dialog=6702,finish --answer file=" + Quoted(DemoScene()) +
      " --save");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("experiment Run created"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "Run" / "Run.xml"));
  const std::string file = ReadFile(project / "kinetra-project.xml");
  EXPECT_NE(file.find("<experiment name=\"Run\" modified=\"0\">"), std::string::npos) << file;
  EXPECT_NE(file.find("%PROJECT%/Run/Run.xml"), std::string::npos) << file;
  // A second project in the same folder is refused before anything starts.
  const ProcessResult twice = RunKinetra("--new-project " + Quoted(project));
  EXPECT_EQ(twice.exit_code, 2) << twice.output;
  EXPECT_NE(twice.output.find("holds a project already"), std::string::npos) << twice.output;
}

// The width and height of a PNG file (its header), 0 x 0 when it is not one.
std::pair<int, int> PngSize(const std::filesystem::path& file) {
  const std::string bytes = ReadFile(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  return {static_cast<int>(word(16)), static_cast<int>(word(20))};
}

TEST(KinetraProcess, WritesNamedWindowsAsTheyAppearAndWhenTheRunEnds) {
  const ScratchFolder scratch("window_shots");
  const std::filesystem::path project = scratch.path() / "shots";
  const std::filesystem::path wizard = scratch.path() / "wizard.png";
  const std::filesystem::path files = scratch.path() / "files.png";
  // The new-experiment wizard (its page 6687) as it appears, the file dialog that its
  // "Select Scene Config ..." opens, each before it is answered.
  const ProcessResult run = RunKinetra(
      "--offscreen --cycles 2 --new-project " + Quoted(project) +
      " --new-experiment Run --answer dialog=6702,finish --answer file=" + Quoted(DemoScene()) +
      " --screenshot-window 6687 " + Quoted(wizard) + " --screenshot-window filedialog " +
      Quoted(files));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const auto [wizard_width, wizard_height] = PngSize(wizard);
  EXPECT_GT(wizard_width, 400) << run.output;
  EXPECT_GT(wizard_height, 300);
  EXPECT_GT(PngSize(files).first, 400) << run.output;
  // A window that never appears is reported.
  const ProcessResult missing = RunKinetra(
      "--offscreen --cycles 1 --screenshot-window 'No such "
      "window' " +
      Quoted(scratch.path() / "none.png"));
  EXPECT_EQ(missing.exit_code, 1) << missing.output;
  EXPECT_NE(missing.output.find("there is no window \"No such window\""), std::string::npos)
      << missing.output;
}

TEST(KinetraProcess, ProjectArgumentsAreCheckedBeforeAnythingStarts) {
  const ScratchFolder scratch("project_args");
  std::ofstream(scratch.path() / "notes.txt") << "x";
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"--project", "--project needs a folder"},
      {"--project ''", "--project needs a folder"},
      {"--experiment Run", "--experiment needs a project"},
      {"--save", "--save needs a project"},
      {"--import x.kxp", "--import needs a project"},
      {"--project a --new-project b", "more than one project given"},
      {"--project " + Quoted(scratch.path() / "none"), "does not exist"},
      {"--project " + Quoted(scratch.path()), "is not a project folder"},
      {"--project " + Quoted(scratch.path() / "notes.txt"), "is not a folder"},
      {"--new-project " + Quoted(scratch.path() / "p") + " --import " +
           Quoted(scratch.path() / "notes.txt"),
       "the name does not end in \".kxp\""},
      {"--new-project " + Quoted(scratch.path() / "p") + " --import " +
           Quoted(scratch.path() / "none.kxp"),
       "does not exist"},
      {"--answer nonsense", "--answer: answer \"nonsense\""},
      {"--answer dialog=maybe", "a step is not a button"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunKinetra(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "p")) << "nothing was created";
}

TEST(KinetraProcess, HelpExitsZero) {
  const ProcessResult run = RunKinetra("--help");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("--offscreen"), std::string::npos);
  for (const char* option :
       {"--project FOLDER", "--new-project FOLDER", "--experiment NAME", "--new-experiment NAME",
        "--import FILE.kxp", "--save", "--answer KIND=VALUE"}) {
    EXPECT_NE(run.output.find(option), std::string::npos) << option;
  }
}

}  // namespace
