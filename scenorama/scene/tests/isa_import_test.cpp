// The ISA import into a scene: static bodies below the collection or their parents, placed by
// their VRML transforms, in files with LF and CR LF line ends; the refusals and their messages.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "kt/base/interrupt.h"
#include "model3_support.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/isa_importer.h"
#include "scenorama/scene/scene.h"
#include "scenorama/shell/document.h"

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

// Runs the importer directly on a scene without the scene factory, so a movable record gives no
// body here. The tests that need movable bodies use IsaSceneDocumentTest further down.
class IsaImportTest : public Model3Test {
 protected:
  // Joins the lines of kSite with the given line end, the last line included, and returns the path
  // of the written file. The content is the same for both line ends, so a difference in the import
  // can come from the line ends alone.
  std::string Fixture(const std::string& name, const char* line_end) {
    std::string text;
    for (const char* line : kSite) text += std::string(line) + line_end;
    return WriteFile(name, text);
  }
  // Calls the importer as the scene would: the static bodies are the collection to build into,
  // group 0 is the movable group. The result is 1 when the import ran through and 0 when it was
  // refused; a 1 does not say that something was built, see RefusalsAndTheirMessages.
  int Import(const std::string& path) {
    VhCIsaImporter importer(Document());
    return importer.Import(path, &Statics(), Scene().GetMovableBodiesGroup(0));
  }
  static bool Has(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
};

// Imports the same site twice, once per line end, and follows one house from its VRML fields to
// its place in the scene and to its stored attributes.
TEST_F(IsaImportTest, StaticBodiesInPlaceFromLfAndCrLfFiles) {
  for (const char* line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    // The second pass needs a scene of its own: with the first one kept, the House of the LF pass
    // would be found and hide a failed CR LF import.
    scene_.reset();
    (void)Scene();
    // Drops what was reported up to here, so that the ids taken after the import are those of the
    // import.
    TakeMessageIds();
    ASSERT_EQ(Import(Fixture("site.wrl", line_end)), 1);
    const auto ids = TakeMessageIds();
    EXPECT_TRUE(Has(ids, 21));
    EXPECT_TRUE(Has(ids, 18));
    // 31 is the error for a file without an object site; this file has one.
    EXPECT_FALSE(Has(ids, 31));
    EXPECT_TRUE(GetIsaSceneObjects().empty()) << "the records go with the import";

    auto* house = dynamic_cast<VhC3DStaticBody*>(Statics().FindObjectByName("House"));
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->GetParent(), &Statics());
    // The url of the House record names sign.wrl below %Customer_Objects%. A child under the model
    // node shows that the variable was replaced, the backslash was understood and the file was
    // loaded.
    EXPECT_GT(house->GetModelNode()->asGroup()->getNumChildren(), 0u) << "the sign model";
    // The search starts at the house, not at the collection, so a door that was hung beside the
    // house is not found.
    auto* door = dynamic_cast<VhC3DStaticBody*>(house->FindObjectByName("Door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetParent(), house);
    // "MOV_lamp" is static ("MOV" before the first "_"); its parent, the car, is movable.
    auto* lamp = Statics().FindObjectByName("MOV_lamp");
    // The search over the static bodies finds the lamp although its record stands inside the car,
    // which gives no static body.
    ASSERT_NE(lamp, nullptr);

    // The house shows a model point where the VRML transform puts it, in the scene's Z-up frame.
    VhTIsaSceneObject record;
    // Repeats the fields of the House record in kSite by hand; the two must be changed together.
    // The flags mark the fields as given, and the rotation is the axis followed by the angle in
    // radians.
    record.translationPresent = record.rotationPresent = record.scalePresent =
        record.centerPresent = 1;
    record.translation = {4, 1, -2};
    record.rotation = {0.3f, 1, 0.2f, 1.1f};
    record.scale = {2, 2, 2};
    record.center = {0, 1, 0};
    const osg::Matrixd vrml = ComposeVrmlTransform(BuildIsaTransformParts(record));
    // OSG multiplies row vectors from the left, so in p * vrml * to_scene the VRML transform acts
    // first and the turn from Y-up to Z-up second. Swapped, the house would be turned about the
    // wrong axes.
    const osg::Matrixd to_scene = Statics().GetAxisTransform()->getMatrix();
    // The origin shows a wrong translation or centre, the two other points a wrong rotation or
    // scale.
    for (const osg::Vec3d& p : {osg::Vec3d(0, 0, 0), osg::Vec3d(1, 2, 3), osg::Vec3d(-1, 0, 5)}) {
      EXPECT_TRUE(Near(p * WorldMatrix(house->GetOuterTransform()), p * vrml * to_scene, 1e-3));
    }
    // Its attributes are in scene coordinates and rebuild the same place.
    EXPECT_EQ(
        scenorama::access::GetValueText(
            scenorama::access::RequireAttribute(house->GetModelObject().Get(), "position").Get()),
        "4 2 1");
    // The x position is 4 already, so writing it again must change nothing. If the matrix built by
    // the import and the one made from the separate attributes followed different rules, the house
    // would jump at this first edit.
    const osg::Matrixd built = house->GetCenterMatrix();
    house->SetPositionX(4.0f);
    EXPECT_TRUE(NearMatrix(house->GetCenterMatrix(), built));
    // The door's translation is 1 0 0 within the house, so its origin must lie where the house's
    // own transform takes the point (1, 0, 0), with the scale and rotation of the house included.
    EXPECT_TRUE(Near(osg::Vec3d(0, 0, 0) * WorldMatrix(door->GetOuterTransform()),
                     osg::Vec3d(1, 0, 0) * vrml * to_scene, 1e-3));
  }
}

// Each case compares the whole list of message ids, order included, so an added, missing or moved
// message fails it. The result and the messages are separate: the file without a site reports
// error 31 and still returns 1.
TEST_F(IsaImportTest, RefusalsAndTheirMessages) {
  (void)Scene();
  // One import with its expected outcome. With collection false the importer gets a null
  // collection, and result is what Import returns.
  struct Case {
    const char* what;
    std::string path;
    bool collection;
    std::vector<std::int32_t> messages;
    int result;
  };
  // The DEF line is indented by two spaces here, whereas the files of this test that do have a
  // site start it in the first column. The record below it must not be built.
  const std::string no_site = WriteFile("nosite.wrl", "#VRML V2.0 utf8\n  DEF W$1_object_site_ {\n"
                                                      "_object_name_ \"A\"\n}\n");
  // A file without an object site holds nothing to build: error 31, and the import ran through.
  const Case cases[] = {
      {"missing file", TempPath("missing.wrl"), true, {31, 21, 20, 18}, 0},
      {"no object site", no_site, true, {31, 21, 18}, 1},
      {"no collection", Fixture("site.wrl", "\n"), false, {21, 16, 18}, 0},
  };
  for (const Case& c : cases) {
    // Empties the list before each case; ids left from the case before would break the exact
    // comparison below.
    TakeMessageIds();
    VhCIsaImporter importer(Document());
    const int result =
        importer.Import(c.path, c.collection ? &Statics() : nullptr, Scene().GetMovableBodiesGroup(0));
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(TakeMessageIds(), c.messages) << c.what;
    // Holds for each case, also for the one that returns 1. The cases share one scene, so a body
    // built by an earlier case would show in the later ones too.
    EXPECT_EQ(Statics().GetChildCount(), 0) << c.what;
    // The records are reached without an importer or a scene. Any left by a refused import would
    // still be there when the next one starts.
    EXPECT_TRUE(GetIsaSceneObjects().empty()) << c.what;
  }
}

// An object whose parent has no body must not be lost: it is hung below the collection and a
// warning is given.
TEST_F(IsaImportTest, UnknownParentsGoUnderTheCollection) {
  (void)Scene();
  // The site itself carries the name "car_MOV2" and is thus a movable record, which has no body in
  // this fixture. "Wheel" stands in bare braces inside it, and "Tree" follows after the closing
  // brace of the site; both must still become bodies.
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
  // The wheel is a direct child of the collection, not a child of a placeholder for the car.
  EXPECT_EQ(wheel->GetParent(), &Statics());
  EXPECT_NE(Statics().FindObjectByName("Tree"), nullptr);
}

// ImportIsaScene supplies the collection and the movable group itself and answers with a bool:
// true for the good site, false for the missing file, for which the importer returns 0.
TEST_F(IsaImportTest, TheSceneImportsThroughItsPort) {
  (void)Scene();
  EXPECT_TRUE(Scene().ImportIsaScene(Fixture("site.wrl", "\n")));
  EXPECT_NE(Statics().FindObjectByName("House"), nullptr);
  EXPECT_FALSE(Scene().ImportIsaScene(TempPath("missing.wrl")));
}

// A site whose objects are nested `depth` levels, each inside the one before.
std::string NestedSite(int depth) {
  std::string text = "DEF W$1_object_site_ Group {\n";
  // The names count from the outside in, from N1 to N followed by the depth, so a name tells the
  // level of its object.
  for (int i = 1; i <= depth; ++i) {
    text += "Transform {\n_object_name_ \"N" + std::to_string(i) + "\"\ntranslation 0 1 0\n";
  }
  // One closing brace more than there are levels, for the Group of the site: a depth of 3 opens
  // four braces and closes four.
  for (int i = 0; i <= depth; ++i) text += "}\n";
  return text;
}

// Objects down to level 256 are built and deeper ones are left out with message 564. The scene
// graph is walked by recursion, one step per level, which is why the depth must be bounded at the
// import.
TEST_F(IsaImportTest, NestingBeyondTheLimitIsLeftOutAndTheSceneStaysUsable) {
  // 25 000 levels overflowed the stack in the next bounding sphere of the scene graph.
  const struct {
    // The cases stand on both sides of the limit: 256 is built whole, 257 loses one object, and
    // 25000 still gives 256.
    int depth;
    int built;
  } cases[] = {{3, 3}, {256, 256}, {257, 256}, {25000, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    scene_.reset();
    (void)Scene();
    TakeMessageIds();
    ASSERT_EQ(Import(WriteFile("nested.wrl", NestedSite(c.depth))), 1);
    std::vector<VhCKinetraAbstractNavigatorObject*> bodies;
    // Collects the bodies of every level in one flat list. As each level holds one object, its
    // size is the depth that was built.
    Statics().CollectDescendants(bodies);
    EXPECT_EQ(static_cast<int>(bodies.size()), c.built);
    const auto ids = TakeMessageIds();
    // The message must come exactly when something was left out: not at 256 of 256, but at 256 of
    // 257.
    EXPECT_EQ(Has(ids, 564), c.depth > c.built) << "the objects left out are told";
    // Asking for the bound makes OSG visit the whole tree, the walk that a tree of unbounded depth
    // does not survive.
    const osg::BoundingSphere bound = Scene().GetRootNode()->getBound();
    EXPECT_TRUE(std::isfinite(bound.radius()));
    if (c.built > 0) {
      // What is kept is the outer part of the nesting: for 25000 levels N1 and N256 must both be
      // there.
      auto* deepest = Statics().FindObjectByName("N" + std::to_string(c.built));
      ASSERT_NE(deepest, nullptr);
      EXPECT_NE(Statics().FindObjectByName("N1"), nullptr);
    }
  }
}

// A value out of range is dropped for that field alone. The body is still built, its other fields
// are taken, and one message names all the dropped values of the file.
TEST_F(IsaImportTest, ValuesOutOfRangeKeepTheDefaultsAndAreTold) {
  (void)Scene();
  // 1e38 and 3e38 still fit into a float, whose largest value is about 3.4e38, so a check for
  // overflow alone would let them pass; 1e39 does not fit, and nan is no number at all.
  const std::string path =
      WriteFile("bad.wrl",
                "DEF W$1_object_site_ Group {\n"
                "Transform {\n_object_name_ \"Huge\"\nscale 1e38 1 1\ntranslation 1 2 3\n}\n"
                "Transform {\n_object_name_ \"Spun\"\nrotation 0 1 0 3e38\ncenter 0 nan 0\n}\n"
                "Transform {\n_object_name_ \"Far\"\ntranslation 1e39 0 0\n}\n"
                "}\n");
  TakeMessages();
  ASSERT_EQ(Import(path), 1);
  int told = 0;
  for (const auto& message : TakeMessages()) {
    // The import gives other messages as well; this loop looks at those for dropped values and
    // counts them.
    if (message.id != 563) continue;
    ++told;
    EXPECT_NE(message.parameters.at(1).find("Huge scale"), std::string::npos);
    EXPECT_NE(message.parameters.at(1).find("Spun rotation"), std::string::npos);
    EXPECT_NE(message.parameters.at(1).find("Spun center"), std::string::npos);
    EXPECT_NE(message.parameters.at(1).find("Far translation"), std::string::npos);
  }
  EXPECT_EQ(told, 1) << "one message for the file";
  for (const char* name : {"Huge", "Spun", "Far"}) {
    auto* body = dynamic_cast<VhC3DStaticBody*>(Statics().FindObjectByName(name));
    ASSERT_NE(body, nullptr) << name;
    // The world matrix takes in everything above the body, so a bad number from a parent would
    // show here too. One nan in a matrix spreads into each product made with it.
    const osg::Matrixd m = WorldMatrix(body->GetOuterTransform());
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(m(r, k))) << name;
    }
    // The stored attributes are checked apart from the matrix, because they are what a save writes
    // out, and a good matrix does not prove good attributes.
    for (const char* attribute : {"position", "rotation", "scale", "center", "scale_orient"}) {
      const std::string text = scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(body->GetModelObject().Get(), attribute).Get());
      EXPECT_EQ(text.find("nan"), std::string::npos) << name << " " << attribute << " " << text;
      EXPECT_EQ(text.find("inf"), std::string::npos) << name << " " << attribute << " " << text;
    }
  }
  // The good field of a record with a bad one is taken.
  auto* huge = dynamic_cast<VhC3DStaticBody*>(Statics().FindObjectByName("Huge"));
  // The translation 1 2 3 is Y-up; in the Z-up scene (x, y, z) becomes (x, -z, y), hence 1 -3 2.
  EXPECT_EQ(
      scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(huge->GetModelObject().Get(), "position").Get()),
      "1 -3 2");
  // The getter works in percent: 100 is the default scale of 1.
  EXPECT_EQ(huge->GetScaleX(), 100.0f);
}

// The ISA import in a scene document (the scene factory installed), so that movable records
// become movable bodies, and a save and a rebuild of the same document's scene.
class IsaSceneDocumentTest : public Model3Test {
 protected:
  // The factory is installed after the base fixture is ready and before a test asks for a
  // document, so that the document gets its scene from it.
  void SetUp() override {
    Model3Test::SetUp();
    InstallSceneFactory();
  }
  // The document goes first, while the factory and the base fixture that its scene may lean on are
  // still there. The empty factory then keeps the installation from reaching tests that follow.
  void TearDown() override {
    document_.reset();
    scenorama::shell::SetSceneFactory({});
    Model3Test::TearDown();
  }
  // Looks the scene up anew on each call, so after document_.reset() it gives the scene of the new
  // document. Pointers taken from the earlier scene must not be used then. The result is
  // dereferenced unchecked: the document must have a scene.
  VhCScene3D& DocumentScene() { return *VhCScene3D::FromDocument(Document()); }
};

// The link from child to parent is checked as a pointer, as a stored attribute and again after a
// reload, since a reload has the stored attribute alone to go by.
TEST_F(IsaSceneDocumentTest, AStaticChildOfAMovableRecordKeepsItsParentAfterSaveAndReload) {
  const std::string path = WriteFile("movable.wrl",
                                     "DEF W$1_object_site_ Group {\n"
                                     "Transform {\n_object_name_ \"car_MOV1\"\n"
                                     "  children [\n  Transform {\n  _object_name_ \"Lamp\"\n"
                                     "  translation 0 1 0\n  }\n  ]\n}\n}\n");
  ASSERT_TRUE(DocumentScene().ImportIsaScene(path));
  VhC3DBody* car = DocumentScene().FindMovableBody("car_MOV1");
  ASSERT_NE(car, nullptr);
  VhCKinetraAbstractNavigatorObject* lamp = car->FindObjectByName("Lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->GetParent(), car);
  EXPECT_EQ(scenorama::access::GetValueText(scenorama::access::RequireAttribute(
                                                lamp->GetModelObject().Get(), "parent_object_id")
                                                .Get()),
            car->GetId());
  // The ids are copied as strings, because car and lamp go with the document that is reset below.
  const std::string car_id = car->GetId();
  const std::string lamp_id = lamp->GetId();
  const std::string saved = TempPath("saved.xml");
  ASSERT_TRUE(DocumentScene().SaveModelToFile(saved));

  document_.reset();
  ASSERT_TRUE(DocumentScene().BuildFromModel(saved, false));
  VhC3DBody* rebuilt_car = DocumentScene().FindMovableBody("car_MOV1");
  ASSERT_NE(rebuilt_car, nullptr);
  EXPECT_EQ(rebuilt_car->GetId(), car_id);
  // The lookup goes by id below the car, so a new lamp of the same name with another id would not
  // do.
  VhCKinetraAbstractNavigatorObject* rebuilt_lamp = rebuilt_car->FindObjectById(lamp_id);
  ASSERT_NE(rebuilt_lamp, nullptr) << "the lamp hangs below the car again";
  EXPECT_EQ(rebuilt_lamp->GetParent(), rebuilt_car);
  // Guards against the other outcome, in which the lamp comes back as a child of the static
  // bodies.
  EXPECT_EQ(DocumentScene().GetStaticBodies()->FindObjectById(lamp_id), nullptr);
}

// Two unreadable models, reached by both ways into the scene. Each must end in message 565 with
// its reason, and the body must exist all the same.
TEST_F(IsaSceneDocumentTest, ModelsThatCannotBeReadGiveTheirMessageAndAnEmptyModel) {
  // A FIFO blocks whoever opens it for reading: a model path naming one hung the program.
  const std::string pipe = TempPath("pipe.wrl");
  // No writer ever opens this FIFO, so a reader that opened it would wait without end and the test
  // would hang rather than fail.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // An accessor of 200 000 000 points over 576 floats crashed the installed COLLADA reader.
  std::string floats;
  for (int i = 0; i < 576; ++i) floats += "0 ";
  // With a stride of 3 the 576 floats hold 192 points; the accessor claims 200 000 000, that is
  // 600 000 000 floats. The count has to be compared with the array before the file is handed to
  // the reader.
  const std::string corrupt = WriteFile(
      "corrupt.dae",
      "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_geometries><geometry "
      "id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"576\">" +
          floats +
          "</float_array><technique_common><accessor source=\"#pa\" count=\"200000000\" "
          "stride=\"3\"/></technique_common></source></mesh></geometry></library_geometries>"
          "</COLLADA>");
  const std::string isa = WriteFile("pipe_site.wrl",
                                    "DEF W$1_object_site_ Group {\n_object_name_ \"Piped\"\n"
                                    "info \"_params_ _url_=" +
                                        pipe + "\"\n}\n");
  TakeMessages();
  ASSERT_TRUE(DocumentScene().ImportIsaScene(isa));
  auto* piped =
      dynamic_cast<VhC3DStaticBody*>(DocumentScene().GetStaticBodies()->FindObjectByName("Piped"));
  ASSERT_NE(piped, nullptr);
  // The body keeps its model node, but the node is empty.
  EXPECT_EQ(piped->GetModelNode()->asGroup()->getNumChildren(), 0u);
  // A FIFO is no model file: told with the reason, not as a file that was not found.
  bool told_pipe = false;
  for (const auto& message : TakeMessages()) {
    told_pipe |= message.id == 565 && message.parameters.at(0) == pipe &&
                 message.parameters.at(1).find("named pipe") != std::string::npos;
  }
  EXPECT_TRUE(told_pipe) << "565 with the reason for the FIFO";

  // The same through a scene configuration: a static body of the FIFO, a movable body of the
  // corrupt COLLADA file.
  const std::string scene = WriteFile(
      "models.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n"
      "<Object type=\"6\"><Attribute name=\"internal_id\" type=\"string\">s</Attribute>"
      "<Attribute name=\"name\" type=\"string\">Static</Attribute>"
      "<Attribute name=\"object_type\" type=\"int\">6</Attribute>"
      "<Attribute name=\"file_path\" type=\"string\">" +
          pipe +
          "</Attribute></Object>\n"
          "<Object type=\"7\"><Attribute name=\"internal_id\" type=\"string\">m</Attribute>"
          "<Attribute name=\"name\" type=\"string\">Movable</Attribute>"
          "<Attribute name=\"object_type\" type=\"int\">7</Attribute>"
          "<Attribute name=\"file_path\" type=\"string\">" +
          corrupt +
          "</Attribute></Object>\n"
          "</SceneConfiguration>\n");
  document_.reset();
  // The build succeeds although neither model can be read; the failures are told by messages only.
  ASSERT_TRUE(DocumentScene().BuildFromModel(scene, false));
  std::vector<std::string> told;
  for (const auto& message : TakeMessages()) {
    // 528 is collected as well, so that a model reported under it instead of 565 shows up in the
    // list and fails the checks on the text below.
    if (message.id == 528 || message.id == 565) {
      told.push_back(std::to_string(message.id) + " " + message.parameters.at(0) + " " +
                     message.parameters.at(1));
    }
  }
  ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
  std::sort(told.begin(), told.end());
  // The sorted order depends on the two paths, so the entry of the corrupt file is looked up.
  // rfind(text, 0) == 0 means "starts with". If neither entry matches, the index is 1 and the next
  // check fails and prints the entry.
  const std::size_t corrupt_at = told[0].rfind("565 " + corrupt, 0) == 0 ? 0 : 1;
  EXPECT_EQ(told[corrupt_at].rfind("565 " + corrupt, 0), 0u) << told[corrupt_at];
  EXPECT_NE(told[corrupt_at].find("beyond the 576 values of its array"), std::string::npos)
      << told[corrupt_at];
  const std::string& piped_told = told[1 - corrupt_at];
  EXPECT_EQ(piped_told.rfind("565 " + pipe + " ", 0), 0u) << piped_told;
  EXPECT_NE(piped_told.find("named pipe"), std::string::npos) << piped_told;
  ASSERT_NE(DocumentScene().GetStaticBodies()->FindObjectById("s"), nullptr);
  VhC3DBody* movable = DocumentScene().FindMovableBody("Movable");
  ASSERT_NE(movable, nullptr);
}

TEST_F(IsaSceneDocumentTest, AModelWhoseAttributeBlockTheSceneRefusesLeavesNoBodyBehind) {
  // A "scale" of "abc" in the model's extra data: the data model does not take the block, and
  // the body's constructor failed after its parent had taken it; the freed body stayed in the
  // tree and the next walk over the static bodies (a render mode change, the scene's end)
  // crashed.
  const std::string refused = WriteFile(
      "refused.wrl",
      "#VRML V2.0 utf8\nWorldInfo { info [ \"<vhattr:Attribute name=\\\"scale\\\" "
      "type=\\\"floatTupel3\\\"><vhattr:value>abc</vhattr:value></vhattr:Attribute>\" ] }\n"
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
      "coordIndex [ 0 1 2 -1 ] } }\n");
  // The same triangle as in the refused model but without the attribute block, so the block is the
  // one difference in content.
  const std::string good = WriteFile("good.wrl",
                                     "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord "
                                     "Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex "
                                     "[ 0 1 2 -1 ] } }\n");
  // The id serves as the object's name too, so the later checks can look for the same word in the
  // tree and in the message.
  const auto body = [](const std::string& id, const std::string& file) {
    return "<Object type=\"6\"><Attribute name=\"internal_id\" type=\"string\">" + id +
           "</Attribute><Attribute name=\"name\" type=\"string\">" + id +
           "</Attribute><Attribute name=\"object_type\" type=\"int\">6</Attribute>"
           "<Attribute name=\"file_path\" type=\"string\">" +
           file + "</Attribute></Object>\n";
  };
  // The refused object stands first: the second one is built only if the load goes on after the
  // failure.
  const std::string scene = WriteFile(
      "refused.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration "
                     "version=\"1\">\n" +
                         body("first", refused) + body("second", good) +
                         "</SceneConfiguration>\n");
  document_.reset();
  TakeMessages();
  ASSERT_TRUE(DocumentScene().BuildFromModel(scene, false));
  // Stays valid to the end of the test, because the document is not reset again; the ISA import
  // below adds to the same scene.
  VhCKinetraAbstractNavigatorObject* statics = DocumentScene().GetStaticBodies();
  EXPECT_EQ(statics->FindObjectById("first"), nullptr);
  EXPECT_NE(statics->FindObjectById("second"), nullptr);
  EXPECT_EQ(statics->GetChildCount(), 1);
  std::vector<std::string> left_out;
  for (const auto& message : TakeMessages()) {
    // The second parameter holds the text that names the objects left out.
    if (message.id == kMessageSceneObjectsLeftOut) left_out.push_back(message.parameters.at(1));
  }
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_NE(left_out[0].find("\"first\""), std::string::npos) << left_out[0];
  // The walks over the static bodies: every render mode, the scene graph's bound.
  for (std::int32_t mode : {3, 2, 0, 1, 4, 5}) DocumentScene().ApplyGlobalRenderMode(mode, true);
  // A radius above zero shows that the triangle of the second body really is in the scene graph.
  EXPECT_GT(DocumentScene().GetRootNode()->getBound().radius(), 0.0f);
  // Stored, the refused object stays in the model as it was read.
  EXPECT_NE(scenorama::access::GetObject(Model(), "first"), nullptr);

  // In an ISA scene the import goes on with the next object.
  const std::string isa = WriteFile(
      "refused_site.wrl",
      "DEF W$1_object_site_ Group {\nTransform {\n_object_name_ \"Refused\"\n"
      "info \"_params_ _url_=" + refused + "\"\n}\nTransform {\n_object_name_ \"Kept\"\n"
      "info \"_params_ _url_=" + good + "\"\n}\n}\n");
  ASSERT_TRUE(DocumentScene().ImportIsaScene(isa));
  EXPECT_EQ(statics->FindObjectByName("Refused"), nullptr);
  EXPECT_NE(statics->FindObjectByName("Kept"), nullptr);
  // Walks the static bodies once more, now after a refusal that came by way of the ISA import.
  DocumentScene().ApplyGlobalRenderMode(3, true);
}

// Many failures of one kind must not flood the user: 40 objects with missing models end in a
// single message, which names the first ones and counts the rest.
TEST_F(IsaSceneDocumentTest, ManyMissingModelsAreOneMessageWithACount) {
  std::string records;
  for (int k = 0; k < 40; ++k) {
    records += "Transform {\n_object_name_ \"Part" + std::to_string(k) +
               "\"\ninfo \"_params_ _url_=missing" + std::to_string(k) + ".wrl\"\n}\n";
  }
  const std::string isa = WriteFile("missing_site.wrl",
                                    "DEF W$1_object_site_ Group {\n" + records +
                                        "Transform {\n_object_name_ \"Orphan\"\n}\n}\n");
  TakeMessages();
  ASSERT_TRUE(DocumentScene().ImportIsaScene(isa));
  std::vector<std::string> told;
  for (const auto& message : TakeMessages()) {
    // 528 is collected beside 568, so messages for single files would raise the count above one.
    if (message.id == 528 || message.id == 568) {
      told.push_back(std::to_string(message.id) + " " + message.parameters.at(1));
    }
  }
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  EXPECT_EQ(told[0].rfind("568 \"Part0\" (", 0), 0u) << told[0];
  EXPECT_NE(told[0].find("; and 25 more"), std::string::npos) << told[0];
}

// The interrupt is requested before the import starts, so the load has to stop at the first
// object. Stopping counts as an import that ran through, hence the result true.
TEST_F(IsaSceneDocumentTest, AnInterruptStopsTheLoadAndSaysSo) {
  std::string records;
  for (int k = 0; k < 20; ++k) {
    records += "Transform {\n_object_name_ \"Part" + std::to_string(k) + "\"\n}\n";
  }
  const std::string isa =
      WriteFile("site.wrl", "DEF W$1_object_site_ Group {\n" + records + "}\n");
  TakeMessages();
  kt::RequestInterrupt();
  ASSERT_TRUE(DocumentScene().ImportIsaScene(isa));
  // The request is not tied to a document or scene; it is cleared at once so that later loads are
  // not stopped by it.
  kt::ClearInterrupt();
  EXPECT_EQ(DocumentScene().GetStaticBodies()->GetChildCount(), 0);
  bool stopped = false;
  for (const auto& message : TakeMessages()) {
    // The text gives the number of objects not reached. All 20 are outstanding here, which agrees
    // with the empty tree.
    stopped |= message.id == kMessageSceneObjectsLeftOut &&
               message.parameters.at(1) == "the load was stopped before 20 objects";
  }
  EXPECT_TRUE(stopped);
}

TEST(IsaTransforms, AxisAngleQuaternions) {
  // The quaternion is used as a mere container: x, y, z are the axis and w is the angle, and
  // AxisAngleToQuat turns it into a rotation in place.
  osg::Quat q(0, 0, 2, 1.0);  // axis (0, 0, 2): after normalisation another angle
  AxisAngleToQuat(q);
  EXPECT_NEAR(q.length(), 1.0, 1e-12);
  double angle = 0;
  osg::Vec3d axis;
  q.getRotate(angle, axis);
  // The axis is not brought to unit length before the conversion; the result is normalised
  // afterwards, and that shifts the angle away from 1.
  EXPECT_GT(std::fabs(angle - 1.0), 0.1);
  osg::Quat unit(0, 0, 1, 1.0);
  AxisAngleToQuat(unit);
  unit.getRotate(angle, axis);
  EXPECT_NEAR(angle, 1.0, 1e-9);
  // An axis of length zero gives no direction. Whatever comes out must not carry a nan into the
  // matrices.
  osg::Quat zero(0, 0, 0, 3.14159265358979);
  AxisAngleToQuat(zero);
  EXPECT_TRUE(zero.zeroRotation() || std::isfinite(zero.w()));
  osg::Quat none(0, 0, 0, 0);
  AxisAngleToQuat(none);
  EXPECT_TRUE(std::isfinite(none.x()) && std::isfinite(none.w()));
}

}  // namespace
}  // namespace scenorama::scene::testing
