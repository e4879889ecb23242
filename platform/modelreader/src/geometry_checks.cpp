// Geometry that the rest of the program may trust: every primitive's vertices within the vertex
// array, every primitive whole, every per-vertex array as long as the vertices. The installed
// readers and the optimiser can give geometry that breaks this on a file that passed the format's
// own checks, and the library's triangle walks (the smoother's, the picking's) read past the
// arrays on it: a triangle list of 17 indices is walked as six triangles, the last one's third
// index read from beyond the list.
#include <cstdint>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <set>
#include <unordered_map>
#include <vector>

#include "kt/modelreader/model_reader.h"

namespace kt::modelreader {
namespace {

// Whether an array bound per vertex, per primitive set or overall has an element for each of
// `vertices` vertices or `sets` primitive sets.
bool ArrayFits(const osg::Array* array, unsigned vertices, unsigned sets) {
  if (array == nullptr) return true;
  switch (array->getBinding()) {
    case osg::Array::BIND_PER_VERTEX:
      return array->getNumElements() >= vertices;
    case osg::Array::BIND_PER_PRIMITIVE_SET:
      return array->getNumElements() >= sets;
    case osg::Array::BIND_OVERALL:
      return array->getNumElements() >= 1;
    default:
      return true;
  }
}

// How many indices one primitive of `mode` takes where a set holds several apart (1: any count
// draws).
unsigned PrimitiveSize(GLenum mode) {
  switch (mode) {
    case GL_LINES:
      return 2;
    case GL_TRIANGLES:
      return 3;
    case GL_QUADS:
    case GL_LINES_ADJACENCY:
      return 4;
    case GL_TRIANGLES_ADJACENCY:
      return 6;
    default:
      return 1;
  }
}

// Cuts a set's unfinished last primitive (drawing leaves it out too).
void TrimUnfinished(osg::PrimitiveSet& primitive) {
  const unsigned size = PrimitiveSize(primitive.getMode());
  if (size == 1) return;
  switch (primitive.getType()) {
    case osg::PrimitiveSet::DrawArraysPrimitiveType: {
      auto& arrays = static_cast<osg::DrawArrays&>(primitive);
      if (arrays.getCount() <= 0 || arrays.getCount() % static_cast<GLsizei>(size) == 0) return;
      arrays.setCount(arrays.getCount() - arrays.getCount() % static_cast<GLsizei>(size));
      break;
    }
    case osg::PrimitiveSet::DrawElementsUBytePrimitiveType:
    case osg::PrimitiveSet::DrawElementsUShortPrimitiveType:
    case osg::PrimitiveSet::DrawElementsUIntPrimitiveType: {
      auto& elements = static_cast<osg::DrawElements&>(primitive);
      const unsigned count = elements.getNumIndices();
      if (count % size == 0) return;
      elements.resizeElements(count - count % size);
      break;
    }
    default:
      return;
  }
  primitive.dirty();
}

bool IndicesWithin(const osg::DrawElements& elements, unsigned vertices) {
  for (unsigned i = 0; i < elements.getNumIndices(); ++i) {
    if (elements.index(i) >= vertices) return false;
  }
  return true;
}

bool PrimitiveFits(const osg::PrimitiveSet& primitive, unsigned vertices) {
  const unsigned size = PrimitiveSize(primitive.getMode());
  switch (primitive.getType()) {
    case osg::PrimitiveSet::DrawArraysPrimitiveType: {
      const auto& arrays = static_cast<const osg::DrawArrays&>(primitive);
      return arrays.getFirst() >= 0 && arrays.getCount() >= 0 &&
             arrays.getCount() % static_cast<GLsizei>(size) == 0 &&
             static_cast<std::uint64_t>(arrays.getFirst()) +
                     static_cast<std::uint64_t>(arrays.getCount()) <=
                 vertices;
    }
    case osg::PrimitiveSet::DrawArrayLengthsPrimitiveType: {
      const auto& lengths = static_cast<const osg::DrawArrayLengths&>(primitive);
      if (lengths.getFirst() < 0) return false;
      std::uint64_t end = static_cast<std::uint64_t>(lengths.getFirst());
      for (const GLint length : lengths) {
        if (length < 0 || length % static_cast<GLint>(size) != 0) return false;
        end += static_cast<std::uint64_t>(length);
      }
      return end <= vertices;
    }
    case osg::PrimitiveSet::DrawElementsUBytePrimitiveType:
    case osg::PrimitiveSet::DrawElementsUShortPrimitiveType:
    case osg::PrimitiveSet::DrawElementsUIntPrimitiveType:
      return primitive.getNumIndices() % size == 0 &&
             IndicesWithin(static_cast<const osg::DrawElements&>(primitive), vertices);
    default:
      // Multi-draw and other sets the readers do not make: not trusted.
      return false;
  }
}

}  // namespace

bool GeometryIsConsistent(const osg::Geometry& geometry) {
  const osg::Array* vertex_array = geometry.getVertexArray();
  const unsigned vertices = vertex_array != nullptr ? vertex_array->getNumElements() : 0;
  const unsigned sets = geometry.getNumPrimitiveSets();
  if (vertex_array == nullptr && sets > 0) return false;
  for (unsigned i = 0; i < sets; ++i) {
    const osg::PrimitiveSet* primitive = geometry.getPrimitiveSet(i);
    if (primitive == nullptr || !PrimitiveFits(*primitive, vertices)) return false;
  }
  if (!ArrayFits(geometry.getNormalArray(), vertices, sets) ||
      !ArrayFits(geometry.getColorArray(), vertices, sets) ||
      !ArrayFits(geometry.getSecondaryColorArray(), vertices, sets) ||
      !ArrayFits(geometry.getFogCoordArray(), vertices, sets)) {
    return false;
  }
  for (const osg::ref_ptr<osg::Array>& array : geometry.getTexCoordArrayList()) {
    if (!ArrayFits(array.get(), vertices, sets)) return false;
  }
  for (const osg::ref_ptr<osg::Array>& array : geometry.getVertexAttribArrayList()) {
    if (!ArrayFits(array.get(), vertices, sets)) return false;
  }
  return true;
}

std::size_t DropInconsistentGeometry(osg::Node& node) {
  // Collected first, removed after the walk (a removal would shift the walk's children).
  struct Finder : osg::NodeVisitor {
    Finder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Drawable& drawable) override {
      osg::Geometry* geometry = drawable.asGeometry();
      if (geometry == nullptr || !seen.insert(&drawable).second) return;
      for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
        if (osg::PrimitiveSet* primitive = geometry->getPrimitiveSet(i)) TrimUnfinished(*primitive);
      }
      if (!GeometryIsConsistent(*geometry)) broken.push_back(&drawable);
    }
    std::set<const osg::Drawable*> seen;
    std::vector<osg::ref_ptr<osg::Drawable>> broken;
  } finder;
  node.accept(finder);
  for (const osg::ref_ptr<osg::Drawable>& drawable : finder.broken) {
    // A drawable shared by several parents leaves each of them.
    const osg::Node::ParentList parents = drawable->getParents();
    for (osg::Group* parent : parents) parent->removeChild(drawable.get());
  }
  return finder.broken.size();
}

}  // namespace kt::modelreader

namespace kt::modelreader {
namespace {

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The indices below `node`, each shared part counted once per path (remembered per node: a
// part used a thousand times is walked once).
std::uint64_t DrawnBelow(const osg::Node& node,
                         std::unordered_map<const osg::Node*, std::uint64_t>& seen, int depth) {
  if (const auto found = seen.find(&node); found != seen.end()) return found->second;
  std::uint64_t total = 0;
  if (const osg::Geometry* geometry = node.asGeometry()) {
    for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
      total = SaturatingAdd(total, geometry->getPrimitiveSet(i)->getNumIndices());
    }
  } else if (const osg::Group* group = node.asGroup(); group != nullptr && depth < 10000) {
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
      if (const osg::Node* child = group->getChild(i)) {
        total = SaturatingAdd(total, DrawnBelow(*child, seen, depth + 1));
      }
    }
  }
  seen.emplace(&node, total);
  return total;
}

}  // namespace

std::uint64_t CountDrawnIndices(const osg::Node& node) {
  std::unordered_map<const osg::Node*, std::uint64_t> seen;
  return DrawnBelow(node, seen, 0);
}

}  // namespace kt::modelreader
