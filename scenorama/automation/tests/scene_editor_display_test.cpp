// The scene editor on pbuffer views of the component's viewer (run under a display, e.g.
// xvfb-run with Mesa): views made once per window, a pick on a drawn cube, and a drag of the
// translate dragger's x arrow that writes the new position.
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Texture2D>

#include "pbuffer_support.h"
#include "scene_editor_fixture.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"

namespace scenorama::scene::testing {
namespace {

// Adds real rendering to the editor fixture, so views get graphics contexts and drawn pixels can
// be read back.
class SceneEditorDisplay : public SceneEditorTest {
 protected:
  void SetUp() override {
    SceneEditorTest::SetUp();
    // The skip returns from SetUp, so Start is not reached and the test body does not run.
    // TearDown still does, which means Stop has to cope with a rendering that never started.
    if (!scenorama::render::testing::HasDisplay()) GTEST_SKIP() << "no display";
    rendering_.Start();
  }
  void TearDown() override {
    // Drops the editor's state while the rendering is still up, since that state holds views tied
    // to graphics contexts. The base class takes down windows and scene last.
    VhCSceneEditor::ResetState();
    rendering_.Stop();
    SceneEditorTest::TearDown();
  }
  // A world point of the scene in the edit view's window pixels (y from the top).
  static osg::Vec2i EditWindowPoint(const osg::Vec3d& world) {
    osg::Camera* camera = State().editView->getCamera();
    // OSG multiplies row vectors from the left, so the point passes through view, projection and
    // window matrix in reading order, with the perspective divide done by the vector product.
    // Window y counts from the bottom and mouse y from the top: in a view 300 high, 100 becomes
    // 200.
    const osg::Vec3d w = world * camera->getViewMatrix() * camera->getProjectionMatrix() *
                         camera->getViewport()->computeWindowMatrix();
    return {static_cast<int>(std::lround(w.x())),
            static_cast<int>(std::lround(camera->getViewport()->height() - w.y()))};
  }

  scenorama::render::testing::PbufferRendering rendering_{64, 64};
  // Has the size of the edit window, so its pixel coordinates match those given to PickObject.
  scenorama::render::testing::FrameGrab grab_{400, 300};
};

TEST_F(SceneEditorDisplay, CreateViewsTwiceAddsNoView) {
  Open();
  ASSERT_NE(State().editView->getCamera()->getGraphicsContext(), nullptr);
  ASSERT_NE(State().overviewView->getCamera()->getGraphicsContext(), nullptr);
  EXPECT_EQ(GetViewer()->getNumViews(), 2u);
  EXPECT_TRUE(IsViewRegistered(State().editView.get()));
  // The same window handles again: the count must stay at 2 instead of rising to 4.
  VhCSceneEditor::CreateViews(edit_.GetHandle(), overview_.GetHandle());
  EXPECT_EQ(GetViewer()->getNumViews(), 2u);
  // Removed and created again on the same windows: re-attached.
  RemoveViewFromViewer(State().editView.get());
  RemoveViewFromViewer(State().overviewView.get());
  EXPECT_EQ(GetViewer()->getNumViews(), 0u);
  VhCSceneEditor::CreateViews(edit_.GetHandle(), overview_.GetHandle());
  EXPECT_EQ(GetViewer()->getNumViews(), 2u);
  VhCSceneEditor::Shutdown();
  EXPECT_EQ(GetViewer()->getNumViews(), 0u);
}

TEST_F(SceneEditorDisplay, APickOnADrawnCube) {
  Open();
  auto* cube = NewStatic("Cube", osg::Matrixd::identity());
  // An unrotated OSG camera looks along -z. The quarter turn about x points it along +y with z up,
  // and the translation is applied after it, so the camera stands at y = -3 and looks at the
  // origin. The cube's near face at y = -0.5 is 2.5 units away.
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(0, -3, 0));
  State().editView->getCamera()->setFinalDrawCallback(new VhCOsgReadPixelCallback(&grab_));
  RenderFrame();
  // Without a grabbed frame the pixel checks below would say nothing, so the test stops here.
  ASSERT_GT(grab_.frames, 0);
  const auto centre = grab_.Pixel(200, 150);
  const auto corner = grab_.Pixel(2, 2);
  EXPECT_EQ(corner.r, 200);
  EXPECT_EQ(corner.b, 255) << "the clear colour around the cube";
  EXPECT_FALSE(centre.r == corner.r && centre.g == corner.g && centre.b == corner.b)
      << "the cube is drawn in the centre";
  std::string id;
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 200, 150, id), VhEEditorHit_StaticBody);
  EXPECT_EQ(id, cube->GetId());
  EXPECT_EQ(VhCSceneEditor::PickObject(1, 2, 2, id), VhEEditorHit_None);
}

TEST_F(SceneEditorDisplay, ATranslateDragWritesThePosition) {
  Open();
  auto* cube = NewStatic("Cube", osg::Matrixd::identity());
  // The camera stands 2 units before the x axis, at x = 0.5 and slightly above it. The grip at
  // 0.561 thus lies near the middle column of the view and the target one unit to its right.
  VhCSceneEditor::SetEditCameraMatrix(osg::Matrixd::rotate(kHalfPi, osg::X_AXIS) *
                                      osg::Matrixd::translate(0.5, -2, 0.2));
  VhCSceneEditor::ToggleSelection(cube->GetId());
  VhCSceneEditor::SetDragMode(1);
  ASSERT_TRUE(State().dragger.valid());
  // The dragger must have been drawn once before its screen position is computed and picked.
  RenderFrame();
  // The x arrow's cone (dragger scale 0.55): scene x 0.561 on the axis.
  const osg::Vec2i grip = EditWindowPoint({0.561, 0, 0});
  const osg::Vec2i target = EditWindowPoint({1.561, 0, 0});
  std::string id;
  // The press only starts a drag if it lands on the dragger, so a hit on the cube behind it ends
  // the test here.
  ASSERT_EQ(VhCSceneEditor::PickObject(1, grip.x(), grip.y(), id), VhEEditorHit_Dragger);
  VhCSceneEditor::MouseButton(1, true, grip.x(), grip.y());
  VhCSceneEditor::DragMouse(1, (grip.x() + target.x()) / 2, grip.y());
  VhCSceneEditor::DragMouse(1, target.x(), target.y());
  VhCSceneEditor::MouseButton(1, false, target.x(), target.y());
  const auto position = Floats(cube, "position");
  ASSERT_EQ(position.size(), 3u);
  // Grip and target are rounded to whole pixels, so x may be off by a small fraction. The arrow
  // moves along x alone, hence the much tighter bounds for y and z.
  EXPECT_NEAR(position[0], 1.0, 0.02) << "moved one unit along x";
  EXPECT_NEAR(position[1], 0.0, 1e-4);
  EXPECT_NEAR(position[2], 0.0, 1e-4);
  EXPECT_NEAR(cube->GetPositionX(), position[0], 1e-5);
  RenderFrame();
}

// A pane's view of the scene keeps the scene's textures while the editor's views on the scene
// come and go with their contexts: a texture whose image went after its upload is still drawn.
TEST_F(SceneEditorDisplay, AViewOfTheSceneKeepsItsTexturesThroughTheEditor) {
  // A 40 x 40 square 5 units in front of the pane's camera. With a 60 degree field of view the
  // camera sees about 2.9 units to each side at that distance, so the square fills the pane.
  osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  for (const auto& [x, y] :
       {std::pair{-20.0f, -20.0f}, {20.0f, -20.0f}, {20.0f, 20.0f}, {-20.0f, 20.0f}}) {
    vertices->push_back(osg::Vec3(x, y, -5.0f));
  }
  osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
  // Yields (0,0), (1,0), (1,1), (0,1), in the order of the corners above.
  for (int i = 0; i < 4; ++i) uv->push_back(osg::Vec2(i == 1 || i == 2, i >= 2));
  quad->setVertexArray(vertices.get());
  quad->setTexCoordArray(0, uv.get());
  quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
  // Four plain green pixels of three bytes each, packed without row padding.
  for (int i = 0; i < 4; ++i) {
    image->data()[3 * i] = 0;
    image->data()[3 * i + 1] = 220;
    image->data()[3 * i + 2] = 0;
  }
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
  // After the upload the graphics copy is the only one left. If it were released along with
  // another view's context, it could not be filled again and the square would lose its green.
  texture->setUnRefImageDataAfterApply(true);
  osg::ref_ptr<osg::Geode> ground = new osg::Geode;
  ground->addDrawable(quad.get());
  ground->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get());
  // Lighting would change the colour that the pixel checks rely on.
  ground->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  Scene().GetSceneRootGroup()->addChild(ground.get());

  scenorama::render::testing::FrameGrab pane_grab(64, 64);
  osg::ref_ptr<osgViewer::View> pane = CreateOsgView(rendering_.window(), {0, 0, 64, 64});
  ASSERT_TRUE(pane.valid());
  pane->getCamera()->setViewMatrix(osg::Matrixd::identity());
  pane->getCamera()->setProjectionMatrixAsPerspective(60.0, 1.0, 0.1, 100.0);
  pane->getCamera()->setFinalDrawCallback(new VhCOsgReadPixelCallback(&pane_grab));
  pane->setSceneData(Scene().GetRootNode());
  AddViewToViewer(pane.get());
  const auto expect_green = [&](const char* when) {
    RenderFrame();
    const auto centre = pane_grab.Pixel(32, 32);
    EXPECT_GT(centre.g, 150) << when;
    EXPECT_LT(centre.r, 40) << when;
  };
  // This first frame also triggers the upload, so it has to come before the check that the image
  // is gone.
  expect_green("before the editor");
  ASSERT_EQ(texture->getImage(0), nullptr) << "the image went after the upload";
  Open();
  expect_green("with the editor's views");
  VhCSceneEditor::Shutdown();
  expect_green("after the editor");
  RemoveViewFromViewer(pane.get());
}

}  // namespace
}  // namespace scenorama::scene::testing
