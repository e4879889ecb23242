// The component under the stand-in host with a project folder, a scripted scene and a scripted
// data routing, for the experiment tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kt/kernel/projects.h"
#include "kt/ui/canvas.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/registry.h"
#include "shell_fixture.h"

namespace scenorama::shell::testing {

// A scene that records what loading asks of it; builds answer as scripted.
class ScriptedScene final : public ScenePort {
 public:
  explicit ScriptedScene(std::vector<std::string>* journal) : journal_(journal) {}
  void UpdateBeforeFrame() override {}
  bool ImportIsaScene(const std::string&) override { return true; }
  bool BuildFromModel(const std::string& path, bool skip) override {
    Note("BuildFromModel " + Name(path) + " " + std::to_string(skip ? 1 : 0));
    CountLockedBuild();
    return build_from_model;
  }
  void ReassignObservers() override { Note("ReassignObservers"); }
  void SetSceneFilePath(const std::string& path) override { Note("SetSceneFilePath " + Name(path)); }
  int ImportLegacyScene(const std::string& path) override {
    Note("ImportLegacyScene " + Name(path));
    CountLockedBuild();
    return 0;
  }
  void RunDefaultObserverCreation() override { Note("RunDefaultObserverCreation"); }
  std::size_t CollectModelFilePaths(std::vector<std::string>& paths) const override {
    paths.insert(paths.end(), model_files.begin(), model_files.end());
    return model_files.size();
  }
  bool SaveModelToFile(const std::string& path) override;
  bool BuildReplacingBodies(const std::string& bodies, const std::string& others) override {
    Note("BuildReplacingBodies " + Name(bodies) + " " + Name(others));
    CountLockedBuild();
    return build_replacing;
  }
  void StoreLastTransformMatrices() override { Note("StoreLastTransformMatrices"); }

  static inline bool build_from_model = true;
  static inline bool build_replacing = true;
  static inline bool save_model = true;
  static inline std::vector<std::string> model_files;
  // Builds made while the navigator tree's window updates were locked.
  static inline int builds_while_locked = 0;

 private:
  static std::string Name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
  }
  void Note(const std::string& line) { journal_->push_back(line); }
  static void CountLockedBuild() {
    if (kt::ui::GetLockedWindow() != 0) ++builds_while_locked;
  }
  std::vector<std::string>* journal_;
};

// A controller with a router and a track manager that record what they are asked.
class RoutingController final : public DataControllerPort {
 public:
  explicit RoutingController(std::vector<std::string>* journal) : journal_(journal) {}
  bool IsRunning() const override { return false; }
  bool IsReplayModeSet() const override { return false; }
  int Step() override { return 0; }
  bool OnCmdMsg(std::uint32_t, int, void*, kt::ui::HandlerInfo*) override { return false; }
  void StopCommand() override {}
  void StartSimulation() override {}
  void StopSimulation() override {}
  void FillDataSourceMenu(IWFCommandList*) override {}
  void ResetDataRouting() override { Note("ResetDataRouting"); }
  void OnStopSimulation() override { Note("OnStopSimulation"); }
  bool HasRouter() const override { return true; }
  bool SetCurrentDataPointName(const std::string& name) override {
    Note("Current " + name);
    return true;
  }
  bool ActivateDataPoint(const std::string& name) override {
    Note("Activate " + name);
    active_ = !name.empty();
    return active_;
  }
  bool HasActiveDataPoint() const override { return active_; }
  void SetChannelProperties(const std::string& type, const std::string& stream, int a,
                            int b) override {
    Note("Channel " + type + " " + std::filesystem::path(stream).filename().string() + " " +
         std::to_string(a) + " " + std::to_string(b));
  }
  void NotifyDataPointChanged(const std::string& text) override { Note("Changed " + text); }
  bool HasTrackManager() const override { return tracks_; }
  void OfferToStoreTrackBuffers() override { Note("OfferToStoreTrackBuffers"); }
  void BackupTracks() override { Note("BackupTracks"); }
  void DeleteTrackManager() override {
    Note("DeleteTrackManager");
    tracks_ = false;
  }
  void RestoreTracks() override {
    Note("RestoreTracks");
    tracks_ = true;  // the new scene's track manager took the tracks
  }

 private:
  void Note(const std::string& line) { journal_->push_back(line); }
  std::vector<std::string>* journal_;
  bool active_ = false;
  bool tracks_ = true;
};

class ExperimentTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the component with the scripted scene and routing.
  void Start();
  VhCExperiment* Active() const;
  // The item tree of an experiment as "name [flags]" lines, indented by depth.
  std::vector<std::string> Tree(const std::string& experiment) const;
  // The ids of the messages recorded since the last call.
  std::vector<std::int32_t> TakeMessageIds();
  // Writes a project file with one experiment whose "Version" entry is the text.
  void WriteProjectWithVersion(const std::string& version, const std::string& name = "Old");
  std::string ExperimentFolder(const std::string& name) const {
    return (project_ / name).string();
  }

  std::filesystem::path root_;
  std::filesystem::path project_;
  std::vector<std::string> journal_;
  std::size_t messages_seen_ = 0;
};

}  // namespace scenorama::shell::testing
