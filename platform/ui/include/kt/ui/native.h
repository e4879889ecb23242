// The windows of a display server that show windows of the (headless) window system. A presenter
// (KtUiX11) records the native window it made for a window here; the rendering side asks which
// native window a window's graphics context belongs in. Nothing here talks to a display.
#pragma once

#include <cstdint>

#include "kt/ui/types.h"

namespace kt::ui {

// The native window (an X11 window id) that shows `window`; 0 clears it.
void SetNativeWindow(Handle window, std::uint64_t native);
// The native window of `window` itself, 0 when it has none.
std::uint64_t GetNativeWindow(Handle window);

// The nearest window at or above `window` (itself, its parent, ...) that has a native window,
// with `window`'s client area in that window's client coordinates. Nothing found: native 0.
struct NativePlacement {
  std::uint64_t native = 0;
  Rect client;  // in the native window's client coordinates
};
NativePlacement FindNativePlacement(Handle window);

// The innermost visible window at a point of `root`'s client area (root itself when no child
// is there; 0 when the point is outside), and the point in that window's client coordinates.
// Group boxes are passed through: the controls inside one (or its parent) are found.
Handle WindowFromClientPoint(Handle root, Point point, Point* in_window = nullptr);

// The innermost visible window at a screen point among the visible top-level windows (topmost
// first; drag trackers excluded), and the point in its client
// coordinates; 0 when none is there.
Handle WindowFromScreenPoint(Point screen, Point* in_window = nullptr);

// Painting for a display: a presenter shows every top-level window as a window of its own and
// the 3D views (surface windows) through their graphics contexts' own windows. While one of these
// lives, a painted window (kt/ui/canvas.h) leaves out the popups it owns (they are painted as
// their own windows) and surface windows draw nothing.
class ScopedDisplayPaint {
 public:
  ScopedDisplayPaint();
  ~ScopedDisplayPaint();
  ScopedDisplayPaint(const ScopedDisplayPaint&) = delete;
  ScopedDisplayPaint& operator=(const ScopedDisplayPaint&) = delete;

 private:
  bool previous_;
};
bool IsDisplayPaint();

}  // namespace kt::ui
