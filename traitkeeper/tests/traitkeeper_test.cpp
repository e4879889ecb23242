/*
 * Drives the component the way a host does: look up the class by ProgID, create the object, call
 * the life-cycle steps in order and watch the service registry. PublishedModel stands for another
 * component that looks for the attribute model, so comparing its answers before and after a step
 * shows whether the model was published, replaced or withdrawn. The fixture registers the host
 * classes and resets the host before each test. The last test instead breaks the model's class
 * entry to check that a creation error reaches the caller.
 */
#include "traitkeeper/traitkeeper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/dynlib.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/interfaces.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

// The host's main frame as the component sees it.
struct IHostMainFrame : IUnknown {
  static constexpr IID kIid = traitkeeper::kIidHostMainFrame;
};
class FakeFrame final : public kt::com::Object<FakeFrame, IHostMainFrame> {};

// Makes a fresh registry object on each call and asks it for the model by interface id. An empty
// pointer comes back when any step fails, which the tests read as "nothing published".
ComPtr<IAttributeModel> PublishedModel() {
  ComPtr<IServiceRegistry> registry;
  if (FAILED(registry.CreateInstance(kt::host::CLSID_ServiceRegistry))) return {};
  ComPtr<IUnknown> service;
  if (FAILED(registry->GetService(IAttributeModel::kIid, service.Put()))) return {};
  return service.As<IAttributeModel>();
}

class TraitkeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::RegisterHostClasses();
    kt::host::ResetHost();
  }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns one. The caller must therefore check the pointer itself before using it.
  ComPtr<IUnknown> CreateByProgId() {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(traitkeeper::kProgId, &clsid), S_OK)
        << kt::com::ClassRegistry::Instance().LastLoadError();
    EXPECT_EQ(clsid, traitkeeper::kClsidTraitkeeper);
    ComPtr<IUnknown> component;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, component.PutVoid()),
              S_OK)
        << kt::com::ClassRegistry::Instance().LastLoadError();
    return component;
  }
};

TEST_F(TraitkeeperTest, HostLoadsItByProgIdAndASecondComponentFindsTheModel) {
  auto component = CreateByProgId();
  ASSERT_TRUE(component);
  CLSID versioned;
  ASSERT_EQ(CLSIDFromProgID(traitkeeper::kProgIdVersioned, &versioned), S_OK);
  EXPECT_EQ(versioned, traitkeeper::kClsidTraitkeeper);

  auto named = component.As<ITraitkeeper>();
  ASSERT_TRUE(named);
  std::string name;
  EXPECT_EQ(named->get_Name(&name), S_OK);
  EXPECT_EQ(name, "Traitkeeper");
  EXPECT_EQ(named->get_Name(nullptr), E_POINTER);
  auto errors = component.As<ISupportErrorInfo>();
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ITraitkeeper::kIid), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IUnknown::kIid), S_FALSE);
  DISPID id = 0;
  // The dispatch table spells the member "Name", so this lookup also checks that case is ignored.
  ASSERT_EQ(named->GetIDsOfNames("name", &id), S_OK);
  Variant result;
  ASSERT_EQ(named->Invoke(id, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result, Variant("Traitkeeper"));

  // The host's start-up sequence.
  auto init = component.As<IKernelComponentInitialize>();
  auto init2 = component.As<IKernelComponentInitialize2>();
  auto fini = component.As<IKernelComponentFinalize>();
  ASSERT_TRUE(init && init2 && fini);
  auto frame = FakeFrame::Create();
  ASSERT_EQ(init->Connect(frame->GetUnknown(), Variant()), S_OK);
  std::string path;
  // The component has no resource library: a name that loads none, and a non-text, give S_FALSE.
  EXPECT_EQ(init->GetResourcePath(Variant(), Variant("NoSuchResources.dll"), &path), S_FALSE);
  EXPECT_EQ(init->GetResourcePath(Variant(), Variant(std::int32_t{1}), &path), S_FALSE);
  // Creating and connecting the component is not enough to publish its model; that happens in
  // ConnectToOtherComponents on the next line.
  EXPECT_FALSE(PublishedModel());
  ASSERT_EQ(init->ConnectToOtherComponents(), S_OK);
  EXPECT_EQ(init->InsertGUIElements(), S_OK);
  EXPECT_EQ(init->StartupCompleted(), S_OK);
  EXPECT_EQ(init2->FinalizeInitialization(), S_OK);

  // A second component (the visualisation) fetches the model and works with it.
  auto model = PublishedModel();
  ASSERT_TRUE(model);
  // Held until after the shutdown steps, so the same model can still be asked for its state once
  // the registry has let go of it.
  auto connection = model.As<IAttributeModelConnection>();
  EXPECT_EQ(connection->IsConnected(), S_OK);
  std::string key;
  model->NewObjectId(7, &key);
  ComPtr<IModelObject> body;
  // The new object gets its generated key here and is filed under the separate name "car" in the
  // next step, which is the name GetObject looks for.
  ASSERT_EQ(model->CreateObject(key, body.Put()), S_OK);
  ASSERT_EQ(model->AddObject("car", body.Get()), S_OK);
  ComPtr<IModelObject> found;
  EXPECT_EQ(model->GetObject("car", found.Put()), S_OK);

  // Shutdown: the model is disconnected and withdrawn from the registry.
  VARIANT_BOOL allowed = VARIANT_FALSE, flag = VARIANT_FALSE;
  // The flag starts as VARIANT_FALSE, so the VARIANT_TRUE expected below can only come from the
  // call.
  EXPECT_EQ(fini->ShutDownRequest(&allowed), S_OK);
  EXPECT_EQ(allowed, VARIANT_TRUE);
  EXPECT_EQ(fini->StartShutdown(&flag), S_OK);
  EXPECT_EQ(fini->RemoveNonPersistentGUIElements(), S_OK);
  EXPECT_EQ(fini->RemoveGUIElements(), S_OK);
  EXPECT_EQ(fini->RemoveComponentConnections(), S_OK);
  // The pointer taken before shutdown keeps the model alive; it must now report itself
  // disconnected, and not merely be missing from the registry.
  EXPECT_EQ(connection->IsConnected(), S_FALSE);
  EXPECT_FALSE(PublishedModel());
  EXPECT_EQ(fini->Disconnect(), S_OK);
  EXPECT_EQ(fini->RemoveComponentConnections(), S_OK);  // again: nothing breaks
}

TEST_F(TraitkeeperTest, WithdrawingLeavesAServiceThatAnotherComponentRegistered) {
  auto component = CreateByProgId();
  ASSERT_TRUE(component);
  auto init = component.As<IKernelComponentInitialize>();
  auto frame =
      kt::com::ComPtr<IUnknown>(kt::com::ComPtr<FakeFrame>(FakeFrame::Create())->GetUnknown());
  ASSERT_EQ(init->Connect(frame.Get(), Variant()), S_OK);
  ASSERT_EQ(init->ConnectToOtherComponents(), S_OK);
  // Another model replaces the published one.
  ComPtr<IAttributeModel> other;
  // Made straight from the model's class, so the component under test knows nothing of this
  // instance.
  ASSERT_EQ(other.CreateInstance(traitkeeper::kClsidAttributeModel), S_OK);
  ComPtr<IServiceRegistry> registry;
  ASSERT_EQ(registry.CreateInstance(kt::host::CLSID_ServiceRegistry), S_OK);
  // Registered under the same interface id, so it takes the place of the component's own model.
  ASSERT_EQ(registry->RegisterService(other.Get(), IAttributeModel::kIid), S_OK);
  ASSERT_EQ(component.As<IKernelComponentFinalize>()->RemoveComponentConnections(), S_OK);
  auto published = PublishedModel();
  // Withdrawal must compare the registered service with the component's own model; clearing the
  // entry by interface id alone would remove the other one and fail here.
  EXPECT_TRUE(published.IsEqualObject(other.Get()));
}

TEST_F(TraitkeeperTest, EachComponentObjectHasItsModelUntilReleased) {
  auto first = CreateByProgId();
  ASSERT_TRUE(first);
  ASSERT_EQ(first.As<IKernelComponentInitialize>()->ConnectToOtherComponents(), S_OK);
  // Kept while the second model is created. Were the first model freed, the second could land at
  // the same address and the inequality check below would prove nothing.
  auto first_model = PublishedModel();
  ASSERT_TRUE(first_model);
  auto second = CreateByProgId();
  ASSERT_TRUE(second);
  // Publishes the second model in place of the first, although the first component still exists.
  ASSERT_EQ(second.As<IKernelComponentInitialize>()->ConnectToOtherComponents(), S_OK);
  auto second_model = PublishedModel();
  ASSERT_TRUE(second_model);
  EXPECT_FALSE(second_model.IsEqualObject(first_model.Get())) << "each object made its own model";
  // Releasing the first object leaves the second's model published.
  first.Reset();
  EXPECT_TRUE(PublishedModel().IsEqualObject(second_model.Get()));
}

// Covers the same life cycle as the first test, but the host's kernel makes the calls in its own
// order instead of the test making them one by one.
TEST_F(TraitkeeperTest, TheHostsComponentKernelRunsItsLifeCycle) {
  {
    kt::kernel::ComponentHost host;
    ASSERT_EQ(host.Load(traitkeeper::kProgId), S_OK);
    ASSERT_TRUE(host.Startup());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.Errors().empty()) << host.Errors().front();
    auto model = PublishedModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model.As<IAttributeModelConnection>()->IsConnected(), S_OK);
    ASSERT_TRUE(host.RequestShutdown());
    host.Shutdown();
    EXPECT_EQ(model.As<IAttributeModelConnection>()->IsConnected(), S_FALSE);
  }
  // Checked outside the block, after the host and the local model pointer have been destroyed.
  EXPECT_FALSE(PublishedModel());
}

TEST_F(TraitkeeperTest, AModelThatCannotBeCreatedFailsTheComponentsCreation) {
  auto& registry = kt::com::ClassRegistry::Instance();
  auto info = registry.Find(traitkeeper::kClsidAttributeModel);
  // Must hold before the entry is overwritten, because the restoring object below copies its
  // module path from info.
  ASSERT_TRUE(info);
  // The model's class points at a module that does not exist, for this test only: the entry is
  // restored on every way out, so no other test depends on running before or after this one.
  struct RestoreEntry {
    kt::com::ClassRegistry& registry;
    std::string module;
    ~RestoreEntry() {
      registry.RegisterModuleClass(traitkeeper::kClsidAttributeModel, "Varnholt.AttributeModel",
                                   module);
    }
  } restore{registry, info->module.string()};
  ASSERT_EQ(registry.RegisterModuleClass(traitkeeper::kClsidAttributeModel, "-",
                                         "NoSuchAttributeModel.dll"),
            S_OK);
  ComPtr<IUnknown> component;
  // The failure starts in CreateAttributeModel, is returned by FinalConstruct and has to come out
  // of CoCreateInstance, with no half-built component left in the pointer.
  const HRESULT hr = CoCreateInstance(traitkeeper::kClsidTraitkeeper, nullptr, CLSCTX_ALL,
                                      IUnknown::kIid, component.PutVoid());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(component);
}

}  // namespace
