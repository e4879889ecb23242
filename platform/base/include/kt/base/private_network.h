// Tests that need network cards of their own (a second card, routes of their own) run in a
// private network namespace: the test runs its own binary again under `unshare -rn` (a user and
// network namespace, no privileges needed where the kernel permits them), for its own filter,
// and reports what that run found; inside, an environment variable tells it where it is.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kt {

// Runs a shell command; its exit status (-1 when it could not run) and what it printed.
inline int RunShellCommand(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
    *output += chunk.data();
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a run in a private network namespace found.
struct PrivateNetworkRun {
  bool inside = false;   // this process is the run inside: go on with the test
  bool skipped = false;  // namespaces are not permitted, or the run inside skipped (reason below)
  int status = 0;        // the run's exit status
  std::string output;    // its output, or why it was skipped
};

// Inside (the variable env_var is set): {inside}. Outside: runs this binary with env_var=1 under
// `unshare -rn` for the Google Test filter and reports it.
inline PrivateNetworkRun RunInPrivateNetwork(const char* env_var, const std::string& filter) {
  PrivateNetworkRun run;
  if (std::getenv(env_var) != nullptr) {
    run.inside = true;
    return run;
  }
  if (RunShellCommand("unshare -rn true", &run.output) != 0) {
    run.skipped = true;
    run.output = "network namespaces are not permitted here (unshare -rn): " + run.output;
    return run;
  }
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
    run.skipped = true;
    run.output = "no path of the test";
    return run;
  }
  run.status = RunShellCommand(
      std::string(env_var) + "=1 unshare -rn '" + self + "' --gtest_filter=" + filter, &run.output);
  run.skipped = run.status == 0 && run.output.find("[  SKIPPED ]") != std::string::npos;
  return run;
}

}  // namespace kt
