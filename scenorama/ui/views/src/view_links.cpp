// What a scene view asks of the observers, the tracks, its navigator item and its context menu.
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/scene.h"
#include "scenorama/ui/navigator_item.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

void VhCScenoramaView::SelectNavigatorItemOf(VhCKinetraAbstractNavigatorObject* object) {
  VhCKinetraNavigatorItem* item = object != nullptr ? object->GetNavigatorItem() : nullptr;
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  if (item == nullptr || tree == nullptr || item->GetTreeItem() == 0) return;
  tree->SelectItem(item->GetTreeItem());
}

std::string VhCScenoramaView::ObserverName() const { return {}; }

void VhCScenoramaView::AssignInitialObserver() {}

bool VhCScenoramaView::AssignObserverByName(const std::string&) { return false; }

void VhCScenoramaView::SetTrack(VhCTrack* track) {
  m_track = track;
  SetTrackIndex(track == nullptr ? -1 : m_trackIndex);
}

void VhCScenoramaView::UpdateNavigatorItem() {}

void VhCScenoramaView::RetargetViewPropertyDialog(bool) {}

void VhCScenoramaView::ShowContextMenu(kt::ui::Point) {}

bool VhCScenoramaView::BuildContextMenu(kt::ui::Menu&, kt::ui::Point) { return false; }

bool VhCScenoramaView::RouteToContextMenuItem(std::uint32_t, int, void*, kt::ui::HandlerInfo*) {
  return false;
}

void VhCChildFrame::InsertViewItem(VhCScenoramaView*) {}

void VhCChildFrame::AssignFreeObservers() {}

void VhCChildFrame::MarkObserverShown(VhCScenoramaView*) {}
