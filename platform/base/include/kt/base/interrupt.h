// The user's request to stop: the program's Ctrl+C and SIGTERM handlers make it, long work (a
// scene that loads for minutes) asks for it between its steps and stops early.
#pragma once

namespace kt {

// Marks the request. Async-signal-safe: a signal handler may call it.
void RequestInterrupt();
// True once the request was made (until ClearInterrupt).
bool InterruptRequested();
// Forgets the request (tests).
void ClearInterrupt();

}  // namespace kt
