// The exports of the component library.
#include "kt/com/registry.h"
#include "scenorama/shell/scenorama_impl.h"

KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  return ScenoramaGetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() { return ScenoramaCanUnloadNow(); }
