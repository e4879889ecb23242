// The scroll bar control: its paint code (the same bar the lists, trees and edits draw) and the
// mouse on it.
#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "paint/paint.h"
#include "scrolling.h"

namespace kt::ui {

// Paints a scroll bar from the control's range, page and position, and turns mouse input on it
// into scroll messages for the parent. Each message is first offered to scrolling::Track, then a
// left press goes to scrolling::Press, and the rest falls to the base window. Both helpers report
// through the same `step` callback, which only notifies the parent and does not write `pos_`
// itself.
bool ScrollBar::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("ScrollBar", "", style | WS_CHILD, rect, parent, id);
}

std::string ScrollBar::DescribeState() const {
  return kt::Format("pos=%d range=%d..%d", pos_, min_, max_);
}

LResult ScrollBar::DefWindowProc(const Message& msg) {
  const bool vertical = (GetStyle() & SBS_VERT) != 0;
  const scrolling::Bar bar{
      GetClientRect(), vertical, {min_, max_, page_, pos_}, paint::IsEnabled(*this)};
  const auto step = [this, vertical](std::uint32_t code, int pos) {
    kt::ui::SendMessage(GetParentHandle(), vertical ? WM_VSCROLL : WM_HSCROLL,
                        MakeWParam(code, static_cast<std::uint32_t>(pos)), GetHandle());
  };
  // Track comes before the press test, so a button press that it takes does not also start a new
  // one through Press.
  if (scrolling::Track(*this, msg, bar, step)) return 0;
  if (msg.id == WM_LBUTTONDOWN) {
    scrolling::Press(*this, bar, {XOf(msg.lparam), YOf(msg.lparam)}, step);
    return 0;
  }
  return Window::DefWindowProc(msg);
}

void ScrollBar::PaintClient(Canvas& canvas) {
  paint::DrawScrollBar(canvas, GetClientRect(), (GetStyle() & SBS_VERT) != 0,
                       {min_, max_, page_, pos_}, paint::IsEnabled(*this));
}

}  // namespace kt::ui
