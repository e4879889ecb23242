/*
 * The tests check how a 3D view turns its size, input and stored attributes into camera settings,
 * viewer events and redraw requests. The projection tests call the view class directly, while the
 * fixture-based ones open a scene window and address its panes as View(1) to View(4). Input goes
 * in as window messages and comes out through the OSG event queue, which TakeEvents drains, so a
 * test empties the queue before the step it measures. Tests of input and layout also run the timer
 * after opening the window; tests of stored attributes only open it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <osgGA/EventQueue>

#include "kt/com/variant.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/shell/document.h"
#include "test_support.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {
namespace {

using Event = osgGA::GUIEventAdapter;

// The expected values follow fovy = 2 * angle * shorter side / longer side, a plain scaling of
// degrees without a tangent. For 800 x 600 at 40 that is 80 * 600 / 800 = 60, and swapping the
// sides gives the same 60. A square pane gets the full doubled angle, 80.
TEST(Projection, FovyFollowsTheLongerSide) {
  struct Case {
    int w, h;
    float angle;
    double fovy;
  };
  const Case cases[] = {{800, 600, 40, 60}, {600, 800, 40, 60}, {400, 400, 40, 80},
                        {1600, 400, 30, 15}, {200, 800, 45, 22.5}};
  for (const Case& c : cases) {
    double fovy = 0, aspect = 0;
    ASSERT_TRUE(VhCBase3DView::ComputeFovy(c.w, c.h, c.angle, fovy, aspect));
    EXPECT_NEAR(fovy, c.fovy, 1e-9) << c.w << "x" << c.h;
  }
  double fovy = 0, aspect = 0;
  // A side of zero has no usable aspect ratio, so the function reports failure and the caller must
  // keep its old projection.
  EXPECT_FALSE(VhCBase3DView::ComputeFovy(0, 600, 40, fovy, aspect));
}

// Opens the rectangle overload to the tests. The using declaration is needed because the override
// below would otherwise hide that overload by name, and the override is empty so that only the
// test decides the viewport.
class Base3DView : public VhCBase3DView {
 public:
  using VhCBase3DView::SetViewportRect;
  void SetViewportRect() override {}
};

TEST(Projection, TheCameraGetsTheRuleAndTheResizePolicy) {
  Base3DView view;
  view.SetRenderView(scenorama::render::testing::MakeStubView(10, 10).get());
  view.SetViewportRect(kt::ui::Rect::FromSize(0, 0, 600, 800));
  double fovy = 0, aspect = 0, near = 0, far = 0;
  osg::Camera* camera = view.GetRenderView()->getCamera();
  ASSERT_TRUE(camera->getProjectionMatrixAsPerspective(fovy, aspect, near, far));
  // No angle was set, so the default of 40 applies: 80 * 600 / 800 = 60. The aspect is width over
  // height, 0.75, and the near plane is the default front clip plane.
  EXPECT_NEAR(fovy, 60, 1e-6);
  EXPECT_NEAR(aspect, 0.75, 1e-6);
  EXPECT_NEAR(near, 0.015, 1e-6);
  // The policy names the shorter side: HORIZONTAL for 600 x 800, and VERTICAL once the pane is 800
  // x 600. It has to be set again whenever the shape changes.
  EXPECT_EQ(camera->getProjectionResizePolicy(), osg::Camera::HORIZONTAL);
  EXPECT_EQ(camera->getViewport()->width(), 600);
  view.SetViewportRect(kt::ui::Rect::FromSize(0, 0, 800, 600));
  EXPECT_EQ(camera->getProjectionResizePolicy(), osg::Camera::VERTICAL);
  // An empty pane: a 0 x 0 viewport, the projection stays.
  view.SetViewportRect(kt::ui::Rect{});
  EXPECT_EQ(camera->getViewport()->width(), 0);
}

TEST(Projection, BadAnglesAndPlanesKeepTheOldValues) {
  Base3DView view;
  // Valid angles lie strictly between 0 and 180. NaN is in the list because every ordered
  // comparison with it is false, so a check that only looks for values that are too small or too
  // large would let it through.
  for (float angle : {0.0f, -5.0f, 180.0f, 200.0f, NAN}) {
    EXPECT_FALSE(view.SetViewAngle(angle)) << angle;
    EXPECT_EQ(view.GetViewAngle(), 40.0f);
  }
  // A front plane must be positive and stay in front of the back plane; 20000 fails only because
  // the default back plane is at 10000.
  for (float plane : {0.0f, -1.0f, NAN, 20000.0f}) {
    EXPECT_FALSE(view.SetFrontClipPlane(plane)) << plane;
    EXPECT_EQ(view.GetFrontClipPlane(), 0.015f);
  }
  // The mirror rule: 0.01 is positive but lies in front of the default front plane at 0.015, and
  // infinity is refused as well.
  for (float plane : {0.0f, 0.01f, NAN, INFINITY}) {
    EXPECT_FALSE(view.SetBackClipPlane(plane)) << plane;
    EXPECT_EQ(view.GetBackClipPlane(), 10000.0f);
  }
  EXPECT_TRUE(view.SetBackClipPlane(500.0f));
  EXPECT_TRUE(view.SetViewAngle(90.0f));
}

TEST_F(ViewsTest, AZeroHeightPaneLeavesTheViewerAndReturns) {
  OpenWindow();
  RunTimer();
  ASSERT_TRUE(View(1)->IsInViewer());
  // The new row height and the recalculation together squeeze the pane to nothing, which takes its
  // view out of the viewer.
  Splitter()->SetRowInfo(0, 0, 100);
  Splitter()->RecalcLayout();
  EXPECT_FALSE(View(1)->IsInViewer());
  EXPECT_EQ(View(1)->GetRenderView()->getCamera()->getViewport()->height(), 0);
  Splitter()->ApplyProportions(0.5, 0.5);
  EXPECT_TRUE(View(1)->IsInViewer());
  // On return the view's own height must match the pane again, because the y flip of mouse input
  // depends on it.
  EXPECT_EQ(View(1)->GetHeight(), View(1)->GetPaneRect().Height());
}

// Empties the view's queue and returns its GUI events in order. Other kinds of event give null
// from asGUIEventAdapter and are dropped. The returned ref_ptrs keep the events alive after the
// local list is gone.
std::vector<osg::ref_ptr<Event>> TakeEvents(VhCScenoramaView* view) {
  osgGA::EventQueue::Events events;
  view->GetRenderView()->getEventQueue()->takeEvents(events);
  std::vector<osg::ref_ptr<Event>> out;
  for (auto& event : events) {
    if (Event* e = event->asGUIEventAdapter()) out.push_back(e);
  }
  return out;
}

TEST_F(ViewsTest, MouseInputBecomesEventsWithYFlipped) {
  OpenWindow();
  RunTimer();
  VhCScenoramaView* view = View(2);
  TakeEvents(view);
  const int h = view->GetHeight();
  kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_LBUTTONDOWN, {10, 20});
  // The press alone makes the view the active one, before any release.
  EXPECT_EQ(Scene()->GetActiveView(), view);
  kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_MOUSEMOVE, {15, 30});
  kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_LBUTTONUP, {15, 30});
  kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_MOUSEMOVE, {16, 31});
  const auto events = TakeEvents(view);
  ASSERT_EQ(events.size(), 4u);
  // The same WM_MOUSEMOVE becomes DRAG while the button is held and MOVE after the release.
  const Event::EventType types[] = {Event::PUSH, Event::DRAG, Event::RELEASE, Event::MOVE};
  // These are window coordinates, counted from the top. OSG gets them counted from the bottom: in
  // a view 300 high, y = 20 arrives as 280.
  const float ys[] = {20, 30, 30, 31};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i]->getEventType(), types[i]) << i;
    EXPECT_FLOAT_EQ(events[i]->getY(), static_cast<float>(h) - ys[i]) << i;
    EXPECT_EQ(events[i]->getMouseYOrientation(), Event::Y_INCREASING_UPWARDS) << i;
    // The button field still says left on the MOVE after the release, so it can't tell whether a
    // button is down; the event type does.
    EXPECT_EQ(events[i]->getButton(), Event::LEFT_MOUSE_BUTTON);
  }
  // A drag ended outside the view: the mouse leaves, the view releases the button.
  kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_LBUTTONDOWN, {10, 20});
  // Removes the PUSH so that the count below covers only what the mouse leaving adds.
  TakeEvents(view);
  view->SendMessage(kt::ui::WM_MOUSELEAVE);
  auto left = TakeEvents(view);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->getEventType(), Event::RELEASE);
  // Moving on in another view releases the current view's drag first.
  kt::ui::SimulateMouse(View(3)->GetHandle(), kt::ui::WM_MOUSEMOVE, {5, 5});
  // No new press came in between: the current view gets a RELEASE here although the leave already
  // gave it one.
  left = TakeEvents(view);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->getEventType(), Event::RELEASE);
}

TEST_F(ViewsTest, TheWheelBecomesAScrollEvent) {
  OpenWindow();
  RunTimer();
  VhCScenoramaView* view = View(1);
  TakeEvents(view);
  // The sign picks the direction and the size doesn't multiply events: -240, two notches, still
  // gives one SCROLL_DOWN.
  for (const auto& [delta, motion] : {std::pair<int, Event::ScrollingMotion>{120, Event::SCROLL_UP},
                                      {-240, Event::SCROLL_DOWN}}) {
    // The wheel delta travels in the high word of the first parameter. A negative delta is cut to
    // 16 bits there (-240 becomes 0xFF10) and has to be read back as signed.
    view->SendMessage(kt::ui::WM_MOUSEWHEEL, kt::ui::MakeLParam(0, delta),
                      kt::ui::MakeLParam(5, 5));
    const auto events = TakeEvents(view);
    ASSERT_EQ(events.size(), 1u) << delta;
    EXPECT_EQ(events[0]->getEventType(), Event::SCROLL);
    EXPECT_EQ(events[0]->getScrollingMotion(), motion);
  }
}

// A still scene draws only what changed: input that moves the camera, a new size and a lost
// picture ask for a frame at once; a plain move of the mouse does not.
TEST_F(ViewsTest, InputThatMovesTheCameraAndALostPictureAskForAFrame) {
  OpenWindow();
  RunTimer();
  VhCScenoramaView* view = View(2);
  struct Case {
    const char* what;
    std::function<void()> send;
    bool frame;
  };
  // The order matters, since the cases run as one sequence on the same view: the mouse move after
  // "press" is a drag and asks for a frame, while the one after "release" does not.
  const Case cases[] = {
      {"press",
       [&] {
         kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_LBUTTONDOWN, {10, 20});
       },
       true},
      {"drag",
       [&] {
         kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_MOUSEMOVE, {12, 25});
       },
       true},
      {"release",
       [&] {
         kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_LBUTTONUP, {12, 25});
       },
       true},
      {"move",
       [&] {
         kt::ui::SimulateMouse(view->GetHandle(), kt::ui::WM_MOUSEMOVE, {14, 26});
       },
       false},
      {"wheel", [&] { view->SendMessage(kt::ui::WM_MOUSEWHEEL, kt::ui::MakeLParam(0, 120)); },
       true},
      {"tab", [&] { view->SendMessage(kt::ui::WM_KEYDOWN, kt::ui::VK_TAB); }, true},
      {"other key", [&] { view->SendMessage(kt::ui::WM_KEYDOWN, 'A'); }, false},
      {"paint", [&] { view->SendMessage(kt::ui::WM_PAINT); }, true},
      {"size", [&] { Splitter()->ApplyProportions(0.4, 0.6); }, true},
  };
  for (const Case& c : cases) {
    // Serves the request left by the previous case, so that a flag seen after the send belongs to
    // this case alone.
    App().RedrawIfRequested();
    ASSERT_FALSE(App().IsRedrawRequested()) << c.what;
    c.send();
    EXPECT_EQ(App().IsRedrawRequested(), c.frame) << c.what;
  }
}

TEST_F(ViewsTest, OnlyTabAndShiftBecomeKeyEvents) {
  OpenWindow();
  RunTimer();
  VhCScenoramaView* view = View(1);
  TakeEvents(view);
  // A key of 0 means that the virtual key must produce no event at all.
  struct Case {
    std::uint32_t vk;
    int key;
  };
  // VK_SHIFT doesn't say which side was pressed and is reported as the left key; only VK_RSHIFT
  // gives the right one.
  const Case cases[] = {{kt::ui::VK_TAB, Event::KEY_Tab},      {kt::ui::VK_SHIFT, Event::KEY_Shift_L},
                        {kt::ui::VK_LSHIFT, Event::KEY_Shift_L}, {kt::ui::VK_RSHIFT, Event::KEY_Shift_R},
                        {'A', 0},                                 {kt::ui::VK_F1, 0}};
  for (const Case& c : cases) {
    view->SendMessage(kt::ui::WM_KEYDOWN, c.vk);
    view->SendMessage(kt::ui::WM_KEYUP, c.vk);
    const auto events = TakeEvents(view);
    if (c.key == 0) {
      EXPECT_TRUE(events.empty()) << c.vk;
      continue;
    }
    ASSERT_EQ(events.size(), 2u) << c.vk;
    EXPECT_EQ(events[0]->getEventType(), Event::KEYDOWN);
    EXPECT_EQ(events[1]->getEventType(), Event::KEYUP);
    EXPECT_EQ(events[0]->getKey(), c.key);
  }
}

TEST_F(ViewsTest, MouseInputOnAnEmptyPaneIsReported) {
  OpenWindow();
  RunTimer();
  // The active view is chosen before the change to a single pane, which leaves pane 4 hidden and
  // empty.
  View(1)->ActivateView(true);
  Frame()->SetSingleView();
  VhCScenoramaView* hidden = View(4);
  TakeEvents(hidden);
  // The answer is queued first because the message box comes up inside the SendMessage call below.
  responder_.QueueMessageBoxAnswer(kt::ui::IDOK);
  hidden->SendMessage(kt::ui::WM_MOUSEMOVE, 0, kt::ui::MakeLParam(3, 3));
  ASSERT_FALSE(responder_.message_boxes.empty());
  EXPECT_EQ(responder_.message_boxes.back().text,
            "argl. mouse input on empty viewport -> removed view");
  // The input is reported and then dropped: nothing reaches the hidden view's queue.
  EXPECT_TRUE(TakeEvents(hidden).empty());
}

TEST_F(ViewsTest, ADoubleClickOnEmptySpaceShowsOnePane) {
  OpenWindow();
  RunTimer();
  kt::ui::SimulateMouse(View(3)->GetHandle(), kt::ui::WM_LBUTTONDOWN, {30, 30});
  kt::ui::SimulateMouse(View(3)->GetHandle(), kt::ui::WM_LBUTTONUP, {30, 30});
  kt::ui::SimulateMouse(View(3)->GetHandle(), kt::ui::WM_LBUTTONDBLCLK, {30, 30});
  EXPECT_EQ(Splitter()->GetLayoutKind(), 0);
  EXPECT_EQ(VisiblePanes(), (std::vector<int>{3}));
  // Reads the queue's current state, which holds the type of the latest event without draining the
  // queue.
  EXPECT_EQ(View(3)->GetRenderView()->getEventQueue()->getCurrentEventState()->getEventType(),
            Event::DOUBLECLICK);
}

TEST_F(ViewsTest, LegacyViewSections) {
  OpenWindow();
  const std::string path = WriteFile(
      "legacy.esd",
      "[Scene Settings]\nVERSION=1\nName=Ignored\n"
      "[3DVIEW_1]\nName=Front\nViewAngle=0.6981317\nFrontClippingPlane=0.5\n"
      "BackClippingPlane=900\nTrack=2\n"
      "[3DVIEW_2]\nName=Side\nViewAngle=7\nBackClippingPlane=0.01\n");
  VhCIniAccessObject ini;
  ASSERT_EQ(ini.Open(path, 1), S_OK);
  VhCScenoramaView* view = View(1);
  // The general settings section is not a view section: the import returns -1 and its Name entry
  // leaves the view's name alone.
  EXPECT_EQ(view->ImportLegacySettings(&ini, "Scene Settings"), -1);
  EXPECT_EQ(view->GetName(), "Top Left");
  view->ImportLegacySettings(&ini, "3DVIEW_1");
  EXPECT_EQ(view->GetName(), "Front");
  // The file stores radians and the view uses degrees: 0.6981317 * 180 / pi is about 40.
  EXPECT_NEAR(view->GetViewAngle(), 40.0f, 1e-4);
  EXPECT_FLOAT_EQ(view->GetFrontClipPlane(), 0.5f);
  EXPECT_FLOAT_EQ(view->GetBackClipPlane(), 900.0f);
  EXPECT_EQ(view->GetTrackIndex(), 2);
  IModelObject* stored = view->GetModelObject();
  // An import also writes its values to the stored model object, with the angle already in
  // degrees, so view and model agree afterwards.
  EXPECT_EQ(scenorama::access::GetAttributeValue(stored, "name").ToString(), "Front");
  EXPECT_NEAR(scenorama::access::GetAttributeValue(stored, "view_angle").ToDouble(), 40.0, 1e-4);
  EXPECT_EQ(scenorama::access::GetAttributeValue(stored, "track").ToInt32(), 2);
  EXPECT_EQ(scenorama::access::GetAttributeValue(stored, "internal_id").ToString(),
            view->GetInternalId());
  // A section without "Track" gives -1; a view angle of 7 radians and a back plane in front of
  // the front plane are refused.
  View(2)->ImportLegacySettings(&ini, "3DVIEW_2");
  EXPECT_EQ(View(2)->GetTrackIndex(), -1);
  // 7 radians is about 401 degrees, beyond the limit of 180; the back plane of 0.01 lies before
  // the default front plane of 0.015. Each refused value leaves the default in place.
  EXPECT_EQ(View(2)->GetViewAngle(), 40.0f);
  EXPECT_EQ(View(2)->GetBackClipPlane(), 10000.0f);
  // Importing doesn't mark the document as modified, unlike setting an attribute on the model
  // object directly.
  EXPECT_FALSE(App().GetSceneDocument()->IsModified());
  ini.Close();
}

TEST_F(ViewsTest, ModelChangesApplyAndEchoesEnd) {
  OpenWindow();
  VhCScenoramaView* view = View(2);
  IModelObject* stored = view->GetModelObject();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(scenorama::access::GetAttributeValue(stored, "view_pos").ToInt32(), 2);
  EXPECT_EQ(scenorama::access::GetAttributeValue(stored, "name").ToString(), "Top Right");
  // The change reaches the view within this call, so the new name can be read on the next line.
  scenorama::access::SetAttributeValue(stored, "name", kt::com::Variant("Chase"));
  EXPECT_EQ(view->GetName(), "Chase");
  scenorama::access::SetAttributeValue(stored, "view_angle", kt::com::Variant(30.0f));
  EXPECT_EQ(view->GetViewAngle(), 30.0f);
  // The view checks values from the model by the same limits as its setters: 250 is refused and
  // the 30 set before stays.
  scenorama::access::SetAttributeValue(stored, "view_angle", kt::com::Variant(250.0f));
  EXPECT_EQ(view->GetViewAngle(), 30.0f);
  scenorama::access::SetAttributeValue(stored, "back_clip_plane", kt::com::Variant(-4.0f));
  EXPECT_EQ(view->GetBackClipPlane(), 10000.0f);
  // Attributes the handlers write back themselves end after one round.
  scenorama::access::SetAttributeValue(stored, "view_pos", kt::com::Variant::Int(2));
  scenorama::access::SetAttributeValue(stored, "track", kt::com::Variant::Int(-1));
  scenorama::access::SetAttributeValue(stored, "observer", kt::com::Variant("Nobody"));
  EXPECT_EQ(view->GetViewPosition(), 2);
  // Compares the view with the stored value instead of a fixed number, because a handler may write
  // the attribute back.
  EXPECT_EQ(view->GetTrackIndex(), scenorama::access::GetAttributeValue(stored, "track").ToInt32());
  EXPECT_TRUE(App().GetSceneDocument()->IsModified());
}

TEST_F(ViewsTest, ChangeDataModelObjectRebindsTheView) {
  OpenWindow();
  VhCScenoramaView* view = View(1);
  // Kept before the switch, since the view reports "view-a" as its id afterwards.
  const std::string old_id = view->GetInternalId();
  kt::com::ComPtr<IModelObject> stored =
      scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 3));
  scenorama::access::SetAttributeValue(stored.Get(), "internal_id", kt::com::Variant("view-a"));
  scenorama::access::SetAttributeValue(stored.Get(), "name", kt::com::Variant("Stored"));
  scenorama::access::SetAttributeValue(stored.Get(), "view_angle", kt::com::Variant(50.0f));
  // The object has to be in the model under this id before the view can be pointed at it by id.
  scenorama::access::AddObject(Model(), "view-a", stored.Get());
  view->ApplyModelAttributes(stored.Get());
  view->ChangeDataModelObject("view-a");
  EXPECT_EQ(view->GetName(), "Stored");
  EXPECT_EQ(view->GetViewAngle(), 50.0f);
  EXPECT_EQ(view->GetInternalId(), "view-a");
  EXPECT_EQ(view->GetModelObject(), stored.Get());
  // Switching also removes the object the view used before, so no orphan stays in the model.
  EXPECT_FALSE(scenorama::access::GetObject(Model(), old_id));
  // A change made after the switch shows that the view now listens to the new object and did not
  // just copy its values once.
  scenorama::access::SetAttributeValue(stored.Get(), "view_angle", kt::com::Variant(20.0f));
  EXPECT_EQ(view->GetViewAngle(), 20.0f);
}

}  // namespace
}  // namespace scenorama::ui::testing
