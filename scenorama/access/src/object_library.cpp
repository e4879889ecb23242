// Object-library paths and file helpers (scenorama/access/object_library.h).
#include "scenorama/access/object_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>
#include <string_view>

#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/object_library.h"

namespace {

// These stand for the two library folders in stored paths: EncodeObjectLibraryPath writes them and
// ResolveObjectLibraryPath replaces them.
constexpr std::string_view kMakerPlaceholder = "%Varnholt_Objects%";
constexpr std::string_view kCustomerPlaceholder = "%Customer_Objects%";

// A local static exists from its first use, so a source can be installed even during static
// initialisation. Access is not locked, so replacing the source must not overlap with a lookup.
scenorama::access::ObjectLibraryServiceSource& ServiceSource() {
  static scenorama::access::ObjectLibraryServiceSource source;
  return source;
}

// A library folder as a comparable stored text: normalised separators, no trailing backslash.
std::string FolderText(const std::string& folder) {
  // The size test below keeps a lone backslash, the root, from being trimmed to nothing. C:/Lib//
  // becomes C:\Lib.
  std::string text = NormalizeBackslashes(folder);
  while (text.size() > 1 && text.back() == '\\') text.pop_back();
  return text;
}

// The full path name of a folder in the stored form ("." and ".." resolved).
std::string FullFolderPath(const std::string& folder) {
  // An unset folder has to stay empty, because IsInsideFolder relies on that to reject it.
  if (folder.empty()) return {};
  return FolderText(kt::ToStoredPath(kt::FromStoredPath(folder)));
}

// True when the lower-case text begins with the lower-case folder followed by a separator or the
// end of the text.
bool IsInsideFolder(const std::string& lower_text, const std::string& lower_folder) {
  // Each text starts with the empty string, so an empty folder needs its own refusal. The test of
  // the next character keeps c:\library from counting as inside c:\lib.
  if (lower_folder.empty() || !lower_text.starts_with(lower_folder)) return false;
  return lower_text.size() == lower_folder.size() || lower_text[lower_folder.size()] == '\\' ||
         lower_folder.back() == '\\';
}

// The search continues behind the inserted text, so a replacement that contains the searched text
// is not replaced again and the loop ends.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The search resumes at the cut, where the following text has moved up: removing "ab" from "ababc"
// leaves "c". A match that only forms across the cut is not found, so "aabb" becomes "ab".
void EraseAll(std::string& text, std::string_view part) {
  if (part.empty()) return;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

// Letter case is ignored, so Van.dae counts as existing when the folder holds van.dae.
bool FileExists(const std::string& path) {
  return kt::FindPathIgnoringCase(kt::FromStoredPath(path)).has_value();
}

}  // namespace

namespace scenorama::access {

// Hands back the former source, so that a caller can install its own for a while and restore the
// old one afterwards.
ObjectLibraryServiceSource SetObjectLibraryServiceSource(ObjectLibraryServiceSource source) {
  ObjectLibraryServiceSource previous = std::move(ServiceSource());
  ServiceSource() = std::move(source);
  return previous;
}

bool IsObjectLibraryServiceSourceInstalled() { return static_cast<bool>(ServiceSource()); }

// Having no source, or a source that yields no object, means there is no library, and callers
// handle the nullopt. An object that exists but fails to deliver its folders raises a ComError
// instead, and no partly filled result is returned.
std::optional<VhTObjectLibraryFolders> GetObjectLibraryFolders() {
  const ObjectLibraryServiceSource& source = ServiceSource();
  if (!source) return std::nullopt;
  const kt::com::ComPtr<IUnknown> unknown = source();
  if (!unknown) return std::nullopt;
  kt::com::ComPtr<IObjectLibraryPaths> paths;
  kt::com::Check(unknown.QueryInterface(IObjectLibraryPaths::kIid, paths.PutVoid()),
                 IObjectLibraryPaths::kIid);
  if (!paths) kt::com::Raise(E_POINTER, IObjectLibraryPaths::kIid, "no object library paths");
  VhTObjectLibraryFolders folders;
  kt::com::Check(paths->get_MakerObjectsFolder(&folders.maker), IObjectLibraryPaths::kIid);
  kt::com::Check(paths->get_MakerObjectsSubFolder(&folders.makerSubFolder),
                 IObjectLibraryPaths::kIid);
  kt::com::Check(paths->get_CustomerObjectsFolder(&folders.customer), IObjectLibraryPaths::kIid);
  return folders;
}

}  // namespace scenorama::access

std::string NormalizeBackslashes(const std::string& path) {
  std::string result;
  result.reserve(path.size());
  for (char c : path) {
    // Converted before the test for a repeated separator, so mixed runs shrink as well: a//b/\c
    // becomes a\b\c.
    if (c == '/') c = '\\';
    if (c == '\\' && !result.empty() && result.back() == '\\') continue;
    result.push_back(c);
  }
  return result;
}

bool ContainsLibraryPlaceholder(const std::string& path) {
  const std::string lower = kt::ToLower(path);
  return lower.find(kt::ToLower(kMakerPlaceholder)) != std::string::npos ||
         lower.find(kt::ToLower(kCustomerPlaceholder)) != std::string::npos;
}

// The names are tried in the order of the array, so an earlier entry wins even if a later one
// stands further left in the path. Both output pointers may be null and are left alone when
// nothing matches.
bool FindLegacyLibraryFolder(const std::string& path, std::size_t* position, std::string* match) {
  static constexpr std::array<std::string_view, 3> kNames = {
      "varnholt objects\\advanced", "varnholt objects\\old(prior kin 2.3)", "varnholt_objects"};
  const std::string lower = kt::ToLower(path);
  for (std::string_view name : kNames) {
    const std::size_t at = lower.find(name);
    if (at == std::string::npos) continue;
    if (position != nullptr) *position = at;
    // Cut from the original text to keep its letter case. This needs kt::ToLower to preserve the
    // length, since the position was found in the lower-case copy.
    if (match != nullptr) *match = path.substr(at, name.size());
    return true;
  }
  return false;
}

// Replaces the library folder at the start of a path by its placeholder. With the maker folder
// C:\Lib, C:\Lib\Advanced\car\a.wrl becomes %Varnholt_Objects%\car\a.wrl. A path that already has
// a placeholder or lies in neither library comes back exactly as given, with its separators
// unchanged.
std::string EncodeObjectLibraryPath(const std::string& path) {
  if (ContainsLibraryPlaceholder(path)) return path;
  const std::optional<VhTObjectLibraryFolders> folders =
      scenorama::access::GetObjectLibraryFolders();
  if (!folders) return path;

  // The maker's own folder: the reported folder without its sub-folder text.
  std::string maker = kt::ToLower(FolderText(folders->maker));
  EraseAll(maker, kt::ToLower(NormalizeBackslashes(folders->makerSubFolder)));
  maker = FolderText(maker);
  const std::string customer = kt::ToLower(FolderText(folders->customer));
  const std::string normalized = NormalizeBackslashes(path);
  const std::string lower = kt::ToLower(normalized);

  std::size_t cut = 0;
  std::string placeholder;
  const std::string advanced = maker + "\\advanced";
  const std::string old = maker + "\\old(prior kin 2.3)";
  // With an empty maker folder the compared text would be just \advanced, which is not empty and
  // could match by accident, so the folder is tested by itself.
  if (!maker.empty() && IsInsideFolder(lower, advanced)) {
    cut = advanced.size();
    placeholder = kMakerPlaceholder;
  } else if (!maker.empty() && IsInsideFolder(lower, old)) {
    cut = old.size();
    placeholder = kMakerPlaceholder;
  } else if (IsInsideFolder(lower, customer)) {
    cut = customer.size();
    placeholder = kCustomerPlaceholder;
  } else {
    return path;  // inside neither library
  }
  // The length was measured on lower-case text but is applied to the normalised path, which keeps
  // the letter case of the rest.
  const std::string rest = normalized.substr(cut);
  // The rest is empty when the path is the folder itself; the result then still ends in a
  // backslash.
  if (!rest.starts_with('\\')) placeholder += '\\';
  return placeholder + rest;
}

std::string ResolveObjectLibraryPath(const std::string& stored) {
  const std::optional<VhTObjectLibraryFolders> folders =
      scenorama::access::GetObjectLibraryFolders();
  if (!folders) return stored;
  const std::string maker = FullFolderPath(folders->maker);
  const std::string customer = FullFolderPath(folders->customer);

  std::string path = stored;
  if (ContainsLibraryPlaceholder(path)) {
    ReplaceAll(path, kCustomerPlaceholder, customer);
    ReplaceAll(path, kMakerPlaceholder, maker);
  }
  path = NormalizeBackslashes(path);

  // The file: base name and extension of the last component.
  const std::size_t slash = path.rfind('\\');
  const std::size_t file_pos = slash == std::string::npos ? 0 : slash + 1;
  const std::string file = path.substr(file_pos);
  const std::size_t dot = file.rfind('.');
  // Without an extension, or with nothing before the dot, there is no base name to build from. The
  // path is returned with placeholders replaced and separators normalised.
  if (dot == std::string::npos || dot == 0) return path;
  const std::string base = file.substr(0, dot);
  const std::string ext = file.substr(dot + 1);
  const std::string dollar = "$" + base;
  const std::string lower = kt::ToLower(path);
  const bool wrl = kt::ToLower(ext).find("wrl") != std::string::npos;

  // The end of the object's folder (with its trailing backslash): a converted model lies in its
  // "$<base>" folder, an object file directly in the object's folder.
  std::size_t end = file_pos;
  const std::string dollar_folder = "\\" + kt::ToLower(dollar) + "\\";
  // The length test comes first because the unsigned subtraction would wrap for a short path.
  if (!wrl && file_pos >= dollar_folder.size() &&
      lower.compare(file_pos - dollar_folder.size(), dollar_folder.size(), dollar_folder) == 0) {
    // Steps back over $base and its backslash, so the folder is not added twice. For
    // cars\$van\van.dae the file starts at 10, and 10 - 4 - 1 = 5 is the end of cars\.
    end = file_pos - dollar.size() - 1;
  }

  std::size_t position = 0;
  std::string match;
  const bool legacy = FindLegacyLibraryFolder(path, &position, &match);
  const std::size_t customer_objects = lower.find("customer_objects");
  const bool wrl_in_customer = wrl && customer_objects != std::string::npos;
  if (wrl_in_customer) {
    position = customer_objects;
    // 16 is the length of "customer_objects"; the length of the match is used below to find where
    // the object's folder starts.
    match = path.substr(position, 16);
  }
  std::size_t start = 0;
  const std::string* root = &customer;
  if (legacy || wrl_in_customer) {
    // The extra 1 skips the backslash behind the library's name.
    start = position + match.size() + 1;
    if (legacy) root = &maker;
  } else if (IsInsideFolder(lower, kt::ToLower(customer))) {
    // The customer folder is tried before the maker folder, so it wins when one lies inside the
    // other.
    start = customer.size() + 1;
  } else if (IsInsideFolder(lower, kt::ToLower(maker))) {
    // A maker library whose folder carries none of the usual names.
    start = maker.size() + 1;
    root = &maker;
  } else {
    return path;  // inside neither library
  }
  // Happens when the library name belongs to the file itself: for x\varnholt_objects.wrl the start
  // is 2 + 16 + 1 = 19 and the end is 2. The unsigned difference below would wrap.
  if (start > end) return path;
  const std::string middle = path.substr(start, end - start);
  // The middle part is empty or ends in a backslash, so no separator is needed before the $
  // folder.
  return *root + "\\" + middle + dollar + "\\" + base + ".dae";
}

// Splits the name at its last backslash; from cars\van the leaf van names both the $van folder and
// van.dae. Library 0 selects the maker's folder and 1 the customer's. Without a library service
// the result is empty.
std::string BuildLibraryDaePath(const std::string& name, std::int32_t library) {
  const std::optional<VhTObjectLibraryFolders> folders =
      scenorama::access::GetObjectLibraryFolders();
  if (!folders) return {};
  const std::size_t slash = name.rfind('\\');
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string root;
  if (library == 0) root = folders->maker;
  if (library == 1) root = folders->customer;
  return root + "\\" + folder + "\\$" + leaf + "\\" + leaf + ".dae";
}

// Returns true only if the path was changed. False means that the name was already free, or that
// no number was left, and the path is then untouched. When van.dae exists, van_1.dae is tried,
// then van_2.dae. No file is created, so the name is not reserved.
bool MakeUniqueFileName(std::string& path) {
  if (!FileExists(path)) return false;
  const std::size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = path.substr(folder.size());
  // Searched in the file name alone, so a dot in a folder name is not taken for an extension. Only
  // the last dot counts: a.b.dae splits into a.b and dae.
  const std::size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  for (int n = 1; n < INT_MAX; ++n) {
    std::string candidate = folder + base + "_" + std::to_string(n);
    // Tests for the dot and not for a non-empty extension, so "van." becomes "van_1." and keeps
    // its dot.
    if (dot != std::string::npos) candidate += "." + ext;
    if (!FileExists(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

// Returns 0 for a file that is missing, not regular or unreadable, and for times up to 1970. Times
// beyond 32 bits are held at UINT32_MAX, so they do not wrap to an early date.
std::uint32_t GetFileWriteTimeSince1970(const std::string& path) {
  const std::optional<std::filesystem::path> found =
      kt::FindPathIgnoringCase(kt::FromStoredPath(path));
  if (!found) return 0;
  // Only a regular file is opened: opening a FIFO for reading would block until a writer comes
  // (and O_NONBLOCK, should the file turn into one in between).
  struct stat kind {};
  if (::stat(found->c_str(), &kind) != 0 || !S_ISREG(kind.st_mode)) return 0;
  const int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat info {};
  // Asks the open descriptor, so the time belongs to the file that was opened even if the path has
  // been replaced since. The result is kept so that the descriptor is closed on failure too.
  const bool ok = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!ok || info.st_mtim.tv_sec <= 0) return 0;
  if (static_cast<unsigned long long>(info.st_mtim.tv_sec) > UINT32_MAX) return UINT32_MAX;
  return static_cast<std::uint32_t>(info.st_mtim.tv_sec);
}

// An empty part is found in each text, so the answer for it is false.
bool DoesNotContain(const std::string& part, const std::string& text) {
  return text.find(part) == std::string::npos;
}

// Copies the bytes without widening them. Null is caught because constructing a std::string from a
// null pointer is undefined.
std::string VhCUnicodeHelper::ToWide(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}
