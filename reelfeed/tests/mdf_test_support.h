// Frames with every kind of sample, and a bit-exact comparison of frames.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "feedcore/simulation_data_frame.h"

namespace Reelfeed::testing {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

// Frame k: `bodies` poses with distinct values (including a non-unit bottom row), one
// instrument of every type code 0..12 with distinct value and spare bytes, and a sample of no
// type; time stamp 0.001 * k - 0.25 (negative times too).
inline std::unique_ptr<VhCSimulationDataFrame> MakeFrame(int k, int bodies = 2) {
  auto frame = std::make_unique<VhCSimulationDataFrame>();
  for (int b = 0; b < bodies; ++b) {
    float m[4][4];
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = 0.1f * static_cast<float>(k) + 1.7f * b + i / 3.0f;
    VhCSimulationData pose;
    pose.SetMatrix4x4(m);
    frame->AddTail(pose);
  }
  for (std::int32_t code = 0; code <= 12; ++code) {
    VhTInstrumentVariant value;
    value.SetRawBits(0x0102030405060708ull * static_cast<std::uint64_t>(k + code + 1));
    value.type = code;
    value.spare[0] = static_cast<std::uint8_t>(k);
    value.spare[3] = static_cast<std::uint8_t>(code);
    VhCSimulationData sample;
    sample.setInstrumentValue(value);
    frame->AddTail(sample);
  }
  VhCSimulationData none;
  none.setStreamType(SimulationDataPoints::SDP_STREAM_NOT_SET);
  frame->AddTail(none);
  frame->SetTimestamp(0.001 * k - 0.25);
  frame->SetTrackID(static_cast<std::uint32_t>(k % 3));
  return frame;
}

inline void ExpectSameFrame(const VhCSimulationDataFrame& a, const VhCSimulationDataFrame& b) {
  ASSERT_EQ(a.GetCount(), b.GetCount());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.GetTimestamp()),
            std::bit_cast<std::uint64_t>(b.GetTimestamp()));
  EXPECT_EQ(a.GetTrackID(), b.GetTrackID());
  EXPECT_EQ(a.GetFrameId(), b.GetFrameId());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(a.GetCount()); ++i) {
    const VhCSimulationData* x = a.GetSimulationData(i);
    const VhCSimulationData* y = b.GetSimulationData(i);
    ASSERT_EQ(x->getStreamType(), y->getStreamType()) << "sample " << i;
    if (x->isMovableStream()) {
      EXPECT_EQ(std::memcmp(x->GetMatrix4x4(), y->GetMatrix4x4(), 64), 0) << "sample " << i;
    } else if (x->isInstrumentStream()) {
      VhTInstrumentVariant u, v;
      x->getInstrumentValue(u);
      y->getInstrumentValue(v);
      EXPECT_EQ(u, v) << "sample " << i;
    }
  }
}

}  // namespace Reelfeed::testing
