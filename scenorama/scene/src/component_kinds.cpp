/*
 * Supplies the scene's own kinds of parts: groups of static bodies, single static bodies rebuilt
 * from stored objects, atmospherics and ISA imports. InstallComponentSceneKinds hands one shared
 * instance to SetSceneKinds, and every method then works on the scene passed to it, so the class
 * itself keeps no state here.
 */
#include "scenorama/scene/component_kinds.h"

#include "scenorama/access/host_model.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/isa_importer.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/static_body.h"

VhC3DBodies* VhCComponentSceneKinds::CreateStaticGroup(VhCScene3D& scene, osg::Group* parent,
                                                       const std::string& name) {
  return new VhCStaticBodies(scene.GetDocument(), parent, name);
}

VhCKinetraAbstractNavigatorObject* VhCComponentSceneKinds::CreateAtmospherics(
    VhCScene3D& scene, osg::Group* system_group) {
  auto* atmospherics = new VhCAtmospherics(scene.GetDocument(), &scene);
  atmospherics->BuildSceneNodes(system_group);
  return atmospherics;
}

VhC3DBody* VhCComponentSceneKinds::BuildStaticBody(VhCScene3D& scene,
                                                   VhCKinetraAbstractNavigatorObject* parent,
                                                   const std::string& name,
                                                   const std::string& path,
                                                   IModelObject* stored) {
  // The id is read before the body is created, so a failure here leaves no body to discard.
  const std::string id = scenorama::access::GetValueText(
      scenorama::access::RequireAttribute(stored, "internal_id").Get());
  auto* body = new VhC3DStaticBody(scene.GetDocument(), parent, name, path,
                                   osg::Matrixd::identity(), 1, std::string());
  try {
    body->CopyModelAttributes(stored);
    body->EnsureDyeAttributes(id);
  } catch (...) {
    // A body whose attributes could not be copied or completed goes to DiscardRefusedBody, and the
    // same exception then travels on. The caller gets either a filled body or the exception.
    DiscardRefusedBody(body, id);
    throw;
  }
  return body;
}

int VhCComponentSceneKinds::ImportIsaFile(VhCScene3D& scene, const std::string& path) {
  VhCIsaImporter importer(scene.GetDocument());
  // The cast gives null when the scene's static bodies are of another class, and the importer
  // receives that null.
  return importer.Import(path, dynamic_cast<VhCStaticBodies*>(scene.GetStaticBodies()),
                         scene.GetMovableBodiesGroup(0));
}

namespace scenorama::scene {

void InstallComponentSceneKinds() { SetSceneKinds(std::make_shared<VhCComponentSceneKinds>()); }

}  // namespace scenorama::scene
