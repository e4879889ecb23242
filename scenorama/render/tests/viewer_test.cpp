/*
 * Exercises the process-wide composite viewer and the free functions around it: start and
 * shutdown, pausing, view registration, projection, camera focus, scene data refresh, pane views
 * and input routing. Most tests build a stub view, put it through the calls under test and read
 * the outcome from the view's camera, its event queue or the call counts of the stub renderer and
 * host. Adding a view takes effect only between InitViewer and ShutdownViewer, so tests that draw
 * or register views start the viewer first. Tests of pure projection or of event queues work on a
 * view alone. The viewer, the rendering switch, the full-screen state and the installed host are
 * shared globals, so each test has to leave them as the next one expects.
 */
#include "scenorama/render/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/Registry>

#include "kt/base/clock.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/renderer.h"
#include "test_support.h"

namespace {

using scenorama::render::testing::CountingRenderer;
using scenorama::render::testing::HostStub;
using scenorama::render::testing::MakeStubView;
using scenorama::render::testing::PaintManagerStub;
using scenorama::render::testing::PaneViewStub;

// Fixture that puts a fake clock under the viewer, so the sleeps of pausing and resuming are
// counted instead of waited for, and that resets the shared viewer state after each test.
class ViewerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // googletest runs TearDown even after a failed ASSERT, and before the fixture's members are
    // destroyed, so this shutdown still runs under the fake clock. Tests that shut the viewer down
    // themselves make this a second call, which has to be harmless.
    ShutdownViewer();
    SetRenderingEnabled(true);
    // A test may have recorded a camera here that it owned itself; a fresh state keeps later tests
    // from reaching it.
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
  }
  // Must stay declared above scoped_clock_, which is built from it: members are constructed in
  // declaration order and destroyed in reverse.
  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
};

TEST_F(ViewerTest, RenderFrameBeforeInitAndAfterShutdownDoesNothing) {
  EXPECT_FALSE(IsViewerReady());
  RenderFrame();
  // Drawing before InitViewer must not create a viewer as a side effect.
  EXPECT_EQ(GetViewer(), nullptr);
  InitViewer();
  CountingRenderer* renderer = nullptr;
  // The test's own reference keeps the view usable after ShutdownViewer has let go of it, which
  // the last checks of this test rely on.
  osg::ref_ptr<osgViewer::View> view = MakeStubView(64, 48, &renderer);
  AddViewToViewer(view.get());
  RenderFrame();
  EXPECT_EQ(renderer->count, 1);
  ShutdownViewer();
  EXPECT_FALSE(IsViewerReady());
  EXPECT_EQ(GetViewer(), nullptr);
  RenderFrame();
  EXPECT_EQ(renderer->count, 1);
  EXPECT_EQ(view->getSceneData(), nullptr);
}

TEST_F(ViewerTest, RenderFrameWhilePausedDoesNothingAndPauseSleepsOnTheClock) {
  InitViewer();
  CountingRenderer* renderer = nullptr;
  osg::ref_ptr<osgViewer::View> view = MakeStubView(64, 48, &renderer);
  AddViewToViewer(view.get());
  PauseRendering();
  EXPECT_FALSE(IsRenderingEnabled());
  // The clock's total is cumulative: 100 ms for the pause here, then 200 ms once ResumeRendering
  // has slept another 100 ms.
  EXPECT_EQ(clock_.SleptMilliseconds(), 100u);
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(renderer->count, 0);
  ResumeRendering();
  EXPECT_TRUE(IsRenderingEnabled());
  EXPECT_EQ(clock_.SleptMilliseconds(), 200u);
  RenderFrame();
  EXPECT_EQ(renderer->count, 1);
  // The library may not end the viewer on its own (an Escape key, a closed window).
  GetViewer()->setDone(true);
  // With the done flag set, the frame must still be drawn, so the count goes from 1 to 2.
  RenderFrame();
  EXPECT_EQ(renderer->count, 2);
}

TEST_F(ViewerTest, InitViewerTwiceKeepsTheViewerAndRenderingWithoutViewsKeepsItAlive) {
  InitViewer();
  osgViewer::CompositeViewer* first = GetViewer();
  InitViewer();
  EXPECT_EQ(GetViewer(), first);
  // Single-threaded means that culling and drawing happen on the thread that calls RenderFrame,
  // with no library threads to synchronise with.
  EXPECT_EQ(first->getThreadingModel(), osgViewer::ViewerBase::SingleThreaded);
  // The component folder is on the library's data path (a changed OSG_FILE_PATH is not read).
  const std::string folder = scenorama::render::GetRenderHost().GetComponentDirectory().string();
  const osgDB::FilePathList& paths = osgDB::Registry::instance()->getDataFilePathList();
  EXPECT_NE(std::find(paths.begin(), paths.end(), folder), paths.end());
  // An ASSERT, not an EXPECT: the next line builds a std::string from this pointer, which is
  // undefined for null.
  ASSERT_NE(std::getenv("OSG_FILE_PATH"), nullptr);
  // The variable carries a trailing slash, while the registry's path list holds the folder without
  // one.
  EXPECT_EQ(std::string(std::getenv("OSG_FILE_PATH")), folder + "/");
  // Without views the viewer must not try to open windows of its own nor end itself.
  RenderFrame();
  EXPECT_FALSE(first->done());
  EXPECT_DOUBLE_EQ(GetFrameRate(), 0.0);
}

TEST_F(ViewerTest, ViewRegistration) {
  osg::ref_ptr<osgViewer::View> view = MakeStubView(64, 48);
  EXPECT_FALSE(IsViewRegistered(nullptr));
  EXPECT_FALSE(IsViewRegistered(view.get()));
  AddViewToViewer(view.get());  // not ready: nothing
  InitViewer();
  // The add made before InitViewer was dropped, not queued: starting the viewer does not bring the
  // view in afterwards.
  EXPECT_FALSE(IsViewRegistered(view.get()));
  AddViewToViewer(view.get());
  // Adding a registered view again changes nothing; a duplicate entry would make getNumViews
  // answer 2 below.
  AddViewToViewer(view.get());
  EXPECT_TRUE(IsViewRegistered(view.get()));
  EXPECT_EQ(GetViewer()->getNumViews(), 1u);
  RemoveViewFromViewer(view.get());
  EXPECT_FALSE(IsViewRegistered(view.get()));
  AddViewToViewer(nullptr);
  RemoveViewFromViewer(nullptr);
}

TEST_F(ViewerTest, ViewWithoutContextIsNeverAdded) {
  InitViewer();
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  // The viewport has a positive area, so the missing graphics context is the only reason left for
  // refusing the view.
  view->getCamera()->setViewport(0, 0, 10, 10);
  AddViewToViewer(view.get());
  AddViewIfVisible(view.get());
  EXPECT_FALSE(IsViewRegistered(view.get()));
}

TEST_F(ViewerTest, AddViewIfVisibleNeedsPositiveViewport) {
  InitViewer();
  struct Case {
    int width;
    int height;
    bool added;
  };
  // One zero side is enough to keep a view out; 1x1 is the smallest area that gets in.
  for (const Case& c : {Case{0, 100, false}, Case{100, 0, false}, Case{1, 1, true}}) {
    osg::ref_ptr<osgViewer::View> view = MakeStubView(100, 100);
    view->getCamera()->setViewport(0, 0, c.width, c.height);
    AddViewIfVisible(view.get());
    EXPECT_EQ(IsViewRegistered(view.get()), c.added) << c.width << "x" << c.height;
  }
  osg::ref_ptr<osgViewer::View> no_viewport = MakeStubView(100, 100);
  // A camera may have no viewport at all, which must count as not visible and not be dereferenced.
  no_viewport->getCamera()->setViewport(nullptr);
  AddViewIfVisible(no_viewport.get());
  EXPECT_FALSE(IsViewRegistered(no_viewport.get()));
}

// Uses TEST without the fixture because ComputeViewProjection works from the two sizes alone and
// touches no viewer state.
TEST(ViewProjectionTest, FieldOfViewTable) {
  struct Case {
    int width;
    int height;
    double fov;
    osg::Camera::ProjectionResizePolicy policy;
  };
  // For positive sizes the angle is 80 degrees times the shorter side over the longer: 200x400
  // gives 80 * 200 / 400 = 40, and 800x200 gives 80 * 200 / 800 = 20. Only a window taller than
  // wide resizes horizontally. A zero side falls back to the full 80 degrees, vertical.
  const Case cases[] = {
      {200, 400, 40.0, osg::Camera::HORIZONTAL}, {400, 200, 40.0, osg::Camera::VERTICAL},
      {300, 300, 80.0, osg::Camera::VERTICAL},   {800, 200, 20.0, osg::Camera::VERTICAL},
      {0, 300, 80.0, osg::Camera::VERTICAL},     {300, 0, 80.0, osg::Camera::VERTICAL},
  };
  for (const Case& c : cases) {
    const scenorama::render::ViewProjection p =
        scenorama::render::ComputeViewProjection(c.width, c.height);
    EXPECT_DOUBLE_EQ(p.fov_degrees, c.fov) << c.width << "x" << c.height;
    EXPECT_EQ(p.resize_policy, c.policy) << c.width << "x" << c.height;
    // Matters for the 300x0 row, where a plain width / height would divide by zero.
    EXPECT_TRUE(std::isfinite(p.aspect));
  }
}

TEST_F(ViewerTest, CreateOsgViewSetsCameraRendererAndProjection) {
  // Pbuffers where a display exists (lighter than windows); no context at all without one.
  scenorama::render::SetOffscreenRendering(true);
  struct Case {
    int width;
    int height;
    double fov;
  };
  for (const Case& c :
       {Case{200, 400, 40.0}, Case{400, 200, 40.0}, Case{300, 300, 80.0}, Case{0, 0, 80.0}}) {
    osg::ref_ptr<osgViewer::View> view = CreateOsgView(nullptr, {0, 0, c.width, c.height});
    ASSERT_TRUE(view.valid());
    osg::Camera* camera = view->getCamera();
    double fov = 0, aspect = 0, z_near = 0, z_far = 0;
    // Answers false when the matrix is no perspective projection, in which case the four values
    // would mean nothing; hence the ASSERT.
    ASSERT_TRUE(camera->getProjectionMatrixAsPerspective(fov, aspect, z_near, z_far));
    EXPECT_NEAR(fov, c.fov, 1e-9);
    EXPECT_NEAR(z_near, 0.015, 1e-9);
    EXPECT_NEAR(z_far, 10000.0, 1e-6);
    // The OpenGL bits for colour (0x4000), stencil (0x400) and depth (0x100) together.
    EXPECT_EQ(camera->getClearMask(), 0x4500u);
    // With automatic near and far planes the library would replace the 0.015 and 10000 checked
    // above during culling.
    EXPECT_EQ(camera->getComputeNearFarMode(), osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    EXPECT_NE(dynamic_cast<VhCOsgKinRenderer*>(camera->getRenderer()), nullptr);
    ASSERT_NE(camera->getViewport(), nullptr);
    EXPECT_EQ(camera->getViewport()->width(), c.width);
    EXPECT_EQ(camera->getViewport()->height(), c.height);
    ASSERT_NE(camera->getDisplaySettings(), nullptr);
    EXPECT_FALSE(camera->getDisplaySettings()->getStereo());
    EXPECT_TRUE(camera->getDisplaySettings()->getDoubleBuffer());
  }
  // The off-screen switch is global and TearDown does not reset it, so the test turns it off
  // itself.
  scenorama::render::SetOffscreenRendering(false);
}

TEST_F(ViewerTest, ProjectToWindowWithKnownMatrices) {
  osg::ref_ptr<osgViewer::View> view = MakeStubView(200, 100);
  osg::Camera* camera = view->getCamera();
  camera->setViewMatrix(osg::Matrixd::identity());
  camera->setProjectionMatrix(osg::Matrixd::identity());
  struct Case {
    osg::Vec3f world;
    osg::Vec3f window;
  };
  // With identity matrices a world point is already in normalized device coordinates, so x = (x +
  // 1) / 2 * 200, y = (y + 1) / 2 * 100 and z = (z + 1) / 2. The point (1, 1, 0) therefore lands
  // on (200, 100, 0.5).
  const Case identity_cases[] = {
      {{0, 0, 0}, {100, 50, 0.5f}},
      {{1, 1, 0}, {200, 100, 0.5f}},
      {{-1, -1, 1}, {0, 0, 1}},
  };
  for (const Case& c : identity_cases) {
    const osg::Vec3f w = ProjectToWindow(view.get(), c.world);
    EXPECT_NEAR(w.x(), c.window.x(), 1e-4);
    EXPECT_NEAR(w.y(), c.window.y(), 1e-4);
    EXPECT_NEAR(w.z(), c.window.z(), 1e-4);
  }
  // A perspective camera at (0, -10, 0) looking at the origin along +y with z up.
  camera->setViewMatrixAsLookAt(osg::Vec3d(0, -10, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
  // The aspect of 2 matches the 200x100 viewport. For the point 5 up at distance 10, the
  // normalized height is 5 / 10 = 0.5, and (0.5 + 1) / 2 * 100 = 75.
  camera->setProjectionMatrixAsPerspective(90.0, 2.0, 1.0, 100.0);
  osg::Vec3f centre = ProjectToWindow(view.get(), osg::Vec3f(0, 0, 0));
  EXPECT_NEAR(centre.x(), 100.0, 1e-3);
  EXPECT_NEAR(centre.y(), 50.0, 1e-3);
  // At distance 10 the half-height of the view is 10 (90 degrees): z = 5 is 3/4 up the window.
  osg::Vec3f up = ProjectToWindow(view.get(), osg::Vec3f(0, 0, 5));
  EXPECT_NEAR(up.x(), 100.0, 1e-3);
  EXPECT_NEAR(up.y(), 75.0, 1e-3);
  // A point in the eye plane has no projection: zeros, never NaN.
  osg::Vec3f eye_plane = ProjectToWindow(view.get(), osg::Vec3f(3, -10, 0));
  EXPECT_EQ(eye_plane, osg::Vec3f(0, 0, 0));
  // A window without area gives finite values.
  camera->setViewport(0, 0, 0, 0);
  osg::Vec3f flat = ProjectToWindow(view.get(), osg::Vec3f(0, 0, 5));
  EXPECT_TRUE(std::isfinite(flat.x()) && std::isfinite(flat.y()) && std::isfinite(flat.z()));
  EXPECT_EQ(ProjectToWindow(nullptr, osg::Vec3f(1, 2, 3)), osg::Vec3f(0, 0, 0));
}

TEST_F(ViewerTest, ProjectToWindowUsesRecordedSlaveInFullscreen) {
  osg::ref_ptr<osgViewer::View> view = MakeStubView(200, 100);
  view->getCamera()->setViewMatrix(osg::Matrixd::identity());
  view->getCamera()->setProjectionMatrix(osg::Matrixd::identity());
  osg::ref_ptr<osg::Camera> slave = new osg::Camera;
  // The slave's size differs from the view's 200x100, so the result tells which camera was used:
  // the centre is (200, 150) through the slave and (100, 50) through the view's own camera.
  slave->setGraphicsContext(new scenorama::render::testing::StubContext(400, 300));
  slave->setViewport(0, 0, 400, 300);
  view->addSlave(slave.get(), osg::Matrixd::identity(), osg::Matrixd::identity());
  scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
  fullscreen.active = true;
  fullscreen.recorded_camera = slave.get();
  const osg::Vec3f w = ProjectToWindow(view.get(), osg::Vec3f(0, 0, 0));
  EXPECT_NEAR(w.x(), 200.0, 1e-3);
  EXPECT_NEAR(w.y(), 150.0, 1e-3);
  // Full-screen mode stays active here; without a recorded camera the projection falls back to the
  // view's own.
  fullscreen.recorded_camera = nullptr;
  const osg::Vec3f own = ProjectToWindow(view.get(), osg::Vec3f(0, 0, 0));
  EXPECT_NEAR(own.x(), 100.0, 1e-3);
}

TEST_F(ViewerTest, GetViewPixelExtent) {
  // Starting from non-zero values shows that a null view writes zeros to the outputs instead of
  // leaving them alone.
  int x = 7, y = 7, w = 7, h = 7;
  GetViewPixelExtent(nullptr, x, y, w, h);
  EXPECT_EQ(x + y + w + h, 0);

  osg::ref_ptr<osgViewer::View> view = MakeStubView(300, 200);
  // Fractional sizes are cut off, not rounded: 300.7 becomes 300, where rounding would give 301.
  view->getCamera()->setViewport(10, 20, 300.7, 200.2);
  GetViewPixelExtent(view.get(), x, y, w, h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);

  // Without a viewport and without full-screen mode the outputs stay as they were.
  view->getCamera()->setViewport(nullptr);
  x = y = w = h = -1;
  GetViewPixelExtent(view.get(), x, y, w, h);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(h, -1);

  // In full-screen mode: the largest slave width and height, possibly from different slaves.
  for (auto [sw, sh] : {std::pair{320, 200}, std::pair{100, 400}}) {
    osg::ref_ptr<osg::Camera> slave = new osg::Camera;
    slave->setViewport(0, 0, sw, sh);
    view->addSlave(slave.get(), osg::Matrixd::identity(), osg::Matrixd::identity());
  }
  // The view's own camera still has no viewport at this point, so the extent can only come from
  // the slaves: width 320 from the first, height 400 from the second.
  scenorama::render::GetFullscreenState().active = true;
  GetViewPixelExtent(view.get(), x, y, w, h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 400);
}

osg::ref_ptr<osg::Geode> UnitSphere() {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3f(), 1.0f)));
  return geode;
}

TEST_F(ViewerTest, FocusCameraOnNode) {
  osg::ref_ptr<osgViewer::View> view = MakeStubView(100, 100);
  osg::Camera* camera = view->getCamera();
  camera->setViewMatrix(osg::Matrixd::identity());

  // A node without parents moves nothing.
  osg::ref_ptr<osg::Geode> lonely = UnitSphere();
  // The identity view matrix must survive this call; the two calls with a null argument pass
  // simply by returning.
  FocusCameraOnNode(view.get(), lonely.get());
  EXPECT_EQ(camera->getViewMatrix(), osg::Matrixd::identity());
  FocusCameraOnNode(view.get(), nullptr);
  FocusCameraOnNode(nullptr, lonely.get());

  osg::ref_ptr<osg::Group> root = new osg::Group;
  // The offset of 10 along x shows that the node's world position is used: the sphere's own bound
  // is centred on the origin, yet the eye is expected at x = 10.
  osg::ref_ptr<osg::MatrixTransform> transform =
      new osg::MatrixTransform(osg::Matrixd::translate(10, 0, 0));
  root->addChild(transform.get());
  osg::ref_ptr<osg::Geode> sphere = UnitSphere();
  transform->addChild(sphere.get());
  // Read from the node because the library derives the bound from the drawable's box, so it can be
  // larger than the sphere's radius of 1.
  const double r = sphere->getBound().radius();
  FocusCameraOnNode(view.get(), sphere.get());
  // Identity rotation: the view axis (0, 0, 1) scaled to 2r; the height is raised by r / 2.
  const osg::Vec3d eye = camera->getInverseViewMatrix().getTrans();
  EXPECT_NEAR(eye.x(), 10.0, 1e-6);
  EXPECT_NEAR(eye.y(), 0.0, 1e-6);
  // The view axis is z itself here, yet the expected height is r / 2 and not 2r + r / 2: the
  // back-off of 2r does not add to the height.
  EXPECT_NEAR(eye.z(), r / 2.0, 1e-6);
  EXPECT_TRUE(camera->getInverseViewMatrix().getRotate().zeroRotation());

  // A camera looking along +y from the side: it backs off along its own view axis (-y), 2r
  // from the node, and keeps looking the same way.
  camera->setViewMatrixAsLookAt(osg::Vec3d(0, -50, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
  const osg::Quat rotation = camera->getInverseViewMatrix().getRotate();
  FocusCameraOnNode(view.get(), sphere.get());
  const osg::Vec3d side_eye = camera->getInverseViewMatrix().getTrans();
  EXPECT_NEAR(side_eye.x(), 10.0, 1e-6);
  EXPECT_NEAR(side_eye.y(), -2.0 * r, 1e-6);
  EXPECT_NEAR(side_eye.z(), r / 2.0, 1e-6);
  osg::Vec3d eye_point, center, up;
  camera->getViewMatrixAsLookAt(eye_point, center, up);
  osg::Vec3d looking = center - eye_point;
  looking.normalize();
  EXPECT_NEAR(looking.y(), 1.0, 1e-6);
  // Compares the quaternions component by component, so the same rotation with the opposite sign
  // would fail too.
  EXPECT_TRUE((camera->getInverseViewMatrix().getRotate() - rotation).length2() < 1e-12);
}

TEST_F(ViewerTest, RefreshMainViewSceneDataOnlyOnGeForceOrNvs) {
  HostStub host;
  // Declared after the host it refers to, so it is destroyed first.
  scenorama::render::ScopedRenderHost scoped(host);
  InitViewer();
  CountingRenderer* renderer = nullptr;
  osg::ref_ptr<osgViewer::View> view = MakeStubView(64, 48, &renderer);
  osg::ref_ptr<osg::Node> scene = UnitSphere();
  view->setSceneData(scene.get());
  AddViewToViewer(view.get());
  host.scene_loaded = true;
  host.current_view = view.get();

  // While host.geforce is unset the call does nothing at all: no pause, no re-registration, no
  // frame.
  RefreshMainViewSceneData(true);
  EXPECT_EQ(host.unregister_calls, 0);
  EXPECT_EQ(clock_.SleepCalls(), 0u);
  EXPECT_EQ(renderer->count, 0);

  host.geforce = true;
  RefreshMainViewSceneData(true);
  EXPECT_EQ(host.unregister_calls, 1);
  EXPECT_EQ(host.register_calls, 1);
  // Equals one pause and one resume at 100 ms each; rendering is enabled again afterwards.
  EXPECT_EQ(clock_.SleptMilliseconds(), 200u);
  EXPECT_EQ(renderer->count, 1);
  EXPECT_EQ(view->getSceneData(), scene.get());
  EXPECT_TRUE(IsRenderingEnabled());

  // With false the host's unregister step is skipped, but a frame is still drawn.
  RefreshMainViewSceneData(false);
  EXPECT_EQ(host.unregister_calls, 1);
  EXPECT_EQ(renderer->count, 2);

  PaneViewStub pane(view.get());
  RefreshViewSceneData(&pane, true);
  EXPECT_EQ(host.unregister_calls, 2);
  EXPECT_EQ(renderer->count, 3);
  EXPECT_EQ(view->getSceneData(), scene.get());
  RefreshViewSceneData(nullptr, true);
  EXPECT_EQ(host.unregister_calls, 2);
}

TEST_F(ViewerTest, PaneViewsLeaveAndReturn) {
  HostStub host;
  PaintManagerStub paint_manager;
  scenorama::render::ScopedRenderHost scoped(host);
  InitViewer();
  // The temporary reference from MakeStubView ends with this statement, so the stub has to hold a
  // reference of its own for the view to outlive it.
  PaneViewStub visible(MakeStubView(64, 48).get());
  osg::ref_ptr<osgViewer::View> hidden_view = MakeStubView(64, 48);
  // Zero width makes this pane's view not visible, so it is refused although its height is 48.
  hidden_view->getCamera()->setViewport(0, 0, 0, 48);
  PaneViewStub hidden(hidden_view.get());
  host.panes = {&visible, &hidden};
  host.paint_manager = &paint_manager;

  RebuildPaneViews();  // no scene: nothing
  EXPECT_EQ(visible.viewport_calls, 0);
  host.scene_loaded = true;
  RebuildPaneViews();
  EXPECT_EQ(visible.viewport_calls, 1);
  // The hidden pane is asked to update its viewport too; visibility decides only whether its view
  // then joins the viewer.
  EXPECT_EQ(hidden.viewport_calls, 1);
  EXPECT_TRUE(IsViewRegistered(visible.GetOsgView()));
  EXPECT_FALSE(IsViewRegistered(hidden.GetOsgView()));
  EXPECT_EQ(paint_manager.refresh_calls, 1);

  RemovePaneViewsFromViewer();
  EXPECT_FALSE(IsViewRegistered(visible.GetOsgView()));
  EXPECT_EQ(GetViewer()->getNumViews(), 0u);

  // Called here because the stub host is uninstalled when the test body ends; the shutdown in
  // TearDown could no longer be counted on it.
  ShutdownViewer();
  EXPECT_EQ(host.editor_shutdowns, 1);
}

TEST_F(ViewerTest, InputReachesTheViewsEventQueue) {
  // No InitViewer is needed: input goes straight into the view's own event queue.
  osg::ref_ptr<osgViewer::View> view = MakeStubView(200, 100);
  using Kind = scenorama::render::ViewInputEvent::Kind;
  scenorama::render::ViewInputEvent press;
  press.kind = Kind::kButtonPress;
  press.x = 20;
  press.y = 30;
  press.button = 1;
  EXPECT_TRUE(scenorama::render::RouteViewInput(view.get(), press));
  scenorama::render::ViewInputEvent key;
  key.kind = Kind::kKeyDown;
  key.key = 'a';
  EXPECT_TRUE(scenorama::render::RouteViewInput(view.get(), key));
  osgGA::EventQueue::Events events;
  view->getEventQueue()->takeEvents(events);
  // Guards events.front() below, which is undefined on an empty list.
  ASSERT_EQ(events.size(), 2u);
  const osgGA::GUIEventAdapter* first = events.front()->asGUIEventAdapter();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getEventType(), osgGA::GUIEventAdapter::PUSH);
  EXPECT_FLOAT_EQ(first->getX(), 20.0f);
  EXPECT_FLOAT_EQ(first->getY(), 30.0f);
  EXPECT_FALSE(scenorama::render::RouteViewInput(nullptr, key));
  // Only the kind is set, so the resize carries no size and must be refused.
  scenorama::render::ViewInputEvent bad_resize;
  bad_resize.kind = Kind::kResize;
  EXPECT_FALSE(scenorama::render::RouteViewInput(view.get(), bad_resize));
}

TEST_F(ViewerTest, InputOfAViewWithoutAreaStaysFinite) {
  struct Case {
    int width;
    int height;
  };
  // Normalized coordinates divide by the width and height of the input range, so a zero side would
  // turn the event's 5 or 7 into infinity.
  for (const Case& c : {Case{0, 0}, Case{0, 48}, Case{64, 0}}) {
    osg::ref_ptr<osgViewer::View> view = MakeStubView(c.width, c.height);
    using Kind = scenorama::render::ViewInputEvent::Kind;
    for (Kind kind : {Kind::kMouseMove, Kind::kButtonPress, Kind::kButtonRelease,
                      Kind::kDoubleClick}) {
      scenorama::render::ViewInputEvent event;
      event.kind = kind;
      event.x = 5;
      event.y = 7;
      EXPECT_TRUE(scenorama::render::RouteViewInput(view.get(), event));
    }
    osgGA::EventQueue::Events events;
    view->getEventQueue()->takeEvents(events);
    // One event per kind: none is dropped or merged because the view has no area.
    ASSERT_EQ(events.size(), 4u);
    for (const osg::ref_ptr<osgGA::Event>& event : events) {
      const osgGA::GUIEventAdapter* adapter = event->asGUIEventAdapter();
      ASSERT_NE(adapter, nullptr);
      EXPECT_TRUE(std::isfinite(adapter->getXnormalized()) &&
                  std::isfinite(adapter->getYnormalized()))
          << c.width << "x" << c.height << ": " << adapter->getXnormalized() << ", "
          << adapter->getYnormalized();
      // Keeping the normalized values finite must not move the event: the raw x is still the 5
      // that was sent.
      EXPECT_FLOAT_EQ(adapter->getX(), 5.0f);
    }
  }
}

}  // namespace
