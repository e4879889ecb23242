// Path helpers of the experiments: whether a path lies inside a folder, legacy paths, names.
// Copying with the component's messages and the object-library paths are the shell's
// (scenorama/access/object_library.h).
#pragma once

#include <string>

namespace scenorama::experiments {

// True when `path`, normalised, lies below `folder` (normalised): the folder's components are
// a prefix of the path's. Relative paths and paths that keep a ".." after normalising are never
// inside; the comparison is exact (file systems here tell case apart).
bool IsInsideFolder(const std::string& path, const std::string& folder);
// The path relative to the folder when it is inside, else "".
std::string RelativeInside(const std::string& path, const std::string& folder);
// A path from a legacy file (backslashes, drive-less relative paths) as a local path; a relative
// path is taken in `base_folder`.
std::string LegacyPathToLocal(const std::string& stored, const std::string& base_folder);
// The file name / the folder (with trailing separator) / the name without extension.
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);
std::string StemOf(const std::string& path);
// The lower-case extension without the dot.
std::string ExtensionOf(const std::string& path);
bool FileExists(const std::string& path);
// Why a path that is there cannot be taken as a file ("it is not a regular file" for a named pipe
// or a device, "it is a folder"), found without opening it (a named pipe would wait for a
// writer); empty for a regular file and for a path that names nothing.
std::string NoRegularFileReason(const std::string& path);
// A legacy experiment's files were made on a file system that ignores case: its file names and
// the names it stores may differ in case from each other. The path of the regular file that such
// a file system would open for `path`: the path itself when it is one, else the entry of its
// folder whose name is the same without regard to case (the first in name order when several
// are); empty when there is none.
std::string FindFileIgnoringCase(const std::string& path);

}  // namespace scenorama::experiments
