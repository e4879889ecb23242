/*
 * Checks the packing of three flags into a mode integer and back, and two lookups on
 * separator-delimited strings, the latter driven by case tables whose failure messages print the
 * inputs.
 */
#include "feedcore/simulation_data_point_helper.h"

#include <gtest/gtest.h>

namespace SimulationDataPoints {
namespace {

TEST(VhCSimulationDataPointHelperTest, ModeBits) {
  // Any nonzero argument, negative included, sets its bit: (1, 0, 7) gives 1 + 4 = 5.
  EXPECT_EQ(VhCSimulationDataPointHelper::GenerateSimulationDataPointMode(1, 0, 7), 5);
  EXPECT_EQ(VhCSimulationDataPointHelper::GenerateSimulationDataPointMode(0, 0, 0), 0);
  EXPECT_EQ(VhCSimulationDataPointHelper::GenerateSimulationDataPointMode(-1, 2, 0), 3);
  int b0 = 9, b1 = 9, b2 = 9;
  VhCSimulationDataPointHelper::ExtractSimulationDataPointMode(6, &b0, &b1, &b2);
  EXPECT_EQ(b0, 0);
  EXPECT_EQ(b1, 1);
  EXPECT_EQ(b2, 1);
  b1 = 9;
  // A null output pointer must be accepted; 9 is binary 1001, and its bit 3 lies outside the three
  // flags, so it is ignored.
  VhCSimulationDataPointHelper::ExtractSimulationDataPointMode(9, &b0, nullptr, &b2);
  EXPECT_EQ(b0, 1);
  EXPECT_EQ(b1, 9);
  EXPECT_EQ(b2, 0);
}

struct PositionCase {
  const char* list;
  const char* item;
  const char* separator;
  int expected;
};

TEST(VhCSimulationDataPointHelperTest, GetPosition) {
  // Matching ignores case but needs a whole entry, so "Fil" misses "File"; an empty separator
  // finds nothing.
  const PositionCase cases[] = {
      {"Net|File|Hw", "file", "|", 1},
      {"Net|File|Hw", "NET", "|", 0},
      {"Net|File|Hw", "hw", "|", 2},
      {"Net|File|Hw", "Fil", "|", -1},
      {"", "x", "|", -1},
      {"Net|File", "File", "", -1},
      {"a||b", "", "|", 1},  // an empty entry
      {"a::b::c", "c", "::", 2},
      {"only", "ONLY", "|", 0},
  };
  for (const PositionCase& c : cases) {
    EXPECT_EQ(VhCSimulationDataPointHelper::GetPosition(c.list, c.item, c.separator), c.expected)
        << c.list << " / " << c.item;
  }
}

struct AtCase {
  const char* list;
  int n;
  const char* separator;
  const char* expected;
};

TEST(VhCSimulationDataPointHelperTest, GetAtReadsFramedLists) {
  // Entry n lies between separators n and n + 1, so unframed "a|b|c" yields "b" at 0 and nothing
  // at 1.
  const AtCase cases[] = {
      {"|a|b|", 0, "|", "a"}, {"|a|b|", 1, "|", "b"}, {"|a|b|", 2, "|", ""},
      {"a|b|c", 0, "|", "b"}, {"a|b|c", 1, "|", ""},  {"|a|b|", 0, "", ""},
      {"|a|b|", -1, "|", ""}, {"", 0, "|", ""},
  };
  for (const AtCase& c : cases) {
    EXPECT_EQ(VhCSimulationDataPointHelper::GetAt(c.list, c.n, c.separator), c.expected)
        << c.list << " @ " << c.n;
  }
}

}  // namespace
}  // namespace SimulationDataPoints
