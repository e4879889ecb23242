// Runs feed-monitor as a process: its arguments, and a simulation whose configuration the
// network point rejects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ktni/ktni_wire.h"
#include "udp_test_socket.h"

extern char** environ;

namespace {

using ktni_test::UdpTestSocket;

// Finds the program beside the test's own executable, so the working directory does not matter. If
// the link cannot be read, "./x" becomes "." and the result is "./feed-monitor".
std::string ProgramPath() {
  char self[4096] = {};
  // readlink writes no terminating zero, so the length comes from its return value.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
  dir.resize(dir.rfind('/'));
  return dir + "/feed-monitor";
}

// Starts feed-monitor with stdout and stderr in files; its process id or -1.
pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  std::string path = ProgramPath();
  // argv needs writable char pointers, which the const arguments cannot give. The copy must not
  // grow once its strings' addresses are in argv.
  std::vector<std::string> copy = args;
  std::vector<char*> argv{path.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Truncating lets one test start the program several times with the same files and read only the
  // latest output.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn reports failure by a nonzero return value; pid is then set to -1 so that the
  // callers' ASSERT_GT(pid, 0) catches it.
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A process ended by a signal gives -1, which matches none of the exit codes the tests expect.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A file that cannot be opened reads as empty text, so the search for an expected message fails
// instead of the test crashing.
std::string Read(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

class FeedMonitorProcess : public ::testing::Test {
 protected:
  // Files of their own: ctest runs the tests of this program side by side.
  std::string Path(const char* what) const {
    // The test name separates tests within one process, and the process id separates processes
    // running at the same time.
    return ::testing::TempDir() + "/feed_monitor_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(::getpid()) + what;
  }
  // Set anew for each test, since googletest builds a fixture object per test and the test's name
  // is already known by then.
  std::string out_ = Path(".out");
  std::string err_ = Path(".err");
};

TEST_F(FeedMonitorProcess, HelpExitsWithZero) {
  const pid_t pid = Start({"--help"}, out_, err_);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(ExitCode(status), 0);
  // Help is looked for in stdout; the usage after a bad argument is looked for in stderr.
  EXPECT_NE(Read(out_).find("usage: feed-monitor"), std::string::npos);
}

TEST_F(FeedMonitorProcess, RejectedArgumentsSayWhy) {
  // Each case pairs arguments with the start of the reason expected; the program may add more
  // after it, such as the allowed range.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--anim-port", "70000"}, "bad value for --anim-port: 70000"},
      {{"--reply-port", "0"}, "bad value for --reply-port: 0"},
      {{"--seconds", "-1"}, "bad value for --seconds: -1"},
      {{"--seconds", "nan"}, "bad value for --seconds: nan"},
      {{"--seconds"}, "missing value for --seconds"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    const pid_t pid = Start(c.args, out_, err_);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ExitCode(status), 2) << c.reason;
    const std::string err = Read(err_);
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("usage: feed-monitor"), std::string::npos) << c.reason;
  }
}

TEST_F(FeedMonitorProcess, RejectedConfigurationIsNotAskedForAgainAtOnce) {
  // A simulation that answers every request with a configuration whose body list is malformed.
  UdpTestSocket simulation;
  // Both local ports are picked free, so the program does not depend on its default ports being
  // unused.
  const int reply_port = UdpTestSocket::FreePort();
  const int anim_port = UdpTestSocket::FreePort();
  const pid_t pid =
      Start({"--request-port", std::to_string(simulation.port()), "--reply-port",
             std::to_string(reply_port), "--anim-port", std::to_string(anim_port), "--seconds",
             "0.6"},
            out_, err_);
  ASSERT_GT(pid, 0);
  int requests = 0;
  int status = 0;
  bool ended = false;
  // The header announces one body, index 0, and leaves every other field zero; the fault lies only
  // in the text that follows it.
  KTNIConfigHeader h{};
  h.replyId = KTNI_REPLY_CONFIG_DATA;
  h.totalBodies = 1;
  h.lastBody = 0;
  std::vector<std::uint8_t> reply(sizeof h);
  std::memcpy(reply.data(), &h, sizeof h);
  for (const char c : std::string("car|")) reply.push_back(static_cast<std::uint8_t>(c));
  // The zero byte ends the body list, so the reply is the header plus five bytes.
  reply.push_back(0);
  for (int i = 0; i < 3000 && !ended; ++i) {  // at most 30 s: the program ends after 0.6 s
    // Takes every waiting request before looking at the process, so that a burst of requests would
    // show in the count.
    while (simulation.Receive(10)) {
      ++requests;
      simulation.SendTo(reply, reply_port);
    }
    // With WNOHANG, waitpid returns 0 while the program runs. Once it returns the pid the process
    // is reaped, and the loop must not wait for it again.
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    // Reaps the killed process before the assertion below leaves the test.
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "feed-monitor ran past its --seconds";
  EXPECT_EQ(ExitCode(status), 1);
  // The point rejects the reply at once; the next request would wait for the link's retry
  // interval (5 s), which lies beyond the run.
  EXPECT_EQ(requests, 1);
  EXPECT_NE(Read(err_).find("no simulation gave a usable configuration"), std::string::npos)
      << Read(err_);
}

}  // namespace
