/*
 * Lets automation clients add, remove, re-parent, reload and measure the bodies of the open 3D
 * scene, by direct call or by late binding. Members that work on the scene look it up anew through
 * the document source, then search its static bodies, its main movable bodies and, in some cases,
 * the clone groups of the tracks. Their work runs inside kt::com::Boundary, and a missing scene or
 * an unknown id ends in S_OK with nothing changed, while bad input such as an unloadable model
 * file is reported through Fail. Adding and deleting each have one shared worker, AddBody and
 * RemoveBody, behind two public members. For late binding, a dispatch table pairs the method
 * descriptions with handlers by position, so both lists must keep the same order.
 */
#include "scenorama/automation/scene_generator.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/ref_ptr>
#include <utility>

#include "kt/base/log.h"
#include "kt/com/guid.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/experiment_port.h"
#include "scenorama/routing/track.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/static_body.h"

namespace {

constexpr char kLogCategory[] = "generator";
constexpr IID kGeneratorIid = IVisualization_SceneGenerator::kIid;

// Keeps the replaceable document lookup in a function-local static, which is constructed on first
// use and so does not depend on the start-up order of other translation units. It is empty until
// SetSceneGeneratorDocumentSource stores a callable.
std::function<VhCScenoramaDocument*()>& DocumentSource() {
  static std::function<VhCScenoramaDocument*()> source;
  return source;
}

// Holds the callback that RemoveBody runs before it takes a body out of the scene; while it is
// empty, removal simply skips the call.
std::function<void(VhC3DBody*)>& RemovalListener() {
  static std::function<void(VhC3DBody*)> listener;
  return listener;
}

// An installed source decides alone: if it returns null there is no fallback to the application
// services, and the members then behave as if no scene were open.
VhCScenoramaDocument* GeneratorDocument() {
  if (DocumentSource()) return DocumentSource()();
  return scenorama::routing::GetAppServices().GetSceneDocument();
}

// The scene of the open scene document; null without one.
VhCScene3D* GeneratorScene() {
  // Asked again on every call, so no member holds a scene pointer that could outlast a change of
  // document.
  VhCScenoramaDocument* document = GeneratorDocument();
  return document != nullptr ? VhCScene3D::FromDocument(document) : nullptr;
}

// Error info with the generator's class id as source; returns hr.
HRESULT Fail(HRESULT hr, const std::string& text) {
  return kt::com::SetError(hr, kGeneratorIid, text,
                           kt::com::FormatGuid(CLSID_Visualization_SceneGenerator));
}

// Three floats of a position or rotation array (zeros for another element type or missing
// elements; a null array reads as zeros).
osg::Vec3f Float3Of(const SAFEARRAY* array) {
  VhCSafeArrayValue value;
  if (array == nullptr || FAILED(value.Attach(array))) return osg::Vec3f();
  return value.GetFloat3();
}

// Compares two texts with the letters A to Z folded to lower case, so "Track1" equals "TRACK1".
// Other bytes must match exactly, which means accented letters differ by case. GetObjectIdByName
// uses it for track names.
bool EqualIds(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The body itself when it has the id, else its descendant with it.
VhCKinetraAbstractNavigatorObject* FindInCollection(VhCKinetraAbstractNavigatorObject* collection,
                                                    const std::string& id) {
  return collection != nullptr ? collection->FindObjectById(id) : nullptr;
}

// The collection that owns a body (its topmost body group ancestor).
VhCMovableBodies* OwningMovableCollection(VhCKinetraAbstractNavigatorObject* object) {
  // The walk begins at the object itself and stops at the first movable collection on the way up,
  // so the nearest one is returned; null means that the object hangs below none.
  for (VhCKinetraAbstractNavigatorObject* p = object; p != nullptr; p = p->GetParent()) {
    if (auto* collection = dynamic_cast<VhCMovableBodies*>(p)) return collection;
  }
  return nullptr;
}

// Whether `ancestor` is `object` or one of its parents.
bool IsSelfOrAncestor(const VhCKinetraAbstractNavigatorObject* ancestor,
                      const VhCKinetraAbstractNavigatorObject* object) {
  // Following the parent links upwards from the object costs only the depth of the tree, not a
  // search through all descendants of the ancestor.
  for (const VhCKinetraAbstractNavigatorObject* p = object; p != nullptr; p = p->GetParent()) {
    if (p == ancestor) return true;
  }
  return false;
}

// The model of a file as the asset manager gives it; null when the file gives no geometry (the
// asset manager answers an unreadable file with an empty root).
osg::ref_ptr<osg::Group> LoadableModel(const std::string& path, bool vrml_transform) {
  // An empty path never reaches the asset manager; it counts as a model that cannot be loaded.
  if (path.empty()) return nullptr;
  osg::ref_ptr<osg::Group> model =
      VhCOsgAssetManager::GetInstance()->GetModel(path, vrml_transform);
  // A valid pointer alone proves nothing here, because a failed read also yields a group; only a
  // root with children counts as a model.
  if (!model.valid() || model->getNumChildren() == 0) return nullptr;
  return model;
}

}  // namespace

// ---- Type library ----

const std::vector<VhTGeneratorMethodInfo>& SceneGeneratorTypeInfo() {
  // Each entry gives the name, the dispatch id, the parameters with the outputs last, the number
  // of outputs and a help text. DispatchMembers subtracts the output count from the parameter
  // count to find how many arguments a caller must pass, so a wrong count here changes which calls
  // are accepted.
  static const std::vector<VhTGeneratorMethodInfo> methods = {
      {"GetCurrentScenename", 1, {"sceneName"}, 1, "The name of the active experiment."},
      {"CreateNewScene", 2, {"newSceneName"}, 0, "Reserved; has no effect."},
      {"InsertObject",
       3,
       {"x", "y", "z", "fileName", "objectType", "objectId"},
       1,
       "Inserts a model at a point of the scene (type 0 movable, otherwise static)."},
      {"ReloadObject", 4, {"objectId"}, 0, "Reads the model file of an object again."},
      {"DeleteObject", 5, {"obectId"}, 0, "Removes an object from the scene."},
      {"AddObjectToScene",
       6,
       {"objectId", "modelFile", "position", "rotation", "isMovable"},
       0,
       "Adds an object under the given id."},
      {"CheckObjectCollision",
       7,
       {"position", "rotation", "modelFile", "zCoord", "result"},
       2,
       "Reserved; answers no collision."},
      {"DeleteGeneratedObject", 8, {"obectId"}, 0, "Removes an object from the scene."},
      {"AddGeneratedObjectToScene",
       9,
       {"objectId", "modelFile", "position", "rotation", "isMovable"},
       0,
       "Adds an object under the given id and marks it generated."},
      {"ReplaceGeometry",
       10,
       {"objectId", "fileName"},
       0,
       "Replaces the model of an object by a model file."},
      {"GetObjectIdByName",
       11,
       {"obectName", "objectId"},
       1,
       "The id of the first object of that name."},
      {"GetGeneratedObjects", 12, {"saObjects"}, 1, "The ids of the generated objects."},
      {"SetObjectParent",
       13,
       {"childId", "parentId", "isMovable"},
       0,
       "Moves an object below another object of its collection (\"-1\": the collection)."},
      {"GetObjectsByType",
       14,
       {"isMovable", "saObjects"},
       1,
       "The ids of the movable or the static objects of the top level."},
      {"GetObjectDimension",
       15,
       {"objectId", "minDim", "maxDim", "centerPos"},
       3,
       "The bounding box of an object's model and its centre."},
  };
  return methods;
}

// Replaces the document lookup for all generator objects at once, since the source is shared.
// Passing an empty function restores the document of the application services.
void SetSceneGeneratorDocumentSource(std::function<VhCScenoramaDocument*()> source) {
  DocumentSource() = std::move(source);
}

// There is a single listener: a new one replaces the previous one, and an empty function switches
// the notification off.
void SetSceneGeneratorRemovalListener(std::function<void(VhC3DBody*)> listener) {
  RemovalListener() = std::move(listener);
}
bool IsSceneGeneratorRemovalListenerInstalled() { return static_cast<bool>(RemovalListener()); }

// Searches the static bodies, then the main movable bodies, then the clone group of each track,
// and returns the first hit. A null scene is accepted, which RemoveBody relies on. Both
// collections must exist, otherwise the result is null even if a track clone has the id.
VhCKinetraAbstractNavigatorObject* FindSceneObjectById(VhCScene3D* scene, const std::string& id) {
  if (scene == nullptr || scene->GetStaticBodies() == nullptr ||
      scene->GetMainMovableBodies() == nullptr) {
    return nullptr;
  }
  if (auto* object = FindInCollection(scene->GetStaticBodies(), id)) return object;
  if (auto* object = FindInCollection(scene->GetMainMovableBodies(), id)) return object;
  if (scenorama::scene::SceneTrackManager* tracks = scenorama::scene::GetSceneTrackManager()) {
    for (VhCTrack* track : tracks->GetTracks()) {
      if (track == nullptr) continue;
      if (auto* object = FindInCollection(track->GetCloneGroup(), id)) return object;
    }
  }
  return nullptr;
}

// ---- Members ----

HRESULT VHIVisualization_SceneGeneratorImpl::FindConnectionPoint(const IID&,
                                                                 IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  // No event interface is offered, so the requested id is not even looked at; the output was set
  // to null first, so the caller never reads a stale pointer.
  return CONNECT_E_NOCONNECTION;
}

// Without an open scene or an active experiment the call still succeeds and the name is empty, so
// callers must test the text and not the HRESULT.
HRESULT VHIVisualization_SceneGeneratorImpl::GetCurrentScenename(BSTR* sceneName) {
  if (sceneName == nullptr) return E_POINTER;
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    sceneName->clear();
    if (GeneratorScene() == nullptr) return S_OK;
    scenorama::routing::ExperimentPort* experiment = scenorama::routing::GetActiveExperiment();
    if (experiment != nullptr) *sceneName = experiment->GetName();
    return S_OK;
  });
}

HRESULT VHIVisualization_SceneGeneratorImpl::CreateNewScene(const BSTR&) { return S_OK; }

// Creates a body without a given id and hands back the one the body reports. Success with an empty
// objectId means that there was no scene or no collection to insert into, whereas an unloadable
// file is an error.
HRESULT VHIVisualization_SceneGeneratorImpl::InsertObject(float x, float y, float z,
                                                          const BSTR& fileName,
                                                          std::int32_t objectType, BSTR* objectId) {
  if (objectId == nullptr) return E_POINTER;
  objectId->clear();
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr) return S_OK;
    // Zero means movable here, while the isMovable arguments of the other members use zero for
    // static.
    const bool movable = objectType == 0;
    VhCKinetraAbstractNavigatorObject* collection =
        movable ? static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetMainMovableBodies())
                : scene->GetStaticBodies();
    if (collection == nullptr) return S_OK;
    const std::string path = scenorama::scene::ResolveStoredModelPath(fileName);
    // The loaded group serves only as a test and is dropped again; the body is built from the
    // path. Testing first keeps a body without geometry from entering the scene. The movable flag
    // goes along as the vrml_transform choice, as it does in ReloadObject and AddBody.
    if (!LoadableModel(path, movable).valid()) {
      return Fail(E_INVALIDARG, "The model file \"" + fileName + "\" cannot be loaded.");
    }
    // The model's Y axis becomes the scene's Z axis: a point (px, py, pz) maps to (px, pz, -py),
    // then the origin moves to (x, y, z).
    const osg::Matrixd turn(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    // OSG multiplies row vectors, so the left factor acts first: the point is shifted by (x, y, z)
    // and the sum is then turned. For x, y, z of 1, 2, 3 the model's origin ends at (1, 3, -2).
    const osg::Matrixd placement = osg::Matrixd::translate(x, y, z) * turn;
    VhC3DBody* body = nullptr;
    if (movable) {
      body = new VhC3DMovableBody(GeneratorDocument(), collection, "", path, placement, 1, nullptr,
                                  "");
    } else {
      body = new VhC3DStaticBody(GeneratorDocument(), collection, "", path, placement, 1, "");
    }
    *objectId = body->GetId();
    // Reached only after the body exists and its id has been handed out; the early exits above
    // leave the scene unmodified.
    body->SetModified();
    return S_OK;
  });
}

// Finds the body among the static and the main movable bodies and gives it the model for its
// stored file path. Track clones are not searched, and an unknown id or a body without a node is
// silently left alone.
HRESULT VHIVisualization_SceneGeneratorImpl::ReloadObject(const BSTR& objectId) {
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr) return S_OK;
    bool movable = false;
    auto* body = dynamic_cast<VhC3DBody*>(FindInCollection(scene->GetStaticBodies(), objectId));
    if (body == nullptr) {
      body = dynamic_cast<VhC3DBody*>(FindInCollection(scene->GetMainMovableBodies(), objectId));
      // Remembers which collection held the body, because the model must be requested with the
      // same transform choice that was used when the body was inserted.
      movable = body != nullptr;
    }
    if (body == nullptr || body->GetNode() == nullptr) return S_OK;
    osg::ref_ptr<osg::Group> model =
        VhCOsgAssetManager::GetInstance()->GetModel(body->GetModelFilePath(), movable);
    // The model goes below the body's own transform, so the body keeps its placement and the
    // asset manager's cached root stays a model (never a body's node).
    if (model.valid()) body->AttachModel(model.get());
    return S_OK;
  });
}

// Shared worker of DeleteObject and DeleteGeneratedObject; it does not check for the generated
// mark, so either member removes any body with the id. The order matters: notify the listener,
// release whatever follows the body, then take it out of its parent.
HRESULT VHIVisualization_SceneGeneratorImpl::RemoveBody(const std::string& id) {
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    // The lookup copes with a null scene, so no separate test is needed. The cast turns away
    // navigator objects that are not bodies, and these stay where they are.
    auto* body = dynamic_cast<VhC3DBody*>(FindSceneObjectById(scene, id));
    if (body == nullptr) return S_OK;
    // The listener runs while the body is still complete and in its place, so it can read the body
    // and drop its own references; after the removal below the pointer must not be used.
    if (RemovalListener()) RemovalListener()(body);
    if (auto* movable = dynamic_cast<VhC3DMovableBody*>(body)) {
      if (movable->IsTrackClone()) {
        // A clone leaves its track with its observer copies (and is destroyed).
        movable->RemoveTrackObservers();
        scenorama::scene::RefreshSelectedNavigatorItem();
        // Returning here is essential: the clone no longer exists, so falling through to
        // RemoveFromParent would use a destroyed object.
        return S_OK;
      }
      // Nothing may keep following the body or a part of it: observers, instruments and the
      // tracks' clones let go first.
      if (VhCMovableBodies* collection = OwningMovableCollection(movable)) {
        // The body and all its descendants are gathered in one list before anything is detached,
        // so the loop does not walk the child lists while the detach calls are at work. The body
        // itself comes first.
        std::vector<VhCKinetraAbstractNavigatorObject*> bodies{movable};
        std::vector<VhCKinetraAbstractNavigatorObject*> descendants;
        movable->CollectDescendants(descendants);
        bodies.insert(bodies.end(), descendants.begin(), descendants.end());
        for (VhCKinetraAbstractNavigatorObject* object : bodies) {
          auto* part = dynamic_cast<VhC3DMovableBody*>(object);
          // Descendants that are not movable bodies have nothing to detach in this loop.
          if (part == nullptr) continue;
          collection->DetachObserversFromBody(part);
          collection->DetachInstrumentsFromBody(part);
          collection->RemoveTrackObserversOfBody(part);
        }
      }
    }
    // The last use of the body: its parent's child list holds the owning reference, so the pointer
    // counts as dangling from here on. Only then is the navigator selection refreshed, so that it
    // no longer shows the removed item.
    body->RemoveFromParent();
    scenorama::scene::RefreshSelectedNavigatorItem();
    return S_OK;
  });
}

HRESULT VHIVisualization_SceneGeneratorImpl::DeleteObject(const BSTR& obectId) {
  return RemoveBody(obectId);
}

HRESULT VHIVisualization_SceneGeneratorImpl::DeleteGeneratedObject(const BSTR& obectId) {
  return RemoveBody(obectId);
}

// Shared worker of AddObjectToScene and AddGeneratedObjectToScene, which differ only in the
// generated flag. All checks come before the body is created, so a duplicate id or an unloadable
// file leaves the scene as it was.
HRESULT VHIVisualization_SceneGeneratorImpl::AddBody(const std::string& id,
                                                     const std::string& model_file,
                                                     const SAFEARRAY* position,
                                                     const SAFEARRAY* rotation,
                                                     std::int32_t is_movable, bool generated) {
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr) return S_OK;
    // Any nonzero value means movable, including -1, the usual COM value for true.
    const bool movable = is_movable != 0;
    VhCKinetraAbstractNavigatorObject* collection =
        movable ? static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetMainMovableBodies())
                : scene->GetStaticBodies();
    if (collection == nullptr) return S_OK;
    // An id names one object: a second body under it would share the model object of the first
    // (deleting either would take the other's stored state with it).
    if (!id.empty()) {
      // Two places are checked, because the attribute model can hold an object with this id that
      // the scene search does not find. An empty id skips the test, since it names nothing that
      // could clash.
      auto model = scenorama::scene::GetSceneAttributeModel();
      if (FindSceneObjectById(scene, id) != nullptr ||
          (model && scenorama::access::GetObject(model.Get(), id))) {
        return Fail(E_INVALIDARG, "An object with the id \"" + id + "\" already exists.");
      }
    }
    const std::string path = scenorama::scene::ResolveStoredModelPath(model_file);
    if (!LoadableModel(path, movable).valid()) {
      return Fail(E_INVALIDARG, "The model file \"" + model_file + "\" cannot be loaded.");
    }
    // Y and Z exchanged in both; the angles about X, then Y, then Z; then the translation.
    const osg::Vec3f p = Float3Of(position);
    const osg::Vec3f r = Float3Of(rotation);
    // A position of (1, 2, 3) becomes (1, 3, 2). Unlike in InsertObject, no sign changes.
    const osg::Vec3f p_swapped(p.x(), p.z(), p.y());
    const osg::Vec3f r_swapped(r.x(), r.z(), r.y());
    constexpr float kPi = 3.1415927f;
    // Degrees become radians here. A rotation of (0, 0, 90) is swapped to (0, 90, 0) and so turns
    // the body by about 1.5708 about the Y axis.
    const osg::Quat turn(r_swapped.x() * kPi / 180.0f, osg::X_AXIS, r_swapped.y() * kPi / 180.0f,
                         osg::Y_AXIS, r_swapped.z() * kPi / 180.0f, osg::Z_AXIS);
    // With OSG's row vectors the rotation acts first, about the model's own origin, and the
    // translation then moves that origin to p_swapped. Exchanging the factors would swing the
    // position around the scene's origin as well.
    const osg::Matrixd placement = osg::Matrixd::rotate(turn) * osg::Matrixd::translate(p_swapped);
    VhC3DBody* body = nullptr;
    if (movable) {
      body = new VhC3DMovableBody(GeneratorDocument(), collection, id, path, placement, 1, nullptr,
                                  id);
      body->SetMatrix(placement);
    } else {
      body = new VhC3DStaticBody(GeneratorDocument(), collection, id, path, placement, 1, id);
    }
    // GetGeneratedObjects recognises an object by the presence of this attribute and does not read
    // its value. It lives on the model object and not on the body, so a body without a model
    // object cannot be marked and the call ends in an error.
    if (generated) {
      kt::com::ComPtr<IModelObject> object = body->GetModelObject();
      if (!object) kt::com::Raise(E_POINTER, kGeneratorIid, "The object has no model object.");
      scenorama::access::AddAttribute(object.Get(), "generated", "1", "string");
    }
    body->SetModified();
    return S_OK;
  });
}

HRESULT VHIVisualization_SceneGeneratorImpl::AddObjectToScene(const BSTR& objectId,
                                                              const BSTR& modelFile,
                                                              const SAFEARRAY* position,
                                                              const SAFEARRAY* rotation,
                                                              std::int32_t isMovable) {
  return AddBody(objectId, modelFile, position, rotation, isMovable, false);
}

HRESULT VHIVisualization_SceneGeneratorImpl::AddGeneratedObjectToScene(const BSTR& objectId,
                                                                       const BSTR& modelFile,
                                                                       const SAFEARRAY* position,
                                                                       const SAFEARRAY* rotation,
                                                                       std::int32_t isMovable) {
  return AddBody(objectId, modelFile, position, rotation, isMovable, true);
}

// Looks at neither the pose nor the model file: the answer is a fixed height of zero and a result
// of zero. Callers must not take it as proof that a place is free.
HRESULT VHIVisualization_SceneGeneratorImpl::CheckObjectCollision(const SAFEARRAY*,
                                                                  const SAFEARRAY*, const BSTR&,
                                                                  float* zCoord,
                                                                  std::int32_t* result) {
  if (zCoord == nullptr || result == nullptr) return E_POINTER;
  *zCoord = 0.0f;
  *result = 0;
  return S_OK;
}

HRESULT VHIVisualization_SceneGeneratorImpl::ReplaceGeometry(const BSTR& objectId,
                                                             const BSTR& fileName) {
  // The application's model replacement: an unknown id or a file without a model changes
  // nothing; host failures on the way end here as their HRESULT with error info.
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    // A refusal is only logged and the member still returns S_OK, so a caller cannot tell from the
    // HRESULT whether the geometry was replaced.
    if (!scenorama::routing::GetAppServices().LoadObjectModelFile(objectId, fileName)) {
      kt::Logf(kt::LogLevel::kInfo, "scenorama",
               "scene generator: the geometry of \"%s\" was not replaced by \"%s\"",
               objectId.c_str(), fileName.c_str());
    }
    return S_OK;
  });
}

// Searches the static bodies, the main movable bodies and then the tracks, and returns the first
// match. Names need not be unique, so a static body hides a movable one of the same name. An empty
// id with S_OK means that nothing was found.
HRESULT VHIVisualization_SceneGeneratorImpl::GetObjectIdByName(const BSTR& obectName,
                                                               BSTR* objectId) {
  if (objectId == nullptr) return E_POINTER;
  objectId->clear();
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr) return S_OK;
    VhCKinetraAbstractNavigatorObject* found = nullptr;
    for (VhCKinetraAbstractNavigatorObject* collection :
         {static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetStaticBodies()),
          static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetMainMovableBodies())}) {
      // The test on found keeps a hit among the static bodies from being overwritten by the search
      // of the movable ones.
      if (found == nullptr && collection != nullptr)
        found = collection->FindObjectByName(obectName);
    }
    if (found == nullptr) {
      if (scenorama::scene::SceneTrackManager* tracks = scenorama::scene::GetSceneTrackManager()) {
        for (VhCTrack* track : tracks->GetTracks()) {
          if (track == nullptr) continue;
          // A track can itself be the answer, in which case its own id is returned. Its clones are
          // searched only if the track's name does not match, so a track takes precedence over a
          // clone of the same name.
          if (EqualIds(track->GetName(), obectName)) {
            found = track;
          } else if (VhCMovableBodies* clones = track->GetCloneGroup()) {
            found = clones->FindObjectByName(obectName);
          }
          if (found != nullptr) break;
        }
      }
    }
    if (found != nullptr) *objectId = found->GetId();
    return S_OK;
  });
}

// Discards whatever the caller's array held and fills a new text array. The ids come from a scan
// of the attribute model, not of the scene's collections, so the nesting of the bodies plays no
// part.
HRESULT VHIVisualization_SceneGeneratorImpl::GetGeneratedObjects(SAFEARRAY* saObjects) {
  if (saObjects == nullptr) return E_POINTER;
  *saObjects = SAFEARRAY(VT_BSTR);
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    if (GeneratorScene() == nullptr) return S_OK;
    auto model = scenorama::scene::GetSceneAttributeModel();
    if (!model) return S_OK;
    for (const auto& object : scenorama::access::GetObjects(model.Get())) {
      // The try block sits inside the loop so that one faulty object costs only its own entry. The
      // id is appended last, after each read has succeeded, so a failure leaves no partial entry
      // behind.
      try {
        if (!scenorama::access::HasAttribute(object.Get(), "generated")) continue;
        const std::string id = scenorama::access::GetValueText(
            scenorama::access::RequireAttribute(object.Get(), "internal_id").Get());
        saObjects->Append(kt::com::Variant(id));
      } catch (const kt::com::ComError& error) {
        kt::Log(kt::LogLevel::kWarning, kLogCategory,
                std::string("a generated object is not listed: ") + error.what());
      }
    }
    return S_OK;
  });
}

// Child and parent are both looked up in the one collection chosen by isMovable, so a body cannot
// change between static and movable this way. An unknown id on either side changes nothing and
// still returns S_OK.
HRESULT VHIVisualization_SceneGeneratorImpl::SetObjectParent(const BSTR& childId,
                                                             const BSTR& parentId,
                                                             std::int32_t isMovable) {
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr) return S_OK;
    VhCKinetraAbstractNavigatorObject* collection =
        isMovable != 0
            ? static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetMainMovableBodies())
            : scene->GetStaticBodies();
    if (collection == nullptr) return S_OK;
    VhCKinetraAbstractNavigatorObject* child = collection->FindObjectById(childId);
    // "-1" is compared as text before any lookup, so it always means the collection itself, that
    // is, the top level.
    VhCKinetraAbstractNavigatorObject* parent =
        parentId == "-1" ? collection : collection->FindObjectById(parentId);
    if (child == nullptr || parent == nullptr) return S_OK;
    // Prevents a cycle. If B lies below A, moving A below B is refused, because the walk up from B
    // meets A; otherwise both would hang below each other, cut off from the collection, and upward
    // walks would never end.
    if (IsSelfOrAncestor(child, parent)) {
      return Fail(E_INVALIDARG, "The object \"" + std::string(childId) +
                                    "\" cannot be moved below itself or one of its parts.");
    }
    VhCKinetraAbstractNavigatorObject* old_parent = child->GetParent();
    // Leaving early when nothing changes also keeps the child's place in the list, which removing
    // and adding it again could alter.
    if (old_parent == parent) return S_OK;
    // The child list of its parent holds the one owning reference; the move hands it over.
    child->AddRef();
    // Without the extra reference taken just before, this removal could destroy the child before
    // the new parent receives it. The Release after SetParent gives that reference back, so the
    // count ends as it began.
    if (old_parent != nullptr) old_parent->RemoveChild(child);
    parent->AddChild(child);
    child->SetParent(parent);
    child->Release();
    return S_OK;
  });
}

// The array is in and out: it is not cleared, so ids are added after the entries that the caller
// already had. Only direct children of the collection are listed, not bodies nested deeper.
HRESULT VHIVisualization_SceneGeneratorImpl::GetObjectsByType(std::int32_t isMovable,
                                                              SAFEARRAY* saObjects) {
  if (saObjects == nullptr) return E_POINTER;
  // Tested before the scene lookup, so an array of the wrong element type is an error even when no
  // scene is open.
  if (saObjects->ElementType() != VT_BSTR) {
    return Fail(E_INVALIDARG, "The array must be an array of texts.");
  }
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr) return S_OK;
    // Only positive values select the movable bodies here. A value of -1 lists the static ones,
    // whereas AddBody and SetObjectParent treat it as movable.
    VhCKinetraAbstractNavigatorObject* collection =
        isMovable > 0
            ? static_cast<VhCKinetraAbstractNavigatorObject*>(scene->GetMainMovableBodies())
            : scene->GetStaticBodies();
    if (collection == nullptr || !collection->HasChildList()) return S_OK;
    for (VhCKinetraAbstractNavigatorObject* child : collection->GetChildren()) {
      saObjects->Append(kt::com::Variant(child->GetId()));
    }
    return S_OK;
  });
}

// Returns three arrays of three floats each, in the order x, y, z. They are reset before the
// lookup, so an unknown id or a body without a node gives S_OK with empty arrays, and callers must
// check the length. Track clones are not searched.
HRESULT VHIVisualization_SceneGeneratorImpl::GetObjectDimension(const BSTR& objectId,
                                                                SAFEARRAY* minDim,
                                                                SAFEARRAY* maxDim,
                                                                SAFEARRAY* centerPos) {
  if (minDim == nullptr || maxDim == nullptr || centerPos == nullptr) return E_POINTER;
  *minDim = SAFEARRAY(VT_R4);
  *maxDim = SAFEARRAY(VT_R4);
  *centerPos = SAFEARRAY(VT_R4);
  return kt::com::Boundary(kGeneratorIid, [&]() -> HRESULT {
    VhCScene3D* scene = GeneratorScene();
    if (scene == nullptr || scene->GetStaticBodies() == nullptr ||
        scene->GetMainMovableBodies() == nullptr) {
      return S_OK;
    }
    auto* body = dynamic_cast<VhC3DBody*>(FindInCollection(scene->GetStaticBodies(), objectId));
    if (body == nullptr) {
      body = dynamic_cast<VhC3DBody*>(FindInCollection(scene->GetMainMovableBodies(), objectId));
    }
    if (body == nullptr || body->GetNode() == nullptr) return S_OK;
    // The node's children in a group of their own: the node's own transform stays out.
    osg::ref_ptr<osg::Group> measured = new osg::Group;
    osg::Group* node = body->GetNode();
    for (unsigned i = 0; i < node->getNumChildren(); ++i) measured->addChild(node->getChild(i));
    // The visitor still applies transforms found inside the model, so the box is in the body's own
    // coordinates. Without any geometry the box stays in OSG's empty state, with the minimum above
    // the maximum.
    osg::ComputeBoundsVisitor bounds;
    measured->accept(bounds);
    // The children were shared with the body's node and not copied; removing them takes the
    // temporary group out of their parent lists again.
    measured->removeChildren(0, measured->getNumChildren());
    const osg::BoundingBox& box = bounds.getBoundingBox();
    // The centre is the middle of the box on each axis: a low of -1 and a high of 3 give 1.
    for (int axis = 0; axis < 3; ++axis) {
      const float low = static_cast<float>(box._min[axis]);
      const float high = static_cast<float>(box._max[axis]);
      minDim->Append(kt::com::Variant(low));
      maxDim->Append(kt::com::Variant(high));
      centerPos->Append(kt::com::Variant((low + high) / 2.0f));
    }
    return S_OK;
  });
}

// ---- Late binding ----

namespace {

using Impl = VHIVisualization_SceneGeneratorImpl;
using kt::com::DispatchArgs;
using kt::com::Variant;

std::string TextArg(const DispatchArgs& args, std::size_t i) {
  return kt::com::DispatchArgument(args, i, VT_BSTR).AsBstr();
}
std::int32_t IntArg(const DispatchArgs& args, std::size_t i) {
  return kt::com::DispatchArgument(args, i, VT_I4).AsI4();
}
float FloatArg(const DispatchArgs& args, std::size_t i) {
  return kt::com::DispatchArgument(args, i, VT_R4).AsR4();
}
// An array argument (anything else, and VT_EMPTY, gives an empty VT_R4 array: zeros).
SAFEARRAY ArrayArg(const DispatchArgs& args, std::size_t i) {
  // Raises an error instead of returning zeros: an argument that is absent is a bad call, while
  // one of another type is accepted as an empty array.
  if (i >= args.size()) kt::com::Raise(DISP_E_BADPARAMCOUNT, IDispatch::kIid, "");
  const SAFEARRAY* array = args[i].AsArray();
  // Returns a copy, so the members work on their own array and the caller's variant stays
  // unchanged.
  return array != nullptr ? *array : SAFEARRAY(VT_R4);
}

}  // namespace

// Built once, on first use, and then shared by all generator objects. Handlers turn the variant
// arguments into typed ones and call the public member, so late-bound and direct calls take the
// same path. Output parameters are not passed by late-bound callers but come back as the result.
const kt::com::DispatchTable<Impl>& Impl::DispatchMembers() {
  static const kt::com::DispatchTable<Impl> table = [] {
    using Handler = kt::com::DispatchTable<Impl>::MethodHandler;
    // The position in this list is what links a handler to its description: entry i serves method
    // i of SceneGeneratorTypeInfo. A new method needs an entry at the same place in both lists,
    // otherwise names call the wrong members or the index runs past the end.
    const std::vector<Handler> handlers = {
        // 1 GetCurrentScenename
        [](Impl& o, const DispatchArgs&, Variant* r) {
          BSTR name;
          HRESULT hr = o.GetCurrentScenename(&name);
          if (SUCCEEDED(hr)) *r = name;
          return hr;
        },
        // 2 CreateNewScene
        [](Impl& o, const DispatchArgs& a, Variant*) { return o.CreateNewScene(TextArg(a, 0)); },
        // 3 InsertObject
        [](Impl& o, const DispatchArgs& a, Variant* r) {
          BSTR id;
          HRESULT hr = o.InsertObject(FloatArg(a, 0), FloatArg(a, 1), FloatArg(a, 2), TextArg(a, 3),
                                      IntArg(a, 4), &id);
          if (SUCCEEDED(hr)) *r = id;
          return hr;
        },
        // 4 ReloadObject
        [](Impl& o, const DispatchArgs& a, Variant*) { return o.ReloadObject(TextArg(a, 0)); },
        // 5 DeleteObject
        [](Impl& o, const DispatchArgs& a, Variant*) { return o.DeleteObject(TextArg(a, 0)); },
        // 6 AddObjectToScene
        [](Impl& o, const DispatchArgs& a, Variant*) {
          // Named locals are needed because the member takes the arrays by address; they live
          // until the call returns.
          const SAFEARRAY position = ArrayArg(a, 2);
          const SAFEARRAY rotation = ArrayArg(a, 3);
          return o.AddObjectToScene(TextArg(a, 0), TextArg(a, 1), &position, &rotation,
                                    IntArg(a, 4));
        },
        // 7 CheckObjectCollision
        [](Impl& o, const DispatchArgs& a, Variant* r) {
          const SAFEARRAY position = ArrayArg(a, 0);
          const SAFEARRAY rotation = ArrayArg(a, 1);
          float z = 0.0f;
          std::int32_t result = 0;
          HRESULT hr = o.CheckObjectCollision(&position, &rotation, TextArg(a, 2), &z, &result);
          // Two outputs have to fit into one result, so they are returned as an array with the
          // height first and the collision answer second.
          if (SUCCEEDED(hr)) *r = SAFEARRAY::FromVariants({Variant(z), Variant(result)});
          return hr;
        },
        // 8 DeleteGeneratedObject
        [](Impl& o, const DispatchArgs& a, Variant*) {
          return o.DeleteGeneratedObject(TextArg(a, 0));
        },
        // 9 AddGeneratedObjectToScene
        [](Impl& o, const DispatchArgs& a, Variant*) {
          const SAFEARRAY position = ArrayArg(a, 2);
          const SAFEARRAY rotation = ArrayArg(a, 3);
          return o.AddGeneratedObjectToScene(TextArg(a, 0), TextArg(a, 1), &position, &rotation,
                                             IntArg(a, 4));
        },
        // 10 ReplaceGeometry
        [](Impl& o, const DispatchArgs& a, Variant*) {
          return o.ReplaceGeometry(TextArg(a, 0), TextArg(a, 1));
        },
        // 11 GetObjectIdByName
        [](Impl& o, const DispatchArgs& a, Variant* r) {
          BSTR id;
          HRESULT hr = o.GetObjectIdByName(TextArg(a, 0), &id);
          if (SUCCEEDED(hr)) *r = id;
          return hr;
        },
        // 12 GetGeneratedObjects
        [](Impl& o, const DispatchArgs&, Variant* r) {
          SAFEARRAY ids(VT_BSTR);
          HRESULT hr = o.GetGeneratedObjects(&ids);
          if (SUCCEEDED(hr)) *r = std::move(ids);
          return hr;
        },
        // 13 SetObjectParent
        [](Impl& o, const DispatchArgs& a, Variant*) {
          return o.SetObjectParent(TextArg(a, 0), TextArg(a, 1), IntArg(a, 2));
        },
        // 14 GetObjectsByType
        [](Impl& o, const DispatchArgs& a, Variant* r) {
          const std::int32_t movable = IntArg(a, 0);
          if (a.size() < 2) return DISP_E_BADPARAMCOUNT;
          const SAFEARRAY* given = a[1].AsArray();
          if (given == nullptr) {
            return Fail(E_INVALIDARG, "The array must be an array of texts.");
          }
          // Works on a copy, so the array in the caller's argument is not extended; the complete
          // list, old entries included, is the result.
          SAFEARRAY ids = *given;
          HRESULT hr = o.GetObjectsByType(movable, &ids);
          if (SUCCEEDED(hr)) *r = std::move(ids);
          return hr;
        },
        // 15 GetObjectDimension
        [](Impl& o, const DispatchArgs& a, Variant* r) {
          // The three arrays come back nested in one array in the order minimum, maximum, centre,
          // following the parameter order of the member.
          SAFEARRAY low;
          SAFEARRAY high;
          SAFEARRAY centre;
          HRESULT hr = o.GetObjectDimension(TextArg(a, 0), &low, &high, &centre);
          if (SUCCEEDED(hr)) {
            *r = SAFEARRAY::FromVariants(
                {Variant(std::move(low)), Variant(std::move(high)), Variant(std::move(centre))});
          }
          return hr;
        },
    };
    kt::com::DispatchTable<Impl> t;
    const std::vector<VhTGeneratorMethodInfo>& methods = SceneGeneratorTypeInfo();
    for (std::size_t i = 0; i < methods.size(); ++i) {
      // InsertObject, for example, has six parameters with one output, so five arguments are
      // required; GetObjectDimension has four with three outputs and requires one.
      const std::size_t inputs = methods[i].parameters.size() - methods[i].outCount;
      // Copied and then captured by value in the lambda, because the handler list is a local of
      // this initialiser and is gone once the table has been built.
      Handler handler = handlers[i];
      // GetObjectsByType's array is [in, out]: it counts as an argument too.
      const std::size_t required = methods[i].id == 14 ? 2 : inputs;
      t.Method(methods[i].name, methods[i].id,
               [handler, required](Impl& o, const DispatchArgs& a, Variant* r) -> HRESULT {
                 // Checks the count once for all methods, before any argument is converted, so a
                 // call with too few arguments never reaches the scene. Surplus arguments are
                 // ignored.
                 if (a.size() < required) return DISP_E_BADPARAMCOUNT;
                 return handler(o, a, r);
               });
    }
    return t;
  }();
  return table;
}
