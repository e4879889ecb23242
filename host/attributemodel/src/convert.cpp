// Conversions between automation values and stored attribute values.
#include <cmath>
#include <limits>

#include "kt/attributemodel/model.h"
#include "kt/base/text.h"

namespace kt::attributemodel {
namespace {

using kt::com::SafeArray;
using kt::com::Variant;

// A scalar number of any automation type, as double or as exact integer.
struct Number {
  // Tells which of the other two fields counts: ReadNumber fills either `integer` or `real`, and
  // the one not filled keeps its 0.
  bool is_integer = false;
  std::int64_t integer = 0;
  double real = 0.0;
};

// Reads a numeric scalar (and VT_BOOL as 1/0). False for every other type.
bool ReadNumber(const Variant& v, Number* n) {
  // Integer types are widened to 64 bits instead of to double, so that range checks and decimal
  // texts work on the exact value; a double is exact only up to 2^53.
  switch (v.Type()) {
    case VT_I1:
      n->is_integer = true;
      n->integer = v.AsI1();
      return true;
    case VT_UI1:
      n->is_integer = true;
      n->integer = v.AsUI1();
      return true;
    case VT_I2:
      n->is_integer = true;
      n->integer = v.AsI2();
      return true;
    case VT_UI2:
      n->is_integer = true;
      n->integer = v.AsUI2();
      return true;
    case VT_I4:
      n->is_integer = true;
      n->integer = v.AsI4();
      return true;
    case VT_UI4:
      n->is_integer = true;
      n->integer = v.AsUI4();
      return true;
    case VT_INT:
      n->is_integer = true;
      n->integer = v.AsInt();
      return true;
    case VT_UINT:
      n->is_integer = true;
      n->integer = v.AsUInt();
      return true;
    case VT_I8:
      n->is_integer = true;
      n->integer = v.AsI8();
      return true;
    case VT_BOOL:
      n->is_integer = true;
      // Maps true to 1, because VARIANT_TRUE is -1 in automation and would otherwise be stored as
      // "-1" or -1.
      n->integer = v.AsBool() ? 1 : 0;
      return true;
    case VT_UI8: {
      const std::uint64_t u = v.AsUI8();
      // An unsigned value above the signed 64-bit maximum goes on as a double. It loses low
      // digits, but NumberToInt still reports it as an overflow, where a plain cast would have
      // made it negative.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        n->is_integer = false;
        n->real = static_cast<double>(u);
      } else {
        n->is_integer = true;
        n->integer = static_cast<std::int64_t>(u);
      }
      return true;
    }
    case VT_R4:
      n->is_integer = false;
      n->real = v.AsR4();
      return true;
    case VT_R8:
      n->is_integer = false;
      n->real = v.AsR8();
      return true;
    // Texts, arrays, interface pointers and VT_EMPTY end here with *n untouched. ConvertVariant
    // handles an empty value itself beforehand, but an empty element inside an array is refused.
    default:
      return false;
  }
}

HRESULT NumberToInt(const Number& n, std::int32_t* out) {
  if (n.is_integer) {
    // The check has to come before the narrowing cast: 2147483648 gives DISP_E_OVERFLOW instead of
    // wrapping to a negative number.
    if (n.integer < std::numeric_limits<std::int32_t>::min() ||
        n.integer > std::numeric_limits<std::int32_t>::max())
      return DISP_E_OVERFLOW;
    *out = static_cast<std::int32_t>(n.integer);
    return S_OK;
  }
  // RoundToInt32 gives nullopt both for a NaN and for a value out of range, so the NaN is sorted
  // out first. Infinities go on and come back as DISP_E_OVERFLOW.
  if (std::isnan(n.real)) return DISP_E_TYPEMISMATCH;
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  auto i = RoundToInt32(n.real);
  if (!i) return DISP_E_OVERFLOW;
  *out = *i;
  return S_OK;
}

HRESULT NumberToFloat(const Number& n, float* out) {
  // No range check is needed, since 64-bit integers lie far inside the float range. Precision can
  // be lost, though: 16777217 becomes 16777216.
  if (n.is_integer) {
    *out = static_cast<float>(n.integer);
    return S_OK;
  }
  // Only a finite double beyond the float range fails, such as 1e39, whose cast would be
  // undefined. NaN and infinities have float counterparts and pass through.
  if (std::isfinite(n.real) && std::fabs(n.real) > std::numeric_limits<float>::max())
    return DISP_E_OVERFLOW;
  *out = static_cast<float>(n.real);
  return S_OK;
}

// Needs the variant beside the number because ReadNumber widened a VT_R4 to double. Formatted as a
// double, the float 0.1 would read "0.10000000149011612" instead of "0.1".
std::string NumberText(const Variant& v, const Number& n) {
  if (n.is_integer) return std::to_string(n.integer);
  if (v.Type() == VT_R4) return kt::FormatFloat(v.AsR4());
  return kt::FormatDouble(n.real);
}

// An element of an array as a number (VT_VARIANT elements unwrap once).
bool ElementNumber(const Variant& element, Number* n) { return ReadNumber(element, n); }

HRESULT ArrayToFloats(const SafeArray& array, std::vector<float>* out) {
  // Collects into a local list and moves it to *out at the end, so a bad element halfway leaves
  // *out as it was.
  std::vector<float> values;
  values.reserve(array.Count());
  for (std::uint32_t i = 0; i < array.Count(); ++i) {
    const Variant* element = array.At(static_cast<std::int32_t>(i));
    Number n;
    if (element == nullptr) return DISP_E_BADINDEX;
    // Text elements are parsed one by one, so an array may mix numbers and number texts. One text
    // that does not read fails the whole array.
    if (element->Type() == VT_BSTR) {
      auto f = ParseFloatText(element->AsBstr());
      if (!f) return DISP_E_TYPEMISMATCH;
      values.push_back(*f);
      continue;
    }
    if (!ElementNumber(*element, &n)) return DISP_E_TYPEMISMATCH;
    float f = 0;
    if (HRESULT hr = NumberToFloat(n, &f); FAILED(hr)) return hr;
    values.push_back(f);
  }
  *out = std::move(values);
  return S_OK;
}

HRESULT ArrayToInts(const SafeArray& array, std::vector<std::int32_t>* out) {
  std::vector<std::int32_t> values;
  values.reserve(array.Count());
  for (std::uint32_t i = 0; i < array.Count(); ++i) {
    const Variant* element = array.At(static_cast<std::int32_t>(i));
    if (element == nullptr) return DISP_E_BADINDEX;
    // A text that does not read as an integer is a type mismatch, while a numeric element outside
    // 32 bits is DISP_E_OVERFLOW from NumberToInt.
    if (element->Type() == VT_BSTR) {
      auto v = ParseIntText(element->AsBstr());
      if (!v) return DISP_E_TYPEMISMATCH;
      values.push_back(*v);
      continue;
    }
    Number n;
    if (!ElementNumber(*element, &n)) return DISP_E_TYPEMISMATCH;
    std::int32_t v = 0;
    if (HRESULT hr = NumberToInt(n, &v); FAILED(hr)) return hr;
    values.push_back(v);
  }
  *out = std::move(values);
  return S_OK;
}

HRESULT ArrayToTexts(const SafeArray& array, std::vector<std::string>* out) {
  std::vector<std::string> values;
  values.reserve(array.Count());
  for (std::uint32_t i = 0; i < array.Count(); ++i) {
    const Variant* element = array.At(static_cast<std::int32_t>(i));
    if (element == nullptr) return DISP_E_BADINDEX;
    if (element->Type() == VT_BSTR) {
      values.push_back(element->AsBstr());
      continue;
    }
    // Other elements take the same text form as a scalar written to a text attribute, so a VT_BOOL
    // element becomes "1" or "0".
    Number n;
    if (!ReadNumber(*element, &n)) return DISP_E_TYPEMISMATCH;
    values.push_back(NumberText(*element, n));
  }
  *out = std::move(values);
  return S_OK;
}

// The natural stored form of an array: floats when any element is a real, else integers, texts
// for text elements.
HRESULT ArrayValue(const SafeArray& array, AttributeType type, AttributeValue* out) {
  // The target type alone picks the conversion; the element types only decide whether it succeeds.
  if (type == AttributeType::kStringList || type == AttributeType::kString ||
      type == AttributeType::kOpaque) {
    std::vector<std::string> texts;
    if (HRESULT hr = ArrayToTexts(array, &texts); FAILED(hr)) return hr;
    if (type == AttributeType::kStringList) {
      *out = std::move(texts);
    } else {
      std::string joined;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // Elements are joined by single blanks, as in the value text of a number list: 1 and 2.5
        // give "1 2.5".
        if (i) joined += ' ';
        joined += texts[i];
      }
      *out = std::move(joined);
    }
    return S_OK;
  }
  if (IsFloatArrayType(type)) {
    std::vector<float> floats;
    if (HRESULT hr = ArrayToFloats(array, &floats); FAILED(hr)) return hr;
    // TupleSize is 0 for a float list, which therefore keeps its length. For "floatTupel3", two
    // elements 1 2 become 1 2 0, and four are cut to three.
    if (std::size_t fixed = TupleSize(type)) floats.resize(fixed, 0.0f);
    *out = std::move(floats);
    return S_OK;
  }
  if (IsIntArrayType(type)) {
    std::vector<std::int32_t> ints;
    if (HRESULT hr = ArrayToInts(array, &ints); FAILED(hr)) return hr;
    // Resizes without a check for 0 because each integer array type is a tuple. A variable-length
    // integer type would be emptied here.
    ints.resize(TupleSize(type), 0);
    *out = std::move(ints);
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;  // an array into a scalar
}

}  // namespace

// Empty values, arrays and texts are dealt with in turn, so that only scalars reach ReadNumber.
// Each branch assigns *out after its conversion has succeeded.
HRESULT ConvertVariant(const VARIANT& value, AttributeType type, AttributeValue* out) {
  if (out == nullptr) return E_POINTER;
  if (value.Type() == VT_EMPTY) {
    *out = DefaultValue(type);
    return S_OK;
  }
  if (value.IsArray()) {
    const SafeArray* array = value.AsArray();
    if (array == nullptr) return DISP_E_TYPEMISMATCH;
    AttributeValue converted;
    if (HRESULT hr = ArrayValue(*array, type, &converted); FAILED(hr)) return hr;
    *out = std::move(converted);
    return S_OK;
  }
  if (value.Type() == VT_BSTR) {
    // The parser zero-fills a short tuple but refuses a long one: "1 2 3 4" into "floatTupel3" is
    // a mismatch, although an array of four numbers is cut to three.
    auto parsed = ParseValueText(type, value.AsBstr());
    if (!parsed) return DISP_E_TYPEMISMATCH;
    *out = std::move(*parsed);
    return S_OK;
  }
  Number n;
  if (!ReadNumber(value, &n)) return DISP_E_TYPEMISMATCH;
  switch (type) {
    case AttributeType::kString:
    case AttributeType::kOpaque:
      *out = NumberText(value, n);
      return S_OK;
    case AttributeType::kInt: {
      std::int32_t i = 0;
      if (HRESULT hr = NumberToInt(n, &i); FAILED(hr)) return hr;
      *out = i;
      return S_OK;
    }
    case AttributeType::kFloat: {
      float f = 0;
      if (HRESULT hr = NumberToFloat(n, &f); FAILED(hr)) return hr;
      *out = f;
      return S_OK;
    }
    // Unlike FitValue, this does not turn a scalar into a one-element list; the writer has to pass
    // an array or a text.
    default:
      return DISP_E_TYPEMISMATCH;  // a scalar into a tuple or list
  }
}

VARIANT ValueToVariant(const AttributeValue& value) {
  struct Visitor {
    Variant operator()(const std::string& s) const { return Variant(s); }
    Variant operator()(std::int32_t i) const { return Variant::Int(i); }
    Variant operator()(float f) const { return Variant(f); }
    Variant operator()(const std::vector<float>& list) const {
      return Variant(SafeArray::FromFloats(list));
    }
    Variant operator()(const std::vector<std::int32_t>& list) const {
      return Variant(SafeArray::FromInt32s(list));
    }
    Variant operator()(const std::vector<std::string>& list) const {
      return Variant(SafeArray::FromStrings(list));
    }
  };
  // The held alternative picks the overload, not the attribute type, so tuples and lists of floats
  // come out alike. A new alternative in AttributeValue needs its own overload in the visitor.
  return std::visit(Visitor{}, value);
}

}  // namespace kt::attributemodel
