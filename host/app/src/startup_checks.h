// kinetra's checks before a run starts: the files and folders the command line names are looked
// at without throwing, and a bad one is reported with its reason before any component loads.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "options.h"

namespace kt::app {

// Why a file-system query failed, in words (the common cases short and plain).
std::string Reason(const std::error_code& error);

// The problem with the scene file argument, or nothing.
std::optional<std::string> CheckScenePath(const std::string& scene);

// The problem with the project folder argument: an existing project for --project (`create`
// false), a folder that may become one for --new-project. Nothing when it is fine.
std::optional<std::string> CheckProjectFolder(const std::string& folder, bool create);

// The problem with the legacy experiment file argument (--import), or nothing.
std::optional<std::string> CheckImportFile(const std::string& file);

// The checks of the options in order (scene file, project folder, import file, the screenshot's
// file can be written): the first problem, or nothing.
std::optional<std::string> CheckBeforeStart(const Options& options);

}  // namespace kt::app
