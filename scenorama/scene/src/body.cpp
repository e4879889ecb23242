/*
 * Runs one body of the 3D scene: its node under a holder group, the model below that node, and how
 * both are shown. Several bodies can show one model, so changes to its state first call
 * OwnModelState(), which gives the bodies involved separate copies. Colours are written to the
 * materials in m_liveMaterials, while the records beside them keep the values that restoring and
 * transparency start from. m_shownMode names the render mode the node fully shows, and is reset to
 * kNoShownMode whenever the node, materials, dye or transparency may no longer match it. Edits
 * also go to the model object where there is one, and dye and visibility can be read from and
 * written to legacy ini keys.
 */
#include "scenorama/scene/body.h"

#include <algorithm>
#include <cmath>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Material>
#include <osg/Texture>

#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scene_values.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/renderer.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"

namespace {

// Colours are written to both faces, while most reads below take the front face alone, so the two
// faces are expected to agree after a write.
constexpr auto kFaces = osg::Material::FRONT_AND_BACK;

// Builds a new record object, so that at collection time the stored map and the live map do not
// hold the same one.
osg::ref_ptr<VhCOsgMatMapObject> CopyRecord(const VhCOsgMatMapObject& record) {
  return new VhCOsgMatMapObject(record.GetMaterial(), record.GetDiffuse(), record.GetSpecular(),
                                record.GetAmbient(), record.GetShininess());
}

// The node as a matrix transform (the node's own conversions), null for any other node.
osg::MatrixTransform* AsMatrixTransform(osg::Group* node) {
  osg::Transform* transform = node != nullptr ? node->asTransform() : nullptr;
  return transform != nullptr ? transform->asMatrixTransform() : nullptr;
}

}  // namespace

// Reduces a matrix whose first three rows each hold exactly one non-zero element to a column and a
// factor per row. A row (0, 2, 0) gives column 1 and factor 2: with OSG's row vectors, input x
// adds 2x to output y. On an early return the form may be partly filled, so callers must test
// valid before they read the rest.
VhTAxisAlignedCentre AxisAlignedForm(const osg::Matrixd& centre) {
  VhTAxisAlignedCentre form;
  // The last column of an affine matrix is 0, 0, 0, 1. The comparison is exact, and NaN fails it
  // too.
  if (centre(0, 3) != 0.0 || centre(1, 3) != 0.0 || centre(2, 3) != 0.0 || centre(3, 3) != 1.0) {
    return form;
  }
  for (int row = 0; row < 3; ++row) {
    int found = -1;
    for (int col = 0; col < 3; ++col) {
      // Exact zero is meant: a rounding remainder such as 6e-17 from a 90 degree rotation counts
      // as a second element and rejects the matrix.
      if (centre(row, col) == 0.0) continue;
      // A second non-zero element, or one that is not finite: no axis-aligned form.
      if (found != -1 || !std::isfinite(centre(row, col))) return form;
      found = col;
    }
    if (found == -1) return form;
    form.column[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(found);
    form.factor[static_cast<std::size_t>(row)] = centre(row, found);
  }
  for (int col = 0; col < 3; ++col) {
    // OSG keeps the translation in the fourth row.
    const double t = centre(3, col);
    if (!std::isfinite(t)) return form;
    form.translation[static_cast<std::size_t>(col)] = t;
    if (t != 0.0) form.translated = true;
  }
  form.valid = true;
  return form;
}

VhC3DBody::VhC3DBody(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                     const std::string& name, std::uint8_t object_flag,
                     const std::string& internal_id)
    : VhCKinetraAbstractNavigatorObject(document, parent, name, object_flag, internal_id) {}

VhC3DBody::~VhC3DBody() {
  // Comes first, so that the owner's list of sharers keeps no pointer to a body that is going
  // away.
  StopSharingModel();
  if (!m_modelSharers.empty()) {
    // The first sharer keeps the model as its own; the others share it from that one.
    VhC3DBody* owner = m_modelSharers.front();
    // With sharers B, C and D, B gets no source and becomes the owner, then C and D are pointed at
    // B and entered in its list. Both directions of the link have to change together.
    owner->m_modelSource = nullptr;
    owner->CollectModelMaterials();
    for (std::size_t i = 1; i < m_modelSharers.size(); ++i) {
      m_modelSharers[i]->m_modelSource = owner;
      owner->m_modelSharers.push_back(m_modelSharers[i]);
    }
    m_modelSharers.clear();
  }
  // A destroyed body leaves the scene graph: nothing may find it through the node any more.
  if (m_node.valid()) {
    // The user data may have been given to another owner by now; only a link back to this body is
    // cut.
    if (auto* data = dynamic_cast<VhCOsgUserData*>(m_node->getUserData());
        data != nullptr && data->GetOwner() == this) {
      data->SetOwner(nullptr);
    }
    if (m_holderGroup.valid()) m_holderGroup->removeChild(m_node.get());
  }
  m_storedMaterials.clear();
  m_liveMaterials.clear();
  m_copyMaterials.clear();
  m_boundingBox = nullptr;
  m_modelCopy = nullptr;
  m_modelChild = nullptr;
  m_node = nullptr;
  m_transform = nullptr;
  m_holderGroup = nullptr;
}

namespace {

// What a body shows changed by an edit (not by a data frame, which asks for its own): the views
// draw a frame with it also while the data rests, when they draw only on demand.
void RedrawViewsForBodyEdit() { scenorama::scene::GetSceneHost().RequestRedraw(); }

}  // namespace

// Gives the identity when there is no node or the node is not a matrix transform.
void VhC3DBody::GetMatrix(osg::Matrixd& matrix) const {
  if (auto* transform = dynamic_cast<osg::MatrixTransform*>(m_node.get())) {
    matrix = transform->getMatrix();
  } else {
    matrix.makeIdentity();
  }
}

void VhC3DBody::SetMatrix(const osg::Matrixd& matrix) {
  // The node as a matrix transform is kept with the node (this runs for every posed body).
  if (m_transform != nullptr) m_transform->setMatrix(matrix);
}

// Scales are percentages, so 100 leaves the size alone. With row vectors the left factor acts
// first: the scale is applied before the centre matrix and does not stretch its translation. At
// 200 percent with a centre shift of 10, x = 3 becomes 6 + 10 = 16, not 26.
void VhC3DBody::Apply() {
  const osg::Matrixd scale =
      osg::Matrixd::scale(m_scale[0] / 100.0, m_scale[1] / 100.0, m_scale[2] / 100.0);
  SetMatrix(scale * m_centerMatrix);
}

void VhC3DBody::RemoveFromParent() {
  // The node is taken out before the base class call, since the parent body is looked up through
  // GetParent().
  if (auto* parent_body = dynamic_cast<VhC3DBody*>(GetParent());
      parent_body != nullptr && parent_body->GetNode() != nullptr && m_node.valid()) {
    parent_body->GetNode()->removeChild(m_node.get());
  }
  VhCKinetraAbstractNavigatorObject::RemoveFromParent();
}

// The field must be one of this body's own: the steps after the assignment take no argument and
// work from the body's members. Hence the assignment has to come first.
void VhC3DBody::SetValue(float& field, float value) {
  field = value;
  RebuildCenterMatrix();
  SetModified();
  StoreTransformInModel();
  RedrawViewsForBodyEdit();
}

// An index outside the array is ignored here, and GetSpareValue() answers it with 0.
void VhC3DBody::SetSpareValue(int index, float v) {
  if (index < 0 || index >= static_cast<int>(m_spare.size())) return;
  SetValue(m_spare[static_cast<std::size_t>(index)], v);
}

float VhC3DBody::GetSpareValue(int index) const {
  if (index < 0 || index >= static_cast<int>(m_spare.size())) return 0.0f;
  return m_spare[static_cast<std::size_t>(index)];
}

// m_node and m_transform must change together, or SetMatrix() would pose a node that is no longer
// shown. The material maps are not refilled here; AttachModel() or CollectModelMaterials() does
// that.
void VhC3DBody::SetNode(osg::Group* node) {
  m_shownMode = kNoShownMode;
  m_node = node;
  m_transform = AsMatrixTransform(node);
}

// Only detaches the node and cuts its link back to this body. The body keeps the node and the
// holder group, so its matrix can still be read and set.
void VhC3DBody::LeaveSceneGraph() {
  if (!m_node.valid()) return;
  if (m_holderGroup.valid()) m_holderGroup->removeChild(m_node.get());
  if (auto* data = dynamic_cast<VhCOsgUserData*>(m_node->getUserData());
      data != nullptr &&
      data->GetOwner() == static_cast<VhCKinetraAbstractNavigatorObject*>(this)) {
    data->SetOwner(nullptr);
  }
}

// Puts another model under the node that stays in place, so matrix, user data and node mask
// survive. The mode copy and its materials belong to the former model and are dropped, to be made
// again by GetModelCopy() on demand.
void VhC3DBody::AttachModel(osg::Node* model) {
  if (!m_node.valid() || model == nullptr) return;
  StopSharingModel();
  if (m_modelChild.valid()) m_node->removeChild(m_modelChild.get());
  m_node->addChild(model);
  m_modelChild = model;
  m_modelCopy = nullptr;
  m_copyMaterials.clear();
  CollectModelMaterials();
}

// Exchanges the whole node, unlike AttachModel(), which exchanges the child below it. The new
// node's first child is taken as the model; without children the body has none.
void VhC3DBody::ReplaceModel(osg::Group* new_node) {
  if (new_node == nullptr || !m_holderGroup.valid() || !m_node.valid()) return;
  StopSharingModel();
  // This reference keeps the old node alive after it leaves the holder group, until its user data
  // has been handed on.
  osg::ref_ptr<osg::Group> old_node = m_node;
  m_holderGroup->removeChild(old_node.get());
  if (VhCOsgAssetManager::HasInstance()) {
    VhCOsgAssetManager::GetInstance()->UnregisterNode(old_node.get());
  }
  // The user data leads from a node back to its body, so the new node has to carry it as well.
  new_node->setUserData(old_node->getUserData());
  m_node = new_node;
  m_transform = AsMatrixTransform(new_node);
  m_holderGroup->addChild(new_node);
  m_modelChild = new_node->getNumChildren() > 0 ? new_node->getChild(0) : nullptr;
  m_modelCopy = nullptr;
  m_copyMaterials.clear();
  m_boundingBox = nullptr;
  m_storedMaterials.clear();
  m_liveMaterials.clear();
  CollectModelMaterials();
}

// Fills both maps anew from the drawables now under the node. RestoreMaterials() and
// ApplyTransparency() later take their starting values from these records. Loops over
// m_liveMaterials must not run across a call that ends up here, since the map is replaced.
void VhC3DBody::CollectModelMaterials() {
  m_shownMode = kNoShownMode;
  m_liveMaterials.clear();
  if (m_node.valid()) {
    VhCOsgNodeMaterialCollector collector;
    m_node->accept(collector);
    m_liveMaterials = collector.GetMaterialMap();
  }
  m_storedMaterials.clear();
  for (const auto& [drawable, record] : m_liveMaterials) {
    m_storedMaterials.emplace(drawable, CopyRecord(*record));
  }
}

// Links never form a chain: if B shares the model of A and C is told to share that of B, C is
// entered with A. The owner's list therefore reaches each body that has to get a copy before a
// change.
void VhC3DBody::ShareModelOf(VhC3DBody& source) {
  if (&source == this || !m_node.valid() || !source.m_modelChild.valid()) return;
  // Sharing from the body that owns the model: a change of any of them copies for the others.
  VhC3DBody& owner = source.m_modelSource != nullptr ? *source.m_modelSource : source;
  if (&owner == this) return;
  if (m_modelChild != source.m_modelChild) AttachModel(source.m_modelChild.get());
  // AttachModel() has done this already if it ran. When the model child was the same it did not,
  // and without this call the body could be listed with two owners, or twice with one.
  StopSharingModel();
  m_modelSource = &owner;
  owner.m_modelSharers.push_back(this);
}

// Cuts the link in both directions but leaves the model child where it is. A caller that goes on
// to change the model needs a copy first, as ShowOwnModel() makes.
void VhC3DBody::StopSharingModel() {
  if (m_modelSource == nullptr) return;
  std::erase(m_modelSource->m_modelSharers, this);
  m_modelSource = nullptr;
}

void VhC3DBody::ShowOwnModel() {
  // The flags for textures, images and shapes are left out, so the copy refers to the same ones.
  // State sets and attributes are copied, because materials and blending are what gets changed.
  const osg::CopyOp copy_op(osg::CopyOp::DEEP_COPY_OBJECTS | osg::CopyOp::DEEP_COPY_NODES |
                            osg::CopyOp::DEEP_COPY_DRAWABLES | osg::CopyOp::DEEP_COPY_STATESETS |
                            osg::CopyOp::DEEP_COPY_STATEATTRIBUTES |
                            osg::CopyOp::DEEP_COPY_UNIFORMS);
  osg::ref_ptr<osg::Node> copy =
      m_modelChild.valid() ? dynamic_cast<osg::Node*>(m_modelChild->clone(copy_op)) : nullptr;
  // Done even when no copy could be made: the loop in OwnModelState() ends only because each call
  // takes one body off the list.
  StopSharingModel();
  if (copy.valid()) AttachModel(copy.get());
}

// Afterwards this body has neither a source nor sharers. Call it before looping over
// m_liveMaterials: a sharer that gets its copy also gets new material maps, with other drawables
// as keys.
void VhC3DBody::OwnModelState() {
  if (m_modelSource != nullptr) ShowOwnModel();
  // The sharers' copies are made before this body changes what they show.
  while (!m_modelSharers.empty()) m_modelSharers.back()->ShowOwnModel();
}

// Makes the copy at the first request with create set and then keeps it until the model is
// exchanged. Without create the result is null if none exists yet. The copy is not put under the
// node here.
osg::Node* VhC3DBody::GetModelCopy(bool create) {
  if (!m_modelCopy.valid() && create && m_modelChild.valid()) {
    // A deep copy of everything but textures, images and shapes, which both share.
    m_modelCopy = VhCOsgAssetManager::CloneModel(m_modelChild.get());
    VhCOsgNodeMaterialCollector collector;
    if (m_modelCopy.valid()) m_modelCopy->accept(collector);
    m_copyMaterials = collector.GetMaterialMap();
  }
  return m_modelCopy.get();
}

// Points later colour changes at the materials of the model itself; UseCopyMaterials() points them
// at those of the copy. The maps must match the node that is shown, or dye and transparency would
// change something nobody sees.
void VhC3DBody::UseModelMaterials() {
  m_shownMode = kNoShownMode;
  m_liveMaterials = m_storedMaterials;
}

void VhC3DBody::UseCopyMaterials() {
  m_shownMode = kNoShownMode;
  m_liveMaterials = m_copyMaterials;
}

// ---- Render modes and transparency ----------------------------------------------------------

bool VhC3DBody::RefusedBodyInt(const std::string& name, const VARIANT& value) {
  // The result is true only for a refused value, in which case the value held is kept. An accepted
  // value and a name not listed here both give false. For example, 2 for "visible" lies above the
  // upper bound of 1, so the current flag is kept.
  std::int32_t high = 1;
  std::int32_t held = 0;
  if (name == "visible") {
    held = m_visible;
  } else if (name == "selectable") {
    held = m_selectable;
  } else if (name == "fixed_to_world") {
    held = m_fixedToWorld;
  } else if (name == "dye_enabled") {
    held = IsDyeEnabled() ? 1 : 0;
  } else if (name == "render_mode") {
    high = VhERenderMode_Transparent;
    held = m_renderMode;
  } else {
    return false;
  }
  if (scenorama::scene::CheckedInt(value, 0, high, GetName(), name)) return false;
  KeepOwnValue(name, kt::com::Variant::Int(held));
  return true;
}

void VhC3DBody::SetRenderMode(std::int32_t mode) {
  if (mode == m_renderMode) return;
  ApplyRenderMode(mode);
  SetModified();
  WriteModelValue("render_mode", kt::com::Variant::Int(mode));
}

// The body's mode is recorded in any case, but shown only while the scene is in mixed mode or
// there is no scene. Under another global mode it waits until bodies show their own modes again.
void VhC3DBody::ApplyRenderMode(std::int32_t mode) {
  RedrawViewsForBodyEdit();
  m_renderMode = mode;
  VhCScene3D* scene = VhCScene3D::FromDocument(GetDocument());
  if (scene == nullptr || scene->GetGlobalRenderMode() == VhERenderMode_Mixed) {
    // The mode without its transparency: not what ChangeRenderMode shows.
    m_shownMode = kNoShownMode;
    OwnModelState();
    VhCRenderModeHelper helper(this);
    helper.SetRenderMode(mode, mode);
  }
}

void VhC3DBody::ChangeRenderMode(std::int32_t previous_mode, std::int32_t new_mode) {
  RedrawViewsForBodyEdit();
  // Showing the mode again would build the same state: the node shows it, and nothing changed
  // its state, model, materials, dye or transparency since.
  if (new_mode == m_shownMode) return;
  m_shownMode = kNoShownMode;
  OwnModelState();
  VhCRenderModeHelper helper(this);
  // Leaving mixed mode, the body was showing its own mode, so that is the one the helper has to
  // undo. Going from mixed to textured with an own mode of wire frame is passed on as wire frame
  // to textured.
  helper.SetRenderMode(previous_mode == VhERenderMode_Mixed ? m_renderMode : previous_mode,
                       new_mode);
  // The helper gives the materials the colours the model brought (wire frame, flat and Gouraud
  // show them plainly): a dyed body takes its dye again (Wire, then Textured, lost it).
  if (IsDyeEnabled()) SetDyeColor(m_dye.red, m_dye.green, m_dye.blue);
  ApplyTransparency(new_mode);
  // Set last, because the dye and transparency steps reset it. While it was unset,
  // ApplyTransparency() could not take its early return either.
  m_shownMode = new_mode;
}

// Records the value without touching materials. In the transparent mode a new value clears
// m_shownMode, so the next ApplyTransparency() does not mistake the old factor for the current
// one.
void VhC3DBody::SetTransparency(float transparency) {
  // Only the transparent mode shows the transparency.
  if (m_shownMode == VhERenderMode_Transparent && transparency != m_transparency) {
    m_shownMode = kNoShownMode;
  }
  m_transparency = transparency;
  SetModified();
}

void VhC3DBody::ChangeTransparency(float transparency) {
  SetTransparency(transparency);
  if (IModelObject* object = ModelObject()) {
    OwnModelWrites own(*this);
    scenorama::scene::values::PutExisting(object, "transparency", transparency, "float");
  }
}

// Records the dye only; the materials keep their colours until SetDyeColor() or RestoreMaterials()
// runs.
void VhC3DBody::SetDyeSettings(const VhTDyeSettings& dye) {
  RedrawViewsForBodyEdit();
  // A mode shows the model or its copy by the dye's enabled flag (not its colour).
  if ((dye.enabled != 0.0f) != (m_dye.enabled != 0.0f)) m_shownMode = kNoShownMode;
  m_dye = dye;
}

void VhC3DBody::ApplyTransparency(std::int32_t mode) {
  RedrawViewsForBodyEdit();
  const float a = mode == VhERenderMode_Transparent ? m_transparency : 0.0f;
  // The shown mode applied the same factor: the materials and their blending are as it left them.
  if (m_shownMode != kNoShownMode &&
      a == (m_shownMode == VhERenderMode_Transparent ? m_transparency : 0.0f)) {
    return;
  }
  m_shownMode = kNoShownMode;
  OwnModelState();
  for (const auto& [drawable, record] : m_liveMaterials) {
    if (drawable == nullptr || !record.valid() || record->GetMaterial() == nullptr) continue;
    // Starts from the recorded alpha, not the material's current one, so repeated calls do not add
    // up. A recorded 0.8 with transparency 0.3 gives 0.8 * 0.7 = 0.56 each time.
    const float alpha = record->GetDiffuse().a() * (1.0f - a);
    record->GetMaterial()->setAlpha(kFaces, alpha);
    osg::Geode* geode = drawable->getNumParents() > 0 ? drawable->getParent(0)->asGeode() : nullptr;
    if (geode == nullptr) continue;
    osg::StateSet* state_set = geode->getOrCreateStateSet();
    // Tests the resulting alpha, not the mode: a material that came with alpha 0.8 is blended in
    // the other modes as well.
    if (alpha < 1.0f) {
      state_set->setMode(GL_BLEND, osg::StateAttribute::ON);
      state_set->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                                         GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
      // OSG draws this bin after the opaque one and sorts it by depth, which blending needs to
      // show what lies behind.
      state_set->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    } else {
      state_set->removeAttribute(osg::StateAttribute::BLENDFUNC);
      state_set->removeAttribute(osg::StateAttribute::DEPTH);
      state_set->setRenderingHint(osg::StateSet::OPAQUE_BIN);
    }
  }
}

// ---- Dye ----------------------------------------------------------------------------------

bool VhC3DBody::IsUntextured(const osg::Drawable* drawable) {
  // Looks at texture unit 0 of the drawable's own state set; a texture set on a node above it is
  // not seen. Textured drawables are left out of dyeing, tinting and restoring.
  const osg::StateSet* state_set = drawable != nullptr ? drawable->getStateSet() : nullptr;
  return state_set == nullptr ||
         state_set->getTextureAttribute(0, osg::StateAttribute::TEXTURE) == nullptr;
}

void VhC3DBody::SetDyeColor(float red, float green, float blue) {
  RedrawViewsForBodyEdit();
  m_shownMode = kNoShownMode;
  // Must precede the loop, as it may replace m_liveMaterials, and the bodies sharing the model
  // must not take on this dye.
  OwnModelState();
  m_dye = VhTDyeSettings{1.0f, red, green, blue};
  for (const auto& [drawable, record] : m_liveMaterials) {
    if (!IsUntextured(drawable) || record->GetMaterial() == nullptr) continue;
    osg::Material* material = record->GetMaterial();
    // The alpha in the material already includes the transparency, so it is read back and kept
    // while the colour changes.
    const float diffuse_alpha = material->getDiffuse(osg::Material::FRONT).a();
    const float ambient_alpha = material->getAmbient(osg::Material::FRONT).a();
    material->setDiffuse(kFaces, osg::Vec4f(red, green, blue, diffuse_alpha));
    // Ambient is a darker shade of the dye: for (1, 0.5, 0) it becomes (0.3, 0.15, 0).
    material->setAmbient(kFaces, osg::Vec4f(0.3f * red, 0.3f * green, 0.3f * blue, ambient_alpha));
    material->setSpecular(kFaces, osg::Vec4f(0.8f, 0.8f, 0.8f, ambient_alpha));
  }
}

void VhC3DBody::SetDyeColorBytes(std::int32_t red, std::int32_t green, std::int32_t blue) {
  SetDyeColor(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
              static_cast<float>(blue) / 255.0f);
}

void VhC3DBody::ChangeDyeColorBytes(std::int32_t red, std::int32_t green, std::int32_t blue) {
  SetDyeColorBytes(red, green, blue);
  StoreDyeInModel();
}

void VhC3DBody::ChangeDyeSettings(const VhTDyeSettings& dye) {
  SetDyeSettings(dye);
  // The node the mode shows with this dye (the model, or its copy while dyed), then its
  // materials show the record: its colour, or the colours the model brought.
  ApplyRenderMode(m_renderMode);
  if (dye.enabled != 0.0f) {
    SetDyeColor(dye.red, dye.green, dye.blue);
  } else {
    RestoreMaterials();
  }
  // Has to come after the restore, which puts back the recorded diffuse alpha and so drops the
  // transparency from the materials.
  ApplyTransparency(m_renderMode);
  StoreDyeInModel();
}

void VhC3DBody::StoreDyeInModel() {
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  // Clamps first and rounds to nearest: 0.5 becomes 127.5 and then 128, and 1.2 becomes 255.
  const auto byte = [](float component) {
    return static_cast<std::int32_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
  };
  OwnModelWrites own(*this);
  namespace values = scenorama::scene::values;
  values::PutExisting(object, "dye_enabled", m_dye.enabled != 0.0f ? 1 : 0, kAttrTypeInt);
  values::PutExisting(
      object, "dye_color",
      std::vector<std::int32_t>{byte(m_dye.red), byte(m_dye.green), byte(m_dye.blue)},
      kAttrTypeIntTupel3);
}

void VhC3DBody::RestoreMaterials() {
  RedrawViewsForBodyEdit();
  // Materials that have their stored colours already, without dye, stay as they are shown.
  bool changes = m_dye.enabled != 0.0f;
  for (const auto& [drawable, record] : m_liveMaterials) {
    if (changes) break;
    if (!IsUntextured(drawable) || record->GetMaterial() == nullptr) continue;
    const osg::Material* material = record->GetMaterial();
    // Both faces are compared because a restore writes both. An alpha lowered by transparency also
    // counts as a difference.
    for (const auto face : {osg::Material::FRONT, osg::Material::BACK}) {
      changes = changes || material->getDiffuse(face) != record->GetDiffuse() ||
                material->getAmbient(face) != record->GetAmbient() ||
                material->getSpecular(face) != record->GetSpecular() ||
                material->getShininess(face) != record->GetShininess();
    }
  }
  // Leaving before OwnModelState() lets a shared model stay shared when there is nothing to
  // restore.
  if (!changes) return;
  m_shownMode = kNoShownMode;
  OwnModelState();
  m_dye.enabled = 0.0f;
  for (const auto& [drawable, record] : m_liveMaterials) {
    if (!IsUntextured(drawable) || record->GetMaterial() == nullptr) continue;
    osg::Material* material = record->GetMaterial();
    material->setDiffuse(kFaces, record->GetDiffuse());
    material->setAmbient(kFaces, record->GetAmbient());
    material->setSpecular(kFaces, record->GetSpecular());
    material->setShininess(kFaces, record->GetShininess());
  }
}

// Changes just the materials in the map it is given, leaving m_shownMode and the views alone.
// Ambient takes the full colour here, and alpha is kept. Components are expected from 0 to 255.
void VhC3DBody::TintMaterialMap(VhCOsgMaterialMap& map, std::int32_t red, std::int32_t green,
                                std::int32_t blue) {
  const float r = static_cast<float>(red) / 255.0f;
  const float g = static_cast<float>(green) / 255.0f;
  const float b = static_cast<float>(blue) / 255.0f;
  for (const auto& [drawable, record] : map) {
    if (!IsUntextured(drawable) || record->GetMaterial() == nullptr) continue;
    osg::Material* material = record->GetMaterial();
    const osg::Vec4f ambient = material->getAmbient(osg::Material::FRONT);
    const osg::Vec4f diffuse = material->getDiffuse(osg::Material::FRONT);
    material->setAmbient(kFaces, osg::Vec4f(r, g, b, ambient.a()));
    material->setDiffuse(kFaces, osg::Vec4f(r, g, b, diffuse.a()));
  }
}

// Adds copies of the materials as they look now, dye included, for editing apart from the scene.
// Drawables already in the map keep their entry, so several bodies can fill one map.
// ApplyMaterialMap() brings the edited values back.
void VhC3DBody::CopyMaterialMap(VhCOsgMaterialMap& out) {
  OwnModelState();
  for (const auto& [drawable, record] : m_liveMaterials) {
    if (out.count(drawable) != 0 || record->GetMaterial() == nullptr) continue;
    osg::Material* material = record->GetMaterial();
    out.emplace(drawable,
                new VhCOsgMatMapObject(new osg::Material(*material, osg::CopyOp::SHALLOW_COPY),
                                       material->getDiffuse(osg::Material::FRONT),
                                       material->getSpecular(osg::Material::FRONT),
                                       material->getAmbient(osg::Material::FRONT),
                                       material->getShininess(osg::Material::FRONT)));
  }
}

void VhC3DBody::ApplyMaterialMap(const VhCOsgMaterialMap& edited) {
  RedrawViewsForBodyEdit();
  m_shownMode = kNoShownMode;
  OwnModelState();
  for (const auto& [drawable, record] : edited) {
    // Entries are matched by drawable. One that belongs to another body, or to a model exchanged
    // since the map was filled, finds no partner and is skipped.
    auto live = m_liveMaterials.find(drawable);
    if (live == m_liveMaterials.end() || live->second->GetMaterial() == nullptr ||
        record->GetMaterial() == nullptr) {
      continue;
    }
    osg::Material* target = live->second->GetMaterial();
    const osg::Material* source = record->GetMaterial();
    // Values are copied into the existing material instead of exchanging the object, since the
    // state sets in the scene refer to that object.
    target->setDiffuse(kFaces, source->getDiffuse(osg::Material::FRONT));
    target->setSpecular(kFaces, source->getSpecular(osg::Material::FRONT));
    target->setAmbient(kFaces, source->getAmbient(osg::Material::FRONT));
    target->setShininess(kFaces, source->getShininess(osg::Material::FRONT));
  }
}

// ---- Visibility and bounding box ----------------------------------------------------------

void VhC3DBody::SetVisible(bool visible) {
  RedrawViewsForBodyEdit();
  // A zero mask keeps ordinary OSG traversals out of the whole subtree, so everything below the
  // node goes with it.
  if (m_node.valid()) m_node->setNodeMask(visible ? ~0u : 0u);
  m_visible = visible ? 1 : 0;
  WriteModelValue("visible", kt::com::Variant::Int(visible ? 1 : 0));
}

// Reads the node mask, not m_visible: without a node the answer is false, and so it is for a mask
// with only some bits set.
bool VhC3DBody::IsVisible() const { return m_node.valid() && m_node->getNodeMask() == ~0u; }

void VhC3DBody::ShowBoundingBox(bool show) {
  if (!m_node.valid()) return;
  // A box left from an earlier showing but since removed from the node does not count as shown,
  // and is measured again.
  const bool shown = m_boundingBox.valid() && m_node->containsNode(m_boundingBox.get());
  if (show && !shown) {
    // Measured in the body's own coordinates, as it is drawn under the body's node: the node's
    // matrix places both the body and its box. Measured anew each time: the model may have
    // changed since.
    m_boundingBox = CreateContentBoundingBoxGeode(m_node.get());
    if (!m_boundingBox.valid()) return;
  }
  if (show && !shown) m_node->addChild(m_boundingBox.get());
  if (!show && shown) m_node->removeChild(m_boundingBox.get());
  // A still scene is not drawn again by itself: the box shows (or goes) at once.
  if (show != shown) scenorama::scene::GetSceneHost().RequestRedraw();
}

bool VhC3DBody::IsBoundingBoxShown() const {
  return m_node.valid() && m_boundingBox.valid() && m_node->containsNode(m_boundingBox.get());
}

void VhC3DBody::WriteModelValue(const std::string& name, const kt::com::Variant& value) {
  if (IModelObject* object = ModelObject())
    scenorama::access::SetAttributeValue(object, name, value);
}

// ---- Legacy keys --------------------------------------------------------------------------

HRESULT VhC3DBody::ReadLegacyDye(const std::string& section, VhCIniAccessObject* ini) {
  // The dye is applied only if all four keys can be read. Otherwise the values that were read stay
  // recorded, unread components become 0, and neither materials nor model object change. The
  // result is that of the last read, so an absent DyeR does not show in it if DyeB was found.
  if (ini == nullptr) return E_POINTER;
  bool all_read = true;
  std::string text;
  HRESULT hr = ini->ReadValue(section, "DyeEnabled", text);
  std::optional<std::int32_t> enabled = hr == S_OK ? kt::ParseInt32(kt::Trim(text)) : std::nullopt;
  if (!enabled) all_read = false;
  // Only the number 1 switches the dye on; 2 or unreadable text counts as off.
  SetDyeSettings(
      VhTDyeSettings{enabled.value_or(0) == 1 ? 1.0f : 0.0f, m_dye.red, m_dye.green, m_dye.blue});
  float* components[] = {&m_dye.red, &m_dye.green, &m_dye.blue};
  const char* keys[] = {"DyeR", "DyeG", "DyeB"};
  for (int i = 0; i < 3; ++i) {
    hr = ini->ReadValue(section, keys[i], text);
    // A component from 0 to 1; another number is reported and counts as unread.
    std::optional<float> value;
    if (hr == S_OK) {
      if (const std::string trimmed = kt::Trim(text); !trimmed.empty()) {
        value = scenorama::scene::ParseFileFloat(
            trimmed, scenorama::scene::VhEValueRange::kFraction, section, keys[i]);
      }
    }
    *components[i] = value.value_or(0.0f);
    if (!value) {
      all_read = false;
      if (i == 2) return hr;
    }
  }
  if (all_read && m_dye.enabled != 0.0f) {
    ApplyRenderMode(m_renderMode);
    SetDyeColor(m_dye.red, m_dye.green, m_dye.blue);
    ApplyTransparency(m_renderMode);
    if (IModelObject* object = ModelObject()) {
      if (scenorama::access::HasAttribute(object, "dye_enabled")) {
        scenorama::access::SetAttributeValue(object, "dye_enabled", kt::com::Variant::Int(1));
      } else {
        scenorama::access::AddAttribute(object, "dye_enabled", "1", kAttrTypeInt);
      }
      // The fraction is cut off: 0.5 * 255 = 127.5 becomes 127. Accepted components lie between 0
      // and 1, so the results stay between 0 and 255.
      const std::int32_t r = static_cast<std::int32_t>(m_dye.red * 255.0f);
      const std::int32_t g = static_cast<std::int32_t>(m_dye.green * 255.0f);
      const std::int32_t b = static_cast<std::int32_t>(m_dye.blue * 255.0f);
      // An existing attribute takes the colour as an array of three integers, while a new one is
      // created from text such as "127 0 255".
      if (scenorama::access::HasAttribute(object, "dye_color")) {
        VhCSafeArrayValue colour;
        colour.FromInt3(r, g, b);
        kt::com::Variant value;
        colour.ToVariant(&value);
        scenorama::access::SetAttributeValue(object, "dye_color", value);
      } else {
        scenorama::access::AddAttribute(object, "dye_color", kt::Format("%d %d %d", r, g, b),
                                        kAttrTypeIntTupel3);
      }
    }
  }
  return hr;
}

HRESULT VhC3DBody::ReadLegacyVisible(const std::string& section, VhCIniAccessObject* ini) {
  if (ini == nullptr) return E_POINTER;
  std::string text;
  const HRESULT hr = ini->ReadValue(section, "Visible", text);
  if (hr == S_OK) {
    // Text that is no number leaves the visibility as it is; a number other than 1 hides the body.
    // SetVisible() also passes the value to the model object.
    if (auto value = kt::ParseInt32(kt::Trim(text))) SetVisible(*value == 1);
  }
  return hr;
}

HRESULT VhC3DBody::WriteLegacyDye(const std::string& section, VhCIniAccessObject* ini) {
  if (ini == nullptr) return E_POINTER;
  const bool on = m_dye.enabled != 0.0f;
  HRESULT hr = ini->WriteValue(section, "DyeEnabled", kt::Format("%d", on ? 1 : 0), 1);
  const float values[] = {m_dye.red, m_dye.green, m_dye.blue};
  const char* keys[] = {"DyeR", "DyeG", "DyeB"};
  // Stops at the first failed write and returns its result. With the dye off, zeros are written in
  // place of the recorded colour, so that colour does not survive saving and loading.
  for (int i = 0; i < 3 && SUCCEEDED(hr); ++i) {
    hr = ini->WriteValue(section, keys[i],
                         kt::Format("%2f", on ? static_cast<double>(values[i]) : 0.0), 1);
  }
  return hr;
}

HRESULT VhC3DBody::WriteLegacyVisible(const std::string& section, VhCIniAccessObject* ini) {
  if (ini == nullptr) return E_POINTER;
  // Writes the recorded flag, which exists even for a body without a node.
  return ini->WriteValue(section, "Visible", kt::Format("%d", m_visible != 0 ? 1 : 0), 1);
}

// ---- VhC3DBodies --------------------------------------------------------------------------

VhC3DBodies::VhC3DBodies(VhCScenoramaDocument* document, osg::Group* parent_group,
                         const std::string& name, VhCKinetraAbstractNavigatorObject* parent)
    : VhC3DBody(document, parent, name, 0, std::string()), m_parentGroup(parent_group) {
  // A plain group, not a matrix transform: SetMatrix() has no effect on it and GetMatrix() gives
  // the identity.
  osg::ref_ptr<osg::Group> group = new osg::Group;
  group->setName(name);
  if (parent_group != nullptr) parent_group->addChild(group.get());
  SetNode(group.get());
  group->setUserData(new VhCOsgUserData(static_cast<VhCKinetraAbstractNavigatorObject*>(this)));
}

VhC3DBodies::~VhC3DBodies() {
  osg::ref_ptr<osg::Group> parent;
  // The parent group is not kept alive by this object and may be gone already; the lock then fails
  // and there is nothing to remove.
  if (m_parentGroup.lock(parent) && GetNode() != nullptr) parent->removeChild(GetNode());
}
