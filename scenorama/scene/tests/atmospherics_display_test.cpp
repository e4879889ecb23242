// The demo configuration with the component's kinds (static bodies with the road shader, the
// atmospherics) built and rendered into a pbuffer view under every preset, with fog and
// precipitation (run under a display, e.g. xvfb-run with Mesa).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>

#include "model3_support.h"
#include "pbuffer_support.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "scenorama/shell/ports.h"

namespace scenorama::scene::testing {
namespace {

constexpr int kSize = 96;

class AtmosphericsDisplay : public Model3Test {
 protected:
  void SetUp() override {
    Model3Test::SetUp();
    if (!scenorama::render::testing::HasDisplay()) GTEST_SKIP() << "no display";
    SetSceneUiPort(nullptr);
    InstallSceneFactory();
    rendering_.Start();
  }
  void TearDown() override {
    rendering_.Stop();
    document_.reset();
    scenorama::shell::SetSceneFactory({});
    Model3Test::TearDown();
  }

  // The demo scene, opened and built; nullptr when that fails.
  VhCScene3D* OpenDemo() {
    const std::string demo = SourcePath("examples/scenes/demo.xml");
    VhCScenoramaDocument* document = Document();
    VhCScene3D* scene = VhCScene3D::FromDocument(document);
    if (scene == nullptr || !document->kt::kernel::VHCManagedDocument::OnOpenDocument(demo) ||
        !scene->BuildFromModel(demo, false)) {
      return nullptr;
    }
    return scene;
  }
  // A view of the scene from `eye` towards `centre` (fixed near and far planes, black
  // background), its frames grabbed, added to the viewer.
  osg::ref_ptr<osgViewer::View> AddView(VhCScene3D* scene, const osg::Vec3d& eye,
                                        const osg::Vec3d& centre, const osg::Vec3d& up,
                                        double fov) {
    osg::ref_ptr<osgViewer::View> view = CreateOsgView(rendering_.window(), {0, 0, kSize, kSize});
    if (!view.valid()) return view;
    osg::Camera* camera = view->getCamera();
    camera->setViewMatrixAsLookAt(eye, centre, up);
    camera->setProjectionMatrixAsPerspective(fov, 1.0, 0.5, 2000.0);
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setClearColor(osg::Vec4f(0, 0, 0, 1));
    camera->setFinalDrawCallback(new VhCOsgReadPixelCallback(&grab_));
    view->setSceneData(scene->GetRootNode());
    AddViewToViewer(view.get());
    return view;
  }

  scenorama::render::testing::PbufferRendering rendering_{kSize, kSize};
  scenorama::render::testing::FrameGrab grab_{kSize, kSize};
};

TEST_F(AtmosphericsDisplay, TheDemoSceneRendersUnderEveryPreset) {
  VhCScene3D* scene = OpenDemo();
  ASSERT_NE(scene, nullptr);
  auto* statics = dynamic_cast<VhCStaticBodies*>(scene->GetStaticBodies());
  ASSERT_NE(statics, nullptr);
  for (const char* name : {"Ground", "Road", "Hall", "Road sign"}) {
    auto* body = dynamic_cast<VhC3DStaticBody*>(statics->FindObjectByName(name));
    ASSERT_NE(body, nullptr) << name;
    EXPECT_GT(body->GetModelNode()->asGroup()->getNumChildren(), 0u) << name << " has its model";
  }
  auto* road = dynamic_cast<VhC3DStaticBody*>(statics->FindObjectByName("Road"));
  ASSERT_NE(road->GetNode()->getStateSet(), nullptr);
  EXPECT_NE(road->GetNode()->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM), nullptr)
      << "the road draws with its shader";
  auto* atmospherics = dynamic_cast<VhCAtmospherics*>(scene->GetAtmospherics());
  ASSERT_NE(atmospherics, nullptr);
  EXPECT_EQ(atmospherics->GetMode(), 1) << "the demo uses Sunny";

  osg::ref_ptr<osgViewer::View> view =
      AddView(scene, osg::Vec3d(-35, -35, 12), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1), 40.0);
  ASSERT_TRUE(view.valid());
  std::array<double, 8> means{};
  for (std::int32_t preset = 0; preset < 8; ++preset) {
    atmospherics->SelectPreset(preset);
    RenderFrame();
    RenderFrame();
    means[static_cast<std::size_t>(preset)] = grab_.Mean();
    EXPECT_GT(grab_.Levels(), 8u) << "preset " << preset << " shows the scene";
  }
  EXPECT_GT(grab_.frames, 0);
  EXPECT_LT(means[5], means[1]) << "Night is darker than Sunny";
  EXPECT_NE(means[3], means[1]) << "Foggy differs from Sunny";

  // Drawn once, the still scene (Sunny: no rain, no snow) asks for no further frame, though its
  // switched-off rain and snow ask for update traversals, which the viewer's own test counts.
  atmospherics->SelectPreset(1);
  RenderFrame();
  EXPECT_TRUE(GetViewer()->checkNeedToDoFrame());
  EXPECT_FALSE(scenorama::shell::GetViewerPort().NeedsFrame());
  EXPECT_FALSE(scene->IsAnimating());
  for (const std::int32_t kind : {kPrecipitationRain, kPrecipitationSnow}) {
    atmospherics->EnablePrecipitation(kind, true);
    EXPECT_TRUE(scene->IsAnimating()) << "falling precipitation " << kind;
    atmospherics->EnablePrecipitation(kind, false);
  }
  EXPECT_FALSE(scene->IsAnimating());

  // Precipitation draws: snow on and off give different frames.
  atmospherics->SelectPreset(1);
  atmospherics->SetParticleSize(kPrecipitationSnow, 0.3f);
  atmospherics->SetPrecipitationIntensity(kPrecipitationSnow, 1.0f);
  atmospherics->EnablePrecipitation(kPrecipitationSnow, false);
  RenderFrame();
  RenderFrame();
  const std::vector<std::uint8_t> clear = grab_.buffer;
  atmospherics->EnablePrecipitation(kPrecipitationSnow, true);
  RenderFrame();
  RenderFrame();
  EXPECT_NE(grab_.buffer, clear) << "the snow is drawn";

  RemoveViewFromViewer(view.get());
  view->setSceneData(nullptr);
  document_.reset();
}

// An instrument's panel as the overlay holds it: a flat red rectangle in the overlay's unit
// square, drawn over the picture, at `depth` within the overlay's depth range (-1 to 1).
osg::ref_ptr<osg::Geode> OverlayPanel(float x0, float y0, float x1, float y1, float depth) {
  osg::ref_ptr<osg::Geometry> quad =
      CreateFilledRectangle(x0, y0, x1, y1, osg::Vec4f(0.8f, 0.1f, 0.1f, 1.0f), depth);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(quad.get());
  osg::StateSet* state = geode->getOrCreateStateSet();
  state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
  state->setRenderBinDetails(100, "RenderBin");
  return geode;
}

// How far a pixel is from a colour (sum of the channels' differences).
int Distance(const scenorama::render::testing::Rgb& pixel, int r, int g, int b) {
  return std::abs(pixel.r - r) + std::abs(pixel.g - g) + std::abs(pixel.b - b);
}

TEST_F(AtmosphericsDisplay, FogReachesEveryBodyButNotTheOverlay) {
  VhCScene3D* scene = OpenDemo();
  ASSERT_NE(scene, nullptr);
  auto* atmospherics = dynamic_cast<VhCAtmospherics*>(scene->GetAtmospherics());
  ASSERT_NE(atmospherics, nullptr);
  // The panel covers the lower left quarter of the picture: its left half in the overlay's
  // plane, its right half deep in the overlay's depth range (where a fog by the fragments'
  // distance would reach it).
  scene->GetOverlayTransform()->addChild(OverlayPanel(0.0f, 0.0f, 0.25f, 0.5f, 0.0f).get());
  scene->GetOverlayTransform()->addChild(OverlayPanel(0.25f, 0.0f, 0.5f, 0.5f, -0.9f).get());

  // Straight down from 40 m on the road (along x) and the ground on both sides of it.
  osg::ref_ptr<osgViewer::View> view =
      AddView(scene, osg::Vec3d(-20, 0, 40), osg::Vec3d(-20, 0, 0), osg::Vec3d(0, 1, 0), 50.0);
  ASSERT_TRUE(view.valid());

  atmospherics->EnableFog(false);
  RenderFrame();
  RenderFrame();
  const scenorama::render::testing::FrameGrab clear = grab_;
  // Magenta fog (no body of the demo has that colour), exponential, over 150 m as a user sets
  // it in the dialog.
  atmospherics->SetFogColor(255, 0, 255);
  atmospherics->SetFogRange(150.0f);
  atmospherics->SetFogMode(1);
  atmospherics->EnableFog(true);
  RenderFrame();
  RenderFrame();
  const scenorama::render::testing::FrameGrab foggy = grab_;
  if (const char* dump = std::getenv("KT_FOG_TEST_DUMP")) {
    for (const auto* frame : {&clear, &foggy}) {
      const std::string path = std::string(dump) + (frame == &clear ? "-clear.ppm" : "-fog.ppm");
      if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fprintf(file, "P6 %d %d 255\n", kSize, kSize);
        for (int y = kSize - 1; y >= 0; --y) {
          for (int x = 0; x < kSize; ++x) {
            const auto p = frame->Pixel(x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p.r),
                                          static_cast<unsigned char>(p.g),
                                          static_cast<unsigned char>(p.b)};
            std::fwrite(rgb, 1, 3, file);
          }
        }
        std::fclose(file);
      }
    }
  }

  // The panel: the same pixels with and without fog.
  const auto expect_panel_unchanged = [&](const scenorama::render::testing::FrameGrab& fogged) {
    for (int y = 2; y < kSize / 2 - 2; ++y) {
      for (int x = 2; x < kSize / 2 - 2; ++x) {
        const auto before = clear.Pixel(x, y);
        const auto after = fogged.Pixel(x, y);
        ASSERT_EQ(Distance(after, before.r, before.g, before.b), 0)
            << "panel pixel " << x << "," << y << " changed under the fog";
        ASSERT_GT(before.r, 150) << "the red panel at " << x << "," << y;
      }
    }
  };
  expect_panel_unchanged(foggy);
  // The scene outside the panel: the asphalt (grey) and the grass (green) both move towards the
  // fog's colour, by much the same share at the same distance.
  int road = 0;
  int grass = 0;
  double road_share = 0;
  double grass_share = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (x < kSize / 2 + 2 && y < kSize / 2 + 2) continue;  // the panel
      const auto before = clear.Pixel(x, y);
      const auto after = foggy.Pixel(x, y);
      const int spread =
          std::max({before.r, before.g, before.b}) - std::min({before.r, before.g, before.b});
      const bool is_grass = before.g > before.r + 15 && before.g > before.b + 15;
      const bool is_road = spread < 20 && before.r > 30 && before.r < 200;
      if (!is_grass && !is_road) continue;
      const int from = Distance(before, 255, 0, 255);
      const int to = Distance(after, 255, 0, 255);
      ASSERT_GT(from, 0);
      const double share = 1.0 - static_cast<double>(to) / from;
      (is_road ? road_share : grass_share) += share;
      ++(is_road ? road : grass);
    }
  }
  ASSERT_GT(road, 50) << "the view shows the road";
  ASSERT_GT(grass, 50) << "the view shows the ground";
  road_share /= road;
  grass_share /= grass;
  EXPECT_GT(grass_share, 0.3) << "the ground is fogged";
  EXPECT_GT(road_share, 0.3) << "the road is fogged";
  EXPECT_NEAR(road_share, grass_share, 0.15) << "the road and the ground are fogged alike";

  // A dense fog (1 m) leaves the panel as it is too.
  atmospherics->SetFogRange(1.0f);
  RenderFrame();
  RenderFrame();
  EXPECT_GT(grab_.Pixel(kSize - 4, kSize - 4).r, 240) << "the scene is lost in the fog";
  expect_panel_unchanged(grab_);

  // Fog off again: the scene is as it was.
  atmospherics->EnableFog(false);
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(grab_.buffer, clear.buffer) << "switched off, the fog leaves no trace";

  RemoveViewFromViewer(view.get());
  view->setSceneData(nullptr);
  document_.reset();
}

}  // namespace
}  // namespace scenorama::scene::testing
