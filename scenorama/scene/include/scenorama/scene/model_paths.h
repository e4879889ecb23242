// Model file paths as the scene stores and loads them: stored paths carry the object-library
// placeholders ("%Varnholt_Objects%", "%Customer_Objects%") in place of the library folders.
#pragma once

#include <string>

namespace scenorama::scene {

// The path as stored in the model: a leading object-library folder becomes its placeholder.
std::string EncodeStoredModelPath(const std::string& path);

}  // namespace scenorama::scene

using scenorama::scene::EncodeStoredModelPath;
