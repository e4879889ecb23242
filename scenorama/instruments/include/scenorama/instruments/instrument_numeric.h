// The numeric instrument (kind 0, caption "Numeric"): the signal name, the value with a fixed
// number of decimals and the unit in brackets, optionally on a filled background. It is used on
// its own and as the sub-numeric of the bar, gauge and LED kinds, which create one hidden numeric
// child each and place it around themselves by the numeric's alignment (PlaceRelativeTo).
//
// Texts are osgText::Text drawables made through the rendering core's instrument text factory;
// a view's texts are built once (BuildViewNodes) and only the value text changes per frame
// (UpdateView).
#pragma once

#include <map>
#include <osgText/Text>

#include "scenorama/instruments/instrument.h"

class VhCInstrumentNumericMapObject : public VhCInstrumentMapObject {
 public:
  VhCInstrumentNumericMapObject() = default;
  ~VhCInstrumentNumericMapObject() override { ReleaseNodes(); }
  // Drops the unit, name, value text, value and background nodes, then the base's.
  void ReleaseNodes() override;

  osg::ref_ptr<osg::Geode> m_valueGeode;
  osg::ref_ptr<osg::Geode> m_nameGeode;
  osg::ref_ptr<osg::Geode> m_unitGeode;
  osg::ref_ptr<osgText::Text> m_valueText;
  osg::ref_ptr<osg::Geode> m_backgroundGeode;
  // What the value text shows now (the per-frame update skips an unchanged text).
  std::string m_shownValue;
  osg::Vec4f m_shownColour;
};

class VhCInstrumentNumeric : public VhCInstrument {
 public:
  // Kind 0; alignment 7; the group kind and its colours from the parent instrument's kind row. A numeric
  // with a model object writes its "instrument_type" 0.
  VhCInstrumentNumeric(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                       const std::string& name, bool show_in_navigator, bool persistent);
  ~VhCInstrumentNumeric() override;

  std::int32_t GetClassKind() const override { return VhEInstrumentKind_Numeric; }

  // ---- Overrides ----
  // Shown where the view's camera shows the observer and the instrument lies in the view.
  void ShowInView(osgViewer::View* view) override;
  // The bounding box of the name, value and unit texts (no background); (0, 0) before a build.
  osg::Vec2f GetExtent(osgViewer::View* view) override;
  // The alignment placement relative to a parent (see the table in the .cpp).
  osg::Vec2f PlaceRelativeTo(osgViewer::View* view, const osg::Vec2f& parent_position,
                             const osg::Vec2f& parent_extent,
                             const osg::Vec2f& parent_size) override;
  void BuildViewNodes(osgViewer::View* view) override;
  // The value text with the value colour of the current value.
  void UpdateView(osgViewer::View* view) override;
  // A sub-numeric (the child of a kind with one) goes to its per-view position.
  void UpdatePosition() override;

  // ---- Own operations ----
  std::int32_t GetAlignment() const { return m_alignment; }
  // A different alignment is stored and the scene marked modified.
  void SetAlignment(std::int32_t alignment);
  void StoreAlignment(std::int32_t alignment) { m_alignment = alignment; }
  void SetViewPosition(osgViewer::View* view, float x, float y);
  // The kind of the group whose sub-numeric this is; -1 when it is none's.
  std::int32_t GetGroupKind() const { return m_groupKind; }
  bool IsSubNumeric() const { return m_groupKind >= 0; }
  bool IsCenteredWithoutBackground() const { return m_centeredWithoutBackground; }

  // The value text and the width template for the current format.
  std::string GetWidthTemplate() const;
  // 0.23 of the extent height when the signal name and the unit have a descending letter.
  static float BackgroundDescent(const std::string& name_and_unit, float extent_height);
  // The label (name, unit) and value colours of the current settings.
  osg::Vec4f GetLabelColor() const;
  osg::Vec4f GetValueColor() const;

 private:
  std::map<osgViewer::View*, osg::Vec2f> m_viewPositions;
  std::int32_t m_alignment = 7;
  bool m_centeredWithoutBackground = false;
  // From the group's kind row (instrument_kinds.h).
  std::int32_t m_groupKind = -1;
  scenorama::instruments::CentredSubNumeric m_centred =
      scenorama::instruments::CentredSubNumeric::kAsNumeric;
};
