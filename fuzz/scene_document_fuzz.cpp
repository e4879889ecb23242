// A scene configuration (".xml") on arbitrary input, opened by a scene document: the host model
// reads it and the scene builds every stored object (bodies and their parents, observers,
// atmospherics, render settings, and the tracks with their clones through the track manager).
// The document may refuse the file or build part of it; it must never crash or hang.
#include <cstddef>
#include <cstdint>

#include "scene_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kt::fuzz::SceneWorld& world = kt::fuzz::SceneWorld::Get();
  const std::string path = world.Write(data, size, "xml");
  auto document = world.NewDocument(false);
  document->document->OnOpenDocument(path);
  document->CheckBound();
  return 0;
}
