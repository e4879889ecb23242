#include "feedcore/simulation_data_frames.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace SimulationDataPoints {

// The ordered entries keep a mark in the lowest bit of a frame's address.
static_assert(alignof(VhCSimulationDataFrame) >= 2);

VhCSimulationDataFrames::VhCSimulationDataFrames(std::uint32_t limit) {
  if (limit != 0) limit_ = limit;
  TakeTime();
  Touch();
}

void VhCSimulationDataFrames::Touch() {
  static std::atomic<std::uint64_t> next{1};
  version_ = next.fetch_add(1, std::memory_order_relaxed);
}

VhCSimulationDataFrames::VhCSimulationDataFrames(const VhCSimulationDataFrames& other)
    : VhCSimulationDataFrames(0) {
  *this = other;
}

VhCSimulationDataFrames& VhCSimulationDataFrames::operator=(const VhCSimulationDataFrames& other) {
  if (this == &other) return *this;
  AssignFrom(other, [](VhCSimulationDataFrame* frame) {
    return std::make_unique<VhCSimulationDataFrame>(*frame);
  });
  return *this;
}

void VhCSimulationDataFrames::ShareFramesOf(VhCSimulationDataFrames& other) {
  if (this == &other) return;
  AssignFrom(other, [](VhCSimulationDataFrame* frame) {
    auto shared = std::make_unique<VhCSimulationDataFrame>();
    shared->ShareSamplesOf(*frame);
    return shared;
  });
}

template <class MakeFrame>
void VhCSimulationDataFrames::AssignFrom(const VhCSimulationDataFrames& other, MakeFrame&& make) {
  DeleteFrames();
  limit_.reset();
  frames_track_id_.reset();
  if (other.stamps_ordered_) leaves_.reserve(other.leaves_.size());
  std::size_t k = 0;
  for (VhCSimulationDataFrame* frame : other.frames_) {
    VhCSimulationDataFrame* copy = frames_.GetAt(frames_.AddTail(make(frame)));
    if (other.stamps_ordered_) AddOrdered(other.OrderedStamp(k++), copy);
  }
  if (other.limit_) SetSize(*other.limit_);
  timestamps_ = other.timestamps_;
  frame_duration_ = other.frame_duration_;
  SetStartToOldestFrame();
  creation_time_ = other.creation_time_;
  track_safety_ = other.track_safety_;
  stamps_ordered_ = other.stamps_ordered_;
  if (!stamps_ordered_) ClearOrdered();
}

VhCSimulationDataFrames::~VhCSimulationDataFrames() { DeleteFrames(); }

void VhCSimulationDataFrames::DeleteFrames() {
  Touch();
  frames_.RemoveAll();
  cursor_ = VhTPosition();
  stamps_ordered_ = true;
  ClearOrdered();
}

void VhCSimulationDataFrames::ResetBuffer() {
  DeleteFrames();
  frames_track_id_.reset();
  running_id_ = 0;
  timestamps_ = 0;
  track_safety_ = TRACK_NOT_SAFE;
}

void VhCSimulationDataFrames::TakeFramesFrom(VhCSimulationDataFrames& other) {
  if (this == &other) return;
  DeleteFrames();
  frames_ = std::move(other.frames_);
  other.frames_ = VhCOwningPtrList<VhCSimulationDataFrame>(256);
  cursor_ = other.cursor_;
  other.cursor_ = VhTPosition();
  leaves_ = std::move(other.leaves_);
  levels_ = std::move(other.levels_);
  ordered_count_ = other.ordered_count_;
  stamps_ordered_ = other.stamps_ordered_;
  stamped_track_id_ = other.stamped_track_id_;
  frames_track_id_ = other.frames_track_id_;
  running_id_ = 0;
  timestamps_ = other.timestamps_;
  track_safety_ = other.track_safety_;
  other.ResetBuffer();
}

void VhCSimulationDataFrames::Reserve(std::uint32_t n) {
  leaves_.reserve(leaves_.size() + (static_cast<std::size_t>(n) + kLeafSize - 1) / kLeafSize);
}

std::uint64_t VhCSimulationDataFrames::EstimateBytesPerFrame(std::uint64_t samples) {
  // A heap block costs its size plus a word, in steps of 16 bytes, at least 32.
  const auto block = [](std::uint64_t bytes) {
    return std::max<std::uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
  };
  // The frame, its pointer in the list and its entry in the search tree (the upper levels add
  // about a seventh).
  std::uint64_t bytes = block(sizeof(VhCSimulationDataFrame)) + sizeof(void*) +
                        sizeof(Leaf) / kLeafSize + sizeof(Leaf) / kLeafSize / 7;
  // The samples in one block, and the frame's table of its blocks.
  if (samples > 0) bytes += block(sizeof(void*)) + block(samples * sizeof(VhCSimulationData));
  return bytes;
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
  // A stamp that is not finite keeps the frame out of the search tree: the walk, which passes
  // over such frames, serves the buffer then.
  if (stamps_ordered_ &&
      (!std::isfinite(raw->GetTimestamp()) ||
       (!frames_.IsEmpty() && !(frames_.GetTail()->GetTimestamp() <= raw->GetTimestamp())))) {
    stamps_ordered_ = false;
    ClearOrdered();
    leaves_.shrink_to_fit();
  }
  if (frames_track_id_) raw->SetTrackID(*frames_track_id_);
  if (stamps_ordered_) {
    AddOrdered(raw->GetTimestamp(), raw);
    if (frames_track_id_ && *frames_track_id_ == stamped_track_id_) {
      OrderedEntry(ordered_count_ - 1) |= kTrackIdMark;
    }
  }
  cursor_ = frames_.AddTail(std::move(frame));
  Touch();
  id = GetCount();
  raw->SetFrameId(static_cast<std::int32_t>(id));
  return 1;
}

VhCSimulationDataFrame* VhCSimulationDataFrames::GetQueuedFrameObject(int* lastSlot) {
  if (lastSlot) *lastSlot = 0;
  // The caller stamps the frame afterwards, and ring reuse puts new frames before old ones.
  stamps_ordered_ = false;
  ClearOrdered();
  Touch();
  const std::uint32_t count = GetCount();
  VhCSimulationDataFrame* frame = nullptr;
  if (!limit_ || count < *limit_) {
    frame = frames_.GetAt(frames_.AddTail(std::make_unique<VhCSimulationDataFrame>()));
    if (lastSlot && limit_ && *limit_ == count + 1 + 1) *lastSlot = 1;
  } else {
    const VhTPosition next = frames_.Next(cursor_);
    cursor_ = next ? next : frames_.GetHeadPosition();
    frame = CursorFrame();
    // The producer overwrites the frame's samples: another buffer that shares them keeps its.
    if (frame) frame->Unshare();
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
  // A frame with another id: the frames no longer all carry the one they were given.
  if (frames_track_id_ && *frames_track_id_ != id) frames_track_id_.reset();
  const std::int64_t i = frames_.IndexOf(cursor_);
  if (!stamps_ordered_ || i < 0 || Unmarked(OrderedEntry(static_cast<std::size_t>(i))) != &frame) {
    frame.SetTrackID(id);
    return;
  }
  if (id != stamped_track_id_) {
    // Another id: no frame is known to carry it yet.
    for (Leaf& leaf : leaves_) {
      for (std::uintptr_t& entry : leaf.frame) entry &= ~kTrackIdMark;
    }
    stamped_track_id_ = id;
  }
  std::uintptr_t& entry = OrderedEntry(static_cast<std::size_t>(i));
  if ((entry & kTrackIdMark) != 0) return;
  frame.SetTrackID(id);
  entry |= kTrackIdMark;
}

void VhCSimulationDataFrames::SetTrackIDOfFrames(std::uint32_t id) {
  if (frames_track_id_ == id) return;  // every frame carries it already
  frames_track_id_ = id;
  for (VhCSimulationDataFrame* frame : frames_) frame->SetTrackID(id);
  if (!stamps_ordered_) return;
  stamped_track_id_ = id;
  for (std::size_t i = 0; i < ordered_count_; ++i) OrderedEntry(i) |= kTrackIdMark;
}

// ---- the search tree over ordered stamps

namespace {
constexpr double kNoStamp = std::numeric_limits<double>::infinity();
}  // namespace

void VhCSimulationDataFrames::AddOrdered(double stamp, VhCSimulationDataFrame* frame) {
  const std::size_t n = ordered_count_++;
  if (n % kLeafSize == 0) {
    Leaf& leaf = leaves_.emplace_back();
    std::fill(std::begin(leaf.stamp), std::end(leaf.stamp), kNoStamp);
    std::fill(std::begin(leaf.frame), std::end(leaf.frame), std::uintptr_t{0});
  }
  leaves_[n / kLeafSize].stamp[n % kLeafSize] = stamp;
  leaves_[n / kLeafSize].frame[n % kLeafSize] = reinterpret_cast<std::uintptr_t>(frame);
  // The keys above: the subtree of entry n at each level gets its key once n fills it.
  std::size_t below = leaves_.size();  // nodes of the level below
  std::size_t span = kLeafSize;        // entries under one key of this level
  for (std::size_t level = 0; below > 1; ++level, span *= kFanOut) {
    if (levels_.size() == level) {
      // A new top: its first key is that of the full node below, the rest still empty.
      KeyNode& node = levels_.emplace_back(1).front();
      std::fill(std::begin(node.key), std::end(node.key), kNoStamp);
      node.key[0] = level == 0 ? leaves_[0].stamp[kLeafSize - 1]
                               : levels_[level - 1][0].key[kFanOut - 1];
    }
    std::vector<KeyNode>& keys = levels_[level];
    const std::size_t k = n / span;
    if (k / kFanOut >= keys.size()) {
      KeyNode& node = keys.emplace_back();
      std::fill(std::begin(node.key), std::end(node.key), kNoStamp);
    }
    if ((n + 1) % span == 0) keys[k / kFanOut].key[k % kFanOut] = stamp;
    below = keys.size();
  }
}

void VhCSimulationDataFrames::TruncateOrdered(std::size_t n) {
  if (n >= ordered_count_) return;
  ordered_count_ = n;
  leaves_.resize((n + kLeafSize - 1) / kLeafSize);
  if (n % kLeafSize != 0) {
    Leaf& last = leaves_.back();
    for (std::size_t j = n % kLeafSize; j < kLeafSize; ++j) {
      last.stamp[j] = kNoStamp;
      last.frame[j] = 0;
    }
  }
  // The levels anew from the leaves: each key is the last key of its node below.
  levels_.clear();
  for (std::size_t below = leaves_.size(), level = 0; below > 1; ++level) {
    std::vector<KeyNode> keys((below + kFanOut - 1) / kFanOut);
    for (std::size_t m = 0; m < keys.size() * kFanOut; ++m) {
      keys[m / kFanOut].key[m % kFanOut] =
          m >= below ? kNoStamp
          : level == 0 ? leaves_[m].stamp[kLeafSize - 1]
                       : levels_[level - 1][m].key[kFanOut - 1];
    }
    levels_.push_back(std::move(keys));
    below = levels_.back().size();
  }
}

void VhCSimulationDataFrames::ClearOrdered() {
  leaves_.clear();
  levels_.clear();
  ordered_count_ = 0;
}

std::size_t VhCSimulationDataFrames::OrderedBound(double a, bool upper) const {
  // before(key): the key lies before the bound. A node's keys before it come first, the keys
  // being ordered: their number is the place of the bound in the node.
  const auto search = [this](auto before) {
    // A scan that stops at the bound, not a count without branches: the processor guesses the
    // branches and asks for the next levels' lines early (and for the next track's), where a
    // count without branches waits for every line in turn (twice as slow here).
    const auto count = [&before](const double* key, std::size_t n) {
      std::size_t c = 0;
      while (c < n && before(key[c])) ++c;
      return c;
    };
    std::size_t node = 0;
    for (std::size_t level = levels_.size(); level-- > 0;) {
      // A key is its subtree's last stamp: the subtree of the first key not before the bound
      // holds the bound. Every key before it, or a slot past the last subtree (the level below
      // is full, and its last node's last key is before the bound), means the bound lies past
      // the last stamp.
      const std::vector<KeyNode>& keys = levels_[level];
      if (node >= keys.size()) return ordered_count_;
      const std::size_t c = count(keys[node].key, kFanOut);
      if (c == kFanOut) return ordered_count_;
      node = node * kFanOut + c;
    }
    if (node >= leaves_.size()) return ordered_count_;
    const Leaf& leaf = leaves_[node];
    // All the leaf's lines are asked for at once: the stamps' and the addresses'.
    for (std::size_t k = 8; k < kLeafSize; k += 8) __builtin_prefetch(leaf.stamp + k);
    for (std::size_t k = 0; k < kLeafSize; k += 8) __builtin_prefetch(leaf.frame + k);
    return std::min(node * kLeafSize + count(leaf.stamp, kLeafSize), ordered_count_);
  };
  if (upper) return search([a](double key) { return !(a < key); });
  return search([a](double key) { return key < a; });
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
  // A time that is not a number, or not finite, names no frame (a clock that took such a value
  // ends a replay instead of holding it on one frame for ever).
  if (frames_.IsEmpty() || !std::isfinite(t)) return nullptr;
  if (!frames_.IsValid(cursor_)) cursor_ = frames_.GetHeadPosition();
  // The cursor walks frame by frame (by index; running off an end unsets it).
  std::int64_t i = frames_.IndexOf(cursor_);
  const double ts = stamps_ordered_ ? OrderedStamp(static_cast<std::size_t>(i))
                                    : CursorFrame()->GetTimestamp();

  if (repeat_ && wrap) {
    const double latest = ComputeLatestTime();
    if (latest > 0.0 && t >= 0.0 && a > latest) {
      // The same as taking latest away while a is above it, in one step.
      a = std::fmod(a, latest);
      if (a == 0.0) a = latest;
    }
    // A negative time looks up 0 when the frames start at 0 or later; frames stamped before 0
    // are looked up like any others.
    if (a < 0.0 && OldestStamp() >= 0.0) a = 0.0;
  }
  // A time before the oldest frame, when that is before 0: the oldest frame, the cursor where it
  // was. (Negative stamps are times like others: a time among them finds its frame.)
  if (a < 0.0 && a < OldestStamp()) return frames_.GetHead();

  const std::int64_t count = static_cast<std::int64_t>(frames_.GetCount());
  if (stamps_ordered_) {
    const std::int64_t found = SearchOrdered(i, a);
    if (found < 0) {
      cursor_ = VhTPosition();
      return nullptr;
    }
    cursor_ = frames_.FindIndex(found);
    return Unmarked(OrderedEntry(static_cast<std::size_t>(found)));
  }
  // Frames whose stamp is no finite time are passed over, as if they were not there (a source
  // may stamp a frame so; a replay must still reach the end of the buffer).
  auto stamp = [this](std::int64_t k) { return frames_.GetAtIndex(k)->GetTimestamp(); };
  auto usable = [&stamp](std::int64_t k) { return std::isfinite(stamp(k)); };
  double from = ts;
  if (!std::isfinite(from)) {
    std::int64_t j = i;
    while (j >= 0 && !usable(j)) --j;
    if (j < 0) {
      j = i;
      while (j < count && !usable(j)) ++j;
    }
    if (j >= count) {
      cursor_ = VhTPosition();
      return nullptr;
    }
    i = j;
    from = stamp(i);
  }
  if (a < from) {
    while (!(usable(i) && stamp(i) <= a)) {
      if (--i < 0) {
        cursor_ = VhTPosition();
        return nullptr;
      }
    }
    if (stamp(i) + kTimeTolerance < a) {
      do {
        ++i;
      } while (i < count && !usable(i));
    }
  } else if (a > from) {
    while (!(usable(i) && stamp(i) >= a)) {
      if (++i >= count) {
        cursor_ = VhTPosition();
        return nullptr;
      }
    }
    if (a + kTimeTolerance < stamp(i)) {
      do {
        --i;
      } while (i >= 0 && !usable(i));
    }
  }
  if (i < 0 || i >= count) {
    cursor_ = VhTPosition();
    return nullptr;
  }
  cursor_ = frames_.FindIndex(i);
  return frames_.GetAtIndex(i);
}

std::int64_t VhCSimulationDataFrames::SearchOrdered(std::int64_t i, double a) const {
  const auto count = static_cast<std::int64_t>(ordered_count_);
  const double ts = OrderedStamp(static_cast<std::size_t>(i));
  // The stamps are ordered, so a bound over the frames before (after) the cursor is the bound
  // over all of them, cut at the cursor.
  if (a < ts) {
    // The walk's stop: the last frame at or before the cursor whose stamp is not above a.
    i = std::min(static_cast<std::int64_t>(OrderedBound(a, true)), i + 1) - 1;
    if (i < 0) return -1;
    if (OrderedStamp(static_cast<std::size_t>(i)) + kTimeTolerance < a) ++i;
  } else if (a > ts) {
    // The walk's stop: the first frame from the cursor on whose stamp is not below a.
    i = std::max(static_cast<std::int64_t>(OrderedBound(a, false)), i);
    if (i >= count) return -1;
    if (a + kTimeTolerance < OrderedStamp(static_cast<std::size_t>(i))) --i;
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
  // Up to the oldest frame (negative stamps included); the time 0 is the start otherwise.
  if (!frames_.IsEmpty() && (a >= 0.0 || a >= OldestStamp())) {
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
    Touch();
    while (GetCount() > n) frames_.RemoveTail();
    if (stamps_ordered_) TruncateOrdered(GetCount());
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
