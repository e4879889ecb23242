// The "Views" entry, the view entries and the view popup.
#include "scenorama/ui/views/view_items.h"

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/render_services.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

// Builds a view's popup from the scene's tracks and observers, carries out the chosen command, and
// keeps the view's tree entry and the property dialog in step with it. CollectEntries lays out the
// command ids, and UpdateMenu, OnEntry and OnUpdateEntry each call it again instead of keeping its
// result, so an id means the same thing only while the track and observer lists stay unchanged. A
// chosen entry changes the view's track or observer, and the observer's name is then stored.
// Activation and the properties command share one process-wide dialog slot, so at most one view's
// properties are held at a time.
constexpr const char* kLogCategory = "views";

// The slot owns the dialog. The object can remain here after its window is closed, so callers test
// HasWindow as well as the pointer.
struct DialogRegistry {
  ViewPropertyDialogFactory factory;
  std::unique_ptr<VhCViewPropertyDialogPort> dialog;
};
// Allocated on first use and never deleted, so the registry stays usable while other static
// objects are being destroyed at exit.
DialogRegistry& Dialogs() {
  static auto* registry = new DialogRegistry;
  return *registry;
}

// The track's copy of the named observer (null when the track has none).
VhC3DObserver* TrackCopyOf(VhCTrack* track, const std::string& name) {
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  // A missing manager, a null track and a track without observers all end in null, so callers need
  // only one check.
  VhC3DObservers* copies =
      manager != nullptr && track != nullptr ? manager->GetObservers(track) : nullptr;
  return copies != nullptr ? copies->FindObserver(name) : nullptr;
}

}  // namespace

namespace scenorama::ui {
void SetViewPropertyDialogFactory(ViewPropertyDialogFactory factory) {
  Dialogs().factory = std::move(factory);
  // Removing the factory also destroys the dialog it made, while swapping in another factory
  // leaves the current dialog in place.
  if (!Dialogs().factory) Dialogs().dialog.reset();
}
bool IsViewPropertyDialogFactoryInstalled() { return static_cast<bool>(Dialogs().factory); }
VhCViewPropertyDialogPort* GetViewPropertyDialog() { return Dialogs().dialog.get(); }
}  // namespace scenorama::ui

// ---- VhCViewContextMenuItem ------------------------------------------------------------------

VhCViewContextMenuItem::PopupEntries VhCViewContextMenuItem::CollectEntries() const {
  PopupEntries entries;
  VhCScene3D* scene = m_view != nullptr ? m_view->GetScene() : nullptr;
  if (m_view == nullptr || m_view->GetDocument() == nullptr || scene == nullptr) return entries;
  VhC3DObservers* observers = scene->GetObserverCollection();
  if (observers == nullptr) return entries;
  entries.available = true;
  // Without a track manager (the tracks part absent) there are no track entries.
  std::uint32_t next = 2;
  if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
    for (VhCTrack* track : manager->GetTracks()) {
      if (track == nullptr) continue;  // a missing track gets no entry and no id
      // Tracks are numbered first, so a long track list uses up ids that observers would otherwise
      // get.
      if (next > kViewPopupLastId) break;
      entries.tracks.push_back(track);
      ++next;
    }
  }
  for (VhC3DObserver* observer : observers->GetObservers()) {
    // Hidden observers are skipped before the limit is tested, so they neither take an id nor
    // cause the warning.
    if (!observer->IsUserVisible()) continue;
    if (next > kViewPopupLastId) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              kt::Format("the view popup lists %u entries; further observers are left out",
                         kViewPopupLastId));
      break;
    }
    entries.observers.push_back(observer);
    ++next;
  }
  return entries;
}

// Replaces two placeholder items with the real entries. The ids handed out by id++ must follow the
// same order as CollectEntries, because OnEntry turns an id back into a list index.
void VhCViewContextMenuItem::UpdateMenu(kt::ui::Menu& menu, int /*x*/, int /*y*/) {
  const PopupEntries entries = CollectEntries();
  if (!entries.available) return;
  std::string live = ComponentString(ids::str::kSimulatorTrackSource);
  if (scenorama::routing::DataControllerPort* controller =
          scenorama::routing::GetAppServices().GetSimulationDataController()) {
    std::string source;
    if (controller->GetActiveDataSourceInfo(source)) live = live + ": " + source;
  }
  const auto insert_before = [&](std::uint32_t placeholder, std::uint32_t id,
                                 const std::string& text, std::uint32_t flags) {
    // The position is looked up anew for each entry because every insertion pushes the placeholder
    // down by one. Inserting just above it therefore keeps the entries in id order. Without the
    // placeholder, the entry goes to the end.
    const int at = menu.FindItemPosition(placeholder);
    menu.InsertItem(at < 0 ? menu.GetItemCount() : at, id, text, flags);
  };
  std::uint32_t id = 1;
  insert_before(ids::cmd::kSimulationObservers, id++, live, 0);
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  for (VhCTrack* track : entries.tracks) {
    const std::string name = manager != nullptr ? manager->GetTrackName(track) : std::string();
    insert_before(ids::cmd::kSimulationObservers, id++, "Track: " + name, 0);
  }
  VhC3DObserver* shown = m_view->GetObserver();
  for (VhC3DObserver* observer : entries.observers) {
    // Names are compared, not pointers, since the view may be showing a track's copy of the scene
    // observer listed here.
    const bool checked =
        shown != nullptr && kt::EqualsIgnoreCase(observer->GetName(), shown->GetName());
    insert_before(ids::cmd::kObserverList, id++, observer->GetName(),
                  checked ? kt::ui::MF_CHECKED : 0u);
  }
  if (entries.tracks.empty() && entries.observers.empty()) {
    const int at = menu.FindItemPosition(ids::cmd::kObserverList);
    // Drops the separator above the observer list when only the live entry exists. This needs the
    // placeholder's position, so it must run before the deletions below; at > 0 rules out both a
    // missing placeholder and one with nothing above it.
    if (at > 0 && menu.GetItem(at - 1)->IsSeparator()) menu.DeleteItem(at - 1);
  }
  menu.DeleteItemById(ids::cmd::kSimulationObservers);
  menu.DeleteItemById(ids::cmd::kObserverList);
}

const kt::ui::MessageMap& VhCViewContextMenuItem::GetMessageMap() const {
  using Self = VhCViewContextMenuItem;
  // Built once and chained to the base class map. The ranges cover every id CollectEntries can
  // give out, so the handlers must cope with ids that have no entry.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCContextMenuItem::GetMessageMap())
          .CommandRange(1, kViewPopupLastId, &Self::OnEntry)
          .UpdateRange(1, kViewPopupLastId, &Self::OnUpdateEntry);
  return map;
}

// Handles a track choice by keeping the observer's name and finding its counterpart in the new
// source, and an observer choice by keeping the track.
void VhCViewContextMenuItem::OnEntry(std::uint32_t id) {
  const PopupEntries entries = CollectEntries();
  if (!entries.available) return;
  VhCScene3D* scene = m_view->GetScene();
  VhC3DObservers* observers = scene->GetObserverCollection();
  const std::size_t track_count = entries.tracks.size();
  VhC3DObserver* previous = m_view->GetObserver();
  VhC3DObserver* chosen = nullptr;
  if (id <= track_count + 1) {
    if (id == 1) {
      // The live simulation: the scene's observer of the shown observer's name.
      m_view->SetTrack(nullptr);
      if (previous != nullptr) chosen = observers->FindObserver(previous->GetName());
    } else {
      VhCTrack* track = entries.tracks[id - 2];
      m_view->SetTrack(track);
      if (previous != nullptr) {
        chosen = TrackCopyOf(track, previous->GetName());
        if (chosen == nullptr) {
          // The scene's observer unless it follows a body (the track has no copy following the
          // track's clone): then the first free observer.
          VhC3DObserver* scene_observer = observers->FindObserver(previous->GetName());
          chosen = scene_observer != nullptr && scene_observer->GetAttachedBody() == nullptr
                       ? scene_observer
                       : observers->GetFreeObserver1();
        }
      }
    }
  } else {
    // Undoes the numbering: with three tracks, id 5 gives index 0. Larger ids without an entry are
    // dropped by the next line.
    const std::size_t index = id - track_count - 2;
    if (index >= entries.observers.size()) return;
    chosen = entries.observers[index];
    // While a track is shown, an observer attached to a body is replaced by the track's copy,
    // which follows the track's clone of that body. Other observers are used directly from the
    // scene.
    if (m_view->GetTrack() != nullptr && chosen->GetAttachedBody() != nullptr) {
      chosen = TrackCopyOf(m_view->GetTrack(), chosen->GetName());
    }
  }
  if (chosen == nullptr) return;
  if (m_view->IsCurrentView()) {
    if (previous != nullptr) {
      // AssignObserver has to come before StoreObserverName, which writes the name of whichever
      // observer the view holds at that moment.
      m_view->AssignObserver(chosen);
      scene->SetActiveView(m_view);
      m_view->StoreObserverName();
      scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
      // AssignObserver moves only the view's own render camera between observers. The separate
      // full-screen camera has to be moved here, or it would stay with the previous observer.
      if (fullscreen.active && fullscreen.fullscreen_camera != nullptr && previous != chosen) {
        previous->RemoveCamera(fullscreen.fullscreen_camera);
        chosen->AddCamera(fullscreen.fullscreen_camera);
        chosen->UpdateViewManipulators();
        if (scenorama::render::OverlayPaintManager* paint =
                scenorama::render::GetRenderHost().GetScenePaintManager()) {
          paint->RefreshAll();
        }
      }
    }
  } else {
    m_view->AssignObserver(chosen);
    m_view->StoreObserverName();
  }
  scenorama::scene::SetDocumentModified(m_view->GetDocument(), true);
}

void VhCViewContextMenuItem::OnUpdateEntry(kt::ui::CmdUI& ui) {
  // Starts disabled and unchecked, so each early return below leaves the entry that way.
  ui.Enable(false);
  ui.SetCheck(0);
  const PopupEntries entries = CollectEntries();
  if (!entries.available) return;
  const std::uint32_t id = ui.id();
  const std::size_t track_count = entries.tracks.size();
  if (id <= track_count + 1) {
    // Null stands for the live simulation, so id 1 is checked exactly when the view has no track.
    VhCTrack* track = id == 1 ? nullptr : entries.tracks[id - 2];
    ui.Enable(true);
    ui.SetCheck(m_view->GetTrack() == track ? 1 : 0);
    return;
  }
  const std::size_t index = id - track_count - 2;
  if (index >= entries.observers.size()) return;
  VhC3DObserver* observer = entries.observers[index];
  VhCScene3D* scene = m_view->GetScene();
  ui.Enable(!(scene->IsObserverDialogOpen() && m_view->IsCurrentView()));
  VhC3DObserver* shown = m_view->GetObserver();
  ui.SetCheck(shown != nullptr && kt::EqualsIgnoreCase(observer->GetName(), shown->GetName()) ? 1
                                                                                               : 0);
  if (VhCTrack* track = m_view->GetTrack()) {
    VhC3DObserver* copy = TrackCopyOf(track, observer->GetName());
    // With a track shown, an observer is offered only if the track has a copy of it, and a copy
    // with body behaviour must also have its body. This can only disable the entry, not undo the
    // dialog test above.
    if (copy == nullptr || (copy->GetAttachedBody() == nullptr && copy->IsBodyBehaviour())) {
      ui.Enable(false);
    }
  }
}

void VhCViewContextMenuItem::ActivateView(VhCScenoramaView* view, bool left_button) {
  if (view == nullptr) return;
  VhCScene3D* scene = view->GetScene();
  if (view->GetDocument() == nullptr || scene == nullptr) return;
  VhCMouseInputManager* inputs = scene->GetMouseInputManager();
  // Activating the view that is already active does nothing, so an open property dialog is not
  // closed and rebuilt on each click.
  if (inputs == nullptr || scene->GetActiveView() == view) return;
  inputs->SetActiveInput(view->GetMouseInput());
  // The left button moves an open dialog to the new view; otherwise it is only closed.
  RetargetViewPropertyDialog(view, left_button);
  // The scene tells the views' items (overlay) through its kinds.
  scene->SetActiveView(view);
  if (VhCChildFrame* frame = view->GetChildFrame()) {
    // The qualified name calls the FrameWindow version directly, bypassing any SetActiveView of
    // VhCChildFrame.
    frame->kt::ui::FrameWindow::SetActiveView(view);
    // The red border moves with the current view.
    if (VhCSplitterEx* splitter = frame->GetSplitter();
        splitter != nullptr && splitter->IsWindow()) {
      splitter->Invalidate();
    }
  }
}

// Returns whether a dialog window was open, not whether a new one was opened. The old window is
// closed before the factory runs, and if the factory yields nothing the closed object stays in the
// registry.
bool VhCViewContextMenuItem::RetargetViewPropertyDialog(VhCScenoramaView* view, bool create) {
  DialogRegistry& registry = Dialogs();
  if (!registry.dialog || !registry.dialog->HasWindow()) return false;
  registry.dialog->Close();
  if (create && view != nullptr && registry.factory) {
    std::unique_ptr<VhCViewPropertyDialogPort> fresh = registry.factory();
    if (fresh) {
      registry.dialog = std::move(fresh);
      registry.dialog->OpenFor(view, this);
    }
  }
  return true;
}

void VhCViewContextMenuItem::ShowPropertiesDialog() {
  if (m_view == nullptr) return;
  DialogRegistry& registry = Dialogs();
  if (registry.dialog && registry.dialog->HasWindow()) {
    // A dialog open for another view is rebuilt for this one; one already showing this view is
    // just raised.
    if (registry.dialog->GetView() != m_view) {
      RetargetViewPropertyDialog(m_view, true);
    } else {
      registry.dialog->BringToFront();
    }
    return;
  }
  if (!registry.factory) return;
  std::unique_ptr<VhCViewPropertyDialogPort> fresh = registry.factory();
  if (!fresh) return;
  registry.dialog = std::move(fresh);
  registry.dialog->OpenFor(m_view, this);
}

bool VhCViewContextMenuItem::HasPropertiesDialog() const {
  return m_view != nullptr && static_cast<bool>(Dialogs().factory);
}

// A null view with create off closes the window without opening another.
void VhCViewContextMenuItem::ClosePropertiesDialog() { RetargetViewPropertyDialog(nullptr, false); }

// ---- VhCViewNavigatorItem --------------------------------------------------------------------

VhCViewNavigatorItem::VhCViewNavigatorItem(VhCScenoramaView* view)
    : VhCKinetraNavigatorItem(nullptr, ids::str::kViewsLabel, 3, 0),
      m_view(view),
      m_menu(view, this) {
  SetMenuIndex(0);
}

VhCViewNavigatorItem::~VhCViewNavigatorItem() {
  DialogRegistry& registry = Dialogs();
  // OpenFor receives a raw pointer to a menu item, so an open dialog is closed and destroyed here,
  // whichever view it shows.
  if (registry.dialog && registry.dialog->HasWindow()) {
    registry.dialog->Close();
    registry.dialog.reset();
  }
}

kt::ui::TreeItem VhCViewNavigatorItem::GetParentTreeItem() const {
  VhCChildFrame* frame = m_view != nullptr ? m_view->GetChildFrame() : nullptr;
  return frame != nullptr ? frame->GetWindowsItem().GetTreeItem() : 0;
}

void VhCViewNavigatorItem::UpdateItem() {
  VhCKinetraNavigatorItem::UpdateItem();
  kt::ui::TreeCtrl* tree = GetNavigatorTreeControl();
  if (m_view == nullptr || !HasLiveEntry() || tree == nullptr) return;
  // The tree control keeps the overlay image index in bits 8 to 11 of the item state, hence the
  // shift: index 1 becomes 0x100. Zero under the same mask removes the mark from a view that is no
  // longer current.
  tree->SetItemState(GetTreeItem(),
                     m_view->IsCurrentView()
                         ? static_cast<std::uint32_t>(kOverlayCurrentView) << 8
                         : 0u,
                     kt::ui::TVIS_OVERLAYMASK);
  tree->SetItemText(GetTreeItem(), m_view->GetName());
}

void VhCViewNavigatorItem::OnClick() {
  if (m_view == nullptr) return;
  try {
    // Selection goes through the scene's attribute model by internal id. Without a model the click
    // does nothing, and a COM error is logged at debug level instead of leaving the handler.
    if (kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel()) {
      scenorama::access::SelectObjects(model.Get(), {m_view->GetInternalId()});
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, kLogCategory,
            std::string("the view could not be selected: ") + error.what());
  }
}

// ---- VhCWindowsNavigatorItem -----------------------------------------------------------------

VhCWindowsNavigatorItem::VhCWindowsNavigatorItem(VhCChildFrame* frame)
    : VhCKinetraNavigatorItem(nullptr, ids::str::kViewsLabel, 4, kt::ui::TVI_ROOT),
      m_frame(frame) {}
