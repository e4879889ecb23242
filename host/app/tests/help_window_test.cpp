// The help: the user guide's section that a window's help topic names, as plain text; every
// help topic of the program's dialogs is named by a section of the guide built in.
#include "help_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr char kGuide[] =
    "# Guide\n"
    "\n"
    "Intro.\n"
    "\n"
    "## 1. Start\n"
    "\n"
    "Run **kinetra** with `--seconds`.\n"
    "\n"
    "![a picture](images/start.png)\n"
    "\n"
    "## 2. Bodies\n"
    "<!-- help: 6204 6541 -->\n"
    "\n"
    "A body's dialog.\n"
    "\n"
    "\n"
    "Its box.\n"
    "\n"
    "## 3. Video\n"
    "<!-- help: 6623-->\n"
    "Export.\n";

TEST(HelpWindow, TheTopicsSectionIsFoundAsPlainText) {
  struct Case {
    std::uint32_t topic;
    const char* title;  // null: no section names the topic
    const char* text;
  };
  const Case cases[] = {
      {6204, "2. Bodies", "A body's dialog.\r\n\r\nIts box.\r\n"},
      {6541, "2. Bodies", "A body's dialog.\r\n\r\nIts box.\r\n"},
      {6623, "3. Video", "Export.\r\n"},
      {620, nullptr, nullptr},
      {6224, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<kt::app::GuideSection> section = kt::app::FindGuideSection(kGuide, c.topic);
    if (c.title == nullptr) {
      EXPECT_FALSE(section.has_value()) << c.topic;
      continue;
    }
    ASSERT_TRUE(section.has_value()) << c.topic;
    EXPECT_EQ(section->title, c.title);
    EXPECT_EQ(section->text, c.text);
  }
  const std::optional<kt::app::GuideSection> first = kt::app::FirstGuideSection(kGuide);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->title, "1. Start");
  EXPECT_EQ(first->text, "Run kinetra with --seconds.\r\n") << "markup and pictures left out";
  EXPECT_FALSE(kt::app::FirstGuideSection("no sections\n").has_value());
}

// The Help buttons' topics (the dialogs' and sheets' templates) each have their section.
TEST(HelpWindow, TheBuiltInGuideExplainsEveryWindowWithAHelpButton) {
  for (std::uint32_t topic : {6204u, 6541u, 6201u, 6566u, 6684u, 6224u, 6214u, 6677u, 6222u, 6567u,
                              6568u, 6623u, 6205u, 6206u}) {
    EXPECT_TRUE(kt::app::FindGuideSection(kt::app::UserGuideText(), topic).has_value()) << topic;
  }
}

}  // namespace
