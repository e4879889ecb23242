// Movable bodies: the centre matrix, frames, the connection to streams, attribute changes, the
// legacy section, grouped bodies, track clones and deleting bodies with what refers to them.
#include "scenorama/scene/movable_body.h"

#include <array>
#include <cmath>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ProxyNode>

#include "../src/scene_values.h"
#include "kt/base/text.h"
#include "kt/com/object.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"
#include "movable_fixture.h"
#include "scenorama/access/object_library.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/shell/app.h"

namespace scenorama::scene::testing {
namespace {

namespace values = scenorama::scene::values;
// Radians per degree: the tables give angles in degrees while std::cos and OSG take radians, so 30
// * kDeg is about 0.5236.
const double kDeg = osg::PI / 180.0;

using MovableBody = MovableSceneTest;

// OSG treats points as row vectors, so in a product A * B the matrix A acts first. The products in
// these tests are to be read from left to right.
osg::Vec3d Transform(const osg::Vec3d& point, const osg::Matrixd& m) { return point * m; }

// Checks the order of the steps inside the centre matrix by sending one point through it per row.
// Angles are in degrees and scales in percent, so 100 leaves the size alone.
TEST_F(MovableBody, CentreMatrixTable) {
  struct Case {
    const char* what;
    osg::Vec3f rotation, scale, translation;
    osg::Vec3d point, expected;
  } cases[] = {
      // The defaults give a quarter turn about X: y goes to z.
      {"defaults", {0, 0, 0}, {100, 100, 100}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"defaults, x stays", {0, 0, 0}, {100, 100, 100}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      // The Y angle turns about Z (first), then the quarter turn about X.
      {"Y angle about Z",
       {0, 30, 0},
       {100, 100, 100},
       {0, 0, 0},
       {1, 0, 0},
       {std::cos(30 * kDeg), 0, std::sin(30 * kDeg)}},
      // The Z angle turns about Y.
      {"Z angle about Y",
       {0, 0, 30},
       {100, 100, 100},
       {0, 0, 0},
       {1, 0, 0},
       {std::cos(30 * kDeg), std::sin(30 * kDeg), 0}},
      {"X angle adds to the quarter turn",
       {-90, 0, 0},
       {100, 100, 100},
       {0, 0, 0},
       {0, 1, 0},
       {0, 1, 0}},
      // Scale acts first, translation last.
      {"scale then translation", {-90, 0, 0}, {200, 100, 50}, {1, 2, 3}, {1, 1, 1}, {3, 3, 3.5}},
  };
  // In the last row -90 cancels the built-in quarter turn, which leaves scale and translation: (1,
  // 1, 1) becomes (2, 1, 0.5) and then (3, 3, 3.5). With the translation first, x would be (1 + 1)
  // * 2 = 4. In the Z angle row the turn about Y sends x to (cos, 0, -sin), and the quarter turn
  // carries -z to +y.
  for (const Case& c : cases) {
    const osg::Matrixd centre = MovableCenterMatrix(c.rotation, c.scale, c.translation);
    const osg::Vec3d result = Transform(c.point, centre);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(result[i], c.expected[i], 1e-6) << c.what << " [" << i << "]";
  }
  // The body builds the same matrix from its values and applies it with the frame.
  VhC3DMovableBody* body = AddBody("Car");
  // One setter is enough to rebuild the centre; the other values keep the defaults that the
  // comparison spells out.
  body->SetCenterRotationY(30.0f);
  ExpectMatrixNear(body->GetCenterMatrix(),
                   MovableCenterMatrix({0, 30, 0}, {100, 100, 100}, {0, 0, 0}), "body centre");
  osg::Matrixd node;
  body->GetMatrix(node);
  // No pose has been given yet, so the frame is the identity and the node's matrix equals the
  // centre.
  ExpectMatrixNear(node, body->GetCenterMatrix(), "node = centre x identity frame");
}

// Fixes the layout of a pose sample and the order of the product. A sample is written for column
// vectors with the translation in its fourth column, so the body has to transpose it to get OSG's
// row vector form.
TEST_F(MovableBody, FramesPoseTheNodeAsCentreTimesFrame) {
  VhC3DMovableBody* body = AddBody("Car");
  // A pose sample: identity rotation, position (1, 2, 3) in the fourth column, bottom row zero.
  const float sample[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 0}};
  body->SetFrameFromSample(sample);
  // Sample entries [0][3], [1][3] and [2][3] end up in row 3 of the frame, where OSG keeps the
  // translation.
  EXPECT_EQ(body->GetFrameMatrix().getTrans(), osg::Vec3d(1, 2, 3));
  // The sample has 0 in that corner; taken over as it is, it would leave the matrix without a
  // valid homogeneous coordinate.
  EXPECT_DOUBLE_EQ(body->GetFrameMatrix()(3, 3), 1.0) << "(3, 3) is forced to 1";
  osg::Matrixd node;
  body->GetMatrix(node);
  ExpectMatrixNear(
      node, osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(1, 0, 0)) * osg::Matrixd::translate(1, 2, 3),
      "quarter turn, then the pose");
  // A rotated pose: the body's own centre placement acts in the body's frame.
  body->SetCenterTranslationX(2.0f);
  // This pose turns x into y and has no translation of its own. The centre offset (2, 0, 0)
  // therefore comes out at (0, 2, 0); with the factors swapped it would stay at (2, 0, 0).
  const float turned[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  body->SetFrameFromSample(turned);
  body->GetMatrix(node);
  EXPECT_NEAR(node.getTrans().x(), 0.0, 1e-9);
  EXPECT_NEAR(node.getTrans().y(), 2.0, 1e-9) << "the offset turns with the body";
}

// Every sample gives centre x frame, whatever the centre and the sample (an affine pose takes
// the short way, any other the general product).
TEST_F(MovableBody, EverySamplePosesTheNodeAsCentreTimesFrame) {
  VhC3DMovableBody* body = AddBody("Car");
  // With 30 degrees the centre is not axis-aligned, so these samples go with a centre that has no
  // short form.
  body->SetCenterRotationY(30.0f);
  body->SetCenterTranslationX(2.0f);
  const float c = std::cos(0.3f);
  const float s = std::sin(0.3f);
  struct Case {
    const char* what;
    float sample[4][4];
  } cases[] = {
      {"turned and moved", {{c, -s, 0, 4}, {s, c, 0, -5}, {0, 0, 1, 6}, {0, 0, 0, 0}}},
      {"scaled", {{2, 0, 0, 1}, {0, 3, 0, 1}, {0, 0, 4, 1}, {0, 0, 0, 7}}},
      {"projective bottom row", {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0.5f, 0, 0, 1}}},
  };
  // The rows differ in what the frame must cope with: a turn with a zero corner, a scale with 7 in
  // the corner that must not survive, and a bottom row whose 0.5 lands in frame(0, 3) and makes
  // the pose non-affine.
  for (const Case& item : cases) {
    body->SetFrameFromSample(item.sample);
    osg::Matrixd frame;
    for (int r = 0; r < 4; ++r) {
      // Row and column change places here, which is the transposition the body is expected to
      // make.
      for (int col = 0; col < 4; ++col) frame(r, col) = item.sample[col][r];
    }
    // Set after the copy, since the loop has just written the sample's own corner value there.
    frame(3, 3) = 1.0;
    ExpectMatrixNear(body->GetFrameMatrix(), frame, std::string(item.what) + ": frame");
    osg::Matrixd node;
    body->GetMatrix(node);
    ExpectMatrixNear(node, body->GetCenterMatrix() * frame, std::string(item.what) + ": node");
  }
}

// Whole quarter turns build exact centres: the default is a signed exchange of Y and Z, with no
// residue of the angles' single precision; any other angle is left as it is.
TEST_F(MovableBody, QuarterTurnCentresAreExact) {
  const osg::Matrixd defaults = MovableCenterMatrix({0, 0, 0}, {100, 100, 100}, {0, 0, 0});
  // Row 1 says that y goes to z, row 2 that z goes to -y. The comparison is exact, because a
  // tolerance would hide the residue this test is about.
  const double expected[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(defaults(r, c), expected[r][c]) << r << "," << c;
  }
  // The -90 cancels the built-in quarter turn; what is left is a half turn and three quarter
  // turns, so the product can hold nothing but 0, 1 and -1.
  const osg::Matrixd undone = MovableCenterMatrix({-90, 180, -270}, {100, 100, 100}, {0, 0, 0});
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The sign is left open here; what counts is that the entry is a whole number without any
      // rounding error.
      const double e = undone(r, c);
      EXPECT_TRUE(e == 0.0 || e == 1.0 || e == -1.0) << r << "," << c << ": " << e;
    }
  }
  const osg::Matrixd thirty = MovableCenterMatrix({0, 30, 0}, {100, 100, 100}, {0, 0, 0});
  // Entry (0, 0) is cos 30, about 0.866. Pulling it to the nearest whole number would give 1 and
  // fail here.
  EXPECT_NEAR(thirty(0, 0), std::cos(30 * kDeg), 1e-6) << "other angles are not rounded";
}

// Tells which centres have a short form: each of the first three rows holds one non-zero entry,
// the fourth column is that of an affine matrix and the numbers are finite. The rejected rows
// break one of these conditions at a time.
TEST_F(MovableBody, AxisAlignedFormTable) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    osg::Matrixd centre;
    bool valid;
    // For each row, the column of its one non-zero entry. The default centre has them in columns
    // 0, 2 and 1, since y and z are exchanged.
    std::array<std::uint8_t, 3> column;
    // The value of that entry with its sign, so scale and mirroring are both in it. The second row
    // of the table has 2, -3 and 0.5.
    std::array<double, 3> factor;
    // Tells whether the centre moves the body at all; the second row has (1, 2, 3) in its last
    // matrix row and so gives true.
    bool translated;
  } cases[] = {
      {"default centre",
       MovableCenterMatrix({0, 0, 0}, {100, 100, 100}, {0, 0, 0}),
       true,
       {0, 2, 1},
       {1, 1, -1},
       false},
      {"scaled, moved, turned about Z",
       osg::Matrixd(0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 0.5, 0, 1, 2, 3, 1),
       true,
       {1, 0, 2},
       {2, -3, 0.5},
       true},
      {"identity", osg::Matrixd::identity(), true, {0, 1, 2}, {1, 1, 1}, false},
      {"30 degrees",
       MovableCenterMatrix({0, 30, 0}, {100, 100, 100}, {0, 0, 0}),
       false,
       {},
       {},
       false},
      {"projective column",
       osg::Matrixd(1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       false,
       {},
       {},
       false},
      {"(3, 3) not 1",
       osg::Matrixd(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2),
       false,
       {},
       {},
       false},
      {"zero row",
       osg::Matrixd(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       false,
       {},
       {},
       false},
      {"not finite",
       osg::Matrixd(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       false,
       {},
       {},
       false},
      {"translation not finite",
       osg::Matrixd(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, INFINITY, 0, 0, 1),
       false,
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    const VhTAxisAlignedCentre form = AxisAlignedForm(c.centre);
    EXPECT_EQ(form.valid, c.valid) << c.what;
    // A rejected centre promises nothing about the other fields, so they are not compared. The
    // second condition stops after a mismatch that has already been reported.
    if (!c.valid || !form.valid) continue;
    EXPECT_EQ(form.column, c.column) << c.what;
    EXPECT_EQ(form.factor, c.factor) << c.what;
    EXPECT_EQ(form.translated, c.translated) << c.what;
  }
  // The body keeps the form with its centre.
  VhC3DMovableBody* body = AddBody("Car");
  EXPECT_TRUE(body->GetAxisAlignedCenter().valid) << "the default centre";
  // The form has to follow every change of the centre: 30 degrees takes it away, and 90 degrees
  // brings it back.
  body->SetCenterRotationY(30.0f);
  EXPECT_FALSE(body->GetAxisAlignedCenter().valid);
  body->SetCenterRotationY(90.0f);
  // Moving the centre keeps the form valid and shows in translated alone.
  body->SetCenterTranslationX(2.0f);
  EXPECT_TRUE(body->GetAxisAlignedCenter().valid);
  EXPECT_TRUE(body->GetAxisAlignedCenter().translated);
}

// An axis-aligned centre poses the node with the same numbers as the general product, for
// every centre the form covers and samples of all signs.
TEST_F(MovableBody, AxisAlignedCentresPoseAsTheGeneralProduct) {
  // The same body serves all the centres, so the form must be replaced and not merely filled once.
  VhC3DMovableBody* body = AddBody("Car");
  const float c = std::cos(0.3f);
  const float s = std::sin(0.3f);
  // The pose is a turn by 0.3 radians with positive and negative entries and a zero corner, so
  // signs and the forced (3, 3) are both exercised.
  const float sample[4][4] = {{c, -s, 0, 4.25f}, {s, c, 0, -5.5f}, {0, 0, 1, 6}, {0, 0, 0, 0}};
  struct Centre {
    osg::Vec3f rotation, scale, translation;
  } centres[] = {
      {{0, 0, 0}, {100, 100, 100}, {0, 0, 0}},
      {{0, 90, 180}, {200, 100, 50}, {1, -2, 3}},
      {{-90, -90, 0}, {100, 300, 100}, {0.5f, 0, 0}},
  };
  for (const Centre& centre : centres) {
    // All nine values are set in every round, because the body still carries those of the round
    // before.
    body->SetCenterRotationX(centre.rotation.x());
    body->SetCenterRotationY(centre.rotation.y());
    body->SetCenterRotationZ(centre.rotation.z());
    body->SetScaleX(centre.scale.x());
    body->SetScaleY(centre.scale.y());
    body->SetScaleZ(centre.scale.z());
    body->SetCenterTranslationX(centre.translation.x());
    body->SetCenterTranslationY(centre.translation.y());
    body->SetCenterTranslationZ(centre.translation.z());
    // Without a valid form the comparison below would set the general product against itself and
    // prove nothing, hence the hard stop.
    ASSERT_TRUE(body->GetAxisAlignedCenter().valid);
    // The pose comes after the last setter, so the node is computed from the finished centre.
    body->SetFrameFromSample(sample);
    osg::Matrixd frame;
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) frame(r, col) = sample[col][r];
    }
    frame(3, 3) = 1.0;
    // The reference is the full matrix product, taken from the body's centre and a frame built
    // here from the sample.
    const osg::Matrixd expected = body->GetCenterMatrix() * frame;
    osg::Matrixd node;
    body->GetMatrix(node);
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(body->GetFrameMatrix()(r, col), frame(r, col)) << r << "," << col;
        // Equality without a tolerance: the short way may skip terms that are zero, but it must
        // not change the result of those that remain.
        EXPECT_EQ(node(r, col), expected(r, col)) << r << "," << col;
      }
    }
  }
}

// Posing reaches the node the body has now: a replaced model's transform, and nothing (no
// fault) for a node that is not a matrix transform.
TEST_F(MovableBody, PosingFollowsTheReplacedNode) {
  VhC3DMovableBody* body = AddBody("Car");
  osg::ref_ptr<osg::MatrixTransform> replacement = new osg::MatrixTransform;
  // From here on the body has another node. A pointer kept from the old one would leave this
  // transform at the identity, and the checks below would fail.
  body->ReplaceModel(replacement.get());
  const float sample[4][4] = {{1, 0, 0, 7}, {0, 1, 0, 8}, {0, 0, 1, 9}, {0, 0, 0, 0}};
  body->SetFrameFromSample(sample);
  EXPECT_EQ(replacement->getMatrix().getTrans(), osg::Vec3d(7, 8, 9));
  // Entry (1, 2) carries y into z, so the centre has been applied too and not just the position of
  // the pose.
  EXPECT_EQ(replacement->getMatrix()(1, 2), 1.0) << "the quarter turn, then the pose";
  osg::ref_ptr<osg::Group> group = new osg::Group;
  // A plain group cannot hold a matrix, so the pose has nowhere to go and must be dropped quietly.
  body->ReplaceModel(group.get());
  body->SetFrameFromSample(sample);
  osg::Matrixd node;
  body->GetMatrix(node);
  EXPECT_TRUE(node.isIdentity()) << "a plain group has no matrix";
}

// State 0 means a negative index, 1 an index for which the active point has no name, and 2 an
// index found among its names. In state 1 the name is made from the index, as in Body_3.
TEST_F(MovableBody, ConnectionStateTable) {
  VhC3DMovableBody* body = AddBody("Car");
  struct Case {
    std::int32_t index;
    const char* point;
    int streams;
    std::int32_t state;
    const char* stream;
  } cases[] = {
      {-1, "", 0, 0, "Not connected"}, {3, "", 0, 1, "Body_3"}, {3, "Live", 5, 2, "S3"},
      {3, "Live", 3, 1, "Body_3"},     {4, "Live", 5, 2, "S4"},
  };
  // Point and names are set afresh for each row while the body is reused, so a row also shows that
  // nothing is left of the one before.
  for (const Case& c : cases) {
    data_.point = c.point;
    data_.bodies.clear();
    // Three streams give S0 to S2. Index 3 lies just past the end, so that row falls back to
    // Body_3, while five streams give S3.
    for (int i = 0; i < c.streams; ++i) data_.bodies.push_back("S" + std::to_string(i));
    // The name is passed empty, so the expected stream name has to come from the index.
    body->ConnectToStream(c.index, "");
    EXPECT_EQ(body->GetConnectionState(), c.state) << c.index << " " << c.streams;
    EXPECT_EQ(body->GetSimulationDataStream(), c.stream) << c.index << " " << c.streams;
    // The crossed names: the integer index and the stream name.
    EXPECT_EQ(Text(body->GetModelObject().Get(), "simulation_data_stream"),
              std::to_string(c.index));
    EXPECT_EQ(Text(body->GetModelObject().Get(), "simulation_data_index"), c.stream);
  }
}

// Writes attributes on the model object and reads the result from the body, which shows that the
// body follows its object. The steps build on each other: later checks rely on the point, the
// render mode and the centre set before.
TEST_F(MovableBody, AttributeChangesTable) {
  VhC3DMovableBody* body = AddBody("Car");
  IModelObject* object = body->GetModelObject().Get();
  // The attribute and the body disagree on the sign of the Y angle: 10, 20, 30 arrive as 10, -20,
  // 30.
  scenorama::access::SetAttributeValue(object, "rotation", values::Float3(10, 20, 30));
  EXPECT_EQ(body->GetCenterRotationX(), 10.0f);
  EXPECT_EQ(body->GetCenterRotationY(), -20.0f) << "Y is read negated";
  EXPECT_EQ(body->GetCenterRotationZ(), 30.0f);
  // The attribute holds factors in another axis order than the body's percentages: 1, 2, 3 give X
  // 100, Y 300 and Z 200.
  scenorama::access::SetAttributeValue(object, "scale", values::Float3(1, 2, 3));
  EXPECT_EQ(body->GetScaleX(), 100.0f);
  EXPECT_EQ(body->GetScaleY(), 300.0f) << "Y and Z are exchanged";
  EXPECT_EQ(body->GetScaleZ(), 200.0f);
  // The position is taken over in its own order and sign, unlike rotation and scale.
  scenorama::access::SetAttributeValue(object, "position", values::Float3(4, 5, 6));
  EXPECT_EQ(body->GetCenterMatrix().getTrans(), osg::Vec3d(4, 5, 6));
  scenorama::access::SetAttributeValue(object, "simulation_data_stream", kt::com::Variant::Int(2));
  EXPECT_EQ(body->GetSimulationDataIndex(), 2);
  EXPECT_EQ(body->GetSimulationDataStream(), "Body_2");
  // This text is the name of the unconnected state, so it resets the index to -1 instead of being
  // looked up.
  scenorama::access::SetAttributeValue(object, "simulation_data_index",
                                       kt::com::Variant("Not connected"));
  EXPECT_EQ(body->GetSimulationDataIndex(), -1);
  EXPECT_EQ(body->GetConnectionState(), 0);
  data_.point = "Live";
  data_.bodies = {"Chassis", "Wheel"};
  // A name is turned into its place in the list: Wheel comes second and gives index 1.
  scenorama::access::SetAttributeValue(object, "simulation_data_index", kt::com::Variant("Wheel"));
  EXPECT_EQ(body->GetSimulationDataIndex(), 1) << "found among the active point's names";
  EXPECT_EQ(body->GetConnectionState(), 2);
  scenorama::access::SetAttributeValue(object, "visible", kt::com::Variant::Int(0));
  EXPECT_FALSE(body->IsVisible());
  scenorama::access::SetAttributeValue(object, "fixed_to_world", kt::com::Variant::Int(1));
  EXPECT_TRUE(body->IsFixedToWorld());
  scenorama::access::SetAttributeValue(object, "selectable", kt::com::Variant::Int(0));
  EXPECT_FALSE(body->IsSelectable());
  // Transparency changes count only while the global mode is Mixed.
  Scene().ApplyGlobalRenderMode(VhERenderMode_Flat, false);
  scenorama::access::SetAttributeValue(object, "transparency", kt::com::Variant(0.5f));
  EXPECT_EQ(body->GetTransparency(), 0.0f);
  Scene().ApplyGlobalRenderMode(VhERenderMode_Mixed, true);
  // A value other than the 0.5 above, so that a late take-over of the ignored change could not
  // pass for this one.
  scenorama::access::SetAttributeValue(object, "transparency", kt::com::Variant(0.25f));
  EXPECT_EQ(body->GetTransparency(), 0.25f);
  const osg::Matrixd stored = osg::Matrixd::translate(7, 8, 9);
  // The stored matrix is the node's whole placement. The centre still has the position (4, 5, 6),
  // and multiplying it in once more would move the node away from (7, 8, 9).
  scenorama::access::SetAttributeValue(object, "last_transform_matrix", values::Matrix(stored));
  osg::Matrixd node;
  body->GetMatrix(node);
  EXPECT_EQ(node.getTrans(), osg::Vec3d(7, 8, 9));
  scenorama::access::SetAttributeValue(object, "name", kt::com::Variant("Truck"));
  EXPECT_EQ(body->GetName(), "Truck");
}

// Checks the attributes a new body writes to its object, and then that the stored matrix is
// refreshed on request.
TEST_F(MovableBody, TheCreatedObjectCarriesTheBodysAttributes) {
  VhC3DMovableBody* body = AddBody("Car");
  IModelObject* object = body->GetModelObject().Get();
  EXPECT_EQ(scenorama::access::GetObjectType(object), 7);
  EXPECT_EQ(Text(object, "name"), "Car");
  // The attribute with stream in its name holds the index, and -1 stands for no connection.
  EXPECT_EQ(Text(object, "simulation_data_stream"), "-1");
  EXPECT_EQ(Text(object, "center"), "0 0 0");
  EXPECT_EQ(Text(object, "dye_enabled"), "0");
  EXPECT_EQ(Text(object, "dye_color"), "0 0 0");
  EXPECT_EQ(Text(object, "last_transform_matrix"), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  // Factors, not percentages: the body's default of 100 is written as 1.
  EXPECT_EQ(Text(object, "scale"), "1 1 1");
  // The body's id is the key of its object in the model, so looking it up must give this very
  // object and not a copy.
  EXPECT_EQ(scenorama::access::GetObject(Model(), body->GetId()).Get(), object);
  // Storing the matrix writes the node's current one.
  const float sample[4][4] = {{1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  body->SetFrameFromSample(sample);
  // The text checked above was written when the body was made; after the pose it takes this call
  // to bring the attribute up to date.
  body->StoreLastTransformMatrix();
  const auto stored =
      values::MatrixOf(scenorama::access::GetAttributeValue(object, "last_transform_matrix"));
  // The value is dereferenced below, so an attribute that does not hold a matrix must end the test
  // here.
  ASSERT_TRUE(stored);
  osg::Matrixd node;
  body->GetMatrix(node);
  ExpectMatrixNear(*stored, node, "stored matrix");
  EXPECT_EQ(stored->getTrans(), osg::Vec3d(5, 0, 0));
}

// ---- Legacy sections ------------------------------------------------------------------------

class MovableLegacy : public MovableSceneTest {
 protected:
  // Reads section "MOVABLEBODY_1" of a file with the given keys into the body.
  bool Read(VhC3DMovableBody* body, const std::string& keys) {
    // The keys follow the section header directly, so every key line of a caller has to bring its
    // own line end. The settings section with its version comes first in each file.
    const std::string path =
        WriteFile("legacy.ini", "[Scene Settings]\r\nVERSION=3\r\n[MOVABLEBODY_1]\r\n" + keys);
    VhCIniAccessObject ini;
    EXPECT_EQ(ini.Open(path, VhCIniAccessObject::kModeRead), S_OK);
    // The file is closed before the result is returned, so the body cannot rely on it after the
    // read.
    const bool result = body->ReadLegacySection(&ini, "MOVABLEBODY_1");
    ini.Close();
    return result;
  }
};

TEST_F(MovableLegacy, ASectionIsReadAndWrittenSoThatTheChangeRuleGivesItBack) {
  VhC3DMovableBody* body = AddBody("Car");
  // Cleared first, so that the 1 found afterwards must come from reading the section.
  body->SetObjectFlag(0);
  EXPECT_TRUE(Read(body,
                   "Name=CAR\r\nSimulationDataIndex=2\r\nCenterRotationX=10\r\n"
                   "CenterRotationY=20\r\nCenterRotationZ=30\r\nCenterTranslationX=1\r\n"
                   "ScaleX=200\r\nScaleY=300\r\nScaleZ=\r\nRenderMode=Flat\r\nVisible=1\r\n"));
  EXPECT_EQ(body->GetObjectFlag(), 1);
  EXPECT_EQ(body->GetSimulationDataIndex(), 2);
  // The section has the body's own sign, so 20 is taken as it is; the negation happens on the way
  // to the attribute, where it reads -20.
  EXPECT_EQ(body->GetCenterRotationY(), 20.0f);
  EXPECT_EQ(body->GetScaleZ(), 100.0f) << "an empty scale is 100 %";
  EXPECT_EQ(body->GetRenderMode(), VhERenderMode_Flat);
  IModelObject* object = body->GetModelObject().Get();
  EXPECT_EQ(Text(object, "rotation"), "10 -20 30");
  // X 200, Y 300 and an empty Z, read as 100, become the factors 2, 1 and 3 once Y and Z have
  // changed places.
  EXPECT_EQ(Text(object, "scale"), "2 1 3") << "Y and Z exchanged";
  // The echo of the writes (and a reload through the change rule) keeps the values read.
  EXPECT_EQ(body->GetCenterRotationY(), 20.0f);
  EXPECT_EQ(body->GetScaleY(), 300.0f);
  const osg::Matrixd before = body->GetCenterMatrix();
  // Zeroes are written first so that the next line is a real change; writing the value already
  // there might not reach the body.
  scenorama::access::SetAttributeValue(object, "rotation", values::Float3(0, 0, 0));
  scenorama::access::SetAttributeValue(object, "rotation", values::Float3(10, -20, 30));
  scenorama::access::SetAttributeValue(object, "scale", values::Float3(1, 1, 1));
  // The exchange undoes itself: 2, 1, 3 come back as X 200, Y 300 and Z 100.
  scenorama::access::SetAttributeValue(object, "scale", values::Float3(2, 1, 3));
  ExpectMatrixNear(body->GetCenterMatrix(), before, "reloaded centre");
}

// A section counts when it names this body. The rows show that one for another body or without a
// name is passed over, and that a damaged matrix still gives a usable placement.
TEST_F(MovableLegacy, MalformedSectionsTable) {
  struct Case {
    const char* what;
    const char* keys;
    bool applied;
    // The node's matrix expected after reading; it is not looked at in rows where applied is
    // false.
    osg::Matrixd matrix;
  } cases[] = {
      {"another body's name", "Name=Bus\r\nScaleX=50\r\n", false, osg::Matrixd()},
      {"no name", "ScaleX=50\r\n", false, osg::Matrixd()},
      // Sixteen numbers: every piece followed by a space counts, so (3, 3) keeps its 1.
      {"sixteen numbers",
       "Name=Car\r\nLastTransformationMatrix=1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 9\r\n", true,
       osg::Matrixd::rotate(osg::PI, osg::Vec3d(1, 0, 0)) * osg::Matrixd::translate(4, 5, 6)},
      // More numbers than the matrix holds: the sixteen first go in, the rest is dropped.
      {"nineteen numbers",
       "Name=Car\r\nLastTransformationMatrix=1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1 7 8 9\r\n", true,
       osg::Matrixd::rotate(osg::PI, osg::Vec3d(1, 0, 0)) * osg::Matrixd::translate(4, 5, 6)},
      {"gaps and garbage", "Name=Car\r\nLastTransformationMatrix=1  x 0 \r\n", true,
       osg::Matrixd::rotate(osg::PI, osg::Vec3d(1, 0, 0)) *
           osg::Matrixd(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    // A new body with the same name for each row, removed again at the end of the round, so that
    // no values are carried over.
    VhC3DMovableBody* body = AddBody("Car");
    body->SetScaleX(100.0f);
    Read(body, c.keys);
    // Holds for every row: the rejected sections ask for 50, which must not arrive, and the
    // accepted ones have no scale at all.
    EXPECT_EQ(body->GetScaleX() == 100.0f, true) << c.what;
    if (!c.applied) {
      EXPECT_EQ(Text(body->GetModelObject().Get(), "scale"), "1 1 1") << c.what;
    } else {
      osg::Matrixd node;
      body->GetMatrix(node);
      // The expected node has a half turn about X in front of the numbers from the file, so a
      // matrix from a section is not simply copied to the node. In the row with sixteen numbers
      // the final 9 has no space after it and is left out, which keeps the corner at 1.
      ExpectMatrixNear(node, c.matrix, c.what);
    }
    body->RemoveFromParent();
  }
}

// ---- Grouped bodies -------------------------------------------------------------------------

class FixedLibraryPaths final : public kt::com::Object<FixedLibraryPaths, IObjectLibraryPaths> {
 public:
  // The library folders are made-up paths. The models of these tests are found through the files
  // the fixture writes itself.
  HRESULT get_MakerObjectsFolder(BSTR* folder) override { return Out(folder, "/nowhere/maker"); }
  HRESULT get_MakerObjectsSubFolder(BSTR* text) override { return Out(text, ""); }
  HRESULT get_CustomerObjectsFolder(BSTR* folder) override {
    return Out(folder, "/nowhere/customer");
  }

 private:
  static HRESULT Out(BSTR* out, const char* value) {
    *out = value;
    return S_OK;
  }
};

// Builds one quoted string for the info list of a VRML WorldInfo node. The quotes inside it are
// escaped, since the whole text has to survive as a single string, and the line end separates it
// from the next.
std::string Attribute(const std::string& name, const std::string& type, const std::string& value) {
  return "\"<vhattr:Attribute name=\\\"" + name + "\\\" type=\\\"" + type + "\\\"><vhattr:value>" +
         value + "</vhattr:value></vhattr:Attribute>\"\n";
}

class GroupedBody : public MovableSceneTest {
 protected:
  void SetUp() override {
    MovableSceneTest::SetUp();
    VhCOsgAssetManager::DestroyInstance();
    // The application installs its own source when it is made: it must exist before ours.
    (void)GetScenoramaApp();
    paths_ = FixedLibraryPaths::Create();
    // The lambda uses paths_ through this, so the source must not outlive the fixture; TearDown
    // drops it explicitly.
    source_ = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
        [this] { return kt::com::ComPtr<IUnknown>(paths_->GetUnknown()); });
    // Written beside the group file, because the group names it by a relative url.
    WriteFile("part.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 1 1 1 } }\n");
    // The group announces three children, but the scene below has nodes for left and right alone.
    // The id gone is there to show what happens to a child without a node.
    group_path_ = WriteFile(
        "group.wrl", "#VRML V2.0 utf8\nWorldInfo { info [\n" + Attribute("is_grouped", "int", "1") +
                         Attribute("child_count", "int", "3") +
                         Attribute("child_ids", "stringList", "left|right|gone") +
                         Attribute("left_name", "string", "Left wheel") +
                         Attribute("left_position", "floatTupel3", "1 2 3") +
                         Attribute("left_simulation_data_index", "string", "WheelL") +
                         Attribute("left_simulation_data_stream", "int", "1") +
                         Attribute("right_name", "string", "Right wheel") +
                         Attribute("right_rotation", "floatTupel3", "0 0 90") +
                         Attribute("right_scale", "floatTupel3", "1 1 2") + "] }\n" +
                         "DEF crossing Group { children [\n"
                         "  DEF left Inline { url \"part.wrl\" }\n"
                         "  DEF right Inline { url \"part.wrl\" }\n] }\n");
  }
  void TearDown() override {
    // The document goes first, so its bodies are gone before the asset manager and the library
    // source are taken away.
    document_.reset();
    VhCOsgAssetManager::DestroyInstance();
    source_.reset();
    MovableSceneTest::TearDown();
  }
  kt::com::ComPtr<FixedLibraryPaths> paths_;
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> source_;
  std::string group_path_;
};

TEST_F(GroupedBody, PartsAreTheGroupsChildrenMoveWithItAndCarryRenamedAttributes) {
  const osg::Matrixd insert = osg::Matrixd::translate(10, 0, 0);
  // There is no delete for this body here: it is made with the collection as its parent, and the
  // collection is asked to remove it at the end.
  auto* group =
      new VhC3DMovableBody(Document(), &Bodies(), "Crossing", group_path_, insert, 1, nullptr, "");
  ASSERT_TRUE(group->IsGrouped());
  const std::vector<VhC3DMovableBody*> parts = group->GetParts();
  ASSERT_EQ(parts.size(), 2u) << "the part without a model node is skipped";
  EXPECT_EQ(parts[0]->GetName(), "Left wheel");
  EXPECT_TRUE(parts[0]->IsGroupPart());
  EXPECT_EQ(Bodies().FindBodyByName("right WHEEL"), parts[1]) << "parts are found by name";
  // The ids still count three while the parts count two, so the two lists must not be walked with
  // one index beyond the parts.
  ASSERT_EQ(group->GetPartIds().size(), 3u);
  IModelObject* object = group->GetModelObject().Get();
  // Ids from the file are replaced by new ones, and with them the prefix of the attribute names.
  // The ids in the file are the same for every insertion, so they could not tell two groups apart.
  const std::string left = group->GetPartIds()[0];
  EXPECT_EQ(Text(object, left + "_name"), "Left wheel");
  EXPECT_EQ(Text(object, left + "_simulation_data_index"), "WheelL");
  EXPECT_EQ(Text(object, "left_name"), "<missing>") << "the old id's attributes moved";
  // The file gives no stream for the right part, so the attribute is added with the text of the
  // unconnected state.
  EXPECT_EQ(Text(object, group->GetPartIds()[1] + "_simulation_data_index"), "Not connected");
  EXPECT_EQ(Text(object, "child_ids"), kt::Join(group->GetPartIds(), "|"));
  EXPECT_EQ(Text(object, "gone_name"), "<missing>");
  EXPECT_EQ(Text(parts[0]->GetModelObject().Get(), "parent_group_id"), group->GetId());
  // The part's local matrix: position (x, z, -y).
  EXPECT_EQ(parts[0]->GetPartLocalMatrix().getTrans(), osg::Vec3d(1, 3, -2));
  osg::Matrixd node;
  parts[0]->GetMatrix(node);
  // The file has 1, 2, 3, which gives the local place (1, 3, -2); the insertion adds 10 in x. The
  // part's own matrix acts first, then the group's.
  EXPECT_EQ(node.getTrans(), osg::Vec3d(11, 3, -2)) << "local x insert";
  EXPECT_EQ(Text(parts[0]->GetModelObject().Get(), "last_transform_matrix"),
            "1 0 0 0 0 1 0 0 0 0 1 0 11 3 -2 1");
  // Moving the group moves its parts; storing keeps the parts where they are.
  group->SetMatrix(osg::Matrixd::translate(0, 5, 0));
  parts[0]->GetMatrix(node);
  EXPECT_EQ(node.getTrans(), osg::Vec3d(1, 8, -2));
  group->StoreLastTransformMatrix();
  parts[0]->GetMatrix(node);
  EXPECT_EQ(node.getTrans(), osg::Vec3d(1, 8, -2));
  // The group's node is the parts' holder: the parts hang below it in the scene graph.
  EXPECT_TRUE(group->GetNode()->containsNode(parts[0]->GetNode()));
  // Deleting the group removes its parts and their objects; its own object stays.
  const std::string part_id = parts[0]->GetId();
  // The ids are copied before the deletion, as the bodies must not be asked for them afterwards.
  const std::string group_id = group->GetId();
  Bodies().DeleteBodyById(group_id);
  EXPECT_FALSE(scenorama::access::GetObject(Model(), part_id));
  EXPECT_TRUE(scenorama::access::GetObject(Model(), group_id)) << "a grouped body's object is kept";
}

// ---- Collections, clones and deletion -------------------------------------------------------

TEST_F(MovableBody, FindingIgnoresCase) {
  VhC3DMovableBody* chassis = AddBody("Chassis");
  EXPECT_EQ(Bodies().FindBodyByName("CHASSIS"), chassis);
  // Ids are compared without regard to case as well, so an id in capitals finds the same body.
  EXPECT_EQ(Bodies().FindBodyById(kt::ToUpper(chassis->GetId())), chassis);
  EXPECT_EQ(Bodies().FindBodyByName("Bus"), nullptr);
  // An unknown id is no error and removes nothing, which the count on the next line confirms.
  Bodies().DeleteBodyById("no such id");
  EXPECT_EQ(Bodies().GetChildCount(), 1);
}

// A clone is a body of its own with a new id and object, but its attributes lead back to the
// source and to the track it was made for.
TEST_F(MovableBody, AClonesObjectNamesItsSourceAndTrack) {
  VhCTrack* track = AddTrack(3);
  VhC3DMovableBody* car = AddBody("Car");
  car->SetCenterRotationY(15.0f);
  car->ConnectToStream(2, "");
  // The clone goes into the track's own collection and not among the scene's bodies.
  VhC3DMovableBody* clone = car->CloneInto(tracks_.tracks[track].clones, track);
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsTrackClone());
  EXPECT_EQ(clone->GetCloneSource(), car);
  EXPECT_NE(clone->GetId(), car->GetId());
  IModelObject* object = clone->GetModelObject().Get();
  EXPECT_EQ(Text(object, "cloned_from"), car->GetId());
  EXPECT_EQ(Text(object, "track_id"), "3");
  // The attributes are compared as text with the source's, so the test does not have to repeat the
  // sign rule for the Y angle.
  EXPECT_EQ(Text(object, "rotation"), Text(car->GetModelObject().Get(), "rotation"));
  EXPECT_EQ(clone->GetSimulationDataIndex(), 2);
  ExpectMatrixNear(clone->GetCenterMatrix(), car->GetCenterMatrix(), "clone centre");
  EXPECT_EQ(clone->GetModelChild(), car->GetModelChild())
      << "the clone shows the source's model until either changes it";
  EXPECT_TRUE(clone->SharesModel());
  // Without a collection to hold it no clone is made, and the caller gets null.
  EXPECT_EQ(car->CloneInto(nullptr, track), nullptr);
}

// The first drawable below a body's model child and its material.
struct ModelParts {
  osg::Geode* geode = nullptr;
  osg::Geometry* geometry = nullptr;
  osg::Material* material = nullptr;
};
// Gives null pointers instead of failing when the model child is missing, is no geode or has no
// drawables, so callers assert on what they need. The pointers are borrowed and hold only while
// the body keeps this model; after a dye or another change they have to be fetched again.
ModelParts PartsOf(VhC3DBody* body) {
  ModelParts parts;
  osg::Node* model = body->GetModelChild();
  parts.geode = model != nullptr ? model->asGeode() : nullptr;
  if (parts.geode == nullptr || parts.geode->getNumDrawables() == 0) return parts;
  parts.geometry = parts.geode->getDrawable(0)->asGeometry();
  // The material is looked for on the drawable, not on the geode, whose state set is a separate
  // one that the blending checks look at.
  if (osg::StateSet* state = parts.geode->getDrawable(0)->getStateSet()) {
    parts.material =
        dynamic_cast<osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL));
  }
  return parts;
}

// Follows a clone from the shared model to one of its own, and checks by pointer which pieces are
// copied and which stay common.
TEST_F(MovableBody, AClonesOwnsItsStateButSharesTheGeometryOfItsSource) {
  VhCTrack* track = AddTrack(1);
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DMovableBody* clone = car->CloneInto(tracks_.tracks[track].clones, track);
  ASSERT_NE(clone, nullptr);
  const ModelParts source = PartsOf(car);
  ASSERT_NE(source.geometry, nullptr);
  ASSERT_NE(source.material, nullptr);
  // Until the clone or its source changes it, the clone shows the source's model.
  EXPECT_TRUE(clone->SharesModel());
  EXPECT_EQ(PartsOf(clone).geode, source.geode);
  // Taken before the clone is touched, so that the comparison at the end is with the untouched
  // source.
  const osg::Vec4f diffuse = source.material->getDiffuse(osg::Material::FRONT);
  const osg::Matrixd place = car->GetCenterMatrix();
  const std::string position = Text(car->GetModelObject().Get(), "position");
  clone->SetTransparency(0.5f);
  clone->SetDyeColor(0.0f, 1.0f, 0.0f);

  // From its first dye on, the clone owns its model: the vertex data is the source's; nodes,
  // drawables, state sets and materials are the clone's.
  EXPECT_FALSE(clone->SharesModel());
  const ModelParts copy = PartsOf(clone);
  ASSERT_NE(copy.geometry, nullptr);
  ASSERT_NE(copy.material, nullptr);
  // The same array object, not an equal one: a clone costs no second copy of the vertices, and
  // writing to them in place would change both bodies.
  EXPECT_EQ(copy.geometry->getVertexArray(), source.geometry->getVertexArray());
  ASSERT_GT(source.geometry->getNumPrimitiveSets(), 0u);
  EXPECT_EQ(copy.geometry->getPrimitiveSet(0), source.geometry->getPrimitiveSet(0));
  EXPECT_NE(copy.geode, source.geode);
  EXPECT_NE(copy.geometry, source.geometry);
  EXPECT_NE(copy.geometry->getStateSet(), source.geometry->getStateSet());
  EXPECT_NE(copy.material, source.material);

  // Dye, transparency and a new place of the clone leave the source as it was.
  clone->ApplyTransparency(VhERenderMode_Transparent);
  scenorama::access::SetAttributeValue(clone->GetModelObject().Get(), "position",
                                       values::Float3(4.0f, 5.0f, 6.0f));
  // Green comes from the dye and the alpha of 0.5 from the transparency, so the two settings meet
  // in one colour without overwriting each other.
  EXPECT_EQ(copy.material->getDiffuse(osg::Material::FRONT), osg::Vec4f(0.0f, 1.0f, 0.0f, 0.5f));
  EXPECT_EQ(source.material->getDiffuse(osg::Material::FRONT), diffuse);
  EXPECT_EQ(source.geode->getStateSet(), nullptr) << "the source's geode has no blending";
  ASSERT_NE(copy.geode->getStateSet(), nullptr);
  // Blending is set up on the clone's geode. The transparent bin is drawn after the opaque one,
  // which blending needs in order to see what lies behind.
  EXPECT_EQ(copy.geode->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
  EXPECT_FLOAT_EQ(clone->GetCenterTranslationY(), 5.0f);
  ExpectMatrixNear(car->GetCenterMatrix(), place, "source centre");
  EXPECT_EQ(Text(car->GetModelObject().Get(), "position"), position);
}

TEST_F(MovableBody, ChangesToAClonesAttributesAfterItWasMadeLeaveTheSourceAsItWas) {
  // A clone is made with the source's stored placement and stream; later changes the user
  // makes to the clone's attributes (dye, render mode, transparency, place) are the clone's.
  VhCTrack* track = AddTrack(1);
  VhC3DMovableBody* car = AddBody("Car");
  IModelObject* source_object = car->GetModelObject().Get();
  scenorama::access::SetAttributeValue(source_object, "position", values::Float3(1.0f, 2.0f, 3.0f));
  VhC3DMovableBody* clone = car->CloneInto(tracks_.tracks[track].clones, track);
  ASSERT_NE(clone, nullptr);
  IModelObject* clone_object = clone->GetModelObject().Get();
  EXPECT_EQ(Text(clone_object, "position"), "1 2 3");
  EXPECT_EQ(Text(clone_object, "cloned_from"), car->GetId());
  // The position was set on the source before cloning, so equal centres mean that the stored
  // placement has really been applied to the clone.
  ExpectMatrixNear(clone->GetCenterMatrix(), car->GetCenterMatrix(), "the clone's centre");

  const ModelParts source = PartsOf(car);
  ASSERT_NE(source.material, nullptr);
  const osg::Vec4f diffuse = source.material->getDiffuse(osg::Material::FRONT);
  // Kept as a pointer, because replacing the source's state set by an equal one would be a change
  // too.
  const osg::StateSet* source_state = source.geometry->getStateSet();
  // Three attributes joined into one text, so that a single comparison at the end covers them all.
  const std::string source_text = Text(source_object, "position") +
                                  Text(source_object, "dye_color") +
                                  Text(source_object, "render_mode");
  const osg::Matrixd place = car->GetCenterMatrix();
  const std::int32_t source_mode = car->GetRenderMode();
  // The attribute has colours from 0 to 255 while the body keeps 0 to 1, so 255 becomes 1.0 in the
  // dye settings.
  scenorama::access::SetAttributeValue(
      clone_object, "dye_color", kt::com::Variant(kt::com::SafeArray::FromInt32s({0, 255, 0})));
  // Enabling is a separate attribute; the colour is set before it, so the dye starts with the
  // right one.
  scenorama::access::SetAttributeValue(clone_object, "dye_enabled", kt::com::Variant::Int(1));
  EXPECT_TRUE(clone->IsDyeEnabled());
  EXPECT_EQ(clone->GetDyeSettings().green, 1.0f) << "the clone is dyed";
  scenorama::access::SetAttributeValue(clone_object, "render_mode",
                                       kt::com::Variant::Int(VhERenderMode_WireFrame));
  scenorama::access::SetAttributeValue(clone_object, "position", values::Float3(7.0f, 8.0f, 9.0f));
  EXPECT_FLOAT_EQ(clone->GetCenterTranslationX(), 7.0f);
  EXPECT_EQ(source.material->getDiffuse(osg::Material::FRONT), diffuse);
  EXPECT_EQ(source.geometry->getStateSet(), source_state);
  EXPECT_EQ(car->GetRenderMode(), source_mode);
  EXPECT_EQ(clone->GetRenderMode(), VhERenderMode_WireFrame);
  ExpectMatrixNear(car->GetCenterMatrix(), place, "the source's centre");
  EXPECT_EQ(Text(source_object, "position") + Text(source_object, "dye_color") +
                Text(source_object, "render_mode"),
            source_text);
}

// The other direction of the sharing: here it is the source that changes or goes, while the clones
// must keep the look they were made with.
TEST_F(MovableBody, ASourcesChangesAndItsDeletionLeaveItsClonesAsTheyWereMade) {
  const auto diffuse_of = [](VhC3DBody* body) {
    return PartsOf(body).material->getDiffuse(osg::Material::FRONT);
  };
  // Opaque red is the colour of the fixture's model before any dye; a clone that still shows it
  // has not been touched.
  const osg::Vec4f made(1, 0, 0, 1);
  VhCTrack* track = AddTrack(1);
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DMovableBody* first = car->CloneInto(tracks_.tracks[track].clones, track);
  VhC3DMovableBody* second = car->CloneInto(tracks_.tracks[track].clones, track);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The source's dye, render mode and transparency are its own.
  car->SetDyeColor(0.0f, 0.0f, 1.0f);
  car->ChangeRenderMode(VhERenderMode_Mixed, VhERenderMode_Transparent);
  // The alpha stays 1 in transparent mode, as no transparency has been set on the car.
  EXPECT_EQ(diffuse_of(car), osg::Vec4f(0, 0, 1, 1));
  EXPECT_EQ(diffuse_of(first), made);
  EXPECT_EQ(diffuse_of(second), made);
  // The parting also gives the two clones materials of their own, so they do not go on sharing one
  // with each other.
  EXPECT_NE(PartsOf(first).material, PartsOf(second).material);

  // Clones of a deleted source: each keeps what it shows, and a change of one is its own.
  VhC3DMovableBody* bus = AddBody("Bus");
  VhC3DMovableBody* third = bus->CloneInto(tracks_.tracks[track].clones, track);
  VhC3DMovableBody* fourth = bus->CloneInto(tracks_.tracks[track].clones, track);
  ASSERT_NE(fourth, nullptr);
  // A counted reference, so that the geode stays alive for the comparison whatever becomes of the
  // source.
  osg::ref_ptr<osg::Geode> shown = PartsOf(third).geode;
  // This way the clones stay. Deleting by id through the collection would take them out of their
  // track as well, as the last test shows.
  bus->RemoveFromParent();  // the source goes (its clones stay, as at the end of a document)
  ASSERT_EQ(Bodies().FindBodyByName("Bus"), nullptr);
  // Two clones of the car and two of the bus.
  ASSERT_EQ(tracks_.tracks[track].clones->GetChildCount(), 4);
  EXPECT_EQ(PartsOf(third).geode, shown.get());
  // Losing the source does not split the model: both clones still show the one geode.
  EXPECT_EQ(PartsOf(fourth).geode, shown.get());
  // With the source gone, the fourth clone must part from the third before it is dyed, or the
  // third would turn green as well.
  fourth->SetDyeColor(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(diffuse_of(fourth), osg::Vec4f(0, 1, 0, 1));
  EXPECT_EQ(diffuse_of(third), made);
  // The third is dyed in its turn, and the fourth must keep its green.
  third->SetDyeColor(1.0f, 1.0f, 0.0f);
  EXPECT_EQ(diffuse_of(third), osg::Vec4f(1, 1, 0, 1));
  EXPECT_EQ(diffuse_of(fourth), osg::Vec4f(0, 1, 0, 1));
}

// Deleting a body has to reach whatever points to it: observers of the scene, instruments, clones
// in tracks and the observers copied there. A pointer left behind would lead to a destroyed body.
TEST_F(MovableBody, DeletingABodyDetachesObserversInstrumentsAndTrackCopies) {
  // The smallest instrument that can be attached: it stores the body it is given and has a model
  // object on which the change of attached_to can be seen.
  struct Instrument : SceneInstrument {
    VhC3DBody* GetAttachedBody() override { return body; }
    void AttachToBody(VhC3DBody* b) override { body = b; }
    IModelObject* GetInstrumentModelObject() override { return object.Get(); }
    VhC3DBody* body = nullptr;
    kt::com::ComPtr<IModelObject> object;
  } instrument;
  instrument.object =
      scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 4));
  SetSceneInstrumentsProvider([&] { return std::vector<SceneInstrument*>{&instrument}; });
  VhCTrack* track = AddTrack(1);
  VhC3DMovableBody* car = AddBody("Car");
  VhC3DMovableBody* clone = car->CloneInto(tracks_.tracks[track].clones, track);
  instrument.body = car;
  std::vector<VhC3DObserver*> followers;
  // Three followers instead of one, so that an observer passed over while the others are detached
  // would be noticed.
  for (int i = 0; i < 3; ++i) {
    VhC3DObserver* observer = Observers().CreateObserver("", true, true);
    observer->ApplyAttachedBody(car);
    observer->SetBehaviour(VhEObserver_FixedToObject);
    followers.push_back(observer);
  }
  // Copied after the clone was made, since the copies are attached to the track's clone and not to
  // the car, as the check below shows.
  tracks_.tracks[track].observers->CopyFromScene(&Observers(), track);
  ASSERT_EQ(tracks_.tracks[track].observers->GetObservers().size(), 3u);
  EXPECT_EQ(tracks_.tracks[track].observers->GetObservers()[0]->GetAttachedBody(), clone);

  Bodies().DeleteBodyById(car->GetId());
  EXPECT_EQ(Bodies().GetChildCount(), 0);
  for (VhC3DObserver* observer : followers) {
    // The scene's observers survive the deletion, with neither a body nor the old name in their
    // attribute.
    EXPECT_EQ(observer->GetAttachedBody(), nullptr);
    EXPECT_EQ(Text(observer->GetModelObject().Get(), "attached_to"), "Not connected");
    // The behaviour is still the one that follows an object, but there is no object any more, so
    // the two no longer fit together.
    EXPECT_FALSE(observer->HasConsistentAttachment());
  }
  EXPECT_EQ(instrument.body, nullptr);
  // An instrument is written back as static, where an observer gets the text for not connected.
  EXPECT_EQ(Text(instrument.object.Get(), "attached_to"), "static");
  EXPECT_TRUE(tracks_.tracks[track].observers->GetObservers().empty())
      << "no body is named \"Not connected\": the copies went";
  EXPECT_EQ(tracks_.tracks[track].clones->GetChildCount(), 0) << "the clone left its track";
  // Compares addresses and does not look into the clone, which must not be used after the
  // deletion. The list also shows that its removal was reported once.
  EXPECT_EQ(tracks_.removed, std::vector<VhC3DMovableBody*>{clone});
}

}  // namespace
}  // namespace scenorama::scene::testing
