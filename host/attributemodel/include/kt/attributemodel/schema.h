// The attributes the model gives a new object of each object type.
//
// An object created from the key of NewObjectId(type) carries these attributes, in this order,
// with their default texts: every attribute that the scene objects, views, tracks and
// instruments write without creating it first. Attributes that the writers create themselves
// when missing ("dye_enabled", "center", "cloned_from", ...) are not listed here.
#pragma once

#include <cstdint>
#include <span>

namespace kt::attributemodel {

// Object types as the scene objects use them (the integer attribute "object_type").
enum class ObjectType : std::int32_t {
  kAtmospherics = 0,
  kWindowLayout = 1,
  kRenderSettings = 2,
  kView = 3,
  kInstrument = 4,
  kObserver = 5,
  kStaticBody = 6,
  kMovableBody = 7,
  kTrack = 8,
  kFreeObserver = 9,
};
inline constexpr std::int32_t kFirstObjectType = 0;
inline constexpr std::int32_t kLastObjectType = 9;

struct SchemaAttribute {
  const char* name;
  const char* type_name;
  const char* default_text;
};

// The attributes of a type, in creation order. Every type, also one outside 0-9, starts with
// "internal_id", "name" and "object_type" (whose default text is the type number, which the
// model fills in).
std::span<const SchemaAttribute> SchemaAttributes(std::int32_t object_type);

// A short English name of the type ("movable body"); "unknown" outside 0-9.
const char* ObjectTypeName(std::int32_t object_type);

}  // namespace kt::attributemodel
