// Windows a user reaches in kinetra on a display and what its main window says, used through X
// input (XTest) as a person would: the options dialog from Tools > Options... (its full-screen
// page's Test; the mouse sensitivity set with the keys and kept; the paths' group box holding
// its fields), the view property dialog from the view's entry in the navigator, the body's
// bounding box around the body while the body's dialog is open and the dialog's Help, Fly to
// Object drawn while no data runs; the main window's title, the navigator's group
// labels, the toolbar's data-source list and the status bar's texts, a navigator that stays as
// it is while a menu is open, and a view menu that does not end with a separator. Every step
// waits for what the program shows (its windows, the screen's pixels). The run's windows are
// found by its process id: other programs may show windows of the same titles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "x_user.h"

// A named namespace: in a unity build this file shares its batch with the other display tests.
namespace kinetra_reach_testing {

using namespace kinetra_testing;

constexpr int kStepSeconds = 60;
// The navigator's rows in the main window: the first at this height, 16 pixels apart; the fold
// box of a top-level row at this x.
constexpr int kFirstRow = 81;
constexpr int kRowHeight = 16;
constexpr int kFoldBoxX = 9;
constexpr int kDockRight = 250;  // the navigator's rows end before this x
// With the first four branches folded, the row of the first view ("View 1", under "Views").
constexpr int kFirstViewRow = 8;
// The scene window in the main window (the document area right of the left dock).
constexpr int kSceneLeft = 265;
constexpr int kSceneTop = kt::ui::kMenuBarHeight + 30;

// The rightmost dark pixel (text) of a band of rows between two x; -1 when none.
int RightmostDark(const kt::res::Image& image, int left, int right, int top, int bottom) {
  int found = -1;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
      if (image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2] < 300) found = std::max(found, x);
    }
  }
  return found;
}

// The leftmost dark pixel of a band; -1 when none.
int LeftmostDark(const kt::res::Image& image, int left, int right, int top, int bottom) {
  for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
    for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
      const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
      if (image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2] < 300) return x;
    }
  }
  return -1;
}

// Whether a band holds a text as wide as `text` in the window layer's font (a few pixels of
// the glyphs' edges either way).
bool ShowsTextOfWidth(const kt::res::Image& image, int left, int right, int top, int bottom,
                      const std::string& text) {
  const int first = LeftmostDark(image, left, right, top, bottom);
  const int last = RightmostDark(image, left, right, top, bottom);
  return first >= 0 && std::abs((last - first + 1) - kt::ui::MeasureText(text).cx) <= 3;
}

// Pure white pixels inside a rectangle (the bounding box's lines).
int WhitePixels(const kt::res::Image& image, int left, int top, int right, int bottom) {
  int white = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
      white += image.rgba[i] == 255 && image.rgba[i + 1] == 255 && image.rgba[i + 2] == 255;
    }
  }
  return white;
}

class KinetraReach : public XUserTest {
 protected:
  // kinetra with the demo scene and a settings folder of its own; its main window, raised over
  // other programs' windows, once the scene window's four panes and the menu bar are shown.
  ::Window Start(const ScratchFolder& scratch) {
    // The pointer away from where the windows open (a test before may have left it anywhere).
    MoveTo(display_, DisplayWidth(display_, DefaultScreen(display_)) - 2,
           DisplayHeight(display_, DefaultScreen(display_)) - 2);
    kinetra_.emplace(
        std::vector<std::string>{"--seconds", "600", "--variables",
                                 (SourceDir() / "examples" / "scenes" / "demo.xml").string()},
        scratch.path() / "out.txt", std::vector<std::string>{"HOME=" + scratch.path().string()});
    ::Window main = 0;
    if (!WaitFor(
            [&] {
              main = FindWindowOfProcess(display_, kinetra_->Pid(), "Kinetra", true);
              return main != 0 && FindChildTitled(display_, main, "demo.xml") != 0;
            },
            kStepSeconds * 2)) {
      ADD_FAILURE() << "no main window with the scene window\n" << kinetra_->Output();
      return 0;
    }
    XRaiseWindow(display_, main);
    XSync(display_, False);
    // Settled: the menu bar and the navigator's movable bodies shown, the status bar's frame
    // rate written (the views were drawn). The scene's items come into view one by one as they
    // are inserted, so the navigator ends on its last rows: the wheel over it brings its first
    // rows back.
    const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
    if (!at) return 0;
    // What was missing at the last look, for the failure's message.
    std::string missing = "no picture of the main window";
    std::optional<kt::res::Image> last;
    if (!WaitFor(
            [&] {
              // Raised at every look: a window that came up over it meanwhile would hide it from
              // the wheel and from the picture.
              XRaiseWindow(display_, main);
              kt::testing::ClicksAt(display_, at->x + 120, at->y + kFirstRow + 100, 4, 20);
              last = GrabWindow(display_, main);
              if (!last) return false;
              const kt::res::Image& picture = *last;
              missing.clear();
              if (DarkPixels(picture, 0, 0, 200, kt::ui::kMenuBarHeight) <= 40) {
                missing += " the menu bar;";
              }
              if (DarkPixels(picture, 20, kFirstRow + kRowHeight * 16 - 6, 200,
                             kFirstRow + kRowHeight * 16 + 6) <= 20) {
                missing += " the navigator's movable bodies (row 16);";
              }
              if (DarkPixels(picture, picture.width - 86, picture.height - 17, picture.width - 2,
                             picture.height - 5) <= 20) {
                missing += " the status bar's frame rate;";
              }
              return missing.empty();
            },
            kStepSeconds * 3)) {
      std::string saved;
      if (last) {
        const std::string file = KeepFailurePicture(*last, "kinetra-reach-unsettled.png");
        if (!file.empty()) saved = " (its last picture: " + file + ")";
      }
      ADD_FAILURE() << "the main window does not settle, missing:" << missing << saved << "\n"
                    << kinetra_->Output();
      return 0;
    }
    MoveTo(display_, DisplayWidth(display_, DefaultScreen(display_)) - 2,
           DisplayHeight(display_, DefaultScreen(display_)) - 2);
    usleep(1000000);
    return main;
  }

  std::optional<kt::res::Image> Picture(::Window window) { return GrabWindow(display_, window); }

  // A window of this run with the title, mapped and painted (0: none within the time).
  ::Window WaitForWindow(const std::string& title, int seconds = kStepSeconds) {
    ::Window window = 0;
    if (!WaitFor(
            [&] {
              window = FindWindowOfProcess(display_, kinetra_->Pid(), title, true);
              if (window == 0) return false;
              const std::optional<kt::res::Image> picture = Picture(window);
              return picture && DarkPixels(*picture, 0, 0, picture->width, picture->height) > 20;
            },
            seconds)) {
      return 0;
    }
    return window;
  }

  // The popup menu a right click at the point opens, painted (0: none).
  ::Window RightClickMenu(int x, int y) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      ClickAt(display_, x, y, 3);
      if (const ::Window popup = WaitForPaintedPopupMenu(display_, {}, 15)) return popup;
    }
    return 0;
  }

  std::optional<BackgroundKinetra> kinetra_;
};

// The title names the open document; the navigator's groups read as the user knows them
// ("Static Objects", "Movable Objects"), not as the scene graph names its nodes.
TEST_F(KinetraReach, TheTitleNamesTheDocumentAndTheNavigatorItsGroups) {
  ScratchFolder scratch("reach_title");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  EXPECT_TRUE(WaitFor(
      [&] {
        char* name = nullptr;
        bool same = false;
        if (XFetchName(display_, main, &name) != 0 && name != nullptr) {
          same = std::string(name) == "demo.xml - Kinetra";
          XFree(name);
        }
        return same;
      },
      kStepSeconds));
  // Rows 0 ("Instruments"), 10 (the static bodies) and 15 (the movable bodies) are top-level
  // rows: the same indent and icon, so their texts end where their widths say.
  const std::optional<kt::res::Image> picture = Picture(main);
  ASSERT_TRUE(picture);
  // The texts start right of the rows' icons (x 36 on).
  const auto shows = [&](int row, const std::string& text) {
    const int y = kFirstRow + kRowHeight * row;
    return ShowsTextOfWidth(*picture, 36, kDockRight - 20, y - 6, y + 6, text);
  };
  EXPECT_TRUE(shows(0, "Instruments"));
  EXPECT_TRUE(shows(10, "Static Objects"));
  EXPECT_TRUE(shows(15, "Movable Objects"));
}

// The data-source list of the toolbar shows the current source (and a tool tip saying what it
// is); the status bar names it as the user knows it, and shows a frame rate that makes sense
// for a still picture.
TEST_F(KinetraReach, TheDataSourceListAndTheStatusBarNameTheSource) {
  ScratchFolder scratch("reach_source");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
  ASSERT_TRUE(at);
  // The list's field: the one white stretch of the toolbar.
  std::optional<kt::res::Image> picture = Picture(main);
  ASSERT_TRUE(picture);
  const int toolbar_middle = kt::ui::kMenuBarHeight + 15;
  int field_left = -1, field_right = -1;
  for (int x = 0, run = 0; x < picture->width; ++x) {
    const std::size_t i = (static_cast<std::size_t>(toolbar_middle - 8) * picture->width + x) * 4;
    const bool white =
        picture->rgba[i] == 255 && picture->rgba[i + 1] == 255 && picture->rgba[i + 2] == 255;
    run = white ? run + 1 : 0;
    if (run == 100) field_left = x - 99;
    if (run >= 100) field_right = x;
  }
  ASSERT_GT(field_left, 0) << "no list field in the toolbar";
  const auto list_shows = [&](const std::string& text) {
    picture = Picture(main);
    return picture && ShowsTextOfWidth(*picture, field_left + 2, field_right - 14,
                                       toolbar_middle - 7, toolbar_middle + 7, text);
  };
  EXPECT_TRUE(WaitFor([&] { return list_shows("None"); }, kStepSeconds));
  // The status bar's data source field (the third; its fields from the right are 90, 130 and
  // 210 pixels wide) and frame rate field (the last).
  const int status_middle = at->height - 11;
  const auto status_shows = [&](int left, int right, const std::string& text) {
    picture = Picture(main);
    return picture && ShowsTextOfWidth(*picture, left + 4, right - 2, status_middle - 6,
                                       status_middle + 6, text);
  };
  const int width = at->width;
  EXPECT_TRUE(WaitFor([&] { return status_shows(width - 430, width - 220, "No data source"); },
                      kStepSeconds));
  // Still once no frame was drawn for a second (the status bar then says so, however slowly
  // the frames before came).
  if (!WaitFor([&] { return status_shows(width - 90, width, "0 fps (still)"); }, kStepSeconds)) {
    const std::string file =
        picture ? KeepFailurePicture(*picture, "kinetra-reach-frame-rate.png") : std::string();
    ADD_FAILURE() << "the status bar does not show \"0 fps (still)\" (its last picture: " << file
                  << ")\n"
                  << kinetra_->Output();
  }

  // A click on the field opens the list ("File", "Network"): "Network" chosen, the field and
  // the status bar say so.
  ClickAt(display_, at->x + field_left + 20, at->y + toolbar_middle);
  const ::Window list = WaitForPaintedPopupMenu(display_, {}, kStepSeconds);
  ASSERT_NE(list, 0u) << kinetra_->Output();
  const std::optional<ScreenRect> list_at = ScreenRectOf(display_, list);
  ASSERT_TRUE(list_at);
  ClickAt(display_, list_at->x + 30, list_at->y + MenuItemCentre("xx", 1));
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, list); }, kStepSeconds));
  // The field shows the source's text (its caption "Network" first, then its settings).
  EXPECT_TRUE(WaitFor(
      [&] {
        picture = Picture(main);
        if (!picture) return false;
        const int first = LeftmostDark(*picture, field_left + 2, field_right - 14,
                                       toolbar_middle - 7, toolbar_middle + 7);
        const int last = RightmostDark(*picture, field_left + 2, field_right - 14,
                                       toolbar_middle - 7, toolbar_middle + 7);
        return first >= 0 && last - first + 1 >= kt::ui::MeasureText("Network").cx - 3;
      },
      kStepSeconds));
  EXPECT_TRUE(
      WaitFor([&] { return status_shows(width - 430, width - 220, "Network"); }, kStepSeconds));
  // The pointer resting on the list: its tool tip says what the list is and what it shows.
  MoveTo(display_, at->x + field_left + 40, at->y + toolbar_middle);
  MoveTo(display_, at->x + field_left + 42, at->y + toolbar_middle);
  ::Window tip = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        tip = FindTopLevel(display_, [&](::Window w) {
          return IsMapped(display_, w) && ProcessOfWindow(display_, w) == kinetra_->Pid() &&
                 IsWindowOfType(display_, w, "TOOLTIP");
        });
        return tip != 0;
      },
      kStepSeconds));
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> shown = Picture(tip);
        if (!shown) return false;
        const int first = LeftmostDark(*shown, 0, shown->width, 0, shown->height);
        const int last = RightmostDark(*shown, 0, shown->width, 0, shown->height);
        return first >= 0 && last - first + 1 >= kt::ui::MeasureText("Sources: Network").cx - 3;
      },
      kStepSeconds));
}

// While a menu is open the navigator looks as before (not greyed); the view's context menu
// ends with an entry, not a separator.
TEST_F(KinetraReach, MenusLeaveTheNavigatorAsItIsAndTheViewMenuEndsWithAnEntry) {
  ScratchFolder scratch("reach_menus");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
  ASSERT_TRUE(at);
  const std::optional<kt::res::Image> before = Picture(main);
  ASSERT_TRUE(before);
  const ::Window file = OpenMenuOfMainWindow(display_, main, "&File");
  ASSERT_NE(file, 0u) << kinetra_->Output();
  // The menu drawn (its entries' texts show), then the window under it.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> shown = Picture(file);
        return shown && DarkPixels(*shown, 0, 0, shown->width, shown->height) > 100;
      },
      kStepSeconds))
      << "the File menu's entries";
  const std::optional<kt::res::Image> during = Picture(main);
  ASSERT_TRUE(during);
  // The menu lies over the navigator's upper rows: the rows below it are compared.
  const std::optional<ScreenRect> menu_at = ScreenRectOf(display_, file);
  ASSERT_TRUE(menu_at);
  const int top = menu_at->y + menu_at->height - at->y + 2;
  const int bottom = kFirstRow + kRowHeight * 16 + 6;
  ASSERT_LT(top, bottom - 40);
  EXPECT_GT(DarkPixels(*before, 20, top, kDockRight - 20, bottom), 100);
  EXPECT_EQ(DarkPixels(*during, 20, top, kDockRight - 20, bottom),
            DarkPixels(*before, 20, top, kDockRight - 20, bottom))
      << "the navigator's texts while the menu is open";
  PressKeysym(display_, XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, file); }, kStepSeconds));

  // A right click into the first pane: the view's menu; its last row holds an entry's text.
  const ::Window view_menu = RightClickMenu(at->x + kSceneLeft + 100, at->y + kSceneTop + 150);
  ASSERT_NE(view_menu, 0u) << kinetra_->Output();
  const std::optional<kt::res::Image> menu = Picture(view_menu);
  ASSERT_TRUE(menu);
  EXPECT_GT(DarkPixels(*menu, 20, menu->height - 2 - kt::ui::kMenuItemHeight, menu->width,
                       menu->height - 2),
            20)
      << "the last row of the view's menu";
  PressKeysym(display_, XK_Escape);
  EXPECT_TRUE(WaitFor([&] { return !IsMapped(display_, view_menu); }, kStepSeconds));
}

// The body's dialog from its entry in the navigator ("Properties..."): the body shows its
// bounding box (white lines) while the dialog is open, around the body (the box's lines enclose
// the pixels the car covers, found by hiding the car with its "Visible" entry), and not after
// the dialog closed; the dialog's Help shows the user guide's section in the help window.
TEST_F(KinetraReach, TheBodyShowsItsBoundingBoxAroundItWhileItsDialogIsOpen) {
  ScratchFolder scratch("reach_body");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
  ASSERT_TRUE(at);
  // The car in the second pane (top right), right of where dialogs open; the pane's part that
  // holds the car and its box.
  const int left = kSceneLeft + 500, top = kSceneTop + 100, right = kSceneLeft + 790,
            bottom = kSceneTop + 260;
  const int pane_left = kSceneLeft + 420, pane_top = kSceneTop + 20, pane_right = kSceneLeft + 880,
            pane_bottom = kSceneTop + 330;
  std::optional<kt::res::Image> picture = Picture(main);
  ASSERT_TRUE(picture);
  const kt::res::Image shown = *picture;
  const int white_before = WhitePixels(shown, left, top, right, bottom);
  const int car_row = at->y + kFirstRow + kRowHeight * 16;
  // The car hidden ("Visible", its menu's first entry) and shown again: the pixels it covers.
  PixelBounds car;
  for (int toggle = 0; toggle < 2; ++toggle) {
    const ::Window menu = RightClickMenu(at->x + 60, car_row);
    ASSERT_NE(menu, 0u) << kinetra_->Output();
    const std::optional<ScreenRect> menu_at = ScreenRectOf(display_, menu);
    ASSERT_TRUE(menu_at);
    ClickAt(display_, menu_at->x + 30, menu_at->y + MenuItemCentre("xx", 0));
    ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, menu); }, kStepSeconds));
    ASSERT_TRUE(WaitFor(
        [&] {
          picture = Picture(main);
          if (!picture) return false;
          const PixelBounds changed =
              ChangedPixels(shown, *picture, pane_left, pane_top, pane_right, pane_bottom);
          if (toggle == 0) car = changed;
          return toggle == 0 ? !changed.Empty() : changed.Empty();
        },
        kStepSeconds))
        << (toggle == 0 ? "the car hidden" : "the car shown again");
  }
  ASSERT_GT(car.right - car.left, 20) << "the car's pixels " << car.Text();
  // The car's row: its menu's last entry is "Properties...".
  const ::Window popup = RightClickMenu(at->x + 60, car_row);
  ASSERT_NE(popup, 0u) << kinetra_->Output();
  ASSERT_TRUE(ClickMenuItemFromBottom(display_, popup, 0, kStepSeconds));
  const ::Window dialog = WaitForWindow("Body Properties");
  ASSERT_NE(dialog, 0u) << kinetra_->Output();
  XRaiseWindow(display_, main);
  XRaiseWindow(display_, dialog);
  // The box's lines (pixels that turned white, the dialog's place left out: a picture of the
  // main window may show it) enclose the car: every point of the car lies inside its box, so on
  // the screen inside the box's outline; a box beside the car does not. And it is the car's box,
  // not one much larger.
  const std::optional<ScreenRect> over = ScreenRectOf(display_, dialog);
  ASSERT_TRUE(over);
  const int box_left = std::max(pane_left, over->x + over->width - at->x + 1);
  PixelBounds box;
  const bool shows_box = WaitFor(
      [&] {
        picture = Picture(main);
        if (!picture) return false;
        box = ChangedPixels(shown, *picture, box_left, pane_top, pane_right, pane_bottom, true);
        return box.Encloses(car);
      },
      kStepSeconds);
  if (!shows_box && picture) KeepFailurePicture(*picture, "kinetra-reach-bounding-box.png");
  EXPECT_TRUE(shows_box) << "the box's lines " << box.Text() << ", the car " << car.Text();
  const std::optional<ScreenRect> dialog_at = ScreenRectOf(display_, dialog);
  ASSERT_TRUE(dialog_at);
  // Its Help: the help window shows the user guide's section on the bodies' dialogs; its Close
  // (the button in its lower right corner) hides it.
  const kt::ui::Rect help = kt::ui::DialogUnitsToPixels({203, 175, 50, 14});
  ClickAt(display_, dialog_at->x + (help.left + help.right) / 2,
          dialog_at->y + (help.top + help.bottom) / 2);
  const ::Window guide = WaitForWindow("Kinetra Help - 6. Change bodies and the atmospherics");
  ASSERT_NE(guide, 0u) << kinetra_->Output();
  const std::optional<ScreenRect> guide_at = ScreenRectOf(display_, guide);
  ASSERT_TRUE(guide_at);
  const int button_height = kt::ui::GetFontMetrics().height + 10;
  ClickAt(display_, guide_at->x + guide_at->width - 8 - 40,
          guide_at->y + guide_at->height - 8 - button_height / 2);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, guide); }, kStepSeconds));
  // Close (nothing was changed): the dialog and the box go.
  const kt::ui::Rect close = kt::ui::DialogUnitsToPixels({93, 175, 50, 14});
  ClickAt(display_, dialog_at->x + (close.left + close.right) / 2,
          dialog_at->y + (close.top + close.bottom) / 2);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds));
  EXPECT_TRUE(WaitFor(
      [&] {
        picture = Picture(main);
        return picture && WhitePixels(*picture, left, top, right, bottom) < white_before + 30;
      },
      kStepSeconds));
}

// Fly to Object (a double click on the car's row) while no data runs: the active view (a free
// observer's) shows the moved camera at once.
TEST_F(KinetraReach, FlyToObjectShowsTheMovedCameraWhileNoDataRuns) {
  ScratchFolder scratch("reach_fly");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
  ASSERT_TRUE(at);
  const int scene_right = at->width - 10, scene_bottom = at->height - 40;
  // The third pane (bottom left, a free observer's view) made the active view with a click; the
  // car's row chosen (a click), and the views settled: what the choice itself shows is in the
  // picture before.
  ClickAt(display_, at->x + kSceneLeft + 150, at->y + (kSceneTop + scene_bottom) / 2 + 150);
  ClickAt(display_, at->x + 60, at->y + kFirstRow + kRowHeight * 16);
  std::optional<kt::res::Image> before = Picture(main);
  ASSERT_TRUE(WaitFor(
      [&] {
        usleep(500000);
        const std::optional<kt::res::Image> now = Picture(main);
        const bool still =
            before && now &&
            ChangedPixels(*before, *now, kSceneLeft + 10, kSceneTop + 30, scene_right, scene_bottom)
                .Empty();
        before = now;
        return still;
      },
      kStepSeconds));
  usleep(600000);  // past the double-click time: the double click below is one of its own
  bool moved = false;
  for (int attempt = 0; attempt < 4 && !moved; ++attempt) {
    kt::testing::ClicksAt(display_, at->x + 60, at->y + kFirstRow + kRowHeight * 16, 1, 2);
    moved = WaitFor(
        [&] {
          const std::optional<kt::res::Image> now = Picture(main);
          return now && !ChangedPixels(*before, *now, kSceneLeft + 10, kSceneTop + 30, scene_right,
                                       scene_bottom)
                             .Empty();
        },
        kStepSeconds / 4);
  }
  if (!moved) {
    if (const std::optional<kt::res::Image> now = Picture(main)) {
      KeepFailurePicture(*now, "kinetra-reach-fly.png");
    }
    if (before) KeepFailurePicture(*before, "kinetra-reach-fly-before.png");
  }
  EXPECT_TRUE(moved) << "the views after Fly to Object\n" << kinetra_->Output();
}

// Tools > Options...: the sheet with the visualisation settings' pages; the "Single Fullscreen"
// page's Test shows full-screen mode (for 5 seconds) with the page's choice.
TEST_F(KinetraReach, ToolsOptionsShowsTheSettingsPagesAndTheirFullScreenTest) {
  ScratchFolder scratch("reach_options");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const ::Window tools = OpenMenuOfMainWindow(display_, main, "&Tools");
  ASSERT_NE(tools, 0u) << kinetra_->Output();
  ASSERT_TRUE(ClickMenuItemFromBottom(display_, tools, 0, kStepSeconds));
  const ::Window options = WaitForWindow("Options");
  ASSERT_NE(options, 0u) << kinetra_->Output();
  const std::optional<ScreenRect> at = ScreenRectOf(display_, options);
  ASSERT_TRUE(at);
  // The sheet's tab control lies at (6, 6); its tabs are as wide as their texts and 16 pixels,
  // in a strip of the font's height and 10 pixels; the page below it, 4 pixels in.
  const int strip = kt::ui::GetFontMetrics().height + 10;
  int tab_x = 6 + 2;
  for (const char* text : {"Visualization", "Renderer"}) {
    tab_x += kt::ui::MeasureText(text).cx + 16;
  }
  tab_x += (kt::ui::MeasureText("Single Fullscreen").cx + 16) / 2;
  ClickAt(display_, at->x + tab_x, at->y + 6 + strip / 2 + 1);
  const int page_x = 10, page_y = 6 + strip + 4;
  const kt::ui::Rect test = kt::ui::DialogUnitsToPixels({14, 166, 50, 14});
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> picture = Picture(options);
        return picture && DarkPixels(*picture, page_x + test.left, page_y + test.top,
                                     page_x + test.right, page_y + test.bottom) > 10;
      },
      kStepSeconds))
      << "the page's Test button";
  ClickAt(display_, at->x + page_x + (test.left + test.right) / 2,
          at->y + page_y + (test.top + test.bottom) / 2);
  // Full-screen mode shows for 5 seconds, then the sheet is there again.
  EXPECT_TRUE(WaitFor(
      [&] {
        return FindWindowOfProcess(display_, kinetra_->Pid(), "Kinetra full screen", true) != 0;
      },
      kStepSeconds))
      << kinetra_->Output();
  EXPECT_TRUE(WaitFor(
      [&] {
        return FindWindowOfProcess(display_, kinetra_->Pid(), "Kinetra full screen", true) == 0;
      },
      kStepSeconds));
  // Cancel (its place counted from the sheet's lower right corner, which it keeps when the
  // sheet grows to its largest page) closes the sheet.
  const std::optional<ScreenRect> sheet = ScreenRectOf(display_, options);
  ASSERT_TRUE(sheet);
  ClickAt(display_, sheet->x + sheet->width - 150, sheet->y + sheet->height - 29);
  EXPECT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds));
}

// Tools > Options..., the "Visualization" page: the mouse sensitivity set with the keys (a
// click beside the thumb, then End) and OK (Enter) is what the page shows when it opens again;
// the object library's group box holds its path fields (its bottom line is drawn whole below the
// last one, inside the page).
TEST_F(KinetraReach, TheSensitivitySetWithTheKeysIsKeptAndThePathFieldsStayInTheirGroup) {
  ScratchFolder scratch("reach_sensitivity");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const kt::ui::Rect in_slider = SensitivitySlider();
  const auto open_options = [&]() -> ::Window {
    const ::Window tools = OpenMenuOfMainWindow(display_, main, "&Tools");
    if (tools == 0 || !ClickMenuItemFromBottom(display_, tools, 0, kStepSeconds)) return 0;
    return WaitForWindow("Options");
  };
  const auto thumb_of = [&](::Window options) {
    int middle = -1;
    WaitFor(
        [&] {
          const std::optional<kt::res::Image> picture = Picture(options);
          middle = picture ? SensitivityThumb(*picture) : -1;
          return middle >= 0;
        },
        kStepSeconds);
    return middle;
  };
  ::Window options = open_options();
  ASSERT_NE(options, 0u) << kinetra_->Output();
  std::optional<ScreenRect> at = ScreenRectOf(display_, options);
  ASSERT_TRUE(at);
  const int first = thumb_of(options);
  ASSERT_GE(first, 0) << "the slider's thumb";
  EXPECT_GT(first, in_slider.left + 60) << "5 of 1 to 10: inside the channel";
  EXPECT_LT(first, in_slider.right - 60) << "5 of 1 to 10: inside the channel";

  // The group box of the library's paths: its bottom line (the frame's grey) runs whole under
  // the last path field, above the page's bottom edge (looked at until it does: the page may
  // still be drawing its lower controls).
  {
    std::optional<kt::res::Image> page;
    const bool closed = WaitFor(
        [&] {
          page = Picture(options);
          return page && PathsGroupHoldsItsFields(*page);
        },
        kStepSeconds);
    EXPECT_TRUE(closed) << "no whole bottom line of the paths' group below the last field";
    if (!closed && page) KeepFailurePicture(*page, "kinetra-reach-options-paths.png");
  }

  // A click left of the thumb (a page down), then End: the keyboard's setting.
  ClickAt(display_, at->x + in_slider.left + 10, at->y + (in_slider.top + in_slider.bottom) / 2);
  PressKeysym(display_, XK_End);
  int set = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        set = thumb_of(options);
        return set > in_slider.right - 40;
      },
      kStepSeconds))
      << "the thumb at the end: " << set;
  PressKeysym(display_, XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds))
      << "Enter ends the sheet (OK)";
  options = open_options();
  ASSERT_NE(options, 0u) << kinetra_->Output();
  EXPECT_NEAR(thumb_of(options), set, 2) << "the sensitivity set with the keys, kept";
  PressKeysym(display_, XK_Escape);
  EXPECT_TRUE(WaitFor([&] { return !IsMapped(display_, options); }, kStepSeconds));
}

// A view's entry in the navigator offers "Properties..." as the other kinds with a dialog do:
// it opens "View Properties". A track chosen in the navigator shows its attributes in the
// property grid.
TEST_F(KinetraReach, AViewsEntryInTheNavigatorOpensTheViewProperties) {
  ScratchFolder scratch("reach_view");
  const ::Window main = Start(scratch);
  ASSERT_NE(main, 0u);
  const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
  ASSERT_TRUE(at);
  // The first four branches folded (instruments, observers, static and movable bodies): the
  // atmospherics, the tracks and the views come into view under them.
  // One at a time: each fold moves the rows below it.
  for (int row = 0; row < 4; ++row) {
    const std::optional<kt::res::Image> before = Picture(main);
    ClickAt(display_, at->x + kFoldBoxX, at->y + kFirstRow + kRowHeight * row);
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::optional<kt::res::Image> now = Picture(main);
          return before && now &&
                 DarkPixels(*now, 20, kFirstRow + kRowHeight * (row + 1) - 6, kDockRight - 20,
                            kFirstRow + kRowHeight * 16) !=
                     DarkPixels(*before, 20, kFirstRow + kRowHeight * (row + 1) - 6,
                                kDockRight - 20, kFirstRow + kRowHeight * 16);
        },
        kStepSeconds))
        << "row " << row << " folded";
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<kt::res::Image> picture = Picture(main);
        return picture &&
               DarkPixels(*picture, 20, kFirstRow + kRowHeight * kFirstViewRow - 6, kDockRight - 20,
                          kFirstRow + kRowHeight * kFirstViewRow + 6) > 20;
      },
      kStepSeconds));
  // The track (two rows above the views' branch) chosen with a click: the property grid (the
  // pane under the navigator) shows its rows, not "Select an object in the navigator".
  const auto grid_text = [&] {
    const std::optional<kt::res::Image> picture = Picture(main);
    return picture ? DarkPixels(*picture, 4, kFirstRow + kRowHeight * 20, kDockRight,
                                kFirstRow + kRowHeight * 30)
                   : 0;
  };
  EXPECT_LT(grid_text(), 20) << "nothing chosen yet";
  ClickAt(display_, at->x + 70, at->y + kFirstRow + kRowHeight * (kFirstViewRow - 2));
  EXPECT_TRUE(WaitFor([&] { return grid_text() > 200; }, kStepSeconds))
      << "the track's attributes in the property grid";
  const ::Window popup = RightClickMenu(at->x + 70, at->y + kFirstRow + kRowHeight * kFirstViewRow);
  ASSERT_NE(popup, 0u) << kinetra_->Output();
  ASSERT_TRUE(ClickMenuItemFromBottom(display_, popup, 0, kStepSeconds));
  const ::Window dialog = WaitForWindow("View Properties");
  ASSERT_NE(dialog, 0u) << kinetra_->Output();
  // Its Close button ends it.
  const std::optional<ScreenRect> dialog_at = ScreenRectOf(display_, dialog);
  ASSERT_TRUE(dialog_at);
  const kt::ui::Rect close = kt::ui::DialogUnitsToPixels({53, 110, 50, 14});
  ClickAt(display_, dialog_at->x + (close.left + close.right) / 2,
          dialog_at->y + (close.top + close.bottom) / 2);
  EXPECT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds));
}

}  // namespace kinetra_reach_testing
