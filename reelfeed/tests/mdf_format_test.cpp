// The ".mdf" layout: what is written reads back bit for bit, and every malformed file is refused.
#include "mdf_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "feedcore/simulation_data_frames.h"
#include "mdf_test_support.h"

namespace Reelfeed {
namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
namespace fs = std::filesystem;

class MdfFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("kt_mdf_format_" + std::to_string(::getpid()) + ".mdf"))
                .string();
    header_.timestamps = true;
    header_.track_safety = SimulationDataPoints::TRACK_CONDITIONALLY_SAFE;
    header_.body_names = {"Vehicle", "Rad vorne links \xc3\xa4"};
    header_.instrument_names = {"speed"};
    header_.instrument_units = {"m/s"};
  }
  void TearDown() override {
    fs::remove(path_);
    fs::remove(path_ + ".part");
  }
  // Writes `frames` frames of MakeFrame and returns the file's bytes.
  std::string WriteFile(int frames) {
    MdfWriter writer;
    std::string error;
    EXPECT_TRUE(writer.Open(path_, header_, error)) << error;
    for (int k = 0; k < frames; ++k) EXPECT_TRUE(writer.WriteFrame(*testing::MakeFrame(k), error));
    EXPECT_TRUE(writer.Finish(error)) << error;
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Read(const std::string& bytes, MdfHeader& header, std::string& error,
                   std::vector<std::unique_ptr<VhCSimulationDataFrame>>* frames = nullptr) {
    std::istringstream in(bytes);
    return ReadMdf(in, bytes.size(), header,
                   [frames](std::unique_ptr<VhCSimulationDataFrame> f) {
                     if (frames) frames->push_back(std::move(f));
                   },
                   error);
  }

  // Writes one frame per entry: MakeFrame(k, bodies[k]) stamped with stamps[k].
  void WriteFrames(const std::vector<double>& stamps, const std::vector<int>& bodies) {
    MdfWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path_, header_, error)) << error;
    for (std::size_t k = 0; k < stamps.size(); ++k) {
      auto frame = testing::MakeFrame(static_cast<int>(k), bodies[k]);
      frame->SetTimestampExact(stamps[k]);
      ASSERT_TRUE(writer.WriteFrame(*frame, error)) << error;
    }
    ASSERT_TRUE(writer.Finish(error)) << error;
  }

  std::string path_;
  MdfHeader header_;
};

TEST_F(MdfFormatTest, WrittenFramesReadBackBitForBit) {
  const std::string bytes = WriteFile(5);
  MdfHeader header;
  std::string error;
  std::vector<std::unique_ptr<VhCSimulationDataFrame>> frames;
  ASSERT_TRUE(Read(bytes, header, error, &frames)) << error;
  EXPECT_TRUE(header.timestamps);
  EXPECT_EQ(header.track_safety, SimulationDataPoints::TRACK_CONDITIONALLY_SAFE);
  EXPECT_EQ(header.frame_count, 5u);
  EXPECT_EQ(header.body_names, header_.body_names);
  EXPECT_EQ(header.instrument_names, header_.instrument_names);
  EXPECT_EQ(header.instrument_units, header_.instrument_units);
  ASSERT_EQ(frames.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    auto expected = testing::MakeFrame(k);
    expected->SetFrameId(0);
    testing::ExpectSameFrame(*expected, *frames[k]);
  }
}

TEST_F(MdfFormatTest, AnUnfinishedWriteLeavesTheExistingFileAlone) {
  const std::string before = WriteFile(2);
  {
    MdfWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path_, header_, error));
    ASSERT_TRUE(writer.WriteFrame(*testing::MakeFrame(0), error));
    EXPECT_TRUE(fs::exists(path_ + ".part"));
  }  // abandoned
  EXPECT_FALSE(fs::exists(path_ + ".part"));
  std::ifstream in(path_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(MdfFormatTest, AWriteIntoAMissingFolderFailsWithAReason) {
  MdfWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Open("/nonexistent-folder/x.mdf", header_, error));
  EXPECT_FALSE(error.empty());
}

// Each malformed variant of a good two-frame file is refused with a reason, and no frame of a
// refused file is handed out after the point where it went wrong.
TEST_F(MdfFormatTest, MalformedFilesAreRefused) {
  const std::string good = WriteFile(2);
  auto with_u32 = [&good](std::size_t offset, std::uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // Offset of the first frame's sample count: header, three texts.
  std::size_t names = 32;
  for (const auto& t : {header_.body_names[0], header_.body_names[1], header_.instrument_names[0],
                        header_.instrument_units[0]}) {
    names += 4 + t.size();
  }
  const std::size_t first_samples = names + 12;
  const std::size_t first_kind = names + 16;
  std::string bad_kind = good;
  bad_kind[first_kind] = 7;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 20)},
      {"wrong magic", "XTMDF" + good.substr(5)},
      {"version 2", with_u32(8, 2)},
      {"unknown flag", with_u32(12, 3)},
      {"track safety 3", with_u32(16, 3)},
      {"unfinished", with_u32(20, 0xFFFFFFFFu)},
      {"one frame more", with_u32(20, 3)},
      {"frame count huge", with_u32(20, 0x7FFFFFFF)},
      {"one frame less (trailing data)", with_u32(20, 1)},
      {"body count huge", with_u32(24, 0x40000000)},
      {"instrument count huge", with_u32(28, 0x40000000)},
      {"name length huge", with_u32(32, 0xFFFFFFF0u)},
      {"sample count huge", with_u32(first_samples, 0x00FFFFFF)},
      {"sample count one more", with_u32(first_samples, 17)},
      {"unknown sample kind", bad_kind},
      {"truncated in the last frame", good.substr(0, good.size() - 3)},
      {"trailing byte", good + "x"},
  };
  MdfHeader header;
  std::string error;
  ASSERT_TRUE(Read(good, header, error)) << error;
  for (const auto& c : cases) {
    std::string reason;
    MdfHeader h;
    h.frame_count = 77;
    EXPECT_FALSE(Read(c.bytes, h, reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_EQ(h.frame_count, 77u) << c.what << ": the header is given only for a good file";
  }
}

// A file of several read blocks comes in bit for bit, in one pass: the progress is told after
// every block, in order, up to the whole file.
TEST_F(MdfFormatTest, AFileOfManyBlocksReadsInOnePassBitForBit) {
  constexpr int kFrames = 1500;
  std::vector<double> stamps;
  std::vector<int> bodies;
  for (int k = 0; k < kFrames; ++k) {
    stamps.push_back(testing::MakeFrame(k)->GetTimestamp());
    bodies.push_back(30);
  }
  WriteFrames(stamps, bodies);
  const std::uint64_t size = fs::file_size(path_);
  ASSERT_GT(size, 2 * kMdfReadBlock) << "more than two blocks";
  std::vector<std::uint64_t> reported;
  MdfReadOptions options;
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, size);
    reported.push_back(done);
    return true;
  };
  VhCSimulationDataFrames buffer;
  MdfBufferSink sink(buffer);
  MdfHeader header;
  const MdfReadResult result = ReadMdfFile(path_, header, &sink, options);
  ASSERT_TRUE(result.Read()) << result.error;
  EXPECT_TRUE(result.warning.empty()) << result.warning;
  ASSERT_EQ(buffer.GetCount(), static_cast<std::uint32_t>(kFrames));
  std::int32_t id = 0;
  for (const VhCSimulationDataFrame* frame : buffer.GetFrameList()) {
    auto expected = testing::MakeFrame(id, 30);
    expected->SetFrameId(++id);
    testing::ExpectSameFrame(*expected, *frame);
  }
  ASSERT_GE(reported.size(), 3u);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), size);
  EXPECT_GE(result.needed_bytes,
            kFrames * (30 + 14) * sizeof(SimulationDataPoints::VhCSimulationData));
}

// Time stamps: a stamp that is not a finite number refuses the file (a replay would stand on it
// for ever); stamps before 0 are times like any; stamps that go backwards are reported.
TEST_F(MdfFormatTest, TimeStampsThatAreNoTimesAreRefusedAndBackwardsOnesReported) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::vector<double> stamps;
    bool read;
    const char* says;  // in the error (refused) or the warning (read)
  } cases[] = {
      {"ordered", {0.0, 0.5, 1.0}, true, ""},
      {"all before 0", {-3.0, -2.5, -2.0}, true, ""},
      {"not a number", {0.0, nan, 1.0}, false, "frame 2 has a time stamp that is not a finite"},
      {"plus infinity", {0.0, 0.5, inf}, false, "frame 3 has a time stamp that is not a finite"},
      {"minus infinity", {-inf, 0.5, 1.0}, false, "frame 1 has a time stamp"},
      {"backwards once",
       {0.0, 1.0, 0.5, 2.0},
       true,
       "the time stamps go backwards at frame 3 (0.500 s after 1.000 s)"},
      {"backwards twice", {0.0, 1.0, 0.5, 2.0, 1.5}, true, "2 times in all"},
  };
  for (const auto& c : cases) {
    WriteFrames(c.stamps, std::vector<int>(c.stamps.size(), 2));
    VhCSimulationDataFrames buffer;
    MdfBufferSink sink(buffer);
    MdfHeader header;
    const MdfReadResult result = ReadMdfFile(path_, header, &sink);
    EXPECT_EQ(result.Read(), c.read) << c.what << ": " << result.error;
    const std::string& text = c.read ? result.warning : result.error;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
    if (c.read) {
      ASSERT_EQ(buffer.GetCount(), c.stamps.size()) << c.what;
      EXPECT_EQ(buffer.GetFrameList().GetHead()->GetTimestamp(), c.stamps.front()) << c.what;
    } else {
      EXPECT_EQ(result.outcome, MdfReadOutcome::kMalformed) << c.what;
    }
  }
}

// The memory limit: a file whose frames need more is refused before the first frame is made
// when its head and first frame tell (the estimate), or as soon as its frames reach the limit
// when its frames differ.
TEST_F(MdfFormatTest, AFileAboveTheMemoryLimitIsRefusedBeforeItsFramesAreMade) {
  WriteFrames(std::vector<double>(200, 0.0), std::vector<int>(200, 20));
  const std::uint64_t per_frame = VhCSimulationDataFrames::EstimateBytesPerFrame(20 + 14);
  struct Counting final : MdfFrameSink {
    void Frame(std::unique_ptr<VhCSimulationDataFrame>) override { ++frames; }
    int frames = 0;
  };
  {
    Counting sink;
    MdfHeader header;
    MdfReadOptions options;
    options.memory_limit = 150 * per_frame;
    const MdfReadResult result = ReadMdfFile(path_, header, &sink, options);
    EXPECT_EQ(result.outcome, MdfReadOutcome::kTooLarge) << result.error;
    EXPECT_EQ(sink.frames, 0) << "refused before a frame was made";
    EXPECT_EQ(result.needed_bytes, 200 * per_frame);
    EXPECT_NE(result.error.find("needs about"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("MB"), std::string::npos) << result.error;
  }
  {
    Counting sink;
    MdfHeader header;
    MdfReadOptions options;
    options.memory_limit = 200 * per_frame;
    EXPECT_TRUE(ReadMdfFile(path_, header, &sink, options).Read()) << "exactly at the limit";
    EXPECT_EQ(sink.frames, 200);
  }
  // Small first frames, large later ones: the estimate lets it start, the frames stop it.
  std::vector<int> bodies(200, 20);
  bodies[0] = 0;
  WriteFrames(std::vector<double>(200, 0.0), bodies);
  Counting sink;
  MdfHeader header;
  MdfReadOptions options;
  options.memory_limit = 160 * per_frame;
  const MdfReadResult result = ReadMdfFile(path_, header, &sink, options);
  EXPECT_EQ(result.outcome, MdfReadOutcome::kTooLarge);
  EXPECT_NE(result.error.find("needs more than"), std::string::npos) << result.error;
  EXPECT_GT(sink.frames, 100);
  EXPECT_LT(sink.frames, 161) << "no frame beyond the limit";
}

TEST_F(MdfFormatTest, TheProgressCallbackCancelsTheRead) {
  WriteFrames(std::vector<double>(1500, 0.0), std::vector<int>(1500, 30));
  int calls = 0;
  MdfReadOptions options;
  options.progress = [&calls](std::uint64_t, std::uint64_t) { return ++calls < 2; };
  VhCSimulationDataFrames buffer;
  MdfBufferSink sink(buffer);
  MdfHeader header;
  header.frame_count = 77;
  const MdfReadResult result = ReadMdfFile(path_, header, &sink, options);
  EXPECT_EQ(result.outcome, MdfReadOutcome::kCancelled);
  EXPECT_EQ(result.error, "the loading was cancelled");
  EXPECT_EQ(calls, 2) << "nothing is read after the cancel";
  EXPECT_LT(buffer.GetCount(), 1500u);
  EXPECT_EQ(header.frame_count, 77u) << "the header is given only for a read file";
}

// A folder, a pipe or a missing file is no motion data file: each is named for what it is, and
// a pipe is never waited on.
TEST_F(MdfFormatTest, AFolderOrAPipeIsNamedForWhatItIs) {
  const fs::path folder = path_ + ".folder";
  const fs::path pipe = path_ + ".pipe";
  fs::create_directory(folder);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {folder.string(), "\"" + folder.string() + "\" is a folder, not a motion data file"},
      {pipe.string(), "\"" + pipe.string() + "\" is not a regular file"},
      {path_ + ".missing", "there is no such file"},
  };
  for (const auto& c : cases) {
    MdfHeader header;
    const MdfReadResult result = ReadMdfFile(c.path, header, nullptr);
    EXPECT_EQ(result.outcome, MdfReadOutcome::kUnreadable) << c.path;
    EXPECT_EQ(result.error, c.says);
  }
  fs::remove(folder);
  fs::remove(pipe);
}

}  // namespace
}  // namespace Reelfeed
