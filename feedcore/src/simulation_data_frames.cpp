#include "feedcore/simulation_data_frames.h"

#include <algorithm>
#include <cmath>

namespace SimulationDataPoints {

// The ordered entries keep a mark in the lowest bit of a frame's address.
static_assert(alignof(VhCSimulationDataFrame) >= 2);

VhCSimulationDataFrames::VhCSimulationDataFrames(std::uint32_t limit) {
  if (limit != 0) limit_ = limit;
  TakeTime();
}

VhCSimulationDataFrames::VhCSimulationDataFrames(const VhCSimulationDataFrames& other)
    : VhCSimulationDataFrames(0) {
  *this = other;
}

VhCSimulationDataFrames& VhCSimulationDataFrames::operator=(const VhCSimulationDataFrames& other) {
  if (this == &other) return *this;
  DeleteFrames();
  limit_.reset();
  if (other.stamps_ordered_) {
    ordered_stamps_.reserve(other.ordered_stamps_.size());
    ordered_frames_.reserve(other.ordered_frames_.size());
  }
  std::size_t k = 0;
  for (const VhCSimulationDataFrame* frame : other.frames_) {
    VhCSimulationDataFrame* copy =
        frames_.GetAt(frames_.AddTail(std::make_unique<VhCSimulationDataFrame>(*frame)));
    if (other.stamps_ordered_) AddOrdered(other.ordered_stamps_[k++], copy);
  }
  if (other.limit_) SetSize(*other.limit_);
  timestamps_ = other.timestamps_;
  frame_duration_ = other.frame_duration_;
  SetStartToOldestFrame();
  creation_time_ = other.creation_time_;
  track_safety_ = other.track_safety_;
  stamps_ordered_ = other.stamps_ordered_;
  if (!stamps_ordered_) ClearOrdered();
  return *this;
}

VhCSimulationDataFrames::~VhCSimulationDataFrames() { DeleteFrames(); }

void VhCSimulationDataFrames::DeleteFrames() {
  frames_.RemoveAll();
  cursor_ = VhTPosition();
  stamps_ordered_ = true;
  ClearOrdered();
}

void VhCSimulationDataFrames::ResetBuffer() {
  DeleteFrames();
  running_id_ = 0;
  timestamps_ = 0;
  track_safety_ = TRACK_NOT_SAFE;
}

void VhCSimulationDataFrames::Reset() {
  ResetBuffer();
  limit_.reset();
}

// ---- producer side

VhTFrameHandle VhCSimulationDataFrames::GetNewFrameObject(std::uint32_t& id, int& appendable,
                                                          int* lastSlot) {
  const std::uint32_t count = GetCount();
  if (!limit_ || count < *limit_) {
    VhTFrameHandle frame(new VhCSimulationDataFrame(), VhTFrameRelease{true});
    frame->SetFrameId(static_cast<std::int32_t>(count + 1));
    id = count + 1;
    appendable = 1;
    if (lastSlot) *lastSlot = (limit_ && count + 1 == *limit_) ? 1 : 0;
    return frame;
  }
  reserve_frame_.Clear();
  reserve_frame_.SetFrameId(static_cast<std::int32_t>(count));
  id = count;
  appendable = 0;
  if (lastSlot) *lastSlot = 0;
  return VhTFrameHandle(&reserve_frame_, VhTFrameRelease{false});
}

int VhCSimulationDataFrames::Append(VhTFrameHandle&& frame, std::uint32_t& id) {
  if (!frame || frame.get() == &reserve_frame_ || !frame.get_deleter().owned) return 0;
  std::unique_ptr<VhCSimulationDataFrame> owned(frame.release());
  return Append(std::move(owned), id);
}

int VhCSimulationDataFrames::Append(std::unique_ptr<VhCSimulationDataFrame>&& frame,
                                    std::uint32_t& id) {
  if (!frame || frame.get() == &reserve_frame_) return 0;
  VhCSimulationDataFrame* raw = frame.get();
  if (stamps_ordered_ && !frames_.IsEmpty() &&
      !(frames_.GetTail()->GetTimestamp() <= raw->GetTimestamp())) {
    stamps_ordered_ = false;
    ClearOrdered();
    ordered_stamps_.shrink_to_fit();
    ordered_frames_.shrink_to_fit();
  }
  if (stamps_ordered_) AddOrdered(raw->GetTimestamp(), raw);
  cursor_ = frames_.AddTail(std::move(frame));
  id = GetCount();
  raw->SetFrameId(static_cast<std::int32_t>(id));
  return 1;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::GetQueuedFrameObject(int* lastSlot) {
  if (lastSlot) *lastSlot = 0;
  // The caller stamps the frame afterwards, and ring reuse puts new frames before old ones.
  stamps_ordered_ = false;
  ClearOrdered();
  const std::uint32_t count = GetCount();
  VhCSimulationDataFrame* frame = nullptr;
  if (!limit_ || count < *limit_) {
    frame = frames_.GetAt(frames_.AddTail(std::make_unique<VhCSimulationDataFrame>()));
    if (lastSlot && limit_ && *limit_ == count + 1 + 1) *lastSlot = 1;
  } else {
    const VhTPosition next = frames_.Next(cursor_);
    cursor_ = next ? next : frames_.GetHeadPosition();
    frame = CursorFrame();
  }
  if (frame) frame->SetFrameId(running_id_++);
  return frame;
}

void VhCSimulationDataFrames::SetReserveFrame(const VhCSimulationDataFrame& frame) {
  reserve_frame_ = frame;  // a frame assigned to itself stays as it is
}

// ---- cursor and reading

VhCSimulationDataFrame* VhCSimulationDataFrames::GetRecent(std::uint32_t& id) {
  id = 0;
  VhCSimulationDataFrame* frame = CursorFrame();
  if (frame) id = static_cast<std::uint32_t>(frame->GetFrameId());
  return frame;
}

int VhCSimulationDataFrames::SetRecent(std::uint32_t n) {
  if (frames_.IsEmpty() || n == 0 || n > GetCount()) return 0;
  cursor_ = frames_.FindIndex(n - 1);
  return 1;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::GetNext(std::uint32_t& id, int* ranOff) {
  if (ranOff) *ranOff = 0;
  if (frames_.IsEmpty()) return nullptr;
  cursor_ = frames_.Next(cursor_);
  VhCSimulationDataFrame* frame = CursorFrame();
  if (!frame) {
    if (ranOff) *ranOff = 1;
    return nullptr;
  }
  id = static_cast<std::uint32_t>(frame->GetFrameId());
  return frame;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::GetPrevious(std::uint32_t& id, int* ranOff) {
  if (ranOff) *ranOff = 0;
  if (frames_.IsEmpty()) return nullptr;
  cursor_ = frames_.Prev(cursor_);
  VhCSimulationDataFrame* frame = CursorFrame();
  if (!frame) {
    if (ranOff) *ranOff = 1;
    return nullptr;
  }
  id = static_cast<std::uint32_t>(frame->GetFrameId());
  return frame;
}

void VhCSimulationDataFrames::SetStartToOldestFrame() { cursor_ = frames_.GetHeadPosition(); }

void VhCSimulationDataFrames::AdjustFrameID() {
  if (frames_.IsEmpty()) {
    cursor_ = VhTPosition();
  } else if (!frames_.IsValid(cursor_)) {
    cursor_ = frames_.GetTailPosition();
  }
}

void VhCSimulationDataFrames::SetFrameTrackID(VhCSimulationDataFrame& frame, std::uint32_t id) {
  const std::int64_t i = frames_.IndexOf(cursor_);
  if (!stamps_ordered_ || i < 0 ||
      Unmarked(ordered_frames_[static_cast<std::size_t>(i)]) != &frame) {
    frame.SetTrackID(id);
    return;
  }
  if (id != stamped_track_id_) {
    // Another id: no frame is known to carry it yet.
    for (std::uintptr_t& entry : ordered_frames_) entry &= ~kTrackIdMark;
    stamped_track_id_ = id;
  }
  std::uintptr_t& entry = ordered_frames_[static_cast<std::size_t>(i)];
  if ((entry & kTrackIdMark) != 0) return;
  frame.SetTrackID(id);
  entry |= kTrackIdMark;
}

int VhCSimulationDataFrames::GetTimeStampOfCurrentElement(double& t) const {
  t = 0.0;
  const VhCSimulationDataFrame* frame = CursorFrame();
  if (!frame) return 0;
  t = frame->GetTimestamp();
  return 1;
}

// ---- time and replay

double VhCSimulationDataFrames::ComputeLatestTime() const {
  const VhCSimulationDataFrame* newest = frames_.GetTail();
  if (!newest) return 0.0;
  if (timestamps_) return newest->GetTimestamp();
  if (frame_duration_ > 0.0) return newest->GetFrameId() * frame_duration_;
  return 0.0;
}

double VhCSimulationDataFrames::ComputeInitialTime() const {
  const VhCSimulationDataFrame* oldest = frames_.GetHead();
  if (!timestamps_ || !oldest) return -1.0;
  return oldest->GetTimestamp();
}

VhCSimulationDataFrame* VhCSimulationDataFrames::GetAtTimeWithTimestamps(double t,
                                                                         std::uint32_t& id,
                                                                         int wrap) {
  VhCSimulationDataFrame* frame = FindAtTimeWithTimestamps(t, wrap);
  if (frame) id = static_cast<std::uint32_t>(frame->GetFrameId());
  return frame;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::FindAtTimeWithTimestamps(double t, int wrap) {
  double a = t;
  if (frames_.IsEmpty()) return nullptr;
  if (!frames_.IsValid(cursor_)) cursor_ = frames_.GetHeadPosition();
  // The cursor walks frame by frame (by index; running off an end unsets it).
  std::int64_t i = frames_.IndexOf(cursor_);
  const double ts = stamps_ordered_ ? ordered_stamps_[static_cast<std::size_t>(i)]
                                    : CursorFrame()->GetTimestamp();

  if (repeat_ && wrap) {
    const double latest = ComputeLatestTime();
    if (latest > 0.0 && t >= 0.0 && a > latest) {
      // The same as taking latest away while a is above it, in one step.
      a = std::fmod(a, latest);
      if (a == 0.0) a = latest;
    }
    if (a < 0.0) a = 0.0;
  }
  if (a < 0.0) return frames_.GetHead();

  const std::int64_t count = static_cast<std::int64_t>(frames_.GetCount());
  if (stamps_ordered_) {
    const std::int64_t found = SearchOrdered(i, a);
    if (found < 0) {
      cursor_ = VhTPosition();
      return nullptr;
    }
    cursor_ = frames_.FindIndex(found);
    return Unmarked(ordered_frames_[static_cast<std::size_t>(found)]);
  }
  auto stamp = [this](std::int64_t k) { return frames_.GetAtIndex(k)->GetTimestamp(); };
  if (a < ts) {
    while (stamp(i) > a) {
      if (--i < 0) {
        cursor_ = VhTPosition();
        return nullptr;
      }
    }
    if (stamp(i) + kTimeTolerance < a) ++i;
  } else if (a > ts) {
    while (stamp(i) < a) {
      if (++i >= count) {
        cursor_ = VhTPosition();
        return nullptr;
      }
    }
    if (a + kTimeTolerance < stamp(i)) --i;
  }
  if (i < 0 || i >= count) {
    cursor_ = VhTPosition();
    return nullptr;
  }
  cursor_ = frames_.FindIndex(i);
  return frames_.GetAtIndex(i);
}

std::int64_t VhCSimulationDataFrames::SearchOrdered(std::int64_t i, double a) const {
  const auto count = static_cast<std::int64_t>(ordered_stamps_.size());
  const double* stamps = ordered_stamps_.data();
  const std::uintptr_t* frames = ordered_frames_.data();
  const double ts = stamps[i];
  // Binary search over [lo, lo + len) for the first stamp that is not below a (upper: above
  // a), as std::lower_bound (std::upper_bound) does. Each probe asks for the line of its frame
  // as well: the line of the frame found is on its way with the last new line of stamps.
  const auto search = [&](std::int64_t lo, std::int64_t len, bool upper) {
    while (len > 0) {
      const std::int64_t half = len >> 1;
      const std::int64_t mid = lo + half;
      __builtin_prefetch(frames + mid);
      if (upper ? !(a < stamps[mid]) : stamps[mid] < a) {
        lo = mid + 1;
        len -= half + 1;
      } else {
        len = half;
      }
    }
    return lo;
  };
  if (a < ts) {
    // The walk's stop: the last frame at or before the cursor whose stamp is not above a.
    i = search(0, i + 1, true) - 1;
    if (i < 0) return -1;
    if (stamps[i] + kTimeTolerance < a) ++i;
  } else if (a > ts) {
    // The walk's stop: the first frame from the cursor on whose stamp is not below a.
    i = search(i, count - i, false);
    if (i >= count) return -1;
    if (a + kTimeTolerance < stamps[i]) --i;
  }
  return i >= 0 && i < count ? i : -1;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::GetAtTime(double t, int wrap) {
  std::uint32_t id = 0;
  if (timestamps_) return FindAtTimeWithTimestamps(t, wrap);
  int ran_off = 0;
  VhCSimulationDataFrame* frame = GetNext(id, &ran_off);
  if (!frame && repeat_ && !frames_.IsEmpty()) {
    // Replay starts over with the oldest frame.
    SetStartToOldestFrame();
    frame = CursorFrame();
  }
  return frame;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::Rewind(double now, double speed, double dt,
                                                        std::uint32_t& id, int& atStart, int wrap) {
  atStart = 0;
  const double a = now - speed * dt;
  if (a >= 0.0) {
    if (VhCSimulationDataFrame* frame = GetAtTimeWithTimestamps(a, id, wrap)) return frame;
  }
  VhCSimulationDataFrame* oldest = frames_.GetHead();
  if (!oldest) return nullptr;
  SetStartToOldestFrame();
  id = static_cast<std::uint32_t>(oldest->GetFrameId());
  atStart = 1;
  return oldest;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::FastForward(double now, double speed, double dt,
                                                             std::uint32_t& id, int& atEnd,
                                                             int wrap) {
  const double latest = ComputeLatestTime();
  atEnd = 0;
  const double a = now + speed * dt;
  if (latest > a) {
    if (VhCSimulationDataFrame* frame = GetAtTimeWithTimestamps(a, id, wrap)) return frame;
  }
  VhCSimulationDataFrame* newest = frames_.GetTail();
  if (!newest) return nullptr;
  cursor_ = frames_.GetTailPosition();
  id = static_cast<std::uint32_t>(newest->GetFrameId());
  atEnd = 1;
  return newest;
}

int VhCSimulationDataFrames::PrepareForTimeSyncReplay(int repeat, std::uint32_t start) {
  repeat_ = repeat;
  if (ComputeLatestTime() < 0.0) return 0;
  if (start == 0) {
    SetStartToOldestFrame();
    return 1;
  }
  return SetRecent(start);
}

// ---- size and properties

void VhCSimulationDataFrames::SetSize(std::uint32_t n) {
  cursor_ = VhTPosition();
  requested_size_ = n;
  if (n == 0) {
    limit_.reset();
    return;
  }
  limit_ = n;
  if (GetCount() > n) {
    while (GetCount() > n) frames_.RemoveTail();
    if (stamps_ordered_) {
      ordered_stamps_.resize(GetCount());
      ordered_frames_.resize(GetCount());
    }
    cursor_ = frames_.GetTailPosition();
  }
}

int VhCSimulationDataFrames::GetSize(std::uint32_t& n) const {
  n = limit_ ? *limit_ : 0;
  return limit_ ? 1 : 0;
}

int VhCSimulationDataFrames::CheckIfFewerThanRequested() const {
  return (limit_ && *limit_ < requested_size_) ? 1 : 0;
}

int VhCSimulationDataFrames::GetFrames(std::uint32_t& n) const {
  n = GetCount();
  return n != 0 ? 1 : 0;
}

int VhCSimulationDataFrames::IsAtLimit() const { return (limit_ && GetCount() >= *limit_) ? 1 : 0; }

void VhCSimulationDataFrames::TakeTime() { creation_time_ = kt::GetClock().LocalTime(); }

std::string VhCSimulationDataFrames::GetTime() const {
  auto two = [](int n) { return (n > 9 ? "" : "0") + std::to_string(n); };
  return two(creation_time_.hour) + ":" + two(creation_time_.minute);
}

void VhCSimulationDataFrames::SetTrackSafety(TRACK_SAFETY t) {
  track_safety_ = t;
  timestamps_ = (t != TRACK_NOT_SAFE) ? 1 : 0;
}

}  // namespace SimulationDataPoints
