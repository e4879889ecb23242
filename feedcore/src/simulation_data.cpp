/*
 * Holds single stream samples and the tagged numbers they may carry. A sample's one 64-byte
 * payload stores either a pose, as a 4x4 float matrix, or an instrument value, as eight
 * little-endian bytes with a type code; stream_type_ tells which reading is valid. The pose and
 * instrument setters change the type along with the payload. The pose and instrument getters test
 * the type first and leave the caller's output untouched on a mismatch, so callers must initialise
 * it or check the type.
 */
#include "feedcore/simulation_data.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace SimulationDataPoints {

namespace {

constexpr double kRadToDeg = 57.29577951293265;

// Assembles the low sizeof(T) bytes, lowest first, in an unsigned integer of T's size, then copies
// the bits into T, so signs and floating-point patterns survive. Bytes 0x34 0x12 read as int16
// give 0x1234, or 4660; a single 0xFF read as int8 gives -1.
template <class T>
T LoadLe(const std::uint8_t (&bytes)[8]) {
  using U = std::make_unsigned_t<
      std::conditional_t<std::is_floating_point_v<T>,
                         std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
  U bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(U{bytes[i]} << (8 * i));
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

}  // namespace

// ---- VhTInstrumentVariant

std::uint64_t VhTInstrumentVariant::GetRawBits() const { return LoadLe<std::uint64_t>(value); }

// Writes all eight bytes, so a narrower pattern passed in, such as the 32 bits from FromFloat,
// leaves the upper bytes zero.
void VhTInstrumentVariant::SetRawBits(std::uint64_t bits) {
  for (int i = 0; i < 8; ++i) value[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// An unknown type code yields 0.0, which a caller cannot tell from a real zero. 64-bit integers
// beyond 2^53 in magnitude may lose their low digits in the conversion.
double VhTInstrumentVariant::ToDouble() const {
  switch (type) {
    case kInt8:
      return LoadLe<std::int8_t>(value);
    case kUInt8:
      return LoadLe<std::uint8_t>(value);
    case kInt16:
      return LoadLe<std::int16_t>(value);
    case kUInt16:
      return LoadLe<std::uint16_t>(value);
    case kInt32:
      return LoadLe<std::int32_t>(value);
    case kUInt32:
      return LoadLe<std::uint32_t>(value);
    case kInt64:
      return static_cast<double>(LoadLe<std::int64_t>(value));
    case kUInt64:
      return static_cast<double>(LoadLe<std::uint64_t>(value));
    case kFloat:
    case kFloatAlt:
      return LoadLe<float>(value);
    case kDouble:
    case kDoubleAlt:
      return LoadLe<double>(value);
    case kBool:
      return value[0] == 1 ? 1.0 : 0.0;
    default:
      return 0.0;
  }
}

VhTInstrumentVariant VhTInstrumentVariant::FromRaw(const std::uint8_t (&bytes)[8],
                                                   std::int32_t code) {
  VhTInstrumentVariant v;
  std::memcpy(v.value, bytes, 8);
  v.type = code;
  return v;
}

// Keeps only the low bytes that the type code has room for, without a range check: 300 stored as
// kUInt8 becomes 0x2C and reads back as 44, while -1 stored as kInt16 becomes FF FF and reads back
// as -1.
VhTInstrumentVariant VhTInstrumentVariant::FromInteger(std::int64_t n, std::int32_t code) {
  int width = 8;
  switch (code) {
    case kInt8:
    case kUInt8:
    case kBool:
      width = 1;
      break;
    case kInt16:
    case kUInt16:
      width = 2;
      break;
    case kInt32:
    case kUInt32:
      width = 4;
      break;
    default:
      width = 8;
      break;
  }
  VhTInstrumentVariant v;
  const auto bits = static_cast<std::uint64_t>(n);
  for (int i = 0; i < width; ++i) v.value[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  v.type = code;
  return v;
}

VhTInstrumentVariant VhTInstrumentVariant::FromFloat(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  VhTInstrumentVariant v;
  v.SetRawBits(bits);
  v.type = kFloat;
  return v;
}

VhTInstrumentVariant VhTInstrumentVariant::FromDouble(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  VhTInstrumentVariant v;
  v.SetRawBits(bits);
  v.type = kDouble;
  return v;
}

VhTInstrumentVariant VhTInstrumentVariant::FromBool(bool b) {
  VhTInstrumentVariant v;
  v.value[0] = b ? 1 : 0;
  v.type = kBool;
  return v;
}

// ---- VhCSimulationData

static_assert(std::is_trivially_copyable_v<VhTInstrumentVariant>);
// Trivial copyability is what permits moving a variant in and out of the float matrix with memcpy.
// The size check stops the build if a new member or a virtual function would change the layout.
static_assert(sizeof(VhCSimulationData) == 68, "a sample is its 64-byte payload and its type");

// Init4x4 also sets the stream type, so a new sample is a valid identity pose.
VhCSimulationData::VhCSimulationData() { Init4x4(matrix_); }

VhCSimulationData::VhCSimulationData(const VhCSimulationData& other)
    : stream_type_(other.stream_type_) {
  std::memcpy(matrix_, other.matrix_, sizeof(matrix_));
}

VhCSimulationData& VhCSimulationData::operator=(const VhCSimulationData& other) {
  if (this == &other) return *this;
  // A pose and an instrument value both occupy the whole payload here; a sample of no type
  // brings none.
  if (other.stream_type_ == SDP_STREAM_MOVABLE || other.stream_type_ == SDP_STREAM_INSTRUMENT) {
    std::memcpy(matrix_, other.matrix_, sizeof(matrix_));
  }
  stream_type_ = other.stream_type_;
  return *this;
}

void VhCSimulationData::GetMatrix4x4(float (&m)[4][4]) const {
  if (!isMovableStream()) return;
  std::memcpy(m, matrix_, sizeof(matrix_));
}

void VhCSimulationData::GetMatrix3x3(float (&r)[3][3]) const {
  if (!isMovableStream()) return;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = matrix_[i][j];
  }
}

void VhCSimulationData::GetVector(float (&v)[3]) const {
  if (!isMovableStream()) return;
  for (int i = 0; i < 3; ++i) v[i] = matrix_[i][3];
}

// The type is set even when m is this sample's own matrix; only the copy is skipped then, because
// memcpy must not be given overlapping buffers.
void VhCSimulationData::SetMatrix4x4(const float (&m)[4][4]) {
  stream_type_ = SDP_STREAM_MOVABLE;
  if (&m != &matrix_) std::memcpy(matrix_, m, sizeof(matrix_));
}

// The vector goes into the last column, where GetVector reads it. The bottom row is not written
// and keeps its earlier contents, which are 0 0 0 1 after Init4x4.
void VhCSimulationData::SetMatrix3x3AndVector(const float (&r)[3][3], const float (&v)[3]) {
  stream_type_ = SDP_STREAM_MOVABLE;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) matrix_[i][j] = r[i][j];
    matrix_[i][3] = v[i];
  }
}

void VhCSimulationData::Init4x4(float (&m)[4][4]) {
  stream_type_ = SDP_STREAM_MOVABLE;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
  }
}

void VhCSimulationData::Init3x3(float (&m)[3][3]) {
  stream_type_ = SDP_STREAM_MOVABLE;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
  }
}

void VhCSimulationData::CopyMatrix4x4(const float (&src)[4][4], float (&dst)[4][4]) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) dst[i][j] = src[i][j];
  }
}

void VhCSimulationData::CopyMatrix3x3(const float (&src)[3][3], float (&dst)[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) dst[i][j] = src[i][j];
  }
}

void VhCSimulationData::CopyVector(const float (&src)[3], float (&dst)[3]) {
  for (int i = 0; i < 3; ++i) dst[i] = src[i];
}

// Overwrites only the first sizeof(value) bytes of the payload; the rest keeps what the previous
// sample left there.
void VhCSimulationData::setInstrumentValue(const VhTInstrumentVariant& value) {
  stream_type_ = SDP_STREAM_INSTRUMENT;
  std::memcpy(matrix_, &value, sizeof(value));
}

int VhCSimulationData::getInstrumentValue(VhTInstrumentVariant& value) const {
  if (!isInstrumentStream()) return -1;
  std::memcpy(&value, matrix_, sizeof(value));
  return 0;
}

// Splits the rotation into Rz(a) * Ry(b) * Rx(c). The angle a is found first and its turn is
// undone in the terms for b and c, so c stays defined when b is 90 degrees and m[0][0] and m[1][0]
// are both zero. A quarter turn about z has m[1][0] = 1 and m[0][1] = -1, which gives a of about
// 90 degrees and b and c of about 0.
void VhCSimulationData::GetKardanAngles(double& a, double& b, double& c, int degrees) const {
  if (!isMovableStream()) return;
  const float(&m)[4][4] = matrix_;
  // The first angle is computed in single precision.
  const double a0 = static_cast<double>(std::atan2(m[1][0], m[0][0]));
  const double s = std::sin(a0);
  const double k = std::cos(a0);
  const double b0 = std::atan2(-static_cast<double>(m[2][0]), m[0][0] * k + m[1][0] * s);
  const double c0 = std::atan2(s * m[0][2] - k * m[1][2], k * m[1][1] - s * m[0][1]);
  const double factor = degrees ? kRadToDeg : 1.0;
  a = a0 * factor;
  b = b0 * factor;
  c = c0 * factor;
}

// Splits the rotation into Rz(a) * Ry(b) * Rz(c), reading a and b from the third column. Without
// tilt, a and c turn about the same axis: atan2(0, 0) makes a zero and c takes the whole turn, so
// a quarter turn about z gives 0, 0 and 90 degrees.
void VhCSimulationData::GetEulerAngles(double& a, double& b, double& c, int degrees) const {
  if (!isMovableStream()) return;
  const float(&m)[4][4] = matrix_;
  const double a0 = static_cast<double>(std::atan2(m[1][2], m[0][2]));
  const double s = std::sin(a0);
  const double k = std::cos(a0);
  const double b0 = std::atan2(m[0][2] * k + m[1][2] * s, static_cast<double>(m[2][2]));
  const double c0 = std::atan2(k * m[1][0] - s * m[0][0], k * m[1][1] - s * m[0][1]);
  const double factor = degrees ? kRadToDeg : 1.0;
  a = a0 * factor;
  b = b0 * factor;
  c = c0 * factor;
}

}  // namespace SimulationDataPoints
