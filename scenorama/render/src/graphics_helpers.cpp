/*
 * Builds small OSG drawables (labels, rectangles, circles, lines, cones, box outlines) and offers
 * the colour, rotation and scene graph helpers that go with them. The flat shapes share one path:
 * a geometry with a single colour and normal, then the vertices, then an index list, and for some
 * outlines a line width. Labels are scaled by the pixel extent of the view, and the glyph
 * measuring applies the same scale, so a measured text and a drawn one agree. Measured glyph sizes
 * are kept between calls; the geometries are built anew for each call and owned through the
 * returned ref_ptr.
 */
#include "scenorama/render/graphics_helpers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <osg/ComputeBoundsVisitor>
#include <osg/LineWidth>
#include <osgText/String>

#include "scenorama/render/viewer.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSinglePi = 3.1415927f;

// A pixel extent that is safe to divide by: a view without area counts as 1 pixel.
float SafeExtent(int pixels) { return pixels > 0 ? static_cast<float>(pixels) : 1.0f; }

// One colour and one +Z normal are bound to the whole geometry, so the number of vertices can be
// settled later. The normal suits flat shapes in the xy plane; a shape with other normals has to
// replace the array, as the cone does.
osg::ref_ptr<osg::Geometry> NewColouredGeometry(const osg::Vec4f& colour) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(colour);
  geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
  geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
  return geometry;
}

// Draws the first `count` vertices in their stored order: a count of 4 gives the indices 0, 1, 2,
// 3. The count must not exceed the length of the vertex array.
void AddIndexedPrimitive(osg::Geometry* geometry, GLenum mode, unsigned int count) {
  osg::ref_ptr<osg::DrawElementsUInt> indices = new osg::DrawElementsUInt(mode);
  for (unsigned int i = 0; i < count; ++i) indices->push_back(i);
  geometry->addPrimitiveSet(indices.get());
}

// Only a line loop with a width other than 1 gets a state set here; other shapes keep the line
// width they inherit from the scene graph.
void AddLineWidthWhenNeeded(osg::Geometry* geometry, GLenum mode, float line_width) {
  if (mode == GL_LINE_LOOP && line_width != 1.0f) {
    geometry->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(line_width),
                                                          osg::StateAttribute::ON);
  }
}

}  // namespace

// ---- Text ---------------------------------------------------------------------------------------

osg::ref_ptr<osgText::Text> CreateInstrumentText(float x, float y, float size_pixels,
                                                 const std::string& text, const osg::Vec4f& colour,
                                                 const osgViewer::View* view, float z) {
  int vx = 0, vy = 0, width = 0, height = 0;
  GetViewPixelExtent(view, vx, vy, width, height);
  osg::ref_ptr<osgText::Text> label = new osgText::Text;
  label->setFontResolution(kLabelFontResolution, kLabelFontResolution);
  // OSG divides the character height by the aspect ratio to get the width, so the text keeps its
  // pixel proportions in a view that is not square. For 20 pixels in a 1000 x 500 view the height
  // is 20 / 500 = 0.04 and the ratio is 2, which makes the width scale 0.02 = 20 / 1000.
  label->setCharacterSize(size_pixels / SafeExtent(height), SafeExtent(width) / SafeExtent(height));
  label->setPosition(osg::Vec3f(x, y, z));
  label->setFont(GetSharedLabelFont());
  label->setColor(colour);
  // This makes (x, y) the left end of the base line, so letters with descenders reach below y.
  label->setAlignment(osgText::Text::LEFT_BOTTOM_BASE_LINE);
  label->setText(text, osgText::String::ENCODING_UTF8);
  return label;
}

namespace {
// The glyph widths and largest height of recently measured texts, in font units: the
// instruments measure the same scale labels in every frame, and a glyph lookup takes the font's
// lock. Bounded; the shared font never changes, so an entry never goes stale.
struct GlyphMeasure {
  // Both values belong to a character size of 1: multiplied by the size in pixels they give
  // pixels.
  float width = 0.0f;
  float height = 0.0f;
};
// The cache of one font (a new shared font empties it).
std::map<std::string, GlyphMeasure>& MeasureCache(const osgText::Font* font) {
  static std::map<std::string, GlyphMeasure> cache;
  static const osgText::Font* cached_font = nullptr;
  if (font != cached_font) {
    cache.clear();
    cached_font = font;
  }
  return cache;
}
// Once this many texts are stored, the next new one empties the whole cache before it is added, so
// no order of use has to be tracked.
constexpr std::size_t kMeasureCacheLimit = 1024;
}  // namespace

// Returns the size as fractions of the view's width and height. The text alone is the cache key
// because the character size and the view are applied after the lookup, so an entry stays usable
// when the window is resized. A stored width of 1.5 at 20 pixels in a view 1000 pixels wide gives
// 1.5 x 20 / 1000 = 0.03. An empty text gives 0 for both and does not touch the font.
void MeasureTextGlyphs(const std::string& text, float& width, float& height,
                       const osgViewer::View* view, float size_pixels) {
  width = 0.0f;
  height = 0.0f;
  if (text.empty()) return;
  int vx = 0, vy = 0, view_width = 0, view_height = 0;
  GetViewPixelExtent(view, vx, vy, view_width, view_height);
  osgText::Font* font = GetSharedLabelFont();
  std::map<std::string, GlyphMeasure>& cache = MeasureCache(font);
  if (const auto found = cache.find(text); found != cache.end()) {
    width = found->second.width * size_pixels / SafeExtent(view_width);
    height = found->second.height * size_pixels / SafeExtent(view_height);
    return;
  }
  GlyphMeasure measured;
  const osgText::FontResolution resolution(kLabelFontResolution, kLabelFontResolution);
  const osgText::String characters(text, osgText::String::ENCODING_UTF8);
  // The string was decoded from UTF-8 above, so the loop sees whole characters; a letter stored in
  // two bytes counts as one glyph.
  for (unsigned int code : characters) {
    osgText::Glyph* glyph = font->getGlyph(resolution, code);
    if (glyph == nullptr) continue;
    // Widths are summed without advances or kerning, so the gaps between letters are not part of
    // the result. The height is that of the tallest glyph.
    measured.width += glyph->getWidth();
    measured.height = std::max(measured.height, glyph->getHeight());
  }
  if (cache.size() >= kMeasureCacheLimit) cache.clear();
  cache.emplace(text, measured);
  width = measured.width * size_pixels / SafeExtent(view_width);
  height = measured.height * size_pixels / SafeExtent(view_height);
}

// Reads the size from the label's bounding box, in the same units as its position. A null text or
// an invalid box leaves both results at 0.
void GetTextExtent(const osgText::Text* text, float& width, float& height) {
  width = 0.0f;
  height = 0.0f;
  if (text == nullptr) return;
  const osg::BoundingBox& box = text->getBoundingBox();
  if (!box.valid()) return;
  width = box.xMax() - box.xMin();
  height = box.yMax() - box.yMin();
}

// ---- Colours ------------------------------------------------------------------------------------

osg::Vec4f ContrastColor(const osg::Vec4f& colour) {
  // Starting from a copy keeps the alpha, as the loop changes only the first three channels.
  osg::Vec4f result = colour;
  for (int i = 0; i < 3; ++i) {
    const float c = colour[i];
    float inverse = 1.0f - c;
    // Near the middle the inverse is almost the same colour and would give no contrast, so the
    // channel goes to an extreme instead. 0.2 simply becomes 0.8, but 0.48 has the inverse 0.52,
    // only 0.04 away, and becomes 1; 0.5 itself becomes 0.
    if (std::fabs(inverse - c) < 0.0784313725490196f) inverse = c < 0.5f ? 1.0f : 0.0f;
    result[i] = inverse;
  }
  return result;
}

// Red sits in the lowest byte, then green, then blue: 0x0000FF is pure red. The top byte is
// ignored and the alpha is always 1.
osg::Vec4f ColorRefToVec4(VhColorRef colour) {
  return osg::Vec4f(static_cast<float>(colour & 0xFF) / 255.0f,
                    static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                    static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f);
}

// The inverse packing, with red in the lowest byte. Each channel is cut off, not rounded: 0.5 x
// 255 = 127.5 becomes 127. Inputs are expected between 0 and 1.
VhColorRef Vec4ToColorRef(float red, float green, float blue) {
  auto channel = [](float value) {
    return static_cast<VhColorRef>(static_cast<int>(value * 255.0f)) & 0xFF;
  };
  return channel(red) | (channel(green) << 8) | (channel(blue) << 16);
}

// ---- Shapes -------------------------------------------------------------------------------------

osg::ref_ptr<osg::Geometry> CreateRectangleGeometry(float x1, float y1, float x2, float y2,
                                                    const osg::Vec4f& colour, GLenum mode, float z,
                                                    float line_width) {
  osg::ref_ptr<osg::Geometry> geometry = NewColouredGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  // The corners run around the edge, so the same four vertices work as a GL_LINE_LOOP and as
  // GL_QUADS. Swapping two neighbours would make the shape cross itself.
  vertices->push_back(osg::Vec3f(x1, y1, z));
  vertices->push_back(osg::Vec3f(x2, y1, z));
  vertices->push_back(osg::Vec3f(x2, y2, z));
  vertices->push_back(osg::Vec3f(x1, y2, z));
  geometry->setVertexArray(vertices.get());
  AddIndexedPrimitive(geometry.get(), mode, 4);
  AddLineWidthWhenNeeded(geometry.get(), mode, line_width);
  return geometry;
}

osg::ref_ptr<osg::Geometry> CreateRectangleOutline(float x1, float y1, float x2, float y2,
                                                   const osg::Vec4f& colour, float z,
                                                   float line_width) {
  return CreateRectangleGeometry(x1, y1, x2, y2, colour, GL_LINE_LOOP, z, line_width);
}

osg::ref_ptr<osg::Geometry> CreateFilledRectangle(float x1, float y1, float x2, float y2,
                                                  const osg::Vec4f& colour, float z) {
  return CreateRectangleGeometry(x1, y1, x2, y2, colour, GL_QUADS, z, 1.0f);
}

// Larger circles get more segments, from 12 up to 40. A radius of 0.1 gives (0.4 - 0.01) x 28 =
// 10.92, cut to 10, so 22 segments; at 0.25 the formula reaches 39, and anything larger takes the
// fixed 40.
int CircleSegmentCount(float radius) {
  if (radius > 0.25f) return 40;
  if (radius < 0.01f) return 12;
  return 12 + static_cast<int>(std::floor((4.0f * radius - 0.01f) * 28.0f));
}

// Filled modes are built as a triangle fan: centre, rim points, and the first rim point once more.
// An outline holds the rim points alone, because a line loop closes itself. The x offsets are
// divided by the aspect so that the circle looks round in a view whose width and height differ.
osg::ref_ptr<osg::Geometry> CreateCircleGeometry(float cx, float cy, float radius, float aspect,
                                                 const osg::Vec4f& colour, GLenum mode, float z,
                                                 float line_width) {
  const int segments = CircleSegmentCount(radius);
  // An aspect of 0 would squeeze the circle to infinity: it counts as 1.
  const float safe_aspect = (aspect != 0.0f && std::isfinite(aspect)) ? aspect : 1.0f;
  const float step = kTwoPi / static_cast<float>(segments);
  const bool outline = mode == GL_LINE_LOOP;
  osg::ref_ptr<osg::Geometry> geometry = NewColouredGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  if (!outline) vertices->push_back(osg::Vec3f(cx, cy, z));
  float angle = kTwoPi;
  for (int i = 0; i < segments; ++i) {
    vertices->push_back(
        osg::Vec3f(cx + radius * std::cos(angle) / safe_aspect, cy + radius * std::sin(angle), z));
    // The angle falls from a full turn towards 0, so the rim runs clockwise when seen from +Z.
    angle -= step;
  }
  // Closes the fan at angle 0, where the rim began; without it the last wedge would be missing.
  // With 22 segments the fan has 1 + 22 + 1 = 24 vertices.
  if (!outline) vertices->push_back(osg::Vec3f(cx + radius / safe_aspect, cy, z));
  geometry->setVertexArray(vertices.get());
  AddIndexedPrimitive(geometry.get(), mode, static_cast<unsigned int>(vertices->size()));
  AddLineWidthWhenNeeded(geometry.get(), mode, line_width);
  return geometry;
}

osg::ref_ptr<osg::Geometry> CreateCircleOutline(float cx, float cy, float radius, float aspect,
                                                const osg::Vec4f& colour, float z,
                                                float line_width) {
  return CreateCircleGeometry(cx, cy, radius, aspect, colour, GL_LINE_LOOP, z, line_width);
}

// Takes the points in pairs, each pair being one separate line, so `ends` should hold an even
// number of points. The points carry their own z.
osg::ref_ptr<osg::Geometry> CreateLineSegments(const std::vector<osg::Vec3f>& ends,
                                               const osg::Vec4f& colour, float line_width) {
  osg::ref_ptr<osg::Geometry> geometry = NewColouredGeometry(colour);
  geometry->setVertexArray(new osg::Vec3Array(ends.begin(), ends.end()));
  AddIndexedPrimitive(geometry.get(), GL_LINES, static_cast<unsigned int>(ends.size()));
  geometry->getOrCreateStateSet()->setAttribute(new osg::LineWidth(line_width));
  return geometry;
}

osg::ref_ptr<osg::Geometry> CreateFilledDisc(float cx, float cy, float radius, float aspect,
                                             const osg::Vec4f& colour, float z) {
  return CreateCircleGeometry(cx, cy, radius, aspect, colour, GL_TRIANGLE_FAN, z, 1.0f);
}

// Builds the cone along the z axis with the base centre at (cx, cy, cz) and the apex at cz +
// height; a negative height points it down. Fewer than 3 segments count as 3, the least that
// enclose an area.
osg::ref_ptr<osg::Geometry> CreateConeGeometry(const osg::Vec4f& colour, float cx, float cy,
                                               float cz, float height, float radius, int segments,
                                               bool with_base) {
  const int n = segments >= 3 ? segments : 3;
  osg::ref_ptr<osg::Geometry> geometry = NewColouredGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  // The side's surface normal at a rim point: perpendicular to the slant line from the rim to
  // the apex, so its radial and axial parts are as height to radius (a flat cone faces +Z; a
  // cone pointing down faces -Z).
  const float up = height < 0.0f ? -1.0f : 1.0f;
  const float slant = std::sqrt(radius * radius + height * height);
  // With radius 3 and height 4 the slant is 5, so the normal is 0.8 outwards and 0.6 along the
  // axis. When radius and height are both 0 the division is skipped and the normal points straight
  // along the axis.
  const float radial_part = slant > 0.0f ? std::fabs(height) / slant : 0.0f;
  const float axial_part = slant > 0.0f ? up * std::fabs(radius) / slant : up;
  // Appends n + 1 rim points with their normals; the last repeats the first so that a fan closes.
  // Vertices and normals must grow together, because they are bound per vertex.
  auto ring = [&](bool clockwise, bool side) {
    for (int i = 0; i <= n; ++i) {
      const float angle =
          kTwoPi * static_cast<float>(clockwise ? n - i : i) / static_cast<float>(n);
      const osg::Vec3f radial(std::cos(angle), std::sin(angle), 0.0f);
      vertices->push_back(osg::Vec3f(cx, cy, cz) + radial * radius);
      normals->push_back(side ? radial * radial_part + osg::Vec3f(0.0f, 0.0f, axial_part)
                              : osg::Vec3f(0.0f, 0.0f, -up));
    }
  };
  // The mantle (or, with height 0, the flat disc) as one fan around the apex.
  vertices->push_back(osg::Vec3f(cx, cy, cz + height));
  normals->push_back(osg::Vec3f(0.0f, 0.0f, up));
  ring(false, true);
  // n + 2 counts the apex and the n + 1 rim points.
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, 0, n + 2));
  // With height 0 the mantle is already a flat disc in the base plane, and a second disc there
  // would coincide with it.
  if (with_base && height != 0.0f) {
    // The base starts after the mantle's vertices in the shared arrays: with 3 segments the mantle
    // fills 0 to 4 and the base starts at 5.
    const int first = static_cast<int>(vertices->size());
    vertices->push_back(osg::Vec3f(cx, cy, cz));
    normals->push_back(osg::Vec3f(0.0f, 0.0f, -up));
    // The reversed direction makes the base of an upright cone face downwards, away from the
    // mantle.
    ring(true, false);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, first, n + 2));
  }
  geometry->setVertexArray(vertices.get());
  // Replaces the single overall normal set by NewColouredGeometry.
  geometry->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
  return geometry;
}

// ---- Scene graph and angles ---------------------------------------------------------------------

namespace {

// The white outline of the box, named `name`; null for an invalid box.
osg::ref_ptr<osg::Geode> OutlineOfBox(const osg::BoundingBox& bb, const std::string& name,
                                      float* box) {
  // An empty bounding box has its minimum above its maximum. A flat box, with equal values on an
  // axis, passes and is drawn.
  if (bb.xMin() > bb.xMax() || bb.yMin() > bb.yMax() || bb.zMin() > bb.zMax()) return nullptr;

  const float x0 = bb.xMin(), y0 = bb.yMin(), z0 = bb.zMin();
  const float x1 = bb.xMax(), y1 = bb.yMax(), z1 = bb.zMax();
  osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
  const osg::Vec3f faces[6][4] = {
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}},  // bottom
      {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}},  // x-minimum side
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},  // top
      {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},  // x-maximum side
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},  // y-minimum side
      {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},  // y-maximum side
  };
  osg::ref_ptr<osg::Geometry> geometry = NewColouredGeometry(osg::Vec4f(1, 1, 1, 1));
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 4; ++i) v->push_back(faces[f][i]);
    // Each face is a closed loop over its own four vertices, face f starting at f * 4, which gives
    // 24 vertices in all.
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, f * 4, 4));
  }
  geometry->setVertexArray(v.get());

  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  osg::StateSet* state = geode->getOrCreateStateSet();
  // PROTECTED keeps an OVERRIDE set higher in the graph from changing the outline.
  state->setAttributeAndModes(new osg::LineWidth(2.0f),
                              osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
  // White whatever the body's lights and textures: the box marks the body, it is not lit.
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
  state->setTextureMode(0, GL_TEXTURE_2D,
                        osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
  geode->setName(name);
  // `box` must have room for six floats, the minimum corner first and then the maximum. It stays
  // untouched when no outline is made.
  if (box != nullptr) {
    box[0] = x0;
    box[1] = y0;
    box[2] = z0;
    box[3] = x1;
    box[4] = y1;
    box[5] = z1;
  }
  return geode;
}

}  // namespace

// The visitor starts at the node itself, so a transform node's own matrix is applied and the box
// lies in the coordinates of its parent. The outline therefore belongs beside the node, not below
// it.
osg::ref_ptr<osg::Geode> CreateBoundingBoxGeode(osg::Node* node, float* box) {
  if (node == nullptr) return nullptr;
  osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
  node->accept(bounds);
  return OutlineOfBox(bounds.getBoundingBox(), node->getName() + "_bbox", box);
}

// The box lies in the node's own coordinates, so the outline can be hung below the node and moves
// with it.
osg::ref_ptr<osg::Geode> CreateContentBoundingBoxGeode(osg::Group* node, float* box) {
  if (node == nullptr) return nullptr;
  // Each child measured on its own: the visitor starts without the node's own matrix.
  osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
  for (unsigned int i = 0; i < node->getNumChildren(); ++i) node->getChild(i)->accept(bounds);
  return OutlineOfBox(bounds.getBoundingBox(), node->getName() + "_bbox", box);
}

// Moves the children of `node` below `new_group` and makes that group the only child of `node`.
// Children that `new_group` already had stay in front of the moved ones. Nothing is changed when
// false is returned.
bool insertNewNodeBetween(osg::Node* node, osg::Node* new_group) {
  osg::Group* group = node != nullptr ? node->asGroup() : nullptr;
  osg::Group* inserted = new_group != nullptr ? new_group->asGroup() : nullptr;
  if (group == nullptr) {
    std::cout << "insertNewNodeBetween found no Group-Node" << std::endl;
    return false;
  }
  if (inserted == nullptr) {
    std::cout << "insertNewNodeBetween got no new Group-Node" << std::endl;
    return false;
  }
  // The new group must not end up below itself.
  if (inserted == group) return false;
  if (group->getNumChildren() > 0) {
    // The children are added to the new group before they leave the old one, so a reference to
    // each remains throughout; removing them first could delete them.
    for (unsigned int i = 0; i < group->getNumChildren(); ++i) {
      inserted->addChild(group->getChild(i));
    }
    group->removeChildren(0, group->getNumChildren());
  }
  group->addChild(inserted);
  return true;
}

// Returns false only for an empty holder; a null group just skips the removal. The holder is empty
// afterwards, so a second call does nothing.
bool RemoveChildAndRelease(osg::Group* group, osg::ref_ptr<osg::Node>& holder) {
  if (!holder.valid()) return false;
  if (group != nullptr) group->removeChild(holder.get());
  // The holder's reference goes without deleting a node that nobody else references (its
  // other users hold it by plain pointer).
  holder.release();
  return true;
}

// Returns the angles about x, y and z in that order. A quarter turn about z, (0, 0, 0.7071,
// 0.7071), gives atan2(1, 0) = 1.5708 for z and 0 for the others.
osg::Vec3f QuatToEulerRadians(const osg::Quat& q) {
  const double x = q.x(), y = q.y(), z = q.z(), w = q.w();
  const double norm = x * x + y * y + z * z + w * w;
  // Only the sine needs the division by the norm: atan2 depends on the ratio of its arguments, so
  // a common scale cancels out there. A zero quaternion gives three zero angles.
  double sine = norm != 0.0 ? -2.0 * (x * z - w * y) / norm : 0.0;
  // Rounding can push the value just past 1, for which asin would return NaN.
  sine = std::clamp(sine, -1.0, 1.0);
  return osg::Vec3f(
      static_cast<float>(std::atan2(2.0 * (y * z + w * x), w * w - x * x - y * y + z * z)),
      static_cast<float>(std::asin(sine)),
      static_cast<float>(std::atan2(2.0 * (x * y + w * z), w * w + x * x - y * y - z * z)));
}

osg::Vec3f QuatToEulerDegrees(const osg::Quat& q) {
  return QuatToEulerRadians(q) * (180.0f / kSinglePi);
}

// Reads 16 floats; a null pointer leaves the matrix as it was. Floats 3, 7 and 11 land in (3, 0),
// (3, 1) and (3, 2), where OSG keeps the translation.
void MatrixFromFloatArray(osg::Matrixd& matrix, const float* values) {
  if (values == nullptr) return;
  // The floats are stored column by column (a pose with its position in the fourth column):
  // element (row i, column j) is float [j x 4 + i], which puts the position into row 3.
  for (int i = 0; i < 16; ++i) matrix(i % 4, i / 4) = static_cast<double>(values[i]);
}

VhCStatelessSingleton* GetStatelessSingleton() {
  // Created by the first call and never deleted, so it stays usable while other static objects are
  // destroyed.
  static VhCStatelessSingleton* singleton = new VhCStatelessSingleton;
  return singleton;
}
