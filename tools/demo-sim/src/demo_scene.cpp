#include "demo_scene.h"

#include <cmath>
#include <cstring>

#include "kt/base/text.h"

namespace demo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTrackRadius = 20.0;  // m
constexpr double kSpeed = 10.0;        // m/s
constexpr double kWheelRadius = 0.32;  // m
constexpr double kWheelBase = 2.6;     // m
constexpr double kTrackWidth = 1.6;    // m
constexpr double kBodyHeight = 0.6;    // m

struct Mat3 {
  double m[3][3];
};

Mat3 RotZ(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
Mat3 RotY(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  }
  return r;
}

void Put(const Mat3& r, double x, double y, double z, float* p) {
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) p[3 * c + row] = static_cast<float>(r.m[row][c]);
  }
  p[9] = static_cast<float>(x);
  p[10] = static_cast<float>(y);
  p[11] = static_cast<float>(z);
}

template <typename T>
std::uint64_t Bits(T value) {
  std::uint64_t out = 0;
  std::memcpy(&out, &value, sizeof(T));
  return out;
}

}  // namespace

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
  static const char* kVehicle[] = {"Vehicle", "WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  for (int i = 0; i < bodies; ++i) {
    bodyNames_.push_back(i < 5 ? kVehicle[i] : kt::Format("Satellite%d", i - 4));
  }
  const auto& standard = StandardInstruments();
  for (int i = 0; i < instruments; ++i) {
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
  const double angle = kSpeed * t / kTrackRadius;  // position on the track
  const double yaw = angle + kPi / 2;              // driving direction (counter-clockwise)
  const double cx = kTrackRadius * std::cos(angle);
  const double cy = kTrackRadius * std::sin(angle);
  const Mat3 body = RotZ(yaw);
  const double spin = kSpeed * t / kWheelRadius;
  const double steer = std::atan(kWheelBase / kTrackRadius);
  // Wheel offsets in the vehicle frame (x forward, y left).
  const double offsets[4][2] = {{kWheelBase / 2, kTrackWidth / 2},
                                {kWheelBase / 2, -kTrackWidth / 2},
                                {-kWheelBase / 2, kTrackWidth / 2},
                                {-kWheelBase / 2, -kTrackWidth / 2}};
  for (int i = 0; i < bodyCount(); ++i) {
    float* p = out.data() + 12 * i;
    if (i == 0) {
      Put(body, cx, cy, kBodyHeight, p);
    } else if (i <= 4) {
      const double* o = offsets[i - 1];
      const double x = cx + body.m[0][0] * o[0] + body.m[0][1] * o[1];
      const double y = cy + body.m[1][0] * o[0] + body.m[1][1] * o[1];
      const Mat3 steering = RotZ(i <= 2 ? steer : 0.0);
      Put(Mul(Mul(body, steering), RotY(spin)), x, y, kWheelRadius, p);
    } else {
      const double a = 0.5 * t + i;
      const double r = 5.0 + i;
      Put(RotZ(a), r * std::cos(a), r * std::sin(a), 3.0 + 0.5 * std::sin(t + i), p);
    }
  }
}

std::uint64_t DemoScene::InstrumentValue(int i, double t, int frame) const {
  const double speedKmh = kSpeed * 3.6 * (1.0 + 0.1 * std::sin(t));
  const double distance = kSpeed * t;
  switch (instruments_[static_cast<size_t>(i)].typeCode) {
    case 1:
      return Bits<std::int8_t>(std::sin(t) >= 0 ? 1 : -1);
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
    case 7:
      return Bits<std::uint16_t>(static_cast<std::uint16_t>(2000 + 1500 * std::sin(t)));
    case 8:
      return Bits<std::uint32_t>(static_cast<std::uint32_t>(frame));
    case 9:
      return Bits<std::uint64_t>(static_cast<std::uint64_t>(t * 1e9));
    case 10:
      return Bits<std::uint64_t>(static_cast<std::uint64_t>(distance / (2 * kPi * kTrackRadius)));
    case 11:
      return Bits<float>(static_cast<float>(speedKmh));
    case 12:
      return Bits<double>(std::fmod((kSpeed * t / kTrackRadius + kPi / 2) * 180 / kPi, 360));
    case 13:
      return Bits<std::uint8_t>(std::sin(2 * t) > 0.8 ? 1 : 0);
    default:
      return 0;
  }
}

}  // namespace demo
