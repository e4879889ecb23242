// The scene editor's COM object: each member forwards to the process-wide editor.
#include "scenorama/automation/scene_editor_com.h"

#include "scenorama/automation/scene_editor.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/static_body.h"

namespace {

// The lambda reports S_OK whenever fn returns, so an editor method that finds nothing to do and
// returns early still counts as a success for the caller.
template <typename Fn>
HRESULT Forward(Fn&& fn) {
  return kt::com::Boundary(IVisualization_SceneEditor::kIid, [&] {
    fn();
    return S_OK;
  });
}

// The result can be null, so callers test it before use.
scenorama::routing::SceneChildFramePort* Frame() {
  return scenorama::routing::AsSceneChildFrame(
      scenorama::routing::GetAppServices().GetActiveChildFrame());
}

}  // namespace

// Has to precede CreateViews, which shows the graphs built here. With no scene open, SetupScene
// returns early and the call still succeeds; IsSceneLoaded tells the two cases apart.
HRESULT VHIVisualization_SceneEditorImpl::InitializeScene() {
  return Forward([] { VhCSceneEditor::SetupScene(); });
}

HRESULT VHIVisualization_SceneEditorImpl::ShutdownEditor() {
  return Forward([] { VhCSceneEditor::Shutdown(); });
}

HRESULT VHIVisualization_SceneEditorImpl::CreateViews(std::uint32_t edit_window,
                                                      std::uint32_t overview) {
  return Forward([&] { VhCSceneEditor::CreateViews(edit_window, overview); });
}

// Does nothing, and still reports success, unless the active child frame is in scene editing. The
// return inside the lambda leaves only the lambda.
HRESULT VHIVisualization_SceneEditorImpl::ActivateViews() {
  return Forward([] {
    scenorama::routing::SceneChildFramePort* frame = Frame();
    if (frame == nullptr || !frame->IsSceneEditingActive()) return;
    VhTSceneEditorState& s = VhCSceneEditor::State();
    if (s.overviewView.valid()) {
      // OSG ignores setSceneData for a node that is already set, so the data is cleared first to
      // have the root attached anew.
      s.overviewView->setSceneData(nullptr);
      s.overviewView->setSceneData(s.overviewRoot.get());
    }
    RemovePaneViewsFromViewer();
  });
}

// The view leaves the viewer but stays in the editor state, so a later CreateViews for the same
// window can add it again without a new context.
HRESULT VHIVisualization_SceneEditorImpl::RemoveEditView() {
  return Forward([] { RemoveViewFromViewer(VhCSceneEditor::State().editView.get()); });
}

HRESULT VHIVisualization_SceneEditorImpl::RemoveOverviewView() {
  return Forward([] { RemoveViewFromViewer(VhCSceneEditor::State().overviewView.get()); });
}

HRESULT VHIVisualization_SceneEditorImpl::GetObjectFileId(const BSTR&, std::int32_t, std::int32_t,
                                                          std::int32_t, BSTR* object_id) {
  if (object_id != nullptr) object_id->clear();
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::InsertObject(const BSTR& model_path, std::int32_t x,
                                                       std::int32_t y, std::int32_t view,
                                                       std::int32_t kind, BSTR* object_id) {
  if (object_id == nullptr) return E_POINTER;
  // Cleared before the attempt and filled only on success, so after a failure the caller finds an
  // empty id and not an old one.
  object_id->clear();
  std::string id;
  const HRESULT hr =
      Forward([&] { VhCSceneEditor::InsertObject(model_path, x, y, view, kind, id); });
  if (SUCCEEDED(hr)) *object_id = id;
  return hr;
}

HRESULT VHIVisualization_SceneEditorImpl::PickObject(std::int32_t view, std::int32_t x,
                                                     std::int32_t y, std::int32_t* hit_kind,
                                                     BSTR* object_id) {
  // Both outputs are required and are checked before the pick runs.
  if (hit_kind == nullptr || object_id == nullptr) return E_POINTER;
  std::string id;
  *hit_kind = VhCSceneEditor::PickObject(view, x, y, id);
  *object_id = id;
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::SetDragMode(std::int32_t mode) {
  return Forward([&] { VhCSceneEditor::SetDragMode(mode); });
}

// dx and dy are mouse distances in pixels, not positions. The call reports success even when the
// chosen view does not exist.
HRESULT VHIVisualization_SceneEditorImpl::Navigate(std::int32_t view, std::int32_t dx,
                                                   std::int32_t dy) {
  VhCSceneEditor::Navigate(view, dx, dy);
  return S_OK;
}

// The two integers are not used. A refused zoom leaves the former one in force and comes back as
// E_INVALIDARG with a text; a valid zoom is stored even before the overview exists.
HRESULT VHIVisualization_SceneEditorImpl::SetOverviewZoom(std::int32_t, std::int32_t, float zoom) {
  if (!VhCSceneEditor::SetOverviewZoom(zoom)) {
    return kt::com::SetError(E_INVALIDARG, IVisualization_SceneEditor::kIid,
                             "The overview zoom must be a finite number above 0.");
  }
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::DragMouse(std::int32_t view, std::int32_t x,
                                                    std::int32_t y) {
  return Forward([&] { VhCSceneEditor::DragMouse(view, x, y); });
}

HRESULT VHIVisualization_SceneEditorImpl::MoveOverviewCamera(std::int32_t dx, std::int32_t dy) {
  VhCSceneEditor::MoveOverviewCamera(dx, dy);
  return S_OK;
}

// Only the first point counts: the marker's handle is placed on it, so the last two arguments have
// no effect.
HRESULT VHIVisualization_SceneEditorImpl::RotateOverviewCamera(std::int32_t x, std::int32_t y,
                                                               std::int32_t, std::int32_t) {
  VhCSceneEditor::RotateOverviewCamera(x, y);
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::ResizeView(std::int32_t view, std::int32_t width,
                                                     std::int32_t height) {
  VhCSceneEditor::ResizeView(view, width, height);
  return S_OK;
}

// Asks for the open scene itself and not for the editor's stored one, so the answer is valid
// before InitializeScene.
HRESULT VHIVisualization_SceneEditorImpl::IsSceneLoaded(std::int32_t* loaded) {
  if (loaded == nullptr) return E_POINTER;
  *loaded = VhCSceneEditor::FindOpenScene() != nullptr ? 1 : 0;
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::ToggleSelection(const BSTR& object_id) {
  return Forward([&] { VhCSceneEditor::ToggleSelection(object_id); });
}

HRESULT VHIVisualization_SceneEditorImpl::ClearSelection() {
  return Forward([] { VhCSceneEditor::ClearSelection(); });
}

HRESULT VHIVisualization_SceneEditorImpl::RemoveObject(const BSTR& object_id) {
  return Forward([&] { VhCSceneEditor::RemoveObject(object_id); });
}

// Press and release share one editor method; the boolean tells them apart.
HRESULT VHIVisualization_SceneEditorImpl::MouseButtonDown(std::int32_t view, std::int32_t x,
                                                          std::int32_t y) {
  return Forward([&] { VhCSceneEditor::MouseButton(view, true, x, y); });
}

HRESULT VHIVisualization_SceneEditorImpl::MouseButtonUp(std::int32_t view, std::int32_t x,
                                                        std::int32_t y) {
  return Forward([&] { VhCSceneEditor::MouseButton(view, false, x, y); });
}

// The flag does more than the name says: while it is set, NavigateEditView slides the camera
// sideways and up or down instead of turning and driving it.
HRESULT VHIVisualization_SceneEditorImpl::EnableUniformScaling() {
  VhCSceneEditor::SetConstraintFlag(true);
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::DisableUniformScaling() {
  VhCSceneEditor::SetConstraintFlag(false);
  return S_OK;
}

// Without an active child frame the handle is 0 and the call still succeeds, so callers must test
// the handle.
HRESULT VHIVisualization_SceneEditorImpl::GetFrameWindow(std::uint32_t* frame) {
  if (frame == nullptr) return E_POINTER;
  kt::ui::FrameWindow* window = scenorama::routing::GetAppServices().GetActiveChildFrame();
  *frame = window != nullptr ? window->GetHandle() : 0;
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::SetEditorWindow(std::uint32_t window) {
  if (scenorama::routing::SceneChildFramePort* frame = Frame()) frame->SetEditorWindow(window);
  return S_OK;
}

// Only values above 0 show the window; zero and negative ones hide it. Without a scene child frame
// nothing happens and the result is still S_OK.
HRESULT VHIVisualization_SceneEditorImpl::ShowEditorWindow(std::int32_t show) {
  if (scenorama::routing::SceneChildFramePort* frame = Frame()) frame->ShowEditorWindow(show > 0);
  return S_OK;
}

// Reports 0 for a static body and 1 for a movable one. The 1 is written before the search, so it
// also stands there after E_FAIL and means nothing without a check of the result.
HRESULT VHIVisualization_SceneEditorImpl::GetObjectKind(const BSTR& object_id,
                                                        std::int32_t* kind) {
  if (object_id.empty() || kind == nullptr) return E_FAIL;
  *kind = 1;
  VhCScene3D* scene = VhCSceneEditor::FindOpenScene();
  if (scene == nullptr) return E_FAIL;
  // Static bodies are searched first, so an id found in both groups is reported as static.
  if (auto* statics = dynamic_cast<VhCStaticBodies*>(scene->GetStaticBodies())) {
    if (statics->FindBodyById(object_id) != nullptr) {
      *kind = 0;
      return S_OK;
    }
  }
  if (VhCMovableBodies* movables = scene->GetMainMovableBodies()) {
    if (movables->FindBodyById(object_id) != nullptr) return S_OK;
  }
  return E_FAIL;
}

// An empty object_id selects the point x, y of the overview; otherwise the point is ignored.
HRESULT VHIVisualization_SceneEditorImpl::LookAt(const BSTR& object_id, std::int32_t x,
                                                 std::int32_t y) {
  VhCSceneEditor::LookAt(object_id, x, y);
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::ResetOverview() {
  VhCSceneEditor::ResetOverview();
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::ZoomOverviewToSelection() {
  VhCSceneEditor::ZoomOverviewToSelection();
  return S_OK;
}

// Works without views too, as the zoom is kept in the editor state. ResetOverview and
// ZoomOverviewToSelection change this value as well as SetOverviewZoom.
HRESULT VHIVisualization_SceneEditorImpl::GetOverviewZoom(float* zoom) {
  if (zoom == nullptr) return E_POINTER;
  *zoom = VhCSceneEditor::State().overviewZoom;
  return S_OK;
}

// The leading :: picks the global function; without it the member would call itself.
HRESULT VHIVisualization_SceneEditorImpl::RenderFrame() {
  ::RenderFrame();
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::SuspendRendering() {
  // The idle sink goes before rendering pauses, and ResumeRendering does the reverse, so the sink
  // is registered only while rendering is on.
  scenorama::render::GetRenderHost().UnregisterIdleSink();
  PauseRendering();
  return S_OK;
}

HRESULT VHIVisualization_SceneEditorImpl::ResumeRendering() {
  ::ResumeRendering();
  scenorama::render::GetRenderHost().RegisterIdleSink();
  return S_OK;
}
