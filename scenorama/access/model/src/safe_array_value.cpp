/*
 * Wraps an automation array in a value object that keeps its own copy with a matching type tag,
 * and adds free functions for bare arrays and variants. The builders and Attach go through Set,
 * which replaces array and tag together. The readers answer a missing array, an unsuitable type or
 * a short count with zeros instead of failing. The array writers ignore a null array, while the
 * two variant helpers at the end raise COM errors.
 */
#include "scenorama/access/safe_array_value.h"

#include <cmath>
#include <limits>

#include "kt/com/error.h"

namespace {

using kt::com::IsIntegerType;
using kt::com::SafeArray;
using kt::com::Variant;

// Widens the integer types to double so that the readers need one conversion path. A double holds
// integers exactly up to 2^53, so larger VT_I8 and VT_UI8 values get rounded.
double IntegerValue(const Variant& v) {
  switch (v.Type()) {
    case VT_I1:
      return v.AsI1();
    case VT_UI1:
      return v.AsUI1();
    case VT_I2:
      return v.AsI2();
    case VT_UI2:
      return v.AsUI2();
    case VT_I4:
      return v.AsI4();
    case VT_UI4:
      return v.AsUI4();
    case VT_INT:
      return v.AsInt();
    case VT_UINT:
      return v.AsUInt();
    case VT_I8:
      return static_cast<double>(v.AsI8());
    case VT_UI8:
      return static_cast<double>(v.AsUI8());
    default:
      return 0.0;
  }
}

// Casting a NaN or out-of-range double to an integer is undefined in C++, so both are handled
// before the cast. -3.5 gives -3, 3e9 gives 2147483647 and NaN gives 0.
std::int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  if (value <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace

// A variant without an array is no error: nothing is attached and the object stays empty.
VhCSafeArrayValue::VhCSafeArrayValue(const VARIANT& value) {
  if (value.IsArray() && value.AsArray() != nullptr) Attach(value.AsArray());
}

void VhCSafeArrayValue::Set(SAFEARRAY array) {
  // The tag must be read before the array is moved away. VT_ARRAY is 0x2000, so an array of VT_R4
  // (4) gets the tag 0x2004.
  vt_ = static_cast<VARTYPE>(array.ElementType() | VT_ARRAY);
  array_ = std::move(array);
}

HRESULT VhCSafeArrayValue::Create(std::uint32_t count, VARTYPE element_type) {
  Set(SafeArray(element_type, count));
  return S_OK;
}

// The copy is made by Set's by-value parameter, so later changes to the caller's array do not show
// here. Null also empties the object before the error is returned; the old content is not kept.
HRESULT VhCSafeArrayValue::Attach(const SAFEARRAY* array) {
  if (array == nullptr) {
    array_.reset();
    vt_ = VT_EMPTY;
    return E_POINTER;
  }
  Set(*array);
  return S_OK;
}

void VhCSafeArrayValue::FromInt2(std::int32_t a, std::int32_t b) {
  Set(SafeArray::FromInt32s({a, b}));
}
void VhCSafeArrayValue::FromInt3(std::int32_t a, std::int32_t b, std::int32_t c) {
  Set(SafeArray::FromInt32s({a, b, c}));
}
void VhCSafeArrayValue::FromInt4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  Set(SafeArray::FromInt32s({a, b, c, d}));
}
void VhCSafeArrayValue::FromFloat2(float x, float y) { Set(SafeArray::FromFloats({x, y})); }
void VhCSafeArrayValue::FromVec2(const osg::Vec2f& v) { FromFloat2(v.x(), v.y()); }
void VhCSafeArrayValue::FromFloat3(float x, float y, float z) {
  Set(SafeArray::FromFloats({x, y, z}));
}

// Element (row, column) goes to index 4 * row + column, so (3, 0) lands at 12. Narrowing to float
// costs precision for large translations.
void VhCSafeArrayValue::FromMatrix(const osg::Matrixd& matrix) {
  std::vector<float> elements(16);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      elements[static_cast<std::size_t>(4 * row + column)] =
          static_cast<float>(matrix(row, column));
  Set(SafeArray::FromFloats(elements));
}

HRESULT VhCSafeArrayValue::ToVariant(VARIANT* out) const {
  if (out == nullptr) return E_POINTER;
  // Cleared first, so that an empty object yields an empty variant with S_OK and not the caller's
  // old content.
  out->Clear();
  if (array_) *out = Variant(SafeArray(*array_));
  return S_OK;
}

// Goes by the type of the element itself. VT_R4 is accepted regardless of the flags, which admit
// integers and VT_R8. A result of 0 can mean a stored zero, an index past the end or a refused
// type.
float VhCSafeArrayValue::ElementAsFloat(std::uint32_t index, bool integers, bool doubles) const {
  if (!array_ || index >= array_->Count()) return 0.0f;
  const Variant* element = array_->At(static_cast<std::int32_t>(index));
  if (element == nullptr) return 0.0f;
  const VARTYPE t = element->Type();
  if (t == VT_R4) return element->AsR4();
  if (doubles && t == VT_R8) return static_cast<float>(element->AsR8());
  if (integers && IsIntegerType(t)) return static_cast<float>(IntegerValue(*element));
  return 0.0f;
}

// Takes float arrays only: the integers {1, 2} give (0, 0), not converted numbers.
osg::Vec2f VhCSafeArrayValue::GetFloat2() const {
  if (!array_ || array_->ElementType() != VT_R4) return {0, 0};
  return {ElementAsFloat(0, false, false), ElementAsFloat(1, false, false)};
}

osg::Vec3f VhCSafeArrayValue::GetFloat3() const {
  if (!array_ || array_->ElementType() != VT_R4) return {0, 0, 0};
  return {ElementAsFloat(0, false, false), ElementAsFloat(1, false, false),
          ElementAsFloat(2, false, false)};
}

// Unlike GetFloat2 and GetFloat3, this also converts VT_I2, VT_I4 and VT_INT arrays, so {1, 2, 3}
// gives (1, 2, 3, 0).
osg::Vec4f VhCSafeArrayValue::GetFloat4() const {
  osg::Vec4f result(0, 0, 0, 0);
  if (!array_) return result;
  const VARTYPE t = array_->ElementType();
  if (t != VT_R4 && t != VT_I2 && t != VT_I4 && t != VT_INT) return result;
  for (std::uint32_t i = 0; i < 4; ++i)
    result[static_cast<int>(i)] = ElementAsFloat(i, true, false);
  return result;
}

// Leaves the type check to the single elements and converts both integers and doubles.
// ElementAsFloat also covers the missing array.
osg::Vec2f VhCSafeArrayValue::GetFloat2Raw() const {
  return {ElementAsFloat(0, true, true), ElementAsFloat(1, true, true)};
}

// Fractions are cut off, so {1.5, 2.5} gives (1, 2). Elements that are missing or not numeric
// leave the initial 0 in place.
osg::Vec2i VhCSafeArrayValue::GetInt2() const {
  osg::Vec2i result(0, 0);
  if (!array_) return result;
  for (std::uint32_t i = 0; i < 2 && i < array_->Count(); ++i) {
    const Variant* element = array_->At(static_cast<std::int32_t>(i));
    if (element == nullptr) continue;
    const VARTYPE t = element->Type();
    if (IsIntegerType(t))
      result[static_cast<int>(i)] = ClampToInt32(IntegerValue(*element));
    else if (t == VT_R4)
      result[static_cast<int>(i)] = ClampToInt32(element->AsR4());
    else if (t == VT_R8)
      result[static_cast<int>(i)] = ClampToInt32(element->AsR8());
  }
  return result;
}

// ---- free functions -----------------------------------------------------------------------------

SafeArrayPtr CreateBstrSafeArray(std::uint32_t count) {
  return std::make_unique<SAFEARRAY>(VT_BSTR, count);
}

void AppendBstrToSafeArray(const std::string& text, SAFEARRAY* array) {
  if (array == nullptr) return;
  array->Append(Variant(text));
}

// An index outside the array is not reported to the caller.
void SafeArrayPutString(std::int32_t index, const std::string& text, SAFEARRAY* array) {
  if (array == nullptr) return;
  array->Put(index, Variant(text));
}

std::string SafeArrayGetString(const SAFEARRAY* array, std::int32_t index) {
  if (array == nullptr) return {};
  const Variant* element = array->At(index);
  if (element == nullptr) return {};
  if (element->Type() == VT_BSTR) return element->AsBstr();
  return element->ToString();
}

// Takes the owner's address so that the pointer is null afterwards; a second call on it is
// harmless and returns S_OK again.
HRESULT DestroySafeArray(SafeArrayPtr* array) {
  if (array == nullptr) return E_POINTER;
  array->reset();
  return S_OK;
}

SafeArrayPtr CreateFloatSafeArray(std::uint32_t count) {
  return std::make_unique<SAFEARRAY>(VT_R4, count);
}

void AppendFloatToSafeArray(float value, SAFEARRAY* array) {
  if (array == nullptr || array->ElementType() != VT_R4) return;
  array->Append(Variant(value));
}

// An existing array is reused whatever its length, and only its first two elements change: {1, 2,
// 3} filled with 5 and 6 becomes {5, 6, 3}.
void FillFloatSafeArray2(float x, float y, SafeArrayPtr* array) {
  if (array == nullptr) return;
  if (!*array) *array = CreateFloatSafeArray(2);
  (*array)->Put(0, Variant(x));
  (*array)->Put(1, Variant(y));
}

void FillFloatSafeArray3(float x, float y, float z, SafeArrayPtr* array) {
  if (array == nullptr) return;
  if (!*array) *array = CreateFloatSafeArray(3);
  (*array)->Put(0, Variant(x));
  (*array)->Put(1, Variant(y));
  (*array)->Put(2, Variant(z));
}

// Passes an integer variant and leaves the conversion to Put, so 42 written to a float array reads
// back as 42.0f.
void SafeArrayPutValue(std::int32_t index, std::int32_t value, SAFEARRAY* array) {
  if (array == nullptr) return;
  array->Put(index, Variant(value));
}

void ComVariantCopy(VARIANT* target, const VARIANT& source) {
  if (target == nullptr) kt::com::Raise(E_POINTER, GUID_NULL, "No target for the variant copy.");
  kt::com::Check(VariantCopy(target, &source));
}

// Text is returned directly; other types go through VariantChangeType, so 12 gives "12". An array
// has no text form and raises.
std::string BstrFromVariant(const VARIANT& value) {
  if (value.Type() == VT_BSTR) return value.AsBstr();
  Variant text;
  const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr))
    kt::com::Raise(hr, GUID_NULL, "The value " + value.DebugString() + " has no text form.");
  return text.AsBstr();
}
