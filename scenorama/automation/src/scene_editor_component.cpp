// Compiled into the component library: the component offers the scene editor, and the scene
// generator's deletions take the body (and its parts) out of the editor's selection first.
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_generator.h"
#include "scenorama/scene/body.h"

namespace {
const bool g_sceneEditorInstalled = [] {
  scenorama::automation::InstallSceneEditor();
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
