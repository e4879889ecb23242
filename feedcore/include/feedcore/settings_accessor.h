// Access to the data-point buffer settings that the host keeps: the maximum number of track
// frames, the maximum number of simulation frames and the stream buffer size. The visualisation
// component registers the settings service in the host's service registry; this accessor reaches
// it anew on every call. Every failure (no registry, no service, a failing call) is dropped: the
// operation ends and its outputs keep the values they had on entry.
#pragma once

#include <cstdint>

class VhCSimulationDataPointsSettingsAccessor {
 public:
  virtual ~VhCSimulationDataPointsSettingsAccessor() = default;

  // first := the maximum number of track frames, second := the maximum number of simulation
  // frames (the reverse of the name's order). Returns true when both were read.
  static bool ReadMaxSimulationAndTrackFramesFromUDO(std::uint32_t& first, std::uint32_t& second);
  static bool ReadStreamBufferSizeFromUDO(std::uint32_t& size);
  // Return true when the value was written.
  static bool WriteMaxTrackFrameToUDO(std::uint32_t n);
  static bool WriteMaxSimulationFramesToUDO(std::uint32_t n);
  static bool WriteStreamBufferSizeToUDO(std::uint32_t n);
};
