#include "scenorama/shell/experiments/file_helpers.h"

#include <filesystem>
#include <system_error>

#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "scenorama/shell/message_handler.h"

namespace scenorama::experiments {

namespace fs = std::filesystem;

namespace {
// Normalised, without a trailing separator; "" for a relative path.
fs::path Normal(const std::string& text) {
  if (text.empty()) return {};
  fs::path path = fs::path(text).lexically_normal();
  if (!path.is_absolute()) return {};
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}
}  // namespace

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

bool CopyFileWithMessage(const std::string& source, const std::string& target) {
  std::error_code code;
  if (!source.empty() && !target.empty() && fs::path(source).lexically_normal() ==
                                                fs::path(target).lexically_normal()) {
    return FileExists(source);
  }
  if (!FileExists(source) ||
      !fs::copy_file(source, target, fs::copy_options::overwrite_existing, code) || code) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama",
            "cannot copy " + source + " to " + target + (code ? ": " + code.message() : ""));
    GetScenoramaMessageHandler()->DisplayError(489, source, target);
    return false;
  }
  return true;
}

namespace {
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    wide.push_back(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80]
                                               : static_cast<char16_t>(byte));
  }
  return kt::Utf16ToUtf8(wide);
}

}  // namespace scenorama::experiments
