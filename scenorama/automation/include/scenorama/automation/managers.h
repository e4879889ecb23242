// The managers the component object hands out to automation clients: the simulation manager
// (start, stop and state of the simulation data controller).
#pragma once

#include "kt/com/object.h"
#include "kt/host/automation_objects.h"

class VhIKtSimulationManagerImpl final
    : public kt::com::Object<VhIKtSimulationManagerImpl, IKtSimulationManager, ISupportErrorInfo> {
 public:
  HRESULT Start(VARIANT_BOOL* running) override;
  HRESULT Stop(VARIANT_BOOL* stopped) override;
  HRESULT IsRunning(VARIANT_BOOL* running) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtSimulationManager::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtSimulationManagerImpl>& DispatchMembers();
};
