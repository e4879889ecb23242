// Tracks on a real scene: the scene test's document with movable bodies, a controller without
// plug-ins whose active point is a fake live source, and a track manager that owns a real
// motion data file point.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movable_fixture.h"
#include "reelfeed.h"
#include "routing_fixture.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/track.h"
#include "scenorama/routing/track_experiment.h"
#include "scenorama/routing/track_manager.h"

namespace scenorama::routing::testing::track {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhCSimulationDataTracker;

// n frames stamped t0 + k dt (after rounding to the millisecond), each with `bodies` poses whose
// translation is (value0 + k, 10 b, 0).
std::unique_ptr<VhCSimulationDataFrames> StampedBuffer(int n, double t0 = 0.0, double dt = 0.01,
                                                       int bodies = 2, float value0 = 0.0f);

class TrackTest : public scenorama::scene::testing::MovableSceneTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets the host's maximum number of tracks (read by scenes and managers made afterwards).
  void SetMaxTracks(std::uint32_t n);
  // The scene (made on first use) with bodies "Vehicle" (stream 0) and "Wheel" (stream 1).
  void MakeSceneWithBodies();
  VhCTrackManager& Manager();
  void MakeManager(std::int32_t max_frames = 1000000);
  // A track made by the manager, or a failure of the test.
  VhCTrack* Create(const std::string& name, const std::string& path = {}, double offset = 0.0,
                   int loop = 0, bool clone = true, int source = 0, int auto_update = 0);
  // Writes a motion data file of n frames (body names "Vehicle|Wheel") through the plug-in.
  std::string WriteMotionFile(const std::string& name, int n, double dt = 0.01,
                              float value0 = 0.0f);
  // Recorded ids of the messages since the last call; `shown` only those shown.
  std::vector<std::int32_t> Ids(bool shown_only = false);

  std::uint32_t max_tracks_ = 3;
  std::unique_ptr<VhCSimulationDataController> controller_;
  scenorama::routing::testing::FakePoint* live_ = nullptr;
  std::unique_ptr<VhCTrackManager> manager_;
  VhC3DMovableBody* vehicle_ = nullptr;
  VhC3DMovableBody* wheel_ = nullptr;
};

}  // namespace scenorama::routing::testing::track
