// The exports of the component library. The component's ports are installed on the first call
// that makes one of its objects (InstallComponent), not while the library loads.
#include "kt/com/registry.h"
#include "scenorama/shell/automation_install.h"
#include "scenorama/shell/component_install.h"
#include "scenorama/shell/scenorama_impl.h"

KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  static const bool installed = (scenorama::shell::InstallComponent(), true);
  (void)installed;
  const HRESULT hr = ScenoramaAutomationGetClassObject(clsid, iid, object);
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  return ScenoramaGetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() { return ScenoramaCanUnloadNow(); }
