// The demo end to end (run under a display): demo-sim streams, kinetra opens the demo scene
// offscreen with the network source started, and the screenshot of the scene window shows the
// numeric instrument "Speed" in the first pane with the streamed value and its unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_sim_process.h"
#include "kt/base/dynlib.h"
#include "kt/base/free_port.h"
#include "kt/res/resources.h"

namespace {

std::filesystem::path SourceDir() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  return source != nullptr ? source : ".";
}

std::optional<kt::res::Image> ReadPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (bytes.empty()) return std::nullopt;
  return kt::res::DecodePng(bytes.data(), bytes.size());
}

TEST(InstrumentsProcess, DemoSpeedShowsTheStreamedValueWithItsUnit) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kt_instruments_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The demo scene with the range of "Speed" narrowed to 30-45 km/h: the simulation's 32-40
  // km/h are inside the range (green), a value that never came (0) would be under it (yellow).
  std::ifstream in(SourceDir() / "examples" / "scenes" / "demo.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const std::string range = "<Attribute name=\"range\" type=\"floatTupel2\">0 250</Attribute>";
  const auto at = scene.find(range);
  ASSERT_NE(at, std::string::npos);
  scene.replace(at, range.size(), "<Attribute name=\"range\" type=\"floatTupel2\">30 45</Attribute>");
  const std::filesystem::path scene_file = folder / "demo.xml";
  std::ofstream(scene_file) << scene;
  const std::filesystem::path shot = folder / "shot.png";

  std::string output;
  {
    const routing_test::DemoSimStream sim(100, 40);
    ASSERT_TRUE(sim.Started());
    // Network source (38719) and start (38714); the screenshot is taken as the run ends (a
    // loaded machine compiles the panes' shaders for seconds before the data flows).
    output = routing_test::RunKinetra("--offscreen --quiet --seconds 20 --screenshot '" +
                                      shot.string() + "'" + sim.KinetraNetworkOptions() +
                                      " --command 38719 --command 38714 '" +
                                      scene_file.string() + "'");
  }
  const std::optional<kt::res::Image> image = ReadPng(shot);
  ASSERT_TRUE(image.has_value()) << output;

  // Pane 1 (top left, 400 x 300) shows the observer "Driver", and "Speed" sits at (0.02, 0.9)
  // of it: the top rows of the pane. Its value is drawn in the range colours, its name and unit
  // in the instrument colour (192, 192, 192).
  int green = 0;
  int yellow = 0;
  int rightmost_green = -1;
  std::vector<int> label_columns;
  for (int y = 2; y < 60; ++y) {
    for (int x = 2; x < 300; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * image->width + x) * 4;
      const int r = image->rgba[i];
      const int g = image->rgba[i + 1];
      const int b = image->rgba[i + 2];
      if (g > 200 && r < 90 && b < 90) {
        ++green;
        rightmost_green = std::max(rightmost_green, x);
      }
      if (r > 200 && g > 200 && b < 90) ++yellow;
      if (r > 170 && g > 170 && b > 170 && std::abs(r - g) < 12 && std::abs(g - b) < 12 &&
          r < 215) {
        label_columns.push_back(x);
      }
    }
  }
  EXPECT_GT(green, 5) << "the streamed value, inside the range";
  EXPECT_EQ(yellow, 0) << "no value under the range";
  // The unit "[km/h]" begins where the value ends.
  int unit = 0;
  for (int x : label_columns) unit += x > rightmost_green + 1 ? 1 : 0;
  EXPECT_GT(unit, 5) << "label pixels to the right of the value";
  std::filesystem::remove_all(folder);
}

}  // namespace
