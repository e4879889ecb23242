/*
 * Handles the commands of the scene window: an id enters through OnCmdMsg, is matched in a static
 * message map and reaches a handler. Layouts, showing or hiding the window and the information
 * dialog work on m_frame, while render modes, fog, presets and observers work on whichever scene
 * view is current at that moment. Id tables turn commands into numeric modes for both the
 * executing and the updating handlers, so a menu mark is compared with the same number the command
 * sets. COM errors end at OnCmdMsg, except in the wizard, which catches its own in order to clean
 * up.
 */
#include "scenorama/ui/views/view_commands.h"

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/ui/com_wizard.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/render/camera_manipulator.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/experiment_port.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_info_dialog.h"
#include "scenorama/ui/views/scene_view.h"

namespace ids = scenorama::ids;

namespace {

constexpr const char* kLogCategory = "views";

// The ids of the window's commands: handled here, and reported as handled.
constexpr std::uint32_t kClaimed[] = {ids::cmd::kTileHorizontally,
                                      ids::cmd::kTileVertically,
                                      ids::cmd::kFourViews,
                                      ids::cmd::kOneView,
                                      ids::cmd::kRenderWire,
                                      ids::cmd::kRenderFlat,
                                      ids::cmd::kRenderGouraud,
                                      ids::cmd::kRenderTextured,
                                      ids::cmd::kToggleFog,
                                      ids::cmd::kSceneInformation,
                                      ids::cmd::kRenderMixed,
                                      ids::cmd::kAlignObserver,
                                      ids::cmd::kAtmosphericsCustom,
                                      ids::cmd::kAtmosphericsSunny,
                                      ids::cmd::kAtmosphericsHazy,
                                      ids::cmd::kAtmosphericsFoggy,
                                      ids::cmd::kAtmosphericsSunset,
                                      ids::cmd::kAtmosphericsNight,
                                      ids::cmd::kCreateDefaultObservers,
                                      ids::cmd::kFullScreenExtended,
                                      ids::cmd::kFullScreenToolbar,
                                      ids::cmd::kAtmosphericsRainy,
                                      ids::cmd::kAtmosphericsSnowy};

// Render mode commands and their modes (Gouraud 0, textured 1, flat 2, wire 3, mixed 5).
struct CommandValue {
  std::uint32_t id;
  // Zero is a valid value (Gouraud, custom preset), so a failed lookup is reported as -1 and
  // callers test for a negative number, not for zero.
  std::int32_t value;
};
constexpr CommandValue kRenderModes[] = {{ids::cmd::kRenderMixed, 5},
                                         {ids::cmd::kRenderWire, 3},
                                         {ids::cmd::kRenderFlat, 2},
                                         {ids::cmd::kRenderGouraud, 0},
                                         {ids::cmd::kRenderTextured, 1}};
// The numbers are both the argument of SelectPreset and the value GetMode is compared with, so
// changing one here changes what is applied and what is marked in the menu.
constexpr CommandValue kPresets[] = {
    {ids::cmd::kAtmosphericsCustom, 0}, {ids::cmd::kAtmosphericsSunny, 1},
    {ids::cmd::kAtmosphericsHazy, 2},   {ids::cmd::kAtmosphericsFoggy, 3},
    {ids::cmd::kAtmosphericsSunset, 4}, {ids::cmd::kAtmosphericsNight, 5},
    {ids::cmd::kAtmosphericsRainy, 6},  {ids::cmd::kAtmosphericsSnowy, 7}};

constexpr std::int32_t kQuestionCreateDefaultObservers = 526;
constexpr std::int32_t kAnswerYes = 6;

// Gives null in three cases: no scene, a scene without atmospherics, or an atmospherics object of
// another type, which the dynamic_cast turns into null. Callers therefore need a single test.
VhCAtmospherics* AtmosphericsOf(VhCScene3D* scene) {
  return scene != nullptr ? dynamic_cast<VhCAtmospherics*>(scene->GetAtmospherics()) : nullptr;
}

}  // namespace

VhCVisualizationViewCommandsHandler::VhCVisualizationViewCommandsHandler(VhCChildFrame* frame)
    : m_frame(frame) {}

VhCVisualizationViewCommandsHandler::~VhCVisualizationViewCommandsHandler() {
  // The dialog object can outlive its window, so the window is destroyed only if it still exists,
  // and before the object that owns it is released.
  if (m_sceneInfo && m_sceneInfo->IsWindow()) m_sceneInfo->DestroyWindow();
  m_sceneInfo.reset();
}

// Decides only what OnCmdMsg reports back, not whether a handler runs. The start and
// bodies-changed commands have handlers in the message map but are not in the table, so they run
// here and still travel on to later targets.
bool VhCVisualizationViewCommandsHandler::IsClaimedId(std::uint32_t id) {
  for (std::uint32_t claimed : kClaimed) {
    if (claimed == id) return true;
  }
  return false;
}

// Linear search of the mode table; for example kRenderWire gives 3, and an id that is not listed
// gives -1.
std::int32_t VhCVisualizationViewCommandsHandler::RenderModeOfCommand(std::uint32_t id) {
  for (const CommandValue& entry : kRenderModes) {
    if (entry.id == id) return entry.value;
  }
  return -1;
}

std::int32_t VhCVisualizationViewCommandsHandler::PresetOfCommand(std::uint32_t id) {
  for (const CommandValue& entry : kPresets) {
    if (entry.id == id) return entry.value;
  }
  return -1;
}

bool VhCVisualizationViewCommandsHandler::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                                   kt::ui::HandlerInfo* info) {
  // Looked up before dispatching, because the claim decides the result whatever the handler does
  // or raises.
  const bool claimed = IsClaimedId(id);
  bool handled = false;
  try {
    // The base class searches the map returned by GetMessageMap and calls the matching handler; a
    // ComError raised in that handler surfaces here.
    handled = kt::ui::CommandTarget::OnCmdMsg(id, code, extra, info);
  } catch (const kt::com::ComError& error) {
    // The command's boundary: what was done before the failure stays.
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "command " + std::to_string(id) + ": " + error.what());
    handled = true;
  }
  // Unclaimed ids report false even when a handler has just run, or failed, so routing continues.
  // That is how the start command gets past OnStart to the target that starts the simulation.
  if (!claimed) return false;
  // A claimed id is answered here, so that no later target runs a command of the scene window.
  return handled || code == kt::ui::CN_COMMAND || code == kt::ui::CN_UPDATE_COMMAND_UI;
}

const kt::ui::MessageMap& VhCVisualizationViewCommandsHandler::GetMessageMap() const {
  using Self = VhCVisualizationViewCommandsHandler;
  // Built once, on the first call, and shared by all instances; it is chained to the base class
  // map, so entries missing here are looked up there. The ranges depend on the numeric order of
  // the ids: an id placed between two range ends is sent to the same handler, which then has to
  // find it in its table or ignore it.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::CommandTarget::GetMessageMap())
          .Command(ids::cmd::kOneView, &Self::OnOneView)
          .Command(ids::cmd::kTileHorizontally, &Self::OnTileHorizontally)
          .Command(ids::cmd::kTileVertically, &Self::OnTileVertically)
          .Command(ids::cmd::kFourViews, &Self::OnFourViews)
          .Command(ids::cmd::kFullScreenExtended, &Self::OnFullScreenExtended)
          .CommandRange(ids::cmd::kRenderWire, ids::cmd::kRenderTextured, &Self::OnRenderMode)
          .CommandRange(ids::cmd::kRenderMixed, ids::cmd::kRenderMixed, &Self::OnRenderMode)
          .Command(ids::cmd::kToggleFog, &Self::OnToggleFog)
          .Command(ids::cmd::kAlignObserver, &Self::OnAlignObserver)
          .CommandRange(ids::cmd::kAtmosphericsCustom, ids::cmd::kAtmosphericsNight,
                        &Self::OnPreset)
          .CommandRange(ids::cmd::kAtmosphericsRainy, ids::cmd::kAtmosphericsSnowy, &Self::OnPreset)
          .Command(ids::cmd::kCreateDefaultObservers, &Self::OnCreateDefaultObservers)
          .Command(ids::cmd::kSceneInformation, &Self::OnSceneInformation)
          .Command(ids::cmd::kStartSimulation, &Self::OnStart)
          .Command(ids::cmd::kBodiesChanged, &Self::OnBodiesChanged)
          .UpdateRange(ids::cmd::kTileHorizontally, ids::cmd::kOneView, &Self::OnUpdateEnabled)
          .Update(ids::cmd::kFullScreenExtended, &Self::OnUpdateFullScreenExtended)
          .Update(ids::cmd::kFullScreenToolbar, &Self::OnUpdateFullScreenToolbar)
          .UpdateRange(ids::cmd::kRenderWire, ids::cmd::kRenderTextured, &Self::OnUpdateRenderMode)
          .Update(ids::cmd::kRenderMixed, &Self::OnUpdateRenderMode)
          .Update(ids::cmd::kToggleFog, &Self::OnUpdateFog)
          .Update(ids::cmd::kAlignObserver, &Self::OnUpdateAlign)
          .UpdateRange(ids::cmd::kAtmosphericsCustom, ids::cmd::kAtmosphericsNight,
                       &Self::OnUpdatePreset)
          .UpdateRange(ids::cmd::kAtmosphericsRainy, ids::cmd::kAtmosphericsSnowy,
                       &Self::OnUpdatePreset)
          .Update(ids::cmd::kCreateDefaultObservers, &Self::OnUpdateCreateDefaultObservers)
          .Update(ids::cmd::kSceneInformation, &Self::OnUpdateSceneInformation)
          .Update(ids::cmd::kStartSimulation, &Self::OnUpdateEnabled)
          .UpdateRange(57602, 57604, &Self::OnUpdateDisabled);
  return map;
}

// The current view is asked for afresh on each call and not stored, since it can change or
// disappear between two commands.
VhCScenoramaView* VhCVisualizationViewCommandsHandler::GetCurrentView() {
  return GetCurrentSceneView();
}

// Null when there is no current view or the view has no scene; the handlers below treat both
// alike.
VhCScene3D* VhCVisualizationViewCommandsHandler::GetCurrentScene() {
  VhCScenoramaView* view = GetCurrentView();
  return view != nullptr ? view->GetScene() : nullptr;
}

// ---- Layouts ----------------------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnOneView() {
  if (m_frame != nullptr) m_frame->SetSingleView();
}

void VhCVisualizationViewCommandsHandler::OnTileHorizontally() {
  if (m_frame != nullptr) m_frame->TileHorizontally();
}

void VhCVisualizationViewCommandsHandler::OnTileVertically() {
  if (m_frame != nullptr) m_frame->TileVertically();
}

void VhCVisualizationViewCommandsHandler::OnFourViews() {
  if (m_frame != nullptr) m_frame->ShowFourViews();
}

// ---- Full screen ------------------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnUpdateFullScreenExtended(kt::ui::CmdUI& ui) {
  // Available in both states because the same command enters and leaves full screen; the check
  // mark shows which of the two it will do.
  ui.Enable(true);
  ui.SetCheck(scenorama::render::GetFullscreenState().active ? 1 : 0);
}

void VhCVisualizationViewCommandsHandler::OnUpdateFullScreenToolbar(kt::ui::CmdUI& ui) {
  ui.Enable(!scenorama::render::GetFullscreenState().active);
  ui.SetCheck(0);
}

void VhCVisualizationViewCommandsHandler::OnFullScreenExtended() {
  scenorama::render::RenderHost& host = scenorama::render::GetRenderHost();
  // On GeForce and NVS adapters the idle step stays away while the contexts change.
  const bool geforce = host.IsGeForceOrNvsAdapter();
  // The adapter test is made once and its result reused below, so that the sink removed here is
  // the one registered again at the end.
  if (geforce) host.UnregisterIdleSink();
  // Rendering off, then 100 ms (the pause protocol).
  PauseRendering();
  // The state before the change picks the direction: active means leave, otherwise enter.
  if (scenorama::render::GetFullscreenState().active) {
    // Leaving mirrors entering: the panes get their views back first, then full screen ends, and
    // only then is the hidden frame shown again, maximised.
    RebuildPaneViews();
    LeaveFullscreen();
    if (m_frame != nullptr && m_frame->IsWindow()) m_frame->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
    if (geforce) {
      // Runs after the frame is visible again, and only on the adapters for which the idle sink
      // was taken away.
      for (scenorama::render::PaneView* view : host.GetPaneViews())
        RefreshViewSceneData(view, false);
    }
  } else {
    CreateFullscreenWindows();
    EnterFullscreen();
    // Entering may find nothing to show (no current view, no screen): the window stays.
    if (scenorama::render::GetFullscreenState().active) {
      // The frame is hidden and the pane views are taken out of the viewer only after the state
      // confirms the entry. A failed entry thus leaves the normal window visible with its views in
      // place.
      if (m_frame != nullptr && m_frame->IsWindow()) m_frame->ShowWindow(kt::ui::SW_HIDE);
      RemovePaneViewsFromViewer();
    } else {
      kt::Log(kt::LogLevel::kWarning, kLogCategory, "full-screen mode did not start");
      // Called although the mode is not active, because CreateFullscreenWindows has already run by
      // this point.
      LeaveFullscreen();
    }
  }
  // Rendering on, then 100 ms.
  ResumeRendering();
  // The full-screen picture at once: its window shows the screen as it was until then.
  if (scenorama::render::GetFullscreenState().active) RenderFrame();
  // Comes last, so that idle work resumes only after the contexts have changed and the first
  // full-screen frame is drawn.
  if (geforce) host.RegisterIdleSink();
}

// ---- Render modes and fog ---------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnRenderMode(std::uint32_t id) {
  VhCScene3D* scene = GetCurrentScene();
  const std::int32_t mode = RenderModeOfCommand(id);
  // A negative mode means the id fell inside a mapped range without having a table entry; nothing
  // is changed then.
  if (scene == nullptr || mode < 0) return;
  // Mixed lets every body keep its own mode.
  scene->SetGlobalRenderMode(mode, id == ids::cmd::kRenderMixed);
}

void VhCVisualizationViewCommandsHandler::OnUpdateRenderMode(kt::ui::CmdUI& ui) {
  VhCScene3D* scene = GetCurrentScene();
  ui.Enable(scene != nullptr);
  // The mark follows the scene's global mode and not the last command: with mode 3 set, only the
  // wire entry is checked. Mixed is recognised by its own number, 5.
  ui.SetCheck(scene != nullptr && scene->GetGlobalRenderMode() == RenderModeOfCommand(ui.id())
                  ? 1
                  : 0);
}

void VhCVisualizationViewCommandsHandler::OnToggleFog() {
  // Without a scene or atmospherics the command does nothing; otherwise the new state is the
  // opposite of the one read at this moment.
  if (VhCAtmospherics* atmospherics = AtmosphericsOf(GetCurrentScene())) {
    atmospherics->ChangeFogEnabled(!atmospherics->IsFogEnabled());
  }
}

void VhCVisualizationViewCommandsHandler::OnUpdateFog(kt::ui::CmdUI& ui) {
  VhCScene3D* scene = GetCurrentScene();
  VhCAtmospherics* atmospherics = AtmosphericsOf(scene);
  ui.Enable(scene != nullptr);
  ui.SetCheck(atmospherics != nullptr && atmospherics->IsFogEnabled() ? 1 : 0);
}

// ---- Align ------------------------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnAlignObserver() {
  VhCScenoramaView* view = GetCurrentView();
  // Aligning needs an observer as well as a render view: the first is only tested for, the second
  // is used to find the manipulator.
  if (view == nullptr || view->GetObserver() == nullptr || view->GetRenderView() == nullptr) {
    return;
  }
  // A render view may have no manipulator of this kind, in which case the command ends without
  // effect.
  if (VhCOsgCameramanipulator* manipulator = GetViewCameraManipulator(view->GetRenderView())) {
    manipulator->Align();
  }
}

void VhCVisualizationViewCommandsHandler::OnUpdateAlign(kt::ui::CmdUI& ui) {
  ui.Enable(m_frame != nullptr);
}

// ---- Presets ----------------------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnPreset(std::uint32_t id) {
  VhCAtmospherics* atmospherics = AtmosphericsOf(GetCurrentScene());
  const std::int32_t preset = PresetOfCommand(id);
  if (atmospherics == nullptr || preset < 0) return;
  // The scene is changed before the host is told, so a COM failure further down leaves the new
  // preset in place, and OnCmdMsg logs the error.
  atmospherics->SelectPreset(preset);
  // The host's object of the atmospherics mirrors the mode (a failing call raises).
  kt::com::ComPtr<IAttributeModel> model = scenorama::scene::GetSceneAttributeModel();
  // Having no attribute model is not an error: the preset then applies to the scene alone.
  if (!model) return;
  kt::com::ComPtr<IModelObject> object;
  kt::com::Check(model->GetObject(atmospherics->GetId(), object.Put()), IAttributeModel::kIid);
  // Objects that lack the attribute are passed over, so the write below is tried only where there
  // is something to write to.
  if (!object || !scenorama::access::HasAttribute(object.Get(), "mode")) return;
  scenorama::access::SetAttributeValue(object.Get(), "mode", kt::com::Variant::Int(preset));
}

void VhCVisualizationViewCommandsHandler::OnUpdatePreset(kt::ui::CmdUI& ui) {
  VhCAtmospherics* atmospherics = AtmosphericsOf(GetCurrentScene());
  // Without atmospherics the menu item is left exactly as it came, neither marked nor unmarked.
  if (atmospherics == nullptr) return;
  // At most one entry of the group matches, since the table values differ: mode 6 marks the rainy
  // preset and clears the others.
  ui.SetRadio(atmospherics->GetMode() == PresetOfCommand(ui.id()));
}

// ---- Default observers ------------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnCreateDefaultObservers() {
  VhCScene3D* scene = GetCurrentScene();
  if (scene == nullptr) return;
  scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
  // The question is asked only if an experiment is active and its scene item has unsaved changes;
  // otherwise the wizard opens directly.
  if (experiment != nullptr && experiment->IsSceneItemModified()) {
    const std::int32_t answer =
        GetScenoramaMessageHandler()->DisplayQuestion(kQuestionCreateDefaultObservers, "", "");
    // Any answer but yes cancels the whole command before anything has been saved or created.
    if (answer != kAnswerYes) return;
    // A save that reports false does not stop the command: the scene configuration file is
    // registered with the experiment instead, and the wizard runs in either case.
    if (!scenorama::routing::GetAppServices().SaveCurrentProject()) {
      experiment->RegisterSceneConfigFile();
    }
  }
  RunDefaultObserverWizard(*scene);
}

void VhCVisualizationViewCommandsHandler::RunDefaultObserverWizard(VhCScene3D& scene) {
  scenorama::routing::AppServices& services = scenorama::routing::GetAppServices();
  // This points to the services' own smart pointer, so filling or resetting it here changes what
  // the rest of the application sees.
  kt::com::ComPtr<IUnknown>* holder = services.GetExperimentInfoHolder();
  if (holder == nullptr) return;
  // Declared outside the try block so that the clean-up at the end can tell whether the flag may
  // have been set.
  kt::com::ComPtr<_ExperimentInfo> info;
  try {
    kt::ui::VHCCOMPropSheetWizard wizard;
    wizard.SetWizardMode(kt::ui::VHCCOMPropSheetWizard::kOperationWizard);
    // An object already in the holder is reused. A new one is stored only after it has proved to
    // support _ExperimentInfo, so a wrong object never gets into the holder.
    if (!*holder) {
      kt::com::ComPtr<IUnknown> unknown = services.CreateExperimentInfo();
      if (!unknown || !unknown.As<_ExperimentInfo>()) {
        kt::com::Raise(E_NOINTERFACE, _ExperimentInfo::kIid);
      }
      *holder = unknown;
    }
    // Queried again from the holder, because a reused object has not yet been checked for the
    // interface.
    info = holder->As<_ExperimentInfo>();
    if (!info) kt::com::Raise(E_NOINTERFACE, _ExperimentInfo::kIid, "no experiment info");
    // The flag has to be set before the wizard opens, as the wizard is given this same object to
    // work on.
    kt::com::Check(info->put_CreateDefaultObservers(1), _ExperimentInfo::kIid);
    wizard.AddPropertyObject(info.Get());
    // DoModal blocks until the wizard closes; observers are created only on finish, and cancelling
    // goes straight to the clean-up.
    if (wizard.DoModal() == kt::ui::ID_WIZFINISH) {
      if (VhC3DObservers* observers = scene.GetObserverCollection()) {
        observers->RunDefaultObserverCreation();
      }
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("creating the default observers failed: ") + error.what());
  }
  // On every path: the flag goes back and the holder lets the object go.
  if (info) info->put_CreateDefaultObservers(0);
  holder->Reset();
}

void VhCVisualizationViewCommandsHandler::OnUpdateCreateDefaultObservers(kt::ui::CmdUI& ui) {
  ui.Enable(GetCurrentView() != nullptr);
}

// ---- Scene information ------------------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnSceneInformation() {
  if (m_frame == nullptr) return;
  // A dialog whose window has been closed counts as missing: the old object is replaced by a new
  // one. An open dialog is kept and only has its text refreshed, so repeated commands do not pile
  // up windows.
  if (!m_sceneInfo || !m_sceneInfo->IsWindow()) {
    m_sceneInfo = std::make_unique<VhCSceneInfoDlg>(m_frame, m_frame);
    // Initialising the dialog fills its text.
    if (!m_sceneInfo->CreateModeless(VhCSceneInfoDlg::kTemplate, m_frame)) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory, "the scene information dialog was not made");
      // Dropping the object makes the next command start over with a new dialog.
      m_sceneInfo.reset();
      return;
    }
  } else {
    m_sceneInfo->UpdateSceneInformation();
  }
  m_sceneInfo->ShowWindow(kt::ui::SW_SHOWNORMAL);
}

void VhCVisualizationViewCommandsHandler::OnUpdateSceneInformation(kt::ui::CmdUI& ui) {
  ui.Enable(GetCurrentScene() != nullptr);
}

// ---- Simulation notifications -----------------------------------------------------------------

void VhCVisualizationViewCommandsHandler::OnStart() {
  scenorama::routing::DataControllerPort* controller =
      scenorama::routing::GetAppServices().GetSimulationDataController();
  // Stops here if there is no controller or it declines the run; the track selection and the
  // smoothing then stay as they were. The order matters, as both steps below belong to a run that
  // has begun.
  if (controller == nullptr || !controller->BeginRunForStart()) return;
  scenorama::routing::GetAppServices().UpdateRunningTrackSelectionState();
  // The track safety is applied once, by StartSimulation, where the command goes next.
  controller->ResetSceneObserverSmoothing();
}

void VhCVisualizationViewCommandsHandler::OnBodiesChanged() {
  // Does nothing while there is no data controller, since there are no stream names to refresh.
  if (scenorama::routing::DataControllerPort* controller =
          scenorama::routing::GetAppServices().GetSimulationDataController()) {
    controller->RefreshStreamNames(0);
  }
}
