// Runs the host program as a process, for the program's own tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kt/base/dynlib.h"
#include "kt/base/free_port.h"

namespace kinetra_testing {

struct ProcessResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// Runs a shell command and reads its standard output; the exit code is -1 when the shell could
// not be started or the command did not exit.
inline ProcessResult RunShell(const std::string& command) {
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

// Every kinetra run binds the network data point's control-reply port from its start (and its
// other ports once the network source opens). The program's defaults (50000-50002) would be
// shared by every run on the machine, and a run whose port another one holds has no working
// network source: each run gets three ports of its own from the system instead, as host user
// data (as the settings a user keeps would give them). A test names its own ports where it
// checks them (`--user-data DataPointBufferSettings.NetworkPort<n>=...`), or keeps them in a
// user data file of its own (`--user-data-file`): then nothing is added.
inline bool NamesItsOwnPorts(const std::string& arguments) {
  return arguments.find("DataPointBufferSettings.NetworkPort") != std::string::npos ||
         arguments.find("--user-data-file") != std::string::npos;
}

// Three free ports as kinetra's options ("--user-data", "DataPointBufferSettings.NetworkPort1=N",
// ...).
inline std::vector<std::string> OwnPortArguments() {
  std::vector<std::string> arguments;
  for (int n = 1; n <= 3; ++n) {
    arguments.push_back("--user-data");
    arguments.push_back("DataPointBufferSettings.NetworkPort" + std::to_string(n) + "=" +
                        std::to_string(kt::FreeUdpPort()));
  }
  return arguments;
}

// The same as text for a command line (" --user-data DataPointBufferSettings.NetworkPort1=N ...").
inline std::string OwnPortOptions() {
  std::string text;
  for (const std::string& a : OwnPortArguments()) text += " " + a;
  return text;
}

// The arguments with ports of the run's own in front, unless they name theirs.
inline std::string WithOwnPorts(const std::string& arguments) {
  return NamesItsOwnPorts(arguments) ? arguments : OwnPortOptions().substr(1) + " " + arguments;
}
inline std::vector<std::string> WithOwnPorts(const std::vector<std::string>& arguments) {
  std::string all;
  for (const std::string& a : arguments) all += a + " ";
  if (NamesItsOwnPorts(all)) return arguments;
  std::vector<std::string> with = OwnPortArguments();
  with.insert(with.end(), arguments.begin(), arguments.end());
  return with;
}

// The shell command that runs kinetra with the arguments (ports of its own added, see
// WithOwnPorts), for tests that build their own command around it.
inline std::string KinetraCommand(const std::string& arguments) {
  const std::filesystem::path program = kt::ExecutableFolder() / "kinetra";
  return "'" + program.string() + "' " + WithOwnPorts(arguments);
}

// Runs kinetra with the arguments (ports of its own added, see WithOwnPorts); `environment` goes
// in front of the command ("DISPLAY= ").
inline ProcessResult RunKinetra(const std::string& arguments, const std::string& environment = "") {
  return RunShell(environment + KinetraCommand(arguments) + " 2>&1");
}

// The source tree (KT_SOURCE_DIR, set by the test runner).
inline std::filesystem::path SourceDir() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return source != nullptr ? source : ".";
}

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The whole file as text (empty when it cannot be read).
inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scratch folder of its own for a test, removed afterwards.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("kinetra_" + name + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }
  // A copy of the example project (a run writes into its project).
  std::filesystem::path CopyOfExampleProject() const {
    const std::filesystem::path copy = path_ / "demo";
    std::filesystem::copy(SourceDir() / "examples" / "projects" / "demo", copy,
                          std::filesystem::copy_options::recursive);
    return copy;
  }

 private:
  std::filesystem::path path_;
};

// The example scene file of the source tree.
inline std::filesystem::path DemoSceneFile() {
  return SourceDir() / "examples" / "scenes" / "demo.xml";
}

// The environment of a run whose host folders (TMPDIR, HOME) live in the scratch folder, for
// RunKinetra.
inline std::string PrivateEnvironment(const ScratchFolder& scratch) {
  std::filesystem::create_directories(scratch.path() / "tmp");
  return "TMPDIR=" + Quoted(scratch.path() / "tmp") + " HOME=" + Quoted(scratch.path() / "home") +
         " XDG_CONFIG_HOME= ";
}

// An offscreen run of three cycles on the project, in the private environment.
inline ProcessResult RunOnProject(const ScratchFolder& scratch,
                                  const std::filesystem::path& project,
                                  const std::string& arguments) {
  return RunKinetra("--offscreen --cycles 3 --project " + Quoted(project) + " " + arguments,
                    PrivateEnvironment(scratch));
}

// kinetra started in the background (ports of its own added, see WithOwnPorts), its output
// (standard output and error) in a file; `environment` holds "NAME=VALUE" settings for it,
// `folder` is its working folder (empty: the test's). Killed when the object goes and it still
// runs.
class BackgroundKinetra {
 public:
  BackgroundKinetra(const std::vector<std::string>& given, const std::filesystem::path& log,
                    const std::vector<std::string>& environment = {},
                    const std::filesystem::path& folder = {})
      : log_(log) {
    const std::filesystem::path program = kt::ExecutableFolder() / "kinetra";
    const std::vector<std::string> arguments = WithOwnPorts(given);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
      // The user's settings follow HOME (a test's own), never the desktop's XDG_CONFIG_HOME.
      unsetenv("XDG_CONFIG_HOME");
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~BackgroundKinetra() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  BackgroundKinetra(const BackgroundKinetra&) = delete;
  BackgroundKinetra& operator=(const BackgroundKinetra&) = delete;

  void Signal(int signal_number) const {
    if (pid_ > 0 && !waited_) kill(pid_, signal_number);
  }
  // The exit code once it ended within the time (-1: still running, or ended by a signal).
  int Wait(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      usleep(50000);
    }
  }
  std::string Output() const { return ReadText(log_); }
  // The process id (its windows carry it as _NET_WM_PID).
  pid_t Pid() const { return pid_; }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Polls the condition every 20 ms for up to `seconds` of wall time (a condition that grabs
// windows can itself take long on a busy machine); whether it became true.
inline bool WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(20000);
  }
}

}  // namespace kinetra_testing
