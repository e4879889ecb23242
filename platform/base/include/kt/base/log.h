// A small levelled logger. The host's message service writes every user message here, and
// components write their log files through it. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kt {

enum class LogLevel { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3, kOff = 4 };

const char* LogLevelName(LogLevel level);

// Messages below the threshold are dropped (default: kWarning, or KT_LOG_LEVEL from the
// environment: debug, info, warning, error, off).
void SetLogLevel(LogLevel level);
LogLevel GetLogLevel();

// Where messages go besides stderr: a file (appended) or nothing.
bool SetLogFile(const std::filesystem::path& path);
void CloseLogFile();
// Turns the stderr copy on or off (default on).
void SetLogToStderr(bool enabled);

// A hook that sees every message at or above the threshold (tests capture with it).
using LogSink = std::function<void(LogLevel, std::string_view category, std::string_view text)>;
// Returns an id for RemoveLogSink.
int AddLogSink(LogSink sink);
void RemoveLogSink(int id);

void Log(LogLevel level, std::string_view category, std::string_view text);
void Logf(LogLevel level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace kt
