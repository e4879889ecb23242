/*
 * Gives component applications their default behaviour, carries the host's calls to them, and
 * keeps the process-wide state of help, progress activities and failure reports. Host calls enter
 * through VHCComponentBaseInterface, whose Call makes the component's application current, runs
 * the application's method and turns exceptions into HRESULTs. Connect stores the host and
 * registers the application as a command target, and Disconnect undoes both. Menus and accelerator
 * tables are looked up in the application's resources and merged into the one menu bar and key
 * table of the host. Progress activities live in one static store, and their methods check that an
 * id is connected before they touch its bar.
 */
#include "kt/kernel/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "kt/base/dynlib.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/kernel/progress_outcome.h"
#include "kt/res/chain.h"
#include "kt/res/module_abi.h"
#include "kt/ui/dialog.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"

namespace kt::kernel {

using kt::com::ComPtr;

// ---- Base application
// ------------------------------------------------------------------------------

namespace {
// The application whose COM method is running now, set and restored by
// VHCComponentBaseInterface::Call. It is null outside such a call, and it does not own the object.
VHCComponentBaseApp* g_current = nullptr;

// The resource libraries the kernel loaded, by module name; they stay loaded for the process.
std::map<std::string, kt::DynamicLibrary>& LoadedResourceLibraries() {
  // The map is allocated and never deleted, so no static destructor unloads a library at exit
  // while other code may still point into it.
  static auto* libraries = new std::map<std::string, kt::DynamicLibrary>;
  return *libraries;
}

// Points the window layer's lookups at the application's resources. The functions capture nothing
// and ask ApplicationResources at each lookup, so they see the resources as they are at that
// moment. Calling this again just installs the same functions, which is why callers do it without
// checking first.
void WireResourceSource() {
  kt::ui::ResourceSource source;
  source.dialog = [](std::uint32_t id) { return kt::res::ApplicationResources().FindDialog(id); };
  source.dialog_init = [](std::uint32_t id) {
    return kt::res::ApplicationResources().FindDialogInit(id);
  };
  source.menu = [](std::uint32_t id) { return kt::res::ApplicationResources().FindMenu(id); };
  source.toolbar = [](std::uint32_t id) { return kt::res::ApplicationResources().FindToolbar(id); };
  source.string = [](std::uint32_t id) { return kt::res::ApplicationResources().LoadString(id); };
  kt::ui::SetResourceSource(std::move(source));
}
}  // namespace

VHCComponentBaseApp::VHCComponentBaseApp() = default;

// An application that was never disconnected is still registered, so it is taken off here;
// otherwise the frame would route commands to a destroyed object. The current pointer is cleared
// for the same reason.
VHCComponentBaseApp::~VHCComponentBaseApp() {
  HostFrame::Instance().RemoveCommandTarget(this);
  if (g_current == this) g_current = nullptr;
}

VHCComponentBaseApp* VHCComponentBaseApp::GetCurrent() { return g_current; }

bool VHCComponentBaseApp::InitInstance() { return true; }

int VHCComponentBaseApp::ExitInstance() { return 0; }

namespace {
// One slot for the process, created at first use. An empty function in it means that no help is
// shown.
HelpPresenter& HelpPresenterSlot() {
  static HelpPresenter presenter;
  return presenter;
}
}  // namespace

void VHCComponentBaseApp::WinHelp(std::uint32_t context_id) {
  RecordHostCall("Kernel.WinHelp " + std::to_string(context_id));
  // The same help as DisplayHelp's, over the active window.
  if (const HelpPresenter& presenter = HelpPresenterSlot()) presenter(context_id, 0);
}

// Stores the presenter and passes it on to the window layer, or clears the window layer's help
// when the presenter is empty.
void SetHelpPresenter(HelpPresenter presenter) {
  HelpPresenterSlot() = std::move(presenter);
  // The window layer's help (a sheet's Help on a page without its own) is the host's.
  if (HelpPresenterSlot()) {
    // The function reads the slot when help is asked for and does not capture the presenter, so it
    // cannot call one that has since been replaced.
    kt::ui::SetApplicationHelp([](std::uint32_t topic, kt::ui::Handle window) {
      RecordHostCall("Kernel.WinHelp " + std::to_string(topic));
      if (const HelpPresenter& shown = HelpPresenterSlot()) shown(topic, window);
    });
  } else {
    kt::ui::SetApplicationHelp(nullptr);
  }
}

// Does nothing more than record the call while no presenter is set. The window goes to the
// presenter as given, where WinHelp passes 0.
void VHCComponentBaseApp::DisplayHelp(std::uint32_t topic, kt::ui::Handle window) {
  RecordHostCall(
      [&] { return "Kernel.DisplayHelp " + std::to_string(topic) + " " + std::to_string(window); });
  if (const HelpPresenter& presenter = HelpPresenterSlot()) presenter(topic, window);
}

// A null host is refused before anything is stored or registered, so a failed Connect needs no
// Disconnect. Once set, host_ is also the mark of a connected application that the getters below
// test.
HRESULT VHCComponentBaseApp::Connect(IUnknown* host, const VARIANT&) {
  RecordHostCall("Kernel.Connect");
  if (host == nullptr) return E_POINTER;
  host_ = ComPtr<IUnknown>(host);
  HostFrame::Instance().AddCommandTarget(this);
  return S_OK;
}

// Default for a component without a path of its own: the output string is left untouched. S_FALSE
// counts as success for SUCCEEDED, so a caller has to compare with S_OK to learn whether a path
// was given.
HRESULT VHCComponentBaseApp::GetResourcePath(const VARIANT&, const VARIANT&, std::string*) {
  return S_FALSE;
}

// By default a component agrees to the shutdown. The out parameter may be null, and then the
// answer is the S_OK alone.
HRESULT VHCComponentBaseApp::ShutDownRequest(VARIANT_BOOL* allowed) {
  if (allowed != nullptr) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT VHCComponentBaseApp::StartShutdown(VARIANT_BOOL* flag) {
  if (flag != nullptr) *flag = VARIANT_FALSE;
  return S_OK;
}

// Commands stop reaching the application before its host reference goes, so no handler runs in
// between with an empty host_. A second call finds nothing left to undo.
HRESULT VHCComponentBaseApp::Disconnect() {
  RecordHostCall("Kernel.Disconnect");
  HostFrame::Instance().RemoveCommandTarget(this);
  host_.Reset();
  return S_OK;
}

ComPtr<IUnknown> VHCComponentBaseApp::GetFrameItf() const {
  RecordHostCall("Kernel.GetFrameItf");
  return host_;
}

// Returns an empty pointer until Connect has stored a host, as GetFileManagerItf does.
// GetKeyboardManager has no such condition, because the manager exists without a connected
// component.
ComPtr<IUnknown> VHCComponentBaseApp::GetGlobalKeyboardContext() const {
  RecordHostCall("Kernel.GetGlobalKeyboardContext");
  if (!host_) return {};
  return HostFrame::Instance().GetKeyboardContext();
}

ComPtr<IUnknown> VHCComponentBaseApp::GetKeyboardManager() const {
  RecordHostCall("Kernel.GetKeyboardManager");
  return GetHostKeyboardManager();
}

ComPtr<IUnknown> VHCComponentBaseApp::GetFileManagerItf() const {
  RecordHostCall("Kernel.GetFileManagerItf");
  if (!host_) return {};
  return HostFrame::Instance().GetFileManager();
}

// Loads the library once per name, runs its initialization export, notes its location and wires
// the window layer to the resources. A later call with the same name reuses the loaded library but
// runs the export again. Returns false when the library cannot be loaded, lacks the export, or the
// export returns null; in those cases no location is noted.
bool VHCComponentBaseApp::InitializeResources(const std::string& name) {
  RecordHostCall("Kernel.InitializeResources " + name);
  auto& libraries = LoadedResourceLibraries();
  auto found = libraries.find(name);
  if (found == libraries.end()) {
    kt::DynamicLibrary library;
    // The address of a function in this module gives the folder to search, so libraries are found
    // beside the kernel whatever the current directory is.
    if (!library.Load(name,
                      kt::ModuleFolderOf(reinterpret_cast<const void*>(&WireResourceSource)))) {
      kt::Log(kt::LogLevel::kWarning, "kernel",
              "resource library " + name + " not loaded: " + library.LastError());
      return false;
    }
    // The library is stored before its export runs. If the initialization then fails, the library
    // stays loaded and the next call goes straight to the export.
    found = libraries.emplace(name, std::move(library)).first;
  }
  // Called through the exports' own types (a call through another function type is undefined).
  auto init = found->second.Function<kt::res::InitComponentResourcesFn>("VHInitComponentResources");
  if (init == nullptr || init() == nullptr) return false;
  auto location = found->second.Function<kt::res::GetComponentResourceLocationAFn>(
      "VHGetComponentResourceLocationA");
  // The path the library was loaded from is the fallback; the export's answer replaces it when it
  // reports a positive length and gives a text.
  std::string path = found->second.LoadedPath().string();
  if (location != nullptr) {
    char* text = nullptr;
    if (location(&text) > 0 && text != nullptr) path = text;
    // The export hands over the text's memory, so it is released here after the copy into path.
    // Freeing a null pointer does nothing, which covers an export that gave no text.
    std::free(text);
  }
  resource_locations_[name] = path;
  WireResourceSource();
  return true;
}

// Gives an empty string for a name that InitializeResources has not completed for this
// application. The locations belong to the application object, while the loaded libraries are
// shared by the process.
std::string VHCComponentBaseApp::GetResourceLocation(const std::string& name) const {
  RecordHostCall("Kernel.GetResourceLocation " + name);
  const auto found = resource_locations_.find(name);
  return found == resource_locations_.end() ? std::string() : found->second;
}

namespace {

// A component's menu names the separators it merges into the host's menus as items with id 0
// and the text "---" (with their merge position after a tab): on screen they are separators.
void MarkMergedSeparators(kt::ui::Menu& menu) {
  // Popups are entered recursively, so separators in sub-menus are marked too. An item with id 0
  // and the text "---\t20" has the label "---" once its merge position is split off, and so gets
  // the separator flag.
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    kt::ui::MenuItem* item = menu.GetItem(i);
    if (item == nullptr) continue;
    if (item->popup) {
      MarkMergedSeparators(*item->popup);
    } else if (item->id == 0 && kt::ui::ParseMergeLabel(item->text).label == "---") {
      item->flags |= kt::ui::MF_SEPARATOR;
    }
  }
}

// The key of an accelerator as a menu shows it ("Ctrl+1", "Alt+F4").
std::string AcceleratorText(const Accelerator& entry) {
  return kt::res::AcceleratorKeyText({entry.virtual_key, entry.modifiers, entry.command});
}

// The items whose command is one of the table's accelerators show its key after the label
// ("&One View\tCtrl+1\t10": the merge position stays last).
void ShowAccelerators(kt::ui::Menu& menu, const std::vector<Accelerator>& table) {
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    kt::ui::MenuItem* item = menu.GetItem(i);
    if (item == nullptr) continue;
    if (item->popup) {
      ShowAccelerators(*item->popup, table);
      continue;
    }
    // The first entry with the item's command wins when several keys lead to one command. Items
    // with id 0 are ruled out, so a separator cannot pick up a key.
    const auto entry = std::find_if(table.begin(), table.end(), [&](const Accelerator& a) {
      return a.command == item->id && item->id != 0;
    });
    if (entry == table.end()) continue;
    const kt::ui::MergeLabel merge = kt::ui::ParseMergeLabel(item->text);
    if (merge.label.find('\t') != std::string::npos) continue;  // it shows a key already
    // Rebuilds the text with the key between label and merge position: "&One View\t10" splits into
    // "&One View" and 10 and becomes "&One View\tCtrl+1\t10". On a second pass the label itself
    // holds a tab, so the key is not added twice.
    item->text = merge.label + "\t" + AcceleratorText(*entry) +
                 (merge.order ? "\t" + std::to_string(*merge.order) : std::string());
  }
}

}  // namespace

// Loads the menu, prepares it and merges it into the host's menu bar. Returns E_FAIL, with the
// menu bar unchanged, when the resources have no such menu.
HRESULT VHCComponentBaseApp::AddMenuResource(std::uint32_t id) {
  RecordHostCall("Kernel.AddMenuResource " + std::to_string(id));
  WireResourceSource();
  std::optional<kt::ui::Menu> menu = kt::ui::LoadMenu(id);
  if (!menu) return E_FAIL;
  // Marking and key texts are done on the loaded menu before the merge, so the host's own items
  // are not walked. Accelerators that arrive later are shown by AddAcceleratorResource, so menus
  // and tables may be added in either order.
  MarkMergedSeparators(*menu);
  ShowAccelerators(*menu, GetAccelerators());
  kt::ui::MergeMenuByOrder(HostFrame::Instance().MenuBar(), *menu);
  return S_OK;
}

// Copies the table's entries into the host's key table, where an entry with the same key and
// modifiers replaces the older one. It reads ApplicationResources directly and so does not need
// the window layer to be wired.
HRESULT VHCComponentBaseApp::AddAcceleratorResource(std::uint32_t id) {
  RecordHostCall("Kernel.AddAcceleratorResource " + std::to_string(id));
  const kt::res::AcceleratorTable* table = kt::res::ApplicationResources().FindAccelerators(id);
  if (table == nullptr) {
    kt::Log(kt::LogLevel::kWarning, "kernel",
            "no accelerator table " + std::to_string(id) + " in the resources");
    return E_FAIL;
  }
  // Just the entries of this table are collected, so the pass over the menu bar looks for the new
  // keys alone.
  std::vector<Accelerator> added;
  for (const kt::res::AcceleratorEntry& entry : table->entries) {
    AddAccelerator(entry.virtual_key, entry.modifiers, entry.command);
    added.push_back({entry.virtual_key, entry.modifiers, entry.command});
  }
  // A menu merged before shows the keys too.
  ShowAccelerators(HostFrame::Instance().MenuBar(), added);
  return S_OK;
}

void VHCComponentBaseApp::SetApplicationVariable(const std::string& name,
                                                 const std::string& value) {
  RecordHostCall([&] { return "Kernel.SetApplicationVariable " + name + "=" + value; });
  kt::host::ApplicationVariables::Instance().Set(name, value);
}

std::optional<std::string> VHCComponentBaseApp::GetApplicationVariable(
    const std::string& name) const {
  return kt::host::ApplicationVariables::Instance().Get(name);
}

// Asks for a file name to save under, starting from file_name. On OK the chosen path replaces
// file_name and the result is true; otherwise file_name stays as it was. Without a document
// template the dialog gets no filter and no default extension.
bool VHCComponentBaseApp::DoSaveDialog(std::string& file_name, std::uint32_t title_id,
                                       std::uint32_t flags, VHCDocTemplate* doc_template) {
  RecordHostCall("Kernel.DoSaveDialog " + std::to_string(title_id));
  std::string extension;
  std::string filter;
  if (doc_template != nullptr) {
    extension = doc_template->GetDocString(VHCDocTemplate::filterExt);
    const std::string name = doc_template->GetDocString(VHCDocTemplate::filterName);
    // The filter is a label and a pattern split by a bar, with two bars at the end: the name
    // "Scene" and the extension ".abc" give "Scene|*.abc||".
    if (!extension.empty()) filter = name + "|*" + extension + "||";
  }
  // The dialog takes its default extension without the dot, so ".abc" is passed as "abc"; an
  // extension without a dot passes unchanged.
  const std::string bare_extension =
      !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
  kt::ui::FileDialog dialog(false, bare_extension, file_name, flags, filter,
                            HostFrame::Instance().MainWindowHandle());
  if (dialog.DoModal() != kt::ui::IDOK) return false;
  file_name = dialog.GetPathName();
  return true;
}

kt::ui::Window* VHCComponentBaseApp::GetMainWindow() const {
  return HostFrame::Instance().MainWindow();
}

bool VHCComponentBaseApp::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                   kt::ui::HandlerInfo* info) {
  return kt::ui::CommandTarget::OnCmdMsg(id, code, extra, info);
}

// ---- COM side
// --------------------------------------------------------------------------------------

HRESULT VHCComponentBaseInterface::Call(const char* name, const std::function<HRESULT()>& body) {
  // The previous application is kept because calls can nest: if a method of one component leads to
  // a call into another, the inner call makes the second current and then gives the first its
  // place back.
  VHCComponentBaseApp* previous = g_current;
  g_current = app_;
  HRESULT hr = E_FAIL;
  try {
    hr = body();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "kernel",
            std::string(name) + " raised a COM error: " + error.what());
    hr = error.Error();
  } catch (const std::exception& error) {
    kt::Log(kt::LogLevel::kWarning, "kernel", std::string(name) + " failed: " + error.what());
    hr = E_FAIL;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  // Reached after every outcome, because the handlers above swallow the exception. An early return
  // in them would leave the wrong application current.
  g_current = previous;
  return hr;
}

HRESULT VHCComponentBaseInterface::Connect(IUnknown* host, const VARIANT& parameter) {
  return Call("Connect", [&] { return app_->Connect(host, parameter); });
}
HRESULT VHCComponentBaseInterface::GetResourcePath(const VARIANT& first, const VARIANT& second,
                                                   std::string* path) {
  return Call("GetResourcePath", [&] { return app_->GetResourcePath(first, second, path); });
}
HRESULT VHCComponentBaseInterface::ConnectToOtherComponents() {
  return Call("ConnectToOtherComponents", [&] { return app_->ConnectToOtherComponents(); });
}
HRESULT VHCComponentBaseInterface::InsertGUIElements() {
  return Call("InsertGUIElements", [&] { return app_->InsertGUIElements(); });
}
HRESULT VHCComponentBaseInterface::StartupCompleted() {
  return Call("StartupCompleted", [&] { return app_->StartupCompleted(); });
}
HRESULT VHCComponentBaseInterface::FinalizeInitialization() {
  return Call("FinalizeInitialization", [&] {
    // The component learns its name before the idle loop starts.
    app_->InitComponentName();
    return app_->FinalizeInitialization();
  });
}
HRESULT VHCComponentBaseInterface::ShutDownRequest(VARIANT_BOOL* allowed) {
  return Call("ShutDownRequest", [&] { return app_->ShutDownRequest(allowed); });
}
HRESULT VHCComponentBaseInterface::StartShutdown(VARIANT_BOOL* flag) {
  return Call("StartShutdown", [&] { return app_->StartShutdown(flag); });
}
HRESULT VHCComponentBaseInterface::RemoveNonPersistentGUIElements() {
  return Call("RemoveNonPersistentGUIElements",
              [&] { return app_->RemoveNonPersistentGUIElements(); });
}
HRESULT VHCComponentBaseInterface::RemoveGUIElements() {
  return Call("RemoveGUIElements", [&] { return app_->RemoveGUIElements(); });
}
HRESULT VHCComponentBaseInterface::RemoveComponentConnections() {
  return Call("RemoveComponentConnections", [&] { return app_->RemoveComponentConnections(); });
}
HRESULT VHCComponentBaseInterface::Disconnect() {
  return Call("Disconnect", [&] { return app_->Disconnect(); });
}

// ---- Progress-bar library
// --------------------------------------------------------------------------

namespace {
// What is known of one activity. It exists from connecting to disconnecting, and the cancelled and
// failed flags, once set, stay set for that time.
struct ProgressBar {
  std::string text;  // the activity's name, as connected
  // A count of 0 means that the number of steps is not known; the status bar then shows no
  // numbers.
  std::int32_t count = 0;
  std::int32_t position = 0;
  std::string description;
  bool cancelled = false;
  bool failed = false;
};
// The state shared by the progress functions. An id in connected has its entry in bars, and the
// functions that connect, disconnect or clear change both together.
struct ProgressBars {
  // Kept in the order of connecting, so the last element is the newest activity, the one the
  // status bar shows.
  std::vector<std::int32_t> connected;
  std::map<std::int32_t, ProgressBar> bars;
  // A log of "+id" and "-id" for each connect and disconnect call, refused ones included.
  std::vector<std::string> history;
  ComPtr<IUnknown> application;
  ProgressPresenter presenter;
  std::function<bool()> cancel_source;
};
ProgressBars& Bars() {
  // Allocated and never deleted, so the state can still be used by code that runs during static
  // destruction.
  static auto* bars = new ProgressBars;
  return *bars;
}
// Sends the activity's present state to the presenter, if there is one. The lookup by index would
// create a missing bar, so callers use this while the entry still exists.
void Present(std::int32_t id, bool finished) {
  ProgressBars& bars = Bars();
  if (!bars.presenter) return;
  const ProgressBar& bar = bars.bars[id];
  bars.presenter(ProgressReport{id, bar.text, bar.position, bar.count, finished});
}
}  // namespace

void SetProgressPresenter(ProgressPresenter presenter) { Bars().presenter = std::move(presenter); }
void SetProgressCancelSource(std::function<bool()> source) {
  Bars().cancel_source = std::move(source);
}

// Starts an activity with position and count at 0 and reports it. An id that is already connected
// is refused with false and its progress is kept; the attempt is still written to the history.
bool VhCKinetraProgressBarManager::ConnectProgressActivity(std::int32_t id, const std::string& text,
                                                           const std::string&) {
  auto& bars = Bars();
  bars.history.push_back("+" + std::to_string(id));
  if (std::find(bars.connected.begin(), bars.connected.end(), id) != bars.connected.end()) {
    return false;
  }
  bars.connected.push_back(id);
  bars.bars[id] = ProgressBar{};
  bars.bars[id].text = text;
  Present(id, false);
  return true;
}

bool VhCKinetraProgressBarManager::DisconnectProgressActivity(std::int32_t id) {
  auto& bars = Bars();
  bars.history.push_back("-" + std::to_string(id));
  const auto it = std::find(bars.connected.begin(), bars.connected.end(), id);
  if (it == bars.connected.end()) return false;
  // The id leaves the connected list first, so a presenter that asks during the last report finds
  // the activity gone. The bar itself is erased after the report, which still needs its text and
  // position.
  bars.connected.erase(it);
  Present(id, true);
  bars.bars.erase(id);
  return true;
}

bool VhCKinetraProgressBarManager::StepProgressActivity(std::int32_t id) {
  if (!IsConnected(id)) return false;
  // Bars() creates entries on access by index, so the check above keeps an unknown id from leaving
  // a stray bar behind. The same holds for the setters below.
  ++Bars().bars[id].position;
  Present(id, false);
  return true;
}

bool VhCKinetraProgressBarManager::SetProgressDescription(std::int32_t id,
                                                          const std::string& description) {
  if (!IsConnected(id)) return false;
  Bars().bars[id].description = description;
  return true;
}

bool SetProgressActivityFailed(std::int32_t id) {
  if (!VhCKinetraProgressBarManager::IsConnected(id)) return false;
  Bars().bars[id].failed = true;
  return true;
}

// Uses find, so asking about an unknown id adds no bar. The flag goes with the bar: after the
// activity is disconnected the answer is false.
bool IsProgressActivityFailed(std::int32_t id) {
  const auto& bars = Bars().bars;
  const auto it = bars.find(id);
  return it != bars.end() && it->second.failed;
}

// Sets the number of steps and starts again from position 0. No report is sent here; the next step
// sends one, so a count of 3 is first reported as 1 of 3.
bool VhCKinetraProgressBarManager::SetProgresStepCount(std::int32_t id, std::int32_t count) {
  if (!IsConnected(id)) return false;
  ProgressBar& bar = Bars().bars[id];
  bar.count = count;
  bar.position = 0;
  return true;
}

// Asks in turn the activity's own flag, the cancel source and the responder, and stops at the
// first that says yes. The answer is kept in the flag, so later calls return true without asking
// again. An activity that is not connected counts as not cancelled.
bool VhCKinetraProgressBarManager::IsProgressActivityCancelled(std::int32_t id) {
  if (!IsConnected(id)) return false;
  ProgressBar& bar = Bars().bars[id];
  if (!bar.cancelled && Bars().cancel_source && Bars().cancel_source()) {
    bar.cancelled = true;
    kt::Log(kt::LogLevel::kInfo, "host",
            "progress activity " + std::to_string(id) + " cancelled: the program ends");
  }
  if (!bar.cancelled) {
    kt::ui::ProgressRequest request;
    request.activity = id;
    request.position = bar.position;
    request.count = bar.count;
    request.text = bar.description;
    // The responder may run other work: the activity is looked up again afterwards.
    const bool cancel = kt::ui::GetResponder().OnProgressCancel(request);
    if (cancel && IsConnected(id)) {
      Bars().bars[id].cancelled = true;
      kt::Log(kt::LogLevel::kInfo, "host",
              "progress activity " + std::to_string(id) + " cancelled");
    }
  }
  // A fresh lookup is needed because the responder may have disconnected the activity, which
  // leaves the reference bar pointing to an erased entry. In that case the result is false.
  return IsConnected(id) && Bars().bars[id].cancelled;
}

// Gives 0 for an unknown id as well as for an activity without a step, so a caller that must tell
// them apart asks IsConnected.
std::int32_t VhCKinetraProgressBarManager::GetProgressPosition(std::int32_t id) {
  return IsConnected(id) ? Bars().bars[id].position : 0;
}

std::int32_t VhCKinetraProgressBarManager::GetProgressStepCount(std::int32_t id) {
  return IsConnected(id) ? Bars().bars[id].count : 0;
}

namespace {
FailurePresenter& FailurePresenterSlot() {
  static auto* presenter = new FailurePresenter;
  return *presenter;
}
}  // namespace

void SetFailurePresenter(FailurePresenter presenter) {
  FailurePresenterSlot() = std::move(presenter);
}

// Records the failure even when no presenter is set, so the reason is still in the call record
// when nothing is shown.
void ReportOperationFailure(const std::string& reason) {
  RecordHostCall([&] { return "Kernel.OperationFailed " + reason; });
  if (const FailurePresenter& presenter = FailurePresenterSlot()) presenter(reason);
}

void VhCKinetraProgressBarManager::setApplication(IUnknown* application) {
  RecordHostCall("Stepmeter.setApplication");
  Bars().application = ComPtr<IUnknown>(application);
}

// Drops all activities and the application reference without sending finished reports. The
// history, the presenter and the cancel source stay; Reset differs in that it clears the history
// too and records no host call.
void VhCKinetraProgressBarManager::CleanUp() {
  RecordHostCall("Stepmeter.CleanUp");
  Bars().connected.clear();
  Bars().bars.clear();
  Bars().application.Reset();
}

bool VhCKinetraProgressBarManager::IsConnected(std::int32_t id) {
  const auto& connected = Bars().connected;
  return std::find(connected.begin(), connected.end(), id) != connected.end();
}

std::vector<std::int32_t> VhCKinetraProgressBarManager::ConnectedActivities() {
  return Bars().connected;
}

std::vector<std::string> VhCKinetraProgressBarManager::History() { return Bars().history; }

bool VhCKinetraProgressBarManager::HasApplication() {
  return static_cast<bool>(Bars().application);
}

void VhCKinetraProgressBarManager::Reset() {
  Bars().connected.clear();
  Bars().bars.clear();
  Bars().history.clear();
  Bars().application.Reset();
}

}  // namespace kt::kernel
