/*
 * Drives live runs and buffered replays by holding the run state, replay mode, replay speed and
 * frame limits, and handing the data work to a router that it owns. Step does one unit of work per
 * call: it streams while running, and otherwise shows the next frame that the replay mode asks
 * for. Starting and stopping pass through SetRunState, which opens or closes the router's points
 * and then forwards their messages. An optional track manager is owned here as well, while the
 * router holds a plain pointer to it, so that pointer is cleared before the manager is destroyed.
 * Run and replay calls work on the active point at position 0; the current data point name is a
 * separate selection.
 */
#include "scenorama/routing/simulation_data_controller.h"

#include "feedcore/settings_accessor.h"
#include "kt/base/clock.h"
#include "kt/base/cpu_time.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/ui/responder.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/routing/routing_ports.h"

namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhCSimulationDataPoint;

namespace {
constexpr std::uint32_t kFirstSourceCommand = ids::cmd::kFirstSource;
constexpr std::uint32_t kLastSourceCommand = ids::cmd::kLastSource;
}  // namespace

// The order matters: the limits are read first because they size the buffers, and the router must
// exist before its points can be given that size. The router loads its plug-ins in its own
// constructor, so the points are already there when the size is set.
VhCSimulationDataController::VhCSimulationDataController(scenorama::routing::PlugInSet plugins) {
  ReadFrameLimits();
  router_ = std::make_unique<VhCSimulationDataRouter>(std::move(plugins));
  router_->SetFrameBufferSizeOfAll(static_cast<std::uint32_t>(max_simulation_frames_));
  // The clock starts with the controller's speed, so that a replay started before anybody set
  // a speed runs at 1x instead of standing still.
  router_->SetReplaySpeed(replay_speed_);
}

VhCSimulationDataController::~VhCSimulationDataController() {
  // Looked up among the created points, so an empty or unknown name skips this step. It has to
  // happen while the router still owns the point.
  if (VhCSimulationDataPoint* point = router_->FindDataPoint(current_data_point_name_)) {
    point->deactivateSimulationDataPoint();
  }
  // A manager the scene document left (the application shuts down with a document open) goes
  // here, before the router unloads the plug-in whose file point the manager owns.
  router_->SetTrackManager(nullptr);
  track_backup_.reset();
  track_manager_.reset();
  // Goes last, because the steps above still call the router or release objects whose code may
  // live in its plug-ins.
  router_.reset();
}

// ---- run control

void VhCSimulationDataController::TakeWaitingData() {
  // Needs the run state to be still running, so StopSimulation calls this before SetRunState
  // closes the points.
  if (!IsRunning()) return;
  // What arrived since the last step, and what the steps left waiting, goes into the buffer
  // before the points close (and before the auto-update track takes the buffer): the recording
  // keeps every frame that arrived whole before the Stop, and the scene and the replayed tracks
  // show the last of them. Bounded, so the Stop stays quick (also while a flood keeps data
  // waiting): by this thread's own work, not by time passed, which on a busy machine is mostly
  // a wait for a core (the steps then ended a second of frames early, and the live body jumped
  // to the last frame after the Stop while the track's clones stayed behind).
  constexpr double kMostCpuSeconds = 0.025;
  // Second limit beside the CPU budget. If a step costs 0.1 ms of CPU, the count ends the loop
  // after 200 steps at about 20 ms; if it costs 0.5 ms, the budget ends it after about 50 steps.
  constexpr int kMostSteps = 200;
  const double end = kt::ThreadCpuSeconds() + kMostCpuSeconds;
  int steps = 0;
  // The body runs before the test, so at least one step is taken even when no data is reported
  // waiting.
  do {
    router_->StreamStep();
  } while (++steps < kMostSteps && router_->DataWaiting() && kt::ThreadCpuSeconds() < end);
}

// Returns 0 only when a running stream step delivered nothing; replaying and idle calls return 1.
// The replay clock advances first, because the replay cases below pick their frame by its time.
int VhCSimulationDataController::Step() {
  router_->AdvanceReplayClock();
  if (IsRunning()) {
    if (router_->StreamStep() == 0) {
      // Messages are forwarded on the empty step only, so a step that delivered data goes straight
      // back to the caller.
      ShowPointMessages();
      return 0;
    }
    return 1;
  }
  const std::string name = router_->GetActiveDataPointName(0);
  bool failed = false;
  std::uint32_t index = 0;
  // Reached only when not running, so a live stream has priority over any replay mode. With rmNone
  // nothing is shown and the call still returns 1.
  switch (replay_mode_) {
    case rmReplay:
      // A single replay ends when there is no frame to show for the clock time. The last frame is
      // then shown, so the scene rests at the end of the recording, and the mode is cleared below.
      if (router_->ShowFrameAtClockTime(name) == 0) {
        router_->ShowLastFrame(name);
        failed = true;
      }
      break;
    case rmContinuousLoop:
      // The loop falls back to the frame at index 1 when the clock time yields none. It counts as
      // failed only if that frame cannot be shown either, for example with an empty buffer.
      if (router_->ShowFrameAtClockTime(name) == 0 && router_->ShowFrameAtIndex(name, 1) == 0) {
        failed = true;
      }
      break;
    case rmPreviousFrames:
      // Stepping modes ignore the clock time and move through the buffer from call to call; they
      // end when the router reports that it cannot step further.
      failed = router_->StepBack(name, index) == 0;
      break;
    case rmNextFrames:
      failed = router_->StepForward(name, index) == 0;
      break;
    default:
      break;
  }
  // The mode is stored before the notification, so a listener that asks the controller back
  // already sees that the replay is over.
  if (failed && IsReplayModeSet()) {
    replay_mode_ = rmNone;
    router_->NotifyReplayMode(rmNone);
  }
  return 1;
}

void VhCSimulationDataController::ShowPointMessages() {
  // A missing stack means there is nothing to tell, and nothing is forwarded.
  if (auto message = router_->GetMessageStack()) router_->ForwardMessageStack(message);
}

// Asking for the present state does nothing, so points are not opened or closed twice. The message
// stack is emptied first, which keeps the messages forwarded at the end to those of this change.
void VhCSimulationDataController::SetRunState(std::int32_t state) {
  if (state == run_state_) return;
  router_->ResetMessageStack();
  run_state_ = state;
  if (state == kStopped) {
    router_->CloseAll();
  } else if (state == kRunning) {
    // The state is already kRunning while the points open. If opening fails it falls back to
    // kStopped, so callers must test IsRunning afterwards instead of assuming that the start
    // worked. The messages are forwarded in either case, which is how the user learns of the
    // failure.
    if (!router_->OpenAll()) {
      run_state_ = kStopped;
    } else {
      router_->RefreshStreamNames(0);
    }
  }
  ShowPointMessages();
}

// Without an active point nothing changes. The track safety is applied only after a start that
// succeeded, whereas the selection refresh and the smoothing reset also follow a failed one.
void VhCSimulationDataController::StartSimulation() {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  if (point == nullptr) return;
  SetRunState(kRunning);
  RefreshRunningTrackSelection();
  if (IsRunning() && track_manager_) track_manager_->ApplyDataPointTrackSafety(point);
  if (track_manager_) track_manager_->ResetSceneObserverSmoothing();
}

// True means that there was a point to start, not that it opened: SetRunState may have fallen back
// to stopped. Unlike StartSimulation, this leaves the track manager alone.
bool VhCSimulationDataController::BeginRunForStart() {
  if (router_->GetActiveDataPoint(0) == nullptr) return false;
  SetRunState(kRunning);
  return true;
}

void VhCSimulationDataController::ResetSceneObserverSmoothing() {
  if (track_manager_) track_manager_->ResetSceneObserverSmoothing();
}

void VhCSimulationDataController::StopSimulation() {
  // The order is fixed: waiting frames are taken while the points are open, then the track replay
  // stops, and only then are the points closed.
  TakeWaitingData();
  if (track_manager_) track_manager_->StopTrackReplay();
  SetRunState(kStopped);
  RefreshRunningTrackSelection();
}

// Sets the state and also tells the listeners, which SetRunState does not do itself. Stopping here
// only stores the state and notifies; it does not close the points. Any other state goes through
// the full StartSimulation, and listeners hear of it only if the run really began.
void VhCSimulationDataController::ForceRunState(std::int32_t state) {
  if (state == run_state_) return;
  if (state == kStopped) {
    run_state_ = state;
    router_->NotifyRunState(kStopped);
    return;
  }
  // Starting opens the points (storing the state first would leave them closed).
  StartSimulation();
  if (IsRunning()) router_->NotifyRunState(kRunning);
}

// A run is stopped through SetRunState so that its points close before the routing is reset. A
// replay has no connection to close, so clearing its mode is enough.
void VhCSimulationDataController::ResetDataRouting() {
  if (IsRunning()) {
    SetRunState(kStopped);
  } else if (IsReplaying()) {
    replay_mode_ = rmNone;
  }
  router_->ResetRouting();
}

// ---- replay control

void VhCSimulationDataController::StartReplay() {
  // The mode stays as it is during a run, because Step would not look at it. The rest still
  // executes, and the notification below then carries the unchanged mode.
  if (!IsRunning() && replay_mode_ != rmReplay) replay_mode_ = rmReplay;
  if (VhCSimulationDataPoint* point = router_->FindActiveDataPoint(router_->GetActiveDataPointName(0))) {
    // Turns off the repeat that StartReplayLoop may have left on in the same point.
    point->SetFrameBufferRepeat(0);
    double stamp = 0.0;
    // The clock starts at the time stamp of the current frame, so the replay continues from what
    // is shown. A current stamp of 5.0 starts it at 5.0, not at the beginning of the buffer.
    // Points without time stamps leave the clock untouched.
    if (point->GetTimestampsSupported() != 0 && point->GetTimeStampOfCurrentElement(stamp) != 0) {
      router_->StartFreeReplayClock(stamp);
    }
    if (track_manager_) track_manager_->SetTrackSafety(point->GetFrameBufferTrackSafety());
  }
  router_->NotifyReplayMode(replay_mode_);
  RefreshRunningTrackSelection();
}

void VhCSimulationDataController::StartReplayLoop() {
  if (!IsRunning() && replay_mode_ != rmContinuousLoop) replay_mode_ = rmContinuousLoop;
  if (VhCSimulationDataPoint* point = router_->FindActiveDataPoint(router_->GetActiveDataPointName(0))) {
    point->SetFrameBufferRepeat(1);
    double current = 0.0;
    if (point->GetTimestampsSupported() != 0 && point->GetTimeStampOfCurrentElement(current) != 0) {
      double latest = 0.0;
      double earliest = 0.0;
      point->GetFrameBufferLatestTime(latest);
      point->GetFrameBufferEarliestTime(earliest);
      // The clock gets the buffer's time range and begins at the current frame. With frames from
      // 2.0 to 12.0 and the current one at 5.0, it starts at 5.0 within 2.0 to 12.0.
      router_->SetReplayClockRange(earliest, latest, current, replay_speed_);
    }
    if (track_manager_) track_manager_->SetTrackSafety(point->GetFrameBufferTrackSafety());
  }
  router_->NotifyReplayMode(replay_mode_);
  RefreshRunningTrackSelection();
}

void VhCSimulationDataController::StopReplay() {
  // Listeners are told only if a mode was set, so repeated stops send no further notifications.
  // The track selection is refreshed every time.
  if (IsReplayModeSet()) {
    replay_mode_ = rmNone;
    router_->NotifyReplayMode(rmNone);
  }
  RefreshRunningTrackSelection();
}

// The name serves only as a condition: an empty one is refused, and a valid one does not select a
// point. Listeners are not notified here.
void VhCSimulationDataController::SetReplayModeFor(const std::string& name, std::int32_t mode) {
  if (!name.empty() && !IsRunning()) replay_mode_ = mode;
}

int VhCSimulationDataController::StartFreeReplay(double speed) {
  return router_->StartFreeReplay(speed);
}

// Uses the loop mode, but takes its clock from base and factor instead of the buffer's time
// stamps.
void VhCSimulationDataController::StartScaledReplay(double base, double factor) {
  if (!IsRunning() && replay_mode_ != rmContinuousLoop) replay_mode_ = rmContinuousLoop;
  if (VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0)) {
    if (track_manager_) track_manager_->SetTrackSafety(point->GetFrameBufferTrackSafety());
  }
  router_->StartScaledReplayClock(base, factor);
}

void VhCSimulationDataController::SetReplayClockTime(double t) { router_->SetReplayClockTime(t); }

void VhCSimulationDataController::SetReplaySpeed(double speed) {
  // Kept here as well as in the router, because StartReplayLoop hands the speed over again with
  // the clock range.
  replay_speed_ = speed;
  router_->SetReplaySpeed(speed);
}

// ---- frame access

bool VhCSimulationDataController::GetCurrentFrameIndex(const std::string& name,
                                                       std::uint32_t& index) {
  return router_->GetCurrentFrameIndex(name, index);
}
int VhCSimulationDataController::ShowFrameAtIndex(const std::string& name, std::uint32_t index) {
  return router_->ShowFrameAtIndex(name, index);
}
int VhCSimulationDataController::ShowFrameAtIndexClamped(const std::string& name,
                                                         std::uint32_t index) {
  return router_->ShowFrameAtIndexClamped(name, index);
}
int VhCSimulationDataController::ShowFirstFrame(const std::string& name) {
  return router_->ShowFirstFrame(name);
}
int VhCSimulationDataController::ShowLastFrame(const std::string& name) {
  return router_->ShowLastFrame(name);
}
int VhCSimulationDataController::ShowPreviousFrame(const std::string& name) {
  // Stepping by hand is allowed only when stopped and without a replay mode; otherwise Step would
  // be choosing frames at the same time. A refusal returns 0.
  if (run_state_ != kStopped || IsReplayModeSet()) return 0;
  return router_->ShowPreviousBufferedFrame(name);
}
int VhCSimulationDataController::ShowNextFrame(const std::string& name) {
  if (run_state_ != kStopped || IsReplayModeSet()) return 0;
  return router_->ShowNextBufferedFrame(name);
}
bool VhCSimulationDataController::GetCurrentFrameTime(double& t) {
  return router_->GetCurrentFrameTime(t);
}
std::uint32_t VhCSimulationDataController::GetFrameBufferSize() {
  return router_->GetFrameBufferSize();
}
bool VhCSimulationDataController::CurrentDataPointHasTimestamps() {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  return point != nullptr && point->GetTimestampsSupported() != 0;
}
std::uint32_t VhCSimulationDataController::GetActiveFrameCount() {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  std::uint32_t count = 0;
  if (point != nullptr) point->GetBufferedFrames(count);
  return count;
}
// Returns null both without an active point and with an empty buffer, so the caller must check
// before use.
std::unique_ptr<VhCSimulationDataFrames> VhCSimulationDataController::CopyActiveFrameBuffer() {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  std::uint32_t count = 0;
  if (point == nullptr || point->GetBufferedFrames(count) == 0) return nullptr;
  return point->ShareSimulationFrameBuffer();
}
std::uint64_t VhCSimulationDataController::GetActiveFrameBufferVersion() {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  return point != nullptr ? point->GetFrameBufferVersion() : 0;
}
SimulationDataPoints::TRACK_SAFETY VhCSimulationDataController::GetActiveTrackSafety() {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  return point != nullptr ? point->GetFrameBufferTrackSafety() : SimulationDataPoints::TRACK_NOT_SAFE;
}
int VhCSimulationDataController::StreamToBuffer() { return router_->StreamToBuffer(); }

// ---- data points and names

VhCSimulationDataPoint* VhCSimulationDataController::GetActiveDataPoint() const {
  return router_->GetActiveDataPoint(0);
}
std::string VhCSimulationDataController::GetActiveDataPointName(std::size_t position) const {
  return router_->GetActiveDataPointName(position);
}
// The text is overwritten in every case and becomes empty without an active point; the result
// tells whether there is anything to show.
bool VhCSimulationDataController::GetActiveDataSourceInfo(std::string& text) const {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  text = point != nullptr ? point->GetConfigurationInfoText(0) : std::string();
  return !text.empty();
}
int VhCSimulationDataController::GetDataPointNames(std::vector<std::string>* names,
                                                   int flags) const {
  return router_->GetDataPointNames(names, flags);
}
std::string VhCSimulationDataController::GetConfigurationInfoText(const std::string& name,
                                                                  int full) const {
  return router_->GetConfigurationInfoText(name, full);
}
bool VhCSimulationDataController::ActivateDataPoint(const std::string& name) {
  return router_->ActivateDataPoint(name);
}
bool VhCSimulationDataController::DeactivateDataPoint(const std::string& name) {
  return router_->DeactivateDataPoint(name);
}
bool VhCSimulationDataController::SetCurrentDataPointName(const std::string& name) {
  // This comparison is case-sensitive while the lookup is not, so changing "abc" to "ABC"
  // deactivates and reactivates the same point. The old point is released before the new one is
  // activated. The name is stored even if no point has it, and the result is true regardless.
  if (name != current_data_point_name_) {
    if (VhCSimulationDataPoint* old = router_->FindDataPoint(current_data_point_name_)) {
      old->deactivateSimulationDataPoint();
    }
    current_data_point_name_ = name;
    if (VhCSimulationDataPoint* point = router_->FindDataPoint(name)) {
      point->activateSimulationDataPoint();
    }
  }
  return true;
}
// Names are appended to the vector, not replaced, so a caller that reuses one must clear it first.
// The name must belong to an active point; otherwise the count is 0.
int VhCSimulationDataController::GetBodyNames(const std::string& name,
                                              std::vector<std::string>& names, int refresh) {
  int count = 0;
  if (!router_->GetBodyStreamNames(name, count, &names, refresh)) return 0;
  return count;
}
int VhCSimulationDataController::GetCurrentBodyNames(std::vector<std::string>& names) {
  const std::string name = router_->GetActiveDataPointName(0);
  if (name.empty()) return 0;
  return GetBodyNames(name, names, 0);
}
int VhCSimulationDataController::CountBodyStreams(const std::string& name) {
  std::vector<std::string> names;
  return GetBodyNames(name, names, 0);
}
int VhCSimulationDataController::GetInstrumentNames(std::vector<std::string>& names, int refresh) {
  return router_->GetInstrumentNames(names, refresh);
}
int VhCSimulationDataController::GetInstrumentUnits(std::vector<std::string>& units, int refresh) {
  return router_->GetInstrumentUnits(units, refresh);
}
int VhCSimulationDataController::GetInstrumentNamesAndUnits(std::vector<std::string>& names,
                                                            std::vector<std::string>& units,
                                                            int refresh) {
  return router_->GetInstrumentNamesAndUnits(names, units, refresh);
}
void VhCSimulationDataController::RefreshStreamNames(int refresh) {
  router_->RefreshStreamNames(refresh);
}
void VhCSimulationDataController::AddReceiver(VhCSimulationDataReceiver* receiver) {
  router_->AddReceiver(receiver);
}
void VhCSimulationDataController::RemoveReceiver(VhCSimulationDataReceiver* receiver) {
  router_->RemoveReceiver(receiver);
}
void VhCSimulationDataController::AddListener(VhCSimulationDataChangeObject* listener) {
  router_->AddListener(listener);
}
void VhCSimulationDataController::RemoveListener(VhCSimulationDataChangeObject* listener) {
  router_->RemoveListener(listener);
}
int VhCSimulationDataController::OpenMotionDataFile(const std::string& name) {
  router_->ResetMessageStack();
  const int result = router_->OpenMotionDataFile(name);
  // The messages come from the point itself and are forwarded whatever the result, so a failed
  // open can be explained. This finds the point only if it is active under that name.
  if (VhCSimulationDataPoint* point = router_->FindActiveDataPoint(name)) {
    if (auto message = point->GetMessageStack()) router_->ForwardMessageStack(message);
  }
  return result;
}
void VhCSimulationDataController::FillDataSourceMenu(IWFCommandList* list) {
  router_->FillDataSourceMenu(list);
}

void VhCSimulationDataController::SetChannelProperties(const std::string& type,
                                                       const std::string& stream, int mode,
                                                       int reserved) {
  VhCSimulationDataPoint* point = router_->GetActiveDataPoint(0);
  if (point == nullptr) return;
  point->SetChannelProperties(type, stream, mode, static_cast<std::uint32_t>(reserved));
  ShowPointMessages();
}

// ---- motion data files

int VhCSimulationDataController::StoreBufferedFrames() {
  // The user chooses the path first and the state is tested once the dialog has closed, so the
  // test reflects the state at the moment of writing.
  kt::ui::FileDialog dialog(false, "mdf", "*.mdf",
                            kt::ui::OFN_HIDEREADONLY | kt::ui::OFN_OVERWRITEPROMPT,
                            "Motion Data file (*.mdf)|*.mdf||");
  if (dialog.DoModal() != kt::ui::IDOK) return 0;
  // Refused while running or replaying (the command is disabled then): no message.
  if (IsRunning() || IsReplayModeSet()) return 0;
  const std::string path = dialog.GetPathName();
  const int result = router_->StoreBufferToFile("MDF", path);
  // The file has been dealt with by now, so a failing message service is only logged and the
  // result still describes the storing.
  try {
    if (result == 1) {
      GetScenoramaMessageHandler()->DisplayInfo(529, path, "");
      // Confirmed where the user looks: the message service keeps information in its log.
      kt::ui::MessageBox(0, "The simulation data was stored in \"" + path + "\".",
                         "Store Buffered Frames", kt::ui::MB_OK | kt::ui::MB_ICONINFORMATION);
    } else {
      GetScenoramaMessageHandler()->DisplayError(530, path, "");
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("store: ") + error.what());
  }
  return result;
}

// ---- tracks

bool VhCSimulationDataController::CreateTrackManager(VhCScenoramaDocument* document) {
  // An existing manager is kept and the document passed in is then ignored. A new one takes
  // ownership of a file point of its own; if the point or the factory is missing, no manager is
  // made and the router's pointer is set to null.
  if (!track_manager_) {
    const auto& factory = scenorama::routing::GetTrackManagerFactory();
    std::unique_ptr<VhCSimulationDataPoint> point = router_->CreateFileDataPoint();
    if (point && factory) track_manager_ = factory(document, std::move(point), max_track_frames_);
    if (track_manager_) track_manager_->SetController(this);
    router_->SetTrackManager(track_manager_.get());
  }
  return track_manager_ != nullptr;
}

void VhCSimulationDataController::DeleteTrackManager() {
  // The router lets go of its pointer first, so it never points to a destroyed manager.
  router_->SetTrackManager(nullptr);
  track_manager_.reset();
}

void VhCSimulationDataController::BackupTracks() {
  // Without a manager this also discards an earlier backup, so RestoreTracks cannot bring back
  // tracks from an older scene.
  track_backup_ = track_manager_ ? track_manager_->BackupTracks() : nullptr;
}

void VhCSimulationDataController::RestoreTracks() {
  // Moving the backup out makes it usable once: a second call finds nothing, and without a manager
  // the backup is simply dropped.
  std::unique_ptr<scenorama::routing::TrackManagerPort::Backup> backup = std::move(track_backup_);
  if (track_manager_ && backup && !track_manager_->RestoreTracks(std::move(backup))) {
    kt::Log(kt::LogLevel::kInfo, "Scenorama",
            "track buffers of tracks that the new scene no longer has were dropped");
  }
}

void VhCSimulationDataController::OfferToStoreTrackBuffers() {
  if (track_manager_) track_manager_->OfferToStoreTrackBuffers();
}

void VhCSimulationDataController::UpdateTrackObservers() {
  if (track_manager_) track_manager_->UpdateTrackObservers();
}

// ---- settings

void VhCSimulationDataController::ReadFrameLimits() {
  // The locals start with the present limits and are copied back only on success, so a failed read
  // keeps the defaults.
  std::uint32_t track = static_cast<std::uint32_t>(max_track_frames_);
  std::uint32_t simulation = static_cast<std::uint32_t>(max_simulation_frames_);
  if (VhCSimulationDataPointsSettingsAccessor::ReadMaxSimulationAndTrackFramesFromUDO(track,
                                                                                     simulation)) {
    max_track_frames_ = static_cast<std::int32_t>(track);
    max_simulation_frames_ = static_cast<std::int32_t>(simulation);
  }
}

void VhCSimulationDataController::WriteFrameLimits(std::int32_t simulation_frames,
                                                   std::int32_t track_frames, bool& changed) {
  // The caller learns through this flag whether either limit differs; equal values cause no write.
  // New limits are only stored here, and no existing buffer is resized.
  changed = simulation_frames != max_simulation_frames_ || track_frames != max_track_frames_;
  if (!changed) return;
  max_simulation_frames_ = simulation_frames;
  max_track_frames_ = track_frames;
  if (VhCSimulationDataPointsSettingsAccessor::WriteMaxSimulationFramesToUDO(
          static_cast<std::uint32_t>(simulation_frames))) {
    VhCSimulationDataPointsSettingsAccessor::WriteMaxTrackFrameToUDO(
        static_cast<std::uint32_t>(track_frames));
  }
}
