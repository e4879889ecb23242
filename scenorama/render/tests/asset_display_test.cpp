// The demo road drawn with its road shader in an offscreen view: the asset manager's model, its
// programs and uniforms on a real OpenGL context (run under a display, e.g. xvfb-run with Mesa).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <osg/Fog>
#include <osg/Material>
#include <osg/ShapeDrawable>
#include <osg/Texture2D>
#include <osg/Texture>
#include <string>
#include <vector>

#include "kt/base/text.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"
#include "pbuffer_support.h"
#include "scenorama/access/object_library.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/collectors.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"

namespace {

constexpr int kSize = 128;

using scenorama::render::testing::HasDisplay;
using scenorama::render::testing::Rgb;

class RoadDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display";
    kt::host::ResetHost();
    VhCOsgAssetManager::DestroyInstance();
    ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                               IUnknown::kIid, service_.PutVoid()),
              S_OK);
    source_ = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
        [this] { return service_; });
    rendering_.Start();
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    rendering_.Stop();
    VhCOsgAssetManager::DestroyInstance();
    source_.reset();
  }

  // A view of the scene from 10 m straight above the origin (the road runs along z, up the
  // picture), on a blue background.
  osg::ref_ptr<osgViewer::View> MakeView(osg::Node* scene) {
    osg::ref_ptr<osgViewer::View> view = CreateOsgView(rendering_.window(), {0, 0, kSize, kSize});
    if (!view.valid()) return view;
    osg::Camera* camera = view->getCamera();
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, 10, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, -1));
    camera->setProjectionMatrixAsPerspective(60.0, 1.0, 0.5, 100.0);
    camera->setClearColor(osg::Vec4f(0, 0, 1, 1));
    camera->setFinalDrawCallback(new VhCOsgReadPixelCallback(&grab_));
    view->setSceneData(scene);
    AddViewToViewer(view.get());
    return view;
  }

  // The road's set-up as the static bodies make it: the road program on the node, the
  // secondary colour's attribute location, and every uniform the model's attribute block names
  // ("<name>" = "uniform,<type>,<value>").
  void SetUpRoadShader(VhCOsgAssetManager& assets, osg::Node* road, const std::string& path) {
    const std::string folder = assets.GetShaderDirectory();
    assets.AssignShaderToNode(road, "streetShader", folder + "VtxShader.vert",
                              folder + "PixShader.frag");
    ASSERT_NE(assets.FindProgram("streetShader"), nullptr);
    assets.ApplyShaderDeclaration(
        road, {"varying", "SecondaryColor", "vertexAttribBinding", "4", "streetShader"});
    const std::string block = assets.GetModelAttributes(path);
    for (const char* name : {"basetexture", "decalMap", "batterTexture"}) {
      const std::string marker = std::string("name=\"") + name + "\"><vhattr:value>";
      const std::size_t at = block.find(marker);
      ASSERT_NE(at, std::string::npos) << name;
      const std::size_t begin = at + marker.size();
      const std::vector<std::string> parts =
          kt::Split(block.substr(begin, block.find('<', begin) - begin), ',');
      ASSERT_EQ(parts.size(), 3u) << name;
      assets.ApplyShaderDeclaration(road, {parts[0], name, parts[1], parts[2], "streetShader"});
    }
  }

  kt::com::ComPtr<IUnknown> service_;
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> source_;
  scenorama::render::testing::PbufferRendering rendering_{kSize, kSize};
  scenorama::render::testing::FrameGrab grab_{kSize, kSize};
};

TEST_F(RoadDisplayTest, TheRoadShowsAsphaltAndLaneMarkingsThroughTheRoadShader) {
  VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance();
  const std::string path = ResolveObjectLibraryPath("%Varnholt_Objects%\\Roads\\$road\\road.dae");
  osg::ref_ptr<osg::Group> road = assets->GetModel(path, false);
  ASSERT_EQ(road->getNumChildren(), 1u) << path;
  osg::ref_ptr<osg::Group> scene = new osg::Group;
  scene->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON);
  scene->addChild(road.get());
  osg::ref_ptr<osgViewer::View> view = MakeView(scene.get());
  ASSERT_TRUE(view.valid());

  RenderFrame();
  ASSERT_GT(grab_.frames, 0);
  const std::vector<std::uint8_t> plain = grab_.buffer;

  SetUpRoadShader(*assets, road.get(), path);
  RenderFrame();
  RenderFrame();

  const Rgb background = grab_.Pixel(2, kSize / 2);
  EXPECT_LT(background.r, 30);
  EXPECT_GT(background.b, 220) << "beside the road the background shows";
  // 1.5 m beside the centre line: asphalt, a mid grey.
  const Rgb asphalt = grab_.Pixel(kSize / 2 + 17, kSize / 2 + 3);
  EXPECT_GT(asphalt.r, 40);
  EXPECT_LT(asphalt.r, 200);
  EXPECT_NEAR(asphalt.r, asphalt.g, 25);
  EXPECT_NEAR(asphalt.r, asphalt.b, 25);
  // The road's edge lines are light.
  int light = 0;
  for (int x = 0; x < kSize; ++x) {
    const Rgb p = grab_.Pixel(x, kSize / 2 + 3);
    if (p.r > 190 && p.g > 190 && p.b > 180) ++light;
  }
  EXPECT_GE(light, 2) << "lane markings from the decal texture";
  // The centre line is dashed: light and asphalt alternate along the road's middle.
  int dash = 0, gap = 0;
  for (int y = 0; y < kSize; ++y) {
    const Rgb p = grab_.Pixel(kSize / 2, y);
    if (p.r > 190 && p.g > 190) ++dash;
    if (p.r > 40 && p.r < 160) ++gap;
  }
  EXPECT_GT(dash, 10);
  EXPECT_GT(gap, 10);
  // Without the program the fixed pipeline shows no markings at all.
  int plain_light = 0;
  for (int x = 0; x < kSize; ++x) {
    const std::uint8_t* p =
        plain.data() + (static_cast<std::size_t>(kSize / 2 + 3) * kSize + x) * 3;
    if (p[2] > 190 && p[1] > 190 && p[0] > 180) ++plain_light;
  }
  EXPECT_EQ(plain_light, 0) << "the program, not the fixed pipeline, drew the markings";

  // The textures keep their images after the upload (the optimizer's setting would drop them):
  // a context that releases them can make them again.
  int textures = 0;
  VhCOsgTextureSizeVisitor sizes;
  road->accept(sizes);
  for (const auto& [texture, bytes] : sizes.GetSizes()) {
    (void)bytes;
    ++textures;
    EXPECT_NE(texture->getImage(0), nullptr);
    EXPECT_FALSE(texture->getUnRefImageDataAfterApply());
  }
  EXPECT_EQ(textures, 3) << "base, decal and batter textures";
  RemoveViewFromViewer(view.get());
}

// The shaders of vehicles and road markings take the scene's fog as the fixed-function bodies
// do: a red painted plate 10 m away, in a fog that ends at 5 m, shows the fog's grey (and its
// red without fog); the markings' shader the same.
TEST_F(RoadDisplayTest, TheVehicleAndMarkingShadersShowTheScenesFog) {
  VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance();
  const std::string folder = assets->GetShaderDirectory();
  struct Shader {
    const char* name;
    const char* vertex;
    const char* fragment;
  };
  for (const Shader& shader :
       {Shader{"CarPaint", "CarPaint.vert", "CarPaint.frag"},
        Shader{"bumpBaseShader", "BumpBaseShader.vert", "BumpBaseShader.frag"}}) {
    SCOPED_TRACE(shader.name);
    osg::ref_ptr<osg::Geode> plate = new osg::Geode;
    plate->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 6.0f, 0.1f, 6.0f)));
    osg::ref_ptr<osg::Material> red = new osg::Material;
    red->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1, 0, 0, 1));
    red->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4f(1, 0, 0, 1));
    red->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4f(1, 0, 0, 1));
    plate->getOrCreateStateSet()->setAttributeAndModes(red.get());
    // The markings' shader reads its colour from a texture: a red one.
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 4; ++i) {
      unsigned char* p = image->data() + i * 4;
      p[0] = 255;
      p[1] = 0;
      p[2] = 0;
      p[3] = 255;
    }
    plate->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D(image.get()));
    plate->getOrCreateStateSet()->addUniform(new osg::Uniform("basetexture", 0));
    assets->AssignShaderToNode(plate.get(), shader.name, folder + shader.vertex,
                               folder + shader.fragment);
    ASSERT_NE(assets->FindProgram(shader.name), nullptr);
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    scene->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    osg::ref_ptr<osg::Fog> fog = new osg::Fog;
    fog->setMode(osg::Fog::LINEAR);
    fog->setStart(1.0f);
    fog->setEnd(5.0f);
    fog->setColor(osg::Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    scene->getOrCreateStateSet()->setAttributeAndModes(fog.get());
    osg::ref_ptr<osg::Uniform> usage = new osg::Uniform("osg_FogUsage", -1);
    scene->getOrCreateStateSet()->addUniform(usage.get());
    scene->addChild(plate.get());
    osg::ref_ptr<osgViewer::View> view = MakeView(scene.get());
    ASSERT_TRUE(view.valid());
    RenderFrame();
    RenderFrame();
    const Rgb clear = grab_.Pixel(kSize / 2, kSize / 2);
    EXPECT_GT(clear.r, 150) << "without fog the plate is red";
    EXPECT_LT(clear.g, 60);
    usage->set(0);  // linear fog
    RenderFrame();
    RenderFrame();
    const Rgb fogged = grab_.Pixel(kSize / 2, kSize / 2);
    EXPECT_NEAR(fogged.r, 128, 20) << "in the fog the plate is the fog's grey";
    EXPECT_NEAR(fogged.g, 128, 20);
    EXPECT_NEAR(fogged.b, 128, 20);
    RemoveViewFromViewer(view.get());
  }
}

}  // namespace
