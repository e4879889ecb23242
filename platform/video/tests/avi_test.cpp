/*
 * Writes short AVI files with AviWriter and reads them back with ffprobe and ffmpeg, so that a
 * separate decoder judges the result. The pictures depend on nothing but size and frame number,
 * which lets a test compute the expected frame again after the file is closed instead of keeping
 * it. The tests cover both codecs at several lengths, the size limit, and the calls that must be
 * refused. The fixture provides a temporary folder per test and stops the test in SetUp when the
 * ffmpeg tools cannot be run.
 */
#include "kt/video/avi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ffmpeg_probe.h"

namespace {

using namespace kt::video;
using kt::video::testing::DecodeFrame;
using kt::video::testing::ProbeVideo;

// A smooth picture that changes from frame to frame, BGR rows bottom up.
std::vector<std::uint8_t> Picture(int width, int height, int frame) {
  std::vector<std::uint8_t> pixels(BitmapImageSize(width, height));
  // The stride comes from the image size because bitmap rows are padded to 4 bytes: 160 pixels
  // take 480 bytes and need no padding, 801 pixels take 2403 bytes padded to 2404.
  const int row_bytes = static_cast<int>(pixels.size()) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[static_cast<std::size_t>(y * row_bytes + x * 3)];
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      // One channel moves by 40 from frame to frame (0, 40, ... 240, then 280 % 256 = 24). A
      // decoder that returns the neighbouring frame is off by about 40 / 3 = 13 on average, well
      // above the 3.0 allowed for Motion JPEG.
      p[2] = static_cast<std::uint8_t>((frame * 40) % 256);
    }
  }
  return pixels;
}

// The mean absolute difference between a bottom-up bitmap and a top-down decoded frame.
double MeanDifference(const std::vector<std::uint8_t>& bottom_up,
                      const std::vector<std::uint8_t>& top_down, int width, int height) {
  // A wrong size, including the empty result of a failed decode, gives a difference beyond every
  // tolerance and keeps the loop below inside both buffers.
  if (top_down.size() != static_cast<std::size_t>(width * height * 3)) return 1e9;
  double sum = 0.0;
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * 3; ++i) {
      // Row y from the top is row height - 1 - y of the bitmap. Both sides use width * 3 as the
      // stride, so the width must be one whose rows need no padding, such as 160.
      sum += std::abs(int(bottom_up[static_cast<std::size_t>((height - 1 - y) * width * 3 + i)]) -
                      int(top_down[static_cast<std::size_t>(y * width * 3 + i)]));
    }
  }
  return sum / (width * height * 3);
}

// The folder is made while the fixture is constructed, before SetUp. TearDown runs even when the
// assertion in SetUp fails, so the folder is removed in that case too.
class AviTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kt::video::testing::HaveFfmpeg()) << "install ffmpeg"; }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_ = kt::video::testing::MakeTempFolder("kt-video-test");
};

TEST_F(AviTest, FramesOfBothCodecsDecodeAsWritten) {
  struct Case {
    std::uint32_t codec;
    int frames;
    const char* codec_name;
    double tolerance;
  };
  // Uncompressed frames must come back exactly; Motion JPEG loses detail and gets a mean
  // tolerance.
  const Case cases[] = {
      {kCodecUncompressed, 1, "rawvideo", 0.0}, {kCodecUncompressed, 2, "rawvideo", 0.0},
      {kCodecUncompressed, 9, "rawvideo", 0.0}, {kCodecMotionJpeg, 1, "mjpeg", 3.0},
      {kCodecMotionJpeg, 2, "mjpeg", 3.0},      {kCodecMotionJpeg, 9, "mjpeg", 3.0},
  };
  const int width = 160;
  const int height = 120;
  for (const Case& c : cases) {
    const std::filesystem::path file =
        folder_ / ("v" + std::to_string(c.codec) + "_" + std::to_string(c.frames) + ".avi");
    AviWriter writer;
    BitmapHeader format;
    format.width = width;
    format.height = height;
    ASSERT_EQ(writer.Open(file.string(), format, 25, c.codec), kAviOk);
    for (int f = 0; f < c.frames; ++f) {
      const std::vector<std::uint8_t> pixels = Picture(width, height, f);
      ASSERT_EQ(writer.WriteFrame(pixels.data(), pixels.size()), kAviOk);
    }
    EXPECT_EQ(writer.FrameCount(), c.frames);
    ASSERT_EQ(writer.Close(), kAviOk);
    // The sizes are compared after Close, when everything the writer holds has gone to the file.
    EXPECT_EQ(std::filesystem::file_size(file), writer.FileSize());

    const auto probe = ProbeVideo(file);
    ASSERT_TRUE(probe.ok) << file << ": " << probe.error;
    EXPECT_EQ(probe.frames, c.frames) << file;
    EXPECT_EQ(probe.width, width);
    EXPECT_EQ(probe.height, height);
    EXPECT_EQ(probe.codec, c.codec_name);
    // The first and last frames are checked; with one frame both indexes are 0.
    for (int f : {0, c.frames - 1}) {
      const double difference =
          MeanDifference(Picture(width, height, f), DecodeFrame(file, f), width, height);
      EXPECT_LE(difference, c.tolerance) << file << " frame " << f;
    }
  }
}

TEST_F(AviTest, AFrameBeyondTheSizeLimitIsRefusedAndTheFileStaysComplete) {
  const int width = 64;
  const int height = 48;
  const std::filesystem::path file = folder_ / "limit.avi";
  AviWriter writer;
  EXPECT_EQ(writer.GetSizeLimit(), 1ull << 30);
  // Room for the headers, three frames and their index, not for a fourth frame.
  const std::uint64_t frame_bytes = 8 + BitmapImageSize(width, height);
  // A 64 x 48 frame takes 8 + 9216 = 9224 bytes, so the limit is 27962. The final 10 bytes are
  // slack, far less than the 9240 that a fourth frame and its 16-byte index entry need.
  writer.SetSizeLimit(224 + 3 * frame_bytes + 8 + 3 * 16 + 10);
  BitmapHeader format;
  format.width = width;
  format.height = height;
  ASSERT_EQ(writer.Open(file.string(), format, 10, kCodecUncompressed), kAviOk);
  int written = 0;
  std::int32_t result = kAviOk;
  // The loop ends at the first refusal; the bound of 10 ends it if the limit is not applied.
  for (int f = 0; f < 10 && result == kAviOk; ++f) {
    const std::vector<std::uint8_t> pixels = Picture(width, height, f);
    result = writer.WriteFrame(pixels.data(), pixels.size());
    if (result == kAviOk) ++written;
  }
  EXPECT_EQ(result, kAviErrSizeLimit);
  EXPECT_EQ(written, 3);
  ASSERT_EQ(writer.Close(), kAviOk);
  EXPECT_LE(std::filesystem::file_size(file), writer.GetSizeLimit());
  const auto probe = ProbeVideo(file);
  ASSERT_TRUE(probe.ok) << probe.error;
  EXPECT_EQ(probe.frames, 3);
}

TEST_F(AviTest, ErrorPaths) {
  BitmapHeader format;
  format.width = 32;
  format.height = 32;
  AviWriter writer;
  const std::string good = (folder_ / "e.avi").string();
  struct Case {
    std::string path;
    int width;
    std::int32_t fps;
    std::uint32_t codec;
    std::int32_t result;
  };
  // Each row spoils one argument of an otherwise valid call. The same writer is used throughout,
  // so a refused Open must leave it closed and fit for the next one.
  const Case cases[] = {
      {(folder_ / "missing" / "x.avi").string(), 32, 25, 0, kAviErrFileOpen},
      {good, 0, 25, 0, kAviErrBadFormat},
      {good, 32, 25, MakeFourCC('X', 'V', 'I', 'D'), kAviErrNoCompressor},
      {good, 32, 0, 0, kAviErrBadParam},
  };
  for (const Case& c : cases) {
    BitmapHeader f = format;
    f.width = c.width;
    EXPECT_EQ(writer.Open(c.path, f, c.fps, c.codec), c.result) << c.path;
    EXPECT_FALSE(writer.IsOpen());
  }
  const std::uint8_t pixel = 0;
  EXPECT_EQ(writer.WriteFrame(&pixel, 1), kAviErrBadParam);  // not open
  ASSERT_EQ(writer.Open(good, format, 25, 0), kAviOk);
  EXPECT_EQ(writer.Open(good, format, 25, 0), kAviErrBadParam);  // already open
  // A 32 x 32 frame takes 3072 bytes, so one byte is too short, while the null pointer is refused
  // although 4096 would be enough. Neither call may count as a frame: the probe below expects 0.
  EXPECT_EQ(writer.WriteFrame(&pixel, 1), kAviErrBadSize);       // short buffer
  EXPECT_EQ(writer.WriteFrame(nullptr, 4096), kAviErrBadSize);
  EXPECT_EQ(writer.Close(), kAviOk);
  EXPECT_EQ(writer.Close(), kAviOk);
  // A file without frames is still a well-formed file.
  EXPECT_TRUE(ProbeVideo(good).ok);
  EXPECT_EQ(ProbeVideo(good).frames, 0);
  // The compressor list and sizes.
  ASSERT_EQ(InstalledCompressors().size(), 1u);
  EXPECT_EQ(InstalledCompressors()[0].fourcc, kCodecMotionJpeg);
  // 801 * 24 = 19224 bits round up to 601 words of 32 bits, so a row takes 2404 bytes and the
  // image 1449612.
  EXPECT_EQ(BitmapImageSize(801, 603), ((801u * 24 + 31) / 32) * 4 * 603);
  EXPECT_EQ(BitmapImageSize(-1, 5), 0u);
}

}  // namespace
