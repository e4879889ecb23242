#include "kt/base/interrupt.h"

#include <atomic>

namespace kt {
namespace {
// Lock-free, so that a signal handler may set it.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void RequestInterrupt() { g_requested.store(true, std::memory_order_relaxed); }
bool InterruptRequested() { return g_requested.load(std::memory_order_relaxed); }
void ClearInterrupt() { g_requested.store(false, std::memory_order_relaxed); }

}  // namespace kt
