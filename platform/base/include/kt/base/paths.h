// The one boundary between stored Windows-style paths and the file system.
//
// Scene files, ini files and settings keep paths as Windows wrote them: backslashes, drive
// letters, relative paths such as "..\Assets\x.dae", in any letter case. Code converts them here
// when reading and writing, and nowhere else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kt {

// A stored path as a file-system path: backslashes become '/', a relative path is taken relative
// to `base` when given. Drive letters are kept as a first component ("C:/x") and never resolved.
std::filesystem::path FromStoredPath(const std::string& stored,
                                     const std::filesystem::path& base = {});

// A file-system path in the stored (Windows) form, with backslashes.
std::string ToStoredPath(const std::filesystem::path& path);

// Finds an existing file or folder for `path`, matching each component case-insensitively where
// the exact case does not exist. Returns nullopt when nothing matches.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& path);

// FromStoredPath followed by FindPathIgnoringCase; the converted path when nothing exists.
std::filesystem::path ResolveStoredPath(const std::string& stored,
                                        const std::filesystem::path& base = {});

// Case-insensitive comparison of two file names' extensions (".XML" == ".xml").
bool HasExtension(const std::filesystem::path& path, const std::string& extension);

}  // namespace kt
