/*
 * Checks the array value class and the free array and variant functions through their visible
 * results. The first tests build values and compare type tags, counts and element order; the next
 * feed the readers with fitting, foreign, short and empty arrays. The remaining ones cover copying
 * and ownership, text and float arrays, and the conversion of variants to text. Expected zeros
 * mostly stand for a refused type or a missing element, not for stored data.
 */
#include "scenorama/access/safe_array_value.h"

#include <gtest/gtest.h>

#include "kt/com/error.h"

namespace {

using kt::com::SafeArray;
using kt::com::Variant;

TEST(VhCSafeArrayValueTest, BuildersGiveTheirTypesAndCounts) {
  struct Case {
    const char* label;
    std::function<void(VhCSafeArrayValue&)> build;
    VARTYPE vt;
    std::uint32_t count;
  };
  // The expected tags are VT_ARRAY (0x2000) plus the element type: 3 for VT_I4, 4 for VT_R4 and 8
  // for VT_BSTR.
  const Case cases[] = {
      {"int2", [](auto& v) { v.FromInt2(1, 2); }, 0x2003, 2},
      {"int3", [](auto& v) { v.FromInt3(1, 2, 3); }, 0x2003, 3},
      {"int4", [](auto& v) { v.FromInt4(1, 2, 3, 4); }, 0x2003, 4},
      {"float2", [](auto& v) { v.FromFloat2(1, 2); }, 0x2004, 2},
      {"vec2", [](auto& v) { v.FromVec2(osg::Vec2f(1, 2)); }, 0x2004, 2},
      {"float3", [](auto& v) { v.FromFloat3(1, 2, 3); }, 0x2004, 3},
      {"matrix", [](auto& v) { v.FromMatrix(osg::Matrixd::identity()); }, 0x2004, 16},
      {"bstr", [](auto& v) { v.Create(5, VT_BSTR); }, 0x2008, 5},
  };
  for (const auto& c : cases) {
    VhCSafeArrayValue value;
    c.build(value);
    EXPECT_EQ(value.GetType(), c.vt) << c.label;
    EXPECT_EQ(value.GetCount(), c.count) << c.label;
    // The exported variant has to agree with the object in type and count, and its array has to
    // start at index 0.
    VARIANT v;
    ASSERT_EQ(value.ToVariant(&v), S_OK);
    EXPECT_EQ(v.Type(), c.vt) << c.label;
    ASSERT_TRUE(v.AsArray());
    EXPECT_EQ(v.AsArray()->LowerBound(), 0);
    EXPECT_EQ(v.AsArray()->Count(), c.count);
  }
}

TEST(VhCSafeArrayValueTest, MatrixIsWrittenRowByRow) {
  VhCSafeArrayValue identity;
  identity.FromMatrix(osg::Matrixd::identity());
  std::vector<float> elements;
  ASSERT_EQ(identity.GetArray()->ToFloats(&elements), S_OK);
  // In a 4 x 4 matrix stored in one run the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(elements[static_cast<std::size_t>(i)], (i % 5 == 0) ? 1.0f : 0.0f) << i;

  VhCSafeArrayValue moved;
  moved.FromMatrix(osg::Matrixd::translate(1, 2, 3));  // translation in row 3
  moved.GetArray()->ToFloats(&elements);
  // Row 3 begins at 4 * 3 = 12. Index 3 is row 0, column 3, and would hold the 1 if the matrix
  // were written column by column.
  EXPECT_EQ(elements[12], 1.0f);
  EXPECT_EQ(elements[13], 2.0f);
  EXPECT_EQ(elements[14], 3.0f);
  EXPECT_EQ(elements[3], 0.0f);
}

TEST(VhCSafeArrayValueTest, ReadersCheckTypeAndCount) {
  VhCSafeArrayValue ints;
  ints.FromInt3(1, 2, 3);
  EXPECT_EQ(ints.GetFloat3(), osg::Vec3f(0, 0, 0));  // not a float array
  EXPECT_EQ(ints.GetFloat2(), osg::Vec2f(0, 0));
  EXPECT_EQ(ints.GetFloat4(), osg::Vec4f(1, 2, 3, 0));  // converted, 4th stays 0
  EXPECT_EQ(ints.GetInt2(), osg::Vec2i(1, 2));

  VhCSafeArrayValue floats;
  floats.FromFloat3(1.5f, 2.5f, -3.5f);
  EXPECT_EQ(floats.GetFloat3(), osg::Vec3f(1.5f, 2.5f, -3.5f));
  EXPECT_EQ(floats.GetFloat4(), osg::Vec4f(1.5f, 2.5f, -3.5f, 0));
  // Truncated, not rounded: rounding would turn 1.5 into 2.
  EXPECT_EQ(floats.GetInt2(), osg::Vec2i(1, 2));

  VhCSafeArrayValue short_floats;
  short_floats.FromFloat2(7, 8);
  EXPECT_EQ(short_floats.GetFloat3(), osg::Vec3f(7, 8, 0));  // never past the end

  VhCSafeArrayValue one;
  // One element that is never written: index 0 reads as zero, and index 1 lies past the end.
  one.Create(1, VT_R4);
  EXPECT_EQ(one.GetFloat2Raw(), osg::Vec2f(0, 0));
  EXPECT_EQ(one.GetInt2(), osg::Vec2i(0, 0));

  // GetFloat4 goes by the array's element type, so 16-bit integers wrapped in variants are
  // refused, while the plain VT_I2 array below is converted.
  VhCSafeArrayValue shorts(
      Variant(SafeArray::FromVariants({Variant(std::int16_t{4}), Variant(std::int16_t{5})})));
  EXPECT_EQ(shorts.GetFloat4(), osg::Vec4f(0, 0, 0, 0));  // VT_VARIANT elements: not taken

  VhCSafeArrayValue i2;
  SafeArray i2_array(VT_I2, 2);
  i2_array.Put(0, Variant(std::int16_t{4}));
  i2_array.Put(1, Variant(std::int16_t{-5}));
  i2.Attach(&i2_array);
  EXPECT_EQ(i2.GetFloat4(), osg::Vec4f(4, -5, 0, 0));
  EXPECT_EQ(i2.GetFloat2Raw(), osg::Vec2f(4, -5));

  VhCSafeArrayValue texts;
  texts.Create(2, VT_BSTR);
  EXPECT_EQ(texts.GetFloat4(), osg::Vec4f(0, 0, 0, 0));
  // There is no check of the array type on this path; the zeros come from the check of the single
  // elements.
  EXPECT_EQ(texts.GetFloat2Raw(), osg::Vec2f(0, 0));
  EXPECT_EQ(texts.GetInt2(), osg::Vec2i(0, 0));

  VhCSafeArrayValue empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetFloat3(), osg::Vec3f(0, 0, 0));
  EXPECT_EQ(empty.GetFloat4(), osg::Vec4f(0, 0, 0, 0));
  // Built from a variant that holds a plain number: no error, just an empty object.
  VhCSafeArrayValue not_array{Variant(3.0f)};
  EXPECT_TRUE(not_array.IsEmpty());
}

TEST(VhCSafeArrayValueTest, AttachCopiesAndToVariantLeavesBothUsable) {
  SafeArray source = SafeArray::FromFloats({1, 2, 3});
  VhCSafeArrayValue value;
  ASSERT_EQ(value.Attach(&source), S_OK);
  source.Put(0, Variant(9.0f));  // the caller's array stays its own
  EXPECT_EQ(value.GetFloat3(), osg::Vec3f(1, 2, 3));
  VARIANT v;
  value.ToVariant(&v);
  // Clearing the variant frees only its own copy, so the object must still read 1, 2, 3
  // afterwards.
  v.Clear();
  EXPECT_EQ(value.GetFloat3(), osg::Vec3f(1, 2, 3));
  // A null attach is more than a refused call: it also drops the array held so far, as the next
  // line shows.
  EXPECT_EQ(value.Attach(nullptr), E_POINTER);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(value.ToVariant(nullptr), E_POINTER);
}

TEST(SafeArrayFunctionsTest, TextArrays) {
  // Starting with no elements puts the appended texts at 0 and 1. With a count of 2 they would
  // follow two unset elements.
  SafeArrayPtr ids = CreateBstrSafeArray(0);
  AppendBstrToSafeArray("first", ids.get());
  ASSERT_EQ(ids->Count(), 1u);
  EXPECT_EQ(ids->LowerBound(), 0);
  AppendBstrToSafeArray("second", ids.get());
  EXPECT_EQ(SafeArrayGetString(ids.get(), 1), "second");
  SafeArrayPutString(0, "changed", ids.get());
  EXPECT_EQ(SafeArrayGetString(ids.get(), 0), "changed");
  SafeArrayPutString(5, "ignored", ids.get());
  // The put at 5 did not lengthen the array, so there is still no element to read and the text is
  // empty.
  EXPECT_EQ(SafeArrayGetString(ids.get(), 5), "");
  EXPECT_EQ(SafeArrayGetString(nullptr, 0), "");
  // The function gets the address of the owning pointer, which is why ids is null on the next
  // line.
  EXPECT_EQ(DestroySafeArray(&ids), S_OK);
  EXPECT_FALSE(ids);
  EXPECT_EQ(DestroySafeArray(nullptr), E_POINTER);
  AppendBstrToSafeArray("x", nullptr);  // nothing happens
}

TEST(SafeArrayFunctionsTest, FloatArrays) {
  // A null pointer makes the fill function create the array; the later fill then finds one and
  // writes into it.
  SafeArrayPtr floats;
  FillFloatSafeArray3(1, 2, 3, &floats);
  ASSERT_TRUE(floats);
  std::vector<float> values;
  floats->ToFloats(&values);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3}));
  FillFloatSafeArray2(5, 6, &floats);  // reuses the array
  floats->ToFloats(&values);
  // The array keeps its three elements, and the last one is untouched because only two are
  // written.
  EXPECT_EQ(values, (std::vector<float>{5, 6, 3}));
  AppendFloatToSafeArray(7, floats.get());
  EXPECT_EQ(floats->Count(), 4u);
  // An integer written into a float array is converted to the array's element type.
  SafeArrayPutValue(0, 42, floats.get());
  floats->ToFloats(&values);
  EXPECT_EQ(values[0], 42.0f);
  // The count of 1 must survive the append, since a float is only added to a VT_R4 array.
  SafeArrayPtr ints = std::make_unique<SAFEARRAY>(VT_I4, 1);
  AppendFloatToSafeArray(1.5f, ints.get());  // not a float array: ignored
  EXPECT_EQ(ints->Count(), 1u);
  SafeArrayPtr pair;
  FillFloatSafeArray2(1, 2, &pair);
  EXPECT_EQ(pair->Count(), 2u);
}

TEST(AutomationTextTest, BstrFromVariantAndVariantCopy) {
  // Text comes back as it is, numbers are converted, and an array raises because it has no text
  // form.
  EXPECT_EQ(BstrFromVariant(Variant("abc")), "abc");
  EXPECT_EQ(BstrFromVariant(Variant(std::int32_t{12})), "12");
  EXPECT_EQ(BstrFromVariant(Variant(1.5)), "1.5");
  EXPECT_THROW(BstrFromVariant(Variant(SafeArray::FromFloats({1}))), kt::com::ComError);
  VARIANT target;
  ComVariantCopy(&target, Variant("x"));
  EXPECT_EQ(target, Variant("x"));
  // A null target raises and is not silently ignored, unlike a null array in the functions above.
  EXPECT_THROW(ComVariantCopy(nullptr, Variant("x")), kt::com::ComError);
}

}  // namespace
