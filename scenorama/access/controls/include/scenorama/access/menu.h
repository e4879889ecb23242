// Popup menus of the component: the menu wrapper that holds one menu by handle, its copy of a
// resource popup, and the call that shows a popup through the host frame's popup-menu service so
// that it looks like the host's own menus (the window layer's popup when the host has none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kt/com/ptr.h"
#include "kt/ui/menu.h"
#include "kt/ui/types.h"

// A menu object holding one menu (none at construction). The menu is registered under a menu
// handle while it exists; destroying the object destroys the menu.
class VhCMenu {
 public:
  VhCMenu() = default;
  virtual ~VhCMenu();
  VhCMenu(const VhCMenu&) = delete;
  VhCMenu& operator=(const VhCMenu&) = delete;

  // Makes an empty popup menu (destroying a held one). True when it worked.
  bool CreatePopupMenu();
  // Takes a menu (destroying a held one).
  void Attach(kt::ui::Menu menu);
  // Destroys the held menu; false when there is none.
  bool DestroyMenu();
  kt::ui::Menu* GetMenu() const { return m_menu.get(); }
  // The menu's handle; 0 without a menu.
  kt::ui::MenuHandle GetSafeHmenu() const { return m_handle; }
  int GetMenuItemCount() const { return m_menu ? m_menu->GetItemCount() : -1; }

  // Copies the source's entries into this menu, each at its source position plus
  // `insert_offset`: command items with id and text, separators, and popups by moving them out
  // of the source. Only text and id are copied (no check, grey or default state). False when
  // the source or its menu is missing (or this object holds none).
  bool AppendMenuItems(VhCMenu* source, int insert_offset);
  // The first position at or after `start` whose command id is `id`; -1 when none.
  int FindItemPosition(std::uint32_t id, int start = 0) const;
  // The command user-interface update over every entry, with the target's update handlers, as
  // a frame does for a popup that opens.
  void UpdateCommandUI(kt::ui::CommandTarget& target, bool disable_if_no_handler);

 private:
  std::unique_ptr<kt::ui::Menu> m_menu;
  kt::ui::MenuHandle m_handle = 0;
};

// The popup menus shown through the host.
class VhCWFMenu : public VhCMenu {};

// Where TrackHostPopupMenu takes the host's main-frame object from (the application installs
// its kernel frame interface; null: no host).
using HostFrameSource = std::function<kt::com::ComPtr<IUnknown>()>;
void SetHostFrameSource(HostFrameSource source);
bool IsHostFrameSourceInstalled();

// Shows the popup at (x, y) (screen coordinates) for the owner window. Through the host's
// popup-menu service when it has one: with TPM_RETURNCMD the chosen command is returned,
// otherwise 1 (the choice is posted to the owner as WM_COMMAND). Without the service the window
// layer's popup menu is shown (same results). 0 when there is no menu. A failing host call
// raises kt::com::ComError.
std::uint32_t TrackHostPopupMenu(VhCMenu* menu, std::uint32_t flags, int x, int y,
                                 kt::ui::Handle owner, const kt::ui::Rect* exclude = nullptr);
