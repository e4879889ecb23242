/*
 * Pins down the attribute lists that the schema gives for the object types. One test walks a range
 * of types and checks rules that hold for each list: the same three leading attributes, unique
 * names, known type names and readable defaults. Another uses Has to look up selected attributes
 * that must be present with an exact type, and a few that must not be there.
 */
#include "kt/attributemodel/schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kt/attributemodel/value.h"

namespace kt::attributemodel {
namespace {

// The first entry with the name decides, which is enough because names are unique within a type.
// False means that the name is absent or has another type.
bool Has(std::int32_t type, const std::string& name, const std::string& type_name) {
  for (const auto& a : SchemaAttributes(type))
    if (name == a.name) return type_name == a.type_name;
  return false;
}

TEST(SchemaTest, EveryTypeStartsWithTheCommonAttributesAndHasValidDefaults) {
  for (std::int32_t type = -1; type <= 12; ++type) {
    const auto attributes = SchemaAttributes(type);
    // Stops the test before the three fixed positions are read from a shorter list.
    ASSERT_GE(attributes.size(), 3u);
    EXPECT_STREQ(attributes[0].name, "internal_id");
    EXPECT_STREQ(attributes[1].name, "name");
    EXPECT_STREQ(attributes[2].name, "object_type");
    std::set<std::string> names;
    for (const auto& a : attributes) {
      // insert reports false in second for a name already in the set, so a duplicate fails here.
      EXPECT_TRUE(names.insert(a.name).second) << type << " " << a.name;
      const AttributeType t = AttributeTypeFromName(a.type_name);
      // An unknown type name maps to kOpaque, which accepts plain text, so a misspelt type could
      // slip through the parse check below.
      EXPECT_NE(t, AttributeType::kOpaque) << a.type_name;
      std::string error;
      EXPECT_TRUE(ParseValueText(t, a.default_text, &error)) << a.name << ": " << error;
    }
  }
}

TEST(SchemaTest, CarriesWhatTheSceneObjectsWriteWithoutCreating) {
  struct Expect {
    std::int32_t type;
    const char* name;
    const char* type_name;
  };
  for (const Expect& e : {Expect{0, "mode", "int"},
                          Expect{0, "sunlight_direction", "floatTupel2"},
                          Expect{0, "rain_color", "intTupel4"},
                          Expect{0, "fog_range", "float"},
                          Expect{1, "splitter_position", "floatTupel2"},
                          Expect{2, "global_render_mode", "int"},
                          Expect{3, "view_pos", "int"},
                          Expect{3, "view_angle", "float"},
                          Expect{3, "observer", "string"},
                          Expect{4, "decimal_format", "intTupel2"},
                          Expect{4, "instrument_color", "intTupel3"},
                          Expect{4, "scale_range", "floatTupel2"},
                          Expect{5, "translation", "floatTupel3"},
                          Expect{6, "scale_orient", "floatTupel3"},
                          Expect{6, "parent_object_id", "string"},
                          Expect{7, "transparency", "float"},
                          Expect{7, "render_mode", "int"},
                          Expect{8, "time_offset", "float"},
                          Expect{8, "buffer_empty", "int"},
                          Expect{9, "orientation", "floatTupel3"}}) {
    EXPECT_TRUE(Has(e.type, e.name, e.type_name)) << e.type << " " << e.name;
  }
  // Created by the writers themselves when missing, so not part of a new object.
  EXPECT_FALSE(Has(7, "dye_enabled", "int"));
  EXPECT_FALSE(Has(7, "track_id", "int"));
  // Type 5 holds its three floats under "translation", as the table above requires.
  EXPECT_FALSE(Has(5, "position", "floatTupel3"));
  EXPECT_FALSE(Has(4, "font_size", "int"));
}

TEST(SchemaTest, TypeNames) {
  EXPECT_STREQ(ObjectTypeName(7), "movable body");
  // A number without a name gives a fixed text, not a null pointer.
  EXPECT_STREQ(ObjectTypeName(12), "unknown");
}

}  // namespace
}  // namespace kt::attributemodel
