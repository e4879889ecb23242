// The host's scene editor interface: the host drives an interactive editor of the open scene
// (an edit view and a top-down overview on windows of its own editor window) through a
// component's object that implements it. The members are listed in their fixed slot order; the
// host addresses them by position.
//
// Window handles are handles of the window system (kt::ui::Handle, 32 bits). Coordinates are
// window pixels with the origin at the top-left corner unless a member says otherwise; a view
// selector is 1 for the edit view and anything else for the overview (InsertObject: 0 is the
// overview).
#pragma once

#include <cstdint>

#include "kt/com/com.h"
#include "kt/com/guid.h"

struct IVisualization_SceneEditor : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{5B53BD18-610E-48FC-A934-484F6EF0242F}");
  using BaseInterface = IDispatch;

  virtual HRESULT InitializeScene() = 0;                                              // 1
  virtual HRESULT ShutdownEditor() = 0;                                               // 2
  virtual HRESULT CreateViews(std::uint32_t edit_window, std::uint32_t overview) = 0; // 3
  virtual HRESULT ActivateViews() = 0;                                                // 4
  virtual HRESULT RemoveEditView() = 0;                                               // 5
  virtual HRESULT RemoveOverviewView() = 0;                                           // 6
  virtual HRESULT GetObjectFileId(const BSTR& file, std::int32_t x, std::int32_t y,
                                  std::int32_t view, BSTR* object_id) = 0;            // 7
  virtual HRESULT InsertObject(const BSTR& model_path, std::int32_t x, std::int32_t y,
                               std::int32_t view, std::int32_t kind, BSTR* object_id) = 0;  // 8
  virtual HRESULT PickObject(std::int32_t view, std::int32_t x, std::int32_t y,
                             std::int32_t* hit_kind, BSTR* object_id) = 0;            // 9
  virtual HRESULT SetDragMode(std::int32_t mode) = 0;                                 // 10
  virtual HRESULT Navigate(std::int32_t view, std::int32_t dx, std::int32_t dy) = 0;  // 11
  virtual HRESULT SetOverviewZoom(std::int32_t reserved1, std::int32_t reserved2,
                                  float zoom) = 0;                                    // 12
  virtual HRESULT DragMouse(std::int32_t view, std::int32_t x, std::int32_t y) = 0;   // 13
  virtual HRESULT MoveOverviewCamera(std::int32_t dx, std::int32_t dy) = 0;           // 14
  virtual HRESULT RotateOverviewCamera(std::int32_t x, std::int32_t y, std::int32_t reserved1,
                                       std::int32_t reserved2) = 0;                   // 15
  virtual HRESULT ResizeView(std::int32_t view, std::int32_t width,
                             std::int32_t height) = 0;                                // 16
  virtual HRESULT IsSceneLoaded(std::int32_t* loaded) = 0;                            // 17
  virtual HRESULT ToggleSelection(const BSTR& object_id) = 0;                         // 18
  virtual HRESULT ClearSelection() = 0;                                               // 19
  virtual HRESULT RemoveObject(const BSTR& object_id) = 0;                            // 20
  virtual HRESULT SetReservedFlag() = 0;                                              // 21
  virtual HRESULT ClearReservedFlag() = 0;                                            // 22
  virtual HRESULT MouseButtonDown(std::int32_t view, std::int32_t x, std::int32_t y) = 0;  // 23
  virtual HRESULT MouseButtonUp(std::int32_t view, std::int32_t x, std::int32_t y) = 0;    // 24
  virtual HRESULT EnableUniformScaling() = 0;                                         // 25
  virtual HRESULT DisableUniformScaling() = 0;                                        // 26
  virtual HRESULT EnablePanMode() = 0;                                                // 27
  virtual HRESULT DisablePanMode() = 0;                                               // 28
  virtual HRESULT GetFrameWindow(std::uint32_t* frame) = 0;                           // 29
  virtual HRESULT SetEditorWindow(std::uint32_t window) = 0;                          // 30
  virtual HRESULT ShowEditorWindow(std::int32_t show) = 0;                            // 31
  virtual HRESULT GetObjectKind(const BSTR& object_id, std::int32_t* kind) = 0;       // 32
  virtual HRESULT LookAt(const BSTR& object_id, std::int32_t x, std::int32_t y) = 0;  // 33
  virtual HRESULT ResetOverview() = 0;                                                // 34
  virtual HRESULT ZoomOverviewToSelection() = 0;                                      // 35
  virtual HRESULT GetOverviewZoom(float* zoom) = 0;                                   // 36
  virtual HRESULT RenderFrame() = 0;                                                  // 37
  virtual HRESULT SuspendRendering() = 0;                                             // 38
  virtual HRESULT ResumeRendering() = 0;                                              // 39
};

namespace kt::host {
// The component's class of the scene editor object ("Visualization_SceneEditor Class").
inline constexpr CLSID CLSID_Visualization_SceneEditor =
    kt::com::MakeGuid("{1F7C8AAD-7FC9-44B5-988C-7ACDF849DB07}");
}  // namespace kt::host
