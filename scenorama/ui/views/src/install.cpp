/*
 * Connects the scene and routing layers with the window classes, which those layers reach only
 * through hooks, ports and factories. InstallViews() registers these and UninstallViews() takes
 * them out again. Most hooks start from a scene, find its frame by the window handle the scene
 * holds, and do nothing or give an empty answer if there is none. Calls that concern the current
 * view start from the scene's active view instead.
 */
#include "kt/base/text.h"
#include "scenorama/access/host_model.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/routing/experiment_port.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/observer_items.h"
#include "scenorama/ui/small_dialogs/observer_assignment_dialog.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"
#include "scenorama/ui/views/view_kinds.h"

// Goes through the window handle rather than a stored pointer, so a frame whose window is gone
// gives null. A window of another class gives null too, through the cast.
VhCChildFrame* GetSceneChildFrame(const VhCScene3D* scene) {
  if (scene == nullptr || scene->GetChildFrame() == 0) return nullptr;
  return dynamic_cast<VhCChildFrame*>(kt::ui::Window::FromHandle(scene->GetChildFrame()));
}

void VhCViewSceneKinds::ActiveViewChanged(VhCScene3D& scene, VhCBase3DView* previous,
                                          VhCBase3DView* current) {
  if (VhCChildFrame* frame = GetSceneChildFrame(&scene)) {
    if (VhCSplitterEx* splitter = frame->GetSplitter()) splitter->UpdateViewItems();
  }
  // Both entries are refreshed, because the old view's entry has to lose its mark as the current
  // one. Either pointer may be null; the cast then gives null and the entry is skipped.
  for (VhCBase3DView* view : {previous, current}) {
    if (auto* scene_view = dynamic_cast<VhCScenoramaView*>(view)) {
      scene_view->UpdateNavigatorItem();
    }
  }
}

void VhCViewSceneKinds::AttachWindowLayout(VhCScene3D& scene, IModelObject* stored) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  // A scene without a frame or splitter ignores its stored layout.
  if (frame != nullptr && frame->GetSplitter() != nullptr) {
    frame->GetSplitter()->AttachLayoutObject(stored);
  }
}

// Returns false when the pane has no view or nothing is stored, and the view then keeps its
// values. With rebind the view gives up its own model object for the stored one; without it the
// values are just copied in, and corrections go to the view's own object.
bool VhCViewSceneKinds::ApplyStoredView(VhCScene3D& scene, std::int32_t pane,
                                        IModelObject* stored, bool rebind) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  VhCScenoramaView* view = frame != nullptr ? frame->GetView(pane) : nullptr;
  if (view == nullptr || stored == nullptr) return false;
  // Bound to the stored object first: a value the view refuses is replaced there by the one it
  // keeps, so that no save writes the refused value back.
  if (rebind) {
    // The stored object's internal id becomes the view's id. ApplyModelAttributes() skips that
    // attribute, so this is the one place where it is taken over.
    view->ChangeDataModelObject(scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(stored, "internal_id").Get()));
  }
  view->ApplyModelAttributes(stored);
  return true;
}

void VhCViewSceneKinds::ImportLegacyViews(VhCScene3D& scene, VhCIniAccessObject& ini) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  if (frame == nullptr) return;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    VhCScenoramaView* view = frame->GetView(pane);
    if (view == nullptr) continue;
    // Pane 1 reads section 3DVIEW_1, pane 4 reads 3DVIEW_4.
    const std::string section = kt::Format("3DVIEW_%d", pane);
    std::string name;
    // The name is read here only to see whether the section exists; ImportLegacySettings() reads
    // it again for its value. A pane without the section keeps its settings.
    if (ini.ReadValue(section, "Name", name) != S_OK) continue;
    view->ImportLegacySettings(&ini, section);
  }
}

void VhCViewSceneKinds::ImportLegacySplitter(VhCScene3D& scene, VhCIniAccessObject& ini) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  // Needs the splitter's window, not just the object, as the layout read from the file is applied
  // to it.
  if (frame != nullptr && frame->GetSplitter() != nullptr && frame->GetSplitter()->IsWindow()) {
    frame->GetSplitter()->ReadLegacyLayout(&ini, "Scene Settings");
  }
}

// A separate pass, because ImportLegacySettings() only remembers the track index. The index can be
// applied once the scene's tracks exist.
void VhCViewSceneKinds::AssignLegacyViewTracks(VhCScene3D& scene) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  if (frame == nullptr) return;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = frame->GetView(pane)) view->ApplyStoredTrack();
  }
}

void VhCViewSceneKinds::ShowCurrentViewObserver(VhCScene3D& scene) {
  auto* view = dynamic_cast<VhCScenoramaView*>(scene.GetActiveView());
  VhC3DObserver* observer = view != nullptr ? view->GetObserver() : nullptr;
  // Without a current view or observer the head light stays where it is.
  if (observer == nullptr) return;
  observer->SetShownInView(true);
  const osg::Vec3f eye = observer->GetEyePosition();
  // The light is set at the observer's eye as it is now; this call alone does not make it follow
  // later movement.
  SetHeadLightPosition(scene, eye.x(), eye.y(), eye.z());
}

bool VhCViewSceneUiPort::HasChildFrame(VhCScene3D& scene) {
  return GetSceneChildFrame(&scene) != nullptr;
}

void VhCViewSceneUiPort::SetClearColorAllViews(VhCScene3D& scene, std::int32_t r, std::int32_t g,
                                               std::int32_t b) {
  if (VhCChildFrame* frame = GetSceneChildFrame(&scene)) frame->SetClearColorAllViews(r, g, b);
}

void VhCViewSceneUiPort::SetBackClipPlaneAllViews(VhCScene3D& scene, double distance) {
  if (VhCChildFrame* frame = GetSceneChildFrame(&scene)) {
    frame->SetBackClipPlaneAllViews(static_cast<float>(distance));
  }
}

void VhCViewSceneUiPort::ReleaseBackClipPlaneAllViews(VhCScene3D& scene) {
  if (VhCChildFrame* frame = GetSceneChildFrame(&scene)) frame->ReleaseBackClipPlaneAllViews();
}

bool VhCViewSceneUiPort::IsSceneEditingActive(VhCScene3D& scene) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  return frame != nullptr && frame->IsSceneEditingActive();
}

osgViewer::View* VhCViewSceneUiPort::GetActiveView(VhCScene3D& scene) {
  auto* view = dynamic_cast<VhCScenoramaView*>(scene.GetActiveView());
  return view != nullptr ? view->GetRenderView() : nullptr;
}

VhC3DObserver* VhCViewSceneUiPort::GetActiveViewObserver(VhCScene3D& scene) {
  auto* view = dynamic_cast<VhCScenoramaView*>(scene.GetActiveView());
  return view != nullptr ? view->GetObserver() : nullptr;
}

// Up to four entries in pane order. A pane's observer or render view can still be null, so the
// caller tests both fields.
std::vector<VhTSceneViewInfo> VhCViewSceneUiPort::GetDocumentViews(VhCScene3D& scene) {
  std::vector<VhTSceneViewInfo> views;
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  if (frame == nullptr) return views;
  for (std::int32_t pane = 1; pane <= 4; ++pane) {
    if (VhCScenoramaView* view = frame->GetView(pane)) {
      views.push_back({view->GetObserver(), view->GetRenderView()});
    }
  }
  return views;
}

void VhCViewSceneUiPort::ReassignObserverByName(VhCScene3D& scene, VhC3DObserver* observer,
                                                const std::string& name) {
  if (VhCChildFrame* frame = GetSceneChildFrame(&scene)) {
    frame->ReassignObserverByName(observer, name);
  }
}

// Has no scene to start from, so it reaches the views through the list of living views, whichever
// frame they belong to.
void VhCViewSceneUiPort::ForgetObserver(VhC3DObserver* observer) {
  scenorama::ui::ForgetObserverInViews(observer);
}

namespace scenorama::ui {

namespace {
// Looked up at each call, so the registered hooks follow the current view. Null without a view or
// an observer.
VhC3DObserver* CurrentViewObserver() {
  VhCScenoramaView* view = GetCurrentSceneView();
  return view != nullptr ? view->GetObserver() : nullptr;
}
}  // namespace

void InstallViews() {
  // Static because the port is registered by its plain address, which must stay valid after this
  // function returns.
  static VhCViewSceneUiPort port;
  SetSceneUiPort(&port);
  // The observers' items and the scene ask the current view for its observer; a double click on
  // an observer's entry shows it there.
  SetActiveViewObserverGetter(&CurrentViewObserver);
  scenorama::scene::SetCurrentViewObserverProvider(&CurrentViewObserver);
  // The view is looked up when an observer is assigned, not when the hook is installed. Without a
  // current view the request is dropped.
  SetActiveViewObserverAssigner([](const std::string& name) {
    if (VhCScenoramaView* view = GetCurrentSceneView()) view->AssignObserverByName(name);
  });
  scenorama::routing::SetChildFrameFactory(
      []() -> kt::ui::FrameWindow* { return new VhCChildFrame; });
  SetSceneKinds(std::make_shared<VhCViewSceneKinds>());
  // Observers whose body is missing from a loaded scene: the user chooses another body.
  InstallObserverAssignmentDialog();
  // The default observers follow the application's experiment info (the experiment being created,
  // or the one the "Create Default Observers" wizard edits).
  scenorama::scene::SetExperimentInfoProvider(
      []() -> std::optional<scenorama::scene::ExperimentInfo> {
        kt::com::ComPtr<IUnknown>* holder =
            scenorama::routing::GetAppServices().GetExperimentInfoHolder();
        // The holder can be missing, or be there with nothing in it; both mean that no experiment
        // is being created or edited.
        if (holder == nullptr || !*holder) return std::nullopt;
        kt::com::ComPtr<_ExperimentInfo> info = holder->As<_ExperimentInfo>();
        if (!info) return std::nullopt;
        std::int32_t generate = 0;
        std::string movables;
        // Both values must be readable. If one fails, the provider reports no information rather
        // than a half-filled record.
        if (FAILED(info->get_GenerateDefaultObservers(&generate)) ||
            FAILED(info->get_MovablesList(&movables))) {
          return std::nullopt;
        }
        // Nonzero values other than 1 count as true as well.
        return scenorama::scene::ExperimentInfo{generate != 0, movables};
      });
}

// Empties the hooks so that later calls from the scene or routing layer do not reach these
// classes. A hook added to InstallViews() needs its counterpart here.
void UninstallViews() {
  SetSceneUiPort(nullptr);
  SetActiveViewObserverGetter({});
  scenorama::scene::SetCurrentViewObserverProvider({});
  SetActiveViewObserverAssigner({});
  scenorama::routing::SetChildFrameFactory({});
  SetSceneKinds(nullptr);
  scenorama::scene::SetObserverReassigner({});
  scenorama::scene::SetExperimentInfoProvider({});
}

}  // namespace scenorama::ui
