// Loading shared libraries by file name and finding their exports.
//
// The system names its modules as Windows does ("WirefeedU.dll"). The rule here: a module name
// "<Name>.dll" is the shared library "<Name>.so" (built without the "lib" prefix); a plain
// "<name>.so" or a path is used as it is. The component folder (where the calling library lives,
// see ComponentFolder()) is searched first, then the dynamic loader's own search path.
#pragma once

#include <filesystem>
#include <string>

namespace kt {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads a module by Windows-style module name, file name or path. Returns false and sets
  // LastError() when nothing could be loaded; never throws and never aborts.
  bool Load(const std::string& module_name, const std::filesystem::path& component_folder = {});
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

  // The address of an exported symbol, or nullptr (LastError() says why).
  void* Symbol(const std::string& name);
  template <typename Fn>
  Fn Function(const std::string& name) {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const std::filesystem::path& LoadedPath() const { return path_; }
  const std::string& LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
};

// Maps a Windows module name to the file name of the shared library built here
// ("WirefeedU.dll" -> "WirefeedU.so"; "x.so" and names without ".dll" stay as they are).
std::string SharedLibraryFileName(const std::string& module_name);

// The folder of the shared object or executable that contains the given address
// (pass the address of any function of the module). Empty when unknown.
std::filesystem::path ModuleFolderOf(const void* address_in_module);
// The folder of the running executable.
std::filesystem::path ExecutableFolder();

}  // namespace kt
