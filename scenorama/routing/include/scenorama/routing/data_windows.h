// The data path's windows for the application's panes: the Motion Player, the data stream
// selector and the Motion Diagnostics (scenorama::shell::DataWindowsPort).
#pragma once

#include <memory>

#include "scenorama/shell/ports.h"

namespace scenorama::routing {
std::unique_ptr<shell::DataWindowsPort> MakeDataWindows();
}  // namespace scenorama::routing
