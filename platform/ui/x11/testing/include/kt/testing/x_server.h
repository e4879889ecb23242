// An X server of a test's own (Xvfb) with a screen of a given size, so that windows are placed on
// a screen the test knows whatever display the test run has (the window layer's tests and the
// tests that run kinetra on a display). The server takes a free display number itself and
// reports it once it accepts connections (-displayfd).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kt::testing {

class PrivateXServer {
 public:
  // screen: "1024x768x24".
  explicit PrivateXServer(const std::string& screen) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    // A start that does not report its number (two servers that tried one number at once; on
    // two busy cores a server that could not report it) is tried again, a few times.
    for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) Start(screen);
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);  // (a stopped server would not end)
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Whether Xvfb exists here at all (without it the test has nothing to run on).
  static bool Available() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }
  // ":N", empty when the server did not start.
  const std::string& Name() const { return name_; }
  // The server's process (a test may stop it with SIGSTOP to make it stop answering).
  pid_t Pid() const { return pid_; }

 private:
  void Start(const std::string& screen) {
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The server's notes (display numbers it found taken) are none of the test's output.
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // The display number, once the server accepts connections (a generous bounded wait).
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    while (poll(&ready, 1, 90000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
      name_ = ":" + number;
      return;
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace kt::testing
