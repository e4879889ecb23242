/*
 * Keeps one process-wide pointer to the installed application services and answers with a default
 * instance while none is installed, so callers get a usable reference at any time.
 */
#include "scenorama/routing/app_services.h"

#include "kt/host/host.h"
#include "scenorama/ids.h"

namespace scenorama::routing {

namespace {
AppServices* g_services = nullptr;
}  // namespace

bool AppServices::IsMotionPlayerPaneVisible() const {
  return IsPaneVisible(scenorama::ids::str::kMotionPlayerPane);
}

bool AppServices::IsMotionDiagnosticsPaneVisible() const {
  return IsPaneVisible(scenorama::ids::str::kMotionDiagnosticsPane);
}

void AppServices::SetApplicationVariable(const std::string& name, const std::string& value) {
  kt::host::ApplicationVariables::Instance().Set(name, value);
}

AppServices& GetAppServices() {
  static auto* defaults = new AppServices;
  return g_services != nullptr ? *g_services : *defaults;
}

// The object is kept, not owned. It also becomes the scene's host, so both change together; null
// brings the defaults back for GetAppServices.
void SetAppServices(AppServices* services) {
  g_services = services;
  scenorama::scene::SetSceneHost(services);
}

bool IsAppServicesInstalled() { return g_services != nullptr; }

}  // namespace scenorama::routing
