/*
 * Walks small hand-built scene graphs with the collecting visitors and checks what each one
 * gathers: drawables, texture file names, texture sizes and materials. A test passes a visitor to
 * accept on the top node and reads the result from the visitor afterwards. Graph supplies the
 * scene for the first three tests, with shared, imageless and oddly placed textures that set the
 * visitors' rules apart. Nothing is drawn, so no OpenGL context is needed.
 */
#include "scenorama/render/collectors.h"

#include <gtest/gtest.h>

#include <osg/Geometry>
#include <osg/Image>

namespace {

// The file name is only a label, and no file is read. The size is set by hand because no context
// ever applies the texture, which is when it would be taken from the image.
osg::ref_ptr<osg::Texture2D> TextureWithImage(const std::string& file, int w, int h) {
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(w, h, 1, GL_RGB, GL_UNSIGNED_BYTE);
  image->setFileName(file);
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
  texture->setTextureSize(w, h);
  return texture;
}

// The state set holds a reference to the texture, so the drawable keeps it alive. The unit matters
// because the file name collector looks at unit 0 only.
osg::ref_ptr<osg::Geometry> TexturedDrawable(osg::Texture2D* texture, unsigned int unit = 0) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->getOrCreateStateSet()->setTextureAttributeAndModes(unit, texture);
  return geometry;
}

// root (group, texture "ground.png" 64x32 on its state set)
//  +- geode A: drawables d0 (shared "wood.png" 16x16), d1 (shared "wood.png"), d2 (no image)
//  +- group
//      +- geode B (own state set with "sky.png"): d3 ("wood.png" in unit 3)
struct Graph {
  Graph() {
    root = new osg::Group;
    ground = TextureWithImage("ground.png", 64, 32);
    root->getOrCreateStateSet()->setTextureAttributeAndModes(0, ground.get());
    wood = TextureWithImage("wood.png", 16, 16);
    // Without an image there is no file name to collect, but size and format still allow it to be
    // measured.
    bare = new osg::Texture2D;
    bare->setTextureSize(8, 8);
    bare->setInternalFormat(GL_RGBA);
    a = new osg::Geode;
    a->addDrawable(TexturedDrawable(wood.get()));
    a->addDrawable(TexturedDrawable(wood.get()));
    a->addDrawable(TexturedDrawable(bare.get()));
    root->addChild(a.get());
    osg::ref_ptr<osg::Group> inner = new osg::Group;
    b = new osg::Geode;
    sky = TextureWithImage("sky.png", 4, 4);
    // This texture sits on the geode itself, not on a drawable: the size visitor counts it, the
    // file name collector does not.
    b->getOrCreateStateSet()->setTextureAttributeAndModes(0, sky.get());
    b->addDrawable(TexturedDrawable(wood.get(), 3));
    inner->addChild(b.get());
    root->addChild(inner.get());
  }
  osg::ref_ptr<osg::Group> root;
  osg::ref_ptr<osg::Geode> a, b;
  osg::ref_ptr<osg::Texture2D> ground, wood, bare, sky;
};

TEST(CollectorsTest, DrawablesInVisitingOrder) {
  Graph g;
  VhCOsgDrawableCollector collector;
  g.root->accept(collector);
  // The walk goes depth first in child order, so the three drawables of a come before the one of
  // b, which lies a level deeper.
  const std::vector<osg::Drawable*> expected = {g.a->getDrawable(0), g.a->getDrawable(1),
                                                g.a->getDrawable(2), g.b->getDrawable(0)};
  EXPECT_EQ(collector.GetDrawables(), expected);
}

TEST(CollectorsTest, TextureFileNamesOnceAndOnlyWithImages) {
  Graph g;
  VhCOsgTextureCollector collector;
  g.root->accept(collector);
  // The geode's own state set ("sky.png") is not examined; unit 3 is not either.
  const std::vector<std::string> expected = {"ground.png", "wood.png"};
  // The first name comes from a group's state set, the second from drawables. Two drawables carry
  // wood.png in unit 0, yet it is listed once.
  EXPECT_EQ(collector.GetFileNames(), expected);
}

TEST(CollectorsTest, TextureSizesCountEachTextureOnceFromItsInternalFormat) {
  Graph g;
  VhCOsgTextureSizeVisitor visitor;
  g.root->accept(visitor);
  const auto& sizes = visitor.GetSizes();
  // One entry for each texture object: wood is used by three drawables but counts once.
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_FLOAT_EQ(sizes.at(g.ground.get()), 64 * 32 * 3);
  EXPECT_FLOAT_EQ(sizes.at(g.wood.get()), 16 * 16 * 3);
  EXPECT_FLOAT_EQ(sizes.at(g.bare.get()), 8 * 8 * 4);  // measured although it has no image
  EXPECT_FLOAT_EQ(sizes.at(g.sky.get()), 4 * 4 * 3);
  const float total = 64 * 32 * 3 + 16 * 16 * 3 + 8 * 8 * 4 + 4 * 4 * 3;
  // The argument is how many times the sum is divided by 1024. The four textures take 6144 + 768 +
  // 256 + 48 = 7216 bytes, so 1 gives 7.046875 and 2 gives megabytes.
  EXPECT_FLOAT_EQ(visitor.GetTotalSize(0), total);
  EXPECT_FLOAT_EQ(visitor.GetTotalSize(1), total / 1024.0f);
  EXPECT_FLOAT_EQ(visitor.GetTotalSize(2), total / 1024.0f / 1024.0f);
}

TEST(CollectorsTest, BytesPerTexelOfInternalFormats) {
  struct Case {
    GLint format;
    float bytes;
  };
  // The 0.5 is why the result is a float: a compressed texel can take less than one byte. The
  // plain numbers 4, 3 and 1 give their own value as the size.
  const Case cases[] = {{GL_LUMINANCE, 1},
                        {GL_ALPHA, 1},
                        {GL_LUMINANCE_ALPHA, 2},
                        {GL_RGB, 3},
                        {GL_RGB8, 3},
                        {GL_RGBA, 4},
                        {GL_RGBA8, 4},
                        {4, 4},
                        {3, 3},
                        {1, 1},
                        {0x83F0, 0.5f},
                        {0x881A, 8}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(VhCOsgTextureSizeVisitor::BytesPerTexel(c.format), c.bytes) << c.format;
  }
  // 5121 is a pixel type, not a format: it gets the default, not one byte.
  EXPECT_FLOAT_EQ(VhCOsgTextureSizeVisitor::BytesPerTexel(GL_UNSIGNED_BYTE), 3.0f);
  osg::ref_ptr<osg::Texture2D> luminance = new osg::Texture2D;
  luminance->setInternalFormat(GL_LUMINANCE);
  luminance->setTextureSize(10, 10);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, luminance.get());
  VhCOsgTextureSizeVisitor visitor;
  geode->accept(visitor);
  // 10 x 10 texels at one byte make 100; the default of 3 bytes would give 300. The geode has no
  // drawables, so its own state set is enough.
  EXPECT_FLOAT_EQ(visitor.GetTotalSize(0), 100.0f);
}

TEST(CollectorsTest, MaterialsWithColoursAndCopyFlag) {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  osg::ref_ptr<osg::Material> material = new osg::Material;
  material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1, 0, 0, 1));
  material->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4f(0, 1, 0, 1));
  material->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4f(0, 0, 1, 1));
  material->setShininess(osg::Material::FRONT_AND_BACK, 12.0f);
  osg::ref_ptr<osg::Geometry> with = new osg::Geometry;
  with->getOrCreateStateSet()->setAttribute(material.get());
  osg::ref_ptr<osg::Geometry> without = new osg::Geometry;
  geode->addDrawable(with.get());
  geode->addDrawable(without.get());

  VhCOsgNodeMaterialCollector collector;
  EXPECT_FALSE(collector.GetCopy());
  geode->accept(collector);
  // The drawable without a material gets no entry, rather than an empty one.
  ASSERT_EQ(collector.GetMaterialMap().size(), 1u);
  const VhCOsgMatMapObject* record = collector.GetMaterialMap().at(with.get()).get();
  // Without the copy flag the record refers to the scene's own material, so a change made through
  // it would show in the scene.
  EXPECT_EQ(record->GetMaterial(), material.get());
  EXPECT_EQ(record->GetDiffuse(), osg::Vec4f(1, 0, 0, 1));
  EXPECT_EQ(record->GetSpecular(), osg::Vec4f(0, 1, 0, 1));
  EXPECT_EQ(record->GetAmbient(), osg::Vec4f(0, 0, 1, 1));
  EXPECT_FLOAT_EQ(record->GetShininess(), 12.0f);
  // A second walk keeps the existing entry.
  geode->accept(collector);
  // Comparing the addresses shows that the record was kept and not replaced by an equal one.
  EXPECT_EQ(collector.GetMaterialMap().at(with.get()).get(), record);

  VhCOsgNodeMaterialCollector copying;
  // The flag has to be set before the walk, because the records are made during it.
  copying.SetCopy(true);
  geode->accept(copying);
  const VhCOsgMatMapObject* copied = copying.GetMaterialMap().at(with.get()).get();
  // The copy is a separate object with the same colours, so it can be changed without touching the
  // scene's material.
  EXPECT_NE(copied->GetMaterial(), material.get());
  EXPECT_EQ(copied->GetMaterial()->getDiffuse(osg::Material::FRONT), osg::Vec4f(1, 0, 0, 1));
}

}  // namespace
