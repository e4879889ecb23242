// Pieces shared by the controls' paint code (one file per control beside this one): the look of
// the light theme (borders, button faces, check boxes, radio buttons, scroll bars) and the
// states every control asks (enabled, focused, hot).
#pragma once

#include "kt/ui/canvas.h"
#include "kt/ui/draw.h"
#include "kt/ui/window.h"

namespace kt::ui {
class Button;
}  // namespace kt::ui

namespace kt::ui::paint {

// Colours of the theme that have no system colour of their own.
constexpr ColorRef kButtonBorder = Rgb(173, 173, 173);
constexpr ColorRef kButtonHotFace = Rgb(229, 241, 251);
constexpr ColorRef kButtonHotBorder = Rgb(0, 120, 215);
constexpr ColorRef kButtonPressedFace = Rgb(204, 228, 247);
constexpr ColorRef kButtonPressedBorder = Rgb(0, 84, 153);
constexpr ColorRef kDisabledBorder = Rgb(191, 191, 191);
constexpr ColorRef kFieldBorder = Rgb(122, 122, 122);
constexpr ColorRef kFocusedFieldBorder = Rgb(0, 120, 215);
constexpr ColorRef kGlyph = Rgb(51, 51, 51);
constexpr ColorRef kInactiveSelection = Rgb(217, 217, 217);
constexpr ColorRef kProgressFill = Rgb(6, 176, 37);
constexpr ColorRef kTreeLine = Rgb(160, 160, 160);

// Heights of a text line in a list and of a single-line field at the GUI font.
int ItemHeight();
int FieldHeight();

bool HasFocus(const Window& window);
bool IsHot(const Window& window);
// Enabled and all its parents enabled.
bool IsEnabled(const Window& window);
ColorRef TextColor(bool enabled);

struct ButtonLook {
  bool enabled = true;
  bool pressed = false;
  bool hot = false;
  bool focused = false;
  bool is_default = false;
  bool checked = false;  // a push-like check box that is on
};
// The face and border of a push button (or of anything drawn like one).
void DrawButtonFace(Canvas& canvas, const Rect& rect, const ButtonLook& look);
// A 13 x 13 check box glyph in the rectangle's top-left: 0 unchecked, 1 checked, 2
// indeterminate.
void DrawCheckBox(Canvas& canvas, const Rect& box, int check, const ButtonLook& look);
void DrawRadio(Canvas& canvas, const Rect& box, bool checked, const ButtonLook& look);
// The frame of an edit, list, tree or combo field: white inside (button face when read-only or
// disabled); returns the inner rectangle.
Rect DrawField(Canvas& canvas, const Rect& rect, bool enabled, bool focused, bool read_only);

// Scroll bars: the width of a vertical one, and a bar with arrows, track and thumb.
constexpr int kScrollBarSize = 17;
struct ScrollInfo {
  int min = 0;
  int max = 100;
  int page = 0;  // the visible part (0: a fixed thumb)
  int pos = 0;
};
void DrawScrollBar(Canvas& canvas, const Rect& rect, bool vertical, const ScrollInfo& info,
                   bool enabled);

// A list row: selection background (highlight when focused, grey when not and shown anyway)
// and the text colour to draw on it.
ColorRef DrawRowBackground(Canvas& canvas, const Rect& rect, bool selected, bool focused,
                           bool enabled, ColorRef background = GetSysColor(COLOR_WINDOW));

// An owner-drawn button whose owner draws nothing: a push button's face, its icon centred (grey
// when disabled), pressed for ODS_SELECTED, the focus mark for ODS_FOCUS.
void DrawOwnerDrawnButton(const Button& button, const DrawItemStruct& item);

}  // namespace kt::ui::paint
