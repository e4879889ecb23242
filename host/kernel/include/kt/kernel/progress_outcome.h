// The outcome of a numbered progress activity beyond its steps: whether its work failed. The
// stand-in host's progress presenter tells a failed activity as failed, not done, when it ends.
#pragma once

#include <cstdint>

namespace kt::kernel {

// The work of the connected activity failed (a Replace Scene that replaced nothing); false when
// the activity is not connected.
bool SetProgressActivityFailed(std::int32_t id);
// Whether the connected activity's work was said to have failed (also while its disconnect is
// presented).
bool IsProgressActivityFailed(std::int32_t id);

}  // namespace kt::kernel
