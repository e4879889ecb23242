/*
 * Runs the host's single main window together with the COM objects its components call: toolbars,
 * command groups, panes, keyboard contexts, recent files, popup menus and the component list.
 * HostFrame::Instance() owns them through State, and the COM methods and the window's command
 * handlers go back to it to change anything shared. A pane change passes through OnPaneChanged,
 * which can store the user's choice, then rebuilds the menu entries and calls RecalcLayout; the
 * rectangles recorded there are what painting, hit testing and dragging read later. Layout values
 * and recent files live in memory, are read by Create and written by SaveLayout. Destroy drops the
 * window and makes fresh objects, so pointers taken before it no longer refer to the current ones.
 */
#include "kt/kernel/host_frame.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/document_close.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/kernel/projects.h"
#include "kt/ui/canvas.h"
#include "kt/ui/com_pages.h"
#include "kt/ui/draw.h"
#include "kt/ui/input.h"
#include "kt/ui/native.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "project_manager.h"

namespace kt::kernel {

using kt::com::ComPtr;
using kt::com::Object;

namespace {

std::string Num(std::int64_t value) { return std::to_string(value); }

// The key of a recent file's line in the layout file ("RecentFile=<path>", newest first).
constexpr const char* kRecentFileKey = "RecentFile";

// ---- Toolbar control and its command list
// ----------------------------------------------------------
class CommandList final : public Object<CommandList, IWFCommandList> {
 public:
  // The list is filled anew for each opening: ToolbarsCollection::OpenDropDown empties entries_,
  // the sinks add to it through this interface, and the result is read back from entries_.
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
  // Valid indexes run from 0 to Count - 1. A bad index leaves both outputs untouched, because the
  // range is checked before anything is written.
  HRESULT GetEntry(std::int32_t index, BSTR* text, std::int32_t* command_id) override {
    if (text == nullptr || command_id == nullptr) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return DISP_E_BADINDEX;
    *text = entries_[static_cast<std::size_t>(index)].first;
    *command_id = entries_[static_cast<std::size_t>(index)].second;
    return S_OK;
  }
  std::vector<std::pair<std::string, std::int32_t>> entries_;
};

// Stands between a control and its list: a component asks the control for the holder and the
// holder for the list. The list is made once with the holder, so a pointer a component keeps stays
// the one OpenDropDown reads.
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
    // The call is recorded before the arguments are checked, here and in the other recorded
    // methods, so a refused call shows up in the record too.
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
  // Any non-zero flag makes the control a drop-down. HostFrame::DropDownControls counts these, and
  // Refresh rebuilds the toolbar when that count changes.
  HRESULT put_DropDownStyle(std::int32_t flag) override {
    RecordHostCall("ToolbarControl.DropDownStyle " + Num(command_id_) + " " + Num(flag));
    drop_down_ = flag != 0;
    return S_OK;
  }
  std::int32_t command_id_;
  bool drop_down_ = false;
  ComPtr<CommandListHolder> holder_;
};

// The controls by command id and the event sinks by cookie. Both maps hold references, so a
// control lives as long as the collection and a sink until it is unadvised.
class ToolbarsCollection final : public Object<ToolbarsCollection, IWFToolbarsCollection> {
 public:
  // Looks a control up by command id alone; kind and instance are recorded but do not take part.
  // Two requests for one command therefore give the same control and the same command list.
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
    // The sink must offer IWFToolbarsEvents, since that is the interface called later; one without
    // it is refused here and gets no cookie.
    if (FAILED(ComPtr<IUnknown>(sink).As(&events)) || !events) return E_NOINTERFACE;
    // Cookies count up from 1 and are not reused after Unadvise, so an old cookie cannot remove a
    // later sink.
    const std::uint32_t id = next_cookie_++;
    sinks_[id] = events;
    *cookie = id;
    return S_OK;
  }
  HRESULT Unadvise(std::uint32_t cookie) override {
    RecordHostCall("Toolbars.Unadvise");
    // erase tells how many entries went: 1 for a known cookie, 0 for one that is unknown or
    // already removed, which the caller sees as E_INVALIDARG.
    return sinks_.erase(cookie) == 1 ? S_OK : E_INVALIDARG;
  }
  // Asks the components for the entries of one drop-down: clears its list, raises
  // OnControlDropDown on each sink, then returns a copy of what they added. With no sink the
  // result is empty.
  std::vector<std::pair<std::string, std::int32_t>> OpenDropDown(std::int32_t command_id) {
    auto found = controls_.find(command_id);
    if (found == controls_.end()) {
      found = controls_.emplace(command_id, ToolbarControl::Create(command_id)).first;
    }
    // Without this the entries of the previous opening would stay in front of the new ones.
    found->second->holder_->list_->entries_.clear();
    const auto sinks = sinks_;  // a sink may unadvise while it is called
    for (const auto& [cookie, sink] : sinks) {
      // The loop runs over a copy, so a sink removed by an earlier one is still in it; looking the
      // cookie up in the live map skips it.
      if (sinks_.count(cookie) == 0) continue;
      // A sink may call FindControl and so add controls meanwhile; inserting into a std::map
      // leaves the iterator found valid.
      sink->OnControlDropDown(found->second.Get());
    }
    return found->second->holder_->list_->entries_;
  }
  std::map<std::int32_t, ComPtr<ToolbarControl>> controls_;
  std::map<std::uint32_t, ComPtr<IWFToolbarsEvents>> sinks_;
  std::uint32_t next_cookie_ = 1;
};

// A group of toolbar commands built by a component. The setters only fill state_, which
// HostFrame::CommandGroups copies out.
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
    // A position inside the list inserts before the command there; a negative one or one at or
    // past the end appends. With commands {10, 20}, adding 15 at position 1 gives {10, 15, 20},
    // while position 2 or -1 gives {10, 20, 15}.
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
  // Makes a group, keeps one reference in the collection and hands a second to the caller. Refresh
  // sees the larger group count and rebuilds the toolbar.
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

// The host's default layout: the panes shown at the first start, and those in the left dock.
constexpr const char* kNavigatorPaneId = "{DEAD62F9-E4A7-4E1C-81FD-49F234548632}";

// Declared ahead because Pane calls both, while their definitions stand further down, next to the
// layout code they depend on.
bool PaneVisibleByDefault(const std::string& id_text);
void OnPaneChanged(const PaneState& pane, bool remember);

// One dockable pane as a component sees it. Changes of visibility, id or window go through
// OnPaneChanged so that menu and layout follow; caption and command id are only stored.
class Pane final : public Object<Pane, IWFPane> {
 public:
  HRESULT put_Visible(std::int32_t visible) override {
    RecordHostCall("Pane.Visible " + Num(state_.title_id) + " " + Num(visible));
    state_.visible = visible != 0;
    // The second argument tells whether the change is a choice to keep for the next run. It is
    // true just here: the other setters change the pane as part of its setup.
    OnPaneChanged(state_, true);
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
  // The id is the key under which visibility and height are kept, so the stored visibility can be
  // looked up only now. It replaces what put_Visible set before the id was known.
  HRESULT put_IdText(const BSTR& id_text) override {
    RecordHostCall("Pane.IdText " + Num(state_.title_id) + " " + id_text);
    state_.id_text = id_text;
    // The user's last choice for this pane, else the host's default layout.
    state_.visible = PaneVisibleByDefault(state_.id_text);
    // Not remembered: a default written to the layout file would look like the user's own choice
    // from then on.
    OnPaneChanged(state_, false);
    return S_OK;
  }
  HRESULT put_Window(std::int64_t handle) override {
    RecordHostCall("Pane.Window " + Num(state_.title_id) + (handle != 0 ? " set" : " none"));
    state_.window = handle;
    // The size the component gave its window is taken as the least the pane needs. It has to be
    // read before OnPaneChanged, whose layout may move the window and lose that size. A handle
    // that is no known window leaves the earlier minimum.
    if (const kt::ui::Window* window =
            kt::ui::Window::FromHandle(static_cast<kt::ui::Handle>(handle))) {
      const kt::ui::Rect rect = window->GetWindowRect();
      state_.min_width = std::max(0, rect.Width());
      state_.min_height = std::max(0, rect.Height());
    }
    OnPaneChanged(state_, false);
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

// The panes in the order they were made. That order also decides their place within a dock, their
// entries in the Window menu and the numbers of their toggle commands.
class Panes final : public Object<Panes, IWFPanes> {
 public:
  // The new pane has neither id nor window yet, so PaneList leaves it out and RecalcLayout passes
  // it by until put_IdText and put_Window have run.
  HRESULT NewPane(std::int32_t title_id, IWFPane** pane) override {
    RecordHostCall("Panes.NewPane " + Num(title_id));
    if (pane == nullptr) return E_POINTER;
    auto made = Pane::Create();
    made->state_.title_id = title_id;
    panes_.push_back(made);
    return ComPtr<IWFPane>(made).CopyTo(pane);
  }
  // Returns the first pane with the command id. None found is S_FALSE with a null pointer; S_FALSE
  // counts as success for FAILED, so a caller has to look at the pointer as well.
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
    // Panes are told apart by interface pointer, so the caller passes the IWFPane it got from
    // NewPane or one of the find methods.
    const auto it = std::find_if(panes_.begin(), panes_.end(), [&](const ComPtr<Pane>& p) {
      return static_cast<IWFPane*>(p.Get()) == pane;
    });
    if (it == panes_.end()) return E_INVALIDARG;
    panes_.erase(it);
    // The space of the removed pane goes to the others in its dock, or to the document area when
    // the dock is now empty.
    HostFrame::Instance().RecalcLayout();
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(panes_.size());
    return S_OK;
  }
  std::vector<ComPtr<Pane>> panes_;
};

// The root of the toolbar objects: one collection, one group list and one pane list, made with it
// and shared by whoever asks.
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
    // The resource id is noted, not loaded. The number of ids is part of the signature by which
    // Refresh decides to rebuild the toolbar.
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
  // The toolbar calls are passed on to the one ToolbarsObject, so a component that reaches the
  // toolbars through the frame changes the same state HostFrame reads.
  HRESULT get_Toolbars(IWFToolbarsCollection** t) override { return toolbars_->get_Toolbars(t); }
  HRESULT RegisterToolbarResource(std::int32_t id) override {
    return toolbars_->RegisterToolbarResource(id);
  }
  HRESULT get_CommandGroups(IWFCommandGroups** g) override {
    return toolbars_->get_CommandGroups(g);
  }
  HRESULT get_Panes(IWFPanes** p) override { return toolbars_->get_Panes(p); }

 protected:
  // Consulted for interfaces this object does not implement itself. IRunStateProvider is answered
  // by the host's provider object, whose own QueryInterface fills out; anything else is refused.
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

// Keeps the keyboard contexts attached by components. Each is held by reference until
// DetachContext gets its cookie; resource_id is recorded only.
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
    // As the host's own opens do: first in the list, once, and File's menu shows it (a scene a
    // component opened, from the command line too, used to leave "Recent Files" greyed).
    HostFrame::Instance().AddRecentFile(path);
    return S_OK;
  }
  // The recent files, newest first, without duplicates. HostFrame::AddRecentFile and LoadLayout
  // fill it and keep it to kRecentFilesShown entries.
  std::vector<std::string> recent_;
};

// The popup-menu object: shows a component's menu by its handle; the responder chooses.
PopupMenuService g_popup_mode = PopupMenuService::kPresent;

class PopupMenuObject final : public Object<PopupMenuObject, IWFPopupMenu> {
 public:
  HRESULT ShowPopupMenu(std::uint64_t menu, std::int32_t x, std::int32_t y,
                        std::int64_t owner) override {
    RecordHostCall("PopupMenu.Show " + Num(x) + " " + Num(y));
    // kFailing lets a component get the popup object but have its calls fail, whereas kMissing
    // already withholds the object in get_CommandBars and get_PopupMenu.
    if (g_popup_mode == PopupMenuService::kFailing) return E_FAIL;
    kt::ui::Menu* shown = kt::ui::MenuFromHandle(menu);
    if (shown == nullptr) return E_INVALIDARG;
    // The choice made in the menu is not reported back here; a component that wants the command id
    // as a result uses ShowPopupMenuEx.
    kt::ui::TrackPopupMenu(*shown, kt::ui::TPM_RIGHTBUTTON, x, y,
                           static_cast<kt::ui::Handle>(owner));
    return S_OK;
  }
  // Shows the menu and returns the chosen command through command. TPM_RETURNCMD is added whatever
  // flags the caller passes, because the return value is what fills *command. The output is 0 on
  // each failure after the pointer check.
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
    // Asked again here because a component may have fetched the command bars before the mode was
    // set to kMissing.
    if (g_popup_mode == PopupMenuService::kMissing) return S_FALSE;
    // Made on the first request and kept, so later requests get the same object.
    if (!popup_) popup_ = PopupMenuObject::Create();
    return ComPtr<IUnknown>(popup_->GetUnknown()).CopyTo(popup);
  }

 private:
  ComPtr<PopupMenuObject> popup_;
};

// The component list and the host application in one object.
class ComponentCollection;

// The current project manager, not owned: State::projects holds the reference, and MakeObjects
// sets this pointer anew whenever it replaces that object.
ProjectManager* g_project_manager = nullptr;

// The object components receive as the host. It offers the component list and the application
// interface on one identity, so either can be queried from the other.
class HostApplication final : public Object<HostApplication, IWFComponentList, _Application3> {
 public:
  HostApplication(ComPtr<FrameObject> frame, ComPtr<ProjectManager> projects)
      : frame_(std::move(frame)), projects_(std::move(projects)) {}
  HRESULT get_Count(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(components_.size());
    return S_OK;
  }
  // Finds a component by its exact prog id, in the order of adding. An unknown id gives S_FALSE
  // and a null pointer, not an error code.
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
  // Prog id and object in the order HostFrame::AddComponent was called; each entry holds a
  // reference until RemoveComponents or Destroy.
  std::vector<std::pair<std::string, ComPtr<IUnknown>>> components_;
};

// The project manager, then the loaded components.
class ComponentCollection final : public Object<ComponentCollection, IWFComponentCollection> {
 public:
  explicit ComponentCollection(ComPtr<HostApplication> application)
      : application_(std::move(application)) {}
  HRESULT get_Count(std::int32_t* count) override {
    // One more than the components, for the project manager at index 0.
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(application_->components_.size()) + 1;
    return S_OK;
  }
  HRESULT Item(const VARIANT& index, IUnknown** component) override {
    if (component == nullptr) return E_POINTER;
    *component = nullptr;
    kt::com::Variant position;
    // Converted to a 32-bit integer first, so a caller may pass another variant type that can be
    // changed to one; what cannot be converted is an invalid index.
    if (FAILED(kt::com::Variant(index).ChangeType(VT_I4, &position))) return E_INVALIDARG;
    const std::int32_t i = position.AsI4();
    const auto size = static_cast<std::int32_t>(application_->components_.size());
    // Index size is still valid because the project manager takes index 0. With two components the
    // valid indexes are 0, 1 and 2, and index 2 is components_[1].
    if (i < 0 || i > size) return E_INVALIDARG;
    if (i == 0) return ComPtr<IUnknown>(application_->projects_->GetUnknown()).CopyTo(component);
    return application_->components_[static_cast<std::size_t>(i - 1)].second.CopyTo(component);
  }

 private:
  ComPtr<HostApplication> application_;
};

// Defined after ComponentCollection because it creates one. The application keeps no reference to
// the new collection; the two would otherwise hold each other and neither would be released.
HRESULT HostApplication::get_Components(IWFComponentCollection** components) {
  RecordHostCall("ComponentList.GetComponents");
  if (components == nullptr) return E_POINTER;
  return ComPtr<IWFComponentCollection>(
             ComponentCollection::Create(ComPtr<HostApplication>(this)).Get())
      .CopyTo(components);
}

// A stored value wins over the default, also a stored 0, which is how a default pane the user
// closed stays closed. Without one, the navigator and the property grid show and other panes start
// hidden.
bool PaneVisibleByDefault(const std::string& id_text) {
  if (const auto stored = HostFrame::Instance().LayoutValue("Visible." + id_text)) {
    return *stored != 0;
  }
  return id_text == kNavigatorPaneId || id_text == kPropertiesPaneId;
}

// Only these two dock on the left; RecalcLayout puts any other pane on the right.
bool IsLeftDockPane(const std::string& id_text) {
  return id_text == kNavigatorPaneId || id_text == kPropertiesPaneId;
}

}  // namespace

// What the frame owns: the window and its parts, the COM objects, the stored layout values and the
// result of the last layout. Destroy clears and refills it in place, so the State itself lives as
// long as the frame.
struct HostFrame::State {
  std::unique_ptr<HostMainWindow> window;
  kt::ui::Menu menu_bar;
  ComPtr<ToolbarsObject> toolbars;
  ComPtr<FrameObject> frame;
  ComPtr<ProjectManager> projects;
  ComPtr<HostApplication> application;
  ComPtr<KeyboardContext> keyboard;
  ComPtr<FileManager> files;
  // The main window's parts.
  std::unique_ptr<HostMenuBar> menu_window;
  std::unique_ptr<HostToolBar> toolbar;
  std::unique_ptr<HostStatusBar> status;
  std::unique_ptr<PropertyGrid> properties;
  // The per-user layout values and the places of the last layout.
  std::map<std::string, int> layout;
  // Where the last layout put one pane: the caption strip the main window paints and, right below
  // it, the pane's own window, both in the main window's client coordinates.
  struct Placed {
    kt::ui::Rect caption;
    kt::ui::Rect window;
    bool last_in_dock = false;
    bool left = false;
  };
  // By pane id, holding only the panes docked at the last layout. A hidden pane has no entry, so
  // its rectangles read as empty.
  std::map<std::string, Placed> placed;
  kt::ui::Rect document_area;
  kt::ui::Rect left_dock;
  kt::ui::Rect right_dock;
  // The value Refresh computed when it last rebuilt the toolbar. Destroy sets it back to 0 so that
  // a new toolbar is compared from the start.
  std::size_t toolbar_signature = 0;
  // Far enough in the past that the first Refresh gets through whatever interval it is given.
  double last_refresh = -1e300;

  // Makes the COM objects in the order they need each other: the frame object takes the toolbars,
  // the application takes the frame and the projects. It first runs inside HostFrame's
  // constructor, that is, during the first Instance() call, so the constructors of these objects
  // must not call Instance() themselves.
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
  // Targets are asked in the order they were added, and the first one that handles the command
  // ends the route.
  for (kt::ui::CommandTarget* target : targets) {
    const auto& live = HostFrame::Instance().CommandTargets();
    // The copy may still name a target that an earlier one removed, and such a pointer may be
    // dangling; only those still in the live list are called.
    if (std::find(live.begin(), live.end(), target) == live.end()) continue;
    if (target->OnCmdMsg(id, code, extra, info)) return true;
  }
  // The window's own map comes last, so a component can take over a command the host handles too.
  return kt::ui::FrameWindow::OnCmdMsg(id, code, extra, info);
}

// Built once on the first call and chained to FrameWindow's map, which handles what is not listed
// here. The ranges include their last id, hence the - 1: kRecentFilesShown recent files use
// exactly that many ids. The update handlers set whether an item is enabled or checked.
const kt::ui::MessageMap& HostMainWindow::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::FrameWindow::GetMessageMap())
          .Command(kt::ui::ID_FILE_OPEN, &HostMainWindow::OnFileOpen)
          .Command(kCommandAppExit, &HostMainWindow::OnAppExit)
          .Command(kCommandNewProject, &HostMainWindow::OnNewProject)
          .Command(kCommandOpenProject, &HostMainWindow::OnOpenProject)
          .Command(kCommandSaveProject, &HostMainWindow::OnSaveProject)
          .Update(kCommandSaveProject, &HostMainWindow::OnUpdateSave)
          .Command(kCommandSaveProjectAs, &HostMainWindow::OnSaveProjectAs)
          .Update(kCommandSaveProjectAs, &HostMainWindow::OnUpdateProjectCommand)
          .CommandRange(kCommandFirstRecentFile, kCommandFirstRecentFile + kRecentFilesShown - 1,
                        &HostMainWindow::OnRecentFile)
          .UpdateRange(kCommandFirstRecentFile, kCommandFirstRecentFile + kRecentFilesShown - 1,
                       &HostMainWindow::OnUpdateRecentFile)
          .Command(kCommandOptions, &HostMainWindow::OnOptions)
          .Update(kCommandOptions, &HostMainWindow::OnUpdateOptions)
          .CommandRange(kCommandFirstPaneToggle, kCommandFirstPaneToggle + kMaxPaneToggles - 1,
                        &HostMainWindow::OnTogglePane)
          .UpdateRange(kCommandFirstPaneToggle, kCommandFirstPaneToggle + kMaxPaneToggles - 1,
                       &HostMainWindow::OnUpdateTogglePane);
  return map;
}

void HostMainWindow::OnAppExit() {
  // As the close box: the host program asks its components and ends the run in order.
  close_requested_ = true;
}

namespace {

// The settings objects of the user data that name property pages.
std::vector<kt::com::ComPtr<IUnknown>> OptionObjects() {
  std::vector<kt::com::ComPtr<IUnknown>> objects;
  for (kt::com::ComPtr<IUnknown>& object : kt::host::UserDataObjects()) {
    // An object that names no page would have nothing to show in the options dialog, so it is left
    // out, as is an empty pointer.
    if (object && !kt::ui::GetPropertyPageIds(object.Get()).empty()) {
      objects.push_back(std::move(object));
    }
  }
  return objects;
}

}  // namespace

// The objects vector holds the references while pointers carries the bare pointers for
// ShowOptions, so it has to live until that call returns.
void HostMainWindow::OnOptions() {
  const std::vector<kt::com::ComPtr<IUnknown>> objects = OptionObjects();
  std::vector<IUnknown*> pointers;
  for (const auto& object : objects) pointers.push_back(object.Get());
  RecordHostCall("MainFrame.Options");
  Projects().ShowOptions(pointers, "Options");
}

// The objects are gathered again at each update, so the item follows components that come or go.
void HostMainWindow::OnUpdateOptions(kt::ui::CmdUI& ui) { ui.Enable(!OptionObjects().empty()); }

// Opens a file chosen by the user in the order: choose, close what is open, open, remember. The
// path joins the recent files only after a component has opened it, so a cancelled or failed open
// leaves the list as it was.
void HostMainWindow::OnFileOpen() {
  kt::ui::FileDialog dialog(true, {}, {}, kt::ui::OFN_FILEMUSTEXIST | kt::ui::OFN_HIDEREADONLY,
                            OpenFilterInHost(), GetHandle());
  if (dialog.DoModal() != static_cast<int>(kt::ui::IDOK)) return;
  const std::string path = dialog.GetPathName();
  RecordHostCall("MainFrame.FileOpen " + path);
  // The open scene closes first, its changes saved or dropped as the user says (Cancel keeps it).
  if (!CloseDocumentsForOpen(GetHandle(), path)) {
    kt::Log(kt::LogLevel::kInfo, "Host", "the open document stays open; " + path + " not opened");
    return;
  }
  if (OpenDocumentInHost(path) == nullptr) {
    kt::Log(kt::LogLevel::kWarning, "Host", "no component opened " + path);
    return;
  }
  HostFrame::Instance().AddRecentFile(path);
  // The frame of the newly opened document has to be fitted into the document area.
  HostFrame::Instance().RecalcLayout();
}

kt::ui::LResult HostMainWindow::WindowProc(const kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_CLOSE) {
    // The host asks its components before it closes; the host program does that.
    close_requested_ = true;
    // The message goes no further, so the base class does not act on the close; only the request
    // is noted and the window stays.
    return 0;
  }
  switch (msg.id) {
    // These three drive the dragging of dock edges and the close boxes; OnMouse answers them fully
    // and the base class does not see them.
    case kt::ui::WM_LBUTTONDOWN:
    case kt::ui::WM_LBUTTONUP:
    case kt::ui::WM_MOUSEMOVE:
      return OnMouse(msg);
    default:
      break;
  }
  return kt::ui::FrameWindow::WindowProc(msg);
}

namespace {

// The key press count when Alt went down in the main window (Alt alone opens the menu bar).
std::uint64_t g_alt_presses = 0;

// Posts the command of the key, with the modifiers held, when it is one of the main window's
// accelerators (the keyboard manager's table, with Ctrl or Alt), whichever of its windows has
// the keyboard (not its dialogs, which are windows of their own).
bool RunAccelerator(kt::ui::Window& main, std::uint32_t key) {
  std::uint32_t modifiers = 0;
  if (kt::ui::IsKeyDown(kt::ui::VK_SHIFT)) modifiers |= kKeyModifierShift;
  if (kt::ui::IsKeyDown(kt::ui::VK_CONTROL)) modifiers |= kKeyModifierControl;
  if (kt::ui::IsKeyDown(kt::ui::VK_MENU)) modifiers |= kKeyModifierAlt;
  // A key alone or with Shift is typing and must reach the focused control, so it is never taken
  // as an accelerator, even if the table has such an entry.
  if (modifiers == 0 || modifiers == kKeyModifierShift) return false;
  for (const Accelerator& entry : GetAccelerators()) {
    // The modifiers must match exactly: an entry for Ctrl+S does not run on Ctrl+Shift+S. The
    // first entry that fits wins.
    if (entry.virtual_key != key || entry.modifiers != modifiers) continue;
    RecordHostCall("MainFrame.Accelerator " + std::to_string(entry.command));
    // Posted rather than run at once, so the command starts after the key message has been dealt
    // with.
    main.PostMessage(kt::ui::WM_COMMAND, entry.command, 0);
    return true;
  }
  return false;
}

}  // namespace

// Looks at keyboard and mouse messages before they reach their window and returns true for those
// it uses up. Two flags carry state between messages: alt_alone_, set while Alt is down with
// nothing else pressed, and swallow_sys_char_, set after a menu letter was taken.
bool HostMainWindow::PreTranslateMessage(kt::ui::Message& msg) {
  HostMenuBar* bar = HostFrame::Instance().MenuBarWindow();
  const auto open = [&](int index) {
    // FindMnemonic's result comes in unchanged, so a negative index means no menu has that letter;
    // returning false then lets the key go on to its window.
    if (bar == nullptr || !bar->IsWindow() || index < 0) return false;
    // Posted to the menu bar so that the menu opens after this key message is finished, not inside
    // it.
    bar->PostMessage(HostMenuBar::kOpenMenuByKeys, static_cast<kt::ui::WParam>(index));
    return true;
  };
  switch (msg.id) {
    case kt::ui::WM_SYSKEYDOWN: {
      const auto key = static_cast<std::uint32_t>(msg.wparam);
      if (key == kt::ui::VK_MENU) {
        // Alt going down opens nothing yet. Its release decides, and the press count stored next
        // to this flag shows whether another key was pressed in between.
        alt_alone_ = true;
        g_alt_presses = kt::ui::GetKeyPressCount();
        return false;
      }
      alt_alone_ = false;
      // Virtual key codes of letters and digits equal the capital letters and digits in ASCII, so
      // they compare directly with character constants.
      const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
      // With Ctrl also down the key is no menu letter: AltGr arrives as Ctrl+Alt on many keyboard
      // layouts and types characters there.
      if (letter && !kt::ui::IsKeyDown(kt::ui::VK_CONTROL) && bar != nullptr &&
          open(bar->FindMnemonic(key))) {
        // The same key press can also produce a WM_SYSCHAR, which would reach the focused window
        // after the menu was asked to open. One such message is used up below; if none comes, the
        // next WM_KEYDOWN clears the mark.
        swallow_sys_char_ = true;
        return true;
      }
      // F10 opens the first menu. Shift+F10 is left to the focused window, where it conventionally
      // asks for the context menu.
      if (key == kt::ui::VK_F10 && !kt::ui::IsKeyDown(kt::ui::VK_SHIFT)) return open(0);
      return false;
    }
    // Both messages are watched, since the release of Alt can arrive as either, depending on the
    // other keys held.
    case kt::ui::WM_SYSKEYUP:
    case kt::ui::WM_KEYUP:
      if (msg.wparam == kt::ui::VK_MENU && alt_alone_) {
        alt_alone_ = false;
        // Alt alone: no key went down meanwhile, also none that went to another window (Alt+N
        // in a message box that closed before Alt came up).
        if (kt::ui::GetKeyPressCount() != g_alt_presses) return false;
        return open(0);
      }
      return false;
    case kt::ui::WM_SYSCHAR:
      if (swallow_sys_char_) {
        swallow_sys_char_ = false;
        return true;
      }
      return false;
    case kt::ui::WM_KEYDOWN:
      // An ordinary key press ends both states, so neither an Alt release nor a character that
      // comes later is mistaken for part of an earlier Alt combination.
      alt_alone_ = false;
      swallow_sys_char_ = false;
      // The accelerators come first, so a table entry for F10 with Ctrl or Alt is not shadowed by
      // the menu bar.
      if (RunAccelerator(*this, static_cast<std::uint32_t>(msg.wparam))) return true;
      if (msg.wparam == kt::ui::VK_F10 && !kt::ui::IsKeyDown(kt::ui::VK_SHIFT) &&
          !kt::ui::IsKeyDown(kt::ui::VK_CONTROL)) {
        return open(0);
      }
      return false;
    case kt::ui::WM_LBUTTONDOWN:
    case kt::ui::WM_RBUTTONDOWN:
    case kt::ui::WM_MBUTTONDOWN:
      // A click while Alt is held means Alt was a modifier for the mouse, and releasing it must
      // not open the menu bar.
      alt_alone_ = false;
      return false;
    default:
      return false;
  }
}

namespace {

// The two 16-bit halves are read as signed numbers. While the mouse is captured it can be left of
// or above the window: a low word of 0xFFF6 has to become -10, not 65526.
kt::ui::Point MousePoint(kt::ui::LParam lparam) {
  return {static_cast<std::int16_t>(kt::ui::LoWord(static_cast<std::uint64_t>(lparam))),
          static_cast<std::int16_t>(kt::ui::HiWord(static_cast<std::uint64_t>(lparam)))};
}

// Left and top edges belong to the rectangle, right and bottom do not, so two rectangles that
// touch never both contain one point.
bool Inside(const kt::ui::Rect& r, kt::ui::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The close box at the right end of a pane caption.
kt::ui::Rect CloseBox(const kt::ui::Rect& caption) {
  // A box 16 pixels wide, 2 pixels in from the top, right and bottom. For a caption {0, 100, 200,
  // 120} it is {182, 102, 198, 118}. Painting and hit testing both use this function, so the mark
  // and the place that reacts agree.
  return {caption.right - 18, caption.top + 2, caption.right - 2, caption.bottom - 2};
}

// A folder the user chooses for a project command (the responder answers); empty: cancelled.
std::string ChooseProjectFolder(kt::ui::Handle owner, const std::string& title) {
  const std::optional<std::string> folder = kt::ui::BrowseForFolder(owner, title);
  if (!folder || folder->empty()) return {};
  std::error_code error;
  // A relative answer is resolved against the current directory and its dots are removed, so that
  // the path kept in the recent files still works from another directory. If that fails, the
  // answer is used as it was given.
  std::string absolute = std::filesystem::absolute(*folder, error).lexically_normal().string();
  return error ? *folder : absolute;
}

// A project operation that failed: what, and why (the project manager's reason, else the code).
void ReportProjectFailure(kt::ui::Handle owner, const std::string& what, HRESULT result) {
  // Builds, for E_FAIL without a stored reason, "The project cannot be saved (0x80004005)."; with
  // a reason, the text follows a colon instead. It has to be called before another project
  // operation can replace LastProblem.
  const std::string why = Projects().LastProblem();
  kt::ui::MessageBox(owner,
                     what + (why.empty() ? kt::Format(" (0x%08X).", static_cast<unsigned>(result))
                                         : ": " + why + "."),
                     "Kinetra", kt::ui::MB_OK | kt::ui::MB_ICONERROR);
}

}  // namespace

void HostMainWindow::RecalcLayout() { HostFrame::Instance().RecalcLayout(); }

// Paints what the child windows do not cover: the background, the empty document area and the
// caption strips of the docked panes. It reads the rectangles of the last layout, which is why
// RecalcLayout ends by invalidating the window.
void HostMainWindow::PaintClient(kt::ui::Canvas& canvas) {
  const HostFrame& frame = HostFrame::Instance();
  const kt::ui::Rect client = GetClientRect();
  canvas.FillRect(client, kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  canvas.FillRect(frame.DocumentArea(), kt::ui::GetSysColor(kt::ui::COLOR_APPWORKSPACE));
  for (const auto& [id, caption] : frame.PaneList()) {
    const kt::ui::Rect strip = frame.PaneCaptionRect(id);
    // A hidden pane is in the list too but has no place in the layout, so its strip is empty.
    if (strip.IsEmpty()) continue;
    canvas.FillRect(strip, kt::ui::Rgb(218, 226, 236));
    kt::ui::DrawLine(canvas, {strip.left, strip.bottom - 1}, {strip.right - 1, strip.bottom - 1},
                     kt::ui::Rgb(160, 172, 188));
    // The text ends 22 pixels before the right edge, clear of the close box that starts 18 pixels
    // before it.
    kt::ui::Rect text{strip.left + 6, strip.top, strip.right - 22, strip.bottom};
    kt::ui::DrawText(
        canvas, caption, text,
        kt::ui::DT_SINGLELINE | kt::ui::DT_VCENTER | kt::ui::DT_END_ELLIPSIS | kt::ui::DT_NOPREFIX,
        kt::ui::GetSysColor(kt::ui::COLOR_BTNTEXT), kt::ui::BoldFont());
    const kt::ui::Rect box = CloseBox(strip);
    const kt::ui::ColorRef mark = kt::ui::Rgb(80, 80, 80);
    kt::ui::DrawLine(canvas, {box.left + 4, box.top + 4}, {box.right - 5, box.bottom - 5}, mark);
    kt::ui::DrawLine(canvas, {box.left + 4, box.bottom - 5}, {box.right - 5, box.top + 4}, mark);
  }
}

// Tells what lies under the mouse: a pane's close box, the gap below a pane, or the gap between a
// dock and the document area. It uses the rectangles of the last layout, and what fits none of
// these gives a Hit of its default kind.
HostMainWindow::Hit HostMainWindow::HitTest(kt::ui::Point p) const {
  const HostFrame& frame = HostFrame::Instance();
  Hit hit;
  for (const auto& [id, caption] : frame.PaneList()) {
    const kt::ui::Rect strip = frame.PaneCaptionRect(id);
    if (!strip.IsEmpty() && Inside(CloseBox(strip), p)) return Hit{Hit::kPaneClose, id};
    const kt::ui::Rect window = frame.PaneWindowRect(id);
    const kt::ui::Rect gap{window.left, window.bottom, window.right, window.bottom + kDockGap};
    // The last test leaves out the lowest pane of a dock. Its window reaches the bottom of the
    // area, so the gap below it would lie past that bottom and there is no pane underneath to
    // share height with.
    if (!window.IsEmpty() && Inside(gap, p) && gap.bottom <= frame.DocumentArea().bottom) {
      return Hit{Hit::kPaneGap, id};
    }
  }
  const kt::ui::Rect area = frame.DocumentArea();
  if (p.y >= area.top && p.y < area.bottom) {
    // Without a left dock the document area starts at the window's edge and there is no gap to
    // grab, hence the test of the dock's width first; the right side works the same way.
    if (frame.DockWidth(true) > 0 && p.x >= area.left - kDockGap && p.x < area.left) {
      hit.kind = Hit::kLeftGap;
    } else if (frame.DockWidth(false) > 0 && p.x >= area.right && p.x < area.right + kDockGap) {
      hit.kind = Hit::kRightGap;
    }
  }
  return hit;
}

// Button down on a gap starts a drag, moves resize while it lasts, and button up applies the last
// position and ends it. A click on a close box acts at once and starts no drag.
kt::ui::LResult HostMainWindow::OnMouse(const kt::ui::Message& msg) {
  HostFrame& frame = HostFrame::Instance();
  const kt::ui::Point p = MousePoint(msg.lparam);
  if (msg.id == kt::ui::WM_LBUTTONDOWN) {
    const Hit hit = HitTest(p);
    if (hit.kind == Hit::kPaneClose) {
      frame.SetPaneVisible(hit.pane, false);
      return 0;
    }
    if (hit.kind == Hit::kNone) return 0;
    // The start point and start size are kept, and each move computes the size from them and the
    // whole distance. Adding up single steps would drift as soon as a size hits its limit.
    drag_ = hit;
    drag_from_ = p;
    // A pane's height is measured from the top of its caption to the bottom of its window, the
    // same measure that SetPaneHeight stores and RecalcLayout applies.
    drag_start_size_ = hit.kind == Hit::kLeftGap    ? frame.DockWidth(true)
                       : hit.kind == Hit::kRightGap ? frame.DockWidth(false)
                                                    : frame.PaneWindowRect(hit.pane).bottom -
                                                          frame.PaneCaptionRect(hit.pane).top;
    // With the capture, moves and the button release arrive even when the mouse leaves the window;
    // without it a drag could miss its end.
    SetCapture();
    return 0;
  }
  if (drag_.kind == Hit::kNone) return 0;
  const int dx = p.x - drag_from_.x;
  const int dy = p.y - drag_from_.y;
  if (drag_.kind == Hit::kLeftGap) frame.SetDockWidth(true, drag_start_size_ + dx);
  // The right dock is held at its right edge and grows when its left edge moves left, so the
  // distance counts negatively: from 300 wide, a drag from x 700 to 660 gives 300 - (-40) = 340.
  if (drag_.kind == Hit::kRightGap) frame.SetDockWidth(false, drag_start_size_ - dx);
  if (drag_.kind == Hit::kPaneGap) frame.SetPaneHeight(drag_.pane, drag_start_size_ + dy);
  if (msg.id == kt::ui::WM_LBUTTONUP) {
    drag_ = Hit{};
    kt::ui::ReleaseCapture();
    // The resizing calls change the values in memory only, so the layout file is written once per
    // drag and not on each move.
    frame.SaveLayout();
  }
  return 0;
}

// Asks for a folder and creates a project there; an empty answer means the user cancelled, and
// nothing is recorded or changed.
void HostMainWindow::OnNewProject() {
  const std::string folder = ChooseProjectFolder(GetHandle(), "New Project");
  if (folder.empty()) return;
  RecordHostCall("MainFrame.NewProject " + folder);
  const HRESULT created = Projects().CreateProject(folder);
  if (FAILED(created)) {
    ReportProjectFailure(GetHandle(), "The project cannot be created in " + folder, created);
    return;
  }
  // The title names the new project, and File's recent files hold its folder.
  HostFrame::Instance().AddRecentFile(folder);
  HostFrame::Instance().RecalcLayout();
}

// The same course as OnNewProject, but for a folder that already holds a project. The folder is
// remembered only after it has opened.
void HostMainWindow::OnOpenProject() {
  const std::string folder = ChooseProjectFolder(GetHandle(), "Open Project");
  if (folder.empty()) return;
  RecordHostCall("MainFrame.OpenProject " + folder);
  const HRESULT opened = Projects().OpenProjectFolder(folder);
  if (FAILED(opened)) {
    ReportProjectFailure(GetHandle(), "The project in " + folder + " cannot be opened", opened);
    return;
  }
  HostFrame::Instance().AddRecentFile(folder);
  HostFrame::Instance().RecalcLayout();
}

// Saves the project or, when none is open, each open document that has a file. One document that
// fails is reported and does not keep the others from being saved.
void HostMainWindow::OnSaveProject() {
  if (!Projects().HasProject()) {
    // Without a project the open scene is kept in its own file (as File > Save does for the
    // active document).
    for (VHCManagedDocument* document : DocumentsWithFilesInHost()) {
      const std::string path = document->GetPathName();
      RecordHostCall("MainFrame.SaveDocument " + path);
      if (FAILED(document->Save())) {
        // Told with its reason, and the run ends with a failing exit code as a project's does.
        const std::string why = DocumentSaveProblem(document);
        const std::string text = path + " cannot be saved" + (why.empty() ? "" : ": " + why);
        kt::ui::MessageBox(GetHandle(), text + ".", "Kinetra",
                           kt::ui::MB_OK | kt::ui::MB_ICONERROR);
        // Besides the message box, the failure goes to the host's operation record, because the
        // user may have closed the box without the run knowing of it.
        ReportOperationFailure("the scene was not saved: " + text);
      }
    }
    return;
  }
  RecordHostCall("MainFrame.SaveProject");
  const HRESULT saved = Projects().SaveProject();
  if (FAILED(saved)) ReportProjectFailure(GetHandle(), "The project cannot be saved", saved);
}

// Saves the open project, copies its folder to another and goes on with the copy. The original is
// closed only after the copy is complete, so any failure before that leaves it open.
void HostMainWindow::OnSaveProjectAs() {
  ProjectManagerControl& projects = Projects();
  // The update handler only greys the menu item; a command sent through SendCommand arrives here
  // all the same.
  if (!projects.HasProject()) return;
  const std::string folder = ChooseProjectFolder(GetHandle(), "Save Project As");
  if (folder.empty()) return;
  RecordHostCall("MainFrame.SaveProjectAs " + folder);
  const std::filesystem::path source = projects.ProjectFolder();
  const std::filesystem::path target = folder;
  std::error_code error;
  // Refuses a folder that already has a project file and also the project's own folder, which may
  // be written differently and still be the same place. The error value is not read here;
  // create_directories sets it anew below.
  if (std::filesystem::exists(target / "kinetra-project.xml", error) ||
      std::filesystem::equivalent(source, target, error)) {
    kt::ui::MessageBox(GetHandle(), folder + " already holds a project.", "Kinetra",
                       kt::ui::MB_OK | kt::ui::MB_ICONERROR);
    return;
  }
  // The project is saved, copied whole (its item paths are relative to its folder) and the copy
  // becomes the open project.
  HRESULT result = projects.SaveProject();
  // The copy is taken from disk, so changes that exist only in memory have to be written first, or
  // the copy would lack them.
  if (FAILED(result))
    return ReportProjectFailure(GetHandle(), "The project cannot be saved", result);
  std::filesystem::create_directories(target, error);
  if (!error) {
    // Takes subfolders along. Files already in the target folder are kept and not overwritten,
    // since it may hold other things than a project.
    std::filesystem::copy(
        source, target,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
        error);
  }
  if (error) {
    kt::ui::MessageBox(GetHandle(),
                       "The project cannot be copied to " + folder + ": " + error.message(),
                       "Kinetra", kt::ui::MB_OK | kt::ui::MB_ICONERROR);
    return;
  }
  projects.CloseProject();
  result = projects.OpenProjectFolder(folder);
  if (FAILED(result))
    ReportProjectFailure(GetHandle(), "The copy in " + folder + " cannot be opened", result);
}

void HostMainWindow::OnUpdateProjectCommand(kt::ui::CmdUI& ui) {
  ui.Enable(Projects().HasProject());
}

void HostMainWindow::OnUpdateSave(kt::ui::CmdUI& ui) {
  // Matches OnSaveProject: with no project open there is still something to save when a document
  // has a file.
  ui.Enable(Projects().HasProject() || !DocumentsWithFilesInHost().empty());
}

// Opens the entry the menu shows at that number: a directory as a project, anything else as a
// document. For a document the open ones are closed first, and the user's Cancel there ends the
// command.
void HostMainWindow::OnRecentFile(std::uint32_t id) {
  const std::vector<std::string> recent = HostFrame::Instance().RecentFiles();
  const std::size_t index = id - kCommandFirstRecentFile;
  // The greyed "Recent Files" line of an empty list has the same id as the first entry, so index 0
  // can arrive with nothing in the list.
  if (index >= recent.size()) return;
  const std::string path = recent[index];
  std::error_code error;
  RecordHostCall("MainFrame.RecentFile " + path);
  if (std::filesystem::is_directory(path, error)) {
    if (FAILED(Projects().OpenProjectFolder(path))) {
      ReportProjectFailure(GetHandle(), "The project in " + path + " cannot be opened", E_FAIL);
    }
  } else if (!CloseDocumentsForOpen(GetHandle(), path)) {
    return;
  } else if (OpenDocumentInHost(path) == nullptr) {
    kt::ui::MessageBox(GetHandle(), path + " cannot be opened.", "Kinetra",
                       kt::ui::MB_OK | kt::ui::MB_ICONERROR);
    return;
  }
  HostFrame::Instance().AddRecentFile(path);
  HostFrame::Instance().RecalcLayout();
}

void HostMainWindow::OnUpdateRecentFile(kt::ui::CmdUI& ui) {
  // The subtraction is unsigned and the handler is registered for the range from
  // kCommandFirstRecentFile up, so the difference is the entry's index in the list.
  ui.Enable(ui.id() - kCommandFirstRecentFile < HostFrame::Instance().RecentFiles().size());
}

// The command number is a position in PaneList, the same order UpdateWindowMenu used for the
// entries. The index is checked because the list may have become shorter since.
void HostMainWindow::OnTogglePane(std::uint32_t id) {
  const auto panes = HostFrame::Instance().PaneList();
  const std::size_t index = id - kCommandFirstPaneToggle;
  if (index >= panes.size()) return;
  HostFrame::Instance().SetPaneVisible(panes[index].first,
                                       !HostFrame::Instance().IsPaneVisible(panes[index].first));
}

void HostMainWindow::OnUpdateTogglePane(kt::ui::CmdUI& ui) {
  const auto panes = HostFrame::Instance().PaneList();
  const std::size_t index = ui.id() - kCommandFirstPaneToggle;
  ui.Enable(index < panes.size());
  // The check mark is taken from the pane's current state at each update, so it is right even when
  // the pane was closed by its close box.
  if (index < panes.size()) ui.SetCheck(HostFrame::Instance().IsPaneVisible(panes[index].first));
}

// ---- Host frame
// ------------------------------------------------------------------------------------

HostFrame::HostFrame() : state_(new State) { state_->MakeObjects(); }

// Made on first use and never deleted, so it is still there for objects that reach for it while
// the program's static objects are destroyed.
HostFrame& HostFrame::Instance() {
  static HostFrame* frame = new HostFrame;
  return *frame;
}

// Loads the stored layout, creates the main window, fills its menu and adds the parts inside it.
// Calling it while the window exists changes nothing and returns true; false means the window
// could not be created.
bool HostFrame::Create(const std::string& title) {
  if (state_->window && state_->window->IsWindow()) return true;
  text_ = title;
  // Read before the first RecalcLayout below, which takes dock widths, pane heights and visibility
  // from these values.
  LoadLayout();
  auto window = std::make_unique<HostMainWindow>();
  if (!window->CreateFrame(kMainWindowClass, title, kt::ui::WS_OVERLAPPED | kt::ui::WS_VISIBLE,
                           kt::ui::Rect{0, 0, kDefaultMainWidth, kDefaultMainHeight})) {
    return false;
  }
  // Until this line IsCreated() is false, so a RecalcLayout set off while the window is being
  // created does nothing instead of using parts that do not exist yet.
  state_->window = std::move(window);
  // The host's own menus; the components merge theirs between them by their order numbers.
  kt::ui::Menu& bar = state_->menu_bar;
  // The menu belongs to the State, not to the window, and may already be filled; the test keeps
  // the host's menus from being appended twice.
  if (bar.GetItemCount() == 0) {
    auto file = std::make_unique<kt::ui::Menu>();
    file->AppendItem(kCommandNewProject, "&New Project...");
    file->AppendItem(kCommandOpenProject, "&Open Project...");
    file->AppendItem(kCommandSaveProject, "&Save Project");
    file->AppendItem(kCommandSaveProjectAs, "Save Project &As...");
    file->AppendSeparator();
    file->AppendItem(kCommandOpenScene, "Open S&cene...");
    file->AppendSeparator();
    // Holds the place of the recent files. UpdateWindowMenu finds it by its id and replaces the
    // items up to the next separator, so the separator after it has to stay.
    file->AppendItem(kCommandFirstRecentFile, "Recent Files", kt::ui::MF_GRAYED);
    file->AppendSeparator();
    file->AppendItem(kCommandAppExit, "E&xit\tAlt+F4");
    // The number after the tab is split off by ParseMergeLabel. UpdateWindowMenu looks for the
    // labels "&File" and "&Window" exactly, so renaming a menu here means changing it there too.
    bar.AppendPopup("&File\t100", std::move(file));
    auto tools = std::make_unique<kt::ui::Menu>();
    tools->AppendItem(kCommandOptions, "&Options...");
    bar.AppendPopup("&Tools\t800", std::move(tools));
    bar.AppendPopup("&Window\t900", std::make_unique<kt::ui::Menu>());
  }
  const kt::ui::Handle main = state_->window->GetHandle();
  const std::uint32_t child = kt::ui::WS_CHILD | kt::ui::WS_VISIBLE;
  state_->menu_window = std::make_unique<HostMenuBar>();
  // The parts are created with an empty rectangle; RecalcLayout at the end of this method gives
  // them their places.
  state_->menu_window->Create(kHostMenuBarClass, "", child, {}, main, 0xE800);
  // The menu window gets a pointer to the menu inside State, whose address does not change, so
  // later changes to the menu need no second call.
  state_->menu_window->SetMenu(&state_->menu_bar);
  state_->toolbar = std::make_unique<HostToolBar>();
  state_->toolbar->Create(kHostToolBarClass, "", child, {}, main, 0xE801);
  state_->status = std::make_unique<HostStatusBar>();
  state_->status->Create(kHostStatusBarClass, "", child, {}, main, 0xE802);
  state_->properties = std::make_unique<PropertyGrid>();
  state_->properties->Create(kPropertyGridClass, kPropertiesPaneCaption, child, {}, main, 0xE803);
  // Comes after the property grid is made, because PaneList names the grid only once it exists and
  // its toggle would otherwise be absent from the Window menu.
  UpdateWindowMenu();
  RecalcLayout();
  return true;
}

void HostFrame::SetPopupMenuService(PopupMenuService mode) { g_popup_mode = mode; }
PopupMenuService HostFrame::GetPopupMenuService() const { return g_popup_mode; }

// Takes the frame back to its state before Create. The window is destroyed first, while the
// objects of its child windows still exist, and these are released after it. The command targets
// are forgotten, and the new COM objects start without panes, groups, components or recent files.
void HostFrame::Destroy() {
  g_popup_mode = PopupMenuService::kPresent;
  if (state_->window && state_->window->IsWindow()) state_->window->DestroyWindow();
  state_->window.reset();
  state_->menu_window.reset();
  state_->toolbar.reset();
  state_->status.reset();
  state_->properties.reset();
  state_->placed.clear();
  // Cleared in memory only; the layout file stays, and the next Create reads it again.
  state_->layout.clear();
  state_->toolbar_signature = 0;
  state_->last_refresh = -1e300;
  state_->menu_bar.Clear();
  targets_.clear();
  // Replaces the objects; those a component still holds references to live on but are no longer
  // connected to the frame.
  state_->MakeObjects();
}

bool HostFrame::IsCreated() const { return state_->window && state_->window->IsWindow(); }

HostMainWindow* HostFrame::MainWindow() const { return state_->window.get(); }

kt::ui::Handle HostFrame::MainWindowHandle() const {
  return state_->window ? state_->window->GetHandle() : 0;
}

kt::ui::Menu& HostFrame::MenuBar() { return state_->menu_bar; }

// Keeps a bare pointer, so a target has to be removed before it is destroyed. Adding one a second
// time has no effect and keeps its place in the order.
void HostFrame::AddCommandTarget(kt::ui::CommandTarget* target) {
  if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) {
    targets_.push_back(target);
  }
}

void HostFrame::RemoveCommandTarget(kt::ui::CommandTarget* target) {
  targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

// Runs the command at once along the window's route, targets first. False means that no window
// exists or nothing handled the command.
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

// The order of adding is the order of ComponentCollection::Item. Ids are not checked for
// duplicates; GetComponent returns the first with a given id.
void HostFrame::AddComponent(const std::string& prog_id, IUnknown* component) {
  state_->application->components_.emplace_back(prog_id, ComPtr<IUnknown>(component));
}

void HostFrame::RemoveComponents() { state_->application->components_.clear(); }

// Copies the states, so the caller can go through them while components add, change or remove
// panes.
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

// Only looks: unlike FindControl it makes no control for a command that has none, and answers
// false for it.
bool HostFrame::IsDropDownControl(std::int32_t command_id) const {
  const auto& controls = state_->toolbars->collection_->controls_;
  const auto found = controls.find(command_id);
  return found != controls.end() && found->second->drop_down_;
}

std::vector<std::pair<std::string, std::int32_t>> HostFrame::OpenDropDown(std::int32_t command_id) {
  return state_->toolbars->collection_->OpenDropDown(command_id);
}

// Returns a copy, so a caller may hand one of its elements to AddRecentFile, which reorders the
// stored list.
std::vector<std::string> HostFrame::RecentFiles() const { return state_->files->recent_; }

std::size_t HostFrame::KeyboardContextCount() const { return state_->keyboard->contexts_.size(); }

void HostFrame::AddKnownProject(const ProjectState& project) {
  state_->projects->known_.push_back(project);
}

std::optional<ProjectState> HostFrame::CurrentProject() const {
  return CurrentProjectState(state_->projects.Get());
}

// A reference into the current application object: adding or removing components changes it, and
// it ends with the application at Destroy.
const std::vector<std::pair<std::string, ComPtr<IUnknown>>>& HostFrame::ComponentObjects() const {
  return state_->application->components_;
}

// ---- The main window's parts and their layout ----------------------------------------------

namespace {

// Every document frame of the main window lies in its document area (on a display too: the
// display shows it inside the main window's X11 window, at the place given here).
bool IsLaidOutDocumentFrame(const kt::ui::Window* frame) { return frame != nullptr; }

}  // namespace

HostMenuBar* HostFrame::MenuBarWindow() const { return state_->menu_window.get(); }
HostToolBar* HostFrame::ToolBar() const { return state_->toolbar.get(); }
HostStatusBar* HostFrame::StatusBar() const { return state_->status.get(); }
PropertyGrid* HostFrame::Properties() const { return state_->properties.get(); }

// Moves the path to the front, dropping its older entry, and cuts the list at kRecentFilesShown.
// From {a, b, c}, adding b gives {b, a, c}. Paths are compared as text, so two spellings of one
// file are two entries.
void HostFrame::AddRecentFile(const std::string& path) {
  std::vector<std::string>& recent = state_->files->recent_;
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
  recent.insert(recent.begin(), path);
  if (recent.size() > static_cast<std::size_t>(kRecentFilesShown)) recent.resize(kRecentFilesShown);
  // The menu entries carry the positions in this list as their command ids, so they must be
  // rebuilt whenever the order changes.
  UpdateWindowMenu();
  SaveLayout();  // kept for the next run
}

std::vector<std::int32_t> HostFrame::DropDownControls() const {
  std::vector<std::int32_t> commands;
  for (const auto& [command, control] : state_->toolbars->collection_->controls_) {
    if (control->drop_down_) commands.push_back(command);
  }
  return commands;
}

// Takes the same route as SendCommand but passes a HandlerInfo along; true when a command target
// or the window's own map answers for the id.
bool HostFrame::HasCommandHandler(std::uint32_t id) const {
  if (!IsCreated()) return false;
  kt::ui::HandlerInfo info;
  return state_->window->OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, &info);
}

// Id and caption of the panes a user can show or hide. Panes still without id or window are left
// out, and the property grid, which is no Pane object, comes last. A position in this list is a
// toggle command's offset from kCommandFirstPaneToggle.
std::vector<std::pair<std::string, std::string>> HostFrame::PaneList() const {
  std::vector<std::pair<std::string, std::string>> panes;
  for (const auto& pane : state_->toolbars->panes_->panes_) {
    if (pane->state_.id_text.empty() || pane->state_.window == 0) continue;
    panes.emplace_back(pane->state_.id_text, pane->state_.caption);
  }
  if (state_->properties) panes.emplace_back(kPropertiesPaneId, kPropertiesPaneCaption);
  return panes;
}

// The property grid has no Pane to ask, so its state is the stored value or the default. An
// unknown id counts as not visible.
bool HostFrame::IsPaneVisible(const std::string& id_text) const {
  if (id_text == kPropertiesPaneId) return PaneVisibleByDefault(id_text);
  for (const auto& pane : state_->toolbars->panes_->panes_) {
    if (pane->state_.id_text == id_text) return pane->state_.visible;
  }
  return false;
}

bool HostFrame::SetPaneVisible(const std::string& id_text, bool visible) {
  if (id_text == kPropertiesPaneId) {
    // Stored directly, since there is no Pane whose put_Visible would do it; file and layout then
    // follow here. For the other panes OnPaneChanged does these steps.
    state_->layout["Visible." + id_text] = visible ? 1 : 0;
    SaveLayout();
    RecalcLayout();
    return true;
  }
  for (const auto& pane : state_->toolbars->panes_->panes_) {
    if (pane->state_.id_text != id_text) continue;
    // As the components' own calls do: through the pane's interface.
    pane->put_Visible(visible ? 1 : 0);
    return true;
  }
  return false;
}

kt::ui::Rect HostFrame::PaneCaptionRect(const std::string& id_text) const {
  const auto found = state_->placed.find(id_text);
  return found != state_->placed.end() ? found->second.caption : kt::ui::Rect{};
}

kt::ui::Rect HostFrame::PaneWindowRect(const std::string& id_text) const {
  const auto found = state_->placed.find(id_text);
  if (found == state_->placed.end() || found->second.last_in_dock) {
    return found != state_->placed.end() ? found->second.window : kt::ui::Rect{};
  }
  return found->second.window;
}

kt::ui::Rect HostFrame::DocumentArea() const { return state_->document_area; }

// The width without the gap beside it; 0 when no visible pane is in that dock.
int HostFrame::DockWidth(bool left) const {
  const kt::ui::Rect& dock = left ? state_->left_dock : state_->right_dock;
  return dock.IsEmpty() ? 0 : dock.Width();
}

// An empty result means the user never chose a value, which callers replace by a default; a stored
// 0 is a real value, such as a pane switched off.
std::optional<int> HostFrame::LayoutValue(const std::string& key) const {
  const auto found = state_->layout.find(key);
  if (found == state_->layout.end()) return std::nullopt;
  return found->second;
}

void HostFrame::SetDockWidth(bool left, int width) {
  // Only the lower limit is applied here. The upper one depends on the window's size and is
  // applied at each layout, so a wide dock gets its stored width back when the window grows again.
  // The caller saves.
  state_->layout[left ? "LeftDockWidth" : "RightDockWidth"] = std::max(kMinDockWidth, width);
  RecalcLayout();
}

void HostFrame::SetPaneHeight(const std::string& id_text, int height) {
  // Leaves at least 20 pixels of the pane's window below its caption, the same least height
  // RecalcLayout uses.
  state_->layout["Height." + id_text] = std::max(kPaneCaptionHeight + 20, height);
  RecalcLayout();
}

// Places everything in the main window from its client size: bars at top and bottom, the docks at
// the sides, the document area between them. It sorts the panes into left, right and hidden, fixes
// the dock widths, stacks the panes and records their rectangles for painting and hit testing.
// Without a window it does nothing, so it may be called at any time.
void HostFrame::RecalcLayout() {
  if (!IsCreated()) return;
  HostMainWindow& main = *state_->window;
  const kt::ui::Rect client = main.GetClientRect();
  const int width = client.Width();
  const int height = client.Height();
  if (state_->menu_window) state_->menu_window->MoveWindow({0, 0, width, kt::ui::kMenuBarHeight});
  const int toolbar_top = kt::ui::kMenuBarHeight;
  if (state_->toolbar) {
    state_->toolbar->MoveWindow({0, toolbar_top, width, toolbar_top + kToolBarHeight});
  }
  const int top = toolbar_top + kToolBarHeight;
  // In a window lower than its bars the bottom would come out above the top; the limit makes the
  // middle empty instead of negative.
  const int bottom = std::max(top, height - kStatusBarHeight);
  if (state_->status) state_->status->MoveWindow({0, bottom, width, height});

  // The visible panes of each dock, in pane order (the property grid last on the left).
  struct Docked {
    // One pane to be placed. The least sizes stay 0 for the property grid, which then gets the
    // general minimum.
    std::string id;
    kt::ui::Window* window;
    int min_width = 0;
    int min_height = 0;
  };
  std::vector<Docked> left;
  std::vector<Docked> right;
  std::vector<kt::ui::Window*> hidden;
  for (const auto& pane : state_->toolbars->panes_->panes_) {
    kt::ui::Window* window =
        kt::ui::Window::FromHandle(static_cast<kt::ui::Handle>(pane->state_.window));
    // The component has not set a window yet, or the handle no longer belongs to one; there is
    // nothing to place or hide.
    if (window == nullptr) continue;
    // Only the main window's own children are docked; a window elsewhere keeps its place.
    if (window->GetParentHandle() != main.GetHandle() ||
        (window->GetStyle() & kt::ui::WS_CHILD) == 0) {
      continue;
    }
    // A pane without an id has no key for its height or its rectangles, so it is hidden like one
    // the user closed.
    if (!pane->state_.visible || pane->state_.id_text.empty()) {
      hidden.push_back(window);
      continue;
    }
    (IsLeftDockPane(pane->state_.id_text) ? left : right)
        .push_back({pane->state_.id_text, window, pane->state_.min_width, pane->state_.min_height});
  }
  if (state_->properties) {
    if (PaneVisibleByDefault(kPropertiesPaneId)) {
      left.push_back({kPropertiesPaneId, state_->properties.get()});
    } else {
      hidden.push_back(state_->properties.get());
    }
  }
  // A dock is as wide as the user left it, at most a third of the window, but never narrower
  // than its widest pane needs (a pane cut at its right edge hides its controls), as long as
  // the document area keeps kMinDocumentWidth.
  const auto dock_width = [&](const std::vector<Docked>& panes, bool is_left, int room) {
    // No visible pane means no dock, and the document area gets that side.
    if (panes.empty()) return 0;
    const int stored = LayoutValue(is_left ? "LeftDockWidth" : "RightDockWidth")
                           .value_or(is_left ? kDefaultLeftDockWidth : kDefaultRightDockWidth);
    int needed = kMinDockWidth;
    for (const Docked& pane : panes) needed = std::max(needed, pane.min_width);
    // The upper limit is a third of the window, more if a pane needs it, but not above the room
    // left by the document area. For width 1200, needed 250 and room 900 it is 400: a stored 500
    // becomes 400, a stored 200 becomes 250.
    const int most = std::max(kMinDockWidth, std::min(std::max(width / 3, needed), room));
    // std::clamp needs a lower bound no greater than the upper. When the room is less than the
    // panes need, min(needed, most) brings the lower bound down, and the dock takes just what
    // there is.
    return std::clamp(stored, std::min(needed, most), most);
  };
  // The right dock is sized first and sets aside only the least width for a left dock; the left
  // dock then gets what the right one really leaves. In a narrow window the right dock therefore
  // has the first claim.
  const int right_width = dock_width(
      right, false,
      width - kMinDocumentWidth - kDockGap - (left.empty() ? 0 : kMinDockWidth + kDockGap));
  const int left_width = dock_width(
      left, true,
      width - kMinDocumentWidth - kDockGap - (right.empty() ? 0 : right_width + kDockGap));
  // A dock without panes is an empty rectangle, for which DockWidth answers 0.
  state_->left_dock = left_width > 0 ? kt::ui::Rect{0, top, left_width, bottom} : kt::ui::Rect{};
  state_->right_dock =
      right_width > 0 ? kt::ui::Rect{width - right_width, top, width, bottom} : kt::ui::Rect{};
  // The gap belongs to neither the dock nor the document area; HitTest looks for it there. With a
  // left dock 250 wide and no right one, the area runs from 250 + kDockGap to the window's right
  // edge.
  state_->document_area = {left_width > 0 ? left_width + kDockGap : 0, top,
                           right_width > 0 ? width - right_width - kDockGap : width, bottom};
  // Emptied first, so a pane that is no longer shown leaves no caption behind to be painted or
  // clicked.
  state_->placed.clear();
  const auto stack = [&](const std::vector<Docked>& panes, const kt::ui::Rect& dock, bool is_left) {
    int y = dock.top;
    for (std::size_t i = 0; i < panes.size(); ++i) {
      const bool last = i + 1 == panes.size();
      const int remaining = dock.bottom - y;
      int pane_height = remaining;
      // The last pane takes whatever height is left, so a dock is filled to its bottom whatever
      // heights are stored and however the division rounds.
      if (!last) {
        const int share = (dock.Height() - kDockGap * static_cast<int>(panes.size() - 1)) /
                          static_cast<int>(panes.size());
        // Takes off one gap and, for each pane below, the least height of a caption and 20 pixels,
        // so a tall pane does not push the others out of the dock.
        const int most = remaining - kDockGap -
                         (kPaneCaptionHeight + 20) * static_cast<int>(panes.size() - 1 - i);
        // In a very low dock most can be small or negative; this keeps the upper bound at or above
        // the lower one, as std::clamp requires.
        const int upper = std::max(kPaneCaptionHeight + 20, most);
        // The pane's own height where the panes below keep theirs.
        const int lower =
            std::clamp(kPaneCaptionHeight + panes[i].min_height, kPaneCaptionHeight + 20, upper);
        // Say the caption is 22 high, the gap 4, the dock 600 with two panes, the first asking for
        // 150. Then share is 298, upper 554 and lower 172. Without a stored height the pane gets
        // 298; a stored 100 becomes 172 and a stored 700 becomes 554.
        pane_height = std::clamp(
            LayoutValue("Height." + panes[i].id).value_or(std::max(share, lower)), lower, upper);
      }
      State::Placed placed;
      placed.caption = {dock.left, y, dock.right, y + kPaneCaptionHeight};
      placed.window = {dock.left, y + kPaneCaptionHeight, dock.right, y + pane_height};
      placed.last_in_dock = last;
      placed.left = is_left;
      kt::ui::Window* window = panes[i].window;
      // Moved only when the place differs, so a layout that changes nothing does not make the
      // components lay out their controls again.
      if (window->GetRectInParent() != placed.window) window->MoveWindow(placed.window);
      // Shown after the move, so a pane that appears does not flash at its old place.
      if ((window->GetStyle() & kt::ui::WS_VISIBLE) == 0) window->ShowWindow(kt::ui::SW_SHOW);
      state_->placed[panes[i].id] = placed;
      y += pane_height + kDockGap;
    }
  };
  stack(left, state_->left_dock, true);
  stack(right, state_->right_dock, false);
  for (kt::ui::Window* window : hidden) {
    // Hidden after the others are placed; one that is already hidden is not told again.
    if ((window->GetStyle() & kt::ui::WS_VISIBLE) != 0) window->ShowWindow(kt::ui::SW_HIDE);
  }
  // Every document frame fills the document area.
  for (kt::ui::Handle frame = kt::ui::FindWindowEx(main.GetHandle(), 0, "VHCChildFrame");
       frame != 0; frame = kt::ui::FindWindowEx(main.GetHandle(), frame, "VHCChildFrame")) {
    kt::ui::Window* window = kt::ui::Window::FromHandle(frame);
    if (IsLaidOutDocumentFrame(window) && window->GetRectInParent() != state_->document_area) {
      window->MoveWindow(state_->document_area);
    }
  }
  // The captions and gaps are painted by the main window, not by the panes, so they must be drawn
  // again at their new places.
  main.Invalidate();
}

// Brings the window up to date with what components changed, and is meant to be called again and
// again. It returns whether anything visible changed; false also when the last refresh is less
// than min_interval seconds ago.
bool HostFrame::Refresh(double min_interval) {
  if (!IsCreated()) return false;
  const double now = kt::GetClock().MonotonicSeconds();
  if (now - state_->last_refresh < min_interval) return false;
  state_->last_refresh = now;
  bool changed = false;
  // The toolbar is built anew when the components added groups, resources or drop-downs.
  const std::size_t signature = state_->toolbars->resources_.size() * 1000003u +
                                state_->toolbars->groups_->groups_.size() * 1009u +
                                DropDownControls().size();
  // The signature packs three counts into one number: 2 resources, 3 groups and 1 drop-down give
  // 2000006 + 3027 + 1 = 2003034. When it is unchanged, only the states of the existing buttons
  // are updated, which is much less work than a rebuild.
  if (state_->toolbar && signature != state_->toolbar_signature) {
    state_->toolbar_signature = signature;
    state_->toolbar->Rebuild();
    changed = true;
  } else if (state_->toolbar) {
    changed = state_->toolbar->UpdateStates() || changed;
  }
  // The call stands left of ||, so it runs even when changed is already true; the other way round,
  // one change would keep the later parts from refreshing.
  if (state_->status) changed = state_->status->Refresh() || changed;
  // The title names the open document, as desktop programs do ("demo.xml - Kinetra").
  const std::string title = MainWindowTitle();
  // Compared first, so that an unchanged title neither sets the text again nor counts as a change.
  if (state_->window->GetWindowText() != title) {
    state_->window->SetWindowText(title);
    changed = true;
  }
  // A hidden property grid is not refreshed; it catches up at the first refresh after it is shown.
  if (state_->properties && (state_->properties->GetStyle() & kt::ui::WS_VISIBLE) != 0) {
    changed = state_->properties->Refresh() || changed;
  }
  // A document frame opened since the last layout takes the document area.
  const kt::ui::Handle main = state_->window->GetHandle();
  for (kt::ui::Handle frame = kt::ui::FindWindowEx(main, 0, "VHCChildFrame"); frame != 0;
       frame = kt::ui::FindWindowEx(main, frame, "VHCChildFrame")) {
    const kt::ui::Window* window = kt::ui::Window::FromHandle(frame);
    if (IsLaidOutDocumentFrame(window) && window->GetRectInParent() != state_->document_area) {
      // One frame out of place is enough: the layout fits each document frame, so the search can
      // stop here.
      RecalcLayout();
      changed = true;
      break;
    }
  }
  return changed;
}

// The first document with a title names the window, then an open project with a name; otherwise
// the title given to Create stands alone.
std::string HostFrame::MainWindowTitle() const {
  for (VHCManagedDocument* document : DocumentsInHost()) {
    if (document != nullptr && !document->GetTitle().empty()) {
      return document->GetTitle() + " - " + text_;
    }
  }
  // A project without an open scene (a new one) is named: the user sees that it was made.
  if (Projects().HasProject() && !Projects().ProjectName().empty()) {
    return Projects().ProjectName() + " - " + text_;
  }
  return text_;
}

// Rebuilds the changing parts of the host's menus: the pane toggles under Window and the recent
// files under File. It has to run after each change to the panes or the recent files, because the
// command ids are positions in those lists.
void HostFrame::UpdateWindowMenu() {
  kt::ui::Menu& bar = state_->menu_bar;
  for (int i = 0; i < bar.GetItemCount(); ++i) {
    kt::ui::Menu* popup = bar.GetSubMenu(i);
    if (popup == nullptr) continue;
    const std::string title = kt::ui::ParseMergeLabel(bar.GetItemText(i)).label;
    if (title == "&Window") {
      popup->Clear();
      const auto panes = PaneList();
      // Only kMaxPaneToggles ids are mapped to the toggle handler, so further panes get no entry.
      for (std::size_t k = 0; k < panes.size() && k < static_cast<std::size_t>(kMaxPaneToggles);
           ++k) {
        const std::uint32_t id = kCommandFirstPaneToggle + static_cast<std::uint32_t>(k);
        popup->AppendItem(id, panes[k].second,
                          IsPaneVisible(panes[k].first) ? kt::ui::MF_CHECKED : 0);
      }
    } else if (title == "&File") {
      // The recent files between the last two separators.
      int first = popup->FindItemPosition(kCommandFirstRecentFile);
      // No item has the first recent file's id, so there is no place to put the list.
      if (first < 0) continue;
      // Removes the entries after the first up to the separator, then the first one itself. What
      // is put back always starts with the id kCommandFirstRecentFile, either a file or the grey
      // line, so the next call finds its place again.
      while (first + 1 < popup->GetItemCount() && !popup->GetItem(first + 1)->IsSeparator()) {
        popup->DeleteItem(first + 1);
      }
      popup->DeleteItem(first);
      const std::vector<std::string>& recent = state_->files->recent_;
      if (recent.empty()) {
        popup->InsertItem(first, kCommandFirstRecentFile, "Recent Files", kt::ui::MF_GRAYED);
      }
      for (std::size_t k = 0; k < recent.size(); ++k) {
        // The entry shows its number and the file name without the folder: the first one,
        // /work/demo.xml, reads "&1 demo.xml", and the & makes the digit its access key. The
        // command works from the full path in the list, not from this text.
        popup->InsertItem(first + static_cast<int>(k),
                          kCommandFirstRecentFile + static_cast<std::uint32_t>(k),
                          kt::Format("&%zu %s", k + 1,
                                     std::filesystem::path(recent[k]).filename().string().c_str()));
      }
    }
  }
}

void HostFrame::RememberLayoutValue(const std::string& key, int value) {
  state_->layout[key] = value;
  SaveLayout();
}

// Reads the lines "key=value" of the layout file into layout and the recent files. With no file
// name set, or a file that cannot be read, the values stay empty and the defaults apply.
void HostFrame::LoadLayout() {
  state_->layout.clear();
  if (layout_file_.empty()) return;
  std::ifstream in(layout_file_);
  std::string line;
  std::vector<std::string> recent;
  while (std::getline(in, line)) {
    // Split at the first equals sign, so a path may contain more of them: "RecentFile=/a=b.xml"
    // gives /a=b.xml. A line without one is passed over.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = kt::Trim(line.substr(0, equals));
    // The recent files of the last runs, newest first (File's list at the start).
    if (key == kRecentFileKey) {
      // The path is not trimmed, unlike the key and the numbers, because spaces at its ends can
      // belong to the file name.
      const std::string path = line.substr(equals + 1);
      // Applies the same rules as AddRecentFile to a file that may have been edited by hand: no
      // empty path, no duplicates, no more than the menu shows.
      if (!path.empty() && recent.size() < static_cast<std::size_t>(kRecentFilesShown) &&
          std::find(recent.begin(), recent.end(), path) == recent.end()) {
        recent.push_back(path);
      }
      continue;
    }
    const auto value = kt::ParseInt32(kt::Trim(line.substr(equals + 1)));
    // A value that is no 32-bit number is dropped, and the default for that key applies.
    if (value && !key.empty()) state_->layout[key] = *value;
  }
  // A layout file without recent files leaves the present list alone.
  if (!recent.empty()) state_->files->recent_ = std::move(recent);
}

// Writes layout values and recent files to a file beside the real one and then renames it over
// that, so a run broken off while writing leaves the old layout whole. False means nothing was
// replaced, also when no file name is set.
bool HostFrame::SaveLayout() const {
  if (layout_file_.empty()) return false;
  const std::filesystem::path file = layout_file_;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const std::filesystem::path part = file.string() + ".part";
  {
    // The inner block closes the stream before the rename, which writes out what is still buffered
    // and lets go of the file.
    std::ofstream out(part, std::ios::trunc);
    for (const auto& [key, value] : state_->layout) out << key << '=' << value << '\n';
    for (const std::string& path : state_->files->recent_) {
      // A path with a line break would be read back as two lines, so it is left out and lasts only
      // for this run.
      if (path.find_first_of("\r\n") == std::string::npos)
        out << kRecentFileKey << '=' << path << '\n';
    }
    if (!out) {
      std::filesystem::remove(part, error);
      return false;
    }
  }
  std::filesystem::rename(part, file, error);
  return !error;
}

namespace {

// The common end of a pane's changes. A choice to be remembered goes to the layout file first, if
// the pane has an id to store it under; then the menu and the places are brought in line with the
// new state.
void OnPaneChanged(const PaneState& pane, bool remember) {
  HostFrame& frame = HostFrame::Instance();
  if (remember && !pane.id_text.empty()) {
    frame.RememberLayoutValue("Visible." + pane.id_text, pane.visible ? 1 : 0);
  }
  frame.UpdateWindowMenu();
  frame.RecalcLayout();
}

}  // namespace

ProjectManager* GetProjectManagerObject() {
  // Called for its effect: the first call makes the frame and its objects, which sets
  // g_project_manager. The pointer returned is not owned by the caller and is replaced at Destroy.
  HostFrame::Instance();
  return g_project_manager;
}

std::int32_t HostFrame::ProjectManagerBusyFlag() const { return state_->projects->busy_; }

}  // namespace kt::kernel
