/*
 * Sends messages to the logger on both sides of its level threshold and compares what a sink and a
 * log file received. A fake clock makes the time stamps predictable. The level and the stderr
 * switch outlast the test, so both are put back before the results are checked.
 */
#include "kt/base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "kt/base/clock.h"

namespace kt {
namespace {

TEST(Log, ThresholdSinksAndFile) {
  FakeClock clock;
  ScopedClock scope(clock);
  const LogLevel saved = GetLogLevel();
  SetLogToStderr(false);
  SetLogLevel(LogLevel::kInfo);
  std::vector<std::string> seen;
  const int id = AddLogSink([&](LogLevel level, std::string_view category, std::string_view text) {
    seen.push_back(std::string(LogLevelName(level)) + "/" + std::string(category) + "/" +
                   std::string(text));
  });
  // A file of this process: a test run beside it (another build's) has its own.
  const auto file = std::filesystem::temp_directory_path() /
                    ("kt_log_test_" + std::to_string(getpid()) + ".log");
  // Process ids are reused, so an earlier run may have left a file of this name.
  std::filesystem::remove(file);
  ASSERT_TRUE(SetLogFile(file));
  Log(LogLevel::kDebug, "x", "dropped");
  Log(LogLevel::kWarning, "net", "kept");
  Logf(LogLevel::kError, "net", "%d frames %.1f", 3, 2.5);
  CloseLogFile();
  RemoveLogSink(id);
  // No sink may see this message: the list below must still hold two entries.
  Log(LogLevel::kError, "x", "after removal");
  SetLogLevel(saved);
  SetLogToStderr(true);
  EXPECT_EQ(seen, (std::vector<std::string>{"warning/net/kept", "error/net/3 frames 2.5"}));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("2020-01-01 00:00:00.000 [warning] net: kept"), std::string::npos);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kt
