// demo-sim as a separate process for the data path's process tests: started from the build's
// program folder with its standard output silenced.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "kt/base/dynlib.h"

extern char** environ;

namespace routing_test {

// The process id, or -1 when it could not be started.
inline pid_t StartDemoSim(const std::vector<std::string>& args) {
  std::string path = (kt::ExecutableFolder() / "demo-sim").string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv{path.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace routing_test
