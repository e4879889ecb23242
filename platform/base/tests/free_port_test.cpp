#include "kt/base/free_port.h"

#include <gtest/gtest.h>

#include <set>

namespace kt {
namespace {

// A socket bound without a port gets one from the kernel's range; picked ports stay outside it,
// so such a socket can never take a port that a test has picked but not yet bound.
TEST(FreeUdpPort, PicksDistinctBindablePortsOutsideTheKernelsRange) {
  int low = 0, high = 0;
  free_port_detail::EphemeralRange(low, high);
  std::set<std::uint16_t> picked;
  for (int i = 0; i < 20; ++i) {
    const std::uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    if (low > 10000 || high < 65535) {
      EXPECT_TRUE(port < low || port > high) << port << " in " << low << "-" << high;
    }
    EXPECT_TRUE(free_port_detail::FreeEverywhere(port));
    EXPECT_TRUE(picked.insert(port).second) << "leased ports are not handed out twice";
  }
}

}  // namespace
}  // namespace kt
