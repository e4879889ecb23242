// The ".mdf" motion data file: recorded frames of one data source with the names and units of its
// streams. Layout (all numbers little-endian):
//
//   offset  size  field
//        0     8  magic "KTMDF\r\n\x1a"
//        8     4  format version (1)
//       12     4  flags: bit 0 = the frames carry time stamps; other bits 0
//       16     4  track safety (0 safe, 1 conditionally safe, 2 not safe)
//       20     4  frame count (0xFFFFFFFF while the file is being written)
//       24     4  body stream count B
//       28     4  instrument stream count I
//       32        B body names, I instrument names, I instrument units; each a 32-bit byte
//                 length (at most 65535) and that many bytes of UTF-8 text
//        ...      frame count frames, each:
//                   8  time stamp in seconds (IEEE 754 double)
//                   4  track id
//                   4  sample count S (at most 1048576)
//                   S samples: 1 byte kind, then by kind
//                     0 (no data):   nothing
//                     1 (pose):      16 floats (IEEE 754 single), the 4x4 matrix row by row
//                     2 (instrument): 8 value bytes, 4-byte type code, 4 spare bytes
//
// Nothing follows the last frame. A reader accepts only a file that matches this exactly; it
// never trusts a count further than the bytes that are left.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"

namespace Reelfeed {

inline constexpr char kMdfMagic[8] = {'K', 'T', 'M', 'D', 'F', '\r', '\n', '\x1a'};
inline constexpr std::uint32_t kMdfVersion = 1;
inline constexpr std::uint32_t kMdfFlagTimestamps = 1;
inline constexpr std::uint32_t kMdfFrameCountUnfinished = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMdfMaxTextBytes = 65535;
inline constexpr std::uint32_t kMdfMaxSamples = 1u << 20;
inline constexpr std::uint32_t kMdfHeaderBytes = 32;

// What a file says about its streams.
struct MdfHeader {
  bool timestamps = false;
  SimulationDataPoints::TRACK_SAFETY track_safety = SimulationDataPoints::TRACK_NOT_SAFE;
  std::uint32_t frame_count = 0;
  std::vector<std::string> body_names;
  std::vector<std::string> instrument_names;
  std::vector<std::string> instrument_units;
};

// Reads a whole file from `in` (`size` bytes from its current position). Each frame is handed to
// `on_frame` (may be empty: the file is only checked). Returns false with a reason on the first
// mismatch; frames handed out before it stay with the caller.
bool ReadMdf(std::istream& in, std::uint64_t size, MdfHeader& header,
             const std::function<void(std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame>)>&
                 on_frame,
             std::string& error);

// Reads the file at `path` (see ReadMdf).
bool ReadMdfFile(const std::string& path, MdfHeader& header,
                 const std::function<void(std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame>)>&
                     on_frame,
                 std::string& error);

// Writes a file: the frames go into "<path>.part", which replaces `path` only when Finish
// succeeds; an abandoned or failed write leaves any existing file at `path` as it was.
class MdfWriter {
 public:
  MdfWriter() = default;
  ~MdfWriter();
  MdfWriter(const MdfWriter&) = delete;
  MdfWriter& operator=(const MdfWriter&) = delete;

  // Creates the partial file with the header (frame count unfinished). False with a reason.
  bool Open(const std::string& path, const MdfHeader& header, std::string& error);
  bool WriteFrame(const SimulationDataPoints::VhCSimulationDataFrame& frame, std::string& error);
  // Writes the frame count and moves the file into place.
  bool Finish(std::string& error);
  // Drops the partial file.
  void Abandon();
  bool IsOpen() const { return out_.is_open(); }
  std::uint32_t FramesWritten() const { return frames_; }

 private:
  std::ofstream out_;
  std::string path_;
  std::string part_path_;
  std::uint32_t frames_ = 0;
};

}  // namespace Reelfeed
