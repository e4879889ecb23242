#include "udp_broadcast_receiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "datagram_builder.h"
#include "kt/base/clock.h"
#include "kt/base/free_port.h"
#include "kt/base/log.h"
#include "kt/host/host.h"

namespace Wirefeed {
namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;
using wirefeed_test::AnimV1;
using wirefeed_test::AnimV2;
using wirefeed_test::AnimV4;
using wirefeed_test::Bytes;

constexpr int kRejected = VhCUdpBroadcastReceiver::kRejected;
constexpr int kAccepted = VhCUdpBroadcastReceiver::kAccepted;
constexpr int kCompleted = VhCUdpBroadcastReceiver::kCompleted;

int Parse(VhCUdpBroadcastReceiver& r, const Bytes& b, VhCSimulationDataFrame& frame) {
  return r.ParseDatagram(b.data(), b.size(), &frame);
}

// Checks the pose of body i against floats base..base+11 written by Bytes::Floats.
void ExpectPose(const VhCSimulationDataFrame& frame, int body, float base) {
  const auto* m = frame.GetSimulationData(body)->GetMatrix4x4();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m[r][c], base + 3 * c + r) << r << c;
    EXPECT_EQ(m[r][3], base + 9 + r);
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m[3][c], 0.0f);  // M[3][3] too is 0
}

TEST(AnimationReceiver, WireTypeToVariantTable) {
  const struct {
    int wire, variant, size;
  } table[] = {{1, 0, 1}, {2, 2, 2}, {3, 4, 4}, {4, 6, 8}, {5, 6, 8}, {6, 1, 1}, {7, 3, 2},
               {8, 5, 4}, {9, 7, 8}, {10, 7, 8}, {11, 8, 4}, {12, 10, 8}, {13, 12, 1},
               {0, 10, 8}, {14, 10, 8}, {255, 10, 8}};
  for (const auto& row : table) {
    EXPECT_EQ(VariantCodeFromWireType(row.wire), row.variant) << row.wire;
    EXPECT_EQ(VariantCodeSize(VariantCodeFromWireType(row.wire)), row.size) << row.wire;
  }
}

TEST(AnimationReceiver, Version1WholeAndSplitFrames) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 1, {});
  VhCSimulationDataFrame frame;
  EXPECT_EQ(Parse(r, AnimV1(7, 0, 11, 1.2345).Floats(0, 11), frame), kCompleted);
  ExpectPose(frame, 0, 0.0f);
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), VhCSimulationDataFrame::RoundTimeStamp(1.2345));

  VhCSimulationDataFrame split;
  EXPECT_EQ(Parse(r, AnimV1(8, 0, 5, 2.0).Floats(0, 5), split), kAccepted);
  EXPECT_EQ(Parse(r, AnimV1(8, 6, 11, 2.0).Floats(6, 11), split), kCompleted);
  ExpectPose(split, 0, 0.0f);
}

TEST(AnimationReceiver, ContinuationWithOtherTimeStampByVersion) {
  // Versions 1 and 2 lose the frame in progress; version 3 keeps it for a later continuation.
  for (int version : {1, 2, 3}) {
    VhCUdpBroadcastReceiver r(nullptr, 1, version, {});
    VhCSimulationDataFrame frame;
    auto header = [&](std::int16_t first, std::int16_t last, double ts) {
      return version == 1 ? AnimV1(1, first, last, ts) : AnimV2(1, first, last, ts, 0.0);
    };
    EXPECT_EQ(Parse(r, header(0, 5, 1.0).Floats(0, 5), frame), kAccepted);
    EXPECT_EQ(Parse(r, header(6, 11, 9.0).Floats(6, 11), frame), kRejected);
    const int expected = version == 3 ? kCompleted : kRejected;
    EXPECT_EQ(Parse(r, header(6, 11, 1.0).Floats(6, 11), frame), expected) << version;
  }
  VhCUdpBroadcastReceiver r4(nullptr, 1, 4, {});
  VhCSimulationDataFrame frame;
  EXPECT_EQ(Parse(r4, AnimV4(1, 0, 5, 1.0, 0, 0, 0).Floats(0, 5), frame), kAccepted);
  EXPECT_EQ(Parse(r4, AnimV4(1, 6, 11, 9.0, 0, 0, 0).Floats(6, 11), frame), kRejected);
  EXPECT_EQ(Parse(r4, AnimV4(1, 6, 11, 1.0, 0, 0, 0).Floats(6, 11), frame), kCompleted);
}

TEST(AnimationReceiver, TimeBaseRestartIsReportedOnceAndShiftsTime) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 2, {});
  VhCSimulationDataFrame frame;
  EXPECT_EQ(Parse(r, AnimV2(1, 0, 11, 100.5, 100.0).Floats(0, 11), frame), kCompleted);
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), 0.5);
  EXPECT_EQ(r.GetAndClearRestart(), 1);
  EXPECT_EQ(r.GetAndClearRestart(), 0);
  EXPECT_EQ(Parse(r, AnimV2(2, 0, 11, 101.0, 100.0).Floats(0, 11), frame), kCompleted);
  EXPECT_EQ(r.GetAndClearRestart(), 0);
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), 1.0);
  // A smaller time base is no restart; the time stays relative to the largest one.
  EXPECT_EQ(Parse(r, AnimV2(3, 0, 11, 150.0, 50.0).Floats(0, 11), frame), kCompleted);
  EXPECT_EQ(r.GetAndClearRestart(), 0);
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), 50.0);
}

TEST(AnimationReceiver, Version4InstrumentsOverInstrumentOnlyDatagrams) {
  // Types: int16 (2), float64 (12), bool (13).
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {2, 12, 13});
  VhCSimulationDataFrame frame;
  EXPECT_EQ(Parse(r, AnimV4(5, 0, 11, 3.0, 0, 0, 0).Floats(0, 11), frame), kAccepted);
  // Instrument-only datagrams: first = float count, last = one less.
  EXPECT_EQ(Parse(r, AnimV4(5, 12, 11, 3.0, 0, 0, 2).I16(-3).F64(2.5), frame), kAccepted);
  EXPECT_EQ(Parse(r, AnimV4(5, 12, 11, 3.0, 0, 2, 1).Byte(1), frame), kCompleted);
  ExpectPose(frame, 0, 0.0f);
  ASSERT_EQ(frame.GetCount(), 4u);
  VhTInstrumentVariant v;
  ASSERT_EQ(frame.GetSimulationData(1)->getInstrumentValue(v), 0);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kInt16);
  EXPECT_DOUBLE_EQ(v.ToDouble(), -3.0);
  ASSERT_EQ(frame.GetSimulationData(2)->getInstrumentValue(v), 0);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kDouble);
  EXPECT_DOUBLE_EQ(v.ToDouble(), 2.5);
  ASSERT_EQ(frame.GetSimulationData(3)->getInstrumentValue(v), 0);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kBool);
  EXPECT_EQ(v.value[0], 1);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(v.value[k], 0);
}

TEST(AnimationReceiver, Version4WholeFrameWithPackedValues) {
  VhCUdpBroadcastReceiver r(nullptr, 2, 4, {11, 3});
  VhCSimulationDataFrame frame;
  EXPECT_EQ(Parse(r, AnimV4(1, 0, 23, 0.5, 0, 0, 2).Floats(0, 23).F32(1.5f).I32(-7), frame),
            kCompleted);
  ExpectPose(frame, 0, 0.0f);
  ExpectPose(frame, 1, 12.0f);
  VhTInstrumentVariant v;
  frame.GetSimulationData(2)->getInstrumentValue(v);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kFloat);
  EXPECT_DOUBLE_EQ(v.ToDouble(), 1.5);
  frame.GetSimulationData(3)->getInstrumentValue(v);
  EXPECT_DOUBLE_EQ(v.ToDouble(), -7.0);
}

TEST(AnimationReceiver, MalformedDatagramsAreRejectedWithoutReadingPastThem) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {12, 12});
  VhCSimulationDataFrame frame;
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"short header", Bytes().I32(1).I16(0)},
      {"negative frame", AnimV4(-1, 0, 11, 0, 0, 0, 0).Floats(0, 11)},
      {"last past the body floats", AnimV4(1, 0, 12, 0, 0, 0, 0).Floats(0, 12)},
      {"negative time base", AnimV4(1, 0, 11, 0, -1.0, 0, 0).Floats(0, 11)},
      {"floats announced, not sent", AnimV4(1, 0, 11, 0, 0, 0, 0).Floats(0, 5)},
      {"values announced, not sent", AnimV4(1, 0, 11, 0, 0, 0, 2).Floats(0, 11).F64(1.0)},
      {"more values than instruments", AnimV4(1, 0, 11, 0, 0, 0, 3).Floats(0, 11).F64(1).F64(2).F64(3)},
      {"last below first - 1", AnimV4(1, 5, 2, 0, 0, 0, 0)},
      {"fragment without start", AnimV4(1, 5, 11, 0, 0, 0, 0).Floats(5, 11)},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(r, c.bytes, frame), kRejected) << c.what;
  EXPECT_EQ(frame.GetCount(), 0u);
  // Versions 1 to 3 check the packed values of a whole frame against the length too.
  VhCUdpBroadcastReceiver r3(nullptr, 1, 3, {12});
  EXPECT_EQ(Parse(r3, AnimV2(1, 0, 11, 0, 0).Floats(0, 11).F32(0), frame), kRejected);
  EXPECT_EQ(Parse(r3, AnimV2(1, 0, 11, 0, 0).Floats(0, 11).F64(4.0), frame), kCompleted);
}

TEST(AnimationReceiver, FrameSamplesAreReused) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 1, {});
  VhCSimulationDataFrame frame;
  ASSERT_EQ(Parse(r, AnimV1(1, 0, 11, 0).Floats(0, 11), frame), kCompleted);
  const auto* first_sample = frame.GetSimulationData(0);
  ASSERT_EQ(Parse(r, AnimV1(2, 0, 11, 0).Floats(100, 111), frame), kCompleted);
  EXPECT_EQ(frame.GetSimulationData(0), first_sample);
  EXPECT_EQ(frame.GetCount(), 1u);
  ExpectPose(frame, 0, 100.0f);
}

TEST(AnimationReceiver, IncompleteFrameIsDroppedWithoutDisturbingTheNext) {
  VhCUdpBroadcastReceiver r(nullptr, 2, 4, {});
  VhCSimulationDataFrame frame;
  EXPECT_EQ(Parse(r, AnimV4(1, 0, 11, 1.0, 0, 0, 0).Floats(0, 11), frame), kAccepted);
  // The second half of frame 1 is lost; frame 2 starts over.
  EXPECT_EQ(Parse(r, AnimV4(2, 0, 11, 2.0, 0, 0, 0).Floats(50, 61), frame), kAccepted);
  EXPECT_EQ(Parse(r, AnimV4(2, 12, 23, 2.0, 0, 0, 0).Floats(62, 73), frame), kCompleted);
  ExpectPose(frame, 0, 50.0f);
  ExpectPose(frame, 1, 62.0f);
  EXPECT_EQ(r.Counters().incomplete_frames, 1u);
}

TEST(AnimationReceiver, SkippedFrameNumbersCountFramesLostOnTheWay) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 1, {});
  VhCSimulationDataFrame frame;
  // 1, 2, then 5 (3 and 4 lost), 6; the simulation restarts at 1 (no loss), then 3 (2 lost).
  for (const std::int32_t number : {1, 2, 5, 6, 1, 3}) {
    EXPECT_EQ(Parse(r, AnimV1(number, 0, 11, number * 0.01).Floats(0, 11), frame), kCompleted);
  }
  EXPECT_EQ(r.Counters().frames, 6u);
  EXPECT_EQ(r.Counters().skipped_frame_numbers, 3u);
}


// One body and five int32 instruments: the float datagram carries none, three instrument-only
// datagrams carry 2, 2 and 1 values (offset 24: 0, 2, 4). Value k is 100 + k.
Bytes InstrumentOnly(std::int16_t offset24, int first_value, int count, std::int32_t frame = 9) {
  Bytes b = AnimV4(frame, 12, 11, 4.0, 0, offset24, static_cast<std::int16_t>(count));
  for (int k = first_value; k < first_value + count; ++k) b.I32(100 + k);
  return b;
}

TEST(AnimationReceiver, InstrumentOnlyDatagramsArePlacedByTheirOffset) {
  const Bytes floats = AnimV4(9, 0, 11, 4.0, 0, 0, 0).Floats(0, 11);
  const Bytes d0 = InstrumentOnly(0, 0, 2), d1 = InstrumentOnly(2, 2, 2), d2 = InstrumentOnly(4, 4, 1);
  const struct {
    const char* what;
    std::vector<const Bytes*> order;
    bool completes;
  } cases[] = {
      {"in order", {&floats, &d0, &d1, &d2}, true},
      {"first one duplicated", {&floats, &d0, &d0, &d1, &d2}, true},
      {"middle one duplicated", {&floats, &d0, &d1, &d1, &d2}, true},
      {"two swapped", {&floats, &d1, &d0, &d2}, false},
      {"last two swapped", {&floats, &d0, &d2, &d1}, false},
      {"middle one lost", {&floats, &d0, &d2}, false},
      {"first one lost", {&floats, &d1, &d2}, false},
  };
  for (const auto& c : cases) {
    VhCUdpBroadcastReceiver r(nullptr, 1, 4, {3, 3, 3, 3, 3});
    VhCSimulationDataFrame frame;
    int completed = 0;
    for (const Bytes* d : c.order) completed += Parse(r, *d, frame) == kCompleted ? 1 : 0;
    EXPECT_EQ(completed, c.completes ? 1 : 0) << c.what;
    if (!c.completes) continue;
    ASSERT_EQ(frame.GetCount(), 6u) << c.what;
    for (int k = 0; k < 5; ++k) {
      VhTInstrumentVariant v;
      frame.GetSimulationData(1 + k)->getInstrumentValue(v);
      EXPECT_DOUBLE_EQ(v.ToDouble(), 100.0 + k) << c.what << " value " << k;
    }
  }
}

TEST(AnimationReceiver, NonFiniteTimesAreRejected) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double ts, tb;
  } cases[] = {
      {"NaN time stamp", nan, 0.0},        {"infinite time stamp", inf, 0.0},
      {"-infinite time stamp", -inf, 0.0}, {"NaN time base", 1.0, nan},
      {"infinite time base", 1.0, inf},    {"difference overflows", -1.7e308, 1.7e308},
  };
  for (const auto& c : cases) {
    for (int version : {1, 2, 3, 4}) {
      if (version == 1 && c.tb != 0.0) continue;  // version 1 has no time base
      VhCUdpBroadcastReceiver r(nullptr, 1, version, {});
      VhCSimulationDataFrame frame;
      const Bytes whole = version == 1   ? AnimV1(1, 0, 11, c.ts).Floats(0, 11)
                          : version == 4 ? AnimV4(1, 0, 11, c.ts, c.tb, 0, 0).Floats(0, 11)
                                         : AnimV2(1, 0, 11, c.ts, c.tb).Floats(0, 11);
      EXPECT_EQ(Parse(r, whole, frame), kRejected) << c.what << " v" << version;
      EXPECT_EQ(r.Counters().rejected, 1u) << c.what << " v" << version;
      EXPECT_EQ(r.GetLargestTimeBase(), 0.0) << c.what << " v" << version;
      EXPECT_EQ(r.GetAndClearRestart(), 0) << c.what << " v" << version;
    }
  }
}

// Sends datagrams to 127.0.0.1:port from a socket of its own.
class Sender {
 public:
  Sender() { fd_ = ::socket(AF_INET, SOCK_DGRAM, 0); }
  ~Sender() { ::close(fd_); }
  void Send(int port, const Bytes& b) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, b.data(), static_cast<std::size_t>(b.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_;
};

// A port that was free a moment ago (bound to an ephemeral port and released).
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool SocketHasData(const VhCUdpBroadcastReceiver& r) {
  pollfd p{r.Socket().Handle(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Waits (a real wait, bounded) until the receiver's queue holds n datagrams; false when it does
// not within two seconds.
bool QueueReaches(const VhCUdpBroadcastReceiver& r, int n) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (r.QueuedDatagrams() < n) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

TEST(AnimationReceiver, DatagramsAfterACompletedFrameWaitInTheQueue) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = FreeLoopbackPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  EXPECT_GE(r.BatchCapacity(), 16);
  Sender sender;
  for (int n = 1; n <= 3; ++n) sender.Send(port, AnimV4(n, 0, 11, n, 0, 0, 0).Floats(n, n + 11));
  // The reader thread may take them in more than one pass; once all three are queued, the two
  // after the completed frame stay in the queue when the first frame is taken.
  if (r.ReaderThreadRunning()) {
    ASSERT_TRUE(QueueReaches(r, 3));
  }
  VhCSimulationDataFrame frame;
  ASSERT_EQ(r.GetSimulationData(&frame), 1);
  ExpectPose(frame, 0, 1.0f);
  EXPECT_EQ(r.QueuedDatagrams(), 2);
  EXPECT_FALSE(SocketHasData(r));
  ASSERT_EQ(r.GetSimulationData(&frame), 1);
  ExpectPose(frame, 0, 2.0f);
  ASSERT_EQ(r.GetSimulationData(&frame), 1);
  ExpectPose(frame, 0, 3.0f);
  EXPECT_EQ(r.GetSimulationData(&frame), 0);
  EXPECT_EQ(r.Counters().frames, 3u);
}

TEST(AnimationReceiver, OversizeDatagramInABatchEndsTheCallAndIsDropped) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = FreeLoopbackPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  Sender sender;
  Bytes big = AnimV4(1, 0, 11, 1, 0, 0, 0).Floats(0, 11);
  for (int i = 0; i < 200; ++i) big.Byte(0);  // larger than any datagram of the configuration
  sender.Send(port, big);
  sender.Send(port, Bytes());  // empty: carries nothing
  sender.Send(port, AnimV4(2, 0, 11, 2, 0, 0, 0).Floats(2, 13));
  VhCSimulationDataFrame frame;
  EXPECT_EQ(r.GetSimulationData(&frame), 0);  // the oversize datagram ends the call
  EXPECT_EQ(r.Counters().truncated, 1u);
  ASSERT_EQ(r.GetSimulationData(&frame), 1);  // the rest of the batch follows
  ExpectPose(frame, 0, 2.0f);
  EXPECT_EQ(r.Counters().empty, 1u);
  EXPECT_EQ(r.Counters().datagrams, 1u);  // the oversize one was never parsed
}

TEST(AnimationReceiver, TheReaderThreadEmptiesTheSocketWhileTheUiThreadDoesNotRead) {
  VhCUdpBroadcastReceiver r(nullptr, 30, 4, {});
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  ASSERT_TRUE(r.ReaderThreadRunning());
  // A kernel queue that holds a few datagrams only: without the thread nearly all would be lost.
  const int small = 4096;
  ASSERT_EQ(::setsockopt(r.Socket().Handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  Sender sender;
  constexpr int kFrames = 300;
  for (int n = 1; n <= kFrames; ++n) {
    sender.Send(port, AnimV4(n, 0, 359, n * 0.001, 0, 0, 0).Floats(n, n + 359));
    ASSERT_TRUE(QueueReaches(r, n)) << "frame " << n << " was not taken from the socket";
  }
  VhCSimulationDataFrame frame;
  for (int n = 1; n <= kFrames; ++n) {
    ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
    ExpectPose(frame, 29, static_cast<float>(n + 29 * 12));
  }
  EXPECT_EQ(r.GetSimulationData(&frame), 0);
  EXPECT_EQ(r.Counters().kernel_drops, 0u);
  EXPECT_EQ(r.LostFrames(), 0u);
}

TEST(AnimationReceiver, AFullQueueLeavesTheRestInTheSocketInOrder) {
  // A queue for a few datagrams: the thread stops reading when it is full and goes on as the UI
  // thread takes them; nothing is lost or reordered as long as the socket holds the rest.
  SetAnimationQueueBytes(4 * 1024);
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  SetAnimationQueueBytes(0);
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  Sender sender;
  constexpr int kFrames = 200;
  for (int n = 1; n <= kFrames; ++n) sender.Send(port, AnimV4(n, 0, 11, n, 0, 0, 0).Floats(n, n + 11));
  VhCSimulationDataFrame frame;
  for (int n = 1; n <= kFrames; ++n) {
    ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
    ExpectPose(frame, 0, static_cast<float>(n));
  }
  EXPECT_EQ(r.GetSimulationData(&frame), 0);
  EXPECT_EQ(r.Counters().kernel_drops, 0u);
  EXPECT_EQ(r.LostFrames(), 0u);
}

TEST(AnimationReceiver, LostFramesAreToldInTheLogAndTheStatus) {
  kt::host::ResetHost();
  kt::FakeClock clock(1577836800.0 + 14 * 3600 + 30 * 60 + 5);
  kt::ScopedClock scoped(clock);
  std::vector<std::string> warnings;
  const int sink = kt::AddLogSink([&](kt::LogLevel level, std::string_view, std::string_view text) {
    if (level == kt::LogLevel::kWarning && text.find("lost") != std::string_view::npos)
      warnings.emplace_back(text);
  });
  const auto status = [] {
    return kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or("(none)");
  };
  {
    VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
    ASSERT_EQ(r.Open(kt::FreeUdpPort(), ""), 1);
    VhCSimulationDataFrame frame;
    const auto deliver = [&](std::vector<int> numbers) {
      for (int n : numbers) Parse(r, AnimV4(n, 0, 11, n * 0.001, 0, 0, 0).Floats(0, 11), frame);
      r.GetSimulationData(&frame);  // the data step: nothing waits in the socket
    };
    deliver({1, 2, 3});
    EXPECT_EQ(status(), "(none)");
    EXPECT_TRUE(warnings.empty());
    deliver({6});  // 4 and 5 never came
    EXPECT_EQ(status(), "2 frames lost since 14:30:05");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("2 frames lost since 14:30:05"), std::string::npos) << warnings[0];
    clock.Advance(0.5);
    deliver({8, 10});  // within the second: counted, told later
    EXPECT_EQ(r.LostFrames(), 4u);
    EXPECT_EQ(warnings.size(), 1u);
    clock.Advance(0.6);
    deliver({11});
    EXPECT_EQ(status(), "4 frames lost since 14:30:05");
    EXPECT_EQ(warnings.size(), 2u);
    deliver({13});  // within the second again
    EXPECT_EQ(warnings.size(), 2u);
  }
  // The end of the stream tells the last count at once.
  EXPECT_EQ(warnings.size(), 3u);
  EXPECT_EQ(status(), "5 frames lost since 14:30:05");
  kt::RemoveLogSink(sink);
  kt::host::ResetHost();
}

TEST(AnimationReceiver, ANewStreamClearsTheLossStatus) {
  kt::host::ResetHost();
  kt::host::ApplicationVariables::Instance().Set(kDataLossVariable, "3 frames lost since 10:00:00");
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  ASSERT_EQ(r.Open(kt::FreeUdpPort(), ""), 1);
  EXPECT_EQ(kt::host::ApplicationVariables::Instance().Get(kDataLossVariable), "");
  kt::host::ResetHost();
}

}  // namespace
}  // namespace Wirefeed
