// The program's help: the section of the user guide (docs/user-guide.md, built into the program)
// that a window's help topic names, shown in a window of the program. A section names the topics
// it explains on a line "<!-- help: 6204 6541 -->" (invisible where the guide is read as a page).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kt/ui/types.h"

namespace kt::app {

struct GuideSection {
  std::string title;  // the heading's text ("6. Change bodies and the atmospherics")
  std::string text;   // its paragraphs, as plain text (pictures and help lines left out)
};

// The section whose help line names the topic; nullopt when none does.
std::optional<GuideSection> FindGuideSection(const std::string& guide, std::uint32_t topic);
// The guide's first section (what help shows for a topic no section names).
std::optional<GuideSection> FirstGuideSection(const std::string& guide);

// The user guide the program was built with.
const std::string& UserGuideText();

// Shows the topic's section in the help window ("Kinetra Help - <title>"), one window reused,
// raised and centred on `owner` (the main window when 0). False when no section names the topic
// (the guide's first section is shown then).
bool ShowHelpWindow(std::uint32_t topic, kt::ui::Handle owner);

}  // namespace kt::app
