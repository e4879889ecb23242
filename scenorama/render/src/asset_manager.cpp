// The asset manager: model, attribute-block, program and shader caches.
#include "scenorama/render/asset_manager.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <osg/LightModel>
#include <osg/NodeVisitor>
#include <osg/StateSet>
#include <osg/Texture>
#include <osg/Uniform>
#include <osgDB/Options>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgUtil/Optimizer>
#include <osgUtil/SmoothingVisitor>
#include <sstream>

#include "kt/base/interrupt.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/object_library.h"
#include "kt/modelreader/model_reader.h"
#include "scenorama/access/object_library.h"
#include "scenorama/render/render_services.h"

namespace {

constexpr const char* kLogCategory = "assets";

VhCOsgAssetManager*& Instance() {
  static VhCOsgAssetManager* instance = nullptr;
  return instance;
}

// The component folder in the stored form with its trailing backslash.
std::string ComponentFolderText() {
  std::string folder = kt::ToStoredPath(scenorama::render::GetRenderHost().GetComponentDirectory());
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

// The crease angle of a "recalc_normals" attribute in the block, in degrees; nullopt when the
// block has none or it carries no readable value.
std::optional<double> RecalcNormalsAngle(const std::string& block) {
  static const std::string kAttribute = "<vhattr:Attribute name=\"recalc_normals\"";
  std::size_t at = block.find(kAttribute);
  while (at != std::string::npos) {
    const char next = at + kAttribute.size() < block.size() ? block[at + kAttribute.size()] : '\0';
    if (next == '>' || next == ' ') break;
    at = block.find(kAttribute, at + 1);
  }
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end_of_attribute = block.find("</vhattr:Attribute>", at);
  const std::size_t open = block.find("<vhattr:value>", at);
  if (open == std::string::npos || open > end_of_attribute) return std::nullopt;
  const std::size_t begin = open + std::string("<vhattr:value>").size();
  const std::size_t close = block.find("</vhattr:value>", begin);
  if (close == std::string::npos) return std::nullopt;
  return kt::ParseDouble(kt::Trim(std::string_view(block).substr(begin, close - begin)));
}

// Owns the drawables of a reader's shader map while the model is finished, so that no entry
// dangles whatever the optimiser does.
std::vector<osg::ref_ptr<osg::Drawable>> HoldDrawables(const VhTShaderNodeMap& shaders) {
  std::vector<osg::ref_ptr<osg::Drawable>> held;
  held.reserve(shaders.size());
  for (const auto& [drawable, name] : shaders) held.emplace_back(drawable);
  return held;
}

// Drawables with different shader names must not share a state set (the programs go on the
// drawables' state sets, and the optimiser merges only drawables with the same state set): a
// drawable whose state set it shares with other drawables gets a copy of its own.
void SeparateSharedStateSets(const VhTShaderNodeMap& shaders) {
  for (const auto& [drawable, name] : shaders) {
    if (drawable == nullptr) continue;
    osg::StateSet* state = drawable->getStateSet();
    if (state != nullptr && state->getNumParents() > 1) {
      drawable->setStateSet(
          static_cast<osg::StateSet*>(state->clone(osg::CopyOp::SHALLOW_COPY)));
    }
  }
}

// The optimizer's texture settings drop a texture's image once it was uploaded. A texture
// whose OpenGL object is released (a context that goes for good, full-screen mode's, takes the
// objects it drew with) could then never be made again, and the ground and road of every view
// lost their textures: the images stay.
class KeepTextureImagesVisitor final : public osg::NodeVisitor {
 public:
  KeepTextureImagesVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Node& node) override {
    Keep(node.getStateSet());
    traverse(node);
  }
  void apply(osg::Drawable& drawable) override { Keep(drawable.getStateSet()); }

 private:
  static void Keep(osg::StateSet* state_set) {
    if (state_set == nullptr) return;
    for (unsigned int unit = 0; unit < state_set->getTextureAttributeList().size(); ++unit) {
      auto* texture = dynamic_cast<osg::Texture*>(
          state_set->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
      if (texture != nullptr) texture->setUnRefImageDataAfterApply(false);
    }
  }
};

void KeepTextureImages(osg::Node& node) {
  KeepTextureImagesVisitor keeper;
  node.accept(keeper);
}

}  // namespace

VhCOsgAssetManager* VhCOsgAssetManager::GetInstance() {
  if (Instance() == nullptr) Instance() = new VhCOsgAssetManager();
  return Instance();
}

void VhCOsgAssetManager::DestroyInstance() {
  delete Instance();
  Instance() = nullptr;
}

bool VhCOsgAssetManager::HasInstance() { return Instance() != nullptr; }

VhCOsgAssetManager::VhCOsgAssetManager()
    : m_noOptimizeNames{"groupelement.wrl", "groupelement.dae"},
      m_shaderDirectory(ComponentFolderText() + "..\\Assets\\") {
  kt::modelreader::RegisterModelReader();
  m_images = std::make_unique<kt::modelreader::ImageScope>();
  const std::optional<VhTObjectLibraryFolders> folders =
      scenorama::access::GetObjectLibraryFolders();
  if (!folders) {
    kt::com::Raise(E_POINTER, IObjectLibraryPaths::kIid, "no object library service");
  }
  m_customerObjectsPath = folders->customer;
  m_makerObjectsPath = folders->maker;
}

VhCOsgAssetManager::~VhCOsgAssetManager() {
  m_models.clear();
  m_modelTimes.clear();
  m_modelAttributes.clear();
  m_programs.clear();
  for (auto& [file, shader] : m_shaders) {
    if (!shader) continue;
    shader->setShaderSource("");
    shader->releaseGLObjects();
  }
  m_shaders.clear();
  m_nodes.clear();
}

osg::Group* VhCOsgAssetManager::GetModel(const std::string& path, bool vrml_transform) {
  const ModelKey key(path, vrml_transform);
  const auto found = m_models.find(key);
  if (found != m_models.end()) {
    const auto time = m_modelTimes.find(key);
    const std::uint32_t stored = time == m_modelTimes.end() ? 0 : time->second;
    if (stored >= GetFileWriteTimeSince1970(path)) return found->second.get();
  }
  return LoadModel(path, vrml_transform);
}

const std::vector<std::string>& VhCOsgAssetManager::GetModelAttributeNames() {
  static const std::vector<std::string> names{
      "basetexture",        "decalMap",       "batterTexture",  "roadSurfaceTexture",
      "roadFrictionMapTexture", "roadSurfaceTexX", "roadSurfaceTexY"};
  return names;
}

osg::Group* VhCOsgAssetManager::LoadModel(const std::string& path, bool vrml_transform) {
  // The text is UTF-8 already: it becomes a file-system path only through kt/base/paths.h.
  const std::string file_name = kt::ResolveStoredPath(path).string();
  osg::ref_ptr<osg::Group> root = new osg::Group;

  osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
  options->setObjectCacheHint(osgDB::Options::CACHE_NONE);
  options->setPluginStringData("useShininess", "30.0");
  options->setPluginStringData("useAmbientIntensity", "0.7");
  options->setPluginStringData("useSpecularity", "1.0");
  options->setPluginStringData("autoloadProxies", "0");
  options->setPluginStringData("kinetraAssignsShaders", "1");
  options->setPluginStringData("vhCustomerPath", m_customerObjectsPath);
  options->setPluginStringData("vhObjectsPath", m_makerObjectsPath);
  if (!vrml_transform) options->setPluginStringData("useVrmlTransform", "0");
  if (m_maxAnisotropy > 1.0f) {
    std::ostringstream text;
    text << m_maxAnisotropy;
    options->setPluginStringData("useMaxTexAnisotropy", text.str());
  }

  osg::ref_ptr<osg::Node> node;
  // Only the model formats the model reader reads are read (the installed readers of other
  // formats trust their files): another one is refused unopened, with the reason.
  std::string refused = kt::modelreader::ModelFileRefusal(file_name);
  // A file that is not there is not looked for along the reader's search paths (a scene whose
  // thousands of model files are missing).
  std::error_code error;
  bool missing = false;
  if (refused.empty() && std::filesystem::path(file_name).is_absolute() &&
      !std::filesystem::exists(file_name, error)) {
    refused = "the file does not exist";
    missing = true;
  }
  osgDB::ReaderWriter::ReadResult result =
      refused.empty() ? osgDB::Registry::instance()->readNode(file_name, options.get())
                      : osgDB::ReaderWriter::ReadResult(refused);
  if (result.validNode()) node = result.getNode();
  const ModelKey key(path, vrml_transform);
  // What the models draw in every frame: one model at most kMaxModelIndices (the readers check
  // the file's own scene; Inline files and images add up here), the scene's models together at
  // most kMaxSceneIndices. A model beyond either is not shown (software rendering would take
  // minutes a frame, and the program would answer nothing in between).
  std::uint64_t drawn = 0;
  if (node) {
    drawn = kt::modelreader::CountDrawnIndices(*node);
    std::uint64_t others = 0;
    for (const auto& [other, indices] : m_drawnIndices) {
      if (other != key) others += indices;
    }
    if (drawn > kt::modelreader::kMaxModelIndices) {
      node = nullptr;
      result = osgDB::ReaderWriter::ReadResult(
          kt::Format("%s: the model draws %llu indices a frame (at most %llu a model)",
                     file_name.c_str(), static_cast<unsigned long long>(drawn),
                     static_cast<unsigned long long>(kt::modelreader::kMaxModelIndices)));
    } else if (others + drawn > kt::modelreader::kMaxSceneIndices) {
      node = nullptr;
      result = osgDB::ReaderWriter::ReadResult(kt::Format(
          "%s: the model draws %llu indices a frame, and the scene's other models %llu (at "
          "most %llu in all)",
          file_name.c_str(), static_cast<unsigned long long>(drawn),
          static_cast<unsigned long long>(others),
          static_cast<unsigned long long>(kt::modelreader::kMaxSceneIndices)));
    } else if (kt::InterruptRequested()) {
      // Ctrl+C or SIGTERM during the read: the model is not finished (optimised, smoothed).
      node = nullptr;
      result = osgDB::ReaderWriter::ReadResult(file_name + ": the load was interrupted");
    }
  }
  if (node) {
    m_drawnIndices[key] = drawn;
  } else {
    m_drawnIndices.erase(key);
  }
  if (node) {
    m_readErrors.erase(path);
  } else {
    const std::string why = result.message().empty() ? "cannot be read" : result.message();
    m_readErrors[path] = why;
    // A missing file is the scene's to tell (one message for all of a load's missing models: a
    // scene of 100 000 of them gave as many log lines).
    if (m_warnedPaths.insert(path).second) {
      kt::Logf(missing ? kt::LogLevel::kInfo : kt::LogLevel::kWarning, kLogCategory,
               "model \"%s\": %s", path.c_str(), why.c_str());
    }
  }

  const std::string attributes = options->getPluginStringData("xmlAttributes");
  const auto* shaders = static_cast<const VhTShaderNodeMap*>(options->getPluginData("shaderNodes"));
  std::vector<osg::ref_ptr<osg::Drawable>> held;
  if (node && shaders != nullptr) {
    // The programs go on before the optimiser merges drawables (see SeparateSharedStateSets).
    held = HoldDrawables(*shaders);
    SeparateSharedStateSets(*shaders);
    AssignShadersFromReader(*shaders);
  }

  const std::string lower_path = kt::ToLower(NormalizeBackslashes(path));
  if (node) {
    bool optimize = true;
    for (const std::string& name : m_noOptimizeNames) {
      if (lower_path.find(name) != std::string::npos) optimize = false;
    }
    if (optimize) {
      osgUtil::Optimizer optimizer;
      optimizer.optimize(node.get(), kOptimizerOptions);
      KeepTextureImages(*node);
      // What the optimiser made of a broken mesh is not drawn or smoothed.
      kt::modelreader::DropInconsistentGeometry(*node);
    }
    if (const std::optional<double> degrees = RecalcNormalsAngle(attributes)) {
      osgUtil::SmoothingVisitor smoothing;
      smoothing.setCreaseAngle(static_cast<float>(*degrees * 3.1415927 / 180.0));
      node->accept(smoothing);
    }
    root->addChild(node.get());
  }
  if (lower_path.find("varnholt objects\\old(prior kin 2.3)") != std::string::npos) {
    osg::StateSet* state = root->getOrCreateStateSet();
    osg::ref_ptr<osg::LightModel> light_model = new osg::LightModel;
    light_model->setTwoSided(true);
    state->setAttributeAndModes(light_model.get(),
                                osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
  }

  m_models[key] = root;
  m_modelAttributes[path] = attributes;
  if (const std::string left_out = options->getPluginStringData("leftOut");
      node && !left_out.empty()) {
    m_leftOut[path] = left_out;
  } else {
    m_leftOut.erase(path);
  }
  m_modelTimes[key] = GetFileWriteTimeSince1970(path);
  return root.get();
}

std::string VhCOsgAssetManager::GetModelReadError(const std::string& path) const {
  const auto found = m_readErrors.find(path);
  return found == m_readErrors.end() ? std::string() : found->second;
}

std::string VhCOsgAssetManager::GetModelLeftOut(const std::string& path) const {
  const auto found = m_leftOut.find(path);
  return found == m_leftOut.end() ? std::string() : found->second;
}

std::string VhCOsgAssetManager::GetModelAttributes(const std::string& path) const {
  const auto found = m_modelAttributes.find(path);
  return found == m_modelAttributes.end() ? std::string() : found->second;
}

osg::ref_ptr<osg::Node> VhCOsgAssetManager::CloneModel(const osg::Node* node) {
  if (node == nullptr) return nullptr;
  const osg::CopyOp copy(osg::CopyOp::DEEP_COPY_OBJECTS | osg::CopyOp::DEEP_COPY_NODES |
                         osg::CopyOp::DEEP_COPY_DRAWABLES | osg::CopyOp::DEEP_COPY_STATESETS |
                         osg::CopyOp::DEEP_COPY_STATEATTRIBUTES | osg::CopyOp::DEEP_COPY_ARRAYS |
                         osg::CopyOp::DEEP_COPY_PRIMITIVES | osg::CopyOp::DEEP_COPY_UNIFORMS);
  return static_cast<osg::Node*>(node->clone(copy));
}

void VhCOsgAssetManager::UnregisterNode(osg::Node* node) { m_nodes.erase(node); }

void VhCOsgAssetManager::CreateProgram(const std::string& name, const std::string& vertex_file,
                                       const std::string& fragment_file) {
  if (m_programs.count(name) != 0) return;
  const auto shader = [this](const std::string& file, osg::Shader::Type type) {
    osg::ref_ptr<osg::Shader>& entry = m_shaders[file];
    if (!entry) {
      entry = osgDB::readRefShaderFile(type, kt::ResolveStoredPath(file).string());
      if (!entry) {
        kt::Logf(kt::LogLevel::kWarning, kLogCategory, "shader \"%s\" cannot be read",
                 file.c_str());
      }
    }
    return entry;
  };
  const osg::ref_ptr<osg::Shader> vertex = shader(vertex_file, osg::Shader::VERTEX);
  const osg::ref_ptr<osg::Shader> fragment = shader(fragment_file, osg::Shader::FRAGMENT);
  if (!vertex || !fragment) return;
  osg::ref_ptr<osg::Program> program = new osg::Program;
  program->setName(name);
  program->addBindAttribLocation("Tangent", 6);
  program->addBindAttribLocation("Binormal", 7);
  program->addShader(vertex.get());
  program->addShader(fragment.get());
  m_programs[name] = program;
}

void VhCOsgAssetManager::AssignShaderToNode(osg::Node* node, const std::string& name,
                                            const std::string& vertex_file,
                                            const std::string& fragment_file) {
  if (node == nullptr) return;
  CreateProgram(name, vertex_file, fragment_file);
  osg::Program* program = FindProgram(name);
  if (program == nullptr) return;
  if (name == "streetShader") {
    node->getOrCreateStateSet()->setAttributeAndModes(program, osg::StateAttribute::ON);
  } else if (name == "bumpBaseShader") {
    node->getOrCreateStateSet()->setAttributeAndModes(
        program, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  } else {
    VhCOsgDrawableCollector collector;
    node->accept(collector);
    for (osg::Drawable* drawable : collector.GetDrawables()) {
      drawable->getOrCreateStateSet()->setAttributeAndModes(program, osg::StateAttribute::ON);
    }
  }
}

void VhCOsgAssetManager::AssignShaderToDrawable(osg::Drawable* drawable, const std::string& name,
                                                const std::string& vertex_file,
                                                const std::string& fragment_file) {
  if (drawable == nullptr) return;
  CreateProgram(name, vertex_file, fragment_file);
  osg::Program* program = FindProgram(name);
  if (program == nullptr) return;
  drawable->getOrCreateStateSet()->setAttributeAndModes(
      program, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
}

void VhCOsgAssetManager::AssignShadersFromReader(const VhTShaderNodeMap& shaders) {
  for (const auto& [drawable, name] : shaders) {
    AssignShaderToDrawable(drawable, name, m_shaderDirectory + name + ".vert",
                           m_shaderDirectory + name + ".frag");
  }
}

void VhCOsgAssetManager::ApplyShaderDeclaration(osg::Node* node,
                                                const VhTShaderDeclaration& declaration) {
  if (node == nullptr) return;
  if (declaration.qualifier == "uniform" &&
      (declaration.type == "sampler2D" || declaration.type == "int")) {
    const std::int64_t parsed = kt::ParseIntPrefix(kt::Trim(declaration.value));
    const int value = static_cast<int>(std::clamp<std::int64_t>(parsed, INT32_MIN, INT32_MAX));
    node->getOrCreateStateSet()->addUniform(new osg::Uniform(declaration.name.c_str(), value),
                                            osg::StateAttribute::ON |
                                                osg::StateAttribute::OVERRIDE);
  } else if (declaration.qualifier == "varying" && !declaration.programName.empty() &&
             declaration.type == "vertexAttribBinding") {
    if (osg::Program* program = FindProgram(declaration.programName)) {
      const std::int64_t location = kt::ParseIntPrefix(kt::Trim(declaration.value));
      if (location >= 0 && location <= INT32_MAX) {
        program->addBindAttribLocation(declaration.name, static_cast<GLuint>(location));
      }
    }
  }
}

void VhCOsgAssetManager::DirtyAllPrograms() {
  for (auto& [name, program] : m_programs) program->dirtyProgram();
}

osg::Program* VhCOsgAssetManager::FindProgram(const std::string& name) const {
  const auto found = m_programs.find(name);
  return found == m_programs.end() ? nullptr : found->second.get();
}

osg::Shader* VhCOsgAssetManager::FindShader(const std::string& file) const {
  const auto found = m_shaders.find(file);
  return found == m_shaders.end() ? nullptr : found->second.get();
}
