/*
 * Implements the automation managers for simulation control, scene requests and the visualization
 * entry point on top of the application's services. Starting and stopping are sent as commands to
 * the simulation data controller, and the answer is then read back from that controller's state.
 * The visualization manager looks for an open scene during its construction, creates one object
 * manager for the static and one for the movable bodies, and hands out counted references to them.
 * Each class also publishes a dispatch table whose lambdas call the same methods as the typed
 * interface and turn their out parameters into variants.
 */
#include "scenorama/automation/managers.h"

#include "kt/base/log.h"
#include "kt/com/guid.h"
#include "kt/host/interfaces.h"
#include "kt/host/scene_requests.h"
#include "kt/host/service_lookup.h"
#include "kt/ui/types.h"
#include "scenorama/ids.h"
#include "scenorama/render/render_services.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/scene.h"

namespace ids = scenorama::ids;

namespace {

constexpr const char* kLogCategory = "automation";
constexpr std::uint32_t kStartSimulationCommand = ids::cmd::kStartSimulation;
constexpr std::uint32_t kStopSimulationCommand = ids::cmd::kStopSimulation;

// Looked up anew on each call and possibly null, so both callers test it before sending a command.
scenorama::routing::DataControllerPort* Controller() {
  return scenorama::routing::GetAppServices().GetSimulationDataController();
}

}  // namespace

// S_OK does not mean that the simulation runs: without a controller the call still succeeds and
// answers VARIANT_FALSE. Callers must read the flag.
HRESULT VhIKtSimulationManagerImpl::Start(VARIANT_BOOL* running) {
  if (running == nullptr) return E_POINTER;
  return kt::com::Boundary(IKtSimulationManager::kIid, [&]() -> HRESULT {
    scenorama::routing::DataControllerPort* controller = Controller();
    if (controller != nullptr) {
      controller->OnCmdMsg(kStartSimulationCommand, kt::ui::CN_COMMAND, nullptr, nullptr);
    }
    // Whether the data runs now: a missing controller or data points that did not open
    // answer false.
    *running = controller != nullptr && controller->IsRunning() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// The flag describes the state after the command, not whether this call changed it. A missing
// controller therefore counts as stopped and gives VARIANT_TRUE, the opposite of what Start
// answers in that case.
HRESULT VhIKtSimulationManagerImpl::Stop(VARIANT_BOOL* stopped) {
  if (stopped == nullptr) return E_POINTER;
  return kt::com::Boundary(IKtSimulationManager::kIid, [&]() -> HRESULT {
    scenorama::routing::DataControllerPort* controller = Controller();
    if (controller != nullptr) {
      controller->OnCmdMsg(kStopSimulationCommand, kt::ui::CN_COMMAND, nullptr, nullptr);
    }
    *stopped = controller == nullptr || !controller->IsRunning() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Asks the application services instead of the controller, so no null test for a controller is
// needed here.
HRESULT VhIKtSimulationManagerImpl::IsRunning(VARIANT_BOOL* running) {
  if (running == nullptr) return E_POINTER;
  *running =
      scenorama::routing::GetAppServices().IsSimulationDataActive() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

const kt::com::DispatchTable<VhIKtSimulationManagerImpl>&
VhIKtSimulationManagerImpl::DispatchMembers() {
  using Member = HRESULT (VhIKtSimulationManagerImpl::*)(VARIANT_BOOL*);
  // Built on the first call and shared by all instances afterwards; the lambdas therefore take the
  // object as a parameter and must not capture one.
  static const auto table = [] {
    kt::com::DispatchTable<VhIKtSimulationManagerImpl> t;
    const struct {
      const char* name;
      DISPID id;
      Member member;
    } members[] = {{"Start", 1, &VhIKtSimulationManagerImpl::Start},
                   {"Stop", 2, &VhIKtSimulationManagerImpl::Stop},
                   {"IsRunning", 3, &VhIKtSimulationManagerImpl::IsRunning}};
    for (const auto& m : members) {
      // Copied so that the lambda captures the member pointer by value. The members array is gone
      // once the table is built, and a captured reference to its element would dangle.
      Member member = m.member;
      t.Method(m.name, m.id,
               [member](VhIKtSimulationManagerImpl& o, const kt::com::DispatchArgs&,
                        kt::com::Variant* r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 HRESULT hr = (o.*member)(&value);
                 // The result variant is written only on success, so a failed call leaves it as
                 // the caller passed it.
                 if (SUCCEEDED(hr)) *r = kt::com::Variant::Bool(value);
                 return hr;
               });
    }
    return t;
  }();
  return table;
}

// ---- VhIKtSceneManagerImpl ----

HRESULT VhIKtSceneManagerImpl::ReloadScene() {
  return kt::com::Boundary(IKtSceneManager::kIid, [] {
    scenorama::routing::GetAppServices().ReloadScene();
    return S_OK;
  });
}

// Without a request service in the host the text is dropped and the call still answers S_OK. A
// ComError raised on the way is logged as a warning and becomes the returned HRESULT; other
// exception types are not caught here.
HRESULT VhIKtSceneManagerImpl::SendSceneRequest(const BSTR& text) {
  try {
    kt::com::ComPtr<ISceneRequestService> requests =
        kt::host::GetHostService<IUnknown>(kt::host::SID_SceneRequestService)
            .As<ISceneRequestService>();
    if (!requests) return S_OK;
    return requests->SendRequest(text);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the scene request was not delivered: ") + error.what());
    return error.Error();
  }
}

const kt::com::DispatchTable<VhIKtSceneManagerImpl>& VhIKtSceneManagerImpl::DispatchMembers() {
  using Impl = VhIKtSceneManagerImpl;
  static const auto table =
      kt::com::DispatchTable<Impl>()
          .Method("ReloadScene", 1,
                  [](Impl& o, const kt::com::DispatchArgs&, kt::com::Variant*) {
                    return o.ReloadScene();
                  })
          .Method("SendSceneRequest", 2,
                  [](Impl& o, const kt::com::DispatchArgs& args, kt::com::Variant*) {
                    // The text is mandatory, so its presence is tested before argument 0 is read.
                    if (args.empty()) return DISP_E_PARAMNOTOPTIONAL;
                    const kt::com::Variant text = kt::com::DispatchArgument(args, 0, VT_BSTR);
                    return o.SendSceneRequest(text.AsBstr());
                  });
  return table;
}

// ---- VhIKtVisualizationManagerImpl ----

HRESULT VhIKtVisualizationManagerImpl::FinalConstruct() {
  // No document or no scene is not an error: construction succeeds with both object managers
  // empty, and their getters fail until BindScene is called with a scene.
  VhCScenoramaDocument* document = scenorama::routing::GetAppServices().GetSceneDocument();
  VhCScene3D* scene = document != nullptr ? VhCScene3D::FromDocument(document) : nullptr;
  if (scene != nullptr) BindScene(scene);
  return S_OK;
}

// Replaces both object managers, so objects handed out earlier keep serving the bodies they were
// given. A null scene changes nothing. The movable manager serves group 0 only.
void VhIKtVisualizationManagerImpl::BindScene(VhCScene3D* scene) {
  if (scene == nullptr) return;
  m_staticObjects = VhIKtStaticObjectManagerImpl::Create();
  if (m_staticObjects) m_staticObjects->SetBodies(scene->GetStaticBodies());
  m_movableObjects = VhIKtMovableObjectManagerImpl::Create();
  if (m_movableObjects) m_movableObjects->SetBodies(scene->GetMovableBodiesGroup(0));
}

namespace {

// Shared by both getters. The out pointer is cleared first, so it is null on failure; on success
// the caller receives its own reference and must release it. A manager that was never created
// gives DISP_E_EXCEPTION with the given text as error info.
template <typename Interface, typename Impl>
HRESULT HandOut(const kt::com::ComPtr<Impl>& kept, Interface** out, const char* missing) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!kept) {
    return kt::com::SetError(DISP_E_EXCEPTION, IKtVisualizationManager::kIid, missing,
                             kt::com::FormatGuid(kt::host::CLSID_KtVisualizationManager));
  }
  *out = kept.Get();
  (*out)->AddRef();
  return S_OK;
}

}  // namespace

HRESULT VhIKtVisualizationManagerImpl::get_MovableObjects(IKtMovableObjectManager** manager) {
  return HandOut(m_movableObjects, manager, "Movable object manager is not available.");
}

HRESULT VhIKtVisualizationManagerImpl::get_StaticObjects(IKtStaticObjectManager** manager) {
  return HandOut(m_staticObjects, manager, "Static object manager is not available.");
}

HRESULT VhIKtVisualizationManagerImpl::get_FrameRate(double* rate) {
  if (rate == nullptr) return E_POINTER;
  // Without a loaded scene there is no rate to report: S_FALSE is returned and the caller's value
  // stays untouched.
  if (!scenorama::render::GetRenderHost().IsSceneLoaded()) return S_FALSE;
  *rate = scenorama::routing::GetViewerPort().GetFrameRate();
  return S_OK;
}

const kt::com::DispatchTable<VhIKtVisualizationManagerImpl>&
VhIKtVisualizationManagerImpl::DispatchMembers() {
  using Impl = VhIKtVisualizationManagerImpl;
  static const auto table = [] {
    kt::com::DispatchTable<Impl> t;
    t.Property("MovableObjects", 1, [](Impl& o, kt::com::Variant* r) {
      IKtMovableObjectManager* manager = nullptr;
      HRESULT hr = o.get_MovableObjects(&manager);
      if (manager != nullptr) {
        *r = kt::com::Variant(static_cast<IDispatch*>(manager));
        // Gives back the reference that the getter added for this local pointer; without it each
        // read of the property would leak one.
        manager->Release();
      }
      return hr;
    });
    t.Property("StaticObjects", 2, [](Impl& o, kt::com::Variant* r) {
      IKtStaticObjectManager* manager = nullptr;
      HRESULT hr = o.get_StaticObjects(&manager);
      if (manager != nullptr) {
        *r = kt::com::Variant(static_cast<IDispatch*>(manager));
        manager->Release();
      }
      return hr;
    });
    t.Property("FrameRate", 3, [](Impl& o, kt::com::Variant* r) {
      double rate = 0.0;
      HRESULT hr = o.get_FrameRate(&rate);
      // Compares with S_OK because S_FALSE also passes SUCCEEDED; otherwise the initial 0.0 would
      // be reported as a rate when no scene is loaded.
      if (hr == S_OK) *r = rate;
      return hr;
    });
    return t;
  }();
  return table;
}
