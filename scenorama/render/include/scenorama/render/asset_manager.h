// The process-wide cache of model files and shader programs.
//
// Every scene object that shows a model takes its model root from here; the static bodies'
// road and bump shaders and the shader names the model reader reports become cached programs
// here. Models are read through OpenSceneGraph's reader registry with the reader options below;
// ".dae" and ".wrl" reach the model reader of platform/modelreader (docs/assets.md).
//
// Paths are texts as the scene stores them (stored Windows form or file-system form, resolved
// through kt/base/paths.h); cache keys are the texts as given (case-sensitive). UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <osg/Drawable>
#include <osg/Group>
#include <osg/Node>
#include <osg/Program>
#include <osg/Shader>
#include <osg/ref_ptr>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scenorama/render/collectors.h"

namespace kt::modelreader {
class ImageScope;
}

// Drawable -> shader name, as the model reader hands it back under the plug-in data
// "shaderNodes" (owned by the reader's options).
using VhTShaderNodeMap = std::map<osg::Drawable*, std::string>;

// A shader declaration of a static body's attribute: "uniform", "sampler2D"/"int", value; or
// "varying", "vertexAttribBinding", location, for a program.
struct VhTShaderDeclaration {
  std::string qualifier;
  std::string name;
  std::string type;
  std::string value;
  std::string programName;
};

class VhCOsgAssetManager {
 public:
  using VhCOsgDrawableCollector = ::VhCOsgDrawableCollector;

  // The instance, created on first use. Creating it needs the application's object library
  // service (scenorama/access/object_library.h): without one it raises kt::com::ComError
  // (E_POINTER).
  static VhCOsgAssetManager* GetInstance();
  // Destroys the instance (its caches go); the next GetInstance starts afresh.
  static void DestroyInstance();
  // True while an instance exists (GetInstance would not create one).
  static bool HasInstance();

  VhCOsgAssetManager(const VhCOsgAssetManager&) = delete;
  VhCOsgAssetManager& operator=(const VhCOsgAssetManager&) = delete;

  // ---- Models ----
  // The cached root of (path, flag) while the file is not newer than when it was loaded, else
  // LoadModel. Never null: a file that cannot be read gives an empty root (cached, warned once).
  osg::Group* GetModel(const std::string& path, bool vrml_transform);
  // Reads the file anew and replaces the cache entry of (path, flag). The root belongs to the
  // cache; callers take their own reference.
  osg::Group* LoadModel(const std::string& path, bool vrml_transform);
  // The reader's XML attribute block of the path's latest load; empty when never loaded.
  std::string GetModelAttributes(const std::string& path) const;
  // Why the last read of the model file gave no model (the reader's message), empty when it
  // gave one or was not read.
  std::string GetModelReadError(const std::string& path) const;
  // What the model of the path's last read does not show of its file (the reader's list of
  // parts read past, "; "-separated), empty when it shows all of it or gave no model.
  std::string GetModelLeftOut(const std::string& path) const;
  // A deep copy of nodes, drawables, state sets, state attributes, arrays, primitives and
  // uniforms; textures, images and shapes stay shared. Null for null.
  static osg::ref_ptr<osg::Node> CloneModel(const osg::Node* node);
  // Forgets the node in the node set (nothing of this system adds to it).
  void UnregisterNode(osg::Node* node);
  // The attributes of a model's attribute block that belong to the model rather than to the
  // object placing it: the road surface's shader attributes. A static body that takes a new
  // model takes these from the model's block.
  static const std::vector<std::string>& GetModelAttributeNames();

  // ---- Shaders ----
  // The shader folder: component folder + "..\Assets\" (stored form, trailing backslash).
  std::string GetShaderDirectory() const { return m_shaderDirectory; }
  // Creates and caches the program of that name unless cached; shaders come from the shader
  // cache (one osg::Shader per file). When a file cannot be read, nothing is cached and a later
  // call tries again.
  void CreateProgram(const std::string& name, const std::string& vertex_file,
                     const std::string& fragment_file);
  // "streetShader" goes on the node (ON), "bumpBaseShader" on the node (ON|OVERRIDE), any
  // other program on every drawable below the node (ON).
  void AssignShaderToNode(osg::Node* node, const std::string& name,
                          const std::string& vertex_file, const std::string& fragment_file);
  // The program on the drawable's state set (ON|OVERRIDE).
  void AssignShaderToDrawable(osg::Drawable* drawable, const std::string& name,
                              const std::string& vertex_file, const std::string& fragment_file);
  // Each drawable gets the program of its shader name from <shader folder><name>.vert/.frag.
  void AssignShadersFromReader(const VhTShaderNodeMap& shaders);
  void ApplyShaderDeclaration(osg::Node* node, const VhTShaderDeclaration& declaration);
  // Every cached program is linked again in the contexts that use it.
  void DirtyAllPrograms();

  // ---- Inspection ----
  osg::Program* FindProgram(const std::string& name) const;
  osg::Shader* FindShader(const std::string& file) const;
  std::size_t GetModelCount() const { return m_models.size(); }
  const std::vector<std::string>& GetNoOptimizeNames() const { return m_noOptimizeNames; }
  float GetMaxTextureAnisotropy() const { return m_maxAnisotropy; }

  // The optimiser options used on every model not named in the no-optimisation list.
  static constexpr unsigned int kOptimizerOptions = 0x110F9;

 private:
  VhCOsgAssetManager();
  ~VhCOsgAssetManager();

  using ModelKey = std::pair<std::string, bool>;
  std::map<ModelKey, osg::ref_ptr<osg::Group>> m_models;
  std::map<ModelKey, std::uint32_t> m_modelTimes;
  std::map<std::string, std::string> m_modelAttributes;
  std::map<std::string, osg::ref_ptr<osg::Program>> m_programs;
  std::map<std::string, osg::ref_ptr<osg::Shader>> m_shaders;
  std::set<osg::Node*> m_nodes;
  std::set<std::string> m_warnedPaths;
  std::map<std::string, std::string> m_readErrors;
  std::map<std::string, std::string> m_leftOut;
  // The scene's models share each image file and keep within one budget of decoded images.
  std::unique_ptr<kt::modelreader::ImageScope> m_images;
  // The primitive indices each cached model draws in a frame.
  std::map<ModelKey, std::uint64_t> m_drawnIndices;
  std::vector<std::string> m_noOptimizeNames;
  float m_maxAnisotropy = 8.0f;
  std::string m_shaderDirectory;
  std::string m_customerObjectsPath;
  std::string m_makerObjectsPath;
};
