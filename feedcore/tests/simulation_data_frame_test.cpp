/*
 * Checks a frame of samples: how its time stamp is rounded to the millisecond, what construction
 * and clearing leave in it, and that assignment and copy construction carry its contents over.
 * SetTimestamp stores the value RoundTimeStamp gives, so the rounding table also governs what
 * GetTimestamp returns. PoseAndValueFrame builds the source for the deep copy and self-assignment
 * tests.
 */
#include "feedcore/simulation_data_frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SimulationDataPoints {
namespace {

// Nonzero parts carry the input's sign, and a carry stays in tenth_ms: 0.9996 is expected as 0 and
// 10000, not as 1 and 0.
struct RoundCase {
  double t;
  std::int32_t whole;     // the integer part
  std::int32_t tenth_ms;  // f after rounding, in units of 0.1 ms
};

class RoundTimeStampTest : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundTimeStampTest, MatchesTheFormula) {
  const RoundCase& c = GetParam();
  // The result is the formula's double, bit for bit.
  EXPECT_EQ(VhCSimulationDataFrame::RoundTimeStamp(c.t), c.whole + c.tenth_ms * 0.0001) << c.t;
}

// The rows follow integer arithmetic on the fraction cut to n tenths of a millisecond: (n + 5) /
// 10 * 10. For 2.0015, n is 15 and gives 20; for -0.0019, n is -19, -14 / 10 truncates to -1, and
// the result is -10.
INSTANTIATE_TEST_SUITE_P(Table, RoundTimeStampTest,
                         testing::Values(RoundCase{2.00149, 2, 10},   // 2.001
                                         RoundCase{2.0015, 2, 20},    // 2.002
                                         RoundCase{2.00199, 2, 20},   // 2.002
                                         RoundCase{-0.0016, 0, -10},  // -0.001 (toward zero)
                                         RoundCase{-0.0019, 0, -10}, RoundCase{-1.5005, -1, -5000},
                                         RoundCase{1.2345, 1, 2340},  // stored below: 2344
                                         RoundCase{0.0, 0, 0},
                                         RoundCase{0.00004, 0, 0},     // below 0.1 ms dropped
                                         RoundCase{0.9996, 0, 10000},  // carries to 1.000
                                         RoundCase{12345.6784, 12345, 6780}, RoundCase{7.0, 7, 0}));

TEST(RoundTimeStampTest, KeepsTimesBeyondTheWholeSecondRange) {
  // 1e12 seconds is more than a 32-bit whole part can hold, so it must come back unrounded.
  EXPECT_EQ(VhCSimulationDataFrame::RoundTimeStamp(1e12), 1e12);
  EXPECT_TRUE(std::isnan(VhCSimulationDataFrame::RoundTimeStamp(NAN)));
}

TEST(VhCSimulationDataFrameTest, ConstructionAndFields) {
  VhCSimulationDataFrame empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetTimestamp(), 0.0);
  EXPECT_EQ(empty.GetTrackID(), 0u);

  VhCSimulationDataFrame frame(3);
  EXPECT_EQ(frame.GetCount(), 3u);
  EXPECT_EQ(frame.GetSampleCount(), 3);
  EXPECT_TRUE(frame.GetSimulationData(2)->isMovableStream());
  EXPECT_EQ(frame.GetSimulationData(3), nullptr);
  EXPECT_EQ(frame.GetSimulationData(-1), nullptr);
  frame.SetTimestamp(2.0015);
  EXPECT_EQ(frame.GetTimestamp(), VhCSimulationDataFrame::RoundTimeStamp(2.0015));
  frame.SetFrameId(9);
  frame.SetTrackID(3);
  // Clear resets everything checked here except the track id, which stays 3.
  frame.Clear();
  EXPECT_TRUE(frame.IsEmpty());
  EXPECT_EQ(frame.GetTimestamp(), 0.0);
  EXPECT_EQ(frame.GetFrameId(), 0);
  EXPECT_EQ(frame.GetSampleCount(), 0);
  EXPECT_EQ(frame.GetTrackID(), 3u);
}

VhCSimulationDataFrame PoseAndValueFrame() {
  VhCSimulationDataFrame frame;
  VhCSimulationData& pose = frame.EmplaceTail();
  pose.GetMatrix4x4()[1][3] = 4.5f;
  frame.EmplaceTail().setInstrumentValue(VhTInstrumentVariant::FromInteger(-7, 4));
  frame.SetTimestamp(1.25);
  frame.SetFrameId(11);
  frame.SetTrackID(2);
  return frame;
}

TEST(VhCSimulationDataFrameTest, AssignmentIsADeepCopy) {
  VhCSimulationDataFrame source = PoseAndValueFrame();
  // The five samples already here must be replaced, leaving 2 and not 7.
  VhCSimulationDataFrame target(5);
  target = source;
  ASSERT_EQ(target.GetCount(), 2u);
  EXPECT_NE(target.GetSimulationData(0), source.GetSimulationData(0));
  EXPECT_TRUE(target.GetSimulationData(0)->isMovableStream());
  EXPECT_EQ(target.GetSimulationData(0)->GetMatrix4x4()[1][3], 4.5f);
  VhTInstrumentVariant v;
  ASSERT_EQ(target.GetSimulationData(1)->getInstrumentValue(v), 0);
  EXPECT_EQ(v.ToDouble(), -7.0);
  EXPECT_EQ(target.GetTimestamp(), 1.25);
  EXPECT_EQ(target.GetFrameId(), 11);
  EXPECT_EQ(target.GetTrackID(), 2u);
  EXPECT_EQ(target.GetSampleCount(), 0);
  EXPECT_EQ(source.GetCount(), 2u);

  VhCSimulationDataFrame copy(source);
  EXPECT_EQ(copy.GetCount(), 2u);
  EXPECT_EQ(copy.GetFrameId(), 11);
}

TEST(VhCSimulationDataFrameTest, SelfAssignmentKeepsTheSamples) {
  VhCSimulationDataFrame frame = PoseAndValueFrame();
  VhCSimulationDataFrame& alias = frame;
  // An assignment that emptied its target before copying would lose both samples here.
  frame = alias;
  EXPECT_EQ(frame.GetCount(), 2u);
  EXPECT_EQ(frame.GetFrameId(), 11);
}

TEST(VhCSimulationDataFrameTest, CopyingASampleOfNoTypeGivesAZeroedValue) {
  VhCSimulationDataFrame source;
  VhCSimulationData& s = source.EmplaceTail();
  s.setInstrumentValue(VhTInstrumentVariant::FromDouble(123.0));
  // The copy must not bring over the 123.0 set before the type was removed, and v starts at 5.0 so
  // that an untouched v would fail the check.
  s.setStreamType(SDP_STREAM_NOT_SET);
  VhCSimulationDataFrame target;
  target = source;
  VhTInstrumentVariant v = VhTInstrumentVariant::FromDouble(5.0);
  ASSERT_EQ(target.GetSimulationData(0)->getInstrumentValue(v), 0);
  EXPECT_EQ(v, VhTInstrumentVariant{});
}

}  // namespace
}  // namespace SimulationDataPoints
