// Reading attribute values as the scene objects take them (private to the scene library).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kt/com/variant.h"

namespace scenorama::scene::detail {

// The numbers of an array value, padded with zeros to `count` (a shorter or unreadable value
// gives zeros rather than reading past its end).
inline std::vector<double> Numbers(const VARIANT& value, std::size_t count) {
  std::vector<double> numbers;
  if (const kt::com::SafeArray* array = value.AsArray()) {
    if (FAILED(array->ToDoubles(&numbers))) numbers.clear();
  }
  numbers.resize(std::max(count, numbers.size()), 0.0);
  return numbers;
}

inline float FloatOf(const VARIANT& value) { return static_cast<float>(value.ToDouble(0.0)); }
inline std::int32_t IntOf(const VARIANT& value) { return value.ToInt32(0); }

}  // namespace scenorama::scene::detail
