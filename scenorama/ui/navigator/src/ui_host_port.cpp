/*
 * Routes help requests and main-window lookups through one replaceable host object; without a
 * kernel application the help call does nothing and the lookup gives null.
 */
#include "scenorama/ui/ui_host_port.h"

#include "kt/kernel/kernel.h"

namespace scenorama::ui {

namespace {
UiHostPort*& InstalledHost() {
  static UiHostPort* host = nullptr;
  return host;
}
}  // namespace

UiHostPort& GetUiHost() {
  static UiHostPort defaults;
  return InstalledHost() != nullptr ? *InstalledHost() : defaults;
}

// The pointer is only stored, never deleted, and passing null brings the built-in default back.
void SetUiHost(UiHostPort* host) { InstalledHost() = host; }

void DisplayHelp(std::uint32_t topic, kt::ui::Handle window) {
  if (kt::kernel::VHCComponentBaseApp* app = GetUiHost().GetKernelApp()) {
    app->DisplayHelp(topic, window);
  }
}

kt::ui::Window* GetHostMainWindow() {
  kt::kernel::VHCComponentBaseApp* app = GetUiHost().GetKernelApp();
  return app != nullptr ? app->GetMainWindow() : nullptr;
}

}  // namespace scenorama::ui
