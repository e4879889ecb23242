// The paint code of static controls: text (left, centre, right, word-wrapped or not, with or
// without "&" prefixes, ellipsised), black/grey/white rectangles and frames, etched lines and
// frames, sunken edges, icons and bitmaps.
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

// Paints a static control according to the kind held in its style bits. Rectangles, frames and
// etched lines are finished inside the switch and return at once. The other kinds go on to an
// optional sunken edge, then to a picture if there is one or the kind calls for one, and otherwise
// to the window text. The enabled state affects only bitmaps and text.
void Static::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const std::uint32_t style = GetStyle();
  // The kind is one value, not a set of flags, so it is masked out and compared whole; flags such
  // as SS_SUNKEN are tested on the full style.
  const std::uint32_t kind = style & SS_TYPEMASK;
  const bool enabled = paint::IsEnabled(*this);
  switch (kind) {
    case SS_BLACKRECT:
      canvas.FillRect(client, GetSysColor(COLOR_3DDKSHADOW));
      return;
    case SS_GRAYRECT:
      canvas.FillRect(client, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_WHITERECT:
      canvas.FillRect(client, GetSysColor(COLOR_WINDOW));
      return;
    case SS_BLACKFRAME:
      FrameRect(canvas, client, GetSysColor(COLOR_3DDKSHADOW));
      return;
    case SS_GRAYFRAME:
      FrameRect(canvas, client, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_WHITEFRAME:
      FrameRect(canvas, client, GetSysColor(COLOR_WINDOW));
      return;
    case SS_ETCHEDHORZ:
      canvas.FillRect({client.left, client.top, client.right, client.top + 1},
                      GetSysColor(COLOR_BTNSHADOW));
      canvas.FillRect({client.left, client.top + 1, client.right, client.top + 2},
                      GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    case SS_ETCHEDVERT:
      canvas.FillRect({client.left, client.top, client.left + 1, client.bottom},
                      GetSysColor(COLOR_BTNSHADOW));
      canvas.FillRect({client.left + 1, client.top, client.left + 2, client.bottom},
                      GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    case SS_ETCHEDFRAME:
      FrameRect(canvas, client, GetSysColor(COLOR_BTNSHADOW));
      // The light frame lies one pixel inside the dark one, so a client 2 pixels wide or high has
      // no room left for it.
      if (client.Width() > 2 && client.Height() > 2) {
        FrameRect(canvas, {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1},
                  GetSysColor(COLOR_BTNHIGHLIGHT));
      }
      return;
    default:
      break;
  }
  if (style & SS_SUNKEN) FrameRect(canvas, client, GetSysColor(COLOR_BTNSHADOW));
  // A control that has an image takes this path whatever its kind. An icon or bitmap kind with
  // nothing to show also returns here, so its window text is not drawn in place of the picture.
  if (kind == SS_ICON || kind == SS_BITMAP || GetImage()) {
    if (const auto& image = GetImage()) {
      int x = client.left;
      int y = client.top;
      if (style & SS_CENTERIMAGE) {
        // A 32-pixel image in a 100-pixel client starts 34 pixels in; one larger than the client
        // gets a negative offset and overhangs on both sides.
        x = client.left + (client.Width() - image->width) / 2;
        y = client.top + (client.Height() - image->height) / 2;
      }
      DrawBitmap(canvas, x, y, *image, !enabled);
    } else if (const Icon* icon = GetIcon(true); icon != nullptr) {
      DrawIcon(canvas, client.left, client.top, *icon);
    }
    return;
  }
  const std::string text = GetWindowText();
  if (text.empty()) return;
  std::uint32_t format = 0;
  if (kind == SS_CENTER) format |= DT_CENTER;
  if (kind == SS_RIGHT) format |= DT_RIGHT;
  // Only these two kinds stay on one line; left, centred and right text wraps at the client's
  // width.
  if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) {
    format |= DT_SINGLELINE;
  } else {
    format |= DT_WORDBREAK;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  if (style & SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
  // DT_VCENTER works only on single-line text, so DT_SINGLELINE is added here even for the kinds
  // that were given DT_WORDBREAK above.
  if (style & SS_CENTERIMAGE) format |= DT_VCENTER | DT_SINGLELINE;
  Rect rect = client;
  DrawText(canvas, text, rect, format, paint::TextColor(enabled));
}

}  // namespace kt::ui
