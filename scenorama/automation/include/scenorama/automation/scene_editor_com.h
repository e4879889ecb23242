// The component's scene editor object: the host's IVisualization_SceneEditor over the
// process-wide scene editor (VhCSceneEditor). The object holds no state of its own; two
// objects act on the same editor. Host errors raised inside an operation end the member with
// their HRESULT and error info.
#pragma once

#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/host/scene_editor.h"

// Adapts the host's COM calls to the static members of VhCSceneEditor, so a view, selection or
// zoom set through one instance is what the next instance sees. Calls that name a view pass a
// selector on which VhCSceneEditor::ViewOf takes 1 as the edit view and any other value, 0
// included, as the overview. A few members are answered inline: the reserved-flag pair does
// nothing, and the pan-mode pair forwards to the uniform-scaling pair.
class VHIVisualization_SceneEditorImpl final
    : public kt::com::Object<VHIVisualization_SceneEditorImpl, IVisualization_SceneEditor,
                             ISupportErrorInfo> {
 public:
  HRESULT InitializeScene() override;
  HRESULT ShutdownEditor() override;
  HRESULT CreateViews(std::uint32_t edit_window, std::uint32_t overview) override;
  HRESULT ActivateViews() override;
  HRESULT RemoveEditView() override;
  HRESULT RemoveOverviewView() override;
  HRESULT GetObjectFileId(const BSTR& file, std::int32_t x, std::int32_t y, std::int32_t view,
                          BSTR* object_id) override;
  HRESULT InsertObject(const BSTR& model_path, std::int32_t x, std::int32_t y, std::int32_t view,
                       std::int32_t kind, BSTR* object_id) override;
  // The editor's own hit kinds are the VhEEditorHit values: -1 for no hit, 1 and 2 for a static or
  // movable body, 3 and 4 for moving or rotating in the overview, 5 for a dragger.
  HRESULT PickObject(std::int32_t view, std::int32_t x, std::int32_t y, std::int32_t* hit_kind,
                     BSTR* object_id) override;
  HRESULT SetDragMode(std::int32_t mode) override;
  HRESULT Navigate(std::int32_t view, std::int32_t dx, std::int32_t dy) override;
  // E_INVALIDARG for a zoom of zero, below zero or not finite (the zoom stays).
  HRESULT SetOverviewZoom(std::int32_t reserved1, std::int32_t reserved2, float zoom) override;
  HRESULT DragMouse(std::int32_t view, std::int32_t x, std::int32_t y) override;
  HRESULT MoveOverviewCamera(std::int32_t dx, std::int32_t dy) override;
  HRESULT RotateOverviewCamera(std::int32_t x, std::int32_t y, std::int32_t reserved1,
                               std::int32_t reserved2) override;
  HRESULT ResizeView(std::int32_t view, std::int32_t width, std::int32_t height) override;
  HRESULT IsSceneLoaded(std::int32_t* loaded) override;
  HRESULT ToggleSelection(const BSTR& object_id) override;
  HRESULT ClearSelection() override;
  HRESULT RemoveObject(const BSTR& object_id) override;
  // Succeeds without effect, so a host that calls either flag member carries on normally.
  HRESULT SetReservedFlag() override { return S_OK; }
  HRESULT ClearReservedFlag() override { return S_OK; }
  HRESULT MouseButtonDown(std::int32_t view, std::int32_t x, std::int32_t y) override;
  HRESULT MouseButtonUp(std::int32_t view, std::int32_t x, std::int32_t y) override;
  HRESULT EnableUniformScaling() override;
  HRESULT DisableUniformScaling() override;
  // Pan mode has no switch of its own. Enabling uniform scaling, then enabling and disabling pan
  // mode, ends in DisableUniformScaling, so the two modes cannot be held independently.
  HRESULT EnablePanMode() override { return EnableUniformScaling(); }
  HRESULT DisablePanMode() override { return DisableUniformScaling(); }
  HRESULT GetFrameWindow(std::uint32_t* frame) override;
  HRESULT SetEditorWindow(std::uint32_t window) override;
  HRESULT ShowEditorWindow(std::int32_t show) override;
  HRESULT GetObjectKind(const BSTR& object_id, std::int32_t* kind) override;
  HRESULT LookAt(const BSTR& object_id, std::int32_t x, std::int32_t y) override;
  HRESULT ResetOverview() override;
  HRESULT ZoomOverviewToSelection() override;
  HRESULT GetOverviewZoom(float* zoom) override;
  HRESULT RenderFrame() override;
  HRESULT SuspendRendering() override;
  HRESULT ResumeRendering() override;

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    // Only the editor interface itself is reported as giving error info; S_FALSE is a success
    // code, so callers must compare with S_OK.
    return iid == IVisualization_SceneEditor::kIid ? S_OK : S_FALSE;
  }
};
