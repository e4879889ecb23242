// A scene view as the rendering core's full-screen mode and video export see it: the source view
// of full-screen mode (its render view, its observer's cameras, its context menu, its window) and
// the window that carries it (place and size on the screen). The child frame keeps one per view
// for as long as it exists, so the core may hold on to it while a mode runs.
#pragma once

#include <string>

#include "scenorama/render/fullscreen.h"
#include "scenorama/render/ui_render_window.h"

class VhCScenoramaView;

class VhCSceneViewBridge final : public scenorama::render::FullscreenSource,
                                 public scenorama::render::RenderWindow {
 public:
  // The view is not owned and must outlive the bridge.
  explicit VhCSceneViewBridge(VhCScenoramaView* view);
  // Ends full-screen mode when it shows this view.
  ~VhCSceneViewBridge() override;
  VhCSceneViewBridge(const VhCSceneViewBridge&) = delete;
  VhCSceneViewBridge& operator=(const VhCSceneViewBridge&) = delete;

  VhCScenoramaView* GetView() const { return m_view; }

  // ---- FullscreenSource ----
  osgViewer::View* GetOsgView() override;
  // The view's observer shows (stops showing) the camera; nothing without an observer.
  void AddObserverCamera(osg::Camera* camera) override;
  void RemoveObserverCamera(osg::Camera* camera) override;
  // The view's own popup for the point (as its WM_CONTEXTMENU shows it).
  void FillContextMenu(kt::ui::Menu& menu, const kt::ui::Point& point) override;
  kt::ui::Handle GetWindowHandle() override;

  // ---- RenderWindow ----
  scenorama::render::PixelRect GetClientRectOnScreen() const override;
  std::string GetRenderWindowTitle() const override;

 private:
  VhCScenoramaView* m_view;
  scenorama::render::UiRenderWindow m_window;
};
