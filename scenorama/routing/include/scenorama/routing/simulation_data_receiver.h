// The scene data receiver ("Scene3D"): the end of the data path. It poses the movable bodies of
// the scene (and of the tracks' clone groups) from the current frame list and feeds the
// instruments their values. The scene document makes one and registers it with the controller.
#pragma once

#include <cstdint>
#include <string>

#include "feedcore/simulation_data_tracker.h"

class VhCSimulationDataController;

namespace scenorama::routing {
class ReceiverScene;
}

class VhCSimulationDataReceiver {
 public:
  // controller: the controller asked for stream names (null: the application's controller).
  explicit VhCSimulationDataReceiver(VhCSimulationDataController* controller = nullptr);
  // Logs (info) how many frame lists it applied and what they cost on average.
  virtual ~VhCSimulationDataReceiver();

  void GetName(std::string& name) const { name = "Scene3D"; }
  // The scene of the open scene document (null when none).
  scenorama::routing::ReceiverScene* GetScene() const;
  // Opening for a run needs nothing.
  void Open() {}
  void RefreshMovableItems();
  // Applies a non-empty frame list.
  void ApplyFrames(SimulationDataPoints::VhCSimulationDataTracker& frames);

  // Frame lists applied to a scene, and the processor time that took (seconds, measured).
  std::uint64_t GetAppliedFrameLists() const { return applied_; }
  double GetApplySeconds() const { return apply_seconds_; }

 private:
  VhCSimulationDataController* Controller() const;
  void ApplyFramesToScene(scenorama::routing::ReceiverScene& scene,
                          SimulationDataPoints::VhCSimulationDataTracker& frames);

  VhCSimulationDataController* controller_;
  std::uint64_t applied_ = 0;
  double apply_seconds_ = 0.0;
};
