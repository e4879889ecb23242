// Drawing into a canvas: the one text function (DrawText: alignment, word wrap, ellipsis, "&"
// mnemonics underlined) over Pango, the fonts of the window layer, and the shapes the controls
// draw themselves with (lines, frames, 3D edges, focus marks, check marks, arrows, images).
// Colours come from GetSysColor, so that one light theme drives every control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kt/ui/canvas.h"
#include "kt/ui/types.h"

namespace kt::ui {

// DrawText format flags (the usual DT_ values).
constexpr std::uint32_t DT_TOP = 0x00000000;
constexpr std::uint32_t DT_LEFT = 0x00000000;
constexpr std::uint32_t DT_CENTER = 0x00000001;
constexpr std::uint32_t DT_RIGHT = 0x00000002;
constexpr std::uint32_t DT_VCENTER = 0x00000004;
constexpr std::uint32_t DT_BOTTOM = 0x00000008;
constexpr std::uint32_t DT_WORDBREAK = 0x00000010;
constexpr std::uint32_t DT_SINGLELINE = 0x00000020;
constexpr std::uint32_t DT_EXPANDTABS = 0x00000040;
constexpr std::uint32_t DT_NOCLIP = 0x00000100;
constexpr std::uint32_t DT_CALCRECT = 0x00000400;
constexpr std::uint32_t DT_NOPREFIX = 0x00000800;
constexpr std::uint32_t DT_PATH_ELLIPSIS = 0x00004000;
constexpr std::uint32_t DT_END_ELLIPSIS = 0x00008000;
constexpr std::uint32_t DT_WORD_ELLIPSIS = 0x00040000;
constexpr std::uint32_t DT_HIDEPREFIX = 0x00100000;

// A font: family, size in pixels and style.
struct Font {
  std::string family = "DejaVu Sans";
  double pixel_size = 11.0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// The font of dialogs, controls and menus ("DejaVu Sans", installed by scripts/install-deps).
const Font& GetGuiFont();
Font BoldFont(const Font& font = GetGuiFont());

struct FontMetrics {
  int ascent = 0;
  int height = 0;              // line height
  int average_char_width = 0;  // of "A..Za..z", rounded as dialog base units are
};
FontMetrics GetFontMetrics(const Font& font = GetGuiFont());

// The dialog base units of the GUI font (x: one pixel more than the average character width,
// y: line height); a dialog unit is x / 4 pixels across and y / 8 pixels down.
Size GetDialogBaseUnits();

// The one text function. Draws the text into the rectangle with the DT_ format: alignment
// (left, centre, right; top, vertical centre, bottom), DT_SINGLELINE or line breaks at "\n",
// DT_WORDBREAK, DT_END_ELLIPSIS / DT_WORD_ELLIPSIS / DT_PATH_ELLIPSIS, and "&x" mnemonics shown
// underlined ("&&" is one "&"; DT_NOPREFIX shows "&" as it is, DT_HIDEPREFIX hides the marks).
// Clipped to the rectangle unless DT_NOCLIP. With DT_CALCRECT nothing is drawn: the rectangle
// becomes the text's extent (its width kept for DT_WORDBREAK). Returns the text's height.
int DrawText(Canvas& canvas, std::string_view text, Rect& rect, std::uint32_t format,
             ColorRef color, const Font& font = GetGuiFont());
// The extent of the text as DrawText would lay it out (width -1: no width limit).
Size MeasureText(std::string_view text, const Font& font = GetGuiFont(),
                 std::uint32_t format = DT_SINGLELINE, int width = -1);
// An edit's text (no "&" prefixes) in the rectangle: one line vertically centred (DT_SINGLELINE)
// or wrapped lines from the top (DT_WORDBREAK), aligned as the format says; the bytes
// [sel_start, sel_end) on the highlight colour when show_selection is set, and the caret (a
// line) before byte `caret` when it is not negative. A single line scrolls so that the caret
// stays inside. Returns the caret's x (drawing coordinates), or the rectangle's left.
int DrawEditText(Canvas& canvas, std::string_view text, const Rect& rect, std::uint32_t format,
                 ColorRef color, int sel_start, int sel_end, bool show_selection, int caret,
                 const Font& font = GetGuiFont());
// The text without its "&" marks ("&&" becomes "&").
std::string StripMnemonics(std::string_view text);
// The key of the text's underlined letter ("E&xport" -> 'X', upper case), 0 for none ("&&" is a
// plain '&'; only letters and digits count).
std::uint32_t MnemonicKey(std::string_view text);

// ---- Shapes (drawing coordinates; pixel-exact where the rectangles are whole pixels) ---------

// A one-pixel line from a to b (both ends included), horizontal, vertical or slanted.
void DrawLine(Canvas& canvas, Point a, Point b, ColorRef color);
// A dotted one-pixel line (tree lines).
void DrawDottedLine(Canvas& canvas, Point a, Point b, ColorRef color);
// A one-pixel frame just inside the rectangle.
void FrameRect(Canvas& canvas, const Rect& rect, ColorRef color);
// Edges: raised (buttons, frames) or sunken (edits, lists, wells), one or two pixels.
enum class Edge { kRaised, kSunken, kEtched, kFlat };
void DrawEdge(Canvas& canvas, const Rect& rect, Edge edge);
// The dotted focus rectangle just inside the rectangle.
void DrawFocusRect(Canvas& canvas, const Rect& rect);
void FillEllipse(Canvas& canvas, const Rect& rect, ColorRef color);
void FrameEllipse(Canvas& canvas, const Rect& rect, ColorRef color, double line_width = 1.0);
void FillPolygon(Canvas& canvas, const std::vector<Point>& points, ColorRef color);
// A check mark filling the rectangle.
void DrawCheckMark(Canvas& canvas, const Rect& rect, ColorRef color);
// A filled triangle pointing in the direction, centred in the rectangle.
enum class Arrow { kUp, kDown, kLeft, kRight };
void DrawArrow(Canvas& canvas, const Rect& rect, Arrow direction, ColorRef color);
// An image (straight alpha) blended at (x, y); disabled images are drawn grey and faint.
void DrawBitmap(Canvas& canvas, int x, int y, const Bitmap& image, bool disabled = false);
// An icon: its colour image where the mask is not set.
void DrawIcon(Canvas& canvas, int x, int y, const Icon& icon);
// A flat fill of part of the rectangle with a translucent colour (selection overlays).
void FillRectAlpha(Canvas& canvas, const Rect& rect, ColorRef color, double alpha);

// The standard message-box icons (MB_ICONERROR, ..._QUESTION, ..._WARNING, ..._INFORMATION),
// drawn as a 32 x 32 picture at (x, y).
void DrawMessageIcon(Canvas& canvas, int x, int y, std::uint32_t mb_icon);

}  // namespace kt::ui
