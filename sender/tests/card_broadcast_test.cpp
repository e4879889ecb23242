// Which requests the socket layer answers when it is set up on one card: requests sent to the
// card's address and broadcasts arriving on that card. The broadcast case needs two cards; it
// runs in a private network namespace (unshare -rn) with a veth pair and is skipped, with the
// reason, where namespaces are not permitted.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Runs a shell command; its exit status and what it printed.
int RunShell(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
    *output += chunk.data();
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  if (std::getenv(kInNamespace) == nullptr) {
    std::string output;
    if (RunShell("unshare -rn true", &output) != 0)
      GTEST_SKIP() << "network namespaces are not permitted here (unshare -rn): " << output;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) GTEST_SKIP() << "no path of the test";
    const int status =
        RunShell(std::string(kInNamespace) + "=1 unshare -rn '" + self + "'" +
                " --gtest_filter=CardBroadcastTest.BroadcastOnOneSideReachesASenderBoundToTheOtherSide",
            &output);
    const std::size_t skipped = output.find("[  SKIPPED ]");
    if (status == 0 && skipped != std::string::npos) GTEST_SKIP() << output;
    EXPECT_EQ(status, 0) << output;
    return;
  }
  // Inside the namespace: two cards joined by a veth pair, 10.77.0.1 (the visualisation's) and
  // 10.77.0.2 (the simulation's).
  std::string output;
  if (RunShell("ip link set lo up && ip link add ktv0 type veth peer name ktv1 && "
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
