#include "kt/kernel/host_frame.h"

#include <algorithm>
#include <map>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "project_manager.h"

namespace kt::kernel {

using kt::com::ComPtr;
using kt::com::Object;

namespace {

std::string Num(std::int64_t value) { return std::to_string(value); }

// ---- Toolbar control and its command list
// ----------------------------------------------------------
class CommandList final : public Object<CommandList, IWFCommandList> {
 public:
  HRESULT Clear() override {
    entries_.clear();
    return S_OK;
  }
  HRESULT AddEntry(const BSTR& text, std::int32_t command_id) override {
    entries_.emplace_back(text, command_id);
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(entries_.size());
    return S_OK;
  }
  HRESULT GetEntry(std::int32_t index, BSTR* text, std::int32_t* command_id) override {
    if (text == nullptr || command_id == nullptr) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return DISP_E_BADINDEX;
    *text = entries_[static_cast<std::size_t>(index)].first;
    *command_id = entries_[static_cast<std::size_t>(index)].second;
    return S_OK;
  }
  std::vector<std::pair<std::string, std::int32_t>> entries_;
};

class CommandListHolder final : public Object<CommandListHolder, IWFCommandListHolder> {
 public:
  CommandListHolder() : list_(CommandList::Create()) {}
  HRESULT GetList(IWFCommandList** list) override {
    if (list == nullptr) return E_POINTER;
    return ComPtr<IWFCommandList>(list_).CopyTo(list);
  }
  ComPtr<CommandList> list_;
};

class ToolbarControl final : public Object<ToolbarControl, IWFToolbarControl> {
 public:
  explicit ToolbarControl(std::int32_t command_id)
      : command_id_(command_id), holder_(CommandListHolder::Create()) {}
  HRESULT get_CommandList(IWFCommandListHolder** holder) override {
    RecordHostCall("ToolbarControl.CommandList " + Num(command_id_));
    if (holder == nullptr) return E_POINTER;
    return ComPtr<IWFCommandListHolder>(holder_).CopyTo(holder);
  }
  HRESULT get_CommandId(std::int32_t* command_id) override {
    RecordHostCall("ToolbarControl.CommandId " + Num(command_id_));
    if (command_id == nullptr) return E_POINTER;
    *command_id = command_id_;
    return S_OK;
  }
  HRESULT put_DropDownStyle(std::int32_t flag) override {
    RecordHostCall("ToolbarControl.DropDownStyle " + Num(command_id_) + " " + Num(flag));
    drop_down_ = flag != 0;
    return S_OK;
  }
  std::int32_t command_id_;
  bool drop_down_ = false;
  ComPtr<CommandListHolder> holder_;
};

class ToolbarsCollection final : public Object<ToolbarsCollection, IWFToolbarsCollection> {
 public:
  HRESULT FindControl(std::int32_t kind, std::int32_t command_id, std::int32_t instance,
                      IWFToolbarControl** control) override {
    RecordHostCall("Toolbars.FindControl " + Num(kind) + " " + Num(command_id) + " " +
                   Num(instance));
    if (control == nullptr) return E_POINTER;
    *control = nullptr;
    auto found = controls_.find(command_id);
    if (found == controls_.end()) {
      // Every command of the host's bars has a control; one is made on first request.
      found = controls_.emplace(command_id, ToolbarControl::Create(command_id)).first;
    }
    return ComPtr<IWFToolbarControl>(found->second).CopyTo(control);
  }
  HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override {
    RecordHostCall("Toolbars.Advise");
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    ComPtr<IWFToolbarsEvents> events;
    if (FAILED(ComPtr<IUnknown>(sink).As(&events)) || !events) return E_NOINTERFACE;
    const std::uint32_t id = next_cookie_++;
    sinks_[id] = events;
    *cookie = id;
    return S_OK;
  }
  HRESULT Unadvise(std::uint32_t cookie) override {
    RecordHostCall("Toolbars.Unadvise");
    return sinks_.erase(cookie) == 1 ? S_OK : E_INVALIDARG;
  }
  std::vector<std::pair<std::string, std::int32_t>> OpenDropDown(std::int32_t command_id) {
    auto found = controls_.find(command_id);
    if (found == controls_.end()) {
      found = controls_.emplace(command_id, ToolbarControl::Create(command_id)).first;
    }
    found->second->holder_->list_->entries_.clear();
    const auto sinks = sinks_;  // a sink may unadvise while it is called
    for (const auto& [cookie, sink] : sinks) {
      if (sinks_.count(cookie) == 0) continue;
      sink->OnControlDropDown(found->second.Get());
    }
    return found->second->holder_->list_->entries_;
  }
  std::map<std::int32_t, ComPtr<ToolbarControl>> controls_;
  std::map<std::uint32_t, ComPtr<IWFToolbarsEvents>> sinks_;
  std::uint32_t next_cookie_ = 1;
};

class CommandGroup final : public Object<CommandGroup, IWFCommandGroup> {
 public:
  HRESULT put_Id(const GUID& id) override {
    RecordHostCall("CommandGroup.Id " + kt::com::FormatGuid(id));
    state_.id = id;
    return S_OK;
  }
  HRESULT put_DisplayStyle(std::int32_t style) override {
    RecordHostCall("CommandGroup.DisplayStyle " + Num(style));
    state_.display_style = style;
    return S_OK;
  }
  HRESULT put_DockRow(std::int32_t row) override {
    RecordHostCall("CommandGroup.DockRow " + Num(row));
    state_.dock_row = row;
    return S_OK;
  }
  HRESULT AddCommand(std::int32_t command_id, std::int32_t type, std::int32_t position) override {
    RecordHostCall("CommandGroup.AddCommand " + Num(command_id) + " " + Num(type) + " " +
                   Num(position));
    if (position < 0 || static_cast<std::size_t>(position) >= state_.commands.size()) {
      state_.commands.push_back(command_id);
    } else {
      state_.commands.insert(state_.commands.begin() + position, command_id);
    }
    return S_OK;
  }
  CommandGroupState state_;
};

class CommandGroups final : public Object<CommandGroups, IWFCommandGroups> {
 public:
  HRESULT Add(const BSTR& title, IWFCommandGroup** group) override {
    RecordHostCall("CommandGroups.Add " + title);
    if (group == nullptr) return E_POINTER;
    auto made = CommandGroup::Create();
    made->state_.title = title;
    groups_.push_back(made);
    return ComPtr<IWFCommandGroup>(made).CopyTo(group);
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(groups_.size());
    return S_OK;
  }
  std::vector<ComPtr<CommandGroup>> groups_;
};

class Pane final : public Object<Pane, IWFPane> {
 public:
  HRESULT put_Visible(std::int32_t visible) override {
    RecordHostCall("Pane.Visible " + Num(state_.title_id) + " " + Num(visible));
    state_.visible = visible != 0;
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* visible) override {
    RecordHostCall("Pane.GetVisible " + Num(state_.title_id));
    if (visible == nullptr) return E_POINTER;
    *visible = state_.visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Caption(const BSTR& caption) override {
    RecordHostCall("Pane.Caption " + Num(state_.title_id) + " " + caption);
    state_.caption = caption;
    return S_OK;
  }
  HRESULT put_CommandId(std::int32_t command_id) override {
    RecordHostCall("Pane.CommandId " + Num(state_.title_id) + " " + Num(command_id));
    state_.command_id = command_id;
    return S_OK;
  }
  HRESULT put_IdText(const BSTR& id_text) override {
    RecordHostCall("Pane.IdText " + Num(state_.title_id) + " " + id_text);
    state_.id_text = id_text;
    return S_OK;
  }
  HRESULT put_Window(std::int64_t handle) override {
    RecordHostCall("Pane.Window " + Num(state_.title_id) + (handle != 0 ? " set" : " none"));
    state_.window = handle;
    return S_OK;
  }
  HRESULT get_Shown(VARIANT_BOOL* shown) override {
    RecordHostCall("Pane.GetShown " + Num(state_.title_id));
    if (shown == nullptr) return E_POINTER;
    *shown = state_.visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  PaneState state_;
};

class Panes final : public Object<Panes, IWFPanes> {
 public:
  HRESULT NewPane(std::int32_t title_id, IWFPane** pane) override {
    RecordHostCall("Panes.NewPane " + Num(title_id));
    if (pane == nullptr) return E_POINTER;
    auto made = Pane::Create();
    made->state_.title_id = title_id;
    panes_.push_back(made);
    return ComPtr<IWFPane>(made).CopyTo(pane);
  }
  HRESULT FindByCommand(std::int32_t command_id, IWFPane** pane) override {
    RecordHostCall("Panes.FindByCommand " + Num(command_id));
    if (pane == nullptr) return E_POINTER;
    *pane = nullptr;
    for (const auto& p : panes_) {
      if (p->state_.command_id == command_id) return ComPtr<IWFPane>(p).CopyTo(pane);
    }
    return S_FALSE;
  }
  HRESULT FindById(const BSTR& id_text, IWFPane** pane) override {
    RecordHostCall("Panes.FindById " + id_text);
    if (pane == nullptr) return E_POINTER;
    *pane = nullptr;
    for (const auto& p : panes_) {
      if (p->state_.id_text == id_text) return ComPtr<IWFPane>(p).CopyTo(pane);
    }
    return S_FALSE;
  }
  HRESULT Remove(IWFPane* pane) override {
    RecordHostCall("Panes.Remove");
    if (pane == nullptr) return E_POINTER;
    const auto it = std::find_if(panes_.begin(), panes_.end(), [&](const ComPtr<Pane>& p) {
      return static_cast<IWFPane*>(p.Get()) == pane;
    });
    if (it == panes_.end()) return E_INVALIDARG;
    panes_.erase(it);
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(panes_.size());
    return S_OK;
  }
  std::vector<ComPtr<Pane>> panes_;
};

class ToolbarsObject final : public Object<ToolbarsObject, IWFToolbars> {
 public:
  ToolbarsObject()
      : collection_(ToolbarsCollection::Create()),
        groups_(CommandGroups::Create()),
        panes_(Panes::Create()) {}
  HRESULT get_Toolbars(IWFToolbarsCollection** toolbars) override {
    RecordHostCall("Toolbars.GetToolbars");
    if (toolbars == nullptr) return E_POINTER;
    return ComPtr<IWFToolbarsCollection>(collection_).CopyTo(toolbars);
  }
  HRESULT RegisterToolbarResource(std::int32_t resource_id) override {
    RecordHostCall("Toolbars.RegisterToolbarResource " + Num(resource_id));
    resources_.push_back(resource_id);
    return S_OK;
  }
  HRESULT get_CommandGroups(IWFCommandGroups** groups) override {
    RecordHostCall("Toolbars.GetCommandGroups");
    if (groups == nullptr) return E_POINTER;
    return ComPtr<IWFCommandGroups>(groups_).CopyTo(groups);
  }
  HRESULT get_Panes(IWFPanes** panes) override {
    RecordHostCall("Toolbars.GetPanes");
    if (panes == nullptr) return E_POINTER;
    return ComPtr<IWFPanes>(panes_).CopyTo(panes);
  }
  ComPtr<ToolbarsCollection> collection_;
  ComPtr<CommandGroups> groups_;
  ComPtr<Panes> panes_;
  std::vector<std::int32_t> resources_;
};

// The frame object: the toolbars object and, by query, the host's run state.
class FrameObject final : public Object<FrameObject, IWFToolbars> {
 public:
  explicit FrameObject(ComPtr<ToolbarsObject> toolbars) : toolbars_(std::move(toolbars)) {}
  HRESULT get_Toolbars(IWFToolbarsCollection** t) override { return toolbars_->get_Toolbars(t); }
  HRESULT RegisterToolbarResource(std::int32_t id) override {
    return toolbars_->RegisterToolbarResource(id);
  }
  HRESULT get_CommandGroups(IWFCommandGroups** g) override {
    return toolbars_->get_CommandGroups(g);
  }
  HRESULT get_Panes(IWFPanes** p) override { return toolbars_->get_Panes(p); }

 protected:
  HRESULT QueryOtherInterface(const IID& iid, void** out) override {
    if (iid == IRunStateProvider::kIid) {
      RecordHostCall("Frame.QueryRunState");
      return kt::host::GetRunStateProvider().QueryInterface(iid, out);
    }
    return E_NOINTERFACE;
  }

 private:
  ComPtr<ToolbarsObject> toolbars_;
};

class KeyboardContext final : public Object<KeyboardContext, IWFKeyboardContext> {
 public:
  HRESULT AttachContext(IUnknown* context, std::int32_t resource_id,
                        std::uint32_t* cookie) override {
    RecordHostCall("KeyboardContext.Attach " + Num(resource_id));
    if (context == nullptr || cookie == nullptr) return E_POINTER;
    const std::uint32_t id = next_++;
    contexts_[id] = ComPtr<IUnknown>(context);
    *cookie = id;
    return S_OK;
  }
  HRESULT DetachContext(std::uint32_t cookie) override {
    RecordHostCall("KeyboardContext.Detach");
    return contexts_.erase(cookie) == 1 ? S_OK : E_INVALIDARG;
  }
  std::map<std::uint32_t, ComPtr<IUnknown>> contexts_;
  std::uint32_t next_ = 1;
};

class FileManager final : public Object<FileManager, IWFRecentFiles> {
 public:
  HRESULT AddRecentFile(const BSTR& path) override {
    RecordHostCall("FileManager.AddRecentFile");
    recent_.push_back(path);
    return S_OK;
  }
  std::vector<std::string> recent_;
};

// The popup-menu object: shows a component's menu by its handle; the responder chooses.
PopupMenuService g_popup_mode = PopupMenuService::kPresent;

class PopupMenuObject final : public Object<PopupMenuObject, IWFPopupMenu> {
 public:
  HRESULT ShowPopupMenu(std::uint64_t menu, std::int32_t x, std::int32_t y,
                        std::int64_t owner) override {
    RecordHostCall("PopupMenu.Show " + Num(x) + " " + Num(y));
    if (g_popup_mode == PopupMenuService::kFailing) return E_FAIL;
    kt::ui::Menu* shown = kt::ui::MenuFromHandle(menu);
    if (shown == nullptr) return E_INVALIDARG;
    kt::ui::TrackPopupMenu(*shown, kt::ui::TPM_RIGHTBUTTON, x, y,
                           static_cast<kt::ui::Handle>(owner));
    return S_OK;
  }
  HRESULT ShowPopupMenuEx(std::uint64_t menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                          std::int64_t owner, std::uint32_t* command) override {
    RecordHostCall("PopupMenu.ShowEx " + Num(x) + " " + Num(y));
    if (command == nullptr) return E_POINTER;
    *command = 0;
    if (g_popup_mode == PopupMenuService::kFailing) return E_FAIL;
    kt::ui::Menu* shown = kt::ui::MenuFromHandle(menu);
    if (shown == nullptr) return E_INVALIDARG;
    *command = kt::ui::TrackPopupMenu(*shown, flags | kt::ui::TPM_RETURNCMD, x, y,
                                      static_cast<kt::ui::Handle>(owner));
    return S_OK;
  }
};

class CommandBars final : public Object<CommandBars, IWFCommandBars> {
 public:
  HRESULT get_PopupMenu(IUnknown** popup) override {
    RecordHostCall("CommandBars.GetPopupMenu");
    if (popup == nullptr) return E_POINTER;
    *popup = nullptr;
    if (g_popup_mode == PopupMenuService::kMissing) return S_FALSE;
    if (!popup_) popup_ = PopupMenuObject::Create();
    return ComPtr<IUnknown>(popup_->GetUnknown()).CopyTo(popup);
  }

 private:
  ComPtr<PopupMenuObject> popup_;
};

// The component list and the host application in one object.
class ComponentCollection;

ProjectManager* g_project_manager = nullptr;

class HostApplication final : public Object<HostApplication, IWFComponentList, _Application3> {
 public:
  HostApplication(ComPtr<FrameObject> frame, ComPtr<ProjectManager> projects)
      : frame_(std::move(frame)), projects_(std::move(projects)) {}
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(components_.size());
    return S_OK;
  }
  HRESULT GetComponent(const BSTR& prog_id, IUnknown** component) override {
    RecordHostCall("ComponentList.GetComponent " + prog_id);
    if (component == nullptr) return E_POINTER;
    *component = nullptr;
    for (const auto& [id, object] : components_) {
      if (id == prog_id) return object.CopyTo(component);
    }
    return S_FALSE;
  }
  HRESULT get_ProjectManager(IUnknown** manager) override {
    RecordHostCall("ComponentList.GetProjectManager");
    if (manager == nullptr) return E_POINTER;
    return ComPtr<IUnknown>(projects_->GetUnknown()).CopyTo(manager);
  }
  HRESULT get_Components(IWFComponentCollection** components) override;
  HRESULT get_Text(BSTR* text) override {
    RecordHostCall("MainFrame.GetText");
    if (text == nullptr) return E_POINTER;
    *text = kHostVersionText;
    return S_OK;
  }
  HRESULT get_Frame(IUnknown** frame) override {
    RecordHostCall("MainFrame.GetFrame");
    if (frame == nullptr) return E_POINTER;
    return ComPtr<IUnknown>(frame_->GetUnknown()).CopyTo(frame);
  }
  HRESULT get_WindowHandle(std::int64_t* handle) override {
    if (handle == nullptr) return E_POINTER;
    *handle = static_cast<std::int64_t>(HostFrame::Instance().MainWindowHandle());
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = "Kinetra";
    return S_OK;
  }
  HRESULT get_CommandBars(IUnknown** bars) override {
    RecordHostCall("MainFrame.GetCommandBars");
    if (bars == nullptr) return E_POINTER;
    *bars = nullptr;
    if (g_popup_mode == PopupMenuService::kMissing) return S_FALSE;
    if (!bars_) bars_ = CommandBars::Create();
    return ComPtr<IUnknown>(bars_->GetUnknown()).CopyTo(bars);
  }
  ComPtr<CommandBars> bars_;
  ComPtr<FrameObject> frame_;
  ComPtr<ProjectManager> projects_;
  std::vector<std::pair<std::string, ComPtr<IUnknown>>> components_;
};

// The project manager, then the loaded components.
class ComponentCollection final : public Object<ComponentCollection, IWFComponentCollection> {
 public:
  explicit ComponentCollection(ComPtr<HostApplication> application)
      : application_(std::move(application)) {}
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(application_->components_.size()) + 1;
    return S_OK;
  }
  HRESULT Item(const VARIANT& index, IUnknown** component) override {
    if (component == nullptr) return E_POINTER;
    *component = nullptr;
    kt::com::Variant position;
    if (FAILED(kt::com::Variant(index).ChangeType(VT_I4, &position))) return E_INVALIDARG;
    const std::int32_t i = position.AsI4();
    const auto size = static_cast<std::int32_t>(application_->components_.size());
    if (i < 0 || i > size) return E_INVALIDARG;
    if (i == 0) return ComPtr<IUnknown>(application_->projects_->GetUnknown()).CopyTo(component);
    return application_->components_[static_cast<std::size_t>(i - 1)].second.CopyTo(component);
  }

 private:
  ComPtr<HostApplication> application_;
};

HRESULT HostApplication::get_Components(IWFComponentCollection** components) {
  RecordHostCall("ComponentList.GetComponents");
  if (components == nullptr) return E_POINTER;
  return ComPtr<IWFComponentCollection>(
             ComponentCollection::Create(ComPtr<HostApplication>(this)).Get())
      .CopyTo(components);
}

}  // namespace

struct HostFrame::State {
  std::unique_ptr<HostMainWindow> window;
  kt::ui::Menu menu_bar;
  ComPtr<ToolbarsObject> toolbars;
  ComPtr<FrameObject> frame;
  ComPtr<ProjectManager> projects;
  ComPtr<HostApplication> application;
  ComPtr<KeyboardContext> keyboard;
  ComPtr<FileManager> files;

  void MakeObjects() {
    toolbars = ToolbarsObject::Create();
    frame = FrameObject::Create(toolbars);
    projects = ProjectManager::Create();
    g_project_manager = projects.Get();
    application = HostApplication::Create(frame, projects);
    keyboard = KeyboardContext::Create();
    files = FileManager::Create();
  }
};

// ---- Main window
// -----------------------------------------------------------------------------------

bool HostMainWindow::OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) {
  // A target may disconnect while a command runs: route over a copy.
  const auto targets = HostFrame::Instance().CommandTargets();
  for (kt::ui::CommandTarget* target : targets) {
    const auto& live = HostFrame::Instance().CommandTargets();
    if (std::find(live.begin(), live.end(), target) == live.end()) continue;
    if (target->OnCmdMsg(id, code, extra, info)) return true;
  }
  return kt::ui::FrameWindow::OnCmdMsg(id, code, extra, info);
}

const kt::ui::MessageMap& HostMainWindow::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::FrameWindow::GetMessageMap())
          .Command(kt::ui::ID_FILE_OPEN, &HostMainWindow::OnFileOpen)
          .Command(kCommandAppExit, &HostMainWindow::OnAppExit);
  return map;
}

void HostMainWindow::OnAppExit() {
  // As the close box: the host program asks its components and ends the run in order.
  close_requested_ = true;
}

void HostMainWindow::OnFileOpen() {
  kt::ui::FileDialog dialog(true, {}, {}, kt::ui::OFN_FILEMUSTEXIST | kt::ui::OFN_HIDEREADONLY,
                            "All Files (*.*)|*.*||", GetHandle());
  if (dialog.DoModal() != static_cast<int>(kt::ui::IDOK)) return;
  const std::string path = dialog.GetPathName();
  RecordHostCall("MainFrame.FileOpen " + path);
  if (OpenDocumentInHost(path) == nullptr) {
    kt::Log(kt::LogLevel::kWarning, "Host", "no component opened " + path);
  }
}

kt::ui::LResult HostMainWindow::WindowProc(const kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_CLOSE) {
    // The host asks its components before it closes; the host program does that.
    close_requested_ = true;
    return 0;
  }
  return kt::ui::FrameWindow::WindowProc(msg);
}

// ---- Host frame
// ------------------------------------------------------------------------------------

HostFrame::HostFrame() : state_(new State) { state_->MakeObjects(); }

HostFrame& HostFrame::Instance() {
  static HostFrame* frame = new HostFrame;
  return *frame;
}

bool HostFrame::Create(const std::string& title) {
  if (state_->window && state_->window->IsWindow()) return true;
  text_ = title;
  auto window = std::make_unique<HostMainWindow>();
  if (!window->CreateFrame(kMainWindowClass, title, kt::ui::WS_OVERLAPPED | kt::ui::WS_VISIBLE,
                           kt::ui::Rect{0, 0, 1280, 800})) {
    return false;
  }
  state_->window = std::move(window);
  return true;
}

void HostFrame::SetPopupMenuService(PopupMenuService mode) { g_popup_mode = mode; }
PopupMenuService HostFrame::GetPopupMenuService() const { return g_popup_mode; }

void HostFrame::Destroy() {
  g_popup_mode = PopupMenuService::kPresent;
  if (state_->window && state_->window->IsWindow()) state_->window->DestroyWindow();
  state_->window.reset();
  state_->menu_bar.Clear();
  targets_.clear();
  state_->MakeObjects();
}

bool HostFrame::IsCreated() const { return state_->window && state_->window->IsWindow(); }

HostMainWindow* HostFrame::MainWindow() const { return state_->window.get(); }

kt::ui::Handle HostFrame::MainWindowHandle() const {
  return state_->window ? state_->window->GetHandle() : 0;
}

kt::ui::Menu& HostFrame::MenuBar() { return state_->menu_bar; }

void HostFrame::AddCommandTarget(kt::ui::CommandTarget* target) {
  if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) {
    targets_.push_back(target);
  }
}

void HostFrame::RemoveCommandTarget(kt::ui::CommandTarget* target) {
  targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

bool HostFrame::SendCommand(std::uint32_t id) {
  if (!IsCreated()) return false;
  return state_->window->OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, nullptr);
}

ComPtr<IUnknown> HostFrame::GetComponentList() {
  return ComPtr<IUnknown>(state_->application->GetUnknown());
}
ComPtr<IUnknown> HostFrame::GetKeyboardContext() {
  return ComPtr<IUnknown>(state_->keyboard->GetUnknown());
}
ComPtr<IUnknown> HostFrame::GetFileManager() {
  return ComPtr<IUnknown>(state_->files->GetUnknown());
}

void HostFrame::AddComponent(const std::string& prog_id, IUnknown* component) {
  state_->application->components_.emplace_back(prog_id, ComPtr<IUnknown>(component));
}

void HostFrame::RemoveComponents() { state_->application->components_.clear(); }

std::vector<PaneState> HostFrame::Panes() const {
  std::vector<PaneState> panes;
  for (const auto& pane : state_->toolbars->panes_->panes_) panes.push_back(pane->state_);
  return panes;
}

std::vector<CommandGroupState> HostFrame::CommandGroups() const {
  std::vector<CommandGroupState> groups;
  for (const auto& group : state_->toolbars->groups_->groups_) groups.push_back(group->state_);
  return groups;
}

std::vector<std::int32_t> HostFrame::ToolbarResources() const {
  return state_->toolbars->resources_;
}

std::size_t HostFrame::ToolbarSinkCount() const {
  return state_->toolbars->collection_->sinks_.size();
}

bool HostFrame::IsDropDownControl(std::int32_t command_id) const {
  const auto& controls = state_->toolbars->collection_->controls_;
  const auto found = controls.find(command_id);
  return found != controls.end() && found->second->drop_down_;
}

std::vector<std::pair<std::string, std::int32_t>> HostFrame::OpenDropDown(std::int32_t command_id) {
  return state_->toolbars->collection_->OpenDropDown(command_id);
}

std::vector<std::string> HostFrame::RecentFiles() const { return state_->files->recent_; }

std::size_t HostFrame::KeyboardContextCount() const { return state_->keyboard->contexts_.size(); }

void HostFrame::AddKnownProject(const ProjectState& project) {
  state_->projects->known_.push_back(project);
}

std::optional<ProjectState> HostFrame::CurrentProject() const {
  return CurrentProjectState(state_->projects.Get());
}

const std::vector<std::pair<std::string, ComPtr<IUnknown>>>& HostFrame::ComponentObjects() const {
  return state_->application->components_;
}

ProjectManager* GetProjectManagerObject() {
  HostFrame::Instance();
  return g_project_manager;
}

std::int32_t HostFrame::ProjectManagerBusyFlag() const { return state_->projects->busy_; }

}  // namespace kt::kernel
