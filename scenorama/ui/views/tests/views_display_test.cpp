// The scene window with real OpenGL contexts (pbuffers under the display).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/Shader>
#include <osg/Texture2D>
#include <osgGA/CameraManipulator>

#include "kt/ui/window.h"
#include "scenorama/ids.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/frame_capture.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/ui/views/scene_info_dialog.h"
#include "test_support.h"
#include "views_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::ui::testing {
namespace {

using scenorama::render::testing::CentrePixel;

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
    scenorama::render::SetOffscreenRendering(true);
  }
  void TearDown() override {
    scenorama::render::GetFullscreenState().use_all_screens = true;
    scenorama::render::SetOffscreenRendering(false);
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

// Command 38920 shows the current view on the display's screen as a full-screen window and
// Escape in that window brings the scene window back with its four panes.
TEST_F(ViewsDisplayTest, FullScreenShowsTheCurrentViewAndEscapeReturnsToThePanes) {
  OpenWindow();
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  // A red box 10 units ahead of where the current view's manipulator (which full-screen mode
  // takes over) looks.
  osg::Vec3d eye, centre, up;
  osgGA::CameraManipulator* manipulator = View(1)->GetRenderView()->getCameraManipulator();
  ASSERT_NE(manipulator, nullptr);
  manipulator->getInverseMatrix().getLookAt(eye, centre, up, 10.0);
  osg::ref_ptr<osg::Geode> box = Box(osg::Vec3(centre), 2);
  osg::ref_ptr<osg::Vec4Array> red = new osg::Vec4Array;
  red->push_back(osg::Vec4(1, 0, 0, 1));
  box->getDrawable(0)->asGeometry()->setColorArray(red.get(), osg::Array::BIND_OVERALL);
  box->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  Scene()->GetSceneRootGroup()->addChild(box.get());
  Frame()->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
  scenorama::render::GetFullscreenState().use_all_screens = true;

  Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
  ASSERT_TRUE(scenorama::render::GetFullscreenState().active);
  EXPECT_EQ(PanesInViewer(), std::vector<int>{}) << "the panes leave the viewer";
  EXPECT_FALSE(Frame()->IsWindowVisible());
  osgViewer::View* fullscreen = scenorama::render::GetFullscreenState().fullscreen_view.get();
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
  EXPECT_FALSE(scenorama::render::GetFullscreenState().active);
  EXPECT_TRUE(GetFullscreenWindows().empty());
  EXPECT_FALSE(IsViewRegistered(fullscreen));
  EXPECT_TRUE(Frame()->IsWindowVisible());
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(View(1)->CountVisiblePolygons(), 12) << "the panes draw again";

  // A document closed during the mode takes the mode with its views.
  Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
  ASSERT_TRUE(scenorama::render::GetFullscreenState().active);
  App().CloseSceneDocuments();
  frame_ = nullptr;
  EXPECT_FALSE(scenorama::render::GetFullscreenState().active);
  EXPECT_TRUE(GetFullscreenWindows().empty());
  EXPECT_FALSE(IsViewRegistered(fullscreen));
}

// The extended full-screen mode toggled twice gives the scene window back with its four panes in
// the viewer and the idle sink registered, on GeForce adapters (whose idle sink leaves during the
// change) and on others.
class FullScreenTwiceTest : public ViewsDisplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullScreenTwiceTest, ThePanesAndTheIdleSinkComeBack) {
  const bool geforce = GetParam();
  scenorama::shell::SetCapabilityProbeFactory([geforce] {
    VhTGraphicsFindings findings;
    findings.vendor = geforce ? "NVIDIA Corporation" : "Test";
    findings.renderer = geforce ? "NVIDIA GeForce GTX 1080/PCIe/SSE2" : "Test Renderer";
    findings.gl_version = 4.5f;
    findings.glsl_supported = true;
    findings.glsl_version = 4.5f;
    return osg::ref_ptr<VhCOsgCapabilities>(new VhCOsgCapabilities(findings, true));
  });
  OpenWindow();
  ASSERT_EQ(App().IsGeForceOrNvsAdapter(), geforce);
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_TRUE(App().IsIdleSinkRegistered());
  Frame()->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
  scenorama::render::GetFullscreenState().use_all_screens = true;
  Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
  ASSERT_TRUE(scenorama::render::GetFullscreenState().active);
  EXPECT_EQ(PanesInViewer(), std::vector<int>{});
  EXPECT_TRUE(App().IsIdleSinkRegistered());
  kt::ui::CmdUI checked(ids::cmd::kFullScreenExtended);
  Frame()->GetCommandsHandler().OnCmdMsg(ids::cmd::kFullScreenExtended,
                                         kt::ui::CN_UPDATE_COMMAND_UI, &checked, nullptr);
  EXPECT_EQ(checked.check, 1);
  Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
  EXPECT_FALSE(scenorama::render::GetFullscreenState().active);
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(Frame()->IsWindowVisible());
  EXPECT_TRUE(App().IsIdleSinkRegistered());
}

INSTANTIATE_TEST_SUITE_P(Adapters, FullScreenTwiceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("GeForce") : std::string("Other");
                         });

// A textured box as a static body and a plain box as a movable body: the scene information
// counts their triangles, the texture's memory and what every pane shows. (The bodies turn
// their models from y up to z up: a model at y = -d lies at z = -d, in front of the views.)
TEST_F(ViewsDisplayTest, SceneInformationCountsPolygonsTextureMemoryAndVisibleTriangles) {
  OpenWindow();
  VhCScenoramaDocument* document = App().GetSceneDocument();
  auto* ground = new VhC3DStaticBody(document, Scene()->GetStaticBodies(), "Ground", "",
                                     osg::Matrixd::identity(), 1, "");
  osg::ref_ptr<osg::Geode> textured = Box({0, -20, 0}, 1);
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(512, 512, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
  texture->setInternalFormat(GL_RGBA);
  textured->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get());
  ground->AttachModel(textured.get());
  auto* car = new VhC3DMovableBody(document, Scene()->GetMainMovableBodies(), "Car", "",
                                   osg::Matrixd::identity(), 1, nullptr, "");
  car->AttachModel(Box({0, -10, 0}, 1).get());
  RunTimer();
  ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  for (int pane = 1; pane <= 4; ++pane) {
    View(pane)->GetObserver()->SetViewMatrix(osg::Matrixd::identity(), true);
  }
  RenderFrame();  // the texture takes its size when it is first applied
  ASSERT_TRUE(Frame()->OnCmdMsg(ids::cmd::kSceneInformation, kt::ui::CN_COMMAND, nullptr, nullptr));
  VhCSceneInfoDlg* dialog = Frame()->GetCommandsHandler().GetSceneInfoDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string text = dialog->GetText();
  for (const char* line : {"\r\nTotal number of polygons used by movables in the scene: 12\r\n",
                           "\r\nTotal number of polygons used by statics in the scene: 12\r\n",
                           "\r\nTotal number of polygons in the scene: 24\r\n",
                           "\r\nUsed texture memory: 1.0 MB\r\n",
                           "\r\nTotal number of polygons of visible objects from all views: 96"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(dialog->GetVisiblePolygonTotal(), 96);
  EXPECT_DOUBLE_EQ(VhCSceneInfoDlg::TextureMegabytes(textured.get()), 1.0);
  EXPECT_EQ(VhCSceneInfoDlg::CountPrimitives(nullptr), 0);
}

// The ground of a scene: a quad across the view, its left half textured (green), its right half
// drawn by a shader program (magenta). With `drop_image` the texture's image goes once it was
// uploaded (the model optimizer's setting), and the texture lives only as an OpenGL object, which
// every context shares; the asset manager keeps the images of its models.
osg::ref_ptr<osg::Group> Ground(bool drop_image) {
  const auto quad = [](float left, float right) {
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const auto& [x, y] :
         {std::pair{left, -50.0f}, {right, -50.0f}, {right, 50.0f}, {left, 50.0f}}) {
      vertices->push_back(osg::Vec3(x, y, -5.0f));
    }
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
    for (const auto& [u, v] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) {
      uv->push_back(osg::Vec2(u, v));
    }
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices.get());
    geometry->setTexCoordArray(0, uv.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return geode;
  };
  osg::ref_ptr<osg::Geode> textured = quad(-50.0f, 0.0f);
  osg::ref_ptr<osg::Image> image = new osg::Image;
  image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
  for (int i = 0; i < 16; ++i) {
    image->data()[3 * i] = 0;
    image->data()[3 * i + 1] = 200;
    image->data()[3 * i + 2] = 0;
  }
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
  texture->setUnRefImageDataAfterApply(drop_image);
  texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
  texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
  textured->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get());
  osg::ref_ptr<osg::Geode> shaded = quad(0.0f, 50.0f);
  osg::ref_ptr<osg::Program> program = new osg::Program;
  program->addShader(
      new osg::Shader(osg::Shader::VERTEX, "void main() { gl_Position = ftransform(); }"));
  program->addShader(new osg::Shader(osg::Shader::FRAGMENT,
                                     "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }"));
  shaded->getOrCreateStateSet()->setAttributeAndModes(program.get());
  osg::ref_ptr<osg::Group> ground = new osg::Group;
  ground->addChild(textured.get());
  ground->addChild(shaded.get());
  return ground;
}

class GroundTest : public ViewsDisplayTest {
 protected:
  void ShowGround(bool drop_image) {
    OpenWindow();
    ground_ = Ground(drop_image);
    Scene()->GetSceneRootGroup()->addChild(ground_.get());
    Frame()->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
    RunTimer();
    ASSERT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
    for (int pane = 1; pane <= 4; ++pane) {
      View(pane)->GetObserver()->SetViewMatrix(osg::Matrixd::identity(), true);
    }
    ExpectGround("the first frames");
  }
  osg::Texture* Texture() const {
    return dynamic_cast<osg::Texture*>(
        ground_->getChild(0)->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
  }
  // The current view (pane 1) shows the texture's green and the program's magenta.
  void ExpectGround(const std::string& after) {
    osgViewer::View* view = View(1)->GetRenderView();
    RenderFrame();
    const scenorama::render::ViewImage* image = scenorama::render::CaptureViewImage(view);
    ASSERT_NE(image, nullptr) << after;
    const auto at = [&](int x, int y) {
      const std::size_t i = (static_cast<std::size_t>(y) * image->width + x) * 4;
      return std::array<int, 3>{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]};
    };
    // The texture's green (modulated by the scene's material), the program's magenta.
    const std::array<int, 3> texture = at(image->width / 4, image->height / 2);
    EXPECT_TRUE(texture[1] > 100 && texture[0] < 40 && texture[2] < 40)
        << "the texture, after " << after << ": " << texture[0] << " " << texture[1] << " "
        << texture[2];
    EXPECT_EQ(at(3 * image->width / 4, image->height / 2), (std::array<int, 3>{255, 0, 255}))
        << "the program, after " << after;
  }
  osg::ref_ptr<osg::Group> ground_;
};

// A pane's context changes (a new size: a new pbuffer; a hidden pane leaves the viewer) with
// every layout, bar move and window size: the scene's textures and programs stay in OpenGL, also
// a texture whose image went after its upload.
TEST_F(GroundTest, TexturesAndProgramsStayThroughEveryPaneChange) {
  ShowGround(true);
  ASSERT_NE(Texture(), nullptr);
  ASSERT_EQ(Texture()->getImage(0), nullptr) << "the image went once the texture was uploaded";
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"one view (Ctrl+1)", [&] { Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kOneView); }},
      {"four views", [&] { Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFourViews); }},
      {"stacked", [&] { Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kTileHorizontally); }},
      {"side by side",
       [&] { Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kTileVertically); }},
      {"a split bar moved", [&] { Splitter()->ApplyProportions(0.3, 0.7); }},
      {"the window resized", [&] { Frame()->MoveWindow(kt::ui::Rect::FromSize(0, 0, 700, 500)); }},
  };
  for (const auto& change : changes) {
    change.change();
    ExpectGround(change.what);
  }
}

// Full-screen mode's contexts go for good when it ends, and release in themselves what they drew
// with: the panes make the textures again from their images (the asset manager keeps them) and
// link the programs again.
TEST_F(GroundTest, TexturesAndProgramsComeBackAfterFullScreen) {
  ShowGround(false);
  scenorama::render::GetFullscreenState().use_all_screens = true;
  for (int round = 0; round < 2; ++round) {
    Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
    ASSERT_TRUE(scenorama::render::GetFullscreenState().active);
    RenderFrame();
    Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
    ASSERT_FALSE(scenorama::render::GetFullscreenState().active);
    ExpectGround("full screen and back");
  }
}

}  // namespace
}  // namespace scenorama::ui::testing
