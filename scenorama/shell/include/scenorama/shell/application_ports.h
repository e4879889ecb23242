// The ports the application object (GetScenoramaApp) installs, and their check;
// docs/architecture.md ("Ports") lists them with the component's.
//  - when it is made: the object-library service source and the host frame source (both reach
//    the application's host objects), the application services and, with them, the scene's host;
//  - when it starts (InitInstance): the render host (the application itself), the message sink
//    of the graphics check and the camera manipulators of the views.
// At the end of its start-up the application checks them all (RequireApplicationPorts), with the
// policy of port_check.h.
#pragma once

#include <string>
#include <vector>

namespace scenorama::shell {

// What the application's constructor installs. Installing again is harmless.
void InstallMadeApplicationPorts();
// What the application's start-up installs. Installing again is harmless.
void InstallStartedApplicationPorts();

// The application's ports that nobody installed, by name (empty when all are there).
std::vector<std::string> CheckApplicationPorts();

// Checks the application's ports: a missing one aborts with the list in debug and test builds and
// is logged as an error in release builds. True when every port is installed.
bool RequireApplicationPorts();

}  // namespace scenorama::shell
