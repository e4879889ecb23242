// What the tracks need of the active experiment (TrackExperiment, GetTrackExperiment): declared
// with the experiment port.
#pragma once

#include <cstdint>
#include <string>

#include "scenorama/routing/experiment_port.h"

namespace scenorama::routing {

// A string of the component's resources, or the fallback.
std::string LoadResourceText(std::uint32_t id, const std::string& fallback);

}  // namespace scenorama::routing
