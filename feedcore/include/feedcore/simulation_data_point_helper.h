// Small stateless helpers of the data points: mode bits and '|'-separated lists.
#pragma once

#include <cstdint>
#include <string>

namespace SimulationDataPoints {

// Small stateless helpers of the data points.
class VhCSimulationDataPointHelper {
 public:
  virtual ~VhCSimulationDataPointHelper() = default;

  // Bits 0, 1 and 2 of mode (as 0/1) into the outputs that are not null.
  static void ExtractSimulationDataPointMode(std::int32_t mode, int* b0, int* b1, int* b2);
  static std::int32_t GenerateSimulationDataPointMode(int b0, int b1, int b2);
  // 0-based index of the first entry of an unframed list "a|b|c" equal to item without regard
  // to case; -1 when there is none or the list or separator is empty.
  static std::int32_t GetPosition(const std::string& list, const std::string& item,
                                  const std::string& separator);
  // The (n+1)-th entry of a framed list "|a|b|c|"; empty when there are fewer entries or the
  // separator is empty.
  static std::string GetAt(const std::string& list, std::int32_t n, const std::string& separator);
};

}  // namespace SimulationDataPoints
