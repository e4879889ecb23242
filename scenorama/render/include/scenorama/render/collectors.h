// Node visitors that collect what the scene needs of a model's scene graph: drawables, texture
// file names, texture memory and the materials of a body's drawables as loaded.
// Each is used on the stack: let the node accept the visitor, then read the result.
#pragma once

#include <map>
#include <osg/Drawable>
#include <osg/Geode>
#include <osg/Material>
#include <osg/NodeVisitor>
#include <osg/Referenced>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/ref_ptr>
#include <string>
#include <vector>

// A drawable's material with its colours as loaded.
class VhCOsgMatMapObject : public osg::Referenced {
 public:
  VhCOsgMatMapObject(osg::Material* material, const osg::Vec4f& diffuse, const osg::Vec4f& specular,
                     const osg::Vec4f& ambient, float shininess)
      : material_(material),
        diffuse_(diffuse),
        specular_(specular),
        ambient_(ambient),
        shininess_(shininess) {}

  osg::Material* GetMaterial() const { return material_.get(); }
  const osg::Vec4f& GetDiffuse() const { return diffuse_; }
  const osg::Vec4f& GetSpecular() const { return specular_; }
  const osg::Vec4f& GetAmbient() const { return ambient_; }
  float GetShininess() const { return shininess_; }

 protected:
  ~VhCOsgMatMapObject() override { material_ = nullptr; }

 private:
  osg::ref_ptr<osg::Material> material_;
  osg::Vec4f diffuse_;
  osg::Vec4f specular_;
  osg::Vec4f ambient_;
  float shininess_ = 0.0f;
};

// Drawable -> its material record, ordered by drawable.
using VhCOsgMaterialMap = std::map<osg::Drawable*, osg::ref_ptr<VhCOsgMatMapObject>>;

// The drawables below a node in visiting order (not referenced). The asset manager names it
// VhCOsgAssetManager::VhCOsgDrawableCollector.
class VhCOsgDrawableCollector : public osg::NodeVisitor {
 public:
  VhCOsgDrawableCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Geode& geode) override;
  const std::vector<osg::Drawable*>& GetDrawables() const { return m_drawables; }

 private:
  std::vector<osg::Drawable*> m_drawables;
};

// The image file names of the textures in texture unit 0, each once.
class VhCOsgTextureCollector : public osg::NodeVisitor {
 public:
  VhCOsgTextureCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Node& node) override;
  void apply(osg::Geode& geode) override;
  const std::vector<std::string>& GetFileNames() const { return m_fileNames; }

 private:
  void Collect(const osg::StateSet* state_set);
  std::vector<std::string> m_fileNames;
};

// The memory of the 2-D textures in texture units 0 to 7, each texture once.
class VhCOsgTextureSizeVisitor : public osg::NodeVisitor {
 public:
  VhCOsgTextureSizeVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Node& node) override;
  void apply(osg::Geode& geode) override;
  // The sum of all entries divided by 1024 n times (0 bytes, 1 KB, 2 MB).
  float GetTotalSize(int n) const;
  const std::map<const osg::Texture2D*, float>& GetSizes() const { return m_sizes; }

  // Bytes per texel of an OpenGL internal texture format (3 for formats not known here).
  static float BytesPerTexel(GLint internal_format);

 private:
  void Measure(const osg::StateSet* state_set);
  std::map<const osg::Texture2D*, float> m_sizes;
};

// The materials of the drawables below a node with their front-and-back colours; with the copy
// flag set, each record holds a shallow copy of the material instead of the material itself.
class VhCOsgNodeMaterialCollector : public osg::NodeVisitor {
 public:
  VhCOsgNodeMaterialCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Geode& geode) override;

  void SetCopy(bool copy) { m_copy = copy; }
  bool GetCopy() const { return m_copy; }
  const VhCOsgMaterialMap& GetMaterialMap() const { return m_materials; }
  VhCOsgMaterialMap& GetMaterialMap() { return m_materials; }

 private:
  VhCOsgMaterialMap m_materials;
  bool m_copy = false;
};
