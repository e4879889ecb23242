/*
 * Gives the atmospherics object a top-level entry in the navigator tree and hands its
 * property-dialog requests to the scene layer's dialog functions, keeping no dialog state here.
 */
#include "scenorama/ui/atmospherics_items.h"

#include "scenorama/ids.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/scene_ui.h"

namespace ids = scenorama::ids;

VhCAtmosphericsNavigatorItem::VhCAtmosphericsNavigatorItem(VhCAtmospherics* atmospherics)
    : VhCKinetraNavigatorItem(atmospherics, ids::str::kAtmosphericsLabel, 5, kt::ui::TVI_ROOT),
      m_menuItem(this) {
  SetMenuIndex(3);
}

void VhCAtmosphericsContextMenuItem::ShowPropertiesDialog() {
  auto* atmospherics =
      m_owner != nullptr ? dynamic_cast<VhCAtmospherics*>(m_owner->GetObject()) : nullptr;
  // Also reached with null, when there is no owner or its object is another kind.
  scenorama::scene::ShowAtmosphericsDialog(atmospherics);
}

void VhCAtmosphericsContextMenuItem::ClosePropertiesDialog() {
  scenorama::scene::CloseAtmosphericsDialog();
}

bool VhCAtmosphericsContextMenuItem::IsAtmosphericsDialogOpen() {
  return scenorama::scene::IsAtmosphericsDialogOpen();
}
