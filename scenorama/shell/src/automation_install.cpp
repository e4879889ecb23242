/*
 * Connects the automation classes to the component in two ways: as factories the shell calls for
 * the three managers, and as COM classes found by CLSID. InstallAutomation sets the manager
 * factories and registers the property grid provider, while InstallSceneEditor adds the editor's
 * class and the hook that shuts the editor down. ScenoramaAutomationGetClassObject answers class
 * requests from a table of its own and needs neither of them to have run.
 */
#include "scenorama/shell/automation_install.h"

#include "kt/com/registry.h"
#include "kt/host/scene_editor.h"
#include "scenorama/automation/managers.h"
#include "scenorama/automation/property_grid_provider.h"
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_editor_com.h"
#include "scenorama/shell/ports.h"
#include "scenorama/shell/scenorama_impl.h"

namespace {

// A new manager queried for its interface, handed out as IUnknown with that one reference.
template <typename Impl, typename Interface>
HRESULT MakeManager(IUnknown** manager) {
  // The out pointer is cleared before anything can fail, so a caller that passes a valid address
  // reads null after an error.
  if (manager == nullptr) return E_POINTER;
  *manager = nullptr;
  Interface* made = nullptr;
  const HRESULT hr = Impl::Instantiate(nullptr, Interface::kIid, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  // A success code without an object still counts as a failure here, so S_OK from this function
  // means a usable manager.
  if (made == nullptr) return E_POINTER;
  *manager = made;
  return S_OK;
}

}  // namespace

namespace scenorama::shell {

void InstallAutomation() {
  shell::SetAutomationManagerFactories(
      {&MakeManager<VhIKtSimulationManagerImpl, IKtSimulationManager>,
       &MakeManager<VhIKtSceneManagerImpl, IKtSceneManager>,
       &MakeManager<VhIKtVisualizationManagerImpl, IKtVisualizationManager>});
  kt::com::ClassRegistry::Instance().RegisterClass<VhIPropertyGridInfoProvider>(
      kt::host::CLSID_PropertyGridInfoProvider);
}

// Puts an empty set in place of the factories; the class registration is not touched here.
void UninstallAutomation() { shell::SetAutomationManagerFactories({}); }

void InstallSceneEditor() {
  AddScenoramaPartClass({kt::host::CLSID_Visualization_SceneEditor,
                         &VHIVisualization_SceneEditorImpl::Instantiate,
                         &VHIVisualization_SceneEditorImpl::LiveCount,
                         {"Scenorama.Visualization_SceneEditor"}});
  SetSceneEditorShutdown([] { VhCSceneEditor::Shutdown(); });
}

}  // namespace scenorama::shell

HRESULT ScenoramaAutomationGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  // Built on the first call and kept for later ones. It serves a single class; DllGetClassObject
  // goes on to the component's other classes when the answer is CLASS_E_CLASSNOTAVAILABLE.
  static const kt::com::ModuleClasses classes(
      {{kt::host::CLSID_PropertyGridInfoProvider, &VhIPropertyGridInfoProvider::Instantiate}});
  return classes.GetClassObject(clsid, iid, object);
}
