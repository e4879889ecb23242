// The controller's commands: the Simulation menu, the data source entries and the Motion
// Player's buttons, with their enable and check rules.
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/customize_sheet.h"
#include "scenorama/routing/data_source_kinds.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"

namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationDataPoint;

std::unique_ptr<kt::ui::PropertyPage> VhCSimulationDataController::CreateCustomizePage() {
  return std::make_unique<VhCSimulationDataCustomizePropertyPage>(this);
}

void VhCSimulationDataController::ConnectWindows() {
  if (scenorama::routing::DataWindowsPort* windows =
          scenorama::routing::GetAppServices().GetDataWindows()) {
    windows->ConnectToController(this);
  }
}

// Null when no controller is installed or the installed one is of another class, so callers have
// to test the result.
VhCSimulationDataController* GetApplicationDataController() {
  return dynamic_cast<VhCSimulationDataController*>(
      scenorama::routing::GetAppServices().GetSimulationDataController());
}

void VhCSimulationDataController::EvaluateCommandState(std::uint32_t id, bool& enable,
                                                       bool* check) {
  EvaluateCommandStateFor(router_->GetActiveDataPointName(0), id, enable, check);
}

// Works in two stages. Commands that need no particular data point are answered first and return;
// the rest need a stopped simulation and a configured point. Enable and check start as false, so
// an early return or an unknown id leaves the command off. This is more than a query: for
// kNextFrames and kPreviousFrames it can also reset replay_mode_.
void VhCSimulationDataController::EvaluateCommandStateFor(const std::string& name,
                                                          std::uint32_t id, bool& enable,
                                                          bool* check) {
  enable = false;
  if (check != nullptr) *check = false;
  const bool replaying = IsReplaying();
  switch (id) {
    case ids::ctl::kPlayerSpeedSpin:
      enable = !IsRunning() && !replaying;
      return;
    case ids::cmd::kStopSimulation:
      enable = IsRunning();
      return;
    case ids::ctl::kPlayerSourceList:
    case ids::cmd::kCustomizeDataSource:
      enable = !IsRunning() && !replaying;
      return;
    default:
      break;
  }
  if (IsRunning() || !router_->IsDataPointConfigured(name)) return;
  std::uint32_t count = 0;
  std::uint32_t index = 0;
  switch (id) {
    case ids::cmd::kStartSimulation:
      enable = !replaying;
      if (check != nullptr) *check = IsRunning();
      break;
    case ids::cmd::kStopReplay:
      enable = replaying;
      break;
    case ids::cmd::kNextFrame:
    case ids::cmd::kLastFrame:
    case ids::cmd::kNextFrames:
      // Frames are numbered from 1, so an index equal to the count is the last frame. With 200
      // buffered frames, index 199 still enables these commands and index 200 does not. An empty
      // buffer or a failed query leaves them disabled.
      if (!replaying && router_->GetBufferedFrameCount(name, count) &&
          router_->GetCurrentFrameIndex(name, index)) {
        enable = count != 0 && index != count;
      }
      if (id == ids::cmd::kNextFrames && check != nullptr) {
        *check = replay_mode_ == rmNextFrames;
        // Once the command can no longer run, for example at the last frame, the repeated stepping
        // ends here: the state update itself clears the mode along with the check mark. A caller
        // that passes no check pointer does not trigger this.
        if (!enable && *check) {
          *check = false;
          replay_mode_ = rmNone;
        }
      }
      break;
    case ids::cmd::kStoreBufferedFrames:
    case ids::cmd::kExportVideo:
      if (!replaying && router_->GetBufferedFrameCount(name, count)) enable = count > 0;
      break;
    case ids::cmd::kFirstFrame:
    case ids::cmd::kPreviousFrame:
    case ids::cmd::kPreviousFrames:
      enable = !replaying;
      // Index 1 is the first frame, with nothing before it, so these commands are enabled from
      // index 2 on.
      if (enable) enable = router_->GetCurrentFrameIndex(name, index) && index > 1;
      if (id == ids::cmd::kPreviousFrames && check != nullptr) {
        *check = replay_mode_ == rmPreviousFrames;
        // Same rule as for kNextFrames: reaching the first frame ends the repeated stepping back.
        if (!enable && *check) {
          *check = false;
          replay_mode_ = rmNone;
        }
      }
      break;
    case ids::cmd::kStartReplay:
      // IsReplaying() is not asked here, unlike for the stepping commands. Only the loop mode
      // rules this command out, and kStartReplayLoop is ruled out by rmReplay in the same way, so
      // the two modes exclude each other.
      if (replay_mode_ != rmContinuousLoop && router_->GetBufferedFrameCount(name, count) &&
          router_->GetCurrentFrameIndex(name, index)) {
        enable = count != 0 && index != count;
      }
      if (check != nullptr) {
        // The mode alone does not set the check: the point must also exist, be a source and not
        // stand at its last frame. The button therefore shows as released at the end of the buffer
        // even while replay_mode_ is still rmReplay.
        VhCSimulationDataPoint* point = router_->FindDataPoint(name);
        *check = replay_mode_ == rmReplay && point != nullptr && point->IsSource() != 0 &&
                 !router_->IsAtLastFrame(name);
      }
      break;
    case ids::cmd::kStartReplayLoop:
      // The current index does not matter for a loop, which can also start from the last frame;
      // one buffered frame is enough.
      if (replay_mode_ != rmReplay && router_->GetBufferedFrameCount(name, count)) {
        enable = count != 0;
      }
      if (check != nullptr) *check = replay_mode_ == rmContinuousLoop;
      break;
    case ids::cmd::kStreamFrames:
      enable = !replaying && router_->IsStreamSource(name);
      break;
    default:
      break;
  }
}

// For commands without a check mark. The null check pointer skips the check rules and with them
// the reset of replay_mode_.
void VhCSimulationDataController::OnUpdateEnableOnly(kt::ui::CmdUI& ui) {
  bool enable = false;
  EvaluateCommandState(ui.id(), enable, nullptr);
  ui.Enable(enable);
}

void VhCSimulationDataController::OnUpdateCheckAndEnable(kt::ui::CmdUI& ui) {
  bool enable = false;
  bool check = false;
  EvaluateCommandState(ui.id(), enable, &check);
  ui.SetCheck(check ? 1 : 0);
  ui.Enable(enable);
}

// Buffered frames alone are not enough for an export: there must also be a loaded scene to record.
void VhCSimulationDataController::OnUpdateExportVideo(kt::ui::CmdUI& ui) {
  bool enable = false;
  EvaluateCommandState(ui.id(), enable, nullptr);
  ui.Enable(enable && scenorama::render::GetRenderHost().IsSceneLoaded());
}

// The source entries are locked only while the simulation runs; a replay does not lock them,
// although it does lock kCustomizeDataSource.
void VhCSimulationDataController::OnUpdateNoSource(kt::ui::CmdUI& ui) {
  ui.SetCheck(router_->GetActiveDataPointName(0).empty() ? 1 : 0);
  ui.Enable(!IsRunning());
}

// The entry's offset from kFirstSource is its index in the name list, so kFirstSource + 2 shows
// the third name. OnSource fetches the list with the same arguments and counts the same way; the
// two must stay in step, or a click would activate another source than the one displayed.
void VhCSimulationDataController::OnUpdateSource(kt::ui::CmdUI& ui) {
  std::vector<std::string> names;
  router_->GetDataPointNames(&names, 1);
  const std::size_t i = ui.id() - ids::cmd::kFirstSource;
  const std::string entry = i < names.size() ? names[i] : std::string();
  ui.SetText(router_->GetConfigurationInfoText(entry, 0));
  const std::string active = router_->GetActiveDataPointName(0);
  // The test for an empty active name matters for an id past the end of the list: its entry is
  // empty too, and without a source the two would compare equal and set the check.
  ui.SetCheck(!active.empty() && kt::EqualsIgnoreCase(active, entry) ? 1 : 0);
  ui.Enable(!IsRunning());
}

// Copies the router's active source into the open experiment. What is stored is the configuration
// text, not the plain name, and an empty text stands for no source.
void VhCSimulationDataController::RecordSourceInExperiment() {
  scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
  if (experiment == nullptr) return;
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  const std::string text = point != nullptr ? point->GetConfigurationInfoText(0) : std::string();
  experiment->SetSimulationDataPointName(text);
  std::string caption;
  VhCSimulationDataPoint::ExtractConfigurationInfoText(text, &caption, nullptr, nullptr);
  // The kind of point is recognised by the caption taken out of the configuration text. Only a
  // file point has its stream recorded as the motion data entry; for other sources the entry stays
  // as it was.
  if (point != nullptr && scenorama::routing::IsFilePoint(caption)) {
    experiment->SetActiveMotionDataEntry(point->GetStream());
  }
}

// The experiment is written from what the router reports as active afterwards, not from the
// clicked entry. An id past the list, or an activation that did not take effect, therefore records
// the source that is really in use.
void VhCSimulationDataController::OnSource(std::uint32_t id) {
  std::vector<std::string> names;
  router_->GetDataPointNames(&names, 1);
  const std::size_t i = id - ids::cmd::kFirstSource;
  if (i < names.size()) router_->ActivateDataPoint(names[i]);
  RecordSourceInExperiment();
}

// The experiment's source name is cleared, while its active motion data entry is left unchanged.
void VhCSimulationDataController::OnNoSource() {
  router_->DeactivateDataPoint(router_->GetActiveDataPointName(0));
  if (scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment()) {
    experiment->SetSimulationDataPointName("");
  }
}

// The message stack is emptied first, so that the messages shown after the sheet do not include
// older ones. The experiment is updated however the sheet was closed, since its result is not
// known here.
void VhCSimulationDataController::OnCustomize() {
  router_->ResetMessageStack();
  scenorama::routing::RunCustomizeSheet();
  ShowPointMessages();
  scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  if (experiment != nullptr && point != nullptr) {
    experiment->SetSimulationDataPointName(point->GetConfigurationInfoText(0));
    // The file point's stream is recorded even when another point is the active source, unlike in
    // RecordSourceInExperiment, which does so only for an active file point.
    if (VhCSimulationDataPoint* file = router_->FindDataPoint(scenorama::routing::FilePointName())) {
      experiment->SetActiveMotionDataEntry(file->GetStream());
    }
  }
}

// Listeners are told that the simulation runs for as long as the frames are streamed. This method
// leaves run_state_ itself alone, and the last call announces it again, so they return to the real
// state.
void VhCSimulationDataController::OnStreamFrames() {
  router_->NotifyRunState(kRunning);
  router_->StreamToBuffer();
  router_->NotifyRunState(run_state_);
}

void VhCSimulationDataController::OnFirstFrame() {
  ShowFirstFrame(router_->GetActiveDataPointName(0));
}
void VhCSimulationDataController::OnPreviousFrame() {
  ShowPreviousFrame(router_->GetActiveDataPointName(0));
}
void VhCSimulationDataController::OnNextFrame() {
  ShowNextFrame(router_->GetActiveDataPointName(0));
}
void VhCSimulationDataController::OnLastFrame() {
  ShowLastFrame(router_->GetActiveDataPointName(0));
}
void VhCSimulationDataController::OnExportVideo() { scenorama::routing::RunVideoExport(); }

const kt::ui::MessageMap& VhCSimulationDataController::GetMessageMap() const {
  using C = VhCSimulationDataController;
  // Built on the first call and chained to the base class's map. kPreviousFrames and kNextFrames
  // share the handlers of the single steps; their update handler differs because they also carry a
  // check mark. The range entries pass the command id on, which OnSource needs to find its entry.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::CommandTarget::GetMessageMap())
          .Command(ids::cmd::kBodiesChanged, &C::OnRefreshStreamNames)
          .Command(ids::cmd::kStartSimulation, &C::OnStartSimulation)
          .Update(ids::cmd::kStartSimulation, &C::OnUpdateCheckAndEnable)
          .Command(ids::cmd::kStopSimulation, &C::OnStopSimulationCommand)
          .Update(ids::cmd::kStopSimulation, &C::OnUpdateCheckAndEnable)
          .Command(ids::cmd::kCustomizeDataSource, &C::OnCustomize)
          .Update(ids::cmd::kCustomizeDataSource, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kSourceNone, &C::OnNoSource)
          .Update(ids::cmd::kSourceNone, &C::OnUpdateNoSource)
          .CommandRange(ids::cmd::kFirstSource, ids::cmd::kLastSource, &C::OnSource)
          .UpdateRange(ids::cmd::kFirstSource, ids::cmd::kLastSource, &C::OnUpdateSource)
          .Command(ids::cmd::kStoreBufferedFrames, &C::OnStoreBufferedFrames)
          .Update(ids::cmd::kStoreBufferedFrames, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kStreamFrames, &C::OnStreamFrames)
          .Update(ids::cmd::kStreamFrames, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kFirstFrame, &C::OnFirstFrame)
          .Update(ids::cmd::kFirstFrame, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kPreviousFrame, &C::OnPreviousFrame)
          .Update(ids::cmd::kPreviousFrame, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kStopReplay, &C::OnStopReplay)
          .Update(ids::cmd::kStopReplay, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kNextFrame, &C::OnNextFrame)
          .Update(ids::cmd::kNextFrame, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kLastFrame, &C::OnLastFrame)
          .Update(ids::cmd::kLastFrame, &C::OnUpdateEnableOnly)
          .Command(ids::cmd::kStartReplayLoop, &C::OnStartReplayLoop)
          .Update(ids::cmd::kStartReplayLoop, &C::OnUpdateCheckAndEnable)
          .Command(ids::cmd::kStartReplay, &C::OnStartReplay)
          .Update(ids::cmd::kStartReplay, &C::OnUpdateCheckAndEnable)
          .Command(ids::cmd::kPreviousFrames, &C::OnPreviousFrame)
          .Update(ids::cmd::kPreviousFrames, &C::OnUpdateCheckAndEnable)
          .Command(ids::cmd::kNextFrames, &C::OnNextFrame)
          .Update(ids::cmd::kNextFrames, &C::OnUpdateCheckAndEnable)
          .Command(ids::cmd::kExportVideo, &C::OnExportVideo)
          .Update(ids::cmd::kExportVideo, &C::OnUpdateExportVideo);
  return map;
}

// The base class's result is dropped. The return value depends on the id alone, so a command of
// this controller counts as handled even when its handler ended in a caught host error.
bool VhCSimulationDataController::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                           kt::ui::HandlerInfo* info) {
  // Host errors end here: a command handler never throws into the host.
  try {
    kt::ui::CommandTarget::OnCmdMsg(id, code, extra, info);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("data path command: ") + error.what());
  }
  // The two ranges rely on the order of the ids. A new command placed outside them would run its
  // handler through the map but be reported as not handled, unless it is added here as
  // kExportVideo is.
  return (id >= ids::cmd::kBodiesChanged && id <= ids::cmd::kLastSource) ||
         (id >= ids::cmd::kStoreBufferedFrames && id <= ids::cmd::kNextFrames) ||
         id == ids::cmd::kExportVideo;
}
