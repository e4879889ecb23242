// A component's COM object with the kernel's life-cycle interfaces: each step the host calls
// (Connect ... Disconnect) is forwarded to the component's application object through
// VHCComponentBaseInterface, in one place for every component.
//
//   class VHIMyImpl final : public kt::kernel::ComponentObject<VHIMyImpl, IMy, ISupportErrorInfo> {
//    public:
//     VHIMyImpl() : ComponentObject(&MyApp::Instance()) {}
//     // Optional: sees each step's name and answer (a component logs the failed ones).
//     static HRESULT LifeCycleAnswer(const char* step, HRESULT hr);
//   };
//
// The listed interfaces come first (the first is the object's identity), the three life-cycle
// interfaces after them.
#pragma once

#include <string>

#include "kt/com/object.h"
#include "kt/kernel/interfaces.h"
#include "kt/kernel/kernel.h"

namespace kt::kernel {

template <typename Impl, typename... Interfaces>
class ComponentObject
    : public kt::com::Object<Impl, Interfaces..., IKernelComponentInitialize,
                             IKernelComponentInitialize2, IKernelComponentFinalize> {
 public:
  HRESULT Connect(IUnknown* host, const VARIANT& parameter) override {
    return Answer("Connect", kernel_.Connect(host, parameter));
  }
  HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path) override {
    return Answer("GetResourcePath", kernel_.GetResourcePath(first, second, path));
  }
  HRESULT ConnectToOtherComponents() override {
    return Answer("ConnectToOtherComponents", kernel_.ConnectToOtherComponents());
  }
  HRESULT InsertGUIElements() override {
    return Answer("InsertGUIElements", kernel_.InsertGUIElements());
  }
  HRESULT StartupCompleted() override {
    return Answer("StartupCompleted", kernel_.StartupCompleted());
  }
  HRESULT FinalizeInitialization() override {
    return Answer("FinalizeInitialization", kernel_.FinalizeInitialization());
  }
  HRESULT ShutDownRequest(VARIANT_BOOL* allowed) override {
    return Answer("ShutDownRequest", kernel_.ShutDownRequest(allowed));
  }
  HRESULT StartShutdown(VARIANT_BOOL* flag) override {
    return Answer("StartShutdown", kernel_.StartShutdown(flag));
  }
  HRESULT RemoveNonPersistentGUIElements() override {
    return Answer("RemoveNonPersistentGUIElements", kernel_.RemoveNonPersistentGUIElements());
  }
  HRESULT RemoveGUIElements() override {
    return Answer("RemoveGUIElements", kernel_.RemoveGUIElements());
  }
  HRESULT RemoveComponentConnections() override {
    return Answer("RemoveComponentConnections", kernel_.RemoveComponentConnections());
  }
  HRESULT Disconnect() override { return Answer("Disconnect", kernel_.Disconnect()); }

 protected:
  explicit ComponentObject(VHCComponentBaseApp* app) : kernel_(app) {}

 private:
  static HRESULT Answer(const char* step, HRESULT hr) {
    if constexpr (requires { Impl::LifeCycleAnswer(step, hr); }) {
      return Impl::LifeCycleAnswer(step, hr);
    } else {
      return hr;
    }
  }

  VHCComponentBaseInterface kernel_;
};

}  // namespace kt::kernel
