// Conversions shared by the instruments' property setters and legacy ini readers and writers.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <osg/Array>
#include <osg/Geometry>
#include <osg/ref_ptr>

#include "feedcore/string_converter.h"
#include "kt/base/text.h"
#include "kt/com/variant.h"
#include "scenorama/access/safe_array_value.h"

namespace scenorama::instruments::values {

inline kt::com::Variant TwoFloats(const osg::Vec2f& v) {
  VhCSafeArrayValue array;
  array.FromFloat3(v.x(), v.y(), 0.0f);
  kt::com::Variant out;
  array.ToVariant(&out);
  return out;
}

inline kt::com::Variant PlainTwoFloats(const osg::Vec2f& v) {
  VhCSafeArrayValue array;
  array.FromFloat2(v.x(), v.y());
  kt::com::Variant out;
  array.ToVariant(&out);
  return out;
}

inline kt::com::Variant TwoInts(std::int32_t a, std::int32_t b) {
  VhCSafeArrayValue array;
  array.FromInt2(a, b);
  kt::com::Variant out;
  array.ToVariant(&out);
  return out;
}

inline std::int32_t Channel(float value) {
  const float scaled = value * 255.0f;
  if (!std::isfinite(scaled)) return 0;
  return static_cast<std::int32_t>(std::clamp(scaled, -2147483520.0f, 2147483520.0f));
}

inline kt::com::Variant ColourInts(const osg::Vec4f& colour) {
  VhCSafeArrayValue array;
  array.FromInt3(Channel(colour.r()), Channel(colour.g()), Channel(colour.b()));
  kt::com::Variant out;
  array.ToVariant(&out);
  return out;
}

// The first three elements of a colour value (integers or floats; alpha ignored).
inline osg::Vec4f ColourElements(const VARIANT& value) { return VhCSafeArrayValue(value).GetFloat4(); }

inline std::int32_t Truncate(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// An ini number: missing or empty gives the default, text that is not a number 0.
inline float IniFloat(HRESULT read, const std::string& text, float fallback) {
  if (read != S_OK || text.empty()) return fallback;
  float value = 0.0f;
  SimulationDataPoints::VhCStringConverter::getStringConverter()->convertCStringToNumber(text, value);
  return value;
}

inline std::int32_t IniInt(HRESULT read, const std::string& text, std::int32_t fallback) {
  if (read != S_OK || text.empty()) return fallback;
  std::int32_t value = 0;
  SimulationDataPoints::VhCStringConverter::getStringConverter()->convertCStringToNumber(text, value, 10);
  return value;
}

// "r g b": up to three integer tokens; missing or malformed tokens read 0.
inline void IniColour(const std::string& text, std::int32_t& r, std::int32_t& g, std::int32_t& b) {
  std::vector<std::string> tokens;
  SimulationDataPoints::VhCStringConverter::tokenizeAll(text, tokens, " \t");
  std::int32_t channels[3] = {0, 0, 0};
  for (std::size_t i = 0; i < tokens.size() && i < 3; ++i) {
    SimulationDataPoints::VhCStringConverter::getStringConverter()->convertCStringToNumber(tokens[i], channels[i], 10);
  }
  r = channels[0];
  g = channels[1];
  b = channels[2];
}

inline std::string ColourText(const osg::Vec4f& colour) {
  return kt::Format("%li %li %li", static_cast<long>(Channel(colour.r())),
                    static_cast<long>(Channel(colour.g())), static_cast<long>(Channel(colour.b())));
}

// The geometry's one colour (bound overall). A frame with the same colour leaves the geometry as
// it was; a changed colour is written into the geometry's own one-element array (the array and
// the geometry's compiled GL objects dirtied, so the next draw takes the new colour), and only an
// array of another shape, binding or owner is replaced.
inline void SetOverallColour(osg::Geometry* geometry, const osg::Vec4f& colour) {
  if (geometry == nullptr) return;
  osg::Array* array = geometry->getColorArray();
  auto* colours = array != nullptr && array->getType() == osg::Array::Vec4ArrayType
                      ? static_cast<osg::Vec4Array*>(array)
                      : nullptr;
  if (colours != nullptr && colours->size() == 1 &&
      colours->getBinding() == osg::Array::BIND_OVERALL) {
    if ((*colours)[0] == colour) return;
    if (colours->referenceCount() == 1) {
      (*colours)[0] = colour;
      colours->dirty();
      // A display list compiled with the old colour is made again, as a new array would.
      geometry->dirtyGLObjects();
      return;
    }
  }
  osg::ref_ptr<osg::Vec4Array> fresh = new osg::Vec4Array;
  fresh->push_back(colour);
  geometry->setColorArray(fresh.get(), osg::Array::BIND_OVERALL);
}

}  // namespace scenorama::instruments::values
