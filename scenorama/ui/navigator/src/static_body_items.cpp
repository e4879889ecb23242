#include "scenorama/ui/static_body_items.h"

#include <osgGA/CameraManipulator>
#include <osgViewer/View>

#include "scenorama/automation/host_model.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/shell/app.h"

// ---- The collection's item ------------------------------------------------------------------

VhCStaticBodiesNavigatorItem::VhCStaticBodiesNavigatorItem(VhCStaticBodies* collection)
    : VhCKinetraNavigatorItem(collection, 6216, 8, kt::ui::TVI_ROOT) {}

// ---- A static body's items ------------------------------------------------------------------

VhCStaticBodyNavigatorItem::VhCStaticBodyNavigatorItem(VhC3DStaticBody* body)
    : VhCKinetraNavigatorItem(std::string(), body, 11), m_menuItem(this) {
  SetMenuIndex(5);
}

const kt::ui::MessageMap& VhCStaticBodyContextMenuItem::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdStaticBodyVisible, &VhCStaticBodyContextMenuItem::OnToggleVisible)
          .Update(kCmdStaticBodyVisible, &VhCStaticBodyContextMenuItem::OnUpdateToggleVisible)
          .Command(kCmdFlyToObject, &VhCStaticBodyContextMenuItem::OnFlyToObject)
          .Update(kCmdFlyToObject, &VhCStaticBodyContextMenuItem::OnUpdateFlyToObject)
          .Command(kCmdDeleteBody, &VhCStaticBodyContextMenuItem::OnDelete)
          .Update(kCmdDeleteBody, &VhCStaticBodyContextMenuItem::OnUpdateDeleteEntry);
  return map;
}

VhC3DStaticBody* VhCStaticBodyContextMenuItem::GetBody() const {
  return m_owner != nullptr ? dynamic_cast<VhC3DStaticBody*>(m_owner->GetObject()) : nullptr;
}

void VhCStaticBodyContextMenuItem::ShowPropertiesDialog() {
  if (VhC3DStaticBody* body = GetBody()) scenorama::scene::ShowBodyDialog(body, this);
}

void VhCStaticBodyContextMenuItem::ClosePropertiesDialog() {
  scenorama::scene::CloseBodyDialog(GetBody());
}

void VhCStaticBodyContextMenuItem::OnToggleVisible() {
  if (VhC3DStaticBody* body = GetBody()) body->SetVisible(!body->IsVisible());
}

void VhCStaticBodyContextMenuItem::OnUpdateToggleVisible(kt::ui::CmdUI& ui) {
  VhC3DStaticBody* body = GetBody();
  ui.Enable(body != nullptr);
  ui.SetCheck(body != nullptr && body->IsVisible() ? 1 : 0);
}

void VhCStaticBodyContextMenuItem::OnFlyToObject() {
  VhC3DStaticBody* body = GetBody();
  osg::Node* node = body != nullptr ? body->GetNode() : nullptr;
  VhCScene3D* scene = body != nullptr ? VhCScene3D::FromDocument(body->GetDocument()) : nullptr;
  if (node == nullptr || scene == nullptr) return;
  VhCSceneUiPort* port = GetSceneUiPort();
  // 1. While the scene editor shows its own view, its edit camera goes to the body.
  if (port != nullptr && port->IsSceneEditingActive(*scene)) {
    port->FocusEditViewOnNode(*scene, node);
    return;
  }
  // 2. The active view's camera; a free observer of that view follows it, and so does the head
  // light.
  osgViewer::View* view = port != nullptr ? port->GetActiveView(*scene) : nullptr;
  if (view == nullptr) view = kt::render::GetRenderHost().GetCurrentSceneView();
  if (view == nullptr) return;
  FocusCameraOnNode(view, node);
  osg::Vec3d eye;
  if (osgGA::CameraManipulator* manipulator = view->getCameraManipulator()) {
    eye = manipulator->getMatrix().getTrans();
  } else if (view->getCamera() != nullptr) {
    eye = osg::Matrixd::inverse(view->getCamera()->getViewMatrix()).getTrans();
  }
  if (GetSceneKinds().MoveFreeObserverOfView(*scene, view, eye)) {
    if (auto* atmospherics = dynamic_cast<VhCAtmospherics*>(scene->GetAtmospherics())) {
      atmospherics->SetHeadLightPosition(static_cast<float>(eye.x()), static_cast<float>(eye.y()),
                                         static_cast<float>(eye.z()));
    }
  }
}

void VhCStaticBodyContextMenuItem::OnUpdateFlyToObject(kt::ui::CmdUI& ui) {
  VhC3DStaticBody* body = GetBody();
  ui.Enable(body != nullptr && body->IsVisible());
}

void VhCStaticBodyContextMenuItem::OnDelete() {
  VhC3DBody* body = GetBody();
  if (body == nullptr) return;
  // A part goes with its whole group.
  if (body->IsGroupPart()) {
    if (auto* group = dynamic_cast<VhC3DStaticBody*>(body->GetParent())) body = group;
  }
  VhCKinetraAbstractNavigatorObject* parent = body->GetParent();
  if (parent == nullptr) return;
  const std::string id = body->GetId();
  if (auto model = scenorama::scene::GetSceneAttributeModel()) {
    hostmodel::SelectObjects(model.Get(), {});
    hostmodel::SelectObjects(model.Get(), {id});
  }
  body->SetModified();
  if (auto* collection = dynamic_cast<VhCStaticBodies*>(parent)) {
    collection->DeleteBodyById(id);
  } else {
    body->RemoveFromParent();
  }
}

void VhCStaticBodyContextMenuItem::OnUpdateDelete(kt::ui::CmdUI& ui) {
  ui.Enable(GetScenoramaApp().IsSceneEditingActive());
}
