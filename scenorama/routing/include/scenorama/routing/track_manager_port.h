// What the data path needs of the track manager (recorded tracks replayed beside the live data).
// The tracks part implements it and installs its factory; without one no track manager exists
// and the data path runs with the live data only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "feedcore/simulation_data.h"

namespace SimulationDataPoints {
class VhCSimulationDataPoint;
class VhCSimulationDataTracker;
}  // namespace SimulationDataPoints
class VhCScenoramaDocument;
class VhCSimulationDataController;

namespace scenorama::routing {

class TrackManagerPort {
 public:
  virtual ~TrackManagerPort() = default;
  virtual bool HasActiveTracks() = 0;
  // Each active track's frame at time t is appended to the list (with its track's id).
  virtual void AppendTrackFrames(SimulationDataPoints::VhCSimulationDataTracker& list, double t) = 0;
  // A single replay step of `point` (nothing when its buffer is not track safe).
  virtual void AppendTrackFramesForStep(SimulationDataPoints::VhCSimulationDataTracker& list,
                                        double t,
                                        SimulationDataPoints::VhCSimulationDataPoint* point) = 0;
  virtual void AppendTrackFramesStepBack(SimulationDataPoints::VhCSimulationDataTracker& list,
                                         double base, double elapsed, double speed) = 0;
  virtual void AppendTrackFramesStepForward(SimulationDataPoints::VhCSimulationDataTracker& list,
                                            double base, double elapsed, double speed) = 0;
  virtual void ClearReplayTable() = 0;
  virtual int RebuildReplayTable() = 0;
  // Replay of tracks by the source's safety (0 on, 1 on with a warning, 2 refused).
  virtual void SetTrackSafety(SimulationDataPoints::TRACK_SAFETY safety) = 0;
  virtual void ApplyDataPointTrackSafety(SimulationDataPoints::VhCSimulationDataPoint* point) = 0;
  virtual void StopTrackReplay() = 0;
  virtual void UpdateTrackObservers() = 0;
  // The scene's own observers forget their smoothing history (nothing without a scene).
  virtual void ResetSceneObserverSmoothing() = 0;

  // The tracks' buffers across a scene rebuild: taken before the old manager goes, given to
  // the tracks of the new one (records of tracks that no longer exist are dropped).
  struct Backup {
    virtual ~Backup() = default;
  };
  virtual std::unique_ptr<Backup> BackupTracks() { return nullptr; }
  // False when a record found no track of its id.
  virtual bool RestoreTracks(std::unique_ptr<Backup> /*backup*/) { return true; }
  // Offers to store the buffers that came from the simulation as motion data files.
  virtual void OfferToStoreTrackBuffers() {}
  // The controller that answers the live buffer's questions (not owned).
  virtual void SetController(VhCSimulationDataController* /*controller*/) {}
};

// Makes the track manager for the scene document, the file point it loads tracks with (owned by
// the manager) and the maximum number of frames all tracks may hold.
using TrackManagerFactory = std::function<std::unique_ptr<TrackManagerPort>(
    VhCScenoramaDocument* document,
    std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> file_point,
    std::int32_t max_track_frames)>;
void SetTrackManagerFactory(TrackManagerFactory factory);
const TrackManagerFactory& GetTrackManagerFactory();

}  // namespace scenorama::routing
