/*
 * Opens, saves and closes documents for the components. An open looks up the template by file
 * extension across the live managers; the template builds document, frame and view from its
 * factories, and the document loads through the host's attribute model, which also writes it on a
 * save. Templates own their documents, while a document keeps only the handles of its frames.
 * Closing starts at the document's OnCloseDocument and comes back to the template, which deletes
 * it. The manager list, the failure reasons and the close guard are shared by the whole process.
 */
#include "kt/kernel/documents.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/host/host.h"
#include "kt/kernel/document_close.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"

namespace kt::kernel {

using kt::com::ComPtr;

namespace {

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged. Registration and
// lookup of file types both use it, which is what makes extensions match in any case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The document managers of the components, for the host's file management.
std::vector<VHCDocumentManager*>& Managers() {
  // Allocated once and not freed, so a manager destroyed during program exit can still take itself
  // off the list.
  static auto* managers = new std::vector<VHCDocumentManager*>;
  return *managers;
}

// Fetched anew for each open and save; the result can be null, which both callers report as a
// problem of the document.
ComPtr<IAttributeModel> HostAttributeModel() {
  return kt::host::GetService<IAttributeModel>(IAttributeModel::kIid);
}

// Why a document's last save or open failed, by document (forgotten with the document).
struct Problems {
  // Empty when no failure is on record, and also when the model failed without giving a reason.
  std::string save;
  std::string open;
};
// The key is the document's address, which a later document may get again; the destructor
// therefore erases the entry, or the newcomer would inherit old reasons.
std::map<const VHCManagedDocument*, Problems>& DocumentProblems() {
  static auto* problems = new std::map<const VHCManagedDocument*, Problems>;
  return *problems;
}

}  // namespace

// Looks up with find, so asking adds no entry. The pointer is compared but not followed, so a
// document that is already gone just yields an empty text.
std::string DocumentSaveProblem(const VHCManagedDocument* document) {
  const auto it = DocumentProblems().find(document);
  return it != DocumentProblems().end() ? it->second.save : std::string();
}

// An empty `problem` clears the reason of the save and leaves that of the open alone.
void SetDocumentSaveProblem(const VHCManagedDocument* document, const std::string& problem) {
  DocumentProblems()[document].save = problem;
}

std::string DocumentOpenProblem(const VHCManagedDocument* document) {
  const auto it = DocumentProblems().find(document);
  return it != DocumentProblems().end() ? it->second.open : std::string();
}

// ---- Managed document
// --------------------------------------------------------------------------------

VHCManagedDocument::VHCManagedDocument() = default;

// Also destroys frames when the document goes without OnCloseDocument, as after a failed open.
// After OnCloseDocument frames_ is empty and the loop has nothing to do.
VHCManagedDocument::~VHCManagedDocument() {
  DocumentProblems().erase(this);
  for (kt::ui::FrameWindow* frame : GetFrames()) frame->DestroyWindow();
}

// A frame's window may be gone while its handle is still in frames_, so each handle is checked and
// turned into a pointer on every call. Handles of dead windows, or of windows that are no frames,
// are left out.
std::vector<kt::ui::FrameWindow*> VHCManagedDocument::GetFrames() const {
  std::vector<kt::ui::FrameWindow*> frames;
  for (kt::ui::Handle handle : frames_) {
    if (!kt::ui::IsWindow(handle)) continue;
    if (auto* frame = dynamic_cast<kt::ui::FrameWindow*>(kt::ui::Window::FromHandle(handle))) {
      frames.push_back(frame);
    }
  }
  return frames;
}

void VHCManagedDocument::SetTitle(const std::string& title) {
  title_ = title;
  // The document's frames show its title, as a document window's caption does.
  for (kt::ui::Handle handle : frames_) {
    if (kt::ui::Window* frame = kt::ui::Window::FromHandle(handle)) frame->SetWindowText(title);
  }
}

// The title follows the file name: "/data/run.xml" gives "run.xml". An empty path clears path_ but
// keeps the title.
void VHCManagedDocument::SetPathName(const std::string& path, bool) {
  path_ = path;
  if (!path.empty()) SetTitle(std::filesystem::path(path).filename().string());
}

// The flag is reset after DeleteContents, so that a change marked while emptying does not leave
// the new document modified. The title stays, since OpenDocumentFile sets it before this call.
bool VHCManagedDocument::OnNewDocument() {
  DeleteContents();
  modified_ = false;
  path_.clear();
  return true;
}

// The model is looked up before DeleteContents, so without one the present contents stay. A load
// that fails later leaves the document emptied. path_ is not set here; OpenDocumentFile does that
// after a success.
bool VHCManagedDocument::OnOpenDocument(const std::string& path) {
  DocumentProblems()[this].open.clear();
  auto model = HostAttributeModel();
  if (!model) {
    DocumentProblems()[this].open = "there is no attribute model to open it";
    kt::Log(kt::LogLevel::kWarning, "kernel", "no attribute model to open " + path);
    return false;
  }
  DeleteContents();
  // Only scene configuration files hold a model; other scene files (ISA scenes of older
  // experiments) are imported by the component itself.
  if (!kt::EqualsIgnoreCase(std::filesystem::path(path).extension().string(), ".xml")) {
    modified_ = false;
    return true;
  }
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // The call can succeed and still report that nothing was loaded, so both the result and the flag
  // must be good.
  if (FAILED(model->LoadFile(path, &loaded)) || loaded != VARIANT_TRUE) {
    std::string reason;
    model->GetLastFileError(&reason);
    DocumentProblems()[this].open = reason;
    kt::Log(kt::LogLevel::kWarning, "kernel", "cannot open " + path + ": " + reason);
    return false;
  }
  modified_ = false;
  return true;
}

// On failure the modified flag is left alone, so the document still counts as unsaved and the
// reason is kept for DocumentSaveProblem. Success clears both.
bool VHCManagedDocument::OnSaveDocument(const std::string& path) {
  auto model = HostAttributeModel();
  if (!model) {
    SetDocumentSaveProblem(this, "there is no attribute model to save");
    return false;
  }
  VARIANT_BOOL saved = VARIANT_FALSE;
  if (FAILED(model->SaveFile(path, &saved)) || saved != VARIANT_TRUE) {
    std::string reason;
    model->GetLastFileError(&reason);
    SetDocumentSaveProblem(this, reason);
    kt::Log(kt::LogLevel::kWarning, "kernel",
            "cannot save " + path + (reason.empty() ? std::string() : ": " + reason));
    return false;
  }
  SetDocumentSaveProblem(this, {});
  SetModifiedFlag(false);
  return true;
}

// Deletes the document on either path, so a caller must not touch it afterwards. Without a
// template it must have been created with new.
void VHCManagedDocument::OnCloseDocument() {
  // Frames go first (their views still see the document), then the document itself.
  const auto frames = GetFrames();
  // Emptied before the windows go, so that code run by their destruction finds no frames here and
  // the destructor does not destroy them again.
  frames_.clear();
  for (kt::ui::FrameWindow* frame : frames) frame->DestroyWindow();
  if (template_ != nullptr) {
    template_->RemoveDocument(this);  // deletes this
  } else {
    delete this;
  }
}

// An empty `path` asks the user for a file. `replace` decides whether the document takes on the
// new path and title or keeps its own. False means a failed write, a cancelled dialog or no
// application to show one.
bool VHCManagedDocument::DoSave(const std::string& path, bool replace) {
  // Cleared first, so that a cancelled dialog does not leave the reason of an earlier save
  // standing.
  SetDocumentSaveProblem(this, {});
  std::string target = path;
  if (target.empty()) {
    target = path_;
    // The dialog starts from the current path, or from the title for a document that has no file
    // yet; afterwards `target` is the file to write.
    if (target.empty()) target = title_;
    VHCComponentBaseApp* app = template_ != nullptr && template_->GetApp() != nullptr
                                   ? template_->GetApp()
                                   : VHCComponentBaseApp::GetCurrent();
    if (app == nullptr || !app->DoSaveDialog(target, replace ? 0xF001 : 0xF004, 0x804, template_)) {
      return false;
    }
  }
  // A save that failed left the file as it was (it is written whole or not at all): an existing
  // file the user chose is not removed.
  if (!OnSaveDocument(target)) return false;
  if (replace) SetPathName(target, true);
  return true;
}

// Takes the frames in the order they were added and passes over those without an active view.
kt::ui::View* VHCManagedDocument::GetFirstView() const {
  for (kt::ui::FrameWindow* frame : GetFrames()) {
    if (frame->GetActiveView() != nullptr) return frame->GetActiveView();
  }
  return nullptr;
}

// A read-only file sends the user to the dialog to choose another one. A document without a path
// gets there as well, since DoSave finds path_ empty.
HRESULT VHCManagedDocument::Save() {
  if (IsReadOnly()) return DoSave({}, true) ? S_OK : E_FAIL;
  return DoSave(path_, true) ? S_OK : E_FAIL;
}

// The object no longer exists after the first call, so nothing but a constant may be returned.
HRESULT VHCManagedDocument::Close() {
  OnCloseDocument();
  return S_OK;
}

HRESULT VHCManagedDocument::SaveAs() { return DoSave({}, true) ? S_OK : E_FAIL; }

// S_FALSE says there was no view or frame to show; it is a success code, so a test with FAILED
// does not catch it.
HRESULT VHCManagedDocument::ActivateFirstView() {
  kt::ui::View* view = GetFirstView();
  if (view == nullptr) return S_FALSE;
  kt::ui::FrameWindow* frame = view->GetParentFrame();
  if (frame == nullptr) return S_FALSE;
  const int show = frame->GetWindowPlacement().show_command;
  if (show == kt::ui::SW_SHOWMINIMIZED || show == 6) frame->ShowWindow(kt::ui::SW_RESTORE);
  frame->ShowWindow(kt::ui::SW_SHOW);
  return S_OK;
}

// A file that is missing or cannot be examined counts as read-only, so Save asks for a name
// instead of writing to the old path. A document without a path does not. Only the owner's write
// bit is looked at: mode 0444 is read-only, 0644 is not.
bool VHCManagedDocument::IsReadOnly() const {
  if (path_.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::status(path_, error);
  if (error || !std::filesystem::exists(status)) return true;
  return (status.permissions() & std::filesystem::perms::owner_write) ==
         std::filesystem::perms::none;
}

HRESULT VHCManagedDocument::Deactivate() {
  active_ = false;
  return S_OK;
}

HRESULT VHCManagedDocument::Activate() {
  active_ = true;
  return S_OK;
}

// Does not open the dialog: the two cases in which Save would ask the user are refused here.
HRESULT VHCManagedDocument::SaveToCurrentPath() {
  if (IsReadOnly() || path_.empty()) return E_FAIL;
  return DoSave(path_, true) ? S_OK : E_FAIL;
}

// ---- Template
// -----------------------------------------------------------------------------------------

VHCDocTemplate::VHCDocTemplate(std::uint32_t resource_id, DocumentFactory document,
                               FrameFactory frame, ViewFactory view, std::int32_t capabilities,
                               std::int32_t base_command)
    : resource_id_(resource_id),
      document_factory_(std::move(document)),
      frame_factory_(std::move(frame)),
      view_factory_(std::move(view)),
      capabilities_(capabilities),
      base_command_(base_command) {}

// Closing calls back into RemoveDocument, which needs documents_, so it has to happen before the
// members are destroyed.
VHCDocTemplate::~VHCDocTemplate() { CloseAllDocuments(); }

// The string resource holds fields separated by newlines, counted from 0. With "a\nb\nc", index 1
// skips to position 2 and ends at the newline at 3, giving "b"; index 2 runs to the end and gives
// "c"; index 3 gives an empty text. A missing resource, a missing field and an empty field look
// alike to the caller.
std::string VHCDocTemplate::GetDocString(DocStringIndex index) const {
  const std::optional<std::string> text = kt::ui::LoadString(resource_id_);
  if (!text) return {};
  std::size_t start = 0;
  for (int field = 0; field < static_cast<int>(index); ++field) {
    const std::size_t end = text->find('\n', start);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  const std::size_t end = text->find('\n', start);
  return text->substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A snapshot: closing a document leaves this vector intact but its pointer dangling, so a caller
// that lets other code run must check again before using one.
std::vector<VHCManagedDocument*> VHCDocTemplate::GetDocuments() const {
  std::vector<VHCManagedDocument*> documents;
  for (const auto& document : documents_) documents.push_back(document.get());
  return documents;
}

VHCManagedDocument* VHCDocTemplate::GetFirstDocument() const {
  return documents_.empty() ? nullptr : documents_.front().get();
}

// Null only when the factory is missing or makes nothing. A frame that cannot be created is no
// failure: the document is returned without a window.
VHCManagedDocument* VHCDocTemplate::CreateDocument(bool visible) {
  if (!document_factory_) return nullptr;
  std::unique_ptr<VHCManagedDocument> document = document_factory_();
  if (!document) return nullptr;
  // Without this link OnCloseDocument would delete the document itself, although documents_ still
  // owns it.
  document->template_ = this;
  VHCManagedDocument* raw = document.get();
  // Owned and listed before the frame is made, so that code run while the views are created
  // already finds the document in the template.
  documents_.push_back(std::move(document));
  if (frame_factory_) {
    kt::ui::FrameWindow* frame = frame_factory_();
    if (frame != nullptr) {
      kt::ui::CreateContext context;
      if (view_factory_) context.new_view = view_factory_;
      const std::uint32_t style = kt::ui::WS_CHILD | (visible ? kt::ui::WS_VISIBLE : 0u);
      if (frame->CreateFrame("VHCChildFrame", "", style, kt::ui::Rect{0, 0, 800, 600},
                             HostFrame::Instance().MainWindowHandle(), &context)) {
        raw->frames_.push_back(frame->GetHandle());
      } else {
        delete frame;  // never got a window, so it cannot delete itself
      }
    }
  }
  return raw;
}

// An empty `path` makes a new document titled from the template's string; otherwise the file is
// loaded. The frame exists before the load, so a failure has to remove the document, which takes
// its window along.
VHCManagedDocument* VHCDocTemplate::OpenDocumentFile(const std::string& path, bool visible) {
  VHCManagedDocument* document = CreateDocument(visible);
  if (document == nullptr) return nullptr;
  if (path.empty()) {
    document->SetTitle(GetDocString(fileNewName));
    if (!document->OnNewDocument()) {
      RemoveDocument(document);
      return nullptr;
    }
    return document;
  }
  if (!document->OnOpenDocument(path)) {
    RemoveDocument(document);
    return nullptr;
  }
  // Set only after the load, so the document carries no path while its file is still being read.
  document->SetPathName(path, true);
  return document;
}

HRESULT VHCDocTemplate::NewManagedFile(VHCManagedDocument** document) {
  VHCManagedDocument* made = OpenDocumentFile({}, true);
  if (document != nullptr) *document = made;
  return made != nullptr ? S_OK : E_FAIL;
}

// Asks nothing about unsaved changes. The loop ends only because each OnCloseDocument takes its
// document out of documents_; a close that left it there would repeat forever. Starting from the
// front each round allows for a list that changes meanwhile.
void VHCDocTemplate::CloseAllDocuments() {
  while (!documents_.empty()) documents_.front()->OnCloseDocument();
}

// A pointer that is not in the list is ignored without being followed.
void VHCDocTemplate::RemoveDocument(VHCManagedDocument* document) {
  const auto it = std::find_if(
      documents_.begin(), documents_.end(),
      [&](const std::unique_ptr<VHCManagedDocument>& d) { return d.get() == document; });
  if (it == documents_.end()) return;
  // Ownership is moved out and the entry erased before the document dies, because its destructor
  // destroys windows and code run by that must not find it in the list.
  std::unique_ptr<VHCManagedDocument> owned = std::move(*it);
  documents_.erase(it);
  owned.reset();
}

// ---- File types
// ---------------------------------------------------------------------------------------

VHCFileTypeManager::VHCFileTypeManager() = default;
VHCFileTypeManager::~VHCFileTypeManager() = default;

// The list is tested for null but not kept. The call is recorded first, so a refused one shows up
// too.
bool VHCFileTypeManager::Initialize(IUnknown* component_list) {
  RecordHostCall("FileTypeManager.Initialize");
  if (component_list == nullptr) return false;
  initialized_ = true;
  return true;
}

// Closes the documents but keeps the registered types.
void VHCFileTypeManager::Finalize() {
  RecordHostCall("FileTypeManager.Finalize");
  for (VHCFileType& type : types_) {
    if (type.doc_template != nullptr) type.doc_template->CloseAllDocuments();
  }
  initialized_ = false;
}

void VHCFileTypeManager::RegisterFileType(const std::string& extension,
                                          VHCDocTemplate* doc_template) {
  // The template is not owned here. Lookups pass the extension with its dot, as std::filesystem
  // gives it, so ".xml" is found and "xml" would not be. Duplicates are accepted, and the one
  // registered first wins.
  types_.push_back({Lower(extension), doc_template});
}

VHCFileType* VHCFileTypeManager::FindFileType(const std::string& extension) {
  const std::string wanted = Lower(extension);
  for (VHCFileType& type : types_) {
    if (type.extension == wanted) return &type;
  }
  return nullptr;
}

// ---- Document manager
// -----------------------------------------------------------------------------------

VHCDocumentManager::VHCDocumentManager(VHCComponentBaseApp* app) : app_(app) {
  Managers().push_back(this);
}

VHCDocumentManager::~VHCDocumentManager() {
  // Off the list first, so that a lookup made while the documents close does not reach a manager
  // being destroyed.
  auto& managers = Managers();
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
  for (auto& doc_template : templates_) doc_template->CloseAllDocuments();
}

// False when the string resource names no extension; the template is then dropped and nothing is
// registered.
bool VHCDocumentManager::AddDocTemplate(std::uint32_t resource_id,
                                        VHCDocTemplate::DocumentFactory document,
                                        VHCDocTemplate::FrameFactory frame,
                                        VHCDocTemplate::ViewFactory view, std::int32_t capabilities,
                                        std::int32_t base_command) {
  RecordHostCall("DocumentManager.AddDocTemplate " + std::to_string(resource_id));
  auto doc_template =
      std::make_unique<VHCDocTemplate>(resource_id, std::move(document), std::move(frame),
                                       std::move(view), capabilities, base_command);
  doc_template->SetApp(app_);
  const std::string extension = doc_template->GetDocString(VHCDocTemplate::filterExt);
  if (extension.empty()) return false;
  // The raw pointer stays valid after the move below, since moving a unique_ptr leaves the object
  // where it is.
  file_types_.RegisterFileType(extension, doc_template.get());
  templates_.push_back(std::move(doc_template));
  return true;
}

// Managers are asked in the order they were created, and the first with a template for the
// extension decides. Null means no such template or a failed open, and in the latter case the
// earlier documents are already closed. Unsaved changes are not asked about here;
// CloseDocumentsForOpen does that.
VHCManagedDocument* OpenDocumentInHost(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  for (VHCDocumentManager* manager : Managers()) {
    VHCFileType* type = manager->GetFileTypeManager().FindFileType(extension);
    if (type == nullptr || type->doc_template == nullptr) continue;
    // A file opens in a document of its own: loading it into the open one would add its
    // content to what that one shows.
    type->doc_template->CloseAllDocuments();
    return type->doc_template->OpenDocumentFile(path, true);
  }
  return nullptr;
}

namespace {

DocumentCloseGuard& CloseGuardSlot() {
  static auto* guard = new DocumentCloseGuard;
  return *guard;
}

// The template that opens files with the extension of `path` (null: none).
VHCDocTemplate* TemplateFor(const std::string& path) {
  // The same lookup as in OpenDocumentInHost, so the documents asked about are the ones that
  // opening would close.
  const std::string extension = std::filesystem::path(path).extension().string();
  for (VHCDocumentManager* manager : Managers()) {
    VHCFileType* type = manager->GetFileTypeManager().FindFileType(extension);
    if (type != nullptr && type->doc_template != nullptr) return type->doc_template;
  }
  return nullptr;
}

}  // namespace

std::string SaveChangesQuestion(const std::string& title) {
  return "Save changes to " + title + "?";
}

// Replaces the guard set before; an empty one removes the check.
void SetDocumentCloseGuard(DocumentCloseGuard guard) { CloseGuardSlot() = std::move(guard); }

// True when the file may be opened, also when no template takes it or nothing is open. The guard
// can refuse before any question is asked. Documents are closed only after the last answer, so a
// Cancel at the third one leaves all of them open, though those answered with Yes are already
// saved.
bool CloseDocumentsForOpen(kt::ui::Handle owner, const std::string& opening) {
  VHCDocTemplate* doc_template = TemplateFor(opening);
  if (doc_template == nullptr || doc_template->GetDocuments().empty()) return true;
  if (const DocumentCloseGuard& guard = CloseGuardSlot()) {
    if (!guard(owner, opening)) return false;
  }
  // A document is used only while it is still open: a box waits with the idle work running.
  const auto open = [doc_template](VHCManagedDocument* document) {
    // Compares addresses only, so it can be asked about a document that has been deleted.
    const std::vector<VHCManagedDocument*> documents = doc_template->GetDocuments();
    return std::find(documents.begin(), documents.end(), document) != documents.end();
  };
  for (VHCManagedDocument* document : doc_template->GetDocuments()) {
    if (!open(document) || !document->IsModified()) continue;
    // Copied because the error box below still needs it when the document may be gone.
    const std::string title = document->GetTitle();
    const int answer = kt::ui::MessageBox(
        owner, SaveChangesQuestion(title), "Kinetra",
        kt::ui::MB_YESNOCANCEL | kt::ui::MB_ICONQUESTION | kt::ui::MB_DEFBUTTON2);
    if (answer == static_cast<int>(kt::ui::IDNO)) continue;
    // Any answer but Yes or No, Cancel included, stops the opening.
    if (answer != static_cast<int>(kt::ui::IDYES)) return false;
    if (!open(document)) continue;
    if (FAILED(document->Save())) {
      // The reason is erased together with the document, so it is read only while that is open.
      const std::string why = open(document) ? DocumentSaveProblem(document) : std::string();
      kt::ui::MessageBox(
          owner,
          title + " cannot be saved" + (why.empty() ? "." : ": " + why + ".") + " It stays open.",
          "Kinetra", kt::ui::MB_OK | kt::ui::MB_ICONERROR);
      return false;
    }
  }
  doc_template->CloseAllDocuments();
  return doc_template->GetDocuments().empty();
}

// Builds pairs of label and pattern: the name "Scenes" with ".xml" gives "Scenes|*.xml|All Files
// (*.*)|*.*||". With no usable template the last pair stands alone.
std::string OpenFilterInHost() {
  std::string filter;
  for (VHCDocumentManager* manager : Managers()) {
    for (const auto& doc_template : manager->GetTemplates()) {
      const std::string name = doc_template->GetDocString(VHCDocTemplate::filterName);
      const std::string extension = doc_template->GetDocString(VHCDocTemplate::filterExt);
      // A bar inside a name or extension would split it and shift the pairs after it, so such a
      // template is left out, as is one lacking either text.
      if (name.empty() || extension.empty() || extension.find('|') != std::string::npos ||
          name.find('|') != std::string::npos) {
        continue;
      }
      filter += name + "|*" + extension + "|";
    }
  }
  return filter + "All Files (*.*)|*.*||";
}

// Ordered by manager, then template, then creation. The pointers hold only until a document
// closes.
std::vector<VHCManagedDocument*> DocumentsInHost() {
  std::vector<VHCManagedDocument*> found;
  for (VHCDocumentManager* manager : Managers()) {
    for (const auto& doc_template : manager->GetTemplates()) {
      for (VHCManagedDocument* document : doc_template->GetDocuments()) found.push_back(document);
    }
  }
  return found;
}

// Leaves out documents without a path, such as new ones not saved yet.
std::vector<VHCManagedDocument*> DocumentsWithFilesInHost() {
  std::vector<VHCManagedDocument*> found = DocumentsInHost();
  found.erase(std::remove_if(found.begin(), found.end(),
                             [](VHCManagedDocument* d) { return d->GetPathName().empty(); }),
              found.end());
  return found;
}

// Expects the extension with its dot, in any case. A type registered without a template counts
// here, though OpenDocumentInHost passes it over.
bool HostHasFileType(const std::string& extension) {
  for (VHCDocumentManager* manager : Managers()) {
    if (manager->GetFileTypeManager().FindFileType(extension) != nullptr) return true;
  }
  return false;
}

}  // namespace kt::kernel
