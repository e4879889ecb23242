/*
 * Shows one section of the built-in user guide as plain text in a dialog, chosen by a help topic
 * number. The guide is split at its "## " headings, and the first section with a marker comment
 * naming the topic is stripped of its markup and presented. When no section names the topic, the
 * guide's first section is shown instead. A single window serves all requests: closing it only
 * hides it, and the next request fills it again.
 */
#include "help_window.h"

#include <memory>
#include <sstream>
#include <vector>

#include "kt/base/text.h"
#include "kt/ui/dialog.h"
#include "kt/ui/draw.h"
#include "kt/ui/window.h"
#include "user_guide_text.h"

namespace kt::app {
namespace {

constexpr std::int32_t kGuideText = 100;

struct RawSection {
  std::string title;
  std::vector<std::string> lines;
};

// Text before the first heading belongs to no section and is dropped. Deeper headings such as "###
// " do not match the prefix and stay in the body.
std::vector<RawSection> Sections(const std::string& guide) {
  std::vector<RawSection> sections;
  std::istringstream in(guide);
  std::string line;
  while (std::getline(in, line)) {
    // With CR LF line ends getline leaves the CR, which would otherwise end up in titles and
    // before the line ends added later.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("## ", 0) == 0) {
      sections.push_back({line.substr(3), {}});
    } else if (!sections.empty()) {
      sections.back().lines.push_back(line);
    }
  }
  return sections;
}

// For "<!-- help: 101 205 -->" the list is " 101 205 ", split at the spaces and compared as
// numbers, so topic 205 matches and topic 20 does not. Only the first marker of a line is read;
// without a closing "-->" the list runs to the end of the line.
bool NamesTopic(const std::string& line, std::uint32_t topic) {
  const std::string mark = "<!-- help:";
  const std::size_t at = line.find(mark);
  if (at == std::string::npos) return false;
  const std::size_t end = line.find("-->", at);
  const std::string list = line.substr(
      at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
  for (const std::string& word : kt::Split(list, ' ')) {
    if (kt::ParseInt64(kt::Trim(word)) == static_cast<std::int64_t>(topic)) return true;
  }
  return false;
}

GuideSection AsPlainText(const RawSection& raw) {
  GuideSection section;
  section.title = raw.title;
  std::string text;
  bool blank = true;  // no blank lines at the start, none doubled
  for (std::string line : raw.lines) {
    // The whole line goes, along with other text on it. The blank flag is left alone, so blank
    // lines on both sides of a dropped picture become one.
    if (line.find("<!-- help:") != std::string::npos || line.rfind("![", 0) == 0) continue;
    // Emphasis marks and code quotes are markup, not text.
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Both asterisks are skipped, one here and one by the loop. A single asterisk stays in the
      // text.
      if (line.compare(i, 2, "**") == 0) {
        ++i;
        continue;
      }
      if (line[i] == '`') continue;
      plain += line[i];
    }
    // Tested after the marks are gone, since a line of marks alone also turns blank.
    const bool is_blank = kt::Trim(plain).empty();
    if (is_blank && blank) continue;
    text += plain + "\r\n";
    blank = is_blank;
  }
  // Cuts trailing blank lines but keeps the last line's own end: "a\r\n\r\n" becomes "a\r\n".
  const auto ends_blank = [&text] {
    return text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0;
  };
  while (ends_blank()) text.resize(text.size() - 2);
  section.text = text;
  return section;
}

class HelpWindow final : public kt::ui::Dialog {
 public:
  HelpWindow() {
    kt::ui::DialogLayout layout;
    layout.caption = "Kinetra Help";
    layout.style = kt::ui::WS_POPUP | kt::ui::WS_CAPTION | kt::ui::WS_SYSMENU;
    const int width = 560, height = 420, margin = 8;
    // The button follows the font and the text box gets the rest. At a font height of 16 the
    // button is 26 high and starts at 386, and the text ends at 378, one margin above.
    const int button_height = kt::ui::GetFontMetrics().height + 10;
    layout.rect = {0, 0, width, height};
    layout.Add(kGuideText, "Edit", "",
               kt::ui::WS_VISIBLE | kt::ui::WS_TABSTOP | kt::ui::WS_BORDER | kt::ui::WS_VSCROLL |
                   kt::ui::ES_MULTILINE | kt::ui::ES_READONLY | kt::ui::ES_AUTOVSCROLL,
               {margin, margin, width - margin, height - 2 * margin - button_height});
    layout.Add(kt::ui::IDOK, "Button", "Close",
               kt::ui::WS_VISIBLE | kt::ui::WS_TABSTOP | kt::ui::BS_DEFPUSHBUTTON,
               kt::ui::Rect::FromSize(width - margin - 80, height - margin - button_height, 80,
                                      button_height));
    SetTemplate(layout);
  }
  void Present(const GuideSection& section, kt::ui::Handle owner) {
    kt::ui::Window* parent = kt::ui::Window::FromHandle(owner);
    // The parent counts only when the window is created; later calls with another owner just
    // centre the existing window on it.
    if (!IsWindow() && !CreateModeless(0, parent)) return;
    SetWindowText("Kinetra Help - " + section.title);
    SetDlgItemText(kGuideText, section.text);
    CenterWindow(owner);
    ShowWindow(kt::ui::SW_SHOW);
    BringWindowToTop();
  }
  // Close and Escape hide the window; the next help request shows it again.
  void OnOK() override { ShowWindow(kt::ui::SW_HIDE); }
  void OnCancel() override { ShowWindow(kt::ui::SW_HIDE); }
};

}  // namespace

// If several sections name the topic, the first in the guide wins.
std::optional<GuideSection> FindGuideSection(const std::string& guide, std::uint32_t topic) {
  for (const RawSection& raw : Sections(guide)) {
    for (const std::string& line : raw.lines) {
      if (NamesTopic(line, topic)) return AsPlainText(raw);
    }
  }
  return std::nullopt;
}

std::optional<GuideSection> FirstGuideSection(const std::string& guide) {
  const std::vector<RawSection> sections = Sections(guide);
  if (sections.empty()) return std::nullopt;
  return AsPlainText(sections.front());
}

const std::string& UserGuideText() {
  static const std::string text(kUserGuideText);
  return text;
}

// False does not mean that nothing was shown: it is also returned when the first section stood in
// for an unknown topic.
bool ShowHelpWindow(std::uint32_t topic, kt::ui::Handle owner) {
  std::optional<GuideSection> section = FindGuideSection(UserGuideText(), topic);
  const bool found = section.has_value();
  if (!section) section = FirstGuideSection(UserGuideText());
  if (!section) return false;
  // Made at the first request that has a section to show, and kept until the process ends.
  static auto* window = new HelpWindow;
  window->Present(*section, owner != 0 ? owner : kt::ui::GetMainWindow());
  return found;
}

}  // namespace kt::app
