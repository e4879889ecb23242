// The managers the component object hands out to automation clients: the simulation manager
// (start, stop and state of the simulation data controller), the scene manager (reload, requests
// to the host) and the visualisation manager (the object managers of the scene that was open
// when it was created, and the frame rate).
#pragma once

#include "kt/com/object.h"
#include "kt/host/automation_objects.h"
#include "scenorama/automation/object_managers.h"

class VhCScene3D;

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

class VhIKtSceneManagerImpl final
    : public kt::com::Object<VhIKtSceneManagerImpl, IKtSceneManager, ISupportErrorInfo> {
 public:
  // The application reloads the active experiment's scene; S_OK.
  HRESULT ReloadScene() override;
  // The host's service registry (created and run anew) gives the scene request service, which
  // takes the text; its HRESULT is returned. A registry that cannot be created or run answers
  // with that failure; a service without the interface takes nothing (S_OK); a COM error on the
  // way is logged and its HRESULT returned.
  HRESULT SendSceneRequest(const BSTR& text) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtSceneManager::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtSceneManagerImpl>& DispatchMembers();
};

class VhIKtVisualizationManagerImpl final
    : public kt::com::Object<VhIKtVisualizationManagerImpl, IKtVisualizationManager,
                             ISupportErrorInfo> {
 public:
  // Creates the object managers when the open scene document holds a scene; always S_OK.
  HRESULT FinalConstruct();
  // Creates the object managers serving the scene's static bodies and movable-body group 0.
  void BindScene(VhCScene3D* scene);

  HRESULT get_MovableObjects(IKtMovableObjectManager** manager) override;
  HRESULT get_StaticObjects(IKtStaticObjectManager** manager) override;
  HRESULT get_FrameRate(double* rate) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtVisualizationManager::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtVisualizationManagerImpl>& DispatchMembers();

 private:
  kt::com::ComPtr<VhIKtStaticObjectManagerImpl> m_staticObjects;
  kt::com::ComPtr<VhIKtMovableObjectManagerImpl> m_movableObjects;
};
