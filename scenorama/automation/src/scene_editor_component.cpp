// Compiled into the component library: the component offers the scene editor.
#include "scenorama/automation/scene_editor.h"

namespace {
const bool g_installed = (scenorama::automation::InstallSceneEditor(), true);
}  // namespace
