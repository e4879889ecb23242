// A window's place on the X display, without a test framework: for the program's display tests
// (x_user.h) and the benchmark that drives kinetra from outside (bench_kinetra_pause).
#pragma once

#include <optional>

// Last in every includer: the X11 headers define macros that other headers use as names.
#include <X11/Xlib.h>

namespace kinetra_testing {

// A window's place on the screen and its size.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

inline std::optional<ScreenRect> ScreenRectOf(Display* display, ::Window window) {
  XWindowAttributes attributes;
  if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  ScreenRect rect{0, 0, attributes.width, attributes.height};
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rect.x, &rect.y,
                        &child);
  return rect;
}

}  // namespace kinetra_testing
