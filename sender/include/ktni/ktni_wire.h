// The UDP protocol between the sender library in a simulation and the network data point of the
// visualisation: request and reply ids, the configuration and animation header layouts, and the
// instrument value type codes with their sizes on the wire.
//
// Both sides include this one header, so the format has exactly one definition. Every integer
// and float on the wire is little-endian; the records below are packed and are only ever copied
// to and from byte buffers with memcpy (never accessed through a cast buffer pointer).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the wire records are copied as they are: this build needs a little-endian host");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double expected");

// ---- Control requests (visualisation -> simulation): one little-endian u32, 4 bytes.
inline constexpr std::uint32_t KTNI_REQUEST_CONFIG_DATA = 0x10001;
inline constexpr std::uint32_t KTNI_REQUEST_START_ANIMATION = 0x10002;
inline constexpr std::uint32_t KTNI_REQUEST_STOP_ANIMATION = 0x10004;
inline constexpr int KTNI_REQUEST_SIZE = 4;

// ---- Replies (simulation -> visualisation). The sender writes protocol version 4 only; the
// receiver also reads the older versions 1 to 3.
inline constexpr std::uint32_t KTNI_REPLY_CONFIG_DATA = 0x20200;      // version 4
inline constexpr std::uint32_t KTNI_REPLY_START_ANIMATION = 0x20400;  // version 4
inline constexpr std::uint32_t KTNI_REPLY_STOP_ANIMATION = 0x20800;   // version 4

inline constexpr std::uint32_t KTNI_REPLY_CONFIG_DATA_V1 = 0x20001;
inline constexpr std::uint32_t KTNI_REPLY_START_ANIMATION_V1 = 0x20002;
inline constexpr std::uint32_t KTNI_REPLY_STOP_ANIMATION_V1 = 0x20004;
inline constexpr std::uint32_t KTNI_REPLY_CONFIG_DATA_V2 = 0x20008;
inline constexpr std::uint32_t KTNI_REPLY_START_ANIMATION_V2 = 0x20010;
inline constexpr std::uint32_t KTNI_REPLY_STOP_ANIMATION_V2 = 0x20020;
inline constexpr std::uint32_t KTNI_REPLY_CONFIG_DATA_V3 = 0x20040;
inline constexpr std::uint32_t KTNI_REPLY_START_ANIMATION_V3 = 0x20080;
inline constexpr std::uint32_t KTNI_REPLY_STOP_ANIMATION_V3 = 0x20100;

// Configuration reply header sizes by protocol version (index 1..4; a stop reply carries only
// its 4-byte id in versions 1 to 3, and a 36-byte datagram in version 4).
inline constexpr int KTNI_CONFIG_HEADER_SIZE_V1 = 12;
inline constexpr int KTNI_CONFIG_HEADER_SIZE_V2 = 20;
inline constexpr int KTNI_CONFIG_HEADER_SIZE_V3 = 24;
inline constexpr int KTNI_CONFIG_HEADER_SIZE_V4 = 36;

// Animation datagram header sizes by protocol version.
inline constexpr int KTNI_ANIMATION_HEADER_SIZE_V1 = 16;
inline constexpr int KTNI_ANIMATION_HEADER_SIZE_V2 = 24;  // also version 3
inline constexpr int KTNI_ANIMATION_HEADER_SIZE_V4 = 32;

// Largest UDP payload the real-time board sends in one datagram.
inline constexpr int KTNI_MAX_BOARD_DATAGRAM = 1472;
// Floats per body in an animation frame: a 3x3 rotation by columns, then the position.
inline constexpr int KTNI_FLOATS_PER_BODY = 12;
// Every instrument value has an 8-byte slot; on the wire it takes its type's size.
inline constexpr int KTNI_INSTRUMENT_SLOT_SIZE = 8;

#pragma pack(push, 1)

// Header of every version-4 configuration datagram (reply ids 0x20200 and 0x20400). A range
// whose first index is greater than its last index is empty.
struct KTNIConfigHeader {
  std::uint32_t replyId;           // +0  KTNI_REPLY_CONFIG_DATA or KTNI_REPLY_START_ANIMATION
  std::int32_t totalBodies;        // +4
  std::int16_t firstBody;          // +8
  std::int16_t lastBody;           // +10
  std::int32_t maneuverSupported;  // +12
  std::int32_t trackSafe;          // +16
  std::int32_t totalInstruments;   // +20
  std::int16_t firstName;          // +24
  std::int16_t lastName;   // +26 (in a datagram that ends inside the unit list: units in it)
  std::int16_t firstUnit;  // +28
  std::int16_t lastUnit;   // +30 (ending inside the type list and in the final datagram:
                           //      the number of units in this datagram)
  std::int16_t firstType;  // +32
  std::int16_t lastType;   // +34
};

// Header of every version-4 animation datagram.
struct KTNIAnimationHeader {
  std::int32_t frameNumber;       // +0
  std::int16_t firstFloat;        // +4  index of the first float in this datagram
  std::int16_t lastFloat;         // +6  first > last: no floats
  double timeStamp;               // +8  seconds
  double timeBase;                // +16 seconds
  std::int16_t instrumentOffset;  // +24 0 with floats; in instrument-only datagrams the values
                                  //     carried by the earlier instrument-only datagrams
  std::int16_t instrumentCount;   // +26 instrument values in this datagram
  std::int32_t reserved;          // +28 no meaning; the sender writes 0
};

#pragma pack(pop)

static_assert(sizeof(KTNIConfigHeader) == 36);
static_assert(offsetof(KTNIConfigHeader, totalBodies) == 4);
static_assert(offsetof(KTNIConfigHeader, firstBody) == 8);
static_assert(offsetof(KTNIConfigHeader, lastBody) == 10);
static_assert(offsetof(KTNIConfigHeader, maneuverSupported) == 12);
static_assert(offsetof(KTNIConfigHeader, trackSafe) == 16);
static_assert(offsetof(KTNIConfigHeader, totalInstruments) == 20);
static_assert(offsetof(KTNIConfigHeader, firstName) == 24);
static_assert(offsetof(KTNIConfigHeader, lastName) == 26);
static_assert(offsetof(KTNIConfigHeader, firstUnit) == 28);
static_assert(offsetof(KTNIConfigHeader, lastUnit) == 30);
static_assert(offsetof(KTNIConfigHeader, firstType) == 32);
static_assert(offsetof(KTNIConfigHeader, lastType) == 34);
static_assert(sizeof(KTNIConfigHeader) == KTNI_CONFIG_HEADER_SIZE_V4);

static_assert(sizeof(KTNIAnimationHeader) == 32);
static_assert(offsetof(KTNIAnimationHeader, firstFloat) == 4);
static_assert(offsetof(KTNIAnimationHeader, lastFloat) == 6);
static_assert(offsetof(KTNIAnimationHeader, timeStamp) == 8);
static_assert(offsetof(KTNIAnimationHeader, timeBase) == 16);
static_assert(offsetof(KTNIAnimationHeader, instrumentOffset) == 24);
static_assert(offsetof(KTNIAnimationHeader, instrumentCount) == 26);
static_assert(offsetof(KTNIAnimationHeader, reserved) == 28);
static_assert(sizeof(KTNIAnimationHeader) == KTNI_ANIMATION_HEADER_SIZE_V4);

// ---- Instrument value type codes as they travel in configuration replies (one byte each).
enum KTNIWireType : std::int32_t {
  KTNI_TYPE_INT8 = 1,
  KTNI_TYPE_INT16 = 2,
  KTNI_TYPE_INT32 = 3,
  KTNI_TYPE_INT64 = 4,
  KTNI_TYPE_INT64_B = 5,  // a second signed 64-bit code
  KTNI_TYPE_UINT8 = 6,
  KTNI_TYPE_UINT16 = 7,
  KTNI_TYPE_UINT32 = 8,
  KTNI_TYPE_UINT64 = 9,
  KTNI_TYPE_UINT64_B = 10,  // a second unsigned 64-bit code
  KTNI_TYPE_FLOAT32 = 11,
  KTNI_TYPE_FLOAT64 = 12,
  KTNI_TYPE_BOOL = 13,  // one byte
};
inline constexpr std::int32_t KTNI_TYPE_FIRST = 1;
inline constexpr std::int32_t KTNI_TYPE_LAST = 13;

// Bytes a value of the type code takes in an animation datagram (what the sender writes):
// 0 for 0 and every code outside 1..13.
constexpr int KTNIWireTypeSize(std::int32_t code) {
  switch (code) {
    case 1:
    case 6:
    case 13:
      return 1;
    case 2:
    case 7:
      return 2;
    case 3:
    case 8:
    case 11:
      return 4;
    case 4:
    case 5:
    case 9:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}
constexpr bool KTNIIsValidWireType(std::int32_t code) {
  return code >= KTNI_TYPE_FIRST && code <= KTNI_TYPE_LAST;
}

static_assert(KTNIWireTypeSize(0) == 0 && KTNIWireTypeSize(14) == 0);
static_assert(KTNIWireTypeSize(KTNI_TYPE_BOOL) == 1 && KTNIWireTypeSize(KTNI_TYPE_FLOAT64) == 8);

// ---- Little-endian load and store of wire records and scalars (bounds are the caller's).
template <typename T>
inline T KTNILoad(const void* src) {
  T value;
  std::memcpy(&value, src, sizeof(T));
  return value;
}
template <typename T>
inline void KTNIStore(void* dst, const T& value) {
  std::memcpy(dst, &value, sizeof(T));
}
