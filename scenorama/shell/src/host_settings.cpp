/*
 * Reads and writes named settings of the host through one shared IHostSettings pointer.
 * ConnectHostSettings fetches it from the service registry and ReleaseHostSettings lets it go; in
 * between, the accessors use it. While it is not connected, reads give false or 0 and writes do
 * nothing.
 */
#include "scenorama/shell/host_settings.h"

#include "kt/com/error.h"
#include "kt/com/ptr.h"

namespace {
kt::com::ComPtr<IHostSettings>& Settings() {
  // Never deleted, so no destructor releases the host's object at process exit;
  // ReleaseHostSettings has to do it.
  static auto* settings = new kt::com::ComPtr<IHostSettings>;
  return *settings;
}
}  // namespace

void ConnectHostSettings(IServiceRegistry* registry) {
  if (registry == nullptr) return;
  kt::com::ComPtr<IUnknown> service;
  kt::com::Check(registry->GetService(IHostSettings::kIid, service.Put()), IServiceRegistry::kIid);
  // Dropped first, so a failed query leaves no earlier connection behind.
  Settings().Reset();
  const HRESULT hr = service.As(&Settings());
  // A host service without this interface is accepted and simply leaves the settings unconnected.
  if (hr == E_NOINTERFACE) return;
  kt::com::Check(hr, IHostSettings::kIid);
}

void ReleaseHostSettings() { Settings().Reset(); }

bool IsHostSettingsConnected() { return static_cast<bool>(Settings()); }

bool HasHostSetting(const std::string& name) {
  if (!Settings()) return false;
  kt::com::Variant value;
  kt::com::Check(Settings()->GetValue(name, &value), IHostSettings::kIid);
  return value.vt() != VT_EMPTY;
}

std::int32_t GetHostSettingInt(const std::string& name) {
  if (!Settings()) return 0;
  kt::com::Variant value;
  kt::com::Check(Settings()->GetValue(name, &value), IHostSettings::kIid);
  kt::com::Variant converted;
  // A value that cannot be converted reads as 0, like a missing connection; HasHostSetting tells
  // whether a value is there.
  if (FAILED(value.ChangeType(VT_I4, &converted))) return 0;
  return converted.AsI4();
}

void SetHostSetting(const std::string& name, const kt::com::Variant& value) {
  if (!Settings()) return;
  kt::com::Check(Settings()->SetValue(name, value), IHostSettings::kIid);
}
