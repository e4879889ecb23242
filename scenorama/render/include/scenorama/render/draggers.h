// The three-axis handles of the interactive scene editor: arrows that move, rings that turn and
// bars that scale an object, on top of the scene-graph library's manipulator library, and the
// geometry builders of their shapes.
//
// A drag produces the library's motion commands (start, move, finish) on the composite dragger;
// the transform-updating callback that the editor attaches turns them into transform changes.
// Picking uses a window-coordinate intersector on the view's camera, so it needs the camera's
// viewport and matrices but no graphics context.
#pragma once

#include <osg/Geometry>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgManipulator/Dragger>
#include <osgManipulator/RotateCylinderDragger>
#include <osgManipulator/Scale1DDragger>
#include <osgManipulator/Translate1DDragger>

// A composite dragger with its own event entry point: a press on one of its handles activates
// it (and reaches the handle once); drags and the release go to the active handle.
class VhCOsgCompDragger : public osgManipulator::CompositeDragger {
 public:
  VhCOsgCompDragger() = default;
  using osgManipulator::CompositeDragger::handle;
  bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

 protected:
  ~VhCOsgCompDragger() override = default;
};

// A one-axis scale dragger that can also scale uniformly.
class VhCOsgScale1DDragger : public osgManipulator::Scale1DDragger {
 public:
  explicit VhCOsgScale1DDragger(ScaleMode mode = SCALE_WITH_ORIGIN_AS_PIVOT)
      : osgManipulator::Scale1DDragger(mode) {}
  using osgManipulator::Scale1DDragger::handle;
  bool handle(const osgManipulator::PointerInfo& pointer, const osgGA::GUIEventAdapter& ea,
              osgGA::GUIActionAdapter& aa) override;
  void SetUniformScaling(bool uniform) { m_uniformScaling = uniform; }
  bool IsUniformScaling() const { return m_uniformScaling; }

 protected:
  ~VhCOsgScale1DDragger() override = default;

 private:
  bool m_uniformScaling = false;
};

// Three arrows (X red, Y green, Z blue; the Z arrow points down).
class VhCOsgTranslateDragger : public VhCOsgCompDragger {
 public:
  VhCOsgTranslateDragger();
  void setupDefaultGeometry() override;

  float m_handleSize = 0.15f;
  float m_unusedSize = 1.0f;
  osg::ref_ptr<osgManipulator::Translate1DDragger> m_xDragger;
  osg::ref_ptr<osgManipulator::Translate1DDragger> m_yDragger;
  osg::ref_ptr<osgManipulator::Translate1DDragger> m_zDragger;

 protected:
  ~VhCOsgTranslateDragger() override = default;
};

// Three rings about the axes.
class VhCOsgRotateDragger : public VhCOsgCompDragger {
 public:
  VhCOsgRotateDragger();
  void setupDefaultGeometry() override;

  osg::ref_ptr<osgManipulator::RotateCylinderDragger> m_xDragger;
  osg::ref_ptr<osgManipulator::RotateCylinderDragger> m_yDragger;
  osg::ref_ptr<osgManipulator::RotateCylinderDragger> m_zDragger;
  float m_handleSize = 0.15f;

 protected:
  ~VhCOsgRotateDragger() override = default;
};

// Three bars with a box at each end; every bar scales about its centre.
class VhCOsgScaleDragger : public VhCOsgCompDragger {
 public:
  VhCOsgScaleDragger();
  void setupDefaultGeometry() override;
  // The bars issue uniform scale commands about the origin.
  void SetUniformScaling(bool uniform);
  bool IsUniformScaling() const { return m_uniformScaling; }

  osg::ref_ptr<VhCOsgScale1DDragger> m_xDragger;
  osg::ref_ptr<VhCOsgScale1DDragger> m_yDragger;
  osg::ref_ptr<VhCOsgScale1DDragger> m_zDragger;
  float m_handleSize = 0.15f;

 protected:
  ~VhCOsgScaleDragger() override = default;

 private:
  bool m_uniformScaling = false;
};

// ---- Geometry builders ---------------------------------------------------------------------------
// Each returns a new geometry with one colour bound overall and, where it has normals, a normal
// per vertex. Angles step by 2 pi / segments (at least 3 segments).

// A cylinder along +Z from the base centre: one quad strip of 2 x segments + 2 vertices, and a
// triangle fan of segments + 2 vertices for each cap asked for. `stacks` does not change the
// shape.
osg::ref_ptr<osg::Geometry> CreateCylinderGeometry(const osg::Vec4f& colour, float cx, float cy,
                                                   float cz, float height, float radius,
                                                   int segments, int stacks, bool cap_far,
                                                   bool cap_base);
// A torus about the Z axis through the centre: per tube segment one quad strip of
// 2 x ring segments + 2 vertices.
osg::ref_ptr<osg::Geometry> CreateRingGeometry(const osg::Vec4f& colour, float cx, float cy,
                                               float cz, float ring_radius, float tube_radius,
                                               int ring_segments, int tube_segments);
// An axis-aligned cube: 24 vertices drawn as quads with face normals.
osg::ref_ptr<osg::Geometry> CreateBoxGeometry(const osg::Vec4f& colour, float cx, float cy,
                                              float cz, float half_extent);
// A line of two vertices from the start point along +X; no normals.
osg::ref_ptr<osg::Geometry> CreateLineGeometry(const osg::Vec4f& colour, float x, float y,
                                               float z, float length);
