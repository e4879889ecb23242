/*
 * Keeps a canvas as a buffer of premultiplied ARGB words that is written both directly and through
 * Cairo, and paints window trees into it. Direct access to the buffer is bracketed by
 * BeginDirectAccess and EndDirectAccess, which flush Cairo before and have it told of changes
 * after; Cairo() hands out the context with the current origin and clip applied. Window painting
 * goes from the entry functions through PaintRoot to the recursive PaintTree, which sets origin
 * and clip per window and sends WM_PRINTCLIENT. Handlers may destroy windows while they paint, so
 * the code keeps handles and checks them again after sending messages.
 */
#include "kt/ui/canvas.h"
#include "kt/ui/native.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>

#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/draw.h"
#include "kt/ui/window.h"

namespace kt::ui {

namespace {

// The one boundary between Cairo's premultiplied ARGB32 words and straight-alpha colours.
std::uint32_t Premultiply(int r, int g, int b, int a) {
  // Adding 127 before dividing by 255 rounds to the nearest value: 255 at alpha 128 gives (32640 +
  // 127) / 255 = 128.
  const auto mul = [a](int c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
  return (static_cast<std::uint32_t>(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Writes four bytes in the order R, G, B, A. The round trip through 8-bit premultiplied values
// loses precision: 200 at alpha 128 is stored as 100 and comes back as (25500 + 64) / 128 = 199.
void Unpremultiply(std::uint32_t word, std::uint8_t* rgba) {
  const int a = static_cast<int>(word >> 24);
  const int r = static_cast<int>((word >> 16) & 0xFF);
  const int g = static_cast<int>((word >> 8) & 0xFF);
  const int b = static_cast<int>(word & 0xFF);
  // Opaque words need no division, and alpha 0 must not reach it, since alpha is the divisor.
  if (a == 255 || a == 0) {
    rgba[0] = static_cast<std::uint8_t>(r);
    rgba[1] = static_cast<std::uint8_t>(g);
    rgba[2] = static_cast<std::uint8_t>(b);
  } else {
    // The cap matters for a word whose component exceeds its alpha, where the quotient would pass
    // 255 and wrap in the byte.
    rgba[0] = static_cast<std::uint8_t>(std::min(255, (r * 255 + a / 2) / a));
    rgba[1] = static_cast<std::uint8_t>(std::min(255, (g * 255 + a / 2) / a));
    rgba[2] = static_cast<std::uint8_t>(std::min(255, (b * 255 + a / 2) / a));
  }
  rgba[3] = static_cast<std::uint8_t>(a);
}

}  // namespace

Canvas::Canvas(int width, int height, ColorRef fill) { Create(width, height, fill); }

Canvas::~Canvas() { ReleaseCairo(); }

Canvas::Canvas(const Canvas& other)
    : width_(other.width_),
      height_(other.height_),
      origin_(other.origin_),
      clip_(other.clip_),
      touched_(other.touched_) {
  // Cairo drawing still pending on the source has to land in its buffer before the buffer is
  // copied. The surface and context are not copied, because they refer to the other canvas's
  // pixels; this canvas makes its own on demand.
  other.BeginDirectAccess();
  argb_ = other.argb_;
}

Canvas& Canvas::operator=(const Canvas& other) {
  if (this == &other) return *this;
  // The surface points into argb_, whose storage the assignment below may replace, so it has to go
  // first.
  ReleaseCairo();
  other.BeginDirectAccess();
  width_ = other.width_;
  height_ = other.height_;
  argb_ = other.argb_;
  origin_ = other.origin_;
  clip_ = other.clip_;
  touched_ = other.touched_;
  return *this;
}

void Canvas::ReleaseCairo() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
  cr_state_valid_ = false;
}

// Must run before argb_ is read or written directly. It is const, so that the reading methods can
// call it too, and costs nothing when Cairo has not been handed out since the last flush.
void Canvas::BeginDirectAccess() const {
  if (surface_ != nullptr && cairo_pending_) {
    cairo_surface_flush(surface_);
    cairo_pending_ = false;
  }
}

// Without a surface there is nothing to record: one made later starts from the buffer as it then
// is.
void Canvas::EndDirectAccess() {
  // Told to Cairo when it draws next (Cairo()).
  if (surface_ != nullptr) pixels_written_ = true;
}

// Sets every second pixel of a line one pixel thick; any height other than 1 is taken as a
// vertical line at the left edge. A line {10, 5, 15, 6} sets x = 10, 12 and 14. Clipping skips
// dots without shifting the pattern, so a partial repaint puts them in the same places.
void Canvas::FillDotted(const Rect& line, ColorRef color) {
  const Rect box = GetClipBox();
  BeginDirectAccess();
  const std::uint32_t word = Premultiply(RedOf(color), GreenOf(color), BlueOf(color), 0xFF);
  const bool across = line.Height() == 1;
  const int n = across ? line.Width() : line.Height();
  for (int i = 0; i < n; i += 2) {
    const int x = across ? line.left + i : line.left;
    const int y = across ? line.top : line.top + i;
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
    Row(y + origin_.y)[x + origin_.x] = word;
    ++touched_;
  }
  EndDirectAccess();
}

void Canvas::Create(int width, int height, ColorRef fill) {
  // The old surface refers to the storage that assign may reallocate, so it is released before the
  // buffer changes.
  ReleaseCairo();
  // Negative sizes become 0, which leaves an empty canvas: Surface() and Cairo() then give null.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  argb_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
               Premultiply(RedOf(fill), GreenOf(fill), BlueOf(fill), 0xFF));
  origin_ = {};
  clip_.reset();
  touched_ = 0;
}

// The clip is held in drawing coordinates, so moving the origin also moves the clip's place on the
// canvas. Cairo() applies both again once the state is marked invalid.
void Canvas::SetOrigin(Point origin) {
  if (origin == origin_) return;
  origin_ = origin;
  cr_state_valid_ = false;
}

// Replaces the former clip instead of intersecting with it; a caller that wants to narrow the clip
// has to intersect first.
void Canvas::SetClip(const Rect& clip) {
  if (clip_ && *clip_ == clip) return;
  clip_ = clip;
  cr_state_valid_ = false;
}

void Canvas::ClearClip() {
  if (!clip_) return;
  clip_.reset();
  cr_state_valid_ = false;
}

// The surface borrows argb_ and owns no pixels, so it must not outlive that storage. The cast is
// needed because Cairo takes a writable pointer. Rows are packed, which gives a stride of width_ *
// 4 bytes.
cairo_surface_t* Canvas::Surface() const {
  if (surface_ == nullptr && !IsEmpty()) {
    auto* self = const_cast<Canvas*>(this);
    self->surface_ =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(self->argb_.data()),
                                            CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
  }
  return surface_;
}

// Fetch the context here before each run of Cairo drawing instead of keeping it across direct
// writes: this call reports those writes to Cairo and notes that a flush will be needed before the
// next direct access.
cairo_t* Canvas::Cairo() {
  if (IsEmpty()) return nullptr;
  if (cr_ == nullptr) {
    cr_ = cairo_create(Surface());
    cr_state_valid_ = false;
  }
  if (pixels_written_) {
    cairo_surface_mark_dirty(surface_);
    pixels_written_ = false;
  }
  cairo_pending_ = true;
  if (!cr_state_valid_) {
    // Cairo clips only ever shrink and translations add up, so both are reset before the new ones
    // are applied. The clip rectangle follows the translation because it is in drawing
    // coordinates.
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, origin_.x, origin_.y);
    if (clip_) {
      cairo_rectangle(cr_, clip_->left, clip_->top, clip_->Width(), clip_->Height());
      cairo_clip(cr_);
    }
    cr_state_valid_ = true;
  }
  return cr_;
}

void Canvas::CountTouched(const Rect& rect) {
  const Rect box = GetClipBox();
  const int w = std::min(rect.right, box.right) - std::max(rect.left, box.left);
  const int h = std::min(rect.bottom, box.bottom) - std::max(rect.top, box.top);
  // Both sides are tested on their own, since two negative extents would multiply to a positive
  // area.
  if (w > 0 && h > 0) touched_ += static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

// Converts the whole buffer on every call into one member vector, so the returned reference shows
// new contents after the next call.
const std::vector<std::uint8_t>& Canvas::Pixels() const {
  BeginDirectAccess();
  rgba_.resize(argb_.size() * 4);
  for (std::size_t i = 0; i < argb_.size(); ++i) Unpremultiply(argb_[i], rgba_.data() + i * 4);
  return rgba_;
}

// The drawable area in drawing coordinates, which is why the canvas bounds are shifted by minus
// the origin. For a 100 x 50 canvas with origin (10, 5) the bounds are {-10, -5, 90, 45}; a clip
// {0, 0, 200, 20} cuts them to {0, 0, 90, 20}. Adding the origin to a point inside the box gives a
// valid pixel position.
Rect Canvas::GetClipBox() const {
  Rect box{-origin_.x, -origin_.y, width_ - origin_.x, height_ - origin_.y};
  if (clip_) {
    box.left = std::max(box.left, clip_->left);
    box.top = std::max(box.top, clip_->top);
    box.right = std::min(box.right, clip_->right);
    box.bottom = std::min(box.bottom, clip_->bottom);
  }
  if (box.IsEmpty()) return {};
  return box;
}

// Tests the clip in drawing coordinates, then converts to canvas pixels and tests the bounds. The
// outputs may be used only when the result is true.
bool Canvas::Visible(int x, int y, int* px, int* py) const {
  if (clip_ && !clip_->Contains({x, y})) return false;
  *px = x + origin_.x;
  *py = y + origin_.y;
  return *px >= 0 && *py >= 0 && *px < width_ && *py < height_;
}

// Takes canvas pixels and ignores origin and clip, unlike SetPixel, which takes drawing
// coordinates. A position outside the canvas gives 0.
ColorRef Canvas::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  BeginDirectAccess();
  std::uint8_t rgba[4];
  Unpremultiply(Row(y)[x], rgba);
  return Rgb(rgba[0], rgba[1], rgba[2]);
}

std::uint8_t Canvas::GetAlpha(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  BeginDirectAccess();
  return static_cast<std::uint8_t>(Row(y)[x] >> 24);
}

// Stores the colour with its alpha in place of the old pixel; nothing is blended.
void Canvas::SetPixel(int x, int y, ColorRef color, std::uint8_t alpha) {
  int px = 0;
  int py = 0;
  if (!Visible(x, y, &px, &py)) return;
  BeginDirectAccess();
  Row(py)[px] = Premultiply(RedOf(color), GreenOf(color), BlueOf(color), alpha);
  ++touched_;
  EndDirectAccess();
}

void Canvas::FillRect(const Rect& rect, ColorRef color) {
  // Row by row within the visible part (the clip box lies inside the canvas).
  const Rect box = GetClipBox();
  // Right and bottom edges are exclusive, so a rectangle that only touches the box ends with left
  // equal to right and draws nothing.
  const int left = std::max(rect.left, box.left);
  const int right = std::min(rect.right, box.right);
  const int top = std::max(rect.top, box.top);
  const int bottom = std::min(rect.bottom, box.bottom);
  if (left >= right || top >= bottom) return;
  BeginDirectAccess();
  const std::uint32_t word = Premultiply(RedOf(color), GreenOf(color), BlueOf(color), 0xFF);
  // An 8 x 8 area (64 pixels) goes to Pixman, a 7 x 9 one (63) to the loop. pixman_fill counts its
  // stride in 32-bit words, hence width_ without the factor 4, and takes canvas pixels, hence the
  // added origin.
  if ((right - left) * (bottom - top) >= 64) {
    // Pixman's fill (the one Cairo uses) for larger areas.
    pixman_fill(argb_.data(), width_, 32, left + origin_.x, top + origin_.y, right - left,
                bottom - top, word);
  } else {
    for (int y = top; y < bottom; ++y) {
      std::uint32_t* to = Row(y + origin_.y) + left + origin_.x;
      std::fill(to, to + (right - left), word);
    }
  }
  touched_ += static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
  EndDirectAccess();
}

// Copies the stored words with their alpha, without blending. Both positions are in the drawing
// coordinates of their own canvas; the target's clip applies, the source's does not.
void Canvas::BitBlt(int x, int y, int cx, int cy, const Canvas& source, int sx, int sy) {
  if (cx <= 0 || cy <= 0) return;
  // Copy through a snapshot so that a canvas may copy onto itself.
  const Canvas from = &source == this ? Canvas(source) : Canvas();
  const Canvas& src = &source == this ? from : source;
  // Both buffers are touched directly, so drawing pending on either canvas has to be flushed.
  src.BeginDirectAccess();
  BeginDirectAccess();
  const Rect box = GetClipBox();
  for (int row = 0; row < cy; ++row) {
    const int ty = y + row;
    // The source position is checked as a canvas pixel after its origin is added, while the target
    // is checked against the clip box in drawing coordinates. Pixels that fall outside on either
    // side are skipped one by one.
    const int spy = sy + row + src.origin_.y;
    if (ty < box.top || ty >= box.bottom || spy < 0 || spy >= src.height_) continue;
    for (int col = 0; col < cx; ++col) {
      const int tx = x + col;
      const int spx = sx + col + src.origin_.x;
      if (tx < box.left || tx >= box.right || spx < 0 || spx >= src.width_) continue;
      Row(ty + origin_.y)[tx + origin_.x] = src.Row(spy)[spx];
      ++touched_;
    }
  }
  EndDirectAccess();
}

// Replaces pixels with straight-alpha RGBA bytes, without blending. The caller must supply width *
// height * 4 bytes in packed rows.
void Canvas::CopyImage(int x, int y, int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) return;
  const Rect box = GetClipBox();
  const int left = std::max(x, box.left);
  const int right = std::min(x + width, box.right);
  if (left >= right) return;
  BeginDirectAccess();
  for (int row = std::max(y, box.top); row < std::min(y + height, box.bottom); ++row) {
    // Skips the source rows and columns that the clip cut off: with x = -3 and the box starting at
    // 0, each row begins 3 pixels, or 12 bytes, into the image row.
    const std::uint8_t* from =
        rgba + (static_cast<std::size_t>(row - y) * width + static_cast<std::size_t>(left - x)) * 4;
    std::uint32_t* to = Row(row + origin_.y) + left + origin_.x;
    for (int col = left; col < right; ++col, from += 4) {
      *to++ = Premultiply(from[0], from[1], from[2], from[3]);
    }
    touched_ += static_cast<std::uint64_t>(right - left);
  }
  EndDirectAccess();
}

void Canvas::AlphaBlend(int x, int y, const Bitmap& image) {
  // An image whose buffer is shorter than its size claims is not drawn at all, so the loop below
  // cannot read past its end.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return;
  }
  BeginDirectAccess();
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      int px = 0;
      int py = 0;
      if (!Visible(x + col, y + row, &px, &py)) continue;
      const std::size_t s = (static_cast<std::size_t>(row) * image.width + col) * 4;
      std::uint32_t& word = Row(py)[px];
      std::uint8_t dst[4];
      Unpremultiply(word, dst);
      const int alpha = image.rgba[s + 3];
      int out[3];
      for (int c = 0; c < 3; ++c) {
        // Blends straight colours, rounded to nearest: 200 at alpha 128 over an opaque 100 gives
        // (25600 + 12700 + 127) / 255 = 150.
        out[c] = (image.rgba[s + c] * alpha + dst[c] * (255 - alpha) + 127) / 255;
      }
      // An opaque destination stays opaque: alpha 128 over 255 gives 128 + (32385 + 127) / 255 =
      // 128 + 127 = 255.
      const int a = alpha + (dst[3] * (255 - alpha) + 127) / 255;
      word = Premultiply(out[0], out[1], out[2], a);
      ++touched_;
    }
  }
  EndDirectAccess();
}

// ---- Painting windows ------------------------------------------------------------------------

namespace {

// Rectangles that do not overlap give an all-zero one, never one with swapped edges.
Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

// The canvas's clip and origin for one window: its client area at `offset`, within `area`
// (canvas pixels); restored when it goes.
class WindowClip {
 public:
  WindowClip(Canvas& canvas, const Window& window, Point offset, const Rect& area)
      : canvas_(canvas), origin_(canvas.GetOrigin()), clip_(canvas.GetClip()) {
    canvas.SetOrigin(offset);
    // Brings the area into the window's coordinates: with offset (30, 20), {0, 0, 100, 100}
    // becomes {-30, -20, 70, 80}, and a 50 x 200 client area is then visible in {0, 0, 50, 80}.
    const Rect in_window = area.Offset(-offset.x, -offset.y);
    visible_ = Intersect(window.GetClientRect(), in_window);
    canvas.SetClip(visible_);
  }
  ~WindowClip() {
    canvas_.SetOrigin(origin_);
    // A canvas that had no clip must get none back, which is why the saved clip is optional.
    if (clip_) {
      canvas_.SetClip(*clip_);
    } else {
      canvas_.ClearClip();
    }
  }
  bool Empty() const { return visible_.IsEmpty(); }

 private:
  Canvas& canvas_;
  Point origin_;
  std::optional<Rect> clip_;
  Rect visible_;
};

// Has the parent draw the button: first WM_CTLCOLORBTN, then WM_DRAWITEM with a record of the
// button's state. The record can live on the stack because SendMessage is synchronous.
void PaintOwnerDrawnButton(Window& button, Canvas& canvas) {
  Window* parent = button.GetParent();
  if (parent == nullptr) return;
  const Handle handle = button.GetHandle();
  parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WParam>(&canvas),
                      static_cast<LParam>(handle));
  // The parent's handler may have destroyed the button, so the handle, not the object, is asked
  // before the button is used again.
  if (!IsWindow(handle)) return;
  DrawItemStruct record;
  record.ctl_id = button.GetDlgCtrlID();
  record.item = handle;
  record.dc = &canvas;
  record.rc_item = button.GetClientRect();
  const auto* control = dynamic_cast<const Button*>(&button);
  // The caller recognises the button by class name and style, so the object need not be a Button;
  // without one the pressed state is left out.
  if (control != nullptr && (control->GetState() & BST_PUSHED) != 0) {
    record.item_state |= ODS_SELECTED;
  }
  if (!button.IsWindowEnabled()) record.item_state |= ODS_DISABLED;
  if (GetFocus() == handle) record.item_state |= ODS_FOCUS;
  parent->SendMessage(WM_DRAWITEM, record.ctl_id, reinterpret_cast<LParam>(&record));
}

// Paints the window (its client area at `offset` in canvas pixels) and then its visible
// children, bottom of the z-order first, within `area` (canvas pixels).
void PaintTree(Window& window, Canvas& canvas, Point offset, const Rect& area) {
  const Handle handle = window.GetHandle();
  {
    WindowClip clip(canvas, window, offset, area);
    // Nothing of the window shows, so its children, which are confined to its client area, are
    // skipped with it.
    if (clip.Empty()) return;
    // The message goes through the window's own handlers first; the default processing of
    // WM_PRINTCLIENT calls PaintClient.
    window.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WParam>(&canvas), PRF_CLIENT);
    if (!IsWindow(handle)) return;
    if (window.GetClassName() == "Button" && (window.GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW) {
      PaintOwnerDrawnButton(window, canvas);
      if (!IsWindow(handle)) return;
    }
  }
  // Children are confined to the part of the parent that lies in the area, and the limit narrows
  // further at each level of the recursion.
  const Rect inside = Intersect(area, window.GetClientRect().Offset(offset.x, offset.y));
  // A copy, because handlers run by the painting may change the child list during the loop. A
  // handle whose window has gone is skipped when FromHandle gives null.
  const std::vector<Handle> children = window.GetChildren();
  // The list is topmost first, so walking it backwards paints the topmost child last, over its
  // siblings.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Window* child = Window::FromHandle(*it);
    if (child == nullptr || (child->GetStyle() & WS_VISIBLE) == 0) continue;
    const Rect place = child->GetRectInParent();
    PaintTree(*child, canvas, {offset.x + place.left, offset.y + place.top}, inside);
    if (!IsWindow(handle)) return;
  }
}

// True when the window is `root` or one of its descendants.
bool Within(Handle root, Handle window) {
  if (window == root) return true;
  const Window* r = Window::FromHandle(root);
  return r != nullptr && r->IsChild(window);
}

// The visible popups (menus, open lists) owned by the root window or one of its children, at
// their places over it.
void PaintOwnedPopups(Window& root, Canvas& canvas, Point offset, const Rect& area) {
  // Popups are placed in screen coordinates, so the root's screen position is subtracted: a root
  // at (100, 50) and a popup at (120, 90) with offset (0, 0) put the popup at (20, 40) on the
  // canvas.
  const Point origin = root.ClientToScreen(Point{0, 0});
  const std::vector<Handle> tops = TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* popup = Window::FromHandle(*it);
    if (popup == nullptr || popup == &root || (popup->GetStyle() & WS_VISIBLE) == 0 ||
        (popup->GetStyle() & WS_POPUP) == 0 || !Within(root.GetHandle(), popup->GetOwnerHandle())) {
      continue;
    }
    const Rect place = popup->GetWindowRect();
    PaintTree(*popup, canvas, {offset.x + place.left - origin.x, offset.y + place.top - origin.y},
              area);
  }
}

void PaintRoot(Window& window, Canvas& canvas, Point offset, const Rect& area) {
  const Handle handle = window.GetHandle();
  // A top-level window gets the button face, unless it draws its whole client area itself.
  if ((window.GetStyle() & WS_CHILD) == 0 && dynamic_cast<const Dialog*>(&window) == nullptr) {
    const Rect fill = Intersect(area, window.GetClientRect().Offset(offset.x, offset.y));
    WindowClip clip(canvas, window, {0, 0}, fill);
    if (!clip.Empty()) canvas.FillRect(fill, GetSysColor(COLOR_BTNFACE));
  }
  PaintTree(window, canvas, offset, area);
  // Popups come last, to lie over the tree. While a ScopedDisplayPaint is alive they are left out.
  if (IsWindow(handle) && !IsDisplayPaint()) PaintOwnedPopups(window, canvas, offset, area);
}

// May still name a window that has since been destroyed, so it is checked with IsWindow wherever
// it is read.
Handle g_locked = 0;
bool g_display_paint = false;

}  // namespace

// Remembers the former value, so that scopes nest: the end of an inner one leaves the outer one in
// force.
ScopedDisplayPaint::ScopedDisplayPaint() : previous_(g_display_paint) { g_display_paint = true; }
ScopedDisplayPaint::~ScopedDisplayPaint() { g_display_paint = previous_; }
bool IsDisplayPaint() { return g_display_paint; }

// An empty canvas is sized to the client area, while one that has a size keeps it and limits the
// painting. Returns false for an unknown handle, and also when a handler destroyed the window
// during painting.
bool PaintWindow(Handle handle, Canvas& canvas) {
  Window* window = Window::FromHandle(handle);
  if (window == nullptr) return false;
  if (canvas.IsEmpty()) {
    const Rect client = window->GetClientRect();
    canvas.Create(client.Width(), client.Height(), GetSysColor(COLOR_BTNFACE));
  }
  PaintRoot(*window, canvas, {0, 0}, {0, 0, canvas.Width(), canvas.Height()});
  if (!IsWindow(handle)) return false;
  ValidateWindow(handle);
  return true;
}

FrameInsets GetFrameInsets(Handle handle) {
  const Window* window = Window::FromHandle(handle);
  if (window == nullptr || (window->GetStyle() & WS_CHILD) != 0) return {};
  // The whole mask is compared because WS_CAPTION, as in Win32, combines the bits of WS_BORDER and
  // WS_DLGFRAME; a window with just one of them gets the thin border below. With a font height of
  // 15 the top inset is 32.
  if ((window->GetStyle() & WS_CAPTION) == WS_CAPTION) {
    return {1, GetFontMetrics().height + 17, 1, 1};
  }
  if (window->GetStyle() & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) return {1, 1, 1, 1};
  return {};
}

bool PaintWindowWithFrame(Handle handle, Canvas& canvas) {
  Window* window = Window::FromHandle(handle);
  if (window == nullptr) return false;
  const FrameInsets f = GetFrameInsets(handle);
  const Rect client = window->GetClientRect();
  const int width = client.Width() + f.left + f.right;
  const int height = client.Height() + f.top + f.bottom;
  // Always makes the canvas anew, so its former contents, origin and clip are lost.
  canvas.Create(width, height, GetSysColor(COLOR_BTNFACE));
  if (f.left + f.top + f.right + f.bottom > 0) {
    const bool active = true;
    FrameRect(canvas, {0, 0, width, height},
              GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
    // A plain border has a top inset of 1, so a larger one means there is a caption.
    if (f.top > 1) {
      const Rect caption{1, 1, width - 1, f.top};
      canvas.FillRect(caption, GetSysColor(COLOR_ACTIVECAPTION));
      int text_left = caption.left + 8;
      if (const Icon* icon = window->GetIcon(false); icon != nullptr && icon->color.width > 0) {
        DrawIcon(canvas, text_left, caption.top + (caption.Height() - icon->color.height) / 2,
                 *icon);
        // The title starts after the icon and a gap of 6: with an icon 16 wide at x = 9 it starts
        // at 31.
        text_left += icon->color.width + 6;
      }
      const ColorRef caption_text = GetSysColor(COLOR_CAPTIONTEXT);
      int buttons_left = caption.right;
      if (window->GetStyle() & WS_SYSMENU) {
        // The close box takes the last 40 pixels of the caption, and the title ends 4 before it.
        // At width 200 the box spans 159 to 199, its cross is centred at 179 and the title ends at
        // 155; without WS_SYSMENU it ends at 195.
        const Rect close{caption.right - 40, caption.top, caption.right, caption.bottom};
        const int cx = close.left + close.Width() / 2;
        const int cy = close.top + close.Height() / 2;
        DrawLine(canvas, {cx - 5, cy - 5}, {cx + 5, cy + 5}, caption_text);
        DrawLine(canvas, {cx - 5, cy + 5}, {cx + 5, cy - 5}, caption_text);
        buttons_left = close.left;
      }
      Rect title{text_left, caption.top, buttons_left - 4, caption.bottom};
      DrawText(canvas, window->GetWindowText(), title,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, caption_text);
    }
  }
  // The area is the client area alone, so neither the window nor its popups can paint over the
  // frame.
  PaintRoot(*window, canvas, {f.left, f.top},
            Rect::FromSize(f.left, f.top, client.Width(), client.Height()));
  if (!IsWindow(handle)) return false;
  ValidateWindow(handle);
  return true;
}

std::vector<Rect> PaintUpdateRegion(Handle handle, Canvas& canvas) {
  Window* window = Window::FromHandle(handle);
  if (window == nullptr) return {};
  std::vector<Rect> region = GetUpdateRegion(handle);
  // The region is marked valid before painting, so whatever the handlers invalidate meanwhile is
  // kept for the next call.
  ValidateWindow(handle);
  for (const Rect& r : region) {
    // Each rectangle is cut to the canvas, which is not resized here; an empty canvas receives
    // nothing. The returned rectangles are the uncut ones.
    PaintRoot(*window, canvas, {0, 0}, Intersect(r, {0, 0, canvas.Width(), canvas.Height()}));
    if (!IsWindow(handle)) break;
  }
  return region;
}

// Handle 0 releases the lock. One window at most holds it: locking the same window again succeeds,
// another live window's lock refuses the request, and a lock left by a destroyed window gives way.
bool LockWindowUpdate(Handle window) {
  if (window == 0) {
    g_locked = 0;
    return true;
  }
  if (!IsWindow(window) || (g_locked != 0 && g_locked != window && IsWindow(g_locked))) {
    return false;
  }
  g_locked = window;
  return true;
}

Handle GetLockedWindow() { return IsWindow(g_locked) ? g_locked : 0; }

}  // namespace kt::ui
