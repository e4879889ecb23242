// The ISA scene parser on arbitrary input: records or nothing, never a crash or a hang. The
// input is split into lines as the file reader splits a file (a CR before LF dropped).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenorama/scene/isa_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  VhTIsaSceneObjectList records;
  ParseIsaSceneLines(lines, records);
  for (const auto& record : records) {
    float value = 0.0f;
    ParseFloatText(record->modelFile, value);
  }
  return 0;
}
