// Storing the source's buffer into a motion data file and opening it as the source, through the
// motion data file plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>

#include "kt/host/message_service.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/responder.h"
#include "routing_fixture.h"

namespace scenorama::routing::testing {
namespace {

namespace fs = std::filesystem;
using kt::host::MessageLog;

// Fills the first of six module slots and leaves the others empty; the module is looked for beside
// the test executable.
scenorama::routing::PlugInSet FilePlugIn() {
  scenorama::routing::PlugInSet set;
  set.modules = {"ReelfeedU.dll", "", "", "", "", ""};
  set.folder = kt::ExecutableFolder();
  return set;
}

// Compares two buffers frame by frame, including flags, ids and poses. An ASSERT in here leaves
// this helper but not the calling test.
void ExpectSameBuffers(const SimulationDataPoints::VhCSimulationDataFrames& a,
                       const SimulationDataPoints::VhCSimulationDataFrames& b) {
  // The loop below walks b and advances an iterator of a alongside, so unequal counts would run
  // that iterator past its end.
  ASSERT_EQ(a.GetCount(), b.GetCount());
  EXPECT_EQ(a.GetTimestampsSupported(), b.GetTimestampsSupported());
  EXPECT_EQ(a.GetTrackSafety(), b.GetTrackSafety());
  auto x = a.GetFrameList().begin();
  for (const auto& frame : b.GetFrameList()) {
    const auto& other = *x;
    ++x;
    ASSERT_EQ(frame->GetCount(), other->GetCount());
    // Compares the bits and not the values: a rounding in the last place fails, 0.0 differs from
    // -0.0, and equal NaN patterns match.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(frame->GetTimestamp()),
              std::bit_cast<std::uint64_t>(other->GetTimestamp()));
    EXPECT_EQ(frame->GetFrameId(), other->GetFrameId());
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(frame->GetCount()); ++i) {
      // 64 bytes are the 4 x 4 floats of one matrix.
      EXPECT_EQ(std::memcmp(frame->GetSimulationData(i)->GetMatrix4x4(),
                            other->GetSimulationData(i)->GetMatrix4x4(), 64),
                0);
    }
  }
}

class MotionFileTest : public RoutingTest {
 protected:
  // The base fixture is set up first; its controller is then replaced by one that has the file
  // plug-in.
  void SetUp() override {
    RoutingTest::SetUp();
    controller_ = std::make_unique<VhCSimulationDataController>(FilePlugIn());
    // The process id keeps test processes that run side by side from sharing a file.
    path_ = (fs::temp_directory_path() / ("kt_routing_" + std::to_string(::getpid()) + ".mdf"))
                .string();
    kt::ui::SetResponder(&responder_);
  }
  // The responder is a member of this fixture, so the global pointer to it is cleared before it is
  // destroyed. Removing a path that does not exist is no error, which suits the tests that store
  // nothing.
  void TearDown() override {
    kt::ui::SetResponder(nullptr);
    fs::remove(path_);
    RoutingTest::TearDown();
  }
  std::string path_;
  kt::ui::ScriptedResponder responder_;
};

// Stores from one point, opens the file in another, then compares and replays, so both directions
// of the plug-in are covered.
TEST_F(MotionFileTest, AStoredBufferOpensAsTheSameSource) {
  FakePoint* source = AddPoint("Network");
  source->AddFrames(25, 3.0, 0.01);
  source->instruments = {"speed"};
  source->units = {"m/s"};
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  // Moves off the default position, so that a store which walked the buffer and left the position
  // changed would be noticed.
  source->SetRecent(7);
  MessageLog::Instance().Clear();

  // The answer must be waiting before the store is called, as the dialog takes it from the queue.
  responder_.QueueFileChoice(std::vector<std::string>{path_});
  EXPECT_EQ(controller_->StoreBufferedFrames(), 1);
  ASSERT_EQ(responder_.file_dialogs.size(), 1u);
  EXPECT_FALSE(responder_.file_dialogs[0].open);
  EXPECT_EQ(responder_.file_dialogs[0].filter, "Motion Data file (*.mdf)|*.mdf||");
  // On success message 529 appears once and 530, the failure message, not at all.
  EXPECT_EQ(MessageLog::Instance().WithId(529).size(), 1u);
  EXPECT_TRUE(MessageLog::Instance().WithId(530).empty());
  // The store is confirmed in a box, not only in the message log.
  ASSERT_FALSE(responder_.message_boxes.empty());
  EXPECT_EQ(responder_.message_boxes.back().text,
            "The simulation data was stored in \"" + path_ + "\".");
  std::uint32_t index = 0;
  ASSERT_NE(source->GetRecent(index), nullptr);
  EXPECT_EQ(index, 7u) << "the source keeps its position";
  // Copied while "Network" is still the active source, to be compared with what "File" loads
  // later.
  auto expected = source->CopySimulationFrameBuffer();

  // Open it as the source.
  ASSERT_TRUE(controller_->ActivateDataPoint("File"));
  responder_.QueueFileChoice(std::vector<std::string>{path_});
  EXPECT_EQ(controller_->OpenMotionDataFile("File"), 1);
  EXPECT_EQ(controller_->GetActiveDataPointName(), "File");
  auto opened = controller_->CopyActiveFrameBuffer();
  ASSERT_TRUE(opened);
  ExpectSameBuffers(*expected, *opened);
  std::vector<std::string> bodies;
  // The result is the number of names, and they must come from the file, as "File" is the active
  // point now.
  EXPECT_EQ(controller_->GetCurrentBodyNames(bodies), 2);
  EXPECT_EQ(bodies, (std::vector<std::string>{"Vehicle", "Wheel"}));
  std::vector<std::string> names, units;
  EXPECT_EQ(controller_->GetInstrumentNamesAndUnits(names, units, 0), 1);
  EXPECT_EQ(units, std::vector<std::string>{"m/s"});

  // And replays it.
  controller_->ShowFirstFrame("");
  controller_->StartReplay();
  // The buffer starts at 3.0 with frames 0.01 apart, so 0.1 seconds later the replay stands at
  // 3.1. A single step skips the frames in between.
  clock_.Advance(0.1);
  EXPECT_EQ(controller_->Step(), 1);
  double t = 0.0;
  ASSERT_TRUE(controller_->GetCurrentFrameTime(t));
  // Times built from steps of 0.01 are not exact in binary, hence the tolerance.
  EXPECT_NEAR(t, 3.1, 1e-9);
}

TEST_F(MotionFileTest, NoStoreWhileRunningOrReplayingAndNoMessage) {
  FakePoint* source = AddPoint("Network");
  source->AddFrames(3);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  controller_->StartReplay();
  MessageLog::Instance().Clear();
  responder_.QueueFileChoice(std::vector<std::string>{path_});
  // The refusal comes after the file was chosen: the dialog appears, but there is neither a
  // message nor a file.
  EXPECT_EQ(controller_->StoreBufferedFrames(), 0);
  EXPECT_EQ(responder_.file_dialogs.size(), 1u) << "the dialog is still shown";
  EXPECT_EQ(MessageLog::Instance().Count(), 0u);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(MotionFileTest, AFailedStoreIsReportedAsAnError) {
  FakePoint* source = AddPoint("Network");
  source->AddFrames(3);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  MessageLog::Instance().Clear();
  // The folder does not exist, so the file cannot be created and the store fails after a valid
  // choice.
  responder_.QueueFileChoice(std::vector<std::string>{"/nonexistent-folder/x.mdf"});
  EXPECT_EQ(controller_->StoreBufferedFrames(), 0);
  const auto errors = MessageLog::Instance().WithId(530);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].severity, 3);
}

TEST_F(MotionFileTest, CancellingTheOpenDialogChangesNothing) {
  ASSERT_TRUE(controller_->ActivateDataPoint("File"));
  // An empty choice stands for Cancel. The call still returns 1, so that result does not prove
  // that a file was loaded; the frame count of 0 does show it was not.
  responder_.QueueFileChoice(std::nullopt);
  EXPECT_EQ(controller_->OpenMotionDataFile("File"), 1);
  EXPECT_EQ(controller_->GetActiveFrameCount(), 0u);
  EXPECT_EQ(controller_->OpenMotionDataFile("Network"), 0) << "not an active point";
}

TEST_F(MotionFileTest, WithoutTheFilePlugInNothingIsStored) {
  // Replaces the controller from SetUp. The new one is built before the assignment destroys the
  // old one, so both exist for a moment.
  controller_ = std::make_unique<VhCSimulationDataController>(NoPlugIns());
  FakePoint* source = AddPoint("Network");
  source->AddFrames(3);
  ASSERT_TRUE(controller_->ActivateDataPoint("Network"));
  // Calls the router directly, without a dialog, so the result 0 comes from the store itself and
  // not from a missing file choice.
  EXPECT_EQ(Router().StoreBufferToFile("MDF", path_), 0);
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
}  // namespace scenorama::routing::testing
