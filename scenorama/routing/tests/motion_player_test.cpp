// The Motion Player in its pane: the enable and check states by the controller's rules, the
// speed steps, the throttled frame display, frame entry, the press-and-hold buttons and the
// source list.
#include <algorithm>
#include <map>
#include <set>

#include "data_windows_fixture.h"
#include "kt/ui/controls.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"

namespace scenorama::routing::testing::data_windows {
namespace {

using Dialog = VhCSimulationDataControllerDialog;

// The helpers reach the player's controls by dialog id and feed them through the controller and
// router, so a test can compare what the pane shows with what the controller holds.
class MotionPlayerTest : public DataWindowsTest {
 protected:
  // A source "Alpha" with n buffered frames, active and selected, showing frame `index`.
  FakePoint* Alpha(int frames = 10, std::uint32_t index = 5, bool stamps = true) {
    // A failing EXPECT lets the helper go on and return the point; an ASSERT would not compile in
    // a function that returns a value.
    FakePoint* point = AddPoint("Alpha");
    // Stamps begin at 0.0 s and lie 0.01 s apart, while frame indexes count from 1: frame 7
    // carries (7 - 1) * 0.01 = 0.06 s.
    point->AddFrames(frames, 0.0, 0.01, stamps);
    EXPECT_TRUE(Controller().ActivateDataPoint("Alpha"));
    // Without frames there is no index that could be shown, so `index` is ignored then. Otherwise
    // it must lie in 1..frames for the call to return 1.
    if (frames > 0) {
      EXPECT_EQ(Controller().ShowFrameAtIndex("Alpha", index), 1);
    }
    return point;
  }
  bool Enabled(std::uint32_t id) { return Player().GetDlgItem(id)->IsWindowEnabled(); }
  // Takes the id of a check button, as Loop and Replay are; the cast has to succeed before the
  // state can be read.
  bool Checked(std::uint32_t id) {
    return dynamic_cast<VhCGDIPlusCheckButton*>(Player().GetDlgItem(id))->IsChecked();
  }
  kt::ui::ComboBox& Sources() { return *Player().Control<kt::ui::ComboBox>(Dialog::kSourceList); }
  kt::ui::Edit& FrameEdit() { return *Player().Control<kt::ui::Edit>(Dialog::kFrameEdit); }
  std::vector<std::string> SourceEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < Sources().GetCount(); ++i) entries.push_back(Sources().GetLBText(i));
    return entries;
  }
  // GetCurSel is negative when nothing is selected. "(none)" differs from the list's own "<None>"
  // entry, so a failed comparison tells an empty selection from a chosen "<None>".
  std::string SelectedEntry() {
    const int selected = Sources().GetCurSel();
    return selected < 0 ? std::string("(none)") : Sources().GetLBText(selected);
  }
  // The key is posted and then pumped, so it travels through the message loop like a typed key
  // instead of going straight to the window. Its effects can be checked when this returns.
  void PressKey(kt::ui::Window& window, std::uint32_t key) {
    kt::ui::PostMessage(window.GetHandle(), kt::ui::WM_KEYDOWN, key, 0);
    kt::ui::PumpMessages();
  }
};

// Each row puts the controller into one state, has the player update its controls, and compares
// the result with two sets of ids. An id that is not in a set is expected to be disabled or
// unchecked, so a new control must be entered in every row where it is on.
TEST_F(MotionPlayerTest, TheControlsFollowTheControllersRules) {
  // Columns: source list, "...", spin, Store, Next/Last, Next Frames, First/Previous, Previous
  // Frames, Stop Replay, Loop (enabled, checked), Replay (enabled, checked).
  struct Row {
    const char* what;
    bool running;
    std::int32_t mode;
    int frames;
    std::uint32_t index;
    std::set<std::uint32_t> enabled;
    std::set<std::uint32_t> checked;
  };
  // The twelve ids that are enabled while stopped between the first and last frame. Stop Replay is
  // left out because nothing is replaying. Stepping by a held button uses the same set, so that
  // mode must not change the controls.
  const std::uint32_t kAllStopped[] = {
      scenorama::ids::ctl::kPlayerSourceList, scenorama::ids::ctl::kPlayerBrowseButton,
      scenorama::ids::ctl::kPlayerSpeedSpin,  scenorama::ids::cmd::kStoreBufferedFrames,
      scenorama::ids::cmd::kNextFrame,        scenorama::ids::cmd::kLastFrame,
      scenorama::ids::cmd::kNextFrames,       scenorama::ids::cmd::kFirstFrame,
      scenorama::ids::cmd::kPreviousFrame,    scenorama::ids::cmd::kPreviousFrames,
      scenorama::ids::cmd::kStartReplayLoop,  scenorama::ids::cmd::kStartReplay};
  // The ends of the buffer differ: at frame 10 of 10 the forward buttons and Replay go out but
  // Loop stays, since it can start over. At frame 1 the three backward buttons go out. While
  // replaying or looping, just Stop Replay and the checked button of that mode remain.
  const Row rows[] = {
      {"stopped, in the middle",
       false,
       rmNone,
       10,
       5,
       {std::begin(kAllStopped), std::end(kAllStopped)},
       {}},
      {"stopped, at the last frame",
       false,
       rmNone,
       10,
       10,
       {scenorama::ids::ctl::kPlayerSourceList, scenorama::ids::ctl::kPlayerBrowseButton,
        scenorama::ids::ctl::kPlayerSpeedSpin, scenorama::ids::cmd::kStoreBufferedFrames,
        scenorama::ids::cmd::kFirstFrame, scenorama::ids::cmd::kPreviousFrame,
        scenorama::ids::cmd::kPreviousFrames, scenorama::ids::cmd::kStartReplayLoop},
       {}},
      {"stopped, at the first frame",
       false,
       rmNone,
       10,
       1,
       {scenorama::ids::ctl::kPlayerSourceList, scenorama::ids::ctl::kPlayerBrowseButton,
        scenorama::ids::ctl::kPlayerSpeedSpin, scenorama::ids::cmd::kStoreBufferedFrames,
        scenorama::ids::cmd::kNextFrame, scenorama::ids::cmd::kLastFrame,
        scenorama::ids::cmd::kNextFrames, scenorama::ids::cmd::kStartReplayLoop,
        scenorama::ids::cmd::kStartReplay},
       {}},
      {"running", true, rmNone, 10, 5, {}, {}},
      {"replaying",
       false,
       rmReplay,
       10,
       5,
       {scenorama::ids::cmd::kStopReplay, scenorama::ids::cmd::kStartReplay},
       {scenorama::ids::cmd::kStartReplay}},
      {"looping",
       false,
       rmContinuousLoop,
       10,
       5,
       {scenorama::ids::cmd::kStopReplay, scenorama::ids::cmd::kStartReplayLoop},
       {scenorama::ids::cmd::kStartReplayLoop}},
      {"stepping forward",
       false,
       rmNextFrames,
       10,
       5,
       {std::begin(kAllStopped), std::end(kAllStopped)},
       {}},
  };
  // The full list that is checked per row: the twelve of kAllStopped and Stop Replay. An id
  // missing here would go unchecked whatever the rows say.
  const std::uint32_t ids[] = {
      scenorama::ids::ctl::kPlayerSourceList, scenorama::ids::ctl::kPlayerBrowseButton,
      scenorama::ids::ctl::kPlayerSpeedSpin,  scenorama::ids::cmd::kStoreBufferedFrames,
      scenorama::ids::cmd::kNextFrame,        scenorama::ids::cmd::kLastFrame,
      scenorama::ids::cmd::kNextFrames,       scenorama::ids::cmd::kFirstFrame,
      scenorama::ids::cmd::kPreviousFrame,    scenorama::ids::cmd::kPreviousFrames,
      scenorama::ids::cmd::kStopReplay,       scenorama::ids::cmd::kStartReplayLoop,
      scenorama::ids::cmd::kStartReplay};
  Alpha();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The row before may have left the controller running or in a replay mode, so both are taken
    // back first. The frame is placed while stopped, and the row's own mode and run state come
    // last.
    Controller().ForceRunState(VhCSimulationDataController::kStopped);
    Controller().EndReplayMode();
    ASSERT_EQ(Controller().ShowFrameAtIndex("Alpha", row.index), 1);
    if (row.mode != rmNone) Controller().SetReplayModeFor("Alpha", row.mode);
    if (row.running) Controller().ForceRunState(VhCSimulationDataController::kRunning);
    // Called directly, so that the check depends on the controller's present state and not on when
    // the next tick falls.
    Player().UpdateControls(Player().GetSelectedSourceName());
    for (std::uint32_t id : ids) {
      // Compares both ways: an enabled id that is not in the set fails as well. For "running" the
      // set is empty, so all thirteen ids must be disabled.
      EXPECT_EQ(Enabled(id), row.enabled.count(id) != 0) << id;
    }
    EXPECT_EQ(Checked(scenorama::ids::cmd::kStartReplayLoop),
              row.checked.count(scenorama::ids::cmd::kStartReplayLoop) != 0);
    EXPECT_EQ(Checked(scenorama::ids::cmd::kStartReplay),
              row.checked.count(scenorama::ids::cmd::kStartReplay) != 0);
  }
  Controller().ForceRunState(VhCSimulationDataController::kStopped);
}

TEST_F(MotionPlayerTest, WithoutSourceOnlyTheListIsEnabled) {
  Alpha();
  // Alpha has been added with ten frames and is merely deactivated, so the buttons must go out for
  // want of an active source, not for want of frames.
  Controller().DeactivateDataPoint("Alpha");
  Player().RebuildSourceList();
  EXPECT_EQ(SelectedEntry(), "<None>");
  // The list has to stay usable, as it is the way to choose a source again.
  EXPECT_TRUE(Enabled(Dialog::kSourceList));
  // Eleven buttons are asked here; the speed spin is not among them, so this test says nothing
  // about its state.
  for (std::uint32_t id :
       {scenorama::ids::ctl::kPlayerBrowseButton, scenorama::ids::cmd::kStoreBufferedFrames,
        scenorama::ids::cmd::kFirstFrame, scenorama::ids::cmd::kPreviousFrame,
        scenorama::ids::cmd::kStopReplay, scenorama::ids::cmd::kNextFrame,
        scenorama::ids::cmd::kLastFrame, scenorama::ids::cmd::kStartReplayLoop,
        scenorama::ids::cmd::kStartReplay, scenorama::ids::cmd::kPreviousFrames,
        scenorama::ids::cmd::kNextFrames}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
}

TEST_F(MotionPlayerTest, SpeedStepsOnlyWithinTheTable) {
  Alpha();
  auto* spin = Player().Control<kt::ui::SpinButtonCtrl>(Dialog::kSpeedSpin);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(Player().GetSpeedText(), "1x");
  // Each position doubles the speed of the one before: position p stands for 2^(p - 5), so 0 gives
  // 1/32, 5 gives 1 and 10 gives 32. Powers of two are exact in a double, which lets the speeds be
  // compared with EXPECT_EQ.
  const std::map<int, std::pair<const char*, double>> table = {
      {0, {"1/32x", 0.03125}}, {1, {"1/16x", 0.0625}}, {2, {"1/8x", 0.125}}, {3, {"1/4x", 0.25}},
      {4, {"1/2x", 0.5}},      {5, {"1x", 1.0}},       {6, {"2x", 2.0}},     {7, {"4x", 4.0}},
      {8, {"8x", 8.0}},        {9, {"16x", 16.0}},     {10, {"32x", 32.0}}};
  // Runs one position past either end of the table, since -1 and 11 are where a missing range
  // check would show.
  for (int position = -1; position <= 11; ++position) {
    SCOPED_TRACE(position);
    Controller().SetReplaySpeed(3.0);  // a value no step has
    kt::ui::UpDownNotify notify;
    notify.hdr.code = kt::ui::UDN_DELTAPOS;
    notify.pos = position;
    // With a delta of 0 the position asked for is pos itself, so the loop variable names the step
    // directly.
    notify.delta = 0;
    EXPECT_EQ(spin->NotifyParent(notify.hdr), 0);  // the change is always allowed
    const auto found = table.find(position);
    // Outside the table the notification is answered with 0 like any other, yet the speed must
    // stay at the 3.0 set above.
    if (found == table.end()) {
      EXPECT_EQ(Controller().GetReplaySpeed(), 3.0);
    } else {
      // Inside the table the step has to arrive in four places: the player's text, the speed edit,
      // the player's speed and the controller's speed. The 3.0 set before makes a step that never
      // reached the controller visible.
      EXPECT_EQ(Player().GetSpeedText(), found->second.first);
      EXPECT_EQ(Player().GetDlgItemText(Dialog::kSpeedEdit), found->second.first);
      EXPECT_EQ(Player().GetSpeed(), found->second.second);
      EXPECT_EQ(Controller().GetReplaySpeed(), found->second.second);
    }
  }
  // The user's arrows: one step up from 5.
  spin->SetPos(5);
  // Goes through the control's own user path instead of a hand-made notification: 5 + 1 = 6, which
  // is 2x.
  EXPECT_TRUE(spin->UserSpin(1));
  EXPECT_EQ(Player().GetSpeedText(), "2x");
}

TEST_F(MotionPlayerTest, WhileDataFlowsTheFieldsAreRefreshedOncePerTick) {
  Alpha(10, 1);
  Controller().ForceRunState(VhCSimulationDataController::kRunning);
  // One default frame serves for all notifications, because the display is checked against the
  // index and time passed along with it.
  SimulationDataPoints::VhCSimulationDataFrame frame;
  // The count is taken as a difference, since making and filling the player may already have
  // refreshed it.
  const int before = Player().GetRefreshCount();
  // 1000 frames in one second (the first tick is pending since the window was made).
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    // Notification i comes with i ms, so number 1000 carries 1.000 s. The indexes run far beyond
    // the ten buffered frames; the edit is expected to show the announced index.
    const double time = i * 0.001;
    Router().NotifyNewFrame("Alpha", &frame, i, &time);
    Advance(1);
  }
  EXPECT_EQ(Player().GetRefreshCount() - before, 4);  // the pending tick, then 300, 600, 900 ms
  // The last tick fell at 900 ms, so the edit still shows an earlier frame here. Without this
  // check the catching up below would prove nothing.
  EXPECT_NE(Player().GetDlgItemText(Dialog::kFrameEdit), "1000");
  // The tick after the stop catches up with the last frame.
  Controller().ForceRunState(VhCSimulationDataController::kStopped);
  // The ticks come every 300 ms and the clock stands at 1000 ms, so this advance takes in the tick
  // due at 1200 ms.
  Advance(300);
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kFrameEdit), "1000");
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kTimeEdit), "1.000");
  // Stopped: every frame is shown at once; without a time the time is empty.
  Router().NotifyNewFrame("Alpha", &frame, 7, nullptr);
  // No time has been advanced since the notification, so the text can't come from a tick.
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kFrameEdit), "7");
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kTimeEdit), "");
}

TEST_F(MotionPlayerTest, TheFrameEditMovesToTheEnteredFrame) {
  // Starts at frame 5, so that the first row's move to frame 1 is a visible change.
  Alpha(10, 5);
  const struct {
    const char* text;
    std::uint32_t expected;
  } rows[] = {
      {"", 1},  // empty: frame 1
      {"4", 4},
      {"25", 10},  // above the count: the last frame
      {"99999999999", 10},
      {"abc", 10},  // not a number: nothing moves
      {"-3", 10},
      {"3x", 10},
  };
  // The rows build on each other: the position is not reset, so the last three expect 10 because
  // "99999999999" left it there. Reordering them changes the expected values.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The overlong number exceeds the largest 32-bit value, 4294967295, and must be held to the
    // last frame, not wrapped round. "3x" must be refused as a whole and not read as 3.
    ASSERT_TRUE(FrameEdit().UserType(row.text));
    std::uint32_t index = 0;
    ASSERT_TRUE(Controller().GetCurrentFrameIndex("Alpha", index));
    EXPECT_EQ(index, row.expected);
  }
  // Bad input is passed over in silence while typing; none of the rows may raise a message box.
  EXPECT_TRUE(responder_.message_boxes.empty());
  // Enter after a text that is not a number writes the current frame back, and is consumed.
  ASSERT_TRUE(FrameEdit().UserType("abc"));
  PressKey(FrameEdit(), kt::ui::VK_RETURN);
  EXPECT_EQ(FrameEdit().GetWindowText(), "10");
  // Leaving the edit does the same.
  ASSERT_TRUE(FrameEdit().UserType("x"));
  // The focus loss is delivered by hand as the command an edit sends its parent: control id and
  // notification code packed in wParam, the edit's handle in lParam.
  kt::ui::SendMessage(Player().GetHandle(), kt::ui::WM_COMMAND,
                      kt::ui::MakeWParam(Dialog::kFrameEdit, kt::ui::EN_KILLFOCUS),
                      static_cast<kt::ui::LParam>(FrameEdit().GetHandle()));
  EXPECT_EQ(FrameEdit().GetWindowText(), "10");
  // Escape does not close the pane's dialog.
  PressKey(FrameEdit(), kt::ui::VK_ESCAPE);
  // In a dialog Escape normally means Cancel, which would make the player vanish from its pane.
  EXPECT_TRUE(Player().IsWindowVisible());
}

TEST_F(MotionPlayerTest, PressAndHoldSetsTheSteppingModes) {
  // Holding must work with and without time stamps. The two passes use points with different
  // names, because the first one is still there when the second is added.
  for (bool stamps : {true, false}) {
    SCOPED_TRACE(stamps ? "with time stamps" : "without time stamps");
    FakePoint* point = AddPoint(stamps ? "Stamped" : "Plain");
    point->AddFrames(10, 0.0, 0.01, stamps);
    ASSERT_TRUE(Controller().ActivateDataPoint(point->GetName()));
    // Frame 5 of 10 has neighbours on both sides; at either end one of the two buttons would be
    // disabled.
    ASSERT_EQ(Controller().ShowFrameAtIndex(point->GetName(), 5), 1);
    for (const auto& [id, mode] :
         {std::pair{scenorama::ids::cmd::kPreviousFrames, rmPreviousFrames},
          std::pair{scenorama::ids::cmd::kNextFrames, rmNextFrames}}) {
      SCOPED_TRACE(id);
      kt::ui::Window* button = Player().GetDlgItem(id);
      // The player has not been told to refresh, so this also shows that the activation and the
      // shown frame reached the buttons by themselves.
      ASSERT_TRUE(button->IsWindowEnabled());
      kt::ui::SimulateMouse(button->GetHandle(), kt::ui::WM_LBUTTONDOWN, {2, 2},
                            kt::ui::MK_LBUTTON);
      // The mode is read after the pending messages have been handled, and the same holds after
      // the release. No time is advanced in between, so the frames can't reach an end and finish
      // the mode before the button does.
      kt::ui::PumpMessages();
      EXPECT_EQ(Controller().GetReplayMode(), mode);
      kt::ui::SimulateMouse(button->GetHandle(), kt::ui::WM_LBUTTONUP, {2, 2});
      kt::ui::PumpMessages();
      EXPECT_EQ(Controller().GetReplayMode(), rmNone);
    }
  }
}

TEST_F(MotionPlayerTest, AHiddenPaneHearsOnlyTheAttachment) {
  Alpha(10, 5);
  // The list holds captions such as "Alpha : Fake : stream", so the source is selected by its
  // configuration text and not by the bare name.
  Player().SelectSource(Controller().GetConfigurationInfoText("Alpha", 0));
  ASSERT_EQ(FrameEdit().GetWindowText(), "5");
  SetPaneVisible(scenorama::ids::str::kMotionPlayerPane, false);
  // The controller moves to frame 7 while the hidden player keeps showing 5; both are checked to
  // tell a missed notification from a failed move.
  ASSERT_EQ(Controller().ShowFrameAtIndex("Alpha", 7), 1);
  EXPECT_EQ(FrameEdit().GetWindowText(), "5");
  // A visible player answers an empty announcement by selecting "<None>". The hidden one must keep
  // Alpha.
  Router().NotifyDataPointChanged("");
  EXPECT_EQ(SelectedEntry(), "Alpha : Fake : stream");
  // Attaching rebuilds the list, visible or not.
  AddPoint("Beta");
  // The attachment makes the player read the sources afresh, which is how Beta gets into the list.
  // The selection made before hiding must survive the rebuild.
  Controller().AddListener(Player().GetListener());
  EXPECT_EQ(SourceEntries(),
            (std::vector<std::string>{"<None>", "Alpha : Fake : stream", "Beta : Fake : stream"}));
  EXPECT_EQ(SelectedEntry(), "Alpha : Fake : stream");
}

TEST_F(MotionPlayerTest, AShownPaneCatchesUpWithWhatItMissedWhileHidden) {
  SetPaneVisible(scenorama::ids::str::kMotionPlayerPane, false);
  // Uses up the tick that has been pending since the window was made, so that it passes while the
  // pane is hidden and can't fill the controls later.
  Advance(300);
  // A source is chosen and its frames buffered while nobody sees the player.
  Alpha(10, 7);
  Router().NotifyDataPointChanged(Controller().GetConfigurationInfoText("Alpha", 0));
  // Proves that the player really missed the choice; otherwise the checks after showing the pane
  // could pass without any catching up.
  EXPECT_EQ(SelectedEntry(), "<None>");
  EXPECT_FALSE(Enabled(scenorama::ids::cmd::kLastFrame));
  // The next tick after the pane shows brings the source, the position and the buttons.
  SetPaneVisible(scenorama::ids::str::kMotionPlayerPane, true);
  // Showing the pane is not enough: the fields are expected after the tick, so the clock has to
  // move one 300 ms period.
  Advance(300);
  EXPECT_EQ(SelectedEntry(), "Alpha : Fake : stream");
  EXPECT_EQ(FrameEdit().GetWindowText(), "7");
  // Frame 7 at 0.01 s spacing: 6 * 0.01 = 0.06, written with three decimals.
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kTimeEdit), "0.060");
  // Frame 7 lies between the ends, so the buttons to both the first and the last frame must be on.
  EXPECT_TRUE(Enabled(scenorama::ids::cmd::kFirstFrame));
  EXPECT_TRUE(Enabled(scenorama::ids::cmd::kLastFrame));
}

TEST_F(MotionPlayerTest, ChoosingASourceActivatesItAndRecordsItInTheExperiment) {
  Alpha();
  AddPoint("Beta");
  Player().RebuildSourceList();
  // The start index -1 searches the list from its beginning. UserSelect acts as the user would, so
  // the player's own handler does the activation.
  ASSERT_TRUE(Sources().UserSelect(Sources().FindStringExact(-1, "Beta : Fake : stream")));
  EXPECT_EQ(Controller().GetActiveDataPointName(0), "Beta");
  // Must hold before back() is called, which is undefined on an empty container.
  ASSERT_FALSE(experiment_.names.empty());
  // The controller knows the source by its name "Beta", whereas the experiment is given the full
  // caption from the list.
  EXPECT_EQ(experiment_.names.back(), "Beta : Fake : stream");
  // "<None>" is found by its text: a source whose caption sorts before it does not move it.
  AddPoint("1st");
  Player().RebuildSourceList();
  // "1" sorts before "<", so "<None>" is now no longer entry 0. A player that took index 0 for no
  // source would fail below.
  ASSERT_EQ(Sources().GetLBText(0), "1st : Fake : stream");
  ASSERT_TRUE(Sources().UserSelect(Sources().FindStringExact(-1, "<None>")));
  EXPECT_EQ(Controller().GetActiveDataPointName(0), "");
  // The experiment gets an empty string for no source, not the text "<None>".
  EXPECT_EQ(experiment_.names.back(), "");
  EXPECT_FALSE(Enabled(Dialog::kBrowseButton));
}

// An announced source replaces the first entry whose text begins with its caption (case
// ignored); "<None>" stays.
TEST_F(MotionPlayerTest, AnAnnouncedSourceReplacesTheFirstEntryThatBeginsWithItsCaption) {
  AddPoint("Network");
  AddPoint("Other");
  Player().RebuildSourceList();
  ASSERT_EQ(SourceEntries(), (std::vector<std::string>{"<None>", "Network : Fake : stream",
                                                       "Other : Fake : stream"}));
  // "Net" begins "Network : Fake : stream": that entry goes.
  Router().NotifyDataPointChanged("Net : Fake : a");
  EXPECT_EQ(SourceEntries(),
            (std::vector<std::string>{"<None>", "Net : Fake : a", "Other : Fake : stream"}));
  // The announced source is also selected, not just entered in the list.
  EXPECT_EQ(SelectedEntry(), "Net : Fake : a");
  // The same caption in other letters replaces the entry.
  Router().NotifyDataPointChanged("NET : Fake : b");
  EXPECT_EQ(SourceEntries(),
            (std::vector<std::string>{"<None>", "NET : Fake : b", "Other : Fake : stream"}));
  // A caption that begins no entry adds one.
  Router().NotifyDataPointChanged("Otherwise : Fake : c");
  // The direction of the comparison matters: "Other : Fake : stream" does not begin with
  // "Otherwise", although "Otherwise" begins with "Other". So the entry stays and a new one joins
  // it.
  EXPECT_EQ(SourceEntries(),
            (std::vector<std::string>{"<None>", "NET : Fake : b", "Other : Fake : stream",
                                      "Otherwise : Fake : c"}));
  // An empty caption would begin every entry: "<None>" is not replaced.
  Router().NotifyDataPointChanged(" : Fake : d");
  // Just the survival of "<None>" is asked; which other entry gives way to the empty caption is
  // left open.
  const auto entries = SourceEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "<None>"), entries.end());
  // No data point: "<None>".
  Router().NotifyDataPointChanged("");
  EXPECT_EQ(SelectedEntry(), "<None>");
}

TEST_F(MotionPlayerTest, TheReplayButtonsGoToTheController) {
  Alpha(10, 5);
  // Brings the buttons in line with the present frame before one is pressed; done again below, as
  // the first press has moved to frame 1.
  Player().RefreshControls();
  ASSERT_TRUE(Player().PressButton(scenorama::ids::cmd::kFirstFrame));
  std::uint32_t index = 0;
  ASSERT_TRUE(Controller().GetCurrentFrameIndex("Alpha", index));
  EXPECT_EQ(index, 1u);
  // The edit follows the button at once, without a tick, because nothing is running.
  EXPECT_EQ(FrameEdit().GetWindowText(), "1");
  Player().RefreshControls();
  ASSERT_TRUE(Player().PressButton(scenorama::ids::cmd::kLastFrame));
  ASSERT_TRUE(Controller().GetCurrentFrameIndex("Alpha", index));
  EXPECT_EQ(index, 10u);
  // Help for the dialog, unless Ctrl is held.
  TakeHostCalls();
  kt::ui::HelpInfo info;
  Player().SendMessage(kt::ui::WM_HELP, 0, reinterpret_cast<kt::ui::LParam>(&info));
  const std::vector<std::string> calls = TakeHostCalls();
  // TakeHostCalls was called before the message to drop earlier calls, so a match here stems from
  // the help request. The call carries the player's own window handle.
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "Kernel.DisplayHelp 6205 " + std::to_string(Player().GetHandle())),
            calls.end());
}

}  // namespace
}  // namespace scenorama::routing::testing::data_windows
