// Menus drawn: popup menus (check marks, radio bullets, disabled and default items, separators,
// submenu arrows, accelerator texts, the hot item) and the menu bar.
#include "kt/ui/menu.h"

#include <algorithm>

#include "kt/base/text.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {

constexpr int kCheckColumn = 28;
constexpr int kArrowColumn = 22;
constexpr int kAcceleratorGap = 32;

// The label and the accelerator text of an item ("&Open\tCtrl+O"); a merge position after the
// tab ("&Observers\t50") is not shown.
std::pair<std::string, std::string> SplitItemText(const std::string& text) {
  const auto tab = text.find('\t');
  if (tab == std::string::npos) return {text, {}};
  std::string accelerator = text.substr(tab + 1);
  if (kt::ParseInt32(accelerator)) accelerator.clear();
  return {text.substr(0, tab), accelerator};
}

Font ItemFont(const MenuItem& item) {
  return (item.flags & MF_DEFAULT) ? BoldFont() : GetGuiFont();
}

}  // namespace

PopupMenuWindow::~PopupMenuWindow() {
  if (Window* sub = Window::FromHandle(submenu_)) sub->DestroyWindow();
}

Size PopupMenuWindow::MeasureMenu(const Menu& menu) {
  int label = 0;
  int accelerator = 0;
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
  const int width = kCheckColumn + label + (accelerator > 0 ? kAcceleratorGap + accelerator : 0) +
                    kArrowColumn + 4;
  return {std::max(width, 120), height};
}

bool PopupMenuWindow::Show(int x, int y, Handle owner) {
  const Size size = MeasureMenu(*menu_);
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
  window->parent_menu_ = GetHandle();
  if (!window->Show(GetWindowRect().right - 3, item.top - 2, GetOwnerHandle())) return nullptr;
  submenu_ = window->GetHandle();
  return window;
}

PopupMenuWindow* PopupMenuWindow::Root() {
  PopupMenuWindow* at = this;
  for (int depth = 0; depth < 32; ++depth) {
    auto* up = dynamic_cast<PopupMenuWindow*>(Window::FromHandle(at->parent_menu_));
    if (up == nullptr) break;
    at = up;
  }
  return at;
}

bool PopupMenuWindow::Choose(int index) {
  const MenuItem* item = menu_->GetItem(index);
  if (item == nullptr || item->IsSeparator() || item->IsPopup() || !item->IsEnabled()) {
    return false;
  }
  PopupMenuWindow* root = Root();
  root->choice_ = item->id;
  root->done_ = true;
  return true;
}

void PopupMenuWindow::Dismiss() {
  PopupMenuWindow* root = Root();
  root->choice_ = 0;
  root->done_ = true;
}

void PopupMenuWindow::MoveHot(int step) {
  const int count = menu_->GetItemCount();
  int at = hot_;
  for (int i = 0; i < count; ++i) {
    at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    if (!menu_->GetItem(at)->IsSeparator()) {
      SetHotItem(at);
      return;
    }
  }
}

// With the mouse captured, the message is for the deepest open menu under the pointer.
bool PopupMenuWindow::HandleMouse(const Message& msg) {
  const Point screen = ClientToScreen(Point{XOf(msg.lparam), YOf(msg.lparam)});
  std::vector<PopupMenuWindow*> chain;
  for (PopupMenuWindow* at = this; at != nullptr && chain.size() < 32; at = at->GetOpenSubMenu()) {
    chain.push_back(at);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    PopupMenuWindow* menu = *it;
    if (!menu->GetWindowRect().Contains(screen)) continue;
    const int hit = menu->HitTest(menu->ScreenToClient(screen));
    if (hit < 0 || menu->menu_->GetItem(hit)->IsSeparator()) return true;
    if (msg.id == WM_MOUSEMOVE) {
      menu->SetHotItem(hit);
      if (menu->menu_->GetItem(hit)->IsPopup()) {
        if (menu->submenu_ == 0 || menu->hot_ != hit) menu->OpenSubMenu(hit);
      } else if (Window* sub = Window::FromHandle(menu->submenu_)) {
        sub->DestroyWindow();
        menu->submenu_ = 0;
      }
    } else if (msg.id == WM_LBUTTONUP || msg.id == WM_RBUTTONUP) {
      menu->Choose(hit);
    }
    return true;
  }
  // Outside every menu: a press dismisses them.
  if (msg.id == WM_LBUTTONDOWN || msg.id == WM_RBUTTONDOWN || msg.id == WM_MBUTTONDOWN) Dismiss();
  return true;
}

LResult PopupMenuWindow::DefWindowProc(const Message& msg) {
  const bool captured = GetCapture() == GetHandle();
  switch (msg.id) {
    case WM_MOUSEMOVE:
      if (captured) {
        HandleMouse(msg);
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
      if (captured) HandleMouse(msg);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (captured) {
        HandleMouse(msg);
      } else {
        Choose(HitTest({XOf(msg.lparam), YOf(msg.lparam)}));
      }
      return 0;
    case WM_KEYDOWN: {
      // Keys act on the deepest open sub-menu.
      PopupMenuWindow* menu = this;
      while (PopupMenuWindow* sub = menu->GetOpenSubMenu()) menu = sub;
      switch (msg.wparam) {
        case VK_ESCAPE:
          Dismiss();
          break;
        case VK_UP:
          menu->MoveHot(-1);
          break;
        case VK_DOWN:
          menu->MoveHot(1);
          break;
        case VK_RIGHT:
          if (menu->hot_ >= 0 && menu->menu_->GetItem(menu->hot_)->IsPopup()) {
            if (PopupMenuWindow* sub = menu->OpenSubMenu(menu->hot_)) sub->MoveHot(1);
          }
          break;
        case VK_LEFT:
          if (auto* up = dynamic_cast<PopupMenuWindow*>(Window::FromHandle(menu->parent_menu_))) {
            menu->DestroyWindow();
            up->submenu_ = 0;
          }
          break;
        case VK_RETURN:
          if (menu->hot_ >= 0) {
            if (menu->menu_->GetItem(menu->hot_)->IsPopup()) {
              if (PopupMenuWindow* sub = menu->OpenSubMenu(menu->hot_)) sub->MoveHot(1);
            } else {
              menu->Choose(menu->hot_);
            }
          }
          break;
        default:
          break;
      }
      return 0;
    }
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
      canvas.FillRect({r.left, r.top, r.right, r.bottom - 1}, GetSysColor(COLOR_MENUHILIGHT));
    }
    Rect label = r;
    DrawText(canvas, SplitItemText(item.text).first, label, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
             item.IsEnabled() ? GetSysColor(COLOR_MENUTEXT) : GetSysColor(COLOR_GRAYTEXT));
  }
}

}  // namespace kt::ui
