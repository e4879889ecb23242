/*
 * Shows movable bodies and their collections in the navigator tree, marks the connection state of
 * a body with an overlay image, and runs the commands of the body popup. UpdateItem recomputes the
 * overlay from the body, and for a group from the states of its parts, so a change in a part also
 * calls for an update of the group's item. Track clones are treated apart throughout: they get no
 * overlay, cannot be dragged, and are deleted by another path than ordinary bodies.
 */
#include "scenorama/ui/movable_body_items.h"

#include "kt/host/model_service.h"
#include "kt/ui/controls.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"

namespace ids = scenorama::ids;

namespace {

// The overlay image index in the tree item's state bits.
std::uint32_t OverlayState(std::int32_t image) { return static_cast<std::uint32_t>(image) << 8; }

}  // namespace

// ---- Collections ----------------------------------------------------------------------------

// The scene's collection is a top-level entry; a track's goes below its parent object's entry.
VhCMovableBodiesNavigatorItem::VhCMovableBodiesNavigatorItem(VhCMovableBodies* bodies)
    : VhCKinetraNavigatorItem(bodies, ids::str::kMovableObjectsLabel, 9,
                              bodies != nullptr && bodies->GetTrack() != nullptr
                                  ? kt::ui::TreeItem{0}
                                  : kt::ui::TVI_ROOT),
      m_menu(this) {}

// ---- A body's item --------------------------------------------------------------------------

VhCMovableBodyNavigatorItem::VhCMovableBodyNavigatorItem(VhC3DMovableBody* body)
    : VhCKinetraNavigatorItem(std::string(), body, 10), m_body(body), m_menu(body, this) {
  SetMenuIndex(4);
}

void VhCMovableBodyNavigatorItem::OnBeginDrag(int, int, std::uint32_t) {
  if (m_body == nullptr || m_body->IsTrackClone()) return;
  scenorama::scene::StartMovableDrag(m_body->GetName());
}

// Connection state 0 gives overlay 1, state 1 gives overlay 4, and any other state gives none. A
// group takes the lowest state found among its parts: parts with states 2, 1 and 0 end at 0 and
// give overlay 1, while parts with 2 and 1 end at 1 and give overlay 4.
std::int32_t VhCMovableBodyNavigatorItem::OverlayForBody(VhC3DMovableBody& body) {
  if (body.IsTrackClone()) return 0;
  std::int32_t state = body.GetConnectionState();
  if (body.IsGrouped()) {
    const std::vector<VhC3DMovableBody*> parts = body.GetParts();
    // 2 stands for "nothing to report" and remains if no part lowers it. A group without parts
    // counts as state 0 and so gets overlay 1.
    state = parts.empty() ? 0 : 2;
    for (VhC3DMovableBody* part : parts) {
      if (part->GetConnectionState() == 0) {
        // Nothing outranks state 0, so the remaining parts need not be examined.
        state = 0;
        break;
      }
      if (part->GetConnectionState() == 1) state = 1;
    }
  }
  if (state == 0) return kOverlayNotConnected;
  if (state == 1) return kOverlayNotInPoint;
  return 0;
}

void VhCMovableBodyNavigatorItem::UpdateItem() {
  VhCKinetraNavigatorItem::UpdateItem();
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  // The stored handle may be 0 or may no longer name an entry of the tree, so both are checked
  // before it is used.
  if (tree == nullptr || GetTreeItem() == 0 || !tree->ItemExists(GetTreeItem())) return;
  auto* body = dynamic_cast<VhC3DMovableBody*>(GetObject());
  if (body == nullptr) return;
  // The overlay index sits in bits 8 to 11 of the state: overlay 4 becomes 0x400. The value 0
  // clears an overlay set earlier.
  tree->SetItemState(GetTreeItem(), OverlayState(OverlayForBody(*body)), kt::ui::TVIS_OVERLAYMASK);
}

void VhCMovableBodyNavigatorItem::UpdateIcon() {
  if (m_body == nullptr) return;
  if (m_body->IsTrackClone()) {
    kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
    if (tree != nullptr && GetTreeItem() != 0 && tree->ItemExists(GetTreeItem())) {
      tree->SetItemState(GetTreeItem(), 0, kt::ui::TVIS_OVERLAYMASK);
    }
    return;
  }
  if (m_body->IsGrouped()) {
    // The parts' own entries are refreshed here, not the group's. A body that is neither a clone
    // nor grouped is left alone by this method.
    for (VhC3DMovableBody* part : m_body->GetParts()) part->GetBodyItem().UpdateItem();
  }
}

// ---- A body's commands ----------------------------------------------------------------------

VhCMovableBodyContextMenuItem::~VhCMovableBodyContextMenuItem() { ClosePropertiesDialog(); }

const kt::ui::MessageMap& VhCMovableBodyContextMenuItem::GetMessageMap() const {
  using Self = VhCMovableBodyContextMenuItem;
  // ToggleVisible is inherited from the body menu class, whose map also handles the commands not
  // listed here.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCBodyContextMenuItem::GetMessageMap())
          .Command(kCmdMovableBodyVisible, &Self::ToggleVisible)
          .Command(kCmdMovableBodyDelete, &Self::OnDelete)
          .Update(kCmdMovableBodyDelete, &Self::OnUpdateDelete);
  return map;
}

VhC3DBody* VhCMovableBodyContextMenuItem::GetMenuBody() const { return m_body; }

void VhCMovableBodyContextMenuItem::UpdateMenu(kt::ui::Menu& menu, int, int) {
  if (m_body == nullptr) return;
  menu.CheckItem(kCmdMovableBodyVisible, m_body->IsVisible());
  // This only ever enables the entry; while simulation data is active its state is left as it was.
  if (!scenorama::routing::GetAppServices().IsSimulationDataActive())
    menu.EnableItem(kCmdMovableBodyDelete, true);
}

void VhCMovableBodyContextMenuItem::OnUpdateDelete(kt::ui::CmdUI& ui) {
  ui.Enable(scenorama::routing::GetAppServices().IsSceneEditingActive());
}

void VhCMovableBodyContextMenuItem::OnDelete() {
  VhC3DMovableBody* body = m_body;
  if (body == nullptr) return;
  if (body->IsTrackClone()) {
    // The tree entry has to go first, because the next call ends the life of the clone and of this
    // item.
    body->GetBodyItem().RemoveFromTree();
    // The clone (and this item with it) is gone after this call.
    body->RemoveTrackObservers();
    scenorama::scene::RefreshSelectedNavigatorItem();
    return;
  }
  // Both values are read now because the body cannot be asked once it has been deleted.
  const bool part = body->IsGroupPart();
  auto* parent = dynamic_cast<VhC3DMovableBody*>(body->GetParent());
  if (auto service = scenorama::routing::GetAppServices().GetModelService()) {
    if (auto selection = service.As<IHostModelService>()) {
      // Leaves the body as the sole selected object in the host. The step is optional: without the
      // service the deletion goes ahead all the same.
      selection->ClearSelection();
      selection->SelectObject(body->GetId(), 1);
    }
  }
  body->SetModified();
  VhCScene3D* scene = VhCScene3D::FromDocument(body->GetDocument());
  auto* bodies =
      scene != nullptr ? dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(0)) : nullptr;
  // The body must not be used after this call; the lines below work with the locals read earlier.
  if (bodies != nullptr) bodies->DeleteBodyById(body->GetId());
  // A group's overlay is derived from its parts, so it may change now: if the deleted part was the
  // only one with state 0 and the others have state 2, overlay 1 disappears.
  if (part && parent != nullptr) parent->GetBodyItem().UpdateItem();
  scenorama::scene::RefreshSelectedNavigatorItem();
}

