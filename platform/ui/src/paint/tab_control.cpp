// The tab control: the strip of tabs along the top (each as wide as its text), the selected
// tab raised and joined to the panel below, the panel's frame, the focus mark on the selected
// tab; a click on a tab selects it as a user would.
#include <algorithm>
#include <vector>

#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {
int StripHeight() { return paint::ItemHeight() + 6; }
}  // namespace

Rect TabCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  int x = 2;
  for (int i = 0; i < GetItemCount(); ++i) {
    const int w = MeasureText(GetItemText(i)).cx + 16;
    if (i == index) return {x, 2, x + w, StripHeight()};
    x += w;
  }
  return {};
}

Rect TabCtrl::GetDisplayRect() const {
  const Rect c = GetClientRect();
  return {c.left + 4, c.top + StripHeight() + 4, c.right - 4, c.bottom - 4};
}

LResult TabCtrl::DefWindowProc(const Message& msg) {
  if (msg.id == WM_LBUTTONDOWN) {
    const Point p{XOf(msg.lparam), YOf(msg.lparam)};
    for (int i = 0; i < GetItemCount(); ++i) {
      if (GetItemRect(i).Contains(p)) {
        SetFocus();
        UserSelect(i);
        return 0;
      }
    }
    return 0;
  }
  if (msg.id == WM_KEYDOWN && GetItemCount() > 0) {
    // The focused tabs: Left and Right choose the tab beside the current one, Home and End the
    // first and the last.
    const int last = GetItemCount() - 1;
    switch (msg.wparam) {
      case VK_LEFT:
        UserSelect(std::max(0, cur_ - 1));
        return 0;
      case VK_RIGHT:
        UserSelect(std::min(last, cur_ + 1));
        return 0;
      case VK_HOME:
        UserSelect(0);
        return 0;
      case VK_END:
        UserSelect(last);
        return 0;
      default:
        break;
    }
  }
  return Window::DefWindowProc(msg);
}

void TabCtrl::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const bool enabled = paint::IsEnabled(*this);
  const int strip = StripHeight();
  const Rect panel{client.left, client.top + strip, client.right, client.bottom};
  canvas.FillRect(panel, GetSysColor(COLOR_WINDOW));
  FrameRect(canvas, panel, Rgb(217, 217, 217));
  const ColorRef text_color = paint::TextColor(enabled);
  std::vector<Rect> tabs;
  int x = 2;
  for (int i = 0; i < GetItemCount(); ++i) {
    const int w = MeasureText(GetItemText(i), GetGuiFont(), DT_SINGLELINE | DT_CENTER).cx + 16;
    tabs.push_back({x, 2, x + w, strip});
    x += w;
  }
  for (int i = 0; i < GetItemCount(); ++i) {
    if (i == GetCurSel()) continue;
    const Rect tab = tabs[static_cast<std::size_t>(i)];
    const Rect face{tab.left, tab.top + 2, tab.right, strip};
    canvas.FillRect(face, paint::IsHot(*this) ? paint::kButtonHotFace : Rgb(240, 240, 240));
    FrameRect(canvas, {face.left, face.top, face.right + 1, face.bottom + 1}, Rgb(217, 217, 217));
    Rect text = face;
    DrawText(canvas, GetItemText(i), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER, text_color);
  }
  if (GetCurSel() >= 0 && GetCurSel() < GetItemCount()) {
    const Rect tab = tabs[static_cast<std::size_t>(GetCurSel())];
    const Rect face{tab.left - 2, tab.top, tab.right + 2, strip + 1};
    canvas.FillRect(face, GetSysColor(COLOR_WINDOW));
    FrameRect(canvas, {face.left, face.top, face.right, face.bottom}, Rgb(217, 217, 217));
    canvas.FillRect({face.left + 1, strip - 1, face.right - 1, strip + 1},
                    GetSysColor(COLOR_WINDOW));
    Rect text = face;
    DrawText(canvas, GetItemText(GetCurSel()), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
             text_color);
    if (paint::HasFocus(*this) && enabled) {
      DrawFocusRect(canvas, {face.left + 3, face.top + 3, face.right - 3, face.bottom - 3});
    }
  }
}

}  // namespace kt::ui
