#include "scenorama/routing/app_services.h"

namespace scenorama::routing {

namespace {
AppServices* g_services = nullptr;
}  // namespace

AppServices& GetAppServices() {
  static auto* defaults = new AppServices;
  return g_services != nullptr ? *g_services : *defaults;
}

void SetAppServices(AppServices* services) {
  g_services = services;
  scenorama::scene::SetSceneHost(services);
}

}  // namespace scenorama::routing
