// The ".mdf" layout: what is written reads back bit for bit, and every malformed file is refused.
#include "mdf_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mdf_test_support.h"

namespace Reelfeed {
namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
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

}  // namespace
}  // namespace Reelfeed
