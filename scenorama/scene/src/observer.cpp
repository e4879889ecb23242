/*
 * Turns an observer, which stands free, stays at a fixed offset or follows a movable body, into a
 * view matrix for the cameras that show it. OnAttributeChanged hands changes of name, behaviour,
 * body and offsets to Apply methods, which update the scene observer and its per-track copies and
 * then the stored attributes. Update derives the camera of an attached observer from the body's
 * frame matrix, while a free one is built from position and orientation. Both ways end in
 * SetViewMatrix, which feeds the views' manipulators. A shared set of living observers lets a
 * destroyed body be dropped from those attached to it.
 */
#include "scenorama/scene/observer.h"

#include <algorithm>
#include <cmath>
#include <osgViewer/View>
#include <set>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scene_values.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/camera_manipulator.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"

namespace values = scenorama::scene::values;
using scenorama::scene::CheckedVec3;
using scenorama::scene::VhEValueRange;

namespace {

constexpr const char* kLogCategory = "scene";
constexpr float kPi = 3.1415927f;
// Compared with squared lengths in Update, so it stands for a horizontal length of about 3.2e-5.
constexpr double kNearlyZero = 1e-9;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// The match is exact, including case: "free1" is not a free name.
bool IsFreeName(const std::string& name) { return name == "Free1" || name == "Free2"; }

// Every living observer, so that a destroyed body can be forgotten by those that follow it.
std::set<VhC3DObserver*>& LivingObservers() {
  // Allocated once and never deleted, so an observer destroyed late in program exit can still take
  // itself out of the set.
  static auto* observers = new std::set<VhC3DObserver*>;
  return *observers;
}

// Gives null for a null camera, for one without a view and for a view of another class, so callers
// can pass the pointer of an expired camera entry.
osgGA::CameraManipulator* ManipulatorOf(osg::Camera* camera) {
  auto* view = camera != nullptr ? dynamic_cast<osgViewer::View*>(camera->getView()) : nullptr;
  return view != nullptr ? view->getCameraManipulator() : nullptr;
}

}  // namespace

// ---- The observer as the manipulator sees it ------------------------------------------------

class VhC3DObserver::Manipulated final : public scenorama::render::ManipulatedObserver {
 public:
  // Keeps a reference, so it must not outlive the observer, which owns it through m_manipulated.
  explicit Manipulated(VhC3DObserver& observer) : observer_(observer) {}
  bool IsFreeObserver() const override { return observer_.IsFreeObserver(); }
  IModelObject* GetModelObject() override { return observer_.ModelObject(); }
  IAttributeModel* GetAttributeModel() override {
    // The caller receives a plain pointer, so the member holds the reference that keeps the model
    // alive until the next call replaces it.
    model_ = scenorama::scene::GetSceneAttributeModel();
    return model_.Get();
  }
  void SetPosition(float x, float y, float z, bool update_views) override {
    observer_.SetPosition(x, y, z, update_views);
  }
  void SetOrientation(const osg::Quat& orientation, bool update_views) override {
    observer_.SetOrientation(orientation, update_views);
  }
  void SetViewMatrix(const osg::Matrixd& view_matrix, bool update_views) override {
    observer_.SetViewMatrix(view_matrix, update_views);
  }
  void SyncViewsFromManipulator(osgViewer::View* view) override {
    observer_.SyncViewsFromManipulator(view);
  }
  void SetModified() override { observer_.SetModified(); }
  bool IsNavigatorItemSelected() override {
    return scenorama::scene::IsNavigatorItemSelected(observer_.GetNavigatorItem());
  }
  std::string GetId() const override { return observer_.GetId(); }
  void SetHeadLightPosition(float x, float y, float z) override {
    if (VhCScene3D* scene = VhCScene3D::FromDocument(observer_.GetDocument())) {
      GetSceneKinds().SetHeadLightPosition(*scene, x, y, z);
    }
  }

 private:
  VhC3DObserver& observer_;
  kt::com::ComPtr<IAttributeModel> model_;
};

// ---- Construction ---------------------------------------------------------------------------

VhC3DObserver::VhC3DObserver(VhCScenoramaDocument* document, VhC3DObservers* collection,
                             const std::string& name, bool user_visible, bool ordinary)
    : VhC3DBody(document, collection, name, 1,
                !ordinary && IsFreeName(name) ? name : std::string()),
      m_userVisible(user_visible),
      m_item(scenorama::scene::MakeNavigatorItem(this)) {
  // The set holds plain pointers; the destructor's erase is the counterpart that keeps ForgetBody
  // from reaching a dead observer.
  LivingObservers().insert(this);
  SetOffsetTranslationLocal(0.0f, 0.0f, 1.5f);
  SetOffsetRotationLocal(0.0f, 0.0f, 0.0f);
  SetNameLocal(name);
  if (m_userVisible) m_item->InsertAndBind();
  m_behaviour = VhEObserver_FixedInertial;
  m_behaviourName = collection != nullptr ? collection->GetBehaviourName(m_behaviour) : "";
  m_follower.SetDelay(VhCSmoothFollower::kDefaultDelay);
  m_shownInView = false;
  // Both conditions count: an observer made as ordinary stays ordinary even when it is called
  // "Free1".
  const bool free = !ordinary && IsFreeName(name);
  BindToModel(free ? VhESceneObjectType::FreeObserver : VhESceneObjectType::Observer, "",
              [&](IModelObject* object) {
                using kt::attributemodel::NamedAttributeValue;
                // The behaviour the observer has: a new object's default would make it a free
                // observer once the scene is saved and loaded again.
                const NamedAttributeValue identity[] = {
                    {"name", kAttrTypeString, name},
                    {"behaviour", kAttrTypeInt, free ? VhEObserver_Free : m_behaviour},
                };
                kt::com::Check(object->WriteValues(identity), IModelObject::kIid);
                if (!free) {
                  EnsureModelAttribute(object, "position", kAttrTypeFloatTupel3, "0 0 0");
                  EnsureModelAttribute(object, "orientation", kAttrTypeFloatTupel3, "0 0 0");
                }
                // A free observer is placed by position and orientation, an ordinary one by
                // translation and rotation. The values equal the default offset set above, so
                // members and stored object agree from the start.
                const NamedAttributeValue placement[] = {
                    {free ? "position" : "translation", kAttrTypeFloatTupel3,
                     values::Floats3(0.0f, 0.0f, 1.5f)},
                    {free ? "orientation" : "rotation", kAttrTypeFloatTupel3,
                     values::Floats3(0.0f, 0.0f, 0.0f)},
                };
                kt::com::Check(object->WriteValues(placement), IModelObject::kIid);
              });
  if (free) {
    SetPosition(0.0f, 0.0f, 1.5f, true);
    // The leftmost turn is applied first: 90 degrees about Z, none about Y, 90 about X. That is
    // the orientation OrientationFromAngles gives for 0 0 0, matching the stored text, and the
    // camera then looks along +X with Z up.
    SetOrientation(osg::Quat(osg::PI_2, osg::Vec3d(0, 0, 1)) * osg::Quat(0.0, osg::Vec3d(0, 1, 0)) *
                       osg::Quat(osg::PI_2, osg::Vec3d(1, 0, 0)),
                   true);
  } else {
    // The Fixed_Inertial camera at the default offset.
    SetCameraFromSample(0.0f, 0.0f, 0.0f, VhTFollowSample{m_offsetTranslation, osg::Quat()});
  }
  // 0 marks a scene observer; CopyToTrackObserver sets 1 on a track's copy. The Apply methods and
  // StoreApplied branch on this to find the observer that owns the stored values.
  m_trackCopy = 0;
}

VhC3DObserver::~VhC3DObserver() {
  LivingObservers().erase(this);
  // A view that still shows the observer forgets it (it must not keep a dangling observer).
  if (VhCSceneUiPort* port = GetSceneUiPort()) port->ForgetObserver(this);
  scenorama::scene::ForgetObserverInInstruments(this);
  if (m_trackCopy != 0) {
    // A copy shows the scene observer's item; the item stays with the scene observer.
    SetNavigatorItem(nullptr);
  } else if (m_userVisible && !m_free) {
    m_item->ClosePropertiesDialog();
  }
  m_cameras.clear();
}

// Has to run before the body's memory goes, because Update reads the body's matrix through
// m_attachedBody. Track copies are in the set too. The behaviour stays as it is, and a following
// observer without a body simply keeps its last camera.
void VhC3DObserver::ForgetBody(VhC3DMovableBody* body) {
  if (body == nullptr) return;
  for (VhC3DObserver* observer : LivingObservers()) {
    if (observer->m_attachedBody == body) observer->m_attachedBody = nullptr;
  }
}

scenorama::render::ManipulatedObserver* VhC3DObserver::GetManipulatedObserver() {
  // Made on the first call and then reused; callers borrow the pointer, which is valid as long as
  // the observer lives.
  if (!m_manipulated) m_manipulated = std::make_unique<Manipulated>(*this);
  return m_manipulated.get();
}

VhC3DObservers* VhC3DObserver::GetCollection() const {
  // Null when there is no parent or the parent is of another class, which is why the callers test
  // the result.
  return dynamic_cast<VhC3DObservers*>(GetParent());
}

// ---- State ----------------------------------------------------------------------------------

std::int32_t VhC3DObserver::GetBehaviourNames(std::vector<std::string>* names) const {
  VhC3DObservers* collection = GetCollection();
  if (collection == nullptr) return 1;
  // Callers that want only the count may pass null; without a collection the list is left
  // untouched.
  if (names != nullptr) *names = collection->GetBehaviourNames();
  return static_cast<std::int32_t>(collection->GetBehaviourNames().size());
}

bool VhC3DObserver::HasConsistentAttachment() const {
  // Behaviours 0 and 1 go without a body, 2 to 8 need one, and other numbers are never consistent.
  // Behaviour 3 with no body, for example, gives false.
  if (m_behaviour == 0 || m_behaviour == 1) return m_attachedBody == nullptr;
  if (m_behaviour >= 2 && m_behaviour <= 8) return m_attachedBody != nullptr;
  return false;
}

void VhC3DObserver::GetAttachedBodyName(std::string& name) const {
  // With no body attached, this reports the name that ReadLegacyObserverSection read but could not
  // find in the scene, or an empty string.
  name = m_attachedBody != nullptr ? m_attachedBody->GetName() : m_missingBody;
}

std::string VhC3DObserver::GetAttachedBodyName() const {
  std::string name;
  GetAttachedBodyName(name);
  return name;
}

void VhC3DObserver::AddCamera(osg::Camera* camera) {
  // Ignoring cameras already listed keeps each one in the list once. The entries are weak
  // references, so listing a camera does not keep it alive.
  if (camera == nullptr || IsShownByCamera(camera)) return;
  m_cameras.emplace_back(camera);
}

void VhC3DObserver::RemoveCamera(osg::Camera* camera) {
  // Entries whose camera has been deleted are swept out in the same pass.
  std::erase_if(m_cameras, [camera](const osg::observer_ptr<osg::Camera>& entry) {
    return !entry.valid() || entry.get() == camera;
  });
}

bool VhC3DObserver::IsShownByCamera(osg::Camera* camera) const {
  for (const auto& entry : m_cameras) {
    if (entry.valid() && entry.get() == camera) return true;
  }
  return false;
}

// ---- Setter layers --------------------------------------------------------------------------

VhC3DObserver* VhC3DObserver::FindSceneObserver() const {
  // The link between a copy and its scene observer is the name alone, looked up in the scene's own
  // collection. If the two names differ, a copy finds nothing and its changes do not reach the
  // scene observer.
  VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
  VhC3DObservers* observers = scene != nullptr ? scene->GetObserverCollection() : nullptr;
  return observers != nullptr ? observers->FindChildObserver(GetName()) : nullptr;
}

// Finds at most one copy in each track, by the observer's present name. Called on a copy, the list
// includes that copy itself, and the Apply methods rely on this.
std::vector<VhC3DObserver*> VhC3DObserver::TrackCopies() const {
  std::vector<VhC3DObserver*> copies;
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  if (manager == nullptr) return copies;
  for (VhCTrack* track : manager->GetTracks()) {
    VhC3DObservers* observers = manager->GetObservers(track);
    if (observers == nullptr) continue;
    if (VhC3DObserver* copy = observers->FindChildObserver(GetName())) copies.push_back(copy);
  }
  return copies;
}

void VhC3DObserver::SetNameLocal(const std::string& name) {
  SetName(name);
  SetText(name);
  // The tree text is changed only while the observer shows its own item. A track's copy shows the
  // scene observer's item, so renaming the copy leaves that entry alone.
  if (GetNavigatorItem() == m_item->GetNavigatorItem()) m_item->SetText(name);
  SetModified();
}

void VhC3DObserver::RenameTrackCopies(const std::string& new_name) {
  for (VhC3DObserver* copy : TrackCopies()) copy->SetNameLocal(new_name);
}

void VhC3DObserver::ApplyName(const std::string& name) {
  // The copies come first because TrackCopies searches by the current name. When "A" becomes "B",
  // a search after SetNameLocal would look for "B" and miss the copies still called "A".
  if (m_trackCopy == 0) RenameTrackCopies(name);
  SetNameLocal(name);
  StoreApplied(Applied::kName);
}

void VhC3DObserver::SetBehaviour(std::int32_t behaviour) {
  m_behaviour = behaviour;
  VhC3DObservers* collection = GetCollection();
  // Without a collection the number is still taken and the name becomes empty, whereas
  // SetBehaviourByName then changes nothing.
  m_behaviourName = collection != nullptr ? collection->GetBehaviourName(behaviour) : "";
  SetModified();
}

void VhC3DObserver::SetBehaviourByName(const std::string& name) {
  VhC3DObservers* collection = GetCollection();
  if (collection == nullptr) return;
  // "Fixed_to_Body", in any case, is accepted as another spelling of "Fixed_to_Object". The name
  // is then read back by index, so m_behaviourName has the collection's own spelling.
  const std::string chosen = kt::EqualsIgnoreCase(name, "Fixed_to_Body") ? "Fixed_to_Object" : name;
  m_behaviour = collection->GetBehaviourIndex(chosen);
  m_behaviourName = collection->GetBehaviourName(m_behaviour);
  SetModified();
}

void VhC3DObserver::SetBehaviourOnSceneObserver(const std::string& name) {
  if (VhC3DObserver* scene_observer = FindSceneObserver()) scene_observer->SetBehaviourByName(name);
}

void VhC3DObserver::PropagateBehaviourToTracks(const std::string& name) {
  for (VhC3DObserver* copy : TrackCopies()) copy->SetBehaviourByName(name);
}

void VhC3DObserver::ApplyBehaviourName(const std::string& name) {
  // A copy passes the change to its scene observer and does not set itself here; it is reached
  // with its siblings by the propagation that follows. The storing comes last because StoreApplied
  // reads the members of the owner. The other Apply methods with this branch work alike.
  if (m_trackCopy != 0) {
    SetBehaviourOnSceneObserver(name);
  } else {
    SetBehaviourByName(name);
  }
  PropagateBehaviourToTracks(name);
  StoreApplied(Applied::kBehaviour);
}

void VhC3DObserver::SetAttachedBodyLocal(VhC3DMovableBody* body) {
  m_attachedBody = body;
  // A real body makes the remembered name of a missing one obsolete. Null leaves that name in
  // place.
  if (body != nullptr) m_missingBody.clear();
  SetModified();
}

void VhC3DObserver::SetAttachedBodyOnSceneObserver(const std::string& body_name) {
  VhC3DObserver* scene_observer = FindSceneObserver();
  VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
  if (scene_observer == nullptr || scene == nullptr) return;
  // The body is looked up again by name because a copy is attached to a clone in its track, while
  // the scene observer needs the scene's own body. If the name is not found, the scene observer
  // keeps its present body.
  auto* group = dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(0));
  if (VhC3DMovableBody* body = group != nullptr ? group->FindBodyByName(body_name) : nullptr) {
    scene_observer->SetAttachedBodyLocal(body);
  }
}

void VhC3DObserver::PropagateAttachedBodyToTracks(const std::string& body_name) {
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  if (manager == nullptr) return;
  const std::string name = GetName();
  for (VhCTrack* track : manager->GetTracks()) {
    VhC3DObservers* observers = manager->GetObservers(track);
    VhC3DObserver* copy = observers != nullptr ? observers->FindChildObserver(name) : nullptr;
    if (copy == nullptr) continue;
    // Each copy follows its own track's clone of the body. A track without such a clone loses its
    // copy of the observer.
    if (VhC3DMovableBody* clone = manager->FindCloneBody(track, body_name)) {
      copy->SetAttachedBodyLocal(clone);
    } else {
      observers->DeleteObserver(name);
    }
  }
}

void VhC3DObserver::ApplyAttachedBody(VhC3DMovableBody* body) {
  // Null is ignored, so this method cannot detach an observer.
  if (body == nullptr) return;
  if (m_trackCopy != 0) {
    SetAttachedBodyOnSceneObserver(body->GetName());
  } else {
    SetAttachedBodyLocal(body);
  }
  PropagateAttachedBodyToTracks(body->GetName());
  StoreApplied(Applied::kAttachedBody);
}

void VhC3DObserver::SetOffsetTranslationLocal(float x, float y, float z) {
  m_offsetTranslation.set(x, y, z);
  SetModified();
}
void VhC3DObserver::SetOffsetTranslationOnSceneObserver(float x, float y, float z) {
  if (VhC3DObserver* o = FindSceneObserver()) o->SetOffsetTranslationLocal(x, y, z);
}
void VhC3DObserver::PropagateOffsetTranslationToTracks(float x, float y, float z) {
  for (VhC3DObserver* copy : TrackCopies()) copy->SetOffsetTranslationLocal(x, y, z);
}
void VhC3DObserver::ApplyOffsetTranslation(float x, float y, float z) {
  if (m_trackCopy != 0) {
    SetOffsetTranslationOnSceneObserver(x, y, z);
  } else {
    SetOffsetTranslationLocal(x, y, z);
  }
  PropagateOffsetTranslationToTracks(x, y, z);
  // Sends the matrix as last computed; the new offset enters it when Update next builds the
  // camera.
  UpdateViewManipulators();
  StoreApplied(Applied::kOffsetTranslation);
}

void VhC3DObserver::SetOffsetRotationLocal(float x, float y, float z) {
  m_offsetRotation.set(x, y, z);
  SetModified();
}
void VhC3DObserver::SetOffsetRotationOnSceneObserver(float x, float y, float z) {
  if (VhC3DObserver* o = FindSceneObserver()) o->SetOffsetRotationLocal(x, y, z);
}
void VhC3DObserver::PropagateOffsetRotationToTracks(float x, float y, float z) {
  for (VhC3DObserver* copy : TrackCopies()) copy->SetOffsetRotationLocal(x, y, z);
}
void VhC3DObserver::ApplyOffsetRotation(float x, float y, float z) {
  if (m_trackCopy != 0) {
    SetOffsetRotationOnSceneObserver(x, y, z);
  } else {
    SetOffsetRotationLocal(x, y, z);
  }
  PropagateOffsetRotationToTracks(x, y, z);
  UpdateViewManipulators();
  StoreApplied(Applied::kOffsetRotation);
}

void VhC3DObserver::StoreApplied(Applied what) {
  // For a copy the values are read from and written to the scene observer, so the caller must have
  // changed that one first. If it is not found, or has no model object, nothing is stored.
  VhC3DObserver* owner = m_trackCopy != 0 ? FindSceneObserver() : this;
  IModelObject* object = owner != nullptr ? owner->ModelObject() : nullptr;
  if (object == nullptr) return;
  // Has to be in place before the first write: it marks the writes below as the observer's own,
  // since their values are already applied.
  OwnModelWrites own(*owner);
  switch (what) {
    case Applied::kName:
      values::PutExisting(object, "name", owner->GetName(), kAttrTypeString);
      break;
    case Applied::kBehaviour:
      values::PutExisting(object, "behaviour", owner->m_behaviour, kAttrTypeInt);
      break;
    case Applied::kAttachedBody:
      // An observer made in this run has no "attached_to" until it is attached.
      if (owner->m_attachedBody != nullptr) {
        values::Put(object, "attached_to", owner->m_attachedBody->GetName(), kAttrTypeString);
      }
      break;
    case Applied::kOffsetTranslation: {
      const osg::Vec3f& t = owner->m_offsetTranslation;
      values::PutExisting(object, "translation", values::Floats3(t.x(), t.y(), t.z()),
                          kAttrTypeFloatTupel3);
      break;
    }
    case Applied::kOffsetRotation: {
      const osg::Vec3f& r = owner->m_offsetRotation;
      values::PutExisting(object, "rotation", values::Floats3(r.x(), r.y(), r.z()),
                          kAttrTypeFloatTupel3);
      break;
    }
  }
}

void VhC3DObserver::SetFirstCameraValueLocal(float value) {
  m_cameraValues[0] = value;
  SetModified();
}
void VhC3DObserver::SetFirstCameraValueOnSceneObserver(float value) {
  if (VhC3DObserver* o = FindSceneObserver()) o->SetFirstCameraValueLocal(value);
}
void VhC3DObserver::PropagateFirstCameraValueToTracks(float value) {
  for (VhC3DObserver* copy : TrackCopies()) copy->SetFirstCameraValueLocal(value);
}
// Sets the value in memory on the scene observer and the copies; this path does not go through
// StoreApplied.
void VhC3DObserver::ApplyFirstCameraValue(float value) {
  if (m_trackCopy != 0) {
    SetFirstCameraValueOnSceneObserver(value);
  } else {
    SetFirstCameraValueLocal(value);
  }
  PropagateFirstCameraValueToTracks(value);
}
void VhC3DObserver::SetSecondCameraValueLocal(float value) {
  m_cameraValues[1] = value;
  SetModified();
}
void VhC3DObserver::SetSecondCameraValueOnSceneObserver(float value) {
  if (VhC3DObserver* o = FindSceneObserver()) o->SetSecondCameraValueLocal(value);
}
void VhC3DObserver::PropagateSecondCameraValueToTracks(float value) {
  for (VhC3DObserver* copy : TrackCopies()) copy->SetSecondCameraValueLocal(value);
}
void VhC3DObserver::ApplySecondCameraValue(float value) {
  if (m_trackCopy != 0) {
    SetSecondCameraValueOnSceneObserver(value);
  } else {
    SetSecondCameraValueLocal(value);
  }
  PropagateSecondCameraValueToTracks(value);
}

// ---- Camera ---------------------------------------------------------------------------------

void VhC3DObserver::SetCameraFromSample(float a, float b, float c, const VhTFollowSample& sample) {
  // Following by rotation aims the camera at the body, so the z offset is left out there and the
  // heading in the sample alone decides the direction.
  const float rz = m_behaviour == VhEObserver_FollowRotation ? 0.0f : m_offsetRotation.z();
  // With zero offsets the turns are 90 about Z, 90 about Y and 180 about Z. They bring the camera,
  // which looks along its own -Z, to look along +X with Z up. From there x rolls the picture, y
  // tilts it and z turns it about the vertical: y = 10 looks along about (0.98, 0, 0.17).
  const float angle_a = Radians(m_offsetRotation.x() + 90.0f) + a;
  const float angle_b = Radians(m_offsetRotation.y() + 90.0f) + b;
  const float angle_c = Radians(rz + 180.0f) + c;
  const osg::Matrixd r = osg::Matrixd::rotate(angle_a, osg::Vec3d(0, 0, 1), angle_b,
                                              osg::Vec3d(0, 1, 0), angle_c, osg::Vec3d(0, 0, 1));
  // OSG applies the leftmost matrix first: the camera's own turns, then the sample's orientation,
  // then the move to its position. Another order would swing the eye around the origin.
  const osg::Matrixd m = r * osg::Matrixd::rotate(sample.orientation) *
                         osg::Matrixd::translate(osg::Vec3d(sample.position));
  m_eyePosition = osg::Vec3f(m.getTrans());
  // m places the camera in the world; a view matrix is the inverse of that.
  SetViewMatrix(osg::Matrixd::inverse(m), true);
}

void VhC3DObserver::Update() {
  // Nothing is computed while no living camera shows the observer or it is not shown in a view, so
  // the smooth follower does not advance during that time either.
  bool any_camera = false;
  for (const auto& camera : m_cameras) any_camera = any_camera || camera.valid();
  if (!any_camera || !m_shownInView) return;
  const osg::Vec3f o = m_offsetTranslation;
  if (m_behaviour == VhEObserver_FixedInertial) {
    SetCameraFromSample(0, 0, 0, VhTFollowSample{o, osg::Quat()});
  }
  if (m_attachedBody != nullptr) {
    const osg::Matrixd& b = m_attachedBody->GetFrameMatrix();
    const osg::Vec3d body_position = b.getTrans();
    VhTFollowSample sample;
    bool apply = true;
    switch (m_behaviour) {
      case VhEObserver_FixedToObject:
      case VhEObserver_FollowDriverSmooth: {
        // The offset is in the body's frame and turns with it. A body at (10, 0, 0) turned 90
        // degrees about Z with offset (1, 0, 0) puts the camera at (10, 1, 0).
        const osg::Matrixd n = osg::Matrixd::translate(osg::Vec3d(o)) * b;
        sample.position = osg::Vec3f(n.getTrans());
        sample.orientation = n.getRotate();
        // The sample goes in as the body's exact pose and is replaced by the smoothed one, which
        // is why it is filled in before this call.
        if (m_behaviour == VhEObserver_FollowDriverSmooth) m_follower.Update(sample, sample);
        break;
      }
      case VhEObserver_FollowDriver: {
        // The body's X axis in world terms, flattened to the ground plane, so pitch and roll do
        // not reach the camera. A climb of 45 degrees along X gives (0.71, 0, 0.71), then (0.71,
        // 0, 0), and after normalizing (1, 0, 0).
        osg::Vec3d h = osg::Matrixd::transform3x3(osg::Vec3d(1, 0, 0), b);
        h.z() = 0.0;
        // A body pointing straight up or down has no heading: the last one stays.
        if (h.length2() > kNearlyZero) {
          h.normalize();
          m_lastHeading.makeRotate(osg::Vec3d(1, 0, 0), h);
        }
        // The offset is turned by the heading alone before it is moved to the body, so the camera
        // keeps its height above a tilting body.
        const osg::Matrixd n = osg::Matrixd::translate(osg::Vec3d(o)) *
                               osg::Matrixd::rotate(m_lastHeading) *
                               osg::Matrixd::translate(body_position);
        sample.position = osg::Vec3f(n.getTrans());
        sample.orientation = n.getRotate();
        break;
      }
      case VhEObserver_FollowRotation: {
        // Here the offset is the camera's fixed place in the world, and only the direction to the
        // body changes. From (0, 0, 2) to a body at (3, 4, 0) the flattened direction is (0.6,
        // 0.8, 0).
        osg::Vec3d d = body_position - osg::Vec3d(o);
        d.z() = 0.0;
        // A body straight below or above the camera gives no direction: the last one stays.
        if (d.length2() > kNearlyZero) {
          d.normalize();
          m_lastHeading.makeRotate(osg::Vec3d(1, 0, 0), d);
        }
        sample.position = o;
        sample.orientation = m_lastHeading;
        break;
      }
      case VhEObserver_FollowTranslation:
        // The offset is added along the world axes and the orientation keeps its default, so turns
        // of the body have no effect.
        sample.position = osg::Vec3f(body_position) + o;
        break;
      case VhEObserver_FollowXTranslation:
        // X comes from the body alone, Y from the offset as a fixed world coordinate, and Z is the
        // offset's height above the body. Body (50, 3, 1) with offset (9, -10, 2) gives (50, -10,
        // 3); the next case swaps the roles of X and Y and gives (9, 3, 3).
        sample.position.set(static_cast<float>(body_position.x()), o.y(),
                            static_cast<float>(body_position.z()) + o.z());
        break;
      case VhEObserver_FollowYTranslation:
        sample.position.set(o.x(), static_cast<float>(body_position.y()),
                            static_cast<float>(body_position.z()) + o.z());
        break;
      default:
        // Reached when a body is attached but the behaviour does not follow one, as with
        // Fixed_Inertial, whose camera was set above and must not be overwritten.
        apply = false;
        break;
    }
    if (apply) SetCameraFromSample(0, 0, 0, sample);
  }
  // There is one head light to place, so only the current view's observer may move it. This runs
  // after the camera is set because it uses the new eye position.
  if (scenorama::scene::GetCurrentViewObserver() == this) MoveHeadLight();
}

void VhC3DObserver::MoveHeadLight() {
  if (VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument())) {
    GetSceneKinds().SetHeadLightPosition(*scene, m_eyePosition.x(), m_eyePosition.y(),
                                         m_eyePosition.z());
  }
}

void VhC3DObserver::ApplyFreeCamera(bool update_views) {
  // Maps the camera's axes to those the orientation is expressed in, and the turn about X further
  // down leads back to a world with Z up. With the orientation for angles 0 0 0 the view direction
  // -Z becomes -Y, then +X, and stays +X.
  const osg::Matrixd swap(1, 0, 0, 0,   //
                          0, 0, -1, 0,  //
                          0, 1, 0, 0,   //
                          0, 0, 0, 1);
  const osg::Matrixd m = swap * osg::Matrixd::rotate(m_orientation) *
                         osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(1, 0, 0)) *
                         osg::Matrixd::translate(osg::Vec3d(m_eyePosition));
  SetViewMatrix(osg::Matrixd::inverse(m), update_views);
}

void VhC3DObserver::SetPosition(float x, float y, float z, bool update_views) {
  // Position and orientation are kept apart and the whole matrix is rebuilt from both, so the two
  // setters may be called in either order.
  m_eyePosition.set(x, y, z);
  ApplyFreeCamera(update_views);
}

void VhC3DObserver::SetOrientation(const osg::Quat& orientation, bool update_views) {
  m_orientation = orientation;
  ApplyFreeCamera(update_views);
}

void VhC3DObserver::SetViewMatrix(const osg::Matrixd& matrix, bool update_views) {
  m_viewMatrix = matrix;
  // With update_views false only the member changes, which lets a caller record a matrix without
  // the manipulators being set from it.
  if (update_views) UpdateViewManipulators();
}

void VhC3DObserver::UpdateViewManipulators() {
  for (const auto& camera : m_cameras) {
    // An expired camera entry yields a null pointer here and is skipped. setByInverseMatrix takes
    // a view matrix, which is what m_viewMatrix holds.
    if (osgGA::CameraManipulator* manipulator = ManipulatorOf(camera.get())) {
      manipulator->setByInverseMatrix(m_viewMatrix);
    }
  }
}

// Brings the observer's other cameras in line with the view being driven. Null, or a view without
// a manipulator, does nothing.
void VhC3DObserver::SyncViewsFromManipulator(osgViewer::View* view) {
  if (view == nullptr || view->getCameraManipulator() == nullptr) return;
  osgGA::CameraManipulator* source = view->getCameraManipulator();
  const osg::Matrixd matrix = source->getInverseMatrix();
  auto* drive = dynamic_cast<VhCOsgCameramanipulator*>(source);
  for (const auto& camera : m_cameras) {
    // The driving view is left out because its matrix is the source.
    if (!camera.valid() || camera.get() == view->getCamera()) continue;
    camera->setViewMatrix(matrix);
    auto* target = dynamic_cast<VhCOsgCameramanipulator*>(ManipulatorOf(camera.get()));
    // The state is copied only between two manipulators of this class, and not when both views
    // share one. Other manipulators do not receive it; their cameras get just the matrix.
    if (target != nullptr && drive != nullptr && target != drive) target->CopyStateFrom(*drive);
  }
}

// Takes degrees. Each turn uses an axis already turned by the ones before: v is the turned Z axis
// and w the twice turned X axis. For 0 0 0, q1 turns -90 degrees about Y, q2 is no turn and q3
// turns 90 about (0, 0, 1). Together they take X to Z, Y to -X and Z to -Y.
osg::Quat VhC3DObserver::OrientationFromAngles(float x, float y, float z) {
  const osg::Quat q1((z - 90.0) * osg::PI / 180.0, osg::Vec3d(0, 1, 0));
  const osg::Vec3d u = q1 * osg::Vec3d(1, 0, 0);
  const osg::Vec3d v = q1 * osg::Vec3d(0, 0, 1);
  const osg::Quat q2(-x * kPi / 180.0f, v);
  const osg::Vec3d w = q2 * u;
  const osg::Quat q3((90.0f - y) * kPi / 180.0f, w);
  return q1 * q2 * q3;
}

osg::Vec3d VhC3DObserver::AnglesFromOrientation(const osg::Quat& orientation) {
  // OrientationFromAngles turns about Y by a = z - 90, then about the turned Z axis by b = -x,
  // then about the twice turned X axis by c = 90 - y: as one rotation (column vectors)
  // Ry(a) Rz(b) Rx(c), whose matrix M has M10 = sin b, M00 = cos a cos b, M20 = -sin a cos b,
  // M11 = cos b cos c and M12 = -cos b sin c.
  const osg::Vec3d columns[3] = {orientation * osg::Vec3d(1, 0, 0),
                                 orientation * osg::Vec3d(0, 1, 0),
                                 orientation * osg::Vec3d(0, 0, 1)};
  // Each entry of columns is the image of one axis, so the column index comes first and the row
  // picks the component.
  const auto m = [&columns](int row, int column) { return columns[column][row]; };
  // Rounding can push the element slightly past 1, where asin would give NaN, hence the clamp. The
  // result lies within 90 degrees either way, so x = 120 comes back as 60 with other y and z that
  // describe the same orientation.
  const double b = std::asin(std::clamp(m(1, 0), -1.0, 1.0));
  double a = 0.0;
  double c = 0.0;
  // Close to 1, cos b is nearly 0 and both atan2 calls would work on rounding noise.
  if (std::abs(m(1, 0)) < 1.0 - 1e-12) {
    a = std::atan2(-m(2, 0), m(0, 0));
    c = std::atan2(-m(1, 2), m(1, 1));
  } else {
    // Straight up or down: the turns about Y and X are one; the one about X is taken as 0.
    a = std::atan2(m(0, 2), m(2, 2));
  }
  const double degrees = 180.0 / osg::PI;
  // Undoes a = z - 90, b = -x and c = 90 - y. For the orientation of 0 0 0 the matrix gives b = 0,
  // a = -90 and c = 90, which leads back to 0 0 0.
  return osg::Vec3d(-b * degrees, 90.0 - c * degrees, a * degrees + 90.0);
}

// Uses the local setters and SetBehaviour rather than the Apply methods, so filling one copy
// neither changes the scene observer nor spreads to other tracks. The caller passes the body that
// the copy is to follow, which may be null.
void VhC3DObserver::CopyToTrackObserver(VhC3DObserver* copy, VhC3DMovableBody* body) {
  if (copy == nullptr) return;
  copy->m_trackCopy = 1;
  copy->SetNameLocal(GetName());
  copy->SetAttachedBodyLocal(body);
  copy->SetOffsetTranslationLocal(m_offsetTranslation.x(), m_offsetTranslation.y(),
                                  m_offsetTranslation.z());
  copy->SetBehaviour(m_behaviour);
  copy->SetOffsetRotationLocal(m_offsetRotation.x(), m_offsetRotation.y(), m_offsetRotation.z());
  // The copy has no tree item of its own: it shows the scene observer's.
  copy->SetNavigatorItem(GetNavigatorItem());
  if (IModelObject* object = copy->ModelObject()) {
    // The attribute is made sure of first and then set, so an object that already has it with
    // another value also ends up with 1.
    EnsureModelAttribute(object, "cloned", kAttrTypeInt, "1");
    scenorama::access::SetAttributeValue(object, "cloned", kt::com::Variant::Int(1));
  }
}

// ---- Host model -----------------------------------------------------------------------------

void VhC3DObserver::OnAttributeChanged(const std::string& object_id, const std::string& name,
                                       const VARIANT& value) {
  // A value that is not taken (told by the checks) is replaced by the one the observer keeps.
  const auto refused = [&](const osg::Vec3f& kept) {
    KeepOwnValue(name, values::Float3(kept.x(), kept.y(), kept.z()));
  };
  if (name == "behaviour") {
    const auto k = scenorama::scene::CheckedInt(value, VhEObserver_Free,
                                                VhEObserver_FollowYTranslation, GetName(), name);
    if (!k) {
      KeepOwnValue(name, kt::com::Variant::Int(m_behaviour));
      return;
    }
    VhC3DObservers* collection = GetCollection();
    // The number is turned into a name because the copies are set by name. Without a collection
    // the name is empty and SetBehaviourByName leaves the behaviour alone.
    ApplyBehaviourName(collection != nullptr ? collection->GetBehaviourName(*k) : "");
    m_free = *k == 0;
  } else if (name == "attached_to") {
    VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
    auto* group = scene != nullptr
                      ? dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(0))
                      : nullptr;
    const std::string body_name = values::Text(value).value_or("");
    // A name that no body in the group has leaves the attachment unchanged.
    if (VhC3DMovableBody* body = group != nullptr ? group->FindBodyByName(body_name) : nullptr) {
      ApplyAttachedBody(body);
    }
  } else if (name == "translation") {
    if (auto v = CheckedVec3(value, VhEValueRange::kDistance, GetName(), name)) {
      ApplyOffsetTranslation(v->x(), v->y(), v->z());
    } else {
      refused(m_offsetTranslation);
    }
  } else if (name == "rotation") {
    if (auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name)) {
      ApplyOffsetRotation(v->x(), v->y(), v->z());
    } else {
      refused(m_offsetRotation);
    }
  } else if (name == "position") {
    if (auto v = CheckedVec3(value, VhEValueRange::kDistance, GetName(), name)) {
      SetPosition(v->x(), v->y(), v->z(), true);
      // The position sets the eye directly, without Update, so the light has to be moved here.
      if (scenorama::scene::GetCurrentViewObserver() == this) MoveHeadLight();
    } else {
      refused(m_eyePosition);
    }
  } else if (name == "orientation") {
    if (auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name)) {
      SetOrientation(OrientationFromAngles(v->x(), v->y(), v->z()), true);
    } else {
      // The observer keeps a quaternion but the attribute holds three angles, so the kept
      // orientation is converted back before it replaces the refused value.
      refused(osg::Vec3f(AnglesFromOrientation(m_orientation)));
    }
  } else if (name == "name") {
    const std::optional<std::string> text = values::Text(value);
    if (!text) return;
    if (!CanTakeName(*text)) {
      // Refused as the property dialog refuses it: the object keeps the observer's name.
      RefuseName(*text);
      return;
    }
    ApplyName(*text);
  } else {
    // Names not handled above belong to the base class, and the return skips the SetModified below
    // for them.
    VhC3DBody::OnAttributeChanged(object_id, name, value);
    return;
  }
  SetModified();
}

bool VhC3DObserver::CanTakeName(const std::string& name) const {
  // Writing the present name again, or changing only its case, passes before the uniqueness test,
  // which the observer's own name could otherwise fail.
  if (kt::EqualsIgnoreCase(name, GetName())) return true;
  VhC3DObservers* collection = GetCollection();
  // A track's copy takes the name its scene observer took.
  if (collection == nullptr || m_trackCopy != 0 || collection->GetTrack() != nullptr) return true;
  return collection->IsNameUnique(name);
}

void VhC3DObserver::RefuseName(const std::string& name) {
  kt::Log(kt::LogLevel::kWarning, kLogCategory,
          "the observer \"" + GetName() + "\" is not renamed \"" + name +
              "\": another observer has that name");
  // A failure to show the message is only logged, so that the old name is still written back
  // below.
  try {
    GetScenoramaMessageHandler()->DisplayWarning(562, name, "");
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the message could not be shown: ") + error.what());
  }
  if (IModelObject* object = ModelObject()) {
    // The model already holds the refused name. Should this write return as a change event,
    // CanTakeName accepts the observer's own name, so it is not refused again.
    values::Write(object, "name", kt::com::Variant(GetName()), kAttrTypeString);
  }
}

void VhC3DObserver::WriteAttributes(const std::string& internal_id) {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  if (auto stored = scenorama::access::GetObject(model.Get(), internal_id);
      stored && !IsFreeName(GetName())) {
    // Added before the rebind, so that an object stored without these two attributes has them once
    // the observer is bound to it.
    EnsureModelAttribute(stored.Get(), "position", kAttrTypeFloatTupel3, "0 0 0");
    EnsureModelAttribute(stored.Get(), "orientation", kAttrTypeFloatTupel3, "0 0 0");
  }
  RebindModelObject(internal_id);
}

HRESULT VhC3DObserver::ReadLegacyObserverSection(VhCIniAccessObject* ini,
                                                 const std::string& section) {
  if (ini == nullptr) return E_POINTER;
  std::string name;
  const HRESULT name_result = ini->ReadValue(section, "Name", name);
  // Without a readable name the section is given up before anything has changed.
  if (name_result != S_OK) return name_result;
  // An empty name would leave an observer that no one can find by name: it keeps its own.
  if (!kt::Trim(name).empty()) SetNameLocal(name);
  // Starts from the present offset, so a key that is missing, empty or not a valid number keeps
  // its old component. The translation is written straight into the member with the same effect.
  osg::Vec3f rotation = m_offsetRotation;
  const char* keys[] = {"OffsetRotationX",    "OffsetRotationY",    "OffsetRotationZ",
                        "OffsetTranslationX", "OffsetTranslationY", "OffsetTranslationZ"};
  for (int i = 0; i < 6; ++i) {
    std::string text;
    if (ini->ReadValue(section, keys[i], text) != S_OK) continue;
    const std::string trimmed = kt::Trim(text);
    if (trimmed.empty()) continue;
    // The first three keys are angles and the last three distances. For i = 4, OffsetTranslationY,
    // the distance range applies and component 1 is set.
    const auto number = scenorama::scene::ParseFileFloat(
        trimmed, i < 3 ? VhEValueRange::kAngle : VhEValueRange::kDistance, section, keys[i]);
    if (!number) continue;
    if (i < 3) {
      rotation[i] = *number;
    } else {
      m_offsetTranslation[i - 3] = *number;
    }
  }
  std::string mode;
  if (ini->ReadValue(section, "FollowMode", mode) == S_OK) ApplyBehaviourName(mode);
  std::string body_name;
  const HRESULT body_result = ini->ReadValue(section, "ConnectedBody", body_name);
  VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
  auto* group =
      scene != nullptr ? dynamic_cast<VhCMovableBodies*>(scene->GetMovableBodiesGroup(0)) : nullptr;
  if (body_result == S_OK && group != nullptr) {
    if (VhC3DMovableBody* body = group->FindBodyByName(body_name)) {
      SetAttachedBodyLocal(body);
      m_missingBody.clear();
    } else {
      // The name is kept although the body is not there, so GetAttachedBodyName can still report
      // it.
      m_attachedBody = nullptr;
      m_missingBody = body_name;
    }
  } else {
    m_attachedBody = nullptr;
    m_missingBody.clear();
  }
  SetOffsetRotationLocal(rotation.x(), rotation.y(), rotation.z());
  if (IModelObject* object = ModelObject()) {
    // The observer applied these values itself; what their change events did beyond that (the
    // track copies and the views' manipulators follow) is done here, for the values that changed.
    bool name_changed = false;
    bool rotation_changed = false;
    bool translation_changed = false;
    bool body_changed = false;
    bool behaviour_changed = false;
    {
      // The guard covers only this block and ends before the Apply calls. Each Put tells whether
      // the stored value changed, which decides what has to be passed on afterwards.
      OwnModelWrites own(*this);
      name_changed = values::Put(object, "name", GetName(), kAttrTypeString);
      rotation_changed =
          values::Put(object, "rotation", values::Floats3(rotation.x(), rotation.y(), rotation.z()),
                      kAttrTypeFloatTupel3);
      translation_changed =
          values::Put(object, "translation",
                      values::Floats3(m_offsetTranslation.x(), m_offsetTranslation.y(),
                                      m_offsetTranslation.z()),
                      kAttrTypeFloatTupel3);
      if (m_attachedBody != nullptr) {
        body_changed = values::Put(object, "attached_to", m_attachedBody->GetName(), "string");
      }
      behaviour_changed = values::Put(object, "behaviour", m_behaviour, kAttrTypeInt);
    }
    if (name_changed) ApplyName(GetName());
    if (rotation_changed) ApplyOffsetRotation(rotation.x(), rotation.y(), rotation.z());
    if (translation_changed) {
      ApplyOffsetTranslation(m_offsetTranslation.x(), m_offsetTranslation.y(),
                             m_offsetTranslation.z());
    }
    // The flag is set only when a body is attached, so the pointer is not null here.
    if (body_changed) ApplyAttachedBody(m_attachedBody);
    if (behaviour_changed) {
      VhC3DObservers* collection = GetCollection();
      ApplyBehaviourName(collection != nullptr ? collection->GetBehaviourName(m_behaviour) : "");
      m_free = m_behaviour == 0;
    }
  }
  // The result is that of reading ConnectedBody alone: a section without that key reports its
  // failure even though the other values have been taken over.
  return body_result;
}
