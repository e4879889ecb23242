// Static bodies and their collection: the axis exchange of the attributes, the VRML transform,
// bodies from a matrix that keep their place through an edit and a reload, the road shaders,
// finding and deleting, the items and the legacy section.
#include <osg/Program>
#include <fstream>
#include <sstream>
#include <osg/Stencil>

#include "scenorama/access/host_model.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/ui/movable_body_items.h"
#include "model3_support.h"
#include "scenorama/ui/static_body_items.h"

namespace scenorama::scene::testing {
namespace {

// Packs three floats as the array value that the triple attributes, such as "position" and
// "scale", take.
kt::com::Variant Floats(float x, float y, float z) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats({x, y, z}));
}

// Two frames meet in these tests. The collection's axis transform takes a model point (x, y, z) to
// (x, -z, y) in the scene, and attributes in scene coordinates go the other way, to (x, z, -y),
// before they reach the body's fields.
class StaticBodyTest : public Model3Test {
 protected:
  // The body joins the collection by itself and gets its object in the host model. The tests keep
  // plain pointers, which are no longer valid once the body is deleted or the collection emptied.
  VhC3DStaticBody* NewBody(const std::string& name, const std::string& path = {},
                           const osg::Matrixd& matrix = osg::Matrixd::identity()) {
    return new VhC3DStaticBody(Document(), &Statics(), name, path, matrix, 1, std::string());
  }
  // Writes through the host model, as an edit from outside would, so that the body's own handling
  // of a changed attribute is tested too.
  static void Set(VhC3DBody* body, const char* name, const kt::com::Variant& value) {
    scenorama::access::SetAttributeValue(body->GetModelObject().Get(), name, value);
  }
  static std::string Text(VhC3DBody* body, const char* name) {
    return scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(body->GetModelObject().Get(), name).Get());
  }
  // Where the body's local point lands in the scene.
  static osg::Vec3d Shown(VhC3DStaticBody* body, const osg::Vec3d& point) {
    // OSG multiplies points from the left, so a chain of matrices applies from left to right: the
    // body's own placement first, the axis exchange last.
    return point * WorldMatrix(body->GetOuterTransform());
  }
};

TEST_F(StaticBodyTest, TheCollectionTurnsTheModelFrameIntoTheScene) {
  VhCStaticBodies& statics = Statics();
  EXPECT_EQ(statics.GetLegacySectionFormat(), "STATICBODY_%d");
  // The point (1, 2, 3) keeps its x, gets -3 as its y from the old z, and 2 as its z from the old
  // y.
  EXPECT_TRUE(Near(osg::Vec3d(1, 2, 3) * statics.GetAxisTransform()->getMatrix(), {1, -3, 2}));
  ASSERT_EQ(statics.GetAxisTransform()->getNumParents(), 1u);
  EXPECT_EQ(statics.GetAxisTransform()->getParent(0), Scene().GetSceneRootGroup());
  EXPECT_EQ(statics.GetAxisTransform()->getName(), "__SYSTEM_NODE_STATICGROUP__");
  auto* body = NewBody("Box");
  // An identity matrix adds nothing of its own, so the result equals that of the axis transform
  // alone.
  EXPECT_TRUE(Near(Shown(body, {1, 2, 3}), {1, -3, 2})) << "a model point with identity";
  EXPECT_EQ(body->GetOuterTransform()->getName(), "Box_Transform");
}

TEST_F(StaticBodyTest, AttributesInSceneCoordinatesFieldsInTheModelFrame) {
  auto* body = NewBody("Box");
  struct Case {
    const char* attribute;
    osg::Vec3f value;
    osg::Vec3f field;
    osg::Vec3f (*read)(VhC3DBody*);
  };
  // A row gives the attribute's value in scene coordinates, the fields expected from it, and how
  // to read them. Directions and angles swap y and z with a sign, so (1, 2, 3) becomes (1, 3, -2).
  // A scale has no direction to turn round: it swaps without a sign and is held in percent, so a 2
  // along the scene's y becomes 200 along the model's z.
  const Case cases[] = {
      {"position", {1, 2, 3}, {1, 3, -2},
       [](VhC3DBody* b) { return osg::Vec3f(b->GetPositionX(), b->GetPositionY(), b->GetPositionZ()); }},
      {"center", {1, 2, 3}, {1, 3, -2},
       [](VhC3DBody* b) {
         return osg::Vec3f(b->GetCenterTranslationX(), b->GetCenterTranslationY(),
                           b->GetCenterTranslationZ());
       }},
      {"rotation", {10, 20, 30}, {10, 30, -20},
       [](VhC3DBody* b) {
         return osg::Vec3f(b->GetCenterRotationX(), b->GetCenterRotationY(),
                           b->GetCenterRotationZ());
       }},
      {"scale", {1, 2, 3}, {100, 300, 200},
       [](VhC3DBody* b) { return osg::Vec3f(b->GetScaleX(), b->GetScaleY(), b->GetScaleZ()); }},
      {"scale_orient", {4, 5, 6}, {4, 6, -5},
       [](VhC3DBody* b) {
         return osg::Vec3f(b->GetScaleOrientationX(), b->GetScaleOrientationY(),
                           b->GetScaleOrientationZ());
       }},
  };
  for (const Case& c : cases) {
    Set(body, c.attribute, Floats(c.value.x(), c.value.y(), c.value.z()));
    EXPECT_TRUE(Near(c.read(body), c.field)) << c.attribute;
  }
  // A "position" alone puts the body's origin at that scene position.
  auto* other = NewBody("Other");
  Set(other, "position", Floats(1, 2, 3));
  // The two exchanges cancel out: the field (1, 3, -2) goes through the axis transform to (1, 2,
  // 3) again.
  EXPECT_TRUE(Near(Shown(other, {0, 0, 0}), {1, 2, 3}));
}

TEST_F(StaticBodyTest, TheCentreStaysInPlaceUnderRotationAndScaleOrientWaits) {
  auto* body = NewBody("Box");
  Set(body, "center", Floats(0, 0, 1));
  // The turn is about the x axis through the centre, so the centre itself must not move, while (0,
  // 2, 0), one unit away from it, must.
  Set(body, "rotation", Floats(90, 0, 0));
  // The centre (0, 0, 1) in the scene is (0, 1, 0) in the model frame.
  EXPECT_TRUE(Near(osg::Vec3d(0, 1, 0) * body->GetCenterMatrix(), {0, 1, 0}));
  EXPECT_TRUE(Near(Shown(body, {0, 1, 0}), {0, 0, 1}));
  EXPECT_FALSE(Near(osg::Vec3d(0, 2, 0) * body->GetCenterMatrix(), {0, 2, 0}));
  // The scale orientation takes effect at the next rebuild only, unmarked.
  Set(body, "scale", Floats(2, 1, 1));
  // Holds the matrix with the scale but without the orientation, to show that the next edit leaves
  // it alone.
  const osg::Matrixd before = body->GetCenterMatrix();
  Document()->SetModifiedFlag(false);
  Set(body, "scale_orient", Floats(0, 0, 45));
  EXPECT_TRUE(NearMatrix(body->GetCenterMatrix(), before));
  EXPECT_FALSE(Document()->IsModified());
  Set(body, "position", Floats(0, 0, 0.5f));
  // The position (0, 0, 0.5) is 0.5 along y in the model frame. If that were the sole change, the
  // matrix would equal the old one moved by it; it differs because this rebuild also takes in the
  // waiting 45 degrees.
  EXPECT_FALSE(NearMatrix(body->GetCenterMatrix(), before * osg::Matrixd::translate(0, 0.5, 0)));
  EXPECT_TRUE(Document()->IsModified());
}

TEST_F(StaticBodyTest, ABodyFromAMatrixKeepsItsPlaceThroughAnEditAndAReload) {
  const osg::Quat turn(0.7, osg::Vec3d(1, 1, 0.3));
  const osg::Quat tilt(-0.4, osg::Vec3d(0, 0.2, 1));
  // Three grades of difficulty: a plain turn and move, a uniform scale added, and an uneven scale
  // between two turns. The last cannot be held by a rotation and a scale alone and needs the scale
  // orientation as well.
  const osg::Matrixd matrices[] = {
      osg::Matrixd::rotate(turn) * osg::Matrixd::translate(5, 1, -2),
      osg::Matrixd::scale(2, 2, 2) * osg::Matrixd::rotate(tilt) * osg::Matrixd::translate(-3, 4, 7),
      osg::Matrixd::rotate(tilt) * osg::Matrixd::scale(1, 2, 3) * osg::Matrixd::rotate(turn) *
          osg::Matrixd::translate(1, 2, 3),
  };
  int index = 0;
  for (const osg::Matrixd& m : matrices) {
    SCOPED_TRACE(index);
    auto* body = NewBody("Placed" + std::to_string(index++), {}, m);
    osg::Matrixd outer;
    body->GetOuterMatrix(outer);
    EXPECT_TRUE(NearMatrix(outer, m));
    // The attributes hold the placement in scene coordinates.
    const osg::Vec3d t = m.getTrans();
    const auto position = scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(body->GetModelObject().Get(), "position").Get());
    // The position fields are in the model frame, as the matrix is, so they are compared with its
    // translation without an axis exchange.
    EXPECT_TRUE(Near(osg::Vec3d(body->GetPositionX(), body->GetPositionY(), body->GetPositionZ()), t));
    // The first edit (any rebuild) keeps it in place.
    body->SetCenterTranslationX(0.0f);
    EXPECT_TRUE(NearMatrix(body->GetCenterMatrix(), m)) << "no jump on the first edit";
  }
  // Saved and built again, every body stands where it stood.
  const std::string file = TempPath("placed.xml");
  ASSERT_TRUE(Scene().SaveModelToFile(file));
  // The matrices are copied out because the bodies go with the scene below. They are matched by
  // index afterwards, so the reload must also keep the order of the bodies.
  std::vector<osg::Matrixd> before;
  for (auto* child : Statics().GetChildren()) {
    before.push_back(WorldMatrix(dynamic_cast<VhC3DStaticBody*>(child)->GetOuterTransform()));
  }
  // Drops the scene with its bodies, so that what follows can come from the saved file and not
  // from objects still in memory.
  scene_.reset();
  ASSERT_TRUE(Scene().BuildFromModel(file, false));
  ASSERT_EQ(Statics().GetChildCount(), static_cast<std::int32_t>(before.size()));
  std::size_t i = 0;
  for (auto* child : Statics().GetChildren()) {
    EXPECT_TRUE(NearMatrix(WorldMatrix(dynamic_cast<VhC3DStaticBody*>(child)->GetOuterTransform()),
                           before[i]))
        << child->GetName();
    ++i;
  }
}

TEST_F(StaticBodyTest, RoadShadersWithAndWithoutTheirTextures) {
  auto* road = NewBody("Road", DemoModel("%Varnholt_Objects%\\Roads\\$road\\road.dae"));
  osg::StateSet* state = road->GetNode()->getStateSet();
  ASSERT_NE(state, nullptr);
  auto* program =
      dynamic_cast<osg::Program*>(state->getAttribute(osg::StateAttribute::PROGRAM));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->getName(), "streetShader");
  // Bin -1 is drawn before the default bin 0, so the road is laid down before ordinary geometry.
  EXPECT_EQ(state->getBinNumber(), -1);
  EXPECT_EQ(state->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);
  // Pins the vertex attribute slot by number, since the geometry has to deliver its data in the
  // slot the program was bound to.
  EXPECT_EQ(program->getAttribBindingList().at("SecondaryColor"), 4u);
  for (const char* sampler : {"basetexture", "decalMap", "batterTexture"}) {
    ASSERT_NE(state->getUniform(sampler), nullptr) << sampler;
  }
  int unit = -1;
  // The sampler uniform holds a texture unit, not a texture: decalMap reads from unit 1.
  state->getUniform("decalMap")->get(unit);
  EXPECT_EQ(unit, 1);

  auto* ground = NewBody("Ground", DemoModel("%Varnholt_Objects%\\Terrain\\$ground\\ground.dae"));
  osg::StateSet* plain = ground->GetNode()->getStateSet();
  // A body without the road program may have no state set at all, so a null one passes as well.
  EXPECT_TRUE(plain == nullptr ||
              plain->getAttribute(osg::StateAttribute::PROGRAM) == nullptr);
  EXPECT_TRUE(plain == nullptr || plain->getBinNumber() != -1);

  // Bump bases mark the stencil, roads draw where none was drawn, whichever comes first.
  osg::ref_ptr<osg::Group> extra = new osg::Group;
  // The two geodes have the same kind of box and differ in their names, so the names are what
  // selects the shader. The lane is added first on purpose, which is the wrong order for drawing.
  osg::ref_ptr<osg::Geode> lane = new osg::Geode;
  lane->setName("lane_road_geometry");
  lane->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1)));
  osg::ref_ptr<osg::Group> base_holder = new osg::Group;
  osg::ref_ptr<osg::Geode> base = new osg::Geode;
  base->setName("kerb_bumpbase_geometry");
  base->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1)));
  base_holder->addChild(base.get());
  extra->addChild(lane.get());
  extra->addChild(base_holder.get());
  road->GetNode()->addChild(extra.get());
  // The constructor has already done this for the loaded model; nodes added later need another
  // call.
  road->SetupRoadAndBumpShaders();
  auto* lane_stencil = dynamic_cast<osg::Stencil*>(
      lane->getStateSet()->getAttribute(osg::StateAttribute::STENCIL));
  ASSERT_NE(lane_stencil, nullptr);
  // The base writes its mark to the stencil where it passes the depth test, and the lane is drawn
  // where that mark is absent. This works only if the base is drawn first.
  EXPECT_EQ(lane_stencil->getFunction(), osg::Stencil::NOTEQUAL);
  auto* base_stencil = dynamic_cast<osg::Stencil*>(
      base->getStateSet()->getAttribute(osg::StateAttribute::STENCIL));
  ASSERT_NE(base_stencil, nullptr);
  EXPECT_EQ(base_stencil->getFunction(), osg::Stencil::ALWAYS);
  EXPECT_EQ(base_stencil->getStencilPassAndDepthPassOperation(), osg::Stencil::REPLACE);
  // The base sits one level down, so its holder is moved as a whole in front of the lane.
  EXPECT_EQ(extra->getChild(0), base_holder.get()) << "the bump base draws first";
  auto* base_program = dynamic_cast<osg::Program*>(
      base->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM));
  ASSERT_NE(base_program, nullptr);
  EXPECT_EQ(base_program->getName(), "bumpBaseShader");
}

TEST_F(StaticBodyTest, AGroupedModelBuildsItsPartsFromTheGroupsAttributes) {
  std::ifstream sign(SourcePath("scenorama/assets/ObjectLibrary/Customer_Objects/sign.wrl"));
  std::stringstream part;
  part << sign.rdbuf();
  // Stops here if the sign could not be read; an empty part would otherwise show up further down
  // as a confusing failure.
  ASSERT_FALSE(part.str().empty());
  WriteFile("part.wrl", part.str());
  const auto attribute = [](const std::string& name, const std::string& type,
                            const std::string& value) {
    // Yields one quoted line of the WorldInfo block: an XML attribute element whose inner quotes
    // are escaped for VRML. An empty type leaves the type out altogether.
    return "    \"<vhattr:Attribute name=\\\"" + name + "\\\"" +
           (type.empty() ? std::string() : " type=\\\"" + type + "\\\"") +
           "><vhattr:value>" + value + "</vhattr:value></vhattr:Attribute>\"\n";
  };
  std::string block = attribute("is_grouped", "int", "1") + attribute("child_count", "int", "2") +
                      attribute("child_ids", "stringList", "left|right");
  // The group carries its parts' values under names that begin with the part's id, as in
  // "left_position"; the ids are those of child_ids and of the DEF nodes in the model.
  for (const char* id : {"left", "right"}) {
    block += attribute(std::string(id) + "_name", "", std::string(id) + " sign");
    block += attribute(std::string(id) + "_position", "floatTupel3", "1 2 3");
    block += attribute(std::string(id) + "_rotation", "floatTupel3", "0 0 0");
    block += attribute(std::string(id) + "_scale", "floatTupel3", "1 2 3");
    block += attribute(std::string(id) + "_scale_orient", "floatTupel3", "0 0 0");
  }
  const std::string path = WriteFile(
      "groupelement.wrl", "#VRML V2.0 utf8\nWorldInfo {\n  info [\n" + block +
                              "  ]\n}\nDEF crossing Group {\n  children [\n"
                              "    DEF left Inline { url \"part.wrl\" }\n"
                              "    DEF right Inline { url \"part.wrl\" }\n  ]\n}\n");
  auto* group = NewBody("Crossing", path);
  ASSERT_TRUE(group->IsGrouped());
  ASSERT_EQ(group->GetChildCount(), 2);
  EXPECT_EQ(group->GetPartIds(), (std::vector<std::string>{"left", "right"}));
  // The part is found through the collection even though it is a child of the group and not of the
  // collection itself.
  auto* left = dynamic_cast<VhC3DStaticBody*>(Statics().FindBodyById("LEFT"));
  ASSERT_NE(left, nullptr) << "parts are found by id in any letter case";
  EXPECT_EQ(left->GetParent(), group);
  EXPECT_EQ(left->GetName(), "left sign");
  EXPECT_TRUE(left->IsGroupPart());
  EXPECT_FALSE(left->GetModelObject()) << "a part's values live in its group's object";
  EXPECT_FALSE(scenorama::access::GetObject(Model(), "left"));
  EXPECT_TRUE(Near(osg::Vec3d(left->GetPositionX(), left->GetPositionY(), left->GetPositionZ()),
                   {1, 3, -2}));
  EXPECT_TRUE(Near(osg::Vec3d(left->GetScaleX(), left->GetScaleY(), left->GetScaleZ()),
                   {100, 300, 200}));
  // A part attribute of the group: "_scale_orient" is the scale orientation, not the scale.
  Set(group, "left_scale_orient", Floats(0, 0, 90));
  EXPECT_TRUE(Near(osg::Vec3d(left->GetScaleOrientationX(), left->GetScaleOrientationY(),
                              left->GetScaleOrientationZ()),
                   {0, 90, 0}));
  EXPECT_TRUE(Near(osg::Vec3d(left->GetScaleX(), left->GetScaleY(), left->GetScaleZ()),
                   {100, 300, 200}));
  // Renames the part through the group's object, since the part has none of its own.
  Set(group, "right_name", kt::com::Variant("Right"));
  EXPECT_NE(group->FindObjectByName("Right"), nullptr);
  // Deleting a part deletes its group.
  const std::string group_id = group->GetId();
  dynamic_cast<VhCStaticBodyContextMenuItem*>(left->GetStaticBodyItem().GetContextMenuItem())
      ->OnDelete();
  EXPECT_EQ(Statics().FindBodyById(group_id), nullptr);
  EXPECT_EQ(Statics().GetChildCount(), 0);

  // A grouped model without a proxy node makes no parts, whatever its count says.
  const std::string flat = WriteFile(
      "flat_groupelement.wrl",
      "#VRML V2.0 utf8\nWorldInfo {\n  info [\n" + attribute("is_grouped", "int", "1") +
          attribute("child_count", "int", "2") + "  ]\n}\n" + part.str().substr(part.str().find('\n') + 1));
  // The text of the sign goes in without its first line, as the file already begins with a VRML
  // header of its own. The grouped flag is still read, but the count of 2 makes no children.
  auto* lone = NewBody("Lone", flat);
  EXPECT_TRUE(lone->IsGrouped());
  EXPECT_EQ(lone->GetChildCount(), 0);
}

TEST_F(StaticBodyTest, FindDeleteAndRemoveAll) {
  auto* a = NewBody("A");
  auto* b = NewBody("B");
  // The ids are copied because the bodies they belong to are deleted further down.
  const std::string id_a = a->GetId();
  const std::string id_b = b->GetId();
  std::string upper = id_a;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Statics().FindBodyById(upper), a);
  EXPECT_EQ(Statics().FindBodyById("nobody"), nullptr);
  // An unknown id is no error and changes nothing: both bodies are still there.
  Statics().DeleteBodyById("nobody");
  EXPECT_EQ(Statics().GetChildCount(), 2);
  Statics().DeleteBodyById(id_a);
  EXPECT_EQ(Statics().GetChildCount(), 1);
  EXPECT_FALSE(scenorama::access::GetObject(Model(), id_a)) << "its object left the host model";
  // A deletion has three effects to check: the body leaves the collection, its object leaves the
  // host model and its node leaves the axis transform.
  EXPECT_EQ(Statics().GetAxisTransform()->getNumChildren(), 1u);
  Statics().RemoveAll();
  EXPECT_EQ(Statics().GetChildCount(), 0);
  EXPECT_EQ(Statics().GetAxisTransform()->getNumChildren(), 0u);
  EXPECT_FALSE(scenorama::access::GetObject(Model(), id_b));
  // The names of the bodies that went are free again.
  auto* again = NewBody("B");
  EXPECT_EQ(Statics().FindObjectByName("b"), again);
  EXPECT_EQ(Statics().GetAxisTransform()->getNumChildren(), 1u);
}

// The bodies' nodes leave the group with the bodies, whatever order the group holds them in (a
// body whose model was replaced has its node added again at the end) and next to a node that is
// no body's, which stays.
TEST_F(StaticBodyTest, RemoveAllTakesEveryBodysNodeAndKeepsTheOthers) {
  osg::Group* group = Statics().GetAxisTransform();
  // Counted references keep the nodes alive after their bodies are gone, so that their parents can
  // still be counted at the end.
  std::vector<osg::ref_ptr<osg::Node>> nodes;
  std::vector<std::string> ids;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
    auto* body = NewBody(name);
    nodes.emplace_back(body->GetNode());
    ids.push_back(body->GetId());
  }
  const osg::ref_ptr<osg::Node> other = new osg::Group;
  group->addChild(other.get());
  // Shuffles the group. From A B C D E F and the other node, moving B, E and A to the end gives C
  // D F, the other node, then B E A. Node indices no longer match body indices, and the foreign
  // node stands in the middle, so neither removal by index nor removal of a range would pass.
  for (const std::size_t moved : {std::size_t{1}, std::size_t{4}, std::size_t{0}}) {
    group->removeChild(nodes[moved].get());
    group->addChild(nodes[moved].get());
  }
  ASSERT_EQ(group->getNumChildren(), 7u);
  Statics().RemoveAll();
  EXPECT_EQ(Statics().GetChildCount(), 0);
  ASSERT_EQ(group->getNumChildren(), 1u);
  EXPECT_EQ(group->getChild(0), other.get());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // No parents left means that the node was taken out of the group and not merely forgotten by
    // its body.
    EXPECT_EQ(nodes[i]->getNumParents(), 0u) << ids[i];
    EXPECT_FALSE(scenorama::access::GetObject(Model(), ids[i])) << ids[i];
  }
}

TEST_F(StaticBodyTest, TheItemsCommands) {
  auto* body = NewBody("Sign");
  auto& item =
      static_cast<VhCStaticBodyNavigatorItem&>(*body->GetStaticBodyItem().GetNavigatorItem());
  EXPECT_EQ(item.GetImage(), 11);
  EXPECT_EQ(item.GetMenuIndex(), 5);
  EXPECT_EQ(item.GetTreeText(), "Sign");
  auto* menu = dynamic_cast<VhCStaticBodyContextMenuItem*>(item.GetContextMenuItem());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetDefaultCommandId(), kCmdFlyToObject);
  // Runs the menu's update handler for one command and returns what it set. The state is asked for
  // anew at each check, as it changes with the body.
  const auto state = [&](std::uint32_t id) {
    kt::ui::CmdUI ui(id);
    ui.DoUpdate(*menu, true);
    return ui;
  };
  EXPECT_EQ(state(kCmdStaticBodyVisible).check, 1);
  EXPECT_TRUE(*state(kCmdFlyToObject).enabled);
  EXPECT_FALSE(*state(kCmdDeleteBody).enabled) << "only while scene editing is active";
  // The command toggles: the visible body becomes hidden, and the change reaches the host model as
  // "0" as well as the body.
  EXPECT_TRUE(menu->RouteCommand(kCmdStaticBodyVisible));
  EXPECT_FALSE(body->IsVisible());
  EXPECT_EQ(Text(body, "visible"), "0");
  EXPECT_EQ(state(kCmdStaticBodyVisible).check, 0);
  EXPECT_FALSE(*state(kCmdFlyToObject).enabled) << "an invisible body cannot be flown to";
  // The collection's item.
  EXPECT_EQ(Statics().GetNavigatorItem()->GetLabel(), "Static Objects");
  EXPECT_EQ(Statics().GetNavigatorItem()->GetImage(), 8);
  // Properties: one body dialog, which another body's end leaves open.
  menu->ShowProperties();
  menu->ShowProperties();
  EXPECT_EQ(port_.created, 1);
  EXPECT_EQ(port_.foreground, 1);
  Statics().DeleteBodyById(NewBody("Other")->GetId());
  EXPECT_TRUE(scenorama::scene::IsBodyDialogOpen());
  // Delete through the menu leaves the collection without the body and closes its dialog.
  const std::string id = body->GetId();
  // The item belongs to the body that it deletes, so neither menu nor body may be used after this;
  // the checks go by the copied id.
  menu->OnDelete();
  EXPECT_EQ(Statics().FindBodyById(id), nullptr);
  EXPECT_FALSE(scenorama::scene::IsBodyDialogOpen());
}

// Static and movable bodies' items share one body dialog; a body's end closes it only while it
// shows that body.
TEST_F(StaticBodyTest, TheBodyDialogIsSharedWithMovableBodies) {
  auto* sign = NewBody("Sign");
  auto* bodies = dynamic_cast<VhCMovableBodies*>(Scene().GetMovableBodiesGroup(0));
  ASSERT_NE(bodies, nullptr);
  // An empty path means a body without a model file, which is enough here, since the items are
  // what is tested.
  auto* car = new VhC3DMovableBody(Document(), bodies, "Car", "", osg::Matrixd::identity(), 1,
                                   nullptr, "");
  VhCContextMenuItem* car_menu = car->GetBodyItem().GetContextMenuItem();
  EXPECT_EQ(car_menu->GetDefaultCommandId(), kCmdFlyToObject);
  kt::ui::CmdUI fly(kCmdFlyToObject);
  EXPECT_TRUE(fly.DoUpdate(*car_menu, true));
  EXPECT_EQ(fly.enabled, true);
  sign->GetStaticBodyItem().GetContextMenuItem()->ShowProperties();
  // The dialog already shows the sign, so this request does not create a second one.
  car_menu->ShowPropertiesDialog();
  EXPECT_EQ(port_.created, 1);
  EXPECT_EQ(port_.foreground, 1) << "the open dialog comes to the front";
  bodies->DeleteBodyById(car->GetId());
  EXPECT_TRUE(scenorama::scene::IsBodyDialogOpen()) << "the dialog shows the sign, not the car";
  // Closing from the sign's own item does work, as the sign is the body shown.
  sign->GetStaticBodyItem().GetContextMenuItem()->CloseProperties();
  EXPECT_FALSE(scenorama::scene::IsBodyDialogOpen());
}

TEST_F(StaticBodyTest, LegacySectionOfItsName) {
  auto* body = NewBody("Hall");
  // Two sections with different names: the body Hall has to refuse Barn's and accept the one for
  // "hall", which differs from its name in case alone.
  const std::string path = WriteFile(
      "legacy.ini",
      "[STATICBODY_1]\nName=Barn\nTransparency=0.5\n[STATICBODY_2]\nName=hall\n"
      "Transparency=0.25\nRenderMode=Mixed\nVisible=FALSE\n");
  VhCIniAccessObject ini;
  ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
  // Cleared first, so that a 1 further down can come only from reading the matching section.
  body->SetObjectFlag(0);
  // A section for another name returns false, leaves -1 as the last result, and touches neither
  // the flag nor the transparency, which stays 0 and does not become Barn's 0.5.
  EXPECT_FALSE(body->ReadLegacySection(&ini, "STATICBODY_1"));
  EXPECT_EQ(body->GetLastLegacyResult(), -1);
  EXPECT_EQ(body->GetObjectFlag(), 0);
  EXPECT_FLOAT_EQ(body->GetTransparency(), 0.0f);
  EXPECT_TRUE(body->ReadLegacySection(&ini, "STATICBODY_2"));
  EXPECT_EQ(body->GetObjectFlag(), 1);
  // The value arrives both in the body's field and in the host model's attribute.
  EXPECT_FLOAT_EQ(body->GetTransparency(), 0.25f);
  EXPECT_EQ(Text(body, "transparency"), "0.25");
  // A null access object is refused with false, even for a section name that has just matched.
  EXPECT_FALSE(body->ReadLegacySection(nullptr, "STATICBODY_2"));
  ini.Close();
}

}  // namespace
}  // namespace scenorama::scene::testing
