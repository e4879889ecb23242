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
// never trusts a count further than the bytes that are left. Time stamps are finite numbers;
// they may go backwards (a reader says so) and may lie before 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "feedcore/simulation_data_frames.h"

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

// Bytes read from a file at a time: the reader's whole buffer (a smaller file takes only its
// size).
inline constexpr std::size_t kMdfReadBlock = std::size_t{1} << 20;

// What a read may take and whom it tells how far it has got.
struct MdfReadOptions {
  // Heap bytes the frames may take; 0: no limit. A file whose frames need more is refused
  // before they are made (by an estimate from its head and first frame), or, when its frames
  // differ, as soon as the frames made so far reach it.
  std::uint64_t memory_limit = 0;
  // Told the bytes read so far and the file's size, after each block read; false cancels.
  std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
  // Samples that would take more than `confirm_multiple` times the file's bytes in memory (a
  // short sample on disk is a whole sample in memory: a "no data" byte takes 68) are made only
  // when `confirm_memory` agrees. It is asked once: before the first frame when the estimate
  // (each frame like the first) shows it, else as soon as the samples made so far do. 0 or no
  // function: never asked.
  std::uint64_t confirm_multiple = 0;
  // Samples of at most this many bytes are made without asking, whatever their multiple.
  std::uint64_t confirm_above = 0;
  std::function<bool(std::uint64_t needed, std::uint64_t file_bytes)> confirm_memory;
};

// How a read ended.
enum class MdfReadOutcome {
  kRead,        // every frame was read
  kMalformed,   // the bytes are no motion data file of this layout
  kTooLarge,    // the frames would need more memory than the limit allows
  kCancelled,   // the progress callback asked to stop
  kDeclined,    // the frames would take many times the file's size, and that was declined
  kUnreadable,  // no file, a folder, or a read that failed
};

struct MdfReadResult {
  MdfReadOutcome outcome = MdfReadOutcome::kUnreadable;
  // Why the file was not read (empty when it was).
  std::string error;
  // Read, with a remark: time stamps that go backwards.
  std::string warning;
  // The memory the frames need: the estimate made before the first frame (a refused file), the
  // frames' own bytes after a read.
  std::uint64_t needed_bytes = 0;
  bool Read() const { return outcome == MdfReadOutcome::kRead; }
};

// Takes the frames of a read.
class MdfFrameSink {
 public:
  virtual ~MdfFrameSink() = default;
  // The head was read; `header.frame_count` frames follow.
  virtual void Begin(const MdfHeader&) {}
  virtual void Frame(std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame> frame) = 0;
};

// Appends the frames to a buffer (with the track ids they were stored with).
class MdfBufferSink final : public MdfFrameSink {
 public:
  explicit MdfBufferSink(SimulationDataPoints::VhCSimulationDataFrames& buffer) : buffer_(buffer) {}
  void Begin(const MdfHeader& header) override;
  void Frame(std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame> frame) override;

 private:
  SimulationDataPoints::VhCSimulationDataFrames& buffer_;
};

// Reads a whole file in one pass from `in` (`size` bytes from its current position), in blocks.
// Each frame goes to `sink` (null: the file is only checked). Frames handed out before a
// failure stay with the sink. Every count is checked against the bytes that are left before
// anything is made for it; a time stamp that is not finite refuses the file.
MdfReadResult ReadMdf(std::istream& in, std::uint64_t size, MdfHeader& header, MdfFrameSink* sink,
                      const MdfReadOptions& options = {});
// The same with a callback per frame (may be empty); false with a reason on the first mismatch.
bool ReadMdf(
    std::istream& in, std::uint64_t size, MdfHeader& header,
    const std::function<void(std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame>)>&
        on_frame,
    std::string& error);

// Reads the file at `path` (see ReadMdf): a regular file only (a folder or a device is said to
// be one, and never opened in a way that could wait).
MdfReadResult ReadMdfFile(const std::string& path, MdfHeader& header, MdfFrameSink* sink,
                          const MdfReadOptions& options = {});
bool ReadMdfFile(
    const std::string& path, MdfHeader& header,
    const std::function<void(std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrame>)>&
        on_frame,
    std::string& error);

// The partial file a write goes into: "<path>.part"; a name too long for that (the folder's
// longest name, 255 bytes) is cut and marked "<start of the name>~.part".
std::string PartialFilePath(const std::string& path);

// Writes a file: the frames go into its partial file (PartialFilePath), which replaces `path`
// only when Finish succeeds; an abandoned or failed write leaves any existing file at `path` as
// it was.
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

// The heap grows for a large file's frames in one step, and its new memory is made present in
// large stretches ahead of the frames. A fresh process's heap takes its memory page by page: each
// first touch of a 4 KB page is a fault, and the faults of a few hundred MB of frames took ten
// times the reading itself (more on a virtual machine). The allocator's top pad (held while the
// frames are made) lets the heap grow by what the frames need at once, and the new stretch of the
// heap is populated (`MADV_POPULATE_WRITE`, 32 MB per frame until it is all there) by the kernel
// in one call per stretch instead of one fault per page. Huge pages (`MADV_HUGEPAGE`) were
// faster on a quiet machine, but where memory is fragmented (a busy machine, a large page
// cache) the kernel compacted memory at each fault: the same open took 0.5 to 15.5 s. Only the
// heap of the allocator (the program break) is touched; under an allocator of its own (a
// sanitizer) nothing happens, and on a kernel without the call the pages come with the first
// touches. The reader holds one while it makes a file's frames (the benchmark's bare read, too).
class MdfHeapGrowth {
 public:
  explicit MdfHeapGrowth(std::uint64_t bytes);
  ~MdfHeapGrowth();
  MdfHeapGrowth(const MdfHeapGrowth&) = delete;
  MdfHeapGrowth& operator=(const MdfHeapGrowth&) = delete;

  // After allocations: the heap's new memory is populated, one stretch per call.
  void Follow();

 private:
  static std::uintptr_t Break();

  // Below this the faults do not count.
  static constexpr std::uint64_t kWorthIt = std::uint64_t{32} << 20;
  static constexpr std::uint64_t kLargestPad = std::uint64_t{1} << 30;
  static constexpr std::uintptr_t kPage = 4096;
  static constexpr std::uintptr_t kPopulateStretch = std::uintptr_t{32} << 20;
  // The allocator's own top pad.
  static constexpr int kDefaultTopPad = 128 * 1024;
  bool active_ = false;
  bool populate_ = true;
  std::uintptr_t seen_ = 0;       // the break at the last call
  std::uintptr_t populated_ = 0;  // the heap below this is present
};

}  // namespace Reelfeed
