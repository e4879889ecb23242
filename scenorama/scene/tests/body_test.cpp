/*
 * Checks how a scene body turns its settings into OSG state: scale and centre into a matrix,
 * transparency and dye into materials, render modes into state on its node. A typical test builds
 * a box, wraps it in a body under a fresh group, calls a setter or a mode change, and reads back
 * the scene graph or the body's model object. Materials can live in two places, the model as
 * loaded and a copy the body makes on demand, so a check has to look at the one that is meant to
 * change.
 */
#include "scenorama/scene/body.h"

#include <osg/BlendFunc>
#include <osg/ComputeBoundsVisitor>
#include <osg/MatrixTransform>
#include <osg/Texture2D>

#include "scene_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/ini_access.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

// Gives each test its own root and group. Bodies are handed out as raw pointers, and no test
// deletes one directly.
class Body : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    root_ = new osg::Group;
    group_ = new VhC3DBodies(Document(), root_.get(), "Group", nullptr);
  }
  void TearDown() override {
    // The group goes before the base class tears down, the reverse of SetUp. A test that releases
    // the group itself must set group_ to null, or it would be released a second time here.
    if (group_ != nullptr) group_->Release();
    SceneTest::TearDown();
  }
  // The model may be null, for tests that need only the body's matrix and not its geometry.
  SampleBody* MakeBody(osg::Node* model,
                       VhESceneObjectType type = VhESceneObjectType::MovableBody) {
    return new SampleBody(Document(), group_, "Car", "car.dae", type, model);
  }
  // Reads the material from the first drawable's state set, not from the geode's own, which is
  // where the blending checks look. The geode needs at least one drawable with a state set; the
  // result is null if no material is set there.
  static osg::Material* MaterialOf(osg::Geode* geode) {
    return dynamic_cast<osg::Material*>(
        geode->getDrawable(0)->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
  }

  osg::ref_ptr<osg::Group> root_;
  VhC3DBodies* group_ = nullptr;
};

TEST_F(Body, GroupsAreNamedNodesThatLeadBackToTheGroup) {
  osg::Group* node = group_->GetNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getName(), "Group");
  // containsNode looks at direct children only, so this also proves that the group's node hangs
  // right under the root.
  EXPECT_TRUE(root_->containsNode(node));
  auto* data = dynamic_cast<VhCOsgUserData*>(node->getUserData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetOwnerAs<VhCKinetraAbstractNavigatorObject>(), group_);
  EXPECT_FALSE(group_->GetModelObject()) << "groups have no data-model object";
  // The fixture's reference keeps root_ alive, so its child count can still be read once the group
  // is gone.
  group_->Release();
  group_ = nullptr;
  EXPECT_EQ(root_->getNumChildren(), 0u) << "a destroyed group leaves the scene graph";
}

// Scales are percentages. With scale 50 and centre 3, x = 1 becomes 0.5 + 3 = 3.5; the other order
// would give (1 + 3) * 0.5 = 2. The 100 % case gives 4 either way, so only the later cases tell
// the two orders apart.
TEST_F(Body, ApplyScalesBeforeTheCentreMatrix) {
  SampleBody* body = MakeBody(nullptr);
  struct Case {
    float x, y, z;
  } cases[] = {{100, 100, 100}, {50, 100, 100}, {200, 25, 100}};
  for (const Case& c : cases) {
    // One body runs through the cases, so a setter has to replace the old value: 200 after 50 must
    // give a factor of 2, not 1.
    body->SetScaleX(c.x);
    body->SetScaleY(c.y);
    body->SetScaleZ(c.z);
    body->SetCenterTranslationX(3.0f);
    osg::Matrixd matrix;
    body->GetMatrix(matrix);
    // A unit X point is scaled first, then moved by the centre translation.
    const osg::Vec3d moved = osg::Vec3d(1, 1, 1) * matrix;
    EXPECT_NEAR(moved.x(), c.x / 100.0 + 3.0, 1e-6);
    EXPECT_NEAR(moved.y(), c.y / 100.0, 1e-6);
    EXPECT_NEAR(moved.z(), c.z / 100.0, 1e-6);
  }
  EXPECT_GT(body->rebuilds, 0);
  EXPECT_TRUE(Document()->IsModified()) << "setters mark the document modified";
}

// Transparency is the share of alpha taken away, and only the transparent mode applies it: 0.8 *
// (1 - 0.25) = 0.6. The cases share one body, so each mode must start from the model's own alpha;
// starting from the 0.6 left by the first case would fail the second.
TEST_F(Body, TransparencyDependsOnTheMode) {
  osg::ref_ptr<osg::Geode> box = MakeBox(1.0f, osg::Vec4f(1, 0, 0, 0.8f));
  SampleBody* body = MakeBody(box.get());
  body->SetTransparency(0.25f);
  struct Case {
    std::int32_t mode;
    float alpha;
    bool blended;
  } cases[] = {{VhERenderMode_Transparent, 0.8f * 0.75f, true},
               {VhERenderMode_Textured, 0.8f, true},  // the model's own alpha is below 1
               {VhERenderMode_Gouraud, 0.8f, true}};
  for (const Case& c : cases) {
    body->ApplyTransparency(c.mode);
    EXPECT_NEAR(MaterialOf(box.get())->getDiffuse(osg::Material::FRONT).a(), c.alpha, 1e-6)
        << c.mode;
    // The render bin and blend function sit on the geode's state set, while the alpha sits in the
    // drawable's material.
    osg::StateSet* state = box->getStateSet();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getRenderingHint() == osg::StateSet::TRANSPARENT_BIN, c.blended) << c.mode;
  }
  // An opaque model in an opaque mode goes back to the opaque bin without a blend function.
  osg::ref_ptr<osg::Geode> opaque = MakeBox(1.0f, osg::Vec4f(0, 1, 0, 1));
  SampleBody* other = MakeBody(opaque.get());
  other->SetTransparency(0.5f);
  // Blending is switched on first so that the textured mode has something to undo; otherwise the
  // missing blend function further down would prove nothing.
  other->ApplyTransparency(VhERenderMode_Transparent);
  EXPECT_EQ(opaque->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
  EXPECT_NE(opaque->getStateSet()->getAttribute(osg::StateAttribute::BLENDFUNC), nullptr);
  other->ApplyTransparency(VhERenderMode_Textured);
  EXPECT_EQ(opaque->getStateSet()->getRenderingHint(), osg::StateSet::OPAQUE_BIN);
  EXPECT_EQ(opaque->getStateSet()->getAttribute(osg::StateAttribute::BLENDFUNC), nullptr);
  EXPECT_FLOAT_EQ(MaterialOf(opaque.get())->getDiffuse(osg::Material::FRONT).a(), 1.0f);
}

TEST_F(Body, DyeColoursOnlyUntexturedDrawables) {
  osg::ref_ptr<osg::Group> model = new osg::Group;
  osg::ref_ptr<osg::Geode> plain = MakeBox(1.0f, osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  osg::ref_ptr<osg::Geode> textured = MakeBox(1.0f, osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  // A texture object without an image is enough to count as textured. It has to be in place before
  // the dye is applied.
  textured->getDrawable(0)->getStateSet()->setTextureAttribute(0, new osg::Texture2D);
  model->addChild(plain.get());
  model->addChild(textured.get());
  SampleBody* body = MakeBody(model.get());
  body->SetDyeColorBytes(255, 0, 51);
  EXPECT_EQ(body->GetDyeSettings().enabled, 1.0f);
  // This pointer is used to the end of the test, which works because dyeing, restoring and
  // applying a map write into the existing material instead of putting a new one in its place.
  const osg::Material* dyed = MaterialOf(plain.get());
  EXPECT_EQ(dyed->getDiffuse(osg::Material::FRONT), osg::Vec4f(1, 0, 0.2f, 1));
  EXPECT_NEAR(dyed->getAmbient(osg::Material::FRONT).r(), 0.3f, 1e-6);
  EXPECT_NEAR(dyed->getAmbient(osg::Material::FRONT).b(), 0.06f, 1e-6);
  EXPECT_EQ(dyed->getSpecular(osg::Material::FRONT), osg::Vec4f(0.8f, 0.8f, 0.8f, 0.5f));
  EXPECT_EQ(MaterialOf(textured.get())->getDiffuse(osg::Material::FRONT),
            osg::Vec4f(0.5f, 0.5f, 0.5f, 1))
      << "a textured drawable keeps its colours";
  // Restoring also switches the dye setting off, so that the settings and the visible colours
  // agree.
  body->RestoreMaterials();
  EXPECT_EQ(body->GetDyeSettings().enabled, 0.0f);
  EXPECT_EQ(dyed->getDiffuse(osg::Material::FRONT), osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  // The dialog's preview works on a copy.
  VhCOsgMaterialMap edited;
  body->CopyMaterialMap(edited);
  // The map has an entry for the textured box's material too, although the dye skipped it.
  ASSERT_EQ(edited.size(), 2u);
  // Tinting changes only the map passed in. The body's colours follow when the map is handed back
  // through ApplyMaterialMap.
  VhC3DBody::TintMaterialMap(edited, 0, 255, 0);
  EXPECT_EQ(dyed->getDiffuse(osg::Material::FRONT), osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  body->ApplyMaterialMap(edited);
  EXPECT_EQ(dyed->getDiffuse(osg::Material::FRONT), osg::Vec4f(0, 1, 0, 1));
}

// The first section lacks DyeG, so its dye is dropped as a whole. The second is complete. The file
// holds fractions and the attribute holds bytes: 0.2, 0.4 and 1 become 51, 102 and 255.
TEST_F(Body, LegacyDyeAppliesOnlyWhenEveryKeyWasRead) {
  const std::string path = WriteFile("dye.ini",
                                     "[MOVABLEBODY_1]\nDyeEnabled=1\nDyeR=1\nDyeB=0.5\nVisible=0\n"
                                     "[MOVABLEBODY_2]\nDyeEnabled=1\nDyeR=0.2\nDyeG=0.4\nDyeB=1\n");
  VhCIniAccessObject ini;
  ASSERT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
  osg::ref_ptr<osg::Geode> box = MakeBox(1.0f, osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  SampleBody* body = MakeBody(box.get());
  body->ReadLegacyDye("MOVABLEBODY_1", &ini);
  EXPECT_EQ(body->GetDyeSettings().green, 0.0f);
  EXPECT_EQ(MaterialOf(box.get())->getDiffuse(osg::Material::FRONT),
            osg::Vec4f(0.5f, 0.5f, 0.5f, 1))
      << "nothing applied";
  // The attribute does not exist until a complete dye has been read, so its absence shows that the
  // failed read left the model object alone.
  EXPECT_FALSE(scenorama::access::HasAttribute(body->GetModelObject().Get(), "dye_enabled"))
      << "nothing written";
  // Visibility has its own read, so the incomplete dye in the same section does not stop it.
  body->ReadLegacyVisible("MOVABLEBODY_1", &ini);
  EXPECT_FALSE(body->IsVisible());
  body->ReadLegacyDye("MOVABLEBODY_2", &ini);
  // A dyed body shows its model copy, whose materials carry the dye; the model stays as loaded.
  ASSERT_EQ(body->GetLiveMaterials().size(), 1u);
  EXPECT_EQ(
      body->GetLiveMaterials().begin()->second->GetMaterial()->getDiffuse(osg::Material::FRONT),
      osg::Vec4f(0.2f, 0.4f, 1.0f, 1));
  // The copy takes the model's place as a direct child of the body's node. Passing false asks for
  // the copy without making one.
  EXPECT_TRUE(body->GetNode()->containsNode(body->GetModelCopy(false)));
  EXPECT_FALSE(body->GetNode()->containsNode(box.get()));
  EXPECT_EQ(MaterialOf(box.get())->getDiffuse(osg::Material::FRONT),
            osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  IModelObject* object = body->GetModelObject().Get();
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(object, "dye_enabled").Get()),
            "1");
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(object, "dye_color").Get()),
            "51 102 255");
}

TEST_F(Body, RenderModeAndVisibilityAreWrittenOnlyWhenTheyChange) {
  SampleBody* body = MakeBody(MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get());
  IModelObject* object = body->GetModelObject().Get();
  // Clears whatever building the body did to the flag, so the next check sees the setter alone. A
  // new body is already in textured mode, which makes the first call a change to the same value.
  Document()->SetModifiedFlag(false);
  body->SetRenderMode(VhERenderMode_Textured);
  EXPECT_FALSE(Document()->IsModified()) << "the current mode changes nothing";
  body->SetRenderMode(VhERenderMode_WireFrame);
  EXPECT_TRUE(Document()->IsModified());
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(object, "render_mode").Get()),
            "3");
  EXPECT_EQ(body->GetRenderMode(), VhERenderMode_WireFrame);
  body->SetVisible(false);
  EXPECT_FALSE(body->IsVisible());
  // Hiding works through a zero node mask: OSG traversals skip the node, but it keeps its place in
  // the graph.
  EXPECT_EQ(body->GetNode()->getNodeMask(), 0u);
  EXPECT_EQ(
      scenorama::access::GetValueText(scenorama::access::RequireAttribute(object, "visible").Get()),
      "0");
  body->SetVisible(true);
  EXPECT_TRUE(body->IsVisible());
  body->ShowBoundingBox(true);
  // Child 0 is the model and child 1 the outline. Asking for the outline again must not add
  // another.
  ASSERT_EQ(body->GetNode()->getNumChildren(), 2u);
  EXPECT_EQ(body->GetNode()->getChild(1)->getName(), "Car_bbox");
  body->ShowBoundingBox(true);
  EXPECT_EQ(body->GetNode()->getNumChildren(), 2u);
  body->ShowBoundingBox(false);
  EXPECT_EQ(body->GetNode()->getNumChildren(), 1u);
}

// The box lies around the body wherever the body's node places it: the node's matrix (a turn
// and a move) applies once to the body and its box alike, not twice to the box.
TEST_F(Body, TheBoundingBoxLiesAroundTheBodyWhereverItsNodePlacesIt) {
  osg::ref_ptr<osg::Geode> model = MakeBox(2.0f, osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  SampleBody* body = MakeBody(model.get());
  auto* node = dynamic_cast<osg::MatrixTransform*>(body->GetNode());
  ASSERT_NE(node, nullptr);
  // If the matrix were applied twice, the first box would be a further (-40, 12, 3) away. For the
  // second, the origin belongs at (5, 0, 0), but a second turn and move would take it to (5, 5,
  // 0).
  const osg::Matrixd placements[] = {
      osg::Matrixd::translate(-40, 12, 3),
      osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(5, 0, 0),
      osg::Matrixd::scale(2, 1, 1) * osg::Matrixd::translate(0, -7, 1)};
  for (const osg::Matrixd& placement : placements) {
    // The matrix is set before the outline is made, so an outline measured outside the node would
    // already contain the placement and then get it again from the node.
    node->setMatrix(placement);
    body->ShowBoundingBox(true);
    ASSERT_EQ(node->getNumChildren(), 2u);
    osg::Node* outline = node->getChild(1);
    EXPECT_EQ(outline->getName(), "Car_bbox");
    // Both measured in the group's coordinates (through the node's matrix).
    osg::ComputeBoundsVisitor of_body, of_box;
    osg::Matrix matrix = placement;
    // The visitors start below the node and would never meet its matrix, so it is pushed by hand.
    // pushMatrix takes a non-const reference, hence the local copy.
    of_body.pushMatrix(matrix);
    of_box.pushMatrix(matrix);
    model->accept(of_body);
    outline->accept(of_box);
    const osg::BoundingBox a = of_body.getBoundingBox(), b = of_box.getBoundingBox();
    // Two empty boxes would have equal limits and pass the comparison below without anything
    // having been measured.
    ASSERT_TRUE(a.valid() && b.valid());
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(b._min[i], a._min[i], 1e-4) << i;
      EXPECT_NEAR(b._max[i], a._max[i], 1e-4) << i;
    }
    // Taking the outline away makes the next round build one for its own placement.
    body->ShowBoundingBox(false);
    EXPECT_EQ(node->getNumChildren(), 1u);
  }
}

TEST_F(Body, TheModelCopyHasItsOwnGeometryAndStateButSharesTextures) {
  osg::ref_ptr<osg::Geode> model = MakeBox(1.0f, osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  auto* geometry = model->getDrawable(0)->asGeometry();
  ASSERT_NE(geometry, nullptr);
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
  geometry->getStateSet()->setTextureAttribute(0, texture.get());
  SampleBody* body = MakeBody(model.get());
  EXPECT_EQ(body->GetModelCopy(false), nullptr) << "made on first use only";
  auto* copy = dynamic_cast<osg::Geode*>(body->GetModelCopy(true));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(body->GetModelCopy(true), copy) << "made once";
  osg::Geometry* copied = copy->getDrawable(0)->asGeometry();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, geometry);
  // Pointers are compared, not contents: equal values in separate arrays are what lets the copy
  // change without touching the model.
  EXPECT_NE(copied->getVertexArray(), geometry->getVertexArray()) << "arrays are copied";
  EXPECT_NE(MaterialOf(copy), MaterialOf(model.get())) << "materials are copied";
  EXPECT_EQ(copied->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE),
            texture.get())
      << "textures stay shared";
}

TEST_F(Body, AModeShownAgainChangesNothingUnlessTheBodyChangedSince) {
  // The texture on the body's node serves as a marker: the same pointer after a call means that
  // the state was not built again.
  const auto texture_of = [](VhC3DBody* body) {
    return body->GetNode()->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE);
  };
  const auto alpha_of = [](osg::Geode* box) {
    return MaterialOf(box)->getDiffuse(osg::Material::FRONT).a();
  };
  {
    // The same mode again builds nothing: the node keeps the state it has.
    osg::ref_ptr<osg::Geode> box = MakeBox(1.0f, osg::Vec4f(1, 0, 0, 0.8f));
    SampleBody* body = MakeBody(box.get());
    body->ChangeRenderMode(VhERenderMode_Mixed, VhERenderMode_Gouraud);
    const osg::StateAttribute* shown = texture_of(body);
    ASSERT_NE(shown, nullptr);
    body->ChangeRenderMode(VhERenderMode_Gouraud, VhERenderMode_Gouraud);
    EXPECT_EQ(texture_of(body), shown);
    body->ChangeRenderMode(VhERenderMode_Gouraud, VhERenderMode_WireFrame);
    EXPECT_NE(texture_of(body), shown) << "another mode is shown";
  }
  // After a change of the body's transparency, dye or materials the mode is shown again.
  struct Case {
    const char* what;
    std::int32_t mode;
    void (*change)(VhC3DBody*);
    // New transparency replaces the old, so the first case gives 0.8 * 0.5 = 0.4. In the second,
    // the alpha is lowered to 0.8 * 0.75 = 0.6 behind the mode's back, and showing the textured
    // mode again must bring back 0.8.
    float alpha;      // the material's alpha after the mode is shown again
    bool copy_shown;  // the model's copy is shown, not the model
  } cases[] = {
      {"transparency", VhERenderMode_Transparent,
       [](VhC3DBody* body) { body->SetTransparency(0.5f); }, 0.8f * 0.5f, true},
      {"transparency applied alone", VhERenderMode_Textured,
       [](VhC3DBody* body) { body->ApplyTransparency(VhERenderMode_Transparent); }, 0.8f, false},
      {"dye", VhERenderMode_Textured, [](VhC3DBody* body) { body->SetDyeColor(0.0f, 1.0f, 0.0f); },
       0.8f, true},
      {"dye settings", VhERenderMode_Textured,
       [](VhC3DBody* body) {
         body->SetDyeSettings(VhTDyeSettings{1.0f, 0.0f, 0.0f, 1.0f});
       },
       0.8f, true},
  };
  for (const Case& c : cases) {
    osg::ref_ptr<osg::Geode> box = MakeBox(1.0f, osg::Vec4f(1, 0, 0, 0.8f));
    SampleBody* body = MakeBody(box.get());
    body->SetTransparency(0.25f);
    body->ChangeRenderMode(VhERenderMode_Mixed, c.mode);
    c.change(body);
    // Old and new mode are equal, a call that does nothing for an unchanged body. It has an effect
    // here only if the body noticed the change made just before.
    body->ChangeRenderMode(c.mode, c.mode);
    osg::Node* copy = body->GetModelCopy(false);
    // A copy may exist without being shown, so its place under the node is checked as well.
    EXPECT_EQ(copy != nullptr && body->GetNode()->containsNode(copy), c.copy_shown) << c.what;
    osg::Geode* shown = c.copy_shown && copy != nullptr ? copy->asGeode() : box.get();
    ASSERT_NE(shown, nullptr) << c.what;
    EXPECT_NEAR(alpha_of(shown), c.alpha, 1e-6) << c.what;
  }
}

// Visualization > Render Mode: a dyed body shows its dye in every mode it comes back to (Wire
// frame, then Textured, showed the colours the model brought).
TEST_F(Body, ADyedBodyKeepsItsDyeThroughTheRenderModes) {
  osg::ref_ptr<osg::Geode> box = MakeBox(1.0f, osg::Vec4f(0.5f, 0.5f, 0.5f, 1));
  SampleBody* body = MakeBody(box.get());
  body->SetDyeColor(0.0f, 1.0f, 0.0f);
  const std::int32_t modes[] = {
      VhERenderMode_Textured, VhERenderMode_WireFrame,   VhERenderMode_Textured, VhERenderMode_Flat,
      VhERenderMode_Gouraud,  VhERenderMode_Transparent, VhERenderMode_Textured};
  // Starting from a mode that is not in the list makes the first call a real change. After that,
  // each call passes the mode shown last.
  std::int32_t previous = VhERenderMode_Mixed;
  for (std::int32_t mode : modes) {
    body->ChangeRenderMode(previous, mode);
    previous = mode;
    osg::Node* copy = body->GetModelCopy(false);
    osg::Geode* shown =
        copy != nullptr && body->GetNode()->containsNode(copy) ? copy->asGeode() : box.get();
    ASSERT_NE(shown, nullptr) << mode;
    const osg::Vec4f diffuse = MaterialOf(shown)->getDiffuse(osg::Material::FRONT);
    // Alpha is left out, as the dye is about red, green and blue only.
    EXPECT_EQ(osg::Vec3f(diffuse.r(), diffuse.g(), diffuse.b()), osg::Vec3f(0, 1, 0))
        << "mode " << mode;
  }
}

TEST_F(Body, ADestroyedBodyLeavesTheSceneGraph) {
  SampleBody* body = MakeBody(MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get());
  // This reference keeps the node and its user data alive after the body is destroyed. The body
  // pointer must not be used after RemoveFromParent.
  osg::ref_ptr<osg::Group> node = body->GetNode();
  ASSERT_TRUE(group_->GetNode()->containsNode(node.get()));
  body->RemoveFromParent();
  EXPECT_FALSE(group_->GetNode()->containsNode(node.get()));
  auto* data = dynamic_cast<VhCOsgUserData*>(node->getUserData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetOwner(), nullptr) << "nothing leads to the destroyed body";
}

}  // namespace
}  // namespace scenorama::scene::testing
