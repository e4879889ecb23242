// Compiled into the component library: installs the data path into the component's ports, so
// that the application makes the controller at start-up and every scene document gets its
// receiver.
#include "scenorama/routing/install.h"

namespace {
const bool g_dataPathInstalled = (scenorama::routing::InstallDataPath(), true);
}  // namespace
