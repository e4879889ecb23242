/*
 * Builds the handles for moving, rotating and scaling objects in an osgViewer view and turns mouse
 * events into osgManipulator commands. The composite picks on a press, remembers the hit in its
 * pointer and feeds later drag and release events to the same child. Each composite owns three
 * one-axis children that share a single handle node, turned onto each axis by the child's matrix.
 * The constructors create the children, and setupDefaultGeometry then hangs the handle under them,
 * so it relies on the children being there. The builders at the end make the meshes, each with one
 * colour for the whole geometry.
 */
#include "scenorama/render/draggers.h"

#include <cmath>
#include <osg/Geode>
#include <osg/LineWidth>
#include <osg/PolygonMode>
#include <osgManipulator/AntiSquish>
#include <osgManipulator/Command>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include "scenorama/render/graphics_helpers.h"

namespace {

constexpr float kTwoPi = 2.0f * 3.1415927f;
const osg::Vec4f kRed(1.0f, 0.0f, 0.0f, 1.0f);
const osg::Vec4f kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const osg::Vec4f kBlue(0.0f, 0.0f, 1.0f, 1.0f);

// Fewer than three segments enclose no area, and zero would divide by zero in the angle steps; a
// request for 2 yields 3.
int AtLeastThree(int segments) { return segments >= 3 ? segments : 3; }

osg::ref_ptr<osg::Geometry> NewGeometry(const osg::Vec4f& colour) {
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(colour);
  // A single colour covers the whole geometry, so builders may add any number of vertices without
  // touching the colour array.
  geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  return geometry;
}

// Hands the arrays to the geometry, the normals bound per vertex.
osg::ref_ptr<osg::Geometry> WithArrays(osg::ref_ptr<osg::Geometry> geometry,
                                       osg::Vec3Array* vertices, osg::Vec3Array* normals) {
  geometry->setVertexArray(vertices);
  geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
  return geometry;
}

// Lighting off and filled faces on both sides, protected against overrides of the scene's
// render modes.
void SetHandleState(osg::Node* node) {
  osg::StateSet* state = node->getOrCreateStateSet();
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
  state->setAttributeAndModes(
      new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::FILL),
      osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
}

// The event's y in window coordinates growing upwards.
float DraggerUpwardY(const osgGA::GUIEventAdapter& ea) {
  if (ea.getMouseYOrientation() == osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS) {
    // Mirrors y within the window range: with a range of 0 to 600, a y of 100 from the top becomes
    // 500 from the bottom. Picking and projection both expect the upward form.
    return ea.getYmin() + ea.getYmax() - ea.getY();
  }
  return ea.getY();
}

bool PathContains(const osg::NodePath& path, const osg::Node* node) {
  for (const osg::Node* n : path) {
    if (n == node) return true;
  }
  return false;
}

}  // namespace

// ---- Composite dragger --------------------------------------------------------------------------

bool VhCOsgCompDragger::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) {
  // An event that another handler has consumed is left alone, even in the middle of a drag.
  if (ea.getHandled()) return false;
  osgViewer::View* view = dynamic_cast<osgViewer::View*>(&aa);
  if (view == nullptr || view->getCamera() == nullptr) return false;

  using Ev = osgGA::GUIEventAdapter;
  // With neither a modifier mask nor a key configured, the dragger always reacts. Otherwise one of
  // the two conditions is enough.
  bool permitted = true;
  if (_activationModKeyMask != 0 || _activationKeyEvent != 0) {
    // Worked out afresh for each event, and one matching modifier bit suffices. The key below is
    // remembered instead, from its KEYDOWN to its KEYUP, since mouse events do not carry that
    // state.
    _activationPermittedByModKeyMask =
        _activationModKeyMask != 0 && (ea.getModKeyMask() & _activationModKeyMask) != 0;
    if (_activationKeyEvent != 0 && ea.getKey() == _activationKeyEvent) {
      if (ea.getEventType() == Ev::KEYDOWN) _activationPermittedByKeyEvent = true;
      if (ea.getEventType() == Ev::KEYUP) _activationPermittedByKeyEvent = false;
    }
    permitted = _activationPermittedByModKeyMask || _activationPermittedByKeyEvent;
  }
  // A drag under way continues after the key or modifier is let go; otherwise the release would be
  // missed and the dragger would stay active.
  if (!permitted && !_draggerActive) return false;

  const float x = ea.getX();
  const float y = DraggerUpwardY(ea);
  bool handled = false;
  switch (ea.getEventType()) {
    case Ev::PUSH: {
      // Drops the hits of an earlier press, so that the list tested below holds only this one's.
      _pointer.reset();
      osg::Camera* camera = view->getCamera();
      if (camera->getViewport() == nullptr) break;
      osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
          new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
      osgUtil::IntersectionVisitor visitor(picker.get());
      // A full mask lets the pick reach handles whatever bits their node masks use; only a node
      // mask of zero still hides them.
      visitor.setTraversalMask(0xFFFFFFFF);
      camera->accept(visitor);
      for (const osgUtil::LineSegmentIntersector::Intersection& hit : picker->getIntersections()) {
        // Intersections come sorted from near to far, and hits on other objects are passed over.
        // The front entry is therefore the nearest handle of this dragger, which can be grabbed
        // even when other geometry lies before it.
        if (PathContains(hit.nodePath, this)) {
          _pointer.addIntersection(hit.nodePath, hit.getLocalIntersectPoint());
        }
      }
      if (_pointer._hitList.empty()) break;
      const osg::NodePath& nearest = _pointer._hitList.front().first;
      if (!PathContains(nearest, this)) break;
      // Searches from the hit node towards the root for the closest camera that sets its own
      // frame, either through a non-relative reference frame or by having no parents. Handles
      // drawn under such a camera must be projected with its matrices; without one, the view's
      // camera serves.
      osg::Camera* pointer_camera = camera;
      for (auto it = nearest.rbegin(); it != nearest.rend(); ++it) {
        osg::Camera* on_path = dynamic_cast<osg::Camera*>(*it);
        if (on_path != nullptr && (on_path->getReferenceFrame() != osg::Transform::RELATIVE_RF ||
                                   on_path->getParents().empty())) {
          pointer_camera = on_path;
          break;
        }
      }
      // The camera has to be set first, because setMousePosition projects the window position
      // through the camera's matrices.
      _pointer.setCamera(pointer_camera);
      _pointer.setMousePosition(x, y);
      // The press reaches the handle under the pointer once; the dragger is active whatever
      // the handle made of it.
      osgManipulator::CompositeDragger::handle(_pointer, ea, aa);
      setDraggerActive(true);
      handled = true;
      break;
    }
    case Ev::DRAG:
    case Ev::RELEASE:
      // Without a press that hit a handle, drags and releases go unhandled and stay available to
      // others.
      if (_draggerActive) {
        // The pointer's contains() looks at the current hit only. Going back to the front one
        // keeps the drag on the handle that was pressed, with no new pick, even when the mouse has
        // left it.
        _pointer._hitIter = _pointer._hitList.begin();
        _pointer.setMousePosition(x, y);
        osgManipulator::CompositeDragger::handle(_pointer, ea, aa);
        handled = true;
      }
      break;
    default:
      break;
  }
  // Runs after the release has been passed on, since the children need the hit list to recognise
  // the event as theirs and finish their command.
  if (_draggerActive && ea.getEventType() == Ev::RELEASE) {
    setDraggerActive(false);
    _pointer.reset();
  }
  // Marks the event so that handlers which check the flag, as this one does at its start, do not
  // act on the same drag.
  if (handled) ea.setHandled(true);
  return handled;
}

// ---- One-axis scale dragger ---------------------------------------------------------------------

bool VhCOsgScale1DDragger::handle(const osgManipulator::PointerInfo& pointer,
                                  const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) {
  // The composite offers the event to its children in turn; this test makes only the one on the
  // hit path respond.
  if (!pointer.contains(this)) return false;
  using Ev = osgGA::GUIEventAdapter;
  using osgManipulator::MotionCommand;
  // Start and finish commands have to be of the same kind as the move commands sent between them,
  // so both stages take their type from m_uniformScaling here.
  auto new_command = [this]() -> osg::ref_ptr<MotionCommand> {
    if (m_uniformScaling) return new osgManipulator::ScaleUniformCommand;
    return new osgManipulator::Scale1DCommand;
  };
  switch (ea.getEventType()) {
    case Ev::PUSH: {
      osg::NodePath path_to_root;
      computeNodePathToRoot(*this, path_to_root);
      // The frame is taken at the press and kept for the whole gesture. Later projections are thus
      // measured against the same line, even if the scaling changes the transforms above the
      // dragger.
      _projector->setLocalToWorld(osg::computeLocalToWorld(path_to_root));
      if (_projector->project(pointer, _startProjectedPoint)) {
        // Scaling is about the local origin, so the drag ratio compares distances from x = 0.
        _scaleCenter = 0.0;
        osg::ref_ptr<MotionCommand> command = new_command();
        command->setStage(MotionCommand::START);
        command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(),
                                                _projector->getWorldToLocal());
        dispatch(*command);
        osgManipulator::setMaterialColor(_pickColor, *this);
        aa.requestRedraw();
      }
      return true;
    }
    case Ev::DRAG: {
      osg::Vec3d projected;
      if (_projector->project(pointer, projected)) {
        const double start = _startProjectedPoint[0] - _scaleCenter;
        // The scale is the pointer's distance from the centre divided by its distance at the
        // press. Pressed at 0.5 and dragged to 0.75, the result is 1.5. A press exactly on the
        // centre has no ratio and leaves the size as it is.
        double scale = start != 0.0 ? (projected[0] - _scaleCenter) / start : 1.0;
        // Dragging across the centre makes the ratio negative, for example -0.25 / 0.5 = -0.5; the
        // lower limit replaces such values.
        if (scale < getMinScale()) scale = getMinScale();
        // The uniform command scales all three axes about the local origin by the one factor,
        // which has already been limited above.
        if (m_uniformScaling) {
          osg::ref_ptr<osgManipulator::ScaleUniformCommand> command =
              new osgManipulator::ScaleUniformCommand;
          command->setStage(MotionCommand::MOVE);
          command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(),
                                                  _projector->getWorldToLocal());
          command->setScale(scale);
          command->setScaleCenter(osg::Vec3d(0.0, 0.0, 0.0));
          dispatch(*command);
        } else {
          const osg::Vec3d line_start = _projector->getLineStart();
          const osg::Vec3d line_end = _projector->getLineEnd();
          const double to_start = (_startProjectedPoint - line_start).length();
          const double to_end = (_startProjectedPoint - line_end).length();
          osg::ref_ptr<osgManipulator::Scale1DCommand> command = new osgManipulator::Scale1DCommand;
          command->setStage(MotionCommand::MOVE);
          command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(),
                                                  _projector->getWorldToLocal());
          command->setScale(scale);
          command->setScaleCenter(_scaleCenter);
          // The reference point is the end of the line closer to the press. On a line from -0.5 to
          // 0.5, a press at 0.45 is 0.05 from the end and 0.95 from the start, so 0.5 is chosen.
          command->setReferencePoint(to_start < to_end ? line_start[0] : line_end[0]);
          command->setMinScale(getMinScale());
          dispatch(*command);
        }
        aa.requestRedraw();
      }
      return true;
    }
    case Ev::RELEASE: {
      // The finish needs no projection, so the gesture ends and the colour returns even when the
      // pointer can no longer be projected onto the line.
      osg::ref_ptr<MotionCommand> command = new_command();
      command->setStage(MotionCommand::FINISH);
      command->setLocalToWorldAndWorldToLocal(_projector->getLocalToWorld(),
                                              _projector->getWorldToLocal());
      dispatch(*command);
      osgManipulator::setMaterialColor(getColor(), *this);
      aa.requestRedraw();
      return true;
    }
    default:
      return false;
  }
}

// ---- Composites ---------------------------------------------------------------------------------

namespace {

// Gives a composite its three axis children and colours them red, green and blue for X, Y and Z.
// It must run before any handle is placed.
template <typename Child>
void AddChildren(osgManipulator::CompositeDragger& parent, const osg::ref_ptr<Child>& x,
                 const osg::ref_ptr<Child>& y, const osg::ref_ptr<Child>& z) {
  for (Child* child : {x.get(), y.get(), z.get()}) {
    // Both calls are needed: addChild makes the dragger part of the scene, where it is drawn and
    // picked, while addDragger puts it on the list that receives events.
    parent.addChild(child);
    parent.addDragger(child);
  }
  // Not a no-op: CompositeDragger hands the parent on to the draggers in its list, so setting the
  // same value again reaches the children just added.
  parent.setParentDragger(parent.getParentDragger());
  x->setColor(kRed);
  y->setColor(kGreen);
  z->setColor(kBlue);
}

// Puts the one handle under the three children, each child turned from the handle's own axis
// onto its axis (no turn where `onto` is the zero vector).
template <typename Child>
void PlaceHandle(osg::Node* handle, const osg::Vec3d& axis,
                 const osg::ref_ptr<Child> (&children)[3], const osg::Vec3d (&onto)[3]) {
  // One node hangs under all three children, so its state is set once and a change to it shows on
  // every axis.
  SetHandleState(handle);
  for (int i = 0; i < 3; ++i) {
    children[i]->addChild(handle);
    // The matrix turns the child as a whole, handle and direction of motion together. A zero
    // vector cannot serve as a rotation target, which leaves it free to mean that the child keeps
    // its matrix.
    if (onto[i] != osg::Vec3d()) children[i]->setMatrix(osg::Matrixd::rotate(axis, onto[i]));
  }
}

}  // namespace

VhCOsgTranslateDragger::VhCOsgTranslateDragger() {
  const osg::Vec3d origin(0.0, 0.0, 0.0);
  const osg::Vec3d tip(0.0, 0.0, 1.0);
  // All three children move along their local Z from the origin to the tip. They differ only once
  // setupDefaultGeometry has turned them onto their axes.
  m_xDragger = new osgManipulator::Translate1DDragger(origin, tip);
  m_yDragger = new osgManipulator::Translate1DDragger(origin, tip);
  m_zDragger = new osgManipulator::Translate1DDragger(origin, tip);
  AddChildren(*this, m_xDragger, m_yDragger, m_zDragger);
}

void VhCOsgTranslateDragger::setupDefaultGeometry() {
  const float h = m_handleSize;
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(
      CreateConeGeometry(osg::Vec4f(1, 1, 1, 1), 0.0f, 0.0f, 1.0f, 0.1f, 2.5f * h, 20, true));
  // The shaft runs from z = 0 to z = 1, the same length as the children's line, with m_handleSize
  // as its radius. Only the base is capped; the end at the tip stays open.
  geode->addDrawable(CreateCylinderGeometry(osg::Vec4f(1, 1, 1, 1), 0.0f, 0.0f, 0.0f, 1.0f, h, 20,
                                            1, false, true));
  // The Z arrow points down.
  PlaceHandle(geode.get(), osg::Vec3d(0.0, 0.0, 1.0), {m_xDragger, m_yDragger, m_zDragger},
              {osg::Vec3d(1.0, 0.0, 0.0), osg::Vec3d(0.0, 1.0, 0.0), osg::Vec3d(0.0, 0.0, -1.0)});
}

VhCOsgRotateDragger::VhCOsgRotateDragger() {
  m_xDragger = new osgManipulator::RotateCylinderDragger;
  m_yDragger = new osgManipulator::RotateCylinderDragger;
  m_zDragger = new osgManipulator::RotateCylinderDragger;
  AddChildren(*this, m_xDragger, m_yDragger, m_zDragger);
}

void VhCOsgRotateDragger::setupDefaultGeometry() {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  // A ring of radius 1 around Z, the axis about which a rotate child turns before its matrix is
  // applied; m_handleSize is the thickness of the tube.
  geode->addDrawable(
      CreateRingGeometry(osg::Vec4f(1, 1, 1, 1), 0.0f, 0.0f, 0.0f, 1.0f, m_handleSize, 40, 5));
  // Brings normals back to unit length after the model-view transform, which matters when the
  // dragger is scaled.
  geode->getOrCreateStateSet()->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
  PlaceHandle(geode.get(), osg::Vec3d(0.0, 0.0, 1.0), {m_xDragger, m_yDragger, m_zDragger},
              {osg::Vec3d(1.0, 0.0, 0.0), osg::Vec3d(0.0, 1.0, 0.0), osg::Vec3d()});
}

VhCOsgScaleDragger::VhCOsgScaleDragger() {
  using Mode = osgManipulator::Scale1DDragger::ScaleMode;
  m_xDragger = new VhCOsgScale1DDragger(Mode::SCALE_WITH_OPPOSITE_HANDLE_AS_PIVOT);
  m_yDragger = new VhCOsgScale1DDragger(Mode::SCALE_WITH_ORIGIN_AS_PIVOT);
  m_zDragger = new VhCOsgScale1DDragger(Mode::SCALE_WITH_OPPOSITE_HANDLE_AS_PIVOT);
  AddChildren(*this, m_xDragger, m_yDragger, m_zDragger);
}

// Children read their flag at each event, so switch it between drags: a change during one would
// send move and finish commands of another kind than the start.
void VhCOsgScaleDragger::SetUniformScaling(bool uniform) {
  m_uniformScaling = uniform;
  m_xDragger->SetUniformScaling(uniform);
  m_yDragger->SetUniformScaling(uniform);
  m_zDragger->SetUniformScaling(uniform);
}

void VhCOsgScaleDragger::setupDefaultGeometry() {
  const float h = m_handleSize;
  osg::ref_ptr<osg::Group> handle = new osg::Group;
  for (float end : {0.5f, -0.5f}) {
    // Cancels the distortion from uneven scaling, so the end boxes keep their proportions while
    // the object stretches. The pivot is the box's own centre, which keeps the box at its end of
    // the line.
    osg::ref_ptr<osgManipulator::AntiSquish> anti_squish =
        new osgManipulator::AntiSquish(osg::Vec3d(end, 0.0, 0.0));
    osg::ref_ptr<osg::Geode> box = new osg::Geode;
    box->addDrawable(CreateBoxGeometry(osg::Vec4f(1, 1, 1, 1), end, 0.0f, 0.0f, h));
    anti_squish->addChild(box.get());
    handle->addChild(anti_squish.get());
  }
  osg::ref_ptr<osg::Geode> line = new osg::Geode;
  // Starts at -0.5 with length 1, so it joins the centres of the two boxes. It stays outside the
  // AntiSquish nodes and stretches with the scale.
  line->addDrawable(CreateLineGeometry(osg::Vec4f(1, 1, 1, 1), -0.5f, 0.0f, 0.0f, 1.0f));
  line->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(8.0f),
                                                    osg::StateAttribute::ON);
  handle->addChild(line.get());
  // This handle is modelled along X, unlike the arrow and the ring, so here X is the child that
  // keeps its matrix.
  PlaceHandle(handle.get(), osg::Vec3d(1.0, 0.0, 0.0), {m_xDragger, m_yDragger, m_zDragger},
              {osg::Vec3d(), osg::Vec3d(0.0, 1.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0)});
}

// ---- Geometry builders --------------------------------------------------------------------------

osg::ref_ptr<osg::Geometry> CreateCylinderGeometry(const osg::Vec4f& colour, float cx, float cy,
                                                   float cz, float height, float radius,
                                                   int segments, int /*stacks*/, bool cap_far,
                                                   bool cap_base) {
  const int n = AtLeastThree(segments);
  osg::ref_ptr<osg::Geometry> geometry = NewGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  // Runs to n inclusive because a quad strip does not close itself: the last pair repeats the
  // first position. With n = 20 there are 21 pairs, or the 42 vertices of 2 * n + 2.
  for (int i = 0; i <= n; ++i) {
    const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
    // Serves both as the offset of the wall from the axis and as its normal; being of unit length,
    // it needs no normalising.
    const osg::Vec3f radial(std::cos(angle), std::sin(angle), 0.0f);
    vertices->push_back(osg::Vec3f(cx, cy, cz) + radial * radius);
    vertices->push_back(osg::Vec3f(cx, cy, cz + height) + radial * radius);
    normals->push_back(radial);
    normals->push_back(radial);
  }
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUAD_STRIP, 0, 2 * n + 2));
  auto cap = [&](float z, float facing) {
    // A cap adds its own rim vertices, since the wall's normals point outwards and the cap's along
    // Z. The start index is read before the first push, so caps can follow the wall in any
    // combination.
    const int first = static_cast<int>(vertices->size());
    vertices->push_back(osg::Vec3f(cx, cy, z));
    normals->push_back(osg::Vec3f(0.0f, 0.0f, facing));
    for (int i = 0; i <= n; ++i) {
      // Counter-clockwise seen from outside.
      const int k = facing > 0.0f ? i : n - i;
      const float angle = kTwoPi * static_cast<float>(k) / static_cast<float>(n);
      vertices->push_back(
          osg::Vec3f(cx + radius * std::cos(angle), cy + radius * std::sin(angle), z));
      normals->push_back(osg::Vec3f(0.0f, 0.0f, facing));
    }
    // One centre and n + 1 rim points, the last closing the circle, make n + 2 vertices: 22 for 20
    // segments.
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, first, n + 2));
  };
  if (cap_far) cap(cz + height, 1.0f);
  if (cap_base) cap(cz, -1.0f);
  return WithArrays(geometry, vertices.get(), normals.get());
}

osg::ref_ptr<osg::Geometry> CreateRingGeometry(const osg::Vec4f& colour, float cx, float cy,
                                               float cz, float ring_radius, float tube_radius,
                                               int ring_segments, int tube_segments) {
  const int rings = AtLeastThree(ring_segments);
  const int tubes = AtLeastThree(tube_segments);
  osg::ref_ptr<osg::Geometry> geometry = NewGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  // The tube circle in the YZ plane at distance ring_radius from the Z axis, swept about Z.
  auto point = [&](int ring, int tube, osg::Vec3f& normal) {
    const float sweep = kTwoPi * static_cast<float>(ring) / static_cast<float>(rings);
    const float around = kTwoPi * static_cast<float>(tube) / static_cast<float>(tubes);
    const float radial = std::cos(around);
    // The sweep starts on +Y. At ring 0 and tube 0 the normal is (0, 1, 0) and the point lies
    // ring_radius + tube_radius from the centre; halfway round the tube it lies at ring_radius -
    // tube_radius.
    normal = osg::Vec3f(-std::sin(sweep) * radial, std::cos(sweep) * radial, std::sin(around));
    const float distance = ring_radius + tube_radius * radial;
    return osg::Vec3f(cx - std::sin(sweep) * distance, cy + std::cos(sweep) * distance,
                      cz + tube_radius * std::sin(around));
  };
  // Each strip is one band that runs the whole way round the ring between two neighbouring tube
  // angles. With 40 by 5 segments that makes 5 strips of 82 vertices.
  for (int t = 0; t < tubes; ++t) {
    const int first = static_cast<int>(vertices->size());
    for (int r = 0; r <= rings; ++r) {
      osg::Vec3f normal;
      vertices->push_back(point(r, t, normal));
      // The variable is shared by both points, so each normal has to be stored before the next
      // call overwrites it.
      normals->push_back(normal);
      // On the last band t + 1 equals tubes, a full turn, which lands on the first circle again
      // and closes the tube without wrapping the index.
      vertices->push_back(point(r, t + 1, normal));
      normals->push_back(normal);
    }
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUAD_STRIP, first, 2 * rings + 2));
  }
  return WithArrays(geometry, vertices.get(), normals.get());
}

osg::ref_ptr<osg::Geometry> CreateBoxGeometry(const osg::Vec4f& colour, float cx, float cy,
                                              float cz, float half_extent) {
  osg::ref_ptr<osg::Geometry> geometry = NewGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  const float e = half_extent;
  // Each face: its normal and two in-plane axes, corners counter-clockwise seen from outside.
  const osg::Vec3f faces[6][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  const osg::Vec3f centre(cx, cy, cz);
  for (const auto& face : faces) {
    // In each row u x v equals n, and this is what makes the corner order below counter-clockwise
    // from outside. An edited row has to keep that relation.
    const osg::Vec3f n = face[0], u = face[1], v = face[2];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      // The extent is half an edge: around the origin with e = 0.5, the first corner of the +X
      // face is (0.5, -0.5, -0.5).
      vertices->push_back(centre + (n + u * c[0] + v * c[1]) * e);
      normals->push_back(n);
    }
  }
  // Six faces of four corners. Corners are not shared between faces, because each face needs its
  // own normal there.
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 24));
  return WithArrays(geometry, vertices.get(), normals.get());
}

osg::ref_ptr<osg::Geometry> CreateLineGeometry(const osg::Vec4f& colour, float x, float y, float z,
                                               float length) {
  osg::ref_ptr<osg::Geometry> geometry = NewGeometry(colour);
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  vertices->push_back(osg::Vec3f(x, y, z));
  // The line runs along X from the given point, towards -X for a negative length. The geometry
  // carries no normals, so it suits handles drawn with lighting off.
  vertices->push_back(osg::Vec3f(x + length, y, z));
  geometry->setVertexArray(vertices.get());
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
  return geometry;
}
