// The ISA import into a scene: static bodies below the collection or their parents, placed by
// their VRML transforms, in files with LF and CR LF line ends; the refusals and their messages.
#include <algorithm>

#include "scenorama/automation/host_model.h"
#include "scenorama/scene/isa_importer.h"
#include "model3_support.h"

namespace scenorama::scene::testing {
namespace {

// A site with a house (a sign model), a door inside it, a car (movable by its name) and a lamp
// inside the car.
const char* const kSite[] = {
    "#VRML V2.0 utf8",
    "DEF World$1_object_site_ Group {",
    "  children [",
    "    DEF House Transform {",
    "      _object_name_ \"House\"",
    "      info \"_params_ _url_=%Customer_Objects%\\sign.wrl\"",
    "      translation 4 1 -2",
    "      rotation 0.3 1 0.2 1.1",
    "      scale 2 2 2",
    "      center 0 1 0",
    "      children [",
    "        DEF Door Transform {",
    "          _object_name_ \"Door\"",
    "          translation 1 0 0",
    "        }",
    "      ]",
    "    }",
    "    DEF Car Transform {",
    "      _object_name_ \"car_MOV1\"",
    "      children [",
    "        DEF Lamp Transform {",
    "          _object_name_ \"MOV_lamp\"",
    "        }",
    "      ]",
    "    }",
    "  ]",
    "}",
};

class IsaImportTest : public Model3Test {
 protected:
  std::string Fixture(const std::string& name, const char* line_end) {
    std::string text;
    for (const char* line : kSite) text += std::string(line) + line_end;
    return WriteFile(name, text);
  }
  int Import(const std::string& path) {
    VhCIsaImporter importer(Document());
    return importer.Import(path, &Statics(), Scene().GetMovableBodiesGroup(0));
  }
  static bool Has(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
};

TEST_F(IsaImportTest, StaticBodiesInPlaceFromLfAndCrLfFiles) {
  for (const char* line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    scene_.reset();
    (void)Scene();
    TakeMessageIds();
    ASSERT_EQ(Import(Fixture("site.wrl", line_end)), 1);
    const auto ids = TakeMessageIds();
    EXPECT_TRUE(Has(ids, 21));
    EXPECT_TRUE(Has(ids, 18));
    EXPECT_FALSE(Has(ids, 31));
    EXPECT_TRUE(GetIsaSceneObjects().empty()) << "the records go with the import";

    auto* house = dynamic_cast<VhC3DStaticBody*>(Statics().FindObjectByName("House"));
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->GetParent(), &Statics());
    EXPECT_GT(house->GetModelNode()->asGroup()->getNumChildren(), 0u) << "the sign model";
    auto* door = dynamic_cast<VhC3DStaticBody*>(house->FindObjectByName("Door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetParent(), house);
    // "MOV_lamp" is static ("MOV" before the first "_"); its parent, the car, is movable.
    auto* lamp = Statics().FindObjectByName("MOV_lamp");
    ASSERT_NE(lamp, nullptr);

    // The house shows a model point where the VRML transform puts it, in the scene's Z-up frame.
    VhTIsaSceneObject record;
    record.translationPresent = record.rotationPresent = record.scalePresent =
        record.centerPresent = 1;
    record.translation = {4, 1, -2};
    record.rotation = {0.3f, 1, 0.2f, 1.1f};
    record.scale = {2, 2, 2};
    record.center = {0, 1, 0};
    const osg::Matrixd vrml = ComposeVrmlTransform(BuildIsaTransformParts(record));
    const osg::Matrixd to_scene = Statics().GetAxisTransform()->getMatrix();
    for (const osg::Vec3d& p : {osg::Vec3d(0, 0, 0), osg::Vec3d(1, 2, 3), osg::Vec3d(-1, 0, 5)}) {
      EXPECT_TRUE(Near(p * WorldMatrix(house->GetOuterTransform()), p * vrml * to_scene, 1e-3));
    }
    // Its attributes are in scene coordinates and rebuild the same place.
    EXPECT_EQ(hostmodel::GetValueText(
                  hostmodel::RequireAttribute(house->GetModelObject().Get(), "position").Get()),
              "4 2 1");
    const osg::Matrixd built = house->GetCenterMatrix();
    house->SetPositionX(4.0f);
    EXPECT_TRUE(NearMatrix(house->GetCenterMatrix(), built));
    EXPECT_TRUE(Near(osg::Vec3d(0, 0, 0) * WorldMatrix(door->GetOuterTransform()),
                     osg::Vec3d(1, 0, 0) * vrml * to_scene, 1e-3));
  }
}

TEST_F(IsaImportTest, RefusalsAndTheirMessages) {
  (void)Scene();
  struct Case {
    const char* what;
    std::string path;
    bool collection;
    std::vector<std::int32_t> messages;
  };
  const std::string no_site = WriteFile("nosite.wrl", "#VRML V2.0 utf8\n  DEF W$1_object_site_ {\n"
                                                      "_object_name_ \"A\"\n}\n");
  const Case cases[] = {
      {"missing file", TempPath("missing.wrl"), true, {31, 21, 20, 18}},
      {"no object site", no_site, true, {31, 21, 18}},
      {"no collection", Fixture("site.wrl", "\n"), false, {21, 16, 18}},
  };
  for (const Case& c : cases) {
    TakeMessageIds();
    VhCIsaImporter importer(Document());
    const int result =
        importer.Import(c.path, c.collection ? &Statics() : nullptr, Scene().GetMovableBodiesGroup(0));
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(TakeMessageIds(), c.messages) << c.what;
    EXPECT_EQ(Statics().GetChildCount(), 0) << c.what;
    EXPECT_TRUE(GetIsaSceneObjects().empty()) << c.what;
  }
}

TEST_F(IsaImportTest, UnknownParentsGoUnderTheCollection) {
  (void)Scene();
  const std::string path = WriteFile(
      "orphan.wrl", "DEF W$1_object_site_ {\n_object_name_ \"car_MOV2\"\n{\n"
                    "_object_name_ \"Wheel\"\n}\n}\n_object_name_ \"Tree\"\n");
  TakeMessages();
  ASSERT_EQ(Import(path), 1);
  bool warned = false;
  for (const auto& message : TakeMessages()) warned |= message.id == 12;
  EXPECT_TRUE(warned) << "the movable parent was not built: warning 12";
  auto* wheel = Statics().FindObjectByName("Wheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->GetParent(), &Statics());
  EXPECT_NE(Statics().FindObjectByName("Tree"), nullptr);
}

TEST_F(IsaImportTest, TheSceneImportsThroughItsPort) {
  (void)Scene();
  EXPECT_TRUE(Scene().ImportIsaScene(Fixture("site.wrl", "\n")));
  EXPECT_NE(Statics().FindObjectByName("House"), nullptr);
  EXPECT_FALSE(Scene().ImportIsaScene(TempPath("missing.wrl")));
}

TEST(IsaTransforms, AxisAngleQuaternions) {
  osg::Quat q(0, 0, 2, 1.0);  // axis (0, 0, 2): after normalisation another angle
  AxisAngleToQuat(q);
  EXPECT_NEAR(q.length(), 1.0, 1e-12);
  double angle = 0;
  osg::Vec3d axis;
  q.getRotate(angle, axis);
  EXPECT_GT(std::fabs(angle - 1.0), 0.1);
  osg::Quat unit(0, 0, 1, 1.0);
  AxisAngleToQuat(unit);
  unit.getRotate(angle, axis);
  EXPECT_NEAR(angle, 1.0, 1e-9);
  osg::Quat zero(0, 0, 0, 3.14159265358979);
  AxisAngleToQuat(zero);
  EXPECT_TRUE(zero.zeroRotation() || std::isfinite(zero.w()));
  osg::Quat none(0, 0, 0, 0);
  AxisAngleToQuat(none);
  EXPECT_TRUE(std::isfinite(none.x()) && std::isfinite(none.w()));
}

}  // namespace
}  // namespace scenorama::scene::testing
