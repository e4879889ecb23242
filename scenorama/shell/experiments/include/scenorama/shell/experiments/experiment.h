// One experiment of the host project as the component sees it: name, folder, origin, the scene
// configuration file and the experiment's part of the host's project tree; activation (which
// converts older experiments, restores the data source and builds the scene), replacing and
// reloading the scene configuration, and saving it back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/kernel/projects.h"

class VhCSimulationDataSourceInfo;

// Experiment versions: major << 24 | minor << 16 | patch << 8.
inline constexpr std::uint32_t kExperimentVersion230 = 0x02030000;
// The packed version of a "%d.%d.%d" text (missing parts 0; each part a byte); 0 when the text
// does not start with a number.
std::uint32_t ParseExperimentVersion(const std::string& text);

class VhCExperiment {
 public:
  enum Origin : std::int32_t { kLoaded = 0, kCreated = 1, kImported = 3 };

  // E_POINTER as a COM error for a null experiment.
  explicit VhCExperiment(IVHExperiment* host_experiment);
  ~VhCExperiment();
  VhCExperiment(const VhCExperiment&) = delete;
  VhCExperiment& operator=(const VhCExperiment&) = delete;

  // ---- Identity and paths ----
  IVHExperiment* GetHostExperiment() const { return m_hostExperiment.Get(); }
  std::string GetName() const { return m_name; }
  // The folder with a trailing separator.
  std::string GetFolderPath() const { return m_folder + "/"; }
  std::int32_t GetOrigin() const { return m_origin; }
  void SetOrigin(std::int32_t origin);
  VhCSimulationDataSourceInfo* GetDataSourceInfo() const { return m_dataSourceInfo.get(); }
  std::uint32_t GetVersion();
  void WriteVersion();
  std::string GetSceneConfigPath() const { return m_sceneConfigPath; }
  void SetSceneConfigPath(const std::string& path);
  std::string GetLegacyScenePath() const { return m_legacyScenePath; }
  void SetLegacyScenePath(const std::string& path);
  std::string ComputeSceneConfigPath();
  std::string GetSourceSceneConfig() const { return m_sourceSceneConfig; }

  // ---- Project tree ----
  kt::com::ComPtr<IVHProjectItem> FindItem(const std::string& name);
  kt::com::ComPtr<IVHProjectItem> FindItemByPath(const std::string& path, std::int32_t flags);
  kt::com::ComPtr<IVHProjectItem> AddFileItem(const std::string& path, IVHProjectItem* parent,
                                              std::int32_t flags);
  kt::com::ComPtr<IVHProjectItem> AddFileToFolder(const std::string& path,
                                                  const std::string& folder_name,
                                                  std::int32_t flags);
  void RefreshFileIcons();
  void EnsureStandardFolders();
  bool AddObjectFile(const std::string& path);
  // The same for several files at once; how many were added.
  std::size_t AddObjectFiles(const std::vector<std::string>& paths);
  void AddMotionDataFile(const std::string& path);
  std::string GetActiveMotionDataFile();
  HRESULT SetActiveMotionDataEntry(const std::string& name);
  HRESULT SetSimulationDataPointName(const std::string& text);
  void SetSceneItemModified(bool modified);
  bool IsSceneItemModified();

  // ---- Scene configuration ----
  HRESULT Activate();
  void PrepareProjectTree();
  void ApplySimulationDataPointEntry();
  void BuildScene();
  void RegisterObjectFiles();
  void FinishActivation();
  // Saves the scene configuration and lists it in "Scene" (messages 524/525, 522/523, 513); true
  // when it was saved.
  bool RegisterSceneConfigFile();
  // Saves the scene into the file; false when it was not written, with the reason when one is
  // known (a file the scene document could not read is never written over).
  bool SaveSceneConfig(const std::string& path, std::string* why = nullptr);
  // Replaces the bodies of the open scene with those of the file, keeping every other object of
  // the scene; true when the new scene was built (on a failed build the old scene is built again
  // from its scratch copy). The host model then holds exactly the objects of the new scene. A
  // load that cannot run says why (message 561) and changes nothing.
  bool LoadSceneConfig(const std::string& path);
  bool ReloadSceneConfig() { return LoadSceneConfig(m_sceneConfigPath); }
  void SelectSceneConfig();
  // The experiment's part of a project save: its version and its scene configuration. E_FAIL
  // when the scene configuration was not written, with what message 525 told in `problem`.
  HRESULT UpgradeOnSave(std::string* problem = nullptr);
  void ReadCreationInfo();

  // ---- Legacy import (origin 3) ----
  // Moves the legacy files into the experiment (copying those from elsewhere). A copy that
  // fails (a full disk) raises a COM error after the copies made so far were removed.
  void ConvertImportedExperiment();
  void ImportLegacyNotes();

  // The legacy tracks of the scene configuration file ("TRACK_n" sections with a "Name"); -1
  // when there is no file.
  int CountLegacyTracks() const;

 private:
  void PrepareSceneWindow();
  // The files of ConvertImportedExperiment; the copies it made are added to `copies`.
  void ConvertImportedFiles(VhCSimulationDataSourceInfo& source, std::vector<std::string>* copies);
  // The messages and the "Scene" entry of RegisterSceneConfigFile after its save.
  void RegisterSavedSceneConfigFile(bool saved, const std::string& why);
  // Message 525 for a scene configuration that was not written; its text.
  std::string ReportSceneNotSaved(const std::string& path, const std::string& why);
  void MarkDataPointProgressComplete();
  std::string SceneItemPath();
  std::int32_t FileIconIndex(const std::string& path);
  static std::string ItemName(IVHProjectItem* item);
  static std::string ItemPath(IVHProjectItem* item);
  static std::string ItemFullPath(IVHProjectItem* item);
  static void AddFlags(IVHProjectItem* item, std::int32_t flags);
  kt::com::ComPtr<IVHProjectItemDescription> NewDescription();

  kt::com::ComPtr<IVHExperiment> m_hostExperiment;
  std::string m_legacyScenePath;
  std::string m_folder;
  std::string m_name;
  std::string m_sceneConfigPath;
  std::string m_sourceSceneConfig;
  bool m_hasSourceSceneConfig = false;
  std::array<std::int32_t, 4> m_fileIconIndexes{-1, -1, -1, -1};
  std::int32_t m_origin = kLoaded;
  std::unique_ptr<VhCSimulationDataSourceInfo> m_dataSourceInfo;
  // What the last RegisterSceneConfigFile told when it could not save (empty after a save).
  std::string m_sceneNotSaved;
};
