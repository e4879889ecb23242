// The application's side of the scene document: document manager, finding, opening, showing
// and closing the document.
#include "kt/base/log.h"
#include "kt/kernel/host_frame.h"
#include "kt/res/chain.h"
#include "kt/ui/window.h"
#include "scenorama/access/gdiplus_bitmap.h"
#include "scenorama/ids.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"

namespace ids = scenorama::ids;

namespace {
// Window messages of the MDI frame and the window icon, by their numbers.
constexpr kt::ui::MsgId kMdiActivate = 0x0222;
constexpr std::uint32_t kSceneIcon = ids::img::kSceneIcon;
}  // namespace

// The manager is stored before its file types are initialised, so m_documentManager can be set
// even after a false return. The checks for the ".xml" file type and its template in
// ShowSceneWindow and OpenSceneDocument cover that state. An exception on the way also ends as
// false.
bool VhCScenoramaApp::CreateDocumentManager() {
  try {
    m_documentManager = std::make_unique<kt::kernel::VHCDocumentManager>(this);
    if (!m_documentManager->GetFileTypeManager().Initialize(GetFrameItf().Get())) return false;
    return m_documentManager->AddDocTemplate(
        ids::str::kDocumentTemplate, [] { return std::make_unique<VhCScenoramaDocument>(); },
        []() -> kt::ui::FrameWindow* {
          // The factory is looked up when the template asks for a frame, not when the template is
          // registered, so a factory set in between still takes effect.
          const auto& factory = scenorama::shell::GetChildFrameFactory();
          return factory ? factory() : nullptr;
        },
        nullptr, 1, 5000);
  } catch (...) {
    return false;
  }
}

int VhCScenoramaApp::ReleaseDocumentManager() {
  if (!m_documentManager) return 0;
  // The file types are finalised while the manager still exists. The document pointer and frame
  // handle are plain references that own nothing, so they are cleared together with the manager; a
  // second call finds no manager and returns 0.
  m_documentManager->GetFileTypeManager().Finalize();
  m_documentManager.reset();
  m_openSceneDocument = nullptr;
  m_sceneChildFrame = 0;
  return 1;
}

// An existing document is brought to the front and S_OK returned, even if no child frame is
// active; a new document is made only when the template has none.
HRESULT VhCScenoramaApp::ShowSceneWindow() {
  if (!m_documentManager) return E_FAIL;
  kt::kernel::VHCFileType* type = m_documentManager->GetFileTypeManager().FindFileType(".xml");
  if (type == nullptr || type->doc_template == nullptr) return E_FAIL;
  kt::kernel::VHCDocTemplate* doc_template = type->doc_template;
  if (doc_template->GetFirstDocument() != nullptr) {
    if (kt::ui::FrameWindow* frame = GetActiveChildFrame()) {
      // Maximised, its owned pop-ups shown, and the active child of its frame.
      frame->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
      const kt::ui::Handle handle = frame->GetHandle();
      for (kt::ui::Handle popup : kt::ui::TopLevelWindows()) {
        // Windows that belong to the frame are recognised by their owner handle, so pop-ups of
        // other frames keep their state.
        if (popup == handle || kt::ui::GetWindow(popup, kt::ui::GW_OWNER) != handle) continue;
        if (kt::ui::Window* window = kt::ui::Window::FromHandle(popup)) {
          window->ShowWindow(kt::ui::SW_SHOW);
        }
      }
      if (kt::ui::Window* parent = frame->GetParent()) {
        kt::ui::SendMessage(parent->GetHandle(), kMdiActivate,
                            static_cast<kt::ui::WParam>(handle));
      }
    }
    return S_OK;
  }
  kt::kernel::VHCManagedDocument* made = nullptr;
  const HRESULT hr = doc_template->NewManagedFile(&made);
  if (SUCCEEDED(hr)) {
    // The cast gives null for a document of another class, and the frame handle then stays 0.
    m_openSceneDocument = dynamic_cast<VhCScenoramaDocument*>(doc_template->GetFirstDocument());
    m_sceneChildFrame = 0;
    if (m_openSceneDocument != nullptr && !m_openSceneDocument->GetFrames().empty()) {
      m_sceneChildFrame = m_openSceneDocument->GetFrames().front()->GetHandle();
    }
    // The child frame gets the scene icon (its PNG in the resource library) as its small icon.
    if (kt::ui::Window* frame = kt::ui::Window::FromHandle(m_sceneChildFrame)) {
      VhCGDIPlusBitmapResource image;
      auto icon = std::make_shared<kt::ui::Icon>();
      // The icon is optional: if the PNG cannot be loaded or converted, the frame keeps the icon
      // it has and hr is unaffected.
      if (image.LoadPngResource(kSceneIcon) && image.CreateIcon(*icon)) {
        frame->SetIcon(std::move(icon), false);
      }
    }
  }
  return hr;
}

HRESULT VhCScenoramaApp::OpenSceneDocument(const std::string& path) {
  if (!m_documentManager) return E_FAIL;
  // The experiment builds the scene after the document is open.
  const VhCScenoramaDocument::ScopedSceneBuildByCaller build_by_caller;
  kt::kernel::VHCFileType* type = m_documentManager->GetFileTypeManager().FindFileType(".xml");
  if (type == nullptr || type->doc_template == nullptr) return E_FAIL;
  // An open scene document is reused and reads the new path in place, so its frame and handle stay
  // as they are. The template opens a new document only when the loop finds none.
  for (kt::kernel::VHCManagedDocument* document : type->doc_template->GetDocuments()) {
    if (auto* scene_document = dynamic_cast<VhCScenoramaDocument*>(document)) {
      // Recorded before the read, so the member names this document also when the read fails.
      m_openSceneDocument = scene_document;
      // A file that cannot be read is a failure, not a success.
      if (!scene_document->OnOpenDocument(path)) return E_FAIL;
      scene_document->SetPathName(path, true);
      return S_OK;
    }
  }
  kt::kernel::VHCManagedDocument* opened = type->doc_template->OpenDocumentFile(path, true);
  if (opened == nullptr) return E_FAIL;
  m_openSceneDocument = dynamic_cast<VhCScenoramaDocument*>(opened);
  m_sceneChildFrame = opened->GetFrames().empty() ? 0 : opened->GetFrames().front()->GetHandle();
  return S_OK;
}

void VhCScenoramaApp::CloseSceneDocuments() {
  if (VhCScenoramaDocument* document = GetSceneDocument()) document->OnCloseDocument();
  m_openSceneDocument = nullptr;
  m_sceneChildFrame = 0;
}

// The comparison matters when another document has become the current one: destroying the old one
// must not clear the reference to its successor.
void VhCScenoramaApp::OnSceneDocumentDestroyed(VhCScenoramaDocument* document) {
  if (m_openSceneDocument == document) {
    m_openSceneDocument = nullptr;
    m_sceneChildFrame = 0;
  }
}

// False means either that there is no scene or that the scene refused the model; a redraw is
// requested only after a real replacement.
bool VhCScenoramaApp::LoadObjectModelFile(const std::string& object_id,
                                          const std::string& model_file) {
  VhCScenoramaDocument* document = GetSceneDocument();
  scenorama::shell::ScenePort* scene = document != nullptr ? document->GetScene() : nullptr;
  if (scene == nullptr) return false;
  const bool replaced = scene->LoadObjectModelFile(object_id, model_file);
  if (replaced) RequestRedraw();
  return replaced;
}
