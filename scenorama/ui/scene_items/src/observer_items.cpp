/*
 * Shows the observers and their collection in the navigator tree and handles creating, deleting,
 * displaying and editing them. The link to the active 3-D view consists of two replaceable
 * callbacks, one that shows an observer by name and one that tells which observer is shown; while
 * they are missing, the double click and the overlay mark have no effect. Tracks hold copies of
 * the scene's observers, so creation and deletion are repeated for the tracks. The observer dialog
 * is shared, and a file-wide pointer remembers which menu item opened it.
 */
#include "scenorama/ui/observer_items.h"

#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene_ports.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

std::function<void(const std::string&)>& Assigner() {
  // Allocated on first use and never freed, so the callback can be set or called from other static
  // objects whatever their order of construction and destruction.
  static auto* assign = new std::function<void(const std::string&)>;
  return *assign;
}
std::function<VhC3DObserver*()>& ActiveViewObserver() {
  static auto* getter = new std::function<VhC3DObserver*()>;
  return *getter;
}
// The menu item that last opened the dialog, or null. It is only compared with this and never
// dereferenced.
VhCContextMenuItem* g_dialogOwner = nullptr;

bool IsObserverDialogOpen() {
  const scenorama::scene::ObserverDialog& dialog = scenorama::scene::GetObserverDialog();
  // A dialog without an is_open callback counts as closed.
  return dialog.is_open && dialog.is_open();
}

}  // namespace

void SetActiveViewObserverAssigner(std::function<void(const std::string&)> assign) {
  // Replaces the earlier callback; passing an empty function uninstalls it, and the matching query
  // then returns false.
  Assigner() = std::move(assign);
}
void SetActiveViewObserverGetter(std::function<VhC3DObserver*()> getter) {
  ActiveViewObserver() = std::move(getter);
}
bool IsActiveViewObserverAssignerInstalled() { return static_cast<bool>(Assigner()); }
bool IsActiveViewObserverGetterInstalled() { return static_cast<bool>(ActiveViewObserver()); }

// ---- The collection -------------------------------------------------------------------------

VhCObserversNavigatorItem::VhCObserversNavigatorItem(VhC3DObservers* observers)
    : VhCKinetraNavigatorItem(observers, ids::str::kObserversLabel, 7, kt::ui::TVI_ROOT),
      m_menu(observers, this) {
  SetMenuIndex(1);
}

const kt::ui::MessageMap& VhCObserversContextMenuItem::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdCreateObserver, &VhCObserversContextMenuItem::OnCreate)
          .Update(kCmdCreateObserver, &VhCObserversContextMenuItem::OnUpdateCreate);
  return map;
}

void VhCObserversContextMenuItem::OnUpdateCreate(kt::ui::CmdUI& ui) {
  ui.Enable(m_observers != nullptr);
}

void VhCObserversContextMenuItem::OnCreate() {
  if (m_observers == nullptr) return;
  VhC3DObserver* observer = m_observers->CreateObserver("", true, true);
  if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
    for (VhCTrack* track : manager->GetTracks()) {
      // A track without an observer collection is skipped; the others receive a copy of the new
      // observer.
      if (VhC3DObservers* copies = manager->GetObservers(track)) {
        copies->AddTrackCopyOfObserver(observer, track);
      }
    }
  }
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  // The selection comes after the copies are made, and is left out when the new observer has no
  // entry in the tree.
  if (tree != nullptr && observer->GetObserverItem().GetTreeItem() != 0) {
    tree->SelectItem(observer->GetObserverItem().GetTreeItem());
  }
}

// ---- One observer ---------------------------------------------------------------------------

VhCObserverNavigatorItem::VhCObserverNavigatorItem(VhC3DObserver* observer)
    : VhCKinetraNavigatorItem(std::string(), observer, 2),
      m_observer(observer),
      m_menu(observer, this) {
  SetMenuIndex(2);
}

void VhCObserverNavigatorItem::OnDoubleClick() {
  // The view is given the name and not the object, so it has to find the observer by that name.
  if (m_observer != nullptr && Assigner()) Assigner()(m_observer->GetName());
}

void VhCObserverNavigatorItem::UpdateItem() {
  VhCKinetraNavigatorItem::UpdateItem();
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  if (tree == nullptr || GetTreeItem() == 0 || !tree->ItemExists(GetTreeItem())) return;
  // Without a getter no observer counts as shown, and the overlay is cleared.
  VhC3DObserver* shown = ActiveViewObserver() ? ActiveViewObserver()() : nullptr;
  const bool this_shown = shown != nullptr && shown->GetNavigatorItem() == this;
  // Overlay 3 becomes 0x300 in the overlay bits. An observer that is no longer shown loses its
  // mark only when its own item is updated, since this call changes a single entry.
  tree->SetItemState(GetTreeItem(),
                     this_shown ? static_cast<std::uint32_t>(kOverlayShownObserver) << 8 : 0u,
                     kt::ui::TVIS_OVERLAYMASK);
}

VhCObserverContextMenuItem::~VhCObserverContextMenuItem() {
  // Only the item that opened the dialog closes it, so removing another observer's item leaves the
  // dialog open.
  if (g_dialogOwner == this) ClosePropertiesDialog();
}

const kt::ui::MessageMap& VhCObserverContextMenuItem::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdDeleteObserver, &VhCObserverContextMenuItem::OnDelete)
          .Update(kCmdDeleteObserver, &VhCObserverContextMenuItem::OnUpdateDelete);
  return map;
}

void VhCObserverContextMenuItem::OnUpdateDelete(kt::ui::CmdUI& ui) {
  // A free observer cannot be deleted, and an open dialog blocks the command for every observer,
  // whichever one it shows.
  ui.Enable(!IsObserverDialogOpen() && m_observer != nullptr && !m_observer->IsFreeObserver());
}

void VhCObserverContextMenuItem::OnDelete() {
  if (m_observer == nullptr) return;
  // Copied rather than referenced, because the name is needed for the track copies after the
  // observer is gone.
  const std::string name = m_observer->GetName();
  const std::string format = ComponentString(ids::str::kDeleteObserverQuestion);
  // The name goes in where the text has its "%s" (the name is never a format).
  std::string text = format;
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  if (kt::ui::MessageBox(0, text, "", kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION) !=
      static_cast<int>(kt::ui::IDYES)) {
    return;
  }
  // Read before the deletion for the same reason; an observer without a collection is left as it
  // is.
  VhC3DObservers* collection = m_observer->GetCollection();
  if (collection == nullptr) return;
  // The observer (and this item with it) is gone after the deletion: the one of this item, not
  // the first of that name.
  collection->DeleteObserver(m_observer);
  if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
    for (VhCTrack* track : manager->GetTracks()) {
      // The copies are separate objects, so they are found by name. By now m_observer and this
      // item must not be touched, which is why the loop relies on locals alone.
      if (VhC3DObservers* copies = manager->GetObservers(track)) copies->DeleteObserver(name);
    }
  }
}

void VhCObserverContextMenuItem::ShowPropertiesDialog() {
  const scenorama::scene::ObserverDialog& dialog = scenorama::scene::GetObserverDialog();
  if (!dialog.show || m_observer == nullptr) return;
  dialog.show(m_observer);
  // Recorded only once the dialog has been asked to show, so an early return above leaves the
  // previous owner in place.
  g_dialogOwner = this;
}

void VhCObserverContextMenuItem::ClosePropertiesDialog() {
  const scenorama::scene::ObserverDialog& dialog = scenorama::scene::GetObserverDialog();
  // Ownership is given up before the close callback runs, so code called from there no longer
  // finds this item as the owner.
  if (g_dialogOwner == this) g_dialogOwner = nullptr;
  if (dialog.close) dialog.close();
}
