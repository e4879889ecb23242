// The processor time a thread has used: what work cost, however long the thread waited for a
// core. For bounds on work and for measurements; never a clock to wait on (the injectable clock
// of kt/base/clock.h is that, and a FakeClock does not change this).
#pragma once

namespace kt {

// The calling thread's processor time in seconds.
double ThreadCpuSeconds();

}  // namespace kt
