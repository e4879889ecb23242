// The demo end to end (run under a display): demo-sim streams, kinetra opens the demo scene
// offscreen with the network source started, and the screenshot of the scene window shows the
// numeric instrument "Speed" in the first pane with the streamed value and its unit, and the
// bar, gauge and LED beside it following their signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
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

// The three 0-255 channels of the attribute of the demo scene's instrument with the name.
std::array<int, 3> ColourOf(const std::string& scene, const std::string& name,
                            const std::string& attribute) {
  const std::size_t object = scene.find("<Attribute name=\"name\" type=\"string\">" + name + "<");
  const std::size_t at = scene.find("<Attribute name=\"" + attribute + "\"", object);
  std::array<int, 3> colour{-1, -1, -1};
  if (object == std::string::npos || at == std::string::npos) return colour;
  std::istringstream in(scene.substr(scene.find('>', at) + 1));
  in >> colour[0] >> colour[1] >> colour[2];
  return colour;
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
    const scenorama::routing::testing::DemoSimStream sim(100, 40);
    ASSERT_TRUE(sim.Started());
    // Network source (38719) and start (38714); the screenshot is taken as the run ends (a
    // loaded machine compiles the panes' shaders for seconds before the data flows).
    output = scenorama::routing::testing::RunKinetra(
        "--offscreen --quiet --seconds 20 --screenshot '" + shot.string() + "'" +
        sim.KinetraNetworkOptions() + " --command 38719 --command 38714 '" + scene_file.string() +
        "'");
  }
  const std::optional<kt::res::Image> image = ReadPng(shot);
  ASSERT_TRUE(image.has_value()) << output;

  // Pane 1 (top left, 400 x 300) shows the observer "Driver", and "Speed" sits at (0.02, 0.9)
  // of it: the top rows of the pane. Its value is drawn in the range colours, its name and unit
  // in the instrument colour, on its background.
  const std::array<int, 3> label = ColourOf(scene, "Speed", "instrument_color");
  const std::array<int, 3> plate = ColourOf(scene, "Speed", "background_color");
  ASSERT_GE(label[0], 0);
  ASSERT_GE(plate[0], 0);
  EXPECT_EQ(ColourOf(scene, "Speed", "background_enabled")[0], 1);
  const auto distance = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  // The label colour stands out from the plate, and the plate from the sky (the sky is light).
  EXPECT_GT(distance(label, plate), 300) << "the label reads on its plate";
  const auto pixel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image->width + x) * 4;
    return std::array<int, 3>{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]};
  };
  int green = 0;
  int yellow = 0;
  int rightmost_green = -1;
  int top_green = 1 << 20;
  int bottom_green = -1;
  for (int y = 2; y < 60; ++y) {
    for (int x = 2; x < 300; ++x) {
      const auto [r, g, b] = pixel(x, y);
      if (g > 200 && r < 90 && b < 90) {
        ++green;
        rightmost_green = std::max(rightmost_green, x);
        top_green = std::min(top_green, y);
        bottom_green = std::max(bottom_green, y);
      }
      if (r > 200 && g > 200 && b < 90) ++yellow;
    }
  }
  EXPECT_GT(green, 5) << "the streamed value, inside the range";
  EXPECT_EQ(yellow, 0) << "no value under the range";
  // The unit "[km/h]" begins where the value ends, on the value's line, on the plate: count the
  // pixels of the line near the label colour.
  int unit = 0;
  int plate_pixels = 0;
  if (rightmost_green > 0) {
    for (int y = top_green; y <= bottom_green + 2; ++y) {
      for (int x = rightmost_green + 2; x < std::min(rightmost_green + 70, 398); ++x) {
        if (distance(pixel(x, y), label) < 90) ++unit;
        if (distance(pixel(x, y), plate) < 30) ++plate_pixels;
      }
    }
  }
  EXPECT_GT(unit, 5) << "label pixels to the right of the value";
  EXPECT_GT(plate_pixels, 50) << "on the plate";

  // The other kinds of the driver's pane, each following its signal.
  const auto count = [&](int x0, int y0, int x1, int y1, auto&& is) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const auto [r, g, b] = pixel(x, y);
        n += is(r, g, b) ? 1 : 0;
      }
    }
    return n;
  };
  const auto is_green = [](int r, int g, int b) { return g > 200 && r < 90 && b < 90; };
  // The bar "Oil temperature" (lower left, 0-150 degC): its frame in the range colour, its fill
  // in the instrument colour up to the 60-100 degC that demo-sim sends (40-67 % of the bar).
  EXPECT_GT(count(2, 150, 80, 298, is_green), 40) << "the bar's frame";
  const std::array<int, 3> bar = ColourOf(scene, "Oil temperature", "instrument_color");
  const int fill = count(2, 150, 80, 298, [&](int r, int g, int b) {
    return std::abs(r - bar[0]) < 20 && std::abs(g - bar[1]) < 20 && std::abs(b - bar[2]) < 20;
  });
  EXPECT_GT(fill, 200) << "the bar's fill";
  // The gauge "Engine speed": its needle in the range colour.
  EXPECT_GT(count(240, 170, 360, 244, is_green), 10) << "the gauge's needle";
  // The LED "Brake light" (top middle): red while demo-sim brakes, dark grey otherwise.
  const int lamp = count(150, 5, 260, 90, [](int r, int g, int b) {
    const bool red = r > 200 && g < 60 && b < 60;
    const bool off = std::abs(r - 64) < 25 && std::abs(g - 64) < 25 && std::abs(b - 64) < 25;
    return red || off;
  });
  EXPECT_GT(lamp, 300) << "the lamp";
  // A failing run keeps its screenshot for a look.
  if (HasFailure()) {
    std::printf("screenshot kept: %s\n", shot.string().c_str());
  } else {
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
