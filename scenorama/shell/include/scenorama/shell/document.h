// The scene configuration document: stands for a scene configuration file (".xml") whose content
// lives in the host's attribute model, and owns the scene object tree.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "kt/kernel/documents.h"
#include "scenorama/shell/ports.h"

class VhCScenoramaDocument : public kt::kernel::VHCManagedDocument {
 public:
  VhCScenoramaDocument();
  ~VhCScenoramaDocument() override;

  void SetTitle(const std::string& title) override;
  void SetPathName(const std::string& path, bool add_to_recent = true) override;
  bool IsModified() override;
  void SetModifiedFlag(bool modified = true) override;
  bool OnNewDocument() override;
  // Loads the file into the host model and, for a scene configuration file opened as a file
  // (not by an experiment, which builds the scene itself), builds the scene from it.
  bool OnOpenDocument(const std::string& path) override;
  // While an instance lives, opened documents leave building the scene to the caller (the
  // experiment's activation).
  class ScopedSceneBuildByCaller {
   public:
    ScopedSceneBuildByCaller();
    ~ScopedSceneBuildByCaller();
    ScopedSceneBuildByCaller(const ScopedSceneBuildByCaller&) = delete;
    ScopedSceneBuildByCaller& operator=(const ScopedSceneBuildByCaller&) = delete;
  };
  void OnCloseDocument() override;
  bool DoSave(const std::string& path, bool replace = true) override;
  // Refuses (error 525 with the reason) to write over a file this document could not read: the
  // scene that stands in for it is not what the file holds.
  bool OnSaveDocument(const std::string& path) override;

  // True when this document tried to read the file and could not (it exists, but the host model
  // did not load it); a later successful read of it clears that.
  bool HasFailedToRead(const std::string& path) const;
  // The reason (message 525's second text) for not writing over such a file.
  static const char* const kUnreadableFileKept;

  // Starts the splitter timer of the document's child frames (the render views are built at its
  // first tick).
  void StartObserverAssignmentTimer();

  // The scene (null while the scene part is absent).
  scenorama::shell::ScenePort* GetScene() const { return m_scene.get(); }

 private:
  std::unique_ptr<scenorama::shell::ScenePort> m_scene;
  // The scene data receiver (null while the data path is absent).
  std::unique_ptr<scenorama::shell::SceneReceiverPort> m_receiver;
  // The files (normalised paths) this document could not read.
  std::set<std::string> m_unreadableFiles;
};
