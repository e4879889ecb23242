#include "scenorama/scene/model_paths.h"

namespace scenorama::scene {

std::string EncodeStoredModelPath(const std::string& path) { return path; }

}  // namespace scenorama::scene
