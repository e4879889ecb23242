#include "scenorama/automation/managers.h"

#include "kt/ui/types.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/ports.h"

namespace {

constexpr std::uint32_t kStartSimulationCommand = 38714;
constexpr std::uint32_t kStopSimulationCommand = 38715;

scenorama::shell::DataControllerPort* Controller() {
  return GetScenoramaApp().GetSimulationDataController();
}

}  // namespace

HRESULT VhIKtSimulationManagerImpl::Start(VARIANT_BOOL* running) {
  if (running == nullptr) return E_POINTER;
  return kt::com::Boundary(IKtSimulationManager::kIid, [&]() -> HRESULT {
    scenorama::shell::DataControllerPort* controller = Controller();
    if (controller != nullptr) {
      controller->OnCmdMsg(kStartSimulationCommand, kt::ui::CN_COMMAND, nullptr, nullptr);
    }
    // Whether the data runs now: a missing controller or data points that did not open
    // answer false.
    *running = controller != nullptr && controller->IsRunning() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT VhIKtSimulationManagerImpl::Stop(VARIANT_BOOL* stopped) {
  if (stopped == nullptr) return E_POINTER;
  return kt::com::Boundary(IKtSimulationManager::kIid, [&]() -> HRESULT {
    scenorama::shell::DataControllerPort* controller = Controller();
    if (controller != nullptr) {
      controller->OnCmdMsg(kStopSimulationCommand, kt::ui::CN_COMMAND, nullptr, nullptr);
    }
    *stopped = controller == nullptr || !controller->IsRunning() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT VhIKtSimulationManagerImpl::IsRunning(VARIANT_BOOL* running) {
  if (running == nullptr) return E_POINTER;
  *running = GetScenoramaApp().IsSimulationDataActive() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

const kt::com::DispatchTable<VhIKtSimulationManagerImpl>&
VhIKtSimulationManagerImpl::DispatchMembers() {
  using Member = HRESULT (VhIKtSimulationManagerImpl::*)(VARIANT_BOOL*);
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
      Member member = m.member;
      t.Method(m.name, m.id,
               [member](VhIKtSimulationManagerImpl& o, const kt::com::DispatchArgs&,
                        kt::com::Variant* r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 HRESULT hr = (o.*member)(&value);
                 if (SUCCEEDED(hr)) *r = kt::com::Variant::Bool(value);
                 return hr;
               });
    }
    return t;
  }();
  return table;
}
