// The one text function over Pango and the shapes of the window layer over Cairo.
#include "kt/ui/draw.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace kt::ui {

namespace {

// ColorRef channels run from 0 to 255 and Cairo wants 0.0 to 1.0, hence the division. The source
// stays set on the context, so callers do this between cairo_save and cairo_restore.
void SetColor(cairo_t* cr, ColorRef color, double alpha = 1.0) {
  cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0,
                        alpha);
}

// The process's Pango state (user-interface thread only): one context with fixed font options
// (grey antialiasing, slight hinting, metrics as laid out), so pictures are the same on every
// machine that has the font package; one layout reused by every call; font descriptions by font.
class TextEngine {
 public:
  // Never deleted, so text can still be measured while other statics are being destroyed at exit.
  static TextEngine& Get() {
    static auto* engine = new TextEngine();
    return *engine;
  }

  // All callers share this one layout, so a layout returned earlier takes on the new font too.
  // Fetch it, prepare it and draw it before asking for another font.
  PangoLayout* Layout(const Font& font) {
    // has_font_ covers the first call: font_ starts as the default Font, and a request for that
    // font would otherwise seem already set.
    if (!has_font_ || !(font == font_)) {
      pango_layout_set_font_description(layout_, Description(font));
      font_ = font;
      has_font_ = true;
    }
    return layout_;
  }

 private:
  TextEngine() {
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The FreeType map is null where Cairo was built without that backend; the platform's default
    // map then serves.
    if (map == nullptr) map = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(map);
    g_object_unref(map);
    pango_cairo_context_set_resolution(context_, 96.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, TRUE);
    layout_ = pango_layout_new(context_);
  }

  // Descriptions are kept for the life of the process, one for each family, size, weight and
  // slant. Underline is not in the key because PrepareFresh applies it as an attribute.
  PangoFontDescription* Description(const Font& font) {
    const auto key = std::make_tuple(font.family, font.pixel_size, font.bold, font.italic);
    auto found = descriptions_.find(key);
    if (found != descriptions_.end()) return found->second;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.c_str());
    // An absolute size is in device units, not points, so 13 pixels become 13 * 1024 = 13312 Pango
    // units whatever the resolution.
    pango_font_description_set_absolute_size(d, font.pixel_size * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    descriptions_.emplace(key, d);
    return d;
  }

  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
  Font font_;
  bool has_font_ = false;
  std::map<std::tuple<std::string, double, bool, bool>, PangoFontDescription*> descriptions_;
};

// The text to show and the byte range of the underlined mnemonic (start -1: none).
struct ShownText {
  std::string text;
  // Byte offsets into text, the end exclusive, as Pango attributes count them.
  int underline_start = -1;
  int underline_end = -1;
};

// Drops carriage returns, turns line feeds into spaces for a single line and resolves '&' markers:
// "&Save && Close" gives "Save & Close" with the S underlined, bytes 0 to 1. Only the first marker
// is underlined; later ones and a lone '&' at the end are dropped. DT_NOPREFIX keeps each '&' as
// it is.
ShownText PrepareText(std::string_view source, std::uint32_t format) {
  ShownText out;
  out.text.reserve(source.size());
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\r') continue;
    if ((format & DT_SINGLELINE) && c == '\n') {
      out.text.push_back(' ');
      continue;
    }
    if (prefixes && c == '&') {
      if (i + 1 < source.size() && source[i + 1] == '&') {
        out.text.push_back('&');
        ++i;
        continue;
      }
      if (i + 1 < source.size() && out.underline_start < 0 && (format & DT_HIDEPREFIX) == 0) {
        // The next character (a whole UTF-8 sequence) is underlined.
        out.underline_start = static_cast<int>(out.text.size());
        // The lead byte gives the sequence's length, so a two-byte letter after '&' is underlined
        // over both its bytes rather than half of it.
        std::size_t n = 1;
        const auto lead = static_cast<unsigned char>(source[i + 1]);
        if (lead >= 0xF0) {
          n = 4;
        } else if (lead >= 0xE0) {
          n = 3;
        } else if (lead >= 0xC0) {
          n = 2;
        }
        out.underline_end = out.underline_start + static_cast<int>(n);
      }
      continue;
    }
    out.text.push_back(c);
  }
  return out;
}

// The last text laid out (measuring and then drawing the same text lays it out once).
struct LastLayout {
  PangoLayout* layout = nullptr;
  std::string text;
  std::uint32_t format = 0;
  int width = 0;
  Font font;
  Size size;
  // False until the first layout, and again whenever the layout is changed behind the record, as
  // DrawEditText does.
  bool valid = false;
};
LastLayout& Last() {
  static auto* last = new LastLayout();
  return *last;
}

// The format bits that change the layout.
constexpr std::uint32_t kLayoutBits = DT_CENTER | DT_RIGHT | DT_WORDBREAK | DT_SINGLELINE |
                                      DT_NOPREFIX | DT_HIDEPREFIX | DT_END_ELLIPSIS |
                                      DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS;

Size PrepareFresh(PangoLayout* layout, std::string_view text, std::uint32_t format, int width,
                  const Font& font);

// Lays the text out in the layout for the format and width; returns the layout's pixel size.
Size Prepare(PangoLayout* layout, std::string_view text, std::uint32_t format, int width,
             const Font& font) {
  LastLayout& last = Last();
  // Bits such as DT_VCENTER or DT_NOCLIP only change where and how DrawText puts the result, so
  // masking them lets a measured text be drawn without a new layout.
  const std::uint32_t bits = format & kLayoutBits;
  const bool limited =
      (format & (DT_WORDBREAK | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  // The width counts only where text wraps or is ellipsised. A plain label measured at -1 and
  // drawn in a 200-pixel rectangle has -1 both times and is laid out once.
  const int used_width = limited ? width : -1;
  if (last.valid && last.layout == layout && last.format == bits && last.width == used_width &&
      last.text == text && last.font == font) {
    return last.size;
  }
  // Cleared before the shared layout is overwritten, so that the old record cannot match if a step
  // below throws.
  last.valid = false;
  const Size size = PrepareFresh(layout, text, format, used_width, font);
  last.layout = layout;
  last.text.assign(text.data(), text.size());
  last.format = bits;
  last.width = used_width;
  last.font = font;
  last.size = size;
  last.valid = true;
  return size;
}

Size PrepareFresh(PangoLayout* layout, std::string_view text, std::uint32_t format, int width,
                  const Font& font) {
  const ShownText shown = PrepareText(text, format);
  pango_layout_set_text(layout, shown.text.data(), static_cast<int>(shown.text.size()));
  PangoAttrList* attributes = nullptr;
  if (shown.underline_start >= 0 || font.underline) {
    attributes = pango_attr_list_new();
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    // A new attribute spans the whole text, which is what an underlined font needs; only a
    // mnemonic narrows it.
    if (!font.underline) {
      underline->start_index = static_cast<guint>(shown.underline_start);
      // Capped because the lead byte may promise more bytes than the text has left.
      underline->end_index = static_cast<guint>(
          std::min<int>(shown.underline_end, static_cast<int>(shown.text.size())));
    }
    pango_attr_list_insert(attributes, underline);
  }
  // A null list is passed on too: the layout is reused and would otherwise keep the last text's
  // underline.
  pango_layout_set_attributes(layout, attributes);
  // The layout has its own reference to the list, and the list owns the attribute put in it.
  if (attributes != nullptr) pango_attr_list_unref(attributes);
  pango_layout_set_single_paragraph_mode(layout, (format & DT_SINGLELINE) ? TRUE : FALSE);
  const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  const bool limited = width >= 0 && ((format & DT_WORDBREAK) || ellipsis);
  // A zero-wide rectangle still gets one pixel; -1 tells Pango to set no limit.
  pango_layout_set_width(layout, limited ? std::max(width, 1) * PANGO_SCALE : -1);
  // A word longer than the line is broken between characters instead of running past the edge.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
  // DT_PATH_ELLIPSIS wins over the other two: cutting the middle keeps both the start of a path
  // and its file name.
  if (format & DT_PATH_ELLIPSIS) {
    mode = PANGO_ELLIPSIZE_MIDDLE;
  } else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    mode = PANGO_ELLIPSIZE_END;
  }
  // A word-wrapped text is ellipsised only in its last line that fits (height set below).
  pango_layout_set_ellipsize(layout, (format & DT_WORDBREAK) ? PANGO_ELLIPSIZE_NONE : mode);
  pango_layout_set_height(layout, -1);
  if (format & DT_CENTER) {
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  } else if (format & DT_RIGHT) {
    pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  } else {
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  }
  int w = 0;
  int h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return {w, h};
}

}  // namespace

const Font& GetGuiFont() {
  static const Font font;
  return font;
}

Font BoldFont(const Font& font) {
  Font bold = font;
  bold.bold = true;
  return bold;
}

FontMetrics GetFontMetrics(const Font& font) {
  static std::map<std::tuple<std::string, double, bool, bool>, FontMetrics> cache;
  const auto key = std::make_tuple(font.family, font.pixel_size, font.bold, font.italic);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  PangoLayout* layout = TextEngine::Get().Layout(font);
  const Size letters = Prepare(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                               DT_SINGLELINE, -1, font);
  FontMetrics metrics;
  metrics.height = letters.cy;
  // Read from the shared layout, so nothing may lay out other text between Prepare and this line.
  metrics.ascent = PANGO_PIXELS(pango_layout_get_baseline(layout));
  // The average over 52 letters, rounded: a width of 364 pixels gives 364 / 26 = 14 and (14 + 1) /
  // 2 = 7; 390 gives 15 and 16 / 2 = 8.
  metrics.average_char_width = (letters.cx / 26 + 1) / 2;
  cache.emplace(key, metrics);
  return metrics;
}

Size GetDialogBaseUnits() {
  // One pixel wider than the letters' average: the templates were laid out for a narrower dialog
  // font whose words run shorter against its letter average than DejaVu Sans's do, and every
  // label of the resources fits with it (the dialog-fit test walks them all).
  const FontMetrics metrics = GetFontMetrics(GetGuiFont());
  return {metrics.average_char_width + 1, metrics.height};
}

std::string StripMnemonics(std::string_view text) { return PrepareText(text, 0).text; }

// Finds the first '&' that is not doubled and returns the letter after it in upper case, or the
// digit: "Fish && &Chips" gives 'C'. Another kind of character after the marker gives 0, and later
// markers are not tried.
std::uint32_t MnemonicKey(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    const char c = text[i + 1];
    if (c == '&') {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
    return 0;
  }
  return 0;
}

Size MeasureText(std::string_view text, const Font& font, std::uint32_t format, int width) {
  return Prepare(TextEngine::Get().Layout(font), text, format, width, font);
}

// Lays out, places and draws the text, and returns its height. With DT_CALCRECT it only resizes
// rect to the text and draws nothing, which is why rect is not const.
int DrawText(Canvas& canvas, std::string_view text, Rect& rect, std::uint32_t format,
             ColorRef color, const Font& font) {
  PangoLayout* layout = TextEngine::Get().Layout(font);
  const Size size = Prepare(layout, text, format, rect.Width(), font);
  if (format & DT_CALCRECT) {
    // Wrapped text keeps the caller's width unless it came out wider; other text takes its own
    // width.
    if (!(format & DT_WORDBREAK) || size.cx > rect.Width()) rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    return size.cy;
  }
  if (text.empty()) return 0;
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr) return size.cy;
  const bool limited =
      (format & DT_WORDBREAK) || (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS));
  int x = rect.left;
  // A layout with a width aligns its own lines inside it, so x stays at the left edge; shifting it
  // here too would move centred text twice.
  if (!limited) {
    if (format & DT_CENTER) {
      x = rect.left + (rect.Width() - size.cx) / 2;
    } else if (format & DT_RIGHT) {
      x = rect.right - size.cx;
    }
  }
  int y = rect.top;
  if (format & DT_VCENTER) {
    y = rect.top + (rect.Height() - size.cy) / 2;
  } else if (format & DT_BOTTOM) {
    y = rect.bottom - size.cy;
  }
  cairo_save(cr);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr);
  }
  SetColor(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  // Unclipped text can reach outside rect, so its own box is counted instead.
  canvas.CountTouched(format & DT_NOCLIP ? Rect::FromSize(x, y, size.cx, size.cy) : rect);
  return size.cy;
}

// Draws edited text with its selection and a one-pixel caret, and returns the caret's x, or
// rect.left when caret is negative or there is no Cairo context. sel_start, sel_end and caret are
// byte offsets, and the selection may run backwards.
int DrawEditText(Canvas& canvas, std::string_view text, const Rect& rect, std::uint32_t format,
                 ColorRef color, int sel_start, int sel_end, bool show_selection, int caret,
                 const Font& font) {
  PangoLayout* layout = TextEngine::Get().Layout(font);
  // Ellipsis bits are dropped because a long single line is scrolled to the caret, not shortened;
  // DT_NOPREFIX makes a typed '&' show as itself.
  const std::uint32_t layout_format =
      (format & (DT_SINGLELINE | DT_WORDBREAK | DT_CENTER | DT_RIGHT)) | DT_NOPREFIX;
  const Size size =
      Prepare(layout, text, layout_format, (format & DT_WORDBREAK) ? rect.Width() : -1, font);
  const int n = static_cast<int>(text.size());
  Last().valid = false;  // the selection's colours change the layout below
  const int a = std::clamp(std::min(sel_start, sel_end), 0, n);
  const int b = std::clamp(std::max(sel_start, sel_end), 0, n);
  if (show_selection && a < b) {
    PangoAttrList* attributes = pango_attr_list_new();
    const ColorRef hl = GetSysColor(COLOR_HIGHLIGHT);
    const ColorRef ht = GetSysColor(COLOR_HIGHLIGHTTEXT);
    // Pango takes 16-bit channels: 255 * 257 = 65535 maps full to full.
    PangoAttribute* bg = pango_attr_background_new(static_cast<guint16>(RedOf(hl) * 257),
                                                   static_cast<guint16>(GreenOf(hl) * 257),
                                                   static_cast<guint16>(BlueOf(hl) * 257));
    PangoAttribute* fg = pango_attr_foreground_new(static_cast<guint16>(RedOf(ht) * 257),
                                                   static_cast<guint16>(GreenOf(ht) * 257),
                                                   static_cast<guint16>(BlueOf(ht) * 257));
    bg->start_index = fg->start_index = static_cast<guint>(a);
    bg->end_index = fg->end_index = static_cast<guint>(b);
    pango_attr_list_insert(attributes, bg);
    pango_attr_list_insert(attributes, fg);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  int x = rect.left;
  int y = rect.top;
  const bool single = (format & DT_WORDBREAK) == 0;
  if (single) {
    y = rect.top + (rect.Height() - size.cy) / 2;
    if (format & DT_CENTER) x = rect.left + (rect.Width() - size.cx) / 2;
    if (format & DT_RIGHT) x = rect.right - size.cx - 1;
  }
  PangoRectangle caret_pos{0, 0, 0, 0};
  if (caret >= 0) {
    pango_layout_index_to_pos(layout, std::clamp(caret, 0, n), &caret_pos);
    // Shifts a single line so that the caret stays in view. With rect from 0 to 100 and a caret at
    // 130, x moves left by 130 - 98 = 32 and the caret lands on 98.
    if (single) {
      const int cx = x + PANGO_PIXELS(caret_pos.x);
      if (cx > rect.right - 2) x -= cx - (rect.right - 2);
      if (cx < rect.left) x += rect.left - cx;
    }
  }
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr) return rect.left;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  SetColor(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  canvas.CountTouched(rect);
  if (caret < 0) return rect.left;
  const int cx = x + PANGO_PIXELS(caret_pos.x);
  const int cy = y + PANGO_PIXELS(caret_pos.y);
  const int ch = std::max(1, PANGO_PIXELS(caret_pos.height));
  // Cut to rect by hand, because this fill comes after cairo_restore has ended the clip.
  const Rect line{cx, std::max(rect.top, cy), cx + 1, std::min(rect.bottom, cy + ch)};
  canvas.FillRect(
      {std::max(line.left, rect.left), line.top, std::min(line.right, rect.right), line.bottom},
      GetSysColor(COLOR_WINDOWTEXT));
  return cx;
}

// ---- Shapes -----------------------------------------------------------------------------------

void DrawLine(Canvas& canvas, Point a, Point b, ColorRef color) {
  // Straight lines are filled as whole pixels, both end points included: (2, 5) to (6, 5) becomes
  // {2, 5, 7, 6}.
  if (a.x == b.x || a.y == b.y) {
    canvas.FillRect(
        {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1},
        color);
    return;
  }
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr) return;
  cairo_save(cr);
  SetColor(cr, color);
  cairo_set_line_width(cr, 1.0);
  // Half a pixel puts a one-pixel pen on pixel centres instead of on the edges between them.
  cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
  cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
  canvas.CountTouched(
      {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
}

void DrawDottedLine(Canvas& canvas, Point a, Point b, ColorRef color) {
  // Slanted lines come out solid; only horizontal and vertical ones are dotted.
  if (a.x != b.x && a.y != b.y) {
    DrawLine(canvas, a, b, color);
    return;
  }
  canvas.FillDotted(
      {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1},
      color);
}

void FrameRect(Canvas& canvas, const Rect& r, ColorRef color) {
  if (r.IsEmpty()) return;
  canvas.FillRect({r.left, r.top, r.right, r.top + 1}, color);
  canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, color);
  canvas.FillRect({r.left, r.top, r.left + 1, r.bottom}, color);
  canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, color);
}

void DrawEdge(Canvas& canvas, const Rect& r, Edge edge) {
  if (r.IsEmpty()) return;
  switch (edge) {
    case Edge::kRaised:
      FrameRect(canvas, r, GetSysColor(COLOR_3DDKSHADOW));
      break;
    case Edge::kSunken:
      FrameRect(canvas, r, GetSysColor(COLOR_BTNSHADOW));
      break;
    case Edge::kEtched:
      FrameRect(canvas, r,
                GetSysColor(COLOR_3DLIGHT) == 0 ? GetSysColor(COLOR_BTNSHADOW)
                                                : GetSysColor(COLOR_BTNSHADOW));
      break;
    case Edge::kFlat:
      FrameRect(canvas, r, GetSysColor(COLOR_WINDOWFRAME));
      break;
  }
}

void DrawFocusRect(Canvas& canvas, const Rect& r) {
  if (r.Width() < 2 || r.Height() < 2) return;
  const ColorRef color = GetSysColor(COLOR_WINDOWTEXT);
  // DrawDottedLine includes its end points while r excludes its right and bottom edges, hence the
  // - 1.
  DrawDottedLine(canvas, {r.left, r.top}, {r.right - 1, r.top}, color);
  DrawDottedLine(canvas, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, color);
  DrawDottedLine(canvas, {r.left, r.top}, {r.left, r.bottom - 1}, color);
  DrawDottedLine(canvas, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, color);
}

void FillEllipse(Canvas& canvas, const Rect& r, ColorRef color) {
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr || r.IsEmpty()) return;
  cairo_save(cr);
  // The unit circle is stretched into r. Cairo stores the path already transformed and
  // cairo_restore does not discard it, so it can be filled after the scaling is undone.
  cairo_translate(cr, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
  cairo_scale(cr, r.Width() / 2.0, r.Height() / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  SetColor(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
  canvas.CountTouched(r);
}

void FrameEllipse(Canvas& canvas, const Rect& r, ColorRef color, double line_width) {
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr || r.IsEmpty()) return;
  // A stroke lies half on each side of its path, so pulling the path in by half the width keeps
  // the ring inside r.
  const double inset = line_width / 2.0;
  cairo_save(cr);
  cairo_translate(cr, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
  cairo_scale(cr, r.Width() / 2.0 - inset, r.Height() / 2.0 - inset);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The scaling must be gone before the stroke, or in a wide, flat r the line would be thicker at
  // the sides than at the top.
  cairo_restore(cr);
  cairo_save(cr);
  SetColor(cr, color);
  cairo_set_line_width(cr, line_width);
  cairo_stroke(cr);
  cairo_restore(cr);
  canvas.CountTouched(r);
}

void FillPolygon(Canvas& canvas, const std::vector<Point>& points, ColorRef color) {
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr || points.size() < 3) return;
  Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
  cairo_save(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (const Point& p : points) {
    cairo_line_to(cr, p.x, p.y);
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
           std::max(box.bottom, p.y)};
  }
  cairo_close_path(cr);
  SetColor(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
  canvas.CountTouched(box);
}

void DrawCheckMark(Canvas& canvas, const Rect& r, ColorRef color) {
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr || r.IsEmpty()) return;
  const double w = r.Width();
  const double h = r.Height();
  cairo_save(cr);
  SetColor(cr, color);
  // A 16-pixel box gives 16 / 6 = 2.67; below 9 pixels the pen stays at 1.5.
  cairo_set_line_width(cr, std::max(1.5, std::min(w, h) / 6.0));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_move_to(cr, r.left + w * 0.18, r.top + h * 0.52);
  cairo_line_to(cr, r.left + w * 0.42, r.top + h * 0.76);
  cairo_line_to(cr, r.left + w * 0.84, r.top + h * 0.24);
  cairo_stroke(cr);
  cairo_restore(cr);
  canvas.CountTouched(r);
}

void DrawArrow(Canvas& canvas, const Rect& r, Arrow direction, ColorRef color) {
  const int cx = r.left + r.Width() / 2;
  const int cy = r.top + r.Height() / 2;
  // In a 16 x 16 box s is 4, and a down arrow gets rows of 7, 5, 3 and 1 pixels, from r.top + 6 to
  // r.top + 9. The lengths are odd in each direction, so the tip is a single pixel.
  const int s = std::max(2, std::min(r.Width(), r.Height()) / 4);
  // Whole-pixel rows so that small arrows stay crisp.
  for (int i = 0; i < s; ++i) {
    switch (direction) {
      case Arrow::kDown:
        canvas.FillRect({cx - s + i + 1, cy - s / 2 + i, cx + s - i, cy - s / 2 + i + 1}, color);
        break;
      case Arrow::kUp:
        canvas.FillRect({cx - s + i + 1, cy + s / 2 - i, cx + s - i, cy + s / 2 - i + 1}, color);
        break;
      case Arrow::kRight:
        canvas.FillRect({cx - s / 2 + i, cy - s + i + 1, cx - s / 2 + i + 1, cy + s - i}, color);
        break;
      case Arrow::kLeft:
        canvas.FillRect({cx + s / 2 - i, cy - s + i + 1, cx + s / 2 - i + 1, cy + s - i}, color);
        break;
    }
  }
}

void DrawBitmap(Canvas& canvas, int x, int y, const Bitmap& image, bool disabled) {
  if (!disabled) {
    canvas.AlphaBlend(x, y, image);
    return;
  }
  Bitmap grey = image;
  for (std::size_t i = 0; i + 3 < grey.rgba.size(); i += 4) {
    // The weights add up to 100, so l stays within 0 to 255 and v within 128 to 255: black becomes
    // mid grey and white stays white.
    const int l = (grey.rgba[i] * 30 + grey.rgba[i + 1] * 59 + grey.rgba[i + 2] * 11) / 100;
    const auto v = static_cast<std::uint8_t>(128 + l / 2);
    grey.rgba[i] = grey.rgba[i + 1] = grey.rgba[i + 2] = v;
    grey.rgba[i + 3] = static_cast<std::uint8_t>(grey.rgba[i + 3] / 2);
  }
  canvas.AlphaBlend(x, y, grey);
}

void DrawIcon(Canvas& canvas, int x, int y, const Icon& icon) {
  Bitmap shown = icon.color;
  // The mask is used only when it matches the picture in size and data length, which keeps the
  // index below within both arrays; otherwise the picture is drawn as it is.
  const bool masked = icon.mask.width == shown.width && icon.mask.height == shown.height &&
                      icon.mask.rgba.size() == shown.rgba.size();
  if (masked) {
    for (std::size_t i = 0; i + 3 < shown.rgba.size(); i += 4) {
      // A nonzero first byte in the mask makes the pixel fully transparent.
      if (icon.mask.rgba[i] != 0) shown.rgba[i + 3] = 0;
    }
  }
  canvas.AlphaBlend(x, y, shown);
}

void FillRectAlpha(Canvas& canvas, const Rect& r, ColorRef color, double alpha) {
  cairo_t* cr = canvas.Cairo();
  if (cr == nullptr || r.IsEmpty()) return;
  cairo_save(cr);
  SetColor(cr, color, alpha);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  canvas.CountTouched(r);
}

void DrawMessageIcon(Canvas& canvas, int x, int y, std::uint32_t mb_icon) {
  const Rect box = Rect::FromSize(x, y, 32, 32);
  Rect text = box;
  const Font font = [] {
    Font f = BoldFont();
    f.pixel_size = 22;
    return f;
  }();
  // Error: a red disc with a cross; question: a blue disc with "?"; warning: a yellow triangle
  // with "!"; information: a blue disc with "i".
  struct Look {
    std::uint32_t kind;
    const char* glyph;
    ColorRef shape;
    ColorRef ink;
  };
  static constexpr Look kLooks[] = {{0x10, "\xC3\x97", Rgb(200, 40, 40), Rgb(255, 255, 255)},
                                    {0x20, "?", Rgb(30, 100, 200), Rgb(255, 255, 255)},
                                    {0x30, "!", Rgb(240, 190, 30), Rgb(0, 0, 0)},
                                    {0x40, "i", Rgb(30, 100, 200), Rgb(255, 255, 255)}};
  for (const Look& look : kLooks) {
    // Buttons and other flags share mb_icon with the icon, so only these four bits are compared; a
    // value without a row in the table draws nothing.
    if (look.kind != (mb_icon & 0xF0)) continue;
    if (look.kind == 0x30) {
      FillPolygon(canvas, {{x + 16, y + 1}, {x + 31, y + 30}, {x + 1, y + 30}}, look.shape);
      // A triangle is narrow at the top, so moving the top edge down 5 pixels puts the centred
      // glyph about 2 pixels lower, in its wider part.
      text.top += 5;
    } else {
      FillEllipse(canvas, box, look.shape);
    }
    DrawText(canvas, look.glyph, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
             look.ink, font);
  }
}

}  // namespace kt::ui
