// What an experiment imported from a legacy experiment file knows about the legacy files and the
// data source the legacy experiment used; also the one answer to "copy external files?".
#pragma once

#include <cstdint>
#include <string>

class VhCSimulationDataSourceInfo {
 public:
  // Source kinds from the kind text.
  enum Kind : std::int32_t { kFile = 1, kHardware = 2, kNetwork = 3, kNordaxis = 4 };
  static Kind KindOf(const std::string& kind_text);

  std::string GetBaseFolder() const { return m_baseFolder; }
  std::string GetNotesFilePath() const { return m_notesFilePath; }
  std::string GetFilePath() const { return m_filePath; }
  std::string GetDisplayText() const { return m_displayText; }
  std::string GetScenePath() const { return m_scenePath; }
  std::string GetLegacyName() const { return m_legacyName; }
  std::int32_t GetAnswer() const { return m_answer; }

  // The folder of the legacy file, with its trailing separator.
  void SetBaseFolder(const std::string& folder) { m_baseFolder = folder; }
  void SetNotesFilePath(const std::string& path) { m_notesFilePath = path; }
  void SetLegacyName(const std::string& name) { m_legacyName = name; }
  // A path without folder is taken in the base folder.
  void SetScenePath(const std::string& path);
  // The data source: display text and, for a file source, the motion data file.
  void SetSource(const std::string& kind_text, const std::string& type, const std::string& stream);
  // Question 485 at most once; true for yes.
  bool AskQuestionOnce();
  // The notes file as text (lines ended by '\n'); error 467 and "" when it is missing.
  std::string ReadNotesFile() const;

 private:
  std::string InBaseFolder(const std::string& path) const;
  std::string m_baseFolder;
  std::string m_notesFilePath;
  std::string m_filePath;
  std::string m_displayText;
  std::string m_scenePath;
  std::string m_legacyName;
  std::int32_t m_answer = 0;  // 0 not asked, 1 yes, 2 no
};
