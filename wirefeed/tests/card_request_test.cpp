// Which card the network point's broadcast requests leave by: the one whose address the settings
// name, whatever the routing table says. Two cards are needed, so the test runs in a private
// network namespace (unshare -rn) with two veth pairs, the simulation (the project's sender
// library) on the far side of the second one; it is skipped, with the reason, where namespaces
// are not permitted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel_network.h"
#include "kt/base/clock.h"
#include "kt/base/private_network.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/ui/window.h"
#include "ktni/ktni_api.h"
#include "sim_control_link.h"
#include "wirefeed.h"

namespace Wirefeed {
namespace {

constexpr const char* kInNamespace = "KT_CARD_REQUEST_IN_NAMESPACE";

class HostWindow : public kt::ui::Window {
 public:
  bool OnCommand(kt::ui::WParam, kt::ui::LParam) override { return true; }
};

struct RouteCase {
  const char* what;
  const char* route;  // run before the request ("" for none)
};

TEST(CardRequestTest, BroadcastRequestLeavesByTheConfiguredCard) {
  const kt::PrivateNetworkRun run = kt::RunInPrivateNetwork(
      kInNamespace, "CardRequestTest.BroadcastRequestLeavesByTheConfiguredCard");
  if (!run.inside) {
    if (run.skipped) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    return;
  }
  // Inside the namespace: the visualisation's cards 10.77.0.1 (ktv0) and 10.88.0.1 (ktv2), each
  // joined by a veth pair to a far side, 10.77.0.2 (ktv1) and 10.88.0.2 (ktv3, the simulation's).
  std::string output;
  if (kt::RunShellCommand(
          "ip link set lo up && "
          "ip link add ktv0 type veth peer name ktv1 && "
          "ip link add ktv2 type veth peer name ktv3 && "
          "ip addr add 10.77.0.1/24 dev ktv0 && ip addr add 10.77.0.2/24 dev ktv1 && "
          "ip addr add 10.88.0.1/24 dev ktv2 && ip addr add 10.88.0.2/24 dev ktv3 && "
          "for d in ktv0 ktv1 ktv2 ktv3; do ip link set $d up; done && "
          // All four cards live in this one namespace: let a card take datagrams whose
          // source is another local address, as they would come from another computer.
          "echo 1 > /proc/sys/net/ipv4/conf/all/accept_local && "
          "for d in ktv1 ktv3; do echo 1 > /proc/sys/net/ipv4/conf/$d/accept_local; "
          "echo 0 > /proc/sys/net/ipv4/conf/$d/rp_filter; done && "
          "echo 0 > /proc/sys/net/ipv4/conf/all/rp_filter",
          &output) != 0) {
    GTEST_SKIP() << "no veth pairs in the namespace (ip link): " << output;
  }
  ASSERT_TRUE(kt::WaitForCardsRunning({"ktv0", "ktv1", "ktv2", "ktv3"}));
  constexpr int kAnimationPort = 50201, kRequestPort = 50202, kReplyPort = 50203;
  // The simulation, set up on its card and answering the visualisation's card.
  KTNISetupParameters p{};
  p.bodyNames = "car|wheel";
  p.numBodies = 2;
  p.ctrlOutBufferSize = 1472;
  p.ctrlInBufferSize = 64;
  p.ctrlSendPort = kReplyPort;
  p.ctrlReceivePort = kRequestPort;
  p.instrumentNames = "";
  p.instrumentUnits = "";
  p.animationPort = kAnimationPort;
  p.animationOutBufferSize = 1472;
  p.remoteIp = "10.88.0.1";
  p.localIp = "10.88.0.2";
  ASSERT_EQ(KTNISetup(&p), 0);

  kt::FakeClock clock;  // a request that is not answered fails without waiting 5 s
  kt::ScopedClock scoped(clock);
  const RouteCase cases[] = {
      // Without a default route an unbound socket cannot send a broadcast at all.
      {"no default route", ""},
      // With one through the other card, an unbound socket's broadcast goes there.
      {"default route through the other card", "ip route add default via 10.77.0.2 dev ktv0"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.route != '\0') {
      ASSERT_EQ(kt::RunShellCommand(c.route, &output), 0) << output;
    }
    kt::host::ResetHost();
    kt::com::ComPtr<IDataPointBufferSettingsService> settings =
        kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(
        kt::host::SetNetworkSettings(kAnimationPort, kRequestPort, kReplyPort, "10.88.0.1"));
    HostWindow host;
    ASSERT_TRUE(host.Create("Varnholt_Kinetra_WndClass", "Kinetra", 0, kt::ui::Rect{}, 0));
    // The simulation steps inside the point's reply wait (its send call answers requests).
    SetReplyWaitPump([] {
      const float poses[24] = {};
      KTNISendAnimationData(poses, 24, 1, 0.0, 0.0);
    });
    {
      auto point = std::make_unique<VhCWirefeed>("Network");
      ASSERT_NE(point->GetChannel(), nullptr);
      ASSERT_NE(point->GetChannel()->GetControlLink(), nullptr);
      std::string names;
      EXPECT_EQ(point->GetBodies(&names, 1), 1);
      EXPECT_EQ(names, "car|wheel");
    }
    SetReplyWaitPump(nullptr);
    host.DestroyWindow();
  }
  KTNIClose();
  kt::host::ResetHost();
}

// A computer without a network card and without a route: the start request cannot be sent at
// all, and the start says so and why (not that the simulation refused it).
TEST(CardRequestTest, WithoutCardAndRouteTheStartSaysTheRequestCouldNotBeSent) {
  const kt::PrivateNetworkRun run =
      kt::RunInPrivateNetwork(kInNamespace, "CardRequestTest.WithoutCardAndRoute*");
  if (!run.inside) {
    if (run.skipped) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    return;
  }
  std::string output;
  ASSERT_EQ(kt::RunShellCommand("ip link set lo up", &output), 0) << output;
  kt::FakeClock clock;
  kt::ScopedClock scoped(clock);
  kt::host::ResetHost();
  ASSERT_TRUE(kt::host::PublishDataPointBufferSettings());
  ASSERT_TRUE(kt::host::SetNetworkSettings(50211, 50212, 50213, ""));  // any card: broadcast
  {
    auto point = std::make_unique<VhCWirefeed>("Network");
    ASSERT_NE(point->GetChannel(), nullptr);
    ASSERT_NE(point->GetChannel()->GetControlLink(), nullptr);
    EXPECT_EQ(point->OpenConnection(), 0);
    const VhCChannelNetwork::Failure& failure = point->GetChannel()->GetLastFailure();
    EXPECT_EQ(failure.id, kMessageNoSimulation);
    EXPECT_NE(failure.text.find("The start request could not be sent to port 50212 of every "
                                "computer on the network (the broadcast address "
                                "255.255.255.255): Network is unreachable."),
              std::string::npos)
        << failure.text;
    EXPECT_EQ(clock.SleptMilliseconds(), 0u) << "nothing was waited for";
  }
  kt::host::ResetHost();
}

}  // namespace
}  // namespace Wirefeed
