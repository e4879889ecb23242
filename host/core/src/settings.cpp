#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "internal.h"
#include "kt/base/dynlib.h"
#include "kt/base/text.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

void ApplyHostDefaults(std::map<std::string, kt::com::Variant>& defaults) {
  defaults.clear();
  defaults[kt::ToLower("ScenoramaFeatures.OpenGLCheckEnabled")] = kt::com::Variant(0);
  defaults[kt::ToLower("workfloorFrame.ReduceIdleTimeProcessing")] = kt::com::Variant(false);
  // The frame-rate cap of the visualisation's views (kinetra --max-fps).
  defaults[kt::ToLower("Kinetra.MaxFramesPerSecond")] = kt::com::Variant(60);
}

class HostSettings final : public kt::com::Object<HostSettings, IHostSettings> {
 public:
  HRESULT GetValue(const BSTR& name, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    *value = Settings::Instance().Get(name);
    return S_OK;
  }
  HRESULT SetValue(const BSTR& name, const VARIANT& value) override {
    if (name.empty()) return E_INVALIDARG;
    Settings::Instance().Set(name, value);
    return S_OK;
  }
};

class HostFolders final : public kt::com::Object<HostFolders, IHostFolders> {
 public:
  HRESULT get_ApplicationFolder(BSTR* folder) override {
    return Out(folder, kt::ExecutableFolder().string());
  }
  HRESULT get_ComponentFolder(BSTR* folder) override {
    return Out(folder, kt::ModuleFolderOf(reinterpret_cast<const void*>(&AnchorOfKtHost)).string());
  }
  HRESULT get_UserSettingsFolder(BSTR* folder) override {
    const char* home = std::getenv("HOME");
    const std::filesystem::path fallback = home != nullptr && *home != '\0'
                                               ? std::filesystem::path(home) / ".kinetra"
                                               : std::filesystem::temp_directory_path() / "kinetra";
    return Out(folder,
               Settings::Instance().GetString("Host.UserSettingsFolder", fallback.string()));
  }
  HRESULT get_CommonSettingsFolder(BSTR* folder) override {
    return Out(folder,
               Settings::Instance().GetString(
                   "Host.CommonSettingsFolder",
                   (std::filesystem::temp_directory_path() / "kinetra" / "common").string()));
  }
  HRESULT get_CommonGlobalSettingsFolder(BSTR* folder) override {
    return Out(folder,
               Settings::Instance().GetString(
                   "Host.CommonGlobalSettingsFolder",
                   (std::filesystem::temp_directory_path() / "kinetra" / "global").string()));
  }

 private:
  static void AnchorOfKtHost() {}
  static HRESULT Out(BSTR* out, std::string value) {
    if (out == nullptr) return E_POINTER;
    *out = std::move(value);
    return S_OK;
  }
};

}  // namespace

struct Settings::State {
  mutable std::mutex mutex;
  std::map<std::string, kt::com::Variant> values;    // by lower-case key
  std::map<std::string, kt::com::Variant> defaults;  // by lower-case key
};

Settings::Settings() : state_(new State) { ApplyHostDefaults(state_->defaults); }

Settings& Settings::Instance() {
  static Settings* settings = new Settings;  // lives until the process ends
  return *settings;
}

kt::com::Variant Settings::Get(const std::string& name) const {
  const std::string key = kt::ToLower(name);
  std::lock_guard lock(state_->mutex);
  if (auto it = state_->values.find(key); it != state_->values.end()) return it->second;
  if (auto it = state_->defaults.find(key); it != state_->defaults.end()) return it->second;
  return {};
}

void Settings::Set(const std::string& name, const kt::com::Variant& value) {
  std::lock_guard lock(state_->mutex);
  state_->values[kt::ToLower(name)] = value;
}

void Settings::Remove(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->values.erase(kt::ToLower(name));
}

bool Settings::Has(const std::string& name) const { return !Get(name).IsEmpty(); }

void Settings::SetDefault(const std::string& name, const kt::com::Variant& value) {
  std::lock_guard lock(state_->mutex);
  state_->defaults[kt::ToLower(name)] = value;
}

std::int32_t Settings::GetInt(const std::string& name, std::int32_t fallback) const {
  const kt::com::Variant v = Get(name);
  return v.IsEmpty() ? fallback : v.ToInt32(fallback);
}
double Settings::GetDouble(const std::string& name, double fallback) const {
  const kt::com::Variant v = Get(name);
  return v.IsEmpty() ? fallback : v.ToDouble(fallback);
}
std::string Settings::GetString(const std::string& name, const std::string& fallback) const {
  const kt::com::Variant v = Get(name);
  return v.IsEmpty() ? fallback : v.ToString(fallback);
}
bool Settings::GetBool(const std::string& name, bool fallback) const {
  const kt::com::Variant v = Get(name);
  return v.IsEmpty() ? fallback : v.ToBool(fallback);
}

void Settings::Reset() {
  std::lock_guard lock(state_->mutex);
  state_->values.clear();
  ApplyHostDefaults(state_->defaults);
}

ApplicationVariables& ApplicationVariables::Instance() {
  static ApplicationVariables* variables = new ApplicationVariables;
  return *variables;
}

void ApplicationVariables::Set(const std::string& name, const std::string& value) {
  values_[name] = value;
  ++writes_[name];
}

std::optional<std::string> ApplicationVariables::Get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::uint32_t ApplicationVariables::WriteCount(const std::string& name) const {
  auto it = writes_.find(name);
  return it == writes_.end() ? 0 : it->second;
}

void ApplicationVariables::Reset() {
  values_.clear();
  writes_.clear();
}

namespace internal {
kt::com::ComPtr<IUnknown> CreateHostSettingsService() {
  kt::com::ComPtr<HostSettings> service = HostSettings::Create();
  return kt::com::ComPtr<IUnknown>(service ? service->GetUnknown() : nullptr);
}
kt::com::ComPtr<IUnknown> CreateHostFoldersService() {
  kt::com::ComPtr<HostFolders> service = HostFolders::Create();
  return kt::com::ComPtr<IUnknown>(service ? service->GetUnknown() : nullptr);
}
}  // namespace internal

}  // namespace kt::host
