// Drawing as data: a Canvas is the window system's device context, an RGBA pixel buffer with a
// clip rectangle and an origin. Owner-drawn controls draw into the canvas of their WM_DRAWITEM
// record; PaintWindow paints a window and its children into a canvas so that tests and
// screenshots read real pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kt/ui/types.h"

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
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = default;
  Canvas& operator=(const Canvas&) = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  // Resizes to the size (content lost, every pixel the colour); origin and clip reset.
  void Create(int width, int height, ColorRef fill = 0);

  // Drawing coordinates: a drawing point p is the pixel p + origin.
  void SetOrigin(Point origin) { origin_ = origin; }
  Point GetOrigin() const { return origin_; }
  // Drawing is clipped to the rectangle (drawing coordinates) and the canvas.
  void SetClip(const Rect& clip) { clip_ = clip; }
  void ClearClip() { clip_.reset(); }
  // The visible area in drawing coordinates.
  Rect GetClipBox() const;

  // Pixels by pixel coordinates (origin and clip do not apply); 0 outside.
  ColorRef GetPixel(int x, int y) const;
  std::uint8_t GetAlpha(int x, int y) const;

  // Drawing (drawing coordinates, clipped).
  void SetPixel(int x, int y, ColorRef color, std::uint8_t alpha = 0xFF);
  void FillRect(const Rect& rect, ColorRef color);
  // Copies cx x cy pixels of the source (from its drawing point sx, sy) to (x, y) (SRCCOPY).
  void BitBlt(int x, int y, int cx, int cy, const Canvas& source, int sx, int sy);
  // Copies an RGBA image (rows top to bottom, width * height * 4 bytes) to (x, y) as it is,
  // alpha included (clipped; SRCCOPY of a whole image).
  void CopyImage(int x, int y, int width, int height, const std::uint8_t* rgba);
  // Draws a straight-alpha image at (x, y): each pixel is blended over what is there.
  void AlphaBlend(int x, int y, const Bitmap& image);

  const std::vector<std::uint8_t>& Pixels() const { return rgba_; }
  Bitmap ToBitmap() const { return Bitmap{width_, height_, rgba_}; }

 private:
  bool Visible(int x, int y, int* px, int* py) const;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgba_;
  Point origin_;
  std::optional<Rect> clip_;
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
// client area at the canvas's 0,0): dialogs and top-level windows get the button face, every
// visible window gets WM_PRINTCLIENT (parents before their children), and each owner-drawn
// button is drawn by its parent's WM_CTLCOLORBTN and WM_DRAWITEM (which the parent reflects to
// the button unless it handles them). Other controls are not drawn. Hidden windows and their
// children are not drawn.
bool PaintWindow(Handle window, Canvas& canvas);
// How PaintWindow paints: skip_surfaces leaves out the pictures of surface windows (the panes
// that a graphics context draws itself, e.g. on a display), so that only the window layer's own
// drawing (bars, borders, controls) is painted.
struct PaintOptions {
  bool skip_surfaces = false;
};
bool PaintWindow(Handle window, Canvas& canvas, const PaintOptions& options);

// Locks the window's updates (one window at a time, 0 unlocks); false when another window is
// locked or the window does not exist.
bool LockWindowUpdate(Handle window);
Handle GetLockedWindow();

}  // namespace kt::ui
