// The file point as the data path uses it: writing a buffer frame by frame, reading it back as a
// source, the mode word, track safety and refused files.
#include "reelfeed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "feedcore/simulation_data_tracker.h"
#include "kt/base/dynlib.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/responder.h"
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
    // The data points' message stack is the process's: nothing of an earlier test stays on it.
    SimulationDataPoints::VhCSimulationDataPointsMessageHandler::Instance()->ResetMessageStack();
    path_ = (fs::temp_directory_path() / ("kt_reelfeed_" + std::to_string(::getpid()) + ".mdf"))
                .string();
  }
  void TearDown() override {
    fs::remove(path_);
    for (const std::string& other : others_) fs::remove(other);
    kt::kernel::VhCKinetraProgressBarManager::Reset();
    kt::host::ResetHost();
  }

  // Writes `frames` frames of `bodies` poses into a file of its own with the stamps given
  // (0.001 k when none are), and returns its path.
  std::string WriteOther(int frames, int bodies, std::vector<double> stamps = {}) {
    const std::string other = path_ + "." + std::to_string(others_.size()) + ".mdf";
    others_.push_back(other);
    MdfHeader header;
    header.timestamps = true;
    header.track_safety = SimulationDataPoints::TRACK_SAFE;
    header.body_names = {"Vehicle"};
    MdfWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(other, header, error)) << error;
    for (int k = 0; k < frames; ++k) {
      auto frame = testing::MakeFrame(k, bodies);
      frame->SetTimestampExact(k < static_cast<int>(stamps.size()) ? stamps[k] : 0.001 * k);
      EXPECT_TRUE(writer.WriteFrame(*frame, error)) << error;
    }
    EXPECT_TRUE(writer.Finish(error)) << error;
    return other;
  }
  // Writes frames of "no data" samples (one byte each on disk, a whole sample in memory): the
  // first frame with `first` samples, the others with `samples`.
  std::string WriteNoData(int frames, std::uint32_t first, std::uint32_t samples) {
    const std::string other = path_ + "." + std::to_string(others_.size()) + ".mdf";
    others_.push_back(other);
    MdfHeader header;
    MdfWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(other, header, error)) << error;
    for (int k = 0; k < frames; ++k) {
      VhCSimulationDataFrame frame;
      const std::uint32_t n = k == 0 ? first : samples;
      frame.Reserve(n);
      for (std::uint32_t s = 0; s < n; ++s) {
        frame.EmplaceTail().setStreamType(SimulationDataPoints::SDP_STREAM_NOT_SET);
      }
      EXPECT_TRUE(writer.WriteFrame(frame, error)) << error;
    }
    EXPECT_TRUE(writer.Finish(error)) << error;
    return other;
  }
  // The texts of the recorded messages of an id.
  static std::vector<std::string> Texts(std::int32_t id) {
    std::vector<std::string> texts;
    for (const auto& m : kt::host::MessageLog::Instance().WithId(id)) {
      std::string text;
      for (const auto& p : m.parameters) text += p + "|";
      texts.push_back(text);
    }
    return texts;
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
  std::vector<std::string> others_;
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
  // A bulk source and a sink, unlike the stream source whose defaults it takes otherwise.
  EXPECT_EQ(point->CanBeSource(), 1);
  EXPECT_EQ(point->CanBeSink(), 1);
  EXPECT_EQ(point->IsBulkSource(), 1);
  EXPECT_EQ(point->IsStreamSource(), 0);
  EXPECT_EQ(point->IsSink(), 0);
  EXPECT_EQ(point->CheckConsistency(), 0);  // no file yet
  EXPECT_EQ(point->GetVersion(), 1);
  EXPECT_EQ(point->NeedWindowsTimeStamp(), 0);
  // It knows no parameter: the router never hears of data waiting.
  int waiting = 7;
  EXPECT_EQ(point->getParameter(SimulationDataPoints::SDP_PARAMETER_DATA_WAITING, &waiting), -1);
  EXPECT_EQ(waiting, 7);
}

// The memory limit is the host's setting (else half of the physical memory): a file whose frames
// would need more is refused with the reason, and the point keeps its file and frames.
TEST_F(ReelfeedTest, AFileAboveTheMemoryLimitIsRefusedAndTheOpenFileStays) {
  Store(3, SimulationDataPoints::TRACK_SAFE, true);
  VhCReelfeed file;
  file.InitializeMessageHandler(1);
  ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
  const std::string big = WriteOther(1000, 30);  // about 3 MB of frames
  const std::uint64_t physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(MotionDataMemoryLimit(), physical / 2);
  kt::host::Settings::Instance().SetInt(kMotionDataLimitSetting, 1);
  EXPECT_EQ(MotionDataMemoryLimit(), std::uint64_t{1} << 20);
  kt::host::MessageLog::Instance().Clear();
  EXPECT_EQ(file.SetChannelProperties("MDF", big, 1, 0), 0);
  const auto texts = Texts(kMessageCannotRead);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(big + "|the motion data file needs about "), std::string::npos)
      << texts[0];
  EXPECT_NE(texts[0].find("more than the 1.0 MB allowed"), std::string::npos) << texts[0];
  EXPECT_EQ(file.GetFrameBufferSizeEx(), 3u);
  EXPECT_EQ(file.GetStream(), path_);
  kt::host::Settings::Instance().SetInt(kMotionDataLimitSetting, 8);
  EXPECT_EQ(file.SetChannelProperties("MDF", big, 1, 0), 1);
  EXPECT_EQ(file.GetFrameBufferSizeEx(), 1000u);
}

// The load is a progress activity of the host's frame: the point's own (a track's) or the data
// path's load (41), connected for the load when nobody did. Its Cancel stops the load, and the
// point keeps its file and frames.
TEST_F(ReelfeedTest, TheLoadShowsProgressAndItsCancelKeepsTheOpenFile) {
  using kt::kernel::VhCKinetraProgressBarManager;
  Store(3, SimulationDataPoints::TRACK_SAFE, true);
  VhCReelfeed file;
  file.InitializeMessageHandler(1);
  ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
  const std::string big = WriteOther(1500, 30);  // several read blocks
  kt::ui::ScriptedResponder responder;
  kt::ui::ScopedResponder scope(responder);
  responder.QueueProgressCancel(0, 10);
  kt::host::MessageLog::Instance().Clear();
  EXPECT_EQ(file.SetChannelProperties("MDF", big, 1, 0), 0);
  EXPECT_EQ(file.GetFrameBufferSizeEx(), 3u) << "nothing of the cancelled file stays";
  EXPECT_EQ(file.GetStream(), path_);
  const auto log = kt::host::MessageLog::Instance().WithId(kMessageCannotRead);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].severity, 2) << "a warning";
  EXPECT_EQ(log[0].parameters.back(), "the loading was cancelled");
  ASSERT_FALSE(responder.progress_requests.empty());
  EXPECT_EQ(responder.progress_requests.front().activity, 41);
  EXPECT_EQ(responder.progress_requests.front().count, 100);
  EXPECT_GE(responder.progress_requests.back().position, 10);
  EXPECT_LT(responder.progress_requests.back().position, 100);
  EXPECT_FALSE(VhCKinetraProgressBarManager::IsConnected(41)) << "connected for the load only";

  // The user ends the program (Ctrl+C, SIGTERM: the host's cancel source) while a file loads:
  // the load stops at its next step, not at its end.
  int asked = 0;
  kt::kernel::SetProgressCancelSource([&asked] { return ++asked >= 2; });
  kt::host::MessageLog::Instance().Clear();
  file.ResetMessageStack();
  EXPECT_EQ(file.SetChannelProperties("MDF", big, 1, 0), 0);
  kt::kernel::SetProgressCancelSource({});
  EXPECT_EQ(asked, 2) << "asked after each block until it said so";
  EXPECT_EQ(file.GetFrameBufferSizeEx(), 3u);
  ASSERT_EQ(kt::host::MessageLog::Instance().WithId(kMessageCannotRead).size(), 1u);
  EXPECT_EQ(kt::host::MessageLog::Instance().WithId(kMessageCannotRead)[0].parameters.back(),
            "the loading was cancelled");

  // A track's load: the activity it was given, connected by the track, runs to the end.
  VhCKinetraProgressBarManager::ConnectProgressActivity(151, "", "");
  file.SetProgressBarActivityID(151);
  responder.progress_requests.clear();
  ASSERT_EQ(file.SetChannelProperties("MDF", big, 1, 0), 1);
  EXPECT_EQ(file.GetFrameBufferSizeEx(), 1500u);
  EXPECT_EQ(VhCKinetraProgressBarManager::GetProgressPosition(151), 100);
  EXPECT_TRUE(VhCKinetraProgressBarManager::IsConnected(151)) << "left to the track";
  ASSERT_FALSE(responder.progress_requests.empty());
  EXPECT_EQ(responder.progress_requests.back().activity, 151);
}

// A file whose samples take more than four times its size in memory ("no data" samples: one
// byte on disk, 68 in memory; the 64 MB file of them took 4.6 GB and 37 s), and more than 16 MB,
// is loaded only when the user says Yes to question 623: asked once, before the frames are made
// when the first frame shows it, else as soon as the frames made so far do. Poses and instrument
// values never ask.
TEST_F(ReelfeedTest, AFileWhoseSamplesTakeManyTimesItsSizeIsLoadedOnlyWhenTheUserAgrees) {
  Store(3, SimulationDataPoints::TRACK_SAFE, true);
  const struct {
    const char* what;
    std::string path;
    std::vector<std::int32_t> answers;  // to question 623
    int questions;
    int result;
    std::uint32_t frames;  // in the buffer afterwards
  } cases[] = {
      {"poses and instrument values", WriteOther(200, 30), {}, 0, 1, 200},
      {"no data, No", WriteNoData(20, 20000, 20000), {7}, 1, 0, 3},
      {"no data, Yes", WriteNoData(20, 20000, 20000), {6}, 1, 1, 20},
      {"no data after a small first frame, No", WriteNoData(20, 1, 20000), {7}, 1, 0, 3},
      // 68 times its size too, but 16 MB or less: not worth a question.
      {"a few no data samples", WriteNoData(20, 2000, 2000), {}, 0, 1, 20},
  };
  for (const auto& c : cases) {
    VhCReelfeed file;
    file.InitializeMessageHandler(1);
    ASSERT_EQ(file.SetChannelProperties("MDF", path_, 1, 0), 1);
    kt::host::MessageLog::Instance().Clear();
    kt::host::MessageLog::Instance().QueueAnswers(c.answers);
    EXPECT_EQ(file.SetChannelProperties("MDF", c.path, 1, 0), c.result) << c.what;
    const auto questions = kt::host::MessageLog::Instance().WithId(kMessageLoadLargeSamples);
    ASSERT_EQ(static_cast<int>(questions.size()), c.questions) << c.what;
    EXPECT_EQ(file.GetFrameBufferSizeEx(), c.frames) << c.what;
    if (c.questions == 0) continue;
    EXPECT_TRUE(kt::host::IsQuestion(questions[0])) << c.what;
    ASSERT_EQ(questions[0].parameters.size(), 2u) << c.what;
    EXPECT_EQ(questions[0].parameters[0], c.path) << c.what;
    EXPECT_NE(questions[0].parameters[1].find("would take about "), std::string::npos)
        << questions[0].parameters[1];
    if (c.result == 1) continue;
    EXPECT_EQ(file.GetStream(), path_) << c.what << ": the open file stays";
    const auto refused = kt::host::MessageLog::Instance().WithId(kMessageCannotRead);
    ASSERT_EQ(refused.size(), 1u) << c.what;
    EXPECT_EQ(refused[0].severity, 2) << c.what << ": a warning (the user's choice)";
    EXPECT_NE(refused[0].parameters.back().find("it was not loaded: its samples would take about"),
              std::string::npos)
        << refused[0].parameters.back();
  }
}

// A write that fails says why once (message 621 names the file and gives the system's reason),
// and a name as long as the folder allows is written all the same (its partial file takes a
// shortened name; the ".part" behind 252 bytes was too long).
TEST_F(ReelfeedTest, AWriteSaysWhyItFailedAndTheLongestNameIsWritten) {
  const fs::path folder = fs::path(path_).parent_path();
  const struct {
    const char* what;
    std::string path;
    bool written;
    std::string reason;
  } cases[] = {
      {"a missing folder", "/nonexistent-folder/x.mdf", false,
       "the partial file \"x.mdf.part\" cannot be created: No such file or directory"},
      {"a name of 255 bytes", (folder / (std::string(251, 'n') + ".mdf")).string(), true, ""},
      {"a name of 255 bytes in UTF-8", (folder / ("nnnn" + std::string(123, '\0') + ".mdf")).string(),
       true, ""},
  };
  for (auto c : cases) {
    // Two-byte characters: 123 times "ä" (a name of 254 bytes, cut inside a character).
    for (std::size_t at = c.path.find('\0'); at != std::string::npos; at = c.path.find('\0')) {
      c.path.replace(at, 1, "\xC3\xA4");
    }
    kt::host::MessageLog::Instance().Clear();
    VhCReelfeed file;
    file.InitializeMessageHandler(1);
    file.setBodyNames({"Vehicle"});
    ASSERT_EQ(file.SetChannelProperties("MDF", c.path, WriteMode(1), 0), 1) << c.what;
    const int opened = file.OpenConnection();
    if (opened == 1) {
      auto frame = testing::MakeFrame(0, 1);
      VhCSimulationDataTracker list;
      list.AddTail(frame.get());
      EXPECT_EQ(file.SetSimulationData(list), 1) << c.what;
      file.CloseConnection();
    }
    EXPECT_EQ(fs::exists(c.path), c.written) << c.what;
    const auto texts = Texts(kMessageCannotWrite);
    if (c.written) {
      EXPECT_TRUE(texts.empty()) << c.what << ": " << (texts.empty() ? "" : texts[0]);
      for (const auto& entry : fs::directory_iterator(fs::path(c.path).parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.rfind("nnnn", 0) == 0 && entry.path().extension() == ".part")
            << c.what << ": a partial file was left: " << name;
      }
      fs::remove(c.path);
      continue;
    }
    ASSERT_EQ(texts.size(), 1u) << c.what;
    EXPECT_EQ(texts[0], c.path + "|" + c.reason + "|") << c.what;
    const std::string shown = kt::host::FillMessageText(
        *kt::host::MessageCatalogueText(kMessageCannotWrite), {c.path, c.reason});
    EXPECT_EQ(shown.find("cannot be written"), shown.rfind("cannot be written")) << shown;
  }
}

// Refused stamps, a folder and stamps that go backwards, as the point reports them.
TEST_F(ReelfeedTest, TheReasonsAFileIsRefusedOrReadWithARemarkAreOnTheStack) {
  VhCReelfeed file;
  file.InitializeMessageHandler(1);
  const fs::path folder = path_ + ".folder.mdf";
  fs::create_directory(folder);
  const struct {
    const char* what;
    std::string path;
    int result;
    std::int32_t id;
    std::string says;
  } cases[] = {
      {"a folder", folder.string(), 0, kMessageCannotRead, "is a folder, not a motion data file"},
      {"a stamp that is not a number",
       WriteOther(3, 1, {0.0, std::numeric_limits<double>::quiet_NaN(), 1.0}), 0,
       kMessageCannotRead, "frame 2 has a time stamp that is not a finite number"},
      {"stamps going backwards", WriteOther(3, 1, {0.0, 1.0, 0.5}), 1, kMessageReadWithRemark,
       "the time stamps go backwards at frame 3 (0.500 s after 1.000 s)"},
  };
  for (const auto& c : cases) {
    kt::host::MessageLog::Instance().Clear();
    file.ResetMessageStack();
    EXPECT_EQ(file.SetChannelProperties("MDF", c.path, 1, 0), c.result) << c.what;
    const auto texts = Texts(c.id);
    ASSERT_EQ(texts.size(), 1u) << c.what;
    EXPECT_NE(texts[0].find(c.says), std::string::npos) << c.what << ": " << texts[0];
  }
  fs::remove(folder);
}

}  // namespace
}  // namespace Reelfeed
