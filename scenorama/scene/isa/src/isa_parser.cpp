/*
 * Turns the text of an ISA scene file into a flat list of records, in which nesting survives only
 * as each record's parent name. ReadIsaSceneLines loads the lines; ParseIsaSceneLines walks them
 * once from the site line on, keeping the brace depth, a parent stack and a pointer to the newest
 * record. Within a line the order counts: braces first, then the name, then the fields, so a name
 * line sees the updated depth. Numeric captures pass through TakeValues and ParseFloatText.
 */
#include "scenorama/scene/isa_parser.h"

#include <boost/regex.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "kt/base/text.h"

namespace {

// The patterns, in the order every line is tested.
struct Patterns {
  boost::regex open{R"(.*\{.*)"};
  boost::regex close{R"(.*\}.*)"};
  boost::regex name{R"((.*_object_name_).*\"(.*)\")"};
  boost::regex url{R"((.*_params_.*_url_=)(.*.wrl).*)", boost::regex::perl | boost::regex::icase};
  boost::regex translation{R"((.*translation) +(.*\b) +(.*\b) +(.*\b).*)"};
  boost::regex rotation{R"((.*rotation) +(.*\b) +(.*\b) +(.*\b) +(.*\b).*)"};
  // The blank required straight after the keyword keeps a scaleOrientation line from matching
  // here.
  boost::regex scale{R"((.*scale) +(.*\b) +(.*\b) +(.*\b).*)"};
  boost::regex scaleOrientation{R"((.*scaleOrientation) +(.*\b) +(.*\b) +(.*\b) +(.*\b).*)"};
  boost::regex center{R"((.*center) +(.*\b) +(.*\b) +(.*\b).*)"};
  boost::regex site{R"((DEF.*\$).+(_object_site_).*)"};
};

// A whole-line match; a line the matcher gives up on (too complex) does not match.
bool Match(const std::string& line, const boost::regex& pattern, boost::smatch& match) {
  try {
    return boost::regex_match(line, match, pattern);
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool Match(const std::string& line, const boost::regex& pattern) {
  boost::smatch ignored;
  return Match(line, pattern, ignored);
}

// The captures 2 ... N + 1 as numbers into `values`, with the flag set; nothing changes unless
// every capture begins with a number.
template <std::size_t N>
void TakeValues(const boost::smatch& match, std::array<float, N>& values, std::uint8_t& present) {
  std::array<float, N> read{};
  for (std::size_t i = 0; i < N; ++i) {
    // Capture 0 is the whole line and 1 the keyword, hence the + 2. With "0 x 1" the 0 is read, x
    // fails, and the record keeps its old values because only the local copy was written.
    if (!ParseFloatText(match[static_cast<int>(i) + 2].str(), read[i])) return;
  }
  values = read;
  present = 1;
}

}  // namespace

bool ParseFloatText(const std::string& text, float& out) {
  std::size_t consumed = 0;
  const double value = kt::ParseDoublePrefix(text, &consumed);
  if (consumed == 0) return false;
  // Beyond the float range the value becomes an infinity, which the importer refuses.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    const float infinity = std::numeric_limits<float>::infinity();
    out = value > 0 ? infinity : -infinity;
  } else {
    // NaN and infinities come here too, as isfinite is false for them; a finite value beyond the
    // float range must not, since that cast is undefined.
    out = static_cast<float>(value);
  }
  return true;
}

std::vector<std::string> ReadIsaSceneLines(const std::string& path, bool* readable) {
  std::vector<std::string> lines;
  // Only a regular file: opening a FIFO or a device would block for good.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    if (readable != nullptr) *readable = false;
    return lines;
  }
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (readable != nullptr) *readable = file.is_open();
  if (!file.is_open()) return lines;
  lines.reserve(32768);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

bool ParseIsaSceneLines(const std::vector<std::string>& lines, VhTIsaSceneObjectList& out,
                        const VhTIsaParseProgress& progress) {
  // Compiled on the first call and never destroyed, so later calls reuse the patterns, even during
  // program exit.
  static const Patterns* const patterns = new Patterns;
  const Patterns& p = *patterns;
  std::size_t start = 0;
  while (start < lines.size() && !Match(lines[start], p.site)) ++start;
  if (start == lines.size()) return false;
  if (progress.start) progress.start(static_cast<std::int32_t>(lines.size() - start));

  std::int64_t depth = 0;
  std::vector<std::pair<std::string, std::int64_t>> parents{{"Root", 0}};
  VhTIsaSceneObject* current = nullptr;
  boost::smatch m;
  for (std::size_t i = start; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Match(line, p.open)) ++depth;
    if (Match(line, p.close)) {
      --depth;
      // An entry stays while the depth is at least the one it was pushed at: an object named at
      // depth 2 goes when a brace brings the depth to 1. Surplus closing braces take even Root (0
      // > -1).
      if (!parents.empty() && parents.back().second > depth) parents.pop_back();
    }
    if (Match(line, p.name, m)) {
      auto record = std::make_unique<VhTIsaSceneObject>();
      record->name = m[2].str();
      record->parentName = parents.empty() ? std::string("Root") : parents.back().first;
      parents.emplace_back(record->name, depth);
      // The record lives on the heap, so this pointer stays valid when `out` takes ownership and
      // later grows. Closing braces do not reset it: field lines go to the object named last.
      current = record.get();
      out.push_back(std::move(record));
    }
    if (current != nullptr) {
      if (Match(line, p.url, m)) current->modelFile = m[2].str();
      if (Match(line, p.translation, m)) {
        TakeValues(m, current->translation, current->translationPresent);
      }
      if (Match(line, p.rotation, m)) TakeValues(m, current->rotation, current->rotationPresent);
      if (Match(line, p.scale, m)) TakeValues(m, current->scale, current->scalePresent);
      if (Match(line, p.scaleOrientation, m)) {
        TakeValues(m, current->scaleOrientation, current->scaleOrientationPresent);
      }
      if (Match(line, p.center, m)) TakeValues(m, current->center, current->centerPresent);
    }
    if (progress.step) progress.step();
  }
  return true;
}
