// The look of the light theme shared by the controls.
#include <algorithm>

#include "paint/paint.h"
#include "scrolling.h"

namespace kt::ui::paint {

// Turns a control's state into the colours and shapes of the theme. The small queries (focus, hot,
// enabled) read the window's current state, and the drawing functions take the answers as plain
// arguments, so they never look at a window themselves. Where several states hold at once, the
// order of the tests decides which one shows, with disabled first. DrawField and DrawRowBackground
// also return what the caller needs for its next step: the area inside the frame, or the text
// colour.
int ItemHeight() { return GetFontMetrics().height + 4; }

int FieldHeight() { return GetFontMetrics().height + 8; }

bool HasFocus(const Window& window) {
  // The handles could also match when both are null, with nothing focused and the window not
  // created, so IsWindow has to hold as well.
  return GetFocus() == window.GetHandle() && window.IsWindow();
}

bool IsHot(const Window& window) {
  return GetHotWindow() == window.GetHandle() && window.IsWindow();
}

bool IsEnabled(const Window& window) {
  // The walk climbs only from windows with WS_CHILD. It ends at the first window without it, so a
  // disabled owner does not make a popup's controls look disabled.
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
  // The first state that fits wins: disabled, then pressed or checked, then hot, then default or
  // focused. A hot default button therefore gets the hot face.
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
  // The system face colour stands for "no special face" here and is swapped for a fixed grey; the
  // pressed and hot faces pass through unchanged.
  canvas.FillRect(r, face == GetSysColor(COLOR_BTNFACE) ? Rgb(225, 225, 225) : face);
  FrameRect(canvas, r, border);
  // A second frame one pixel further in makes the border two pixels thick, in whatever colour was
  // chosen above; it is left out while the button is pressed.
  if (look.enabled && (look.is_default || look.focused) && !look.pressed) {
    FrameRect(canvas, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, border);
  }
}

void DrawCheckBox(Canvas& canvas, const Rect& box, int check, const ButtonLook& look) {
  // Only the top-left corner of `box` is used, so a larger rectangle neither stretches nor centres
  // the glyph.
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
    // Three pixels off each side of the 13 leave a 7 x 7 square.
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
  // Disabled outranks focused for the border, while a read-only field still shows its focus
  // although its inside is grey.
  FrameRect(canvas, r, !enabled ? kDisabledBorder : focused ? kFocusedFieldBorder : kFieldBorder);
  return inner;
}

void DrawScrollBar(Canvas& canvas, const Rect& r, bool vertical, const ScrollInfo& info,
                   bool enabled) {
  canvas.FillRect(r, GetSysColor(COLOR_SCROLLBAR));
  // The arrows and the thumb are placed by scrolling::Measure from the same values a
  // scrolling::Bar holds; an empty thumb leaves just the track and the arrows.
  const scrolling::Geometry g = scrolling::Measure({r, vertical, info, enabled});
  const ColorRef glyph = enabled ? Rgb(96, 96, 96) : Rgb(191, 191, 191);
  DrawArrow(canvas, g.back_arrow, vertical ? Arrow::kUp : Arrow::kLeft, glyph);
  DrawArrow(canvas, g.forward_arrow, vertical ? Arrow::kDown : Arrow::kRight, glyph);
  if (!g.thumb.IsEmpty()) canvas.FillRect(g.thumb, Rgb(194, 194, 194));
}

ColorRef DrawRowBackground(Canvas& canvas, const Rect& r, bool selected, bool focused, bool enabled,
                           ColorRef background) {
  if (!selected) {
    // An unselected row in the plain window colour is not filled, so the caller must already have
    // painted that background, or old pixels stay behind the text.
    if (background != GetSysColor(COLOR_WINDOW)) canvas.FillRect(r, background);
    return TextColor(enabled);
  }
  // A selected row in a disabled control gets the grey bar even when it is focused, together with
  // the disabled text colour.
  if (focused && enabled) {
    canvas.FillRect(r, GetSysColor(COLOR_HIGHLIGHT));
    return GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  canvas.FillRect(r, kInactiveSelection);
  return TextColor(enabled);
}

}  // namespace kt::ui::paint
