// The example scene that the demo opens is a valid scene configuration file in canonical form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "kt/attributemodel/scene_file.h"
#include "kt/attributemodel/schema.h"

namespace kt::attributemodel {
namespace {

// KT_SOURCE_DIR, when set, is the root of the source tree. Otherwise the root is three levels
// above this test's directory, which needs a __FILE__ path that is valid where the test runs.
std::filesystem::path ExampleScene() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::filesystem::path root =
      source != nullptr ? std::filesystem::path(source)
                        : std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "..";
  return root / "examples" / "scenes" / "demo.xml";
}

TEST(ExampleSceneTest, HasEveryObjectTypeWithItsSchemaAndIsCanonical) {
  std::vector<ObjectRecord> objects;
  std::string error;
  ASSERT_TRUE(ReadSceneFile(ExampleScene(), &objects, &error)) << error;
  std::set<std::int32_t> types;
  std::set<std::string> ids;
  for (const auto& object : objects) {
    types.insert(object.object_type);
    std::set<std::string> names;
    for (const auto& a : object.attributes) {
      names.insert(a.name);
      // insert answers false for an id that is already in the set, so two objects with the same
      // internal_id fail here.
      if (a.name == "internal_id") {
        EXPECT_TRUE(ids.insert(std::get<std::string>(a.value)).second);
      }
    }
    for (const auto& a : SchemaAttributes(object.object_type)) {
      EXPECT_TRUE(names.count(a.name)) << object.object_type << " lacks " << a.name;
    }
  }
  for (std::int32_t type = kFirstObjectType; type <= kLastObjectType; ++type) {
    EXPECT_TRUE(types.count(type)) << "no object of type " << type;
  }
  EXPECT_TRUE(ids.count("render_settings"));
  EXPECT_TRUE(ids.count("Window_Layout"));

  // Binary mode keeps the line ends as they are on disk: the objects, formatted again, must give
  // the file's exact bytes, its order and spacing included.
  std::ifstream in(ExampleScene(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(FormatSceneText(objects), text.str());
}

}  // namespace
}  // namespace kt::attributemodel
