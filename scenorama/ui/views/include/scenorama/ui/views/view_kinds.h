// The scene kinds of the views: the scene's current view refreshes the frame's view items, the
// stored window layout goes to the splitter, a stored view to the view of its pane, and legacy
// ini scenes read the splitter keys and the "3DVIEW_%d" sections.
#pragma once

#include "scenorama/scene/scene_kinds.h"

class VhCChildFrame;

// The kinds of the component with the views' members; installed by InstallViews.
class VhCViewSceneKinds : public VhCSceneKinds {
 public:
  void ActiveViewChanged(VhCScene3D& scene, VhCBase3DView* previous,
                         VhCBase3DView* current) override;
  void AttachWindowLayout(VhCScene3D& scene, IModelObject* stored) override;
  bool ApplyStoredView(VhCScene3D& scene, std::int32_t pane, IModelObject* stored,
                       bool rebind) override;
};

// The child frame that shows the scene (null when none).
VhCChildFrame* GetSceneChildFrame(const VhCScene3D* scene);
