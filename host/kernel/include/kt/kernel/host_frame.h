// The stand-in host's main frame: the main window (class "Varnholt_Kinetra_WndClass") on the
// headless window system with its merged menu bar, the frame's COM objects that components reach
// (component list, host application, frame object, toolbars, command groups, panes, keyboard
// context, project manager, file manager), and the component host that loads components by
// ProgID and drives their life cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/guid.h"
#include "kt/com/ptr.h"
#include "kt/kernel/interfaces.h"
#include "kt/kernel/main_frame.h"
#include "kt/ui/frame.h"
#include "kt/ui/menu.h"

namespace kt::kernel {

inline constexpr const char* kMainWindowClass = "Varnholt_Kinetra_WndClass";
// The host's version text, as the main frame's text property gives it ("%d.%d.%d"); components
// stamp new experiments with it.
inline constexpr const char* kHostVersionText = "3.0.0";

// The host main window. Commands sent to it are routed synchronously to the components'
// command targets (in the order they connected), then to its own map.
class HostMainWindow : public kt::ui::FrameWindow {
 public:
  const kt::ui::MessageMap& GetMessageMap() const override;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  kt::ui::LResult WindowProc(const kt::ui::Message& msg) override;
  // The menu bar's keys, wherever the focus is in the main window (a view, a pane): Alt+letter
  // opens the menu whose title has the letter, F10 and Alt pressed and let go alone the first
  // menu (HostMenuBar).
  bool PreTranslateMessage(kt::ui::Message& msg) override;
  bool CloseRequested() const { return close_requested_; }
  void ClearCloseRequest() { close_requested_ = false; }
  // Lays out the menu bar, toolbar, panes, document frames and status bar (kt/kernel/main_frame.h).
  void RecalcLayout() override;
  // The docks' backgrounds, the pane captions with their close boxes and the document area's.
  void PaintClient(kt::ui::Canvas& canvas) override;

  // Where a mouse press lands: a dock's gap (its width is dragged), the gap under a docked pane
  // (its height is dragged) or a pane caption's close box.
  struct Hit {
    enum Kind { kNone, kLeftGap, kRightGap, kPaneGap, kPaneClose } kind = kNone;
    std::string pane;  // the pane's id text for kPaneGap and kPaneClose
  };
  Hit HitTest(kt::ui::Point client_point) const;

 private:
  // ID_FILE_OPEN: the user chooses a file (the responder answers) and the host's file
  // management opens it with the component that registered its extension.
  void OnFileOpen();
  // ID_APP_EXIT (Alt+F4): a request to close, as WM_CLOSE.
  void OnAppExit();
  // The project commands of the File menu (the folder comes from the responder).
  void OnNewProject();
  void OnOpenProject();
  void OnSaveProject();
  void OnSaveProjectAs();
  void OnUpdateProjectCommand(kt::ui::CmdUI& ui);
  // Save also serves a scene opened without a project: its file is written.
  void OnUpdateSave(kt::ui::CmdUI& ui);
  void OnRecentFile(std::uint32_t id);
  void OnUpdateRecentFile(kt::ui::CmdUI& ui);
  // Tools > Options...: one sheet with the pages of every settings object of the user data.
  void OnOptions();
  void OnUpdateOptions(kt::ui::CmdUI& ui);
  void OnTogglePane(std::uint32_t id);
  void OnUpdateTogglePane(kt::ui::CmdUI& ui);
  kt::ui::LResult OnMouse(const kt::ui::Message& msg);
  bool close_requested_ = false;
  // Alt is held and nothing else was pressed since (its release opens the menu bar).
  bool alt_alone_ = false;
  // The character of an Alt+letter that opened a menu (its WM_SYSCHAR is dropped).
  bool swallow_sys_char_ = false;
  Hit drag_;
  kt::ui::Point drag_from_;
  int drag_start_size_ = 0;
};

// How the host's popup-menu service behaves (tests switch it): present, absent (components
// fall back to their own popup menus) or failing every call.
enum class PopupMenuService { kPresent, kMissing, kFailing };

struct PaneState {
  std::int32_t title_id = 0;
  std::string caption;
  std::int32_t command_id = 0;
  std::string id_text;
  std::int64_t window = 0;
  bool visible = false;
  // The size the component made the window (its controls' layout): the least room the dock
  // gives it, caption not counted (0: none known).
  int min_width = 0;
  int min_height = 0;
};

struct CommandGroupState {
  std::string title;
  GUID id{};
  std::int32_t display_style = 0;
  std::int32_t dock_row = 0;
  std::vector<std::int32_t> commands;
};

struct ProjectState {
  std::string name;
  std::vector<std::string> experiments;
  std::string active_experiment;
};

// The host frame, process-wide.
class HostFrame {
 public:
  static HostFrame& Instance();

  // Creates the main window (titled `title`) and the frame's objects; idempotent.
  bool Create(const std::string& title = "Kinetra");
  // Destroys the main window and forgets every frame state (panes, groups, menus, targets).
  void Destroy();
  bool IsCreated() const;

  HostMainWindow* MainWindow() const;
  kt::ui::Handle MainWindowHandle() const;
  kt::ui::Menu& MenuBar();
  const std::string& Text() const { return text_; }

  // Command targets of the components (the kernel adds each component's application).
  void AddCommandTarget(kt::ui::CommandTarget* target);
  void RemoveCommandTarget(kt::ui::CommandTarget* target);
  const std::vector<kt::ui::CommandTarget*>& CommandTargets() const { return targets_; }
  // Sends WM_COMMAND to the main window; true when a handler took it.
  bool SendCommand(std::uint32_t id);

  // The popup-menu service of the frame (present by default; Destroy restores that).
  void SetPopupMenuService(PopupMenuService mode);
  PopupMenuService GetPopupMenuService() const;

  // The frame's COM objects.
  kt::com::ComPtr<IUnknown> GetComponentList();
  kt::com::ComPtr<IUnknown> GetKeyboardContext();
  kt::com::ComPtr<IUnknown> GetFileManager();

  // Components known to the component list.
  void AddComponent(const std::string& prog_id, IUnknown* component);
  void RemoveComponents();

  // Inspection and driving (tests, the host executable).
  std::vector<PaneState> Panes() const;
  std::vector<CommandGroupState> CommandGroups() const;
  std::vector<std::int32_t> ToolbarResources() const;
  std::size_t ToolbarSinkCount() const;
  bool IsDropDownControl(std::int32_t command_id) const;
  // Opens the drop-down of the control: the toolbar events sinks fill its list. The entries.
  std::vector<std::pair<std::string, std::int32_t>> OpenDropDown(std::int32_t command_id);
  std::vector<std::string> RecentFiles() const;
  // A file opened through the host goes to the top of the recent files (each once).
  void AddRecentFile(const std::string& path);
  // The drop-down controls (command ids) the components asked for.
  std::vector<std::int32_t> DropDownControls() const;
  // Whether a component or the main window handles the command.
  bool HasCommandHandler(std::uint32_t id) const;

  // ---- The main window's parts (kt/kernel/main_frame.h) ----
  HostMenuBar* MenuBarWindow() const;
  HostToolBar* ToolBar() const;
  HostStatusBar* StatusBar() const;
  PropertyGrid* Properties() const;
  // Lays the main window out again (after a pane, a toolbar or the window's size changed).
  void RecalcLayout();
  // Reads the status values, the toolbar's command states and the property grid's selection
  // again (the host program calls it from its idle loop; at most every `min_interval` seconds);
  // true when something was drawn anew.
  bool Refresh(double min_interval = 0.0);
  // The main window's title: the first open document's title before the host's name
  // ("demo.xml - Kinetra"), the host's name alone without a document (Refresh keeps it so).
  std::string MainWindowTitle() const;
  // Rebuilds the Window menu's pane entries (one toggle per pane, checked when shown).
  void UpdateWindowMenu();
  // Pane visibility by id text (also the host's own properties pane); remembered per user.
  bool SetPaneVisible(const std::string& id_text, bool visible);
  bool IsPaneVisible(const std::string& id_text) const;
  // The panes in the Window menu's order: (id text, caption).
  std::vector<std::pair<std::string, std::string>> PaneList() const;
  // The pane's place in the main window: its caption strip and its window's rectangle (client
  // coordinates of the main window); empty when it is hidden.
  kt::ui::Rect PaneCaptionRect(const std::string& id_text) const;
  kt::ui::Rect PaneWindowRect(const std::string& id_text) const;
  // The document area (where the document frames lie) and the docks' widths.
  kt::ui::Rect DocumentArea() const;
  int DockWidth(bool left) const;
  void SetDockWidth(bool left, int width);
  // The docked height of a pane (the last pane of a dock takes the rest).
  void SetPaneHeight(const std::string& id_text, int height);
  // The per-user layout values ("LeftDockWidth", "Visible.<pane>", "Height.<pane>"): loaded from
  // the layout file when the main window is created, written to it when one changes. Without a
  // layout file (the default; the host program sets FrameSettingsPath()) nothing is stored.
  void SetLayoutFile(const std::string& path) { layout_file_ = path; }
  const std::string& LayoutFile() const { return layout_file_; }
  std::optional<int> LayoutValue(const std::string& key) const;
  bool SaveLayout() const;
  // Sets a layout value and writes the file.
  void RememberLayoutValue(const std::string& key, int value);
  std::size_t KeyboardContextCount() const;

  // Project manager stub: known projects (name and experiments); the open project.
  void AddKnownProject(const ProjectState& project);
  std::optional<ProjectState> CurrentProject() const;
  std::int32_t ProjectManagerBusyFlag() const;
  // The loaded components (ProgID and object) in load order.
  const std::vector<std::pair<std::string, kt::com::ComPtr<IUnknown>>>& ComponentObjects() const;

  struct State;

 private:
  HostFrame();
  void LoadLayout();
  std::string text_ = "Kinetra";
  std::string layout_file_;
  std::vector<kt::ui::CommandTarget*> targets_;
  State* state_;
};

// ---- Component host
// ------------------------------------------------------------------------------ Loads components
// by ProgID through the class registry and drives their life cycle: each step runs for every
// component (in load order) before the next step starts.
class ComponentHost {
 public:
  struct Component {
    std::string prog_id;
    std::string resource_library;  // second argument of GetResourcePath ("" for none)
    kt::com::ComPtr<IUnknown> object;
    kt::com::ComPtr<IKernelComponentInitialize> init;
    kt::com::ComPtr<IKernelComponentInitialize2> init2;
    kt::com::ComPtr<IKernelComponentFinalize> finalize;
    std::string resource_path;  // what GetResourcePath answered
  };

  ComponentHost();
  ~ComponentHost();

  // Creates the component (CLSIDFromProgID, CoCreateInstance) and queries the kernel
  // interfaces; the HRESULT of the first failure.
  HRESULT Load(const std::string& prog_id, const std::string& resource_library = {});
  const std::vector<Component>& Components() const { return components_; }

  // Called before each step with its name ("Connect", ...), for recording.
  void SetStepObserver(std::function<void(const std::string& step)> observer) {
    observer_ = std::move(observer);
  }

  // Connect ... FinalizeInitialization. Failures are reported in Errors(); a failing Connect
  // stops the start-up (false).
  bool Startup();
  // ShutDownRequest of every component; false when one refused.
  bool RequestShutdown();
  // StartShutdown ... Disconnect, then the components are released.
  void Shutdown();
  bool IsStarted() const { return started_; }

  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  void Step(const std::string& name, const std::function<HRESULT(Component&)>& call);
  std::vector<Component> components_;
  std::function<void(const std::string&)> observer_;
  std::vector<std::string> errors_;
  bool started_ = false;
};

}  // namespace kt::kernel
