/*
 * Checks that texts sent through the scene request service, empty ones included, are both logged
 * by the host and passed to the listener in order, and that a host reset empties the log.
 */
#include "kt/host/scene_requests.h"

#include <gtest/gtest.h>

#include "kt/host/host.h"

namespace {

TEST(SceneRequests, TheRegisteredServiceKeepsAndLogsEveryTextUntilTheHostIsReset) {
  kt::host::ResetHost();
  std::vector<std::string> heard;
  kt::host::SetSceneRequestListener([&](const std::string& text) { heard.push_back(text); });
  auto service = kt::host::GetService<ISceneRequestService>(kt::host::SID_SceneRequestService);
  ASSERT_TRUE(service);
  EXPECT_EQ(service->SendRequest("load scene B"), S_OK);
  EXPECT_EQ(service->SendRequest(""), S_OK);
  // The listener captures the local vector by reference, so it is removed before that vector goes
  // out of scope.
  kt::host::SetSceneRequestListener({});
  EXPECT_EQ(kt::host::GetSceneRequests(), (std::vector<std::string>{"load scene B", ""}));
  EXPECT_EQ(heard, (std::vector<std::string>{"load scene B", ""}));
  kt::host::ResetHost();
  EXPECT_TRUE(kt::host::GetSceneRequests().empty());
  EXPECT_TRUE(kt::host::GetService<ISceneRequestService>(kt::host::SID_SceneRequestService))
      << "registered again after the reset";
}

}  // namespace
