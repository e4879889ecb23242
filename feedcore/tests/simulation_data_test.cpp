/*
 * Checks the sample that carries either a 4x4 pose matrix or a typed instrument value, and the
 * 16-byte variant that holds such a value. Pose and value share one payload, and the stream type
 * tells which of them is valid: setters switch the type, and the copying getters leave their
 * outputs alone when it does not match. The tests first convert variants to double by type code,
 * then take samples through setting, reading, assignment and the extraction of angles.
 */
#include "feedcore/simulation_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace SimulationDataPoints {
namespace {

// Sets bits and code without going through a builder, so the table can also use codes outside the
// known range, such as 13 and -1.
VhTInstrumentVariant RawVariant(std::uint64_t bits, std::int32_t code) {
  VhTInstrumentVariant v;
  v.SetRawBits(bits);
  v.type = code;
  return v;
}

// memcpy reads the representation of the double without breaking the aliasing rules.
std::uint64_t BitsOf(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}
// The four bytes are widened to 64 bits, so the upper half of the variant's value is 0 for a
// float.
std::uint64_t BitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Pins the byte layout: eight value bytes, then the type code from byte 8 on. A reordered or
// resized member fails here.
TEST(VhTInstrumentVariantTest, LayoutIsSixteenBytes) {
  EXPECT_EQ(sizeof(VhTInstrumentVariant), 16u);
  VhTInstrumentVariant v = VhTInstrumentVariant::FromInteger(0x0102, VhTInstrumentVariant::kInt16);
  unsigned char bytes[16];
  std::memcpy(bytes, &v, 16);
  EXPECT_EQ(bytes[0], 0x02);  // little-endian value in the low bytes
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[8], VhTInstrumentVariant::kInt16);  // then the type code
}

// One raw bit pattern with its type code and the number it must convert to.
struct VariantCase {
  const char* name;
  std::uint64_t bits;
  std::int32_t code;
  double expected;
};

class VariantToNumberTest : public testing::TestWithParam<VariantCase> {};

// Exact comparison is sound here because a double can represent the expected values exactly.
TEST_P(VariantToNumberTest, ConvertsByTypeCode) {
  const VariantCase& c = GetParam();
  EXPECT_EQ(RawVariant(c.bits, c.code).ToDouble(), c.expected) << c.name;
}

// The same bits give different numbers by code: the low byte 0x85 is 133 unsigned and 133 - 256 =
// -123 signed; 0xFF38 is 65336 unsigned and 65336 - 65536 = -200 signed. For a bool the byte 1
// alone counts as true, so 2 gives 0, and codes outside 0 to 12 give 0 as well.
INSTANTIATE_TEST_SUITE_P(
    Codes, VariantToNumberTest,
    testing::Values(VariantCase{"int8 negative", 0xFFFFFFFFFFFFFF85ull, 0, -123.0},
                    VariantCase{"uint8 ignores high bytes", 0xFFFFFFFFFFFFFF85ull, 1, 133.0},
                    VariantCase{"int16", 0x000000000000FF38ull, 2, -200.0},
                    VariantCase{"uint16", 0x000000000000FF38ull, 3, 65336.0},
                    VariantCase{"int32", 0x00000000FFFFFFFEull, 4, -2.0},
                    VariantCase{"uint32", 0x00000000FFFFFFFEull, 5, 4294967294.0},
                    VariantCase{"int64", 0xFFFFFFFFFFFFFFFEull, 6, -2.0},
                    VariantCase{"uint64", 0x0000000100000000ull, 7, 4294967296.0},
                    VariantCase{"float 8", BitsOf(1.5f), 8, 1.5},
                    VariantCase{"float 9", BitsOf(-0.25f), 9, -0.25},
                    VariantCase{"double 10", BitsOf(3.25), 10, 3.25},
                    VariantCase{"double 11", BitsOf(-1e10), 11, -1e10},
                    VariantCase{"bool one", 0x01, 12, 1.0}, VariantCase{"bool zero", 0x00, 12, 0.0},
                    VariantCase{"bool other byte", 0x02, 12, 0.0},
                    VariantCase{"unknown code 13", BitsOf(3.25), 13, 0.0},
                    VariantCase{"negative code", 0x01, -1, 0.0}),
    [](const testing::TestParamInfo<VariantCase>& info) {
      // GoogleTest accepts letters, digits and underscores in a parameter name, so "int8 negative"
      // becomes "int8_negative". Two cases must not become equal this way, since names have to be
      // unique.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(VhTInstrumentVariantTest, BuildersSetCodeAndValue) {
  EXPECT_EQ(VhTInstrumentVariant::FromDouble(2.5).ToDouble(), 2.5);
  EXPECT_EQ(VhTInstrumentVariant::FromDouble(2.5).type, 10);
  EXPECT_EQ(VhTInstrumentVariant::FromFloat(0.5f).type, 8);
  EXPECT_EQ(VhTInstrumentVariant::FromFloat(0.5f).ToDouble(), 0.5);
  EXPECT_EQ(VhTInstrumentVariant::FromBool(true).ToDouble(), 1.0);
  EXPECT_EQ(VhTInstrumentVariant::FromInteger(-5, 0).ToDouble(), -5.0);
  // The value is cut to the width of its code: -5 in eight bits is 0xFB, and the bytes above stay
  // 0 instead of being sign-extended.
  EXPECT_EQ(VhTInstrumentVariant::FromInteger(-5, 0).GetRawBits(), 0xFBu);
  // The first raw byte becomes the lowest one, so 1 to 8 read as 0x0807060504030201.
  const std::uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(VhTInstrumentVariant::FromRaw(raw, 7).GetRawBits(), 0x0807060504030201ull);
}

// A new sample is a movable one with the identity matrix, and asking it for an instrument value
// fails with -1.
TEST(VhCSimulationDataTest, DefaultIsIdentityPose) {
  VhCSimulationData s;
  EXPECT_EQ(s.getStreamType(), SDP_STREAM_MOVABLE);
  EXPECT_TRUE(s.isMovableStream());
  float m[4][4];
  s.GetMatrix4x4(m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], r == c ? 1.0f : 0.0f);
  }
  VhTInstrumentVariant v = VhTInstrumentVariant::FromDouble(9.0);
  EXPECT_EQ(s.getInstrumentValue(v), -1);
  EXPECT_EQ(v.ToDouble(), 9.0);  // untouched
}

// With an instrument value in the payload the pose getters must not write, or they would pass
// value bytes off as a matrix. The outputs are seeded to show that they stay as they were.
TEST(VhCSimulationDataTest, InstrumentValueLeavesPoseGettersIdle) {
  VhCSimulationData s;
  s.setInstrumentValue(VhTInstrumentVariant::FromInteger(42, 4));
  EXPECT_EQ(s.getStreamType(), SDP_STREAM_INSTRUMENT);
  EXPECT_TRUE(s.isInstrumentStream());
  // This initializer sets element [0][0] to 7 and the rest to 0, which is why that element is
  // checked below.
  float m[4][4] = {{7}};
  float r[3][3] = {{7}};
  float v[3] = {7, 7, 7};
  double a = 5, b = 5, c = 5;
  s.GetMatrix4x4(m);
  s.GetMatrix3x3(r);
  s.GetVector(v);
  s.GetKardanAngles(a, b, c, 1);
  s.GetEulerAngles(a, b, c, 1);
  EXPECT_EQ(m[0][0], 7.0f);
  EXPECT_EQ(r[0][0], 7.0f);
  EXPECT_EQ(v[2], 7.0f);
  EXPECT_EQ(a + b + c, 15.0);
  VhTInstrumentVariant out;
  // Here 0 means success and -1 that there is no instrument value.
  EXPECT_EQ(s.getInstrumentValue(out), 0);
  EXPECT_EQ(out.ToDouble(), 42.0);
}

// Rotation and vector fill the upper three rows of the matrix, with the vector in the last column.
TEST(VhCSimulationDataTest, SetMatrix3x3AndVectorKeepsBottomRow) {
  VhCSimulationData s;
  // Values an identity matrix doesn't have in its bottom row, so a setter that rewrote the row
  // would be noticed.
  s.GetMatrix4x4()[3][0] = 5.0f;
  s.GetMatrix4x4()[3][3] = 2.0f;
  const float r[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const float v[3] = {10, 11, 12};
  // Cleared to show that the setter itself makes the sample movable again; otherwise the getters
  // below would do nothing.
  s.setStreamType(SDP_STREAM_NOT_SET);
  s.SetMatrix3x3AndVector(r, v);
  EXPECT_TRUE(s.isMovableStream());
  float m[4][4];
  s.GetMatrix4x4(m);
  EXPECT_EQ(m[1][2], 6.0f);
  EXPECT_EQ(m[2][3], 12.0f);
  EXPECT_EQ(m[3][0], 5.0f);
  EXPECT_EQ(m[3][3], 2.0f);
  float r2[3][3];
  float v2[3];
  s.GetMatrix3x3(r2);
  s.GetVector(v2);
  EXPECT_EQ(r2[2][0], 7.0f);
  EXPECT_EQ(v2[0], 10.0f);
}

// What assignment copies depends on the source's type: pose and value sources bring their payload
// along, a source without a type does not.
TEST(VhCSimulationDataTest, AssignmentFollowsSourceType) {
  VhCSimulationData pose;
  pose.GetMatrix4x4()[0][3] = 3.0f;
  VhCSimulationData value;
  value.setInstrumentValue(VhTInstrumentVariant::FromDouble(1.25));
  // Writing through the matrix accessor leaves the stream type alone. Element [3][3] is the last
  // of 16 floats, while the value covers the first four, so it shows whether the copy goes past
  // the value.
  value.GetMatrix4x4()[3][3] = 8.0f;  // beyond the 16 value bytes
  VhCSimulationData none;
  none.setStreamType(SDP_STREAM_NOT_SET);

  VhCSimulationData target;
  target = value;
  EXPECT_TRUE(target.isInstrumentStream());
  EXPECT_EQ(target.GetMatrix4x4()[3][3], 8.0f);  // the whole payload
  target = pose;
  EXPECT_TRUE(target.isMovableStream());
  EXPECT_EQ(target.GetMatrix4x4()[0][3], 3.0f);
  target = none;  // no payload, only the type
  EXPECT_EQ(target.getStreamType(), SDP_STREAM_NOT_SET);
  EXPECT_EQ(target.GetMatrix4x4()[0][3], 3.0f);

  // The copy constructor takes over the whole payload too.
  VhCSimulationData copy(value);
  EXPECT_EQ(copy.GetMatrix4x4()[3][3], 8.0f);
}

// The Init helpers fill the caller's array with an identity; the static copy helpers take the
// source first and the destination second.
TEST(VhCSimulationDataTest, InitAndCopyHelpers) {
  VhCSimulationData s;
  s.setInstrumentValue(VhTInstrumentVariant::FromDouble(1.0));
  float m[4][4] = {};
  // The array is the caller's, yet the call also turns the sample from an instrument value into a
  // movable one.
  s.Init4x4(m);
  EXPECT_TRUE(s.isMovableStream());
  EXPECT_EQ(m[2][2], 1.0f);
  EXPECT_EQ(m[2][1], 0.0f);
  float r[3][3] = {};
  s.Init3x3(r);
  EXPECT_EQ(r[1][1], 1.0f);
  float m2[4][4];
  VhCSimulationData::CopyMatrix4x4(m, m2);
  EXPECT_EQ(m2[3][3], 1.0f);
  float r2[3][3];
  VhCSimulationData::CopyMatrix3x3(r, r2);
  EXPECT_EQ(r2[0][0], 1.0f);
  const float v[3] = {1, 2, 3};
  float v2[3];
  VhCSimulationData::CopyVector(v, v2);
  EXPECT_EQ(v2[2], 3.0f);
}

TEST(VhCSimulationDataTest, KardanAnglesOfIdentityAndQuarterTurn) {
  VhCSimulationData s;
  double a = 1, b = 1, c = 1;
  s.GetKardanAngles(a, b, c, 1);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  EXPECT_EQ(c, 0.0);

  // The accessor gives access to the sample's own rows, so these writes change the sample that is
  // read below.
  auto m = s.GetMatrix4x4();
  m[0][0] = 0;
  m[1][0] = 1;
  m[0][1] = -1;
  m[1][1] = 0;
  s.GetKardanAngles(a, b, c, 1);
  // float(pi/2) is about 4.4e-8 larger than pi/2, which makes about 2.5e-6 degrees.
  EXPECT_NEAR(a, 90.0000025, 1e-7);  // the single-precision first angle shows
  EXPECT_NE(a, 90.0);
  EXPECT_NEAR(b, 0.0, 1e-12);
  EXPECT_NEAR(c, 0.0, 1e-12);
  // The last argument selects the unit: 1 gives degrees, 0 radians.
  s.GetKardanAngles(a, b, c, 0);
  EXPECT_NEAR(a, 1.5707963705062866, 1e-15);  // float(pi/2)
}

TEST(VhCSimulationDataTest, EulerAnglesFollowTheFormula) {
  VhCSimulationData s;
  // A rotation about the second axis by 30 degrees.
  const float co = 0.8660254f, si = 0.5f;
  auto m = s.GetMatrix4x4();
  // The sine is positive at [0][2] and negative at [2][0], which must come out as +30 and not -30
  // degrees.
  m[0][0] = co;
  m[0][2] = si;
  m[2][0] = -si;
  m[2][2] = co;
  double a = 0, b = 0, c = 0;
  s.GetEulerAngles(a, b, c, 1);
  EXPECT_NEAR(a, 0.0, 1e-6);
  // The matrix holds single-precision values, so the tolerance is wider than double arithmetic
  // alone would need.
  EXPECT_NEAR(b, 30.0, 1e-5);
  EXPECT_NEAR(c, 0.0, 1e-6);
}

}  // namespace
}  // namespace SimulationDataPoints
