/*
 * Calls the graphics helpers and reads the OSG objects they return: vertex arrays, index lists,
 * array bindings, state sets, bounds and reference counts. The shape tests share the small readers
 * at the top, which expect a geometry with a vertex array and at least one primitive set. The
 * label tests work on stub views of a given pixel size, because text sizes in pixels become
 * fractions of the view. They also share the label font, so a test that releases it must not go on
 * using a font pointer it got earlier. The last test changes the data path list and the working
 * folder of the whole process and puts both back.
 */
#include "scenorama/render/graphics_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/Registry>
#include <osgText/Font>
#include <sstream>
#include <vector>

#include "kt/base/dynlib.h"
#include "test_support.h"

namespace {

const osg::Vec4f kGreen(0, 1, 0, 1);

// The vertex array is used without a null check, so a helper must attach one even when it has no
// vertices to put in it.
unsigned int VertexCount(const osg::Geometry* g) {
  return static_cast<unsigned int>(g->getVertexArray()->getNumElements());
}

// Gives null when the first primitive set is of another kind, such as DrawArrays. Tests that could
// meet this assert the result before using it.
const osg::DrawElementsUInt* Elements(const osg::Geometry* g) {
  return dynamic_cast<const osg::DrawElementsUInt*>(g->getPrimitiveSet(0));
}

// One colour and one normal serve the whole geometry, so both arrays need BIND_OVERALL; with a
// per-vertex binding OSG would look for one entry per vertex. A failed ASSERT here leaves only
// this function, and the calling test goes on.
void ExpectColourAndNormalOverall(const osg::Geometry* g, const osg::Vec4f& colour) {
  const auto* colours = dynamic_cast<const osg::Vec4Array*>(g->getColorArray());
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->size(), 1u);
  EXPECT_EQ((*colours)[0], colour);
  EXPECT_EQ(g->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);
  const auto* normals = dynamic_cast<const osg::Vec3Array*>(g->getNormalArray());
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ((*normals)[0], osg::Vec3f(0, 0, 1));
  EXPECT_EQ(g->getNormalArray()->getBinding(), osg::Array::BIND_OVERALL);
}

// Looks only at the geometry's own state set. A missing state set counts as no line width, which
// is how a shape that keeps the default width may look.
bool HasLineWidth(const osg::Geometry* g) {
  return g->getStateSet() != nullptr &&
         g->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH) != nullptr;
}

TEST(ShapesTest, Rectangles) {
  osg::ref_ptr<osg::Geometry> outline =
      CreateRectangleOutline(0.1f, 0.2f, 0.3f, 0.4f, kGreen, 0.5f, 1.0f);
  // Four vertices are enough because GL_LINE_LOOP joins the last corner to the first. The corners
  // start at (0.1, 0.2) and go round by way of (0.3, 0.2), all at z = 0.5.
  ASSERT_EQ(VertexCount(outline.get()), 4u);
  const auto* v = static_cast<const osg::Vec3Array*>(outline->getVertexArray());
  EXPECT_EQ((*v)[0], osg::Vec3f(0.1f, 0.2f, 0.5f));
  EXPECT_EQ((*v)[1], osg::Vec3f(0.3f, 0.2f, 0.5f));
  EXPECT_EQ((*v)[2], osg::Vec3f(0.3f, 0.4f, 0.5f));
  EXPECT_EQ((*v)[3], osg::Vec3f(0.1f, 0.4f, 0.5f));
  ASSERT_NE(Elements(outline.get()), nullptr);
  EXPECT_EQ(Elements(outline.get())->getMode(), static_cast<GLenum>(GL_LINE_LOOP));
  EXPECT_EQ(Elements(outline.get())->size(), 4u);
  ExpectColourAndNormalOverall(outline.get(), kGreen);
  // An outline of width 1 carries no attribute of its own, while the one of width 3 below must.
  EXPECT_FALSE(HasLineWidth(outline.get()));

  osg::ref_ptr<osg::Geometry> thick = CreateRectangleOutline(0, 0, 1, 1, kGreen, 0, 3.0f);
  ASSERT_TRUE(HasLineWidth(thick.get()));
  EXPECT_FLOAT_EQ(static_cast<const osg::LineWidth*>(
                      thick->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH))
                      ->getWidth(),
                  3.0f);

  osg::ref_ptr<osg::Geometry> filled = CreateFilledRectangle(0, 0, 1, 1, kGreen, 0);
  EXPECT_EQ(Elements(filled.get())->getMode(), static_cast<GLenum>(GL_QUADS));
  EXPECT_FALSE(HasLineWidth(filled.get()));
  // Quads have no lines to widen, so the width of 4 is dropped and must not leave an attribute in
  // the state set.
  EXPECT_FALSE(HasLineWidth(CreateRectangleGeometry(0, 0, 1, 1, kGreen, GL_QUADS, 0, 4.0f).get()));
}

TEST(ShapesTest, CircleSegmentsAndVertices) {
  // The segment count follows from the radius: 0.1 gives 22 and 0.3 gives 40, while 0.005 and 0.01
  // both give 12, so tiny circles still look round.
  struct Case {
    float radius;
    int segments;
  };
  for (const Case& c :
       {Case{0.1f, 22}, Case{0.3f, 40}, Case{0.005f, 12}, Case{0.25f, 39}, Case{0.01f, 12}}) {
    SCOPED_TRACE(c.radius);
    EXPECT_EQ(CircleSegmentCount(c.radius), c.segments);
    osg::ref_ptr<osg::Geometry> disc = CreateFilledDisc(0.5f, 0.5f, c.radius, 1.0f, kGreen, 0);
    // The fan needs the centre, one vertex per segment and a closing vertex on the first rim
    // point: a radius of 0.1 gives 22 + 2 = 24.
    EXPECT_EQ(VertexCount(disc.get()), static_cast<unsigned int>(c.segments + 2));
    EXPECT_EQ(Elements(disc.get())->getMode(), static_cast<GLenum>(GL_TRIANGLE_FAN));
    EXPECT_EQ(Elements(disc.get())->size(), static_cast<unsigned int>(c.segments + 2));
    osg::ref_ptr<osg::Geometry> ring =
        CreateCircleOutline(0.5f, 0.5f, c.radius, 1.0f, kGreen, 0, 1);
    // The ring has neither a centre nor a repeated rim point, so the same radius gives 22 vertices
    // here.
    EXPECT_EQ(VertexCount(ring.get()), static_cast<unsigned int>(c.segments));
    EXPECT_FALSE(HasLineWidth(ring.get()));
  }
}

TEST(ShapesTest, DiscGeometry) {
  // The aspect of 2 divides only the horizontal radius: 0.3 / 2 = 0.15 in x, while y keeps the
  // full 0.3. On a view twice as wide as high the disc then looks round.
  osg::ref_ptr<osg::Geometry> disc = CreateFilledDisc(1.0f, 2.0f, 0.3f, 2.0f, kGreen, 0.25f);
  const auto* v = static_cast<const osg::Vec3Array*>(disc->getVertexArray());
  EXPECT_EQ((*v)[0], osg::Vec3f(1.0f, 2.0f, 0.25f));   // centre
  EXPECT_NEAR((*v)[1].x(), 1.0f + 0.3f / 2.0f, 1e-6);  // angle 2 pi, squeezed
  EXPECT_NEAR((*v)[1].y(), 2.0f, 1e-6);
  // A radius of 0.3 has 40 segments, so a quarter turn is 10 steps from the first rim point at
  // index 1, which leads to index 11. The y there lies below the centre, so the angle runs
  // downwards from 2 pi.
  EXPECT_NEAR((*v)[11].y(), 2.0f - 0.3f, 1e-6);                           // a quarter turn down
  // Compared exactly, unlike the first rim point: the closing vertex must have y = 2 without the
  // rounding that a sine of a full turn brings.
  EXPECT_EQ((*v)[v->size() - 1], osg::Vec3f(1.0f + 0.15f, 2.0f, 0.25f));  // closing vertex
  ExpectColourAndNormalOverall(disc.get(), kGreen);
  // An aspect of 0 never yields infinite vertices.
  osg::ref_ptr<osg::Geometry> flat = CreateFilledDisc(0, 0, 0.3f, 0.0f, kGreen, 0);
  // The horizontal radius is divided by the aspect, so an aspect of 0 passed straight through
  // would give infinite or NaN x values.
  for (const osg::Vec3f& p : *static_cast<const osg::Vec3Array*>(flat->getVertexArray())) {
    EXPECT_TRUE(std::isfinite(p.x()));
  }
  EXPECT_TRUE(HasLineWidth(CreateCircleOutline(0, 0, 0.3f, 1, kGreen, 0, 2.0f).get()));
}

// Lines keep their ends in order, pair by pair, and take the width at every width (ticks of
// width 1 included).
TEST(ShapesTest, LineSegments) {
  for (const float width : {1.0f, 3.0f}) {
    SCOPED_TRACE(width);
    const std::vector<osg::Vec3f> ends = {{0, 0, 0.1f}, {1, 0, 0.1f}, {0, 1, 0.1f}, {0, 2, 0.1f}};
    osg::ref_ptr<osg::Geometry> lines = CreateLineSegments(ends, kGreen, width);
    const auto* v = static_cast<const osg::Vec3Array*>(lines->getVertexArray());
    ASSERT_EQ(v->size(), ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) EXPECT_EQ((*v)[i], ends[i]);
    ASSERT_NE(Elements(lines.get()), nullptr);
    EXPECT_EQ(Elements(lines.get())->getMode(), static_cast<GLenum>(GL_LINES));
    const osg::DrawElementsUInt& indices = *Elements(lines.get());
    // GL_LINES takes the indices in pairs, so 0, 1, 2, 3 draw two separate lines, 0 to 1 and 2 to
    // 3, with nothing joining 1 and 2.
    EXPECT_EQ(std::vector<GLuint>(indices.begin(), indices.end()),
              (std::vector<GLuint>{0, 1, 2, 3}));
    ExpectColourAndNormalOverall(lines.get(), kGreen);
    ASSERT_TRUE(HasLineWidth(lines.get()));
    EXPECT_FLOAT_EQ(static_cast<const osg::LineWidth*>(
                        lines->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH))
                        ->getWidth(),
                    width);
  }
  // An empty list still gives a geometry with an empty vertex array, not null, so callers need no
  // special case.
  EXPECT_EQ(VertexCount(CreateLineSegments({}, kGreen, 1.0f).get()), 0u);
}

TEST(ShapesTest, Cone) {
  // A cone of height 2 has its tip at z = 2 as vertex 0. It has two primitive sets, and its 36
  // vertices are twice 16 segments plus 2, the same sum as for a disc.
  osg::ref_ptr<osg::Geometry> cone = CreateConeGeometry(kGreen, 0, 0, 0, 2.0f, 1.0f, 16, true);
  EXPECT_EQ(cone->getNumPrimitiveSets(), 2u);
  EXPECT_EQ(VertexCount(cone.get()), 2u * 18u);
  EXPECT_EQ((*static_cast<const osg::Vec3Array*>(cone->getVertexArray()))[0], osg::Vec3f(0, 0, 2));
  // With a height of 0 the side would coincide with the base, so a single primitive set of 8 + 2 =
  // 10 vertices remains.
  osg::ref_ptr<osg::Geometry> flat = CreateConeGeometry(kGreen, 1, 1, 0, 0.0f, 1.0f, 8, true);
  EXPECT_EQ(flat->getNumPrimitiveSets(), 1u);
  EXPECT_EQ(VertexCount(flat.get()), 10u);
  const osg::BoundingBox box = flat->getBoundingBox();
  // The centre at x = 1 and the radius of 1 give a range of 0 to 2. Eight segments put a rim
  // vertex on both ends of that range, so the bounds are met without loss.
  EXPECT_NEAR(box.xMin(), 0.0f, 1e-6);
  EXPECT_NEAR(box.xMax(), 2.0f, 1e-6);
  EXPECT_NEAR(box.zMax(), 0.0f, 1e-6);
}

TEST(ColourTest, ContrastColor) {
  struct Case {
    osg::Vec4f in;
    osg::Vec4f out;
  };
  // Each channel is inverted, 0.2 to 0.8 and 0.9 to 0.1, but near the middle an inverse would
  // hardly differ from its input. There the channel jumps to an end instead: 0.5 becomes 0 and
  // 0.49 becomes 1. Alpha passes through unchanged.
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 0.3f}, {0, 0, 0, 0.3f}},
      {{0.49f, 0.2f, 0.9f, 0.7f}, {1, 0.8f, 0.1f, 0.7f}},
      {{0, 1, 0.25f, 1}, {1, 0, 0.75f, 1}},
  };
  for (const Case& c : cases) {
    const osg::Vec4f out = ContrastColor(c.in);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << i;
  }
}

TEST(ColourTest, ColorRefConversions) {
  // Red sits in the lowest byte and blue in the third: 0x00FF8000 has red 0x00, green 0x80 = 128
  // and blue 0xFF. The format has no alpha here, so the vector gets 1.
  EXPECT_EQ(ColorRefToVec4(0x00FF8000), osg::Vec4f(0, 128.0f / 255.0f, 1, 1));
  // Channels are cut, not rounded: 0.5 x 255 = 127.5 becomes 127, or 0x7F, in the green byte.
  EXPECT_EQ(Vec4ToColorRef(1.0f, 0.5f, 0.0f), 0x00007FFFu);
  EXPECT_EQ(Vec4ToColorRef(0.0f, 0.0f, 1.0f), 0x00FF0000u);
  for (VhColorRef c : {0x00000000u, 0x00123456u, 0x00FFFFFFu}) {
    // Dividing by 255 and multiplying again can land just below a whole number, which the cut
    // would turn into the next lower step. The 1e-4 added to each channel is about 0.03 of a step:
    // enough to prevent that, too little to reach the step above.
    const osg::Vec4f v = ColorRefToVec4(c);
    // Truncation may lose one step; never more.
    const VhColorRef back = Vec4ToColorRef(v.r() + 1e-4f, v.g() + 1e-4f, v.b() + 1e-4f);
    EXPECT_EQ(back, c);
  }
}

TEST(SceneGraphTest, BoundingBoxGeode) {
  osg::ref_ptr<osg::Group> empty = new osg::Group;
  // A group without drawables has no valid bounds, so there is nothing to outline and the result
  // is null, as for a null node.
  EXPECT_FALSE(CreateBoundingBoxGeode(empty.get()).valid());
  EXPECT_FALSE(CreateBoundingBoxGeode(nullptr).valid());

  osg::ref_ptr<osg::MatrixTransform> body =
      new osg::MatrixTransform(osg::Matrixd::translate(1, 2, 3));
  body->setName("Wheel");
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 2.0f, 4.0f, 6.0f)));
  body->addChild(geode.get());
  // The six floats are the minimum x, y, z followed by the maximum x, y, z. The box spans -1 to 1,
  // -2 to 2 and -3 to 3 around its centre, and the move by (1, 2, 3) turns that into 0 to 2, 0 to
  // 4 and 0 to 6.
  float box[6] = {};
  osg::ref_ptr<osg::Geode> outline = CreateBoundingBoxGeode(body.get(), box);
  ASSERT_TRUE(outline.valid());
  EXPECT_EQ(outline->getName(), "Wheel_bbox");
  const float expected[6] = {0, 0, 0, 2, 4, 6};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], expected[i], 1e-5) << i;
  // Of the contents: in the node's own coordinates, without its move.
  float content[6] = {};
  ASSERT_TRUE(CreateContentBoundingBoxGeode(body.get(), content).valid());
  const float expected_content[6] = {-1, -2, -3, 1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(content[i], expected_content[i], 1e-5) << i;
  EXPECT_FALSE(CreateContentBoundingBoxGeode(nullptr).valid());
  auto* geometry = outline->getDrawable(0)->asGeometry();
  ASSERT_NE(geometry, nullptr);
  // Each of the six faces has its own four corners and its own line loop, so corners are repeated:
  // 6 x 4 = 24, with face i starting at vertex 4i.
  EXPECT_EQ(VertexCount(geometry), 24u);
  ASSERT_EQ(geometry->getNumPrimitiveSets(), 6u);
  for (unsigned int i = 0; i < 6; ++i) {
    const auto* arrays = dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(i));
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(arrays->getFirst(), static_cast<GLint>(i * 4));
    EXPECT_EQ(arrays->getCount(), 4);
    EXPECT_EQ(arrays->getMode(), static_cast<GLenum>(GL_LINE_LOOP));
  }
  ExpectColourAndNormalOverall(geometry, osg::Vec4f(1, 1, 1, 1));
  const osg::BoundingBox bb = geometry->getBoundingBox();
  EXPECT_NEAR(bb.xMin(), 0, 1e-5);
  EXPECT_NEAR(bb.zMax(), 6, 1e-5);
  // PROTECTED keeps the outline's width even when a node above sets a line width with OVERRIDE.
  EXPECT_EQ(outline->getStateSet()->getAttributePair(osg::StateAttribute::LINEWIDTH)->second,
            osg::StateAttribute::PROTECTED);
}

TEST(SceneGraphTest, InsertNewNodeBetween) {
  osg::ref_ptr<osg::Group> parent = new osg::Group;
  osg::ref_ptr<osg::Node> a = new osg::Node, b = new osg::Node;
  parent->addChild(a.get());
  parent->addChild(b.get());
  osg::ref_ptr<osg::Group> inserted = new osg::Group;
  // The new group takes over the parent's children in their order and becomes the parent's only
  // child.
  EXPECT_TRUE(insertNewNodeBetween(parent.get(), inserted.get()));
  ASSERT_EQ(parent->getNumChildren(), 1u);
  EXPECT_EQ(parent->getChild(0), inserted.get());
  ASSERT_EQ(inserted->getNumChildren(), 2u);
  EXPECT_EQ(inserted->getChild(0), a.get());
  EXPECT_EQ(inserted->getChild(1), b.get());

  std::ostringstream captured;
  // The results are stored and the old buffer is put back before anything is checked. If cout kept
  // the captured buffer past the end of the test, it would write to a destroyed stream.
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  osg::ref_ptr<osg::Geometry> leaf = new osg::Geometry;
  osg::ref_ptr<osg::Group> group = new osg::Group;
  osg::ref_ptr<osg::Node> plain = new osg::Node;
  // A geometry is no group and can't have children between which to insert; in the next call the
  // parent is fine but the node to insert is no group. The two refusals print different messages.
  const bool leaf_result = insertNewNodeBetween(leaf.get(), group.get());
  const bool no_group_result = insertNewNodeBetween(parent.get(), plain.get());
  std::cout.rdbuf(old);
  EXPECT_FALSE(leaf_result);
  EXPECT_FALSE(no_group_result);
  EXPECT_EQ(
      captured.str(),
      "insertNewNodeBetween found no Group-Node\ninsertNewNodeBetween got no new Group-Node\n");
}

TEST(SceneGraphTest, RemoveChildAndRelease) {
  osg::ref_ptr<osg::Group> group = new osg::Group;
  osg::ref_ptr<osg::Node> keeper = new osg::Node;
  group->addChild(keeper.get());
  osg::ref_ptr<osg::Node> holder = keeper;
  // The three references are keeper, holder and the group's child list. The call must drop the
  // last two, and keeper holds the node alive so that the count can still be read afterwards.
  EXPECT_EQ(keeper->referenceCount(), 3);
  EXPECT_TRUE(RemoveChildAndRelease(group.get(), holder));
  EXPECT_FALSE(holder.valid());
  EXPECT_EQ(group->getNumChildren(), 0u);
  EXPECT_EQ(keeper->referenceCount(), 1);
  // The holder is null by now, and the call reports false instead of failing.
  EXPECT_FALSE(RemoveChildAndRelease(group.get(), holder));
}

TEST(AnglesTest, QuatToEuler) {
  const float half_pi = 1.5707964f;
  struct Case {
    osg::Quat q;
    osg::Vec3f radians;
  };
  // Each case turns about a single axis, so the expected angles don't depend on the order in which
  // the three rotations are combined.
  const Case cases[] = {
      {osg::Quat(), {0, 0, 0}},
      {osg::Quat(half_pi, osg::Vec3d(1, 0, 0)), {half_pi, 0, 0}},
      {osg::Quat(0.5, osg::Vec3d(0, 1, 0)), {0, 0.5f, 0}},
      {osg::Quat(-1.0, osg::Vec3d(0, 0, 1)), {0, 0, -1.0f}},
  };
  for (const Case& c : cases) {
    const osg::Vec3f r = QuatToEulerRadians(c.q);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.radians[i], 1e-5) << i;
  }
  const osg::Vec3f d = QuatToEulerDegrees(osg::Quat(half_pi, osg::Vec3d(0, 0, 1)));
  // The tolerance is wider than for radians because the conversion multiplies errors by about
  // 57.3: an error of 1e-5 becomes roughly 6e-4 degrees.
  EXPECT_NEAR(d.z(), 90.0f, 1e-3);
  // A zero quaternion gives finite angles.
  const osg::Vec3f zero = QuatToEulerRadians(osg::Quat(0, 0, 0, 0));
  EXPECT_TRUE(std::isfinite(zero.x()) && std::isfinite(zero.y()) && std::isfinite(zero.z()));
}

TEST(SceneGraphTest, MatrixFromFloatArrayAndSingleton) {
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i);
  osg::Matrixd m;
  MatrixFromFloatArray(m, values);
  // Column by column: element (i, j) = float [j x 4 + i].
  EXPECT_EQ(m(1, 0), 1.0);
  // Column 3, row 0 is float 3 x 4 + 0 = 12; below, column 2, row 3 is float 2 x 4 + 3 = 11.
  EXPECT_EQ(m(0, 3), 12.0);
  EXPECT_EQ(m(3, 2), 11.0);
  // A pose with its position in the fourth column (floats 3, 7, 11) gets it as translation.
  const float pose[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
  MatrixFromFloatArray(m, pose);
  // OSG keeps the translation in row 3, and the elements (3, 0), (3, 1) and (3, 2) come from
  // floats 3, 7 and 11.
  EXPECT_EQ(m.getTrans(), osg::Vec3d(5, 6, 7));
  EXPECT_NE(GetStatelessSingleton(), nullptr);
  EXPECT_EQ(GetStatelessSingleton(), GetStatelessSingleton());
}

TEST(LabelTest, InstrumentTextScalesToTheView) {
  osg::ref_ptr<osgViewer::View> view = scenorama::render::testing::MakeStubView(400, 200);
  osg::ref_ptr<osgText::Text> text =
      CreateInstrumentText(0.1f, 0.2f, 20.0f, "Speed 12 km/h", kGreen, view.get(), 0.5f);
  ASSERT_TRUE(text.valid());
  // The 20 pixels are a tenth of the view's height of 200. OSG divides the character height by the
  // aspect ratio to get widths, so 400 / 200 = 2 makes the glyphs half as wide in view units and
  // undistorted on screen.
  EXPECT_FLOAT_EQ(text->getCharacterHeight(), 20.0f / 200.0f);
  EXPECT_FLOAT_EQ(text->getCharacterAspectRatio(), 2.0f);
  EXPECT_EQ(text->getPosition(), osg::Vec3(0.1f, 0.2f, 0.5f));
  EXPECT_EQ(text->getColor(), kGreen);
  EXPECT_EQ(text->getAlignment(), osgText::Text::LEFT_BOTTOM_BASE_LINE);
  EXPECT_EQ(text->getFont(), GetSharedLabelFont());
  EXPECT_EQ(text->getFontWidth(), kLabelFontResolution);
  EXPECT_EQ(text->getText().createUTF8EncodedString(), "Speed 12 km/h");
  float w = 0, h = 0;
  GetTextExtent(text.get(), w, h);
  EXPECT_GT(w, 0.0f);
  EXPECT_GT(h, 0.0f);

  // A view without area never divides by zero.
  osg::ref_ptr<osgViewer::View> flat = scenorama::render::testing::MakeStubView(0, 0);
  osg::ref_ptr<osgText::Text> flat_text =
      CreateInstrumentText(0, 0, 12.0f, "x", kGreen, flat.get(), 0);
  EXPECT_TRUE(std::isfinite(flat_text->getCharacterHeight()));
  EXPECT_TRUE(std::isfinite(flat_text->getCharacterAspectRatio()));
}

TEST(LabelTest, MeasureTextGlyphs) {
  osg::ref_ptr<osgViewer::View> view = scenorama::render::testing::MakeStubView(400, 200);
  // Starting at -1 shows that an empty text writes zeros rather than leaving the outputs
  // untouched.
  float w = -1, h = -1;
  MeasureTextGlyphs("", w, h, view.get(), 20.0f);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
  float w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  MeasureTextGlyphs("M", w1, h1, view.get(), 20.0f);
  MeasureTextGlyphs("MM\xc3\xa4", w2, h2, view.get(), 20.0f);  // UTF-8 text
  EXPECT_GT(w1, 0.0f);
  EXPECT_GT(h1, 0.0f);
  // The text holds two Ms and one more letter, so it can't be narrower than two Ms; the small
  // margin allows for rounding.
  EXPECT_GT(w2, 2.0f * w1 - 1e-6f);
  // Doubling the size doubles the extent.
  float w3 = 0, h3 = 0;
  MeasureTextGlyphs("M", w3, h3, view.get(), 40.0f);
  EXPECT_NEAR(w3, 2.0f * w1, 1e-6);
  EXPECT_NEAR(h3, 2.0f * h1, 1e-6);
  float wz = 0, hz = 0;
  // A null view is accepted and must still lead to finite sizes.
  MeasureTextGlyphs("M", wz, hz, nullptr, 20.0f);
  EXPECT_TRUE(std::isfinite(wz) && std::isfinite(hz));

  // Widths are fractions of the view's width, heights of its height.
  osg::ref_ptr<osgViewer::View> wide = scenorama::render::testing::MakeStubView(800, 200);
  osg::ref_ptr<osgViewer::View> tall = scenorama::render::testing::MakeStubView(400, 400);
  float ww = 0, hw = 0, wt = 0, ht = 0;
  // Against the 400 x 200 view, 800 x 200 halves the width fraction and keeps the height, while
  // 400 x 400 keeps the width and halves the height.
  MeasureTextGlyphs("M", ww, hw, wide.get(), 20.0f);
  MeasureTextGlyphs("M", wt, ht, tall.get(), 20.0f);
  EXPECT_NEAR(ww, w1 / 2.0f, 1e-6);
  EXPECT_NEAR(hw, h1, 1e-6);
  EXPECT_NEAR(wt, w1, 1e-6);
  EXPECT_NEAR(ht, h1 / 2.0f, 1e-6);
}

TEST(LabelTest, FontFallsBackAndIsShared) {
  osgText::Font* font = GetSharedLabelFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetSharedLabelFont(), font);
  // Without fonts/arial.ttf the bundled font, which the build installs next to the program.
  std::error_code error;
  // Compares the files themselves, not the spelling of their paths. This overload reports a
  // missing file through the error code and returns false, so the test fails without an exception.
  EXPECT_TRUE(std::filesystem::equivalent(font->getFileName(),
                                          kt::ExecutableFolder() / "fonts" / "DejaVuSans.ttf",
                                          error))
      << font->getFileName();
  ReleaseSharedLabelFont();
  // Only non-null is checked after the release, since the font loaded anew may have another
  // address.
  EXPECT_NE(GetSharedLabelFont(), nullptr);
}

}  // namespace

namespace {

// A render host that names a folder of the test's choice as the component directory, so that the
// font search can be led to an empty one.
class FolderHost : public scenorama::render::RenderHost {
 public:
  explicit FolderHost(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path GetComponentDirectory() override { return folder_; }

 private:
  std::filesystem::path folder_;
};

TEST(LabelTest, MissingFontNeverFails) {
  // This is a copy, taken before the live list is cleared through the reference that the registry
  // returns.
  osgDB::FilePathList saved = osgDB::Registry::instance()->getDataFilePathList();
  osgDB::Registry::instance()->getDataFilePathList().clear();
  // The process id keeps test processes that run at the same time from sharing, and deleting, one
  // folder.
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("kt_nofonts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  // The host is declared before the scoped object that installs it, so it is destroyed after it.
  FolderHost host(empty);
  scenorama::render::ScopedRenderHost scoped(host);
  // Nothing in the working folder either (the tests run next to the bundled font).
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(empty);
  ReleaseSharedLabelFont();
  osgDB::Registry::instance()->clearObjectCache();  // fonts read before are cached by name
  osgText::Font* font = GetSharedLabelFont();
  // The working folder is put back as soon as the font is chosen, so the checks run in the usual
  // place and the temporary folder is no longer in use when it is removed.
  std::filesystem::current_path(working);
  // Without the component's fonts the library's built-in font answers.
  EXPECT_EQ(font, osgText::Font::getDefaultFont().get()) << font->getFileName();
  osg::ref_ptr<osgViewer::View> view = scenorama::render::testing::MakeStubView(100, 100);
  osg::ref_ptr<osgText::Text> text =
      CreateInstrumentText(0, 0, 12.0f, "no font", osg::Vec4f(1, 1, 1, 1), view.get(), 0);
  EXPECT_EQ(text->getFont(), font);
  float w = 0, h = 0;
  MeasureTextGlyphs("no font", w, h, view.get(), 12.0f);
  EXPECT_TRUE(std::isfinite(w) && std::isfinite(h));
  EXPECT_GT(w, 0.0f);
  // Drops the built-in font, so that the next request searches again with the restored paths
  // instead of getting this one.
  ReleaseSharedLabelFont();
  osgDB::Registry::instance()->getDataFilePathList() = saved;
  std::filesystem::remove_all(empty);
}

}  // namespace
