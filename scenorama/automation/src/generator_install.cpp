// Compiled into the component library: the component serves the scene generator's class, and a
// body that the generator deletes leaves the scene editor's selection (with the editor's dragger)
// first, together with its parts.
#include <vector>

#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_generator.h"
#include "scenorama/scene/body.h"
#include "scenorama/shell/scenorama_impl.h"

namespace {
const bool g_installed = [] {
  AddScenoramaPartClass({CLSID_Visualization_SceneGenerator,
                         &VHIVisualization_SceneGeneratorImpl::Instantiate,
                         &VHIVisualization_SceneGeneratorImpl::LiveCount,
                         {}});
  SetSceneGeneratorRemovalListener([](VhC3DBody* body) {
    std::vector<VhCKinetraAbstractNavigatorObject*> parts;
    body->CollectDescendants(parts);
    for (VhCKinetraAbstractNavigatorObject* part : parts) VhCSceneEditor::ReleaseObject(part);
    VhCSceneEditor::ReleaseObject(body);
  });
  return true;
}();
}  // namespace
