/*
 * Runs the frame window of an open scene document: a two-by-two splitter whose four views show the
 * same scene. OnCreateClient() builds the splitter, the views and their links in a fixed order,
 * and the other methods rely on that order. The document is looked up again at each use, and the
 * scene is reached through it, so both can be null at any time. Layout commands change the
 * splitter's layout kind, move the current view if its pane does not fit, and end in one shared
 * refresh. Sizes and moves go on to a full-screen editor window while one is active. Keys and
 * commands are offered to the host or the command handler before the base class sees them.
 */
#include "scenorama/ui/views/child_frame.h"

#include <algorithm>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/views/scene_view.h"

namespace ids = scenorama::ids;

namespace {

constexpr const char* kLogCategory = "views";

// The documents of the scene document template.
std::vector<VhCScenoramaDocument*> SceneDocuments() {
  return scenorama::routing::GetAppServices().GetSceneDocuments();
}

}  // namespace

// A null window gives handle 0, so a caller need not test its pointer first.
kt::ui::Handle GetSafeWindowHandle(const kt::ui::Window* window) {
  return window != nullptr ? window->GetHandle() : 0;
}

namespace scenorama::ui {
// The first value goes into the low word and the second into the high word, the layout WM_SIZE and
// WM_MOVE use for width and height or x and y.
kt::ui::LParam PackPoint(int low, int high) { return kt::ui::MakeLParam(low, high); }
}  // namespace scenorama::ui

// The splitter object exists from here on, but its window only after OnCreateClient(). Code that
// can run earlier or later therefore tests IsWindow() and not just the pointer.
VhCChildFrame::VhCChildFrame()
    : m_commands(this), m_splitter(std::make_unique<VhCSplitterEx>(this)) {
  // The document template's frames delete themselves when their window goes.
  SetAutoDelete(true);
}

// reset() empties the pointer before it deletes the splitter, so a GetView() call made while the
// splitter goes gets null instead of a half-destroyed object.
VhCChildFrame::~VhCChildFrame() { m_splitter.reset(); }

void VhCChildFrame::PostNcDestroy() {
  // The scene's link is cleared only if it still names this frame. A frame that has taken over the
  // scene in the meantime keeps its own handle there.
  if (VhCScene3D* scene = GetScene(); scene != nullptr && scene->GetChildFrame() == GetHandle()) {
    scene->SetChildFrame(0);
  }
  // Must stay the last statement: with auto delete on, this object may be gone after the base
  // call.
  kt::ui::FrameWindow::PostNcDestroy();
}

VhCScenoramaDocument* VhCChildFrame::GetDocument() const {
  // The stored pointer is compared with the template's documents and not followed until a match is
  // found. A closed document therefore gives null instead of an access to freed memory.
  if (m_document == nullptr) return nullptr;
  // The document counts only while the template still holds it.
  for (VhCScenoramaDocument* document : SceneDocuments()) {
    if (document == m_document) return m_document;
  }
  return nullptr;
}

// Inherits the check in GetDocument(), so ask for the scene at each use and test it for null
// rather than keeping the pointer.
VhCScene3D* VhCChildFrame::GetScene() const { return VhCScene3D::FromDocument(GetDocument()); }

// ---- Client area -----------------------------------------------------------------------------

bool VhCChildFrame::OnCreateClient() {
  // The document being opened is the newest of the template.
  const std::vector<VhCScenoramaDocument*> documents = SceneDocuments();
  // Chosen once, here; later documents do not change it. With no documents the frame is still
  // built, but GetDocument() and the work that depends on it find nothing.
  m_document = documents.empty() ? nullptr : documents.back();
  // 1. The splitter.
  if (!m_splitter->CreateStatic(GetHandle(), 2, 2, kt::ui::WS_CHILD | kt::ui::WS_VISIBLE,
                                kt::ui::AFX_IDW_PANE_FIRST)) {
    return false;
  }
  // 2. Rendering stays off until the splitter's timer built the render views.
  PauseRendering();
  // Runs after PauseRendering(), so the viewer is set up with rendering already off.
  InitViewer();
  // 3. The "Views" entry of the navigator, the parent of the panes' entries.
  m_windowsItem.InsertIntoTree();
  // 4. The panes, each half the client area.
  const kt::ui::Rect client = GetClientRect();
  // Integer halves: a client area of 801 by 600 gives panes of 400 by 300, and the layout pass at
  // the end settles the remainder.
  const kt::ui::Size half{client.Width() / 2, client.Height() / 2};
  // Panes count from 1, row by row: pane 2 lands in row 0, column 1 and pane 3 in row 1, column 0.
  // The tiling commands depend on this numbering.
  for (int pane = 1; pane <= 4; ++pane) {
    auto* view = new VhCScenoramaView;
    view->SetAutoDelete(true);
    // Comes before the view's window exists, because messages sent during creation already ask the
    // view for its scene, and it finds that through the frame.
    view->AttachToFrame(this);
    if (!m_splitter->CreateView((pane - 1) / 2, (pane - 1) % 2, view, "VhCScenoramaView",
                                half)) {
      // The splitter did not take this view, so it is deleted by hand. Returning false makes the
      // creation of the client area fail.
      delete view;
      return false;
    }
  }
  // 5. Names, positions and the free observers.
  for (int pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = GetView(pane);
    // The string ids of the four pane names must be consecutive: pane 1 uses kTopLeftPane itself,
    // pane 4 uses kTopLeftPane + 3.
    view->SetName(scenorama::access::ComponentString(ids::str::kTopLeftPane +
                                                     static_cast<std::uint32_t>(pane) - 1));
    view->SetViewPosition(pane);
    InsertViewItem(view);
  }
  AssignFreeObservers();
  // 6. Pane 1 is the current view.
  VhCScenoramaView* first = GetView(1);
  ActivateView(first);
  if (VhCScene3D* scene = GetScene()) {
    // From here on GetSceneChildFrame() can lead from the scene back to this frame. The scene
    // hooks that start from the scene do nothing while that link is missing.
    scene->SetChildFrame(GetHandle());
    scene->SetActiveView(first);
  }
  // 7. The panes take their sizes, then follow the frame's size proportionally.
  m_splitter->RecalcLayout();
  // Switched on last: OnSize() scales the panes only while this is set, so size messages sent
  // during creation do not distort panes that have no final size yet.
  m_splitter->SetProportionalResize(true);
  return true;
}

// Takes pane numbers 1 to 4. The result can be null, also while the frame is being destroyed, so
// callers test it.
VhCScenoramaView* VhCChildFrame::GetView(std::int32_t pane) const {
  return m_splitter ? m_splitter->GetView(pane) : nullptr;
}

// Keeps three places in step: the scene's mouse input, the scene's active view and the frame's own
// active view. Changing just one would leave the mouse steering one pane while commands go to
// another. Without a scene the frame's own part is still done.
void VhCChildFrame::ActivateView(VhCScenoramaView* view) {
  if (view == nullptr) return;
  if (VhCScene3D* scene = GetScene()) {
    scene->GetMouseInputManager()->SetActiveInput(view->GetMouseInput());
    scene->SetActiveView(view);
  }
  kt::ui::FrameWindow::SetActiveView(view);
  MarkObserverShown(view);
}

// ---- Layout commands -------------------------------------------------------------------------

void VhCChildFrame::MarkDocumentModified() {
  scenorama::scene::SetDocumentModified(GetDocument(), true);
}

// The shared end of the layout commands. The frame is laid out first because that gives the
// splitter its rectangle, and the splitter then divides it among the panes. The redraw request
// comes last, since a still scene draws no new frame by itself.
void VhCChildFrame::FinishLayoutCommand() {
  RecalcLayout();
  if (m_splitter->IsWindow()) m_splitter->RecalcLayout();
  RefreshMainViewSceneData(true);
  scenorama::scene::GetSceneHost().RequestRedraw();
}

namespace {
// Gives 0 without a scene or when the active view is not one of this type. The layout commands
// read 0 as "no current pane".
std::int32_t CurrentPane(VhCScene3D* scene) {
  auto* view = scene != nullptr ? dynamic_cast<VhCScenoramaView*>(scene->GetActiveView()) : nullptr;
  return view != nullptr ? view->GetViewPosition() : 0;
}
}  // namespace

void VhCChildFrame::SetSingleView() {
  // A single view needs a current pane to show. Without one, the layout kind and the modified mark
  // stay as they are and just the refresh runs.
  if (CurrentPane(GetScene()) != 0) {
    m_splitter->SetLayoutKind(0);
    MarkDocumentModified();
  }
  FinishLayoutCommand();
}

void VhCChildFrame::TileHorizontally() {
  m_splitter->SetLayoutKind(2);
  const std::int32_t pane = CurrentPane(GetScene());
  // Kind 2 goes with panes 1 and 3, the two that lie one above the other in column 0. If pane 4 is
  // current, pane 1 takes over; pane 3 stays current, and with no current pane nothing is
  // activated.
  if (pane != 0 && pane != 1 && pane != 3) ActivatePaneOne();
  MarkDocumentModified();
  FinishLayoutCommand();
}

void VhCChildFrame::TileVertically() {
  m_splitter->SetLayoutKind(1);
  const std::int32_t pane = CurrentPane(GetScene());
  // Kind 1 goes with panes 1 and 2, side by side in row 0. A current pane 3 or 4 hands over to
  // pane 1.
  if (pane != 0 && pane != 1 && pane != 2) ActivatePaneOne();
  MarkDocumentModified();
  FinishLayoutCommand();
}

void VhCChildFrame::ShowFourViews() {
  // Kind 3 has room for all panes, so the current view stays whichever it is.
  m_splitter->SetLayoutKind(3);
  MarkDocumentModified();
  FinishLayoutCommand();
}

void VhCChildFrame::ActivatePaneOne() {
  if (VhCScenoramaView* first = GetView(1)) first->ActivateView(true);
}

// ---- The four views --------------------------------------------------------------------------

void VhCChildFrame::SetClearColorAllViews(std::int32_t red, std::int32_t green,
                                          std::int32_t blue) {
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = GetView(pane)) view->SetClearColor(red, green, blue);
  }
}

void VhCChildFrame::SetBackClipPlaneAllViews(float distance) {
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = GetView(pane)) view->SetFogFarPlane(distance);
  }
}

void VhCChildFrame::ReleaseBackClipPlaneAllViews() {
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    // A distance of 0 is the value for "released", so SetBackClipPlaneAllViews(0) has the same
    // effect as this method.
    if (VhCScenoramaView* view = GetView(pane)) view->SetFogFarPlane(0.0f);
  }
}

// The result is 0 to 4. A null observer gives 0, so views without an observer are not counted as
// showing the same one.
std::int32_t VhCChildFrame::CountViewsShowingObserver(const VhC3DObserver* observer) const {
  std::int32_t count = 0;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = GetView(pane);
    if (view != nullptr && observer != nullptr && view->GetObserver() == observer) ++count;
  }
  return count;
}

// The observer is only compared, not followed. Each view is tested just before its own change, so
// reassigning one view does not affect the test of the next.
void VhCChildFrame::ReassignObserverByName(VhC3DObserver* observer, const std::string& name) {
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = GetView(pane);
    if (view != nullptr && observer != nullptr && view->GetObserver() == observer) {
      view->AssignObserverByName(name);
    }
  }
}

// ---- The shell's port ------------------------------------------------------------------------

void VhCChildFrame::StartObserverAssignmentTimer() { m_splitter->StartObserverAssignmentTimer(); }

kt::ui::Window::Placement VhCChildFrame::GetPlacement(int& width, int& height) const {
  // Both outputs are set before the splitter is asked, so a caller gets 0 by 0 without a splitter
  // window. Otherwise they hold the width of the first column and the height of the first row.
  width = 0;
  height = 0;
  if (m_splitter && m_splitter->IsWindow()) {
    width = m_splitter->Column(0).current;
    height = m_splitter->Row(0).current;
  }
  return GetWindowPlacement();
}

void VhCChildFrame::SetPlacement(const kt::ui::Window::Placement& placement, int width,
                                 int height) {
  // Goes first: placing the window can bring a WM_SIZE, and OnSize() would then rescale pane sizes
  // set before it.
  SetWindowPlacement(placement);
  if (m_splitter && m_splitter->IsWindow()) m_splitter->SetActivePaneSize(width, height);
}

std::vector<int> VhCChildFrame::GetPaneSizes() const {
  // Without a splitter window the list is empty.
  return m_splitter && m_splitter->IsWindow() ? m_splitter->GetPaneSizes() : std::vector<int>{};
}

bool VhCChildFrame::SetCurrentPaneSizeForAWhile(int width, int height) {
  return m_splitter && m_splitter->IsWindow() &&
         m_splitter->SetActivePaneSizeForAWhile(width, height);
}

void VhCChildFrame::RestorePaneSizes(const std::vector<int>& sizes) {
  if (m_splitter && m_splitter->IsWindow()) m_splitter->RestorePaneSizes(sizes);
}

void VhCChildFrame::ClearSceneEditingFlag() {
  // A shorter way out than SetFullscreenActive(false): the splitter comes back and the contexts
  // follow it, but the render views are not rebuilt. A second call does nothing.
  if (!m_fullscreenActive) return;
  m_fullscreenActive = false;
  if (m_splitter && m_splitter->IsWindow()) m_splitter->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
  FollowPaneVisibility();
}

scenorama::render::PaneView* VhCChildFrame::GetCurrentPaneView() {
  VhCScene3D* scene = GetScene();
  if (scene == nullptr) return nullptr;
  auto* current = dynamic_cast<VhCScenoramaView*>(scene->GetActiveView());
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    // The scene's active view counts only if it sits in one of this frame's panes; any other view
    // gives null.
    if (current != nullptr && GetView(pane) == current) return current;
  }
  return nullptr;
}

std::vector<scenorama::render::PaneView*> VhCChildFrame::GetPaneViews() {
  std::vector<scenorama::render::PaneView*> views;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = GetView(pane)) views.push_back(view);
  }
  return views;
}

// Makes a view's bridge on first request and returns the same one afterwards. The map owns the
// bridges, so a returned pointer must not be used after OnDestroy() has cleared the map.
VhCSceneViewBridge* VhCChildFrame::GetViewBridge(VhCScenoramaView* view) {
  if (view == nullptr) return nullptr;
  std::unique_ptr<VhCSceneViewBridge>& bridge = m_viewBridges[view];
  if (!bridge) bridge = std::make_unique<VhCSceneViewBridge>(view);
  return bridge.get();
}

const scenorama::render::RenderWindow* VhCChildFrame::GetCurrentRenderWindow() {
  auto* view = dynamic_cast<VhCScenoramaView*>(GetCurrentPaneView());
  // A render window needs an existing window, whereas GetFullscreenSource() below needs a render
  // view, which is made later. One can be null while the other is not.
  return view != nullptr && view->IsWindow() ? GetViewBridge(view) : nullptr;
}

scenorama::render::FullscreenSource* VhCChildFrame::GetFullscreenSource() {
  auto* view = dynamic_cast<VhCScenoramaView*>(GetCurrentPaneView());
  if (view == nullptr || view->GetRenderView() == nullptr) return nullptr;
  return GetViewBridge(view);
}

// The client area less the border on each side: 400 by 300 with a border of 2 gives 2, 2 to 398,
// 298. If the borders leave nothing, the result is a default rectangle and not one turned inside
// out.
kt::ui::Rect VhCChildFrame::GetSplitterInsideRect() const {
  if (!m_splitter || !m_splitter->IsWindow()) return {};
  const kt::ui::Rect client = m_splitter->GetClientRect();
  const kt::ui::Rect inside{
      client.left + m_splitter->BorderCx(), client.top + m_splitter->BorderCy(),
      client.right - m_splitter->BorderCx(), client.bottom - m_splitter->BorderCy()};
  return inside.IsEmpty() ? kt::ui::Rect{} : inside;
}

osg::Node* VhCChildFrame::GetSceneRootNode() {
  VhCScene3D* scene = GetScene();
  return scene != nullptr ? scene->GetRootNode() : nullptr;
}

// ---- Scene editing ---------------------------------------------------------------------------

void VhCChildFrame::FollowPaneVisibility() {
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = GetView(pane)) view->FollowContextVisibility();
  }
}

// Entering hides the splitter and stops there. Leaving also rebuilds the panes' render views, with
// drawing held off meanwhile.
void VhCChildFrame::SetFullscreenActive(bool active) {
  m_fullscreenActive = active;
  if (active) {
    if (m_splitter->IsWindow()) m_splitter->ShowWindow(kt::ui::SW_HIDE);
    // The panes' contexts go from the display with the splitter: the editor window does not
    // cover all of the frame.
    FollowPaneVisibility();
    return;
  }
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  // The idle sink goes and rendering pauses before the pane views are rebuilt, so no frame is
  // drawn from a view that is being replaced. Both are restored afterwards in reverse order.
  host.UnregisterIdleSink();
  PauseRendering();
  if (m_splitter->IsWindow()) m_splitter->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
  // The splitter is visible again by now, so the contexts are shown before the rebuild replaces
  // the render views.
  FollowPaneVisibility();
  RebuildPaneViews();
  ResumeRendering();
  host.RegisterIdleSink();
  RefreshMainViewSceneData(true);
}

void VhCChildFrame::ShowEditorWindow(bool show) {
  SetFullscreenActive(show);
  // The size is sent by hand because showing the editor does not resize the frame, so OnSize()
  // would not pass one on. The handle can outlive its window, hence the IsWindow() test.
  if (show && m_fullscreenWindow != 0 && kt::ui::IsWindow(m_fullscreenWindow)) {
    // The editor window takes the frame's client area at once.
    const kt::ui::Rect client = GetClientRect();
    kt::ui::SendMessage(m_fullscreenWindow, kt::ui::WM_SIZE, 0,
                        scenorama::ui::PackPoint(client.Width(), client.Height()));
  }
}

kt::ui::LResult VhCChildFrame::OnMove(const kt::ui::Message& msg) {
  // The editor window hears of moves only in full-screen mode and only while its handle names a
  // living window.
  if (m_fullscreenActive && m_fullscreenWindow != 0 && kt::ui::IsWindow(m_fullscreenWindow)) {
    kt::ui::SendMessage(m_fullscreenWindow, kt::ui::WM_MOVE, 0,
                        scenorama::ui::PackPoint(kt::ui::XOf(msg.lparam), kt::ui::YOf(msg.lparam)));
  }
  return Default();
}

kt::ui::LResult VhCChildFrame::OnSize(const kt::ui::Message& msg) {
  const int cx = static_cast<int>(kt::ui::LoWord(static_cast<kt::ui::WParam>(msg.lparam)));
  const int cy = static_cast<int>(kt::ui::HiWord(static_cast<kt::ui::WParam>(msg.lparam)));
  // Scaling comes before RecalcLayout(), which then lays out the panes with their new sizes.
  if (m_splitter && m_splitter->IsWindow() && m_splitter->IsProportionalResize()) {
    m_splitter->ResizeProportionally(cx, cy);
  }
  RecalcLayout();
  if (m_fullscreenActive && m_fullscreenWindow != 0 && kt::ui::IsWindow(m_fullscreenWindow)) {
    kt::ui::SendMessage(m_fullscreenWindow, kt::ui::WM_SIZE, 2,
                        scenorama::ui::PackPoint(cx, cy));
  }
  if (scenorama::render::OverlayPaintManager* paint =
          scenorama::render::GetRenderHost().GetScenePaintManager()) {
    paint->RefreshAll();
  }
  // The message ends here without Default(), as RecalcLayout() has already arranged the client
  // area.
  return 0;
}

kt::ui::LResult VhCChildFrame::OnDestroy(const kt::ui::Message&) {
  // The views go after the frame: their bridges go now (a full-screen mode showing one of them
  // ends while the view and its observer still exist).
  m_viewBridges.clear();
  return Default();
}

kt::ui::LResult VhCChildFrame::OnActivate(const kt::ui::Message&) {
  // Windows sends this message for activation and deactivation alike, and both set the frame.
  // After the document has closed, the handler keeps the frame it had.
  if (GetDocument() != nullptr) m_commands.SetFrame(this);
  return Default();
}

// ---- Keys ------------------------------------------------------------------------------------

std::uint32_t VhCChildFrame::CurrentModifierMask() {
  std::uint32_t mask = 0;
  // A key that is down sets the top bit of the returned short, which makes the value negative.
  // Shift and Control held together give both flags joined.
  if (kt::ui::GetAsyncKeyState(kt::ui::VK_SHIFT) < 0) mask |= kKeyModifierShift;
  if (kt::ui::GetAsyncKeyState(kt::ui::VK_CONTROL) < 0) mask |= kKeyModifierControl;
  if (kt::ui::GetAsyncKeyState(kt::ui::VK_MENU) < 0) mask |= kKeyModifierAlt;
  return mask;
}

// Returns true only when the host used the key. A missing application, manager or interface gives
// false, and so does a failing call, after a warning in the log.
bool VhCChildFrame::OfferKeyToHost(std::uint32_t virtual_key) {
  try {
    kt::kernel::VHCComponentBaseApp* app = scenorama::routing::GetAppServices().GetComponentApp();
    kt::com::ComPtr<IUnknown> manager =
        app != nullptr ? app->GetKeyboardManager() : kt::com::ComPtr<IUnknown>();
    kt::com::ComPtr<IWFAcceleratorTranslator> translator =
        manager.As<IWFAcceleratorTranslator>();
    if (!translator) return false;  // a manager without the interface is skipped
    const HRESULT hr =
        translator->TranslateKey(virtual_key, CurrentModifierMask(),
                                 scenorama::routing::GetAppServices().GetKeyboardContext().Get());
    if (FAILED(hr)) kt::com::Raise(hr, IWFAcceleratorTranslator::kIid);
    // Success codes other than S_OK, such as S_FALSE, mean the host did not want the key, and it
    // goes on to the normal handling.
    return hr == S_OK;
  } catch (const kt::com::ComError& error) {
    // A failing keyboard manager must not end the message loop: the key is translated as usual.
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the host keyboard manager failed: ") + error.what());
    return false;
  }
}

bool VhCChildFrame::PreTranslateMessage(kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_KEYDOWN || msg.id == kt::ui::WM_SYSKEYDOWN) {
    // At most one pane can own the message's window, so the order of the list does not change the
    // result. Keys meant for other windows are not offered to the host.
    for (std::int32_t pane : {1, 4, 2, 3}) {
      VhCScenoramaView* view = GetView(pane);
      if (view == nullptr || view->GetHandle() != msg.window) continue;
      if (OfferKeyToHost(static_cast<std::uint32_t>(msg.wparam))) return true;
      // The host declined the key, so no other pane is tried and the base class gets the message.
      break;
    }
  }
  return kt::ui::FrameWindow::PreTranslateMessage(msg);
}

// ---- Commands --------------------------------------------------------------------------------

bool VhCChildFrame::OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) {
  // The command handler comes first; what it does not take goes through the base class to the
  // active view.
  if (m_commands.OnCmdMsg(id, code, extra, info)) return true;
  // Tells the view that the handler has already been asked, so VhCScenoramaView::OnCmdMsg() does
  // not ask it again. It is cleared on an exception too, or the view would skip the handler for
  // later commands.
  m_routingToView = true;
  bool handled = false;
  try {
    handled = kt::ui::FrameWindow::OnCmdMsg(id, code, extra, info);
  } catch (...) {
    m_routingToView = false;
    throw;
  }
  m_routingToView = false;
  return handled;
}

const kt::ui::MessageMap& VhCChildFrame::GetMessageMap() const {
  using Self = VhCChildFrame;
  // Built once at first use and shared by all frames; messages not named here fall through to the
  // base class map.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::FrameWindow::GetMessageMap())
                                            .On(kt::ui::WM_SIZE, &Self::OnSize)
                                            .On(kt::ui::WM_MOVE, &Self::OnMove)
                                            .On(kt::ui::WM_DESTROY, &Self::OnDestroy)
                                            .On(kt::ui::WM_ACTIVATE, &Self::OnActivate);
  return map;
}
