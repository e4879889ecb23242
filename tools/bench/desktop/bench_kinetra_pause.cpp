// The Motion Player's pause on the real program: `kinetra` (the build's own) runs on the display
// with the demo scene, records a few seconds of demo-sim's stream, stops, and shows the Motion
// Player (Window > Motion Player). Each round replays the recording (a click on Start Replay) and
// then clicks the player's pause, its Stop Replay button (the replay halts at the frame shown;
// Start Replay goes on from there), through XTest from a connection of its own, as a user's input
// reaches the server. From the click on, the pixels are read back from the X server: the Stop
// Replay button's picture (red while the replay runs, grey once it has stopped) and the scene
// window's picture (its 3D views). The round's figure is the time from the click to the first
// picture on the display that shows the pause: the button greyed and the views no longer
// advancing (the time of the last changed picture of the views). Nothing inside the program is
// hooked: what is timed is what a user sees. Goal: two frame intervals at 60 Hz (33.3 ms).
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
#include "kt/base/free_port.h"
#include "kt/res/resources.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"

// Last: the X11 headers define macros that other headers use as names.
#include <X11/extensions/XTest.h>

#include "program_on_display.h"

namespace {

using kt::bench::Child;
using kt::bench::IgnoreXErrors;
using kt::bench::LoadAverage;
using kt::bench::Now;
using kt::bench::ReadText;
using kt::bench::ScreenGrab;
using kt::bench::ScreenRect;
using kt::bench::ScreenRectOf;

constexpr double kGoalMs = 2 * 1000.0 / 60.0;
// The main window's bands above the docked panes, and the colour of a pane's caption strip.
constexpr int kToolBarHeight = 30;
constexpr int kPaneCaption = 20;
constexpr unsigned long kCaptionStrip = 0xDAE2EC;  // 218, 226, 236
// The player's buttons in its dialog template (dialog units).
constexpr kt::res::DialogRect kStopReplay{66, 29, 18, 16};
constexpr kt::res::DialogRect kStartReplay{104, 29, 18, 16};
constexpr kt::res::DialogRect kFirstFrame{9, 29, 18, 16};
// How long the views must stay still after the button showed the pause (six frames at 60 Hz).
constexpr double kStillSeconds = 0.1;
// The longest a step may take before the benchmark gives up.
constexpr double kStepSeconds = 60.0;

// Pixels of strong colour in a picture: an icon drawn in colour, not greyed (a disabled button).
int ColourfulPixels(XImage* image) {
  int colourful = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const int r = static_cast<int>((pixel & image->red_mask) >> 16);
      const int g = static_cast<int>((pixel & image->green_mask) >> 8);
      const int b = static_cast<int>(pixel & image->blue_mask);
      colourful += std::max({r, g, b}) - std::min({r, g, b}) > 60 ? 1 : 0;
    }
  }
  return colourful;
}

bool Enabled(ScreenGrab& button) {
  XImage* image = button.Read();
  return image != nullptr && ColourfulPixels(image) >= 10;
}

// Waits (reading the screen every 2 ms) until the condition holds; false after `seconds`.
bool WaitFor(const std::function<bool()>& condition, double seconds = kStepSeconds) {
  return kt::bench::WaitFor(condition, seconds);
}

void Click(Display* user, int x, int y) {
  XTestFakeMotionEvent(user, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);
}

double Percentile(const std::vector<double>& sorted, int percent) {
  return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

void PrintFigure(const char* name, double value) {
  std::printf("%s %.2f %.2f %.3f %s\n", name, value, kGoalMs, value / kGoalMs,
              value <= kGoalMs ? "yes" : "no");
}

// Where a failing run leaves the picture of the screen (--screen-on-failure FILE, a PPM picture).
std::string g_failure_picture;
Display* g_display = nullptr;

int Fail(const std::string& text, const std::filesystem::path& output) {
  std::fprintf(stderr, "bench_kinetra_pause: %s\n", text.c_str());
  if (!g_failure_picture.empty() && g_display != nullptr) kt::bench::WriteScreen(g_display, g_failure_picture);
  const std::string log = ReadText(output);
  std::fprintf(stderr, "kinetra's output:\n%s\n",
               log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 60);
  // Seconds of the stream recorded before the replays (frames at `rate` a second).
  const int record_seconds = kt::bench::TakeIntOption(argc, argv, "--record-seconds", 8);
  const int rate = kt::bench::TakeIntOption(argc, argv, "--rate", 100);
  g_failure_picture = kt::bench::TakeTextOption(argc, argv, "--screen-on-failure", "");
  const int warm_up = 5;

  // The user's connection goes last, after the screen grabs that use it.
  const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr),
                                                               XCloseDisplay);
  Display* const user = connection.get();
  if (user == nullptr) {
    std::fprintf(stderr, "bench_kinetra_pause: no display (run it under scripts/with-display)\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XTestQueryExtension(user, &event_base, &error_base, &major, &minor) == 0) {
    std::fprintf(stderr, "bench_kinetra_pause: the display has no XTest\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXErrors);
  g_display = user;

  // A settings folder of its own: kinetra's default layout, whatever the user left elsewhere.
  const kt::bench::ScratchFolder scratch_folder("bench_kinetra_pause");
  if (scratch_folder.path().empty()) return 1;
  const std::filesystem::path& scratch = scratch_folder.path();
  const std::filesystem::path output = scratch / "kinetra.txt";
  const std::filesystem::path source = KT_SOURCE_DIR;

  const int anim = kt::FreeUdpPort(), request = kt::FreeUdpPort(), reply = kt::FreeUdpPort();
  Child sim("demo-sim",
            {"--anim-port", std::to_string(anim), "--request-port", std::to_string(request),
             "--reply-port", std::to_string(reply), "--rate", std::to_string(rate), "--duration",
             std::to_string(record_seconds + 120)},
            scratch / "demo-sim.txt");
  // The data source of the simulation (38719) started (38714), the recording's seconds, Stop
  // (38715), Window > Motion Player (38761).
  const std::string section = "DataPointBufferSettings.";
  Child kinetra("kinetra",
                {"--seconds",
                 "3600",
                 "--user-data",
                 section + "NetworkIpAddress=127.0.0.1",
                 "--user-data",
                 section + "NetworkPort1=" + std::to_string(anim),
                 "--user-data",
                 section + "NetworkPort2=" + std::to_string(request),
                 "--user-data",
                 section + "NetworkPort3=" + std::to_string(reply),
                 "--command",
                 "38719",
                 "--command",
                 "38714",
                 "--pause",
                 std::to_string(record_seconds),
                 "--command",
                 "38715",
                 "--command",
                 "38761",
                 (source / "examples/scenes/demo.xml").string()},
                output, scratch.string());
  if (!sim.Started() || !kinetra.Started())
    return Fail("demo-sim or kinetra did not start", output);
  if (!WaitFor([&] { return ReadText(output).find("command 38761 sent") != std::string::npos; },
               record_seconds + 120.0)) {
    return Fail("the recording did not end with the Motion Player shown", output);
  }
  sim.End(SIGTERM, 10);

  // The main window, the scene window in it, and the player in the right dock under its caption
  // strip (the strip's top row gives the dock's left edge).
  ::Window main = 0, scene = 0;
  if (!WaitFor([&] {
        main = kt::bench::FindWindow(user, DefaultRootWindow(user), kt::bench::IsMainWindowTitle);
        scene = main == 0 ? 0 : kt::bench::FindWindow(user, DefaultRootWindow(user), [](const std::string& t) {
          return t.size() >= 8 && t.compare(t.size() - 8, 8, "demo.xml") == 0;
        });
        return main != 0 && scene != 0;
      })) {
    return Fail("no main window with the scene window", output);
  }
  const std::optional<ScreenRect> main_rect = ScreenRectOf(user, main);
  const std::optional<ScreenRect> scene_rect = ScreenRectOf(user, scene);
  if (!main_rect || !scene_rect) return Fail("the windows went away", output);
  const int strip_top = kt::ui::kMenuBarHeight + kToolBarHeight + 1;
  int dock_left = 0;
  if (!WaitFor([&] {
        XImage* row = XGetImage(user, DefaultRootWindow(user), main_rect->x,
                                main_rect->y + strip_top, main_rect->width, 1, AllPlanes, ZPixmap);
        if (row == nullptr) return false;
        dock_left = main_rect->width - 1;
        while (dock_left > 0 && (XGetPixel(row, dock_left - 1, 0) & 0xFFFFFF) == kCaptionStrip) {
          --dock_left;
        }
        XDestroyImage(row);
        return dock_left < main_rect->width - 300;
      })) {
    return Fail("the Motion Player is not in the right dock", output);
  }
  const auto on_screen = [&](const kt::res::DialogRect& units) {
    const kt::ui::Rect r = kt::ui::DialogUnitsToPixels(units);
    return ScreenRect{main_rect->x + dock_left + r.left,
                      main_rect->y + strip_top - 1 + kPaneCaption + r.top, r.right - r.left,
                      r.bottom - r.top};
  };
  const ScreenRect stop_at = on_screen(kStopReplay), start_at = on_screen(kStartReplay),
                   first_at = on_screen(kFirstFrame);
  ScreenGrab stop_button(user, stop_at), start_button(user, start_at), first_button(user, first_at);
  ScreenGrab views(user, *scene_rect);
  const auto centre_of = [](const ScreenRect& r) {
    return std::pair<int, int>{r.x + r.width / 2, r.y + r.height / 2};
  };
  // The player shows the recording once it has caught up with the stopped source (at its last
  // frame: First Frame is enabled).
  if (!WaitFor([&] { return Enabled(first_button) || Enabled(start_button); })) {
    return Fail("the Motion Player shows no recording", output);
  }

  std::vector<double> latencies, button_ms, views_ms;
  int late_views = 0, rewinds = 0;
  for (int round = 0; round < rounds + warm_up; ++round) {
    // At the end of the recording Start Replay is greyed: back to the first frame.
    if (!Enabled(start_button)) {
      const auto [x, y] = centre_of(first_at);
      Click(user, x, y);
      ++rewinds;
      if (!WaitFor([&] { return Enabled(start_button); })) {
        return Fail("First Frame did not enable Start Replay", output);
      }
    }
    // Play: the replay runs (the pause is enabled) and the views advance.
    {
      const auto [x, y] = centre_of(start_at);
      Click(user, x, y);
    }
    if (!WaitFor([&] { return Enabled(stop_button); })) {
      return Fail("Start Replay did not start the replay", output);
    }
    // The pointer rests on the pause first (its hover picture is not the answer to the click),
    // then the replay runs on a while: 100 to 200 ms, so that clicks fall at every phase of the
    // views' frames.
    {
      const auto [x, y] = centre_of(stop_at);
      XTestFakeMotionEvent(user, -1, x, y, CurrentTime);
      XSync(user, False);
    }
    int changes = 0;
    views.Read();
    std::vector<char> last = views.Bytes();
    const double play_until = Now() + 0.1 + 0.1 * ((round * 37) % 100) / 100.0;
    while (Now() < play_until) {
      kt::GetClock().Sleep(2);
      views.Read();
      std::vector<char> now = views.Bytes();
      if (now != last) ++changes;
      last = std::move(now);
    }
    if (!Enabled(stop_button)) {
      // The recording ended while it played: this round starts again from the first frame.
      --round;
      continue;
    }
    if (changes == 0) return Fail("the views do not advance while the replay runs", output);

    // The click on the pause, and the screen read back until it shows the pause.
    const double clicked = Now();
    XTestFakeButtonEvent(user, 1, True, CurrentTime);
    XTestFakeButtonEvent(user, 1, False, CurrentTime);
    XFlush(user);
    double button_seen = 0.0, views_still = clicked;
    for (;;) {
      const double now = Now();
      if (button_seen == 0.0 && !Enabled(stop_button)) button_seen = Now();
      views.Read();
      std::vector<char> picture = views.Bytes();
      if (picture != last) {
        views_still = Now();
        last = std::move(picture);
      }
      if (button_seen != 0.0 && now - button_seen >= kStillSeconds) break;
      if (now - clicked >= kStepSeconds) return Fail("the pause did not reach the display", output);
      kt::GetClock().Sleep(1);
    }
    if (round < warm_up) continue;  // the first rounds warm the caches
    // The views still changed two frame intervals after the button showed the pause.
    if (views_still > button_seen + kGoalMs / 1000.0) ++late_views;
    button_ms.push_back((button_seen - clicked) * 1000.0);
    views_ms.push_back((views_still - clicked) * 1000.0);
    latencies.push_back((std::max(button_seen, views_still) - clicked) * 1000.0);
  }
  kinetra.End(SIGTERM, 60);

  for (std::vector<double>* list : {&latencies, &button_ms, &views_ms}) {
    std::sort(list->begin(), list->end());
  }
  std::printf(
      "rounds %zu (%d back to the first frame), shared memory %s, replay of %d s recorded at "
      "%d Hz, load average %s\n",
      latencies.size(), rewinds, stop_button.SharedMemory() ? "yes" : "no", record_seconds, rate,
      LoadAverage().c_str());
  std::printf(
      "click to the pause on the display: median %.2f ms, 95th percentile %.2f ms, "
      "worst %.2f ms\n",
      Percentile(latencies, 50), Percentile(latencies, 95), latencies.back());
  std::printf("  the button greyed: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms\n",
              Percentile(button_ms, 50), Percentile(button_ms, 95), button_ms.back());
  std::printf(
      "  the views' last new picture: median %.2f ms, 95th percentile %.2f ms, worst "
      "%.2f ms\n",
      Percentile(views_ms, 50), Percentile(views_ms, 95), views_ms.back());
  std::printf("  rounds whose views changed more than two frame intervals after the button: %d\n",
              late_views);
  std::printf("name value baseline ratio goal-met\n");
  PrintFigure("kinetra_pause_click_to_picture_ms_median", Percentile(latencies, 50));
  PrintFigure("kinetra_pause_click_to_picture_ms_p95", Percentile(latencies, 95));
  PrintFigure("kinetra_pause_click_to_picture_ms_worst", latencies.back());
  return 0;
}
