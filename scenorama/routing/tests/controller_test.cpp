// The controller: the data step by state and mode, run control, and the command rules.
#include <gtest/gtest.h>

#include "kt/base/log.h"
#include "kt/com/object.h"
#include "kt/host/message_service.h"
#include "kt/kernel/interfaces.h"
#include "routing_fixture.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing {
namespace {

// Step by (run state, replay mode, whether a frame is found): the result, the mode afterwards
// and the frame the list then holds (0: none).
TEST_F(RoutingTest, StepTable) {
  // The running rows never apply their mode: they start the simulation and script one delivery
  // instead, so their rmNone is the mode a new controller has. In the stopped rows frame_found
  // picks the clock time.
  const struct {
    const char* what;
    bool running;
    std::int32_t mode;
    bool frame_found;
    int result;
    std::int32_t mode_after;
  } table[] = {
      {"running, frame", true, rmNone, true, 1, rmNone},
      {"running, no frame", true, rmNone, false, 0, rmNone},
      {"replay, frame at clock", false, rmReplay, true, 1, rmReplay},
      {"replay, none at clock: last frame, mode ends", false, rmReplay, false, 1, rmNone},
      {"loop, none at clock: frame 1, mode stays", false, rmContinuousLoop, false, 1,
       rmContinuousLoop},
      {"next frames at the end", false, rmNextFrames, false, 1, rmNone},
      {"stopped, no mode", false, rmNone, true, 1, rmNone},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // Each row gets a controller of its own, so a mode or run state left by the row before cannot
    // decide this one. The point has to be added and activated again after the swap.
    controller_ = std::make_unique<VhCSimulationDataController>(NoPlugIns());
    FakePoint* point = AddPoint("Network");
    // Five frames from 10 s on, one second apart: 10, 11, 12, 13 and 14 s. So 12 s finds frame 3,
    // and 99 s lies past the last frame.
    point->AddFrames(5, 10.0, 1.0);
    ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
    if (row.running) {
      controller_->StartSimulation();
      ASSERT_TRUE(controller_->IsRunning());
      // One scripted delivery is the point's answer to the step below: true must make Step return
      // 1, false must make it return 0.
      point->deliveries = {row.frame_found};
    } else {
      controller_->SetReplayModeFor("Network", row.mode);
      // The clock stands at 12 s (frame 3) or at a time beyond the buffer.
      Router().SetReplaySpeed(0.0);
      Router().StartFreeReplayClock(row.frame_found ? 12.0 : 99.0);
      // With the last of the five frames as the recent one there is no next frame: the step must
      // end the mode and still return 1.
      if (row.mode == rmNextFrames) point->SetRecent(5);
    }
    // The step comes before the mode is read because the step itself ends a mode that has run out.
    EXPECT_EQ(controller_->Step(), row.result);
    EXPECT_EQ(controller_->GetReplayMode(), row.mode_after);
  }
}

// One late step must do two things in this order: show frame 5, then announce that the mode ended.
// A listener that hears the mode first would leave replay before it got the last frame.
TEST_F(RoutingTest, InReplayTheLastFrameIsShownOnceWhenTheClockRunsOut) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(5, 10.0, 1.0);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  controller_->AddListener(&listener_);
  // Replay needs frames ahead of the recent one; at the last frame the start command is disabled,
  // as CommandStateTable shows.
  point->SetRecent(1);
  controller_->StartReplay();
  // Starting the replay may log entries of its own, so the log is emptied to leave just what the
  // late step reports.
  listener_.log.clear();
  // The frames span 4 s, from 10 s to 14 s, so a jump of 100 s passes them all without a step in
  // between.
  clock_.Advance(100.0);
  controller_->Step();
  EXPECT_EQ(listener_.log,
            (std::vector<std::string>{"frame Network yes 5 time", "mode Network 0"}));
  EXPECT_EQ(controller_->GetReplayMode(), rmNone);
}

TEST_F(RoutingTest, RunControl) {
  FakePoint* point = AddPoint("Network");
  controller_->StartSimulation();
  EXPECT_FALSE(controller_->IsRunning()) << "nothing without an active point";
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));

  // A result of 0 makes the point refuse to open. The controller must then stay stopped and still
  // close the point, so a close also follows an open that failed.
  point->open_result = 0;
  controller_->StartSimulation();
  EXPECT_FALSE(controller_->IsRunning()) << "a point that fails to open leaves it stopped";
  EXPECT_EQ(point->closed, 1) << "and closed again";

  point->open_result = 1;
  controller_->AddListener(&listener_);
  // The listener joins after the failed start, and the log is emptied, so the single "run 0"
  // belongs to the successful start. State 0 is running and 1 is stopped.
  listener_.log.clear();
  controller_->StartSimulation();
  EXPECT_TRUE(controller_->IsRunning());
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"run 0"}));
  controller_->SetRunState(0);
  // The two opens are the failed start and the good one; a third would mean that setting state 0
  // again had reopened the point.
  EXPECT_EQ(point->opened, 2) << "the same state does nothing";
  controller_->StopSimulation();
  EXPECT_FALSE(controller_->IsRunning());
  // One close came from the failed start and one from this stop.
  EXPECT_EQ(point->closed, 2);
}

// While running, a point tells whether data waits after a step; a Stop first takes what waits
// (and what arrived since the last step) into the buffer, then closes the points.
TEST_F(RoutingTest, DataWaitingAndTheStopTakesWhatWaits) {
  FakePoint* point = AddPoint("Network");
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  point->report_waiting = true;
  // Two deliveries for two steps: after the first step one still waits, after the second none
  // does, which is what the DataWaiting checks follow.
  point->deliveries = {true, true};
  EXPECT_FALSE(controller_->DataWaiting()) << "not while stopped";
  controller_->StartSimulation();
  ASSERT_TRUE(controller_->IsRunning());
  EXPECT_TRUE(controller_->DataWaiting());
  EXPECT_EQ(controller_->Step(), 1);
  EXPECT_TRUE(controller_->DataWaiting());
  EXPECT_EQ(controller_->Step(), 1);
  EXPECT_FALSE(controller_->DataWaiting());

  // The five deliveries arrive while no step runs, so the Stop alone has to fetch them. Closing
  // the points first would lose these frames.
  point->deliveries = {true, true, true, true, true};
  const std::uint32_t frames = point->GetFrameBufferSizeEx();
  // The steps above have already counted, so the checks compare differences from here and not
  // totals.
  const int asked = point->asked;
  controller_->AddListener(&listener_);
  listener_.log.clear();
  controller_->StopSimulation();
  EXPECT_FALSE(controller_->IsRunning());
  // Exactly five requests: the fifth delivery leaves nothing waiting, so no sixth step follows.
  // The second Stop below, with nothing waiting at all, still asks once.
  EXPECT_EQ(point->asked - asked, 5);
  EXPECT_EQ(point->GetFrameBufferSizeEx() - frames, 5u);
  // Five entries from the five steps and one for the new run state. The size is asserted first
  // because back() on an empty log is undefined.
  ASSERT_EQ(listener_.log.size(), 6u);
  EXPECT_EQ(listener_.log.back(), "run 1") << "the points closed after the steps";
  // Nothing waits: the Stop makes one step for what arrived since the last one.
  controller_->StartSimulation();
  const int asked_before = point->asked;
  controller_->StopSimulation();
  EXPECT_EQ(point->asked - asked_before, 1);
}

TEST_F(RoutingTest, ForcingTheRunningStateOpensThePoints) {
  FakePoint* point = AddPoint("Network");
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  controller_->AddListener(&listener_);
  listener_.log.clear();
  // StartSimulation is not called here: forcing state 0 has to open the active point by itself, or
  // the controller would run on a closed source.
  controller_->ForceRunState(0);
  EXPECT_TRUE(controller_->IsRunning());
  EXPECT_EQ(point->opened, 1);
  // Just the last entry is compared, so the run state must be announced after whatever else the
  // change reports.
  EXPECT_EQ(listener_.log.back(), "run 0");
  controller_->ForceRunState(1);
  EXPECT_FALSE(controller_->IsRunning());
  EXPECT_EQ(listener_.log.back(), "run 1");
}

TEST_F(RoutingTest, ResettingTheRoutingKeepsTheHoldModes) {
  AddPoint("Network")->AddFrames(3);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  controller_->SetReplayModeFor("Network", rmPreviousFrames);
  // The reset drops the active point but must keep the previous-frames mode, which lasts as long
  // as its command is held.
  controller_->ResetDataRouting();
  EXPECT_EQ(controller_->GetReplayMode(), rmPreviousFrames);
  EXPECT_EQ(controller_->GetActiveDataPoint(), nullptr);
  // The point is still registered after the reset and just no longer active, so it can be
  // activated by name again. The replay below needs that.
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  controller_->StartReplay();
  // A running replay is no hold mode, so the same reset ends it.
  controller_->ResetDataRouting();
  EXPECT_EQ(controller_->GetReplayMode(), rmNone);
}

// The enable/check rules as data: (setup, command, enable, check).
TEST_F(RoutingTest, CommandStateTable) {
  // The two stopped setups differ in the recent frame alone, 1 or 4 of 4. That decides whether the
  // commands to move forward, move back or replay have a frame to go to.
  enum Setup { kNoPoint, kStoppedAtFirst, kStoppedAtLast, kRunning, kReplaying, kLooping };
  const struct {
    Setup setup;
    std::uint32_t id;
    bool enable;
    bool check;
  } table[] = {
      {kNoPoint, ids::cmd::kStartSimulation, false, false},
      {kNoPoint, ids::cmd::kCustomizeDataSource, true, false},
      {kStoppedAtFirst, ids::cmd::kStartSimulation, true, false},
      {kRunning, ids::cmd::kStartSimulation, false, false},
      {kRunning, ids::cmd::kStopSimulation, true, false},
      {kStoppedAtFirst, ids::cmd::kStopSimulation, false, false},
      {kRunning, ids::cmd::kCustomizeDataSource, false, false},
      {kReplaying, ids::cmd::kCustomizeDataSource, false, false},
      {kReplaying, ids::ctl::kPlayerSpeedSpin, false, false},
      {kStoppedAtFirst, ids::ctl::kPlayerSpeedSpin, true, false},
      {kReplaying, ids::cmd::kStopReplay, true, false},
      {kStoppedAtFirst, ids::cmd::kStopReplay, false, false},
      {kStoppedAtFirst, ids::cmd::kNextFrame, true, false},
      {kStoppedAtLast, ids::cmd::kNextFrame, false, false},
      {kStoppedAtLast, ids::cmd::kLastFrame, false, false},
      {kStoppedAtFirst, ids::cmd::kFirstFrame, false, false},
      {kStoppedAtLast, ids::cmd::kFirstFrame, true, false},
      {kStoppedAtLast, ids::cmd::kPreviousFrame, true, false},
      {kStoppedAtFirst, ids::cmd::kStoreBufferedFrames, true, false},
      {kRunning, ids::cmd::kStoreBufferedFrames, false, false},
      {kReplaying, ids::cmd::kStoreBufferedFrames, false, false},
      {kStoppedAtFirst, ids::cmd::kStartReplay, true, false},
      {kStoppedAtLast, ids::cmd::kStartReplay, false, false},
      {kReplaying, ids::cmd::kStartReplay, true, true},
      {kLooping, ids::cmd::kStartReplay, false, false},
      {kLooping, ids::cmd::kStartReplayLoop, true, true},
      {kReplaying, ids::cmd::kStartReplayLoop, false, false},
      {kStoppedAtFirst, ids::cmd::kStreamFrames, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << "setup " << row.setup << " id " << row.id);
    controller_ = std::make_unique<VhCSimulationDataController>(NoPlugIns());
    if (row.setup != kNoPoint) {
      FakePoint* point = AddPoint("Network");
      point->AddFrames(4, 0.0, 1.0);
      // One delivery is scripted for the running setup; the stopped and replaying setups work on
      // the four buffered frames.
      point->deliveries = {true};
      ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
      // The recent frame is set before a run or replay starts, and is frame 1 in all setups but
      // kStoppedAtLast, so replay and loop have frames ahead of them.
      point->SetRecent(row.setup == kStoppedAtLast ? 4 : 1);
      if (row.setup == kRunning) controller_->StartSimulation();
      if (row.setup == kReplaying) controller_->StartReplay();
      if (row.setup == kLooping) controller_->StartReplayLoop();
    }
    // Both flags start as the opposite of what is expected, so a flag the controller leaves unset
    // fails the row. For a row that expects true and false, the call gets false and true.
    bool enable = !row.enable;
    bool check = !row.check;
    controller_->EvaluateCommandState(row.id, enable, &check);
    EXPECT_EQ(enable, row.enable);
    EXPECT_EQ(check, row.check);
  }
}

TEST_F(RoutingTest, HoldModesEndWhenTheirCommandIsDisabled) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(4, 0.0, 1.0);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  point->SetRecent(4);
  // The mode is set with frame 4 of 4 as the recent one: the state in which a held next-frames
  // command has reached the end of the buffer.
  controller_->SetReplayModeFor("Network", rmNextFrames);
  kt::ui::CmdUI ui(ids::cmd::kNextFrames);
  // This update request does more than fill in the CmdUI: on finding the command disabled it also
  // ends the mode. Without that the controller would stay in a mode whose command the user can no
  // longer release.
  controller_->OnCmdMsg(ids::cmd::kNextFrames, kt::ui::CN_UPDATE_COMMAND_UI, &ui, nullptr);
  EXPECT_EQ(ui.enabled, false);
  EXPECT_EQ(ui.check, 0);
  EXPECT_EQ(controller_->GetReplayMode(), rmNone);
}

TEST_F(RoutingTest, TheCommandMapReportsItsRangesOnly) {
  // The bare numbers are ids the map must decline; the named ones lie in its ranges, kLastSource
  // being the last of the source entries.
  const struct {
    std::uint32_t id;
    bool handled;
  } table[] = {{ids::cmd::kBodiesChanged, true},
               {ids::cmd::kSourceNone, true},
               {ids::cmd::kLastSource, true},
               {38724, false},
               {38742, false},
               {ids::cmd::kNextFrames, true},
               {ids::cmd::kExportVideo, true},
               {38899, false}};
  for (const auto& row : table) {
    kt::ui::HandlerInfo info;
    // Just the returned answer is checked here. The tests below carry commands out through
    // RouteCommand.
    EXPECT_EQ(controller_->OnCmdMsg(row.id, kt::ui::CN_COMMAND, nullptr, &info), row.handled)
        << row.id;
  }
}

TEST_F(RoutingTest, SourceCommandsSelectAndShowTheSources) {
  AddPoint("Network");
  FakePoint* file = AddPoint("File");
  file->stream = "/data/a&b.mdf";
  // Source commands count from 0 in the order the points were added: kFirstSource is Network,
  // kFirstSource + 1 is File.
  kt::ui::CmdUI entry(ids::cmd::kFirstSource + 1);
  controller_->OnCmdMsg(ids::cmd::kFirstSource + 1, kt::ui::CN_UPDATE_COMMAND_UI, &entry, nullptr);
  // The folder is cut from the stream's path, and the ampersand in the file name stays single in
  // the text.
  EXPECT_EQ(entry.text, "File : Fake : a&b.mdf");
  EXPECT_EQ(entry.check, 0);
  EXPECT_EQ(entry.enabled, true);
  controller_->RouteCommand(ids::cmd::kFirstSource + 1);
  EXPECT_EQ(controller_->GetActiveDataPointName(), "File");
  // The same CmdUI is used again, so this update must replace the check of 0 that the first one
  // left in it.
  controller_->OnCmdMsg(ids::cmd::kFirstSource + 1, kt::ui::CN_UPDATE_COMMAND_UI, &entry, nullptr);
  EXPECT_EQ(entry.check, 1);
  kt::ui::CmdUI none(ids::cmd::kSourceNone);
  controller_->OnCmdMsg(ids::cmd::kSourceNone, kt::ui::CN_UPDATE_COMMAND_UI, &none, nullptr);
  EXPECT_EQ(none.check, 0);
  controller_->RouteCommand(ids::cmd::kSourceNone);
  EXPECT_EQ(controller_->GetActiveDataPointName(), "");
}

// The host's list behind the data-source drop-down (and the Sources menu).
class EntryList final : public kt::com::Object<EntryList, IWFCommandList> {
 public:
  // Text and id are kept in the order of the calls, so the position of an entry can be compared
  // with its command id.
  HRESULT AddEntry(const BSTR& text, std::int32_t command_id) override {
    entries.emplace_back(text, command_id);
    return S_OK;
  }
  // The menu only adds.
  HRESULT Clear() override { return E_NOTIMPL; }
  HRESULT get_Count(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT GetEntry(std::int32_t, BSTR*, std::int32_t*) override { return E_NOTIMPL; }
  std::vector<std::pair<std::string, std::int32_t>> entries;
};

// Each entry of the menu is a command that chooses its source; sources past the commands'
// range are left out (never offered as an entry that does nothing) and the log says so once.
TEST_F(RoutingTest, TheSourceMenuOffersOnlyEntriesThatChooseTheirSource) {
  // Both ends are commands, hence the + 1: ids 10 to 12 would make three entries.
  const std::size_t range = ids::cmd::kLastSource - ids::cmd::kFirstSource + 1;
  const struct {
    std::size_t sources;
    std::size_t entries;
    std::size_t warnings;
  } table[] = {{2, 2, 0}, {range, range, 0}, {range + 1, range, 1}, {range + 3, range, 1}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.sources);
    controller_ = std::make_unique<VhCSimulationDataController>(NoPlugIns());
    for (std::size_t i = 0; i < row.sources; ++i) AddPoint("Source" + std::to_string(i));
    std::vector<std::string> warnings;
    const int sink =
        kt::AddLogSink([&](kt::LogLevel level, std::string_view, std::string_view text) {
          // Other warnings may be logged while the points are added, so just those about data
          // sources are counted.
          if (level >= kt::LogLevel::kWarning && text.find("data sources") != std::string::npos)
            warnings.emplace_back(text);
        });
    auto list = EntryList::Create();
    // The menu is filled twice, yet at most one warning is expected: it must not come back with
    // each opening.
    for (int opened = 0; opened < 2; ++opened) {
      // The list refuses Clear, so the test empties it itself; otherwise the second filling would
      // double the entries.
      list->entries.clear();
      controller_->FillDataSourceMenu(list.Get());
    }
    // The sink writes to this row's local vector through a reference, so it has to go before the
    // vector does, and before the ASSERT below, which may leave the function early.
    kt::RemoveLogSink(sink);
    ASSERT_EQ(list->entries.size(), row.entries);
    EXPECT_EQ(warnings.size(), row.warnings) << (warnings.empty() ? "" : warnings[0]);
    if (row.warnings != 0) {
      // Sources are numbered from 0, so the one with the number range is the first left out. The
      // warning must name it.
      EXPECT_NE(warnings[0].find("Source" + std::to_string(range)), std::string::npos)
          << warnings[0];
    }
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
      const auto id = static_cast<std::uint32_t>(list->entries[i].second);
      // The ids must run on without gaps: entry i carries kFirstSource + i and, as checked below,
      // chooses source i.
      EXPECT_EQ(id, ids::cmd::kFirstSource + i);
      kt::ui::HandlerInfo info;
      EXPECT_TRUE(controller_->OnCmdMsg(id, kt::ui::CN_COMMAND, nullptr, &info)) << id;
      controller_->RouteCommand(id);
      EXPECT_EQ(controller_->GetActiveDataPointName(), "Source" + std::to_string(i)) << id;
    }
  }
}

TEST_F(RoutingTest, UnchangedFrameLimitsAreNotWritten) {
  // It starts as true so that writing the limits already in force has to set it to false, not
  // merely leave it alone.
  bool changed = true;
  controller_->WriteFrameLimits(controller_->GetMaxSimulationFrames(),
                                controller_->GetMaxTrackFrames(), changed);
  EXPECT_FALSE(changed);
  controller_->WriteFrameLimits(500, 200, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(controller_->GetMaxSimulationFrames(), 500);
  EXPECT_EQ(controller_->GetMaxTrackFrames(), 200);
}

}  // namespace
}  // namespace scenorama::routing::testing
