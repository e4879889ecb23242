// Observers: the camera of every behaviour following a body, the free camera, attribute changes,
// the legacy section; the observer collection with its names, track copies and default
// observers.
#include "scenorama/scene/observer.h"

#include <cmath>
#include <filesystem>
#include <osg/Camera>

#include "../src/scene_values.h"
#include "movable_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/shell/app.h"
#include "scenorama/ui/observer_items.h"

namespace scenorama::scene::testing {
namespace {

namespace values = scenorama::scene::values;

// Update moves an observer only if it has a camera and, for the following behaviours, a body.
// Shown supplies the camera part; each test then attaches a body, sets the behaviour and calls
// Update before it reads the view matrix or the eye.
class ObserverTest : public MovableSceneTest {
 protected:
  // An empty name leaves the choice of a default name to the collection. The result is ready for
  // Update; tests that need an observer without a camera call CreateObserver directly.
  VhC3DObserver* Shown(const std::string& name = "") {
    VhC3DObserver* observer = Observers().CreateObserver(name, true, true);
    observer->AddCamera(camera_.get());
    observer->SetShownInView(true);
    return observer;
  }
  // The camera's viewing direction in the world (it looks along its own -Z).
  static osg::Vec3d Forward(const VhC3DObserver& observer) {
    // The view matrix leads from world to camera, so its inverse leads from camera to world.
    // transform3x3 applies only the rotation part, which keeps the eye position out of the
    // direction.
    const osg::Matrixd m = osg::Matrixd::inverse(observer.GetViewMatrix());
    return osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), m);
  }
  static osg::Vec3d Up(const VhC3DObserver& observer) {
    const osg::Matrixd m = osg::Matrixd::inverse(observer.GetViewMatrix());
    return osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), m);
  }
  static void ExpectNear(const osg::Vec3d& actual, const osg::Vec3d& expected,
                         const std::string& what) {
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " [" << i << "]";
  }
  // Shared by all observers that Shown creates within one test.
  osg::ref_ptr<osg::Camera> camera_ = new osg::Camera;
};

// A body at (10, 20, 3) turned by 90 degrees about Z; the offset (1, 2, 1.5).
TEST_F(ObserverTest, EveryBehaviourFollowsTheBodyTable) {
  VhC3DMovableBody* car = AddBody("Car");
  // OSG multiplies row vectors, so the left factor acts first: the body is turned, then moved. The
  // offset (1, 2, 1.5) turned by 90 degrees is (-2, 1, 1.5), and adding (10, 20, 3) gives the eye
  // (8, 21, 4.5) of the behaviours that turn with the body.
  car->SetFrameMatrix(osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1)) *
                      osg::Matrixd::translate(10, 20, 3));
  // The smoothed heading covers 93 percent of the turn in the first update: 83.7 of 90 degrees, a
  // direction of about (0.11, 0.99, 0).
  const double smooth = 0.93 * osg::PI_2;
  // From the eye (1, 2) to the body (10, 20) in the ground plane, about (0.447, 0.894, 0). The
  // height difference is left out, so the camera looks horizontally although the body stands 1.5
  // higher.
  const osg::Vec3d towards = osg::Vec3d(9, 18, 0) / osg::Vec3d(9, 18, 0).length();
  // Follow_Translation adds the unturned offset to the body's position: (10 + 1, 20 + 2, 3 + 1.5).
  // The two single-axis behaviours take that axis from the body without the offset, and the other
  // horizontal axis from the offset alone: (10, 2, 4.5) and (1, 20, 4.5).
  struct Case {
    std::int32_t behaviour;
    osg::Vec3d eye;
    osg::Vec3d forward;
  } cases[] = {
      {VhEObserver_FixedInertial, {1, 2, 1.5}, {1, 0, 0}},
      {VhEObserver_FixedToObject, {8, 21, 4.5}, {0, 1, 0}},
      {VhEObserver_FollowDriver, {8, 21, 4.5}, {0, 1, 0}},
      {VhEObserver_FollowDriverSmooth, {8, 21, 4.5}, {std::cos(smooth), std::sin(smooth), 0}},
      {VhEObserver_FollowRotation, {1, 2, 1.5}, towards},
      {VhEObserver_FollowTranslation, {11, 22, 4.5}, {1, 0, 0}},
      {VhEObserver_FollowXTranslation, {10, 2, 4.5}, {1, 0, 0}},
      {VhEObserver_FollowYTranslation, {1, 20, 4.5}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new observer for each row, because the smoothed and the last valid direction depend on
    // earlier updates and would carry over into the next case.
    VhC3DObserver* observer = Shown();
    observer->ApplyAttachedBody(car);
    observer->SetBehaviour(c.behaviour);
    observer->SetOffsetTranslationLocal(1, 2, 1.5);
    observer->Update();
    const std::string what = "behaviour " + std::to_string(c.behaviour);
    ExpectNear(osg::Vec3d(observer->GetEyePosition()), c.eye, what + " eye");
    ExpectNear(Forward(*observer), c.forward, what + " forward");
    EXPECT_NEAR(Up(*observer).z(), c.behaviour == VhEObserver_FixedToObject ? 1.0 : 1.0, 1e-4)
        << what;
  }
}

TEST_F(ObserverTest, TheGoldenMatricesOfTheFixedInertialCamera) {
  VhC3DObserver* observer = Shown();
  // Neither a body nor an offset is set, so this shows the defaults: Fixed_Inertial with the
  // offset (0, 0, 1.5).
  observer->Update();
  // The three rotations act from left to right. The camera's -Z axis stays under the first,
  // becomes -X under the second and +X under the third. Its +Y axis becomes -X, then +Z, and stays
  // there, so the camera looks along +X with Z up.
  const osg::Matrixd m = osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1), osg::PI_2,
                                              osg::Vec3d(0, 1, 0), osg::PI, osg::Vec3d(0, 0, 1)) *
                         osg::Matrixd::translate(0, 0, 1.5);
  ExpectMatrixNear(observer->GetViewMatrix(), osg::Matrixd::inverse(m), "view");
  ExpectNear(osg::Vec3d(observer->GetEyePosition()), {0, 0, 1.5}, "eye");
  // The offset rotation turns the camera about its axes; Follow_Rotation ignores its Z part.
  observer->SetOffsetRotationLocal(0, 0, 90);
  observer->Update();
  ExpectNear(Forward(*observer), {0, 1, 0}, "offset Z turns the view");
}

TEST_F(ObserverTest, ABodyUnderTheCameraOrPitchedDownGivesNoBrokenCamera) {
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DObserver* rotation = Shown();
  rotation->ApplyAttachedBody(car);
  rotation->SetBehaviour(VhEObserver_FollowRotation);
  // Puts the eye exactly above the origin, so the horizontal distance to the body is zero and
  // gives no direction to normalise.
  rotation->SetOffsetTranslationLocal(0, 0, 1.5);
  // Before the first frame the body stands at the origin, under the camera.
  rotation->Update();
  for (int r = 0; r < 4; ++r) {
    // A division by that zero length would show up as NaN or infinity in the matrix. The assertion
    // stops at the first such entry.
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(rotation->GetViewMatrix()(r, c)));
  }
  // The body is now 5 ahead and 1.5 below the eye; only the horizontal part counts, so the camera
  // looks along (0, 1, 0) without tilting.
  car->SetFrameMatrix(osg::Matrixd::translate(0, 5, 0));
  rotation->Update();
  ExpectNear(Forward(*rotation), {0, 1, 0}, "towards the body");
  // Straight below the eye again. The expected direction is the one from the update just before,
  // so the order of these updates matters.
  car->SetFrameMatrix(osg::Matrixd::translate(0, 0, -3));
  rotation->Update();
  ExpectNear(Forward(*rotation), {0, 1, 0}, "the last direction stays");
  // Follow_Driver: a body pitched nose-down still gives a horizontal heading.
  VhC3DObserver* driver = Shown();
  driver->ApplyAttachedBody(car);
  driver->SetBehaviour(VhEObserver_FollowDriver);
  // The pitch acts first and takes the body's X axis to (0.866, 0, -0.5). The turn about Z makes
  // it (0, 0.866, -0.5), and without its height, at unit length, that is (0, 1, 0).
  car->SetFrameMatrix(osg::Matrixd::rotate(osg::PI / 6, osg::Vec3d(0, 1, 0)) *
                      osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1)));
  driver->Update();
  ExpectNear(Forward(*driver), {0, 1, 0}, "horizontal heading");
  // A pitch of 90 degrees points the X axis to (0, 0, -1), which leaves no horizontal part. The
  // heading must come from the previous update.
  car->SetFrameMatrix(osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 1, 0)));
  driver->Update();
  ExpectNear(Forward(*driver), {0, 1, 0}, "straight down keeps the last heading");
}

TEST_F(ObserverTest, NothingMovesWithoutACameraABodyOrForFree) {
  VhC3DMovableBody* car = AddBody("Car");
  car->SetFrameMatrix(osg::Matrixd::translate(5, 5, 5));
  // Created without Shown, so it has no camera. Everything else is in place: with one, the default
  // offset would bring the eye to (5, 5, 6.5).
  VhC3DObserver* hidden = Observers().CreateObserver("", true, true);
  hidden->SetBehaviour(VhEObserver_FollowTranslation);
  hidden->ApplyAttachedBody(car);
  const osg::Matrixd before = hidden->GetViewMatrix();
  hidden->Update();
  ExpectMatrixNear(hidden->GetViewMatrix(), before, "no camera");
  // This one has a camera, so only the missing body can be what keeps it still.
  VhC3DObserver* unattached = Shown();
  unattached->SetBehaviour(VhEObserver_FixedToObject);
  EXPECT_FALSE(unattached->HasConsistentAttachment());
  const osg::Matrixd still = unattached->GetViewMatrix();
  unattached->Update();
  ExpectMatrixNear(unattached->GetViewMatrix(), still, "no body");
}

TEST_F(ObserverTest, AttributesOfTheHostModel) {
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DObserver* observer = Observers().CreateObserver("Chase", true, true);
  IModelObject* object = observer->GetModelObject().Get();
  EXPECT_EQ(Text(object, "behaviour"), "1") << "a new observer is stored as Fixed_Inertial";
  // The attribute is written through the host model and not through the observer, so these checks
  // show that the observer takes over changes made from outside.
  scenorama::access::SetAttributeValue(object, "behaviour", kt::com::Variant::Int(0));
  EXPECT_TRUE(observer->IsFreeObserver());
  EXPECT_EQ(observer->GetBehaviour(), 0);
  scenorama::access::SetAttributeValue(object, "behaviour", kt::com::Variant::Int(4));
  EXPECT_FALSE(observer->IsFreeObserver());
  std::string name;
  observer->GetBehaviourName(name);
  EXPECT_EQ(name, "Follow_Driver_Smooth");
  // The body is called "Car": names are matched without regard to letter case.
  scenorama::access::SetAttributeValue(object, "attached_to", kt::com::Variant("CAR"));
  EXPECT_EQ(observer->GetAttachedBody(), car);
  scenorama::access::SetAttributeValue(object, "attached_to", kt::com::Variant("Bus"));
  EXPECT_EQ(observer->GetAttachedBody(), car) << "an unknown body changes nothing";
  scenorama::access::SetAttributeValue(object, "translation", values::Float3(1, 2, 3));
  EXPECT_EQ(observer->GetOffsetTranslation(), osg::Vec3f(1, 2, 3));
  // No Update runs in between, so the eye is exactly the position written here and not one derived
  // from the translation offset.
  scenorama::access::SetAttributeValue(object, "position", values::Float3(4, 5, 6));
  EXPECT_EQ(observer->GetEyePosition(), osg::Vec3f(4, 5, 6));
  scenorama::access::SetAttributeValue(object, "name", kt::com::Variant("Chase cam"));
  EXPECT_EQ(observer->GetName(), "Chase cam");
  // Free observers: object type 9 under their own name.
  VhC3DObserver* free1 = Observers().GetFreeObserver1();
  ASSERT_NE(free1, nullptr);
  EXPECT_EQ(free1->GetId(), "Free1");
  EXPECT_TRUE(free1->IsFreeObserver());
  EXPECT_EQ(scenorama::access::GetObjectType(free1->GetModelObject().Get()), 9);
  EXPECT_EQ(Text(free1->GetModelObject().Get(), "position"), "0 0 1.5");
  ExpectNear(osg::Vec3d(free1->GetEyePosition()), {0, 0, 1.5}, "free eye");
}

TEST_F(ObserverTest, LegacySectionsTable) {
  // The body has to exist before a section is read, because ConnectedBody is looked up during the
  // read.
  AddBody("Car");
  // One complete section, one whose mode and body are both unknown, and one with an unparsable
  // number and no ConnectedBody. The last read below asks for a section the file does not contain.
  const std::string path =
      WriteFile("observers.ini",
                "[OBSERVER_1]\r\nName=Driver\r\nOffsetTranslationX=1\r\nOffsetRotationZ=45\r\n"
                "FollowMode=fixed_to_body\r\nConnectedBody=CAR\r\n"
                "[OBSERVER_2]\r\nName=Lost\r\nFollowMode=Nonsense\r\nConnectedBody=Bus\r\n"
                "[OBSERVER_3]\r\nName=Loose\r\nOffsetTranslationY=abc\r\n");
  VhCIniAccessObject ini;
  ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
  VhC3DObserver* driver = Observers().CreateObserver("", true, true);
  EXPECT_EQ(driver->ReadLegacyObserverSection(&ini, "OBSERVER_1"), S_OK);
  EXPECT_EQ(driver->GetName(), "Driver");
  // The section says "fixed_to_body", a legacy spelling that differs from the behaviour's present
  // name and still has to be understood.
  EXPECT_EQ(driver->GetBehaviour(), VhEObserver_FixedToObject);
  // Reports the body's own spelling, not the "CAR" of the file.
  EXPECT_EQ(driver->GetAttachedBodyName(), "Car");
  EXPECT_EQ(driver->GetOffsetRotation().z(), 45.0f);
  // Only the X offset is in the section; Y and Z keep their defaults, which gives "1 0 1.5".
  EXPECT_EQ(Text(driver->GetModelObject().Get(), "translation"), "1 0 1.5");
  EXPECT_EQ(Text(driver->GetModelObject().Get(), "attached_to"), "Car");
  VhC3DObserver* lost = Observers().CreateObserver("", true, true);
  // An unknown body still counts as a successful read. S_FALSE is the answer for a missing
  // ConnectedBody entry or a missing section.
  EXPECT_EQ(lost->ReadLegacyObserverSection(&ini, "OBSERVER_2"), S_OK);
  EXPECT_EQ(lost->GetAttachedBody(), nullptr);
  EXPECT_EQ(lost->GetAttachedBodyName(), "Bus") << "the missing body's name is reported";
  EXPECT_EQ(lost->GetBehaviour(), 0) << "an unknown behaviour is Free";
  VhC3DObserver* loose = Observers().CreateObserver("", true, true);
  EXPECT_EQ(loose->ReadLegacyObserverSection(&ini, "OBSERVER_3"), S_FALSE) << "no ConnectedBody";
  EXPECT_EQ(loose->GetOffsetTranslation().y(), 0.0f) << "unparsable offsets stay";
  // The three observers before it took their names from the file, so Observer_1 is free again when
  // this one is created.
  VhC3DObserver* none = Observers().CreateObserver("", true, true);
  EXPECT_EQ(none->ReadLegacyObserverSection(&ini, "OBSERVER_4"), S_FALSE);
  EXPECT_EQ(none->GetName(), "Observer_1") << "keeps the first free default name";
  ini.Close();
}

// ---- The collection -------------------------------------------------------------------------

TEST_F(ObserverTest, DefaultNamesAreTheFirstFreeOnes) {
  VhC3DObserver* first = Observers().CreateObserver("", true, true);
  VhC3DObserver* second = Observers().CreateObserver("", true, true);
  EXPECT_EQ(first->GetName(), "Observer_1");
  EXPECT_EQ(second->GetName(), "Observer_2");
  // Deletes regardless of letter case. The second call returns false because the observer is
  // already gone.
  EXPECT_TRUE(Observers().DeleteObserver("OBSERVER_1"));
  EXPECT_FALSE(Observers().DeleteObserver("Observer_1"));
  // The gap at 1 is filled although Observer_2 exists, so the number is not simply the count plus
  // one.
  EXPECT_EQ(Observers().CreateObserver("", true, true)->GetName(), "Observer_1");
  EXPECT_EQ(Observers().GetBehaviourIndex("Follow_Rotation"), 5);
  // An unmatched name gives 0, the same value as the behaviour Free, so callers cannot tell the
  // two apart by the result.
  EXPECT_EQ(Observers().GetBehaviourIndex("follow_rotation"), 0) << "exact comparison";
  // An index without a behaviour gives an empty name instead of an error.
  EXPECT_EQ(Observers().GetBehaviourName(9), "");
  Observers().DeleteUserObservers();
  EXPECT_EQ(Observers().GetObservers().size(), 2u) << "the free observers stay";
}

TEST_F(ObserverTest, ADefaultNameGivenUpIsChosenAgain) {
  // The collection starts its search where the last one ended; a name given up below that (the
  // observer renamed or deleted, in any letter case) is found again.
  std::vector<VhC3DObserver*> made;
  for (int i = 0; i < 5; ++i) made.push_back(Observers().CreateObserver("", true, true));
  EXPECT_EQ(made[4]->GetName(), "Observer_5");
  // Renaming frees Observer_3 while 1, 2, 4 and 5 stay taken. The next default name must be 3, and
  // the one after it 6.
  made[2]->ApplyName("Front");
  EXPECT_EQ(Observers().CreateObserver("", true, true)->GetName(), "Observer_3");
  EXPECT_EQ(Observers().CreateObserver("", true, true)->GetName(), "Observer_6");
  // Frees a number below the one handed out last, so the search has to go back to 2.
  EXPECT_TRUE(Observers().DeleteObserver("observer_2"));
  EXPECT_EQ(Observers().CreateObserver("", true, true)->GetName(), "Observer_2");
  // A name given explicitly occupies its number too: 1 to 6 are in use, so the next defaults are 7
  // and then 9.
  Observers().CreateObserver("Observer_8", true, true);
  EXPECT_EQ(Observers().CreateObserver("", true, true)->GetName(), "Observer_7");
  EXPECT_EQ(Observers().CreateObserver("", true, true)->GetName(), "Observer_9");
}

TEST_F(ObserverTest, TrackCopiesFollowTheClonesAndForwardChanges) {
  VhC3DMovableBody* car = AddBody("Car");
  VhCTrack* track = AddTrack(1);
  // The clone has to be in the track's collection before the observers are copied, because the
  // copy is attached to the clone and not to the original body.
  VhC3DMovableBody* clone = car->CloneInto(tracks_.tracks[track].clones, track);
  VhC3DObserver* chase = Observers().CreateObserver("Chase", true, true);
  chase->ApplyAttachedBody(car);
  chase->SetBehaviour(VhEObserver_FollowTranslation);
  VhC3DObserver* idle = Observers().CreateObserver("Idle", true, true);
  idle->SetBehaviour(VhEObserver_FixedToObject);
  VhC3DObservers& copies = *tracks_.tracks[track].observers;
  // Copies only the observers attached to the named body: Chase is, Idle has no body, so the count
  // is 1.
  EXPECT_EQ(Scene().CloneObserversForTrack("Car", track), 1);
  VhC3DObserver* copy = copies.FindObserver("chase");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsTrackCopy());
  EXPECT_EQ(copy->GetAttachedBody(), clone);
  EXPECT_EQ(Text(copy->GetModelObject().Get(), "cloned"), "1");
  EXPECT_EQ(copy->GetNavigatorItem(), chase->GetNavigatorItem()) << "the copy shows the item";
  // The free observers are not copied; the track's collection hands out the scene's own object.
  EXPECT_EQ(copies.FindObserver("Free1"), Observers().GetFreeObserver1());
  EXPECT_EQ(copies.FindObserver("Idle"), nullptr);
  // A change on the scene's observer reaches the copy, and one on the copy the scene's.
  chase->ApplyOffsetTranslation(1, 1, 1);
  EXPECT_EQ(copy->GetOffsetTranslation(), osg::Vec3f(1, 1, 1));
  copy->ApplyOffsetRotation(0, 0, 10);
  EXPECT_EQ(chase->GetOffsetRotation(), osg::Vec3f(0, 0, 10));
  chase->ApplyName("Chaser");
  EXPECT_EQ(copy->GetName(), "Chaser");
  // The track's observers update with the scene.
  copy->AddCamera(camera_.get());
  copy->SetShownInView(true);
  // Only the clone moves. Its position (3, 0, 0) plus the forwarded offset (1, 1, 1) gives (4, 1,
  // 1), whereas following the original body at the origin would give (1, 1, 1).
  clone->SetFrameMatrix(osg::Matrixd::translate(3, 0, 0));
  // The copy is never updated directly, so its new eye shows that the scene's update also reaches
  // the observers of the tracks.
  Scene().UpdateObservers();
  ExpectNear(osg::Vec3d(copy->GetEyePosition()), {4, 1, 1}, "copy follows the clone");
  // Destroying the copy leaves the scene observer its item.
  copies.DeleteObserver("Chaser");
  EXPECT_EQ(chase->GetNavigatorItem(), chase->GetObserverItem().GetNavigatorItem());
}

// Creates observers from a DefaultObservers.ini that the test writes into a temporary folder. The
// experiment information names the candidate bodies; TearDown resets both, as they are set outside
// the fixture.
class DefaultObservers : public ObserverTest {
 protected:
  void SetUp() override {
    ObserverTest::SetUp();
    SetDefaultObserversFolder(TempPath(""));
  }
  void TearDown() override {
    SetDefaultObserversFolder("");
    SetExperimentInfoProvider({});
    ObserverTest::TearDown();
  }
  // Keeps the order of the collection, so the comparisons below check the order of creation as
  // well as the names.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (VhC3DObserver* observer : Observers().GetObservers()) names.push_back(observer->GetName());
    return names;
  }
};

TEST_F(DefaultObservers, AreNamedAfterTheBodyAndNumberedAgainOnARepeat) {
  AddBody("Chassis.wrl");
  WriteFile("DefaultObservers.ini",
            "[OBSERVER_1]\r\nName=Driver\r\nFollowMode=Follow_Driver\r\nConnectedBody=\r\n"
            "[OBSERVER_2]\r\nName=Top\r\nOffsetTranslationZ=20\r\nFollowMode=Follow_Translation\r\n"
            "ConnectedBody=\r\n");
  // The candidates are separated by a bar. "nothing" matches no body, so the second one is chosen,
  // and it matches "Chassis.wrl" despite the letter case. The observers get the body's name
  // without extension as a prefix: "Chassis" and "Driver" give "Chassis Driver".
  SetExperimentInfoProvider([] { return ExperimentInfo{true, "nothing|chassis.wrl"}; });
  Observers().RunDefaultObserverCreation();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Free1", "Free2", "Chassis Driver", "Chassis Top"}));
  VhC3DObserver* top = Observers().FindObserver("Chassis Top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetAttachedBodyName(), "Chassis.wrl") << "attached to the chosen body";
  EXPECT_EQ(Text(top->GetModelObject().Get(), "attached_to"), "Chassis.wrl");
  EXPECT_EQ(top->GetOffsetTranslation().z(), 20.0f);
  // Two more runs over the same file. A name already in use gets one more # until it is free, so
  // the second run ends in # and the third in ##.
  Observers().RunDefaultObserverCreation();
  Observers().RunDefaultObserverCreation();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Free1", "Free2", "Chassis Driver", "Chassis Top",
                                               "Chassis Driver #", "Chassis Top #",
                                               "Chassis Driver ##", "Chassis Top ##"}));
}

TEST_F(DefaultObservers, AGapEndsTheFileAndNothingHappensWithoutFileOrBodies) {
  Observers().RunDefaultObserverCreation();  // no experiment information: nothing
  SetExperimentInfoProvider([] { return ExperimentInfo{true, "Car"}; });
  // Discards the messages reported so far, so that the next check sees only those of the following
  // call.
  TakeMessageIds();
  Observers().RunDefaultObserverCreation();
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{304}) << "no bodies: warning 304";
  AddBody("Car");
  // Called directly, so the body is given by the argument and not by the experiment information.
  // Without a file only the two free observers remain.
  Observers().CreateDefaultObservers("Car");  // no file
  EXPECT_EQ(Observers().GetObservers().size(), 2u);
  WriteFile(
      "DefaultObservers.ini",
      "[OBSERVER_1]\r\nName=A\r\nConnectedBody=\r\n[OBSERVER_3]\r\nName=C\r\nConnectedBody=\r\n");
  // The extension is dropped from the argument, so "Car.dae" and "A" give "Car A". Reading stops
  // at the missing OBSERVER_2, so C is never created.
  Observers().CreateDefaultObservers("Car.dae");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Free1", "Free2", "Car A"}));
}

// The file that ships in the component's folder (next to the component module; the tests run
// from the same folder).
TEST_F(DefaultObservers, TheShippedFileInTheComponentFolderGivesEachBodyItsObservers) {
  // Replaces the temporary folder from SetUp, so that the file next to the component is read.
  SetDefaultObserversFolder("");
  // Stops here with the folder in the message, because without the file the comparisons below
  // would fail for a less obvious reason.
  ASSERT_TRUE(std::filesystem::exists(GetScenoramaApp().GetComponentDirectory() /
                                      "DefaultObservers.ini"))
      << GetScenoramaApp().GetComponentDirectory();
  AddBody("Car.wrl");
  SetExperimentInfoProvider([] { return ExperimentInfo{true, "Car.wrl"}; });
  Observers().RunDefaultObserverCreation();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Free1", "Free2", "Car Driver", "Car Chase",
                                               "Car Onboard"}));
  // The values expected from the shipped file. A change to its observers, offsets or modes has to
  // be made in this table too.
  struct Row {
    const char* name;
    std::int32_t behaviour;
    osg::Vec3f translation;
    osg::Vec3f rotation;
  } rows[] = {
      {"Car Driver", VhEObserver_FollowDriver, {0.3f, 0.4f, 1.2f}, {0, 0, 0}},
      {"Car Chase", VhEObserver_FollowDriverSmooth, {-8, 0, 3}, {0, -15, 0}},
      {"Car Onboard", VhEObserver_FixedToObject, {-5, 0, 2}, {0, -10, 0}},
  };
  for (const Row& row : rows) {
    VhC3DObserver* observer = Observers().FindObserver(row.name);
    ASSERT_NE(observer, nullptr) << row.name;
    EXPECT_EQ(observer->GetBehaviour(), row.behaviour) << row.name;
    EXPECT_EQ(observer->GetAttachedBodyName(), "Car.wrl") << row.name;
    EXPECT_TRUE(observer->HasConsistentAttachment()) << row.name;
    for (int i = 0; i < 3; ++i) {
      // Compares with a tolerance of a few float steps, since values such as 0.3 are read from
      // text and have no exact binary form.
      EXPECT_FLOAT_EQ(observer->GetOffsetTranslation()[i], row.translation[i]) << row.name;
      EXPECT_FLOAT_EQ(observer->GetOffsetRotation()[i], row.rotation[i]) << row.name;
    }
  }
}

}  // namespace
}  // namespace scenorama::scene::testing
