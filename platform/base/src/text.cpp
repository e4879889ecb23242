/*
 * Converts between text and numbers, and between UTF-8, UTF-16, wide and Windows-1252 text,
 * independently of the locale in force. The whole-string parsers trim blanks and return nullopt
 * unless the entire rest is a number in range; the prefix parsers stop at the first character that
 * does not belong and report how far they got. The encodings meet in single code points:
 * DecodeUtf8 reads one, EncodeUtf8 writes one, and U+FFFD replaces what cannot be represented.
 * Case handling covers ASCII letters, so the bytes of longer UTF-8 characters pass unchanged.
 */
#include "kt/base/text.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace kt {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The "C" locale, for the few C library calls that consult the locale (printf family).
locale_t CLocale() {
  // Made on the first call and kept for the life of the process, so FormatV need not build a
  // locale each time.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// from_chars does not take a leading '+'; C's strtod does.
std::string_view SkipPlus(std::string_view text) {
  // A second sign keeps the plus in place, and from_chars then refuses it: +5 becomes 5, but +-5
  // fails instead of reading as -5.
  if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text) {
  text = SkipPlus(TrimView(text));
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first foreign character, so 12abc gives 12 with ptr at the a;
  // the comparison with the end refuses it. It also accepts inf and nan, which isfinite turns
  // away.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<float> ParseFloat(std::string_view text) {
  auto value = ParseDouble(text);
  if (!value) return std::nullopt;
  // Converting a double beyond the float range is undefined behaviour, so 1e39 must be refused
  // before the cast.
  if (std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*value);
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  text = SkipPlus(TrimView(text));
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  auto value = ParseInt64(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> ParseUInt32(std::string_view text) {
  auto value = ParseInt64(text);
  // Parsing in 64 bits leaves room to check the range afterwards: 4294967295 passes, while -1 and
  // 4294967296 parse and are refused here.
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// When no number begins the text, the result is 0 and consumed stays 0, which tells it from a real
// zero. Both output pointers may be null.
double ParseDoublePrefix(std::string_view text, std::size_t* consumed, bool* range_error) {
  if (consumed) *consumed = 0;
  if (range_error) *range_error = false;
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::string_view rest = text.substr(start);
  std::size_t plus = 0;
  if (!rest.empty() && rest.front() == '+') {
    plus = 1;
    rest.remove_prefix(1);
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ptr == rest.data()) return 0.0;
  // from_chars leaves value untouched when out of range, so 0 is returned with range_error set,
  // and consumed still covers the whole number.
  if (ec == std::errc::result_out_of_range) {
    if (range_error) *range_error = true;
  }
  // Blanks and plus were cut from rest and are added back: in "  +12px" start is 2, plus is 1 and
  // two digits were read, giving 5.
  if (consumed) *consumed = start + plus + static_cast<std::size_t>(ptr - rest.data());
  return value;
}

std::int64_t ParseIntPrefix(std::string_view text, std::size_t* consumed, bool* range_error) {
  if (consumed) *consumed = 0;
  if (range_error) *range_error = false;
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::string_view rest = text.substr(start);
  std::size_t plus = 0;
  if (!rest.empty() && rest.front() == '+') {
    plus = 1;
    rest.remove_prefix(1);
  }
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ptr == rest.data()) return 0;
  if (ec == std::errc::result_out_of_range) {
    if (range_error) *range_error = true;
    // value is still 0 at this point, so it is clamped to the limit on the side of the sign:
    // 9223372036854775808 gives 9223372036854775807.
    value = (!rest.empty() && rest.front() == '-') ? std::numeric_limits<std::int64_t>::min()
                                                   : std::numeric_limits<std::int64_t>::max();
  }
  if (consumed) *consumed = start + plus + static_cast<std::size_t>(ptr - rest.data());
  return value;
}

std::string FormatDouble(double value) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

std::string FormatFloat(float value) {
  char buffer[64];
  // The float overload matters: 0.1f is written as 0.1, but widened to double first it would come
  // out as 0.10000000149011612.
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

std::string FormatV(const char* format, va_list args) {
  // uselocale changes the calling thread alone. The previous locale has to be put back before
  // returning.
  locale_t previous = uselocale(CLocale());
  va_list copy;
  // The first vsnprintf uses up args, so the second pass needs its own copy, taken beforehand.
  va_copy(copy, args);
  char small[256];
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  std::string result;
  // needed leaves out the terminating null: 255 characters still fit the buffer, 256 take the
  // second pass. An error (negative) or empty output leaves result empty.
  if (needed > 0 && static_cast<std::size_t>(needed) < sizeof small) {
    result.assign(small, static_cast<std::size_t>(needed));
  } else if (needed > 0) {
    result.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(result.data(), result.size(), format, copy);
    result.resize(static_cast<std::size_t>(needed));
  }
  va_end(copy);
  uselocale(previous);
  return result;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatV(format, args);
  va_end(args);
  return result;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Gives one part more than there are separators and keeps empty ones: "a,,b," split at commas
// yields a, empty, b, empty. Empty text yields one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      break;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

namespace {

// Decodes one code point; invalid sequences yield U+FFFD and consume one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t* i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // *i must be below text.size() on entry. Each path out of here moves *i forward, which is what
  // ends the callers' loops.
  const unsigned char c = byte(*i);
  int extra = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++*i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    ++*i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    // A broken sequence gives up just its lead byte, and the next call starts at the byte after
    // it: E2 82 41 becomes two U+FFFD and then A.
    if (*i + k >= text.size() || (byte(*i + k) & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(*i + k) & 0x3F);
  }
  *i += static_cast<std::size_t>(extra) + 1;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Writes whatever it is given, so callers have to replace surrogates and values above 0x10FFFF
// beforehand. U+20AC takes the three-byte case and gives E2 82 AC.
void EncodeUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = DecodeUtf8(text, &i);
    if (cp >= 0x10000) {
      // The 20 bits left after the subtraction are split into two halves of ten: U+1F600 leaves
      // 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is used up together with the high one; without this step it would come round
      // again as a lone surrogate.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    EncodeUtf8(cp, &out);
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) out.push_back(static_cast<wchar_t>(DecodeUtf8(text, &i)));
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) {
    char32_t cp = static_cast<char32_t>(c);
    // Surrogates are not paired up here, so two halves in a row become two U+FFFD. A negative
    // wchar_t turns into a huge char32_t, which the upper limit catches.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    EncodeUtf8(cp, &out);
  }
  return out;
}

namespace {
// The characters 0x80-0x9F of Windows-1252 (U+FFFD where the code page has none).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the last continuation byte, so this refuses a sequence cut off at
    // the end and keeps the reads below in range.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
        (extra == 3 && code < 0x10000) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string LegacyTextToUtf8(std::string_view text) {
  // Validity decides the encoding: a lone E4 is not UTF-8, so it is taken as Windows-1252 and
  // becomes C3 A4, while ASCII and valid UTF-8 come back unchanged.
  return IsValidUtf8(text) ? std::string(text) : Windows1252ToUtf8(text);
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Without the unsigned cast, high bytes would be negative where char is signed. From 0xA0 up
    // the byte is the code point itself; below that 0x80 picks table entry 0, U+20AC.
    const auto byte = static_cast<unsigned char>(c);
    EncodeUtf8(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char32_t{byte}, &out);
  }
  return out;
}

}  // namespace kt
