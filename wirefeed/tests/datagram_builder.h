// Builds animation datagrams and configuration replies byte by byte for the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wirefeed_test {

// Collects a datagram in one growing byte vector. Each append returns the same object, so calls
// chain in wire order, and the header functions below return a filled Bytes by value for the
// caller to extend with payload.
class Bytes {
 public:
  template <typename T>
  Bytes& Put(T value) {
    // Copies the value's memory as it stands, so the bytes keep this machine's order and T must be
    // trivially copyable.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    data_.insert(data_.end(), p, p + sizeof(T));
    return *this;
  }
  Bytes& I16(std::int16_t v) { return Put(v); }
  Bytes& I32(std::int32_t v) { return Put(v); }
  Bytes& U32(std::uint32_t v) { return Put(v); }
  Bytes& F32(float v) { return Put(v); }
  Bytes& F64(double v) { return Put(v); }
  // An empty string still adds its zero byte, which is how a test writes an empty text section.
  Bytes& Text(const std::string& s, bool terminate = true) {
    data_.insert(data_.end(), s.begin(), s.end());
    if (terminate) data_.push_back(0);
    return *this;
  }
  Bytes& Byte(std::uint8_t b) {
    data_.push_back(b);
    return *this;
  }
  // Both ends are included: Floats(0, 11) adds 12 floats or 48 bytes, and last below first adds
  // nothing.
  Bytes& Floats(int first, int last) {
    for (int i = first; i <= last; ++i) F32(static_cast<float>(i));
    return *this;
  }
  // Appending more may move the buffer, so fetch this pointer again afterwards.
  const std::uint8_t* data() const { return data_.data(); }
  int size() const { return static_cast<int>(data_.size()); }
  std::vector<std::uint8_t>& vec() { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// Version-1 animation header.
inline Bytes AnimV1(std::int32_t frame, std::int16_t first, std::int16_t last, double ts) {
  Bytes b;
  b.I32(frame).I16(first).I16(last).F64(ts);
  return b;
}
// Version-2/3 animation header.
inline Bytes AnimV2(std::int32_t frame, std::int16_t first, std::int16_t last, double ts,
                    double tb) {
  Bytes b;
  b.I32(frame).I16(first).I16(last).F64(ts).F64(tb);
  return b;
}
// Version-4 animation header.
inline Bytes AnimV4(std::int32_t frame, std::int16_t first, std::int16_t last, double ts,
                    double tb, std::int16_t offset24, std::int16_t values) {
  Bytes b;
  // Fields follow each other without padding: 4 + 2 + 2 + 8 + 8 + 2 + 2 + 4 gives 32 bytes, the
  // last four zero.
  b.I32(frame).I16(first).I16(last).F64(ts).F64(tb).I16(offset24).I16(values).I32(0);
  return b;
}

// Version-4 configuration header.
inline Bytes ConfigV4(std::uint32_t id, std::int32_t bodies, std::int16_t fb, std::int16_t lb,
                      std::int32_t maneuver, std::int32_t track_safe, std::int32_t instruments,
                      std::int16_t fn, std::int16_t ln, std::int16_t fu, std::int16_t lu,
                      std::int16_t ft, std::int16_t lt) {
  Bytes b;
  b.U32(id).I32(bodies).I16(fb).I16(lb).I32(maneuver).I32(track_safe).I32(instruments);
  // These six bring the header from 24 to 36 bytes; name lists are appended by the caller.
  b.I16(fn).I16(ln).I16(fu).I16(lu).I16(ft).I16(lt);
  return b;
}

}  // namespace wirefeed_test
