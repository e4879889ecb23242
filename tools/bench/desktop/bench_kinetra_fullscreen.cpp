// Full-screen mode's first entry on the real program, as a user sees it: `kinetra` (the build's
// own) starts on the display with the demo scene and a settings folder of its own; once its
// scene window shows the textured scene, View > Full Screen Mode (Extended) is chosen with the
// mouse through XTest, and from the click on the whole screen is read back from the X server
// every few milliseconds until it shows the scene in full screen. Each run is a new kinetra, so
// every entry is a first one (the first full-screen context of the process). The figures of a
// run: the time from the click to the full-screen window mapped, to the first picture that shows
// the scene across the screen, and how long the screen was black in between (the goal: never;
// the screen shows the program's window as it was until the scene is there).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_options.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"

// Last: the X11 headers define macros that other headers use as names.
#include <X11/extensions/XTest.h>

#include "program_on_display.h"

namespace {

using kt::bench::Child;
using kt::bench::Now;
using kt::bench::ReadText;
using kt::bench::ScreenGrab;
using kt::bench::ScreenRect;
using kt::bench::ScreenRectOf;
using kt::bench::WaitFor;

// The longest a step may take before the benchmark gives up (a first frame on a busy machine
// takes seconds).
constexpr double kStepSeconds = 120.0;
// How long the screen is watched after the scene showed (a black picture after it counts too).
constexpr double kWatchAfterSceneSeconds = 1.0;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb PixelOf(XImage* image, int x, int y) {
  const unsigned long pixel = XGetPixel(image, x, y);
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

// What a picture of the screen (or a part) shows, from every fourth pixel in both directions.
struct PictureShares {
  double black = 0.0;  // no colour at all
  double grass = 0.0;  // the demo scene's ground
  double road = 0.0;   // its road
};

PictureShares SharesOf(XImage* image, int left, int top, int width, int height) {
  int black = 0, grass = 0, road = 0, all = 0;
  for (int y = top; y < top + height; y += 4) {
    for (int x = left; x < left + width; x += 4) {
      const Rgb p = PixelOf(image, x, y);
      ++all;
      if (std::max({p.r, p.g, p.b}) < 12) ++black;
      if (p.g > p.r + 25 && p.g > p.b + 25) ++grass;
      if (std::abs(p.r - p.g) < 16 && std::abs(p.g - p.b) < 16 && p.r > 60 && p.r < 200) ++road;
    }
  }
  if (all == 0) return {};
  return {static_cast<double>(black) / all, static_cast<double>(grass) / all,
          static_cast<double>(road) / all};
}

void Click(Display* user, int x, int y) {
  XTestFakeMotionEvent(user, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);
}

// The topmost mapped child of the root, 0 when none.
::Window TopmostWindow(Display* display) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  ::Window top = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      if (kt::bench::IsShown(display, children[i])) top = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return top;
}

struct RunFigures {
  double mapped_ms = -1.0;        // the full-screen window viewable
  double scene_ms = -1.0;         // the first picture of the scene across the screen
  double black_ms = 0.0;          // the screen black, in all
  double longest_black_ms = 0.0;  // the longest black spell
  int pictures = 0;               // pictures read from the click to the end of the watch
};

std::string g_keep_pictures;

// One run: a new kinetra, its first entry into full-screen mode; false (with the reason) when a
// step did not happen.
bool RunOnce(Display* user, int run, RunFigures& figures, std::string& failure) {
  const kt::bench::ScratchFolder scratch_folder("bench_kinetra_fullscreen");
  if (scratch_folder.path().empty()) return false;
  const std::filesystem::path& scratch = scratch_folder.path();
  const std::filesystem::path output = scratch / "kinetra.txt";
  const std::filesystem::path source = KT_SOURCE_DIR;
  Child kinetra("kinetra", {"--seconds", "3600", (source / "examples/scenes/demo.xml").string()},
                output, scratch.string());
  const auto fail = [&](const std::string& text) {
    failure = text;
    if (!g_keep_pictures.empty()) {
      kt::bench::WriteScreen(user, g_keep_pictures + "/run" + std::to_string(run) + "_failed.ppm");
    }
    const std::string log = ReadText(output);
    failure += "\nkinetra's output:\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    return false;
  };
  if (!kinetra.Started()) return fail("kinetra did not start");

  ::Window main = 0;
  if (!WaitFor(
          [&] {
            main = kt::bench::FindWindow(user, DefaultRootWindow(user),
                                         kt::bench::IsMainWindowTitle);
            return main != 0;
          },
          kStepSeconds, 50)) {
    return fail("no main window with the scene open");
  }
  XRaiseWindow(user, main);
  XSync(user, False);
  const int width = DisplayWidth(user, DefaultScreen(user));
  const int height = DisplayHeight(user, DefaultScreen(user));
  ScreenGrab screen(user, {0, 0, width, height});
  // The scene window's panes show the textured scene, and keep it for half a second.
  {
    PictureShares before;
    if (!WaitFor(
            [&] {
              XImage* image = screen.Read();
              if (image == nullptr) return false;
              before = SharesOf(image, 0, 0, width, height);
              if (before.grass <= 0.1 || before.road <= 0.03) return false;
              kt::GetClock().Sleep(500);
              image = screen.Read();
              if (image == nullptr) return false;
              const PictureShares again = SharesOf(image, 0, 0, width, height);
              return std::abs(again.grass - before.grass) < 0.01 &&
                     std::abs(again.road - before.road) < 0.01;
            },
            kStepSeconds, 50)) {
      return fail("the screen does not show the textured scene: grass " +
                  std::to_string(before.grass) + ", road " + std::to_string(before.road));
    }
  }

  // View > Full Screen Mode (Extended), the View menu's last item.
  const std::optional<ScreenRect> main_rect = ScreenRectOf(user, main);
  if (!main_rect) return fail("the main window went away");
  ::Window menu = 0;
  for (int attempt = 0; attempt < 5 && menu == 0; ++attempt) {
    Click(user, main_rect->x + kinetra_testing::MenuBarTitleCentre("&View").value_or(0),
          main_rect->y + kt::ui::kMenuBarHeight / 2);
    WaitFor(
        [&] {
          const ::Window top = TopmostWindow(user);
          if (top == main || top == 0) return false;
          XWindowAttributes attributes{};
          if (XGetWindowAttributes(user, top, &attributes) == 0 ||
              !attributes.override_redirect || attributes.height < 2 * kt::ui::kMenuItemHeight) {
            return false;
          }
          menu = top;
          return true;
        },
        10, 20);
  }
  if (menu == 0) return fail("the View menu did not open");
  const std::optional<ScreenRect> menu_rect = ScreenRectOf(user, menu);
  if (!menu_rect) return fail("the View menu went away");
  const int item_x = menu_rect->x + menu_rect->width / 2;
  const int item_y =
      menu_rect->y + menu_rect->height - 2 - kt::ui::kMenuItemHeight / 2;
  XTestFakeMotionEvent(user, -1, item_x, item_y, CurrentTime);
  XSync(user, False);
  kt::GetClock().Sleep(300);  // the item's hover picture first

  // Where the main window's menu bar was: in full screen the scene covers it.
  const int bar_left = std::max(0, main_rect->x);
  const int bar_top = std::max(0, main_rect->y);
  const int bar_width = std::min(width - bar_left, main_rect->width);
  std::vector<Rgb> bar_before;
  {
    XImage* image = screen.Read();
    if (image == nullptr) return fail("the screen cannot be read");
    for (int x = bar_left; x < bar_left + bar_width; x += 4) {
      bar_before.push_back(PixelOf(image, x, bar_top + kt::ui::kMenuBarHeight / 2));
    }
  }
  const auto bar_covered = [&](XImage* image) {
    int same = 0;
    std::size_t i = 0;
    for (int x = bar_left; x < bar_left + bar_width; x += 4, ++i) {
      const Rgb p = PixelOf(image, x, bar_top + kt::ui::kMenuBarHeight / 2);
      same += p.r == bar_before[i].r && p.g == bar_before[i].g && p.b == bar_before[i].b ? 1 : 0;
    }
    return same < static_cast<int>(bar_before.size()) / 4;
  };

  const double clicked = Now();
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XFlush(user);
  ::Window full_screen = 0;
  double last = clicked, black_since = -1.0;
  std::string last_kind;
  for (;;) {
    XImage* image = screen.Read();
    const double now = Now();
    if (image == nullptr) return fail("the screen cannot be read");
    ++figures.pictures;
    if (full_screen == 0) {
      full_screen = kt::bench::FindWindow(user, DefaultRootWindow(user), [](const std::string& t) {
        return t == "Kinetra full screen";
      });
    }
    if (full_screen != 0 && figures.mapped_ms < 0 && kt::bench::IsShown(user, full_screen)) {
      figures.mapped_ms = (now - clicked) * 1000.0;
    }
    const PictureShares shares = SharesOf(image, 0, 0, width, height);
    const bool black = shares.black > 0.5;
    const bool scene_shown = full_screen != 0 && figures.mapped_ms >= 0 && !black &&
                             shares.grass > 0.03 && shares.road > 0.015 && bar_covered(image);
    if (black) {
      if (black_since < 0) black_since = now;
      figures.black_ms += (now - last) * 1000.0;
      figures.longest_black_ms = std::max(figures.longest_black_ms, (now - black_since) * 1000.0);
    } else {
      black_since = -1.0;
    }
    if (scene_shown && figures.scene_ms < 0) figures.scene_ms = (now - clicked) * 1000.0;
    const std::string kind = black ? "black" : scene_shown ? "scene" : "other";
    if (kind != last_kind && !g_keep_pictures.empty()) {
      kt::bench::WriteScreen(user, g_keep_pictures + "/run" + std::to_string(run) + "_" +
                                       std::to_string(static_cast<int>((now - clicked) * 1000)) +
                                       "ms_" + kind + ".ppm");
    }
    last_kind = kind;
    last = now;
    if (figures.scene_ms >= 0 && now - clicked >= figures.scene_ms / 1000.0 + kWatchAfterSceneSeconds) {
      break;
    }
    if (now - clicked >= kStepSeconds) return fail("the scene did not show in full screen");
    kt::GetClock().Sleep(2);
  }
  kinetra.End(SIGTERM, 20);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = kt::bench::TakeIntOption(argc, argv, "--runs", 5);
  // Pictures of the screen where what it shows changes (PPM, for a look at a run).
  g_keep_pictures = kt::bench::TakeTextOption(argc, argv, "--keep-pictures", "");
  const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr),
                                                               XCloseDisplay);
  Display* const user = connection.get();
  if (user == nullptr) {
    std::fprintf(stderr,
                 "bench_kinetra_fullscreen: no display (run it under scripts/with-display)\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XTestQueryExtension(user, &event_base, &error_base, &major, &minor) == 0) {
    std::fprintf(stderr, "bench_kinetra_fullscreen: the display has no XTest\n");
    return 1;
  }
  XSetErrorHandler(kt::bench::IgnoreXErrors);
  std::printf("screen %dx%d, load average %s\n", DisplayWidth(user, DefaultScreen(user)),
              DisplayHeight(user, DefaultScreen(user)), kt::bench::LoadAverage().c_str());
  std::vector<RunFigures> all;
  for (int run = 0; run < runs; ++run) {
    RunFigures figures;
    std::string failure;
    if (!RunOnce(user, run, figures, failure)) {
      std::fprintf(stderr, "bench_kinetra_fullscreen: run %d: %s\n", run + 1, failure.c_str());
      return 1;
    }
    std::printf(
        "run %d: window mapped %.0f ms, scene %.0f ms, black %.0f ms in all (longest %.0f ms), "
        "%d pictures, load average %s\n",
        run + 1, figures.mapped_ms, figures.scene_ms, figures.black_ms, figures.longest_black_ms,
        figures.pictures, kt::bench::LoadAverage().c_str());
    std::fflush(stdout);
    all.push_back(figures);
  }
  double worst_black = 0.0, worst_scene = 0.0;
  for (const RunFigures& f : all) {
    worst_black = std::max(worst_black, f.black_ms);
    worst_scene = std::max(worst_scene, f.scene_ms);
  }
  std::printf("name value baseline ratio goal-met\n");
  std::printf("kinetra_fullscreen_first_entry_black_ms_worst %.0f 0 - %s\n", worst_black,
              worst_black == 0.0 ? "yes" : "no");
  std::printf("kinetra_fullscreen_first_entry_scene_ms_worst %.0f - - -\n", worst_scene);
  return 0;
}
