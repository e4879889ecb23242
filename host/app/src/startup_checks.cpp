// kinetra's checks before a run starts. Every file-system query at the program's edge is
// non-throwing: a bad path is reported with its reason, never an abort.
#include "startup_checks.h"

#include <filesystem>

#include "kt/base/paths.h"
#include "kt/kernel/projects.h"
#include "kt/kernel/screenshot.h"

namespace kt::app {

// Expects a code that is set: the checks below call it only after a query has failed. Comparing
// with std::errc goes through portable error conditions, so the match does not depend on the
// platform's own error numbers; a code outside the five cases keeps the system's wording.
std::string Reason(const std::error_code& error) {
  if (error == std::errc::filename_too_long) return "name too long";
  if (error == std::errc::too_many_symbolic_link_levels) {
    return "too many levels of symbolic links";
  }
  if (error == std::errc::no_such_file_or_directory) return "does not exist";
  if (error == std::errc::permission_denied) return "permission denied";
  if (error == std::errc::not_a_directory) return "a part of the path is not a folder";
  return error.message();
}

// The query follows symbolic links, so a link to a regular file passes and a dangling one counts
// as missing.
std::optional<std::string> CheckScenePath(const std::string& scene) {
  if (scene.empty()) return std::string("the scene file name is empty");
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(scene, error);
  // A missing file sets the error too, so "a.scn" gives: scene file "a.scn": does not exist.
  if (error) return "scene file \"" + scene + "\": " + Reason(error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return "scene file \"" + scene + "\" does not exist";
  }
  if (status.type() == std::filesystem::file_type::directory) {
    return "scene file \"" + scene + "\": is a directory";
  }
  // Keeps out what exists but is no plain file, such as a pipe, a socket or a device.
  if (status.type() != std::filesystem::file_type::regular) {
    return "scene file \"" + scene + "\": is not a regular file";
  }
  return std::nullopt;
}

// Only looks and creates nothing, so a new project's folder may still be missing after it passes.
std::optional<std::string> CheckProjectFolder(const std::string& folder, bool create) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  // A missing folder must get past this line: it is fine when `create` is true, and gets its own
  // message below when not. Other failures, such as a denied permission, end the check in both
  // modes.
  if (error && error != std::errc::no_such_file_or_directory) {
    return "project folder \"" + folder + "\": " + Reason(error);
  }
  const bool exists = status.type() != std::filesystem::file_type::not_found;
  if (exists && status.type() != std::filesystem::file_type::directory) {
    return "project folder \"" + folder + "\": is not a folder";
  }
  const std::filesystem::path file = std::filesystem::path(folder) / kt::kernel::kProjectFileName;
  const bool has_project = exists && std::filesystem::is_regular_file(file, error);
  // With `create`, a missing folder passes, and so does an existing one with other files in it;
  // only a regular project file inside refuses it. Without `create`, both folder and project file
  // must be there.
  if (create && has_project) return "\"" + folder + "\" holds a project already";
  if (!create && !exists) return "project folder \"" + folder + "\" does not exist";
  if (!create && !has_project) {
    return "\"" + folder + "\" is not a project folder (no " + kt::kernel::kProjectFileName + ")";
  }
  return std::nullopt;
}

std::optional<std::string> CheckImportFile(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) return "legacy experiment file \"" + file + "\": " + Reason(error);
  if (status.type() != std::filesystem::file_type::regular) {
    return "legacy experiment file \"" + file + "\": is not a regular file";
  }
  // Tested last, so a missing "run.txt" is reported as missing, not as wrongly named.
  if (!kt::HasExtension(file, ".kxp")) {
    return "legacy experiment file \"" + file + "\": the name does not end in \".kxp\"";
  }
  return std::nullopt;
}

std::optional<std::string> CheckBeforeStart(const Options& options) {
  // Asks the flag, not the text, so a scene name given as "" reaches CheckScenePath and is
  // reported. For the options below, an empty text skips the check.
  if (options.scene_given) {
    if (auto problem = CheckScenePath(options.scene)) return problem;
  }
  if (!options.project.empty()) {
    if (auto problem = CheckProjectFolder(options.project, options.new_project)) return problem;
  }
  if (!options.import_file.empty()) {
    if (auto problem = CheckImportFile(options.import_file)) return problem;
  }
  // A picture that cannot be written is found before the run, not at its end.
  if (!options.screenshot.empty()) {
    if (const auto problem = kt::kernel::FileWriteProblem(options.screenshot)) {
      return "the screenshot \"" + options.screenshot + "\" cannot be written: " + *problem;
    }
  }
  return std::nullopt;
}

}  // namespace kt::app
