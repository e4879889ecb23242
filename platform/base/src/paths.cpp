#include "kt/base/paths.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unordered_map>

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

namespace {

// The entries of the folders looked in, by lower-case name, kept while a folder's modification
// time stays the same (an entry added or removed changes it): a scene that names thousands of
// files of one folder in another letter case, or that are missing, looked through the whole
// folder for each of them.
class FolderListings {
 public:
  // The entry's name as the folder has it; nullopt when the folder has none of that name.
  std::optional<std::string> Find(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    const fs::file_time_type modified = fs::last_write_time(folder, ec);
    if (ec) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = folder.string();
    auto found = listings_.find(key);
    if (found == listings_.end() || found->second.modified != modified) {
      if (listings_.size() >= kMaxFolders) listings_.clear();
      Listing listing;
      listing.modified = modified;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        listing.names.emplace(ToLower(entry), entry);  // the first of names equal but for case
      }
      if (ec) return std::nullopt;
      found = listings_.insert_or_assign(key, std::move(listing)).first;
    }
    const auto entry = found->second.names.find(ToLower(name));
    if (entry == found->second.names.end()) return std::nullopt;
    return entry->second;
  }

 private:
  static constexpr std::size_t kMaxFolders = 256;
  struct Listing {
    fs::file_time_type modified;
    std::unordered_map<std::string, std::string> names;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Listing> listings_;
};

FolderListings& Listings() {
  static auto* listings = new FolderListings;
  return *listings;
}

}  // namespace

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
    const std::optional<std::string> candidate = Listings().Find(current, name);
    if (!candidate) return std::nullopt;
    current /= *candidate;
    result /= *candidate;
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
