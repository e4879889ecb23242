// The full-screen configuration page on its dialog template (from the resource library).
#include "scenorama/render/fullscreen_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/res/chain.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/ids.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "test_support.h"

namespace ids = scenorama::ids;

namespace {

using kt::ui::ListBox;

// Empty fields are skipped rather than read as 0: "1,,3," gives {1, 3}, with nothing for the
// double or the trailing comma. Order is kept both ways and not sorted, since it decides which
// screen comes first.
TEST(ScreenListTextTest, ParseAndFormat) {
  EXPECT_EQ(scenorama::render::ParseScreenList("1,,3,"), (std::vector<int>{1, 3}));
  EXPECT_EQ(scenorama::render::ParseScreenList(""), std::vector<int>{});
  EXPECT_EQ(scenorama::render::ParseScreenList("2,0"), (std::vector<int>{2, 0}));
  EXPECT_EQ(scenorama::render::FormatScreenList({2, 0}), "2,0");
  EXPECT_EQ(scenorama::render::FormatScreenList({}), "");
}

// Keeps the settings in two plain fields. The getters wrap them in optionals that always hold a
// value, so the page sees every setting as present, even an empty screen list.
class SettingsStub : public scenorama::render::FullscreenSettingsObject {
 public:
  std::optional<bool> GetUseAll() override { return use_all; }
  std::optional<std::string> GetUseScreens() override { return screens; }
  void PutUseAll(bool value) override { use_all = value; }
  void PutUseScreens(const std::string& value) override { screens = value; }
  bool use_all = false;
  std::string screens;
};

class FullscreenPageTest : public ::testing::Test {
 protected:
  // The four screens are identical and share one origin, since the page's lists depend only on
  // their number: "Display 0" to "Display 3".
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    std::string error;
    ASSERT_TRUE(scenorama::render::testing::UseComponentResources(&error)) << error;
    scenorama::render::SetDisplayScreensForTesting(std::vector<scenorama::render::DisplayScreen>(
        4, scenorama::render::DisplayScreen{0, {0, 0, 800, 600}}));
  }
  // The screens, the full-screen state and the resource source are process-wide. Without these
  // resets one test's choice would leak into the next.
  void TearDown() override {
    scenorama::render::SetDisplayScreensForTesting(std::nullopt);
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
    kt::ui::SetResourceSource({});
  }
  // Loads the page from the stored text before the sheet opens, then runs the driver inside the
  // modal dialog. The lambda captures by reference, which holds because DoModal returns before
  // this frame ends.
  void Run(const std::string& stored, const std::function<void(VhCFullscreenConfig&)>& driver) {
    settings_.screens = stored;
    page_.LoadFrom(settings_);
    kt::ui::PropertySheet sheet("Settings");
    sheet.AddPage(&page_);
    // Queued before DoModal, which blocks until the dialog ends and leaves no later chance to act
    // on the page.
    responder_.QueueDialogDriver(0, [&](kt::ui::Dialog&) {
      driver(page_);
      // Ends the modal loop when the driver has not. A failed ASSERT inside a driver returns only
      // from that driver, so this line still runs.
      if (!sheet.IsEnded()) sheet.PressSheetButton(kt::ui::IDCANCEL);
    });
    sheet.DoModal();
  }
  static std::vector<std::string> Texts(ListBox* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->GetCount(); ++i) texts.push_back(list->GetText(i));
    return texts;
  }

  // Members are built in this order and destroyed in reverse, so the clock and the responder
  // outlive the scopes that refer to them. Keep each scope below its object.
  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
  kt::ui::ScriptedResponder responder_;
  kt::ui::ScopedResponder scoped_responder_{responder_};
  SettingsStub settings_;
  VhCFullscreenConfig page_;
};

// Of screens 0 to 3, the stored "2,0" fills the used list in its own order, and the remaining 1
// and 3 go to the available list in ascending order.
TEST_F(FullscreenPageTest, ListsFromTheStoredChoiceAndSavedAsText) {
  Run("2,0", [&](VhCFullscreenConfig& page) {
    EXPECT_EQ(Texts(page.Control<ListBox>(ids::ctl::kFullScreenAvailable)),
              (std::vector<std::string>{"Display 1", "Display 3"}));
    EXPECT_EQ(Texts(page.Control<ListBox>(ids::ctl::kFullScreenUsed)),
              (std::vector<std::string>{"Display 2", "Display 0"}));
    EXPECT_FALSE(
        page.GetDlgItem(ids::ctl::kFullScreenTest)->IsWindowEnabled());  // no scene: no test
  });
  // Run closed the sheet with Cancel, so this writes what the page object itself still holds after
  // its window is gone.
  page_.SaveTo(settings_);
  EXPECT_EQ(settings_.screens, "2,0");
  std::vector<int> list;
  GetFullscreenScreenList(list);
  EXPECT_EQ(list, (std::vector<int>{2, 0}));
  // The state starts with all screens in use, so false here shows that the stored setting reached
  // it.
  EXPECT_FALSE(GetFullscreenUseAllScreens());
}

// Each step starts from the result of the one before. The used list goes {0, 1}, {0}, {0, 2, 3},
// {2, 3, 0} and back to {0, 2, 3}.
TEST_F(FullscreenPageTest, AddRemoveAndMove) {
  Run("0,1", [&](VhCFullscreenConfig& page) {
    auto* available = page.Control<ListBox>(ids::ctl::kFullScreenAvailable);
    auto* used = page.Control<ListBox>(ids::ctl::kFullScreenUsed);
    // Removing Display 1 puts it before Display 2.
    used->SetCurSel(1);
    page.PressButton(ids::ctl::kFullScreenRemove);
    EXPECT_EQ(Texts(available), (std::vector<std::string>{"Display 1", "Display 2", "Display 3"}));
    EXPECT_EQ(page.m_usedScreens, std::vector<int>{0});
    // The last screen cannot be removed.
    responder_.QueueMessageBoxAnswer(kt::ui::IDOK);
    page.PressButton(ids::ctl::kFullScreenRemove);
    // An ASSERT, because the next check indexes the first box.
    ASSERT_EQ(responder_.message_boxes.size(), 1u);
    EXPECT_EQ(responder_.message_boxes[0].text,
              "You must at least add one display for fullscreen mode.");
    // Two adjacent entries move together.
    available->SetSel(1);
    // Rows 1 and 2 are Display 2 and Display 3. Once row 1 is taken out, Display 3 slides into its
    // place, so a loop that simply went on to row 2 would miss it.
    available->SetSel(2);
    page.PressButton(ids::ctl::kFullScreenAdd);
    EXPECT_EQ(Texts(used), (std::vector<std::string>{"Display 0", "Display 2", "Display 3"}));
    EXPECT_EQ(Texts(available), std::vector<std::string>{"Display 1"});
    // Up on the top entry moves it to the bottom.
    used->SetCurSel(0);
    page.PressButton(ids::ctl::kFullScreenUp);
    EXPECT_EQ(page.m_usedScreens, (std::vector<int>{2, 3, 0}));
    // The selection follows the moved entry from row 0 to row 2, which is why Down can be pressed
    // next without selecting again.
    EXPECT_EQ(used->GetCurSel(), 2);
    page.PressButton(ids::ctl::kFullScreenDown);  // and down from the bottom back to the top
    EXPECT_EQ(page.m_usedScreens, (std::vector<int>{0, 2, 3}));
    // "Use all" disables the lists.
    page.PressButton(ids::ctl::kFullScreenUseAll);
    EXPECT_TRUE(page.m_useAll);
    EXPECT_FALSE(used->IsWindowEnabled());
  });
  // Loading also works with the dialog closed, and it replaces the list left by the steps above
  // instead of adding to it.
  settings_.screens = "1,,3,";
  page_.LoadFrom(settings_);
  EXPECT_EQ(page_.m_usedScreens, (std::vector<int>{1, 3}));
}

// The four image buttons show their pictures (the arrows in blue, the minus in red, the plus in
// green), and the disabled look while all screens are used.
TEST_F(FullscreenPageTest, TheImageButtonsShowTheirPictures) {
  struct Button {
    std::uint32_t id;
    const char* what;
    int r, g, b;
  };
  const Button buttons[] = {{ids::ctl::kFullScreenUp, "up", 0x28, 0x60, 0xb8},
                            {ids::ctl::kFullScreenDown, "down", 0x28, 0x60, 0xb8},
                            {ids::ctl::kFullScreenRemove, "remove", 0xc0, 0x30, 0x2c},
                            {ids::ctl::kFullScreenAdd, "add", 0x1e, 0x8c, 0x3c}};
  // The pixels of the colour inside the button's rectangle of the painted page.
  const auto count = [](const kt::ui::Canvas& canvas, const kt::ui::Rect& r, const Button& b) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const kt::ui::ColorRef c = canvas.GetPixel(x, y);
        n += std::abs(kt::ui::RedOf(c) - b.r) < 24 && std::abs(kt::ui::GreenOf(c) - b.g) < 24 &&
             std::abs(kt::ui::BlueOf(c) - b.b) < 24;
      }
    }
    return n;
  };
  Run("0", [&](VhCFullscreenConfig& page) {
    // The normal look has to be checked first, because the second pass presses "Use all" and
    // leaves it on.
    for (bool use_all : {false, true}) {
      if (use_all) page.PressButton(ids::ctl::kFullScreenUseAll);
      // A new canvas for each pass, so coloured pixels of the first painting cannot be counted in
      // the second.
      kt::ui::Canvas canvas;
      ASSERT_TRUE(kt::ui::PaintWindow(page.GetHandle(), canvas));
      for (const Button& b : buttons) {
        SCOPED_TRACE(b.what);
        kt::ui::Window* control = page.GetDlgItem(b.id);
        ASSERT_NE(control, nullptr);
        EXPECT_NE(dynamic_cast<VhCGDIPlusButton*>(control), nullptr);
        // The window rectangle is in screen coordinates but the canvas holds the page's client
        // area, so it is converted before pixels are read.
        const kt::ui::Rect rect = page.ScreenToClient(control->GetWindowRect());
        const int pixels = count(canvas, rect, b);
        if (use_all) {
          EXPECT_EQ(pixels, 0) << "the disabled look is grey";
        } else {
          EXPECT_GT(pixels, 12) << "the picture on the button";
        }
      }
    }
  });
}

}  // namespace
