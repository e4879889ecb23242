// The host program with its scene window: screenshots of the window's client area.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/base/dynlib.h"
#include "kt/base/text.h"
#include "kt/res/resources.h"
#include "x_user.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>

#include <functional>
#include <memory>

#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace {

using kinetra_testing::BackgroundKinetra;
using kinetra_testing::FindChildTitled;
using kinetra_testing::FindTopLevel;
using kinetra_testing::FindWindowOfType;
using kinetra_testing::FindWindowTitled;
using kinetra_testing::HasXTest;
using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;
using kinetra_testing::ScratchFolder;
using kinetra_testing::SourceDir;
using kinetra_testing::WaitFor;
using kinetra_testing::XUserTest;

std::string DemoScene() {
  return "'" + (SourceDir() / "examples" / "scenes" / "demo.xml").string() + "'";
}

std::optional<kt::res::Image> ReadPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (bytes.empty()) return std::nullopt;
  return kt::res::DecodePng(bytes.data(), bytes.size());
}

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend bool operator<(const Rgb& a, const Rgb& b) {
    return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
  }
};

Rgb PixelAt(const kt::res::Image& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};

// The scene window's geometry: the document frame is 800 x 600; the splitter has a border of 1
// and bars of 4 pixels; in four-pane layout column 0 takes half the width and row 0 half the
// height. A bar starts where its first pane ends; the pane borders (1 pixel each side) cover the
// bar's outer columns, so its middle ones are white.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kBarX = 1 + kWidth / 2;   // first column of the bar between the columns
constexpr int kBarY = 1 + kHeight / 2;  // first row of the bar between the rows

// The distinct colours inside a rectangle (a sample every 4 pixels).
std::set<Rgb> ColoursIn(const kt::res::Image& image, int left, int top, int right, int bottom) {
  std::set<Rgb> colours;
  for (int y = top; y < bottom; y += 4) {
    for (int x = left; x < right; x += 4) colours.insert(PixelAt(image, x, y));
  }
  return colours;
}

// Enough idle cycles for the render views (built a quarter of a second after the scene opened).
constexpr const char* kRun = "--offscreen --quiet --cycles 120 ";

TEST(KinetraScreenshot, FourPanesWithWhiteBarsAndTheCurrentPaneInRed) {
  ScratchFolder scratch("screenshot_four");
  const std::filesystem::path file = scratch.path() / "shot.png";
  const ProcessResult run =
      RunKinetra(kRun + std::string("--screenshot ") + Quoted(file) + " " + DemoScene());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::optional<kt::res::Image> image = ReadPng(file);
  ASSERT_TRUE(image.has_value()) << run.output;
  ASSERT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  for (int y : {50, 150, 450, 550}) {
    EXPECT_EQ(PixelAt(*image, kBarX + 1, y), kWhite) << "column bar, row " << y;
    EXPECT_EQ(PixelAt(*image, kBarX + 2, y), kWhite) << "column bar, row " << y;
  }
  for (int x : {50, 350, 450, 750}) {
    EXPECT_EQ(PixelAt(*image, x, kBarY + 1), kWhite) << "row bar, column " << x;
    EXPECT_EQ(PixelAt(*image, x, kBarY + 2), kWhite) << "row bar, column " << x;
  }
  // Pane 1 (top left) is the current view: its border is red, the others' are not.
  EXPECT_EQ(PixelAt(*image, 0, 150), kRed);
  EXPECT_EQ(PixelAt(*image, kBarX, 150), kRed);
  EXPECT_EQ(PixelAt(*image, 200, 0), kRed);
  EXPECT_EQ(PixelAt(*image, 200, kBarY), kRed);
  EXPECT_NE(PixelAt(*image, kBarX + 3, 150), kRed);
  EXPECT_NE(PixelAt(*image, kWidth - 1, 450), kRed);
  // Every pane shows the scene: more than one colour.
  const int right = kWidth - 1;
  const int bottom = kHeight - 1;
  EXPECT_GT(ColoursIn(*image, 1, 1, kBarX, kBarY).size(), 1u) << "pane 1";
  EXPECT_GT(ColoursIn(*image, kBarX + 4, 1, right, kBarY).size(), 1u) << "pane 2";
  EXPECT_GT(ColoursIn(*image, 1, kBarY + 4, kBarX, bottom).size(), 1u) << "pane 3";
  EXPECT_GT(ColoursIn(*image, kBarX + 4, kBarY + 4, right, bottom).size(), 1u) << "pane 4";
}

TEST(KinetraScreenshot, OneViewShowsOnePaneWithoutBars) {
  ScratchFolder scratch("screenshot_one");
  const std::filesystem::path file = scratch.path() / "one.png";
  // 38709: the one-view layout command.
  const ProcessResult run = RunKinetra(kRun + std::string("--command 38709 --screenshot ") +
                                       Quoted(file) + " " + DemoScene());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::optional<kt::res::Image> image = ReadPng(file);
  ASSERT_TRUE(image.has_value()) << run.output;
  ASSERT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  // No bar: the columns and rows where the bars were show the scene, not white; no red border.
  int white = 0;
  for (int y = 1; y < kHeight - 1; ++y) white += PixelAt(*image, kBarX + 1, y) == kWhite ? 1 : 0;
  EXPECT_LT(white, kHeight / 2);
  white = 0;
  for (int x = 1; x < kWidth - 1; ++x) white += PixelAt(*image, x, kBarY + 1) == kWhite ? 1 : 0;
  EXPECT_LT(white, kWidth / 2);
  EXPECT_NE(PixelAt(*image, 0, 150), kRed);
  // The one pane fills the window: its picture reaches into the right half, beyond the size
  // its context had as a quarter pane.
  EXPECT_GT(ColoursIn(*image, 1, 1, kWidth - 1, kHeight - 1).size(), 1u);
  EXPECT_GT(ColoursIn(*image, kWidth / 2 + 8, 1, kWidth - 1, kHeight - 1).size(), 1u);
}

// The share of a picture's pixels that show grass (green) and road (grey).
struct GroundShares {
  double grass = 0.0;
  double road = 0.0;
};

template <typename PixelOf>
GroundShares GroundSharesOf(int width, int height, const PixelOf& pixel_of) {
  int grass = 0;
  int road = 0;
  int all = 0;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      const Rgb p = pixel_of(x, y);
      ++all;
      if (p.g > p.r + 25 && p.g > p.b + 25) ++grass;
      if (std::abs(p.r - p.g) < 16 && std::abs(p.g - p.b) < 16 && p.r > 60 && p.r < 200) ++road;
    }
  }
  if (all == 0) return {};
  return {static_cast<double>(grass) / all, static_cast<double>(road) / all};
}

GroundShares GroundSharesOf(const kt::res::Image& image) {
  return GroundSharesOf(image.width, image.height,
                        [&](int x, int y) { return PixelAt(image, x, y); });
}

// The ground and the road keep their textures through every change of the panes' contexts: a
// layout command (a pane of another size gets a new context, the others leave the viewer). Before
// the fault was mended the grass took the sky's colour and the road turned black.
TEST(KinetraScreenshot, GroundAndRoadKeepTheirTexturesThroughLayoutChanges) {
  ScratchFolder scratch("textures");
  const auto shares_after = [&](const std::string& commands, const std::string& name,
                                bool offscreen = true) {
    const std::filesystem::path file = scratch.path() / (name + ".png");
    const ProcessResult run = RunKinetra(std::string(offscreen ? "--offscreen " : "") +
                                             "--quiet --seconds 3.5 --pause 1.5 " + commands +
                                             " --screenshot " + Quoted(file) + " " + DemoScene(),
                                         "HOME=" + Quoted(scratch.path()) + " ");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::optional<kt::res::Image> image = ReadPng(file);
    EXPECT_TRUE(image.has_value()) << run.output;
    return image ? GroundSharesOf(*image) : GroundShares{};
  };
  const GroundShares four = shares_after("", "four");
  ASSERT_GT(four.grass, 0.2);
  ASSERT_GT(four.road, 0.05);
  for (const auto& [commands, name] :
       {std::pair<std::string, std::string>{"--command 38709", "one_view"},
        {"--command 38707", "side_by_side"},
        {"--command 38706", "stacked"}}) {
    const GroundShares after = shares_after(commands, name);
    EXPECT_GT(after.grass, 0.03) << name << ": the grass";
    EXPECT_GT(after.road, 0.03) << name << ": the road";
  }
  const GroundShares back = shares_after("--command 38709 --pause 0.3 --command 38708", "back");
  EXPECT_NEAR(back.grass, four.grass, 0.02) << "four panes again: the same picture";
  EXPECT_NEAR(back.road, four.road, 0.02);
  // Full-screen mode and back (on the display: its windows are X11 windows of their own).
  const GroundShares full_screen =
      shares_after("--command 38920 --pause 0.5 --command 38920", "full_screen", false);
  EXPECT_GT(full_screen.grass, 0.2) << "full screen and back: the grass";
  EXPECT_GT(full_screen.road, 0.05) << "full screen and back: the road";
}

// Where two pictures of the same size differ: the share of pixels (any channel off by more
// than 24) in the whole picture and in its worst 50 x 50 tile, with that tile's place.
struct PictureDifference {
  double whole = 1.0;
  double worst_tile = 1.0;
  int tile_x = 0, tile_y = 0;
};

PictureDifference DifferenceOf(const kt::res::Image& a, const kt::res::Image& b) {
  PictureDifference difference;
  if (a.width != b.width || a.height != b.height) return difference;
  constexpr int kTile = 50;
  int differing = 0;
  difference.worst_tile = 0.0;
  for (int ty = 0; ty < a.height; ty += kTile) {
    for (int tx = 0; tx < a.width; tx += kTile) {
      int in_tile = 0, all = 0;
      for (int y = ty; y < std::min(ty + kTile, a.height); ++y) {
        for (int x = tx; x < std::min(tx + kTile, a.width); ++x) {
          const Rgb p = PixelAt(a, x, y);
          const Rgb q = PixelAt(b, x, y);
          ++all;
          if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) {
            ++in_tile;
          }
        }
      }
      differing += in_tile;
      const double share = static_cast<double>(in_tile) / all;
      if (share > difference.worst_tile) difference = {0.0, share, tx, ty};
    }
  }
  difference.whole = static_cast<double>(differing) / (a.width * a.height);
  return difference;
}

// A layout reached over other layouts shows what it shows when it is chosen at once, pane for
// pane: every pane drawn whole, at its size. (Side by side, then stacked, then four views left
// the top-right pane drawn in its upper half only, flat grey below, for the rest of the run: the
// pane's surface, kept while the pane was hidden, was resized after its view had taken the new
// size, and the view's picture was scaled down by the change of the surface.) The scene has no
// data, so the pictures agree to the pixel; a 50 x 50 tile may differ in 2 % of its pixels.
TEST(KinetraScreenshot, LayoutSequencesShowWhatTheLastLayoutShowsAtOnce) {
  ScratchFolder scratch("layout_sequences");
  // The layout commands: one view 38709, side by side 38707, stacked 38706, four views 38708.
  const struct {
    const char* name;
    std::vector<int> commands;
  } runs[] = {
      // What each last layout shows when it is the only change.
      {"four", {}},
      {"side_by_side", {ids::cmd::kTileVertically}},
      {"stacked", {ids::cmd::kTileHorizontally}},
      // Sequences.
      {"side_by_side_stacked_four",
       {ids::cmd::kTileVertically, ids::cmd::kTileHorizontally, ids::cmd::kFourViews}},
      {"stacked_side_by_side_four",
       {ids::cmd::kTileHorizontally, ids::cmd::kTileVertically, ids::cmd::kFourViews}},
      {"one_side_by_side_stacked_four",
       {ids::cmd::kOneView, ids::cmd::kTileVertically, ids::cmd::kTileHorizontally,
        ids::cmd::kFourViews}},
      {"four_stacked_one_side_by_side",
       {ids::cmd::kFourViews, ids::cmd::kTileHorizontally, ids::cmd::kOneView,
        ids::cmd::kTileVertically}},
      {"side_by_side_four_one_stacked",
       {ids::cmd::kTileVertically, ids::cmd::kFourViews, ids::cmd::kOneView,
        ids::cmd::kTileHorizontally}},
  };
  const auto picture = [&](const std::string& name) { return scratch.path() / (name + ".png"); };
  // Four at a time (each draws with the software renderer).
  for (std::size_t first = 0; first < std::size(runs); first += 4) {
    std::vector<std::unique_ptr<BackgroundKinetra>> batch;
    for (std::size_t i = first; i < std::min(first + 4, std::size(runs)); ++i) {
      std::vector<std::string> arguments = {"--offscreen", "--quiet", "--seconds", "5"};
      for (int command : runs[i].commands) {
        for (const char* a : {"--pause", "0.3", "--command"}) arguments.emplace_back(a);
        arguments.push_back(std::to_string(command));
      }
      for (const std::string& a : {std::string("--screenshot"), picture(runs[i].name).string(),
                                   (SourceDir() / "examples" / "scenes" / "demo.xml").string()}) {
        arguments.push_back(a);
      }
      batch.push_back(std::make_unique<BackgroundKinetra>(
          arguments, scratch.path() / (std::string(runs[i].name) + ".log"),
          std::vector<std::string>{"HOME=" + scratch.path().string()}));
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ASSERT_EQ(batch[i]->Wait(60), 0) << runs[first + i].name << ": " << batch[i]->Output();
    }
  }
  const auto load = [&](const std::string& name) {
    std::optional<kt::res::Image> image = ReadPng(picture(name));
    EXPECT_TRUE(image.has_value()) << name;
    return image;
  };
  for (const auto& run : runs) {
    if (run.commands.size() < 2) continue;
    const int last = run.commands.back();
    const std::string reference = last == ids::cmd::kFourViews          ? "four"
                                  : last == ids::cmd::kTileVertically   ? "side_by_side"
                                  : last == ids::cmd::kTileHorizontally ? "stacked"
                                                                        : "";
    const std::optional<kt::res::Image> expected = load(reference);
    const std::optional<kt::res::Image> got = load(run.name);
    if (!expected || !got) continue;
    const PictureDifference difference = DifferenceOf(*expected, *got);
    EXPECT_LT(difference.whole, 0.005) << run.name << " against " << reference;
    EXPECT_LT(difference.worst_tile, 0.02)
        << run.name << " against " << reference << ": the tile at " << difference.tile_x << ","
        << difference.tile_y << " differs in " << difference.worst_tile * 100 << " % of its pixels";
  }
}

// The same sequence while demo-sim streams: side by side, stacked, four views with the data
// running leave every pane drawn whole (the top-right pane was flat grey, 160 160 160, in its
// lower half for the rest of the run, the data running or not). The pictures move, so each
// pane is checked for that grey only.
TEST(KinetraScreenshot, LayoutSequenceWhileDataStreamsKeepsEveryPaneDrawn) {
  ScratchFolder scratch("layout_sequence_streaming");
  const scenorama::routing::testing::DemoSimStream sim(50, 60);
  ASSERT_TRUE(sim.Started());
  const std::filesystem::path picture = scratch.path() / "four.png";
  std::vector<std::string> arguments = {"--offscreen", "--quiet", "--seconds", "6"};
  for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
    if (!part.empty()) arguments.push_back(part);
  }
  for (const char* part : {"--command", "38719", "--command", "38714", "--pause", "1", "--command",
                           "38707", "--pause", "0.3", "--command", "38706", "--pause", "0.3",
                           "--command", "38708", "--screenshot"}) {
    arguments.emplace_back(part);
  }
  arguments.push_back(picture.string());
  arguments.push_back((SourceDir() / "examples" / "scenes" / "demo.xml").string());
  BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt",
                            std::vector<std::string>{"HOME=" + scratch.path().string()});
  ASSERT_EQ(kinetra.Wait(90), 0) << kinetra.Output();
  const std::optional<kt::res::Image> image = ReadPng(picture);
  ASSERT_TRUE(image.has_value()) << kinetra.Output();
  const int w = image->width;
  const int h = image->height;
  // The four panes, a few pixels inside their borders.
  const struct {
    const char* name;
    int x0, y0, x1, y1;
  } panes[] = {{"top left", 6, 6, w / 2 - 6, h / 2 - 6},
               {"top right", w / 2 + 6, 6, w - 6, h / 2 - 6},
               {"bottom left", 6, h / 2 + 6, w / 2 - 6, h - 6},
               {"bottom right", w / 2 + 6, h / 2 + 6, w - 6, h - 6}};
  for (const auto& pane : panes) {
    int grey = 0;
    int all = 0;
    for (int y = pane.y0; y < pane.y1; ++y) {
      for (int x = pane.x0; x < pane.x1; ++x) {
        const Rgb p = PixelAt(*image, x, y);
        ++all;
        if (std::abs(p.r - 160) <= 2 && std::abs(p.g - 160) <= 2 && std::abs(p.b - 160) <= 2) ++grey;
      }
    }
    EXPECT_LT(static_cast<double>(grey) / all, 0.1)
        << pane.name << ": " << grey << " of " << all << " pixels flat grey\n"
        << kinetra.Output();
  }
}

TEST(KinetraScreenshot, EveryNCyclesWithTheCycleNumberBeforeTheExtension) {
  ScratchFolder scratch("screenshot_every");
  const std::filesystem::path file = scratch.path() / "shot.png";
  const ProcessResult run =
      RunKinetra("--offscreen --quiet --cycles 60 --screenshot-every 25 --screenshot " +
                 Quoted(file) + " " + DemoScene());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "shot-25.png"));
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "shot-50.png"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "shot-75.png"));
  EXPECT_TRUE(std::filesystem::exists(file));
  const std::optional<kt::res::Image> image = ReadPng(scratch.path() / "shot-50.png");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, kWidth);
}

TEST(KinetraScreenshot, APathThatCannotBeWrittenIsRefusedWithTheReasonBeforeTheRun) {
  const ProcessResult run =
      RunKinetra("--offscreen --cycles 5 --screenshot /nonexistent-folder/shot.png " + DemoScene());
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("the screenshot \"/nonexistent-folder/shot.png\" cannot be written: "
                            "No such file or directory"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("idle cycles run"), std::string::npos) << run.output;
}

// ---- On the display ----------------------------------------------------------------------

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool mapped = false;
};

// The child windows (the views' contexts) of a window, in stacking order.
std::vector<Geometry> ChildGeometries(Display* display, ::Window window) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Geometry> geometries;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return geometries;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    geometries.push_back({attributes.x, attributes.y, attributes.width, attributes.height,
                          attributes.map_state == IsViewable});
  }
  if (children != nullptr) XFree(children);
  return geometries;
}

int MappedCount(const std::vector<Geometry>& geometries) {
  int count = 0;
  for (const Geometry& g : geometries) count += g.mapped ? 1 : 0;
  return count;
}

// A settings folder of the test's own for kinetra on the display: the main window's layout that
// other runs left in the user's settings (hidden or docked panes) plays no part.
std::vector<std::string> OwnHome(const ScratchFolder& scratch) {
  return {"HOME=" + scratch.path().string()};
}

// kinetra with the demo scene on the display (more arguments before the scene), and its scene
// window, whose title is the host's and the document's.
std::unique_ptr<BackgroundKinetra> StartOnDisplay(const std::vector<std::string>& arguments,
                                                  const ScratchFolder& scratch) {
  std::vector<std::string> all = arguments;
  all.push_back((SourceDir() / "examples" / "scenes" / "demo.xml").string());
  return std::make_unique<BackgroundKinetra>(all, scratch.path() / "out.txt", OwnHome(scratch));
}

// The scene window: a child X11 window of the main window ("Kinetra"), titled as its document.
::Window WaitForSceneWindow(Display* display) {
  ::Window main = 0;
  ::Window window = 0;
  WaitFor(
      [&] {
        main = FindWindowTitled(display, "Kinetra");
        return main != 0 && (window = FindChildTitled(display, main, "demo.xml")) != 0;
      },
      30);
  return window;
}

TEST(KinetraOnScreen, TheSceneWindowFollowsItsX11WindowAndItsCloseBoxEndsTheRun) {
  ScratchFolder scratch("on_screen");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  BackgroundKinetra kinetra(
      {"--seconds", "60", "--quiet", (SourceDir() / "examples" / "scenes" / "demo.xml").string()},
      scratch.path() / "out.txt", OwnHome(scratch));
  // The document's title and the frame's size, inside the main window's document area; the four
  // panes' contexts are its children.
  ::Window main = 0;
  ::Window window = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindowTitled(display, "Kinetra")) != 0; }, 30))
      << kinetra.Output();
  ASSERT_TRUE(
      WaitFor([&] { return (window = FindChildTitled(display, main, "demo.xml")) != 0; }, 30))
      << kinetra.Output();
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
  EXPECT_EQ(attributes.width, kWidth);
  EXPECT_EQ(attributes.height, kHeight);
  ASSERT_TRUE(WaitFor([&] { return MappedCount(ChildGeometries(display, window)) == 4; }, 30))
      << kinetra.Output();
  const std::vector<Geometry> before = ChildGeometries(display, window);
  std::set<std::pair<int, int>> places;
  for (const Geometry& g : before) places.insert({g.x, g.y});
  EXPECT_EQ(places, (std::set<std::pair<int, int>>{
                        {1, 1}, {kBarX + 4, 1}, {1, kBarY + 4}, {kBarX + 4, kBarY + 4}}));

  // A new size of the main window (200 x 100 more): the document area and the scene window grow
  // by as much; the panes keep their proportions, the contexts follow.
  XWindowAttributes main_attributes;
  ASSERT_NE(XGetWindowAttributes(display, main, &main_attributes), 0);
  XResizeWindow(display, main, static_cast<unsigned>(main_attributes.width + 200),
                static_cast<unsigned>(main_attributes.height + 100));
  XSync(display, False);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const Geometry& g : ChildGeometries(display, window)) {
          if (g.x == 1 && g.y == 1) return g.width > 450;
        }
        return false;
      },
      30))
      << kinetra.Output();
  for (const Geometry& g : ChildGeometries(display, window)) {
    if (g.x != 1 || g.y != 1) continue;
    // The demo scene stores the position (0.5, 0.5), and the panes keep that share of the new
    // client size (truncated), not the share of the old pixels (400 of the columns' 794, which
    // would move the stored number at every save).
    EXPECT_EQ(g.width, static_cast<int>(1000 * 0.5));
    EXPECT_EQ(g.height, static_cast<int>(700 * 0.5));
  }

  // The main window's close box, as a window manager sends it: the run ends in order with exit
  // code 0.
  kinetra_testing::SendCloseBox(display, main);
  EXPECT_EQ(kinetra.Wait(30), 0) << kinetra.Output();
  XCloseDisplay(display);
}

// A picture of a part of a window on the display (its child windows' pictures included).
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Snapshot& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
  // The share of the pixels that are black.
  double BlackShare() const {
    int black = 0;
    for (const Rgb& p : pixels) black += p.r + p.g + p.b < 24 ? 1 : 0;
    return pixels.empty() ? 1.0 : static_cast<double>(black) / pixels.size();
  }
};

Snapshot Snap(Display* display, ::Window window, int x, int y, int width, int height) {
  Snapshot shot;
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned int>(width),
                            static_cast<unsigned int>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = width;
  shot.height = height;
  const auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1UL) == 0) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift(image->red_mask), gs = shift(image->green_mask),
            bs = shift(image->blue_mask);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      shot.pixels.push_back({static_cast<int>((p >> rs) & 0xFF), static_cast<int>((p >> gs) & 0xFF),
                             static_cast<int>((p >> bs) & 0xFF)});
    }
  }
  XDestroyImage(image);
  return shot;
}

GroundShares GroundSharesOf(const Snapshot& shot) {
  return GroundSharesOf(shot.width, shot.height, [&](int x, int y) { return shot.At(x, y); });
}

// kinetra with the demo scene on the display, without data: a still scene, drawn only when
// something changes.
class KinetraStillScene : public XUserTest {
 protected:
  void SetUp() override {
    XUserTest::SetUp();
    if (HasFatalFailure()) return;
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    kinetra_ = StartOnDisplay({"--seconds", "90", "--quiet"}, scratch_);
    window_ = WaitForSceneWindow(display_);
    ASSERT_NE(window_, 0u) << kinetra_->Output();
    ASSERT_TRUE(WaitFor([&] { return MappedCount(ChildGeometries(display_, window_)) == 4; }, 30))
        << kinetra_->Output();
    // The panes have drawn the scene (no pane black).
    ASSERT_TRUE(
        WaitFor([&] { return Pane(1).BlackShare() < 0.5 && Pane(4).BlackShare() < 0.5; }, 30))
        << kinetra_->Output();
  }
  void TearDown() override {
    kinetra_.reset();
    XUserTest::TearDown();
  }
  // The picture of a pane of the four-pane layout (inside its border).
  Snapshot Pane(int pane) {
    const int x = pane % 2 == 1 ? 2 : kBarX + 5;
    const int y = pane <= 2 ? 2 : kBarY + 5;
    return Snap(display_, window_, x, y, kWidth / 2 - 8, kHeight / 2 - 8);
  }
  // The pointer moved to a point of the scene window.
  void MoveTo(int x, int y) {
    const auto [rx, ry] = kt::testing::RootPointOf(display_, window_, x, y);
    kt::testing::MoveTo(display_, rx, ry);
    usleep(30000);
  }
  void Button(unsigned int button, bool press) {
    kt::testing::FakeButton(display_, button, press);
    XSync(display_, False);
    usleep(30000);
  }
  // The pane's picture once it stopped changing (the frames after an input are drawn).
  Snapshot Settled(int pane) {
    Snapshot last = Pane(pane);
    for (int i = 0; i < 20; ++i) {
      usleep(150000);
      Snapshot now = Pane(pane);
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }

  ScratchFolder scratch_{"still_scene"};
  std::unique_ptr<BackgroundKinetra> kinetra_;
  ::Window window_ = 0;
};

TEST_F(KinetraStillScene, TheCurrentViewIsMarkedRedInTheWindowAsInScreenshots) {
  const Snapshot left = Snap(display_, window_, 0, 0, kWidth, kHeight);
  ASSERT_EQ(left.width, kWidth);
  // Pane 1 is the current view: its border is red, the bars are white.
  EXPECT_EQ(left.At(0, 150), kRed);
  EXPECT_EQ(left.At(200, 0), kRed);
  EXPECT_EQ(left.At(kBarX, 150), kRed);
  EXPECT_EQ(left.At(kBarX + 1, 50), kWhite);
  EXPECT_EQ(left.At(50, kBarY + 1), kWhite);
  EXPECT_NE(left.At(kWidth - 1, 450), kRed);
  // A click into pane 4 makes it current: the red border moves there.
  MoveTo(600, 450);
  Button(1, true);
  Button(1, false);
  EXPECT_TRUE(WaitFor(
      [&] {
        const Snapshot now = Snap(display_, window_, 0, 0, kWidth, kHeight);
        return now.At(kWidth - 1, 450) == kRed && now.At(0, 150) != kRed;
      },
      10));
}

TEST_F(KinetraStillScene, ADragAndAWheelTurnAreDrawnAtOnce) {
  // Pane 3 shows the free observer "Free1": a drag turns and drives it.
  const Snapshot before_drag = Settled(3);
  MoveTo(200, 450);
  Button(1, true);
  for (int x = 210; x <= 290; x += 20) MoveTo(x, 430);
  Button(1, false);
  EXPECT_TRUE(WaitFor([&] { return !(Pane(3) == before_drag); }, 10)) << "the drag";
  // Pane 4 ("Free2", above the scene): five notches of the wheel move it forward.
  const Snapshot before_wheel = Settled(4);
  MoveTo(600, 450);
  for (int i = 0; i < 5; ++i) {
    Button(4, true);
    Button(4, false);
  }
  EXPECT_TRUE(WaitFor([&] { return !(Pane(4) == before_wheel); }, 10)) << "the wheel";
}

TEST_F(KinetraStillScene, AResizedOrUncoveredWindowIsDrawnAgain) {
  // A new size (the main window 200 x 160 larger: the scene window in its document area grows
  // by as much, to 1000 x 760): the panes' contexts grow and are drawn at once (not left black).
  const ::Window main = FindWindowTitled(display_, "Kinetra");
  ASSERT_NE(main, 0u);
  XWindowAttributes main_attributes;
  ASSERT_NE(XGetWindowAttributes(display_, main, &main_attributes), 0);
  XResizeWindow(display_, main, static_cast<unsigned>(main_attributes.width + 200),
                static_cast<unsigned>(main_attributes.height + 160));
  XSync(display_, False);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const Geometry& g : ChildGeometries(display_, window_)) {
          if (g.x == 1 && g.y == 1) return g.width > 450;
        }
        return false;
      },
      30));
  EXPECT_TRUE(
      WaitFor([&] { return Snap(display_, window_, 2, 2, 490, 370).BlackShare() < 0.3; }, 10))
      << "pane 1 at its new size";
  // A window over the scene window and gone again: what it covered is drawn again.
  const ::Window cover = kt::testing::MapCover(display_, 1000, 760);
  usleep(300000);
  kt::testing::RemoveCover(display_, cover);
  XSync(display_, False);
  EXPECT_TRUE(
      WaitFor([&] { return Snap(display_, window_, 2, 2, 490, 370).BlackShare() < 0.3; }, 10))
      << "pane 1 uncovered";
  const Snapshot frame = Snap(display_, window_, 0, 0, 1000, 760);
  EXPECT_EQ(frame.At(0, 100), kRed) << "the border painted again";
}

TEST_F(KinetraStillScene, AQuickCtrl1ShowsOneView) {
  MoveTo(200, 150);
  Button(1, true);
  Button(1, false);
  // Ctrl+1 typed at once, as a user types it.
  kt::testing::FakeKeysAtOnce(
      display_, {{XK_Control_L, true}, {XK_1, true}, {XK_1, false}, {XK_Control_L, false}});
  // A generous deadline: a busy machine can take seconds to handle the click and the keys.
  ASSERT_TRUE(WaitFor([&] { return MappedCount(ChildGeometries(display_, window_)) == 1; }, 90))
      << kinetra_->Output();
}

// Full-screen mode on the display and back, as a user does it and sees it (pixels read from the
// X server): View > Full Screen Mode (Extended) chosen with the mouse; the user waits until the
// screen shows the current view with its textured ground and road, and it stays so, also when
// another program maps a window over the screen (the mode covers it again); Escape ends the
// mode and the scene window's panes draw the scene again. Every step waits for what the user
// waits for, not for a fixed time, and finds this run's windows by its process id: other
// programs (other kinetra runs among them) may show windows of the same titles on the display.
TEST(KinetraOnScreen, FullScreenAndBackShowTheTexturedScene) {
  ScratchFolder scratch("full_screen");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(HasXTest(display));
  const ::Window root = DefaultRootWindow(display);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  const std::unique_ptr<BackgroundKinetra> started =
      StartOnDisplay({"--seconds", "600", "--quiet"}, scratch);
  BackgroundKinetra& kinetra = *started;
  const long pid = kinetra.Pid();
  ::Window main = 0;
  ::Window window = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        main = kinetra_testing::FindWindowOfProcess(display, pid, "Kinetra", true);
        return main != 0 && (window = FindChildTitled(display, main, "demo.xml")) != 0;
      },
      120))
      << kinetra.Output();
  const auto viewable = [&] {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  };
  const auto scene_window = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return GroundSharesOf(Snap(display, window, 0, 0, attributes.width, attributes.height));
  };
  ASSERT_TRUE(WaitFor([&] { return MappedCount(ChildGeometries(display, window)) == 4; }, 120))
      << kinetra.Output();
  // The main window over the other programs' windows, as a user brings it forward.
  XRaiseWindow(display, main);
  XSync(display, False);
  // The panes as they settle: on a busy machine the first pictures can be of views still being
  // laid out, so the shares must hold for two looks half a second apart.
  GroundShares before;
  ASSERT_TRUE(WaitFor(
      [&] {
        before = scene_window();
        if (before.grass <= 0.2 || before.road <= 0.05) return false;
        usleep(500000);
        const GroundShares again = scene_window();
        return std::abs(again.grass - before.grass) < 0.01 &&
               std::abs(again.road - before.road) < 0.01;
      },
      120))
      << "the panes before: grass " << before.grass << ", road " << before.road;

  // View > Full Screen Mode (Extended), the last item of the View menu.
  const ::Window view_menu = kinetra_testing::OpenMenuOfMainWindow(display, main, "&View");
  ASSERT_NE(view_menu, 0u) << kinetra.Output();
  ASSERT_TRUE(kinetra_testing::ClickMenuItemFromBottom(display, view_menu, 0, 60))
      << kinetra.Output();

  // The screen shows the view: this run's full-screen window is the topmost window, and the
  // picture is the view's (no window of the window layer, no other program's window over it).
  ::Window full_screen = 0;
  GroundShares full;
  const auto shows_the_view = [&] {
    full_screen =
        kinetra_testing::FindWindowOfProcess(display, pid, "Kinetra full screen", true);
    if (full_screen == 0 || kinetra_testing::TopmostWindow(display) != full_screen) return false;
    full = GroundSharesOf(Snap(display, root, 0, 0, screen_width, screen_height));
    return full.grass > 0.03 && full.road > 0.015;
  };
  ASSERT_TRUE(WaitFor(shows_the_view, 120))
      << "the screen in full-screen mode: grass " << full.grass << ", road " << full.road << "\n"
      << kinetra.Output();
  EXPECT_FALSE(viewable()) << "the scene window is hidden in full-screen mode";
  // And so it stays.
  for (int i = 0; i < 5; ++i) {
    usleep(100000);
    EXPECT_TRUE(shows_the_view()) << "a moment later: grass " << full.grass << ", road "
                                  << full.road;
  }
  // Another program maps a window over the screen: the full-screen view covers it again.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0xFF00FF;
  const ::Window other =
      XCreateWindow(display, root, 100, 100, 600, 400, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, other);
  XSync(display, False);
  EXPECT_TRUE(WaitFor(shows_the_view, 60))
      << "covered by another program's window: grass " << full.grass << ", road " << full.road;
  XDestroyWindow(display, other);
  XSync(display, False);

  // Escape (the keyboard is the full-screen window's) ends the mode: the scene window's panes
  // show the textured scene again.
  kinetra_testing::PressKeysym(display, XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return viewable(); }, 120)) << kinetra.Output();
  EXPECT_TRUE(WaitFor(
      [&] {
        return kinetra_testing::FindWindowOfProcess(display, pid, "Kinetra full screen", true) ==
               0;
      },
      60));
  GroundShares after;
  EXPECT_TRUE(WaitFor(
      [&] {
        XRaiseWindow(display, main);  // over other programs' windows that came meanwhile
        after = scene_window();
        return std::abs(after.grass - before.grass) < 0.03 &&
               std::abs(after.road - before.road) < 0.03;
      },
      60))
      << "the panes after: grass " << after.grass << " (before " << before.grass << "), road "
      << after.road << " (before " << before.road << ")";
  XCloseDisplay(display);
}

// Round instruments keep their shape in full screen: the demo scene's LED "Brake light" (round,
// 0.1 of the view wide, its lamp grey 64 64 64 without data) is a circle on the screen, as wide
// as high, as it is in its pane. It took the screen's aspect (157 x 98 pixels on a screen of 1600
// x 1000): the full-screen view's master camera has no viewport, and the aspect fell back to 1.
TEST(KinetraOnScreen, RoundInstrumentsStayRoundInFullScreen) {
  ScratchFolder scratch("full_screen_round");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window root = DefaultRootWindow(display);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  const std::unique_ptr<BackgroundKinetra> started =
      StartOnDisplay({"--seconds", "60", "--quiet", "--pause", "1", "--command", "38920"}, scratch);
  BackgroundKinetra& kinetra = *started;
  // The lamp's extent on the screen: the pixels of its grey in the upper middle of the screen
  // (the lamp stands at 0.45 to 0.55 across, from 0.8 of the height up).
  struct Extent {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, pixels = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
  };
  const auto lamp = [&] {
    Extent e;
    const int x0 = screen_width * 3 / 10;
    const int width = screen_width * 4 / 10;
    const int height = screen_height * 4 / 10;
    const Snapshot shot = Snap(display, root, x0, 0, width, height);
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const Rgb p = shot.At(x, y);
        if (std::abs(p.r - 64) > 6 || std::abs(p.g - 64) > 6 || std::abs(p.b - 64) > 6) continue;
        e.left = std::min(e.left, x0 + x);
        e.right = std::max(e.right, x0 + x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        ++e.pixels;
      }
    }
    return e;
  };
  ::Window full_screen = 0;
  ASSERT_TRUE(WaitFor(
      [&] { return (full_screen = FindWindowTitled(display, "Kinetra full screen", true)) != 0; },
      30))
      << kinetra.Output();
  Extent seen;
  // A tenth of the screen's width across (the view's units are the screen's).
  const int expected = screen_width / 10;
  EXPECT_TRUE(WaitFor(
      [&] {
        seen = lamp();
        return seen.pixels > 100 && std::abs(seen.Width() - expected) <= expected / 10;
      },
      20))
      << "the lamp on the screen: " << seen.Width() << " x " << seen.Height() << ", "
      << seen.pixels << " pixels\n"
      << kinetra.Output();
  EXPECT_LE(std::abs(seen.Width() - seen.Height()), std::max(3, seen.Width() / 25))
      << "round: " << seen.Width() << " x " << seen.Height() << " pixels on a screen of "
      << screen_width << " x " << screen_height;
  kinetra.Signal(SIGTERM);
  EXPECT_EQ(kinetra.Wait(30), 0) << kinetra.Output();
  XCloseDisplay(display);
}

// The close box of a run whose simulation data streams (demo-sim): the component refuses to
// close while its data runs and says so; the host stops the data, as a user who answered "stop
// and close" would, and the run ends in order.
TEST(KinetraOnScreen, TheCloseBoxEndsAStreamingRunInOrder) {
  ScratchFolder scratch("on_screen_streaming");
  const scenorama::routing::testing::DemoSimStream sim(50, 120);
  ASSERT_TRUE(sim.Started());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  std::vector<std::string> arguments = {"--seconds", "90", "--variables"};
  for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
    if (!part.empty()) arguments.push_back(part);
  }
  for (const char* part : {"--command", "38719", "--command", "38714"}) arguments.push_back(part);
  arguments.push_back((SourceDir() / "examples" / "scenes" / "demo.xml").string());
  BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt", OwnHome(scratch));
  ::Window window = 0;
  ASSERT_TRUE(WaitFor([&] { return (window = FindWindowTitled(display, "Kinetra")) != 0; }, 60))
      << kinetra.Output();
  // The data has run for a second: the data rate shows a number.
  ASSERT_TRUE(WaitFor([&] { return kinetra.Output().find("x/s\"") != std::string::npos; }, 60))
      << kinetra.Output();
  kinetra_testing::SendCloseBox(display, window);
  // The host asks whether to stop the data and quit; the user's Enter takes the default, Yes.
  ::Window question = 0;
  ASSERT_TRUE(WaitFor([&] { return (question = FindWindowOfType(display, "DIALOG")) != 0; }, 60))
      << kinetra.Output();
  if (const auto at = kinetra_testing::ScreenRectOf(display, question)) {
    kinetra_testing::MoveTo(display, at->x + at->width / 2, at->y + 4);
  }
  // The display's focus follows the pointer (no window manager): the key goes to the box.
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  kinetra_testing::PressKeysym(display, XK_Return);
  EXPECT_EQ(kinetra.Wait(60), 0) << kinetra.Output();
  XCloseDisplay(display);
  const std::string output = kinetra.Output();
  const std::size_t closed = output.find("the window was closed: ending the run");
  const std::size_t refused = output.find("information [Scenorama 499]: The visualisation cannot");
  const std::size_t stopping = output.find("stopping the simulation data to close (command 38715)");
  ASSERT_NE(closed, std::string::npos) << output;
  ASSERT_NE(refused, std::string::npos) << output;
  ASSERT_NE(stopping, std::string::npos) << output;
  EXPECT_LT(closed, refused) << output;
  EXPECT_LT(refused, stopping) << output;
  EXPECT_NE(output.find("idle cycles run", stopping), std::string::npos) << output;
}

// A question without a scripted answer is shown on the display and waits for the user: the
// new-experiment wizard appears as a dialog window beside the main window, and the user's Escape
// (XTest) cancels it. Offscreen the same wizard takes its default (cancelled) and says so.
TEST(KinetraOnScreen, AQuestionWithoutAnAnswerWaitsForTheUser) {
  ScratchFolder scratch("waits_for_user");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  BackgroundKinetra kinetra({"--cycles", "1", "--new-project", (scratch.path() / "p").string(),
                             "--new-experiment", "Run"},
                            scratch.path() / "out.txt", OwnHome(scratch));
  ::Window wizard = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (wizard = FindWindowTitled(display, "New Experiment")) != 0; }, 60))
      << kinetra.Output();
  ::Window main_window = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (main_window = FindWindowTitled(display, "Kinetra")) != 0; }, 30))
      << kinetra.Output();
  EXPECT_TRUE(WaitFor([&] { return FindWindowOfType(display, "DIALOG") == wizard; }, 30));
  EXPECT_TRUE(WaitFor([&] { return FindWindowOfType(display, "NORMAL") == main_window; }, 30));
  ::Window owner = 0;
  EXPECT_NE(XGetTransientForHint(display, wizard, &owner), 0);
  EXPECT_EQ(owner, main_window);
  // Nobody answered: the wizard waits, no default was taken.
  EXPECT_EQ(kinetra.Output().find("no answer given"), std::string::npos) << kinetra.Output();
  EXPECT_EQ(kinetra.Wait(0), -1) << "still running";
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(display, wizard, &attributes), 0);
  const auto [x, y] = kt::testing::RootPointOf(display, wizard, attributes.width / 2, 4);
  kt::testing::FakeMotion(display, x, y);
  // The key goes where the display's keyboard focus is: wait until the wizard has it.
  EXPECT_TRUE(WaitFor([&] { return kt::testing::HasKeyboardFocus(display, wizard); }, 30));
  kt::testing::PressKeysym(display, XK_Escape);
  EXPECT_EQ(kinetra.Wait(60), 1) << kinetra.Output();
  EXPECT_NE(kinetra.Output().find("the new-experiment wizard was cancelled"), std::string::npos)
      << kinetra.Output();
  EXPECT_EQ(kinetra.Output().find("no answer given"), std::string::npos) << kinetra.Output();
  XCloseDisplay(display);

  const ProcessResult offscreen =
      RunKinetra("--offscreen --cycles 1 --new-project " + Quoted(scratch.path() / "q") +
                 " --new-experiment Run");
  EXPECT_EQ(offscreen.exit_code, 1) << offscreen.output;
  EXPECT_NE(offscreen.output.find("no answer given"), std::string::npos) << offscreen.output;
}

TEST(KinetraOnScreen, WithoutADisplayOnlyOffscreenRuns) {
  ScratchFolder scratch("no_display");
  const ProcessResult refused = RunKinetra("--cycles 5 " + DemoScene(), "env -u DISPLAY ");
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_NE(refused.output.find("use --offscreen"), std::string::npos) << refused.output;
  const std::filesystem::path file = scratch.path() / "shot.png";
  const ProcessResult offscreen = RunKinetra(
      kRun + std::string("--screenshot ") + Quoted(file) + " " + DemoScene(), "env -u DISPLAY ");
  ASSERT_EQ(offscreen.exit_code, 0) << offscreen.output;
  const std::optional<kt::res::Image> image = ReadPng(file);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, kWidth);
  EXPECT_GT(ColoursIn(*image, 1, 1, kBarX, kBarY).size(), 1u);
}

}  // namespace

TEST(KinetraSceneEditor, TheEditorReplacesThePanesWithItsTwoViews) {
  ScratchFolder scratch("scene_editor");
  const std::filesystem::path file = scratch.path() / "editor.png";
  // Not quiet: the editor says when it opens and closes.
  const ProcessResult run = RunKinetra("--offscreen --seconds 1.5 --scene-editor --screenshot " +
                                       Quoted(file) + " " + DemoScene());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("scene editor: opened"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("scene editor: closed"), std::string::npos) << run.output;
  const std::optional<kt::res::Image> image = ReadPng(file);
  ASSERT_TRUE(image.has_value()) << run.output;
  // The overview (a square of a third of the width, top right) shows its clear colour around the
  // wireframe scene; no split bar is left where the panes met.
  const int side = kWidth / 3;
  const Rgb overview_clear{200, 230, 255};
  int clear = 0;
  for (int x = kWidth - side + 4; x < kWidth - 4; x += 8) {
    clear += PixelAt(*image, x, side / 4) == overview_clear ? 1 : 0;
  }
  EXPECT_GT(clear, 4) << "the overview's clear colour";
  int white = 0;
  for (int y = 1; y < kHeight - 1; ++y) white += PixelAt(*image, kBarX + 1, y) == kWhite ? 1 : 0;
  EXPECT_LT(white, kHeight / 2);
  // The edit view shows the scene: many colours in its left half.
  EXPECT_GT(ColoursIn(*image, 1, 1, kWidth / 2, kHeight - 1).size(), 8u);
  // Its new context draws the ground and the road with their textures, as the panes did.
  kt::res::Image edit_view;
  edit_view.width = kWidth / 2;
  edit_view.height = image->height;
  for (int y = 0; y < image->height; ++y) {
    const auto row = image->rgba.begin() + static_cast<std::ptrdiff_t>(y) * image->width * 4;
    edit_view.rgba.insert(edit_view.rgba.end(), row, row + edit_view.width * 4);
  }
  const GroundShares ground = GroundSharesOf(edit_view);
  EXPECT_GT(ground.grass, 0.03) << "the edit view's grass";
  EXPECT_GT(ground.road, 0.015) << "the edit view's road";
}

// On the display the editor's window covers the frame but below its overview: nothing of the old
// panes (their contexts) shows there, only the window's own background.
TEST(KinetraSceneEditor, OnTheDisplayNothingOfTheOldPanesShowsBesideTheEditor) {
  ScratchFolder scratch("editor_on_screen");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const std::unique_ptr<BackgroundKinetra> started =
      StartOnDisplay({"--seconds", "120", "--scene-editor"}, scratch);
  BackgroundKinetra& kinetra = *started;
  const ::Window window = WaitForSceneWindow(display);
  ASSERT_NE(window, 0u) << kinetra.Output();
  // The editor opens after the first frame, which on a loaded machine (llvmpipe compiling the
  // panes' shaders beside other work) has taken over 30 s.
  ASSERT_TRUE(WaitFor(
      [&] { return kinetra.Output().find("scene editor: opened") != std::string::npos; }, 90))
      << kinetra.Output();
  // Below the overview (a square of a third of the width in the top right).
  const int side = kWidth / 3;
  EXPECT_TRUE(WaitFor(
      [&] {
        const Snapshot below =
            Snap(display, window, kWidth - side + 8, side + 8, side - 16, kHeight - side - 16);
        if (below.pixels.empty()) return false;
        for (const Rgb& p : below.pixels) {
          if (!(p == below.pixels.front())) return false;
        }
        return below.BlackShare() == 0.0;
      },
      10))
      << "one colour, the window's own, no pane's picture";
  XCloseDisplay(display);
}

TEST(KinetraSceneEditor, WithoutASceneTheEditorSaysWhy) {
  const ProcessResult run = RunKinetra("--offscreen --quiet --seconds 1 --scene-editor");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("the scene editor cannot be opened: no scene is open"),
            std::string::npos)
      << run.output;
}

// The main window as kinetra draws it with the example scene: the menu bar's titles, the
// navigator listing the scene's objects, the scene window's views (not black), the property grid's
// hint and the status bar's data rate. The geometry is the host's default layout (offscreen runs
// use no stored layout): a left dock of 260 pixels, a document area of 800 x 600 beside it.
namespace main_window {

constexpr int kMenuBar = 22;
constexpr int kToolBar = 30;
constexpr int kStatus = 22;
constexpr int kDock = 260;
constexpr int kDocumentLeft = kDock + 5;
constexpr int kMainWidth = kDocumentLeft + 800;
constexpr int kMainHeight = kMenuBar + kToolBar + 600 + kStatus;

using kinetra_testing::DarkPixels;

// Rows of the rectangle that hold dark pixels, counted as runs (one run per line of text).
int TextLines(const kt::res::Image& image, int left, int top, int right, int bottom) {
  int lines = 0;
  bool in_line = false;
  for (int y = top; y < bottom; ++y) {
    const bool dark = DarkPixels(image, left, y, right, y + 1) > 0;
    if (dark && !in_line) ++lines;
    in_line = dark;
  }
  return lines;
}

}  // namespace main_window

TEST(KinetraMainWindow, TheScreenshotShowsMenusNavigatorViewsAndStatusBar) {
  using namespace main_window;
  ScratchFolder scratch("main_window");
  const std::filesystem::path file = scratch.path() / "main.png";
  const std::filesystem::path empty = scratch.path() / "empty.png";
  const ProcessResult run = RunKinetra(kRun + std::string("--screenshot-window main ") +
                                       Quoted(file) + " " + DemoScene());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const ProcessResult without = RunKinetra(
      std::string("--offscreen --quiet --cycles 3 --screenshot-window main ") + Quoted(empty));
  ASSERT_EQ(without.exit_code, 0) << without.output;
  const std::optional<kt::res::Image> image = ReadPng(file);
  const std::optional<kt::res::Image> start = ReadPng(empty);
  ASSERT_TRUE(image.has_value() && start.has_value());
  ASSERT_EQ(image->width, kMainWidth);
  ASSERT_EQ(image->height, kMainHeight);

  // The menu bar: "File" at its left, the component's menus after it (text across the bar).
  EXPECT_GT(DarkPixels(*image, 0, 0, 40, kMenuBar), 20);
  EXPECT_GT(DarkPixels(*image, 100, 0, 300, kMenuBar), 100);
  // The toolbar holds the command groups' icons (coloured, not the button face alone).
  EXPECT_GT(ColoursIn(*image, 0, kMenuBar, 400, kMenuBar + kToolBar).size(), 5u);
  // The navigator lists the scene's instruments, observers and bodies: many lines of text; without
  // a scene at most its one placeholder line.
  const int top = kMenuBar + kToolBar + 20;  // under the pane's caption
  EXPECT_GE(TextLines(*image, 20, top, kDock - 20, top + 260), 12);
  EXPECT_LE(TextLines(*start, 20, top, kDock - 20, top + 260), 1);
  // The scene window's views: drawn (many colours), not black.
  const int views_top = kMenuBar + kToolBar;
  EXPECT_GT(
      ColoursIn(*image, kDocumentLeft + 2, views_top + 2, kMainWidth - 2, views_top + 598).size(),
      5u);
  EXPECT_LT(DarkPixels(*image, kDocumentLeft + 2, views_top + 2, kMainWidth - 2, views_top + 598),
            800 * 600 / 2);
  // The status bar: "Ready" at its left and the data rate "DAQ: -" in its field.
  const int status_top = kMainHeight - kStatus;
  EXPECT_GT(DarkPixels(*image, 0, status_top, 80, kMainHeight), 30);
  EXPECT_GT(DarkPixels(*image, kMainWidth - 220, status_top, kMainWidth - 90, kMainHeight), 30);
}

// A pane docked beside the scene window narrows it, and its views take the new size: they keep
// drawing the scene's textures (the grass of the top view stays green, as in a run without the
// pane), also after a second pane joins the dock.
TEST(KinetraMainWindow, TheViewsKeepTheirTexturesWhenADockOpens) {
  ScratchFolder scratch("main_window_dock");
  const auto green_share = [](const kt::res::Image& image) {
    // The bottom-right view (the top view of the road on grass).
    int green = 0;
    int all = 0;
    for (int y = image.height / 2 + 8; y < image.height - 4; y += 3) {
      for (int x = image.width / 2 + 8; x < image.width - 4; x += 3) {
        const Rgb p = PixelAt(image, x, y);
        green += p.g > p.r + 30 && p.g > p.b + 30 ? 1 : 0;
        ++all;
      }
    }
    return static_cast<double>(green) / all;
  };
  struct Case {
    const char* commands;
    bool docked;
  };
  for (const Case& c : {Case{"", false}, Case{"--command 38761 ", true},
                        Case{"--command 38761 --pause 1 --command 38763 ", true}}) {
    SCOPED_TRACE(c.commands);
    const std::filesystem::path file = scratch.path() / "scene.png";
    const ProcessResult run =
        RunKinetra(std::string("--offscreen --quiet --seconds 3 ") + c.commands + "--screenshot " +
                   Quoted(file) + " " + DemoScene());
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::optional<kt::res::Image> image = ReadPng(file);
    ASSERT_TRUE(image.has_value()) << run.output;
    // Docked: the scene window is narrower than its 800 pixels.
    EXPECT_EQ(image->width < kWidth, c.docked) << image->width;
    EXPECT_GT(green_share(*image), 0.3) << run.output;
  }
}
