// The component as the product wires it (InstallComponent): every port it needs is installed,
// a missing one is named (and stops a test build), and the data path's refresh of the selected
// navigator item reaches the application's tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/base/scoped_port.h"
#include "kt/ui/controls.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/shell/component_install.h"
#include "views_fixture.h"

namespace scenorama::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Follows the wiring that InstallComponent does, from the installed ports to a refresh in the
// navigator tree. SetUp installs the ports before the body of a test runs, so a test starts from a
// full set, takes ports away and looks at the answer of the check. The last test goes further: it
// wraps the navigator factory, opens the window and deletes a track to see the refresh arrive. The
// ports are reached through free setters and not through the fixture, so a removed port stays
// removed until something installs it again.
class ComponentTest : public scenorama::ui::testing::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    InstallComponent();
  }
};

TEST_F(ComponentTest, InstallComponentInstallsEveryPortTheProductNeeds) {
  EXPECT_THAT(CheckComponentPorts(), IsEmpty());
  EXPECT_TRUE(RequireComponentPorts());
  // Installing again changes nothing.
  InstallComponent();
  EXPECT_THAT(CheckComponentPorts(), IsEmpty());
}

struct MissingPort {
  const char* name;
  std::function<void()> remove;
};

TEST_F(ComponentTest, AMissingPortIsNamed) {
  const std::vector<MissingPort> cases = {
      {"SelectedItemRefresher", [] { routing::SetSelectedItemRefresher({}); }},
      {"SceneInstrumentsFactory", [] { scene::SetSceneInstrumentsFactory({}); }},
      {"NavigatorFactory", [] { routing::SetNavigatorFactory({}); }},
      {"DataControllerFactory", [] { routing::SetDataControllerFactory({}); }},
      {"SceneUiPort", [] { SetSceneUiPort(nullptr); }},
      {"SceneEditorShutdown", [] { routing::SetSceneEditorShutdown({}); }},
  };
  for (const MissingPort& missing : cases) {
    missing.remove();
    // ElementsAre wants exactly one name, so a port that dragged a second one down with it would
    // fail here too.
    EXPECT_THAT(CheckComponentPorts(), ElementsAre(missing.name));
    // The removed port has to come back before the next round; otherwise that round would find two
    // names instead of one.
    InstallComponent();
    EXPECT_THAT(CheckComponentPorts(), IsEmpty()) << missing.name;
  }
}

TEST_F(ComponentTest, AMissingPortStopsATestBuild) {
  // The block runs in a child process, so the port it clears is still installed in this one
  // afterwards.
  EXPECT_DEATH(
      {
        routing::SetSelectedItemRefresher({});
        RequireComponentPorts();
      },
      "ports not installed: SelectedItemRefresher");
}

// The application's navigator as the product makes it, counting the refreshes it is asked for.
class CountingNavigator final : public routing::NavigatorPort {
 public:
  explicit CountingNavigator(std::unique_ptr<routing::NavigatorPort> inner)
      : inner_(std::move(inner)) {}
  kt::ui::Window* CreateTreeWindow(kt::ui::Handle parent, const kt::ui::Rect& rect,
                                   std::uint32_t style, std::uint32_t id) override {
    // The cast gives null when the inner navigator makes a window that is no tree. That null is
    // also what the caller gets, and the test's check of the tree catches it.
    tree = dynamic_cast<kt::ui::TreeCtrl*>(inner_->CreateTreeWindow(parent, rect, style, id));
    return tree;
  }
  bool RefreshSelectedItem() override {
    const bool refreshed = inner_->RefreshSelectedItem();
    refreshes.push_back(refreshed);
    return refreshed;
  }
  bool IsTrackItemSelected() const override { return inner_->IsTrackItemSelected(); }

  // Static, because the application makes and owns the navigator through the factory and the test
  // holds no pointer to it. The values outlive the object, so a test has to reset them itself.
  static inline kt::ui::TreeCtrl* tree = nullptr;
  // One entry per refresh: whether an item was selected and handed to the host again.
  static inline std::vector<bool> refreshes;

 private:
  std::unique_ptr<routing::NavigatorPort> inner_;
};

TEST_F(ComponentTest, DeletingATrackRefreshesTheSelectedNavigatorItem) {
  CountingNavigator::tree = nullptr;
  CountingNavigator::refreshes.clear();
  // The lambda's capture is evaluated before the port is replaced, so it holds the product's own
  // factory. Asking for the factory inside the lambda instead would find the lambda again and
  // recurse.
  kt::ScopedPort navigator(&routing::SetNavigatorFactory, &routing::GetNavigatorFactory,
                           [product = routing::GetNavigatorFactory()] {
                             return std::make_unique<CountingNavigator>(product());
                           });
  OpenWindow();
  VhCSimulationDataController* controller = GetApplicationDataController();
  ASSERT_NE(controller, nullptr);
  auto* manager = dynamic_cast<VhCTrackManager*>(controller->GetTrackManager());
  ASSERT_NE(manager, nullptr);
  std::int32_t index = -1;
  std::int32_t error = -1;
  VhCTrack* track = manager->CreateTrack("Track 1", "", 0.0, 0, true, index, 0, 0, error);
  ASSERT_NE(track, nullptr) << "error " << error;
  ASSERT_NE(CountingNavigator::tree, nullptr);
  // A refresh reports true when an item is selected, so the root is selected first.
  ASSERT_TRUE(CountingNavigator::tree->SelectItem(CountingNavigator::tree->GetRootItem()));
  // Drops whatever the set-up and the selection recorded, so the list holds the refreshes of the
  // deletion alone.
  CountingNavigator::refreshes.clear();

  ASSERT_EQ(manager->DeleteTrack(track), 1);

  EXPECT_THAT(CountingNavigator::refreshes, ElementsAre(true));
}

}  // namespace
}  // namespace scenorama::shell::testing
