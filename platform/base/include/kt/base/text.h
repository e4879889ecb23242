// Text helpers. Text is UTF-8 std::string everywhere; these helpers never consult or change the
// process locale, so "1.5" is one and a half on every machine.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// Strict number parsing: the whole text (after trimming blanks) must be a number in range.
// Returns nullopt for empty, malformed, partly numeric or out-of-range text.
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::uint32_t> ParseUInt32(std::string_view text);

// Lenient prefix parsing as C's strtod/atoi do, locale-independent: reads the longest leading
// number, sets *consumed to the characters used (0 when none). Out-of-range sets *range_error.
double ParseDoublePrefix(std::string_view text, std::size_t* consumed = nullptr,
                         bool* range_error = nullptr);
std::int64_t ParseIntPrefix(std::string_view text, std::size_t* consumed = nullptr,
                            bool* range_error = nullptr);

// Shortest text that reads back to the same value ("0.1", "1e+20", "3").
std::string FormatDouble(double value);
std::string FormatFloat(float value);
// printf-style formatting, always with the "C" locale's decimal point.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

std::string Trim(std::string_view text);
std::string ToLower(std::string_view text);  // ASCII only
std::string ToUpper(std::string_view text);  // ASCII only
bool EqualsIgnoreCase(std::string_view a, std::string_view b);  // ASCII only
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// UTF-8 <-> UTF-16/32, for the few places that must produce wide text (exports with a W form).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// Windows-1252 text (legacy files written on Windows) as UTF-8; the five bytes the code page
// leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);
// Whether the bytes are UTF-8 (no overlong forms, surrogates or values beyond Unicode).
bool IsValidUtf8(std::string_view text);
// Text of a legacy file or name: kept when it is UTF-8, else read as Windows-1252 (the code page
// the legacy files and their names were written in).
std::string LegacyTextToUtf8(std::string_view text);

}  // namespace kt
