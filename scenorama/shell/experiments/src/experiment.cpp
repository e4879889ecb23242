// The experiment object: identity, versions, the project tree and the scene configuration.
#include "scenorama/shell/experiments/experiment.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/ini_file.h"
#include "kt/host/interfaces.h"
#include "kt/host/project_services.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"
#include "scenorama/ids.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/data_source_info.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/shell/experiments/file_helpers.h"
#include "scenorama/shell/experiments/registry.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::com::ComPtr;
using namespace scenorama::experiments;
namespace fs = std::filesystem;

namespace {

using Progress = kt::kernel::VhCKinetraProgressBarManager;

// Standard folders and their creation flags.
constexpr const char* kDataPointsFolder = "SIMULATIONDATAPOINTS";
constexpr const char* kImportedFolder = "Imported";  // str::kImportedFolder
// How the host matches a description: kSearchName goes with one that holds a name, kSearchFile
// with a path, and kSearchFileOfType with a path and a type code.
constexpr std::int32_t kSearchName = 2;
constexpr std::int32_t kSearchFile = 65;
constexpr std::int32_t kSearchFileOfType = 69;
// Both types occur in the motion data folder. AddMotionDataFile marks files with the first; only
// entries of the second can become the active stream.
constexpr std::int32_t kMotionDataFileType = 1002;
constexpr std::int32_t kDataStreamEntryType = 1001;
// The position of an extension here is also its index in m_fileIconIndexes, so the two have to
// keep the same order and size.
constexpr std::array<const char*, 4> kIconKinds{"wrl", "jpg", "esd", "mdf"};

VhCScenoramaMessageHandler& Messages() { return *GetScenoramaMessageHandler(); }

}  // namespace

// Packs major, minor and patch into the upper three bytes, so versions compare as plain integers:
// "2.3.1" becomes 0x02030100. Parts that are missing stay 0, so "2.3" gives 0x02030000. Text that
// does not start with a number gives 0, and only the low 8 bits of each part are kept.
std::uint32_t ParseExperimentVersion(const std::string& text) {
  unsigned major = 0, minor = 0, patch = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &patch) < 1) return 0;
  return (major & 0xFFu) << 24 | (minor & 0xFFu) << 16 | (patch & 0xFFu) << 8;
}

// Name and folder are read once and kept. A null host experiment or a failed read raises, so a
// constructed object has both.
VhCExperiment::VhCExperiment(IVHExperiment* host_experiment) {
  if (host_experiment == nullptr) {
    kt::com::Raise(E_POINTER, IVHExperiment::kIid, "no host experiment");
  }
  m_hostExperiment = ComPtr<IVHExperiment>(host_experiment);
  kt::com::Check(host_experiment->get_Name(&m_name), IVHExperiment::kIid);
  kt::com::Check(host_experiment->get_Folder(&m_folder), IVHExperiment::kIid);
  // ComputeSceneConfigPath adds its own separator, so trailing ones are removed here. The size
  // test keeps a root folder "/" from becoming empty.
  while (m_folder.size() > 1 && (m_folder.back() == '/' || m_folder.back() == '\\')) {
    m_folder.pop_back();
  }
}

VhCExperiment::~VhCExperiment() = default;

void VhCExperiment::SetOrigin(std::int32_t origin) {
  m_origin = origin;
  // An imported experiment gets its data source info once: a second call keeps the existing object
  // and what was read into it, and a later change of origin does not drop it.
  if (origin == kImported && !m_dataSourceInfo) {
    m_dataSourceInfo = std::make_unique<VhCSimulationDataSourceInfo>();
  }
}

// ---- Items ------------------------------------------------------------------------------------

ComPtr<IVHProjectItemDescription> VhCExperiment::NewDescription() {
  // Raises when there is no project manager. Callers therefore create descriptions inside their
  // try blocks, where that case ends like any other host failure.
  ComPtr<IVHProjectManager> manager = GetProjectManagerAccess()->GetProjectManager();
  if (!manager) kt::com::Raise(E_POINTER, IVHProjectManager::kIid, "no project manager");
  ComPtr<IVHProjectItemDescription> description;
  kt::com::Check(manager->CreateItemDescription(description.Put()), IVHProjectManager::kIid);
  return description;
}

// A null item gives an empty name; a failing host call raises.
std::string VhCExperiment::ItemName(IVHProjectItem* item) {
  std::string name;
  if (item != nullptr) kt::com::Check(item->get_Name(&name), IVHProjectItem::kIid);
  return name;
}

std::string VhCExperiment::ItemPath(IVHProjectItem* item) {
  std::string path;
  if (item != nullptr) kt::com::Check(item->get_Path(&path), IVHProjectItem::kIid);
  return path;
}

// Joins the item's folder and name, unlike ItemPath, which returns the stored path. The item must
// not be null.
std::string VhCExperiment::ItemFullPath(IVHProjectItem* item) {
  std::string folder;
  kt::com::Check(item->get_Folder(&folder), IVHProjectItem::kIid);
  return (fs::path(folder) / ItemName(item)).string();
}

// Only adds bits: the current flags are read and combined, so those set by the host or by earlier
// calls stay.
void VhCExperiment::AddFlags(IVHProjectItem* item, std::int32_t flags) {
  std::int32_t current = 0;
  kt::com::Check(item->get_Flags(&current), IVHProjectItem::kIid);
  kt::com::Check(item->put_Flags(current | flags), IVHProjectItem::kIid);
}

// Turns every failure into a null pointer, so callers cannot tell an absent item from a failed
// search and handle both the same way.
ComPtr<IVHProjectItem> VhCExperiment::FindItem(const std::string& name) {
  try {
    ComPtr<IVHProjectItemDescription> description = NewDescription();
    description->put_Name(name);
    ComPtr<IVHProjectItem> item;
    kt::com::Check(m_hostExperiment->FindItem(description.Get(), kSearchName, item.Put()),
                   IVHExperiment::kIid);
    return item;
  } catch (const kt::com::ComError&) {
    return {};
  }
}

// The flags are one of the search codes above and go to the host as they are; failures come back
// as null, as in FindItem.
ComPtr<IVHProjectItem> VhCExperiment::FindItemByPath(const std::string& path, std::int32_t flags) {
  try {
    ComPtr<IVHProjectItemDescription> description = NewDescription();
    description->put_Path(path);
    ComPtr<IVHProjectItem> item;
    kt::com::Check(m_hostExperiment->FindItem(description.Get(), flags, item.Put()),
                   IVHExperiment::kIid);
    return item;
  } catch (const kt::com::ComError&) {
    return {};
  }
}

std::int32_t VhCExperiment::FileIconIndex(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  for (std::size_t kind = 0; kind < kIconKinds.size(); ++kind) {
    if (extension != kIconKinds[kind]) continue;
    // -1 stands for not registered. The icon is registered at first use and the index kept; when
    // that fails, -1 stays and the next call tries again.
    if (m_fileIconIndexes[kind] == -1) {
      ComPtr<IVHProjectManager> manager = GetProjectManagerAccess()->GetProjectManager();
      std::int32_t index = -1;
      if (manager && SUCCEEDED(manager->RegisterIcon(
                         std::string("Scenorama.FileIcon.") + kIconKinds[kind], &index))) {
        m_fileIconIndexes[kind] = index;
      }
    }
    return m_fileIconIndexes[kind];
  }
  return -1;
}

// Adds the file below the parent, named by its file name, then sets icon and flags. Host failures
// come back as null and do not raise, so a loop over many files goes on after one fails.
ComPtr<IVHProjectItem> VhCExperiment::AddFileItem(const std::string& path, IVHProjectItem* parent,
                                                  std::int32_t flags) {
  try {
    ComPtr<IVHProjectItemDescription> description = NewDescription();
    description->put_Path(path);
    description->put_Name(FileNameOf(path));
    ComPtr<IVHProjectItem> item;
    kt::com::Check(m_hostExperiment->AddItem(description.Get(), parent, item.Put()),
                   IVHExperiment::kIid);
    if (!item) return {};
    const std::int32_t icon = FileIconIndex(path);
    if (icon != -1) item->put_IconIndex(icon);
    AddFlags(item.Get(), flags);
    return item;
  } catch (const kt::com::ComError&) {
    return {};
  }
}

ComPtr<IVHProjectItem> VhCExperiment::AddFileToFolder(const std::string& path,
                                                      const std::string& folder_name,
                                                      std::int32_t flags) {
  // The folder is looked up and not created, so EnsureStandardFolders has to have run for a
  // standard folder to be found.
  ComPtr<IVHProjectItem> folder = FindItem(folder_name);
  if (!folder) return {};
  return AddFileItem(path, folder.Get(), flags);
}

void VhCExperiment::RefreshFileIcons() {
  try {
    for (std::uint32_t name : {ids::str::kSceneFolder, ids::str::kMotionDataFolder}) {
      ComPtr<IVHProjectItem> folder = FindItem(ComponentString(name));
      if (!folder) continue;
      // The flags are read before the display mode is set and written back after it, so that
      // setting the mode cannot leave them changed.
      std::int32_t flags = 0;
      folder->get_Flags(&flags);
      folder->put_DisplayMode(6);
      folder->put_Flags(flags);
      std::int32_t count = 0;
      folder->get_ChildCount(&count);
      for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVHProjectItem> child;
        if (folder->GetChild(i, child.Put()) != S_OK || !child) continue;
        const std::int32_t icon = FileIconIndex(ItemFullPath(child.Get()));
        if (icon != -1) child->put_IconIndex(icon);
      }
    }
  } catch (const kt::com::ComError&) {
  }
}

void VhCExperiment::EnsureStandardFolders() {
  try {
    // Adds the folder at the top level unless it is there already; the flags are given only to a
    // new folder. It returns an empty pointer for a folder it has just added.
    const auto ensure = [&](const std::string& name, std::int32_t flags) {
      ComPtr<IVHProjectItem> folder = FindItem(name);
      if (folder) return folder;
      ComPtr<IVHProjectItemDescription> description = NewDescription();
      description->put_Name(name);
      kt::com::Check(m_hostExperiment->AddItem(description.Get(), nullptr, folder.Put()),
                     IVHExperiment::kIid);
      if (folder) AddFlags(folder.Get(), flags);
      return ComPtr<IVHProjectItem>();
    };
    ensure(ComponentString(ids::str::kSceneFolder), 256);
    ensure(ComponentString(ids::str::kMotionDataFolder), 256);
    ensure(kDataPointsFolder, 260);
    // The starting entry is added only along with a new version folder, so a version already
    // recorded in the project is not replaced.
    if (!FindItem(ComponentString(ids::str::kVersion))) {
      ensure(ComponentString(ids::str::kVersion), 260);
      // Looked up again because ensure gives no pointer for a folder it has just added.
      ComPtr<IVHProjectItem> version = FindItem(ComponentString(ids::str::kVersion));
      if (version) {
        ComPtr<IVHProjectItemDescription> description = NewDescription();
        // "0.0" parses to 0, the same value GetVersion gives without any entry, so the experiment
        // counts as having no version until WriteVersion fills it in.
        description->put_Name("0.0");
        description->put_Path("0.0");
        ComPtr<IVHProjectItem> entry;
        kt::com::Check(m_hostExperiment->AddItem(description.Get(), version.Get(), entry.Put()),
                       IVHExperiment::kIid);
        if (entry) {
          AddFlags(entry.Get(), 256);
          AddFlags(entry.Get(), 260);
        }
      }
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("standard folders: ") + error.what());
  }
}

// ---- Versions and paths
// ---------------------------------------------------------------------------

std::uint32_t VhCExperiment::GetVersion() {
  // The version is the name of the first child of the version folder. A missing folder, a missing
  // entry and a host failure all give 0, the lowest version.
  try {
    ComPtr<IVHProjectItem> folder = FindItem(ComponentString(ids::str::kVersion));
    if (!folder) return 0;
    ComPtr<IVHProjectItem> entry;
    if (folder->GetChild(0, entry.Put()) != S_OK || !entry) return 0;
    return ParseExperimentVersion(ItemName(entry.Get()));
  } catch (const kt::com::ComError&) {
    return 0;
  }
}

void VhCExperiment::WriteVersion() {
  try {
    ComPtr<IVHProjectItem> folder = FindItem(ComponentString(ids::str::kVersion));
    if (!folder) return;
    ComPtr<IVHProjectItem> entry;
    if (folder->GetChild(0, entry.Put()) != S_OK || !entry) return;
    // The path is set first and the name copied from what the host then reports as the path, so
    // both hold the same text. GetVersion parses the name. Without a folder or an entry nothing is
    // written.
    kt::com::Check(entry->put_Path(GetScenoramaApp().GetHostFrameText()), IVHProjectItem::kIid);
    kt::com::Check(entry->put_Name(ItemPath(entry.Get())), IVHProjectItem::kIid);
  } catch (const kt::com::ComError&) {
  }
}

namespace {
void TitleDocument(const std::string& path) {
  if (VhCScenoramaDocument* document = GetScenoramaApp().GetSceneDocument()) {
    document->SetTitle(FileNameOf(path));
  }
}
}  // namespace

// Setting a path also retitles the scene document, if one is open; ComputeSceneConfigPath changes
// the same field without touching the title.
void VhCExperiment::SetSceneConfigPath(const std::string& path) {
  m_sceneConfigPath = path;
  TitleDocument(path);
}

void VhCExperiment::SetLegacyScenePath(const std::string& path) {
  m_legacyScenePath = path;
  TitleDocument(path);
}

std::string VhCExperiment::ComputeSceneConfigPath() {
  // The version decides the extension: folder "/data/Exp1" and name "Exp1" give
  // "/data/Exp1/Exp1.xml" from kExperimentVersion230 on and "/data/Exp1/Exp1.esd" before it. The
  // version entry has to be in place first, since without one the older form is chosen.
  const bool current = GetVersion() >= kExperimentVersion230;
  m_sceneConfigPath = m_folder + "/" + StemOf(m_name) + (current ? ".xml" : ".esd");
  return m_sceneConfigPath;
}

// The path under which the project tree lists the scene: older experiments are listed by their
// legacy scene file.
std::string VhCExperiment::SceneItemPath() {
  return GetVersion() >= kExperimentVersion230 ? m_sceneConfigPath : m_legacyScenePath;
}

// ---- Object, motion data and data point entries -----------------------------------------------

namespace {
// The maker's object library folder in the stored form, lower case, with a trailing backslash
// (the host's library path service reports it); empty without the service or when it fails.
std::string MakerLibraryPrefix() {
  std::optional<VhTObjectLibraryFolders> folders;
  try {
    folders = scenorama::access::GetObjectLibraryFolders();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", error.what());
  }
  if (!folders || folders->maker.empty()) return {};
  std::string library = kt::ToLower(NormalizeBackslashes(folders->maker));
  // The closing backslash makes the prefix end at a folder boundary: "c:\lib\" does not match
  // "c:\library\a.dae", while "c:\lib" would.
  if (library.back() != '\\') library += '\\';
  return library;
}

// True when the file lies in the maker's object library (compared in the stored form, without
// regard to letter case). Without the library's folder no file counts as a library file.
bool IsInMakerLibrary(const std::string& library, const std::string& path) {
  // The empty test is needed because every string starts with an empty prefix, which would make
  // each file count as a library file.
  return !library.empty() &&
         kt::ToLower(NormalizeBackslashes(kt::ToStoredPath(path))).starts_with(library);
}

// Brings different spellings of a path to one key without reading the disk: "a/./b/../c.dae"
// becomes "a/c.dae". Letter case is kept and links are not followed.
std::string ListingKey(const std::string& path) {
  return fs::path(path).lexically_normal().string();
}

// The paths of the files the parent item lists (every activation registers the scene's object
// files again; the tree keeps one entry each).
std::unordered_set<std::string> ListedBelow(IVHProjectItem* parent) {
  std::unordered_set<std::string> listed;
  std::int32_t count = 0;
  // When the host cannot count the children the set stays empty, and files are then added as if
  // none were listed.
  if (FAILED(parent->get_ChildCount(&count))) return listed;
  for (std::int32_t i = 0; i < count; ++i) {
    ComPtr<IVHProjectItem> child;
    std::string child_path;
    if (parent->GetChild(i, child.Put()) == S_OK && child &&
        SUCCEEDED(child->get_Path(&child_path))) {
      listed.insert(ListingKey(child_path));
    }
  }
  return listed;
}
}  // namespace

// False does not have to mean an error: a library file and a file already listed are not added
// either.
bool VhCExperiment::AddObjectFile(const std::string& path) {
  return AddObjectFiles(std::vector<std::string>{path}) > 0;
}

// Registers the files below the scene's entry in the project tree and returns how many were added.
// Library files, files already listed and failed additions are not counted, and without a scene
// entry nothing is done.
std::size_t VhCExperiment::AddObjectFiles(const std::vector<std::string>& paths) {
  ComPtr<IVHProjectItem> scene_item = FindItemByPath(SceneItemPath(), kSearchFile);
  if (!scene_item) return 0;
  // The library folder and the listed files once for all paths (a scene of many bodies made
  // this quadratic).
  const std::string library = MakerLibraryPrefix();
  std::unordered_set<std::string> listed = ListedBelow(scene_item.Get());
  std::size_t added = 0;
  for (const std::string& path : paths) {
    if (IsInMakerLibrary(library, path)) continue;
    // The insert tests and marks in one step, so a path that occurs twice in the input is added
    // once, just like one the tree already holds.
    if (!listed.insert(ListingKey(path)).second) continue;
    ComPtr<IVHProjectItem> item = AddFileItem(path, scene_item.Get(), 256);
    if (!item) continue;
    ++added;
    if (ExtensionOf(path) == "dae") {
      const std::string folder = FolderOf(path);
      // A .dae model brings along the companion files that exist in its folder. They pass through
      // the same set, so several models in one folder add them once, and they do not raise the
      // count.
      for (const char* companion : {"Imported.xml", "Preview.png", "Tooltip.png"}) {
        const std::string companion_path = folder + companion;
        if (FileExists(companion_path) && listed.insert(ListingKey(companion_path)).second) {
          AddFileItem(companion_path, scene_item.Get(), 256);
        }
      }
    }
  }
  // The scene entry is flagged only when the tree really gained a file, so an activation that adds
  // nothing leaves it alone. A failure here does not undo the additions.
  if (added > 0) {
    try {
      AddFlags(scene_item.Get(), 8);
    } catch (const kt::com::ComError&) {
    }
  }
  return added;
}

void VhCExperiment::AddMotionDataFile(const std::string& path_in) {
  std::string path = path_in;
  // A bare file name is taken in the experiment's folder; a path with any folder part is used as
  // given.
  if (!fs::path(path).has_parent_path()) path = GetFolderPath() + path;
  if (!FileExists(path)) {
    Messages().DisplayError(469, path, "");
    return;
  }
  try {
    ComPtr<IVHProjectItemDescription> description = NewDescription();
    description->put_Path(path);
    description->put_TypeCode(kMotionDataFileType);
    ComPtr<IVHProjectItem> item;
    // Searches by path and type together, so the same path listed with another type does not count
    // as found.
    kt::com::Check(m_hostExperiment->FindItem(description.Get(), kSearchFileOfType, item.Put()),
                   IVHExperiment::kIid);
    if (!item) item = AddFileToFolder(path, ComponentString(ids::str::kMotionDataFolder), 256);
    // AddFileItem sets no type code, so it is set here; without it the search above would miss the
    // entry next time and add the file again.
    if (item) item->put_TypeCode(kMotionDataFileType);
  } catch (const kt::com::ComError&) {
  }
}

// Besides returning the active stream's path this brings the states in line: the first stream
// entry with flag 16 gets state 4 and the other stream entries get 0. Entries of other types are
// left alone.
std::string VhCExperiment::GetActiveMotionDataFile() {
  std::string active;
  try {
    ComPtr<IVHProjectItem> folder = FindItem(ComponentString(ids::str::kMotionDataFolder));
    if (!folder) return {};
    std::int32_t count = 0;
    folder->get_ChildCount(&count);
    for (std::int32_t i = 0; i < count; ++i) {
      ComPtr<IVHProjectItem> entry;
      if (folder->GetChild(i, entry.Put()) != S_OK || !entry) continue;
      std::int32_t type = 0, flags = 0;
      entry->get_TypeCode(&type);
      if (type != kDataStreamEntryType) continue;
      entry->get_Flags(&flags);
      if ((flags & 16) != 0 && active.empty()) {
        active = ItemPath(entry.Get());
        entry->put_State(4);
      } else {
        entry->put_State(0);
      }
    }
  } catch (const kt::com::ComError&) {
  }
  return active;
}

// Makes the named stream the only active one: every stream entry is reset first, then the matching
// one, or a new one when none matches, is marked. An empty name just resets them.
HRESULT VhCExperiment::SetActiveMotionDataEntry(const std::string& name) {
  try {
    // A file that was refused or a load that was cancelled leaves no stream: no entry becomes
    // the active one, and there is nothing to tell.
    if (!name.empty()) Messages().DisplayInfo(465, name, "");
    ComPtr<IVHProjectItem> folder = FindItem(ComponentString(ids::str::kMotionDataFolder));
    if (!folder) return E_FAIL;
    std::int32_t count = 0;
    folder->get_ChildCount(&count);
    ComPtr<IVHProjectItem> match;
    for (std::int32_t i = 0; i < count; ++i) {
      ComPtr<IVHProjectItem> entry;
      if (folder->GetChild(i, entry.Put()) != S_OK || !entry) continue;
      std::int32_t type = 0;
      kt::com::Check(entry->get_TypeCode(&type), IVHProjectItem::kIid);
      if (type != kDataStreamEntryType) continue;
      kt::com::Check(entry->put_State(0), IVHProjectItem::kIid);
      // Replaces the flags and does not add to them, which clears bit 16, the one
      // GetActiveMotionDataFile looks for.
      kt::com::Check(entry->put_Flags(1024), IVHProjectItem::kIid);
      // The first entry whose path matches without regard to case is taken; the loop goes on so
      // that the remaining entries are reset too.
      if (!match && !name.empty() && kt::EqualsIgnoreCase(ItemPath(entry.Get()), name)) {
        match = entry;
      }
    }
    // Placed after the loop so that an empty name still deactivates the earlier stream.
    if (name.empty()) return S_OK;
    if (!match) {
      ComPtr<IVHProjectItemDescription> description = NewDescription();
      description->put_Path(name);
      description->put_Name(FileNameOf(name));
      description->put_TypeCode(kDataStreamEntryType);
      kt::com::Check(m_hostExperiment->AddItem(description.Get(), folder.Get(), match.Put()),
                     IVHExperiment::kIid);
      if (!match) return E_FAIL;
      kt::com::Check(match->put_TypeCode(kDataStreamEntryType), IVHProjectItem::kIid);
    }
    kt::com::Check(match->put_State(4), IVHProjectItem::kIid);
    // 272 is 256 + 16, so this sets the bit by which GetActiveMotionDataFile recognises the active
    // entry.
    kt::com::Check(match->put_Flags(272), IVHProjectItem::kIid);
    return S_OK;
  } catch (const kt::com::ComError& error) {
    // An exception that carries a success code is turned into E_FAIL, so a caught error is not
    // reported as success.
    return FAILED(error.Error()) ? error.Error() : E_FAIL;
  }
}

// Keeps the data point name in the first child of its folder: a text renames that entry or creates
// it, and an empty text removes it. Removing when there is no entry also succeeds.
HRESULT VhCExperiment::SetSimulationDataPointName(const std::string& text) {
  try {
    ComPtr<IVHProjectItem> folder = FindItem(kDataPointsFolder);
    if (!folder) return E_FAIL;
    ComPtr<IVHProjectItem> entry;
    // The result is not needed: a folder without children leaves the pointer null, which leads to
    // the creation below.
    folder->GetChild(0, entry.Put());
    if (entry) {
      if (text.empty()) {
        kt::com::Check(m_hostExperiment->RemoveItem(entry.Get()), IVHExperiment::kIid);
      } else {
        kt::com::Check(entry->put_Path(text), IVHProjectItem::kIid);
        // The name is copied from the path as the host reports it after the write, so the two
        // agree.
        kt::com::Check(entry->put_Name(ItemPath(entry.Get())), IVHProjectItem::kIid);
      }
      return S_OK;
    }
    if (text.empty()) return S_OK;
    ComPtr<IVHProjectItemDescription> description = NewDescription();
    description->put_Path(text);
    description->put_Name(text);
    kt::com::Check(m_hostExperiment->AddItem(description.Get(), folder.Get(), entry.Put()),
                   IVHExperiment::kIid);
    if (!entry) return E_FAIL;
    kt::com::Check(entry->put_Name(ItemPath(entry.Get())), IVHProjectItem::kIid);
    AddFlags(entry.Get(), 4);
    return S_OK;
  } catch (const kt::com::ComError&) {
    return E_FAIL;
  }
}

void VhCExperiment::SetSceneItemModified(bool modified) {
  if (!m_hostExperiment || m_sceneConfigPath.empty()) return;
  try {
    // The entry is found by file name, not by path; if the tree has none, nothing is marked.
    if (ComPtr<IVHProjectItem> item = FindItem(FileNameOf(m_sceneConfigPath))) {
      item->put_Modified(modified ? VARIANT_TRUE : VARIANT_FALSE);
    }
  } catch (const kt::com::ComError&) {
  }
}

// False as well when there is no scene path, no entry in the tree or a host failure, so it does
// not prove that the scene is unchanged.
bool VhCExperiment::IsSceneItemModified() {
  if (!m_hostExperiment || m_sceneConfigPath.empty()) return false;
  try {
    ComPtr<IVHProjectItem> item = FindItem(FileNameOf(m_sceneConfigPath));
    VARIANT_BOOL modified = VARIANT_FALSE;
    if (item) item->get_Modified(&modified);
    return modified != VARIANT_FALSE;
  } catch (const kt::com::ComError&) {
    return false;
  }
}

void VhCExperiment::ReadCreationInfo() {
  // Only a newly created experiment takes its source from the info object; for other origins its
  // contents are ignored.
  if (m_origin != kCreated) return;
  ComPtr<_ExperimentInfo> info = GetApplicationExperimentInfo();
  if (!info) return;
  std::string source;
  if (SUCCEEDED(info->get_Source(&source))) {
    m_sourceSceneConfig = source;
    // An empty source is valid and means that no scene was picked. If the read fails, both fields
    // keep their earlier values.
    m_hasSourceSceneConfig = !source.empty();
  }
}
