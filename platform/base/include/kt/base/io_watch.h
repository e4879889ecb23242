// Readiness notifications for sockets, delivered on the UI thread.
//
// Windows delivered "data arrived" for asynchronous sockets through the thread's message loop.
// Here a component registers a socket with a callback, and whoever runs the loop (the host's idle
// loop, a UI message pump, a test) calls PollIoWatches(), which checks every registered socket
// without blocking and calls the callbacks of the readable ones on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace kt {

using IoWatchId = int;

// Registers a callback for "fd is readable". Returns an id for RemoveIoWatch (never 0).
IoWatchId AddIoWatch(int fd, std::function<void()> on_readable);
// Removes a watch; safe to call from inside a callback, also for the watch being called.
void RemoveIoWatch(IoWatchId id);
// Checks every watch once (zero time-out) and calls the callbacks of readable sockets.
// Returns the number of callbacks called. Re-entrant calls return 0 at once.
int PollIoWatches();
// Number of registered watches (for tests; wake sources not counted).
int IoWatchCount();

// An input source that ends a wait (WaitForInput) but has no callback: whoever runs the loop
// reads it (a display connection, whose events the message pump takes). `queued` tells whether
// input was already read from the descriptor and waits in a queue of the reader's own (then the
// descriptor is not readable, and the wait must not begin). Removed with RemoveIoWatch.
IoWatchId AddWakeSource(int fd, std::function<bool()> queued = {});
// Waits up to `milliseconds` through the clock, and less once a watched socket or a wake source
// is readable or has input queued; whether one has. With nothing to watch, or a clock that
// knows no descriptors (a fake clock), it is the clock's sleep.
bool WaitForInput(std::uint32_t milliseconds);

}  // namespace kt
