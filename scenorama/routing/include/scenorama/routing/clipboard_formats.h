// The two clipboard formats of the component, registered when the library is loaded: motion
// data dragged from the data stream selector ("Varnholt Visualisation SimulationDataInfo") and
// bodies dragged onto tracks ("Varnholt Visualisation MovableToTrack"). Payloads:
// motion_data_payload.h.
#pragma once

#include "kt/ui/clipboard.h"

kt::ui::ClipFormat GetSimulationDataInfoClipboardFormat();
kt::ui::ClipFormat GetMovableToTrackClipboardFormat();
