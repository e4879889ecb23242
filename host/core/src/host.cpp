/*
 * Registers the host's classes and services and returns the host to its starting state. Classes
 * are registered once per process, when the library loads or at an earlier call, while services
 * are registered again on every ResetHost, after the registry and the state behind them have been
 * reset.
 */
#include "kt/host/host.h"

#include <mutex>

#include "internal.h"
#include "kt/com/registry.h"
#include "kt/host/model_service.h"
#include "kt/host/project_services.h"
#include "kt/host/scene_requests.h"

namespace kt::host {

namespace internal {

void RegisterHostServices(IServiceRegistry* registry) {
  // The returned smart pointer is a temporary that lasts until the statement ends, so the raw
  // pointer stays valid throughout the call.
  registry->RegisterService(CreateHostSettingsService().Get(), SID_HostSettings);
  registry->RegisterService(CreateHostFoldersService().Get(), SID_HostFolders);
  registry->RegisterService(GetUserDataService().Get(), SID_UserDataService);
  registry->RegisterService(GetIdleProcessingService().Get(), SID_IdleProcessingService);
  registry->RegisterService(GetProgressService().Get(), SID_ProgressService);
  registry->RegisterService(GetModelService().Get(), SID_ModelService);
  registry->RegisterService(GetRunningTrackSelectionService().Get(), SID_RunningTrackSelection);
  registry->RegisterService(GetSceneRequestService().Get(), SID_SceneRequestService);
  RegisterProjectServices(registry);
}

}  // namespace internal

void RegisterHostClasses() {
  static std::once_flag once;
  // Repeated calls do nothing, and concurrent callers wait until the first has finished.
  std::call_once(once, [] {
    internal::RegisterServiceRegistryClass();
    RegisterMessageServiceClasses();
    internal::RegisterBufferSettingsClass();
    internal::RegisterIniFileClass();
    internal::RegisterProjectResetClass();
    internal::RegisterObjectLibraryPathsClass();
  });
}

void ResetHost() {
  // Has an effect only if another static initialiser gets here before g_registered is set.
  RegisterHostClasses();
  internal::ClearServiceRegistry();
  internal::ResetUserData();
  internal::ResetIdleProcessing();
  internal::ResetProgress();
  internal::ResetRunState();
  internal::ResetModelService();
  internal::ResetSceneRequests();
  MessageLog::Instance().Reset();
  Settings::Instance().Reset();
  ApplicationVariables::Instance().Reset();
  ProjectServices::Instance().Reset();
  // Must stay after ClearServiceRegistry, or the new registrations would be cleared too.
  internal::RegisterHostServices(GetServiceRegistry().Get());
}

namespace {
// The host's classes are available as soon as the library is loaded.
const bool g_registered = [] {
  RegisterHostClasses();
  return true;
}();
}  // namespace

}  // namespace kt::host
