// ".dae": geometry through the installed COLLADA reader, the attribute block and the shader
// names from the file's "Kinetra" extra data (docs/assets.md).
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/PositionAttitudeTransform>
#include <osg/Texture2D>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <pugixml.hpp>

#include <map>
#include <set>
#include <sstream>

#include "internal.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
namespace {

// The local name of an element ("vhattr:Attribute" -> "Attribute").
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node KinetraTechnique(const pugi::xml_node& owner) {
  for (pugi::xml_node extra : owner.children("extra")) {
    for (pugi::xml_node technique : extra.children("technique")) {
      if (std::string_view(technique.attribute("profile").value()) == "Kinetra") return technique;
    }
  }
  return {};
}

// Every node name below the scene graph with its drawables.
class DrawablesByName : public osg::NodeVisitor {
 public:
  DrawablesByName() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
  void apply(osg::Node& node) override {
    path_names_.push_back(node.getName());
    traverse(node);
    path_names_.pop_back();
  }
  void apply(osg::Geode& geode) override {
    path_names_.push_back(geode.getName());
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
      osg::Drawable* drawable = geode.getDrawable(i);
      for (const std::string& name : path_names_) {
        if (!name.empty()) found[name].push_back(drawable);
      }
      if (!drawable->getName().empty()) found[drawable->getName()].push_back(drawable);
    }
    path_names_.pop_back();
  }
  std::map<std::string, std::vector<osg::Drawable*>> found;

 private:
  std::vector<std::string> path_names_;
};

std::string UpAxis(const pugi::xml_node& collada) {
  const std::string axis = kt::Trim(collada.child("asset").child_value("up_axis"));
  return axis.empty() ? "Y_UP" : axis;
}

// The model in the file's own axes turned Y-up: the COLLADA reader turns a Y_UP scene Z-up with
// the attitude of its root; models here stay Y-up (the scene places them), so that attitude goes,
// and a Z_UP or X_UP scene is turned Y-up instead.
osg::ref_ptr<osg::Node> FileAxes(osg::Node* read, const std::string& up_axis) {
  osg::ref_ptr<osg::Node> node = read;
  if (auto* pat = dynamic_cast<osg::PositionAttitudeTransform*>(node.get())) {
    pat->setAttitude(osg::Quat());
  }
  osg::Matrix turn;
  if (up_axis == "Z_UP") {
    turn = osg::Matrix::rotate(-osg::PI_2, osg::X_AXIS);  // z up becomes y up
  } else if (up_axis == "X_UP") {
    turn = osg::Matrix::rotate(osg::PI_2, osg::Z_AXIS);  // x up becomes y up
  } else {
    return node;
  }
  osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(turn);
  transform->setName(node->getName());
  transform->addChild(node.get());
  return transform;
}

// The COLLADA reader names the group of a scene node, not its Geode: an unnamed Geode takes the
// name of its parent group, so that the Geodes carry the names the model gives its parts.
void NameGeodesAfterNodes(osg::Node& root) {
  struct Namer : osg::NodeVisitor {
    Namer() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override {
      if (geode.getName().empty() && geode.getNumParents() > 0) {
        geode.setName(geode.getParent(0)->getName());
      }
    }
  } namer;
  root.accept(namer);
}

struct NodeTexture {
  std::string node;
  std::int32_t unit = 0;
  std::string image;
};

osg::ref_ptr<osg::Texture2D> LoadTexture(const std::string& image, const std::string& folder,
                                         const ReadOptions& read_options,
                                         const osgDB::Options* options) {
  const std::string file = kt::ResolveStoredPath(image, folder).string();
  osg::ref_ptr<osg::Image> loaded = osgDB::readRefImageFile(file, options);
  if (!loaded) {
    kt::Logf(kt::LogLevel::kWarning, internal::kLogCategory, "texture \"%s\" cannot be read",
             file.c_str());
    return nullptr;
  }
  osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(loaded.get());
  texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
  texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
  texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
  texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
  if (read_options.maxAnisotropy > 1.0f) texture->setMaxAnisotropy(read_options.maxAnisotropy);
  return texture;
}

}  // namespace

namespace {

// What the reader takes from the document itself, besides the geometry.
struct DaeExtraData {
  std::vector<std::pair<std::string, std::string>> shader_names;
  std::vector<NodeTexture> textures;
};

// The checks (internal::CheckColladaDocument), the attribute block into `result`, and the shader
// names and textures of the nodes. False with result.error set when the document is refused.
bool ReadDocument(const pugi::xml_document& document, const std::string& file,
                  ModelReadResult& result, DaeExtraData& extra) {
  const pugi::xml_node collada = document.child("COLLADA");
  if (!collada) {
    result.error = file + ": not a COLLADA file (no COLLADA root element)";
    return false;
  }
  if (const std::string refused = internal::CheckColladaDocument(collada); !refused.empty()) {
    result.error = file + ": " + refused;
    return false;
  }

  // The attribute block: the Attribute elements of the document's Kinetra technique, written
  // as "vhattr:Attribute" elements.
  if (const pugi::xml_node technique = KinetraTechnique(collada)) {
    for (pugi::xml_node attribute : technique.children()) {
      if (LocalName(attribute) != "Attribute") continue;
      const std::string name = attribute.attribute("name").value();
      if (name.empty()) {
        result.error = file + ": an attribute of the Kinetra extra data has no name";
        return false;
      }
      pugi::xml_node value_node;
      for (pugi::xml_node child : attribute.children()) {
        if (LocalName(child) == "value") value_node = child;
      }
      const std::string value = value_node ? value_node.child_value() : attribute.child_value();
      pugi::xml_document out;
      pugi::xml_node element = out.append_child("vhattr:Attribute");
      element.append_attribute("name") = name.c_str();
      if (const pugi::xml_attribute type = attribute.attribute("type")) {
        element.append_attribute("type") = type.value();
      }
      element.append_child("vhattr:value").append_child(pugi::node_pcdata).set_value(value.c_str());
      std::ostringstream text;
      element.print(text, "", pugi::format_raw);
      if (!result.attributes.empty()) result.attributes += "\n";
      result.attributes += text.str();
    }
  }

  // Shader names and extra textures of the visual scene's nodes (by name, else by id).
  for (pugi::xpath_node hit : collada.select_nodes("//node")) {
    const pugi::xml_node node = hit.node();
    const pugi::xml_node technique = KinetraTechnique(node);
    if (!technique) continue;
    std::string name = node.attribute("name").value();
    if (name.empty()) name = node.attribute("id").value();
    if (name.empty()) {
      result.error = file + ": a node with Kinetra extra data has neither name nor id";
      return false;
    }
    const std::string shader = kt::Trim(technique.child_value("shader"));
    if (!shader.empty()) extra.shader_names.emplace_back(name, shader);
    for (pugi::xml_node texture : technique.children("texture")) {
      const std::optional<std::int32_t> unit = kt::ParseInt32(texture.attribute("unit").value());
      const std::string image = kt::Trim(texture.child_value());
      if (!unit || *unit < 0 || *unit > 15 || image.empty()) {
        result.error = file + ": node \"" + name +
                       "\": a texture needs a unit from 0 to 15 and an image file";
        return false;
      }
      extra.textures.push_back({name, *unit, image});
    }
  }
  return true;
}

std::string ParseError(const std::string& file, const pugi::xml_parse_result& parsed) {
  return file + ": not well-formed XML at byte " + std::to_string(parsed.offset) + ": " +
         parsed.description();
}

}  // namespace

ModelReadResult CheckDaeText(std::string_view text, const std::string& name) {
  ModelReadResult result;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    result.error = ParseError(name, parsed);
    return result;
  }
  DaeExtraData extra;
  ReadDocument(document, name, result, extra);
  return result;
}

ModelReadResult ReadDae(const std::string& file, const ReadOptions& read_options,
                        const osgDB::Options* options) {
  ModelReadResult result;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(file.c_str());
  if (!parsed) {
    result.error = ParseError(file, parsed);
    return result;
  }
  DaeExtraData extra;
  if (!ReadDocument(document, file, result, extra)) return result;
  const pugi::xml_node collada = document.child("COLLADA");
  const auto& shader_names = extra.shader_names;
  const auto& textures = extra.textures;

  osgDB::ReaderWriter* stock = internal::StockDaeReader();
  if (stock == nullptr) {
    result.error = file + ": the COLLADA reader (osgdb_dae) is not installed";
    return result;
  }
  osg::ref_ptr<osgDB::Options> stock_options =
      options != nullptr ? options->cloneOptions() : new osgDB::Options;
  // The diffuse texture and its coordinates in unit 0 (the COLLADA reader's default puts them in
  // unit 1), so that extra textures and shaders count units from 0.
  stock_options->setOptionString(stock_options->getOptionString() +
                                 " daeUseSequencedTextureUnits");
  osgDB::ReaderWriter::ReadResult read = stock->readNode(file, stock_options.get());
  if (!read.validNode()) {
    result.error = file + ": " + (read.message().empty() ? "the COLLADA reader read no scene"
                                                          : read.message());
    return result;
  }
  osg::ref_ptr<osg::Node> node = FileAxes(read.getNode(), UpAxis(collada));
  NameGeodesAfterNodes(*node);

  if (!shader_names.empty() || !textures.empty()) {
    DrawablesByName names;
    node->accept(names);
    for (const NodeTexture& texture : textures) {
      const auto found = names.found.find(texture.node);
      if (found == names.found.end()) continue;
      osg::ref_ptr<osg::Texture2D> texture2d =
          LoadTexture(texture.image, osgDB::getFilePath(file), read_options, options);
      if (!texture2d) continue;
      for (osg::Drawable* drawable : found->second) {
        drawable->getOrCreateStateSet()->setTextureAttributeAndModes(
            static_cast<unsigned>(texture.unit), texture2d.get(), osg::StateAttribute::ON);
      }
    }
    std::set<osg::Drawable*> seen;
    for (const auto& [name, shader] : shader_names) {
      const auto found = names.found.find(name);
      if (found == names.found.end()) {
        result.error = file + ": shader \"" + shader + "\" names node \"" + name +
                       "\", which has no geometry";
        return result;
      }
      for (osg::Drawable* drawable : found->second) {
        if (seen.insert(drawable).second && read_options.returnShaders) {
          result.shaders.emplace_back(drawable, shader);
        }
      }
    }
  }
  result.node = node;
  return result;
}

}  // namespace kt::modelreader
