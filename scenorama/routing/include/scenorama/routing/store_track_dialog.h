// The prompt that asks whether the simulation data of a track shall be saved (modal, template
// 6686 "Save Track Simulation Data"): "Yes", "No" and "No to &All" answer 0, 1 and 2; closing it
// any other way (Escape, the close box) answers 2.
#pragma once

#include <cstdint>
#include <string>

#include "kt/ui/dialog.h"

class VhCStoreTrackFrameBuffersToMdfDlg : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = 6686;
  static constexpr std::uint32_t kTextId = 6687;
  static constexpr std::uint32_t kYesId = 6689;
  static constexpr std::uint32_t kNoId = 6690;
  static constexpr std::uint32_t kNoToAllId = 6691;
  enum Answer : std::int32_t { kYes = 0, kNo = 1, kNoToAll = 2 };

  explicit VhCStoreTrackFrameBuffersToMdfDlg(kt::ui::Window* parent = nullptr);

  void SetTrackName(const std::string& name) { m_trackName = name; }
  const std::string& GetTrackName() const { return m_trackName; }
  std::int32_t GetAnswer() const { return m_answer; }
  // The question as shown (string 6895 with the track's name).
  const std::string& GetQuestion() const { return m_question; }

  bool OnInitDialog() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnYes() { Answer(kYes); }
  void OnNo() { Answer(kNo); }
  void OnNoToAll() { Answer(kNoToAll); }
  void Answer(std::int32_t answer);

  std::string m_trackName;
  std::string m_question;
  std::int32_t m_answer = kNoToAll;
};
