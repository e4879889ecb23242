// Runs the host program as a process, for the program's own tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kt/base/dynlib.h"

namespace kinetra_testing {

struct ProcessResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// Runs kinetra with the arguments; `environment` goes in front of the command ("DISPLAY= ").
inline ProcessResult RunKinetra(const std::string& arguments,
                                const std::string& environment = "") {
  const std::filesystem::path program = kt::ExecutableFolder() / "kinetra";
  const std::string command = environment + "'" + program.string() + "' " + arguments + " 2>&1";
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

// The source tree (KT_SOURCE_DIR, set by the test runner).
inline std::filesystem::path SourceDir() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return source != nullptr ? source : ".";
}

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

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


}  // namespace kinetra_testing
