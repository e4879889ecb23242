// Rendering with real OpenGL contexts (run under a display, e.g. xvfb-run with Mesa).
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Projection>
#include <osgViewer/GraphicsWindow>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "kt/base/clock.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/graphics_context.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"
#include "test_support.h"

// Last: the X11 headers define macros that other headers use as names.
#include <X11/Xlib.h>

// glx_support.cpp (kept apart: the X11 headers define macros such as None and Bool).
int MostSamplesOffered(bool pbuffer);
void SyncWithServer(osg::GraphicsContext* context);

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class WindowStub : public scenorama::render::RenderWindow {
 public:
  scenorama::render::PixelRect GetClientRectOnScreen() const override {
    return {10, 20, kWidth, kHeight};
  }
};

class GrabSink : public scenorama::render::VideoFrameSink {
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

class SceneStub : public scenorama::render::OverlayScene {
 public:
  scenorama::render::OverlayPaintManager* GetOverlayPaintManager() override {
    return &paint_manager;
  }
  scenorama::render::testing::PaintManagerStub paint_manager;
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
    scenorama::render::SetOffscreenRendering(GetParam());
    InitViewer();
    CreateSharedGraphicsContext(&window_);
  }
  void TearDown() override {
    ShutdownViewer();
    SetRenderingEnabled(true);
    scenorama::render::SetOffscreenRendering(false);
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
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
  // The view's context shares the shared context's OpenGL objects.
  EXPECT_EQ(context->getTraits()->sharedContext.get(), GetSharedGraphicsContext());
  EXPECT_EQ(context->getState()->getContextID(),
            GetSharedGraphicsContext()->getState()->getContextID());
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

// A vertex array that is always made at the same address: the next one takes the address of the
// last one freed, as the allocator often does with geometry rebuilt between two pictures.
class SameAddressArray : public osg::Vec3Array {
 public:
  SameAddressArray() { ++alive; }
  static void* operator new(std::size_t size) {
    EXPECT_LE(size, sizeof(slot_));
    EXPECT_EQ(alive, 0) << "one at a time";
    return slot_;
  }
  static void operator delete(void*) {}
  static inline int alive = 0;

 protected:
  ~SameAddressArray() override { --alive; }

 private:
  alignas(alignof(std::max_align_t)) static inline unsigned char slot_[sizeof(osg::Vec3Array)];
};

// An unlit red quad from row y0 to row y1 with client-side arrays.
osg::ref_ptr<osg::Geometry> RedBand(float y0, float y1) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setUseDisplayList(false);
  geometry->setUseVertexBufferObjects(false);
  osg::ref_ptr<osg::Vec3Array> vertices = new SameAddressArray;
  vertices->push_back({0, y0, 0});
  vertices->push_back({kWidth, y0, 0});
  vertices->push_back({kWidth, y1, 0});
  vertices->push_back({0, y1, 0});
  geometry->setVertexArray(vertices.get());
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back({1, 0, 0, 1});
  geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
  return geometry;
}

// Geometry rebuilt between two pictures whose new vertex array has the freed one's address is
// drawn from its own vertices, not from the freed ones.
TEST_P(DisplayTest, ANewArrayAtAFreedArraysAddressIsDrawnFromItsOwnVertices) {
  osg::ref_ptr<osgViewer::View> view = MakeView();
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(RedBand(kHeight / 2.0f, kHeight).get());
  osg::ref_ptr<osg::Group> root = new osg::Group;
  root->addChild(geode.get());
  root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  view->setSceneData(root.get());
  AddViewToViewer(view.get());
  RenderFrame();
  ASSERT_EQ(sink_.writes, 1);
  EXPECT_EQ(sink_.Pixel(kWidth / 2, kHeight * 3 / 4), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(sink_.Pixel(kWidth / 2, kHeight / 4), (std::array<int, 3>{255, 0, 0}));
  // The upper band goes; its vertices stay readable (as freed memory often does) so that a
  // picture drawn from them would show the band again.
  auto* old_vertices =
      static_cast<osg::Vec3Array*>(geode->getDrawable(0)->asGeometry()->getVertexArray());
  std::vector<osg::Vec3f> kept;
  kept.swap(old_vertices->asVector());
  geode->removeDrawables(0, 1);
  RenderFrame();  // the last picture's render graph lets go of the band
  ASSERT_EQ(SameAddressArray::alive, 0);
  geode->addDrawable(RedBand(0, kHeight / 2.0f).get());
  RenderFrame();
  ASSERT_EQ(sink_.writes, 3);
  // Blue, green, red: the lower band red, the upper half the clear colour.
  EXPECT_EQ(sink_.Pixel(kWidth / 2, kHeight / 4), (std::array<int, 3>{0, 0, 255}))
      << "the lower band";
  EXPECT_EQ(sink_.Pixel(kWidth / 2, kHeight * 3 / 4), (std::array<int, 3>{255, 0, 0}))
      << "not the freed upper one";
  RemoveViewFromViewer(view.get());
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
  EXPECT_EQ(scenorama::render::GetFullscreenState().recorded_camera, nullptr);
}

TEST_P(DisplayTest, MultisamplingStepsDownToWhatTheDisplayOffers) {
  class MultisamplingHost : public scenorama::render::RenderHost {
   public:
    bool IsMultisamplingEnabled() override { return true; }
  } host;
  scenorama::render::ScopedRenderHost scoped(host);
  osg::ref_ptr<osg::GraphicsContext> context = CreateViewGraphicsContext(&window_);
  ASSERT_TRUE(context.valid());
  EXPECT_TRUE(context->realize());
  EXPECT_EQ(context->getTraits()->sharedContext.get(), GetSharedGraphicsContext());
  // 8 samples, then 4 and 2 before none: a display that offers any multisampling gets it.
  const int samples = static_cast<int>(context->getTraits()->samples);
  EXPECT_LE(samples, 8);
  if (MostSamplesOffered(GetParam()) > 0) {
    EXPECT_GE(samples, 2) << "the display offers " << MostSamplesOffered(GetParam());
    EXPECT_EQ(context->getTraits()->sampleBuffers, 1u);
  }
}

TEST_P(DisplayTest, GrabReadsTheDrawnBufferAndRestoresTheReadState) {
  osg::ref_ptr<osgViewer::View> view = MakeView();
  osg::GraphicsContext* context = view->getCamera()->getGraphicsContext();
  ASSERT_TRUE(context->realize());
  ASSERT_TRUE(context->makeCurrent());
  glDrawBuffer(GL_BACK);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_FRONT);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  osg::ref_ptr<VhCOsgReadPixelCallback> grab = new VhCOsgReadPixelCallback(&sink_);
  osg::RenderInfo render_info(context->getState(), view.get());
  (*grab)(render_info);
  GLint read_buffer = 0;
  GLint alignment = 0;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  context->releaseContext();
  EXPECT_EQ(sink_.writes, 1);
  EXPECT_EQ(sink_.Pixel(0, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(sink_.Pixel(kWidth - 1, kHeight - 1), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(read_buffer, GL_FRONT);
  EXPECT_EQ(alignment, 8);
}

// Records whether the renderers' lock is held while the camera draws (asked from another
// thread, since the drawing thread holds it).
class LockProbe : public osg::Camera::DrawCallback {
 public:
  void operator()(osg::RenderInfo& /*render_info*/) const override {
    std::thread probe([this] {
      std::unique_lock<std::mutex> lock(VhCOsgKinRenderer::DrawSerializer(), std::try_to_lock);
      held = !lock.owns_lock();
    });
    probe.join();
    ++draws;
  }
  mutable bool held = false;
  mutable int draws = 0;
};

TEST_P(DisplayTest, SerialisedDrawsHoldTheRenderersOwnLock) {
  for (bool serialize : {true, false}) {
    osg::ref_ptr<osgViewer::View> view = MakeView();
    view->getCamera()->getDisplaySettings()->setSerializeDrawDispatch(serialize);
    osg::ref_ptr<LockProbe> probe = new LockProbe;
    view->getCamera()->setInitialDrawCallback(probe.get());
    AddViewToViewer(view.get());
    RenderFrame();
    RenderFrame();
    RemoveViewFromViewer(view.get());
    EXPECT_EQ(probe->draws, 2);
    EXPECT_EQ(probe->held, serialize) << "serialised draw dispatch " << serialize;
  }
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

// Full screen and the splitter take views out of the viewer and put them back (or put new ones
// in after all have left): every view keeps drawing into a live context.
TEST_P(DisplayTest, ViewsLeaveAndReturnWithLiveContexts) {
  GrabSink first_sink, second_sink, full_sink;
  const auto view_with = [this](GrabSink& sink, const osg::Vec4f& clear) {
    osg::ref_ptr<osgViewer::View> view = MakeView();
    view->getCamera()->setFinalDrawCallback(new VhCOsgReadPixelCallback(&sink));
    view->getCamera()->setClearColor(clear);
    return view;
  };
  osg::ref_ptr<osgViewer::View> first = view_with(first_sink, osg::Vec4f(0, 0, 1, 1));
  osg::ref_ptr<osgViewer::View> second = view_with(second_sink, osg::Vec4f(0, 1, 0, 1));
  scenorama::render::testing::PaneViewStub first_pane(first.get());
  scenorama::render::testing::PaneViewStub second_pane(second.get());
  scenorama::render::testing::HostStub host;
  host.scene_loaded = true;
  host.panes = {&first_pane, &second_pane};
  scenorama::render::ScopedRenderHost scoped(host);
  const std::array<int, 3> blue{255, 0, 0}, green{0, 255, 0}, white{255, 255, 255};
  // The lower half shows the clear colour (the upper half is red).
  const auto expect_frames = [&](int first_writes, int second_writes, int full_writes) {
    EXPECT_EQ(first_sink.writes, first_writes);
    EXPECT_EQ(second_sink.writes, second_writes);
    EXPECT_EQ(full_sink.writes, full_writes);
    if (first_writes > 0) {
      EXPECT_EQ(first_sink.Pixel(0, 0), blue);
    }
    if (second_writes > 0) {
      EXPECT_EQ(second_sink.Pixel(0, 0), green);
    }
    if (full_writes > 0) {
      EXPECT_EQ(full_sink.Pixel(0, 0), white);
    }
  };

  RebuildPaneViews();
  RenderFrame();
  expect_frames(1, 1, 0);

  // One view leaves and comes back.
  RemoveViewFromViewer(first.get());
  osg::GraphicsContext* context = first->getCamera()->getGraphicsContext();
  EXPECT_TRUE(context->valid());
  EXPECT_TRUE(context->isRealized());
  RenderFrame();
  expect_frames(1, 2, 0);
  RebuildPaneViews();
  RenderFrame();
  expect_frames(2, 3, 0);

  // Every view leaves; a new view (full screen) renders alone, leaves, and the panes return.
  RemovePaneViewsFromViewer();
  EXPECT_EQ(GetViewer()->getNumViews(), 0u);
  osg::ref_ptr<osgViewer::View> full = view_with(full_sink, osg::Vec4f(1, 1, 1, 1));
  AddViewToViewer(full.get());
  ASSERT_TRUE(IsViewRegistered(full.get()));
  RenderFrame();
  expect_frames(2, 3, 1);
  RemoveViewFromViewer(full.get());
  RebuildPaneViews();
  RenderFrame();
  expect_frames(3, 4, 1);
  RenderFrame();
  expect_frames(4, 5, 1);
}

// The viewer's first frame realises the views' contexts: the keyboard focus stays with the
// window that had it (the library gave it to the views' windows, which take no keys, and the
// program's window lost its keys).
TEST_P(DisplayTest, TheFirstFrameLeavesTheKeyboardFocusWhereItWas) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window own =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
  XSelectInput(display, own, StructureNotifyMask);
  XMapWindow(display, own);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(display, own, RevertToParent, CurrentTime);
  XSync(display, False);
  const auto focus_now = [display] {
    XSync(display, False);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
  };
  ASSERT_EQ(focus_now(), own);

  osg::ref_ptr<osgViewer::View> view = MakeView();
  GetViewer()->addView(view.get());
  RenderFrame();
  EXPECT_EQ(sink_.writes, 1);
  // The display is shared with the tests running beside this one, which may move the focus
  // themselves; none moves it into this view's window, where the first frame put it.
  const auto view_window = static_cast<::Window>(scenorama::render::NativeWindowOfContext(
      view->getCamera()->getGraphicsContext()));
  const ::Window after = focus_now();
  if (view_window != 0) {
    EXPECT_NE(after, view_window);
  }
  EXPECT_NE(after, static_cast<::Window>(None));
  XDestroyWindow(display, own);
  XCloseDisplay(display);
}

// The driver is loaded with the first context and stays loaded when the context and its display
// connection are gone (the leak check names its allocations at exit).
TEST(GlDriverTest, StaysLoadedWhenTheContextsAreGone) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  const auto loaded_drivers = [] {
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
          if (name.ends_with("_dri.so")) ++*static_cast<int*>(data);
          return 0;
        },
        &count);
    return count;
  };
  scenorama::render::ContextRequest request;
  request.pbuffer = true;
  request.rect = {0, 0, 8, 8};
  {
    osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
    ASSERT_TRUE(context.valid());
    ASSERT_TRUE(context->realize());
    context->close();
  }
  EXPECT_GE(loaded_drivers(), 1);
  EXPECT_GE(scenorama::render::KeepGlDriverLoaded(), 1u);
}

// A double-buffered window context of 32 x 24 at (5, 6) in the parent, and its X window.
osg::ref_ptr<osg::GraphicsContext> ChildContextIn(::Window parent, ::Window* window) {
  scenorama::render::SetOffscreenRendering(false);
  scenorama::render::ContextRequest request;
  request.rect = {5, 6, 32, 24};
  request.parent_window = parent;
  request.double_buffer = true;
  osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
  *window = context.valid() ? static_cast<::Window>(
                                  scenorama::render::NativeWindowOfContext(context.get()))
                            : 0;
  return context;
}

::Window ParentOf(Display* display, ::Window window) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, window, &root, &parent, &children, &count);
  if (children != nullptr) XFree(children);
  return parent;
}

// A context's requests go over its own connection: the server may answer a test's questions
// first (on a busy machine it does), so what they do is awaited (30 s at most).
bool Eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A pane's native parent can change after its context was made in another one (a scene window
// that gets its own native window only after its views' contexts were made in the main
// window's): placing the context with the new parent moves the window into it, at the
// rectangle given in that parent.
TEST(WindowContextPlace, AContextPlacedInAnotherParentMovesIntoIt) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window root = DefaultRootWindow(display);
  const ::Window first = XCreateSimpleWindow(display, root, 0, 0, 200, 200, 0, 0, 0);
  const ::Window second = XCreateSimpleWindow(display, root, 300, 0, 200, 200, 0, 0, 0);
  XSync(display, False);
  ::Window child = 0;
  osg::ref_ptr<osg::GraphicsContext> context = ChildContextIn(first, &child);
  ASSERT_TRUE(context.valid());
  ASSERT_NE(child, 0u);
  EXPECT_EQ(ParentOf(display, child), first);

  for (const ::Window parent : {first, second, second}) {
    const scenorama::render::PixelRect rect{parent == first ? 7 : 11, 9, 32, 24};
    scenorama::render::PlaceWindowContext(context.get(), rect, false, parent);
    EXPECT_TRUE(Eventually([&] {
      XWindowAttributes a{};
      return ParentOf(display, child) == parent && XGetWindowAttributes(display, child, &a) != 0 &&
             a.x == rect.x && a.y == rect.y;
    })) << "not at (" << rect.x << ", " << rect.y << ") in " << parent;
  }
  context->close();
  context = nullptr;
  XDestroyWindow(display, first);
  XDestroyWindow(display, second);
  XCloseDisplay(display);
}

// A pane's native parent is made over the window layer's own connection: a context made and
// placed before that connection has sent it cannot go into it yet. It is not shown meanwhile
// (shown on the screen's root, it covered what lay there, menus included, and took their
// clicks), and goes into the parent at a placement once the server knows it.
TEST(WindowContextPlace, AContextWhoseParentTheServerDoesNotKnowYetIsNotShownUntilItIsInIt) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  Display* maker = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_NE(maker, nullptr);
  const ::Window parent =
      XCreateSimpleWindow(maker, DefaultRootWindow(maker), 100, 100, 200, 200, 0, 0, 0);
  XMapWindow(maker, parent);  // not sent yet
  ::Window child = 0;
  osg::ref_ptr<osg::GraphicsContext> context = ChildContextIn(parent, &child);
  ASSERT_TRUE(context.valid());
  ASSERT_NE(child, 0u);
  const scenorama::render::PixelRect rect{5, 6, 32, 24};
  scenorama::render::PlaceWindowContext(context.get(), rect, true, parent);
  ASSERT_TRUE(context->realize());  // as the viewer's first frame does (it maps the window)
  scenorama::render::PlaceWindowContext(context.get(), rect, true, parent);
  XSync(display, False);
  // Nothing of it on the screen: unmapped, or mapped left of the screen.
  const auto on_screen = [&] {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, child, &a) == 0 || a.map_state != IsViewable) return false;
    int x = 0, y = 0;
    ::Window ignored = 0;
    XTranslateCoordinates(display, child, DefaultRootWindow(display), 0, 0, &x, &y, &ignored);
    return x + a.width > 0 && y + a.height > 0;
  };
  EXPECT_FALSE(on_screen());

  XSync(maker, False);  // the parent is known now
  scenorama::render::PlaceWindowContext(context.get(), rect, true, parent);
  EXPECT_TRUE(Eventually([&] {
    XWindowAttributes a{};
    return ParentOf(display, child) == parent && XGetWindowAttributes(display, child, &a) != 0 &&
           a.x == rect.x && a.y == rect.y && a.map_state == IsViewable;
  }));
  context->close();
  context = nullptr;
  XDestroyWindow(maker, parent);
  XCloseDisplay(maker);
  XCloseDisplay(display);
}

// A window context shown and hidden again between two frames (a pane hidden as soon as it was
// shown), then the next frame; ends the process with 0 when it got there, 2 or 3 when the
// context could not be set up.
[[noreturn]] void FramesAroundAWindowShownAndHiddenAgain() {
  scenorama::render::SetOffscreenRendering(false);
  InitViewer();
  WindowStub window;
  osg::ref_ptr<osgViewer::View> view = CreateOsgView(&window, {0, 0, kWidth, kHeight});
  view->setSceneData(UpperHalfRedScene().get());
  osg::GraphicsContext* context = view->getCamera()->getGraphicsContext();
  if (context == nullptr || scenorama::render::NativeWindowOfContext(context) == 0) std::_Exit(2);
  AddViewToViewer(view.get());  // realised: mapped
  if (!IsViewRegistered(view.get())) std::_Exit(3);
  const scenorama::render::PixelRect rect{10, 20, kWidth, kHeight};
  scenorama::render::PlaceWindowContext(context, rect, false);
  SyncWithServer(context);
  RenderFrame();
  scenorama::render::PlaceWindowContext(context, rect, true);
  scenorama::render::PlaceWindowContext(context, rect, false);
  SyncWithServer(context);
  RenderFrame();
  ShutdownViewer();
  std::_Exit(0);
}

// The frame after a window was shown and hidden again ends. The library's event loop waited
// for such a window to become viewable, which it never did (the frame never ended, the program
// and the X server kept each other busy); the frames run in a process of their own that an
// alarm ends if they hang.
TEST(WindowContextEvents, AWindowHiddenBeforeItsEventsAreReadLetsTheFrameEnd) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        FramesAroundAWindowShownAndHiddenAgain();
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Contexts, DisplayTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Offscreen" : "Window";
                         });

class ProbeTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { scenorama::render::SetOffscreenRendering(false); }
};

TEST_P(ProbeTest, ProbeRealisesAndClassifiesTheDriver) {
  if (!HasDisplay()) GTEST_SKIP() << "no display";
  scenorama::render::SetOffscreenRendering(GetParam());
  osg::ref_ptr<VhCOsgCapabilities> caps = new VhCOsgCapabilities;
  ASSERT_TRUE(caps->IsValid());
  EXPECT_FALSE(caps->GetRenderer().empty());
  EXPECT_FALSE(caps->GetVendor().empty());
  EXPECT_GT(caps->GetFindings().gl_version, 1.0f);
  EXPECT_FALSE(caps->GetFindings().extensions.empty());
  EXPECT_GT(caps->GetFindings().max_texture_size, 0);
  caps->Classify();
  if (caps->GetFindings().gl_version >= 2.1f && caps->GetFindings().glsl_version >= 1.4f &&
      caps->GetVendorLower().find("nvidia") == std::string::npos) {
    // Mesa has every capability the visualisation needs: no message at all, whatever its name.
    EXPECT_TRUE(caps->IsSupported());
    EXPECT_EQ(caps->GetMessageNumber(), 0);
    EXPECT_EQ(caps->GetSeverity(), 0);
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
