// The stand-in host's component kernel: the base application a component derives from
// (VHCComponentBaseApp), the forwarding of the life-cycle interfaces to it
// (VHCComponentBaseInterface), the kernel services a component calls (frame interface, keyboard
// context, resources, menus, application variables, save dialog), the progress-bar library and
// the recording of host calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/com/variant.h"
#include "kt/host/call_log.h"
#include "kt/kernel/interfaces.h"
#include "kt/ui/window.h"

namespace kt::kernel {

// ---- Recording of host calls -------------------------------------------------------------------
// Every call a component makes into the kernel and the host frame's objects is recorded as one
// line ("AddMenuResource 6201", "Panes.NewPane 6246") while a test has recording switched on
// (kt/host/call_log.h).
using kt::host::HostCallLog;
using kt::host::RecordHostCall;

class VHCDocTemplate;

// ---- The kernel base application ---------------------------------------------------------------
class VHCComponentBaseApp : public kt::ui::CommandTarget {
 public:
  VHCComponentBaseApp();
  ~VHCComponentBaseApp() override;
  VHCComponentBaseApp(const VHCComponentBaseApp&) = delete;
  VHCComponentBaseApp& operator=(const VHCComponentBaseApp&) = delete;

  // The application object of the component whose kernel call is running (set by the kernel's
  // COM side around each call).
  static VHCComponentBaseApp* GetCurrent();

  virtual bool InitInstance();
  virtual int ExitInstance();
  // Shows the host application's help for the context id (recorded as a host call).
  void WinHelp(std::uint32_t context_id);
  // Shows the help topic for a dialog or window of the component (recorded as the host call
  // "Kernel.DisplayHelp <topic> <window handle>", then handed to the help presenter).
  void DisplayHelp(std::uint32_t topic, kt::ui::Handle window);
  // Called by the kernel before the idle loop starts (after loading).
  virtual void InitComponentName() {}

  // Life cycle: the kernel base's own part of each call.
  virtual HRESULT Connect(IUnknown* host, const VARIANT& parameter);
  virtual HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path);
  virtual HRESULT ConnectToOtherComponents() { return S_OK; }
  virtual HRESULT InsertGUIElements() { return S_OK; }
  virtual HRESULT StartupCompleted() { return S_OK; }
  virtual HRESULT FinalizeInitialization() { return S_OK; }
  virtual HRESULT ShutDownRequest(VARIANT_BOOL* allowed);
  virtual HRESULT StartShutdown(VARIANT_BOOL* flag);
  virtual HRESULT RemoveNonPersistentGUIElements() { return S_OK; }
  virtual HRESULT RemoveGUIElements() { return S_OK; }
  virtual HRESULT RemoveComponentConnections() { return S_OK; }
  virtual HRESULT Disconnect();

  // Kernel services.
  // The host frame's object given to Connect (the component list); null before Connect.
  kt::com::ComPtr<IUnknown> GetFrameItf() const;
  // The host's global keyboard context; null without a host frame.
  kt::com::ComPtr<IUnknown> GetGlobalKeyboardContext() const;
  // The host's keyboard manager (its accelerator interface is IWFAcceleratorTranslator,
  // kt/kernel/keyboard_manager.h).
  kt::com::ComPtr<IUnknown> GetKeyboardManager() const;
  // The host's file manager (answers IWFRecentFiles); null without a host frame.
  kt::com::ComPtr<IUnknown> GetFileManagerItf() const;
  // Loads the resource library by its module name from the component folder and joins it to
  // the application's resource chain (its VHInitComponentResources). False when it cannot.
  bool InitializeResources(const std::string& name);
  // The path of a resource library that InitializeResources loaded; empty otherwise.
  std::string GetResourceLocation(const std::string& name) const;
  // Merges the menu resource into the host's menu bar by its order numbers.
  HRESULT AddMenuResource(std::uint32_t id);
  // Adds the keys of the accelerator table resource to the main window's accelerators (the host
  // keyboard manager's table); the menu items of their commands show the keys. E_FAIL when the
  // resource chain has no such table.
  HRESULT AddAcceleratorResource(std::uint32_t id);
  // Writes an application variable of the host's status area.
  void SetApplicationVariable(const std::string& name, const std::string& value);
  std::optional<std::string> GetApplicationVariable(const std::string& name) const;
  // The host's save dialog: proposes file_name, returns the chosen path in it; false on
  // cancel. The template's filter and extension are offered.
  bool DoSaveDialog(std::string& file_name, std::uint32_t title_id, std::uint32_t flags,
                    VHCDocTemplate* doc_template);
  // The host's main window (null before the host frame exists).
  kt::ui::Window* GetMainWindow() const;

  // Command routing: the kernel base's own map (empty).
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;

 private:
  kt::com::ComPtr<IUnknown> host_;
  std::map<std::string, std::string> resource_locations_;
};

// The kernel's COM side: forwards the life-cycle interfaces to the application object, with the
// application made current and every exception turned into an HRESULT.
class VHCComponentBaseInterface {
 public:
  explicit VHCComponentBaseInterface(VHCComponentBaseApp* app) : app_(app) {}

  HRESULT Connect(IUnknown* host, const VARIANT& parameter);
  HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path);
  HRESULT ConnectToOtherComponents();
  HRESULT InsertGUIElements();
  HRESULT StartupCompleted();
  HRESULT FinalizeInitialization();
  HRESULT ShutDownRequest(VARIANT_BOOL* allowed);
  HRESULT StartShutdown(VARIANT_BOOL* flag);
  HRESULT RemoveNonPersistentGUIElements();
  HRESULT RemoveGUIElements();
  HRESULT RemoveComponentConnections();
  HRESULT Disconnect();

  VHCComponentBaseApp* GetApp() const { return app_; }

 private:
  HRESULT Call(const char* name, const std::function<HRESULT()>& body);
  VHCComponentBaseApp* app_;
};

// The help presenter of the stand-in host: called with each topic that a component asks the
// host to show (kinetra prints it). None by default.
using HelpPresenter = std::function<void(std::uint32_t topic, kt::ui::Handle window)>;
void SetHelpPresenter(HelpPresenter presenter);

// What the stand-in host shows of the progress activities: called when an activity is
// connected (step 0), stepped and disconnected (finished), with its text and its step count (0
// when none was set). None by default.
struct ProgressReport {
  std::int32_t id = 0;
  std::string text;
  std::int32_t step = 0;
  std::int32_t count = 0;
  bool finished = false;
};
using ProgressPresenter = std::function<void(const ProgressReport& report)>;
void SetProgressPresenter(ProgressPresenter presenter);
// The host's own reason to stop every activity that asks whether it was cancelled (the user
// ends the program: Ctrl+C, SIGTERM): while it answers true, IsProgressActivityCancelled does
// for every connected activity, so that a long operation ends within itself. Empty: none.
void SetProgressCancelSource(std::function<bool()> source);

// An operation that the user asked for and that gave nothing (a video export that wrote no
// file): the component reports it with the reason; the stand-in host prints the reason and ends
// with a failing exit code. Recorded as the host call "Kernel.OperationFailed <reason>".
using FailurePresenter = std::function<void(const std::string& reason)>;
void SetFailurePresenter(FailurePresenter presenter);
void ReportOperationFailure(const std::string& reason);

// ---- The progress-bar library
// -------------------------------------------------------------------- Numbered progress activities
// shown in the host's frame.
class VhCKinetraProgressBarManager {
 public:
  static bool ConnectProgressActivity(std::int32_t id, const std::string& text,
                                      const std::string& description);
  static bool DisconnectProgressActivity(std::int32_t id);
  static bool StepProgressActivity(std::int32_t id);
  static bool SetProgressDescription(std::int32_t id, const std::string& description);
  static bool SetProgresStepCount(std::int32_t id, std::int32_t count);
  static void setApplication(IUnknown* application);
  static void CleanUp();
  // True once the user pressed the Cancel of the connected activity (asked of the responder
  // until then; it stays true until the activity is disconnected). Work that can stop midway
  // asks after its steps.
  static bool IsProgressActivityCancelled(std::int32_t id);

  // Inspection.
  static bool IsConnected(std::int32_t id);
  // The steps done and the step count of a connected activity (0 when not connected).
  static std::int32_t GetProgressPosition(std::int32_t id);
  static std::int32_t GetProgressStepCount(std::int32_t id);
  static std::vector<std::int32_t> ConnectedActivities();
  // Every connect and disconnect in order ("+40", "-40").
  static std::vector<std::string> History();
  static bool HasApplication();
  static void Reset();
};

}  // namespace kt::kernel
