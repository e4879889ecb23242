/*
 * Holds movable bodies as navigator children and finds them by name or id. Deleting a body by id
 * first releases what refers to it: observers and instruments are detached, both in memory and in
 * the data model, and its clones are taken out of the tracks. Only then does the body leave its
 * parent. RemoveAll, which the destructor also runs, takes out the children one by one.
 */
#include "scenorama/scene/movable_bodies.h"

#include "kt/base/log.h"
#include "scene_values.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"

namespace values = scenorama::scene::values;

VhCMovableBodies::VhCMovableBodies(VhCScenoramaDocument* document, osg::Group* parent_group,
                                   const std::string& name, VhCTrack* track)
    : VhC3DBodies(document, parent_group, name, nullptr),
      m_track(track),
      m_item(scenorama::scene::MakeNavigatorItem(this)) {
  m_item->InsertAndBind();
}

VhCMovableBodies::~VhCMovableBodies() { RemoveAll(); }

VhC3DMovableBody* VhCMovableBodies::FindBodyByName(const std::string& name) const {
  return dynamic_cast<VhC3DMovableBody*>(FindObjectByName(name));
}

VhC3DMovableBody* VhCMovableBodies::FindBodyById(const std::string& internal_id) const {
  return dynamic_cast<VhC3DMovableBody*>(FindObjectById(internal_id));
}

// The helpers find observers, instruments and clones by comparing against this body's pointer, so
// they must run before it is removed. An unknown id changes nothing.
void VhCMovableBodies::DeleteBodyById(const std::string& internal_id) {
  VhC3DMovableBody* body = FindBodyById(internal_id);
  if (body == nullptr) return;
  DetachObserversFromBody(body);
  DetachInstrumentsFromBody(body);
  RemoveTrackObserversOfBody(body);
  body->RemoveFromParent();
  scenorama::scene::RefreshSelectedNavigatorItem();
}

void VhCMovableBodies::DetachObserversFromBody(VhC3DMovableBody* body) {
  VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
  VhC3DObservers* observers = scene != nullptr ? scene->GetObserverCollection() : nullptr;
  if (observers == nullptr || body == nullptr || !observers->HasChildList()) return;
  // Looping over a copy keeps the iteration valid even if the collection's list changes while
  // observers are detached.
  std::vector<VhCKinetraAbstractNavigatorObject*> children(observers->GetChildren().begin(),
                                                           observers->GetChildren().end());
  for (VhCKinetraAbstractNavigatorObject* child : children) {
    auto* observer = dynamic_cast<VhC3DObserver*>(child);
    if (observer == nullptr || observer->GetAttachedBody() != body) continue;
    observer->SetAttachedBodyLocal(nullptr);
    // The copies follow the tracks' clones of a body named "Not connected"; a track without
    // one deletes its copy.
    observer->PropagateAttachedBodyToTracks("Not connected");
    if (auto object = observer->GetModelObject()) {
      values::Write(object.Get(), "attached_to", kt::com::Variant("Not connected"), "string");
    }
  }
}

void VhCMovableBodies::DetachInstrumentsFromBody(VhC3DMovableBody* body) {
  if (body == nullptr) return;
  for (scenorama::scene::SceneInstrument* instrument : scenorama::scene::GetSceneInstruments()) {
    if (instrument == nullptr || instrument->GetAttachedBody() != body) continue;
    instrument->AttachToBody(nullptr);
    // A detached instrument is stored as "static", while a detached observer is stored as "Not
    // connected".
    values::Write(instrument->GetInstrumentModelObject(), "attached_to", kt::com::Variant("static"),
                  "string");
  }
}

void VhCMovableBodies::RemoveTrackObserversOfBody(VhC3DMovableBody* body) {
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  if (manager == nullptr || body == nullptr) return;
  for (VhCTrack* track : manager->GetTracks()) {
    // Beyond the observers, this call removes the clone from its track and destroys it, so the
    // pointer must not be used afterwards.
    if (VhC3DMovableBody* clone = manager->FindCloneOf(track, body)) clone->RemoveTrackObservers();
  }
}

void VhCMovableBodies::RemoveAll() {
  while (HasChildList() && !GetChildren().IsEmpty()) {
    // The head is fetched anew on each pass because removal changes the list; the loop ends only
    // if both branches really take that child out.
    VhCKinetraAbstractNavigatorObject* first = GetChildren().GetHead();
    if (auto* body = dynamic_cast<VhC3DBody*>(first)) {
      body->RemoveFromParent();
    } else {
      RemoveChild(first);
    }
  }
  // The collection itself also leaves its parent, if it has one.
  if (GetParent() != nullptr) RemoveFromParent();
}
