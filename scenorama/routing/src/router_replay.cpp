// The replay clock and the navigation over a data point's buffered frames.
#include <cmath>

#include "kt/base/clock.h"
#include "scenorama/routing/simulation_data_router.h"
#include "scenorama/routing/track_manager_port.h"

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataPoint;

// ---- clock

void VhCSimulationDataRouter::SetReplayClockRange(double start, double end, double current,
                                                  double speed) {
  // Only the parameters are set here; clock_time_ keeps its value until the next
  // AdvanceReplayClock. The base may lie inside the range, so a replay can begin in the middle and
  // still wrap to the start.
  start_time_ = start;
  clock_mode_ = kClockRange;
  end_time_ = end;
  base_time_ = current;
  range_ = end - start;
  speed_ = speed;
  start_tick_ = kt::GetClock().TickCount();
}

// Leaves speed_ alone, so the caller sets the wanted speed itself, as StartFreeReplay does. This
// clock has no end and does not wrap.
void VhCSimulationDataRouter::StartFreeReplayClock(double current) {
  base_time_ = current;
  clock_mode_ = kClockFree;
  start_tick_ = kt::GetClock().TickCount();
}

// Takes no start tick, because this clock does not follow real time: each advance scales the
// clock's present distance from the base. With base 10, clock 12 and factor 0.5, successive
// advances give 11, then 10.5.
void VhCSimulationDataRouter::StartScaledReplayClock(double base, double factor) {
  clock_mode_ = kClockScaled;
  base_time_ = base;
  speed_ = factor;
}

// Range and free clocks are computed anew from base and start tick each time, so rounding does not
// add up and a late call loses no time. The scaled clock builds on its previous value instead, so
// every extra call changes it.
void VhCSimulationDataRouter::AdvanceReplayClock() {
  if (clock_mode_ != kClockRange && clock_mode_ != kClockFree && clock_mode_ != kClockScaled) {
    return;
  }
  if (clock_mode_ == kClockScaled) {
    clock_time_ = base_time_ + (clock_time_ - base_time_) * speed_;
    return;
  }
  // Unsigned 32-bit difference: a wrap of the tick counter does not disturb it.
  const std::uint32_t ticks = kt::GetClock().TickCount() - start_tick_;
  // Ticks are milliseconds; the clock and the frame stamps compared with it are in seconds.
  const double elapsed = ticks / 1000.0;
  clock_time_ = base_time_ + speed_ * elapsed;
  // The base stays put after a wrap, so the overshoot may span several rounds and fmod removes the
  // whole ones. For a range of 2 to 10 and a computed time of 21, the overshoot is 11, fmod(11, 8)
  // is 3 and the clock reads 5.
  if (clock_mode_ == kClockRange && clock_time_ > end_time_) {
    if (range_ > 0.0) {
      // Wraps into the range after passing its end.
      clock_time_ = start_time_ + std::fmod(clock_time_ - end_time_, range_);
    } else {
      // An empty or one-frame range has nowhere to go: the clock stays at its start.
      clock_time_ = start_time_;
    }
  }
}

// ---- navigation

void VhCSimulationDataRouter::ShowSingle(VhCSimulationDataPoint* point,
                                         VhCSimulationDataFrame* frame, std::uint32_t index,
                                         const double* time, TrackStep tracks,
                                         double elapsed) {
  // Common ending of the navigation methods: the point's frame goes in first, track frames follow
  // it, then receivers and sinks are served before the listeners hear of the frame. A null time
  // tells the listeners that no stamp goes with it.
  current_frames_.RemoveAll();
  current_frames_.AddTail(frame);
  if (tracks != TrackStep::kNone && HasActiveTracks()) {
    if (tracks == TrackStep::kBack) {
      // The factor is 1.0 because elapsed comes from the clock and already contains the replay
      // speed; passing speed_ here would apply it twice.
      track_manager_->AppendTrackFramesStepBack(current_frames_, base_time_, elapsed, 1.0);
    } else {
      track_manager_->AppendTrackFramesStepForward(current_frames_, base_time_, elapsed, 1.0);
    }
  }
  DistributeFrames();
  NotifyNewFrame(point->GetName(), frame, index, time);
}

int VhCSimulationDataRouter::ShowFirstFrame(const std::string& name) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  std::uint32_t count = 0;
  if (point == nullptr || point->GetBufferedFrames(count) == 0 || count == 0) return 0;
  // Buffer positions count from 1, so 1 is the oldest frame and the buffered count is the last
  // one.
  point->SetRecent(1);
  std::uint32_t index = 0;
  VhCSimulationDataFrame* frame = point->GetRecent(index);
  if (frame == nullptr) return 0;
  double stamp = 0.0;
  const bool stamps = point->GetTimestampsSupported() != 0;
  if (stamps) stamp = frame->GetTimestamp();
  // Moves the clock to the shown frame, so that a later step measures from there. An infinite or
  // NaN stamp would spoil all later clock arithmetic and is kept out, though the listeners still
  // receive it.
  if (stamps && std::isfinite(stamp)) clock_time_ = stamp;
  ShowSingle(point, frame, index, stamps ? &stamp : nullptr);
  return 1;
}

int VhCSimulationDataRouter::ShowLastFrame(const std::string& name) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  std::uint32_t count = 0;
  if (point == nullptr || point->GetBufferedFrames(count) == 0 || count == 0) return 0;
  point->SetRecent(count);
  std::uint32_t index = 0;
  VhCSimulationDataFrame* frame = point->GetRecent(index);
  if (frame == nullptr) return 0;
  double stamp = 0.0;
  const bool stamps = point->GetTimestampsSupported() != 0;
  if (stamps) stamp = frame->GetTimestamp();
  if (stamps && std::isfinite(stamp)) clock_time_ = stamp;
  ShowSingle(point, frame, index, stamps ? &stamp : nullptr);
  return 1;
}

// Takes the position as given and leaves refusal to SetRecent; ShowFrameAtIndexClamped is the
// variant that corrects it. The replay clock is not moved.
int VhCSimulationDataRouter::ShowFrameAtIndex(const std::string& name, std::uint32_t index) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return 0;
  const int result = point->SetRecent(index);
  if (result == 0) return 0;
  std::uint32_t position = 0;
  VhCSimulationDataFrame* frame = point->GetRecent(position);
  if (frame == nullptr) return result;
  double stamp = frame->GetTimestamp();
  ShowSingle(point, frame, position, point->GetTimestampsSupported() != 0 ? &stamp : nullptr);
  return 1;
}

int VhCSimulationDataRouter::ShowFrameAtIndexClamped(const std::string& name,
                                                     std::uint32_t index) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return 0;
  std::uint32_t count = 0;
  point->GetBufferedFrames(count);
  // With 5 frames, 9 becomes 5 and 0 becomes 1. With an empty buffer the first branch is taken and
  // the index becomes 0, so the outcome rests with SetRecent.
  if (index >= count) {
    index = count;
  } else if (index == 0) {
    index = 1;
  }
  const int result = point->SetRecent(index);
  if (result == 0) return 0;
  std::uint32_t position = 0;
  VhCSimulationDataFrame* frame = point->GetRecent(position);
  if (frame == nullptr) return result;
  current_frames_.RemoveAll();
  current_frames_.AddTail(frame);
  double stamp = 0.0;
  const double* time = nullptr;
  bool tracks_added = false;
  // The stamp is that of the current element, so this must follow SetRecent. If the point has no
  // stamp for it, the frame is shown without time and without track frames.
  if (point->GetTimestampsSupported() != 0 && point->GetTimeStampOfCurrentElement(stamp) != 0) {
    if (HasActiveTracks()) {
      track_manager_->AppendTrackFramesForStep(current_frames_, stamp, point);
      tracks_added = true;
    }
    time = &stamp;
  }
  DistributeFrames();
  NotifyNewFrame(point->GetName(), frame, position, time);
  // The table is cleared only after receivers, sinks and listeners have had the frames, and only
  // if this call added track frames.
  if (tracks_added) track_manager_->ClearReplayTable();
  return 1;
}

// With stamps the clock chooses the frame; without them each call simply takes the next one, and
// the clock reading plays no part in the choice.
int VhCSimulationDataRouter::ShowFrameAtClockTime(const std::string& name) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return 0;
  // The step has advanced the clock already; the scaled clock must not take its factor twice.
  if (clock_mode_ != kClockScaled) AdvanceReplayClock();
  VhCSimulationDataFrame* frame = nullptr;
  std::uint32_t index = 0;
  const bool stamps = point->GetTimestampsSupported() != 0;
  if (stamps) {
    frame = point->GetAtTime(clock_time_);
    if (frame == nullptr) return 0;
    // The frame was looked up by time, so its own id serves as the index reported to the
    // listeners.
    index = static_cast<std::uint32_t>(frame->GetFrameId());
    // A stamp that is no finite time (a source that stamps its frames so) does not become the
    // clock's: the clock goes on, and the replay ends at the buffer's end.
    if (std::isfinite(frame->GetTimestamp())) clock_time_ = frame->GetTimestamp();
  } else {
    frame = point->GetNext(index, nullptr);
  }
  if (frame == nullptr) return 0;
  current_frames_.RemoveAll();
  current_frames_.AddTail(frame);
  // The clock has by now been set to the frame's finite stamp, so the tracks are sampled at the
  // time of the frame shown rather than at the time asked for.
  if (HasActiveTracks()) track_manager_->AppendTrackFrames(current_frames_, clock_time_);
  double stamp = frame->GetTimestamp();
  DistributeFrames();
  NotifyNewFrame(point->GetName(), frame, index, stamps ? &stamp : nullptr);
  return 1;
}

// Steps by buffer order alone and reports no time, which makes it usable for points without
// stamps. The clock stays where it is.
int VhCSimulationDataRouter::ShowPreviousFrame(const std::string& name) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return 0;
  std::uint32_t index = 0;
  VhCSimulationDataFrame* frame = point->GetPrevious(index, nullptr);
  if (frame == nullptr) return 0;
  ShowSingle(point, frame, index, nullptr);
  return 1;
}

int VhCSimulationDataRouter::ShowNextBufferedFrame(const std::string& name) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return 0;
  std::uint32_t id = 0;
  // GetNext serves to learn the neighbour's id; the clamped call then selects that position and
  // adds the stamp and track frames which a plain step would lack. At the end of the buffer
  // nothing is shown.
  if (point->GetNext(id, nullptr) == nullptr) return 0;
  return ShowFrameAtIndexClamped(name, id);
}

int VhCSimulationDataRouter::ShowPreviousBufferedFrame(const std::string& name) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return 0;
  std::uint32_t id = 0;
  if (point->GetPrevious(id, nullptr) == nullptr) return 0;
  return ShowFrameAtIndexClamped(name, id);
}

// The clock is only read here, so it must have been advanced before the call. Base 5 and clock 8
// ask for the frame 3 seconds back from the base.
int VhCSimulationDataRouter::StepBack(const std::string& name, std::uint32_t& index) {
  const double elapsed = clock_time_ - base_time_;
  VhCSimulationDataPoint* point = FindDataPoint(name);
  if (point == nullptr) return 0;
  if (point->GetTimestampsSupported() == 0) return ShowPreviousFrame(name);
  // The clock's elapsed time already carries the replay speed: it is applied once.
  int at_start = 0;
  VhCSimulationDataFrame* frame = point->Rewind(base_time_, 1.0, elapsed, index, at_start);
  if (frame == nullptr) return 0;
  const double stamp = frame->GetTimestamp();
  ShowSingle(point, frame, index, &stamp, TrackStep::kBack, elapsed);
  // Zero means that the replay is over: the frame at the start has still been shown, while a null
  // frame above returns 0 with nothing shown.
  return at_start == 0 ? 1 : 0;
}

int VhCSimulationDataRouter::StepForward(const std::string& name, std::uint32_t& index) {
  const double elapsed = clock_time_ - base_time_;
  VhCSimulationDataPoint* point = FindDataPoint(name);
  if (point == nullptr) return 0;
  // Without stamps there is no time to search by, so the step goes to the next frame. That path
  // advances a range or free clock by itself.
  if (point->GetTimestampsSupported() == 0) return ShowFrameAtClockTime(name);
  int at_end = 0;
  VhCSimulationDataFrame* frame = point->FastForward(base_time_, 1.0, elapsed, index, at_end);
  if (frame == nullptr) return 0;
  const double stamp = frame->GetTimestamp();
  ShowSingle(point, frame, index, &stamp, TrackStep::kForward, elapsed);
  return at_end == 0 ? 1 : 0;
}

bool VhCSimulationDataRouter::GetCurrentFrameIndex(const std::string& name, std::uint32_t& index) {
  VhCSimulationDataPoint* point = ActiveOrFirst(name);
  if (point == nullptr) return false;
  return point->GetRecent(index) != nullptr;
}

bool VhCSimulationDataRouter::GetBufferedFrameCount(const std::string& name,
                                                    std::uint32_t& count) {
  // An empty name stands for the active point, any other for a point looked up by name whether or
  // not it is active.
  VhCSimulationDataPoint* point = name.empty() ? GetActiveDataPoint(0) : FindDataPoint(name);
  if (point == nullptr) return false;
  return point->GetBufferedFrames(count) != 0;
}

// Answers whether there is nowhere further to go, so a missing point, a point that is no source
// and a buffer without a current frame all count as being at the end.
bool VhCSimulationDataRouter::IsAtLastFrame(const std::string& name) {
  VhCSimulationDataPoint* point = name.empty() ? GetActiveDataPoint(0) : FindDataPoint(name);
  if (point == nullptr || point->IsSource() == 0) return true;
  std::uint32_t count = 0;
  if (point->GetBufferedFrames(count) == 0) return true;
  std::uint32_t position = 0;
  if (point->GetRecent(position) == nullptr) return true;
  // Positions count from 1, so in a buffer of 5 the last frame is position 5.
  return position == count;
}

bool VhCSimulationDataRouter::GetCurrentFrameTime(double& t) {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  if (point == nullptr || point->GetTimestampsSupported() == 0) return false;
  return point->GetTimeStampOfCurrentElement(t) != 0;
}

std::uint32_t VhCSimulationDataRouter::GetFrameBufferSize() {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  return point != nullptr ? point->GetFrameBufferSizeEx() : 0;
}

// Continues from the current frame: its stamp becomes both clock and base. A point without stamps
// needs no clock and succeeds at once; a point with stamps but no current element fails before
// anything is changed.
int VhCSimulationDataRouter::StartFreeReplay(double speed) {
  VhCSimulationDataPoint* point = GetActiveDataPoint(0);
  if (point == nullptr) return 0;
  if (point->GetTimestampsSupported() == 0) return 1;
  double stamp = 0.0;
  if (point->GetTimeStampOfCurrentElement(stamp) == 0) return 0;
  clock_time_ = stamp;
  speed_ = speed;
  StartFreeReplayClock(stamp);
  // With active tracks the outcome of rebuilding their table decides the result, although the
  // clock is already running.
  if (HasActiveTracks()) return track_manager_->RebuildReplayTable();
  return 1;
}
