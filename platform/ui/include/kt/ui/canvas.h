// Drawing as data: a Canvas is the window system's device context, a Cairo image surface with a
// clip rectangle and an origin. Controls draw into it on WM_PRINTCLIENT (kt/ui/draw.h has the
// shapes and the one text function), owner-drawn controls into the canvas of their WM_DRAWITEM
// record; PaintWindow paints a window and its children into a canvas so that tests and
// screenshots read real pixels.
//
// Pixels are kept as Cairo keeps them (32-bit premultiplied ARGB); the pixel accessors and
// Pixels() convert to straight-alpha RGBA at this one boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kt/ui/types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kt::ui {

// Owner-draw records (the usual ODT_/ODA_/ODS_ values).
constexpr std::uint32_t ODT_BUTTON = 4;
constexpr std::uint32_t ODA_DRAWENTIRE = 0x0001;
constexpr std::uint32_t ODS_SELECTED = 0x0001;
constexpr std::uint32_t ODS_DISABLED = 0x0004;
constexpr std::uint32_t ODS_FOCUS = 0x0010;
// Messages a parent reflects to the control that sent them (OCM_ = 0x2000 + the message).
constexpr MsgId OCM_BASE = 0x2000;
constexpr MsgId OCM_DRAWITEM = OCM_BASE + 0x002B;
constexpr MsgId OCM_CTLCOLORBTN = OCM_BASE + 0x0135;
constexpr MsgId WM_SETICON = 0x0080;
constexpr MsgId WM_GETICON = 0x007F;
constexpr WParam ICON_SMALL = 0;
constexpr WParam ICON_BIG = 1;
// Asks a window to draw its client area into the canvas that wparam points to (drawing
// coordinates are the window's client coordinates; the clip is its client area).
constexpr MsgId WM_PRINTCLIENT = 0x0318;
constexpr LParam PRF_CLIENT = 0x0004;

class Canvas {
 public:
  Canvas() = default;
  // A canvas of the size, every pixel the colour (opaque).
  Canvas(int width, int height, ColorRef fill = 0);
  virtual ~Canvas();
  Canvas(const Canvas& other);
  Canvas& operator=(const Canvas& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  // Resizes to the size (content lost, every pixel the colour); origin and clip reset.
  void Create(int width, int height, ColorRef fill = 0);

  // Drawing coordinates: a drawing point p is the pixel p + origin.
  void SetOrigin(Point origin);
  Point GetOrigin() const { return origin_; }
  // Drawing is clipped to the rectangle (drawing coordinates) and the canvas.
  void SetClip(const Rect& clip);
  void ClearClip();
  const std::optional<Rect>& GetClip() const { return clip_; }
  // The visible area in drawing coordinates.
  Rect GetClipBox() const;

  // Pixels by pixel coordinates (origin and clip do not apply); 0 outside.
  ColorRef GetPixel(int x, int y) const;
  std::uint8_t GetAlpha(int x, int y) const;

  // Drawing (drawing coordinates, clipped).
  void SetPixel(int x, int y, ColorRef color, std::uint8_t alpha = 0xFF);
  void FillRect(const Rect& rect, ColorRef color);
  // Every other pixel of a one-pixel-wide or -high rectangle (dotted lines), from its first.
  void FillDotted(const Rect& line, ColorRef color);
  // Copies cx x cy pixels of the source (from its drawing point sx, sy) to (x, y) (SRCCOPY).
  void BitBlt(int x, int y, int cx, int cy, const Canvas& source, int sx, int sy);
  // Copies an RGBA image (rows top to bottom, width * height * 4 bytes) to (x, y) as it is,
  // alpha included (clipped; SRCCOPY of a whole image).
  void CopyImage(int x, int y, int width, int height, const std::uint8_t* rgba);
  // Draws a straight-alpha image at (x, y): each pixel is blended over what is there.
  void AlphaBlend(int x, int y, const Bitmap& image);

  // The pixels as straight-alpha RGBA rows (converted from the surface on each call).
  const std::vector<std::uint8_t>& Pixels() const;
  Bitmap ToBitmap() const { return Bitmap{width_, height_, Pixels()}; }

  // The Cairo context of the canvas with the origin and the clip applied (drawing coordinates;
  // the painters of the window layer draw through it). Null for an empty canvas. Callers keep
  // the state they change between cairo_save and cairo_restore.
  cairo_t* Cairo();
  // The surface itself (pixel coordinates), for copies between canvases.
  cairo_surface_t* Surface() const;
  // Pixels written by drawing calls since the counter was reset: the areas of the clipped
  // rectangles drawn into (an upper bound; tests and benchmarks measure repaints with it).
  std::uint64_t TouchedPixels() const { return touched_; }
  void ResetTouchedPixels() { touched_ = 0; }
  // Counts the visible part of a rectangle (drawing coordinates) as touched.
  void CountTouched(const Rect& rect);

 private:
  bool Visible(int x, int y, int* px, int* py) const;
  std::uint32_t* Row(int y) { return argb_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const {
    return argb_.data() + static_cast<std::size_t>(y) * width_;
  }
  void ReleaseCairo();
  void BeginDirectAccess() const;
  void EndDirectAccess();
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> argb_;  // premultiplied, native byte order (Cairo's ARGB32)
  mutable std::vector<std::uint8_t> rgba_;
  Point origin_;
  std::optional<Rect> clip_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool cr_state_valid_ = false;
  // Cairo may hold drawing not yet in the pixels; the pixels were written past Cairo.
  mutable bool cairo_pending_ = false;
  bool pixels_written_ = false;
  std::uint64_t touched_ = 0;
};

// The record of WM_DRAWITEM (lparam points to it).
struct DrawItemStruct {
  std::uint32_t ctl_type = ODT_BUTTON;
  std::uint32_t ctl_id = 0;
  std::uint32_t item_action = ODA_DRAWENTIRE;
  std::uint32_t item_state = 0;  // ODS_*
  Handle item = 0;
  Canvas* dc = nullptr;
  Rect rc_item;
};

// Paints the window and its visible children into the canvas at their places (the window's
// client area at the canvas's 0,0; an empty canvas is made the window's size): a top-level
// window gets the button face, every visible window gets WM_PRINTCLIENT (parents before their
// children; controls draw themselves from their state), each owner-drawn button is drawn by its
// parent's WM_CTLCOLORBTN and WM_DRAWITEM (which the parent reflects to the button unless it
// handles them), and the visible popups owned by the window or its children (an open popup menu,
// a combo box's open list) are drawn over it. Hidden windows and their children are not drawn.
// The window's update region is validated.
bool PaintWindow(Handle window, Canvas& canvas);

// The frame of a top-level window: a border and, with WS_CAPTION, the caption bar.
struct FrameInsets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
FrameInsets GetFrameInsets(Handle window);
// The window as a user sees it: the canvas becomes the window's size plus its frame (border,
// caption bar with icon, title and close box) and the client area is painted inside it.
bool PaintWindowWithFrame(Handle window, Canvas& canvas);

// On-demand repainting: Invalidate adds a window's area to its top-level window's update region
// (top-level client coordinates); PaintUpdateRegion paints only those rectangles into a canvas
// that holds the window's last picture and validates them. Returns the rectangles painted.
std::vector<Rect> GetUpdateRegion(Handle window);
void ValidateWindow(Handle window);
std::vector<Rect> PaintUpdateRegion(Handle window, Canvas& canvas);

// Locks the window's updates (one window at a time, 0 unlocks); false when another window is
// locked or the window does not exist.
bool LockWindowUpdate(Handle window);
Handle GetLockedWindow();

}  // namespace kt::ui
