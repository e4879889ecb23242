#include "scenorama/scene/model_paths.h"

#include "kt/base/paths.h"

namespace scenorama::scene {

std::string EncodeStoredModelPath(const std::string& path) { return path; }

std::string ResolveStoredModelPath(const std::string& stored) {
  if (stored.empty()) return {};
  return kt::ResolveStoredPath(stored).string();
}

}  // namespace scenorama::scene
