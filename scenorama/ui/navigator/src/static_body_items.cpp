/*
 * Supplies the entries for static bodies and their collection, and the commands of a body's popup.
 * The menu item keeps no body of its own: it asks its owner for the bound object at each call, so
 * its handlers do nothing or disable themselves once the object is gone. Deleting resolves a part
 * to its group, selects that in the scene model and then removes it through its parent.
 */
#include "scenorama/ui/static_body_items.h"

#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/scene/static_body.h"

namespace ids = scenorama::ids;

// ---- The collection's item ------------------------------------------------------------------

VhCStaticBodiesNavigatorItem::VhCStaticBodiesNavigatorItem(VhCStaticBodies* collection)
    : VhCKinetraNavigatorItem(collection, ids::str::kStaticObjectsLabel, 8, kt::ui::TVI_ROOT) {}

// ---- A static body's items ------------------------------------------------------------------

VhCStaticBodyNavigatorItem::VhCStaticBodyNavigatorItem(VhC3DStaticBody* body)
    : VhCKinetraNavigatorItem(std::string(), body, 11), m_menuItem(this) {
  // The sixth popup of the navigator's context menu resource, counted from 0.
  SetMenuIndex(5);
}

const kt::ui::MessageMap& VhCStaticBodyContextMenuItem::GetMessageMap() const {
  using Self = VhCStaticBodyContextMenuItem;
  // Chained to the body menu's map, which gets the commands that are not listed here.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCBodyContextMenuItem::GetMessageMap())
          .Command(kCmdStaticBodyVisible, &Self::ToggleVisible)
          .Update(kCmdStaticBodyVisible, &Self::OnUpdateToggleVisible)
          .Command(kCmdDeleteBody, &Self::OnDelete)
          .Update(kCmdDeleteBody, &Self::OnUpdateDeleteEntry);
  return map;
}

VhC3DStaticBody* VhCStaticBodyContextMenuItem::GetBody() const {
  return m_owner != nullptr ? dynamic_cast<VhC3DStaticBody*>(m_owner->GetObject()) : nullptr;
}

VhC3DBody* VhCStaticBodyContextMenuItem::GetMenuBody() const { return GetBody(); }

void VhCStaticBodyContextMenuItem::OnUpdateToggleVisible(kt::ui::CmdUI& ui) {
  VhC3DStaticBody* body = GetBody();
  ui.Enable(body != nullptr);
  ui.SetCheck(body != nullptr && body->IsVisible() ? 1 : 0);
}

void VhCStaticBodyContextMenuItem::OnDelete() {
  VhC3DBody* body = GetBody();
  if (body == nullptr) return;
  // A part goes with its whole group.
  if (body->IsGroupPart()) {
    // The parent replaces the part when it is itself a static body; otherwise the part alone is
    // deleted.
    if (auto* group = dynamic_cast<VhC3DStaticBody*>(body->GetParent())) body = group;
  }
  VhCKinetraAbstractNavigatorObject* parent = body->GetParent();
  if (parent == nullptr) return;
  // Copied, because the body may be gone once its collection deletes it.
  const std::string id = body->GetId();
  if (auto model = scenorama::scene::GetSceneAttributeModel()) {
    // The selection is emptied first, then set to just the body that is about to go.
    scenorama::access::SelectObjects(model.Get(), {});
    scenorama::access::SelectObjects(model.Get(), {id});
  }
  body->SetModified();
  if (auto* collection = dynamic_cast<VhCStaticBodies*>(parent)) {
    collection->DeleteBodyById(id);
  } else {
    body->RemoveFromParent();
  }
}

void VhCStaticBodyContextMenuItem::OnUpdateDelete(kt::ui::CmdUI& ui) {
  ui.Enable(scenorama::routing::GetAppServices().IsSceneEditingActive());
}
