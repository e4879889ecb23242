/*
 * Pins down the text helpers: strict and prefix number parsing, formatting, case-blind comparison,
 * splitting, and conversions between UTF-8, UTF-16, wide and Windows-1252 text. Most tests are
 * tables of inputs with exact results, including malformed input. Strict parsers answer nullopt
 * for anything but one complete number, while the text conversions put a replacement character
 * where a byte cannot be read.
 */
#include "kt/base/text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>

namespace kt {
namespace {

// Blanks around the number and a leading plus are accepted. Text left over after the number is
// not, and neither is a value beyond the range of double, such as 1e400.
TEST(Text, StrictDoubleParsingTable) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"1.5", 1.5}, {" -2.25 ", -2.25}, {"+3", 3.0}, {"1e3", 1000.0}, {"", std::nullopt},
      {"1,5", std::nullopt}, {"1.5x", std::nullopt}, {"abc", std::nullopt}, {"1e400", std::nullopt},
      {"nan", std::nullopt}, {"--1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDouble(c.text), c.expected) << c.text;
}

TEST(Text, StrictIntegerRanges) {
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
  // would not give an int.
  EXPECT_EQ(ParseInt32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInt32("12345678901"), std::nullopt);  // 11 digits: out of 32-bit range
  EXPECT_EQ(ParseUInt32("-1"), std::nullopt);
  EXPECT_EQ(ParseUInt32("4294967295"), 4294967295u);
  EXPECT_EQ(ParseInt32("7 "), 7);
  EXPECT_EQ(ParseInt32("7.0"), std::nullopt);
}

TEST(Text, PrefixParsingLikeStrtod) {
  std::size_t used = 0;
  bool range = false;
  // Two blanks and the three characters of 2.5 are used, which makes 5; abc is left over.
  EXPECT_DOUBLE_EQ(ParseDoublePrefix("  2.5abc", &used, &range), 2.5);
  EXPECT_EQ(used, 5u);
  EXPECT_FALSE(range);
  // A used count of 0 tells text without a number from a parsed zero.
  EXPECT_DOUBLE_EQ(ParseDoublePrefix("x", &used), 0.0);
  EXPECT_EQ(used, 0u);
  // A value too large is held at the limit of the type and reported through the range flag.
  EXPECT_EQ(ParseIntPrefix("99999999999999999999", &used, &range),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(range);
}

TEST(Text, FormattingIgnoresProcessLocale) {
  // Where a comma-decimal locale exists, switching to it must not change our output or parsing.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the text its result points to, so the name is copied
  // before the switch.
  std::string saved = previous ? previous : "C";
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  EXPECT_EQ(Format("%.2f", 1.25), "1.25");
  EXPECT_EQ(ParseDouble("0.5"), 0.5);
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_SKIP() << "no comma-decimal locale installed; checked under C only";
}

TEST(Text, ShortestRoundTripFormatting) {
  for (double v : {0.1, 1.0 / 3.0, -1e-300, 123456789.125}) {
    // Compared exactly, without a tolerance: the text must lead back to the same double.
    EXPECT_EQ(ParseDouble(FormatDouble(v)), v);
  }
  // The digits must be chosen for float precision; the same value seen as a double needs
  // 0.10000000149011612.
  EXPECT_EQ(FormatFloat(0.1f), "0.1");
  EXPECT_EQ(Format("%s-%d", "a", 5), "a-5");
  EXPECT_EQ(Format("%0300d", 1).size(), 300u);
}

TEST(Text, CaseAndSplitHelpers) {
  EXPECT_TRUE(EqualsIgnoreCase("WirefeedU.DLL", "wirefeedu.dll"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
  EXPECT_TRUE(StartsWithIgnoreCase("SpeedOmeter", "speed"));
  // Empty fields are kept, and an empty text is one empty field, not an empty list.
  EXPECT_EQ(Split("a|b||c", '|'), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(Split("", '|'), (std::vector<std::string>{""}));
  EXPECT_EQ(Join({"x", "y"}, ", "), "x, y");
  EXPECT_EQ(Trim("\t a b \n"), "a b");
}

TEST(Text, Utf8ConversionsRoundTrip) {
  // The literal is split before the e because e is a hex digit and would be read as part of the
  // escape.
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x9A\x97";  // "Grüße 🚗"
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
  // Six characters of one unit each, blank included, and two units for the last one make 8.
  EXPECT_EQ(Utf8ToUtf16(text).size(), 8u);  // the car needs a surrogate pair
  EXPECT_EQ(Utf8ToWide("\xFF" "a"), (std::wstring{L'\xFFFD', L'a'}));
  EXPECT_EQ(Utf8ToWide("\xC3"), (std::wstring{L'\xFFFD'}));  // truncated sequence
}

TEST(Text, Windows1252Table) {
  struct Case {
    const char* legacy;
    const char* utf8;
  } const cases[] = {
      {"plain", "plain"},
      {"Gr\xFC\xDF!", "Gr\xC3\xBC\xC3\x9F!"},                      // the Latin-1 range
      {"\x80 \x99 \x9F", "\xE2\x82\xAC \xE2\x84\xA2 \xC5\xB8"},  // euro, trade mark, Y umlaut
      {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.legacy), c.utf8) << c.legacy;
  // The explicit length carries the zero byte through; a plain C string would end after the a.
  EXPECT_EQ(Windows1252ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

// A legacy name is kept when it is UTF-8 and read as Windows-1252 otherwise (a file named
// "Kran\xE4" on an old Windows machine).
TEST(Text, LegacyTextIsUtf8AsItIsOrElseWindows1252) {
  struct Case {
    const char* legacy;
    bool utf8;
    const char* text;
  } const cases[] = {
      {"Crane", true, "Crane"},
      {"Kran\xC3\xA4", true, "Kran\xC3\xA4"},
      {"Kran\xE4", false, "Kran\xC3\xA4"},
      {"\xC3", false, "\xC3\x83"},                      // a sequence cut short
      {"\xC0\xAE", false, "\xC3\x80\xC2\xAE"},          // an overlong form
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.legacy), c.utf8) << c.legacy;
    // The fallback reads each byte by itself: a lone C3 becomes the character U+00C3, which is C3
    // 83 in UTF-8.
    EXPECT_EQ(LegacyTextToUtf8(c.legacy), c.text) << c.legacy;
  }
}

}  // namespace
}  // namespace kt
