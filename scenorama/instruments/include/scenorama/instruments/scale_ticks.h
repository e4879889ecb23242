// The tick positions of a linear scale, shared by the bar and the gauge: normalised positions
// (0 at the scale minimum, 1 at the maximum) of the major ticks (one per scale delta from the
// scale start) and of the minor ticks (tick count of them between two major ticks, the first
// one moved down towards the minimum as far as the step allows).
//
// Scale values come from files and the model: non-finite values, an empty span, a step not
// above 0.001 or a set of more than kMaxScaleTicks ticks give an empty set, never a long loop.
#pragma once

#include <cstdint>

struct VhTScaleTickSet {
  float first = 0.0f;
  float step = 0.0f;
  std::int32_t count = 0;
  float At(std::int32_t i) const { return first + static_cast<float>(i) * step; }
};

struct VhTScaleTicks {
  VhTScaleTickSet major;
  VhTScaleTickSet minor;
  // The normalised scale start and major step (valid when the scale has ticks at all).
  float start = 0.0f;
  float major_step = 0.0f;
};

inline constexpr std::int32_t kMaxScaleTicks = 10000;

// Positions first + i·step for i = 0 ... n with first + n·step up to 1.001 (the last tick at the
// maximum survives rounding). `min_count`: sets with fewer ticks are empty.
VhTScaleTicks ComputeScaleTicks(float minimum, float maximum, float start, float delta,
                                float tick_count, std::int32_t min_count);
