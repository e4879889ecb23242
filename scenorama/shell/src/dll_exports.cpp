// The exports of the component library.
#include "kt/com/registry.h"
#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/scene.h"
#include "scenorama/shell/automation_install.h"
#include "scenorama/shell/scenorama_impl.h"
#include "scenorama/ui/dialogs/install.h"
#include "scenorama/ui/views/child_frame.h"

namespace {
// Every scene document of the component gets its scene object tree with the component's kinds.
const bool g_sceneFactoryInstalled = [] {
  scenorama::scene::InstallComponentSceneKinds();
  scenorama::scene::InstallSceneFactory();
  // The scene window's child frame and the views' scene kinds.
  scenorama::ui::InstallViews();
  // The property dialogs join the views' scene UI port and the view items.
  scenorama::ui::InstallPropertyDialogs();
  // The component object's automation managers and the property-grid provider.
  scenorama::shell::InstallAutomation();
  return true;
}();
}  // namespace

KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  const HRESULT hr = ScenoramaAutomationGetClassObject(clsid, iid, object);
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  return ScenoramaGetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() { return ScenoramaCanUnloadNow(); }
