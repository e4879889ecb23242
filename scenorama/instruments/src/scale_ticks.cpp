#include "scenorama/instruments/scale_ticks.h"

#include <cmath>

#include "kt/base/log.h"

namespace {

constexpr double kTolerance = 1.001;
constexpr double kMinStep = 0.001;

void LogTooManyOnce() {
  static bool logged = false;
  if (logged) return;
  logged = true;
  kt::Log(kt::LogLevel::kWarning, "instruments",
          "a scale with more than 10000 ticks per set is drawn without ticks");
}

VhTScaleTickSet MakeSet(double first, double step, std::int32_t min_count) {
  VhTScaleTickSet set;
  if (!std::isfinite(first) || !std::isfinite(step) || step <= kMinStep) return set;
  const double last = std::floor((kTolerance - first) / step);
  if (!std::isfinite(last) || last < 0.0) return set;
  if (last + 1.0 > static_cast<double>(kMaxScaleTicks)) {
    LogTooManyOnce();
    return set;
  }
  const auto count = static_cast<std::int32_t>(last) + 1;
  if (count < min_count) return set;
  set.first = static_cast<float>(first);
  set.step = static_cast<float>(step);
  set.count = count;
  return set;
}

}  // namespace

VhTScaleTicks ComputeScaleTicks(float minimum, float maximum, float start, float delta,
                                float tick_count, std::int32_t min_count) {
  VhTScaleTicks ticks;
  for (float v : {minimum, maximum, start, delta, tick_count}) {
    if (!std::isfinite(v)) return ticks;
  }
  const double r = static_cast<double>(maximum) - static_cast<double>(minimum);
  if (r <= kMinStep || delta <= 0.0f) return ticks;
  const double s = (static_cast<double>(start) - static_cast<double>(minimum)) / r;
  const double d = static_cast<double>(delta) / r;
  ticks.start = static_cast<float>(s);
  ticks.major_step = static_cast<float>(d);
  if (d <= kMinStep) return ticks;
  ticks.major = MakeSet(s, d, min_count);
  // The guard comes first: a tick count of -1 or below, or a huge one, gives no minor ticks.
  const double divisor = static_cast<double>(tick_count) + 1.0;
  if (divisor <= 0.0) return ticks;
  const double g = d / divisor;
  if (!std::isfinite(g) || g <= kMinStep) return ticks;
  // The first minor tick: the start moved down by whole steps while it stays at or above 0.
  // (Counted in closed form with a little tolerance, so 0.3 over steps of 0.1 lands on 0.)
  double first = s;
  if (s >= 0.0) {
    first = s - std::floor(s / g + 1e-6) * g;
    if (first < 0.0) first = 0.0;
  }
  ticks.minor = MakeSet(first, g, min_count);
  return ticks;
}
