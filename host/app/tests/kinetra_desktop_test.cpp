// The main job done on the display by a user with the mouse and the keyboard alone (XTest): the
// program starts without a file, opens the example scene from the File menu and its file dialog,
// picks the demo simulation's network source from the toolbar's drop-down and starts its data
// from the Simulation menu, sees the data rate in the status bar, stops, shows the Motion Player
// from the Window menu (whole, beside the scene window), replays with its buttons (first frame,
// next frame, play to the end, stop), renames a body in the property grid (the navigator shows the
// new name), opens the atmospherics' dialog from the navigator's context menu and switches the fog
// on (the views show it), makes the applied atmospherics the scene's (Visualization > Atmospherics
// > Custom), exports a ten-frame video through its dialogs (read back with the video reader),
// saves the scene with File > Save Project and ends through File > Exit with exit code 0; the
// saved file holds the new name and the fog. Every step waits for what the program shows (its
// windows, its output, its files, the screen's pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "ffmpeg_probe.h"
#include "kinetra_process.h"
#include "kt/base/text.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "x_user.h"

namespace {

using namespace kinetra_testing;

// Bounded waits: each step is seen by the program within seconds; a sanitizer build on a loaded
// machine may take tens.
constexpr int kStepSeconds = 60;
constexpr int kStatusBar = 22;
// A row of the docked panes' caption strips (under the menu bar and the toolbar).
constexpr int kCaptionRow = 22 + 30 + 4;
constexpr int kToolBarHeight = 30;
constexpr int kPaneCaption = 20;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb PixelAt(const kt::res::Image& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

class KinetraDesktop : public XUserTest {
 protected:
  // The popup menu that opens after the click, other than `besides`.
  ::Window WaitForPopupMenu(::Window besides = 0) {
    ::Window popup = 0;
    WaitFor(
        [&] {
          popup = FindTopLevel(display_, [&](::Window w) {
            return w != besides && IsMapped(display_, w) &&
                   IsWindowOfType(display_, w, "POPUP_MENU");
          });
          return popup != 0;
        },
        kStepSeconds);
    return popup;
  }

  // Clicks the menu bar's title; its popup menu once it is on the display (0: none).
  ::Window OpenMenu(::Window main, const std::string& title) {
    const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
    if (!at) return 0;
    ClickAt(display_, at->x + MenuTitleCentre(title), at->y + kt::ui::kMenuBarHeight / 2);
    return WaitForPopupMenu();
  }

  // Clicks the popup's item (`items`: the menu's layout, '-' a separator); whether the menu
  // closed.
  bool ChooseItem(::Window popup, const std::string& items, int index) {
    const std::optional<ScreenRect> at = ScreenRectOf(display_, popup);
    if (!at) return false;
    ClickAt(display_, at->x + at->width / 2, at->y + MenuItemCentre(items, index));
    return WaitFor([&] { return !IsMapped(display_, popup); }, kStepSeconds);
  }

  // Waits until the window shows text (its first picture is on the display).
  bool WaitPainted(::Window window) {
    return WaitFor(
        [&] {
          const std::optional<kt::res::Image> picture = GrabWindow(display_, window);
          return picture && DarkPixels(*picture, 0, 0, picture->width, picture->height) > 20;
        },
        kStepSeconds);
  }

  // Clicks the centre of a dialog's control: `dialog_units` is the control's place in its
  // template, `origin` the screen point of the dialog's (or the page's) top left corner.
  void ClickControl(int origin_x, int origin_y, const kt::res::DialogRect& dialog_units,
                    unsigned int button = 1) {
    const kt::ui::Rect at = kt::ui::DialogUnitsToPixels(dialog_units);
    ClickAt(display_, origin_x + (at.left + at.right) / 2, origin_y + (at.top + at.bottom) / 2,
            button);
  }

  // Clicks into an edit control and types the text over what it held.
  void TypeIntoEdit(int origin_x, int origin_y, const kt::res::DialogRect& dialog_units,
                    const std::string& text) {
    ClickControl(origin_x, origin_y, dialog_units);
    PressKeysym(display_, XK_End);
    for (int i = 0; i < 12; ++i) PressKeysym(display_, XK_BackSpace);
    TypeText(display_, text);
  }

  // The mapped top-level window with the title once it is painted (0: none).
  ::Window WaitForWindow(const std::string& title) {
    ::Window window = 0;
    if (!WaitFor([&] { return (window = FindWindowTitled(display_, title, true)) != 0; },
                 kStepSeconds)) {
      return 0;
    }
    return WaitPainted(window) ? window : 0;
  }
};

// The share of a picture's pixels (every second one across and down) that lie within a few
// levels of the colour.
double ShareNear(const kt::res::Image& image, Rgb colour) {
  int near = 0, all = 0;
  for (int y = 0; y < image.height; y += 2) {
    for (int x = 0; x < image.width; x += 2) {
      const Rgb p = PixelAt(image, x, y);
      near += std::max({std::abs(p.r - colour.r), std::abs(p.g - colour.g),
                        std::abs(p.b - colour.b)}) <= 40
                  ? 1
                  : 0;
      ++all;
    }
  }
  return all > 0 ? static_cast<double>(near) / all : 0.0;
}

// Pixels of strong colour (an icon drawn in colour, not greyed) inside a rectangle.
int ColourfulPixels(const kt::res::Image& image, const kt::ui::Rect& r) {
  int colourful = 0;
  for (int y = std::max(0, r.top); y < std::min(r.bottom, image.height); ++y) {
    for (int x = std::max(0, r.left); x < std::min(r.right, image.width); ++x) {
      const Rgb p = PixelAt(image, x, y);
      colourful += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60 ? 1 : 0;
    }
  }
  return colourful;
}

// The pixels of a rectangle, row by row.
std::vector<std::uint8_t> Region(const kt::res::Image& image, const kt::ui::Rect& r) {
  std::vector<std::uint8_t> pixels;
  for (int y = r.top; y < r.bottom; ++y) {
    const auto row =
        image.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + r.left) * 4;
    pixels.insert(pixels.end(), row, row + (r.right - r.left) * 4);
  }
  return pixels;
}

TEST_F(KinetraDesktop, TheMainJobWithMouseAndKeyboard) {
  ScratchFolder scratch("desktop_main_job");
  // The user's own copy of the example scene: the job ends by saving it.
  const std::filesystem::path scene_file = scratch.path() / "demo.xml";
  std::filesystem::copy_file(SourceDir() / "examples" / "scenes" / "demo.xml", scene_file);
  // Four frames a second: kinetra, even a slow build, takes every frame into its buffer, so
  // the replay steps through every recorded frame.
  const routing_test::DemoSimStream sim(4, 300);
  ASSERT_TRUE(sim.Started());
  std::vector<std::string> arguments = {"--seconds", "280", "--variables"};
  for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
    if (!part.empty()) arguments.push_back(part);
  }
  // A settings folder of its own: the layout the user left elsewhere plays no part.
  BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt",
                            {"HOME=" + scratch.path().string()});

  // The main window, painted: the menu bar's titles are on the screen.
  ::Window main = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindowTitled(display_, "Kinetra", true)) != 0; },
                      kStepSeconds))
      << kinetra.Output();
  std::optional<kt::res::Image> picture;
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && DarkPixels(*picture, 0, 0, 200, kt::ui::kMenuBarHeight) > 40;
      },
      kStepSeconds));

  // File > Open Scene: the file dialog, the scene's path typed into its name field, Enter.
  const std::string file_items = "xxxx-x-x-x";
  ::Window popup = OpenMenu(main, "&File");
  ASSERT_NE(popup, 0u) << kinetra.Output();
  ASSERT_TRUE(ChooseItem(popup, file_items, 5));
  ::Window dialog = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (dialog = FindWindowOfType(display_, "DIALOG")) != 0; }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, dialog); }, kStepSeconds));
  TypeText(display_, scene_file.string());
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds))
      << kinetra.Output();
  // The scene window, in the main window's document area.
  ::Window scene = 0;
  ASSERT_TRUE(WaitFor([&] { return (scene = FindChildTitled(display_, main, "demo.xml")) != 0; },
                      kStepSeconds))
      << kinetra.Output();

  // The views draw the scene: its grass is on the screen.
  const auto grass = [&](const kt::res::Image& image) {
    int green = 0;
    for (int y = 0; y < image.height; y += 4) {
      for (int x = 0; x < image.width; x += 4) {
        const Rgb p = PixelAt(image, x, y);
        green += p.g > p.r + 30 && p.g > p.b + 30 ? 1 : 0;
      }
    }
    return green;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
        return views && grass(*views) > 2000;
      },
      kStepSeconds));

  // The data source: the toolbar's drop-down (its arrow is the toolbar's last mark at the
  // right) lists the simulation data points.
  // The main window is painted again as the scene window settles: look until the toolbar shows.
  const int toolbar_middle = kt::ui::kMenuBarHeight + 15;
  int arrow = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        if (!picture) return false;
        arrow = picture->width - 1;
        while (arrow > 0 && DarkPixels(*picture, arrow, toolbar_middle - 2, arrow + 1,
                                       toolbar_middle + 3) == 0) {
          --arrow;
        }
        return arrow > 300;
      },
      kStepSeconds))
      << "no drop-down arrow in the toolbar\n"
      << kinetra.Output();
  const std::optional<ScreenRect> main_rect = ScreenRectOf(display_, main);
  ClickAt(display_, main_rect->x + arrow - 1, main_rect->y + toolbar_middle);
  popup = WaitForPopupMenu();
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  ASSERT_TRUE(ChooseItem(popup, "xx", 1));

  // Simulation > Start: the data runs; the status bar shows its rate.
  const std::string simulation_items = "xx-xx-x";
  const auto daq_field = [&](const kt::res::Image& image) {
    return DarkPixels(image, image.width - 220, image.height - kStatusBar, image.width - 90,
                      image.height);
  };
  picture = GrabWindow(display_, main);
  const int daq_before = daq_field(*picture);
  popup = OpenMenu(main, "&Simulation");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  ASSERT_TRUE(ChooseItem(popup, simulation_items, 0));
  ASSERT_TRUE(
      WaitFor([&] { return kinetra.Output().find("x/s\"") != std::string::npos; }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && daq_field(*picture) > daq_before + 20;
      },
      kStepSeconds));

  // Some seconds of data recorded: the views move with each frame (a dozen changed pictures).
  int changes = 0;
  std::optional<kt::res::Image> last_views = GrabWindow(display_, scene);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::optional<kt::res::Image> views = GrabWindow(display_, scene);
        if (views && last_views && views->rgba != last_views->rgba) ++changes;
        last_views = std::move(views);
        return changes >= 12;
      },
      kStepSeconds))
      << kinetra.Output();

  // Simulation > Stop.
  popup = OpenMenu(main, "&Simulation");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  const std::size_t stop_at = kinetra.Output().size();
  ASSERT_TRUE(ChooseItem(popup, simulation_items, 1));
  ASSERT_TRUE(WaitFor(
      [&] { return kinetra.Output().find(" 0x/s\"", stop_at) != std::string::npos; }, kStepSeconds))
      << kinetra.Output();
  picture = GrabWindow(display_, main);

  // Window > Motion Player.
  popup = OpenMenu(main, "&Window");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  const auto player_shown = [&](const kt::res::Image& image) {
    // The right dock's caption strip across its width, above the player's controls.
    int caption = 0;
    for (int x = image.width - 400; x < image.width; ++x) {
      const Rgb p = PixelAt(image, x, kCaptionRow);
      caption += p.r == 218 && p.g == 226 && p.b == 236 ? 1 : 0;
    }
    return caption > 300 && DarkPixels(image, image.width - 400, 80, image.width, 200) > 200;
  };
  ASSERT_FALSE(player_shown(*GrabWindow(display_, main)));
  ASSERT_TRUE(ChooseItem(popup, "xxxxx", 1));
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && player_shown(*picture);
      },
      kStepSeconds));
  // The player is whole: the scene window gave way to it.
  const std::optional<ScreenRect> scene_rect = ScreenRectOf(display_, scene);
  ASSERT_TRUE(scene_rect);
  EXPECT_LT(scene_rect->x + scene_rect->width, main_rect->x + main_rect->width - 400);

  // The replay in the Motion Player (the right dock's pane under its caption strip): back to the
  // first frame, one step, then Start Replay to the end. The position's end shows in the
  // player: "Next Frame" and "Last Frame" are greyed there and in colour before.
  picture = GrabWindow(display_, main);
  // The caption strip's top row, above its text and close box, gives the dock's left edge.
  const int strip_top = kt::ui::kMenuBarHeight + kToolBarHeight + 1;
  int dock_left = picture->width - 1;
  while (dock_left > 0 && PixelAt(*picture, dock_left - 1, strip_top).r == 218) --dock_left;
  const int player_x = main_rect->x + dock_left;
  const int player_y = main_rect->y + kt::ui::kMenuBarHeight + kToolBarHeight + kPaneCaption;
  const auto in_main = [&](const kt::res::DialogRect& dialog_units) {
    return kt::ui::DialogUnitsToPixels(dialog_units).Offset(dock_left, player_y - main_rect->y);
  };
  const kt::res::DialogRect first_frame{9, 29, 18, 16}, next_frame{142, 29, 18, 16},
      last_frame{161, 29, 18, 16}, start_replay{104, 29, 18, 16}, frame_field{101, 54, 42, 12};
  const auto at_end = [&](bool expected) {
    return WaitFor(
        [&] {
          picture = GrabWindow(display_, main);
          return picture && (ColourfulPixels(*picture, in_main(last_frame)) < 10) == expected;
        },
        kStepSeconds);
  };
  // The player shows the recorded frames once it has caught up with the stopped source.
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && ColourfulPixels(*picture, in_main(first_frame)) >= 10;
      },
      kStepSeconds))
      << kinetra.Output();
  // The pointer over "First Frame" draws it hot.
  {
    const kt::ui::Rect r = in_main(first_frame);
    const std::vector<std::uint8_t> plain = Region(*picture, r);
    MoveTo(display_, main_rect->x + r.Center().x, main_rect->y + r.Center().y);
    ASSERT_TRUE(WaitFor(
        [&] {
          picture = GrabWindow(display_, main);
          return picture && Region(*picture, r) != plain;
        },
        kStepSeconds))
        << kinetra.Output();
  }
  ClickControl(player_x, player_y, first_frame);
  ASSERT_TRUE(at_end(false)) << kinetra.Output();
  const std::vector<std::uint8_t> first_number = Region(*picture, in_main(frame_field));
  ClickControl(player_x, player_y, next_frame);
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && Region(*picture, in_main(frame_field)) != first_number;
      },
      kStepSeconds));
  const std::vector<std::uint8_t> second_number = Region(*picture, in_main(frame_field));
  ClickControl(player_x, player_y, start_replay);
  ASSERT_TRUE(at_end(true)) << kinetra.Output();
  EXPECT_NE(Region(*picture, in_main(frame_field)), second_number);
  EXPECT_NE(Region(*picture, in_main(frame_field)), first_number);
  // Stop Replay: the replay ends (a replay still on would keep the program from closing).
  const kt::res::DialogRect stop_replay{66, 29, 18, 16};
  ClickControl(player_x, player_y, stop_replay);
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && ColourfulPixels(*picture, in_main(stop_replay)) < 10;
      },
      kStepSeconds))
      << kinetra.Output();

  // A body's property in the property grid: the navigator's "Hall" chosen, its name's value
  // clicked and typed over, Enter. The new name reaches the component: the navigator shows it.
  const auto region = [&](const kt::res::Image& image, int left, int top, int right, int bottom) {
    std::vector<std::uint8_t> pixels;
    for (int y = top; y < bottom; ++y) {
      const auto row =
          image.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + left) * 4;
      pixels.insert(pixels.end(), row, row + (right - left) * 4);
    }
    return pixels;
  };
  constexpr int kHallRow = 289;  // the navigator's row of the demo scene's "Hall"
  constexpr int kNameRow = 424;  // the grid's "name" row once a body is chosen
  const auto grid_shows_name = [&](const kt::res::Image& image) {
    return DarkPixels(image, 10, kNameRow - 6, 60, kNameRow + 6) > 10;
  };
  ClickAt(display_, main_rect->x + 68, main_rect->y + kHallRow);
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && grid_shows_name(*picture);
      },
      kStepSeconds));
  const std::vector<std::uint8_t> hall = region(*picture, 56, kHallRow - 8, 200, kHallRow + 8);
  const std::vector<std::uint8_t> cell = region(*picture, 120, kNameRow - 9, 258, kNameRow + 9);
  ClickAt(display_, main_rect->x + 180, main_rect->y + kNameRow);
  // The in-place editor opens over the value.
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && region(*picture, 120, kNameRow - 9, 258, kNameRow + 9) != cell;
      },
      kStepSeconds));
  PressKeysym(display_, XK_End);
  for (int i = 0; i < 4; ++i) PressKeysym(display_, XK_BackSpace);
  TypeText(display_, "Warehouse");
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture && region(*picture, 56, kHallRow - 8, 200, kHallRow + 8) != hall &&
               DarkPixels(*picture, 56, kHallRow - 8, 200, kHallRow + 8) >
                   DarkPixels(*picture, 56, kHallRow - 8 - 16, 200, kHallRow + 8 - 16);
      },
      kStepSeconds));

  // The atmospherics' dialog from the navigator's context menu. The tree's first four branches
  // folded (instruments, observers, static and movable bodies): the atmospherics' row comes into
  // view under them, and below the last row the tree is empty.
  constexpr int kFirstRow = 81;  // the navigator's first row; the rows lie 16 pixels apart
  constexpr int kFoldBoxX = 9;
  for (int row = 0; row < 4; ++row) {
    ClickAt(display_, main_rect->x + kFoldBoxX, main_rect->y + kFirstRow + 16 * row);
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, main);
        return picture &&
               DarkPixels(*picture, 20, kFirstRow + 16 * 12, 240, kFirstRow + 16 * 15) == 0;
      },
      kStepSeconds))
      << kinetra.Output();
  const std::optional<kt::res::Image> clear_views = GrabWindow(display_, scene);
  ASSERT_TRUE(clear_views);
  // A right click on the atmospherics' row: their popup holds only "Properties...".
  ClickAt(display_, main_rect->x + 80, main_rect->y + kFirstRow + 16 * 4, 3);
  popup = WaitForPopupMenu();
  ASSERT_NE(popup, 0u) << kinetra.Output();
  ASSERT_TRUE(WaitPainted(popup));
  EXPECT_EQ(ScreenRectOf(display_, popup)->height, kt::ui::kMenuItemHeight + 4);
  ASSERT_TRUE(ChooseItem(popup, "x", 0)) << kinetra.Output();
  const ::Window atmospherics = WaitForWindow("Atmospherics Properties");
  ASSERT_NE(atmospherics, 0u) << kinetra.Output();
  // The "Fog/Visibility" tab (the third), then its page: "Fog" checked, a visibility range
  // within the scene typed. The views show the fog at once: the ground turns towards the fog's
  // colour (the sky has it already).
  const std::optional<ScreenRect> dialog_at = ScreenRectOf(display_, atmospherics);
  ASSERT_TRUE(dialog_at);
  const kt::ui::Rect tabs = kt::ui::DialogUnitsToPixels({7, 7, 246, 146});
  int fog_tab = 2;  // the tab control's tabs: each as wide as its text and 16 pixels
  for (const char* text : {"&Presets", "&Lights"}) fog_tab += kt::ui::MeasureText(text).cx + 16;
  fog_tab += (kt::ui::MeasureText("&Fog/Visibility").cx + 16) / 2;
  ClickAt(display_, dialog_at->x + tabs.left + fog_tab, dialog_at->y + tabs.top + 10);
  const kt::ui::Rect page = kt::ui::DialogUnitsToPixels({12, 23, 236, 126});
  const int page_x = dialog_at->x + page.left, page_y = dialog_at->y + page.top;
  ClickControl(page_x, page_y, {4, 4, 100, 10});
  TypeIntoEdit(page_x, page_y, {68, 20, 60, 12}, "150");
  PressKeysym(display_, XK_Tab);
  const Rgb fog_colour{195, 226, 255};
  const double clear_share = ShareNear(*clear_views, fog_colour);
  const auto foggy = [&] {
    const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
    return views && ShareNear(*views, fog_colour) > clear_share + 0.2;
  };
  ASSERT_TRUE(WaitFor(foggy, kStepSeconds))
      << "fog-coloured share without fog: " << clear_share << "\n"
      << kinetra.Output();
  // Apply (the changes become the Custom atmospherics), then Close: the dialog goes, and the
  // atmospherics the scene had before the dialog (Sunny, without fog) come back.
  ClickControl(dialog_at->x, dialog_at->y, {148, 159, 50, 14});
  ClickControl(dialog_at->x, dialog_at->y, {93, 159, 50, 14});
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, atmospherics); }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor([&] { return !foggy(); }, kStepSeconds)) << kinetra.Output();
  // Visualization > Atmospherics > Custom: the applied fog is the scene's.
  const std::string visualization_items = "x-xxx-x";
  popup = OpenMenu(main, "Visuali&zation");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  const std::optional<ScreenRect> visualization_at = ScreenRectOf(display_, popup);
  ::Window presets = 0;
  for (int attempt = 0; attempt < 6 && presets == 0; ++attempt) {
    const int y = visualization_at->y + MenuItemCentre(visualization_items, 4);
    MoveTo(display_, visualization_at->x + 20 + attempt, y);
    MoveTo(display_, visualization_at->x + 30 + attempt, y);
    presets = WaitForPopupMenu(popup);
  }
  ASSERT_NE(presets, 0u) << kinetra.Output();
  ASSERT_TRUE(WaitPainted(presets));
  ASSERT_TRUE(ChooseItem(presets, "xxxxxxxx", 7));
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, popup); }, kStepSeconds));
  ASSERT_TRUE(WaitFor(foggy, kStepSeconds)) << kinetra.Output();

  // Simulation > Export Video...: frames 1 to 3 of the recording at 19 video frames a second,
  // 320 x 240, uncompressed (the codec list's first entry; none is chosen while the stored codec
  // is the uncompressed one, and Generate waits for a choice), into a file chosen with "Browse"
  // (typed into the file dialog). The 4 Hz stream's frames 1 to 3 lie half a
  // second apart: the export steps by replay time and writes the frames at 0, 1/19, ... 9/19 s.
  popup = OpenMenu(main, "&Simulation");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  ASSERT_TRUE(ChooseItem(popup, simulation_items, 4));
  const ::Window video = WaitForWindow("Video Export Properties");
  ASSERT_NE(video, 0u) << kinetra.Output();
  const std::optional<ScreenRect> video_at = ScreenRectOf(display_, video);
  ASSERT_TRUE(video_at);
  TypeIntoEdit(video_at->x, video_at->y, {80, 14, 50, 12}, "1");
  TypeIntoEdit(video_at->x, video_at->y, {80, 28, 50, 12}, "3");
  TypeIntoEdit(video_at->x, video_at->y, {204, 28, 36, 12}, "19");
  TypeIntoEdit(video_at->x, video_at->y, {46, 92, 50, 12}, "320");
  TypeIntoEdit(video_at->x, video_at->y, {152, 92, 50, 12}, "240");
  PressKeysym(display_, XK_Tab);
  ClickControl(video_at->x, video_at->y, {50, 118, 205, 12});
  ::Window codecs = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (codecs = FindWindowOfType(display_, "COMBO")) != 0; }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitPainted(codecs));
  const std::optional<ScreenRect> codecs_at = ScreenRectOf(display_, codecs);
  ClickAt(display_, codecs_at->x + 30, codecs_at->y + 8);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, codecs); }, kStepSeconds));
  const std::filesystem::path video_file = scratch.path() / "replay.avi";
  ClickControl(video_at->x, video_at->y, {205, 133, 50, 14});
  ::Window chooser = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        chooser = FindTopLevel(display_, [&](::Window w) {
          return w != video && IsMapped(display_, w) && IsWindowOfType(display_, w, "DIALOG");
        });
        return chooser != 0 && HasKeyboardFocus(display_, chooser);
      },
      kStepSeconds))
      << kinetra.Output();
  TypeText(display_, video_file.string());
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, chooser); }, kStepSeconds));
  // "Generate": the settings dialog goes, the progress runs to its end.
  const std::size_t export_at = kinetra.Output().size();
  ClickControl(video_at->x, video_at->y, {95, 154, 50, 14});
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, video); }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string output = kinetra.Output();
        return output.find("progress Video Generation: 3 of 3, done", export_at) !=
                   std::string::npos ||
               output.find("no video was written", export_at) != std::string::npos;
      },
      kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor([&] { return FindWindowTitled(display_, "Video Generation", true) == 0; },
                      kStepSeconds));
  const kt::video::testing::ProbeResult probe = kt::video::testing::ProbeVideo(video_file);
  ASSERT_TRUE(probe.ok) << probe.error << "\n" << kinetra.Output();
  EXPECT_EQ(probe.frames, 10);
  EXPECT_EQ(probe.width, 320);
  EXPECT_EQ(probe.height, 240);
  EXPECT_EQ(probe.codec, "rawvideo");

  // File > Save Project: the scene's file holds the new name and the fog.
  const std::string unsaved = ReadText(scene_file);
  popup = OpenMenu(main, "&File");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  ASSERT_TRUE(ChooseItem(popup, file_items, 2));
  ASSERT_TRUE(WaitFor([&] { return ReadText(scene_file) != unsaved; }, kStepSeconds))
      << kinetra.Output();

  // File > Exit: the data is stopped, so the run ends at once with exit code 0.
  popup = OpenMenu(main, "&File");
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(WaitPainted(popup));
  ASSERT_TRUE(ChooseItem(popup, file_items, 9));
  EXPECT_EQ(kinetra.Wait(kStepSeconds), 0) << kinetra.Output();
  const std::string saved = ReadText(scene_file);
  EXPECT_NE(saved.find("<Attribute name=\"name\" type=\"string\">Warehouse</Attribute>"),
            std::string::npos);
  EXPECT_EQ(saved.find("<Attribute name=\"name\" type=\"string\">Hall</Attribute>"),
            std::string::npos);
  EXPECT_NE(saved.find("<Attribute name=\"mode\" type=\"int\">0</Attribute>"), std::string::npos);
  EXPECT_NE(saved.find("<Attribute name=\"fog_enabled\" type=\"int\">1</Attribute>"),
            std::string::npos);
  EXPECT_NE(saved.find("<Attribute name=\"fog_range\" type=\"float\">150</Attribute>"),
            std::string::npos);
}

}  // namespace
