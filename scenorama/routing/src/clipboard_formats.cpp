/*
 * Registers two named clipboard formats once per process and hands out their ids, which can be
 * read once this file's static initialisation has run.
 */
#include "scenorama/routing/clipboard_formats.h"

namespace {
// Registered by the library's static initialisation.
const kt::ui::ClipFormat g_simulationDataInfoFormat =
    kt::ui::RegisterClipboardFormat("Varnholt Visualisation SimulationDataInfo");
const kt::ui::ClipFormat g_movableToTrackFormat =
    kt::ui::RegisterClipboardFormat("Varnholt Visualisation MovableToTrack");
}  // namespace

kt::ui::ClipFormat GetSimulationDataInfoClipboardFormat() { return g_simulationDataInfoFormat; }
kt::ui::ClipFormat GetMovableToTrackClipboardFormat() { return g_movableToTrackFormat; }
