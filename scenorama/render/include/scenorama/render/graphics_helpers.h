// Small pieces of scene graph and conversions: instrument text labels and 2-D shapes for the
// overlay (a 2-D orthographic projection from (0, 0) to (1, 1)), colour and angle conversions,
// a bounding-box outline, and group insertion.
#pragma once

#include <array>
#include <cstdint>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgText/Font>
#include <osgText/Text>
#include <osgViewer/View>
#include <string>
#include <vector>

// A colour as 0x00BBGGRR.
using VhColorRef = std::uint32_t;

// ---- Fonts --------------------------------------------------------------------------------------

// The font resolution of all labels.
constexpr unsigned int kLabelFontResolution = 32;

// The shared label font: "fonts/arial.ttf" along the data path (the component folder is on it)
// when present, else the bundled "fonts/DejaVuSans.ttf", else the library's built-in font.
// Loaded on first use; never null.
osgText::Font* GetSharedLabelFont();
// Drops the shared font (the next use loads it again).
void ReleaseSharedLabelFont();
// Puts the component folder on the library's data file path (once per folder).
void AddComponentFolderToDataPath();

// ---- Text ---------------------------------------------------------------------------------------

// A label of `size_pixels` pixels in the unit-square overlay of the view. The text is UTF-8.
osg::ref_ptr<osgText::Text> CreateInstrumentText(float x, float y, float size_pixels,
                                                 const std::string& text, const osg::Vec4f& colour,
                                                 const osgViewer::View* view, float z);
// The width (sum of glyph widths) and height (largest glyph height) of the text in overlay units.
void MeasureTextGlyphs(const std::string& text, float& width, float& height,
                       const osgViewer::View* view, float size_pixels);
// Width and height of the text drawable's bounding box.
void GetTextExtent(const osgText::Text* text, float& width, float& height);

// ---- Colours ------------------------------------------------------------------------------------

osg::Vec4f ContrastColor(const osg::Vec4f& colour);
osg::Vec4f ColorRefToVec4(VhColorRef colour);
VhColorRef Vec4ToColorRef(float red, float green, float blue);

// ---- Shapes -------------------------------------------------------------------------------------
// Each returns a new geometry with one colour and the normal (0, 0, 1) bound overall, drawn with
// one index list of the given primitive mode.

osg::ref_ptr<osg::Geometry> CreateRectangleGeometry(float x1, float y1, float x2, float y2,
                                                    const osg::Vec4f& colour, GLenum mode, float z,
                                                    float line_width);
osg::ref_ptr<osg::Geometry> CreateRectangleOutline(float x1, float y1, float x2, float y2,
                                                   const osg::Vec4f& colour, float z,
                                                   float line_width);
osg::ref_ptr<osg::Geometry> CreateFilledRectangle(float x1, float y1, float x2, float y2,
                                                  const osg::Vec4f& colour, float z);
// The number of ring segments of a circle of the given radius.
int CircleSegmentCount(float radius);
osg::ref_ptr<osg::Geometry> CreateCircleGeometry(float cx, float cy, float radius, float aspect,
                                                 const osg::Vec4f& colour, GLenum mode, float z,
                                                 float line_width);
osg::ref_ptr<osg::Geometry> CreateCircleOutline(float cx, float cy, float radius, float aspect,
                                                const osg::Vec4f& colour, float z,
                                                float line_width);
osg::ref_ptr<osg::Geometry> CreateFilledDisc(float cx, float cy, float radius, float aspect,
                                             const osg::Vec4f& colour, float z);
// Separate lines (GL_LINES), each from ends[2i] to ends[2i + 1], with the line width (set at
// every width, 1 included): an instrument's ticks and needle.
osg::ref_ptr<osg::Geometry> CreateLineSegments(const std::vector<osg::Vec3f>& ends,
                                               const osg::Vec4f& colour, float line_width);
// A cone of one colour around the z axis through the centre: apex at centre + (0, 0, height),
// base ring of `segments` points (at least 3) at the centre's height, closed by a base disc when
// asked. Height 0 gives the flat disc fan alone.
osg::ref_ptr<osg::Geometry> CreateConeGeometry(const osg::Vec4f& colour, float cx, float cy,
                                               float cz, float height, float radius, int segments,
                                               bool with_base);

// ---- Scene graph and angles ---------------------------------------------------------------------

// A white outline of the node's bounding box named after the node with "_bbox"; null for an
// invalid box. `box` (optional) receives xmin, ymin, zmin, xmax, ymax, zmax.
// The box is in the coordinates the node lies in (a transform's own matrix applied).
osg::ref_ptr<osg::Geode> CreateBoundingBoxGeode(osg::Node* node, float* box = nullptr);
// The same outline of what lies under the node, in the node's own coordinates (a transform's
// matrix not applied): added as the node's child, it is drawn around the node's contents.
osg::ref_ptr<osg::Geode> CreateContentBoundingBoxGeode(osg::Group* node, float* box = nullptr);
// Moves all children of the node under the new group and makes the new group its only child.
bool insertNewNodeBetween(osg::Node* node, osg::Node* new_group);
// Removes the held node from the group and empties the holder without deleting the node (the
// caller keeps whatever other reference it holds). False when the holder is empty.
bool RemoveChildAndRelease(osg::Group* group, osg::ref_ptr<osg::Node>& holder);
// Angles about x, y and z of a quaternion.
osg::Vec3f QuatToEulerRadians(const osg::Quat& q);
osg::Vec3f QuatToEulerDegrees(const osg::Quat& q);
// Fills a matrix from 16 floats stored column by column: element (row i, column j) is float
// [j x 4 + i]. A pose with its position in the fourth column gets it in row 3.
void MatrixFromFloatArray(osg::Matrixd& matrix, const float* values);

// A process-wide empty object, made on first use and never freed.
struct VhCStatelessSingleton {};
VhCStatelessSingleton* GetStatelessSingleton();
