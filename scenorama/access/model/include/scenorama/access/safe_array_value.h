// One-dimensional SAFEARRAY values (lower bound 0) as the component exchanges them with the
// host's attribute model and with automation clients: tuples, matrices and id lists.
//
// Readers never fail and never read past an array: a wrong element type gives zeros, and
// positions beyond the array's element count read as 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <osg/Matrixd>
#include <osg/Vec2f>
#include <osg/Vec2i>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <string>

#include "kt/com/variant.h"

class VhCSafeArrayValue {
 public:
  VhCSafeArrayValue() = default;
  // Takes a copy of the array of a VT_ARRAY variant; anything else gives an empty value.
  explicit VhCSafeArrayValue(const VARIANT& value);

  // A new array of `count` zero elements of the element type.
  HRESULT Create(std::uint32_t count, VARTYPE element_type);
  // Takes a copy of the given array (the caller keeps its own) and its element type; null
  // empties the value and gives E_POINTER.
  HRESULT Attach(const SAFEARRAY* array);

  void FromInt2(std::int32_t a, std::int32_t b);
  void FromInt3(std::int32_t a, std::int32_t b, std::int32_t c);
  void FromInt4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  void FromFloat2(float x, float y);
  void FromVec2(const osg::Vec2f& v);
  void FromFloat3(float x, float y, float z);
  // 16 VT_R4 elements, row by row: element 4 x row + column, each narrowed from double.
  void FromMatrix(const osg::Matrixd& matrix);

  // Puts the array and its type into the variant (E_POINTER for null). The value keeps its own
  // copy, so both can be used and cleared independently; an empty value gives VT_EMPTY.
  HRESULT ToVariant(VARIANT* out) const;

  // Elements 0-1 / 0-2 when the elements are VT_R4; zeros for any other element type.
  osg::Vec2f GetFloat2() const;
  osg::Vec3f GetFloat3() const;
  // Four floats: VT_R4 elements copied, VT_I2 and VT_I4 (and VT_INT) elements converted; other
  // element types give zeros; positions beyond the element count stay 0.
  osg::Vec4f GetFloat4() const;
  // Elements 0 and 1 as floats whatever the numeric element type (integers and doubles are
  // converted); text and other elements give 0.
  osg::Vec2f GetFloat2Raw() const;
  // Elements 0 and 1 as 32-bit integers: integer elements taken, floats truncated toward zero
  // (and clamped to the 32-bit range); other elements give 0.
  osg::Vec2i GetInt2() const;

  bool IsEmpty() const { return !array_.has_value(); }
  // The variant type: the element type ORed with VT_ARRAY (0x2004 for VT_R4); VT_EMPTY when empty.
  VARTYPE GetType() const { return vt_; }
  std::uint32_t GetCount() const { return array_ ? array_->Count() : 0; }
  const SAFEARRAY* GetArray() const { return array_ ? &*array_ : nullptr; }

 private:
  void Set(SAFEARRAY array);
  // Element i as float when it has one of the given kinds; 0 otherwise (also beyond the end).
  float ElementAsFloat(std::uint32_t index, bool integers, bool doubles) const;

  std::optional<SAFEARRAY> array_;
  VARTYPE vt_ = VT_EMPTY;
};

// Owned arrays of the free functions below.
using SafeArrayPtr = std::unique_ptr<SAFEARRAY>;

// A new VT_BSTR array of `count` empty texts.
SafeArrayPtr CreateBstrSafeArray(std::uint32_t count);
// Grows the array by one element and stores a copy of the text there (nothing for null).
void AppendBstrToSafeArray(const std::string& text, SAFEARRAY* array);
// Stores a copy of the text at the index (ignored for a bad index or null array).
void SafeArrayPutString(std::int32_t index, const std::string& text, SAFEARRAY* array);
// The element at the index as text ("" for a bad index, a null array or a non-text element
// that does not convert).
std::string SafeArrayGetString(const SAFEARRAY* array, std::int32_t index);
// Destroys the array and clears the pointer; E_POINTER for a null argument, S_OK otherwise.
HRESULT DestroySafeArray(SafeArrayPtr* array);
// A new VT_R4 array of `count` zeros.
SafeArrayPtr CreateFloatSafeArray(std::uint32_t count);
// Grows a VT_R4 array by one element and stores the float (ignored for other arrays).
void AppendFloatToSafeArray(float value, SAFEARRAY* array);
// Create a 2- or 3-element VT_R4 array when *array is empty, then store the floats at 0, 1 (, 2).
void FillFloatSafeArray2(float x, float y, SafeArrayPtr* array);
void FillFloatSafeArray3(float x, float y, float z, SafeArrayPtr* array);
// Stores one 32-bit value at the index, converted to the element type (ignored when it does not
// fit or the index is bad).
void SafeArrayPutValue(std::int32_t index, std::int32_t value, SAFEARRAY* array);
// Copies the source into the target; a null target raises E_POINTER as a COM error.
void ComVariantCopy(VARIANT* target, const VARIANT& source);

// Text of any variant: VT_BSTR taken directly, anything else converted to text; a failed
// conversion raises a COM error.
std::string BstrFromVariant(const VARIANT& value);
// The text used as an attribute name (text is UTF-8 everywhere, so this is the text itself).
inline std::string BstrFromAnsi(const std::string& text) { return text; }
