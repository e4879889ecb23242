// The part of a COLLADA document that the installed COLLADA reader is given.
//
// That reader trusts what it reads: it follows every reference without checking what it finds,
// reads an accessor's values from the array of its own <source> whatever the accessor names,
// takes colours, matrices and parameters by position without counting them, and reads skins,
// morphs, animations and other files' documents in the same way. So it never sees the file
// itself: the document is reduced to the elements that make a static model (geometry, its
// materials and images, the node tree), each checked, and written out again for it. What the
// reduction drops and what the model therefore does not show is told (`left_out`).
//
// The reduction also makes the document readable for that reader where the file is valid but
// the reader would fail on it: ids that are no valid URI fragments (blanks, quotes, non-ASCII
// letters, "#") are renamed, with every reference to them; image files are named by absolute
// file URIs, since the reader is given the document from memory.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"

namespace kt::modelreader::internal {
namespace {

std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) children.push_back(child);
  }
  return children;
}

// Every element below the root and the root itself, in document order (without recursion: the
// document may nest deep).
std::vector<pugi::xml_node> DocumentOrder(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> all;
  std::vector<pugi::xml_node> pending{root};
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    all.push_back(node);
    const std::size_t first = pending.size();
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_element) pending.push_back(child);
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
  return all;
}

// The whitespace-separated tokens of a text.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// How many numbers the text holds; nullopt when a token is not a finite number.
std::optional<std::size_t> CountNumbers(std::string_view text) {
  std::size_t count = 0;
  for (std::string_view token : Tokens(text)) {
    const std::optional<double> value = kt::ParseDouble(token);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    ++count;
  }
  return count;
}

bool AllUnsigned(std::string_view text) {
  for (std::string_view token : Tokens(text)) {
    const std::optional<std::int64_t> value = kt::ParseInt64(token);
    if (!value || *value < 0 || *value > 0xFFFFFFFFll) return false;
  }
  return true;
}

// "#id" -> "id"; nullopt for a reference that is not local (another file, or no '#').
std::optional<std::string> LocalTarget(std::string_view reference) {
  if (reference.size() < 2 || reference.front() != '#') return std::nullopt;
  return std::string(reference.substr(1));
}

// An id the installed reader resolves: a URI fragment of letters, digits and "_-.".
bool IsPlainId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// A file URI of an absolute path as the installed reader turns it back into the path: it
// decodes "%20" and "%23" only, and takes every other character as it stands.
std::string FileUri(const std::string& path) {
  std::string uri = "file://";
  for (char c : path) {
    if (c == ' ') {
      uri += "%20";
    } else if (c == '#') {
      uri += "%23";
    } else {
      uri.push_back(c);
    }
  }
  return uri;
}

// "%41" -> "A" in a URI path.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      const int high = hex(text[i + 1]);
      const int low = hex(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// What the model does not show of the scene's own lights and cameras.
constexpr const char* kLights = "lights (the scene has its own)";
constexpr const char* kCameras = "cameras (the scene has its own)";

class Reduction {
 public:
  Reduction(pugi::xml_node collada, std::string folder, std::vector<std::string>& left_out,
            std::vector<std::string>& node_names)
      : collada_(collada),
        folder_(std::move(folder)),
        left_out_(left_out),
        node_names_(node_names),
        graveyard_(collada.parent().append_child("kt_discarded")) {}
  ~Reduction() { graveyard_.parent().remove_child(graveyard_); }
  Reduction(const Reduction&) = delete;
  Reduction& operator=(const Reduction&) = delete;

  // Empty when the reduced document may be given to the installed reader, else why not.
  std::string Run() {
    // The root keeps its namespace and version only (an xml:base would move every reference).
    for (pugi::xml_attribute attribute = collada_.first_attribute(); attribute;) {
      pugi::xml_attribute next = attribute.next_attribute();
      const std::string_view name = attribute.name();
      if (name != "xmlns" && name != "version") collada_.remove_attribute(attribute);
      attribute = next;
    }
    IndexIds();
    ReplaceControllerInstances();
    KeepLibraries();
    RenameIds();
    by_id_.clear();
    IndexIds();
    // The libraries in the order of their references (an effect before the materials that name
    // it, a material before the instances that bind it): a reference to an element the reduction
    // dropped is dropped itself.
    std::vector<pugi::xml_node> libraries = Elements(collada_);
    static constexpr std::string_view kOrder[] = {
        "asset",         "library_images", "library_effects",       "library_materials",
        "library_geometries", "library_nodes", "library_visual_scenes", "scene"};
    const auto rank = [](const pugi::xml_node& node) {
      return std::find(std::begin(kOrder), std::end(kOrder), LocalName(node)) - std::begin(kOrder);
    };
    std::stable_sort(libraries.begin(), libraries.end(),
                     [&rank](const pugi::xml_node& a, const pugi::xml_node& b) {
                       return rank(a) < rank(b);
                     });
    for (pugi::xml_node library : libraries) {
      const std::string_view name = LocalName(library);
      if (name == "asset") {
        ReduceAsset(library);
      } else if (name == "library_images") {
        ReduceEach(library, "image", [this](pugi::xml_node image) { return ReduceImage(image); });
      } else if (name == "library_effects") {
        ReduceEach(library, "effect",
                   [this](pugi::xml_node effect) { return ReduceEffect(effect); });
      } else if (name == "library_materials") {
        ReduceEach(library, "material",
                   [this](pugi::xml_node material) { return ReduceMaterial(material); });
      } else if (name == "library_geometries") {
        ReduceEach(library, "geometry",
                   [this](pugi::xml_node geometry) { return ReduceGeometry(geometry); });
      } else if (name == "library_nodes") {
        ReduceEach(library, "node", [this](pugi::xml_node node) { return ReduceNode(node); });
      } else if (name == "library_visual_scenes") {
        ReduceEach(library, "visual_scene",
                   [this](pugi::xml_node scene) { return ReduceVisualScene(scene); });
      } else if (name == "scene") {
        ReduceScene(library);
      }
      if (!error_.empty()) return error_;
    }
    return error_;
  }

 private:
  void Tell(const std::string& what) {
    if (std::find(left_out_.begin(), left_out_.end(), what) == left_out_.end()) {
      left_out_.push_back(what);
    }
  }
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }
  // An element leaves the document it is in; it is kept aside until the reduction ends, so that
  // no reference to it dangles meanwhile.
  void Discard(pugi::xml_node node) {
    if (node) graveyard_.append_move(node);
  }

  static std::string Describe(const pugi::xml_node& node) {
    std::string text = "<" + std::string(LocalName(node));
    if (const char* id = node.attribute("id").value(); *id != '\0') {
      text += " id=\"" + std::string(id) + "\"";
    }
    return text + ">";
  }

  // Every element with an id, by id (the first of an id wins, as for the reader).
  void IndexIds() {
    for (pugi::xml_node node : DocumentOrder(collada_)) {
      if (const char* id = node.attribute("id").value(); *id != '\0') by_id_.emplace(id, node);
    }
  }

  pugi::xml_node Find(std::string_view reference, std::string_view kind) const {
    const std::optional<std::string> id = LocalTarget(reference);
    if (!id) return {};
    const auto found = by_id_.find(*id);
    if (found == by_id_.end() || LocalName(found->second) != kind) return {};
    for (pugi::xml_node up = found->second; up; up = up.parent()) {
      if (up == graveyard_) return {};  // discarded
    }
    return found->second;
  }

  // A skinned or morphed mesh becomes its mesh in the rest shape: the controller's instance is
  // replaced by a node with the skin's bind-shape matrix holding an instance of the mesh.
  void ReplaceControllerInstances() {
    std::vector<pugi::xml_node> instances;
    for (pugi::xml_node node : DocumentOrder(collada_)) {
      if (LocalName(node) == "instance_controller") instances.push_back(node);
    }
    for (pugi::xml_node instance : instances) {
      pugi::xml_node parent = instance.parent();
      std::string bind_shape;
      pugi::xml_node geometry;
      pugi::xml_node controller = Find(instance.attribute("url").value(), "controller");
      // A controller's source is a mesh or another controller (a skin of a morph): a few steps.
      for (int step = 0; step < 4 && controller && !geometry; ++step) {
        pugi::xml_node skin = controller.child("skin");
        pugi::xml_node morph = controller.child("morph");
        const char* source = skin    ? skin.attribute("source").value()
                             : morph ? morph.attribute("source").value()
                                     : "";
        if (skin && bind_shape.empty()) {
          const std::string matrix = skin.child_value("bind_shape_matrix");
          if (CountNumbers(matrix) == 16u) bind_shape = matrix;
        }
        Tell(skin ? "skinning (the mesh is shown in its rest shape)"
                  : "morph targets (the base mesh is shown)");
        geometry = Find(source, "geometry");
        controller = Find(source, "controller");
      }
      if (!geometry || LocalName(parent) != "node") {
        Tell("controllers without a mesh of this file");
        Discard(instance);
        continue;
      }
      pugi::xml_node node = parent.append_child("node");
      if (!bind_shape.empty()) node.append_child("matrix").text().set(bind_shape.c_str());
      pugi::xml_node mesh = node.append_child("instance_geometry");
      mesh.append_attribute("url") = ("#" + std::string(geometry.attribute("id").value())).c_str();
      if (pugi::xml_node bind = instance.child("bind_material")) mesh.append_copy(bind);
      Discard(instance);
    }
  }

  // The libraries of a static model stay; the others go, and what they would have added is told.
  void KeepLibraries() {
    for (pugi::xml_node child : Elements(collada_)) {
      const std::string_view name = LocalName(child);
      if (name == "asset" || name == "library_images" || name == "library_effects" ||
          name == "library_materials" || name == "library_geometries" || name == "library_nodes" ||
          name == "library_visual_scenes" || name == "scene") {
        continue;
      }
      if (name == "library_animations" && child.child("animation")) Tell("animations");
      if (name == "library_lights" && child.child("light")) Tell(kLights);
      if (name == "library_cameras" && child.child("camera")) Tell(kCameras);
      if (name.starts_with("library_physics") || name == "library_force_fields") {
        if (child.first_child()) Tell("physics");
      }
      if (name.starts_with("library_kinematics") || name == "library_joints" ||
          name == "library_articulated_systems") {
        if (child.first_child()) Tell("kinematics");
      }
      Discard(child);
    }
  }

  // Ids the reader cannot resolve get plain ones, and every reference follows.
  void RenameIds() {
    std::map<std::string, std::string> renamed;
    std::set<std::string> taken;
    for (const auto& [id, node] : by_id_) {
      if (IsPlainId(id)) taken.insert(id);
    }
    std::size_t next = 0;
    const std::vector<pugi::xml_node> all = DocumentOrder(collada_);
    for (pugi::xml_node node : all) {
      pugi::xml_attribute id = node.attribute("id");
      if (!id || IsPlainId(id.value())) continue;
      std::string fresh;
      do {
        fresh = "kt_id_" + std::to_string(++next);
      } while (taken.count(fresh) != 0);
      taken.insert(fresh);
      renamed.emplace(id.value(), fresh);
      // The reader names a node after its id when it has no name.
      if (LocalName(node) == "node" && !node.attribute("name")) {
        node.append_attribute("name") = id.value();
      }
      id.set_value(fresh.c_str());
    }
    if (renamed.empty()) return;
    for (pugi::xml_node node : all) {
      for (pugi::xml_attribute attribute : node.attributes()) {
        const std::optional<std::string> target = LocalTarget(attribute.value());
        if (!target) continue;
        const auto found = renamed.find(*target);
        if (found != renamed.end()) attribute.set_value(("#" + found->second).c_str());
      }
      // A surface names its image by its bare id.
      if (LocalName(node) == "init_from" && LocalName(node.parent()) == "surface") {
        const auto found = renamed.find(kt::Trim(node.child_value()));
        if (found != renamed.end()) node.text().set(found->second.c_str());
      }
    }
  }

  template <typename Reduce>
  void ReduceEach(pugi::xml_node library, std::string_view kind, Reduce reduce) {
    for (pugi::xml_node child : Elements(library)) {
      if (LocalName(child) != kind || !reduce(child)) Discard(child);
      if (!error_.empty()) return;
    }
  }

  // Removes the children whose names are not listed.
  void KeepOnly(pugi::xml_node node, std::initializer_list<std::string_view> names) {
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (std::find(names.begin(), names.end(), LocalName(child)) == names.end()) {
        gone.push_back(child);
      }
    }
    for (pugi::xml_node child : gone) Discard(child);
  }

  // ---- asset, images ----

  void ReduceAsset(pugi::xml_node asset) {
    KeepOnly(asset, {"unit", "up_axis"});
    if (pugi::xml_node unit = asset.child("unit")) {
      const std::optional<double> meter = kt::ParseDouble(unit.attribute("meter").value());
      if (!meter || !(*meter > 0.0) || !std::isfinite(*meter)) Discard(unit);
    }
    if (pugi::xml_node axis = asset.child("up_axis")) {
      const std::string value = kt::Trim(axis.child_value());
      if (value != "X_UP" && value != "Y_UP" && value != "Z_UP") Discard(axis);
    }
  }

  bool ReduceImage(pugi::xml_node image) {
    KeepOnly(image, {"init_from"});
    pugi::xml_node init = image.child("init_from");
    if (!init) return false;
    std::string uri = kt::Trim(init.child_value());
    // A relative reference or a file URI names a file; any other scheme is not read.
    std::string path;
    const std::size_t colon = uri.find(':');
    const std::size_t slash = uri.find('/');
    const bool has_scheme =
        colon != std::string::npos && colon > 1 && (slash == std::string::npos || colon < slash);
    if (has_scheme) {
      if (!kt::StartsWithIgnoreCase(uri, "file:")) {
        Tell("images that are not files");
        return false;
      }
      path = uri.substr(5);
      if (path.starts_with("///")) {
        path = path.substr(2);
      } else if (path.starts_with("//")) {
        Tell("images that are not files");  // another host
        return false;
      }
      path = Unescape(path);
    } else {
      path = Unescape(uri);
    }
    if (path.empty()) return false;
    const std::string file = kt::ResolveStoredPath(path, folder_).string();
    init.text().set(FileUri(file).c_str());
    return true;
  }

  // ---- effects ----

  bool ReduceEffect(pugi::xml_node effect) {
    // Parameters of the effect itself are found from the profile's textures too.
    KeepOnly(effect, {"newparam", "profile_COMMON"});
    for (pugi::xml_node param : Elements(effect)) {
      if (LocalName(param) == "newparam" && !ReduceNewparam(param)) Discard(param);
    }
    pugi::xml_node profile = effect.child("profile_COMMON");
    if (!profile) {
      return false;
    }
    // One profile: the reader reads the first.
    for (pugi::xml_node other = profile.next_sibling("profile_COMMON"); other;) {
      pugi::xml_node next = other.next_sibling("profile_COMMON");
      Discard(other);
      other = next;
    }
    KeepOnly(profile, {"newparam", "technique", "extra"});
    for (pugi::xml_node child : Elements(profile)) {
      const std::string_view name = LocalName(child);
      if (name == "newparam" && !ReduceNewparam(child)) Discard(child);
      if (name == "extra" && !ReduceProfileExtra(child)) Discard(child);
    }
    pugi::xml_node technique = profile.child("technique");
    if (!technique) return false;
    KeepOnly(technique, {"constant", "lambert", "phong", "blinn"});
    const std::vector<pugi::xml_node> shading = Elements(technique);
    if (shading.empty()) return false;
    for (std::size_t i = 1; i < shading.size(); ++i) Discard(shading[i]);
    ReduceShading(shading.front());
    return true;
  }

  // <newparam sid>: a <surface> with the image it is made from, or a <sampler2D> with its
  // source surface.
  bool ReduceNewparam(pugi::xml_node param) {
    if (!param.attribute("sid")) return false;
    KeepOnly(param, {"surface", "sampler2D"});
    const std::vector<pugi::xml_node> kinds = Elements(param);
    if (kinds.size() != 1) return false;
    pugi::xml_node kind = kinds.front();
    if (LocalName(kind) == "surface") {
      KeepOnly(kind, {"init_from", "format"});
      if (!kind.attribute("type")) kind.append_attribute("type") = "2D";
      return !kt::Trim(kind.child_value("init_from")).empty();
    }
    KeepOnly(kind, {"source", "wrap_s", "wrap_t", "minfilter", "magfilter", "mipfilter"});
    for (const char* name : {"wrap_s", "wrap_t"}) {
      pugi::xml_node wrap = kind.child(name);
      const std::string value = kt::Trim(wrap.child_value());
      if (wrap && value != "WRAP" && value != "MIRROR" && value != "CLAMP" && value != "BORDER" &&
          value != "NONE") {
        Discard(wrap);
      }
    }
    // wrap_t is read as wrap_s: without wrap_s, none.
    if (!kind.child("wrap_s")) Discard(kind.child("wrap_t"));
    for (const char* name : {"minfilter", "magfilter", "mipfilter"}) {
      pugi::xml_node filter = kind.child(name);
      const std::string value = kt::Trim(filter.child_value());
      if (filter && value != "NONE" && value != "NEAREST" && value != "LINEAR" &&
          value != "NEAREST_MIPMAP_NEAREST" && value != "LINEAR_MIPMAP_NEAREST" &&
          value != "NEAREST_MIPMAP_LINEAR" && value != "LINEAR_MIPMAP_LINEAR") {
        Discard(filter);
      }
    }
    return !kt::Trim(kind.child_value("source")).empty();
  }

  // The one extra the reader reads in a profile: double_sided of the GOOGLEEARTH profile.
  bool ReduceProfileExtra(pugi::xml_node extra) {
    KeepOnly(extra, {"technique"});
    for (pugi::xml_node technique : Elements(extra)) {
      if (std::string_view(technique.attribute("profile").value()) != "GOOGLEEARTH") {
        Discard(technique);
        continue;
      }
      KeepOnly(technique, {"double_sided"});
    }
    return static_cast<bool>(extra.child("technique"));
  }

  void ReduceShading(pugi::xml_node shading) {
    for (pugi::xml_node child : Elements(shading)) {
      const std::string_view name = LocalName(child);
      bool keep = false;
      if (name == "emission" || name == "ambient" || name == "diffuse" || name == "specular" ||
          name == "reflective" || name == "transparent") {
        keep = ReduceColorOrTexture(child);
        if (name == "transparent") {
          const std::string_view opaque = child.attribute("opaque").value();
          if (child.attribute("opaque") && opaque != "A_ONE" && opaque != "RGB_ZERO") {
            child.remove_attribute("opaque");
          }
        }
      } else if (name == "shininess" || name == "reflectivity" || name == "transparency" ||
                 name == "index_of_refraction") {
        KeepOnly(child, {"float"});
        keep = CountNumbers(child.child_value("float")) == 1u;
      }
      if (!keep) Discard(child);
    }
  }

  // A <color> of three or four numbers (written as four), or a <texture> with its two names.
  bool ReduceColorOrTexture(pugi::xml_node channel) {
    KeepOnly(channel, {"color", "texture"});
    const std::vector<pugi::xml_node> values = Elements(channel);
    if (values.size() != 1) return false;
    pugi::xml_node value = values.front();
    if (LocalName(value) == "color") {
      const std::string text = value.child_value();
      const std::optional<std::size_t> count = CountNumbers(text);
      if (count == 3u) {
        value.text().set((text + " 1").c_str());
        return true;
      }
      return count == 4u;
    }
    KeepOnly(value, {});
    if (kt::Trim(value.attribute("texture").value()).empty()) return false;
    if (!value.attribute("texcoord")) value.append_attribute("texcoord") = "";
    return true;
  }

  // ---- materials ----

  bool ReduceMaterial(pugi::xml_node material) {
    KeepOnly(material, {"instance_effect"});
    pugi::xml_node instance = material.child("instance_effect");
    if (!instance) return false;
    KeepOnly(instance, {});
    return static_cast<bool>(Find(instance.attribute("url").value(), "effect"));
  }

  // ---- geometry ----

  bool ReduceGeometry(pugi::xml_node geometry) {
    KeepOnly(geometry, {"mesh"});
    pugi::xml_node mesh = geometry.child("mesh");
    if (!mesh) {
      Tell("geometry other than meshes");
      return false;
    }
    KeepOnly(mesh, {"source", "vertices", "lines", "linestrips", "polygons", "polylist",
                    "triangles", "trifans", "tristrips"});
    for (pugi::xml_node child : Elements(mesh)) {
      const std::string_view name = LocalName(child);
      if (name == "source") {
        ReduceSource(child);
      } else if (name == "vertices") {
        KeepOnly(child, {"input"});
        for (pugi::xml_node input : Elements(child)) CheckInput(input, false);
      } else if (!ReducePrimitive(child)) {
        Discard(child);
      }
      if (!error_.empty()) return false;
    }
    return true;
  }

  // A source holds one array and reads it through one accessor: the reader takes the accessor's
  // count and stride over the array of this source, whatever the accessor names, so the
  // accessor must name that array and stay inside it.
  void ReduceSource(pugi::xml_node source) {
    KeepOnly(source, {"float_array", "Name_array", "IDREF_array", "bool_array", "int_array",
                      "technique_common"});
    pugi::xml_node array;
    for (pugi::xml_node child : Elements(source)) {
      if (LocalName(child) == "technique_common") continue;
      if (array) {
        Fail(Describe(source) + " holds more than one array");
        return;
      }
      array = child;
    }
    // Integer values of a mesh (positions given as an int_array) are read as floats: the
    // installed reader leaked what it made of an int_array source.
    if (array && LocalName(array) == "int_array") {
      std::string name = array.name();
      name.replace(name.size() - std::string_view("int_array").size(), std::string::npos,
                   "float_array");
      array.set_name(name.c_str());
    }
    pugi::xml_node technique = source.child("technique_common");
    if (!technique) return;  // nothing reads it
    KeepOnly(technique, {"accessor"});
    pugi::xml_node accessor = technique.child("accessor");
    if (!accessor) {
      Fail(Describe(source) + " has no accessor");
      return;
    }
    KeepOnly(accessor, {"param"});
    const std::string_view reference = accessor.attribute("source").value();
    if (reference.empty()) {
      Fail(Describe(source) + ": its accessor names no array");
      return;
    }
    const std::optional<std::string> target = LocalTarget(reference);
    if (!target) {
      Fail(Describe(source) + ": its accessor reads an array of another file (\"" +
           std::string(reference) + "\")");
      return;
    }
    if (!array || *target != array.attribute("id").value()) {
      Fail(Describe(source) + ": its accessor reads the array \"" + *target +
           "\", which is not the array of this source");
      return;
    }
    const std::optional<std::int64_t> count = kt::ParseInt64(accessor.attribute("count").value());
    const std::optional<std::int64_t> stride =
        accessor.attribute("stride") ? kt::ParseInt64(accessor.attribute("stride").value())
                                     : std::optional<std::int64_t>(1);
    const std::optional<std::int64_t> values = kt::ParseInt64(array.attribute("count").value());
    if (!count || !stride || !values || *count < 0 || *stride < 1 || *values < 0 ||
        *stride > 1024 ||
        static_cast<std::uint64_t>(*count) * static_cast<std::uint64_t>(*stride) >
            static_cast<std::uint64_t>(*values)) {
      Fail(Describe(source) + ": its accessor reads beyond its array");
    }
  }

  // An input of a primitive (with an offset) or of <vertices>: a semantic and a local source.
  bool CheckInput(pugi::xml_node input, bool with_offset) {
    KeepOnly(input, {});
    const std::string_view semantic = input.attribute("semantic").value();
    const std::string_view source = input.attribute("source").value();
    if (semantic.empty() || source.empty()) {
      Fail(Describe(input.parent()) + " has an input without a semantic or a source");
      return false;
    }
    if (!LocalTarget(source)) {
      Fail(Describe(input.parent()) + " has an input of another file (\"" + std::string(source) +
           "\")");
      return false;
    }
    for (const char* name : {"offset", "set"}) {
      pugi::xml_attribute attribute = input.attribute(name);
      if (!attribute) continue;
      const std::optional<std::int64_t> value = kt::ParseInt64(attribute.value());
      if (!value || *value < 0 || *value > 64) {
        Fail(Describe(input.parent()) + " has an input with a bad " + name);
        return false;
      }
    }
    if (with_offset && !input.attribute("offset")) input.append_attribute("offset") = "0";
    return true;
  }

  bool ReducePrimitive(pugi::xml_node primitive) {
    const std::string_view name = LocalName(primitive);
    const bool several_p =
        name == "linestrips" || name == "polygons" || name == "trifans" || name == "tristrips";
    // Polygons with holes (<ph>) are not read by the reader.
    if (primitive.child("ph")) Tell("polygons with holes");
    KeepOnly(primitive, {"input", "vcount", "p"});
    for (pugi::xml_node input : primitive.children("input")) {
      if (!CheckInput(input, true)) return false;
    }
    for (pugi::xml_node child : Elements(primitive)) {
      if (LocalName(child) != "input" && !AllUnsigned(child.child_value())) {
        Fail(Describe(primitive) + " has an index that is not a number");
        return false;
      }
    }
    const std::size_t lists = static_cast<std::size_t>(
        std::distance(primitive.children("p").begin(), primitive.children("p").end()));
    if (lists == 0) return false;  // draws nothing (and the reader would read a missing list)
    if (!several_p && lists > 1) {
      for (pugi::xml_node extra = primitive.child("p").next_sibling("p"); extra;) {
        pugi::xml_node next = extra.next_sibling("p");
        Discard(extra);
        extra = next;
      }
    }
    if (name == "polylist" && !primitive.child("vcount")) return false;
    if (name != "polylist") Discard(primitive.child("vcount"));
    return true;
  }

  // ---- nodes and scenes ----

  bool ReduceNode(pugi::xml_node node) {
    std::vector<pugi::xml_node> pending{node};
    while (!pending.empty()) {
      pugi::xml_node current = pending.back();
      pending.pop_back();
      // The reader takes a node's name as a single token (it ends at the first blank): the node
      // gets a stand-in, and the model's node its name again afterwards (its name, else its id).
      const char* name = current.attribute("name").value();
      node_names_.push_back(*name != '\0' ? name : current.attribute("id").value());
      if (!current.attribute("name")) current.append_attribute("name");
      current.attribute("name").set_value(
          (kStandInNamePrefix + std::to_string(node_names_.size() - 1)).c_str());
      KeepOnly(current,
               {"lookat", "matrix", "rotate", "scale", "skew", "translate", "instance_geometry",
                "instance_node", "node", "instance_camera", "instance_light"});
      for (pugi::xml_node child : Elements(current)) {
        const std::string_view name = LocalName(child);
        if (name == "node") {
          pending.push_back(child);
        } else if (name == "instance_camera" || name == "instance_light") {
          // The scene has its own cameras and lights.
          Tell(name == "instance_camera" ? kCameras : kLights);
          Discard(child);
        } else if (name == "instance_geometry") {
          if (!ReduceInstanceGeometry(child)) Discard(child);
        } else if (name == "instance_node") {
          KeepOnly(child, {});
          if (!Find(child.attribute("url").value(), "node")) {
            if (!LocalTarget(child.attribute("url").value())) Tell("parts in other files");
            Discard(child);
          }
        } else {
          const std::size_t expected = name == "matrix"   ? 16
                                       : name == "lookat" ? 9
                                       : name == "skew"   ? 7
                                       : name == "rotate" ? 4
                                                          : 3;
          const std::optional<std::size_t> count = CountNumbers(child.child_value());
          KeepOnly(child, {});
          if (count != expected) {
            // Only this transform is left out (the node is placed without it).
            Tell("transforms whose numbers cannot be read");
            Discard(child);
          }
        }
      }
    }
    return true;
  }

  bool ReduceInstanceGeometry(pugi::xml_node instance) {
    const std::string_view url = instance.attribute("url").value();
    if (!Find(url, "geometry")) {
      if (!LocalTarget(url)) Tell("parts in other files");
      return false;
    }
    KeepOnly(instance, {"bind_material"});
    pugi::xml_node bind = instance.child("bind_material");
    if (!bind) return true;
    KeepOnly(bind, {"technique_common"});
    pugi::xml_node technique = bind.child("technique_common");
    if (!technique) {
      Discard(bind);
      return true;
    }
    KeepOnly(technique, {"instance_material"});
    for (pugi::xml_node material : Elements(technique)) {
      KeepOnly(material, {"bind_vertex_input"});
      const bool good =
          material.attribute("symbol") && Find(material.attribute("target").value(), "material");
      if (!good) {
        Discard(material);
        continue;
      }
      for (pugi::xml_node input : Elements(material)) {
        KeepOnly(input, {});
        const std::optional<std::int64_t> set =
            input.attribute("input_set") ? kt::ParseInt64(input.attribute("input_set").value())
                                         : std::optional<std::int64_t>(0);
        if (!input.attribute("semantic") || !input.attribute("input_semantic") || !set ||
            *set < 0 || *set > 64) {
          Discard(input);
        }
      }
    }
    return true;
  }

  bool ReduceVisualScene(pugi::xml_node scene) {
    KeepOnly(scene, {"node"});
    for (pugi::xml_node node : Elements(scene)) {
      if (!ReduceNode(node)) return false;
    }
    return true;
  }

  void ReduceScene(pugi::xml_node scene) {
    KeepOnly(scene, {"instance_visual_scene"});
    for (pugi::xml_node instance : Elements(scene)) {
      KeepOnly(instance, {});
      if (!Find(instance.attribute("url").value(), "visual_scene")) Discard(instance);
    }
  }

  pugi::xml_node collada_;
  std::string folder_;
  std::vector<std::string>& left_out_;
  std::vector<std::string>& node_names_;
  pugi::xml_node graveyard_;
  std::unordered_map<std::string, pugi::xml_node> by_id_;
  std::string error_;
};

}  // namespace

std::string ReduceForColladaReader(pugi::xml_node collada, const std::string& folder,
                                   std::vector<std::string>& left_out,
                                   std::vector<std::string>& node_names) {
  return Reduction(collada, folder, left_out, node_names).Run();
}

}  // namespace kt::modelreader::internal
