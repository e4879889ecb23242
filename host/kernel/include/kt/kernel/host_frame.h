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
  bool CloseRequested() const { return close_requested_; }
  void ClearCloseRequest() { close_requested_ = false; }

 private:
  // ID_FILE_OPEN: the user chooses a file (the responder answers) and the host's file
  // management opens it with the component that registered its extension.
  void OnFileOpen();
  // ID_APP_EXIT (Alt+F4): a request to close, as WM_CLOSE.
  void OnAppExit();
  bool close_requested_ = false;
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
  std::string text_ = "Kinetra";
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
