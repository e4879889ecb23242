// Installs the data path into the component shell's ports: the controller factory (the
// application makes the controller at start-up) and the scene receiver factory (each scene
// document makes and registers its receiver).
#pragma once

namespace scenorama::routing {
void InstallDataPath();
// Removes the factories, sinks and runners InstallDataPath installed (tests).
void UninstallDataPath();
}  // namespace scenorama::routing
