// The data path poses the scene object model: the demo simulation's vehicle and wheels follow a
// sequence of its frames through the scene data receiver, and the observers follow the vehicle.
#include <cmath>
#include <memory>

#include "demo_scene.h"
#include "feedcore/simulation_data_tracker.h"
#include "kt/host/host.h"
#include "movable_fixture.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_receiver.h"

namespace scenorama::scene::testing {
namespace {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataTracker;

// A frame of the demo's poses at time t as the network point assembles it: 12 floats per body
// (the rotation by columns, then the position) into a 4x4 sample whose bottom row is 0.
std::unique_ptr<VhCSimulationDataFrame> DemoFrame(const demo::DemoScene& demo, double t,
                                                  std::uint32_t track = 0) {
  std::vector<float> poses;
  demo.Poses(t, poses);
  auto frame = std::make_unique<VhCSimulationDataFrame>();
  for (int b = 0; b < demo.bodyCount(); ++b) {
    const float* p = poses.data() + 12 * b;
    float m[4][4] = {};
    for (int r = 0; r < 3; ++r) {
      // The source stores the rotation column by column, so row r, column c is p[3 * c + r]:
      // m[0][1] comes from p[3], and m[0][3] below from p[9].
      for (int c = 0; c < 3; ++c) m[r][c] = p[3 * c + r];
      m[r][3] = p[9 + r];
    }
    VhCSimulationData sample;
    sample.SetMatrix4x4(m);
    frame->AddTail(sample);
  }
  // The track number chooses which group of bodies the frame poses; 0 is the live scene.
  frame->SetTrackID(track);
  return frame;
}

// The same pose as the scene's row-vector matrix.
osg::Matrixd DemoPose(const demo::DemoScene& demo, double t, int body) {
  std::vector<float> poses;
  demo.Poses(t, poses);
  const float* p = poses.data() + 12 * body;
  osg::Matrixd m;
  for (int r = 0; r < 3; ++r) {
    // Indices are swapped compared with DemoFrame: p[3] lands in m(1, 0) and the position in row
    // 3. The matrix starts as identity, so m(3, 3) is 1 here, whereas the sample has 0.
    for (int c = 0; c < 3; ++c) m(c, r) = p[3 * c + r];
    m(3, r) = p[9 + r];
  }
  return m;
}

class ScenePosing : public MovableSceneTest {
 protected:
  void SetUp() override {
    MovableSceneTest::SetUp();
    // Room for one track group.
    auto service = kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(service);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    ASSERT_EQ(service->GetBufferSettings(settings.Put()), S_OK);
    ASSERT_EQ(settings->put_MaxTracks(1), S_OK);
    scene_receiver_ = scenorama::routing::MakeScene3DReceiver(&Scene());
    // The provider hands out a bare pointer through this fixture, so it has to be withdrawn before
    // the adapter or the fixture goes away.
    scenorama::routing::SetReceiverSceneProvider([this] { return scene_receiver_.get(); });
  }
  void TearDown() override {
    // Taken down in reverse: first the provider that returns the adapter, then the adapter that
    // refers to the scene, and last the scene itself in the base class.
    scenorama::routing::SetReceiverSceneProvider(nullptr);
    scene_receiver_.reset();
    MovableSceneTest::TearDown();
  }
  void Apply(std::vector<VhCSimulationDataFrame*> frames) {
    VhCSimulationDataTracker list;
    // The list receives bare pointers, so the caller keeps the frames alive during the call. Their
    // order is the order in which the receiver walks them.
    for (auto* f : frames) list.AddTail(f);
    receiver_.ApplyFrames(list);
  }
  osg::Matrixd NodeMatrix(VhC3DMovableBody* body) {
    osg::Matrixd m;
    body->GetMatrix(m);
    return m;
  }

  std::unique_ptr<scenorama::routing::ReceiverScene> scene_receiver_;
  VhCSimulationDataReceiver receiver_{nullptr};
  demo::DemoScene demo_{5, 0};
};

TEST_F(ScenePosing, TheDemoVehicleAndItsWheelsFollowTheFramesAndTheObserversFollowTheVehicle) {
  const std::vector<std::string> names = {"Vehicle", "WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  std::vector<VhC3DMovableBody*> bodies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bodies.push_back(AddBody(names[i]));
    // The index is the body's place in the frame, so names must follow the demo's pose order:
    // sample 0 is the vehicle, samples 1 to 4 the wheels.
    bodies.back()->ConnectToStream(static_cast<std::int32_t>(i), "");
  }
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  const auto shown = [&](const std::string& name, std::int32_t behaviour, osg::Vec3f offset) {
    VhC3DObserver* observer = Observers().CreateObserver(name, true, true);
    observer->AddCamera(camera.get());
    observer->SetShownInView(true);
    observer->SetBehaviour(behaviour);
    observer->SetOffsetTranslationLocal(offset.x(), offset.y(), offset.z());
    observer->ApplyAttachedBody(bodies[0]);
    return observer;
  };
  VhC3DObserver* driver = shown("Driver", VhEObserver_FollowDriver, {0.5f, 0.4f, 1.2f});
  VhC3DObserver* chase = shown("Chase", VhEObserver_FixedToObject, {-6.0f, 0.0f, 2.0f});
  VhC3DObserver* tower = shown("Tower", VhEObserver_FollowRotation, {0.0f, 0.0f, 10.0f});
  VhC3DObserver* above = shown("Above", VhEObserver_FollowTranslation, {0.0f, 0.0f, 30.0f});

  // With row vectors the left factor acts first, so quarter * pose turns the model about X, taking
  // its Y axis to Z, and then applies the pose.
  const osg::Matrixd quarter = osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(1, 0, 0));
  // Covers t = 0 to 2 in 41 steps, so the heading and position are checked along a stretch of the
  // drive and not at a single pose.
  for (int step = 0; step <= 40; ++step) {
    const double t = step * 0.05;
    auto frame = DemoFrame(demo_, t);
    Apply({frame.get()});
    // Must come after Apply: the observers take their place from the vehicle's current pose, and
    // updating them first would leave them one step behind the expected values.
    Scene().UpdateObservers();
    const std::string when = "t = " + std::to_string(t);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      // The node: the default centre (a quarter turn about X), then the pose.
      ExpectMatrixNear(NodeMatrix(bodies[i]), quarter * DemoPose(demo_, t, static_cast<int>(i)),
                       when + " " + names[i], 1e-5);
    }
    // The vehicle where the demo drives it (its pose's position and axes).
    const osg::Matrixd pose = DemoPose(demo_, t, 0);
    const osg::Vec3d position = pose.getTrans();
    // In a row-vector matrix, rows 0 and 1 are the body's X and Y axes in world space, used here
    // as forward and left.
    const osg::Vec3d heading(pose(0, 0), pose(0, 1), pose(0, 2));
    const osg::Vec3d left(pose(1, 0), pose(1, 1), pose(1, 2));
    // The eye positions expected below add heights along world Z, which matches the local offsets
    // only while the vehicle does not pitch; otherwise the test stops here.
    ASSERT_NEAR(heading.z(), 0.0, 1e-6) << "the vehicle stays level";
    // A camera looks along -Z in its own space. The inverse view matrix brings that direction into
    // the world, and transform3x3 leaves out the translation.
    const auto forward = [](const VhC3DObserver* o) {
      return osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1),
                                        osg::Matrixd::inverse(o->GetViewMatrix()));
    };
    const auto near = [&](const osg::Vec3d& a, const osg::Vec3d& b, const std::string& what) {
      EXPECT_NEAR((a - b).length(), 0.0, 1e-4) << when << " " << what;
    };
    // The local offset (0.5, 0.4, 1.2) turns with the vehicle: with heading (0, 1, 0) and left
    // (-1, 0, 0) it becomes (-0.4, 0.5, 1.2) in the world.
    near(osg::Vec3d(driver->GetEyePosition()),
         position + heading * 0.5 + left * 0.4 + osg::Vec3d(0, 0, 1.2), "driver eye");
    near(forward(driver), heading, "driver looks ahead");
    near(osg::Vec3d(chase->GetEyePosition()), position - heading * 6.0 + osg::Vec3d(0, 0, 2),
         "chase eye");
    near(forward(chase), heading, "chase looks ahead");
    near(osg::Vec3d(tower->GetEyePosition()), osg::Vec3d(0, 0, 10), "tower eye");
    // The tower stays at its offset and only turns. Its expected view is level although it stands
    // 10 above the origin, so the height is dropped before normalizing, which needs a vehicle away
    // from the Z axis.
    osg::Vec3d towards(position.x(), position.y(), 0.0);
    towards.normalize();
    near(forward(tower), towards, "tower looks at it");
    // This offset is added in world axes, so the eye stays straight above the vehicle whatever its
    // heading.
    near(osg::Vec3d(above->GetEyePosition()), position + osg::Vec3d(0, 0, 30), "above eye");
  }
}

TEST_F(ScenePosing, FramesSelectTheirGroupAndTheWalkEndsAtAMissingGroup) {
  VhC3DMovableBody* vehicle = AddBody("Vehicle");
  vehicle->ConnectToStream(0, "");
  VhC3DMovableBody* unconnected = AddBody("Loose");
  VhC3DMovableBody* beyond = AddBody("Beyond");
  beyond->ConnectToStream(9, "");
  // Track 1's group holds clones of the scene's bodies.
  VhCTrack* track = AddTrack(1);
  // Created after the bodies are added, since the group clones what the scene holds at this point.
  VhC3DBodies* group = Scene().AddMovableBodiesGroup(true, track);
  ASSERT_NE(group, nullptr);
  // The clone is never connected by the test, yet the track frame poses it from sample 0, so it
  // must carry over the vehicle's stream index.
  auto* clone = dynamic_cast<VhC3DMovableBody*>(group->FindObjectByName("Vehicle"));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsTrackClone());
  const osg::Matrixd quarter = osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(1, 0, 0));
  auto live = DemoFrame(demo_, 1.0);
  // Different times make a mix-up visible: if either frame reached the wrong group, the vehicle or
  // the clone would show the other's pose.
  auto recorded = DemoFrame(demo_, 3.0, 1);
  Apply({live.get(), recorded.get()});
  ExpectMatrixNear(NodeMatrix(vehicle), quarter * DemoPose(demo_, 1.0, 0), "live frame");
  ExpectMatrixNear(NodeMatrix(clone), quarter * DemoPose(demo_, 3.0, 0), "track frame");
  ExpectMatrixNear(NodeMatrix(unconnected), unconnected->GetCenterMatrix(), "not connected");
  ExpectMatrixNear(NodeMatrix(beyond), beyond->GetCenterMatrix(), "index beyond the frame");
  EXPECT_DOUBLE_EQ(vehicle->GetFrameMatrix()(3, 3), 1.0) << "the sample's bottom row is 0";
  // A frame of a track without a group ends the walk: the later track frame is not applied.
  auto live2 = DemoFrame(demo_, 1.5);
  auto stray = DemoFrame(demo_, 2.0, 2);
  auto recorded2 = DemoFrame(demo_, 3.5, 1);
  // The order is the point of the test. The live frame is applied, track 2 has no group and stops
  // the walk, and the clone keeps its pose of 3.0; with recorded2 ahead of stray it would move to
  // 3.5.
  Apply({live2.get(), stray.get(), recorded2.get()});
  ExpectMatrixNear(NodeMatrix(vehicle), quarter * DemoPose(demo_, 1.5, 0), "live frame 2");
  ExpectMatrixNear(NodeMatrix(clone), quarter * DemoPose(demo_, 3.0, 0), "the clone stays");
}

}  // namespace
}  // namespace scenorama::scene::testing
