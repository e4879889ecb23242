// The application's GUI elements in the host frame and its command routing.
#include <optional>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/host/model_service.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/main_frame.h"
#include "kt/ui/canvas.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/registry.h"

namespace ids = scenorama::ids;

using kt::com::ComPtr;

namespace {

constexpr GUID kGroupSimulation = kt::com::MakeGuid("{DEAD9668-6E8D-41B7-96B7-BFB642D3CB4F}");
constexpr GUID kGroupMotionControl = kt::com::MakeGuid("{DEAD5EDF-B37B-408E-AD63-6FCE64B0A85C}");
constexpr GUID kGroupViews = kt::com::MakeGuid("{DEAD88E0-E5C1-441B-912F-F051DDEF865C}");

// These texts identify the panes on both ends: InsertGUIElements assigns them and
// RemoveGUIElements finds the panes by them, so both must use the same constants.
constexpr const char* kPaneNavigator = "{DEAD62F9-E4A7-4E1C-81FD-49F234548632}";
constexpr const char* kPaneMotionPlayer = "{DEAD7DB7-852B-4B2D-A0CE-CF890761E5FD}";
constexpr const char* kPaneSelector = "{DEAD4F2B-0082-40CA-B2A6-03209E6EDBA5}";
constexpr const char* kPaneDiagnostics = "{DEAD4F2B-0082-40CA-B2B6-03219F6EDBCD}";

constexpr std::uint32_t kChildStyle = 0x50800000;  // WS_CHILD | WS_VISIBLE | WS_BORDER

// The toolbar events sink: fills the data-source list when its drop-down opens.
class VhCKinetraToolBarEventsSink final
    : public kt::com::Object<VhCKinetraToolBarEventsSink, IWFToolbarsEvents> {
 public:
  // OnToolbarDropDown reports failed host calls by raising, while a COM method has to answer with
  // an HRESULT, so the work runs inside Boundary.
  HRESULT OnControlDropDown(IWFToolbarControl* control) override {
    return kt::com::Boundary(IWFToolbarsEvents::kIid, [&] {
      GetScenoramaApp().OnToolbarDropDown(control);
      return S_OK;
    });
  }
};

}  // namespace

// ---- InsertGUIElements / RemoveGUIElements
// --------------------------------------------------------

ComPtr<IWFToolbars> VhCScenoramaApp::GetToolbarsObject() const {
  // Callers have to expect two outcomes: an empty pointer when there is no host application, and a
  // raised ComError when the host fails to give its frame.
  if (!m_application) return {};
  ComPtr<IUnknown> frame;
  kt::com::Check(m_application->get_Frame(frame.Put()), _Application3::kIid);
  return frame.As<IWFToolbars>();
}

// Builds the GUI in stages, each depending on the one before: without a tree window there are no
// data windows, and without all the data windows there are no command groups or panes. A missing
// window does not change the result; a raised ComError replaces it and skips the remaining stages
// up to the status variables.
HRESULT VhCScenoramaApp::InsertGUIElements() {
  // 1. Document manager and template.
  CreateDocumentManager();
  // 2. The main window's keys (the kernel reports a missing table), then the menu, whose items
  // show the keys; the status bar's run state follows the two stop commands.
  AddAcceleratorResource(ids::accel::kMainWindow);
  kt::kernel::SetRunStateCommands({ids::cmd::kStopSimulation, ids::cmd::kStopReplay});
  HRESULT result = AddMenuResource(ids::menu::kMainMenu);
  try {
    // 3. The data-source drop-down and the toolbar events sink.
    if (m_application) {
      ComPtr<IUnknown> frame;
      result = m_application->get_Frame(frame.Put());
      if (SUCCEEDED(result) && frame) {
        ComPtr<IWFToolbars> toolbars = frame.As<IWFToolbars>();
        ComPtr<IWFToolbarsCollection> collection;
        if (toolbars) toolbars->get_Toolbars(collection.Put());
        if (collection) {
          ComPtr<IWFToolbarControl> control;
          collection->FindControl(1, ids::cmd::kFirstSource, 1, control.Put());
          if (control) control->put_DropDownStyle(1);
          auto sink = VhCKinetraToolBarEventsSink::Create();
          // The sink and the cookie belong together: the member keeps a reference to the sink
          // while it is advised, and RemoveGUIElements needs the cookie to end the connection.
          m_toolbarSink = ComPtr<IUnknown>(sink->GetUnknown());
          kt::com::Check(collection->Advise(m_toolbarSink.Get(), &m_toolbarEventsCookie),
                         IWFToolbarsCollection::kIid);
        }
      }
    }
    // 4. Windows, command groups and panes.
    kt::ui::Window* main = GetMainWindow();
    const kt::ui::Handle parent = kt::ui::GetSafeHandle(main);
    const kt::ui::Rect rect{10, 10, 20, 20};
    // The navigator tree (the navigator part's tree, else a plain stand-in window).
    kt::ui::Window* tree_window = nullptr;
    // A navigator left from an earlier call is kept, so the factory does not replace an object
    // that may still be in use.
    if (const auto& factory = scenorama::shell::GetNavigatorFactory(); factory && !m_navigator) {
      m_navigator = factory();
    }
    if (m_navigator) {
      tree_window = m_navigator->CreateTreeWindow(parent, rect, kChildStyle, 2);
    } else {
      auto tree = std::make_unique<kt::ui::Window>();
      if (tree->Create("SysTreeView32", "", kChildStyle, rect, parent, 2)) {
        m_navigatorTree = std::move(tree);
        tree_window = m_navigatorTree.get();
      }
    }
    // LockNavigatorUpdates works on this handle, whichever of the two ways made the tree.
    m_navigatorTreeHandle = kt::ui::GetSafeHandle(tree_window);
    if (tree_window != nullptr) {
      // The data path's windows (else plain stand-ins): the selector, the Motion Player and the
      // Motion Diagnostics.
      if (const auto& factory = scenorama::shell::GetDataWindowsFactory();
          factory && !m_dataWindows) {
        m_dataWindows = factory();
      }
      kt::ui::Window* selector = nullptr;
      kt::ui::Window* player = nullptr;
      kt::ui::Window* diagnostics = nullptr;
      if (m_dataWindows) {
        selector = m_dataWindows->CreateDataStreamSelector(parent, rect, kChildStyle, 3);
        // Each window is created only if the one before it exists. A non-null diagnostics window
        // therefore proves that the selector and the player exist too.
        if (selector != nullptr) player = m_dataWindows->CreateMotionPlayer(main);
        if (player != nullptr) diagnostics = m_dataWindows->CreateMotionDiagnostics(main);
      } else {
        auto made = std::make_unique<kt::ui::Window>();
        if (made->Create("SysListView32", "", kChildStyle, rect, parent, 3)) {
          m_dataStreamSelector = std::move(made);
          selector = m_dataStreamSelector.get();
          // The pointer was emptied by the move above, so it can take the next window; one whose
          // Create fails stays in it and is destroyed with it.
          made = std::make_unique<kt::ui::Window>();
          if (made->Create("#32770", "Motion Player", kt::ui::WS_CHILD, rect, parent, 0)) {
            m_motionPlayer = std::move(made);
            player = m_motionPlayer.get();
            made = std::make_unique<kt::ui::Window>();
            if (made->Create("#32770", "Motion Diagnostics", kt::ui::WS_CHILD, rect, parent, 0)) {
              m_motionDiagnostics = std::move(made);
              diagnostics = m_motionDiagnostics.get();
            }
          }
        }
      }
      m_selectorWindow = selector;
      m_motionPlayerWindow = player;
      m_diagnosticsWindow = diagnostics;
      // Testing the last window of the chain is enough for all three, so the player and selector
      // passed to CreatePane below are not null.
      if (diagnostics != nullptr) {
        ComPtr<IWFToolbars> toolbars = GetToolbarsObject();
        if (toolbars) {
          InsertCommandGroups(toolbars.Get());
          ComPtr<IWFPanes> panes;
          kt::com::Check(toolbars->get_Panes(panes.Put()), IWFToolbars::kIid);
          if (panes) {
            // The last argument decides what a refused command id does. For the navigator and the
            // player it is ignored; for the selector and the diagnostics it raises, which ends the
            // stage with an error result while the panes already made remain.
            CreatePane(panes.Get(), ids::str::kNavigatorPane, tree_window, kPaneNavigator, false);
            CreatePane(panes.Get(), ids::str::kMotionPlayerPane, player, kPaneMotionPlayer, false);
            CreatePane(panes.Get(), ids::str::kDataStreamSelectorPane, selector, kPaneSelector,
                       true);
            CreatePane(panes.Get(), ids::str::kMotionDiagnosticsPane, diagnostics, kPaneDiagnostics,
                       true);
          }
        }
      }
    }
  } catch (const kt::com::ComError& error) {
    // Only ComError is turned into a result here; other exceptions leave the method before the
    // status variables are set. What was inserted before the error stays in place until
    // RemoveGUIElements takes out the panes and the sink.
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("InsertGUIElements: ") + error.what());
    result = error.Error();
  }
  // 5. Status variables, always.
  InitStatusVariables();
  return result;
}

// Commands enter each group in the order of its list, so reordering the pairs reorders the group.
// Any failed host call raises and leaves the later groups and resources unregistered.
void VhCScenoramaApp::InsertCommandGroups(IWFToolbars* toolbars) {
  AddCommandGroup(toolbars,
                  {{ids::cmd::kStartSimulation, ids::tbar::kStartSimulation},
                   {ids::cmd::kStopSimulation, ids::tbar::kStopSimulation}},
                  ids::str::kSimulationGroup, kGroupSimulation);
  AddCommandGroup(toolbars,
                  {{ids::cmd::kFirstFrame, ids::tbar::kFirstFrame},
                   {ids::cmd::kPreviousFrame, ids::tbar::kPreviousFrame},
                   {ids::cmd::kStopReplay, ids::tbar::kStopReplay},
                   {ids::cmd::kStartReplayLoop, ids::tbar::kStartReplayLoop},
                   {ids::cmd::kStartReplay, ids::tbar::kStartReplay},
                   {ids::cmd::kNextFrame, ids::tbar::kNextFrame},
                   {ids::cmd::kLastFrame, ids::tbar::kLastFrame}},
                  ids::str::kMotionControlGroup, kGroupMotionControl);
  AddCommandGroup(toolbars,
                  {{ids::cmd::kOneView, ids::tbar::kOneView},
                   {ids::cmd::kTileHorizontally, ids::tbar::kTileHorizontally},
                   {ids::cmd::kTileVertically, ids::tbar::kTileVertically},
                   {ids::cmd::kFourViews, ids::tbar::kFourViews},
                   {ids::cmd::kAlignObserver, ids::tbar::kAlignObserver}},
                  ids::str::kViewsGroup, kGroupViews);
  // These toolbar resources belong to none of the three groups, so they are registered here; the
  // grouped ones are registered by AddCommandGroup.
  static const int kStandalone[] = {
      ids::tbar::kCreateObserver,   ids::tbar::kDeleteObserver,    ids::tbar::kCreateTrack,
      ids::tbar::kDeleteTrack,      ids::tbar::kDeleteMovableBody, ids::tbar::kCreateInstrument,
      ids::tbar::kDeleteInstrument, ids::tbar::kDiagnosticsPane,   ids::tbar::kMotionPlayerPane,
      ids::tbar::kSelectorPane,     ids::tbar::kSceneInformation,  ids::tbar::kReloadScene,
      ids::tbar::kExportVideo,      ids::tbar::kFlyToObject,       ids::tbar::kNavigatorPane};
  for (int resource : kStandalone) {
    kt::com::Check(toolbars->RegisterToolbarResource(resource), IWFToolbars::kIid);
  }
}

// Each pair is a command id followed by its toolbar resource id. Both are plain int, so the
// compiler does not notice if they are swapped.
void VhCScenoramaApp::AddCommandGroup(IWFToolbars* toolbars,
                                      const std::vector<std::pair<int, int>>& pairs,
                                      std::uint32_t title, const GUID& id) {
  ComPtr<IWFCommandGroups> groups;
  kt::com::Check(toolbars->get_CommandGroups(groups.Put()), IWFToolbars::kIid);
  ComPtr<IWFCommandGroup> group;
  kt::com::Check(groups->Add(scenorama::access::ComponentString(title), group.Put()),
                 IWFCommandGroups::kIid);
  kt::com::Check(group->put_Id(id), IWFCommandGroup::kIid);
  for (const auto& [command, resource] : pairs) {
    // The resource is registered before its command joins the group. If a pair fails, the method
    // raises and the group keeps the pairs added before it.
    kt::com::Check(toolbars->RegisterToolbarResource(resource), IWFToolbars::kIid);
    kt::com::Check(group->AddCommand(command, 1, -1), IWFCommandGroup::kIid);
  }
  kt::com::Check(group->put_DisplayStyle(1), IWFCommandGroup::kIid);
  kt::com::Check(group->put_DockRow(2), IWFCommandGroup::kIid);
}

// One number plays three parts here: title_id names the new pane, selects the caption string and
// becomes the pane's command id. The last part is what lets ShowPane(kNavigatorPane) work, because
// FindPane looks the pane up by that same number. An id of its own for the command would break the
// lookup.
void VhCScenoramaApp::CreatePane(IWFPanes* panes, std::int32_t title_id, kt::ui::Window* window,
                                 const std::string& id_text, bool raise_on_failure) {
  ComPtr<IWFPane> pane;
  kt::com::Check(panes->NewPane(title_id, pane.Put()), IWFPanes::kIid);
  if (!pane) return;
  pane->put_Window(static_cast<std::int64_t>(kt::ui::GetSafeHandle(window)));
  pane->put_Caption(scenorama::access::ComponentString(static_cast<std::uint32_t>(title_id)));
  // The text id is a second key, separate from the command id, and the one RemoveGUIElements
  // searches by.
  pane->put_IdText(id_text);
  const HRESULT hr = pane->put_CommandId(title_id);
  // The results of the window, caption and text id calls are not checked; only the command id can
  // raise, and only if the caller asked for it.
  if (raise_on_failure) kt::com::Check(hr, IWFPane::kIid);
}

void VhCScenoramaApp::InitStatusVariables() {
  // Placeholder texts for the time before any data has arrived.
  SetApplicationVariable("fps", "");
  SetApplicationVariable("DaqPerSecond", "DAQ: -");
  SetApplicationVariable("simulationDatapointInfo", "No SimulationDataPoint");
}

// Undoes the insertion from the outside in: first the event connection, then the panes, last the
// document manager. The manager is released after the try block, so this also happens when the
// host calls fail, and the first failure is still reported through the result.
HRESULT VhCScenoramaApp::RemoveGUIElements() {
  HRESULT result = S_OK;
  try {
    ComPtr<IWFToolbars> toolbars = GetToolbarsObject();
    ComPtr<IWFToolbarsCollection> collection;
    if (toolbars) toolbars->get_Toolbars(collection.Put());
    // A cookie of 0 means that nothing is advised. It is cleared only after Unadvise succeeds, so
    // a repeated call does not disconnect twice; if Unadvise raises, the cookie and the sink are
    // kept and the panes are not removed.
    if (collection && m_toolbarEventsCookie != 0) {
      kt::com::Check(collection->Unadvise(m_toolbarEventsCookie), IWFToolbarsCollection::kIid);
      m_toolbarEventsCookie = 0;
      m_toolbarSink.Reset();
    }
    ComPtr<IWFPanes> panes;
    if (toolbars) toolbars->get_Panes(panes.Put());
    if (panes) {
      for (const char* id : {kPaneNavigator, kPaneMotionPlayer, kPaneSelector, kPaneDiagnostics}) {
        ComPtr<IWFPane> pane;
        // Not every pane need exist, since insertion can stop early; an id that is not found
        // leaves the pointer empty and is skipped.
        panes->FindById(id, pane.Put());
        if (pane) kt::com::Check(panes->Remove(pane.Get()), IWFPanes::kIid);
      }
    }
  } catch (const kt::com::ComError& error) {
    result = error.Error();
  } catch (...) {
    result = E_FAIL;
  }
  ReleaseDocumentManager();
  return result;
}

// ---- Panes
// -----------------------------------------------------------------------------------------

void VhCScenoramaApp::FillMotionDataSelector(const std::vector<std::string>& bodies,
                                             const std::vector<std::string>& instruments,
                                             const std::vector<std::string>& units) {
  if (m_dataWindows) m_dataWindows->FillMotionDataSelector(bodies, instruments, units);
}

// The id is the command id given in CreatePane. A ComError is turned into an empty pointer, so
// callers have one test for a missing host, a failed call and an unknown pane.
ComPtr<IWFPane> VhCScenoramaApp::FindPane(std::int32_t id) const {
  try {
    ComPtr<IWFToolbars> toolbars = GetToolbarsObject();
    if (!toolbars) return {};
    ComPtr<IWFPanes> panes;
    kt::com::Check(toolbars->get_Panes(panes.Put()), IWFToolbars::kIid);
    ComPtr<IWFPane> pane;
    if (panes) panes->FindByCommand(id, pane.Put());
    return pane;
  } catch (const kt::com::ComError&) {
    return {};
  }
}

int VhCScenoramaApp::RefreshSelectedNavigatorItem() {
  return m_navigator && m_navigator->RefreshSelectedItem() ? 1 : 0;
}

// Tells the host whether a track is selected while data is active, that is, during a run or in
// replay mode. With a track selected, replay mode gives 1; the same selection with the controller
// idle, or without a controller, gives 0. The value is computed on each call, so it must be called
// again after the selection or the run state changes.
void VhCScenoramaApp::UpdateRunningTrackSelectionState() {
  if (!m_serviceRegistry) return;
  const bool data_active =
      m_controller != nullptr && (m_controller->IsRunning() || m_controller->IsReplayModeSet());
  const bool flag = data_active && m_navigator != nullptr && m_navigator->IsTrackItemSelected();
  ComPtr<IUnknown> unknown;
  // A host without this service is accepted silently; a service that exists but refuses the value
  // raises below.
  if (FAILED(m_serviceRegistry->GetService(kt::host::SID_RunningTrackSelection, unknown.Put())) ||
      !unknown) {
    return;
  }
  ComPtr<IRunningTrackSelection> service = unknown.As<IRunningTrackSelection>();
  if (!service) return;
  kt::com::Check(service->SetRunningTrackSelection(flag ? 1 : 0), IRunningTrackSelection::kIid);
}

void VhCScenoramaApp::ShowPane(std::int32_t id) {
  ComPtr<IWFPane> pane = FindPane(id);
  if (!pane) return;
  // The value starts as not shown, and the result of get_Shown is not checked: if the call fails
  // without writing a value, the pane is made visible.
  VARIANT_BOOL shown = VARIANT_FALSE;
  pane->get_Shown(&shown);
  if (shown == VARIANT_FALSE) pane->put_Visible(1);
}

// A pane that cannot be found counts as not visible, but a pane that exists and fails to answer
// raises, so callers must be ready for a ComError.
bool VhCScenoramaApp::IsPaneVisible(std::int32_t id) const {
  ComPtr<IWFPane> pane = FindPane(id);
  if (!pane) return false;
  VARIANT_BOOL visible = VARIANT_FALSE;
  kt::com::Check(pane->get_Visible(&visible), IWFPane::kIid);
  return visible != VARIANT_FALSE;
}

bool VhCScenoramaApp::IsMotionPlayerPaneVisible() const {
  return IsPaneVisible(ids::str::kMotionPlayerPane);
}

bool VhCScenoramaApp::IsMotionDiagnosticsPaneVisible() const {
  return IsPaneVisible(ids::str::kMotionDiagnosticsPane);
}

void VhCScenoramaApp::OnShowNavigatorPane() { ShowPane(ids::str::kNavigatorPane); }
void VhCScenoramaApp::OnShowMotionPlayerPane() { ShowPane(ids::str::kMotionPlayerPane); }
void VhCScenoramaApp::OnShowDiagnosticsPane() { ShowPane(ids::str::kMotionDiagnosticsPane); }
void VhCScenoramaApp::OnShowSelectorPane() { ShowPane(ids::str::kDataStreamSelectorPane); }

void VhCScenoramaApp::OnToolbarDropDown(IWFToolbarControl* control) {
  if (control == nullptr) return;
  // The sink receives drop-downs of other controls too, so the command id is read first and only
  // the data-source control gets its list filled. The list is reached through a holder, and either
  // may be empty, which leaves the menu as it is.
  std::int32_t command = 0;
  kt::com::Check(control->get_CommandId(&command), IWFToolbarControl::kIid);
  ComPtr<IWFCommandListHolder> holder;
  kt::com::Check(control->get_CommandList(holder.Put()), IWFToolbarControl::kIid);
  ComPtr<IWFCommandList> list;
  if (holder) kt::com::Check(holder->GetList(list.Put()), IWFCommandListHolder::kIid);
  // The controller exists only between start-up and shutdown.
  if (command == ids::cmd::kFirstSource && list && m_controller)
    m_controller->FillDataSourceMenu(list.Get());
}

// ---- Commands
// --------------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCScenoramaApp::GetMessageMap() const {
  // Built once, on the first call, and shared from then on. The base class map is handed in as the
  // parent, so commands not listed here can still reach the base class handlers.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::kernel::VHCComponentBaseApp::GetMessageMap())
          .Command(ids::cmd::kReloadScene, &VhCScenoramaApp::OnReloadScene)
          .Update(ids::cmd::kReloadScene, &VhCScenoramaApp::OnUpdateReloadScene)
          .Command(ids::cmd::kReplaceScene, &VhCScenoramaApp::OnReplaceScene)
          .Update(ids::cmd::kReplaceScene, &VhCScenoramaApp::OnUpdateReplaceScene)
          .Command(ids::cmd::kShowNavigatorPane, &VhCScenoramaApp::OnShowNavigatorPane)
          .Command(ids::cmd::kShowMotionPlayerPane, &VhCScenoramaApp::OnShowMotionPlayerPane)
          .Command(ids::cmd::kShowDiagnosticsPane, &VhCScenoramaApp::OnShowDiagnosticsPane)
          .Command(ids::cmd::kShowSelectorPane, &VhCScenoramaApp::OnShowSelectorPane);
  return map;
}

// Offers the message to the controller, then to the active child frame, then to the base class,
// and stops at the first that handles it. The order is the priority: an id known to the controller
// does not reach the scene's frame. Besides real commands, the same route carries state updates
// and pure handler lookups.
bool VhCScenoramaApp::OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) {
  try {
    // A command may wait inside (a data source asking its simulation); the idle steps the host
    // runs meanwhile draw but do not step the data.
    std::optional<DataCommandScope> running;
    // Only a real execution has CN_COMMAND and no info. Updates and lookups pass without the
    // scope, as they run nothing. The scope lives in an optional inside the try block, so it ends
    // on return and also before the catch below runs.
    if (code == kt::ui::CN_COMMAND && info == nullptr) running.emplace(*this);
    bool handled = false;
    if (m_controller && m_controller->OnCmdMsg(id, code, extra, info)) {
      handled = true;
    } else if (kt::ui::FrameWindow* frame = GetActiveChildFrame();
               frame != nullptr && frame->OnCmdMsg(id, code, extra, info)) {
      handled = true;
    } else {
      handled = kt::kernel::VHCComponentBaseApp::OnCmdMsg(id, code, extra, info);
    }
    // A command may change what the views show: the next idle step draws a frame.
    if (handled && code == kt::ui::CN_COMMAND && info == nullptr) RequestRedraw();
    return handled;
  } catch (const kt::com::ComError& error) {
    // A command that failed counts as handled, so true is returned and the message is not routed
    // on. The log entry names the command; no redraw is requested on this path.
    kt::Log(kt::LogLevel::kWarning, "Scenorama",
            "command " + std::to_string(id) + ": " + error.what());
    return true;
  }
}

void VhCScenoramaApp::OnUpdateReloadScene(kt::ui::CmdUI& ui) { ui.Enable(IsSceneLoaded()); }

void VhCScenoramaApp::OnReplaceScene() {
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  // The command state is refreshed separately from the command itself, so the experiment is
  // checked again here and its absence answered with a warning.
  if (VhCExperiment* experiment = registry != nullptr ? registry->GetActiveExperiment() : nullptr) {
    experiment->SelectSceneConfig();
  } else {
    GetScenoramaMessageHandler()->DisplayWarning(
        kMessageCommandCannotRun, "Replace Scene",
        "no experiment is active (only the scene of an experiment can be replaced)");
  }
}

void VhCScenoramaApp::OnUpdateReplaceScene(kt::ui::CmdUI& ui) {
  // Only an experiment's scene can be replaced: a scene opened as a file offers nothing to do.
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  const bool experiment = registry != nullptr && registry->GetActiveExperiment() != nullptr;
  // All three conditions must hold: with a scene loaded and an experiment active, the command is
  // still disabled while the scene is being edited.
  ui.Enable(IsSceneLoaded() && !IsSceneEditingActive() && experiment);
}

// Works as a bracket around the experiment's reload: leave the suspended state, show progress,
// reload, then undo both in the Restore destructor. Without an active experiment the bracket still
// runs, but only a warning is shown.
void VhCScenoramaApp::ReloadScene() {
  std::int32_t state = 0;
  // The state counts only if the host call succeeds. A host in state 2 is set to 1 for the reload
  // and back to 2 afterwards; a host in state 1 is left alone both times.
  const bool suspended = m_runState && SUCCEEDED(m_runState->GetRunState(&state)) && state == 2;
  if (suspended) m_runState->SetRunState(1);
  const std::string text = scenorama::access::ComponentString(ids::str::kReloadScene);
  // The number 30 ties this activity to the disconnect in Restore, so the two must be changed
  // together.
  kt::kernel::VhCKinetraProgressBarManager::ConnectProgressActivity(30, text, text);
  // The progress activity and the host's run state are restored on every way out, also when a
  // host call raises.
  struct Restore {
    // A counted reference of its own, so the provider is still there for the destructor even if
    // m_runState is released during the reload.
    ComPtr<IRunStateProvider> run_state;
    bool suspended;
    ~Restore() {
      // Progress ends before the host goes back to state 2. The object is declared ahead of the
      // reload and destroyed on leaving the method, hence after the redraw request.
      kt::kernel::VhCKinetraProgressBarManager::DisconnectProgressActivity(30);
      if (suspended && run_state) run_state->SetRunState(2);
    }
  } restore{m_runState, suspended};
  // The active experiment reloads its scene configuration.
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  if (VhCExperiment* experiment = registry != nullptr ? registry->GetActiveExperiment() : nullptr) {
    experiment->ReloadSceneConfig();
  } else {
    GetScenoramaMessageHandler()->DisplayWarning(
        kMessageCommandCannotRun, "Reload Scene",
        "no experiment is active (only the scene of an experiment can be reloaded)");
  }
  RequestRedraw();
}

// Windows can lock only one window at a time, and a call with 0 releases whichever is locked. The
// release therefore first checks that the locked window is this tree, or it would end a lock set
// by someone else. The handle is a copy that can outlive its window, hence the IsWindow test.
void VhCScenoramaApp::LockNavigatorUpdates(bool lock) {
  if (m_navigatorTreeHandle == 0 || !kt::ui::IsWindow(m_navigatorTreeHandle)) return;
  if (lock) {
    kt::ui::LockWindowUpdate(m_navigatorTreeHandle);
  } else if (kt::ui::GetLockedWindow() == m_navigatorTreeHandle) {
    kt::ui::LockWindowUpdate(0);
  }
}
