/*
 * Reads and writes motion data files: a fixed head, the stream names, then frames of tagged
 * samples, with integers stored lowest byte first. For reading, BlockInput turns a stream or a
 * descriptor into a window of bytes, and Reader checks the counts against the bytes left, builds
 * the frames and hands them to a sink. MdfHeapGrowth follows that loop and prepares heap memory
 * for the frames. MdfWriter goes through a partial file: Open marks its frame count as unfinished,
 * WriteFrame appends, and Finish fills in the count and renames the file to its target.
 */
#include "mdf_format.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "kt/base/text.h"

namespace Reelfeed {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhTInstrumentVariant;

namespace {

// The kind byte stands in front of each sample in the file and decides how many bytes follow it,
// so these values are part of the format.
constexpr std::uint8_t kKindNone = 0;
constexpr std::uint8_t kKindPose = 1;
constexpr std::uint8_t kKindInstrument = 2;
// A pose is 16 floats of 4 bytes.
constexpr std::uint32_t kPoseBytes = 64;
// An instrument value is 8 bytes of value, 4 of type and 4 spare.
constexpr std::uint32_t kInstrumentBytes = 16;
// A frame's head is an 8-byte time stamp, a 4-byte track id and a 4-byte sample count.
constexpr std::uint32_t kFrameHeadBytes = 16;

// The shifts make the byte order independent of the host: 0x00000102 is stored as 02 01 00 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Works byte by byte, so p needs no alignment; fields that follow a kind byte are usually not
// aligned.
std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t GetU64(const unsigned char* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}

// The file's bytes in blocks: one read call per block, never past the size the file had when
// it was opened.
class BlockInput {
 public:
  // Reads up to n bytes into `to`; fewer only at the end of the data or on an error.
  using Fill = std::function<std::size_t(unsigned char* to, std::size_t n)>;

  BlockInput(Fill fill, std::uint64_t size, const MdfReadOptions& options)
      : fill_(std::move(fill)), size_(size), options_(options) {
    // A record (a frame's head, a sample) always fits behind what is left of a block.
    const std::uint64_t block = std::min<std::uint64_t>(size, kMdfReadBlock);
    // The buffer is not cleared; only the bytes between pos_ and end_ hold data.
    buffer_.reset(new unsigned char[block + kRecordRoom]);
    capacity_ = static_cast<std::size_t>(block) + kRecordRoom;
  }

  // Counted from what the parser has consumed, not from what was fetched, so bytes waiting in the
  // buffer are included. The format checks compare their counts with this.
  std::uint64_t Left() const { return size_ - consumed_; }
  std::uint64_t Size() const { return size_; }
  std::uint64_t Consumed() const { return consumed_; }
  bool Failed() const { return failed_; }
  bool Cancelled() const { return cancelled_; }

  // n contiguous bytes (n <= kRecordRoom) at Peek(); false when the data has fewer, the read
  // failed or it was cancelled.
  bool Ensure(std::size_t n) {
    if (end_ - pos_ >= n) return true;
    // Tested before any read, so data that simply ends does not set failed_, and the caller can
    // report a malformed file rather than a failed read.
    if (n > Left()) return false;
    return Refill(n);
  }
  // The pointer holds until the next Ensure or Copy, which may move the remaining bytes to the
  // front of the buffer.
  const unsigned char* Peek() const { return buffer_.get() + pos_; }
  // Has no check of its own: the n bytes must have been made available by Ensure first.
  void Skip(std::size_t n) {
    pos_ += n;
    consumed_ += n;
  }
  // Copies n bytes (any number) out.
  bool Copy(void* to, std::uint64_t n) {
    if (n > Left()) return false;
    auto* out = static_cast<unsigned char*>(to);
    while (n > 0) {
      // Refills only when the buffer is used up. With 50 bytes buffered, a copy of 200 takes those
      // 50 first and the rest from the next block.
      if (pos_ == end_ && !Refill(1)) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
      std::memcpy(out, Peek(), take);
      Skip(take);
      out += take;
      n -= take;
    }
    return true;
  }
  // Tells the progress callback where the read is (at the end: everything).
  bool Report() {
    // A cancel stays set: Refill gives no more data after it, whatever the callback would say
    // later.
    if (options_.progress && !options_.progress(fetched_, size_)) cancelled_ = true;
    return !cancelled_;
  }

  // The longest sample is a pose with its kind byte, 1 + 64 = 65 bytes. A record longer than this
  // constant could not be guaranteed to fit behind the rest of a block.
  static constexpr std::size_t kRecordRoom = 128;

 private:
  bool Refill(std::size_t n) {
    if (cancelled_ || failed_) return false;
    // What is left of the block goes to the front, the next block behind it.
    const std::size_t rest = end_ - pos_;
    // The two ranges can overlap, hence memmove. With pos_ at 1000 and end_ at 1010, the 10 unread
    // bytes move to the front and reading continues at offset 10.
    if (rest > 0 && pos_ > 0) std::memmove(buffer_.get(), buffer_.get() + pos_, rest);
    pos_ = 0;
    end_ = rest;
    // The source may deliver fewer bytes than asked for, so this repeats until n are there. Each
    // request is for as much as fits, not just for n.
    while (end_ < n) {
      const std::uint64_t unread = size_ - fetched_;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - end_, unread));
      if (want == 0) break;
      const std::size_t got = fill_(buffer_.get() + end_, want);
      // By its size the source should have had more, so getting nothing means a read error or a
      // file that became shorter.
      if (got == 0) {
        failed_ = true;
        return false;
      }
      end_ += got;
      fetched_ += got;
      if (!Report()) return false;
    }
    return end_ >= n;
  }

  Fill fill_;
  std::uint64_t size_;
  const MdfReadOptions& options_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t consumed_ = 0;
  std::uint64_t fetched_ = 0;
  bool failed_ = false;
  bool cancelled_ = false;
};

// A block of file bytes in the form the host uses (little-endian on every host that runs this).
template <class T>
void LoadLittleEndian(T* to, const unsigned char* from, std::size_t count) {
  // The bytes are copied because the source may be unaligned: the floats of a pose start right
  // behind its kind byte.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, from, count * sizeof(T));
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      to[i] = std::bit_cast<T>(GetU32(from + 4 * i));
    }
  }
}

std::string Megabytes(std::uint64_t bytes) {
  return kt::Format("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// The system's reason for the last failed call ("No space left on device"); a general one when
// it gave none.
std::string LastSystemReason() {
  // Taken before anything else can change errno. Callers set errno to 0 ahead of a stream
  // operation, because a stream can fail without setting it and an old code would then be
  // reported.
  const int code = errno;
  if (code == 0) return "the system refused the data";
  return std::error_code(code, std::generic_category()).message();
}

std::string Seconds(double t) { return kt::Format("%.3f s", t); }

// Good for one Run, since the counters and result_ are not reset. The helpers return false to stop
// the read, with the reason in result_ or in the state of the input. Without a sink the same path
// checks the whole file but makes no frames.
class Reader {
 public:
  Reader(BlockInput& input, MdfFrameSink* sink, const MdfReadOptions& options)
      : in_(input), sink_(sink), options_(options) {}

  MdfReadResult Run(MdfHeader& header) {
    // Filled locally and moved to the caller at the very end, so a failed read leaves the caller's
    // header as it was.
    MdfHeader result_header;
    if (!ReadHead(result_header)) return Finish();
    // Created only when frames will be made; leaving Run by any return destroys it, which ends the
    // changed heap setting.
    std::optional<MdfHeapGrowth> growth;
    if (sink_ != nullptr) {
      if (!CheckEstimate(result_header)) return Finish();
      growth.emplace(result_.needed_bytes);
      sink_->Begin(result_header);
    }
    for (std::uint32_t f = 0; f < result_header.frame_count; ++f) {
      if (!ReadFrame(f)) return Finish();
      if (growth) growth->Follow();
      // A block of the file may make many frames of samples (a byte on disk each): a cancel is
      // also looked for after every kSamplesBetweenChecks samples made, not only per block.
      if (samples_made_ - samples_checked_ >= kSamplesBetweenChecks) {
        samples_checked_ = samples_made_;
        if (!in_.Report()) return Finish();
      }
    }
    if (in_.Left() != 0) {
      return Fail(MdfReadOutcome::kMalformed, "the motion data file has data after its last frame");
    }
    // The last call to the callback can still cancel, even though every frame has already gone to
    // the sink.
    in_.Report();
    if (in_.Cancelled()) return Fail(MdfReadOutcome::kCancelled, "the loading was cancelled");
    if (backwards_ > 0) {
      result_.warning = kt::Format("the time stamps go backwards at frame %u (%s after %s)",
                                   first_backwards_frame_ + 1, Seconds(first_backwards_to_).c_str(),
                                   Seconds(first_backwards_from_).c_str());
      if (backwards_ > 1) {
        result_.warning += kt::Format(", %u times in all", static_cast<unsigned>(backwards_));
      }
    }
    result_.outcome = MdfReadOutcome::kRead;
    // Replaces the estimate with the sum counted frame by frame, which is 0 when there was no
    // sink.
    result_.needed_bytes = used_bytes_;
    header = std::move(result_header);
    return result_;
  }

 private:
  MdfReadResult Fail(MdfReadOutcome outcome, std::string error) {
    result_.outcome = outcome;
    result_.error = std::move(error);
    return result_;
  }
  // A read that stopped short: cancelled, failed, or a format error already set.
  MdfReadResult Finish() {
    // Cancel and read failure come before an error already set. A cancel inside Ensure first makes
    // ReadFrame report a file that ends inside a frame, and this puts the true cause in its place.
    if (in_.Cancelled()) return Fail(MdfReadOutcome::kCancelled, "the loading was cancelled");
    if (in_.Failed()) {
      return Fail(MdfReadOutcome::kUnreadable, "it changed while it was read");
    }
    return result_;
  }
  // Returns false so that a check can set the error and stop in one statement.
  bool Malformed(std::string error) {
    Fail(MdfReadOutcome::kMalformed, std::move(error));
    return false;
  }

  bool ReadTexts(std::uint32_t count, std::vector<std::string>& texts) {
    texts.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!in_.Ensure(4)) return Malformed("the stream names end early");
      const std::uint32_t length = GetU32(in_.Peek());
      in_.Skip(4);
      // Checked before the string is made, so a length of 4 billion in a small file does not lead
      // to an allocation of that size.
      if (length > kMdfMaxTextBytes || length > in_.Left()) {
        return Malformed("a stream name is longer than the file allows");
      }
      std::string text(length, '\0');
      if (length > 0 && !in_.Copy(text.data(), length)) {
        return Malformed("the stream names end early");
      }
      texts.push_back(std::move(text));
    }
    return true;
  }

  bool ReadHead(MdfHeader& header) {
    if (!in_.Ensure(kMdfHeaderBytes))
      return Malformed("the file is too short for a motion data file");
    const unsigned char* head = in_.Peek();
    if (std::memcmp(head, kMdfMagic, sizeof kMdfMagic) != 0) {
      return Malformed("the file is not a motion data file");
    }
    const std::uint32_t version = GetU32(head + 8);
    if (version != kMdfVersion) {
      return Malformed("the motion data file has an unsupported format version " +
                       std::to_string(version));
    }
    const std::uint32_t flags = GetU32(head + 12);
    // Unknown bits are refused rather than ignored, since they could change the meaning of what
    // follows.
    if ((flags & ~kMdfFlagTimestamps) != 0)
      return Malformed("the motion data file has unknown flags");
    const std::uint32_t safety = GetU32(head + 16);
    // Keeps the cast to the enumeration below within 0 to 2.
    if (safety > 2) return Malformed("the motion data file has an invalid track safety");
    const std::uint32_t frames = GetU32(head + 20);
    // The writer stores this mark when it opens the file and replaces it in Finish, so a file
    // whose writing was cut off is recognised here.
    if (frames == kMdfFrameCountUnfinished) {
      return Malformed("the motion data file was not completely written");
    }
    const std::uint32_t bodies = GetU32(head + 24);
    const std::uint32_t instruments = GetU32(head + 28);
    in_.Skip(kMdfHeaderBytes);
    // Every name takes at least its 4-byte length.
    const std::uint64_t left = in_.Left();
    // An instrument has a name and a unit, so it needs two lengths. With 100 bytes left there is
    // room for 25 lengths; 20 bodies and 3 instruments need 26 and are refused. The sum is made in
    // 64 bits so it cannot wrap.
    if (bodies > left / 4 || instruments > left / 8 ||
        static_cast<std::uint64_t>(bodies) + 2ull * instruments > left / 4) {
      return Malformed("the motion data file lists more streams than it holds");
    }
    header.timestamps = (flags & kMdfFlagTimestamps) != 0;
    header.track_safety = static_cast<SimulationDataPoints::TRACK_SAFETY>(safety);
    header.frame_count = frames;
    if (!ReadTexts(bodies, header.body_names) || !ReadTexts(instruments, header.instrument_names) ||
        !ReadTexts(instruments, header.instrument_units)) {
      return false;
    }
    // Every frame takes at least its head.
    if (frames > in_.Left() / kFrameHeadBytes) {
      return Malformed("the motion data file is shorter than its frame count says");
    }
    return true;
  }

  // The memory the frames will need, before the first is made: as many frames as the head says,
  // each like the first (a file's frames are usually alike), and never less than the bytes that
  // are left allow (each sample takes a whole sample in memory). Refused above the limit.
  bool CheckEstimate(const MdfHeader& header) {
    const std::uint64_t frames = header.frame_count;
    if (frames == 0) return true;
    std::uint64_t first_samples = 0;
    // Only looks at the first frame's sample count, 12 bytes into its head; nothing is skipped, so
    // ReadFrame reads the same head again.
    if (in_.Ensure(kFrameHeadBytes)) first_samples = GetU32(in_.Peek() + 12);
    const std::uint64_t sample_bytes = in_.Left() - frames * kFrameHeadBytes;
    // Treats every sample as a pose, the largest form, which gives the fewest samples the bytes
    // can hold: 65000 bytes mean at least 1000 samples.
    const std::uint64_t least = frames * VhCSimulationDataFrames::EstimateBytesPerFrame(0) +
                                sample_bytes / (1 + kPoseBytes) * sizeof(VhCSimulationData);
    // A first count above the limit adds nothing here and asks for no confirmation below;
    // ReadFrame then refuses that frame as malformed.
    const std::uint64_t like_first =
        first_samples <= kMdfMaxSamples
            ? frames * VhCSimulationDataFrames::EstimateBytesPerFrame(first_samples)
            : 0;
    result_.needed_bytes = std::max(least, like_first);
    if (options_.memory_limit != 0 && result_.needed_bytes > options_.memory_limit) {
      Fail(MdfReadOutcome::kTooLarge,
           "the motion data file needs about " + Megabytes(result_.needed_bytes) +
               " of memory, more than the " + Megabytes(options_.memory_limit) + " allowed");
      return false;
    }
    // The samples alone, each frame like the first.
    return first_samples > kMdfMaxSamples ||
           ConfirmMemory(frames * first_samples * sizeof(VhCSimulationData));
  }

  // Samples that take many times the file's size in memory: made only when the caller agrees
  // (asked once).
  bool ConfirmMemory(std::uint64_t needed) {
    // Both thresholds must be exceeded. With a multiple of 10, a confirm_above of 100 MB and a 5
    // MB file, 60 MB is more than ten times the file but still raises no question.
    if (confirmed_ || options_.confirm_multiple == 0 || !options_.confirm_memory ||
        needed <= options_.confirm_multiple * in_.Size() || needed <= options_.confirm_above) {
      return true;
    }
    // CheckEstimate asks with the estimate and ReadFrame with the running total, which catches a
    // file whose first frame is small. After one yes the later frames do not ask again.
    confirmed_ = true;
    if (options_.confirm_memory(needed, in_.Size())) return true;
    Fail(MdfReadOutcome::kDeclined,
         "it was not loaded: its samples would take about " + Megabytes(needed) + " of memory, " +
             kt::Format("%.0f", static_cast<double>(needed) / static_cast<double>(in_.Size())) +
             " times its " + Megabytes(in_.Size()));
    return false;
  }

  bool ReadFrame(std::uint32_t f) {
    const auto ends_inside = [&] {
      return Malformed("the motion data file ends inside frame " + std::to_string(f + 1));
    };
    if (!in_.Ensure(kFrameHeadBytes)) return ends_inside();
    // The fields are copied out before the next Ensure, which may move the buffer's content.
    const unsigned char* fh = in_.Peek();
    const double stamp = std::bit_cast<double>(GetU64(fh));
    const std::uint32_t track = GetU32(fh + 8);
    const std::uint32_t samples = GetU32(fh + 12);
    in_.Skip(kFrameHeadBytes);
    // A NaN would also slip through the order check below, because comparisons with it are false.
    if (!std::isfinite(stamp)) {
      return Malformed("frame " + std::to_string(f + 1) +
                       " has a time stamp that is not a finite number");
    }
    // The first frame is left out because last_stamp_ starts at 0.0 and a negative first stamp
    // would look like a step back. Equal stamps are accepted.
    if (f > 0 && stamp < last_stamp_) {
      // Every step back is counted, but only the first is kept for the warning.
      if (backwards_++ == 0) {
        first_backwards_frame_ = f;
        first_backwards_from_ = last_stamp_;
        first_backwards_to_ = stamp;
      }
    }
    last_stamp_ = stamp;
    // Every sample takes at least its kind byte.
    if (samples > kMdfMaxSamples || samples > in_.Left()) {
      return Malformed("frame " + std::to_string(f + 1) + " has more samples than the file holds");
    }
    std::unique_ptr<VhCSimulationDataFrame> frame;
    if (sink_ != nullptr) {
      // Added up before the frame is made, so the limit also holds when later frames are larger
      // than the estimate assumed.
      used_bytes_ += VhCSimulationDataFrames::EstimateBytesPerFrame(samples);
      if (options_.memory_limit != 0 && used_bytes_ > options_.memory_limit) {
        Fail(MdfReadOutcome::kTooLarge, "the motion data file needs more than the " +
                                            Megabytes(options_.memory_limit) +
                                            " of memory allowed");
        result_.needed_bytes = used_bytes_;
        return false;
      }
      samples_made_ += samples;
      if (!ConfirmMemory(samples_made_ * sizeof(VhCSimulationData))) {
        result_.needed_bytes = used_bytes_;
        return false;
      }
      // Without a sink the pointer stays null, and the loop below still walks and checks every
      // sample.
      frame = std::make_unique<VhCSimulationDataFrame>();
      frame->Reserve(samples);
      frame->SetTimestampExact(stamp);
      frame->SetTrackID(track);
    }
    for (std::uint32_t s = 0; s < samples; ++s) {
      if (!in_.Ensure(1)) return ends_inside();
      const std::uint8_t kind = *in_.Peek();
      if (kind == kKindPose) {
        // This Ensure may move the data, so the sample is read through a new Peek; the kind was
        // copied out before.
        if (!in_.Ensure(1 + kPoseBytes)) return ends_inside();
        if (frame) {
          VhCSimulationData& sample = frame->EmplaceTail();
          // Fills all 16 floats from the first element on, row by row, in the order in which
          // WriteFrame stores them.
          LoadLittleEndian(&sample.GetMatrix4x4()[0][0], in_.Peek() + 1, 16);
        }
        in_.Skip(1 + kPoseBytes);
      } else if (kind == kKindInstrument) {
        if (!in_.Ensure(1 + kInstrumentBytes)) return ends_inside();
        if (frame) {
          const unsigned char* b = in_.Peek() + 1;
          VhTInstrumentVariant value;
          // The value and the spare bytes are copied as they are, and only the type is converted
          // from its stored byte order; WriteFrame does the same in reverse.
          std::memcpy(value.value, b, 8);
          value.type = static_cast<std::int32_t>(GetU32(b + 8));
          std::memcpy(value.spare, b + 12, 4);
          frame->EmplaceTail().setInstrumentValue(value);
        }
        in_.Skip(1 + kInstrumentBytes);
      } else if (kind == kKindNone) {
        // An empty sample still takes its place in the frame, so the samples behind it keep their
        // positions.
        if (frame) frame->EmplaceTail().setStreamType(SimulationDataPoints::SDP_STREAM_NOT_SET);
        in_.Skip(1);
      } else {
        // The length of an unknown kind is not known either, so the reader cannot step over it.
        return Malformed("frame " + std::to_string(f + 1) + " has a sample of unknown kind " +
                         std::to_string(kind));
      }
    }
    if (frame) sink_->Frame(std::move(frame));
    return true;
  }

  BlockInput& in_;
  MdfFrameSink* sink_;
  const MdfReadOptions& options_;
  MdfReadResult result_;
  std::uint64_t used_bytes_ = 0;
  double last_stamp_ = 0.0;
  std::uint32_t backwards_ = 0;
  std::uint32_t first_backwards_frame_ = 0;
  double first_backwards_from_ = 0.0;
  double first_backwards_to_ = 0.0;
  bool confirmed_ = false;
  std::uint64_t samples_made_ = 0;
  std::uint64_t samples_checked_ = 0;
  // About 16 MB of samples in memory.
  static constexpr std::uint64_t kSamplesBetweenChecks = std::uint64_t{1} << 18;
};

// Calls a per-frame function.
class CallbackSink final : public MdfFrameSink {
 public:
  explicit CallbackSink(
      const std::function<void(std::unique_ptr<VhCSimulationDataFrame>)>& on_frame)
      : on_frame_(on_frame) {}
  void Frame(std::unique_ptr<VhCSimulationDataFrame> frame) override {
    on_frame_(std::move(frame));
  }

 private:
  // Held by reference, so the function must outlive the sink; both callers keep it for the whole
  // read.
  const std::function<void(std::unique_ptr<VhCSimulationDataFrame>)>& on_frame_;
};

// An open file that is closed with the object.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    // A failed open is held as a negative number and has nothing to close.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time, possibly after the number was given to
  // another file.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// The frame count was already checked against the file's size, at 16 bytes a frame, before the
// reader calls this.
void MdfBufferSink::Begin(const MdfHeader& header) { buffer_.Reserve(header.frame_count); }

void MdfBufferSink::Frame(std::unique_ptr<VhCSimulationDataFrame> frame) {
  std::uint32_t id = 0;
  const std::uint32_t track = frame->GetTrackID();
  // Append takes the ownership, so the frame is reached through this pointer afterwards, and only
  // when the result is not 0.
  VhCSimulationDataFrame* raw = frame.get();
  // The track id as stored (a buffer that gives its frames an id of its own would change it).
  if (buffer_.Append(std::move(frame), id) != 0) raw->SetTrackID(track);
}

// Reads from the stream's current position, and size counts from there. A stream that ends earlier
// gives an unreadable result, not a malformed one.
MdfReadResult ReadMdf(std::istream& in, std::uint64_t size, MdfHeader& header, MdfFrameSink* sink,
                      const MdfReadOptions& options) {
  BlockInput input(
      [&in](unsigned char* to, std::size_t n) -> std::size_t {
        in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in.gcount());
      },
      size, options);
  Reader reader(input, sink, options);
  return reader.Run(header);
}

// An empty on_frame passes no sink, so the file is only checked. The error text is left alone on
// success.
bool ReadMdf(std::istream& in, std::uint64_t size, MdfHeader& header,
             const std::function<void(std::unique_ptr<VhCSimulationDataFrame>)>& on_frame,
             std::string& error) {
  CallbackSink sink(on_frame);
  const MdfReadResult result = ReadMdf(in, size, header, on_frame ? &sink : nullptr);
  if (!result.Read()) error = result.error;
  return result.Read();
}

MdfReadResult ReadMdfFile(const std::string& path, MdfHeader& header, MdfFrameSink* sink,
                          const MdfReadOptions& options) {
  MdfReadResult refused;
  refused.outcome = MdfReadOutcome::kUnreadable;
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  // The form with an error code does not throw; a status that cannot be determined is answered
  // like a missing file.
  if (status.type() == std::filesystem::file_type::not_found ||
      (code && status.type() == std::filesystem::file_type::none)) {
    refused.error = "there is no such file";
    return refused;
  }
  if (status.type() == std::filesystem::file_type::directory) {
    refused.error = "\"" + path + "\" is a folder, not a motion data file";
    return refused;
  }
  // Opened without waiting (a pipe or a device would otherwise block the open), then checked
  // to be the regular file it seemed.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
    refused.error = "it cannot be opened: " + LastSystemReason();
    return refused;
  }
  // Asked again of the open descriptor, because the path may have come to name something else
  // between the status call and the open.
  if (S_ISDIR(info.st_mode)) {
    refused.error = "\"" + path + "\" is a folder, not a motion data file";
    return refused;
  }
  if (!S_ISREG(info.st_mode)) {
    refused.error = "\"" + path + "\" is not a regular file";
    return refused;
  }
  // The flag was needed only for the open; the other flags are read first so that they are kept.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  const int fd = file.get();
  BlockInput input(
      [fd](unsigned char* to, std::size_t n) -> std::size_t {
        for (;;) {
          const ssize_t got = ::read(fd, to, n);
          if (got >= 0) return static_cast<std::size_t>(got);
          // A read interrupted by a signal is tried again. Other errors return 0, which BlockInput
          // takes as a failed read.
          if (errno != EINTR) return 0;
        }
      },
      static_cast<std::uint64_t>(info.st_size), options);
  Reader reader(input, sink, options);
  return reader.Run(header);
}

bool ReadMdfFile(const std::string& path, MdfHeader& header,
                 const std::function<void(std::unique_ptr<VhCSimulationDataFrame>)>& on_frame,
                 std::string& error) {
  CallbackSink sink(on_frame);
  const MdfReadResult result = ReadMdfFile(path, header, on_frame ? &sink : nullptr);
  if (!result.Read()) error = result.error;
  return result.Read();
}

std::string PartialFilePath(const std::string& path) {
  static constexpr std::string_view kSuffix = ".part";
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  // The partial file goes into the target's own folder, so the final rename stays within one
  // directory; a bare file name means the current one.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 when there is no limit or it cannot tell, for instance when the folder does
  // not exist.
  if (longest <= 0) longest = 255;
  if (name.size() + kSuffix.size() <= static_cast<std::size_t>(longest)) {
    return path + std::string(kSuffix);
  }
  // A name that leaves no room for the suffix is cut (before a whole UTF-8 character) and
  // marked with "~".
  std::size_t keep = static_cast<std::size_t>(longest) - kSuffix.size() - 1;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  // With a limit of 255, 249 bytes of the name are kept: 249 + 1 + 5 = 255. If byte 249 continues
  // a UTF-8 character, the cut moves back to where that character starts.
  return (folder / (name.substr(0, keep) + "~" + std::string(kSuffix))).string();
}

// Removes the partial file of a writer that was not finished; after a successful Finish there is
// nothing left to remove.
MdfWriter::~MdfWriter() { Abandon(); }

bool MdfWriter::Open(const std::string& path, const MdfHeader& header, std::string& error) {
  // An earlier file that is still unfinished is dropped. The target path itself is not touched
  // before Finish.
  Abandon();
  path_ = path;
  part_path_ = PartialFilePath(path);
  errno = 0;
  out_.open(part_path_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "the partial file \"" + std::filesystem::path(part_path_).filename().string() +
            "\" cannot be created: " + LastSystemReason();
    // Cleared so that Abandon does not delete a file that this writer could not open.
    part_path_.clear();
    return false;
  }
  std::string head(kMdfMagic, sizeof kMdfMagic);
  PutU32(head, kMdfVersion);
  PutU32(head, header.timestamps ? kMdfFlagTimestamps : 0);
  PutU32(head, static_cast<std::uint32_t>(header.track_safety));
  PutU32(head, kMdfFrameCountUnfinished);
  // The order of these fields must match the fixed offsets that ReadHead uses.
  PutU32(head, static_cast<std::uint32_t>(header.body_names.size()));
  PutU32(head, static_cast<std::uint32_t>(header.instrument_names.size()));
  auto put_text = [&head](const std::string& text) {
    // Longer texts are cut to the limit, because ReadTexts refuses a file that exceeds it.
    const std::size_t n = text.size() > kMdfMaxTextBytes ? kMdfMaxTextBytes : text.size();
    PutU32(head, static_cast<std::uint32_t>(n));
    head.append(text, 0, n);
  };
  for (const auto& name : header.body_names) put_text(name);
  for (const auto& name : header.instrument_names) put_text(name);
  for (std::size_t i = 0; i < header.instrument_names.size(); ++i) {
    // The head has one count for names and units, so missing units are written as empty texts and
    // surplus ones are left out.
    put_text(i < header.instrument_units.size() ? header.instrument_units[i] : std::string());
  }
  errno = 0;
  out_.write(head.data(), static_cast<std::streamsize>(head.size()));
  frames_ = 0;
  if (!out_) {
    error = "its head cannot be written: " + LastSystemReason();
    Abandon();
    return false;
  }
  return true;
}

bool MdfWriter::WriteFrame(const VhCSimulationDataFrame& frame, std::string& error) {
  if (!out_.is_open()) {
    error = "no file was opened for the frames";
    return false;
  }
  // The highest number marks an unfinished file, so the largest real count is one less. The sample
  // limit is the one the reader applies.
  if (frames_ == kMdfFrameCountUnfinished - 1 || frame.GetCount() > kMdfMaxSamples) {
    error = "frame " + std::to_string(frames_ + 1) + " does not fit a motion data file";
    return false;
  }
  std::string data;
  // Room for the case that all samples are poses: 100 samples reserve 16 + 100 * 65 = 6516 bytes.
  data.reserve(kFrameHeadBytes + static_cast<std::size_t>(frame.GetCount()) * (1 + kPoseBytes));
  PutU64(data, std::bit_cast<std::uint64_t>(frame.GetTimestamp()));
  PutU32(data, frame.GetTrackID());
  PutU32(data, static_cast<std::uint32_t>(frame.GetCount()));
  for (const VhCSimulationData& sample : frame) {
    if (sample.isMovableStream()) {
      data.push_back(static_cast<char>(kKindPose));
      const auto* m = sample.GetMatrix4x4();
      // Goes row by row; i = 6, for example, is m[1][2].
      for (int i = 0; i < 16; ++i) PutU32(data, std::bit_cast<std::uint32_t>(m[i / 4][i % 4]));
    } else if (sample.isInstrumentStream()) {
      data.push_back(static_cast<char>(kKindInstrument));
      VhTInstrumentVariant value;
      sample.getInstrumentValue(value);
      data.append(reinterpret_cast<const char*>(value.value), 8);
      PutU32(data, static_cast<std::uint32_t>(value.type));
      data.append(reinterpret_cast<const char*>(value.spare), 4);
    } else {
      data.push_back(static_cast<char>(kKindNone));
    }
  }
  errno = 0;
  out_.write(data.data(), static_cast<std::streamsize>(data.size()));
  // The stream buffers its data, so a full disk may show up only at a later frame or in Finish.
  // The failed state stays, and a later Finish then fails and removes the partial file.
  if (!out_) {
    error = "frame " + std::to_string(frames_ + 1) + " cannot be written: " + LastSystemReason();
    return false;
  }
  ++frames_;
  return true;
}

bool MdfWriter::Finish(std::string& error) {
  if (!out_.is_open()) {
    error = "no file was opened for the frames";
    return false;
  }
  std::string count;
  PutU32(count, frames_);
  errno = 0;
  // The frame count follows 8 bytes of magic and three 4-byte fields: 8 + 3 * 4 = 20. It is the
  // place where Open put the unfinished mark.
  out_.seekp(20);
  out_.write(count.data(), 4);
  // Pushes the buffered data out now, so that an error is seen here together with its errno.
  out_.flush();
  bool written = static_cast<bool>(out_);
  // Kept before errno is reset for close; an error from the writes takes precedence over one from
  // closing.
  std::string reason = written ? std::string() : LastSystemReason();
  errno = 0;
  out_.close();
  if (written && out_.fail()) {
    written = false;
    reason = LastSystemReason();
  }
  if (!written) {
    error = "its last data cannot be written: " + reason;
    Abandon();
    return false;
  }
  std::error_code code;
  // The rename replaces an existing target in one step, so its old content stays in place until
  // the new file is complete.
  std::filesystem::rename(part_path_, path_, code);
  if (code) {
    error = "the finished file cannot be put in place: " + code.message();
    Abandon();
    return false;
  }
  // Cleared so that a later Abandon does not delete a new partial file of the same name.
  part_path_.clear();
  return true;
}

void MdfWriter::Abandon() {
  // Can be called repeatedly and in any state. A failure to remove the file is ignored, as the
  // callers already have an error to report or are cleaning up.
  if (out_.is_open()) out_.close();
  if (!part_path_.empty()) {
    std::error_code code;
    std::filesystem::remove(part_path_, code);
    part_path_.clear();
  }
}

MdfHeapGrowth::MdfHeapGrowth(std::uint64_t bytes) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  if (bytes < kWorthIt) return;
  // The pad is the amount malloc adds each time it extends the heap, so a large one means a few
  // big steps instead of many small ones. It is the estimate plus a sixteenth, 1600 MB giving 1700
  // MB before the cap; the cap must fit an int.
  const std::uint64_t pad = std::min<std::uint64_t>(bytes + (bytes >> 4), kLargestPad);
  if (mallopt(M_TOP_PAD, static_cast<int>(pad)) != 1) return;
  active_ = true;
  seen_ = Break();
  // Starts at the current break, so memory the heap already had is left alone.
  populated_ = seen_;
#else
  (void)bytes;
#endif
}

MdfHeapGrowth::~MdfHeapGrowth() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  // The setting applies to the whole process, so it must not outlast the loading.
  if (active_) mallopt(M_TOP_PAD, kDefaultTopPad);
#endif
}

void MdfHeapGrowth::Follow() {
  if (!active_) return;
  const std::uintptr_t now = Break();
  if (now < seen_) {
    // The heap gave memory back: only what lies below the break is the heap's.
    seen_ = now;
    populated_ = std::min(populated_, now);
    return;
  }
  if (now > seen_) {
    // When the break has moved up, populating continues from the old break at the earliest; a part
    // below it that was not reached is skipped.
    if (populated_ < seen_) populated_ = seen_;
    seen_ = now;
  }
  if (!populate_ || populated_ >= seen_) return;
  // One stretch per call: a cancel between frames is answered after at most one stretch.
  const std::uintptr_t from = populated_ & ~(kPage - 1);
  // Both ends lie on page boundaries, which madvise requires for the start. Rounding the end down
  // keeps the range below the break; with pages of 4096 bytes, 0x12345 becomes 0x12000.
  const std::uintptr_t to = std::min<std::uintptr_t>(seen_, from + kPopulateStretch) & ~(kPage - 1);
  if (to <= from) return;
#ifdef MADV_POPULATE_WRITE
  // Makes the pages present and writable in one call without changing their content, which saves a
  // page fault for each at its first use.
  if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) {
    populate_ = false;  // an older kernel: the pages come with the first touches
    return;
  }
#else
  populate_ = false;
#endif
  populated_ = to;
}

// sbrk(0) returns the current end of the heap without moving it.
std::uintptr_t MdfHeapGrowth::Break() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

}  // namespace Reelfeed
