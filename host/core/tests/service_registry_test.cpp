/*
 * Tests the host's service registry as components meet it: created by class id, yet leading to one
 * shared object. Services are stored under a GUID, and Thing is an empty object used for its
 * identity and reference count. The registry outlives a single test, so the fixture resets the
 * host before each one. The last test covers the run-state provider, which shares its state with
 * the host's free functions.
 */
#include <gtest/gtest.h>

#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;

struct IThing : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{C0FFEE00-1111-4222-8333-444455556666}");
};
class Thing final : public kt::com::Object<Thing, IThing> {};
constexpr GUID kThingService = kt::com::MakeGuid("{C0FFEE00-1111-4222-8333-444455556667}");

// The checks are EXPECT_ because a fatal ASSERT_ does a plain return and does not compile in a
// function with a result. After a failed step the function therefore still goes on to the next
// one.
ComPtr<IServiceRegistry> CreateRegistry() {
  // The way components reach it: create by class id in any server context, run, query.
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(CoCreateInstance(kt::host::CLSID_ServiceRegistry, nullptr, CLSCTX_ALL, IUnknown::kIid,
                             unknown.PutVoid()),
            S_OK);
  EXPECT_EQ(OleRun(unknown.Get()), S_OK);
  return unknown.As<IServiceRegistry>();
}

class ServiceRegistry : public ::testing::Test {
 protected:
  void SetUp() override { kt::host::ResetHost(); }
};

TEST_F(ServiceRegistry, EveryCreationGivesTheOneRegistry) {
  ComPtr<IServiceRegistry> first = CreateRegistry();
  ComPtr<IServiceRegistry> second = CreateRegistry();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first.IsEqualObject(second.Get()));
  EXPECT_TRUE(first.IsEqualObject(kt::host::GetServiceRegistry().Get()));

  // What one component registers, the other one finds.
  ComPtr<Thing> thing = Thing::Create();
  EXPECT_EQ(first->RegisterService(thing->GetUnknown(), kThingService), S_OK);
  ComPtr<IUnknown> found;
  ASSERT_EQ(second->GetService(kThingService, found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(thing->GetUnknown()));
}

TEST_F(ServiceRegistry, MissingServicesAndErrors) {
  ComPtr<IServiceRegistry> registry = CreateRegistry();
  ComPtr<IUnknown> found;
  EXPECT_EQ(registry->GetService(kThingService, found.Put()), E_NOINTERFACE);
  EXPECT_FALSE(found);
  EXPECT_EQ(registry->RegisterService(nullptr, kThingService), E_POINTER);
  EXPECT_EQ(registry->GetService(kThingService, nullptr), E_POINTER);
  // Revoking an absent service gives S_FALSE, which SUCCEEDED also accepts; a caller that must
  // know whether something was removed has to compare with S_OK.
  EXPECT_EQ(registry->RevokeService(kThingService), S_FALSE);
}

TEST_F(ServiceRegistry, RegisteringAgainReplacesAndRevokeRemoves) {
  ComPtr<IServiceRegistry> registry = CreateRegistry();
  ComPtr<Thing> a = Thing::Create();
  ComPtr<Thing> b = Thing::Create();
  registry->RegisterService(a->GetUnknown(), kThingService);
  registry->RegisterService(b->GetUnknown(), kThingService);
  // The one reference left is the local pointer's: replacing the entry released the registry's
  // hold on the first object.
  EXPECT_EQ(a->RefCount(), 1u);
  ComPtr<IUnknown> found;
  registry->GetService(kThingService, found.Put());
  EXPECT_TRUE(found.IsEqualObject(b->GetUnknown()));
  EXPECT_EQ(registry->RevokeService(kThingService), S_OK);
  EXPECT_EQ(registry->GetService(kThingService, found.Put()), E_NOINTERFACE);
}

TEST_F(ServiceRegistry, HoldsTheHostServicesAfterReset) {
  ComPtr<IServiceRegistry> registry = CreateRegistry();
  ComPtr<Thing> thing = Thing::Create();
  registry->RegisterService(thing->GetUnknown(), kThingService);
  kt::host::ResetHost();
  ComPtr<IUnknown> found;
  // The registry pointer taken before the reset still works, and what the test had added is gone.
  EXPECT_EQ(registry->GetService(kThingService, found.Put()), E_NOINTERFACE);
  EXPECT_TRUE(kt::host::GetService<IHostSettings>(kt::host::SID_HostSettings));
  EXPECT_TRUE(kt::host::GetService<IUserDataService>(kt::host::SID_UserDataService));
  EXPECT_TRUE(kt::host::GetService<IIdleProcessingService>(kt::host::SID_IdleProcessingService));
  EXPECT_TRUE(kt::host::GetService<IProgressService>(kt::host::SID_ProgressService));
  // An existing service id is not enough: the object behind it must also offer the interface asked
  // for.
  EXPECT_FALSE(kt::host::GetService<IHostSettings>(kt::host::SID_UserDataService));
}

TEST_F(ServiceRegistry, RunStateProvider) {
  ComPtr<IRunStateProvider> run_state = kt::host::GetRunStateProvider();
  std::int32_t state = -1;
  ASSERT_EQ(run_state->GetRunState(&state), S_OK);
  EXPECT_EQ(state, kt::host::kRunStateRunning);
  // Both directions are tried: the free function's change is read through the interface, then the
  // interface's change through the free function.
  kt::host::SetRunState(kt::host::kRunStateSuspended);
  run_state->GetRunState(&state);
  EXPECT_EQ(state, kt::host::kRunStateSuspended);
  run_state->SetRunState(kt::host::kRunStateRunning);
  EXPECT_EQ(kt::host::GetRunState(), kt::host::kRunStateRunning);
  EXPECT_EQ(run_state->GetRunState(nullptr), E_POINTER);
}

}  // namespace
