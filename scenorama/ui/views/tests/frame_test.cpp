#include <gtest/gtest.h>

#include "kt/com/object.h"
#include "kt/kernel/keyboard_manager.h"
#include "scenorama/render/display_screens.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/viewer.h"
#include "scenorama/shell/document.h"
#include "views_fixture.h"

namespace scenorama::ui::testing {
namespace {

// A keyboard manager that records the strokes and answers as told.
class RecordingManager final
    : public kt::com::Object<RecordingManager, IWFAcceleratorTranslator> {
 public:
  HRESULT TranslateKey(std::uint32_t key, std::uint32_t modifiers, IUnknown*) override {
    strokes.push_back({key, modifiers});
    return answer;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> strokes;
  HRESULT answer = S_FALSE;
};

TEST_F(ViewsTest, TheTimerBuildsTheRenderViewsAndEnablesRendering) {
  OpenWindow();
  EXPECT_FALSE(IsRenderingEnabled());
  for (int pane = 1; pane <= 4; ++pane) EXPECT_EQ(View(pane)->GetRenderView(), nullptr);
  // A timer message that is not the splitter's changes nothing.
  Splitter()->SendMessage(kt::ui::WM_TIMER, 7);
  EXPECT_EQ(View(1)->GetRenderView(), nullptr);
  Frame()->StartObserverAssignmentTimer();
  clock_.Advance(0.2);
  kt::ui::PumpMessages();
  // A second start while it is pending starts it again.
  Frame()->StartObserverAssignmentTimer();
  clock_.Advance(0.2);
  kt::ui::PumpMessages();
  EXPECT_EQ(View(1)->GetRenderView(), nullptr);
  clock_.Advance(0.1);
  kt::ui::PumpMessages();
  for (int pane = 1; pane <= 4; ++pane) {
    ASSERT_NE(View(pane)->GetRenderView(), nullptr) << pane;
    EXPECT_TRUE(View(pane)->IsInViewer()) << pane;
    EXPECT_EQ(View(pane)->GetRenderView()->getSceneData(), Scene()->GetRootNode());
  }
  EXPECT_TRUE(IsRenderingEnabled());
  EXPECT_EQ(shared_contexts_, 1);
  EXPECT_FALSE(Splitter()->IsObserverAssignmentPending());
  // The timer ran once.
  osgViewer::View* made = View(1)->GetRenderView();
  clock_.Advance(1.0);
  kt::ui::PumpMessages();
  EXPECT_EQ(View(1)->GetRenderView(), made);
}

TEST_F(ViewsTest, ASceneOpenedAsAFileRenders) {
  StartHost();
  ASSERT_EQ(App().OpenSceneDocument(DemoScene()), S_OK);
  frame_ = dynamic_cast<VhCChildFrame*>(App().GetActiveChildFrame());
  ASSERT_NE(frame_, nullptr);
  EXPECT_TRUE(Splitter()->IsObserverAssignmentPending());
  RunTimer();
  EXPECT_TRUE(IsRenderingEnabled());
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  // The render host answers with the current view and the four panes.
  EXPECT_EQ(App().GetCurrentSceneView(), View(1)->GetRenderView());
  EXPECT_EQ(App().GetPaneViews().size(), 4u);
  View(3)->ActivateView(true);
  EXPECT_EQ(App().GetCurrentSceneView(), View(3)->GetRenderView());
  EXPECT_EQ(GetCurrentSceneView(), View(3));
}

TEST_F(ViewsTest, KeysGoToTheHostKeyboardManagerFirst) {
  OpenWindow();
  RunTimer();
  auto manager = RecordingManager::Create();
  kt::kernel::SetHostKeyboardManager(
      kt::com::ComPtr<IUnknown>(static_cast<IWFAcceleratorTranslator*>(manager.Get())));
  VhCScenoramaView* view = View(4);
  osgGA::EventQueue* queue = view->GetRenderView()->getEventQueue();
  osgGA::EventQueue::Events events;
  queue->takeEvents(events);
  // Ctrl+Shift+Tab: the mask is 0x0C; the manager declines, the view gets the key.
  kt::ui::SetKeyDown(kt::ui::VK_CONTROL, true);
  kt::ui::SetKeyDown(kt::ui::VK_SHIFT, true);
  kt::ui::SimulateKey(view->GetHandle(), kt::ui::VK_TAB, true);
  kt::ui::SetKeyDown(kt::ui::VK_CONTROL, false);
  kt::ui::SetKeyDown(kt::ui::VK_SHIFT, false);
  ASSERT_EQ(manager->strokes.size(), 1u);
  EXPECT_EQ(manager->strokes[0], (std::pair<std::uint32_t, std::uint32_t>{kt::ui::VK_TAB, 0x0C}));
  events.clear();
  queue->takeEvents(events);
  EXPECT_EQ(events.size(), 1u);
  // S_OK: the stroke is consumed.
  manager->answer = S_OK;
  kt::ui::SimulateKey(view->GetHandle(), kt::ui::VK_TAB, true);
  events.clear();
  queue->takeEvents(events);
  EXPECT_TRUE(events.empty());
  // A failing manager: the key is translated as usual, nothing escapes the message pump.
  manager->answer = E_FAIL;
  EXPECT_NO_THROW(kt::ui::SimulateKey(view->GetHandle(), kt::ui::VK_TAB, true));
  events.clear();
  queue->takeEvents(events);
  EXPECT_EQ(events.size(), 1u);
  // Keys of other windows are not offered.
  kt::ui::SimulateKey(Frame()->GetHandle(), kt::ui::VK_TAB, true);
  EXPECT_EQ(manager->strokes.size(), 3u);
}

TEST_F(ViewsTest, TheHostKeyboardManagerPostsTheAcceleratorsCommand) {
  OpenWindow();
  kt::kernel::AddAccelerator('1', kKeyModifierControl, 38709);
  kt::ui::SetKeyDown(kt::ui::VK_CONTROL, true);
  kt::ui::SimulateKey(View(2)->GetHandle(), '1', true);
  kt::ui::SetKeyDown(kt::ui::VK_CONTROL, false);
  kt::ui::PumpMessages();
  EXPECT_EQ(Splitter()->GetLayoutKind(), 0);
  EXPECT_EQ(VisiblePanes(), (std::vector<int>{1}));
}

// A window that records the moves and sizes it is told about.
class ExternalWindow : public kt::ui::Window {
 public:
  kt::ui::LResult WindowProc(const kt::ui::Message& msg) override {
    if (msg.id == kt::ui::WM_MOVE || msg.id == kt::ui::WM_SIZE) received.push_back(msg);
    return kt::ui::Window::WindowProc(msg);
  }
  std::vector<kt::ui::Message> received;
};

TEST_F(ViewsTest, SceneEditingFollowsTheFramesMovesAndSizes) {
  OpenWindow();
  ExternalWindow external;
  ASSERT_TRUE(external.Create("External", "", 0, kt::ui::Rect::FromSize(0, 0, 10, 10), 0));
  external.received.clear();
  Frame()->SetFullscreenWindow(external.GetHandle());
  Frame()->MoveWindow(kt::ui::Rect::FromSize(10, 10, 800, 600));
  EXPECT_TRUE(external.received.empty());  // the flag is off
  Frame()->SetFullscreenActive(true);
  EXPECT_TRUE(App().IsSceneEditingActive());
  EXPECT_FALSE(Splitter()->IsWindowVisible());
  struct Case {
    int x, y;
  };
  for (const Case& c : {Case{100, 50}, Case{-20, 30}}) {
    external.received.clear();
    Frame()->MoveWindow(kt::ui::Rect::FromSize(c.x, c.y, 800, 600));
    ASSERT_EQ(external.received.size(), 1u);
    const kt::ui::LParam lparam = external.received[0].lparam;
    EXPECT_EQ(kt::ui::XOf(lparam), c.x);
    EXPECT_EQ(kt::ui::YOf(lparam), c.y);
    EXPECT_EQ(static_cast<std::uint64_t>(lparam) >> 32, 0u);
  }
  external.received.clear();
  Frame()->MoveWindow(kt::ui::Rect::FromSize(-20, 30, 640, 480));
  ASSERT_FALSE(external.received.empty());
  const kt::ui::Message& size = external.received.back();
  EXPECT_EQ(size.id, kt::ui::WM_SIZE);
  EXPECT_EQ(size.wparam, 2u);
  EXPECT_EQ(size.lparam, kt::ui::MakeLParam(640, 480));
  // Leaving scene editing shows the splitter again; closing the document clears the flag.
  Frame()->SetFullscreenActive(false);
  EXPECT_TRUE(Splitter()->IsWindowVisible());
  Frame()->SetFullscreenActive(true);
  App().CloseSceneDocuments();
  EXPECT_FALSE(App().IsSceneEditingActive());
}

TEST_F(ViewsTest, TheSceneEditorsWindowThroughTheFramesPort) {
  OpenWindow();
  ExternalWindow editor;
  ASSERT_TRUE(editor.Create("Editor", "", 0, kt::ui::Rect::FromSize(0, 0, 10, 10), 0));
  scenorama::shell::SceneChildFramePort* port = App().GetSceneChildFramePort();
  ASSERT_NE(port, nullptr);
  port->SetEditorWindow(editor.GetHandle());
  editor.received.clear();
  port->ShowEditorWindow(true);
  EXPECT_TRUE(App().IsSceneEditingActive());
  EXPECT_FALSE(Splitter()->IsWindowVisible());
  // Shown, the editor window learns the frame's client size at once.
  ASSERT_FALSE(editor.received.empty());
  const kt::ui::Rect client = Frame()->GetClientRect();
  EXPECT_EQ(editor.received.back().id, kt::ui::WM_SIZE);
  EXPECT_EQ(editor.received.back().lparam, kt::ui::MakeLParam(client.Width(), client.Height()));
  port->ShowEditorWindow(false);
  EXPECT_FALSE(App().IsSceneEditingActive());
  EXPECT_TRUE(Splitter()->IsWindowVisible());
}

TEST_F(ViewsTest, PlacementRoundTrip) {
  OpenWindow();
  View(1)->ActivateView(true);
  int width = 0, height = 0;
  Splitter()->ApplyProportions(0.25, 0.5);
  const kt::ui::Window::Placement placement = Frame()->GetPlacement(width, height);
  EXPECT_NEAR(width, 200, 2);
  EXPECT_NEAR(height, 300, 2);
  Splitter()->ApplyProportions(0.5, 0.5);
  Frame()->SetPlacement(placement, width, height);
  EXPECT_EQ(Splitter()->Column(0).current, width);
  EXPECT_EQ(Splitter()->Row(0).current, height);
  // Without a current view the pane size cannot be set.
  EXPECT_TRUE(Splitter()->SetActivePaneSize(300, 300));
}

TEST_F(ViewsTest, AllViewsTakeTheClearColourAndTheBackPlane) {
  OpenWindow();
  // Before the render views exist the values are kept, and the render views take them.
  Frame()->SetClearColorAllViews(10, 20, 30);
  Frame()->SetBackClipPlaneAllViews(2500.0f);
  RunTimer();
  for (int pane = 1; pane <= 4; ++pane) {
    osg::Camera* camera = View(pane)->GetRenderView()->getCamera();
    EXPECT_NEAR(camera->getClearColor().r(), 10.0 / 255.0, 1e-6);
    EXPECT_NEAR(camera->getClearColor().b(), 30.0 / 255.0, 1e-6);
    double fovy = 0, aspect = 0, near = 0, far = 0;
    camera->getProjectionMatrixAsPerspective(fovy, aspect, near, far);
    EXPECT_NEAR(far, 2500.0, 1e-3);
  }
}

}  // namespace
}  // namespace scenorama::ui::testing

namespace scenorama::ui::testing {
namespace {

TEST_F(ViewsTest, TheRenderHostAnswersFullScreenAndTheExportFromTheCurrentView) {
  OpenWindow();
  RunTimer();
  kt::render::RenderHost& host = kt::render::GetRenderHost();
  ASSERT_EQ(&host, static_cast<kt::render::RenderHost*>(&App()));
  EXPECT_EQ(host.GetSceneRootNode(), Scene()->GetRootNode());
  View(3)->ActivateView(true);
  kt::render::FullscreenSource* source = host.GetFullscreenSource();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetOsgView(), View(3)->GetRenderView());
  EXPECT_EQ(source->GetWindowHandle(), View(3)->GetHandle());
  const kt::render::RenderWindow* window = host.GetCurrentSceneWindow();
  ASSERT_NE(window, nullptr);
  const kt::ui::Rect client = View(3)->GetClientRect();
  EXPECT_EQ(window->GetClientRectOnScreen().width, client.Width());
  EXPECT_EQ(window->GetClientRectOnScreen().height, client.Height());
  // The same bridge while the view stays current.
  EXPECT_EQ(host.GetFullscreenSource(), source);
  View(1)->ActivateView(true);
  EXPECT_EQ(host.GetFullscreenSource()->GetOsgView(), View(1)->GetRenderView());
}

TEST_F(ViewsTest, FullScreenWithoutAScreenKeepsTheSceneWindow) {
  OpenWindow();
  RunTimer();
  Frame()->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
  kt::render::SetDisplayScreensForTesting(std::vector<kt::render::DisplayScreen>{});
  Frame()->SendMessage(kt::ui::WM_COMMAND, 38920);
  kt::render::SetDisplayScreensForTesting(std::nullopt);
  EXPECT_FALSE(kt::render::GetFullscreenState().active);
  EXPECT_TRUE(Frame()->IsWindowVisible());
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(IsRenderingEnabled()) << "rendering resumes";
  kt::ui::CmdUI toggle(38920);
  EXPECT_TRUE(toggle.DoUpdate(*Frame(), true));
  EXPECT_EQ(toggle.check, 0);
  kt::ui::CmdUI toolbar(38921);
  EXPECT_TRUE(toolbar.DoUpdate(*Frame(), true));
  EXPECT_EQ(toolbar.enabled, true);
}

TEST_F(ViewsTest, TheApplicationOffersFullScreenKeysToTheHostKeyboardManager) {
  OpenWindow();
  const kt::com::ComPtr<IKeyboardContext> keyboard_context = ::GetKeyboardContext();
  IUnknown* context = keyboard_context.Get();
  kt::kernel::AddAccelerator('1', kKeyModifierControl, 38709);
  EXPECT_FALSE(App().TranslateHostKey('1', 0, context));
  EXPECT_TRUE(App().TranslateHostKey('1', kKeyModifierControl, context));
  kt::ui::PumpMessages();
  EXPECT_EQ(Splitter()->GetLayoutKind(), 0) << "the accelerator's command ran";
  // A manager without the accelerator interface translates nothing; a failing one raises.
  kt::kernel::SetHostKeyboardManager(kt::com::ComPtr<IUnknown>(context));
  EXPECT_FALSE(App().TranslateHostKey('1', kKeyModifierControl, context));
  auto failing = RecordingManager::Create();
  failing->answer = E_FAIL;
  kt::kernel::SetHostKeyboardManager(
      kt::com::ComPtr<IUnknown>(static_cast<IWFAcceleratorTranslator*>(failing.Get())));
  EXPECT_THROW(App().TranslateHostKey('1', 0, context), kt::com::ComError);
}

}  // namespace
}  // namespace scenorama::ui::testing
