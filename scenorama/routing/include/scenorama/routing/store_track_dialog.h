// The prompt that asks whether the simulation data of a track shall be saved (modal, template
// dlg::kStoreTrack "Save Track Simulation Data"): "Yes", "No" and "No to &All" answer 0, 1 and 2;
// closing it any other way (Escape, the close box) answers 2.
#pragma once

#include <cstdint>
#include <string>

#include "kt/ui/dialog.h"
#include "scenorama/ids.h"

class VhCStoreTrackFrameBuffersToMdfDlg : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kStoreTrack;
  static constexpr std::uint32_t kTextId = scenorama::ids::ctl::kStoreTrackText;
  static constexpr std::uint32_t kYesId = scenorama::ids::ctl::kStoreTrackYes;
  static constexpr std::uint32_t kNoId = scenorama::ids::ctl::kStoreTrackNo;
  static constexpr std::uint32_t kNoToAllId = scenorama::ids::ctl::kStoreTrackNoToAll;
  enum Answer : std::int32_t { kYes = 0, kNo = 1, kNoToAll = 2 };

  explicit VhCStoreTrackFrameBuffersToMdfDlg(kt::ui::Window* parent = nullptr);

  void SetTrackName(const std::string& name) { m_trackName = name; }
  const std::string& GetTrackName() const { return m_trackName; }
  std::int32_t GetAnswer() const { return m_answer; }
  // The question as shown (str::kSaveTrackQuestion with the track's name).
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
