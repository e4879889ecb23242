// Importing a legacy ini scene into a built scene.
#include "movable_fixture.h"
#include "scenorama/automation/host_model.h"

namespace scenorama::scene::testing {
namespace {

using LegacyImport = MovableSceneTest;

constexpr const char* kScene =
    "[Scene Settings]\r\nVERSION=2.1\r\nLastGlobalRenderMode=Flat\r\n"
    "LastPositionFreeObserver1=1 2 3\r\nLastOrientationFreeObserver1=0 0 0 1\r\n"
    "[MOVABLEBODY_1]\r\nName=Bus\r\nScaleX=50\r\n"
    "[MOVABLEBODY_2]\r\nName=car\r\nSimulationDataIndex=1\r\nCenterTranslationX=4\r\n"
    "[MOVABLEBODY_4]\r\nName=Trailer\r\nCenterTranslationX=9\r\n"
    "[OBSERVER_1]\r\nName=Driver\r\nFollowMode=Fixed_to_Body\r\nConnectedBody=Car\r\n"
    "[OBSERVER_2]\r\nName=Far\r\nFollowMode=Follow_Translation\r\nConnectedBody=Plane\r\n";

TEST_F(LegacyImport, SectionsApplyToTheSceneAndTheDocumentStaysUnmodified) {
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DMovableBody* trailer = AddBody("Trailer");
  car->SetObjectFlag(0);
  Observers().CreateObserver("Old", true, true);
  const std::string path = WriteFile("old.esd", kScene);
  Document()->SetModifiedFlag(true);
  Scene().SetSceneFilePath(path);
  EXPECT_EQ(Scene().ImportLegacyScene(path, true), 0);
  EXPECT_FALSE(Document()->IsModified());
  // Bodies by name: the unknown "Bus" is skipped, section 4 after the gap is not read.
  EXPECT_EQ(car->GetObjectFlag(), 1);
  EXPECT_EQ(car->GetSimulationDataIndex(), 1);
  EXPECT_EQ(car->GetCenterTranslationX(), 4.0f);
  EXPECT_EQ(trailer->GetCenterTranslationX(), 0.0f);
  // The observers: the free ones and one per section; the earlier ones went.
  std::vector<std::string> names;
  for (VhC3DObserver* observer : Observers().GetObservers()) names.push_back(observer->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Free1", "Free2", "Driver", "Far"}));
  EXPECT_EQ(Observers().FindObserver("Driver")->GetAttachedBody(), car);
  EXPECT_EQ(Observers().FindObserver("Driver")->GetBehaviour(), VhEObserver_FixedToObject);
  EXPECT_EQ(Observers().FindObserver("Far")->GetAttachedBodyName(), "Plane");
  EXPECT_EQ(Observers().GetFreeObserver1()->GetEyePosition(), osg::Vec3f(1, 2, 3));
  EXPECT_EQ(Text(Observers().GetFreeObserver1()->GetModelObject().Get(), "position"), "1 2 3");
  EXPECT_EQ(Scene().GetGlobalRenderMode(), VhERenderMode_Flat);
  // The observer of the missing body is offered for reassignment.
  std::string offered;
  SetObserverReassigner([&](VhCMovableBodies*, const std::string& missing,
                            const std::vector<VhC3DObserver*>& observers) {
    offered = missing + ":" + std::to_string(observers.size());
    return trailer;
  });
  Scene().ReassignObservers();
  SetObserverReassigner({});
  EXPECT_EQ(offered, "Plane:1");
  EXPECT_EQ(Observers().FindObserver("Far")->GetAttachedBody(), trailer);
}

TEST_F(LegacyImport, MissingFilesAndFilesWithoutVersion) {
  VhC3DMovableBody* car = AddBody("Car");
  EXPECT_EQ(Scene().ImportLegacyScene(TempPath("none.esd"), true), 0) << "a missing file";
  const std::string path = WriteFile(
      "noversion.esd", "[Scene Settings]\r\n[MOVABLEBODY_1]\r\nName=Car\r\nScaleX=50\r\n");
  Observers().CreateObserver("Kept", true, true);
  EXPECT_NE(Scene().ImportLegacyScene(path, true), 0);
  EXPECT_EQ(car->GetScaleX(), 100.0f) << "nothing is read";
  EXPECT_NE(Observers().FindObserver("Kept"), nullptr);
  EXPECT_TRUE(TakeMessageIds().empty()) << "no reads of the closed file";
  const std::string garbage = WriteFile("garbage.esd", std::string("\0\xff[[[=\n", 7));
  EXPECT_NE(Scene().ImportLegacyScene(garbage, true), 0);
}

}  // namespace
}  // namespace scenorama::scene::testing
