// Joins the automation part to the component shell: the component object's manager properties
// make their managers here, the property-grid provider's class is served by the component, and
// the scene editor's class and shutdown are the shell's part classes and hooks.
#pragma once

#include "kt/com/com.h"

namespace scenorama::shell {

// Installs the manager factories in the shell and registers the provider's class in process
// (idempotent).
void InstallAutomation();
// Removes the manager factories (the provider's class stays registered).
void UninstallAutomation();
// Installs the editor into the component: the shell's scene editor class and the render
// host's editor shutdown.
void InstallSceneEditor();

}  // namespace scenorama::shell

// The class objects of the automation part (the property-grid provider) for the component's
// DllGetClassObject; CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT ScenoramaAutomationGetClassObject(const CLSID& clsid, const IID& iid, void** object);
