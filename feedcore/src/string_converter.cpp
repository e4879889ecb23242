/*
 * Converts text to numbers strictly and splits texts into assigned values or tokens. Integers go
 * through ParseInteger, which separates sign from magnitude, and each overload then applies the
 * range of its own type. The numeric GetAssignedValue overloads cut out the text after the
 * separator and hand it to the matching conversion. Conversions set the value to 0 first, so a
 * failed one never leaves a partial result.
 */
#include "feedcore/string_converter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "kt/base/text.h"

namespace SimulationDataPoints {

namespace {

// The sign is kept apart so that one parser serves both signed and unsigned targets.
struct Integer {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

bool IsDigitOfBase(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  return v >= 0 && v < base;
}

// Sign, base prefix and digits of a trimmed text; nullopt when it is not one whole integer or
// its magnitude exceeds 64 bits.
std::optional<Integer> ParseInteger(std::string_view text, int base) {
  Integer result;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    result.negative = text[i] == '-';
    ++i;
  }
  // The prefix counts only with a hex digit behind it. "0x" alone in base 0 is thus read as octal,
  // stops at the x and is rejected.
  const bool hex_prefix = i + 2 < text.size() && text[i] == '0' &&
                          (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                          IsDigitOfBase(text[i + 2], 16);
  if (base == 0) {
    if (hex_prefix) {
      base = 16;
      i += 2;
    } else if (i < text.size() && text[i] == '0') {
      // The leading 0 stays in the text as a digit, which lets a plain "0" parse as well: "017"
      // gives 15.
      base = 8;
    } else {
      base = 10;
    }
  } else if (base == 16 && hex_prefix) {
    i += 2;
  }
  // from_chars requires a base from 2 to 36. The length test rejects an empty text or a lone sign.
  if (base < 2 || base > 36 || i >= text.size()) return std::nullopt;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, result.magnitude, base);
  // Comparing end with last rejects trailing characters, as in "12a". A second sign fails too,
  // since from_chars accepts none for an unsigned type.
  if (error != std::errc() || end != last) return std::nullopt;
  return result;
}

}  // namespace

VhCStringConverter VhCStringConverter::s_onlyInstance;

VhCStringConverter* VhCStringConverter::getStringConverter() { return &s_onlyInstance; }

bool VhCStringConverter::convertCStringToNumber(const std::string& text, std::int32_t& value,
                                                int base) const {
  value = 0;
  const std::optional<Integer> n = ParseInteger(kt::Trim(text), base);
  if (!n) return false;
  // The range of a 32-bit (Windows) long.
  const std::uint64_t limit = n->negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (n->magnitude > limit) return false;
  // Negated in 64 bits, because a magnitude of 2147483648 does not fit into 32 signed bits.
  value = n->negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(n->magnitude))
                      : static_cast<std::int32_t>(n->magnitude);
  return true;
}

bool VhCStringConverter::convertCStringToNumber(const std::string& text, std::uint32_t& value,
                                                int base) const {
  value = 0;
  const std::optional<Integer> n = ParseInteger(kt::Trim(text), base);
  if (!n) return false;
  if (n->magnitude > std::numeric_limits<std::uint32_t>::max()) return false;
  // "-0" is accepted as 0; other negative numbers are refused instead of wrapping round.
  if (n->negative && n->magnitude != 0) return false;
  value = static_cast<std::uint32_t>(n->magnitude);
  return true;
}

bool VhCStringConverter::convertCStringToNumber(const std::string& text, double& value) const {
  value = 0.0;
  const std::string trimmed = kt::Trim(text);
  if (trimmed.empty()) return false;
  const std::optional<double> d = kt::ParseDouble(trimmed);
  if (!d || !std::isfinite(*d)) return false;
  value = *d;
  return true;
}

bool VhCStringConverter::convertCStringToNumber(const std::string& text, float& value) const {
  value = 0.0f;
  double d = 0.0;
  if (!convertCStringToNumber(text, d)) return false;
  // Tested before the cast, since converting a double outside the float range is undefined.
  if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(d);
  return true;
}

bool VhCStringConverter::GetAssignedValue(const std::string& text, std::string& value,
                                          const std::string& separator) const {
  if (separator.empty()) return false;
  std::string trimmed = text;
  trimmed.erase(std::find_if(trimmed.rbegin(), trimmed.rend(),
                             [](unsigned char c) { return !std::isspace(c); })
                    .base(),
                trimmed.end());
  // Searching the reversed text finds the last separator. For "a=b=5" with "=", p is 1 and the
  // value is the final character, "5". A text ending in the separator succeeds with an empty
  // value, which the numeric overloads then reject.
  const std::string reversed(trimmed.rbegin(), trimmed.rend());
  const std::size_t p = reversed.find(separator);
  if (p == std::string::npos) return false;
  value = trimmed.substr(trimmed.size() - p);
  return true;
}

bool VhCStringConverter::GetAssignedValue(const std::string& text, std::int32_t& value,
                                          const std::string& separator) const {
  std::string assigned;
  if (!GetAssignedValue(text, assigned, separator)) return false;
  // Base 10 is fixed, so "x=010" gives 10 and not octal 8. Without a separator this line is not
  // reached and value keeps its old content.
  return convertCStringToNumber(assigned, value, 10);
}

bool VhCStringConverter::GetAssignedValue(const std::string& text, double& value,
                                          const std::string& separator) const {
  std::string assigned;
  if (!GetAssignedValue(text, assigned, separator)) return false;
  return convertCStringToNumber(assigned, value);
}

bool VhCStringConverter::GetAssignedValue(const std::string& text, float& value,
                                          const std::string& separator) const {
  std::string assigned;
  if (!GetAssignedValue(text, assigned, separator)) return false;
  return convertCStringToNumber(assigned, value);
}

// Runs of delimiters count as one, so "a;;b" gives two tokens and no empty one. Tokens are
// appended, and the result counts those already in the vector too.
std::int32_t VhCStringConverter::tokenizeAll(const std::string& text,
                                             std::vector<std::string>& tokens,
                                             const std::string& delimiters) {
  std::size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const std::size_t end = text.find_first_of(delimiters, start);
    tokens.push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return static_cast<std::int32_t>(tokens.size());
}

void VhCStringConverter::freeStrings(std::vector<std::string>& tokens) { tokens.clear(); }

}  // namespace SimulationDataPoints
