// The presenter on a real X server (Xvfb in the tests): the X11 window follows the window of the
// window system, and X input driven by XTest arrives as the window system's messages.
#include "kt/ui/x11_presenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/ui/canvas.h"
#include "kt/ui/native.h"
#include "kt/ui/window.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "kt/testing/x_input.h"

namespace kt::ui {
namespace {

// A window that records the mouse and key messages it gets.
class RecordingWindow : public Window {
 public:
  struct Seen {
    MsgId id;
    WParam wparam;
    LParam lparam;
    std::uint32_t modifiers;  // Shift 4, Ctrl 8 as GetAsyncKeyState reads them when handled
  };
  LResult WindowProc(const Message& msg) override {
    switch (msg.id) {
      case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_CONTEXTMENU: case WM_MOUSEWHEEL:
      case WM_MOUSELEAVE: case WM_KEYDOWN: case WM_KEYUP: case WM_SIZE: {
        std::uint32_t modifiers = 0;
        if (GetAsyncKeyState(VK_SHIFT) < 0) modifiers |= 0x04;
        if (GetAsyncKeyState(VK_CONTROL) < 0) modifiers |= 0x08;
        seen.push_back({msg.id, msg.wparam, msg.lparam, modifiers});
        break;
      }
      default:
        break;
    }
    return Window::WindowProc(msg);
  }
  int Count(MsgId id) const {
    int n = 0;
    for (const Seen& s : seen) n += s.id == id ? 1 : 0;
    return n;
  }
  const Seen* Last(MsgId id) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->id == id) return &*it;
    }
    return nullptr;
  }
  std::vector<Seen> seen;
};

class X11PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    std::string error;
    presenter_ = X11Presenter::Open("", &error);
    ASSERT_NE(presenter_, nullptr) << error;
    ASSERT_TRUE(input_.Open());
    probe_ = input_.display();
    // The scene window: 400 x 300 with a left and a right pane.
    ASSERT_TRUE(frame_.Create("Frame", "Scene window", WS_OVERLAPPED | WS_VISIBLE,
                              Rect{0, 0, 400, 300}, 0));
    ASSERT_TRUE(left_.Create("Pane", "", WS_CHILD | WS_VISIBLE, Rect{0, 0, 196, 300},
                             frame_.GetHandle()));
    ASSERT_TRUE(right_.Create("Pane", "", WS_CHILD | WS_VISIBLE, Rect{204, 0, 400, 300},
                              frame_.GetHandle()));
    ASSERT_TRUE(presenter_->Present(frame_.GetHandle()));
    native_ = static_cast<::Window>(presenter_->GetNativeWindow());
    ASSERT_NE(native_, 0u);
    ASSERT_TRUE(WaitFor([&] { return kt::testing::IsMapped(probe_, native_); }));
  }
  void TearDown() override {
    presenter_.reset();
    ResetWindowSystem();
  }

  bool WaitFor(const std::function<bool()>& condition) { return input_.WaitFor(condition); }
  // A point of the frame's client area (the window sits at the root's 0,0 without a window
  // manager, but the server is asked).
  void MoveTo(int x, int y) { input_.MoveTo(native_, x, y); }
  void Button(unsigned int button, bool press) { input_.Button(button, press); }
  void Key(KeySym keysym, bool press) { input_.Key(keysym, press); }

  std::unique_ptr<X11Presenter> presenter_;
  // The test's own connection for its input; each step polls the presenter and pumps the
  // window system.
  kt::testing::PresentedInput input_{[this] {
                                       presenter_->Poll();
                                       PumpMessages();
                                     },
                                     10};
  Display* probe_ = nullptr;
  RecordingWindow frame_;
  RecordingWindow left_;
  RecordingWindow right_;
  ::Window native_ = 0;
};

TEST_F(X11PresenterTest, TheX11WindowHasTheTitleAndSizeAndFollowsThem) {
  char* name = nullptr;
  ASSERT_NE(XFetchName(probe_, native_, &name), 0);
  EXPECT_STREQ(name, "Scene window");
  XFree(name);
  XWindowAttributes attributes;
  XGetWindowAttributes(probe_, native_, &attributes);
  EXPECT_EQ(attributes.width, 400);
  EXPECT_EQ(attributes.height, 300);
  EXPECT_EQ(GetNativeWindow(frame_.GetHandle()), native_);
  // The native placement of a pane: the frame's X11 window, at the pane's place in it.
  const NativePlacement placement = FindNativePlacement(right_.GetHandle());
  EXPECT_EQ(placement.native, native_);
  EXPECT_EQ(placement.client, (Rect{204, 0, 400, 300}));

  frame_.SetWindowText("renamed");
  frame_.MoveWindow(Rect{0, 0, 500, 320});
  ASSERT_TRUE(WaitFor([&] {
    XGetWindowAttributes(probe_, native_, &attributes);
    return attributes.width == 500 && attributes.height == 320;
  }));
  ASSERT_NE(XFetchName(probe_, native_, &name), 0);
  EXPECT_STREQ(name, "renamed");
  XFree(name);

  frame_.ShowWindow(SW_HIDE);
  ASSERT_TRUE(WaitFor([&] {
    XGetWindowAttributes(probe_, native_, &attributes);
    return attributes.map_state == IsUnmapped;
  }));
}

TEST_F(X11PresenterTest, AResizeOfTheX11WindowMovesTheWindow) {
  XResizeWindow(probe_, native_, 640, 480);
  ASSERT_TRUE(WaitFor([&] { return frame_.GetClientRect().Width() == 640; }));
  EXPECT_EQ(frame_.GetClientRect().Height(), 480);
  const RecordingWindow::Seen* size = frame_.Last(WM_SIZE);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(LoWord(static_cast<WParam>(size->lparam)), 640u);
  EXPECT_EQ(HiWord(static_cast<WParam>(size->lparam)), 480u);
}

TEST_F(X11PresenterTest, TheCloseBoxIsReported) {
  kt::testing::SendCloseBox(probe_, native_);
  EXPECT_TRUE(WaitFor([&] { return presenter_->CloseRequested(); }));
  presenter_->ClearCloseRequest();
  EXPECT_FALSE(presenter_->CloseRequested());
}

TEST_F(X11PresenterTest, MouseInputReachesThePaneUnderThePointer) {
  // A left drag in the right pane: press, moves with the left button held, release.
  MoveTo(250, 100);
  Button(1, true);
  MoveTo(260, 110);
  MoveTo(270, 120);
  Button(1, false);
  ASSERT_EQ(right_.Count(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(right_.Count(WM_LBUTTONUP), 1);
  EXPECT_EQ(left_.Count(WM_LBUTTONDOWN), 0);
  const RecordingWindow::Seen* down = right_.Last(WM_LBUTTONDOWN);
  EXPECT_EQ(XOf(down->lparam), 250 - 204);
  EXPECT_EQ(YOf(down->lparam), 100);
  const RecordingWindow::Seen* drag = right_.Last(WM_MOUSEMOVE);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->wparam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(XOf(drag->lparam), 270 - 204);
  EXPECT_EQ(GetFocus(), right_.GetHandle()) << "a click focuses the pane";

  // A double click in the left pane: two presses within the time and distance.
  MoveTo(50, 50);
  Button(1, true);
  Button(1, false);
  Button(1, true);
  Button(1, false);
  EXPECT_EQ(left_.Count(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(left_.Count(WM_LBUTTONDBLCLK), 1);

  // A right click: down, up, then the context menu at the point on the screen.
  Button(3, true);
  Button(3, false);
  EXPECT_EQ(left_.Count(WM_RBUTTONDOWN), 1);
  EXPECT_EQ(left_.Count(WM_RBUTTONUP), 1);
  const RecordingWindow::Seen* menu = left_.Last(WM_CONTEXTMENU);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->wparam, static_cast<WParam>(left_.GetHandle()));
  EXPECT_EQ(left_.ClientToScreen(Point{50, 50}), (Point{XOf(menu->lparam), YOf(menu->lparam)}));

  // The wheel.
  Button(4, true);
  Button(4, false);
  const RecordingWindow::Seen* wheel = left_.Last(WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(static_cast<std::int16_t>(HiWord(wheel->wparam)), 120);
}

TEST_F(X11PresenterTest, LeavingAWindowThatAskedForItSendsMouseLeave) {
  MoveTo(50, 50);
  TrackMouseEvent(left_.GetHandle(), TME_LEAVE);
  MoveTo(300, 50);
  EXPECT_EQ(left_.Count(WM_MOUSELEAVE), 1);
  EXPECT_FALSE(IsTrackingMouse(left_.GetHandle(), TME_LEAVE));
  // The right pane did not ask: leaving it sends nothing.
  MoveTo(50, 60);
  EXPECT_EQ(right_.Count(WM_MOUSELEAVE), 0);
}

TEST_F(X11PresenterTest, KeysArriveAsVirtualKeysWithTheirDownState) {
  MoveTo(50, 50);
  Button(1, true);
  Button(1, false);
  Key(XK_Control_L, true);
  Key(XK_Shift_L, true);
  Key(XK_a, true);
  Key(XK_a, false);
  Key(XK_Shift_L, false);
  Key(XK_Control_L, false);
  std::vector<WParam> downs;
  for (const RecordingWindow::Seen& s : left_.seen) {
    if (s.id == WM_KEYDOWN) downs.push_back(s.wparam);
  }
  EXPECT_EQ(downs, (std::vector<WParam>{VK_CONTROL, VK_SHIFT, 'A'}));
  const RecordingWindow::Seen* a = left_.Last(WM_KEYDOWN);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->modifiers, 0x0Cu) << "Ctrl+Shift held while the key is handled";
  EXPECT_EQ(left_.Count(WM_KEYUP), 3);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(X11PresenterTest, AQuickCtrlChordIsHandledWithCtrlHeld) {
  MoveTo(50, 50);
  Button(1, true);
  Button(1, false);
  // Ctrl+1 typed fast: all four X events arrive before the first message is handled.
  kt::testing::FakeKeysAtOnce(
      probe_, {{XK_Control_L, true}, {XK_1, true}, {XK_1, false}, {XK_Control_L, false}});
  ASSERT_TRUE(WaitFor([&] { return left_.Count(WM_KEYUP) >= 2; }));
  const RecordingWindow::Seen* one = left_.Last(WM_KEYDOWN);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->wparam, static_cast<WParam>('1'));
  EXPECT_EQ(one->modifiers, 0x08u) << "Ctrl held when the 1 is handled";
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0) << "and released afterwards";
}

TEST_F(X11PresenterTest, AKeyHeldWhileTheWindowDidNotListenCountsByTheEventsState) {
  MoveTo(50, 50);
  Button(1, true);
  Button(1, false);
  // The window layer thinks Ctrl is held (its release went elsewhere); the X event says not.
  SetKeyDown(VK_CONTROL, true);
  Key(XK_a, true);
  Key(XK_a, false);
  const RecordingWindow::Seen* a = left_.Last(WM_KEYDOWN);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->modifiers, 0u);
}

// A window that paints its client area in one colour (WM_PRINTCLIENT), as the splitter paints its
// bars and borders.
class PaintedWindow : public RecordingWindow {
 public:
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_PRINTCLIENT && msg.wparam != 0) {
      reinterpret_cast<Canvas*>(msg.wparam)->FillRect(GetClientRect(), colour);
      return 0;
    }
    if (msg.id == WM_PAINT) ++paints;
    return RecordingWindow::WindowProc(msg);
  }
  ColorRef colour = Rgb(255, 0, 0);
  int paints = 0;
};

TEST_F(X11PresenterTest, TheWindowLayersPictureIsPaintedOntoTheX11Window) {
  // A painted window under the right pane's place, visible through the gap between the panes.
  PaintedWindow strip;
  ASSERT_TRUE(
      strip.Create("Strip", "", WS_CHILD | WS_VISIBLE, Rect{196, 0, 204, 300}, frame_.GetHandle()));
  const auto pixel_at = [&](int x, int y) {
    XImage* image = XGetImage(probe_, native_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0UL;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
  };
  Visual* visual = DefaultVisual(probe_, DefaultScreen(probe_));
  ASSERT_TRUE(WaitFor([&] { return pixel_at(200, 150) == visual->red_mask; }));
  // A change of the window layer's picture (the window invalidated) is painted again.
  strip.colour = Rgb(0, 0, 255);
  strip.Invalidate();
  EXPECT_TRUE(WaitFor([&] { return pixel_at(200, 150) == visual->blue_mask; }));
  // So is an exposed area: cleared by the server, painted again by the presenter.
  XClearArea(probe_, native_, 0, 0, 0, 0, True);
  EXPECT_TRUE(WaitFor([&] { return pixel_at(200, 150) == visual->blue_mask; }));
}

TEST_F(X11PresenterTest, AnExposedChildWindowSendsPaintToTheWindowUnderIt) {
  PaintedWindow pane;
  ASSERT_TRUE(
      pane.Create("Pane", "", WS_CHILD | WS_VISIBLE, Rect{10, 10, 110, 110}, left_.GetHandle()));
  // A window of another client put into the X11 window over the pane, as a pane's graphics
  // context is.
  const ::Window child =
      XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 100, 100, 0, 0, 0);
  XReparentWindow(probe_, child, native_, 10, 10);
  XMapWindow(probe_, child);
  XSync(probe_, False);
  ASSERT_TRUE(WaitFor([&] { return pane.paints > 0; })) << "mapping exposes it";
  const int before = pane.paints;
  XClearArea(probe_, child, 0, 0, 0, 0, True);
  EXPECT_TRUE(WaitFor([&] { return pane.paints > before; }));
  XDestroyWindow(probe_, child);
  XSync(probe_, False);
}

// A document window inside a main window, as the scene window sits in the host's main window.
class X11PresenterInMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    std::string error;
    presenter_ = X11Presenter::Open("", &error);
    ASSERT_NE(presenter_, nullptr) << error;
    ASSERT_TRUE(main_.Create("Main", "Kinetra", WS_OVERLAPPED, Rect{0, 0, 500, 400}, 0));
    ASSERT_TRUE(document_.Create("Document", "demo.xml", WS_CHILD | WS_VISIBLE,
                                 Rect{0, 0, 400, 300}, main_.GetHandle()));
    probe_ = XOpenDisplay(nullptr);
    ASSERT_NE(probe_, nullptr);
  }
  void TearDown() override {
    if (probe_ != nullptr) XCloseDisplay(probe_);
    presenter_.reset();
    ResetWindowSystem();
  }
  // The place of the X11 window among the root's children, from the bottom of the stack.
  int StackPlace(std::uint64_t xid) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    int place = -1;
    if (XQueryTree(probe_, DefaultRootWindow(probe_), &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == static_cast<::Window>(xid)) place = static_cast<int>(i);
      }
      if (children != nullptr) XFree(children);
    }
    return place;
  }

  std::unique_ptr<X11Presenter> presenter_;
  Window main_;
  Window document_;
  Display* probe_ = nullptr;
};

TEST_F(X11PresenterInMainWindow, TheTitleShowsBothNames) {
  ASSERT_TRUE(presenter_->Present(document_.GetHandle()));
  char* name = nullptr;
  ASSERT_NE(XFetchName(probe_, static_cast<::Window>(presenter_->GetNativeWindow()), &name), 0);
  EXPECT_STREQ(name, "Kinetra - demo.xml");
  XFree(name);
}

// With every top-level window on the display, the main window's X11 window (mapped after the
// document was presented) does not cover the presented window; a dialog raised later is above
// both.
TEST_F(X11PresenterInMainWindow, ThePresentedWindowStaysAboveItsMainWindow) {
  presenter_->ShowTopLevelWindows(true);
  ASSERT_TRUE(presenter_->Present(document_.GetHandle()));
  presenter_->Poll();
  main_.ShowWindow(SW_SHOW);
  presenter_->Poll();
  const std::uint64_t main_x11 = presenter_->NativeWindowOf(main_.GetHandle());
  ASSERT_NE(main_x11, 0u);
  EXPECT_GT(StackPlace(presenter_->GetNativeWindow()), StackPlace(main_x11));
  Window dialog;
  ASSERT_TRUE(dialog.Create("Dialog", "Question", WS_POPUP | WS_CAPTION, Rect{50, 50, 250, 150},
                            0));
  dialog.ShowWindow(SW_SHOW);
  presenter_->Poll();
  const std::uint64_t dialog_x11 = presenter_->NativeWindowOf(dialog.GetHandle());
  ASSERT_NE(dialog_x11, 0u);
  EXPECT_GT(StackPlace(dialog_x11), StackPlace(presenter_->GetNativeWindow()));
  EXPECT_GT(StackPlace(presenter_->GetNativeWindow()), StackPlace(main_x11));
}

TEST(VirtualKeys, TheKeysymTable) {
  struct Case {
    unsigned long keysym;
    std::uint32_t vk;
    std::uint32_t sided;
  };
  const Case cases[] = {
      {XK_a, 'A', 0},        {XK_Z, 'Z', 0},           {XK_5, '5', 0},
      {XK_KP_3, 0x63, 0},    {XK_F1, 0x70, 0},         {XK_F12, 0x7B, 0},
      {XK_Tab, 9, 0},        {XK_Return, 13, 0},       {XK_Escape, 27, 0},
      {XK_space, 32, 0},     {XK_Left, 37, 0},         {XK_Delete, 46, 0},
      {XK_Shift_L, 16, 160}, {XK_Shift_R, 16, 161},    {XK_Control_L, 17, 162},
      {XK_Alt_R, 18, 165},   {XK_plus, 0xBB, 0},       {XK_minus, 0xBD, 0},
      {XK_dead_acute, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t sided = 99;
    EXPECT_EQ(VirtualKeyOfKeysym(c.keysym, &sided), c.vk) << c.keysym;
    EXPECT_EQ(sided, c.sided) << c.keysym;
  }
}

}  // namespace
}  // namespace kt::ui
