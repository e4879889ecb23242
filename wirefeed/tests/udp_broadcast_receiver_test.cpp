#include "udp_broadcast_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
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

// A read right after a send sees what reached the socket: the reader thread is waited for
// (only tests do that; the program never waits for it).
const bool kSettledReads = (Wirefeed::SetSettledAnimationReads(true), true);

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
  // Each version's header one byte short, in a buffer of exactly that length (the sanitizer
  // build sees any read past it).
  const struct {
    std::int32_t version;
    Bytes header;
  } headers[] = {
      {1, AnimV1(1, 0, -1, 0)},
      {2, AnimV2(1, 0, -1, 0, 0)},
      {3, AnimV2(1, 0, -1, 0, 0)},
      {4, AnimV4(1, 0, -1, 0, 0, 0, 0)},
  };
  for (const auto& h : headers) {
    VhCUdpBroadcastReceiver rv(nullptr, 1, h.version, {12});
    const int length = h.header.size() - 1;
    const std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[static_cast<std::size_t>(length)]);
    std::copy(h.header.data(), h.header.data() + length, cut.get());
    EXPECT_EQ(rv.ParseDatagram(cut.get(), length, &frame), kRejected)
        << "version " << h.version << ", " << length << " bytes";
  }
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

// Receivers opened while it lives parse the datagrams on the UI thread (the path without the
// reader thread's assembly: the datagram queue between the threads, the data step's budget).
struct UiThreadAssembly {
  UiThreadAssembly() { SetFrameAssemblyOnReaderThread(false); }
  ~UiThreadAssembly() { SetFrameAssemblyOnReaderThread(true); }
};

// Datagrams waiting in the queue and frames the reader thread finished: one datagram a frame in
// the tests that count them.
int Waiting(const VhCUdpBroadcastReceiver& r) {
  return r.QueuedDatagrams() + static_cast<int>(r.FinishedFrames());
}

// Waits (a real wait, bounded) until the receiver's queue holds n datagrams (or, while the reader
// thread assembles the frames, n datagrams and finished frames); false when it does not within
// two seconds.
// A deadline far beyond any wait on a quiet machine: the reader thread may wait for a core for
// seconds on a busy one, and a passing run never waits it out.
constexpr auto kGenerous = std::chrono::seconds(30);

bool QueueReaches(const VhCUdpBroadcastReceiver& r, int n) {
  const auto give_up = std::chrono::steady_clock::now() + kGenerous;
  while (Waiting(r) < n) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

TEST(AnimationReceiver, DatagramsAfterACompletedFrameWaitInTheQueue) {
  for (const bool on_ui_thread : {false, true}) {
    SCOPED_TRACE(on_ui_thread ? "assembled on the UI thread" : "assembled on the reader thread");
    std::optional<UiThreadAssembly> ui;
    if (on_ui_thread) ui.emplace();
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
    EXPECT_EQ(Waiting(r), 2);
    EXPECT_FALSE(SocketHasData(r));
    ASSERT_EQ(r.GetSimulationData(&frame), 1);
    ExpectPose(frame, 0, 2.0f);
    ASSERT_EQ(r.GetSimulationData(&frame), 1);
    ExpectPose(frame, 0, 3.0f);
    EXPECT_EQ(r.GetSimulationData(&frame), 0);
    EXPECT_EQ(r.Counters().frames, 3u);
  }
}

// A data step writes the poses into the frame's samples as their datagrams come. A body split
// between two datagrams, a frame that one call leaves unfinished and the next finishes in
// another frame object, and a frame abandoned for the next one in the same call all give the
// frame that was sent, bit for bit.
TEST(AnimationReceiver, PosesPlacedAsTheyComeGiveTheWholeFrameWhateverTheCallsAndFrames) {
  // Frame 7 in three datagrams: body 0 and the start of body 1; the rest of body 1 and body 2;
  // the two instrument values. Frame 8 in one datagram.
  const Bytes first = AnimV4(7, 0, 16, 1.0, 0, 0, 0).Floats(0, 16);
  const Bytes second = AnimV4(7, 17, 35, 1.0, 0, 0, 0).Floats(17, 35);
  const Bytes values = AnimV4(7, 36, 35, 1.0, 0, 0, 2).I16(-3).F64(2.5);
  const Bytes whole = AnimV4(8, 0, 35, 2.0, 0, 0, 2).Floats(100, 135).I16(5).F64(-0.25);
  const struct {
    const char* what;
    std::vector<std::vector<const Bytes*>> calls;  // what is sent before each call
    float base;
    double value;
  } cases[] = {
      {"in one call", {{&first, &second, &values}}, 0.0f, 2.5},
      {"across two calls and two frame objects", {{&first}, {&second, &values}}, 0.0f, 2.5},
      {"the body split at the calls' boundary", {{&first, &second}, {&values}}, 0.0f, 2.5},
      {"an unfinished frame abandoned in the call", {{&first, &whole}}, 100.0f, -0.25},
  };
  for (const bool on_ui_thread : {false, true}) {
    SCOPED_TRACE(on_ui_thread ? "assembled on the UI thread" : "assembled on the reader thread");
    std::optional<UiThreadAssembly> ui;
    if (on_ui_thread) ui.emplace();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      VhCUdpBroadcastReceiver r(nullptr, 3, 4, {2, 12});
      const int port = FreeLoopbackPort();
      ASSERT_EQ(r.Open(port, ""), 1);
      Sender sender;
      int completed = 0;
      std::unique_ptr<VhCSimulationDataFrame> frame;
      for (const auto& call : c.calls) {
        for (const Bytes* b : call) sender.Send(port, *b);
        // (The reader thread's assembly is settled by the call itself.)
        if (r.ReaderThreadRunning() && !r.AssemblingOnReaderThread()) {
          ASSERT_TRUE(QueueReaches(r, static_cast<int>(call.size())));
        }
        // A new frame object for every call, as the data point gives: the one before is gone.
        frame = std::make_unique<VhCSimulationDataFrame>();
        completed += r.GetSimulationData(frame.get());
      }
      ASSERT_EQ(completed, 1);
      ASSERT_EQ(frame->GetCount(), 5u);
      for (int body = 0; body < 3; ++body) ExpectPose(*frame, body, c.base + 12.0f * body);
      VhTInstrumentVariant v;
      ASSERT_EQ(frame->GetSimulationData(4)->getInstrumentValue(v), 0);
      EXPECT_EQ(v.type, VhTInstrumentVariant::kDouble);
      EXPECT_DOUBLE_EQ(v.ToDouble(), c.value);
    }
  }
}

// What a frame object holds after a data step, sample by sample (pose or value bits and type).
struct FrameBits {
  std::size_t count = 0;
  double time = 0.0;
  std::vector<std::uint8_t> bits;
  bool operator==(const FrameBits&) const = default;
};
FrameBits BitsOf(const VhCSimulationDataFrame& frame) {
  FrameBits f{frame.GetCount(), frame.GetTimestamp(), {}};
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(frame.GetCount()); ++i) {
    const auto* sample = frame.GetSimulationData(i);
    const auto* m = reinterpret_cast<const std::uint8_t*>(sample->GetMatrix4x4());
    f.bits.insert(f.bits.end(), m, m + 16 * sizeof(float));
    f.bits.push_back(static_cast<std::uint8_t>(sample->getStreamType()));
  }
  return f;
}

// The reader thread hands its finished frames over by exchanging samples with the data step's
// frame object. Whatever frame object a data step brings (a new one, the same one every time,
// one of another shape, one that shares its samples with another frame), it ends up as the data
// step that parses the datagrams itself leaves it; a frame that shared its samples keeps them.
// Whole frames (with instrument values) and fragmented ones (poses only in version 2) take turns.
TEST(AnimationReceiver, FramesFromTheReaderThreadFillAnyFrameObjectAsTheUiThreadWould) {
  const std::vector<std::uint8_t> types = {2, 12};  // a 16-bit integer and a double
  const auto stream = [](int version) {
    std::vector<Bytes> d;
    for (int n = 1; n <= 6; n += 2) {
      const float whole = 10.0f * n, split = 10.0f * (n + 1);
      if (version == 2) {
        d.push_back(AnimV2(n, 0, 35, 0.001 * n, 0).Floats(whole, whole + 35).I16(n).F64(n / 4.0));
        d.push_back(AnimV2(n + 1, 0, 16, 0.001 * (n + 1), 0).Floats(split, split + 16));
        d.push_back(AnimV2(n + 1, 17, 35, 0.001 * (n + 1), 0).Floats(split + 17, split + 35));
      } else {
        d.push_back(
            AnimV4(n, 0, 35, 0.001 * n, 0, 0, 2).Floats(whole, whole + 35).I16(n).F64(n / 4.0));
        d.push_back(AnimV4(n + 1, 0, 16, 0.001 * (n + 1), 0, 0, 0).Floats(split, split + 16));
        d.push_back(AnimV4(n + 1, 17, 35, 0.001 * (n + 1), 0, 0, 2)
                        .Floats(split + 17, split + 35)
                        .I16(-n)
                        .F64(-n / 4.0));
      }
    }
    return d;
  };
  enum Policy { kNew, kSame, kOtherShape, kSharing };
  const struct {
    Policy policy;
    const char* what;
  } policies[] = {{kNew, "a new frame object each step"},
                  {kSame, "the same frame object every step"},
                  {kOtherShape, "a frame object of 7 samples"},
                  {kSharing, "a frame object that shares its samples"}};
  for (int version : {2, 4}) {
    for (const auto& p : policies) {
      SCOPED_TRACE(::testing::Message() << "version " << version << ", " << p.what);
      std::vector<FrameBits> got[2];
      for (const bool on_ui_thread : {true, false}) {
        std::optional<UiThreadAssembly> ui;
        if (on_ui_thread) ui.emplace();
        VhCUdpBroadcastReceiver r(nullptr, 3, version, types);
        const int port = FreeLoopbackPort();
        ASSERT_EQ(r.Open(port, ""), 1);
        ASSERT_EQ(r.AssemblingOnReaderThread(), !on_ui_thread);
        Sender sender;
        for (const Bytes& b : stream(version)) sender.Send(port, b);
        VhCSimulationDataFrame same;
        VhCSimulationDataFrame shared(5);
        const FrameBits shared_before = BitsOf(shared);
        for (int n = 1; n <= 6; ++n) {
          std::unique_ptr<VhCSimulationDataFrame> fresh;
          VhCSimulationDataFrame* frame = &same;
          if (p.policy == kNew || p.policy == kOtherShape || p.policy == kSharing) {
            fresh = std::make_unique<VhCSimulationDataFrame>(p.policy == kOtherShape ? 7 : 0);
            if (p.policy == kSharing) fresh->ShareSamplesOf(shared);
            frame = fresh.get();
          }
          ASSERT_EQ(r.GetSimulationData(frame), 1) << n;
          got[on_ui_thread ? 0 : 1].push_back(BitsOf(*frame));
          if (n == 1) {
            for (int body = 0; body < 3; ++body) ExpectPose(*frame, body, 10.0f + 12.0f * body);
          }
        }
        EXPECT_EQ(r.GetSimulationData(&same), 0);
        EXPECT_EQ(BitsOf(shared), shared_before);
      }
      ASSERT_EQ(got[0].size(), 6u);
      for (std::size_t n = 0; n < got[0].size(); ++n) {
        EXPECT_TRUE(got[1][n] == got[0][n]) << "frame " << n + 1;
      }
    }
  }
}

// The UI thread reads the socket into a batch of its own when nothing waits; what the reader
// thread queues after that comes after the rest of that batch.
TEST(AnimationReceiver, TheUiThreadsBatchComesBeforeWhatTheThreadQueuedLater) {
  UiThreadAssembly ui;
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = FreeLoopbackPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  ASSERT_TRUE(r.ReaderThreadRunning());
  Sender sender;
  for (int n = 1; n <= 3; ++n) sender.Send(port, AnimV4(n, 0, 11, n, 0, 0, 0).Floats(n, n + 11));
  VhCSimulationDataFrame frame;
  ASSERT_EQ(r.GetSimulationData(&frame), 1);
  ExpectPose(frame, 0, 1.0f);
  for (int n = 4; n <= 6; ++n) sender.Send(port, AnimV4(n, 0, 11, n, 0, 0, 0).Floats(n, n + 11));
  r.Settle();  // the thread moves 4 to 6 into the queue
  EXPECT_EQ(r.QueuedDatagrams(), 5);
  for (int n = 2; n <= 6; ++n) {
    ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
    ExpectPose(frame, 0, static_cast<float>(n));
  }
  EXPECT_EQ(r.GetSimulationData(&frame), 0);
  EXPECT_EQ(r.LostFrames(), 0u);
  EXPECT_EQ(r.Counters().skipped_frame_numbers, 0u);
}

TEST(AnimationReceiver, OversizeDatagramInABatchEndsTheCallAndIsDropped) {
  UiThreadAssembly ui;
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

// The thread takes the socket when the UI thread stops reading: also after the UI thread had
// read in time and emptied the socket (then the thread sleeps on a timer that the UI thread's
// reads move on, and wakes only when the UI thread is late).
TEST(AnimationReceiver, TheReaderThreadEmptiesTheSocketWhileTheUiThreadDoesNotRead) {
  for (const bool on_ui_thread : {false, true}) {
    SCOPED_TRACE(on_ui_thread ? "assembled on the UI thread" : "assembled on the reader thread");
    std::optional<UiThreadAssembly> ui;
    if (on_ui_thread) ui.emplace();
    for (const bool ui_read_first : {false, true}) {
      SCOPED_TRACE(ui_read_first ? "the UI thread read in time first" : "the UI thread never read");
      VhCUdpBroadcastReceiver r(nullptr, 30, 4, {});
      const int port = kt::FreeUdpPort();
      ASSERT_EQ(r.Open(port, ""), 1);
      ASSERT_TRUE(r.ReaderThreadRunning());
      // A kernel queue that holds a few datagrams only: without the thread nearly all would be
      // lost.
      const int small = 4096;
      ASSERT_EQ(::setsockopt(r.Socket().Handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
      Sender sender;
      VhCSimulationDataFrame frame;
      int first = 1;
      if (ui_read_first) {
        sender.Send(port, AnimV4(1, 0, 359, 0.001, 0, 0, 0).Floats(1, 360));
        // The UI thread's own receive call empties the socket (the thread may not take it first).
        const auto give_up = std::chrono::steady_clock::now() + kGenerous;
        while (r.GetSimulationData(&frame) == 0 && std::chrono::steady_clock::now() < give_up) {
        }
        ExpectPose(frame, 29, static_cast<float>(1 + 29 * 12));
        first = 2;
      }
      constexpr int kFrames = 300;
      for (int n = first; n <= kFrames; ++n) {
        sender.Send(port, AnimV4(n, 0, 359, n * 0.001, 0, 0, 0).Floats(n, n + 359));
        ASSERT_TRUE(QueueReaches(r, n - first + 1))
            << "frame " << n << " was not taken from the socket";
      }
      for (int n = first; n <= kFrames; ++n) {
        ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
        ExpectPose(frame, 29, static_cast<float>(n + 29 * 12));
      }
      EXPECT_EQ(r.GetSimulationData(&frame), 0);
      EXPECT_EQ(r.Counters().kernel_drops, 0u);
      EXPECT_EQ(r.LostFrames(), 0u);
    }
  }
}

TEST(AnimationReceiver, AFullQueueLeavesTheRestInTheSocketInOrder) {
  UiThreadAssembly ui;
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

// Datagrams that complete no frame cannot hold a data step: the step ends at its budget (here a
// count of datagrams) and the rest waits in the queue for the next one.
TEST(AnimationReceiver, ADataStepEndsAtItsBudgetWhileJunkIsQueued) {
  UiThreadAssembly ui;
  SetDataStepBudget(0.0, 500);
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  SetDataStepBudget(0.0, 0);
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  Sender sender;
  // Fragments that continue no frame, sent a hundred at a time (a small kernel queue holds them).
  const auto junk = [&](int count) {
    for (int i = 0; i < count; ++i) {
      sender.Send(port, AnimV4(i, 5, 11, 0, 0, 0, 0).Floats(5, 11));
      if (i % 100 == 99) r.Settle();
    }
  };
  junk(1800);
  sender.Send(port, AnimV4(1, 0, 11, 0.001, 0, 0, 0).Floats(1, 12));
  r.Settle();
  ASSERT_EQ(r.QueuedDatagrams(), 1801);
  VhCSimulationDataFrame frame;
  int calls = 0;
  while (r.GetSimulationData(&frame) == 0) {
    ASSERT_TRUE(r.StoppedAtBudget()) << "stopped with datagrams queued";
    ++calls;
    ASSERT_LT(calls, 10);
  }
  EXPECT_EQ(calls, 3) << "1800 datagrams in steps of 500";
  ExpectPose(frame, 0, 1.0f);
  EXPECT_FALSE(r.StoppedAtBudget());
  EXPECT_EQ(r.Counters().out_of_order, 1800u);
  EXPECT_EQ(r.Counters().budget_stops, 3u);
  // A data step's calls share the budget.
  junk(300);
  for (int n = 2; n <= 3; ++n) sender.Send(port, AnimV4(n, 0, 11, n * 0.001, 0, 0, 0).Floats(n, n + 11));
  junk(300);
  sender.Send(port, AnimV4(4, 0, 11, 0.004, 0, 0, 0).Floats(4, 15));
  r.Settle();
  r.BeginDataStep();
  EXPECT_EQ(r.GetSimulationData(&frame), 1);  // 301 datagrams
  EXPECT_EQ(r.GetSimulationData(&frame), 1);  // 302
  EXPECT_EQ(r.GetSimulationData(&frame), 0);  // the budget of 500 ends in the second junk
  EXPECT_TRUE(r.StoppedAtBudget());
  r.EndDataStep();
  EXPECT_EQ(r.GetSimulationData(&frame), 1);
  ExpectPose(frame, 0, 4.0f);
}

// The reader thread leaves off while a flood keeps the socket full: a Stop never waits for the
// flood to end.
TEST(AnimationReceiver, TheReaderThreadStopsWhileAFloodGoesOn) {
  SetSettledAnimationReads(false);  // the flood never lets the socket run empty
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  ASSERT_TRUE(r.ReaderThreadRunning());
  std::atomic<bool> stop{false};
  std::vector<std::thread> flood;
  for (int t = 0; t < 2; ++t) {
    flood.emplace_back([&] {
      Sender sender;
      const Bytes junk = Bytes().I32(-1).I32(0);
      while (!stop) sender.Send(port, junk);
    });
  }
  VhCSimulationDataFrame frame;
  for (int i = 0; i < 20; ++i) r.GetSimulationData(&frame);  // the UI thread rejects some
  r.StopReader();
  EXPECT_FALSE(r.ReaderThreadRunning());
  stop = true;
  for (std::thread& t : flood) t.join();
  SetSettledAnimationReads(true);
}

// Datagrams of another sender are dropped by the reader thread: they take no room in the queue
// and none of the UI thread's time.
TEST(AnimationReceiver, ForeignDatagramsNeverReachTheQueue) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  r.SetExpectedSource(htonl(INADDR_LOOPBACK));
  const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = ::inet_addr("127.0.0.2");
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const Bytes frame1 = AnimV4(1, 0, 11, 0.001, 0, 0, 0).Floats(1, 12);
  for (int i = 0; i < 100; ++i) {
    ::sendto(other, frame1.data(), static_cast<std::size_t>(frame1.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  ::close(other);
  Sender sender;
  sender.Send(port, frame1);
  r.Settle();
  EXPECT_EQ(Waiting(r), 1);
  EXPECT_EQ(r.Counters().foreign, 100u);
  VhCSimulationDataFrame frame;
  EXPECT_EQ(r.GetSimulationData(&frame), 1);
  EXPECT_EQ(r.Counters().frames, 1u);
}

// The reader thread assembles the frames; while as many finished frames wait as the buffer
// holds, it leaves the socket alone, and goes on as the UI thread takes them: nothing is lost
// or reordered as long as the socket holds the rest.
TEST(AnimationReceiver, TheFinishedFramesLimitLeavesTheRestInTheSocketInOrder) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  r.SetFinishedFrameLimit(4);
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  ASSERT_TRUE(r.AssemblingOnReaderThread());
  Sender sender;
  constexpr int kFrames = 200;
  for (int n = 1; n <= kFrames; ++n) {
    sender.Send(port, AnimV4(n, 0, 11, n * 0.001, 0, 0, 0).Floats(n, n + 11));
  }
  VhCSimulationDataFrame frame;
  for (int n = 1; n <= kFrames; ++n) {
    ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
    ExpectPose(frame, 0, static_cast<float>(n));
    EXPECT_LE(r.FinishedFrames(), 4u);
  }
  EXPECT_EQ(r.GetSimulationData(&frame), 0);
  EXPECT_EQ(r.Counters().kernel_drops, 0u);
  EXPECT_EQ(r.LostFrames(), 0u);
  EXPECT_EQ(r.Counters().frames, static_cast<std::uint64_t>(kFrames));
}

// A frame of a new time base, finished by the reader thread behind older frames, tells the
// restart when a data step takes it, not before: the buffer is emptied of the old frames only.
TEST(AnimationReceiver, ARestartIsToldWithTheFinishedFrameThatRevealedIt) {
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  ASSERT_TRUE(r.AssemblingOnReaderThread());
  Sender sender;
  sender.Send(port, AnimV4(1, 0, 11, 0.001, 0, 0, 0).Floats(1, 12));
  sender.Send(port, AnimV4(2, 0, 11, 0.002, 0, 0, 0).Floats(2, 13));
  sender.Send(port, AnimV4(0, 0, 11, 5.0, 5.0, 0, 0).Floats(3, 14));
  r.Settle();
  ASSERT_EQ(r.FinishedFrames(), 3u);
  VhCSimulationDataFrame frame;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
    ExpectPose(frame, 0, static_cast<float>(n));
    EXPECT_EQ(r.GetAndClearRestart(), n == 3 ? 1 : 0) << n;
  }
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), 0.0);
}

// The loss count: frames left incomplete and frames the kernel dropped whole are lost; frame
// numbers missing for any other reason (a simulation that paces its frames, a loss before this
// computer) are reported apart, and a jump or a restart is a new numbering.
TEST(AnimationLossCount, CaseTable) {
  // A frame of two bodies in two datagrams (the stream's datagrams per frame: 2).
  struct Frame {
    std::int32_t number;
    double time;
    std::uint32_t drops;  // the kernel's count with the frame's datagrams
    // 2: both datagrams came; 1: only the first (left incomplete); 0: only the second (its
    // first was lost); -1: the second before the first (swapped on the way).
    int halves = 2;
    double time_base = 0.0;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::uint64_t lost, skipped, new_numberings;
    bool stream_ends = false;  // the stream ends after the frames (the sender stopped)
  };
  const Case cases[] = {
      {"paced sender: every 20th number, all that were sent came",
       {{0, 0.00, 0}, {20, 0.02, 0}, {40, 0.04, 0}, {60, 0.06, 0}, {80, 0.08, 0}},
       0,
       76,
       0},
      {"the kernel dropped two frames whole",
       {{1, 0.001, 0}, {2, 0.002, 0}, {5, 0.005, 4}},
       2,
       0,
       0},
      {"the kernel dropped a flood of other datagrams: no frame is missing",
       {{1, 0.001, 0}, {2, 0.002, 500}, {3, 0.003, 1000}},
       0,
       0,
       0},
      {"a frame left incomplete", {{1, 0.001, 0}, {2, 0.002, 0, 1}, {3, 0.003, 0}}, 1, 0, 0},
      {"numbers missing without drops: not sent, or lost before this computer",
       {{1, 0.001, 0}, {2, 0.002, 0}, {5, 0.005, 0}},
       0,
       2,
       0},
      {"incomplete, dropped and skipped between two frames",
       {{1, 0.001, 0}, {2, 0.002, 0, 1}, {10, 0.010, 2}},
       2,
       6,
       0},
      {"a jump in numbering is a new numbering, not billions lost",
       {{1, 0.001, 0}, {2, 0.002, 0}, {2147483647, 0.003, 0}, {4, 0.004, 0}, {5, 0.005, 0}},
       0,
       0,
       2},
      {"the peer restarted with a new time base",
       {{100, 0.100, 0}, {101, 0.101, 0}, {0, 5.000, 0, 2, 5.0}, {1, 5.001, 0, 2, 5.0}},
       0,
       0,
       1},
      {"the peer restarted with the same time base (time went back)",
       {{500, 0.500, 0}, {501, 0.501, 0}, {1, 0.001, 0}, {2, 0.002, 0}},
       0,
       0,
       1},
      {"a frame reordered on the way",
       {{1, 0.001, 0}, {2, 0.002, 0}, {4, 0.004, 0}, {3, 0.003, 0}, {5, 0.005, 0}},
       0,
       0,
       0},
      {"a duplicated frame", {{1, 0.001, 0}, {2, 0.002, 0}, {2, 0.002, 0}, {3, 0.003, 0}}, 0, 0, 0},
      {"a frame reordered and copied",
       {{1, 0.001, 0}, {3, 0.003, 0}, {2, 0.002, 0}, {2, 0.002, 0}, {1, 0.001, 0}, {4, 0.004, 0}},
       0,
       0,
       0},
      {"the peer restarted soon after its start, repeating numbers that came",
       {{1, 0.01, 0}, {2, 0.02, 0}, {5, 0.05, 0}, {6, 0.06, 0}, {1, 0.01, 0}, {3, 0.03, 0}},
       0,
       1,
       0},
      {"a frame whose first datagram was lost",
       {{1, 0.001, 0}, {2, 0.002, 0, 0}, {3, 0.003, 0}},
       1,
       0,
       0},
      {"frames whose datagrams were swapped",
       {{1, 0.001, 0}, {2, 0.002, 0, -1}, {3, 0.003, 0, -1}, {4, 0.004, 0}},
       2,
       0,
       0},
      {"frames stop completing, then the stream ends",
       {{1, 0.001, 0}, {2, 0.002, 0, -1}, {3, 0.003, 0, 0}, {4, 0.004, 0, -1}, {5, 0.005, 0, 1}},
       4,
       0,
       0,
       true},
      {"a frame left unfinished when the sender stops",
       {{1, 0.001, 0}, {2, 0.002, 0}, {3, 0.003, 0, 1}},
       1,
       0,
       0,
       true},
      {"a paced sender that stops: no alarm",
       {{0, 0.00, 0}, {20, 0.02, 0}, {40, 0.04, 0}},
       0,
       38,
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VhCUdpBroadcastReceiver r(nullptr, 2, 4, {});
    VhCSimulationDataFrame frame;
    for (const Frame& f : c.frames) {
      const Bytes first = AnimV4(f.number, 0, 11, f.time, f.time_base, 0, 0).Floats(0, 11);
      const Bytes second = AnimV4(f.number, 12, 23, f.time, f.time_base, 0, 0).Floats(12, 23);
      if (f.halves <= 0) r.ParseDatagram(second.data(), 32 + 48, &frame, f.drops);
      if (f.halves != 0) {
        EXPECT_EQ(r.ParseDatagram(first.data(), 32 + 48, &frame, f.drops), kAccepted);
      }
      if (f.halves == 2) {
        EXPECT_EQ(r.ParseDatagram(second.data(), 32 + 48, &frame, f.drops), kCompleted);
      }
    }
    if (c.stream_ends) r.FinishStream();
    EXPECT_EQ(r.Counters().lost_frames, c.lost);
    EXPECT_EQ(r.Counters().skipped_frame_numbers, c.skipped);
    EXPECT_EQ(r.Counters().new_numberings, c.new_numberings);
  }
}

// The end of a stream: what the kernel dropped after the last frame comes with no later datagram,
// and complete frames may still wait in the socket; both are counted when the receiver closes.
// Sends frames first..last of a one-body stream, 1 ms apart, a datagram each.
void SendFrames(Sender& sender, int port, int first, int last) {
  for (int n = first; n <= last; ++n) {
    sender.Send(port, AnimV4(n, 0, 11, n * 0.001, 0, 0, 0).Floats(n, n + 11));
  }
}

// The same, each frame taken by the receiver as it comes.
void SendAndTakeFrames(VhCUdpBroadcastReceiver& r, Sender& sender, int port, int first, int last) {
  VhCSimulationDataFrame frame;
  for (int n = first; n <= last; ++n) {
    SendFrames(sender, port, n, n);
    ASSERT_EQ(r.GetSimulationData(&frame), 1) << n;
  }
}

TEST(AnimationLossCount, LossesAtTheEndAreCountedWhenTheStreamStops) {
  kt::host::ResetHost();
  std::uint64_t lost = 0, left = 0, drops = 0;
  {
    VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
    const int port = kt::FreeUdpPort();
    ASSERT_EQ(r.Open(port, ""), 1);
    r.StopReader();  // nothing takes the datagrams while they are sent
    const int small = 4096;
    ASSERT_EQ(::setsockopt(r.Socket().Handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    Sender sender;
    ASSERT_NO_FATAL_FAILURE(SendAndTakeFrames(r, sender, port, 1, 3));
    // The last 200 frames of the stream: a few wait in the socket, the kernel drops the rest.
    SendFrames(sender, port, 4, 203);
    EXPECT_EQ(r.LostFrames(), 0u) << "nothing is known before the end";
    r.FinishStream();
    lost = r.LostFrames();
    left = r.Counters().left_at_close;
    drops = r.Counters().kernel_drops;
  }
  EXPECT_GT(drops, 0u);
  EXPECT_GT(left, 0u);
  EXPECT_EQ(left + drops, 200u);
  EXPECT_EQ(lost, 200u);
  const std::string status =
      kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or("");
  EXPECT_EQ(status.rfind("200 frames lost since ", 0), 0u) << status;
  kt::host::ResetHost();
}

// At a Stop whose data steps caught up with the stream, frames still queued arrived after the
// Stop (the simulation streams until it answers the stop request): none of them is lost.
TEST(AnimationLossCount, FramesQueuedAfterTheStepsCaughtUpAreNotLost) {
  kt::host::ResetHost();
  VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
  const int port = kt::FreeUdpPort();
  ASSERT_EQ(r.Open(port, ""), 1);
  r.StopReader();
  Sender sender;
  ASSERT_NO_FATAL_FAILURE(SendAndTakeFrames(r, sender, port, 1, 3));
  SendFrames(sender, port, 4, 6);
  r.FinishStream(false);
  EXPECT_EQ(r.LostFrames(), 0u);
  EXPECT_EQ(r.Counters().left_at_close, 0u);
  EXPECT_EQ(kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or(""), "");
  kt::host::ResetHost();
}

// Frames the reader thread finished that no data step took before the end are lost, unless the
// steps had caught up with the stream (then they came after the Stop).
TEST(AnimationLossCount, FinishedFramesNotTakenAtTheEndAreLost) {
  for (const bool caught_up : {false, true}) {
    SCOPED_TRACE(caught_up ? "the steps caught up" : "the steps had not caught up");
    kt::host::ResetHost();
    VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
    const int port = kt::FreeUdpPort();
    ASSERT_EQ(r.Open(port, ""), 1);
    ASSERT_TRUE(r.AssemblingOnReaderThread());
    Sender sender;
    ASSERT_NO_FATAL_FAILURE(SendAndTakeFrames(r, sender, port, 1, 2));
    SendFrames(sender, port, 3, 7);
    r.Settle();
    ASSERT_EQ(r.FinishedFrames(), 5u);
    r.FinishStream(!caught_up);
    EXPECT_EQ(r.LostFrames(), caught_up ? 0u : 5u);
    EXPECT_EQ(r.Counters().left_at_close, caught_up ? 0u : 5u);
    EXPECT_EQ(r.FinishedFrames(), 0u);
  }
  kt::host::ResetHost();
}

TEST(AnimationReceiver, LostFramesAreToldInTheLogAndTheStatus) {
  kt::host::ResetHost();
  const kt::LogLevel level = kt::GetLogLevel();
  kt::SetLogLevel(kt::LogLevel::kInfo);
  kt::FakeClock clock(1577836800.0 + 14 * 3600 + 30 * 60 + 5);
  kt::ScopedClock scoped(clock);
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  const int sink = kt::AddLogSink([&](kt::LogLevel level, std::string_view, std::string_view text) {
    if (level == kt::LogLevel::kWarning && text.find("lost") != std::string_view::npos)
      warnings.emplace_back(text);
    if (level == kt::LogLevel::kInfo && text.find("skipped") != std::string_view::npos)
      notes.emplace_back(text);
  });
  const auto status = [] {
    return kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or("(none)");
  };
  {
    VhCUdpBroadcastReceiver r(nullptr, 1, 4, {});
    ASSERT_EQ(r.Open(kt::FreeUdpPort(), ""), 1);
    VhCSimulationDataFrame frame;
    std::uint32_t drops = 0;
    // Frames with the kernel's drop count; a frame is one datagram here.
    const auto deliver = [&](std::vector<int> numbers) {
      for (int n : numbers) {
        r.ParseDatagram(AnimV4(n, 0, 11, n * 0.001, 0, 0, 0).Floats(0, 11).data(), 32 + 48, &frame,
                        drops);
      }
      r.GetSimulationData(&frame);  // the data step: nothing waits in the socket
    };
    deliver({1, 2, 3});
    EXPECT_EQ(status(), "(none)");
    EXPECT_TRUE(warnings.empty());
    deliver({23, 43});  // numbers skipped without drops: told apart, once, no alarm
    EXPECT_EQ(status(), "(none)");
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(r.SkippedFrameNumbers(), 38u);
    drops = 2;
    deliver({46});  // 44 and 45 dropped by the kernel
    EXPECT_EQ(status(), "2 frames lost since 14:30:05");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("2 frames lost since 14:30:05"), std::string::npos) << warnings[0];
    clock.Advance(0.5);
    drops = 4;
    deliver({49});  // within the second: counted, told later
    EXPECT_EQ(r.LostFrames(), 4u);
    EXPECT_EQ(warnings.size(), 1u);
    clock.Advance(0.6);
    drops = 5;
    deliver({52});
    EXPECT_EQ(status(), "5 frames lost since 14:30:05");
    EXPECT_EQ(warnings.size(), 2u);
    drops = 6;
    deliver({54});  // within the second again
    EXPECT_EQ(r.LostFrames(), 6u);
    EXPECT_EQ(warnings.size(), 2u);
  }
  // The end of the stream tells the last count at once.
  EXPECT_EQ(warnings.size(), 3u);
  EXPECT_EQ(status(), "6 frames lost since 14:30:05");
  kt::RemoveLogSink(sink);
  kt::SetLogLevel(level);
  kt::host::ResetHost();
}

// Datagrams of the stream keep coming but no frame completes (lost and swapped datagrams): after
// a second the frames begun are told as lost, with one warning; the end counts them for good.
TEST(AnimationReceiver, AStreamThatDeliversNoWholeFrameIsToldAsLosingFrames) {
  kt::host::ResetHost();
  kt::FakeClock clock(1577836800.0 + 9 * 3600);
  kt::ScopedClock scoped(clock);
  std::vector<std::string> warnings;
  const int sink = kt::AddLogSink([&](kt::LogLevel level, std::string_view, std::string_view text) {
    if (level == kt::LogLevel::kWarning && text.find("frame") != std::string_view::npos) {
      warnings.emplace_back(text);
    }
  });
  const auto status = [] {
    return kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or("");
  };
  {
    VhCUdpBroadcastReceiver r(nullptr, 2, 4, {});
    ASSERT_EQ(r.Open(kt::FreeUdpPort(), ""), 1);
    VhCSimulationDataFrame frame;
    const auto half = [&](int number, int first, int last) {
      r.ParseDatagram(
          AnimV4(number, first, last, number * 0.001, 0, 0, 0).Floats(first, last).data(), 32 + 48,
          &frame, 0);
    };
    half(1, 0, 11);
    half(1, 12, 23);                 // frame 1 whole
    for (int n = 2; n <= 11; ++n) {  // the second half first: no frame completes
      half(n, 12, 23);
      half(n, 0, 11);
    }
    r.GetSimulationData(&frame);
    EXPECT_EQ(status(), "") << "not yet: a second has not passed";
    clock.Advance(1.5);
    r.GetSimulationData(&frame);
    EXPECT_EQ(status(), "10 frames lost since 09:00:01");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("no frame came whole"), std::string::npos) << warnings[0];
    r.FinishStream();
    EXPECT_EQ(r.LostFrames(), 10u);
  }
  EXPECT_EQ(status(), "10 frames lost since 09:00:01");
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
