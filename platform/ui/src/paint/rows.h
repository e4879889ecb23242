// What the lists, the tree and the combo box's open list share: the rows' area inside an
// optional frame, the scroll bar beside the rows when they do not fit, the rows that show in
// the part being painted, and the row the caret keys move to.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kt/ui/canvas.h"
#include "kt/ui/window.h"
#include "scrolling.h"

namespace kt::ui::paint {

// A border (WS_BORDER or WS_EX_CLIENTEDGE): the control draws the field's frame.
bool HasFrame(const Window& control);
// The client area, inside the frame when the control has one.
Rect InsideFrame(const Window& control);
// Draws the field's frame when the control has one (paint::DrawField); returns the area inside.
Rect DrawFrameIfAny(Canvas& canvas, const Window& control, bool enabled);

// The vertical bar at the right of `rows_area` over `count` rows of which `visible` show from
// row `top`; none while the rows fit or the area is too narrow for it (`width`: the width that
// is checked, the area's own when 0).
std::optional<scrolling::Bar> RowsBar(const Rect& rows_area, int count, int visible, int top,
                                      bool enabled, int width = 0);
// Draws the bar (if any) and takes its width off the right of `rows_area`.
void DrawRowsBar(Canvas& canvas, const std::optional<scrolling::Bar>& bar, Rect& rows_area);

// The rows `first`..`count` - 1, each `height` high from the area's top, that show in the area
// and in the canvas's clip box: fn(row index, row rectangle across the area).
void ForEachShownRow(const Canvas& canvas, const Rect& area, int first, int count, int height,
                     const std::function<void(int, const Rect&)>& fn);

// A row of a list box or of a combo box's list: its background (paint::DrawRowBackground) and
// its text, cut with an ellipsis.
void DrawTextRow(Canvas& canvas, const Rect& row, const std::string& text, bool selected,
                 bool focused, bool enabled);

// The row that a caret key (Up, Down, Page Up / Down with `page` rows a page, Home, End) moves
// to from row `at` (-1: none yet) in a list of `count` rows, kept in 0..count - 1 (-1 in an
// empty list); none for another key.
std::optional<int> KeyedRow(WParam key, int at, int page, int count);

}  // namespace kt::ui::paint
