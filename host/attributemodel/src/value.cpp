/*
 * Converts attribute values between their text form and the AttributeValue variant held in memory,
 * and between the numeric forms of that variant. A type name is first turned into an
 * AttributeType; ParseValueText then reads text as that type, FitValue converts a value that is
 * already in memory, and FormatValueText writes a value back as text. Several types share one
 * variant alternative, so a value alone does not tell its type: HoldsType needs both. Nothing here
 * keeps state, and a conversion that fails returns an empty optional, in ParseValueText together
 * with a reason for the caller.
 */
#include "kt/attributemodel/value.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "kt/base/text.h"

namespace kt::attributemodel {
namespace {

struct TypeEntry {
  AttributeType type;
  const char* name;
};

// Both name lookups scan this table, so a new type needs a row here; without one its name reads
// back as kOpaque. kOpaque itself has no row.
constexpr TypeEntry kTypes[] = {
    {AttributeType::kString, "string"},
    {AttributeType::kInt, "int"},
    {AttributeType::kFloat, "float"},
    {AttributeType::kFloatList, "floatList"},
    {AttributeType::kFloatTupel2, "floatTupel2"},
    {AttributeType::kFloatTupel3, "floatTupel3"},
    {AttributeType::kIntTupel2, "intTupel2"},
    {AttributeType::kIntTupel3, "intTupel3"},
    {AttributeType::kIntTupel4, "intTupel4"},
    {AttributeType::kStringList, "stringList"},
};

// The comma counts as a separator too: "1, 2,3" splits into the same three parts as "1 2 3".
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == ',';
}

// The parts are views into `text` and may be used only as long as the characters behind it live.
// Runs of separators give no empty part: " 4,,5 " gives "4" and "5".
std::vector<std::string_view> SplitNumbers(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    // After trailing separators `start` is at the end of the text; the test keeps an empty part
    // out.
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

// A null `error` means that the caller does not want the reason.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// "\"<text>\"<rest>" (built by appending: the operator+ chain trips a false -O3 warning).
std::string Quoted(std::string_view text, std::string_view rest) {
  std::string out;
  out.reserve(text.size() + rest.size() + 2);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
  out.append(rest);
  return out;
}

}  // namespace

// Gives an empty text for kOpaque, so the holder of such an attribute has to keep the type name it
// came with.
const char* AttributeTypeName(AttributeType type) {
  for (const auto& entry : kTypes)
    if (entry.type == type) return entry.name;
  return "";
}

// The match is exact, case included. An unlisted name such as "quaternion" is no error but gives
// kOpaque, whose values are plain text.
AttributeType AttributeTypeFromName(std::string_view type_name) {
  for (const auto& entry : kTypes)
    if (type_name == entry.name) return entry.type;
  return AttributeType::kOpaque;
}

// 0 means "no fixed length" and covers scalars and texts as well as the two list types, so callers
// test for it before they resize.
std::size_t TupleSize(AttributeType type) {
  switch (type) {
    case AttributeType::kFloatTupel2:
    case AttributeType::kIntTupel2:
      return 2;
    case AttributeType::kFloatTupel3:
    case AttributeType::kIntTupel3:
      return 3;
    case AttributeType::kIntTupel4:
      return 4;
    default:
      return 0;
  }
}

// kFloatList is included although its TupleSize is 0, so a true answer does not promise a fixed
// length.
bool IsFloatArrayType(AttributeType type) {
  return type == AttributeType::kFloatList || type == AttributeType::kFloatTupel2 ||
         type == AttributeType::kFloatTupel3;
}

bool IsIntArrayType(AttributeType type) {
  return type == AttributeType::kIntTupel2 || type == AttributeType::kIntTupel3 ||
         type == AttributeType::kIntTupel4;
}

// The result passes HoldsType for the same type, so it can be stored as it is.
AttributeValue DefaultValue(AttributeType type) {
  switch (type) {
    case AttributeType::kInt:
      return std::int32_t{0};
    case AttributeType::kFloat:
      return 0.0f;
    case AttributeType::kFloatList:
    case AttributeType::kFloatTupel2:
    case AttributeType::kFloatTupel3:
      // TupleSize is 0 for kFloatList, so the same line gives an empty list there and two or three
      // zeros for the tuples.
      return std::vector<float>(TupleSize(type), 0.0f);
    case AttributeType::kIntTupel2:
    case AttributeType::kIntTupel3:
    case AttributeType::kIntTupel4:
      return std::vector<std::int32_t>(TupleSize(type), 0);
    case AttributeType::kStringList:
      return std::vector<std::string>{};
    case AttributeType::kString:
    case AttributeType::kOpaque:
      break;
  }
  return std::string{};
}

// Stricter than the variant's alternative: a floatTupel3 with two numbers does not hold its type,
// although ParseValueText can return one when zero_fill is off. FitValue therefore fills such a
// value up and does not hand it back unchanged.
bool HoldsType(const AttributeValue& value, AttributeType type) {
  switch (type) {
    case AttributeType::kString:
    case AttributeType::kOpaque:
      return std::holds_alternative<std::string>(value);
    case AttributeType::kInt:
      return std::holds_alternative<std::int32_t>(value);
    case AttributeType::kFloat:
      return std::holds_alternative<float>(value);
    case AttributeType::kFloatList:
      return std::holds_alternative<std::vector<float>>(value);
    case AttributeType::kFloatTupel2:
    case AttributeType::kFloatTupel3: {
      auto* v = std::get_if<std::vector<float>>(&value);
      return v && v->size() == TupleSize(type);
    }
    case AttributeType::kIntTupel2:
    case AttributeType::kIntTupel3:
    case AttributeType::kIntTupel4: {
      auto* v = std::get_if<std::vector<std::int32_t>>(&value);
      return v && v->size() == TupleSize(type);
    }
    case AttributeType::kStringList:
      return std::holds_alternative<std::vector<std::string>>(value);
  }
  return false;
}

// Floats are compared by their bits and not with ==, so a NaN equals the same NaN, while 0.0 and
// -0.0 differ.
bool ValuesEqual(const AttributeValue& a, const AttributeValue& b) {
  // Int 1 and float 1.0 are different values here. The test also makes the std::get calls below
  // valid, which throw for another alternative.
  if (a.index() != b.index()) return false;
  if (auto* fa = std::get_if<float>(&a))
    return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  if (auto* la = std::get_if<std::vector<float>>(&a)) {
    const auto& lb = std::get<std::vector<float>>(b);
    if (la->size() != lb.size()) return false;
    for (std::size_t i = 0; i < la->size(); ++i)
      if (std::bit_cast<std::uint32_t>((*la)[i]) != std::bit_cast<std::uint32_t>(lb[i]))
        return false;
    return true;
  }
  return a == b;
}

// Rounds first and checks the range afterwards: 2147483647.4 still gives 2147483647. 2.5 gives 2,
// 3.5 gives 4 and -3.7 gives -4; NaN and the infinities give nothing.
std::optional<std::int32_t> RoundToInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);  // default rounding mode: halves to even
  // This has to come before the cast, which is undefined for a double outside the int range. Both
  // limits are exact as doubles.
  if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

// Converts between int and float and between their arrays, nothing else: a text does not become a
// number here, nor a scalar a tuple. Arrays are cut or filled with zeros to the tuple's length, so
// as floatTupel3 {1} gives 1 0 0 and {1, 2, 3, 4} gives 1 2 3.
std::optional<AttributeValue> FitValue(const AttributeValue& value, AttributeType type) {
  if (HoldsType(value, type)) return value;
  const std::size_t fixed = TupleSize(type);
  switch (type) {
    case AttributeType::kString:
    case AttributeType::kOpaque:
      return std::nullopt;
    case AttributeType::kInt:
      if (auto* f = std::get_if<float>(&value)) {
        auto i = RoundToInt32(*f);
        if (!i) return std::nullopt;
        return *i;
      }
      return std::nullopt;
    case AttributeType::kFloat:
      // A float has 24 bits of precision, so an int beyond 2^24 may come out as a neighbouring
      // number.
      if (auto* i = std::get_if<std::int32_t>(&value)) return static_cast<float>(*i);
      return std::nullopt;
    case AttributeType::kFloatList:
    case AttributeType::kFloatTupel2:
    case AttributeType::kFloatTupel3: {
      std::vector<float> out;
      if (auto* fl = std::get_if<std::vector<float>>(&value)) {
        out = *fl;
      } else if (auto* il = std::get_if<std::vector<std::int32_t>>(&value)) {
        out.reserve(il->size());
        for (auto i : *il) out.push_back(static_cast<float>(i));
      } else {
        return std::nullopt;
      }
      // A kFloatList has no fixed length and keeps all its elements.
      if (fixed) out.resize(fixed, 0.0f);
      return out;
    }
    case AttributeType::kIntTupel2:
    case AttributeType::kIntTupel3:
    case AttributeType::kIntTupel4: {
      std::vector<std::int32_t> out;
      if (auto* il = std::get_if<std::vector<std::int32_t>>(&value)) {
        out = *il;
      } else if (auto* fl = std::get_if<std::vector<float>>(&value)) {
        out.reserve(fl->size());
        for (auto f : *fl) {
          auto i = RoundToInt32(f);
          // One element that does not fit refuses the whole array, so a half-converted value never
          // gets out.
          if (!i) return std::nullopt;
          out.push_back(*i);
        }
      } else {
        return std::nullopt;
      }
      out.resize(fixed, 0);
      return out;
    }
    case AttributeType::kStringList:
      return std::nullopt;
  }
  return std::nullopt;
}

// Needs no type, since the alternative held picks the form. Numbers are joined with a space and
// string lists with "|", the separators that ParseValueText splits at. A new alternative in
// AttributeValue needs an overload in the visitor.
std::string FormatValueText(const AttributeValue& value) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int32_t i) const { return std::to_string(i); }
    std::string operator()(float f) const { return kt::FormatFloat(f); }
    std::string operator()(const std::vector<float>& list) const {
      std::string out;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ' ';
        out += kt::FormatFloat(list[i]);
      }
      return out;
    }
    std::string operator()(const std::vector<std::int32_t>& list) const {
      std::string out;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ' ';
        out += std::to_string(list[i]);
      }
      return out;
    }
    std::string operator()(const std::vector<std::string>& list) const {
      return kt::Join(list, "|");
    }
  };
  return std::visit(Visitor{}, value);
}

namespace {

// A number written out in full whose size no float holds: a float is +-infinity beyond its
// largest value (as "inf" reads), and 0 below its smallest, keeping the sign. Nothing for a text
// that is not a number.
std::optional<float> BeyondFloatRange(const std::string& text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  // std::from_chars takes no leading plus, so the sign is removed here and applied to the result
  // at the end.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  // Characters left over, as in "1e400x", mean that the text is not a number.
  if (end != digits.data() + digits.size()) return std::nullopt;
  bool huge = false;
  if (error == std::errc()) {
    if (!std::isfinite(value)) return std::nullopt;
    huge = value > static_cast<double>(std::numeric_limits<float>::max());
    if (!huge) return std::nullopt;
  } else if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: the exponent's sign tells which.
    const std::size_t e = digits.find_first_of("eE");
    // "1e400" has no minus after the e and is huge, "1e-400" has one and becomes 0. The whole text
    // was consumed as a number, so at least one character follows the e and front() is valid.
    huge = e == std::string_view::npos || digits.substr(e + 1).front() != '-';
  } else {
    return std::nullopt;
  }
  const float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
  return negative ? -magnitude : magnitude;
}

}  // namespace

// Tries the ordinary parser, then numbers outside the float range, then the words for NaN and
// infinity. The words are compared in lower case, so "INF" reads as "inf" does.
std::optional<float> ParseFloatText(std::string_view text) {
  const std::string trimmed = kt::Trim(text);
  if (auto f = kt::ParseFloat(trimmed)) return f;
  if (auto f = BeyondFloatRange(trimmed)) return f;
  const std::string lower = kt::ToLower(trimmed);
  if (lower == "nan" || lower == "+nan") return std::numeric_limits<float>::quiet_NaN();
  if (lower == "-nan") return -std::numeric_limits<float>::quiet_NaN();
  if (lower == "inf" || lower == "+inf" || lower == "infinity")
    return std::numeric_limits<float>::infinity();
  if (lower == "-inf" || lower == "-infinity") return -std::numeric_limits<float>::infinity();
  return std::nullopt;
}

// A whole number in another notation is taken by way of the double, so "5.0" can give 5, but "2.5"
// is refused and not rounded as FitValue would do.
std::optional<std::int32_t> ParseIntText(std::string_view text) {
  if (auto i = kt::ParseInt32(text)) return i;
  auto d = kt::ParseDouble(text);
  // NaN differs from itself and is refused here; an infinity passes this test and is refused by
  // RoundToInt32.
  if (!d || std::trunc(*d) != *d) return std::nullopt;
  return RoundToInt32(*d);
}

// `zero_fill` decides about short tuples: as floatTupel3, "1 2" gives 1 2 0 with it and stays two
// numbers without it. An empty text gives the full zero tuple either way. Too many numbers are an
// error here, whereas FitValue cuts them off. `error` is written only on failure.
std::optional<AttributeValue> ParseValueText(AttributeType type, std::string_view text,
                                             std::string* error, bool zero_fill) {
  switch (type) {
    case AttributeType::kString:
    case AttributeType::kOpaque:
      return std::string(text);
    case AttributeType::kStringList: {
      // An empty text is a list without entries; that is settled here and not left to Split.
      if (text.empty()) return std::vector<std::string>{};
      return kt::Split(text, '|');
    }
    case AttributeType::kInt: {
      // Blank text is no error but reads as zero, the same value that DefaultValue gives.
      if (kt::Trim(text).empty()) return std::int32_t{0};
      auto i = ParseIntText(text);
      if (!i) {
        SetError(error, Quoted(text, " is not a 32-bit integer"));
        return std::nullopt;
      }
      return *i;
    }
    case AttributeType::kFloat: {
      if (kt::Trim(text).empty()) return 0.0f;
      auto f = ParseFloatText(text);
      if (!f) {
        SetError(error, Quoted(text, " is not a number"));
        return std::nullopt;
      }
      return *f;
    }
    default:
      break;
  }
  const auto parts = SplitNumbers(text);
  const std::size_t fixed = TupleSize(type);
  // Counted before a number is read, so "1 2 x 4" as floatTupel3 is refused for its length and not
  // for the x.
  if (fixed && parts.size() > fixed) {
    SetError(error, Quoted(text, " has more than " + std::to_string(fixed) + " numbers"));
    return std::nullopt;
  }
  if (IsFloatArrayType(type)) {
    std::vector<float> out;
    out.reserve(fixed ? fixed : parts.size());
    for (auto part : parts) {
      auto f = ParseFloatText(part);
      if (!f) {
        SetError(error, Quoted(part, " is not a number"));
        return std::nullopt;
      }
      out.push_back(*f);
    }
    if (fixed && (zero_fill || parts.empty())) out.resize(fixed, 0.0f);
    return out;
  }
  // Only the int tuples get this far: the switch has returned for scalars, texts and string lists,
  // and the branch above for the float arrays.
  std::vector<std::int32_t> out;
  out.reserve(fixed);
  for (auto part : parts) {
    auto i = ParseIntText(part);
    if (!i) {
      SetError(error, Quoted(part, " is not a 32-bit integer"));
      return std::nullopt;
    }
    out.push_back(*i);
  }
  if (zero_fill || parts.empty()) out.resize(fixed, 0);
  return out;
}

}  // namespace kt::attributemodel
