// The processor time a thread has used: what work cost, however long the thread waited for a
// core. For bounds on work and for measurements; never a clock to wait on (the injectable clock
// of kt/base/clock.h is that, and a FakeClock does not change this).
#pragma once

#include <ctime>

namespace kt {

// The calling thread's processor time in seconds.
double ThreadCpuSeconds();

// The processor time of a CPU-time clock in seconds (another thread's:
// pthread_getcpuclockid), 0 when it cannot be read.
double CpuClockSeconds(clockid_t clock);

}  // namespace kt
