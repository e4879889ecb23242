// A body's dialog on the display, used with the mouse and the keyboard alone (XTest): the car's
// dye chosen on the Render page, then the Flat mode, show on the views and go again with Close
// (the car looks as it did); its centre Z typed on the Centre page and confirmed with OK raises
// the car in the views and is saved (File > Save Project): the saved file holds the new centre
// and no dye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "x_user.h"

namespace {

using namespace kinetra_testing;

constexpr int kStepSeconds = 60;
// The navigator's first row; its rows lie 16 pixels apart.
constexpr int kFirstRow = 81;
constexpr int kRowHeight = 16;
// The car's row in the navigator's tree as the demo scene opens.
constexpr int kCarRow = 16;

// The share of pixels (every second one across and down) that differ between two pictures of
// one size by more than a few levels.
double ShareChanged(const kt::res::Image& a, const kt::res::Image& b) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  int changed = 0, all = 0;
  for (int y = 0; y < a.height; y += 2) {
    for (int x = 0; x < a.width; x += 2) {
      const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
      changed += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                             std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
                         12
                     ? 1
                     : 0;
      ++all;
    }
  }
  return all > 0 ? static_cast<double>(changed) / all : 0.0;
}

// The value text of an attribute of the object named `object` in a scene file's text.
std::string ValueOf(const std::string& text, const std::string& object, const std::string& name) {
  const std::size_t o =
      text.find("<Attribute name=\"name\" type=\"string\">" + object + "</Attribute>");
  if (o == std::string::npos) return {};
  const std::size_t end = text.find("</Object>", o);
  const std::size_t at = text.find("<Attribute name=\"" + name + "\"", text.rfind("<Object", o));
  if (at == std::string::npos || at > end) return {};
  const std::size_t begin = text.find('>', at) + 1;
  return text.substr(begin, text.find("</Attribute>", begin) - begin);
}

class KinetraKeptEdits : public XUserTest {
 protected:
  // Clicks the centre of a control of a dialog: `dialog_units` is its place in its template,
  // `origin` the screen point of the dialog's (or the page's) top left corner.
  void ClickControl(int origin_x, int origin_y, const kt::res::DialogRect& dialog_units) {
    const kt::ui::Rect at = kt::ui::DialogUnitsToPixels(dialog_units);
    ClickAt(display_, origin_x + (at.left + at.right) / 2, origin_y + (at.top + at.bottom) / 2);
  }
  // The main window: the largest mapped top-level window titled "Kinetra" (0: none).
  ::Window FindMainWindow() {
    ::Window main = 0;
    int largest = 0;
    FindTopLevel(display_, [&](::Window window) {
      char* name = nullptr;
      if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
        const std::optional<ScreenRect> at = ScreenRectOf(display_, window);
        if (std::string(name) == "Kinetra" && IsMapped(display_, window) && at &&
            at->width * at->height > largest) {
          largest = at->width * at->height;
          main = window;
        }
        XFree(name);
      }
      return false;
    });
    return main;
  }
  // The mapped top-level window with the title once it shows text (0: none).
  ::Window WaitForWindow(const std::string& title) {
    ::Window window = 0;
    if (!WaitFor([&] { return (window = FindWindowTitled(display_, title, true)) != 0; },
                 kStepSeconds)) {
      return 0;
    }
    const bool painted = WaitFor(
        [&] {
          const std::optional<kt::res::Image> picture = GrabWindow(display_, window);
          return picture && DarkPixels(*picture, 0, 0, picture->width, picture->height) > 20;
        },
        kStepSeconds);
    return painted ? window : 0;
  }
  // A right click on the navigator's row (again when no popup came), then the popup's last item
  // ("Properties...").
  bool ChooseProperties(::Window main, int row) {
    const std::optional<ScreenRect> at = ScreenRectOf(display_, main);
    if (!at) return false;
    const int x = at->x + 80;
    const int y = at->y + kFirstRow + kRowHeight * row;
    for (int attempt = 0; attempt < 3; ++attempt) {
      ClickAt(display_, x, y, 3);
      const ::Window popup = WaitForPaintedPopupMenu(display_, {}, 10);
      if (popup != 0) return ClickMenuItemFromBottom(display_, popup, 0, kStepSeconds);
    }
    return false;
  }
  // The body dialog's tab with the text (tabs as wide as their text and 16 pixels).
  void ClickTab(const ScreenRect& dialog, const std::vector<std::string>& tabs,
                const std::string& tab) {
    const kt::ui::Rect area = kt::ui::DialogUnitsToPixels({7, 38, 246, 132});
    int x = 2;
    for (const std::string& text : tabs) {
      const int width = kt::ui::MeasureText(text).cx + 16;
      if (text == tab) break;
      x += width;
    }
    x += (kt::ui::MeasureText(tab).cx + 16) / 2;
    ClickAt(display_, dialog.x + area.left + x, dialog.y + area.top + 10);
  }
};

TEST_F(KinetraKeptEdits, ABodysDyeGoesWithCloseAndItsCentreIsSaved) {
  ScratchFolder scratch("kept_edits");
  const std::filesystem::path scene_file = scratch.path() / "demo.xml";
  std::filesystem::copy_file(SourceDir() / "examples" / "scenes" / "demo.xml", scene_file);
  BackgroundKinetra kinetra({"--seconds", "280", scene_file.string()}, scratch.path() / "out.txt",
                            {"HOME=" + scratch.path().string()});
  ::Window main = 0;
  ASSERT_TRUE(WaitFor([&] { return (main = FindMainWindow()) != 0; }, kStepSeconds))
      << kinetra.Output();
  ::Window scene = 0;
  ASSERT_TRUE(WaitFor([&] { return (scene = FindChildTitled(display_, main, "demo.xml")) != 0; },
                      kStepSeconds))
      << kinetra.Output();
  // The scene window in its place, the document area right of the navigator.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::optional<ScreenRect> at = ScreenRectOf(display_, scene);
        const std::optional<ScreenRect> main_at = ScreenRectOf(display_, main);
        return at && main_at && at->x >= main_at->x + 250;
      },
      kStepSeconds))
      << kinetra.Output();
  // The views show the scene, and the navigator its tree: the car is the seventeenth row (four
  // instruments, four observers and four static bodies below their branches come before it).
  // The navigator ends on its last rows after the load (the items come into view one by one):
  // the wheel over it brings its first rows back.
  std::optional<kt::res::Image> picture;
  const std::optional<ScreenRect> main_at = ScreenRectOf(display_, main);
  ASSERT_TRUE(main_at);
  ASSERT_TRUE(WaitFor(
      [&] {
        kt::testing::ClicksAt(display_, main_at->x + 120, main_at->y + kFirstRow + 100, 4, 20);
        picture = GrabWindow(display_, main);
        const int car = kFirstRow + kRowHeight * kCarRow;
        return picture && DarkPixels(*picture, 20, car - 6, 200, car + 6) > 10;
      },
      kStepSeconds))
      << kinetra.Output();
  // The views once they are drawn (sky and grass, not the black of a window not yet drawn) and
  // stay as they are.
  std::optional<kt::res::Image> views;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::optional<kt::res::Image> first = GrabWindow(display_, scene);
        usleep(300000);
        views = GrabWindow(display_, scene);
        return first && views &&
               ColourfulPixels(*views, 0, 0, views->width, views->height) >
                   views->width * views->height / 4 &&
               ShareChanged(*first, *views) == 0.0;
      },
      kStepSeconds));
  const kt::res::Image plain = *views;

  // The car's dialog, its Render page, the dye well's second colour: the views show the dye.
  const std::vector<std::string> tabs = {"&Center", "&Scale", "&Render"};
  ASSERT_TRUE(ChooseProperties(main, kCarRow)) << kinetra.Output();
  ::Window dialog = WaitForWindow("Body Properties");
  ASSERT_NE(dialog, 0u) << kinetra.Output();
  std::optional<ScreenRect> dialog_at = ScreenRectOf(display_, dialog);
  ASSERT_TRUE(dialog_at);
  ClickTab(*dialog_at, tabs, "&Render");
  const kt::ui::Rect page = kt::ui::DialogUnitsToPixels({12, 54, 236, 112});
  const kt::ui::Rect well = kt::ui::DialogUnitsToPixels({126, 14, 100, 86});
  const std::optional<kt::res::Image> with_box = GrabWindow(display_, scene);
  ClickAt(display_, dialog_at->x + page.left + (well.left + well.right) / 2,
          dialog_at->y + page.top + well.top + 6);
  ASSERT_TRUE(WaitFor(
      [&] {
        views = GrabWindow(display_, scene);
        return views && with_box && ShareChanged(*with_box, *views) > 0.002;
      },
      kStepSeconds))
      << "the dye shows\n"
      << kinetra.Output();
  // Flat (the dyed car shows its model's copy in another mode).
  const kt::ui::Rect flat = kt::ui::DialogUnitsToPixels({10, 44, 100, 10});
  ClickAt(display_, dialog_at->x + page.left + flat.left + 8,
          dialog_at->y + page.top + (flat.top + flat.bottom) / 2);
  // Close: the car looks as it did.
  ClickControl(dialog_at->x, dialog_at->y, {93, 175, 50, 14});
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds));
  double left = 1.0;
  EXPECT_TRUE(WaitFor(
      [&] {
        views = GrabWindow(display_, scene);
        left = views ? ShareChanged(plain, *views) : 1.0;
        return left < 0.0005;
      },
      kStepSeconds))
      << "changed after Close: " << left << "\n"
      << kinetra.Output();

  // Its centre Z typed on the Centre page, OK: the views show the car raised.
  ASSERT_TRUE(ChooseProperties(main, kCarRow)) << kinetra.Output();
  dialog = WaitForWindow("Body Properties");
  ASSERT_NE(dialog, 0u) << kinetra.Output();
  dialog_at = ScreenRectOf(display_, dialog);
  const kt::ui::Rect z = kt::ui::DialogUnitsToPixels({24, 50, 86, 12});
  ClickAt(display_, dialog_at->x + page.left + (z.left + z.right) / 2,
          dialog_at->y + page.top + (z.top + z.bottom) / 2);
  PressKeysym(display_, XK_End);
  for (int i = 0; i < 12; ++i) PressKeysym(display_, XK_BackSpace);
  TypeText(display_, "1.5");
  PressKeysym(display_, XK_Tab);
  ClickControl(dialog_at->x, dialog_at->y, {38, 175, 50, 14});
  ASSERT_TRUE(WaitFor([&] { return !IsMapped(display_, dialog); }, kStepSeconds))
      << kinetra.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        views = GrabWindow(display_, scene);
        return views && ShareChanged(plain, *views) > 0.002;
      },
      kStepSeconds))
      << "the car is raised\n"
      << kinetra.Output();

  // File > Save Project, File > Exit.
  const std::string unsaved = ReadText(scene_file);
  ::Window file = OpenMenuOfMainWindow(display_, main, "&File");
  ASSERT_NE(file, 0u) << kinetra.Output();
  const std::optional<ScreenRect> file_at = ScreenRectOf(display_, file);
  ClickAt(display_, file_at->x + file_at->width / 2, file_at->y + MenuItemCentre("xxxx-x-x-x", 2));
  ASSERT_TRUE(WaitFor([&] { return ReadText(scene_file) != unsaved; }, kStepSeconds))
      << kinetra.Output();
  file = OpenMenuOfMainWindow(display_, main, "&File");
  ASSERT_NE(file, 0u);
  ASSERT_TRUE(ClickMenuItemFromBottom(display_, file, 0, kStepSeconds));
  EXPECT_EQ(kinetra.Wait(kStepSeconds), 0) << kinetra.Output();
  const std::string saved = ReadText(scene_file);
  EXPECT_EQ(ValueOf(saved, "Car", "position"), "0 0 1.5") << kinetra.Output();
  EXPECT_EQ(ValueOf(saved, "Car", "dye_enabled"), "0");
  EXPECT_EQ(ValueOf(saved, "Car", "dye_color"), "0 0 0");
}

}  // namespace
