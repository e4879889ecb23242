/*
 * Runs the ini access object over temporary files and checks the result code, the output text and
 * the reported message ids together. A file has to be opened in read or write mode before values
 * can pass through. Failures show in two ways: with a service present they come back as a result
 * code and a message, without one a read throws.
 */
#include "scenorama/scene/ini_access.h"

#include "kt/com/error.h"
#include "kt/host/host.h"
#include "scene_fixture.h"

namespace scenorama::scene::testing {
namespace {

using IniAccess = SceneTest;

// Section and key names ignore case, and the single byte F6 comes back as the UTF-8 pair C3 B6. A
// missing section or key gives S_FALSE and leaves the text alone, so a caller can put a default
// there first.
TEST_F(IniAccess, ReadsPresentAndMissingValues) {
  // "Körper" in Windows-1252.
  const std::string path = WriteFile("legacy.ini",
                                     "[Scene Settings]\r\nVERSION=3\r\n"
                                     "[MOVABLEBODY_1]\r\nName=K\xF6rper\r\n");
  VhCIniAccessObject ini;
  ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
  struct Case {
    const char* section;
    const char* key;
    HRESULT result;
    const char* text;
  } cases[] = {
      {"Scene Settings", "VERSION", S_OK, "3"},
      {"scene settings", "version", S_OK, "3"},
      {"MOVABLEBODY_1", "Name", S_OK, "K\xC3\xB6rper"},
      {"Scene Settings", "SplitterPosX", S_FALSE, "unchanged"},
      {"MOVABLEBODY_2", "Name", S_FALSE, "unchanged"},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(ini.ReadValue(c.section, c.key, text), c.result) << c.section << "/" << c.key;
    EXPECT_EQ(text, c.text) << c.section << "/" << c.key;
  }
  EXPECT_TRUE(TakeMessageIds().empty()) << "a missing key is not reported";
  // After Close nothing is read any more; the failed read is reported.
  EXPECT_EQ(ini.Close(), S_OK);
  std::string text = "unchanged";
  EXPECT_NE(ini.ReadValue("Scene Settings", "VERSION", text), S_OK);
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(TakeMessageIds(), (std::vector<std::int32_t>{494}));
}

TEST_F(IniAccess, OpenReportsAMissingFileAndModeZeroOpensNothing) {
  VhCIniAccessObject ini;
  const std::string missing = TempPath("missing.ini");
  EXPECT_TRUE(FAILED(ini.Open(missing, VhCIniAccessObject::kModeRead)));
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 491);
  EXPECT_EQ(messages[0].severity, 3) << "an error";
  EXPECT_EQ(messages[0].parameters.at(0), missing);
  EXPECT_FALSE(messages[0].parameters.at(1).empty()) << "the error text";
  // The same missing path succeeds with mode 0, since the file is not touched.
  EXPECT_EQ(ini.Open(missing, 0), S_OK) << "the service is created, no file is opened";
  EXPECT_TRUE(ini.HasService());
  EXPECT_TRUE(TakeMessageIds().empty());
}

// An object that was never opened throws, unlike a closed one, whose read returns a code and
// reports a message.
TEST_F(IniAccess, WithoutAServiceReadsRaise) {
  VhCIniAccessObject ini;
  std::string text;
  try {
    ini.ReadValue("A", "B", text);
    ADD_FAILURE() << "no error was raised";
  } catch (const kt::com::ComError& error) {
    EXPECT_EQ(error.hr(), E_POINTER);
  }
}

TEST_F(IniAccess, WritesGoThroughTheService) {
  const std::string path = TempPath("written.ini");
  {
    VhCIniAccessObject ini;
    ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeWrite), S_OK);
    EXPECT_EQ(ini.WriteValue("INSTRUMENT_1", "Name", "Speed", 1), S_OK);
    // A line break inside a key would split the entry in the file, so the write is refused and
    // reported.
    EXPECT_TRUE(FAILED(ini.WriteValue("INSTRUMENT_1", "Bad\nKey", "x", 1)));
    EXPECT_EQ(TakeMessageIds(), (std::vector<std::int32_t>{495}));
    // The writer is closed before the reader opens the same file.
    EXPECT_EQ(ini.Close(), S_OK);
  }
  VhCIniAccessObject reader;
  ASSERT_EQ(reader.Open(path, VhCIniAccessObject::kModeRead), S_OK);
  std::string text;
  EXPECT_EQ(reader.ReadValue("instrument_1", "NAME", text), S_OK);
  EXPECT_EQ(text, "Speed");
}

}  // namespace
}  // namespace scenorama::scene::testing
