// The frame buffer of one data source: the frames it produced, oldest first, with an optional
// limit, a consumers' cursor, a reserve frame, time lookup and replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feedcore/list.h"
#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "kt/base/clock.h"

namespace SimulationDataPoints {

// Releases a frame handed out by GetNewFrameObject: a new frame is deleted unless it was
// appended; the reserve frame belongs to the buffer and is never deleted.
struct VhTFrameRelease {
  bool owned = true;
  void operator()(VhCSimulationDataFrame* frame) const {
    if (owned) delete frame;
  }
};
using VhTFrameHandle = std::unique_ptr<VhCSimulationDataFrame, VhTFrameRelease>;

class VhCSimulationDataFrames {
 public:
  // Tolerance of the time lookup in seconds.
  static constexpr double kTimeTolerance = 0.005;

  // Empty; unlimited when limit is 0. Cursor unset, time stamps off, repeat 0, frame duration 0,
  // track safety 2; creation time is now.
  explicit VhCSimulationDataFrames(std::uint32_t limit = 0);
  // A deep copy (see operator=).
  VhCSimulationDataFrames(const VhCSimulationDataFrames& other);
  // Deletes the own frames and drops the limit, then appends deep copies of the source's frames
  // (ids kept), takes over the source's limit, time stamp support, frame duration, creation time
  // and track safety, and puts the cursor on the oldest frame. Repeat, running id and reserve
  // frame are not copied. Assigning a buffer to itself changes nothing.
  VhCSimulationDataFrames& operator=(const VhCSimulationDataFrames& other);
  virtual ~VhCSimulationDataFrames();
  // As operator=, but the frames share their samples with the source's frames instead of
  // copying them (VhCSimulationDataFrame::ShareSamplesOf): a buffer handed on this way costs a
  // small frame object per frame, whatever the frames hold. Each buffer keeps its own frame
  // objects (frame and track ids, time stamps), cursor and properties; either may be changed
  // or deleted afterwards. Samples are taken as they are (operator= turns a sample of no type
  // into a zeroed instrument value; the producers of buffers write no such samples).
  void ShareFramesOf(VhCSimulationDataFrames& other);

  // Deletes all frames; cursor unset, running id 0, time stamps off, track safety 2. Limit,
  // requested size, repeat, frame duration and creation time stay.
  void ResetBuffer();
  // The frames of `other` (with their cursor, time stamp support and track safety) replace this
  // buffer's; `other` is left empty. Limit, requested size, repeat, frame duration and creation
  // time stay this buffer's. A reader fills a buffer of its own and hands it over only once the
  // whole file was read, so that a refused file leaves the frames that were there.
  void TakeFramesFrom(VhCSimulationDataFrames& other);
  // Makes room for the bookkeeping of n frames in one step (a reader that knows the count from
  // a file's head), so that it does not grow by doubling while the frames come in.
  void Reserve(std::uint32_t n);
  // About the heap bytes one appended frame of `samples` samples takes with this buffer's
  // bookkeeping (the frame, its block of samples, its place in the list and in the search tree).
  static std::uint64_t EstimateBytesPerFrame(std::uint64_t samples);

  // ---- producer side
  // The frame to fill. Below the limit: a new frame with frame id count+1 that the caller owns
  // until it appends it (appendable 1; *lastSlot 1 when this frame will fill the buffer). At the
  // limit: the reserve frame, cleared, with frame id count (appendable 0; it stays the buffer's).
  VhTFrameHandle GetNewFrameObject(std::uint32_t& id, int& appendable, int* lastSlot);
  // Appends a frame at the tail and takes it over: id and frame id := new count, cursor := it.
  // Refuses (returns 0, frame left with the caller) a null handle and the reserve frame.
  int Append(VhTFrameHandle&& frame, std::uint32_t& id);
  int Append(std::unique_ptr<VhCSimulationDataFrame>&& frame, std::uint32_t& id);
  // Ring mode: below the limit a new frame appended at the tail (cursor unmoved); at the limit
  // the frame after the cursor (the oldest after the newest), not cleared. Either way it gets the
  // running id. *lastSlot := 1 when a limit is set and equals the new count plus one. The buffer
  // owns the frame.
  VhCSimulationDataFrame* GetQueuedFrameObject(int* lastSlot);
  // The reserve frame := a deep copy of frame.
  void SetReserveFrame(const VhCSimulationDataFrame& frame);
  // The reserve frame (the newest frame of a buffer at its limit).
  const VhCSimulationDataFrame& GetReserveFrame() const { return reserve_frame_; }

  // ---- cursor and reading
  // The frame at the cursor and its frame id; null (id 0) when empty or the cursor is unset.
  VhCSimulationDataFrame* GetRecent(std::uint32_t& id);
  // Cursor := the n-th frame from the oldest (1-based); 0 and no change when out of range.
  int SetRecent(std::uint32_t n);
  // Cursor := the following frame; null and *ranOff := 1 when it runs off the newest frame or
  // was unset (an unset cursor is not moved). Null and nothing changed when empty.
  VhCSimulationDataFrame* GetNext(std::uint32_t& id, int* ranOff);
  // The same towards the oldest frame.
  VhCSimulationDataFrame* GetPrevious(std::uint32_t& id, int* ranOff);
  // frame's track id := id, for a frame of this buffer (a replay hands the frame a lookup just
  // returned on with its track's id). Over ordered stamps, when frame is the cursor frame and
  // got this id here or from SetTrackIDOfFrames before (and no other id was set here since), it
  // is not written again: a scrub over long tracks need not touch the frames. Once a buffer
  // holds a frame, its track id is set through here and SetTrackIDOfFrames only.
  void SetFrameTrackID(VhCSimulationDataFrame& frame, std::uint32_t id);
  // Every frame held := track id id, and every frame appended later (until ResetBuffer) gets
  // it on its way in: the buffer became a track's, or its track was renumbered. Over ordered
  // stamps the frames are marked as carrying it, so a replay that hands them on with this id
  // (SetFrameTrackID) writes into none of them. Nothing is written when every frame carries the
  // id from an earlier call. Not copied with the buffer.
  void SetTrackIDOfFrames(std::uint32_t id);
  // t := the cursor frame's time stamp (1), or 0 when the cursor is unset (0).
  int GetTimeStampOfCurrentElement(double& t) const;

  // ---- time and replay
  // The newest frame's time stamp (time stamps on), else its id times the frame duration (when
  // above 0), else 0; 0 when empty.
  double ComputeLatestTime() const;
  // The oldest frame's time stamp; -1 when time stamps are off or the buffer is empty.
  double ComputeInitialTime() const;
  // The frame for time t: with time stamps the time lookup (wrap as stated there); without, the
  // next frame from the cursor, back to the oldest frame when it runs off the end and repeat is
  // set. Null when there is none. The lookup walks from the cursor; over ordered time stamps it
  // finds the same frame by a search tree, so a jump costs O(log n).
  VhCSimulationDataFrame* GetAtTime(double t, int wrap);
  // Steps back to now - speed*dt (wrap as in the time lookup); the oldest frame with atStart 1
  // when that time is before the buffer. Null (atStart 0) for an empty buffer.
  VhCSimulationDataFrame* Rewind(double now, double speed, double dt, std::uint32_t& id,
                                 int& atStart, int wrap);
  // Steps forward to now + speed*dt; the newest frame with atEnd 1 when that time is beyond the
  // buffer. Null (atEnd 0) for an empty buffer.
  VhCSimulationDataFrame* FastForward(double now, double speed, double dt, std::uint32_t& id,
                                      int& atEnd, int wrap);
  // Repeat := repeat; cursor := oldest frame (start 0) or SetRecent(start). 0 on failure.
  int PrepareForTimeSyncReplay(int repeat, std::uint32_t start);

  // ---- size and properties
  // Cursor unset; requested size := n; 0 drops the limit, otherwise limit := n and, when fewer
  // than the frames held, the newest frames are deleted and the cursor is put on the newest rest.
  void SetSize(std::uint32_t n);
  // n := limit (0 when unlimited); 1 when a limit is set.
  int GetSize(std::uint32_t& n) const;
  std::uint32_t GetRequestedSize() const { return requested_size_; }
  // 1 when a limit is set and it is below the requested size.
  int CheckIfFewerThanRequested() const;
  // n := number of frames; 1 when not 0.
  int GetFrames(std::uint32_t& n) const;
  std::uint32_t GetCount() const { return static_cast<std::uint32_t>(frames_.GetCount()); }
  int IsEmpty() const { return frames_.IsEmpty() ? 1 : 0; }
  // 1 when a limit is set and reached.
  int IsAtLimit() const;

  int SupportsTimestamps() const { return timestamps_; }
  int GetTimestampsSupported() const { return timestamps_; }
  void SetTimestampSupport(int on) { timestamps_ = on; }
  // Stores ms / 1000 seconds.
  void SetFrameDurationMillisecs(double ms) { frame_duration_ = ms / 1000.0; }
  double GetFrameDuration() const { return frame_duration_; }
  int GetRepeat() const { return repeat_; }
  void SetRepeat(int repeat) { repeat_ = repeat; }

  // Creation time := local time now.
  void TakeTime();
  // The creation time's hour and minute, "hh:mm".
  std::string GetTime() const;
  const kt::SystemTime& GetCreationTime() const { return creation_time_; }

  TRACK_SAFETY GetTrackSafety() const { return track_safety_; }
  // Track safety := t; time stamps are on unless t is TRACK_NOT_SAFE.
  void SetTrackSafety(TRACK_SAFETY t);

  // A number that changes whenever the buffer's frames change (appended, removed, reset,
  // assigned), unique among all buffers of the process: two equal versions mean the same
  // buffer holding the same frames.
  std::uint64_t GetVersion() const { return version_; }

  // Read access to the frames, oldest first (for copying, export and diagnostics).
  const VhCOwningPtrList<VhCSimulationDataFrame>& GetFrameList() const { return frames_; }

 protected:
  // Cursor := oldest frame.
  void SetStartToOldestFrame();

 private:
  friend class VhCSimulationDataFramesTestAccess;

  // Empty buffer: cursor unset; frames and cursor unset: cursor := newest frame.
  void AdjustFrameID();
  // ResetBuffer and no limit.
  void Reset();
  // The time lookup with the 5 ms tolerance; null when the cursor runs off an end.
  VhCSimulationDataFrame* GetAtTimeWithTimestamps(double t, std::uint32_t& id, int wrap);
  // The same lookup without the frame's id: with ordered stamps it never reads the frame itself
  // (a scrub over long tracks would otherwise pay a cache miss per track for it).
  VhCSimulationDataFrame* FindAtTimeWithTimestamps(double t, int wrap);
  // The time lookup's stop over ordered stamps from cursor index i for time a >= 0: the index
  // of the frame the walk would stop at, or -1 when it would run off an end.
  std::int64_t SearchOrdered(std::int64_t i, double a) const;
  VhCSimulationDataFrame* CursorFrame() const { return frames_.GetAt(cursor_); }
  // The oldest frame's time stamp (the buffer holds frames).
  double OldestStamp() const {
    return stamps_ordered_ && ordered_count_ > 0 ? OrderedStamp(0)
                                                 : frames_.GetHead()->GetTimestamp();
  }
  void DeleteFrames();
  // The frames changed: a new version.
  void Touch();
  // operator= and ShareFramesOf: frame(source frame) makes each frame of this buffer.
  template <class MakeFrame>
  void AssignFrom(const VhCSimulationDataFrames& other, MakeFrame&& frame);

  VhCOwningPtrList<VhCSimulationDataFrame> frames_{256};
  VhTPosition cursor_;
  std::optional<std::uint32_t> limit_;
  std::uint32_t requested_size_ = 0;
  std::int32_t running_id_ = 0;
  int timestamps_ = 0;
  double frame_duration_ = 0.0;
  int repeat_ = 0;
  kt::SystemTime creation_time_;
  TRACK_SAFETY track_safety_ = TRACK_NOT_SAFE;
  VhCSimulationDataFrame reserve_frame_;
  // True while the frames' time stamps never decrease from the oldest to the newest frame (as
  // far as appends show it; ring reuse clears it): the time lookup may then search instead of
  // walking, with the same frame and cursor.
  bool stamps_ordered_ = true;
  // While the stamps are ordered, one entry per frame, oldest first (empty otherwise), in a
  // static search tree that the search reads instead of the scattered frames. The leaves hold
  // the entries eight at a time: the eight stamps as appended in one line, the eight frames'
  // addresses in the line beside it, so that the frame found arrives with the stamps that find
  // it (no trip through the list's blocks). Above them levels_[0] holds one key per leaf,
  // levels_[1] one per node of levels_[0], and so on up to a single node: a key is the last
  // stamp of its subtree (+inf while the subtree is not full), so the search reads one line
  // per level, and the upper levels, a seventh of the leaves' size, stay in the cache.
  // An address carries a mark in its lowest bit (frames are at least 8-byte aligned): set, the
  // frame's track id is stamped_track_id_ (set through SetFrameTrackID or SetTrackIDOfFrames;
  // every other way a frame comes in leaves it clear), so a replay that hands the frame on
  // again need not write into it.
  static constexpr std::uintptr_t kTrackIdMark = 1;
  static constexpr std::size_t kFanOut = 8;
  static constexpr std::size_t kLeafSize = 8;
  struct alignas(64) KeyNode {
    double key[kFanOut];
  };
  struct alignas(kLeafSize * 16) Leaf {
    double stamp[kLeafSize];
    std::uintptr_t frame[kLeafSize];
  };
  static VhCSimulationDataFrame* Unmarked(std::uintptr_t frame) {
    return reinterpret_cast<VhCSimulationDataFrame*>(frame & ~kTrackIdMark);
  }
  double OrderedStamp(std::size_t i) const {
    return leaves_[i / kLeafSize].stamp[i % kLeafSize];
  }
  std::uintptr_t& OrderedEntry(std::size_t i) {
    return leaves_[i / kLeafSize].frame[i % kLeafSize];
  }
  void AddOrdered(double stamp, VhCSimulationDataFrame* frame);
  // Keeps the n oldest entries.
  void TruncateOrdered(std::size_t n);
  void ClearOrdered();
  // The index of the first entry whose stamp is not below a (upper: is above a), as
  // std::lower_bound (std::upper_bound) over all entries; the count when there is none.
  std::size_t OrderedBound(double a, bool upper) const;
  std::vector<Leaf> leaves_;
  std::vector<std::vector<KeyNode>> levels_;
  std::size_t ordered_count_ = 0;
  std::uint32_t stamped_track_id_ = 0;
  // The id SetTrackIDOfFrames gave the buffer's frames while every frame carries it (a frame
  // handed on with another id ends that): frames appended later get it too.
  std::optional<std::uint32_t> frames_track_id_;
  std::uint64_t version_ = 0;
};

}  // namespace SimulationDataPoints
