// Compiled into the component library: the component serves the scene generator's class. (The
// editor's install file lets the generator's deletions leave the editor's selection first.)
#include "scenorama/automation/scene_generator.h"
#include "scenorama/shell/scenorama_impl.h"

namespace {
const bool g_generatorInstalled = [] {
  AddScenoramaPartClass({CLSID_Visualization_SceneGenerator,
                         &VHIVisualization_SceneGeneratorImpl::Instantiate,
                         &VHIVisualization_SceneGeneratorImpl::LiveCount,
                         {}});
  return true;
}();
}  // namespace
