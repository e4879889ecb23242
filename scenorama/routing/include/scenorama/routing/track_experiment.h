// What the tracks need of the active experiment: its folder (relative motion data paths are
// taken there), whether it was imported from a legacy experiment file (legacy track files are
// then copied into it) and the services of that import. By default the experiment registry's
// active experiment; tests install their own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace scenorama::routing {

struct TrackExperiment {
  // The experiment folder with a trailing separator.
  std::string folder;
  bool imported = false;
  // The folder of the legacy experiment file (imported experiments only).
  std::string base_folder;
  // Question 485, asked at most once per experiment; true for yes.
  std::function<bool()> ask_copy_once;
  // Copies a file to a unique target, reporting the outcome; true when copied.
  std::function<bool(const std::string& source, const std::string& target)> copy_file;
  // Adds a file to the experiment's "Motion Data" folder.
  std::function<void(const std::string& path)> add_motion_data_file;
};

using TrackExperimentProvider = std::function<std::optional<TrackExperiment>()>;
// Null restores the default (the registry's active experiment).
void SetTrackExperimentProvider(TrackExperimentProvider provider);
std::optional<TrackExperiment> GetTrackExperiment();

// A string of the component's resources, or the fallback.
std::string LoadResourceText(std::uint32_t id, const std::string& fallback);

}  // namespace scenorama::routing
