// The full-screen page as the host shows it: created by its class id from the settings object's
// page list, loaded from and saved into the object through IVisualizationPPGSettings.
#include <functional>

#include "kt/ui/com_pages.h"
#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/render/display_screens.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_config.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/shell/visualization_settings.h"
#include "shell_fixture.h"

namespace scenorama::shell::testing {
namespace {

class FullscreenPageTest : public ShellTest {
 protected:
  void TearDown() override {
    // The display list and the full-screen state are reached through free functions, not through
    // the fixture, so they would outlive the test; both go back to their defaults before the base
    // class tears down.
    scenorama::render::SetDisplayScreensForTesting(std::nullopt);
    scenorama::render::GetFullscreenState() = scenorama::render::FullscreenState{};
    ShellTest::TearDown();
  }
};

// A null list gives an empty vector, because the loop tests the pointer before GetCount; a control
// missing from the page then shows up as a failed comparison.
std::vector<std::string> Texts(kt::ui::ListBox* list) {
  std::vector<std::string> texts;
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i) texts.push_back(list->GetText(i));
  return texts;
}

TEST_F(FullscreenPageTest, ThePageEditsTheSettingsObjectThroughItsInterface) {
  StartHost();
  // Four screens give the page the indices 0 to 3 to share out: with 2 and 0 in use, 1 and 3 stay
  // available.
  scenorama::render::SetDisplayScreensForTesting(std::vector<scenorama::render::DisplayScreen>(
      4, scenorama::render::DisplayScreen{0, {0, 0, 800, 600}}));
  auto settings = VhCVisualizationPPGSettings::Create();
  settings->put_FullscreenUseAll(0);
  // The order is not ascending, so the used list shows Display 2 before Display 0 only if the page
  // keeps the stored order.
  settings->put_FullscreenUseScreens("2,0");
  const std::vector<CLSID> pages = kt::ui::GetPropertyPageIds(settings->GetUnknown());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2], CLSID_FullscreenConfigPPG);

  // Set once the page is found and tested after the sheet has closed, so a driver that never ran
  // cannot pass unnoticed.
  bool found = false;
  // Queued before RunPropertyPages because that call returns only with the sheet's result; the
  // checks and the OK have to come from the driver while the sheet is open.
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
    ASSERT_NE(host, nullptr);
    auto* page = dynamic_cast<VhCFullscreenConfig*>(
        dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
    ASSERT_NE(page, nullptr);
    found = true;
    auto* used = page->Control<kt::ui::ListBox>(ids::ctl::kFullScreenUsed);
    EXPECT_EQ(Texts(page->Control<kt::ui::ListBox>(ids::ctl::kFullScreenAvailable)),
              (std::vector<std::string>{"Display 1", "Display 3"}));
    EXPECT_EQ(Texts(used), (std::vector<std::string>{"Display 2", "Display 0"}));
    EXPECT_FALSE(sheet.IsApplyEnabled());
    // Row 0 holds Display 2; moving it down puts it behind Display 0, so 2,0 becomes 0,2.
    used->SetCurSel(0);
    page->PressButton(ids::ctl::kFullScreenDown);  // Display 2 down: 0, 2
    EXPECT_TRUE(sheet.IsApplyEnabled());
    sheet.PressSheetButton(kt::ui::IDOK);
  });
  EXPECT_EQ(kt::ui::RunPropertyPages({settings->GetUnknown()}, {CLSID_FullscreenConfigPPG},
                                     "Options", false),
            kt::ui::IDOK);
  EXPECT_TRUE(found);
  std::string text;
  settings->get_FullscreenUseScreens(&text);
  EXPECT_EQ(text, "0,2");
  std::vector<int> list;
  // These functions take no settings object, so OK must have reached the shared full-screen values
  // as well.
  GetFullscreenScreenList(list);
  EXPECT_EQ(list, (std::vector<int>{0, 2}));
  EXPECT_FALSE(GetFullscreenUseAllScreens());
}

// The mouse sensitivity is the slider's position however it got there: a key, the wheel or a
// drag each enable Apply, and OK stores the position.
TEST_F(FullscreenPageTest, TheMouseSensitivityIsTheSlidersPositionHoweverItMoved) {
  StartHost();
  struct Case {
    const char* input;
    std::function<void(kt::ui::SliderCtrl&)> move;
    std::int32_t expected;
  };
  // Every case starts from position 5 and none expects 5, so a move without effect cannot pass:
  // Right gives 6, the step of -1 gives 4.
  const Case cases[] = {
      {"End",
       [](kt::ui::SliderCtrl& s) { kt::ui::SimulateKeyStroke(s.GetHandle(), kt::ui::VK_END); }, 10},
      {"Home",
       [](kt::ui::SliderCtrl& s) { kt::ui::SimulateKeyStroke(s.GetHandle(), kt::ui::VK_HOME); }, 1},
      {"Right",
       [](kt::ui::SliderCtrl& s) { kt::ui::SimulateKeyStroke(s.GetHandle(), kt::ui::VK_RIGHT); },
       6},
      {"a step", [](kt::ui::SliderCtrl& s) { s.UserStep(-1); }, 4},
      {"a drag", [](kt::ui::SliderCtrl& s) { s.UserDrag(8); }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A new object per case, set to 5 again, keeps the value stored by the previous case out of
    // this one.
    auto settings = VhCVisualizationPPGSettings::Create();
    settings->put_MouseSensitivity(5);
    bool found = false;
    responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
      auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
      auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
      ASSERT_NE(host, nullptr);
      auto* page = dynamic_cast<VhCVisualizationPPG*>(
          dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
      ASSERT_NE(page, nullptr);
      auto* slider = page->Control<kt::ui::SliderCtrl>(VhCVisualizationPPG::kSlider);
      ASSERT_NE(slider, nullptr);
      found = true;
      EXPECT_EQ(slider->GetPos(), 5);
      EXPECT_FALSE(sheet.IsApplyEnabled());
      c.move(*slider);
      EXPECT_EQ(slider->GetPos(), c.expected);
      EXPECT_TRUE(sheet.IsApplyEnabled());
      sheet.PressSheetButton(kt::ui::IDOK);
    });
    EXPECT_EQ(kt::ui::RunPropertyPages({settings->GetUnknown()}, {CLSID_VisualizationPPG},
                                       "Options", false),
              kt::ui::IDOK);
    EXPECT_TRUE(found);
    // No case expects 0, so a getter that wrote nothing would fail the comparison.
    std::int32_t value = 0;
    settings->get_MouseSensitivity(&value);
    EXPECT_EQ(value, c.expected);
  }
}

}  // namespace
}  // namespace scenorama::shell::testing
