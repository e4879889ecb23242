// Menus and toolbars as data, their command user-interface update, and popup menus whose
// choice comes from the responder (responder.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/types.h"
#include "kt/ui/window.h"

namespace kt::ui {

class CommandTarget;

// Item flags (a subset of the usual MF_ values with the same numbers).
constexpr std::uint32_t MF_STRING = 0x0000;
constexpr std::uint32_t MF_GRAYED = 0x0001;
constexpr std::uint32_t MF_DISABLED = 0x0002;
constexpr std::uint32_t MF_CHECKED = 0x0008;
constexpr std::uint32_t MF_POPUP = 0x0010;
constexpr std::uint32_t MF_SEPARATOR = 0x0800;
constexpr std::uint32_t MF_DEFAULT = 0x1000;
constexpr std::uint32_t MF_RADIOCHECK = 0x0200;
constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
constexpr std::uint32_t MF_BYPOSITION = 0x0400;

struct MenuItem {
  std::uint32_t id = 0;  // 0 for separators and popups
  std::string text;
  std::uint32_t flags = 0;  // MF_GRAYED, MF_CHECKED, MF_RADIOCHECK, MF_SEPARATOR, MF_DEFAULT
  std::unique_ptr<class Menu> popup;  // set for a popup entry

  bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
  bool IsPopup() const { return popup != nullptr; }
  bool IsEnabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
  bool IsChecked() const { return (flags & MF_CHECKED) != 0; }
};

// A menu: an ordered list of command items, separators and popups (sub-menus owned by their
// entry). Positions are 0-based. A menu template from the resource library becomes a Menu
// (see resources.h); code builds one with the Append/Insert operations.
class Menu {
 public:
  Menu() = default;
  Menu(const Menu& other);
  Menu& operator=(const Menu& other);
  Menu(Menu&&) = default;
  Menu& operator=(Menu&&) = default;

  int GetItemCount() const { return static_cast<int>(items_.size()); }
  const MenuItem* GetItem(int position) const;
  MenuItem* GetItem(int position);
  // The command id at the position; 0 for a separator, 0xFFFFFFFF for a popup or no item.
  std::uint32_t GetItemId(int position) const;
  std::string GetItemText(int position) const;
  Menu* GetSubMenu(int position) const;

  void AppendItem(std::uint32_t id, const std::string& text, std::uint32_t flags = 0);
  void AppendSeparator();
  void AppendPopup(const std::string& text, std::unique_ptr<Menu> popup);
  // Inserts before the position (at the end for a position past the last item).
  void InsertItem(int position, std::uint32_t id, const std::string& text, std::uint32_t flags = 0);
  void InsertSeparator(int position);
  void InsertPopup(int position, const std::string& text, std::unique_ptr<Menu> popup);
  // Removes the entry; a popup is handed back (RemoveMenu), not destroyed.
  std::unique_ptr<Menu> RemoveItem(int position);
  // Removes and destroys the entry (DeleteMenu). False when there is no such entry.
  bool DeleteItem(int position);
  bool DeleteItemById(std::uint32_t id);
  void Clear() { items_.clear(); }

  // The first position at or after `start` whose command id is `id`; -1 when none.
  int FindItemPosition(std::uint32_t id, int start = 0) const;
  // Searches popups too; the menu and position of the item, or {nullptr, -1}.
  std::pair<Menu*, int> FindCommand(std::uint32_t id);

  // State by command (searching popups) or by position (flags MF_BYPOSITION).
  bool EnableItem(std::uint32_t id_or_position, bool enable, std::uint32_t by = MF_BYCOMMAND);
  bool CheckItem(std::uint32_t id_or_position, bool check, std::uint32_t by = MF_BYCOMMAND);
  bool CheckRadioItem(int first_position, int last_position, int check_position);
  bool SetItemText(std::uint32_t id_or_position, const std::string& text,
                   std::uint32_t by = MF_BYCOMMAND);
  bool IsItemEnabled(std::uint32_t id) const;
  bool IsItemChecked(std::uint32_t id) const;
  // One default item per menu (shown bold); by command or position; -1 clears.
  bool SetDefaultItem(std::int64_t id_or_position, bool by_position = false);
  // The default item's command id, or -1 when none.
  std::int64_t GetDefaultItem() const;

  // Text of the menu for tests: one line per item, popups indented.
  std::string Dump(int indent = 0) const;

 private:
  MenuItem* Locate(std::uint32_t id_or_position, std::uint32_t by);
  std::vector<MenuItem> items_;
};

// The text before a tab and the order number after it ("&Observers\t50" -> "&Observers", 50).
struct MergeLabel {
  std::string label;
  std::optional<int> order;
};
MergeLabel ParseMergeLabel(const std::string& text);
// Inserts the popups of `part` into `bar` by their order numbers (an entry goes after the
// last entry whose order is not greater; equal orders keep their listed order). Popups are
// moved out of `part`. Entries without order go to the end.
void MergeMenuByOrder(Menu& bar, Menu& part);

// Runs the command user-interface update over the menu's items with the target, as a frame
// does when a popup opens: separators skipped; a popup entry is updated with the id of its
// first item (skipped when that is a separator or a popup) and never disabled for lack of a
// handler; a command item is disabled for lack of a handler only when the flag is set and its
// id is below 0xF000. An update handler may insert or delete items: the position is adjusted.
void UpdateMenuCommandUI(Menu& menu, CommandTarget& target, bool disable_without_handler);

// ---- Menus on screen ------------------------------------------------------------------------

// Item geometry of drawn menus.
constexpr int kMenuItemHeight = 22;
constexpr int kMenuSeparatorHeight = 9;
constexpr int kMenuBarHeight = 22;

// A popup menu shown as a window (class "#32768", a popup owned by the window it belongs to):
// items laid out from their texts, the check-mark column (check mark or radio bullet), the
// label with its "&" mnemonic underlined, the accelerator text (after a tab) at the right,
// the submenu arrow, disabled items grey, the default item bold, separators, and the hot item
// highlighted. A sub-menu opens as a second popup beside its item.
class PopupMenuWindow : public Window {
 public:
  explicit PopupMenuWindow(const Menu& menu) : menu_(&menu) {}
  ~PopupMenuWindow() override;
  // Creates the window at the screen point, sized to the menu; where the screen has no room
  // below or right of the point, the menu opens above or left of it.
  bool Show(int x, int y, Handle owner);
  static Size MeasureMenu(const Menu& menu);
  const Menu& GetMenu() const { return *menu_; }
  Rect GetItemRect(int index) const;
  // The item at a client point; -1 when none.
  int HitTest(Point client_point) const;
  int GetHotItem() const { return hot_; }
  void SetHotItem(int index);
  // Opens the sub-menu of the item beside it (right of the menu, left where the screen has no
  // room; its window, null when the item has none).
  PopupMenuWindow* OpenSubMenu(int index);
  PopupMenuWindow* GetOpenSubMenu() const;
  void PaintClient(Canvas& canvas) override;
  LResult DefWindowProc(const Message& msg) override;

 private:
  const Menu* menu_;
  int hot_ = -1;
  Handle submenu_ = 0;
};

// A menu bar as a window ("MenuBar"): the top-level items side by side, the hot or open one
// highlighted, mnemonics underlined, disabled items grey.
class MenuBarCtrl : public Window {
 public:
  void SetMenu(const Menu* menu) {
    menu_ = menu;
    Invalidate();
  }
  const Menu* GetMenu() const { return menu_; }
  void SetHotItem(int index) {
    hot_ = index;
    Invalidate();
  }
  int GetHotItem() const { return hot_; }
  Rect GetItemRect(int index) const;
  void PaintClient(Canvas& canvas) override;

 private:
  const Menu* menu_ = nullptr;
  int hot_ = -1;
};

// Shows the menu: a PopupMenuWindow opens at (x, y) (screen) owned by `owner` while the
// responder chooses (PopupRequest::window is its handle). The choice must be an enabled command
// item of the menu (popups searched), else it counts as no choice. With TPM_RETURNCMD the chosen id (0 for
// none) is returned; otherwise WM_COMMAND with the id is posted to `owner` and non-zero is
// returned when the menu was shown.
std::uint32_t TrackPopupMenu(Menu& menu, std::uint32_t flags, int x, int y, Handle owner);

// Menu handles: a number that stands for a menu object while it is registered, as menus are
// handed to the host by handle. Handles are never reused; an unknown or released handle
// resolves to null.
using MenuHandle = std::uint64_t;
MenuHandle RegisterMenuHandle(Menu* menu);
Menu* MenuFromHandle(MenuHandle handle);
void ReleaseMenuHandle(MenuHandle handle);

// ---- Toolbars --------------------------------------------------------------------------
constexpr std::uint32_t TBSTATE_CHECKED = 0x01;
constexpr std::uint32_t TBSTATE_ENABLED = 0x04;
constexpr std::uint32_t TBSTATE_HIDDEN = 0x08;
constexpr std::uint32_t TBSTYLE_SEP = 0x01;
constexpr std::uint32_t TBSTYLE_CHECK = 0x02;

struct ToolBarButton {
  std::uint32_t id = 0;  // 0 for a separator
  int image = -1;        // index into the toolbar's images
  std::uint32_t style = 0;
  std::uint32_t state = TBSTATE_ENABLED;
  std::string text;  // tooltip or label
};

// A toolbar as data: buttons with command ids and their enable/check state.
struct ToolBar {
  std::uint32_t resource_id = 0;
  Size button_size{16, 15};
  std::vector<ToolBarButton> buttons;

  ToolBarButton* Find(std::uint32_t id);
};

// Updates every button from the target's update handlers (disable_without_handler as above).
void UpdateToolBarCommandUI(ToolBar& toolbar, CommandTarget& target, bool disable_without_handler);

}  // namespace kt::ui
