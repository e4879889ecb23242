// The Motion Player: the modeless dialog in the host's "Motion Player" pane. It chooses the data
// source, opens a motion data file or the source's settings, shows the current frame's time and
// number, sets the replay speed and carries the replay buttons (their commands go on to the
// application, which routes them to the controller). It follows the data path through its
// listener, which the router tells about run state, replay mode, frames and data point changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "scenorama/access/gdiplus_button.h"
#include "scenorama/ids.h"
#include "scenorama/routing/simulation_data_change_object.h"

class VhCSimulationDataController;
class VhCSimulationDataControllerDialog;

// The Motion Player's listener: every notification does nothing unless the dialog's window
// exists, and all but OnAttached only while the "Motion Player" pane is visible.
class VhCSimulationDataChangeObjectController : public VhCSimulationDataChangeObject {
 public:
  void SetDialog(VhCSimulationDataControllerDialog* dialog) { m_dialog = dialog; }
  VhCSimulationDataControllerDialog* GetDialog() const { return m_dialog; }

  void OnAttached(int) override;
  void OnRunStateChanged(int state) override;
  void OnReplayModeChanged(const std::string& name, int mode) override;
  void OnNewFrame(const std::string& name, SimulationDataPoints::VhCSimulationDataFrame* frame,
                  std::uint32_t index, const double* time) override;
  void OnDataPointSelected(const std::string& text) override { OnDataPointChanged(text); }
  void OnNoDataPointSelected(const std::string& text) override { OnDataPointChanged(text); }
  void OnDataPointChanged(const std::string& text) override;

 private:
  bool IsShown() const;
  VhCSimulationDataControllerDialog* m_dialog = nullptr;
};

class VhCSimulationDataControllerDialog : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kMotionPlayer;
  static constexpr std::uint32_t kFrameEdit = scenorama::ids::ctl::kPlayerFrameEdit;
  static constexpr std::uint32_t kTimeEdit = scenorama::ids::ctl::kPlayerTimeEdit;
  static constexpr std::uint32_t kSourceList = scenorama::ids::ctl::kPlayerSourceList;
  static constexpr std::uint32_t kBrowseButton = scenorama::ids::ctl::kPlayerBrowseButton;
  static constexpr std::uint32_t kSpeedEdit = scenorama::ids::ctl::kPlayerSpeedEdit;
  static constexpr std::uint32_t kSpeedSpin = scenorama::ids::ctl::kPlayerSpeedSpin;
  static constexpr std::uint32_t kTimerPeriodMs = 300;
  // The text of the list entry that stands for no data source.
  static constexpr const char* kNoSource = "<None>";

  // The speed steps: spin position -> text and replay speed factor.
  struct SpeedStep {
    const char* text;
    double factor;
  };
  static const SpeedStep kSpeedSteps[11];

  VhCSimulationDataControllerDialog();
  ~VhCSimulationDataControllerDialog() override;

  // Creates the window from its template under the parent, loads the button images, shows the
  // window and binds the listener. False when the window could not be made.
  bool CreateModeless(kt::ui::Window* parent);
  // Registers the listener with the controller (the router tells it OnAttached at once).
  void ConnectToController(VhCSimulationDataController* controller);
  VhCSimulationDataChangeObjectController* GetListener() { return &m_listener; }

  // The caption (before " : ") of the selected source entry; empty for "<None>", for no
  // selection and without a window.
  std::string GetSelectedSourceName() const;

  // ---- What the listener asks of the dialog ----
  void RebuildSourceList();
  void RefreshControls();
  void OnReplayModeChanged(const std::string& name);
  void SelectSource(const std::string& configuration);
  void ShowFrameInfo(std::uint32_t index, const double* time);
  // The enable and check states of the controls by the controller's rules for the source.
  void UpdateControls(const std::string& name);
  // Shows the frame number of the Frame edit (empty: frame 1).
  void GoToEnteredFrame();

  // ---- Inspection ----
  std::int32_t GetFrameNumber() const { return m_frameNumber; }
  double GetSpeed() const { return m_speed; }
  const std::string& GetTimeText() const { return m_timeText; }
  const std::string& GetSpeedText() const { return m_speedText; }
  // How often the fields were written to the controls (each refresh writes once).
  int GetRefreshCount() const { return m_refreshCount; }
  bool IsTimerTickPending() const { return m_timerTick; }
  // The process-wide busy flag of the timer (tests start without it).
  static bool IsBusy();
  static void ResetBusyFlag();

  bool OnInitDialog() override;
  bool PreTranslateMessage(kt::ui::Message& msg) override;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // The pane dialog neither ends on Enter nor on Escape.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  // How the Frame edit asked for the frame.
  enum class FrameEntry { kChange, kCommit };
  void GoToFrame(FrameEntry entry);
  void WriteFields();
  void SetButtonEnabled(std::uint32_t id, bool enable);
  void SetChecked(std::uint32_t id, bool checked);
  void OnTimer();
  // Brings the controls up to date once the pane shows again.
  void CatchUp(VhCSimulationDataController& controller);
  // Shows the selected source's current frame (number and time) as the controller has it.
  void ShowCurrentFrame(VhCSimulationDataController& controller);
  kt::ui::LResult OnTimerMessage(const kt::ui::Message& msg);
  kt::ui::LResult OnDestroy(const kt::ui::Message& msg);
  kt::ui::LResult OnHelp(const kt::ui::Message& msg);
  void OnFrameChange();
  void OnFrameKillFocus();
  void OnSourceSelChange();
  void OnBrowse();
  void OnStore();
  void OnPreviousFrames();
  void OnNextFrames();
  void OnFramesButton(std::uint32_t id);
  void OnSpeedDeltaPos(const kt::ui::NotifyHeader& header, kt::ui::LResult& result);

  kt::ui::Edit m_frameEdit;
  VhCGDIPlusButton m_stopReplay;
  VhCGDIPlusCheckButton m_startReplayLoop;
  VhCGDIPlusCheckButton m_startReplay;
  VhCGDIPlusSpoolButton m_previousFrames;
  VhCGDIPlusSpoolButton m_nextFrames;
  VhCGDIPlusButton m_previousFrame;
  VhCGDIPlusButton m_nextFrame;
  VhCGDIPlusButton m_lastFrame;
  VhCGDIPlusButton m_firstFrame;
  VhCGDIPlusButton m_store;
  kt::ui::ComboBox m_sourceList;
  kt::ui::Button m_browse;
  std::string m_timeText;
  kt::ui::Edit m_speedEdit;
  std::string m_speedText;
  kt::ui::SpinButtonCtrl m_speedSpin;
  std::int32_t m_frameNumber = 0;
  double m_speed = 1.0;
  VhCSimulationDataChangeObjectController m_listener;
  int m_suppressFrameNotification = 0;
  bool m_timerTick = false;
  bool m_paneShown = false;
  bool m_writing = false;
  int m_refreshCount = 0;
};
