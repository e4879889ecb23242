#include "scenorama/ui/views/view_kinds.h"

#include "scenorama/automation/host_model.h"
#include "scenorama/scene/scene.h"
#include "scenorama/shell/ports.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

VhCChildFrame* GetSceneChildFrame(const VhCScene3D* scene) {
  if (scene == nullptr || scene->GetChildFrame() == 0) return nullptr;
  return dynamic_cast<VhCChildFrame*>(kt::ui::Window::FromHandle(scene->GetChildFrame()));
}

void VhCViewSceneKinds::ActiveViewChanged(VhCScene3D& scene, VhCBase3DView* previous,
                                          VhCBase3DView* current) {
  if (VhCChildFrame* frame = GetSceneChildFrame(&scene)) {
    if (VhCSplitterEx* splitter = frame->GetSplitter()) splitter->UpdateViewItems();
  }
  for (VhCBase3DView* view : {previous, current}) {
    if (auto* scene_view = dynamic_cast<VhCScenoramaView*>(view)) {
      scene_view->UpdateNavigatorItem();
    }
  }
}

void VhCViewSceneKinds::AttachWindowLayout(VhCScene3D& scene, IModelObject* stored) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  if (frame != nullptr && frame->GetSplitter() != nullptr) {
    frame->GetSplitter()->AttachLayoutObject(stored);
  }
}

bool VhCViewSceneKinds::ApplyStoredView(VhCScene3D& scene, std::int32_t pane,
                                        IModelObject* stored, bool rebind) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  VhCScenoramaView* view = frame != nullptr ? frame->GetView(pane) : nullptr;
  if (view == nullptr || stored == nullptr) return false;
  view->ApplyModelAttributes(stored);
  if (rebind) {
    view->ChangeDataModelObject(
        hostmodel::GetValueText(hostmodel::RequireAttribute(stored, "internal_id").Get()));
  }
  return true;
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

bool VhCViewSceneUiPort::IsSceneEditingActive(VhCScene3D& scene) {
  VhCChildFrame* frame = GetSceneChildFrame(&scene);
  return frame != nullptr && frame->IsSceneEditingActive();
}

osgViewer::View* VhCViewSceneUiPort::GetActiveView(VhCScene3D& scene) {
  auto* view = dynamic_cast<VhCScenoramaView*>(scene.GetActiveView());
  return view != nullptr ? view->GetRenderView() : nullptr;
}

namespace scenorama::ui {

void InstallViews() {
  static VhCViewSceneUiPort port;
  SetSceneUiPort(&port);
  scenorama::shell::SetChildFrameFactory([]() -> kt::ui::FrameWindow* {
    return new VhCChildFrame;
  });
  SetSceneKinds(std::make_shared<VhCViewSceneKinds>());
}

}  // namespace scenorama::ui
