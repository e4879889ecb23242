/*
 * Holds the host's settings, the application variables and the standard folder paths, and offers
 * settings and folders to components as COM services. A setting is looked up among the values set
 * at run time, then among the defaults, and last comes the caller's fallback. Folder paths are
 * worked out from the settings on each query, so a changed folder setting counts from the next
 * one. The COM objects keep no state and share the singleton.
 */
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

// Clears the map first, so a reset also drops defaults added later with SetDefault. Keys have to
// be lowered here because Get searches only for lower-case ones. Reset calls this with the mutex
// held, so it must work on the map it is given and not go through Settings.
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
    // The address of a function in this module tells ModuleFolderOf which module is meant; the
    // function itself is never called.
    return Out(folder, kt::ModuleFolderOf(reinterpret_cast<const void*>(&AnchorOfKtHost)).string());
  }
  HRESULT get_UserSettingsFolder(BSTR* folder) override {
    return Out(folder, GetHostFolderPaths().user_settings);
  }
  HRESULT get_CommonSettingsFolder(BSTR* folder) override {
    return Out(folder, GetHostFolderPaths().common_settings);
  }
  HRESULT get_CommonGlobalSettingsFolder(BSTR* folder) override {
    return Out(folder, GetHostFolderPaths().common_global_settings);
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
  // Guards both maps. It is not recursive, so code that holds it must not call another locking
  // method of Settings.
  mutable std::mutex mutex;
  std::map<std::string, kt::com::Variant> values;    // by lower-case key
  std::map<std::string, kt::com::Variant> defaults;  // by lower-case key
};

Settings::Settings() : state_(new State) { ApplyHostDefaults(state_->defaults); }

Settings& Settings::Instance() {
  static Settings* settings = new Settings;  // lives until the process ends
  return *settings;
}

// Returns a copy, so the result stays usable once the lock is gone.
kt::com::Variant Settings::Get(const std::string& name) const {
  const std::string key = kt::ToLower(name);
  std::lock_guard lock(state_->mutex);
  // An empty variant that was stored on purpose is found here and hides the default. With one set
  // for Kinetra.MaxFramesPerSecond, GetInt with fallback 30 gives 30 and not the default 60.
  if (auto it = state_->values.find(key); it != state_->values.end()) return it->second;
  if (auto it = state_->defaults.find(key); it != state_->defaults.end()) return it->second;
  return {};
}

void Settings::Set(const std::string& name, const kt::com::Variant& value) {
  std::lock_guard lock(state_->mutex);
  state_->values[kt::ToLower(name)] = value;
}

// Removes only the run-time value, so the default shows again: Kinetra.MaxFramesPerSecond set to
// 30 and then removed reads 60.
void Settings::Remove(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->values.erase(kt::ToLower(name));
}

// Also true for a name that has only a default.
bool Settings::Has(const std::string& name) const { return !Get(name).IsEmpty(); }

void Settings::SetDefault(const std::string& name, const kt::com::Variant& value) {
  std::lock_guard lock(state_->mutex);
  state_->defaults[kt::ToLower(name)] = value;
}

// The fallback counts only when neither map has a value: in a fresh store,
// GetInt("Kinetra.MaxFramesPerSecond", 25) gives 60. It is also passed on to the conversion. The
// other typed getters work the same way.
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

// With HOME=/home/u and /tmp as the temporary folder, the defaults are /home/u/.kinetra,
// /tmp/kinetra/common and /tmp/kinetra/global. Without HOME the first becomes /tmp/kinetra.
// Nothing is created here; that is left to CreateHostFolders.
HostFolderPaths GetHostFolderPaths() {
  const Settings& settings = Settings::Instance();
  // The system's folder for temporary files; "/tmp" when TMPDIR names nothing usable.
  std::error_code error;
  // The overload with an error code does not throw, so a bad TMPDIR ends in the fallback below.
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error || temp.empty()) temp = "/tmp";
  const char* home = std::getenv("HOME");
  // An empty HOME counts as missing, since joining it would give a path relative to the current
  // directory.
  const std::filesystem::path user = home != nullptr && *home != '\0'
                                         ? std::filesystem::path(home) / ".kinetra"
                                         : temp / "kinetra";
  HostFolderPaths paths;
  paths.user_settings = settings.GetString("Host.UserSettingsFolder", user.string());
  paths.common_settings =
      settings.GetString("Host.CommonSettingsFolder", (temp / "kinetra" / "common").string());
  paths.common_global_settings =
      settings.GetString("Host.CommonGlobalSettingsFolder", (temp / "kinetra" / "global").string());
  return paths;
}

// Tries all the folders and collects one message for each that fails, so the caller sees every
// problem at once. An empty result means there was none.
std::vector<std::string> CreateHostFolders() {
  const HostFolderPaths paths = GetHostFolderPaths();
  std::vector<std::string> problems;
  for (const std::string& folder :
       {paths.user_settings, paths.common_settings, paths.common_global_settings}) {
    // A folder setting may be an empty text; there is nothing to create then.
    if (folder.empty()) continue;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that exists already is fine; anything else in its place is not.
    if (error || !std::filesystem::is_directory(folder, error)) {
      // No error is set when the path exists but is not a folder, so that case gets a text of its
      // own.
      problems.push_back(
          "the folder \"" + folder + "\" cannot be created: " +
          (error ? error.message() : std::string("a file of that name is in the way")));
    }
  }
  return problems;
}

ApplicationVariables& ApplicationVariables::Instance() {
  static ApplicationVariables* variables = new ApplicationVariables;
  return *variables;
}

// Counts writes, not changes: setting the same value twice gives a count of 2. Names are
// case-sensitive here, unlike those of Settings.
void ApplicationVariables::Set(const std::string& name, const std::string& value) {
  values_[name] = value;
  ++writes_[name];
}

// Tells a variable that was never set (nullopt) from one set to an empty text.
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
  // If the object could not be created, the caller gets an empty pointer.
  return kt::com::ComPtr<IUnknown>(service ? service->GetUnknown() : nullptr);
}
kt::com::ComPtr<IUnknown> CreateHostFoldersService() {
  kt::com::ComPtr<HostFolders> service = HostFolders::Create();
  return kt::com::ComPtr<IUnknown>(service ? service->GetUnknown() : nullptr);
}
}  // namespace internal

}  // namespace kt::host
