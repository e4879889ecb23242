// The screens of the display as full-screen mode numbers them.
#pragma once

#include <optional>
#include <vector>

#include "scenorama/render/render_services.h"

namespace scenorama::render {

// One screen of the display.
struct DisplayScreen {
  int x_screen = 0;  // the X screen number
  PixelRect rect;    // place and size within that X screen
};
// The display's screens (DISPLAY): one per X screen, or one per RandR monitor of a screen with
// several, in that order; empty without a display.
std::vector<DisplayScreen> EnumerateDisplayScreens();
// Replaces the display's screens for tests (nullopt: the real display again).
void SetDisplayScreensForTesting(std::optional<std::vector<DisplayScreen>> screens);

}  // namespace scenorama::render
