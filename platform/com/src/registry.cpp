/*
 * Maps class ids and ProgIDs to class factories and creates objects through them. A class either
 * has its factory in its entry or belongs to a component library named by a registry file; such a
 * library is loaded on the first request for one of its classes, and its DllGetClassObject
 * supplies the factory. One recursive mutex guards the tables. A lookup that misses reads the
 * default registry folder, once, before giving up. The global creation and ProgID calls at the end
 * forward to the single ClassRegistry instance.
 */
#include "kt/com/registry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

#include "kt/base/dynlib.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"

namespace kt::com {
namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using CanUnloadNowFn = HRESULT (*)();

constexpr const char* kLogCategory = "com";

// Only its address matters: DefaultRegistryFolder uses it to find the folder of the binary that
// contains this code.
void AnchorOfThisLibrary() {}

}  // namespace

// ---- ClassFactory / ModuleClasses --------------------------------------------------------------

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (creator_ == nullptr) return E_UNEXPECTED;
  return creator_(outer, iid, object);
}

HRESULT ClassFactory::LockServer(std::int32_t lock) {
  // Factories made by RegisterCreator have no lock object; for them the call succeeds without
  // effect.
  if (lock_ != nullptr) {
    if (lock != 0) {
      lock_->Lock();
    } else {
      lock_->Unlock();
    }
  }
  return S_OK;
}

HRESULT ModuleClasses::GetClassObject(const CLSID& clsid, const IID& iid, void** object) const {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const Entry& e : entries_) {
    if (e.clsid == clsid) {
      // A new factory is made per request. The local reference ends on return, so the object lives
      // on through the one QueryInterface gave the caller.
      ComPtr<ClassFactory> factory;
      const HRESULT hr = ClassFactory::Make(&factory, e.creator, lock_);
      if (FAILED(hr)) return hr;
      return factory->QueryInterface(iid, object);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// ---- ClassRegistry
// -------------------------------------------------------------------------------

struct ClassRegistry::State {
  // Both function pointers point into the library, so they are valid only while it stays loaded.
  struct Module {
    kt::DynamicLibrary library;
    GetClassObjectFn get_class_object = nullptr;
    CanUnloadNowFn can_unload_now = nullptr;
  };
  // A set factory marks an in-process class; otherwise module and folder say where to load it
  // from. The ProgIDs keep their original spelling, and the first one is what ProgIdFromClsid
  // returns.
  struct Entry {
    CLSID clsid;
    std::vector<std::string> prog_ids;
    ComPtr<IClassFactory> factory;  // in-process classes
    std::string module;             // component libraries
    std::filesystem::path folder;
  };

  // Recursive because ReadDefaultFolderOnce runs with the lock held and reaches
  // RegisterModuleClass, which locks again.
  mutable std::recursive_mutex mutex;
  std::unordered_map<CLSID, Entry> classes;
  std::map<std::string, CLSID> prog_ids;                   // by lower-case ProgID
  std::map<std::string, std::unique_ptr<Module>> modules;  // by folder + module name
  std::optional<std::filesystem::path> default_folder;
  bool default_folder_read = false;
  std::string last_error;

  // Keeps the name map and the name lists of the entries in step. A name belongs to one class, and
  // the latest registration gets it: if "Kt.Scene" moves from class A to class B, it leaves A's
  // list and the map then points to B. The caller must hold the mutex and have set entry.clsid.
  void AddProgIds(Entry& entry, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // A registry line needs a second field, so "-" can stand for a class without a ProgID.
      if (name.empty() || name == "-") continue;
      const std::string key = kt::ToLower(name);
      auto old = prog_ids.find(key);
      if (old != prog_ids.end() && !(old->second == entry.clsid)) {
        auto other = classes.find(old->second);
        if (other != classes.end()) {
          auto& list = other->second.prog_ids;
          list.erase(std::remove_if(list.begin(), list.end(),
                                    [&](const std::string& p) { return kt::ToLower(p) == key; }),
                     list.end());
        }
      }
      prog_ids[key] = entry.clsid;
      // Comparing in lower case keeps a name from being listed twice in different spellings; the
      // first spelling stays.
      if (std::none_of(entry.prog_ids.begin(), entry.prog_ids.end(),
                       [&](const std::string& p) { return kt::ToLower(p) == key; })) {
        entry.prog_ids.push_back(name);
      }
    }
  }

  void ReadDefaultFolderOnce(ClassRegistry& registry) {
    if (default_folder_read) return;
    // Set before reading, so a missing or empty folder is not tried again until
    // SetDefaultRegistryFolder clears the flag.
    default_folder_read = true;
    const std::filesystem::path folder = registry.DefaultRegistryFolder();
    if (!folder.empty()) registry.LoadRegistryFolder(folder);
  }
};

ClassRegistry::ClassRegistry() : state_(std::make_unique<State>()) {}

ClassRegistry::~ClassRegistry() {
  // Factories go first; libraries stay mapped until the process ends, because objects created
  // by them may still be held by other singletons that are destroyed later.
  for (auto& [clsid, entry] : state_->classes) entry.factory.Reset();
  // The vector is allocated on the heap and not deleted, so static destruction cannot unload the
  // libraries it holds.
  static auto* kept = new std::vector<std::unique_ptr<State::Module>>();
  for (auto& [key, module] : state_->modules) kept->push_back(std::move(module));
  state_->modules.clear();
}

ClassRegistry& ClassRegistry::Instance() {
  static ClassRegistry registry;
  return registry;
}

HRESULT ClassRegistry::RegisterClassObject(const CLSID& clsid, IClassFactory* factory,
                                           std::vector<std::string> prog_ids) {
  if (factory == nullptr) return E_POINTER;
  std::lock_guard lock(state_->mutex);
  // Registering an id again reuses its entry and replaces the factory. Clearing module and folder
  // turns a class known from a registry file into an in-process one.
  State::Entry& entry = state_->classes[clsid];
  entry.clsid = clsid;
  entry.factory = factory;
  entry.module.clear();
  entry.folder.clear();
  state_->AddProgIds(entry, prog_ids);
  return S_OK;
}

HRESULT ClassRegistry::RegisterCreator(const CLSID& clsid, Creator creator,
                                       std::vector<std::string> prog_ids) {
  if (creator == nullptr) return E_POINTER;
  ComPtr<ClassFactory> factory;
  const HRESULT hr = ClassFactory::Make(&factory, creator, nullptr);
  if (FAILED(hr)) return hr;
  return RegisterClassObject(clsid, factory.Get(), std::move(prog_ids));
}

HRESULT ClassRegistry::RevokeClass(const CLSID& clsid) {
  // Locals are destroyed in reverse order, so declaring this before the guard makes the factory's
  // Release run after the mutex is free.
  ComPtr<IClassFactory> released;  // released outside the lock
  std::lock_guard lock(state_->mutex);
  auto it = state_->classes.find(clsid);
  if (it == state_->classes.end()) return S_FALSE;
  for (const std::string& p : it->second.prog_ids) {
    auto pit = state_->prog_ids.find(kt::ToLower(p));
    // A name that now maps to another class is left alone.
    if (pit != state_->prog_ids.end() && pit->second == clsid) state_->prog_ids.erase(pit);
  }
  released = std::move(it->second.factory);
  state_->classes.erase(it);
  return S_OK;
}

HRESULT ClassRegistry::RegisterModuleClass(const CLSID& clsid, std::string_view prog_id,
                                           const std::string& module,
                                           const std::filesystem::path& component_folder) {
  if (module.empty()) return E_INVALIDARG;
  std::lock_guard lock(state_->mutex);
  State::Entry& entry = state_->classes[clsid];
  if (entry.factory) {
    // An in-process class of the same id wins over a registry file.
    state_->AddProgIds(entry, {std::string(prog_id)});
    // S_FALSE still passes SUCCEEDED, so LoadRegistryFile counts such a line as registered.
    return S_FALSE;
  }
  entry.clsid = clsid;
  // For library classes the last registration wins, which is why LoadRegistryFolder reads its
  // files in sorted order.
  entry.module = module;
  entry.folder = component_folder;
  state_->AddProgIds(entry, {std::string(prog_id)});
  return S_OK;
}

std::size_t ClassRegistry::LoadRegistryFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "cannot read class registry file " + file.string());
    return 0;
  }
  std::filesystem::path folder = file.parent_path();
  // Libraries are expected beside the com-registry folder, not in it: "/app/com-registry/a.reg"
  // gives "/app". A file in some other folder uses that folder itself.
  if (folder.filename() == "com-registry") folder = folder.parent_path();
  std::size_t count = 0;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string text = kt::Trim(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    // {clsid} ProgID module-file (the file name may contain blanks)
    const std::size_t first = text.find_first_of(" \t");
    const std::size_t second_start =
        first == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", first);
    const std::size_t second_end = second_start == std::string::npos
                                       ? std::string::npos
                                       : text.find_first_of(" \t", second_start);
    std::optional<GUID> clsid;
    std::string prog_id, module;
    // In "{...} Kt.Scene my module.so" the second field ends after "Scene" and the trimmed rest,
    // "my module.so", is the module. With fewer than three fields second_end is npos, clsid stays
    // empty and the line is reported as malformed.
    if (second_end != std::string::npos) {
      clsid = ParseGuid(text.substr(0, first));
      prog_id = text.substr(second_start, second_end - second_start);
      module = kt::Trim(text.substr(second_end));
    }
    if (!clsid || module.empty()) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              kt::Format("%s:%d: malformed class registry line skipped", file.string().c_str(),
                         number));
      continue;
    }
    if (SUCCEEDED(RegisterModuleClass(*clsid, prog_id, module, folder))) ++count;
  }
  return count;
}

std::size_t ClassRegistry::LoadRegistryFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return 0;
  std::vector<std::filesystem::path> files;
  // With ec given, a folder that cannot be opened yields an empty range instead of an exception.
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (item.is_regular_file(ec) && kt::HasExtension(item.path(), ".reg")) {
      files.push_back(item.path());
    }
  }
  // Directory order is unspecified; sorting makes it predictable which file wins when two name the
  // same class.
  std::sort(files.begin(), files.end());
  std::size_t count = 0;
  for (const auto& f : files) count += LoadRegistryFile(f);
  return count;
}

void ClassRegistry::SetDefaultRegistryFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(state_->mutex);
  state_->default_folder = folder;
  // The next lookup that misses will read the new folder. Classes loaded from an earlier folder
  // stay registered.
  state_->default_folder_read = false;
}

// A folder set by the program comes first, then a non-empty KT_COM_REGISTRY, then "com-registry"
// next to this binary. Setting an empty path is different from setting none: it is returned as it
// is, and ReadDefaultFolderOnce then loads nothing.
std::filesystem::path ClassRegistry::DefaultRegistryFolder() const {
  std::lock_guard lock(state_->mutex);
  if (state_->default_folder) return *state_->default_folder;
  if (const char* env = std::getenv("KT_COM_REGISTRY"); env != nullptr && *env != '\0') {
    return env;
  }
  const std::filesystem::path here =
      kt::ModuleFolderOf(reinterpret_cast<const void*>(&AnchorOfThisLibrary));
  if (here.empty()) return {};
  return here / "com-registry";
}

HRESULT ClassRegistry::GetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  GetClassObjectFn get = nullptr;
  {
    // The lock covers lookup and loading but ends before the factory is called, so the class's own
    // code doesn't run under it at that point. The copied factory pointer keeps the factory alive
    // if another thread revokes the class meanwhile.
    std::lock_guard lock(state_->mutex);
    auto it = state_->classes.find(clsid);
    if (it == state_->classes.end()) {
      state_->ReadDefaultFolderOnce(*this);
      // Reading the folder may have added entries, which can invalidate the old iterator, so the
      // search starts again.
      it = state_->classes.find(clsid);
      if (it == state_->classes.end()) return REGDB_E_CLASSNOTREG;
    }
    State::Entry& entry = it->second;
    if (entry.factory) {
      factory = entry.factory;
    } else {
      // Classes of one library share a Module: folder "/app" and module "scene" give the key
      // "/app|scene".
      const std::string key = entry.folder.string() + "|" + entry.module;
      auto mit = state_->modules.find(key);
      if (mit == state_->modules.end()) {
        // The module enters the map only after the load and the search for DllGetClassObject have
        // succeeded. A failure therefore leaves nothing behind, and the next request tries again.
        auto module = std::make_unique<State::Module>();
        if (!module->library.Load(entry.module, entry.folder)) {
          state_->last_error = module->library.LastError();
          kt::Log(kt::LogLevel::kWarning, kLogCategory,
                  "cannot load component " + entry.module + ": " + state_->last_error);
          return CO_E_DLLNOTFOUND;
        }
        module->get_class_object = module->library.Function<GetClassObjectFn>("DllGetClassObject");
        // May be null; FreeUnusedLibraries then keeps the library loaded.
        module->can_unload_now = module->library.Function<CanUnloadNowFn>("DllCanUnloadNow");
        if (module->get_class_object == nullptr) {
          state_->last_error = entry.module + " has no DllGetClassObject";
          kt::Log(kt::LogLevel::kWarning, kLogCategory, state_->last_error);
          return CO_E_ERRORINDLL;
        }
        mit = state_->modules.emplace(key, std::move(module)).first;
      }
      get = mit->second->get_class_object;
    }
  }
  // Here either factory or get is set, depending on the kind of class.
  if (factory) return factory->QueryInterface(iid, object);
  return get(clsid, iid, object);
}

HRESULT ClassRegistry::CreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid,
                                      void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Aggregation is refused for all classes, so the factory below is given a null outer object.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ComPtr<IClassFactory> factory;
  HRESULT hr = GetClassObject(clsid, IClassFactory::kIid, factory.PutVoid());
  if (FAILED(hr)) return hr;
  // Guards against a factory source that reports success but returns no pointer.
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(nullptr, iid, object);
}

HRESULT ClassRegistry::ClsidFromProgId(std::string_view prog_id, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = GUID_NULL;
  std::lock_guard lock(state_->mutex);
  // Case and surrounding blanks don't matter: " Kt.Scene " is looked up as "kt.scene".
  const std::string key = kt::ToLower(kt::Trim(prog_id));
  auto it = state_->prog_ids.find(key);
  if (it == state_->prog_ids.end()) {
    state_->ReadDefaultFolderOnce(*this);
    it = state_->prog_ids.find(key);
    if (it == state_->prog_ids.end()) return REGDB_E_CLASSNOTREG;
  }
  *clsid = it->second;
  return S_OK;
}

HRESULT ClassRegistry::ProgIdFromClsid(const CLSID& clsid, std::string* prog_id) {
  if (prog_id == nullptr) return E_POINTER;
  prog_id->clear();
  std::lock_guard lock(state_->mutex);
  auto it = state_->classes.find(clsid);
  if (it == state_->classes.end()) {
    state_->ReadDefaultFolderOnce(*this);
    it = state_->classes.find(clsid);
  }
  // A class can be registered without a ProgID, and that gives the same error as an unknown class.
  if (it == state_->classes.end() || it->second.prog_ids.empty()) return REGDB_E_CLASSNOTREG;
  *prog_id = it->second.prog_ids.front();
  return S_OK;
}

std::optional<ClassInfo> ClassRegistry::Find(const CLSID& clsid) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->classes.find(clsid);
  if (it == state_->classes.end()) {
    state_->ReadDefaultFolderOnce(*this);
    it = state_->classes.find(clsid);
    if (it == state_->classes.end()) return std::nullopt;
  }
  // The result is a copy, so it stays valid after the lock ends and the entry changes.
  const State::Entry& e = it->second;
  ClassInfo info;
  info.clsid = e.clsid;
  info.prog_ids = e.prog_ids;
  info.in_process = static_cast<bool>(e.factory);
  if (!info.in_process) info.module = e.folder / e.module;
  return info;
}

std::vector<ClassInfo> ClassRegistry::Classes() {
  std::vector<CLSID> ids;
  {
    std::lock_guard lock(state_->mutex);
    // A listing has no miss to trigger the read, so it asks for the default folder itself.
    state_->ReadDefaultFolderOnce(*this);
    for (const auto& [clsid, entry] : state_->classes) ids.push_back(clsid);
  }
  // The hash map has no useful order; sorting by id gives a stable list.
  std::sort(ids.begin(), ids.end());
  std::vector<ClassInfo> result;
  for (const CLSID& id : ids) {
    // The lock was released in between, so a class revoked since then yields no value and is
    // skipped.
    if (auto info = Find(id)) result.push_back(std::move(*info));
  }
  return result;
}

// Idle modules are moved out of the map under the lock and unloaded after it ends, because
// unloading can run the library's own cleanup code. The class entries stay, so a later request
// loads the library again.
std::size_t ClassRegistry::FreeUnusedLibraries() {
  std::vector<std::unique_ptr<State::Module>> unload;
  {
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->modules.begin(); it != state_->modules.end();) {
      CanUnloadNowFn can = it->second->can_unload_now;
      if (can != nullptr && can() == S_OK) {
        unload.push_back(std::move(it->second));
        it = state_->modules.erase(it);
      } else {
        ++it;
      }
    }
  }
  const std::size_t count = unload.size();
  unload.clear();  // unloads
  return count;
}

std::string ClassRegistry::LastLoadError() const {
  std::lock_guard lock(state_->mutex);
  return state_->last_error;
}

}  // namespace kt::com

// ---- The platform's creation and naming calls
// -------------------------------------------------------

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t class_context,
                         const IID& iid, void** object) {
  (void)class_context;
  // The class context has no influence on where the object is created.
  return kt::com::ClassRegistry::Instance().CreateInstance(clsid, outer, iid, object);
}

HRESULT CoGetClassObject(const CLSID& clsid, std::uint32_t class_context, void* reserved,
                         const IID& iid, void** object) {
  (void)class_context;
  (void)reserved;
  return kt::com::ClassRegistry::Instance().GetClassObject(clsid, iid, object);
}

// There is nothing to start, so only the pointer is checked.
HRESULT OleRun(IUnknown* object) { return object == nullptr ? E_INVALIDARG : S_OK; }

HRESULT CLSIDFromProgID(std::string_view prog_id, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  // A blank name is a malformed string, while a name that is merely unknown gives
  // REGDB_E_CLASSNOTREG from the registry.
  if (kt::Trim(prog_id).empty()) {
    *clsid = GUID_NULL;
    return CO_E_CLASSSTRING;
  }
  return kt::com::ClassRegistry::Instance().ClsidFromProgId(prog_id, clsid);
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string* prog_id) {
  return kt::com::ClassRegistry::Instance().ProgIdFromClsid(clsid, prog_id);
}

HRESULT CLSIDFromString(std::string_view text, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  const std::string t = kt::Trim(text);
  // A leading brace decides: such text must parse as a GUID and is not tried as a ProgID.
  if (!t.empty() && t.front() == '{') {
    if (auto g = kt::com::ParseGuid(t)) {
      *clsid = *g;
      return S_OK;
    }
    *clsid = GUID_NULL;
    return CO_E_CLASSSTRING;
  }
  const HRESULT hr = CLSIDFromProgID(t, clsid);
  // To this function's caller an unregistered name is just a string that cannot be converted, so
  // both cases give one code.
  return hr == REGDB_E_CLASSNOTREG ? CO_E_CLASSSTRING : hr;
}

HRESULT IIDFromString(std::string_view text, IID* iid) {
  if (iid == nullptr) return E_POINTER;
  // Unlike CLSIDFromString, this doesn't try a ProgID, and bad text gives E_INVALIDARG with a null
  // id.
  if (auto g = kt::com::ParseGuid(kt::Trim(text))) {
    *iid = *g;
    return S_OK;
  }
  *iid = GUID_NULL;
  return E_INVALIDARG;
}

std::string StringFromCLSID(const CLSID& clsid) { return kt::com::FormatGuid(clsid); }
std::string StringFromGUID(const GUID& guid) { return kt::com::FormatGuid(guid); }

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  *guid = kt::com::NewGuid();
  return S_OK;
}

// The number of unloaded libraries is dropped, as this call returns nothing.
void CoFreeUnusedLibraries() { kt::com::ClassRegistry::Instance().FreeUnusedLibraries(); }
