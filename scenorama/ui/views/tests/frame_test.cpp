#include <gtest/gtest.h>

#include "kt/com/object.h"
#include "kt/kernel/keyboard_manager.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/render/display_screens.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/viewer.h"
#include "scenorama/shell/document.h"
#include "views_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::ui::testing {
namespace {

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
  kt::kernel::AddAccelerator('1', kKeyModifierControl, ids::cmd::kOneView);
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

// The video export's pane sizes, with the lower right view current and the panes split unevenly:
// a size for the export, then the remembered sizes put back, leave every column and row as it
// was and the proportions (the position stored in the scene) untouched. The placement round trip
// the export used gave column 0's width to the current pane, which is in column 1 here.
TEST_F(ViewsTest, PaneSizesForAnExportArePutBackExactly) {
  OpenWindow();
  Splitter()->ApplyProportions(0.3, 0.6);
  View(4)->ActivateView(true);
  const auto sizes_now = [&] {
    return std::vector<int>{Splitter()->Column(0).current, Splitter()->Column(1).current,
                            Splitter()->Row(0).current, Splitter()->Row(1).current};
  };
  const std::vector<int> before = sizes_now();
  const std::vector<int> remembered = Frame()->GetPaneSizes();
  ASSERT_TRUE(Frame()->SetCurrentPaneSizeForAWhile(320, 240));
  EXPECT_EQ(Splitter()->Column(1).current, 320);
  EXPECT_EQ(Splitter()->Row(1).current, 240);
  double column0 = 0.0, row0 = 0.0;
  Splitter()->GetProportions(column0, row0);
  EXPECT_DOUBLE_EQ(column0, 0.3) << "the export's size is no new proportion";
  EXPECT_DOUBLE_EQ(row0, 0.6);
  Frame()->RestorePaneSizes(remembered);
  EXPECT_EQ(sizes_now(), before);
  Splitter()->GetProportions(column0, row0);
  EXPECT_DOUBLE_EQ(column0, 0.3);
  EXPECT_DOUBLE_EQ(row0, 0.6);
  // What the export did before: the current pane got column 0's width and row 0's height.
  int width = 0, height = 0;
  const kt::ui::Window::Placement placement = Frame()->GetPlacement(width, height);
  Frame()->SetPlacement(placement, width, height);
  EXPECT_NE(sizes_now(), before);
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
    // The fog's plane is shown, not stored: the view keeps its own.
    EXPECT_EQ(View(pane)->GetBackClipPlane(), 10000.0f);
    if (IModelObject* stored = View(pane)->GetModelObject()) {
      EXPECT_EQ(scenorama::access::GetAttributeValue(stored, "back_clip_plane").ToDouble(),
                10000.0);
    }
  }
  // Given back (the fog went off): each view shows its own plane again.
  Frame()->ReleaseBackClipPlaneAllViews();
  for (int pane = 1; pane <= 4; ++pane) {
    double fovy = 0, aspect = 0, near = 0, far = 0;
    View(pane)->GetRenderView()->getCamera()->getProjectionMatrixAsPerspective(fovy, aspect, near,
                                                                               far);
    EXPECT_NEAR(far, 10000.0, 1e-2);
  }
}

}  // namespace
}  // namespace scenorama::ui::testing

namespace scenorama::ui::testing {
namespace {

TEST_F(ViewsTest, TheRenderHostAnswersFullScreenAndTheExportFromTheCurrentView) {
  OpenWindow();
  RunTimer();
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  ASSERT_EQ(&host, static_cast<scenorama::render::RenderHost*>(&App()));
  EXPECT_EQ(host.GetSceneRootNode(), Scene()->GetRootNode());
  View(3)->ActivateView(true);
  scenorama::render::FullscreenSource* source = host.GetFullscreenSource();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetOsgView(), View(3)->GetRenderView());
  EXPECT_EQ(source->GetWindowHandle(), View(3)->GetHandle());
  const scenorama::render::RenderWindow* window = host.GetCurrentSceneWindow();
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
  scenorama::render::SetDisplayScreensForTesting(std::vector<scenorama::render::DisplayScreen>{});
  Frame()->SendMessage(kt::ui::WM_COMMAND, ids::cmd::kFullScreenExtended);
  scenorama::render::SetDisplayScreensForTesting(std::nullopt);
  EXPECT_FALSE(scenorama::render::GetFullscreenState().active);
  EXPECT_TRUE(Frame()->IsWindowVisible());
  EXPECT_EQ(PanesInViewer(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(IsRenderingEnabled()) << "rendering resumes";
  kt::ui::CmdUI toggle(ids::cmd::kFullScreenExtended);
  EXPECT_TRUE(toggle.DoUpdate(*Frame(), true));
  EXPECT_EQ(toggle.check, 0);
  kt::ui::CmdUI toolbar(ids::cmd::kFullScreenToolbar);
  EXPECT_TRUE(toolbar.DoUpdate(*Frame(), true));
  EXPECT_EQ(toolbar.enabled, true);
}

TEST_F(ViewsTest, TheApplicationOffersFullScreenKeysToTheHostKeyboardManager) {
  OpenWindow();
  const kt::com::ComPtr<IKeyboardContext> keyboard_context = ::GetKeyboardContext();
  IUnknown* context = keyboard_context.Get();
  kt::kernel::AddAccelerator('1', kKeyModifierControl, ids::cmd::kOneView);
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
