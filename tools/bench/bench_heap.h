// Heap accounting of a benchmark program: every operator new and delete of the process goes
// through here and counts the allocator's usable bytes, now and at the peak. Include it in
// exactly one source file of a program (it defines the replaceable allocation functions).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kt::bench {

inline std::atomic<std::int64_t> g_heap_now{0};
inline std::atomic<std::int64_t> g_heap_peak{0};

// Heap bytes in use now, and the most since the last ResetHeapPeak.
inline std::int64_t HeapNow() { return g_heap_now.load(); }
inline std::int64_t HeapPeak() { return g_heap_peak.load(); }
// The peak starts again from what is in use now.
inline void ResetHeapPeak() { g_heap_peak.store(g_heap_now.load()); }

inline void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const auto bytes = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = g_heap_now.fetch_add(bytes) + bytes;
  std::int64_t peak = g_heap_peak.load();
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

inline void CountedFree(void* p) {
  if (p == nullptr) return;
  g_heap_now.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace kt::bench

void* operator new(std::size_t size) { return kt::bench::CountedAlloc(size); }
void* operator new[](std::size_t size) { return kt::bench::CountedAlloc(size); }
void operator delete(void* p) noexcept { kt::bench::CountedFree(p); }
void operator delete[](void* p) noexcept { kt::bench::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { kt::bench::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { kt::bench::CountedFree(p); }
