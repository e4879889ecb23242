// The demo simulation's scene: a car that drives an oval course (two straights joined by two
// right-hand bends, in the right lane of the example scene's oval road), with four wheels that roll and
// whose front pair steers in the bends, a trailer towed behind it, a crane arm slewing beside the
// hall, further bodies circling above on request, and instruments of every wire type code.
//
// World axes: x and y on the ground, z up (metres, radians). The bodies' stream names are those
// of the example scene (examples/scenes/demo.xml): "Vehicle", "WheelFL", "WheelFR", "WheelRL",
// "WheelRR", "Trailer", "CraneArm".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The course's and the poses' angles are in radians.
inline constexpr double kPi = 3.14159265358979323846;

struct Instrument {
  std::string name;
  std::string unit;
  int typeCode = 0;
};

// A place on the course: position, heading (0 along +x, counter-clockwise) and curvature
// (1 / radius, negative in a right-hand bend, 0 on a straight).
struct CoursePoint {
  double x = 0.0;
  double y = 0.0;
  double heading = 0.0;
  double curvature = 0.0;
};

// The course and the vehicles' measures.
struct Course {
  static constexpr double kStraight = 60.0;     // length of each straight, m
  static constexpr double kBendRadius = 12.0;   // m
  static constexpr double kLaneY = -1.75;       // the first straight: the road's right lane
  static constexpr double kSpeed = 10.0;        // mean speed, m/s
  static constexpr double kWheelRadius = 0.33;  // m
  static constexpr double kWheelBase = 2.6;     // m
  static constexpr double kTrackWidth = 1.8;    // m
  static constexpr double kHitch = 2.4;         // the hitch behind the car's centre, m
  static constexpr double kDrawbar = 2.6;       // from the hitch to the trailer's axle, m
  static constexpr double kCraneX = 25.0;       // the crane's foot
  static constexpr double kCraneY = 32.0;

  // The length of one lap.
  static double LapLength();
  // The place at distance s along the course (any s: laps repeat).
  static CoursePoint At(double s);
  // The distance driven at time t (the speed varies by 10 % about its mean).
  static double DistanceAt(double t);
  // The speed at time t, m/s.
  static double SpeedAt(double t);
};

class DemoScene {
 public:
  // The first seven bodies are the car, its four wheels, the trailer and the crane arm; more
  // bodies are satellites circling above the course.
  DemoScene(int bodies, int instruments);

  int bodyCount() const { return static_cast<int>(bodyNames_.size()); }
  int instrumentCount() const { return static_cast<int>(instruments_.size()); }
  // '|'-joined lists for the library's setup.
  std::string BodyNames() const;
  std::string InstrumentNames() const;
  std::string InstrumentUnits() const;
  const std::vector<std::string>& bodyNames() const { return bodyNames_; }
  const std::vector<int>& TypeCodes() const { return typeCodes_; }
  const std::vector<Instrument>& instruments() const { return instruments_; }

  // Poses at time t (seconds): 12 floats per body, the rotation by columns, then the position.
  void Poses(double t, std::vector<float>& out) const;
  // The value of instrument i at time t and frame, as the bytes of its type (at most 8).
  std::uint64_t InstrumentValue(int i, double t, int frame) const;

 private:
  std::vector<std::string> bodyNames_;
  std::vector<Instrument> instruments_;
  std::vector<int> typeCodes_;
};

// The names of the first bodies, in stream order.
const std::vector<std::string>& StandardBodies();
// Wire type code and instrument naming of the standard set, one per code 1..13.
const std::vector<Instrument>& StandardInstruments();

}  // namespace demo
