// Replacing the model of one scene object by a model file (the application's
// LoadObjectModelFile, used by the scene editor, the scene generator and the automation
// objects' GeometryFile).
#include <osg/MatrixTransform>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/static_body.h"

namespace {

constexpr const char* kLogCategory = "scene";

// The static body takes the model-dependent attributes of the model's attribute block: an
// attribute the body lacks is added with the block's text and type, an existing one takes the
// block's value.
void CopyModelAttributes(IAttributeModel* model, const std::string& block, IModelObject* target) {
  if (block.empty()) return;
  scenorama::access::ModelObjectPtr source = scenorama::access::CreateObject(model, block);
  if (!source) kt::com::Raise(E_POINTER, IAttributeModel::kIid, "No object was created.");
  for (const std::string& name : VhCOsgAssetManager::GetModelAttributeNames()) {
    scenorama::access::ModelAttributePtr from = scenorama::access::GetAttribute(source.Get(), name);
    if (!from) continue;
    if (scenorama::access::ModelAttributePtr to = scenorama::access::GetAttribute(target, name)) {
      scenorama::access::SetValue(to.Get(), scenorama::access::GetValue(from.Get()));
    } else {
      scenorama::access::AddAttribute(target, name, scenorama::access::GetValueText(from.Get()),
                                      scenorama::access::GetTypeName(from.Get()));
    }
  }
}

}  // namespace

VhC3DBody* VhCScene3D::FindBodyForModelFile(const std::string& object_id) const {
  if (object_id.empty()) return nullptr;
  if (auto* statics = dynamic_cast<VhCStaticBodies*>(GetStaticBodies())) {
    if (VhC3DBody* body = statics->FindBodyById(object_id)) return body;
  }
  if (VhCMovableBodies* movables = GetMainMovableBodies()) {
    if (VhC3DBody* body = movables->FindBodyById(object_id)) return body;
  }
  if (scenorama::scene::SceneTrackManager* tracks = scenorama::scene::GetSceneTrackManager()) {
    for (VhCTrack* track : tracks->GetTracks()) {
      if (VhC3DBody* clone = tracks->FindCloneBody(track, object_id)) return clone;
    }
  }
  return nullptr;
}

bool VhCScene3D::LoadObjectModelFile(const std::string& object_id,
                                     const std::string& model_file) {
  VhC3DBody* body = FindBodyForModelFile(object_id);
  if (body == nullptr) return false;
  const bool is_static = dynamic_cast<VhC3DStaticBody*>(body) != nullptr;

  // The model first: a file that gives no model leaves the object as it was (its model, its
  // path and its attributes), rather than replacing the model by nothing.
  const std::string path = scenorama::scene::ResolveStoredModelPath(model_file);
  if (path.empty()) return false;
  VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance();
  osg::ref_ptr<osg::Group> model = assets->GetModel(path, !is_static);
  if (!model.valid() || model->getNumChildren() == 0) {
    scenorama::scene::FileReadReport::ModelNotRead(path);
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the model of \"" + body->GetName() + "\" stays: " + model_file + " gives no model");
    return false;
  }
  // What the model attributes need is checked before anything changes.
  kt::com::ComPtr<IModelObject> object = body->GetModelObject();
  if (!object) {
    kt::com::Raise(E_POINTER, IAttributeModel::kIid, "The object has no data-model object.");
  }
  kt::com::ComPtr<IAttributeModel> attribute_model;
  if (is_static) attribute_model = scenorama::scene::RequireSceneAttributeModel();

  osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
  transform->setName(body->GetName());
  transform->setDataVariance(osg::Object::DYNAMIC);
  transform->addChild(model.get());

  body->SetModelFilePath(path);
  body->ReplaceModel(transform.get());
  body->RebuildCenterMatrix();
  body->SetModified();

  scenorama::access::SetAttributeValue(
      object.Get(), "file_path", kt::com::Variant(scenorama::scene::EncodeStoredModelPath(path)));
  if (is_static) {
    CopyModelAttributes(attribute_model.Get(), assets->GetModelAttributes(path), object.Get());
  }
  body->SetupRoadAndBumpShaders();
  return true;
}
