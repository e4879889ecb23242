// The simulation manager over the component's controller: Start and Stop answer whether the data
// runs (or no longer runs) afterwards, also without a controller.
#include "scenorama/automation/managers.h"

#include "kt/com/dispatch.h"
#include "scenorama/ids.h"
#include "shell_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::shell::testing {
namespace {

TEST_F(ShellTest, SimulationManagerAnswersTheControllersStateAfterEachCommand) {
  with_controller_ = true;
  StartHost();
  ASSERT_NE(controller_, nullptr);
  auto manager = VhIKtSimulationManagerImpl::Create();

  // The command is routed but the data did not start (e.g. no data point opened).
  controller_->handled_command = ids::cmd::kStartSimulation;
  VARIANT_BOOL value = VARIANT_TRUE;
  EXPECT_EQ(manager->Start(&value), S_OK);
  EXPECT_EQ(controller_->handled, 1);
  EXPECT_EQ(value, VARIANT_FALSE);

  controller_->running = true;
  EXPECT_EQ(kt::com::InvokeByName(manager.Get(), "Start", DISPATCH_METHOD).AsVariantBool(),
            VARIANT_TRUE);
  EXPECT_EQ(kt::com::InvokeByName(manager.Get(), "IsRunning", DISPATCH_METHOD).AsVariantBool(),
            VARIANT_TRUE);

  controller_->handled_command = ids::cmd::kStopSimulation;
  EXPECT_EQ(manager->Stop(&value), S_OK);
  EXPECT_EQ(controller_->handled, 3);
  EXPECT_EQ(value, VARIANT_FALSE) << "the data still runs";
  controller_->running = false;
  EXPECT_EQ(manager->Stop(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  EXPECT_EQ(manager->IsRunning(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
  controller_->replay = true;
  EXPECT_EQ(manager->IsRunning(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE) << "a replay counts as running";
  EXPECT_EQ(manager->Start(nullptr), E_POINTER);
}

TEST_F(ShellTest, SimulationManagerWithoutControllerStartsNothing) {
  StartHost();
  auto manager = VhIKtSimulationManagerImpl::Create();
  VARIANT_BOOL value = VARIANT_TRUE;
  EXPECT_EQ(manager->Start(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
  EXPECT_EQ(manager->Stop(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  EXPECT_EQ(manager->IsRunning(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
}

}  // namespace
}  // namespace scenorama::shell::testing
