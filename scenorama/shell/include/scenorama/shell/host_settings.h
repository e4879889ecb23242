// The host application's named settings, reached through the host settings service of the
// service registry. One process-wide reference, connected in Connect and released in
// RemoveComponentConnections. Failing host calls raise kt::com::ComError.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/variant.h"
#include "kt/host/interfaces.h"

void ConnectHostSettings(IServiceRegistry* registry);
void ReleaseHostSettings();
bool IsHostSettingsConnected();
bool HasHostSetting(const std::string& name);
std::int32_t GetHostSettingInt(const std::string& name);
void SetHostSetting(const std::string& name, const kt::com::Variant& value);
