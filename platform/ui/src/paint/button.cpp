// The paint code of buttons: push and default push buttons, check boxes (also 3-state and
// push-like), radio buttons and group boxes, in their normal, hot, pressed, focused, checked,
// indeterminate and disabled looks.
#include "kt/ui/controls.h"
#include "paint/paint.h"

namespace kt::ui {

// Paints from the state flags in item, not from the button's own pushed or focus state; the button
// supplies the hot state, the icon and the text. An icon with a width takes precedence over the
// text. Without a canvas nothing is drawn.
void paint::DrawOwnerDrawnButton(const Button& button, const DrawItemStruct& item) {
  if (item.dc == nullptr) return;
  Canvas& canvas = *item.dc;
  const Rect r = item.rc_item;
  ButtonLook look;
  // Either source can disable the look: the flag passed in or the button itself.
  look.enabled = (item.item_state & ODS_DISABLED) == 0 && IsEnabled(button);
  look.pressed = (item.item_state & ODS_SELECTED) != 0;
  look.hot = IsHot(button);
  look.focused = (item.item_state & ODS_FOCUS) != 0;
  DrawButtonFace(canvas, r, look);
  // Pressed: the icon one pixel lower, as a pushed button shows it.
  const int sink = look.pressed ? 1 : 0;
  if (const Icon* icon = button.GetButtonIcon(); icon != nullptr && icon->color.width > 0) {
    const int x = r.left + (r.Width() - icon->color.width) / 2;
    const int y = r.top + (r.Height() - icon->color.height) / 2 + sink;
    if (look.enabled) {
      DrawIcon(canvas, x, y, *icon);
    } else {
      DrawBitmap(canvas, x, y, icon->color, true);
    }
  } else if (!button.GetWindowText().empty()) {
    // Top and bottom both move by sink, so the label keeps its height when pressed.
    Rect label{r.left + 3, r.top + 2 + sink, r.right - 3, r.bottom - 2 + sink};
    DrawText(canvas, button.GetWindowText(), label,
             DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS, TextColor(look.enabled));
  }
  if (look.focused && look.enabled) {
    DrawFocusRect(canvas, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  }
}

// Branches by kind: owner-drawn buttons paint nothing here, group boxes and push-style faces
// return early, and what remains is drawn as a glyph with text. The push-like test must come
// before the glyph part, because check boxes and radio buttons with BS_PUSHLIKE take the button
// face.
void Button::PaintClient(Canvas& canvas) {
  const std::uint32_t kind = Kind();
  if (kind == BS_OWNERDRAW) return;
  const Rect client = GetClientRect();
  const std::string text = GetWindowText();
  paint::ButtonLook look;
  look.enabled = paint::IsEnabled(*this);
  look.pressed = (GetState() & BST_PUSHED) != 0;
  look.hot = paint::IsHot(*this);
  look.focused = paint::HasFocus(*this);
  const ColorRef text_color = paint::TextColor(look.enabled);
  const std::uint32_t style = GetStyle();

  if (kind == BS_GROUPBOX) {
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption. With a font height of 16 the frame begins at 8 and the caption spans 0 to 17.
    const int line = GetFontMetrics().height / 2;
    const Rect frame{client.left, client.top + line, client.right, client.bottom};
    FrameRect(canvas, frame, Rgb(220, 220, 220));
    if (!text.empty()) {
      Rect label{client.left + 8, client.top, client.right - 8, client.top + line * 2 + 1};
      const int width =
          MeasureText(text, GetGuiFont(), DT_SINGLELINE | DT_END_ELLIPSIS, label.Width()).cx;
      // Clears a one-pixel strip of the top edge behind the caption, so it has to come after the
      // frame and before the text. With client.left 0 and a 40-pixel caption it runs from 6 to 50,
      // but never past client.right - 6.
      const Rect gap{label.left - 2, frame.top, std::min(label.left + width + 2, client.right - 6),
                     frame.top + 1};
      canvas.FillRect(gap, GetSysColor(COLOR_BTNFACE));
      DrawText(canvas, text, label, DT_SINGLELINE | DT_END_ELLIPSIS, text_color);
    }
    return;
  }

  const bool push_like = (style & BS_PUSHLIKE) != 0;
  if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || push_like) {
    look.is_default = kind == BS_DEFPUSHBUTTON;
    // The indeterminate state also counts as checked on a push-like button.
    look.checked = push_like && GetCheck() != BST_UNCHECKED;
    paint::DrawButtonFace(canvas, client, look);
    const Rect inner{client.left + 3, client.top + 2, client.right - 3, client.bottom - 2};
    if (const Icon* icon = GetButtonIcon(); icon != nullptr && icon->color.width > 0) {
      const int x = client.left + (client.Width() - icon->color.width) / 2;
      const int y = client.top + (client.Height() - icon->color.height) / 2;
      if (look.enabled) {
        DrawIcon(canvas, x, y, *icon);
      } else {
        DrawBitmap(canvas, x, y, icon->color, true);
      }
    } else {
      Rect label = inner;
      const std::uint32_t wrap = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
      DrawText(canvas, text, label, wrap | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS, text_color);
    }
    if (look.focused && look.enabled) {
      DrawFocusRect(canvas, {client.left + 3, client.top + 3, client.right - 3, client.bottom - 3});
    }
    return;
  }

  // Check boxes and radio buttons: the glyph at the left (right with BS_LEFTTEXT), the text
  // beside it.
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  // Centers the 13-pixel glyph vertically: a client height of 21 leaves 4 pixels above it.
  const int glyph_top = client.top + (client.Height() - 13) / 2;
  const Rect glyph = left_text ? Rect::FromSize(client.right - 13, glyph_top, 13, 13)
                               : Rect::FromSize(client.left, glyph_top, 13, 13);
  if (IsRadioKind()) {
    paint::DrawRadio(canvas, glyph, GetCheck() == BST_CHECKED, look);
  } else {
    paint::DrawCheckBox(canvas, glyph, GetCheck(), look);
  }
  // 17 is the glyph's 13 pixels plus a gap of 4 before the text.
  Rect label = left_text ? Rect{client.left, client.top, client.right - 17, client.bottom}
                         : Rect{client.left + 17, client.top, client.right, client.bottom};
  const std::uint32_t wrap = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  DrawText(canvas, text, label, wrap | DT_VCENTER | DT_END_ELLIPSIS | (left_text ? DT_RIGHT : 0),
           text_color);
  if (look.focused && look.enabled && !text.empty()) {
    // DT_CALCRECT writes the measured size into the rectangle it is given, so a copy is measured
    // and label stays intact for the arithmetic below.
    Rect extent = label;
    DrawText(canvas, text, extent, wrap | DT_CALCRECT, text_color);
    const int h = extent.Height();
    // Centers the measured height in the label: 16 in 40 gives an offset of 12. The focus
    // rectangle is then padded slightly and clamped to the client area at the top, right and
    // bottom.
    const int top = label.top + (label.Height() - h) / 2;
    DrawFocusRect(canvas, {label.left - 2, std::max(client.top, top - 1),
                           std::min(client.right, label.left + extent.Width() + 2),
                           std::min(client.bottom, top + h + 1)});
  }
}

}  // namespace kt::ui
