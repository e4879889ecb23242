// Compiled into the component library: every scene of the component has its instruments.
#include "scenorama/instruments/install.h"

namespace {
const bool g_instrumentsInstalled = (scenorama::instruments::InstallInstruments(), true);
}  // namespace
