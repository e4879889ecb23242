// The scroll bar control and its paint code (the same bar the lists, trees and edits draw).
#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

bool ScrollBar::Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id) {
  return Window::Create("ScrollBar", "", style | WS_CHILD, rect, parent, id);
}

std::string ScrollBar::DescribeState() const {
  return kt::Format("pos=%d range=%d..%d", pos_, min_, max_);
}

void ScrollBar::PaintClient(Canvas& canvas) {
  paint::DrawScrollBar(canvas, GetClientRect(), (GetStyle() & SBS_VERT) != 0,
                       {min_, max_, page_, pos_}, paint::IsEnabled(*this));
}

}  // namespace kt::ui
