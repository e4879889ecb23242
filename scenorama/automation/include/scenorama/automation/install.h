// Joins the automation part to the component: the component object's manager properties make
// their managers here, and the property-grid provider's class is served by the component.
#pragma once

#include "kt/com/com.h"

namespace scenorama::automation {

// Installs the manager factories in the shell and registers the provider's class in process
// (idempotent).
void InstallAutomation();
// Removes the manager factories (the provider's class stays registered).
void UninstallAutomation();

}  // namespace scenorama::automation

// The class objects of the automation part (the property-grid provider) for the component's
// DllGetClassObject; CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT ScenoramaAutomationGetClassObject(const CLSID& clsid, const IID& iid, void** object);
