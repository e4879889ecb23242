// The stand-in host's project manager: projects, experiments and their item trees, the events
// it fires to the components, and the legacy experiment import.
//
// A project is a folder holding the project file "kinetra-project.xml" (docs/host.md describes
// it) and one sub-folder per experiment. The project manager is a host component: it is entry 0
// of the host's component collection and answers for the interfaces below; the host program and
// tests drive it through kt::kernel::ProjectManagerControl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/guid.h"
#include "kt/com/ptr.h"
#include "kt/com/variant.h"

// ---- Items ------------------------------------------------------------------------------------

// Search flags of IVHExperiment::FindItem: by name, by file path (and type code).
namespace kt::kernel {
inline constexpr std::int32_t kSearchFiles = 1;     // informational: file entries
inline constexpr std::int32_t kSearchByName = 2;    // the description's name (no case)
inline constexpr std::int32_t kSearchByType = 4;    // the description's type code as well
inline constexpr std::int32_t kSearchByPath = 64;   // the description's path (no case)
inline constexpr const char* kProjectFileName = "kinetra-project.xml";
// The longest experiment name, in bytes. An experiment's folder and its files are named after it
// ("<name>.xml", "<name>.esd", and the file system's temporary "<name>.xml.saving~" while one is
// written), and a file name has room for 255 bytes: a longer name could not be saved.
inline constexpr std::size_t kMaxExperimentNameBytes = 200;
}  // namespace kt::kernel

// What an item is looked up or created by.
struct IVHProjectItemDescription : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2C6F1E0A-5B8D-4F3A-9E71-6A0C3D5B8E21}");

  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(const BSTR& name) = 0;
  virtual HRESULT get_Path(BSTR* path) = 0;
  virtual HRESULT put_Path(const BSTR& path) = 0;
  virtual HRESULT get_TypeCode(std::int32_t* type) = 0;
  virtual HRESULT put_TypeCode(std::int32_t type) = 0;
};

// One entry of an experiment's tree (a folder or a file entry).
struct IVHProjectItem : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2C6F1E0A-5B8D-4F3A-9E71-6A0C3D5B8E22}");

  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(const BSTR& name) = 0;
  virtual HRESULT get_Path(BSTR* path) = 0;
  virtual HRESULT put_Path(const BSTR& path) = 0;
  // The folder that holds the item's file (the path without its file name; for an item without
  // a path, the experiment folder).
  virtual HRESULT get_Folder(BSTR* folder) = 0;
  virtual HRESULT get_TypeCode(std::int32_t* type) = 0;
  virtual HRESULT put_TypeCode(std::int32_t type) = 0;
  virtual HRESULT get_State(std::int32_t* state) = 0;
  virtual HRESULT put_State(std::int32_t state) = 0;
  virtual HRESULT get_Flags(std::int32_t* flags) = 0;
  virtual HRESULT put_Flags(std::int32_t flags) = 0;
  virtual HRESULT get_Modified(VARIANT_BOOL* modified) = 0;
  virtual HRESULT put_Modified(VARIANT_BOOL modified) = 0;
  virtual HRESULT get_IconIndex(std::int32_t* index) = 0;
  virtual HRESULT put_IconIndex(std::int32_t index) = 0;
  virtual HRESULT get_ChildCount(std::int32_t* count) = 0;
  // S_FALSE and null for an index out of range.
  virtual HRESULT GetChild(std::int32_t index, IVHProjectItem** child) = 0;
  virtual HRESULT get_DisplayMode(std::int32_t* mode) = 0;
  virtual HRESULT put_DisplayMode(std::int32_t mode) = 0;
};

// The item's properties: the first member hands out the object that carries the item's text.
struct IVHProjectItemProperties : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{FD3770D7-00EB-4749-A52A-C46FC0CCECBB}");

  virtual HRESULT GetTextProperties(IVHProjectItemProperties** properties) = 0;
  virtual HRESULT get_Text(BSTR* text) = 0;
  virtual HRESULT put_Text(const BSTR& text) = 0;
  // 0 clears the item's changed state (its modified flag).
  virtual HRESULT put_Changed(std::int32_t changed) = 0;
};

// ---- Experiments and projects -------------------------------------------------------------------

struct IVHExperiment : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2C6F1E0A-5B8D-4F3A-9E71-6A0C3D5B8E23}");

  virtual HRESULT get_Name(BSTR* name) = 0;
  // The experiment folder (no trailing separator).
  virtual HRESULT get_Folder(BSTR* folder) = 0;
  // Searches the whole tree (depth first, in order); S_FALSE and null when nothing matches.
  virtual HRESULT FindItem(IVHProjectItemDescription* description, std::int32_t search_flags,
                           IVHProjectItem** item) = 0;
  // Adds an item made from the description below the parent (null: at the top).
  virtual HRESULT AddItem(IVHProjectItemDescription* description, IVHProjectItem* parent,
                          IVHProjectItem** item) = 0;
  // E_INVALIDARG when the item is not in the experiment.
  virtual HRESULT RemoveItem(IVHProjectItem* item) = 0;
  virtual HRESULT get_Modified(VARIANT_BOOL* modified) = 0;
  virtual HRESULT put_Modified(VARIANT_BOOL modified) = 0;
};

struct IVHProject : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{03EB58FB-3054-4AAD-8F6C-76AFA8CAA2E4}");

  virtual HRESULT Save() = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Folder(BSTR* folder) = 0;
  // S_FALSE and null when no experiment is active.
  virtual HRESULT get_ActiveExperiment(IVHExperiment** experiment) = 0;
  virtual HRESULT get_ExperimentCount(std::int32_t* count) = 0;
  virtual HRESULT GetExperiment(std::int32_t index, IVHExperiment** experiment) = 0;
};

// ---- The project manager component ------------------------------------------------------------

// Marks the project manager in the host's component collection.
struct IVHProjectManagerComponent : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6FAA4DCC-B128-414B-A5A7-0FACF9D49121}");

  virtual HRESULT get_Name(BSTR* name) = 0;
};

// The main interface.
struct IVHProjectManagerMain : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{F4E6256D-D5E2-459A-A9A7-D0EE4C6CE376}");

  // 1 suspends the handling of item changes (the tree is not saved or shown), 0 resumes.
  virtual HRESULT put_SuspendChangeHandling(std::int32_t suspend) = 0;
  // S_FALSE and null when no project is open.
  virtual HRESULT get_CurrentProject(IVHProject** project) = 0;
};

// Item descriptions, icons; the events are reached through IConnectionPointContainer.
struct IVHProjectManager : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{FE82FA43-CD95-4264-9DAA-2928ADEF1A39}");

  virtual HRESULT CreateItemDescription(IVHProjectItemDescription** description) = 0;
  // Registers an icon (its text name) and returns its index.
  virtual HRESULT RegisterIcon(const BSTR& icon, std::int32_t* index) = 0;
};

// The events of the project manager, in interface order. The codes: project 0 created, 1 opened,
// 3 closed; experiment 0 created, 1 activated, 2 saved, 3 closing, 4 saved as, 8 removed; save
// 2 project saving, 4 project saving as.
struct IVHProjectManagerEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{7BD24AF3-79D0-498A-8808-30E568FC8E69}");

  virtual HRESULT OnManagerEvent(std::int32_t code, std::int32_t detail) = 0;               // 1
  virtual HRESULT OnProjectEvent(IUnknown* project, std::int32_t code) = 0;                 // 2
  virtual HRESULT OnProjectSaveEvent(IUnknown* project, std::int32_t code) = 0;             // 3
  virtual HRESULT OnExperimentEvent(IUnknown* experiment, std::int32_t code) = 0;           // 4
  virtual HRESULT OnItemAdded(IUnknown* item) = 0;                                          // 5
  virtual HRESULT OnItemRemoved(IUnknown* item) = 0;                                        // 6
  virtual HRESULT OnItemChanged(IUnknown* item) = 0;                                        // 7
  virtual HRESULT OnItemSelected(IUnknown* item) = 0;                                       // 8
  virtual HRESULT OnItemOpened(IUnknown* item) = 0;                                         // 9
  virtual HRESULT OnItemRenamed(IUnknown* item) = 0;                                        // 10
  virtual HRESULT OnFolderAdded(IUnknown* item) = 0;                                        // 11
  virtual HRESULT OnFolderRemoved(IUnknown* item) = 0;                                      // 12
  virtual HRESULT OnTreeRefreshed() = 0;                                                    // 13
  virtual HRESULT OnViewChanged(std::int32_t view) = 0;                                     // 14
  virtual HRESULT OnSelectionCleared() = 0;                                                 // 15
  virtual HRESULT OnServicesChanged(const VARIANT& unused) = 0;                             // 16
  virtual HRESULT OnExperimentRenamed(IUnknown* experiment) = 0;                            // 17
  virtual HRESULT OnExperimentCopied(IUnknown* experiment) = 0;                             // 18
  virtual HRESULT OnProjectRenamed(IUnknown* project) = 0;                                  // 19
  virtual HRESULT OnReserved(std::int32_t unused) = 0;                                      // 20
};

// The reader of a legacy experiment file handed with the import event.
struct IVHLegacyFileReader : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2C6F1E0A-5B8D-4F3A-9E71-6A0C3D5B8E24}");

  virtual HRESULT get_Path(BSTR* path) = 0;
  // S_OK when the section exists (it becomes the selected one), S_FALSE otherwise.
  virtual HRESULT SelectSection(const BSTR& section) = 0;
  // S_OK with the value (VT_BSTR) of the selected section, S_FALSE and VT_EMPTY when missing.
  virtual HRESULT ReadValue(const BSTR& key, VARIANT* value) = 0;
  // Ends the section read; *done becomes non-zero once nothing is selected any more.
  virtual HRESULT EndSection(std::int32_t* done) = 0;
};

struct IVHLegacyFileImportEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{71D5026F-D25E-4E48-B418-A327379581B6}");

  virtual HRESULT OnLegacyFileImported(IVHLegacyFileReader* reader) = 0;
};

// ---- Experiment support of the components -----------------------------------------------------

// What a component offers the project manager for experiments (member order as listed).
struct IVHProjectExperimentSupport : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2C6F1E0A-5B8D-4F3A-9E71-6A0C3D5B8E25}");

  virtual HRESULT Initialize(IUnknown* manager) = 0;                                        // 1
  virtual HRESULT IsExperimentComponent(IUnknown* experiment) = 0;                          // 2
  virtual HRESULT OnExperimentCreated(IUnknown* experiment) = 0;                            // 3
  virtual HRESULT OnExperimentDeleted(IUnknown* experiment) = 0;                            // 4
  virtual HRESULT GetContextMenu(IUnknown* item, std::vector<std::string>* texts,
                                 std::vector<std::int32_t>* command_ids,
                                 std::vector<std::int32_t>* flags,
                                 std::int32_t* default_index) = 0;                          // 5
  virtual HRESULT ExecuteCommand(IUnknown* item, std::int32_t command_id) = 0;              // 6
  virtual HRESULT OnItemAdded(IUnknown* item) = 0;                                          // 7
  virtual HRESULT OnItemRemoved(IUnknown* item) = 0;                                        // 8
  virtual HRESULT OnItemChanged(IUnknown* item) = 0;                                        // 9
  virtual HRESULT OnItemOpened(IUnknown* item) = 0;                                         // 10
  virtual HRESULT OnExperimentCopied(IUnknown* from, IUnknown* to) = 0;                     // 11
  virtual HRESULT OnExperimentRenamed(IUnknown* experiment) = 0;                            // 12
  virtual HRESULT OnProjectOpened(IUnknown* project) = 0;                                   // 13
  virtual HRESULT OnProjectClosed(IUnknown* project) = 0;                                   // 14
  virtual HRESULT OnProjectSaved(IUnknown* project) = 0;                                    // 15
  virtual HRESULT OnOptionsChanged() = 0;                                                   // 16
  // The property objects of the new-experiment wizard of the kind (0 new, 1 copy, 11 import).
  virtual HRESULT GetWizardObjects(std::int32_t kind, IUnknown** object_list,
                                   IUnknown** second) = 0;                                  // 17
  virtual HRESULT GetExportFormats(std::vector<std::string>* formats) = 0;                  // 18
  virtual HRESULT ExportExperiment(IUnknown* experiment, const BSTR& path) = 0;             // 19
};

// The wizard's object list (class {11FCCD80-...}) and its second object (class {BC79388C-...}).
struct IVHObjectList : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{99F67E80-1F06-3C31-A68C-F0B2C92689FF}");

  virtual HRESULT Add(IUnknown* object) = 0;
  virtual HRESULT get_Count(std::int32_t* count) = 0;
  virtual HRESULT GetItem(std::int32_t index, IUnknown** object) = 0;
};
struct IVHWizardOptions : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{E43F2AA7-FE66-3CF4-826F-342C8762D5DB}");

  // The height of the wizard's pages (in dialog units).
  virtual HRESULT put_PageHeight(std::int32_t height) = 0;
  virtual HRESULT get_PageHeight(std::int32_t* height) = 0;
};

namespace kt::kernel {

inline constexpr CLSID CLSID_VHObjectList =
    kt::com::MakeGuid("{11FCCD80-96F8-4F34-BA47-7A61384F4B26}");
inline constexpr CLSID CLSID_VHWizardOptions =
    kt::com::MakeGuid("{BC79388C-A59C-4066-8B3F-65F6892475BE}");

// An item as stored (for inspection by tests and the host program).
struct ProjectItemState {
  std::string name;
  std::string path;
  std::int32_t type = 0;
  std::int32_t state = 0;
  std::int32_t flags = 0;
  bool modified = false;
  std::int32_t icon = -1;
  std::int32_t display_mode = 0;
  std::string text;
  std::vector<ProjectItemState> children;
};

// Driving the project manager (the host program's options, tests). Every operation fires the
// events the components expect; failures are HRESULTs with a log line.
class ProjectManagerControl {
 public:
  // Creates a project folder with an empty project (project event 0). E_INVALIDARG for a folder
  // that already holds a project.
  HRESULT CreateProject(const std::string& folder);
  // Opens the project of the folder (project event 1) and activates its active experiment.
  // S_FALSE when the project opened but its experiment could not be activated.
  HRESULT OpenProjectFolder(const std::string& folder);
  // Closes the open project (experiment event 3, project event 3). S_FALSE when none was open.
  HRESULT CloseProject();
  // Saves the project: the components save their parts (save event 2), the project file is
  // written, experiment event 2. Fails (with LastProblem) when the project file was changed by
  // another program since it was read (nothing is written then), when a component could not save
  // its part (the project file is still written, the experiments stay modified) or when the file
  // cannot be written (the old one stays whole).
  HRESULT SaveProject();
  // A new experiment: the wizard with the components' pages (kind 0), the folder, experiment
  // event 0, then its activation. E_INVALIDARG for a name with path separators or a name in use;
  // E_ABORT when the wizard was cancelled.
  HRESULT CreateExperiment(const std::string& name, bool with_wizard = true);
  // Activates the experiment (experiment event 3 for the previous one, 1 for this).
  HRESULT ActivateExperiment(const std::string& name);
  // Removes the experiment from the project (its folder stays on disk; experiment event 8).
  HRESULT RemoveExperiment(const std::string& name);
  // Imports a legacy experiment file (".kxp", Windows-1252 text): a new experiment named after
  // the file whose "Imported" folder holds the legacy files of the file's folder, the import
  // event to the components, then the activation. An import whose files cannot all be copied,
  // or whose activation fails, fails as a whole: its copies and its folder go, and the
  // experiment that was active before is active again.
  HRESULT ImportLegacyExperiment(const std::string& kxp_path);
  // The options dialog: one sheet with the pages of the object (ISpecifyPropertyPages).
  HRESULT ShowOptions(IUnknown* settings_object, const std::string& caption = "Options");
  // The options dialog of several objects (the host's settings objects, Tools > Options...):
  // one sheet with each object's pages in order, every page editing its own object. S_OK when
  // the user pressed OK, S_FALSE when cancelled or no object names a page.
  HRESULT ShowOptions(const std::vector<IUnknown*>& settings_objects,
                      const std::string& caption = "Options");

  // Why the last operation that failed failed (a sentence without a full stop; empty after
  // one that worked).
  std::string LastProblem() const;

  // Inspection.
  bool HasProject() const;
  std::string ProjectFolder() const;
  // The open project's name (empty without one).
  std::string ProjectName() const;
  // Whether an experiment of the open project changed since the project was saved (a new, a
  // converted or a changed experiment).
  bool IsProjectModified() const;
  std::vector<std::string> ExperimentNames() const;
  std::string ActiveExperimentName() const;
  std::optional<std::vector<ProjectItemState>> ExperimentItems(const std::string& name) const;
  // 1 while the change handling is suspended.
  bool IsChangeHandlingSuspended() const;
  // The registered icon names in index order.
  std::vector<std::string> Icons() const;
  // The wizard kind the last CreateExperiment asked the components for.
  int WizardRuns() const;
};

ProjectManagerControl& Projects();

}  // namespace kt::kernel
