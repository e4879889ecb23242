// The scene data receiver: poses by track group and stream index, instruments by signal name
// or legacy index.
#include <gtest/gtest.h>

#include "routing_fixture.h"

namespace scenorama::routing::testing {
namespace {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataTracker;
using SimulationDataPoints::VhTInstrumentVariant;

// A frame of poses (pose b has position (b + 1, 2 (b + 1), 3 (b + 1)) and bottom row
// (0, 0, 0, 0)) followed by instrument values 100, 101, ...
std::unique_ptr<VhCSimulationDataFrame> Frame(int poses, int values, std::uint32_t track = 0,
                                              float offset = 0.0f) {
  auto frame = std::make_unique<VhCSimulationDataFrame>();
  for (int b = 0; b < poses; ++b) {
    // Gives each pose its own position: pose 0 with offset 20 has p = 21 and lies at (21, 42, 63),
    // so a test can tell which frame and which sample moved a body.
    const float p = static_cast<float>(b + 1) + offset;
    // Column-vector layout, with the translation in the last column. The rotation is a quarter
    // turn about z, which is not symmetric, so a forgotten transposition changes the result.
    float m[4][4] = {{0, -1, 0, p}, {1, 0, 0, 2 * p}, {0, 0, 1, 3 * p}, {0, 0, 0, 0}};
    VhCSimulationData sample;
    sample.SetMatrix4x4(m);
    frame->AddTail(sample);
  }
  // The values follow the poses in one run of samples: value v is sample poses + v. With two
  // poses, 101 is sample 3.
  for (int v = 0; v < values; ++v) {
    VhCSimulationData sample;
    sample.setInstrumentValue(VhTInstrumentVariant::FromInteger(100 + v, VhTInstrumentVariant::kInt32));
    frame->AddTail(sample);
  }
  frame->SetTrackID(track);
  return frame;
}

class ReceiverTest : public RoutingTest {
 protected:
  FakeBody* AddBody(std::uint32_t group, std::int32_t index, bool grouped = false) {
    // Group 0 holds the scene's own bodies, a higher group the clones of the track with that id.
    // The scene owns the body through a unique_ptr, so the returned pointer stays good when the
    // vector grows.
    scene_.groups[group].push_back(std::make_unique<FakeBody>(index, grouped));
    return scene_.groups[group].back().get();
  }
  FakeInstrument* AddInstrument(const std::string& signal, std::int32_t legacy = 0) {
    scene_.instruments.push_back(std::make_unique<FakeInstrument>(signal, legacy));
    return scene_.instruments.back().get();
  }
  // The frames remain the caller's; their order counts, because the first one is taken as the data
  // source's own.
  void Apply(std::vector<VhCSimulationDataFrame*> frames) {
    VhCSimulationDataTracker list;
    for (auto* f : frames) list.AddTail(f);
    receiver_.ApplyFrames(list);
  }
  // Has no controller and so no instrument names. Tests about instruments build their own receiver
  // with the fixture's controller.
  VhCSimulationDataReceiver receiver_{nullptr};
};

TEST_F(ReceiverTest, TheSceneMatrixIsTheTransposedPose) {
  // Stream index 1 is the second pose, p = 2, hence the position (2, 4, 6).
  FakeBody* body = AddBody(0, 1);
  auto live = Frame(2, 0);
  Apply({live.get()});
  ASSERT_EQ(body->posed, 1);
  // Row vectors: the translation is in the bottom row, the rotation transposed.
  EXPECT_EQ(body->matrix.getTrans(), osg::Vec3d(2, 4, 6));
  // The pose has -1 at (0, 1) and 1 at (1, 0); here they have changed places.
  EXPECT_DOUBLE_EQ(body->matrix(0, 1), 1.0);
  EXPECT_DOUBLE_EQ(body->matrix(1, 0), -1.0);
  EXPECT_DOUBLE_EQ(body->matrix(3, 3), 0.0) << "the body forces (3, 3) itself";
}

TEST_F(ReceiverTest, TrackFramesPoseTheirGroupAndTheWalkStopsAtAMissingGroup) {
  FakeBody* own = AddBody(0, 0);
  FakeBody* clone1 = AddBody(1, 0);
  auto live = Frame(1, 0, 0);
  // Track 2 comes before track 1 on purpose: group 2 does not exist, so the walk ends there and
  // never reaches the existing group 1.
  auto track2 = Frame(1, 0, 2, 10.0f);
  auto track1 = Frame(1, 0, 1, 20.0f);
  Apply({live.get(), track2.get(), track1.get()});
  EXPECT_EQ(own->posed, 1);
  EXPECT_EQ(clone1->posed, 0) << "frames after a track without group are not applied";
}

// The list's first frame is the data source's own: it poses the scene's bodies whatever track
// id it carries (a motion data file stored from a track keeps the track's id in its frames).
// The track frames after it still pose their groups.
TEST_F(ReceiverTest, TheDataSourcesFrameAlwaysPosesTheScene) {
  FakeBody* own = AddBody(0, 0);
  FakeBody* clone1 = AddBody(1, 0);
  auto stored = Frame(1, 0, 1);
  Apply({stored.get()});
  EXPECT_EQ(own->posed, 1) << "the scene's bodies move";
  EXPECT_EQ(clone1->posed, 0) << "not the clones of the track the file came from";
  EXPECT_EQ(stored->GetTrackID(), 1u) << "the frame keeps its id";
  auto track1 = Frame(1, 0, 1, 20.0f);
  // The same stored frame leads again, so the scene's body is posed a second time. The frame
  // behind it also carries id 1, but by its place it goes to the clones: 1 + 20 = 21 gives (21,
  // 42, 63).
  Apply({stored.get(), track1.get()});
  EXPECT_EQ(own->posed, 2);
  ASSERT_EQ(clone1->posed, 1);
  EXPECT_EQ(clone1->matrix.getTrans(), osg::Vec3d(21, 42, 63));
}

TEST_F(ReceiverTest, IndexesBeyondTheFrameAndGroupedBodiesOwnIndexAreNotUsed) {
  FakeBody* beyond = AddBody(0, 5);
  FakeBody* unconnected = AddBody(0, -1);
  // Index 0 would be a valid pose; since the body is grouped, its own index must not be used.
  FakeBody* group = AddBody(0, 0, true);
  group->parts.push_back(std::make_unique<FakeBody>(1));
  group->parts.push_back(std::make_unique<FakeBody>(-1));
  // Samples 0 and 1 are poses and sample 2 is an instrument value, so index 5 lies beyond the end
  // and -1 means not connected.
  auto live = Frame(2, 1);
  Apply({live.get()});
  EXPECT_EQ(beyond->posed, 0);
  EXPECT_EQ(unconnected->posed, 0);
  EXPECT_EQ(group->posed, 0) << "a grouped body is posed through its parts";
  EXPECT_EQ(group->parts[0]->posed, 1);
  EXPECT_EQ(group->parts[0]->matrix.getTrans(), osg::Vec3d(2, 4, 6));
  EXPECT_EQ(group->parts[1]->posed, 0);
  // An index that points at an instrument value is not a pose.
  FakeBody* at_value = AddBody(0, 2);
  Apply({live.get()});
  EXPECT_EQ(at_value->posed, 0);
}

TEST_F(ReceiverTest, InstrumentsTakeTheirStreamByNameFromTheLiveFrame) {
  FakePoint* point = AddPoint("Network");
  // Two body names put the first instrument at sample 2: "Speed" reads 100 there and "Gear" 101 at
  // sample 3.
  point->bodies = "Vehicle|Wheel";
  point->instruments = {"Speed", "Gear"};
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  VhCSimulationDataReceiver receiver(controller_.get());
  FakeInstrument* gear = AddInstrument("gear");
  FakeInstrument* unknown = AddInstrument("rpm");
  auto live = Frame(2, 2);
  auto track = Frame(2, 2, 1, 5.0f);
  VhCSimulationDataTracker list;
  list.AddTail(live.get());
  list.AddTail(track.get());
  receiver.ApplyFrames(list);
  EXPECT_EQ(gear->value, VhTInstrumentVariant::FromInteger(101, VhTInstrumentVariant::kInt32))
      << "sample bodyCount + 1, name matched ignoring case";
  // A name that the source does not offer gives a double 0.0, so the instrument is still set.
  EXPECT_EQ(unknown->value, VhTInstrumentVariant::FromDouble(0.0));
  EXPECT_EQ(scene_.mode, 2) << "names switch the collection to reconnect by name";

  // A name whose sample is a pose gives 0.0.
  point->instruments = {"Speed", "Gear", "Pose"};
  FakeInstrument* pose = AddInstrument("Pose");
  auto short_frame = Frame(5, 0);
  VhCSimulationDataTracker list2;
  list2.AddTail(short_frame.get());
  receiver.ApplyFrames(list2);
  EXPECT_EQ(pose->value, VhTInstrumentVariant::FromDouble(0.0));
  EXPECT_EQ(pose->value.type, VhTInstrumentVariant::kDouble);
}

TEST_F(ReceiverTest, LegacyIndexesReadPoseElementsOfTheLastTwoSamples) {
  scene_.mode = 1;
  AddPoint("Network");
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));  // no instrument names
  VhCSimulationDataReceiver receiver(controller_.get());
  FakeInstrument* i12 = AddInstrument("", 12);
  FakeInstrument* i13 = AddInstrument("", 13);
  FakeInstrument* i2 = AddInstrument("", 2);
  FakeInstrument* none = AddInstrument("", 0);
  // Three poses and no values: the last two samples are poses, as the legacy indexes need.
  auto live = Frame(3, 0);
  VhCSimulationDataTracker list;
  list.AddTail(live.get());
  receiver.ApplyFrames(list);
  // The three results fit a count from 1 through four rows of three columns per pose: 12 is row 3,
  // column 2 of the first of the two poses, and 13 begins the next one at row 0, column 0.
  EXPECT_DOUBLE_EQ(i12->value.ToDouble(), 0.0) << "P[3][2] of the second-to-last: bottom row 0";
  EXPECT_DOUBLE_EQ(i13->value.ToDouble(), 0.0) << "P[0][0] of the last pose";
  EXPECT_DOUBLE_EQ(i2->value.ToDouble(), -1.0) << "P[0][1] of the second-to-last pose";
  EXPECT_DOUBLE_EQ(none->value.ToDouble(), 0.0);
  // Index 0 with an empty name refers to nothing, yet the instrument is set once, to 0.0.
  EXPECT_EQ(none->set, 1);
}

TEST_F(ReceiverTest, WithoutASceneNothingHappens) {
  // With a null scene neither applying frames nor refreshing may touch anything; the name does not
  // depend on the scene.
  scenorama::routing::SetReceiverSceneProvider([] { return nullptr; });
  auto live = Frame(1, 0);
  Apply({live.get()});
  receiver_.RefreshMovableItems();
  std::string name;
  receiver_.GetName(name);
  EXPECT_EQ(name, "Scene3D");
}

TEST_F(ReceiverTest, RefreshingTheItemsVisitsTheScenesOwnBodies) {
  FakeBody* own = AddBody(0, 0);
  FakeBody* clone = AddBody(1, 0);
  receiver_.RefreshMovableItems();
  // Group 0 is visited for both steps, the connection update and the item refresh, while the clone
  // in group 1 keeps its connection as it is.
  EXPECT_EQ(own->connection_updates, 1);
  EXPECT_EQ(own->item_refreshes, 1);
  EXPECT_EQ(clone->connection_updates, 0);
}

}  // namespace
}  // namespace scenorama::routing::testing
