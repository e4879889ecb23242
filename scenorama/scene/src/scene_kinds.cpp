#include "scenorama/scene/scene_kinds.h"

#include "scenorama/scene/body.h"
#include "scenorama/scene/scene.h"

VhC3DBodies* VhCSceneKinds::CreateStaticGroup(VhCScene3D& scene, osg::Group* parent,
                                              const std::string& name) {
  return new VhC3DBodies(scene.GetDocument(), parent, name, nullptr);
}

VhC3DBodies* VhCSceneKinds::CreateMovableGroup(VhCScene3D& scene, osg::Group* parent,
                                               const std::string& name, VhCTrack*) {
  return new VhC3DBodies(scene.GetDocument(), parent, name, nullptr);
}

namespace {
std::shared_ptr<VhCSceneKinds>& Installed() {
  static auto* kinds = new std::shared_ptr<VhCSceneKinds>(std::make_shared<VhCSceneKinds>());
  return *kinds;
}
}  // namespace

VhCSceneKinds& GetSceneKinds() { return *Installed(); }

void SetSceneKinds(std::shared_ptr<VhCSceneKinds> kinds) {
  Installed() = kinds ? std::move(kinds) : std::make_shared<VhCSceneKinds>();
}
