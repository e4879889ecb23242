/*
 * Path helpers for the experiment code, working on strings and mostly without touching the disk.
 * Containment is decided on normalised absolute paths, compared component by component, so links
 * are not resolved. The functions that do ask the file system use error codes for their queries
 * and report a missing file as false or an empty string.
 */
#include "scenorama/shell/experiments/file_helpers.h"

#include <filesystem>
#include <system_error>

#include "kt/base/paths.h"
#include "kt/base/text.h"

namespace scenorama::experiments {

namespace fs = std::filesystem;

namespace {
// Normalised, without a trailing separator; "" for a relative path.
fs::path Normal(const std::string& text) {
  if (text.empty()) return {};
  fs::path path = fs::path(text).lexically_normal();
  if (!path.is_absolute()) return {};
  // "/a/b/" has no file name, so its parent "/a/b" is taken; the root "/" has none either and must
  // stay as it is.
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}
}  // namespace

// With folder "/p/exp", "/p/exp/data/a.txt" gives "data/a.txt", while "/p/exp2/a.txt" gives ""
// because "exp2" differs from "exp" as a whole component. The folder itself also gives "", so
// IsInsideFolder is false for it.
std::string RelativeInside(const std::string& path, const std::string& folder) {
  const fs::path p = Normal(path);
  const fs::path f = Normal(folder);
  if (p.empty() || f.empty()) return {};
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (pi == p.end() || *pi != *fi) return {};
  }
  fs::path rest;
  for (; pi != p.end(); ++pi) {
    if (*pi == "..") return {};
    rest /= *pi;
  }
  return rest.string();
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  return !RelativeInside(path, folder).empty();
}

std::string LegacyPathToLocal(const std::string& stored, const std::string& base_folder) {
  if (stored.empty()) return {};
  const fs::path local = kt::FromStoredPath(stored);
  if (local.is_absolute()) return local.lexically_normal().string();
  return (fs::path(base_folder) / local).lexically_normal().string();
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// The result ends in "/" so that a name can be appended directly: "/a/b.txt" gives "/a/". A bare
// file name gives "".
std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return {};
  std::string text = parent.string();
  if (text.back() != '/') text += '/';
  return text;
}

std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

std::string ExtensionOf(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  return kt::ToLower(extension);
}

bool FileExists(const std::string& path) {
  std::error_code code;
  return !path.empty() && fs::is_regular_file(path, code);
}

// An empty result covers a regular file and a missing one alike, so it does not prove that the
// file exists.
std::string NoRegularFileReason(const std::string& path) {
  if (path.empty()) return {};
  std::error_code code;
  const fs::file_status status = fs::status(path, code);  // stat: never opens the file
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "it is a folder";
    case fs::file_type::none:
      return code ? code.message() : std::string();
    default:
      return "it is not a regular file";
  }
}

// An exact match wins. Otherwise only the last component is compared without case; the folder part
// must be spelled correctly.
std::string FindFileIgnoringCase(const std::string& path) {
  if (path.empty()) return {};
  if (FileExists(path)) return path;
  const fs::path wanted(path);
  const std::string name = wanted.filename().string();
  if (name.empty()) return {};
  std::error_code code;
  // The "." serves only for the listing; a bare name is returned bare, without "./".
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    const std::string candidate = entry.path().filename().string();
    if (!kt::EqualsIgnoreCase(candidate, name) || !entry.is_regular_file(code)) continue;
    const std::string full = (wanted.parent_path() / candidate).string();
    // Directory order is unspecified, so the smallest path is kept: of "A.txt" and "A.TXT", the
    // second wins on every run.
    if (found.empty() || full < found) found = full;
  }
  return found;
}

}  // namespace scenorama::experiments
