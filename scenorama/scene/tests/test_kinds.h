// A body kind and scene kinds for the scene's tests: bodies show a given model below their
// group's node and adopt stored objects as the body kinds do; the bodies of a build show their
// model files through the asset manager (the demo assets, or an empty root for a file that
// cannot be read).
#pragma once

#include <osg/Geode>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <string>

#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/renderer.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "test_objects.h"

namespace scenorama::scene::testing {

// A box of the given size with a material of the given colour on its drawable.
inline osg::ref_ptr<osg::Geode> MakeBox(float size, const osg::Vec4f& colour) {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  // The box is a cube centred on the origin: a size of 1 reaches from -0.5 to 0.5 on each axis.
  auto* drawable = new osg::ShapeDrawable(new osg::Box(osg::Vec3(), size));
  auto* material = new osg::Material;
  material->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
  // The factor scales all four components, alpha included: (1, 1, 0, 1) gives an ambient of (0.5,
  // 0.5, 0, 0.5).
  material->setAmbient(osg::Material::FRONT_AND_BACK, colour * 0.5f);
  material->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4f(0.2f, 0.2f, 0.2f, 1.0f));
  material->setShininess(osg::Material::FRONT_AND_BACK, 10.0f);
  drawable->getOrCreateStateSet()->setAttribute(material);
  geode->addDrawable(drawable);
  return geode;
}

class SampleBody : public VhC3DBody {
 public:
  SampleBody(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
           const std::string& name, const std::string& path, VhESceneObjectType type,
           osg::Node* model)
      : VhC3DBody(document, parent, name, 1, std::string()) {
    // Held by a reference pointer because, without a parent node to take it, nothing else keeps
    // the transform alive until SetNode below.
    osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform;
    node->setName(name);
    node->setUserData(new VhCOsgUserData(static_cast<VhCKinetraAbstractNavigatorObject*>(this)));
    auto* parent_body = dynamic_cast<VhC3DBody*>(parent);
    // The cast gives null for a missing parent and for one that is not a body. In both cases, and
    // for a parent body without a node, the new node stays out of any parent node here and no
    // holder group is set.
    if (parent_body != nullptr && parent_body->GetNode() != nullptr) {
      parent_body->GetNode()->addChild(node.get());
      SetHolderGroup(parent_body->GetNode());
    }
    SetNode(node.get());
    if (model != nullptr) AttachModel(model);
    SetModelFilePath(path);
    // The lambda captures name and path by reference, so it may run only while this constructor
    // does.
    BindToModel(type, "", [&](IModelObject* object) {
      scenorama::access::SetAttributeValue(object, "name", kt::com::Variant(name));
      // Not every bound object need have a file_path attribute, so the path is written only where
      // one exists.
      if (scenorama::access::HasAttribute(object, "file_path")) {
        scenorama::access::SetAttributeValue(object, "file_path", kt::com::Variant(path));
      }
    });
  }

  // As the body kinds adopt a stored object: copy, dye attributes, rebind.
  void Adopt(IModelObject* stored) {
    // The constructor has already bound the body to a model object. The stored attributes are
    // copied first, and only then is the body rebound under the stored object's internal_id.
    CopyModelAttributes(stored);
    RebindModelObject(scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(stored, "internal_id").Get()));
    // Asks for ModelObject() again after the rebind instead of keeping a pointer from before it.
    EnsureModelAttribute(ModelObject(), "dye_enabled");
    EnsureModelAttribute(ModelObject(), "dye_color");
  }

  void OnAttributeChanged(const std::string& id, const std::string& name,
                          const VARIANT& value) override {
    kt::com::Variant number;
    // The conversion also accepts text such as "1". A value that cannot become an integer leaves
    // is_number false, so fixed_to_world and render_mode then fall through to the base class.
    const bool is_number = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4));
    if (name == "position") {
      // Stored positions place the test bodies (the body kinds build their own transforms).
      const osg::Vec3f position = VhCSafeArrayValue(value).GetFloat3();
      SetCenterTranslationX(position.x());
      SetCenterTranslationY(position.y());
      SetCenterTranslationZ(position.z());
    } else if (name == "fixed_to_world" && is_number) {
      // Exactly 1 fixes the body; any other number, 0 or 2 alike, passes false.
      SetFixedToWorld(number.AsI4() == 1);
    } else if (name == "render_mode" && is_number) {
      ApplyRenderMode(number.AsI4());
    } else {
      VhC3DBody::OnAttributeChanged(id, name, value);
    }
  }

  // The centre is a pure translation without rotation or scale: values 1, 2, 3 move the origin to
  // (1, 2, 3). Each call is counted, even when the values have not changed.
  void RebuildCenterMatrix() override {
    ++rebuilds;
    osg::Matrixd centre = osg::Matrixd::translate(GetCenterTranslationX(),
                                                  GetCenterTranslationY(),
                                                  GetCenterTranslationZ());
    SetCenterMatrix(centre);
    Apply();
  }
  bool ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) override {
    // Only S_OK counts as success, so S_FALSE fails too. When the dye fails, the visibility is not
    // read at all.
    return ReadLegacyDye(section, ini) == S_OK && ReadLegacyVisible(section, ini) == S_OK;
  }
  bool WriteLegacySection(VhCIniAccessObject* ini, const std::string& section) override {
    // Stops at the first failure as the reading does; when the visibility fails, the dye write has
    // already run.
    return WriteLegacyDye(section, ini) == S_OK && WriteLegacyVisible(section, ini) == S_OK;
  }

  int rebuilds = 0;
};

// Scene kinds with test bodies, a plain observer collection with "Free1" and "Free2", and test
// atmospherics.
class TestKinds : public VhCSceneKinds {
 public:
  VhCKinetraAbstractNavigatorObject* CreateObservers(VhCScene3D& scene) override {
    // With bind set to false the collection gets no model object, and its type argument goes
    // unused. The two observers below are bound, each using its name as its id.
    auto* observers = new TestObject(scene.GetDocument(), nullptr, "Observers", "observers",
                                     VhESceneObjectType::Observer, false);
    for (const char* id : {"Free1", "Free2"}) {
      new TestObject(scene.GetDocument(), observers, id, id, VhESceneObjectType::FreeObserver);
    }
    return observers;
  }
  // The group is ignored, so this object adds nothing to the scene graph here.
  VhCKinetraAbstractNavigatorObject* CreateAtmospherics(VhCScene3D& scene,
                                                        osg::Group*) override {
    return new TestObject(scene.GetDocument(), nullptr, "Atmospherics", "",
                          VhESceneObjectType::Atmospherics);
  }
  void UpdateObservers(VhCScene3D&) override { ++updates; }
  VhC3DBody* BuildMovableBody(VhCScene3D& scene, VhC3DBodies* group, const std::string& name,
                              const std::string& path, IModelObject* stored) override {
    auto* body =
        new SampleBody(scene.GetDocument(), group, name, path, VhESceneObjectType::MovableBody,
                       VhCOsgAssetManager::GetInstance()->GetModel(path, true));
    // Must follow the constructor, which has bound the body and written its name and path;
    // adopting then copies the stored attributes over these.
    body->Adopt(stored);
    return body;
  }
  // The parent may be any navigator object, but the body's node is attached only below a parent
  // that is a body with a node.
  VhC3DBody* BuildStaticBody(VhCScene3D& scene, VhCKinetraAbstractNavigatorObject* parent,
                             const std::string& name, const std::string& path,
                             IModelObject* stored) override {
    auto* body =
        new SampleBody(scene.GetDocument(), parent, name, path, VhESceneObjectType::StaticBody,
                       VhCOsgAssetManager::GetInstance()->GetModel(path, false));
    body->Adopt(stored);
    return body;
  }
  bool BuildObserver(VhCScene3D& scene, const std::string& name, IModelObject* stored) override {
    auto* observer = new TestObject(scene.GetDocument(), scene.GetObservers(), name, "",
                                    VhESceneObjectType::Observer);
    // The same order as in SampleBody::Adopt, copy before rebind, but without the dye attributes.
    observer->CopyModelAttributes(stored);
    observer->RebindModelObject(scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(stored, "internal_id").Get()));
    return true;
  }
  // The clone is never passed through Adopt: it keeps the model object bound in its constructor,
  // and the track is ignored.
  VhC3DBody* CloneMovableBody(VhCScene3D& scene, VhC3DBody* source, VhC3DBodies* group,
                              VhCTrack*) override {
    // A deep copy of the source's model, as track clones are made.
    osg::ref_ptr<osg::Node> model = VhCOsgAssetManager::CloneModel(source->GetModelChild());
    // A source without a model to copy still gives a visible clone, a yellow unit box.
    if (!model) model = MakeBox(1.0f, osg::Vec4f(1, 1, 0, 1));
    // The local reference keeps the copied model alive while the constructor attaches it.
    return new SampleBody(scene.GetDocument(), group, source->GetName(), source->GetModelFilePath(),
                          VhESceneObjectType::MovableBody, model.get());
  }
  // Records only the pane and reports success; the stored view itself is not applied.
  bool ApplyStoredView(VhCScene3D&, std::int32_t pane, IModelObject*, bool) override {
    views.push_back(pane);
    return true;
  }
  void AssignLegacyViewTracks(VhCScene3D&) override { calls.push_back("assign view tracks"); }

  int updates = 0;
  // Panes in the order of the calls, repeated ones included.
  std::vector<std::int32_t> views;
  // The scene's calls that order the work of other parts, in turn.
  std::vector<std::string> calls;
};

}  // namespace scenorama::scene::testing
