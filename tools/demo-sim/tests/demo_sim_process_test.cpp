// Runs demo-sim as a process and receives its datagrams with a plain socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "ktni/ktni_wire.h"
#include "udp_test_socket.h"

extern char** environ;

namespace {

using ktni_test::UdpTestSocket;

// demo-sim lies beside the test program in the component folder.
std::string DemoSimPath() {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
  dir.resize(dir.rfind('/'));
  return dir + "/demo-sim";
}

// Starts the program; returns its process id (or -1). stderr goes to errPath when given.
pid_t Start(const std::vector<std::string>& args, const std::string& errPath = "") {
  std::vector<char*> argv;
  std::string path = DemoSimPath();
  argv.push_back(path.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!errPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoSimProcess, StreamsFramesAndAnswersARequest) {
  UdpTestSocket animation;
  UdpTestSocket replies;
  UdpTestSocket requester;
  const int requestPort = UdpTestSocket::FreePort();
  const pid_t pid = Start({"--anim-port", std::to_string(animation.port()), "--request-port",
                           std::to_string(requestPort), "--reply-port",
                           std::to_string(replies.port()), "--rate", "100", "--duration", "20"});
  ASSERT_GT(pid, 0);

  std::vector<std::vector<std::uint8_t>> frames;
  bool requested = false;
  std::vector<std::vector<std::uint8_t>> answers;
  while (auto d = animation.Receive(3000)) {
    frames.push_back(*d);
    if (!requested) {
      std::vector<std::uint8_t> request(4);
      KTNIStore(request.data(), KTNI_REQUEST_CONFIG_DATA);
      requester.SendTo(request, requestPort);
      requested = true;
    }
    while (auto r = replies.Receive(0)) answers.push_back(*r);
    if (frames.size() >= 5 && !answers.empty()) break;
  }
  while (auto r = replies.Receive(0)) answers.push_back(*r);
  // The duration is wall time and a loaded machine may run few frames in it: the run is long,
  // and ended here once it has shown what it must (an interrupt ends it cleanly).
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);

  // Seven bodies (84 floats) and the 13 instruments (59 bytes) fit one datagram.
  ASSERT_GE(frames.size(), 5u);
  int previous = -1;
  for (const auto& f : frames) {
    ASSERT_EQ(f.size(), 32u + 336u + 59u);
    const auto h = KTNILoad<KTNIAnimationHeader>(f.data());
    EXPECT_GT(h.frameNumber, previous);
    previous = h.frameNumber;
    EXPECT_EQ(h.firstFloat, 0);
    EXPECT_EQ(h.lastFloat, 83);
    EXPECT_EQ(h.instrumentCount, 13);
  }
  // The start notification at start-up and the answer to the configuration request.
  bool configReply = false;
  for (const auto& a : answers) {
    const auto h = KTNILoad<KTNIConfigHeader>(a.data());
    EXPECT_EQ(h.totalBodies, 7);
    EXPECT_EQ(h.totalInstruments, 13);
    configReply = configReply || h.replyId == KTNI_REPLY_CONFIG_DATA;
  }
  EXPECT_TRUE(configReply);
}

TEST(DemoSimProcess, BadArgumentsPrintTheUsage) {
  const std::string err = ::testing::TempDir() + "/demo_sim_err.txt";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--rate", "abc"},
                                               {"--bodies", "-1"},
                                               {"--frobnicate", "1"},
                                               {"--anim-port", "70000"},
                                               {"--address", "1.2.3.999"},
                                               {"--duration"}}) {
    // A bounded duration first, so that an argument taken by mistake ends quickly.
    std::vector<std::string> all = {"--duration", "0.1"};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = Start(all, err);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 2) << args[0];
    FILE* f = std::fopen(err.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[4096] = {};
    const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
    std::fclose(f);
    EXPECT_NE(std::string(buffer, n).find("usage: demo-sim"), std::string::npos) << args[0];
  }
}

TEST(DemoSimProcess, DurationIsWallTimeAndALateRateIsReported) {
  // 2730 bodies and 4096 instruments at 10 kHz cannot be kept: the run still ends after its
  // wall-clock duration, with fewer frames than the rate asks for, and says so.
  const std::string err = ::testing::TempDir() + "/demo_sim_late.txt";
  UdpTestSocket animation;  // never read: the datagrams pile up and are dropped
  const pid_t pid = Start({"--anim-port", std::to_string(animation.port()), "--request-port",
                           std::to_string(UdpTestSocket::FreePort()), "--rate", "10000",
                           "--bodies", "2730", "--instruments", "4096", "--duration", "0.3"},
                          err);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid), 0);
  FILE* f = std::fopen(err.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buffer[4096] = {};
  const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
  std::fclose(f);
  const std::string text(buffer, n);
  EXPECT_NE(text.find("demo-sim: cannot keep 10000 Hz"), std::string::npos) << text;
  EXPECT_NE(text.find("frames were late"), std::string::npos) << text;
}

}  // namespace
