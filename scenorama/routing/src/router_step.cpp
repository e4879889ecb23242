// The router's moving half: opening and closing, the running data step, distribution,
// listeners, message stacks and stream names.
#include <algorithm>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_change_object.h"
#include "scenorama/routing/simulation_data_receiver.h"
#include "scenorama/routing/simulation_data_router.h"
#include "scenorama/routing/track_manager_port.h"

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataPoint;

// Tries every point even after a failure, so one call brings out the problems of all of them.
// Listeners learn of the running state only if all connections opened.
bool VhCSimulationDataRouter::OpenAll() {
  bool failed = false;
  for (VhCSimulationDataPoint* point : active_) {
    // Such a point is fed from the replay clock, so the clock is laid over its buffered time span
    // before it opens. If several active points need this, the last one's span remains in force.
    if (point->NeedWindowsTimeStamp() != 0) {
      double earliest = 0.0;
      double latest = 0.0;
      point->GetFrameBufferEarliestTime(earliest);
      point->GetFrameBufferLatestTime(latest);
      SetReplayClockRange(earliest, latest, earliest, 1.0);
    }
    if (point->OpenConnection() == 0) failed = true;
  }
  for (VhCSimulationDataReceiver* receiver : receivers_) receiver->Open();
  for (VhCSimulationDataPoint* point : sinks_) {
    if (point->OpenConnection() == 0) failed = true;
  }
  if (failed) {
    // What did open is closed again: a stopped data path holds no open connections (sockets).
    for (VhCSimulationDataPoint* point : active_) point->CloseConnection();
    for (VhCSimulationDataPoint* point : sinks_) point->CloseConnection();
    return false;
  }
  NotifyRunState(0);
  return true;
}

void VhCSimulationDataRouter::CloseAll() {
  for (VhCSimulationDataPoint* point : active_) point->CloseConnection();
  for (VhCSimulationDataPoint* point : sinks_) point->CloseConnection();
  NotifyRunState(1);
}

// Also zeroes the clock's time values, so that a source activated later does not start from the
// old one's time. The list merely refers to the points; clearing it does not delete them.
void VhCSimulationDataRouter::CloseActiveDataPoints() {
  start_tick_ = 0;
  clock_time_ = 0.0;
  base_time_ = 0.0;
  for (VhCSimulationDataPoint* point : active_) point->CloseConnection();
  active_.clear();
}

void VhCSimulationDataRouter::CloseSinkDataPoints() {
  for (VhCSimulationDataPoint* point : sinks_) point->CloseConnection();
  sinks_.clear();
}

// The active list is emptied before the notification, so listeners and stream names that ask for
// the active point find none. The empty text is what selects the "no data point" callback.
void VhCSimulationDataRouter::ResetRouting() {
  CloseActiveDataPoints();
  CloseSinkDataPoints();
  current_frames_.RemoveAll();
  current_frames_.SetSimulationDataPoints("");
  NotifyDataPointChanged("");
}

// Guards the uses of track_manager_, which may be null; a call through it belongs behind this
// test.
bool VhCSimulationDataRouter::HasActiveTracks() const {
  return track_manager_ != nullptr && track_manager_->HasActiveTracks();
}

// One data step: collects a frame from each active point, then hands them on as one set. Returns 0
// as soon as a point has no frame, and 1 when nothing is active, so an empty route does not count
// as ended.
int VhCSimulationDataRouter::StreamStep() {
  if (active_.empty()) return 1;
  current_frames_.RemoveAll();
  int result = 1;
  double time_stamp = 0.0;
  const double* time_pointer = nullptr;
  for (VhCSimulationDataPoint* point : active_) {
    if (point->NeedWindowsTimeStamp() != 0) {
      AdvanceReplayClock();
      // The point must know the time before it is asked for data, or it would answer for the
      // previous step.
      point->SetSimulationTime(clock_time_);
    }
    std::uint32_t index = 0;
    VhCSimulationDataFrame* frame = point->GetSimulationData(index);
    if (frame != nullptr) {
      current_frames_.AddTail(frame);
      std::uint32_t reason = 0;
      if (point->IsTrackSafe(reason) != SimulationDataPoints::TRACK_NOT_SAFE) {
        // A track-safe point's stamp takes over the clock, which is the time the track frames are
        // sampled at below. Until such a point has delivered, the listeners get a null time.
        clock_time_ = frame->GetTimestamp();
        time_stamp = frame->GetTimestamp();
        time_pointer = &time_stamp;
      }
    } else {
      result = 0;
    }
    // Sent for a missing frame as well, so listeners must be ready for a null frame.
    NotifyNewFrame(point->GetName(), frame, index, time_pointer);
    // Comes before the break, so that the messages of the point that ended the step still reach
    // the user.
    ForwardPointMessages(point);
    if (result == 0) break;
  }
  // All or nothing: if the second of two points fails, the first one's frame was announced to the
  // listeners but goes to no receiver or sink.
  if (!current_frames_.IsEmpty() && result == 1) {
    if (HasActiveTracks()) track_manager_->AppendTrackFrames(current_frames_, clock_time_);
    DistributeFrames();
  }
  return result;
}

bool VhCSimulationDataRouter::DataWaiting() {
  for (VhCSimulationDataPoint* point : active_) {
    int waiting = 0;
    // The value counts only if the point reports the parameter with 1; any other answer is taken
    // as no data waiting.
    if (point->getParameter(SimulationDataPoints::SDP_PARAMETER_DATA_WAITING, &waiting) == 1 &&
        waiting != 0) {
      return true;
    }
  }
  return false;
}

// Lets the active stream source fill its buffer and shows the newest frame. Unlike StreamStep it
// uses one point only, adds no track frames and leaves the clock alone.
int VhCSimulationDataRouter::StreamToBuffer() {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  if (point == nullptr || point->IsStreamSource() == 0) return 0;
  const int result = point->StreamToBuffer();
  std::uint32_t index = 0;
  if (result != 0) {
    if (VhCSimulationDataFrame* frame = point->GetRecent(index)) {
      current_frames_.RemoveAll();
      current_frames_.AddTail(frame);
      DistributeFrames();
      NotifyNewFrame(point->GetName(), frame, index, nullptr);
    }
  }
  // Done on failure too, when the messages matter most.
  ForwardPointMessages(point);
  return result;
}

// Receivers are posed before the sinks get the same list. An empty list stops here, so a sink is
// not called without frames.
void VhCSimulationDataRouter::DistributeFrames() {
  if (current_frames_.IsEmpty()) return;
  ApplyToReceivers();
  for (VhCSimulationDataPoint* point : sinks_) point->SetSimulationData(current_frames_);
}

void VhCSimulationDataRouter::ApplyToReceivers() {
  if (current_frames_.IsEmpty() || receivers_.empty()) return;
  for (VhCSimulationDataReceiver* receiver : receivers_) receiver->ApplyFrames(current_frames_);
}

void VhCSimulationDataRouter::AddReceiver(VhCSimulationDataReceiver* receiver) {
  if (receiver == nullptr) return;
  // A second entry would apply each frame set twice to the same receiver.
  if (std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end()) return;
  receivers_.push_back(receiver);
}

void VhCSimulationDataRouter::RemoveReceiver(VhCSimulationDataReceiver* receiver) {
  receivers_.remove(receiver);
}

void VhCSimulationDataRouter::AddListener(VhCSimulationDataChangeObject* listener) {
  if (listener == nullptr) return;
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
  // Called even if the listener was registered already, so OnAttached can come more than once for
  // one registration.
  listener->OnAttached(1);
}

void VhCSimulationDataRouter::RemoveListener(VhCSimulationDataChangeObject* listener) {
  listeners_.remove(listener);
}

void VhCSimulationDataRouter::NotifyNewFrame(const std::string& name,
                                             VhCSimulationDataFrame* frame, std::uint32_t index,
                                             const double* time) {
  for (VhCSimulationDataChangeObject* listener : listeners_) {
    // Each listener gets a fresh copy, so whatever one does to its string does not reach the next.
    const std::string copy = name;
    listener->OnNewFrame(copy, frame, index, time);
  }
}

void VhCSimulationDataRouter::NotifyReplayMode(int mode) {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  if (point == nullptr) return;
  for (VhCSimulationDataChangeObject* listener : listeners_) {
    listener->OnReplayModeChanged(point->GetName(), mode);
  }
}

void VhCSimulationDataRouter::NotifyRunState(int state) {
  for (VhCSimulationDataChangeObject* listener : listeners_) listener->OnRunStateChanged(state);
}

// Text is the information to show, and empty means that no point is selected. Receivers are
// refreshed before the listeners run, and the stream names follow last.
void VhCSimulationDataRouter::NotifyDataPointChanged(const std::string& text) {
  RefreshReceivers();
  for (VhCSimulationDataChangeObject* listener : listeners_) {
    if (text.empty()) {
      listener->OnNoDataPointSelected("");
    } else {
      listener->OnDataPointSelected(text);
    }
    VhCSimulationDataPoint* point = GetActiveDataPoint(0);
    // The variable follows the point active at this moment, not the text: for a point named Lab it
    // becomes "SimulationDataPoint-Lab".
    scenorama::routing::GetAppServices().SetApplicationVariable(
        "simulationDatapointInfo", point != nullptr ? "SimulationDataPoint-" + point->GetName()
                                                    : std::string("No SimulationDataPoint"));
  }
  RefreshStreamNames(0);
}

void VhCSimulationDataRouter::RefreshReceivers() {
  for (VhCSimulationDataReceiver* receiver : receivers_) receiver->RefreshMovableItems();
}

VhCSimulationDataRouter::MessagePtr VhCSimulationDataRouter::GetMessageStack() {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  return point != nullptr ? point->GetMessageStack() : MessagePtr();
}

void VhCSimulationDataRouter::ResetMessageStack() {
  if (VhCSimulationDataPoint* point = GetActiveDataPoint(0)) point->ResetMessageStack();
}

void VhCSimulationDataRouter::ForwardMessageStack(const MessagePtr& message) {
  if (!message) return;
  // A message that cannot be displayed is only logged; letting the error out would break off the
  // data step or file store that forwarded it.
  try {
    GetScenoramaMessageHandler()->DisplayMessageStack(message.Get(), nullptr, "");
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("data point messages: ") + error.what());
  }
}

void VhCSimulationDataRouter::ForwardPointMessages(VhCSimulationDataPoint* point) {
  if (point == nullptr) return;
  if (MessagePtr message = point->GetMessageStack()) ForwardMessageStack(message);
}

bool VhCSimulationDataRouter::IsStreamSource(const std::string& name) const {
  VhCSimulationDataPoint* point = FindActiveDataPoint(name);
  return point != nullptr && point->IsStreamSource() != 0;
}

int VhCSimulationDataRouter::GetInstrumentNames(std::vector<std::string>& names, int refresh) {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  if (point == nullptr) return 0;
  const int result = point->getInstrumentNames(names, refresh != 0);
  if (result != 0) {
    if (scenorama::routing::ReceiverScene* scene = scenorama::routing::GetReceiverScene()) {
      // A side effect of asking for names: once the point has supplied them, the scene's
      // instruments are switched to mode 2.
      scene->SetInstrumentMode(2);
    }
  }
  return result;
}

int VhCSimulationDataRouter::GetInstrumentUnits(std::vector<std::string>& units, int refresh) {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  return point != nullptr ? point->getInstrumentUnits(units, refresh != 0) : 0;
}

int VhCSimulationDataRouter::GetInstrumentNamesAndUnits(std::vector<std::string>& names,
                                                        std::vector<std::string>& units,
                                                        int refresh) {
  const int result = GetInstrumentNames(names, refresh);
  // Units are fetched only when the names succeeded; otherwise the caller's units vector keeps its
  // content.
  if (result != 0) GetInstrumentUnits(units, refresh);
  return result;
}

void VhCSimulationDataRouter::RefreshStreamNames(int refresh) {
  std::vector<std::string> bodies;
  std::vector<std::string> names;
  std::vector<std::string> units;
  int count = 0;
  GetBodyStreamNames(GetActiveDataPointName(0), count, &bodies, refresh);
  // Instrument names are refreshed only for exactly 1, while the body streams receive the value
  // unchanged. Without an active point both lists stay empty and the sink is filled with empty
  // lists, which replaces the old names.
  if (GetActiveDataPoint(0) != nullptr) GetInstrumentNamesAndUnits(names, units, refresh == 1);
  scenorama::routing::FillStreamNames(bodies, names, units);
  // Receivers are refreshed once the new names are in place, and the selected item last.
  RefreshReceivers();
  scenorama::routing::RefreshSelectedItem();
}
