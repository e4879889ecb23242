// The full-screen configuration page on its dialog template (from the resource library).
#include "scenorama/render/fullscreen_config.h"

#include <gtest/gtest.h>

#include <functional>

#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/res/chain.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "test_support.h"

namespace {

using kt::ui::ListBox;

TEST(ScreenListTextTest, ParseAndFormat) {
  EXPECT_EQ(kt::render::ParseScreenList("1,,3,"), (std::vector<int>{1, 3}));
  EXPECT_EQ(kt::render::ParseScreenList(""), std::vector<int>{});
  EXPECT_EQ(kt::render::ParseScreenList("2,0"), (std::vector<int>{2, 0}));
  EXPECT_EQ(kt::render::FormatScreenList({2, 0}), "2,0");
  EXPECT_EQ(kt::render::FormatScreenList({}), "");
}

class SettingsStub : public kt::render::FullscreenSettingsObject {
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
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    std::string error;
    ASSERT_TRUE(kt::render::testing::UseComponentResources(&error)) << error;
    kt::render::SetDisplayScreensForTesting(
        std::vector<kt::render::DisplayScreen>(4, kt::render::DisplayScreen{0, {0, 0, 800, 600}}));
  }
  void TearDown() override {
    kt::render::SetDisplayScreensForTesting(std::nullopt);
    kt::render::GetFullscreenState() = kt::render::FullscreenState{};
    kt::ui::SetResourceSource({});
  }
  void Run(const std::string& stored, const std::function<void(VhCFullscreenConfig&)>& driver) {
    settings_.screens = stored;
    page_.LoadFrom(settings_);
    kt::ui::PropertySheet sheet("Settings");
    sheet.AddPage(&page_);
    responder_.QueueDialogDriver(0, [&](kt::ui::Dialog&) {
      driver(page_);
      if (!sheet.IsEnded()) sheet.PressSheetButton(kt::ui::IDCANCEL);
    });
    sheet.DoModal();
  }
  static std::vector<std::string> Texts(ListBox* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->GetCount(); ++i) texts.push_back(list->GetText(i));
    return texts;
  }

  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
  kt::ui::ScriptedResponder responder_;
  kt::ui::ScopedResponder scoped_responder_{responder_};
  SettingsStub settings_;
  VhCFullscreenConfig page_;
};

TEST_F(FullscreenPageTest, ListsFromTheStoredChoiceAndSavedAsText) {
  Run("2,0", [&](VhCFullscreenConfig& page) {
    EXPECT_EQ(Texts(page.Control<ListBox>(6730)), (std::vector<std::string>{"Display 1", "Display 3"}));
    EXPECT_EQ(Texts(page.Control<ListBox>(6728)), (std::vector<std::string>{"Display 2", "Display 0"}));
    EXPECT_FALSE(page.GetDlgItem(6742)->IsWindowEnabled());  // no scene: no test
  });
  page_.SaveTo(settings_);
  EXPECT_EQ(settings_.screens, "2,0");
  std::vector<int> list;
  GetFullscreenScreenList(list);
  EXPECT_EQ(list, (std::vector<int>{2, 0}));
  EXPECT_FALSE(GetFullscreenUseAllScreens());
}

TEST_F(FullscreenPageTest, AddRemoveAndMove) {
  Run("0,1", [&](VhCFullscreenConfig& page) {
    auto* available = page.Control<ListBox>(6730);
    auto* used = page.Control<ListBox>(6728);
    // Removing Display 1 puts it before Display 2.
    used->SetCurSel(1);
    page.PressButton(6741);
    EXPECT_EQ(Texts(available), (std::vector<std::string>{"Display 1", "Display 2", "Display 3"}));
    EXPECT_EQ(page.m_usedScreens, std::vector<int>{0});
    // The last screen cannot be removed.
    responder_.QueueMessageBoxAnswer(kt::ui::IDOK);
    page.PressButton(6741);
    ASSERT_EQ(responder_.message_boxes.size(), 1u);
    EXPECT_EQ(responder_.message_boxes[0].text,
              "You must at least add one display for fullscreen mode.");
    // Two adjacent entries move together.
    available->SetSel(1);
    available->SetSel(2);
    page.PressButton(6740);
    EXPECT_EQ(Texts(used), (std::vector<std::string>{"Display 0", "Display 2", "Display 3"}));
    EXPECT_EQ(Texts(available), std::vector<std::string>{"Display 1"});
    // Up on the top entry moves it to the bottom.
    used->SetCurSel(0);
    page.PressButton(6738);
    EXPECT_EQ(page.m_usedScreens, (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(used->GetCurSel(), 2);
    page.PressButton(6739);  // and down from the bottom back to the top
    EXPECT_EQ(page.m_usedScreens, (std::vector<int>{0, 2, 3}));
    // "Use all" disables the lists.
    page.PressButton(6727);
    EXPECT_TRUE(page.m_useAll);
    EXPECT_FALSE(used->IsWindowEnabled());
  });
  settings_.screens = "1,,3,";
  page_.LoadFrom(settings_);
  EXPECT_EQ(page_.m_usedScreens, (std::vector<int>{1, 3}));
}

}  // namespace
