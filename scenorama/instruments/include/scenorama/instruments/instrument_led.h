// The LED instrument (kind 3, caption "LED"): a round or rectangular lamp in the range colour of
// the value (under, inside or over the range; the limits count as inside), outlined in the
// instrument colour, with a hidden numeric child (the sub-numeric) placed around it by its
// alignment. A round lamp's height on the screen is its width times the view's aspect.
#pragma once

#include <osg/Geometry>

#include "scenorama/instruments/instrument_group.h"

class VhCInstrumentLedMapObject : public VhCInstrumentMapObject {
 public:
  VhCInstrumentLedMapObject() = default;
  ~VhCInstrumentLedMapObject() override { ReleaseNodes(); }
  // Takes the lamp's nodes off the root, drops them, then the base's.
  void ReleaseNodes() override;
  // Takes the lamp's nodes off the root and drops them (the root stays).
  void DetachLedNodes();

  osg::ref_ptr<osg::Geode> m_ledGeode;
  osg::ref_ptr<osg::Geometry> m_fillGeometry;
  // The per-frame colour of the lamp.
  VhCOverallColourWriter m_fillColour;
};

class VhCInstrumentLed : public VhCInstrumentGroup {
 public:
  static constexpr float kMargin = 0.005f;

  // Kind 3, size 0.1 x 0.1, round, a hidden numeric child; with a model object its
  // "instrument_type" 3 and "size".
  VhCInstrumentLed(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                   const std::string& name, bool show_in_navigator, bool persistent);
  ~VhCInstrumentLed() override;

  std::int32_t GetClassKind() const override { return VhEInstrumentKind_Led; }

  // ---- Overrides ----
  // "form", "subnumeric_enable", "subnumeric_alignment" (the last two without a modified
  // mark); anything else the instrument's. Every view is rebuilt.
  void SetProperty(const std::string& object_id, const std::string& name,
                   const VARIANT& value) override;
  void ShowInView(osgViewer::View* view) override;
  // From an LED its size and form.
  void CopySettings(VhCInstrument* source) override;
  // "Round": the integer 1, or an empty or missing value, is round; anything else rectangular.
  HRESULT LoadIni(const std::string& section, VhCIniAccessObject* ini) override;
  HRESULT SaveIni(const std::string& section, VhCIniAccessObject* ini) override;
  // Also "form" (1 round, 0 rectangular): the type-4 schema has no attribute for the form, so
  // the LED adds it to its own object (older files without it read round).
  void StoreSettingsInModel() override;
  osg::Vec2f GetExtent(osgViewer::View* view) override;
  void BuildViewNodes(osgViewer::View* view) override;
  void UpdateView(osgViewer::View* view) override;
  // The width, and for a round LED the same height.
  void StoreWidth(float width) override;

  // ---- Own operations ----
  bool IsRound() const { return m_form == 1; }
  // 0 rectangular, 1 round.
  std::int32_t GetForm() const override { return m_form; }
  // A different form is stored and the scene marked modified.
  void SetForm(std::int32_t form) override;
  // A round LED.
  bool KeepsSquare() const override { return IsRound(); }
  void StoreForm(std::int32_t form) { m_form = form; }
  // The lamp's height in view units in the view (w · aspect for a round LED).
  float GetLampHeight(osgViewer::View* view) const;

 private:
  void PlaceSubNumerics(osgViewer::View* view, float lamp_height);

  std::int32_t m_form = 1;
  float m_aspect = 1.0f;
};
