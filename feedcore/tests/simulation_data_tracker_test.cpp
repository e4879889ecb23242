/*
 * Checks the tracker, a list of frame pointers with a "|"-separated text of data point names. The
 * position of a name in that text selects the frame at the same position in the list, so frames
 * must be added in the order of the names. The tracker can also print its frames as one line.
 */
#include "feedcore/simulation_data_tracker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace SimulationDataPoints {
namespace {

TEST(VhCSimulationDataTrackerTest, FindsFramesByNameWithoutRegardToCase) {
  VhCSimulationDataFrame f1, f2;
  VhCSimulationDataTracker tracker;
  tracker.AddTail(&f1);
  tracker.AddTail(&f2);
  // Three names but two frames: "C" is known and still gives null.
  EXPECT_EQ(tracker.SetSimulationDataPoints("A|B|C"), 1);
  EXPECT_EQ(tracker.GetSimulationDataPoints(), "A|B|C");
  struct Case {
    const char* name;
    VhCSimulationDataFrame* expected;
  };
  for (Case c : {Case{"A", &f1}, Case{"a", &f1}, Case{"b", &f2}, Case{"B", &f2}, Case{"C", nullptr},
                 Case{"D", nullptr}, Case{"", nullptr}}) {
    EXPECT_EQ(tracker.GetFrameOfSimulationDataPoint(c.name), c.expected) << c.name;
  }
}

TEST(VhCSimulationDataTrackerTest, HoldsButNeverOwnsFrames) {
  auto frame = std::make_unique<VhCSimulationDataFrame>(2);
  {
    VhCSimulationDataTracker tracker;
    tracker.AddHead(frame.get());
    // The same frame goes in twice, which an owning list would delete twice.
    tracker.AddHead(frame.get());
    VhCSimulationDataTracker copy;
    copy = tracker;
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetHead(), frame.get());
    // Self-assignment must not empty the list before copying from it.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 2u);
    VhCSimulationDataTracker constructed(tracker);
    EXPECT_EQ(constructed.GetTail(), frame.get());
    tracker.clean();
    EXPECT_TRUE(tracker.IsEmpty());
  }
  EXPECT_EQ(frame->GetCount(), 2u);  // still alive and whole
}

TEST(VhCSimulationDataTrackerTest, DebugPrintTimeStamps) {
  VhCSimulationDataFrame f1, f2;
  f1.SetFrameId(3);
  f1.SetTimestamp(0.5);
  f2.SetFrameId(4);
  f2.SetTimestamp(1.25);
  VhCSimulationDataTracker tracker;
  tracker.AddTail(&f1);
  tracker.AddTail(&f2);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // The line holds the given time, then id and time stamp for each frame in list order.
  tracker.DebugPrintTimeStamps(file, 2.0);
  std::rewind(file);
  char buffer[256] = {};
  ASSERT_NE(std::fgets(buffer, sizeof buffer, file), nullptr);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer), "2.000000;3;0.500000;4;1.250000;\n");
}

}  // namespace
}  // namespace SimulationDataPoints
