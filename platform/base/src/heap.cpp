/*
 * Adjusts the C library's heap for the process and holds chosen objects until it exits.
 */
#include "kt/base/heap.h"

#include <mutex>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kt {

void UseProgramHeapSettings() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_HEAP_SANITIZED 1
#endif
#endif
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(KT_HEAP_SANITIZED)
  // Turns off glibc's fast bins, so freed small blocks can merge with their neighbours at once.
  mallopt(M_MXFAST, 0);
#endif
}

void KeepUntilExit(std::shared_ptr<void> what) {
  // An empty pointer has nothing to keep alive.
  if (!what) return;
  // Never destroyed (nor its entries): it outlives every static destructor.
  static std::mutex* mutex = new std::mutex;
  static auto* kept = new std::vector<std::shared_ptr<void>>;
  const std::lock_guard<std::mutex> lock(*mutex);
  kept->push_back(std::move(what));
}

}  // namespace kt
