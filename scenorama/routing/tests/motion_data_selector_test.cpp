// The data stream selector in its pane: its rows, the drag of a body row (threshold, buttons,
// signal rows), its popup menu and help; and the windows in the application's panes.
#include <algorithm>
#include <map>

#include "data_windows_fixture.h"
#include "kt/kernel/host_frame.h"
#include "kt/ui/clipboard.h"
#include "scenorama/ids.h"
#include "scenorama/routing/motion_data_payload.h"
#include "scenorama/shell/app.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing::data_windows {
namespace {

class MotionDataSelectorTest : public DataWindowsTest {
 protected:
  // The responder set by RecordDrags captures this fixture, so it is taken out before the base
  // class tears down and the fixture is destroyed.
  void TearDown() override {
    kt::ui::SetDropResponder({});
    DataWindowsTest::TearDown();
  }
  // Joins the three columns and the image index with bars, so one string comparison covers a whole
  // row: "Speed|Signal data|m/s|0" has image 0.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    VhCMotionDataSelector& list = Selector();
    for (int r = 0; r < list.GetItemCount(); ++r) {
      rows.push_back(list.GetItemText(r, 0) + "|" + list.GetItemText(r, 1) + "|" +
                     list.GetItemText(r, 2) + "|" + std::to_string(list.GetItemImage(r)));
    }
    return rows;
  }
  // Records every drag the selector starts (nobody drops).
  void RecordDrags() {
    // Returning nullopt declines the drop, so the drag ends without a target while its data has
    // already been recorded.
    kt::ui::SetDropResponder(
        [this](const kt::ui::DataObject& data) -> std::optional<kt::ui::DropChoice> {
          // A drag without this format, or with bytes that do not decode, is still recorded, as an
          // empty entry. The count of drags and the validity of their payloads can therefore be
          // checked apart.
          auto bytes = data.Get(GetSimulationDataInfoClipboardFormat());
          dragged.push_back(bytes ? scenorama::routing::DecodeStreamPayload(*bytes)
                                  : std::optional<scenorama::routing::StreamPayload>());
          return std::nullopt;
        });
  }
  // Pumps the queue after the simulated event, so what it posted is handled before the caller
  // looks at the results.
  void Mouse(kt::ui::MsgId message, kt::ui::Point point, std::uint32_t keys) {
    kt::ui::SimulateMouse(Selector().GetHandle(), message, point, keys);
    kt::ui::PumpMessages();
  }
  // One entry per drag since the last clear; an empty optional marks a drag whose stream payload
  // could not be read.
  std::vector<std::optional<scenorama::routing::StreamPayload>> dragged;
};

TEST_F(MotionDataSelectorTest, ListsTheActivePointsStreams) {
  VhCMotionDataSelector& list = Selector();
  EXPECT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetColumnHeading(0), "Data Stream");
  EXPECT_EQ(list.GetColumnHeading(1), "Type");
  EXPECT_EQ(list.GetColumnHeading(2), "Unit");
  EXPECT_EQ(list.GetColumnWidth(0), 180);
  EXPECT_EQ(list.GetColumnWidth(1), 150);
  ASSERT_NE(list.GetImageList(kt::ui::LVSIL_SMALL), nullptr);
  EXPECT_EQ(list.GetImageList(kt::ui::LVSIL_SMALL)->GetImageCount(), 3);
  EXPECT_TRUE(list.GetStyle() & kt::ui::LVS_REPORT);
  EXPECT_TRUE(list.GetStyle() & kt::ui::LVS_SINGLESEL);
  // No data point is active yet, so the list holds a single placeholder row with image 1.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"No motion data available.|||1"}));
  FakePoint* point = AddPoint("Alpha");
  point->instruments = {"Speed", "Force", "Orphan"};
  point->units = {"m/s", "N"};
  ASSERT_TRUE(Controller().ActivateDataPoint("Alpha"));
  // The head row has changed to "Disconnect" with image 2, followed by bodies and then signals.
  // Three instruments meet two units here: "Orphan" has no unit and gets no row.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Disconnect|||2", "Vehicle|Motion data|-|0",
                                              "Wheel|Motion data|-|0", "Speed|Signal data|m/s|0",
                                              "Force|Signal data|N|0"}));
  // The popup's Refresh reads the names again.
  point->bodies = "Crane";
  // The choice is queued before the message goes out, because the popup asks for its answer while
  // that message is being handled.
  responder_.QueuePopupChoice(VhCMotionDataSelector::kRefreshCommand);
  kt::ui::SendMessage(list.GetHandle(), kt::ui::WM_CONTEXTMENU, list.GetHandle(),
                      kt::ui::MakeLParam(5, 5));
  kt::ui::PumpMessages();
  // Row 0 is the head row, so the first body is at row 1.
  EXPECT_EQ(Rows().at(1), "Crane|Motion data|-|0");
  // Help without a context is the selector's topic, with one it is not handled here.
  TakeHostCalls();
  // A result of 1 means handled and 0 leaves the request to others. The count of one below shows
  // that the second request did not open the topic as well.
  EXPECT_EQ(list.SendMessage(kt::ui::WM_COMMANDHELP, 0, 0), 1);
  EXPECT_EQ(list.SendMessage(kt::ui::WM_COMMANDHELP, 0, 77), 0);
  const std::vector<std::string> calls = TakeHostCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Kernel.DisplayHelp 6750 0"), 1);
  // No data point: the head row only.
  Controller().DeactivateDataPoint("Alpha");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"No motion data available.|||1"}));
}

// The moves run in sequence on one list: the selected row decides what is dragged, and the press
// point decides when.
TEST_F(MotionDataSelectorTest, ADragStartsBeyondOnePixelWithEitherButton) {
  FakePoint* point = AddPoint("Alpha");
  point->instruments = {"Speed"};
  point->units = {"m/s"};
  ASSERT_TRUE(Controller().ActivateDataPoint("Alpha"));
  RecordDrags();
  VhCMotionDataSelector& list = Selector();
  // The head row comes first, so a body's stream index is its row less one: row 2 is stream 1.
  ASSERT_TRUE(list.UserSelect(2));  // "Wheel", stream 1
  // Without a button nothing is dragged.
  Mouse(kt::ui::WM_MOUSEMOVE, {20, 20}, 0);
  EXPECT_TRUE(dragged.empty());
  // The press on the chosen row (a press on the header or the scroll bar drags nothing).
  int y = 0;
  while (y < list.GetClientRect().bottom && list.HitTest({10, y}) != 2) ++y;
  // The scan also stops at the bottom of the client area, so this tells a row that was found from
  // a scan that ran out.
  ASSERT_EQ(list.HitTest({10, y}), 2);
  // Sets the point from which the moves in the table are measured.
  Mouse(kt::ui::WM_LBUTTONDOWN, {10, y}, kt::ui::MK_LBUTTON);
  // One pixel in both directions at once is still no drag, while two pixels along a single axis
  // are enough, upwards too.
  const struct {
    const char* what;
    kt::ui::Point at;
    std::uint32_t keys;
    bool drags;
  } rows[] = {
      {"one pixel", {11, y + 1}, kt::ui::MK_LBUTTON, false},
      {"two pixels in x", {12, y}, kt::ui::MK_LBUTTON, true},
      {"two pixels in y", {10, y - 2}, kt::ui::MK_LBUTTON, true},
      {"right button", {20, y + 10}, kt::ui::MK_RBUTTON, true},
  };
  // No new press is sent between the rows, so a finished drag must not keep the next move from
  // starting another.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    dragged.clear();
    Mouse(kt::ui::WM_MOUSEMOVE, row.at, row.keys);
    // Stops here on a wrong count, as dragged[0] is read below.
    ASSERT_EQ(dragged.size(), row.drags ? 1u : 0u);
    if (row.drags) {
      ASSERT_TRUE(dragged[0]);
      EXPECT_EQ(dragged[0]->name, "Wheel");
      EXPECT_EQ(dragged[0]->index, 1);
    }
  }
  ASSERT_NE(list.GetLastDropSource(), nullptr);
  EXPECT_TRUE(list.GetLastDropSource()->HasDragImage());
  EXPECT_EQ(list.GetLastDropSource()->GetHotSpot(), (kt::ui::Point{-19, 10}));
  // The head row disconnects (index -1); signal rows are not dragged.
  ASSERT_TRUE(list.UserSelect(0));
  dragged.clear();
  Mouse(kt::ui::WM_MOUSEMOVE, {30, 30}, kt::ui::MK_LBUTTON);
  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(dragged[0]->name, "Disconnect");
  EXPECT_EQ(dragged[0]->index, -1);
  // Row 3 follows the head row and the two bodies, so it is the first signal.
  ASSERT_TRUE(list.UserSelect(3));  // "Speed"
  dragged.clear();
  Mouse(kt::ui::WM_MOUSEMOVE, {40, 40}, kt::ui::MK_LBUTTON);
  EXPECT_TRUE(dragged.empty());
  // Without an active point every row can be dragged.
  Controller().DeactivateDataPoint("Alpha");
  // Fills the list directly, since no point supplies names now. Head row, "Vehicle", "Speed": the
  // signal is at row 2.
  list.FillStreams({"Vehicle"}, {"Speed"}, {"m/s"});
  ASSERT_TRUE(list.UserSelect(2));
  Mouse(kt::ui::WM_MOUSEMOVE, {50, 50}, kt::ui::MK_LBUTTON);
  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(dragged[0]->name, "Speed");
  // Nothing selected: no drag.
  list.SetItemState(2, 0, kt::ui::LVIS_SELECTED);
  // The mask names the selected bit and the state is 0, so this clears the selection. SetItemState
  // came first, so the empty list below can be due to the next move alone.
  dragged.clear();
  Mouse(kt::ui::WM_MOUSEMOVE, {60, 60}, kt::ui::MK_LBUTTON);
  EXPECT_TRUE(dragged.empty());
}

TEST_F(MotionDataSelectorTest, TheWindowsSitInTheirPanesAndListenToTheController) {
  // Looking up a missing title inserts window 0, so an absent pane shows up as a failed comparison
  // with the real handle.
  std::map<std::int32_t, std::int64_t> windows;
  for (const auto& pane : kt::kernel::HostFrame::Instance().Panes())
    windows[pane.title_id] = pane.window;
  EXPECT_EQ(windows[scenorama::ids::str::kMotionPlayerPane],
            static_cast<std::int64_t>(Player().GetHandle()));
  EXPECT_EQ(windows[scenorama::ids::str::kDataStreamSelectorPane],
            static_cast<std::int64_t>(Selector().GetHandle()));
  EXPECT_EQ(windows[scenorama::ids::str::kMotionDiagnosticsPane],
            static_cast<std::int64_t>(Diagnostics().GetHandle()));
  // This reference belongs to the running router; the listeners are fetched afresh after the
  // restart below.
  const auto& listeners = Router().GetListeners();
  EXPECT_NE(std::find(listeners.begin(), listeners.end(), Player().GetListener()), listeners.end());
  EXPECT_NE(std::find(listeners.begin(), listeners.end(), Diagnostics().GetListener()),
            listeners.end());
  // The commands show the panes.
  SetPaneVisible(scenorama::ids::str::kMotionPlayerPane, false);
  EXPECT_FALSE(App().IsMotionPlayerPaneVisible());
  kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kShowMotionPlayerPane);
  EXPECT_TRUE(App().IsMotionPlayerPaneVisible());
  // A second start-up connects the same windows to the new controller.
  StopHost();
  EXPECT_EQ(GetApplicationDataController(), nullptr);
  Start();
  // The player and the diagnostics, registered once apiece: a listener left over from the first
  // run would raise the count.
  EXPECT_EQ(Router().GetListeners().size(), 2u);
  EXPECT_TRUE(Player().IsWindow());
  EXPECT_TRUE(Diagnostics().IsWindow());
}

}  // namespace
}  // namespace scenorama::routing::testing::data_windows
