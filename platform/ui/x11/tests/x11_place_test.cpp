// Top-level windows whose program changes their size or place, on a server of the test's own,
// bare and under a window manager (openbox with its default configuration, which frames the
// windows and focuses and raises a window clicked into): a window appears where the program put
// it (the frame goes around it), the X11 window takes a new size and the window stays where it
// was (a dialog of fixed size too: its size hints follow), a move brings the window itself to
// the point, and the window layer's window ends where the server reports the X11 window; quick
// clicks into a window that has not the keyboard, and a key right after the first, reach it
// where and in the order they were made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kt/base/clock.h"
#include "kt/ui/dialog.h"
#include "kt/ui/window.h"
#include "kt/ui/x11_presenter.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

#include "kt/testing/window_manager.h"
#include "kt/testing/x_input.h"
#include "kt/testing/x_server.h"

namespace kt::ui {
namespace {

constexpr std::uint32_t kSheetLikeDialog = 9351;
constexpr int kPlaceTurns = 3000;

DialogLayout FixedLayout() {
  DialogLayout layout;
  layout.id = kSheetLikeDialog;
  layout.caption = "Options";
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  layout.rect = {0, 0, 300, 200};
  layout.Add(IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
             {120, 160, 200, 186});
  return layout;
}

// A top-level window that records where the left button went down on it (client points) and
// the text typed into it.
class PlaceTestMain : public Window {
 public:
  std::vector<Point> presses;
  std::string typed;
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_LBUTTONDOWN) presses.push_back({XOf(msg.lparam), YOf(msg.lparam)});
    if (msg.id == WM_CHAR && msg.wparam < 0x80) typed += static_cast<char>(msg.wparam);
    return Window::WindowProc(msg);
  }
};

// The screen the windows are shown on: bare, or a window manager's.
enum class Screen { kBare, kManaged };
void PrintTo(Screen screen, std::ostream* out) {
  *out << (screen == Screen::kBare ? "bare" : "openbox");
}

class X11PlaceAndSizeTest : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    if (!kt::testing::PrivateXServer::Available()) GTEST_SKIP() << "no Xvfb";
    if (GetParam() == Screen::kManaged && !kt::testing::WindowManager::Available()) {
      GTEST_SKIP() << "no openbox";
    }
    server_ = std::make_unique<kt::testing::PrivateXServer>("800x600x24");
    ASSERT_FALSE(server_->Name().empty()) << "the server did not start";
    if (GetParam() == Screen::kManaged) {
      manager_folder_ =
          std::filesystem::temp_directory_path() / ("kt_x11_place_wm_" + std::to_string(getpid()));
      manager_.emplace(server_->Name(), manager_folder_);
      ASSERT_TRUE(manager_->Ready()) << "openbox did not take the screen:\n" << manager_->Log();
    }
    ResetWindowSystem();
    ClearRegisteredDialogLayouts();
    RegisterDialogLayout(FixedLayout());
    std::string error;
    presenter_ = X11Presenter::Open(server_->Name(), &error);
    ASSERT_NE(presenter_, nullptr) << error;
    presenter_->ShowTopLevelWindows(true);
    probe_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(probe_, nullptr);
    ASSERT_TRUE(main_.Create("KtWmTestMain", "Main window", WS_OVERLAPPED | WS_VISIBLE,
                             Rect{40, 40, 640, 480}, 0));
    SetMainWindow(main_.GetHandle());
    ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(main_.GetHandle()); }))
        << "map state " << MapState(main_.GetHandle());
  }
  void TearDown() override {
    presenter_.reset();
    if (probe_ != nullptr) XCloseDisplay(probe_);
    ResetWindowSystem();
    ClearRegisteredDialogLayouts();
    manager_.reset();
    if (!manager_folder_.empty()) {
      std::error_code error;
      std::filesystem::remove_all(manager_folder_, error);
    }
    server_.reset();
  }

  void Turn() {
    XSync(probe_, False);
    presenter_->Poll();
    PumpMessages();
    presenter_->Update();
  }
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < kPlaceTurns; ++i) {
      Turn();
      if (done()) return true;
      kt::SleepMs(1);
    }
    return false;
  }
  int MapState(Handle window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(probe_, static_cast<::Window>(presenter_->NativeWindowOf(window)),
                         &attributes);
    return attributes.map_state;
  }
  // The X11 window's place on the screen (its own, not its frame's).
  Rect PlaceOnServer(Handle window) {
    const auto xid = static_cast<::Window>(presenter_->NativeWindowOf(window));
    XWindowAttributes attributes{};
    XGetWindowAttributes(probe_, xid, &attributes);
    const auto [x, y] = kt::testing::RootPointOf(probe_, xid, 0, 0);
    return Rect::FromSize(x, y, attributes.width, attributes.height);
  }
  // The layer's window and its X11 window agree, and several turns change nothing.
  bool Settled(Handle window) {
    if (!RunUntil(
            [&] { return PlaceOnServer(window) == Window::FromHandle(window)->GetWindowRect(); })) {
      return false;
    }
    const Rect place = Window::FromHandle(window)->GetWindowRect();
    for (int i = 0; i < 20; ++i) {
      Turn();
      kt::SleepMs(2);
    }
    return Window::FromHandle(window)->GetWindowRect() == place && PlaceOnServer(window) == place;
  }

  std::unique_ptr<kt::testing::PrivateXServer> server_;
  std::filesystem::path manager_folder_;
  std::optional<kt::testing::WindowManager> manager_;
  std::unique_ptr<X11Presenter> presenter_;
  Display* probe_ = nullptr;
  PlaceTestMain main_;
};

INSTANTIATE_TEST_SUITE_P(Bare, X11PlaceAndSizeTest, ::testing::Values(Screen::kBare));
INSTANTIATE_TEST_SUITE_P(UnderOpenbox, X11PlaceAndSizeTest, ::testing::Values(Screen::kManaged));

TEST_P(X11PlaceAndSizeTest, AFixedSizeDialogGrowsInPlaceAndMovesToItsPoint) {
  // The main window where the program put it.
  ASSERT_TRUE(Settled(main_.GetHandle())) << ToString(main_.GetWindowRect());
  EXPECT_EQ(main_.GetWindowRect(), (Rect{40, 40, 640, 480}));
  Dialog dialog(kSheetLikeDialog, &main_);
  ASSERT_TRUE(dialog.CreateModeless());
  // Centred on its owner, and there on the screen.
  const Rect asked = dialog.GetWindowRect();
  EXPECT_EQ(asked.left + asked.Width() / 2, 340);
  EXPECT_EQ(asked.top + asked.Height() / 2, 260);
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(dialog.GetHandle()); }));
  ASSERT_TRUE(Settled(dialog.GetHandle())) << ToString(dialog.GetWindowRect());
  const Rect before = dialog.GetWindowRect();
  EXPECT_EQ(before, asked) << "the window lies where the program put it";

  // Taller and wider (a property sheet that meets a larger page): the window keeps its place.
  dialog.SetWindowPos(0, 0, 0, before.Width() + 40, before.Height() + 60,
                      SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(Settled(dialog.GetHandle())) << ToString(dialog.GetWindowRect());
  EXPECT_EQ(dialog.GetWindowRect(),
            Rect::FromSize(before.left, before.top, before.Width() + 40, before.Height() + 60));
  EXPECT_EQ(PlaceOnServer(dialog.GetHandle()), dialog.GetWindowRect());

  // Moved by the program: the window itself comes to the point.
  dialog.MoveWindow(Rect::FromSize(200, 150, before.Width() + 40, before.Height() + 60));
  ASSERT_TRUE(Settled(dialog.GetHandle())) << ToString(dialog.GetWindowRect());
  EXPECT_EQ(dialog.GetWindowRect().TopLeft(), (Point{200, 150}));
  dialog.DestroyWindow();
}

// The manager takes each click into a window first (to focus and raise it) and passes it on; the
// user's input (kt/testing/x_input.h) goes on once it was passed on, as a hand that is slower
// than the manager does. The clicks arrive where they were made, in their order, and the key
// typed after the first click goes to the window clicked into, not to the one that had the
// keyboard before.
TEST_P(X11PlaceAndSizeTest, QuickClicksAndAKeyAfterThemReachTheWindowClickedInto) {
  PlaceTestMain other;
  ASSERT_TRUE(other.Create("KtWmTestMain", "Other window", WS_OVERLAPPED | WS_VISIBLE,
                           Rect{100, 500, 500, 580}, 0));
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(other.GetHandle()); }));
  ASSERT_TRUE(Settled(main_.GetHandle()));
  // The other window has the keyboard.
  other.SetFocus();
  ASSERT_TRUE(RunUntil([&] {
    return kt::testing::HasKeyboardFocus(
        probe_, static_cast<::Window>(presenter_->NativeWindowOf(other.GetHandle())));
  }));
  const std::vector<Point> points = {{100, 120}, {100, 136}, {100, 152}, {100, 168}};
  kt::testing::ClickAt(probe_, points[0].x, points[0].y);
  kt::testing::TypeText(probe_, "k");
  for (std::size_t i = 1; i < points.size(); ++i) {
    kt::testing::ClickAt(probe_, points[i].x, points[i].y);
  }
  ASSERT_TRUE(RunUntil([&] { return main_.presses.size() >= points.size(); }))
      << main_.presses.size() << " of " << points.size() << " clicks arrived";
  std::vector<Point> expected;
  for (const Point& p : points) expected.push_back(main_.ScreenToClient(p));
  EXPECT_EQ(main_.presses, expected);
  ASSERT_TRUE(RunUntil([&] { return !main_.typed.empty() || !other.typed.empty(); }));
  EXPECT_EQ(main_.typed, "k");
  EXPECT_EQ(other.typed, "");
  other.DestroyWindow();
}

}  // namespace
}  // namespace kt::ui
