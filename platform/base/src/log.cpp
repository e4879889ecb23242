/*
 * Writes log lines to stderr, a file and registered sinks, all governed by one level. A message
 * passes the level check, is stamped with the current clock's local time and written under the
 * lock, and then goes to the sinks after the lock is released. One mutex guards the shared state,
 * whose starting level comes from the environment.
 */
#include "kt/base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include "kt/base/clock.h"
#include "kt/base/text.h"

namespace kt {
namespace {

LogLevel LevelFromEnvironment() {
  const char* env = std::getenv("KT_LOG_LEVEL");
  if (!env) return LogLevel::kWarning;
  // Letter case does not matter; an unset or unknown value means warning.
  const std::string value = ToLower(env);
  if (value == "debug") return LogLevel::kDebug;
  if (value == "info") return LogLevel::kInfo;
  if (value == "error") return LogLevel::kError;
  if (value == "off") return LogLevel::kOff;
  return LogLevel::kWarning;
}

struct LogState {
  std::mutex mutex;
  LogLevel level = LevelFromEnvironment();
  bool to_stderr = true;
  std::ofstream file;
  std::map<int, LogSink> sinks;
  int next_sink_id = 1;
};

// Built at first use, so the environment is read once and later changes to the variable have no
// effect.
LogState& State() {
  static LogState* state = new LogState;  // never destroyed: logging works during exit
  return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return "debug";
    case LogLevel::kInfo: return "info";
    case LogLevel::kWarning: return "warning";
    case LogLevel::kError: return "error";
    case LogLevel::kOff: return "off";
  }
  return "?";
}

void SetLogLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().level = level;
}

LogLevel GetLogLevel() {
  std::lock_guard lock(State().mutex);
  return State().level;
}

bool SetLogFile(const std::filesystem::path& path) {
  std::lock_guard lock(State().mutex);
  State().file.close();
  // Closing a stream that was not open sets its fail bit, which is cleared before the next open.
  State().file.clear();
  State().file.open(path, std::ios::app);
  return State().file.is_open();
}

void CloseLogFile() {
  std::lock_guard lock(State().mutex);
  State().file.close();
}

void SetLogToStderr(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().to_stderr = enabled;
}

int AddLogSink(LogSink sink) {
  std::lock_guard lock(State().mutex);
  const int id = State().next_sink_id++;
  State().sinks.emplace(id, std::move(sink));
  return id;
}

// A message already being handed out may still reach the sink after this returns, because Log
// works on a copy.
void RemoveLogSink(int id) {
  std::lock_guard lock(State().mutex);
  State().sinks.erase(id);
}

void Log(LogLevel level, std::string_view category, std::string_view text) {
  LogState& state = State();
  std::map<int, LogSink> sinks;
  {
    std::lock_guard lock(state.mutex);
    // Relies on the order of LogLevel. A message cannot itself have the level kOff.
    if (level < state.level || level == LogLevel::kOff) return;
    // Runs under the lock, so a clock must not log from its time functions.
    const SystemTime t = GetClock().LocalTime();
    // The lengths are passed along because a string_view need not end in a null character.
    const std::string line =
        Format("%04u-%02u-%02u %02u:%02u:%02u.%03u [%s] %.*s: %.*s", t.year, t.month, t.day,
               t.hour, t.minute, t.second, t.milliseconds, LogLevelName(level),
               static_cast<int>(category.size()), category.data(), static_cast<int>(text.size()),
               text.data());
    if (state.to_stderr) std::cerr << line << '\n';
    if (state.file.is_open()) state.file << line << '\n' << std::flush;
    // Copied so that the sinks run without the lock and may log, add or remove sinks themselves
    // without a deadlock.
    sinks = state.sinks;
  }
  for (auto& [id, sink] : sinks) sink(level, category, text);
}

void Logf(LogLevel level, const char* category, const char* format, ...) {
  // Saves the formatting of messages that would be dropped; Log checks the level again.
  if (level < GetLogLevel()) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  Log(level, category, text);
}

}  // namespace kt
