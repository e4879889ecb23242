// The application's global services as the data path, the windows and the automation reach
// them: the host's services the component holds, the open scene document and its frame, the data
// controller and its windows, the navigator, redraw and the data command scope. It extends the
// scene's host port (attribute model, component folder, navigator refresh, redraw) with what the
// layers above the scene need. The application implements it and installs it when it is made
// (SetAppServices, which installs it as the scene's host as well); while none is installed, the
// defaults answer (no host, no document, no controller, nothing to show).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/host/interfaces.h"
#include "kt/kernel/interfaces.h"
#include "kt/ui/frame.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/scene/scene_ports.h"

class VhCScenoramaDocument;
namespace kt::kernel {
class VHCComponentBaseApp;
class VHCDocumentManager;
}  // namespace kt::kernel

namespace scenorama::routing {

class AppServices : public scenorama::scene::SceneHostPort {
 public:
  // ---- The host ----
  // The component's application object under the host's component kernel: help topics
  // (DisplayHelp), the main window, application variables, the keyboard manager, command
  // routing. Null before the application exists.
  virtual kt::kernel::VHCComponentBaseApp* GetComponentApp() { return nullptr; }
  // The kernel's help for the topic (nothing without an application).
  virtual void DisplayHelp(std::uint32_t /*topic*/, kt::ui::Handle /*window*/) {}
  // The host's main window (null without one).
  virtual kt::ui::Window* GetMainWindow() const { return nullptr; }
  // An application variable of the host (without an application, set in the host's variables
  // directly).
  virtual void SetApplicationVariable(const std::string& name, const std::string& value);
  // The application's command routing (its commands and those of the parts it routes to).
  virtual bool OnCmdMsg(std::uint32_t /*id*/, int /*code*/, void* /*extra*/,
                        kt::ui::HandlerInfo* /*info*/) {
    return false;
  }
  virtual kt::com::ComPtr<_Application3> GetApplication() const { return {}; }
  virtual kt::com::ComPtr<IRunStateProvider> GetRunState() const { return {}; }
  virtual kt::com::ComPtr<IServiceRegistry> GetServiceRegistry() const { return {}; }
  // The host project manager (while the component is connected to the other components).
  virtual kt::com::ComPtr<IProjectManager> GetProjectManager() const { return {}; }
  // The host's model service (its selection of scene objects).
  virtual kt::com::ComPtr<IUnknown> GetModelService() const { return {}; }
  // The component's keyboard context, handed to the host's keyboard manager with key strokes.
  virtual kt::com::ComPtr<IUnknown> GetKeyboardContext() const { return {}; }
  // The holder of the experiment info object of an experiment being created (or of the one the
  // default observer wizard edits); null without an application.
  virtual kt::com::ComPtr<IUnknown>* GetExperimentInfoHolder() { return nullptr; }
  // A new experiment info object (null when none can be made).
  virtual kt::com::ComPtr<IUnknown> CreateExperimentInfo() { return {}; }
  // The scene editor service (made on first use); raises a COM error when it cannot be made.
  virtual kt::com::ComPtr<IUnknown> GetSceneEditorService() { return {}; }

  // ---- The scene document and its window ----
  virtual VhCScenoramaDocument* GetSceneDocument() const { return nullptr; }
  virtual kt::kernel::VHCDocumentManager* GetDocumentManager() const { return nullptr; }
  // The documents of the scene document template, oldest first.
  virtual std::vector<VhCScenoramaDocument*> GetSceneDocuments() const { return {}; }
  virtual kt::ui::FrameWindow* GetActiveChildFrame() const { return nullptr; }
  // The active child frame's port (null without a scene window).
  SceneChildFramePort* GetSceneChildFramePort() const {
    return AsSceneChildFrame(GetActiveChildFrame());
  }
  virtual bool IsSceneEditingActive() const { return false; }
  // The scene's current view and observers are brought up to date before a frame is drawn.
  virtual void UpdateCurrentScene() {}
  virtual void ReloadScene() {}
  // Saves the host's current project; false when there is none (a failing save raises).
  virtual bool SaveCurrentProject() { return false; }
  // Replaces the model of one object of the open scene (see the application); false when
  // nothing changed.
  virtual bool LoadObjectModelFile(const std::string& /*object_id*/,
                                   const std::string& /*model_file*/) {
    return false;
  }

  // ---- The data path ----
  virtual DataControllerPort* GetSimulationDataController() const { return nullptr; }
  // A data run or replay is going on.
  virtual bool IsSimulationDataActive() const { return false; }
  virtual DataWindowsPort* GetDataWindows() const { return nullptr; }
  // The active data point's names become the rows of the data stream selector.
  virtual void FillMotionDataSelector(const std::vector<std::string>& /*bodies*/,
                                      const std::vector<std::string>& /*instruments*/,
                                      const std::vector<std::string>& /*units*/) {}
  // The host pane of that id is shown (str::kMotionPlayerPane, str::kMotionDiagnosticsPane, ...).
  virtual bool IsPaneVisible(std::int32_t /*id*/) const { return false; }
  bool IsMotionPlayerPaneVisible() const;
  bool IsMotionDiagnosticsPaneVisible() const;
  // Tells the host whether a track item is selected while the data run or replay.
  virtual void UpdateRunningTrackSelectionState() {}
  // The frame-rate and data-rate displays of the host's status bar are brought up to date.
  virtual void UpdateFrameRateDisplay() {}
  virtual void UpdateDaqRateDisplay() {}
  // While a command of the data path runs (it may wait inside for a data source), the idle step
  // draws but does not step the data; see DataCommandScope.
  virtual void BeginDataCommand() {}
  virtual void EndDataCommand() {}
  virtual bool IsDataCommandRunning() const { return false; }

  // ---- Drawing and the navigator ----
  // Off: the idle step draws every step; on (the default): only when something changed.
  virtual void SetRedrawOnDemand(bool /*flag*/) {}
  // The navigator tree (null without one).
  virtual NavigatorPort* GetNavigator() const { return nullptr; }
};

// The installed services (not owned), else services of defaults.
AppServices& GetAppServices();
// Installs the services, and installs them as the scene's host too (null: the defaults for
// both).
void SetAppServices(AppServices* services);
bool IsAppServicesInstalled();

// A command of the data path runs for the life of the scope.
class DataCommandScope {
 public:
  DataCommandScope() : services_(GetAppServices()) { services_.BeginDataCommand(); }
  ~DataCommandScope() { services_.EndDataCommand(); }
  DataCommandScope(const DataCommandScope&) = delete;
  DataCommandScope& operator=(const DataCommandScope&) = delete;

 private:
  AppServices& services_;
};

}  // namespace scenorama::routing
