// The video export end to end in the stand-in host: demo-sim streams into kinetra, the source is
// stopped once its buffer has filled, and "Export Video..." is answered as a user would (end
// frame, size, codec, file name, Generate). The AVI file holds the requested frames at the
// requested size, read back with ffprobe where it is installed, else from the file's own headers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "ffmpeg_probe.h"
#include "kt/base/dynlib.h"
#include "kt/base/free_port.h"

namespace routing_test {
namespace {

struct AviHeader {
  bool ok = false;
  std::uint32_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string handler;
};

std::uint32_t Read32(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The main AVI header's frame count and size, and the video stream's handler.
AviHeader ReadAviHeader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AviHeader header;
  if (bytes.size() < 256 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "AVI ", 4) != 0) {
    return header;
  }
  const std::string text(bytes.begin(), bytes.begin() + 256);
  const std::size_t avih = text.find("avih");
  const std::size_t strh = text.find("strh");
  if (avih == std::string::npos || strh == std::string::npos) return header;
  header.frames = Read32(bytes, avih + 8 + 16);
  header.width = Read32(bytes, avih + 8 + 32);
  header.height = Read32(bytes, avih + 8 + 36);
  header.handler = text.substr(strh + 8 + 4, 4);
  header.ok = true;
  return header;
}

TEST(VideoExportProcess, KinetraExportsTheReplayedBufferToAnAviFile) {
  const DemoSimStream sim(100, 45);
  ASSERT_TRUE(sim.Started());
  const std::filesystem::path folder = kt::video::testing::MakeTempFolder("kt-video-process");
  const std::filesystem::path avi = folder / "replay.avi";
  const char* source = std::getenv("KT_SOURCE_DIR");
  const std::string scene =
      std::string(source != nullptr ? source : ".") + "/examples/scenes/demo.xml";
  // Network source (38719), start (38714); eighteen seconds later (a slow build on a loaded
  // machine compiles the four panes' shaders for seconds before the data flows) stop (38715)
  // and export (38900):
  // end frame 30, 320 x 240, the second codec (Motion JPEG), the file, Generate.
  const std::string output = RunKinetra(
      "--offscreen --seconds 32" + sim.KinetraNetworkOptions() +
      " --command 38719 --command 38714 --pause 18 --command 38715 --command 38900" +
      " --answer 'file=" + avi.string() + "'" +
      " --answer 'dialog=6623:6611=30;6612=320;6613=240;6614#1;6200;6201' '" + scene + "'");
  EXPECT_NE(output.find("command 38900 sent"), std::string::npos) << output;
  ASSERT_TRUE(std::filesystem::exists(avi)) << output;

  const AviHeader header = ReadAviHeader(avi);
  ASSERT_TRUE(header.ok);
  // demo-sim's stream carries time stamps, so the export steps by replay time: data frames 0 to
  // 30 of a 100 Hz stream span 0.3 s, eight video frames at 25 a second (a few more when the
  // buffer missed frames of the stream on a loaded machine).
  EXPECT_GE(header.frames, 8u);
  EXPECT_LE(header.frames, 12u);
  EXPECT_EQ(header.width, 320u);
  EXPECT_EQ(header.height, 240u);
  EXPECT_EQ(header.handler, "MJPG");
  if (kt::video::testing::HaveFfmpeg()) {
    const auto probe = kt::video::testing::ProbeVideo(avi);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.frames, static_cast<int>(header.frames));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_EQ(probe.codec, "mjpeg");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace routing_test
