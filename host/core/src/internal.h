// Shared between the host's service implementations.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/ptr.h"
#include "kt/host/interfaces.h"

namespace kt::host::internal {

inline constexpr const char* kLogCategory = "host";

// The host's own service objects, created once.
kt::com::ComPtr<IUnknown> CreateHostSettingsService();
kt::com::ComPtr<IUnknown> CreateHostFoldersService();
kt::com::ComPtr<IUnknown> GetUserDataService();
kt::com::ComPtr<IUnknown> GetIdleProcessingService();
kt::com::ComPtr<IUnknown> GetProgressService();
kt::com::ComPtr<IUnknown> GetModelService();
kt::com::ComPtr<IUnknown> GetRunningTrackSelectionService();
kt::com::ComPtr<IUnknown> GetSceneRequestService();

// Registers the host's services in the registry (after a reset too).
void RegisterHostServices(IServiceRegistry* registry);
// Empties the registry.
void ClearServiceRegistry();

void ResetUserData();
void ResetIdleProcessing();
void ResetProgress();
void ResetRunState();
void ResetModelService();
void ResetSceneRequests();
void RegisterIniFileClass();
void RegisterBufferSettingsClass();
void RegisterServiceRegistryClass();
// The flag and notification services; the project reset class.
void RegisterProjectServices(IServiceRegistry* registry);
void RegisterProjectResetClass();
void RegisterObjectLibraryPathsClass();

}  // namespace kt::host::internal
