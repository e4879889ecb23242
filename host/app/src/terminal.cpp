/*
 * Prints whole lines on two streams and keeps one rewritable status line on the output stream.
 * Progress, Notice and Problem take the mutex and go through WriteLocked, which wipes a shown
 * status line first. Status draws without a newline and sets status_shown_, which tells the next
 * writer or EndStatus that there is something to wipe. The functions ending in Locked expect their
 * caller to hold mutex_.
 */
#include "terminal.h"

#include <unistd.h>

namespace kt::app {

namespace {
// Back to the start of the line and clear it.
constexpr const char* kClearLine = "\r\033[K";
}  // namespace

Terminal::Terminal(std::FILE* out, std::FILE* err) : out_(out), err_(err) {
  status_enabled_ = out != nullptr && ::isatty(::fileno(out)) == 1;
}

Terminal& Terminal::Instance() {
  static Terminal* terminal = new Terminal(stdout, stderr);  // lives until the process ends
  return *terminal;
}

void Terminal::ClearStatusLocked() {
  if (!status_shown_) return;
  std::fputs(kClearLine, out_);
  std::fflush(out_);
  status_shown_ = false;
}

void Terminal::WriteLocked(std::FILE* stream, const std::string& line) {
  ClearStatusLocked();
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  // The status line comes back with its next update.
  status_text_.clear();
}

void Terminal::Progress(const std::string& line) {
  if (quiet_) return;
  const std::lock_guard lock(mutex_);
  WriteLocked(out_, line);
}

void Terminal::Notice(const std::string& line) {
  const std::lock_guard lock(mutex_);
  WriteLocked(out_, line);
}

void Terminal::Problem(const std::string& line) {
  const std::lock_guard lock(mutex_);
  std::fflush(out_);
  WriteLocked(err_, "kinetra: " + line);
}

void Terminal::Status(const std::string& text, double now) {
  if (!ShowsStatus()) return;
  const std::lock_guard lock(mutex_);
  // After a text drawn at 10.0, a different one at 10.5 is dropped and one at 11.0 is drawn.
  if (now - status_time_ < 1.0 || text == status_text_) return;
  std::fputs(kClearLine, out_);
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
  status_shown_ = true;
  status_text_ = text;
  status_time_ = now;
}

void Terminal::EndStatus() {
  const std::lock_guard lock(mutex_);
  ClearStatusLocked();
}

}  // namespace kt::app
