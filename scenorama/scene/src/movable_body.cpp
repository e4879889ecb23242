#include "scenorama/scene/movable_body.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <osg/MatrixTransform>
#include <osg/Quat>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/ui/resources.h"
#include "scene_values.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/renderer.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace values = scenorama::scene::values;
using scenorama::scene::CheckedFloat;
using scenorama::scene::CheckedMatrix;
using scenorama::scene::CheckedVec3;
using scenorama::scene::FileReadReport;
using scenorama::scene::IsInRange;
using scenorama::scene::ParseFileFloat;
using scenorama::scene::VhEValueRange;

namespace {

constexpr const char* kLogCategory = "scene";
// Angles of the data model are converted with the single-precision pi.
constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// The name of a stream without one of the data point ("Body_<index>").
std::string DefaultStreamName(std::int32_t index) { return "Body_" + std::to_string(index); }

// The rotation of the centre and part matrices: the Y angle turns about Z, the Z angle about Y.
osg::Quat PairedRotation(float ax, float ay, float az) {
  const osg::Quat qx(ax, osg::Vec3d(1, 0, 0));
  const osg::Quat qy(az, osg::Vec3d(0, 1, 0));
  const osg::Quat qz(ay, osg::Vec3d(0, 0, 1));
  return qz * qy * qx;
}

// Writing a matrix attribute from the body itself must not apply it again (a grouped body would
// move its parts back to their part local matrices).
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = previous_; }

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace

osg::Matrixd MovableCenterMatrix(const osg::Vec3f& rotation, const osg::Vec3f& scale_percent,
                                 const osg::Vec3f& translation) {
  const float ax = Radians(rotation.x()) + kPi / 2.0f;
  const osg::Quat q = PairedRotation(ax, Radians(rotation.y()), Radians(rotation.z()));
  osg::Matrixd turn = osg::Matrixd::rotate(q);
  // Whole quarter turns (the default centre among them) give exact zeros and ones: the angles'
  // single-precision rounding would leave elements like 4e-8 where the turn has none.
  const auto quarter = [](float degrees) { return std::fmod(degrees, 90.0f) == 0.0f; };
  if (quarter(rotation.x()) && quarter(rotation.y()) && quarter(rotation.z())) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) turn(r, c) = std::round(turn(r, c));
    }
  }
  osg::Matrixd centre = osg::Matrixd::scale(scale_percent.x() / 100.0, scale_percent.y() / 100.0,
                                            scale_percent.z() / 100.0) *
                        turn;
  centre(3, 0) = translation.x();
  centre(3, 1) = translation.y();
  centre(3, 2) = translation.z();
  return centre;
}

// ---- VhCOsgProxyFinder --------------------------------------------------------------------

void VhCOsgProxyFinder::apply(osg::ProxyNode& node) {
  CollectNode(node);
  traverse(node);
}

// ---- Construction -------------------------------------------------------------------------

namespace {
thread_local bool g_writingOwnMatrix = false;
}  // namespace

VhC3DMovableBody::VhC3DMovableBody(VhCScenoramaDocument* document,
                                   VhCKinetraAbstractNavigatorObject* parent,
                                   const std::string& name, const std::string& model_path,
                                   const osg::Matrixd& insert_matrix, std::uint8_t object_flag,
                                   osg::Node* prepared_model, const std::string& internal_id)
    : VhC3DBody(document, parent, name, object_flag, internal_id),
      m_item(scenorama::scene::MakeNavigatorItem(this)) {
  try {
    Build(name, model_path, insert_matrix, prepared_model);
  } catch (...) {
    // A body the scene refuses is not made: nothing of it stays in the scene graph, and the
    // base leaves its parent's list.
    LeaveSceneGraph();
    throw;
  }
}

void VhC3DMovableBody::Build(const std::string& name, const std::string& model_path,
                             const osg::Matrixd& insert_matrix, osg::Node* prepared_model) {
  VhCKinetraAbstractNavigatorObject* parent = GetParent();
  SetModelFilePath(model_path);
  auto* parent_body = dynamic_cast<VhC3DBody*>(parent);
  osg::Group* parent_node = parent_body != nullptr ? parent_body->GetNode() : nullptr;

  osg::ref_ptr<osg::Node> model = prepared_model;
  std::string attribute_block;
  if (model == nullptr && !model_path.empty()) {
    try {
      if (VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance()) {
        model = assets->GetModel(model_path, true);
        attribute_block = assets->GetModelAttributes(model_path);
        scenorama::scene::FileReadReport::ModelNotRead(model_path);
      }
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              "the model of \"" + name + "\" is not loaded: " + error.what());
    }
  }
  osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
  transform->setName(name);
  transform->setDataVariance(osg::Object::DYNAMIC);
  transform->setUserData(new VhCOsgUserData(static_cast<VhCKinetraAbstractNavigatorObject*>(this)));
  if (parent_node != nullptr) {
    parent_node->addChild(transform.get());
    SetHolderGroup(parent_node);
  }
  SetNode(transform.get());
  if (model.valid()) AttachModel(model.get());
  m_item->InsertAndBind();

  BindToModel(VhESceneObjectType::MovableBody, attribute_block,
              [&](IModelObject* object) { WriteCreationAttributes(object, insert_matrix); });
  if (IsGrouped()) BuildGroupParts();
  if (!IsGrouped()) RebuildCenterMatrix();
}

void VhC3DMovableBody::WriteCreationAttributes(IModelObject* object,
                                               const osg::Matrixd& insert_matrix) {
  if (auto grouped = values::Read(object, "is_grouped")) {
    SetGrouped(values::Int(*grouped).value_or(0) != 0);
  }
  // A model's attribute block need not carry the type; a static body's object becomes movable.
  const std::int32_t movable = static_cast<std::int32_t>(VhESceneObjectType::MovableBody);
  if (!scenorama::access::HasAttribute(object, "object_type")) {
    scenorama::access::AddAttribute(object, "object_type", std::to_string(movable), kAttrTypeInt);
  } else if (scenorama::access::GetObjectType(object) ==
             static_cast<std::int32_t>(VhESceneObjectType::StaticBody)) {
    scenorama::access::SetAttributeValue(object, "object_type", kt::com::Variant::Int(movable));
  }
  if (!IsGrouped()) {
    EnsureModelAttribute(object, "simulation_data_index");
    EnsureModelAttribute(object, "simulation_data_stream");
  } else {
    if (auto* transform = dynamic_cast<osg::MatrixTransform*>(GetNode())) {
      transform->setMatrix(osg::Matrixd::identity());
    }
    EnsureModelAttribute(object, "insert_transform_matrix");
    m_insertMatrix = insert_matrix;
    values::Write(object, "insert_transform_matrix", values::Matrix(insert_matrix),
                  kAttrTypeFloatList);
  }
  EnsureModelAttribute(object, "last_transform_matrix");
  if (scenorama::access::HasAttribute(object, "parent_object_id")) {
    scenorama::access::RemoveAttribute(object, "parent_object_id");
  }
  EnsureModelAttribute(object, "center");
  // The new object's identity and placement in one write.
  const kt::attributemodel::NamedAttributeValue written[] = {
      {"name", kAttrTypeString, GetName()},
      {"file_path", kAttrTypeString, EncodeStoredModelPath(GetModelFilePath())},
      {"position", kAttrTypeFloatTupel3,
       values::Floats3(GetCenterTranslationX(), GetCenterTranslationY(), GetCenterTranslationZ())},
      {"scale", kAttrTypeFloatTupel3,
       values::Floats3(GetScaleX() / 100.0f, GetScaleY() / 100.0f, GetScaleZ() / 100.0f)},
      {"rotation", kAttrTypeFloatTupel3,
       values::Floats3(GetCenterRotationX(), -GetCenterRotationY(), GetCenterRotationZ())},
  };
  kt::com::Check(object->WriteValues(written), IModelObject::kIid);
  EnsureModelAttribute(object, "dye_enabled");
  EnsureModelAttribute(object, "dye_color");
}

VhC3DMovableBody::~VhC3DMovableBody() {
  m_item->ClosePropertiesDialog();
  // No observer may follow a destroyed body.
  VhC3DObserver::ForgetBody(this);
  // The parts leave with their data-model objects.
  if (HasChildList()) {
    std::vector<VhCKinetraAbstractNavigatorObject*> children(GetChildren().begin(),
                                                             GetChildren().end());
    auto model = scenorama::scene::GetSceneAttributeModel();
    for (VhCKinetraAbstractNavigatorObject* child : children) {
      if (model) {
        try {
          scenorama::access::RemoveObject(model.Get(), child->GetId());
        } catch (const kt::com::ComError& error) {
          kt::Log(kt::LogLevel::kWarning, kLogCategory,
                  "the part \"" + child->GetName() + "\" stays in the model: " + error.what());
        }
      }
      child->RemoveFromParent();
    }
  }
}

// ---- Matrices -----------------------------------------------------------------------------

void VhC3DMovableBody::RebuildCenterMatrix() {
  if (IsGrouped()) {
    SetCenterMatrix(osg::Matrixd::identity());
  } else {
    SetCenterMatrix(MovableCenterMatrix(
        osg::Vec3f(GetCenterRotationX(), GetCenterRotationY(), GetCenterRotationZ()),
        osg::Vec3f(GetScaleX(), GetScaleY(), GetScaleZ()),
        osg::Vec3f(GetCenterTranslationX(), GetCenterTranslationY(), GetCenterTranslationZ())));
  }
  Apply();
}

namespace {

// (0, 3), (1, 3), (2, 3) are 0 and (3, 3) is 1: a rotation, scale and translation.
bool IsAffine(const osg::Matrixd& m) {
  return m(0, 3) == 0.0 && m(1, 3) == 0.0 && m(2, 3) == 0.0 && m(3, 3) == 1.0;
}

// out = a x b (row vectors, as osg::Matrixd's operator*). Two affine matrices (the centre matrix
// and a pose) skip the products with the known zeros and ones: 36 multiplications instead of 64.
void MultiplyPose(const osg::Matrixd& a, const osg::Matrixd& b, osg::Matrixd& out) {
  if (!IsAffine(a) || !IsAffine(b)) {
    out.mult(a, b);
    return;
  }
  const double* l = a.ptr();
  const double* r = b.ptr();
  double* o = out.ptr();
  for (int row = 0; row < 4; ++row) {
    const double a0 = l[row * 4 + 0];
    const double a1 = l[row * 4 + 1];
    const double a2 = l[row * 4 + 2];
    for (int col = 0; col < 3; ++col) {
      o[row * 4 + col] = a0 * r[col] + a1 * r[4 + col] + a2 * r[8 + col];
    }
  }
  for (int col = 0; col < 3; ++col) o[12 + col] += r[12 + col];
  o[3] = 0.0;
  o[7] = 0.0;
  o[11] = 0.0;
  o[15] = 1.0;
}

}  // namespace

void VhC3DMovableBody::Apply() {
  osg::Matrixd pose;
  MultiplyPose(GetCenterMatrix(), m_frameMatrix, pose);
  SetMatrix(pose);
}

void VhC3DMovableBody::SetMatrix(const osg::Matrixd& matrix) {
  if (!IsGrouped()) {
    VhC3DBody::SetMatrix(matrix);
    return;
  }
  for (VhC3DMovableBody* part : GetParts()) part->SetMatrix(part->GetPartLocalMatrix() * matrix);
}

void VhC3DMovableBody::SetFrameMatrix(const osg::Matrixd& matrix) {
  m_frameMatrix = matrix;
  m_frameMatrix(3, 3) = 1.0;
  Apply();
}

void VhC3DMovableBody::SetFrameFromSample(const float (&sample)[4][4]) {
  const osg::Matrixd& centre = GetCenterMatrix();
  const VhTAxisAlignedCentre& axes = GetAxisAlignedCenter();
  const bool affine_pose = sample[3][0] == 0.0f && sample[3][1] == 0.0f && sample[3][2] == 0.0f;
#if defined(__SSE2__)
  if (axes.valid && affine_pose && !IsGrouped()) {
    SetFrameFromSampleAxisAligned(sample, axes);
    return;
  }
#endif
  if (IsGrouped() || !IsAffine(centre) || !affine_pose) {
    // The sample's rows are the matrix's columns.
    osg::Matrixd frame;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) frame(r, c) = sample[c][r];
    }
    SetFrameMatrix(frame);
    return;
  }
  // An ungrouped body with an affine centre and pose (the usual case, for every body of every
  // frame): the frame and centre x frame straight from the sample, a row (two pairs) at a time,
  // so that what is stored is read back whole.
  alignas(16) double pose[16];
  double* frame = m_frameMatrix.ptr();
  const double* c = centre.ptr();
#if defined(__SSE2__)
  __m128d f01[4];
  __m128d f23[4];
  for (int k = 0; k < 4; ++k) {
    f01[k] = _mm_set_pd(sample[1][k], sample[0][k]);
    f23[k] = _mm_set_pd(k == 3 ? 1.0 : 0.0, sample[2][k]);
    _mm_storeu_pd(frame + k * 4, f01[k]);
    _mm_storeu_pd(frame + k * 4 + 2, f23[k]);
  }
  for (int row = 0; row < 4; ++row) {
    const __m128d c0 = _mm_set1_pd(c[row * 4 + 0]);
    const __m128d c1 = _mm_set1_pd(c[row * 4 + 1]);
    const __m128d c2 = _mm_set1_pd(c[row * 4 + 2]);
    __m128d left = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, f01[0]), _mm_mul_pd(c1, f01[1])),
                              _mm_mul_pd(c2, f01[2]));
    __m128d right = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, f23[0]), _mm_mul_pd(c1, f23[1])),
                               _mm_mul_pd(c2, f23[2]));
    if (row == 3) {
      left = _mm_add_pd(left, f01[3]);
      right = _mm_add_pd(right, f23[3]);
    }
    _mm_store_pd(pose + row * 4, left);
    _mm_store_pd(pose + row * 4 + 2, right);
  }
#else
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) frame[r * 4 + col] = sample[col][r];
  }
  frame[15] = 1.0;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      pose[row * 4 + col] = c[row * 4 + 0] * frame[col] + c[row * 4 + 1] * frame[4 + col] +
                            c[row * 4 + 2] * frame[8 + col] + (row == 3 ? frame[12 + col] : 0.0);
    }
  }
#endif
  VhC3DBody::SetMatrix(osg::Matrixd(pose));
}

#if defined(__SSE2__)
void VhC3DMovableBody::SetFrameFromSampleAxisAligned(const float (&sample)[4][4],
                                                     const VhTAxisAlignedCentre& axes) {
  // The frame's rows as two pairs each (row k: the k-th element of each sample row), stored as
  // the frame matrix; the pose's rows are the centre's factors times the frame's rows.
  alignas(16) double pose[16];
  double* frame = m_frameMatrix.ptr();
  __m128d f01[4];
  __m128d f23[4];
  for (int k = 0; k < 4; ++k) {
    f01[k] = _mm_set_pd(sample[1][k], sample[0][k]);
    f23[k] = _mm_set_pd(k == 3 ? 1.0 : 0.0, sample[2][k]);
    _mm_storeu_pd(frame + k * 4, f01[k]);
    _mm_storeu_pd(frame + k * 4 + 2, f23[k]);
  }
  for (int row = 0; row < 3; ++row) {
    const std::size_t r = static_cast<std::size_t>(row);
    const __m128d factor = _mm_set1_pd(axes.factor[r]);
    _mm_store_pd(pose + row * 4, _mm_mul_pd(factor, f01[axes.column[r]]));
    _mm_store_pd(pose + row * 4 + 2, _mm_mul_pd(factor, f23[axes.column[r]]));
  }
  __m128d left = f01[3];
  __m128d right = f23[3];
  if (axes.translated) {
    // In the order of the general product: the translation's terms first, then row 3.
    const __m128d t0 = _mm_set1_pd(axes.translation[0]);
    const __m128d t1 = _mm_set1_pd(axes.translation[1]);
    const __m128d t2 = _mm_set1_pd(axes.translation[2]);
    left = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(t0, f01[0]), _mm_mul_pd(t1, f01[1])),
                                 _mm_mul_pd(t2, f01[2])),
                      left);
    right = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(t0, f23[0]), _mm_mul_pd(t1, f23[1])),
                                  _mm_mul_pd(t2, f23[2])),
                       right);
  }
  _mm_store_pd(pose + 12, left);
  _mm_store_pd(pose + 14, right);
  // VhC3DBody::SetMatrix, without the call.
  if (osg::MatrixTransform* node = GetTransformNode()) node->setMatrix(osg::Matrixd(pose));
}
#endif

void VhC3DMovableBody::StoreTransformInModel() {
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  OwnModelWrites own(*this);
  values::PutExisting(
      object, "position",
      values::Floats3(GetCenterTranslationX(), GetCenterTranslationY(), GetCenterTranslationZ()),
      kAttrTypeFloatTupel3);
  // 0 - y: a Y angle of 0 is stored as 0, not -0.
  values::PutExisting(
      object, "rotation",
      values::Floats3(GetCenterRotationX(), 0.0f - GetCenterRotationY(), GetCenterRotationZ()),
      kAttrTypeFloatTupel3);
  values::PutExisting(
      object, "scale",
      values::Floats3(GetScaleX() / 100.0f, GetScaleZ() / 100.0f, GetScaleY() / 100.0f),
      kAttrTypeFloatTupel3);
}

void VhC3DMovableBody::SetInsertTransformMatrix(const osg::Matrixd& matrix) {
  m_insertMatrix = matrix;
  if (IModelObject* object = ModelObject()) {
    ScopedFlag guard(g_writingOwnMatrix);
    values::Write(object, "insert_transform_matrix", values::Matrix(matrix), kAttrTypeFloatList);
  }
}

void VhC3DMovableBody::StoreLastTransformMatrix() {
  if (GetNode() != nullptr && ModelObject() != nullptr) {
    osg::Matrixd matrix;
    GetMatrix(matrix);
    ScopedFlag guard(g_writingOwnMatrix);
    values::Write(ModelObject(), "last_transform_matrix", values::Matrix(matrix),
                  kAttrTypeFloatList);
  }
  if (IsGrouped()) {
    for (VhC3DMovableBody* part : GetParts()) part->StoreLastTransformMatrix();
  }
}

std::vector<VhC3DMovableBody*> VhC3DMovableBody::GetParts() const {
  std::vector<VhC3DMovableBody*> parts;
  if (!HasChildList()) return parts;
  for (VhCKinetraAbstractNavigatorObject* child :
       const_cast<VhC3DMovableBody*>(this)->GetChildren()) {
    if (auto* part = dynamic_cast<VhC3DMovableBody*>(child)) parts.push_back(part);
  }
  return parts;
}

// ---- Group parts --------------------------------------------------------------------------

void VhC3DMovableBody::BuildGroupParts() {
  IModelObject* object = ModelObject();
  if (object == nullptr || GetNode() == nullptr) return;
  VhCOsgProxyFinder finder;
  GetNode()->accept(finder);
  if (finder.GetNodes().empty()) return;
  osg::ProxyNode* group_node = finder.GetNodes().front();
  const auto count_value = values::Read(object, "child_count");
  const std::int32_t count = count_value ? values::Int(*count_value).value_or(0) : 0;
  if (count < 1) return;
  const auto ids_value = values::Read(object, "child_ids");
  const std::vector<std::string> old_ids =
      ids_value ? values::Texts(*ids_value) : std::vector<std::string>{};
  std::vector<std::string> new_ids(static_cast<std::size_t>(count));
  const auto move_attribute = [object](const std::string& from, const std::string& to) {
    auto source = scenorama::access::GetAttribute(object, from);
    if (!source) return false;
    if (!scenorama::access::HasAttribute(object, to)) {
      scenorama::access::AddAttribute(object, to, scenorama::access::GetValueText(source.Get()),
                                      scenorama::access::GetTypeName(source.Get()));
    }
    scenorama::access::SetAttributeValue(object, to, scenorama::access::GetValue(source.Get()));
    scenorama::access::RemoveAttribute(object, from);
    return true;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string old_id =
        static_cast<std::size_t>(i) < old_ids.size() ? old_ids[static_cast<std::size_t>(i)] : "";
    const std::string new_id = NewInternalId();
    new_ids[static_cast<std::size_t>(i)] = new_id;
    m_partIds.push_back(new_id);
    if (old_id.empty()) continue;
    int child_index = -1;
    for (unsigned int c = 0; c < group_node->getNumChildren(); ++c) {
      if (group_node->getChild(c)->getName() == old_id) {
        child_index = static_cast<int>(c);
        break;
      }
    }
    if (child_index < 0) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              "the group \"" + GetName() + "\" has no model node for its part " + old_id);
      continue;
    }
    const std::string part_path =
        static_cast<unsigned int>(child_index) < group_node->getNumFileNames()
            ? group_node->getFileName(static_cast<unsigned int>(child_index))
            : std::string();
    const auto vec3 = [&](const char* suffix) {
      auto value = values::Read(object, old_id + suffix);
      return value ? values::Vec3(*value).value_or(osg::Vec3f()) : osg::Vec3f();
    };
    const osg::Vec3f p = vec3("_position");
    const osg::Vec3f r = vec3("_rotation");
    osg::Vec3f s = vec3("_scale");
    if (!values::Read(object, old_id + "_scale")) s.set(1.0f, 1.0f, 1.0f);
    const auto name_value = values::Read(object, old_id + "_name");
    const std::string part_name = name_value ? values::Text(*name_value).value_or(old_id) : old_id;
    // The parts are this body's children, so that posing the group reaches them.
    auto* part = new VhC3DMovableBody(GetDocument(), this, part_name, part_path,
                                      osg::Matrixd::identity(), 1, nullptr, new_id);
    part->SetGroupPart(true);
    if (IModelObject* part_object = part->ModelObject()) {
      EnsureModelAttribute(part_object, "parent_group_id", kAttrTypeString, GetId());
    }
    part->RebuildCenterMatrix();
    osg::Matrixd local =
        osg::Matrixd::scale(s.x(), s.z(), s.y()) *
        osg::Matrixd::rotate(PairedRotation(Radians(r.x()), Radians(r.y()), Radians(r.z())));
    local(3, 0) = p.x();
    local(3, 1) = p.z();
    local(3, 2) = -p.y();
    part->SetPartLocalMatrix(local);
    part->SetMatrix(local * m_insertMatrix);
    part->StoreLastTransformMatrix();
    for (const char* suffix : {"_name", "_position", "_rotation", "_scale", "_scale_orient"}) {
      move_attribute(old_id + suffix, new_id + suffix);
    }
    const bool moved_index =
        move_attribute(old_id + "_simulation_data_index", new_id + "_simulation_data_index");
    const bool moved_stream =
        move_attribute(old_id + "_simulation_data_stream", new_id + "_simulation_data_stream");
    if (!moved_index) {
      EnsureModelAttribute(object, new_id + "_simulation_data_index", kAttrTypeString,
                           "Not connected");
    }
    if (!moved_stream) {
      EnsureModelAttribute(object, new_id + "_simulation_data_stream", kAttrTypeInt, "0");
    }
  }
  values::Write(object, "child_ids", kt::com::Variant(kt::com::SafeArray::FromStrings(new_ids)),
                "stringList");
}

// ---- Connection ---------------------------------------------------------------------------

std::string VhC3DMovableBody::ActivePointBodyName(std::int32_t index, const std::string& fallback) {
  scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
  if (source == nullptr || index < 0) return fallback;
  const std::vector<std::string> names = source->GetActiveBodyNames();
  if (static_cast<std::size_t>(index) < names.size() &&
      !names[static_cast<std::size_t>(index)].empty()) {
    return names[static_cast<std::size_t>(index)];
  }
  return fallback;
}

void VhC3DMovableBody::WriteStreamAttributes() {
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  bool stream_changed = false;
  {
    OwnModelWrites own(*this);
    stream_changed =
        values::Put(object, "simulation_data_stream", m_simulationDataIndex, kAttrTypeInt);
  }
  if (stream_changed && !IsGrouped()) {
    // What the stream's change event gave: the name the index has (the connection itself is
    // made already).
    const std::string fallback = m_simulationDataIndex == -1
                                     ? ComponentString(ids::str::kNotConnected)
                                     : DefaultStreamName(m_simulationDataIndex);
    m_streamName = ActivePointBodyName(m_simulationDataIndex, fallback);
  }
  // The index text's event connects by name ("Not connected", or a body of the active data
  // point); where it would find nothing to do, or connect the body as it is (not connected,
  // index -1), it is not taken back.
  scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
  const bool event_acts = (m_streamName == "Not connected" && m_simulationDataIndex != -1) ||
                          (source != nullptr && !source->GetFirstActiveDataPointName().empty());
  if (event_acts) {
    values::Put(object, "simulation_data_index", m_streamName, kAttrTypeString);
  } else {
    OwnModelWrites own(*this);
    values::Put(object, "simulation_data_index", m_streamName, kAttrTypeString);
  }
}

void VhC3DMovableBody::ConnectToStream(std::int32_t index, const std::string& stream_name) {
  if (IsGrouped()) return;
  m_simulationDataIndex = index;
  if (!stream_name.empty()) {
    m_streamName = stream_name;
  } else if (index == -1) {
    m_streamName = ComponentString(ids::str::kNotConnected);
  } else {
    m_streamName = DefaultStreamName(index);
  }
  UpdateConnectionState();
  m_item->UpdateIcon();
  m_item->UpdateItem();
  if (auto* parent = dynamic_cast<VhC3DMovableBody*>(GetParent()))
    parent->GetBodyItem().UpdateItem();
  SetModified();
  if (ModelObject() != nullptr) {
    m_streamName = ActivePointBodyName(index, m_streamName);
    WriteStreamAttributes();
  }
}

void VhC3DMovableBody::UpdateConnectionState() {
  if (m_simulationDataIndex == -1) {
    m_connectionState = 0;
  } else {
    m_connectionState = 1;
    scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
    if (source != nullptr && !source->GetFirstActiveDataPointName().empty() &&
        static_cast<std::size_t>(m_simulationDataIndex) < source->GetActiveBodyNames().size()) {
      m_connectionState = 2;
    }
  }
  if (IsGrouped()) {
    for (VhC3DMovableBody* part : GetParts()) part->UpdateConnectionState();
  }
}

// ---- Attribute changes --------------------------------------------------------------------

void VhC3DMovableBody::RefreshMaterials() {
  if (IsDyeEnabled()) {
    const VhTDyeSettings dye = GetDyeSettings();
    SetDyeColor(dye.red, dye.green, dye.blue);
  } else {
    RestoreMaterials();
  }
  ApplyTransparency(GetRenderMode());
}

kt::com::Variant VhC3DMovableBody::HeldValue(const std::string& name) const {
  const auto byte = [](float component) {
    return static_cast<std::int32_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
  };
  if (name == "position") {
    return values::Float3(GetCenterTranslationX(), GetCenterTranslationY(),
                          GetCenterTranslationZ());
  }
  if (name == "rotation") {
    return values::Float3(GetCenterRotationX(), 0.0f - GetCenterRotationY(), GetCenterRotationZ());
  }
  if (name == "scale") {
    return values::Float3(GetScaleX() / 100.0f, GetScaleZ() / 100.0f, GetScaleY() / 100.0f);
  }
  if (name == "transparency") return kt::com::Variant(GetTransparency());
  if (name == "center") {
    return values::Float3(m_carriedCenter.x(), m_carriedCenter.y(), m_carriedCenter.z());
  }
  if (name == "last_transform_matrix") {
    osg::Matrixd matrix;
    GetMatrix(matrix);
    return values::Matrix(matrix);
  }
  if (name == "insert_transform_matrix") return values::Matrix(m_insertMatrix);
  const VhTDyeSettings& dye = GetDyeSettings();
  return kt::com::Variant(
      kt::com::SafeArray::FromInt32s({byte(dye.red), byte(dye.green), byte(dye.blue)}));
}

void VhC3DMovableBody::OnAttributeChanged(const std::string& object_id, const std::string& name,
                                          const VARIANT& value) {
  const auto refresh_dye = [this] { RefreshMaterials(); };
  // A value that is not taken (told by the checks) is replaced by the one the body keeps.
  const auto refused = [&] { KeepOwnValue(name, HeldValue(name)); };
  if (RefusedBodyInt(name, value)) return;
  if (name == "selectable") {
    if (auto v = values::Int(value)) SetSelectable(*v > 0);
  } else if (name == "fixed_to_world") {
    if (auto v = values::Int(value)) SetFixedToWorld(*v > 0);
  } else if (name == "visible") {
    if (auto v = values::Int(value)) SetVisible(*v > 0);
  } else if (name == "transparency") {
    VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
    auto v = CheckedFloat(value, VhEValueRange::kFraction, GetName(), name);
    if (!v) {
      refused();
    } else if (scene != nullptr && scene->GetGlobalRenderMode() == VhERenderMode_Mixed) {
      SetTransparency(*v);
      refresh_dye();
    }
  } else if (name == "position") {
    // The three values at once, one rebuild (what the three setters give one after the other).
    if (auto v = CheckedVec3(value, VhEValueRange::kDistance, GetName(), name)) {
      StoreCenterTranslation(*v);
      RebuildCenterMatrix();
      SetModified();
    } else {
      refused();
    }
  } else if (name == "rotation") {
    if (auto v = CheckedVec3(value, VhEValueRange::kAngle, GetName(), name)) {
      StoreCenterRotation(osg::Vec3f(v->x(), -v->y(), v->z()));
      RebuildCenterMatrix();
      SetModified();
    } else {
      refused();
    }
  } else if (name == "scale") {
    if (auto v = CheckedVec3(value, VhEValueRange::kScaleFactor, GetName(), name)) {
      StoreScale(osg::Vec3f(100.0f * v->x(), 100.0f * v->z(), 100.0f * v->y()));
      RebuildCenterMatrix();
      SetModified();
    } else {
      refused();
    }
  } else if (name == "center") {
    // Carried for the file (a movable body is placed by "position"), kept when it is a place.
    if (auto v = CheckedVec3(value, VhEValueRange::kDistance, GetName(), name)) {
      m_carriedCenter = *v;
    } else {
      refused();
    }
  } else if (name == "render_mode") {
    if (auto v = values::Int(value)) {
      SetRenderMode(*v);
      refresh_dye();
    }
  } else if (name == "simulation_data_stream") {
    if (auto v = values::Int(value)) ConnectToStream(*v, "");
  } else if (name == "simulation_data_index") {
    const std::string text = values::Text(value).value_or("");
    if (text == "Not connected") {
      ConnectToStream(-1, text);
    } else if (scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
               source != nullptr && !source->GetFirstActiveDataPointName().empty()) {
      const std::vector<std::string> names = source->GetActiveBodyNames();
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == text) {
          ConnectToStream(static_cast<std::int32_t>(k), text);
          break;
        }
      }
    }
  } else if (name == "last_transform_matrix") {
    if (g_writingOwnMatrix) return;
    if (auto m = CheckedMatrix(value, GetName(), name)) {
      SetMatrix(*m);
    } else {
      refused();
    }
  } else if (name == "insert_transform_matrix") {
    if (g_writingOwnMatrix) return;
    if (auto m = CheckedMatrix(value, GetName(), name)) {
      SetInsertTransformMatrix(*m);
    } else {
      refused();
    }
  } else if (name == "dye_enabled") {
    if (auto v = values::Int(value)) {
      VhTDyeSettings dye = GetDyeSettings();
      dye.enabled = *v > 0 ? 1.0f : 0.0f;
      SetDyeSettings(dye);
      ApplyRenderMode(GetRenderMode());
      if (*v > 0) {
        SetDyeColor(dye.red, dye.green, dye.blue);
      } else {
        RestoreMaterials();
      }
      ApplyTransparency(GetRenderMode());
    }
  } else if (name == "dye_color") {
    if (auto v = CheckedVec3(value, VhEValueRange::kColour, GetName(), name)) {
      VhTDyeSettings dye = GetDyeSettings();
      dye.red = v->x() / 255.0f;
      dye.green = v->y() / 255.0f;
      dye.blue = v->z() / 255.0f;
      SetDyeSettings(dye);
      if (IsDyeEnabled()) {
        ApplyRenderMode(GetRenderMode());
        SetDyeColor(dye.red, dye.green, dye.blue);
        ApplyTransparency(GetRenderMode());
      }
    } else {
      refused();
    }
  } else {
    VhC3DBody::OnAttributeChanged(object_id, name, value);
  }
}

void VhC3DMovableBody::EnsureDyeAttributes(const std::string& internal_id) {
  RebindModelObject(internal_id);
  if (IModelObject* object = ModelObject()) {
    EnsureModelAttribute(object, "dye_enabled");
    EnsureModelAttribute(object, "dye_color");
  }
}

// ---- Legacy section -----------------------------------------------------------------------

bool VhC3DMovableBody::ReadLegacySection(VhCIniAccessObject* ini, const std::string& section) {
  if (ini == nullptr) return false;
  std::string text;
  if (ini->ReadValue(section, "Name", text) != S_OK || text.empty() ||
      !kt::EqualsIgnoreCase(text, GetName())) {
    return false;
  }
  SetObjectFlag(1);
  const auto read = [&](const char* key) -> std::optional<std::string> {
    std::string value;
    if (ini->ReadValue(section, key, value) != S_OK) return std::nullopt;
    return value;
  };
  // A number in its range; a text that is not one is reported and gives nothing.
  const auto read_float = [&](const char* key, VhEValueRange range) -> std::optional<float> {
    auto value = read(key);
    if (!value) return std::nullopt;
    const std::string trimmed = kt::Trim(*value);
    if (trimmed.empty()) return std::nullopt;
    return ParseFileFloat(trimmed, range, section, key);
  };
  // The stream index and name that ConnectToStream wrote into the data-model object.
  std::optional<std::pair<std::int32_t, std::string>> stream_written;
  if (auto index_text = read("SimulationDataIndex"); index_text && !kt::Trim(*index_text).empty()) {
    if (auto index = kt::ParseInt32(kt::Trim(*index_text))) {
      ConnectToStream(*index, "");
      stream_written.emplace(m_simulationDataIndex, m_streamName);
    } else {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              section + ": \"SimulationDataIndex\" is not a number: " + *index_text);
    }
  }
  if (auto transparency = read_float("Transparency", VhEValueRange::kFraction)) {
    SetTransparency(*transparency);
  }
  // The transform values are read, in file order, then stored and the centre matrix is rebuilt
  // once; a value the section lacks (or that is not taken) stays, the scale's is 100.
  osg::Vec3f rotation(GetCenterRotationX(), GetCenterRotationY(), GetCenterRotationZ());
  osg::Vec3f translation(GetCenterTranslationX(), GetCenterTranslationY(), GetCenterTranslationZ());
  osg::Vec3f scale;
  const char* const rotation_keys[] = {"CenterRotationX", "CenterRotationY", "CenterRotationZ"};
  const char* const translation_keys[] = {"CenterTranslationX", "CenterTranslationY",
                                          "CenterTranslationZ"};
  const char* const scale_keys[] = {"ScaleX", "ScaleY", "ScaleZ"};
  for (int axis = 0; axis < 3; ++axis) {
    if (auto v = read_float(rotation_keys[axis], VhEValueRange::kAngle)) rotation[axis] = *v;
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (auto v = read_float(translation_keys[axis], VhEValueRange::kDistance)) {
      translation[axis] = *v;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    scale[axis] = read_float(scale_keys[axis], VhEValueRange::kScalePercent).value_or(100.0f);
  }
  StoreCenterRotation(rotation);
  StoreCenterTranslation(translation);
  StoreScale(scale);
  RebuildCenterMatrix();
  SetModified();
  if (auto mode_text = read("RenderMode");
      mode_text && !mode_text->empty() && VhCScene3D::FromDocument(GetDocument()) != nullptr) {
    const std::int32_t mode = VhCScene3D::RenderModeFromName(*mode_text);
    if (mode != VhERenderMode_Textured) ApplyRenderMode(mode);
  }
  osg::Matrixd last;
  bool have_last = false;
  if (auto matrix_text = read("LastTransformationMatrix")) {
    // Every piece followed by a space is one element, row by row, into an identity matrix; the
    // matrix has 16 elements and further pieces are dropped.
    const std::vector<std::string> pieces = kt::Split(*matrix_text, ' ');
    std::size_t element = 0;
    bool dropped = false;
    bool bad = false;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      if (element >= 16) {
        dropped = true;
        break;
      }
      const std::string piece = kt::Trim(pieces[i]);
      const std::optional<double> number = kt::ParseDouble(piece);
      if (!number) {
        kt::Log(kt::LogLevel::kWarning, kLogCategory,
                section + ": \"LastTransformationMatrix\" has a piece that is not a number (\"" +
                    pieces[i] + "\"); it counts as 0");
      } else if (!IsInRange(*number, VhEValueRange::kMatrix)) {
        bad = true;
      }
      last(static_cast<int>(element / 4), static_cast<int>(element % 4)) =
          static_cast<float>(number.value_or(0.0));
      ++element;
    }
    if (bad) {
      // A matrix with an element out of range is not taken: the body keeps its place.
      FileReadReport::BadValue(section + " LastTransformationMatrix", *matrix_text,
                               VhEValueRange::kMatrix);
      last = osg::Matrixd::identity();
    }
    if (dropped) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              section +
                  ": \"LastTransformationMatrix\" has more than 16 numbers; the rest are "
                  "ignored");
    }
    if (!bad) {
      last = osg::Matrixd::rotate(osg::PI, osg::Vec3d(1, 0, 0)) * last;
      have_last = true;
      SetMatrix(last);
    }
  }
  (void)ReadLegacyDye(section, ini);
  const HRESULT visible = ReadLegacyVisible(section, ini);

  if (IModelObject* object = ModelObject()) {
    values::Put(object, "name", GetName(), kAttrTypeString);
    scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
    if (source != nullptr && !source->GetFirstActiveDataPointName().empty()) {
      m_streamName =
          ActivePointBodyName(m_simulationDataIndex, DefaultStreamName(m_simulationDataIndex));
    }
    // Written again only where the name changed since ConnectToStream wrote it (a write of
    // the same values changes nothing).
    if (!IsGrouped() && (!stream_written || stream_written->first != m_simulationDataIndex ||
                         stream_written->second != m_streamName)) {
      WriteStreamAttributes();
    }
    bool transparency_changed = false;
    bool mode_changed = false;
    {
      // The body applied all of these itself. In particular the pose: a position, rotation or
      // scale taken back through the change event would pose the body again from its centre
      // matrix and replace the "LastTransformationMatrix" the section gave it.
      OwnModelWrites own(*this);
      transparency_changed = values::Put(object, "transparency", GetTransparency(), "float");
      values::Put(object, "visible", IsVisible() ? 1 : 0, kAttrTypeInt);
      mode_changed = values::Put(object, "render_mode", GetRenderMode(), kAttrTypeInt);
      values::Put(object, "position",
                  values::Floats3(GetCenterTranslationX(), GetCenterTranslationY(),
                                  GetCenterTranslationZ()),
                  kAttrTypeFloatTupel3);
      // The change rule reads Y negated and the scale's Y and Z exchanged: written so that it
      // gives back the values read.
      values::Put(
          object, "rotation",
          values::Floats3(GetCenterRotationX(), -GetCenterRotationY(), GetCenterRotationZ()),
          kAttrTypeFloatTupel3);
      values::Put(object, "scale",
                  values::Floats3(GetScaleX() / 100.0f, GetScaleZ() / 100.0f, GetScaleY() / 100.0f),
                  kAttrTypeFloatTupel3);
      values::Put(object, "last_transform_matrix",
                  values::MatrixValue(have_last ? last : osg::Matrixd::identity()),
                  kAttrTypeFloatList);
    }
    // What the events of the transparency and the render mode did beyond what was applied: the
    // materials follow the dye, the transparency and the mode.
    if (transparency_changed || mode_changed) {
      VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
      if (mode_changed ||
          (scene != nullptr && scene->GetGlobalRenderMode() == VhERenderMode_Mixed)) {
        RefreshMaterials();
      }
    }
  }
  return visible == S_OK;
}

// ---- Track clones -------------------------------------------------------------------------

VhC3DMovableBody* VhC3DMovableBody::CloneInto(VhCMovableBodies* target, VhCTrack* track) {
  if (target == nullptr || target->GetNode() == nullptr || GetModelChild() == nullptr) {
    return nullptr;
  }
  if (GetModelChild()->asGroup() == nullptr) return nullptr;
  // The clone shows the original's model: nodes, drawables, state sets and materials are shared
  // until the clone's or the original's render mode, dye, transparency or materials change; then
  // the clone takes its own copy of them (the vertex arrays and primitive sets, which nothing
  // changes after loading, stay shared, as textures, images and shapes are).
  auto* clone =
      new VhC3DMovableBody(GetDocument(), target, GetName(), GetModelFilePath(),
                           osg::Matrixd::identity(), GetObjectFlag(), GetModelChild(), "");
  clone->ShareModelOf(*this);
  clone->m_cloneSource = this;
  clone->m_track = track;
  // The transform values at once, one rebuild (what the nine setters give one after the other).
  clone->StoreScale(osg::Vec3f(GetScaleX(), GetScaleY(), GetScaleZ()));
  clone->StoreCenterRotation(
      osg::Vec3f(GetCenterRotationX(), GetCenterRotationY(), GetCenterRotationZ()));
  clone->StoreCenterTranslation(
      osg::Vec3f(GetCenterTranslationX(), GetCenterTranslationY(), GetCenterTranslationZ()));
  clone->RebuildCenterMatrix();
  clone->SetModified();
  clone->ConnectToStream(m_simulationDataIndex, "");
  if (IModelObject* object = clone->ModelObject()) {
    IModelObject* source = ModelObject();
    // The clone applied its placement and connection itself: a write that changes nothing
    // raises no event, and one that does (the source's stored value differs from what the
    // clone applied) is handed to the clone as its change event would have handed it.
    const auto write = [&](const std::string& name, const values::Value& value,
                           const char* type_name) {
      bool changed = false;
      {
        OwnModelWrites own(*clone);
        changed = values::Put(object, name, value, type_name);
      }
      if (changed) {
        clone->OnAttributeChanged(clone->GetId(), name,
                                  scenorama::access::GetAttributeValue(object, name));
      }
    };
    for (const char* name : {"position", "scale", "rotation", "simulation_data_index"}) {
      if (auto value = values::Get(source, name)) {
        write(
            name, *value,
            std::string(name) == "simulation_data_index" ? kAttrTypeString : kAttrTypeFloatTupel3);
      }
    }
    write("simulation_data_stream", m_simulationDataIndex, kAttrTypeInt);
    write("cloned_from", GetId(), kAttrTypeString);
    scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
    const std::int32_t track_id =
        manager != nullptr && track != nullptr ? manager->GetTrackId(track) : 0;
    EnsureModelAttribute(object, "track_id", kAttrTypeInt, kt::Format("%d", track_id));
    write("track_id", track_id, kAttrTypeInt);
  }
  return clone;
}

void VhC3DMovableBody::RemoveTrackObservers() {
  if (m_track == nullptr) return;
  if (scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager()) {
    if (VhC3DObservers* observers = manager->GetObservers(m_track)) {
      observers->DeleteObserversOfBody(this);
    }
    manager->RemoveClone(m_track, this);
  }
  // The clone leaves its collection (and is destroyed): nothing may follow this line.
  RemoveFromParent();
}
