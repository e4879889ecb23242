/*
 * Replaces, copies and fingerprints whole files. Replacing follows links to the real target,
 * writes a scratch file beside it, syncs that and renames it over the target, so the old content
 * stays in place until the new is complete. Copying writes straight into a file it creates itself
 * and removes it again on failure. Functions that report an error accept a null pointer for
 * callers who do not want the text.
 */
#include "kt/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace kt {
namespace {

namespace fs = std::filesystem;

// Links are followed at most this often (the system's own limit for a path).
constexpr int kMaxLinks = 40;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string Reason(int code) { return std::strerror(code); }

// Writes all bytes, retrying after interrupts; 0, or the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress on a non-empty write counts as a failure, since trying again could loop forever.
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Flushes and closes; 0, or the errno of the first failure (the file is closed either way).
int SyncAndClose(int fd) {
  int code = 0;
  // EINVAL and EROFS mean that the descriptor does not support syncing, not that data was lost.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) code = errno;
  // A close that fails does not hide an earlier sync error, and an interrupted one is not repeated
  // because Linux has already released the descriptor.
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  return code;
}

}  // namespace

// Gives the scratch file's path in the same folder as the file. A name too long for the suffix is
// cut and marked with a hash, so the same file gets the same scratch path each time.
fs::path ScratchPathFor(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::string suffix = kSavingSuffix;
  if (name.size() + suffix.size() <= kMaxFileNameBytes) return file.string() + suffix;
  // FNV-1a of the whole name: two long names that begin alike get scratch names of their own.
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char mark[16];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
  // Leaves room for the mark, "~" and eight hex digits, and for the suffix, so the finished name
  // is at most kMaxFileNameBytes long.
  std::size_t keep = kMaxFileNameBytes - suffix.size() - std::strlen(mark);
  // Not inside a character: a UTF-8 continuation byte is never the first one cut off.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return file.parent_path() / (name.substr(0, keep) + mark + suffix);
}

// Follows a chain of links one step at a time to the path that is not a link. That path need not
// exist, so a new file or the missing target of a link can still be written.
std::optional<fs::path> FollowLinks(const fs::path& path, std::string* error) {
  fs::path at = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code code;
    const fs::file_status status = fs::symlink_status(at, code);
    if (code && code != std::errc::no_such_file_or_directory) {
      SetError(error, "\"" + at.string() + "\": " + code.message());
      return std::nullopt;
    }
    if (status.type() != fs::file_type::symlink) return at;
    fs::path target = fs::read_symlink(at, code);
    if (code) {
      SetError(error, "the link \"" + at.string() + "\" cannot be read: " + code.message());
      return std::nullopt;
    }
    // A relative target counts from the link's own folder: "a/link" pointing to "b.txt" leads to
    // "a/b.txt".
    at = target.is_absolute() ? target : (at.parent_path() / target);
  }
  // Reached when the chain is too long or runs in a circle.
  SetError(error, "\"" + path.string() + "\": " + Reason(ELOOP));
  return std::nullopt;
}

bool WriteFileReplacingChecked(
    const fs::path& path, std::string_view content,
    const std::function<bool(const fs::path& target, std::string* error)>& before_replace,
    std::string* error) {
  // Renaming onto the link itself would replace the link and leave the file it points to
  // unchanged.
  const std::optional<fs::path> target = FollowLinks(path, error);
  if (!target) return false;
  // Being in the target's folder keeps the later rename within one folder.
  const fs::path scratch = ScratchPathFor(*target);
  // O_TRUNC empties a scratch file left by an earlier, broken-off save.
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetError(error, "cannot create \"" + scratch.string() + "\": " + Reason(errno));
    return false;
  }
  // The new file keeps the permissions of the one it replaces.
  struct stat existing {};
  if (::stat(target->c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
  int code = WriteAll(fd, content.data(), content.size());
  // Runs even after a failed write, to close the descriptor; the write's error is the one
  // reported.
  const int closed = SyncAndClose(fd);
  if (code == 0) code = closed;
  // Called once the new content is synced but before the target changes, so a refusal leaves the
  // old file as it was. The callback fills in the error text itself.
  if (code == 0 && before_replace && !before_replace(*target, error)) {
    ::unlink(scratch.c_str());
    return false;
  }
  if (code == 0 && ::rename(scratch.c_str(), target->c_str()) != 0) {
    // Saved at once, because unlink may overwrite errno.
    code = errno;
    ::unlink(scratch.c_str());
    SetError(error, "cannot replace \"" + target->string() + "\": " + Reason(code));
    return false;
  }
  if (code != 0) {
    ::unlink(scratch.c_str());
    SetError(error, "cannot write \"" + target->string() + "\": " + Reason(code));
    return false;
  }
  return true;
}

bool WriteFileReplacing(const fs::path& path, std::string_view content, std::string* error) {
  return WriteFileReplacingChecked(path, content, nullptr, error);
}

// Size and 64-bit FNV-1a hash of the bytes. Equal fingerprints make equal content very likely but
// do not prove it; empty content gives size 0 and the starting hash.
FileFingerprint FingerprintOf(std::string_view content) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : content) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return FileFingerprint{content.size(), hash};
}

std::optional<FileFingerprint> ReadFileFingerprint(const fs::path& path) {
  const std::optional<fs::path> target = FollowLinks(path);
  if (!target) return std::nullopt;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, which the
  // check below then refuses.
  const int fd = ::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  // The size is only a hint for the memory; the loop reads to the real end even if the file has
  // grown.
  content.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return FingerprintOf(content);
}

bool CopyFileWhole(const fs::path& from, const fs::path& to, std::string* error) {
  // Opened without waiting (a named pipe would wait for a writer, a device for its data), then
  // checked to be the regular file it seemed: anything else is refused before a byte is read.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) {
    SetError(error, "cannot read \"" + from.string() + "\": " + Reason(errno));
    return false;
  }
  struct stat source {};
  // Zero means that fstat worked, so the message can tell a failed query from a folder or another
  // kind of file.
  const int stat_code = ::fstat(in, &source) != 0 ? errno : 0;
  if (stat_code != 0 || !S_ISREG(source.st_mode)) {
    const int code = stat_code;
    const bool folder = code == 0 && S_ISDIR(source.st_mode);
    ::close(in);
    SetError(error, "\"" + from.string() + "\"" +
                        (folder ? std::string(" is a folder") : " is not a regular file") +
                        (code != 0 ? ": " + Reason(code) : std::string()));
    return false;
  }
  const int flags = ::fcntl(in, F_GETFL);
  // Waiting was turned off only for the open; the reads below should block as usual.
  if (flags >= 0) ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
  const int out =
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source.st_mode & 0777);
  if (out < 0) {
    const int code = errno;
    ::close(in);
    SetError(error, "cannot create \"" + to.string() + "\": " + Reason(code));
    return false;
  }
  char buffer[64 * 1024];
  int code = 0;
  bool read_failed = false;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      code = errno;
      read_failed = true;
      break;
    }
    if (got == 0) break;
    code = WriteAll(out, buffer, static_cast<std::size_t>(got));
    if (code != 0) break;
  }
  ::close(in);
  // A full disk may be reported only at sync or close, so the copy counts as done only after both.
  const int closed = SyncAndClose(out);
  if (code == 0) code = closed;
  if (code != 0) {
    ::unlink(to.c_str());
    SetError(error,
             (read_failed ? "cannot read \"" + from.string() : "cannot write \"" + to.string()) +
                 "\": " + Reason(code));
    return false;
  }
  return true;
}

}  // namespace kt
