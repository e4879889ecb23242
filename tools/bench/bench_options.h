// Options of the benchmark programs, taken out of the arguments before Google Benchmark reads
// the rest.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kt::bench {

// Takes "--name N" out of the arguments; N is at least 1. The fallback when it is not given.
inline int TakeIntOption(int& argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    const int value = std::max(1, std::atoi(argv[i + 1]));
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return value;
  }
  return fallback;
}

// Takes "--name text" out of the arguments.
inline std::string TakeTextOption(int& argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    std::string value = argv[i + 1];
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return value;
  }
  return fallback;
}

// Takes "--name" out of the arguments; true when it was there.
inline bool TakeFlagOption(int& argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
    argc -= 1;
    return true;
  }
  return false;
}

}  // namespace kt::bench
