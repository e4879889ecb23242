// The desktop's answer to a click: a dialog with two check boxes is shown on the display; each
// round clicks one of them through XTest (from a second connection, as a user's server input
// arrives) and runs the stand-in host's idle loop, as kinetra does, until the presenter has put
// the picture with the changed check box on the display (and the server has it). The time from
// the click to that picture is the figure; the goal is two frame intervals at 60 Hz.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_options.h"
#include "kt/base/io_watch.h"
#include "kt/host/host.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/window.h"
#include "kt/ui/x11_presenter.h"

// Last: the X11 headers define macros that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace kt::ui;

namespace {

constexpr double kGoalMs = 2 * 1000.0 / 60.0;

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 60);
  std::string error;
  auto presenter = X11Presenter::Open("", &error);
  if (!presenter) {
    std::fprintf(stderr, "bench_desktop: %s\n", error.c_str());
    return 1;
  }
  Display* user = XOpenDisplay(nullptr);
  if (user == nullptr) return 1;
  presenter->ShowTopLevelWindows(true);
  kt::host::ResetHost();
  X11Presenter* const display = presenter.get();
  kt::host::SetMessagePump([display] {
    const int events = display->Poll();
    const int messages = PumpMessages();
    if (messages > 0) display->Update();
    return events + messages + kt::PollIoWatches();
  });

  DialogLayout layout;
  layout.id = 9401;
  layout.caption = "Click";
  layout.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  layout.rect = {0, 0, 300, 120};
  layout.Add(1001, "Button", "&Fog", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, {20, 20, 140, 44});
  layout.Add(1002, "Button", "&Haze", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, {160, 20, 280, 44});
  RegisterDialogLayout(layout);
  Dialog dialog(9401);
  dialog.CreateModeless();
  dialog.MoveWindow(Rect::FromSize(100, 100, 300, 120));

  // The check box whose picture is awaited, and its state then.
  Handle awaited = 0;
  int awaited_check = -1;
  bool presented = false;
  presenter->SetPresentedListener([&](Handle window) {
    if (window != dialog.GetHandle() || awaited == 0) return;
    auto* box = dynamic_cast<Button*>(kt::ui::Window::FromHandle(awaited));
    if (box != nullptr && box->GetCheck() == awaited_check) presented = true;
  });
  for (int i = 0; i < 2000 && !presenter->IsOnScreen(dialog.GetHandle()); ++i) {
    kt::host::RunIdleCycles(1);
  }
  if (!presenter->IsOnScreen(dialog.GetHandle())) {
    std::fprintf(stderr, "bench_desktop: the dialog did not appear\n");
    return 1;
  }

  std::vector<double> latencies;
  for (int round = 0; round < rounds + 5; ++round) {
    auto* box = dialog.Control<Button>(round % 2 == 0 ? 1001 : 1002);
    const Rect r = box->GetWindowRect();
    XTestFakeMotionEvent(user, -1, r.left + 8, r.top + r.Height() / 2, CurrentTime);
    XSync(user, False);
    for (int i = 0; i < 5; ++i) kt::host::RunIdleCycles(1);  // the pointer is there
    awaited = box->GetHandle();
    awaited_check = box->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    presented = false;
    const auto start = std::chrono::steady_clock::now();
    XTestFakeButtonEvent(user, 1, True, CurrentTime);
    XTestFakeButtonEvent(user, 1, False, CurrentTime);
    XFlush(user);
    int cycles = 0;
    while (!presented && cycles++ < 10000) kt::host::RunIdleCycles(1);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    if (!presented) {
      std::fprintf(stderr, "bench_desktop: round %d: no picture of the change\n", round);
      return 1;
    }
    if (round >= 5) latencies.push_back(ms);  // the first rounds warm the caches
    awaited = 0;
  }
  std::sort(latencies.begin(), latencies.end());
  const double median = latencies[latencies.size() / 2];
  const double p95 = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
  const double worst = latencies.back();
  const X11Presenter::Statistics stats = presenter->GetStatistics();
  std::printf("rounds %zu, shared memory %s, rectangles put %llu, load average %s\n",
              latencies.size(), presenter->UsesSharedMemory() ? "yes" : "no",
              static_cast<unsigned long long>(stats.puts), LoadAverage().c_str());
  std::printf("click to picture: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms\n",
              median, p95, worst);
  std::printf("name value baseline ratio goal-met\n");
  std::printf("desktop_click_to_picture_ms_median %.2f %.2f %.3f %s\n", median, kGoalMs,
              median / kGoalMs, median <= kGoalMs ? "yes" : "no");
  std::printf("desktop_click_to_picture_ms_p95 %.2f %.2f %.3f %s\n", p95, kGoalMs, p95 / kGoalMs,
              p95 <= kGoalMs ? "yes" : "no");
  dialog.DestroyWindow();
  kt::host::SetMessagePump(nullptr);
  presenter.reset();
  XCloseDisplay(user);
  return 0;
}
