// The gauge instrument (kind 1, caption "Gauge"): a needle over a circular scale of 240 degrees
// from 210 degrees (lower left) clockwise to -30 degrees (lower right), drawn as minor and major
// ticks with labels, a hub disc at the pivot and a hidden numeric child (the sub-numeric) centred
// below the pivot. Needle and hub take the range colour of the value. Vertical lengths are
// multiplied by the view's aspect (pixel width / height), so the dial stays round on the screen.
//
// The needle is drawn once pointing at the value 0; per frame its transform turns it about the
// pivot on a screen circle (UpdateView). A gauge's width and height stay equal.
#pragma once

#include <osg/Geometry>

#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/scale_ticks.h"

class VhCInstrumentGaugeMapObject : public VhCInstrumentScaleMapObject {
 public:
  VhCInstrumentGaugeMapObject() = default;
  ~VhCInstrumentGaugeMapObject() override { ReleaseNodes(); }
  // Takes the gauge's nodes off the root, drops them, then the base's.
  void ReleaseNodes() override;
  // Takes the gauge's nodes off the root and drops them (the root stays).
  void DetachGaugeNodes();

  osg::ref_ptr<osg::MatrixTransform> m_needleTransform;
  osg::ref_ptr<osg::Geode> m_needleGeode;
  osg::ref_ptr<osg::Geode> m_hubGeode;
  osg::ref_ptr<osg::Geometry> m_needleGeometry;
  osg::ref_ptr<osg::Geometry> m_hubGeometry;
  // The scale's geodes: the base's.
  // The pivot and the view's aspect in the layout the nodes were built with: the needle was drawn
  // from that pivot on that ellipse, so its transform turns it about them.
  osg::Vec2f m_pivot;
  float m_aspect = 1.0f;
  // The input of the needle transform's matrix as last set (the angle).
  VhCTransformInputs m_needleInputs;
  // The per-frame colours of the needle and the hub.
  VhCOverallColourWriter m_needleColour;
  VhCOverallColourWriter m_hubColour;
};

class VhCInstrumentGauge : public VhCInstrumentScaled {
 public:
  static constexpr float kMajorTickLength = 0.015f;
  static constexpr float kMinorTickLength = 0.005f;
  static constexpr float kCentreX = 0.5f;
  static constexpr float kCentreY = 0.4f;
  static constexpr float kSweep = 240.0f;
  static constexpr float kRadiusFactor = 0.45f;
  static constexpr float kStartAngle = 210.0f;
  static constexpr float kLabelFontSize = 14.0f;

  // Kind 1, size 0.25 x 0.25, a hidden numeric child; with a model object its
  // "instrument_type" 1 and "size".
  VhCInstrumentGauge(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                     const std::string& name, bool show_in_navigator, bool persistent);
  ~VhCInstrumentGauge() override;

  std::int32_t GetClassKind() const override { return VhEInstrumentKind_Gauge; }

  // ---- Overrides ----
  void ShowInView(osgViewer::View* view) override;
  osg::Vec2f GetExtent(osgViewer::View* view) override;
  void BuildViewNodes(osgViewer::View* view) override;
  void UpdateView(osgViewer::View* view) override;
  // Width and height together.
  void SetWidth(float width) override;
  void StoreWidth(float width) override;
  // Always: the height follows the width.
  bool KeepsSquare() const override { return true; }

  // ---- Own operations ----
  // The view's pixel width / height (1 without a viewport).
  static float GetViewAspect(const osgViewer::View* view);
  // The angle in degrees of a normalised scale position.
  static float AngleOf(float t) { return kStartAngle - t * kSweep; }
  // The pivot relative to the instrument's origin.
  osg::Vec2f GetPivot(osgViewer::View* view);
  // The dial origin (the label margin) relative to the instrument's origin.
  osg::Vec2f GetDialOrigin(osgViewer::View* view);
  VhTScaleTicks GetTicks() const;
  // The needle transform: a turn by `radians` about the pivot (cx, cy) on a screen circle, in a
  // view of aspect `aspect`. The same matrix, entry for entry, as the product
  // translate(-c) * scale(1, 1 / aspect, 1) * rotate(radians, z) * scale(1, aspect, 1) *
  // translate(c), without forming the five matrices and their products.
  static osg::Matrixd NeedleMatrix(float cx, float cy, float aspect, double radians);
  // The same from the sine and cosine of the angle.
  static osg::Matrixd NeedleMatrix(float cx, float cy, float aspect, double sine, double cosine);

 private:
  // Label width and height (0 without labels).
  osg::Vec2f LabelSize(osgViewer::View* view) const;
  osg::ref_ptr<osg::Geometry> MakeTicks(const osg::Vec2f& pivot, const VhTScaleTickSet& set,
                                        float radius_x, float radius_y, float gap, float length_x,
                                        float length_y, float line_width, float z) const;
  void PlaceSubNumerics(osgViewer::View* view, bool building);

  // The sine and cosine of the needle's last angle (its bits), shared by the views.
  std::uint32_t m_needleTurnTheta = 0;
  bool m_needleTurnKnown = false;
  double m_needleTurnSine = 0.0;
  double m_needleTurnCosine = 1.0;
};
