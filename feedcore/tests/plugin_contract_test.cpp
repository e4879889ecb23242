/*
 * Loads a plugin library at run time, makes points with its exported factory and uses them through
 * the base class, then checks that an absent export gives null and an absent library false.
 */
#include <gtest/gtest.h>

#include <memory>

#include "feedcore/simulation_data_point.h"
#include "kt/base/dynlib.h"
#include "kt/host/host.h"

namespace {

using SimulationDataPoints::VhCSimulationDataPoint;
using SimulationDataPoints::VhTCreateSimulationDataPointFactory;

TEST(PluginContractTest, FactoryGivesANewPointTheCallerOwns) {
  // Declared before the points, so it outlives them even when a failed ASSERT returns from the
  // test early.
  kt::DynamicLibrary library;
  ASSERT_TRUE(library.Load("FeedcoreTestPointU.dll")) << library.LastError();
  auto factory = library.Function<VhTCreateSimulationDataPointFactory>(
      SimulationDataPoints::kSimulationDataPointFactoryName);
  ASSERT_NE(factory, nullptr) << library.LastError();
  std::unique_ptr<VhCSimulationDataPoint> a(factory());
  std::unique_ptr<VhCSimulationDataPoint> b(factory());
  ASSERT_NE(a, nullptr);
  // One shared object would be deleted twice, by a and by b.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->GetName(), "Plugged");
  EXPECT_EQ(a->GetGuiCaption(), "Plugged point");
  EXPECT_EQ(a->GetVersion(), 4);
  kt::host::ResetHost();
  a->InitializeMessageHandler(5);
  a->DestroyMessageHandler();
  a.reset();  // through the virtual destructor, while the library is loaded
  b.reset();
}

TEST(PluginContractTest, ModuleWithoutTheExportIsRecognised) {
  kt::DynamicLibrary library;
  ASSERT_TRUE(library.Load("FeedcoreTestPointU.dll"));
  EXPECT_EQ(library.Symbol("NoSuchFactory"), nullptr);
  kt::DynamicLibrary missing;
  EXPECT_FALSE(missing.Load("NoSuchPluginU.dll"));
}

}  // namespace
