// What the tracks need of the active experiment (TrackExperiment, GetTrackExperiment): declared
// with the experiment port.
#pragma once

#include "scenorama/routing/experiment_port.h"
