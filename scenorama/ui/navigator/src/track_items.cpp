/*
 * Supplies the tree entries of the track manager and its tracks, with the popups that create and
 * delete tracks. Items bind and insert themselves during construction, so a new track shows up
 * without a further call. Both commands are disabled while simulation data is active, a state read
 * from the manager or, without one, from the application services. Creating and deleting go
 * through the manager, and a deleted track takes its item along.
 */
#include "scenorama/ui/track_items.h"

#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/track.h"
#include "scenorama/routing/track_experiment.h"
#include "scenorama/routing/track_manager.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {
// Image numbers are positions in VhCTreeNavigator::ImageResources: 12 is the tracks picture, 13
// the single track's.
constexpr std::int32_t kManagerImage = 12;
constexpr std::int32_t kTrackImage = 13;
// Popup numbers are positions in the navigator's context menu resource, counted from 0.
constexpr std::int32_t kManagerPopup = 7;
constexpr std::int32_t kTrackPopup = 8;
}  // namespace

bool IsTrackSimulationDataActive(VhCTrackManager* manager) {
  if (manager != nullptr) return manager->IsSimulationDataActive();
  return scenorama::routing::GetAppServices().IsSimulationDataActive();
}

// ---- The manager's item ---------------------------------------------------------------------

VhCTrackManagerNavigatorItem::VhCTrackManagerNavigatorItem(VhCTrackManager* manager)
    : VhCKinetraNavigatorItem(manager, ids::str::kTracksLabel, kManagerImage, kt::ui::TVI_ROOT),
      m_menuItem(this),
      m_manager(manager) {
  m_menuItem.SetOwner(this);
  SetMenuIndex(kManagerPopup);
  // Comes last, because the item becomes reachable through the manager and the tree from here on.
  InsertAndBind();
}

const kt::ui::MessageMap& VhCTrackManagerContextMenuItem::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdCreateTrack, &VhCTrackManagerContextMenuItem::OnCreateTrack)
          .Update(kCmdCreateTrack, &VhCTrackManagerContextMenuItem::OnUpdateCreateTrack);
  return map;
}

// Uses the same condition as the update handler, so the entry looks the same whichever of the two
// runs last.
void VhCTrackManagerContextMenuItem::UpdateMenu(kt::ui::Menu& menu, int, int) {
  menu.EnableItem(kCmdCreateTrack, !IsTrackSimulationDataActive(
                                       m_item != nullptr ? m_item->GetTrackManager() : nullptr));
}

void VhCTrackManagerContextMenuItem::OnUpdateCreateTrack(kt::ui::CmdUI& ui) {
  ui.Enable(!IsTrackSimulationDataActive(m_item != nullptr ? m_item->GetTrackManager() : nullptr));
}

void VhCTrackManagerContextMenuItem::OnCreateTrack() {
  VhCTrackManager* manager = m_item != nullptr ? m_item->GetTrackManager() : nullptr;
  if (manager == nullptr) return;
  if (VhCSimulationDataController* controller = manager->GetController()) {
    // The run is stopped before the manager is asked, so its answer is given for the stopped
    // state. It remains stopped even if no track can be created.
    controller->ForceRunState(VhCSimulationDataController::kStopped);
  }
  if (manager->CanCreateTrack(false) == 0) return;
  VhCTrack* track = manager->NewTrack();
  if (track == nullptr || track->GetNavigatorItem() == nullptr) return;
  VhCKinetraNavigatorItem* item = track->GetNavigatorItem();
  // Select tells the scene model; SelectItem below moves the tree's own selection. Neither does
  // the other's part.
  item->Select(true);
  if (kt::ui::TreeCtrl* tree = GetNavigatorTreeControl(); tree != nullptr && item->GetTreeItem()) {
    tree->SelectItem(item->GetTreeItem());
  }
}

// ---- A track's item -------------------------------------------------------------------------

VhCTrackNavigatorItem::VhCTrackNavigatorItem(VhCTrack* track)
    : VhCKinetraNavigatorItem("Track", track, kTrackImage), m_menuItem(this) {
  m_menuItem.SetOwner(this);
  SetMenuIndex(kTrackPopup);
  InsertAndBind();
}

void VhCTrackNavigatorItem::OnDelete() {
  auto* track = dynamic_cast<VhCTrack*>(GetObject());
  if (track == nullptr) return;
  VhCTrackManager* manager = track->GetTrackManager();
  // This item may be destroyed by the call, so no member may be used after it.
  if (manager != nullptr) manager->DeleteTrack(track);
}

const kt::ui::MessageMap& VhCTrackContextMenuItem::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .Command(kCmdDeleteTrack, &VhCTrackContextMenuItem::OnDeleteTrack)
          .Update(kCmdDeleteTrack, &VhCTrackContextMenuItem::OnUpdateDeleteTrack);
  return map;
}

namespace {
// A null result is allowed: IsTrackSimulationDataActive then asks the application services.
VhCTrackManager* ManagerOf(VhCTrackNavigatorItem* item) {
  auto* track = item != nullptr ? dynamic_cast<VhCTrack*>(item->GetObject()) : nullptr;
  return track != nullptr ? track->GetTrackManager() : nullptr;
}
}  // namespace

void VhCTrackContextMenuItem::UpdateMenu(kt::ui::Menu& menu, int, int) {
  menu.EnableItem(kCmdDeleteTrack, !IsTrackSimulationDataActive(ManagerOf(m_item)));
}

void VhCTrackContextMenuItem::OnUpdateDeleteTrack(kt::ui::CmdUI& ui) {
  ui.Enable(!IsTrackSimulationDataActive(ManagerOf(m_item)));
}

void VhCTrackContextMenuItem::OnDeleteTrack() {
  const std::string text = ComponentString(ids::str::kDeleteTrackQuestion);
  const std::string caption = ComponentString(ids::str::kTrackCaption);
  // Closing the box or choosing No leaves the track alone; IDYES is the one answer that deletes.
  if (kt::ui::MessageBox(0, text, caption, kt::ui::MB_YESNO) != kt::ui::IDYES) return;
  // The item goes with its track: nothing may follow this line.
  if (m_item != nullptr) m_item->OnDelete();
}
