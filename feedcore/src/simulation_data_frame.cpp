/*
 * Keeps one frame of a stream: a list of samples with a timestamp, a frame id, a sample count and
 * a track id. Assignment rebuilds the samples one by one, whereas ShareSamplesOf takes on the
 * source's storage; both carry over the four properties.
 */
#include "feedcore/simulation_data_frame.h"

#include <cmath>

namespace SimulationDataPoints {

VhCSimulationDataFrame::VhCSimulationDataFrame() = default;

VhCSimulationDataFrame::VhCSimulationDataFrame(int n) {
  if (n > 0) {
    Reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EmplaceTail();
    sample_count_ = n;
  }
}

VhCSimulationDataFrame::VhCSimulationDataFrame(const VhCSimulationDataFrame& other)
    : VhCList<VhCSimulationData>() {
  *this = other;
}

// The self test must come first, since RemoveAll would otherwise empty the source before it is
// read.
VhCSimulationDataFrame& VhCSimulationDataFrame::operator=(const VhCSimulationDataFrame& other) {
  if (this == &other) return *this;
  RemoveAll();
  Reserve(other.GetCount());
  for (const VhCSimulationData& source : other) {
    if (source.isMovableStream()) {
      float m[4][4];
      source.GetMatrix4x4(m);
      EmplaceTail().SetMatrix4x4(m);
    } else {
      // A sample of no type has no value to give: its copy carries a zeroed one.
      VhTInstrumentVariant value{};
      source.getInstrumentValue(value);
      EmplaceTail().setInstrumentValue(value);
    }
  }
  timestamp_ = other.timestamp_;
  frame_id_ = other.frame_id_;
  sample_count_ = other.sample_count_;
  track_id_ = other.track_id_;
  return *this;
}

VhCSimulationDataFrame::~VhCSimulationDataFrame() { Clear(); }

void VhCSimulationDataFrame::ShareSamplesOf(VhCSimulationDataFrame& source) {
  if (this == &source) return;
  ShareStorageOf(source);
  timestamp_ = source.timestamp_;
  frame_id_ = source.frame_id_;
  sample_count_ = source.sample_count_;
  track_id_ = source.track_id_;
}

// The track id survives, so a frame that is cleared for reuse still carries its old one until
// another is set.
void VhCSimulationDataFrame::Clear() {
  RemoveAll();
  timestamp_ = 0.0;
  frame_id_ = 0;
  sample_count_ = 0;
}

VhCSimulationData* VhCSimulationDataFrame::GetSimulationData(std::int32_t i) {
  return GetAtIndex(i);
}

const VhCSimulationData* VhCSimulationDataFrame::GetSimulationData(std::int32_t i) const {
  return GetAtIndex(i);
}

void VhCSimulationDataFrame::SetTimestamp(double t) { timestamp_ = RoundTimeStamp(t); }

// Rounds to whole milliseconds by the 0.1 ms digit; finer digits are cut off beforehand. For
// 1.23456, f is 2345 and r is 5, so f becomes 2350 and the result is 1.235; 1.23446 gives 2344 and
// then 1.234.
double VhCSimulationDataFrame::RoundTimeStamp(double t) {
  // Times that do not fit the 32-bit whole-second part (and NaN) are kept as they are.
  if (!(std::fabs(t) < 2147483648.0)) return t;
  const auto i = static_cast<std::int32_t>(t);            // toward zero
  auto f = static_cast<std::int32_t>((t - i) * 10000.0);  // units of 0.1 ms, toward zero
  const std::int32_t r = f % 10;                          // sign of f
  f -= r;
  // This may carry into the next second: 2.9996 brings f to 10000, and the sum below gives 3.0.
  if (r >= 5) f += 10;
  return i + f * 0.0001;
}

}  // namespace SimulationDataPoints
