// The ports the application object installs when it is made and when it starts: every one is
// there once the host has started the component, a missing one is named, and the application's
// start-up stops a test build when one is missing.
#include "scenorama/shell/application_ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scenorama/access/menu.h"
#include "scenorama/access/object_library.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/scene_ports.h"
#include "shell_fixture.h"

namespace scenorama::shell::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ApplicationPortsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartHost();
  }
  void TearDown() override {
    // The next test finds the ports the application installed.
    InstallMadeApplicationPorts();
    InstallStartedApplicationPorts();
    ShellTest::TearDown();
  }
};

TEST_F(ApplicationPortsTest, TheStartedApplicationHasInstalledEveryPort) {
  EXPECT_THAT(CheckApplicationPorts(), IsEmpty());
  EXPECT_TRUE(RequireApplicationPorts());
  // The application renders for itself, and its services are the scene's host.
  EXPECT_EQ(&render::GetRenderHost(), static_cast<render::RenderHost*>(&App()));
  EXPECT_EQ(&scene::GetSceneHost(), static_cast<scene::SceneHostPort*>(&routing::GetAppServices()));
  // Installing again changes nothing.
  InstallMadeApplicationPorts();
  InstallStartedApplicationPorts();
  EXPECT_THAT(CheckApplicationPorts(), IsEmpty());
}

struct MissingPort {
  const char* removed;
  std::function<void()> remove;
  std::vector<std::string> missing;
};

TEST_F(ApplicationPortsTest, AMissingPortIsNamed) {
  const std::vector<MissingPort> cases = {
      {"ObjectLibraryServiceSource",
       [] { access::SetObjectLibraryServiceSource({}); },
       {"ObjectLibraryServiceSource"}},
      {"HostFrameSource", [] { SetHostFrameSource({}); }, {"HostFrameSource"}},
      // The scene's host goes with the services.
      {"AppServices", [] { routing::SetAppServices(nullptr); }, {"AppServices", "SceneHost"}},
      {"SceneHost", [] { scene::SetSceneHost(nullptr); }, {"SceneHost"}},
      {"RenderHost", [] { render::SetRenderHost(nullptr); }, {"RenderHost"}},
      {"MessageSink", [] { render::SetMessageSink(nullptr); }, {"MessageSink"}},
      {"CameraManipulatorFactory",
       [] { render::SetCameraManipulatorFactory({}); },
       {"CameraManipulatorFactory"}},
  };
  for (const MissingPort& port : cases) {
    SCOPED_TRACE(port.removed);
    port.remove();
    EXPECT_THAT(CheckApplicationPorts(), ElementsAreArray(port.missing));
    InstallMadeApplicationPorts();
    InstallStartedApplicationPorts();
    EXPECT_THAT(CheckApplicationPorts(), IsEmpty());
  }
}

TEST_F(ApplicationPortsTest, AMissingPortStopsATestBuild) {
  EXPECT_DEATH(
      {
        render::SetRenderHost(nullptr);
        RequireApplicationPorts();
      },
      "ports not installed: RenderHost");
}

// The start-up installs its own ports again and then checks them all: a port of the constructor
// that went missing stops it.
TEST_F(ApplicationPortsTest, TheStartUpChecksThePortsOfTheMadeApplication) {
  EXPECT_DEATH(
      {
        SetHostFrameSource({});
        App().InitInstance();
      },
      "ports not installed: HostFrameSource");
  render::SetRenderHost(nullptr);
  App().InitInstance();
  EXPECT_THAT(CheckApplicationPorts(), IsEmpty());
}

}  // namespace
}  // namespace scenorama::shell::testing
