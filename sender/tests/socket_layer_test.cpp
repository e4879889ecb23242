// The socket platform layer on the loopback interface, and its pacing with a fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kt/base/clock.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_platform.h"
#include "ktni/ktni_platform_w32.h"
#include "ktni/ktni_wire.h"
#include "udp_test_socket.h"

// Receives the name of each model callback as it runs. It is global, so the fixture clears it
// before each test.
extern std::vector<std::string> g_ktniCallbacks;

namespace ktni_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A request is nothing but its four-byte id, stored by the same KTNIStore the wire format uses.
Bytes RequestBytes(std::uint32_t id) {
  Bytes d(4);
  KTNIStore(d.data(), id);
  return d;
}

// Runs the real API over loopback: animation_ and replies_ stand at the receiving end of the
// frames and control replies, while requester_ plays the remote side that asks.
class SocketLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The API keeps its setup and pacing in process-wide state, so anything an earlier test left
    // open or counted has to go first.
    KTNIClose();
    KTNIResetPacing();
    KTNISetReportedSocketsVersion(0);
    g_ktniCallbacks.clear();
    ctrlReceivePort_ = UdpTestSocket::FreePort();
  }
  void TearDown() override {
    KTNIClose();
    KTNISetReportedSocketsVersion(0);
  }
  KTNISetupParameters Params() {
    // Zeroed first, so limitPackets and trackSafe are off unless a test sets them, and frames then
    // leave without pacing.
    KTNISetupParameters p{};
    p.bodyNames = "Car";
    p.numBodies = 1;
    p.ctrlOutBufferSize = 1472;
    p.ctrlInBufferSize = 64;
    p.ctrlSendPort = replies_.port();
    p.ctrlReceivePort = ctrlReceivePort_;
    p.instrumentNames = "";
    p.instrumentUnits = "";
    p.animationPort = animation_.port();
    p.animationOutBufferSize = 1472;
    // A loopback setup talks to the loopback interface whatever the remote says.
    p.remoteIp = "192.0.2.1";
    p.localIp = "127.0.0.1";
    return p;
  }
  static int SendFrame(int frame = 1) {
    // One body is 12 floats: nine of an identity matrix, then 5, 6, 7.
    float f[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    return KTNISendAnimationData(f, 12, frame, 0.1, 0);
  }

  UdpTestSocket animation_;
  UdpTestSocket replies_;
  UdpTestSocket requester_;
  int ctrlReceivePort_ = 0;
};

TEST_F(SocketLayerTest, StreamsFramesToTheLoopbackAnimationPort) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  ASSERT_GT(SendFrame(7), 0);
  const auto d = animation_.Receive(1000);
  ASSERT_TRUE(d.has_value());
  // A 32-byte header and 12 floats of 4 bytes.
  ASSERT_EQ(d->size(), 32u + 48u);
  EXPECT_EQ(KTNILoad<std::int32_t>(d->data()), 7);
  // Skips the header and the nine matrix floats (9 * 4 = 36) to reach the 5.
  EXPECT_FLOAT_EQ(KTNILoad<float>(d->data() + 32 + 36), 5.0f);
}

TEST_F(SocketLayerTest, RequestIsAnsweredInsideTheSendAndThatDatagramIsDropped) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  ASSERT_TRUE(requester_.SendTo(RequestBytes(KTNI_REQUEST_CONFIG_DATA), ctrlReceivePort_));
  // The send polls for requests first; finding one, it answers that instead of sending the frame.
  // The result is left unchecked here, as the sockets show what went out.
  SendFrame();
  EXPECT_EQ(g_ktniCallbacks, std::vector<std::string>{"config"});
  const auto reply = replies_.Receive(1000);
  ASSERT_TRUE(reply.has_value());
  // The config reply carries 4 bytes after the 36 that a stop reply consists of.
  ASSERT_EQ(reply->size(), 36u + 4u);
  EXPECT_EQ(KTNILoad<std::uint32_t>(reply->data()), KTNI_REPLY_CONFIG_DATA);
  EXPECT_EQ(reply->at(16), 0);  // the setup's track-safe flag
  EXPECT_TRUE(animation_.ReceiveAll().empty());
  // The next frame goes out again.
  SendFrame();
  EXPECT_TRUE(animation_.Receive(1000).has_value());
}

TEST_F(SocketLayerTest, PollWithZeroTimeOutReturnsAtOnce) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  // With nothing waiting the call must return 0 rather than block, since it also runs within each
  // frame's send.
  EXPECT_EQ(CtrlSocketReceive(), 0);
  ASSERT_TRUE(requester_.SendTo(RequestBytes(KTNI_REQUEST_STOP_ANIMATION), ctrlReceivePort_));
  // The result is the length of the request, here the four-byte id.
  EXPECT_EQ(CtrlSocketReceive(), 4);
  EXPECT_EQ(g_ktniCallbacks, std::vector<std::string>{"stop"});
  const auto reply = replies_.Receive(1000);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->size(), 36u);
  EXPECT_EQ(CtrlSocketReceive(), 0);
}

TEST_F(SocketLayerTest, EmptyDatagramIsNotARequestAndCostsNoDatagram) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  // UDP allows a datagram with no payload. Taking it for a request would drop the next frame.
  ASSERT_TRUE(requester_.SendTo({}, ctrlReceivePort_));
  SendFrame();
  EXPECT_TRUE(g_ktniCallbacks.empty());
  EXPECT_TRUE(animation_.Receive(1000).has_value());
}

TEST_F(SocketLayerTest, RequestsFromOtherAddressesAreDropped) {
  KTNISetupParameters p = Params();
  p.localIp = nullptr;  // any interface; replies go to the remote address
  p.remoteIp = "192.0.2.1";
  ASSERT_EQ(KTNISetup(&p), 0);
  ASSERT_TRUE(requester_.SendTo(RequestBytes(KTNI_REQUEST_CONFIG_DATA), ctrlReceivePort_));
  EXPECT_EQ(CtrlSocketReceive(), 0);
  EXPECT_TRUE(g_ktniCallbacks.empty());
}

TEST_F(SocketLayerTest, AnyLoopbackSenderIsAcceptedOnLoopback) {
  KTNISetupParameters p = Params();
  p.localIp = nullptr;
  p.remoteIp = "127.0.0.1";
  ASSERT_EQ(KTNISetup(&p), 0);
  UdpTestSocket other("127.0.0.2");
  ASSERT_TRUE(other.bound());
  ASSERT_TRUE(other.SendTo(RequestBytes(KTNI_REQUEST_START_ANIMATION), ctrlReceivePort_));
  EXPECT_EQ(CtrlSocketReceive(), 4);
  EXPECT_EQ(g_ktniCallbacks, std::vector<std::string>{"start"});
}

TEST_F(SocketLayerTest, NoRemoteAddressAcceptsAnyone) {
  KTNISetupParameters p = Params();
  p.localIp = nullptr;
  // The all-zero address switches the sender filter off.
  p.remoteIp = "0.0.0.0";
  ASSERT_EQ(KTNISetup(&p), 0);
  ASSERT_TRUE(requester_.SendTo(RequestBytes(KTNI_REQUEST_STOP_ANIMATION), ctrlReceivePort_));
  EXPECT_EQ(CtrlSocketReceive(), 4);
}

TEST_F(SocketLayerTest, CloseAndSetupAgainReopensTheSockets) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  KTNIClose();
  // A closed API reports -1, as it does before the first setup, and not the 0 of a skipped frame.
  EXPECT_EQ(SendFrame(), -1);
  EXPECT_TRUE(animation_.ReceiveAll().empty());
  ASSERT_EQ(KTNISetup(&p), 0);
  SendFrame();
  EXPECT_TRUE(animation_.Receive(1000).has_value());
}

TEST_F(SocketLayerTest, SendBeforeSetupSendsNothing) {
  EXPECT_EQ(SendFrame(), -1);
  EXPECT_EQ(KTNIStartAnimationNotify(), 0);
}

TEST_F(SocketLayerTest, OtherSocketsVersionFailsTheSetup) {
  // A non-zero value overrides the version the sockets report, and 0 removes the override. The
  // second setup shows that a failed one leaves nothing behind that blocks a retry.
  KTNISetReportedSocketsVersion(0x0202);
  const KTNISetupParameters p = Params();
  EXPECT_EQ(KTNISetup(&p), 2);
  KTNISetReportedSocketsVersion(0);
  EXPECT_EQ(KTNISetup(&p), 0);
}

TEST_F(SocketLayerTest, InvalidAddressesAndBusyPortsFailTheSetup) {
  KTNISetupParameters p = Params();
  p.localIp = "10.0.0.1";
  p.remoteIp = "not an address";
  EXPECT_EQ(KTNISetup(&p), 2);
  p = Params();
  p.localIp = "1.2.3.4.5";
  EXPECT_EQ(KTNISetup(&p), 2);
  p = Params();
  p.localIp = "10.0.0.1";
  p.remoteIp = nullptr;
  EXPECT_EQ(KTNISetup(&p), 2);
  // Holds the control receive port until the test ends, so this case must stay last: later setups
  // on that port would fail as well.
  UdpTestSocket busy("127.0.0.1", ctrlReceivePort_);
  ASSERT_TRUE(busy.bound());
  p = Params();
  EXPECT_EQ(KTNISetup(&p), 2);
}

TEST_F(SocketLayerTest, StartNotifyReportsTheSend) {
  const KTNISetupParameters p = Params();
  ASSERT_EQ(KTNISetup(&p), 0);
  // The result is 1 once the notification has gone out; without a setup it is 0.
  EXPECT_EQ(KTNIStartAnimationNotify(), 1);
  const auto reply = replies_.Receive(1000);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(KTNILoad<std::uint32_t>(reply->data()), KTNI_REPLY_START_ANIMATION);
}

TEST(SocketLayerAddresses, ValidityFollowsInetAddr) {
  EXPECT_EQ(KTNIUIsValidIP("1.2.3.4"), 1);
  EXPECT_EQ(KTNIUIsValidIP("127.0.0.1"), 1);
  // inet_addr returns the same all-ones value for this address as for an error, so the two can't
  // be told apart.
  EXPECT_EQ(KTNIUIsValidIP("255.255.255.255"), 0);
  EXPECT_EQ(KTNIUIsValidIP("abc"), 0);
  EXPECT_EQ(KTNIUIsValidIP(nullptr), 0);
}

TEST(SocketLayerAddresses, AddressListHoldsValidAddresses) {
  char* list[8] = {};
  const int n = KTNIUGetIPAdresses(list, 8);
  ASSERT_GE(n, 0);
  ASSERT_LE(n, 8);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(KTNIUIsValidIP(list[i]), 1) << list[i];
    // Each entry is a separate heap string that belongs to the caller.
    std::free(list[i]);
  }
  EXPECT_EQ(KTNIUGetIPAdresses(list, 0), 0);
}

// ---- Pacing

TEST(SocketLayerPacing, ElapsedTimeOfDayWrapsAtMidnight) {
  // Fills in the time of day only, as the date plays no part in the difference.
  auto t = [](int h, int m, int s, int ms) {
    kt::SystemTime x;
    x.hour = static_cast<std::uint16_t>(h);
    x.minute = static_cast<std::uint16_t>(m);
    x.second = static_cast<std::uint16_t>(s);
    x.milliseconds = static_cast<std::uint16_t>(ms);
    return x;
  };
  // The plain difference is 5 - 86399990 = -86399985 ms; adding a day of 86400000 ms gives 15.
  EXPECT_EQ(ElapsedMilliseconds(t(0, 0, 0, 5), t(23, 59, 59, 990)), 15);
  EXPECT_EQ(ElapsedMilliseconds(t(12, 0, 1, 0), t(11, 59, 59, 999)), 1001);
  EXPECT_EQ(ElapsedMilliseconds(t(10, 0, 0, 20), t(10, 0, 0, 0)), 20);
  EXPECT_EQ(ElapsedMilliseconds(t(10, 0, 0, 0), t(10, 0, 0, 0)), 0);
  EXPECT_EQ(ElapsedMilliseconds(t(1, 2, 3, 4), t(0, 0, 0, 0)), 3723004);
}

// Adds a clock that moves only when a test advances it or the code under test sleeps, so the
// pacing results are exact. scoped_ must stay below clock_: members are destroyed in reverse
// order, so it is gone before the clock it refers to.
class SocketPacingTest : public SocketLayerTest {
 protected:
  kt::FakeClock clock_{1577840400.5};  // 2020-01-01 01:00:00.500 UTC
  kt::ScopedClock scoped_{clock_};
};

TEST_F(SocketPacingTest, FramesEvery5MsLeaveAtMostOncePer20Ms) {
  KTNISetupParameters p = Params();
  p.limitPackets = 1;
  ASSERT_EQ(KTNISetup(&p), 0);
  int sent = 0;
  for (int i = 0; i <= 20; ++i) {
    const int r = SendFrame(i);
    if (r > 0) ++sent;
    // Frames 0, 4, 8, 12, 16 and 20 fall on multiples of 20 ms and leave; the three between each
    // pair return 0. That makes the six counted below.
    EXPECT_EQ(r > 0, i % 4 == 0) << i;
    clock_.AdvanceMilliseconds(5);
  }
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(animation_.ReceiveAll().size(), 6u);
  // Without track-safe a frame that comes too early is skipped, never waited for.
  EXPECT_EQ(clock_.SleepCalls(), 0u);
}

TEST_F(SocketPacingTest, PacingCountsAcrossMidnight) {
  KTNISetupParameters p = Params();
  p.limitPackets = 1;
  ASSERT_EQ(KTNISetup(&p), 0);
  clock_.SetUtcEpochSeconds(1577923199.990);  // 2020-01-01 23:59:59.990
  ASSERT_GT(SendFrame(), 0);
  // The clock now reads 00:00:00.005, 15 ms after the last frame, which is too early. Another 5 ms
  // completes the 20. Without the midnight wrap the elapsed time would be negative.
  clock_.AdvanceMilliseconds(15);
  EXPECT_EQ(SendFrame(), 0);
  clock_.AdvanceMilliseconds(5);
  EXPECT_GT(SendFrame(), 0);
}

TEST_F(SocketPacingTest, TrackSafeSendsEveryFrameAndWaits20MsOnAverage) {
  KTNISetupParameters p = Params();
  p.limitPackets = 1;
  p.trackSafe = 1;
  ASSERT_EQ(KTNISetup(&p), 0);
  // The test never advances the clock here; only the sleeps inside the sends do, so they account
  // for all the time that passes.
  for (int i = 0; i < 10; ++i) {
    EXPECT_GT(SendFrame(i), 0);
  }
  EXPECT_EQ(animation_.ReceiveAll().size(), 10u);
  // The first frame finds a long gap (credit 20), the second spends it, then 20 ms per frame.
  EXPECT_EQ(clock_.SleptMilliseconds(), 10u + 8u * 20u);
  EXPECT_EQ(KTNIPacingCredit(), 0);
}

TEST_F(SocketPacingTest, TrackSafeCatchesUpAfterASlowStep) {
  KTNISetupParameters p = Params();
  p.limitPackets = 1;
  p.trackSafe = 1;
  ASSERT_EQ(KTNISetup(&p), 0);
  // The first frame earns a credit of 20 and the second spends it, so the slow step starts from
  // zero.
  SendFrame();
  SendFrame();
  ASSERT_EQ(KTNIPacingCredit(), 0);
  clock_.AdvanceMilliseconds(35);
  // The clock's total already includes the sleep of the first frame, so the checks compare against
  // this value.
  const auto slept = clock_.SleptMilliseconds();
  SendFrame();  // one 10 ms sleep: 45 ms elapsed, 25 over, credit capped at 20
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 10u);
  EXPECT_EQ(KTNIPacingCredit(), 20);
  SendFrame();  // spends the credit without waiting
  EXPECT_EQ(clock_.SleptMilliseconds() - slept, 10u);
  EXPECT_EQ(KTNIPacingCredit(), 0);
  // The reply reports the setup's track-safe flag.
  EXPECT_EQ(KTNIStartAnimationNotify(), 1);
  const auto reply = replies_.Receive(1000);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at(16), 1);
}

}  // namespace
}  // namespace ktni_test
