/*
 * Runs the ffmpeg command line tools through the shell and turns what they print into values for
 * the tests. Run collects the output of a command, Quote makes a path fit for the shell, and the
 * functions above them in use parse the text of ffprobe or take the raw pixels of ffmpeg.
 */
#include "ffmpeg_probe.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>

namespace kt::video::testing {

namespace {

// Runs a command and returns its standard output (standard error goes to the log of the run).
bool Run(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 65536> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  // popen succeeds even when the shell cannot find the program; that shows up only here, as a
  // non-zero exit status.
  return ::pclose(pipe) == 0;
}

// Inside single quotes the shell leaves everything but the quote itself alone, so a quote closes
// the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

bool HaveFfmpeg() {
  std::string out;
  return Run("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1", out);
}

ProbeResult ProbeVideo(const std::filesystem::path& file) {
  ProbeResult result;
  std::string out;
  // Error output is merged into standard output, so lines without "=" can be collected as the
  // error text below.
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 " +
      Quote(file) + " 2>&1";
  const bool ran = Run(command, out);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      result.error += line + "\n";
      continue;
    }
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "codec_name") result.codec = value;
    if (key == "width") result.width = std::atoi(value.c_str());
    if (key == "height") result.height = std::atoi(value.c_str());
    if (key == "nb_read_frames") result.frames = std::atoi(value.c_str());
  }
  // A message from ffprobe counts as a failure even when it exits with 0.
  result.ok = ran && result.error.empty();
  return result;
}

std::vector<std::uint8_t> DecodeFrame(const std::filesystem::path& file, int index) {
  std::string out;
  // The shell passes the backslash on, and it keeps ffmpeg from taking the comma in eq(n\,3) as
  // the start of another filter.
  const std::string command = "ffmpeg -v error -i " + Quote(file) +
                              " -vf 'select=eq(n\\," + std::to_string(index) +
                              ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
  if (!Run(command, out)) return {};
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::filesystem::path MakeTempFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       (name + "-" + std::to_string(::getpid()));
  // The name repeats within a process, so a second call with the same name empties the first
  // folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace kt::video::testing
