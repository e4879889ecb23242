// Helpers of the output tests.
#pragma once

#include <cstdio>
#include <string>

namespace kinetra_testing {

// Everything written to a temporary file so far.
inline std::string ReadBack(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

}  // namespace kinetra_testing
