// The two intermediates between the instrument base and the graphical kinds.
//
// VhCInstrumentGroup is an instrument with child instruments: the bar, the gauge and the LED
// each own a numeric child (the sub-numeric) that prints the same value next to or inside them.
// The group passes its settings, its value and its per-view operations on to its children and
// persists whether the sub-numeric is shown ("SubNumeric", "subnumeric_enable") and how it is
// aligned ("Alignment", "subnumeric_alignment"). A child is constructed with the group as parent
// (no model object, no tree item of its own) and added with AddChildInstrument; the group's
// navigator child list owns it.
//
// VhCInstrumentScaled is a group with a linear scale (range, first tick, tick spacing, tick
// count), the base of the bar and the gauge: it maps values onto the scale and chooses the
// number format of the tick labels.
#pragma once

#include <functional>
#include <vector>

#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/scale_ticks.h"

class VhCInstrumentNumeric;

class VhCInstrumentGroup : public VhCInstrument {
 public:
  VhCInstrumentGroup(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                     const std::string& name, bool show_in_navigator, bool persistent);
  ~VhCInstrumentGroup() override;

  // ---- Overrides ----
  // The child takes the group's overlay group and is appended.
  void AddChildInstrument(VhCInstrument* child) override;
  // ShowInView of every visible child (the kinds run the group's own part).
  void ShowInView(osgViewer::View* view) override;
  // The instrument's copy; from a group also the children's visibility and alignment.
  void CopySettings(VhCInstrument* source) override;
  HRESULT LoadIni(const std::string& section, VhCIniAccessObject* ini) override;
  HRESULT SaveIni(const std::string& section, VhCIniAccessObject* ini) override;
  void StoreSettingsInModel() override;
  // Each child copies the group's settings, takes its overlay group and builds the view.
  void BuildViewNodes(osgViewer::View* view) override;
  // Each child takes the group's value and updates the view.
  void UpdateView(osgViewer::View* view) override;
  void DetachViewNodes(osgViewer::View* view) override;
  void InvalidateViews() override;
  void SetHighlighted(bool highlighted) override;
  void SetPlaced(bool placed) override;
  void Unplace(osgViewer::View* view) override;
  // The group's own position; children that are not numerics follow it.
  void SetPosition(float x, float y) override;
  void StoreSignalName(const std::string& name) override;
  void StoreUnit(const std::string& unit) override;
  // Through SetLegacyStreamIndex for the group and each child (marks the scene modified).
  void StoreLegacyStreamIndex(std::int32_t index) override;
  void StoreObserver(VhC3DObserver* observer) override;
  void StoreAttachedBody(VhC3DMovableBody* body) override;
  void StoreOffset(float x, float y) override;
  void StoreRange(float minimum, float maximum) override;
  void StoreFormat(float predecimal, float decimals) override;
  void StoreRangeColors(const osg::Vec4f& under, const osg::Vec4f& inside,
                        const osg::Vec4f& over) override;
  // "subnumeric_enable" and "subnumeric_alignment"; anything else the instrument's.
  void SetProperty(const std::string& object_id, const std::string& name,
                   const VARIANT& value) override;
  // HideAllViews of every child.
  virtual void HideChildren();
  // ShowInView of a drawn kind whose view map object exists: while the observer is shown by the
  // view's camera, its nodes are built once and shown with the group's children when the
  // instrument is in the view; otherwise the nodes and the children are hidden.
  void ShowDrawnKindInView(osgViewer::View* view);

  // ---- Children ----
  const std::vector<VhCInstrument*>& GetChildInstruments() const { return m_childInstruments; }
  std::int32_t GetChildInstrumentCount() const {
    return static_cast<std::int32_t>(m_childInstruments.size());
  }
  bool IsAnyChildVisible() const;
  void SetChildrenVisible(bool visible);
  // The first numeric child's alignment; 7 without one.
  std::int32_t GetChildAlignment() const;
  void SetChildAlignment(std::int32_t alignment);
  // (0, 0) for alignment 4; else the largest extent of the visible numeric children.
  osg::Vec2f GetChildrenExtent(osgViewer::View* view);

 protected:
  // The sub-numeric attributes into the own model object (no events).
  void StoreSubNumericAttributes();
  // What a kind's constructor does first, from the kind's row: the kind (before the
  // sub-numeric, which asks its parent's kind), the row's default size, the sub-numeric of a
  // kind that has one (shown as the row says), and with a model object the stored
  // "instrument_type" and "size". The other arguments are the constructor's.
  void TakeKindRow(std::int32_t kind, VhCScenoramaDocument* document, const std::string& name,
                   bool persistent);
  // Where the drawn kinds place their children from: the position on the attached body, else
  // the offset in the view.
  osg::Vec2f ChildOrigin() const {
    return GetAttachedBodyConst() != nullptr ? GetPosition() : GetOffset();
  }
  // Puts each numeric child (the sub-numeric) at the place `where` gives it, in the instrument
  // and in the view; hidden ones only `with_hidden` (else a hidden child is placed in the first
  // frame it is shown again).
  void PlaceNumericChildren(osgViewer::View* view, bool with_hidden,
                            const std::function<osg::Vec2f(VhCInstrumentNumeric&)>& where);

 private:
  std::vector<VhCInstrument*> m_childInstruments;
};

// The nodes of a scaled kind's scale in one view (below the root): the minor and the major ticks
// and the labels, each null while not drawn. The gauge's and the bar's map objects add their own.
class VhCInstrumentScaleMapObject : public VhCInstrumentMapObject {
 public:
  // Takes the scale's nodes off the root and drops them (the root stays).
  void DetachScaleNodes();

  osg::ref_ptr<osg::Geode> m_minorTickGeode;
  osg::ref_ptr<osg::Geode> m_majorTickGeode;
  osg::ref_ptr<osg::Geode> m_labelGeode;
};

class VhCInstrumentScaled : public VhCInstrumentGroup {
 public:
  VhCInstrumentScaled(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                      const std::string& name, bool show_in_navigator, bool persistent);

  osg::Vec2f GetScaleRange() const { return m_scaleRange; }
  float GetScaleStart() const { return m_scaleStart; }
  float GetScaleDelta() const { return m_scaleDelta; }
  float GetScaleCount() const { return m_scaleCount; }
  void StoreScaleRange(float minimum, float maximum) { m_scaleRange.set(minimum, maximum); }
  void StoreScaleStart(float start) { m_scaleStart = start; }
  void StoreScaleDelta(float delta) { m_scaleDelta = delta; }
  void StoreScaleCount(float count) { m_scaleCount = count; }
  // A changed value is stored and the scene marked modified.
  void SetScaleRange(float minimum, float maximum);
  void SetScaleStart(float start);
  void SetScaleDelta(float delta);
  void SetScaleCount(float count);

  bool IsBelowScale(double v) const { return static_cast<double>(m_scaleRange.x()) > v; }
  bool IsAboveScale(double v) const { return static_cast<double>(m_scaleRange.y()) < v; }
  // 1 above the scale, 0 below it, else the share of the span (0 for an empty span).
  float GetNormalizedValue(double v) const;
  // v with the label format of the scale's span ("%6.0f" ... "%6.4f"), stripped of blanks.
  std::string GetScaleLabel(double v) const;
  // ComputeScaleTicks of the scale (range, start, delta, count) with the minimum count.
  VhTScaleTicks GetScaleTicks(std::int32_t min_count) const;
  // MeasureTextGlyphs of the label of the scale's maximum (the widest label a layout reserves)
  // at `size_pixels` in the view: (width, height) in view units.
  osg::Vec2f MeasureMaxScaleLabel(osgViewer::View* view, float size_pixels) const;

  // "scale_start", "scale_delta", "scale_ticks_count", "scale_range"; else the group's.
  void SetProperty(const std::string& object_id, const std::string& name,
                   const VARIANT& value) override;
  void CopySettings(VhCInstrument* source) override;
  HRESULT LoadIni(const std::string& section, VhCIniAccessObject* ini) override;
  HRESULT SaveIni(const std::string& section, VhCIniAccessObject* ini) override;
  void StoreSettingsInModel() override;

 protected:
  // The scale attributes into the own model object (no events).
  void StoreScaleAttributes();

 private:
  osg::Vec2f m_scaleRange{0.0f, 240.0f};
  float m_scaleStart = 0.0f;
  float m_scaleDelta = 20.0f;
  float m_scaleCount = 3.0f;
  // The layouts of every frame ask the ticks and the label measure again; both are pure
  // functions of the fields in their keys (compared bit for bit, so -0 and NaN count as
  // changes), remembered for the last inputs. Nothing has to invalidate them.
  struct TicksMemo {
    std::uint32_t key[5] = {};
    std::int32_t min_count = 0;
    bool valid = false;
    VhTScaleTicks ticks;
  };
  struct LabelMemo {
    std::uint32_t key[3] = {};
    int view_width = 0;
    int view_height = 0;
    const void* font = nullptr;
    bool valid = false;
    osg::Vec2f size;
  };
  mutable TicksMemo m_ticksMemo;
  // A few entries: views of different sizes measure in turn in every frame.
  mutable LabelMemo m_labelMemo[4];
  mutable std::size_t m_labelMemoNext = 0;
};
