// The whole data path over loopback: demo-sim streams its vehicle through the network plug-in
// into the router, whose receiver poses a scene; the buffer is stored into a motion data file
// through the file plug-in, opened again as the source and stepped through. Every pose the scene
// received live comes back bit for bit at its time stamp, and every stored pose is demo-sim's
// pose at the frame's time stamp.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <algorithm>
#include <optional>

#include "kt/base/free_port.h"
#include "demo_scene.h"
#include "demo_sim_process.h"
#include "kt/base/io_watch.h"
#include "kt/base/text.h"
#include "kt/host/host.h"
#include "kt/res/resources.h"
#include "routing_fixture.h"
#include "scenorama/access/message_handler.h"

namespace scenorama::routing::testing {
namespace {

namespace fs = std::filesystem;
constexpr int kBodies = 5;  // the vehicle and its four wheels
using Poses = std::array<osg::Matrixd, kBodies>;

int FreePort() { return kt::FreeUdpPort(); }

// demo-sim's pose of body b at time t as the scene graph holds it (the transposed row-major
// pose: rotation transposed, position in the bottom row).
osg::Matrixd Expected(const demo::DemoScene& scene, double t, int b) {
  std::vector<float> p;
  scene.Poses(t, p);
  const float* q = p.data() + 12 * b;
  osg::Matrixd m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m(c, r) = q[3 * c + r];
  }
  m(3, 0) = q[9];
  m(3, 1) = q[10];
  m(3, 2) = q[11];
  return m;
}

// Records the time stamp of the frame the listeners were last told of.
class TimeListener : public VhCSimulationDataChangeObject {
 public:
  void OnNewFrame(const std::string&, VhCSimulationDataFrame* frame, std::uint32_t,
                  const double*) override {
    stamp = frame != nullptr ? frame->GetTimestamp() : -1.0;
  }
  double stamp = -1.0;
};

class DataPathLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    GetScenoramaMessageHandler()->Initialize(nullptr);
    path_ = (fs::temp_directory_path() / ("kt_loopback_" + std::to_string(::getpid()) + ".mdf"))
                .string();
    for (int b = 0; b < kBodies; ++b) {
      scene_.groups[0].push_back(std::make_unique<FakeBody>(b));
    }
    scenorama::routing::SetReceiverSceneProvider([this] { return &scene_; });
  }
  void TearDown() override {
    if (sim_ > 0) {
      ::kill(sim_, SIGTERM);
      int status = 0;
      ::waitpid(sim_, &status, 0);
    }
    scenorama::routing::SetReceiverSceneProvider(nullptr);
    GetScenoramaMessageHandler()->Shutdown();
    kt::host::ResetHost();
    fs::remove(path_);
  }
  Poses Current() {
    Poses poses;
    for (int b = 0; b < kBodies; ++b) poses[b] = scene_.groups[0][b]->matrix;
    return poses;
  }

  FakeScene scene_;
  std::string path_;
  pid_t sim_ = -1;
};

TEST_F(DataPathLoopbackTest, ADemoSimDriveStoredAndReplayedGivesThePosesBack) {
  const int anim = FreePort();
  const int request = FreePort();
  const int reply = FreePort();
  auto settings = kt::host::PublishDataPointBufferSettings();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(kt::host::SetNetworkSettings(anim, request, reply, "127.0.0.1"));
  sim_ = StartDemoSim({"--anim-port", std::to_string(anim), "--request-port",
                       std::to_string(request), "--reply-port", std::to_string(reply), "--rate",
                       "200", "--duration", "30"});
  ASSERT_GT(sim_, 0);

  scenorama::routing::PlugInSet plugins;
  plugins.modules = {"ReelfeedU.dll", "", "WirefeedU.dll", "", "", ""};
  plugins.folder = kt::ExecutableFolder();
  VhCSimulationDataController controller(plugins);
  VhCSimulationDataReceiver receiver(&controller);
  controller.AddReceiver(&receiver);
  TimeListener listener;
  controller.AddListener(&listener);
  ASSERT_TRUE(controller.ActivateDataPoint("Network"));

  // The simulation answers the configuration request once it runs.
  kt::Clock& clock = kt::GetClock();
  const double deadline = clock.MonotonicSeconds() + 20.0;
  std::string bodies;
  while (!controller.GetActiveDataPoint()->GetBodies(&bodies, 1) &&
         clock.MonotonicSeconds() < deadline) {
    clock.Sleep(100);
  }
  ASSERT_EQ(bodies.substr(0, 33), "Vehicle|WheelFL|WheelFR|WheelRL|W");
  controller.StartSimulation();
  ASSERT_TRUE(controller.IsRunning());
  // demo-sim declares its stream track-safe; a network stream is then conditionally safe (it may
  // be recorded into tracks, with a warning).
  EXPECT_EQ(controller.GetActiveTrackSafety(), SimulationDataPoints::TRACK_CONDITIONALLY_SAFE);

  // The live drive: the poses the scene received at each distributed frame's time stamp.
  std::map<double, Poses> live;
  while (live.size() < 60 && clock.MonotonicSeconds() < deadline) {
    kt::PollIoWatches();
    listener.stamp = -1.0;
    if (controller.Step() == 1 && listener.stamp >= 0.0) live[listener.stamp] = Current();
    clock.Sleep(5);
  }
  controller.StopSimulation();
  ASSERT_GE(live.size(), 60u) << "frames arrived over loopback";
  ASSERT_GE(controller.GetActiveFrameCount(), live.size());

  // Stored through the file plug-in and opened again as the source.
  ASSERT_EQ(controller.GetRouter()->StoreBufferToFile("MDF", path_), 1);
  ASSERT_TRUE(controller.ActivateDataPoint("File"));
  ASSERT_EQ(controller.GetActiveDataPoint()->SetChannelProperties("MDF", path_, 1, 0), 1);

  // Stepped through: every frame is demo-sim's drive at its time stamp, and every live pose
  // comes back exactly.
  const demo::DemoScene demo_scene(5, 13);
  std::map<double, Poses> replayed;
  // (The frames carry their time stamps; the buffer replays by position.)
  listener.stamp = -1.0;
  ASSERT_EQ(controller.ShowFirstFrame(""), 1);
  do {
    ASSERT_GE(listener.stamp, 0.0);
    replayed[listener.stamp] = Current();
  } while (controller.GetRouter()->ShowNextBufferedFrame("") == 1 &&
           replayed.size() < controller.GetActiveFrameCount() + 1);
  EXPECT_EQ(replayed.size(), controller.GetActiveFrameCount());
  for (const auto& [t, poses] : replayed) {
    for (int b = 0; b < kBodies; ++b) {
      const osg::Matrixd expected = Expected(demo_scene, t, b);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          if (i == 3 && j == 3) continue;  // the receiving body forces it to 1
          ASSERT_NEAR(poses[b](i, j), expected(i, j), 1e-4)
              << "body " << b << " at " << t << " element " << i << "," << j;
        }
      }
    }
  }
  for (const auto& [t, poses] : live) {
    auto it = replayed.find(t);
    ASSERT_NE(it, replayed.end()) << "live frame at " << t;
    for (int b = 0; b < kBodies; ++b) EXPECT_EQ(it->second[b], poses[b]) << t << " body " << b;
  }
  controller.RemoveListener(&listener);
  controller.RemoveReceiver(&receiver);
}

// The screenshots kinetra wrote as stem-N.png, by N.
std::map<unsigned, fs::path> Screenshots(const fs::path& folder) {
  std::map<unsigned, fs::path> shots;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("shot-", 0) != 0 || entry.path().extension() != ".png") continue;
    if (auto n = kt::ParseUInt32(name.substr(5, name.size() - 9))) shots[*n] = entry.path();
  }
  return shots;
}

std::optional<kt::res::Image> ReadPng(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return kt::res::DecodePng(bytes.data(), bytes.size());
}

// demo-sim into the stand-in host: kinetra selects the network source and starts it, the data
// path steps at the simulation's rate and the vehicle drives through the views. Fifteen seconds
// of run, a picture every 60 idle cycles (data steps take idle cycles of their own, so a busy
// machine draws fewer): a loaded machine (a sanitizer build among parallel tests) first compiles
// the four panes' shaders for seconds, and still steps the data for well over a second.
TEST(DataPathProcess, KinetraStreamsDemoSim) {
  const fs::path shots =
      fs::temp_directory_path() / ("kt-datapath-process-" + std::to_string(::getpid()));
  fs::remove_all(shots);
  fs::create_directories(shots);
  const DemoSimStream sim(100, 34);
  ASSERT_TRUE(sim.Started());
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::string scene =
      std::string(source != nullptr ? source : ".") + "/examples/scenes/demo.xml";
  const std::string output =
      RunKinetra("--offscreen --seconds 25 --variables" + sim.KinetraNetworkOptions() +
                 " --screenshot '" + (shots / "shot.png").string() +
                 "' --screenshot-every 60 --command 38719 --command 38714 '" + scene + "'");
  EXPECT_NE(output.find("command 38714 sent"), std::string::npos) << output;
  // The data rate appears once a second of data steps has passed.
  const std::size_t rate = output.find("variable DaqPerSecond = \"DAQ: ");
  ASSERT_NE(rate, std::string::npos) << output;
  EXPECT_NE(output.find("x/s", rate), std::string::npos) << output;

  // The vehicle drove while the pictures were taken: some picture differs from the one before
  // it. (Not the last two: on a busy machine the data can start late or the last pictures
  // fall between two frames; what is checked is that the stream moved the scene at all.)
  const std::map<unsigned, fs::path> pictures = Screenshots(shots);
  ASSERT_GE(pictures.size(), 2u) << output;
  std::size_t most_changed = 0;
  std::size_t pixels = 0;
  std::optional<kt::res::Image> before;
  for (const auto& [number, file] : pictures) {
    std::optional<kt::res::Image> picture = ReadPng(file);
    ASSERT_TRUE(picture) << file;
    if (before && before->rgba.size() == picture->rgba.size()) {
      std::size_t changed = 0;
      for (std::size_t i = 0; i + 3 < picture->rgba.size(); i += 4) {
        if (std::memcmp(&picture->rgba[i], &before->rgba[i], 3) != 0) ++changed;
      }
      most_changed = std::max(most_changed, changed);
      pixels = picture->rgba.size() / 4;
    }
    before = std::move(picture);
  }
  EXPECT_GT(most_changed, pixels / 1000)
      << "pixels changed between two pictures taken one after the other\n"
      << output;
  fs::remove_all(shots);
}

}  // namespace
}  // namespace scenorama::routing::testing
