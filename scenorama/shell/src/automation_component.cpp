// Compiled into the component library: the component offers the scene editor and serves the
// scene generator's class, and the scene generator's deletions take the body (and its parts) out
// of the editor's selection first.
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_generator.h"
#include "scenorama/scene/body.h"
#include "scenorama/shell/automation_install.h"
#include "scenorama/shell/scenorama_impl.h"

namespace {
const bool g_generatorInstalled = [] {
  AddScenoramaPartClass({CLSID_Visualization_SceneGenerator,
                         &VHIVisualization_SceneGeneratorImpl::Instantiate,
                         &VHIVisualization_SceneGeneratorImpl::LiveCount,
                         {}});
  return true;
}();

const bool g_sceneEditorInstalled = [] {
  scenorama::shell::InstallSceneEditor();
  SetSceneGeneratorRemovalListener([](VhC3DBody* body) {
    if (body == nullptr) return;
    std::vector<VhCKinetraAbstractNavigatorObject*> parts;
    body->CollectDescendants(parts);
    for (VhCKinetraAbstractNavigatorObject* part : parts) VhCSceneEditor::ReleaseObject(part);
    VhCSceneEditor::ReleaseObject(body);
  });
  return true;
}();
}  // namespace
