/*
 * Holds a tagged value that can be a number, text, an interface pointer, an error code or an
 * array, and converts it between automation types. The type tag decides which storage field
 * counts, and a conversion reads that field, checks the range and builds a separate result before
 * it touches the destination. Arrays and values lean on each other: an array stores values of one
 * element type and converts each through the value code, while a value of array type owns an array
 * and hands its conversion over to it. Interface pointers are reference counted, so each copy adds
 * a reference and clearing gives it back. Failures come back as HRESULTs, apart from the fallback
 * readers, which swallow them.
 */
#include "kt/com/variant.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "kt/base/text.h"

namespace kt::com {

// VT_BOOL and VT_ERROR are left out although their values also sit in int_, because ChangeType
// converts them by rules of their own.
bool IsIntegerType(VARTYPE t) {
  switch (t) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
      return true;
    default:
      return false;
  }
}
bool IsNumericType(VARTYPE t) { return IsIntegerType(t) || t == VT_R4 || t == VT_R8; }

namespace {
// These are the types an array element may have. VT_EMPTY and VT_NULL are absent, so they can be
// the type of a single value, or of a value inside a VT_VARIANT array, but not of a whole array.
bool IsScalarElementType(VARTYPE t) {
  return IsNumericType(t) || t == VT_BOOL || t == VT_BSTR || t == VT_UNKNOWN || t == VT_DISPATCH ||
         t == VT_VARIANT || t == VT_ERROR;
}
// By-reference types are refused outright. For an array the element type is judged instead, so
// VT_ARRAY | VT_I4 passes while VT_ARRAY | VT_EMPTY does not.
bool IsValidTarget(VARTYPE t) {
  if ((t & VT_BYREF) != 0) return false;
  if ((t & VT_ARRAY) != 0) return IsScalarElementType(static_cast<VARTYPE>(t & VT_TYPEMASK));
  return t == VT_EMPTY || t == VT_NULL || IsScalarElementType(t);
}

// Integer range of a target type.
void IntegerRange(VARTYPE t, long double* lo, long double* hi) {
  switch (t) {
    case VT_I1:
      *lo = -128;
      *hi = 127;
      return;
    case VT_UI1:
      *lo = 0;
      *hi = 255;
      return;
    case VT_I2:
      *lo = -32768;
      *hi = 32767;
      return;
    case VT_UI2:
      *lo = 0;
      *hi = 65535;
      return;
    case VT_I4:
    case VT_INT:
      *lo = -2147483648.0L;
      *hi = 2147483647.0L;
      return;
    case VT_UI4:
    case VT_UINT:
      *lo = 0;
      *hi = 4294967295.0L;
      return;
    case VT_I8:
      *lo = -9223372036854775808.0L;
      *hi = 9223372036854775807.0L;
      return;
    // Stands for VT_UI8 alone, since ChangeType has dealt with every non-integer target before it
    // asks for a range.
    default:
      *lo = 0;
      *hi = 18446744073709551615.0L;
      return;  // VT_UI8
  }
}

// A number on its way between two types.
struct Number {
  // The kind tells which one of the three fields below holds the value; the others keep their
  // defaults. Signed and unsigned 64-bit values stay apart from the double because a double can't
  // hold every integer above 2^53.
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  std::int64_t s = 0;
  std::uint64_t u = 0;
  double d = 0.0;

  long double AsLongDouble() const {
    switch (kind) {
      case kSigned:
        return static_cast<long double>(s);
      case kUnsigned:
        return static_cast<long double>(u);
      default:
        return static_cast<long double>(d);
    }
  }
  bool IsZero() const {
    switch (kind) {
      case kSigned:
        return s == 0;
      case kUnsigned:
        return u == 0;
      default:
        return d == 0.0;
    }
  }
};

// Integers are tried first so that long ones keep all their digits: "9007199254740993" read as a
// double would end in 2. The output is written only on success.
HRESULT ParseNumber(const std::string& text, Number* out) {
  if (auto i = kt::ParseInt64(text)) {
    out->kind = Number::kSigned;
    out->s = *i;
    return S_OK;
  }
  if (auto d = kt::ParseDouble(text)) {
    out->kind = Number::kReal;
    out->d = *d;
    return S_OK;
  }
  const std::string t = kt::Trim(text);
  if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) {
    return DISP_E_OVERFLOW;  // digits only, but beyond 64 bits
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

// ---- Variant: construction and copying -------------------------------------------------------

Variant::Variant(const Variant& other) { CopyFrom(other); }
Variant::Variant(Variant&& other) noexcept { MoveFrom(other); }
Variant& Variant::operator=(const Variant& other) {
  // Without this test, assigning a value to itself would clear it before it was read.
  if (this != &other) {
    // The copy is taken before the old value goes. If copying throws, this object is unchanged,
    // and the source may even live inside the array that Clear destroys.
    Variant copy(other);
    Clear();
    MoveFrom(copy);
  }
  return *this;
}
Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    Clear();
    MoveFrom(other);
  }
  return *this;
}
Variant::~Variant() { Clear(); }

Variant::Variant(std::int16_t v) : vt_(VT_I2), int_(v) {}
Variant::Variant(std::int32_t v) : vt_(VT_I4), int_(v) {}
Variant::Variant(std::uint32_t v) : vt_(VT_UI4), int_(v) {}
Variant::Variant(float v) : vt_(VT_R4), real_(v) {}
Variant::Variant(double v) : vt_(VT_R8), real_(v) {}
// A boolean is stored in int_ as VARIANT_TRUE, which is -1, or VARIANT_FALSE, which is 0.
Variant::Variant(bool v) : vt_(VT_BOOL), int_(v ? VARIANT_TRUE : VARIANT_FALSE) {}
// A null pointer gives an empty VT_BSTR, not VT_EMPTY or VT_NULL, so the type doesn't depend on
// the argument.
Variant::Variant(const char* text) : vt_(VT_BSTR), text_(text != nullptr ? text : "") {}
Variant::Variant(std::string text) : vt_(VT_BSTR), text_(std::move(text)) {}
Variant::Variant(std::string_view text) : vt_(VT_BSTR), text_(text) {}
// The value holds its own reference, which Clear releases; the caller keeps the one it had. Null
// is allowed and keeps the type VT_UNKNOWN.
Variant::Variant(IUnknown* object) : vt_(VT_UNKNOWN), object_(object) {
  if (object_ != nullptr) object_->AddRef();
}
Variant::Variant(IDispatch* object) : vt_(VT_DISPATCH), object_(object) {
  if (object_ != nullptr) object_->AddRef();
}
// The tag combines the array flag with the element type, such as VT_ARRAY | VT_I4, and the array
// itself is moved into storage that this value alone owns.
Variant::Variant(SafeArray array)
    : vt_(static_cast<VARTYPE>(VT_ARRAY | array.ElementType())),
      array_(std::make_unique<SafeArray>(std::move(array))) {}

// Null differs from empty in conversion: an empty value turns into 0, false or "", while
// ChangeType refuses to turn null into any other scalar type.
Variant Variant::Null() {
  Variant v;
  v.vt_ = VT_NULL;
  return v;
}
Variant Variant::Error(HRESULT code) {
  Variant v;
  v.vt_ = VT_ERROR;
  v.int_ = code;
  return v;
}
// The 32-bit constructor tags its value VT_I4, so the tag is replaced afterwards. VT_INT and VT_I4
// have the same range but count as different types in comparisons and accessors.
Variant Variant::Int(std::int32_t x) {
  Variant v(x);
  v.vt_ = VT_INT;
  return v;
}
Variant Variant::UInt(std::uint32_t x) {
  Variant v(x);
  v.vt_ = VT_UINT;
  return v;
}
Variant Variant::I1(std::int8_t x) {
  Variant v;
  v.vt_ = VT_I1;
  v.int_ = x;
  return v;
}
Variant Variant::UI1(std::uint8_t x) {
  Variant v;
  v.vt_ = VT_UI1;
  v.int_ = x;
  return v;
}
Variant Variant::UI2(std::uint16_t x) {
  Variant v;
  v.vt_ = VT_UI2;
  v.int_ = x;
  return v;
}
Variant Variant::I8(std::int64_t x) {
  Variant v;
  v.vt_ = VT_I8;
  v.int_ = x;
  return v;
}
Variant Variant::UI8(std::uint64_t x) {
  Variant v;
  v.vt_ = VT_UI8;
  // VT_UI8 is the one integer type kept in uint_, because its upper half doesn't fit the signed
  // int_. Code that reads integers needs a separate case for it.
  v.uint_ = x;
  return v;
}
Variant Variant::Bool(VARIANT_BOOL x) { return Variant(x != VARIANT_FALSE); }

void Variant::Clear() {
  // The member is set to null before Release runs, so that code run by the object's destruction
  // can't find the old pointer here and release it twice.
  if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
  array_.reset();
  text_.clear();
  int_ = 0;
  uint_ = 0;
  real_ = 0.0;
  vt_ = VT_EMPTY;
}

// Expects a freshly constructed object, because object_ is overwritten without a Release. The
// interface is shared with one more reference, while an array is copied in full, so later changes
// to one copy don't show in the other.
void Variant::CopyFrom(const Variant& other) {
  vt_ = other.vt_;
  int_ = other.int_;
  uint_ = other.uint_;
  real_ = other.real_;
  text_ = other.text_;
  object_ = other.object_;
  if (object_ != nullptr) object_->AddRef();
  if (other.array_) array_ = std::make_unique<SafeArray>(*other.array_);
}

// The target must own no interface, which is why both assignments call Clear first. The reference
// passes over without AddRef, and the source ends as VT_EMPTY.
void Variant::MoveFrom(Variant& other) noexcept {
  vt_ = std::exchange(other.vt_, VT_EMPTY);
  int_ = std::exchange(other.int_, 0);
  uint_ = std::exchange(other.uint_, 0);
  real_ = std::exchange(other.real_, 0.0);
  text_ = std::move(other.text_);
  // A moved-from string has an unspecified content, so it is emptied explicitly to match the
  // VT_EMPTY tag.
  other.text_.clear();
  object_ = std::exchange(other.object_, nullptr);
  array_ = std::move(other.array_);
}

// ---- Variant: access -------------------------------------------------------------------------

std::int8_t Variant::AsI1() const { return vt_ == VT_I1 ? static_cast<std::int8_t>(int_) : 0; }
// These accessors don't convert: a type other than the exact one gives zero. A VT_I4 holding 7
// yields 0 from AsUI1, so callers convert or check the type first.
std::uint8_t Variant::AsUI1() const { return vt_ == VT_UI1 ? static_cast<std::uint8_t>(int_) : 0; }
std::int16_t Variant::AsI2() const { return vt_ == VT_I2 ? static_cast<std::int16_t>(int_) : 0; }
std::uint16_t Variant::AsUI2() const {
  return vt_ == VT_UI2 ? static_cast<std::uint16_t>(int_) : 0;
}
std::int32_t Variant::AsI4() const { return vt_ == VT_I4 ? static_cast<std::int32_t>(int_) : 0; }
std::uint32_t Variant::AsUI4() const {
  return vt_ == VT_UI4 ? static_cast<std::uint32_t>(int_) : 0;
}
std::int32_t Variant::AsInt() const { return vt_ == VT_INT ? static_cast<std::int32_t>(int_) : 0; }
std::uint32_t Variant::AsUInt() const {
  return vt_ == VT_UINT ? static_cast<std::uint32_t>(int_) : 0;
}
std::int64_t Variant::AsI8() const { return vt_ == VT_I8 ? int_ : 0; }
std::uint64_t Variant::AsUI8() const { return vt_ == VT_UI8 ? uint_ : 0; }
float Variant::AsR4() const { return vt_ == VT_R4 ? static_cast<float>(real_) : 0.0f; }
double Variant::AsR8() const { return vt_ == VT_R8 ? real_ : 0.0; }
bool Variant::AsBool() const { return vt_ == VT_BOOL && int_ != 0; }
VARIANT_BOOL Variant::AsVariantBool() const { return AsBool() ? VARIANT_TRUE : VARIANT_FALSE; }
HRESULT Variant::AsError() const { return vt_ == VT_ERROR ? static_cast<HRESULT>(int_) : S_OK; }
const std::string& Variant::AsBstr() const {
  // The result is a reference, so the fallback has to be an object that outlives the call.
  static const std::string kEmpty;
  return vt_ == VT_BSTR ? text_ : kEmpty;
}
// A dispatch pointer is also an IUnknown, so both types are accepted. The pointer is borrowed: no
// reference is added, and it holds only as long as this value keeps the object.
IUnknown* Variant::AsUnknown() const {
  return (vt_ == VT_UNKNOWN || vt_ == VT_DISPATCH) ? object_ : nullptr;
}
IDispatch* Variant::AsDispatch() const {
  // The downcast is valid only under this tag, since such values were stored from a real IDispatch
  // pointer. For VT_UNKNOWN the object has to be asked through QueryInterface, as ChangeType does.
  return vt_ == VT_DISPATCH ? static_cast<IDispatch*>(object_) : nullptr;
}
const SafeArray* Variant::AsArray() const { return IsArray() ? array_.get() : nullptr; }
SafeArray* Variant::AsArray() { return IsArray() ? array_.get() : nullptr; }

// ---- Variant: conversion ---------------------------------------------------------------------

HRESULT Variant::ChangeType(VARTYPE type, std::uint16_t flags) {
  // Converting in place works because the other overload finishes its result in a local value
  // before it overwrites the output.
  return ChangeType(type, this, flags);
}

// The checks run from the most general to the most specific: same type, arrays, null and empty,
// interfaces, text, then numbers. Each stage relies on the earlier ones having removed their
// types. The output is assigned only once the conversion has succeeded, so a failure leaves it as
// it was, also when it is this very object.
HRESULT Variant::ChangeType(VARTYPE type, Variant* out, std::uint16_t flags) const {
  if (out == nullptr) return E_POINTER;
  if (!IsValidTarget(type)) return DISP_E_BADVARTYPE;
  // VT_VARIANT as a target means any type will do, so the value is passed on with its present
  // type. This is also what lets null convert to null before the refusal further down.
  if (type == vt_ || type == VT_VARIANT) {
    if (out != this) *out = *this;
    return S_OK;
  }

  Variant result;
  result.vt_ = type;

  // Arrays convert element by element, and only into arrays.
  if (IsArray() || (type & VT_ARRAY) != 0) {
    // There is no wrapping or unwrapping: a single value doesn't become an array of one element,
    // nor the reverse.
    if (!IsArray() || (type & VT_ARRAY) == 0 || !array_) return DISP_E_TYPEMISMATCH;
    SafeArray converted;
    const HRESULT hr = array_->ConvertTo(static_cast<VARTYPE>(type & VT_TYPEMASK), &converted);
    if (FAILED(hr)) return hr;
    *out = Variant(std::move(converted));
    return S_OK;
  }

  if (vt_ == VT_NULL || type == VT_NULL) return DISP_E_TYPEMISMATCH;
  // Any value except null and arrays can be turned into empty, interfaces and error codes
  // included, because this stands before the checks that refuse those.
  if (type == VT_EMPTY) {
    out->Clear();
    return S_OK;
  }

  // Interfaces.
  if (type == VT_UNKNOWN || type == VT_DISPATCH) {
    if (vt_ != VT_UNKNOWN && vt_ != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    if (type == VT_UNKNOWN) {
      // Every dispatch object is already an IUnknown, so the same pointer is shared and needs a
      // reference of its own.
      result.object_ = object_;
      if (object_ != nullptr) object_->AddRef();
    } else if (object_ != nullptr) {
      void* dispatch = nullptr;
      if (FAILED(object_->QueryInterface(IDispatch::kIid, &dispatch))) {
        return DISP_E_TYPEMISMATCH;
      }
      // QueryInterface has already added the reference for this pointer, so a further AddRef would
      // leak the object.
      result.object_ = static_cast<IDispatch*>(dispatch);
    }
    *out = std::move(result);
    return S_OK;
  }
  if (vt_ == VT_UNKNOWN || vt_ == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  // By this point an error code can go nowhere: it converts only to itself, to VT_VARIANT or to
  // empty.
  if (type == VT_ERROR || vt_ == VT_ERROR) return DISP_E_TYPEMISMATCH;

  // Text targets.
  if (type == VT_BSTR) {
    switch (vt_) {
      case VT_EMPTY:
        result.text_.clear();
        break;
      case VT_BOOL:
        if ((flags & kVariantAlphaBool) != 0) {
          result.text_ = int_ != 0 ? "True" : "False";
        } else {
          result.text_ = int_ != 0 ? "-1" : "0";
        }
        break;
      case VT_R4:
        // The value is narrowed to float again before formatting. As a double, 0.1f is
        // 0.100000001490116, digits that a float can't claim.
        result.text_ = kt::FormatFloat(static_cast<float>(real_));
        break;
      case VT_R8:
        result.text_ = kt::FormatDouble(real_);
        break;
      case VT_UI8:
        result.text_ = std::to_string(uint_);
        break;
      default:
        // The remaining integers share int_; VT_UI8 was taken above because its int_ is zero.
        if (!IsIntegerType(vt_)) return DISP_E_TYPEMISMATCH;
        result.text_ = std::to_string(int_);
        break;
    }
    *out = std::move(result);
    return S_OK;
  }

  // Numeric and boolean targets: first the source as a number.
  Number n;
  switch (vt_) {
    case VT_EMPTY:
      n.kind = Number::kSigned;
      n.s = 0;
      break;
    case VT_BOOL:
      n.kind = Number::kSigned;
      // True counts as -1, the automation convention. It becomes -1 as VT_I4 and overflows as
      // VT_UI1, whose range starts at 0.
      n.s = int_ != 0 ? -1 : 0;
      break;
    case VT_R4:
    case VT_R8:
      n.kind = Number::kReal;
      n.d = real_;
      break;
    case VT_UI8:
      n.kind = Number::kUnsigned;
      n.u = uint_;
      break;
    case VT_BSTR: {
      // The words count only when a boolean is wanted. Other text falls through to the number
      // parser, so "2" becomes true and "0" false.
      if (type == VT_BOOL) {
        const std::string t = kt::Trim(text_);
        if (kt::EqualsIgnoreCase(t, "true") || kt::EqualsIgnoreCase(t, "#true#")) {
          result.int_ = VARIANT_TRUE;
          *out = std::move(result);
          return S_OK;
        }
        if (kt::EqualsIgnoreCase(t, "false") || kt::EqualsIgnoreCase(t, "#false#")) {
          result.int_ = VARIANT_FALSE;
          *out = std::move(result);
          return S_OK;
        }
      }
      const HRESULT hr = ParseNumber(text_, &n);
      if (FAILED(hr)) return hr;
      break;
    }
    default:
      if (!IsIntegerType(vt_)) return DISP_E_TYPEMISMATCH;
      n.kind = Number::kSigned;
      n.s = int_;
      break;
  }

  if (type == VT_BOOL) {
    // NaN is not equal to zero and would otherwise pass for true.
    if (n.kind == Number::kReal && std::isnan(n.d)) return DISP_E_TYPEMISMATCH;
    result.int_ = n.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
  } else if (type == VT_R8 || type == VT_R4) {
    const double d = n.kind == Number::kReal     ? n.d
                     : n.kind == Number::kSigned ? static_cast<double>(n.s)
                                                 : static_cast<double>(n.u);
    // Only finite values can overflow: 1e39 is refused, while infinity and NaN exist in float too
    // and pass through.
    if (type == VT_R4 && std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    // Rounding to float happens now, so that real_ never holds more precision than a VT_R4 has.
    result.real_ = type == VT_R4 ? static_cast<double>(static_cast<float>(d)) : d;
  } else {
    long double lo, hi;
    IntegerRange(type, &lo, &hi);
    long double value;
    if (n.kind == Number::kReal) {
      // NaN fails both range comparisons below and would slip through to an integer cast whose
      // result is undefined.
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      // Rounding comes before the range check, so for VT_UI1 255.4 gives 255, but 255.5 becomes
      // 256 and overflows. Likewise 2.5 gives 2 and 3.5 gives 4.
      value = static_cast<long double>(std::nearbyint(n.d));  // halves to even
    } else {
      value = n.AsLongDouble();
    }
    if (value < lo || value > hi) return DISP_E_OVERFLOW;
    if (type == VT_UI8) {
      result.uint_ = n.kind == Number::kUnsigned ? n.u : static_cast<std::uint64_t>(value);
    } else if (n.kind == Number::kSigned) {
      // The integer is taken from its own field, not from the long double used for the range
      // check, so no digit depends on the width of that type.
      result.int_ = n.s;
    } else if (n.kind == Number::kUnsigned) {
      result.int_ = static_cast<std::int64_t>(n.u);
    } else {
      result.int_ = static_cast<std::int64_t>(value);
    }
  }
  *out = std::move(result);
  return S_OK;
}

// The fallback covers failed conversions only. An empty value converts to 0 and so returns 0,
// while null, unreadable text or an overflow return the fallback. The readers below work the same
// way.
std::int32_t Variant::ToInt32(std::int32_t fallback) const {
  Variant v;
  return SUCCEEDED(ChangeType(VT_I4, &v)) ? v.AsI4() : fallback;
}
double Variant::ToDouble(double fallback) const {
  Variant v;
  return SUCCEEDED(ChangeType(VT_R8, &v)) ? v.AsR8() : fallback;
}
std::string Variant::ToString(std::string fallback) const {
  Variant v;
  return SUCCEEDED(ChangeType(VT_BSTR, &v)) ? v.AsBstr() : fallback;
}
bool Variant::ToBool(bool fallback) const {
  Variant v;
  return SUCCEEDED(ChangeType(VT_BOOL, &v)) ? v.AsBool() : fallback;
}

// No conversion takes place: a VT_I4 of 1 differs from a VT_I2 of 1. Reals compare as doubles do,
// so a value holding NaN isn't equal to itself.
bool operator==(const Variant& a, const Variant& b) {
  if (a.vt_ != b.vt_) return false;
  if (a.IsArray()) {
    if (!a.array_ || !b.array_) return a.array_ == b.array_;
    return *a.array_ == *b.array_;
  }
  switch (a.vt_) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_R4:
    case VT_R8:
      return a.real_ == b.real_;
    case VT_BSTR:
      return a.text_ == b.text_;
    case VT_UI8:
      return a.uint_ == b.uint_;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return IsSameObject(a.object_, b.object_);
    default:
      return a.int_ == b.int_;
  }
}

// Arrays recurse into their elements, each with its own type name: an array of 1 and 2 reads
// VT_ARRAY|VT_I4[VT_I4:1,VT_I4:2].
std::string Variant::DebugString() const {
  std::string s = VarTypeName(vt_);
  if (vt_ == VT_EMPTY || vt_ == VT_NULL) return s;
  if (IsArray()) {
    s += "[";
    if (array_) {
      for (std::uint32_t i = 0; i < array_->Count(); ++i) {
        if (i > 0) s += ",";
        s += array_->At(static_cast<std::int32_t>(i))->DebugString();
      }
    }
    return s + "]";
  }
  switch (vt_) {
    case VT_BSTR:
      return s + ":\"" + text_ + "\"";
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return s + (object_ != nullptr ? ":object" : ":null");
    case VT_ERROR:
      // The code sits sign-extended in a 64-bit field; the cast cuts it to 32 bits, so E_FAIL
      // prints as 0x80004005.
      return s + kt::Format(":0x%08X", static_cast<unsigned>(int_));
    default:
      return s + ":" + ToString();
  }
}

std::string VarTypeName(VARTYPE type) {
  std::string prefix;
  if ((type & VT_BYREF) != 0) prefix += "VT_BYREF|";
  if ((type & VT_ARRAY) != 0) prefix += "VT_ARRAY|";
  const char* name = nullptr;
  switch (type & VT_TYPEMASK) {
    case VT_EMPTY:
      name = "VT_EMPTY";
      break;
    case VT_NULL:
      name = "VT_NULL";
      break;
    case VT_I2:
      name = "VT_I2";
      break;
    case VT_I4:
      name = "VT_I4";
      break;
    case VT_R4:
      name = "VT_R4";
      break;
    case VT_R8:
      name = "VT_R8";
      break;
    case VT_BSTR:
      name = "VT_BSTR";
      break;
    case VT_DISPATCH:
      name = "VT_DISPATCH";
      break;
    case VT_ERROR:
      name = "VT_ERROR";
      break;
    case VT_BOOL:
      name = "VT_BOOL";
      break;
    case VT_VARIANT:
      name = "VT_VARIANT";
      break;
    case VT_UNKNOWN:
      name = "VT_UNKNOWN";
      break;
    case VT_I1:
      name = "VT_I1";
      break;
    case VT_UI1:
      name = "VT_UI1";
      break;
    case VT_UI2:
      name = "VT_UI2";
      break;
    case VT_UI4:
      name = "VT_UI4";
      break;
    case VT_I8:
      name = "VT_I8";
      break;
    case VT_UI8:
      name = "VT_UI8";
      break;
    case VT_INT:
      name = "VT_INT";
      break;
    case VT_UINT:
      name = "VT_UINT";
      break;
    default:
      // Types without a name here are shown by their decimal code after any flags, for example
      // VT_ARRAY|VT_7.
      return prefix + kt::Format("VT_%u", static_cast<unsigned>(type & VT_TYPEMASK));
  }
  return prefix + name;
}

// ---- SafeArray -------------------------------------------------------------------------------

namespace {
// Interfaces and error codes get their own lines because ChangeType refuses to make them from an
// integer. A VT_VARIANT array starts with empty values.
Variant ZeroOf(VARTYPE type) {
  Variant zero;
  if (type == VT_VARIANT || type == VT_EMPTY) return zero;
  if (type == VT_UNKNOWN) return Variant(static_cast<IUnknown*>(nullptr));
  if (type == VT_DISPATCH) return Variant(static_cast<IDispatch*>(nullptr));
  if (type == VT_ERROR) return Variant::Error(S_OK);
  Variant(std::int32_t{0}).ChangeType(type, &zero);
  return zero;
}
}  // namespace

// An unsupported element type isn't reported; the array becomes one of VT_VARIANT, which takes any
// value.
SafeArray::SafeArray(VARTYPE element_type, std::uint32_t count)
    : element_type_(IsScalarElementType(element_type) ? element_type : VARTYPE{VT_VARIANT}) {
  elements_.assign(count, ZeroOf(element_type_));
}

HRESULT SafeArray::Get(std::int32_t index, Variant* out) const {
  if (out == nullptr) return E_POINTER;
  const Variant* element = At(index);
  if (element == nullptr) return DISP_E_BADINDEX;
  *out = *element;
  return S_OK;
}

// Conversion goes through a temporary, so the old element survives a failure. Apart from
// VT_VARIANT arrays, this keeps every stored element at the array's element type.
HRESULT SafeArray::Put(std::int32_t index, const Variant& value) {
  if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) return DISP_E_BADINDEX;
  // A value of the element type (or any value of a VT_VARIANT array) goes in as it is.
  if (element_type_ == VT_VARIANT || value.vt() == element_type_) {
    elements_[static_cast<std::size_t>(index)] = value;
    return S_OK;
  }
  Variant converted;
  const HRESULT hr = value.ChangeType(element_type_, &converted);
  if (FAILED(hr)) return hr;
  elements_[static_cast<std::size_t>(index)] = std::move(converted);
  return S_OK;
}

// The pointer is borrowed and goes stale when Append or Resize moves or removes elements.
const Variant* SafeArray::At(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) return nullptr;
  return &elements_[static_cast<std::size_t>(index)];
}

void SafeArray::Resize(std::uint32_t count) { elements_.resize(count, ZeroOf(element_type_)); }

HRESULT SafeArray::Append(const Variant& value) {
  elements_.push_back(ZeroOf(element_type_));
  // Put does the checking and converting on the new last slot. If it refuses the value, the slot
  // is removed and the count is as before.
  const HRESULT hr = Put(static_cast<std::int32_t>(elements_.size() - 1), value);
  if (FAILED(hr)) elements_.pop_back();
  return hr;
}

namespace {
// Values gather in a local vector, so the output stays untouched if one element fails. The getter
// must match the requested type, since the accessors return zero for any other.
template <typename T, typename Get>
HRESULT ReadArray(const SafeArray& array, VARTYPE type, std::vector<T>* out, Get get) {
  if (out == nullptr) return E_POINTER;
  std::vector<T> values;
  values.reserve(array.Count());
  for (std::uint32_t i = 0; i < array.Count(); ++i) {
    const Variant* element = array.At(static_cast<std::int32_t>(i));
    // An element of the wanted type is read as it is (the common case: no copy to convert).
    if (element->vt() == type) {
      values.push_back(get(*element));
      continue;
    }
    Variant v;
    const HRESULT hr = element->ChangeType(type, &v);
    if (FAILED(hr)) return hr;
    values.push_back(get(v));
  }
  *out = std::move(values);
  return S_OK;
}
}  // namespace

namespace {
// The elements are made at once (one zero value for all), then each value, whose own type is the
// element type, is put in place: no zero value and no growth per element.
template <typename T>
SafeArray Build(VARTYPE type, const std::vector<T>& values) {
  SafeArray array(type, static_cast<std::uint32_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The result can be ignored: the index is in range and the value already has the element type,
    // so Put has nothing to refuse.
    array.Put(static_cast<std::int32_t>(i), Variant(values[i]));
  }
  return array;
}
}  // namespace

SafeArray SafeArray::FromInt32s(const std::vector<std::int32_t>& values) {
  return Build(VT_I4, values);
}
SafeArray SafeArray::FromFloats(const std::vector<float>& values) { return Build(VT_R4, values); }
SafeArray SafeArray::FromDoubles(const std::vector<double>& values) { return Build(VT_R8, values); }
SafeArray SafeArray::FromStrings(const std::vector<std::string>& values) {
  return Build(VT_BSTR, values);
}
SafeArray SafeArray::FromObjects(const std::vector<IUnknown*>& values) {
  return Build(VT_UNKNOWN, values);
}
SafeArray SafeArray::FromVariants(const std::vector<Variant>& values) {
  SafeArray array(VT_VARIANT, 0);
  // Elements may be assigned directly, past Put, because a VT_VARIANT array accepts each value
  // with the type it has.
  array.elements_ = values;
  return array;
}

HRESULT SafeArray::ToInt32s(std::vector<std::int32_t>* out) const {
  return ReadArray(*this, VT_I4, out, [](const Variant& v) { return v.AsI4(); });
}
HRESULT SafeArray::ToFloats(std::vector<float>* out) const {
  return ReadArray(*this, VT_R4, out, [](const Variant& v) { return v.AsR4(); });
}
HRESULT SafeArray::ToDoubles(std::vector<double>* out) const {
  return ReadArray(*this, VT_R8, out, [](const Variant& v) { return v.AsR8(); });
}
HRESULT SafeArray::ToStrings(std::vector<std::string>* out) const {
  return ReadArray(*this, VT_BSTR, out, [](const Variant& v) { return v.AsBstr(); });
}

// The first element that can't be converted ends the work with its error: "1" and "x" to VT_I4
// give DISP_E_TYPEMISMATCH, and the output keeps its old content.
HRESULT SafeArray::ConvertTo(VARTYPE element_type, SafeArray* out) const {
  if (out == nullptr) return E_POINTER;
  if (!IsScalarElementType(element_type)) return DISP_E_BADVARTYPE;
  SafeArray converted(element_type, 0);
  converted.elements_.reserve(elements_.size());
  for (const Variant& v : elements_) {
    const HRESULT hr = converted.Append(v);
    if (FAILED(hr)) return hr;
  }
  *out = std::move(converted);
  return S_OK;
}

bool operator==(const SafeArray& a, const SafeArray& b) {
  // The element type counts as well, so a VT_I4 array and a VT_VARIANT array with the same numbers
  // differ.
  return a.element_type_ == b.element_type_ && a.elements_ == b.elements_;
}

}  // namespace kt::com
