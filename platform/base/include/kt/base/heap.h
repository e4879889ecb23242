// The settings of the process's heap that the program makes at its start (the host program, and
// the benchmarks that stand for it).
#pragma once

#include <memory>

namespace kt {

// Turns off the C library's fast bins of small freed blocks: the teardown of a large scene frees
// hundreds of thousands of small blocks, and each larger block freed among them made the library
// sort all the fast bins again, so that the teardown grew faster than the scene (a scene three
// times as large took 1.2 to 1.4 times as long per object). The per-thread cache of small blocks
// stays. Call it before the work starts; a second call does nothing more. Nothing under the
// address sanitizer (its allocator has no such bins) or another C library. (The program and the
// benchmarks that stand for it allocate through mimalloc when it is linked, kt_program_heap in
// cmake/KtProject.cmake: then the C library's heap serves nothing and this matters only to a
// build without it.)
void UseProgramHeapSettings();

// Keeps `what` until the process ends, never destroyed: what a program that is ending would
// only free piece by piece (a cancelled load's gigabyte of frames, freed frame by frame, held
// the end of the program for seconds on a busy machine; the process's end gives its pages back
// at once). It stays reachable, so a leak checker does not count it.
void KeepUntilExit(std::shared_ptr<void> what);

}  // namespace kt
