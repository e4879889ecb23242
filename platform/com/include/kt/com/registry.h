// The process's class registry: class objects by class id and ProgID.
//
// Two kinds of entries:
//  - in-process classes registered by code (the stand-in host's own classes, test classes):
//    ClassRegistry::Instance().RegisterClass<Impl>(clsid, {"Prog.Id"});
//  - component libraries (shared libraries exporting DllGetClassObject and DllCanUnloadNow),
//    listed in registry files "<component folder>/com-registry/*.reg". Each line reads
//        {CLSID} ProgID module-file
//    ("-" for no ProgID; a module name such as "Traitkeeper.dll" follows the module-name rule
//    of kt/base/dynlib.h; '#' starts a comment). A class with several ProgIDs has several
//    lines. The library is loaded on the first request for one of its classes and stays loaded
//    until FreeUnusedLibraries() finds it unused, or the process ends.
//
// CMake: kt_com_component(<target> CLSID {..} PROGID a [b ...]) writes the registry file of a
// component target (platform/com/cmake/KtCom.cmake).
//
// A component library exports (see KT_COM_EXPORT and ModuleClasses below):
//   extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object);
//   extern "C" HRESULT DllCanUnloadNow();
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"

struct IClassFactory : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{00000001-0000-0000-C000-000000000046}");

  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(std::int32_t lock) = 0;  // nonzero locks, 0 unlocks
};

// Class ids and ProgIDs by text.
HRESULT CLSIDFromProgID(std::string_view prog_id,
                        CLSID* clsid);  // REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING
HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string* prog_id);  // REGDB_E_CLASSNOTREG
HRESULT CLSIDFromString(std::string_view text, CLSID* clsid);       // "{...}" or a ProgID
HRESULT IIDFromString(std::string_view text, IID* iid);
std::string StringFromCLSID(const CLSID& clsid);  // "{XXXXXXXX-...}", upper case
std::string StringFromGUID(const GUID& guid);
HRESULT CoCreateGuid(GUID* guid);
// Unloads the component libraries whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// Marks the exports of a component library.
#define KT_COM_EXPORT extern "C" __attribute__((visibility("default")))

namespace kt::com {

// Creates an instance for a class factory (the signature of Object<Impl>::Instantiate).
using Creator = HRESULT (*)(IUnknown* outer, const IID& iid, void** object);

// Counts server locks of a module (IClassFactory::LockServer) for its DllCanUnloadNow.
class ModuleLock {
 public:
  void Lock() { ++count_; }
  void Unlock() {
    if (count_ > 0) --count_;
  }
  std::uint32_t Count() const { return count_; }

 private:
  std::uint32_t count_ = 0;
};

// A class factory that calls a creator.
class ClassFactory final : public Object<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(Creator creator, ModuleLock* lock = nullptr)
      : creator_(creator), lock_(lock) {}
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
  HRESULT LockServer(std::int32_t lock) override;

 private:
  Creator creator_;
  ModuleLock* lock_;
};

// The class table of a component library, for its DllGetClassObject:
//   KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** o) {
//     static const kt::com::ModuleClasses classes{{kClsidThing, &Thing::Instantiate}};
//     return classes.GetClassObject(c, i, o);
//   }
class ModuleClasses {
 public:
  struct Entry {
    CLSID clsid;
    Creator creator;
  };
  ModuleClasses(std::initializer_list<Entry> entries, ModuleLock* lock = nullptr)
      : entries_(entries), lock_(lock) {}
  // A new class factory for the class; CLASS_E_CLASSNOTAVAILABLE for an unknown class id.
  HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object) const;

 private:
  std::vector<Entry> entries_;
  ModuleLock* lock_;
};

// One registered class as the registry sees it.
struct ClassInfo {
  CLSID clsid;
  std::vector<std::string> prog_ids;
  std::filesystem::path module;  // empty for in-process classes
  bool in_process = false;
};

class ClassRegistry {
 public:
  // The one registry of the process.
  static ClassRegistry& Instance();

  // In-process classes. A ProgID of another class is taken over (the newest wins). Registering
  // a class id again replaces its factory.
  HRESULT RegisterClassObject(const CLSID& clsid, IClassFactory* factory,
                              std::vector<std::string> prog_ids = {});
  HRESULT RegisterCreator(const CLSID& clsid, Creator creator,
                          std::vector<std::string> prog_ids = {});
  template <typename Impl>
  HRESULT RegisterClass(const CLSID& clsid, std::vector<std::string> prog_ids = {}) {
    return RegisterCreator(clsid, &Impl::Instantiate, std::move(prog_ids));
  }
  // Removes an in-process class (S_FALSE when it was not registered).
  HRESULT RevokeClass(const CLSID& clsid);

  // A class implemented by a component library (what a registry file line says). The module
  // path may be relative: it is then looked up in `component_folder`.
  HRESULT RegisterModuleClass(const CLSID& clsid, std::string_view prog_id,
                              const std::string& module,
                              const std::filesystem::path& component_folder = {});

  // Reads one registry file; returns the number of entries taken. Malformed lines are logged
  // and skipped.
  std::size_t LoadRegistryFile(const std::filesystem::path& file);
  // Reads every "*.reg" file of a folder (sorted by name); returns the number of entries.
  std::size_t LoadRegistryFolder(const std::filesystem::path& folder);
  // The folder read lazily before the first lookup of an unknown class: the "com-registry"
  // folder beside the library of this registry (the component folder), or KT_COM_REGISTRY from
  // the environment when set. Setting it (also to an empty path: none) makes the next lookup
  // read it.
  void SetDefaultRegistryFolder(const std::filesystem::path& folder);
  std::filesystem::path DefaultRegistryFolder() const;

  // The class object of a class (loads its library when needed).
  // REGDB_E_CLASSNOTREG for an unknown class; CO_E_DLLNOTFOUND when the library cannot be
  // loaded; CO_E_ERRORINDLL when it lacks DllGetClassObject.
  HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object);
  // Class object, then IClassFactory::CreateInstance.
  HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object);

  HRESULT ClsidFromProgId(std::string_view prog_id, CLSID* clsid);
  HRESULT ProgIdFromClsid(const CLSID& clsid, std::string* prog_id);
  std::optional<ClassInfo> Find(const CLSID& clsid);
  std::vector<ClassInfo> Classes();

  // Unloads libraries whose DllCanUnloadNow answers S_OK; returns how many were unloaded.
  std::size_t FreeUnusedLibraries();
  // The last load problem (file, symbol) for diagnostics.
  std::string LastLoadError() const;

  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

 private:
  ClassRegistry();
  ~ClassRegistry();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kt::com
