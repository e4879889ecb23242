// Typed attribute values of the host's attribute data model.
//
// Every attribute has a type, named by its type name, and its value is always stored in that type:
// whatever a writer hands in is converted first. The type names the scene code creates attributes
// with are "string", "int", "floatList", "floatTupel3" and "intTupel3"; the model adds names of its
// own for the other value shapes the scene objects exchange (see docs/attribute-model.md):
//
//   "float"        one 32-bit float              (e.g. "transparency", "time_offset")
//   "floatTupel2"  two 32-bit floats             (e.g. "splitter_position", "offset", "range")
//   "intTupel2"    two 32-bit integers           ("decimal_format")
//   "intTupel4"    four 32-bit integers          ("rain_color", "snow_color": alpha, r, g, b)
//   "stringList"   a list of texts               ("child_ids")
//
// A type name the model does not know (from a file written by a newer version, say) is kept as it
// is and its value is kept as text, so nothing is lost on a load/save round trip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kt::attributemodel {

enum class AttributeType {
  kString,
  kInt,
  kFloat,
  kFloatList,  // any number of floats (a 4x4 matrix is 16 of them, row by row)
  kFloatTupel2,
  kFloatTupel3,
  kIntTupel2,
  kIntTupel3,
  kIntTupel4,
  kStringList,
  kOpaque,  // an unknown type name: the value is kept as text
};

// The canonical type name ("floatTupel3"); for kOpaque an empty text (the attribute keeps its own).
const char* AttributeTypeName(AttributeType type);
// The type for a type name (exact spelling); kOpaque for every name the model does not know.
AttributeType AttributeTypeFromName(std::string_view type_name);

// What a value of each type holds.
//   kString, kOpaque              -> std::string
//   kInt                          -> std::int32_t
//   kFloat                        -> float
//   kFloatList, kFloatTupel2/3    -> std::vector<float>
//   kIntTupel2/3/4                -> std::vector<std::int32_t>
//   kStringList                   -> std::vector<std::string>
using AttributeValue = std::variant<std::string, std::int32_t, float, std::vector<float>,
                                    std::vector<std::int32_t>, std::vector<std::string>>;

// The element count of a fixed tuple type (2, 3 or 4); 0 for every other type.
std::size_t TupleSize(AttributeType type);
bool IsFloatArrayType(AttributeType type);
bool IsIntArrayType(AttributeType type);

// The zero value of a type: empty text, 0, 0.0f, an all-zero tuple, an empty list.
AttributeValue DefaultValue(AttributeType type);

// True when the value has the shape the type stores (and, for tuples, the exact element count).
bool HoldsType(const AttributeValue& value, AttributeType type);

// Exact equality: same alternative, same elements; floats are compared by their bits, so a NaN
// equals the same NaN and 0.0 differs from -0.0 (a write that changes nothing raises nothing).
bool ValuesEqual(const AttributeValue& a, const AttributeValue& b);

// Fits a value of any shape into a type where that is lossless in meaning: a float list into a
// tuple (extra elements dropped, missing ones zero), an int tuple into a float tuple and back
// (floats rounded to nearest), a scalar into a one-element list. nullopt when the shapes do not
// fit (text into a number is the text parser's job, not this one's).
std::optional<AttributeValue> FitValue(const AttributeValue& value, AttributeType type);

// The value text of an attribute: integers in decimal, floats in their shortest exact form
// ("0.1", "1e+20", "nan", "-inf"), numbers of tuples and lists separated by single spaces, the
// texts of a string list joined by '|'.
std::string FormatValueText(const AttributeValue& value);

// Reads a value text into a type. Numbers are separated by blanks (commas are accepted too);
// an empty text gives the zero value; a tuple given fewer numbers is zero-filled (or, with
// `zero_fill` false, as a file gives it, kept short, so that the reader of the value can tell
// "1 2" from "1 2 0"), more numbers are an error. An integer text may be written as a float
// with an integral value ("2.0"). A string list text is split at '|' (an empty text is an empty
// list). Returns nullopt and sets *error (when given) for a text that does not read.
std::optional<AttributeValue> ParseValueText(AttributeType type, std::string_view text,
                                             std::string* error = nullptr, bool zero_fill = true);

// Number helpers shared by the text and variant conversions.
std::optional<float> ParseFloatText(std::string_view text);       // also "nan", "inf", "-inf"
std::optional<std::int32_t> ParseIntText(std::string_view text);  // "12", "+12", "12.0"
// Rounds to the nearest integer, halves to even (as automation conversions do); nullopt when the
// value is not finite or out of the 32-bit range.
std::optional<std::int32_t> RoundToInt32(double value);

}  // namespace kt::attributemodel
