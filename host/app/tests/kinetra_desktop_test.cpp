// The main job done on the display by a user with the mouse and the keyboard alone (XTest), on a
// screen of 1024 x 768 (an X server of the test's own), in named steps: the program starts without
// a file; the menu bar opens with Alt+F, F10 and Alt alone; Tools > Options changes its pages with
// Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+Page Up/Down, grows in place for its tallest page with its
// buttons below it, and closes with a click on Cancel; a click on a tab gives the tabs the
// keyboard, whose Left and Right change the page; the mouse sensitivity set with the keys (a click
// beside the slider's thumb, End) and OK is what the page shows when it opens again, and the
// paths' group box holds its fields; File > Open Scene finds the scene with the mouse alone (a
// double click opens its folder, a click chooses the file, a double click opens it); View > Full
// Screen Mode (Extended) shows the program's picture and then the scene, never a black screen, and
// Escape leaves it; the navigator scrolls with the wheel, its scroll bar and the keys; the car's
// dialog shows the car's bounding box around it in the views (found by hiding the car) and Close
// takes it away; Fly to Object (a double click on the road's row) shows the moved camera while
// no data runs; the demo simulation's network source is picked from the toolbar's drop-down and its
// data started and stopped from the Simulation menu; the Motion Player (Window menu) replays with
// its buttons and its speed changes with its spin's arrows, the wheel and Up and Down in its Speed
// field; a body is renamed in the property grid (the navigator shows the new name) and dyed with a
// colour picked in the colour dialog (the views show it); the grid's scroll bar, its thumb dragged,
// brings the car's last row (dye_color, whose value opens the colour dialog) into view; the sun is
// dimmed with the atmospherics' slider, dragged and moved with End and Home (the views darken and
// light up; Escape in the page hides the dialog, which comes back as it was), and the fog switched
// on (the views show it), applied and made the scene's; a ten-frame video is exported through its
// dialogs (opened with Alt+S, then V: an open menu's underlined letter) (it opens with a size it
// takes; a spin's buddy takes the Down key; read back with the video reader); the observer's
// behaviour list opens below its field with a scroll bar, Escape closes the list alone, the wheel
// brings "Follow_Y_Translation" into view and a click chooses it; the instrument's sub-numeric
// alignment is set with its image buttons (Alt+N: its page); the scene is saved with File > Save
// Project; after one more change (Ctrl+1) File > Open Scene opens a second scene typed into the
// dialog's name field: the change is asked about first (No), and the second scene opens alone
// (saved, each body is there once and no observer is doubled); Ctrl+1 to Ctrl+4 change the views'
// layout with the keyboard in the navigator, the View menu's layout items show those keys and its
// letters choose (Alt+V, V, F); Tracks > Create Track in the navigator's context menu adds a track
// and the views show nothing new (its clones wait for its frames), the track's Delete asks and "n"
// answers No; File > Save Project stores the track, its clones and their ids in the file's form;
// after one more change File > Exit asks, Alt+N answers No without opening a menu and the run ends
// with exit code 0; kinetra started again on the saved scene shows the picture the views showed
// before the save. Every window the program opens lies wholly on the screen. Every step waits for
// what the program shows (its windows, its output, its files, the screen's pixels); a failure names
// its step and leaves a picture of the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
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
#include "x_server.h"
#include "x_user.h"

// Last: it includes the X11 headers.
#include "kt/testing/window_manager.h"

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
// The navigator: its first row's middle (the rows lie 16 pixels apart), the fold boxes' column,
// and the demo scene's "Hall" (the static bodies' third).
constexpr int kFirstRow = 81;
constexpr int kRowHeight = 16;
constexpr int kFoldBoxX = 9;
constexpr int kHallRow = kFirstRow + 13 * kRowHeight;
// The property grid's "name" row once a body is chosen.
constexpr int kNameRow = 424;
// The smallest screen the program is made for.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb PixelAt(const kt::res::Image& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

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

// The pixels (every second one) of a clearly magenta hue: red and blue well above green.
int MagentaPixels(const kt::res::Image& image) {
  int count = 0;
  for (int y = 0; y < image.height; y += 2) {
    for (int x = 0; x < image.width; x += 2) {
      const Rgb p = PixelAt(image, x, y);
      count += p.r > 90 && p.b > 90 && p.g * 2 < p.r && p.g * 2 < p.b ? 1 : 0;
    }
  }
  return count;
}

// The mean brightness of a picture (0-255) from row `top` down.
double Brightness(const kt::res::Image& image, int top = 0) {
  double sum = 0;
  int count = 0;
  for (int y = std::max(0, top); y < image.height; y += 2) {
    for (int x = 0; x < image.width; x += 2) {
      const Rgb p = PixelAt(image, x, y);
      sum += (p.r + p.g + p.b) / 3.0;
      ++count;
    }
  }
  return count > 0 ? sum / count : 0.0;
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

// Whether row y of one picture equals row y + shift of another between x0 and x1.
bool SameRow(const kt::res::Image& a, int y, const kt::res::Image& b, int shift, int x0, int x1) {
  for (int x = x0; x < x1; ++x) {
    const Rgb p = PixelAt(a, x, y);
    const Rgb q = PixelAt(b, x, y + shift);
    if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
  }
  return true;
}

// The desktop the job runs on: the bare screen, or a window manager's (openbox: frames with
// title bars, placement, moves and sizes answered by the manager), with the frame's mouse
// bindings alone or with its default configuration, which also takes each click into a window
// first to focus and raise it and then passes it on.
enum class Desktop { kBare, kOpenbox, kOpenboxClickToFocus };
void PrintTo(Desktop desktop, std::ostream* out) {
  *out << (desktop == Desktop::kBare      ? "bare"
           : desktop == Desktop::kOpenbox ? "openbox"
                                          : "openbox_click_to_focus");
}

// The user at a screen of 1024 x 768 of the test's own: kinetra runs on that display, with or
// without a window manager (the test's parameter).
class KinetraDesktop : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    if (!PrivateXServer::Available()) GTEST_SKIP() << "no Xvfb";
    if (GetParam() != Desktop::kBare && !kt::testing::WindowManager::Available()) {
      GTEST_SKIP() << "no openbox (scripts/install-deps installs it)";
    }
    server_.emplace(kt::Format("%dx%dx24", kScreenWidth, kScreenHeight));
    ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
    display_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(display_, nullptr);
    ASSERT_TRUE(HasXTest(display_));
    ASSERT_EQ(DisplayWidth(display_, DefaultScreen(display_)), kScreenWidth);
    if (GetParam() != Desktop::kBare) {
      // kinetra starts once the manager has taken the screen, so that its windows are managed
      // from the first.
      manager_folder_.emplace("desktop_window_manager");
      manager_.emplace(
          server_->Name(), manager_folder_->path(),
          GetParam() == Desktop::kOpenbox ? kt::testing::WindowManager::kFrameBindingsOnly : "");
      ASSERT_TRUE(manager_->Ready()) << "openbox did not take the screen:\n" << manager_->Log();
    }
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    manager_.reset();
    manager_folder_.reset();
    server_.reset();
  }

  // One named step of the job: a failure inside says which step; false when it failed fatally
  // (the job stops there).
  bool Step(const std::string& name, const std::function<void()>& body) {
    SCOPED_TRACE("step: " + name);
    std::printf("[ step     ] %s\n", name.c_str());
    std::fflush(stdout);
    body();
    if (HasFatalFailure()) {
      // The screen as the step left it, for the one who reads the failure.
      if (const std::optional<kt::res::Image> screen =
              GrabWindow(display_, DefaultRootWindow(display_))) {
        const std::string shot = KeepFailurePicture(*screen, "failed-step.png");
        if (!shot.empty()) ADD_FAILURE() << "the screen after the failed step: " << shot;
      }
      return false;
    }
    // What stays open after the step (the main window, dialogs) is on the screen too.
    ExpectEveryWindowOnScreen();
    return true;
  }

  // Whether the window lies wholly on the screen (a failure says which window and where).
  ::testing::AssertionResult OnScreen(::Window window) {
    const std::optional<ScreenRect> at = ScreenRectOf(display_, window);
    if (!at) return ::testing::AssertionFailure() << "no such window";
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
    if (at->x >= 0 && at->y >= 0 && at->x + at->width <= kScreenWidth &&
        at->y + at->height <= kScreenHeight) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "window \"" << title << "\" at " << at->x << "," << at->y << " size " << at->width
           << " x " << at->height << " is not wholly on the " << kScreenWidth << " x "
           << kScreenHeight << " screen";
  }
  // Every mapped top-level window on the screen now.
  // (The window manager's own check window, which it keeps off the screen, is none of them.)
  void ExpectEveryWindowOnScreen() {
    const ::Window manager_check = kt::testing::WindowManager::CheckWindow(display_);
    for (const ::Window window : TopLevelWindows(display_)) {
      if (window != manager_check && IsMapped(display_, window)) {
        EXPECT_TRUE(OnScreen(window));
      }
    }
  }

  // The popup menu that opens, other than `besides` (0: none within the time); on the screen.
  ::Window WaitForPopupMenu(::Window besides = 0) {
    ::Window popup = WaitForPaintedPopupMenu(display_, {besides}, kStepSeconds);
    if (popup != 0) {
      EXPECT_TRUE(OnScreen(popup));
    }
    return popup;
  }

  // Clicks the menu bar's title; its popup menu once it is on the display (0: none).
  ::Window OpenMenu(::Window main, const std::string& title) {
    const ::Window popup = OpenMenuOfMainWindow(display_, main, title);
    if (popup != 0) {
      EXPECT_TRUE(OnScreen(popup));
    }
    return popup;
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

  // The mapped top-level window with the title once it is painted (0: none); on the screen.
  ::Window WaitForWindow(const std::string& title) {
    ::Window window = 0;
    if (!WaitFor([&] { return (window = FindWindowTitled(display_, title, true)) != 0; },
                 kStepSeconds) ||
        !WaitPainted(window)) {
      return 0;
    }
    EXPECT_TRUE(OnScreen(window));
    return window;
  }

  // A double click of the left button at the screen point until the condition holds (a program
  // too busy to take both clicks within the double-click time takes two clicks: again).
  bool DoubleClickUntil(int x, int y, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      kt::testing::ClicksAt(display_, x, y, 1, 2);
      if (WaitFor(done, kStepSeconds / 4)) return true;
    }
    return false;
  }

  // The wheel turned by `notches` (negative: down) with the pointer at the screen point.
  void WheelAt(int x, int y, int notches) {
    kt::testing::ClicksAt(display_, x, y, notches > 0 ? 4 : 5, std::abs(notches));
  }

  // A right click on a navigator row and the last item of its context menu ("Properties...").
  bool OpenPropertiesOfRow(const ScreenRect& main, int row_y) {
    ClickAt(display_, main.x + 80, main.y + row_y, 3);
    const ::Window popup = WaitForPopupMenu();
    if (popup == 0 || !WaitPainted(popup)) return false;
    return ClickMenuItemFromBottom(display_, popup, 0, kStepSeconds);
  }

  std::optional<PrivateXServer> server_;
  std::optional<ScratchFolder> manager_folder_;
  std::optional<kt::testing::WindowManager> manager_;
  Display* display_ = nullptr;
};

// The job runs on the bare screen and under a window manager with the frame's mouse bindings
// alone, and with its default configuration, whose click-to-focus binding takes every click
// into a window first (a synchronous grab) and then passes it on: the server holds the
// pointer's events meanwhile and delivers the click where the pointer is when it is passed on,
// and keys overtake it. The user's input (x_input.h) goes on once the server has let go of a
// click and the pointer is where it was sent, as a hand slower than the manager does.
INSTANTIATE_TEST_SUITE_P(WithoutWindowManager, KinetraDesktop, ::testing::Values(Desktop::kBare));
INSTANTIATE_TEST_SUITE_P(UnderOpenbox, KinetraDesktop, ::testing::Values(Desktop::kOpenbox));
INSTANTIATE_TEST_SUITE_P(UnderOpenboxClickToFocus, KinetraDesktop,
                         ::testing::Values(Desktop::kOpenboxClickToFocus));

// A page that was just chosen may be grabbed while its controls are still being drawn: the
// picture a step remembers is the one that stays the same over three grabs in a row (a page
// still changing at the deadline gives its last picture).
std::vector<std::uint8_t> Settled(const std::function<std::vector<std::uint8_t>()>& grab) {
  std::vector<std::uint8_t> last = grab();
  int same = 0;
  WaitFor(
      [&] {
        std::vector<std::uint8_t> next = grab();
        same = next == last ? same + 1 : 0;
        last = std::move(next);
        return same >= 2;
      },
      kStepSeconds);
  return last;
}

TEST_P(KinetraDesktop, TheMainJobWithMouseAndKeyboardOnA1024x768Screen) {
  ScratchFolder scratch("desktop_main_job");
  // The user's own copy of the example scene, in a folder of its own under kinetra's working
  // folder: the file dialog starts there. The job ends by saving it.
  std::filesystem::create_directories(scratch.path() / "scenes");
  const std::filesystem::path scene_file = scratch.path() / "scenes" / "demo.xml";
  std::filesystem::copy_file(SourceDir() / "examples" / "scenes" / "demo.xml", scene_file);
  // Four frames a second: kinetra, even a slow build, takes every frame into its buffer, so
  // the replay steps through every recorded frame.
  const scenorama::routing::testing::DemoSimStream sim(4, 400);
  ASSERT_TRUE(sim.Started());
  std::vector<std::string> arguments = {"--seconds", "380", "--variables"};
  for (const std::string& part : kt::Split(sim.KinetraNetworkOptions(), ' ')) {
    if (!part.empty()) arguments.push_back(part);
  }
  // A settings folder of its own: the layout the user left elsewhere plays no part.
  BackgroundKinetra kinetra(arguments, scratch.path() / "out.txt",
                            {"HOME=" + scratch.path().string(), "DISPLAY=" + server_->Name()},
                            scratch.path());

  ::Window main = 0;
  ScreenRect main_rect;
  std::optional<kt::res::Image> picture;
  ::Window popup = 0;
  ::Window scene = 0;
  // The File menu: the project's four, Open Scene, the recent files (one greyed placeholder
  // while there are none), Exit.
  std::string file_items = "xxxx-x-x-x";
  const std::string simulation_items = "xx-xx-x";

  if (!Step("kinetra starts without a file: its main window, painted, on the screen", [&] {
        ASSERT_TRUE(
            WaitFor([&] { return (main = FindWindowTitled(display_, "Kinetra", true)) != 0; },
                    kStepSeconds))
            << kinetra.Output();
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && DarkPixels(*picture, 0, 0, 200, kt::ui::kMenuBarHeight) > 40;
            },
            kStepSeconds));
        EXPECT_TRUE(OnScreen(main));
        main_rect = *ScreenRectOf(display_, main);
      })) {
    return;
  }

  if (!Step("the menu bar opens with Alt+F, with F10 and with Alt alone", [&] {
        // The keyboard comes to the main window with a click into its navigator.
        ClickAt(display_, main_rect.x + 120, main_rect.y + kFirstRow + 5 * kRowHeight);
        ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, main); }, kStepSeconds));
        const auto file_menu_opens = [&] {
          popup = WaitForPopupMenu();
          ASSERT_NE(popup, 0u) << kinetra.Output();
          const std::optional<ScreenRect> at = ScreenRectOf(display_, popup);
          ASSERT_TRUE(at);
          EXPECT_EQ(at->x, main_rect.x) << "the File menu, under its title";
          PressKeysym(display_, XK_Escape);
          ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, popup); }, kStepSeconds));
        };
        PressKeysymWithAlt(display_, XK_f);
        file_menu_opens();
        PressKeysym(display_, XK_F10);
        file_menu_opens();
        PressKeysym(display_, XK_Alt_L);
        file_menu_opens();
      })) {
    return;
  }

  // Tools > Options: the sheet once it is painted and has the keyboard (0: it did not come).
  const auto open_options = [&]() -> ::Window {
    popup = OpenMenu(main, "&Tools");
    if (popup == 0 || !ClickMenuItemFromBottom(display_, popup, 0, kStepSeconds)) return 0;
    const ::Window options = WaitForWindow("Options");
    if (options == 0 ||
        !WaitFor([&] { return HasKeyboardFocus(display_, options); }, kStepSeconds)) {
      return 0;
    }
    return options;
  };

  if (!Step("Tools > Options: its pages by the keys; a taller page leaves the sheet in place with "
            "its buttons, which take clicks",
            [&] {
              const ::Window options = open_options();
              ASSERT_NE(options, 0u) << "Tools > Options opened no sheet with the keyboard\n"
                                     << kinetra.Output();
              const std::optional<ScreenRect> before = ScreenRectOf(display_, options);
              ASSERT_TRUE(before);
              // The sheet's tabs lie at (6, 6), each as wide as its text and 16 pixels, in a strip
              // of the font's height and 10 pixels; the page below them, 4 pixels in.
              const int strip = kt::ui::GetFontMetrics().height + 10;
              const kt::ui::Rect page{10, 6 + strip + 4, before->width - 10, before->height - 50};
              const auto page_now = [&] {
                const std::optional<kt::res::Image> shot = GrabWindow(display_, options);
                return shot ? Region(*shot, page) : std::vector<std::uint8_t>{};
              };
              const auto settled_page = [&] { return Settled(page_now); };
              const std::vector<std::uint8_t> first = settled_page();
              ASSERT_FALSE(first.empty());
              // Ctrl+Tab: the next page; Ctrl+Shift+Tab: the first again.
              kt::testing::PressKeysymWith(display_, XK_Control_L, XK_Tab);
              ASSERT_TRUE(WaitFor([&] { return page_now() != first; }, kStepSeconds))
                  << "Ctrl+Tab showed no other page";
              kt::testing::FakeKeysAtOnce(display_, {{XK_Control_L, true},
                                                     {XK_Shift_L, true},
                                                     {XK_Tab, true},
                                                     {XK_Tab, false},
                                                     {XK_Shift_L, false},
                                                     {XK_Control_L, false}});
              ASSERT_TRUE(WaitFor([&] { return page_now() == first; }, kStepSeconds))
                  << "Ctrl+Shift+Tab did not bring the first page back";
              // A click on "Single Fullscreen" (the third tab), the tallest page: the sheet grows
              // where it stands and its buttons stay below the page.
              int tab_x = 6 + 2;
              for (const char* text : {"Visualization", "Renderer"}) {
                tab_x += kt::ui::MeasureText(text).cx + 16;
              }
              tab_x += (kt::ui::MeasureText("Single Fullscreen").cx + 16) / 2;
              ClickAt(display_, before->x + tab_x, before->y + 6 + strip / 2 + 1);
              // OK, Cancel and Apply: 60 pixels wide, 6 apart, 22 high, 18 above the lower edge,
              // the last 54 pixels from the right edge.
              const auto button = [](const ScreenRect& sheet, int index) {
                const int right = sheet.width - 54 - (2 - index) * 66;
                return kt::ui::Rect{right - 60, sheet.height - 40, right, sheet.height - 18};
              };
              std::optional<ScreenRect> after;
              ASSERT_TRUE(WaitFor(
                  [&] {
                    after = ScreenRectOf(display_, options);
                    const std::optional<kt::res::Image> shot = GrabWindow(display_, options);
                    if (!after || !shot || after->height <= before->height) return false;
                    const kt::ui::Rect ok = button(*after, 0);
                    return shot->height == after->height &&
                           DarkPixels(*shot, ok.left, ok.top, ok.right, ok.bottom) > 20;
                  },
                  kStepSeconds))
                  << "the sheet did not grow with its buttons below the page";
              EXPECT_EQ(after->x, before->x) << "the sheet moved";
              EXPECT_EQ(after->y, before->y) << "the sheet moved";
              EXPECT_TRUE(OnScreen(options));
              // Ctrl+Page Up and Ctrl+Page Down: the page before and this one again.
              const std::vector<std::uint8_t> fullscreen_page = settled_page();
              kt::testing::PressKeysymWith(display_, XK_Control_L, XK_Prior);
              ASSERT_TRUE(WaitFor([&] { return page_now() != fullscreen_page; }, kStepSeconds));
              kt::testing::PressKeysymWith(display_, XK_Control_L, XK_Next);
              ASSERT_TRUE(WaitFor([&] { return page_now() == fullscreen_page; }, kStepSeconds));
              // The button row takes clicks: Cancel closes the sheet (nothing is applied).
              const kt::ui::Rect cancel = button(*after, 1);
              ClickAt(display_, after->x + cancel.Center().x, after->y + cancel.Center().y);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds))
                  << "a click on Cancel did not close the sheet";
            })) {
    return;
  }

  if (!Step("Tools > Options: a click on a tab gives the tabs the keyboard; Left and Right show "
            "the page before and the next",
            [&] {
              const ::Window options = open_options();
              ASSERT_NE(options, 0u) << "Tools > Options opened no sheet with the keyboard\n"
                                     << kinetra.Output();
              const std::optional<ScreenRect> at = ScreenRectOf(display_, options);
              ASSERT_TRUE(at);
              // The tabs and the page as the sheet lays them out (see the step before).
              const int strip = kt::ui::GetFontMetrics().height + 10;
              const kt::ui::Rect page{10, 6 + strip + 4, at->width - 10, at->height - 50};
              const auto page_now = [&] {
                const std::optional<kt::res::Image> shot = GrabWindow(display_, options);
                return shot ? Region(*shot, page) : std::vector<std::uint8_t>{};
              };
              const auto settled_page = [&] { return Settled(page_now); };
              const std::vector<std::uint8_t> first = page_now();
              ASSERT_FALSE(first.empty());
              // A click on "Renderer", the second tab: its page, and the tabs take the keyboard.
              const int tab_x = 6 + 2 + kt::ui::MeasureText("Visualization").cx + 16 +
                                (kt::ui::MeasureText("Renderer").cx + 16) / 2;
              ClickAt(display_, at->x + tab_x, at->y + 6 + strip / 2 + 1);
              ASSERT_TRUE(WaitFor([&] { return page_now() != first; }, kStepSeconds))
                  << "a click on the second tab showed no other page";
              const std::vector<std::uint8_t> second = settled_page();
              // Left: the page before; Right: the second again; Left: the first once more.
              PressKeysym(display_, XK_Left);
              ASSERT_TRUE(WaitFor([&] { return page_now() != second; }, kStepSeconds))
                  << "Left on the focused tabs showed no other page";
              const std::vector<std::uint8_t> before = settled_page();
              PressKeysym(display_, XK_Right);
              ASSERT_TRUE(WaitFor([&] { return page_now() == second; }, kStepSeconds))
                  << "Right on the focused tabs did not show the second page";
              PressKeysym(display_, XK_Left);
              ASSERT_TRUE(WaitFor([&] { return page_now() == before; }, kStepSeconds))
                  << "Left did not show the page before again";
              // Escape: the sheet goes, nothing applied.
              PressKeysym(display_, XK_Escape);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds))
                  << kinetra.Output();
            })) {
    return;
  }

  if (!Step("Tools > Options: the mouse sensitivity set with the keys (a click beside the thumb, "
            "End) and OK is what the page shows when it opens again; the paths' group box holds "
            "its fields",
            [&] {
              ::Window options = open_options();
              ASSERT_NE(options, 0u) << "Tools > Options opened no sheet with the keyboard\n"
                                     << kinetra.Output();
              const std::optional<ScreenRect> at = ScreenRectOf(display_, options);
              ASSERT_TRUE(at);
              std::optional<kt::res::Image> sheet;
              // The thumb's x once the sheet shows it (-1: not within the time).
              const auto thumb = [&](::Window window) {
                int x = -1;
                WaitFor(
                    [&] {
                      sheet = GrabWindow(display_, window);
                      x = sheet ? SensitivityThumb(*sheet) : -1;
                      return x >= 0;
                    },
                    kStepSeconds);
                return x;
              };
              const kt::ui::Rect slider = SensitivitySlider();
              const int first = thumb(options);
              ASSERT_GE(first, 0) << "no slider thumb: the sheet is not on its Visualization page";
              EXPECT_GT(first, slider.left + 60) << "5 of 1 to 10: inside the channel";
              EXPECT_LT(first, slider.right - 60) << "5 of 1 to 10: inside the channel";
              // The page may still be drawing its lower controls: looked at until it shows the
              // line.
              if (!WaitFor(
                      [&] {
                        sheet = GrabWindow(display_, options);
                        return sheet && PathsGroupHoldsItsFields(*sheet);
                      },
                      kStepSeconds) &&
                  sheet) {
                ADD_FAILURE() << "no whole bottom line of the paths' group below its last field: "
                              << KeepFailurePicture(*sheet, "options-paths.png");
              }
              // A click left of the thumb (a page down, and the slider takes the keyboard), then
              // End: the keyboard's setting, the thumb at the channel's end.
              ClickAt(display_, at->x + slider.left + 10, at->y + slider.Center().y);
              PressKeysym(display_, XK_End);
              int set = -1;
              ASSERT_TRUE(WaitFor(
                  [&] {
                    sheet = GrabWindow(display_, options);
                    set = sheet ? SensitivityThumb(*sheet) : -1;
                    return set > slider.right - 40;
                  },
                  kStepSeconds))
                  << "End did not take the thumb to the end: " << set;
              // Enter: OK.
              PressKeysym(display_, XK_Return);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds))
                  << "Enter did not end the sheet\n"
                  << kinetra.Output();
              options = open_options();
              ASSERT_NE(options, 0u) << kinetra.Output();
              EXPECT_NEAR(thumb(options), set, 2)
                  << "the sensitivity set with the keys was dropped";
              PressKeysym(display_, XK_Escape);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds))
                  << kinetra.Output();
            })) {
    return;
  }

  if (!Step("File > Open Scene: the folder opened and the file chosen with the mouse alone", [&] {
        popup = OpenMenu(main, "&File");
        ASSERT_NE(popup, 0u) << kinetra.Output();
        ASSERT_TRUE(ChooseItem(popup, file_items, 5));
        ::Window dialog = 0;
        ASSERT_TRUE(WaitFor([&] { return (dialog = FindWindowOfType(display_, "DIALOG")) != 0; },
                            kStepSeconds))
            << kinetra.Output();
        ASSERT_TRUE(WaitPainted(dialog));
        EXPECT_TRUE(OnScreen(dialog));
        const std::optional<ScreenRect> at = ScreenRectOf(display_, dialog);
        ASSERT_TRUE(at);
        // The list of the folder's sub-folders and scene files, as the dialog lays it out: 12
        // pixels in, under the folder's line, framed, its column headings above the rows.
        const int font = kt::ui::GetFontMetrics().height;
        const int list_top = 12 + font + 8 + 8;
        const int first_row = list_top + 1 + (font + 4 + 6) + std::max(18, font + 6) / 2;
        const int row_x = at->x + 60;
        const int name_field_y = at->y + 380 - 12 - 2 * (font + 8) - 12 + 8 + (font + 8) / 2;
        const kt::ui::Rect list{12, list_top, 500, list_top + 200};
        const std::optional<kt::res::Image> folder_view = GrabWindow(display_, dialog);
        ASSERT_TRUE(folder_view);
        // "scenes": the folder's first row; a double click opens it.
        std::optional<kt::res::Image> now;
        ASSERT_TRUE(DoubleClickUntil(row_x, at->y + first_row,
                                     [&] {
                                       now = GrabWindow(display_, dialog);
                                       return now &&
                                              Region(*now, list) != Region(*folder_view, list);
                                     }))
            << "the folder did not open\n"
            << kinetra.Output();
        // "demo.xml": a click fills the name field, a double click opens the scene.
        const kt::ui::Rect name_field{110, name_field_y - at->y - 6, 400, name_field_y - at->y + 6};
        const std::vector<std::uint8_t> empty_name = Region(*now, name_field);
        ClickAt(display_, row_x, at->y + first_row);
        ASSERT_TRUE(WaitFor(
            [&] {
              now = GrabWindow(display_, dialog);
              return now && Region(*now, name_field) != empty_name;
            },
            kStepSeconds))
            << "the name field did not take the file's name";
        ASSERT_TRUE(DoubleClickUntil(row_x, at->y + first_row, [&] {
          return !IsMapped(display_, dialog);
        })) << kinetra.Output();
        // The scene window, in the main window's document area.
        ASSERT_TRUE(
            WaitFor([&] { return (scene = FindChildTitled(display_, main, "demo.xml")) != 0; },
                    kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("the views draw the scene", [&] {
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
              return views && grass(*views) > 1000;
            },
            kStepSeconds));
      })) {
    return;
  }

  if (!Step("View > Full Screen Mode (Extended): until the scene fills the screen it shows the "
            "program's picture, never black; Escape leaves the mode",
            [&] {
              const ::Window view_menu = OpenMenu(main, "&View");
              ASSERT_NE(view_menu, 0u) << kinetra.Output();
              const std::optional<ScreenRect> at = ScreenRectOf(display_, view_menu);
              ASSERT_TRUE(at);
              // The empty right part of the menu bar: the scene covers it in full screen.
              const std::optional<ScreenRect> frame = ScreenRectOf(display_, main);
              ASSERT_TRUE(frame);
              const kt::ui::Rect bar{frame->x + 500, frame->y + 2, frame->x + frame->width - 4,
                                     frame->y + kt::ui::kMenuBarHeight - 2};
              const std::optional<kt::res::Image> before =
                  GrabWindow(display_, DefaultRootWindow(display_));
              ASSERT_TRUE(before);
              const std::vector<std::uint8_t> bar_before = Region(*before, bar);
              // The last item, "Full Screen Mode (Extended)".
              ClickAt(display_, at->x + at->width / 2,
                      at->y + at->height - 2 - kt::ui::kMenuItemHeight / 2);
              // Every picture of the screen from the click until the scene covers the bar.
              int pictures = 0, black = 0;
              ASSERT_TRUE(WaitFor(
                  [&] {
                    const std::optional<kt::res::Image> screen =
                        GrabWindow(display_, DefaultRootWindow(display_));
                    if (!screen) return false;
                    ++pictures;
                    if (ShareNear(*screen, {0, 0, 0}) > 0.9) ++black;
                    return FindWindowTitled(display_, "Kinetra full screen", true) != 0 &&
                           ShareNear(*screen, {0, 0, 0}) < 0.5 &&
                           Region(*screen, bar) != bar_before;
                  },
                  kStepSeconds))
                  << "full-screen mode shows no scene\n"
                  << kinetra.Output();
              EXPECT_EQ(black, 0) << "black pictures of the screen, of " << pictures;
              PressKeysym(display_, XK_Escape);
              ASSERT_TRUE(WaitFor(
                  [&] {
                    return FindWindowTitled(display_, "Kinetra full screen", true) == 0 &&
                           IsMapped(display_, scene);
                  },
                  kStepSeconds))
                  << "Escape did not leave full-screen mode\n"
                  << kinetra.Output();
            })) {
    return;
  }

  if (!Step("the navigator scrolled with the wheel to its first rows", [&] {
        // The scene's items came into view one after another as they were inserted: the
        // navigator shows its last rows. One notch up: the rows move down by three rows; more
        // notches: its first rows, the scroll bar's thumb at the top.
        picture = GrabWindow(display_, main);
        const kt::res::Image before = *picture;
        const int shift = 3 * kRowHeight;
        const int rows_top = kFirstRow - 8;
        const int rows_bottom = rows_top + 15 * kRowHeight;
        const auto scrolled = [&](const kt::res::Image& now) {
          int same = 0, all = 0;
          for (int y = rows_top; y + shift < rows_bottom; ++y, ++all) {
            same += SameRow(before, y, now, shift, 20, 230) ? 1 : 0;
          }
          return same * 10 >= all * 9;
        };
        WheelAt(main_rect.x + 120, main_rect.y + rows_top + 100, 1);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && scrolled(*picture);
            },
            kStepSeconds))
            << "the navigator did not scroll\n"
            << kinetra.Output();
        // The scroll bar at the pane's right: its thumb right under its upper arrow.
        const int bar_x = 260 - 1 - 8;
        const int thumb_y = rows_top + 17 + 3;
        const auto at_top = [&](const kt::res::Image& now) {
          const Rgb p = PixelAt(now, bar_x, thumb_y);
          return std::abs(p.r - 194) < 8 && std::abs(p.g - 194) < 8 && std::abs(p.b - 194) < 8;
        };
        ASSERT_FALSE(at_top(*picture));
        WheelAt(main_rect.x + 120, main_rect.y + rows_top + 100, 15);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && at_top(*picture);
            },
            kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("the navigator scrolled with its scroll bar and by the keys", [&] {
        // The scroll bar at the pane's right: its arrows 17 pixels high, its thumb (at the top
        // now) grey; a click under the thumb pages down, a click on the upper arrow scrolls one
        // row up.
        const int bar_x = 260 - 1 - 8;
        const int rows_top = kFirstRow - 8;
        const int thumb_y = rows_top + 17 + 3;
        const auto thumb_at = [&](const kt::res::Image& image, int y) {
          const Rgb p = PixelAt(image, bar_x, y);
          return std::abs(p.r - 194) < 8 && std::abs(p.g - 194) < 8 && std::abs(p.b - 194) < 8;
        };
        picture = GrabWindow(display_, main);
        ASSERT_TRUE(picture && thumb_at(*picture, thumb_y));
        int thumb_end = thumb_y;
        while (thumb_end < picture->height && thumb_at(*picture, thumb_end)) ++thumb_end;
        const kt::res::Image top = *picture;
        ClickAt(display_, main_rect.x + bar_x, main_rect.y + thumb_end + 6);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && !thumb_at(*picture, thumb_y) &&
                     Region(*picture, {20, rows_top, 230, thumb_end}) !=
                         Region(top, {20, rows_top, 230, thumb_end});
            },
            kStepSeconds))
            << "a click under the thumb did not page down\n"
            << kinetra.Output();
        const kt::res::Image paged = *picture;
        ClickAt(display_, main_rect.x + bar_x, main_rect.y + rows_top + 8);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              if (!picture) return false;
              int same = 0, all = 0;
              for (int y = rows_top; y + kRowHeight < thumb_end; ++y, ++all) {
                same += SameRow(paged, y, *picture, kRowHeight, 20, 230) ? 1 : 0;
              }
              return same * 10 >= all * 9;
            },
            kStepSeconds))
            << "a click on the upper arrow did not scroll one row\n"
            << kinetra.Output();
        // A row chosen, then End: the last row is chosen and comes into view (the thumb goes to
        // the bottom); Home: the first row, the rows and the thumb at the top again.
        ClickAt(display_, main_rect.x + 120, main_rect.y + kFirstRow + 2 * kRowHeight);
        PressKeysym(display_, XK_End);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && !thumb_at(*picture, thumb_y) && thumb_at(*picture, thumb_end);
            },
            kStepSeconds))
            << kinetra.Output();
        PressKeysym(display_, XK_Home);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && thumb_at(*picture, thumb_y) &&
                     Region(*picture, {20, rows_top + 5 * kRowHeight, 230, thumb_end}) ==
                         Region(top, {20, rows_top + 5 * kRowHeight, 230, thumb_end});
            },
            kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  // The car: the movable bodies' first row, with the navigator at its first rows.
  const int car_row = kFirstRow + 16 * kRowHeight;
  if (!Step("the car's dialog shows its bounding box around the car in the views; Close takes "
            "it away",
            [&] {
              const std::optional<ScreenRect> views_at = ScreenRectOf(display_, scene);
              ASSERT_TRUE(views_at);
              std::optional<kt::res::Image> now = GrabWindow(display_, scene);
              ASSERT_TRUE(now);
              const kt::res::Image shown = *now;
              // The four panes: the scene window's quarters, a few pixels in from their edges.
              std::vector<kt::ui::Rect> panes;
              for (int i = 0; i < 4; ++i) {
                const int w = shown.width / 2, h = shown.height / 2;
                panes.push_back(
                    {(i % 2) * w + 4, (i / 2) * h + 4, (i % 2 + 1) * w - 4, (i / 2 + 1) * h - 4});
              }
              // The car hidden ("Visible", its menu's first entry) and shown again: the pixels
              // it covers in each pane.
              std::vector<PixelBounds> car(panes.size());
              for (int toggle = 0; toggle < 2; ++toggle) {
                ClickAt(display_, main_rect.x + 80, main_rect.y + car_row, 3);
                popup = WaitForPopupMenu();
                ASSERT_NE(popup, 0u) << kinetra.Output();
                ASSERT_TRUE(WaitPainted(popup));
                ASSERT_TRUE(ChooseItem(popup, "x", 0)) << kinetra.Output();
                // Each pane draws in a context of its own: the picture is taken once it stays
                // the same over two grabs.
                std::optional<kt::res::Image> last;
                ASSERT_TRUE(WaitFor(
                    [&] {
                      now = GrabWindow(display_, scene);
                      if (!now) return false;
                      const bool settled = last && last->rgba == now->rgba;
                      last = now;
                      bool changed = false;
                      for (std::size_t p = 0; p < panes.size(); ++p) {
                        const kt::ui::Rect& r = panes[p];
                        const PixelBounds c =
                            ChangedPixels(shown, *now, r.left, r.top, r.right, r.bottom);
                        if (toggle == 0) car[p] = c;
                        changed = changed || !c.Empty();
                      }
                      return settled && (toggle == 0 ? changed : !changed);
                    },
                    kStepSeconds))
                    << (toggle == 0 ? "the car was not hidden" : "the car was not shown again");
              }
              // Its "Properties...": the body's dialog.
              ASSERT_TRUE(OpenPropertiesOfRow(main_rect, car_row)) << kinetra.Output();
              const ::Window dialog = WaitForWindow("Body Properties");
              ASSERT_NE(dialog, 0u) << kinetra.Output();
              const std::optional<ScreenRect> dialog_at = ScreenRectOf(display_, dialog);
              ASSERT_TRUE(dialog_at);
              // The dialog's place in the scene window's picture, with room for a window
              // manager's frame: a grab of the scene window shows the dialog where it lies over
              // it, so its pixels count as unchanged.
              const int frame = 30;
              const kt::ui::Rect over{dialog_at->x - views_at->x - frame,
                                      dialog_at->y - views_at->y - frame,
                                      dialog_at->x - views_at->x + dialog_at->width + frame,
                                      dialog_at->y - views_at->y + dialog_at->height + frame};
              const auto outside_dialog = [&](const PixelBounds& b) {
                return b.right <= over.left || b.left >= over.right || b.bottom <= over.top ||
                       b.top >= over.bottom;
              };
              // The box's lines: pixels that turned white. In every pane where the car is seen
              // whole beside the dialog (and large enough to tell), they enclose the car: each
              // point of the car lies inside its box, so on the screen inside the box's outline.
              // A box beside the car does not.
              std::string panes_seen;
              bool around = false;
              const bool shows_box = WaitFor(
                  [&] {
                    now = GrabWindow(display_, scene);
                    if (!now) return false;
                    kt::res::Image masked = *now;
                    for (int y = std::max(0, over.top); y < std::min(over.bottom, masked.height);
                         ++y) {
                      for (int x = std::max(0, over.left); x < std::min(over.right, masked.width);
                           ++x) {
                        const std::size_t i = (static_cast<std::size_t>(y) * masked.width + x) * 4;
                        std::copy_n(&shown.rgba[i], 4, &masked.rgba[i]);
                      }
                    }
                    panes_seen.clear();
                    int checked = 0;
                    around = true;
                    for (std::size_t p = 0; p < panes.size(); ++p) {
                      if (car[p].right - car[p].left < 20 || !outside_dialog(car[p])) {
                        panes_seen += " pane " + std::to_string(p + 1) + ": car " + car[p].Text() +
                                      " (left out);";
                        continue;
                      }
                      const kt::ui::Rect& r = panes[p];
                      const PixelBounds box =
                          ChangedPixels(shown, masked, r.left, r.top, r.right, r.bottom, true);
                      panes_seen += " pane " + std::to_string(p + 1) + ": car " + car[p].Text() +
                                    ", box " + box.Text() + ";";
                      ++checked;
                      around = around && box.Encloses(car[p]);
                    }
                    return checked > 0 && around;
                  },
                  kStepSeconds);
              if (!shows_box && now) {
                ADD_FAILURE() << "the box's lines do not enclose the car:" << panes_seen << " "
                              << KeepFailurePicture(*now, "bounding-box.png");
              }
              // Close (nothing was changed): the dialog and the box go.
              ClickControl(dialog_at->x, dialog_at->y, {93, 175, 50, 14});
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds))
                  << kinetra.Output();
              EXPECT_TRUE(WaitFor(
                  [&] {
                    now = GrabWindow(display_, scene);
                    return now &&
                           ChangedPixels(shown, *now, 0, 0, now->width, now->height, true).Empty();
                  },
                  kStepSeconds))
                  << "the box stayed after Close";
            })) {
    return;
  }

  // The road: the static bodies' second row. A camera flown to it frames the whole course from
  // afar, as the free view did before (the fog's step below looks at the far ground).
  const int road_row = kFirstRow + 12 * kRowHeight;
  if (!Step("Fly to Object (a double click on the road's row) while no data runs: the active "
            "view shows the moved camera at once",
            [&] {
              const std::optional<ScreenRect> views_at = ScreenRectOf(display_, scene);
              ASSERT_TRUE(views_at);
              // The third pane (bottom left, a free observer's view) made the active view with a
              // click, the road's row chosen with a click, and the views settled: what the choice
              // itself shows is in the picture before.
              ClickAt(display_, views_at->x + views_at->width / 4,
                      views_at->y + views_at->height * 3 / 4);
              ClickAt(display_, main_rect.x + 80, main_rect.y + road_row);
              std::optional<kt::res::Image> before = GrabWindow(display_, scene);
              ASSERT_TRUE(WaitFor(
                  [&] {
                    const std::optional<kt::res::Image> now = GrabWindow(display_, scene);
                    const bool still = before && now && before->rgba == now->rgba;
                    before = now;
                    return still;
                  },
                  kStepSeconds))
                  << "the views do not settle";
              // Past the double-click time since the click on the row, so that the double click
              // is one of its own (not a triple click).
              usleep(600000);
              std::optional<kt::res::Image> now;
              const bool moved = DoubleClickUntil(main_rect.x + 80, main_rect.y + road_row, [&] {
                now = GrabWindow(display_, scene);
                return now && now->rgba != before->rgba;
              });
              if (!moved && now) {
                ADD_FAILURE() << "the views after Fly to Object: "
                              << KeepFailurePicture(*now, "fly-to-object.png");
              }
              EXPECT_TRUE(moved) << kinetra.Output();
            })) {
    return;
  }

  if (!Step("the data source chosen in the toolbar's drop-down", [&] {
        // Its arrow is the toolbar's last mark at the right; the main window is painted again as
        // the scene window settles: look until the toolbar shows.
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
        ClickAt(display_, main_rect.x + arrow - 1, main_rect.y + toolbar_middle);
        popup = WaitForPopupMenu();
        ASSERT_NE(popup, 0u);
        ASSERT_TRUE(ChooseItem(popup, "xx", 1));
      })) {
    return;
  }

  if (!Step("Simulation > Start: the data runs, the status bar shows its rate", [&] {
        const auto daq_field = [&](const kt::res::Image& image) {
          return DarkPixels(image, image.width - 220, image.height - kStatusBar, image.width - 90,
                            image.height);
        };
        picture = GrabWindow(display_, main);
        const int daq_before = daq_field(*picture);
        popup = OpenMenu(main, "&Simulation");
        ASSERT_NE(popup, 0u);
        ASSERT_TRUE(ChooseItem(popup, simulation_items, 0));
        ASSERT_TRUE(WaitFor([&] { return kinetra.Output().find("x/s\"") != std::string::npos; },
                            kStepSeconds))
            << kinetra.Output();
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && daq_field(*picture) > daq_before + 20;
            },
            kStepSeconds));
        // Some seconds of data recorded: the views move with each frame.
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
      })) {
    return;
  }

  if (!Step("Simulation > Stop", [&] {
        popup = OpenMenu(main, "&Simulation");
        ASSERT_NE(popup, 0u);
        const std::size_t stop_at = kinetra.Output().size();
        ASSERT_TRUE(ChooseItem(popup, simulation_items, 1));
        ASSERT_TRUE(
            WaitFor([&] { return kinetra.Output().find(" 0x/s\"", stop_at) != std::string::npos; },
                    kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  // The Motion Player in the right dock: its controls' places in the main window.
  int dock_left = 0;
  int player_x = 0;
  int player_y = 0;
  const auto in_main = [&](const kt::res::DialogRect& dialog_units) {
    return kt::ui::DialogUnitsToPixels(dialog_units).Offset(dock_left, player_y - main_rect.y);
  };
  if (!Step("Window > Motion Player: the player beside the scene window", [&] {
        popup = OpenMenu(main, "&Window");
        ASSERT_NE(popup, 0u);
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
        EXPECT_LT(scene_rect->x + scene_rect->width, main_rect.x + main_rect.width - 400);
        // The caption strip's top row, above its text and close box, gives the dock's left edge.
        const int strip_top = kt::ui::kMenuBarHeight + kToolBarHeight + 1;
        dock_left = picture->width - 1;
        while (dock_left > 0 && PixelAt(*picture, dock_left - 1, strip_top).r == 218) --dock_left;
        player_x = main_rect.x + dock_left;
        player_y = main_rect.y + kt::ui::kMenuBarHeight + kToolBarHeight + kPaneCaption;
      })) {
    return;
  }

  if (!Step("the replay with the player's buttons: first frame, next frame, to the end, stop", [&] {
        const kt::res::DialogRect first_frame{9, 29, 18, 16}, next_frame{142, 29, 18, 16},
            last_frame{161, 29, 18, 16}, start_replay{104, 29, 18, 16},
            frame_field{101, 54, 42, 12}, stop_replay{66, 29, 18, 16};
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
          MoveTo(display_, main_rect.x + r.Center().x, main_rect.y + r.Center().y);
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
        // The frame field shows a later frame once it is drawn again (on a loaded machine the
        // buttons may be drawn first).
        EXPECT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, in_main(frame_field)) != second_number &&
                     Region(*picture, in_main(frame_field)) != first_number;
            },
            kStepSeconds))
            << "the frame field shows the first or second frame at the end\n"
            << kinetra.Output();
        // Stop Replay: the replay ends (a replay still on would keep the program from closing).
        ClickControl(player_x, player_y, stop_replay);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && ColourfulPixels(*picture, in_main(stop_replay)) < 10;
            },
            kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("the replay speed changed with the player's spin: its arrows and the wheel", [&] {
        // The spin beside the Speed field: its upper arrow doubles the speed ("2x"), its lower
        // arrow halves it again ("1x").
        const kt::res::DialogRect speed_field{171, 54, 34, 12}, speed_spin{205, 54, 10, 12};
        picture = GrabWindow(display_, main);
        const std::vector<std::uint8_t> normal = Region(*picture, in_main(speed_field));
        const kt::ui::Rect spin = in_main(speed_spin);
        ClickAt(display_, main_rect.x + spin.Center().x,
                main_rect.y + spin.top + spin.Height() / 4);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, in_main(speed_field)) != normal;
            },
            kStepSeconds))
            << "the spin's upper arrow changed no speed\n"
            << kinetra.Output();
        ClickAt(display_, main_rect.x + spin.Center().x,
                main_rect.y + spin.bottom - spin.Height() / 4);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, in_main(speed_field)) == normal;
            },
            kStepSeconds))
            << "the lower arrow did not bring the speed back";
        // The wheel over the spin: a notch up doubles the speed, a notch down halves it again.
        WheelAt(main_rect.x + spin.Center().x, main_rect.y + spin.Center().y, 1);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, in_main(speed_field)) != normal;
            },
            kStepSeconds))
            << "the wheel over the spin changed no speed";
        WheelAt(main_rect.x + spin.Center().x, main_rect.y + spin.Center().y, -1);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, in_main(speed_field)) == normal;
            },
            kStepSeconds))
            << "the wheel did not bring the speed back";
      })) {
    return;
  }

  if (!Step("the replay speed changed by the keys: Up and Down in the player's Speed field", [&] {
        // A click puts the keyboard into the Speed field (its look changes: focused); Up doubles
        // the speed ("2x"), Down halves it again ("1x").
        const kt::res::DialogRect speed_field{171, 54, 34, 12};
        const kt::ui::Rect field = in_main(speed_field);
        picture = GrabWindow(display_, main);
        ASSERT_TRUE(picture);
        const std::vector<std::uint8_t> unfocused = Region(*picture, field);
        ClickAt(display_, main_rect.x + field.Center().x, main_rect.y + field.Center().y);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, field) != unfocused;
            },
            kStepSeconds))
            << "the Speed field did not take the keyboard\n"
            << kinetra.Output();
        const std::vector<std::uint8_t> normal = Region(*picture, field);
        PressKeysym(display_, XK_Up);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, field) != normal;
            },
            kStepSeconds))
            << "Up in the Speed field changed no speed\n"
            << kinetra.Output();
        PressKeysym(display_, XK_Down);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && Region(*picture, field) == normal;
            },
            kStepSeconds))
            << "Down did not bring the speed back\n"
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("a body renamed in the property grid: the navigator shows the new name", [&] {
        const auto region = [&](const kt::res::Image& image, int left, int top, int right,
                                int bottom) {
          return Region(image, {left, top, right, bottom});
        };
        const auto grid_shows_name = [&](const kt::res::Image& image) {
          return DarkPixels(image, 10, kNameRow - 6, 60, kNameRow + 6) > 10;
        };
        // The name cell before the Hall is chosen (the grid may show the body chosen before):
        // the grid shows the Hall once the cell changed.
        picture = GrabWindow(display_, main);
        ASSERT_TRUE(picture);
        const std::vector<std::uint8_t> earlier =
            region(*picture, 120, kNameRow - 9, 258, kNameRow + 9);
        ClickAt(display_, main_rect.x + 68, main_rect.y + kHallRow);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, main);
              return picture && grid_shows_name(*picture) &&
                     region(*picture, 120, kNameRow - 9, 258, kNameRow + 9) != earlier;
            },
            kStepSeconds));
        const std::vector<std::uint8_t> hall =
            region(*picture, 56, kHallRow - 8, 200, kHallRow + 8);
        const std::vector<std::uint8_t> cell =
            region(*picture, 120, kNameRow - 9, 258, kNameRow + 9);
        ClickAt(display_, main_rect.x + 180, main_rect.y + kNameRow);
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
      })) {
    return;
  }

  if (!Step("the body dyed with a colour picked in the colour dialog: the views show it", [&] {
        const std::optional<kt::res::Image> plain_views = GrabWindow(display_, scene);
        ASSERT_TRUE(plain_views);
        const int magenta_before = MagentaPixels(*plain_views);
        ASSERT_TRUE(OpenPropertiesOfRow(main_rect, kHallRow)) << kinetra.Output();
        const ::Window body = WaitForWindow("Body Properties");
        ASSERT_NE(body, 0u) << kinetra.Output();
        const std::optional<ScreenRect> body_at = ScreenRectOf(display_, body);
        ASSERT_TRUE(body_at);
        // The Render page (a static body's only one) and its colour well's "Other..." button
        // under the palette.
        const kt::ui::Rect page = kt::ui::DialogUnitsToPixels({12, 54, 236, 112});
        const kt::ui::Rect well = kt::ui::DialogUnitsToPixels({126, 14, 100, 86});
        const int other_height = kt::ui::GetFontMetrics().height + 8;
        ClickAt(display_, body_at->x + page.left + well.Center().x,
                body_at->y + page.top + well.bottom - other_height / 2);
        const ::Window colours = WaitForWindow("Color");
        ASSERT_NE(colours, 0u) << "no colour dialog\n" << kinetra.Output();
        // Centred on the body's dialog, its owner's window.
        const std::optional<ScreenRect> colours_at = ScreenRectOf(display_, colours);
        ASSERT_TRUE(colours_at);
        EXPECT_NEAR(colours_at->x + colours_at->width / 2, body_at->x + body_at->width / 2, 2);
        EXPECT_NEAR(colours_at->y + colours_at->height / 2, body_at->y + body_at->height / 2, 2);
        // Magenta: the basic colours' sixteenth cell (row 2, column 8 of 24-pixel cells), then
        // OK (80 pixels wide, left of Cancel, 12 pixels above the dialog's lower edge).
        const int font = kt::ui::GetFontMetrics().height;
        const int grid_top = 12 + font + 2 + 2;
        ClickAt(display_, colours_at->x + 12 + 7 * 24 + 12, colours_at->y + grid_top + 24 + 12);
        const int ok_height = font + 10;
        ClickAt(display_, colours_at->x + colours_at->width - 12 - 80 - 8 - 40,
                colours_at->y + colours_at->height - 12 - ok_height / 2);
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, colours); }, kStepSeconds));
        // OK: the colour is the body's, the dialog goes and the views show the magenta hall.
        ClickControl(body_at->x, body_at->y, {38, 175, 50, 14});
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, body); }, kStepSeconds));
        ASSERT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
              return views && MagentaPixels(*views) > magenta_before + 300;
            },
            kStepSeconds))
            << "the views show no magenta body\n"
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("the property grid's scroll bar: its thumb dragged down brings the car's dye_color "
            "row into view, whose value opens the colour dialog",
            [&] {
              // "Car", the movable bodies' first (under the four instruments, four observers and
              // four static bodies): more rows than the grid shows.
              const int car_row = kFirstRow + 16 * kRowHeight;
              // The grid under its caption strip: its heading row, then a row of 20 pixels per
              // attribute; the scroll bar (17 pixels wide) at the pane's right, down to the
              // status bar.
              const int grid_top = kNameRow - 2 * 20 - 10;
              const int grid_bottom = main_rect.height - kStatusBar - 1;
              const int bar_x = 260 - 1 - 8;
              const auto thumb_at = [&](const kt::res::Image& image, int y) {
                const Rgb p = PixelAt(image, bar_x, y);
                return std::abs(p.r - 194) < 8 && std::abs(p.g - 194) < 8 &&
                       std::abs(p.b - 194) < 8;
              };
              const kt::ui::Rect rows{0, grid_top, 240, grid_bottom};
              picture = GrabWindow(display_, main);
              ASSERT_TRUE(picture);
              const std::vector<std::uint8_t> before = Region(*picture, rows);
              ClickAt(display_, main_rect.x + 68, main_rect.y + car_row);
              ASSERT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, main);
                    return picture && Region(*picture, rows) != before &&
                           thumb_at(*picture, grid_top + 17 + 3);
                  },
                  kStepSeconds))
                  << "the grid shows no car with a scroll bar at its top\n"
                  << kinetra.Output();
              // The thumb's extent, then a drag from its middle to the bar's lower end.
              int thumb_end = grid_top + 17 + 3;
              while (thumb_end < grid_bottom && thumb_at(*picture, thumb_end)) ++thumb_end;
              const int thumb_middle = (grid_top + 17 + thumb_end) / 2;
              const kt::res::Image top = *picture;
              MoveTo(display_, main_rect.x + bar_x, main_rect.y + thumb_middle);
              kt::testing::FakeButton(display_, 1, true);
              XSync(display_, False);
              for (int y = thumb_middle; y < grid_bottom + 40; y += 10) {
                MoveTo(display_, main_rect.x + bar_x, main_rect.y + y);
              }
              kt::testing::FakeButton(display_, 1, false);
              XSync(display_, False);
              ASSERT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, main);
                    return picture && !thumb_at(*picture, grid_top + 17 + 3) &&
                           thumb_at(*picture, grid_bottom - 17 - 3) &&
                           Region(*picture, rows) != Region(top, rows);
                  },
                  kStepSeconds))
                  << "the drag did not scroll the grid to its end\n"
                  << kinetra.Output();
              // The last row, "dye_color", at the grid's lower edge: a click on its value opens
              // the colour dialog; Cancel leaves the colour as it was.
              ClickAt(display_, main_rect.x + 180, main_rect.y + grid_bottom - 10);
              const ::Window colours = WaitForWindow("Color");
              ASSERT_NE(colours, 0u) << "no colour dialog from the last row\n" << kinetra.Output();
              // Cancel (80 pixels wide, 12 pixels in from the dialog's lower right corner).
              const std::optional<ScreenRect> colours_at = ScreenRectOf(display_, colours);
              ASSERT_TRUE(colours_at);
              const int button_height = kt::ui::GetFontMetrics().height + 10;
              ClickAt(display_, colours_at->x + colours_at->width - 12 - 40,
                      colours_at->y + colours_at->height - 12 - button_height / 2);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, colours); }, kStepSeconds))
                  << kinetra.Output();
            })) {
    return;
  }

  // The atmospherics' row: the tree's first four branches folded (instruments, observers, static
  // and movable bodies), the atmospherics' row comes into view under them.
  const auto open_atmospherics = [&]() -> ::Window {
    for (int row = 0; row < 4; ++row) {
      ClickAt(display_, main_rect.x + kFoldBoxX, main_rect.y + kFirstRow + kRowHeight * row);
    }
    EXPECT_TRUE(WaitFor(
        [&] {
          picture = GrabWindow(display_, main);
          return picture && DarkPixels(*picture, 20, kFirstRow + kRowHeight * 12, 240,
                                       kFirstRow + kRowHeight * 15) == 0;
        },
        kStepSeconds))
        << kinetra.Output();
    // A right click on the atmospherics' row: their popup holds only "Properties...".
    ClickAt(display_, main_rect.x + 80, main_rect.y + kFirstRow + kRowHeight * 4, 3);
    popup = WaitForPopupMenu();
    if (popup == 0 || !WaitPainted(popup)) return 0;
    EXPECT_EQ(ScreenRectOf(display_, popup)->height, kt::ui::kMenuItemHeight + 4);
    if (!ChooseItem(popup, "x", 0)) return 0;
    return WaitForWindow("Atmospherics Properties");
  };
  // The four branches unfolded again (once the dialog went: a click into the navigator takes
  // the keyboard to the main window).
  const auto unfold = [&] {
    for (int row = 3; row >= 0; --row) {
      ClickAt(display_, main_rect.x + kFoldBoxX, main_rect.y + kFirstRow + kRowHeight * row);
    }
    // A click on the status bar: the next click on a fold box is no double click with the last.
    ClickAt(display_, main_rect.x + main_rect.width / 2, main_rect.y + main_rect.height - 10);
    ASSERT_TRUE(WaitFor(
        [&] {
          picture = GrabWindow(display_, main);
          return picture && DarkPixels(*picture, 20, kFirstRow + kRowHeight * 12, 240,
                                       kFirstRow + kRowHeight * 15) > 0;
        },
        kStepSeconds));
  };
  const kt::ui::Rect tabs = kt::ui::DialogUnitsToPixels({7, 7, 246, 146});
  const kt::ui::Rect page = kt::ui::DialogUnitsToPixels({12, 23, 236, 126});

  if (!Step("the sun dimmed with the atmospherics' slider (drag, End, Home); Escape hides it", [&] {
        const std::optional<kt::res::Image> lit = GrabWindow(display_, scene);
        ASSERT_TRUE(lit);
        const ::Window atmospherics = open_atmospherics();
        ASSERT_NE(atmospherics, 0u) << kinetra.Output();
        const std::optional<ScreenRect> at = ScreenRectOf(display_, atmospherics);
        ASSERT_TRUE(at);
        // The views below the dialog (which covers their middle).
        const std::optional<ScreenRect> scene_at = ScreenRectOf(display_, scene);
        ASSERT_TRUE(scene_at);
        const int uncovered = at->y + at->height - scene_at->y + 4;
        ASSERT_LT(uncovered, scene_at->height - 40) << "the views are covered";
        // Alt+L: the "Lights" tab.
        ASSERT_TRUE(
            WaitFor([&] { return HasKeyboardFocus(display_, atmospherics); }, kStepSeconds));
        const kt::ui::Rect slider = kt::ui::DialogUnitsToPixels({74, 46, 150, 14});
        const int slider_y = page.top + slider.Center().y;
        const auto thumb_x = [&](const kt::res::Image& image) {
          for (int x = page.left + slider.left; x < page.left + slider.right; ++x) {
            const Rgb p = PixelAt(image, x, slider_y);
            if (p.r < 30 && p.g > 100 && p.g < 140 && p.b > 190) return x;
          }
          return -1;
        };
        int thumb = -1;
        PressKeysymWithAlt(display_, XK_l);
        ASSERT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> dialog = GrabWindow(display_, atmospherics);
              return dialog && (thumb = thumb_x(*dialog)) >= 0;
            },
            kStepSeconds))
            << "no Lights page with the sun's slider";
        // The thumb dragged to the left end: no sun.
        MoveTo(display_, at->x + thumb + 3, at->y + slider_y);
        kt::testing::FakeButton(display_, 1, true);
        XSync(display_, False);
        for (int x = thumb; x > page.left + slider.left - 20; x -= 10) {
          MoveTo(display_, at->x + x, at->y + slider_y);
        }
        kt::testing::FakeButton(display_, 1, false);
        XSync(display_, False);
        ASSERT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
              return views && Brightness(*views, uncovered) < Brightness(*lit, uncovered) - 15;
            },
            kStepSeconds))
            << "the views did not darken (" << Brightness(*lit, uncovered) << ")\n"
            << kinetra.Output();
        // The keys of the slider (it has the keyboard since the drag): End, the brightest sun;
        // Home, none again.
        const double dark = Brightness(*GrabWindow(display_, scene), uncovered);
        PressKeysym(display_, XK_End);
        ASSERT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
              return views && Brightness(*views, uncovered) > dark + 15;
            },
            kStepSeconds))
            << "End on the slider did not light the views (" << dark << ")\n"
            << kinetra.Output();
        PressKeysym(display_, XK_Home);
        ASSERT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
              return views && Brightness(*views, uncovered) < dark + 4;
            },
            kStepSeconds))
            << "Home on the slider did not darken the views\n"
            << kinetra.Output();
        // Escape with the keyboard in the page ends the dialog: it is hidden with its edits
        // (the views stay dark), and the navigator's "Properties..." shows it again as it was.
        PressKeysym(display_, XK_Escape);
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, atmospherics); }, kStepSeconds))
            << "Escape in the page did not end the dialog";
        EXPECT_LT(Brightness(*GrabWindow(display_, scene), uncovered), dark + 4);
        ClickAt(display_, main_rect.x + 80, main_rect.y + kFirstRow + kRowHeight * 4, 3);
        popup = WaitForPopupMenu();
        ASSERT_NE(popup, 0u);
        ASSERT_TRUE(WaitPainted(popup));
        ASSERT_TRUE(ChooseItem(popup, "x", 0));
        ASSERT_EQ(WaitForWindow("Atmospherics Properties"), atmospherics);
        // Close: the lights as they were.
        ClickControl(at->x, at->y, {93, 159, 50, 14});
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, atmospherics); }, kStepSeconds));
        ASSERT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> views = GrabWindow(display_, scene);
              return views && Brightness(*views, uncovered) > Brightness(*lit, uncovered) - 4;
            },
            kStepSeconds));
        unfold();
      })) {
    return;
  }

  if (!Step("the fog switched on in the atmospherics' dialog, applied and made the scene's", [&] {
        const std::optional<kt::res::Image> clear_views = GrabWindow(display_, scene);
        ASSERT_TRUE(clear_views);
        const ::Window atmospherics = open_atmospherics();
        ASSERT_NE(atmospherics, 0u) << kinetra.Output();
        // The "Fog/Visibility" tab (the third), then its page: "Fog" checked, a visibility range
        // within the scene typed. The views show the fog at once: the ground turns towards the
        // fog's colour (the sky has it already).
        const std::optional<ScreenRect> dialog_at = ScreenRectOf(display_, atmospherics);
        ASSERT_TRUE(dialog_at);
        int fog_tab = 2;  // the tab control's tabs: each as wide as its text and 16 pixels
        for (const char* text : {"&Presets", "&Lights"}) {
          fog_tab += kt::ui::MeasureText(text).cx + 16;
        }
        fog_tab += (kt::ui::MeasureText("&Fog/Visibility").cx + 16) / 2;
        ClickAt(display_, dialog_at->x + tabs.left + fog_tab, dialog_at->y + tabs.top + 10);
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
        // Apply (the changes become the Custom atmospherics), then Close: the dialog goes, and
        // the atmospherics the scene had before the dialog (Sunny, without fog) come back.
        ClickControl(dialog_at->x, dialog_at->y, {148, 159, 50, 14});
        ClickControl(dialog_at->x, dialog_at->y, {93, 159, 50, 14});
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, atmospherics); }, kStepSeconds))
            << kinetra.Output();
        ASSERT_TRUE(WaitFor([&] { return !foggy(); }, kStepSeconds)) << kinetra.Output();
        unfold();
        // Visualization > Atmospherics > Custom: the applied fog is the scene's. A click on the
        // sub-menu's item opens the sub-menu.
        const std::string visualization_items = "x-xxx-x";
        popup = OpenMenu(main, "Visuali&zation");
        ASSERT_NE(popup, 0u);
        const std::optional<ScreenRect> visualization_at = ScreenRectOf(display_, popup);
        ClickAt(display_, visualization_at->x + 30,
                visualization_at->y + MenuItemCentre(visualization_items, 4));
        const ::Window presets = WaitForPopupMenu(popup);
        ASSERT_NE(presets, 0u) << kinetra.Output();
        ASSERT_TRUE(IsMapped(display_, popup))
            << "the click on the sub-menu's item closed the menu";
        ASSERT_TRUE(WaitPainted(presets));
        ASSERT_TRUE(ChooseItem(presets, "xxxxxxxx", 7));
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, popup); }, kStepSeconds));
        ASSERT_TRUE(WaitFor(foggy, kStepSeconds)) << kinetra.Output();
      })) {
    return;
  }

  if (!Step("Alt+S, then V: the open Simulation menu's underlined letter opens Export Video...",
            [&] {
              // The keyboard to the main window: a click on its status bar.
              ClickAt(display_, main_rect.x + main_rect.width / 2,
                      main_rect.y + main_rect.height - kStatusBar / 2);
              ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, main); }, kStepSeconds));
              PressKeysymWithAlt(display_, XK_s);
              popup = WaitForPopupMenu();
              ASSERT_NE(popup, 0u) << "Alt+S opened no menu\n" << kinetra.Output();
              const std::optional<ScreenRect> at = ScreenRectOf(display_, popup);
              ASSERT_TRUE(at);
              EXPECT_NEAR(at->x,
                          main_rect.x + MenuTitleCentre("&Simulation") -
                              (kt::ui::MeasureText("&Simulation").cx + 16) / 2,
                          1)
                  << "the Simulation menu, under its title";
              PressKeysym(display_, XK_v);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, popup); }, kStepSeconds))
                  << "V did not choose an item\n"
                  << kinetra.Output();
              // The dialog stays open for the export (a cancelled export fails the run).
              ASSERT_NE(WaitForWindow("Video Export Properties"), 0u)
                  << "V opened no video export dialog\n"
                  << kinetra.Output();
            })) {
    return;
  }

  const std::filesystem::path video_file = scratch.path() / "replay.avi";
  if (!Step("Simulation > Export Video...: ten frames into a file chosen with Browse", [&] {
        // Frames 1 to 3 of the recording at 19 video frames a second, 240 x 180, uncompressed
        // (the codec list's first entry; none is chosen while the stored codec is the
        // uncompressed one, and Generate waits for a choice), into a file chosen with "Browse"
        // (typed into the file dialog). The 4 Hz stream's frames 1 to 3 lie half a second
        // apart: the export steps by replay time and writes the frames at 0, 1/19, ... 9/19 s.
        // The dialog that the step before opened with Alt+S, V.
        const ::Window video = WaitForWindow("Video Export Properties");
        ASSERT_NE(video, 0u) << kinetra.Output();
        const std::optional<ScreenRect> video_at = ScreenRectOf(display_, video);
        ASSERT_TRUE(video_at);
        // It opens with a size it takes (the stored 640 x 480 fitted to the smaller view): the
        // width field left as it opened says nothing (no message box takes the keys after it).
        ClickControl(video_at->x, video_at->y, {46, 92, 50, 12});
        PressKeysym(display_, XK_Tab);
        const kt::ui::Rect first_field = kt::ui::DialogUnitsToPixels({80, 14, 50, 12});
        const std::optional<kt::res::Image> opened = GrabWindow(display_, video);
        ASSERT_TRUE(opened);
        // The first frame typed as 2 and brought to 1 with the Down key (its spin's buddy).
        TypeIntoEdit(video_at->x, video_at->y, {80, 14, 50, 12}, "2");
        EXPECT_TRUE(WaitFor(
            [&] {
              const std::optional<kt::res::Image> now = GrabWindow(display_, video);
              return now && Region(*now, first_field) != Region(*opened, first_field);
            },
            kStepSeconds))
            << "the first frame's field took the keys after the width field was left";
        EXPECT_EQ(FindTopLevel(display_,
                               [&](::Window w) {
                                 return w != video && IsMapped(display_, w) &&
                                        ProcessOfWindow(display_, w) == kinetra.Pid() &&
                                        IsWindowOfType(display_, w, "DIALOG") &&
                                        IsTitled(display_, w, "Kinetra");
                               }),
                  0u)
            << "a message box about the size it opened with";
        PressKeysym(display_, XK_Down);
        TypeIntoEdit(video_at->x, video_at->y, {80, 28, 50, 12}, "3");
        TypeIntoEdit(video_at->x, video_at->y, {204, 28, 36, 12}, "19");
        TypeIntoEdit(video_at->x, video_at->y, {46, 92, 50, 12}, "240");
        TypeIntoEdit(video_at->x, video_at->y, {152, 92, 50, 12}, "180");
        PressKeysym(display_, XK_Tab);
        ClickControl(video_at->x, video_at->y, {50, 118, 205, 12});
        ::Window codecs = 0;
        ASSERT_TRUE(WaitFor([&] { return (codecs = FindWindowOfType(display_, "COMBO")) != 0; },
                            kStepSeconds))
            << kinetra.Output();
        ASSERT_TRUE(WaitPainted(codecs));
        EXPECT_TRUE(OnScreen(codecs));
        const std::optional<ScreenRect> codecs_at = ScreenRectOf(display_, codecs);
        ClickAt(display_, codecs_at->x + 30, codecs_at->y + 8);
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, codecs); }, kStepSeconds));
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
        EXPECT_TRUE(OnScreen(chooser));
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
        ASSERT_TRUE(
            WaitFor([&] { return FindWindowTitled(display_, "Video Generation", true) == 0; },
                    kStepSeconds));
        const kt::video::testing::ProbeResult probe = kt::video::testing::ProbeVideo(video_file);
        ASSERT_TRUE(probe.ok) << probe.error << "\n" << kinetra.Output();
        EXPECT_EQ(probe.frames, 10);
        EXPECT_EQ(probe.width, 240);
        EXPECT_EQ(probe.height, 180);
        EXPECT_EQ(probe.codec, "rawvideo");
      })) {
    return;
  }

  if (!Step("the observer's behaviour chosen in its list: below the field, scrolled by the wheel",
            [&] {
              // "Driver" (the observers' third).
              ASSERT_TRUE(OpenPropertiesOfRow(main_rect, kFirstRow + 8 * kRowHeight))
                  << kinetra.Output();
              const ::Window observer = WaitForWindow("Observer Properties");
              ASSERT_NE(observer, 0u) << kinetra.Output();
              const std::optional<ScreenRect> at = ScreenRectOf(display_, observer);
              ASSERT_TRUE(at);
              const kt::ui::Rect field = kt::ui::DialogUnitsToPixels({60, 39, 193, 12});
              const kt::ui::Rect shown_field{field.left + 4, field.top + 3, field.right - 24,
                                             field.top + 14};
              picture = GrabWindow(display_, observer);
              const std::vector<std::uint8_t> before = Region(*picture, shown_field);
              const auto open_list = [&]() -> ::Window {
                ClickAt(display_, at->x + field.Center().x, at->y + field.top + 8);
                ::Window list = 0;
                EXPECT_TRUE(
                    WaitFor([&] { return (list = FindWindowOfType(display_, "COMBO")) != 0; },
                            kStepSeconds));
                if (list == 0 || !WaitPainted(list)) return 0;
                EXPECT_TRUE(OnScreen(list));
                return list;
              };
              ::Window list = open_list();
              ASSERT_NE(list, 0u) << kinetra.Output();
              // Below its field, not over it; as wide as the field.
              std::optional<ScreenRect> list_at = ScreenRectOf(display_, list);
              ASSERT_TRUE(list_at);
              EXPECT_GE(list_at->y, at->y + field.top + 12) << "the list covers its field";
              EXPECT_NEAR(list_at->x, at->x + field.left, 2);
              // Fewer rows than the nine behaviours: a scroll bar at its right, its thumb at the
              // top.
              const std::optional<kt::res::Image> rows = GrabWindow(display_, list);
              ASSERT_TRUE(rows);
              const Rgb thumb = PixelAt(*rows, rows->width - 1 - 8, 17 + 4);
              EXPECT_TRUE(std::abs(thumb.r - 194) < 8 && std::abs(thumb.b - 194) < 8)
                  << "no scroll bar in the list";
              // Escape closes the list alone.
              PressKeysym(display_, XK_Escape);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, list); }, kStepSeconds));
              ASSERT_TRUE(IsMapped(display_, observer)) << "Escape in the list closed the dialog";
              // Again: the wheel brings the last behaviour into view, a click chooses it.
              list = open_list();
              ASSERT_NE(list, 0u) << kinetra.Output();
              list_at = ScreenRectOf(display_, list);
              const std::optional<kt::res::Image> top_rows = GrabWindow(display_, list);
              WheelAt(list_at->x + 40, list_at->y + list_at->height / 2, -3);
              ASSERT_TRUE(WaitFor(
                  [&] {
                    const std::optional<kt::res::Image> now = GrabWindow(display_, list);
                    return now && top_rows && now->rgba != top_rows->rgba;
                  },
                  kStepSeconds))
                  << "the wheel did not scroll the list";
              const int row_height = kt::ui::GetFontMetrics().height + 4;
              ClickAt(display_, list_at->x + 40, list_at->y + list_at->height - 1 - row_height / 2);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, list); }, kStepSeconds));
              ASSERT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, observer);
                    return picture && Region(*picture, shown_field) != before;
                  },
                  kStepSeconds))
                  << "the field shows no other behaviour";
              // Apply, then Escape ends the dialog.
              ClickControl(at->x, at->y, {148, 175, 50, 14});
              PressKeysym(display_, XK_Escape);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, observer); }, kStepSeconds))
                  << kinetra.Output();
            })) {
    return;
  }

  if (!Step("the instrument's sub-numeric alignment set with its image buttons", [&] {
        // "Oil temperature" (a bar, the instruments' third); Alt+N: its "Numeric" page.
        ASSERT_TRUE(OpenPropertiesOfRow(main_rect, kFirstRow + 3 * kRowHeight)) << kinetra.Output();
        const ::Window instrument = WaitForWindow("Instrument Properties");
        ASSERT_NE(instrument, 0u) << kinetra.Output();
        const std::optional<ScreenRect> at = ScreenRectOf(display_, instrument);
        ASSERT_TRUE(at);
        ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, instrument); }, kStepSeconds));
        const kt::ui::Rect page = kt::ui::DialogUnitsToPixels({12, 104, 246, 96});
        const kt::ui::Rect buttons =
            kt::ui::DialogUnitsToPixels({140, 4, 58, 52}).Offset(page.left, page.top);
        picture = GrabWindow(display_, instrument);
        const std::vector<std::uint8_t> appearance = Region(*picture, buttons);
        PressKeysymWithAlt(display_, XK_n);
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, instrument);
              return picture && Region(*picture, buttons) != appearance;
            },
            kStepSeconds))
            << "no alignment buttons on the Numeric page";
        // Their icons greyed; "Show sub-numeric": the nine buttons become usable, their icons
        // drawn dark.
        const int greyed =
            DarkPixels(*picture, buttons.left, buttons.top, buttons.right, buttons.bottom);
        ClickControl(at->x + page.left, at->y + page.top, {4, 40, 60, 10});
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, instrument);
              return picture && DarkPixels(*picture, buttons.left, buttons.top, buttons.right,
                                           buttons.bottom) > greyed + 20;
            },
            kStepSeconds))
            << "the alignment buttons' icons stay grey (" << greyed << ")";
        // The top left button: it is drawn pressed, the bottom middle one (the stored
        // alignment) no more.
        const std::vector<std::uint8_t> bottom_middle = Region(*picture, buttons);
        ClickControl(at->x + page.left, at->y + page.top, {140, 4, 18, 16});
        ASSERT_TRUE(WaitFor(
            [&] {
              picture = GrabWindow(display_, instrument);
              return picture && Region(*picture, buttons) != bottom_middle;
            },
            kStepSeconds))
            << "the pressed button does not show it";
        // Apply, then Escape (the keyboard in the page) ends the dialog.
        ClickControl(at->x, at->y, {158, 209, 50, 14});
        PressKeysym(display_, XK_Escape);
        ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, instrument); }, kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("File > Save Project: the scene's file holds the new name and the fog", [&] {
        const std::string unsaved = ReadText(scene_file);
        popup = OpenMenu(main, "&File");
        ASSERT_NE(popup, 0u);
        ASSERT_TRUE(ChooseItem(popup, file_items, 2));
        ASSERT_TRUE(WaitFor([&] { return ReadText(scene_file) != unsaved; }, kStepSeconds))
            << kinetra.Output();
      })) {
    return;
  }

  if (!Step("File > Open Scene of a second scene while the first has changes: asked about them "
            "first, the second opens alone (saved, each body once, no doubled observer)",
            [&] {
              // Ctrl+1 in a view (the keys of a view reach the keyboard manager): one view in
              // place of four, a change of the scene.
              const std::optional<ScreenRect> views = ScreenRectOf(display_, scene);
              ASSERT_TRUE(views);
              ClickAt(display_, views->x + views->width / 4, views->y + views->height / 4);
              const std::optional<kt::res::Image> four = GrabWindow(display_, scene);
              ASSERT_TRUE(four);
              kt::testing::PressKeysymWith(display_, XK_Control_L, XK_1);
              ASSERT_TRUE(WaitFor(
                  [&] {
                    const std::optional<kt::res::Image> now = GrabWindow(display_, scene);
                    return now && now->width == four->width && now->height == four->height &&
                           Region(*now, {0, 0, now->width, now->height}) !=
                               Region(*four, {0, 0, four->width, four->height});
                  },
                  kStepSeconds))
                  << "one view\n"
                  << kinetra.Output();
              const std::filesystem::path second = scratch.path() / "scenes" / "second.xml";
              std::filesystem::copy_file(SourceDir() / "examples" / "scenes" / "demo.xml", second);
              std::filesystem::last_write_time(
                  second, std::filesystem::last_write_time(second) - std::chrono::hours(1));
              const auto copied_at = std::filesystem::last_write_time(second);
              const std::size_t asked_at = kinetra.Output().size();
              // The file's path typed into the dialog's name field, then Enter.
              popup = OpenMenu(main, "&File");
              ASSERT_NE(popup, 0u) << kinetra.Output();
              ASSERT_TRUE(ChooseItem(popup, file_items, 5));
              ::Window dialog = 0;
              ASSERT_TRUE(
                  WaitFor([&] { return (dialog = FindWindowOfType(display_, "DIALOG")) != 0; },
                          kStepSeconds))
                  << kinetra.Output();
              ASSERT_TRUE(WaitPainted(dialog));
              const std::optional<ScreenRect> at = ScreenRectOf(display_, dialog);
              ASSERT_TRUE(at);
              const int font = kt::ui::GetFontMetrics().height;
              const int name_field_y = at->y + 380 - 12 - 2 * (font + 8) - 12 + 8 + (font + 8) / 2;
              ClickAt(display_, at->x + 250, name_field_y);
              TypeText(display_, second.string());
              PressKeysym(display_, XK_Return);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds))
                  << kinetra.Output();
              // "Save changes to demo.xml?": No (the second of Yes, No, Cancel).
              ::Window box = 0;
              ASSERT_TRUE(WaitFor(
                  [&] {
                    box = FindWindowOfType(display_, "DIALOG");
                    const std::optional<kt::res::Image> picture = GrabWindow(display_, box);
                    return picture &&
                           DarkPixels(*picture, 0, 0, picture->width, picture->height) > 100;
                  },
                  kStepSeconds))
                  << kinetra.Output();
              const std::optional<ScreenRect> no = MessageBoxButton(display_, box, 1, 3);
              ASSERT_TRUE(no);
              ClickAt(display_, no->x + no->width / 2, no->y + no->height / 2);
              ASSERT_TRUE(WaitFor(
                  [&] { return (scene = FindChildTitled(display_, main, "second.xml")) != 0; },
                  kStepSeconds))
                  << kinetra.Output();
              EXPECT_NE(kinetra.Output().find("Save changes to demo.xml? -> No", asked_at),
                        std::string::npos)
                  << kinetra.Output();
              // Two recent files now.
              file_items = "xxxx-x-xx-x";
              popup = OpenMenu(main, "&File");
              ASSERT_NE(popup, 0u);
              ASSERT_TRUE(ChooseItem(popup, file_items, 2));
              ASSERT_TRUE(
                  WaitFor([&] { return std::filesystem::last_write_time(second) != copied_at; },
                          kStepSeconds))
                  << kinetra.Output();
              const std::string demo = ReadText(SourceDir() / "examples" / "scenes" / "demo.xml");
              const std::string saved = ReadText(second);
              const auto count = [](const std::string& text, const std::string& part) {
                std::size_t n = 0;
                for (std::size_t i = text.find(part); i != std::string::npos;
                     i = text.find(part, i + 1)) {
                  ++n;
                }
                return n;
              };
              for (const char* type : {"<Object type=\"6\">", "<Object type=\"7\">"}) {
                EXPECT_EQ(count(saved, type), count(demo, type)) << type;
              }
              EXPECT_EQ(count(saved, "(2)<"), 0u) << "no doubled name";
            })) {
    return;
  }

  // Whether two pictures of the scene window show the same inside its outermost pixels (the
  // window's corner pixel is not the views').
  const auto same_picture = [](const std::optional<kt::res::Image>& a,
                               const std::optional<kt::res::Image>& b) {
    if (!a || !b || a->width != b->width || a->height != b->height) return false;
    const kt::ui::Rect inside{1, 1, a->width - 1, a->height - 1};
    return Region(*a, inside) == Region(*b, inside);
  };
  // A click into the navigator gives it the keyboard (a row is chosen).
  const auto keyboard_to_navigator = [&] {
    ClickAt(display_, main_rect.x + 120, main_rect.y + kFirstRow + 2 * kRowHeight);
    ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, main); }, kStepSeconds));
  };
  // The scene window's picture once it differs from `before` (none when it stays the same).
  const auto views_changed_from = [&](const std::optional<kt::res::Image>& before) {
    std::optional<kt::res::Image> now;
    if (!WaitFor(
            [&] {
              now = GrabWindow(display_, scene);
              return now && !same_picture(now, before);
            },
            kStepSeconds)) {
      return std::optional<kt::res::Image>();
    }
    return now;
  };
  // Ctrl and a digit: the scene window's picture changes from `before`; the new picture.
  const auto layout_by_key = [&](KeySym key, const std::optional<kt::res::Image>& before) {
    kt::testing::PressKeysymWith(display_, XK_Control_L, key);
    const std::optional<kt::res::Image> now = views_changed_from(before);
    EXPECT_TRUE(now) << "Ctrl+" << XKeysymToString(key) << " changed no layout\n"
                     << kinetra.Output();
    return now;
  };

  if (!Step("Ctrl+1 to Ctrl+4 with the keyboard in the navigator; the View menu shows the keys "
            "and its underlined letters choose",
            [&] {
              keyboard_to_navigator();
              std::optional<kt::res::Image> views = GrabWindow(display_, scene);
              ASSERT_TRUE(views);
              for (const KeySym key : {XK_1, XK_2, XK_4, XK_3}) {
                views = layout_by_key(key, views);
                ASSERT_TRUE(views);
              }
              // Alt+V: the View menu; V: its "Layout Scene Views" sub-menu, whose items show their
              // keys at the right ("&One View", the shortest label, too).
              PressKeysymWithAlt(display_, XK_v);
              const ::Window view_menu = WaitForPopupMenu();
              ASSERT_NE(view_menu, 0u) << "Alt+V opened no menu\n" << kinetra.Output();
              PressKeysym(display_, XK_v);
              const ::Window layouts = WaitForPopupMenu(view_menu);
              ASSERT_NE(layouts, 0u) << "V opened no sub-menu\n" << kinetra.Output();
              const std::optional<kt::res::Image> items = GrabWindow(display_, layouts);
              ASSERT_TRUE(items);
              int keys_width = 0;
              for (const char* keys : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}) {
                keys_width = std::max(keys_width, kt::ui::MeasureText(keys).cx);
              }
              // The keys' column: right-aligned before the sub-menu arrows' column (22 pixels).
              const int keys_right = items->width - 22;
              for (int item = 0; item < 4; ++item) {
                const int y = MenuItemCentre("xxxx", item);
                EXPECT_GT(DarkPixels(*items, keys_right - keys_width, y - 6, keys_right, y + 6), 10)
                    << "no keys shown beside item " << item << " of Layout Scene Views";
              }
              // F: "Four Views", as the scene had them (the views of all four observers show in
              // the pictures the steps below compare).
              PressKeysym(display_, XK_f);
              ASSERT_TRUE(WaitFor(
                  [&] { return !IsMapped(display_, layouts) && !IsMapped(display_, view_menu); },
                  kStepSeconds))
                  << kinetra.Output();
              EXPECT_TRUE(views_changed_from(views)) << "Four Views changed no layout\n"
                                                     << kinetra.Output();
            })) {
    return;
  }

  // What the views show with the created track, before the save.
  std::optional<kt::res::Image> before_save;
  const std::filesystem::path second = scratch.path() / "scenes" / "second.xml";
  if (!Step("Tracks > Create Track in the navigator: the track is listed, the views show nothing "
            "new; its Delete asks and \"n\" keeps it",
            [&] {
              // The navigator's first row chosen (Home scrolls it to the top), then the first
              // four branches folded: "Tracks" is the sixth row (after the atmospherics), its
              // track "Reference run", then the views' branch and its four views.
              keyboard_to_navigator();
              PressKeysym(display_, XK_Home);
              const int rows_top = kFirstRow - 8;
              const int bar_x = 260 - 1 - 8;
              ASSERT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, main);
                    if (!picture) return false;
                    const Rgb p = PixelAt(*picture, bar_x, rows_top + 17 + 3);
                    return std::abs(p.r - 194) < 8 && std::abs(p.g - 194) < 8 &&
                           std::abs(p.b - 194) < 8;
                  },
                  kStepSeconds))
                  << "Home did not scroll the navigator to its top\n"
                  << kinetra.Output();
              for (int row = 0; row < 4; ++row) {
                ClickAt(display_, main_rect.x + kFoldBoxX,
                        main_rect.y + kFirstRow + kRowHeight * row);
              }
              const auto row_band = [&](const kt::res::Image& image, int row) {
                return DarkPixels(image, 20, kFirstRow + kRowHeight * row - 7, 240,
                                  kFirstRow + kRowHeight * row + 7);
              };
              ASSERT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, main);
                    return picture && row_band(*picture, 11) > 0 && row_band(*picture, 12) == 0;
                  },
                  kStepSeconds))
                  << "the branches did not fold\n"
                  << kinetra.Output();
              const std::optional<kt::res::Image> untracked = GrabWindow(display_, scene);
              ASSERT_TRUE(untracked);
              // A right click on "Tracks": its menu holds "Create Track" first.
              ClickAt(display_, main_rect.x + 80, main_rect.y + kFirstRow + kRowHeight * 5, 3);
              popup = WaitForPopupMenu();
              ASSERT_NE(popup, 0u) << kinetra.Output();
              ASSERT_TRUE(WaitPainted(popup));
              ASSERT_TRUE(ChooseItem(popup, "x", 0)) << kinetra.Output();
              // "Track_2" under "Reference run": the rows below move down by one.
              ASSERT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, main);
                    return picture && row_band(*picture, 12) > 0;
                  },
                  kStepSeconds))
                  << "no track in the navigator\n"
                  << kinetra.Output();
              // Its Delete asks; "n" answers No and the track stays.
              const std::size_t asked_at = kinetra.Output().size();
              ClickAt(display_, main_rect.x + 80, main_rect.y + kFirstRow + kRowHeight * 7, 3);
              popup = WaitForPopupMenu();
              ASSERT_NE(popup, 0u) << kinetra.Output();
              ASSERT_TRUE(WaitPainted(popup));
              ASSERT_TRUE(ChooseItem(popup, "x", 0)) << kinetra.Output();
              const ::Window box = WaitForPaintedDialog(display_, 100, kStepSeconds);
              ASSERT_NE(box, 0u) << "Delete asked nothing\n" << kinetra.Output();
              ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, box); }, kStepSeconds))
                  << "the question does not have the keyboard" << kinetra.Output();
              PressKeysym(display_, XK_n);
              ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, box); }, kStepSeconds))
                  << "\"n\" did not answer the question\n"
                  << kinetra.Output();
              ASSERT_TRUE(WaitFor(
                  [&] {
                    return kinetra.Output().find("delete the track? -> No", asked_at) !=
                           std::string::npos;
                  },
                  kStepSeconds))
                  << kinetra.Output();
              // The navigator still lists it once it is drawn again (the saved file holds it:
              // the next step).
              EXPECT_TRUE(WaitFor(
                  [&] {
                    picture = GrabWindow(display_, main);
                    return picture && row_band(*picture, 12) > 0;
                  },
                  kStepSeconds))
                  << "the track went";
              // The track's clones wait for its frames: the views show what they showed.
              EXPECT_TRUE(
                  WaitFor([&] { return same_picture(GrabWindow(display_, scene), untracked); },
                          kStepSeconds))
                  << "the views changed with the new track";
              before_save = GrabWindow(display_, scene);
            })) {
    return;
  }

  if (!Step(
          "File > Save Project: the track and its clones are stored, every id in the file's "
          "form",
          [&] {
            const auto saved_at = std::filesystem::last_write_time(second);
            popup = OpenMenu(main, "&File");
            ASSERT_NE(popup, 0u);
            ASSERT_TRUE(ChooseItem(popup, file_items, 2));
            ASSERT_TRUE(WaitFor(
                [&] { return std::filesystem::last_write_time(second) != saved_at; }, kStepSeconds))
                << kinetra.Output();
            // The whole file: wait until the track is in it.
            std::string saved;
            ASSERT_TRUE(WaitFor(
                [&] {
                  saved = ReadText(second);
                  return saved.find(">Track_2<") != std::string::npos &&
                         saved.find("</SceneConfiguration>") != std::string::npos;
                },
                kStepSeconds))
                << saved;
            const std::string demo = ReadText(SourceDir() / "examples" / "scenes" / "demo.xml");
            const auto count = [](const std::string& text, const std::string& part) {
              std::size_t n = 0;
              for (std::size_t i = text.find(part); i != std::string::npos;
                   i = text.find(part, i + 1)) {
                ++n;
              }
              return n;
            };
            // A clone of every movable body.
            EXPECT_EQ(count(saved, "<Object type=\"7\">"), 2 * count(demo, "<Object type=\"7\">"));
            // Generated ids as the file has them: braces, upper case.
            const std::string id_attribute = "<Attribute name=\"internal_id\" type=\"string\">";
            for (std::size_t at = saved.find(id_attribute); at != std::string::npos;
                 at = saved.find(id_attribute, at + 1)) {
              const std::size_t begin = at + id_attribute.size();
              const std::string id = saved.substr(begin, saved.find('<', begin) - begin);
              // The named ids ("Window_Layout", "render_settings") stay as they are.
              if (id.find('-') == std::string::npos) continue;
              EXPECT_TRUE(
                  id.size() == 38 && id.front() == '{' && id.back() == '}' &&
                  std::none_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                  << id;
            }
          })) {
    return;
  }

  if (!Step("File > Exit after one more change: Alt+N in the quit box answers No (no menu opens) "
            "and the run ends with exit code 0",
            [&] {
              const std::string stored = ReadText(second);
              // One view (Ctrl+1, the keyboard in the navigator): a change that is not saved.
              keyboard_to_navigator();
              ASSERT_TRUE(layout_by_key(XK_1, before_save));
              // The data is stopped, so the run ends once the change is answered for.
              const std::size_t asked_at = kinetra.Output().size();
              popup = OpenMenu(main, "&File");
              ASSERT_NE(popup, 0u);
              ASSERT_TRUE(ChooseItem(popup, file_items, static_cast<int>(file_items.size()) - 1));
              const ::Window box = WaitForPaintedDialog(display_, 100, kStepSeconds);
              ASSERT_NE(box, 0u) << "no question about the change\n" << kinetra.Output();
              ASSERT_TRUE(WaitFor([&] { return HasKeyboardFocus(display_, box); }, kStepSeconds));
              PressKeysymWithAlt(display_, XK_n);
              // No menu opens on the main window while the run ends (a File menu would keep it
              // open).
              int code = -1;
              bool menu_opened = false;
              ASSERT_TRUE(WaitFor(
                  [&] {
                    menu_opened = menu_opened || FindTopLevel(display_, [&](::Window w) {
                                                   return IsMapped(display_, w) &&
                                                          IsWindowOfType(display_, w, "POPUP_MENU");
                                                 }) != 0;
                    code = kinetra.Wait(0);
                    return code != -1;
                  },
                  kStepSeconds))
                  << kinetra.Output();
              EXPECT_FALSE(menu_opened) << "Alt+N in the box opened a menu";
              EXPECT_EQ(code, 0) << kinetra.Output();
              EXPECT_NE(kinetra.Output().find("Save changes to second.xml? -> No", asked_at),
                        std::string::npos)
                  << kinetra.Output();
              EXPECT_EQ(ReadText(second), stored) << "No saved the change";
              const std::string saved = ReadText(scene_file);
              EXPECT_NE(
                  saved.find("<Attribute name=\"name\" type=\"string\">Warehouse</Attribute>"),
                  std::string::npos);
              EXPECT_EQ(saved.find("<Attribute name=\"name\" type=\"string\">Hall</Attribute>"),
                        std::string::npos);
              EXPECT_NE(saved.find("<Attribute name=\"mode\" type=\"int\">0</Attribute>"),
                        std::string::npos);
              EXPECT_NE(saved.find("<Attribute name=\"fog_enabled\" type=\"int\">1</Attribute>"),
                        std::string::npos);
              EXPECT_NE(saved.find("<Attribute name=\"fog_range\" type=\"float\">150</Attribute>"),
                        std::string::npos);
              EXPECT_NE(
                  saved.find("<Attribute name=\"subnumeric_enable\" type=\"int\">1</Attribute>"),
                  std::string::npos);
              EXPECT_NE(
                  saved.find("<Attribute name=\"subnumeric_alignment\" type=\"int\">0</Attribute>"),
                  std::string::npos);
              // The Driver observer's behaviour chosen in its list (Follow_Y_Translation, 8; it was
              // 3).
              EXPECT_NE(saved.find("<Attribute name=\"behaviour\" type=\"int\">8</Attribute>"),
                        std::string::npos);
              EXPECT_EQ(saved.find("<Attribute name=\"behaviour\" type=\"int\">3</Attribute>"),
                        std::string::npos);
            })) {
    return;
  }

  Step(
      "kinetra started again on the saved scene: the views show what they showed before the "
      "save (the track's clones wait for its frames)",
      [&] {
        BackgroundKinetra again({"--seconds", "380", second.string()}, scratch.path() / "again.txt",
                                {"HOME=" + scratch.path().string(), "DISPLAY=" + server_->Name()},
                                scratch.path());
        ::Window reopened = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
              reopened = FindWindowTitled(display_, "Kinetra", true);
              return reopened != 0 &&
                     (scene = FindChildTitled(display_, reopened, "second.xml")) != 0;
            },
            kStepSeconds))
            << again.Output();
        std::optional<kt::res::Image> now;
        const bool same = WaitFor(
            [&] {
              now = GrabWindow(display_, scene);
              return same_picture(now, before_save);
            },
            kStepSeconds);
        if (!same && now && before_save) {
          ADD_FAILURE() << "the reopened scene shows another picture (" << now->width << " x "
                        << now->height << ", before the save " << before_save->width << " x "
                        << before_save->height
                        << "): " << KeepFailurePicture(*before_save, "before-save.png") << " "
                        << KeepFailurePicture(*now, "reopened.png") << "\n"
                        << again.Output();
        }
        EXPECT_TRUE(same);
        // File > Exit: nothing changed, nothing asked.
        popup = OpenMenu(reopened, "&File");
        ASSERT_NE(popup, 0u);
        ASSERT_TRUE(ClickMenuItemFromBottom(display_, popup, 0, kStepSeconds));
        EXPECT_EQ(again.Wait(kStepSeconds), 0) << again.Output();
      });
}

}  // namespace
