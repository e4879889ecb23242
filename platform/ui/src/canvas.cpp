#include "kt/ui/canvas.h"

#include <algorithm>
#include <cstring>

#include "kt/ui/controls.h"
#include "kt/ui/frame.h"
#include "kt/ui/window.h"

namespace kt::ui {

Canvas::Canvas(int width, int height, ColorRef fill) { Create(width, height, fill); }

void Canvas::Create(int width, int height, ColorRef fill) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  rgba_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  origin_ = {};
  clip_.reset();
  FillRect({0, 0, width_, height_}, fill);
}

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

bool Canvas::Visible(int x, int y, int* px, int* py) const {
  if (clip_ && !clip_->Contains({x, y})) return false;
  *px = x + origin_.x;
  *py = y + origin_.y;
  return *px >= 0 && *py >= 0 && *px < width_ && *py < height_;
}

ColorRef Canvas::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return Rgb(rgba_[i], rgba_[i + 1], rgba_[i + 2]);
}

std::uint8_t Canvas::GetAlpha(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4 + 3];
}

void Canvas::SetPixel(int x, int y, ColorRef color, std::uint8_t alpha) {
  int px = 0;
  int py = 0;
  if (!Visible(x, y, &px, &py)) return;
  const std::size_t i = (static_cast<std::size_t>(py) * width_ + px) * 4;
  rgba_[i] = static_cast<std::uint8_t>(RedOf(color));
  rgba_[i + 1] = static_cast<std::uint8_t>(GreenOf(color));
  rgba_[i + 2] = static_cast<std::uint8_t>(BlueOf(color));
  rgba_[i + 3] = alpha;
}

void Canvas::FillRect(const Rect& rect, ColorRef color) {
  // Row by row within the visible part (the clip box lies inside the canvas).
  const Rect box = GetClipBox();
  const int left = std::max(rect.left, box.left);
  const int right = std::min(rect.right, box.right);
  if (left >= right) return;
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(RedOf(color)),
                                 static_cast<std::uint8_t>(GreenOf(color)),
                                 static_cast<std::uint8_t>(BlueOf(color)), 0xFF};
  for (int y = std::max(rect.top, box.top); y < std::min(rect.bottom, box.bottom); ++y) {
    std::uint8_t* to = rgba_.data() + (static_cast<std::size_t>(y + origin_.y) * width_ +
                                       static_cast<std::size_t>(left + origin_.x)) *
                                          4;
    for (int x = left; x < right; ++x, to += 4) std::memcpy(to, pixel, 4);
  }
}

void Canvas::BitBlt(int x, int y, int cx, int cy, const Canvas& source, int sx, int sy) {
  if (cx <= 0 || cy <= 0) return;
  // Copy through a snapshot so that a canvas may copy onto itself.
  const Canvas from = &source == this ? Canvas(source) : Canvas();
  const Canvas& src = &source == this ? from : source;
  for (int row = 0; row < cy; ++row) {
    for (int col = 0; col < cx; ++col) {
      const int spx = sx + col + src.origin_.x;
      const int spy = sy + row + src.origin_.y;
      if (spx < 0 || spy < 0 || spx >= src.width_ || spy >= src.height_) continue;
      SetPixel(x + col, y + row, src.GetPixel(spx, spy), src.GetAlpha(spx, spy));
    }
  }
}

void Canvas::CopyImage(int x, int y, int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) return;
  const Rect box = GetClipBox();
  const int left = std::max(x, box.left);
  const int right = std::min(x + width, box.right);
  if (left >= right) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
  for (int row = std::max(y, box.top); row < std::min(y + height, box.bottom); ++row) {
    const std::uint8_t* from =
        rgba + (static_cast<std::size_t>(row - y) * width + static_cast<std::size_t>(left - x)) * 4;
    std::uint8_t* to = rgba_.data() + (static_cast<std::size_t>(row + origin_.y) * width_ +
                                       static_cast<std::size_t>(left + origin_.x)) *
                                          4;
    std::copy(from, from + bytes, to);
  }
}

void Canvas::AlphaBlend(int x, int y, const Bitmap& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return;
  }
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      int px = 0;
      int py = 0;
      if (!Visible(x + col, y + row, &px, &py)) continue;
      const std::size_t s = (static_cast<std::size_t>(row) * image.width + col) * 4;
      const std::size_t d = (static_cast<std::size_t>(py) * width_ + px) * 4;
      const int alpha = image.rgba[s + 3];
      for (int c = 0; c < 3; ++c) {
        const int blended = (image.rgba[s + c] * alpha + rgba_[d + c] * (255 - alpha) + 127) / 255;
        rgba_[d + c] = static_cast<std::uint8_t>(blended);
      }
      rgba_[d + 3] = static_cast<std::uint8_t>(alpha + (rgba_[d + 3] * (255 - alpha) + 127) / 255);
    }
  }
}

// ---- Painting windows ------------------------------------------------------------------------

namespace {

void PaintChildren(Window& window, Canvas& canvas, Point offset);

// The options of the paint in progress (user-interface thread only).
PaintOptions g_paint_options;

// WM_PRINTCLIENT with the canvas set to the window's client area at `offset`.
void PrintClient(Window& window, Canvas& canvas, Point offset) {
  if (g_paint_options.skip_surfaces && dynamic_cast<SurfaceWindow*>(&window) != nullptr) return;
  const Point saved_origin = canvas.GetOrigin();
  canvas.SetOrigin(offset);
  canvas.SetClip(window.GetClientRect());
  window.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WParam>(&canvas), PRF_CLIENT);
  canvas.ClearClip();
  canvas.SetOrigin(saved_origin);
}

void PaintOwnerDrawnButton(Window& button, Canvas& canvas, Point offset) {
  Window* parent = button.GetParent();
  if (parent == nullptr) return;
  const Point saved_origin = canvas.GetOrigin();
  canvas.SetOrigin({offset.x, offset.y});
  canvas.SetClip(button.GetClientRect());
  const Handle handle = button.GetHandle();
  parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WParam>(&canvas),
                      static_cast<LParam>(handle));
  if (IsWindow(handle)) {
    DrawItemStruct record;
    record.ctl_id = button.GetDlgCtrlID();
    record.item = handle;
    record.dc = &canvas;
    record.rc_item = button.GetClientRect();
    const auto* control = dynamic_cast<const Button*>(&button);
    if (control != nullptr && (control->GetState() & BST_PUSHED) != 0) {
      record.item_state |= ODS_SELECTED;
    }
    if (!button.IsWindowEnabled()) record.item_state |= ODS_DISABLED;
    if (GetFocus() == handle) record.item_state |= ODS_FOCUS;
    parent->SendMessage(WM_DRAWITEM, record.ctl_id, reinterpret_cast<LParam>(&record));
  }
  canvas.ClearClip();
  canvas.SetOrigin(saved_origin);
}

void PaintChildren(Window& window, Canvas& canvas, Point offset) {
  // Children in z-order, topmost first: paint the bottom one first.
  const std::vector<Handle> children = window.GetChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Window* child = Window::FromHandle(*it);
    if (child == nullptr || (child->GetStyle() & WS_VISIBLE) == 0) continue;
    const Rect place = child->GetRectInParent();
    const Point at{offset.x + place.left, offset.y + place.top};
    const Handle handle = child->GetHandle();
    PrintClient(*child, canvas, at);
    if (!IsWindow(handle)) continue;
    if (child->GetClassName() == "Button" &&
        (child->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW) {
      PaintOwnerDrawnButton(*child, canvas, at);
    }
    PaintChildren(*child, canvas, at);
  }
}

Handle g_locked = 0;

}  // namespace

bool PaintWindow(Handle handle, Canvas& canvas, const PaintOptions& options) {
  const PaintOptions saved = g_paint_options;
  g_paint_options = options;
  const bool painted = PaintWindow(handle, canvas);
  g_paint_options = saved;
  return painted;
}

bool PaintWindow(Handle handle, Canvas& canvas) {
  Window* window = Window::FromHandle(handle);
  if (window == nullptr) return false;
  if (canvas.IsEmpty()) {
    const Rect client = window->GetClientRect();
    canvas.Create(client.Width(), client.Height(), GetSysColor(COLOR_BTNFACE));
  } else if ((window->GetStyle() & WS_CHILD) == 0) {
    canvas.FillRect(window->GetClientRect(), GetSysColor(COLOR_BTNFACE));
  }
  PrintClient(*window, canvas, {0, 0});
  if (!IsWindow(handle)) return false;
  PaintChildren(*window, canvas, {0, 0});
  return true;
}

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
