// The scene window with real OpenGL contexts (pbuffers under the display).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>

#include "kt/ui/window.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/viewer.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {
namespace {

// A box of 12 triangles around the point.
osg::ref_ptr<osg::Geode> Box(const osg::Vec3& centre, float half) {
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  const osg::Vec3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 3, 7, 4}};
  for (const auto& face : faces) {
    for (int index : {0, 1, 2, 0, 2, 3}) vertices->push_back(centre + c[face[index]] * half);
  }
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setVertexArray(vertices.get());
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 36));
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  return geode;
}

// Reads the pixel at the centre of the camera's picture after it was drawn.
class CentrePixel : public osg::Camera::DrawCallback {
 public:
  void operator()(osg::RenderInfo& info) const override {
    const osg::Viewport* viewport = info.getCurrentCamera()->getViewport();
    GLint buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    glReadBuffer(static_cast<GLenum>(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(viewport->width() / 2),
                 static_cast<GLint>(viewport->height() / 2), 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                 rgb.data());
    ++draws;
  }
  mutable std::array<std::uint8_t, 3> rgb{};
  mutable int draws = 0;
};

class ViewsDisplayTest : public ViewsTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    ViewsTest::SetUp();
    // Real contexts: pbuffers of the rendering core.
    SetRenderViewFactory({});
    SetSharedContextMaker({});
    kt::render::SetOffscreenRendering(true);
  }
  void TearDown() override {
    kt::render::GetFullscreenState().use_all_screens = true;
    kt::render::SetOffscreenRendering(false);
    if (frame_ != nullptr || host_) ViewsTest::TearDown();
  }
};

TEST_F(ViewsDisplayTest, FourPanesRenderAndCountTheVisibleTriangles) {
  OpenWindow();
  Scene()->GetSceneRootGroup()->addChild(Box({0, 0, -10}, 1).get());
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  RenderFrame();
  for (int pane = 1; pane <= 4; ++pane) {
    ASSERT_NE(View(pane)->GetRenderView()->getCamera()->getGraphicsContext(), nullptr) << pane;
    EXPECT_EQ(View(pane)->CountVisiblePolygons(), 12) << pane;
  }
  // A pane that hides draws nothing and keeps its last count; the others still draw.
  Splitter()->ApplyProportions(1.0, 1.0);
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1}));
  EXPECT_EQ(View(1)->CountVisiblePolygons(), 12);
  EXPECT_EQ(View(4)->GetVisiblePolygonCount(), 12);
  Splitter()->ApplyProportions(0.5, 0.5);
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(View(4)->CountVisiblePolygons(), 12);
}

// Command 38920 shows the current view on the display's screen as a full-screen window and
// Escape in that window brings the scene window back with its four panes.
TEST_F(ViewsDisplayTest, FullScreenShowsTheCurrentViewAndEscapeReturnsToThePanes) {
  OpenWindow();
  osg::ref_ptr<osg::Geode> box = Box({0, 0, -10}, 2);
  osg::ref_ptr<osg::Vec4Array> red = new osg::Vec4Array;
  red->push_back(osg::Vec4(1, 0, 0, 1));
  box->getDrawable(0)->asGeometry()->setColorArray(red.get(), osg::Array::BIND_OVERALL);
  box->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  Scene()->GetSceneRootGroup()->addChild(box.get());
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  Frame()->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
  kt::render::GetFullscreenState().use_all_screens = true;

  Frame()->SendMessage(kt::ui::WM_COMMAND, 38920);
  ASSERT_TRUE(kt::render::GetFullscreenState().active);
  EXPECT_EQ(PanesInViewer(), std::vector<int>{}) << "the panes leave the viewer";
  EXPECT_FALSE(Frame()->IsWindowVisible());
  osgViewer::View* fullscreen = kt::render::GetFullscreenState().fullscreen_view.get();
  ASSERT_NE(fullscreen, nullptr);
  EXPECT_TRUE(IsViewRegistered(fullscreen));
  EXPECT_EQ(fullscreen->getSceneData(), Scene()->GetRootNode());
  EXPECT_EQ(fullscreen->getCameraManipulator(), View(1)->GetRenderView()->getCameraManipulator());
  ASSERT_EQ(fullscreen->getNumSlaves(), 1u);
  ASSERT_EQ(GetFullscreenWindows().size(), 1u);
  osg::ref_ptr<CentrePixel> pixel = new CentrePixel;
  fullscreen->getSlave(0)._camera->setFinalDrawCallback(pixel.get());
  RenderFrame();
  ASSERT_GE(pixel->draws, 1);
  EXPECT_GT(pixel->rgb[0], 200) << "the red box in the middle of the screen";
  EXPECT_LT(pixel->rgb[1], 60);
  EXPECT_LT(pixel->rgb[2], 60);

  // Escape in the full-screen window runs the command again through the child frame.
  const kt::ui::Handle window = GetFullscreenWindows().begin()->second->GetHandle();
  kt::ui::PostMessage(window, kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE);
  kt::ui::PumpMessages();
  EXPECT_FALSE(kt::render::GetFullscreenState().active);
  EXPECT_TRUE(GetFullscreenWindows().empty());
  EXPECT_FALSE(IsViewRegistered(fullscreen));
  EXPECT_TRUE(Frame()->IsWindowVisible());
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(View(1)->CountVisiblePolygons(), 12) << "the panes draw again";

  // A document closed during the mode takes the mode with its views.
  Frame()->SendMessage(kt::ui::WM_COMMAND, 38920);
  ASSERT_TRUE(kt::render::GetFullscreenState().active);
  App().CloseSceneDocuments();
  frame_ = nullptr;
  EXPECT_FALSE(kt::render::GetFullscreenState().active);
  EXPECT_TRUE(GetFullscreenWindows().empty());
  EXPECT_FALSE(IsViewRegistered(fullscreen));
}

}  // namespace
}  // namespace scenorama::ui::testing
