// Installs the scene editor into the component shell: the editor's COM class and the editor's
// shutdown before the viewer goes.
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_editor_com.h"
#include "scenorama/shell/ports.h"

void scenorama::automation::InstallSceneEditor() {
  scenorama::shell::SetSceneEditor(&VHIVisualization_SceneEditorImpl::Instantiate,
                                   [] { VhCSceneEditor::Shutdown(); });
}
