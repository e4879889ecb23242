// The demo configuration with the component's kinds (static bodies with the road shader, the
// atmospherics) built and rendered into a pbuffer view under every preset, with fog and
// precipitation (run under a display, e.g. xvfb-run with Mesa).
#include <array>
#include <cstdlib>

#include "scenorama/automation/host_model.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "scenorama/shell/ports.h"
#include "model3_support.h"
#include "pbuffer_support.h"

namespace scenorama::scene::testing {
namespace {

constexpr int kSize = 96;

class AtmosphericsDisplay : public Model3Test {
 protected:
  void SetUp() override {
    Model3Test::SetUp();
    if (!kt::render::testing::HasDisplay()) GTEST_SKIP() << "no display";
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

  kt::render::testing::PbufferRendering rendering_{kSize, kSize};
  kt::render::testing::FrameGrab grab_{kSize, kSize};
};

TEST_F(AtmosphericsDisplay, TheDemoSceneRendersUnderEveryPreset) {
  const std::string demo = SourcePath("examples/scenes/demo.xml");
  VhCScenoramaDocument* document = Document();
  VhCScene3D* scene = VhCScene3D::FromDocument(document);
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(document->kt::kernel::VHCManagedDocument::OnOpenDocument(demo));
  ASSERT_TRUE(scene->BuildFromModel(demo, false));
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

  osg::ref_ptr<osgViewer::View> view = CreateOsgView(rendering_.window(), {0, 0, kSize, kSize});
  ASSERT_TRUE(view.valid());
  osg::Camera* camera = view->getCamera();
  camera->setViewMatrixAsLookAt(osg::Vec3d(-35, -35, 12), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
  camera->setProjectionMatrixAsPerspective(40.0, 1.0, 0.5, 2000.0);
  camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  camera->setClearColor(osg::Vec4f(0, 0, 0, 1));
  camera->setFinalDrawCallback(new VhCOsgReadPixelCallback(&grab_));
  view->setSceneData(scene->GetRootNode());
  AddViewToViewer(view.get());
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

}  // namespace
}  // namespace scenorama::scene::testing
