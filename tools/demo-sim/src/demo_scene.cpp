/*
 * Computes where every body of the demo is and what every instrument shows at a given simulated
 * time. The constructor fixes the names and type codes; after that Poses and InstrumentValue are
 * pure functions of time and frame number, so they may be called in any order and for any moment.
 * Both turn time into distance with Course::DistanceAt and distance into a place with Course::At,
 * which keeps instruments and poses of the same time in agreement.
 */
#include "demo_scene.h"

#include <cmath>
#include <cstring>

#include "kt/base/text.h"

namespace demo {
namespace {

struct Mat3 {
  double m[3][3];
};

// Matrices are indexed row first and act on column vectors; a positive angle turns x towards y.
Mat3 RotZ(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// A positive angle turns z towards x, so the top of a wheel moves forward as the spin grows.
Mat3 RotY(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
// The product applies b first, then a. The result must start at zero because the loop adds into
// it.
Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  }
  return r;
}

// Writes 12 floats at p: the rotation column by column, so row 1 of column 2 lands in p[7], then
// the position.
void Put(const Mat3& r, double x, double y, double z, float* p) {
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) p[3 * c + row] = static_cast<float>(r.m[row][c]);
  }
  p[9] = static_cast<float>(x);
  p[10] = static_cast<float>(y);
  p[11] = static_cast<float>(z);
}

// The value's bytes go to the start of a zeroed word, so its address can be passed on as the
// address of a T. An int8 of -1 becomes one 0xFF byte followed by seven zeros, without sign
// extension. T may be at most 8 bytes.
template <typename T>
std::uint64_t Bits(T value) {
  std::uint64_t out = 0;
  std::memcpy(&out, &value, sizeof(T));
  return out;
}

// The heading in degrees, 0 to 360.
double HeadingDegrees(double heading) {
  // fmod keeps the sign of its input: a heading of -pi/2 gives -90, which becomes 270 below.
  double degrees = std::fmod(heading * 180.0 / kPi, 360.0);
  if (degrees < 0.0) degrees += 360.0;
  return degrees;
}

}  // namespace

double Course::LapLength() { return 2.0 * kStraight + 2.0 * kPi * kBendRadius; }

// A lap is 60 m straight, 37.7 m bend, 60 m straight and 37.7 m bend, about 195.4 m. Negative
// distances wrap too: -5 becomes about 190.4, in the second bend. Curvature is set only in the
// bends and keeps its default 0 on the straights.
CoursePoint Course::At(double s) {
  const double lap = LapLength();
  s = std::fmod(s, lap);
  if (s < 0.0) s += lap;
  const double half = kStraight / 2.0;
  const double bend = kPi * kBendRadius;
  const double r = kBendRadius;
  CoursePoint p;
  if (s < kStraight) {
    // Along the road's right lane, towards +x.
    p.x = -half + s;
    p.y = kLaneY;
    p.heading = 0.0;
  } else if (s < kStraight + bend) {
    // The first right-hand bend, round (half, lane - r).
    const double a = (s - kStraight) / r;
    p.x = half + r * std::sin(a);
    p.y = kLaneY - r + r * std::cos(a);
    p.heading = -a;
    p.curvature = -1.0 / r;
  } else if (s < 2.0 * kStraight + bend) {
    // The other straight, towards -x.
    p.x = half - (s - kStraight - bend);
    p.y = kLaneY - 2.0 * r;
    // The first bend ends at -pi and this straight has +pi. The direction is the same, but the
    // number jumps by a full turn, so headings should be compared through sine and cosine or
    // HeadingDegrees.
    p.heading = kPi;
  } else {
    // The second bend, round (-half, lane - r), back onto the road.
    const double a = (s - 2.0 * kStraight - bend) / r;
    // At a = pi this reaches (-half, kLaneY) with heading 0, exactly where the lap starts.
    p.x = -half - r * std::sin(a);
    p.y = kLaneY - r - r * std::cos(a);
    p.heading = kPi - a;
    p.curvature = -1.0 / r;
  }
  return p;
}

// This is the integral of SpeedAt with distance 0 at time 0; change both together, or the shown
// speed no longer matches the motion.
double Course::DistanceAt(double t) { return kSpeed * (t + 0.1 * (1.0 - std::cos(t))); }

double Course::SpeedAt(double t) { return kSpeed * (1.0 + 0.1 * std::sin(t)); }

const std::vector<std::string>& StandardBodies() {
  static const std::vector<std::string> names = {"Vehicle", "WheelFL", "WheelFR", "WheelRL",
                                                 "WheelRR", "Trailer", "CraneArm"};
  return names;
}

const std::vector<Instrument>& StandardInstruments() {
  static const std::vector<Instrument> list = {
      {"SteeringSign", "-", 1},  {"OilTemperature", "degC", 2},
      {"Distance", "m", 3},      {"TimeMicros", "us", 4},
      {"StepCounter", "-", 5},   {"Gear", "-", 6},
      {"EngineSpeed", "rpm", 7}, {"Frame", "-", 8},
      {"TimeNanos", "ns", 9},    {"Laps", "-", 10},
      {"Speed", "km/h", 11},     {"Heading", "deg", 12},
      {"Braking", "-", 13},
  };
  return list;
}

DemoScene::DemoScene(int bodies, int instruments) {
  const auto& standard_bodies = StandardBodies();
  const int named = static_cast<int>(standard_bodies.size());
  for (int i = 0; i < bodies; ++i) {
    bodyNames_.push_back(i < named ? standard_bodies[static_cast<size_t>(i)]
                                   : kt::Format("Satellite%d", i - named + 1));
  }
  const auto& standard = StandardInstruments();
  for (int i = 0; i < instruments; ++i) {
    // Taken as a copy because the name may get a suffix. Instrument 13 is "SteeringSign2", which
    // keeps names distinct for setting values by name.
    Instrument in = standard[static_cast<size_t>(i) % standard.size()];
    const int round = i / static_cast<int>(standard.size());
    if (round > 0) in.name += kt::Format("%d", round + 1);
    instruments_.push_back(in);
    typeCodes_.push_back(in.typeCode);
  }
}

std::string DemoScene::BodyNames() const { return kt::Join(bodyNames_, "|"); }

std::string DemoScene::InstrumentNames() const {
  std::vector<std::string> names;
  for (const auto& i : instruments_) names.push_back(i.name);
  return kt::Join(names, "|");
}

std::string DemoScene::InstrumentUnits() const {
  std::vector<std::string> units;
  for (const auto& i : instruments_) units.push_back(i.unit);
  return kt::Join(units, "|");
}

void DemoScene::Poses(double t, std::vector<float>& out) const {
  out.assign(static_cast<size_t>(bodyCount()) * 12, 0.0f);
  using C = Course;
  const double s = C::DistanceAt(t);
  const CoursePoint car = C::At(s);
  const Mat3 body = RotZ(car.heading);
  const double cos_h = std::cos(car.heading);
  const double sin_h = std::sin(car.heading);
  // Rolling without slip: one wheel turn for every 2 * pi * 0.33, about 2.07 m.
  const double spin = s / C::kWheelRadius;
  // Wheel offsets in the vehicle frame (x forward, y left): FL, FR, RL, RR.
  const double offsets[4][2] = {{C::kWheelBase / 2, C::kTrackWidth / 2},
                                {C::kWheelBase / 2, -C::kTrackWidth / 2},
                                {-C::kWheelBase / 2, C::kTrackWidth / 2},
                                {-C::kWheelBase / 2, -C::kTrackWidth / 2}};
  // The trailer's axle runs on the course behind the hitch and points at it.
  const CoursePoint axle = C::At(s - C::kHitch - C::kDrawbar);
  // The axle lies 5 m back along the course. At time 0 that distance is negative and wraps, so the
  // trailer starts out still in the second bend.
  const double hitch_x = car.x - C::kHitch * cos_h;
  const double hitch_y = car.y - C::kHitch * sin_h;
  const double trailer_heading = std::atan2(hitch_y - axle.y, hitch_x - axle.x);
  // The crane arm slews to and fro over the hall.
  const double slew = -kPi / 2 + 0.9 * std::sin(0.25 * t);
  for (int i = 0; i < bodyCount(); ++i) {
    float* p = out.data() + 12 * i;
    if (i == 0) {
      Put(body, car.x, car.y, 0.0, p);
    } else if (i <= 4) {
      const double* o = offsets[i - 1];
      const double x = car.x + cos_h * o[0] - sin_h * o[1];
      const double y = car.y + sin_h * o[0] + cos_h * o[1];
      // The front wheels steer round the bend's centre (the rear axle's line), each by its own
      // radius; the rear wheels do not.
      const double steer =
          i <= 2 ? std::atan(C::kWheelBase * car.curvature / (1.0 - car.curvature * o[1])) : 0.0;
      // The spin is applied first, about the wheel's own axle, then the steering, then the car's
      // heading; another order would tilt the axle. In a bend the left front wheel steers about
      // -11.4 degrees and the right, inner one about -13.2.
      Put(Mul(Mul(body, RotZ(steer)), RotY(spin)), x, y, C::kWheelRadius, p);
    } else if (i == 5) {
      Put(RotZ(trailer_heading), axle.x, axle.y, 0.0, p);
    } else if (i == 6) {
      // The arm's middle position points along -y, and it swings 0.9 rad to either side.
      Put(RotZ(slew), C::kCraneX, C::kCraneY, 0.0, p);
    } else {
      // The index shifts the phase and widens the circle, so satellites do not coincide: body 7
      // circles at radius 12, body 8 at 13.
      const double a = 0.5 * t + i;
      const double r = 5.0 + i;
      Put(RotZ(a), r * std::cos(a), r * std::sin(a), 3.0 + 0.5 * std::sin(t + i), p);
    }
  }
}

// The type code alone selects the value, so repeated instruments such as "Speed" and "Speed2" show
// the same. The index is not checked.
std::uint64_t DemoScene::InstrumentValue(int i, double t, int frame) const {
  const double speedKmh = Course::SpeedAt(t) * 3.6;
  const double distance = Course::DistanceAt(t);
  const CoursePoint car = Course::At(distance);
  switch (instruments_[static_cast<size_t>(i)].typeCode) {
    case 1:
      // The steering: -1 in a right-hand bend, 0 on a straight.
      return Bits<std::int8_t>(car.curvature < 0 ? -1 : car.curvature > 0 ? 1 : 0);
    case 2:
      return Bits<std::int16_t>(static_cast<std::int16_t>(80 + 20 * std::sin(0.1 * t)));
    case 3:
      return Bits<std::int32_t>(static_cast<std::int32_t>(distance));
    case 4:
      return Bits<std::int64_t>(static_cast<std::int64_t>(t * 1e6));
    case 5:
      return Bits<std::int64_t>(-static_cast<std::int64_t>(frame));
    case 6:
      return Bits<std::uint8_t>(static_cast<std::uint8_t>(1 + static_cast<int>(t) % 5));
    // Changes every second through 1 to 5: at t = 7.3 it is 1 + 7 % 5 = 3.
    case 7:
      return Bits<std::uint16_t>(static_cast<std::uint16_t>(2000 + 1500 * std::sin(t)));
    case 8:
      return Bits<std::uint32_t>(static_cast<std::uint32_t>(frame));
    case 9:
      return Bits<std::uint64_t>(static_cast<std::uint64_t>(t * 1e9));
    case 10:
      // The cast drops the fraction, which leaves completed laps: 400 m gives 2.
      return Bits<std::uint64_t>(static_cast<std::uint64_t>(distance / Course::LapLength()));
    case 11:
      return Bits<float>(static_cast<float>(speedKmh));
    case 12:
      return Bits<double>(HeadingDegrees(car.heading));
    case 13:
      // Braking while the speed falls fast.
      return Bits<std::uint8_t>(std::cos(t) < -0.6 ? 1 : 0);
    default:
      return 0;
  }
}

}  // namespace demo
