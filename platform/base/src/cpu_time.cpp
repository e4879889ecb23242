/*
 * Reads a system clock as seconds, or 0.0 on failure, to measure the calling thread's CPU time.
 */
#include "kt/base/cpu_time.h"

namespace kt {

double CpuClockSeconds(clockid_t clock) {
  timespec t{};
  if (::clock_gettime(clock, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() { return CpuClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace kt
