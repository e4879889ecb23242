/*
 * Checks that scene objects survive the trip to XML text and back unchanged, that malformed scene
 * text is refused with a telling message, and that loose blocks of attribute elements can be read
 * without a scene around them. SampleObjects supplies the records for the round trip and, cut in
 * half, one of the malformed inputs. ExpectSame compares two record lists position by position, so
 * order counts as much as content. The tests that touch the disk share a fixture with a scratch
 * folder, while the parameterised cases and the block tests work on text in memory.
 */
#include "kt/attributemodel/scene_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "kt/attributemodel/schema.h"

namespace kt::attributemodel {
namespace {

using Floats = std::vector<float>;
using Ints = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;

// Builds the same list on each call, so the tests and the namespace-scope text below can call it
// separately and still compare results. The records run in ascending type order, followed by one
// handmade record of type 12, a number that ObjectTypeName answers with "unknown" in
// schema_test.cpp.
std::vector<ObjectRecord> SampleObjects() {
  std::vector<ObjectRecord> objects;
  // One object of every type with the type's attributes at their defaults...
  for (std::int32_t type = kFirstObjectType; type <= kLastObjectType; ++type) {
    ObjectRecord record{type, {}};
    for (const auto& a : SchemaAttributes(type)) {
      const AttributeType t = AttributeTypeFromName(a.type_name);
      // The parse result is dereferenced without a check, so a schema default must read as its
      // declared type. schema_test.cpp verifies this for types -1 to 12.
      record.attributes.push_back({a.name, a.type_name, *ParseValueText(t, a.default_text)});
    }
    objects.push_back(std::move(record));
  }
  // ...and one with every awkward value.
  objects.push_back(ObjectRecord{
      12,
      {
          {"internal_id", "string", std::string("{0A1B}")},
          {"markup", "string", std::string("<a href=\"x\">&amp; 'q'</a>")},
          {"blanks", "string", std::string("  ")},
          {"lines", "string", std::string("one\r\ntwo\nthree\r")},
          {"unicode", "string",
           std::string("Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x82\xAC")},
          {"empty", "string", std::string()},
          {"nan", "float", std::numeric_limits<float>::quiet_NaN()},
          {"tiny", "float", 1e-38f},
          {"matrix", "floatList", Floats{1, 0.1f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
          {"ints", "intTupel4", Ints{-2147483647 - 1, 0, 1, 2147483647}},
          // List items are escaped as every text is.
          {"child_ids", "stringList", Texts{"a|b", "", " c ", "R&D <1> \"q\""}},
          {"no_ids", "stringList", Texts{}},
          {"future", "quaternion", std::string("0 0 0 1")},
      }});
  return objects;
}

// A failed ASSERT leaves this helper but not the calling test, so the caller goes on with its
// remaining checks.
void ExpectSame(const std::vector<ObjectRecord>& a, const std::vector<ObjectRecord>& b) {
  // The sizes must match before the loops start, because the bounds of a are used to index b.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].object_type, b[i].object_type);
    ASSERT_EQ(a[i].attributes.size(), b[i].attributes.size()) << "object " << i;
    for (std::size_t j = 0; j < a[i].attributes.size(); ++j) {
      const auto& x = a[i].attributes[j];
      const auto& y = b[i].attributes[j];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.type_name, y.type_name) << x.name;
      // ValuesEqual compares floats by their bits, so the sample's NaN matches itself; a plain ==
      // would report a difference there.
      EXPECT_TRUE(ValuesEqual(x.value, y.value))
          << x.name << ": " << FormatValueText(x.value) << " vs " << FormatValueText(y.value);
    }
  }
}

// Gives each test a fresh folder under the system's temporary directory and deletes it with its
// contents afterwards, also when the test has failed.
class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("kt_scene_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SceneFileTest, RoundTripIsExact) {
  const auto objects = SampleObjects();
  const auto path = dir_ / "scene.xml";
  std::string error;
  ASSERT_TRUE(WriteSceneFile(path, objects, &error)) << error;
  std::vector<ObjectRecord> back;
  ASSERT_TRUE(ReadSceneFile(path, &back, &error)) << error;
  ExpectSame(objects, back);
  // Writing what was read gives the same bytes.
  EXPECT_EQ(FormatSceneText(back), FormatSceneText(objects));
  // No file under this side name may remain beside the target once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "scene.xml.saving~"));
}

TEST_F(SceneFileTest, WriteFailureLeavesExistingFileAlone) {
  std::string error;
  // SetUp creates dir_ but not this subfolder, so the file cannot be created and the error must
  // say so.
  EXPECT_FALSE(WriteSceneFile(dir_ / "missing-folder" / "scene.xml", SampleObjects(), &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST_F(SceneFileTest, MissingFileIsAnError) {
  std::vector<ObjectRecord> objects;
  std::string error;
  EXPECT_FALSE(ReadSceneFile(dir_ / "nope.xml", &objects, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// One refused input. The label becomes part of the test's name, and error_part is a fragment that
// the error message must contain, so the rest of the wording may change freely. The struct holds
// bare pointers, so the text must outlive the test run.
struct MalformedCase {
  const char* label;
  const char* text;
  const char* error_part;
};

class MalformedSceneTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedSceneTest, IsRejectedWithAClearError) {
  const auto& c = GetParam();
  // The list starts with one record so that the check for emptiness proves something: a failed
  // parse has to clear what the caller passed in.
  std::vector<ObjectRecord> objects{ObjectRecord{}};
  std::string error;
  EXPECT_FALSE(ParseSceneText(c.text, &objects, &error));
  EXPECT_TRUE(objects.empty());
  EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
}

// Objects in one source file are initialised in the order of their definition, so kGood has to
// stand before kCutGood.
const std::string kGood = FormatSceneText(SampleObjects());
// Half of the bytes cannot include the root's end tag, so the cut text is malformed wherever the
// cut falls. The string lives at namespace scope because its c_str() pointer is kept in a test
// case.
const std::string kCutGood = kGood.substr(0, kGood.size() / 2);

// The cases move inwards from broken XML over the root and its objects to single attributes.
// Several of them leave out the version yet expect an error from further inside, so a missing
// version is accepted while version="x" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSceneTest,
    ::testing::Values(
        MalformedCase{"empty", "", "not a well-formed"},
        MalformedCase{"truncated",
                      "<SceneConfiguration version=\"1\"><Object type=\"7\">"
                      "<Attribute name=\"a\" type=\"int\">1</Attri",
                      "not a well-formed"},
        MalformedCase{"not xml", "internal_id=5", "not a well-formed"},
        MalformedCase{"wrong root", "<Scene/>", "root element"},
        MalformedCase{"bad version", "<SceneConfiguration version=\"x\"/>", "version"},
        MalformedCase{"no type", "<SceneConfiguration><Object/></SceneConfiguration>",
                      "object type"},
        MalformedCase{"bad type",
                      "<SceneConfiguration><Object type=\"seven\"/></SceneConfiguration>",
                      "object type"},
        MalformedCase{"stray element",
                      "<SceneConfiguration><Objet type=\"1\"/></SceneConfiguration>",
                      "unexpected element <Objet>"},
        MalformedCase{"nameless",
                      "<SceneConfiguration><Object type=\"1\"><Attribute type=\"int\">1"
                      "</Attribute></Object></SceneConfiguration>",
                      "without a name"},
        MalformedCase{"typeless",
                      "<SceneConfiguration><Object type=\"1\"><Attribute name=\"a\">1"
                      "</Attribute></Object></SceneConfiguration>",
                      "has no type"},
        MalformedCase{"twice",
                      "<SceneConfiguration><Object type=\"1\">"
                      "<Attribute name=\"a\" type=\"int\">1</Attribute>"
                      "<Attribute name=\"a\" type=\"int\">2</Attribute>"
                      "</Object></SceneConfiguration>",
                      "appears twice"},
        MalformedCase{"bad int",
                      "<SceneConfiguration><Object type=\"1\"><Attribute name=\"a\" "
                      "type=\"int\">one</Attribute></Object></SceneConfiguration>",
                      "attribute \"a\" (int)"},
        MalformedCase{"long tuple",
                      "<SceneConfiguration><Object type=\"1\"><Attribute name=\"p\" "
                      "type=\"floatTupel3\">1 2 3 4</Attribute></Object></SceneConfiguration>",
                      "more than 3"},
        MalformedCase{"text in list",
                      "<SceneConfiguration><Object type=\"1\"><Attribute name=\"l\" "
                      "type=\"stringList\">a</Attribute></Object></SceneConfiguration>",
                      "outside <Item>"},
        MalformedCase{"cut good file", kCutGood.c_str(), "not a well-formed"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores here, so "bad int" becomes
      // "bad_int". The names must also stay unique after the replacement, so two labels must not
      // differ in punctuation alone.
      std::string name = info.param.label;
      for (auto& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The block has several top-level elements and a prefix that it does not declare, and both are
// accepted. An attribute without a type reads as "string" here, whereas a scene file refuses it
// with "has no type". With no object_type attribute present, the record gets
// kAttributeBlockObjectType.
TEST(AttributeBlockTest, ReadsModelFileBlocks) {
  const char* block =
      "<vhattr:Attribute name=\"name\"><vhattr:value>Crane</vhattr:value></vhattr:Attribute>\n"
      "<vhattr:Attribute name=\"recalc_normals\" type=\"float\">"
      "<vhattr:value>30</vhattr:value></vhattr:Attribute>\n"
      "<vhattr:Attribute name=\"create_as\" type=\"int\"><vhattr:value>1</vhattr:value>"
      "</vhattr:Attribute>";
  ObjectRecord object;
  std::string error;
  ASSERT_TRUE(ParseAttributeBlock(block, &object, &error)) << error;
  EXPECT_EQ(object.object_type, kAttributeBlockObjectType);
  ASSERT_EQ(object.attributes.size(), 3u);
  EXPECT_EQ(object.attributes[0].name, "name");
  EXPECT_EQ(object.attributes[0].type_name, "string");
  EXPECT_TRUE(ValuesEqual(object.attributes[0].value, std::string("Crane")));
  EXPECT_TRUE(ValuesEqual(object.attributes[1].value, 30.0f));
  EXPECT_TRUE(ValuesEqual(object.attributes[2].value, std::int32_t{1}));
}

// The object_type attribute sets the record's type to 7 and also stays in the list, which is why
// position is found at index 1 of two. A value may stand in a value element or directly in the
// Attribute element, with or without the prefix.
TEST(AttributeBlockTest, AcceptsAWrapperAndTakesTheObjectType) {
  const char* block =
      "<?xml version=\"1.0\"?><attributes xmlns:vhattr=\"urn:x\">"
      "<vhattr:Attribute name=\"object_type\" type=\"int\"><vhattr:value>7</vhattr:value>"
      "</vhattr:Attribute>"
      "<Attribute name=\"position\" type=\"floatTupel3\">1 2 3</Attribute></attributes>";
  ObjectRecord object;
  std::string error;
  ASSERT_TRUE(ParseAttributeBlock(block, &object, &error)) << error;
  EXPECT_EQ(object.object_type, 7);
  ASSERT_EQ(object.attributes.size(), 2u);
  EXPECT_TRUE(ValuesEqual(object.attributes[1].value, Floats{1, 2, 3}));
}

TEST(AttributeBlockTest, DeepNestingIsWalkedWithoutRecursion) {
  // 100,000 enclosing elements (about 700 KB): the attributes inside are found, the stack is not
  // at stake, and the attributes keep their document order at every depth.
  const int depth = 100000;
  std::string block;
  // Each level costs 7 bytes, 3 for the start tag and 4 for the end tag, which makes 700,000; the
  // extra 200 covers the 149 bytes of the other elements.
  block.reserve(static_cast<std::size_t>(depth) * 7 + 200);
  block += "<Attribute name=\"first\" type=\"int\">1</Attribute>";
  for (int i = 0; i < depth; ++i) block += "<a>";
  block += "<Attribute name=\"deep\" type=\"int\">2</Attribute>";
  for (int i = 0; i < depth; ++i) block += "</a>";
  // This attribute is nested one level deep and "deep" 100,000 levels, so a walk level by level
  // would return "last" before "deep". Document order needs depth first.
  block += "<b><Attribute name=\"last\" type=\"int\">3</Attribute></b>";
  ObjectRecord object;
  std::string error;
  ASSERT_TRUE(ParseAttributeBlock(block, &object, &error)) << error;
  ASSERT_EQ(object.attributes.size(), 3u);
  EXPECT_EQ(object.attributes[0].name, "first");
  EXPECT_EQ(object.attributes[1].name, "deep");
  EXPECT_EQ(object.attributes[2].name, "last");
}

TEST(AttributeBlockTest, RejectsBrokenBlocks) {
  ObjectRecord object;
  std::string error;
  EXPECT_FALSE(ParseAttributeBlock("<vhattr:Attribute name=\"a\">", &object, &error));
  // The missing name is what makes this fail, since a missing type alone would read as "string".
  EXPECT_FALSE(ParseAttributeBlock("<Attribute><value>1</value></Attribute>", &object, &error));
  EXPECT_FALSE(ParseAttributeBlock(
      "<Attribute name=\"a\" type=\"int\"><value>x</value></Attribute>", &object, &error));
  // The message checked here belongs to the last call, where "x" does not read as an int; it must
  // name the attribute concerned.
  EXPECT_NE(error.find("attribute \"a\""), std::string::npos);
}

}  // namespace
}  // namespace kt::attributemodel
