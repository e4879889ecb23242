/*
 * Pins down how variants convert, compare, copy and hold references, and how the arrays inside
 * them behave. A table of conversions drives most of the scalar checks through one loop, which
 * looks at the result code and at what became of the output. Later tests cover the process locale,
 * conversion in place, typed accessors, counted objects and arrays, where a conversion runs over
 * the elements one by one. A failed conversion must leave its target as it was, a rule that
 * several tests check in different ways.
 */
#include "kt/com/variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "kt/com/object.h"

namespace {

using kt::com::SafeArray;
using kt::com::Variant;

// One row of the conversion table. On rows that expect a failure the last field is just an empty
// filler and is not compared.
struct ConversionCase {
  Variant from;
  VARTYPE to;
  HRESULT expected_hr;
  Variant expected;  // when the conversion succeeds
};

// Names the row in a failure message, since all rows share the same few expectations.
std::string Describe(const ConversionCase& c) {
  return c.from.DebugString() + " -> " + kt::com::VarTypeName(c.to);
}

TEST(Variant, ChangeTypeTable) {
  // Several rows follow from the fact that true is stored as -1: it becomes the text -1 and the
  // integer -1, and it overflows an unsigned target. Halves go to the even neighbour, so 2.5 gives
  // 2, 3.5 gives 4 and -2.5 gives -2. Range failures are told apart from type failures: 256 does
  // not fit one unsigned byte and 4294967296 is one past the largest 32-bit unsigned value, so
  // both overflow, while text that is not wholly a number is a mismatch.
  const ConversionCase cases[] = {
      // text -> numbers, locale-independent
      {Variant("1.5"), VT_R8, S_OK, Variant(1.5)},
      {Variant(" 42 "), VT_I4, S_OK, Variant(42)},
      {Variant("-7"), VT_INT, S_OK, Variant::Int(-7)},
      {Variant("2.5"), VT_I4, S_OK, Variant(2)},  // halves to even
      {Variant("3.5"), VT_I4, S_OK, Variant(4)},
      {Variant("1e3"), VT_R4, S_OK, Variant(1000.0f)},
      {Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant("12abc"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {Variant(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant("1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {Variant("4294967296"), VT_UI4, DISP_E_OVERFLOW, {}},
      {Variant("99999999999999999999999"), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant("true"), VT_BOOL, S_OK, Variant(true)},
      {Variant("False"), VT_BOOL, S_OK, Variant(false)},
      {Variant("0"), VT_BOOL, S_OK, Variant(false)},
      {Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      // numbers -> text
      {Variant(1.5), VT_BSTR, S_OK, Variant("1.5")},
      {Variant(0.1f), VT_BSTR, S_OK, Variant("0.1")},
      {Variant(-3), VT_BSTR, S_OK, Variant("-3")},
      {Variant(4000000000u), VT_BSTR, S_OK, Variant("4000000000")},
      {Variant(true), VT_BSTR, S_OK, Variant("-1")},
      {Variant(), VT_BSTR, S_OK, Variant("")},
      // numbers -> numbers
      {Variant(70000), VT_I2, DISP_E_OVERFLOW, {}},
      {Variant(-1), VT_UI4, DISP_E_OVERFLOW, {}},
      {Variant(255), VT_UI1, S_OK, Variant::UI1(255)},
      {Variant(256), VT_UI1, DISP_E_OVERFLOW, {}},
      {Variant(1e40), VT_R4, DISP_E_OVERFLOW, {}},
      {Variant(3e9), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant(-2.5), VT_I4, S_OK, Variant(-2)},
      {Variant(std::numeric_limits<double>::quiet_NaN()), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant(7), VT_R4, S_OK, Variant(7.0f)},
      {Variant::Int(5), VT_I4, S_OK, Variant(5)},
      {Variant(5), VT_UINT, S_OK, Variant::UInt(5)},
      {Variant(std::int16_t{-4}), VT_R8, S_OK, Variant(-4.0)},
      // booleans
      {Variant(true), VT_I4, S_OK, Variant(-1)},
      {Variant(false), VT_R8, S_OK, Variant(0.0)},
      {Variant(true), VT_UI4, DISP_E_OVERFLOW, {}},
      {Variant(2), VT_BOOL, S_OK, Variant(true)},
      {Variant(0.0), VT_BOOL, S_OK, Variant(false)},
      // empty and null
      {Variant(), VT_I4, S_OK, Variant(0)},
      {Variant(), VT_BOOL, S_OK, Variant(false)},
      {Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {Variant(5), VT_EMPTY, S_OK, Variant()},
      // unsupported targets
      {Variant(5), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
      {Variant(5), static_cast<VARTYPE>(VT_I4 | VT_BYREF), DISP_E_BADVARTYPE, {}},
      {Variant(5), 99, DISP_E_BADVARTYPE, {}},
      {Variant::Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant(5), VT_VARIANT, S_OK, Variant(5)},
  };
  for (const ConversionCase& c : cases) {
    // Starts with a recognisable value, so that a failing conversion which clears or half writes
    // its output is caught below.
    Variant out("untouched");
    const HRESULT hr = c.from.ChangeType(c.to, &out);
    EXPECT_EQ(hr, c.expected_hr) << Describe(c);
    if (SUCCEEDED(c.expected_hr)) {
      // The comparison covers the type as well as the value: the table keeps Variant::Int(5) and
      // Variant(5) as separate expectations.
      EXPECT_EQ(out, c.expected) << Describe(c) << " gave " << out.DebugString();
    } else {
      EXPECT_EQ(out, Variant("untouched")) << Describe(c);
    }
  }
}

TEST(Variant, ConversionIgnoresTheProcessLocale) {
  // A null locale argument only asks for the current setting. The answer is copied into a string
  // because later setlocale calls may overwrite the storage it points to.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  // German writes the decimal separator as a comma, so number code that follows the locale would
  // misread 2.25 or print 2,25. When the locale is not installed the call changes nothing, and the
  // test can be skipped without restoring.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  }
  EXPECT_EQ(Variant("2.25").ToDouble(), 2.25);
  EXPECT_EQ(Variant(2.25).ToString(), "2.25");
  // The locale belongs to the whole process, so later tests would run under the German one without
  // this.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Variant, InPlaceConversionKeepsTheValueOnFailure) {
  Variant v("12");
  EXPECT_EQ(v.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(v.Type(), VT_I4);
  EXPECT_EQ(v.AsI4(), 12);
  Variant text("x");
  // Source and target are the same variable, so the old text survives only if the result is stored
  // after the conversion has succeeded.
  EXPECT_EQ(VariantChangeType(&text, &text, 0, VT_R8), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text.AsBstr(), "x");
}

TEST(Variant, AlphaBoolAndConvenienceReaders) {
  Variant out;
  // The flag changes the text of a boolean from -1, as in the table above, to the word True.
  ASSERT_EQ(Variant(true).ChangeType(VT_BSTR, &out, kt::com::kVariantAlphaBool), S_OK);
  EXPECT_EQ(out.AsBstr(), "True");
  // The argument is the fallback handed back when the text does not convert.
  EXPECT_EQ(Variant("oops").ToInt32(-9), -9);
  EXPECT_EQ(Variant("17").ToInt32(), 17);
  EXPECT_TRUE(Variant("-1").ToBool());
  EXPECT_EQ(Variant(3.0).ToString(), "3");
}

TEST(Variant, AccessorsAnswerOnlyTheirOwnType) {
  Variant v(5);
  EXPECT_EQ(v.AsI4(), 5);
  // The accessors do not convert. VT_INT and VT_I4 are different types even though both hold the 5
  // equally well, so the wrong accessor yields a zero value.
  EXPECT_EQ(v.AsInt(), 0);
  EXPECT_EQ(v.AsR8(), 0.0);
  EXPECT_EQ(v.AsBstr(), "");
  EXPECT_EQ(v.AsArray(), nullptr);
  EXPECT_EQ(Variant::Int(6).AsInt(), 6);
  EXPECT_EQ(Variant(2.5f).AsR4(), 2.5f);
  EXPECT_EQ(Variant::Bool(VARIANT_TRUE).AsVariantBool(), VARIANT_TRUE);
}

// A counted object to check reference handling of VT_UNKNOWN and VT_DISPATCH.
struct ITestThing : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{0B5E8C61-2F4A-4D1B-9E77-3A6C5D2E1F00}");
};
// Needs no methods of its own; it exists to have its references counted through two interfaces.
class Thing final : public kt::com::Object<Thing, ITestThing, IDispatch> {};

TEST(Variant, InterfacesAreReferenceCounted) {
  auto thing = Thing::Create();
  ASSERT_TRUE(thing);
  EXPECT_EQ(thing->RefCount(), 1u);
  {
    // Thing reaches IUnknown through both of its interfaces, so a direct cast would be ambiguous.
    // Going through ITestThing first picks one path.
    Variant a(static_cast<IUnknown*>(static_cast<ITestThing*>(thing.Get())));
    EXPECT_EQ(thing->RefCount(), 2u);
    Variant b = a;
    EXPECT_EQ(thing->RefCount(), 3u);
    // Moving hands the reference over, so the count stays at 3, where the copy before it had
    // raised it.
    Variant moved = std::move(b);
    EXPECT_EQ(thing->RefCount(), 3u);
    EXPECT_EQ(a, moved);
    Variant as_dispatch;
    ASSERT_EQ(a.ChangeType(VT_DISPATCH, &as_dispatch), S_OK);
    EXPECT_NE(as_dispatch.AsDispatch(), nullptr);
    // The references are those of thing, a, moved and as_dispatch; the conversion added its own
    // and left the source holding one.
    EXPECT_EQ(thing->RefCount(), 4u);
    // An object has no text form, so the fallback comes back.
    EXPECT_EQ(as_dispatch.ToString("none"), "none");
    a.Clear();
    EXPECT_EQ(thing->RefCount(), 3u);
  }
  EXPECT_EQ(thing->RefCount(), 1u);
}

TEST(SafeArray, TypedAccessAndBounds) {
  SafeArray a(VT_R4, 3);
  EXPECT_EQ(a.Count(), 3u);
  EXPECT_EQ(a.LowerBound(), 0);
  EXPECT_EQ(a.UpperBound(), 2);
  // New elements start as the zero of the element type, not as empty variants.
  EXPECT_EQ(*a.At(0), Variant(0.0f));
  EXPECT_EQ(a.Put(1, Variant("2.5")), S_OK);  // converted to the element type
  Variant out;
  EXPECT_EQ(a.Get(1, &out), S_OK);
  EXPECT_EQ(out, Variant(2.5f));
  // With three elements the last index is 2. Put does not grow the array, so index 3 is refused
  // just like -1.
  EXPECT_EQ(a.Put(3, Variant(1)), DISP_E_BADINDEX);
  EXPECT_EQ(a.Put(-1, Variant(1)), DISP_E_BADINDEX);
  EXPECT_EQ(a.Get(3, &out), DISP_E_BADINDEX);
  EXPECT_EQ(a.At(-1), nullptr);
  EXPECT_EQ(a.Put(0, Variant("x")), DISP_E_TYPEMISMATCH);
  // The refused text must leave the element at its initial zero.
  EXPECT_EQ(*a.At(0), Variant(0.0f));
}

TEST(SafeArray, BuildersReadersAndConversion) {
  const Variant strings(SafeArray::FromStrings({"1", "2.5", "-3"}));
  EXPECT_EQ(strings.Type(), VT_ARRAY | VT_BSTR);
  Variant floats;
  // The target type combines the array flag with the new element type, and the elements are
  // converted singly: 1, 2.5 and -3 become floats.
  ASSERT_EQ(strings.ChangeType(static_cast<VARTYPE>(VT_ARRAY | VT_R4), &floats), S_OK);
  std::vector<float> values;
  ASSERT_EQ(floats.AsArray()->ToFloats(&values), S_OK);
  EXPECT_EQ(values, (std::vector<float>{1.0f, 2.5f, -3.0f}));
  Variant ints;
  EXPECT_EQ(strings.ChangeType(static_cast<VARTYPE>(VT_ARRAY | VT_I4), &ints), S_OK);  // 2.5 -> 2
  EXPECT_EQ(*ints.AsArray()->At(1), Variant(2));
  // One element that cannot be converted fails the whole array.
  EXPECT_EQ(Variant(SafeArray::FromStrings({"x"}))
                .ChangeType(static_cast<VARTYPE>(VT_ARRAY | VT_R8), &ints),
            DISP_E_TYPEMISMATCH);
  // Arrays and single values do not convert into each other, in either direction.
  EXPECT_EQ(strings.ChangeType(VT_I4, &ints), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Variant(5).ChangeType(static_cast<VARTYPE>(VT_ARRAY | VT_I4), &ints),
            DISP_E_TYPEMISMATCH);

  std::vector<std::string> texts;
  // The reader converts as it goes, so integers can be read out as text.
  ASSERT_EQ(Variant(SafeArray::FromInt32s({4, 5})).AsArray()->ToStrings(&texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"4", "5"}));
}

TEST(SafeArray, CopiesAreDeep) {
  Variant a(SafeArray::FromDoubles({1.0, 2.0}));
  Variant b = a;
  // Writes through the copy; the original must keep its 1.0, which shows that the two do not share
  // storage.
  b.AsArray()->Put(0, Variant(9.0));
  EXPECT_EQ(*a.AsArray()->At(0), Variant(1.0));
  EXPECT_EQ(*b.AsArray()->At(0), Variant(9.0));
  EXPECT_NE(a, b);
  // An array of variants lets its elements differ in type, here a number, a text and an empty
  // value.
  SafeArray variants = SafeArray::FromVariants({Variant(1), Variant("x"), Variant()});
  EXPECT_EQ(variants.ElementType(), VT_VARIANT);
  EXPECT_EQ(*variants.At(1), Variant("x"));
  // Append does grow the array, from 3 to 4 elements, unlike Put with an index past the end.
  EXPECT_EQ(variants.Append(Variant(2.0)), S_OK);
  EXPECT_EQ(variants.Count(), 4u);
  variants.Resize(1);
  EXPECT_EQ(variants.Count(), 1u);
}

TEST(SafeArray, ArraysOfObjectsHoldReferences) {
  auto thing = Thing::Create();
  {
    // The array takes one reference to the object, giving 2 with the test's own pointer. A null
    // entry is allowed and reads back as null.
    Variant a(SafeArray::FromObjects({thing->GetUnknown(), nullptr}));
    EXPECT_EQ(thing->RefCount(), 2u);
    EXPECT_EQ(a.AsArray()->At(0)->AsUnknown(), thing->GetUnknown());
    EXPECT_EQ(a.AsArray()->At(1)->AsUnknown(), nullptr);
  }
  // Destroying the variant destroys its array, which gives up the reference held by the element.
  EXPECT_EQ(thing->RefCount(), 1u);
}

}  // namespace
