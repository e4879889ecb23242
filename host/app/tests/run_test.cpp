// A user's run of kinetra against a streaming simulation (demo-sim), as a user tries it: ending
// it with Ctrl+C or SIGTERM while the data runs, a second Ctrl+C, a simulation that does not
// answer, ports taken by another program, the status line on a terminal, and questions answered
// from the command line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/base/free_port.h"
#include "kt/base/text.h"
#include "kt/res/resources.h"

namespace {

namespace fs = std::filesystem;
using kinetra_testing::BackgroundKinetra;
using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::ReadText;
using kinetra_testing::RunKinetra;
using kinetra_testing::ScratchFolder;
using kinetra_testing::SourceDir;
using kinetra_testing::WaitFor;
using scenorama::routing::testing::DemoSimStream;

std::string DemoScene() { return (SourceDir() / "examples" / "scenes" / "demo.xml").string(); }

// The network settings of kinetra for the ports, as --user-data arguments.
std::vector<std::string> NetworkArguments(int anim, int request, int reply) {
  std::vector<std::string> arguments;
  for (const std::string& setting :
       {std::string("NetworkIpAddress=127.0.0.1"), "NetworkPort1=" + std::to_string(anim),
        "NetworkPort2=" + std::to_string(request), "NetworkPort3=" + std::to_string(reply)}) {
    arguments.push_back("--user-data");
    arguments.push_back("DataPointBufferSettings." + setting);
  }
  return arguments;
}

// Network source (38719), start (38714).
const std::vector<std::string> kStartNetworkSource = {"--command", "38719", "--command", "38714"};

// kinetra streaming demo-sim in the background (the variables show when the data runs).
std::vector<std::string> StreamingRun(const DemoSimStream& sim, std::vector<std::string> extra) {
  std::vector<std::string> arguments = {"--offscreen", "--seconds", "90", "--variables"};
  for (const auto& a : NetworkArguments(sim.AnimationPort(), sim.RequestPort(), sim.ReplyPort())) {
    arguments.push_back(a);
  }
  arguments.insert(arguments.end(), kStartNetworkSource.begin(), kStartNetworkSource.end());
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back(DemoScene());
  return arguments;
}

// The data has run for a second: the data rate shows a number.
bool DataRuns(const BackgroundKinetra& kinetra) {
  return kinetra.Output().find("x/s\"") != std::string::npos;
}

constexpr const char* kRefused =
    "information [Scenorama 499]: The visualisation cannot be closed while the simulation data "
    "runs or is replayed. Stop it first.";
constexpr const char* kStopping = "stopping the simulation data to close (command 38715)";

TEST(KinetraRun, CtrlCAndSigtermEndAStreamingRunInOrder) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    ScratchFolder scratch("run_signal");
    const DemoSimStream sim(50, 120);
    ASSERT_TRUE(sim.Started());
    BackgroundKinetra kinetra(StreamingRun(sim, {}), scratch.path() / "out.txt");
    ASSERT_TRUE(WaitFor([&] { return DataRuns(kinetra); }, 60)) << kinetra.Output();
    const auto signalled = std::chrono::steady_clock::now();
    kinetra.Signal(signal_number);
    ASSERT_EQ(kinetra.Wait(60), 0) << kinetra.Output();
    // Before, the signal was ignored while the data ran and the run went on to its end.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_LT(seconds, 30.0);
    const std::string output = kinetra.Output();
    // The refusal is shown, then the host stops the data and the run ends in order.
    const std::size_t interrupted = output.find("interrupted: ending the run");
    const std::size_t refused = output.find(kRefused);
    const std::size_t stopping = output.find(kStopping);
    const std::size_t ended = output.rfind("idle cycles run");
    ASSERT_NE(interrupted, std::string::npos) << output;
    ASSERT_NE(refused, std::string::npos) << output;
    ASSERT_NE(stopping, std::string::npos) << output;
    ASSERT_NE(ended, std::string::npos) << output;
    EXPECT_LT(interrupted, refused) << output;
    EXPECT_LT(refused, stopping) << output;
    EXPECT_LT(stopping, ended) << output;
    EXPECT_EQ(output.find(kRefused, refused + 1), std::string::npos)
        << "once the data stopped, the component lets the run end: " << output;
  }
}

// File > Exit (57665, as the close box and Alt+F4) while the data streams: the component refuses
// and says why (499); the host asks whether to stop the data and quit. No: the run goes on with
// the data running (a Ctrl+C later still finds it running and stops it). Yes: the data stops and
// the run ends in order at once.
TEST(KinetraRun, ExitWhileTheDataRunsAsksWhetherToStopItAndQuit) {
  const std::string asked = "Stop the simulation data and quit? -> ";
  // The exit is sent once the data runs, however long a busy machine takes to start it.
  const std::vector<std::string> exit_once_the_data_runs = {"--await-data", "60", "--command",
                                                            "57665"};
  {
    SCOPED_TRACE("No");
    ScratchFolder scratch("run_exit_no");
    const DemoSimStream sim(50, 120);
    ASSERT_TRUE(sim.Started());
    std::vector<std::string> extra = exit_once_the_data_runs;
    extra.insert(extra.end(), {"--answer", "messagebox=no"});
    BackgroundKinetra kinetra(StreamingRun(sim, extra), scratch.path() / "out.txt");
    ASSERT_TRUE(
        WaitFor([&] { return kinetra.Output().find("the run goes on") != std::string::npos; }, 90))
        << kinetra.Output();
    kinetra.Signal(SIGINT);
    ASSERT_EQ(kinetra.Wait(60), 0) << kinetra.Output();
    const std::string output = kinetra.Output();
    const std::size_t closed = output.find("the window was closed: ending the run");
    const std::size_t refused = output.find(kRefused);
    const std::size_t no = output.find(asked + "No");
    const std::size_t goes_on = output.find("the run goes on");
    const std::size_t interrupted = output.find("interrupted: ending the run");
    const std::size_t stopping = output.find(kStopping);
    ASSERT_NE(closed, std::string::npos) << output;
    ASSERT_NE(refused, std::string::npos) << output;
    ASSERT_NE(no, std::string::npos) << output;
    ASSERT_NE(interrupted, std::string::npos) << output;
    ASSERT_NE(stopping, std::string::npos) << output;
    EXPECT_LT(closed, refused) << output;
    EXPECT_LT(refused, no) << output;
    EXPECT_LT(no, goes_on) << output;
    // The data was not stopped by the No: the interrupt finds it running, is refused again and
    // stops it.
    EXPECT_LT(goes_on, interrupted) << output;
    EXPECT_NE(output.find(kRefused, interrupted), std::string::npos) << output;
    EXPECT_LT(interrupted, stopping) << output;
    EXPECT_EQ(output.find(asked, no + 1), std::string::npos) << "Ctrl+C asks nothing: " << output;
  }
  {
    SCOPED_TRACE("Yes");
    ScratchFolder scratch("run_exit_yes");
    const DemoSimStream sim(50, 120);
    ASSERT_TRUE(sim.Started());
    std::vector<std::string> extra = exit_once_the_data_runs;
    extra.insert(extra.end(), {"--answer", "messagebox=yes"});
    BackgroundKinetra kinetra(StreamingRun(sim, extra), scratch.path() / "out.txt");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(kinetra.Wait(90), 0) << kinetra.Output();
    // Well before the run's 90 s: the Yes ended it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              80.0);
    const std::string output = kinetra.Output();
    const std::size_t data = output.find("x/s\"");
    const std::size_t closed = output.find("the window was closed: ending the run");
    const std::size_t refused = output.find(kRefused);
    const std::size_t yes = output.find(asked + "Yes");
    const std::size_t stopping = output.find(kStopping);
    const std::size_t ended = output.rfind("idle cycles run");
    ASSERT_NE(data, std::string::npos) << "the data ran before the exit: " << output;
    ASSERT_NE(closed, std::string::npos) << output;
    ASSERT_NE(refused, std::string::npos) << output;
    ASSERT_NE(yes, std::string::npos) << output;
    ASSERT_NE(stopping, std::string::npos) << output;
    ASSERT_NE(ended, std::string::npos) << output;
    EXPECT_LT(data, closed) << output;
    EXPECT_LT(closed, refused) << output;
    EXPECT_LT(refused, yes) << output;
    EXPECT_LT(yes, stopping) << output;
    EXPECT_LT(stopping, ended) << output;
    EXPECT_EQ(output.find("the run goes on"), std::string::npos) << output;
    EXPECT_EQ(output.find(kRefused, refused + 1), std::string::npos)
        << "once the data stopped, the component lets the run end: " << output;
  }
}

// The number of times `part` occurs in `text` from `from` on.
std::size_t CountOf(const std::string& text, const std::string& part, std::size_t from = 0) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// File > Open Scene (57601) while the data streams and the open scene has a change (stacked
// views): the component refuses to close and the host asks first whether to stop the data, then
// whether to save the changes. No to the first keeps the data running and the scene open (File >
// Save writes it, the quit still finds the data running); Yes stops the data, then the scene's
// changes are asked about: Yes saves them, No drops them (the second scene opens), Cancel keeps
// the scene open (File > Save writes it). The run ends with File > Exit (57665).
TEST(KinetraRun, OpeningASceneWhileTheDataRunsAsksToStopItThenToSaveTheChanges) {
  struct Case {
    std::vector<const char*> answers;  // the message boxes' answers, in order
    bool data_stopped_for_open;
    bool first_saved;
    bool second_opened;
  };
  const Case cases[] = {
      // Open: No (File > Save writes the first); the quit: stop the data (Yes).
      {{"no", "yes"}, false, true, false},
      {{"yes", "no"}, true, false, true},
      {{"yes", "yes"}, true, true, true},
      // The scene stays open; File > Save writes it.
      {{"yes", "cancel"}, true, true, false},
  };
  const std::string stop_and_open = "Stop the simulation data and open second.xml? -> ";
  const std::string stop_and_quit = "Stop the simulation data and quit? -> ";
  const std::string save_first = "Save changes to first.xml? -> ";
  const std::string demo = ReadText(DemoScene());
  for (const Case& c : cases) {
    std::string answers;
    for (const char* answer : c.answers) answers += std::string(" ") + answer;
    SCOPED_TRACE("answers:" + answers);
    ScratchFolder scratch("run_open_streaming");
    const fs::path first = scratch.path() / "first.xml";
    const fs::path second = scratch.path() / "second.xml";
    fs::copy_file(DemoScene(), first);
    fs::copy_file(DemoScene(), second);
    const DemoSimStream sim(50, 120);
    ASSERT_TRUE(sim.Started());
    std::vector<std::string> arguments = {"--offscreen", "--seconds", "90", "--variables"};
    for (const auto& a :
         NetworkArguments(sim.AnimationPort(), sim.RequestPort(), sim.ReplyPort())) {
      arguments.push_back(a);
    }
    arguments.insert(arguments.end(), kStartNetworkSource.begin(), kStartNetworkSource.end());
    // Stacked views (a change of the scene); once the data runs: File > Open Scene, File > Save,
    // File > Exit.
    for (const char* a : {"--command", "38706", "--await-data", "60", "--command", "57601",
                          "--command", "57603", "--command", "57665"}) {
      arguments.push_back(a);
    }
    arguments.push_back("--answer");
    arguments.push_back("file=" + second.string());
    for (const char* answer : c.answers) {
      arguments.push_back("--answer");
      arguments.push_back(std::string("messagebox=") + answer);
    }
    arguments.push_back(first.string());
    BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt");
    // The exit ends the run well before its 90 s.
    ASSERT_EQ(kinetra.Wait(80), 0) << kinetra.Output();
    const std::string output = kinetra.Output();
    const std::size_t data = output.find("x/s\"");
    const std::size_t asked = output.find(stop_and_open);
    ASSERT_NE(data, std::string::npos) << output;
    ASSERT_NE(asked, std::string::npos) << output;
    EXPECT_LT(data, asked) << "asked while the data ran\n" << output;
    EXPECT_EQ(CountOf(output, stop_and_open), 1u) << output;
    EXPECT_NE(output.find(kRefused), std::string::npos) << "the component said why\n" << output;
    if (c.data_stopped_for_open) {
      // Stopped, then the change asked about; nothing left running for the quit.
      const std::size_t yes = output.find(stop_and_open + "Yes");
      const std::size_t stopping = output.find("stopping the simulation data", yes);
      const std::size_t save = output.find(save_first, yes);
      ASSERT_NE(yes, std::string::npos) << output;
      ASSERT_NE(stopping, std::string::npos) << output;
      ASSERT_NE(save, std::string::npos) << output;
      EXPECT_LT(stopping, save) << output;
      EXPECT_EQ(output.find(stop_and_quit), std::string::npos) << output;
    } else {
      // Nothing else asked for the open; the quit finds the data running.
      const std::size_t no = output.find(stop_and_open + "No");
      ASSERT_NE(no, std::string::npos) << output;
      const std::size_t quit = output.find(stop_and_quit + "Yes", no);
      ASSERT_NE(quit, std::string::npos) << "the data still ran\n" << output;
      EXPECT_EQ(output.find(save_first), std::string::npos)
          << "File > Save wrote the change before the quit\n"
          << output;
    }
    EXPECT_EQ(CountOf(output, save_first), c.data_stopped_for_open ? 1u : 0u) << output;
    EXPECT_EQ(ReadText(first) != demo, c.first_saved) << output;
    // File > Save wrote the scene that was open then: the second, as it was read (each body
    // once), or the first.
    if (c.second_opened) {
      const std::string saved = ReadText(second);
      for (const char* type : {"<Object type=\"6\">", "<Object type=\"7\">"}) {
        EXPECT_EQ(CountOf(saved, type), CountOf(demo, type)) << type << "\n" << output;
      }
      EXPECT_EQ(CountOf(saved, "(2)<"), 0u) << saved;
    } else {
      EXPECT_EQ(ReadText(second), demo) << "the second scene was not opened\n" << output;
    }
  }
}

TEST(KinetraRun, ASecondCtrlCEndsAtOnceWhileTheFirstWaitsForAHungSimulation) {
  ScratchFolder scratch("run_second_interrupt");
  const DemoSimStream sim(50, 120);
  ASSERT_TRUE(sim.Started());
  BackgroundKinetra kinetra(StreamingRun(sim, {}), scratch.path() / "out.txt");
  ASSERT_TRUE(WaitFor([&] { return DataRuns(kinetra); }, 60)) << kinetra.Output();
  // The simulation hangs: the orderly end waits for its answer to the stop request.
  ASSERT_EQ(::kill(sim.Pid(), SIGSTOP), 0);
  kinetra.Signal(SIGINT);
  ::usleep(100000);
  kinetra.Signal(SIGINT);
  const int exit_code = kinetra.Wait(30);
  ::kill(sim.Pid(), SIGCONT);
  EXPECT_EQ(exit_code, 128 + SIGINT) << kinetra.Output();
  EXPECT_NE(kinetra.Output().find("interrupted again: ending at once"), std::string::npos)
      << kinetra.Output();
}

// Whether the picture shows more than one colour in its top left quarter (the scene, not a
// black or empty pane).
bool ShowsTheScene(const fs::path& file) {
  const std::string bytes = ReadText(file);
  const auto image =
      kt::res::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!image) return false;
  std::set<std::uint32_t> colours;
  for (int y = 2; y < image->height / 2; y += 8) {
    for (int x = 2; x < image->width / 2; x += 8) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                             static_cast<std::size_t>(x)) *
                            4;
      colours.insert(static_cast<std::uint32_t>(image->rgba[i]) << 16 |
                     static_cast<std::uint32_t>(image->rgba[i + 1]) << 8 | image->rgba[i + 2]);
    }
  }
  return colours.size() > 2;
}

TEST(KinetraRun, WithoutASimulationTheSceneIsDrawnTheUserIsToldAndTheRunFails) {
  ScratchFolder scratch("run_no_simulation");
  const int anim = kt::FreeUdpPort();
  const int request = kt::FreeUdpPort();
  const int reply = kt::FreeUdpPort();
  const fs::path log = scratch.path() / "kinetra.log";
  const fs::path shot = scratch.path() / "shot.png";
  std::vector<std::string> arguments = {"--offscreen", "--seconds",    "120",        "--log",
                                        log.string(),  "--screenshot", shot.string()};
  // One view (38709): the new layout wants a frame, which is drawn while the link waits.
  arguments.push_back("--command");
  arguments.push_back("38709");
  for (const auto& a : NetworkArguments(anim, request, reply)) arguments.push_back(a);
  arguments.insert(arguments.end(), kStartNetworkSource.begin(), kStartNetworkSource.end());
  arguments.push_back(DemoScene());
  BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt", {"KT_LOG_LEVEL=info"});
  // Selecting the source asks the simulation for its configuration: one wait of 5 s, in which
  // the scene is drawn. Then the start waits for its reply (three of 5 s), and the user ends the
  // run: the wait ends soon, the user is told why the start failed, and the stream failed.
  const std::string begins = "a component waits inside a call";
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string text = ReadText(log);
        const std::size_t first = text.find(begins);
        return first != std::string::npos && text.find(begins, first + 1) != std::string::npos;
      },
      90))
      << kinetra.Output();
  kinetra.Signal(SIGINT);
  EXPECT_EQ(kinetra.Wait(60), 1) << kinetra.Output();
  const std::string output = kinetra.Output();
  EXPECT_NE(output.find(kt::Format(
                "101]: No simulation answered the start request: it went to 127.0.0.1 port %d, "
                "and the replies were awaited on port %d.",
                request, reply)),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("command 38714 did not start the simulation data"), std::string::npos)
      << output;
  // The waits (5 s for the configuration, up to 15 s for the start) kept the scene drawn; the
  // start's wait ended soon after the interrupt.
  const std::string text = ReadText(log);
  const std::string key = "a component waited ";
  std::vector<double> waits;
  int frames = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    double seconds = 0.0;
    int drawn = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at + key.size(),
                          "%lf s inside a call; %d frames were drawn meanwhile", &seconds, &drawn),
              2)
        << text;
    waits.push_back(seconds);
    frames += drawn;
  }
  ASSERT_GE(waits.size(), 2u) << text;
  EXPECT_GT(waits.front(), 4.5) << "the configuration's wait: " << text;
  EXPECT_LT(waits.back(), 10.0) << "the start's wait, ended by the interrupt: " << text;
  EXPECT_GT(frames, 0) << text;
  EXPECT_TRUE(ShowsTheScene(shot)) << output;
}

// A UDP port held by "another program" (this test) while it lives.
class HeldPort {
 public:
  explicit HeldPort(int port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(KinetraRun, APortTakenByAnotherProgramIsToldAndTheStreamingRunFails) {
  struct Case {
    bool animation;  // else the control replies' port
    const char* use;
  };
  for (const Case c : {Case{true, "animation data"}, Case{false, "control replies"}}) {
    SCOPED_TRACE(c.use);
    const DemoSimStream sim(50, 60);
    ASSERT_TRUE(sim.Started());
    const int port = c.animation ? sim.AnimationPort() : sim.ReplyPort();
    const HeldPort held(port);
    ASSERT_TRUE(held.Bound());
    ScratchFolder scratch("run_port");
    std::vector<std::string> arguments = {"--offscreen", "--seconds", "120"};
    for (const auto& a :
         NetworkArguments(sim.AnimationPort(), sim.RequestPort(), sim.ReplyPort())) {
      arguments.push_back(a);
    }
    arguments.insert(arguments.end(), kStartNetworkSource.begin(), kStartNetworkSource.end());
    arguments.push_back(DemoScene());
    BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt");
    const std::string failed = "command 38714 did not start the simulation data";
    ASSERT_TRUE(WaitFor([&] { return kinetra.Output().find(failed) != std::string::npos; }, 90))
        << kinetra.Output();
    kinetra.Signal(SIGINT);
    EXPECT_EQ(kinetra.Wait(60), 1) << kinetra.Output();
    const std::string output = kinetra.Output();
    // A message of the point that names the port and the system's reason.
    const std::size_t message = output.find("error [Simulation Data Points 100]: ");
    ASSERT_NE(message, std::string::npos) << output;
    const std::string line = output.substr(message, output.find('\n', message) - message);
    EXPECT_NE(
        line.find(kt::Format("port %d (%s) cannot be used: Address already in use", port, c.use)),
        std::string::npos)
        << output;
  }
}

// kinetra on a pseudo terminal: everything it wrote there.
std::string RunOnTerminal(const std::vector<std::string>& given) {
  const std::vector<std::string> arguments = kinetra_testing::WithOwnPorts(given);
  const std::string program = (kt::ExecutableFolder() / "kinetra").string();
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return output;
}

TEST(KinetraRun, OnATerminalAStatusLineAtMostOnceASecondAndNoVariablesUnlessAsked) {
  const std::string output = RunOnTerminal({"--offscreen", "--seconds", "4", DemoScene()});
  ASSERT_NE(output.find("idle cycles run"), std::string::npos) << output;
  // Status lines: rewritten in place (back to the line's start, cleared), each beginning with
  // the run's time in whole seconds; at most one a second.
  std::vector<int> times;
  for (std::size_t at = output.find("\r\033[K"); at != std::string::npos;
       at = output.find("\r\033[K", at + 1)) {
    int seconds = 0;
    int length = 0;
    if (std::sscanf(output.c_str() + at + 4, "%d%n", &seconds, &length) == 1 &&
        output.compare(at + 4 + static_cast<std::size_t>(length), 2, " s") == 0) {
      times.push_back(seconds);
    }
  }
  ASSERT_FALSE(times.empty()) << output;
  EXPECT_LE(static_cast<int>(times.size()), times.back() + 1)
      << "at most once a second: " << output;
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]) << output;
  EXPECT_EQ(output.find("variable "), std::string::npos) << output;
  // The scene graph library's notices go to the log, not to the terminal.
  EXPECT_EQ(output.find("ContextID"), std::string::npos) << output;
  EXPECT_EQ(output.find("contextID"), std::string::npos) << output;
}

// The component's questions reach the command line's answers: an experiment older than 2.3.0
// asks whether to convert it (question 510). Yes converts it (its next save stores it in the
// current form); No (also the default without an answer) leaves it unopened. Each is printed with
// the answer taken.
TEST(KinetraRun, AQuestionOfTheComponentIsAnsweredFromTheCommandLineYesAndNo) {
  const std::string question =
      "question [Scenorama 510]: The experiment was made with a version older than 2.3.0. "
      "Convert it to the current version? -> ";
  struct Case {
    const char* answer;
    const char* printed;
    const char* then;
  };
  const Case cases[] = {
      {" --answer messagebox=yes --save", "Yes",
       "information [Scenorama 511]: The experiment is converted"},
      {" --answer messagebox=no", "No",
       "information [Scenorama 512]: The experiment was not converted and is not opened."},
      {"", "No", "information [Scenorama 512]: The experiment was not converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScratchFolder scratch("run_question");
    const fs::path project = scratch.CopyOfExampleProject();
    const fs::path file = project / "kinetra-project.xml";
    std::string text = ReadText(file);
    const std::string current = "name=\"3.0.0\" path=\"3.0.0\"";
    const std::size_t at = text.find(current);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, current.size(), "name=\"2.2.0\" path=\"2.2.0\"");
    std::ofstream(file, std::ios::binary) << text;
    const ProcessResult run =
        RunKinetra("--offscreen --quiet --cycles 3 --project " + Quoted(project) + c.answer);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(question + c.printed + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.then), std::string::npos) << run.output;
    // Converted and saved: the experiment now carries the current version.
    const bool converted = std::string(c.printed) == "Yes";
    EXPECT_EQ(ReadText(file).find("2.2.0") == std::string::npos, converted) << ReadText(file);
  }
}

}  // namespace
