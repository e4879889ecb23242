#include "scenorama/routing/app_services.h"

#include "kt/host/host.h"

namespace scenorama::routing {

namespace {
AppServices* g_services = nullptr;
}  // namespace

void AppServices::SetApplicationVariable(const std::string& name, const std::string& value) {
  kt::host::ApplicationVariables::Instance().Set(name, value);
}

AppServices& GetAppServices() {
  static auto* defaults = new AppServices;
  return g_services != nullptr ? *g_services : *defaults;
}

void SetAppServices(AppServices* services) {
  g_services = services;
  scenorama::scene::SetSceneHost(services);
}

bool IsAppServicesInstalled() { return g_services != nullptr; }

}  // namespace scenorama::routing
