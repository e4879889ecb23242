// The child frame of the scene window: its client area is the 2 x 2 splitter with one 3-D view
// per pane. The frame owns the view command handler and the splitter, builds the panes and their
// tree items, runs the layout commands, passes key strokes in its views to the host's keyboard
// manager and follows an external full-screen window while scene editing is active.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/frame.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/ui/views/splitter.h"
#include "scenorama/ui/views/view_bridge.h"
#include "scenorama/ui/views/view_commands.h"
#include "scenorama/ui/views/view_items.h"

class VhCScene3D;
class VhCScenoramaDocument;
class VhCScenoramaView;
class VhC3DObserver;

class VhCChildFrame : public kt::ui::FrameWindow, public scenorama::routing::SceneChildFramePort {
 public:
  VhCChildFrame();
  ~VhCChildFrame() override;

  // ---- Client area ----
  bool OnCreateClient() override;
  VhCScenoramaView* GetView(std::int32_t pane) const;
  VhCSplitterEx* GetSplitter() const { return m_splitter.get(); }
  // The view's mouse input becomes the active one, the view the scene's current view, and its
  // observer is marked as shown (null ignored).
  void ActivateView(VhCScenoramaView* view);

  // ---- Layout commands ----
  void SetSingleView();
  void TileHorizontally();
  void TileVertically();
  void ShowFourViews();

  // ---- The four views ----
  void SetClearColorAllViews(std::int32_t red, std::int32_t green, std::int32_t blue);
  // The far plane of the fog for the four views (shown while the fog is on, not stored: each
  // view's "back_clip_plane" stays); Release gives them back their own.
  void SetBackClipPlaneAllViews(float distance);
  void ReleaseBackClipPlaneAllViews();
  void ReassignObserverByName(VhC3DObserver* observer, const std::string& name);
  std::int32_t CountViewsShowingObserver(const VhC3DObserver* observer) const;

  // ---- The shell's port ----
  void StartObserverAssignmentTimer() override;
  kt::ui::Window::Placement GetPlacement(int& width, int& height) const override;
  void SetPlacement(const kt::ui::Window::Placement& placement, int width, int height) override;
  std::vector<int> GetPaneSizes() const override;
  bool SetCurrentPaneSizeForAWhile(int width, int height) override;
  void RestorePaneSizes(const std::vector<int>& sizes) override;
  bool IsSceneEditingActive() const override { return m_fullscreenActive; }
  void ClearSceneEditingFlag() override;
  scenorama::render::PaneView* GetCurrentPaneView() override;
  std::vector<scenorama::render::PaneView*> GetPaneViews() override;
  void OnOneView() override { m_commands.OnOneView(); }
  const scenorama::render::RenderWindow* GetCurrentRenderWindow() override;
  scenorama::render::FullscreenSource* GetFullscreenSource() override;
  osg::Node* GetSceneRootNode() override;
  kt::ui::Rect GetSplitterInsideRect() const override;
  // The panes' contexts follow the panes' visibility with the splitter.
  void FollowPaneVisibility();
  // The bridge of a pane's view (made on first use, kept while the frame exists); null for null.
  VhCSceneViewBridge* GetViewBridge(VhCScenoramaView* view);

  // ---- Scene editing (the external full-screen window of the scene editor) ----
  void SetFullscreenActive(bool active);
  bool IsFullscreenActive() const { return m_fullscreenActive; }
  void SetFullscreenWindow(kt::ui::Handle window) { m_fullscreenWindow = window; }
  kt::ui::Handle GetFullscreenWindow() const { return m_fullscreenWindow; }
  void SetEditorWindow(kt::ui::Handle window) override { SetFullscreenWindow(window); }
  void ShowEditorWindow(bool show) override;

  // ---- Window ----
  bool PreTranslateMessage(kt::ui::Message& msg) override;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  void PostNcDestroy() override;

  // The frame's document (null once it is gone) and its scene.
  VhCScenoramaDocument* GetDocument() const;
  VhCScene3D* GetScene() const;
  // True while the frame routes a command to its active view (the view then does not ask the
  // command handler again).
  bool IsRoutingToActiveView() const { return m_routingToView; }
  VhCVisualizationViewCommandsHandler& GetCommandsHandler() { return m_commands; }
  // The "Views" entry of the navigator (the parent of the four view entries).
  VhCWindowsNavigatorItem& GetWindowsItem() { return m_windowsItem; }

  // The modifier mask of the keys held now: Shift 0x04, Ctrl 0x08, Alt 0x10.
  static std::uint32_t CurrentModifierMask();

 private:
  kt::ui::LResult OnSize(const kt::ui::Message& msg);
  kt::ui::LResult OnMove(const kt::ui::Message& msg);
  kt::ui::LResult OnDestroy(const kt::ui::Message& msg);
  kt::ui::LResult OnActivate(const kt::ui::Message& msg);
  // Runs a layout command's common end: layout passes and the main view's scene refresh.
  void FinishLayoutCommand();
  void MarkDocumentModified();
  void ActivatePaneOne();
  // The panes' tree items and their first observers (OnCreateClient).
  void InsertViewItem(VhCScenoramaView* view);
  void AssignFreeObservers();
  // The view's observer is marked as shown in a view.
  void MarkObserverShown(VhCScenoramaView* view);
  bool OfferKeyToHost(std::uint32_t virtual_key);

  VhCVisualizationViewCommandsHandler m_commands;
  VhCWindowsNavigatorItem m_windowsItem{this};
  std::unique_ptr<VhCSplitterEx> m_splitter;
  VhCScenoramaDocument* m_document = nullptr;
  bool m_routingToView = false;
  kt::ui::Handle m_fullscreenWindow = 0;
  bool m_fullscreenActive = false;
  std::map<const VhCScenoramaView*, std::unique_ptr<VhCSceneViewBridge>> m_viewBridges;
};

// The window's handle, 0 for a null window.
kt::ui::Handle GetSafeWindowHandle(const kt::ui::Window* window);

namespace scenorama::ui {
// Packs two values into a message parameter: the low 16 bits of each (low word, high word).
kt::ui::LParam PackPoint(int low, int high);
// Installs the child frame factory of the shell, the views' scene kinds, the scene UI port, the
// active view's observer getter and assigner, the observer assignment dialog and the experiment
// info provider of the default observers.
void InstallViews();
// Removes what InstallViews installed (tests).
void UninstallViews();
}  // namespace scenorama::ui
