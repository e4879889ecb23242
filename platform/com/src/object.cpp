/*
 * Counts live objects in one atomic, so creation and destruction on different threads need no
 * lock.
 */
#include "kt/com/object.h"

#include <atomic>

namespace kt::com {
namespace {
std::atomic<std::uint32_t> g_live_objects{0};
}  // namespace

namespace detail {
void ObjectCreated() { ++g_live_objects; }
void ObjectDestroyed() { --g_live_objects; }
}  // namespace detail

std::uint32_t LiveObjectCount() { return g_live_objects; }

}  // namespace kt::com
