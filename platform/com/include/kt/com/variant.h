// VARIANT and SAFEARRAY as value classes.
//
// A Variant holds a type code (VARTYPE) and a value; copying copies the value (strings and
// arrays deeply, interfaces with a new reference), Clear() makes it VT_EMPTY. ChangeType()
// converts between the automation types; text <-> number conversions never depend on the
// process locale ("1.5" is one and a half everywhere).
//
// A SafeArray is one-dimensional with lower bound 0; every element has the array's element type
// (VT_VARIANT arrays hold any Variant). Access is bounds-checked (DISP_E_BADINDEX).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kt/com/com.h"

namespace kt::com {

// Whether a variant type code is one of the integer types (VT_I1 ... VT_UI8, VT_INT, VT_UINT).
bool IsIntegerType(VARTYPE t);
// An integer type, VT_R4 or VT_R8.
bool IsNumericType(VARTYPE t);

class SafeArray;

// Flags for ChangeType.
constexpr std::uint16_t kVariantAlphaBool = 0x2;  // VT_BOOL <-> text as "True"/"False"

class Variant {
 public:
  Variant() = default;  // VT_EMPTY
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  // Typed constructors: the C++ type chooses the VARTYPE.
  Variant(std::int16_t v);         // VT_I2
  Variant(std::int32_t v);         // VT_I4
  Variant(std::uint32_t v);        // VT_UI4
  Variant(float v);                // VT_R4
  Variant(double v);               // VT_R8
  Variant(bool v);                 // VT_BOOL
  Variant(const char* text);       // VT_BSTR
  Variant(std::string text);       // VT_BSTR
  Variant(std::string_view text);  // VT_BSTR
  Variant(IUnknown* object);       // VT_UNKNOWN (adds a reference; nullptr allowed)
  Variant(IDispatch* object);      // VT_DISPATCH (adds a reference; nullptr allowed)
  Variant(SafeArray array);        // VT_ARRAY | element type

  // The types without a C++ type of their own.
  static Variant Null();                 // VT_NULL
  static Variant Error(HRESULT code);    // VT_ERROR
  static Variant Int(std::int32_t v);    // VT_INT
  static Variant UInt(std::uint32_t v);  // VT_UINT
  static Variant I1(std::int8_t v);      // VT_I1
  static Variant UI1(std::uint8_t v);    // VT_UI1
  static Variant UI2(std::uint16_t v);   // VT_UI2
  static Variant I8(std::int64_t v);     // VT_I8
  static Variant UI8(std::uint64_t v);   // VT_UI8
  static Variant Bool(VARIANT_BOOL v);   // VT_BOOL from VARIANT_TRUE/VARIANT_FALSE

  VARTYPE Type() const { return vt_; }
  VARTYPE vt() const { return vt_; }
  bool IsEmpty() const { return vt_ == VT_EMPTY; }
  bool IsNull() const { return vt_ == VT_NULL; }
  bool IsArray() const { return (vt_ & VT_ARRAY) != 0; }
  void Clear();

  // Direct access. Each accessor returns the stored value when the type is exactly its type,
  // and 0 / false / empty / nullptr otherwise (use ChangeType to convert).
  std::int8_t AsI1() const;
  std::uint8_t AsUI1() const;
  std::int16_t AsI2() const;
  std::uint16_t AsUI2() const;
  std::int32_t AsI4() const;
  std::uint32_t AsUI4() const;
  std::int32_t AsInt() const;
  std::uint32_t AsUInt() const;
  std::int64_t AsI8() const;
  std::uint64_t AsUI8() const;
  float AsR4() const;
  double AsR8() const;
  bool AsBool() const;
  VARIANT_BOOL AsVariantBool() const;
  HRESULT AsError() const;
  const std::string& AsBstr() const;
  IUnknown* AsUnknown() const;    // VT_UNKNOWN or VT_DISPATCH; no reference added
  IDispatch* AsDispatch() const;  // VT_DISPATCH; no reference added
  const SafeArray* AsArray() const;
  SafeArray* AsArray();

  // Converts into `out` (which may be this object). S_OK, or DISP_E_TYPEMISMATCH (no
  // conversion / text that is not a number), DISP_E_OVERFLOW (value out of the target's range),
  // DISP_E_BADVARTYPE (unknown target type); `out` is unchanged on failure.
  HRESULT ChangeType(VARTYPE type, Variant* out, std::uint16_t flags = 0) const;
  // Converts in place; unchanged on failure.
  HRESULT ChangeType(VARTYPE type, std::uint16_t flags = 0);

  // Convenience conversions for callers that only want a value: the converted value, or the
  // fallback when ChangeType fails.
  std::int32_t ToInt32(std::int32_t fallback = 0) const;
  double ToDouble(double fallback = 0.0) const;
  std::string ToString(std::string fallback = {}) const;
  bool ToBool(bool fallback = false) const;

  // Same type and equal value (interfaces by identity, arrays element by element).
  friend bool operator==(const Variant& a, const Variant& b);

  // A readable form for logs and test output, e.g. "VT_I4:5" or "VT_BSTR:\"x\"".
  std::string DebugString() const;

 private:
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant& other) noexcept;

  VARTYPE vt_ = VT_EMPTY;
  std::int64_t int_ = 0;              // every integer type, VT_BOOL (0 or -1) and VT_ERROR
  std::uint64_t uint_ = 0;            // VT_UI8
  double real_ = 0.0;                 // VT_R4 (exactly) and VT_R8
  std::string text_;                  // VT_BSTR
  IUnknown* object_ = nullptr;        // VT_UNKNOWN / VT_DISPATCH; one reference owned
  std::unique_ptr<SafeArray> array_;  // VT_ARRAY | x
};

// The name of a type code ("VT_I4", "VT_ARRAY|VT_R4").
std::string VarTypeName(VARTYPE type);

class SafeArray {
 public:
  // An array of `count` elements of `element_type` (a scalar type, VT_BSTR, VT_UNKNOWN,
  // VT_DISPATCH or VT_VARIANT), each initialised to the type's zero value.
  explicit SafeArray(VARTYPE element_type = VT_VARIANT, std::uint32_t count = 0);

  VARTYPE ElementType() const { return element_type_; }
  std::uint32_t Count() const { return static_cast<std::uint32_t>(elements_.size()); }
  std::int32_t LowerBound() const { return 0; }
  std::int32_t UpperBound() const { return static_cast<std::int32_t>(elements_.size()) - 1; }

  // Element access. Get copies the element; Put converts the value to the element type.
  // DISP_E_BADINDEX for an index outside [0, Count()), conversion errors as Variant::ChangeType.
  HRESULT Get(std::int32_t index, Variant* out) const;
  HRESULT Put(std::int32_t index, const Variant& value);
  // The element, or nullptr for a bad index.
  const Variant* At(std::int32_t index) const;

  // Changes the element count, keeping the first elements (new ones are zero values).
  void Resize(std::uint32_t count);
  // Appends one element converted to the element type.
  HRESULT Append(const Variant& value);

  // Builders and readers for whole arrays of one C++ type.
  static SafeArray FromInt32s(const std::vector<std::int32_t>& values);  // VT_I4
  static SafeArray FromFloats(const std::vector<float>& values);         // VT_R4
  static SafeArray FromDoubles(const std::vector<double>& values);       // VT_R8
  static SafeArray FromStrings(const std::vector<std::string>& values);  // VT_BSTR
  static SafeArray FromObjects(const std::vector<IUnknown*>& values);    // VT_UNKNOWN
  static SafeArray FromVariants(const std::vector<Variant>& values);     // VT_VARIANT
  // Every element converted; on the first failure returns its HRESULT and leaves *out unchanged.
  HRESULT ToInt32s(std::vector<std::int32_t>* out) const;
  HRESULT ToFloats(std::vector<float>* out) const;
  HRESULT ToDoubles(std::vector<double>* out) const;
  HRESULT ToStrings(std::vector<std::string>* out) const;

  // Converts every element to another element type (the array is unchanged on failure).
  HRESULT ConvertTo(VARTYPE element_type, SafeArray* out) const;

  friend bool operator==(const SafeArray& a, const SafeArray& b);

 private:
  VARTYPE element_type_;
  std::vector<Variant> elements_;
};

}  // namespace kt::com

// System code names the types as the platform does.
using VARIANT = kt::com::Variant;
using SAFEARRAY = kt::com::SafeArray;

// The platform's conversion call: converts *source into *dest (they may be the same object).
inline HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, std::uint16_t flags,
                                 VARTYPE type) {
  if (dest == nullptr || source == nullptr) return E_POINTER;
  return source->ChangeType(type, dest, flags);
}
inline HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_POINTER;
  v->Clear();
  return S_OK;
}
inline HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (dest == nullptr || source == nullptr) return E_POINTER;
  *dest = *source;
  return S_OK;
}
