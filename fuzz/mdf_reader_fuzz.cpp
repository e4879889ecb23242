// Feeds arbitrary bytes to the motion data file reader: it must refuse or read them without a
// crash, a hang or an allocation the bytes do not pay for.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "mdf_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Reelfeed::MdfHeader header;
  std::string error;
  std::size_t frames = 0;
  const bool read = Reelfeed::ReadMdf(
      in, size, header,
      [&frames](std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame>) { ++frames; },
      error);
  if (read && frames != header.frame_count) __builtin_trap();
  if (!read && error.empty()) __builtin_trap();
  return 0;
}
