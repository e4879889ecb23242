// The controller's commands: the Simulation menu, the data source entries and the Motion
// Player's buttons, with their enable and check rules.
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/customize_sheet.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"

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

VhCSimulationDataController* GetApplicationDataController() {
  return dynamic_cast<VhCSimulationDataController*>(
      scenorama::routing::GetAppServices().GetSimulationDataController());
}

void VhCSimulationDataController::EvaluateCommandState(std::uint32_t id, bool& enable,
                                                       bool* check) {
  EvaluateCommandStateFor(router_->GetActiveDataPointName(0), id, enable, check);
}

void VhCSimulationDataController::EvaluateCommandStateFor(const std::string& name,
                                                          std::uint32_t id, bool& enable,
                                                          bool* check) {
  enable = false;
  if (check != nullptr) *check = false;
  const bool replaying = IsReplaying();
  switch (id) {
    case 6681:
      enable = !IsRunning() && !replaying;
      return;
    case 38715:
      enable = IsRunning();
      return;
    case 6241:
    case 38716:
      enable = !IsRunning() && !replaying;
      return;
    default:
      break;
  }
  if (IsRunning() || !router_->IsDataPointConfigured(name)) return;
  std::uint32_t count = 0;
  std::uint32_t index = 0;
  switch (id) {
    case 38714:
      enable = !replaying;
      if (check != nullptr) *check = IsRunning();
      break;
    case 38747:
      enable = replaying;
      break;
    case 38748:
    case 38749:
    case 38753:
      if (!replaying && router_->GetBufferedFrameCount(name, count) &&
          router_->GetCurrentFrameIndex(name, index)) {
        enable = count != 0 && index != count;
      }
      if (id == 38753 && check != nullptr) {
        *check = replay_mode_ == rmNextFrames;
        if (!enable && *check) {
          *check = false;
          replay_mode_ = rmNone;
        }
      }
      break;
    case 38743:
    case 38900:
      if (!replaying && router_->GetBufferedFrameCount(name, count)) enable = count > 0;
      break;
    case 38745:
    case 38746:
    case 38752:
      enable = !replaying;
      if (enable) enable = router_->GetCurrentFrameIndex(name, index) && index > 1;
      if (id == 38752 && check != nullptr) {
        *check = replay_mode_ == rmPreviousFrames;
        if (!enable && *check) {
          *check = false;
          replay_mode_ = rmNone;
        }
      }
      break;
    case 38751:
      if (replay_mode_ != rmContinuousLoop && router_->GetBufferedFrameCount(name, count) &&
          router_->GetCurrentFrameIndex(name, index)) {
        enable = count != 0 && index != count;
      }
      if (check != nullptr) {
        VhCSimulationDataPoint* point = router_->FindDataPoint(name);
        *check = replay_mode_ == rmReplay && point != nullptr && point->IsSource() != 0 &&
                 !router_->IsAtLastFrame(name);
      }
      break;
    case 38750:
      if (replay_mode_ != rmReplay && router_->GetBufferedFrameCount(name, count)) {
        enable = count != 0;
      }
      if (check != nullptr) *check = replay_mode_ == rmContinuousLoop;
      break;
    case 38744:
      enable = !replaying && router_->IsStreamSource(name);
      break;
    default:
      break;
  }
}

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

void VhCSimulationDataController::OnUpdateExportVideo(kt::ui::CmdUI& ui) {
  bool enable = false;
  EvaluateCommandState(ui.id(), enable, nullptr);
  ui.Enable(enable && kt::render::GetRenderHost().IsSceneLoaded());
}

void VhCSimulationDataController::OnUpdateNoSource(kt::ui::CmdUI& ui) {
  ui.SetCheck(router_->GetActiveDataPointName(0).empty() ? 1 : 0);
  ui.Enable(!IsRunning());
}

void VhCSimulationDataController::OnUpdateSource(kt::ui::CmdUI& ui) {
  std::vector<std::string> names;
  router_->GetDataPointNames(&names, 1);
  const std::size_t i = ui.id() - 38718;
  const std::string entry = i < names.size() ? names[i] : std::string();
  ui.SetText(router_->GetConfigurationInfoText(entry, 0));
  const std::string active = router_->GetActiveDataPointName(0);
  ui.SetCheck(!active.empty() && kt::EqualsIgnoreCase(active, entry) ? 1 : 0);
  ui.Enable(!IsRunning());
}

void VhCSimulationDataController::RecordSourceInExperiment() {
  scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
  if (experiment == nullptr) return;
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  const std::string text = point != nullptr ? point->GetConfigurationInfoText(0) : std::string();
  experiment->SetSimulationDataPointName(text);
  std::string caption;
  VhCSimulationDataPoint::ExtractConfigurationInfoText(text, &caption, nullptr, nullptr);
  if (point != nullptr && kt::EqualsIgnoreCase(caption, "File")) {
    experiment->SetActiveMotionDataEntry(point->GetStream());
  }
}

void VhCSimulationDataController::OnSource(std::uint32_t id) {
  std::vector<std::string> names;
  router_->GetDataPointNames(&names, 1);
  const std::size_t i = id - 38718;
  if (i < names.size()) router_->ActivateDataPoint(names[i]);
  RecordSourceInExperiment();
}

void VhCSimulationDataController::OnNoSource() {
  router_->DeactivateDataPoint(router_->GetActiveDataPointName(0));
  if (scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment()) {
    experiment->SetSimulationDataPointName("");
  }
}

void VhCSimulationDataController::OnCustomize() {
  router_->ResetMessageStack();
  scenorama::routing::RunCustomizeSheet();
  ShowPointMessages();
  scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  if (experiment != nullptr && point != nullptr) {
    experiment->SetSimulationDataPointName(point->GetConfigurationInfoText(0));
    if (VhCSimulationDataPoint* file = router_->FindDataPoint("File")) {
      experiment->SetActiveMotionDataEntry(file->GetStream());
    }
  }
}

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
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::CommandTarget::GetMessageMap())
          .Command(38713, &C::OnRefreshStreamNames)
          .Command(38714, &C::OnStartSimulation)
          .Update(38714, &C::OnUpdateCheckAndEnable)
          .Command(38715, &C::OnStopSimulationCommand)
          .Update(38715, &C::OnUpdateCheckAndEnable)
          .Command(38716, &C::OnCustomize)
          .Update(38716, &C::OnUpdateEnableOnly)
          .Command(38717, &C::OnNoSource)
          .Update(38717, &C::OnUpdateNoSource)
          .CommandRange(38718, 38723, &C::OnSource)
          .UpdateRange(38718, 38723, &C::OnUpdateSource)
          .Command(38743, &C::OnStoreBufferedFrames)
          .Update(38743, &C::OnUpdateEnableOnly)
          .Command(38744, &C::OnStreamFrames)
          .Update(38744, &C::OnUpdateEnableOnly)
          .Command(38745, &C::OnFirstFrame)
          .Update(38745, &C::OnUpdateEnableOnly)
          .Command(38746, &C::OnPreviousFrame)
          .Update(38746, &C::OnUpdateEnableOnly)
          .Command(38747, &C::OnStopReplay)
          .Update(38747, &C::OnUpdateEnableOnly)
          .Command(38748, &C::OnNextFrame)
          .Update(38748, &C::OnUpdateEnableOnly)
          .Command(38749, &C::OnLastFrame)
          .Update(38749, &C::OnUpdateEnableOnly)
          .Command(38750, &C::OnStartReplayLoop)
          .Update(38750, &C::OnUpdateCheckAndEnable)
          .Command(38751, &C::OnStartReplay)
          .Update(38751, &C::OnUpdateCheckAndEnable)
          .Command(38752, &C::OnPreviousFrame)
          .Update(38752, &C::OnUpdateCheckAndEnable)
          .Command(38753, &C::OnNextFrame)
          .Update(38753, &C::OnUpdateCheckAndEnable)
          .Command(38900, &C::OnExportVideo)
          .Update(38900, &C::OnUpdateExportVideo);
  return map;
}

bool VhCSimulationDataController::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                           kt::ui::HandlerInfo* info) {
  // Host errors end here: a command handler never throws into the host.
  try {
    kt::ui::CommandTarget::OnCmdMsg(id, code, extra, info);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("data path command: ") + error.what());
  }
  return (id >= 38713 && id <= 38723) || (id >= 38743 && id <= 38753) || id == 38900;
}
