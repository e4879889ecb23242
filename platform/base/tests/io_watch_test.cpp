#include "kt/base/io_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kt {
namespace {

TEST(IoWatch, CallsOnlyReadableAndSurvivesRemovalDuringCallback) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  int calls_a = 0, calls_b = 0;
  IoWatchId id_b = 0;
  IoWatchId id_a = AddIoWatch(a[0], [&] {
    ++calls_a;
    RemoveIoWatch(id_b);  // the other watch goes away in the middle of the poll
    char c;
    ASSERT_EQ(read(a[0], &c, 1), 1);
  });
  id_b = AddIoWatch(b[0], [&] { ++calls_b; });
  EXPECT_EQ(PollIoWatches(), 0);
  ASSERT_EQ(write(a[1], "x", 1), 1);
  ASSERT_EQ(write(b[1], "y", 1), 1);
  EXPECT_EQ(PollIoWatches(), 1);
  EXPECT_EQ(calls_a, 1);
  EXPECT_EQ(calls_b, 0);
  RemoveIoWatch(id_a);
  EXPECT_EQ(IoWatchCount(), 0);
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST(IoWatch, NestedPollIsIgnored) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int nested = -1;
  IoWatchId id = AddIoWatch(p[0], [&] { nested = PollIoWatches(); });
  ASSERT_EQ(write(p[1], "x", 1), 1);
  EXPECT_EQ(PollIoWatches(), 1);
  EXPECT_EQ(nested, 0);
  RemoveIoWatch(id);
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace kt
