// The bar instrument (kind 2, caption "Bar"): a filled rectangle whose length follows the value
// on the linear scale, framed by an outline in the range colour of the value, with minor and
// major ticks, tick labels and a hidden numeric child (the sub-numeric) placed by its alignment.
// Vertical bars grow upwards with their ticks on the right, horizontal ones to the right with
// their ticks below.
//
// A view's nodes are built once (BuildViewNodes); per frame only the fill's value transform, the
// colours and the sub-numeric's place change (UpdateView).
#pragma once

#include <osg/Geometry>

#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/scale_ticks.h"

class VhCInstrumentBarMapObject : public VhCInstrumentScaleMapObject {
 public:
  VhCInstrumentBarMapObject() = default;
  ~VhCInstrumentBarMapObject() override { ReleaseNodes(); }
  // Takes the bar's nodes off the root, drops them, then the base's.
  void ReleaseNodes() override;
  // Takes the bar's nodes off the root and drops them (the root stays).
  void DetachBarNodes();

  osg::ref_ptr<osg::MatrixTransform> m_valueTransform;
  osg::ref_ptr<osg::Geode> m_fillGeode;
  osg::ref_ptr<osg::Geometry> m_fillGeometry;
  osg::ref_ptr<osg::Geode> m_frameGeode;
  osg::ref_ptr<osg::Geometry> m_frameGeometry;
  // The scale's geodes: the base's (its labels null when the scale has none).
  // The bar's offset in the layout the nodes were built with: the fill was made from it, so the
  // value transform scales about it.
  osg::Vec2f m_barOffset;
  // The inputs of the value transform's matrix as last set (share, orientation).
  VhCTransformInputs m_valueInputs;
  // The per-frame colours of the fill and the frame.
  VhCOverallColourWriter m_fillColour;
  VhCOverallColourWriter m_frameColour;
};

class VhCInstrumentBar : public VhCInstrumentScaled {
 public:
  static constexpr float kMinorTickLength = 0.005f;
  static constexpr float kMajorTickLength = 0.015f;
  static constexpr float kTickGap = 0.005f;
  static constexpr float kLabelGap = 0.005f;
  static constexpr float kMargin = 0.005f;
  static constexpr float kLabelFontSize = 14.0f;

  // Kind 2, size 0.05 x 0.2, vertical, a hidden numeric child; with a model object its
  // "instrument_type" 2 and "size".
  VhCInstrumentBar(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                   const std::string& name, bool show_in_navigator, bool persistent);
  ~VhCInstrumentBar() override;

  std::int32_t GetClassKind() const override { return VhEInstrumentKind_Bar; }

  // ---- Overrides ----
  // "vertical"; anything else the scaled instrument's. Every view is rebuilt.
  void SetProperty(const std::string& object_id, const std::string& name,
                   const VARIANT& value) override;
  void ShowInView(osgViewer::View* view) override;
  // From a bar its size and orientation; from another kind the size 0.05 x 0.2 (also written to
  // the model object: E_POINTER raised without one).
  void CopySettings(VhCInstrument* source) override;
  // "HorizontalOrientation": the integer 1 is horizontal, anything else vertical.
  HRESULT LoadIni(const std::string& section, VhCIniAccessObject* ini) override;
  HRESULT SaveIni(const std::string& section, VhCIniAccessObject* ini) override;
  // Also "vertical" (1 vertical, 0 horizontal): the type-4 schema has no attribute for the
  // orientation, so the bar adds it to its own object (older files without it read vertical).
  void StoreSettingsInModel() override;
  // The bar with its ticks, labels and the reserve of the sub-numeric.
  osg::Vec2f GetExtent(osgViewer::View* view) override;
  void BuildViewNodes(osgViewer::View* view) override;
  void UpdateView(osgViewer::View* view) override;

  // ---- Own operations ----
  bool IsHorizontal() const { return m_vertical == 0; }
  std::int32_t GetVertical() const { return m_vertical; }
  // A different flag is stored and the scene marked modified.
  void SetVertical(std::int32_t vertical);
  // The dialog's forms: 0 horizontal, 1 vertical. Turning the bar swaps its width and height.
  std::int32_t GetForm() const override { return IsHorizontal() ? 0 : 1; }
  void SetForm(std::int32_t form) override;
  void StoreVertical(std::int32_t vertical) { m_vertical = vertical; }
  // The bar rectangle's lower-left corner relative to the instrument's origin.
  osg::Vec2f GetBarOffset(osgViewer::View* view);
  // translate(-offset) * scale(share along the bar) * translate(offset): the fill, made from the
  // offset, grown to `share` of its length from its origin edge.
  static osg::Matrixd ValueMatrix(float offset_x, float offset_y, float share, bool horizontal);
  // The tick positions of the current scale (major sets of fewer than two ticks are empty).
  VhTScaleTicks GetTicks() const;
  // The value of the i-th label: minimum + (start + i · step) · span.
  double GetLabelValue(const VhTScaleTicks& ticks, std::int32_t i) const;

 private:
  struct Layout {
    float label_width = 0.0f;
    float label_height = 0.0f;
    osg::Vec2f offset;
    osg::Vec2f extent;
  };
  Layout ComputeLayout(osgViewer::View* view);
  // The start and end of the first tick at position t with the length.
  void TickEnds(const osg::Vec2f& offset, float t, float length, osg::Vec3f& from,
                osg::Vec3f& to) const;
  osg::ref_ptr<osg::Geometry> MakeTicks(const osg::Vec2f& offset, const VhTScaleTickSet& set,
                                        float length, float line_width, float z) const;
  osg::ref_ptr<osg::Geode> MakeLabels(osgViewer::View* view, const Layout& layout,
                                      const VhTScaleTicks& ticks) const;
  // Sub-numerics: placed by their alignment around the bar (during a build they first take
  // the bar's settings).
  void PlaceSubNumerics(osgViewer::View* view, bool building);

  std::int32_t m_vertical = 1;
};
