// The host program started as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kt/base/dynlib.h"

namespace {

struct ProcessResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

ProcessResult RunKinetra(const std::string& arguments) {
  const std::filesystem::path program = kt::ExecutableFolder() / "kinetra";
  const std::string command = "'" + program.string() + "' " + arguments + " 2>&1";
  ProcessResult run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    run.output += buffer.data();
  }
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string DemoScene() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return std::string(source != nullptr ? source : "/work/main") + "/examples/scenes/demo.xml";
}

TEST(KinetraProcess, LoadsBothComponentsOpensTheDemoSceneAndRunsOffscreen) {
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("kinetra_process_test_" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(log);
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 25 --log '" + log.string() + "' '" + DemoScene() + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("component Varnholt.Traitkeeper started"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("component Varnholt.Scenorama started"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("demo.xml opened"), std::string::npos) << run.output;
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
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunKinetra(c.arguments);
    EXPECT_NE(run.exit_code, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
  const ProcessResult usage = RunKinetra("--bogus");
  EXPECT_NE(usage.output.find("usage: kinetra"), std::string::npos);
}

TEST(KinetraProcess, BadScenePathsAreReportedWithTheirReason) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kinetra_paths_" + std::to_string(getpid()));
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

TEST(KinetraProcess, UnknownComponentFails) {
  const ProcessResult run = RunKinetra("--offscreen --cycles 1 --components Varnholt.NoSuchThing");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Varnholt.NoSuchThing is not registered"), std::string::npos)
      << run.output;
}

TEST(KinetraProcess, InterruptShutsDownInOrder) {
  const std::filesystem::path program = kt::ExecutableFolder() / "kinetra";
  // The interrupt is sent once the program has opened the scene (a slow start under the
  // sanitizers must not make it miss the signal); --seconds bounds the run should it be lost.
  const std::string command =
      "out=$(mktemp); '" + program.string() + "' --offscreen --seconds 120 '" + DemoScene() +
      "' >\"$out\" 2>&1 & pid=$!; for i in $(seq 1 600); do grep -q opened \"$out\" && break; "
      "sleep 0.1; done; kill -INT $pid; wait $pid; echo \"exit=$?\"; cat \"$out\"; rm -f \"$out\"";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    output += buffer.data();
  }
  pclose(pipe);
  EXPECT_NE(output.find("idle cycles run"), std::string::npos) << output;
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

TEST(KinetraProcess, RunsForAGivenTimeWithTheDefaultComponents) {
  const ProcessResult run = RunKinetra("--offscreen --quiet --seconds 0.2 '" + DemoScene() + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("variable"), std::string::npos) << "--quiet prints no variables";
}

TEST(KinetraProcess, HelpExitsZero) {
  const ProcessResult run = RunKinetra("--help");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("--offscreen"), std::string::npos);
}

}  // namespace
