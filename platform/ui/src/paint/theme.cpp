// The look of the light theme shared by the controls.
#include <algorithm>

#include "paint/paint.h"

namespace kt::ui::paint {

int ItemHeight() { return GetFontMetrics().height + 4; }

int FieldHeight() { return GetFontMetrics().height + 8; }

bool HasFocus(const Window& window) {
  return GetFocus() == window.GetHandle() && window.IsWindow();
}

bool IsHot(const Window& window) {
  return GetHotWindow() == window.GetHandle() && window.IsWindow();
}

bool IsEnabled(const Window& window) {
  for (const Window* w = &window; w != nullptr;
       w = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr) {
    if (!w->IsWindowEnabled()) return false;
  }
  return true;
}

ColorRef TextColor(bool enabled) { return GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

void DrawButtonFace(Canvas& canvas, const Rect& r, const ButtonLook& look) {
  ColorRef face = GetSysColor(COLOR_BTNFACE);
  ColorRef border = kButtonBorder;
  if (!look.enabled) {
    border = kDisabledBorder;
  } else if (look.pressed || look.checked) {
    face = kButtonPressedFace;
    border = kButtonPressedBorder;
  } else if (look.hot) {
    face = kButtonHotFace;
    border = kButtonHotBorder;
  } else if (look.is_default || look.focused) {
    border = kButtonHotBorder;
  }
  canvas.FillRect(r, face == GetSysColor(COLOR_BTNFACE) ? Rgb(225, 225, 225) : face);
  FrameRect(canvas, r, border);
  if (look.enabled && (look.is_default || look.focused) && !look.pressed) {
    FrameRect(canvas, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, border);
  }
}

void DrawCheckBox(Canvas& canvas, const Rect& box, int check, const ButtonLook& look) {
  const Rect r = Rect::FromSize(box.left, box.top, 13, 13);
  const ColorRef fill = !look.enabled  ? GetSysColor(COLOR_BTNFACE)
                        : look.pressed ? kButtonPressedFace
                        : look.hot     ? kButtonHotFace
                                       : GetSysColor(COLOR_WINDOW);
  canvas.FillRect(r, fill);
  FrameRect(canvas, r, !look.enabled ? kDisabledBorder : look.hot ? kButtonHotBorder : kGlyph);
  const ColorRef mark = look.enabled ? kGlyph : GetSysColor(COLOR_GRAYTEXT);
  if (check == 1) {
    DrawCheckMark(canvas, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, mark);
  } else if (check == 2) {
    canvas.FillRect({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, mark);
  }
}

void DrawRadio(Canvas& canvas, const Rect& box, bool checked, const ButtonLook& look) {
  const Rect r = Rect::FromSize(box.left, box.top, 13, 13);
  const ColorRef fill = !look.enabled  ? GetSysColor(COLOR_BTNFACE)
                        : look.pressed ? kButtonPressedFace
                        : look.hot     ? kButtonHotFace
                                       : GetSysColor(COLOR_WINDOW);
  FillEllipse(canvas, r, fill);
  FrameEllipse(canvas, r, !look.enabled ? kDisabledBorder : look.hot ? kButtonHotBorder : kGlyph);
  if (checked) {
    FillEllipse(canvas, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3},
                look.enabled ? kGlyph : GetSysColor(COLOR_GRAYTEXT));
  }
}

Rect DrawField(Canvas& canvas, const Rect& r, bool enabled, bool focused, bool read_only) {
  const Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  canvas.FillRect(inner,
                  (!enabled || read_only) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
  FrameRect(canvas, r, !enabled ? kDisabledBorder : focused ? kFocusedFieldBorder : kFieldBorder);
  return inner;
}

void DrawScrollBar(Canvas& canvas, const Rect& r, bool vertical, const ScrollInfo& info,
                   bool enabled) {
  canvas.FillRect(r, GetSysColor(COLOR_SCROLLBAR));
  const int thickness = vertical ? r.Width() : r.Height();
  const int length = vertical ? r.Height() : r.Width();
  const int arrow = std::min(thickness, length / 2);
  const ColorRef glyph = enabled ? Rgb(96, 96, 96) : Rgb(191, 191, 191);
  Rect first;
  Rect second;
  if (vertical) {
    first = {r.left, r.top, r.right, r.top + arrow};
    second = {r.left, r.bottom - arrow, r.right, r.bottom};
    DrawArrow(canvas, first, Arrow::kUp, glyph);
    DrawArrow(canvas, second, Arrow::kDown, glyph);
  } else {
    first = {r.left, r.top, r.left + arrow, r.bottom};
    second = {r.right - arrow, r.top, r.right, r.bottom};
    DrawArrow(canvas, first, Arrow::kLeft, glyph);
    DrawArrow(canvas, second, Arrow::kRight, glyph);
  }
  const int track = length - 2 * arrow;
  const int range = info.max - info.min + 1;
  if (!enabled || track <= 8 || range <= 0) return;
  int thumb = info.page > 0 ? track * std::min(info.page, range) / range : thickness;
  thumb = std::clamp(thumb, 8, track);
  const int span = std::max(1, range - std::max(info.page, 1));
  const int offset = (track - thumb) * std::clamp(info.pos - info.min, 0, span) / span;
  const Rect t =
      vertical
          ? Rect{r.left + 2, r.top + arrow + offset, r.right - 2, r.top + arrow + offset + thumb}
          : Rect{r.left + arrow + offset, r.top + 2, r.left + arrow + offset + thumb, r.bottom - 2};
  canvas.FillRect(t, Rgb(194, 194, 194));
}

ColorRef DrawRowBackground(Canvas& canvas, const Rect& r, bool selected, bool focused, bool enabled,
                           ColorRef background) {
  if (!selected) {
    if (background != GetSysColor(COLOR_WINDOW)) canvas.FillRect(r, background);
    return TextColor(enabled);
  }
  if (focused && enabled) {
    canvas.FillRect(r, GetSysColor(COLOR_HIGHLIGHT));
    return GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  canvas.FillRect(r, kInactiveSelection);
  return TextColor(enabled);
}

}  // namespace kt::ui::paint
