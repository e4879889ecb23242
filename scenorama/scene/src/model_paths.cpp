#include "scenorama/scene/model_paths.h"

#include "kt/base/paths.h"
#include "scenorama/access/object_library.h"

namespace scenorama::scene {

std::string EncodeStoredModelPath(const std::string& path) { return EncodeObjectLibraryPath(path); }

std::string ResolveStoredModelPath(const std::string& stored) {
  if (stored.empty()) return {};
  // A network address stays as written (taken as a path it lost a slash and was "not found"):
  // the readers refuse it and say so.
  if (stored.find("://") != std::string::npos) return stored;
  return kt::ResolveStoredPath(ResolveObjectLibraryPath(stored)).string();
}

}  // namespace scenorama::scene
