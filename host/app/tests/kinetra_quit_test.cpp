// Quitting kinetra on the display while the simulation data runs or a replay plays, as a user
// does it with the mouse and the keyboard alone (XTest): File > Exit, Alt+F4 and the main
// window's close box. The component refuses to close and says why; the host shows that in one
// message box and asks whether to stop the data and quit. "No" keeps the program running with its
// data; "Yes" stops the data and ends the program with exit code 0. Every step waits for what the
// program shows (its windows, its output, the screen's pixels).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/base/text.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "scenorama/ids.h"
#include "x_user.h"

namespace ids = scenorama::ids;

// A named namespace: in a unity build this file shares its batch with the other display tests.
namespace kinetra_quit_testing {

using namespace kinetra_testing;

constexpr int kStepSeconds = 60;
// What the program prints: the component's refusal, the host's question with the user's answer,
// the data stopped by the host.
constexpr const char* kRefusal =
    "information [Scenorama 499]: The visualisation cannot be closed while the simulation data "
    "runs or is replayed. Stop it first.";
constexpr const char* kQuestion =
    "message box \"Kinetra\": The visualisation cannot be closed while the simulation data runs "
    "or is replayed. Stop it first.\n\nStop the simulation data and quit? -> ";
constexpr const char* kGoesOn = "the run goes on";
constexpr int kLeaveTheBox = -1;

// How often `part` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& part, std::size_t from = 0) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The pixels of a rectangle of a picture, row by row.
std::vector<std::uint8_t> Region(const kt::res::Image& image, const kt::ui::Rect& r) {
  std::vector<std::uint8_t> pixels;
  for (int y = std::max(0, r.top); y < std::min(r.bottom, image.height); ++y) {
    for (int x = std::max(0, r.left); x < std::min(r.right, image.width); ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      pixels.insert(pixels.end(), p, p + 4);
    }
  }
  return pixels;
}

class KinetraQuit : public XUserTest {
 protected:
  // kinetra with the demo scene, pointed at the simulation's stream, with a settings folder of
  // its own; its main window once the scene window shows in it and the menu bar is painted.
  ::Window StartKinetra(std::optional<BackgroundKinetra>& kinetra, const ScratchFolder& scratch,
                        const scenorama::routing::testing::DemoSimStream& sim) {
    std::vector<std::string> arguments = {"--seconds", "280", "--variables"};
    for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
      if (!part.empty()) arguments.push_back(part);
    }
    arguments.push_back((SourceDir() / "examples" / "scenes" / "demo.xml").string());
    kinetra.emplace(arguments, scratch.path() / "out.txt",
                    std::vector<std::string>{"HOME=" + scratch.path().string()});
    ::Window main = 0;
    if (!WaitFor([&] { return (main = FindWindowTitled(display_, "Kinetra", true)) != 0; },
                 kStepSeconds) ||
        !WaitFor([&] { return FindChildTitled(display_, main, "demo.xml") != 0; }, kStepSeconds) ||
        !WaitFor(
            [&] {
              const std::optional<kt::res::Image> picture = GrabWindow(display_, main);
              return picture && DarkPixels(*picture, 0, 0, 200, kt::ui::kMenuBarHeight) > 40;
            },
            kStepSeconds)) {
      ADD_FAILURE() << "no main window with the scene\n" << kinetra->Output();
      return 0;
    }
    return main;
  }

  // kinetra as StartKinetra starts it, with demo-sim streaming, and the data started from the
  // menus; its main window (0 after a failure).
  ::Window StartWithTheData(std::optional<BackgroundKinetra>& kinetra,
                            const ScratchFolder& scratch) {
    sim_.emplace(10, 300);
    if (!sim_->Started()) {
      ADD_FAILURE() << "demo-sim did not start";
      return 0;
    }
    const ::Window main = StartKinetra(kinetra, scratch, *sim_);
    if (main == 0) return 0;
    if (!StartTheData(main, *kinetra)) {
      std::string shot;
      if (const auto screen = GrabWindow(display_, DefaultRootWindow(display_))) {
        shot = KeepFailurePicture(*screen, "kinetra-quit-data-not-started.png");
      }
      ADD_FAILURE() << "the data did not start (the screen: " << shot << ")\n"
                    << kinetra->Output();
      return 0;
    }
    return main;
  }

  // The run answered "Yes" (from `asked_at` in the output) ends in order with exit code 0: the
  // answer, then the data stopped by its command (38715 Stop, 38747 Stop Replay), then the end of
  // the run, and no component refusing still. The output.
  std::string ExpectEndedInOrder(BackgroundKinetra& kinetra, std::size_t asked_at,
                                 std::uint32_t stop_command) {
    EXPECT_EQ(kinetra.Wait(kStepSeconds), 0) << kinetra.Output();
    const std::string output = kinetra.Output();
    const std::size_t yes = output.find(std::string(kQuestion) + "Yes", asked_at);
    const std::size_t stopping = output.find(
        kt::Format("stopping the simulation data to close (command %u)", stop_command), asked_at);
    const std::size_t ended = output.find("idle cycles run", asked_at);
    EXPECT_NE(yes, std::string::npos) << output;
    EXPECT_NE(stopping, std::string::npos) << output;
    EXPECT_NE(ended, std::string::npos) << output;
    EXPECT_LT(yes, stopping) << output;
    EXPECT_LT(stopping, ended) << output;
    EXPECT_EQ(output.find("still asks to keep running"), std::string::npos) << output;
    return output;
  }

  // Simulation > Sources > the network data point, then Simulation > Start: the data runs (the
  // data rate is printed with a number).
  bool StartTheData(::Window main, BackgroundKinetra& kinetra) {
    const std::string simulation_items = "xx-xx-x";
    ::Window simulation = OpenMenuOfMainWindow(display_, main, "&Simulation");
    if (simulation == 0) return false;
    const std::optional<ScreenRect> at = ScreenRectOf(display_, simulation);
    if (!at) return false;
    const int y = at->y + MenuItemCentre(simulation_items, 6);
    ::Window sources = 0;
    for (int attempt = 0; attempt < 6 && sources == 0; ++attempt) {
      MoveTo(display_, at->x + 20 + attempt, y);
      MoveTo(display_, at->x + 30 + attempt, y);
      sources = WaitForPaintedPopupMenu(display_, {simulation}, 10);
    }
    if (sources == 0) return false;
    const std::optional<ScreenRect> list = ScreenRectOf(display_, sources);
    if (!list) return false;
    const std::size_t before = kinetra.Output().size();
    const int network_y = list->y + MenuItemCentre("xxx-x", 2);
    MoveTo(display_, list->x + 40, network_y);
    ClickAt(display_, list->x + 40, network_y);
    if (!WaitFor([&] { return !IsMapped(display_, sources); }, kStepSeconds)) return false;
    if (!WaitFor(
            [&] {
              return kinetra.Output().find("variable simulationDatapointInfo", before) !=
                     std::string::npos;
            },
            kStepSeconds)) {
      return false;
    }
    simulation = OpenMenuOfMainWindow(display_, main, "&Simulation");
    if (simulation == 0) return false;
    const std::optional<ScreenRect> menu = ScreenRectOf(display_, simulation);
    if (!menu) return false;
    // Simulation > Start. A click that comes while the menu is still settling can go unseen (the
    // menu then stays open): it is given again while the menu stays open.
    const int start_x = menu->x + menu->width / 2;
    const int start_y = menu->y + MenuItemCentre(simulation_items, 0);
    for (int attempt = 0; attempt < 5 && IsMapped(display_, simulation); ++attempt) {
      MoveTo(display_, start_x, start_y);
      ClickAt(display_, start_x, start_y);
      WaitFor([&] { return !IsMapped(display_, simulation); }, 2);
    }
    return WaitFor([&] { return kinetra.Output().find("x/s\"") != std::string::npos; },
                   kStepSeconds);
  }

  // File > Exit (the File menu's last item).
  bool ChooseFileExit(::Window main) {
    const ::Window file = OpenMenuOfMainWindow(display_, main, "&File");
    return file != 0 && ClickMenuItemFromBottom(display_, file, 0, kStepSeconds);
  }

  // The user quits (`quit`: File > Exit, Alt+F4, the close box) and is asked: one box,
  // transient for the main window, waits for the user (nothing answered it; the component's
  // refusal is printed once for it, the question not yet: it is printed with its answer) while
  // `while_asked` runs; then the user clicks "Yes" (0) or "No" (1) and the box goes (or leaves it
  // waiting: kLeaveTheBox). After "No"
  // the program says that the run goes on. Where the output stood before the quit.
  std::size_t QuitAndAnswer(::Window main, const BackgroundKinetra& kinetra,
                            const std::function<bool()>& quit, int button,
                            const std::function<void()>& while_asked = {}) {
    const std::size_t asked_at = kinetra.Output().size();
    EXPECT_TRUE(quit()) << kinetra.Output();
    const ::Window box = WaitForPaintedDialog(display_, 200, kStepSeconds);
    EXPECT_NE(box, 0u) << kinetra.Output();
    if (box == 0) return asked_at;
    int dialogs = 0;
    FindTopLevel(display_, [&](::Window w) {
      dialogs += IsMapped(display_, w) && IsWindowOfType(display_, w, "DIALOG") ? 1 : 0;
      return false;
    });
    EXPECT_EQ(dialogs, 1) << "one box: the refusal's text and the question";
    ::Window owner = 0;
    EXPECT_NE(XGetTransientForHint(display_, box, &owner), 0);
    EXPECT_EQ(owner, main);
    std::string output = kinetra.Output();
    EXPECT_EQ(Occurrences(output, kRefusal, asked_at), 1u) << output;
    EXPECT_EQ(output.find(kQuestion, asked_at), std::string::npos) << output;
    EXPECT_EQ(output.find("no answer given"), std::string::npos) << output;
    if (while_asked) while_asked();
    if (button == kLeaveTheBox) return asked_at;
    const std::optional<ScreenRect> at = MessageBoxButton(display_, box, button, 2);
    if (!at) return asked_at;
    MoveTo(display_, at->x + at->width / 2, at->y + at->height / 2);
    ClickAt(display_, at->x + at->width / 2, at->y + at->height / 2);
    EXPECT_TRUE(WaitFor([&] { return !IsMapped(display_, box); }, kStepSeconds))
        << kinetra.Output();
    if (button == 1) {
      EXPECT_TRUE(
          WaitFor([&] { return kinetra.Output().find(kGoesOn, asked_at) != std::string::npos; },
                  kStepSeconds))
          << kinetra.Output();
      output = kinetra.Output();
      EXPECT_NE(output.find(std::string(kQuestion) + "No", asked_at), std::string::npos) << output;
    }
    return asked_at;
  }

  // Whether the window's picture changes `changes` times (the views move with the data).
  bool KeepsChanging(::Window window, int changes) {
    int seen = 0;
    std::optional<kt::res::Image> last = GrabWindow(display_, window);
    return WaitFor(
        [&] {
          std::optional<kt::res::Image> now = GrabWindow(display_, window);
          if (now && last && now->rgba != last->rgba) ++seen;
          last = std::move(now);
          return seen >= changes;
        },
        kStepSeconds);
  }

  std::optional<scenorama::routing::testing::DemoSimStream> sim_;
};

// File > Exit while the live data runs: the box shows the refusal's text and asks; "No" keeps
// the program and its data running. Alt+F4 asks the same. File > Exit again, "Yes": the data
// stops and the program ends with exit code 0.
TEST_F(KinetraQuit, ExitWhileTheDataRunsAsksNoGoesOnYesEnds) {
  ScratchFolder scratch("quit_live");
  std::optional<BackgroundKinetra> kinetra;
  const ::Window main = StartWithTheData(kinetra, scratch);
  ASSERT_NE(main, 0u);
  const ::Window scene = FindChildTitled(display_, main, "demo.xml");
  ASSERT_TRUE(KeepsChanging(scene, 5)) << kinetra->Output();

  const auto file_exit = [&] { return ChooseFileExit(main); };
  // File > Exit, "No": the data goes on while the user reads the box, and after it.
  QuitAndAnswer(main, *kinetra, file_exit, 1,
                [&] { EXPECT_TRUE(KeepsChanging(scene, 3)) << kinetra->Output(); });
  EXPECT_EQ(kinetra->Wait(0), -1) << "still running\n" << kinetra->Output();
  EXPECT_TRUE(KeepsChanging(scene, 5)) << "the data still runs\n" << kinetra->Output();

  // Alt+F4 in the main window (it has the keyboard focus under the pointer), "No".
  const std::optional<ScreenRect> main_rect = ScreenRectOf(display_, main);
  ASSERT_TRUE(main_rect);
  MoveTo(display_, main_rect->x + main_rect->width / 2, main_rect->y + main_rect->height / 2);
  ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, main); }, kStepSeconds));
  QuitAndAnswer(
      main, *kinetra,
      [&] {
        PressKeysymWithAlt(display_, XK_F4);
        return true;
      },
      1);
  EXPECT_TRUE(KeepsChanging(scene, 3)) << "the data still runs\n" << kinetra->Output();

  // File > Exit, "Yes": the host stops the data (its Stop is still enabled: the data ran) and
  // the run ends in order.
  const std::size_t asked_at = QuitAndAnswer(main, *kinetra, file_exit, 0);
  const std::string output = ExpectEndedInOrder(*kinetra, asked_at, ids::cmd::kStopSimulation);
  EXPECT_EQ(Occurrences(output, kRefusal), 3u) << "once the data stopped, the run may end\n"
                                               << output;
  EXPECT_EQ(Occurrences(output, kGoesOn), 2u) << output;
}

// File > Exit and the main window's close box while the Motion Player replays the recorded
// frames: the same box; "No" keeps the replay playing, "Yes" stops it and the program ends with
// exit code 0.
TEST_F(KinetraQuit, ExitAndTheCloseBoxWhileAReplayPlaysAskNoGoesOnYesEnds) {
  ScratchFolder scratch("quit_replay");
  std::optional<BackgroundKinetra> kinetra;
  const ::Window main = StartWithTheData(kinetra, scratch);
  ASSERT_NE(main, 0u);
  const ::Window scene = FindChildTitled(display_, main, "demo.xml");
  // Some seconds of data recorded, then Simulation > Stop.
  ASSERT_TRUE(KeepsChanging(scene, 12)) << kinetra->Output();
  ::Window popup = OpenMenuOfMainWindow(display_, main, "&Simulation");
  ASSERT_NE(popup, 0u);
  std::optional<ScreenRect> at = ScreenRectOf(display_, popup);
  ASSERT_TRUE(at);
  const std::size_t stop_at = kinetra->Output().size();
  ClickAt(display_, at->x + at->width / 2, at->y + MenuItemCentre("xx-xx-x", 1));
  ASSERT_TRUE(
      WaitFor([&] { return kinetra->Output().find(" 0x/s\"", stop_at) != std::string::npos; },
              kStepSeconds))
      << kinetra->Output();

  // Window > Motion Player: the pane docks at the right under its caption strip.
  popup = OpenMenuOfMainWindow(display_, main, "&Window");
  ASSERT_NE(popup, 0u);
  at = ScreenRectOf(display_, popup);
  ASSERT_TRUE(at);
  ClickAt(display_, at->x + at->width / 2, at->y + MenuItemCentre("xxxxx", 1));
  constexpr int kToolBarHeight = 30, kPaneCaption = 20;
  const int strip_top = kt::ui::kMenuBarHeight + kToolBarHeight + 1;
  const auto is_strip = [](const kt::res::Image& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return p[0] == 218 && p[1] == 226 && p[2] == 236;
  };
  std::optional<kt::res::Image> picture;
  int dock_left = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        if (!picture) return false;
        dock_left = picture->width - 1;
        while (dock_left > 0 && is_strip(*picture, dock_left - 1, strip_top)) --dock_left;
        return picture->width - dock_left > 300;
      },
      kStepSeconds))
      << kinetra->Output();
  const std::optional<ScreenRect> main_rect = ScreenRectOf(display_, main);
  ASSERT_TRUE(main_rect);
  const int player_top = kt::ui::kMenuBarHeight + kToolBarHeight + kPaneCaption;
  // A control of the player, in the main window's picture.
  const auto control = [&](const kt::res::DialogRect& dialog_units) {
    return kt::ui::DialogUnitsToPixels(dialog_units).Offset(dock_left, player_top);
  };
  const auto colourful = [&](const kt::ui::Rect& r) {
    picture = GrabWindow(display_, main);
    return picture ? ColourfulPixels(*picture, r.left, r.top, r.right, r.bottom) : 0;
  };
  const kt::res::DialogRect first_frame{9, 29, 18, 16}, stop_replay{66, 29, 18, 16},
      loop_replay{85, 29, 18, 16}, time_field{33, 54, 42, 12};
  // The player shows the recorded frames once it caught up with the stopped source.
  ASSERT_TRUE(WaitFor([&] { return colourful(control(first_frame)) >= 10; }, kStepSeconds))
      << kinetra->Output();
  // Start Replay (Continuous Loop): the replay plays on until it is stopped; Stop Replay lights.
  const kt::ui::Rect loop = control(loop_replay);
  ClickAt(display_, main_rect->x + loop.Center().x, main_rect->y + loop.Center().y);
  ASSERT_TRUE(WaitFor([&] { return colourful(control(stop_replay)) >= 10; }, kStepSeconds))
      << kinetra->Output();
  // The replay's time moves on.
  const auto time_moves = [&] {
    const kt::ui::Rect r = control(time_field);
    std::optional<kt::res::Image> before = GrabWindow(display_, main);
    return before && WaitFor(
                         [&] {
                           const std::optional<kt::res::Image> now = GrabWindow(display_, main);
                           return now && DarkPixels(*now, r.left, r.top, r.right, r.bottom) > 0 &&
                                  Region(*now, r) != Region(*before, r);
                         },
                         kStepSeconds);
  };
  ASSERT_TRUE(time_moves()) << kinetra->Output();

  const auto close_box = [&] {
    SendCloseBox(display_, main);
    return true;
  };
  // File > Exit, then the close box, "No" each: the replay plays on.
  QuitAndAnswer(
      main, *kinetra, [&] { return ChooseFileExit(main); }, 1);
  QuitAndAnswer(main, *kinetra, close_box, 1);
  EXPECT_EQ(kinetra->Wait(0), -1) << "still running\n" << kinetra->Output();
  EXPECT_GE(colourful(control(stop_replay)), 10) << "the replay is not stopped";
  EXPECT_TRUE(time_moves()) << "the replay plays on\n" << kinetra->Output();

  // The close box, "Yes": the host stops the replay and the run ends in order.
  const std::size_t asked_at = QuitAndAnswer(main, *kinetra, close_box, 0);
  const std::string output = ExpectEndedInOrder(*kinetra, asked_at, ids::cmd::kStopReplay);
  EXPECT_EQ(Occurrences(output, kRefusal), 3u) << output;
}

// Ctrl+C while the box waits for the user: the run ends in order, as the box's default (Yes)
// would: the data is stopped and the program ends with exit code 0.
TEST_F(KinetraQuit, AnInterruptWhileTheBoxWaitsEndsTheRunInOrder) {
  ScratchFolder scratch("quit_interrupt");
  std::optional<BackgroundKinetra> kinetra;
  const ::Window main = StartWithTheData(kinetra, scratch);
  ASSERT_NE(main, 0u);
  const std::size_t asked_at = QuitAndAnswer(
      main, *kinetra, [&] { return ChooseFileExit(main); }, kLeaveTheBox);
  kinetra->Signal(SIGINT);
  const std::string output = ExpectEndedInOrder(*kinetra, asked_at, ids::cmd::kStopSimulation);
  EXPECT_EQ(output.find(kGoesOn), std::string::npos) << output;
}

}  // namespace kinetra_quit_testing
