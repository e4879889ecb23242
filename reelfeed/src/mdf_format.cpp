#include "mdf_format.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Reelfeed {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

namespace {

constexpr std::uint8_t kKindNone = 0;
constexpr std::uint8_t kKindPose = 1;
constexpr std::uint8_t kKindInstrument = 2;
constexpr std::uint32_t kPoseBytes = 64;
constexpr std::uint32_t kInstrumentBytes = 16;
constexpr std::uint32_t kFrameHeadBytes = 16;

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t GetU64(const unsigned char* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}

// Sequential reads that never go past the bytes the file has.
class Input {
 public:
  Input(std::istream& in, std::uint64_t size) : in_(in), left_(size) {}
  std::uint64_t Left() const { return left_; }
  bool Read(void* to, std::uint64_t n) {
    if (n > left_) return false;
    in_.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
    if (static_cast<std::uint64_t>(in_.gcount()) != n) return false;
    left_ -= n;
    return true;
  }
  bool U32(std::uint32_t& v) {
    unsigned char b[4];
    if (!Read(b, 4)) return false;
    v = GetU32(b);
    return true;
  }

 private:
  std::istream& in_;
  std::uint64_t left_;
};

bool ReadTexts(Input& in, std::uint32_t count, std::vector<std::string>& texts,
               std::string& error) {
  texts.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!in.U32(length)) {
      error = "the stream names end early";
      return false;
    }
    if (length > kMdfMaxTextBytes || length > in.Left()) {
      error = "a stream name is longer than the file allows";
      return false;
    }
    std::string text(length, '\0');
    if (length > 0 && !in.Read(text.data(), length)) {
      error = "the stream names end early";
      return false;
    }
    texts.push_back(std::move(text));
  }
  return true;
}

}  // namespace

bool ReadMdf(std::istream& in, std::uint64_t size, MdfHeader& header,
             const std::function<void(std::unique_ptr<VhCSimulationDataFrame>)>& on_frame,
             std::string& error) {
  Input input(in, size);
  unsigned char head[kMdfHeaderBytes];
  if (!input.Read(head, sizeof head)) {
    error = "the file is too short for a motion data file";
    return false;
  }
  if (std::memcmp(head, kMdfMagic, sizeof kMdfMagic) != 0) {
    error = "the file is not a motion data file";
    return false;
  }
  const std::uint32_t version = GetU32(head + 8);
  if (version != kMdfVersion) {
    error = "the motion data file has an unsupported format version " + std::to_string(version);
    return false;
  }
  const std::uint32_t flags = GetU32(head + 12);
  if ((flags & ~kMdfFlagTimestamps) != 0) {
    error = "the motion data file has unknown flags";
    return false;
  }
  const std::uint32_t safety = GetU32(head + 16);
  if (safety > 2) {
    error = "the motion data file has an invalid track safety";
    return false;
  }
  const std::uint32_t frames = GetU32(head + 20);
  if (frames == kMdfFrameCountUnfinished) {
    error = "the motion data file was not completely written";
    return false;
  }
  const std::uint32_t bodies = GetU32(head + 24);
  const std::uint32_t instruments = GetU32(head + 28);
  // Every name takes at least its 4-byte length.
  if (bodies > input.Left() / 4 || instruments > input.Left() / 8 ||
      static_cast<std::uint64_t>(bodies) + 2ull * instruments > input.Left() / 4) {
    error = "the motion data file lists more streams than it holds";
    return false;
  }
  MdfHeader result;
  result.timestamps = (flags & kMdfFlagTimestamps) != 0;
  result.track_safety = static_cast<SimulationDataPoints::TRACK_SAFETY>(safety);
  result.frame_count = frames;
  if (!ReadTexts(input, bodies, result.body_names, error) ||
      !ReadTexts(input, instruments, result.instrument_names, error) ||
      !ReadTexts(input, instruments, result.instrument_units, error)) {
    return false;
  }
  // Every frame takes at least its head.
  if (frames > input.Left() / kFrameHeadBytes) {
    error = "the motion data file is shorter than its frame count says";
    return false;
  }
  for (std::uint32_t f = 0; f < frames; ++f) {
    unsigned char fh[kFrameHeadBytes];
    if (!input.Read(fh, sizeof fh)) {
      error = "the motion data file ends inside frame " + std::to_string(f + 1);
      return false;
    }
    const std::uint32_t samples = GetU32(fh + 12);
    if (samples > kMdfMaxSamples || samples > input.Left()) {
      error = "frame " + std::to_string(f + 1) + " has more samples than the file holds";
      return false;
    }
    std::unique_ptr<VhCSimulationDataFrame> frame;
    if (on_frame) {
      frame = std::make_unique<VhCSimulationDataFrame>();
      frame->Reserve(samples);
      frame->SetTimestampExact(std::bit_cast<double>(GetU64(fh)));
      frame->SetTrackID(GetU32(fh + 8));
    }
    for (std::uint32_t s = 0; s < samples; ++s) {
      std::uint8_t kind = 0;
      if (!input.Read(&kind, 1)) {
        error = "the motion data file ends inside frame " + std::to_string(f + 1);
        return false;
      }
      VhCSimulationData sample;
      if (kind == kKindPose) {
        unsigned char b[kPoseBytes];
        if (!input.Read(b, sizeof b)) {
          error = "the motion data file ends inside frame " + std::to_string(f + 1);
          return false;
        }
        float m[4][4];
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = std::bit_cast<float>(GetU32(b + 4 * i));
        sample.SetMatrix4x4(m);
      } else if (kind == kKindInstrument) {
        unsigned char b[kInstrumentBytes];
        if (!input.Read(b, sizeof b)) {
          error = "the motion data file ends inside frame " + std::to_string(f + 1);
          return false;
        }
        VhTInstrumentVariant value;
        std::memcpy(value.value, b, 8);
        value.type = static_cast<std::int32_t>(GetU32(b + 8));
        std::memcpy(value.spare, b + 12, 4);
        sample.setInstrumentValue(value);
      } else if (kind == kKindNone) {
        sample.setStreamType(SimulationDataPoints::SDP_STREAM_NOT_SET);
      } else {
        error = "frame " + std::to_string(f + 1) + " has a sample of unknown kind " +
                std::to_string(kind);
        return false;
      }
      if (frame) frame->AddTail(std::move(sample));
    }
    if (on_frame) on_frame(std::move(frame));
  }
  if (input.Left() != 0) {
    error = "the motion data file has data after its last frame";
    return false;
  }
  header = std::move(result);
  return true;
}

bool ReadMdfFile(const std::string& path, MdfHeader& header,
                 const std::function<void(std::unique_ptr<VhCSimulationDataFrame>)>& on_frame,
                 std::string& error) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) {
    error = "the motion data file does not exist";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (code) {
    error = "the motion data file cannot be read";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the motion data file cannot be opened";
    return false;
  }
  return ReadMdf(in, size, header, on_frame, error);
}

MdfWriter::~MdfWriter() { Abandon(); }

bool MdfWriter::Open(const std::string& path, const MdfHeader& header, std::string& error) {
  Abandon();
  path_ = path;
  part_path_ = path + ".part";
  out_.open(part_path_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "the motion data file cannot be created";
    part_path_.clear();
    return false;
  }
  std::string head(kMdfMagic, sizeof kMdfMagic);
  PutU32(head, kMdfVersion);
  PutU32(head, header.timestamps ? kMdfFlagTimestamps : 0);
  PutU32(head, static_cast<std::uint32_t>(header.track_safety));
  PutU32(head, kMdfFrameCountUnfinished);
  PutU32(head, static_cast<std::uint32_t>(header.body_names.size()));
  PutU32(head, static_cast<std::uint32_t>(header.instrument_names.size()));
  auto put_text = [&head](const std::string& text) {
    const std::size_t n = text.size() > kMdfMaxTextBytes ? kMdfMaxTextBytes : text.size();
    PutU32(head, static_cast<std::uint32_t>(n));
    head.append(text, 0, n);
  };
  for (const auto& name : header.body_names) put_text(name);
  for (const auto& name : header.instrument_names) put_text(name);
  for (std::size_t i = 0; i < header.instrument_names.size(); ++i) {
    put_text(i < header.instrument_units.size() ? header.instrument_units[i] : std::string());
  }
  out_.write(head.data(), static_cast<std::streamsize>(head.size()));
  frames_ = 0;
  if (!out_) {
    error = "the motion data file cannot be written";
    Abandon();
    return false;
  }
  return true;
}

bool MdfWriter::WriteFrame(const VhCSimulationDataFrame& frame, std::string& error) {
  if (!out_.is_open()) {
    error = "the motion data file is not open";
    return false;
  }
  if (frames_ == kMdfFrameCountUnfinished - 1 || frame.GetCount() > kMdfMaxSamples) {
    error = "the frame does not fit a motion data file";
    return false;
  }
  std::string data;
  data.reserve(kFrameHeadBytes + static_cast<std::size_t>(frame.GetCount()) * (1 + kPoseBytes));
  PutU64(data, std::bit_cast<std::uint64_t>(frame.GetTimestamp()));
  PutU32(data, frame.GetTrackID());
  PutU32(data, static_cast<std::uint32_t>(frame.GetCount()));
  for (const VhCSimulationData& sample : frame) {
    if (sample.isMovableStream()) {
      data.push_back(static_cast<char>(kKindPose));
      const auto* m = sample.GetMatrix4x4();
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
  out_.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out_) {
    error = "the motion data file cannot be written";
    return false;
  }
  ++frames_;
  return true;
}

bool MdfWriter::Finish(std::string& error) {
  if (!out_.is_open()) {
    error = "the motion data file is not open";
    return false;
  }
  std::string count;
  PutU32(count, frames_);
  out_.seekp(20);
  out_.write(count.data(), 4);
  out_.flush();
  const bool written = static_cast<bool>(out_);
  out_.close();
  if (!written || out_.fail()) {
    error = "the motion data file cannot be written";
    Abandon();
    return false;
  }
  std::error_code code;
  std::filesystem::rename(part_path_, path_, code);
  if (code) {
    error = "the motion data file cannot be put in place: " + code.message();
    Abandon();
    return false;
  }
  part_path_.clear();
  return true;
}

void MdfWriter::Abandon() {
  if (out_.is_open()) out_.close();
  if (!part_path_.empty()) {
    std::error_code code;
    std::filesystem::remove(part_path_, code);
    part_path_.clear();
  }
}

}  // namespace Reelfeed
