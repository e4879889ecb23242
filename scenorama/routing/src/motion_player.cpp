/*
 * Drives the motion player pane: choosing a data source, moving through its frames, replaying them
 * and setting the speed. A listener passes the controller's notifications on to the dialog, which
 * asks the controller for the state of its buttons instead of keeping its own. Frames that arrive
 * during a run or replay are stored as numbers and text at once but drawn at the pace of a timer.
 * The same timer notices when a run has ended or a hidden pane has come back, and then brings the
 * display up to date. Replay buttons without a handler in the dialog are routed on to the
 * application.
 */
#include "scenorama/routing/motion_player.h"

#include <limits>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/data_source_kinds.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"

namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationDataPoint;

namespace {

// The part of a configuration text before the first " : " (the whole text without one).
std::string CaptionOf(const std::string& text) {
  const std::size_t at = text.find(" : ");
  return at == std::string::npos ? text : text.substr(0, at);
}

// Whether a run or replay was going on at the last timer tick. OnTimer compares it with the
// present state to find the moment of stopping; it is shared by all instances of the dialog.
bool g_busy = false;

// A COM error counts as hidden. The listener then drops most of its events, and OnTimer catches up
// when the pane is next reported as visible.
bool IsMotionPlayerShown() {
  try {
    return scenorama::routing::GetAppServices().IsMotionPlayerPaneVisible();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, "Scenorama", std::string("motion player pane: ") + error.what());
    return false;
  }
}

// The frame number of the Frame edit's text: empty gives 1, a number above the 32-bit range the
// largest index (the last frame); nullopt for anything that is not a frame number.
std::optional<std::uint32_t> ParseFrameText(const std::string& raw) {
  const std::string text = kt::Trim(raw);
  if (text.empty()) return 1u;
  for (char c : text) {
    // Signs and decimal points are refused as well: "-3" and "1.5" are not frame numbers.
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The text holds digits only at this point, so a failed parse means that the number is too
  // large: "4294967296" becomes 4294967295.
  if (std::optional<std::uint32_t> value = kt::ParseUInt32(text)) return value;
  return std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

// The index is the position of the speed spin control, and each step doubles the factor, with 1x
// at index 5. The spin range in OnInitDialog and the bounds check in OnSpeedDeltaPos must change
// together with the length of this table.
const VhCSimulationDataControllerDialog::SpeedStep
    VhCSimulationDataControllerDialog::kSpeedSteps[11] = {
        {"1/32x", 0.03125}, {"1/16x", 0.0625}, {"1/8x", 0.125}, {"1/4x", 0.25},
        {"1/2x", 0.5},      {"1x", 1.0},       {"2x", 2.0},     {"4x", 4.0},
        {"8x", 8.0},        {"16x", 16.0},     {"32x", 32.0}};

// ---- Listener ---------------------------------------------------------------------------------

bool VhCSimulationDataChangeObjectController::IsShown() const {
  return m_dialog != nullptr && m_dialog->IsWindow() && IsMotionPlayerShown();
}

void VhCSimulationDataChangeObjectController::OnAttached(int) {
  // This does not ask whether the pane is visible, so a hidden pane gets its source list rebuilt
  // too.
  if (m_dialog != nullptr && m_dialog->IsWindow()) m_dialog->RebuildSourceList();
}

void VhCSimulationDataChangeObjectController::OnRunStateChanged(int) {
  if (IsShown()) m_dialog->RefreshControls();
}

void VhCSimulationDataChangeObjectController::OnReplayModeChanged(const std::string& name, int) {
  if (!name.empty() && IsShown()) m_dialog->OnReplayModeChanged(name);
}

void VhCSimulationDataChangeObjectController::OnNewFrame(
    const std::string& name, SimulationDataPoints::VhCSimulationDataFrame* frame,
    std::uint32_t index, const double* time) {
  // The frame itself is not read; it only has to exist. The pane shows its index and time.
  if (!name.empty() && frame != nullptr && IsShown()) m_dialog->ShowFrameInfo(index, time);
}

void VhCSimulationDataChangeObjectController::OnDataPointChanged(const std::string& text) {
  if (IsShown()) m_dialog->SelectSource(text);
}

// ---- Dialog -----------------------------------------------------------------------------------

VhCSimulationDataControllerDialog::VhCSimulationDataControllerDialog() : Dialog(kTemplate) {
  BindControl(kFrameEdit, m_frameEdit);
  // The player buttons carry application command ids as control ids. That is what lets OnCmdMsg
  // hand their clicks on unchanged.
  BindControl(ids::cmd::kStopReplay, m_stopReplay);
  BindControl(ids::cmd::kStartReplayLoop, m_startReplayLoop);
  BindControl(ids::cmd::kStartReplay, m_startReplay);
  BindControl(ids::cmd::kPreviousFrames, m_previousFrames);
  BindControl(ids::cmd::kNextFrames, m_nextFrames);
  BindControl(ids::cmd::kPreviousFrame, m_previousFrame);
  BindControl(ids::cmd::kNextFrame, m_nextFrame);
  BindControl(ids::cmd::kLastFrame, m_lastFrame);
  BindControl(ids::cmd::kFirstFrame, m_firstFrame);
  BindControl(ids::cmd::kStoreBufferedFrames, m_store);
  BindControl(kSourceList, m_sourceList);
  BindControl(kBrowseButton, m_browse);
  BindControl(kSpeedEdit, m_speedEdit);
  BindControl(kSpeedSpin, m_speedSpin);
}

VhCSimulationDataControllerDialog::~VhCSimulationDataControllerDialog() {
  // The listener is a member and must be out of the controller before it is destroyed; without its
  // dialog pointer it ignores whatever still arrives.
  m_listener.SetDialog(nullptr);
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    controller->RemoveListener(&m_listener);
  }
  // The controls are members: their windows go before they do.
  if (IsWindow()) DestroyWindow();
}

bool VhCSimulationDataControllerDialog::CreateModeless(kt::ui::Window* parent) {
  if (!Dialog::CreateModeless(kTemplate, parent) || !IsWindow()) return false;
  struct Image {
    VhCGDIPlusButton* button;
    std::uint32_t image;
    std::uint32_t checked;
  };
  // A third value of 0 means that the button has no separate image for the checked state. Only the
  // two replay buttons have one.
  const Image images[] = {{&m_stopReplay, ids::img::kPlayerStopReplay, 0},
                          {&m_previousFrame, ids::img::kPlayerPreviousFrame, 0},
                          {&m_nextFrame, ids::img::kPlayerNextFrame, 0},
                          {&m_firstFrame, ids::img::kPlayerFirstFrame, 0},
                          {&m_lastFrame, ids::img::kPlayerLastFrame, 0},
                          {&m_store, ids::img::kPlayerStore, 0},
                          {&m_startReplayLoop, ids::img::kPlayerLoop, ids::img::kPlayerLoopChecked},
                          {&m_startReplay, ids::img::kPlayerReplay, ids::img::kPlayerReplayChecked},
                          {&m_previousFrames, ids::img::kPlayerPreviousFrames, 0},
                          {&m_nextFrames, ids::img::kPlayerNextFrames, 0}};
  for (const Image& entry : images) {
    if (!entry.button->IsWindow()) continue;
    entry.button->PreSubclassWindow();
    entry.button->LoadBitmap(entry.image, "PNG");
    if (entry.checked != 0) entry.button->LoadCheckedBitmap(entry.checked, "PNG");
    // The buttons stay disabled until UpdateControls has asked the controller what is possible.
    entry.button->EnableWindow(false);
  }
  ShowWindow(kt::ui::SW_SHOW);
  // Set after the buttons have their images, so that notifications find a finished window.
  m_listener.SetDialog(this);
  // Gives OnTimer a true starting point: it catches up only on a change from hidden to shown.
  m_paneShown = IsMotionPlayerShown();
  return true;
}

void VhCSimulationDataControllerDialog::ConnectToController(
    VhCSimulationDataController* controller) {
  // The destructor takes the listener out of the application's controller, so the same controller
  // has to be passed here.
  if (controller != nullptr) controller->AddListener(&m_listener);
}

bool VhCSimulationDataControllerDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDefaultButtonId(0);
  // Set from the start, so that the first frame of a run is drawn without waiting for a tick.
  m_timerTick = true;
  SetTimer(0, kTimerPeriodMs);
  // Positions are indexes into kSpeedSteps. The start position 5 is "1x" with the factor 1.0, and
  // the text and factor below must match it.
  m_speedSpin.SetRange(0, 10);
  m_speedSpin.SetPos(5);
  m_speedText = kSpeedSteps[5].text;
  m_speed = kSpeedSteps[5].factor;
  WriteFields();
  return true;
}

// Cuts the selected entry down to its caption, which the controller calls take as the data point
// name. An empty result means no source, whether the window is gone, nothing is selected or
// "<None>" is chosen.
std::string VhCSimulationDataControllerDialog::GetSelectedSourceName() const {
  if (!IsWindow() || !m_sourceList.IsWindow()) return {};
  const int selected = m_sourceList.GetCurSel();
  if (selected < 0) return {};
  const std::string text = m_sourceList.GetLBText(selected);
  if (text == kNoSource) return {};
  std::string caption;
  VhCSimulationDataPoint::ExtractConfigurationInfoText(text, &caption, nullptr, nullptr);
  return caption;
}

void VhCSimulationDataControllerDialog::RebuildSourceList() {
  if (!IsWindow()) return;
  m_sourceList.ResetContent();
  // "<None>" is selected first, so the list has a selection even without a controller or an active
  // source.
  m_sourceList.SetCurSel(m_sourceList.AddString(kNoSource));
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    const std::string active = controller->GetActiveDataPointName(0);
    std::vector<std::string> names;
    controller->GetDataPointNames(&names, 1);
    std::string selected;
    for (const std::string& name : names) {
      if (name.empty()) continue;
      const std::string text = controller->GetConfigurationInfoText(name, 0);
      m_sourceList.AddString(text);
      if (kt::EqualsIgnoreCase(name, active)) selected = text;
    }
    // Sorted insertion moves entries: the selection is found by its text at the end.
    if (!selected.empty()) m_sourceList.SetCurSel(m_sourceList.FindStringExact(-1, selected));
  }
  RefreshControls();
}

void VhCSimulationDataControllerDialog::RefreshControls() {
  UpdateControls(GetSelectedSourceName());
  // The frame edit follows the browse button, so UpdateControls has to run first. With "<None>"
  // selected both are disabled.
  m_frameEdit.EnableWindow(m_browse.IsWindowEnabled());
}

void VhCSimulationDataControllerDialog::OnReplayModeChanged(const std::string& name) {
  // A mode change of a source other than the selected one does not concern the buttons shown.
  if (!kt::EqualsIgnoreCase(name, GetSelectedSourceName())) return;
  UpdateControls(name);
  m_frameEdit.EnableWindow(m_browse.IsWindowEnabled());
}

// Takes over a source reported by the controller. With "Cam : b.txt" the caption is "Cam", so an
// entry "Cam : a.txt" is removed and the new text is added and selected. An empty configuration
// selects "<None>".
void VhCSimulationDataControllerDialog::SelectSource(const std::string& configuration) {
  if (!IsWindow()) return;
  std::string caption;
  if (!configuration.empty()) {
    caption = CaptionOf(configuration);
    // The first entry whose text begins with the caption (case ignored) is replaced; "<None>"
    // stays, so that the user can always choose no source.
    for (int i = 0; i < m_sourceList.GetCount(); ++i) {
      const std::string text = m_sourceList.GetLBText(i);
      if (text != kNoSource && text.size() >= caption.size() &&
          kt::EqualsIgnoreCase(text.substr(0, caption.size()), caption)) {
        m_sourceList.DeleteString(i);
        break;
      }
    }
    // AddString returns the row where the text ended up, which is right in a sorted list too.
    m_sourceList.SetCurSel(m_sourceList.AddString(configuration));
  } else {
    m_sourceList.SetCurSel(m_sourceList.FindStringExact(-1, kNoSource));
  }
  UpdateControls(caption);
  std::uint32_t index = 0;
  VhCSimulationDataController* controller = GetApplicationDataController();
  // Index 0 stands for no current frame, and the frame edit is then disabled.
  if (controller == nullptr || !controller->GetCurrentFrameIndex(caption, index)) index = 0;
  m_frameNumber = static_cast<std::int32_t>(index);
  m_frameEdit.EnableWindow(m_browse.IsWindowEnabled() && m_frameNumber != 0);
  WriteFields();
}

// Asks the controller for the state of each command under the given source name and copies it to
// the controls. It changes no replay state itself, so it can be called after any event.
void VhCSimulationDataControllerDialog::UpdateControls(const std::string& name) {
  if (!IsWindow()) return;
  static const std::uint32_t kReplayButtons[] = {
      ids::cmd::kFirstFrame,         ids::cmd::kPreviousFrame,  ids::cmd::kStopReplay,
      ids::cmd::kNextFrame,          ids::cmd::kLastFrame,      ids::cmd::kStartReplayLoop,
      ids::cmd::kStartReplay,        ids::cmd::kPreviousFrames, ids::cmd::kNextFrames,
      ids::cmd::kStoreBufferedFrames};
  VhCSimulationDataController* controller = GetApplicationDataController();
  // Without a controller the source list stays enabled, while the browse and replay buttons are
  // disabled and unchecked.
  if (controller == nullptr) {
    m_sourceList.EnableWindow(true);
    m_browse.EnableWindow(false);
    for (std::uint32_t id : kReplayButtons) SetButtonEnabled(id, false);
    SetChecked(ids::cmd::kStartReplayLoop, false);
    SetChecked(ids::cmd::kStartReplay, false);
    return;
  }
  bool enable = false;
  bool check = false;
  // The id of the list control also serves as the command id in this query.
  controller->EvaluateCommandStateFor(name, kSourceList, enable, nullptr);
  m_sourceList.EnableWindow(enable);
  controller->EvaluateCommandStateFor(name, ids::cmd::kCustomizeDataSource, enable, nullptr);
  const int selected = m_sourceList.GetCurSel();
  const bool none = selected < 0 || m_sourceList.GetLBText(selected) == kNoSource;
  m_browse.EnableWindow(enable && !none);
  bool spin = false;
  controller->EvaluateCommandStateFor(name, kSpeedSpin, spin, nullptr);
  m_speedSpin.EnableWindow(spin);
  // The state of the speed control decides for the whole group: if it is off, the store and
  // stepping buttons are disabled without asking. Stop and the two replay buttons are asked about
  // in either case.
  if (spin) {
    controller->EvaluateCommandStateFor(name, ids::cmd::kStoreBufferedFrames, enable, nullptr);
    SetButtonEnabled(ids::cmd::kStoreBufferedFrames, enable);
    controller->EvaluateCommandStateFor(name, ids::cmd::kNextFrame, enable, nullptr);
    SetButtonEnabled(ids::cmd::kNextFrame, enable);
    // Last frame shares the answer for next frame, just as first frame shares the one for previous
    // frame below.
    SetButtonEnabled(ids::cmd::kLastFrame, enable);
    controller->EvaluateCommandStateFor(name, ids::cmd::kNextFrames, enable, &check);
    SetButtonEnabled(ids::cmd::kNextFrames, enable);
    controller->EvaluateCommandStateFor(name, ids::cmd::kPreviousFrame, enable, nullptr);
    SetButtonEnabled(ids::cmd::kFirstFrame, enable);
    SetButtonEnabled(ids::cmd::kPreviousFrame, enable);
    controller->EvaluateCommandStateFor(name, ids::cmd::kPreviousFrames, enable, &check);
    SetButtonEnabled(ids::cmd::kPreviousFrames, enable);
  } else {
    for (std::uint32_t id : {ids::cmd::kStoreBufferedFrames, ids::cmd::kNextFrame,
                             ids::cmd::kLastFrame, ids::cmd::kNextFrames, ids::cmd::kFirstFrame,
                             ids::cmd::kPreviousFrame, ids::cmd::kPreviousFrames}) {
      SetButtonEnabled(id, false);
    }
  }
  controller->EvaluateCommandStateFor(name, ids::cmd::kStopReplay, enable, nullptr);
  SetButtonEnabled(ids::cmd::kStopReplay, enable);
  for (std::uint32_t id : {ids::cmd::kStartReplayLoop, ids::cmd::kStartReplay}) {
    controller->EvaluateCommandStateFor(name, id, enable, &check);
    SetButtonEnabled(id, enable);
    SetChecked(id, check);
  }
}

void VhCSimulationDataControllerDialog::SetButtonEnabled(std::uint32_t id, bool enable) {
  if (kt::ui::Window* button = GetDlgItem(id)) button->EnableWindow(enable);
}

void VhCSimulationDataControllerDialog::SetChecked(std::uint32_t id, bool checked) {
  // Any id other than the loop button's means the plain replay button, so pass only these two.
  VhCGDIPlusCheckButton* button =
      id == ids::cmd::kStartReplayLoop ? &m_startReplayLoop : &m_startReplay;
  // The checked state lives in the button object and is set even without a window; only the
  // repaint needs one.
  button->SetChecked(checked);
  if (button->IsWindow()) button->Invalidate();
}

// Index and time are stored for each frame, but while a run or replay is going on they are drawn
// once per timer tick. If five frames arrive between two ticks, the first is drawn and the other
// four only update the members; the next drawing shows the newest values. A null time blanks the
// time field.
void VhCSimulationDataControllerDialog::ShowFrameInfo(std::uint32_t index, const double* time) {
  m_frameNumber = static_cast<std::int32_t>(index);
  m_timeText = time != nullptr ? kt::Format("%.3f", *time) : std::string();
  VhCSimulationDataController* controller = GetApplicationDataController();
  const bool busy = controller != nullptr && (controller->IsRunning() || controller->IsReplaying());
  if (!busy) {
    UpdateControls(GetSelectedSourceName());
    WriteFields();
  } else if (m_timerTick) {
    UpdateControls(GetSelectedSourceName());
    WriteFields();
    m_timerTick = false;
  }
}

void VhCSimulationDataControllerDialog::WriteFields() {
  if (!IsWindow()) return;
  // SetWindowText on an edit sends EN_CHANGE before it returns. The flag tells OnFrameChange that
  // this text comes from the program; without it each displayed frame would count as a jump the
  // user asked for.
  m_writing = true;
  const auto write = [](kt::ui::Window& control, const std::string& text) {
    // Equal text is left alone, which spares a repaint and keeps the caret where the user put it.
    if (control.IsWindow() && control.GetWindowText() != text) control.SetWindowText(text);
  };
  write(m_frameEdit, std::to_string(m_frameNumber));
  if (kt::ui::Window* time = GetDlgItem(kTimeEdit)) write(*time, m_timeText);
  write(m_speedEdit, m_speedText);
  m_writing = false;
  ++m_refreshCount;
}

void VhCSimulationDataControllerDialog::GoToEnteredFrame() { GoToFrame(FrameEntry::kChange); }

// Moves to the frame in the edit. kChange comes while the user types and leaves the typed text
// alone if the move works; kCommit comes from Enter or from leaving the edit and then shows the
// index the controller reports.
void VhCSimulationDataControllerDialog::GoToFrame(FrameEntry entry) {
  if (!IsWindow()) return;
  VhCSimulationDataController* controller = GetApplicationDataController();
  const std::string name = GetSelectedSourceName();
  const std::optional<std::uint32_t> frame = ParseFrameText(m_frameEdit.GetWindowText());
  // Puts the controller's current frame into the edit; if the controller has none, the typed text
  // stays.
  const auto write_back = [&] {
    std::uint32_t index = 0;
    if (controller != nullptr && controller->GetCurrentFrameIndex(name, index)) {
      m_frameNumber = static_cast<std::int32_t>(index);
      WriteFields();
    }
  };
  if (!frame) {
    // Not a frame number: nothing moves; leaving the edit shows the current frame again.
    if (entry == FrameEntry::kCommit) write_back();
    return;
  }
  if (controller == nullptr || name.empty()) return;
  // A result of 0 restores the current frame even while typing. After any other result the text is
  // replaced on commit only, so that a half-typed number is not rewritten under the user's hands.
  if (controller->ShowFrameAtIndexClamped(name, *frame) == 0) {
    write_back();
  } else if (entry == FrameEntry::kCommit) {
    write_back();
  }
}

void VhCSimulationDataControllerDialog::OnFrameChange() {
  if (m_writing) return;
  // The flag works once: OnFramesButton sets it, and the next change or loss of focus uses it up,
  // whichever comes first.
  if (m_suppressFrameNotification != 0) {
    m_suppressFrameNotification = 0;
    return;
  }
  GoToFrame(FrameEntry::kChange);
}

void VhCSimulationDataControllerDialog::OnFrameKillFocus() {
  if (m_suppressFrameNotification != 0) {
    m_suppressFrameNotification = 0;
    return;
  }
  GoToFrame(FrameEntry::kCommit);
}

bool VhCSimulationDataControllerDialog::PreTranslateMessage(kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_KEYDOWN) {
    if (msg.wparam == kt::ui::VK_ESCAPE) return true;
    // Enter is taken here only when the frame edit has the focus; elsewhere it goes the normal
    // way.
    if (msg.wparam == kt::ui::VK_RETURN && msg.window == m_frameEdit.GetHandle()) {
      GoToFrame(FrameEntry::kCommit);
      return true;
    }
  }
  return Dialog::PreTranslateMessage(msg);
}

// The order matters: the old visibility and the old busy state are compared with the new ones
// before they are overwritten. Coming back from hidden is dealt with first, so the check for a
// stop already sees the rebuilt source list.
void VhCSimulationDataControllerDialog::OnTimer() {
  m_timerTick = true;
  const bool shown = IsMotionPlayerShown();
  const bool catch_up = shown && !m_paneShown;
  m_paneShown = shown;
  VhCSimulationDataController* controller = GetApplicationDataController();
  if (controller == nullptr) {
    // Without a controller nothing runs; clearing the flag prevents a later tick from seeing a
    // stop that never took place.
    g_busy = false;
    return;
  }
  if (catch_up) CatchUp(*controller);
  const bool busy = controller->IsRunning() || controller->IsReplaying();
  if (!busy && g_busy) {
    // The stop takes the frames that arrived before it into the buffer after the last frame the
    // pane was told of: the pane shows the frame the run ended on.
    std::uint32_t index = 0;
    const std::string name = GetSelectedSourceName();
    // Only a frame beyond the one shown is fetched. The cast to 64 bits lets the unsigned index be
    // compared with the signed frame number without wrapping.
    if (!name.empty() && controller->GetCurrentFrameIndex(name, index) && static_cast<std::int64_t>(index) > m_frameNumber) {
      ShowCurrentFrame(*controller);
    }
    // Needed even when no newer frame came: frames drawn during the run may have been held back
    // until a tick, and the buttons must leave their running state.
    UpdateControls(GetSelectedSourceName());
    WriteFields();
  }
  g_busy = busy;
}

void VhCSimulationDataControllerDialog::CatchUp(VhCSimulationDataController& controller) {
  // The listener let the sources, the selection and the frames pass while the pane was hidden:
  // the pane shows what holds now.
  RebuildSourceList();
  // Comes after the rebuild, because it asks for the frame of the source that is selected now.
  ShowCurrentFrame(controller);
}

void VhCSimulationDataControllerDialog::ShowCurrentFrame(VhCSimulationDataController& controller) {
  const std::string name = GetSelectedSourceName();
  std::uint32_t index = 0;
  if (name.empty() || !controller.GetCurrentFrameIndex(name, index)) index = 0;
  double time = 0.0;
  // The time is passed on only if there is a frame, the source has timestamps and the time could
  // be read; otherwise the null pointer blanks the field.
  const bool timed = index != 0 && controller.CurrentDataPointHasTimestamps() &&
                     controller.GetCurrentFrameTime(time);
  ShowFrameInfo(index, timed ? &time : nullptr);
  // Done after ShowFrameInfo, which may just have changed the state of the browse button.
  m_frameEdit.EnableWindow(m_browse.IsWindowEnabled() && index != 0);
}

// Gives the state at the last timer tick, so it can lag behind the controller by up to one period.
bool VhCSimulationDataControllerDialog::IsBusy() { return g_busy; }
void VhCSimulationDataControllerDialog::ResetBusyFlag() { g_busy = false; }

kt::ui::LResult VhCSimulationDataControllerDialog::OnTimerMessage(const kt::ui::Message& msg) {
  // Id 0 is the timer started in OnInitDialog; other timers go to the default handling alone.
  if (msg.wparam == 0) OnTimer();
  return Default();
}

kt::ui::LResult VhCSimulationDataControllerDialog::OnDestroy(const kt::ui::Message&) {
  // The timer belongs to the window, so it is stopped while the window still exists.
  KillTimer(0);
  return Default();
}

kt::ui::LResult VhCSimulationDataControllerDialog::OnHelp(const kt::ui::Message&) {
  // A state below zero means that Ctrl is down, and then no help is opened.
  if (kt::ui::GetKeyState(kt::ui::VK_CONTROL) >= 0) {
    scenorama::routing::GetAppServices().DisplayHelp(kTemplate, GetHandle());
  }
  return 1;
}

void VhCSimulationDataControllerDialog::OnSourceSelChange() {
  VhCSimulationDataController* controller = GetApplicationDataController();
  if (controller == nullptr) return;
  const std::string name = GetSelectedSourceName();
  // The current name is set before the source is activated or deactivated. Choosing "<None>" gives
  // an empty name and switches off whichever source is active.
  controller->SetCurrentDataPointName(name);
  if (name.empty()) {
    controller->DeactivateDataPoint(controller->GetActiveDataPointName(0));
  } else {
    controller->ActivateDataPoint(name);
  }
  if (scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment()) {
    // The experiment keeps the whole configuration text, not just the name; for "<None>" it gets
    // an empty string.
    experiment->SetSimulationDataPointName(
        name.empty() ? std::string() : controller->GetConfigurationInfoText(name, 0));
  }
}

void VhCSimulationDataControllerDialog::OnBrowse() {
  VhCSimulationDataController* controller = GetApplicationDataController();
  if (controller == nullptr) return;
  const std::string name = GetSelectedSourceName();
  controller->OpenMotionDataFile(name);
  scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
  VhCSimulationDataPoint* active = controller->GetActiveDataPoint();
  if (experiment == nullptr || active == nullptr) return;
  // Read after OpenMotionDataFile, so that a configuration changed by that call is the one the
  // experiment stores.
  const std::string text = controller->GetConfigurationInfoText(name, 0);
  experiment->SetSimulationDataPointName(text);
  std::string caption;
  VhCSimulationDataPoint::ExtractConfigurationInfoText(text, &caption, nullptr, nullptr);
  // The stream is handed over as the experiment's motion data entry only for file sources; others
  // leave that entry as it was.
  if (scenorama::routing::IsFilePoint(caption))
    experiment->SetActiveMotionDataEntry(active->GetStream());
}

void VhCSimulationDataControllerDialog::OnStore() {
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    controller->StoreBufferedFrames();
  }
}

void VhCSimulationDataControllerDialog::OnPreviousFrames() {
  OnFramesButton(ids::cmd::kPreviousFrames);
}
void VhCSimulationDataControllerDialog::OnNextFrames() { OnFramesButton(ids::cmd::kNextFrames); }

void VhCSimulationDataControllerDialog::OnFramesButton(std::uint32_t id) {
  // A frame number still standing in the edit is applied first, so the replay starts from there.
  // The flag is set afterwards, because it is meant for the next notification of the edit.
  GoToEnteredFrame();
  m_suppressFrameNotification = 1;
  VhCSimulationDataController* controller = GetApplicationDataController();
  if (controller == nullptr || !IsWindow()) return;
  const std::string name = GetSelectedSourceName();
  const kt::ui::Window* button = id == ids::cmd::kPreviousFrames
                                     ? static_cast<kt::ui::Window*>(&m_previousFrames)
                                     : static_cast<kt::ui::Window*>(&m_nextFrames);
  std::int32_t mode = rmNone;
  // While the button holds the mouse, the replay runs in its direction. A command that comes
  // without the capture sets rmNone, which ends that mode.
  if (HasMouseCapture(button)) {
    // If the free replay does not start, the mode stays as it was.
    if (controller->StartFreeReplay(m_speed) == 0) return;
    mode = id == ids::cmd::kPreviousFrames ? rmPreviousFrames : rmNextFrames;
  }
  controller->SetReplayModeFor(name, mode);
}

void VhCSimulationDataControllerDialog::OnSpeedDeltaPos(const kt::ui::NotifyHeader& header,
                                                        kt::ui::LResult& result) {
  // The cast holds because UDN_DELTAPOS, the only notification mapped to this handler, comes with
  // the larger structure that begins with the header.
  const auto& notify = reinterpret_cast<const kt::ui::UpDownNotify&>(header);
  // pos is the position before the click and delta the step asked for: 5 and 1 give index 6, "2x".
  // At position 10 another step up gives 11 and changes nothing.
  const int index = notify.pos + notify.delta;
  if (index >= 0 && index <= 10) {
    m_speedText = kSpeedSteps[index].text;
    m_speed = kSpeedSteps[index].factor;
    if (VhCSimulationDataController* controller = GetApplicationDataController()) {
      controller->SetReplaySpeed(m_speed);
    }
    WriteFields();
  }
  // Zero allows the spin control to carry out its move.
  result = 0;
}

bool VhCSimulationDataControllerDialog::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                                 kt::ui::HandlerInfo* info) {
  // The dialog's own handlers come first, so a command such as Store, which has an entry in the
  // message map, does not reach the application as well.
  if (Dialog::OnCmdMsg(id, code, extra, info)) return true;
  // The replay buttons' commands go on to the application, which routes them to the controller.
  if ((code == kt::ui::CN_COMMAND || code == kt::ui::CN_UPDATE_COMMAND_UI) && id < 0xF000) {
    return scenorama::routing::GetAppServices().OnCmdMsg(id, code, extra, info);
  }
  return false;
}

const kt::ui::MessageMap& VhCSimulationDataControllerDialog::GetMessageMap() const {
  using C = VhCSimulationDataControllerDialog;
  // Built once and chained to the base map. The stop, replay, single-step, first and last frame
  // buttons have no entry here, so OnCmdMsg passes them on.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::Dialog::GetMessageMap())
          .On(kt::ui::WM_TIMER, &C::OnTimerMessage)
          .On(kt::ui::WM_DESTROY, &C::OnDestroy)
          .On(kt::ui::WM_HELP, &C::OnHelp)
          .Control(kt::ui::EN_CHANGE, kFrameEdit, &C::OnFrameChange)
          .Control(kt::ui::EN_KILLFOCUS, kFrameEdit, &C::OnFrameKillFocus)
          .Control(kt::ui::CBN_SELCHANGE, kSourceList, &C::OnSourceSelChange)
          .Command(kBrowseButton, &C::OnBrowse)
          .Command(ids::cmd::kStoreBufferedFrames, &C::OnStore)
          .Command(ids::cmd::kPreviousFrames, &C::OnPreviousFrames)
          .Command(ids::cmd::kNextFrames, &C::OnNextFrames)
          .Notify(kt::ui::UDN_DELTAPOS, kSpeedSpin, &C::OnSpeedDeltaPos);
  return map;
}
