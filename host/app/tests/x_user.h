// A user at the X display, for the program's display tests: finds kinetra's top-level windows by
// title and type, reads their pixels, and clicks and types through XTest as a person would
// (kt/testing/x_input.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/res/resources.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "kt/testing/x_input.h"
#include "x_screen.h"

namespace kinetra_testing {

// The user's input through XTest.
using kt::testing::ClickAt;
using kt::testing::HasKeyboardFocus;
using kt::testing::HasXTest;
using kt::testing::IsMapped;
using kt::testing::MoveTo;
using kt::testing::PressKeysym;
using kt::testing::SendCloseBox;

// kinetra's windows come and go while the test looks at them: a window that vanished between
// the listing and a query is no error of the test (Xlib's default handler would end it).
inline int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      error->error_code == BadMatch) {
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  ADD_FAILURE() << "X error: " << text << " (request " << static_cast<int>(error->request_code)
                << ")";
  return 0;
}

// The program's window that a child of the root stands for: under a window manager the root's
// children are the manager's frames, and the program's window (the one with WM_STATE) lies
// inside its frame; without one (and for popup menus, which no manager frames) it is the child
// itself.
inline ::Window ClientOf(Display* display, ::Window window, int depth = 0) {
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has_state = XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         type != 0;
  if (data != nullptr) XFree(data);
  if (has_state || depth > 3) return has_state ? window : 0;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  ::Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = ClientOf(display, children[i], depth + 1);
  }
  if (children != nullptr) XFree(children);
  return depth == 0 && found == 0 ? window : found;
}

// The program's windows shown on the screen (ClientOf each child of the root), from the bottom
// up.
inline std::vector<::Window> TopLevelWindows(Display* display) {
  XSetErrorHandler(IgnoreVanishedWindows);
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> windows;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return windows;
  }
  for (unsigned int i = 0; i < count; ++i) windows.push_back(ClientOf(display, children[i]));
  if (children != nullptr) XFree(children);
  return windows;
}

// The first top-level window that the test accepts, 0 when none.
inline ::Window FindTopLevel(Display* display, const std::function<bool(::Window)>& accept) {
  for (const ::Window window : TopLevelWindows(display)) {
    if (accept(window)) return window;
  }
  return 0;
}

// Whether a window's title is `title`, or `title` after a document's name, as a main window
// with an open document shows it ("demo.xml - Kinetra" for "Kinetra").
inline bool IsTitled(Display* display, ::Window window, const std::string& title) {
  char* name = nullptr;
  bool same = false;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const std::string text = name;
    const std::string suffix = " - " + title;
    same = text == title || (text.size() > suffix.size() &&
                             text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0);
    XFree(name);
  }
  return same;
}

// The top-level window with the title (IsTitled), 0 when none (`mapped`: only a mapped one).
inline ::Window FindWindowTitled(Display* display, const std::string& title, bool mapped = false) {
  return FindTopLevel(display, [&](::Window window) {
    return IsTitled(display, window, title) && (!mapped || IsMapped(display, window));
  });
}

// The process that made the window (its _NET_WM_PID), 0 when it does not say.
inline long ProcessOfWindow(Display* display, ::Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actual, &format,
                         &items, &after, &data) == Success &&
      data != nullptr && format == 32 && items == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// The top-level window of the process with the title (IsTitled), 0 when none: other programs,
// other kinetra runs among them, may show windows of the same title on the display.
inline ::Window FindWindowOfProcess(Display* display, long pid, const std::string& title,
                                    bool mapped = false) {
  return FindTopLevel(display, [&](::Window window) {
    return ProcessOfWindow(display, window) == pid && IsTitled(display, window, title) &&
           (!mapped || IsMapped(display, window));
  });
}

// The titles of the mapped top-level windows of the process ("Kinetra", "Question"...), for a
// failure's message: what the program shows when it did not do what a step asked.
inline std::string MappedWindowsOfProcess(Display* display, long pid) {
  std::string titles;
  FindTopLevel(display, [&](::Window window) {
    if (ProcessOfWindow(display, window) != pid || !IsMapped(display, window)) return false;
    char* name = nullptr;
    titles += titles.empty() ? "\"" : ", \"";
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
      titles += name;
      XFree(name);
    }
    titles += "\"";
    return false;
  });
  return titles.empty() ? "none" : titles;
}

// The topmost mapped top-level window of the display, 0 when none.
inline ::Window TopmostWindow(Display* display) {
  ::Window top = 0;
  for (const ::Window window : TopLevelWindows(display)) {
    if (IsMapped(display, window)) top = window;
  }
  return top;
}

// The mapped child window of `parent` with the title, 0 when none.
inline ::Window FindChildTitled(Display* display, ::Window parent, const std::string& title) {
  XSetErrorHandler(IgnoreVanishedWindows);
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  ::Window found = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name && IsMapped(display, children[i])) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the window's type (_NET_WM_WINDOW_TYPE_...) is `type` ("DIALOG", "POPUP_MENU"...).
inline bool IsWindowOfType(Display* display, ::Window window, const std::string& type) {
  const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom wanted = XInternAtom(display, ("_NET_WM_WINDOW_TYPE_" + type).c_str(), False);
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool same = XGetWindowProperty(display, window, property, 0, 1, False, XA_ATOM, &actual,
                                       &format, &items, &after, &data) == Success &&
                    data != nullptr && items == 1 && *reinterpret_cast<Atom*>(data) == wanted;
  if (data != nullptr) XFree(data);
  return same;
}

// The first mapped top-level window of the type, 0 when none.
inline ::Window FindWindowOfType(Display* display, const std::string& type) {
  return FindTopLevel(display, [&](::Window window) {
    return IsMapped(display, window) && IsWindowOfType(display, window, type);
  });
}

// A picture kept for the one who reads a failure: written as PNG into the folder
// "kinetra_failures" of the temporary folder (beside the tests' scratch folders, which are
// removed), under the running test's name, this process's id and the name, so that tests run
// side by side keep each other's pictures; the file's path, or empty when it could not be
// written.
inline std::string KeepFailurePicture(const kt::res::Image& picture, const std::string& name) {
  std::string test = "test";
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    test = std::string(info->test_suite_name()) + "." + info->name();
  }
  std::replace(test.begin(), test.end(), '/', '_');
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kinetra_failures";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / (test + "_" + std::to_string(getpid()) + "_" + name);
  const std::optional<std::vector<std::uint8_t>> png = kt::res::EncodePng(picture);
  if (!png) return {};
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return out ? file.string() : std::string();
}

// The window's pixels as the display shows them (its child windows included).
inline std::optional<kt::res::Image> GrabWindow(Display* display, ::Window window) {
  const std::optional<ScreenRect> rect = ScreenRectOf(display, window);
  if (!rect || rect->width <= 0 || rect->height <= 0) return std::nullopt;
  XImage* image = XGetImage(display, DefaultRootWindow(display), rect->x, rect->y,
                            static_cast<unsigned>(rect->width), static_cast<unsigned>(rect->height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  kt::res::Image out;
  out.width = rect->width;
  out.height = rect->height;
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
      p[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
      p[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
      p[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
      p[3] = 255;
    }
  }
  XDestroyImage(image);
  return out;
}

// Types ASCII text: each character's key, with Shift where the key's first level is not it.
inline void TypeText(Display* display, const std::string& text) {
  for (const char c : kt::testing::TypeText(display, text)) {
    ADD_FAILURE() << "no key types '" << c << "'";
  }
}

// Pixels darker than the light theme's faces and windows (text, marks and icons) inside a
// rectangle (clipped to the picture).
inline int DarkPixels(const kt::res::Image& image, int left, int top, int right, int bottom) {
  int dark = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
      if (image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2] < 300) ++dark;
    }
  }
  return dark;
}

// The centre of the main window's menu bar title, from the bar's left edge (MenuBarTitleCentre);
// a title the bar does not have fails the test.
inline int MenuTitleCentre(const std::string& title) {
  if (const std::optional<int> x = MenuBarTitleCentre(title)) return *x;
  ADD_FAILURE() << "no menu title " << title;
  return 0;
}

// The vertical centre of a popup menu's item, from the heights of the items above it ('-': a
// separator).
inline int MenuItemCentre(const std::string& items, int index) {
  int y = 2;
  for (int i = 0; i < index; ++i) {
    y += items[static_cast<std::size_t>(i)] == '-' ? kt::ui::kMenuSeparatorHeight
                                                   : kt::ui::kMenuItemHeight;
  }
  return y + kt::ui::kMenuItemHeight / 2;
}

// Pixels of strong colour (an icon drawn in colour, not greyed) inside a rectangle of a picture
// (clipped to it).
inline int ColourfulPixels(const kt::res::Image& image, int left, int top, int right, int bottom) {
  int colourful = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width); ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      colourful += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60 ? 1 : 0;
    }
  }
  return colourful;
}

// A rectangle of a picture (its pixels' bounds); empty when no pixel was found.
struct PixelBounds {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  void Add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  }
  // Whether these bounds (a body's box drawn on the screen) hold `inner` (the body's pixels),
  // within a few pixels, and are not much larger: the box of that body, not one beside it or
  // round the whole scene.
  bool Encloses(const PixelBounds& inner, int slack = 3) const {
    return !Empty() && !inner.Empty() && left <= inner.left + slack &&
           right >= inner.right - slack && top <= inner.top + slack &&
           bottom >= inner.bottom - slack && (right - left) < 3 * (inner.right - inner.left) &&
           (bottom - top) < 3 * (inner.bottom - inner.top);
  }
  std::string Text() const {
    return Empty() ? std::string("(none)")
                   : "(" + std::to_string(left) + "," + std::to_string(top) + ")-(" +
                         std::to_string(right) + "," + std::to_string(bottom) + ")";
  }
};

// The bounds of the pixels inside a rectangle that differ between two pictures of one window
// (by more than a few levels), or with `white_only` that are pure white in `after` and were not
// in `before`.
inline PixelBounds ChangedPixels(const kt::res::Image& before, const kt::res::Image& after,
                                 int left, int top, int right, int bottom,
                                 bool white_only = false) {
  PixelBounds bounds;
  if (before.width != after.width || before.height != after.height) return bounds;
  for (int y = std::max(0, top); y < std::min(bottom, after.height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, after.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * after.width + x) * 4;
      const auto white = [&](const kt::res::Image& image) {
        return image.rgba[i] == 255 && image.rgba[i + 1] == 255 && image.rgba[i + 2] == 255;
      };
      bool changed = false;
      if (white_only) {
        changed = white(after) && !white(before);
      } else {
        for (int c = 0; c < 3; ++c)
          changed = changed || std::abs(after.rgba[i + c] - before.rgba[i + c]) > 12;
      }
      if (changed) bounds.Add(x, y);
    }
  }
  return bounds;
}

// The middle (x) of the clearly blue pixels of a rectangle of a picture (a slider's thumb); -1
// when none.
inline int BlueMiddle(const kt::res::Image& image, const kt::ui::Rect& r) {
  long sum = 0;
  int count = 0;
  for (int y = std::max(0, r.top); y < std::min(r.bottom, image.height); ++y) {
    for (int x = std::max(0, r.left); x < std::min(r.right, image.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
      if (image.rgba[i + 2] > 150 && image.rgba[i + 2] > image.rgba[i] + 60) {
        sum += x;
        ++count;
      }
    }
  }
  return count > 0 ? static_cast<int>(sum / count) : -1;
}

// Tools > Options as the sheet lays out its pages: its tabs at (6, 6) in a strip of the font's
// height and 10 pixels, the page below them, 10 pixels in and 4 down; a place of the page
// template (dialog units) in the sheet's window.
inline kt::ui::Rect OptionsPagePlace(const kt::res::DialogRect& dialog_units) {
  return kt::ui::DialogUnitsToPixels(dialog_units)
      .Offset(10, 6 + kt::ui::GetFontMetrics().height + 10 + 4);
}

// The "Visualization" page's mouse sensitivity slider, in the sheet's window.
inline kt::ui::Rect SensitivitySlider() { return OptionsPagePlace({14, 18, 278, 18}); }

// The x of the sensitivity slider's thumb in a picture of the sheet; -1 when none is drawn.
inline int SensitivityThumb(const kt::res::Image& sheet) {
  return BlueMiddle(sheet, SensitivitySlider());
}

// Whether the "Visualization" page's group box of the object library's paths holds its fields:
// the box's bottom line (the frame's grey) runs whole below its last path field, inside the
// page (a field that crosses the line cuts it).
inline bool PathsGroupHoldsItsFields(const kt::res::Image& sheet) {
  const kt::ui::Rect group = OptionsPagePlace({7, 102, 292, 62});
  const kt::ui::Rect field = OptionsPagePlace({14, 147, 278, 12});
  for (int y = field.bottom; y < std::min(group.bottom + 8, sheet.height); ++y) {
    int grey = 0;
    for (int x = group.left + 2; x < std::min(group.right - 2, sheet.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * sheet.width + x) * 4;
      grey += std::abs(sheet.rgba[i] - 220) < 12 && std::abs(sheet.rgba[i + 1] - 220) < 12 &&
              std::abs(sheet.rgba[i + 2] - 220) < 12;
    }
    if (grey >= (group.right - group.left - 4) * 9 / 10) return true;
  }
  return false;
}

// The screen point of a message box's button (`index` of `count`, from the left), as the window
// layer lays the box out: buttons 80 pixels wide, 8 apart, centred, a font's height and 10
// pixels high, 12 pixels above the box's lower edge.
inline std::optional<ScreenRect> MessageBoxButton(Display* display, ::Window box, int index,
                                                  int count) {
  const std::optional<ScreenRect> at = ScreenRectOf(display, box);
  if (!at) return std::nullopt;
  constexpr int kWidth = 80, kGap = 8, kMargin = 12;
  const int height = kt::ui::GetFontMetrics().height + 10;
  const int row = count * kWidth + (count - 1) * kGap;
  return ScreenRect{at->x + (at->width - row) / 2 + index * (kWidth + kGap),
                    at->y + at->height - kMargin - height, kWidth, height};
}

// A key pressed and let go while Alt is held (Alt+F4).
inline void PressKeysymWithAlt(Display* display, KeySym keysym) {
  kt::testing::PressKeysymWith(display, XK_Alt_L, keysym);
}

// The mapped popup menu other than those given, once its items are painted (0: none within
// the time).
inline ::Window WaitForPaintedPopupMenu(Display* display, const std::vector<::Window>& besides,
                                        int seconds) {
  ::Window popup = 0;
  WaitFor(
      [&] {
        popup = FindTopLevel(display, [&](::Window w) {
          return std::find(besides.begin(), besides.end(), w) == besides.end() &&
                 IsMapped(display, w) && IsWindowOfType(display, w, "POPUP_MENU");
        });
        if (popup == 0) return false;
        const std::optional<kt::res::Image> picture = GrabWindow(display, popup);
        return picture && DarkPixels(*picture, 0, 0, picture->width, picture->height) > 20;
      },
      seconds);
  return popup;
}

// The dialog on the display (a message box, a question) once its text is painted: more than
// `dark` dark pixels. 0 when none shows within the time.
inline ::Window WaitForPaintedDialog(Display* display, int dark, int seconds) {
  ::Window box = 0;
  const bool painted = WaitFor(
      [&] {
        box = FindWindowOfType(display, "DIALOG");
        const std::optional<kt::res::Image> picture = GrabWindow(display, box);
        return picture && DarkPixels(*picture, 0, 0, picture->width, picture->height) > dark;
      },
      seconds);
  return painted ? box : 0;
}

// Clicks the title of the main window's menu bar until its popup menu shows, painted (a click
// while the main window is laid out anew may go to the place the bar had); 0 when it does not.
// A menu of the step before that is still on the display (its command ran, the program has not
// yet unmapped it) is waited out first: taken for the new one, its items would be clicked where
// they no longer are, and a click on the title while it shows closes it.
inline ::Window OpenMenuOfMainWindow(Display* display, ::Window main, const std::string& title) {
  WaitFor([&] { return FindWindowOfType(display, "POPUP_MENU") == 0; }, 60);
  for (int attempt = 0; attempt < 6; ++attempt) {
    const std::optional<ScreenRect> at = ScreenRectOf(display, main);
    if (!at) return 0;
    ClickAt(display, at->x + MenuTitleCentre(title), at->y + kt::ui::kMenuBarHeight / 2);
    if (const ::Window popup = WaitForPaintedPopupMenu(display, {}, 10)) return popup;
  }
  return 0;
}

// Clicks a popup menu's item, counted from its bottom (0: the last item; menus whose upper part
// varies, such as the File menu with its recent files, end in a fixed part); whether the menu
// closed within the time.
inline bool ClickMenuItemFromBottom(Display* display, ::Window popup, int index_from_bottom,
                                    int seconds) {
  const std::optional<ScreenRect> at = ScreenRectOf(display, popup);
  if (!at) return false;
  const int y = at->y + at->height - 2 - kt::ui::kMenuItemHeight * index_from_bottom -
                kt::ui::kMenuItemHeight / 2;
  ClickAt(display, at->x + at->width / 2, y);
  return WaitFor([&] { return !IsMapped(display, popup); }, seconds);
}

// A test that drives the program as a user does: XTest input from a display connection of its
// own (display_), opened for each test.
class XUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    ASSERT_TRUE(HasXTest(display_));
    // Keys and buttons an earlier test on this server left held would come with every click.
    const std::string released = kt::testing::ReleaseHeldInput(display_);
    if (!released.empty()) std::cerr << "let go of input left held: " << released << "\n";
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  Display* display_ = nullptr;
};

}  // namespace kinetra_testing
