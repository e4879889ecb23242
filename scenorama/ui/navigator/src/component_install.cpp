// Compiled into the component library: the application shows the navigator tree in its pane.
#include "scenorama/ui/navigator_install.h"

namespace {
const bool g_navigatorInstalled = (scenorama::ui::InstallNavigator(), true);
}  // namespace
