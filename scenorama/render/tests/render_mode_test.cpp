/*
 * Applies render modes to a small body and checks what the helper leaves on it: the state set of
 * the render node, the materials of the drawables and which child is shown. ModelBody supplies the
 * scene graph and the material maps through the interface the helper works on, and its public
 * members let the tests set the inputs and read the results. A mode change alters the body
 * lastingly, so the tests build new bodies, and those that change modes in sequence pass the
 * previous mode along.
 */
#include "scenorama/render/render_mode.h"

#include <gtest/gtest.h>

#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PolygonMode>
#include <osg/ShadeModel>
#include <osg/Texture2D>

namespace {

const osg::Vec4f kRed(1, 0, 0, 1);
const osg::Vec4f kBlue(0, 0, 1, 1);
const osg::Vec4f kSpecular(0.5f, 0.5f, 0.5f, 1);
const osg::Vec4f kWhite(1, 1, 1, 1);

// Each drawable gets its own material, so a change to one can't show up on the other. The texture
// on unit 0 is switched on in the drawable's own state set, where a mode on a node above needs
// OVERRIDE to turn it off.
osg::ref_ptr<osg::Geometry> Drawable(const osg::Vec4f& diffuse, bool textured) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::ref_ptr<osg::Material> material = new osg::Material;
  material->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
  material->setSpecular(osg::Material::FRONT_AND_BACK, kSpecular);
  material->setShininess(osg::Material::FRONT_AND_BACK, 32.0f);
  geometry->getOrCreateStateSet()->setAttribute(material.get());
  if (textured) {
    geometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D);
  }
  return geometry;
}

// A body with a model of two drawables (one textured) and a deep copy made on first use.
class ModelBody : public scenorama::render::RenderModeBody {
 public:
  ModelBody() {
    node_ = new osg::Group;
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    textured_ = Drawable(kRed, true);
    plain_ = Drawable(kBlue, false);
    geode->addDrawable(textured_.get());
    geode->addDrawable(plain_.get());
    model_ = geode;
    node_->addChild(model_.get());
    // The model's materials are collected before a helper has touched them, and the live map
    // starts out as this one.
    VhCOsgNodeMaterialCollector collector;
    model_->accept(collector);
    model_materials_ = collector.GetMaterialMap();
    live_ = model_materials_;
  }
  osg::Group* GetRenderNode() override { return node_.get(); }
  std::int32_t GetRenderMode() const override { return mode; }
  osg::Node* GetModelChild() override { return model_.get(); }
  // Without create this only reports a copy that exists already, or null. The deep copy duplicates
  // the state sets and materials too, so adapting the copy leaves the model alone, and its
  // materials need a map of their own, collected from the copy.
  osg::Node* GetModelCopy(bool create) override {
    if (!copy_.valid() && create) {
      copy_ = static_cast<osg::Node*>(model_->clone(osg::CopyOp::DEEP_COPY_ALL));
      VhCOsgNodeMaterialCollector collector;
      copy_->accept(collector);
      copy_materials_ = collector.GetMaterialMap();
      ++copies_made;
    }
    return copy_.get();
  }
  bool IsDyeEnabled() const override { return dye; }
  VhCOsgMaterialMap& GetLiveMaterials() override { return live_; }
  void UseModelMaterials() override { live_ = model_materials_; }
  void UseCopyMaterials() override { live_ = copy_materials_; }

  // Looks at the direct children of the render node, which is where the model and its copy take
  // each other's place.
  bool ShowsModel() const { return node_->containsNode(model_.get()); }
  bool ShowsCopy() const { return copy_.valid() && node_->containsNode(copy_.get()); }
  // Needs a drawable with a state set; the result is null when that holds no material.
  osg::Material* MaterialOf(osg::Drawable* d) {
    return dynamic_cast<osg::Material*>(
        d->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
  }

  std::int32_t mode = VhERenderMode_Gouraud;
  bool dye = false;
  int copies_made = 0;
  osg::ref_ptr<osg::Geometry> textured_;
  osg::ref_ptr<osg::Geometry> plain_;
  VhCOsgMaterialMap model_materials_;
  VhCOsgMaterialMap copy_materials_;
  VhCOsgMaterialMap live_;

 private:
  osg::ref_ptr<osg::Group> node_;
  osg::ref_ptr<osg::Node> model_;
  osg::ref_ptr<osg::Node> copy_;
};

TEST(RenderModeTest, ConstructionTakesTheBodysMode) {
  VhCRenderModeHelper empty;
  // A helper without a body starts in textured mode, while one with a body takes the mode the body
  // reports.
  EXPECT_EQ(empty.GetMode(), VhERenderMode_Textured);
  ModelBody body;
  body.mode = VhERenderMode_Flat;
  VhCRenderModeHelper helper(&body);
  EXPECT_EQ(helper.GetMode(), VhERenderMode_Flat);
  ModelBody other;
  other.mode = VhERenderMode_WireFrame;
  helper.SetBody(&other);
  EXPECT_EQ(helper.GetMode(), VhERenderMode_WireFrame);
  EXPECT_EQ(helper.GetBody(), &other);
  // A null body is ignored, and the helper keeps the one it has.
  helper.SetBody(nullptr);
  EXPECT_EQ(helper.GetBody(), &other);
}

TEST(RenderModeTest, StateByMode) {
  using SA = osg::StateAttribute;
  // The values are bit sets in which OVERRIDE without ON means forced off. Gouraud and flat force
  // texturing off this way, although a drawable has it on, and wire frame forces face culling off,
  // so that the edges at the back stay visible.
  struct Case {
    std::int32_t mode;
    osg::ShadeModel::Mode shade;
    unsigned int shade_value;
    osg::PolygonMode::Mode polygon;
    unsigned int texture_value;
    unsigned int cull_value;
  };
  const Case cases[] = {
      {VhERenderMode_Gouraud, osg::ShadeModel::SMOOTH, SA::ON | SA::OVERRIDE,
       osg::PolygonMode::FILL, SA::OVERRIDE, SA::ON},
      {VhERenderMode_Flat, osg::ShadeModel::FLAT, SA::ON | SA::OVERRIDE, osg::PolygonMode::FILL,
       SA::OVERRIDE, SA::ON},
      {VhERenderMode_WireFrame, osg::ShadeModel::SMOOTH, SA::OFF, osg::PolygonMode::LINE, SA::ON,
       SA::OVERRIDE},
      {VhERenderMode_Textured, osg::ShadeModel::SMOOTH, SA::OFF, osg::PolygonMode::FILL, SA::ON,
       SA::ON},
      {VhERenderMode_Mixed, osg::ShadeModel::SMOOTH, SA::OFF, osg::PolygonMode::FILL, SA::ON,
       SA::ON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ModelBody body;
    VhCRenderModeHelper helper(&body);
    // The first argument is the mode before the change; the tests pass 0 for a body on which none
    // has been set yet.
    helper.SetRenderMode(0, c.mode);
    osg::StateSet* ss = body.GetRenderNode()->getStateSet();
    ASSERT_NE(ss, nullptr);
    auto* shade = dynamic_cast<osg::ShadeModel*>(ss->getAttribute(SA::SHADEMODEL));
    auto* polygon = dynamic_cast<osg::PolygonMode*>(ss->getAttribute(SA::POLYGONMODE));
    auto* cull = dynamic_cast<osg::CullFace*>(ss->getAttribute(SA::CULLFACE));
    ASSERT_TRUE(shade && polygon && cull);
    EXPECT_EQ(shade->getMode(), c.shade);
    // Attributes keep only their OVERRIDE and PROTECTED bits (ON and OFF are for modes).
    EXPECT_EQ(ss->getAttributePair(SA::SHADEMODEL)->second, c.shade_value & SA::OVERRIDE);
    // Front and back are checked apart because OSG keeps a polygon mode for each side.
    EXPECT_EQ(polygon->getMode(osg::PolygonMode::FRONT), c.polygon);
    EXPECT_EQ(polygon->getMode(osg::PolygonMode::BACK), c.polygon);
    EXPECT_EQ(ss->getTextureMode(0, GL_TEXTURE_2D), c.texture_value);
    EXPECT_EQ(ss->getMode(GL_CULL_FACE), c.cull_value);
    EXPECT_EQ(cull->getMode(), osg::CullFace::BACK);
    EXPECT_EQ(helper.GetMode(), c.mode);
  }
}

TEST(RenderModeTest, TexturedGivesTexturedDrawablesWhiteAndGouraudRestores) {
  ModelBody body;
  VhCRenderModeHelper helper(&body);
  helper.SetRenderMode(0, VhERenderMode_Textured);
  // A white diffuse colour lets a texture that is multiplied by the lit colour show its own
  // colours, where red would tint it. The drawable without a texture must keep its blue, its only
  // source of colour.
  EXPECT_EQ(body.MaterialOf(body.textured_.get())->getDiffuse(osg::Material::FRONT), kWhite);
  EXPECT_EQ(body.MaterialOf(body.plain_.get())->getDiffuse(osg::Material::FRONT), kBlue);
  EXPECT_EQ(body.MaterialOf(body.plain_.get())->getShininess(osg::Material::FRONT), 32.0f);

  helper.SetRenderMode(VhERenderMode_Textured, VhERenderMode_Gouraud);
  // The white was only for textured mode: the red comes back, and with it the specular colour as
  // it was first set.
  EXPECT_EQ(body.MaterialOf(body.textured_.get())->getDiffuse(osg::Material::FRONT), kRed);
  EXPECT_EQ(body.MaterialOf(body.textured_.get())->getSpecular(osg::Material::BACK), kSpecular);
  EXPECT_EQ(body.GetRenderNode()->getStateSet()->getTextureMode(0, GL_TEXTURE_2D),
            osg::StateAttribute::OVERRIDE);
}

TEST(RenderModeTest, TexturedWithoutDyeKeepsModelAndMakesNoCopy) {
  ModelBody body;
  VhCRenderModeHelper helper(&body);
  helper.SetRenderMode(0, VhERenderMode_Textured);
  EXPECT_TRUE(body.ShowsModel());
  // Without dye, textured mode can work on the model itself, so the cost of a deep copy is not
  // paid.
  EXPECT_EQ(body.copies_made, 0);
  EXPECT_EQ(body.GetRenderNode()->getNumChildren(), 1u);
}

TEST(RenderModeTest, TransparentSwapsInTheCopyAndBackAgain) {
  ModelBody body;
  VhCRenderModeHelper helper(&body);
  helper.SetRenderMode(0, VhERenderMode_Transparent);
  EXPECT_TRUE(body.ShowsCopy());
  EXPECT_FALSE(body.ShowsModel());
  // The live map must change together with the child shown, or later material changes would reach
  // the hidden model.
  EXPECT_EQ(body.live_, body.copy_materials_);
  helper.SetRenderMode(VhERenderMode_Transparent, VhERenderMode_Transparent);
  // Setting the same mode again reuses the first copy, and the node still has one child, not the
  // copy twice.
  EXPECT_EQ(body.copies_made, 1);
  EXPECT_EQ(body.GetRenderNode()->getNumChildren(), 1u);

  helper.SetRenderMode(VhERenderMode_Transparent, VhERenderMode_Textured);
  EXPECT_TRUE(body.ShowsModel());
  EXPECT_FALSE(body.ShowsCopy());
  EXPECT_EQ(body.live_, body.model_materials_);
  // The swap replaces the child instead of adding one; with both in place the body would be drawn
  // twice.
  EXPECT_EQ(body.GetRenderNode()->getNumChildren(), 1u);
}

TEST(RenderModeTest, DyeShowsTheCopyInEveryMode) {
  ModelBody body;
  // With dye on, even flat mode, which has no need of transparency, shows the copy and makes its
  // materials the live ones.
  body.dye = true;
  VhCRenderModeHelper helper(&body);
  helper.SetRenderMode(0, VhERenderMode_Flat);
  EXPECT_TRUE(body.ShowsCopy());
  EXPECT_FALSE(body.ShowsModel());
  EXPECT_EQ(body.live_, body.copy_materials_);
  // The copy's materials are adapted, the model's stay as loaded.
  helper.SetRenderMode(VhERenderMode_Flat, VhERenderMode_Textured);
  // This drawable belongs to the hidden model. Without dye the same mode turns it white, so the
  // red shows that the change went to the copy.
  EXPECT_EQ(body.MaterialOf(body.textured_.get())->getDiffuse(osg::Material::FRONT), kRed);
}

}  // namespace
