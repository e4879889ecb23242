// The data path's windows for the application's panes: the Motion Player, the data stream
// selector and the Motion Diagnostics (scenorama::routing::DataWindowsPort).
#pragma once

#include <memory>

#include "scenorama/routing/component_ports.h"

namespace scenorama::routing {
std::unique_ptr<DataWindowsPort> MakeDataWindows();
}  // namespace scenorama::routing
