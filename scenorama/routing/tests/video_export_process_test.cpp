// The video export end to end in the stand-in host: demo-sim streams into kinetra, the source is
// stopped once its buffer has filled, and "Export Video..." is answered as a user would (end
// frame, size, codec, file name, Generate). The AVI file holds the requested frames at the
// requested size, read back with ffprobe where it is installed, else from the file's own headers.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "ffmpeg_probe.h"
#include "kt/base/dynlib.h"
#include "kt/base/free_port.h"
#include "kt/res/resources.h"

namespace scenorama::routing::testing {
namespace {

struct AviHeader {
  bool ok = false;
  std::uint32_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string handler;
};

std::uint32_t Read32(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The main AVI header's frame count and size, and the video stream's handler.
AviHeader ReadAviHeader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AviHeader header;
  if (bytes.size() < 256 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "AVI ", 4) != 0) {
    return header;
  }
  const std::string text(bytes.begin(), bytes.begin() + 256);
  const std::size_t avih = text.find("avih");
  const std::size_t strh = text.find("strh");
  if (avih == std::string::npos || strh == std::string::npos) return header;
  header.frames = Read32(bytes, avih + 8 + 16);
  header.width = Read32(bytes, avih + 8 + 32);
  header.height = Read32(bytes, avih + 8 + 36);
  header.handler = text.substr(strh + 8 + 4, 4);
  header.ok = true;
  return header;
}

TEST(VideoExportProcess, KinetraExportsTheReplayedBufferToAnAviFile) {
  const DemoSimStream sim(100, 120);
  ASSERT_TRUE(sim.Started());
  const std::filesystem::path folder = kt::video::testing::MakeTempFolder("kt-video-process");
  const std::filesystem::path avi = folder / "replay.avi";
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::string scene =
      std::string(source != nullptr ? source : ".") + "/examples/scenes/demo.xml";
  // Network source (38719), start (38714); two seconds after the data runs (however long a
  // busy machine takes to start it) stop (38715) and export (38900):
  // end frame 30, 320 x 240, the second codec (Motion JPEG), the file, Generate; then File >
  // Exit ends the run.
  const std::string output = RunKinetra(
      "--offscreen --seconds 120" + sim.KinetraNetworkOptions() +
      " --command 38719 --command 38714 --await-data 90 --pause 2 --command 38715" +
      " --command 38900 --command 57665" + " --answer 'file=" + avi.string() + "'" +
      " --answer 'dialog=6623:6611=30;6612=320;6613=240;6614#1;6200;6201' '" + scene + "'");
  EXPECT_NE(output.find("command 38900 sent"), std::string::npos) << output;
  ASSERT_TRUE(std::filesystem::exists(avi)) << output;

  const AviHeader header = ReadAviHeader(avi);
  ASSERT_TRUE(header.ok);
  // demo-sim's stream carries time stamps, so the export steps by replay time: data frames 0 to
  // 30 of a 100 Hz stream span 0.3 s, eight video frames at 25 a second (a few more when the
  // buffer missed frames of the stream on a loaded machine).
  EXPECT_GE(header.frames, 8u);
  EXPECT_LE(header.frames, 12u);
  EXPECT_EQ(header.width, 320u);
  EXPECT_EQ(header.height, 240u);
  EXPECT_EQ(header.handler, "MJPG");
  if (kt::video::testing::HaveFfmpeg()) {
    const auto probe = kt::video::testing::ProbeVideo(avi);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.frames, static_cast<int>(header.frames));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_EQ(probe.codec, "mjpeg");
  }
  std::filesystem::remove_all(folder);
}

// The first processor this process may run on.
int FirstProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) return cpu;
  }
  return 0;
}

// Busy processes (a loop each) on one processor, ended with the object.
class BusyProcesses {
 public:
  BusyProcesses(int count, int processor) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processor, &set);
        sched_setaffinity(0, sizeof set, &set);
        execlp("sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (const pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// The README's command for a video of the replayed buffer works as it stands, also on a busy
// machine: it took the export's end frame from a number (200) that a loaded machine did not
// record in the pause (the export was refused, "You must enter a value between 1 and 138.",
// without saying that it meant the end frame); it takes the last recorded frame now. Run from
// the source folder with the test's build in place of build/test, on one processor with three
// busy processes beside it (there the command as it was recorded 16 to 192 frames).
TEST(VideoExportProcess, TheReadmeVideoCommandWorksBesideBusyProcesses) {
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::filesystem::path root = source != nullptr ? source : ".";
  std::ifstream in(root / "README.md");
  std::string line;
  std::string commands;
  bool found = false;
  while (std::getline(in, line)) {
    if (!found) {
      found = line.find("A video of the replayed buffer") != std::string::npos;
      continue;
    }
    if (line.rfind("    ", 0) == 0) {
      commands += line.substr(4) + "\n";
    } else if (!commands.empty()) {
      break;
    }
  }
  ASSERT_FALSE(commands.empty()) << "the README's video command";
  const std::filesystem::path folder = kt::video::testing::MakeTempFolder("kt-video-readme");
  const std::filesystem::path avi = folder / "replay.avi";
  const auto replace_all = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = commands.find(from); at != std::string::npos;
         at = commands.find(from, at + to.size())) {
      commands.replace(at, from.size(), to);
    }
  };
  replace_all("build/test/bin/", "'" + kt::ExecutableFolder().string() + "'/");
  replace_all("/tmp/replay.avi", avi.string());
  ASSERT_NE(commands.find(avi.string()), std::string::npos) << commands;
  // The command's ports (demo-sim's defaults) are the machine's: a run of this test beside
  // another (or beside a demo) streams over free ports of its own instead.
  const std::array<std::string, 3> ports = {std::to_string(kt::FreeUdpPort()),
                                            std::to_string(kt::FreeUdpPort()),
                                            std::to_string(kt::FreeUdpPort())};
  ASSERT_NE(commands.find("/demo-sim --rate"), std::string::npos) << commands;
  replace_all("/demo-sim --rate", "/demo-sim --anim-port " + ports[0] + " --request-port " +
                                      ports[1] + " --reply-port " + ports[2] + " --rate");
  for (int i = 0; i < 3; ++i) {
    const std::string setting = "NetworkPort" + std::to_string(i + 1) + "=";
    const std::string port = std::to_string(50101 + i);
    ASSERT_NE(commands.find(setting + port), std::string::npos) << commands;
    replace_all(setting + port, setting + ports[static_cast<std::size_t>(i)]);
  }
  // The commands, then demo-sim (started in the background by them) is ended; kinetra's exit
  // code is the script's.
  const std::filesystem::path script = folder / "readme.sh";
  std::ofstream(script) << "cd '" << root.string() << "'\n"
                        << commands << "status=$?\nkill %1 2>/dev/null\nwait\nexit $status\n";
  int exit_code = -1;
  std::string output;
  {
    // The command's processes (demo-sim and kinetra) share one processor with three busy ones.
    const int processor = FirstProcessor();
    const BusyProcesses busy(3, processor);
    const std::string command =
        "taskset -c " + std::to_string(processor) + " bash '" + script.string() + "' 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      std::array<char, 4096> buffer{};
      while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        output += buffer.data();
      }
      const int status = pclose(pipe);
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  EXPECT_EQ(exit_code, 0) << commands << output;
  EXPECT_NE(output.find("progress Video Generation: "), std::string::npos) << output;
  EXPECT_EQ(output.find("no video was written"), std::string::npos) << output;
  const AviHeader header = ReadAviHeader(avi);
  ASSERT_TRUE(header.ok) << output;
  EXPECT_GT(header.frames, 0u);
  EXPECT_EQ(header.handler, "MJPG");
  std::filesystem::remove_all(folder);
}

// The picture of a PNG file as RGB rows, top row first (kinetra's screenshots).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

Picture ReadScreenshot(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  Picture picture;
  if (bytes.empty()) return picture;
  const std::optional<kt::res::Image> image = kt::res::DecodePng(bytes.data(), bytes.size());
  if (!image) return picture;
  picture.width = image->width;
  picture.height = image->height;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    picture.rgb.insert(picture.rgb.end(), image->rgba.begin() + static_cast<std::ptrdiff_t>(i),
                       image->rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  return picture;
}

// The share of the pixels of a video frame (BGR, top row first, w x h) that differ by more than
// a little from the picture's pixels at (x0, y0).
double DifferingShare(const std::vector<std::uint8_t>& bgr, int w, int h, const Picture& picture,
                      int x0, int y0) {
  int differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* v = bgr.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      const std::uint8_t* p =
          picture.rgb.data() + (static_cast<std::size_t>(y + y0) * picture.width + x + x0) * 3;
      const int d = std::max({std::abs(v[2] - p[0]), std::abs(v[1] - p[1]), std::abs(v[0] - p[2])});
      differing += d > 24 ? 1 : 0;
    }
  }
  return static_cast<double>(differing) / (w * h);
}

// The exported frame is the picture the view shows at that replay time: the first frame of an
// uncompressed export of the pane's own size equals the pane in a screenshot taken after the
// replay was put back on the first frame; and the frames change from one to the next as the
// vehicle (the driver's view rides on it) moves.
TEST(VideoExportProcess, TheFramesAreWhatTheViewShowsAndChangeAsTheVehicleMoves) {
  if (!kt::video::testing::HaveFfmpeg()) GTEST_SKIP() << "install ffmpeg";
  const DemoSimStream sim(100, 45);
  ASSERT_TRUE(sim.Started());
  const std::filesystem::path folder = kt::video::testing::MakeTempFolder("kt-video-pixels");
  const std::filesystem::path avi = folder / "replay.avi";
  const std::filesystem::path shot = folder / "first.png";
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::string scene =
      std::string(source != nullptr ? source : ".") + "/examples/scenes/demo.xml";
  // Pane 1 (the driver's view) of the 800 x 600 scene window is 400 x 300 at (1, 1): the export
  // records it at that size, uncompressed (the codec list's first entry); then the first frame
  // (38745) and the screenshot.
  int exit_code = -1;
  const std::string output = RunKinetra(
      "--offscreen --seconds 40" + sim.KinetraNetworkOptions() +
          " --command 38719 --command 38714 --await-data 30 --pause 2 --command 38715" +
          " --command 38900" + " --answer 'file=" + avi.string() + "'" +
          " --answer 'dialog=6623:6611=100;6612=400;6613=300;6614#0;6200;6201'" +
          " --pause 1 --command 38745 --screenshot '" + shot.string() + "' '" + scene + "'",
      &exit_code);
  ASSERT_EQ(exit_code, 0) << output;
  EXPECT_NE(output.find("progress Video Generation: "), std::string::npos) << output;
  EXPECT_NE(output.find("progress Video Generation: 100 of 100, done"), std::string::npos)
      << output;
  const auto probe = kt::video::testing::ProbeVideo(avi);
  ASSERT_TRUE(probe.ok) << probe.error << "\n" << output;
  EXPECT_EQ(probe.codec, "rawvideo");
  ASSERT_EQ(probe.width, 400);
  ASSERT_EQ(probe.height, 300);
  ASSERT_GE(probe.frames, 8);
  const Picture picture = ReadScreenshot(shot);
  ASSERT_EQ(picture.width, 800) << output;
  const std::vector<std::uint8_t> first = kt::video::testing::DecodeFrame(avi, 0);
  ASSERT_EQ(first.size(), 400u * 300u * 3u);
  EXPECT_LT(DifferingShare(first, 400, 300, picture, 1, 1), 0.01)
      << "the first frame is the pane's picture at the first replay time";
  // A frame whose replay time found no newer data frame (the stream missed frames on a loaded
  // machine) repeats the one before: most pairs differ, not every one. The frames are exact
  // (uncompressed, and the renderer draws the same scene the same way), so every differing pixel
  // is a change of the picture. The ground seen from the vehicle moves in thousands of pixels
  // from one frame to the next, wherever on the course the recording began (on some stretches
  // the grass in view has little contrast and shifts by a few levels only); the instruments
  // alone change a few hundred.
  int changed = 0;
  const int pairs = std::min(10, probe.frames - 1);
  std::vector<std::uint8_t> previous = first;
  std::string differing_pixels;  // per pair, for the failure's message
  for (int i = 1; i <= pairs; ++i) {
    const std::vector<std::uint8_t> frame = kt::video::testing::DecodeFrame(avi, i);
    ASSERT_EQ(frame.size(), first.size()) << i;
    int differing = 0;
    for (std::size_t k = 0; k < frame.size(); k += 3) {
      differing += frame[k] != previous[k] || frame[k + 1] != previous[k + 1] ||
                           frame[k + 2] != previous[k + 2]
                       ? 1
                       : 0;
    }
    changed += differing > 2000 ? 1 : 0;  // the view moved, not only the instruments
    differing_pixels += " " + std::to_string(differing);
    previous = frame;
  }
  EXPECT_GE(changed, pairs * 7 / 10)
      << "the frames show the vehicle further on; pixels changed from frame to frame:"
      << differing_pixels << "; " << probe.frames << " frames in " << folder << "\n"
      << output;
  // The files stay for a look when the pictures were not as expected.
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder);
}

// An export that was asked for and wrote nothing says why, and kinetra ends with exit code 1.
// Without an active data point the command is disabled and not sent; with data, an export whose
// dialog was closed without a file (Generate stays unavailable) says it was cancelled.
TEST(VideoExportProcess, AnExportThatWritesNothingSaysWhyAndFails) {
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::string scene =
      std::string(source != nullptr ? source : ".") + "/examples/scenes/demo.xml";
  int exit_code = -1;
  std::string output =
      RunKinetra("--offscreen --seconds 1.5 --command 38900 '" + scene + "'", &exit_code);
  EXPECT_EQ(exit_code, 1) << output;
  EXPECT_NE(output.find("command 38900 is disabled and was not sent"), std::string::npos) << output;

  // The data runs for a second before it is stopped (the export is disabled without frames);
  // File > Exit ends the run after the export.
  const DemoSimStream sim(100, 200);
  ASSERT_TRUE(sim.Started());
  exit_code = -1;
  output = RunKinetra("--offscreen --seconds 120" + sim.KinetraNetworkOptions() +
                          " --command 38719 --command 38714 --await-data 90 --pause 1" +
                          " --command 38715 --command 38900 --command 57665 --answer file=cancel" +
                          " --answer 'dialog=6623:6611=20;6200;6201' '" + scene + "'",
                      &exit_code);
  EXPECT_EQ(exit_code, 1) << output;
  EXPECT_NE(output.find("kinetra: no video was written: the export was cancelled"),
            std::string::npos)
      << output;

  // An end frame beyond the recording is refused, and the line says which field held what
  // (the dialog's own box said only "You must enter a value between 1 and 138.").
  const std::filesystem::path folder = kt::video::testing::MakeTempFolder("kt-video-refused");
  exit_code = -1;
  output = RunKinetra("--offscreen --seconds 120" + sim.KinetraNetworkOptions() +
                          " --command 38719 --command 38714 --await-data 90 --pause 1" +
                          " --command 38715 --command 38900 --command 57665" +
                          " --answer 'file=" + (folder / "x.avi").string() + "'" +
                          " --answer 'dialog=6623:6614#1;6611=99999;6200;6201' '" + scene + "'",
                      &exit_code);
  EXPECT_EQ(exit_code, 1) << output;
  EXPECT_NE(output.find("no video was written: the end frame \"99999\": You must enter a value "
                        "between 1 and "),
            std::string::npos)
      << output;
  EXPECT_FALSE(std::filesystem::exists(folder / "x.avi")) << output;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace scenorama::routing::testing
