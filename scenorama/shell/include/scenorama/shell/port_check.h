// The check that ports are installed, with one policy for every table of ports the product needs
// (the component's, component_install.h, and the application object's, application_ports.h): a
// missing port aborts a debug or test build with the list of names and is logged as an error in a
// release build, which runs on without it.
#pragma once

#include <string>
#include <vector>

namespace scenorama::shell {

// One port of a table: its name and the test that sees it installed.
struct PortCheck {
  const char* name;
  bool (*installed)();
};

// The names of the table's ports that are not installed, in the table's order.
std::vector<std::string> MissingPorts(const std::vector<PortCheck>& ports);

// Nothing when `missing` is empty; otherwise logs "ports not installed: <names>" as an error and,
// in debug and test builds, aborts with the same line on stderr. True when nothing is missing.
bool RequirePorts(const std::vector<std::string>& missing);

}  // namespace scenorama::shell
