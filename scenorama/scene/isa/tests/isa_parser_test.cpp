// The ISA scene parser: patterns, nesting, fields and the edge cases of the line rules.
#include "scenorama/scene/isa_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <locale>

namespace {

// A site with a house (a door inside it), a car and a lamp named on a line with both braces.
const char* const kScene[] = {
    "#VRML V2.0 utf8",
    "translation 9 9 9",
    "DEF World$1_object_site_ Group {",
    "  children [",
    "    DEF House Transform {",
    "      _object_name_ \"House\"",
    "      info \"_params_ _url_=%Customer_Objects%\\house.WRL\"",
    "      translation 1 2 3",
    "      rotation 0 0 1 1.5",
    "      scale 2 3 4",
    "      scaleOrientation 0 1 0 0.5",
    "      center 0.5 0 -0.25",
    "      children [",
    "        DEF Door Transform {",
    "          _object_name_ \"Door\"",
    "          translation 1 2 3 4",
    "        }",
    "      ]",
    "    }",
    "    DEF Car Transform {",
    "      _object_name_ \"car_MOV1\"",
    "      translation 0 x 1",
    "    }",
    "  ]",
    "}",
};

std::vector<std::string> Lines() { return {std::begin(kScene), std::end(kScene)}; }

// Runs the whole sample through the parser and checks records, order and progress calls. The depth
// is 1 after the site line, 2 inside House and 3 inside Door; square brackets do not count.
TEST(IsaParser, ObjectsTheirParentsAndFields) {
  VhTIsaSceneObjectList list;
  std::int32_t count = -1;
  int steps = 0;
  ASSERT_TRUE(ParseIsaSceneLines(Lines(), list,
                                 {[&](std::int32_t n) { count = n; }, [&] { ++steps; }}));
  // The sample has 25 lines and the site line is the third, so 25 - 2 = 23 remain, the site line
  // included.
  EXPECT_EQ(count, 23);  // from the site line to the end
  EXPECT_EQ(steps, 23);
  // Fatal on a mismatch, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->name, "House");
  EXPECT_EQ(list[1]->name, "Door");
  EXPECT_EQ(list[2]->name, "car_MOV1");

  const VhTIsaSceneObject& house = *list[0];
  EXPECT_EQ(house.parentName, "Root");
  EXPECT_EQ(house.modelFile, "%Customer_Objects%\\house.WRL");  // the url pattern ignores case
  ASSERT_TRUE(house.translationPresent);
  EXPECT_EQ(house.translation, (std::array<float, 3>{1, 2, 3}));
  ASSERT_TRUE(house.rotationPresent);
  EXPECT_EQ(house.rotation, (std::array<float, 4>{0, 0, 1, 1.5f}));
  ASSERT_TRUE(house.scalePresent);
  // The scaleOrientation line that follows in the sample does not overwrite these values: the
  // scale pattern wants a blank straight after its keyword.
  EXPECT_EQ(house.scale, (std::array<float, 3>{2, 3, 4}));
  ASSERT_TRUE(house.scaleOrientationPresent);
  EXPECT_EQ(house.scaleOrientation, (std::array<float, 4>{0, 1, 0, 0.5f}));
  ASSERT_TRUE(house.centerPresent);
  EXPECT_EQ(house.center, (std::array<float, 3>{0.5f, 0, -0.25f}));

  const VhTIsaSceneObject& door = *list[1];
  EXPECT_EQ(door.parentName, "House");
  // Greedy captures: the first takes "1 2", of which the number 1 is read.
  ASSERT_TRUE(door.translationPresent);
  EXPECT_EQ(door.translation, (std::array<float, 3>{1, 3, 4}));
  EXPECT_FALSE(door.rotationPresent);

  const VhTIsaSceneObject& car = *list[2];
  EXPECT_EQ(car.parentName, "Root");  // the house was popped by its closing brace
  // The captures are "0", "x" and "1"; the 0 was readable but is dropped with the rest.
  EXPECT_FALSE(car.translationPresent) << "a capture without a number leaves the field absent";
  EXPECT_TRUE(car.modelFile.empty());
}

struct LineCase {
  const char* what;
  std::vector<std::string> lines;
  bool site;
  std::vector<std::pair<std::string, std::string>> objects;  // name, parent
};

class IsaParserLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(IsaParserLines, GiveTheRecords) {
  const LineCase& c = GetParam();
  VhTIsaSceneObjectList list;
  EXPECT_EQ(ParseIsaSceneLines(c.lines, list), c.site) << c.what;
  // Collecting pairs first compares count, order, names and parents in one go, and also shows that
  // nothing is appended when there is no site line.
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& record : list) got.emplace_back(record->name, record->parentName);
  EXPECT_EQ(got, c.objects) << c.what;
}

// In the row with both braces on a line, A is pushed at depth 2; "{ }" goes to 3 and back to 2,
// which pops nothing, so B becomes A's child and C becomes B's. The next "}" gives depth 1 and
// pops C alone, leaving B as D's parent. In the row with surplus closing lines the first "}" gives
// -1 and pops Root; A is then pushed at -2 and popped at -3, so B finds an empty stack again.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, IsaParserLines,
    ::testing::Values(
        LineCase{"spaces before DEF: no site",
                 {"  DEF A$1_object_site_ Group {", "_object_name_ \"A\""}, false, {}},
        LineCase{"no lines", {}, false, {}},
        LineCase{"a space after the closing quote names nothing",
                 {"DEF A$1_object_site_ Group {", "_object_name_ \"A\" "}, true, {}},
        LineCase{"the name between the last two quotes",
                 {"DEF A$1_object_site_ Group {", "x _object_name_ \"q\" \"B\""}, true,
                 {{"B", "Root"}}},
        LineCase{"both braces keep the depth; the object is pushed at that depth",
                 {"DEF S$1_object_site_ {", "DEF A {", "_object_name_ \"A\"",
                  "{ } _object_name_ \"B\"", "_object_name_ \"C\"", "}",
                  "_object_name_ \"D\""},
                 true,
                 {{"A", "Root"}, {"B", "A"}, {"C", "B"}, {"D", "B"}}},
        LineCase{"a closing line pops one entry only",
                 {"DEF S$1_object_site_ {", "{", "_object_name_ \"A\"", "_object_name_ \"B\"",
                  "}", "_object_name_ \"C\""},
                 true,
                 {{"A", "Root"}, {"B", "A"}, {"C", "A"}}},
        LineCase{"more closing than opening lines: an empty stack gives Root",
                 {"DEF S$1_object_site_ x", "}", "}", "_object_name_ \"A\"", "}", "}",
                  "_object_name_ \"B\""},
                 true,
                 {{"A", "Root"}, {"B", "Root"}}},
        LineCase{"fields before the first name are ignored",
                 {"DEF S$1_object_site_ {", "translation 1 2 3", "_object_name_ \"A\""}, true,
                 {{"A", "Root"}}}));

// The table above compares names and parents only, so the flag needs its own test: the translation
// line comes before any record exists and must not be held over for A.
TEST(IsaParser, FieldsBeforeTheFirstNameAreNotKept) {
  VhTIsaSceneObjectList list;
  ASSERT_TRUE(ParseIsaSceneLines(
      {"DEF S$1_object_site_ {", "translation 1 2 3", "_object_name_ \"A\""}, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0]->translationPresent);
}

TEST(IsaParser, FloatTextIsReadWithoutTheLocale) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  // Failing rows expect 7, the preset value, which shows that `out` is left alone. "0,5" reads as
  // 0 because the comma ends the number.
  const Case cases[] = {{"1.5", true, 1.5f},   {"  -2e1 rest", true, -20.0f}, {"x", false, 7.0f},
                        {"", false, 7.0f},     {"0,5", true, 0.0f},          {".25", true, 0.25f}};
  std::locale::global(std::locale("C"));
  for (const Case& c : cases) {
    float value = 7.0f;
    EXPECT_EQ(ParseFloatText(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// Writes the sample with both kinds of line end and expects identical lines from each; comparing
// with Lines() also shows that the final line end adds no empty line.
TEST(IsaParser, CarriageReturnsAreDroppedWhenReading) {
  // A folder of this process: a test run beside it (another build's) has its own.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kt_isa_parser_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto lf = dir / "lf.wrl";
  const auto crlf = dir / "crlf.wrl";
  std::string lf_text;
  std::string crlf_text;
  for (const char* line : kScene) {
    lf_text += std::string(line) + "\n";
    crlf_text += std::string(line) + "\r\n";
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read; binary mode keeps the line ends as written.
  std::ofstream(lf, std::ios::binary) << lf_text;
  std::ofstream(crlf, std::ios::binary) << crlf_text;
  for (const auto& path : {lf, crlf}) {
    bool readable = false;
    const auto lines = ReadIsaSceneLines(path.string(), &readable);
    EXPECT_TRUE(readable);
    EXPECT_EQ(lines, Lines()) << path;
    VhTIsaSceneObjectList list;
    ASSERT_TRUE(ParseIsaSceneLines(lines, list));
    EXPECT_EQ(list.size(), 3u) << path;
  }
  // Starts as true so that the false expected below must come from the call.
  bool readable = true;
  EXPECT_TRUE(ReadIsaSceneLines((dir / "missing.wrl").string(), &readable).empty());
  EXPECT_FALSE(readable);
  std::filesystem::remove_all(dir);
}

// Whether the matcher copes with these lines or gives up is left open; the test asks only that the
// parse returns true and keeps the one record. The 100000 braces raise the depth by one at most.
TEST(IsaParser, LongLinesEndAndAreDropped) {
  // A long line of numbers (a flattened point list) must neither hang nor throw.
  std::string numbers = "translation";
  for (int i = 0; i < 20000; ++i) numbers += " 1.5";
  VhTIsaSceneObjectList list;
  ASSERT_TRUE(ParseIsaSceneLines(
      {"DEF S$1_object_site_ {", "_object_name_ \"A\"", numbers, std::string(100000, '{')}, list));
  ASSERT_EQ(list.size(), 1u);
}

}  // namespace
