/*
 * Covers the conversions of attribute values: type names to types, text to values, values to text,
 * and values of one shape to another. Parsing and formatting are tested apart with fixed examples
 * and then together, by formatting floats and reading them back. ValuesEqual serves as the
 * yardstick in most of these tests, so its own rules, bitwise floats and strict types, have a test
 * as well.
 */
#include "kt/attributemodel/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kt::attributemodel {
namespace {

using Floats = std::vector<float>;
using Ints = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;

TEST(AttributeTypeTest, NamesRoundTripAndUnknownNamesAreOpaque) {
  // kOpaque is not in this list; it is the answer for names that are not known, as the checks
  // below show.
  for (auto type :
       {AttributeType::kString, AttributeType::kInt, AttributeType::kFloat,
        AttributeType::kFloatList, AttributeType::kFloatTupel2, AttributeType::kFloatTupel3,
        AttributeType::kIntTupel2, AttributeType::kIntTupel3, AttributeType::kIntTupel4,
        AttributeType::kStringList}) {
    EXPECT_EQ(AttributeTypeFromName(AttributeTypeName(type)), type) << AttributeTypeName(type);
  }
  EXPECT_EQ(AttributeTypeFromName("floatTupel3"), AttributeType::kFloatTupel3);
  EXPECT_EQ(AttributeTypeFromName("FloatTupel3"), AttributeType::kOpaque);  // exact spelling
  EXPECT_EQ(AttributeTypeFromName("double"), AttributeType::kOpaque);
}

// The expected value must hold the exact C++ type as well as the right number: std::int32_t{2} and
// 2.0f do not compare equal.
struct ParseCase {
  AttributeType type;
  const char* text;
  AttributeValue expected;
};

class ParseValueTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValueTextTest, ReadsTextIntoType) {
  const auto& c = GetParam();
  std::string error;
  auto value = ParseValueText(c.type, c.text, &error);
  // The value is dereferenced below, so a failed parse has to end the test here.
  ASSERT_TRUE(value) << c.text << ": " << error;
  EXPECT_TRUE(ValuesEqual(*value, c.expected)) << c.text << " -> " << FormatValueText(*value);
  EXPECT_TRUE(HoldsType(*value, c.type));
}

// Missing tuple parts become 0, so "1 2" reads as 1, 2, 0, and an empty floatTupel2 gives two
// zeros where an empty floatList gives no items. Commas separate numbers as blanks do. An int may
// be written "2.0", and empty text reads as 0. In a stringList "a|b||c" keeps the empty third
// item, but empty text means no items. The tiny -1e-999 must become -0.0, because ValuesEqual
// tells it from 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseValueTextTest,
    ::testing::Values(
        ParseCase{AttributeType::kString, "  keeps blanks ", std::string("  keeps blanks ")},
        ParseCase{AttributeType::kString, "", std::string()},
        ParseCase{AttributeType::kInt, "-1", std::int32_t{-1}},
        ParseCase{AttributeType::kInt, " 14 ", std::int32_t{14}},
        ParseCase{AttributeType::kInt, "2.0", std::int32_t{2}},
        ParseCase{AttributeType::kInt, "", std::int32_t{0}},
        ParseCase{AttributeType::kFloat, "0.8", 0.8f},
        ParseCase{AttributeType::kFloat, "-inf", -std::numeric_limits<float>::infinity()},
        // A number beyond a float's range reads as the float does: infinity, or 0.
        ParseCase{AttributeType::kFloat, "1e39", std::numeric_limits<float>::infinity()},
        ParseCase{AttributeType::kFloat, "-1e99", -std::numeric_limits<float>::infinity()},
        ParseCase{AttributeType::kFloatTupel3, "1e999 2 -1e-999",
                  Floats{std::numeric_limits<float>::infinity(), 2, -0.0f}},
        ParseCase{AttributeType::kFloatTupel3, "0.0 0.0 0.0", Floats{0, 0, 0}},
        ParseCase{AttributeType::kFloatTupel3, "1 2", Floats{1, 2, 0}},
        ParseCase{AttributeType::kFloatTupel3, "1,2,3", Floats{1, 2, 3}},
        ParseCase{AttributeType::kFloatTupel2, "", Floats{0, 0}},
        ParseCase{AttributeType::kFloatList, "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
                  Floats{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        ParseCase{AttributeType::kFloatList, "", Floats{}},
        ParseCase{AttributeType::kIntTupel3, "255 0 7", Ints{255, 0, 7}},
        ParseCase{AttributeType::kIntTupel4, "1 2 3 4", Ints{1, 2, 3, 4}},
        ParseCase{AttributeType::kIntTupel2, "6", Ints{6, 0}},
        ParseCase{AttributeType::kStringList, "a|b||c", Texts{"a", "b", "", "c"}},
        ParseCase{AttributeType::kStringList, "", Texts{}},
        ParseCase{AttributeType::kOpaque, "x y", std::string("x y")}));

// These are the near misses of the accepted forms: "1.5" has a fraction where "2.0" has none,
// 99999999999 does not fit 32 bits, and the comma in "1,5" is not a decimal point. A tuple may
// have too few numbers but not too many.
TEST(ParseValueTextTest, RejectsTextThatDoesNotRead) {
  struct Bad {
    AttributeType type;
    const char* text;
  };
  for (const Bad& c :
       {Bad{AttributeType::kInt, "abc"}, Bad{AttributeType::kInt, "1.5"},
        Bad{AttributeType::kInt, "99999999999"}, Bad{AttributeType::kFloat, "1,5"},
        Bad{AttributeType::kFloat, "1e99x"}, Bad{AttributeType::kFloat, "e39"},
        Bad{AttributeType::kFloatTupel3, "1 2 3 4"},
        Bad{AttributeType::kFloatTupel3, "1 x 3"}, Bad{AttributeType::kIntTupel3, "1 2.5 3"}}) {
    std::string error;
    EXPECT_FALSE(ParseValueText(c.type, c.text, &error)) << c.text;
    EXPECT_FALSE(error.empty()) << c.text;
  }
}

TEST(FormatValueTextTest, ShortestExactForms) {
  EXPECT_EQ(FormatValueText(std::int32_t{-3}), "-3");
  // 0.1f is not exactly 0.1, but these digits are enough to read the same float back, so no more
  // are written.
  EXPECT_EQ(FormatValueText(0.1f), "0.1");
  EXPECT_EQ(FormatValueText(Floats{1, 0.5f, -2}), "1 0.5 -2");
  EXPECT_EQ(FormatValueText(Ints{255, 0, 7}), "255 0 7");
  EXPECT_EQ(FormatValueText(Texts{"a", "b"}), "a|b");
  EXPECT_EQ(FormatValueText(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(FormatValueTextTest, EveryFloatReadsBackToTheSameBits) {
  // The values are chosen to expose lost detail: 1.0f / 3.0f would change if cut to six digits,
  // -0.0f must keep its sign, and denorm_min, the smallest positive float, must not turn into 0.
  for (float f : {0.1f, 1e-30f, 3.4e38f, -0.0f, 0.800000011920929f, 1.0f / 3.0f,
                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    auto back = ParseValueText(AttributeType::kFloat, FormatValueText(f));
    ASSERT_TRUE(back) << FormatValueText(f);
    EXPECT_TRUE(ValuesEqual(*back, AttributeValue(f))) << FormatValueText(f);
  }
}

TEST(ValuesEqualTest, ComparesBitsOfFloats) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(ValuesEqual(nan, nan));
  EXPECT_FALSE(ValuesEqual(0.0f, -0.0f));
  EXPECT_FALSE(ValuesEqual(std::int32_t{1}, 1.0f));
  EXPECT_TRUE(ValuesEqual(Floats{1, nan}, Floats{1, nan}));
  EXPECT_FALSE(ValuesEqual(Floats{1, 2}, Floats{1, 2, 0}));
}

// Lists are cut or filled with zeros to the tuple's length, and numbers convert between int and
// float.
TEST(FitValueTest, FitsShapesIntoTypes) {
  EXPECT_TRUE(
      ValuesEqual(*FitValue(Floats{1, 2, 3, 4}, AttributeType::kFloatTupel3), Floats{1, 2, 3}));
  EXPECT_TRUE(ValuesEqual(*FitValue(Floats{1}, AttributeType::kFloatTupel3), Floats{1, 0, 0}));
  EXPECT_TRUE(ValuesEqual(*FitValue(Ints{1, 2}, AttributeType::kFloatList), Floats{1, 2}));
  // Halves go to the even neighbour, so 1.5 and 2.5 both become 2, while -0.6 goes to the nearest
  // integer, -1.
  EXPECT_TRUE(
      ValuesEqual(*FitValue(Floats{1.5f, 2.5f, -0.6f}, AttributeType::kIntTupel3), Ints{2, 2, -1}));
  EXPECT_TRUE(ValuesEqual(*FitValue(std::int32_t{3}, AttributeType::kFloat), 3.0f));
  EXPECT_TRUE(ValuesEqual(*FitValue(2.5f, AttributeType::kInt), std::int32_t{2}));
  // Refused because 3,000,000,000 lies above the int32 maximum of 2,147,483,647.
  EXPECT_FALSE(FitValue(3e9f, AttributeType::kInt));
  // Text is not parsed here, even when it spells a number; that is the task of ParseValueText.
  EXPECT_FALSE(FitValue(std::string("1"), AttributeType::kInt));
  EXPECT_FALSE(FitValue(Floats{1}, AttributeType::kString));
  // A single number does not fill a tuple, although a list with one number does.
  EXPECT_FALSE(FitValue(std::int32_t{1}, AttributeType::kFloatTupel3));
}

TEST(RoundToInt32Test, HalvesToEvenAndRange) {
  EXPECT_EQ(RoundToInt32(0.5), 0);
  EXPECT_EQ(RoundToInt32(1.5), 2);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  EXPECT_EQ(RoundToInt32(2147483647.0), 2147483647);
  // One past the largest int32 gives no value instead of wrapping or clamping, and NaN is treated
  // the same way.
  EXPECT_FALSE(RoundToInt32(2147483648.0));
  EXPECT_FALSE(RoundToInt32(std::nan("")));
}

}  // namespace
}  // namespace kt::attributemodel
