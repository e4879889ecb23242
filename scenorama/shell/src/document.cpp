#include "scenorama/shell/document.h"

#include <filesystem>
#include <optional>

#include "kt/base/files.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/kernel/document_close.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/registry.h"

namespace {
// The scene objects reach their document through this port.
class SceneDocumentAccess final : public scenorama::scene::SceneDocumentPort {
 public:
  void SetModifiedFlag(VhCScenoramaDocument* document, bool modified) override {
    document->SetModifiedFlag(modified);
  }
  scenorama::scene::ScenePort* GetScene(VhCScenoramaDocument* document) override {
    return document->GetScene();
  }
};
}  // namespace

VhCScenoramaDocument::VhCScenoramaDocument() {
  static SceneDocumentAccess access;
  scenorama::scene::SetSceneDocumentPort(&access);
  if (!scenorama::shell::HasRenderEnableToken()) scenorama::shell::CreateRenderEnableToken();
  if (const auto& factory = scenorama::shell::GetSceneFactory()) m_scene = factory(this);
  if (const auto& factory = scenorama::shell::GetSceneReceiverFactory()) m_receiver = factory(this);
  GetScenoramaApp().RequestRedraw();
}

VhCScenoramaDocument::~VhCScenoramaDocument() {
  m_receiver.reset();
  // The viewer goes before the scene whose nodes its views still show.
  ShutdownViewer();
  m_scene.reset();
  // The models and programs the scene used go with it.
  VhCOsgAssetManager::DestroyInstance();
  // The application forgets the document (whoever closed it: the component or the host).
  GetScenoramaApp().OnSceneDocumentDestroyed(this);
}

void VhCScenoramaDocument::SetTitle(const std::string& title) {
  kt::kernel::VHCManagedDocument::SetTitle(title);
}

void VhCScenoramaDocument::SetPathName(const std::string& path, bool add_to_recent) {
  kt::kernel::VHCManagedDocument::SetPathName(path, false);
  kt::kernel::VHCDocTemplate* doc_template = GetDocTemplate();
  if (add_to_recent && !path.empty() && doc_template != nullptr &&
      (doc_template->GetCapabilities() & kt::kernel::VHCDocTemplate::kCapabilityRecentFiles) != 0) {
    kt::com::ComPtr<IWFRecentFiles> files =
        GetScenoramaApp().GetFileManagerItf().As<IWFRecentFiles>();
    if (files) kt::com::Check(files->AddRecentFile(path), IWFRecentFiles::kIid);
  }
}

bool VhCScenoramaDocument::IsModified() { return kt::kernel::VHCManagedDocument::IsModified(); }

void VhCScenoramaDocument::SetModifiedFlag(bool modified) {
  kt::kernel::VHCManagedDocument::SetModifiedFlag(modified);
  // The experiment's scene item mirrors the flag.
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  if (VhCExperiment* experiment = registry != nullptr ? registry->GetActiveExperiment() : nullptr) {
    experiment->SetSceneItemModified(modified);
  }
}

bool VhCScenoramaDocument::OnNewDocument() {
  if (GetScenoramaApp().IsOpenGLCheckPassed()) {
    return kt::kernel::VHCManagedDocument::OnNewDocument();
  }
  GetScenoramaMessageHandler()->DisplayWarning(417, "", "");
  return false;
}

namespace {
int g_sceneBuildByCaller = 0;
}  // namespace

VhCScenoramaDocument::ScopedSceneBuildByCaller::ScopedSceneBuildByCaller() {
  ++g_sceneBuildByCaller;
}
VhCScenoramaDocument::ScopedSceneBuildByCaller::~ScopedSceneBuildByCaller() {
  --g_sceneBuildByCaller;
}

namespace {
// A path as the document remembers it: absolute and normalised, so that two spellings of one
// file are one.
std::string FileKey(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  return absolute.lexically_normal().string();
}
}  // namespace

const char* const VhCScenoramaDocument::kUnreadableFileKept =
    "It could not be read when it was opened and is kept as it is.";

bool VhCScenoramaDocument::HasFailedToRead(const std::string& path) const {
  return !path.empty() && m_unreadableFiles.count(FileKey(path)) != 0;
}

namespace {
// Why the path names no file the document can read; nothing when it names a regular file.
std::optional<std::string> UnreadablePath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_regular_file(path, error)) return std::nullopt;
  if (fs::is_symlink(path, error)) {
    std::string loop;
    const std::optional<fs::path> target = kt::FollowLinks(path, &loop);
    if (!target) return "it is a symbolic link that cannot be followed (" + loop + ")";
    if (!fs::exists(*target, error)) {
      return "it is a symbolic link to \"" + target->string() + "\", which does not exist";
    }
  } else if (!fs::exists(path, error)) {
    return std::string("it does not exist");
  }
  if (fs::is_directory(path, error)) return std::string("it is a folder");
  return std::string("it is not a regular file");
}
}  // namespace

bool VhCScenoramaDocument::OnOpenDocument(const std::string& path) {
  if (path.empty()) return false;
  // A scene configuration that is missing, or a link that names nothing, cannot be read: the
  // empty scene that stands in for it must not be saved in its place (nor replace the link).
  if (const std::optional<std::string> why = UnreadablePath(path)) {
    m_unreadableFiles.insert(FileKey(path));
    kt::Log(kt::LogLevel::kWarning, "Scenorama",
            "the scene configuration \"" + path + "\" cannot be opened: " + *why);
    GetScenoramaMessageHandler()->DisplayError(496, path, *why);
    return false;
  }
  if (!GetScenoramaApp().IsOpenGLCheckPassed()) {
    GetScenoramaMessageHandler()->DisplayWarning(417, "", "");
    return false;
  }
  if (!kt::kernel::VHCManagedDocument::OnOpenDocument(path)) {
    // What stands in for the file from now on is not its content: a save must not replace it.
    m_unreadableFiles.insert(FileKey(path));
    const std::string why = kt::kernel::DocumentOpenProblem(this);
    GetScenoramaMessageHandler()->DisplayError(
        496, path, why.empty() ? std::string("it could not be read") : why);
    return false;
  }
  m_unreadableFiles.erase(FileKey(path));
  GetScenoramaApp().RequestRedraw();
  // The panes of a frame render only once the splitter's timer built their render views; a scene
  // opened as a file (not by an experiment) starts it here, or it would stay blank.
  StartObserverAssignmentTimer();
  if (m_scene) {
    const std::filesystem::path file(path);
    SetTitle(file.filename().string());
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    // A stored object the build cannot read ends the build at the document's boundary: the
    // scene stays as far as it was built, and the user is told.
    try {
      if (!kt::EqualsIgnoreCase(extension, "xml")) return m_scene->ImportIsaScene(path);
      // A scene configuration opened as a file shows its bodies, observers and views as an
      // experiment's does (the experiment builds its scene itself).
      if (g_sceneBuildByCaller == 0) {
        m_scene->BuildFromModel(path, false);
        m_scene->ReassignObservers();
        // Building the scene from the file changes nothing the user would save.
        SetModifiedFlag(false);
      }
    } catch (const kt::com::ComError& error) {
      GetScenoramaMessageHandler()->DisplayWarning(kMessageSceneObjectsLeftOut, path,
                                                   MessageReason(error));
    }
  }
  return true;
}

bool VhCScenoramaDocument::OnSaveDocument(const std::string& path) {
  if (HasFailedToRead(path)) {
    kt::kernel::SetDocumentSaveProblem(this, kUnreadableFileKept);
    GetScenoramaMessageHandler()->DisplayError(525, path, kUnreadableFileKept);
    return false;
  }
  return kt::kernel::VHCManagedDocument::OnSaveDocument(path);
}

void VhCScenoramaDocument::OnCloseDocument() {
  // Scene editing ends with the document.
  for (kt::ui::FrameWindow* frame : GetFrames()) {
    if (auto* port = scenorama::shell::AsSceneChildFrame(frame)) port->ClearSceneEditingFlag();
  }
  kt::kernel::VHCManagedDocument::OnCloseDocument();
}

void VhCScenoramaDocument::StartObserverAssignmentTimer() {
  for (kt::ui::FrameWindow* frame : GetFrames()) {
    if (auto* port = scenorama::shell::AsSceneChildFrame(frame))
      port->StartObserverAssignmentTimer();
  }
}

bool VhCScenoramaDocument::DoSave(const std::string& path, bool replace) {
  if (!path.empty()) return kt::kernel::VHCManagedDocument::DoSave(path, replace);
  // No path: the user chooses one in the save dialog (Save As, and Save of a file that is
  // read-only or gone). The document's path is proposed; an untitled document proposes its
  // title up to the first of " #%;/\", with the extension. A cancelled choice changes nothing.
  std::string name = GetPathName();
  if (name.empty() && replace) {
    name = GetTitle();
    const std::size_t cut = name.find_first_of(" #%;/\\");
    if (cut != std::string::npos) name.erase(cut);
    if (GetDocTemplate() != nullptr) {
      name += GetDocTemplate()->GetDocString(kt::kernel::VHCDocTemplate::filterExt);
    }
  }
  if (!GetScenoramaApp().DoSaveDialog(name, replace ? 0xF001 : 0xF004, 0x804, GetDocTemplate())) {
    return false;
  }
  return kt::kernel::VHCManagedDocument::DoSave(name, replace);
}
