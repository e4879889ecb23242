/*
 * Draws small icons from a list of words and returns them as pixels or as PNG bytes. The words
 * give a size, a glyph name and one or two colours; once they are checked, the name selects a
 * drawing function from a fixed table. That function paints filled shapes on a canvas laid out as
 * a 16 x 16 grid, and the finished pixels are moved out to the caller. Nothing is blended, so the
 * order of the shapes inside a glyph decides what is seen. The only state kept between calls is
 * the glyph table.
 */
#include "icon_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "kt/base/text.h"

namespace kt::res {

namespace {

// Opaque unless an alpha is given. Glyphs use Colour{0, 0, 0, 0} as an eraser, which works because
// painting replaces all four channels of a pixel.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Accepts exactly '#' and six hex digits of either case; "#208020" gives 32, 128, 32 with alpha
// 255. Other text returns nullopt without a reason, and the caller words the message.
std::optional<Colour> ParseColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  Colour colour;
  std::uint8_t* parts[] = {&colour.r, &colour.g, &colour.b};
  for (int i = 0; i < 3; ++i) {
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[1 + i * 2 + k];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    *parts[i] = static_cast<std::uint8_t>(value);
  }
  return colour;
}

// A canvas whose drawing coordinates are in a 16 x 16 design grid, scaled to the real size.
class Canvas {
 public:
  // The zero bytes make the picture start fully transparent, so whatever a glyph leaves unpainted
  // stays see-through. The cast comes first so that the whole product is computed in size_t.
  Canvas(int width, int height) : image_{width, height, {}} {
    image_.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  }
  // Ends the use of the canvas: the pixel buffer moves out while width and height keep their
  // values, so drawing afterwards would index an empty buffer.
  Image Take() { return std::move(image_); }

  // Fills the design-grid rectangle [x0, x1] x [y0, y1] (inclusive cells).
  void Fill(double x0, double y0, double x1, double y1, Colour c) {
    // The + 1 makes the last cell count in full: Fill(3, 3, 12, 12) covers 3 to 13, ten cells each
    // way. Disk, Ring, Triangle and Line take points on the grid, not cells, so their coordinates
    // get no such addition and may reach 16.
    ForEachPixel(
        [&](double x, double y) { return x >= x0 && x <= x1 + 1 && y >= y0 && y <= y1 + 1; }, c);
  }
  void Frame(double x0, double y0, double x1, double y1, Colour c) {
    Fill(x0, y0, x1, y0, c);
    Fill(x0, y1, x1, y1, c);
    Fill(x0, y0, x0, y1, c);
    Fill(x1, y0, x1, y1, c);
  }
  void Disk(double cx, double cy, double r, Colour c) {
    ForEachPixel([&](double x, double y) { return Sq(x - cx) + Sq(y - cy) <= r * r; }, c);
  }
  void Ring(double cx, double cy, double r, double width, Colour c) {
    // The radius is the outer edge and the width grows inwards: radius 6 and width 2 paint
    // distances 4 to 6 from the centre.
    ForEachPixel(
        [&](double x, double y) {
          const double d = std::sqrt(Sq(x - cx) + Sq(y - cy));
          return d <= r && d >= r - width;
        },
        c);
  }
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Colour c) {
    // A point is inside when it is not strictly on opposite sides of two edges. This accepts the
    // corners in either winding order, and points exactly on an edge count as inside.
    ForEachPixel(
        [&](double x, double y) {
          const double d1 = Edge(x, y, ax, ay, bx, by);
          const double d2 = Edge(x, y, bx, by, cx, cy);
          const double d3 = Edge(x, y, cx, cy, ax, ay);
          const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
          const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
          return !(neg && pos);
        },
        c);
  }
  void Line(double x0, double y0, double x1, double y1, double width, Colour c) {
    ForEachPixel(
        [&](double x, double y) {
          const double dx = x1 - x0, dy = y1 - y0;
          const double len2 = dx * dx + dy * dy;
          // Projects the pixel onto the segment: t is 0 at the start and 1 at the end. Clamping it
          // measures pixels beyond an end from that end, which gives round caps. The zero-length
          // case avoids dividing by 0 and yields a dot.
          double t = len2 == 0 ? 0 : ((x - x0) * dx + (y - y0) * dy) / len2;
          t = std::clamp(t, 0.0, 1.0);
          return Sq(x - (x0 + t * dx)) + Sq(y - (y0 + t * dy)) <= Sq(width / 2);
        },
        c);
  }

 private:
  static double Sq(double v) { return v * v; }
  // Cross product whose sign tells on which side of the line through a and b the point p lies; it
  // is 0 on the line.
  static double Edge(double px, double py, double ax, double ay, double bx, double by) {
    return (px - bx) * (ay - by) - (ax - bx) * (py - by);
  }
  // Tests the centre of every pixel, mapped into the design grid.
  void ForEachPixel(const std::function<bool(double, double)>& inside, Colour c) {
    for (int py = 0; py < image_.height; ++py) {
      for (int px = 0; px < image_.width; ++px) {
        // Half a pixel is added to reach the centre: at width 32, px 0 maps to 0.25 and px 31 to
        // 15.75. Each axis scales by itself, so a 16 x 15 icon is squeezed slightly in height, not
        // cropped.
        const double x = (px + 0.5) * 16.0 / image_.width;
        const double y = (py + 0.5) * 16.0 / image_.height;
        if (!inside(x, y)) continue;
        std::uint8_t* p = &image_.rgba[(static_cast<std::size_t>(py) * image_.width + px) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
      }
    }
  }

  Image image_;
};

using Glyph = std::function<void(Canvas&, Colour, Colour)>;

// Built on the first call and returned by reference, so an iterator from one call can be compared
// with end() from another. Each function receives the main colour, then the second one; glyphs
// that need one colour leave the last parameter unnamed.
const std::map<std::string, Glyph>& Glyphs() {
  static const std::map<std::string, Glyph> glyphs = {
      {"play", [](Canvas& k, Colour c, Colour) { k.Triangle(4, 2, 4, 14, 13, 8, c); }},
      {"stop", [](Canvas& k, Colour c, Colour) { k.Fill(3, 3, 12, 12, c); }},
      {"pause",
       [](Canvas& k, Colour c, Colour) {
         k.Fill(3, 3, 6, 12, c);
         k.Fill(9, 3, 12, 12, c);
       }},
      {"record", [](Canvas& k, Colour c, Colour) { k.Disk(8, 8, 5.5, c); }},
      {"step_forward",
       [](Canvas& k, Colour c, Colour) {
         k.Triangle(3, 3, 3, 13, 10, 8, c);
         k.Fill(11, 3, 12, 12, c);
       }},
      {"step_back",
       [](Canvas& k, Colour c, Colour) {
         k.Triangle(13, 3, 13, 13, 6, 8, c);
         k.Fill(3, 3, 4, 12, c);
       }},
      {"fast_forward",
       [](Canvas& k, Colour c, Colour) {
         k.Triangle(1, 3, 1, 13, 8, 8, c);
         k.Triangle(8, 3, 8, 13, 15, 8, c);
       }},
      {"rewind",
       [](Canvas& k, Colour c, Colour) {
         k.Triangle(15, 3, 15, 13, 8, 8, c);
         k.Triangle(8, 3, 8, 13, 1, 8, c);
       }},
      {"first",
       [](Canvas& k, Colour c, Colour) {
         k.Fill(2, 3, 3, 12, c);
         k.Triangle(13, 3, 13, 13, 4, 8, c);
       }},
      {"last",
       [](Canvas& k, Colour c, Colour) {
         k.Triangle(3, 3, 3, 13, 12, 8, c);
         k.Fill(12, 3, 13, 12, c);
       }},
      {"loop",
       [](Canvas& k, Colour c, Colour) {
         k.Ring(8, 8, 6, 2, c);
         k.Triangle(10, 0, 10, 6, 14, 3, c);
       }},
      {"disk",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(2, 2, 13, 13, c);
         k.Fill(5, 2, 10, 6, d);
         k.Fill(4, 9, 11, 13, Colour{255, 255, 255, 255});
       }},
      {"film",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 2, 14, 13, c);
         for (int x = 2; x < 14; x += 3) {
           k.Fill(x, 3, x + 1, 3, d);
           k.Fill(x, 12, x + 1, 12, d);
         }
         k.Fill(3, 5, 12, 10, d);
       }},
      {"camera",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 5, 10, 12, c);
         k.Triangle(10, 8, 15, 4, 15, 13, d);
         k.Disk(4, 3, 2, d);
       }},
      {"eye",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 8, 6.5, c);
         k.Fill(0, 0, 15, 3, Colour{0, 0, 0, 0});
         k.Fill(0, 13, 15, 15, Colour{0, 0, 0, 0});
         k.Disk(8, 8, 2.5, d);
       }},
      {"plus",
       [](Canvas& k, Colour c, Colour) {
         k.Fill(7, 2, 8, 13, c);
         k.Fill(2, 7, 13, 8, c);
       }},
      {"minus", [](Canvas& k, Colour c, Colour) { k.Fill(2, 7, 13, 8, c); }},
      {"cross",
       [](Canvas& k, Colour c, Colour) {
         k.Line(3, 3, 13, 13, 2.5, c);
         k.Line(13, 3, 3, 13, 2.5, c);
       }},
      {"arrow_up", [](Canvas& k, Colour c, Colour) { k.Triangle(8, 2, 2, 12, 14, 12, c); }},
      {"arrow_down", [](Canvas& k, Colour c, Colour) { k.Triangle(8, 14, 2, 4, 14, 4, c); }},
      {"arrow_left", [](Canvas& k, Colour c, Colour) { k.Triangle(2, 8, 12, 2, 12, 14, c); }},
      {"arrow_right", [](Canvas& k, Colour c, Colour) { k.Triangle(14, 8, 4, 2, 4, 14, c); }},
      {"arrow_up_left", [](Canvas& k, Colour c, Colour) { k.Triangle(2, 2, 13, 4, 4, 13, c); }},
      {"arrow_up_right", [](Canvas& k, Colour c, Colour) { k.Triangle(14, 2, 3, 4, 12, 13, c); }},
      {"arrow_down_left",
       [](Canvas& k, Colour c, Colour) { k.Triangle(2, 14, 4, 3, 13, 12, c); }},
      {"arrow_down_right",
       [](Canvas& k, Colour c, Colour) { k.Triangle(14, 14, 12, 3, 3, 12, c); }},
      {"dot", [](Canvas& k, Colour c, Colour) { k.Disk(8, 8, 3, c); }},
      {"view1",
       [](Canvas& k, Colour c, Colour d) {
         // The view glyphs share a scheme: the second colour fills the whole frame, then panes of
         // the main colour are laid one cell in, so the border and any gap between panes are what
         // remains of the first fill.
         k.Fill(1, 2, 14, 13, d);
         k.Fill(2, 3, 13, 12, c);
       }},
      {"view2h",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 2, 14, 13, d);
         k.Fill(2, 3, 13, 6, c);
         k.Fill(2, 9, 13, 12, c);
       }},
      {"view2v",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 2, 14, 13, d);
         k.Fill(2, 3, 6, 12, c);
         k.Fill(9, 3, 13, 12, c);
       }},
      {"view4",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 2, 14, 13, d);
         k.Fill(2, 3, 6, 6, c);
         k.Fill(9, 3, 13, 6, c);
         k.Fill(2, 9, 6, 12, c);
         k.Fill(9, 9, 13, 12, c);
       }},
      {"fullscreen",
       [](Canvas& k, Colour c, Colour d) {
         k.Frame(0, 1, 15, 14, d);
         k.Triangle(1, 2, 6, 2, 1, 7, c);
         k.Triangle(14, 13, 9, 13, 14, 8, c);
       }},
      {"reload",
       [](Canvas& k, Colour c, Colour) {
         k.Ring(8, 8, 6, 2, c);
         // Clears the upper right quarter (x 8 to 16, y 0 to 8) to open the ring. The arrowhead
         // lies in that quarter, so it must be drawn afterwards.
         k.Fill(8, 0, 15, 7, Colour{0, 0, 0, 0});
         k.Triangle(8, 0, 8, 6, 13, 3, c);
       }},
      {"info",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 8, 7, c);
         k.Fill(7, 7, 8, 12, d);
         k.Fill(7, 3, 8, 4, d);
       }},
      {"gauge",
       [](Canvas& k, Colour c, Colour d) {
         k.Ring(8, 9, 7, 2, c);
         k.Fill(0, 12, 15, 15, Colour{0, 0, 0, 0});
         k.Line(8, 9, 12, 4, 1.5, d);
       }},
      {"bar",
       [](Canvas& k, Colour c, Colour d) {
         k.Frame(1, 5, 14, 10, d);
         k.Fill(2, 6, 9, 9, c);
       }},
      {"led",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 8, 6, d);
         k.Disk(8, 8, 4.5, c);
       }},
      {"numeric",
       [](Canvas& k, Colour c, Colour d) {
         k.Frame(1, 4, 14, 11, d);
         k.Fill(3, 6, 4, 9, c);
         k.Fill(6, 6, 9, 6, c);
         k.Fill(9, 6, 9, 9, c);
         k.Fill(6, 9, 9, 9, c);
         k.Fill(11, 6, 12, 9, c);
       }},
      {"instruments",
       [](Canvas& k, Colour c, Colour d) {
         k.Ring(5, 6, 4.5, 1.5, c);
         k.Frame(9, 9, 15, 14, d);
         k.Fill(10, 10, 12, 13, c);
       }},
      {"track",
       [](Canvas& k, Colour c, Colour d) {
         k.Line(1, 13, 6, 6, 2, c);
         k.Line(6, 6, 10, 10, 2, c);
         k.Line(10, 10, 15, 3, 2, c);
         k.Disk(15, 3, 1.5, d);
       }},
      {"tracks",
       [](Canvas& k, Colour c, Colour d) {
         k.Line(1, 10, 7, 4, 1.5, c);
         k.Line(7, 4, 14, 9, 1.5, c);
         k.Line(1, 14, 7, 8, 1.5, d);
         k.Line(7, 8, 14, 13, 1.5, d);
       }},
      {"cube",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(2, 6, 10, 14, c);
         // The canvas has no four-sided shape, so the top and the side are two triangles each,
         // sharing a diagonal. They are drawn after the front because its fill runs to x = 11, one
         // past the edge at 10 where the side begins.
         k.Triangle(2, 6, 6, 2, 14, 2, d);
         k.Triangle(2, 6, 10, 6, 14, 2, d);
         k.Triangle(10, 6, 14, 2, 14, 10, d);
         k.Triangle(10, 6, 10, 14, 14, 10, d);
       }},
      {"cubes",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 7, 7, 13, c);
         k.Fill(8, 3, 14, 9, d);
       }},
      {"sun",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 8, 4, c);
         k.Line(8, 0, 8, 2.5, 1.5, d);
         k.Line(8, 13.5, 8, 16, 1.5, d);
         k.Line(0, 8, 2.5, 8, 1.5, d);
         k.Line(13.5, 8, 16, 8, 1.5, d);
         k.Line(2.5, 2.5, 4, 4, 1.5, d);
         k.Line(12, 12, 13.5, 13.5, 1.5, d);
         k.Line(2.5, 13.5, 4, 12, 1.5, d);
         k.Line(12, 4, 13.5, 2.5, 1.5, d);
       }},
      {"cloud",
       [](Canvas& k, Colour c, Colour) {
         k.Disk(5, 9, 3.5, c);
         k.Disk(9, 7, 4.5, c);
         k.Disk(12, 10, 3, c);
         k.Fill(4, 10, 12, 12, c);
       }},
      {"folder",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 3, 6, 4, d);
         k.Fill(1, 5, 14, 13, c);
       }},
      {"document",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(3, 1, 12, 14, c);
         for (int y = 4; y < 13; y += 3) k.Fill(5, y, 10, y, d);
       }},
      {"list",
       [](Canvas& k, Colour c, Colour d) {
         for (int y = 2; y < 14; y += 4) {
           k.Fill(1, y, 3, y + 2, d);
           k.Fill(5, y + 1, 14, y + 1, c);
         }
       }},
      {"tree",
       [](Canvas& k, Colour c, Colour d) {
         k.Fill(1, 1, 5, 4, c);
         k.Fill(3, 5, 3, 12, d);
         k.Fill(3, 7, 7, 7, d);
         k.Fill(3, 12, 7, 12, d);
         k.Fill(8, 5, 13, 8, c);
         k.Fill(8, 10, 13, 13, c);
       }},
      {"signal",
       [](Canvas& k, Colour c, Colour d) {
         k.Line(0, 9, 3, 4, 1.5, c);
         k.Line(3, 4, 6, 12, 1.5, c);
         k.Line(6, 12, 10, 3, 1.5, c);
         k.Line(10, 3, 13, 10, 1.5, c);
         k.Line(13, 10, 16, 7, 1.5, c);
         k.Fill(0, 14, 15, 14, d);
       }},
      {"help",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 8, 7, c);
         k.Ring(8, 6, 3, 1.5, d);
         // Wipes the lower left of the ring with the disk's colour so that a hook remains. The
         // stem overlaps the wiped area and would lose a part if it came first.
         k.Fill(4, 6, 7, 9, c);
         k.Fill(7, 9, 8, 10, d);
         k.Fill(7, 12, 8, 13, d);
       }},
      {"check",
       [](Canvas& k, Colour c, Colour) {
         k.Line(2, 8, 6, 12, 2.5, c);
         k.Line(6, 12, 14, 3, 2.5, c);
       }},
      {"link",
       [](Canvas& k, Colour c, Colour d) {
         k.Ring(5, 8, 4, 1.5, c);
         k.Ring(11, 8, 4, 1.5, d);
       }},
      {"overlay_cross", [](Canvas& k, Colour c, Colour) { k.Line(9, 9, 15, 15, 2.5, c); k.Line(15, 9, 9, 15, 2.5, c); }},
      {"overlay_link", [](Canvas& k, Colour c, Colour) { k.Ring(12, 12, 3.5, 1.5, c); }},
      {"overlay_dot", [](Canvas& k, Colour c, Colour) { k.Disk(12, 12, 3, c); }},
      {"overlay_arrow", [](Canvas& k, Colour c, Colour) { k.Triangle(9, 15, 15, 15, 15, 9, c); }},
      {"mouse",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 6, 5, c);
         k.Disk(8, 10, 5, c);
         k.Fill(8, 1, 8, 6, d);
       }},
      {"light",
       [](Canvas& k, Colour c, Colour d) {
         k.Disk(8, 6, 5, c);
         k.Fill(6, 11, 10, 14, d);
       }},
      {"tool",
       [](Canvas& k, Colour c, Colour d) {
         k.Line(3, 13, 10, 6, 2.5, c);
         k.Ring(11, 5, 4, 2, d);
       }},
  };
  return glyphs;
}

// Three fifths of each channel, rounded down: 32, 128, 32 becomes 19, 76, 19. The products are
// computed in int, so 255 * 3 does not wrap. The result is opaque whatever alpha came in.
Colour Darker(Colour c) {
  return Colour{static_cast<std::uint8_t>(c.r * 3 / 5), static_cast<std::uint8_t>(c.g * 3 / 5),
                static_cast<std::uint8_t>(c.b * 3 / 5), 255};
}

}  // namespace

// Takes words such as 16 15 play #208020. The first thing wrong ends the call with nullopt and, if
// error is not null, a reason; no pixels are allocated before the words are accepted.
std::optional<Image> PaintIconImage(const std::vector<std::string>& words, std::string* error) {
  auto fail = [&](std::string reason) -> std::optional<Image> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  // Must come before any indexing: words[0] to words[3] exist from here on, and words[4] exists
  // just when the size is 5.
  if (words.size() < 4 || words.size() > 5) {
    return fail("expected: width height glyph #rrggbb [#rrggbb]");
  }
  const std::optional<std::int32_t> width = ParseInt32(words[0]);
  const std::optional<std::int32_t> height = ParseInt32(words[1]);
  // The lower bound rules out an empty or negative canvas; the upper one limits the pixels to 256
  // * 256 * 4 = 262144 bytes. The nullopt tests come first because the values are read right
  // after.
  if (!width || !height || *width < 1 || *height < 1 || *width > 256 || *height > 256) {
    return fail("icon size must be 1 to 256 pixels");
  }
  auto glyph = Glyphs().find(words[2]);
  if (glyph == Glyphs().end()) return fail("unknown glyph '" + words[2] + "'");
  const std::optional<Colour> colour = ParseColour(words[3]);
  if (!colour) return fail("bad colour " + words[3]);
  // The default when there is no fifth word. A fifth word that does not parse is an error, not a
  // return to this shade.
  std::optional<Colour> second = Darker(*colour);
  if (words.size() == 5) {
    second = ParseColour(words[4]);
    if (!second) return fail("bad colour " + words[4]);
  }
  Canvas canvas(*width, *height);
  glyph->second(canvas, *colour, *second);
  return canvas.Take();
}

// Has the same signature as ImageMaker in kt/res/script.h, so it can serve to draw "draw" images.
// A failed paint returns before encoding and leaves its own reason in error; otherwise any reason
// comes from EncodePng.
std::optional<std::vector<std::uint8_t>> PaintIcon(const std::vector<std::string>& words,
                                                   std::string* error) {
  std::optional<Image> image = PaintIconImage(words, error);
  if (!image) return std::nullopt;
  return EncodePng(*image, error);
}

// The names come out sorted, since the table is a std::map ordered by key.
std::vector<std::string> IconGlyphNames() {
  std::vector<std::string> names;
  for (const auto& entry : Glyphs()) names.push_back(entry.first);
  return names;
}

}  // namespace kt::res
