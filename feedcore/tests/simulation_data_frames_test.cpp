#include "feedcore/simulation_data_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kt/base/clock.h"

namespace SimulationDataPoints {

// Reaches the buffer's private steps.
class VhCSimulationDataFramesTestAccess {
 public:
  static void AdjustFrameID(VhCSimulationDataFrames& b) { b.AdjustFrameID(); }
  static void Reset(VhCSimulationDataFrames& b) { b.Reset(); }
  static VhCSimulationDataFrame* Lookup(VhCSimulationDataFrames& b, double t, std::uint32_t& id,
                                        int wrap) {
    return b.GetAtTimeWithTimestamps(t, id, wrap);
  }
  // The search's index of ordered frames against the frame list: empty unless the stamps are
  // ordered; then one stamp and one frame per frame held, in the list's order, each stamp the
  // frame's and each mark only on a frame that carries the last id set through the buffer; the
  // leaves' free places empty; every key above the last key of its node below (+inf past the
  // nodes below), up to a single node. Empty text when it holds, else what is wrong.
  static std::string OrderedIndexFault(const VhCSimulationDataFrames& b) {
    using B = VhCSimulationDataFrames;
    constexpr std::size_t fan = B::kFanOut;
    constexpr std::size_t leaf = B::kLeafSize;
    const double none = std::numeric_limits<double>::infinity();
    if (!b.stamps_ordered_) {
      return b.ordered_count_ == 0 && b.leaves_.empty() && b.levels_.empty()
                 ? ""
                 : "an index of unordered stamps";
    }
    if (b.ordered_count_ != b.GetCount()) return "not one entry per frame";
    if (b.leaves_.size() != (b.ordered_count_ + leaf - 1) / leaf) return "leaves: number";
    std::size_t k = 0;
    for (const VhCSimulationDataFrame* frame : b.GetFrameList()) {
      const double stamp = b.leaves_[k / leaf].stamp[k % leaf];
      const std::uintptr_t entry = b.leaves_[k / leaf].frame[k % leaf];
      if (B::Unmarked(entry) != frame) return "entry " + std::to_string(k) + " names another frame";
      if (stamp != frame->GetTimestamp()) return "entry " + std::to_string(k) + ": stamp";
      if (k > 0 && b.OrderedStamp(k - 1) > stamp) return "stamps out of order";
      if ((entry & B::kTrackIdMark) != 0 && frame->GetTrackID() != b.stamped_track_id_) {
        return "entry " + std::to_string(k) + " marked with another track id";
      }
      ++k;
    }
    for (; k < b.leaves_.size() * leaf; ++k) {
      if (b.leaves_[k / leaf].stamp[k % leaf] != none || b.leaves_[k / leaf].frame[k % leaf] != 0) {
        return "free place " + std::to_string(k) + " not empty";
      }
    }
    if (b.leaves_.size() <= 1) return b.levels_.empty() ? "" : "levels over a single leaf";
    std::size_t below = b.leaves_.size();
    for (std::size_t level = 0; level < b.levels_.size(); ++level) {
      const auto& keys = b.levels_[level];
      if (keys.size() != (below + fan - 1) / fan) return "level " + std::to_string(level) + ": size";
      for (std::size_t m = 0; m < keys.size() * fan; ++m) {
        const double expected = m >= below   ? none
                                : level == 0 ? b.leaves_[m].stamp[leaf - 1]
                                             : b.levels_[level - 1][m].key[fan - 1];
        if (keys[m / fan].key[m % fan] != expected) {
          return "level " + std::to_string(level) + " key " + std::to_string(m);
        }
      }
      below = keys.size();
    }
    return below == 1 ? "" : "the top is not a single node";
  }
  static bool Marked(const VhCSimulationDataFrames& b, std::size_t k) {
    return (b.leaves_.at(k / VhCSimulationDataFrames::kLeafSize)
                .frame[k % VhCSimulationDataFrames::kLeafSize] &
            VhCSimulationDataFrames::kTrackIdMark) != 0;
  }
};

namespace {

using Access = VhCSimulationDataFramesTestAccess;

// Appends frames with the given time stamps (ids 1, 2, ...) through the producer protocol.
void Fill(VhCSimulationDataFrames& buffer, const std::vector<double>& stamps) {
  for (double t : stamps) {
    std::uint32_t id = 0;
    int appendable = 0;
    VhTFrameHandle frame = buffer.GetNewFrameObject(id, appendable, nullptr);
    frame->SetTimestamp(t);
    frame->EmplaceTail();
    ASSERT_EQ(appendable, 1);
    ASSERT_EQ(buffer.Append(std::move(frame), id), 1);
  }
}

std::uint32_t CursorId(VhCSimulationDataFrames& buffer) {
  std::uint32_t id = 0;
  buffer.GetRecent(id);
  return id;
}

TEST(VhCSimulationDataFramesTest, NewBufferState) {
  kt::FakeClock clock(0.0);
  kt::ScopedClock scoped(clock);
  VhCSimulationDataFrames buffer;
  std::uint32_t n = 7;
  EXPECT_EQ(buffer.GetSize(n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buffer.GetTrackSafety(), TRACK_NOT_SAFE);
  EXPECT_EQ(buffer.GetTimestampsSupported(), 0);
  EXPECT_EQ(buffer.GetRepeat(), 0);
  EXPECT_EQ(buffer.GetFrameDuration(), 0.0);
  EXPECT_EQ(buffer.IsEmpty(), 1);
  EXPECT_EQ(buffer.GetRequestedSize(), 0u);
  EXPECT_EQ(buffer.GetTime(), "00:00");
  VhCSimulationDataFrames limited(5);
  EXPECT_EQ(limited.GetSize(n), 1);
  EXPECT_EQ(n, 5u);
}

TEST(VhCSimulationDataFramesTest, LimitAndReserveFrameProtocol) {
  VhCSimulationDataFrames buffer(3);
  struct Step {
    std::uint32_t id;
    int last_slot;
  };
  const Step steps[] = {{1, 0}, {2, 0}, {3, 1}};
  for (const Step& step : steps) {
    std::uint32_t id = 0;
    int appendable = 0;
    int last_slot = -1;
    VhTFrameHandle frame = buffer.GetNewFrameObject(id, appendable, &last_slot);
    EXPECT_EQ(id, step.id);
    EXPECT_EQ(frame->GetFrameId(), static_cast<int>(step.id));
    EXPECT_EQ(appendable, 1);
    EXPECT_EQ(last_slot, step.last_slot);
    std::uint32_t appended = 0;
    EXPECT_EQ(buffer.Append(std::move(frame), appended), 1);
    EXPECT_EQ(appended, step.id);
    EXPECT_EQ(CursorId(buffer), step.id);
  }
  EXPECT_EQ(buffer.IsAtLimit(), 1);

  // At the limit: the reserve frame, cleared, with frame id 3.
  std::uint32_t id = 0;
  int appendable = 1;
  int last_slot = 1;
  VhTFrameHandle reserve = buffer.GetNewFrameObject(id, appendable, &last_slot);
  EXPECT_EQ(reserve.get(), &buffer.GetReserveFrame());
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(reserve->GetFrameId(), 3);
  EXPECT_EQ(appendable, 0);
  EXPECT_EQ(last_slot, 0);
  reserve->EmplaceTail();
  reserve->SetTimestamp(4.0);
  std::uint32_t appended = 99;
  EXPECT_EQ(buffer.Append(std::move(reserve), appended), 0);
  EXPECT_EQ(appended, 99u);
  EXPECT_EQ(buffer.GetCount(), 3u);
  reserve.reset();  // never deletes the reserve frame
  EXPECT_EQ(buffer.GetReserveFrame().GetTimestamp(), 4.0);

  // The next call clears it again.
  VhTFrameHandle again = buffer.GetNewFrameObject(id, appendable, nullptr);
  EXPECT_TRUE(again->IsEmpty());
  EXPECT_EQ(again->GetTimestamp(), 0.0);

  // A producer hands back its last filled frame.
  VhCSimulationDataFrame newest(2);
  newest.SetTimestamp(5.0);
  buffer.SetReserveFrame(newest);
  EXPECT_EQ(buffer.GetReserveFrame().GetCount(), 2u);
  buffer.SetReserveFrame(buffer.GetReserveFrame());
  EXPECT_EQ(buffer.GetReserveFrame().GetCount(), 2u);
}

TEST(VhCSimulationDataFramesTest, AppendRefusesNullFrames) {
  VhCSimulationDataFrames buffer;
  std::uint32_t id = 5;
  EXPECT_EQ(buffer.Append(VhTFrameHandle(), id), 0);
  EXPECT_EQ(buffer.Append(std::unique_ptr<VhCSimulationDataFrame>(), id), 0);
  EXPECT_EQ(id, 5u);
  // An unappended new frame is deleted with its handle (checked by the leak checker).
  int appendable = 0;
  VhTFrameHandle unused = buffer.GetNewFrameObject(id, appendable, nullptr);
  EXPECT_EQ(appendable, 1);
}

TEST(VhCSimulationDataFramesTest, CursorRunsOffBothEnds) {
  VhCSimulationDataFrames buffer;
  std::uint32_t id = 77;
  int ran_off = -1;
  EXPECT_EQ(buffer.GetNext(id, &ran_off), nullptr);  // empty: nothing changes
  EXPECT_EQ(ran_off, 0);
  EXPECT_EQ(buffer.GetRecent(id), nullptr);
  EXPECT_EQ(id, 0u);

  Fill(buffer, {0.0, 0.1, 0.2});
  buffer.SetSize(0);  // unsets the cursor
  id = 77;
  EXPECT_EQ(buffer.GetNext(id, &ran_off), nullptr);
  EXPECT_EQ(ran_off, 1);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(buffer.GetRecent(id), nullptr);  // still unset
  Access::AdjustFrameID(buffer);
  EXPECT_EQ(CursorId(buffer), 3u);

  struct Step {
    bool forward;
    std::uint32_t id;  // 0: null with ran-off
  };
  const Step walk[] = {{false, 2}, {false, 1}, {false, 0}, {false, 0}, {true, 0}};
  for (const Step& s : walk) {
    std::uint32_t got = 0;
    VhCSimulationDataFrame* f =
        s.forward ? buffer.GetNext(got, &ran_off) : buffer.GetPrevious(got, &ran_off);
    if (s.id == 0) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(ran_off, 1);
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(got, s.id);
      EXPECT_EQ(ran_off, 0);
    }
  }
  EXPECT_EQ(buffer.SetRecent(1), 1);
  EXPECT_EQ(buffer.GetNext(id, nullptr)->GetFrameId(), 2);
  EXPECT_EQ(buffer.GetNext(id, nullptr)->GetFrameId(), 3);
  EXPECT_EQ(buffer.GetNext(id, &ran_off), nullptr);
  EXPECT_EQ(ran_off, 1);
}

TEST(VhCSimulationDataFramesTest, SetRecentBounds) {
  VhCSimulationDataFrames buffer;
  EXPECT_EQ(buffer.SetRecent(1), 0);
  Fill(buffer, {0.0, 0.1, 0.2});
  EXPECT_EQ(buffer.SetRecent(0), 0);
  EXPECT_EQ(buffer.SetRecent(4), 0);
  EXPECT_EQ(CursorId(buffer), 3u);
  EXPECT_EQ(buffer.SetRecent(2), 1);
  EXPECT_EQ(CursorId(buffer), 2u);
  double t = -1;
  EXPECT_EQ(buffer.GetTimeStampOfCurrentElement(t), 1);
  EXPECT_DOUBLE_EQ(t, 0.1);
  Access::AdjustFrameID(buffer);  // a set cursor stays
  EXPECT_EQ(CursorId(buffer), 2u);
  buffer.SetSize(0);
  EXPECT_EQ(buffer.GetTimeStampOfCurrentElement(t), 0);
  EXPECT_EQ(t, 0.0);
}

struct LookupCase {
  const char* name;
  std::uint32_t cursor;  // 1-based frame to start from, 0 = unset
  double t;
  int repeat;
  int wrap;
  double expected;             // time stamp of the result; -1 = null
  std::uint32_t cursor_after;  // 0 = unset
};

class TimeLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(TimeLookupTest, FindsTheFrame) {
  const LookupCase& c = GetParam();
  VhCSimulationDataFrames buffer;
  // Frames every 10 ms up to 0.05, then a gap to 2.0.
  Fill(buffer, {0.00, 0.01, 0.02, 0.03, 0.04, 0.05, 2.0});
  buffer.SetTimestampSupport(1);
  buffer.SetRepeat(c.repeat);
  if (c.cursor) {
    ASSERT_EQ(buffer.SetRecent(c.cursor), 1);
  } else {
    buffer.SetSize(0);
  }
  VhCSimulationDataFrame* f = buffer.GetAtTime(c.t, c.wrap);
  if (c.expected < 0) {
    EXPECT_EQ(f, nullptr) << c.name;
  } else {
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(f->GetTimestamp(), c.expected) << c.name;
  }
  EXPECT_EQ(CursorId(buffer), c.cursor_after) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeLookupTest,
    testing::Values(
        // Within 5 ms the frame in the direction of travel wins, beyond it the other neighbour.
        LookupCase{"back 0.013 from 0.02", 3, 0.013, 0, 0, 0.01, 2},
        LookupCase{"back 0.016 from 0.02", 3, 0.016, 0, 0, 0.02, 3},
        LookupCase{"forward 0.013 from 0", 1, 0.013, 0, 0, 0.01, 2},
        LookupCase{"forward 0.0175 from 0", 1, 0.0175, 0, 0, 0.02, 3},
        LookupCase{"exact", 2, 0.01, 0, 0, 0.01, 2},
        LookupCase{"unset cursor starts at oldest", 0, 0.03, 0, 0, 0.03, 4},
        LookupCase{"far back across the buffer", 7, 0.001, 0, 0, 0.0, 1},
        LookupCase{"in the gap near the older", 1, 0.5, 0, 0, 0.05, 6},
        LookupCase{"in the gap near the newer", 7, 1.999, 0, 0, 2.0, 7},
        LookupCase{"beyond the newest runs off", 5, 3.0, 0, 0, -1, 0},
        LookupCase{"minus zero is zero", 1, -0.0, 0, 0, 0.0, 1},
        // Negative time without wrapping: the oldest frame, cursor where it was.
        LookupCase{"negative without wrap", 4, -1.0, 0, 0, 0.0, 4},
        LookupCase{"negative with repeat but no wrap", 4, -1.0, 1, 0, 0.0, 4},
        // With repeat and wrap the time wraps at the latest time.
        LookupCase{"wrap 4.03 to 0.03", 1, 4.03, 1, 1, 0.03, 4},
        LookupCase{"wrap 4.0 to 2.0", 1, 4.0, 1, 1, 2.0, 7},
        LookupCase{"wrap negative to 0", 5, -3.0, 1, 1, 0.0, 1},
        LookupCase{"wrap needs repeat", 1, 4.03, 0, 1, -1, 0},
        LookupCase{"huge time wraps in one step", 1, 2.0e9 + 0.02, 1, 1, 0.02, 3}),
    [](const testing::TestParamInfo<LookupCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(VhCSimulationDataFramesTest, LookupSetsTheIdAndEmptyBufferGivesNull) {
  VhCSimulationDataFrames buffer;
  std::uint32_t id = 42;
  EXPECT_EQ(Access::Lookup(buffer, 1.0, id, 1), nullptr);
  EXPECT_EQ(id, 42u);
  Fill(buffer, {0.0, 1.0, 2.0});
  EXPECT_NE(Access::Lookup(buffer, 1.0, id, 0), nullptr);
  EXPECT_EQ(id, 2u);

  // Before the oldest frame the cursor runs off and the lookup gives null.
  VhCSimulationDataFrames late;
  Fill(late, {1.0, 2.0});
  id = 42;
  EXPECT_EQ(Access::Lookup(late, 0.5, id, 0), nullptr);
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(CursorId(late), 0u);
}

TEST(VhCSimulationDataFramesTest, StepsWithoutTimestamps) {
  VhCSimulationDataFrames buffer;
  EXPECT_EQ(buffer.GetAtTime(0.0, 1), nullptr);
  buffer.SetRepeat(1);
  EXPECT_EQ(buffer.GetAtTime(0.0, 1), nullptr);
  Fill(buffer, {5.0});
  // One frame with repeat: the frame itself every time.
  for (int i = 0; i < 3; ++i) {
    VhCSimulationDataFrame* f = buffer.GetAtTime(123.0, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFrameId(), 1);
  }
  Fill(buffer, {6.0, 7.0});
  ASSERT_EQ(buffer.SetRecent(1), 1);
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(buffer.GetAtTime(0.0, 0)->GetFrameId());
  EXPECT_EQ(ids, (std::vector<int>{2, 3, 1, 2, 3}));  // wraps to the oldest
  buffer.SetRepeat(0);
  ASSERT_EQ(buffer.SetRecent(3), 1);
  EXPECT_EQ(buffer.GetAtTime(0.0, 1), nullptr);
}

TEST(VhCSimulationDataFramesTest, RewindAndFastForward) {
  VhCSimulationDataFrames buffer;
  std::uint32_t id = 9;
  int edge = 9;
  // Empty buffer: null, no exception.
  EXPECT_EQ(buffer.Rewind(1.0, 1.0, 0.1, id, edge, 1), nullptr);
  EXPECT_EQ(edge, 0);
  edge = 9;
  EXPECT_EQ(buffer.FastForward(1.0, 1.0, 0.1, id, edge, 1), nullptr);
  EXPECT_EQ(edge, 0);
  EXPECT_EQ(buffer.ComputeInitialTime(), -1.0);
  buffer.SetTimestampSupport(1);
  EXPECT_EQ(buffer.ComputeInitialTime(), -1.0);

  Fill(buffer, {0.0, 0.5, 1.0, 1.5, 2.0});
  buffer.SetTimestampSupport(1);
  struct Case {
    bool rewind;
    double now, speed, dt;
    double expected;
    int edge;
  };
  const Case cases[] = {
      {true, 1.0, 2.0, 0.25, 0.5, 0},   // 1.0 - 0.5
      {true, 0.2, 1.0, 0.5, 0.0, 1},    // before the start
      {false, 1.0, 2.0, 0.25, 1.5, 0},  // 1.0 + 0.5
      {false, 1.9, 1.0, 0.5, 2.0, 1},   // beyond the end
      {false, 2.0, 0.0, 0.0, 2.0, 1},   // latest is not beyond the target
  };
  for (const Case& c : cases) {
    int at = -1;
    id = 0;
    VhCSimulationDataFrame* f = c.rewind ? buffer.Rewind(c.now, c.speed, c.dt, id, at, 0)
                                         : buffer.FastForward(c.now, c.speed, c.dt, id, at, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->GetTimestamp(), c.expected);
    EXPECT_EQ(at, c.edge);
    EXPECT_EQ(id, static_cast<std::uint32_t>(f->GetFrameId()));
    EXPECT_EQ(CursorId(buffer), id);
  }
}

TEST(VhCSimulationDataFramesTest, LatestAndInitialTime) {
  VhCSimulationDataFrames buffer;
  EXPECT_EQ(buffer.ComputeLatestTime(), 0.0);
  Fill(buffer, {0.25, 0.75});
  EXPECT_EQ(buffer.ComputeLatestTime(), 0.0);  // no time stamps, no duration
  buffer.SetFrameDurationMillisecs(20.0);
  EXPECT_DOUBLE_EQ(buffer.GetFrameDuration(), 0.02);
  EXPECT_DOUBLE_EQ(buffer.ComputeLatestTime(), 0.04);  // id 2 x 0.02
  EXPECT_EQ(buffer.ComputeInitialTime(), -1.0);
  buffer.SetTimestampSupport(1);
  EXPECT_EQ(buffer.ComputeLatestTime(), 0.75);
  EXPECT_EQ(buffer.ComputeInitialTime(), 0.25);
}

TEST(VhCSimulationDataFramesTest, PrepareForTimeSyncReplay) {
  VhCSimulationDataFrames buffer;
  Fill(buffer, {0.0, 1.0, 2.0});
  EXPECT_EQ(buffer.PrepareForTimeSyncReplay(1, 0), 1);
  EXPECT_EQ(buffer.GetRepeat(), 1);
  EXPECT_EQ(CursorId(buffer), 1u);
  EXPECT_EQ(buffer.PrepareForTimeSyncReplay(0, 2), 1);
  EXPECT_EQ(CursorId(buffer), 2u);
  EXPECT_EQ(buffer.PrepareForTimeSyncReplay(0, 9), 0);
  buffer.SetTimestampSupport(1);
  buffer.ResetBuffer();
  Fill(buffer, {-3.0});
  buffer.SetTimestampSupport(1);
  EXPECT_EQ(buffer.PrepareForTimeSyncReplay(1, 0), 0);  // negative latest time
}

TEST(VhCSimulationDataFramesTest, ShrinkKeepsTheOldestFrames) {
  VhCSimulationDataFrames buffer;
  Fill(buffer, {0, 1, 2, 3, 4});
  buffer.SetSize(2);
  EXPECT_EQ(buffer.GetCount(), 2u);
  EXPECT_EQ(CursorId(buffer), 2u);
  EXPECT_EQ(buffer.GetFrameList().GetHead()->GetFrameId(), 1);
  EXPECT_EQ(buffer.GetRequestedSize(), 2u);
  EXPECT_EQ(buffer.IsAtLimit(), 1);
  buffer.SetSize(0);
  EXPECT_EQ(buffer.GetCount(), 2u);
  EXPECT_EQ(buffer.IsAtLimit(), 0);
  EXPECT_EQ(CursorId(buffer), 0u);  // SetSize unsets the cursor
  buffer.SetSize(10);
  EXPECT_EQ(CursorId(buffer), 0u);
  EXPECT_EQ(buffer.CheckIfFewerThanRequested(), 0);
  std::uint32_t n = 0;
  EXPECT_EQ(buffer.GetFrames(n), 1);
  EXPECT_EQ(n, 2u);
}

// The source of the copy rules (made at 14:30): limit 4, frames at 0.0, 0.5 and 1.0 s, time
// stamps on, 40 ms frames, repeat on, conditionally track safe.
void FillCopySource(VhCSimulationDataFrames& source) {
  Fill(source, {0.0, 0.5, 1.0});
  source.SetTimestampSupport(1);
  source.SetFrameDurationMillisecs(40);
  source.SetRepeat(1);
  source.SetTrackSafety(TRACK_CONDITIONALLY_SAFE);
}

// What a buffer takes over from that source.
void ExpectCopiedProperties(VhCSimulationDataFrames& target) {
  EXPECT_EQ(target.GetCount(), 3u);
  EXPECT_EQ(target.GetFrameList().GetTail()->GetFrameId(), 3);
  EXPECT_EQ(CursorId(target), 1u);
  std::uint32_t limit = 0;
  EXPECT_EQ(target.GetSize(limit), 1);
  EXPECT_EQ(limit, 4u);
  EXPECT_EQ(target.GetTimestampsSupported(), 1);
  EXPECT_DOUBLE_EQ(target.GetFrameDuration(), 0.04);
  EXPECT_EQ(target.GetRepeat(), 0);  // not copied
  EXPECT_EQ(target.GetTime(), "14:30");
  EXPECT_EQ(target.GetTrackSafety(), TRACK_CONDITIONALLY_SAFE);
}

TEST(VhCSimulationDataFramesTest, CopyRules) {
  kt::FakeClock clock(1577836800.0 + 14 * 3600 + 30 * 60);
  kt::ScopedClock scoped(clock);
  VhCSimulationDataFrames source(4);
  FillCopySource(source);
  clock.Advance(3600);
  VhCSimulationDataFrames target(0);
  Fill(target, {9.0});
  target = source;
  EXPECT_NE(target.GetFrameList().GetHead(), source.GetFrameList().GetHead());
  ExpectCopiedProperties(target);
  std::uint32_t limit = 0;

  target = target;  // self-assignment keeps everything
  EXPECT_EQ(target.GetCount(), 3u);

  VhCSimulationDataFrames unlimited_source;
  Fill(unlimited_source, {0.0});
  target = unlimited_source;
  EXPECT_EQ(target.GetSize(limit), 0);
  EXPECT_EQ(target.GetCount(), 1u);

  VhCSimulationDataFrames constructed(source);
  EXPECT_EQ(constructed.GetCount(), 3u);
}

TEST(VhCSimulationDataFramesTest, SharedFramesFollowTheCopyRulesWithoutCopyingSamples) {
  kt::FakeClock clock(1577836800.0 + 14 * 3600 + 30 * 60);
  kt::ScopedClock scoped(clock);
  VhCSimulationDataFrames source(4);
  FillCopySource(source);
  clock.Advance(3600);
  source.GetFrameList().GetTail()->GetSimulationData(0)->setInstrumentValue(
      VhTInstrumentVariant::FromDouble(2.5));
  VhCSimulationDataFrames target(0);
  Fill(target, {9.0});
  const std::uint64_t before = target.GetVersion();
  target.ShareFramesOf(source);
  EXPECT_NE(target.GetVersion(), before);
  ExpectCopiedProperties(target);
  ASSERT_EQ(target.GetCount(), 3u);
  for (std::int64_t i = 0; i < 3; ++i) {
    const VhCSimulationDataFrame* mine = target.GetFrameList().GetAtIndex(i);
    const VhCSimulationDataFrame* theirs = source.GetFrameList().GetAtIndex(i);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine->GetSimulationData(0), theirs->GetSimulationData(0)) << "samples shared";
    EXPECT_EQ(mine->GetFrameId(), theirs->GetFrameId());
    EXPECT_EQ(mine->GetTimestamp(), theirs->GetTimestamp());
  }
  // Each buffer's frames are its own: track ids and the ordered lookup stay apart.
  target.SetTrackIDOfFrames(3);
  EXPECT_EQ(source.GetFrameList().GetHead()->GetTrackID(), 0u);
  EXPECT_EQ(Access::OrderedIndexFault(target), "");
  ASSERT_NE(target.GetAtTime(0.5, 0), nullptr);
  EXPECT_EQ(target.GetAtTime(0.5, 0)->GetFrameId(), 2);
  // The source empties (a new run): the shared samples stay with the target.
  source.ResetBuffer();
  const VhCSimulationData* value = target.GetFrameList().GetTail()->GetSimulationData(0);
  VhTInstrumentVariant v;
  value->getInstrumentValue(v);
  EXPECT_EQ(v.ToDouble(), 2.5);
  // Sharing with itself changes nothing.
  target.ShareFramesOf(target);
  EXPECT_EQ(target.GetCount(), 3u);
}

TEST(VhCSimulationDataFramesTest, AProducerRefillingASharedRingFrameLeavesTheOtherBuffersSamples) {
  VhCSimulationDataFrames ring(2);
  for (int k = 0; k < 2; ++k) {
    VhCSimulationDataFrame* f = ring.GetQueuedFrameObject(nullptr);
    f->EmplaceTail().setInstrumentValue(VhTInstrumentVariant::FromDouble(k));
  }
  VhCSimulationDataFrames copy;
  copy.ShareFramesOf(ring);
  // At the limit the ring hands out its oldest frame again, to be overwritten in place.
  VhCSimulationDataFrame* reused = ring.GetQueuedFrameObject(nullptr);
  ASSERT_EQ(reused, ring.GetFrameList().GetHead());
  reused->GetSimulationData(0)->setInstrumentValue(VhTInstrumentVariant::FromDouble(7));
  VhTInstrumentVariant v;
  copy.GetFrameList().GetHead()->GetSimulationData(0)->getInstrumentValue(v);
  EXPECT_EQ(v.ToDouble(), 0.0);
  ring.GetFrameList().GetHead()->GetSimulationData(0)->getInstrumentValue(v);
  EXPECT_EQ(v.ToDouble(), 7.0);
}

TEST(VhCSimulationDataFramesTest, VersionChangesWithTheFrames) {
  VhCSimulationDataFrames a(3);
  VhCSimulationDataFrames b(3);
  EXPECT_NE(a.GetVersion(), b.GetVersion());
  std::uint64_t v = a.GetVersion();
  const auto changed = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NE(a.GetVersion(), v);
    v = a.GetVersion();
  };
  Fill(a, {0.0});
  changed("append");
  Fill(a, {0.1, 0.2});
  changed("appends up to the limit");
  a.SetSize(1);
  changed("shrink");
  a.SetRecent(1);
  a.SetTrackIDOfFrames(4);
  a.GetAtTime(0.0, 0);
  EXPECT_EQ(a.GetVersion(), v) << "reading and stamping track ids change no frame";
  a.ResetBuffer();
  changed("reset");
  a = b;
  changed("assignment");
}

TEST(VhCSimulationDataFramesTest, ResetAndTrackSafety) {
  VhCSimulationDataFrames buffer(10);
  Fill(buffer, {0.0, 1.0});
  buffer.SetRepeat(1);
  buffer.SetFrameDurationMillisecs(10);
  buffer.SetSize(8);
  struct Case {
    TRACK_SAFETY safety;
    int timestamps;
  };
  for (Case c : {Case{TRACK_NOT_SAFE, 0}, Case{TRACK_SAFE, 1}, Case{TRACK_CONDITIONALLY_SAFE, 1}}) {
    buffer.SetTrackSafety(c.safety);
    EXPECT_EQ(buffer.GetTrackSafety(), c.safety);
    EXPECT_EQ(buffer.SupportsTimestamps(), c.timestamps);
  }
  buffer.ResetBuffer();
  EXPECT_EQ(buffer.GetCount(), 0u);
  EXPECT_EQ(buffer.GetTrackSafety(), TRACK_NOT_SAFE);
  EXPECT_EQ(buffer.GetTimestampsSupported(), 0);
  EXPECT_EQ(buffer.GetRepeat(), 1);
  EXPECT_DOUBLE_EQ(buffer.GetFrameDuration(), 0.01);
  std::uint32_t n = 0;
  EXPECT_EQ(buffer.GetSize(n), 1);
  EXPECT_EQ(buffer.GetRequestedSize(), 8u);
  Access::Reset(buffer);
  EXPECT_EQ(buffer.GetSize(n), 0);
}

TEST(VhCSimulationDataFramesTest, GetTimeFormats) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  for (Case c : {Case{9, 5, "09:05"}, Case{14, 30, "14:30"}, Case{0, 0, "00:00"},
                 Case{23, 59, "23:59"}, Case{10, 10, "10:10"}}) {
    kt::FakeClock clock(1577836800.0 + c.hour * 3600 + c.minute * 60);
    kt::ScopedClock scoped(clock);
    VhCSimulationDataFrames buffer;
    EXPECT_EQ(buffer.GetTime(), c.text);
  }
  // Local time: the clock's offset applies.
  kt::FakeClock clock(1577836800.0, 3600);
  kt::ScopedClock scoped(clock);
  VhCSimulationDataFrames buffer;
  EXPECT_EQ(buffer.GetTime(), "01:00");
  clock.Advance(120);
  buffer.TakeTime();
  EXPECT_EQ(buffer.GetTime(), "01:02");
}

TEST(VhCSimulationDataFramesTest, RingModeReusesFrames) {
  VhCSimulationDataFrames buffer(3);
  struct Step {
    int frame_id;
    int last_slot;
    std::uint32_t count;
  };
  const Step steps[] = {{0, 0, 1}, {1, 1, 2}, {2, 0, 3}, {3, 0, 3}, {4, 0, 3}, {5, 0, 3}};
  std::vector<VhCSimulationDataFrame*> seen;
  for (const Step& s : steps) {
    int last = -1;
    VhCSimulationDataFrame* f = buffer.GetQueuedFrameObject(&last);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFrameId(), s.frame_id);
    EXPECT_EQ(last, s.last_slot);
    EXPECT_EQ(buffer.GetCount(), s.count);
    seen.push_back(f);
  }
  // At the limit the cursor was unset: the oldest first, then around.
  EXPECT_EQ(seen[3], seen[0]);
  EXPECT_EQ(seen[4], seen[1]);
  EXPECT_EQ(seen[5], seen[2]);
  buffer.ResetBuffer();
  EXPECT_EQ(buffer.GetQueuedFrameObject(nullptr)->GetFrameId(), 0);
}

// Stamps before 0 are times like any others; frames whose stamp is no finite time are passed
// over (the search tree leaves such a buffer to the walk); a time that is no finite time finds
// nothing. (time, cursor) -> stamp of the frame found (nothing: NaN), cursor afterwards.
TEST(VhCSimulationDataFramesTest, LookupOverStampsBeforeZeroAndStampsThatAreNoTimes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::vector<double> stamps;
    int repeat, wrap;
    std::uint32_t cursor;
    double t;
    double expected;
    std::uint32_t cursor_after;
  } table[] = {
      {"before 0, among them", {-2.0, -1.5, -1.0}, 0, 0, 1, -1.4, -1.5, 2},
      {"before 0, backwards", {-2.0, -1.5, -1.0}, 0, 0, 3, -1.998, -2.0, 1},
      {"before 0, before the oldest", {-2.0, -1.5, -1.0}, 0, 0, 2, -3.0, -2.0, 2},
      {"before 0, past the newest", {-2.0, -1.5, -1.0}, 0, 0, 1, -0.5, nan, 0},
      {"before 0, looping", {-2.0, -1.5, -1.0}, 1, 1, 1, -1.5, -1.5, 2},
      {"from 0: a negative time loops to 0", {0.0, 0.5, 1.0}, 1, 1, 3, -3.0, 0.0, 1},
      {"not a number is passed over", {0.0, 0.5, nan, 1.5, 2.0}, 0, 0, 1, 1.499, 1.5, 4},
      {"not a number is passed over back", {0.0, 0.5, nan, 1.5, 2.0}, 0, 0, 5, 0.501, 0.5, 2},
      {"from a frame without a time", {0.0, 0.5, nan, 1.5, 2.0}, 0, 0, 3, 1.6, 1.5, 4},
      {"infinity last is no end to stop at", {0.0, 0.5, 1.0, inf}, 0, 0, 2, 1.5, nan, 0},
      {"a time that is not a number", {0.0, 0.5, 1.0}, 0, 0, 2, nan, nan, 2},
      {"an infinite time", {0.0, 0.5, 1.0}, 1, 1, 2, inf, nan, 2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    VhCSimulationDataFrames buffer;
    Fill(buffer, row.stamps);
    buffer.SetTimestampSupport(1);
    buffer.SetRepeat(row.repeat);
    ASSERT_EQ(buffer.SetRecent(row.cursor), 1);
    EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
    VhCSimulationDataFrame* frame = buffer.GetAtTime(row.t, row.wrap);
    if (std::isnan(row.expected)) {
      EXPECT_EQ(frame, nullptr);
    } else {
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->GetTimestamp(), row.expected);
    }
    EXPECT_EQ(CursorId(buffer), row.cursor_after);
  }
}

// Holding back over stamps before 0 steps back through them and stops at the oldest frame.
TEST(VhCSimulationDataFramesTest, RewindOverStampsBeforeZero) {
  VhCSimulationDataFrames buffer;
  Fill(buffer, {-2.0, -1.5, -1.0});
  buffer.SetTimestampSupport(1);
  std::uint32_t id = 0;
  int at_start = -1;
  VhCSimulationDataFrame* frame = buffer.Rewind(-1.0, 1.0, 0.5, id, at_start, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTimestamp(), -1.5);
  EXPECT_EQ(at_start, 0);
  frame = buffer.Rewind(-1.0, 1.0, 5.0, id, at_start, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTimestamp(), -2.0);
  EXPECT_EQ(at_start, 1);
}

// A reader fills a buffer of its own and hands the frames over: the receiving buffer keeps its
// limit, repeat and frame duration, takes the frames with their cursor, stamps and safety, and
// the search tree goes with them; the giving buffer is left empty.
TEST(VhCSimulationDataFramesTest, TakingTheFramesOfAnotherBuffer) {
  VhCSimulationDataFrames target(100);
  target.SetRepeat(1);
  target.SetFrameDurationMillisecs(20.0);
  Fill(target, {5.0, 6.0});
  VhCSimulationDataFrames source;
  source.Reserve(3);
  Fill(source, {0.0, 0.5, 1.0});
  source.SetTrackSafety(TRACK_CONDITIONALLY_SAFE);
  ASSERT_EQ(source.SetRecent(2), 1);
  target.TakeFramesFrom(source);
  EXPECT_EQ(target.GetCount(), 3u);
  EXPECT_EQ(CursorId(target), 2u);
  EXPECT_EQ(target.GetTrackSafety(), TRACK_CONDITIONALLY_SAFE);
  EXPECT_EQ(target.GetTimestampsSupported(), 1);
  std::uint32_t limit = 0;
  EXPECT_EQ(target.GetSize(limit), 1);
  EXPECT_EQ(limit, 100u);
  EXPECT_EQ(target.GetRepeat(), 1);
  EXPECT_DOUBLE_EQ(target.GetFrameDuration(), 0.02);
  EXPECT_EQ(Access::OrderedIndexFault(target), "");
  VhCSimulationDataFrame* found = target.GetAtTime(0.998, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetTimestamp(), 1.0);
  EXPECT_EQ(source.GetCount(), 0u);
  EXPECT_EQ(source.GetTrackSafety(), TRACK_NOT_SAFE);
  EXPECT_EQ(Access::OrderedIndexFault(source), "");
  Fill(source, {7.0});
  EXPECT_EQ(source.GetCount(), 1u) << "the emptied buffer takes frames again";
  // The estimate of a frame's heap grows with its samples.
  EXPECT_GT(VhCSimulationDataFrames::EstimateBytesPerFrame(10),
            VhCSimulationDataFrames::EstimateBytesPerFrame(0) + 10 * sizeof(VhCSimulationData));
}

}  // namespace
}  // namespace SimulationDataPoints

namespace SimulationDataPoints {
namespace {

// The lookup as a walk from the cursor, frame by frame: the frame index found (-1: none, the
// cursor unset) for time a >= 0 from cursor index i.
std::int64_t WalkLookup(const std::vector<double>& s, std::int64_t i, double a) {
  const auto count = static_cast<std::int64_t>(s.size());
  const double tolerance = VhCSimulationDataFrames::kTimeTolerance;
  if (a < s[i]) {
    while (s[i] > a) {
      if (--i < 0) return -1;
    }
    if (s[i] + tolerance < a) ++i;
  } else if (a > s[i]) {
    while (s[i] < a) {
      if (++i >= count) return -1;
    }
    if (a + tolerance < s[i]) --i;
  }
  return i >= 0 && i < count ? i : -1;
}

TEST(TimeLookupSearch, JumpsFindTheFrameAndCursorOfTheWalk) {
  // Ordered stamps with repeats and uneven gaps (rounded to the millisecond on the way in).
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  std::vector<double> stamps;
  double t = 0.0;
  for (int k = 0; k < 2000; ++k) {
    const unsigned step = next() % 4;
    t += step == 0 ? 0.0 : step == 1 ? 0.001 : step == 2 ? 0.004 : 0.013;
    stamps.push_back(t);
  }
  VhCSimulationDataFrames buffer;
  Fill(buffer, stamps);
  buffer.SetTimestampSupport(1);
  std::vector<double> rounded;
  for (const auto& frame : buffer.GetFrameList()) rounded.push_back(frame->GetTimestamp());
  for (int n = 0; n < 5000; ++n) {
    const std::uint32_t cursor = 1 + next() % static_cast<std::uint32_t>(rounded.size());
    const double a = (next() % 20000) * (t * 1.1 / 20000.0);
    ASSERT_EQ(buffer.SetRecent(cursor), 1);
    VhCSimulationDataFrame* frame = buffer.GetAtTime(a, 0);
    const std::int64_t expected = WalkLookup(rounded, cursor - 1, a);
    SCOPED_TRACE(testing::Message() << "cursor " << cursor << " t " << a);
    if (expected < 0) {
      EXPECT_EQ(frame, nullptr);
      EXPECT_EQ(CursorId(buffer), 0u);
    } else {
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->GetFrameId(), expected + 1);
      EXPECT_EQ(CursorId(buffer), static_cast<std::uint32_t>(expected + 1));
    }
  }
}

// The lookups of a buffer from a few cursors against the walk over its own stamps, at the
// given times; the search tree's structure is checked first. Empty text when all agree.
std::string LookupFault(VhCSimulationDataFrames& buffer, const std::vector<double>& times) {
  const std::string fault = VhCSimulationDataFramesTestAccess::OrderedIndexFault(buffer);
  if (!fault.empty()) return fault;
  std::vector<double> stamps;
  for (const auto* frame : buffer.GetFrameList()) stamps.push_back(frame->GetTimestamp());
  const auto n = static_cast<std::uint32_t>(stamps.size());
  for (std::uint32_t cursor : {1u, (n + 1) / 2, n}) {
    for (double a : times) {
      if (buffer.SetRecent(cursor) != 1) return "no cursor " + std::to_string(cursor);
      const VhCSimulationDataFrame* frame = buffer.GetAtTime(a, 0);
      const std::int64_t expected = WalkLookup(stamps, cursor - 1, a);
      const VhCSimulationDataFrame* walked = buffer.GetFrameList().GetAtIndex(expected);
      std::uint32_t id = 0;
      if (frame != walked || buffer.GetRecent(id) != walked) {
        return "cursor " + std::to_string(cursor) + " t " + std::to_string(a) +
               ": not the walk's frame " + std::to_string(expected);
      }
    }
  }
  return "";
}

// The search tree has a level more at every eighth power of the leaves' count: appends one by
// one, shrinking and appending again keep it, and every lookup stops where the walk stops,
// with runs of equal stamps across the leaves, gaps within and beyond the tolerance, times
// before the first and after the last frame.
TEST(TimeLookupSearch, TheSearchTreeStopsWhereTheWalkStopsAtEverySize) {
  std::vector<double> stamps;
  double t = 1.0;
  const double gaps[] = {0.001, 0.0, 0.004, 0.013, 0.0, 0.02, 0.001, 0.0};
  for (int k = 0; k < 1100; ++k) {
    // A run of 39 equal stamps over three leaves at frame 100.
    t += (k > 100 && k < 140) ? 0.0 : gaps[(k * 5 + k / 8) % 8];
    stamps.push_back(VhCSimulationDataFrame::RoundTimeStamp(t));
  }
  std::vector<double> times = {0.0, 0.5, stamps.back() + 1.0};
  for (std::size_t k = 0; k < stamps.size(); k += 9) {
    for (double d : {0.0, 0.0005, -0.0005, 0.006, -0.006}) times.push_back(stamps[k] + d);
  }
  VhCSimulationDataFrames buffer;
  buffer.SetTimestampSupport(1);
  EXPECT_EQ(buffer.GetAtTime(1.0, 0), nullptr) << "empty";
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
  const std::vector<std::size_t> checked_sizes = {
      1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 72, 127, 128, 129, 511, 512, 513, 1023, 1024, 1025, 1100};
  for (std::size_t n = 0; n < stamps.size(); ++n) {
    Fill(buffer, {stamps[n]});
    if (std::find(checked_sizes.begin(), checked_sizes.end(), n + 1) == checked_sizes.end()) {
      continue;
    }
    ASSERT_EQ(LookupFault(buffer, times), "") << (n + 1) << " frames appended";
  }
  for (std::uint32_t size : {1025u, 1024u, 513u, 512u, 129u, 128u, 65u, 64u, 17u, 16u, 9u, 8u, 7u,
                             1u}) {
    buffer.SetSize(size);
    ASSERT_EQ(LookupFault(buffer, times), "") << "shrunk to " << size;
  }
  buffer.SetSize(0);
  for (std::size_t n = 1; n < 200; ++n) Fill(buffer, {stamps[n]});
  EXPECT_EQ(LookupFault(buffer, times), "") << "appended after the shrink";
}

// A ring buffer at its limit reuses its oldest frames for the newest: it drops the index, and
// its lookups walk over the frames as they stand in the list.
TEST(TimeLookupSearch, ARingBufferReusingItsOldestFramesIsWalked) {
  VhCSimulationDataFrames ring(4);
  ring.SetTimestampSupport(1);
  for (int k = 0; k < 7; ++k) ring.GetQueuedFrameObject(nullptr)->SetTimestamp(0.1 * k);
  std::vector<double> stamps;
  for (const auto* frame : ring.GetFrameList()) stamps.push_back(frame->GetTimestamp());
  EXPECT_EQ(stamps, (std::vector<double>{0.4, 0.5, 0.6, 0.3}));
  EXPECT_EQ(LookupFault(ring, {0.0, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6, 0.7}), "");
}

TEST(TimeLookupSearch, StampsOutOfOrderAreWalked) {
  VhCSimulationDataFrames buffer;
  // 0.03 before 0.02: a search would not stop where the walk stops.
  Fill(buffer, {0.00, 0.01, 0.03, 0.02, 0.04, 0.05});
  buffer.SetTimestampSupport(1);
  const std::vector<double> stamps = {0.00, 0.01, 0.03, 0.02, 0.04, 0.05};
  for (std::uint32_t cursor = 1; cursor <= 6; ++cursor) {
    for (double a : {0.0, 0.015, 0.02, 0.025, 0.03, 0.045, 0.06}) {
      ASSERT_EQ(buffer.SetRecent(cursor), 1);
      VhCSimulationDataFrame* frame = buffer.GetAtTime(a, 0);
      const std::int64_t expected = WalkLookup(stamps, cursor - 1, a);
      SCOPED_TRACE(testing::Message() << "cursor " << cursor << " t " << a);
      EXPECT_EQ(frame != nullptr ? frame->GetFrameId() : 0, expected + 1);
    }
  }
}

}  // namespace
}  // namespace SimulationDataPoints

namespace SimulationDataPoints {
namespace {

using Access = VhCSimulationDataFramesTestAccess;

// Every way frames come and go keeps the search's index true to the frame list, and the
// lookup then finds the list's own frames.
TEST(TimeLookupSearch, OrderedIndexFollowsTheFrameList) {
  VhCSimulationDataFrames buffer;
  buffer.SetTimestampSupport(1);
  // The index holds; over ordered stamps a lookup of each frame's stamp from the oldest frame
  // finds the list's first frame with that stamp.
  const auto check = [&buffer](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
    const VhCSimulationDataFrame* first_with_stamp = nullptr;
    for (const VhCSimulationDataFrame* frame : buffer.GetFrameList()) {
      if (first_with_stamp == nullptr ||
          first_with_stamp->GetTimestamp() != frame->GetTimestamp()) {
        first_with_stamp = frame;
      }
      ASSERT_EQ(buffer.SetRecent(1), 1);
      EXPECT_EQ(buffer.GetAtTime(frame->GetTimestamp(), 0), first_with_stamp);
    }
  };
  Fill(buffer, {0.0, 0.01, 0.01, 0.02, 0.05, 0.09});
  check("appends");
  std::uint32_t id = 0;
  ASSERT_NE(buffer.GetAtTime(0.05, 0), nullptr);
  buffer.SetFrameTrackID(*buffer.GetRecent(id), 4);
  check("a track id set");
  buffer.SetSize(4);  // deletes the two newest frames
  check("shrink");
  buffer.SetSize(0);
  Fill(buffer, {0.03, 0.04});
  check("appends after the shrink");
  VhCSimulationDataFrames copy;
  copy.SetTimestampSupport(1);
  Fill(copy, {7.0});
  copy = buffer;
  EXPECT_EQ(Access::OrderedIndexFault(copy), "") << "a copy names its own frames";
  EXPECT_NE(copy.GetAtTime(0.03, 0), buffer.GetAtTime(0.03, 0));
  Fill(buffer, {0.035});  // goes back: the index is dropped, the lookup walks
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
  ASSERT_EQ(buffer.SetRecent(1), 1);
  EXPECT_EQ(buffer.GetAtTime(0.035, 0)->GetTimestamp(), 0.04) << "the walk's stop";
  buffer.ResetBuffer();
  buffer.SetTimestampSupport(1);
  Fill(buffer, {1.0, 2.0});
  check("reset and refill");
  VhCSimulationDataFrames ring(2);
  Fill(ring, {0.0, 1.0});
  ring.GetQueuedFrameObject(nullptr);  // reuses the oldest frame: no index any more
  EXPECT_EQ(Access::OrderedIndexFault(ring), "");
}

// A replay hands a frame on with its track's id: over ordered stamps the buffer writes it once
// and skips the write while the frame is known to carry it; every other id is written.
TEST(TimeLookupSearch, TrackIdsOfFramesHandedOn) {
  VhCSimulationDataFrames buffer;
  buffer.SetTimestampSupport(1);
  Fill(buffer, {0.0, 0.1, 0.2, 0.3});
  std::uint32_t id = 0;
  const auto hand_on = [&](double t, std::uint32_t track) {
    VhCSimulationDataFrame* frame = buffer.GetAtTime(t, 0);
    buffer.SetFrameTrackID(*frame, track);
    return frame;
  };
  VhCSimulationDataFrame* second = hand_on(0.1, 3);
  EXPECT_EQ(second->GetTrackID(), 3u);
  EXPECT_TRUE(Access::Marked(buffer, 1));
  EXPECT_EQ(hand_on(0.1, 3), second);
  EXPECT_EQ(second->GetTrackID(), 3u);
  // Another id (the track was renumbered): written, and the frames marked for 3 no longer are.
  VhCSimulationDataFrame* third = hand_on(0.2, 2);
  EXPECT_EQ(third->GetTrackID(), 2u);
  EXPECT_FALSE(Access::Marked(buffer, 1));
  EXPECT_EQ(hand_on(0.1, 2)->GetTrackID(), 2u);
  EXPECT_EQ(hand_on(0.1, 3)->GetTrackID(), 3u) << "back to 3: written again";
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
  // A frame that is not the cursor frame is written as it is.
  VhCSimulationDataFrame* first = buffer.GetFrameList().GetHead();
  buffer.SetFrameTrackID(*first, 3);
  EXPECT_EQ(first->GetTrackID(), 3u);
  EXPECT_FALSE(Access::Marked(buffer, 0));
  // A copy's frames carry the source's ids but no marks: the first hand-on writes.
  VhCSimulationDataFrames copy(buffer);
  copy.SetRecent(2);
  VhCSimulationDataFrame* copied = copy.GetRecent(id);
  EXPECT_EQ(copied->GetTrackID(), 3u);
  copied->SetTrackID(9);  // before any id is set through the copy
  copy.SetFrameTrackID(*copied, 3);
  EXPECT_EQ(copied->GetTrackID(), 3u);
  // Unordered stamps: always written.
  VhCSimulationDataFrames walked;
  walked.SetTimestampSupport(1);
  Fill(walked, {0.2, 0.1});
  VhCSimulationDataFrame* found = walked.GetAtTime(0.1, 0);
  ASSERT_NE(found, nullptr);
  walked.SetFrameTrackID(*found, 5);
  found->SetTrackID(0);
  walked.SetFrameTrackID(*found, 5);
  EXPECT_EQ(found->GetTrackID(), 5u);
}

// A buffer that becomes a track's gives its frames the track's id at once, and every frame
// appended later on its way in: a replay that hands them on with that id writes into none.
TEST(TimeLookupSearch, FramesGivenTheTrackIdOnTheirWayIn) {
  VhCSimulationDataFrames buffer;
  buffer.SetTimestampSupport(1);
  Fill(buffer, {0.0, 0.1, 0.2});
  buffer.SetTrackIDOfFrames(4);
  Fill(buffer, {0.3});
  const auto ids = [](const VhCSimulationDataFrames& b) {
    std::vector<std::uint32_t> out;
    for (const auto* frame : b.GetFrameList()) out.push_back(frame->GetTrackID());
    return out;
  };
  EXPECT_EQ(ids(buffer), (std::vector<std::uint32_t>{4, 4, 4, 4}));
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(Access::Marked(buffer, k)) << k;
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
  // Handed on with that id: not written (a frame changed behind the buffer's back shows it).
  VhCSimulationDataFrame* third = buffer.GetAtTime(0.2, 0);
  third->SetTrackID(0);
  buffer.SetFrameTrackID(*third, 4);
  EXPECT_EQ(third->GetTrackID(), 0u);
  third->SetTrackID(4);
  // The same id again writes nothing either; another one (renumbering) goes into every frame.
  buffer.GetFrameList().GetHead()->SetTrackID(0);
  buffer.SetTrackIDOfFrames(4);
  EXPECT_EQ(ids(buffer), (std::vector<std::uint32_t>{0, 4, 4, 4}));
  buffer.GetFrameList().GetHead()->SetTrackID(4);
  buffer.SetTrackIDOfFrames(2);
  EXPECT_EQ(ids(buffer), (std::vector<std::uint32_t>{2, 2, 2, 2}));
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
  // A frame handed on with another id is written; the frames then no longer all carry the
  // buffer's id, so giving it again writes them all.
  buffer.SetFrameTrackID(*buffer.GetAtTime(0.1, 0), 6);
  EXPECT_EQ(ids(buffer), (std::vector<std::uint32_t>{2, 6, 2, 2}));
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
  buffer.SetTrackIDOfFrames(2);
  EXPECT_EQ(ids(buffer), (std::vector<std::uint32_t>{2, 2, 2, 2}));
  // Not copied: the copy's frames carry the ids, its appends do not get them.
  VhCSimulationDataFrames copy(buffer);
  Fill(copy, {0.4});
  EXPECT_EQ(ids(copy), (std::vector<std::uint32_t>{2, 2, 2, 2, 0}));
  EXPECT_EQ(Access::OrderedIndexFault(copy), "");
  // Unordered stamps: the frames get the id, and a hand-on still writes.
  VhCSimulationDataFrames walked;
  walked.SetTimestampSupport(1);
  Fill(walked, {0.2, 0.1});
  walked.SetTrackIDOfFrames(3);
  Fill(walked, {0.3});
  EXPECT_EQ(ids(walked), (std::vector<std::uint32_t>{3, 3, 3}));
  VhCSimulationDataFrame* found = walked.GetAtTime(0.1, 0);
  found->SetTrackID(0);
  walked.SetFrameTrackID(*found, 3);
  EXPECT_EQ(found->GetTrackID(), 3u);
  // A reset buffer's new frames come without it.
  buffer.ResetBuffer();
  buffer.SetTimestampSupport(1);
  Fill(buffer, {1.0});
  EXPECT_EQ(ids(buffer), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(Access::OrderedIndexFault(buffer), "");
}

}  // namespace
}  // namespace SimulationDataPoints
