// A motion data file for tests that run the program on it: one body ("Vehicle") moving along x,
// 20 ms apart.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mdf_format.h"

namespace scenorama::routing::testing {

// Writes `frames` frames (20 unless said otherwise); a failure fails the test.
inline void WriteMotionFile(const std::filesystem::path& path, int frames = 20) {
  Reelfeed::MdfHeader header;
  header.timestamps = true;
  header.track_safety = SimulationDataPoints::TRACK_SAFE;
  header.body_names = {"Vehicle"};
  Reelfeed::MdfWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path.string(), header, error)) << error;
  for (int k = 0; k < frames; ++k) {
    SimulationDataPoints::VhCSimulationDataFrame frame;
    float m[4][4] = {{1, 0, 0, 0.5f * k}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    frame.EmplaceTail().SetMatrix4x4(m);
    frame.SetTimestamp(0.02 * k);
    ASSERT_TRUE(writer.WriteFrame(frame, error)) << error;
  }
  ASSERT_TRUE(writer.Finish(error)) << error;
}

}  // namespace scenorama::routing::testing
