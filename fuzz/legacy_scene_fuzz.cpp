// A legacy ini scene (".esd") on arbitrary input, imported into a scene with the bodies "Car"
// and "Trailer" and a track manager: its bodies, observers, atmospherics, render mode, tracks and
// their clones. The import may refuse the file or leave values out; it must never crash or hang.
#include <cstddef>
#include <cstdint>

#include "scene_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kt::fuzz::SceneWorld& world = kt::fuzz::SceneWorld::Get();
  const std::string path = world.Write(data, size, "esd");
  auto document = world.NewDocument(true);
  document->scene->ImportLegacyScene(path, true);
  document->CheckBound();
  return 0;
}
