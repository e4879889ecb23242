// The demo scene: names, type codes and poses that are proper rigid-body poses.
#include "demo_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

TEST(DemoScene, DefaultSceneIsAVehicleWithFourWheelsAndEveryTypeCode) {
  const DemoScene scene(5, 13);
  EXPECT_EQ(scene.BodyNames(), "Vehicle|WheelFL|WheelFR|WheelRL|WheelRR");
  ASSERT_EQ(scene.TypeCodes().size(), 13u);
  for (int code = 1; code <= 13; ++code) EXPECT_EQ(scene.TypeCodes()[code - 1], code);
  const std::string units = scene.InstrumentUnits();
  EXPECT_EQ(std::count(units.begin(), units.end(), '|'), 12);
}

TEST(DemoScene, MoreBodiesAndInstrumentsGetDistinctNames) {
  const DemoScene scene(7, 15);
  EXPECT_EQ(scene.BodyNames(), "Vehicle|WheelFL|WheelFR|WheelRL|WheelRR|Satellite1|Satellite2");
  EXPECT_EQ(scene.instruments()[13].name, "SteeringSign2");
  EXPECT_EQ(scene.TypeCodes()[14], 2);
}

TEST(DemoScene, PosesAreRotationsWithWheelsBesideTheVehicle) {
  const DemoScene scene(6, 0);
  std::vector<float> p;
  for (double t : {0.0, 0.7, 3.1, 12.5}) {
    scene.Poses(t, p);
    ASSERT_EQ(p.size(), 72u);
    for (int b = 0; b < 6; ++b) {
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
    for (int w = 1; w <= 4; ++w) {
      const double dx = p[12 * w + 9] - p[9];
      const double dy = p[12 * w + 10] - p[10];
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), std::hypot(1.3, 0.8), 1e-3);
    }
  }
  // The wheels turn as the vehicle moves.
  std::vector<float> later;
  scene.Poses(0.05, later);
  scene.Poses(0.0, p);
  EXPECT_NE(p[12 + 0], later[12 + 0]);
}

}  // namespace
}  // namespace demo
