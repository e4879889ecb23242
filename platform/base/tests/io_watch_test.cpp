#include "kt/base/io_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kt/base/clock.h"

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

// A pipe, closed when the test ends.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

TEST(IoWatch, AWakeSourceEndsAWaitButIsLeftToItsReader) {
  Pipe input;
  bool queued = false;
  const IoWatchId id = AddWakeSource(input.fds[0], [&] { return queued; });
  EXPECT_EQ(IoWatchCount(), 0) << "a wake source is no watch with a callback";
  // Nothing readable: the wait takes its whole time (a real wait; 1 ms).
  EXPECT_FALSE(WaitForInput(1));
  // Readable: the wait ends, and a poll of the watches leaves the input to its reader.
  ASSERT_EQ(write(input.fds[1], "x", 1), 1);
  EXPECT_TRUE(WaitForInput(60000));
  EXPECT_EQ(PollIoWatches(), 0);
  char c = 0;
  ASSERT_EQ(read(input.fds[0], &c, 1), 1);
  // Input already read into the reader's own queue ends the wait before it begins.
  queued = true;
  EXPECT_TRUE(WaitForInput(60000));
  RemoveIoWatch(id);
  EXPECT_FALSE(WaitForInput(1));
}

TEST(IoWatch, AWatchedSocketEndsAWaitToo) {
  Pipe input;
  int calls = 0;
  const IoWatchId id = AddIoWatch(input.fds[0], [&] { ++calls; });
  ASSERT_EQ(write(input.fds[1], "x", 1), 1);
  EXPECT_TRUE(WaitForInput(60000));
  EXPECT_EQ(calls, 0) << "the wait calls no callback; the loop's poll does";
  EXPECT_EQ(PollIoWatches(), 1);
  RemoveIoWatch(id);
}

TEST(IoWatch, WithAFakeClockAWaitIsTheClocksSleepUnlessInputIsQueued) {
  FakeClock clock;
  ScopedClock scoped(clock);
  Pipe input;
  bool queued = false;
  const IoWatchId id = AddWakeSource(input.fds[0], [&] { return queued; });
  ASSERT_EQ(write(input.fds[1], "x", 1), 1);
  // The fake clock knows no descriptors: it advances the whole time.
  EXPECT_FALSE(WaitForInput(30));
  EXPECT_EQ(clock.SleptMilliseconds(), 30u);
  queued = true;
  EXPECT_TRUE(WaitForInput(30));
  EXPECT_EQ(clock.SleptMilliseconds(), 30u);
  RemoveIoWatch(id);
}

}  // namespace
}  // namespace kt
