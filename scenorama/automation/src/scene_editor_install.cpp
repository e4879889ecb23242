// Installs the scene editor into the component shell: the editor's COM class (served, counted
// and registered like the component's other part classes) and the editor's shutdown before the
// viewer goes.
#include "kt/host/scene_editor.h"
#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_editor_com.h"
#include "scenorama/shell/ports.h"
#include "scenorama/shell/scenorama_impl.h"

void scenorama::automation::InstallSceneEditor() {
  AddScenoramaPartClass({kt::host::CLSID_Visualization_SceneEditor,
                         &VHIVisualization_SceneEditorImpl::Instantiate,
                         &VHIVisualization_SceneEditorImpl::LiveCount,
                         {"Scenorama.Visualization_SceneEditor"}});
  scenorama::shell::SetSceneEditorShutdown([] { VhCSceneEditor::Shutdown(); });
}
