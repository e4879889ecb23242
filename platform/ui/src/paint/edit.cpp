// The paint code of edits (also the numeric edit): the field's border and background (button
// face when read-only or disabled), the text aligned as the style says (bullets for a password),
// one line centred or wrapped lines with a scroll bar, the selection while focused (or always
// with ES_NOHIDESEL) and the caret while focused.
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

void Edit::PaintClient(Canvas& canvas) {
  const Rect client = GetClientRect();
  const std::uint32_t style = GetStyle();
  const bool enabled = paint::IsEnabled(*this);
  const bool focused = paint::HasFocus(*this);
  Rect inner = paint::DrawField(canvas, client, enabled, focused, IsReadOnly());
  const bool multi = (style & ES_MULTILINE) != 0;
  if (multi && (style & WS_VSCROLL) && inner.Width() > paint::kScrollBarSize * 2) {
    const Rect bar{inner.right - paint::kScrollBarSize, inner.top, inner.right, inner.bottom};
    paint::DrawScrollBar(canvas, bar, true, {0, 0, 1, 0}, enabled);
    inner.right = bar.left;
  }
  std::string text = GetWindowText();
  auto [start, end] = GetSel();
  if (style & ES_PASSWORD) {
    // One bullet per character (UTF-8 continuation bytes do not count); the selection and
    // caret move to the bullets' byte positions.
    std::string bullets;
    int mapped_start = 0;
    int mapped_end = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (static_cast<int>(i) == start) mapped_start = static_cast<int>(bullets.size());
      if (static_cast<int>(i) == end) mapped_end = static_cast<int>(bullets.size());
      if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        bullets += "\xE2\x97\x8F";
      }
    }
    text = bullets;
    start = mapped_start;
    end = mapped_end;
  }
  std::uint32_t format = multi ? DT_WORDBREAK : DT_SINGLELINE;
  if (style & ES_CENTER) format |= DT_CENTER;
  if (style & ES_RIGHT) format |= DT_RIGHT;
  const Rect area{inner.left + 2, inner.top + (multi ? 1 : 0), inner.right - 2, inner.bottom};
  const bool show_selection = focused || (style & ES_NOHIDESEL) != 0;
  DrawEditText(canvas, text, area, format, paint::TextColor(enabled), start, end,
               show_selection && enabled, focused && enabled ? end : -1);
}

}  // namespace kt::ui
