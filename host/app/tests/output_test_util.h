// Helpers of the output tests.
#pragma once

#include <cstdio>
#include <string>

#include "terminal.h"

namespace kinetra_testing {

// Everything written to a temporary file so far.
inline std::string ReadBack(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

// A terminal that writes its output and its problems into one temporary file.
class CapturedTerminal {
 public:
  CapturedTerminal() : file_(std::tmpfile()), terminal_(file_, file_) {}
  ~CapturedTerminal() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedTerminal(const CapturedTerminal&) = delete;
  CapturedTerminal& operator=(const CapturedTerminal&) = delete;

  kt::app::Terminal& terminal() { return terminal_; }
  // Everything written so far.
  std::string Text() { return ReadBack(file_); }

 private:
  std::FILE* file_;
  kt::app::Terminal terminal_;
};

}  // namespace kinetra_testing
