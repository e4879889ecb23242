/*
 * Drives the composite draggers with synthetic mouse events and checks the motion commands they
 * dispatch, then checks the vertex layout, bounds and normals of the shape builders used for
 * geometry. A dragger test calls Show to build the handles, attach the recorder and aim the
 * camera, then Send to project a world point to a pixel and deliver an event there. The expected
 * motion is therefore worked out in world units, while the dragger sees window coordinates. The
 * recorder and view belong to the fixture, and a test that loops over cases replaces the recorder
 * before Show so that the counts start from zero.
 */
#include "scenorama/render/draggers.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/io_utils>
#include <osgManipulator/Command>
#include <vector>

#include "scenorama/render/graphics_helpers.h"
#include "test_support.h"

namespace {

using osgGA::GUIEventAdapter;
using osgManipulator::MotionCommand;

// A concrete adapter that is not a view, for showing that the dragger turns down an event by the
// adapter it arrives with.
class ActionAdapterStub : public osgGA::GUIActionAdapter {
 public:
  void requestRedraw() override {}
  void requestContinuousUpdate(bool) override {}
  void requestWarpPointer(float, float) override {}
};

// Records every command the composite dispatches.
class CommandRecorder : public osgManipulator::DraggerCallback {
 public:
  bool receive(const MotionCommand& command) override {
    // Stores the dispatched object itself, not a copy. The ref_ptr takes a share of its ownership,
    // so the command can still be inspected after the dragger has let go of it.
    commands.push_back(&command);
    return true;
  }
  // The typed overloads funnel into the general one, so commands of different kinds land in one
  // list in dispatch order.
  bool receive(const osgManipulator::TranslateInLineCommand& c) override { return Keep(c); }
  bool receive(const osgManipulator::Scale1DCommand& c) override { return Keep(c); }
  bool receive(const osgManipulator::ScaleUniformCommand& c) override { return Keep(c); }
  bool receive(const osgManipulator::Rotate3DCommand& c) override { return Keep(c); }

  int Count(MotionCommand::Stage stage) const {
    int n = 0;
    for (const auto& c : commands) n += c->getStage() == stage ? 1 : 0;
    return n;
  }
  // Walks back from the newest command and stops at the first one in the given stage, whatever its
  // type. A null result thus means either that no command reached that stage or that the latest
  // one there is not a T. The recorder owns the returned command, so the pointer must not be used
  // after the recorder is replaced.
  template <typename T>
  const T* Last(MotionCommand::Stage stage) const {
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
      if ((*it)->getStage() == stage) return dynamic_cast<const T*>(it->get());
    }
    return nullptr;
  }
  std::vector<osg::ref_ptr<const MotionCommand>> commands;

 private:
  // Taking the base type makes overload resolution pick receive(const MotionCommand&). Calling
  // receive(c) directly from a typed overload would select that same overload again and recurse
  // without end.
  bool Keep(const MotionCommand& c) { return receive(c); }
};

class DraggerTest : public ::testing::Test {
 protected:
  void Show(VhCOsgCompDragger* dragger) {
    dragger->setupDefaultGeometry();
    // The recorder current at this moment is the one attached; assigning recorder_ after Show
    // would leave the dragger reporting to the old one.
    dragger->addDraggerCallback(recorder_.get());
    view_->setSceneData(dragger);
    osg::Camera* camera = view_->getCamera();
    // The eye is off all three axes, so each handle is seen at a slant and a step along any axis
    // moves the projected point. Looking straight down an axis would collapse its handle to a
    // spot.
    camera->setViewMatrixAsLookAt(osg::Vec3d(4, -5, 3), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    camera->setProjectionMatrixAsPerspective(40.0, 1.0, 0.1, 100.0);
  }
  // OSG multiplies row vectors from the left, so the matrices apply in reading order: view,
  // projection, window. Multiplying a Vec3d also divides by w, which gives the perspective.
  osg::Vec3d ToWindow(const osg::Vec3d& world) {
    osg::Camera* c = view_->getCamera();
    return world * c->getViewMatrix() * c->getProjectionMatrix() *
           c->getViewport()->computeWindowMatrix();
  }
  bool Send(VhCOsgCompDragger* dragger, GUIEventAdapter::EventType type, const osg::Vec3d& world,
            osgGA::GUIActionAdapter* aa = nullptr) {
    const osg::Vec3d w = ToWindow(world);
    osg::ref_ptr<GUIEventAdapter> ea = new GUIEventAdapter;
    ea->setEventType(type);
    // Window coordinates from ToWindow have their origin at the bottom, so the event must say that
    // Y grows upwards or the pick would be mirrored vertically.
    ea->setMouseYOrientation(GUIEventAdapter::Y_INCREASING_UPWARDS);
    // Has to match the 400 by 400 size of the stub view, since the pixel positions are computed
    // from that view's viewport.
    ea->setInputRange(0, 0, 400, 400);
    ea->setX(static_cast<float>(w.x()));
    ea->setY(static_cast<float>(w.y()));
    ea->setButton(GUIEventAdapter::LEFT_MOUSE_BUTTON);
    return dragger->handle(*ea, aa != nullptr ? *aa : *view_);
  }
  // The world motion of a move command's local motion.
  static osg::Matrixd WorldMotion(const MotionCommand& c) {
    // With row vectors this reads left to right: take a world point into the dragger's local
    // frame, apply the motion there, and bring it back to world space.
    return c.getWorldToLocal() * c.getMotionMatrix() * c.getLocalToWorld();
  }

  osg::ref_ptr<osgViewer::View> view_ = scenorama::render::testing::MakeStubView(400, 400);
  osg::ref_ptr<CommandRecorder> recorder_ = new CommandRecorder;
};

TEST_F(DraggerTest, APressBesideTheHandlesIsNotTakenAndTheDragAfterItIsIgnored) {
  osg::ref_ptr<VhCOsgTranslateDragger> dragger = new VhCOsgTranslateDragger;
  Show(dragger.get());
  // This point lies away from all three arrows, and the rejected press must leave no drag state
  // behind for the next event to continue.
  EXPECT_FALSE(Send(dragger.get(), GUIEventAdapter::PUSH, osg::Vec3d(0.7, 0.7, 0.7)));
  EXPECT_FALSE(dragger->getDraggerActive());
  EXPECT_FALSE(Send(dragger.get(), GUIEventAdapter::DRAG, osg::Vec3d(1, 1, 1)));
  EXPECT_TRUE(recorder_->commands.empty());
  // Only a view is an action adapter the dragger works with.
  ActionAdapterStub other;
  // The next test presses the X arrow at this same point through the view and succeeds, so the
  // refusal here comes from the adapter and not from a missed pick.
  EXPECT_FALSE(Send(dragger.get(), GUIEventAdapter::PUSH, osg::Vec3d(0.6, 0, 0), &other));
  EXPECT_FALSE(dragger->getDraggerActive());
}

TEST_F(DraggerTest, EachArrowMovesAlongItsAxisWithOneStartCommand) {
  const osg::Vec3d axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};  // the Z arrow points down
  for (const osg::Vec3d& axis : axes) {
    recorder_ = new CommandRecorder;
    osg::ref_ptr<VhCOsgTranslateDragger> dragger = new VhCOsgTranslateDragger;
    Show(dragger.get());
    ASSERT_TRUE(Send(dragger.get(), GUIEventAdapter::PUSH, axis * 0.6)) << axis;
    EXPECT_TRUE(dragger->getDraggerActive());
    EXPECT_EQ(recorder_->Count(MotionCommand::START), 1) << axis;
    EXPECT_TRUE(Send(dragger.get(), GUIEventAdapter::DRAG, axis * 1.0));
    const auto* move = recorder_->Last<osgManipulator::TranslateInLineCommand>(MotionCommand::MOVE);
    ASSERT_NE(move, nullptr) << axis;
    // A press at 0.6 and a drag to 1.0 should give 0.4 along the axis. For the Z arrow that is a
    // translation of (0, 0, -0.4), whose dot product with (0, 0, -1) is again 0.4.
    const osg::Vec3d moved = WorldMotion(*move).getTrans();
    EXPECT_NEAR(moved * axis, 0.4, 0.02) << axis;
    // Subtracting the part along the axis leaves the sideways drift, which has to be near zero.
    EXPECT_NEAR((moved - axis * (moved * axis)).length(), 0.0, 0.02) << axis;
    EXPECT_TRUE(Send(dragger.get(), GUIEventAdapter::RELEASE, axis * 1.0));
    EXPECT_EQ(recorder_->Count(MotionCommand::FINISH), 1);
    EXPECT_FALSE(dragger->getDraggerActive());
  }
}

TEST_F(DraggerTest, ARingTurnsTheObject) {
  osg::ref_ptr<VhCOsgRotateDragger> dragger = new VhCOsgRotateDragger;
  Show(dragger.get());
  // A point on the Z ring, then a step along it.
  ASSERT_TRUE(Send(dragger.get(), GUIEventAdapter::PUSH, osg::Vec3d(0, -1, 0)));
  EXPECT_EQ(recorder_->Count(MotionCommand::START), 1);
  // The target has length about 0.99 and lies about 30 degrees round from the press, so it stays
  // close to the unit ring.
  Send(dragger.get(), GUIEventAdapter::DRAG, osg::Vec3d(0.5, -0.85, 0));
  const auto* move = recorder_->Last<osgManipulator::Rotate3DCommand>(MotionCommand::MOVE);
  ASSERT_NE(move, nullptr);
  // A default Quat is the identity; the check is that some rotation happened, not its angle or
  // direction.
  EXPECT_NE(move->getRotation(), osg::Quat());
}

TEST_F(DraggerTest, EveryBarScalesAboutItsCentreAndUniformScalingScalesAllAxes) {
  struct Case {
    osg::Vec3d axis;
    bool uniform;
  };
  const Case cases[] = {{{1, 0, 0}, false}, {{0, 1, 0}, false}, {{0, 0, 1}, false},
                        {{1, 0, 0}, true},  {{0, 1, 0}, true},  {{0, 0, 1}, true}};
  for (const Case& c : cases) {
    recorder_ = new CommandRecorder;
    osg::ref_ptr<VhCOsgScaleDragger> dragger = new VhCOsgScaleDragger;
    // The flag decides which command type a bar sends: ScaleUniformCommand when set,
    // Scale1DCommand when not. Last returns null if the wrong kind arrives.
    dragger->SetUniformScaling(c.uniform);
    EXPECT_EQ(dragger->m_yDragger->IsUniformScaling(), c.uniform);
    Show(dragger.get());
    ASSERT_TRUE(Send(dragger.get(), GUIEventAdapter::PUSH, c.axis * 0.5)) << c.axis;
    EXPECT_EQ(recorder_->Count(MotionCommand::START), 1);
    Send(dragger.get(), GUIEventAdapter::DRAG, c.axis * 0.75);
    if (c.uniform) {
      const auto* move = recorder_->Last<osgManipulator::ScaleUniformCommand>(MotionCommand::MOVE);
      ASSERT_NE(move, nullptr) << c.axis;
      // The factor is the ratio of distances from the centre: 0.75 / 0.5 = 1.5.
      EXPECT_NEAR(move->getScale(), 1.5, 0.05);
      EXPECT_EQ(move->getScaleCenter(), osg::Vec3d(0, 0, 0));
    } else {
      const auto* move = recorder_->Last<osgManipulator::Scale1DCommand>(MotionCommand::MOVE);
      ASSERT_NE(move, nullptr) << c.axis;
      EXPECT_NEAR(move->getScale(), 1.5, 0.05) << c.axis;
      EXPECT_EQ(move->getScaleCenter(), 0.0) << c.axis;
      // The reference point is where the bar was gripped, measured along its axis. It and the
      // centre are compared exactly, whereas the scale depends on the projected drag and gets a
      // tolerance.
      EXPECT_EQ(move->getReferencePoint(), 0.5) << c.axis;
      // In world terms the object grows along the bar's axis only.
      const osg::Matrixd world = WorldMotion(*move);
      const osg::Vec3d scaled = osg::Vec3d(1, 1, 1) * world;
      // The dot product picks the component along the bar, so a coordinate of 1 should land near
      // 1.5.
      EXPECT_NEAR(scaled * c.axis, 1.5, 0.05) << c.axis;
    }
    Send(dragger.get(), GUIEventAdapter::RELEASE, c.axis * 0.75);
    EXPECT_EQ(recorder_->Count(MotionCommand::FINISH), 1);
  }
}

TEST(ShapeBuilderTest, VertexAndPrimitiveCounts) {
  const osg::Vec4f colour(1, 0, 0, 1);
  struct Case {
    const char* name;
    osg::ref_ptr<osg::Geometry> geometry;
    unsigned vertices;
    std::vector<unsigned> primitive_counts;
    bool normals;
  };
  // Strips and fans repeat their first rim point to close. With 20 segments a cylinder side takes
  // 2 * 21 = 42 vertices and a cap takes a centre plus 21, or 22. The ring has 5 strips of 2 * 41
  // = 82, the box 6 faces of 4, and the cone a side fan and a base fan of 22 each. The vertex
  // totals equal the sums of the primitive counts, so no vertex is shared between primitive sets.
  const Case cases[] = {
      {"cylinder, both caps",
       CreateCylinderGeometry(colour, 0, 0, 0, 1, 0.1f, 20, 1, true, true),
       42 + 22 + 22,
       {42, 22, 22},
       true},
      {"cylinder, base cap",
       CreateCylinderGeometry(colour, 0, 0, 0, 1, 0.1f, 20, 1, false, true),
       42 + 22,
       {42, 22},
       true},
      {"ring",
       CreateRingGeometry(colour, 0, 0, 0, 1, 0.02f, 40, 5),
       5 * 82,
       {82, 82, 82, 82, 82},
       true},
      {"box", CreateBoxGeometry(colour, 0.5f, 0, 0, 0.04f), 24, {24}, true},
      {"line", CreateLineGeometry(colour, -0.5f, 0, 0, 1), 2, {2}, false},
      {"cone", CreateConeGeometry(colour, 0, 0, 1, 0.1f, 0.05f, 20, true), 44, {22, 22}, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.geometry.valid()) << c.name;
    EXPECT_EQ(c.geometry->getVertexArray()->getNumElements(), c.vertices) << c.name;
    ASSERT_EQ(c.geometry->getNumPrimitiveSets(), c.primitive_counts.size()) << c.name;
    for (unsigned i = 0; i < c.primitive_counts.size(); ++i) {
      EXPECT_EQ(c.geometry->getPrimitiveSet(i)->getNumIndices(), c.primitive_counts[i]) << c.name;
    }
    if (c.normals) {
      ASSERT_NE(c.geometry->getNormalArray(), nullptr) << c.name;
      EXPECT_EQ(c.geometry->getNormalArray()->getNumElements(), c.vertices) << c.name;
    }
    EXPECT_EQ(c.geometry->getColorArray()->getBinding(), osg::Array::BIND_OVERALL) << c.name;
  }
  // The ring lies at its radius from the Z axis; the box spans its half-extent.
  osg::ref_ptr<osg::Geometry> ring = CreateRingGeometry(colour, 0, 0, 0, 1, 0.1f, 40, 5);
  const osg::BoundingBox ring_box = ring->getBoundingBox();
  // Ring radius 1 plus tube radius 0.1.
  EXPECT_NEAR(ring_box.xMax(), 1.1, 1e-5);
  // The tube's cross-section is a pentagon with a corner facing straight outwards, so its highest
  // corner is at 0.1 * sin(72°), about 0.095. That is why this tolerance is wider than the one for
  // X.
  EXPECT_NEAR(ring_box.zMax(), 0.1, 0.01);
  osg::ref_ptr<osg::Geometry> box = CreateBoxGeometry(colour, 0.5f, 0, 0, 0.04f);
  // Centre 0.5 minus half-extent 0.04.
  EXPECT_NEAR(box->getBoundingBox().xMin(), 0.46, 1e-6);
  EXPECT_NEAR(box->getBoundingBox().yMax(), 0.04, 1e-6);
}

// The cone's side normals are the surface's: unit length, perpendicular to the slant line from
// each rim point to the apex, pointing outwards; the base faces away from the apex.
TEST(ShapeBuilderTest, ConeNormalsAreTheSurfaceNormals) {
  struct Case {
    const char* name;
    float height;
    float radius;
  };
  const Case cases[] = {{"arrow head", 0.1f, 0.05f},
                        {"squat", 0.5f, 2.0f},
                        {"tall", 3.0f, 0.5f},
                        {"pointing down", -1.0f, 1.0f},
                        {"flat", 0.0f, 1.0f}};
  for (const Case& c : cases) {
    osg::ref_ptr<osg::Geometry> cone =
        CreateConeGeometry(osg::Vec4f(1, 1, 1, 1), 0, 0, 1, c.height, c.radius, 12, true);
    const auto& vertices = *static_cast<const osg::Vec3Array*>(cone->getVertexArray());
    ASSERT_NE(cone->getNormalArray(), nullptr) << c.name;
    ASSERT_EQ(cone->getNormalArray()->getBinding(), osg::Array::BIND_PER_VERTEX) << c.name;
    const auto& normals = *static_cast<const osg::Vec3Array*>(cone->getNormalArray());
    ASSERT_EQ(normals.size(), vertices.size()) << c.name;
    // Vertex 0 is the apex. With 12 segments the closed rim fills 1 to 13 and the base fan starts
    // at 14, which fixes the bounds of both loops below; changing the segment count means changing
    // them too.
    const osg::Vec3f apex = vertices[0];
    const float up = c.height < 0.0f ? -1.0f : 1.0f;
    for (unsigned i = 1; i < 14; ++i) {  // the rim of the side fan
      const osg::Vec3f n = normals[i];
      EXPECT_NEAR(n.length(), 1.0f, 1e-5) << c.name << " #" << i;
      // For the tall cone the normal runs as 3 outwards to 0.5 up and the slant as 0.5 inwards to
      // 3 up, so the products cancel: -1.5 + 1.5 = 0.
      EXPECT_NEAR(n * (apex - vertices[i]), 0.0f, 1e-5) << c.name << " #" << i;
      // The cone's axis is the Z axis, so dropping z from a rim point leaves the direction away
      // from the axis.
      const osg::Vec3f outwards(vertices[i].x(), vertices[i].y(), 0.0f);
      // A flat cone is a disc whose normal has no outward part, so the strict comparisons below
      // cannot hold and the exact +Z normal is expected instead.
      if (c.height == 0.0f) {
        EXPECT_EQ(n, osg::Vec3f(0, 0, 1)) << c.name;
      } else {
        EXPECT_GT(n * outwards, 0.0f) << c.name << " #" << i;
        EXPECT_GT(n.z() * up, 0.0f) << c.name << " #" << i;
      }
    }
    for (unsigned i = 14; i < normals.size(); ++i) {
      // For a negative height the apex is below the base, so the base normal flips to +Z.
      EXPECT_EQ(normals[i], osg::Vec3f(0, 0, -up)) << c.name << " base #" << i;
    }
  }
}

}  // namespace
