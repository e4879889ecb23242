// Top-level windows whose program changes their size or place, on a server of the test's own,
// bare and under a window manager (openbox, which frames the windows): a window appears where
// the program put it (the frame goes around it), the X11 window takes a new size and the window
// stays where it was (a dialog of fixed size too: its size hints follow), a move brings the
// window itself to the point, and the window layer's window ends where the server reports the
// X11 window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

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

class PlaceTestMain : public Window {};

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

}  // namespace
}  // namespace kt::ui
