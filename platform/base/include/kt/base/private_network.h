// Tests that need network cards of their own (a second card, routes of their own) run in a
// private network namespace: the test runs its own binary again under `unshare -rn` (a user and
// network namespace, no privileges needed where the kernel permits them), for its own filter,
// and reports what that run found; inside, an environment variable tells it where it is.
// Tests that need file systems of their own (a small one that fills up) run the same way in a
// private mount namespace (`unshare -rm`) and mount them there (MountSmallFileSystem).
#pragma once

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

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
// `unshare <options>` for the Google Test filter and reports it.
inline PrivateNetworkRun RunInPrivateNamespaces(const char* env_var, const std::string& filter,
                                                const std::string& options) {
  PrivateNetworkRun run;
  if (std::getenv(env_var) != nullptr) {
    run.inside = true;
    return run;
  }
  if (RunShellCommand("unshare " + options + " true", &run.output) != 0) {
    run.skipped = true;
    run.output = "namespaces are not permitted here (unshare " + options + "): " + run.output;
    return run;
  }
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
    run.skipped = true;
    run.output = "no path of the test";
    return run;
  }
  run.status = RunShellCommand(std::string(env_var) + "=1 unshare " + options + " '" + self +
                                   "' --gtest_filter=" + filter,
                               &run.output);
  run.skipped = run.status == 0 && run.output.find("[  SKIPPED ]") != std::string::npos;
  return run;
}

// In a user and network namespace of its own.
inline PrivateNetworkRun RunInPrivateNetwork(const char* env_var, const std::string& filter) {
  return RunInPrivateNamespaces(env_var, filter, "-rn");
}

// In a user and mount namespace of its own: file systems mounted there are its own.
inline PrivateNetworkRun RunInPrivateMounts(const char* env_var, const std::string& filter) {
  return RunInPrivateNamespaces(env_var, filter, "-rm");
}

// Waits until every named card of this namespace runs (a real wait, bounded by `seconds`): the
// kernel activates a card that was just set up a moment later, and drops what is sent through it
// before. False when a card does not run in time.
inline bool WaitForCardsRunning(std::initializer_list<const char*> cards, double seconds = 5.0) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool running = false;
  while (!running) {
    running = true;
    for (const char* card : cards) {
      ifreq request{};
      std::strncpy(request.ifr_name, card, IFNAMSIZ - 1);
      if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_RUNNING) == 0) {
        running = false;
      }
    }
    if (running || std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  return running;
}

// Mounts a file system of `kilobytes` (in memory) on the existing folder, inside a private mount
// namespace; the system's reason when it cannot.
inline std::string MountSmallFileSystem(const std::string& folder, int kilobytes) {
  const std::string options = "size=" + std::to_string(kilobytes) + "k";
  if (::mount("kt-small", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("cannot mount a small file system on ") + folder + ": " +
           std::strerror(errno);
  }
  return {};
}

}  // namespace kt
