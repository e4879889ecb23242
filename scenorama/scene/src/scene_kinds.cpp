/*
 * Creates the concrete groups, bodies and observers of a scene and passes legacy settings and
 * free-observer moves on to the scene's own objects. The scene build reaches it through
 * GetSceneKinds, which hands out one shared, replaceable instance. Building from a stored object
 * constructs the new object under its parent first and then copies the stored attributes. If that
 * copying throws, DiscardRefusedBody takes the half-built object back out and the exception goes
 * on to the caller.
 */
#include "scenorama/scene/scene_kinds.h"

#include <osgViewer/View>

#include "kt/base/text.h"

#include "scenorama/access/host_model.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"

VhC3DBodies* VhCSceneKinds::CreateStaticGroup(VhCScene3D& scene, osg::Group* parent,
                                              const std::string& name) {
  return new VhC3DBodies(scene.GetDocument(), parent, name, nullptr);
}

VhC3DBodies* VhCSceneKinds::CreateMovableGroup(VhCScene3D& scene, osg::Group* parent,
                                               const std::string& name, VhCTrack* track) {
  // CloneMovableBody needs exactly this derived group type as its target; a plain group from
  // CreateStaticGroup makes it return null.
  return new VhCMovableBodies(scene.GetDocument(), parent, name, track);
}

VhCKinetraAbstractNavigatorObject* VhCSceneKinds::CreateObservers(VhCScene3D& scene) {
  auto* observers = new VhC3DObservers(scene.GetDocument(), nullptr, &scene, nullptr);
  // The free observers must exist before a build: it copies stored free observers onto the objects
  // found as "Free1" and "Free2" and does not create them.
  observers->CreateFreeObservers();
  return observers;
}

void VhCSceneKinds::UpdateObservers(VhCScene3D& scene) {
  if (VhC3DObservers* observers = scene.GetObserverCollection()) observers->UpdateAll();
}

VhC3DBody* VhCSceneKinds::BuildMovableBody(VhCScene3D& scene, VhC3DBodies* group,
                                           const std::string& name, const std::string& path,
                                           IModelObject* stored) {
  if (group == nullptr || stored == nullptr) return nullptr;
  // Read before the body exists, so that a throw here leaves nothing to take back.
  const std::string id = scenorama::access::GetValueText(
      scenorama::access::RequireAttribute(stored, "internal_id").Get());
  auto* body = new VhC3DMovableBody(scene.GetDocument(), group, name, path,
                                    osg::Matrixd::identity(), 1, nullptr, "");
  // The body already hangs in its group, so any exception, not just a COM error, must remove it.
  // The rethrow lets the scene build note a COM error as a left-out object and go on with the next
  // one.
  try {
    body->CopyModelAttributes(stored);
    body->EnsureDyeAttributes(id);
  } catch (...) {
    DiscardRefusedBody(body, id);
    throw;
  }
  return body;
}

bool VhCSceneKinds::BuildObserver(VhCScene3D& scene, const std::string& name,
                                  IModelObject* stored) {
  VhC3DObservers* observers = scene.GetObserverCollection();
  if (observers == nullptr || stored == nullptr) return false;
  const std::string id = scenorama::access::GetValueText(
      scenorama::access::RequireAttribute(stored, "internal_id").Get());
  auto* observer = new VhC3DObserver(scene.GetDocument(), observers, name, true, true);
  try {
    observer->CopyModelAttributes(stored);
    observer->WriteAttributes(id);
    // A stored name that another observer has (a file written elsewhere, or by hand) is
    // changed: "&Delete" and the views find observers by name.
    observers->MakeImportedNameUnique(observer);
  } catch (...) {
    DiscardRefusedBody(observer, id);
    throw;
  }
  return true;
}

VhC3DBody* VhCSceneKinds::CloneMovableBody(VhCScene3D&, VhC3DBody* source, VhC3DBodies* group,
                                           VhCTrack* track) {
  auto* body = dynamic_cast<VhC3DMovableBody*>(source);
  auto* target = dynamic_cast<VhCMovableBodies*>(group);
  return body != nullptr && target != nullptr ? body->CloneInto(target, track) : nullptr;
}

void VhCSceneKinds::ImportLegacyAtmospherics(VhCScene3D& scene, VhCIniAccessObject& ini) {
  // Without atmospherics, or with an object of another class, the legacy section is skipped
  // silently.
  if (auto* atmospherics = dynamic_cast<VhCAtmospherics*>(scene.GetAtmospherics())) {
    atmospherics->ReadLegacySection(&ini, "ATMOSPHERICS");
  }
}

void VhCSceneKinds::ImportLegacyInstruments(VhCScene3D& scene, VhCIniAccessObject& ini) {
  if (scenorama::scene::SceneInstruments* instruments = scene.GetSceneInstruments()) {
    instruments->ImportLegacyInstruments(ini);
  }
}

void VhCSceneKinds::SetHeadLightPosition(VhCScene3D& scene, float x, float y, float z) {
  if (auto* atmospherics = dynamic_cast<VhCAtmospherics*>(scene.GetAtmospherics())) {
    atmospherics->SetHeadLightPosition(x, y, z);
  }
}

// Nothing stored is copied here, so the placement comes from insert_matrix, where BuildMovableBody
// starts from the identity.
VhC3DBody* VhCSceneKinds::CreateImportedMovableBody(VhCScene3D& scene, VhC3DBodies* group,
                                                    const std::string& name,
                                                    const std::string& path,
                                                    const osg::Matrixd& insert_matrix) {
  if (group == nullptr) return nullptr;
  return new VhC3DMovableBody(scene.GetDocument(), group, name, path, insert_matrix, 1, nullptr,
                              "");
}

// Moves at most one observer, the first free one shown by the view's camera, and returns false
// when there is none. The eye is narrowed to float, so 16777217.0 arrives as 16777216.
bool VhCSceneKinds::MoveFreeObserverOfView(VhCScene3D& scene, osgViewer::View* view,
                                           const osg::Vec3d& eye) {
  VhC3DObservers* observers = scene.GetObserverCollection();
  if (observers == nullptr || view == nullptr) return false;
  for (VhC3DObserver* observer : observers->GetObservers()) {
    if (!observer->IsFreeObserver() || !observer->IsShownByCamera(view->getCamera())) continue;
    observer->SetPosition(static_cast<float>(eye.x()), static_cast<float>(eye.y()),
                          static_cast<float>(eye.z()), false);
    observer->SyncViewsFromManipulator(view);
    return true;
  }
  return false;
}

void DiscardRefusedBody(VhC3DBody* body, const std::string& stored_id) {
  if (body == nullptr) return;
  // A body that already carries the stored id, compared without case ("Body7" matches "body7"),
  // lets go of its model object first. This has to precede the removal below, after which the body
  // may no longer exist.
  if (kt::EqualsIgnoreCase(body->GetId(), stored_id)) body->ReleaseModelObject();
  if (body->GetParent() != nullptr) {
    body->RemoveFromParent();  // its list held the only reference
  } else {
    body->Release();
  }
}

namespace {
std::shared_ptr<VhCSceneKinds>& Installed() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // destroyed.
  static auto* kinds = new std::shared_ptr<VhCSceneKinds>(std::make_shared<VhCSceneKinds>());
  return *kinds;
}
}  // namespace

// The reference is good only while that instance is owned: fetch it again after SetSceneKinds.
VhCSceneKinds& GetSceneKinds() { return *Installed(); }

void SetSceneKinds(std::shared_ptr<VhCSceneKinds> kinds) {
  // Null puts a default instance back, so the pointer is never empty and GetSceneKinds can
  // dereference it unchecked.
  Installed() = kinds ? std::move(kinds) : std::make_shared<VhCSceneKinds>();
}
