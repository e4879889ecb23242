// The demo scene: names, type codes and poses that are proper rigid-body poses of a car on its
// course with rolling and steering wheels and a towed trailer; and the example scene, which shows
// these bodies, agrees with them.
#include "demo_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <sstream>

namespace demo {
namespace {

TEST(DemoScene, DefaultSceneIsACarWithFourWheelsATrailerACraneArmAndEveryTypeCode) {
  const DemoScene scene(7, 13);
  EXPECT_EQ(scene.BodyNames(), "Vehicle|WheelFL|WheelFR|WheelRL|WheelRR|Trailer|CraneArm");
  EXPECT_EQ(DemoScene(5, 0).BodyNames(), "Vehicle|WheelFL|WheelFR|WheelRL|WheelRR");
  ASSERT_EQ(scene.TypeCodes().size(), 13u);
  for (int code = 1; code <= 13; ++code) EXPECT_EQ(scene.TypeCodes()[code - 1], code);
  const std::string units = scene.InstrumentUnits();
  EXPECT_EQ(std::count(units.begin(), units.end(), '|'), 12);
}

TEST(DemoScene, MoreBodiesAndInstrumentsGetDistinctNames) {
  const DemoScene scene(9, 15);
  EXPECT_EQ(scene.BodyNames(),
            "Vehicle|WheelFL|WheelFR|WheelRL|WheelRR|Trailer|CraneArm|Satellite1|Satellite2");
  EXPECT_EQ(scene.instruments()[13].name, "SteeringSign2");
  EXPECT_EQ(scene.TypeCodes()[14], 2);
}

// Body b's rotation column c and position at time t.
struct Pose {
  double axis[3][3];  // columns
  double position[3];
};
Pose PoseOf(const std::vector<float>& p, int b) {
  Pose pose{};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) pose.axis[c][k] = p[12 * b + 3 * c + k];
  }
  for (int k = 0; k < 3; ++k) pose.position[k] = p[12 * b + 9 + k];
  return pose;
}

TEST(DemoScene, PosesAreRotationsWithWheelsBesideTheVehicle) {
  const DemoScene scene(8, 0);
  std::vector<float> p;
  for (double t : {0.0, 0.7, 3.1, 7.9, 12.5, 21.0}) {
    scene.Poses(t, p);
    ASSERT_EQ(p.size(), 96u);
    for (int b = 0; b < 8; ++b) {
      const float* r = p.data() + 12 * b;
      // Columns are unit length and orthogonal.
      for (int c = 0; c < 3; ++c) {
        double dot = 0, len = 0;
        for (int k = 0; k < 3; ++k) {
          len += r[3 * c + k] * r[3 * c + k];
          dot += r[3 * c + k] * r[3 * ((c + 1) % 3) + k];
        }
        EXPECT_NEAR(len, 1.0, 1e-5);
        EXPECT_NEAR(dot, 0.0, 1e-5);
      }
    }
    const Pose car = PoseOf(p, 0);
    for (int w = 1; w <= 4; ++w) {
      const Pose wheel = PoseOf(p, w);
      const double dx = wheel.position[0] - car.position[0];
      const double dy = wheel.position[1] - car.position[1];
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy),
                  std::hypot(Course::kWheelBase / 2, Course::kTrackWidth / 2), 1e-3);
      EXPECT_NEAR(wheel.position[2], Course::kWheelRadius, 1e-6) << "on the ground";
      // The axle (the wheel's y axis) stays level.
      EXPECT_NEAR(wheel.axis[1][2], 0.0, 1e-6);
    }
  }
  // The wheels roll as the vehicle moves.
  std::vector<float> later;
  scene.Poses(0.05, later);
  scene.Poses(0.0, p);
  EXPECT_NE(p[12 + 0], later[12 + 0]);
}

// The car's heading (its x axis) and the wheel's axle direction (its y axis) on the ground.
double Heading(const Pose& pose) { return std::atan2(pose.axis[0][1], pose.axis[0][0]); }
double AxleAngle(const Pose& wheel) {
  return std::atan2(wheel.axis[1][1], wheel.axis[1][0]) - kPi / 2;
}
double Wrapped(double a) { return std::remainder(a, 2 * kPi); }

TEST(DemoScene, TheCarFollowsItsCourseAndTheFrontWheelsSteerInTheBends) {
  const DemoScene scene(7, 0);
  std::vector<float> p;
  const double lap = Course::LapLength();
  int straight = 0;
  int bend = 0;
  for (double t = 0.0; t < 40.0; t += 0.25) {
    scene.Poses(t, p);
    const CoursePoint expected = Course::At(Course::DistanceAt(t));
    const Pose car = PoseOf(p, 0);
    EXPECT_NEAR(car.position[0], expected.x, 1e-4);
    EXPECT_NEAR(car.position[1], expected.y, 1e-4);
    EXPECT_NEAR(Wrapped(Heading(car) - expected.heading), 0.0, 1e-5) << "drives along the course";
    const double steer_fl = Wrapped(AxleAngle(PoseOf(p, 1)) - Heading(car));
    const double steer_fr = Wrapped(AxleAngle(PoseOf(p, 2)) - Heading(car));
    EXPECT_NEAR(Wrapped(AxleAngle(PoseOf(p, 3)) - Heading(car)), 0.0, 1e-5) << "rear wheels";
    EXPECT_NEAR(Wrapped(AxleAngle(PoseOf(p, 4)) - Heading(car)), 0.0, 1e-5);
    if (expected.curvature == 0.0) {
      ++straight;
      EXPECT_NEAR(steer_fl, 0.0, 1e-5) << t;
      EXPECT_NEAR(steer_fr, 0.0, 1e-5) << t;
    } else {
      ++bend;
      // A right-hand bend: both front wheels turn right, the inner one further.
      EXPECT_LT(steer_fl, -0.1) << t;
      EXPECT_LT(steer_fr, steer_fl) << t;
    }
  }
  EXPECT_GT(straight, 20);
  EXPECT_GT(bend, 20);
  // The course closes on itself.
  const CoursePoint start = Course::At(0.0);
  const CoursePoint end = Course::At(lap - 1e-9);
  EXPECT_NEAR(start.x, end.x, 1e-6);
  EXPECT_NEAR(start.y, end.y, 1e-6);
  EXPECT_NEAR(Wrapped(start.heading - end.heading), 0.0, 1e-6);
}

TEST(DemoScene, TheTrailerIsTowedAtItsHitch) {
  const DemoScene scene(7, 0);
  std::vector<float> p;
  for (double t = 0.0; t < 40.0; t += 0.5) {
    scene.Poses(t, p);
    const Pose car = PoseOf(p, 0);
    const Pose trailer = PoseOf(p, 5);
    const double heading = Heading(car);
    const double hitch_x = car.position[0] - Course::kHitch * std::cos(heading);
    const double hitch_y = car.position[1] - Course::kHitch * std::sin(heading);
    // The drawbar's end, ahead of the trailer's axle along its heading, is at the hitch.
    const double bar_x = trailer.position[0] + Course::kDrawbar * std::cos(Heading(trailer));
    const double bar_y = trailer.position[1] + Course::kDrawbar * std::sin(Heading(trailer));
    EXPECT_LT(std::hypot(bar_x - hitch_x, bar_y - hitch_y), 0.1) << t;
    // And it never swings wider than a right angle.
    EXPECT_LT(std::abs(Wrapped(Heading(trailer) - heading)), kPi / 2) << t;
  }
}

// ---- The example scene
// ---------------------------------------------------------------------------

std::filesystem::path ExampleScene() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : ".") / "examples" / "scenes" /
         "demo.xml";
}

std::filesystem::path SourceFolder() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : ".");
}

std::string AttributeOf(const pugi::xml_node& object, const char* name) {
  return object.find_child_by_attribute("Attribute", "name", name).text().as_string();
}

std::vector<double> NumbersOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> numbers;
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

// Every movable body of the example scene takes the stream of its name among the simulation's
// bodies, at that stream's index, from the world's origin; and every body the simulation sends
// is shown.
TEST(ExampleScene, ItsMovableBodiesAreTheSimulationsBodies) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(ExampleScene().c_str())) << ExampleScene();
  const std::vector<std::string>& streams = StandardBodies();
  std::map<std::string, std::string> shown;  // stream -> body
  for (const pugi::xml_node object : document.child("SceneConfiguration").children("Object")) {
    if (std::string(object.attribute("type").as_string()) != "7") continue;
    const std::string name = AttributeOf(object, "name");
    const std::string stream = AttributeOf(object, "simulation_data_index");
    const auto found = std::find(streams.begin(), streams.end(), stream);
    ASSERT_NE(found, streams.end()) << name << " shows the stream " << stream;
    EXPECT_EQ(AttributeOf(object, "simulation_data_stream"),
              std::to_string(found - streams.begin()))
        << name;
    EXPECT_EQ(NumbersOf(AttributeOf(object, "position")), (std::vector<double>{0, 0, 0}))
        << name << ": the stream places it";
    EXPECT_TRUE(shown.emplace(stream, name).second) << stream << " shown twice";
  }
  EXPECT_EQ(shown.size(), streams.size());
}

// The car, its wheels and the trailer keep clear of the hall on every lap.
TEST(ExampleScene, TheCourseKeepsClearOfTheHall) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(ExampleScene().c_str())) << ExampleScene();
  pugi::xml_node hall =
      document.child("SceneConfiguration").find_child_by_attribute("Object", "type", "6");
  for (; hall; hall = hall.next_sibling("Object")) {
    if (AttributeOf(hall, "name") == "Hall") break;
  }
  ASSERT_TRUE(hall);
  const std::vector<double> at = NumbersOf(AttributeOf(hall, "position"));
  const std::vector<double> turn = NumbersOf(AttributeOf(hall, "rotation"));
  ASSERT_EQ(at.size(), 3u);
  ASSERT_EQ(turn.size(), 3u);
  // The hall model: 21 m across its x axis and 31 m deep (its model's z, the world's -y),
  // turned about the vertical by the rotation's third angle. Its footprint in the world:
  const double a = turn[2] * kPi / 180.0;
  const double half_x = 10.5;
  const double half_depth = 15.5;
  const auto inside = [&](double x, double y, double margin) {
    // Into the hall's frame.
    const double dx = x - at[0];
    const double dy = y - at[1];
    const double u = std::cos(a) * dx + std::sin(a) * dy;
    const double v = -std::sin(a) * dx + std::cos(a) * dy;
    return std::abs(u) < half_x + margin && std::abs(v) < half_depth + margin;
  };
  const DemoScene scene(7, 0);
  std::vector<float> p;
  for (double t = 0.0; t < 60.0; t += 0.1) {
    scene.Poses(t, p);
    for (int b : {0, 1, 2, 3, 4, 5}) {
      const Pose pose = PoseOf(p, b);
      // A car is 4.2 m long, the trailer 5.2 m with its drawbar: 3 m round each centre.
      EXPECT_FALSE(inside(pose.position[0], pose.position[1], 3.0)) << "body " << b << " at " << t;
    }
  }
}

// The example scene's road is the course's: every wheel of the car and of the trailer stays on
// the asphalt of the scene's "Road" on every lap (the car drove half of each lap on the grass
// beside a straight road). The road's triangles come from its model file, placed as the scene
// places the static body.
TEST(ExampleScene, TheCourseRunsOnTheRoad) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(ExampleScene().c_str())) << ExampleScene();
  pugi::xml_node road;
  for (const pugi::xml_node object : document.child("SceneConfiguration").children("Object")) {
    if (AttributeOf(object, "name") == "Road") road = object;
  }
  ASSERT_TRUE(road);
  std::string file = AttributeOf(road, "file_path");
  const std::string placeholder = "%Varnholt_Objects%";
  ASSERT_EQ(file.rfind(placeholder, 0), 0u) << file;
  file = file.substr(placeholder.size());
  std::replace(file.begin(), file.end(), '\\', '/');
  const std::filesystem::path model = SourceFolder() / "scenorama" / "assets" / "ObjectLibrary" /
                                      "Varnholt Objects" / "advanced" / file.substr(1);
  pugi::xml_document collada;
  ASSERT_TRUE(collada.load_file(model.c_str())) << model;
  const pugi::xml_node mesh = collada.select_node("//geometry/mesh").node();
  ASSERT_TRUE(mesh) << model;
  const std::vector<double> positions = NumbersOf(mesh.child("source").child_value("float_array"));
  const std::vector<double> indices = NumbersOf(mesh.child("triangles").child_value("p"));
  ASSERT_FALSE(indices.empty());
  // The static body: the model's (x, y, z) is the world's (x, -z, y), turned about the vertical
  // by the rotation's third angle (the others 0, scale 1) and moved to its position.
  const std::vector<double> at = NumbersOf(AttributeOf(road, "position"));
  const std::vector<double> turn = NumbersOf(AttributeOf(road, "rotation"));
  ASSERT_EQ(at.size(), 3u);
  ASSERT_EQ(turn.size(), 3u);
  EXPECT_EQ(turn[0], 0.0);
  EXPECT_EQ(turn[1], 0.0);
  EXPECT_EQ(NumbersOf(AttributeOf(road, "scale")), (std::vector<double>{1, 1, 1}));
  const double a = turn[2] * kPi / 180.0;
  std::vector<std::array<double, 2>> ground;
  for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
    const double x = positions[i];
    const double y = -positions[i + 2];
    ground.push_back({at[0] + std::cos(a) * x - std::sin(a) * y,
                      at[1] + std::sin(a) * x + std::cos(a) * y});
  }
  const auto on_road = [&](double x, double y) {
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const auto& p = ground[static_cast<std::size_t>(indices[t])];
      const auto& q = ground[static_cast<std::size_t>(indices[t + 1])];
      const auto& r = ground[static_cast<std::size_t>(indices[t + 2])];
      const auto side = [&](const std::array<double, 2>& u, const std::array<double, 2>& v) {
        return (v[0] - u[0]) * (y - u[1]) - (v[1] - u[1]) * (x - u[0]);
      };
      const double d1 = side(p, q), d2 = side(q, r), d3 = side(r, p);
      const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
      const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(negative && positive)) return true;
    }
    return false;
  };
  const DemoScene scene(7, 0);
  std::vector<float> p;
  int off = 0;
  for (double t = 0.0; t < 40.0; t += 0.1) {
    scene.Poses(t, p);
    for (int b : {1, 2, 3, 4}) {
      const Pose wheel = PoseOf(p, b);
      if (!on_road(wheel.position[0], wheel.position[1]) && off++ < 5) {
        ADD_FAILURE() << "wheel " << b << " on the grass at " << t << " s: "
                      << wheel.position[0] << " " << wheel.position[1];
      }
    }
    // The trailer's wheels, 0.9 m either side of its axle.
    const Pose trailer = PoseOf(p, 5);
    const double h = Heading(trailer);
    for (const double side : {-0.9, 0.9}) {
      const double x = trailer.position[0] - std::sin(h) * side;
      const double y = trailer.position[1] + std::cos(h) * side;
      if (!on_road(x, y) && off++ < 5) {
        ADD_FAILURE() << "a trailer wheel on the grass at " << t << " s: " << x << " " << y;
      }
    }
  }
  EXPECT_EQ(off, 0);
}

}  // namespace
}  // namespace demo
