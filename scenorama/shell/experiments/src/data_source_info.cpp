/*
 * Turns the description of a simulation data source into a display text and, for a file source, a
 * local path, and reads the notes file that goes with it. Paths are resolved against the base
 * folder at the moment they are set, so the base folder has to be known before the scene path or
 * the source is given.
 */
#include "scenorama/shell/experiments/data_source_info.h"

#include <fstream>

#include "kt/base/text.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/shell/experiments/file_helpers.h"

using namespace scenorama::experiments;

// A kind that is not recognised counts as a file, so its stream is treated as a path.
VhCSimulationDataSourceInfo::Kind VhCSimulationDataSourceInfo::KindOf(
    const std::string& kind_text) {
  if (kt::EqualsIgnoreCase(kind_text, "Hardware")) return kHardware;
  if (kt::EqualsIgnoreCase(kind_text, "Network")) return kNetwork;
  if (kt::EqualsIgnoreCase(kind_text, "NORDAXIS")) return kNordaxis;
  return kFile;
}

std::string VhCSimulationDataSourceInfo::InBaseFolder(const std::string& path) const {
  if (path.empty()) return path;
  return LegacyPathToLocal(path, m_baseFolder);
}

void VhCSimulationDataSourceInfo::SetScenePath(const std::string& path) {
  m_scenePath = InBaseFolder(path);
}

void VhCSimulationDataSourceInfo::SetSource(const std::string& kind_text, const std::string& type,
                                            const std::string& stream) {
  // Cleared first so that no file path survives a change to another kind. An empty kind stops
  // after that and keeps the earlier display text. As an example, "network", "UDP" and "Port1"
  // give "Network : UDP : Port1".
  m_filePath.clear();
  if (kind_text.empty()) return;
  switch (KindOf(kind_text)) {
    case kFile:
      m_filePath = InBaseFolder(stream);
      m_displayText =
          kt::Format("File : %s : %s", type.c_str(), FileNameOf(InBaseFolder(stream)).c_str());
      break;
    case kHardware:
      m_displayText = kt::Format("Hardware : %s : %s", type.c_str(), stream.c_str());
      break;
    case kNetwork:
      m_displayText = kt::Format("%s : %s : %s", "Network", type.c_str(), stream.c_str());
      break;
    case kNordaxis:
      m_displayText = kt::Format("%s : %s : %s", "NORDAXIS", type.c_str(), stream.c_str());
      break;
  }
}

bool VhCSimulationDataSourceInfo::AskQuestionOnce() {
  // 0 means not asked yet, 1 yes and 2 any other answer; the question is shown only while the
  // value is 0.
  if (m_answer == 0) {
    const std::int32_t answer = GetScenoramaMessageHandler()->DisplayQuestion(485, "", "");
    m_answer = answer == 6 ? 1 : 2;
  }
  return m_answer == 1;
}

std::string VhCSimulationDataSourceInfo::ReadNotesFile() const {
  if (!FileExists(m_notesFilePath)) {
    GetScenoramaMessageHandler()->DisplayError(467, m_notesFilePath, "");
    return {};
  }
  std::ifstream in(m_notesFilePath, std::ios::binary);
  std::string text;
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so the carriage return of a Windows line end is still
    // there. Each line gets a newline back, even an unfinished last one: "a\r\nb" becomes
    // "a\nb\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += kt::Windows1252ToUtf8(line);
    text += '\n';
  }
  return text;
}
