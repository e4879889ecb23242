/*
 * Checks the converter that turns text into numbers, takes the value behind an assignment sign,
 * and splits text into tokens. A conversion ignores surrounding white space, requires the rest to
 * be one number within range, and otherwise returns false and sets the output to 0. Reading an
 * assigned number uses the same rules, but without a separator in the text the output keeps its
 * old value.
 */
#include "feedcore/string_converter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace SimulationDataPoints {
namespace {

// Runs the test body under a locale that writes "1,5" (when the system has one), to prove that
// conversions never consult the locale.
class CommaLocale {
 public:
  // The current locale is copied into a string because a later setlocale call may overwrite the
  // returned text. The first name the system accepts wins; if it accepts none, the locale stays as
  // it was and active() is false.
  CommaLocale() {
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = true;
        break;
      }
    }
  }
  // Puts the saved locale back, since it is global to the process and would affect the tests that
  // follow.
  ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

const VhCStringConverter& Converter() { return *VhCStringConverter::getStringConverter(); }

struct IntCase {
  const char* text;
  int base;
  bool ok;
  std::int32_t value;
};

class SignedConversionTest : public testing::TestWithParam<IntCase> {};

TEST_P(SignedConversionTest, Converts) {
  const IntCase& c = GetParam();
  // Seeded with 99, so a failed conversion is seen to write 0 and not to leave the variable alone.
  std::int32_t value = 99;
  EXPECT_EQ(Converter().convertCStringToNumber(c.text, value, c.base), c.ok) << c.text;
  EXPECT_EQ(value, c.value) << c.text;
}

// Base 0 takes the base from the prefix: "0x10" is 16 and "010" is octal 8. "19" fails in base 8
// at the digit 9, and 1 is no valid base. The limits of 32 bits are tried on both sides.
INSTANTIATE_TEST_SUITE_P(
    Table, SignedConversionTest,
    testing::Values(
        IntCase{" 42 ", 10, true, 42}, IntCase{"\t-17\n", 10, true, -17},
        IntCase{"+7", 10, true, 7}, IntCase{"42a", 10, false, 0}, IntCase{"", 10, false, 0},
        IntCase{"   ", 10, false, 0}, IntCase{"12345678901", 10, false, 0},  // beyond 32 bits
        IntCase{"2147483647", 10, true, 2147483647}, IntCase{"2147483648", 10, false, 0},
        IntCase{"-2147483648", 10, true, -2147483647 - 1}, IntCase{"-2147483649", 10, false, 0},
        IntCase{"1.5", 10, false, 0}, IntCase{"ff", 16, true, 255}, IntCase{"0x1F", 16, true, 31},
        IntCase{"0x10", 0, true, 16}, IntCase{"010", 0, true, 8}, IntCase{"0", 0, true, 0},
        IntCase{"19", 8, false, 0}, IntCase{"5", 1, false, 0}, IntCase{"-", 10, false, 0},
        IntCase{"4 2", 10, false, 0}, IntCase{"99999999999999999999999", 10, false, 0}));

struct UIntCase {
  const char* text;
  bool ok;
  std::uint32_t value;
};

TEST(StringConverterTest, UnsignedConversions) {
  // "-1" is refused instead of wrapping to 4294967295 as the C library's strtoul family does,
  // while "-0" passes because its value is 0.
  for (UIntCase c : {UIntCase{"4294967295", true, 4294967295u}, UIntCase{"4294967296", false, 0},
                     UIntCase{"-1", false, 0}, UIntCase{"-0", true, 0}, UIntCase{" 12 ", true, 12},
                     UIntCase{"12x", false, 0}}) {
    std::uint32_t value = 99;
    EXPECT_EQ(Converter().convertCStringToNumber(c.text, value, 10), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

struct RealCase {
  const char* text;
  bool ok;
  double value;
};

TEST(StringConverterTest, RealsIgnoreTheLocale) {
  // Must exist before the first conversion and stay until the last, so it lives for the whole
  // test.
  CommaLocale locale;
  if (!locale.active()) GTEST_LOG_(INFO) << "no comma-decimal locale installed";
  // Text that names no finite number is refused, as is a value too large for a double such as
  // 1e999.
  for (RealCase c :
       {RealCase{"1.5", true, 1.5}, RealCase{" -2.25e2 ", true, -225.0},
        RealCase{"1,5", false, 0.0}, RealCase{"", false, 0.0}, RealCase{"1e999", false, 0.0},
        RealCase{"nan", false, 0.0}, RealCase{"inf", false, 0.0}, RealCase{"abc", false, 0.0},
        RealCase{"3", true, 3.0}}) {
    double value = 99;
    EXPECT_EQ(Converter().convertCStringToNumber(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  float f = 9;
  EXPECT_TRUE(Converter().convertCStringToNumber("3.5", f));
  EXPECT_EQ(f, 3.5f);
  // 1e39 fits a double but exceeds the float maximum of about 3.4e38, so the range is checked
  // against the target type.
  EXPECT_FALSE(Converter().convertCStringToNumber("1e39", f));
  EXPECT_EQ(f, 0.0f);
  // The locale itself is left as the test set it.
  if (locale.active()) {
    EXPECT_STRNE(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
}

TEST(StringConverterTest, AssignedValues) {
  const VhCStringConverter& c = Converter();
  std::string text = "untouched";
  EXPECT_TRUE(c.GetAssignedValue("key = 12 ", text, "="));
  // A text value keeps its leading space and loses its trailing one.
  EXPECT_EQ(text, " 12");
  std::int32_t n = 5;
  EXPECT_TRUE(c.GetAssignedValue("key = 12 ", n, "="));
  EXPECT_EQ(n, 12);
  // The value starts behind the last separator: "7", not "b=7".
  EXPECT_TRUE(c.GetAssignedValue("a=b=7", n, "="));
  EXPECT_EQ(n, 7);
  n = 5;
  EXPECT_FALSE(c.GetAssignedValue("key 12", n, "="));
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(c.GetAssignedValue("key 12", text, "="));
  EXPECT_EQ(text, " 12");
  double d = 1;
  EXPECT_TRUE(c.GetAssignedValue("x = 1.5", d, "="));
  EXPECT_EQ(d, 1.5);
  EXPECT_FALSE(c.GetAssignedValue("x = 1,5", d, "="));  // a bad number is no success
  EXPECT_EQ(d, 0.0);
  float f = 1;
  EXPECT_TRUE(c.GetAssignedValue("x=0.25", f, "="));
  EXPECT_EQ(f, 0.25f);
  // An empty separator is refused.
  EXPECT_FALSE(c.GetAssignedValue("x=1", text, ""));
}

// Tokens are added to those already in the vector and the result is the new total: 2, then 2 + 3 =
// 5.
TEST(StringConverterTest, Tokenize) {
  std::vector<std::string> tokens;
  EXPECT_EQ(VhCStringConverter::tokenizeAll("a||b|", tokens, "|"), 2);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
  // Each character of the separator text splits on its own, and the empty pieces between
  // neighbouring separators are dropped.
  EXPECT_EQ(VhCStringConverter::tokenizeAll(" x, y ,z", tokens, ", "), 5);
  EXPECT_EQ(tokens.back(), "z");
  EXPECT_EQ(VhCStringConverter::tokenizeAll("|||", tokens, "|"), 5);
  // Without separators the whole text is one token.
  EXPECT_EQ(VhCStringConverter::tokenizeAll("whole", tokens, ""), 6);
  VhCStringConverter::freeStrings(tokens);
  EXPECT_TRUE(tokens.empty());
}

}  // namespace
}  // namespace SimulationDataPoints
