// ".dae": geometry through the installed COLLADA reader, the attribute block and the shader
// names from the file's "Kinetra" extra data (docs/assets.md).
#include <cstdio>
#include <filesystem>
#include <map>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/PositionAttitudeTransform>
#include <osg/Texture2D>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "internal.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
using internal::LocalName;
namespace {

// COLLADA files larger than this are not read (the document is held three times while it is
// read: as text, parsed, and by the installed reader).
constexpr std::uintmax_t kMaxDaeFileSize = 128u * 1024u * 1024u;

// The local name of an element ("vhattr:Attribute" -> "Attribute").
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

// The nodes of the model take the names of the file's nodes again (the reader was given
// stand-ins: it keeps a name only up to its first blank).
void RestoreNodeNames(osg::Node& root, const std::vector<std::string>& names) {
  struct Renamer : osg::NodeVisitor {
    explicit Renamer(const std::vector<std::string>& names)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), names_(names) {}
    void apply(osg::Node& node) override {
      Rename(node);
      traverse(node);
    }
    void Rename(osg::Node& node) const {
      const std::string& name = node.getName();
      const std::string_view prefix = internal::kStandInNamePrefix;
      if (name.compare(0, prefix.size(), prefix) != 0) return;
      const std::optional<std::int64_t> index = kt::ParseInt64(name.substr(prefix.size()));
      if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= names_.size()) return;
      node.setName(names_[static_cast<std::size_t>(*index)]);
    }
    const std::vector<std::string>& names_;
  } renamer(names);
  root.accept(renamer);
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

// A refused document: the error, nothing of what was read.
ModelReadResult Refused(const std::string& error) {
  ModelReadResult refused;
  refused.error = error;
  return refused;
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
  std::vector<std::string> repaired;
  internal::RepairColladaNumbers(document.child("COLLADA"), repaired);
  ReadDocument(document, name, result, extra);
  return result;
}

namespace {

// Why the reduced document's text may not go to the installed reader (empty: it may): bytes that
// are not UTF-8, control characters other than tab and line ends (the document writer gives them
// as character references "&#NN;"), U+FFFE or U+FFFF, none of which XML allows. The reader's XML
// library stops at such text and the reader then looped for good, warning without end (the
// document parser of our own takes it); nor is such a file read further with them left out: the
// reader leaks what it made of the geometry behind them.
std::string ForbiddenXmlText(std::string_view text) {
  if (!kt::IsValidUtf8(text)) return "bytes that are not UTF-8 text";
  for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 1)) {
    unsigned value = 0;
    std::size_t digit = at + 2;
    while (digit < text.size() && digit < at + 6 && text[digit] >= '0' && text[digit] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[digit] - '0');
      ++digit;
    }
    if (digit > at + 2 && digit < text.size() && text[digit] == ';' && value < 0x20 &&
        value != '\t' && value != '\n' && value != '\r') {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", value);
      return std::string("the control character ") + code + ", which XML does not allow";
    }
  }
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
  for (std::size_t at = text.find("\xEF\xBF"); at != std::string_view::npos;
       at = text.find("\xEF\xBF", at + 1)) {
    if (at + 2 < text.size() && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF')) {
      return std::string("the character ") + (text[at + 2] == '\xBE' ? "U+FFFE" : "U+FFFF") +
             ", which XML does not allow";
    }
  }
  return {};
}

// The installed reader's read of the reduced document, from memory. Its failures (it reports
// an array access out of range by an exception) are the document's error.
osg::ref_ptr<osg::Node> ReadReduced(const pugi::xml_document& document, const std::string& name,
                                    const osgDB::Options* options, std::string& error) {
  osgDB::ReaderWriter* stock = internal::StockDaeReader();
  if (stock == nullptr) {
    error = name + ": the COLLADA reader (osgdb_dae) is not installed";
    return nullptr;
  }
  osg::ref_ptr<osgDB::Options> stock_options =
      options != nullptr ? options->cloneOptions() : new osgDB::Options;
  // The diffuse texture and its coordinates in unit 0 (the COLLADA reader's default puts them in
  // unit 1), so that extra textures and shaders count units from 0.
  stock_options->setOptionString(stock_options->getOptionString() + " daeUseSequencedTextureUnits");
  std::ostringstream text;
  document.save(text, "", pugi::format_raw);
  if (const std::string forbidden = ForbiddenXmlText(text.view()); !forbidden.empty()) {
    error = name + ": the file holds " + forbidden;
    return nullptr;
  }
  // The reader hands the buffer on as a C string: it ends with a NUL.
  text << '\0';
  std::istringstream in(text.str());
  try {
    osgDB::ReaderWriter::ReadResult read = stock->readNode(in, stock_options.get());
    if (read.validNode()) return read.getNode();
    error = name + ": " +
            (read.message().empty() ? "the COLLADA reader read no scene" : read.message());
  } catch (const std::exception& failure) {
    error = name + ": the COLLADA reader failed (" + failure.what() + ")";
  }
  return nullptr;
}

ModelReadResult ReadColladaDocument(pugi::xml_document& document, const std::string& name,
                                    const std::string& folder, const ReadOptions& read_options,
                                    const osgDB::Options* options) {
  ModelReadResult result;
  DaeExtraData extra;
  std::vector<std::string> repaired;
  internal::RepairColladaNumbers(document.child("COLLADA"), repaired);
  for (const std::string& what : repaired) {
    kt::Logf(kt::LogLevel::kInfo, internal::kLogCategory, "%s: %s", name.c_str(), what.c_str());
  }
  if (!ReadDocument(document, name, result, extra)) return result;
  pugi::xml_node collada = document.child("COLLADA");
  const std::string up_axis = UpAxis(collada);
  std::vector<std::string> node_names;
  if (std::string refused =
          internal::ReduceForColladaReader(collada, folder, result.leftOut, node_names);
      !refused.empty()) {
    return Refused(name + ": " + refused);
  }
  // The reduced document once more (what the reduction made of controllers counts too).
  if (std::string refused = internal::CheckColladaDocument(collada); !refused.empty()) {
    return Refused(name + ": " + refused);
  }
  std::string error;
  osg::ref_ptr<osg::Node> read = ReadReduced(document, name, options, error);
  if (!read) return Refused(error);
  // The reader can still build meshes whose indices pass their arrays; they are not drawn.
  if (DropInconsistentGeometry(*read) > 0) {
    result.leftOut.push_back("meshes whose indices pass their vertices");
  }
  osg::ref_ptr<osg::Node> node = FileAxes(read.get(), up_axis);
  RestoreNodeNames(*node, node_names);
  NameGeodesAfterNodes(*node);

  const auto& shader_names = extra.shader_names;
  const auto& textures = extra.textures;
  if (!shader_names.empty() || !textures.empty()) {
    DrawablesByName names;
    node->accept(names);
    for (const NodeTexture& texture : textures) {
      const auto found = names.found.find(texture.node);
      if (found == names.found.end()) continue;
      osg::ref_ptr<osg::Texture2D> texture2d =
          LoadTexture(texture.image, folder, read_options, options);
      if (!texture2d) continue;
      for (osg::Drawable* drawable : found->second) {
        drawable->getOrCreateStateSet()->setTextureAttributeAndModes(
            static_cast<unsigned>(texture.unit), texture2d.get(), osg::StateAttribute::ON);
      }
    }
    std::set<osg::Drawable*> seen;
    for (const auto& [node_name, shader] : shader_names) {
      const auto found = names.found.find(node_name);
      if (found == names.found.end()) {
        return Refused(name + ": shader \"" + shader + "\" names node \"" + node_name +
                       "\", which has no geometry");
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

}  // namespace

ModelReadResult ReadDae(const std::string& file, const ReadOptions& read_options,
                        const osgDB::Options* options) {
  ModelReadResult result;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) {
    result.error = file + ": cannot be read";
    return result;
  }
  if (size > kMaxDaeFileSize) {
    result.error = file + ": file too large (" + std::to_string(size / (1024 * 1024)) +
                   " MB; COLLADA files are read up to " +
                   std::to_string(kMaxDaeFileSize / (1024 * 1024)) + " MB)";
    return result;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(file.c_str());
  if (!parsed) {
    result.error = ParseError(file, parsed);
    return result;
  }
  return ReadColladaDocument(document, file, osgDB::getFilePath(file), read_options, options);
}

ModelReadResult ReadDaeText(std::string_view text, const std::string& name,
                            const std::string& folder, const ReadOptions& read_options,
                            const osgDB::Options* options) {
  ModelReadResult result;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    result.error = ParseError(name, parsed);
    return result;
  }
  return ReadColladaDocument(document, name, folder, read_options, options);
}

}  // namespace kt::modelreader
