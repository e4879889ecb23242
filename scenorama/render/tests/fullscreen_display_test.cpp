// Full-screen mode on a display with two screens of different sizes: an X server of its own that
// the test starts (Xvfb), so the screens are known whatever display the test run has.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <osg/Geode>
#include <osg/Geometry>

#include "kt/base/clock.h"
#include "kt/ui/window.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/graphics_context.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "test_support.h"

// Last: the X11 headers define macros that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// An X server with two screens, 320 x 240 and 256 x 200, on a free display number; the process's
// display (DISPLAY) while it lives, the previous one again afterwards (also when a test ends
// early).
class TwoScreenServer {
 public:
  TwoScreenServer() {
    if (const char* previous = std::getenv("DISPLAY")) previous_display_ = previous;
    for (int number = 40 + getpid() % 200; number < 400 && pid_ <= 0; number += 7) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      display_ = ":" + std::to_string(number);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "320x240x24", "-screen", "1",
               "256x200x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
      }
      // Bounded wait for the server's socket.
      for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
          ready_ = true;
          break;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(25000);
      }
    }
    if (ready_) setenv("DISPLAY", display_.c_str(), 1);
  }
  ~TwoScreenServer() {
    if (previous_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previous_display_.c_str(), 1);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string previous_display_;
  bool ready_ = false;
};

class SourceView : public scenorama::render::FullscreenSource {
 public:
  osgViewer::View* GetOsgView() override { return view.get(); }
  void AddObserverCamera(osg::Camera* camera) override { cameras.push_back(camera); }
  void RemoveObserverCamera(osg::Camera* camera) override {
    std::erase(cameras, camera);
  }
  void FillContextMenu(kt::ui::Menu&, const kt::ui::Point&) override {}
  kt::ui::Handle GetWindowHandle() override { return 0; }
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  std::vector<osg::Camera*> cameras;
};

class Host : public scenorama::render::testing::HostStub {
 public:
  scenorama::render::FullscreenSource* GetFullscreenSource() override { return source; }
  osg::Node* GetSceneRootNode() override { return root.get(); }
  void RelinkShaderPrograms() override { ++relinks; }
  scenorama::render::FullscreenSource* source = nullptr;
  osg::ref_ptr<osg::Node> root;
  int relinks = 0;
};

using scenorama::render::testing::CentrePixel;

// A red wall left of the view axis and a green one right of it, straight ahead.
osg::ref_ptr<osg::Node> RedLeftGreenRight() {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(CreateFilledRectangle(-100, -100, 0, 100, osg::Vec4f(1, 0, 0, 1), -5).get());
  geode->addDrawable(CreateFilledRectangle(0, -100, 100, 100, osg::Vec4f(0, 1, 0, 1), -5).get());
  geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  geode->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
  return geode;
}

// The host's scene is the two walls, seen straight ahead through the source view's camera.
void LookAtTheWalls(Host& host, SourceView& source) {
  host.scene_loaded = true;
  host.source = &source;
  host.root = RedLeftGreenRight();
  source.view->getCamera()->setProjectionMatrixAsPerspective(60.0, 1.0, 0.1, 100.0);
  source.view->getCamera()->setViewMatrix(osg::Matrixd::identity());
}

TEST(FullscreenDisplayTest, TwoScreensShowTheLeftAndTheRightOfOnePicture) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  TwoScreenServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";

  kt::ui::ResetWindowSystem();
  scenorama::render::SetDisplayScreensForTesting(std::nullopt);
  const std::vector<scenorama::render::DisplayScreen> screens =
      scenorama::render::EnumerateDisplayScreens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1].x_screen, 1);
  EXPECT_EQ(screens[1].rect, (scenorama::render::PixelRect{0, 0, 256, 200}));

  Host host;
  scenorama::render::ScopedRenderHost scoped_host(host);
  SourceView source;
  LookAtTheWalls(host, source);
  source.view->getCamera()->setClearColor(osg::Vec4f(0, 0, 0, 1));

  InitViewer();
  CreateSharedGraphicsContext(nullptr);
  SetFullscreenUseAllScreens(true);
  CreateFullscreenWindows();
  ASSERT_EQ(GetFullscreenWindows().size(), 2u);
  EnterFullscreen();
  auto& state = scenorama::render::GetFullscreenState();
  ASSERT_TRUE(state.active);
  osgViewer::View* view = state.fullscreen_view.get();
  ASSERT_EQ(view->getNumSlaves(), 2u);
  EXPECT_EQ(GetFullscreenScreenCount(), 2);
  EXPECT_EQ(source.cameras.size(), 1u);
  std::vector<osg::ref_ptr<CentrePixel>> pixels;
  for (unsigned int i = 0; i < 2; ++i) {
    osg::Camera* slave = view->getSlave(i)._camera.get();
    EXPECT_EQ(GetFullscreenSlaveIndex(slave), static_cast<int>(i));
    EXPECT_EQ(slave->getGraphicsContext()->getTraits()->screenNum, static_cast<int>(i));
    EXPECT_TRUE(slave->getGraphicsContext()->getTraits()->overrideRedirect);
    pixels.push_back(new CentrePixel);
    slave->setFinalDrawCallback(pixels.back().get());
  }
  EXPECT_EQ(view->getSlave(0)._camera->getViewport()->width(), 320);
  EXPECT_EQ(view->getSlave(1)._camera->getViewport()->height(), 200);
  RenderFrame();
  RenderFrame();
  EXPECT_GT(pixels[0]->draws, 0);
  EXPECT_GT(pixels[1]->draws, 0);
  EXPECT_GT(pixels[0]->rgb[0], 200);  // the left screen shows the red wall
  EXPECT_LT(pixels[0]->rgb[1], 60);
  EXPECT_GT(pixels[1]->rgb[1], 200);  // the right screen the green one
  EXPECT_LT(pixels[1]->rgb[0], 60);

  LeaveFullscreen();
  EXPECT_FALSE(state.active);
  EXPECT_EQ(view->getNumSlaves(), 0u);
  EXPECT_TRUE(GetFullscreenWindows().empty());
  EXPECT_TRUE(source.cameras.empty());
  EXPECT_EQ(host.relinks, 1);
  EXPECT_FALSE(IsViewRegistered(view));

  // The source view going away ends the mode as leaving does; another source changes nothing.
  CreateFullscreenWindows();
  EnterFullscreen();
  ASSERT_TRUE(state.active);
  SourceView other;
  ForgetFullscreenSource(&other);
  EXPECT_TRUE(state.active);
  ForgetFullscreenSource(&source);
  EXPECT_FALSE(state.active);
  EXPECT_EQ(view->getNumSlaves(), 0u);
  EXPECT_TRUE(GetFullscreenWindows().empty());
  EXPECT_TRUE(source.cameras.empty());
  EXPECT_FALSE(IsViewRegistered(view));

  ShutdownViewer();
  state = scenorama::render::FullscreenState{};
}

// The screen's pixel at a point of an X screen, as the server shows it (0xRRGGBB).
unsigned long ScreenPixel(Display* display, int screen, int x, int y) {
  XImage* image = XGetImage(display, RootWindow(display, screen), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Entering the mode never shows a black screen: until the full-screen window's first frame the
// screen shows what it showed (here a magenta window over the first screen, the program's picture
// before), also once the window is mapped; the first frame shows the scene. The library's own
// window context is mapped black while it is made, and stayed black until the first frame,
// seconds on a loaded machine.
TEST(FullscreenDisplayTest, TheScreenShowsItsPictureUntilTheFirstFrameNeverBlack) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  TwoScreenServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_NE(display, nullptr);
  constexpr unsigned long kMagenta = 0xFF00FF;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = kMagenta;
  const ::Window before =
      XCreateWindow(display, RootWindow(display, 0), 0, 0, 320, 240, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, before);
  XSync(display, False);
  ASSERT_EQ(ScreenPixel(display, 0, 160, 120), kMagenta);

  kt::ui::ResetWindowSystem();
  scenorama::render::SetDisplayScreensForTesting(std::nullopt);
  Host host;
  scenorama::render::ScopedRenderHost scoped_host(host);
  SourceView source;
  LookAtTheWalls(host, source);
  InitViewer();
  CreateSharedGraphicsContext(nullptr);
  SetFullscreenUseAllScreens(false);
  SetFullscreenScreenList({0});
  CreateFullscreenWindows();
  EnterFullscreen();
  auto& state = scenorama::render::GetFullscreenState();
  ASSERT_TRUE(state.active);
  osgViewer::View* view = state.fullscreen_view.get();
  ASSERT_EQ(view->getNumSlaves(), 1u);
  osg::GraphicsContext* context = view->getSlave(0)._camera->getGraphicsContext();
  // Mapped (here by hand: the viewer has no other view that realized it) over the magenta
  // window, before any frame: the screen still shows the magenta picture.
  if (!context->isRealized()) context->realize();
  XSync(display, False);
  EXPECT_TRUE(scenorama::render::IsWindowContextViewable(context));
  EXPECT_EQ(ScreenPixel(display, 0, 160, 120), kMagenta) << "the screen before the first frame";
  EXPECT_EQ(ScreenPixel(display, 0, 10, 230), kMagenta);
  // The first frame: the scene (the red wall left of the view axis).
  RenderFrame();
  XSync(display, False);
  const unsigned long left = ScreenPixel(display, 0, 40, 120);
  EXPECT_GT((left >> 16) & 0xFF, 200u) << std::hex << left;
  EXPECT_LT((left >> 8) & 0xFF, 60u) << std::hex << left;

  LeaveFullscreen();
  EXPECT_FALSE(state.active);
  ShutdownViewer();
  state = scenorama::render::FullscreenState{};
  XDestroyWindow(display, before);
  XCloseDisplay(display);
}

}  // namespace
