// The track manager owns the tracks of the open scene and the motion data file point they share,
// merges their frames into the frame list of each data step (the replay table), enforces the
// two capacities (number of tracks, total track frames) and keeps at most one track whose buffer
// follows the simulation (auto update). It is the data path's TrackManagerPort and the scene's
// SceneTrackManager, and is shown as "Tracks" in the navigator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data_point.h"
#include "feedcore/simulation_data_tracker.h"
#include "scenorama/routing/track.h"
#include "scenorama/routing/track_items_port.h"
#include "scenorama/routing/track_manager_port.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/scene_ports.h"

class VhCScenoramaDocument;
class VhCSimulationDataController;
class VhCTrackManager;

// The tracks' buffers in the order they replay, with the loop length of the longest.
class VhCTrackReplayTable {
 public:
  using VhCSimulationDataFrames = SimulationDataPoints::VhCSimulationDataFrames;
  using VhCSimulationDataTracker = SimulationDataPoints::VhCSimulationDataTracker;

  void SetCapacity(std::uint32_t n);
  std::uint32_t GetCapacity() const { return static_cast<std::uint32_t>(m_entries.size()); }
  std::uint32_t GetCount() const { return m_count; }
  double GetLoopLength() const { return m_loopLength; }
  int AddTrack(VhCTrack* track, VhCSimulationDataFrames* buffer);
  int RemoveByFrameBuffer(VhCSimulationDataFrames* buffer);
  void Clear();
  void ComputeLoopLength();
  void AppendFramesAtTime(double t, VhCSimulationDataTracker& list);
  void AppendFramesAtStepTime(double base, double span, double factor,
                              VhCSimulationDataTracker& list);

 private:
  struct Entry {
    VhCTrack* track = nullptr;
    VhCSimulationDataFrames* buffer = nullptr;
  };
  std::vector<Entry> m_entries;
  std::uint32_t m_count = 0;
  double m_loopLength = 0.0;
};

// The one track whose buffer follows the simulation.
class VhCTrackAutoUpdate {
 public:
  explicit VhCTrackAutoUpdate(VhCTrackManager* manager) : m_manager(manager) {}
  VhCTrack* GetTrack() const { return m_track; }
  void Update(VhCTrack* track);
  void Forget(VhCTrack* track) {
    if (m_track == track) m_track = nullptr;
    if (m_fetchedTrack == track) m_fetchedTrack = nullptr;
  }
  void Clear() { m_track = m_fetchedTrack = nullptr; }
  // The track takes the live buffer (its frames share the live samples: nothing is copied).
  void Fetch(VhCTrack* track);
  int FetchInto(VhCTrack* track);
  std::int64_t GetLiveFrameCount() const;
  void Register(VhCTrack* track);
  // At a stop: the held track takes the live buffer, unless it holds it already (the live
  // buffer has not changed since, and the track still has the buffer it got then).
  void AutoFetch();

 private:
  // Whether track holds the live buffer as it is now (from the last Fetch).
  bool HoldsLiveBuffer(VhCTrack* track) const;

  VhCTrack* m_track = nullptr;
  VhCTrackManager* m_manager;
  // What the last Fetch handed on: the track, the live buffer's version then and the version
  // of the buffer the track got.
  VhCTrack* m_fetchedTrack = nullptr;
  std::uint64_t m_fetchedLiveVersion = 0;
  std::uint64_t m_fetchedTrackVersion = 0;
};

class VhCTrackManager : public VhCKinetraAbstractNavigatorObject,
                        public scenorama::routing::TrackManagerPort,
                        public scenorama::scene::SceneTrackManager {
 public:
  using VhCSimulationDataPoint = SimulationDataPoints::VhCSimulationDataPoint;
  using VhCSimulationDataTracker = SimulationDataPoints::VhCSimulationDataTracker;
  using TRACK_SAFETY = SimulationDataPoints::TRACK_SAFETY;

  // The manager owns the file point; the maximum number of tracks comes from the host's
  // data-point buffer settings (0 when they cannot be read: no track can be made). The
  // controller (not owned; null: the application's) answers the live buffer's questions.
  VhCTrackManager(VhCScenoramaDocument* document, std::unique_ptr<VhCSimulationDataPoint> point,
                  std::int32_t max_track_frames, VhCSimulationDataController* controller = nullptr);
  ~VhCTrackManager() override;

  static std::uint32_t ReadMaxTracks();

  // ---- Queries ----
  VhCScene3D* GetScene() const;
  VhCSimulationDataController* GetController() const;
  void SetController(VhCSimulationDataController* controller) { m_controller = controller; }
  VhCSimulationDataPoint* GetDataPoint() const { return m_dataPoint.get(); }
  std::uint32_t GetTrackCount() const { return m_trackCount; }
  VhCTrack* GetTrack(std::uint32_t index) const;
  VhCTrack* FindTrackByID(std::uint32_t id) const;
  std::int32_t IndexOfTrack(const VhCTrack* track) const;
  bool HasActiveTracks() override { return m_tracksActive != 0; }
  std::int32_t GetTotalFrameCount() const;
  std::uint32_t GetFreeFrameCapacity() const;
  TRACK_SAFETY GetActiveTrackSafety() const;
  VhC3DMovableBody* FindCloneBodyById(const std::string& internal_id) const;
  static bool IsValidMotionDataFile(const std::string& path);
  std::uint32_t GetMaxTracks() const { return m_maxTracks; }
  std::int32_t GetMaxTrackFrames() const { return m_maxTrackFrames; }
  std::uint32_t GetNameCounter() const { return m_nameCounter; }
  bool IsTrackReplayEnabled() const { return m_trackReplayEnabled != 0; }
  VhCTrackReplayTable& GetReplayTable() { return m_replayTable; }
  VhCTrackAutoUpdate& GetAutoUpdate() { return m_autoUpdate; }

  // ---- Creating and deleting ----
  int CanCreateTrack(bool quiet);
  std::string MakeTrackName();
  VhCTrack* NewTrack();
  // Error codes: 0 success, 1 track limit, 2 invalid file, 3 no track object, 4 file not
  // opened, 5 no clone group.
  VhCTrack* CreateTrack(const std::string& name, const std::string& path, double time_offset,
                        std::int32_t play_loop, bool clone, std::int32_t& index,
                        std::int32_t data_source, std::int32_t auto_update, std::int32_t& error);
  int DeleteTrack(VhCTrack* track);

  // ---- The data path ----
  void ApplyDataPointTrackSafety(VhCSimulationDataPoint* point) override;
  void SetTrackSafety(TRACK_SAFETY safety) override;
  void AppendTrackFrames(double t, VhCSimulationDataTracker& list);
  int AppendTrackFramesForStep(VhCSimulationDataPoint* point, double t,
                               VhCSimulationDataTracker& list);
  void AppendTrackFramesStepBack(double base, double span, double factor,
                                 VhCSimulationDataTracker& list);
  void AppendTrackFramesStepForward(double base, double span, double factor,
                                    VhCSimulationDataTracker& list);
  int RebuildReplayTable() override;
  void ClearReplayTable() override { m_replayTable.Clear(); }
  void StopTrackReplay() override;
  void UpdateTrackObservers() override;
  void ResetSceneObserverSmoothing() override;

  // The port's forms.
  void AppendTrackFrames(VhCSimulationDataTracker& list, double t) override {
    AppendTrackFrames(t, list);
  }
  void AppendTrackFramesForStep(VhCSimulationDataTracker& list, double t,
                                VhCSimulationDataPoint* point) override {
    AppendTrackFramesForStep(point, t, list);
  }
  void AppendTrackFramesStepBack(VhCSimulationDataTracker& list, double base, double elapsed,
                                 double speed) override {
    AppendTrackFramesStepBack(base, elapsed, speed, list);
  }
  void AppendTrackFramesStepForward(VhCSimulationDataTracker& list, double base, double elapsed,
                                    double speed) override {
    AppendTrackFramesStepForward(base, elapsed, speed, list);
  }

  // ---- Observer fan-out ----
  void DeleteObserverInTracks(const std::string& name);
  void AttachObserverInTracks(const std::string& observer_name, const std::string& body_name);
  void SetObserverBehaviourInTracks(const std::string& name, const std::string& behaviour);
  void SetObserverFirstValueInTracks(const std::string& name, float value);
  void SetObserverSecondValueInTracks(const std::string& name, float value);
  void AddObserverToTracks(VhC3DObserver* observer);
  std::int32_t FindObserverInTracks(const std::string& name, VhC3DObserver** array);

  // ---- Buffer services ----
  int FetchIntoTrack(VhCTrack* track) { return m_autoUpdate.FetchInto(track); }
  void RegisterAutoUpdate(VhCTrack* track) { m_autoUpdate.Register(track); }

  // ---- Persistence ----
  void LoadTracksFromIni(VhCIniAccessObject* ini, bool defer_loading);
  int LoadTrackFromIni(std::int32_t index, VhCIniAccessObject* ini, const std::string& section,
                       bool defer_loading);
  // Builds the stored tracks of a scene configuration (type 8 objects and their clones).
  void BuildTracksFromModel(const std::vector<kt::com::ComPtr<IModelObject>>& tracks,
                            const std::vector<kt::com::ComPtr<IModelObject>>& clones,
                            const std::vector<kt::com::ComPtr<IModelObject>>& track_observers);
  int BackupTracks(std::unique_ptr<VhCBackupObjectForTrack[]>& array, std::uint32_t& count);
  int RestoreTracks(std::unique_ptr<VhCBackupObjectForTrack[]> array, std::uint32_t count);
  void OfferToStoreTrackBuffers();

  // ---- The scene's port ----
  std::vector<VhCTrack*> GetTracks() override;
  std::int32_t GetTrackId(VhCTrack* track) override;
  std::string GetTrackName(VhCTrack* track) override;
  VhC3DMovableBody* FindCloneOf(VhCTrack* track, VhC3DMovableBody* source) override;
  VhC3DMovableBody* FindCloneBody(VhCTrack* track, const std::string& name) override;
  VhC3DObservers* GetObservers(VhCTrack* track) override;
  void RemoveClone(VhCTrack* track, VhC3DMovableBody* clone) override;
  void LoadLegacyTracks(VhCIniAccessObject* ini, bool track_flag) override {
    LoadTracksFromIni(ini, !track_flag);
  }
  void BuildStoredTracks(const std::vector<kt::com::ComPtr<IModelObject>>& tracks,
                         const std::vector<kt::com::ComPtr<IModelObject>>& clones,
                         const std::vector<kt::com::ComPtr<IModelObject>>& observers) override {
    BuildTracksFromModel(tracks, clones, observers);
  }

  // The port's forms of the backup.
  std::unique_ptr<Backup> BackupTracks() override;
  bool RestoreTracks(std::unique_ptr<Backup> backup) override;

  // The manager's navigator item "Tracks" (null while no navigator makes the items).
  VhCKinetraNavigatorItem* GetManagerItem() { return m_item->GetNavigatorItem(); }
  // True while the simulation runs or a replay mode is set.
  bool IsSimulationDataActive() const;
  // The views of the document whose stored track id is `from` get `to` (-1: no track).
  void RewriteViewTracks(std::uint32_t from, std::int32_t to);

 private:
  // Once a replay ends, each clone's position is logged (level info), for a look from outside.
  void LogReplayedClonePoses() const;
  std::string RelocateImportedSource(const std::string& source);

  VhCTrackReplayTable m_replayTable;
  std::uint32_t m_trackCount = 0;
  std::uint32_t m_nameCounter = 0;
  std::vector<VhCTrack*> m_tracks;
  std::unique_ptr<VhCSimulationDataPoint> m_dataPoint;
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
  std::int32_t m_tracksActive = 0;
  std::int32_t m_trackReplayEnabled = 0;
  std::int32_t m_maxTrackFrames = 0;
  std::uint32_t m_maxTracks = 0;
  VhCTrackAutoUpdate m_autoUpdate{this};
  VhCSimulationDataController* m_controller = nullptr;
};
