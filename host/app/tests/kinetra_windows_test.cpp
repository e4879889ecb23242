// Windows of the main window on the display, used through X input (XTest) as a person would: the
// Simulation menu's list of data sources, a toolbar button's tool tip, and the folder dialog of
// File > New Project. Every step waits for what the program shows (its windows, its output, the
// screen's pixels, the files it writes). And the views' textures when the layout becomes one view
// after a pane docked (offscreen screenshots).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/base/dynlib.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "scenorama/ids.h"
#include "scenorama/routing/data_source_kinds.h"
#include "x_user.h"

// A named namespace: in a unity build this file shares its batch with the other display tests.
namespace kinetra_windows_testing {

using namespace kinetra_testing;

constexpr int kStepSeconds = 60;
// The toolbar's row of buttons: below the menu bar, 30 pixels high; its first button starts 4
// pixels from the left and is 24 wide.
constexpr int kToolbarMiddle = kt::ui::kMenuBarHeight + 15;
constexpr int kFirstButtonMiddle = 4 + 12;

// The data points the Sources menu lists: one per plug-in of the data source kinds' table whose
// module is in the component folder (kinetra's, this test's), up to the number of source
// commands. A new plug-in in the build is one more.
int ListedDataPoints() {
  int modules = 0;
  for (const scenorama::routing::DataSourceKind& row : scenorama::routing::DataSourceKinds()) {
    if (std::filesystem::exists(kt::ExecutableFolder() / kt::SharedLibraryFileName(row.module))) {
      ++modules;
    }
  }
  const int commands =
      static_cast<int>(scenorama::ids::cmd::kLastSource - scenorama::ids::cmd::kFirstSource) + 1;
  return std::min(modules, commands);
}

class KinetraWindows : public XUserTest {
 protected:
  // kinetra with the demo scene and a settings folder of its own; its main window once the
  // menu bar and the toolbar are painted.
  ::Window StartKinetra(std::optional<BackgroundKinetra>& kinetra, const ScratchFolder& scratch) {
    kinetra.emplace(
        std::vector<std::string>{"--seconds", "240", "--variables",
                                 (SourceDir() / "examples" / "scenes" / "demo.xml").string()},
        scratch.path() / "out.txt", std::vector<std::string>{"HOME=" + scratch.path().string()});
    ::Window main = 0;
    if (!WaitFor([&] { return (main = FindWindowTitled(display_, "Kinetra", true)) != 0; },
                 kStepSeconds)) {
      ADD_FAILURE() << "no main window\n" << kinetra->Output();
      return 0;
    }
    // The scene window settles first (the main window is painted again meanwhile).
    if (!WaitFor([&] { return FindChildTitled(display_, main, "demo.xml") != 0; }, kStepSeconds) ||
        !WaitFor(
            [&] {
              const std::optional<kt::res::Image> picture = GrabWindow(display_, main);
              return picture && DarkPixels(*picture, 0, 0, 200, kt::ui::kMenuBarHeight) > 40 &&
                     DarkPixels(*picture, 0, kt::ui::kMenuBarHeight, 200, kToolbarMiddle + 12) > 40;
            },
            kStepSeconds)) {
      ADD_FAILURE() << "the main window is not painted\n" << kinetra->Output();
      return 0;
    }
    return main;
  }

  // The mapped popup menu other than those given, once it is painted (0: none).
  ::Window WaitForPopupMenu(const std::vector<::Window>& besides = {}, int seconds = kStepSeconds) {
    return WaitForPaintedPopupMenu(display_, besides, seconds);
  }

  ::Window OpenMenu(::Window main, const std::string& title) {
    return OpenMenuOfMainWindow(display_, main, title);
  }

  // Simulation > Sources: the sub-menu opens as the pointer rests on its item.
  ::Window OpenSources(::Window main, ::Window* simulation) {
    *simulation = OpenMenu(main, "&Simulation");
    const std::optional<ScreenRect> at = ScreenRectOf(display_, *simulation);
    if (!at) return 0;
    const int y = at->y + MenuItemCentre(kSimulationItems, 6);
    for (int attempt = 0; attempt < 6; ++attempt) {
      MoveTo(display_, at->x + 20 + attempt, y);
      MoveTo(display_, at->x + 30 + attempt, y);
      if (const ::Window sub = WaitForPopupMenu({*simulation}, 10)) return sub;
    }
    return 0;
  }

  static constexpr const char* kSimulationItems = "xx-xx-x";
};

TEST_F(KinetraWindows, TheSourcesMenuListsEveryDataPointAndChecksTheChosenOne) {
  ScratchFolder scratch("windows_sources");
  std::optional<BackgroundKinetra> kinetra;
  const ::Window main = StartKinetra(kinetra, scratch);
  ASSERT_NE(main, 0u);

  // The sub-menu: "<None>", one entry per data point the host offers (the motion data file and
  // the network point first, in load order), a separator and "Customize...".
  const int points = ListedDataPoints();
  ASSERT_GE(points, 2) << "the file point and the network point";
  ::Window simulation = 0;
  ::Window sources = OpenSources(main, &simulation);
  ASSERT_NE(sources, 0u) << kinetra->Output();
  const std::string source_items = "x" + std::string(static_cast<std::size_t>(points), 'x') + "-x";
  std::optional<ScreenRect> at = ScreenRectOf(display_, sources);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->height, 4 + (points + 2) * kt::ui::kMenuItemHeight + kt::ui::kMenuSeparatorHeight)
      << points << " data points listed";
  std::optional<kt::res::Image> picture = GrabWindow(display_, sources);
  ASSERT_TRUE(picture);
  for (int row = 1; row <= points; ++row) {
    const int y = MenuItemCentre(source_items, row);
    EXPECT_GT(DarkPixels(*picture, 24, y - 6, picture->width, y + 6), 30) << "row " << row;
  }

  // The second data point, chosen with a click, becomes the source.
  const std::size_t before = kinetra->Output().size();
  MoveTo(display_, at->x + 40, at->y + MenuItemCentre(source_items, 2));
  ClickAt(display_, at->x + 40, at->y + MenuItemCentre(source_items, 2));
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, sources); }, kStepSeconds));
  ASSERT_TRUE(WaitFor(
      [&] {
        return kinetra->Output().find("variable simulationDatapointInfo", before) !=
               std::string::npos;
      },
      kStepSeconds))
      << kinetra->Output();

  // Opened again: the chosen entry has the check mark, the other ones none.
  sources = OpenSources(main, &simulation);
  ASSERT_NE(sources, 0u) << kinetra->Output();
  at = ScreenRectOf(display_, sources);
  ASSERT_TRUE(at);
  const auto check_marks = [&](const kt::res::Image& image, int row) {
    const int y = MenuItemCentre(source_items, row);
    return DarkPixels(image, 2, y - 8, 22, y + 8);
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        picture = GrabWindow(display_, sources);
        return picture && check_marks(*picture, 2) > 8;
      },
      kStepSeconds));
  EXPECT_EQ(check_marks(*picture, 0), 0) << "<None> is not checked";
  EXPECT_EQ(check_marks(*picture, 1), 0) << "the first data point is not checked";
  PressKeysym(display_, XK_Escape);
  WaitFor([&] { return !IsMapped(display_, simulation); }, kStepSeconds);
  kinetra->Signal(SIGTERM);
  EXPECT_EQ(kinetra->Wait(kStepSeconds), 0) << kinetra->Output();
}

TEST_F(KinetraWindows, AToolbarButtonShowsItsToolTipWhileThePointerRestsOnIt) {
  ScratchFolder scratch("windows_tooltip");
  std::optional<BackgroundKinetra> kinetra;
  const ::Window main = StartKinetra(kinetra, scratch);
  ASSERT_NE(main, 0u);
  const std::optional<ScreenRect> main_rect = ScreenRectOf(display_, main);
  ASSERT_TRUE(main_rect);
  ASSERT_EQ(FindWindowOfType(display_, "TOOLTIP"), 0u);

  // The pointer comes to rest on the first toolbar button (moved a pixel now and then, as a
  // hand does, while the program may still be settling).
  const int x = main_rect->x + kFirstButtonMiddle;
  const int y = main_rect->y + kToolbarMiddle;
  MoveTo(display_, x - 2, y);
  ::Window tip = 0;
  int polls = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (polls++ % 100 == 0) MoveTo(display_, x - (polls / 100) % 2, y);
        return (tip = FindWindowOfType(display_, "TOOLTIP")) != 0;
      },
      kStepSeconds))
      << kinetra->Output();
  // Below the pointer, with its text drawn.
  const std::optional<ScreenRect> tip_rect = ScreenRectOf(display_, tip);
  ASSERT_TRUE(tip_rect);
  EXPECT_GE(tip_rect->x, x - 3);
  EXPECT_LE(tip_rect->x, x + 4);
  EXPECT_GT(tip_rect->y, y);
  EXPECT_LT(tip_rect->y, y + 40);
  EXPECT_GT(tip_rect->width, 20);
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> picture = GrabWindow(display_, tip);
        return picture && DarkPixels(*picture, 2, 2, picture->width - 2, picture->height - 2) > 20;
      },
      kStepSeconds));

  // The pointer leaves the toolbar: the tip goes.
  MoveTo(display_, main_rect->x + main_rect->width / 2, main_rect->y + main_rect->height / 2);
  EXPECT_TRUE(WaitFor([&] { return !IsMapped(display_, tip); }, kStepSeconds));
  kinetra->Signal(SIGTERM);
  EXPECT_EQ(kinetra->Wait(kStepSeconds), 0) << kinetra->Output();
}

TEST_F(KinetraWindows, NewProjectAsksForItsFolderInTheFolderDialog) {
  ScratchFolder scratch("windows_folder");
  const std::filesystem::path folder = scratch.path() / "projects" / "first";
  std::filesystem::create_directories(folder);
  std::optional<BackgroundKinetra> kinetra;
  const ::Window main = StartKinetra(kinetra, scratch);
  ASSERT_NE(main, 0u);

  // File > New Project: the folder dialog, its tree drawn.
  const ::Window file = OpenMenu(main, "&File");
  ASSERT_NE(file, 0u);
  const std::optional<ScreenRect> at = ScreenRectOf(display_, file);
  ASSERT_TRUE(at);
  ClickAt(display_, at->x + 40, at->y + MenuItemCentre("x", 0));
  ::Window dialog = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (dialog = FindWindowOfType(display_, "DIALOG")) != 0; }, kStepSeconds))
      << kinetra->Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> picture = GrabWindow(display_, dialog);
        // The tree's rows ("/" and the folders down to the current one) below the prompt.
        return picture && DarkPixels(*picture, 12, 60, picture->width - 12, 200) > 100;
      },
      kStepSeconds));
  // The path field has the keyboard: the folder's path typed over it, Enter.
  ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, dialog); }, kStepSeconds));
  TypeText(display_, folder.string());
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds))
      << kinetra->Output();
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(folder / "kinetra-project.xml"); },
                      kStepSeconds))
      << kinetra->Output();
  kinetra->Signal(SIGTERM);
  EXPECT_EQ(kinetra->Wait(kStepSeconds), 0) << kinetra->Output();
}

// The share of a screenshot's pixels that show grass (green) and road (grey).
struct Ground {
  double grass = 0.0;
  double road = 0.0;
};

std::optional<Ground> GroundOfScreenshot(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (bytes.empty()) return std::nullopt;
  const std::optional<kt::res::Image> image = kt::res::DecodePng(bytes.data(), bytes.size());
  if (!image) return std::nullopt;
  int grass = 0, road = 0, all = 0;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      const std::size_t i = (static_cast<std::size_t>(y) * image->width + x) * 4;
      const int r = image->rgba[i], g = image->rgba[i + 1], b = image->rgba[i + 2];
      ++all;
      if (g > r + 25 && g > b + 25) ++grass;
      if (std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 60 && r < 200) ++road;
    }
  }
  if (all == 0) return std::nullopt;
  return Ground{static_cast<double>(grass) / all, static_cast<double>(road) / all};
}

// One view (38709) after a pane docked beside the scene window (and the pane docking after one
// view was chosen): the view's new context keeps drawing the ground's and the road's textures,
// as the one view does without a docked pane.
TEST(KinetraWindowsOffscreen, OneViewAfterAPaneDockedKeepsTheTexturedScene) {
  ScratchFolder scratch("windows_one_view");
  const auto ground_after = [&](const std::string& commands, const std::string& name) {
    const std::filesystem::path file = scratch.path() / (name + ".png");
    const ProcessResult run =
        RunKinetra("--offscreen --quiet --seconds 4 --pause 1 " + commands + " --screenshot " +
                   Quoted(file) + " " + Quoted(SourceDir() / "examples" / "scenes" / "demo.xml"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::optional<Ground> ground = GroundOfScreenshot(file);
    EXPECT_TRUE(ground.has_value()) << run.output;
    return ground.value_or(Ground{});
  };
  const Ground alone = ground_after("--command 38709", "alone");
  ASSERT_GT(alone.grass, 0.03);
  ASSERT_GT(alone.road, 0.03);
  for (const auto& [commands, name] :
       {std::pair<std::string, std::string>{"--command 38761 --pause 1 --command 38709",
                                            "dock_then_one_view"},
        {"--command 38761 --command 38763 --pause 1 --command 38709", "two_panes_then_one_view"},
        {"--command 38709 --pause 1 --command 38761", "one_view_then_dock"}}) {
    SCOPED_TRACE(name);
    const Ground docked = ground_after(commands, name);
    // The narrower window shows a little less of the scene, never another colour.
    EXPECT_GT(docked.grass, alone.grass / 2) << "the grass";
    EXPECT_GT(docked.road, alone.road / 2) << "the road";
  }
}

}  // namespace kinetra_windows_testing
