// demo-sim as a separate process for the data path's process tests: started from the build's
// program folder with its standard output silenced, and kinetra run against its stream.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/base/dynlib.h"
#include "kt/base/free_port.h"

extern char** environ;

namespace scenorama::routing::testing {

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

// demo-sim streaming over three free loopback ports (animation, requests, replies) at `rate`
// frames a second for `seconds` of wall time; stopped when the object goes.
class DemoSimStream {
 public:
  // `more`: further options of demo-sim ("--bodies", "500", ...).
  DemoSimStream(int rate, int seconds, const std::vector<std::string>& more = {})
      : anim_(kt::FreeUdpPort()), request_(kt::FreeUdpPort()), reply_(kt::FreeUdpPort()) {
    std::vector<std::string> args = {
        "--anim-port",  std::to_string(anim_),  "--request-port", std::to_string(request_),
        "--reply-port", std::to_string(reply_), "--rate",         std::to_string(rate),
        "--duration",   std::to_string(seconds)};
    args.insert(args.end(), more.begin(), more.end());
    pid_ = StartDemoSim(args);
  }
  DemoSimStream(const DemoSimStream&) = delete;
  DemoSimStream& operator=(const DemoSimStream&) = delete;
  ~DemoSimStream() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  int AnimationPort() const { return anim_; }
  int RequestPort() const { return request_; }
  int ReplyPort() const { return reply_; }
  // kinetra's options that point its network data source at the stream (host user data, as the
  // stored settings would).
  std::string KinetraNetworkOptions() const {
    const std::string section = " --user-data DataPointBufferSettings.";
    return section + "NetworkIpAddress=127.0.0.1" + section +
           "NetworkPort1=" + std::to_string(anim_) + section +
           "NetworkPort2=" + std::to_string(request_) + section +
           "NetworkPort3=" + std::to_string(reply_);
  }

 private:
  int anim_;
  int request_;
  int reply_;
  pid_t pid_ = -1;
};

// Runs the build's kinetra with the arguments (ports of its own added unless they name theirs,
// see kinetra_testing::WithOwnPorts); its standard output and error (and its exit code in
// *exit_code: -1 when it did not exit).
inline std::string RunKinetra(const std::string& arguments, int* exit_code = nullptr) {
  const std::string command = kinetra_testing::KinetraCommand(arguments) + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
      output += buffer.data();
    }
    const int status = pclose(pipe);
    if (exit_code != nullptr) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return output;
}

}  // namespace scenorama::routing::testing
