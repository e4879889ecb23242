// Which requests the socket layer answers when it is set up on one card: requests sent to the
// card's address and broadcasts arriving on that card. The broadcast case needs two cards; it
// runs in a private network namespace (unshare -rn) with a veth pair and is skipped, with the
// reason, where namespaces are not permitted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/base/private_network.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_platform.h"
#include "ktni/ktni_wire.h"
#include "udp_test_socket.h"

extern std::vector<std::string> g_ktniCallbacks;

namespace ktni_test {
namespace {

constexpr const char* kInNamespace = "KT_CARD_BROADCAST_IN_NAMESPACE";

std::vector<std::uint8_t> Request(std::uint32_t id) {
  std::vector<std::uint8_t> d(4);
  KTNIStore(d.data(), id);
  return d;
}

KTNISetupParameters Params(const char* local, const char* remote, int requestPort,
                           int replyPort, int animationPort) {
  KTNISetupParameters p{};
  p.bodyNames = "Car";
  p.numBodies = 1;
  p.ctrlOutBufferSize = 1472;
  p.ctrlInBufferSize = 64;
  p.ctrlSendPort = replyPort;
  p.ctrlReceivePort = requestPort;
  p.instrumentNames = "";
  p.instrumentUnits = "";
  p.animationPort = animationPort;
  p.animationOutBufferSize = 1472;
  p.remoteIp = remote;
  p.localIp = local;
  return p;
}

// Polls the sender a bounded number of times; the configuration replies that arrived.
int AnsweredConfigurations(const UdpTestSocket& replies) {
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    CtrlSocketReceive();
    while (auto d = replies.Receive(i < 10 ? 2 : 0)) {
      if (d->size() >= 4 && KTNILoad<std::uint32_t>(d->data()) == KTNI_REPLY_CONFIG_DATA)
        ++answered;
    }
  }
  return answered;
}

class CardBroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KTNIClose();
    g_ktniCallbacks.clear();
  }
  void TearDown() override { KTNIClose(); }
};

TEST_F(CardBroadcastTest, RequestToAnotherLocalAddressIsNotAnswered) {
  UdpTestSocket replies("127.0.0.1");
  const int requestPort = UdpTestSocket::FreePort();
  const KTNISetupParameters p =
      Params("127.0.0.1", "127.0.0.1", requestPort, replies.port(), UdpTestSocket::FreePort());
  ASSERT_EQ(KTNISetup(&p), 0);
  UdpTestSocket visualisation("127.0.0.1");
  // 127.0.0.2 is this computer too, but not the card the simulation was set up on.
  ASSERT_TRUE(visualisation.SendTo(Request(KTNI_REQUEST_CONFIG_DATA), requestPort, "127.0.0.2"));
  EXPECT_EQ(AnsweredConfigurations(replies), 0);
  ASSERT_TRUE(visualisation.SendTo(Request(KTNI_REQUEST_CONFIG_DATA), requestPort, "127.0.0.1"));
  EXPECT_EQ(AnsweredConfigurations(replies), 1);
}

TEST_F(CardBroadcastTest, BroadcastOnOneSideReachesASenderBoundToTheOtherSide) {
  const kt::PrivateNetworkRun run = kt::RunInPrivateNetwork(
      kInNamespace, "CardBroadcastTest.BroadcastOnOneSideReachesASenderBoundToTheOtherSide");
  if (!run.inside) {
    if (run.skipped) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    return;
  }
  // Inside the namespace: two cards joined by a veth pair, 10.77.0.1 (the visualisation's) and
  // 10.77.0.2 (the simulation's).
  std::string output;
  if (kt::RunShellCommand("ip link set lo up && ip link add ktv0 type veth peer name ktv1 && "
          "ip addr add 10.77.0.1/24 dev ktv0 && ip addr add 10.77.0.2/24 dev ktv1 && "
          "ip link set ktv0 up && ip link set ktv1 up && "
          // Both cards live in this one namespace: let a card take datagrams whose source is
          // another local address, as they would come from another computer.
          "echo 1 > /proc/sys/net/ipv4/conf/all/accept_local && "
          "echo 1 > /proc/sys/net/ipv4/conf/ktv1/accept_local && "
          "echo 0 > /proc/sys/net/ipv4/conf/all/rp_filter && "
          "echo 0 > /proc/sys/net/ipv4/conf/ktv1/rp_filter",
          &output) != 0) {
    GTEST_SKIP() << "no veth pair in the namespace (ip link): " << output;
  }
  ASSERT_TRUE(kt::WaitForCardsRunning({"ktv0", "ktv1"}));
  UdpTestSocket replies("10.77.0.1");
  ASSERT_TRUE(replies.bound());
  const int requestPort = 50102;
  const KTNISetupParameters p = Params("10.77.0.2", "10.77.0.1", requestPort, replies.port(), 50101);
  ASSERT_EQ(KTNISetup(&p), 0);

  // A socket bound to the visualisation's card sends its broadcasts out of that card.
  UdpTestSocket visualisation("10.77.0.1");
  const int on = 1;
  ASSERT_EQ(::setsockopt(visualisation.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)), 0);
  ASSERT_TRUE(
      visualisation.SendTo(Request(KTNI_REQUEST_CONFIG_DATA), requestPort, "255.255.255.255"));
  // Answered once: the copy the kernel loops back on the visualisation's own card is not for
  // this simulation.
  EXPECT_EQ(AnsweredConfigurations(replies), 1);
  EXPECT_EQ(g_ktniCallbacks, std::vector<std::string>{"config"});

  // The directed broadcast of the subnet is answered as well.
  ASSERT_TRUE(visualisation.SendTo(Request(KTNI_REQUEST_CONFIG_DATA), requestPort, "10.77.0.255"));
  EXPECT_EQ(AnsweredConfigurations(replies), 1);
  // A request to the other card's address is not for this simulation.
  ASSERT_TRUE(visualisation.SendTo(Request(KTNI_REQUEST_CONFIG_DATA), requestPort, "10.77.0.1"));
  EXPECT_EQ(AnsweredConfigurations(replies), 0);
  // Unicast to the simulation's card, once the visualisation knows it.
  ASSERT_TRUE(visualisation.SendTo(Request(KTNI_REQUEST_CONFIG_DATA), requestPort, "10.77.0.2"));
  EXPECT_EQ(AnsweredConfigurations(replies), 1);
}

}  // namespace
}  // namespace ktni_test
