/*
 * Builds a reproducible stream of frames and checks what a receiver makes of it. Pose floats and
 * instrument values come from hashing the frame number with an index, so the sending side and
 * CheckFrame compute the same data independently and exchange nothing but the shape, the frame
 * number and the time base. StreamSimulation hands names and types to the sender library in Start,
 * then Send fills in the poses and instruments of one frame and sends it. A change to a generator
 * function changes both sides at once, whereas the matrix layout and the variant codes are spelled
 * out separately in the check.
 */
#include "stream_model.h"

#include <cstring>

#include "kt/base/text.h"
#include "ktni/ktni_api.h"

namespace kt::datapath {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

namespace {

// Each step can be inverted, so two different inputs never give the same 64-bit result. The
// arithmetic is unsigned on purpose: overflow simply wraps.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint32_t FloatBits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

// Types run through a window of type_cycle codes that wraps from 13 back to 1. With first_type 12
// and type_cycle 3, instruments 0 to 3 get 12, 13, 1 and 12. A cycle outside 1 to 13 counts as 13.
int WireType(const StreamShape& shape, int k) {
  const int cycle = shape.type_cycle >= 1 && shape.type_cycle <= 13 ? shape.type_cycle : 13;
  return 1 + (shape.first_type - 1 + k % cycle) % 13;
}

int WireSize(int wire_type) {
  switch (wire_type) {
    case 1: case 6: case 13: return 1;
    case 2: case 7: return 2;
    case 3: case 8: case 11: return 4;
    default: return 8;
  }
}

// Several wire types share a variant: 4 and 5 are both reported as kInt64, 9 and 10 both as
// kUInt64. The wire type therefore cannot be recovered from the variant code.
std::int32_t ExpectedVariantCode(int wire_type) {
  switch (wire_type) {
    case 1: return VhTInstrumentVariant::kInt8;
    case 2: return VhTInstrumentVariant::kInt16;
    case 3: return VhTInstrumentVariant::kInt32;
    case 4: case 5: return VhTInstrumentVariant::kInt64;
    case 6: return VhTInstrumentVariant::kUInt8;
    case 7: return VhTInstrumentVariant::kUInt16;
    case 8: return VhTInstrumentVariant::kUInt32;
    case 9: case 10: return VhTInstrumentVariant::kUInt64;
    case 11: return VhTInstrumentVariant::kFloat;
    case 12: return VhTInstrumentVariant::kDouble;
    default: return VhTInstrumentVariant::kBool;
  }
}

// The hash key is the frame number shifted up 20 bits with the index below it. Indexes must stay
// under 0x80000, where the instrument keys of the same frame begin.
float PoseFloat(int frame, int i) {
  if (i == 0) return static_cast<float>(frame);
  std::uint32_t bits = static_cast<std::uint32_t>(
      Mix(static_cast<std::uint64_t>(frame) << 20 ^ static_cast<std::uint64_t>(i)));
  // An exponent of all ones means NaN or infinity. Clearing its lowest bit turns 0xFF into 0xFE,
  // which leaves a large but finite float.
  if ((bits & 0x7F800000u) == 0x7F800000u) bits &= ~0x00800000u;  // no NaN or infinity
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void InstrumentBytes(int frame, int k, std::uint8_t (&bytes)[8]) {
  const std::uint64_t v =
      Mix(static_cast<std::uint64_t>(frame) << 20 ^ (0x80000u + static_cast<std::uint64_t>(k)));
  std::memcpy(bytes, &v, 8);
}

StreamSimulation::~StreamSimulation() { Stop(); }

int StreamSimulation::Start(const StreamShape& shape, int anim_port, int request_port,
                            int reply_port) {
  // An earlier run must be closed first, because running_ is overwritten below and its KTNIClose
  // would otherwise be lost. last_frame_ is kept, so numbering continues over a restart.
  Stop();
  shape_ = shape;
  body_names_.clear();
  for (int i = 0; i < shape.bodies; ++i) {
    if (i) body_names_ += '|';
    body_names_ += kt::Format("Body%d", i);
  }
  names_.clear();
  units_.clear();
  types_.clear();
  names_text_.clear();
  units_text_.clear();
  for (int k = 0; k < shape.instruments; ++k) {
    names_.push_back(kt::Format("Instrument%d", k));
    // Every third unit is empty to exercise empty list entries: four instruments give the text
    // "|u1|u2|".
    units_.push_back(k % 3 == 0 ? std::string() : kt::Format("u%d", k));
    types_.push_back(WireType(shape, k));
    if (k) {
      names_text_ += '|';
      units_text_ += '|';
    }
    names_text_ += names_.back();
    units_text_ += units_.back();
  }
  // data() of an empty vector may be null, so a shape without instruments passes this one-element
  // array instead.
  static const int kNoTypes[1] = {1};
  KTNISetupParameters p{};
  p.bodyNames = body_names_.c_str();
  p.numBodies = shape.bodies;
  p.ctrlOutBufferSize = shape.ctrl_out;
  p.ctrlInBufferSize = 64;
  p.ctrlSendPort = reply_port;
  p.ctrlReceivePort = request_port;
  p.instrumentNames = names_text_.c_str();
  p.instrumentUnits = units_text_.c_str();
  p.numInstruments = shape.instruments;
  p.instrumentTypes = types_.empty() ? kNoTypes : types_.data();
  p.animationPort = anim_port;
  p.animationOutBufferSize = shape.anim_out;
  p.remoteIp = "127.0.0.1";
  p.localIp = shape.local_ip.c_str();
  p.boardIndex = 0;
  p.trackSafe = 1;
  const int result = KTNISetup(&p);
  // Only a successful setup is marked as running, so Stop never closes a library that refused to
  // start.
  running_ = result == 0;
  poses_.assign(static_cast<std::size_t>(shape.bodies) * 12, 0.0f);
  return result;
}

void StreamSimulation::Stop() {
  if (running_) KTNIClose();
  running_ = false;
}

int StreamSimulation::Send(int frame) {
  if (!running_) return -1;
  // The highest number sent so far is kept. After Send(10) and then Send(3), Step goes on with 11.
  if (frame > last_frame_) last_frame_ = frame;
  for (std::size_t i = 0; i < poses_.size(); ++i) poses_[i] = PoseFloat(frame, static_cast<int>(i));
  // Instrument values are set before the send call so that they travel with the poses of the same
  // frame number.
  for (int k = 0; k < shape_.instruments; ++k) {
    std::uint8_t bytes[8];
    InstrumentBytes(frame, k, bytes);
    KTNISetInstrumentData(bytes, types_[static_cast<std::size_t>(k)],
                          names_[static_cast<std::size_t>(k)].c_str());
  }
  return KTNISendAnimationData(poses_.data(), static_cast<int>(poses_.size()), frame,
                               TimeStamp(frame), time_base_);
}

int FrameNumberOf(const VhCSimulationDataFrame& frame) {
  if (frame.GetCount() == 0) return -1;
  const float f = frame.GetSimulationData(0)->GetMatrix4x4()[0][0];
  // Below 2^24 a float holds every whole number exactly, so the cast is lossless. The negated test
  // also turns away NaN, for which both comparisons are false.
  if (!(f >= 0.0f && f < 16777216.0f)) return -1;
  return static_cast<int>(f);
}

std::string CheckFrame(const VhCSimulationDataFrame& frame, const StreamShape& shape, int n,
                       double time_base) {
  const std::uint32_t samples = static_cast<std::uint32_t>(shape.bodies + shape.instruments);
  if (frame.GetCount() != samples) {
    return kt::Format("frame %d: %u samples, expected %u", n,
                      static_cast<unsigned>(frame.GetCount()), samples);
  }
  for (int b = 0; b < shape.bodies; ++b) {
    const VhCSimulationData::MatrixRow* m = frame.GetSimulationData(b)->GetMatrix4x4();
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        float expected = 0.0f;
        // The wire has three rotation columns of three floats, then the position. M[1][2] is thus
        // float 3 * 2 + 1 = 7 of the body and M[1][3] is float 10.
        if (r < 3) expected = PoseFloat(n, b * 12 + (c < 3 ? 3 * c + r : 9 + r));
        // Comparing bits tells -0 from +0, which == would not, so the bottom row has to be exactly
        // +0.
        if (FloatBits(m[r][c]) != FloatBits(expected)) {
          return kt::Format("frame %d body %d: M[%d][%d] bits %08x, expected %08x", n, b, r, c,
                            FloatBits(m[r][c]), FloatBits(expected));
        }
      }
    }
  }
  for (int k = 0; k < shape.instruments; ++k) {
    VhTInstrumentVariant v;
    // Instrument samples follow all body samples, hence the offset by shape.bodies.
    if (frame.GetSimulationData(shape.bodies + k)->getInstrumentValue(v) != 0) {
      return kt::Format("frame %d instrument %d: no value", n, k);
    }
    const int type = WireType(shape, k);
    if (v.type != ExpectedVariantCode(type)) {
      return kt::Format("frame %d instrument %d: variant code %d, expected %d", n, k, v.type,
                        ExpectedVariantCode(type));
    }
    std::uint8_t expected[8] = {};
    InstrumentBytes(n, k, expected);
    // Bytes beyond the wire size must arrive as zero: for type 7 two bytes are kept and six
    // cleared.
    std::memset(expected + WireSize(type), 0, static_cast<std::size_t>(8 - WireSize(type)));
    if (std::memcmp(v.value, expected, 8) != 0) {
      return kt::Format("frame %d instrument %d (wire type %d): value bytes differ", n, k, type);
    }
  }
  // Adding and subtracting the base repeats the rounding error of the sent time. A plain n * 0.001
  // could differ in the last bits and fail the exact comparison.
  const double t = VhCSimulationDataFrame::RoundTimeStamp((time_base + n * 0.001) - time_base);
  if (frame.GetTimestamp() != t) {
    return kt::Format("frame %d: time %.9f, expected %.9f", n, frame.GetTimestamp(), t);
  }
  return std::string();
}

}  // namespace kt::datapath
