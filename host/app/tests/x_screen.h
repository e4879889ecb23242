// A window's place on the X display, without a test framework: for the program's display tests
// (x_user.h) and the benchmarks that drive kinetra from outside (tools/bench/desktop).
#pragma once

#include <optional>
#include <string>

#include "kt/ui/draw.h"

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

// The horizontal centre of a title of the main window's menu bar, from the bar's left edge, as the
// window layer lays the bar out (each title its text's width and 16 pixels); none for a title the
// bar does not have.
inline std::optional<int> MenuBarTitleCentre(const std::string& title) {
  int x = 0;
  for (const std::string t :
       {"&File", "&View", "Visuali&zation", "&Simulation", "&Tools", "&Window"}) {
    const int width = kt::ui::MeasureText(t).cx + 16;
    if (t == title) return x + width / 2;
    x += width;
  }
  return std::nullopt;
}

}  // namespace kinetra_testing
