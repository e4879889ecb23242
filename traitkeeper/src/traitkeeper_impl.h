// The COM class of the attribute manager component.
#pragma once

#include <atomic>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/connection.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/kernel/interfaces.h"
#include "kt/kernel/kernel.h"
#include "traitkeeper/traitkeeper.h"

class VHITraitkeeperImpl final
    : public kt::com::Object<VHITraitkeeperImpl, ITraitkeeper, IKernelComponentInitialize,
                             IKernelComponentInitialize2, IKernelComponentFinalize,
                             IConnectionPointContainer, ISupportErrorInfo> {
 public:
  VHITraitkeeperImpl();
  ~VHITraitkeeperImpl() override;

  HRESULT FinalConstruct();
  void FinalRelease();

  // ITraitkeeper
  HRESULT get_Name(BSTR* name) override;

  // The kernel interfaces, forwarded to the application object.
  HRESULT Connect(IUnknown* host, const VARIANT& parameter) override;
  HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path) override;
  HRESULT ConnectToOtherComponents() override;
  HRESULT InsertGUIElements() override;
  HRESULT StartupCompleted() override;
  HRESULT FinalizeInitialization() override;
  HRESULT ShutDownRequest(VARIANT_BOOL* allowed) override;
  HRESULT StartShutdown(VARIANT_BOOL* flag) override;
  HRESULT RemoveNonPersistentGUIElements() override;
  HRESULT RemoveGUIElements() override;
  HRESULT RemoveComponentConnections() override;
  HRESULT Disconnect() override;

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  static const kt::com::DispatchTable<VHITraitkeeperImpl>& DispatchMembers();

  // Objects of the class alive in the process (for DllCanUnloadNow).
  static std::uint32_t LiveCount() { return live_; }

 private:
  kt::kernel::VHCComponentBaseInterface kernel_;  // forwards the life cycle to the application
  kt::com::ComPtr<IAttributeModel> attribute_model_;
  kt::com::ConnectionPoints points_;
  static std::atomic<std::uint32_t> live_;
};

// The class factory's creator.
HRESULT CreateTraitkeeperInstance(IUnknown* outer, const IID& iid, void** object);
