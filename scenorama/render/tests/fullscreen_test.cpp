/*
 * Checks how one master picture is divided over several screens, how the choice of screens is
 * stored and counted, and where a full-screen window sends its input. The layout test hands
 * made-up screens straight to the computation and needs no fixture. The other tests replace the
 * display with four equal screens and fill the process-wide state by hand instead of entering the
 * mode. In the input test, mouse and key messages end in the event queue of the state's view,
 * translated keys go to a host stub, and the context menu is filled by a source stub.
 */
#include "scenorama/render/fullscreen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kt/base/clock.h"
#include "kt/ui/responder.h"
#include "scenorama/ids.h"
#include "scenorama/render/fullscreen_state.h"
#include "test_support.h"

namespace ids = scenorama::ids;

namespace {

using scenorama::render::ComputeFullscreenLayout;
using scenorama::render::DisplayScreen;

// Where a master NDC x lands in the slave's NDC.
double SlaveX(const scenorama::render::FullscreenSlaveLayout& slave, double master_x) {
  // OSG multiplies row vectors from the left, so the offset matrix is applied after the master's
  // projection. With y and z at 0, only its scale and shift along x show in the result.
  return (osg::Vec3d(master_x, 0, 0) * slave.projection_offset).x();
}

TEST(FullscreenLayoutTest, ScreensSplitTheMasterPictureLeftToRight) {
  // The numbers in screens are indexes into display. Scales has one share for each screen kept, in
  // list order, and dropped has the indexes that name no screen.
  struct Case {
    const char* name;
    std::vector<DisplayScreen> display;
    std::vector<int> screens;
    double aspect;
    std::vector<double> scales;
    std::vector<int> dropped;
  };
  const DisplayScreen wide{0, {0, 0, 1920, 1080}};
  const DisplayScreen square{0, {1920, 0, 1280, 1024}};
  const DisplayScreen portrait{0, {0, 0, 1080, 1920}};
  // In "unequal heights" the shares are 0.6 and 1.25 / (3200 / 1080) = 0.421875. They add up to
  // 1.021875, so the picture reaches slightly past the master's edges. "Stale" drops 5 and -1 and
  // keeps the order of the rest. With no usable screen the aspect falls back to 1.0, which keeps
  // it positive.
  const Case cases[] = {
      {"one", {wide}, {0}, 1920.0 / 1080, {1.0}, {}},
      {"two equal", {wide, wide}, {0, 1}, 3840.0 / 1080, {0.5, 0.5}, {}},
      {"three equal, reordered", {wide, wide, wide}, {2, 0, 1}, 5760.0 / 1080, {1 / 3.0, 1 / 3.0, 1 / 3.0}, {}},
      {"four equal", {wide, wide, wide, wide}, {0, 1, 2, 3}, 7680.0 / 1080, {0.25, 0.25, 0.25, 0.25}, {}},
      {"unequal heights", {wide, square}, {0, 1}, 3200.0 / 1080,
       {(1920.0 / 1080) / (3200.0 / 1080), (1280.0 / 1024) / (3200.0 / 1080)}, {}},
      {"portrait", {portrait}, {0}, 1080.0 / 1920, {1.0}, {}},
      {"two portrait", {portrait, portrait}, {0, 1}, 2160.0 / 1920, {0.5, 0.5}, {}},
      {"stale", {wide, wide}, {0, 5, -1, 1}, 3840.0 / 1080, {0.5, 0.5}, {5, -1}},
      {"empty", {wide}, {}, 1.0, {}, {}},
      {"no display", {}, {0}, 1.0, {}, {0}},
  };
  for (const Case& c : cases) {
    const scenorama::render::FullscreenLayout layout =
        ComputeFullscreenLayout(c.screens, c.display);
    EXPECT_NEAR(layout.aspect, c.aspect, 1e-12) << c.name;
    EXPECT_GT(layout.aspect, 0.0) << c.name;
    // An ASSERT, because the loop below reads the expected scales by slave index.
    ASSERT_EQ(layout.slaves.size(), c.scales.size()) << c.name;
    EXPECT_EQ(layout.dropped, c.dropped) << c.name;
    // The picture is centred: it spans the summed shares on either side of the middle.
    double total = 0.0;
    for (const auto& slave : layout.slaves) total += slave.scale;
    // NDC is 2 units wide, so a share of s covers 2 * s and the picture starts at minus the total.
    // Two equal screens cover -1 to 0 and 0 to 1; the unequal pair covers -1.021875 to 0.178125
    // and from there to 1.021875.
    double left = -total;
    for (std::size_t i = 0; i < layout.slaves.size(); ++i) {
      const auto& slave = layout.slaves[i];
      EXPECT_NEAR(slave.scale, c.scales[i], 1e-12) << c.name << " " << i;
      // Each slave shows the next stretch of the master picture.
      EXPECT_NEAR(SlaveX(slave, left), -1.0, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(SlaveX(slave, left + 2.0 * slave.scale), 1.0, 1e-9) << c.name << " " << i;
      left += 2.0 * slave.scale;
    }
  }
  // With equal heights the stretches fill the picture exactly.
  const auto three = ComputeFullscreenLayout({2, 0, 1}, {wide, wide, wide});
  // Slaves follow the order of the list, not the screen numbers, so screen 2 is leftmost here.
  EXPECT_EQ(three.slaves[0].screen, 2);
  double total = 0.0;
  for (const auto& slave : three.slaves) total += slave.scale;
  EXPECT_NEAR(total, 1.0, 1e-12);
}

// Gives the tests four known screens whatever display the run has, and puts the process-wide
// override and state back afterwards.
class FullscreenStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    scenorama::render::SetDisplayScreensForTesting(
        std::vector<DisplayScreen>(4, DisplayScreen{0, {0, 0, 800, 600}}));
  }
  void TearDown() override {
    scenorama::render::SetDisplayScreensForTesting(std::nullopt);
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
  }
  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
};

// The stored list and the "use all" flag are independent: setting {2, 0} leaves the flag on, and
// the list survives until the flag is cleared. GetFullscreenScreenList returns what was stored,
// GetFullscreenScreens what is in effect.
TEST_F(FullscreenStateTest, ScreensInUseCountsAndSlaveIndex) {
  SetFullscreenScreenList({2, 0});
  std::vector<int> screens;
  GetFullscreenScreenList(screens);
  EXPECT_EQ(screens, (std::vector<int>{2, 0}));
  EXPECT_TRUE(GetFullscreenUseAllScreens());  // the default
  GetFullscreenScreens(screens);
  EXPECT_EQ(screens, (std::vector<int>{0, 1, 2, 3}));
  SetFullscreenUseAllScreens(false);
  GetFullscreenScreens(screens);
  EXPECT_EQ(screens, (std::vector<int>{2, 0}));
  EXPECT_EQ(GetFullscreenScreenCount(), 0);  // the mode is off
  osg::ref_ptr<osg::Camera> camera = new osg::Camera;
  EXPECT_EQ(GetFullscreenSlaveIndex(camera.get()), -1);
  auto& state = scenorama::render::GetFullscreenState();
  // Set directly, so the count can be checked without windows or a graphics context. It then
  // follows the screens in effect: 2 from the list, 4 with all in use.
  state.active = true;
  EXPECT_EQ(GetFullscreenScreenCount(), 2);
  SetFullscreenUseAllScreens(true);
  EXPECT_EQ(GetFullscreenScreenCount(), 4);
  EXPECT_EQ(GetFullscreenSlaveIndex(camera.get()), -1);  // no full-screen view
  state.fullscreen_view = new osgViewer::View;
  // A filler slave at index 0, so that the camera looked up gets index 1 and cannot be confused
  // with a default of 0.
  state.fullscreen_view->addSlave(new osg::Camera, false);
  state.fullscreen_view->addSlave(camera.get(), false);
  EXPECT_EQ(GetFullscreenSlaveIndex(camera.get()), 1);
  // The view's master camera is not one of its slaves, so it has no index.
  EXPECT_EQ(GetFullscreenSlaveIndex(state.fullscreen_view->getCamera()), -1);
}

TEST_F(FullscreenStateTest, KeyboardContextIsOneObjectNamedSceneView) {
  kt::com::ComPtr<IKeyboardContext> first = GetKeyboardContext();
  kt::com::ComPtr<IKeyboardContext> second = GetKeyboardContext();
  ASSERT_TRUE(first);
  // Comparing the raw pointers shows that both calls return the same object, not two with equal
  // names.
  EXPECT_EQ(first.Get(), second.Get());
  std::string name;
  ASSERT_EQ(first->get_Name(&name), S_OK);
  EXPECT_EQ(name, "SceneView");
}

// Only the menu and the window handle do anything here. The input test reads events from the
// state's view, so this source can return no view of its own.
class SourceStub : public scenorama::render::FullscreenSource {
 public:
  osgViewer::View* GetOsgView() override { return nullptr; }
  void AddObserverCamera(osg::Camera*) override {}
  void RemoveObserverCamera(osg::Camera*) override {}
  void FillContextMenu(kt::ui::Menu& menu, const kt::ui::Point& point) override {
    menu.AppendItem(4711, "Item");
    menu_point = point;
  }
  kt::ui::Handle GetWindowHandle() override { return window.GetHandle(); }
  kt::ui::Point menu_point;
  kt::ui::Window window;
};

// Records what the window passes on and takes only 'K', so a test can tell a key that was taken
// from one that was merely offered.
class HostKeys : public scenorama::render::testing::HostStub {
 public:
  void RunChildFrameCommand(std::uint32_t id) override { commands.push_back(id); }
  bool TranslateHostKey(std::uint32_t vk, std::uint32_t modifiers, IUnknown* context) override {
    keys.push_back(vk);
    last_modifiers = modifiers;
    had_context = context != nullptr;
    return vk == 'K';
  }
  std::vector<std::uint32_t> commands;
  std::vector<std::uint32_t> keys;
  std::uint32_t last_modifiers = 0;
  bool had_context = false;
};

TEST_F(FullscreenStateTest, WindowInputReachesTheViewTheKeyboardManagerAndTheMenu) {
  HostKeys host;
  scenorama::render::ScopedRenderHost scoped_host(host);
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scoped_responder(responder);
  auto& state = scenorama::render::GetFullscreenState();
  // The window's events go to this view's queue, so it has to exist before the first message is
  // sent.
  state.fullscreen_view = new osgViewer::View;
  osg::ref_ptr<osg::Camera> slave = new osg::Camera;
  // The viewport height is what turns the window's y, counted from the top, into the event's y,
  // counted from the bottom.
  slave->setViewport(0, 0, 800, 600);
  SourceStub source;
  source.window.Create("Static", "", 0, {0, 0, 10, 10}, 0);
  VhCOsgFullscreenWindow window;
  window.SetSlaveCamera(slave.get());
  window.SetSourceView(&source);
  // The rectangle is left, top, right, bottom: 800 x 600 at (100, 50), the same size as the
  // slave's viewport.
  ASSERT_TRUE(window.Create("KinetraFullscreenWindowClass", "", kt::ui::WS_POPUP,
                            {100, 50, 900, 650}, 0));
  using kt::ui::MakeLParam;
  window.SendMessage(kt::ui::WM_LBUTTONDOWN, 0, MakeLParam(10, 20));
  // The message carries no button flags, yet it must arrive as a drag, so the button held has to
  // be remembered from the press before it.
  window.SendMessage(kt::ui::WM_MOUSEMOVE, 0, MakeLParam(30, 40));
  window.SendMessage(kt::ui::WM_LBUTTONUP, 0, MakeLParam(30, 40));
  window.SendMessage(kt::ui::WM_KEYDOWN, kt::ui::VK_TAB, 0);
  window.SendMessage(kt::ui::WM_KEYDOWN, 'A', 0);  // no event
  osgGA::EventQueue::Events queued;
  state.fullscreen_view->getEventQueue()->takeEvents(queued);
  const std::vector<osg::ref_ptr<osgGA::Event>> events(queued.begin(), queued.end());
  // Five messages give four events, as 'A' adds none. An ASSERT, because the checks below index
  // the list.
  ASSERT_EQ(events.size(), 4u);
  auto ea = [&](std::size_t i) { return events[i]->asGUIEventAdapter(); };
  using Ev = osgGA::GUIEventAdapter;
  EXPECT_EQ(ea(0)->getEventType(), Ev::PUSH);
  EXPECT_EQ(ea(0)->getButton(), Ev::LEFT_MOUSE_BUTTON);
  EXPECT_EQ(ea(0)->getY(), 580.0f);  // 600 - 20: counted from the bottom
  EXPECT_EQ(ea(1)->getEventType(), Ev::DRAG);
  EXPECT_EQ(ea(2)->getEventType(), Ev::RELEASE);
  EXPECT_EQ(ea(3)->getEventType(), Ev::KEYDOWN);
  EXPECT_EQ(ea(3)->getKey(), Ev::KEY_Tab);

  // Escape leaves the mode through the views' toggle command; other keys go to the keyboard
  // manager, which may take them.
  kt::ui::Message escape{window.GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE, 0};
  EXPECT_TRUE(window.PreTranslateMessage(escape));
  EXPECT_EQ(host.commands, std::vector<std::uint32_t>{ids::cmd::kFullScreenExtended});
  kt::ui::Message taken{window.GetHandle(), kt::ui::WM_KEYDOWN, 'K', 0};
  EXPECT_TRUE(window.PreTranslateMessage(taken));
  // The host is offered system keys too. It refuses 'L', so the result is false and the message is
  // left for normal handling.
  kt::ui::Message other{window.GetHandle(), kt::ui::WM_SYSKEYDOWN, 'L', 0};
  EXPECT_FALSE(window.PreTranslateMessage(other));
  // Escape is not in this list: the window handles it before the host is asked.
  EXPECT_EQ(host.keys, (std::vector<std::uint32_t>{'K', 'L'}));
  EXPECT_TRUE(host.had_context);

  // A keyboard right click opens the context menu at the window centre; the choice goes to the
  // source view's window.
  responder.QueuePopupChoice(4711);
  window.SendMessage(kt::ui::WM_RBUTTONDOWN, 0, MakeLParam(-1, -1));
  window.SendMessage(kt::ui::WM_RBUTTONUP, 0, MakeLParam(-1, -1));
  // The point is in screen coordinates: half of 800 x 600 added to the window's corner gives (500,
  // 350).
  EXPECT_EQ(source.menu_point.x, 100 + 400);
  EXPECT_EQ(source.menu_point.y, 50 + 300);
  ASSERT_EQ(responder.popup_requests.size(), 1u);
  window.DestroyWindow();
}

}  // namespace
