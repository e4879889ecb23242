// The simulation data controller: the one entry point of the visualisation's data path. It owns
// the router, the run state (streaming from the data points or not), the replay mode and speed,
// the frame limits of the host's buffer settings and the track manager; it is the command target
// of the Simulation menu and the Motion Player, and the idle step calls its Step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/dialog.h"
#include "kt/ui/window.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/routing/simulation_data_router.h"
#include "scenorama/routing/track_manager_port.h"

class VhCScenoramaDocument;

// Replay modes.
enum VhEReplayMode : std::int32_t {
  rmNone = 0,
  rmReplay = 1,
  rmContinuousLoop = 2,
  rmPreviousFrames = 3,
  rmNextFrames = 4,
};

class VhCSimulationDataController : public kt::ui::CommandTarget,
                                    public scenorama::routing::DataControllerPort {
 public:
  using VhCSimulationDataPoint = SimulationDataPoints::VhCSimulationDataPoint;

  // Run states (1 stopped, 0 running, as the listeners receive them).
  static constexpr std::int32_t kRunning = 0;
  static constexpr std::int32_t kStopped = 1;

  explicit VhCSimulationDataController(
      scenorama::routing::PlugInSet plugins = scenorama::routing::StandardPlugIns());
  ~VhCSimulationDataController() override;

  // ---- state
  bool IsRunning() const override { return run_state_ == kRunning; }
  bool IsReplaying() const { return replay_mode_ == rmReplay || replay_mode_ == rmContinuousLoop; }
  bool IsReplayModeSet() const override { return replay_mode_ != rmNone; }
  std::int32_t GetRunState() const { return run_state_; }
  std::int32_t GetReplayMode() const { return replay_mode_; }
  VhCSimulationDataRouter* GetRouter() const { return router_.get(); }
  scenorama::routing::TrackManagerPort* GetTrackManager() const { return track_manager_.get(); }
  std::int32_t GetMaxSimulationFrames() const { return max_simulation_frames_; }
  std::int32_t GetMaxTrackFrames() const { return max_track_frames_; }
  double GetReplaySpeed() const { return replay_speed_; }

  // ---- run control
  int Step() override;
  bool DataWaiting() override { return IsRunning() && router_->DataWaiting(); }
  void SetRunState(std::int32_t state);
  void StartSimulation() override;
  void StopSimulation() override;
  void StopCommand() override { StopSimulation(); }
  bool BeginRunForStart() override;
  void ResetSceneObserverSmoothing() override;
  void ForceRunState(std::int32_t state);
  void ResetDataRouting();
  // While running: one more data step, and more while data waits (bounded to about 25 ms), so
  // that what arrived before a Stop reaches the buffer.
  void TakeWaitingData();

  // ---- replay control
  void StartReplay();
  void StartReplayLoop();
  void StopReplay();
  void SetReplayModeFor(const std::string& name, std::int32_t mode);
  int StartFreeReplay(double speed);
  void StartScaledReplay(double base, double factor);
  void SetReplayClockTime(double t);
  void EndReplayMode() { replay_mode_ = rmNone; }
  void SetReplaySpeed(double speed);

  // ---- frame access (an empty name: the first active point)
  bool GetCurrentFrameIndex(const std::string& name, std::uint32_t& index);
  int ShowFrameAtIndex(const std::string& name, std::uint32_t index);
  int ShowFrameAtIndexClamped(const std::string& name, std::uint32_t index);
  int ShowFirstFrame(const std::string& name);
  int ShowLastFrame(const std::string& name);
  int ShowPreviousFrame(const std::string& name);
  int ShowNextFrame(const std::string& name);
  bool GetCurrentFrameTime(double& t);
  std::uint32_t GetFrameBufferSize();
  bool CurrentDataPointHasTimestamps();
  std::uint32_t GetActiveFrameCount();
  // A copy of the first active point's buffer (null when it holds no frame) whose frames share
  // their samples with the live frames: nothing of the recording is copied, so a track takes
  // a long run at once and without a second copy in memory.
  std::unique_ptr<SimulationDataPoints::VhCSimulationDataFrames> CopyActiveFrameBuffer();
  // The first active point's buffer version (0 without a point): it changes with its frames.
  std::uint64_t GetActiveFrameBufferVersion();
  SimulationDataPoints::TRACK_SAFETY GetActiveTrackSafety();
  int StreamToBuffer();

  // ---- data points and names
  VhCSimulationDataPoint* GetActiveDataPoint() const;
  std::string GetActiveDataPointName(std::size_t position = 0) const;
  bool GetActiveDataSourceInfo(std::string& text) const override;
  int GetDataPointNames(std::vector<std::string>* names, int flags) const;
  std::string GetConfigurationInfoText(const std::string& name, int full) const;
  bool ActivateDataPoint(const std::string& name) override;
  bool DeactivateDataPoint(const std::string& name);
  bool SetCurrentDataPointName(const std::string& name) override;
  int GetBodyNames(const std::string& name, std::vector<std::string>& names, int refresh);
  int GetCurrentBodyNames(std::vector<std::string>& names);
  int CountBodyStreams(const std::string& name);
  int GetInstrumentNames(std::vector<std::string>& names, int refresh);
  int GetInstrumentUnits(std::vector<std::string>& units, int refresh);
  int GetInstrumentNamesAndUnits(std::vector<std::string>& names, std::vector<std::string>& units,
                                 int refresh);
  void RefreshStreamNames(int refresh) override;
  void AddReceiver(VhCSimulationDataReceiver* receiver);
  void RemoveReceiver(VhCSimulationDataReceiver* receiver);
  void AddListener(VhCSimulationDataChangeObject* listener);
  void RemoveListener(VhCSimulationDataChangeObject* listener);
  int OpenMotionDataFile(const std::string& name);
  void FillDataSourceMenu(IWFCommandList* list) override;
  // The Motion Player and the Motion Diagnostics of the application listen from now on.
  void ConnectWindows() override;

  // ---- what loading an experiment asks of the data path
  void OnStopSimulation() override { StopSimulation(); }
  bool HasRouter() const override { return router_ != nullptr; }
  bool HasActiveDataPoint() const override { return GetActiveDataPoint() != nullptr; }
  // The active point's channel (a file point loads the file).
  void SetChannelProperties(const std::string& type, const std::string& stream, int mode,
                            int reserved) override;
  void NotifyDataPointChanged(const std::string& configuration) override {
    router_->NotifyDataPointChanged(configuration);
  }
  bool HasTrackManager() const override { return track_manager_ != nullptr; }
  void DeleteTrackManager() override;
  // The tracks' buffers are kept here between the old manager and the new one; a backup that
  // no new manager takes is dropped.
  void BackupTracks() override;
  void RestoreTracks() override;
  void OfferToStoreTrackBuffers() override;

  // ---- motion data files
  // cmd::kStoreBufferedFrames: the save dialog, then the store (only while stopped without replay
  // mode).
  int StoreBufferedFrames();

  // ---- tracks
  // Made for the scene document (once; the document deletes it before its scene goes).
  bool CreateTrackManager(VhCScenoramaDocument* document);
  void UpdateTrackObservers();

  // ---- settings
  void ReadFrameLimits();
  void WriteFrameLimits(std::int32_t simulation_frames, std::int32_t track_frames, bool& changed);
  // A new "General" page of the Customize Data Source sheet on this controller.
  std::unique_ptr<kt::ui::PropertyPage> CreateCustomizePage();

  // ---- commands
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // The enable and check rule of a command for the first active point (also used by the
  // Motion Player for its controls).
  void EvaluateCommandState(std::uint32_t id, bool& enable, bool* check);
  // The same rule evaluated with the named point (the Motion Player's selected source).
  void EvaluateCommandStateFor(const std::string& name, std::uint32_t id, bool& enable,
                               bool* check);

 private:
  void ShowPointMessages();
  void RefreshRunningTrackSelection() {}
  void OnRefreshStreamNames() { RefreshStreamNames(1); }
  void OnStartSimulation() { StartSimulation(); }
  void OnStopSimulationCommand() { StopSimulation(); }
  void OnCustomize();
  void OnNoSource();
  void OnUpdateNoSource(kt::ui::CmdUI& ui);
  void OnSource(std::uint32_t id);
  void OnUpdateSource(kt::ui::CmdUI& ui);
  void OnStoreBufferedFrames() { StoreBufferedFrames(); }
  void OnStreamFrames();
  void OnFirstFrame();
  void OnPreviousFrame();
  void OnNextFrame();
  void OnLastFrame();
  void OnStopReplay() { StopReplay(); }
  void OnStartReplayLoop() { StartReplayLoop(); }
  void OnStartReplay() { StartReplay(); }
  void OnExportVideo();
  void OnUpdateEnableOnly(kt::ui::CmdUI& ui);
  void OnUpdateCheckAndEnable(kt::ui::CmdUI& ui);
  void OnUpdateExportVideo(kt::ui::CmdUI& ui);
  void RecordSourceInExperiment();

  std::unique_ptr<VhCSimulationDataRouter> router_;
  std::int32_t run_state_ = kStopped;
  std::int32_t replay_mode_ = rmNone;
  std::unique_ptr<scenorama::routing::TrackManagerPort> track_manager_;
  std::unique_ptr<scenorama::routing::TrackManagerPort::Backup> track_backup_;
  std::int32_t max_track_frames_ = 0;
  std::int32_t max_simulation_frames_ = 0;
  double replay_speed_ = 1.0;
  std::string current_data_point_name_;
};

// The application's controller (null outside start-up to shutdown, or when the application's
// controller is not this data path's).
VhCSimulationDataController* GetApplicationDataController();
