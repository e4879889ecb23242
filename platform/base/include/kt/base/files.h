// Writing and copying files whole or not at all.
//
// Every file the program keeps for a user (scene configurations, the project file, the host's
// settings) is written here: the new content goes into a scratch file beside the file it
// replaces and takes its place only once it is complete, so a full disk, a read-only folder or an
// interrupted run leaves the old file whole and no partial file behind. A path that is a symbolic
// link is written through to the file it names: the link stays a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kt {

// The suffix of the scratch file a write goes through ("Demo.xml" -> "Demo.xml.saving~").
inline constexpr const char* kSavingSuffix = ".saving~";

// The longest name of a file in a folder that the file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The scratch file a write of `file` goes through, in the same folder: "<name>.saving~"; a name
// that this would make longer than kMaxFileNameBytes is shortened (on a character's boundary)
// and marked with a short hash of the whole name, so that the scratch name fits and still differs
// for two long names that begin alike.
std::filesystem::path ScratchPathFor(const std::filesystem::path& file);

// The file a path names, following symbolic links (the link's own place when it names nothing
// yet, so that a write creates the file it names). nullopt with the reason in `error` for a link
// that loops or cannot be read.
std::optional<std::filesystem::path> FollowLinks(const std::filesystem::path& path,
                                                 std::string* error = nullptr);

// Writes `content` as the whole of the file at `path` (through symbolic links): into
// its scratch file (ScratchPathFor) in the same folder, flushed to the disk, then renamed over the
// file. A file that existed keeps its permissions. False with the reason in `error` (the system's
// text, such as "No space left on device", after what failed); the scratch file is removed and the
// old file stays as it was.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view content,
                        std::string* error = nullptr);

// What a file held when it was read or written: its size and a hash of its bytes. A save compares
// the file's present fingerprint with the one it read, so that a change another program made in
// between is not written over.
struct FileFingerprint {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // FNV-1a, 64 bits
  bool operator==(const FileFingerprint&) const = default;
};

FileFingerprint FingerprintOf(std::string_view content);
// The fingerprint of what the file at `path` (through symbolic links) holds now; nullopt when it
// does not exist or cannot be read.
std::optional<FileFingerprint> ReadFileFingerprint(const std::filesystem::path& path);

// As WriteFileReplacing, and the file is replaced only when `before_replace` (asked with the
// target file once the new content is complete, just before the rename) returns true; when it
// returns false the scratch file is removed, the old file stays and the check's reason, which it
// puts in `error`, is returned.
bool WriteFileReplacingChecked(const std::filesystem::path& path, std::string_view content,
                               const std::function<bool(const std::filesystem::path& target,
                                                        std::string* error)>& before_replace,
                               std::string* error = nullptr);

// Copies the regular file `from` to `to`, which must not exist yet. False with the reason in
// `error`; a partial copy is removed. The source is opened without waiting and its type checked
// on the opened file: a named pipe, a device or a folder is refused ("is not a regular file",
// "is a folder") without a byte read, never waited on.
bool CopyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::string* error = nullptr);

}  // namespace kt
