// The impairment relay itself: the parser of impairment settings, and a seeded run that is the
// same every time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "kt/impair/udp_impair.h"

namespace kt::impair {
namespace {

// Each rejected spec fails for its own reason: a probability above 1, a value that is no number,
// an unknown name, a name with no value, a negative seed.
TEST(ImpairSpec, ParsesNamesAndRejectsBadValues) {
  ImpairSettings s;
  std::string error;
  ASSERT_TRUE(ParseImpairSpec("loss=0.25,seed=7,flood_count=3,reorder_depth=2", &s, &error));
  EXPECT_EQ(s.loss, 0.25);
  EXPECT_EQ(s.seed, 7u);
  EXPECT_EQ(s.flood_count, 3);
  EXPECT_EQ(s.reorder_depth, 2);
  const char* bad[] = {"loss=2", "loss=x", "jitter=0.1", "loss", "seed=-1"};
  for (const char* spec : bad) {
    EXPECT_FALSE(ParseImpairSpec(spec, &s, &error)) << spec;
    EXPECT_FALSE(error.empty());
  }
}

// Sends count datagrams of 100 bytes through a relay with the settings; what the target got.
std::vector<std::vector<std::uint8_t>> Relay(const ImpairSettings& settings, int count) {
  // Non-blocking, so that the receive loop below ends with -1 once the queue is empty instead of
  // waiting forever.
  const int target = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0, so bind picks a free one and getsockname reads it back for the relay.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(target, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(target, reinterpret_cast<sockaddr*>(&a), &length);
  UdpImpairRelay relay(settings);
  EXPECT_TRUE(relay.Open(ntohs(a.sin_port)));
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = a;
  to.sin_port = htons(static_cast<std::uint16_t>(relay.ListenPort()));
  for (int i = 0; i < count; ++i) {
    // The fill byte identifies the datagram, unambiguously for up to 256 of them.
    std::vector<std::uint8_t> d(100, static_cast<std::uint8_t>(i));
    ::sendto(sender, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    relay.Pump();
  }
  // Datagrams still held back for reordering must go out before the target is read.
  relay.Flush();
  std::vector<std::vector<std::uint8_t>> got;
  std::vector<std::uint8_t> buffer(65536);
  ssize_t n;
  // A zero-length datagram returns 0 and is kept as an empty vector; only a negative result ends
  // the loop.
  while ((n = ::recv(target, buffer.data(), buffer.size(), 0)) >= 0) {
    got.emplace_back(buffer.begin(), buffer.begin() + n);
  }
  ::close(sender);
  ::close(target);
  return got;
}

TEST(UdpImpairRelay, CleanRelayForwardsEverythingInOrder) {
  const auto got = Relay(ImpairSettings{}, 50);
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)][0], i);
}

TEST(UdpImpairRelay, SameSeedSameImpairments) {
  ImpairSettings s;
  s.seed = 42;
  s.loss = 0.2;
  s.duplicate = 0.2;
  s.reorder = 0.2;
  s.truncate = 0.1;
  s.zero_length = 0.1;
  const auto first = Relay(s, 200);
  const auto second = Relay(s, 200);
  EXPECT_EQ(first, second);
  // Two equal runs could also come from a relay that impairs nothing. Loss and duplication pull
  // the count in opposite directions, so this check rests on the fixed seed.
  EXPECT_NE(first.size(), 200u);
}

}  // namespace
}  // namespace kt::impair
