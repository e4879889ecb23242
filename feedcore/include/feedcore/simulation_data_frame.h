// One time step of one data source: its samples in stream order (body poses first, then
// instrument values), a time stamp rounded to 1 ms, a frame id and a track id.
#pragma once

#include <cstdint>

#include "feedcore/list.h"
#include "feedcore/simulation_data.h"

namespace SimulationDataPoints {

// The frame is the list of its samples and owns them (by value; a sample's address stays valid
// until it is removed). Writers append samples at the tail (EmplaceTail, AddTail; Reserve first
// when the number is known, so that the samples share one block); readers address a sample by its
// 0-based index (GetSimulationData) or walk the list by position.
class VhCSimulationDataFrame : public VhCList<VhCSimulationData> {
 public:
  // No samples; time stamp 0, track id 0.
  VhCSimulationDataFrame();
  // n identity poses.
  explicit VhCSimulationDataFrame(int n);
  // Deep copies (see operator=).
  VhCSimulationDataFrame(const VhCSimulationDataFrame& other);
  // Deep copy: a pose stays a pose; any other sample becomes an instrument value with the
  // source's value (a sample of no type gives a zeroed value). Time stamp, frame id, sample count
  // and track id are copied. Assigning a frame to itself changes nothing.
  VhCSimulationDataFrame& operator=(const VhCSimulationDataFrame& other);
  VhCSimulationDataFrame(VhCSimulationDataFrame&&) noexcept = default;
  VhCSimulationDataFrame& operator=(VhCSimulationDataFrame&&) noexcept = default;
  ~VhCSimulationDataFrame();

  // This frame := source without copying its samples: the two frames share them (the samples
  // stay as they are, see VhCList::ShareStorageOf) until either frame adds or removes one.
  // Time stamp, frame id, sample count and track id are copied. A producer that refills a
  // frame in place calls Unshare() first.
  void ShareSamplesOf(VhCSimulationDataFrame& source);

  // Removes every sample and zeroes time stamp, frame id and sample count; the track id stays.
  void Clear();

  // The sample at 0-based index i; null when i is out of range.
  VhCSimulationData* GetSimulationData(std::int32_t i);
  const VhCSimulationData* GetSimulationData(std::int32_t i) const;

  double GetTimestamp() const { return timestamp_; }
  // Stores RoundTimeStamp(t).
  void SetTimestamp(double t);
  // Stores t as it is (readers of stored frames restore the exact value they wrote).
  void SetTimestampExact(double t) { timestamp_ = t; }
  // Millisecond rounding decided by the fourth decimal (below 0.1 ms is dropped; negative times
  // are truncated toward zero at whole milliseconds).
  static double RoundTimeStamp(double t);

  std::int32_t GetFrameId() const { return frame_id_; }
  void SetFrameId(std::int32_t id) { frame_id_ = id; }
  std::uint32_t GetTrackID() const { return track_id_; }
  void SetTrackID(std::uint32_t id) { track_id_ = id; }
  // The number of samples the sized constructor created (consumers use GetCount()).
  std::int32_t GetSampleCount() const { return sample_count_; }

 private:
  double timestamp_ = 0.0;
  std::int32_t frame_id_ = 0;
  std::int32_t sample_count_ = 0;
  std::uint32_t track_id_ = 0;
};

}  // namespace SimulationDataPoints
