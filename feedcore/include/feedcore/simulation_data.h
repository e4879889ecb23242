// One sample of one stream: the pose of a movable body or the value of an instrument.
#pragma once

#include <cstdint>

namespace SimulationDataPoints {

// What a sample holds.
enum VhTSDPStreamType : std::int32_t {
  SDP_STREAM_NOT_SET = 0,
  SDP_STREAM_MOVABLE = 1,    // the pose of a movable body
  SDP_STREAM_INSTRUMENT = 2  // an instrument value
};

// Track safety of a frame buffer or a data point.
enum TRACK_SAFETY : std::int32_t {
  TRACK_SAFE = 0,                // the frames can be recorded and replayed as a track
  TRACK_CONDITIONALLY_SAFE = 1,  // the same, with a warning to the user
  TRACK_NOT_SAFE = 2             // the frames' time stamps are not usable for a track
};

// An instrument value: 8 value bytes (little-endian, as the type code says), a type code and 4
// spare bytes that are carried along uninterpreted. Copied as a whole.
struct VhTInstrumentVariant {
  // Type codes.
  static constexpr std::int32_t kInt8 = 0;
  static constexpr std::int32_t kUInt8 = 1;
  static constexpr std::int32_t kInt16 = 2;
  static constexpr std::int32_t kUInt16 = 3;
  static constexpr std::int32_t kInt32 = 4;
  static constexpr std::int32_t kUInt32 = 5;
  static constexpr std::int32_t kInt64 = 6;
  static constexpr std::int32_t kUInt64 = 7;
  static constexpr std::int32_t kFloat = 8;
  static constexpr std::int32_t kFloatAlt = 9;
  static constexpr std::int32_t kDouble = 10;  // also the code of values made up by the viewer
  static constexpr std::int32_t kDoubleAlt = 11;
  static constexpr std::int32_t kBool = 12;

  std::uint8_t value[8] = {};
  std::int32_t type = 0;
  std::uint8_t spare[4] = {};

  // The value as a number by its type code; 0.0 for an unknown code. A boolean reads 1.0 only
  // when its byte is 1.
  double ToDouble() const;

  // Builders. The integer forms store the low bytes of v that the code's width holds.
  static VhTInstrumentVariant FromRaw(const std::uint8_t (&bytes)[8], std::int32_t code);
  static VhTInstrumentVariant FromInteger(std::int64_t v, std::int32_t code);
  static VhTInstrumentVariant FromFloat(float v);
  static VhTInstrumentVariant FromDouble(double v);
  static VhTInstrumentVariant FromBool(bool v);

  // Raw little-endian access to the value bytes.
  std::uint64_t GetRawBits() const;
  void SetRawBits(std::uint64_t bits);

  friend bool operator==(const VhTInstrumentVariant&, const VhTInstrumentVariant&) = default;
};
static_assert(sizeof(VhTInstrumentVariant) == 16, "an instrument value is exactly 16 bytes");

// A sample: 16 floats forming a row-major 4x4 matrix (element M[r][c] at index 4r+c) and a
// stream type. As a pose, M[0..2][0..2] is the rotation and M[0..2][3] the position. As an
// instrument value, the first 16 bytes of the same storage hold a VhTInstrumentVariant and the
// other 48 bytes keep whatever they held. A sample owns nothing and is stored by value in its
// frame.
class VhCSimulationData {
 public:
  using MatrixRow = float[4];

  // An identity pose.
  VhCSimulationData();
  // Copies the whole payload and the stream type.
  VhCSimulationData(const VhCSimulationData& other);
  // By the source's stream type: a pose copies the 16 floats, an instrument value the whole
  // payload, a sample of no type no payload; then the stream type.
  VhCSimulationData& operator=(const VhCSimulationData& other);
  ~VhCSimulationData() = default;

  VhTSDPStreamType getStreamType() const { return stream_type_; }
  void setStreamType(VhTSDPStreamType type) { stream_type_ = type; }
  bool isMovableStream() const { return stream_type_ == SDP_STREAM_MOVABLE; }
  bool isInstrumentStream() const { return stream_type_ == SDP_STREAM_INSTRUMENT; }

  // The payload as a 4x4 matrix (rows), whatever the stream type; writers fill a pose in place
  // through it and set the type themselves.
  MatrixRow* GetMatrix4x4() { return matrix_; }
  const MatrixRow* GetMatrix4x4() const { return matrix_; }
  // Copies the pose out; nothing unless the sample is a pose.
  void GetMatrix4x4(float (&m)[4][4]) const;
  // r[i][j] = M[i][j] for i, j < 3; only for a pose.
  void GetMatrix3x3(float (&r)[3][3]) const;
  // v[i] = M[i][3]; only for a pose.
  void GetVector(float (&v)[3]) const;
  // Makes the sample a pose with the given matrix.
  void SetMatrix4x4(const float (&m)[4][4]);
  // Makes the sample a pose: rotation r and position v; the bottom row stays as it was.
  void SetMatrix3x3AndVector(const float (&r)[3][3], const float (&v)[3]);
  // Marks this sample a pose and writes the identity into m (the payload or any other array).
  void Init4x4(float (&m)[4][4]);
  void Init3x3(float (&m)[3][3]);

  static void CopyMatrix4x4(const float (&src)[4][4], float (&dst)[4][4]);
  static void CopyMatrix3x3(const float (&src)[3][3], float (&dst)[3][3]);
  static void CopyVector(const float (&src)[3], float (&dst)[3]);

  // Makes the sample an instrument value.
  void setInstrumentValue(const VhTInstrumentVariant& value);
  // 0 and the value for an instrument value; -1 and the output untouched otherwise.
  int getInstrumentValue(VhTInstrumentVariant& value) const;

  // Angles of the pose in radians (degrees when the flag is non-zero); outputs untouched unless
  // the sample is a pose.
  void GetKardanAngles(double& a, double& b, double& c, int degrees) const;
  void GetEulerAngles(double& a, double& b, double& c, int degrees) const;

 private:
  float matrix_[4][4];
  VhTSDPStreamType stream_type_ = SDP_STREAM_MOVABLE;
};

}  // namespace SimulationDataPoints
