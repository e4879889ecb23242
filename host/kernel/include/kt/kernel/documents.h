// The kernel's document management: the document manager of a component, its file-type manager
// and document templates, and the managed document base whose content lives in the host's
// attribute model (opening a file loads it into the model, saving writes the model).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/ui/frame.h"

namespace kt::kernel {

class VHCDocTemplate;
class VHCComponentBaseApp;

// ---- Managed document ---------------------------------------------------------------------------
class VHCManagedDocument : public kt::ui::CommandTarget {
 public:
  VHCManagedDocument();
  ~VHCManagedDocument() override;
  VHCManagedDocument(const VHCManagedDocument&) = delete;
  VHCManagedDocument& operator=(const VHCManagedDocument&) = delete;

  // Document operations.
  virtual void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return title_; }
  virtual void SetPathName(const std::string& path, bool add_to_recent = true);
  const std::string& GetPathName() const { return path_; }
  virtual bool IsModified() { return modified_; }
  virtual void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  // A new, empty document: contents deleted, not modified.
  virtual bool OnNewDocument();
  // Loads the file into the host's attribute model; false when it cannot be read.
  virtual bool OnOpenDocument(const std::string& path);
  // Writes the host's attribute model into the file.
  virtual bool OnSaveDocument(const std::string& path);
  // Destroys the document's frames and the document itself (do not touch it afterwards).
  virtual void OnCloseDocument();
  virtual bool DoSave(const std::string& path, bool replace = true);
  virtual void DeleteContents() {}

  VHCDocTemplate* GetDocTemplate() const { return template_; }
  // The frames showing the document (the template's frame class) whose windows still exist,
  // first first.
  std::vector<kt::ui::FrameWindow*> GetFrames() const;
  kt::ui::View* GetFirstView() const;

  // The managed-file interface of the kernel.
  HRESULT Save();
  HRESULT Close();
  HRESULT SaveAs();
  HRESULT ActivateFirstView();
  HRESULT Reserved1() { return 0; }
  HRESULT Reserved2() { return 0; }
  bool IsReadOnly() const;
  HRESULT Deactivate();
  HRESULT Activate();
  HRESULT SaveToCurrentPath();
  bool IsActive() const { return active_; }

 private:
  friend class VHCDocTemplate;
  VHCDocTemplate* template_ = nullptr;
  std::string title_;
  std::string path_;
  bool modified_ = false;
  bool active_ = false;
  std::vector<kt::ui::Handle> frames_;  // by handle: a frame may be destroyed by the host
};

// ---- Document template
// ----------------------------------------------------------------------------
class VHCDocTemplate {
 public:
  using DocumentFactory = std::function<std::unique_ptr<VHCManagedDocument>()>;
  using FrameFactory = std::function<kt::ui::FrameWindow*()>;  // auto-delete frames
  using ViewFactory = std::function<kt::ui::View*()>;

  // Doc-string indices of the resource string (fields separated by '\n').
  enum DocStringIndex {
    windowTitle = 0,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };
  // The capability bit that lets SetPathName report the path to the host's recent-file list.
  static constexpr std::uint32_t kCapabilityRecentFiles = 0x20;

  VHCDocTemplate(std::uint32_t resource_id, DocumentFactory document, FrameFactory frame,
                 ViewFactory view, std::int32_t capabilities, std::int32_t base_command);
  ~VHCDocTemplate();

  std::uint32_t GetResourceId() const { return resource_id_; }
  // The application whose document manager holds the template.
  void SetApp(VHCComponentBaseApp* app) { app_ = app; }
  VHCComponentBaseApp* GetApp() const { return app_; }
  // The field of the resource string (loaded from the application's resources).
  std::string GetDocString(DocStringIndex index) const;
  std::uint32_t GetCapabilities() const { return static_cast<std::uint32_t>(capabilities_); }

  std::vector<VHCManagedDocument*> GetDocuments() const;
  VHCManagedDocument* GetFirstDocument() const;
  // Opens a file (an empty path makes a new document); the document when it worked.
  VHCManagedDocument* OpenDocumentFile(const std::string& path, bool visible = true);
  // The managed-file container's "new": S_OK and a new document, or E_FAIL.
  HRESULT NewManagedFile(VHCManagedDocument** document = nullptr);
  void CloseAllDocuments();
  // Called by a document's OnCloseDocument: destroys it.
  void RemoveDocument(VHCManagedDocument* document);

 private:
  VHCManagedDocument* CreateDocument(bool visible);
  std::uint32_t resource_id_;
  DocumentFactory document_factory_;
  FrameFactory frame_factory_;
  ViewFactory view_factory_;
  std::int32_t capabilities_;
  std::int32_t base_command_;
  VHCComponentBaseApp* app_ = nullptr;
  std::vector<std::unique_ptr<VHCManagedDocument>> documents_;
};

// ---- File types
// -------------------------------------------------------------------------------------
struct VHCFileType {
  std::string extension;  // ".xml"
  VHCDocTemplate* doc_template = nullptr;
};

class VHCFileTypeManager {
 public:
  VHCFileTypeManager();
  ~VHCFileTypeManager();
  // Connects to the host's file management (the component list); false without one.
  bool Initialize(IUnknown* component_list);
  void Finalize();
  bool IsInitialized() const { return initialized_; }
  void RegisterFileType(const std::string& extension, VHCDocTemplate* doc_template);
  // By extension, without regard to case; null when unknown.
  VHCFileType* FindFileType(const std::string& extension);

 private:
  bool initialized_ = false;
  std::vector<VHCFileType> types_;
};

class VHCDocumentManager {
 public:
  explicit VHCDocumentManager(VHCComponentBaseApp* app = nullptr);
  ~VHCDocumentManager();
  VHCFileTypeManager& GetFileTypeManager() { return file_types_; }
  // Adds a template for its resource string's filter extension; false when the string has no
  // extension.
  bool AddDocTemplate(std::uint32_t resource_id, VHCDocTemplate::DocumentFactory document,
                      VHCDocTemplate::FrameFactory frame, VHCDocTemplate::ViewFactory view,
                      std::int32_t capabilities, std::int32_t base_command);
  const std::vector<std::unique_ptr<VHCDocTemplate>>& GetTemplates() const { return templates_; }

 private:
  VHCComponentBaseApp* app_;
  VHCFileTypeManager file_types_;
  std::vector<std::unique_ptr<VHCDocTemplate>> templates_;
};

// The host's file management: opens a file with the template that a component registered for
// its extension. Null when no component handles the extension or opening failed.
VHCManagedDocument* OpenDocumentInHost(const std::string& path);
// The file dialog's filter for opening a document: each registered file type's filter ("Scene
// Config Files (*.xml)|*.xml|"), then "All Files (*.*)|*.*||".
std::string OpenFilterInHost();
// The open documents of every registered file type, first first.
std::vector<VHCManagedDocument*> DocumentsInHost();
// The open documents of every registered file type that have a file, first first.
std::vector<VHCManagedDocument*> DocumentsWithFilesInHost();
// Every document of every registered file type is closed (host shutdown).
bool HostHasFileType(const std::string& extension);

}  // namespace kt::kernel
