// What kinetra prints. Results and progress go to standard output and are silenced by --quiet;
// what a user must read (messages, questions with the answer taken) is printed whatever the
// options and the log level say; problems go to standard error. On a terminal, one status line
// (data rate, frame rate) is rewritten in place, at most once a second; every other line first
// clears it.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace kt::app {

class Terminal {
 public:
  // Writes to `out` and `err`; the status line is shown only when `out` is a terminal.
  Terminal(std::FILE* out, std::FILE* err);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // --quiet: neither progress, results nor the status line.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  bool Quiet() const { return quiet_; }
  // Whether the status line is shown (on a terminal, not quiet); tests may switch it.
  bool ShowsStatus() const { return status_enabled_ && !quiet_; }
  void SetStatusEnabled(bool enabled) { status_enabled_ = enabled; }

  // Progress and results ("scene ... opened", "command 38714 sent"): not with --quiet.
  void Progress(const std::string& line);
  // What a user must read: always printed.
  void Notice(const std::string& line);
  // A problem, on standard error with "kinetra: " in front: always printed.
  void Problem(const std::string& line);
  // The status line, rewritten in place; `now` in seconds (the clock's monotonic time). Shown at
  // most once a second, and only when it says something new.
  void Status(const std::string& text, double now);
  // Clears the status line (before the program ends).
  void EndStatus();

  // The kinetra of this process.
  static Terminal& Instance();

 private:
  void ClearStatusLocked();
  void WriteLocked(std::FILE* stream, const std::string& line);

  std::FILE* out_;
  std::FILE* err_;
  bool quiet_ = false;
  bool status_enabled_ = false;
  bool status_shown_ = false;
  std::string status_text_;
  double status_time_ = -1e300;
  std::recursive_mutex mutex_;
};

}  // namespace kt::app
