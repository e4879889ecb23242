// Model file paths as the scene stores and loads them: stored paths carry the object-library
// placeholders ("%Varnholt_Objects%", "%Customer_Objects%") in place of the library folders.
#pragma once

#include <string>

namespace scenorama::scene {

// The path as stored in the model: a leading object-library folder becomes its placeholder.
std::string EncodeStoredModelPath(const std::string& path);

}  // namespace scenorama::scene

using scenorama::scene::EncodeStoredModelPath;

namespace scenorama::scene {
// A stored model path as a file-system path: placeholders expanded, old library files mapped to
// their converted models, the stored (Windows) form resolved.
std::string ResolveStoredModelPath(const std::string& stored);
}  // namespace scenorama::scene
