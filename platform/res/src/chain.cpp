/*
 * Keeps the resources of a module in maps keyed by id and searches several modules in order.
 * FromTable copies the C table that a module exports into a ResourceSet, refusing a table of
 * another version or with lists that do not fit their counts. ResourceModule::Load joins that set
 * with the library it came from. ResourceChain holds the modules in a vector, and its resource
 * lookups walk it from the front, so the first module that has an entry hides the same entry in
 * later ones. LoadPng and LoadBitmap add a decoding step to such a lookup.
 */
#include "kt/res/chain.h"

#include <algorithm>

namespace kt::res {

namespace {

// The reason is optional throughout: a caller that passes null still learns of the failure from
// the return value.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The pointer leads into the map itself. std::map does not move its nodes, so adding other entries
// leaves it valid, while adding the same id again changes what it points to.
template <typename T>
const T* FindIn(const std::map<ResourceId, T>& map, const ResourceId& id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

// The ids come out in the order of ResourceId's operator<, numbers ascending first and then names.
template <typename T>
std::vector<ResourceId> KeysOf(const std::map<ResourceId, T>& map) {
  std::vector<ResourceId> ids;
  ids.reserve(map.size());
  for (const auto& entry : map) ids.push_back(entry.first);
  return ids;
}

// A non-empty name wins over the number: 7 with "main" gives the id main, while 7 with null or ""
// gives the number 7.
ResourceId IdOf(std::uint32_t number, const char* name) {
  if (name != nullptr && *name != '\0') return ResourceId(std::string(name));
  return ResourceId(number);
}

// Texts in the C table may be null, and building a std::string straight from a null pointer is
// undefined.
std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// Rebuilds the item tree from the pre-order list with nesting levels.
bool BuildMenu(const KtResMenuItem* items, std::uint32_t count, std::vector<MenuItem>* out,
               std::string* error) {
  // stack[n] is the list that takes items of level n, with the caller's list as stack[0]. The
  // levels 0 (a popup), 1, 1, 0 put two items into the popup's children and the last one back into
  // the top list.
  std::vector<std::vector<MenuItem>*> stack{out};
  for (std::uint32_t i = 0; i < count; ++i) {
    const KtResMenuItem& raw = items[i];
    // An item can go one level deeper only right below a popup, because only a popup adds a list.
    // With just the top list on the stack, level 1 gives 2 > 1 and is refused.
    if (raw.level + 1 > stack.size()) {
      SetError(error, "menu item nested below a non-popup");
      return false;
    }
    // Cutting the deeper lists off must come before the push_back below. That push may move the
    // items of this list in memory, and the deeper entries point into those items' children.
    stack.resize(raw.level + 1);
    MenuItem item;
    item.id = raw.id;
    item.flags = raw.flags;
    item.text = Text(raw.text);
    stack.back()->push_back(std::move(item));
    MenuItem& added = stack.back()->back();
    // The address is taken from the stored item, not from the local one, so that the next deeper
    // items land in the tree. It stays good until something is pushed to the same list, and by
    // then the resize above has dropped it.
    if (added.IsPopup()) stack.push_back(&added.children);
  }
  return true;
}

}  // namespace

// Adding an id that is already there replaces the old entry. In the methods below the id is read
// as the map key before the move assignment takes the object's contents, so the key and the stored
// id agree.
void ResourceSet::AddString(std::uint32_t id, std::string text) { strings_[id] = std::move(text); }
void ResourceSet::AddMenu(MenuTemplate menu) { menus_[menu.id] = std::move(menu); }
void ResourceSet::AddDialog(DialogTemplate dialog) { dialogs_[dialog.id] = std::move(dialog); }
void ResourceSet::AddDialogInit(DialogInitData init) { dialog_inits_[init.id] = std::move(init); }
void ResourceSet::AddToolbar(ToolbarTemplate toolbar) {
  toolbars_[toolbar.id] = std::move(toolbar);
}
void ResourceSet::AddPng(ImageData image) { pngs_[image.id] = std::move(image); }
void ResourceSet::AddBitmap(ImageData image) { bitmaps_[image.id] = std::move(image); }
void ResourceSet::AddAccelerators(AcceleratorTable table) {
  accelerators_[table.id] = std::move(table);
}

// Strings are keyed by a plain number and not by a ResourceId, so FindIn does not fit here.
const std::string* ResourceSet::String(std::uint32_t id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : &it->second;
}
const MenuTemplate* ResourceSet::Menu(const ResourceId& id) const { return FindIn(menus_, id); }
const DialogTemplate* ResourceSet::Dialog(const ResourceId& id) const {
  return FindIn(dialogs_, id);
}
const DialogInitData* ResourceSet::DialogInit(const ResourceId& id) const {
  return FindIn(dialog_inits_, id);
}
const ToolbarTemplate* ResourceSet::Toolbar(const ResourceId& id) const {
  return FindIn(toolbars_, id);
}
const ImageData* ResourceSet::Png(const ResourceId& id) const { return FindIn(pngs_, id); }
const ImageData* ResourceSet::Bitmap(const ResourceId& id) const { return FindIn(bitmaps_, id); }
const AcceleratorTable* ResourceSet::Accelerators(const ResourceId& id) const {
  return FindIn(accelerators_, id);
}

bool ResourceSet::Contains(ResourceType type, const ResourceId& id) const {
  switch (type) {
    case ResourceType::kString:
      // A name can never match a string. Testing IsNumber first also keeps Number from being
      // called on a named id.
      return id.IsNumber() && String(id.Number()) != nullptr;
    case ResourceType::kMenu:
      return Menu(id) != nullptr;
    case ResourceType::kDialog:
      return Dialog(id) != nullptr;
    case ResourceType::kDialogInit:
      return DialogInit(id) != nullptr;
    case ResourceType::kToolbar:
      return Toolbar(id) != nullptr;
    case ResourceType::kPng:
      return Png(id) != nullptr;
    case ResourceType::kBitmap:
      return Bitmap(id) != nullptr;
    case ResourceType::kAccelerators:
      return Accelerators(id) != nullptr;
  }
  // A type value without a case above counts as not present.
  return false;
}

std::vector<ResourceId> ResourceSet::Ids(ResourceType type) const {
  switch (type) {
    case ResourceType::kString: {
      std::vector<ResourceId> ids;
      // The plain numbers have to be turned into ResourceIds, which KeysOf does not do.
      for (const auto& entry : strings_) ids.emplace_back(entry.first);
      return ids;
    }
    case ResourceType::kMenu:
      return KeysOf(menus_);
    case ResourceType::kDialog:
      return KeysOf(dialogs_);
    case ResourceType::kDialogInit:
      return KeysOf(dialog_inits_);
    case ResourceType::kToolbar:
      return KeysOf(toolbars_);
    case ResourceType::kPng:
      return KeysOf(pngs_);
    case ResourceType::kBitmap:
      return KeysOf(bitmaps_);
    case ResourceType::kAccelerators:
      return KeysOf(accelerators_);
  }
  return {};
}

// Builds the whole id list to take its size, so the cost grows with the number of entries; keep it
// out of loop conditions.
std::size_t ResourceSet::Count(ResourceType type) const { return Ids(type).size(); }

// The caller gets a complete set or none: the first fault returns nullopt and the partly filled
// set is dropped. Texts, bytes and numbers are copied, so the result holds no pointers into the
// table. If the table lists an id twice within one kind, the later entry stays.
std::optional<ResourceSet> ResourceSet::FromTable(const KtResourceTable* table,
                                                  std::string* error) {
  if (table == nullptr) {
    SetError(error, "no resource table");
    return std::nullopt;
  }
  // This has to come before the other fields are read, since a table of another version may lay
  // them out differently.
  if (table->version != KT_RES_TABLE_VERSION) {
    SetError(error, "resource table version " + std::to_string(table->version) + ", expected " +
                        std::to_string(KT_RES_TABLE_VERSION));
    return std::nullopt;
  }
  // A null list with count 0 is an ordinary empty list, as the loops then never touch the pointer.
  // Null with count 3 is refused.
  auto missing = [](const void* items, std::uint32_t count) {
    return items == nullptr && count != 0;
  };
  // All top-level lists are checked before anything is copied, so the loops below can index them
  // directly. Lists inside an entry are checked when the loop reaches that entry.
  if (missing(table->strings, table->string_count) || missing(table->menus, table->menu_count) ||
      missing(table->dialogs, table->dialog_count) ||
      missing(table->dialog_inits, table->dialog_init_count) ||
      missing(table->toolbars, table->toolbar_count) || missing(table->pngs, table->png_count) ||
      missing(table->bitmaps, table->bitmap_count) ||
      missing(table->accelerator_tables, table->accelerator_table_count)) {
    SetError(error, "resource table lists entries it does not have");
    return std::nullopt;
  }
  ResourceSet set;
  for (std::uint32_t i = 0; i < table->string_count; ++i) {
    set.AddString(table->strings[i].id, Text(table->strings[i].text));
  }
  for (std::uint32_t i = 0; i < table->menu_count; ++i) {
    const KtResMenu& raw = table->menus[i];
    if (missing(raw.items, raw.count)) {
      SetError(error, "menu " + std::to_string(raw.id) + " lists items it does not have");
      return std::nullopt;
    }
    MenuTemplate menu;
    menu.id = raw.id;
    // BuildMenu does not know which menu it works on, so its reason is collected apart and put
    // behind the menu's number.
    std::string reason;
    if (!BuildMenu(raw.items, raw.count, &menu.items, &reason)) {
      SetError(error, "menu " + std::to_string(raw.id) + ": " + reason);
      return std::nullopt;
    }
    set.AddMenu(std::move(menu));
  }
  for (std::uint32_t i = 0; i < table->dialog_count; ++i) {
    const KtResDialog& raw = table->dialogs[i];
    if (missing(raw.controls, raw.count)) {
      SetError(error, "dialog lists controls it does not have");
      return std::nullopt;
    }
    DialogTemplate dialog;
    // Only dialogs go through IdOf, as theirs is the entry that carries both a number and a name.
    dialog.id = IdOf(raw.id, raw.name);
    dialog.caption = Text(raw.caption);
    dialog.style = raw.style;
    dialog.ex_style = raw.ex_style;
    dialog.rect = {raw.x, raw.y, raw.cx, raw.cy};
    dialog.font_name = Text(raw.font_name);
    dialog.font_size = raw.font_size;
    dialog.help_id = raw.help_id;
    for (std::uint32_t c = 0; c < raw.count; ++c) {
      const KtResControl& rc = raw.controls[c];
      DialogControl control;
      control.id = rc.id;
      control.class_name = Text(rc.class_name);
      control.text = Text(rc.text);
      control.style = rc.style;
      control.ex_style = rc.ex_style;
      control.rect = {rc.x, rc.y, rc.cx, rc.cy};
      control.help_id = rc.help_id;
      dialog.controls.push_back(std::move(control));
    }
    set.AddDialog(std::move(dialog));
  }
  for (std::uint32_t i = 0; i < table->dialog_init_count; ++i) {
    const KtResDialogInit& raw = table->dialog_inits[i];
    if (missing(raw.entries, raw.count)) {
      SetError(error, "dialog init data lists entries it does not have");
      return std::nullopt;
    }
    DialogInitData init;
    init.id = raw.id;
    for (std::uint32_t e = 0; e < raw.count; ++e) {
      // Compared as a plain number before the cast below, so that a stored DialogInitAction is one
      // of these two values and code that switches on it meets no other.
      const std::uint32_t action = raw.entries[e].action;
      if (action != static_cast<std::uint32_t>(DialogInitAction::kComboAddString) &&
          action != static_cast<std::uint32_t>(DialogInitAction::kListAddString)) {
        SetError(error, "dialog init data " + std::to_string(raw.id) + ": unknown action");
        return std::nullopt;
      }
      init.entries.push_back({raw.entries[e].control_id, static_cast<DialogInitAction>(action),
                              Text(raw.entries[e].text)});
    }
    set.AddDialogInit(std::move(init));
  }
  for (std::uint32_t i = 0; i < table->toolbar_count; ++i) {
    const KtResToolbar& raw = table->toolbars[i];
    if (missing(raw.commands, raw.count)) {
      SetError(error, "toolbar lists buttons it does not have");
      return std::nullopt;
    }
    ToolbarTemplate toolbar;
    toolbar.id = raw.id;
    toolbar.button_width = raw.button_width;
    toolbar.button_height = raw.button_height;
    // With a count of 0 the pointer may be null; adding 0 to it is allowed in C++ and gives an
    // empty range.
    toolbar.commands.assign(raw.commands, raw.commands + raw.count);
    set.AddToolbar(std::move(toolbar));
  }
  // Serves both image lists, with `bitmap` choosing the map. The bytes are copied without
  // decoding, so an image that is no PNG passes here and fails later in LoadPng or LoadBitmap.
  auto copy_blobs = [&](const KtResBlob* blobs, std::uint32_t count, bool bitmap) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (missing(blobs[i].data, blobs[i].size)) return false;
      ImageData image;
      image.id = blobs[i].id;
      image.bytes.assign(blobs[i].data, blobs[i].data + blobs[i].size);
      bitmap ? set.AddBitmap(std::move(image)) : set.AddPng(std::move(image));
    }
    return true;
  };
  if (!copy_blobs(table->pngs, table->png_count, false) ||
      !copy_blobs(table->bitmaps, table->bitmap_count, true)) {
    SetError(error, "image lists bytes it does not have");
    return std::nullopt;
  }
  for (std::uint32_t i = 0; i < table->accelerator_table_count; ++i) {
    const KtResAcceleratorTable& raw = table->accelerator_tables[i];
    if (missing(raw.entries, raw.count)) {
      SetError(error, "accelerator table lists keys it does not have");
      return std::nullopt;
    }
    AcceleratorTable accelerators;
    accelerators.id = raw.id;
    for (std::uint32_t e = 0; e < raw.count; ++e) {
      accelerators.entries.push_back(
          {raw.entries[e].virtual_key, raw.entries[e].modifiers, raw.entries[e].command});
    }
    set.AddAccelerators(std::move(accelerators));
  }
  return set;
}

// library_ is not set here. Load fills it in afterwards, so a module built directly from a
// ResourceSet has no loaded library behind it.
ResourceModule::ResourceModule(std::string name, ResourceSet resources)
    : name_(std::move(name)), resources_(std::move(resources)) {}

ResourceModule::~ResourceModule() = default;

std::unique_ptr<ResourceModule> ResourceModule::Load(const std::string& module_name,
                                                     const std::filesystem::path& component_folder,
                                                     std::string* error) {
  // Stays a local until the module is complete, so that an early return leaves nothing behind that
  // still refers to it.
  DynamicLibrary library;
  if (!library.Load(module_name, component_folder)) {
    SetError(error, "cannot load resource module " + module_name + ": " + library.LastError());
    return nullptr;
  }
  auto get_table = library.Function<KtGetResourceTableFn>(kResourceTableExport);
  if (get_table == nullptr) {
    SetError(error,
             module_name + " has no resource table export " + std::string(kResourceTableExport));
    return nullptr;
  }
  std::string reason;
  // The library must still be held at this point, because get_table is code inside it. A null
  // table needs no check here, as FromTable reports it.
  std::optional<ResourceSet> set = ResourceSet::FromTable(get_table(), &reason);
  if (!set) {
    SetError(error, module_name + ": " + reason);
    return nullptr;
  }
  auto module = std::make_unique<ResourceModule>(module_name, std::move(*set));
  // Ties the library to the life of the module; otherwise it would end with the local at the
  // return.
  module->library_ = std::move(library);
  return module;
}

// A module added here is searched last. The returned pointer survives later additions, because the
// vector moves the unique_ptrs and not the modules, and it ends with Remove or Clear. Refusing
// null here and in AddFirst lets the lookups use the entries unchecked.
ResourceModule* ResourceChain::Add(std::unique_ptr<ResourceModule> module) {
  if (!module) return nullptr;
  modules_.push_back(std::move(module));
  return modules_.back().get();
}

// The new module is searched first and so hides equal entries of the others: adding C to a chain
// of A, B gives C, A, B.
ResourceModule* ResourceChain::AddFirst(std::unique_ptr<ResourceModule> module) {
  if (!module) return nullptr;
  modules_.insert(modules_.begin(), std::move(module));
  return modules_.front().get();
}

ResourceModule* ResourceChain::LoadModule(const std::string& module_name,
                                          const std::filesystem::path& component_folder,
                                          std::string* error) {
  // A failed load returns null, which Add passes on without changing the chain; the reason is then
  // already in `error`.
  return Add(ResourceModule::Load(module_name, component_folder, error));
}

// Removes just the first module of that name; a second one of the same name stays and its entries
// show through. Pointers that the Find methods returned from the removed module must not be used
// afterwards.
bool ResourceChain::Remove(const std::string& name) {
  auto it = std::find_if(modules_.begin(), modules_.end(),
                         [&](const auto& module) { return module->Name() == name; });
  if (it == modules_.end()) return false;
  modules_.erase(it);
  return true;
}

void ResourceChain::Clear() {
  // The last added goes first, as libraries are released in reverse order of loading.
  while (!modules_.empty()) modules_.pop_back();
}

const ResourceModule* ResourceChain::ModuleAt(std::size_t index) const {
  // An index past the end gives null, so a caller can count upwards until it gets null.
  return index < modules_.size() ? modules_[index].get() : nullptr;
}

const ResourceModule* ResourceChain::FindModuleByName(const std::string& name) const {
  for (const auto& module : modules_) {
    if (module->Name() == name) return module.get();
  }
  return nullptr;
}

// Walks in the same order as the Find methods below, so it names the very module whose entry they
// return.
const ResourceModule* ResourceChain::FindModule(ResourceType type, const ResourceId& id) const {
  for (const auto& module : modules_) {
    if (module->Resources().Contains(type, id)) return module.get();
  }
  return nullptr;
}

std::optional<std::string> ResourceChain::LoadString(std::uint32_t id) const {
  for (const auto& module : modules_) {
    // The text is returned as a copy and so outlives a later Remove or Clear, unlike the pointers
    // from the Find methods.
    if (const std::string* text = module->Resources().String(id)) return *text;
  }
  return std::nullopt;
}

// The fallback stands in only for a missing id. A string that is defined as empty is returned
// empty.
std::string ResourceChain::StringOr(std::uint32_t id, const std::string& fallback) const {
  return LoadString(id).value_or(fallback);
}

// Defines one typed lookup for each kind listed below. An entry is taken whole from the first
// module that has it: if two modules define menu 5, the front one's is returned and the two are
// not merged.
#define KT_RES_CHAIN_FIND(Method, Type, Getter)                   \
  const Type* ResourceChain::Method(const ResourceId& id) const { \
    for (const auto& module : modules_) {                         \
      if (const Type* found = module->Resources().Getter(id)) {   \
        return found;                                             \
      }                                                           \
    }                                                             \
    return nullptr;                                               \
  }

KT_RES_CHAIN_FIND(FindMenu, MenuTemplate, Menu)
KT_RES_CHAIN_FIND(FindDialog, DialogTemplate, Dialog)
KT_RES_CHAIN_FIND(FindDialogInit, DialogInitData, DialogInit)
KT_RES_CHAIN_FIND(FindToolbar, ToolbarTemplate, Toolbar)
KT_RES_CHAIN_FIND(FindPng, ImageData, Png)
KT_RES_CHAIN_FIND(FindBitmap, ImageData, Bitmap)
KT_RES_CHAIN_FIND(FindAccelerators, AcceleratorTable, Accelerators)
#undef KT_RES_CHAIN_FIND

bool ResourceChain::Contains(ResourceType type, const ResourceId& id) const {
  return FindModule(type, id) != nullptr;
}

std::optional<Image> ResourceChain::LoadPng(const ResourceId& id, std::string* error) const {
  // Only the first module that has the id is tried. If its bytes do not decode, the call fails
  // without looking in later modules.
  const ImageData* data = FindPng(id);
  if (data == nullptr) {
    SetError(error, "no PNG resource " + id.ToString());
    return std::nullopt;
  }
  return DecodePng(data->bytes.data(), data->bytes.size(), error);
}

std::optional<Image> ResourceChain::LoadBitmap(const ResourceId& id, std::string* error) const {
  const ImageData* data = FindBitmap(id);
  if (data == nullptr) {
    SetError(error, "no bitmap resource " + id.ToString());
    return std::nullopt;
  }
  // Bitmap entries hold PNG data as well. This matches ImageStatement in the script parser, which
  // accepts bytes for either kind only if DecodePng can read them.
  return DecodePng(data->bytes.data(), data->bytes.size(), error);
}

ResourceChain& ApplicationResources() {
  // C++ builds this static at the first call, and once only even if several threads arrive
  // together. That covers the construction alone, as the chain's methods take no lock.
  static ResourceChain chain;
  return chain;
}

}  // namespace kt::res
