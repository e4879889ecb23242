#include "kt/base/paths.h"

#include <algorithm>
#include <system_error>

#include "kt/base/text.h"

namespace fs = std::filesystem;

namespace kt {

fs::path FromStoredPath(const std::string& stored, const fs::path& base) {
  std::string text = stored;
  std::replace(text.begin(), text.end(), '\\', '/');
  // Collapse repeated separators except a leading "//" (network share).
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && !cleaned.empty() && cleaned.back() == '/' && i > 1) continue;
    cleaned.push_back(text[i]);
  }
  fs::path path(cleaned);
  if (path.is_relative() && !base.empty()) {
    const bool has_drive = cleaned.size() >= 2 && cleaned[1] == ':';
    if (!has_drive) path = base / path;
  }
  return path.lexically_normal();
}

std::string ToStoredPath(const fs::path& path) {
  std::string text = path.generic_string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::optional<fs::path> FindPathIgnoringCase(const fs::path& path) {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  if (fs::exists(path, ec)) return path;
  fs::path current = path.is_absolute() ? path.root_path() : fs::path(".");
  const bool relative = path.is_relative();
  fs::path result = relative ? fs::path() : path.root_path();
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    if (name == "." ) continue;
    fs::path exact = current / part;
    if (name == ".." || fs::exists(exact, ec)) {
      current = exact;
      result /= part;
      continue;
    }
    bool found = false;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string candidate = it->path().filename().string();
      if (EqualsIgnoreCase(candidate, name)) {
        current = it->path();
        result /= candidate;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return result;
}

fs::path ResolveStoredPath(const std::string& stored, const fs::path& base) {
  fs::path converted = FromStoredPath(stored, base);
  if (auto found = FindPathIgnoringCase(converted)) return *found;
  return converted;
}

bool HasExtension(const fs::path& path, const std::string& extension) {
  return EqualsIgnoreCase(path.extension().string(), extension);
}

}  // namespace kt
