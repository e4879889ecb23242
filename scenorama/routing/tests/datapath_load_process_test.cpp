// The data path under load, through the real program: demo-sim streams into kinetra over the
// network data point while the UI thread stalls (the host setting "Kinetra.DrawStallMs" spins
// after a drawn frame, as a heavy drawing step on a busy machine would; or kinetra's X server
// stops answering) or while other sockets flood the animation port. What is checked comes from
// kinetra's log: the animation receiver's summary when the stream closes, the data steps' figures
// and the commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/base/text.h"
#include "kt/testing/x_server.h"

namespace scenorama::routing::testing {
namespace {

using kinetra_testing::BackgroundKinetra;
using kinetra_testing::Quoted;
using kinetra_testing::ReadText;
using kinetra_testing::ScratchFolder;
using kinetra_testing::SourceDir;

// The animation receiver's summary line of a stream (logged when it closes).
struct ReceiverSummary {
  bool found = false;
  std::uint64_t frames = 0, lost = 0, skipped = 0, rejected = 0, out_of_order = 0, foreign = 0,
                empty = 0, budget_stops = 0;
  std::int64_t first = -1, last = -1;
};

std::uint64_t Field(const std::string& line, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(pattern))) return 0;
  return std::stoull(m[1].str());
}

// The time of day (seconds) of the first log line that holds `what` ("hh:mm:ss.mmm"), or -1.
double LogTime(const std::string& log, const std::string& what) {
  const std::size_t at = log.find(what);
  if (at == std::string::npos) return -1.0;
  const std::size_t begin = log.rfind('\n', at);
  const std::string line = log.substr(begin == std::string::npos ? 0 : begin + 1, at);
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(R"((\d\d):(\d\d):(\d\d)\.(\d\d\d))"))) return -1.0;
  return std::stoi(m[1].str()) * 3600.0 + std::stoi(m[2].str()) * 60.0 + std::stoi(m[3].str()) +
         std::stoi(m[4].str()) / 1000.0;
}

// How long the command with `id` took (its log line "command <id> took <ms> ms"), in seconds.
double CommandSeconds(const std::string& log, const std::string& id) {
  std::smatch m;
  if (!std::regex_search(log, m, std::regex("command " + id + R"( took ([0-9.]+) ms)"))) return 0;
  return std::stod(m[1].str()) / 1000.0;
}

// How long the data ran: from the end of the start (38714) to the beginning of the Stop (38715;
// its log line comes when it ended, and moving a backlog into the recording takes seconds on a
// busy machine).
double StreamedSeconds(const std::string& log) {
  return LogTime(log, "command 38715 took") - CommandSeconds(log, "38715") -
         LogTime(log, "command 38714 took");
}

ReceiverSummary Summary(const std::string& log) {
  ReceiverSummary s;
  const std::size_t at = log.find("animation receiver on port");
  if (at == std::string::npos) return s;
  // The last summary of the log (one per stream; these runs have one).
  const std::size_t begin = log.rfind("animation receiver on port");
  const std::string line = log.substr(begin, log.find('\n', begin) - begin);
  if (line.find(" frames (frame numbers") == std::string::npos) return s;
  s.found = true;
  s.frames = Field(line, R"(, (\d+) frames \(frame numbers)");
  s.lost = Field(line, R"(frames lost (\d+))");
  s.skipped = Field(line, R"(skipped frame numbers (\d+))");
  s.rejected = Field(line, R"(rejected (\d+))");
  s.out_of_order = Field(line, R"(out of order (\d+))");
  s.foreign = Field(line, R"(foreign (\d+))");
  s.empty = Field(line, R"(empty (\d+))");
  s.budget_stops = Field(line, R"(steps ended by their budget (\d+))");
  std::smatch m;
  if (std::regex_search(line, m, std::regex(R"(frame numbers (\d+) to (\d+))"))) {
    s.first = std::stoll(m[1].str());
    s.last = std::stoll(m[2].str());
  }
  return s;
}

// The UI thread stalls for 5 s while 1 kHz x 500 bodies x 60 instruments stream in: after a
// frame drawn while the data runs it spins (busy, as a heavy drawing step on a busy machine; the
// host setting "Kinetra.DrawStallMs"). The
// datagrams of one stall (about 130 MB) are more than the kernel's queue and any queue of
// datagrams would hold; the reader thread assembles the frames meanwhile, and the data steps
// move them into the buffer once the thread is free again. Every frame from the first to the
// last is in the recording, the last ones taken at the Stop.
// The sanitizer build's reader thread (every access checked) cannot take 1 kHz x 500 bodies
// beside the other tests of a parallel run: there the stream is a quarter as fast, and the stall
// still outlasts what the kernel's queue alone would hold for long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStallStreamRate = 250;
#else
constexpr int kStallStreamRate = 1000;
#endif

TEST(DataPathUnderLoad, AUiThreadStalledFor5sLosesNoFrameOfA1kHzStream) {
  DemoSimStream sim(kStallStreamRate, 40, {"--bodies", "500", "--instruments", "60"});
  ASSERT_TRUE(sim.Started());
  ScratchFolder folder("stalled_ui_thread");
  const auto log = folder.path() / "kinetra.log";
  const auto run = kinetra_testing::RunKinetra(
      "--offscreen --quiet --seconds 40 --log " + Quoted(log) +
          " --setting Kinetra.DrawStallMs=5000" + sim.KinetraNetworkOptions() +
          " --user-data DataPointBufferSettings.MaxSimulationFrames=60000" +
          " --command 38719 --command 38714 --pause 12 --command 38715 " +
          Quoted(SourceDir() / "examples/scenes/demo.xml"),
      "KT_LOG_LEVEL=info ");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string text = ReadText(log);
  const ReceiverSummary s = Summary(text);
  ASSERT_TRUE(s.found) << text;
  // The UI thread did stall while the data ran (at least once for the whole 5 s).
  ASSERT_NE(text.find("the drawing step stalled for 5000 ms"), std::string::npos) << text;
  // The stream ran from the start until the Stop began (what the Stop then takes, moving the
  // last frames into the buffer on a busy machine, streams on after it).
  const double streamed = StreamedSeconds(text);
  ASSERT_GT(streamed, 6.0) << text;
  EXPECT_GT(static_cast<double>(s.frames), 0.8 * kStallStreamRate * streamed) << text;
  EXPECT_EQ(s.lost, 0u) << text;
  ASSERT_GE(s.first, 0) << text;
  // Every frame number from the first to the last is in the recording.
  EXPECT_EQ(s.skipped, 0u) << text;
  EXPECT_EQ(static_cast<std::uint64_t>(s.last - s.first + 1), s.frames) << text;
}

// A core for kinetra and a busy loop beside it (the last core this process may use): the
// processor contention of a busy machine, for the whole run.
class BusyCore {
 public:
  BusyCore() {
#if defined(__SANITIZE_ADDRESS__)
    // (Where every access is checked, kinetra's start on half a core outlasts the test's
    // deadlines: there the flood alone is the contention.)
    return;
#endif
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed)) core_ = c;
    }
    if (core_ < 0) return;
    spinner_ = std::thread([this] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core_, &one);
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      volatile std::uint64_t spin = 0;
      while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }
  ~BusyCore() {
    stop_ = true;
    if (spinner_.joinable()) spinner_.join();
  }
  // Pins a process (before it starts its threads: they inherit it) to the busy core.
  void Pin(pid_t pid) const {
    if (core_ < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core_, &one);
    ::sched_setaffinity(pid, sizeof one, &one);
  }

 private:
  int core_ = -1;
  std::atomic<bool> stop_{false};
  std::thread spinner_;
};

// Datagrams that complete no frame, sent as fast as one thread can, from this computer (the
// simulation's own address: parsed and rejected) and from another address (dropped by the reader
// thread as foreign), while kinetra shares one core with a busy loop. The data steps leave the
// rest of a flood for the next step, the window keeps running (it draws pictures while the flood
// goes on), a Stop in the middle of the flood is carried out while the flood goes on, and the
// stream's frames that came whole are recorded.
TEST(DataPathUnderLoad, AFloodAtTheAnimationPortHoldsNeitherTheDataStepsNorTheStop) {
  DemoSimStream sim(200, 20);
  ASSERT_TRUE(sim.Started());
  ScratchFolder folder("flood");
  const auto log = folder.path() / "kinetra.log";
  std::vector<std::string> arguments = {"--offscreen", "--quiet", "--seconds",
                                        "20",          "--log",   log.string()};
  for (const char* port :
       {"NetworkIpAddress=127.0.0.1", "NetworkPort1=", "NetworkPort2=", "NetworkPort3="}) {
    arguments.push_back("--user-data");
    std::string value = std::string("DataPointBufferSettings.") + port;
    if (value.back() == '=') {
      const char which = value[value.size() - 2];
      value += std::to_string(which == '1'   ? sim.AnimationPort()
                              : which == '2' ? sim.RequestPort()
                                             : sim.ReplyPort());
    }
    arguments.push_back(value);
  }
  for (const char* a :
       {"--command", "38719", "--command", "38714", "--pause", "8", "--command", "38715"}) {
    arguments.push_back(a);
  }
  arguments.push_back((SourceDir() / "examples/scenes/demo.xml").string());
  const BusyCore busy;
  BackgroundKinetra kinetra(arguments, folder.path() / "output.txt", {"KT_LOG_LEVEL=info"});
  busy.Pin(kinetra.Pid());
  // The flood starts once the stream runs (the start's command is in the log).
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] { return ReadText(log).find("command 38714 took") != std::string::npos; }, 20))
      << ReadText(log);

  std::atomic<bool> stop_flood{false};
  std::atomic<std::uint64_t> sent{0};
  const auto flood = [&](const char* from) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(sim.AnimationPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 random(7);
    constexpr int kBatch = 64;
    std::vector<std::vector<std::uint8_t>> junk(kBatch);
    std::vector<iovec> io(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    for (int i = 0; i < kBatch; ++i) {
      junk[i].resize(1 + random() % 200);
      for (auto& b : junk[i]) b = static_cast<std::uint8_t>(random());
      io[i] = {junk[i].data(), junk[i].size()};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &to;
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &io[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    while (!stop_flood.load()) {
      const int n = ::sendmmsg(fd, messages.data(), kBatch, 0);
      if (n > 0) sent += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
  };
  std::thread junk(flood, "127.0.0.1");
  std::thread foreign(flood, "127.0.0.2");
  // The Stop, eight seconds after the start was sent (a start can take seconds of those on a
  // busy machine with the sanitizers), comes while the flood goes on (at most 25 s).
  const bool stopped_during_flood = kinetra_testing::WaitFor(
      [&] { return ReadText(log).find("command 38715 took") != std::string::npos; }, 25);
  stop_flood = true;
  junk.join();
  foreign.join();
  EXPECT_TRUE(stopped_during_flood) << ReadText(log);
  EXPECT_GT(sent.load(), 10000u);
  EXPECT_EQ(kinetra.Wait(30), 0) << kinetra.Output();

  const std::string text = ReadText(log);
  const ReceiverSummary s = Summary(text);
  ASSERT_TRUE(s.found) << text;
  EXPECT_GT(s.frames, 0u);
  EXPECT_GT(s.foreign, 0u) << "datagrams of another address are dropped by the reader thread";
  EXPECT_GT(s.rejected + s.out_of_order + s.empty, 0u) << "junk of the simulation's address is "
                                                          "parsed and rejected";
  // The window kept drawing while the flood went on (the reader thread parses the junk; the data
  // steps only move whole frames).
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"((\d+) frames drawn while the data ran)")))
      << text;
  EXPECT_GE(std::stoull(m[1].str()), 2u) << text;
  // And its loop turned: what input waits for is in the log (the bound is the benchmark's).
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(longest time between two turns of the idle loop [0-9.]+ ms)")))
      << text;
}

// The same stream into kinetra on a display whose X server stops answering: the test's own Xvfb
// is stopped (SIGSTOP) for 4 s while the data runs, so the UI thread waits in its calls to the
// server as it would behind a busy or hung X server (the Motion Player and Motion Diagnostics,
// open, are repainted as the data comes, and each repaint waits until the server has the
// picture), then the server goes on (SIGCONT). The reader thread assembles the frames meanwhile:
// none is lost, every number from the first to the last is in the recording.
TEST(DataPathUnderLoad, AnXServerThatStopsAnsweringFor4sLosesNoFrameOfA1kHzStream) {
  if (!kt::testing::PrivateXServer::Available()) GTEST_SKIP() << "no Xvfb here";
  const kt::testing::PrivateXServer server("1280x1024x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  DemoSimStream sim(kStallStreamRate, 60, {"--bodies", "500", "--instruments", "60"});
  ASSERT_TRUE(sim.Started());
  ScratchFolder folder("stopped_x_server");
  const auto log = folder.path() / "kinetra.log";
  std::vector<std::string> arguments = {"--variables", "--seconds", "24", "--log", log.string()};
  for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
    if (!part.empty()) arguments.push_back(part);
  }
  for (const char* part : {"--user-data", "DataPointBufferSettings.MaxSimulationFrames=60000",
                           "--command", "38761", "--command", "38762", "--command", "38719",
                           "--command", "38714", "--pause", "16", "--command", "38715"}) {
    arguments.push_back(part);
  }
  arguments.push_back((SourceDir() / "examples/scenes/demo.xml").string());
  // On the test's own server only (stopping it touches no other program), with a settings
  // folder of its own.
  BackgroundKinetra kinetra(arguments, folder.path() / "output.txt",
                            {"DISPLAY=" + server.Name(), "HOME=" + folder.path().string(),
                             "KT_LOG_LEVEL=info", "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=1"});
  // The data has run for a second and the window shows it: the data rate shows a number.
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] { return kinetra.Output().find("x/s\"") != std::string::npos; }, 90))
      << ReadText(log) << kinetra.Output();
  ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the server's silence, not a wait
  ASSERT_EQ(::kill(server.Pid(), SIGCONT), 0);
  ASSERT_TRUE(kinetra_testing::WaitFor(
      [&] { return ReadText(log).find("command 38715 took") != std::string::npos; }, 90))
      << ReadText(log) << kinetra.Output();
  EXPECT_EQ(kinetra.Wait(120), 0) << kinetra.Output();

  const std::string text = ReadText(log);
  const ReceiverSummary s = Summary(text);
  ASSERT_TRUE(s.found) << text;
  // The window did wait for the server: no picture for most of the 4 s.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(longest time between two ([0-9.]+) ms)")))
      << text;
  EXPECT_GE(std::stod(m[1].str()), 2500.0) << text;
  const double streamed = StreamedSeconds(text);
  ASSERT_GT(streamed, 6.0) << text;
  EXPECT_GT(static_cast<double>(s.frames), 0.8 * kStallStreamRate * streamed) << text;
  EXPECT_EQ(s.lost, 0u) << text;
  ASSERT_GE(s.first, 0) << text;
  EXPECT_EQ(s.skipped, 0u) << text;
  EXPECT_EQ(static_cast<std::uint64_t>(s.last - s.first + 1), s.frames) << text;
}

}  // namespace
}  // namespace scenorama::routing::testing
