// The stand-in host's core services, from the C++ side: set-up, the stores behind the COM
// services, and the idle-driven main loop.
//
// Components reach the services only through COM (kt/host/interfaces.h): they create the service
// registry by CLSID_ServiceRegistry and fetch services by id. The host executable and tests use
// the functions here to set up, inspect and drive the same services.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/com/variant.h"
#include "kt/host/interfaces.h"
#include "kt/host/message_service.h"

namespace kt::host {

// Registers the host's classes in the process's class registry (service registry, message
// service, parameter lists, data-point buffer settings) and the host services in the service
// registry. Idempotent; also done automatically when the library is loaded.
void RegisterHostClasses();

// Returns every service to its initial state: the service registry holds only the host's own
// services, messages and sources are forgotten, settings hold their defaults, user data is
// empty, no idle or progress sinks, run state kRunStateRunning. For tests and host restarts.
void ResetHost();

// The process-wide service registry (the object CoCreateInstance(CLSID_ServiceRegistry) gives).
kt::com::ComPtr<IServiceRegistry> GetServiceRegistry();
// A service of the registry queried for I; null when missing.
template <typename I>
kt::com::ComPtr<I> GetService(const GUID& service_id) {
  kt::com::ComPtr<IUnknown> unknown;
  if (FAILED(GetServiceRegistry()->GetService(service_id, unknown.Put()))) return {};
  return unknown.As<I>();
}

// ---- Settings container
// --------------------------------------------------------------------------- Named values with
// defaults behind IHostSettings. Keys compare without regard to ASCII case. Defaults of the host:
// "ScenoramaFeatures.OpenGLCheckEnabled" = 0 (VT_I4), "workfloorFrame.ReduceIdleTimeProcessing" =
// false (VT_BOOL), "Kinetra.MaxFramesPerSecond" = 60 (VT_I4, the views' frame-rate cap).
class Settings {
 public:
  static Settings& Instance();

  // The value, else the default, else VT_EMPTY.
  kt::com::Variant Get(const std::string& name) const;
  void Set(const std::string& name, const kt::com::Variant& value);
  // Removes a stored value (the default shows again).
  void Remove(const std::string& name);
  // True when a value or a non-empty default exists.
  bool Has(const std::string& name) const;
  void SetDefault(const std::string& name, const kt::com::Variant& value);

  // Typed access: the value converted, or the fallback when missing or not convertible.
  std::int32_t GetInt(const std::string& name, std::int32_t fallback = 0) const;
  double GetDouble(const std::string& name, double fallback = 0.0) const;
  std::string GetString(const std::string& name, const std::string& fallback = {}) const;
  bool GetBool(const std::string& name, bool fallback = false) const;
  void SetInt(const std::string& name, std::int32_t value) { Set(name, kt::com::Variant(value)); }
  void SetDouble(const std::string& name, double value) { Set(name, kt::com::Variant(value)); }
  void SetString(const std::string& name, const std::string& value) {
    Set(name, kt::com::Variant(value));
  }
  void SetBool(const std::string& name, bool value) { Set(name, kt::com::Variant(value)); }

  // Back to the host's defaults, no stored values.
  void Reset();

 private:
  Settings();
  struct State;
  State* state_;
};

// ---- Host folders
// --------------------------------------------------------------------------- The settings
// folders of IHostFolders: "Host.UserSettingsFolder" (default <home>/.kinetra),
// "Host.CommonSettingsFolder" (<temp>/kinetra/common, where components keep scratch copies) and
// "Host.CommonGlobalSettingsFolder" (<temp>/kinetra/global).
struct HostFolderPaths {
  std::string user_settings;
  std::string common_settings;
  std::string common_global_settings;
};
HostFolderPaths GetHostFolderPaths();
// Creates the settings folders that do not exist yet, as the host does at start-up; one text per
// folder that could not be made (the folder and the reason), empty when all stand.
std::vector<std::string> CreateHostFolders();

// ---- Application variables
// -------------------------------------------------------------------------- Named texts shown in
// the host's status area ("fps", "DaqPerSecond").
class ApplicationVariables {
 public:
  static ApplicationVariables& Instance();
  void Set(const std::string& name, const std::string& value);
  std::optional<std::string> Get(const std::string& name) const;
  // How often a variable was written (tests check "written only on change").
  std::uint32_t WriteCount(const std::string& name) const;
  void Reset();

 private:
  ApplicationVariables() = default;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::uint32_t> writes_;
};

// ---- User data
// -------------------------------------------------------------------------------------- The stored
// sections behind IUserDataService (section -> name -> value).
class UserDataStore {
 public:
  using Section = std::map<std::string, kt::com::Variant>;
  static UserDataStore& Instance();

  const Section* FindSection(const std::string& name) const;
  Section& SectionFor(const std::string& name);
  void Reset();

  // The sections kept in a file of the user's (UTF-8 XML: <kinetra-user-data> with <section
  // name="..."> and <value name="..." type="VT_UI4">10000</value>; numbers, texts and booleans).
  // Load adds the file's sections and values to those in memory; a missing file is no failure
  // (nothing was kept yet). False with the reason for a file that cannot be read or is not such
  // a file. Save writes every section whole (or leaves the old file), false with the reason.
  bool Load(const std::filesystem::path& file, std::string* error);
  bool Save(const std::filesystem::path& file, std::string* error) const;
  // The values as this run found them (after Load): SaveChanges writes only what differs from
  // them. Until MarkFound, every value counts as changed.
  void MarkFound();
  // Writes this run's changes into the file as it is now: the file is read again, every value
  // this run changed (or set anew, where the file has none) goes over it, the rest of the file
  // stays (another instance's changes with it). A file that cannot be read now is not written
  // over: false with the reason.
  bool SaveChanges(const std::filesystem::path& file, std::string* error) const;

 private:
  UserDataStore() = default;
  std::map<std::string, Section> sections_;
  std::optional<std::map<std::string, Section>> found_;
};

// The objects kept in the user data (by key, in key order): the host's options dialog shows the
// property pages of those that name some.
std::vector<kt::com::ComPtr<IUnknown>> UserDataObjects();
// The file of the user's that keeps the host's user data, by the desktop's convention for
// per-user settings: "$XDG_CONFIG_HOME/kinetra/user-data.xml" (an absolute XDG_CONFIG_HOME),
// else "$HOME/.config/kinetra/user-data.xml"; "user-data.xml" of the folder the host setting
// "Host.UserSettingsFolder" names when it names one. Empty when none of them names a folder (no
// folder that every user of the machine shares is taken).
std::filesystem::path UserDataFilePath();
// Where earlier versions kept it ("$HOME/.kinetra/user-data.xml"; empty without HOME): read
// when the file above does not exist yet.
std::filesystem::path EarlierUserDataFilePath();
// The user data objects write their values into the store's sections (IUserDataService::SaveAll)
// and this run's changes are written into the file (UserDataStore::SaveChanges); false with the
// reason.
bool SaveUserData(const std::filesystem::path& file, std::string* error);

// ---- Run state
// -------------------------------------------------------------------------------------- The host's
// run-state provider object (the main frame hands it out).
kt::com::ComPtr<IRunStateProvider> GetRunStateProvider();
std::int32_t GetRunState();
void SetRunState(std::int32_t state);

// ---- Progress
// ------------------------------------------------------------------------------------- Drives the
// registered progress sinks as the host's operations would. The activity object reports the
// category and id.
void NotifyProgressStarted(std::int32_t category, std::int32_t id);
void NotifyProgressStep(std::int32_t category, std::int32_t id, std::int32_t value);
void NotifyProgressFinished(std::int32_t category, std::int32_t id);
std::size_t ProgressSinkCount();

// ---- Idle processing and the main loop
// ------------------------------------------------------------
// The loop behaves as a message loop: every cycle pumps the window messages (with due timers and
// socket notifications) and calls the idle sinks. After a cycle in which no sink asked for more
// idle time, or in which sinks asked for more but nothing happened (no message, timer or socket
// handled, no work reported through IIdleWorkReport), the loop waits through the clock for the
// next message, timer or socket notification, at most the idle wait time and no longer than the
// earliest work a sink reported due. A sink that reports work keeps the loop running at once.

// Number of idle sinks registered with the idle-processing service.
std::size_t IdleSinkCount();

// The window-message pump of the UI layer, run at the start of every idle cycle (before the
// idle sinks, as the host handles its queued messages first) and between the slices of a wait.
// It returns how many messages, timers and socket notifications it handled. nullptr removes it.
void SetMessagePump(std::function<int()> pump);

// One idle cycle: every registered sink is called once (a sink unregistered during the cycle
// before its turn is skipped). Returns true when a sink asked for more idle time. Never waits.
bool RunIdleCycle();

// Runs `cycles` idle cycles, each followed by the wait described above. Returns the number of
// cycles run.
std::uint32_t RunIdleCycles(std::uint32_t cycles);

// Runs idle cycles until `done` returns true (checked before every cycle) or `max_cycles` ran.
// Returns whether `done` became true.
bool RunUntil(const std::function<bool()>& done, std::uint32_t max_cycles);

// Runs idle cycles until QuitMainLoop() is called (from a sink or a callback).
void RunMainLoop();
void QuitMainLoop();

// The longest wait after a quiet cycle, in milliseconds (default 10).
void SetIdleWaitMilliseconds(std::uint32_t milliseconds);
std::uint32_t GetIdleWaitMilliseconds();

// ---- Waiting inside a call
// A component that must wait inside one of its calls for something outside the process (a
// network request waiting for its reply) calls WhileWaiting() between its polls, so that the
// host stays a host meanwhile: its wait handler keeps the windows drawn (RunIdleSinksWhileWaiting)
// and notes what the user does. False means: end the wait now (the user closes the program);
// the component then treats the wait as timed out. Without a handler it returns true. A handler
// is not re-entered: a wait inside the handler's own work returns true at once.
bool WhileWaiting();
// The host's wait handler; nullptr removes it.
void SetWaitHandler(std::function<bool()> handler);
// True while a wait handler runs.
bool IsInsideWait();
// For a wait handler: one cycle of the idle sinks without the message pump (queued messages and
// socket notifications wait for the end of the wait, so that no command runs inside another).
// A sink whose own call is waiting is not called again (the idle step is never re-entered).
// Returns the number of sinks that reported work (a frame drawn).
int RunIdleSinksWhileWaiting();

// Counters of the loop since the last ResetHost (for benchmarks and tests).
struct IdleLoopStatistics {
  std::uint64_t cycles = 0;     // idle cycles run
  std::uint64_t waits = 0;      // waits after quiet cycles
  std::uint64_t waited_ms = 0;  // milliseconds spent waiting
};
IdleLoopStatistics GetIdleLoopStatistics();

// ---- Data-point buffer settings ----------------------------------------------------------------
// Creates the data-point buffer settings object and registers it as the service, as the
// visualisation component does at start-up; for programs and tests that run a data point without
// the component. Null when it cannot be created or registered.
kt::com::ComPtr<IDataPointBufferSettingsService> PublishDataPointBufferSettings();
// Writes the network settings of the registered service: ports #1 (animation, local), #2
// (requests, the simulation's), #3 (replies, local) and the local card address ("" for any).
// False when the service is missing or a write fails.
bool SetNetworkSettings(std::int32_t port1, std::int32_t port2, std::int32_t port3,
                        const std::string& ip_address);

}  // namespace kt::host
