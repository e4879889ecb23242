/*
 * Gives other code access to one scene view through a narrow interface, forwarding each request to
 * the view or to the window wrapper built on it. Camera requests reach the view's observer and do
 * nothing while the view has none.
 */
#include "scenorama/ui/views/view_bridge.h"

#include "scenorama/scene/observer.h"
#include "scenorama/ui/views/scene_view.h"

VhCSceneViewBridge::VhCSceneViewBridge(VhCScenoramaView* view)
    : m_view(view), m_window(static_cast<const kt::ui::Window*>(view)) {}

// Unhooks this bridge from the full-screen code, which would otherwise keep a pointer to a
// destroyed object.
VhCSceneViewBridge::~VhCSceneViewBridge() { ForgetFullscreenSource(this); }

osgViewer::View* VhCSceneViewBridge::GetOsgView() { return m_view->GetRenderView(); }

void VhCSceneViewBridge::AddObserverCamera(osg::Camera* camera) {
  if (VhC3DObserver* observer = m_view->GetObserver()) observer->AddCamera(camera);
}

void VhCSceneViewBridge::RemoveObserverCamera(osg::Camera* camera) {
  if (VhC3DObserver* observer = m_view->GetObserver()) observer->RemoveCamera(camera);
}

void VhCSceneViewBridge::FillContextMenu(kt::ui::Menu& menu, const kt::ui::Point& point) {
  m_view->BuildContextMenu(menu, point);
}

kt::ui::Handle VhCSceneViewBridge::GetWindowHandle() { return m_view->GetHandle(); }

scenorama::render::PixelRect VhCSceneViewBridge::GetClientRectOnScreen() const {
  return m_window.GetClientRectOnScreen();
}

std::string VhCSceneViewBridge::GetRenderWindowTitle() const {
  return m_window.GetRenderWindowTitle();
}
