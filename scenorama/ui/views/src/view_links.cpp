// What a scene view asks of the observers, the tracks, its navigator item and its context menu.
#include <osg/Camera>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/variant.h"
#include "kt/ui/responder.h"
#include "scenorama/access/menu.h"
#include "scenorama/render/camera_manipulator.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/navigator_item.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

namespace {
constexpr const char* kLogCategory = "views";

// Refreshes the tree entry that stands for the observer (a track's copy shows the scene
// observer's entry).
void RefreshObserverItem(VhC3DObserver* observer) {
  if (observer == nullptr) return;
  if (VhCKinetraNavigatorItem* item = observer->GetNavigatorItem()) item->UpdateItem();
}
}  // namespace

VhCTrack* FindTrackById(std::int32_t id) {
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  if (manager == nullptr || id == -1) return nullptr;
  for (VhCTrack* track : manager->GetTracks()) {
    if (track != nullptr && manager->GetTrackId(track) == id) return track;
  }
  return nullptr;
}

// ---- VhCBase3DView: the shown observer -----------------------------------------------------

std::int32_t VhCBase3DView::CountViewsShowing(const VhC3DObserver* observer) const {
  return observer != nullptr && observer == m_observer ? 1 : 0;
}

void VhCBase3DView::BindObserverToRenderView() {
  if (m_observer == nullptr || !m_renderView.valid()) return;
  if (osg::Camera* camera = m_renderView->getCamera()) m_observer->AddCamera(camera);
  if (VhCOsgCameramanipulator* manipulator = GetViewCameraManipulator(m_renderView.get())) {
    manipulator->SetObserver(m_observer->GetManipulatedObserver());
    manipulator->SetView(m_renderView.get());
  }
  m_observer->UpdateViewManipulators();
}

void VhCBase3DView::AssignObserver(VhC3DObserver* observer) {
  if (observer == nullptr) return;
  VhC3DObserver* previous = m_observer;
  osg::Camera* camera = m_renderView.valid() ? m_renderView->getCamera() : nullptr;
  if (previous != nullptr) {
    // Still shown while another pane shows it too.
    if (CountViewsShowing(previous) < 2) previous->SetShownInView(false);
    if (camera != nullptr) previous->RemoveCamera(camera);
  }
  m_observer = observer;
  observer->SetShownInView(true);
  BindObserverToRenderView();
  if (previous != observer) RefreshObserverItem(previous);
  RefreshObserverItem(observer);
}

void VhCBase3DView::ForgetObserver(const VhC3DObserver* observer) {
  if (observer == nullptr || m_observer != observer) return;
  m_observer = nullptr;
  if (!m_renderView.valid()) return;
  if (VhCOsgCameramanipulator* manipulator = GetViewCameraManipulator(m_renderView.get())) {
    manipulator->SetObserver(nullptr);
  }
}

// ---- VhCScenoramaView: observers and tracks ------------------------------------------------

std::int32_t VhCScenoramaView::CountViewsShowing(const VhC3DObserver* observer) const {
  return m_frame != nullptr ? m_frame->CountViewsShowingObserver(observer)
                            : VhCBase3DView::CountViewsShowing(observer);
}

std::string VhCScenoramaView::ObserverName() const {
  return m_observer != nullptr ? m_observer->GetName() : std::string();
}

void VhCScenoramaView::AssignInitialObserver() {
  VhCScene3D* scene = GetScene();
  VhC3DObservers* observers = scene != nullptr ? scene->GetObserverCollection(m_track) : nullptr;
  if (observers != nullptr) {
    // Render views take "Free2" and "Free1" in turn, counted over the whole process.
    const std::uint32_t count = scenorama::ui::NextRenderViewCount();
    AssignObserver(count % 2 == 0 ? observers->GetFreeObserver2() : observers->GetFreeObserver1());
  }
  // An observer kept from before (none was found) shows through the new render view too.
  BindObserverToRenderView();
}

bool VhCScenoramaView::AssignObserverByName(const std::string& name) {
  VhCScene3D* scene = GetScene();
  if (GetDocument() == nullptr || scene == nullptr) return false;
  VhC3DObservers* observers = scene->GetObserverCollection(m_track);
  if (observers == nullptr) return false;
  VhC3DObserver* found = observers->FindObserver(name);
  if (found == nullptr) return false;
  if (IsCurrentView()) {
    // The current view without an observer keeps it so (as its popup commands do).
    if (m_observer == nullptr) return true;
    AssignObserver(found);
    scene->SetActiveView(this);
  } else {
    AssignObserver(found);
  }
  WriteAttribute("observer", kt::com::Variant(name));
  return true;
}

void VhCScenoramaView::StoreObserverName() {
  WriteAttribute("observer", kt::com::Variant(ObserverName()));
}

void VhCScenoramaView::SetTrack(VhCTrack* track) {
  m_track = track;
  std::int32_t id = -1;
  if (track != nullptr) {
    if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
      id = manager->GetTrackId(track);
    }
  }
  StoreTrackIndex(id);
}

void VhCScenoramaView::DropTrack() {
  m_track = nullptr;
  if (m_observer == nullptr || !m_observer->IsTrackCopy()) return;
  // A track's observer copy goes with its track: the view shows the scene's observer of that
  // name (the first free observer when the scene has none).
  VhCScene3D* scene = GetScene();
  VhC3DObservers* observers = scene != nullptr ? scene->GetObserverCollection() : nullptr;
  VhC3DObserver* replacement = nullptr;
  if (observers != nullptr) {
    replacement = observers->FindObserver(m_observer->GetName());
    if (replacement == nullptr) replacement = observers->GetFreeObserver1();
  }
  if (replacement == nullptr) {
    ForgetObserver(m_observer);
    return;
  }
  const bool renamed = replacement->GetName() != m_observer->GetName();
  AssignObserver(replacement);
  if (renamed) StoreObserverName();
}

bool VhCScenoramaView::ValidateTrack() {
  if (m_trackIndex == -1) {
    m_track = nullptr;
    return false;
  }
  if (VhCTrack* track = FindTrackById(m_trackIndex)) {
    m_track = track;
    return true;
  }
  kt::Log(kt::LogLevel::kWarning, kLogCategory,
          kt::Format("the view \"%s\" names track %d, which does not exist; it shows the scene",
                     m_name.c_str(), m_trackIndex));
  // An observer copy of the track shown before goes with it: the scene's observer of that name
  // (or the first free one) takes its place.
  DropTrack();
  SetTrack(nullptr);
  return false;
}

void VhCScenoramaView::ApplyStoredTrack() {
  if (scenorama::scene::GetSceneTrackManager() == nullptr) return;
  if (!ValidateTrack() || m_observer == nullptr) return;
  // The view shows its observer's copy in the track; without one it shows the scene again.
  if (!AssignObserverByName(m_observer->GetName())) SetTrack(nullptr);
}

// ---- Navigator item and context menu -------------------------------------------------------

void VhCScenoramaView::SelectNavigatorItemOf(VhCKinetraAbstractNavigatorObject* object) {
  VhCKinetraNavigatorItem* item = object != nullptr ? object->GetNavigatorItem() : nullptr;
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  if (item == nullptr || tree == nullptr || item->GetTreeItem() == 0) return;
  tree->SelectItem(item->GetTreeItem());
}

void VhCScenoramaView::UpdateNavigatorItem() { m_item.UpdateItem(); }

void VhCScenoramaView::ActivateView(bool left_button) {
  m_item.GetViewMenuItem().ActivateView(this, left_button);
}

namespace {

// The view's popup as the user sees it: the separators of popup "__VIEW__" that frame its
// blocks, without one at either end or two in a row.
void DropStraySeparators(kt::ui::Menu* menu) {
  if (menu == nullptr) return;
  for (int i = menu->GetItemCount() - 1; i >= 0; --i) {
    const kt::ui::MenuItem* item = menu->GetItem(i);
    if (item == nullptr || !item->IsSeparator()) continue;
    const bool last = i == menu->GetItemCount() - 1;
    const bool doubled = i > 0 && menu->GetItem(i - 1)->IsSeparator();
    if (i == 0 || last || doubled) menu->DeleteItem(i);
  }
}

}  // namespace

void VhCScenoramaView::ShowContextMenu(kt::ui::Point screen_point) {
  VhCWFMenu menu;
  if (!menu.CreatePopupMenu()) return;
  if (!m_item.BuildContextMenu(menu, screen_point.x, screen_point.y)) return;
  DropStraySeparators(menu.GetMenu());
  try {
    const std::uint32_t id =
        TrackHostPopupMenu(&menu, kt::ui::TPM_RETURNCMD | kt::ui::TPM_RIGHTBUTTON, screen_point.x,
                           screen_point.y, GetHandle());
    if (id != 0) PostMessage(kt::ui::WM_COMMAND, id, 0);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the view's popup menu could not be shown: ") + error.what());
  }
}

bool VhCScenoramaView::BuildContextMenu(kt::ui::Menu& menu, kt::ui::Point screen_point) {
  VhCWFMenu built;
  if (!built.CreatePopupMenu()) return false;
  if (!m_item.BuildContextMenu(built, screen_point.x, screen_point.y)) return false;
  kt::ui::Menu* source = built.GetMenu();
  if (source == nullptr) return false;
  DropStraySeparators(source);
  menu = std::move(*source);
  return true;
}

bool VhCScenoramaView::RouteToContextMenuItem(std::uint32_t id, int code, void* extra,
                                              kt::ui::HandlerInfo* info) {
  VhCContextMenuItem* item = m_item.GetContextMenuItem();
  return item != nullptr && item->OnCmdMsg(id, code, extra, info);
}

// ---- VhCChildFrame: the panes' items and observers -----------------------------------------

void VhCChildFrame::InsertViewItem(VhCScenoramaView* view) {
  if (view != nullptr) view->GetNavigatorItem().InsertIntoTree();
}

void VhCChildFrame::AssignFreeObservers() {
  VhCScene3D* scene = GetScene();
  if (scene == nullptr) return;
  VhC3DObserver* last = nullptr;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = GetView(pane);
    VhC3DObservers* observers =
        view != nullptr ? scene->GetObserverCollection(view->GetTrack()) : nullptr;
    if (observers == nullptr) continue;
    // "Free1" for the left panes, "Free2" for the right ones.
    VhC3DObserver* observer =
        pane % 2 == 1 ? observers->GetFreeObserver1() : observers->GetFreeObserver2();
    if (observer == nullptr) continue;
    view->AssignObserver(observer);
    last = observer;
  }
  // Pane 1 then shows what the last pane received.
  if (VhCScenoramaView* first = GetView(1); first != nullptr && last != nullptr) {
    first->AssignObserver(last);
  }
}

void VhCChildFrame::MarkObserverShown(VhCScenoramaView* view) {
  if (view != nullptr && view->GetObserver() != nullptr) {
    view->GetObserver()->SetShownInView(true);
  }
}
