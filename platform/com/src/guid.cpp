/*
 * Parses, prints, creates and hashes GUIDs, and tests whether two interface pointers belong to one
 * object. Printing, creating and hashing take the fields apart with shifts, so their results don't
 * depend on the machine's byte order.
 */
#include "kt/com/guid.h"

#include <cstdio>
#include <random>

#include "kt/com/com.h"

namespace kt::com {

std::optional<GUID> ParseGuid(std::string_view text) {
  GUID g;
  if (!detail::ParseGuidText(text, g)) return std::nullopt;
  return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex digits (written digit by digit: every
// new scene object gets one, and a formatted print costs twenty times as much).
std::string FormatGuid(const GUID& g) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // 38 characters are 32 digits, 4 dashes and 2 braces. The dashes are already in place, so each
  // bare ++at below steps over one.
  std::string text(38, '-');
  std::size_t at = 1;
  const auto put = [&](std::uint64_t value, int digits) {
    // The highest digit comes first: 0x1A2B with 4 digits uses shifts 12, 8, 4 and 0 and writes
    // "1A2B".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
      text[at++] = kDigits[(value >> shift) & 0xF];
    }
  };
  text[0] = '{';
  put(g.data1, 8);
  ++at;
  put(g.data2, 4);
  ++at;
  put(g.data3, 4);
  ++at;
  put(g.data4[0], 2);
  put(g.data4[1], 2);
  ++at;
  for (int i = 2; i < 8; ++i) put(g.data4[i], 2);
  text[at] = '}';
  return text;
}

GUID NewGuid() {
  // One engine per thread, seeded on first use, needs no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  const std::uint64_t a = engine();
  const std::uint64_t b = engine();
  GUID g;
  g.data1 = static_cast<std::uint32_t>(a >> 32);
  g.data2 = static_cast<std::uint16_t>(a >> 16);
  // Keeps 12 random bits and sets the top digit: 0x0ABC becomes 0x4ABC.
  g.data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
  // Keeps the low six bits under a leading binary 10, so 0xFF becomes 0xBF.
  g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);  // variant 1
  return g;
}

std::size_t GuidHash::operator()(const GUID& g) const noexcept {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the 16 bytes
  auto mix = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(g.data1 >> (8 * i)));
  for (int i = 0; i < 2; ++i) mix(static_cast<std::uint8_t>(g.data2 >> (8 * i)));
  for (int i = 0; i < 2; ++i) mix(static_cast<std::uint8_t>(g.data3 >> (8 * i)));
  for (std::uint8_t b : g.data4) mix(b);
  return static_cast<std::size_t>(h);
}

// COM requires an object to return the same pointer whenever it is asked for IUnknown, so those
// pointers are compared and not the ones passed in. A failed query counts as "not the same".
bool IsSameObject(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  void* ua = nullptr;
  void* ub = nullptr;
  if (FAILED(a->QueryInterface(IUnknown::kIid, &ua))) return false;
  if (FAILED(b->QueryInterface(IUnknown::kIid, &ub))) {
    static_cast<IUnknown*>(ua)->Release();
    return false;
  }
  const bool same = ua == ub;
  static_cast<IUnknown*>(ua)->Release();
  static_cast<IUnknown*>(ub)->Release();
  return same;
}

}  // namespace kt::com
