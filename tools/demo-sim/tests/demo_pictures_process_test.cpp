// The demo as a user first sees it (run under a display): demo-sim streams, kinetra opens a copy
// of the example project offscreen with the network source started, writes the scene window as
// a picture when the run ends and saves the project. Checked from outside the process:
// - the saved scene: every body where the simulation put it, the car on its course, each wheel
//   at its corner of the car with its axle level, the front wheels steered by the course's bend,
//   the rear ones straight, the trailer's drawbar on the car's hitch, the crane arm slewed about
//   its foot;
// - the picture: the overview shows the car, its trailer and the crane arm where the saved scene
//   has them (the road, the course's oval, gives the overview's scale and origin),
//   the chase view shows the car with its dark wheels and the trailer, the driver's view the
//   car's hood and the speed on its plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/res/resources.h"

namespace demo {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::Quoted;

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator*(double f) const { return {x * f, y * f, z * f}; }
  double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  double Length() const { return std::sqrt(Dot(*this)); }
};

// A body's saved node matrix (row vectors): its model's axes in the world and its position. The
// models are Y-up: row 0 is the body's forward axis, row 1 its up axis, row 2 its right-hand
// axis (the model's z, turned onto the world's -y by the quarter turn of the movable bodies).
struct SavedPose {
  Vec forward, up, right, position;
};

std::optional<SavedPose> PoseOf(const pugi::xml_document& scene, const std::string& name) {
  for (const pugi::xml_node object : scene.child("SceneConfiguration").children("Object")) {
    if (std::string(object.attribute("type").as_string()) != "7") continue;
    if (object.find_child_by_attribute("Attribute", "name", "name").text().as_string() != name) {
      continue;
    }
    std::istringstream in(
        object.find_child_by_attribute("Attribute", "name", "last_transform_matrix")
            .text()
            .as_string());
    std::vector<double> m{std::istream_iterator<double>(in), std::istream_iterator<double>()};
    if (m.size() != 16) return std::nullopt;
    return SavedPose{
        {m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}, {m[12], m[13], m[14]}};
  }
  return std::nullopt;
}

// The position of the observer with the name (a free observer's "position").
std::optional<Vec> ObserverPosition(const pugi::xml_document& scene, const std::string& name) {
  for (const pugi::xml_node object : scene.child("SceneConfiguration").children("Object")) {
    if (object.find_child_by_attribute("Attribute", "name", "name").text().as_string() != name) {
      continue;
    }
    std::istringstream in(
        object.find_child_by_attribute("Attribute", "name", "position").text().as_string());
    Vec p;
    if (in >> p.x >> p.y >> p.z) return p;
  }
  return std::nullopt;
}

// The angle of a vector on the ground.
double AngleOf(const Vec& v) { return std::atan2(v.y, v.x); }
double Wrapped(double a) { return std::remainder(a, 2 * kPi); }

// The distance along the course whose place is nearest to p.
double NearestOnCourse(const Vec& p) {
  double best = 0.0;
  double nearest = 1e300;
  for (double s = 0.0; s < Course::LapLength(); s += 0.01) {
    const CoursePoint c = Course::At(s);
    const double d = std::hypot(c.x - p.x, c.y - p.y);
    if (d < nearest) {
      nearest = d;
      best = s;
    }
  }
  return best;
}

// One pane of the picture: its pixels as colour channels, and counts and centroids of pixels
// that pass a test.
class Pane {
 public:
  Pane(const kt::res::Image& image, int x0, int y0, int x1, int y1)
      : image_(image), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
  using Test = std::function<bool(int r, int g, int b)>;
  std::array<int, 3> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * image_.width + x) * 4;
    return {image_.rgba[i], image_.rgba[i + 1], image_.rgba[i + 2]};
  }
  int Count(const Test& test) const {
    int n = 0;
    ForEach(test, [&](int, int) { ++n; });
    return n;
  }
  // The mean pixel position (picture coordinates) of the passing pixels; nothing when none.
  std::optional<std::array<double, 2>> Centroid(const Test& test) const {
    double sx = 0, sy = 0;
    int n = 0;
    ForEach(test, [&](int x, int y) {
      sx += x;
      sy += y;
      ++n;
    });
    if (n == 0) return std::nullopt;
    return std::array<double, 2>{sx / n, sy / n};
  }
  void ForEach(const Test& test, const std::function<void(int, int)>& visit) const {
    for (int y = y0_; y < y1_; ++y) {
      for (int x = x0_; x < x1_; ++x) {
        const auto [r, g, b] = At(x, y);
        if (test(r, g, b)) visit(x, y);
      }
    }
  }

 private:
  const kt::res::Image& image_;
  int x0_, y0_, x1_, y1_;
};

bool Paint(int r, int g, int b) { return r > 150 && g < 80 && b < 80; }
bool TrailerBlue(int r, int g, int b) { return b > 140 && b > r + 80 && b > g + 40; }
bool CraneYellow(int r, int g, int b) { return r > 190 && g > 150 && b < 90; }
bool Tyre(int r, int g, int b) { return r < 35 && g < 35 && b < 35; }
// Asphalt: grey, neither the grass nor the white lane marks.
bool Asphalt(int r, int g, int b) {
  return r > 60 && r < 190 && std::abs(r - g) < 14 && std::abs(g - b) < 14;
}

TEST(DemoPictures, TheDemoShowsItsCarWithWheelsAndTrailerOnTheCourseAndTheCraneArm) {
  kinetra_testing::ScratchFolder scratch("demo_pictures");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path shot = scratch.path() / "demo.png";
  std::string output;
  {
    const scenorama::routing::testing::DemoSimStream sim(100, 40);
    ASSERT_TRUE(sim.Started());
    // Network source (38719) and start (38714); a loaded machine compiles the panes' shaders
    // for seconds before the data flows.
    const auto run = kinetra_testing::RunKinetra("--offscreen --quiet --seconds 16 --project " +
                                                 Quoted(project) + sim.KinetraNetworkOptions() +
                                                 " --command 38719 --command 38714 --screenshot " +
                                                 Quoted(shot) + " --save");
    output = run.output;
    ASSERT_EQ(run.exit_code, 0) << output;
  }

  // ---- The saved scene -------------------------------------------------------------------------
  pugi::xml_document scene;
  ASSERT_TRUE(scene.load_file((project / "Demo" / "Demo.xml").c_str())) << output;
  std::map<std::string, SavedPose> poses;
  for (const char* name :
       {"Car", "Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR", "Trailer", "Crane arm"}) {
    const auto pose = PoseOf(scene, name);
    ASSERT_TRUE(pose.has_value()) << name;
    poses[name] = *pose;
  }
  const SavedPose& car = poses["Car"];
  ASSERT_GT(car.position.Length(), 1.0) << "the car left its resting place: the data came";
  // On its course, along it.
  const double s = NearestOnCourse(car.position);
  const CoursePoint on = Course::At(s);
  EXPECT_LT(std::hypot(on.x - car.position.x, on.y - car.position.y), 0.05) << "on the course";
  EXPECT_NEAR(car.position.z, 0.0, 1e-4);
  EXPECT_NEAR(Wrapped(AngleOf(car.forward) - on.heading), 0.0, 0.01) << "heading along it";
  const Vec left = car.right * -1.0;
  struct Wheel {
    const char* name;
    double forward;
    double left;
    bool front;
  };
  for (const Wheel& w : {Wheel{"Wheel FL", 1, 1, true}, Wheel{"Wheel FR", 1, -1, true},
                         Wheel{"Wheel RL", -1, 1, false}, Wheel{"Wheel RR", -1, -1, false}}) {
    SCOPED_TRACE(w.name);
    const SavedPose& wheel = poses[w.name];
    const Vec d = wheel.position - car.position;
    EXPECT_NEAR(d.Dot(car.forward), w.forward * Course::kWheelBase / 2, 0.01);
    EXPECT_NEAR(d.Dot(left), w.left * Course::kTrackWidth / 2, 0.01);
    EXPECT_NEAR(wheel.position.z, Course::kWheelRadius, 0.01) << "on the ground";
    EXPECT_NEAR(wheel.right.z, 0.0, 1e-4) << "the axle stays level";
    // The steering: the axle turned against the car's by the course's bend (none on a straight
    // and at the rear).
    const double steer = Wrapped(AngleOf(wheel.right) - AngleOf(car.right));
    const double expected = w.front
                                ? std::atan(Course::kWheelBase * on.curvature /
                                            (1.0 - on.curvature * w.left * Course::kTrackWidth / 2))
                                : 0.0;
    EXPECT_NEAR(steer, expected, 0.02) << "at " << s << " m of the lap";
  }
  // The trailer's drawbar, 2.6 m ahead of its axle, hangs on the car's hitch.
  const SavedPose& trailer = poses["Trailer"];
  const Vec bar_end = trailer.position + trailer.forward * Course::kDrawbar;
  const Vec hitch = car.position - car.forward * Course::kHitch;
  EXPECT_LT((bar_end - hitch).Length(), 0.15);
  // The crane arm turns about its foot and slews within its swing over the hall.
  const SavedPose& crane = poses["Crane arm"];
  EXPECT_NEAR(crane.position.x, Course::kCraneX, 1e-3);
  EXPECT_NEAR(crane.position.y, Course::kCraneY, 1e-3);
  EXPECT_NEAR(crane.up.z, 1.0, 1e-4) << "upright";
  const double slew = AngleOf(crane.forward);
  EXPECT_LE(std::abs(Wrapped(slew + kPi / 2)), 0.9 + 1e-3);

  // ---- The picture -----------------------------------------------------------------------------
  std::ifstream in(shot, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::optional<kt::res::Image> image = kt::res::DecodePng(bytes.data(), bytes.size());
  ASSERT_TRUE(image.has_value()) << output;
  const int w = image->width;
  const int h = image->height;
  ASSERT_GT(w, 400);
  ASSERT_GT(h, 300);
  // Four panes: driver (top left), chase (top right), free view, overview (bottom right); a few
  // pixels off their edges (the split bars and the current view's mark).
  const Pane driver(*image, 6, 6, w / 2 - 6, h / 2 - 6);
  const Pane chase(*image, w / 2 + 6, 6, w - 6, h / 2 - 6);
  const Pane overview(*image, w / 2 + 6, h / 2 + 6, w - 6, h - 6);

  // The overview from above: +x to the right, +y up. The road's asphalt, the course's oval 7 m
  // wide (its middle 1.75 m left of the car's lane: bends of 13.75 m about (+-30, -13.75), the
  // upper straight on the x axis), gives the scale and the origin: it reaches 47.25 m either
  // side of x = 0, from 3.5 m above the x axis to 31 m below it.
  // The oval's edges: the outermost rows and columns with a run of asphalt (at least 8 pixels;
  // a small grey thing, the crane's counterweight, the sign's pole, has fewer).
  std::vector<int> in_column(static_cast<std::size_t>(w), 0), in_row(static_cast<std::size_t>(h), 0);
  int road_count = 0;
  overview.ForEach(Asphalt, [&](int x, int y) {
    ++in_column[static_cast<std::size_t>(x)];
    ++in_row[static_cast<std::size_t>(y)];
    ++road_count;
  });
  ASSERT_GT(road_count, 500) << "the road in the overview";
  constexpr int kRun = 8;
  const auto first = [](const std::vector<int>& counts) {
    return static_cast<int>(std::find_if(counts.begin(), counts.end(),
                                         [](int n) { return n >= kRun; }) -
                            counts.begin());
  };
  const auto last = [](const std::vector<int>& counts) {
    return static_cast<int>(counts.rend() - std::find_if(counts.rbegin(), counts.rend(),
                                                         [](int n) { return n >= kRun; })) -
           1;
  };
  const int road_left = first(in_column), road_right = last(in_column);
  const int road_top = first(in_row), road_bottom = last(in_row);
  const double half_width = 3.5;
  const double middle_radius = Course::kBendRadius - Course::kLaneY;
  const double across = Course::kStraight + 2.0 * (middle_radius + half_width);
  const double metres_per_pixel = across / (road_right - road_left + 1);
  const double origin_x = (road_left + road_right) / 2.0;
  // The oval's middle row is at y = -13.75 m.
  const double origin_y = (road_top + road_bottom) / 2.0 - middle_radius / metres_per_pixel;
  EXPECT_NEAR((road_bottom - road_top + 1) * metres_per_pixel, 2.0 * (middle_radius + half_width),
              1.5)
      << "the oval's depth";
  const auto world = [&](const std::array<double, 2>& pixel) {
    return Vec{(pixel[0] - origin_x) * metres_per_pixel, (origin_y - pixel[1]) * metres_per_pixel,
               0.0};
  };
  const auto ground = [](const Vec& v) { return Vec{v.x, v.y, 0.0}; };
  const auto car_seen = overview.Centroid(Paint);
  ASSERT_TRUE(car_seen.has_value()) << "the car in the overview";
  EXPECT_LT((world(*car_seen) - ground(car.position)).Length(), 2.5)
      << "drawn where the simulation drove it";
  const auto trailer_seen = overview.Centroid(TrailerBlue);
  ASSERT_TRUE(trailer_seen.has_value()) << "the trailer in the overview";
  EXPECT_LT((world(*trailer_seen) - ground(trailer.position)).Length(), 2.5);
  // The crane arm reaches from its foot the way the saved scene has it slewed. It is 10 m up:
  // seen from the overview's camera (straight above the point `below`, `height` up) it lies
  // further out than its foot on the ground.
  const std::optional<Vec> camera = ObserverPosition(scene, "Free2");
  ASSERT_TRUE(camera.has_value());
  const Vec below{camera->x, camera->y, 0.0};
  const double arm_height = 10.3;
  const Vec foot = below + (Vec{Course::kCraneX, Course::kCraneY, 0.0} - below) *
                               (camera->z / (camera->z - arm_height));
  const auto crane_seen = overview.Centroid(CraneYellow);
  ASSERT_TRUE(crane_seen.has_value()) << "the crane arm in the overview";
  const Vec reach = world(*crane_seen) - foot;
  EXPECT_GT(reach.Length(), 1.0);
  EXPECT_NEAR(Wrapped(AngleOf(reach) - slew), 0.0, 0.35) << "the arm slewed to its pose";

  // The chase view: the car's paint, its dark wheels and the blue trailer.
  EXPECT_GT(chase.Count(Paint), 300) << "the car";
  EXPECT_GT(chase.Count(Tyre), 20) << "its wheels";
  EXPECT_GT(chase.Count(TrailerBlue), 300) << "the trailer";

  // The driver's view: the hood below, the speed on its dark plate above (the plate's colour
  // from the scene), readable on the sky.
  const int pane_pixels = (w / 2 - 12) * (h / 2 - 12);
  EXPECT_GT(driver.Count(Paint), pane_pixels / 5) << "the car's hood";
  EXPECT_GT(driver.Count([](int r, int g, int b) {
    return std::abs(r - 32) < 12 && std::abs(g - 40) < 12 && std::abs(b - 56) < 12;
  }),
            400)
      << "the speed's plate";
  if (HasFailure()) {
    // Beside the scratch folders, named by this process, so that runs side by side keep theirs.
    const fs::path folder = fs::temp_directory_path() / "kinetra_failures";
    fs::create_directories(folder);
    const fs::path kept =
        folder / ("DemoPictures.TheDemoShowsItsCar_" + std::to_string(getpid()) + "_the-demo-scene.png");
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "the picture the checks above read: " << kept.string();
  }
}

}  // namespace
}  // namespace demo
