// The scene kinds of the component (scene_kinds.h): the kinds that the scene object model
// brings are created here; a kind another part brings is added to this class by that part.
//  - the static-body collection (VhCStaticBodies) and the static bodies of a build;
//  - the atmospherics with their lights, fog and precipitation below the system group;
//  - the ISA scene import.
#pragma once

#include "scenorama/scene/scene_kinds.h"

class VhCComponentSceneKinds : public VhCSceneKinds {
 public:
  VhC3DBodies* CreateStaticGroup(VhCScene3D& scene, osg::Group* parent,
                                 const std::string& name) override;
  VhCKinetraAbstractNavigatorObject* CreateAtmospherics(VhCScene3D& scene,
                                                        osg::Group* system_group) override;
  VhC3DBody* BuildStaticBody(VhCScene3D& scene, VhCKinetraAbstractNavigatorObject* parent,
                             const std::string& name, const std::string& path,
                             IModelObject* stored) override;
  int ImportIsaFile(VhCScene3D& scene, const std::string& path) override;
};

namespace scenorama::scene {
// Installs VhCComponentSceneKinds (the component library does at load time).
void InstallComponentSceneKinds();
}  // namespace scenorama::scene
