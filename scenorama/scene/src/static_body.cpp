/*
 * Builds and keeps the static bodies of a scene: a model below a transform node, a data-model
 * object with the body's attributes, and a navigator item. Build sets these up in a fixed order,
 * and later attribute changes arrive in OnAttributeChanged, which moves them into the body's
 * fields and nodes. The attributes use scene coordinates with Z up while the fields use the model
 * frame with Y up, so each crossing exchanges axes. A grouped model also gets part bodies, driven
 * by the parent's attributes. The collection at the end turns the model frame into the scene and
 * removes its bodies.
 */
#include "scenorama/scene/static_body.h"

#include <algorithm>
#include <cmath>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/ProxyNode>
#include <osg/Stencil>
#include <osgDB/FileNameUtils>

#include <vector>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ui.h"
#include "variant_values.h"

using scenorama::scene::CheckedFloat;
using scenorama::scene::CheckedVec3;
using scenorama::scene::VhEValueRange;
using scenorama::scene::detail::FloatOf;
using scenorama::scene::detail::IntOf;
using scenorama::scene::detail::Numbers;

namespace {

constexpr const char* kLogCategory = "scene";
constexpr float kBodySinglePi = 3.1415927f;

// The proxy nodes (the Inline parts of a grouped model) below a node.
class ProxyFinder : public osg::NodeVisitor {
 public:
  // All children are visited, so proxies below a switched-off branch are found too.
  ProxyFinder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::ProxyNode& node) override {
    proxies.push_back(&node);
    // Goes on below the proxy; without it a proxy nested in another would be missed.
    traverse(node);
  }
  // Plain pointers in traversal order, valid only as long as the visited graph keeps the nodes.
  std::vector<osg::ProxyNode*> proxies;
};

kt::com::Variant Float3(float x, float y, float z) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats({x, y, z}));
}

// The model of a path from the asset manager (flag 0: the body places it), and its attribute
// block; an empty group when the asset manager is not available.
osg::ref_ptr<osg::Group> LoadModel(const std::string& path, std::string& attributes) {
  // An empty path is no error: the body gets an empty group. The result is never null, so callers
  // need no check.
  if (path.empty()) return new osg::Group;
  try {
    VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance();
    osg::ref_ptr<osg::Group> model = assets->GetModel(path, false);
    attributes = assets->GetModelAttributes(path);
    scenorama::scene::FileReadReport::ModelNotRead(path);
    return model.valid() ? model : osg::ref_ptr<osg::Group>(new osg::Group);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the model " + path + " cannot be loaded: " + error.what());
    return new osg::Group;
  }
}

// The attributes of a static body that the body reads and writes; a model file's attribute
// block need not carry them all.
struct SchemaRow {
  const char* name;
  const char* type;
  // The starting value in text form. A scale here is a factor, 1 1 1, while the body's own fields
  // hold percent, 100 for the same size.
  const char* text;
};
constexpr SchemaRow kStaticAttributes[] = {
    {"object_type", "int", "6"},           {"name", "string", ""},
    {"file_path", "string", ""},           {"position", "floatTupel3", "0 0 0"},
    {"rotation", "floatTupel3", "0 0 0"},  {"scale", "floatTupel3", "1 1 1"},
    {"scale_orient", "floatTupel3", "0 0 0"}, {"parent_object_id", "string", ""},
    {"visible", "int", "1"},               {"transparency", "float", "0"},
    {"render_mode", "int", "1"},           {"selectable", "int", "1"},
    {"fixed_to_world", "int", "0"},        {"center", "floatTupel3", "0.0 0.0 0.0"},
};

}  // namespace

// ---- Rotations ----------------------------------------------------------------------------------

osg::Quat BodyRotationFromDegrees(float x, float y, float z) {
  // OSG applies the left factor of a quaternion product first, so a point turns about Z, then Y,
  // then X. Changing the order changes every stored rotation with more than one angle, and
  // BodyDegreesFromRotation has to match it.
  const float d = kBodySinglePi / 180.0f;
  return osg::Quat(z * d, osg::Z_AXIS) * osg::Quat(y * d, osg::Y_AXIS) *
         osg::Quat(x * d, osg::X_AXIS);
}

// The inverse of turning by Z, Y, X is turning by -X, -Y, -Z in that order, which is what
// QuatToEulerDegrees can take apart; the outer minus gives the body's angles back. For a turn of
// 30 degrees about X alone the inverse reads -30 and the result is 30.
osg::Vec3f BodyDegreesFromRotation(const osg::Quat& q) {
  // QuatToEulerDegrees takes X first, then Y, then Z apart; the inverse rotation applies the
  // body's three rotations in that order with negated angles.
  return -QuatToEulerDegrees(q.inverse());
}

// ---- VhCOsgGeodeCollector ----------------------------------------------------------------------

void VhCOsgGeodeCollector::apply(osg::Geode& geode) {
  // Kept as plain pointers in traversal order: the caller must keep the graph alive while it uses
  // the list.
  m_geodes.push_back(&geode);
  traverse(geode);
}

// ---- VhC3DStaticBody ------------------------------------------------------------------------------

VhC3DStaticBody::VhC3DStaticBody(VhCScenoramaDocument* document,
                                 VhCKinetraAbstractNavigatorObject* parent,
                                 const std::string& name, const std::string& model_path,
                                 const osg::Matrixd& initial, std::uint8_t object_flag,
                                 const std::string& internal_id)
    : VhC3DBody(document, parent, name, object_flag, internal_id),
      m_item(scenorama::scene::MakeNavigatorItem(this)) {
  // When a constructor throws, C++ runs the destructors of the base and the members but not this
  // class's own, so what Build has done to the scene graph must be undone here before the
  // exception goes on.
  try {
    Build(name, model_path, initial);
  } catch (...) {
    // A body the scene refuses (its model's attribute block holds a value the data model does
    // not take) is not made: nothing of it stays in the scene graph, and the base leaves its
    // parent's list.
    LeaveSceneGraph();
    if (m_parentNode.valid() && m_outerTransform.valid()) {
      m_parentNode->removeChild(m_outerTransform.get());
    }
    throw;
  }
}

// The steps depend on one another: the transform must exist before the model is attached and
// before it can hang below the parent, and the data-model object must be bound before its
// attributes can tell whether the model is grouped or a road.
void VhC3DStaticBody::Build(const std::string& name, const std::string& model_path,
                            const osg::Matrixd& initial) {
  VhCKinetraAbstractNavigatorObject* parent = GetParent();
  // 1. Tree item and model path.
  m_item->SetMenuIndex(5);
  m_item->InsertAndBind();
  SetModelFilePath(model_path);
  // 2. The parent's node.
  if (auto* parent_body = dynamic_cast<VhC3DBody*>(parent)) m_parentNode = parent_body->GetNode();
  // 3. The model and its attribute block.
  std::string attribute_block;
  // The block stays empty when the path is empty or the load fails; the schema rows then supply
  // the attributes.
  m_modelNode = LoadModel(model_path, attribute_block);
  // 4. The outer transform: the body node, carrying the body matrix.
  m_outerTransform = new osg::MatrixTransform(initial);
  m_outerTransform->setName(name + "_Transform");
  // Leads from the node back to its body. The cast to the navigator base matters: the destructor
  // compares the owner as that same type.
  m_outerTransform->setUserData(
      new VhCOsgUserData(static_cast<VhCKinetraAbstractNavigatorObject*>(this)));
  SetNode(m_outerTransform.get());
  AttachModel(m_modelNode.get());
  // A parent that is no body, or has no node, leaves the transform unattached here; whoever makes
  // the body then has to place the node.
  if (m_parentNode.valid()) {
    m_parentNode->addChild(m_outerTransform.get());
    SetHolderGroup(m_parentNode.get());
  }
  // 5-7. The data-model object with its attributes, the change sink and the registration.
  BindToModel(VhESceneObjectType::StaticBody, attribute_block,
              [&](IModelObject* object) { InitialiseAttributes(object, initial); });
  // Without a data-model object there is nothing to read, so neither parts nor shaders are set up.
  if (IModelObject* object = ModelObject()) {
    if (auto grouped = scenorama::access::GetAttribute(object, "is_grouped")) {
      // Any value that is not zero means grouped, so both 1 and -1 do.
      SetGrouped(static_cast<std::int16_t>(IntOf(scenorama::access::GetValue(grouped.Get()))) != 0);
      if (IsGrouped()) BuildGroupParts();
    }
    SetupRoadAndBumpShaders();
  }
}

// Creates the missing attributes first, since the values written after it need them to exist. It
// then takes the initial matrix apart and stores the placement twice: in the body's fields and in
// the attributes.
void VhC3DStaticBody::InitialiseAttributes(IModelObject* object, const osg::Matrixd& initial) {
  for (const SchemaRow& row : kStaticAttributes) {
    EnsureModelAttribute(object, row.name, row.type, row.text);
  }
  // The placement of the initial matrix, in the model frame for the body's own values and in
  // scene coordinates (axis exchange) for the attributes, so that a rebuild from either keeps
  // the body where the matrix put it.
  osg::Vec3d t;
  osg::Quat r;
  osg::Vec3d s;
  osg::Quat so;
  // Gives translation, rotation, scale factors and scale orientation. The orientation is a
  // rotation of its own and goes through the same conversion to degrees.
  initial.decompose(t, r, s, so);
  const osg::Vec3f e = BodyDegreesFromRotation(r);
  const osg::Vec3f eso = BodyDegreesFromRotation(so);
  // The fields hold percent: a factor of 1.5 is stored as 150.
  SetTransformFields(osg::Vec3f(t), e, osg::Vec3f(s) * 100.0f, eso);
  scenorama::access::SetAttributeValue(object, "object_type", kt::com::Variant::Int(6));
  scenorama::access::SetAttributeValue(object, "name", kt::com::Variant(GetName()));
  scenorama::access::SetAttributeValue(
      object, "file_path",
      kt::com::Variant(scenorama::scene::EncodeStoredModelPath(GetModelFilePath())));
  // Axis exchange from the model frame: a translation (1, 2, 3) becomes the attribute (1, -3, 2).
  // OnAttributeChanged turns it back with x = 1, y = 2 and z = -(-3) = 3.
  scenorama::access::SetAttributeValue(
      object, "position",
      Float3(static_cast<float>(t.x()), static_cast<float>(-t.z()), static_cast<float>(t.y())));
  // Scale factors swap Y and Z without a sign, since a size has no direction: (1, 2, 3) becomes
  // (1, 3, 2).
  scenorama::access::SetAttributeValue(
      object, "scale",
      Float3(static_cast<float>(s.x()), static_cast<float>(s.z()), static_cast<float>(s.y())));
  // Angles follow the same exchange as positions, with the sign on the second component.
  scenorama::access::SetAttributeValue(object, "rotation", Float3(e.x(), -e.z(), e.y()));
  scenorama::access::SetAttributeValue(object, "scale_orient", Float3(eso.x(), -eso.z(), eso.y()));
  // The body it hangs below, static or movable (a collection is no parent body): the scene
  // build finds it again by this id.
  if (auto* parent_body = dynamic_cast<VhC3DBody*>(GetParent());
      parent_body != nullptr && dynamic_cast<VhC3DBodies*>(parent_body) == nullptr) {
    scenorama::access::SetAttributeValue(object, "parent_object_id",
                                         kt::com::Variant(parent_body->GetId()));
  }
  // These two are not in the table, and EnsureDyeAttributes repeats them for an object that is
  // bound again later.
  EnsureModelAttribute(object, "dye_enabled", kAttrTypeInt, "0");
  EnsureModelAttribute(object, "dye_color", kAttrTypeIntTupel3, "0 0 0");
}

// The nodes are reference-counted and may outlive the body, so the destructor cuts the way back to
// it before it drops its own references.
VhC3DStaticBody::~VhC3DStaticBody() {
  // The body dialog edits this body: it goes first.
  m_item->CloseProperties();
  if (m_outerTransform.valid()) {
    // Only an entry that still names this body is cleared; after a model swap the node may carry
    // another owner's data.
    if (auto* data = dynamic_cast<VhCOsgUserData*>(m_outerTransform->getUserData());
        data != nullptr && data->GetOwner() == static_cast<VhCKinetraAbstractNavigatorObject*>(this)) {
      data->SetOwner(nullptr);
    }
  }
  m_outerTransform = nullptr;
  m_modelNode = nullptr;
  m_parentNode = nullptr;
}

// Fills the fields only and leaves the nodes as they are. The scale is in percent and the angles
// in degrees, all in the model frame.
void VhC3DStaticBody::SetTransformFields(const osg::Vec3f& position, const osg::Vec3f& rotation,
                                         const osg::Vec3f& scale_percent,
                                         const osg::Vec3f& scale_orientation) {
  StorePosition(position);
  StoreCenterRotation(rotation);
  StoreScale(scale_percent);
  StoreScaleOrientation(scale_orientation);
}

// Composes the body matrix from the stored fields. The scale fields are percent, so 100 gives the
// factor 1.
void VhC3DStaticBody::RebuildCenterMatrix() {
  const osg::Matrixd s = osg::Matrixd::scale(GetScaleX() / 100.0, GetScaleY() / 100.0,
                                             GetScaleZ() / 100.0);
  const osg::Matrixd so = osg::Matrixd::rotate(BodyRotationFromDegrees(
      GetScaleOrientationX(), GetScaleOrientationY(), GetScaleOrientationZ()));
  const osg::Matrixd r = osg::Matrixd::rotate(
      BodyRotationFromDegrees(GetCenterRotationX(), GetCenterRotationY(), GetCenterRotationZ()));
  const osg::Vec3d centre(GetCenterTranslationX(), GetCenterTranslationY(),
                          GetCenterTranslationZ());
  const osg::Matrixd c = osg::Matrixd::translate(centre);
  const osg::Matrixd c_inverse = osg::Matrixd::translate(-centre);
  const osg::Matrixd t = osg::Matrixd::translate(GetPositionX(), GetPositionY(), GetPositionZ());
  // OSG multiplies row vectors, so the factors act from left to right: centre to the origin, scale
  // along the orientation's axes, rotate, centre back, then translate. With the centre (1, 0, 0),
  // a scale of 200 percent and nothing else, the point (2, 0, 0) goes to (1, 0, 0), (2, 0, 0) and
  // then (3, 0, 0), while the centre itself stays put.
  const osg::Matrixd m = c_inverse * osg::Matrixd::inverse(so) * s * so * r * c * t;
  SetCenterMatrix(m);
  SetMatrix(m);
}

void VhC3DStaticBody::GetOuterMatrix(osg::Matrixd& matrix) const {
  // A body without a transform reports the identity, and SetOuterMatrix then does nothing.
  matrix = m_outerTransform.valid() ? m_outerTransform->getMatrix() : osg::Matrixd::identity();
}

void VhC3DStaticBody::SetOuterMatrix(const osg::Matrixd& matrix) {
  if (m_outerTransform.valid()) m_outerTransform->setMatrix(matrix);
}

void VhC3DStaticBody::ReplaceModel(osg::Group* new_node) {
  // Without a new node, a present node and a holder group nothing is swapped, and the members keep
  // the nodes they have.
  if (new_node == nullptr || GetNode() == nullptr || GetHolderGroup() == nullptr) return;
  VhC3DBody::ReplaceModel(new_node);
  // The outer transform and the model node follow the swap: placement writes and the shader
  // set-up reach the nodes that are shown.
  m_outerTransform = dynamic_cast<osg::MatrixTransform*>(new_node);
  // A replacement that is no matrix transform leaves the member null; placement writes through
  // SetOuterMatrix are then dropped.
  if (m_outerTransform.valid()) m_outerTransform->setName(GetName() + "_Transform");
  // The model is taken to be the first child of the new node, and a node without children means no
  // model.
  m_modelNode = new_node->getNumChildren() > 0 ? new_node->getChild(0) : nullptr;
}

void VhC3DStaticBody::EnsureDyeAttributes(const std::string& object_id) {
  // Binding comes first: ModelObject must be the one of the given id before the attributes are
  // added.
  RebindModelObject(object_id);
  if (IModelObject* object = ModelObject()) {
    EnsureModelAttribute(object, "dye_enabled", kAttrTypeInt, "0");
    EnsureModelAttribute(object, "dye_color", kAttrTypeIntTupel3, "0 0 0");
  }
}

// Answers in the form of the attribute, so that a refused write can be replaced by it. The second
// component is 0 - z and not -z: for z = 0 the latter would give a negative zero. A name that
// matches none of the cases falls through to the dye colour.
kt::com::Variant VhC3DStaticBody::HeldValue(const std::string& name) const {
  // The attribute rule's inverse: (x, y, z) of the scene is (x, -z, y) of the attribute.
  const auto stored = [](float x, float y, float z) { return Float3(x, 0.0f - z, y); };
  if (name == "position") return stored(GetPositionX(), GetPositionY(), GetPositionZ());
  if (name == "center") {
    return stored(GetCenterTranslationX(), GetCenterTranslationY(), GetCenterTranslationZ());
  }
  if (name == "rotation") {
    return stored(GetCenterRotationX(), GetCenterRotationY(), GetCenterRotationZ());
  }
  if (name == "scale_orient") {
    return stored(GetScaleOrientationX(), GetScaleOrientationY(), GetScaleOrientationZ());
  }
  // Percent back to factors, with Y and Z swapped as in the attribute: fields 100, 200, 300 give
  // 1, 3, 2.
  if (name == "scale") {
    return Float3(GetScaleX() / 100.0f, GetScaleZ() / 100.0f, GetScaleY() / 100.0f);
  }
  if (name == "transparency") return kt::com::Variant(GetTransparency());
  const VhTDyeSettings& dye = GetDyeSettings();
  // Clamps first, then rounds to the nearest whole number, so 0.5 gives 127.5 and thus 128, and
  // 1.2 gives 255.
  const auto byte = [](float component) {
    return static_cast<std::int32_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
  };
  return kt::com::Variant(
      kt::com::SafeArray::FromInt32s({byte(dye.red), byte(dye.green), byte(dye.blue)}));
}

// Routes one changed attribute to the matching setter. Vectors are checked for their range first:
// an accepted one is brought into the model frame, a refused one is overwritten with the value the
// body still holds, so that data model and body agree. Unknown names go to the parts and then to
// the base class.
void VhC3DStaticBody::OnAttributeChanged(const std::string& object_id, const std::string& name,
                                         const VARIANT& value) {
  const VhTDyeSettings& dye = GetDyeSettings();
  // A value that is not taken (told by the checks) is replaced by the one the body keeps.
  const auto refused = [&] { KeepOwnValue(name, HeldValue(name)); };
  // Stands before all branches, so the integer attributes read through IntOf below have passed
  // this test.
  if (RefusedBodyInt(name, value)) return;
  if (name == "selectable") {
    SetSelectable(IntOf(value) > 0);
    SetModified();
  } else if (name == "fixed_to_world") {
    SetFixedToWorld(IntOf(value) > 0);
    SetModified();
  } else if (name == "visible") {
    SetVisible(IntOf(value) > 0);
    SetModified();
  } else if (name == "transparency") {
    // The body's own transparency is applied only in the mixed global render mode, or when there
    // is no scene. In other modes a valid value is not taken over here, yet a bad one is still put
    // back.
    VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
    const auto v = CheckedFloat(value, VhEValueRange::kFraction, GetName(), name);
    if (!v) refused();
    if (v && (scene == nullptr || scene->GetGlobalRenderMode() == VhERenderMode_Mixed)) {
      SetTransparency(*v);
      // A dyed body gets its colour again before the transparency is applied; the other dye
      // branches keep the same order.
      if (IsDyeEnabled()) SetDyeColor(dye.red, dye.green, dye.blue);
      ApplyTransparency(GetRenderMode());
    }
  } else if (name == "position") {
    if (const auto v = CheckedVec3(value, VhEValueRange::kDistance, GetName(), name)) {
      // The attribute (1, -3, 2) gives x = 1, y = 2 and z = 3, the reverse of what
      // InitialiseAttributes writes.
      SetPositionX(v->x());
      SetPositionY(v->z());
      SetPositionZ(-v->y());
    } else {
      refused();
    }
  } else if (name == "center") {
    if (const auto v = CheckedVec3(value, VhEValueRange::kDistance, GetName(), name)) {
      SetCenterTranslationX(v->x());
      SetCenterTranslationY(v->z());
      SetCenterTranslationZ(-v->y());
    } else {
      refused();
    }
  } else if (name == "rotation") {
    if (const auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name)) {
      SetCenterRotationX(v->x());
      SetCenterRotationY(v->z());
      SetCenterRotationZ(-v->y());
    } else {
      refused();
    }
  } else if (name == "scale") {
    if (const auto v = CheckedVec3(value, VhEValueRange::kScaleFactor, GetName(), name)) {
      // Factor to percent with Y and Z swapped and no sign: the attribute (1, 3, 2) gives 100,
      // 200, 300.
      SetScaleX(100.0f * v->x());
      SetScaleY(100.0f * v->z());
      SetScaleZ(100.0f * v->y());
    } else {
      refused();
    }
  } else if (name == "scale_orient") {
    // Takes effect at the next rebuild.
    if (const auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name)) {
      StoreScaleOrientation(osg::Vec3f(v->x(), v->z(), -v->y()));
    } else {
      refused();
    }
  } else if (name == "render_mode") {
    // The mode is set first, because the dye and the transparency that follow are applied for the
    // mode then in force.
    SetRenderMode(IntOf(value));
    if (IsDyeEnabled()) {
      SetDyeColor(dye.red, dye.green, dye.blue);
      ApplyTransparency(GetRenderMode());
    }
  } else if (name == "dye_enabled") {
    // Works on a copy, so the colour is kept while only the switch changes. That way turning the
    // dye off and on again brings back the same colour.
    VhTDyeSettings changed = dye;
    changed.enabled = IntOf(value) > 0 ? 1.0f : 0.0f;
    SetDyeSettings(changed);
    // The render mode is applied first; then the dye colours the materials or the original ones
    // return, and the transparency comes last.
    ApplyRenderMode(GetRenderMode());
    if (IsDyeEnabled()) {
      SetDyeColor(changed.red, changed.green, changed.blue);
    } else {
      RestoreMaterials();
    }
    ApplyTransparency(GetRenderMode());
    SetModified();
  } else if (name == "dye_color") {
    const auto v = CheckedVec3(value, VhEValueRange::kColour, GetName(), name);
    if (!v) {
      refused();
      return;
    }
    // Attribute colours run from 0 to 255 and the settings from 0 to 1: 51 becomes 0.2. The colour
    // is stored even while the dye is off and shows once it is enabled.
    VhTDyeSettings changed = dye;
    changed.red = v->x() / 255.0f;
    changed.green = v->y() / 255.0f;
    changed.blue = v->z() / 255.0f;
    SetDyeSettings(changed);
    if (IsDyeEnabled()) {
      SetDyeColor(changed.red, changed.green, changed.blue);
      ApplyTransparency(GetRenderMode());
    }
    SetModified();
  } else {
    // The parts get their look first, but the base class hears of the attribute in either case.
    if (IsGrouped()) ApplyPartAttribute(name, value);
    VhC3DBody::OnAttributeChanged(object_id, name, value);
  }
}

// A grouped body's attribute names carry the id of the part they concern, such as the id followed
// by "_position". This finds the part, checks the value and stores it in the part's fields. False
// means that no part took it.
bool VhC3DStaticBody::ApplyPartAttribute(const std::string& name, const VARIANT& value) {
  const std::string* id = nullptr;
  for (const std::string& part_id : m_partIds) {
    // An empty id would be found in every name, so it is skipped. The first id in the list that
    // occurs in the name wins.
    if (!part_id.empty() && name.find(part_id) != std::string::npos) {
      id = &part_id;
      break;
    }
  }
  if (id == nullptr) return false;
  // An id may be listed without a part having been built for it; the search then finds nothing and
  // the call ends here.
  auto* part = dynamic_cast<VhC3DStaticBody*>(FindObjectById(*id));
  if (part == nullptr) return false;
  // A name is text and must bypass the check for three numbers. The exclusions follow the order of
  // the branches below, where position, rotation and scale orientation are tested before the name.
  const bool is_name = name.find("_name") != std::string::npos &&
                       name.find("_position") == std::string::npos &&
                       name.find("_rotation") == std::string::npos &&
                       name.find("_scale_orient") == std::string::npos;
  std::optional<osg::Vec3f> checked;
  if (!is_name) {
    const VhEValueRange range = name.find("_position") != std::string::npos
                                    ? VhEValueRange::kDistance
                                : name.find("_rotation") != std::string::npos ||
                                        name.find("_scale_orient") != std::string::npos
                                    ? VhEValueRange::kAngle
                                    : VhEValueRange::kScaleFactor;
    checked = CheckedVec3(value, range, GetName(), name);
    if (!checked) return false;
  }
  const osg::Vec3f v = checked.value_or(osg::Vec3f());
  // The usual exchange into the model frame, used by all but the scale, which has no sign and is
  // in percent.
  const osg::Vec3f exchanged(v.x(), v.z(), -v.y());
  if (name.find("_position") != std::string::npos) {
    part->StorePosition(exchanged);
  } else if (name.find("_rotation") != std::string::npos) {
    // "_scale_orient" must be tested before "_scale", because the shorter text is contained in the
    // longer one and would catch it.
    part->StoreCenterRotation(exchanged);
  } else if (name.find("_scale_orient") != std::string::npos) {
    part->StoreScaleOrientation(exchanged);
  } else if (name.find("_name") != std::string::npos) {
    part->SetName(value.ToString());
    scenorama::scene::SetNavigatorItemText(part->GetNavigatorItem(), part->GetName());
  } else if (name.find("_scale") != std::string::npos) {
    part->StoreScale(osg::Vec3f(100.0f * v.x(), 100.0f * v.z(), 100.0f * v.y()));
  }
  // The Store calls only fill fields; this makes the new placement show.
  part->RebuildCenterMatrix();
  return true;
}

// Makes a child body for each listed part of a grouped model. The ids come from the "child_ids"
// attribute and the files from the proxy node, joined by the name of the proxy's child, and the
// placement comes from the group's attributes that begin with the id.
void VhC3DStaticBody::BuildGroupParts() {
  ProxyFinder finder;
  if (GetNode() != nullptr) GetNode()->accept(finder);
  if (finder.proxies.empty()) return;
  // Only the first proxy found supplies the parts. The reference keeps it alive while bodies are
  // being built.
  osg::ref_ptr<osg::ProxyNode> proxy = finder.proxies.front();
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  try {
    const std::int32_t count = IntOf(scenorama::access::GetAttributeValue(object, "child_count"));
    // The count only decides whether there are parts at all; the loop below runs over the ids.
    if (count <= 0) return;
    std::vector<std::string> ids;
    const kt::com::Variant id_value = scenorama::access::GetAttributeValue(object, "child_ids");
    if (const kt::com::SafeArray* array = id_value.AsArray()) array->ToStrings(&ids);
    // Kept for ApplyPartAttribute, which recognises a part's attributes by these ids.
    m_partIds = ids;
    // A triple out of its range counts as absent (0 0 0, the scale 1 1 1) and is reported.
    const auto triple = [this, object](const std::string& name, VhEValueRange range) {
      const kt::com::Variant value = scenorama::access::GetAttributeValue(object, name);
      if (CheckedVec3(value, range, GetName(), name)) return Numbers(value, 3);
      return range == VhEValueRange::kScaleFactor ? std::vector<double>{1.0, 1.0, 1.0}
                                                  : std::vector<double>{0.0, 0.0, 0.0};
    };
    for (const std::string& id : ids) {
      for (unsigned int j = 0; j < proxy->getNumChildren(); ++j) {
        // The child's position j also selects its file name, so the two lists have to be read with
        // the same index.
        if (proxy->getChild(j) == nullptr || proxy->getChild(j)->getName() != id) continue;
        const std::string file = proxy->getFileName(j);
        const std::string display =
            scenorama::access::GetAttributeValue(object, id + "_name").ToString();
        // Starts at the identity, as the real placement is read from the group's attributes
        // afterwards.
        auto* part = new VhC3DStaticBody(GetDocument(), this, display, file,
                                         osg::Matrixd::identity(), 1, id);
        // Detached from its own data-model object: a part's later changes arrive through the
        // group's attributes and ApplyPartAttribute.
        part->DetachModelObject();
        part->SetGroupPart(true);
        const auto p = triple(id + "_position", VhEValueRange::kDistance);
        // Same exchange as for a whole body: the attribute (1, -3, 2) gives (1, 2, 3).
        part->StorePosition(osg::Vec3f(static_cast<float>(p[0]), static_cast<float>(p[2]),
                                       static_cast<float>(-p[1])));
        const auto r = triple(id + "_rotation", VhEValueRange::kAngle);
        part->StoreCenterRotation(osg::Vec3f(static_cast<float>(r[0]), static_cast<float>(r[2]),
                                             static_cast<float>(-r[1])));
        const auto s = triple(id + "_scale", VhEValueRange::kScaleFactor);
        // A factor of 0.5 is stored as 50 percent, with the second and third components swapped.
        part->StoreScale(osg::Vec3f(static_cast<float>(100.0 * s[0]),
                                    static_cast<float>(100.0 * s[2]),
                                    static_cast<float>(100.0 * s[1])));
        // Needed once all fields are in, since the Store calls do not touch the matrix.
        part->RebuildCenterMatrix();
      }
    }
  } catch (const kt::com::ComError& error) {
    // The group is built with the parts made so far.
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "the parts of \"" + GetName() + "\" cannot be read: " + error.what());
  }
}

// Dresses a road model with its shader programs and draw states. A body counts as a road only when
// it has all three texture attributes tested first; other bodies leave without a change.
void VhC3DStaticBody::SetupRoadAndBumpShaders() {
  IModelObject* object = ModelObject();
  if (object == nullptr || GetNode() == nullptr) return;
  for (const char* name : {"basetexture", "decalMap", "batterTexture"}) {
    if (!scenorama::access::HasAttribute(object, name)) return;
  }
  VhCOsgAssetManager* assets = nullptr;
  try {
    assets = VhCOsgAssetManager::GetInstance();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            "no road shaders for \"" + GetName() + "\": " + error.what());
    return;
  }
  // 1-2. The street program on the body node, its secondary colour at location 4.
  const std::string folder = assets->GetShaderDirectory();
  osg::Group* node = GetNode();
  // The program has to be assigned under this name before declarations and uniforms can refer to
  // it.
  assets->AssignShaderToNode(node, "streetShader", folder + "VtxShader.vert",
                             folder + "PixShader.frag");
  assets->ApplyShaderDeclaration(
      node, VhTShaderDeclaration{"varying", "SecondaryColor", "vertexAttribBinding", "4",
                                 "streetShader"});
  // 3. The body draws in bin -1.
  node->getOrCreateStateSet()->setRenderBinDetails(-1, "RenderBin",
                                                   osg::StateSet::USE_RENDERBIN_DETAILS);
  // 4. The Geodes; is there a bump base?
  VhCOsgGeodeCollector collector;
  node->accept(collector);
  bool has_bump_base = false;
  for (osg::Geode* geode : collector.GetGeodes()) {
    // Found out in a pass of its own, because a road may come before the bump base in the list and
    // needs to know of it.
    if (geode->getName().find("_bumpbase_geometry") != std::string::npos) has_bump_base = true;
  }
  // Works on the drawables' own state sets. The depth argument also switches the depth test: OFF
  // disables it, and ON compares with LESS and writes depth.
  const auto blend = [](osg::Geode* geode, double far_depth, osg::StateAttribute::GLModeValue depth) {
    for (unsigned int i = 0; i < geode->getNumDrawables(); ++i) {
      osg::StateSet* state = geode->getDrawable(i)->getOrCreateStateSet();
      state->setMode(GL_BLEND, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
      state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                                  osg::StateAttribute::ON);
      state->setAttributeAndModes(new osg::Depth(osg::Depth::LESS, 0.0, far_depth, true), depth);
    }
  };
  // 5. Bump bases mark the stencil and draw first; roads draw where no bump base was drawn.
  for (osg::Geode* geode : collector.GetGeodes()) {
    const std::string& name = geode->getName();
    if (name.find("_bumpbase_geometry") != std::string::npos) {
      auto* stencil = new osg::Stencil;
      // The test always passes and REPLACE writes the reference 1 where the base is drawn. The
      // roads below then use NOTEQUAL 1, so a pixel marked by the base is left out of the road.
      stencil->setFunction(osg::Stencil::ALWAYS, 1, ~0u);
      stencil->setOperation(osg::Stencil::KEEP, osg::Stencil::KEEP, osg::Stencil::REPLACE);
      geode->getOrCreateStateSet()->setAttributeAndModes(
          stencil, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
      assets->AssignShaderToNode(geode, "bumpBaseShader", folder + "BumpBaseShader.vert",
                                 folder + "BumpBaseShader.frag");
      blend(geode, 0.99996, osg::StateAttribute::OFF);
      if (geode->getNumParents() > 0) {
        // The reference keeps the parent alive between the removal and the insertion; without it
        // removeChild could delete the parent together with the Geode in use here.
        osg::ref_ptr<osg::Group> parent = geode->getParent(0);
        if (parent->getNumParents() > 0) {
          osg::Group* grand_parent = parent->getParent(0);
          grand_parent->removeChild(parent.get());
          // Position 0 puts the base ahead of its siblings in the traversal.
          grand_parent->insertChild(0, parent.get());
        }
      }
    } else if (name.find("_bump_geometry") != std::string::npos) {
      blend(geode, 1.0, osg::StateAttribute::ON);
    } else if (name.find("_road_geometry") != std::string::npos) {
      blend(geode, 1.0, osg::StateAttribute::ON);
      // Without a bump base nothing marks the stencil, and the road is drawn without a stencil
      // test.
      if (has_bump_base) {
        auto* stencil = new osg::Stencil;
        stencil->setFunction(osg::Stencil::NOTEQUAL, 1, ~0u);
        // The road only reads the stencil and leaves the marks as they are.
        stencil->setOperation(osg::Stencil::KEEP, osg::Stencil::KEEP, osg::Stencil::KEEP);
        geode->getOrCreateStateSet()->setAttributeAndModes(
            stencil, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
      }
    }
  }
  // 6. The road attributes as the street program's uniforms.
  for (const char* attribute : {"basetexture", "decalMap", "batterTexture", "roadSurfaceTexture",
                                "roadFrictionMapTexture", "roadSurfaceTexX", "roadSurfaceTexY"}) {
    ApplyUniformFromAttribute(attribute, "streetShader");
  }
}

// Splits the attribute's text at commas into up to three fields and passes them on with the
// attribute's name as the variable. The text "varying,vertexAttribBinding,4" would give the same
// kind of declaration as the one made for SecondaryColor.
void VhC3DStaticBody::ApplyUniformFromAttribute(const std::string& attribute_name,
                                                const std::string& program_name) {
  IModelObject* object = ModelObject();
  if (attribute_name.empty() || object == nullptr || GetNode() == nullptr) return;
  auto attribute = scenorama::access::GetAttribute(object, attribute_name);
  // Not every road has all the attributes of the caller's list; a missing one is passed over.
  if (!attribute) return;
  const std::string text = scenorama::access::GetValueText(attribute.Get());
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // Stops at three fields, so in "a,b,c,d" the d is ignored.
  while (tokens.size() < 3) {
    const std::size_t comma = text.find(',', start);
    const std::string token =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // An empty field ends the splitting: "a,,c" yields only a, and the c is not moved up into the
    // second place.
    if (token.empty()) break;
    tokens.push_back(token);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Missing fields become empty texts, so the indexing below stays in range.
  tokens.resize(3);
  try {
    VhCOsgAssetManager::GetInstance()->ApplyShaderDeclaration(
        GetNode(), VhTShaderDeclaration{tokens[0], attribute_name, tokens[1], tokens[2],
                                        program_name});
  } catch (const kt::com::ComError& error) {
    // One value that fails is logged, and the caller goes on with the next attribute.
    kt::Log(kt::LogLevel::kWarning, kLogCategory, std::string("no shader value: ") + error.what());
  }
}

// Reads the body's state from an ini section, but only when the section's name matches the body's,
// ignoring case. False therefore also means that the section belongs to another body, and nothing
// has been changed apart from the last result.
bool VhC3DStaticBody::ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) {
  // Stays -1 unless the section is read through to the visibility, whose result then replaces it.
  m_lastLegacyResult = -1;
  if (ini == nullptr) return false;
  std::string name;
  if (ini->ReadValue(section, "Name", name) != 0 || name.empty() ||
      !kt::EqualsIgnoreCase(name, GetName())) {
    return false;
  }
  SetObjectFlag(1);
  std::string text;
  if (ini->ReadValue(section, "Transparency", text) == 0 && !kt::Trim(text).empty()) {
    // A text that is not a transparency from 0 to 1 is reported; the body keeps its own.
    if (const std::optional<float> transparency = scenorama::scene::ParseFileFloat(
            kt::Trim(text), VhEValueRange::kFraction, section + " Transparency")) {
      SetTransparency(*transparency);
    }
  }
  text.clear();
  VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
  if (ini->ReadValue(section, "RenderMode", text) == 0 && !text.empty() && scene != nullptr) {
    const std::int32_t mode = VhCScene3D::RenderModeFromName(text);
    // The textured mode is not applied, so a section with it leaves the body's present mode alone.
    if (mode != VhERenderMode_Textured) ApplyRenderMode(mode);
  }
  ReadLegacyDye(section, ini);
  m_lastLegacyResult = ReadLegacyVisible(section, ini);
  // Brings the data model in line with the body, also for values that the section lacked or that
  // were not accepted.
  if (IModelObject* object = ModelObject()) {
    scenorama::access::SetAttributeValue(object, "render_mode",
                                         kt::com::Variant::Int(GetRenderMode()));
    scenorama::access::SetAttributeValue(object, "transparency",
                                         kt::com::Variant(GetTransparency()));
    scenorama::access::SetAttributeValue(object, "visible",
                                         kt::com::Variant::Int(IsVisible() ? 1 : 0));
  }
  return true;
}

// The counterpart of ReadLegacySection with the same keys. The results of the plain values are not
// looked at; only the dye and the visibility decide the return value.
bool VhC3DStaticBody::WriteLegacySection(VhCIniAccessObject* ini, const std::string& section) {
  if (ini == nullptr) return false;
  ini->WriteValue(section, "Name", GetName(), 0);
  ini->WriteValue(section, "File", GetModelFilePath(), 0);
  char transparency[32];
  // Writes six decimals, so 0.5 becomes "0.500000".
  std::snprintf(transparency, sizeof transparency, "%f", static_cast<double>(GetTransparency()));
  ini->WriteValue(section, "Transparency", transparency, 0);
  ini->WriteValue(section, "RenderMode", VhCScene3D::RenderModeName(GetRenderMode()), 0);
  // The visibility is written only when the dye was written with S_OK.
  return WriteLegacyDye(section, ini) == S_OK && WriteLegacyVisible(section, ini) == S_OK;
}

// ---- VhCStaticBodies ------------------------------------------------------------------------------

VhCStaticBodies::VhCStaticBodies(VhCScenoramaDocument* document, osg::Group* parent_group,
                                 const std::string& name)
    : VhC3DBodies(document, parent_group, name, nullptr),
      m_item(scenorama::scene::MakeNavigatorItem(this)) {
  m_item->InsertAndBind();
  // The reference keeps the base class's group alive after SetNode replaces it, as its name, user
  // data and place are still needed.
  osg::ref_ptr<osg::Group> group = GetNode();
  // Model frame (Y up) into the scene (Z up): (x, y, z) becomes (x, -z, y).
  m_transform = new osg::MatrixTransform(osg::Matrixd(1, 0, 0, 0,  //
                                                      0, 0, 1, 0,  //
                                                      0, -1, 0, 0,  //
                                                      0, 0, 0, 1));
  m_transform->setName(group->getName());
  // The new node shares the user data, so a search from the node still leads to the same owner.
  m_transform->setUserData(group->getUserData());
  SetNode(m_transform.get());
  if (parent_group != nullptr) {
    // The transform takes the place of the plain group, so that the bodies added below GetNode
    // pass through the axis change.
    parent_group->removeChild(group.get());
    parent_group->addChild(m_transform.get());
  }
}

// Done here while the group's node and the members still exist, not left to the base class.
VhCStaticBodies::~VhCStaticBodies() { RemoveAll(); }

VhC3DBody* VhCStaticBodies::FindBodyById(const std::string& internal_id) const {
  // An object with this id that is no body counts as not found.
  return dynamic_cast<VhC3DBody*>(FindObjectById(internal_id));
}

void VhCStaticBodies::DeleteBodyById(const std::string& internal_id) {
  VhC3DBody* body = FindBodyById(internal_id);
  if (body == nullptr) return;
  // The pointer must not be used after this. The selection is read afterwards, so it is the one
  // the navigator has once the body is out.
  body->RemoveFromParent();
  // The navigator's selected item hands its object to the host as the current selection.
  VhCKinetraAbstractNavigatorObject* selected = scenorama::scene::GetSelectedNavigatorObject();
  auto model = scenorama::scene::GetSceneAttributeModel();
  if (selected != nullptr && model)
    scenorama::access::SelectObjects(model.Get(), {selected->GetId()});
}

void VhCStaticBodies::RemoveAll() {
  // Each body's node leaves the group's node with the body, in the same pass (a pass of its own
  // before would fetch every body and node from memory twice in a scene of many bodies). The
  // bodies go from the last: the scene adds the nodes in list order, so each body's node is the
  // group's child just below those of the bodies gone before and leaves from the end of the
  // node's child list, without a search or a shift. The nodes from `below` on are those out of
  // that order (a node the group holds besides the bodies', a body's node added again at the end
  // when its model was replaced): a node not found just below them is looked for among them
  // first, then from the start of the list, as the body's own destructor would look for it.
  osg::Group* group = GetNode();
  // Starts at the end of the list. With nodes A, B, C and a foreign X, C is not at index 3, so the
  // search finds it at 2 and this becomes 2; B and A are then hit directly at 1 and 0, and X
  // stays.
  unsigned int below = group != nullptr ? group->getNumChildren() : 0;
  RemoveAllChildrenFromLast([group, &below](VhCKinetraAbstractNavigatorObject* child) {
    auto* body = dynamic_cast<VhC3DBody*>(child);
    // Children that are no bodies, or whose node hangs in another group, are left to their own
    // destructors.
    if (body == nullptr || group == nullptr || body->GetHolderGroup() != group) return;
    const osg::Node* node = body->GetNode();
    const unsigned int count = group->getNumChildren();
    // The group may have become shorter since the last call, and getChild below must stay within
    // the list.
    below = std::min(below, count);
    unsigned int at = count;
    if (below > 0 && group->getChild(below - 1) == node) {
      at = below - 1;
    } else {
      for (unsigned int i = below; i < count && at == count; ++i) {
        if (group->getChild(i) == node) at = i;
      }
      // getChildIndex gives the number of children when the node is absent, which equals count, so
      // the removal is then skipped.
      if (at == count) at = group->getChildIndex(node);
    }
    if (at < count) {
      group->removeChildren(at, 1);
      // Removing a node at or above this index leaves it as it is; one below it pulls it down, as
      // everything behind has moved up by one.
      below = std::min(below, at);
    }
    // Its destructor finds the node gone and leaves the group alone.
    body->SetHolderGroup(nullptr);
  });
}
