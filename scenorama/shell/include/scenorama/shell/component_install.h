// The component wired in one place: InstallComponent installs every layer's ports in a written
// order when the component is created (the component library's first DllGetClassObject), and
// CheckComponentPorts says which of the ports the product needs are missing. docs/architecture.md
// ("Ports") lists every port, who installs it and what happens without it.
#pragma once

#include <string>
#include <vector>

namespace scenorama::shell {

// Installs the ports of every layer, lower layers first:
//  1. scene: the component's scene kinds and the scene factory;
//  2. instruments: every scene gets its instrument collection;
//  3. navigator: the tree, the scene objects' items, the drop target, the selected-item refresh;
//  4. routing: the data path (controller, receivers, track managers, data windows, video export);
//  5. views: the child frame, the views' scene kinds and the scene UI port;
//  6. dialogs: the property dialogs; their scene UI port extends the views' one and replaces
//     it, so they come after the views;
//  7. automation: the managers, the property-grid provider, the scene editor and generator.
// Then checks the ports (RequireComponentPorts). Installing again is harmless.
void InstallComponent();

// The ports the product needs that nobody installed, by name (empty when all are there).
std::vector<std::string> CheckComponentPorts();

// Checks the ports: a missing port aborts with the list in debug and test builds and is
// logged as an error in release builds. True when every port is installed.
bool RequireComponentPorts();

}  // namespace scenorama::shell
