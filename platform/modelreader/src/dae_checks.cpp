// The checks a COLLADA document passes before the installed COLLADA reader sees it. That reader
// trusts the file: an accessor that reads beyond its array, an index beyond its source or a
// scene nested thousands of levels deep crash it. Here the whole document is walked once
// (without recursion) and such a file is refused with the reason.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal.h"
#include "kt/base/text.h"
#include "kt/modelreader/model_reader.h"

namespace kt::modelreader::internal {
namespace {

// Nodes nested deeper than this are refused (the VRML reader takes the same depth); elements
// of any kind deeper than kMaxElementDepth.
constexpr int kMaxNodeDepth = 200;
constexpr int kMaxElementDepth = 400;
// No array of a model holds more values than this (a declared count above it is a corrupt or
// hostile file; the reader would allocate it first).
constexpr std::uint64_t kMaxArrayValues = 64u * 1024u * 1024u;
// Nodes that instance other nodes build a larger tree than the file shows: a visual scene, every
// instance expanded and all its root nodes together, holds at most this many nodes, and the
// geometry it instances at most this many indices (a few nodes can instance one mesh a million
// times; software rendering draws the scene in every frame).
constexpr std::uint64_t kMaxExpandedNodes = kt::modelreader::kMaxModelNodes;
constexpr std::uint64_t kMaxExpandedIndices = kt::modelreader::kMaxModelIndices;

std::uint64_t AddSaturated(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

std::string Figure(std::uint64_t value) {
  return value == std::numeric_limits<std::uint64_t>::max() ? "more than 18 quintillion"
                                                            : std::to_string(value);
}

bool IsArrayElement(std::string_view name) {
  return name == "float_array" || name == "int_array" || name == "Name_array" ||
         name == "bool_array" || name == "IDREF_array" || name == "SIDREF_array" ||
         name == "token_array";
}

bool IsPrimitiveElement(std::string_view name) {
  return name == "triangles" || name == "lines" || name == "linestrips" || name == "polylist" ||
         name == "polygons" || name == "trifans" || name == "tristrips";
}

// The whitespace-separated tokens of a text.
template <typename Visit>
void ForEachToken(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') ++i;
    if (i > start) visit(text.substr(start, i - start));
  }
}

std::uint64_t CountTokens(std::string_view text) {
  std::uint64_t count = 0;
  ForEachToken(text, [&count](std::string_view) { ++count; });
  return count;
}

std::optional<std::uint64_t> UnsignedAttribute(const pugi::xml_node& node, const char* name,
                                               std::uint64_t fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return fallback;
  const std::optional<std::int64_t> value = kt::ParseInt64(attribute.value());
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

// "#id" -> "id"; empty for another kind of reference.
std::string_view LocalReference(const char* text) {
  std::string_view reference = text;
  if (reference.size() < 2 || reference.front() != '#') return {};
  return reference.substr(1);
}

std::string Describe(const pugi::xml_node& node) {
  std::string text = "<" + std::string(node.name());
  if (const char* id = node.attribute("id").value(); *id != '\0') {
    text += " id=\"" + std::string(id) + "\"";
  }
  return text + ">";
}

struct Accessor {
  pugi::xml_node node;
  std::string_view array;  // the referenced array's id
  std::uint64_t count;
  std::uint64_t stride;
  std::uint64_t offset;
  std::uint64_t params;
};

// The expanded depth and size of every node: an iterative walk over the nodes and the nodes
// their instances name, each node once.
std::string CheckNodeInstances(
    const std::vector<pugi::xml_node>& nodes,
    const std::unordered_map<std::string_view, std::uint64_t>& geometry_indices) {
  std::unordered_map<const void*, std::size_t> index;
  std::unordered_map<std::string_view, std::size_t> by_id;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    index.emplace(nodes[i].internal_object(), i);
    if (const char* id = nodes[i].attribute("id").value(); *id != '\0') by_id.emplace(id, i);
  }
  // The nodes below each node: its child nodes and the nodes its instances name.
  std::vector<std::vector<std::size_t>> below(nodes.size());
  // The indices of the geometry each node instances itself.
  std::vector<std::uint64_t> load(nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (pugi::xml_node child : nodes[i].children()) {
      const std::string_view child_name = LocalName(child);
      if (child_name == "instance_geometry") {
        const auto found = geometry_indices.find(LocalReference(child.attribute("url").value()));
        if (found != geometry_indices.end()) {
          load[i] = AddSaturated(load[i], found->second);
        }
      } else if (child_name == "node") {
        below[i].push_back(index.at(child.internal_object()));
      } else if (child_name == "instance_node") {
        const std::string_view reference = LocalReference(child.attribute("url").value());
        if (reference.empty()) continue;  // a node of another file is not read
        const auto target = by_id.find(reference);
        if (target == by_id.end()) {
          return Describe(nodes[i]) + " instances the node \"" + std::string(reference) +
                 "\", which does not exist";
        }
        below[i].push_back(target->second);
      }
    }
  }
  enum class State : std::uint8_t { kNew, kOpen, kDone };
  std::vector<State> state(nodes.size(), State::kNew);
  std::vector<std::uint64_t> size(nodes.size(), 1);
  std::vector<int> depth(nodes.size(), 1);
  for (std::size_t root = 0; root < nodes.size(); ++root) {
    if (state[root] != State::kNew) continue;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};  // node, next below
    state[root] = State::kOpen;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < below[node].size()) {
        const std::size_t child = below[node][next++];
        if (state[child] == State::kOpen) {
          return Describe(nodes[child]) + " contains an instance of itself";
        }
        if (state[child] == State::kNew) {
          state[child] = State::kOpen;
          stack.emplace_back(child, 0);
        }
        continue;
      }
      for (const std::size_t child : below[node]) {
        size[node] = AddSaturated(size[node], size[child]);
        load[node] = AddSaturated(load[node], load[child]);
        depth[node] = std::max(depth[node], depth[child] + 1);
      }
      if (depth[node] > kMaxNodeDepth) {
        return "nodes are nested more than " + std::to_string(kMaxNodeDepth) + " deep";
      }
      if (size[node] > kMaxExpandedNodes) {
        return Describe(nodes[node]) + " expands to more than " +
               std::to_string(kMaxExpandedNodes) + " nodes (" + Figure(size[node]) + ")";
      }
      if (load[node] > kMaxExpandedIndices) {
        return Describe(nodes[node]) + " expands to geometry of more than " +
               std::to_string(kMaxExpandedIndices) + " indices (" + Figure(load[node]) +
               "; more is not drawn in a frame)";
      }
      state[node] = State::kDone;
      stack.pop_back();
    }
  }
  // A visual scene is all its root nodes together.
  std::unordered_set<const void*> scenes;
  for (const pugi::xml_node& node : nodes) {
    const pugi::xml_node scene = node.parent();
    if (LocalName(scene) != "visual_scene" || !scenes.insert(scene.internal_object()).second) {
      continue;
    }
    std::uint64_t scene_nodes = 0;
    std::uint64_t scene_indices = 0;
    std::uint64_t roots = 0;
    for (pugi::xml_node root : scene.children()) {
      if (LocalName(root) != "node") continue;
      const std::size_t i = index.at(root.internal_object());
      scene_nodes = AddSaturated(scene_nodes, size[i]);
      scene_indices = AddSaturated(scene_indices, load[i]);
      ++roots;
    }
    const std::string what = Describe(scene) + " (" + std::to_string(roots) + " root nodes)";
    if (scene_nodes > kMaxExpandedNodes) {
      return what + " expands to more than " + std::to_string(kMaxExpandedNodes) + " nodes (" +
             Figure(scene_nodes) + ")";
    }
    if (scene_indices > kMaxExpandedIndices) {
      return what + " expands to geometry of more than " + std::to_string(kMaxExpandedIndices) +
             " indices (" + Figure(scene_indices) + "; more is not drawn in a frame)";
    }
  }
  return {};
}

}  // namespace

namespace {

// Elements whose text is a list of decimal numbers.
bool IsNumberList(std::string_view name) {
  return name == "float_array" || name == "translate" || name == "rotate" || name == "scale" ||
         name == "matrix" || name == "lookat" || name == "skew" || name == "color" ||
         name == "float" || name == "bind_shape_matrix";
}

// A number written with a decimal comma: digits, a comma and digits, perhaps an exponent.
bool IsCommaDecimal(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i > start;
  };
  if (!digits()) return false;
  if (i < token.size() && token[i] == ',') {
    ++i;
    if (!digits()) return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    if (!digits()) return false;
  }
  return i == token.size();
}

}  // namespace

void RepairColladaNumbers(pugi::xml_node collada, std::vector<std::string>& repaired) {
  // Every element in document order, and whether it lies in the meshes' library (one walk
  // without recursion: the nesting is not checked yet).
  std::vector<std::pair<pugi::xml_node, bool>> elements;
  std::vector<bool> in_geometries{false};  // of the elements on the way down
  for (pugi::xml_node node = collada.first_child(); node;) {
    const bool inside = in_geometries.back();
    if (node.type() == pugi::node_element) elements.emplace_back(node, inside);
    if (pugi::xml_node child = node.first_child()) {
      in_geometries.push_back(inside || LocalName(node) == "library_geometries");
      node = child;
      continue;
    }
    while (node && node != collada && !node.next_sibling()) {
      node = node.parent();
      in_geometries.pop_back();
    }
    if (!node || node == collada) break;
    node = node.next_sibling();
  }
  bool commas = false;
  bool counts = false;
  for (const auto& [element, in_meshes] : elements) {
    const std::string_view name = LocalName(element);
    if (IsNumberList(name)) {
      // Numbers written with decimal commas, every one of the list alike ("1,450607 26,647949
      // 0,000000"), as some exporters write them in locales with a decimal comma: read as
      // decimal points (as an established reader does). A list that mixes both stays as it is.
      const std::string_view text = element.child_value();
      if (text.find(',') == std::string_view::npos || text.find('.') != std::string_view::npos) {
        continue;
      }
      bool all = true;
      ForEachToken(text, [&all](std::string_view token) { all = all && IsCommaDecimal(token); });
      if (!all) continue;
      std::string fixed(text);
      std::replace(fixed.begin(), fixed.end(), ',', '.');
      element.text().set(fixed.c_str());
      commas = true;
    }
    if (IsArrayElement(name) && !in_meshes) {
      // An array of a skin, a morph or an animation (which the model leaves out, or shows in
      // its rest shape) whose count differs from what it holds ("declares 2 names and holds 3",
      // as an exporter wrote a skin's joints) is taken as it holds them; the accessors are then
      // checked against that. Arrays of meshes must be right.
      const std::optional<std::uint64_t> count = UnsignedAttribute(element, "count", 0);
      const std::uint64_t held = CountTokens(element.child_value());
      if (count && element.attribute("count") && *count != held && held <= kMaxArrayValues) {
        element.attribute("count").set_value(static_cast<unsigned long long>(held));
        counts = true;
      }
    }
  }
  if (commas) repaired.push_back("numbers written with decimal commas (read as decimal points)");
  if (counts)
    repaired.push_back("arrays of animations or skins whose counts differ from their values");
}

std::string CheckColladaDocument(const pugi::xml_node& collada) {
  std::unordered_map<std::string_view, std::uint64_t> arrays;   // id -> values
  std::unordered_map<std::string_view, std::uint64_t> sources;  // <source> id -> elements
  std::vector<std::pair<std::string_view, pugi::xml_node>> source_accessors;
  std::vector<Accessor> accessors;
  std::vector<pugi::xml_node> vertices;
  std::vector<pugi::xml_node> primitives;
  std::vector<pugi::xml_node> nodes;
  std::unordered_set<std::string_view> source_ids;

  // 1. One walk through every element: depths, arrays, accessors, vertices, primitives.
  int depth = 0;
  int node_depth = 0;
  pugi::xml_node current = collada;
  while (current) {
    const std::string_view name = LocalName(current);
    if (current.type() == pugi::node_element) {
      if (depth > kMaxElementDepth) {
        return "elements are nested more than " + std::to_string(kMaxElementDepth) + " deep";
      }
      if (name == "node" && ++node_depth > kMaxNodeDepth) {
        return "nodes are nested more than " + std::to_string(kMaxNodeDepth) + " deep";
      }
      if (IsArrayElement(name)) {
        const std::optional<std::uint64_t> count = UnsignedAttribute(current, "count", 0);
        if (!count || !current.attribute("count")) return Describe(current) + " has no valid count";
        if (*count > kMaxArrayValues) return Describe(current) + " declares too many values";
        const std::uint64_t values = CountTokens(current.child_value());
        if (values != *count) {
          return Describe(current) + " declares " + std::to_string(*count) + " values but holds " +
                 std::to_string(values);
        }
        if (const char* id = current.attribute("id").value(); *id != '\0') arrays[id] = *count;
      } else if (name == "accessor") {
        const std::optional<std::uint64_t> count = UnsignedAttribute(current, "count", 0);
        const std::optional<std::uint64_t> stride = UnsignedAttribute(current, "stride", 1);
        const std::optional<std::uint64_t> offset = UnsignedAttribute(current, "offset", 0);
        if (!count || !current.attribute("count") || !stride || !offset || *stride == 0) {
          return Describe(current) + " has an invalid count, stride or offset";
        }
        std::uint64_t params = 0;
        for (pugi::xml_node param : current.children()) {
          if (LocalName(param) == "param") ++params;
        }
        accessors.push_back(Accessor{current, LocalReference(current.attribute("source").value()),
                                     *count, *stride, *offset, params});
        for (pugi::xml_node up = current.parent(); up; up = up.parent()) {
          if (LocalName(up) == "source") {
            source_accessors.emplace_back(up.attribute("id").value(), current);
            break;
          }
        }
      } else if (name == "source") {
        if (const char* id = current.attribute("id").value(); *id != '\0') source_ids.insert(id);
      } else if (name == "vertices") {
        vertices.push_back(current);
      } else if (name == "node") {
        nodes.push_back(current);
      } else if (IsPrimitiveElement(name)) {
        primitives.push_back(current);
      }
    }
    // Next element in document order: first child, else next sibling, else up.
    pugi::xml_node child = current.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      current = child;
      ++depth;
      continue;
    }
    while (current && current != collada) {
      if (current.type() == pugi::node_element && LocalName(current) == "node") --node_depth;
      pugi::xml_node next = current.next_sibling();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      if (next) {
        current = next;
        break;
      }
      current = current.parent();
      --depth;
    }
    if (current == collada) break;
  }

  // 2. Every accessor reads inside its array.
  for (const Accessor& accessor : accessors) {
    if (accessor.stride < accessor.params) {
      return Describe(accessor.node) + " has a stride below its number of params";
    }
    if (accessor.array.empty()) continue;  // an array in another document is not read
    const auto array = arrays.find(accessor.array);
    if (array == arrays.end()) {
      return Describe(accessor.node) + " reads the array \"" + std::string(accessor.array) +
             "\", which does not exist";
    }
    // offset + (count - 1) * stride + params <= values, without overflow.
    const std::uint64_t values = array->second;
    const bool fits =
        accessor.count == 0 ||
        (accessor.offset <= values &&
         accessor.count - 1 <= (values - accessor.offset) / accessor.stride &&
         (accessor.count - 1) * accessor.stride + accessor.offset + accessor.params <= values);
    if (!fits) {
      return Describe(accessor.node) + " reads " + std::to_string(accessor.count) +
             " elements beyond the " + std::to_string(values) + " values of its array";
    }
  }
  for (const auto& [id, accessor] : source_accessors) {
    if (!id.empty()) {
      const std::uint64_t count = UnsignedAttribute(accessor, "count", 0).value_or(0);
      const auto [it, added] = sources.emplace(id, count);
      if (!added) it->second = std::min(it->second, count);
    }
  }

  const auto MissingSource = [&source_ids](std::string_view reference) {
    if (source_ids.count(reference) != 0) {
      return " names the source \"" + std::string(reference) + "\", which has no accessor";
    }
    return " names the source \"" + std::string(reference) + "\", which does not exist";
  };

  // 3. The elements a vertex index may name: of a <vertices>, the fewest of its inputs' sources.
  std::unordered_map<std::string_view, std::uint64_t> vertex_counts;
  const auto elements_of = [&](std::string_view reference) -> std::optional<std::uint64_t> {
    if (const auto found = sources.find(reference); found != sources.end()) return found->second;
    if (const auto found = vertex_counts.find(reference); found != vertex_counts.end()) {
      return found->second;
    }
    return std::nullopt;
  };
  for (const pugi::xml_node& vertex : vertices) {
    std::uint64_t count = std::numeric_limits<std::uint64_t>::max();
    for (pugi::xml_node input : vertex.children()) {
      if (LocalName(input) != "input") continue;
      const std::string_view reference = LocalReference(input.attribute("source").value());
      const std::optional<std::uint64_t> elements = elements_of(reference);
      if (!elements) return Describe(vertex) + MissingSource(reference);
      count = std::min(count, *elements);
    }
    if (const char* id = vertex.attribute("id").value(); *id != '\0') vertex_counts[id] = count;
  }

  // 4. Every index of a primitive names an element of its input's source.
  std::unordered_map<std::string_view, std::uint64_t> geometry_indices;
  for (const pugi::xml_node& primitive : primitives) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> inputs;  // offset -> elements
    std::uint64_t stride = 0;
    for (pugi::xml_node input : primitive.children()) {
      if (LocalName(input) != "input") continue;
      const std::optional<std::uint64_t> offset = UnsignedAttribute(input, "offset", 0);
      if (!offset || *offset > 64) return Describe(primitive) + " has an input with a bad offset";
      const std::string_view reference = LocalReference(input.attribute("source").value());
      const std::optional<std::uint64_t> elements = elements_of(reference);
      if (!elements) return Describe(primitive) + MissingSource(reference);
      inputs.emplace_back(*offset, *elements);
      stride = std::max(stride, *offset + 1);
    }
    const std::optional<std::uint64_t> count = UnsignedAttribute(primitive, "count", 0);
    if (!count) {
      return Describe(primitive) + " has an invalid count";
    }
    std::uint64_t vcount_sum = 0;
    std::uint64_t vcount_entries = 0;
    std::uint64_t index_lists = 0;
    bool has_vcount = false;
    std::uint64_t indices = 0;
    std::string error;
    for (pugi::xml_node list : primitive.children()) {
      const std::string_view list_name = LocalName(list);
      if (list_name == "vcount") {
        has_vcount = true;
        ForEachToken(list.child_value(), [&](std::string_view token) {
          const std::optional<std::int64_t> value = kt::ParseInt64(token);
          if (!value || *value < 0 || *value > static_cast<std::int64_t>(kMaxArrayValues)) {
            if (error.empty()) error = Describe(primitive) + " has a bad vertex count";
          } else {
            vcount_sum += static_cast<std::uint64_t>(*value);
            ++vcount_entries;
          }
        });
      } else if (list_name == "p" || list_name == "ph") {
        ++index_lists;
        const pugi::xml_node p = list_name == "p" ? list : list.child("p");
        std::uint64_t position = 0;
        ForEachToken(p.child_value(), [&](std::string_view token) {
          if (!error.empty()) return;
          const std::optional<std::int64_t> index = kt::ParseInt64(token);
          if (!index || *index < 0) {
            error = Describe(primitive) + " has an index that is not a number";
            return;
          }
          if (stride > 0) {
            const std::uint64_t offset = position % stride;
            for (const auto& [input_offset, elements] : inputs) {
              if (input_offset == offset && static_cast<std::uint64_t>(*index) >= elements) {
                error = Describe(primitive) + " has the index " + std::to_string(*index) +
                        " beyond the " + std::to_string(elements) + " elements of its source";
                return;
              }
            }
          }
          ++position;
          ++indices;
        });
      }
      if (!error.empty()) return error;
    }
    if (has_vcount && stride > 0 && vcount_sum * stride != indices) {
      return Describe(primitive) + " has vertex counts that do not match its indices";
    }
    if (stride > 0 && indices % stride != 0) {
      return Describe(primitive) + " has a number of indices that is not a multiple of its inputs";
    }
    // The reader takes its count of primitives from the count attribute and reads that many
    // from the lists, unchecked: the lists hold at least as many.
    const std::string_view kind = LocalName(primitive);
    const std::uint64_t corners = kind == "triangles" ? 3 : kind == "lines" ? 2 : 0;
    const bool short_lists =
        corners != 0 ? *count > indices / std::max<std::uint64_t>(stride, 1) / corners
        : kind == "polylist" ? *count > vcount_entries
                             : *count > index_lists;  // one <p> per strip, fan or polygon
    if (short_lists) {
      return Describe(primitive) + " has a count of " + std::to_string(*count) +
             " beyond what its lists hold";
    }
    for (pugi::xml_node up = primitive.parent(); up; up = up.parent()) {
      if (LocalName(up) != "geometry") continue;
      if (const char* id = up.attribute("id").value(); *id != '\0') {
        std::uint64_t& total = geometry_indices[id];
        total = AddSaturated(total, indices);
      }
      break;
    }
  }

  // 5. The node tree with every <instance_node> expanded: no node instances itself (the reader
  // would expand it for ever), and the expanded tree stays within the depth and sizes above.
  return CheckNodeInstances(nodes, geometry_indices);
}

}  // namespace kt::modelreader::internal
