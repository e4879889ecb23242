// The tooltip: a tool's text on the info background with a thin frame, shown beside a point.
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

// `at` is in client coordinates of the tool's own window. Each refusal comes before the first
// change, so a false return leaves text, place and shown_ as they were.
bool ToolTipCtrl::ShowTip(std::uint32_t id, Point at) {
  auto found = tools_.find(id);
  if (!IsWindow() || !active_ || found == tools_.end()) return false;
  const Window* tool_window = Window::FromHandle(found->second.window);
  if (tool_window == nullptr) return false;
  const std::string text = found->second.text;
  const Size size = MeasureText(text, GetGuiFont(), DT_NOPREFIX);
  SetWindowText(text);
  const Point screen = tool_window->ClientToScreen(at);
  // The extra 10 and 6 pixels cover the insets in PaintClient: a text 80 wide gets a window of 90,
  // with 5 left free before it and 4 after.
  MoveWindow(Rect::FromSize(screen.x, screen.y + kOffsetBelowPointer, size.cx + 10, size.cy + 6));
  ShowWindow(SW_SHOWNOACTIVATE);
  shown_ = id;
  Invalidate();
  return true;
}

void ToolTipCtrl::HideTip() {
  shown_ = 0;
  if (IsWindow() && IsWindowVisible()) ShowWindow(SW_HIDE);
}

void ToolTipCtrl::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  canvas.FillRect(client, GetSysColor(COLOR_INFOBK));
  FrameRect(canvas, client, Rgb(118, 118, 118));
  Rect text{client.left + 5, client.top + 3, client.right - 4, client.bottom - 2};
  DrawText(canvas, GetWindowText(), text, DT_NOPREFIX, GetSysColor(COLOR_INFOTEXT));
}

}  // namespace kt::ui
