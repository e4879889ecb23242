// The scene kinds of the views: the scene's current view refreshes the frame's view items, the
// stored window layout goes to the splitter, a stored view to the view of its pane, and legacy
// ini scenes read the splitter keys and the "3DVIEW_%d" sections.
#pragma once

#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/scene_ui.h"

class VhCChildFrame;

// The kinds of the component with the views' members; installed by InstallViews.
class VhCViewSceneKinds : public VhCComponentSceneKinds {
 public:
  void ActiveViewChanged(VhCScene3D& scene, VhCBase3DView* previous,
                         VhCBase3DView* current) override;
  void AttachWindowLayout(VhCScene3D& scene, IModelObject* stored) override;
  bool ApplyStoredView(VhCScene3D& scene, std::int32_t pane, IModelObject* stored,
                       bool rebind) override;
  // Legacy ini scenes: the views read "3DVIEW_1" ... in pane order (a pane without a section
  // keeps its settings), the splitter "SplitterPosX"/"SplitterPosY" of "Scene Settings".
  void ImportLegacyViews(VhCScene3D& scene, VhCIniAccessObject& ini) override;
  void ImportLegacySplitter(VhCScene3D& scene, VhCIniAccessObject& ini) override;
  // Once the tracks exist (a legacy scene's or a build's): every view takes the track of its
  // stored id and its observer's copy there, or drops the track.
  void AssignLegacyViewTracks(VhCScene3D& scene) override;
  void ShowCurrentViewObserver(VhCScene3D& scene) override;
};

// What the scene objects ask of the child frame and its views.
class VhCViewSceneUiPort : public VhCSceneUiPort {
 public:
  bool HasChildFrame(VhCScene3D& scene) override;
  void SetClearColorAllViews(VhCScene3D& scene, std::int32_t r, std::int32_t g,
                             std::int32_t b) override;
  void SetBackClipPlaneAllViews(VhCScene3D& scene, double distance) override;
  void ReleaseBackClipPlaneAllViews(VhCScene3D& scene) override;
  bool IsSceneEditingActive(VhCScene3D& scene) override;
  osgViewer::View* GetActiveView(VhCScene3D& scene) override;
  VhC3DObserver* GetActiveViewObserver(VhCScene3D& scene) override;
  std::vector<VhTSceneViewInfo> GetDocumentViews(VhCScene3D& scene) override;
  void ReassignObserverByName(VhCScene3D& scene, VhC3DObserver* observer,
                              const std::string& name) override;
  void ForgetObserver(VhC3DObserver* observer) override;
};

// The child frame that shows the scene (null when none).
VhCChildFrame* GetSceneChildFrame(const VhCScene3D* scene);
