// The screens of the X display: one per X screen, or one per RandR monitor of a screen with
// several. Kept apart from the rest of full-screen mode: the X headers define macros that clash
// with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "scenorama/render/display_screens.h"

#include "kt/base/clock.h"
#include "kt/base/log.h"

namespace scenorama::render {

namespace {

std::optional<std::vector<DisplayScreen>>& TestScreens() {
  static std::optional<std::vector<DisplayScreen>> screens;
  return screens;
}

}  // namespace

std::vector<DisplayScreen> EnumerateDisplayScreens() {
  if (TestScreens()) return *TestScreens();
  std::vector<DisplayScreen> screens;
  // A loaded X server now and then refuses a connection: a few tries before the display
  // counts as having no screens.
  Display* display = nullptr;
  for (int attempt = 0; attempt < 3 && display == nullptr; ++attempt) {
    if (attempt > 0) kt::GetClock().Sleep(50);
    display = XOpenDisplay(nullptr);
  }
  if (display == nullptr) {
    kt::Log(kt::LogLevel::kWarning, "render", "the X display cannot be opened to list its screens");
    return screens;
  }
  int event_base = 0;
  int error_base = 0;
  const bool randr = XRRQueryExtension(display, &event_base, &error_base) != 0;
  for (int s = 0; s < ScreenCount(display); ++s) {
    int monitors = 0;
    XRRMonitorInfo* info =
        randr ? XRRGetMonitors(display, RootWindow(display, s), True, &monitors) : nullptr;
    if (info != nullptr && monitors > 1) {
      for (int m = 0; m < monitors; ++m) {
        screens.push_back({s, {info[m].x, info[m].y, info[m].width, info[m].height}});
      }
    } else {
      screens.push_back({s, {0, 0, DisplayWidth(display, s), DisplayHeight(display, s)}});
    }
    if (info != nullptr) XRRFreeMonitors(info);
  }
  XCloseDisplay(display);
  return screens;
}

void SetDisplayScreensForTesting(std::optional<std::vector<DisplayScreen>> screens) {
  TestScreens() = std::move(screens);
}

}  // namespace scenorama::render
