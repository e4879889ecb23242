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
  if (!window->Show(GetWindowRect().right - 3, item.top - 2, GetOwnerHandle())) return nullptr;
  submenu_ = window->GetHandle();
  return window;
}

LResult PopupMenuWindow::DefWindowProc(const Message& msg) {
  if (msg.id == WM_MOUSEMOVE) {
    const int hit = HitTest({XOf(msg.lparam), YOf(msg.lparam)});
    if (hit >= 0 && !menu_->GetItem(hit)->IsSeparator()) {
      SetHotItem(hit);
      if (menu_->GetItem(hit)->IsPopup()) OpenSubMenu(hit);
    }
    return 0;
  }
  return Window::DefWindowProc(msg);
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
