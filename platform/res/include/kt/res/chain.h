// Resource modules and the resource chain.
//
// A ResourceSet holds the resources of one module. A ResourceModule is a set with a name and,
// when it came from a shared library, the loaded library. The ResourceChain searches its modules
// in order and answers from the first that has the resource: the component's own module first,
// then its resource library ("ScenoramaRCU_Eng.dll"), then whatever was added later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/base/dynlib.h"
#include "kt/res/module_abi.h"
#include "kt/res/resources.h"

namespace kt::res {

class ResourceSet {
 public:
  // Adding a resource whose type and id exist replaces it.
  void AddString(std::uint32_t id, std::string text);
  void AddMenu(MenuTemplate menu);
  void AddDialog(DialogTemplate dialog);
  void AddDialogInit(DialogInitData init);
  void AddToolbar(ToolbarTemplate toolbar);
  void AddPng(ImageData image);
  void AddBitmap(ImageData image);
  void AddAccelerators(AcceleratorTable table);

  // nullptr when the set has no resource of this type and id.
  const std::string* String(std::uint32_t id) const;
  const MenuTemplate* Menu(const ResourceId& id) const;
  const DialogTemplate* Dialog(const ResourceId& id) const;
  const DialogInitData* DialogInit(const ResourceId& id) const;
  const ToolbarTemplate* Toolbar(const ResourceId& id) const;
  const ImageData* Png(const ResourceId& id) const;
  const ImageData* Bitmap(const ResourceId& id) const;
  const AcceleratorTable* Accelerators(const ResourceId& id) const;

  bool Contains(ResourceType type, const ResourceId& id) const;
  // The ids of one type, ascending (numbers first, then names).
  std::vector<ResourceId> Ids(ResourceType type) const;
  std::size_t Count(ResourceType type) const;

  // Copies a module's generated tables. Malformed tables (wrong version, null pointers with a
  // count, menus whose levels do not nest) return nullopt with a reason.
  static std::optional<ResourceSet> FromTable(const KtResourceTable* table,
                                              std::string* error = nullptr);

 private:
  std::map<std::uint32_t, std::string> strings_;
  std::map<ResourceId, MenuTemplate> menus_;
  std::map<ResourceId, DialogTemplate> dialogs_;
  std::map<ResourceId, DialogInitData> dialog_inits_;
  std::map<ResourceId, ToolbarTemplate> toolbars_;
  std::map<ResourceId, ImageData> pngs_;
  std::map<ResourceId, ImageData> bitmaps_;
  std::map<ResourceId, AcceleratorTable> accelerators_;
};

class ResourceModule {
 public:
  ResourceModule(std::string name, ResourceSet resources);
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  // Loads a resource library by module name ("ScenoramaRCU_Eng.dll"), file name or path (see
  // kt::DynamicLibrary for the search) and copies its tables. nullptr with a reason in *error
  // when the library is missing, has no table export or its table is malformed.
  static std::unique_ptr<ResourceModule> Load(const std::string& module_name,
                                              const std::filesystem::path& component_folder = {},
                                              std::string* error = nullptr);

  const std::string& Name() const { return name_; }
  // The file the module was loaded from; empty for a module built in memory.
  const std::filesystem::path& Path() const { return library_.LoadedPath(); }
  const ResourceSet& Resources() const { return resources_; }
  ResourceSet& MutableResources() { return resources_; }
  // The loaded library (for its other exports); not loaded for a module built in memory.
  DynamicLibrary& Library() { return library_; }

 private:
  std::string name_;
  ResourceSet resources_;
  DynamicLibrary library_;
};

class ResourceChain {
 public:
  ResourceChain() = default;
  ResourceChain(const ResourceChain&) = delete;
  ResourceChain& operator=(const ResourceChain&) = delete;

  // Appends a module: it is searched after the modules already in the chain. Returns it.
  ResourceModule* Add(std::unique_ptr<ResourceModule> module);
  // Puts a module in front of the others (the component's own resources).
  ResourceModule* AddFirst(std::unique_ptr<ResourceModule> module);
  // ResourceModule::Load followed by Add; nullptr (and *error) when loading failed.
  ResourceModule* LoadModule(const std::string& module_name,
                             const std::filesystem::path& component_folder = {},
                             std::string* error = nullptr);
  // Removes (and unloads) the module of this name; false when absent.
  bool Remove(const std::string& name);
  void Clear();

  std::size_t ModuleCount() const { return modules_.size(); }
  const ResourceModule* ModuleAt(std::size_t index) const;
  const ResourceModule* FindModuleByName(const std::string& name) const;
  // The first module in chain order that has this resource; nullptr when none has it.
  const ResourceModule* FindModule(ResourceType type, const ResourceId& id) const;

  // Lookups: the first module that has the resource answers; nullptr / nullopt when none has it.
  std::optional<std::string> LoadString(std::uint32_t id) const;
  // The string, or `fallback` when no module has it.
  std::string StringOr(std::uint32_t id, const std::string& fallback = {}) const;
  const MenuTemplate* FindMenu(const ResourceId& id) const;
  const DialogTemplate* FindDialog(const ResourceId& id) const;
  const DialogInitData* FindDialogInit(const ResourceId& id) const;
  const ToolbarTemplate* FindToolbar(const ResourceId& id) const;
  const ImageData* FindPng(const ResourceId& id) const;
  const ImageData* FindBitmap(const ResourceId& id) const;
  const AcceleratorTable* FindAccelerators(const ResourceId& id) const;
  bool Contains(ResourceType type, const ResourceId& id) const;

  // Finds and decodes an image; nullopt (reason in *error) when absent or undecodable.
  std::optional<Image> LoadPng(const ResourceId& id, std::string* error = nullptr) const;
  std::optional<Image> LoadBitmap(const ResourceId& id, std::string* error = nullptr) const;

 private:
  std::vector<std::unique_ptr<ResourceModule>> modules_;
};

// The application's resource chain: one per process, shared by the component and the plug-ins
// it loads (a plug-in's settings page takes its template and messages from here). The component
// adds its own module first and then its resource library; a resource library's
// VHInitComponentResources joins it. Used on the user-interface thread only.
ResourceChain& ApplicationResources();

}  // namespace kt::res
