// The COM interfaces between the stand-in host's component kernel and its components: the
// life-cycle interfaces a component implements, and the host frame's objects a component reaches
// (component list, host application and main frame, toolbars, command groups, panes, keyboard
// context, project manager, file manager). Members are listed in their interface order.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/com.h"
#include "kt/com/variant.h"

// ---- Life cycle ------------------------------------------------------------------------------
// The kernel calls, in this order: Connect, GetResourcePath, ConnectToOtherComponents,
// InsertGUIElements, StartupCompleted, FinalizeInitialization; on shutdown ShutDownRequest,
// StartShutdown, RemoveNonPersistentGUIElements, RemoveGUIElements, RemoveComponentConnections,
// Disconnect.
#ifndef KT_KERNEL_COMPONENT_INTERFACES_DEFINED
#define KT_KERNEL_COMPONENT_INTERFACES_DEFINED

struct IKernelComponentInitialize : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6E45F076-D9F8-4D4A-A02A-4BE12A5725D3}");

  virtual HRESULT Connect(IUnknown* host, const VARIANT& parameter) = 0;
  virtual HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second,
                                  std::string* path) = 0;
  virtual HRESULT ConnectToOtherComponents() = 0;
  virtual HRESULT InsertGUIElements() = 0;
  virtual HRESULT StartupCompleted() = 0;
};

struct IKernelComponentInitialize2 : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{A7F8D98A-29A7-4D09-9A54-DA2EB7805A2E}");

  virtual HRESULT FinalizeInitialization() = 0;
};

struct IKernelComponentFinalize : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{334CA656-AF29-4E8C-B3BA-33B1526E542F}");

  virtual HRESULT ShutDownRequest(VARIANT_BOOL* allowed) = 0;
  virtual HRESULT StartShutdown(VARIANT_BOOL* flag) = 0;
  virtual HRESULT RemoveNonPersistentGUIElements() = 0;
  virtual HRESULT RemoveGUIElements() = 0;
  virtual HRESULT RemoveComponentConnections() = 0;
  virtual HRESULT Disconnect() = 0;
};

#endif  // KT_KERNEL_COMPONENT_INTERFACES_DEFINED

// ---- Host frame ------------------------------------------------------------------------------

// The host's components in load order, the project manager first; walked by index.
struct IWFComponentCollection : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{AE40E97D-885A-4DE9-9066-6B92EE771534}");

  virtual HRESULT get_Count(std::int32_t* count) = 0;
  // The entry at the index (a VT_I4 variant); E_INVALIDARG outside the collection.
  virtual HRESULT Item(const VARIANT& index, IUnknown** component) = 0;
};

// The host frame's component list; the host application is queried from it.
struct IWFComponentList : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{AE40E97D-885A-4DE9-9066-6B92EE771533}");

  virtual HRESULT get_Count(std::int32_t* count) = 0;
  // The component object loaded under the ProgID (S_FALSE and null when none).
  virtual HRESULT GetComponent(const BSTR& prog_id, IUnknown** component) = 0;
  // The host project manager (IProjectManager).
  virtual HRESULT get_ProjectManager(IUnknown** manager) = 0;
  // The collection of the host's components.
  virtual HRESULT get_Components(IWFComponentCollection** components) = 0;
};

// The host main frame.
struct IWFMainFrame : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{F7C2697E-FA5B-4050-AEDE-C46AD5187F67}");

  // The frame's text: the host's version ("3.0.0").
  virtual HRESULT get_Text(BSTR* text) = 0;
  // The frame object: it answers for IRunStateProvider and the toolbars object.
  virtual HRESULT get_Frame(IUnknown** frame) = 0;
  // The main window's handle.
  virtual HRESULT get_WindowHandle(std::int64_t* handle) = 0;
  // The frame's command bars (IWFCommandBars); S_FALSE and null when the host has none.
  virtual HRESULT get_CommandBars(IUnknown** bars) = 0;
};

// The host's command bars: they hand out the host's popup-menu object.
struct IWFCommandBars : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A20}");

  // The popup-menu object (it answers IWFPopupMenu); S_FALSE and null when none.
  virtual HRESULT get_PopupMenu(IUnknown** popup) = 0;
};

// The host's popup menus: a component's menu (by its menu handle, kt::ui::MenuHandle) shown
// the way the host shows its own.
struct IWFPopupMenu : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{C874210C-3AEA-443A-ABE9-E908C047F553}");

  // Shows the menu; the chosen command is posted to the owner as WM_COMMAND.
  virtual HRESULT ShowPopupMenu(std::uint64_t menu, std::int32_t x, std::int32_t y,
                                std::int64_t owner) = 0;
  // Shows the menu with TPM_ flags and returns the chosen command (0 for none).
  virtual HRESULT ShowPopupMenuEx(std::uint64_t menu, std::uint32_t flags, std::int32_t x,
                                  std::int32_t y, std::int64_t owner, std::uint32_t* command) = 0;
};

// The host application.
struct _Application3 : IWFMainFrame {
  static constexpr IID kIid = kt::com::MakeGuid("{E25FEF7C-13BE-4F38-BB56-9EFF9E9206EF}");
  using BaseInterface = IWFMainFrame;

  virtual HRESULT get_Name(BSTR* name) = 0;
};

// ---- Toolbars, command groups, panes --------------------------------------------------------

struct IWFCommandList : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A11}");

  virtual HRESULT Clear() = 0;
  virtual HRESULT AddEntry(const BSTR& text, std::int32_t command_id) = 0;
  virtual HRESULT get_Count(std::int32_t* count) = 0;
  virtual HRESULT GetEntry(std::int32_t index, BSTR* text, std::int32_t* command_id) = 0;
};

// The holder of a control's command list.
struct IWFCommandListHolder : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A12}");

  virtual HRESULT GetList(IWFCommandList** list) = 0;
};

struct IWFToolbarControl : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{897726BC-C302-4B8C-91D5-3404DB1A57D5}");

  virtual HRESULT get_CommandList(IWFCommandListHolder** holder) = 0;
  virtual HRESULT get_CommandId(std::int32_t* command_id) = 0;
  // Flag 1 makes the control a drop-down whose list is filled when it opens.
  virtual HRESULT put_DropDownStyle(std::int32_t flag) = 0;
};

struct IWFToolbarsEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A13}");

  // A control's drop-down list is about to open.
  virtual HRESULT OnControlDropDown(IWFToolbarControl* control) = 0;
};

struct IWFToolbarsCollection : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A14}");

  // The control of the command in the bar (kind, command id, instance); S_FALSE and null when
  // none.
  virtual HRESULT FindControl(std::int32_t kind, std::int32_t command_id, std::int32_t instance,
                              IWFToolbarControl** control) = 0;
  virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;  // E_INVALIDARG for an unknown cookie
};

struct IWFCommandGroup : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A15}");

  virtual HRESULT put_Id(const GUID& id) = 0;
  virtual HRESULT put_DisplayStyle(std::int32_t style) = 0;
  virtual HRESULT put_DockRow(std::int32_t row) = 0;
  virtual HRESULT AddCommand(std::int32_t command_id, std::int32_t type, std::int32_t position) = 0;
};

struct IWFCommandGroups : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A16}");

  virtual HRESULT Add(const BSTR& title, IWFCommandGroup** group) = 0;
  virtual HRESULT get_Count(std::int32_t* count) = 0;
};

struct IWFPane : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A17}");

  virtual HRESULT put_Visible(std::int32_t visible) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
  virtual HRESULT put_Caption(const BSTR& caption) = 0;
  virtual HRESULT put_CommandId(std::int32_t command_id) = 0;
  virtual HRESULT put_IdText(const BSTR& id_text) = 0;
  virtual HRESULT put_Window(std::int64_t handle) = 0;
  virtual HRESULT get_Shown(VARIANT_BOOL* shown) = 0;
};

struct IWFPanes : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3B1F4C1E-2E7A-4C1B-8C54-0B5A1C7E6A18}");

  virtual HRESULT NewPane(std::int32_t title_id, IWFPane** pane) = 0;
  // By the command id (= title id) or by the id text; S_FALSE and null when none.
  virtual HRESULT FindByCommand(std::int32_t command_id, IWFPane** pane) = 0;
  virtual HRESULT FindById(const BSTR& id_text, IWFPane** pane) = 0;
  virtual HRESULT Remove(IWFPane* pane) = 0;
  virtual HRESULT get_Count(std::int32_t* count) = 0;
};

// The frame's toolbars object.
struct IWFToolbars : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{33E33DA6-EE2A-46F0-84CC-71A8D57636C6}");

  virtual HRESULT get_Toolbars(IWFToolbarsCollection** toolbars) = 0;
  // Registers a single-button toolbar resource of the calling component by its id.
  virtual HRESULT RegisterToolbarResource(std::int32_t resource_id) = 0;
  virtual HRESULT get_CommandGroups(IWFCommandGroups** groups) = 0;
  virtual HRESULT get_Panes(IWFPanes** panes) = 0;
};

// ---- Keyboard -------------------------------------------------------------------------------

struct IWFKeyboardContext : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{0B799C53-0F03-31D6-9A21-21824FFA5ECF}");

  // A component's keyboard context (its accelerator resource id) joins the global one.
  virtual HRESULT AttachContext(IUnknown* context, std::int32_t resource_id,
                                std::uint32_t* cookie) = 0;
  virtual HRESULT DetachContext(std::uint32_t cookie) = 0;
};

// ---- Project manager ------------------------------------------------------------------------

struct IWFProject : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{A3B99CD1-F0D8-4477-A4D5-31B0D9AB789C}");

  virtual HRESULT Save() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  // The active experiment's name; S_FALSE and "" when none.
  virtual HRESULT get_ActiveExperiment(BSTR* name) = 0;
};

struct IProjectManager : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{89A3B8FB-48AC-44DD-8C36-816524F18363}");

  // 1 while an automation client opens a project (the host asks no questions), 0 after.
  virtual HRESULT put_AutomationBusy(std::int32_t flag) = 0;
  // Opens the project; S_FALSE when it opened but the experiment could not be activated.
  virtual HRESULT OpenProject(const BSTR& name, const BSTR& experiment, const BSTR& reserved) = 0;
  // S_FALSE and null when no project is open.
  virtual HRESULT get_CurrentProject(IWFProject** project) = 0;
};

// ---- File manager ---------------------------------------------------------------------------

struct IWFRecentFiles : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2BDAF102-501A-45BC-A576-7B47B9E96093}");

  virtual HRESULT AddRecentFile(const BSTR& path) = 0;
};
