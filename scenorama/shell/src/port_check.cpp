#include "scenorama/shell/port_check.h"

#include <cstdio>
#include <cstdlib>

#include "kt/base/log.h"

namespace scenorama::shell {
namespace {

// Missing ports stop debug and test builds; a release build runs on without them and says so.
#if defined(KT_FATAL_PORT_CHECK)
constexpr bool kMissingPortIsFatal = true;
#else
constexpr bool kMissingPortIsFatal = false;
#endif

}  // namespace

std::vector<std::string> MissingPorts(const std::vector<PortCheck>& ports) {
  std::vector<std::string> missing;
  for (const PortCheck& port : ports) {
    if (!port.installed()) missing.emplace_back(port.name);
  }
  return missing;
}

bool RequirePorts(const std::vector<std::string>& missing) {
  if (missing.empty()) return true;
  std::string list;
  for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
  kt::Log(kt::LogLevel::kError, "Scenorama", "ports not installed: " + list);
  if (kMissingPortIsFatal) {
    std::fprintf(stderr, "Scenorama: ports not installed: %s\n", list.c_str());
    std::abort();
  }
  return false;
}

}  // namespace scenorama::shell
