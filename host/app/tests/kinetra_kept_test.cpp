// What a user's work leaves as it was, on the display with X input (XTest) as a person works:
// - a video export of the view the user made current (a click in the lower right pane) leaves
//   the scene window's panes as they were, export after export, and its size and codec are kept
//   for the next start;
// - a new project in a folder the user makes in the folder dialog ("Make New Folder", its name
//   typed in the tree), and the settings the run kept for the next start in the user's folder;
// - settings that cannot be read or kept, told in a box on the display.
// Every step waits for what the program shows (its windows, its output, the screen's pixels).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "kinetra_process.h"
#include "kt/base/text.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "x_user.h"

// A named namespace: in a unity build this file shares its batch with the other display tests.
namespace kinetra_kept_testing {

using namespace kinetra_testing;

constexpr int kStepSeconds = 60;

// The split bars of a picture of the scene window: the first column and the first row that are
// white over most of their length (-1 where there is none).
struct Bars {
  int column = -1;
  int row = -1;
};

Bars FindBars(const kt::res::Image& image) {
  const auto white = [&](int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  Bars bars;
  for (int x = 2; x < image.width - 2 && bars.column < 0; ++x) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) count += white(x, y) ? 1 : 0;
    if (count > image.height * 8 / 10) bars.column = x;
  }
  for (int y = 2; y < image.height - 2 && bars.row < 0; ++y) {
    int count = 0;
    for (int x = 0; x < image.width; ++x) count += white(x, y) ? 1 : 0;
    if (count > image.width * 8 / 10) bars.row = y;
  }
  return bars;
}

// The red pixels of a rectangle of the picture (the current view's border).
int RedPixels(const kt::res::Image& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      count += p[0] == 255 && p[1] == 0 && p[2] == 0 ? 1 : 0;
    }
  }
  return count;
}

// The video exports a run finished: its progress lines that end with ", done".
int ExportsDone(const std::string& output) {
  int done = 0;
  for (const std::string& line : kt::Split(output, '\n')) {
    if (line.find("progress Video Generation: ") != std::string::npos &&
        line.size() >= 6 && line.compare(line.size() - 6, 6, ", done") == 0) {
      ++done;
    }
  }
  return done;
}

class KinetraKept : public XUserTest {};

// Two exports of the lower right view (made current with a click): after each the split bars
// stand where they stood before.
TEST_F(KinetraKept, AVideoExportLeavesThePanesAsTheyWere) {
  const scenorama::routing::testing::DemoSimStream sim(50, 300);
  ASSERT_TRUE(sim.Started());
  ScratchFolder scratch("kept_export");
  // The data runs for a few seconds and stops; the exports come later, once the test has made
  // the lower right view current (320 x 240, frames 1 to 5, uncompressed, then Motion JPEG).
  std::vector<std::string> arguments = {"--seconds", "200", "--variables"};
  for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
    if (!part.empty()) arguments.push_back(part);
  }
  for (const char* part : {"--command", "38719", "--command", "38714", "--pause", "4",
                           "--command", "38715"}) {
    arguments.push_back(part);
  }
  for (int number = 0; number < 2; ++number) {
    const std::vector<std::string> export_steps = {
        "--pause", number == 0 ? "25" : "15", "--command", "38900", "--answer",
        "file=" + (scratch.path() / kt::Format("%d.avi", number)).string(), "--answer",
        number == 0 ? "dialog=6623:6611=5;6612=320;6613=240;6614#0;6200;6201"
                    : "dialog=6623:6611=5;6612=320;6613=240;6614#1;6200;6201"};
    arguments.insert(arguments.end(), export_steps.begin(), export_steps.end());
  }
  // The demo scene with its panes split unevenly (a third of the width, three fifths of the
  // height for the upper left pane), so that a column put back in the wrong place shows.
  std::string text = ReadText(SourceDir() / "examples" / "scenes" / "demo.xml");
  const std::string stored = "\"floatTupel2\">0.5 0.5<";
  const std::size_t split = text.find(stored);
  ASSERT_NE(split, std::string::npos);
  text.replace(split, stored.size(), "\"floatTupel2\">0.3 0.6<");
  const std::filesystem::path scene_file = scratch.path() / "demo.xml";
  std::ofstream(scene_file, std::ios::binary) << text;
  arguments.push_back(scene_file.string());
  BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt",
                            {"HOME=" + scratch.path().string()});

  ::Window main = 0;
  ::Window scene = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindowTitled(display_, "Kinetra", true)) != 0; },
                      kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor([&] { return (scene = FindChildTitled(display_, main, "demo.xml")) != 0; },
                      kStepSeconds))
      << kinetra.Output();
  // The data stopped: the buffer holds the frames to export.
  ASSERT_TRUE(WaitFor([&] { return kinetra.Output().find("command 38715 sent") != std::string::npos; },
                      kStepSeconds))
      << kinetra.Output();
  // A click in the lower right view makes it the current view: its border turns red.
  std::optional<ScreenRect> at = ScreenRectOf(display_, scene);
  ASSERT_TRUE(at);
  // One click at a time, two seconds apart (two clicks in quick succession are a double click,
  // which makes the view the only one).
  std::optional<kt::res::Image> picture;
  int polls = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (polls++ % 100 == 0) {
          ClickAt(display_, at->x + at->width * 3 / 4, at->y + at->height * 3 / 4);
        }
        picture = GrabWindow(display_, scene);
        return picture && RedPixels(*picture, picture->width / 2, picture->height / 2,
                                    picture->width, picture->height) > 100;
      },
      kStepSeconds))
      << kinetra.Output();
  const Bars before = FindBars(*picture);
  ASSERT_GT(before.column, 0);
  ASSERT_GT(before.row, 0);

  // After each export the bars are where they were (read while no dialog of the exports, the
  // next one's included, lies over the scene window).
  for (int done = 1; done <= 2; ++done) {
    SCOPED_TRACE(done);
    ASSERT_TRUE(WaitFor([&] { return ExportsDone(kinetra.Output()) >= done; }, kStepSeconds))
        << kinetra.Output();
    ASSERT_TRUE(WaitFor(
        [&] {
          if (FindWindowOfType(display_, "DIALOG") != 0) return false;
          picture = GrabWindow(display_, scene);
          const Bars after = picture ? FindBars(*picture) : Bars{};
          return after.column == before.column && after.row == before.row;
        },
        kStepSeconds))
        << "bars before: " << before.column << ", " << before.row << "; after: "
        << FindBars(*picture).column << ", " << FindBars(*picture).row << "\n"
        << kinetra.Output();
  }
  kinetra.Signal(SIGTERM);
  EXPECT_EQ(kinetra.Wait(kStepSeconds), 0) << kinetra.Output();
  // The view in the second column and row got the size asked for (no "the video is ... pixels,
  // not the 320 x 240 asked for").
  EXPECT_EQ(kinetra.Output().find("the video is"), std::string::npos) << kinetra.Output();
  // The export's size and codec are kept for the next start.
  const std::string kept = ReadText(scratch.path() / ".config" / "kinetra" / "user-data.xml");
  for (const char* value : {"name=\"VideoWidth\" type=\"VT_I4\">320<",
                            "name=\"VideoHeight\" type=\"VT_I4\">240<",
                            "name=\"VideoCodec\" type=\"VT_I4\">1196444237<"}) {  // MJPG
    EXPECT_NE(kept.find(value), std::string::npos) << value << "\n" << kept;
  }
}

// File > New Project: the folder the project goes into is made in the folder dialog. The
// parent's path typed into the field, "Make New Folder", the new folder's name typed over "New
// Folder" in the tree, Enter; Enter again answers the dialog: the project is made in that folder.
// When the run ends the settings are kept in the user's folder.
TEST_F(KinetraKept, ANewProjectGoesIntoAFolderMadeInTheFolderDialog) {
  ScratchFolder scratch("kept_new_folder");
  const std::filesystem::path parent = scratch.path() / "projects";
  std::filesystem::create_directories(parent);
  BackgroundKinetra kinetra(
      {"--seconds", "200", (SourceDir() / "examples" / "scenes" / "demo.xml").string()},
      scratch.path() / "out.txt", {"HOME=" + scratch.path().string()});
  ::Window main = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = FindWindowTitled(display_, "Kinetra", true)) != 0; },
                      kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor([&] { return FindChildTitled(display_, main, "demo.xml") != 0; },
                      kStepSeconds))
      << kinetra.Output();
  ::Window file = 0;
  ASSERT_TRUE(WaitFor([&] { return (file = OpenMenuOfMainWindow(display_, main, "&File")) != 0; },
                      kStepSeconds))
      << kinetra.Output();
  std::optional<ScreenRect> at = ScreenRectOf(display_, file);
  ASSERT_TRUE(at);
  ClickAt(display_, at->x + 40, at->y + MenuItemCentre("x", 0));
  ::Window dialog = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (dialog = FindWindowOfType(display_, "DIALOG")) != 0; }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, dialog); }, kStepSeconds));
  TypeText(display_, parent.string());
  // "Make New Folder" is the lower left button.
  at = ScreenRectOf(display_, dialog);
  ASSERT_TRUE(at);
  const int button_height = kt::ui::GetFontMetrics().height + 8;
  ClickAt(display_, at->x + 12 + 60, at->y + at->height - 12 - button_height / 2);
  ASSERT_TRUE(
      WaitFor([&] { return std::filesystem::is_directory(parent / "New Folder"); }, kStepSeconds))
      << kinetra.Output();
  // Its name is typed over in the tree; Enter ends the name.
  TypeText(display_, "mine");
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_directory(parent / "mine"); }, kStepSeconds))
      << kinetra.Output();
  EXPECT_FALSE(std::filesystem::exists(parent / "New Folder"));
  EXPECT_TRUE(IsMapped(display_, dialog)) << "the first Enter only names the folder";
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds))
      << kinetra.Output();
  EXPECT_TRUE(WaitFor(
      [&] { return std::filesystem::exists(parent / "mine" / "kinetra-project.xml"); },
      kStepSeconds))
      << kinetra.Output();
  kinetra.Signal(SIGTERM);
  EXPECT_EQ(kinetra.Wait(kStepSeconds), 0) << kinetra.Output();
  // The run on the display kept its settings (the data sources' and the visualisation's).
  const std::string kept = ReadText(scratch.path() / ".config" / "kinetra" / "user-data.xml");
  // (The run was given its network ports as host user data: a value it was not given shows
  // that the program kept the section.)
  EXPECT_NE(kept.find("<section name=\"DataPointBufferSettings\">"), std::string::npos) << kept;
  EXPECT_NE(kept.find("<value name=\"MaxSimulationFrames\""), std::string::npos) << kept;
  EXPECT_NE(kept.find("<section name=\"Visualisation\">"), std::string::npos) << kept;
}

// Settings that cannot be read (a file that is not in the settings' form), or that have no folder
// of the user's to be kept in (no HOME): the user is told in a box over the main window, before
// the scene opens, what could not be read and that this run's settings are kept for this run
// only; OK goes on with the scene. A file that could not be read is not written over when the
// run ends.
TEST_F(KinetraKept, SettingsThatCannotBeReadOrKeptAreToldInABoxOnTheDisplay) {
  struct Case {
    const char* what;
    const char* file_text;  // the user's settings file (nullptr: none)
    bool home;
    const char* told;
  };
  const Case cases[] = {
      {"a file not in the settings' form", "<kinetra-user-data><section name=\"A\">", true,
       "user-data.xml\" cannot be read ("},
      {"no HOME", nullptr, false, "Neither XDG_CONFIG_HOME nor HOME names a folder of yours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch("kept_unread_settings");
    const std::filesystem::path file = scratch.path() / ".config" / "kinetra" / "user-data.xml";
    if (c.file_text != nullptr) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << c.file_text;
    }
    BackgroundKinetra kinetra(
        {"--seconds", "200", (SourceDir() / "examples" / "scenes" / "demo.xml").string()},
        scratch.path() / "out.txt", {c.home ? "HOME=" + scratch.path().string() : "HOME="});
    ::Window main = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (main = FindWindowOfProcess(display_, kinetra.Pid(), "Kinetra", true)) != 0; },
        kStepSeconds))
        << kinetra.Output();
    // The box, its text painted, waits for the user over the main window.
    const ::Window box = WaitForPaintedDialog(display_, 200, kStepSeconds);
    ASSERT_NE(box, 0u) << kinetra.Output();
    ::Window owner = 0;
    EXPECT_NE(XGetTransientForHint(display_, box, &owner), 0);
    EXPECT_EQ(owner, main);
    EXPECT_EQ(FindChildTitled(display_, main, "demo.xml"), 0u) << "the scene opens after it";
    // OK: the box goes, and it was the one that told it (the text is printed once answered).
    const std::optional<ScreenRect> ok = MessageBoxButton(display_, box, 0, 1);
    ASSERT_TRUE(ok);
    MoveTo(display_, ok->x + ok->width / 2, ok->y + ok->height / 2);
    ClickAt(display_, ok->x + ok->width / 2, ok->y + ok->height / 2);
    ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, box); }, kStepSeconds))
        << kinetra.Output();
    ASSERT_TRUE(WaitFor([&] { return FindChildTitled(display_, main, "demo.xml") != 0; },
                        kStepSeconds))
        << kinetra.Output();
    std::string output = kinetra.Output();
    const std::size_t shown = output.find("message box \"Kinetra\": ");
    ASSERT_NE(shown, std::string::npos) << output;
    const std::string line = output.substr(shown, output.find('\n', shown) - shown);
    EXPECT_NE(line.find(c.told), std::string::npos) << output;
    EXPECT_NE(line.find("kept for this run only"), std::string::npos) << output;
    kinetra.Signal(SIGTERM);
    EXPECT_EQ(kinetra.Wait(kStepSeconds), 0) << kinetra.Output();
    if (c.file_text != nullptr) {
      EXPECT_EQ(ReadText(file), c.file_text) << "not written over";
    }
  }
}

}  // namespace kinetra_kept_testing
