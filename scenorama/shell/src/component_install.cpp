/*
 * Brings the component to a working state by running the install functions of its modules in a
 * fixed order and then testing that the expected ports are there. InstallComponent does the
 * installing, and ComponentPorts pairs each port's name with a test that looks at the installed
 * state itself, not at whether a step ran. MissingPorts turns that table into a list of names, and
 * RequirePorts logs the list and may stop the process. The order matters because later steps
 * replace what earlier ones set: the views replace the scene kinds, and the dialogs replace the
 * views' scene UI port. DllGetClassObject runs all this once, on its first call.
 */
#include "scenorama/shell/component_install.h"

#include <vector>

#include "scenorama/automation/scene_editor.h"
#include "scenorama/automation/scene_generator.h"
#include "scenorama/instruments/install.h"
#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/render/video_export.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/routing/install.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/track_items_port.h"
#include "scenorama/routing/track_manager_port.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/navigator_items.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_port.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/shell/automation_install.h"
#include "scenorama/shell/port_check.h"
#include "scenorama/shell/scenorama_impl.h"
#include "scenorama/ui/dialogs/install.h"
#include "scenorama/ui/navigator_install.h"
#include "scenorama/ui/observer_items.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/view_items.h"
#include "scenorama/ui/views/view_kinds.h"

namespace scenorama::shell {
namespace {

// The component serves the scene generator's class; the generator's deletions take the body
// (and its parts) out of the editor's selection first.
void InstallSceneGenerator() {
  // The last member, the list of names, is empty for this class, whereas the scene editor's entry
  // gives one; the generator is added by its CLSID alone.
  AddScenoramaPartClass({CLSID_Visualization_SceneGenerator,
                         &VHIVisualization_SceneGeneratorImpl::Instantiate,
                         &VHIVisualization_SceneGeneratorImpl::LiveCount,
                         {}});
  // The lambda captures nothing, so the listener depends on no object's lifetime and can stay
  // installed as long as the process runs.
  SetSceneGeneratorRemovalListener([](VhC3DBody* body) {
    // A null body has neither parts nor a selection entry to release.
    if (body == nullptr) return;
    std::vector<VhCKinetraAbstractNavigatorObject*> parts;
    // The parts are gathered into a list of their own before the first release, so the loop does
    // not walk the body's tree while the selection is being changed.
    body->CollectDescendants(parts);
    for (VhCKinetraAbstractNavigatorObject* part : parts) VhCSceneEditor::ReleaseObject(part);
    // The body is released separately, after its parts. For a body with two descendants
    // ReleaseObject is called three times, and for one without any just once.
    VhCSceneEditor::ReleaseObject(body);
  });
}

// The ports InstallComponent installs, each with the test that sees it installed.
const std::vector<PortCheck>& ComponentPorts() {
  // A port added to an install step needs a row here, or its absence goes unnoticed. The names are
  // what ends up in the log, so they should stay distinct. The scene kinds are tested by type
  // because step 1 already installs plain ones: a test for mere presence could not tell whether
  // step 5 had replaced them. The automation factories are tested through the scene manager's
  // entry, which InstallAutomation sets together with the other two.
  static const std::vector<PortCheck> ports = {
      // scene
      {"SceneFactory", [] { return static_cast<bool>(scene::GetSceneFactory()); }},
      // The views' kinds replace the component's plain ones.
      {"SceneKinds (views)",
       [] { return dynamic_cast<VhCViewSceneKinds*>(&GetSceneKinds()) != nullptr; }},
      // instruments
      {"SceneInstrumentsFactory", &scene::IsSceneInstrumentsFactoryInstalled},
      // navigator
      {"NavigatorFactory", [] { return static_cast<bool>(routing::GetNavigatorFactory()); }},
      {"NavigatorItemFactory", [] { return scene::GetNavigatorItemFactory() != nullptr; }},
      {"InstrumentItemFactory", [] { return instruments::GetInstrumentItemFactory() != nullptr; }},
      {"TrackItemFactory", [] { return routing::GetTrackItemFactory() != nullptr; }},
      {"TrackItemTest", &ui::IsTrackItemTestInstalled},
      {"NavigatorDropTargetFactory", &ui::IsNavigatorDropTargetFactoryInstalled},
      {"SelectedItemRefresher", &routing::IsSelectedItemRefresherInstalled},
      // routing
      {"SceneDataSource", [] { return scene::GetSceneDataSource() != nullptr; }},
      {"DataControllerFactory",
       [] { return static_cast<bool>(routing::GetDataControllerFactory()); }},
      {"SceneReceiverFactory",
       [] { return static_cast<bool>(routing::GetSceneReceiverFactory()); }},
      {"TrackManagerFactory", [] { return static_cast<bool>(routing::GetTrackManagerFactory()); }},
      {"VideoExportServices", &scenorama::render::IsVideoExportServicesInstalled},
      {"VideoExportRunner", &routing::IsVideoExportRunnerInstalled},
      {"DataWindowsFactory", [] { return static_cast<bool>(routing::GetDataWindowsFactory()); }},
      {"StreamNamesSink", &routing::IsStreamNamesSinkInstalled},
      {"MovableDragStarter", &scene::IsMovableDragStarterInstalled},
      {"CustomizeSheetRunner", &routing::IsCustomizeSheetRunnerInstalled},
      // views
      {"ChildFrameFactory", [] { return static_cast<bool>(routing::GetChildFrameFactory()); }},
      {"ActiveViewObserverGetter", &IsActiveViewObserverGetterInstalled},
      {"ActiveViewObserverAssigner", &IsActiveViewObserverAssignerInstalled},
      {"CurrentViewObserverProvider", &scene::IsCurrentViewObserverProviderInstalled},
      {"ExperimentInfoProvider", &scene::IsExperimentInfoProviderInstalled},
      {"ObserverReassigner", &scene::IsObserverReassignerInstalled},
      // dialogs
      {"SceneUiPort", [] { return GetSceneUiPort() != nullptr; }},
      {"ObserverDialog", [] { return static_cast<bool>(scene::GetObserverDialog().show); }},
      {"ViewPropertyDialogFactory", &ui::IsViewPropertyDialogFactoryInstalled},
      {"InstrumentDialogPort", [] { return static_cast<bool>(GetInstrumentDialogPort().show); }},
      // automation
      {"AutomationManagerFactories",
       [] { return static_cast<bool>(routing::GetAutomationManagerFactories().scene); }},
      {"SceneEditorShutdown", &routing::IsSceneEditorShutdownInstalled},
      {"SceneGeneratorRemovalListener", &IsSceneGeneratorRemovalListenerInstalled},
  };
  return ports;
}

}  // namespace

// Keep the numbered order when adding a step: a step that extends or replaces a port must come
// after the one that sets it. There is no guard against a second run here; the static in
// DllGetClassObject provides that.
void InstallComponent() {
  // 1. scene
  scene::InstallComponentSceneKinds();
  scene::InstallSceneFactory();
  // 2. instruments
  instruments::InstallInstruments();
  // 3. navigator (also the selected-item refresh the data path asks for)
  ui::InstallNavigator();
  // 4. routing
  routing::InstallDataPath();
  // 5. views: they set the scene UI port and replace the component's scene kinds by their own.
  ui::InstallViews();
  // 6. dialogs: their scene UI port extends the views' one and replaces it, so they come after
  //    the views.
  ui::InstallPropertyDialogs();
  // 7. automation
  InstallAutomation();
  // Also sets the shutdown hook that the SceneEditorShutdown row tests.
  InstallSceneEditor();
  // The removal listener calls into VhCSceneEditor, whose class the line before has just added.
  InstallSceneGenerator();
  // Comes last because a port is judged by its present state: checked before step 7, the
  // automation rows could be reported as missing. The result is not used, so where a missing port
  // is not fatal the component carries on after the log entry.
  RequireComponentPorts();
}

// Only collects the names and neither logs nor aborts, so it can be called at any time to look at
// the state.
std::vector<std::string> CheckComponentPorts() { return MissingPorts(ComponentPorts()); }

// Tests the ports afresh on each call. True means none is missing; otherwise the names are logged,
// and a build with KT_FATAL_PORT_CHECK aborts before false can be returned.
bool RequireComponentPorts() { return RequirePorts(CheckComponentPorts()); }

}  // namespace scenorama::shell
