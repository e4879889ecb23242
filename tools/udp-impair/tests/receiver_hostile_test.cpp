// Regression tests of the animation receiver for datagrams the impairment runs turned up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "feedcore/simulation_data_frame.h"
#include "ktni/ktni_wire.h"
#include "udp_broadcast_receiver.h"

namespace Wirefeed {
namespace {

using SimulationDataPoints::VhCSimulationDataFrame;

// A datagram of version 4 (32-byte header) or 2 (24-byte header) with count floats of value v.
std::vector<std::uint8_t> Datagram(int version, std::int32_t frame, std::int16_t first,
                                   std::int16_t last, double time_stamp, double time_base,
                                   float v) {
  const int header = version == 4 ? 32 : 24;
  const int count = last - first + 1;
  std::vector<std::uint8_t> d(static_cast<std::size_t>(header + 4 * (count > 0 ? count : 0)), 0);
  std::memcpy(d.data(), &frame, 4);
  std::memcpy(d.data() + 4, &first, 2);
  std::memcpy(d.data() + 6, &last, 2);
  std::memcpy(d.data() + 8, &time_stamp, 8);
  std::memcpy(d.data() + 16, &time_base, 8);
  for (int i = 0; i < count; ++i) std::memcpy(d.data() + header + 4 * i, &v, 4);
  return d;
}

class StrayTimeBase : public ::testing::TestWithParam<int> {};

// A datagram that passes the header checks but takes part in no frame (a fragment with first
// index 12 while nothing is being assembled) carried an enormous time base. It used to become
// the largest time base at once, so every later frame got a time near minus infinity and the
// view froze until the animation was restarted.
TEST_P(StrayTimeBase, DoesNotShiftTheTimeOfLaterFrames) {
  const int version = GetParam();
  VhCUdpBroadcastReceiver receiver(nullptr, 2, version, {});
  VhCSimulationDataFrame frame;
  auto stray = Datagram(version, 7, 12, 23, 1e300, 1e300, 1.0f);
  EXPECT_EQ(receiver.ParseDatagram(stray.data(), static_cast<int>(stray.size()), &frame),
            VhCUdpBroadcastReceiver::kRejected);
  EXPECT_EQ(receiver.GetAndClearRestart(), 0);
  auto whole = Datagram(version, 8, 0, 23, 100.5, 100.0, 2.0f);
  ASSERT_EQ(receiver.ParseDatagram(whole.data(), static_cast<int>(whole.size()), &frame),
            VhCUdpBroadcastReceiver::kCompleted);
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), 0.5);
  EXPECT_EQ(receiver.GetAndClearRestart(), 1);
  EXPECT_EQ(receiver.GetLargestTimeBase(), 100.0);
}

// A frame in two datagrams of a new time base: the restart is reported with the frame.
TEST_P(StrayTimeBase, RestartComesWithTheFirstFrameOfTheNewBase) {
  const int version = GetParam();
  VhCUdpBroadcastReceiver receiver(nullptr, 2, version, {});
  VhCSimulationDataFrame frame;
  auto a = Datagram(version, 1, 0, 11, 50.25, 50.0, 1.0f);
  auto b = Datagram(version, 1, 12, 23, 50.25, 50.0, 1.0f);
  EXPECT_EQ(receiver.ParseDatagram(a.data(), static_cast<int>(a.size()), &frame),
            VhCUdpBroadcastReceiver::kAccepted);
  ASSERT_EQ(receiver.ParseDatagram(b.data(), static_cast<int>(b.size()), &frame),
            VhCUdpBroadcastReceiver::kCompleted);
  EXPECT_EQ(receiver.GetAndClearRestart(), 1);
  EXPECT_DOUBLE_EQ(frame.GetTimestamp(), 0.25);
}

INSTANTIATE_TEST_SUITE_P(Versions, StrayTimeBase, ::testing::Values(2, 3, 4));

// A UDP port of this computer that no socket uses right now.
int FreeUdpPort() {
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(probe);
  return ntohs(a.sin_port);
}

// A sender of one-datagram frames (30 bodies, version 4) to a port of this computer.
class FrameSender {
 public:
  explicit FrameSender(int port) : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<std::uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~FrameSender() { ::close(socket_); }
  void Send(int n) {
    const auto d = Datagram(4, n, 0, 359, 1.0 + n * 0.001, 1.0, static_cast<float>(n));
    ::sendto(socket_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
  }

 private:
  int socket_;
  sockaddr_in to_{};
};

// More datagrams than the receive queues hold (the reader thread's, made small here, and the
// kernel's): the kernel's drops reach the counters with the next datagram that gets through,
// and the frames that did arrive are intact.
TEST(ReceiverCounters, KernelDropsAreCounted) {
  // The reader thread only queues datagrams here (frames are assembled by the caller): its small
  // queue fills whatever the speed of either side, and the kernel's queue overflows behind it.
  // (Assembling on the reader thread, it would keep every frame, and a slow sender, as in the
  // sanitizer build, would never overflow the kernel's queue.)
  SetFrameAssemblyOnReaderThread(false);
  SetAnimationQueueBytes(64 * 1024);
  VhCUdpBroadcastReceiver receiver(nullptr, 30, 4, {});
  SetAnimationQueueBytes(0);
  const int port = FreeUdpPort();
  const bool opened = receiver.Open(port, "") == 1;
  SetFrameAssemblyOnReaderThread(true);
  ASSERT_TRUE(opened);
  FrameSender sender(port);
  const auto send_frame = [&](int n) { sender.Send(n); };
  // Twice the largest receive buffer the socket can have been given.
  const int flood = 2 * receiver.Socket().ReceiveBufferBytes() / 1472 + 64;
  for (int n = 1; n <= flood; ++n) send_frame(n);
  VhCSimulationDataFrame frame;
  int frames = 0;
  while (receiver.GetSimulationData(&frame) == 1) ++frames;
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, flood);
  send_frame(flood + 1);
  ASSERT_EQ(receiver.GetSimulationData(&frame), 1);
  EXPECT_EQ(frame.GetSimulationData(0)->GetMatrix4x4()[0][0], static_cast<float>(flood + 1));
  EXPECT_EQ(receiver.Counters().kernel_drops, static_cast<std::uint64_t>(flood - frames))
      << "every lost datagram is reported";
}

// The simulation streams on until it answers the stop request, and on a busy machine moving the
// last frames into the buffer takes a while: what the kernel drops after the Stop came after it
// and is no loss; every frame that came before it is taken.
TEST(ReceiverCounters, WhatTheKernelDropsAfterTheStopIsNoLoss) {
  VhCUdpBroadcastReceiver receiver(nullptr, 30, 4, {});
  const int port = FreeUdpPort();
  ASSERT_EQ(receiver.Open(port, ""), 1);
  FrameSender sender(port);
  constexpr int kBefore = 10;
  for (int n = 1; n <= kBefore; ++n) sender.Send(n);
  // The reader thread assembles them (a generous deadline; it takes microseconds).
  for (int wait = 0; wait < 10000 && receiver.FinishedFrames() < kBefore; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(receiver.FinishedFrames(), static_cast<std::size_t>(kBefore));
  receiver.StopReaderAtTheEnd();
  // Twice what the socket's buffer holds: the kernel drops the rest.
  const int after = 2 * receiver.Socket().ReceiveBufferBytes() / 1472 + 64;
  for (int n = kBefore + 1; n <= kBefore + after; ++n) sender.Send(n);
  ASSERT_GT(receiver.Socket().KernelDropsNow(), 0u);
  VhCSimulationDataFrame frame;
  int taken = 0;
  while (receiver.FinishedFrames() > 0 && receiver.GetSimulationData(&frame) == 1) ++taken;
  EXPECT_EQ(taken, kBefore);
  receiver.FinishStream(false);
  EXPECT_EQ(receiver.Counters().lost_frames, 0u);
  EXPECT_EQ(receiver.Counters().frames, static_cast<std::uint64_t>(kBefore));
}

}  // namespace
}  // namespace Wirefeed
