/*
 * Builds what a track test stands on and takes it down again in the reverse order. SetUp fixes the
 * host's track limit first, then makes the controller and activates its live point, while the
 * manager waits until Manager or Create first asks for it. A test can therefore change the limit
 * or add its own bodies beforehand. The manager holds a plain pointer to the controller, so it
 * goes first in TearDown. StampedBuffer supplies frames both to tracks in memory and to
 * WriteMotionFile, which sends them through a motion data point to disk.
 */
#include "track_fixture.h"

#include "feedcore/simulation_data_tracker.h"
#include "kt/host/host.h"

namespace scenorama::routing::testing::track {

std::unique_ptr<VhCSimulationDataFrames> StampedBuffer(int n, double t0, double dt, int bodies,
                                                       float value0) {
  auto buffer = std::make_unique<VhCSimulationDataFrames>();
  for (int k = 0; k < n; ++k) {
    auto frame = std::make_unique<VhCSimulationDataFrame>();
    for (int b = 0; b < bodies; ++b) {
      // The translation sits in the last column: with value0 0, body 1 of frame 2 is at (2, 10,
      // 0).
      float m[4][4] = {{1, 0, 0, value0 + static_cast<float>(k)},
                       {0, 1, 0, static_cast<float>(10 * b)},
                       {0, 0, 1, 0},
                       {0, 0, 0, 0}};
      VhCSimulationData pose;
      pose.SetMatrix4x4(m);
      frame->AddTail(pose);
    }
    frame->SetTimestamp(t0 + k * dt);
    std::uint32_t id = 0;
    buffer->Append(std::move(frame), id);
  }
  buffer->SetTrackSafety(SimulationDataPoints::TRACK_SAFE);
  buffer->SetTimestampSupport(1);
  return buffer;
}

void TrackTest::SetUp() {
  MovableSceneTest::SetUp();
  SetMaxTracks(max_tracks_);
  controller_ =
      std::make_unique<VhCSimulationDataController>(scenorama::routing::testing::NoPlugIns());
  auto live = std::make_unique<scenorama::routing::testing::FakePoint>("Live");
  // The raw pointer is taken before the move, as the router owns the point from then on.
  live_ = live.get();
  controller_->GetRouter()->AddCreatedDataPoint(std::move(live));
  ASSERT_TRUE(controller_->ActivateDataPoint("Live"));
  scenorama::routing::SetTrackExperimentProvider(
      [] { return std::optional<scenorama::routing::TrackExperiment>(); });
}

void TrackTest::TearDown() {
  manager_.reset();
  controller_.reset();
  // A test's provider may capture the fixture, so it must not outlive it.
  scenorama::routing::SetTrackExperimentProvider(nullptr);
  MovableSceneTest::TearDown();
}

void TrackTest::SetMaxTracks(std::uint32_t n) {
  auto service = kt::host::PublishDataPointBufferSettings();
  ASSERT_TRUE(service);
  kt::com::ComPtr<IDataPointBufferSettings> settings;
  ASSERT_EQ(service->GetBufferSettings(settings.Put()), S_OK);
  ASSERT_EQ(settings->put_MaxTracks(n), S_OK);
}

void TrackTest::MakeSceneWithBodies() {
  // A test that sets vehicle_ to a body of its own keeps this from adding a second "Vehicle" and
  // "Wheel".
  if (vehicle_ != nullptr) return;
  vehicle_ = AddBody("Vehicle");
  vehicle_->ConnectToStream(0, "");
  wheel_ = AddBody("Wheel");
  wheel_->ConnectToStream(1, "");
}

void TrackTest::MakeManager(std::int32_t max_frames) {
  MakeSceneWithBodies();
  manager_ = std::make_unique<VhCTrackManager>(
      Document(), std::make_unique<Reelfeed::VhCReelfeed>(), max_frames, controller_.get());
}

VhCTrackManager& TrackTest::Manager() {
  if (!manager_) MakeManager();
  return *manager_;
}

VhCTrack* TrackTest::Create(const std::string& name, const std::string& path, double offset,
                            int loop, bool clone, int source, int auto_update) {
  std::int32_t index = -1;
  std::int32_t error = -1;
  VhCTrack* track =
      Manager().CreateTrack(name, path, offset, loop, clone, index, source, auto_update, error);
  EXPECT_NE(track, nullptr) << name << " error " << error;
  return track;
}

std::string TrackTest::WriteMotionFile(const std::string& name, int n, double dt, float value0) {
  const std::string path = TempPath(name);
  Reelfeed::VhCReelfeed point;
  auto buffer = StampedBuffer(n, 0.0, dt, 2, value0);
  point.setBodyNames({"Vehicle", "Wheel"});
  point.setInstrumentNames({"Speed"});
  point.setInstrumentUnits({"m/s"});
  point.SetTrackSafety(SimulationDataPoints::TRACK_SAFE);
  // The third argument packs n modulo 65536 into the upper 16 bits and the 2 bodies into the lower
  // ones: n = 5 gives 5 * 65536 + 2 = 327682.
  EXPECT_EQ(point.SetChannelProperties(
                "MDF", path, static_cast<std::int32_t>((n % 65536) * 65536 + 2), 0),
            1);
  point.SetTimestampSupport(1);
  EXPECT_EQ(point.OpenConnection(), 1);
  // One list per frame, so that a refused frame fails at its own call.
  for (const auto& frame : buffer->GetFrameList()) {
    VhCSimulationDataTracker list;
    list.AddTail(frame);
    EXPECT_EQ(point.SetSimulationData(list), 1);
  }
  point.CloseConnection();
  return path;
}

// Taking the messages also discards them: a bare call before the step under test clears what the
// preparation left.
std::vector<std::int32_t> TrackTest::Ids(bool shown_only) {
  std::vector<std::int32_t> ids;
  for (const auto& message : TakeMessages()) {
    if (!shown_only || message.shown) ids.push_back(message.id);
  }
  return ids;
}

}  // namespace scenorama::routing::testing::track
