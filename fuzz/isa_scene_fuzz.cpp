// The ISA scene import on arbitrary input: records or nothing, never a crash or a hang; and what
// it builds is a scene graph whose bounding sphere can be computed (a scene nested thousands of
// levels deep overflowed the stack there). The input is parsed as the file reader splits a file
// (a CR before LF dropped), then imported through the scene of a scene document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene_world.h"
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

  kt::fuzz::SceneWorld& world = kt::fuzz::SceneWorld::Get();
  const std::string path = world.Write(data, size, "wrl");
  auto document = world.NewDocument(false);
  document->scene->ImportIsaScene(path);
  document->CheckBound();
  return 0;
}
