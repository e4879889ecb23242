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
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "test_support.h"

namespace {

// An X server with two screens, 320 x 240 and 256 x 200, on a free display number.
class TwoScreenServer {
 public:
  TwoScreenServer() {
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
  }
  ~TwoScreenServer() {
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

TEST(FullscreenDisplayTest, TwoScreensShowTheLeftAndTheRightOfOnePicture) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  TwoScreenServer server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  const char* previous = std::getenv("DISPLAY");
  const std::string previous_display = previous != nullptr ? previous : "";
  setenv("DISPLAY", server.display().c_str(), 1);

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
  host.scene_loaded = true;
  host.source = &source;
  host.root = RedLeftGreenRight();
  source.view->getCamera()->setProjectionMatrixAsPerspective(60.0, 1.0, 0.1, 100.0);
  source.view->getCamera()->setViewMatrix(osg::Matrixd::identity());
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
  if (previous_display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", previous_display.c_str(), 1);
  }
}

}  // namespace
