/*
 * Tests the window adapter that gives the renderer a pane's screen rectangle and title, and the
 * routing of window messages into a view's event queue. The windows belong to the toolkit's own
 * window system, which is reset around each test. For the input test, messages go in as a batch,
 * and the resulting events are taken from the queue and compared in the same order.
 */
#include "scenorama/render/ui_render_window.h"

#include <gtest/gtest.h>

#include "kt/base/clock.h"
#include "kt/ui/ui.h"
#include "kt/ui/window.h"
#include "test_support.h"

namespace {

class UiRenderWindowTest : public ::testing::Test {
 protected:
  // The window system is shared by the tests, so it is emptied before and after each one. The
  // destructor's body runs before the members are destroyed, so the fake clock is still in place
  // during the second reset.
  UiRenderWindowTest() : clock_scope_(clock_) { kt::ui::ResetWindowSystem(); }
  ~UiRenderWindowTest() override { kt::ui::ResetWindowSystem(); }
  kt::FakeClock clock_;
  kt::ScopedClock clock_scope_;
};

TEST_F(UiRenderWindowTest, ClientRectangleOnTheScreen) {
  kt::ui::Window frame;
  ASSERT_TRUE(frame.Create("Frame", "Kinetra", kt::ui::WS_OVERLAPPED | kt::ui::WS_VISIBLE,
                           kt::ui::Rect::FromSize(100, 50, 800, 600), 0));
  kt::ui::Window pane;
  ASSERT_TRUE(pane.Create("View", "Pane 1", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE,
                          kt::ui::Rect::FromSize(10, 20, 320, 240), frame.GetHandle()));
  scenorama::render::UiRenderWindow window(&pane);
  const scenorama::render::PixelRect rect = window.GetClientRectOnScreen();
  // The expected origin is asked of the pane, so the test does not depend on how a child at 10, 20
  // is placed inside a frame at 100, 50.
  const kt::ui::Point origin = pane.ClientToScreen(kt::ui::Point{0, 0});
  EXPECT_EQ(rect, (scenorama::render::PixelRect{origin.x, origin.y, 320, 240}));
  EXPECT_EQ(window.GetRenderWindowTitle(), "Pane 1");
  EXPECT_EQ(scenorama::render::UiRenderWindow(nullptr).GetClientRectOnScreen(),
            scenorama::render::PixelRect{});
}

TEST_F(UiRenderWindowTest, MessagesBecomeViewInput) {
  osg::ref_ptr<osgViewer::View> view = scenorama::render::testing::MakeStubView(320, 240);
  using kt::ui::Message;
  // Mouse positions are packed into lParam, and the wheel distance sits in the high word of
  // wParam, where -120 is one notch towards the user. The order matters: the move comes while the
  // left button is still down.
  const Message messages[] = {
      {0, kt::ui::WM_LBUTTONDOWN, kt::ui::MK_LBUTTON, kt::ui::MakeLParam(12, 34)},
      {0, kt::ui::WM_MOUSEMOVE, kt::ui::MK_LBUTTON, kt::ui::MakeLParam(15, 30)},
      {0, kt::ui::WM_RBUTTONUP, 0, kt::ui::MakeLParam(15, 30)},
      {0, kt::ui::WM_MOUSEWHEEL, kt::ui::MakeWParam(0, static_cast<std::uint32_t>(-120)), 0},
      {0, kt::ui::WM_KEYDOWN, 'W', 0},
      {0, kt::ui::WM_KEYUP, kt::ui::VK_LEFT, 0},
  };
  for (const Message& m : messages)
    EXPECT_TRUE(scenorama::render::RouteWindowMessage(view.get(), m));
  // Refused messages must not queue an event either, which the count of 6 below confirms. In the
  // last call the message is a good one and only the view is missing.
  EXPECT_FALSE(scenorama::render::RouteWindowMessage(view.get(), {0, kt::ui::WM_PAINT, 0, 0}));
  EXPECT_FALSE(scenorama::render::RouteWindowMessage(view.get(), {0, kt::ui::WM_KEYDOWN, 0xE5, 0}));
  EXPECT_FALSE(scenorama::render::RouteWindowMessage(nullptr, messages[0]));

  osgGA::EventQueue::Events events;
  view->getEventQueue()->takeEvents(events);
  ASSERT_EQ(events.size(), 6u);
  std::vector<const osgGA::GUIEventAdapter*> e;
  for (const auto& event : events) e.push_back(event->asGUIEventAdapter());
  using GEA = osgGA::GUIEventAdapter;
  EXPECT_EQ(e[0]->getEventType(), GEA::PUSH);
  EXPECT_EQ(e[0]->getButton(), GEA::LEFT_MOUSE_BUTTON);
  EXPECT_FLOAT_EQ(e[0]->getX(), 12.0f);
  // The y value arrives as sent, counted from the top; flipped in a view 240 high it would be near
  // 206.
  EXPECT_FLOAT_EQ(e[0]->getY(), 34.0f);
  EXPECT_EQ(e[1]->getEventType(), GEA::DRAG);
  EXPECT_EQ(e[2]->getEventType(), GEA::RELEASE);
  EXPECT_EQ(e[2]->getButton(), GEA::RIGHT_MOUSE_BUTTON);
  EXPECT_EQ(e[3]->getEventType(), GEA::SCROLL);
  EXPECT_EQ(e[3]->getScrollingMotion(), GEA::SCROLL_DOWN);
  EXPECT_EQ(e[4]->getEventType(), GEA::KEYDOWN);
  // The message carries the key's upper-case code; with no Shift pressed the event holds the
  // lower-case letter.
  EXPECT_EQ(e[4]->getKey(), 'w');
  EXPECT_EQ(e[5]->getEventType(), GEA::KEYUP);
  EXPECT_EQ(e[5]->getKey(), GEA::KEY_Left);
}

}  // namespace
