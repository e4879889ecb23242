// The program allocates through mimalloc: every malloc of the process, operator new and the C
// library's own allocations alike, and blocks of every size class.
#include <mimalloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(ProgramHeap, EveryAllocationOfTheProcessComesFromMimalloc) {
  for (const std::size_t size : {std::size_t{16}, std::size_t{200}, std::size_t{70000},
                                 std::size_t{64} << 20}) {
    void* block = std::malloc(size);
    EXPECT_TRUE(mi_is_in_heap_region(block)) << "malloc of " << size;
    std::free(block);
    const auto bytes = std::make_unique<char[]>(size);
    EXPECT_TRUE(mi_is_in_heap_region(bytes.get())) << "new of " << size;
  }
  const auto text = std::make_unique<std::string>(300, 'x');
  EXPECT_TRUE(mi_is_in_heap_region(text->data()));
  // An allocation the C library makes itself.
  char* copy = ::strdup("a copy");
  EXPECT_TRUE(mi_is_in_heap_region(copy));
  std::free(copy);
}

}  // namespace
