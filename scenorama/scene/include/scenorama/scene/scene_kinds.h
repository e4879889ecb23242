// The kinds of scene objects that the scene creates without knowing their classes: its groups,
// the observer collection, the atmospherics, and the bodies, observers and views of a build.
// The base makes the kinds of this library: movable-body collections, movable bodies and their
// track clones, the observer collection with "Free1" and "Free2", and observers.
// Each part of the scene object model that brings a kind installs it by overriding the member
// here (SetSceneKinds); a build step whose kind is absent is skipped, as the component shell does
// for missing parts.
#pragma once

#include <memory>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Vec3d>
#include <string>

#include "kt/attributemodel/interfaces.h"

namespace osgViewer {
class View;
}
class VhCScene3D;
class VhC3DBody;
class VhC3DBodies;
class VhCKinetraAbstractNavigatorObject;
class VhCTrack;
class VhCIniAccessObject;
class VhCBase3DView;

class VhCSceneKinds {
 public:
  virtual ~VhCSceneKinds() = default;

  // ---- Made by the scene's constructor ----
  // The static-body group and the movable-body groups (the scene's own, track == null, and one
  // clone group per track), named and hung below `parent`. The base makes a plain static group
  // and movable-body collections (VhCMovableBodies).
  virtual VhC3DBodies* CreateStaticGroup(VhCScene3D& scene, osg::Group* parent,
                                         const std::string& name);
  virtual VhC3DBodies* CreateMovableGroup(VhCScene3D& scene, osg::Group* parent,
                                          const std::string& name, VhCTrack* track);
  // The observer collection with its free observers "Free1" and "Free2" (children whose ids are
  // "Free1" and "Free2"), and the atmospherics with their nodes below the system group. The
  // scene holds one reference on each; null: absent.
  virtual VhCKinetraAbstractNavigatorObject* CreateObservers(VhCScene3D& scene);
  virtual VhCKinetraAbstractNavigatorObject* CreateAtmospherics(VhCScene3D&,
                                                                osg::Group* /*system_group*/) {
    return nullptr;
  }

  // ---- Every frame ----
  // Every observer of the scene updates its camera.
  virtual void UpdateObservers(VhCScene3D& scene);
  // The atmospherics' head light moves to the eye of the shown observer (nothing while the
  // atmospherics are absent).
  virtual void SetHeadLightPosition(VhCScene3D& scene, float x, float y, float z);

  // The scene's current 3-D view changed (the views part refreshes its items).
  virtual void ActiveViewChanged(VhCScene3D&, VhCBase3DView* /*previous*/,
                                 VhCBase3DView* /*current*/) {}

  // ---- The build ----
  // A body in the group (movable) or below the parent (static) with the name and the resolved
  // model path, adopted to the stored object (copy of its attributes, dye attributes ensured,
  // rebound to its "internal_id"). Null: the kind is absent and the stored object stays.
  virtual VhC3DBody* BuildMovableBody(VhCScene3D& scene, VhC3DBodies* group,
                                      const std::string& name, const std::string& path,
                                      IModelObject* stored);
  virtual VhC3DBody* BuildStaticBody(VhCScene3D&, VhCKinetraAbstractNavigatorObject* /*parent*/,
                                     const std::string& /*name*/, const std::string& /*path*/,
                                     IModelObject* /*stored*/) {
    return nullptr;
  }
  // An observer of the scene's collection adopted to the stored object; false when absent.
  virtual bool BuildObserver(VhCScene3D& scene, const std::string& name, IModelObject* stored);
  // The splitter of the scene's child frame takes the stored window layout (type 1).
  virtual void AttachWindowLayout(VhCScene3D&, IModelObject* /*stored*/) {}
  // The view of pane `pane` (1-4) applies the stored attributes and, with `rebind`, binds to the
  // stored object; false when there is no such view.
  virtual bool ApplyStoredView(VhCScene3D&, std::int32_t /*pane*/, IModelObject* /*stored*/,
                               bool /*rebind*/) {
    return false;
  }
  // A track's clone of a movable body of the main group in the track's group; null when absent.
  virtual VhC3DBody* CloneMovableBody(VhCScene3D& scene, VhC3DBody* source, VhC3DBodies* group,
                                      VhCTrack* track);
  // A movable body that an import creates in the group (the ISA importer): the name, the
  // resolved model path and the insert matrix, object flag 1 and a new internal id. Null: the
  // kind is absent and the object is not built.
  virtual VhC3DBody* CreateImportedMovableBody(VhCScene3D& scene, VhC3DBodies* group,
                                               const std::string& name, const std::string& path,
                                               const osg::Matrixd& insert_matrix);
  // When the view shows a free observer ("Free1", "Free2"), the observer takes the eye position
  // (without updating the views) and the other views that show it follow the view's camera;
  // true when it did.
  virtual bool MoveFreeObserverOfView(VhCScene3D& scene, osgViewer::View* view,
                                      const osg::Vec3d& eye);
  // ---- Legacy ini scenes ----
  // Each view of the document imports its section "3DVIEW_%d" (numbered in the document's
  // order) and, after the tracks were loaded, looks its observer up in its track; the views
  // part brings it.
  virtual void ImportLegacyViews(VhCScene3D&, VhCIniAccessObject&) {}
  virtual void AssignLegacyViewTracks(VhCScene3D&) {}
  // After the views of a build: the current view's observer is marked as shown in a view and
  // the head light moves to its eye (nothing without views).
  virtual void ShowCurrentViewObserver(VhCScene3D&) {}
  // The atmospherics read section "ATMOSPHERICS".
  virtual void ImportLegacyAtmospherics(VhCScene3D& scene, VhCIniAccessObject& ini);
  // The instruments are replaced by those of the sections "INSTRUMENT_%d".
  virtual void ImportLegacyInstruments(VhCScene3D& scene, VhCIniAccessObject& ini);
  // The splitter of the scene's child frame reads "SplitterPosX" and "SplitterPosY".
  virtual void ImportLegacySplitter(VhCScene3D&, VhCIniAccessObject&) {}

  // Builds the objects of an ISA scene file into the static and the main movable group; 0 when
  // nothing was imported (also while the importer is absent).
  virtual int ImportIsaFile(VhCScene3D&, const std::string& /*path*/) { return 0; }
};

// The installed kinds (the base kinds until a part installs its own).
VhCSceneKinds& GetSceneKinds();
void SetSceneKinds(std::shared_ptr<VhCSceneKinds> kinds);

// A body made for a stored object whose build then failed leaves the scene: the scene never
// keeps an object it refused. When the body had taken the stored object over (its id is
// `stored_id`), that object stays in the model as it was read.
void DiscardRefusedBody(VhC3DBody* body, const std::string& stored_id);
