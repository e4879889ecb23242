// A track recorded, stored, reloaded and replayed in the stand-in host, as a user would do it.
// The demo project's scene has the track "Reference run", which follows the simulation (its
// data source is the simulation, auto update on, 0.5 s time offset); the user has given it a
// clone of the Car. First run: demo-sim streams into kinetra, the source is stopped (the track
// takes the recorded buffer) and the project is saved: the save asks to store the track's
// buffer, answered "Yes" and a file name. Second run: the saved experiment is opened again, the
// track reads its file, demo-sim streams anew and the clone replays the recording beside the live
// car, 0.5 s behind it.
//
// Checked from outside the process: the stored file read back through the file plug-in holds
// demo-sim's drive at its frames' time stamps; the saved scene names the file; after the replay
// the clone stands where the recording had the car at the live car's time less the offset (the
// clone's position from the log, the live car's from the saved scene).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/base/free_port.h"
#include "reelfeed.h"

namespace scenorama::routing::testing {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::ReadText;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;

constexpr double kRate = 50.0;        // demo-sim's frames a second
constexpr double kTrackOffset = 0.5;  // the demo scene's track "Reference run"
constexpr const char* kCarId = "{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E41}";

struct Position {
  double x = 0, y = 0, z = 0;
};

double Distance(const Position& a, const Position& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

// demo-sim's vehicle (body 0) at time t.
Position DemoVehicle(const demo::DemoScene& scene, double t) {
  std::vector<float> poses;
  scene.Poses(t, poses);
  return {poses[9], poses[10], poses[11]};
}

// The text of the stored object with the internal id `id`, or "".
std::string StoredObject(const std::string& scene, const std::string& id) {
  const std::size_t at = scene.find(id + "</Attribute>");
  if (at == std::string::npos) return "";
  const std::size_t begin = scene.rfind("<Object", at);
  const std::size_t end = scene.find("</Object>", at);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return scene.substr(begin, end - begin);
}

// The value of attribute `name` in a stored object's text.
std::optional<std::string> AttributeOf(const std::string& object, const std::string& name) {
  const std::size_t at = object.find("name=\"" + name + "\"");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t open = object.find('>', at);
  if (open == std::string::npos || object[open - 1] == '/') return std::string();
  const std::size_t close = object.find("</Attribute>", open);
  if (close == std::string::npos) return std::nullopt;
  return object.substr(open + 1, close - open - 1);
}

// The user's clone of the Car in the track "Reference run" (track id 1), as the scene stores
// a clone made by dropping the body on the track in the navigator. Dyed, to tell it apart.
std::string CarCloneObject() {
  return std::string(
             "  <Object type=\"7\">\n"
             "    <Attribute name=\"internal_id\" type=\"string\">"
             "{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E71}</Attribute>\n"
             "    <Attribute name=\"name\" type=\"string\">Car</Attribute>\n"
             "    <Attribute name=\"object_type\" type=\"int\">7</Attribute>\n"
             "    <Attribute name=\"file_path\" type=\"string\">"
             "%Varnholt_Objects%\\Vehicles\\$car\\car.dae</Attribute>\n"
             "    <Attribute name=\"position\" type=\"floatTupel3\">0 0 0</Attribute>\n"
             "    <Attribute name=\"rotation\" type=\"floatTupel3\">0 0 0</Attribute>\n"
             "    <Attribute name=\"scale\" type=\"floatTupel3\">1 1 1</Attribute>\n"
             "    <Attribute name=\"visible\" type=\"int\">1</Attribute>\n"
             "    <Attribute name=\"transparency\" type=\"float\">0</Attribute>\n"
             "    <Attribute name=\"render_mode\" type=\"int\">1</Attribute>\n"
             "    <Attribute name=\"selectable\" type=\"int\">1</Attribute>\n"
             "    <Attribute name=\"fixed_to_world\" type=\"int\">0</Attribute>\n"
             "    <Attribute name=\"simulation_data_index\" type=\"string\">Car</Attribute>\n"
             "    <Attribute name=\"simulation_data_stream\" type=\"int\">0</Attribute>\n"
             "    <Attribute name=\"center\" type=\"floatTupel3\">0 0 0</Attribute>\n"
             "    <Attribute name=\"dye_enabled\" type=\"int\">1</Attribute>\n"
             "    <Attribute name=\"dye_color\" type=\"intTupel3\">220 40 40</Attribute>\n"
             "    <Attribute name=\"cloned_from\" type=\"string\">") +
         kCarId +
         "</Attribute>\n"
         "    <Attribute name=\"track_id\" type=\"int\">1</Attribute>\n"
         "  </Object>\n";
}

// demo-sim on fresh ports at the drive's rate for `seconds`, stopped when the object goes.
class DemoSim : public scenorama::routing::testing::DemoSimStream {
 public:
  explicit DemoSim(int seconds)
      : DemoSimStream(static_cast<int>(kRate), seconds),
        started_(std::chrono::steady_clock::now()) {}
  // kinetra's network settings for this simulation.
  std::string Settings() const { return KinetraNetworkOptions(); }
  // Waits (at most `limit` seconds) until the simulation's clock has passed `t`: its frames carry
  // the time since it started, which it started after this object was made.
  bool WaitUntilTime(double t, int limit) const {
    return kinetra_testing::WaitFor(
        [&] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_)
                     .count() > t;
        },
        limit);
  }

 private:
  std::chrono::steady_clock::time_point started_;
};

// The clone position of the log line "track "Reference run" replay stopped: clone "Car" at x y z".
std::optional<Position> LoggedClonePosition(const std::string& log) {
  const std::string key = "track \"Reference run\" replay stopped: clone \"Car\" at ";
  const std::size_t at = log.rfind(key);
  if (at == std::string::npos) return std::nullopt;
  std::istringstream in(log.substr(at + key.size()));
  Position p;
  if (!(in >> p.x >> p.y >> p.z)) return std::nullopt;
  return p;
}

// Network source (38719), start (38714), some seconds of data, stop (38715). The pauses are
// generous: a loaded machine (a sanitizer build among parallel tests) first compiles the four
// panes' shaders for seconds before the data flows.
std::string StreamFor(double seconds) {
  return " --command 38719 --command 38714 --pause " + std::to_string(seconds) + " --command 38715";
}

TEST(TrackProcess, ARecordedTrackIsStoredReloadedAndReplayedBesideTheLiveCar) {
  kinetra_testing::ScratchFolder scratch("track_process");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene_file = project / "Demo" / "Demo.xml";
  {
    std::string scene = ReadText(scene_file);
    const std::size_t end = scene.rfind("</SceneConfiguration>");
    ASSERT_NE(end, std::string::npos);
    scene.insert(end, CarCloneObject());
    std::ofstream(scene_file, std::ios::binary) << scene;
  }
  const fs::path recorded = project / "Demo" / "reference.mdf";
  const fs::path log1 = scratch.path() / "record.log";
  const fs::path log2 = scratch.path() / "replay.log";

  // Recorded and stored: stopping the source hands the recording to the track that follows the
  // simulation; saving the project offers to store it ("Yes", then the file name).
  std::string output;
  {
    DemoSim sim(60);
    ASSERT_TRUE(sim.Started());
    const auto run =
        RunKinetra("--offscreen --seconds 30 --project " + Quoted(project) + sim.Settings() +
                       StreamFor(20) + " --save --answer dialog=6686:6689 --answer " +
                       Quoted("file=" + recorded.string()) + " --log " + Quoted(log1),
                   "KT_LOG_LEVEL=info ");
    output = run.output;
    ASSERT_EQ(run.exit_code, 0) << output;
  }
  EXPECT_NE(output.find("command 38715 sent"), std::string::npos) << output;
  EXPECT_NE(output.find("project saved"), std::string::npos) << output;
  ASSERT_TRUE(fs::is_regular_file(recorded)) << output << ReadText(log1);

  // The stored file holds demo-sim's drive: every frame's vehicle at its time stamp.
  const demo::DemoScene demo_scene(5, 13);
  std::vector<std::pair<double, Position>> frames;
  {
    Reelfeed::VhCReelfeed reader;
    ASSERT_EQ(reader.SetChannelProperties("MDF", recorded.string(), 1, 0), 1);
    std::string bodies;
    reader.GetBodies(&bodies, 0);
    EXPECT_EQ(bodies.substr(0, 15), "Vehicle|WheelFL") << "the stream names are stored";
    const auto read = reader.RelinquishFrameBuffer();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTimestampsSupported(), 1);
    for (const auto& frame : read->GetFrameList()) {
      float m[4][4];
      frame->GetSimulationData(0)->GetMatrix4x4(m);
      // The sample's rows are the pose's columns: the position is the last column.
      const Position stored{m[0][3], m[1][3], m[2][3]};
      const double t = frame->GetTimestamp();
      ASSERT_LT(Distance(stored, DemoVehicle(demo_scene, t)), 1e-4) << "frame at " << t;
      frames.emplace_back(t, stored);
    }
  }
  ASSERT_GE(frames.size(), static_cast<std::size_t>(kRate)) << "a second of drive at least";

  // The saved scene: the track is now a track of the file.
  {
    const std::string scene = ReadText(scene_file);
    const std::string track = StoredObject(scene, "{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E61}");
    ASSERT_FALSE(track.empty());
    EXPECT_EQ(AttributeOf(track, "data_source"), "0");
    const auto file = AttributeOf(track, "mdf_file");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(fs::path(*file).filename(), "reference.mdf");
    EXPECT_FALSE(StoredObject(scene, "{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E71}").empty())
        << "the clone is kept";
  }

  // Reloaded and replayed beside a new drive, stopped well before the recording ends. The
  // recording holds the stretch of the drive from the time its first frame carries: the live
  // frames must reach that time (less the track's offset) before the replay has a frame to show.
  // The first run's start took that long (seconds on a loaded machine, where the second, warm
  // start is quicker): the second run starts once the new drive's clock is there, so that its
  // replay poses the clone whatever either start took.
  {
    DemoSim sim(60);
    ASSERT_TRUE(sim.Started());
    ASSERT_TRUE(sim.WaitUntilTime(frames.front().first, 60));
    const auto run = RunKinetra("--offscreen --seconds 14 --project " + Quoted(project) +
                                    sim.Settings() + StreamFor(6) + " --save --log " + Quoted(log2),
                                "KT_LOG_LEVEL=info ");
    output = run.output;
    ASSERT_EQ(run.exit_code, 0) << output;
  }
  const std::string replay_log = ReadText(log2);
  EXPECT_NE(replay_log.find("track \"Reference run\" made with id 1"), std::string::npos)
      << replay_log;
  const std::optional<Position> clone = LoggedClonePosition(replay_log);
  ASSERT_TRUE(clone.has_value()) << output << replay_log;

  // The live car where demo-sim drove it at the last live time T (the saved last pose).
  const std::string car = StoredObject(ReadText(scene_file), kCarId);
  const auto matrix = AttributeOf(car, "last_transform_matrix");
  ASSERT_TRUE(matrix.has_value()) << car;
  std::istringstream in(*matrix);
  std::vector<double> values{std::istream_iterator<double>(in), std::istream_iterator<double>()};
  ASSERT_EQ(values.size(), 16u);
  const Position live{values[12], values[13], values[14]};
  double live_time = -1.0;
  double nearest = std::numeric_limits<double>::max();
  for (int n = 0; n <= static_cast<int>(60 * kRate); ++n) {
    const double distance = Distance(live, DemoVehicle(demo_scene, n / kRate));
    if (distance < nearest) {
      nearest = distance;
      live_time = n / kRate;
    }
  }
  ASSERT_LT(nearest, 1e-3) << "the live car is on demo-sim's drive";

  // The clone shows a recorded frame: the one at T less the track's offset.
  double clone_time = -1.0;
  nearest = std::numeric_limits<double>::max();
  for (const auto& [t, position] : frames) {
    if (Distance(*clone, position) < nearest) {
      nearest = Distance(*clone, position);
      clone_time = t;
    }
  }
  ASSERT_LT(nearest, 1e-4) << "the clone stands on a recorded frame";
  EXPECT_NEAR(clone_time, live_time - kTrackOffset, 0.1)
      << "live at " << live_time << ", recording from " << frames.front().first << " to "
      << frames.back().first;
  EXPECT_GT(Distance(*clone, live), 0.1) << "the clone drives behind the live car";
}

// The saved scene without the object `id` (and its text).
std::string WithoutObject(const std::string& scene, const std::string& id) {
  const std::string object = StoredObject(scene, id);
  const std::size_t at = scene.find(object);
  if (object.empty() || at == std::string::npos) return scene;
  const std::size_t end = scene.find("</Object>", at) + std::string("</Object>").size();
  return scene.substr(0, at) + scene.substr(end);
}

// The stored last pose of a body: the translation of its "last_transform_matrix".
std::optional<Position> StoredPosition(const std::string& scene, const std::string& id) {
  const auto matrix = AttributeOf(StoredObject(scene, id), "last_transform_matrix");
  if (!matrix) return std::nullopt;
  std::istringstream in(*matrix);
  std::vector<double> values{std::istream_iterator<double>(in), std::istream_iterator<double>()};
  if (values.size() != 16) return std::nullopt;
  return Position{values[12], values[13], values[14]};
}

// A file stored from a track opens as the data source and poses the scene's own bodies: its
// frames carry the track's id, and still Next, Last and Previous move the Car to the recorded
// poses (a scene without tracks, where nothing else touches the frames' ids).
TEST(TrackProcess, AFileStoredFromATrackPosesTheSceneAsTheDataSource) {
  kinetra_testing::ScratchFolder scratch("track_source_process");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene_file = project / "Demo" / "Demo.xml";
  const fs::path recorded = project / "Demo" / "reference.mdf";
  {
    // Room for a slow start (a sanitizer build on a loaded machine takes seconds before the
    // views show, and the start's command itself took most of 6 s once) before the 10 s of the
    // stream.
    DemoSim sim(40);
    ASSERT_TRUE(sim.Started());
    const auto run = RunKinetra(
        "--offscreen --seconds 26 --project " + Quoted(project) + sim.Settings() + StreamFor(10) +
            " --save --answer dialog=6686:6689 --answer " + Quoted("file=" + recorded.string()),
        "KT_LOG_LEVEL=info ");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(fs::is_regular_file(recorded)) << run.output;
    ASSERT_NE(run.output.find("command 38715 sent"), std::string::npos)
        << "the stream ran its time and was stopped\n"
        << run.output;
  }
  // The recording: the Car's stream (body 0) of every frame, and the track's id in the frames.
  std::vector<Position> frames;
  {
    Reelfeed::VhCReelfeed reader;
    ASSERT_EQ(reader.SetChannelProperties("MDF", recorded.string(), 1, 0), 1);
    const auto read = reader.RelinquishFrameBuffer();
    for (const auto& frame : read->GetFrameList()) {
      EXPECT_EQ(frame->GetTrackID(), 1u) << "the track's id is stored with its frames";
      float m[4][4];
      frame->GetSimulationData(0)->GetMatrix4x4(m);
      frames.push_back({m[0][3], m[1][3], m[2][3]});
    }
  }
  ASSERT_GE(frames.size(), 10u);
  ASSERT_GT(Distance(frames[3], frames.back()), 0.1) << "the car moved while it was recorded";
  // The scene without its track.
  {
    const std::string scene =
        WithoutObject(ReadText(scene_file), "{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E61}");
    ASSERT_EQ(scene.find("<Object type=\"8\""), std::string::npos);
    std::ofstream(scene_file, std::ios::binary) << scene;
  }
  // The Motion Player's pane shown (38761), "File" chosen in its list, "..." and the file.
  const std::string open_file = " --command 38761 --pane 6247:6241#1 --pane 6247:6242 --answer " +
                                Quoted("file=" + recorded.string());
  const struct {
    const char* what;
    std::string commands;
    std::size_t frame;  // 0-based
  } steps[] = {
      {"opened (frame 1 current) and three times next",
       " --command 38748 --command 38748 --command 38748", 3},
      {"last, then previous", " --command 38749 --command 38746", frames.size() - 2},
  };
  for (const auto& step : steps) {
    const auto run = RunKinetra("--offscreen --cycles 10 --project " + Quoted(project) + open_file +
                                step.commands + " --save");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("pane 6247 6242 done"), std::string::npos) << run.output;
    const std::optional<Position> car = StoredPosition(ReadText(scene_file), kCarId);
    ASSERT_TRUE(car.has_value()) << step.what;
    EXPECT_LT(Distance(*car, frames[step.frame]), 1e-4)
        << step.what << ": the Car stands at the recorded frame " << step.frame + 1 << "\n"
        << run.output;
  }
}

}  // namespace
}  // namespace scenorama::routing::testing
