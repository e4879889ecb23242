// The scene of the demo configuration, built and rendered into a pbuffer view (run under a
// display, e.g. xvfb-run with Mesa).
#include <array>
#include <cstdlib>
#include <set>

#include "kt/base/paths.h"
#include "pbuffer_support.h"
#include "scene_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/scene.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 80;

class SceneDisplay : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (!scenorama::render::testing::HasDisplay()) GTEST_SKIP() << "no display";
    SetSceneKinds(std::make_shared<TestKinds>());
    InstallSceneFactory();
    rendering_.Start();
  }
  void TearDown() override {
    rendering_.Stop();
    document_.reset();
    scenorama::shell::SetSceneFactory({});
    SetSceneKinds(nullptr);
    SceneTest::TearDown();
  }

  scenorama::render::testing::PbufferRendering rendering_{kWidth, kHeight};
  scenorama::render::testing::FrameGrab grab_{kWidth, kHeight};
};

TEST_F(SceneDisplay, TheDemoSceneIsBuiltRenderedAndTornDown) {
  const std::string demo = SourcePath("examples/scenes/demo.xml");
  VhCScenoramaDocument* document = Document();
  VhCScene3D* scene = VhCScene3D::FromDocument(document);
  ASSERT_NE(scene, nullptr);
  // The document loads the file into the host model (the kernel part of its open; the
  // component's OpenGL gate is the shell's and needs its start-up).
  ASSERT_TRUE(document->kt::kernel::VHCManagedDocument::OnOpenDocument(demo));
  ASSERT_TRUE(scene->BuildFromModel(demo, false));
  // The stored objects the build keeps: grouped bodies, and the kinds that do not exist yet.
  std::set<std::string> kept{"render_settings"};
  for (const auto& object : scenorama::access::GetObjects(Model())) {
    const std::int32_t type = scenorama::access::GetObjectType(object.Get());
    const bool grouped =
        scenorama::access::HasAttribute(object.Get(), "is_grouped") &&
        scenorama::access::GetValueText(
            scenorama::access::RequireAttribute(object.Get(), "is_grouped").Get()) != "0";
    const bool built_kind = type == 0 || type == 2 || type == 5 || type == 6 ||
                            (type == 7 && !grouped) || type == 9;
    if (!built_kind) {
      kept.insert(scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(object.Get(), "internal_id").Get()));
    }
  }
  EXPECT_GT(scene->GetMovableBodiesGroup(0)->GetChildCount(), 0);
  EXPECT_GT(scene->GetStaticBodies()->GetChildCount(), 0);
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{}) << "every model file was found";
  // Every body shows its demo asset, read from its stored library path.
  auto* car = dynamic_cast<SampleBody*>(scene->FindMovableBody("Car"));
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(kt::FromStoredPath(car->GetModelFilePath()).filename(), "car.dae");
  ASSERT_NE(car->GetModelChild(), nullptr);
  EXPECT_EQ(car->GetModelChild()->asGroup()->getNumChildren(), 1u) << car->GetModelFilePath();
  for (const char* name : {"Ground", "Road", "Hall", "Road sign"}) {
    auto* body = dynamic_cast<SampleBody*>(scene->GetStaticBodies()->FindObjectByName(name));
    ASSERT_NE(body, nullptr) << name;
    ASSERT_NE(body->GetModelChild(), nullptr) << name;
    EXPECT_EQ(body->GetModelChild()->asGroup()->getNumChildren(), 1u) << name;
  }
  // The stored path keeps its placeholder.
  EXPECT_EQ(
      scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(car->GetModelObject().Get(), "file_path").Get()),
      "%Varnholt_Objects%\\Vehicles\\$car\\car.dae");
  // The car's paint is the program the model names.
  osg::Program* paint_program = VhCOsgAssetManager::GetInstance()->FindProgram("CarPaint");
  ASSERT_NE(paint_program, nullptr);
  VhCOsgDrawableCollector drawables;
  car->GetModelChild()->accept(drawables);
  int painted = 0;
  for (osg::Drawable* drawable : drawables.GetDrawables()) {
    const osg::StateSet* state = drawable->getStateSet();
    if (state != nullptr && state->getAttribute(osg::StateAttribute::PROGRAM) == paint_program) {
      ++painted;
    }
  }
  EXPECT_EQ(painted, 1) << "the body, not the cabin";

  osg::ref_ptr<osgViewer::View> view = CreateOsgView(rendering_.window(), {0, 0, kWidth, kHeight});
  ASSERT_TRUE(view.valid());
  osg::Camera* camera = view->getCamera();
  ASSERT_NE(camera->getGraphicsContext(), nullptr);
  // The car (4.2 m long, Y-up) from 9 m ahead of its front, a little above it.
  camera->setViewMatrixAsLookAt(osg::Vec3d(0, 2.5, 9), osg::Vec3d(0, 0.5, 0), osg::Vec3d(0, 1, 0));
  camera->setProjectionMatrixAsPerspective(30.0, 1.0, 0.1, 500.0);
  camera->setClearColor(osg::Vec4f(0, 0, 0, 1));
  camera->setFinalDrawCallback(new VhCOsgReadPixelCallback(&grab_));
  view->setSceneData(scene->GetRootNode());
  AddViewToViewer(view.get());
  ASSERT_TRUE(IsViewRegistered(view.get()));
  RenderFrame();
  RenderFrame();
  ASSERT_GT(grab_.frames, 0);
  // The car's red paint fills the middle, its cabin (blue-grey) stands above it, the grass of
  // the ground lies below and the background shows above the horizon.
  int paint = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto [r, g, b] = grab_.Pixel(x, y);
      if (r > 120 && r > 2 * g && r > 2 * b) ++paint;
    }
  }
  EXPECT_GT(paint, 500) << "the car body, lit through its paint program";
  const auto centre = grab_.Pixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(centre.r, 2 * centre.g) << "paint in the middle";
  const auto cabin = grab_.Pixel(kWidth / 2, kHeight / 2 + 10);
  EXPECT_GT(cabin.b, cabin.r) << "the cabin above the body";
  EXPECT_GT(cabin.b, 60);
  const auto grass = grab_.Pixel(4, 8);
  EXPECT_GT(grass.g, grass.r) << "the ground's grass texture";
  EXPECT_GT(grass.g, grass.b);
  // (A corner: the crane arm's tower rises behind the car.)
  const auto sky = grab_.Pixel(4, kHeight - 2);
  EXPECT_EQ(sky.r + sky.g + sky.b, 0) << "the background above the horizon";
  // Picking through the same view finds the car.
  auto* picked = scene->PickObject(view.get(), kWidth / 2, kHeight / 2);
  EXPECT_EQ(picked, car);

  RemoveViewFromViewer(view.get());
  view->setSceneData(nullptr);
  ASSERT_TRUE(VhCOsgAssetManager::HasInstance());
  document_.reset();
  EXPECT_FALSE(VhCOsgAssetManager::HasInstance()) << "the asset manager goes with the document";
  const auto ids = ModelIds();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), kept);
}

}  // namespace
}  // namespace scenorama::scene::testing
