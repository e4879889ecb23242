// Activating an experiment, registering, saving, loading and replacing its scene configuration,
// and the conversion of an imported legacy experiment.
#include <filesystem>
#include <optional>

#include "feedcore/simulation_data_point.h"
#include "kt/attributemodel/interfaces.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/host/ini_file.h"
#include "kt/host/interfaces.h"
#include "kt/host/message_service.h"
#include "kt/host/project_services.h"
#include "kt/host/service_lookup.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/progress_outcome.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"
#include "scenorama/ids.h"
#include "scenorama/routing/data_source_kinds.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/data_source_info.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/file_helpers.h"
#include "scenorama/shell/experiments/registry.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::com::ComPtr;
using namespace scenorama::experiments;
namespace fs = std::filesystem;

namespace {

using Progress = kt::kernel::VhCKinetraProgressBarManager;

VhCScenoramaMessageHandler& Messages() { return *GetScenoramaMessageHandler(); }

scenorama::shell::ScenePort* OpenScene() {
  VhCScenoramaDocument* document = GetScenoramaApp().GetSceneDocument();
  return document != nullptr ? document->GetScene() : nullptr;
}

scenorama::shell::DataControllerPort* Controller() {
  return GetScenoramaApp().GetSimulationDataController();
}

ComPtr<IAttributeModel> Model() { return GetScenoramaApp().GetAttributeModel(); }

// Whether the host model reads the scene configuration file (the model does not change).
bool CanReadSceneConfig(const std::string& path, std::string* why) {
  ComPtr<IAttributeModel> model = Model();
  if (!model) {
    *why = "there is no attribute model to read it";
    return false;
  }
  try {
    (void)scenorama::access::ReadObjects(model.Get(), path);
    return true;
  } catch (const kt::com::ComError& error) {
    *why = error.what();
    kt::Log(kt::LogLevel::kWarning, "Scenorama",
            "the scene configuration " + path + " cannot be read: " + error.what());
    return false;
  }
}

// Places a legacy file in the experiment: nothing to copy when the file is there already (the
// same path, or a file the host placed when it imported the legacy folder); otherwise the copy
// with the component's messages, which takes a free name when the destination is in use (the
// copy is added to `copies`). The path of the experiment's file, "" when there was no file to
// copy (error 489; the conversion goes on without it). A copy that fails (a full disk) raises a
// COM error with the reason: the import fails as a whole.
std::string PlaceInExperiment(const std::string& source, const std::string& destination,
                              bool placed_by_host, std::vector<std::string>* copies) {
  if (fs::path(source).lexically_normal() == fs::path(destination).lexically_normal()) {
    return FileExists(source) ? destination : std::string();
  }
  if (placed_by_host && FileExists(destination)) return destination;
  std::string copy = destination;
  MakeUniqueFileName(copy);  // the name the copy below takes
  std::string reason;
  if (CopyFileWithMessages(source, destination, &reason)) {
    copies->push_back(copy);
    return copy;
  }
  if (!FileExists(source)) return {};
  kt::com::Raise(
      E_FAIL, IVHExperiment::kIid,
      "the file " + source + " could not be copied into the experiment (" + reason + ")");
}

void DebugOutput(const kt::com::ComError& error) {
  kt::Log(kt::LogLevel::kWarning, "Scenorama", error.what());
}

// Whether the host says no question may be asked (its flag service reads true).
bool HostForbidsQuestions() {
  ComPtr<IHostFlagService> flag;
  try {
    flag = kt::host::GetHostService<IHostFlagService>(kt::host::SID_HostFlagService);
  } catch (const kt::com::ComError&) {
    return false;  // no registry, no flag service
  }
  VARIANT_BOOL value = VARIANT_FALSE;
  if (!flag) return false;
  kt::com::Check(flag->get_Value(&value), IHostFlagService::kIid);
  return value != VARIANT_FALSE;
}

// The navigator tree's updates, locked while a scene loads, come back on every way out.
struct NavigatorUnlockOnExit {
  NavigatorUnlockOnExit() = default;
  NavigatorUnlockOnExit(const NavigatorUnlockOnExit&) = delete;
  NavigatorUnlockOnExit& operator=(const NavigatorUnlockOnExit&) = delete;
  ~NavigatorUnlockOnExit() { GetScenoramaApp().LockNavigatorUpdates(false); }
};

}  // namespace

int VhCExperiment::CountLegacyTracks() const {
  if (!FileExists(m_sceneConfigPath)) return -1;
  ComPtr<IIniFileService> ini;
  if (FAILED(CoCreateInstance(kt::host::CLSID_IniFileService, nullptr, CLSCTX_ALL,
                              IIniFileService::kIid, ini.PutVoid())) ||
      !ini || FAILED(ini->Open(kt::host::kIniModeRead, m_sceneConfigPath))) {
    return -1;
  }
  int count = 0;
  for (int n = 1; n < 100000; ++n) {
    if (ini->OpenSection(kt::Format("TRACK_%d", n)) != S_OK || ini->HasValue("Name") != S_OK) {
      break;
    }
    ini->CloseSection();
    ++count;
  }
  ini->Close();
  return count;
}

void VhCExperiment::PrepareSceneWindow() {
  if (auto* controller = Controller()) controller->ResetDataRouting();
  GetScenoramaApp().LockNavigatorUpdates(true);
  GetScenoramaApp().ShowSceneWindow();
}

void VhCExperiment::MarkDataPointProgressComplete() {
  Progress::SetProgresStepCount(41, 1);
  Progress::SetProgresStepCount(52, 1);
  Progress::StepProgressActivity(52);
  Progress::StepProgressActivity(41);
}

HRESULT VhCExperiment::Activate() {
  const NavigatorUnlockOnExit unlock;
  try {
    GetScenoramaMessageHandler();
    // 2. Version check of a loaded experiment.
    bool converted = false;
    if (m_origin != kCreated && m_origin != kImported && GetVersion() < kExperimentVersion230) {
      if (HostForbidsQuestions()) {
        Messages().DisplayInfo(512, "", "");
        return E_FAIL;
      }
      if (Messages().DisplayQuestion(510, "", "") != 6) {
        Messages().DisplayInfo(512, "", "");
        return S_FALSE;
      }
      Messages().DisplayInfo(511, "", "");
      kt::com::Check(m_hostExperiment->put_Modified(VARIANT_TRUE), IVHExperiment::kIid);
      converted = true;
    }
    // 3.-5.
    PrepareSceneWindow();
    PrepareProjectTree();
    if (m_origin == kImported) ConvertImportedExperiment();
    // 6. Progress of the legacy tracks.
    const int tracks = CountLegacyTracks();
    for (int i = 0; i < tracks; ++i) {
      Progress::ConnectProgressActivity(100 + i, kt::Format("Track%d", i), "");
    }
    // 7.-9.
    ApplySimulationDataPointEntry();
    GetScenoramaApp().OpenSceneDocument(GetVersion() >= kExperimentVersion230 ? m_sceneConfigPath
                                                                              : m_legacyScenePath);
    BuildScene();
    // 10.-12.
    if (m_origin == kCreated) {
      if (scenorama::shell::ScenePort* scene = OpenScene()) scene->RunDefaultObserverCreation();
    }
    RegisterObjectFiles();
    for (int i = 0; i < tracks; ++i) Progress::DisconnectProgressActivity(100 + i);
    // 13.-15.
    FinishActivation();
    if (VhCScenoramaDocument* document = GetScenoramaApp().GetSceneDocument()) {
      document->SetModifiedFlag(converted);
      document->StartObserverAssignmentTimer();
    }
    return S_OK;
  } catch (const kt::com::ComError& error) {
    DebugOutput(error);
    // The caller learns why (the thread's error info).
    return kt::com::SetError(FAILED(error.Error()) ? error.Error() : E_FAIL, error.Iid(),
                             error.Description());
  }
}

void VhCExperiment::PrepareProjectTree() {
  EnsureStandardFolders();
  if (m_origin == kCreated) WriteVersion();
  ComputeSceneConfigPath();
  if (m_origin == kCreated) {
    ComPtr<IAttributeModel> model = Model();
    if (m_hasSourceSceneConfig && model) {
      VARIANT_BOOL loaded = VARIANT_FALSE;
      kt::com::Check(model->LoadFile(m_sourceSceneConfig, &loaded), IAttributeModel::kIid);
    }
    RegisterSceneConfigFile();
    if (m_hasSourceSceneConfig && model) {
      kt::com::Check(model->ResetModified(), IAttributeModel::kIid);
    }
  }
  if (GetVersion() < kExperimentVersion230 && m_legacyScenePath.empty()) {
    if (ComPtr<IVHProjectItem> scene = FindItem(ComponentString(ids::str::kSceneFolder))) {
      std::int32_t count = 0;
      scene->get_ChildCount(&count);
      for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVHProjectItem> child;
        if (scene->GetChild(i, child.Put()) != S_OK || !child) continue;
        const std::string path = ItemFullPath(child.Get());
        if (ExtensionOf(path) == "wrl") {
          m_legacyScenePath = path;
          break;
        }
      }
    }
  }
}

void VhCExperiment::ApplySimulationDataPointEntry() {
  ComPtr<IVHProjectItem> folder = FindItem("SIMULATIONDATAPOINTS");
  ComPtr<IVHProjectItem> entry;
  if (folder) folder->GetChild(0, entry.Put());
  if (!entry) {
    MarkDataPointProgressComplete();
    return;
  }
  const std::string configuration = kt::Trim(ItemName(entry.Get()));
  std::string point, type, stream;
  SimulationDataPoints::VhCSimulationDataPoint::ExtractConfigurationInfoText(configuration, &point,
                                                                             &type, &stream);
  scenorama::shell::DataControllerPort* controller = Controller();
  if (controller == nullptr || !controller->HasRouter()) return;
  controller->SetCurrentDataPointName(point);
  controller->ActivateDataPoint(point);
  if (controller->HasActiveDataPoint()) {
    const bool file = scenorama::routing::IsFilePoint(point);
    if (!file) {
      controller->SetChannelProperties(type, stream, 1, 0);
    } else {
      const std::string motion = GetActiveMotionDataFile();
      if (FileExists(motion)) controller->SetChannelProperties("MDF", motion, 1, 0);
    }
    if (!file || m_origin == kCreated) MarkDataPointProgressComplete();
  }
  controller->NotifyDataPointChanged(configuration);
}

void VhCExperiment::BuildScene() {
  scenorama::shell::ScenePort* scene = OpenScene();
  if (scene == nullptr) return;
  if (m_origin == kCreated && !m_hasSourceSceneConfig) return;
  // A stored object the build cannot read ends the build here: the activation goes on with the
  // scene as far as it was built, and the user is told.
  try {
    if (m_origin == kCreated || GetVersion() >= kExperimentVersion230) {
      scene->BuildFromModel(m_sceneConfigPath, false);
      scene->ReassignObservers();
      return;
    }
    scene->SetSceneFilePath(m_sceneConfigPath);
    if (scene->ImportLegacyScene(m_sceneConfigPath) == 0) scene->ReassignObservers();
  } catch (const kt::com::ComError& error) {
    Messages().DisplayWarning(kMessageSceneObjectsLeftOut, m_sceneConfigPath, MessageReason(error));
  }
}

void VhCExperiment::RegisterObjectFiles() {
  scenorama::shell::ScenePort* scene = OpenScene();
  if (scene == nullptr) return;
  ComPtr<IVHProjectItem> item = FindItemByPath(SceneItemPath(), 65);
  if (!item) return;
  std::vector<std::string> paths;
  scene->CollectModelFilePaths(paths);
  AddObjectFiles(paths);
  if (auto properties = item.As<IVHProjectItemProperties>()) properties->put_Changed(0);
}

void VhCExperiment::FinishActivation() {
  RefreshFileIcons();
  GetScenoramaApp().LockNavigatorUpdates(false);
  SetOrigin(kLoaded);
  if (ComPtr<IUnknown>* holder = GetScenoramaApp().GetExperimentInfoHolder()) holder->Reset();
}

bool VhCExperiment::RegisterSceneConfigFile() {
  ComputeSceneConfigPath();
  std::string why;
  const bool saved = SaveSceneConfig(m_sceneConfigPath, &why);
  RegisterSavedSceneConfigFile(saved, why);
  return saved;
}

std::string VhCExperiment::ReportSceneNotSaved(const std::string& path, const std::string& why) {
  Messages().DisplayError(525, path, why);
  const std::string text = kt::host::MessageCatalogueText(525).value_or(
      "The scene configuration \"%1\" was not saved. %2");
  return kt::host::FillMessageText(text, {path, why});
}

void VhCExperiment::RegisterSavedSceneConfigFile(bool saved, const std::string& why) {
  m_sceneNotSaved.clear();
  if (saved) {
    Messages().DisplayInfo(524, m_sceneConfigPath, "");
  } else {
    m_sceneNotSaved = ReportSceneNotSaved(m_sceneConfigPath, why);
  }
  bool shown_523 = false;
  ComPtr<IVHProjectItem> folder = FindItem(ComponentString(ids::str::kSceneFolder));
  // An entry is made for a file that is there (a failed save of a new file leaves none).
  if (folder && !FindItem(FileNameOf(m_sceneConfigPath)) &&
      (saved || FileExists(m_sceneConfigPath))) {
    if (AddFileItem(m_sceneConfigPath, folder.Get(), 4352)) {
      Messages().DisplayInfo(522, m_sceneConfigPath, "");
    } else {
      Messages().DisplayError(523, m_sceneConfigPath, "");
      shown_523 = true;
    }
  }
  if (saved && !shown_523) Messages().DisplayInfo(513, m_sceneConfigPath, "");
}

bool VhCExperiment::SaveSceneConfig(const std::string& path, std::string* why) {
  VhCScenoramaDocument* document = GetScenoramaApp().GetSceneDocument();
  if (document == nullptr) return false;
  // A scene configuration the document could not read stays as it is: what the model holds in
  // its place is not its content.
  if (document->HasFailedToRead(path)) {
    if (why != nullptr) *why = VhCScenoramaDocument::kUnreadableFileKept;
    return false;
  }
  if (auto* controller = Controller(); controller != nullptr && controller->HasTrackManager()) {
    controller->OfferToStoreTrackBuffers();
  }
  if (scenorama::shell::ScenePort* scene = document->GetScene())
    scene->StoreLastTransformMatrices();
  ComPtr<IAttributeModel> model = Model();
  if (!model) {
    if (why != nullptr) *why = "The host's attribute model cannot be reached.";
    return false;
  }
  VARIANT_BOOL saved = VARIANT_FALSE;
  if (FAILED(model->SaveFile(path, &saved)) || saved == VARIANT_FALSE) {
    // The reason (a full disk, a folder that cannot be written) is the user's to know.
    std::string reason;
    if (why != nullptr && SUCCEEDED(model->GetLastFileError(&reason)) && !reason.empty()) {
      *why = "It could not be written: " + reason + ".";
    }
    return false;
  }
  // Saved into its own file, the scene is what the file holds.
  if (path == m_sceneConfigPath) document->SetModifiedFlag(false);
  return true;
}

bool VhCExperiment::LoadSceneConfig(const std::string& path) {
  Progress::SetProgresStepCount(30, 1);
  const bool reload = path == m_sceneConfigPath;
  const char* const command = reload ? "Reload Scene" : "Replace Scene";
  const auto cannot_run = [&](const std::string& why) {
    Messages().DisplayWarning(kMessageCommandCannotRun, command, why);
    Progress::StepProgressActivity(30);
    return false;
  };
  VhCScenoramaDocument* document = GetScenoramaApp().GetSceneDocument();
  if (document == nullptr || document->GetScene() == nullptr) {
    return cannot_run("no scene is open");
  }
  if (path.empty()) return cannot_run("no scene configuration file is given");
  ComPtr<IHostFolders> folders = kt::host::GetService<IHostFolders>(kt::host::SID_HostFolders);
  std::string scratch_folder;
  if (!folders || FAILED(folders->get_CommonSettingsFolder(&scratch_folder))) {
    return cannot_run("the host names no folder for the scene's scratch copy");
  }
  std::error_code code;
  if (!fs::is_directory(scratch_folder, code)) {
    return cannot_run("the folder for the scene's scratch copy, \"" + scratch_folder +
                      "\", does not exist");
  }
  // A scene that could not be read is not read again: the new scene takes its place whole (the
  // next save writes it into the experiment's file). The new file must be one that opens: with
  // nothing to come back to, nothing is touched before.
  const bool unreadable = !reload && document->HasFailedToRead(m_sceneConfigPath);
  std::string unreadable_why;
  if (unreadable && !CanReadSceneConfig(path, &unreadable_why)) {
    Messages().DisplayError(496, path, unreadable_why);
    Progress::StepProgressActivity(30);
    return false;
  }
  // The old scene, all of it, goes to a scratch copy: its objects other than the bodies make the
  // new scene with the new bodies, and it comes back from the copy when the new one cannot be
  // built. Without the copy nothing is replaced.
  const std::string scratch = (fs::path(scratch_folder) / FileNameOf(m_sceneConfigPath)).string();
  if (!unreadable && !document->GetScene()->SaveModelToFile(scratch)) {
    return cannot_run("the scene could not be copied to \"" + scratch + "\"");
  }
  const bool was_modified = document->IsModified();
  VhCProjectManagerAccess* access = GetProjectManagerAccess();
  access->EnableProjectUpdates(false);
  scenorama::shell::DataControllerPort* controller = Controller();
  bool tracks_backed_up = false;
  if (controller != nullptr && controller->HasTrackManager()) {
    controller->BackupTracks();
    controller->DeleteTrackManager();
    tracks_backed_up = true;
  }
  // The frame's placement and pane sizes survive the new document.
  int pane_width = 0;
  int pane_height = 0;
  std::optional<kt::ui::Window::Placement> placement;
  if (auto* frame = GetScenoramaApp().GetSceneChildFramePort()) {
    placement = frame->GetPlacement(pane_width, pane_height);
  }
  GetScenoramaApp().CloseSceneDocuments();
  if (ComPtr<IVHProjectItem> item = FindItem(FileNameOf(m_sceneConfigPath))) {
    m_hostExperiment->RemoveItem(item.Get());
  }
  access->EnableProjectUpdates(true);
  access->EnableProjectUpdates(false);
  GetScenoramaApp().LockNavigatorUpdates(true);
  const NavigatorUnlockOnExit unlock;
  AddFileToFolder(m_sceneConfigPath, ComponentString(ids::str::kSceneFolder), 256);
  if (ComPtr<IAttributeModel> model = Model()) model->ResetModified();
  GetScenoramaApp().ShowSceneWindow();
  if (unreadable) {
    // The new document stands for the experiment's file without reading it.
    if (VhCScenoramaDocument* fresh = GetScenoramaApp().GetSceneDocument()) {
      fresh->SetPathName(m_sceneConfigPath, false);
      fresh->SetTitle(FileNameOf(m_sceneConfigPath));
    }
  } else {
    GetScenoramaApp().OpenSceneDocument(m_sceneConfigPath);
  }
  // The new scene is built as one: the bodies of the file with every other object of the old
  // scene, so that the host model holds exactly that scene (no old body stays, none comes twice).
  bool built = false;
  bool replaced = false;
  scenorama::shell::ScenePort* scene = OpenScene();
  try {
    if (scene != nullptr && unreadable) {
      // Nothing of the scene that could not be read is kept: the new file is opened whole.
      replaced = built = scene->BuildFromModel(path, false);
    } else if (scene != nullptr) {
      replaced = built = scene->BuildReplacingBodies(path, scratch);
    }
    if (scene != nullptr && !built && !unreadable) {
      // The replacement could not be read (its bodies are read first): told as opening it is.
      if (!reload) Messages().DisplayError(496, path, "its bodies could not be read");
      // The new bodies could not be built: the old scene comes back from its copy.
      kt::Log(kt::LogLevel::kWarning, "Scenorama",
              "the scene of " + path + " could not be built; the previous scene is restored");
      built = scene->BuildFromModel(scratch, false);
      if (!built) {
        kt::Log(kt::LogLevel::kError, "Scenorama",
                "the previous scene could not be restored; its copy stays in " + scratch);
      }
    }
  } catch (const kt::com::ComError& error) {
    // A stored object that the build cannot read ends it: the scene stays as far as it was
    // built, and its copy stays.
    Messages().DisplayWarning(kMessageSceneObjectsLeftOut, path, MessageReason(error));
    built = false;
  }
  if (tracks_backed_up && controller != nullptr) controller->RestoreTracks();
  if (scene != nullptr && built) scene->ReassignObservers();
  // The new scene's model files join the experiment's tree.
  RegisterObjectFiles();
  RefreshFileIcons();
  if (!unreadable && (built || scene == nullptr)) fs::remove(scratch, code);
  if (auto* frame = GetScenoramaApp().GetSceneChildFramePort(); frame != nullptr && placement) {
    frame->SetPlacement(*placement, pane_width, pane_height);
  }
  if (VhCScenoramaDocument* reopened = GetScenoramaApp().GetSceneDocument()) {
    // A replaced scene, or one whose changes came over from the old scene, differs from its file;
    // a reloaded one (or the old one, back from its copy) is what it was.
    reopened->SetModifiedFlag(replaced ? !reload || was_modified || unreadable : was_modified);
    reopened->StartObserverAssignmentTimer();
  }
  access->EnableProjectUpdates(true);
  Progress::StepProgressActivity(30);
  return replaced;
}

void VhCExperiment::SelectSceneConfig() {
  bool modified = IsSceneItemModified();
  if (!modified && GetVersion() < kExperimentVersion230) {
    VARIANT_BOOL host_modified = VARIANT_FALSE;
    m_hostExperiment->get_Modified(&host_modified);
    modified = host_modified != VARIANT_FALSE;
  }
  if (modified) {
    if (Messages().DisplayQuestion(527, "", "") != 6) return;
    if (GetProjectManagerAccess()->GetCurrentProject()) {
      GetProjectManagerAccess()->SaveCurrentProject();
    } else {
      RegisterSceneConfigFile();
    }
  }
  const std::string title = ComponentString(ids::str::kReplacingScene);
  kt::ui::FileDialog dialog(true, "*.xml", "", 0x801004, "Scene Config Files (*.xml)|*.xml||");
  dialog.SetTitle(title);
  if (dialog.DoModal() != kt::ui::IDOK) return;
  const std::string chosen = dialog.GetPathName();
  if (ExtensionOf(chosen) != "xml") {
    Messages().DisplayError(531, chosen, "");
    return;
  }
  Progress::ConnectProgressActivity(30, title, title);
  if (!LoadSceneConfig(chosen)) kt::kernel::SetProgressActivityFailed(30);
  Progress::DisconnectProgressActivity(30);
}

HRESULT VhCExperiment::UpgradeOnSave(std::string* problem) {
  std::string ignored;
  if (problem == nullptr) problem = &ignored;
  problem->clear();
  try {
    if (GetVersion() < kExperimentVersion230) {
      // The scene configuration of the current version is written first: the legacy files leave
      // the tree, and the version changes, only once it stands. When it cannot be written (a
      // full disk, a name too long for its file) the experiment stays as it was, nothing lost.
      const std::string target = m_folder + "/" + StemOf(m_name) + ".xml";
      std::string why;
      if (!SaveSceneConfig(target, &why)) {
        *problem = ReportSceneNotSaved(
            target, why.empty() ? "The experiment keeps its legacy scene." : why);
        return E_FAIL;
      }
      Messages().DisplayInfo(515, "", "");
      if (ComPtr<IVHProjectItem> item = FindItem(FileNameOf(m_sceneConfigPath))) {
        kt::com::Check(m_hostExperiment->RemoveItem(item.Get()), IVHExperiment::kIid);
        Messages().DisplayInfo(516, m_sceneConfigPath, "");
      } else {
        Messages().DisplayWarning(520, m_sceneConfigPath, "");
      }
      ComPtr<IVHProjectItem> legacy = m_legacyScenePath.empty()
                                          ? ComPtr<IVHProjectItem>()
                                          : FindItem(FileNameOf(m_legacyScenePath));
      if (legacy) {
        kt::com::Check(m_hostExperiment->RemoveItem(legacy.Get()), IVHExperiment::kIid);
        Messages().DisplayInfo(517, m_legacyScenePath, "");
      } else {
        Messages().DisplayWarning(521, m_legacyScenePath, "");
      }
      WriteVersion();
      if (ComputeSceneConfigPath() == target) {
        RegisterSavedSceneConfigFile(true, "");
        return S_OK;
      }
    } else {
      WriteVersion();
    }
    if (!RegisterSceneConfigFile()) {
      *problem = m_sceneNotSaved;
      return E_FAIL;
    }
    return S_OK;
  } catch (const kt::com::ComError& error) {
    DebugOutput(error);
    *problem = error.what();
    return FAILED(error.Error()) ? error.Error() : E_FAIL;
  }
}

// ---- Conversion of an imported legacy experiment
// -------------------------------------------------

void VhCExperiment::ConvertImportedExperiment() {
  VhCSimulationDataSourceInfo* info = m_dataSourceInfo.get();
  if (info == nullptr) return;
  // The files this conversion copied into the experiment go again when it fails.
  std::vector<std::string> copies;
  try {
    ConvertImportedFiles(*info, &copies);
  } catch (const kt::com::ComError&) {
    std::error_code ignored;
    for (const std::string& copy : copies) fs::remove(copy, ignored);
    throw;
  }
  ImportLegacyNotes();
}

void VhCExperiment::ConvertImportedFiles(VhCSimulationDataSourceInfo& source,
                                         std::vector<std::string>* copies) {
  VhCSimulationDataSourceInfo* info = &source;
  const std::string base = info->GetBaseFolder();
  Messages().DisplayInfo(461, base + info->GetLegacyName() + ".kxp", "");
  if (FindItem(ComponentString(ids::str::kImportedFolder))) {
    // The legacy ini scene becomes the experiment's scene configuration.
    if (ComPtr<IVHProjectItem> esd = FindItem(info->GetLegacyName() + ".esd")) {
      // Legacy files name each other in any case (their file system ignored it): each is taken
      // as such a file system would find it.
      std::string path = ItemFullPath(esd.Get());
      if (std::string found = FindFileIgnoringCase(path); !found.empty()) path = found;
      m_hostExperiment->RemoveItem(esd.Get());
      // The host placed the legacy folder's files in the experiment under their own names: the
      // scene file takes the name the experiment gives it.
      if (const std::string placed = FindFileIgnoringCase(m_sceneConfigPath);
          !placed.empty() && placed != m_sceneConfigPath) {
        std::error_code renamed;
        fs::rename(placed, m_sceneConfigPath, renamed);
        if (path == placed) path = m_sceneConfigPath;
      }
      // The host placed the legacy folder's own files in the experiment; a scene file from
      // elsewhere is copied.
      if (!kt::EqualsIgnoreCase(path, m_sceneConfigPath)) {
        PlaceInExperiment(path, m_sceneConfigPath, IsInsideFolder(path, base), copies);
      }
      if (FileExists(m_sceneConfigPath)) {
        SetSceneConfigPath(m_sceneConfigPath);
        AddFileToFolder(m_sceneConfigPath, ComponentString(ids::str::kSceneFolder), 4352);
        Messages().DisplayInfo(463, m_sceneConfigPath, "");
      }
    }
    // The ISA scene: copied into the experiment when it lay elsewhere (unless the user keeps
    // external files where they are).
    const std::string isa = info->GetScenePath();
    if (ComPtr<IVHProjectItem> item =
            isa.empty() ? ComPtr<IVHProjectItem>() : FindItem(FileNameOf(isa))) {
      std::string source = ItemFullPath(item.Get());
      if (std::string found = FindFileIgnoringCase(source); !found.empty()) source = found;
      m_hostExperiment->RemoveItem(item.Get());
      const bool external = !IsInsideFolder(source, base);
      std::string target;
      if (external && !info->AskQuestionOnce()) {
        target = source;
      } else {
        target = GetFolderPath() + FileNameOf(source);
        if (external) target = PlaceInExperiment(source, target, false, copies);
      }
      if (FileExists(target)) {
        SetLegacyScenePath(target);
        AddFileToFolder(target, ComponentString(ids::str::kSceneFolder), 256);
        Messages().DisplayInfo(462, target, "");
      }
    }
  }
  SetSimulationDataPointName(info->GetDisplayText());
  std::string motion = info->GetFilePath();
  if (std::string found = FindFileIgnoringCase(motion); !found.empty()) motion = found;
  // A motion data file that is there but no regular file (a named pipe, a device, a folder) is
  // refused here as the host refused to copy it: neither copied nor kept as the active stream.
  if (const std::string problem = NoRegularFileReason(motion); !problem.empty()) {
    Messages().DisplayError(620, motion, problem);
    motion.clear();
  }
  if (!motion.empty()) {
    const std::string relative = RelativeInside(motion, base);
    const bool external = relative.empty();
    if (external && !info->AskQuestionOnce()) {
      SetActiveMotionDataEntry(motion);
    } else {
      fs::path folder = fs::path(m_folder);
      if (!external) folder /= fs::path(relative).parent_path();
      std::error_code code;
      fs::create_directories(folder, code);
      const std::string target =
          PlaceInExperiment(motion, (folder / FileNameOf(motion)).string(), !external, copies);
      if (!target.empty()) SetActiveMotionDataEntry(target);
    }
  }
}

void VhCExperiment::ImportLegacyNotes() {
  VhCSimulationDataSourceInfo* info = m_dataSourceInfo.get();
  if (info == nullptr) return;
  ComPtr<IVHProjectItem> notes = FindItem(info->GetLegacyName() + ".kvt");
  if (!notes) return;
  std::string notes_path = ItemFullPath(notes.Get());
  if (std::string found = FindFileIgnoringCase(notes_path); !found.empty()) notes_path = found;
  info->SetNotesFilePath(notes_path);
  const std::string text = info->ReadNotesFile();
  if (text.empty()) return;
  ComPtr<IVHProjectItem> scene = FindItem(ComponentString(ids::str::kSceneFolder));
  ComPtr<IVHProjectItemProperties> properties =
      scene ? scene.As<IVHProjectItemProperties>() : ComPtr<IVHProjectItemProperties>();
  if (!properties) return;
  ComPtr<IVHProjectItemProperties> text_object;
  kt::com::Check(properties->GetTextProperties(text_object.Put()), IVHProjectItemProperties::kIid);
  if (!text_object) return;
  kt::com::Check(text_object->put_Text(text), IVHProjectItemProperties::kIid);
  Messages().DisplayInfo(468, "", "");
}
