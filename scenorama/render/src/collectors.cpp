/*
 * Gathers data from an OpenSceneGraph scene while its nodes accept one of these visitors:
 * drawables, texture file names, estimated texture memory and materials. Each visitor fills a
 * member container during the walk, so results are complete only once the walk has ended. Both
 * texture visitors read state sets through one lookup that lets only 2D textures pass. The geode
 * overloads loop over the drawables themselves, because state sets and materials are often
 * attached there and not to the node.
 */
#include "scenorama/render/collectors.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <osg/Image>

#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace {

// Gives null for a missing state set, an empty unit and a texture that is not 2D (the cast fails),
// so callers need only one check.
const osg::Texture2D* Texture2DInUnit(const osg::StateSet* state_set, unsigned int unit) {
  if (state_set == nullptr) return nullptr;
  return dynamic_cast<const osg::Texture2D*>(
      state_set->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
}

}  // namespace

// ---- Drawables ----------------------------------------------------------------------------------

void VhCOsgDrawableCollector::apply(osg::Geode& geode) {
  for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
    // Nothing filters duplicates: a geode reached through two parents adds its drawables twice.
    m_drawables.push_back(geode.getDrawable(i));
  }
}

// ---- Texture file names -------------------------------------------------------------------------

void VhCOsgTextureCollector::Collect(const osg::StateSet* state_set) {
  const osg::Texture2D* texture = Texture2DInUnit(state_set, 0);
  if (texture == nullptr || texture->getImage() == nullptr) return;
  const std::string& name = texture->getImage()->getFileName();
  // The linear search keeps the names unique and in the order they were first met; two images with
  // the same file name give one entry.
  if (std::find(m_fileNames.begin(), m_fileNames.end(), name) == m_fileNames.end()) {
    m_fileNames.push_back(name);
  }
}

void VhCOsgTextureCollector::apply(osg::Node& node) {
  Collect(node.getStateSet());
  traverse(node);
}

void VhCOsgTextureCollector::apply(osg::Geode& geode) {
  for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
    Collect(geode.getDrawable(i)->getStateSet());
  }
}

// ---- Texture memory -----------------------------------------------------------------------------

float VhCOsgTextureSizeVisitor::BytesPerTexel(GLint internal_format) {
  switch (internal_format) {
    // The plain numbers 1 to 4 are the legacy form of an internal format, a count of components,
    // taken here as one byte each.
    case 1:
    case GL_ALPHA:
    case GL_ALPHA8:
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case GL_INTENSITY:
    case GL_INTENSITY8:
    case GL_RED:
    case 0x8229:  // GL_R8
      return 1.0f;
    case 2:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8:
    case 0x8227:  // GL_RG
    case 0x822B:  // GL_RG8
    case GL_LUMINANCE16:
    case GL_ALPHA16:
    case 0x822A:  // GL_R16
    case 0x822D:  // GL_R16F
      return 2.0f;
    case 3:
    case GL_RGB:
    case GL_RGB8:
    case GL_BGR:
    case 0x8C41:  // GL_SRGB8
      return 3.0f;
    case 4:
    case GL_RGBA:
    case GL_RGBA8:
    case GL_BGRA:
    case GL_RGB10_A2:
    case 0x8C43:  // GL_SRGB8_ALPHA8
    case 0x822E:  // GL_R32F
    case 0x822F:  // GL_RG16F
      return 4.0f;
    case GL_RGB16:
    case 0x881B:  // GL_RGB16F
      return 6.0f;
    case GL_RGBA16:
    case 0x881A:  // GL_RGBA16F
    case 0x8230:  // GL_RG32F
      return 8.0f;
    case 0x8815:  // GL_RGB32F
      return 12.0f;
    case 0x8814:  // GL_RGBA32F
      return 16.0f;
    // Packed formats: 3+3+2 bits fill one byte, while the 15 or 16 bits of the next group take
    // two.
    case GL_R3_G3_B2:
      return 1.0f;
    case GL_RGB5:
    case GL_RGBA4:
    case GL_RGB5_A1:
      return 2.0f;
    // S3TC stores blocks of 4x4 texels: 8 bytes per block for DXT1 give half a byte per texel, 16
    // bytes for DXT3 and DXT5 give one.
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
      return 0.5f;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
      return 1.0f;
    // An unlisted format counts as three bytes per texel, so the total is an estimate.
    default:
      return 3.0f;
  }
}

void VhCOsgTextureSizeVisitor::Measure(const osg::StateSet* state_set) {
  if (state_set == nullptr) return;
  for (unsigned int unit = 0; unit < 8; ++unit) {
    const osg::Texture2D* texture = Texture2DInUnit(state_set, unit);
    if (texture == nullptr) continue;
    const float texels = static_cast<float>(texture->getTextureWidth()) *
                         static_cast<float>(texture->getTextureHeight());
    // Keyed by texture, so one shared by many state sets counts once and a second visit just
    // rewrites the same entry. Only the base level is counted: 1024 x 512 texels in DXT1 give
    // 524288 * 0.5 = 262144 bytes.
    m_sizes[texture] = texels * BytesPerTexel(texture->getInternalFormat());
  }
}

void VhCOsgTextureSizeVisitor::apply(osg::Node& node) {
  Measure(node.getStateSet());
  traverse(node);
}

void VhCOsgTextureSizeVisitor::apply(osg::Geode& geode) {
  Measure(geode.getStateSet());
  for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
    Measure(geode.getDrawable(i)->getStateSet());
  }
}

float VhCOsgTextureSizeVisitor::GetTotalSize(int n) const {
  double total = 0.0;
  for (const auto& [texture, size] : m_sizes) total += size;
  // Each step of n moves up one unit: 0 gives bytes, 1 KiB, 2 MiB. A total of 262144 bytes with n
  // = 1 returns 256.
  for (int i = 0; i < n; ++i) total /= 1024.0;
  return static_cast<float>(total);
}

// ---- Materials ----------------------------------------------------------------------------------

void VhCOsgNodeMaterialCollector::apply(osg::Geode& geode) {
  for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
    osg::Drawable* drawable = geode.getDrawable(i);
    osg::StateSet* state_set = drawable->getStateSet();
    if (state_set == nullptr) continue;
    auto* material =
        dynamic_cast<osg::Material*>(state_set->getAttribute(osg::StateAttribute::MATERIAL));
    if (material == nullptr) continue;
    // The first entry for a drawable stays. Testing before the copy avoids making a material that
    // would not be stored.
    if (m_materials.count(drawable) != 0) continue;
    // With m_copy set the entry gets a material of its own; otherwise it gets the one in the
    // scene, and changes made through it show on every drawable that shares it.
    osg::ref_ptr<osg::Material> held =
        m_copy ? new osg::Material(*material, osg::CopyOp::SHALLOW_COPY) : material;
    const auto face = osg::Material::FRONT_AND_BACK;
    m_materials.emplace(
        drawable,
        new VhCOsgMatMapObject(held.get(), material->getDiffuse(face), material->getSpecular(face),
                               material->getAmbient(face), material->getShininess(face)));
  }
}
