// The scene window with real OpenGL contexts (pbuffers under the display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>

#include "scenorama/render/viewer.h"
#include "scenorama/scene/observer.h"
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
    kt::render::SetOffscreenRendering(false);
    if (frame_ != nullptr || host_) ViewsTest::TearDown();
  }
};

TEST_F(ViewsDisplayTest, FourPanesRenderAndCountTheVisibleTriangles) {
  OpenWindow();
  Scene()->GetSceneRootGroup()->addChild(Box({0, 0, -10}, 1).get());
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  // The panes show the free observers; both look down -z from the origin, at the box.
  for (int pane = 1; pane <= 4; ++pane) {
    ASSERT_NE(View(pane)->GetObserver(), nullptr) << pane;
    View(pane)->GetObserver()->SetViewMatrix(osg::Matrixd::identity(), true);
  }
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

}  // namespace
}  // namespace scenorama::ui::testing
