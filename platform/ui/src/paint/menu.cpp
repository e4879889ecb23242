// Menus drawn: popup menus (check marks, radio bullets, disabled and default items, separators,
// submenu arrows, accelerator texts, the hot item) and the menu bar.
#include "kt/ui/menu.h"

#include <algorithm>
#include <map>
#include <vector>

#include "internal.h"
#include "kt/base/text.h"
#include "kt/ui/draw.h"
#include "kt/ui/input.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {

// MeasureMenu and PaintClient must use the same columns: the label starts at kCheckColumn and the
// accelerator ends before kArrowColumn. The gap counts in the measuring alone.
constexpr int kCheckColumn = 28;
constexpr int kArrowColumn = 22;
constexpr int kAcceleratorGap = 32;

// The label and the accelerator text of an item ("&Open\tCtrl+O"); a merge position after the
// last tab ("&Observers\t50", "&One View\tCtrl+1\t10") is not shown.
std::pair<std::string, std::string> SplitItemText(const std::string& text) {
  const auto tab = text.find('\t');
  if (tab == std::string::npos) return {text, {}};
  std::string accelerator = text.substr(tab + 1);
  const auto last = accelerator.rfind('\t');
  // "Ctrl+1\t10" loses its last part here and becomes "Ctrl+1". For "50" there is no second tab,
  // so the test further down clears it; an accelerator text that is a bare number is thus not
  // shown.
  if (last != std::string::npos && kt::ParseInt32(accelerator.substr(last + 1))) {
    accelerator.erase(last);
  }
  if (kt::ParseInt32(accelerator)) accelerator.clear();
  return {text.substr(0, tab), accelerator};
}

Font ItemFont(const MenuItem& item) {
  return (item.flags & MF_DEFAULT) ? BoldFont() : GetGuiFont();
}

}  // namespace

namespace {

// What a user did with a popup menu (by window): the menu whose item opened it, and, for the
// first menu of a chain, whether it is done and the command chosen.
struct PopupRun {
  // Set by OpenSubMenu for a sub-menu; 0 in the first menu of a chain, which is where RootMenu
  // stops.
  Handle parent_menu = 0;
  bool done = false;
  std::uint32_t choice = 0;
  bool from_menu_bar = false;
};
// The way the last menu bar's menu was left by the keys (TakePopupMenuSidestep).
int g_sidestep = 0;
// Made on first use and not freed, so a menu destroyed while the program ends still finds the map.
// Entries come into being through operator[] and go at WM_DESTROY.
std::map<Handle, PopupRun>& PopupRuns() {
  static auto* runs = new std::map<Handle, PopupRun>();
  return *runs;
}

PopupMenuWindow* AsPopup(Handle handle) {
  return dynamic_cast<PopupMenuWindow*>(Window::FromHandle(handle));
}

// The first menu of the chain of sub-menus that `menu` belongs to.
Handle RootMenu(Handle menu) {
  Handle at = menu;
  // Follows the parent links: from C opened by B opened by A it goes C, B, A and stops, as A has
  // no popup parent. A menu without an entry is its own root. The limit of 32 ends the walk should
  // the links ever form a ring.
  for (int depth = 0; depth < 32; ++depth) {
    const auto found = PopupRuns().find(at);
    if (found == PopupRuns().end() || AsPopup(found->second.parent_menu) == nullptr) break;
    at = found->second.parent_menu;
  }
  return at;
}

// Chooses an item of the menu as a user would (an enabled command item; false otherwise).
bool ChooseItem(const PopupMenuWindow& menu, int index) {
  const MenuItem* item = menu.GetMenu().GetItem(index);
  if (item == nullptr || item->IsSeparator() || item->IsPopup() || !item->IsEnabled()) {
    return false;
  }
  // The choice goes into the root's entry, where IsPopupMenuDone and GetPopupMenuChoice look for
  // it from any menu of the chain. No window is closed here.
  PopupRun& root = PopupRuns()[RootMenu(menu.GetHandle())];
  root.choice = item->id;
  root.done = true;
  return true;
}

// Moves the hot item of the menu one command or sub-menu item up or down (wrapping).
void MoveHot(PopupMenuWindow& menu, int step) {
  const int count = menu.GetMenu().GetItemCount();
  int at = menu.GetHotItem();
  for (int i = 0; i < count; ++i) {
    // Adding count keeps the remainder from going negative: from item 0 of 5, up gives (0 - 1 + 5)
    // % 5 = 4. With no hot item, down starts at the first and up at the last. Disabled items can
    // become hot; a menu of nothing but separators is left unchanged after count steps.
    at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    if (!menu.GetMenu().GetItem(at)->IsSeparator()) {
      menu.SetHotItem(at);
      return;
    }
  }
}

// The underlined letter of an item's label ("E&xport Video..." -> 'X'), 0 for none ("&&" is a
// plain '&').
std::uint32_t MenuItemMnemonic(const std::string& text) {
  return MnemonicKey(SplitItemText(text).first);
}

void CloseSubMenu(PopupMenuWindow& menu) {
  if (PopupMenuWindow* sub = menu.GetOpenSubMenu()) sub->DestroyWindow();
}

// With the mouse captured by the first menu, a mouse message is for the deepest open menu under
// the pointer; a press outside every menu dismisses them.
void HandleCapturedMouse(PopupMenuWindow& first, const Message& msg) {
  // Captured messages carry the first menu's client coordinates, so the point goes through screen
  // coordinates to be tested against the other menus.
  const Point screen = first.ClientToScreen(Point{XOf(msg.lparam), YOf(msg.lparam)});
  std::vector<PopupMenuWindow*> chain;
  for (PopupMenuWindow* at = &first; at != nullptr && chain.size() < 32;
       at = at->GetOpenSubMenu()) {
    chain.push_back(at);
  }
  // Deepest first, since a sub-menu overlaps its parent by a few pixels and must win there.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    PopupMenuWindow& menu = **it;
    if (!menu.GetWindowRect().Contains(screen)) continue;
    const int hit = menu.HitTest(menu.ScreenToClient(screen));
    // A hit on the border or a separator ends here, so it does not count as a press outside.
    if (hit < 0 || menu.GetMenu().GetItem(hit)->IsSeparator()) return;
    if (msg.id == WM_MOUSEMOVE) {
      // Read before SetHotItem changes it. Moving within the same item keeps its sub-menu open;
      // coming from another item replaces the sub-menu that item had opened.
      const bool was_hot = menu.GetHotItem() == hit;
      menu.SetHotItem(hit);
      if (menu.GetMenu().GetItem(hit)->IsPopup()) {
        if (menu.GetOpenSubMenu() == nullptr || !was_hot) menu.OpenSubMenu(hit);
      } else {
        CloseSubMenu(menu);
      }
    } else if (menu.GetMenu().GetItem(hit)->IsPopup()) {
      // A click on a sub-menu's item opens the sub-menu (it chooses nothing).
      if (msg.id != WM_MOUSEMOVE &&
          (menu.GetOpenSubMenu() == nullptr || menu.GetHotItem() != hit)) {
        // The press opens the sub-menu and makes the item hot, so the release that follows finds
        // both done and does not open it again.
        menu.OpenSubMenu(hit);
      }
    } else if (msg.id == WM_LBUTTONUP || msg.id == WM_RBUTTONUP) {
      ChooseItem(menu, hit);
    }
    return;
  }
  // A release outside is not in the list, so letting go of the button that opened the menu does
  // not close it.
  if (msg.id == WM_LBUTTONDOWN || msg.id == WM_RBUTTONDOWN || msg.id == WM_MBUTTONDOWN ||
      msg.id == WM_LBUTTONDBLCLK || msg.id == WM_RBUTTONDBLCLK) {
    DismissPopupMenu(first.GetHandle());
  }
}

}  // namespace

bool IsPopupMenuDone(Handle popup_menu) {
  const auto found = PopupRuns().find(RootMenu(popup_menu));
  return found != PopupRuns().end() && found->second.done;
}

// 0 stands for dismissed, not done yet or no entry. WM_DESTROY erases the entry, so the choice has
// to be read before the first menu's window is destroyed.
std::uint32_t GetPopupMenuChoice(Handle popup_menu) {
  const auto found = PopupRuns().find(RootMenu(popup_menu));
  return found != PopupRuns().end() ? found->second.choice : 0;
}

// Any menu of the chain may be passed; the whole chain is marked done. The entry is created here
// if the first menu has none yet, as Show makes none.
void DismissPopupMenu(Handle popup_menu) {
  PopupRun& root = PopupRuns()[RootMenu(popup_menu)];
  root.choice = 0;
  root.done = true;
}

// Reading clears the value, so one key press moves the menu bar once: 1 for the next menu, -1 for
// the previous, 0 for none.
int TakePopupMenuSidestep() {
  const int sidestep = g_sidestep;
  g_sidestep = 0;
  return sidestep;
}

// Expects the first menu's handle once its window exists, as the entry is found by that handle and
// lives until WM_DESTROY.
void MarkMenuBarMenu(Handle popup_menu) { PopupRuns()[popup_menu].from_menu_bar = true; }

PopupMenuWindow::~PopupMenuWindow() {
  if (Window* sub = Window::FromHandle(submenu_)) sub->DestroyWindow();
}

Size PopupMenuWindow::MeasureMenu(const Menu& menu) {
  int label = 0;
  int accelerator = 0;
  // 2 pixels above and 2 below the items; GetItemRect starts at the same 2.
  int height = 4;
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    const MenuItem& item = *menu.GetItem(i);
    if (item.IsSeparator()) {
      height += kMenuSeparatorHeight;
      continue;
    }
    height += kMenuItemHeight;
    const auto [text, keys] = SplitItemText(item.text);
    label = std::max(label, MeasureText(text, ItemFont(item)).cx);
    if (!keys.empty()) accelerator = std::max(accelerator, MeasureText(keys).cx);
  }
  // A label of 90 and an accelerator of 40 give 28 + 90 + 32 + 40 + 22 + 4 = 216; without the
  // accelerator it is 144.
  const int width = kCheckColumn + label + (accelerator > 0 ? kAcceleratorGap + accelerator : 0) +
                    kArrowColumn + 4;
  return {std::max(width, 120), height};
}

bool PopupMenuWindow::Show(int x, int y, Handle owner) {
  const Size size = MeasureMenu(*menu_);
  const Size screen = GetScreenSize();
  // Turned over to end at the given point when it would run off the screen and there is room: y =
  // 700 with a height of 200 on a screen of 768 becomes 500. With no room on either side the point
  // is kept.
  if (y + size.cy > screen.cy && y - size.cy >= 0) y -= size.cy;
  if (x + size.cx > screen.cx && x - size.cx >= 0) x -= size.cx;
  return Create("#32768", "", WS_POPUP | WS_VISIBLE | WS_BORDER,
                Rect::FromSize(x, y, size.cx, size.cy), owner);
}

Rect PopupMenuWindow::GetItemRect(int index) const {
  int y = 2;
  const int width = GetClientRect().Width();
  for (int i = 0; i < menu_->GetItemCount(); ++i) {
    const int h = menu_->GetItem(i)->IsSeparator() ? kMenuSeparatorHeight : kMenuItemHeight;
    if (i == index) return {2, y, width - 2, y + h};
    y += h;
  }
  return {};
}

// Separators are hits as well, so callers test for them; -1 means no item is at the point.
int PopupMenuWindow::HitTest(Point p) const {
  for (int i = 0; i < menu_->GetItemCount(); ++i) {
    if (GetItemRect(i).Contains(p)) return i;
  }
  return -1;
}

void PopupMenuWindow::SetHotItem(int index) {
  if (hot_ == index) return;
  hot_ = index;
  Invalidate();
}

PopupMenuWindow* PopupMenuWindow::GetOpenSubMenu() const {
  return dynamic_cast<PopupMenuWindow*>(Window::FromHandle(submenu_));
}

PopupMenuWindow* PopupMenuWindow::OpenSubMenu(int index) {
  if (Window* old = Window::FromHandle(submenu_)) old->DestroyWindow();
  submenu_ = 0;
  const Menu* sub = menu_->GetSubMenu(index);
  if (sub == nullptr || !IsWindow()) return nullptr;
  SetHotItem(index);
  const Rect item = ClientToScreen(GetItemRect(index));
  auto* window = new PopupMenuWindow(*sub);
  window->SetAutoDelete(true);
  // Beside the menu, on the side where the screen has room; its top at the item's, moved up
  // where it would run off the screen's bottom.
  const Size size = MeasureMenu(*sub);
  const Size screen = GetScreenSize();
  const Rect parent = GetWindowRect();
  int x = parent.right - 3;
  // With a parent from 700 to 900, a sub-menu 200 wide and a screen of 1024, x = 897 would end at
  // 1097, so it opens on the left at 700 + 3 - 200 = 503.
  if (x + size.cx > screen.cx) x = std::max(0, parent.left + 3 - size.cx);
  // The outer max wins for a menu taller than the screen, which then starts at 0 and shows its
  // first items.
  const int y = std::max(0, std::min(item.top - 2, screen.cy - size.cy));
  if (!window->Create("#32768", "", WS_POPUP | WS_VISIBLE | WS_BORDER,
                      Rect::FromSize(x, y, size.cx, size.cy), GetOwnerHandle())) {
    return nullptr;
  }
  submenu_ = window->GetHandle();
  // The new window takes over this menu's owner, so this entry is the link that leads from the
  // sub-menu back to its parent. Without it a choice made there would not reach the root.
  PopupRuns()[submenu_].parent_menu = GetHandle();
  return window;
}

LResult PopupMenuWindow::DefWindowProc(const Message& msg) {
  // With the capture the mouse messages come to the first menu, which passes them down the chain;
  // without it each menu handles its own.
  const bool captured = GetCapture() == GetHandle();
  switch (msg.id) {
    case WM_MOUSEMOVE:
      if (captured) {
        HandleCapturedMouse(*this, msg);
        return 0;
      }
      {
        const int hit = HitTest({XOf(msg.lparam), YOf(msg.lparam)});
        if (hit >= 0 && !menu_->GetItem(hit)->IsSeparator()) {
          SetHotItem(hit);
          if (menu_->GetItem(hit)->IsPopup()) OpenSubMenu(hit);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      if (captured) HandleCapturedMouse(*this, msg);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (captured) {
        HandleCapturedMouse(*this, msg);
      } else {
        ChooseItem(*this, HitTest({XOf(msg.lparam), YOf(msg.lparam)}));
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Keys act on the deepest open sub-menu.
      PopupMenuWindow* menu = this;
      while (PopupMenuWindow* sub = menu->GetOpenSubMenu()) menu = sub;
      const int hot = menu->GetHotItem();
      const bool on_sub_menu = hot >= 0 && menu->GetMenu().GetItem(hot)->IsPopup();
      switch (msg.wparam) {
        case VK_ESCAPE:
          DismissPopupMenu(GetHandle());
          break;
        case VK_UP:
          MoveHot(*menu, -1);
          break;
        case VK_DOWN:
          MoveHot(*menu, 1);
          break;
        case VK_RIGHT:
          if (on_sub_menu) {
            if (PopupMenuWindow* sub = menu->OpenSubMenu(hot)) MoveHot(*sub, 1);
          } else if (PopupRuns()[RootMenu(GetHandle())].from_menu_bar) {
            // The menu bar's next menu.
            g_sidestep = 1;
            DismissPopupMenu(GetHandle());
          }
          break;
        case VK_LEFT:
          if (PopupMenuWindow* up = AsPopup(PopupRuns()[menu->GetHandle()].parent_menu)) {
            CloseSubMenu(*up);
          } else if (PopupRuns()[menu->GetHandle()].from_menu_bar) {
            // Set before the dismissal, so that it is in place when the menu is seen as done.
            g_sidestep = -1;
            DismissPopupMenu(GetHandle());
          }
          break;
        case VK_RETURN:
          if (on_sub_menu) {
            if (PopupMenuWindow* sub = menu->OpenSubMenu(hot)) MoveHot(*sub, 1);
          } else if (hot >= 0) {
            ChooseItem(*menu, hot);
          }
          break;
        default: {
          // An underlined letter (with or without Alt): the one item that has it is chosen (a
          // sub-menu's item opens it); with several, the next of them becomes the hot item.
          const auto key = static_cast<std::uint32_t>(msg.wparam);
          // The key codes of letters and digits equal their upper-case ASCII values, which is the
          // form MenuItemMnemonic gives.
          if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) break;
          const Menu& items = menu->GetMenu();
          std::vector<int> matches;
          for (int i = 0; i < items.GetItemCount(); ++i) {
            const MenuItem& item = *items.GetItem(i);
            // Disabled items match as well; ChooseItem then refuses one, and the menu stays open.
            if (!item.IsSeparator() && MenuItemMnemonic(item.text) == key) matches.push_back(i);
          }
          if (matches.empty()) break;
          if (matches.size() == 1) {
            const int only = matches.front();
            if (items.GetItem(only)->IsPopup()) {
              if (PopupMenuWindow* sub = menu->OpenSubMenu(only)) MoveHot(*sub, 1);
            } else {
              menu->SetHotItem(only);
              ChooseItem(*menu, only);
            }
            break;
          }
          // With matches 1, 4 and 6, a hot item of 4 moves to 6, and 6 wraps round to 1.
          const auto next =
              std::find_if(matches.begin(), matches.end(), [hot](int i) { return i > hot; });
          menu->SetHotItem(next != matches.end() ? *next : matches.front());
          break;
        }
      }
      return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      // The text of a key the menu took (its letter) is no one's.
      return 0;
    case WM_DESTROY:
      PopupRuns().erase(GetHandle());
      return Window::DefWindowProc(msg);
    default:
      return Window::DefWindowProc(msg);
  }
}

void PopupMenuWindow::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, GetSysColor(COLOR_MENU));
  FrameRect(canvas, client, Rgb(151, 151, 151));
  const int width = client.Width();
  int accelerator_left = width;
  int label_width = 0;
  for (int i = 0; i < menu_->GetItemCount(); ++i) {
    const auto [text, keys] = SplitItemText(menu_->GetItem(i)->text);
    if (!keys.empty()) {
      // The accelerators share one left edge, set by the widest: in a width of 216 with a text of
      // 40 it is 216 - 22 - 40 = 154, and the labels end at 146.
      accelerator_left = std::min(accelerator_left, width - kArrowColumn - MeasureText(keys).cx);
    }
    label_width = std::max(label_width, MeasureText(text).cx);
  }
  for (int i = 0; i < menu_->GetItemCount(); ++i) {
    const MenuItem& item = *menu_->GetItem(i);
    const Rect r = GetItemRect(i);
    if (item.IsSeparator()) {
      const int y = r.top + r.Height() / 2;
      canvas.FillRect({kCheckColumn, y, r.right - 2, y + 1}, Rgb(215, 215, 215));
      continue;
    }
    const bool enabled = item.IsEnabled();
    const bool hot = i == hot_ || (i == hot_ && submenu_ != 0);
    if (hot) {
      canvas.FillRect(r, GetSysColor(COLOR_MENUHILIGHT));
      FrameRect(canvas, r, Rgb(153, 204, 255));
    }
    const ColorRef color = enabled ? GetSysColor(COLOR_MENUTEXT) : GetSysColor(COLOR_GRAYTEXT);
    if (item.IsChecked()) {
      const Rect mark{r.left + 6, r.top + 4, r.left + 20, r.top + 18};
      if (item.flags & MF_RADIOCHECK) {
        FillEllipse(canvas, {mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4}, color);
      } else {
        DrawCheckMark(canvas, mark, color);
      }
    }
    const auto [text, keys] = SplitItemText(item.text);
    Rect label{kCheckColumn, r.top, accelerator_left - 8, r.bottom};
    DrawText(canvas, text, label, DT_SINGLELINE | DT_VCENTER, color, ItemFont(item));
    if (!keys.empty()) {
      Rect accel{accelerator_left, r.top, r.right - kArrowColumn + 2, r.bottom};
      DrawText(canvas, keys, accel, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, color);
    }
    if (item.IsPopup()) {
      DrawArrow(canvas, {r.right - kArrowColumn, r.top, r.right - 4, r.bottom}, Arrow::kRight,
                color);
    }
  }
  (void)label_width;
}

Rect MenuBarCtrl::GetItemRect(int index) const {
  if (menu_ == nullptr || index < 0 || index >= menu_->GetItemCount()) return {};
  int x = 0;
  for (int i = 0; i < menu_->GetItemCount(); ++i) {
    // 16 is the padding, 8 on each side of the centred text: labels of 30 and 40 give items from 0
    // to 46 and from 46 to 102.
    const int w = MeasureText(SplitItemText(menu_->GetItem(i)->text).first).cx + 16;
    if (i == index) return {x, 0, x + w, GetClientRect().Height()};
    x += w;
  }
  return {};
}

void MenuBarCtrl::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, GetSysColor(COLOR_MENUBAR));
  canvas.FillRect({client.left, client.bottom - 1, client.right, client.bottom},
                  Rgb(223, 223, 223));
  if (menu_ == nullptr) return;
  for (int i = 0; i < menu_->GetItemCount(); ++i) {
    const MenuItem& item = *menu_->GetItem(i);
    const Rect r = GetItemRect(i);
    if (i == hot_) {
      // Stops a pixel short so that the line along the bar's bottom stays visible.
      canvas.FillRect({r.left, r.top, r.right, r.bottom - 1}, GetSysColor(COLOR_MENUHILIGHT));
    }
    Rect label = r;
    DrawText(canvas, SplitItemText(item.text).first, label, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
             item.IsEnabled() ? GetSysColor(COLOR_MENUTEXT) : GetSysColor(COLOR_GRAYTEXT));
  }
}

}  // namespace kt::ui
