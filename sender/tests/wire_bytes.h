// Builds expected datagrams byte by byte, little-endian, from the header tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace ktni_test {

// Each writer appends to one byte vector and returns the same object, so calls chain in wire
// order. The wider writers split their value and pass the low half on first, down to u8, which is
// the only place that stores a byte. Nothing pads or aligns, so a caller must write each field and
// gap itself.
class Wire {
 public:
  Wire& u8(std::uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Wire& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  // Keeps the low 16 bits: -2 goes out as FE FF.
  Wire& i16(int v) { return u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  Wire& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Wire& i32(int v) { return u32(static_cast<std::uint32_t>(v)); }
  Wire& u64(std::uint64_t v) { return u32(v & 0xFFFFFFFFu).u32(v >> 32); }
  Wire& f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // Sends the bit pattern, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00 80
    // 3F.
    return u32(bits);
  }
  Wire& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u64(bits);
  }
  // Text bytes without a terminator ('\0' inside the literal is written as 0x00).
  Wire& text(const std::string& s) {
    for (char c : s) u8(static_cast<std::uint8_t>(c));
    return *this;
  }
  Wire& bytes(std::initializer_list<std::uint8_t> list) {
    for (auto v : list) u8(v);
    return *this;
  }
  // The 36-byte configuration header.
  Wire& config(std::uint32_t id, int bodies, int fb, int lb, int maneuver, int trackSafe,
               int instruments, int fn, int ln, int fu, int lu, int ft, int lt) {
    return u32(id)
        .i32(bodies)
        .i16(fb)
        .i16(lb)
        .i32(maneuver)
        .i32(trackSafe)
        .i32(instruments)
        .i16(fn)
        .i16(ln)
        .i16(fu)
        .i16(lu)
        .i16(ft)
        .i16(lt);
  }
  // The 32-byte animation header.
  Wire& anim(int frame, int first, int last, double ts, double tb, int offset, int count) {
    // The fields take 28 bytes (4+2+2+8+8+2+2); the zero u32 fills the header up to 32.
    return i32(frame).i16(first).i16(last).f64(ts).f64(tb).i16(offset).i16(count).u32(0);
  }
  const std::vector<std::uint8_t>& get() const { return b_; }
  operator std::vector<std::uint8_t>() const { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

}  // namespace ktni_test
