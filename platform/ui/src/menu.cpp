/*
 * Keeps menus as trees in which each menu owns its submenus, and works on them: editing entries,
 * merging a second menu by order numbers, tracking a popup and mapping numeric handles to menus.
 * FindCommand searches such a tree depth first, and the id-based setters, the state queries and
 * the check of a popup's answer all rely on it. The update functions wrap a menu entry or toolbar
 * button in a CmdUI whose overrides write the command target's answers straight into the entry's
 * flags or the button's state. The handle table is shared by the whole process and does not own
 * the menus in it.
 */
#include "kt/ui/menu.h"

#include <algorithm>
#include <map>

#include "internal.h"
#include "kt/base/text.h"
#include "kt/ui/input.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"

namespace kt::ui {

// ---- Menu ------------------------------------------------------------------------------------

Menu::Menu(const Menu& other) { *this = other; }

// Deep copy: submenus are cloned recursively through the copy constructor. The new list is
// complete before items_ is replaced, which matters when other is one of this menu's own submenus,
// since replacing items_ first would destroy the source.
Menu& Menu::operator=(const Menu& other) {
  if (this == &other) return *this;
  std::vector<MenuItem> copy;
  copy.reserve(other.items_.size());
  for (const auto& item : other.items_) {
    MenuItem m;
    m.id = item.id;
    m.text = item.text;
    m.flags = item.flags;
    if (item.popup) m.popup = std::make_unique<Menu>(*item.popup);
    copy.push_back(std::move(m));
  }
  items_ = std::move(copy);
  return *this;
}

const MenuItem* Menu::GetItem(int position) const {
  if (position < 0 || position >= GetItemCount()) return nullptr;
  return &items_[static_cast<std::size_t>(position)];
}

MenuItem* Menu::GetItem(int position) {
  if (position < 0 || position >= GetItemCount()) return nullptr;
  return &items_[static_cast<std::size_t>(position)];
}

// A popup entry and a bad position both give 0xFFFFFFFF, and a separator gives 0. FindItemPosition
// compares against these results, so a search for 0 stops at the first separator or zero-id
// command, whichever comes first.
std::uint32_t Menu::GetItemId(int position) const {
  const MenuItem* item = GetItem(position);
  if (!item || item->IsPopup()) return 0xFFFFFFFFu;
  return item->IsSeparator() ? 0 : item->id;
}

std::string Menu::GetItemText(int position) const {
  const MenuItem* item = GetItem(position);
  return item ? item->text : std::string();
}

Menu* Menu::GetSubMenu(int position) const {
  const MenuItem* item = GetItem(position);
  return item ? item->popup.get() : nullptr;
}

void Menu::AppendItem(std::uint32_t id, const std::string& text, std::uint32_t flags) {
  InsertItem(GetItemCount(), id, text, flags);
}

void Menu::AppendSeparator() { InsertSeparator(GetItemCount()); }

void Menu::AppendPopup(const std::string& text, std::unique_ptr<Menu> popup) {
  InsertPopup(GetItemCount(), text, std::move(popup));
}

// A position outside 0..count means append. Separators drop their id and text whatever the caller
// passed, and MF_POPUP is stripped because no submenu is attached here; InsertPopup is the way to
// add one.
void Menu::InsertItem(int position, std::uint32_t id, const std::string& text,
                      std::uint32_t flags) {
  if (position < 0 || position > GetItemCount()) position = GetItemCount();
  MenuItem item;
  item.id = (flags & MF_SEPARATOR) ? 0 : id;
  item.text = (flags & MF_SEPARATOR) ? std::string() : text;
  item.flags = flags & ~(MF_POPUP | MF_BYPOSITION);
  items_.insert(items_.begin() + position, std::move(item));
}

void Menu::InsertSeparator(int position) { InsertItem(position, 0, {}, MF_SEPARATOR); }

void Menu::InsertPopup(int position, const std::string& text, std::unique_ptr<Menu> popup) {
  if (position < 0 || position > GetItemCount()) position = GetItemCount();
  MenuItem item;
  item.text = text;
  item.flags = MF_POPUP;
  // A null popup is replaced by an empty menu, so an entry flagged MF_POPUP here has a submenu
  // object behind it.
  item.popup = popup ? std::move(popup) : std::make_unique<Menu>();
  items_.insert(items_.begin() + position, std::move(item));
}

// Moves the submenu out before erasing the entry, so the caller becomes its owner. Null means a
// plain item or a bad position. DeleteItem, in contrast, destroys the submenu with its entry.
std::unique_ptr<Menu> Menu::RemoveItem(int position) {
  if (position < 0 || position >= GetItemCount()) return nullptr;
  std::unique_ptr<Menu> popup = std::move(items_[static_cast<std::size_t>(position)].popup);
  items_.erase(items_.begin() + position);
  return popup;
}

bool Menu::DeleteItem(int position) {
  if (position < 0 || position >= GetItemCount()) return false;
  items_.erase(items_.begin() + position);
  return true;
}

bool Menu::DeleteItemById(std::uint32_t id) {
  auto [menu, pos] = FindCommand(id);
  return menu && menu->DeleteItem(pos);
}

int Menu::FindItemPosition(std::uint32_t id, int start) const {
  for (int i = std::max(0, start); i < GetItemCount(); ++i) {
    if (GetItemId(i) == id) return i;
  }
  return -1;
}

// Returns the menu that directly holds the command and the position inside that menu, which may be
// a nested one. Popup entries are entered but never match by their own id, and separators are
// passed over. With duplicate ids the first in depth-first order wins. The pair is good only until
// that menu's items change.
std::pair<Menu*, int> Menu::FindCommand(std::uint32_t id) {
  for (int i = 0; i < GetItemCount(); ++i) {
    MenuItem& item = items_[static_cast<std::size_t>(i)];
    if (item.popup) {
      auto found = item.popup->FindCommand(id);
      if (found.first) return found;
    } else if (!item.IsSeparator() && item.id == id) {
      return {this, i};
    }
  }
  return {nullptr, -1};
}

// With MF_BYPOSITION only this menu's own entries are reachable; by id the whole tree is searched.
MenuItem* Menu::Locate(std::uint32_t id_or_position, std::uint32_t by) {
  if (by & MF_BYPOSITION) return GetItem(static_cast<int>(id_or_position));
  auto [menu, pos] = FindCommand(id_or_position);
  return menu ? menu->GetItem(pos) : nullptr;
}

bool Menu::EnableItem(std::uint32_t id_or_position, bool enable, std::uint32_t by) {
  MenuItem* item = Locate(id_or_position, by);
  if (!item) return false;
  // Disabling sets MF_GRAYED alone, but enabling must clear MF_DISABLED too, since an item may
  // have been inserted with either flag.
  item->flags = enable ? (item->flags & ~(MF_GRAYED | MF_DISABLED)) : (item->flags | MF_GRAYED);
  return true;
}

bool Menu::CheckItem(std::uint32_t id_or_position, bool check, std::uint32_t by) {
  MenuItem* item = Locate(id_or_position, by);
  if (!item) return false;
  item->flags = check ? (item->flags | MF_CHECKED) : (item->flags & ~(MF_CHECKED | MF_RADIOCHECK));
  return true;
}

// Works on positions in this menu, not on ids. With first 2, last 4 and check 3, entry 3 gets the
// radio mark while 2 and 4 lose theirs. A check outside a valid range still clears the whole
// group, but returns false.
bool Menu::CheckRadioItem(int first, int last, int check) {
  if (first < 0 || last >= GetItemCount() || first > last) return false;
  for (int i = first; i <= last; ++i) {
    MenuItem& item = items_[static_cast<std::size_t>(i)];
    if (i == check) {
      item.flags |= MF_CHECKED | MF_RADIOCHECK;
    } else {
      item.flags &= ~(MF_CHECKED | MF_RADIOCHECK);
    }
  }
  return check >= first && check <= last;
}

bool Menu::SetItemText(std::uint32_t id_or_position, const std::string& text, std::uint32_t by) {
  MenuItem* item = Locate(id_or_position, by);
  if (!item || item->IsSeparator()) return false;
  item->text = text;
  return true;
}

bool Menu::IsItemEnabled(std::uint32_t id) const {
  // FindCommand is not const because it hands out a mutable menu; the search itself changes
  // nothing, so the cast keeps this query const.
  auto [menu, pos] = const_cast<Menu*>(this)->FindCommand(id);
  return menu && menu->GetItem(pos)->IsEnabled();
}

bool Menu::IsItemChecked(std::uint32_t id) const {
  auto [menu, pos] = const_cast<Menu*>(this)->FindCommand(id);
  return menu && menu->GetItem(pos)->IsChecked();
}

// A negative value clears the default. An id is looked up in this menu only, not in submenus. An
// entry that isn't found returns false before the loop, leaving the former default in place.
bool Menu::SetDefaultItem(std::int64_t id_or_position, bool by_position) {
  int target = -1;
  if (id_or_position >= 0) {
    target = by_position ? static_cast<int>(id_or_position)
                         : FindItemPosition(static_cast<std::uint32_t>(id_or_position));
    if (!GetItem(target)) return false;
  }
  for (int i = 0; i < GetItemCount(); ++i) {
    MenuItem& item = items_[static_cast<std::size_t>(i)];
    if (i == target) {
      item.flags |= MF_DEFAULT;
    } else {
      item.flags &= ~MF_DEFAULT;
    }
  }
  return true;
}

std::int64_t Menu::GetDefaultItem() const {
  for (const auto& item : items_) {
    // A default entry that opens a submenu has no command to report, so it gives -1, the same as
    // no default at all.
    if (item.flags & MF_DEFAULT) return item.popup ? -1 : static_cast<std::int64_t>(item.id);
  }
  return -1;
}

std::string Menu::Dump(int indent) const {
  std::string out;
  for (const auto& item : items_) {
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    if (item.IsSeparator()) {
      out += "----\n";
      continue;
    }
    out += item.text;
    if (!item.popup) out += kt::Format(" [%u]", item.id);
    if (!item.IsEnabled()) out += " grayed";
    if (item.flags & MF_CHECKED) out += (item.flags & MF_RADIOCHECK) ? " radio" : " checked";
    if (item.flags & MF_DEFAULT) out += " default";
    out += "\n";
    if (item.popup) out += item.popup->Dump(indent + 1);
  }
  return out;
}

// ---- Merging ---------------------------------------------------------------------------------

MergeLabel ParseMergeLabel(const std::string& text) {
  // Only a number after the last tab counts as an order: "File\t10" splits into "File" and 10. If
  // the tail doesn't parse as a number, the text stays whole, tab included.
  auto tab = text.rfind('\t');
  if (tab == std::string::npos) return {text, std::nullopt};
  auto order = kt::ParseInt32(text.substr(tab + 1));
  if (!order) return {text, std::nullopt};
  return {text.substr(0, tab), *order};
}

// Empties part into bar, one front entry at a time. The inserted text keeps its order suffix,
// because later rounds and later merges read it back from bar.
void MergeMenuByOrder(Menu& bar, Menu& part) {
  while (part.GetItemCount() > 0) {
    std::string text = part.GetItemText(0);
    const MenuItem* source = part.GetItem(0);
    bool is_popup = source->IsPopup();
    std::uint32_t id = source->id;
    std::uint32_t flags = source->flags;
    // Removing the entry invalidates source, so its id, flags and kind have to be copied out
    // before this step.
    std::unique_ptr<Menu> popup = part.RemoveItem(0);
    auto order = ParseMergeLabel(text).order;
    int position = bar.GetItemCount();
    if (order) {
      // The entry goes behind the last one in bar whose order is not greater: with orders 10 and
      // 30 in bar, 20 lands at position 1, and a second 20 lands after the first. If no entry
      // qualifies it goes to the front; without an order of its own it goes to the end.
      position = 0;
      for (int i = 0; i < bar.GetItemCount(); ++i) {
        auto o = ParseMergeLabel(bar.GetItemText(i)).order;
        if (o && *o <= *order) position = i + 1;
      }
    }
    if (is_popup) {
      bar.InsertPopup(position, text, std::move(popup));
    } else {
      bar.InsertItem(position, id, text, flags);
    }
  }
}

// ---- Command user-interface update ---------------------------------------------------------

namespace {

// Applies an update to one entry of a menu.
class MenuCmdUI : public CmdUI {
 public:
  // Stores the menu and position instead of an item pointer. Each override looks the item up
  // again, so a handler that inserts or deletes entries leaves no dangling pointer here.
  MenuCmdUI(std::uint32_t id, Menu& m, int position) : CmdUI(id) {
    menu = &m;
    index = position;
  }
  void Enable(bool on) override {
    CmdUI::Enable(on);
    if (MenuItem* item = menu->GetItem(index)) {
      item->flags = on ? (item->flags & ~(MF_GRAYED | MF_DISABLED)) : (item->flags | MF_GRAYED);
    }
  }
  void SetCheck(int check) override {
    CmdUI::SetCheck(check);
    if (MenuItem* item = menu->GetItem(index); item && !item->IsPopup()) {
      // A plain check removes the radio mark, so an entry can change from one look to the other;
      // SetRadio sets both flags.
      item->flags = check ? (item->flags | MF_CHECKED) & ~MF_RADIOCHECK
                          : item->flags & ~(MF_CHECKED | MF_RADIOCHECK);
    }
  }
  void SetRadio(bool on) override {
    CmdUI::SetRadio(on);
    if (MenuItem* item = menu->GetItem(index); item && !item->IsPopup()) {
      item->flags = on ? (item->flags | MF_CHECKED | MF_RADIOCHECK)
                       : item->flags & ~(MF_CHECKED | MF_RADIOCHECK);
    }
  }
  void SetText(const std::string& text) override {
    CmdUI::SetText(text);
    if (MenuItem* item = menu->GetItem(index)) item->text = text;
  }
};

}  // namespace

// Asks the target about each entry of this menu level; submenus are not descended into. A handler
// may add or remove entries while being asked, so items are fetched anew and the count is read
// again after each update.
void UpdateMenuCommandUI(Menu& menu, CommandTarget& target, bool disable_without_handler) {
  int count = menu.GetItemCount();
  for (int i = 0; i < count; ++i) {
    const MenuItem* item = menu.GetItem(i);
    if (!item || item->IsSeparator()) continue;
    std::uint32_t id = item->id;
    bool popup = item->IsPopup();
    if (popup) {
      // A popup entry is updated on behalf of its submenu's first command. If that submenu is
      // empty or starts with a separator or another popup, the entry is left as it is.
      const MenuItem* first = item->popup->GetItem(0);
      if (!first || first->IsSeparator() || first->IsPopup()) continue;
      id = first->id;
    }
    MenuCmdUI ui(id, menu, i);
    // Popup entries and ids from 0xF000 up are not disabled merely because nobody handles them.
    ui.DoUpdate(target, disable_without_handler && !popup && id < 0xF000);
    int now = menu.GetItemCount();
    // Step back by the number of entries lost, so the loop continues with what moved up. If the
    // handler at i = 2 of 5 deletes its own entry, i becomes 1 and the next round visits the
    // former entry 3, now at 2.
    if (now < count) {
      i -= count - now;
      if (i < -1) i = -1;
      while (i + 1 < now && menu.GetItemId(i + 1) == id) ++i;
    }
    count = now;
  }
}

// With TPM_RETURNCMD the result is the chosen id, or 0 for none. Otherwise the choice is posted to
// the owner as WM_COMMAND and the result is 1, even when nothing was chosen.
std::uint32_t TrackPopupMenu(Menu& menu, std::uint32_t flags, int x, int y, Handle owner) {
  PopupRequest request{owner, x, y, flags};
  // The menu is on screen while the responder chooses; the focus stays where it was.
  PopupMenuWindow window(menu);
  const Handle focus = GetFocus();
  TakePopupMenuSidestep();
  if (window.Show(x, y, IsWindow(owner) ? owner : 0)) {
    request.window = window.GetHandle();
    if (flags & TPM_KT_MENUBAR) MarkMenuBarMenu(window.GetHandle());
    if (flags & TPM_KT_FIRSTHOT) {
      for (int i = 0; i < menu.GetItemCount(); ++i) {
        if (!menu.GetItem(i)->IsSeparator()) {
          window.SetHotItem(i);
          break;
        }
      }
    }
  }
  // The responder is asked even if the window could not be shown. It may also have closed the
  // window or moved the focus, hence the checks below.
  std::uint32_t choice = GetResponder().OnPopupMenu(menu, request);
  if (window.IsWindow()) window.DestroyWindow();
  if (focus != 0 && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  if (choice != 0) {
    // An answer counts only if it names an enabled command in this menu's tree; anything else is
    // treated as no choice.
    auto [m, pos] = menu.FindCommand(choice);
    if (!m || !m->GetItem(pos)->IsEnabled()) choice = 0;
  }
  if (flags & TPM_RETURNCMD) return choice;
  if (choice != 0 && owner != 0) PostMessage(owner, WM_COMMAND, choice, 0);
  return 1;
}

// ---- Menu handles ----------------------------------------------------------------------------

namespace {
struct MenuHandles {
  std::map<MenuHandle, Menu*> menus;
  MenuHandle next = 0x10000;
};
MenuHandles& Handles() {
  // Never freed, so handles can still be looked up and released while other static objects are
  // being destroyed.
  static auto* handles = new MenuHandles();
  return *handles;
}
}  // namespace

// Each call gives a fresh handle, even for a menu already registered, and 0 stands for no menu.
// The table keeps a bare pointer, so the handle must be released before the menu dies.
MenuHandle RegisterMenuHandle(Menu* menu) {
  if (menu == nullptr) return 0;
  MenuHandles& handles = Handles();
  const MenuHandle handle = handles.next++;
  handles.menus[handle] = menu;
  return handle;
}

Menu* MenuFromHandle(MenuHandle handle) {
  const auto& menus = Handles().menus;
  const auto found = menus.find(handle);
  return found == menus.end() ? nullptr : found->second;
}

void ReleaseMenuHandle(MenuHandle handle) { Handles().menus.erase(handle); }

// ---- Toolbars -------------------------------------------------------------------------------

ToolBarButton* ToolBar::Find(std::uint32_t id) {
  for (auto& b : buttons) {
    // Separators are passed over even if their id matches.
    if (b.id == id && !(b.style & TBSTYLE_SEP)) return &b;
  }
  return nullptr;
}

namespace {

class ToolBarCmdUI : public CmdUI {
 public:
  ToolBarCmdUI(std::uint32_t id, ToolBarButton& button) : CmdUI(id), button_(button) {}
  void Enable(bool on) override {
    CmdUI::Enable(on);
    button_.state = on ? (button_.state | TBSTATE_ENABLED) : (button_.state & ~TBSTATE_ENABLED);
  }
  void SetCheck(int check) override {
    CmdUI::SetCheck(check);
    button_.state = check ? (button_.state | TBSTATE_CHECKED) : (button_.state & ~TBSTATE_CHECKED);
  }
  // A toolbar button has no separate radio look, so a radio state is shown as checked.
  void SetRadio(bool on) override { SetCheck(on ? 1 : 0); }
  void SetText(const std::string&) override {}

 private:
  ToolBarButton& button_;
};

}  // namespace

void UpdateToolBarCommandUI(ToolBar& toolbar, CommandTarget& target, bool disable_without_handler) {
  for (auto& button : toolbar.buttons) {
    if (button.id == 0 || (button.style & TBSTYLE_SEP)) continue;
    ToolBarCmdUI ui(button.id, button);
    ui.DoUpdate(target, disable_without_handler);
  }
}

}  // namespace kt::ui
