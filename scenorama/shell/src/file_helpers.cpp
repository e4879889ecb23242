// Copying a file with the component's messages (scenorama/access/object_library.h).
#include <filesystem>
#include <system_error>

#include "kt/base/files.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"

namespace {

std::string LastPathPart(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CopyFileWithMessages(const std::string& source, const std::string& destination,
                          std::string* reason) {
  std::string target = destination;
  const bool renamed = MakeUniqueFileName(target);
  const std::filesystem::path from = kt::ResolveStoredPath(source);
  const std::filesystem::path to = kt::FromStoredPath(target);
  // The target does not exist (MakeUniqueFileName): nothing is ever overwritten. A copy that
  // fails (a full disk) leaves nothing behind.
  std::string error;
  const bool copied = kt::CopyFileWhole(from, to, &error);
  VhCScenoramaMessageHandler* messages = GetScenoramaMessageHandler();
  if (!copied) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", error);
    if (reason != nullptr) *reason = error;
    if (messages != nullptr) messages->DisplayError(489, source, target);
    return false;
  }
  if (messages != nullptr) {
    messages->DisplayInfoWithFormat(488, 7, source, target);
    if (renamed) messages->DisplayInfo(490, LastPathPart(source), LastPathPart(target));
  }
  return true;
}
