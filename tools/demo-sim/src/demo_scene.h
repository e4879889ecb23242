// The demo simulation's scene: a vehicle driving round a circular track with four turning
// wheels, further bodies circling above it, and instruments of every wire type code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Instrument {
  std::string name;
  std::string unit;
  int typeCode = 0;
};

class DemoScene {
 public:
  DemoScene(int bodies, int instruments);

  int bodyCount() const { return static_cast<int>(bodyNames_.size()); }
  int instrumentCount() const { return static_cast<int>(instruments_.size()); }
  // '|'-joined lists for the library's setup.
  std::string BodyNames() const;
  std::string InstrumentNames() const;
  std::string InstrumentUnits() const;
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

// Wire type code and instrument naming of the standard set, one per code 1..13.
const std::vector<Instrument>& StandardInstruments();

}  // namespace demo
