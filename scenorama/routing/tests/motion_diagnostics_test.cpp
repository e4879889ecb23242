// The Motion Diagnostics in its pane: a body's pose as numbers, the angle conventions and units,
// the stream choice and what clears the fields.
#include <algorithm>

#include "data_windows_fixture.h"
#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "kt/host/host.h"
#include "kt/ui/controls.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing::data_windows {
namespace {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using DiagnosticDialog = VhCSimulationDataDiagnosticDialog;

// A frame of two poses: body 0 turned 90 degrees about z at (1, 2, 3), body 1 unturned at
// (4, 5, 6).
std::unique_ptr<VhCSimulationDataFrame> TurnedFrame() {
  auto frame = std::make_unique<VhCSimulationDataFrame>();
  const float turned[4][4] = {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
  const float plain[4][4] = {{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}, {0, 0, 0, 1}};
  VhCSimulationData a;
  a.SetMatrix4x4(turned);
  VhCSimulationData b;
  b.SetMatrix4x4(plain);
  frame->AddTail(a);
  frame->AddTail(b);
  return frame;
}

class MotionDiagnosticsTest : public DataWindowsTest {
 protected:
  void SetUp() override {
    DataWindowsTest::SetUp();
    point_ = AddPoint("Alpha");
    ASSERT_TRUE(Controller().ActivateDataPoint("Alpha"));
  }
  kt::ui::ComboBox& Streams() { return Diagnostics().GetStreamList(); }
  void Choose(int row) { ASSERT_TRUE(Streams().UserSelect(row)); }
  void Show(VhCSimulationDataFrame* frame) { Router().NotifyNewFrame("Alpha", frame, 1, nullptr); }
  std::vector<std::string> Column(kt::ui::ListCtrl& list, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, column));
    return out;
  }
  std::vector<std::string> Angles() {
    return {Diagnostics().GetDlgItemText(DiagnosticDialog::kPhi),
            Diagnostics().GetDlgItemText(DiagnosticDialog::kTheta),
            Diagnostics().GetDlgItemText(DiagnosticDialog::kPsi)};
  }
  void Click(std::uint32_t id) { ASSERT_TRUE(Diagnostics().Control<kt::ui::Button>(id)->Click()); }
  FakePoint* point_ = nullptr;
};

TEST_F(MotionDiagnosticsTest, ShowsTheChosenBodysPose) {
  EXPECT_EQ(Diagnostics().GetDlgItemText(DiagnosticDialog::kSourceText), "Alpha : Fake : stream");
  ASSERT_EQ(Streams().GetCount(), 3);
  EXPECT_EQ(Streams().GetLBText(0), "Not connected");
  EXPECT_EQ(Streams().GetLBText(1), "Vehicle");
  Choose(1);
  auto frame = TurnedFrame();
  Show(frame.get());
  EXPECT_EQ(Column(Diagnostics().GetTranslationList(), 0),
            (std::vector<std::string>{"1.0000", "2.0000", "3.0000"}));
  EXPECT_EQ(Column(Diagnostics().GetRotationList(), 0),
            (std::vector<std::string>{"0.0000", "1.0000", "0.0000"}));
  EXPECT_EQ(Column(Diagnostics().GetRotationList(), 1),
            (std::vector<std::string>{"-1.0000", "0.0000", "0.0000"}));
  EXPECT_EQ(Column(Diagnostics().GetRotationList(), 2),
            (std::vector<std::string>{"0.0000", "0.0000", "1.0000"}));
  // Euler in degrees (the initial choice).
  EXPECT_EQ(Angles(), (std::vector<std::string>{"0.00", "0.00", "90.00"}));
  // Roll, pitch, yaw: no negative zero.
  Click(DiagnosticDialog::kRollPitchYaw);
  Show(frame.get());
  EXPECT_EQ(Angles(), (std::vector<std::string>{"90.00", "0.00", "0.00"}));
  // Radians take effect with the next frame.
  Click(DiagnosticDialog::kRadians);
  EXPECT_EQ(Angles(), (std::vector<std::string>{"90.00", "0.00", "0.00"}));
  Show(frame.get());
  EXPECT_EQ(Angles(), (std::vector<std::string>{"1.5708", "0.0000", "0.0000"}));
}

TEST_F(MotionDiagnosticsTest, ChoosingAnotherStreamClearsChoosingTheSameKeeps) {
  Choose(1);
  auto frame = TurnedFrame();
  Show(frame.get());
  ASSERT_EQ(Angles()[2], "90.00");
  Choose(1);
  EXPECT_EQ(Angles()[2], "90.00");
  EXPECT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 3);
  Choose(2);
  EXPECT_EQ(Angles(), (std::vector<std::string>{"0.0", "0.0", "0.0"}));
  EXPECT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 0);
  Show(frame.get());
  EXPECT_EQ(Column(Diagnostics().GetTranslationList(), 0),
            (std::vector<std::string>{"4.0000", "5.0000", "6.0000"}));
  // "Not connected": frames change nothing.
  Choose(0);
  Show(frame.get());
  EXPECT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 0);
}

TEST_F(MotionDiagnosticsTest, OnlyPosesAreShownAnythingElseClears) {
  Choose(2);
  auto frame = TurnedFrame();
  Show(frame.get());
  ASSERT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 3);
  // The row's sample is an instrument value.
  VhCSimulationDataFrame instruments;
  VhCSimulationData pose;
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  pose.SetMatrix4x4(identity);
  instruments.AddTail(pose);
  VhCSimulationData value;
  SimulationDataPoints::VhTInstrumentVariant variant{};
  value.setInstrumentValue(variant);
  instruments.AddTail(value);
  Show(&instruments);
  EXPECT_EQ(Angles(), (std::vector<std::string>{"0.0", "0.0", "0.0"}));
  EXPECT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 0);
  // The list is older than the frame: no sample at the row.
  Show(frame.get());
  VhCSimulationDataFrame short_frame;
  short_frame.AddTail(pose);
  Show(&short_frame);
  EXPECT_EQ(Angles(), (std::vector<std::string>{"0.0", "0.0", "0.0"}));
  EXPECT_EQ(Diagnostics().GetRotationList().GetItemCount(), 0);
}

TEST_F(MotionDiagnosticsTest, AStreamThatVanishedLeavesNotConnected) {
  Choose(2);
  ASSERT_EQ(Streams().GetLBText(2), "Wheel");
  point_->bodies = "Vehicle";
  Diagnostics().SendMessage(kt::ui::WM_COMMAND,
                            kt::ui::MakeWParam(DiagnosticDialog::kStreamList, kt::ui::CBN_DROPDOWN),
                            static_cast<kt::ui::LParam>(Streams().GetHandle()));
  EXPECT_EQ(Streams().GetCount(), 2);
  EXPECT_EQ(Streams().GetCurSel(), 0);
  // A stream that is still there stays chosen.
  Choose(1);
  Diagnostics().RefreshSources();
  EXPECT_EQ(Streams().GetCurSel(), 1);
  // No data point: "<None>".
  Controller().DeactivateDataPoint("Alpha");
  EXPECT_EQ(Diagnostics().GetDlgItemText(DiagnosticDialog::kSourceText), "<None>");
  EXPECT_EQ(Streams().GetCount(), 1);
}

TEST_F(MotionDiagnosticsTest, AHiddenPaneIgnoresFramesAndEscapeDoesNotCloseIt) {
  Choose(1);
  SetPaneVisible(ids::str::kMotionDiagnosticsPane, false);
  auto frame = TurnedFrame();
  Show(frame.get());
  EXPECT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 0);
  // The host hides a hidden pane's window; Escape reaches the pane once it is shown again.
  SetPaneVisible(ids::str::kMotionDiagnosticsPane, true);
  ASSERT_TRUE(Diagnostics().GetStyle() & kt::ui::WS_VISIBLE);
  kt::ui::PostMessage(Streams().GetHandle(), kt::ui::WM_KEYDOWN, kt::ui::VK_ESCAPE, 0);
  kt::ui::PumpMessages();
  EXPECT_TRUE(Diagnostics().IsWindow());
  EXPECT_TRUE(Diagnostics().GetStyle() & kt::ui::WS_VISIBLE);
  TakeHostCalls();
  kt::ui::HelpInfo info;
  Diagnostics().SendMessage(kt::ui::WM_HELP, 0, reinterpret_cast<kt::ui::LParam>(&info));
  const std::vector<std::string> calls = TakeHostCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "Kernel.DisplayHelp 6206 " + std::to_string(Diagnostics().GetHandle())),
            calls.end());
}

// Frames the stream lost on the way ("simulationDataLoss", set by the data source) show in the
// window while they grow, also when no stream is chosen, and once more when the run stops (the
// losses at a stream's end are counted then).
TEST_F(MotionDiagnosticsTest, LostFramesShowWhileTheyGrowAndWhenTheRunStops) {
  auto& variables = kt::host::ApplicationVariables::Instance();
  variables.Set("simulationDataLoss", "");
  const auto shown = [&] { return Diagnostics().GetDlgItemText(DiagnosticDialog::kLostFrames); };
  auto frame = TurnedFrame();
  Show(frame.get());
  EXPECT_EQ(shown(), "None");
  variables.Set("simulationDataLoss", "48 frames lost since 12:03:05");
  Show(frame.get());
  EXPECT_EQ(shown(), "48 frames lost since 12:03:05");
  EXPECT_EQ(Diagnostics().GetLostFramesText(), "48 frames lost since 12:03:05");
  variables.Set("simulationDataLoss", "52 frames lost since 12:03:05");
  Router().NotifyRunState(1);
  EXPECT_EQ(shown(), "52 frames lost since 12:03:05");
  // A hidden pane shows nothing new.
  SetPaneVisible(ids::str::kMotionDiagnosticsPane, false);
  variables.Set("simulationDataLoss", "60 frames lost since 12:03:05");
  Show(frame.get());
  EXPECT_EQ(Diagnostics().GetLostFramesText(), "52 frames lost since 12:03:05");
  SetPaneVisible(ids::str::kMotionDiagnosticsPane, true);
  // A new stream clears the variable.
  variables.Set("simulationDataLoss", "");
  Show(frame.get());
  EXPECT_EQ(shown(), "None");
}

TEST(NegativeZero, IsPrintedWithoutItsSign) {
  EXPECT_EQ(FormatWithoutNegativeZero("%.2f", -0.0), "0.00");
  EXPECT_EQ(FormatWithoutNegativeZero("%.2f", -0.001), "0.00");
  EXPECT_EQ(FormatWithoutNegativeZero("%.2f", -0.01), "-0.01");
  EXPECT_EQ(FormatWithoutNegativeZero("%.4f", -12.5), "-12.5000");
}

}  // namespace
}  // namespace scenorama::routing::testing::data_windows
