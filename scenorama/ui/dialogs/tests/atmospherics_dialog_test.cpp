// The atmospherics dialog opened from its navigator item on the scene window.
#include "scenorama/ui/dialogs/atmospherics_dialog.h"

#include <array>

#include "dialogs_fixture.h"
#include "kt/base/text.h"
#include "kt/host/call_log.h"
#include "scenorama/ids.h"

namespace scenorama::ui::testing {
namespace {

constexpr std::uint32_t kApply = ids::ctl::kAtmosphericsApply;
constexpr std::uint32_t kTabs = ids::ctl::kAtmosphericsTabs;

// Drives the dialog as a user would: it is opened by a double click on the navigator item and then
// found by its type among the top-level windows.
class AtmosphericsDialogTest : public DialogsTest {
 protected:
  VhCAtmosphericsConfigDlg& Open() {
    // A test that has opened the window itself, to choose a preset first, keeps that window.
    if (frame_ == nullptr) OpenWindow();
    Atmospherics().GetAtmosphericsItem().GetNavigatorItem()->OnDoubleClick();
    VhCAtmosphericsConfigDlg* dialog = FindOpenDialog<VhCAtmosphericsConfigDlg>();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
  // Pages are looked up by template key and not by tab, so a test can type into a page that is not
  // selected. The dialog owns the page, so the reference must not be used once the dialog is gone.
  kt::ui::Dialog& Lights(VhCAtmosphericsConfigDlg& d) {
    return *Page(d, ids::dlg::kAtmosphericsLightsPage);
  }
  kt::ui::Dialog& Fog(VhCAtmosphericsConfigDlg& d) {
    return *Page(d, ids::dlg::kAtmosphericsFogPage);
  }
};

// Starts from preset 2 with the sun off, so that each effect of opening can be seen: the mode goes
// to 0, the sun comes on, and 2 is remembered as the preset to return to.
TEST_F(AtmosphericsDialogTest, OpensInCustomWithThreePagesAndTheSunOn) {
  OpenWindow();
  Atmospherics().SelectPreset(2);
  Atmospherics().ChangeSunLightEnabled(false);
  Atmospherics().GetAtmosphericsItem().GetNavigatorItem()->OnDoubleClick();
  VhCAtmosphericsConfigDlg* d = FindOpenDialog<VhCAtmosphericsConfigDlg>();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsWindowVisible());
  EXPECT_EQ(d->GetSavedPreset(), 2);
  EXPECT_EQ(Atmospherics().GetMode(), 0);
  EXPECT_TRUE(Atmospherics().IsSunLightEnabled());
  auto* tabs = d->Control<kt::ui::TabCtrl>(kTabs);
  ASSERT_EQ(tabs->GetItemCount(), 3);
  EXPECT_EQ(tabs->GetItemText(0), "&Presets");
  EXPECT_EQ(tabs->GetItemText(1), "&Lights");
  EXPECT_EQ(tabs->GetItemText(2), "&Fog/Visibility");
  EXPECT_EQ(d->GetVisiblePage(), Page(*d, ids::dlg::kAtmosphericsPresetsPage));
  // The help button and the help key show the dialog's topic.
  kt::host::ScopedHostCallRecording recording;
  d->PressButton(ids::ctl::kAtmosphericsHelp);
  Lights(*d).SendMessage(kt::ui::WM_HELP);
  std::vector<std::string> help;
  // Other host calls may be in the log as well; rfind with position 0 is a prefix test that keeps
  // just the help calls.
  for (const std::string& call : kt::host::HostCallLog::Instance().Take()) {
    if (call.rfind("Kernel.DisplayHelp", 0) == 0) help.push_back(call);
  }
  // The help message was sent to the Lights page, yet both calls must carry the handle of the
  // dialog.
  const std::string expected = "Kernel.DisplayHelp 6541 " + std::to_string(d->GetHandle());
  EXPECT_EQ(help, (std::vector<std::string>{expected, expected})) << "topic and dialog window";
}

TEST_F(AtmosphericsDialogTest, FogOffDisablesWellAndListUntilSwitchedOn) {
  VhCAtmosphericsConfigDlg& d = Open();
  Atmospherics().ChangeFogEnabled(false);
  Atmospherics().ChangeFogRange(1234.0f);
  // The fog was changed behind the dialog's back, so the page must be refreshed before its
  // controls show the new state.
  d.GetFogPage()->Refresh();
  ASSERT_TRUE(d.Control<kt::ui::TabCtrl>(kTabs)->UserSelect(2));
  kt::ui::Dialog& fog = Fog(d);
  EXPECT_FALSE(fog.GetDlgItem(ids::ctl::kFogColour)->IsWindowEnabled());
  EXPECT_FALSE(fog.GetDlgItem(ids::ctl::kFogMode)->IsWindowEnabled());
  ASSERT_TRUE(fog.Control<kt::ui::Button>(ids::ctl::kFogCheck)->Click());
  EXPECT_TRUE(Atmospherics().IsFogEnabled());
  EXPECT_TRUE(fog.GetDlgItem(ids::ctl::kFogColour)->IsWindowEnabled());
  EXPECT_TRUE(fog.GetDlgItem(ids::ctl::kFogMode)->IsWindowEnabled());
  // Switching the fog on must leave the range alone, both in the edit and in the scene.
  EXPECT_EQ(fog.GetDlgItemText(ids::ctl::kFogRange), "1234");
  EXPECT_FLOAT_EQ(Atmospherics().GetFogRange(), 1234.0f);
  // A colour of the well: the fog and the views' clear colour (0x00BBGGRR words of 1066).
  auto* well = fog.Control<kt::ui::VHCColorWell>(ids::ctl::kFogColour);
  ASSERT_EQ(well->UserChoosePaletteEntry(2), 0);
  // Starting at 1 shows that the zeros expected below were written by the call and not left over.
  std::uint8_t r = 1, g = 1, b = 1;
  Atmospherics().GetFogColor(r, g, b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 0, 0}));
  EXPECT_FLOAT_EQ(View(1)->GetClearColor().r(), 0.0f);
  // A record for a control that is not the well changes nothing.
  kt::ui::ColorWellRecord record{0, ids::ctl::kSunColour, 0, kt::ui::Rgb(255, 0, 0)};
  EXPECT_EQ(fog.SendMessage(kt::ui::kColorWellNotifyMessage, ids::ctl::kSunColour,
                            reinterpret_cast<kt::ui::LParam>(&record)),
            -1);
  Atmospherics().GetFogColor(r, g, b);
  // The record carried pure red, so r would be 255 if the page had taken it for the fog.
  EXPECT_EQ(r, 0);
}

TEST_F(AtmosphericsDialogTest, AnOutOfRangeFogRangeBlocksApplyAndTabChanges) {
  VhCAtmosphericsConfigDlg& d = Open();
  auto* tabs = d.Control<kt::ui::TabCtrl>(kTabs);
  ASSERT_TRUE(tabs->UserSelect(2));
  const float before = Atmospherics().GetFogRange();
  // One text below the range, one above it and one that is not a number.
  for (const char* text : {"0", "80001", "far"}) {
    SCOPED_TRACE(text);
    // Cleared in each round, so that the box found further down belongs to this text.
    responder_.message_boxes.clear();
    ASSERT_TRUE(Type(Fog(d), ids::ctl::kFogRange, text));
    EXPECT_FLOAT_EQ(Atmospherics().GetFogRange(), before) << "an invalid range is not applied";
    // Works as a probe: if Apply went through in spite of the bad range, the snapshot would hold
    // 33 and Close would leave it in place, which the last check of the test would catch.
    Atmospherics().ChangeSunAzimuth(33.0f);  // a live change that Apply would snapshot
    // The result tells only that the button was pressed; the message box is what shows that Apply
    // was refused.
    EXPECT_TRUE(d.PressButton(kApply));
    EXPECT_FALSE(responder_.message_boxes.empty()) << "the edit reports its error";
    EXPECT_FALSE(tabs->UserSelect(0));
    // The tab control and the visible page are checked separately, because a refused change must
    // leave both on the fog page.
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(d.GetVisiblePage(), &Fog(d));
  }
  // Close restores the snapshot of the opening: nothing was applied.
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_NE(Atmospherics().GetSunAzimuth(), 33.0f);
}

// The list has no entry for mode 0, so an entry's mode is its index plus one: entry 0 sets mode 1
// and entry 1 sets mode 2.
TEST_F(AtmosphericsDialogTest, TheModeListFollowsTheFogMode) {
  VhCAtmosphericsConfigDlg& d = Open();
  Atmospherics().ChangeFogEnabled(true);
  Atmospherics().ChangeFogMode(0);
  d.GetFogPage()->Refresh();
  ASSERT_TRUE(d.Control<kt::ui::TabCtrl>(kTabs)->UserSelect(2));
  auto* modes = Fog(d).Control<kt::ui::ComboBox>(ids::ctl::kFogMode);
  EXPECT_EQ(modes->GetCurSel(), -1) << "linear selects nothing";
  ASSERT_EQ(modes->GetCount(), 2);
  EXPECT_EQ(modes->GetLBText(0), "exponential");
  ASSERT_TRUE(modes->UserSelect(1));
  EXPECT_EQ(Atmospherics().GetFogMode(), 2);
  ASSERT_TRUE(modes->UserSelect(0));
  EXPECT_EQ(Atmospherics().GetFogMode(), 1);
}

TEST_F(AtmosphericsDialogTest, CloseRestoresThePresetOfTheOpening) {
  OpenWindow();
  Atmospherics().SelectPreset(4);
  std::int32_t r0 = 0, g0 = 0, b0 = 0;
  // Kept as the reference for the end of the test, since the colour picked in the dialog reaches
  // the scene at once.
  Atmospherics().GetSunLightColor(r0, g0, b0);
  VhCAtmosphericsConfigDlg& d = Open();
  ASSERT_TRUE(d.Control<kt::ui::TabCtrl>(kTabs)->UserSelect(1));
  auto* well = Lights(d).Control<kt::ui::VHCColorWell>(ids::ctl::kSunColour);
  ASSERT_EQ(well->UserChoosePaletteEntry(3), 0);
  std::int32_t r = 0, g = 0, b = 0;
  Atmospherics().GetSunLightColor(r, g, b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 240, 140}));
  EXPECT_TRUE(d.PressButton(kt::ui::IDCANCEL));
  EXPECT_EQ(FindOpenDialog<VhCAtmosphericsConfigDlg>(), nullptr);
  EXPECT_FALSE(scenorama::scene::IsAtmosphericsDialogOpen());
  // Opening had switched the mode to 0, so getting 4 back shows that Close restores the choice of
  // preset as well as the colour.
  EXPECT_EQ(Atmospherics().GetMode(), 4);
  Atmospherics().GetSunLightColor(r, g, b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{r0, g0, b0}));
}

TEST_F(AtmosphericsDialogTest, ApplyStoresIntoCustomAndOkReturnsToThePreset) {
  OpenWindow();
  Atmospherics().SelectPreset(1);
  VhCAtmosphericsConfigDlg& d = Open();
  ASSERT_TRUE(Type(Lights(d), ids::ctl::kSunElevation, "12"));
  EXPECT_FLOAT_EQ(Atmospherics().GetSunElevation(), 12.0f);
  EXPECT_TRUE(d.PressButton(kApply));
  // Preset 0 is the custom one. The typed 12 reaches the running scene first and is stored in the
  // preset only by Apply.
  EXPECT_FLOAT_EQ(Atmospherics().GetPreset(0)->sunElevation, 12.0f);
  d.SendMessage(kt::ui::WM_COMMAND, kt::ui::IDOK);
  EXPECT_EQ(FindOpenDialog<VhCAtmosphericsConfigDlg>(), nullptr);
  // OK leaves the custom mode for the preset chosen before opening, so the mode is 1 again
  // although the 12 was stored in preset 0.
  EXPECT_EQ(Atmospherics().GetMode(), 1);
}

TEST_F(AtmosphericsDialogTest, SunnyRefreshesTheOtherPages) {
  VhCAtmosphericsConfigDlg& d = Open();
  // Gives the edit a value of its own first, so that the refresh has something to replace.
  ASSERT_TRUE(Type(Lights(d), ids::ctl::kSunElevation, "5"));
  ASSERT_TRUE(Page(d, ids::dlg::kAtmosphericsPresetsPage)->PressButton(ids::ctl::kPresetSunny));
  EXPECT_EQ(Atmospherics().GetMode(), 1);
  const VhCAtmosphericsPropertiesDataObject& sunny = *Atmospherics().GetPreset(1);
  // Neither the lights page nor the fog page has been selected in this test, so the refresh has to
  // reach pages that are not showing.
  EXPECT_EQ(Lights(d).GetDlgItemText(ids::ctl::kSunElevation),
            kt::Format("%.0f", sunny.sunElevation));
  // The slider counts in hundredths of the intensity, cut to a whole number: 0.5 stands at 50.
  EXPECT_EQ(Lights(d).Control<kt::ui::SliderCtrl>(ids::ctl::kSunLight)->GetPos(),
            static_cast<int>(Atmospherics().GetSunLightIntensity() * 100.0f));
  EXPECT_EQ(Fog(d).IsDlgButtonChecked(ids::ctl::kFogCheck), Atmospherics().IsFogEnabled() ? 1 : 0);
  EXPECT_EQ(Fog(d).GetDlgItemText(ids::ctl::kFogRange),
            kt::Format("%.0f", Atmospherics().GetFogRange()));
}

// Every move of a slider sets its intensity, whatever the user moved it with: the thumb dragged
// with the mouse, the arrow keys, a click beside the thumb, the wheel. (Taking only the thumb's
// drag left a slider moved by the keys showing an intensity the light did not have.)
TEST_F(AtmosphericsDialogTest, EveryMoveOfASliderSetsItsIntensity) {
  VhCAtmosphericsConfigDlg& d = Open();
  auto* sun = Lights(d).Control<kt::ui::SliderCtrl>(ids::ctl::kSunLight);
  auto* head = Lights(d).Control<kt::ui::SliderCtrl>(ids::ctl::kHeadLight);
  // The thumb pressed and dragged to the position 40, then let go.
  const kt::ui::Rect thumb = sun->GetThumbRect();
  // Pressed at the centre of the thumb, because a press beside it would move the slider by a page
  // instead of starting a drag.
  kt::ui::SimulateMouse(sun->GetHandle(), kt::ui::WM_LBUTTONDOWN, thumb.Center(),
                        kt::ui::MK_LBUTTON);
  // Walks right one pixel at a time to the first x that the slider maps to 40 or more, stopping at
  // the client edge if there is none.
  int x = 0;
  while (x < sun->GetClientRect().right && sun->PositionAt({x, thumb.Center().y}) < 40) ++x;
  kt::ui::SimulateMouse(sun->GetHandle(), kt::ui::WM_MOUSEMOVE, {x, thumb.Center().y},
                        kt::ui::MK_LBUTTON);
  EXPECT_TRUE(sun->IsThumbDragged());
  kt::ui::SimulateMouse(sun->GetHandle(), kt::ui::WM_LBUTTONUP, {x, thumb.Center().y});
  EXPECT_FALSE(sun->IsThumbDragged());
  // Letting go must not move the thumb again; the position and the intensity stay where the drag
  // left them.
  EXPECT_EQ(sun->GetPos(), 40);
  EXPECT_FLOAT_EQ(Atmospherics().GetSunLightIntensity(), 0.40f);
  // The Right key: one step.
  kt::ui::SimulateKeyStroke(sun->GetHandle(), kt::ui::VK_RIGHT);
  // Continues from the drag: 40 plus one step is 41, hence an intensity of 0.41.
  EXPECT_EQ(sun->GetPos(), 41);
  EXPECT_FLOAT_EQ(Atmospherics().GetSunLightIntensity(), 0.41f) << "a key";
  // A click left of the head light's thumb: a page (a fifth of the range) down.
  head->SetPos(50);
  // Read after SetPos, since the thumb's rectangle moves with the position.
  const kt::ui::Rect head_thumb = head->GetThumbRect();
  kt::ui::SimulateMouse(head->GetHandle(), kt::ui::WM_LBUTTONDOWN,
                        {head_thumb.left - 30, head_thumb.Center().y}, kt::ui::MK_LBUTTON);
  kt::ui::SimulateMouse(head->GetHandle(), kt::ui::WM_LBUTTONUP,
                        {head_thumb.left - 30, head_thumb.Center().y});
  // A fifth of the range of 100 is 20, so one page down from 50 gives 30.
  EXPECT_EQ(head->GetPos(), 30);
  EXPECT_FLOAT_EQ(Atmospherics().GetHeadLightIntensity(), 0.30f) << "a click beside the thumb";
}

}  // namespace
}  // namespace scenorama::ui::testing
