// The scene window on a display: the X11 presenter shows the child frame, and input made with
// XTest reaches the pane views through the window layer's messages (the frame's key translation
// and the views' handlers), as the same input simulated on the window layer does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <osgGA/EventQueue>

#include "kt/com/object.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/ui/native.h"
#include "kt/ui/x11_presenter.h"
#include "views_fixture.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "kt/testing/x_input.h"

namespace scenorama::ui::testing {
namespace {

// An event of a view's queue as the test compares them: type, position and button mask.
using EventRow = std::tuple<int, int, int, unsigned int>;

class ViewsOnDisplay : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    ASSERT_TRUE(input_.Open());
    probe_ = input_.display();
    OpenWindow();
    RunTimer();
    std::string error;
    presenter_ = kt::ui::X11Presenter::Open("", &error);
    ASSERT_NE(presenter_, nullptr) << error;
    ASSERT_TRUE(presenter_->Present(Frame()->GetHandle()));
    native_ = static_cast<::Window>(presenter_->GetNativeWindow());
    ASSERT_TRUE(WaitFor([&] { return kt::testing::IsMapped(probe_, native_); }));
    for (int pane = 1; pane <= 4; ++pane) TakeEvents(pane);
  }
  void TearDown() override {
    presenter_.reset();
    ViewsTest::TearDown();
  }

  bool WaitFor(const std::function<bool()>& condition) { return input_.WaitFor(condition); }
  // A point of the pane (its client coordinates) in the frame's client area.
  kt::ui::Point InFrame(int pane, kt::ui::Point p) {
    const kt::ui::NativePlacement placement = kt::ui::FindNativePlacement(View(pane)->GetHandle());
    return {placement.client.left + p.x, placement.client.top + p.y};
  }
  void MoveTo(int pane, kt::ui::Point p) {
    const kt::ui::Point at = InFrame(pane, p);
    input_.MoveTo(native_, at.x, at.y);
  }
  void Button(unsigned int button, bool press) { input_.Button(button, press); }
  void Key(KeySym keysym, bool press) { input_.Key(keysym, press); }
  std::vector<EventRow> TakeEvents(int pane) {
    osgGA::EventQueue::Events events;
    View(pane)->GetRenderView()->getEventQueue()->takeEvents(events);
    std::vector<EventRow> rows;
    for (const auto& event : events) {
      const osgGA::GUIEventAdapter* e = event->asGUIEventAdapter();
      if (e == nullptr) continue;
      rows.emplace_back(static_cast<int>(e->getEventType()), static_cast<int>(e->getX()),
                        static_cast<int>(e->getY()), e->getButtonMask());
    }
    return rows;
  }
  // A keyboard manager that records the strokes offered to it, installed as the host's; and a
  // click into pane 1 that gives it the keyboard focus.
  kt::com::ComPtr<RecordingManager> RecordKeysInPaneOne() {
    auto manager = RecordingManager::Create();
    kt::kernel::SetHostKeyboardManager(
        kt::com::ComPtr<IUnknown>(static_cast<IWFAcceleratorTranslator*>(manager.Get())));
    MoveTo(1, {40, 40});
    Button(1, true);
    Button(1, false);
    return manager;
  }
  static std::vector<int> TypesOf(const std::vector<EventRow>& rows) {
    std::vector<int> types;
    for (const EventRow& row : rows) types.push_back(std::get<0>(row));
    return types;
  }

  std::unique_ptr<kt::ui::X11Presenter> presenter_;
  // The test's own connection for its input; each step polls the presenter and pumps the
  // window system.
  kt::testing::PresentedInput input_{[this] {
                                       presenter_->Poll();
                                       kt::ui::PumpMessages();
                                     },
                                     8};
  Display* probe_ = nullptr;
  ::Window native_ = 0;
};

using Event = osgGA::GUIEventAdapter;

TEST_F(ViewsOnDisplay, ALeftDragReachesTheViewUnderThePointerExactlyOnce) {
  MoveTo(2, {100, 100});
  Button(1, true);
  MoveTo(2, {120, 110});
  MoveTo(2, {140, 120});
  Button(1, false);
  const std::vector<EventRow> from_display = TakeEvents(2);
  EXPECT_EQ(TypesOf(from_display), (std::vector<int>{Event::MOVE, Event::PUSH, Event::DRAG,
                                                     Event::DRAG, Event::RELEASE}));
  EXPECT_EQ(Scene()->GetActiveView(), View(2)) << "the press made the view current";
  for (int pane : {3, 4}) EXPECT_TRUE(TakeEvents(pane).empty()) << pane;
  // Pane 1 was the current view: moving into pane 2 ended whatever it had (mouse leave).
  for (const EventRow& row : TakeEvents(1)) {
    EXPECT_EQ(std::get<0>(row), Event::RELEASE);
    EXPECT_EQ(std::get<3>(row), 0u);
  }

  // The same drag through the window layer gives the same events: none arrives twice.
  const kt::ui::Handle view = View(2)->GetHandle();
  kt::ui::SimulateMouse(view, kt::ui::WM_MOUSEMOVE, {100, 100});
  kt::ui::SimulateMouse(view, kt::ui::WM_LBUTTONDOWN, {100, 100});
  kt::ui::SimulateMouse(view, kt::ui::WM_MOUSEMOVE, {120, 110});
  kt::ui::SimulateMouse(view, kt::ui::WM_MOUSEMOVE, {140, 120});
  kt::ui::SimulateMouse(view, kt::ui::WM_LBUTTONUP, {140, 120});
  EXPECT_EQ(TakeEvents(2), from_display);
}

TEST_F(ViewsOnDisplay, LeavingAViewWhileDraggingEndsTheDrag) {
  MoveTo(1, {100, 100});
  Button(1, true);
  MoveTo(1, {110, 100});
  MoveTo(2, {20, 100});
  const std::vector<EventRow> first = TakeEvents(1);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::get<0>(first.back()), Event::RELEASE);
  EXPECT_EQ(std::get<3>(first.back()), 0u) << "no button held after the leave";
  Button(1, false);
}

TEST_F(ViewsOnDisplay, ADoubleClickOnEmptySpaceShowsOnePane) {
  MoveTo(4, {50, 50});
  Button(1, true);
  Button(1, false);
  Button(1, true);
  Button(1, false);
  EXPECT_EQ(Splitter()->GetLayoutKind(), 0);
  EXPECT_EQ(VisiblePanes(), (std::vector<int>{4}));
}

TEST_F(ViewsOnDisplay, ARightClickMakesTheViewCurrentWithoutViewEvents) {
  // The right button gives no scene-graph event; the press activates the view (its context
  // menu follows as WM_CONTEXTMENU, see the presenter's tests).
  MoveTo(3, {60, 60});
  TakeEvents(3);
  Button(3, true);
  Button(3, false);
  EXPECT_EQ(Scene()->GetActiveView(), View(3));
  EXPECT_TRUE(TakeEvents(3).empty());
}

TEST_F(ViewsOnDisplay, CtrlShiftWithAKeyReachesTheKeyboardManagerWithMask0x0C) {
  const auto manager = RecordKeysInPaneOne();
  Key(XK_Control_L, true);
  Key(XK_Shift_L, true);
  Key(XK_t, true);
  Key(XK_t, false);
  Key(XK_Shift_L, false);
  Key(XK_Control_L, false);
  EXPECT_EQ(manager->strokes,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                {kt::ui::VK_CONTROL, 0x08}, {kt::ui::VK_SHIFT, 0x0C}, {'T', 0x0C}}));
}

TEST_F(ViewsOnDisplay, AQuickCtrlDigitChordKeepsItsCtrl) {
  const auto manager = RecordKeysInPaneOne();
  // Typed as fast as a user does: all four events are there before the first is handled.
  kt::testing::FakeKeysAtOnce(
      probe_, {{XK_Control_L, true}, {XK_1, true}, {XK_1, false}, {XK_Control_L, false}});
  ASSERT_TRUE(WaitFor([&] { return manager->strokes.size() >= 2; }));
  EXPECT_EQ(manager->strokes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                  {kt::ui::VK_CONTROL, 0x08}, {'1', 0x08}}));
}

// Input that moves the camera reaches the view and asks for a frame at once, also in a still
// scene (no data streams): a drag, a wheel turn; a lost picture (the pane's area exposed) too.
TEST_F(ViewsOnDisplay, ADragAWheelTurnAndAnExposureAskForAFrame) {
  MoveTo(2, {100, 100});
  App().RedrawIfRequested();
  ASSERT_FALSE(App().IsRedrawRequested());
  Button(1, true);
  MoveTo(2, {120, 110});
  EXPECT_TRUE(App().IsRedrawRequested()) << "drag";
  Button(1, false);
  TakeEvents(2);

  App().RedrawIfRequested();
  Button(4, true);
  Button(4, false);
  EXPECT_TRUE(App().IsRedrawRequested()) << "wheel";
  const std::vector<EventRow> wheel = TakeEvents(2);
  ASSERT_EQ(TypesOf(wheel), std::vector<int>{Event::SCROLL});

  // A window of the display over the scene window and gone again: the pane's area is exposed.
  App().RedrawIfRequested();
  kt::testing::RemoveCover(probe_, kt::testing::MapCover(probe_, 2000, 2000));
  EXPECT_TRUE(WaitFor([&] { return App().IsRedrawRequested(); })) << "uncovered";
}

}  // namespace
}  // namespace scenorama::ui::testing
