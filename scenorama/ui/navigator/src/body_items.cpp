/*
 * Implements the commands that body items share, each looking up its body through GetMenuBody when
 * it runs. Showing, toggling and flying do nothing without a body. Flying takes one of two paths:
 * the scene editor's edit view, or the active view, where a free observer and the head light may
 * follow the camera.
 */
#include "scenorama/ui/body_items.h"

#include <osgGA/CameraManipulator>
#include <osgViewer/View>

#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"

const kt::ui::MessageMap& VhCBodyContextMenuItem::GetMessageMap() const {
  using Self = VhCBodyContextMenuItem;
  // Built once, on the first call, and chained to the base map, which handles commands not listed
  // here.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
                                            .Command(kCmdFlyToObject, &Self::FlyToObject)
                                            .Update(kCmdFlyToObject, &Self::UpdateFlyToObject);
  return map;
}

void VhCBodyContextMenuItem::ShowPropertiesDialog() {
  if (VhC3DBody* body = GetMenuBody()) scenorama::scene::ShowBodyDialog(body, this);
}

void VhCBodyContextMenuItem::ClosePropertiesDialog() {
  scenorama::scene::CloseBodyDialog(GetMenuBody());
}

void VhCBodyContextMenuItem::ToggleVisible() {
  if (VhC3DBody* body = GetMenuBody()) body->SetVisible(!body->IsVisible());
}

void VhCBodyContextMenuItem::UpdateFlyToObject(kt::ui::CmdUI& ui) {
  VhC3DBody* body = GetMenuBody();
  ui.Enable(body != nullptr && body->IsVisible());
}

void VhCBodyContextMenuItem::FlyToObject() {
  VhC3DBody* body = GetMenuBody();
  osg::Node* node = body != nullptr ? body->GetNode() : nullptr;
  VhCScene3D* scene = body != nullptr ? VhCScene3D::FromDocument(body->GetDocument()) : nullptr;
  if (node == nullptr || scene == nullptr) return;
  VhCSceneUiPort* port = GetSceneUiPort();
  // While the scene editor shows its own view, its edit camera goes to the body.
  if (port != nullptr && port->IsSceneEditingActive(*scene)) {
    // This path returns early, so the observer and the head light stay where they are.
    port->FocusEditViewOnNode(*scene, node);
    scenorama::scene::GetSceneHost().RequestRedraw();
    return;
  }
  // The active view's camera; a free observer of that view follows it, and so does the head
  // light.
  osgViewer::View* view = port != nullptr ? port->GetActiveView(*scene) : nullptr;
  // Fallback when there is no port or it names no active view.
  if (view == nullptr) view = scenorama::render::GetRenderHost().GetCurrentSceneView();
  if (view == nullptr) return;
  // Must come before the eye is read below, or the observer would get the old camera position.
  FocusCameraOnNode(view, node);
  // The views draw the moved camera also while no data runs (they draw only on demand then).
  scenorama::scene::GetSceneHost().RequestRedraw();
  osg::Vec3d eye;
  if (osgGA::CameraManipulator* manipulator = view->getCameraManipulator()) {
    eye = manipulator->getMatrix().getTrans();
  } else if (view->getCamera() != nullptr) {
    // A view matrix maps world to eye space, so it is inverted first: a translation of (0, 0, -10)
    // gives the eye (0, 0, 10). The manipulator's matrix is already the inverse.
    eye = osg::Matrixd::inverse(view->getCamera()->getViewMatrix()).getTrans();
  }
  // The head light moves only when this call returns true.
  if (GetSceneKinds().MoveFreeObserverOfView(*scene, view, eye)) {
    GetSceneKinds().SetHeadLightPosition(*scene, static_cast<float>(eye.x()),
                                         static_cast<float>(eye.y()), static_cast<float>(eye.z()));
  }
}
