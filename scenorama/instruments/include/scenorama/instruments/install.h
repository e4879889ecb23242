// Installs the instruments into the scene object model: every scene made from then on creates
// its instrument collection (VhCInstruments) through the scene's instruments port. The component
// library installs them when it is loaded; tests call it themselves.
#pragma once

namespace scenorama::instruments {
void InstallInstruments();
// The scenes made from then on have no instruments.
void UninstallInstruments();
}  // namespace scenorama::instruments
