// The stand-in host's project manager: projects in folders with a project file, experiments with
// their item trees, the events to the components, the new-experiment wizard, the options dialog
// and the legacy experiment import.
#include "project_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

#include "kt/base/files.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/registry.h"
#include "kt/host/object_library.h"
#include "kt/host/project_services.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/com_pages.h"

namespace kt::kernel {

using kt::com::ComPtr;
using kt::com::Object;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLog = "projects";
constexpr const char* kProjectPlaceholder = "%PROJECT%";

std::string NumberText(std::int64_t value) { return std::to_string(value); }

void Warn(const std::string& text) { kt::Log(kt::LogLevel::kWarning, kLog, text); }

// Hands out the list's element at the index as interface I (a new reference): E_POINTER for a
// null out-parameter, `out_of_range` (with null) for an index outside the list.
template <typename I, typename List>
HRESULT CopyElementOut(const List& list, std::int32_t index, I** out, HRESULT out_of_range) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return out_of_range;
  return ComPtr<I>(list[static_cast<std::size_t>(index)].Get()).CopyTo(out);
}

}  // namespace

// ---- Items ------------------------------------------------------------------------------------

class ItemDescription final : public Object<ItemDescription, IVHProjectItemDescription> {
 public:
  HRESULT get_Name(BSTR* name) override { return kt::com::CopyOut(name, name_); }
  HRESULT put_Name(const BSTR& name) override {
    name_ = name;
    return S_OK;
  }
  HRESULT get_Path(BSTR* path) override { return kt::com::CopyOut(path, path_); }
  HRESULT put_Path(const BSTR& path) override {
    path_ = path;
    return S_OK;
  }
  HRESULT get_TypeCode(std::int32_t* type) override { return kt::com::CopyOut(type, type_); }
  HRESULT put_TypeCode(std::int32_t type) override {
    type_ = type;
    return S_OK;
  }
  // The fields are public so that AddImportedItem can fill a description directly instead of going
  // through the setters.
  std::string name_;
  std::string path_;
  std::int32_t type_ = 0;
};

class Experiment;

// One node of an experiment's item tree. The plain values sit in state_ and the tree itself in
// children_, whose counted pointers own the items below. Both interfaces act on the same state, so
// a text written through one object is what the project file and Snapshot get.
class Item final : public Object<Item, IVHProjectItem, IVHProjectItemProperties> {
 public:
  HRESULT get_Name(BSTR* name) override { return kt::com::CopyOut(name, state_.name); }
  HRESULT put_Name(const BSTR& name) override {
    state_.name = name;
    return S_OK;
  }
  HRESULT get_Path(BSTR* path) override { return kt::com::CopyOut(path, state_.path); }
  HRESULT put_Path(const BSTR& path) override {
    state_.path = path;
    return S_OK;
  }
  HRESULT get_Folder(BSTR* folder) override;
  HRESULT get_TypeCode(std::int32_t* type) override { return kt::com::CopyOut(type, state_.type); }
  HRESULT put_TypeCode(std::int32_t type) override {
    state_.type = type;
    return S_OK;
  }
  HRESULT get_State(std::int32_t* state) override { return kt::com::CopyOut(state, state_.state); }
  HRESULT put_State(std::int32_t state) override {
    state_.state = state;
    return S_OK;
  }
  HRESULT get_Flags(std::int32_t* flags) override { return kt::com::CopyOut(flags, state_.flags); }
  HRESULT put_Flags(std::int32_t flags) override {
    state_.flags = flags;
    return S_OK;
  }
  HRESULT get_Modified(VARIANT_BOOL* modified) override {
    return kt::com::CopyOut(modified, state_.modified ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT put_Modified(VARIANT_BOOL modified) override {
    state_.modified = modified != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_IconIndex(std::int32_t* index) override {
    return kt::com::CopyOut(index, state_.icon);
  }
  HRESULT put_IconIndex(std::int32_t index) override {
    state_.icon = index;
    return S_OK;
  }
  HRESULT get_ChildCount(std::int32_t* count) override {
    return kt::com::CopyOut(count, static_cast<std::int32_t>(children_.size()));
  }
  // An index past the end answers S_FALSE with a null child. S_FALSE passes SUCCEEDED, so a caller
  // must look at the pointer or the exact code.
  HRESULT GetChild(std::int32_t index, IVHProjectItem** child) override {
    return CopyElementOut(children_, index, child, S_FALSE);
  }
  HRESULT get_DisplayMode(std::int32_t* mode) override {
    return kt::com::CopyOut(mode, state_.display_mode);
  }
  HRESULT put_DisplayMode(std::int32_t mode) override {
    state_.display_mode = mode;
    return S_OK;
  }

  HRESULT GetTextProperties(IVHProjectItemProperties** properties) override;
  HRESULT get_Text(BSTR* text) override { return kt::com::CopyOut(text, state_.text); }
  HRESULT put_Text(const BSTR& text) override {
    state_.text = text;
    return S_OK;
  }
  // Sets the same flag as put_Modified, through the other interface. Any nonzero number counts as
  // changed.
  HRESULT put_Changed(std::int32_t changed) override {
    state_.modified = changed != 0;
    return S_OK;
  }

  // Copies the whole subtree by value, calling itself for each child. The result holds no
  // references, so later changes to the items do not reach it.
  ProjectItemState Snapshot() const {
    ProjectItemState copy = state_;
    copy.children.clear();
    for (const auto& child : children_) copy.children.push_back(child->Snapshot());
    return copy;
  }

  ProjectItemState state_;  // children are kept in children_
  std::vector<ComPtr<Item>> children_;
  // Not a counted reference: the parent already owns this item through children_, and counting
  // back up would make a cycle that is never freed. Null for an item at the top level.
  Item* parent_ = nullptr;
  // Also uncounted, because the experiment owns its items. Null until the item is added to an
  // experiment; get_Folder handles that case.
  Experiment* experiment_ = nullptr;
};

// The item's text as a second object of the properties interface.
class ItemText final : public Object<ItemText, IVHProjectItemProperties> {
 public:
  // The counted reference keeps the item alive for as long as a caller holds only its text object.
  explicit ItemText(ComPtr<Item> item) : item_(std::move(item)) {}
  HRESULT GetTextProperties(IVHProjectItemProperties** properties) override {
    // The item answers with a fresh ItemText, so asking a text object again gives another object
    // over the same item.
    return item_->GetTextProperties(properties);
  }
  HRESULT get_Text(BSTR* text) override { return item_->get_Text(text); }
  HRESULT put_Text(const BSTR& text) override { return item_->put_Text(text); }
  HRESULT put_Changed(std::int32_t changed) override { return item_->put_Changed(changed); }

 private:
  ComPtr<Item> item_;
};

// Defined after ItemText because it creates one. Each call makes a new wrapper, but the text stays
// in the item, so all wrappers of one item read and write the same text.
HRESULT Item::GetTextProperties(IVHProjectItemProperties** properties) {
  if (properties == nullptr) return E_POINTER;
  return ComPtr<IVHProjectItemProperties>(ItemText::Create(ComPtr<Item>(this)).Get())
      .CopyTo(properties);
}

// ---- Experiments --------------------------------------------------------------------------------

namespace {
// Item names ignore case. Experiment names do not: Project::Named compares them exactly.
bool NameMatches(const std::string& a, const std::string& b) { return kt::EqualsIgnoreCase(a, b); }

// Compares as written first and then in normalized form, so "/p/x/../a.esd" matches "/P/a.esd".
// The normalization works on the text alone: the disk is not asked and links are not resolved.
bool PathMatches(const std::string& a, const std::string& b) {
  if (kt::EqualsIgnoreCase(a, b)) return true;
  // An empty path matches only another empty one, which the line above has already settled.
  if (a.empty() || b.empty()) return false;
  return kt::EqualsIgnoreCase(fs::path(a).lexically_normal().string(),
                              fs::path(b).lexically_normal().string());
}

}  // namespace

// An experiment owns its top-level items, and through them the whole tree. Lookups walk that tree
// with Find, and interface pointers from outside are turned into items of this tree with Locate
// before they are used. The modified flag is stored in the project file and cleared by a
// successful save.
class Experiment final : public Object<Experiment, IVHExperiment> {
 public:
  HRESULT get_Name(BSTR* name) override { return kt::com::CopyOut(name, name_); }
  HRESULT get_Folder(BSTR* folder) override { return kt::com::CopyOut(folder, folder_); }
  HRESULT FindItem(IVHProjectItemDescription* description, std::int32_t flags,
                   IVHProjectItem** item) override {
    if (description == nullptr || item == nullptr) return E_POINTER;
    *item = nullptr;
    // The results of the getters are not tested, so these start values stand in for anything the
    // description does not fill.
    std::string name, path;
    std::int32_t type = 0;
    description->get_Name(&name);
    description->get_Path(&path);
    description->get_TypeCode(&type);
    // The flags combine as "and": with name and type both asked for, a candidate must match both.
    // The first hit in tree order wins, even if later items match as well.
    Item* found = Find(items_, [&](const Item& candidate) {
      const auto& s = candidate.state_;
      if ((flags & kSearchByName) != 0 && !NameMatches(s.name, name)) return false;
      if ((flags & kSearchByPath) != 0 && !PathMatches(s.path, path)) return false;
      if ((flags & kSearchByType) != 0 && s.type != type) return false;
      // The type only narrows a search. With the type flag alone, or no flags, nothing is found.
      return (flags & (kSearchByName | kSearchByPath)) != 0;
    });
    if (found == nullptr) return S_FALSE;
    return ComPtr<IVHProjectItem>(found).CopyTo(item);
  }
  HRESULT AddItem(IVHProjectItemDescription* description, IVHProjectItem* parent,
                  IVHProjectItem** item) override {
    if (description == nullptr) return E_POINTER;
    Item* parent_item = nullptr;
    if (parent != nullptr) {
      // The parent must belong to this experiment's tree. One from another experiment is refused
      // before anything is created, so a failed call leaves the tree unchanged.
      parent_item = Locate(parent);
      if (parent_item == nullptr) return E_INVALIDARG;
    }
    auto made = Item::Create();
    description->get_Name(&made->state_.name);
    description->get_Path(&made->state_.path);
    description->get_TypeCode(&made->state_.type);
    // An item described only by its path takes the file name as its name: "/data/scan.kvt" becomes
    // "scan.kvt". A given name is kept.
    if (made->state_.name.empty() && !made->state_.path.empty()) {
      made->state_.name = fs::path(made->state_.path).filename().string();
    }
    // The back pointers must agree with the list the item goes into on the next lines, because
    // RemoveItem uses parent_ to choose the list it erases from.
    made->parent_ = parent_item;
    made->experiment_ = this;
    (parent_item != nullptr ? parent_item->children_ : items_).push_back(made);
    RecordHostCall("Experiment.AddItem " + made->state_.name);
    // The out-parameter is optional here. The item has been added either way.
    if (item == nullptr) return S_OK;
    return ComPtr<IVHProjectItem>(made.Get()).CopyTo(item);
  }
  HRESULT RemoveItem(IVHProjectItem* item) override {
    if (item == nullptr) return E_POINTER;
    Item* target = Locate(item);
    if (target == nullptr) return E_INVALIDARG;
    // The item sits in exactly one list, its parent's children or the top level, and only that
    // list is changed. Its children leave the tree with it.
    auto& list = target->parent_ != nullptr ? target->parent_->children_ : items_;
    RecordHostCall("Experiment.RemoveItem " + target->state_.name);
    // Erasing drops the list's reference, which may be the last one. This one keeps the item valid
    // for the writes after the erase.
    const ComPtr<Item> keep(target);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ComPtr<Item>& entry) { return entry.Get() == target; }),
               list.end());
    // A caller may still hold the removed item. Without these resets its pointers would lead to a
    // parent and an experiment that no longer know it and may be gone.
    target->parent_ = nullptr;
    target->experiment_ = nullptr;
    return S_OK;
  }
  HRESULT get_Modified(VARIANT_BOOL* modified) override {
    return kt::com::CopyOut(modified, modified_ ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT put_Modified(VARIANT_BOOL modified) override {
    modified_ = modified != VARIANT_FALSE;
    return S_OK;
  }

  // The item object behind an interface of this experiment; null when it is not ours.
  Item* Locate(IUnknown* unknown) {
    // COM promises a stable pointer only for IUnknown, so two interface pointers show the same
    // object only when their IUnknown is compared. Comparing the passed pointer directly would
    // miss an item handed in through its other interface.
    ComPtr<IUnknown> identity;
    if (unknown == nullptr || FAILED(unknown->QueryInterface(IUnknown::kIid, identity.PutVoid()))) {
      return nullptr;
    }
    return Find(items_, [&](const Item& candidate) {
      return const_cast<Item&>(candidate).GetUnknown() == identity.Get();
    });
  }

  // Tests an entry, then everything below it, then the next sibling: for A with child A1 and a
  // sibling B the order is A, A1, B. The pointer returned is not counted and holds only while the
  // item stays in the tree.
  template <typename Pred>
  static Item* Find(const std::vector<ComPtr<Item>>& list, const Pred& pred) {
    for (const auto& entry : list) {
      if (pred(*entry)) return entry.Get();
      if (Item* inner = Find(entry->children_, pred)) return inner;
    }
    return nullptr;
  }

  std::string name_;
  // Stays empty for the experiments OpenProject makes in memory; those read from a project file or
  // newly created have a folder below the project's.
  std::string folder_;
  bool modified_ = false;
  std::vector<ComPtr<Item>> items_;
};

// Taken from the item's own path when that names a directory: "/p/e/scan.kvt" gives "/p/e". A bare
// "scan.kvt" or an empty path falls back to the experiment's folder, and an item in no experiment
// gives an empty text. The text is worked out on each call, so it follows a changed path.
HRESULT Item::get_Folder(BSTR* folder) {
  if (folder == nullptr) return E_POINTER;
  if (!state_.path.empty() && fs::path(state_.path).has_parent_path()) {
    *folder = fs::path(state_.path).parent_path().string();
  } else {
    *folder = experiment_ != nullptr ? experiment_->folder_ : std::string();
  }
  return S_OK;
}

// ---- Projects -----------------------------------------------------------------------------------

class Project final : public Object<Project, IVHProject, IWFProject> {
 public:
  HRESULT Save() override;
  HRESULT Close() override;
  HRESULT get_Name(BSTR* name) override { return kt::com::CopyOut(name, name_); }
  HRESULT get_Folder(BSTR* folder) override { return kt::com::CopyOut(folder, folder_); }
  HRESULT get_ActiveExperiment(IVHExperiment** experiment) override {
    // Recorded before the pointer check, so calls with a null pointer show up as well.
    RecordHostCall("Project.ActiveExperiment");
    if (experiment == nullptr) return E_POINTER;
    *experiment = nullptr;
    Experiment* active = Active();
    if (active == nullptr) return S_FALSE;
    return ComPtr<IVHExperiment>(active).CopyTo(experiment);
  }
  // The same question answered by name instead of by object. With no active experiment the text is
  // empty and the result S_FALSE.
  HRESULT get_ActiveExperiment(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = active_;
    return active_.empty() ? S_FALSE : S_OK;
  }
  HRESULT get_ExperimentCount(std::int32_t* count) override {
    return kt::com::CopyOut(count, static_cast<std::int32_t>(experiments_.size()));
  }
  HRESULT GetExperiment(std::int32_t index, IVHExperiment** experiment) override {
    return CopyElementOut(experiments_, index, experiment, S_FALSE);
  }

  // Looked up by name on each call, so a cleared active_ or a name no longer in the list gives
  // null and never a stale pointer.
  Experiment* Active() const { return Named(active_); }
  // The comparison is exact, case included. Names are kept unique when experiments are read or
  // created, so the first match is the only one there.
  Experiment* Named(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& experiment : experiments_) {
      if (experiment->name_ == name) return experiment.Get();
    }
    return nullptr;
  }

  std::string name_;
  std::string folder_;  // empty for a project known only in memory
  // A name from experiments_, or empty for none. Code that removes the active experiment must
  // clear it too, as Remove does.
  std::string active_;
  std::vector<ComPtr<Experiment>> experiments_;
  // Counts the requests to save, including those that are then refused or fail.
  int saves_ = 0;
  // The project file's bytes as this project last read or wrote them; another program's save
  // since then shows as a difference (nothing: not known, as for a project not yet written).
  std::optional<std::string> on_disk_;
};

namespace {

// ---- The project file -------------------------------------------------------------------------

// The folders whose item paths the project file stores with a placeholder, so that a project
// stays valid when it or the host's object libraries move: the project folder ("%PROJECT%"),
// the maker's and the customer's object library ("%Varnholt_Objects%", "%Customer_Objects%",
// as the host's library path service reports them). The most specific folder wins.
class StoredPathFolders {
 public:
  // The project folder is always offered. The two library folders come from a service that may be
  // absent; without it their paths stay written out in full, and a stored library placeholder is
  // left as it is on reading.
  explicit StoredPathFolders(const std::string& project_folder) {
    Add(kProjectPlaceholder, project_folder);
    ComPtr<IObjectLibraryPaths> libraries;
    if (SUCCEEDED(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                                   IObjectLibraryPaths::kIid, libraries.PutVoid())) &&
        libraries) {
      std::string maker, customer;
      if (SUCCEEDED(libraries->get_MakerObjectsFolder(&maker))) {
        Add("%Varnholt_Objects%", kt::FromStoredPath(maker).string());
      }
      if (SUCCEEDED(libraries->get_CustomerObjectsFolder(&customer))) {
        Add("%Customer_Objects%", kt::FromStoredPath(customer).string());
      }
    }
    // Longest folder first, because ToStored takes the first match. With the project in "/p" and
    // the customer library in "/p/lib", "/p/lib/a.esd" is stored as "%Customer_Objects%/a.esd" and
    // not as "%PROJECT%/lib/a.esd". The stable sort keeps the project ahead of a library folder of
    // equal length.
    std::stable_sort(folders_.begin(), folders_.end(), [](const auto& a, const auto& b) {
      return a.second.size() > b.second.size();
    });
  }

  std::string ToStored(const std::string& path) const {
    if (path.empty()) return path;
    for (const auto& [placeholder, folder] : folders_) {
      // The slash belongs to the prefix. Without it "/data/job2/a.esd" would count as lying in
      // "/data/job".
      const std::string prefix = folder + "/";
      if (path.compare(0, prefix.size(), prefix) == 0) {
        return placeholder + "/" + path.substr(prefix.size());
      }
    }
    // Paths outside all the folders, and a path that is one of the folders itself, are stored
    // unchanged.
    return path;
  }

  // The reverse of ToStored, using the folders as they are now: once a project has moved to
  // "/new", "%PROJECT%/e/a.kvt" reads as "/new/e/a.kvt". Text without a known placeholder comes
  // back unchanged.
  std::string FromStored(const std::string& stored) const {
    for (const auto& [placeholder, folder] : folders_) {
      const std::string prefix = placeholder + "/";
      if (stored.compare(0, prefix.size(), prefix) == 0) {
        return folder + "/" + stored.substr(prefix.size());
      }
    }
    return stored;
  }

 private:
  void Add(const std::string& placeholder, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Neither can serve as a prefix: an empty folder would give "/", which every absolute path
    // starts with, and the root would give "//".
    if (folder.empty() || folder == "/") return;
    folders_.emplace_back(placeholder, folder);
  }
  std::vector<std::pair<std::string, std::string>> folders_;
};

// Writes the item and then its children as nested "item" nodes. The attribute names are the file
// format and must stay the same as the ones ReadItems looks up.
void WriteItem(pugi::xml_node parent, const Item& item, const StoredPathFolders& folders) {
  pugi::xml_node node = parent.append_child("item");
  const auto& s = item.state_;
  node.append_attribute("name") = s.name.c_str();
  node.append_attribute("path") = folders.ToStored(s.path).c_str();
  node.append_attribute("type") = s.type;
  node.append_attribute("state") = s.state;
  node.append_attribute("flags") = s.flags;
  node.append_attribute("modified") = s.modified ? 1 : 0;
  node.append_attribute("icon") = s.icon;
  node.append_attribute("display") = s.display_mode;
  // An empty text writes no node. Reading a missing node gives an empty text again, so nothing
  // changes on the way through the file.
  if (!s.text.empty()) node.append_child("text").text() = s.text.c_str();
  for (const auto& child : item.children_) WriteItem(node, *child, folders);
}

// Limits the recursion of ReadItems, so that a deeply nested file ends in an error and not in an
// exhausted stack. The top level is read at depth 0 and each item reads its children one deeper,
// so 64 levels of items pass and a 65th fails.
constexpr int kMaxItemDepth = 64;

// Fills the list with the "item" nodes directly below the parent node and calls itself for their
// children. False means only that the nesting is too deep; missing attributes take default values.
// After a false the caller drops everything read so far.
bool ReadItems(pugi::xml_node parent, std::vector<ComPtr<Item>>* list, Item* parent_item,
               Experiment* experiment, const StoredPathFolders& folders, int depth) {
  if (depth > kMaxItemDepth) return false;
  for (pugi::xml_node node : parent.children("item")) {
    auto item = Item::Create();
    auto& s = item->state_;
    s.name = node.attribute("name").as_string();
    s.path = folders.FromStored(node.attribute("path").as_string());
    s.type = node.attribute("type").as_int();
    s.state = node.attribute("state").as_int();
    s.flags = node.attribute("flags").as_int();
    s.modified = node.attribute("modified").as_int() != 0;
    // A missing icon reads as -1, because 0 is a real index: the first one RegisterIcon hands out.
    s.icon = node.attribute("icon").as_int(-1);
    s.display_mode = node.attribute("display").as_int();
    s.text = node.child("text").text().as_string();
    item->parent_ = parent_item;
    item->experiment_ = experiment;
    if (!ReadItems(node, &item->children_, item.Get(), experiment, folders, depth + 1)) {
      return false;
    }
    // Added only when its children are complete, so the list never holds a half-read item.
    list->push_back(item);
  }
  return true;
}

// True when the text names one folder (no separators, not "." or "..").
bool ValidExperimentName(const std::string& name) {
  // The name is appended to the project folder to get the experiment's folder, so ".." or a
  // separator would lead out of the project or into a nested folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

// Why a text cannot name a new experiment; nothing when it can. (A project file that names a
// longer experiment still opens: nothing is lost by reading it.)
std::optional<std::string> ExperimentNameProblem(const std::string& name) {
  if (!ValidExperimentName(name)) {
    return std::string("an experiment name is one folder name, without \"/\", \"\\\" or \":\"");
  }
  // The limit counts bytes, not characters: a letter such as "ä" takes two in UTF-8.
  if (name.size() > kMaxExperimentNameBytes) {
    return "it is longer than " + std::to_string(kMaxExperimentNameBytes) +
           " bytes (the experiment's files are named after it)";
  }
  return std::nullopt;
}

// Refuses a name that is not usable or taken, with the reason; true when it may be used.
bool AcceptExperimentName(const Project& project, const std::string& name, std::string* refusal) {
  std::optional<std::string> problem = ExperimentNameProblem(name);
  // Looked up only when the name itself is usable, so the refusal gives a single reason. The
  // refusal text is left untouched when the name is accepted.
  if (!problem && project.Named(name) != nullptr) problem = "an experiment of that name exists";
  if (problem) *refusal = "the experiment name \"" + name + "\" is refused: " + *problem;
  return !problem;
}

}  // namespace

// Builds the whole document in memory from the project's present state and then replaces the file
// in one step. The project must have a folder; Save returns earlier for one known only in memory.
// On failure the reason goes to the error text and on_disk_ keeps its old value.
bool WriteProjectFile(Project& project, std::string* error) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("kinetra-project");
  root.append_attribute("version") = 1;
  root.append_attribute("name") = project.name_.c_str();
  root.append_attribute("active") = project.active_.c_str();
  const StoredPathFolders folders(project.folder_);
  for (const auto& experiment : project.experiments_) {
    pugi::xml_node node = root.append_child("experiment");
    node.append_attribute("name") = experiment->name_.c_str();
    node.append_attribute("modified") = experiment->modified_ ? 1 : 0;
    for (const auto& item : experiment->items_) WriteItem(node, *item, folders);
  }
  std::ostringstream text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  // Whole or not at all: a full disk leaves the old file and no partial one.
  const fs::path file = fs::path(project.folder_) / kProjectFileName;
  if (!kt::WriteFileReplacing(file, text.str(), error)) return false;
  // Remembered only after the write succeeded. The next save compares the file with these bytes,
  // and without this update it would take the project's own save for another program's.
  project.on_disk_ = text.str();
  return true;
}

namespace {

// The bytes of a file; nothing when it cannot be read (or does not exist).
std::optional<std::string> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file gives an empty text, which is not the same as nothing: Save then sees a file
  // that differs from what it knows.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

// Holds the project folder's lock while a project is saved: two programs that save one project
// take turns, and the second sees the first one's file.
class ProjectFolderLock {
 public:
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile. An inherited copy would hold
  // the lock on after this object closed its own.
  explicit ProjectFolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Waits as long as another holder keeps the lock. Such locks are advisory: they hold back only
    // programs that ask for the lock as well.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ProjectFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  }
  // A copy would close the same descriptor a second time, so copying is ruled out.
  ProjectFolderLock(const ProjectFolderLock&) = delete;
  ProjectFolderLock& operator=(const ProjectFolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// Builds a new project on the side and returns it only when the whole file was usable. Any failure
// gives null and a reason, which lets OpenFolder keep the current project open until the new one
// is complete. No events are sent from here.
ComPtr<Project> ReadProjectFile(const std::string& folder, std::string* error) {
  const fs::path file = fs::path(folder) / kProjectFileName;
  const StoredPathFolders folders(folder);
  // Read once: the same bytes are parsed and later kept in on_disk_. Reading a second time could
  // pick up a newer file than the one parsed, and its changes would then go unnoticed.
  const std::optional<std::string> bytes = FileBytes(file);
  if (!bytes) {
    if (error != nullptr) *error = file.string() + ": cannot be read";
    return {};
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes->data(), bytes->size());
  if (!parsed) {
    if (error != nullptr) *error = file.string() + ": " + parsed.description();
    return {};
  }
  pugi::xml_node root = document.child("kinetra-project");
  if (!root) {
    if (error != nullptr) *error = file.string() + ": not a project file";
    return {};
  }
  auto project = Project::Create();
  project->folder_ = folder;
  project->name_ = root.attribute("name").as_string();
  // A file without a project name takes the folder's: "/data/Bridge" gives "Bridge". This relies
  // on a folder without a trailing slash, which OpenFolder sees to.
  if (project->name_.empty()) project->name_ = fs::path(folder).filename().string();
  project->active_ = root.attribute("active").as_string();
  for (pugi::xml_node node : root.children("experiment")) {
    const std::string name = node.attribute("name").as_string();
    // One bad name fails the whole file. Two experiments of one name could not be told apart
    // afterwards, since they are looked up by name and would share a folder.
    if (!ValidExperimentName(name) || project->Named(name) != nullptr) {
      if (error != nullptr) *error = file.string() + ": bad experiment name \"" + name + "\"";
      return {};
    }
    auto experiment = Experiment::Create();
    experiment->name_ = name;
    // The folder is derived and not stored, so the experiments follow when the project folder
    // moves.
    experiment->folder_ = (fs::path(folder) / name).string();
    experiment->modified_ = node.attribute("modified").as_int() != 0;
    if (!ReadItems(node, &experiment->items_, nullptr, experiment.Get(), folders, 0)) {
      if (error != nullptr) *error = file.string() + ": items nested too deeply";
      return {};
    }
    project->experiments_.push_back(experiment);
  }
  // An active name that matches no experiment is replaced by the first one: with "A" and "B" in
  // the file and "C" active, "A" becomes active. Without experiments it ends up empty.
  if (project->Named(project->active_) == nullptr) {
    project->active_ =
        project->experiments_.empty() ? std::string() : project->experiments_.front()->name_;
  }
  project->on_disk_ = *bytes;
  return project;
}

// ---- The legacy file reader --------------------------------------------------------------------

class LegacyFileReader final : public Object<LegacyFileReader, IVHLegacyFileReader> {
 public:
  // Reads the ini text of the file (Windows-1252). False when the file cannot be read.
  bool Load(const std::string& path) {
    path_ = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
      const std::string text = kt::Trim(kt::Windows1252ToUtf8(line));
      // Blank lines and lines starting with ";" are skipped. The test for empty text also has to
      // come first because the lines below look at the first and last character.
      if (text.empty() || text[0] == ';') continue;
      if (text.front() == '[' && text.back() == ']') {
        // Sections and keys are kept in lower case, and the lookups lower their arguments too, so
        // case does not matter. Opening and closing bracket are two separate characters, so the
        // text has at least two and the length cannot go below zero.
        section = kt::ToLower(text.substr(1, text.size() - 2));
        // Creates the section even if no values follow, so that SelectSection finds an empty one.
        // A section that appears twice is merged into one.
        sections_[section];
        continue;
      }
      // Only the first "=" divides the line: "Key = a=b" gives the key "key" with the value "a=b".
      const std::size_t equals = text.find('=');
      // Lines without "=" and values ahead of the first section are ignored. When a key is
      // repeated in a section, the last value stays.
      if (equals == std::string::npos || section.empty()) continue;
      sections_[section][kt::ToLower(kt::Trim(text.substr(0, equals)))] =
          kt::Trim(text.substr(equals + 1));
    }
    return true;
  }
  HRESULT get_Path(BSTR* path) override { return kt::com::CopyOut(path, path_); }
  // Chooses the section for the ReadValue calls that follow. An unknown name answers S_FALSE and
  // leaves the earlier choice in place, so a caller has to check the result before reading.
  HRESULT SelectSection(const BSTR& section) override {
    const auto found = sections_.find(kt::ToLower(section));
    if (found == sections_.end()) return S_FALSE;
    // The pointer stays good because a std::map does not move its entries and nothing here removes
    // one.
    selected_ = &found->second;
    return S_OK;
  }
  HRESULT ReadValue(const BSTR& key, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    *value = kt::com::Variant();
    // Without a selected section, as before the first SelectSection or after EndSection, there is
    // nothing to read. The value has already been emptied, so the caller does not see an old one.
    if (selected_ == nullptr) return S_FALSE;
    const auto found = selected_->find(kt::ToLower(key));
    if (found == selected_->end()) return S_FALSE;
    *value = kt::com::Variant(found->second);
    return S_OK;
  }
  HRESULT EndSection(std::int32_t* done) override {
    if (done == nullptr) return E_POINTER;
    selected_ = nullptr;
    *done = 1;
    return S_OK;
  }
  // Reads by section and key without touching the selection that components work with through the
  // interface. A missing section, a missing key and an empty value all give an empty text.
  std::string Value(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(kt::ToLower(section));
    if (s == sections_.end()) return {};
    const auto v = s->second.find(kt::ToLower(key));
    return v == s->second.end() ? std::string() : v->second;
  }

 private:
  std::string path_;
  std::map<std::string, std::map<std::string, std::string>> sections_;
  const std::map<std::string, std::string>* selected_ = nullptr;
};

// ---- Wizard objects -----------------------------------------------------------------------------

class ObjectList final : public Object<ObjectList, IVHObjectList> {
 public:
  HRESULT Add(IUnknown* object) override {
    if (object == nullptr) return E_POINTER;
    // The list holds a counted reference, so an object stays alive until the list itself goes.
    objects_.emplace_back(object);
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    return kt::com::CopyOut(count, static_cast<std::int32_t>(objects_.size()));
  }
  HRESULT GetItem(std::int32_t index, IUnknown** object) override {
    // Unlike the children and experiments, where a bad index gives S_FALSE, an index outside this
    // list is an error.
    return CopyElementOut(objects_, index, object, E_INVALIDARG);
  }
  std::vector<ComPtr<IUnknown>> objects_;
};

class WizardOptions final : public Object<WizardOptions, IVHWizardOptions> {
 public:
  HRESULT put_PageHeight(std::int32_t height) override {
    height_ = height;
    return S_OK;
  }
  HRESULT get_PageHeight(std::int32_t* height) override {
    return kt::com::CopyOut(height, height_);
  }
  std::int32_t height_ = 0;
};

void RegisterProjectClasses() {
  // The initializer of a function's static runs once per process, so creating several managers
  // registers the classes a single time.
  static const bool registered = [] {
    kt::com::ClassRegistry::Instance().RegisterClass<ObjectList>(CLSID_VHObjectList);
    kt::com::ClassRegistry::Instance().RegisterClass<WizardOptions>(CLSID_VHWizardOptions);
    return true;
  }();
  (void)registered;
}

// ---- The manager
// ----------------------------------------------------------------------------------

ProjectManager::ProjectManager() : points_(GetUnknown()) {
  // FindConnectionPoint and Fire work on the interfaces added here. Project, experiment and save
  // events go out over the first, the legacy import over the second.
  points_.Add(IVHProjectManagerEvents::kIid);
  points_.Add(IVHLegacyFileImportEvents::kIid);
  RegisterProjectClasses();
}

// Defined in this file because Project is complete only here, and releasing current_ needs the
// complete type.
ProjectManager::~ProjectManager() = default;

HRESULT ProjectManager::put_AutomationBusy(std::int32_t flag) {
  RecordHostCall("ProjectManager.AutomationBusy " + NumberText(flag));
  busy_ = flag;
  // Any nonzero flag turns the questions off in the shared project services, and zero allows them
  // again.
  kt::host::ProjectServices::Instance().SetNoQuestions(flag != 0);
  return S_OK;
}

// Accepts two kinds of name. One listed in known_ opens a project that exists only in memory,
// without folder or items; any other text is taken as a folder and opened if it holds a project
// file. The results differ: a failure to read the file is an error, while an experiment that
// cannot be made active gives S_FALSE with the project open.
HRESULT ProjectManager::OpenProject(const BSTR& name, const BSTR& experiment, const BSTR&) {
  RecordHostCall("ProjectManager.OpenProject " + name);
  const auto it = std::find_if(known_.begin(), known_.end(),
                               [&](const ProjectState& p) { return p.name == name; });
  if (it == known_.end()) {
    std::error_code code;
    if (!fs::is_regular_file(fs::path(name) / kProjectFileName, code)) {
      return S_OK;  // the host answers, but no project is open then
    }
    const HRESULT opened = OpenFolder(name);
    // With an experiment asked for, a project whose stored active experiment failed (S_FALSE)
    // still goes on to Activate, because S_FALSE is no failure.
    if (FAILED(opened) || experiment.empty()) return opened;
    return SUCCEEDED(Activate(experiment)) ? S_OK : S_FALSE;
  }
  // The old project is closed, with its events, before the new one takes its place. This branch
  // sends no event for the project it opens.
  CloseCurrent();
  auto project = Project::Create();
  project->name_ = it->name;
  for (const auto& experiment_name : it->experiments) {
    auto made = Experiment::Create();
    made->name_ = experiment_name;
    // These experiments have neither folder nor items, and the project's folder stays empty too,
    // so Save counts the request and writes no file.
    project->experiments_.push_back(made);
  }
  current_ = project;
  if (experiment.empty()) {
    project->active_ = it->experiments.empty() ? std::string() : it->experiments.front();
    return S_OK;
  }
  if (std::find(it->experiments.begin(), it->experiments.end(), experiment) ==
      it->experiments.end()) {
    // The project stays open with no active experiment, and the caller learns from S_FALSE that
    // the one it named is not there.
    project->active_.clear();
    return S_FALSE;
  }
  project->active_ = experiment;
  return S_OK;
}

HRESULT ProjectManager::get_CurrentProject(IWFProject** project) {
  RecordHostCall("ProjectManager.CurrentProject");
  if (project == nullptr) return E_POINTER;
  *project = nullptr;
  if (!current_) return S_FALSE;
  return ComPtr<IWFProject>(current_.Get()).CopyTo(project);
}

HRESULT ProjectManager::get_CurrentProject(IVHProject** project) {
  RecordHostCall("ProjectManager.CurrentProject");
  if (project == nullptr) return E_POINTER;
  *project = nullptr;
  if (!current_) return S_FALSE;
  return ComPtr<IVHProject>(current_.Get()).CopyTo(project);
}

HRESULT ProjectManager::get_Name(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = "Project Manager";
  return S_OK;
}

HRESULT ProjectManager::put_SuspendChangeHandling(std::int32_t suspend) {
  RecordHostCall("ProjectManager.SuspendChangeHandling " + NumberText(suspend));
  suspended_ = suspend != 0;
  return S_OK;
}

HRESULT ProjectManager::CreateItemDescription(IVHProjectItemDescription** description) {
  if (description == nullptr) return E_POINTER;
  return ComPtr<IVHProjectItemDescription>(ItemDescription::Create().Get()).CopyTo(description);
}

HRESULT ProjectManager::RegisterIcon(const BSTR& icon, std::int32_t* index) {
  if (index == nullptr) return E_POINTER;
  RecordHostCall("ProjectManager.RegisterIcon " + icon);
  // The index is the icon's place in the list, starting at 0. Registering the same name twice adds
  // it twice and gives two different indexes.
  icons_.push_back(icon);
  *index = static_cast<std::int32_t>(icons_.size()) - 1;
  return S_OK;
}

HRESULT ProjectManager::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

// As sent from this file, code 0 goes with a project just created, 1 with one just opened and 3
// with one about to close. The result comes from the components, and the callers here do not act
// on it.
HRESULT ProjectManager::FireProject(std::int32_t code) {
  RecordHostCall("ProjectManager.ProjectEvent " + NumberText(code));
  return points_.Fire(&IVHProjectManagerEvents::OnProjectEvent,
                      current_ ? static_cast<IUnknown*>(current_->GetUnknown()) : nullptr, code);
}

// The codes as sent here: 0 for an experiment added, 1 when it becomes active, 2 after a save, 3
// when it stops being active and 8 once it has left the project. A failure matters for code 1
// only, where the callers report it through ActivationFailed.
HRESULT ProjectManager::FireExperiment(Experiment* experiment, std::int32_t code) {
  RecordHostCall("ProjectManager.ExperimentEvent " + NumberText(code));
  return points_.Fire(&IVHProjectManagerEvents::OnExperimentEvent,
                      experiment != nullptr ? experiment->GetUnknown() : nullptr, code);
}

// Ends the current project: the active experiment is told first, then the project, both while
// current_ is still set so that components can look at it. Nothing is saved here; a caller that
// wants to keep changes has to save first.
void ProjectManager::CloseCurrent() {
  if (!current_) return;
  // A component may close or replace the project from inside an event. This reference keeps the
  // object valid until the function ends.
  const ComPtr<Project> closing = current_;
  if (Experiment* active = closing->Active()) FireExperiment(active, 3);
  FireProject(3);
  // Cleared only if it is still the same project. One opened by a component during the events
  // stays open.
  if (current_.Get() == closing.Get()) current_.Reset();
}

HRESULT ProjectManager::CreateProjectFolder(const std::string& folder) {
  std::error_code code;
  problem_.clear();
  // Checked ahead of everything else, so a folder that already holds a project is refused with its
  // file untouched and the current project still open.
  if (fs::exists(fs::path(folder) / kProjectFileName, code)) {
    return Fail(E_INVALIDARG, "a project exists already in " + folder);
  }
  fs::create_directories(folder, code);
  if (code) return Fail(E_FAIL, "cannot create " + folder + ": " + code.message());
  CloseCurrent();
  auto project = Project::Create();
  // Stored absolute and without a trailing slash. The project's name is the last part of this
  // path, and "/data/job/" would give an empty name where "/data/job" gives "job".
  project->folder_ = fs::absolute(folder).lexically_normal().string();
  while (project->folder_.size() > 1 && project->folder_.back() == '/') project->folder_.pop_back();
  project->name_ = fs::path(project->folder_).filename().string();
  std::string error;
  if (!WriteProjectFile(*project, &error)) return Fail(E_FAIL, error);
  // Becomes current only once its file is written, and before the event, so that components asking
  // for the current project find the new one.
  current_ = project;
  FireProject(0);
  return S_OK;
}

HRESULT ProjectManager::OpenFolder(const std::string& folder) {
  std::string normal = fs::absolute(folder).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  problem_.clear();
  std::string error;
  // Read before the current project is closed: a folder that cannot be read leaves the open
  // project as it was.
  ComPtr<Project> project = ReadProjectFile(normal, &error);
  if (!project) return Fail(E_FAIL, error);
  CloseCurrent();
  current_ = project;
  FireProject(1);
  // Taken from the local pointer, which keeps the project alive even if a component closes it in
  // answer to the event above.
  Experiment* active = project->Active();
  if (active == nullptr) return S_OK;
  const HRESULT activated = FireExperiment(active, 1);
  if (SUCCEEDED(activated)) return S_OK;
  ActivationFailed(*active, activated);
  // The project is open although its experiment could not be activated, so this is S_FALSE and no
  // failure. The reason is in problem_, and the experiment stays the active one.
  return S_FALSE;
}

// Puts the component's reason into problem_ and returns the failing result, so that a caller can
// pass it straight on. Call it directly after the failed event, before other calls can leave a
// different error description.
HRESULT ProjectManager::ActivationFailed(const Experiment& experiment, HRESULT result) {
  const std::string reason = kt::com::TakeErrorDescription();
  return Fail(result, "the experiment " + experiment.name_ + " could not be activated" +
                          (reason.empty() ? std::string() : ": " + reason));
}

// A save goes through fixed steps: take the folder's lock, compare the file with what was last
// read or written, let the components save their parts, write the project file, then send event 2.
// The order matters, because a refusal at the comparison must come before any component has
// written something.
HRESULT ProjectManager::Save() {
  problem_.clear();
  if (!current_) return S_FALSE;
  RecordHostCall("Project.Save");
  ++current_->saves_;
  if (current_->folder_.empty()) return S_OK;  // a project known only in memory
  // A save asked for while one runs (from inside a component's part of it) waits for nothing:
  // the running save writes the file.
  if (saving_) return Fail(E_FAIL, "the project is being saved");
  // Resets the flag on every way out, the early returns included. Left set, it would refuse each
  // later save.
  struct Saving {
    explicit Saving(bool& flag) : flag_(flag) { flag_ = true; }
    ~Saving() { flag_ = false; }
    bool& flag_;
  } saving(saving_);
  // Holds the project through the events, since a component could close it while its part is being
  // saved.
  const ComPtr<Project> project = current_;
  // Taken before the file is read and held until the function returns. Otherwise another program
  // could save between the comparison and the write, and its file would be lost.
  const ProjectFolderLock lock(project->folder_);
  // Another program (a second kinetra) saved this project since it was read: its file is not
  // written over, nor is anything else saved (what it holds would be lost).
  const fs::path file = fs::path(project->folder_) / kProjectFileName;
  const std::optional<std::string> on_disk = FileBytes(file);
  // Refuses only when both contents are known and differ. A project file that has been deleted or
  // cannot be read does not stop the save; it is written anew.
  if (project->on_disk_ && on_disk && *on_disk != *project->on_disk_) {
    return Fail(E_FAIL, "the project file \"" + file.string() +
                            "\" was changed by another program since it was opened; it is not "
                            "written over (open the project again to work on its new content)");
  }
  // The components save their parts (the experiment's scene configuration); one that could not
  // makes the save fail, with its reason.
  const HRESULT parts = points_.Fire(&IVHProjectManagerEvents::OnProjectSaveEvent,
                                     static_cast<IUnknown*>(project->GetUnknown()), 2);
  std::string parts_problem;
  // A component's failure does not end the save: the project file is still written, with the
  // modified flags left set, and the failure is reported afterwards.
  if (FAILED(parts)) {
    parts_problem = kt::com::TakeErrorDescription();
    if (parts_problem.empty()) parts_problem = "a component could not save its part of it";
  }
  // The file records the experiments as saved (unless a part was not saved); a failed write
  // keeps their modified flags.
  std::vector<bool> modified;
  // The flags are cleared before the write because they are part of what is written. The old
  // values are kept by position, so the list of experiments must not change between here and the
  // restore.
  for (const auto& experiment : project->experiments_) {
    modified.push_back(experiment->modified_);
    if (SUCCEEDED(parts)) experiment->modified_ = false;
  }
  std::string error;
  if (!WriteProjectFile(*project, &error)) {
    for (std::size_t i = 0; i < modified.size(); ++i) {
      project->experiments_[i]->modified_ = modified[i];
    }
    // Both reasons are given when a component and the write failed: "part reason; write reason".
    return Fail(E_FAIL, parts_problem.empty() ? error : parts_problem + "; " + error);
  }
  // The file is on disk and on_disk_ is up to date, so trying again is not mistaken for a conflict
  // with another program.
  if (FAILED(parts)) return Fail(parts, parts_problem);
  problem_.clear();  // a save refused inside this one (while it ran) is no problem of this one
  if (Experiment* active = project->Active()) FireExperiment(active, 2);
  return S_OK;
}

// Keeps the text for LastProblem, logs it and returns the result unchanged, so that a failing step
// can be written as one return statement. The text stands until a later operation clears or
// replaces it.
HRESULT ProjectManager::Fail(HRESULT result, const std::string& problem) {
  // The caller tells the user (the host program prints it, the main window shows it).
  problem_ = problem;
  kt::Log(kt::LogLevel::kInfo, kLog, problem);
  return result;
}

HRESULT ProjectManager::Activate(const std::string& name) {
  problem_.clear();
  if (!current_) return E_UNEXPECTED;
  Experiment* next = current_->Named(name);
  if (next == nullptr) return E_INVALIDARG;
  Experiment* previous = current_->Active();
  // Activating the experiment that is already active sends no events.
  if (previous == next) return S_OK;
  // The old experiment hears of its end while it is still the active one; only then does the name
  // change, and the new one gets its event as the active experiment. If that event fails, the new
  // experiment stays active and the failure is returned.
  if (previous != nullptr) FireExperiment(previous, 3);
  current_->active_ = name;
  const HRESULT activated = FireExperiment(next, 1);
  return SUCCEEDED(activated) ? activated : ActivationFailed(*next, activated);
}

HRESULT ProjectManager::Remove(const std::string& name) {
  if (!current_) return E_UNEXPECTED;
  Experiment* target = current_->Named(name);
  if (target == nullptr) return E_INVALIDARG;
  // The list may hold the last reference, and the experiment is still needed for the final event.
  const ComPtr<Experiment> keep(target);
  if (current_->active_ == name) {
    FireExperiment(target, 3);
    // No other experiment takes over; the project has no active one until Activate is called.
    current_->active_.clear();
  }
  auto& list = current_->experiments_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const ComPtr<Experiment>& e) { return e.Get() == target; }),
             list.end());
  // Sent after the experiment has left the list, so a component that counts the experiments no
  // longer finds it. The folder on disk is left alone here, and the project file changes only at
  // the next save.
  FireExperiment(target, 8);
  return S_OK;
}

// Collects the objects that components offer for this kind of wizard, gathers their property pages
// and shows them as one sheet. A component that does not support this, or fails to answer, is
// passed over. A success code means the caller may go on.
HRESULT ProjectManager::RunWizard(std::int32_t kind) {
  ++wizard_runs_;
  // The sheet takes plain pointers, so the counted references must be held here until it has
  // closed.
  std::vector<ComPtr<IUnknown>> keep;
  std::vector<IUnknown*> objects;
  std::vector<CLSID> pages;
  for (const auto& component : HostFrame::Instance().ComponentObjects()) {
    ComPtr<IVHProjectExperimentSupport> support =
        component.second.As<IVHProjectExperimentSupport>();
    if (!support) continue;
    ComPtr<IUnknown> list_unknown, second;
    if (FAILED(support->GetWizardObjects(kind, list_unknown.Put(), second.Put()))) continue;
    ComPtr<IVHObjectList> list = list_unknown.As<IVHObjectList>();
    std::int32_t count = 0;
    if (!list || FAILED(list->get_Count(&count))) continue;
    for (std::int32_t i = 0; i < count; ++i) {
      ComPtr<IUnknown> object;
      if (FAILED(list->GetItem(i, object.Put())) || !object) continue;
      for (const CLSID& page : kt::ui::GetPropertyPageIds(object.Get())) {
        // Each page is shown once, even when several objects name it. The order is that of first
        // appearance.
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
      }
      objects.push_back(object.Get());
      keep.push_back(object);
    }
  }
  // With no pages there is nothing to ask, and the experiment is created as if the wizard had been
  // finished.
  if (pages.empty()) return S_OK;
  const std::int64_t result = kt::ui::RunPropertyPages(objects, pages, "New Experiment", true);
  if (result == -1) return S_OK;
  // Any way out other than Finish or OK becomes E_ABORT. CreateExperiment returns that before it
  // has made a folder or sent an event.
  return result == kt::ui::ID_WIZFINISH || result == kt::ui::IDOK ? S_OK : E_ABORT;
}

// Makes the folder and the object but does not add the experiment to the project or send events;
// the callers do that in their own order. Null means failure, with the code in the result.
ComPtr<Experiment> ProjectManager::NewExperiment(const std::string& name, HRESULT* result) {
  *result = S_OK;
  if (!current_ || current_->folder_.empty()) {
    *result = E_UNEXPECTED;
    return {};
  }
  std::string refusal;
  // The check is made here as well because Import comes without one of its own, and because the
  // project may have changed while a wizard was open.
  if (!AcceptExperimentName(*current_, name, &refusal)) {
    *result = Fail(E_INVALIDARG, refusal);
    return {};
  }
  std::error_code code;
  const fs::path folder = fs::path(current_->folder_) / name;
  // A folder that exists already is no error, and its files stay in place.
  fs::create_directories(folder, code);
  if (code) {
    *result = Fail(E_FAIL, "cannot create " + folder.string() + ": " + code.message());
    return {};
  }
  auto experiment = Experiment::Create();
  experiment->name_ = name;
  experiment->folder_ = folder.string();
  // New to the project file, so it counts as modified until the next successful save.
  experiment->modified_ = true;
  return experiment;
}

HRESULT ProjectManager::CreateExperiment(const std::string& name, bool with_wizard) {
  HRESULT made = S_OK;
  problem_.clear();
  // Check the name before the wizard runs.
  if (!current_ || current_->folder_.empty()) return E_UNEXPECTED;
  std::string refusal;
  if (!AcceptExperimentName(*current_, name, &refusal)) return Fail(E_INVALIDARG, refusal);
  if (with_wizard) {
    // Runs before anything exists, so leaving the wizard needs no clean-up.
    const HRESULT wizard = RunWizard(0);
    if (FAILED(wizard)) return wizard;
  }
  ComPtr<Experiment> experiment = NewExperiment(name, &made);
  if (!experiment) return made;
  Experiment* previous = current_->Active();
  // The order is the same as in Import: the old experiment ends while still active, the new one
  // joins the list, event 0 goes out while no experiment is active, and only then does it become
  // active with event 1. A component asking for the active experiment during event 0 gets none.
  if (previous != nullptr) FireExperiment(previous, 3);
  current_->experiments_.push_back(experiment);
  current_->active_.clear();
  FireExperiment(experiment.Get(), 0);
  current_->active_ = name;
  const HRESULT activated = FireExperiment(experiment.Get(), 1);
  return SUCCEEDED(activated) ? activated : ActivationFailed(*experiment, activated);
}

namespace {

// The legacy files the import places in the "Imported" folder: the files of the legacy folder
// and those the legacy file names elsewhere.
void AddImportedItem(Experiment& experiment, Item* folder, const fs::path& file) {
  auto description = ItemDescription::Create();
  // Only the displayed name is converted to UTF-8. The path keeps its bytes, because it has to
  // open the file.
  description->name_ = kt::LegacyTextToUtf8(file.filename().string());
  description->path_ = file.string();
  ComPtr<IVHProjectItem> item;
  experiment.AddItem(description.Get(), folder, item.Put());
  // The result of AddItem is not looked at; the pointer tells whether there is an item to flag.
  if (item) item->put_Flags(256);
}

}  // namespace

// Turns a legacy experiment file into a new active experiment of the current project. It copies
// the files under scratch names, renames them, builds the "Imported" items, and then lets the
// components take over through events. Each stage has its own way back, so a change to what is
// copied or added must be matched in the undo of that stage.
HRESULT ProjectManager::Import(const std::string& kxp_path) {
  problem_.clear();
  if (!current_ || current_->folder_.empty()) return E_UNEXPECTED;
  std::error_code code;
  const fs::path file = fs::absolute(kxp_path).lexically_normal();
  if (!fs::is_regular_file(file, code)) {
    return Fail(E_INVALIDARG, "no legacy experiment file " + file.string());
  }
  auto reader = LegacyFileReader::Create();
  if (!reader->Load(file.string())) return Fail(E_FAIL, "cannot read " + file.string());
  // The experiment is named after the file; a name in the code page the legacy files were
  // written in (not UTF-8) is read as such, so that the project file stays UTF-8.
  const std::string name = kt::LegacyTextToUtf8(file.stem().string());
  const fs::path folder = fs::path(current_->folder_) / name;
  // Must be asked before NewExperiment creates the folder. Undo removes the whole folder only if
  // it was not there before, so that files already in it survive.
  const bool folder_existed = fs::exists(folder, code);
  HRESULT made = S_OK;
  ComPtr<Experiment> experiment = NewExperiment(name, &made);
  if (!experiment) return made;
  // An import that fails leaves the project as it was: what it copied goes, and a folder it made.
  const auto undo = [&](const std::vector<fs::path>& copies) {
    std::error_code ignored;
    for (const fs::path& copy : copies) fs::remove(copy, ignored);
    if (!folder_existed) fs::remove_all(folder, ignored);
  };
  // The host copies the legacy experiment's own folder (regular files, one level) into the new
  // experiment and lists the legacy files in "Imported". Every file is copied beside its place
  // first; only when all are there do they take their names, so that a full disk imports
  // nothing and leaves nothing behind. A file named in the legacy code page is copied under its
  // name in UTF-8 and listed as that copy (the project file names only UTF-8 paths). Anything
  // else of the folder (a FIFO, a folder) is not copied and is said so; the experiment's own
  // companions among them (its scene and its notes) are still listed, so that the component
  // reports them when it converts the experiment.
  const fs::path legacy_folder = file.parent_path();
  std::vector<fs::path> listed;
  std::vector<std::pair<fs::path, fs::path>> copies;  // scratch copy, its place
  const std::string legacy_stem = file.stem().string();
  for (const auto& entry : fs::directory_iterator(legacy_folder, code)) {
    // The legacy file itself is neither copied nor listed; its values reach the components through
    // the reader.
    if (entry.path() == file) continue;
    const std::string raw_name = entry.path().filename().string();
    if (!entry.is_regular_file(code)) {
      const char* kind = entry.is_directory(code) ? "a folder" : "not a regular file";
      Warn("the legacy experiment's \"" + kt::LegacyTextToUtf8(raw_name) + "\" is " + kind +
           ": it is not copied");
      const std::string extension = kt::ToLower(entry.path().extension().string());
      // Case is ignored in both parts: for "Scan.kxp" a folder or FIFO named "scan.KVT" is still
      // listed.
      if (kt::EqualsIgnoreCase(entry.path().stem().string(), legacy_stem) &&
          (extension == ".kvt" || extension == ".esd")) {
        listed.push_back(entry.path());
      }
      continue;
    }
    const std::string name_utf8 = kt::LegacyTextToUtf8(raw_name);
    const fs::path target = folder / name_utf8;
    const fs::path scratch = kt::ScratchPathFor(target);
    std::error_code ignored;
    // Clears away a scratch copy that an interrupted import may have left. That there usually is
    // none does not matter, since the error is ignored.
    fs::remove(scratch, ignored);
    std::string error;
    if (!kt::CopyFileWhole(entry.path(), scratch, &error)) {
      std::vector<fs::path> made_copies;
      // No file has its final name yet, so only the scratch copies need to go.
      for (const auto& [copy, place] : copies) made_copies.push_back(copy);
      undo(made_copies);
      return Fail(E_FAIL, "the legacy experiment " + file.string() +
                              " cannot be imported: its file " + entry.path().filename().string() +
                              " cannot be copied into the project (" + error +
                              "); nothing was imported");
    }
    copies.emplace_back(scratch, target);
    // A file whose name is unchanged by the conversion is listed at its legacy place, one with a
    // converted name as the copy in the project.
    listed.push_back(name_utf8 == raw_name ? entry.path() : target);
  }
  for (const auto& [copy, place] : copies) {
    fs::rename(copy, place, code);
    if (code) {
      std::vector<fs::path> left;
      // Some copies already have their final name and some do not, so both names of every pair are
      // removed. Removing a file that is not there is no error.
      for (const auto& [other_copy, other_place] : copies) {
        left.push_back(other_copy);
        left.push_back(other_place);
      }
      undo(left);
      return Fail(E_FAIL, "the legacy experiment " + file.string() + " cannot be imported: " +
                              place.string() + " cannot be written (" + code.message() +
                              "); nothing was imported");
    }
  }
  auto imported_description = ItemDescription::Create();
  imported_description->name_ = "Imported";
  ComPtr<IVHProjectItem> imported_unknown;
  experiment->AddItem(imported_description.Get(), nullptr, imported_unknown.Put());
  // AddItem hands back an interface, while the list below needs the item object as parent.
  Item* imported = experiment->Locate(imported_unknown.Get());
  // A directory is listed in no particular order. Sorting gives the same item order for each
  // import, with a scene from elsewhere added at the end.
  std::sort(listed.begin(), listed.end());
  const std::string isa = reader->Value("KTExperiment", "ISAScene");
  if (!isa.empty()) {
    const fs::path stored = kt::FromStoredPath(isa);
    // A relative name counts from the legacy file's folder: "scenes/a.esd" in "/old/x.kxp" means
    // "/old/scenes/a.esd".
    fs::path isa_path = stored.is_absolute() ? stored : (legacy_folder / stored).lexically_normal();
    // The legacy file was written on a file system that ignores case: the name it stores may
    // differ in case from the file's.
    if (!fs::is_regular_file(isa_path, code)) {
      for (const auto& entry : fs::directory_iterator(isa_path.parent_path(), code)) {
        // Only the file name is matched without regard to case; the folders above it must exist as
        // written.
        if (kt::EqualsIgnoreCase(entry.path().filename().string(), isa_path.filename().string())) {
          isa_path = entry.path();
          break;
        }
      }
    }
    // A scene in the legacy folder is usually listed already and must not appear twice. One that
    // is not found is left out without stopping the import. One from elsewhere is listed where it
    // lies and not copied.
    if (std::find(listed.begin(), listed.end(), isa_path) == listed.end() &&
        fs::is_regular_file(isa_path, code)) {
      listed.push_back(isa_path);
    }
  }
  for (const auto& path : listed) AddImportedItem(*experiment, imported, path);

  Experiment* previous = current_->Active();
  // Kept as a name and not as a pointer, because the events that follow may remove that
  // experiment.
  const std::string previous_name = previous != nullptr ? previous->name_ : std::string();
  if (previous != nullptr) FireExperiment(previous, 3);
  current_->experiments_.push_back(experiment);
  current_->active_.clear();
  FireExperiment(experiment.Get(), 0);
  current_->active_ = name;
  RecordHostCall("ProjectManager.LegacyImport " + name);
  // Sent between creation and activation: the experiment exists and is the active one, so
  // components can read the legacy values and put them into it before event 1 asks them to load
  // it.
  const HRESULT import_result = points_.Fire(&IVHLegacyFileImportEvents::OnLegacyFileImported,
                                             static_cast<IVHLegacyFileReader*>(reader.Get()));
  // A refusal is only logged. Whether the import holds is decided by the activation that follows.
  if (FAILED(import_result)) Warn("a component refused the legacy import");
  const HRESULT activated = FireExperiment(experiment.Get(), 1);
  if (SUCCEEDED(activated)) return activated;
  // The components could not take the experiment over (a file they copy into it did not fit):
  // the import fails as a whole. The experiment leaves the project with its files, and the
  // experiment that was active before comes back.
  std::string reason = kt::com::TakeErrorDescription();
  // The way back mirrors the way in: event 3 while the experiment is still active, then out of the
  // list, then event 8. The files are deleted last, after the components have been told to let go
  // of the experiment.
  FireExperiment(experiment.Get(), 3);
  auto& list = current_->experiments_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const ComPtr<Experiment>& e) { return e.Get() == experiment.Get(); }),
             list.end());
  current_->active_.clear();
  FireExperiment(experiment.Get(), 8);
  std::vector<fs::path> placed;
  // All renames have succeeded by now, so only the final names exist.
  for (const auto& [copy, place] : copies) placed.push_back(place);
  undo(placed);
  // The earlier experiment is activated again only if it still exists after all the events.
  if (!previous_name.empty() && current_->Named(previous_name) != nullptr) {
    current_->active_ = previous_name;
    FireExperiment(current_->Named(previous_name), 1);
  }
  // Reported last, so that this reason is the one LastProblem gives, whatever the events before it
  // left there.
  return Fail(activated, "the legacy experiment " + file.string() + " cannot be imported" +
                             (reason.empty() ? std::string() : ": " + reason) +
                             "; nothing was imported");
}

}  // namespace kt::kernel

namespace kt::kernel {

HRESULT Project::Save() {
  ProjectManager* manager = GetProjectManagerObject();
  // Only the current project is saved through the manager, which records and counts the request
  // itself. Any other project just counts it and reports success.
  if (manager == nullptr || manager->current_.Get() != this) {
    RecordHostCall("Project.Save");
    ++saves_;
    return S_OK;
  }
  return manager->Save();
}

HRESULT Project::Close() {
  RecordHostCall("Project.Close");
  ProjectManager* manager = GetProjectManagerObject();
  // Closing a project that is not the current one changes nothing. No member is used after
  // CloseCurrent, which drops the manager's reference.
  if (manager != nullptr && manager->current_.Get() == this) manager->CloseCurrent();
  return S_OK;
}

// Nothing means that no project is open; an open project without experiments gives a state with an
// empty list. The state is a copy and does not follow later changes.
std::optional<ProjectState> CurrentProjectState(ProjectManager* manager) {
  if (manager == nullptr || !manager->current_) return std::nullopt;
  ProjectState state;
  state.name = manager->current_->name_;
  for (const auto& experiment : manager->current_->experiments_) {
    state.experiments.push_back(experiment->name_);
  }
  state.active_experiment = manager->current_->active_;
  return state;
}

// ---- Driving ------------------------------------------------------------------------------------

ProjectManagerControl& Projects() {
  static ProjectManagerControl control;
  return control;
}

namespace {
// Dereferenced without a test, so the project manager object must exist before the control's
// methods are used.
ProjectManager& Manager() { return *GetProjectManagerObject(); }
}  // namespace

HRESULT ProjectManagerControl::CreateProject(const std::string& folder) {
  return Manager().CreateProjectFolder(folder);
}
HRESULT ProjectManagerControl::OpenProjectFolder(const std::string& folder) {
  return Manager().OpenFolder(folder);
}
HRESULT ProjectManagerControl::CloseProject() {
  if (!Manager().current_) return S_FALSE;
  Manager().CloseCurrent();
  return S_OK;
}
HRESULT ProjectManagerControl::SaveProject() { return Manager().Save(); }
HRESULT ProjectManagerControl::CreateExperiment(const std::string& name, bool with_wizard) {
  return Manager().CreateExperiment(name, with_wizard);
}
HRESULT ProjectManagerControl::ActivateExperiment(const std::string& name) {
  return Manager().Activate(name);
}
HRESULT ProjectManagerControl::RemoveExperiment(const std::string& name) {
  return Manager().Remove(name);
}
HRESULT ProjectManagerControl::ImportLegacyExperiment(const std::string& kxp_path) {
  return Manager().Import(kxp_path);
}
HRESULT ProjectManagerControl::ShowOptions(IUnknown* settings_object, const std::string& caption) {
  // A single null object is an error here, while the version that takes a list skips null entries.
  if (settings_object == nullptr) return E_POINTER;
  return ShowOptions(std::vector<IUnknown*>{settings_object}, caption);
}

HRESULT ProjectManagerControl::ShowOptions(const std::vector<IUnknown*>& settings_objects,
                                           const std::string& caption) {
  // The sheet gets plain pointers to these hosts. They are declared before the sheet, so they are
  // destroyed after it.
  std::vector<std::unique_ptr<kt::ui::ComPageHost>> hosts;
  for (IUnknown* object : settings_objects) {
    if (object == nullptr) continue;
    for (const CLSID& clsid : kt::ui::GetPropertyPageIds(object)) {
      ComPtr<IPropertyPage> page;
      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IPropertyPage::kIid,
                                  page.PutVoid())) ||
          !page) {
        kt::Log(kt::LogLevel::kWarning, "Host",
                "options: property page " + kt::com::FormatGuid(clsid) + " could not be created");
        continue;
      }
      // Each page gets only the object that named it, unlike the wizard, where all objects are
      // handed over with all pages. Two objects with three pages and one page make a sheet of
      // four.
      IUnknown* const objects[] = {object};
      page->SetObjects(1, objects);
      hosts.push_back(std::make_unique<kt::ui::ComPageHost>(page));
    }
  }
  // With no page to show no dialog opens, and the answer is the same S_FALSE as for a dialog left
  // without OK.
  if (hosts.empty()) return S_FALSE;
  RecordHostCall("Projects.ShowOptions " + std::to_string(hosts.size()));
  kt::ui::PropertySheet sheet(caption);
  for (const auto& host : hosts) sheet.AddPage(host.get());
  const std::int64_t result = sheet.DoModal();
  // Any window that is still there goes now, while the page hosts it shows are alive.
  if (sheet.IsWindow()) sheet.DestroyWindow();
  return result == kt::ui::IDOK ? S_OK : S_FALSE;
}

std::string ProjectManagerControl::LastProblem() const { return Manager().problem_; }
bool ProjectManagerControl::HasProject() const { return static_cast<bool>(Manager().current_); }
std::string ProjectManagerControl::ProjectFolder() const {
  return Manager().current_ ? Manager().current_->folder_ : std::string();
}
std::string ProjectManagerControl::ProjectName() const {
  return Manager().current_ ? Manager().current_->name_ : std::string();
}
// Asks the experiments' own flags only. The modified flags of single items do not count.
bool ProjectManagerControl::IsProjectModified() const {
  if (!Manager().current_) return false;
  for (const auto& experiment : Manager().current_->experiments_) {
    if (experiment->modified_) return true;
  }
  return false;
}
std::vector<std::string> ProjectManagerControl::ExperimentNames() const {
  std::vector<std::string> names;
  if (Manager().current_) {
    for (const auto& experiment : Manager().current_->experiments_) {
      names.push_back(experiment->name_);
    }
  }
  return names;
}
std::string ProjectManagerControl::ActiveExperimentName() const {
  return Manager().current_ ? Manager().current_->active_ : std::string();
}
// Nothing means that no project is open or the name is unknown; an empty list means the experiment
// has no items. The items are copied with their whole subtrees, so the caller holds no pointers
// into the project.
std::optional<std::vector<ProjectItemState>> ProjectManagerControl::ExperimentItems(
    const std::string& name) const {
  if (!Manager().current_) return std::nullopt;
  Experiment* experiment = Manager().current_->Named(name);
  if (experiment == nullptr) return std::nullopt;
  std::vector<ProjectItemState> items;
  for (const auto& item : experiment->items_) items.push_back(item->Snapshot());
  return items;
}
bool ProjectManagerControl::IsChangeHandlingSuspended() const { return Manager().suspended_; }
std::vector<std::string> ProjectManagerControl::Icons() const { return Manager().icons_; }
int ProjectManagerControl::WizardRuns() const { return Manager().wizard_runs_; }

}  // namespace kt::kernel
