/*
 * Loads shared libraries by their stored module names and looks up symbols in them. Load turns the
 * name into a file name, tries the component's folder, the executable's folder and then the
 * loader's own search, and keeps the first handle that opens. The object owns that handle: moving
 * passes it on, and unloading or destroying closes it. Failures leave their reason in error_.
 */
#include "kt/base/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "kt/base/paths.h"
#include "kt/base/text.h"

namespace fs = std::filesystem;

namespace kt {

std::string SharedLibraryFileName(const std::string& module_name) {
  const std::string lower = ToLower(module_name);
  // "Render.DLL" becomes "Render.so"; a bare ".dll" and names with other endings stay as they are.
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
    return module_name.substr(0, module_name.size() - 4) + ".so";
  }
  return module_name;
}

DynamicLibrary::~DynamicLibrary() { Unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), error_(std::move(other.error_)) {
  // Without this both objects would close the same handle.
  other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

bool DynamicLibrary::Load(const std::string& module_name, const fs::path& component_folder) {
  // The former module goes first, so a failed load leaves nothing loaded.
  Unload();
  error_.clear();
  if (module_name.empty()) {
    error_ = "empty module name";
    return false;
  }
  const fs::path file = FromStoredPath(SharedLibraryFileName(module_name));
  std::vector<fs::path> candidates;
  // A name with a folder is tried only as given, without a search.
  if (file.has_parent_path()) {
    candidates.push_back(file);
  } else {
    if (!component_folder.empty()) {
      if (auto found = FindPathIgnoringCase(component_folder / file)) candidates.push_back(*found);
    }
    const fs::path exe_folder = ExecutableFolder();
    if (!exe_folder.empty() && exe_folder != component_folder) {
      if (auto found = FindPathIgnoringCase(exe_folder / file)) candidates.push_back(*found);
    }
    candidates.push_back(file);  // the loader's own search path
  }
  std::string errors;
  for (const fs::path& candidate : candidates) {
    // Clears an older error, so that the text read below belongs to this attempt.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, where the next candidate can be tried,
    // instead of at their first call.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      handle_ = handle;
      path_ = candidate;
      return true;
    }
    const char* why = dlerror();
    if (!errors.empty()) errors += "; ";
    errors += why ? why : candidate.string();
  }
  error_ = "cannot load module \"" + module_name + "\": " + errors;
  return false;
}

// Addresses obtained from Symbol must not be used after this, since the library may be unmapped.
void DynamicLibrary::Unload() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
  path_.clear();
}

void* DynamicLibrary::Symbol(const std::string& name) {
  if (!handle_) {
    error_ = "module not loaded";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name.c_str());
  if (!address) {
    const char* why = dlerror();
    error_ = "symbol \"" + name + "\" not found" + (why ? std::string(": ") + why : "");
  }
  return address;
}

fs::path ModuleFolderOf(const void* address_in_module) {
  Dl_info info{};
  if (dladdr(address_in_module, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  // Follows links to the library's real folder; if that fails, the loader's name is only made
  // absolute.
  fs::path path = fs::canonical(fs::path(info.dli_fname), ec);
  if (ec) path = fs::absolute(fs::path(info.dli_fname), ec);
  return path.parent_path();
}

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace kt
