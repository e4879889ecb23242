// Importing a legacy ini scene into a built scene.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "kt/base/text.h"
#include "kt/ui/types.h"
#include "movable_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/ui/navigator_item.h"

namespace ids = scenorama::ids;

namespace scenorama::scene::testing {
namespace {

using LegacyImport = MovableSceneTest;

// The sections cover a body that is not in the scene (Bus), a name in another case (car for Car),
// a gap in the numbering (there is no MOVABLEBODY_3) and an observer whose body is missing
// (Plane).
constexpr const char* kScene =
    "[Scene Settings]\r\nVERSION=2.1\r\nLastGlobalRenderMode=Flat\r\n"
    "LastPositionFreeObserver1=1 2 3\r\nLastOrientationFreeObserver1=0 0 0 1\r\n"
    "[MOVABLEBODY_1]\r\nName=Bus\r\nScaleX=50\r\n"
    "[MOVABLEBODY_2]\r\nName=car\r\nSimulationDataIndex=1\r\nCenterTranslationX=4\r\n"
    "[MOVABLEBODY_4]\r\nName=Trailer\r\nCenterTranslationX=9\r\n"
    "[OBSERVER_1]\r\nName=Driver\r\nFollowMode=Fixed_to_Body\r\nConnectedBody=Car\r\n"
    "[OBSERVER_2]\r\nName=Far\r\nFollowMode=Follow_Translation\r\nConnectedBody=Plane\r\n";

// The import applies sections to bodies that exist already, matched by name without regard to
// case, and creates none. The observers, in contrast, are replaced by those of the file.
TEST_F(LegacyImport, SectionsApplyToTheSceneAndTheDocumentStaysUnmodified) {
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DMovableBody* trailer = AddBody("Trailer");
  // Set to 0 so that the 1 found after the import can only come from the import.
  car->SetObjectFlag(0);
  Observers().CreateObserver("Old", true, true);
  const std::string path = WriteFile("old.esd", kScene);
  // Set beforehand, so the check after the import shows that the import clears the flag rather
  // than that it was never set.
  Document()->SetModifiedFlag(true);
  Scene().SetSceneFilePath(path);
  // Zero means success here, the reverse of the ISA importer's result.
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
  // The name is kept although no such body exists; the reassignment below works from it.
  EXPECT_EQ(Observers().FindObserver("Far")->GetAttachedBodyName(), "Plane");
  EXPECT_EQ(Observers().GetFreeObserver1()->GetEyePosition(), osg::Vec3f(1, 2, 3));
  // The position must be in the observer and in its model object alike, since a save takes it from
  // the model.
  EXPECT_EQ(Text(Observers().GetFreeObserver1()->GetModelObject().Get(), "position"), "1 2 3");
  EXPECT_EQ(Scene().GetGlobalRenderMode(), VhERenderMode_Flat);
  // The observer of the missing body is offered for reassignment.
  std::string offered;
  // Stands in for the dialog: it gets the missing name and the observers that refer to it, and the
  // body it returns is the one they are attached to.
  SetObserverReassigner([&](VhCMovableBodies*, const std::string& missing,
                            const std::vector<VhC3DObserver*>& observers) {
    offered = missing + ":" + std::to_string(observers.size());
    return trailer;
  });
  Scene().ReassignObservers();
  // The lambda holds references to local variables of this test, so it must be removed before they
  // go.
  SetObserverReassigner({});
  EXPECT_EQ(offered, "Plane:1");
  EXPECT_EQ(Observers().FindObserver("Far")->GetAttachedBody(), trailer);
}

// A missing file is no error and gives 0, while a file without VERSION is refused with another
// value and changes nothing.
TEST_F(LegacyImport, MissingFilesAndFilesWithoutVersion) {
  VhC3DMovableBody* car = AddBody("Car");
  EXPECT_EQ(Scene().ImportLegacyScene(TempPath("none.esd"), true), 0) << "a missing file";
  const std::string path = WriteFile(
      "noversion.esd", "[Scene Settings]\r\n[MOVABLEBODY_1]\r\nName=Car\r\nScaleX=50\r\n");
  // A successful import removes the earlier observers, so this one remaining shows that the
  // refusal comes before anything is touched.
  Observers().CreateObserver("Kept", true, true);
  EXPECT_NE(Scene().ImportLegacyScene(path, true), 0);
  EXPECT_EQ(car->GetScaleX(), 100.0f) << "nothing is read";
  EXPECT_NE(Observers().FindObserver("Kept"), nullptr);
  EXPECT_TRUE(TakeMessageIds().empty()) << "no reads of the closed file";
  // The length is given because the text starts with a NUL byte; without it the string would be
  // empty. The 7 bytes are the NUL, 0xff, three brackets, the equals sign and the line end.
  const std::string garbage = WriteFile("garbage.esd", std::string("\0\xff[[[=\n", 7));
  EXPECT_NE(Scene().ImportLegacyScene(garbage, true), 0);
}

// Gives the names in the order of the list, so the comparisons also check the order.
std::vector<std::string> ObserverNames(VhC3DObservers& observers) {
  std::vector<std::string> names;
  for (VhC3DObserver* observer : observers.GetObservers()) names.push_back(observer->GetName());
  return names;
}

// A taken name gets the lowest free number from 2 on, compared without regard to case: "cam"
// becomes "cam (2)", and for "CAM" the 2 is taken by that one, so it becomes "CAM (3)".
TEST_F(LegacyImport, TakenObserverNamesAreMadeUniqueAndDeleteRemovesTheChosenObserver) {
  // "Free1" is the free observer's name; "cam" and "CAM" are "Cam" without regard to case.
  const std::string path =
      WriteFile("names.esd",
                "[Scene Settings]\r\nVERSION=2.1\r\n[OBSERVER_1]\r\nName=Free1\r\n"
                "[OBSERVER_2]\r\nName=Cam\r\n[OBSERVER_3]\r\nName=cam\r\n"
                "[OBSERVER_4]\r\nName=CAM\r\n");
  TakeMessages();
  ASSERT_EQ(Scene().ImportLegacyScene(path, true), 0);
  EXPECT_EQ(ObserverNames(Observers()),
            (std::vector<std::string>{"Free1", "Free2", "Free1 (2)", "Cam", "cam (2)", "CAM (3)"}));
  for (VhC3DObserver* observer : Observers().GetObservers()) {
    EXPECT_EQ(Text(observer->GetModelObject().Get(), "name"), observer->GetName())
        << "the object saves the name the tree shows";
  }
  // The three renamings share one message 566, whose second parameter lists them.
  int told = 0;
  for (const auto& message : TakeMessages()) {
    if (message.id != 566) continue;
    ++told;
    EXPECT_EQ(message.parameters.at(0), path);
    EXPECT_NE(message.parameters.at(1).find("\"cam\" is now \"cam (2)\""), std::string::npos)
        << message.parameters.at(1);
  }
  EXPECT_EQ(told, 1);

  // "&Delete" of the observer "cam (2)" removes that one; the free observer stays.
  VhC3DObserver* chosen = Observers().FindObserver("cam (2)");
  ASSERT_NE(chosen, nullptr);
  // The answer has to be queued before the command runs, because the command asks for confirmation
  // while it is routed.
  responder_.QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDYES));
  EXPECT_TRUE(
      chosen->GetObserverItem().GetContextMenuItem()->RouteCommand(ids::cmd::kDeleteObserver));
  // With names this much alike a deletion by the wrong key would take a neighbour. After it,
  // chosen must not be used any more.
  EXPECT_EQ(ObserverNames(Observers()),
            (std::vector<std::string>{"Free1", "Free2", "Free1 (2)", "Cam", "CAM (3)"}));
  ASSERT_NE(Observers().GetFreeObserver1(), nullptr);
  EXPECT_EQ(Observers().GetFreeObserver1()->GetName(), "Free1");
}

// The rename comes in through the model object, as a host would make it. A refused one has to be
// undone there as well, or the object and the observer would carry different names.
TEST_F(LegacyImport, AHostRenameToATakenNameIsRefusedAsTheDialogRefusesIt) {
  VhC3DObserver* cam = Observers().CreateObserver("Cam", true, true);
  VhC3DObserver* rear = Observers().CreateObserver("Rear", true, true);
  TakeMessages();
  // One rename with the name expected after it. The cases run in order on the same two observers,
  // so each starts from the names the one before has left.
  const struct {
    VhC3DObserver* observer;
    const char* name;
    const char* result;
    bool refused;
  } cases[] = {
      {rear, "cam", "Rear", true},    // another observer's name, other case
      {rear, "free1", "Rear", true},  // the free observer's
      {rear, "REAR", "REAR", false},  // its own name in another case
      {cam, "Front", "Front", false},
  };
  for (const auto& c : cases) {
    scenorama::access::SetAttributeValue(c.observer->GetModelObject().Get(), "name",
                                         kt::com::Variant(std::string(c.name)));
    EXPECT_EQ(c.observer->GetName(), c.result) << c.name;
    EXPECT_EQ(Text(c.observer->GetModelObject().Get(), "name"), c.result)
        << "the object keeps the observer's name";
    bool told = false;
    // 562 is the message for a refused name; the accepted renames must not give it.
    for (const auto& message : TakeMessages()) told |= message.id == 562;
    EXPECT_EQ(told, c.refused) << c.name;
  }
}

// The import writes placement values and a last pose that disagree on purpose: the centre lies at
// x = 4, the pose at 5 6 7. The pose must win on screen, and the placement must still be stored.
TEST_F(LegacyImport, TheLastTransformationMatrixStandsAfterThePlacementIsWritten) {
  // The section's matrix is the body's last pose: the centre values written to the host model
  // after it must not pose the body again from its centre matrix.
  VhC3DMovableBody* car = AddBody("Car");
  const std::string path =
      WriteFile("pose.esd",
                "[Scene Settings]\r\nVERSION=2.1\r\n"
                "[MOVABLEBODY_1]\r\nName=Car\r\nCenterTranslationX=4\r\nCenterRotationZ=30\r\n"
                "ScaleX=200\r\nTransparency=0.4\r\n"
                "LastTransformationMatrix=0 1 0 0 -1 0 0 0 0 0 1 0 5 6 7 1 \r\n");
  ASSERT_EQ(Scene().ImportLegacyScene(path, true), 0);
  osg::Matrixd file_matrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
  // With row vectors the half turn about X acts before the file's matrix. It changes the sign of
  // the second and third rows, so -1 0 0 becomes 1 0 0 and 0 0 1 becomes 0 0 -1, and leaves the
  // translation 5 6 7 as it is.
  const osg::Matrixd expected = osg::Matrixd::rotate(osg::PI, osg::Vec3d(1, 0, 0)) * file_matrix;
  osg::Matrixd pose;
  car->GetMatrix(pose);
  ExpectMatrixNear(pose, expected, "the body shows the file's last pose");
  IModelObject* object = car->GetModelObject().Get();
  EXPECT_EQ(Text(object, "position"), "4 0 0") << "the placement is stored all the same";
  // ScaleX is in percent in the file and a factor in the attribute: 200 becomes 2.
  EXPECT_EQ(Text(object, "scale"), "2 1 1");
  // The section's other values are taken too.
  EXPECT_FLOAT_EQ(car->GetTransparency(), 0.4f);
  const std::vector<std::string> elements = kt::Split(Text(object, "last_transform_matrix"), ' ');
  ASSERT_EQ(elements.size(), 16u);
  osg::Matrixd stored;
  // The 16 numbers are stored row by row, so element 12 is row 3, column 0. An element that does
  // not parse becomes -99 and fails the comparison.
  for (int i = 0; i < 16; ++i) stored(i / 4, i % 4) = kt::ParseDouble(elements[i]).value_or(-99);
  ExpectMatrixNear(stored, expected, "the stored matrix is the one shown");

  // A later change by another writer still reaches the body through the event.
  scenorama::access::SetAttributeValue(object, "position",
                                       kt::com::Variant(kt::com::SafeArray::FromFloats({1, 2, 3})));
  // Shows that the protection of the pose ends with the import: the event of this write is taken
  // again.
  EXPECT_EQ(car->GetCenterTranslationX(), 1.0f);
  car->GetMatrix(pose);
  EXPECT_EQ(pose.getTrans(), osg::Vec3d(1, 2, 3)) << "posed again from its centre";
}

// Each bad value is dropped by itself, and the state from before the import or the default stays.
// One message lists them.
TEST_F(LegacyImport, NumbersOutOfRangeKeepTheDefaultsAndAreReported) {
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DObserver* free1 = Observers().GetFreeObserver1();
  VhC3DObserver* free2 = Observers().GetFreeObserver2();
  // The views and the car's matrix are recorded first, as the import has to leave exactly these.
  const osg::Matrixd free1_view = free1->GetViewMatrix();
  const osg::Matrixd free2_view = free2->GetViewMatrix();
  osg::Matrixd car_matrix;
  car->GetMatrix(car_matrix);
  // The values fail in different ways: too large for a float (1e39, 1e300), within a float but out
  // of range (3e38), a hexadecimal form, a number with letters after it, nan, inf, and a
  // quaternion of length zero, which stands for no rotation.
  const std::string path = WriteFile(
      "bad.esd",
      "[Scene Settings]\r\nVERSION=2.1\r\n"
      "LastPositionFreeObserver1=1e300 0 0\r\nLastOrientationFreeObserver1=1e300 0 0 1\r\n"
      "LastOrientationFreeObserver2=0 0 0 0\r\n"
      "[MOVABLEBODY_1]\r\nName=Car\r\nScaleX=1e39\r\nCenterRotationX=3e38\r\n"
      "Transparency=1e39\r\nCenterTranslationY=0x10\r\nCenterTranslationZ=0.5abc\r\n"
      "LastTransformationMatrix=1e300 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 \r\n"
      "[OBSERVER_1]\r\nName=Cam\r\nOffsetRotationX=nan\r\nOffsetTranslationZ=inf\r\n");
  TakeMessages();
  ASSERT_EQ(Scene().ImportLegacyScene(path, true), 0);
  EXPECT_EQ(car->GetScaleX(), 100.0f);
  EXPECT_EQ(car->GetCenterRotationX(), 0.0f);
  EXPECT_EQ(car->GetTransparency(), 0.0f);
  EXPECT_EQ(car->GetCenterTranslationY(), 0.0f);
  EXPECT_EQ(car->GetCenterTranslationZ(), 0.0f);
  osg::Matrixd car_after;
  car->GetMatrix(car_after);
  ExpectMatrixNear(car_after, car_matrix, "the car stays where it was");
  ExpectMatrixNear(free1->GetViewMatrix(), free1_view, "Free1");
  ExpectMatrixNear(free2->GetViewMatrix(), free2_view, "Free2");
  VhC3DObserver* cam = Observers().FindObserver("Cam");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->GetOffsetRotation(), osg::Vec3f(0, 0, 0));
  // 1.5 is the default distance in z, not zero, so it shows that the default was kept and not that
  // the value was read as 0.
  EXPECT_EQ(cam->GetOffsetTranslation(), osg::Vec3f(0, 0, 1.5f));
  // One message names every value that was not taken.
  std::string told;
  for (const auto& message : TakeMessages()) {
    // Each message adds one bar at its end, so the number of bars counted below is the number of
    // messages.
    if (message.id == 563) told += message.parameters.at(1) + "|";
  }
  for (const char* key :
       {"ScaleX", "CenterRotationX", "Transparency", "CenterTranslationY", "CenterTranslationZ",
        "LastTransformationMatrix", "LastPositionFreeObserver1", "LastOrientationFreeObserver1",
        "LastOrientationFreeObserver2", "OffsetRotationX"}) {
    EXPECT_NE(told.find(key), std::string::npos) << key << " in " << told;
  }
  EXPECT_EQ(std::count(told.begin(), told.end(), '|'), 1) << told;
  // Nothing that is not a finite number reaches the saved configuration.
  const std::string saved = TempPath("saved.xml");
  // Saves and reads the whole file back, so that attributes not checked one by one above are
  // covered as well.
  ASSERT_TRUE(Scene().SaveModelToFile(saved));
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}

TEST_F(LegacyImport, AConfigurationsValuesOutOfRangeKeepTheDefaultsAndAreReported) {
  // A scene configuration (from elsewhere, or saved by an older version) with values that are no
  // finite numbers or lie out of range: the objects keep their defaults, one message tells.
  const auto attribute = [](const char* name, const char* type, const char* value) {
    return std::string("<Attribute name=\"") + name + "\" type=\"" + type + "\">" + value +
           "</Attribute>";
  };
  // Mixes numbers that are not finite with finite ones out of range, such as 1e30 in the
  // translation of the last matrix. The second object has the id and name of the free observer, so
  // its values go to that one.
  const std::string path = WriteFile(
      "bad.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n"
      "<Object type=\"7\">" +
          attribute("internal_id", "string", "car") + attribute("name", "string", "Car") +
          attribute("object_type", "int", "7") + attribute("file_path", "string", "") +
          attribute("position", "floatTupel3", "nan 0 0") +
          attribute("scale", "floatTupel3", "1e38 1 1") +
          attribute("rotation", "floatTupel3", "3e38 0 0") +
          attribute("transparency", "float", "inf") +
          attribute("last_transform_matrix", "floatList", "1 0 0 0 0 1 0 0 0 0 1 0 1e30 0 0 1") +
          "</Object>\n<Object type=\"9\">" + attribute("internal_id", "string", "Free1") +
          attribute("name", "string", "Free1") + attribute("object_type", "int", "9") +
          attribute("position", "floatTupel3", "-inf 0 0") +
          attribute("orientation", "floatTupel3", "-nan 0 0") +
          "</Object>\n</SceneConfiguration>\n");
  TakeMessages();
  document_.reset();
  ASSERT_TRUE(Scene().BuildFromModel(path, false));
  VhC3DMovableBody* car = Bodies().FindBodyByName("Car");
  ASSERT_NE(car, nullptr);
  // The scene was built from nothing but this file, so what is seen here are the defaults of a new
  // body.
  EXPECT_EQ(car->GetScaleX(), 100.0f);
  EXPECT_EQ(car->GetCenterRotationX(), 0.0f);
  EXPECT_EQ(car->GetCenterTranslationX(), 0.0f);
  osg::Matrixd matrix;
  car->GetMatrix(matrix);
  // The free observer needs the same check as the body: a view matrix with a nan would leave its
  // camera without a usable picture.
  const osg::Matrixd view = Observers().GetFreeObserver1()->GetViewMatrix();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(std::isfinite(matrix(r, c)));
      EXPECT_TRUE(std::isfinite(view(r, c)));
    }
  }
  std::string told;
  int messages = 0;
  for (const auto& message : TakeMessages()) {
    if (message.id != 563) continue;
    ++messages;
    told = message.parameters.at(1);
  }
  // The values of both objects, the body and the observer, go into the same message.
  EXPECT_EQ(messages, 1);
  // An entry is the object's name followed by the attribute in quotes, so the two "position"
  // entries can be told apart.
  for (const char* entry :
       {"Car \"position\"", "Car \"scale\"", "Car \"rotation\"", "Car \"last_transform_matrix\"",
        "Free1 \"position\"", "Free1 \"orientation\""}) {
    EXPECT_NE(told.find(entry), std::string::npos) << entry << " in " << told;
  }
}

// The file holds the orientation as a quaternion, the attribute as three angles. The test checks
// the conversion by itself first and then the whole way through import, save and reload, so a
// failure shows which part is at fault.
TEST_F(LegacyImport, FreeObserverOrientationsComeBackAfterSaveAndReload) {
  // Quaternions (x, y, z, w) of the legacy file: the identity, quarter turns about each axis,
  // a turn that looks straight down, and two general ones.
  const double h = std::sqrt(0.5);
  // The last two are not quite of unit length: for 0.2 -0.3 0.1 0.92 the squares add up to 0.9864.
  // They are therefore divided by their length before the comparison.
  const double cases[][4] = {{0, 0, 0, 1},         {h, 0, 0, h},         {0, h, 0, h},
                             {0, 0, h, h},         {0.5, 0.5, 0.5, 0.5}, {0.2, -0.3, 0.1, 0.92},
                             {-0.6, 0.1, 0.7, 0.3}};
  for (const auto& q : cases) {
    // 17 significant digits bring a double back unchanged from text, so the import starts from the
    // same numbers as the direct check.
    const std::string quaternion = kt::Format("%.17g %.17g %.17g %.17g", q[0], q[1], q[2], q[3]);
    SCOPED_TRACE(quaternion);
    // The angles of the attribute turn back into the same rotation.
    const osg::Quat orientation =
        osg::Quat(q[0], q[1], q[2], q[3]) / osg::Quat(q[0], q[1], q[2], q[3]).length();
    // The angles are narrowed to float on the way back, since OrientationFromAngles takes floats;
    // the tolerance of 1e-5 allows for it.
    const osg::Vec3d angles = VhC3DObserver::AnglesFromOrientation(orientation);
    const osg::Quat back = VhC3DObserver::OrientationFromAngles(static_cast<float>(angles.x()),
                                                                static_cast<float>(angles.y()),
                                                                static_cast<float>(angles.z()));
    // Rotation matrices are compared, not quaternions, because q and -q are the same rotation and
    // the way back may give either.
    ExpectMatrixNear(osg::Matrixd::rotate(back), osg::Matrixd::rotate(orientation), "rule", 1e-5);

    // Import, save, and build the saved configuration in a new document: the same camera.
    document_.reset();
    const std::string path =
        WriteFile("free.esd",
                  "[Scene Settings]\r\nVERSION=2.1\r\nLastPositionFreeObserver1=1 2 "
                  "3\r\nLastOrientationFreeObserver1=" +
                      quaternion + "\r\n");
    ASSERT_EQ(Scene().ImportLegacyScene(path, true), 0);
    // A copy, which outlives the document that is reset before the reload.
    const osg::Matrixd imported = Observers().GetFreeObserver1()->GetViewMatrix();
    const std::string saved = TempPath("free.xml");
    ASSERT_TRUE(Scene().SaveModelToFile(saved));
    // Without a new document the camera of the import could still be there and would make the
    // reload look right.
    document_.reset();
    ASSERT_TRUE(Scene().BuildFromModel(saved, false));
    ExpectMatrixNear(Observers().GetFreeObserver1()->GetViewMatrix(), imported, "reloaded", 1e-4);
  }
}

}  // namespace
}  // namespace scenorama::scene::testing
