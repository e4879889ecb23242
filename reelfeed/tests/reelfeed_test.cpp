// The file point as the data path uses it: writing a buffer frame by frame, reading it back as a
// source, the mode word, track safety and refused files.
#include "reelfeed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "feedcore/simulation_data_tracker.h"
#include "kt/base/dynlib.h"
#include "kt/host/host.h"
#include "mdf_test_support.h"

namespace Reelfeed {
namespace {

namespace fs = std::filesystem;
using SimulationDataPoints::TRACK_SAFETY;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhCSimulationDataTracker;

std::int32_t WriteMode(std::uint32_t frames) {
  return static_cast<std::int32_t>((frames % 65536u) * 65536u + 2u);
}

class ReelfeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    path_ = (fs::temp_directory_path() / ("kt_reelfeed_" + std::to_string(::getpid()) + ".mdf"))
                .string();
  }
  void TearDown() override {
    fs::remove(path_);
    kt::host::ResetHost();
  }

  // Writes frames 0..n-1 the way the data path stores a buffer. `safety_first` gives the track
  // safety before the channel properties instead of after.
  void Store(std::uint32_t n, TRACK_SAFETY safety, bool safety_first, int bodies = 2) {
    VhCReelfeed file;
    file.InitializeMessageHandler(1);
    file.SetTimestampSupport(1);
    if (safety_first) file.SetTrackSafety(safety);
    file.setBodyNames({"Vehicle", "WheelFL"});
    file.setInstrumentNames({"speed"});
    file.setInstrumentUnits({"km/h"});
    ASSERT_EQ(file.SetChannelProperties("MDF", path_, WriteMode(n), 0), 1);
    if (!safety_first) file.SetTrackSafety(safety);
    ASSERT_EQ(file.OpenConnection(), 1);
    for (std::uint32_t k = 0; k < n; ++k) {
      auto frame = testing::MakeFrame(static_cast<int>(k), bodies);
      VhCSimulationDataTracker list;
      list.SetSimulationDataPoints("Network");
      list.AddTail(frame.get());
      ASSERT_EQ(file.SetSimulationData(list), 1);
    }
    file.CloseConnection();
    EXPECT_FALSE(file.GetMessageStack()) << "no problem reported";
  }

  std::string path_;
};

TEST_F(ReelfeedTest, StoredFramesOpenAsTheSameBuffer) {
  for (const bool safety_first : {true, false}) {
    Store(40, SimulationDataPoints::TRACK_CONDITIONALLY_SAFE, safety_first);
    VhCReelfeed file;
    ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
    EXPECT_EQ(file.GetStream(), path_);
    EXPECT_EQ(file.GetType(), "MDF");
    EXPECT_EQ(file.GetConfigurationInfoText(0), "File : MDF : " + fs::path(path_).filename().string());
    EXPECT_EQ(file.IsSource(), 1);
    EXPECT_EQ(file.GetTimestampsSupported(), 1);
    EXPECT_EQ(file.GetFrameBufferTrackSafety(), SimulationDataPoints::TRACK_CONDITIONALLY_SAFE)
        << "safety given " << (safety_first ? "before" : "after") << " the channel properties";
    std::uint32_t reason = 9;
    EXPECT_EQ(file.IsTrackSafe(reason), SimulationDataPoints::TRACK_CONDITIONALLY_SAFE);
    std::string bodies;
    EXPECT_EQ(file.GetBodies(&bodies, 0), 1);
    EXPECT_EQ(bodies, "Vehicle|WheelFL");
    std::vector<std::string> names, units;
    EXPECT_EQ(file.getInstrumentNames(names, false), 1);
    EXPECT_EQ(file.getInstrumentUnits(units, false), 1);
    EXPECT_EQ(names, std::vector<std::string>{"speed"});
    EXPECT_EQ(units, std::vector<std::string>{"km/h"});
    ASSERT_EQ(file.GetFrameBufferSizeEx(), 40u);
    std::uint32_t position = 0;
    EXPECT_NE(file.GetRecent(position), nullptr);
    EXPECT_EQ(position, 1u) << "an opened file starts at its first frame";
    for (std::uint32_t k = 0; k < 40; ++k) {
      ASSERT_EQ(file.SetRecent(k + 1), 1);
      auto expected = testing::MakeFrame(static_cast<int>(k));
      expected->SetFrameId(static_cast<std::int32_t>(k + 1));  // positions in the buffer
      testing::ExpectSameFrame(*expected, *file.GetRecent(position));
    }
  }
}

// 70000 frames: the mode word carries 70000 - 65536 = 4464 in its upper half; the file holds all.
TEST_F(ReelfeedTest, TheModeWordsFrameCountWrapsAndIsNotTrusted) {
  EXPECT_EQ(static_cast<std::uint32_t>(WriteMode(70000)) >> 16, 4464u);
  Store(70000, SimulationDataPoints::TRACK_SAFE, true, 1);
  VhCReelfeed file;
  ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
  EXPECT_EQ(file.GetFrameBufferSizeEx(), 70000u);
  std::uint32_t id = 0;
  ASSERT_EQ(file.SetRecent(70000), 1);
  const VhCSimulationDataFrame* last = file.GetRecent(id);
  ASSERT_NE(last, nullptr);
  auto expected = testing::MakeFrame(69999, 1);
  expected->SetFrameId(70000);
  testing::ExpectSameFrame(*expected, *last);
}

TEST_F(ReelfeedTest, ARefusedFileKeepsTheOpenFileAndReportsOnTheStack) {
  Store(3, SimulationDataPoints::TRACK_SAFE, true);
  VhCReelfeed file;
  file.InitializeMessageHandler(1);
  ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
  const std::string other = path_ + ".broken.mdf";
  {
    std::ifstream in(path_, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::ofstream out(other, std::ios::binary);
    out << bytes.substr(0, bytes.size() - 1);
  }
  const std::string missing = path_ + ".missing.mdf";
  for (const std::string& bad : {other, missing, std::string()}) {
    EXPECT_EQ(file.SetChannelProperties("MDF", bad, 1, 0), 0) << bad;
    EXPECT_TRUE(file.GetMessageStack()) << "the reason is on the stack: " << bad;
    EXPECT_EQ(file.GetFrameBufferSizeEx(), 3u) << "no partial buffer: " << bad;
    EXPECT_EQ(file.GetStream(), path_);
  }
  fs::remove(other);
}

TEST_F(ReelfeedTest, AFailedWriteReportsAndLeavesNoFile) {
  VhCReelfeed file;
  file.InitializeMessageHandler(1);
  ASSERT_EQ(file.SetChannelProperties("MDF", "/nonexistent-folder/x.mdf", WriteMode(1), 0), 1);
  EXPECT_EQ(file.OpenConnection(), 0);
  EXPECT_TRUE(file.GetMessageStack());
  VhCSimulationDataTracker list;
  auto frame = testing::MakeFrame(0);
  list.AddTail(frame.get());
  EXPECT_EQ(file.SetSimulationData(list), 0) << "nothing is open to write to";
  file.CloseConnection();
  EXPECT_FALSE(fs::exists("/nonexistent-folder/x.mdf"));
}

TEST_F(ReelfeedTest, RunningFromAFilePlaysItsFramesInOrder) {
  Store(3, SimulationDataPoints::TRACK_SAFE, true);
  VhCReelfeed file;
  ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
  ASSERT_EQ(file.OpenConnection(), 1);
  std::vector<std::uint32_t> ids;
  std::uint32_t id = 0;
  while (file.GetSimulationData(id) != nullptr) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(ReelfeedTest, TheModuleExportsTheFactory) {
  kt::DynamicLibrary module;
  ASSERT_TRUE(module.Load("ReelfeedU.dll", kt::ExecutableFolder())) << module.LastError();
  auto factory = module.Function<SimulationDataPoints::VhTCreateSimulationDataPointFactory>(
      SimulationDataPoints::kSimulationDataPointFactoryName);
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> point(factory());
  ASSERT_TRUE(point);
  EXPECT_EQ(point->GetName(), "File");
  EXPECT_EQ(point->GetGuiCaption(), "File");
  EXPECT_EQ(point->CanBeSource(), 1);
  EXPECT_EQ(point->IsBulkSource(), 1);
}

}  // namespace
}  // namespace Reelfeed
