// The visualisation component's one application object: life cycle under the host's component
// kernel, the idle-driven main loop, the GUI elements and command routing, the scene document
// and the accessors the rest of the component uses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/host/interfaces.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/clipboard.h"
#include "kt/ui/frame.h"
#include "scenorama/render/render_services.h"
#include "scenorama/routing/clipboard_formats.h"
#include "scenorama/shell/ports.h"

class VhCOsgCapabilities;
class VhCScenoramaDocument;
class VhCProjectManagerEventsSink;
class VhCLegacyFileImportEvents;

// Renderer modes of the visualisation settings.
enum VhERenderModeExtern : std::int32_t { rmePerformance = 0, rmeQuality = 1 };

class VhCScenoramaApp : public kt::kernel::VHCComponentBaseApp,
                        public scenorama::render::RenderHost {
 public:
  VhCScenoramaApp();
  ~VhCScenoramaApp() override;

  // ---- Module and kernel virtual operations ----
  bool InitInstance() override;
  void InitComponentName() override;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // The component's id blocks; nothing when a pointer is null. The caller frees the lists.
  void GetIdRanges(std::int32_t* count1, std::int32_t** list1, std::int32_t* count2,
                   std::int32_t** list2);

  // ---- Life cycle ----
  HRESULT Connect(IUnknown* host, const VARIANT& parameter) override;
  HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path) override;
  HRESULT ConnectToOtherComponents() override;
  HRESULT InsertGUIElements() override;
  HRESULT StartupCompleted() override;
  HRESULT FinalizeInitialization() override;
  HRESULT ShutDownRequest(VARIANT_BOOL* allowed) override;
  HRESULT StartShutdown(VARIANT_BOOL* flag) override;
  HRESULT RemoveNonPersistentGUIElements() override;
  HRESULT RemoveGUIElements() override;
  HRESULT RemoveComponentConnections() override;
  HRESULT Disconnect() override;

  // ---- Idle loop ----
  void ConnectIdleSink();
  void DisconnectIdleSink();
  bool IsIdleSinkRegistered() const { return m_idleSinkRegistered; }
  int OnIdle();
  // While a command of the data path runs (it may wait inside for a data source, the host then
  // runs idle steps meanwhile), the idle step draws but does not step the data.
  class DataCommandScope {
   public:
    explicit DataCommandScope(VhCScenoramaApp& app) : app_(app) { app_.BeginDataCommand(); }
    ~DataCommandScope() { app_.EndDataCommand(); }
    DataCommandScope(const DataCommandScope&) = delete;
    DataCommandScope& operator=(const DataCommandScope&) = delete;

   private:
    VhCScenoramaApp& app_;
  };
  bool IsDataCommandRunning() const { return m_dataCommandDepth > 0; }
  void BeginDataCommand() { ++m_dataCommandDepth; }
  void EndDataCommand() { --m_dataCommandDepth; }
  void UpdateFrameRateDisplay();
  void UpdateDaqRateDisplay();
  // One data step of the idle step (counted and timed); true when it distributed a frame.
  bool RunDataStep(bool following);
  // Logs the data step figures of the run (info) and starts them anew.
  void LogDataStepStats();
  // Redraw on change: the idle step draws a frame only when something changed since the last one
  // (a data frame, a command, the scene document, the viewer's own events and animations, an
  // animated scene), and never more often than the frame-rate cap. Anyone who changes what the
  // views show without going through those asks for a frame here.
  void RequestRedraw() { m_redrawRequested = true; }
  bool IsRedrawRequested() const { return m_redrawRequested; }
  // The frame-rate cap in frames per second (the host setting "Kinetra.MaxFramesPerSecond", read
  // in Connect; default 60); 0 draws every change at once.
  void SetMaxFrameRate(std::int32_t frames_per_second);
  std::int32_t GetMaxFrameRate() const { return m_maxFrameRate; }
  // A pause after every drawn frame (the host setting "Kinetra.DrawDelayMs", read in Connect;
  // default 0): stands for a slow graphics card or a machine busy with other work, for tests
  // and benchmarks of the data path.
  void SetDrawDelay(std::int32_t milliseconds) { m_drawDelayMs = std::max<std::int32_t>(0, milliseconds); }
  // A stall of the UI thread while data comes in (the host setting "Kinetra.DrawStallMs", read
  // in Connect; default 0): once in every run of the data, after a frame drawn a second or more
  // after the first frame the run drew, the thread spins (busy, not asleep) for that long. It
  // stands for a thread that draws a heavy scene on a busy machine, for tests and benchmarks of
  // the data path.
  void SetDrawStall(std::int32_t milliseconds) {
    m_drawStallMs = std::max<std::int32_t>(0, milliseconds);
  }
  // What the data steps of the run did so far: steps, the steps that followed another one
  // without a frame drawn between (data waited), the longest step (seconds), and the frames not
  // drawn because data waited; the frames drawn while the data ran and the longest time between
  // two of them (what the window waited for). Logged (info) when the data stops.
  struct DataStepStats {
    std::uint64_t steps = 0;
    std::uint64_t following_steps = 0;
    double longest_seconds = 0.0;
    double longest_cpu_seconds = 0.0;  // the CPU time of the longest step
    std::uint64_t frames_held_back = 0;
    std::uint64_t frames_drawn = 0;
    double first_drawn = -1.0;  // monotonic seconds
    double last_drawn = -1.0;
    double longest_between_drawn = 0.0;
    // The idle loop's turns while the data ran: while it runs the loop calls the idle step at
    // least every few milliseconds, so the longest time between two calls is the longest that
    // input waited (pictures are drawn only when something changed; a turn comes regardless).
    double last_turn = -1.0;  // monotonic seconds
    double longest_between_turns = 0.0;
  };
  const DataStepStats& GetDataStepStats() const { return m_dataStepStats; }
  // Whether the idle step may draw (the render-enable token and a loaded scene), and whether it
  // has a frame to draw (something changed since the last one).
  bool CanRender();
  bool FrameWanted();

  // ---- Accessors ----
  scenorama::shell::DataControllerPort* GetSimulationDataController() const {
    return m_controller.get();
  }
  bool IsSimulationDataActive() const;
  kt::kernel::VHCDocumentManager* GetDocumentManager() const { return m_documentManager.get(); }
  VhCScenoramaDocument* GetSceneDocument() const;
  bool IsSceneLoaded() override;
  // The paint manager of the open scene's instruments (null without a scene or instruments).
  scenorama::render::OverlayPaintManager* GetScenePaintManager() override;
  kt::ui::FrameWindow* GetActiveChildFrame() const;
  bool IsSceneEditingActive() const;
  kt::com::ComPtr<IAttributeModel> GetAttributeModel() const;
  kt::com::ComPtr<IUnknown> GetModelService() const { return m_modelService; }
  kt::com::ComPtr<IUnknown> GetObjectLibraryService() const { return m_objectLibraryService; }
  kt::com::ComPtr<IUnknown> GetProjectResetService() const { return m_projectResetService; }
  // The experiment info object of an experiment being created (set by the wizard support).
  kt::com::ComPtr<IUnknown>* GetExperimentInfoHolder() { return &m_experimentInfo; }
  kt::com::ComPtr<_Application3> GetApplication() const { return m_application; }
  kt::com::ComPtr<IRunStateProvider> GetRunState() const { return m_runState; }
  kt::com::ComPtr<IServiceRegistry> GetServiceRegistry() const { return m_serviceRegistry; }
  // The host project manager (held from ConnectToOtherComponents to RemoveComponentConnections).
  kt::com::ComPtr<IProjectManager> GetProjectManager() const { return m_projectManager; }
  std::string GetName() const { return m_componentName; }
  // The component's keyboard context (accelerator resource 104), handed to the host's keyboard
  // manager with each key stroke; null before ConnectToOtherComponents.
  kt::com::ComPtr<IUnknown> GetKeyboardContext() const { return m_keyboardContext; }
  std::string GetHostFrameText() const { return m_hostText; }
  bool IsMultisamplingEnabled() override { return m_multisampling; }
  std::int32_t GetMouseSensitivity() override { return m_mouseSensitivity; }
  void SetMouseSensitivity(std::int32_t value) { m_mouseSensitivity = value; }
  void ApplyRendererMode(std::int32_t mode);
  VhCOsgCapabilities* GetCapabilities() const { return m_capabilities.get(); }
  bool IsGeForceOrNvsAdapter() override;
  bool IsOpenGLCheckPassed() const;
  std::filesystem::path GetComponentDirectory() override;
  // The folder of the module file path with its trailing separator; empty without one.
  static std::string ComponentDirectoryOf(const std::string& module_path);
  static std::string CreateUniqueIdText();
  void SetRedrawOnDemand(bool flag) { m_redrawOnDemand = flag; }
  int RedrawIfRequested();
  void UpdateCurrentScene();

  // ---- GUI elements and commands ----
  void ShowPane(std::int32_t id);
  kt::com::ComPtr<IWFPane> FindPane(std::int32_t id) const;
  bool IsPaneVisible(std::int32_t id) const;
  bool IsMotionPlayerPaneVisible() const;
  bool IsMotionDiagnosticsPaneVisible() const;
  void InitStatusVariables();
  void ReloadScene();
  // Replaces the model of one object of the open scene (a static body, a body of the main
  // movable-body group or a track's clone, found by internal id) by the model file under a new
  // transform node and records the file in the object's model attributes. False without an open
  // scene, for an unknown id and for a file that gives no model (nothing changes then). Host
  // failures on the way raise kt::com::ComError.
  bool LoadObjectModelFile(const std::string& object_id, const std::string& model_file);
  // The navigator tree's selected item hands its object to the host as the current selection
  // again; 0 when nothing is selected (or there is no navigator).
  int RefreshSelectedNavigatorItem();
  // Tells the host whether a track item is selected while the data run or replay.
  void UpdateRunningTrackSelectionState();
  // The navigator tree (null until InsertGUIElements made it, or without a navigator part).
  scenorama::shell::NavigatorPort* GetNavigator() const { return m_navigator.get(); }
  // Locks (true) or releases (false) the navigator tree's window updates while an experiment
  // loads; nothing without a tree.
  void LockNavigatorUpdates(bool lock);
  void OnToolbarDropDown(IWFToolbarControl* control);
  // The data path's windows (null until InsertGUIElements made them, or without a data path).
  scenorama::shell::DataWindowsPort* GetDataWindows() const { return m_dataWindows.get(); }
  // The active data point's names become the rows of the data stream selector.
  void FillMotionDataSelector(const std::vector<std::string>& bodies,
                              const std::vector<std::string>& instruments,
                              const std::vector<std::string>& units);
  // The windows of the panes (the data path's windows, else stand-ins); null before
  // InsertGUIElements.
  kt::ui::Window* GetMotionPlayerWindow() const { return m_motionPlayerWindow; }
  kt::ui::Window* GetDataStreamSelectorWindow() const { return m_selectorWindow; }
  kt::ui::Window* GetMotionDiagnosticsWindow() const { return m_diagnosticsWindow; }

  // ---- Scene document ----
  bool CreateDocumentManager();
  int ReleaseDocumentManager();
  HRESULT ShowSceneWindow();
  HRESULT OpenSceneDocument(const std::string& path);
  void CloseSceneDocuments();
  // Called by the scene document when it goes away and by the child frame when it is
  // destroyed: the remembered pointers are cleared.
  void OnSceneDocumentDestroyed(VhCScenoramaDocument* document);
  // The document remembered by ShowSceneWindow / OpenSceneDocument (null once it is gone).
  VhCScenoramaDocument* GetRememberedSceneDocument() const { return m_openSceneDocument; }

  // ---- RenderHost ----
  // The scene's current view and the pane views, through the child frame's port.
  osgViewer::View* GetCurrentSceneView() override;
  std::vector<scenorama::render::PaneView*> GetPaneViews() override;
  scenorama::shell::SceneChildFramePort* GetSceneChildFramePort() const {
    return scenorama::shell::AsSceneChildFrame(GetActiveChildFrame());
  }
  // The scene's current view window, the full-screen source and the scene's root node come
  // from the child frame's port.
  const scenorama::render::RenderWindow* GetCurrentSceneWindow() override;
  scenorama::render::FullscreenSource* GetFullscreenSource() override;
  osg::Node* GetSceneRootNode() override;
  // The shell answers the child frame's commands and the asset manager's relink.
  void RunChildFrameCommand(std::uint32_t id) override;
  void RelinkShaderPrograms() override;
  // The host keyboard manager's accelerator interface translates the key; a manager without the
  // interface translates nothing, another failure raises its COM error.
  bool TranslateHostKey(std::uint32_t virtual_key, std::uint32_t modifiers,
                        IUnknown* context) override;
  // The editor's shutdown (installed by the automation part), run before the viewer goes.
  void ShutdownSceneEditor() override { scenorama::shell::ShutdownSceneEditor(); }
  // The scene editor service: on first use the component's editor object is created by its
  // class id, run and asked for IVisualization_SceneEditor; kept until the application goes.
  // Raises E_POINTER as a COM error when it cannot be made.
  kt::com::ComPtr<IUnknown> GetSceneEditorService();
  void UnregisterIdleSink() override { DisconnectIdleSink(); }
  void RegisterIdleSink() override { ConnectIdleSink(); }

  // Idle-step state (process-wide in the step; kept here so that a test can start afresh).
  void ResetIdleState();

 private:
  void InsertCommandGroups(IWFToolbars* toolbars);
  void AddCommandGroup(IWFToolbars* toolbars, const std::vector<std::pair<int, int>>& pairs,
                       std::uint32_t title, const GUID& id);
  void CreatePane(IWFPanes* panes, std::int32_t title_id, kt::ui::Window* window,
                  const std::string& id_text, bool raise_on_failure);
  kt::com::ComPtr<IWFToolbars> GetToolbarsObject() const;
  void OnReloadScene() { ReloadScene(); }
  void OnUpdateReloadScene(kt::ui::CmdUI& ui);
  void OnReplaceScene();
  void OnUpdateReplaceScene(kt::ui::CmdUI& ui);
  void OnShowNavigatorPane();
  void OnShowMotionPlayerPane();
  void OnShowDiagnosticsPane();
  void OnShowSelectorPane();
  void FetchAttributeModel();
  void FetchModelService();
  template <typename Body>
  HRESULT Guarded(const char* step, Body body);
  void ReportIdleWorkToHost(bool did_work, std::optional<std::uint32_t> due_ms);

  bool m_idleSinkRegistered = false;
  // Stand-ins of the windows that other parts build (navigator tree, data stream selector,
  // motion player, motion diagnostics) when those parts are not installed: plain windows that
  // carry the panes.
  std::unique_ptr<kt::ui::Window> m_navigatorTree;
  std::unique_ptr<scenorama::shell::NavigatorPort> m_navigator;
  kt::ui::Handle m_navigatorTreeHandle = 0;
  std::unique_ptr<scenorama::shell::DataWindowsPort> m_dataWindows;
  std::unique_ptr<kt::ui::Window> m_dataStreamSelector;
  std::unique_ptr<kt::ui::Window> m_motionPlayer;
  std::unique_ptr<kt::ui::Window> m_motionDiagnostics;
  kt::ui::Window* m_motionPlayerWindow = nullptr;
  kt::ui::Window* m_selectorWindow = nullptr;
  kt::ui::Window* m_diagnosticsWindow = nullptr;
  std::string m_componentName;
  VhCScenoramaDocument* m_openSceneDocument = nullptr;
  bool m_redrawOnDemand = true;
  kt::com::ComPtr<IServiceRegistry> m_serviceRegistry;
  kt::com::ComPtr<IIdleProcessingService> m_idleService;
  std::uint32_t m_idleCookie = 0;
  std::uint32_t m_toolbarEventsCookie = 0;
  kt::com::ComPtr<IUnknown> m_toolbarSink;
  kt::ui::Handle m_sceneChildFrame = 0;
  kt::com::ComPtr<_Application3> m_application;
  kt::com::ComPtr<IRunStateProvider> m_runState;
  std::unique_ptr<scenorama::shell::DataControllerPort> m_controller;
  kt::com::ComPtr<IUnknown> m_visualizationSettings;
  bool m_multisampling = false;
  std::int32_t m_mouseSensitivity = 5;
  osg::ref_ptr<VhCOsgCapabilities> m_capabilities;
  kt::com::ComPtr<IUnknown> m_attributeModel;
  kt::com::ComPtr<IUnknown> m_objectLibraryService;
  kt::com::ComPtr<IUnknown> m_modelService;
  kt::com::ComPtr<IUnknown> m_projectResetService;
  kt::com::ComPtr<IUnknown> m_sceneEditorService;
  kt::com::ComPtr<IUnknown> m_propertyGridProvider;
  kt::com::ComPtr<IProjectManager> m_projectManager;
  kt::com::ComPtr<IUnknown> m_experimentInfo;
  kt::com::ComPtr<VhCProjectManagerEventsSink> m_projectEventsSink;
  kt::com::ComPtr<VhCLegacyFileImportEvents> m_legacyImportSink;
  std::uint32_t m_keyboardCookie = 0;
  kt::com::ComPtr<IWFKeyboardContext> m_globalKeyboardContext;
  kt::com::ComPtr<IUnknown> m_keyboardContext;
  std::string m_hostText;
  std::int64_t m_counterFrequency = 0;
  std::unique_ptr<kt::kernel::VHCDocumentManager> m_documentManager;

  // Idle step values.
  bool m_idleStarted = false;
  std::int64_t m_lastDataStep = 0;
  std::uint32_t m_dataStepCount = 0;
  std::uint32_t m_frameRateCalls = 0;
  // The rate last shown; -1: none yet (the next rate is shown whatever it is, 0 too).
  float m_lastFrameRate = -1.0f;
  bool m_daqStarted = false;
  std::int64_t m_daqIntervalStart = 0;
  float m_lastDaqRate = 0.0f;
  // Redraw on change.
  bool m_redrawRequested = true;
  bool m_frameDrawn = false;
  double m_lastFrameTime = 0.0;
  double m_nextFrameDue = 0.0;
  // Whether the data or a replay moved the scene in the last step (a stop's frame is drawn
  // without waiting for the cap).
  bool m_dataMoving = false;
  std::int32_t m_maxFrameRate = 60;
  std::int32_t m_drawDelayMs = 0;
  std::int32_t m_drawStallMs = 0;
  double m_drawStallEnded = -1.0;  // when this run's stall ended (monotonic seconds), or -1
  DataStepStats m_dataStepStats;
  // The last data step left data waiting at the active data point.
  bool m_dataWaiting = false;
  // The last turn's data steps ran long and left its picture to this turn, which draws first.
  bool m_pictureFirst = false;
  int m_dataCommandDepth = 0;
};

// The host setting of the frame-rate cap.
inline constexpr const char* kMaxFrameRateSetting = "Kinetra.MaxFramesPerSecond";
// The host setting of the pause after every drawn frame (milliseconds; tests and benchmarks).
inline constexpr const char* kDrawDelaySetting = "Kinetra.DrawDelayMs";
inline constexpr const char* kDrawStallSetting = "Kinetra.DrawStallMs";

// The process-wide application object.
VhCScenoramaApp& GetScenoramaApp();

// The two clipboard formats of the component: scenorama/routing/clipboard_formats.h.

// Ids of the component.
inline constexpr CLSID CLSID_Scenorama =
    kt::com::MakeGuid("{E6D6FA4F-FFF0-461C-9325-E3B978691588}");
inline constexpr CLSID CLSID_OnIdleSink =
    kt::com::MakeGuid("{E21B5D6E-B2EF-41C1-B354-3E162EEC37C9}");
inline constexpr GUID LIBID_ScenoramaLib =
    kt::com::MakeGuid("{391545A8-DE36-4143-BEFF-EC2D47F0834D}");
