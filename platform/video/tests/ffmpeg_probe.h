// Test support: reads back video files with ffprobe and ffmpeg (the ffmpeg package).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kt::video::testing {

struct ProbeResult {
  bool ok = false;
  int frames = 0;  // decoded frames
  int width = 0;
  int height = 0;
  std::string codec;  // ffprobe's codec name ("rawvideo", "mjpeg")
  std::string error;  // what ffprobe said when it failed
};
// ffprobe with frame counting.
ProbeResult ProbeVideo(const std::filesystem::path& file);
// Frame `index` decoded by ffmpeg as BGR rows, top row first; empty on failure.
std::vector<std::uint8_t> DecodeFrame(const std::filesystem::path& file, int index);
// True when ffprobe and ffmpeg can be run.
bool HaveFfmpeg();
// A fresh folder under the system's temporary folder, named per process.
std::filesystem::path MakeTempFolder(const std::string& name);

}  // namespace kt::video::testing
