/*
 * Switches a body between its render modes by changing the state set of its render node and the
 * colours of its materials. A mode change first decides whether the node shows the model or its
 * copy, then sets polygon, shading, culling and texture state, and finally adjusts the materials.
 * The last step reads the stored mode, so that must be set before the state is applied. The helper
 * holds a plain pointer to the body, which has to outlive its use here.
 */
#include "scenorama/render/render_mode.h"

#include <osg/CullFace>
#include <osg/PolygonMode>
#include <osg/ShadeModel>
#include <osg/Texture2D>

namespace {

constexpr osg::StateAttribute::GLModeValue kOff = osg::StateAttribute::OFF;
constexpr osg::StateAttribute::GLModeValue kOn = osg::StateAttribute::ON;
constexpr osg::StateAttribute::GLModeValue kOverride = osg::StateAttribute::OVERRIDE;

// Looks at direct children only; a null group or child counts as not contained.
bool HasChild(osg::Group* group, osg::Node* child) {
  return group != nullptr && child != nullptr && group->containsNode(child);
}

}  // namespace

VhCRenderModeHelper::VhCRenderModeHelper(scenorama::render::RenderModeBody* body) : m_body(body) {
  m_mode = body != nullptr ? body->GetRenderMode() : VhERenderMode_Textured;
}

// A null body is ignored and the previous one stays. The new body's mode is taken over, but
// nothing is applied to its scene graph yet.
void VhCRenderModeHelper::SetBody(scenorama::render::RenderModeBody* body) {
  if (body == nullptr) return;
  m_body = body;
  m_mode = body->GetRenderMode();
}

void VhCRenderModeHelper::SetRenderMode(std::int32_t /*previous_mode*/, std::int32_t mode) {
  // Stored before the early returns, so the mode is remembered even without a body or node, and
  // AdjustMaterials sees the new value.
  m_mode = mode;
  if (m_body == nullptr) return;
  osg::Group* node = m_body->GetRenderNode();
  if (node == nullptr) return;
  osg::StateSet* state_set = node->getOrCreateStateSet();

  osg::Node* existing_copy = m_body->GetModelCopy(false);
  const bool copy_shown = HasChild(node, existing_copy);
  const bool dye = m_body->IsDyeEnabled();
  // Transparent mode always needs the copy; other modes need it only while dye is enabled. If the
  // right child is already shown, nothing is swapped.
  if (mode != VhERenderMode_Transparent) {
    if (!dye && copy_shown) {
      if (osg::Node* model = m_body->GetModelChild()) node->addChild(model);
      node->removeChild(existing_copy);
      // The material set changes with the child, and before ApplyModeToStateSet, because
      // AdjustMaterials then asks the body for its live materials.
      m_body->UseModelMaterials();
    } else if (dye && !copy_shown) {
      if (osg::Node* copy = m_body->GetModelCopy(true)) node->addChild(copy);
      node->removeChild(m_body->GetModelChild());
      m_body->UseCopyMaterials();
    }
  } else if (!copy_shown) {
    if (osg::Node* copy = m_body->GetModelCopy(true)) node->addChild(copy);
    node->removeChild(m_body->GetModelChild());
    m_body->UseCopyMaterials();
  }
  ApplyModeToStateSet(state_set, mode);
}

void VhCRenderModeHelper::ApplyModeToStateSet(osg::StateSet* state_set, std::int32_t mode) {
  if (state_set == nullptr) return;
  // Attributes already in the state set are reused and changed in place; new ones are made only
  // where none of that type exists.
  osg::ref_ptr<osg::PolygonMode> polygon_mode =
      dynamic_cast<osg::PolygonMode*>(state_set->getAttribute(osg::StateAttribute::POLYGONMODE));
  if (!polygon_mode.valid()) polygon_mode = new osg::PolygonMode;
  osg::ref_ptr<osg::ShadeModel> shade_model =
      dynamic_cast<osg::ShadeModel*>(state_set->getAttribute(osg::StateAttribute::SHADEMODEL));
  if (!shade_model.valid()) shade_model = new osg::ShadeModel(osg::ShadeModel::SMOOTH);
  osg::ref_ptr<osg::CullFace> cull_face =
      dynamic_cast<osg::CullFace*>(state_set->getAttribute(osg::StateAttribute::CULLFACE));
  if (!cull_face.valid()) cull_face = new osg::CullFace(osg::CullFace::BACK);
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;

  polygon_mode->setMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::FILL);
  shade_model->setMode(osg::ShadeModel::FLAT);
  cull_face->setMode(osg::CullFace::BACK);

  // A common starting state, so nothing of the previous mode survives the switch. OVERRIDE makes a
  // setting win over those further down the graph. Without ON it also turns the associated mode
  // off, so the empty texture here disables texturing on unit 0 for the whole body.
  state_set->setAttributeAndModes(polygon_mode.get(), kOff);
  state_set->setAttributeAndModes(shade_model.get(), kOverride);
  state_set->setTextureAttributeAndModes(0, texture.get(), kOverride);
  state_set->setAttributeAndModes(cull_face.get(), kOn);

  switch (mode) {
    case VhERenderMode_Gouraud:
      shade_model->setMode(osg::ShadeModel::SMOOTH);
      // The texture override from above stays in force, so Gouraud and Flat show the body without
      // its textures.
      state_set->setAttributeAndModes(shade_model.get(), kOn | kOverride);
      break;
    case VhERenderMode_Flat:
      shade_model->setMode(osg::ShadeModel::FLAT);
      state_set->setAttributeAndModes(shade_model.get(), kOn | kOverride);
      break;
    case VhERenderMode_WireFrame:
      shade_model->setMode(osg::ShadeModel::SMOOTH);
      state_set->setAttributeAndModes(shade_model.get(), kOff);
      polygon_mode->setMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE);
      state_set->setAttributeAndModes(polygon_mode.get(), kOn | kOverride);
      // OVERRIDE without ON switches culling off below this node too, so the lines of faces turned
      // away stay visible.
      state_set->setAttributeAndModes(cull_face.get(), kOverride);
      // Without OVERRIDE, textures set further down apply again.
      state_set->setTextureAttributeAndModes(0, texture.get(), kOn);
      break;
    // Textured and Transparent both end here: the body's own shading and textures take effect.
    default:
      shade_model->setMode(osg::ShadeModel::SMOOTH);
      state_set->setAttributeAndModes(shade_model.get(), kOff);
      state_set->setTextureAttributeAndModes(0, texture.get(), kOn);
      break;
  }
  AdjustMaterials();
}

void VhCRenderModeHelper::AdjustMaterials() {
  if (m_body == nullptr) return;
  const VhCOsgMaterialMap records = m_body->GetLiveMaterials();
  const auto face = osg::Material::FRONT_AND_BACK;
  // These modes put back the recorded diffuse and specular colours, undoing the white that the
  // textured branch may have set.
  const bool restore = m_mode == VhERenderMode_Gouraud || m_mode == VhERenderMode_Flat ||
                       m_mode == VhERenderMode_WireFrame;
  for (const auto& [drawable, record] : records) {
    if (drawable == nullptr || !record.valid() || record->GetMaterial() == nullptr) continue;
    osg::Material* material = record->GetMaterial();
    if (restore) {
      material->setDiffuse(face, record->GetDiffuse());
      material->setSpecular(face, record->GetSpecular());
      continue;
    }
    const osg::StateSet* own = drawable->getStateSet();
    const bool textured =
        own != nullptr && dynamic_cast<const osg::Texture2D*>(
                              own->getTextureAttribute(0, osg::StateAttribute::TEXTURE)) != nullptr;
    // A modulating texture is multiplied by the lit colour, so a red diffuse would tint it; white
    // leaves its colours unchanged. Only a texture in the drawable's own state set, on unit 0,
    // counts.
    material->setDiffuse(face, textured ? osg::Vec4f(1, 1, 1, 1) : record->GetDiffuse());
    material->setSpecular(face, record->GetSpecular());
    material->setShininess(face, record->GetShininess());
  }
}
