// Whether the texts of a dialog template fit their controls at the layer's font, measured as
// the controls' paint code lays them out, and whether the controls keep out of each other's way.
#include <algorithm>

#include "kt/base/text.h"
#include "kt/ui/dialog_fit.h"
#include "kt/ui/draw.h"
#include "kt/ui/resources.h"
#include "paint/paint.h"

namespace kt::ui {

namespace {

// The widest word of a text (without "&" marks).
int WidestWord(const std::string& text, std::uint32_t prefix) {
  int widest = 0;
  std::string shown = (prefix & DT_NOPREFIX) ? text : StripMnemonics(text);
  for (char& c : shown) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  for (const std::string& word : kt::Split(shown, ' ')) {
    if (!word.empty()) widest = std::max(widest, MeasureText(word, GetGuiFont(), DT_NOPREFIX).cx);
  }
  return widest;
}

}  // namespace

std::vector<TextOverflow> FindTextOverflows(const DialogLayout& layout) {
  std::vector<TextOverflow> out;
  const int line = GetFontMetrics().height;
  for (const ControlLayout& c : layout.controls) {
    if (c.text.empty() || (c.style & WS_VISIBLE) == 0) continue;
    const std::string cls = kt::ToLower(c.class_name);
    const Rect r = c.rect;
    Size needed;
    Size room{r.Width(), r.Height()};
    if (cls == "static") {
      const std::uint32_t kind = c.style & SS_TYPEMASK;
      if (kind > SS_RIGHT && kind != SS_SIMPLE && kind != SS_LEFTNOWORDWRAP) continue;
      if (c.style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS)) continue;
      const std::uint32_t prefix = (c.style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
      if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) {
        needed = MeasureText(c.text, GetGuiFont(), DT_SINGLELINE | prefix);
      } else {
        needed = MeasureText(c.text, GetGuiFont(), DT_WORDBREAK | prefix, r.Width());
        needed.cx = WidestWord(c.text, prefix);
      }
    } else if (cls == "button") {
      const std::uint32_t kind = c.style & BS_TYPEMASK;
      if (kind == BS_OWNERDRAW) continue;
      const bool multi = (c.style & BS_MULTILINE) != 0;
      if (kind == BS_GROUPBOX) {
        needed = MeasureText(c.text, GetGuiFont(), DT_SINGLELINE);
        needed.cx += 16;
        needed.cy = line;
      } else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || (c.style & BS_PUSHLIKE)) {
        needed = multi ? MeasureText(c.text, GetGuiFont(), DT_WORDBREAK, r.Width() - 6)
                       : MeasureText(c.text, GetGuiFont(), DT_SINGLELINE);
        if (multi) needed.cx = WidestWord(c.text, 0);
        needed.cx += 6;
      } else {
        room.cx = r.Width() - 17;
        needed = multi ? MeasureText(c.text, GetGuiFont(), DT_WORDBREAK, room.cx)
                       : MeasureText(c.text, GetGuiFont(), DT_SINGLELINE);
        if (multi) needed.cx = WidestWord(c.text, 0);
        needed.cy = std::max(needed.cy, 13);
      }
    } else {
      continue;
    }
    if (needed.cx > room.cx || needed.cy > room.cy) {
      out.push_back({c.id, c.text, needed, r});
    }
  }
  return out;
}

namespace {

// Controls that frame others and may hold them: group boxes, tab controls, frames and lines.
bool IsFrame(const ControlLayout& c) {
  const std::string cls = kt::ToLower(c.class_name);
  if (cls == "systabcontrol32") return true;
  if (cls == "button") return (c.style & BS_TYPEMASK) == BS_GROUPBOX;
  if (cls == "static") {
    const std::uint32_t kind = c.style & SS_TYPEMASK;
    return (kind >= SS_BLACKRECT && kind <= SS_WHITEFRAME) ||
           (kind >= SS_ETCHEDHORZ && kind <= SS_ETCHEDFRAME);
  }
  return false;
}

// The rectangle a control covers: a combo box its field (its template height is the list's).
Rect CoveredRect(const ControlLayout& c) {
  if (kt::ToLower(c.class_name) == "combobox") {
    return Rect::FromSize(c.rect.left, c.rect.top, c.rect.Width(),
                          std::min(c.rect.Height(), paint::FieldHeight()));
  }
  return c.rect;
}

bool Overlap(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

std::vector<ControlOverlap> FindControlOverlaps(const DialogLayout& layout) {
  std::vector<ControlOverlap> out;
  const auto& controls = layout.controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlLayout& a = controls[i];
    if ((a.style & WS_VISIBLE) == 0 || IsFrame(a)) continue;
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const ControlLayout& b = controls[j];
      if ((b.style & WS_VISIBLE) == 0 || IsFrame(b)) continue;
      // A spin beside its buddy (the control made just before it) may touch it.
      if (j == i + 1 && kt::ToLower(b.class_name) == "msctls_updown32") continue;
      const Rect first = CoveredRect(a);
      const Rect second = CoveredRect(b);
      if (Overlap(first, second)) out.push_back({a.id, a.text, first, b.id, b.text, second});
    }
  }
  return out;
}

namespace {

bool IsGroupBox(const ControlLayout& c) {
  return kt::ToLower(c.class_name) == "button" && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

std::vector<ControlOutside> FindControlsOutsideTheirFrames(const DialogLayout& layout) {
  std::vector<ControlOutside> out;
  // Inside a group box's lines: right of its left line, left of its right line, above its
  // bottom line and below the line its caption sits on (as the button's paint code draws
  // them: one pixel wide, the top one half a text line down).
  const int caption_line = GetFontMetrics().height / 2;
  const Rect dialog = Rect::FromSize(0, 0, layout.rect.Width(), layout.rect.Height());
  const auto& controls = layout.controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlLayout& c = controls[i];
    if ((c.style & WS_VISIBLE) == 0) continue;
    const Rect covered = CoveredRect(c);
    if (!Contains(dialog, covered)) out.push_back({c.id, c.text, covered, false, -1, "", dialog});
    for (std::size_t j = 0; j < controls.size(); ++j) {
      const ControlLayout& g = controls[j];
      if (j == i || (g.style & WS_VISIBLE) == 0 || !IsGroupBox(g)) continue;
      const Rect& r = g.rect;
      // The controls that start inside the group belong to it.
      if (covered.left < r.left || covered.left >= r.right || covered.top < r.top ||
          covered.top >= r.bottom) {
        continue;
      }
      const Rect inside{r.left + 1, r.top + caption_line + 1, r.right - 1, r.bottom - 1};
      if (!Contains(inside, covered)) out.push_back({c.id, c.text, covered, true, g.id, g.text, r});
    }
  }
  return out;
}

}  // namespace kt::ui
