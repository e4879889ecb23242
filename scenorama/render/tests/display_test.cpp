// Rendering with real OpenGL contexts (run under a display, e.g. xvfb-run with Mesa).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Projection>
#include <osgViewer/GraphicsWindow>

#include "kt/base/clock.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "test_support.h"

namespace {

// The OpenGL driver stays loaded until the process ends, so that leak reports of memory the
// driver keeps for itself name the driver (and its suppression applies) instead of an unloaded
// module.
[[maybe_unused]] void* const g_driver = [] {
  for (const char* name : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"}) {
    if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NODELETE)) return handle;
  }
  return static_cast<void*>(nullptr);
}();

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class WindowStub : public kt::render::RenderWindow {
 public:
  kt::render::PixelRect GetClientRectOnScreen() const override { return {10, 20, kWidth, kHeight}; }
};

class GrabSink : public kt::render::VideoFrameSink {
 public:
  bool IsVideoFrameWanted() override { return wanted; }
  int VideoFrameWidth() const override { return kWidth; }
  int VideoFrameHeight() const override { return kHeight; }
  std::uint8_t* VideoFrameBuffer() override { return buffer.data(); }
  std::size_t VideoFrameBufferSize() const override { return buffer.size(); }
  void WriteVideoFrame() override { ++writes; }

  // Blue, green, red of the pixel in column x of row y counted from the bottom.
  std::array<int, 3> Pixel(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3;
    return {buffer[i], buffer[i + 1], buffer[i + 2]};
  }

  bool wanted = true;
  int writes = 0;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kWidth * kHeight * 3, 0);
};

class SceneStub : public kt::render::OverlayScene {
 public:
  kt::render::OverlayPaintManager* GetOverlayPaintManager() override { return &paint_manager; }
  kt::render::testing::PaintManagerStub paint_manager;
};

// An unlit red quad over the upper half of a 64 x 48 window (orthographic pixels).
osg::ref_ptr<osg::Group> UpperHalfRedScene() {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(
      CreateFilledRectangle(0, kHeight / 2.0f, kWidth, kHeight, osg::Vec4f(1, 0, 0, 1), 0).get());
  osg::ref_ptr<osg::Group> root = new osg::Group;
  root->addChild(geode.get());
  root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  return root;
}

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

class DisplayTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display";
    kt::render::SetOffscreenRendering(GetParam());
    InitViewer();
    CreateSharedGraphicsContext(&window_);
  }
  void TearDown() override {
    ShutdownViewer();
    SetRenderingEnabled(true);
    kt::render::SetOffscreenRendering(false);
    kt::render::GetFullscreenState() = kt::render::FullscreenState{};
  }

  osg::ref_ptr<osgViewer::View> MakeView() {
    osg::ref_ptr<osgViewer::View> view = CreateOsgView(&window_, {0, 0, kWidth, kHeight});
    osg::Camera* camera = view->getCamera();
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setProjectionMatrixAsOrtho2D(0, kWidth, 0, kHeight);
    camera->setClearColor(osg::Vec4f(0, 0, 1, 1));
    camera->setFinalDrawCallback(new VhCOsgReadPixelCallback(&sink_));
    view->setSceneData(UpperHalfRedScene().get());
    return view;
  }

  WindowStub window_;
  GrabSink sink_;
  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
};

TEST_P(DisplayTest, ViewRendersAndTheGrabReturnsTheFrameJustDrawn) {
  ASSERT_NE(GetSharedGraphicsContext(), nullptr);
  osg::ref_ptr<osgViewer::View> view = MakeView();
  osg::GraphicsContext* context = view->getCamera()->getGraphicsContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(dynamic_cast<osgViewer::GraphicsWindow*>(context) == nullptr, GetParam())
      << "offscreen views are pbuffers, others windows";
  AddViewToViewer(view.get());
  ASSERT_TRUE(IsViewRegistered(view.get()));

  RenderFrame();
  ASSERT_EQ(sink_.writes, 1);
  // BGR, bottom row first: the lower half shows the blue clear colour, the upper half red.
  EXPECT_EQ(sink_.Pixel(0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(sink_.Pixel(kWidth / 2, kHeight / 4), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(sink_.Pixel(kWidth / 2, kHeight * 3 / 4), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(sink_.Pixel(kWidth - 1, kHeight - 1), (std::array<int, 3>{0, 0, 255}));

  // The next frame's grab shows that frame, not the one before.
  view->getCamera()->setClearColor(osg::Vec4f(0, 1, 0, 1));
  RenderFrame();
  ASSERT_EQ(sink_.writes, 2);
  EXPECT_EQ(sink_.Pixel(0, 0), (std::array<int, 3>{0, 255, 0}));

  // Nothing is read while the export wants no frame, nor while rendering is paused.
  sink_.wanted = false;
  RenderFrame();
  EXPECT_EQ(sink_.writes, 2);
  sink_.wanted = true;
  PauseRendering();
  RenderFrame();
  EXPECT_EQ(sink_.writes, 2);
  ResumeRendering();
  RenderFrame();
  EXPECT_EQ(sink_.writes, 3);
  EXPECT_GE(view->getFrameStamp()->getFrameNumber(), 3u);
  EXPECT_GT(GetFrameRate(), 0.0);
}

TEST_P(DisplayTest, OverlayCallbackSeesEveryCulledView) {
  osg::ref_ptr<osgViewer::View> view = MakeView();
  SceneStub scene;
  osg::ref_ptr<VhCOsgOverlayRenderer> callback = new VhCOsgOverlayRenderer;
  callback->SetScene(&scene);
  osg::ref_ptr<osg::Group> overlay = new osg::Group;
  overlay->setCullCallback(callback.get());
  overlay->addChild(
      CreateInstrumentText(0.1f, 0.1f, 16.0f, "Speed", osg::Vec4f(1, 1, 1, 1), view.get(), 0.0f)
          .get());
  // The overlay branch as the scene builds it: a unit-square 2-D projection, absolute.
  osg::ref_ptr<osg::Projection> projection = new osg::Projection(osg::Matrixd::ortho2D(0, 1, 0, 1));
  osg::ref_ptr<osg::MatrixTransform> absolute = new osg::MatrixTransform;
  absolute->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
  projection->addChild(absolute.get());
  absolute->addChild(overlay.get());
  view->getSceneData()->asGroup()->addChild(projection.get());
  AddViewToViewer(view.get());
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(scene.paint_manager.target_calls, 2);
  EXPECT_EQ(scene.paint_manager.last_view, view.get());
  EXPECT_EQ(kt::render::GetFullscreenState().recorded_camera, nullptr);
}

TEST_P(DisplayTest, MultisamplingFallsBackToWhatTheDisplayOffers) {
  class MultisamplingHost : public kt::render::RenderHost {
   public:
    bool IsMultisamplingEnabled() override { return true; }
  } host;
  kt::render::ScopedRenderHost scoped(host);
  osg::ref_ptr<osg::GraphicsContext> context = CreateViewGraphicsContext(&window_);
  ASSERT_TRUE(context.valid());
  EXPECT_TRUE(context->realize());
}

TEST_P(DisplayTest, TwoViewsShareOneFrame) {
  osg::ref_ptr<osgViewer::View> first = MakeView();
  GrabSink second_sink;
  osg::ref_ptr<osgViewer::View> second = MakeView();
  second->getCamera()->setFinalDrawCallback(new VhCOsgReadPixelCallback(&second_sink));
  second->getCamera()->setClearColor(osg::Vec4f(0, 1, 0, 1));
  AddViewToViewer(first.get());
  AddViewToViewer(second.get());
  RenderFrame();
  EXPECT_EQ(sink_.writes, 1);
  EXPECT_EQ(second_sink.writes, 1);
  EXPECT_EQ(sink_.Pixel(0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(second_sink.Pixel(0, 0), (std::array<int, 3>{0, 255, 0}));
  RemoveViewFromViewer(first.get());
  RenderFrame();
  EXPECT_EQ(sink_.writes, 1);
  EXPECT_EQ(second_sink.writes, 2);
}

INSTANTIATE_TEST_SUITE_P(Contexts, DisplayTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Offscreen" : "Window";
                         });

class ProbeTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { kt::render::SetOffscreenRendering(false); }
};

TEST_P(ProbeTest, ProbeRealisesAndClassifiesTheDriver) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  kt::render::SetOffscreenRendering(GetParam());
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities;
  ASSERT_TRUE(caps->IsValid());
  EXPECT_FALSE(caps->GetRenderer().empty());
  EXPECT_FALSE(caps->GetVendor().empty());
  EXPECT_GT(caps->GetFindings().gl_version, 1.0f);
  EXPECT_FALSE(caps->GetFindings().extensions.empty());
  EXPECT_GT(caps->GetFindings().max_texture_size, 0);
  caps->Classify();
  if (caps->GetVendorLower().find("nvidia") == std::string::npos) {
    // Mesa (and any other vendor) fails the vendor test.
    EXPECT_FALSE(caps->IsSupported());
    EXPECT_EQ(caps->GetMessageNumber(), 533);
    EXPECT_EQ(caps->GetSeverity(), 3);
    EXPECT_EQ(caps->GetDedicatedVideoMemoryBytes(), 0);
  }
  std::vector<std::string> lines;
  caps->BuildReport(lines);
  EXPECT_EQ(lines.back(), caps->GetFindings().extensions.back());
}

INSTANTIATE_TEST_SUITE_P(Contexts, ProbeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Offscreen" : "Window";
                         });

}  // namespace
