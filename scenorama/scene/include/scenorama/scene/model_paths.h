// Model file paths as the scene stores and loads them: stored paths carry the object-library
// placeholders ("%Varnholt_Objects%", "%Customer_Objects%") in place of the library folders.
#pragma once

#include <string>

namespace scenorama::scene {

// The path as stored in the model: a leading object-library folder becomes its placeholder
// (EncodeObjectLibraryPath); a path inside neither library is stored as it is.
std::string EncodeStoredModelPath(const std::string& path);

}  // namespace scenorama::scene

using scenorama::scene::EncodeStoredModelPath;

namespace scenorama::scene {
// A stored model path as a file-system path: placeholders expanded, library objects mapped to
// their converted models (ResolveObjectLibraryPath), the stored (Windows) form resolved
// (kt/base/paths.h). Empty for an empty text.
std::string ResolveStoredModelPath(const std::string& stored);
}  // namespace scenorama::scene
