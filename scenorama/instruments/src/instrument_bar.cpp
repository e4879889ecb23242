/*
 * Draws a linear scale as a bar, upright or lying, with a fill scaled to the current value, a
 * frame coloured by the value's range, and ticks and labels beside it. ComputeLayout reserves room
 * for the labels and the child numerics, and the extent and the drawing both work from it.
 * BuildViewNodes creates the nodes of one view and ends in UpdateView, which on later calls
 * rewrites colours, the fill's matrix and the children's places, and goes back to BuildViewNodes
 * once m_built is cleared. m_vertical chooses the axis; ini files hold it inverted, as a
 * horizontal flag.
 */
#include "scenorama/instruments/instrument_bar.h"

#include <algorithm>
#include <bit>
#include <osgViewer/View>

#include "instrument_values.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/observer.h"

using namespace scenorama::instruments::values;

namespace {
// The fill and the frame share their edges, so they get different depths and do not lie in one
// plane.
constexpr float kFillDepth = 0.1f;
constexpr float kFrameDepth = 0.15f;
constexpr float kMajorDepth = 0.02f;
constexpr float kMinorDepth = 0.01f;
constexpr float kLabelDepth = 0.02f;
// The size of the kind's row (instrument_kinds.cpp).
const osg::Vec2f kDefaultSize =
    *scenorama::instruments::FindInstrumentKind(VhEInstrumentKind_Bar)->default_size;

void RemoveFrom(osg::Group* parent, osg::Node* node) {
  if (parent != nullptr && node != nullptr) parent->removeChild(node);
}

}  // namespace

void VhCInstrumentBarMapObject::DetachBarNodes() {
  if (m_valueTransform.valid() && m_fillGeode.valid()) {
    m_valueTransform->removeChild(m_fillGeode.get());
  }
  if (m_root.valid()) {
    RemoveFrom(m_root.get(), m_valueTransform.get());
    RemoveFrom(m_root.get(), m_frameGeode.get());
  }
  DetachScaleNodes();
  m_valueTransform = nullptr;
  m_fillGeode = nullptr;
  m_fillGeometry = nullptr;
  m_frameGeode = nullptr;
  m_frameGeometry = nullptr;
  // The writers remember what they last wrote. Without this, a rebuild at an unchanged value would
  // leave the new transform at identity and the fill at full length.
  m_valueInputs.Clear();
  m_fillColour.Clear();
  m_frameColour.Clear();
}

void VhCInstrumentBarMapObject::ReleaseNodes() {
  // Has to come first: the base version drops m_root, which DetachBarNodes needs to take its nodes
  // out.
  DetachBarNodes();
  VhCInstrumentMapObject::ReleaseNodes();
}

VhCInstrumentBar::VhCInstrumentBar(VhCScenoramaDocument* document,
                                   VhCKinetraAbstractNavigatorObject* parent,
                                   const std::string& name, bool show_in_navigator, bool persistent)
    : VhCInstrumentScaled(document, parent, name, show_in_navigator, persistent) {
  // A new bar stands upright. The member is set directly, so construction does not go through
  // SetModified.
  m_vertical = 1;
  TakeKindRow(VhEInstrumentKind_Bar, document, name, persistent);
}

VhCInstrumentBar::~VhCInstrumentBar() { DetachAllViews(); }

void VhCInstrumentBar::SetVertical(std::int32_t vertical) {
  if (vertical == m_vertical) return;
  m_vertical = vertical;
  SetModified();
}

// Form 0 lays the bar down, any other form stands it up. On a change of direction width and height
// are swapped, so an upright bar of 0.1 by 0.5 becomes a lying one of 0.5 by 0.1. The swap comes
// before SetVertical because the test needs the old direction; SetVertical by itself keeps the
// size.
void VhCInstrumentBar::SetForm(std::int32_t form) {
  const std::int32_t vertical = form == 0 ? 0 : 1;
  if ((vertical == 0) != IsHorizontal()) StoreSize(GetSize().y(), GetSize().x());
  SetVertical(vertical);
}

void VhCInstrumentBar::SetProperty(const std::string& object_id, const std::string& name,
                                   const VARIANT& value) {
  if (name == "vertical") {
    SetVertical(value.ToInt32());
  } else {
    VhCInstrumentScaled::SetProperty(object_id, name, value);
  }
  // Any property may alter the layout, so the nodes are rebuilt at the next update, whichever
  // class handled the name.
  InvalidateViews();
}

void VhCInstrumentBar::CopySettings(VhCInstrument* source) {
  VhCInstrumentScaled::CopySettings(source);
  if (auto* bar = dynamic_cast<VhCInstrumentBar*>(source)) {
    // Size and direction are taken together, since the size is meaningful only with its direction.
    StoreSize(bar->GetSize().x(), bar->GetSize().y());
    m_vertical = bar->m_vertical;
    return;
  }
  if (source == nullptr) return;
  // The source is an instrument of another kind, whose size need not suit a bar: the default of
  // the bar's kind replaces it, in the member and in the model.
  StoreSize(kDefaultSize.x(), kDefaultSize.y());
  if (ModelObject() == nullptr) {
    kt::com::Raise(E_POINTER, IModelObject::kIid, "The instrument has no model object.");
  }
  WriteAttribute("size", TwoFloats(kDefaultSize));
}

HRESULT VhCInstrumentBar::LoadIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT result = VhCInstrumentScaled::LoadIni(section, ini);
  if (result != 0 || ini == nullptr) return result;
  std::string text;
  const HRESULT read = ini->ReadValue(section, "HorizontalOrientation", text);
  // Blanks around the number are allowed.
  text = kt::Trim(text);
  // The ini value has the opposite sense: 1 gives m_vertical 0, anything else gives 1. The
  // fallback passed is 0, which stands for an upright bar.
  m_vertical = IniInt(read, text, 0) == 1 ? 0 : 1;
  // Marks the write below as the instrument's own, so that no change event is applied back to it
  // meanwhile.
  ScopedModelWrite writing(*this);
  StoreOwnIntAttribute("vertical", m_vertical);
  return result;
}

void VhCInstrumentBar::StoreSettingsInModel() {
  VhCInstrumentScaled::StoreSettingsInModel();
  ScopedModelWrite writing(*this);
  StoreOwnIntAttribute("vertical", m_vertical);
}

HRESULT VhCInstrumentBar::SaveIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT result = VhCInstrumentScaled::SaveIni(section, ini);
  // A failure of the base, a missing ini object or a working copy ends here with the base's result
  // and no orientation written.
  if (result != 0 || ini == nullptr || !IsPersistent()) return result;
  // Writes 1 for a lying bar, which LoadIni turns back into m_vertical 0.
  return ini->WriteValue(section, "HorizontalOrientation", kt::Format("%i", IsHorizontal() ? 1 : 0),
                         1);
}

// ---- Layout
// --------------------------------------------------------------------------------------

VhTScaleTicks VhCInstrumentBar::GetTicks() const { return GetScaleTicks(2); }

// Turns a normalised tick position back into a scale value. For a scale from 100 to 300 with first
// 0 and step 0.25, tick 3 lies at 0.75 and reads 250.
double VhCInstrumentBar::GetLabelValue(const VhTScaleTicks& ticks, std::int32_t i) const {
  const double minimum = GetScaleRange().x();
  const double span = static_cast<double>(GetScaleRange().y()) - minimum;
  const double t = static_cast<double>(ticks.major.first) +
                   static_cast<double>(i) * static_cast<double>(ticks.major.step);
  return minimum + t * span;
}

// Here l is the room labels need to the left and below, r the room to the right, and g the
// children's extent plus margin. An upright bar of 0.1 by 0.5 with r.x 0.12, l.y 0.02 and g 0.05,
// 0.03 gets the offset 0.05, 0.03 and the extent 0.27 by 0.56.
VhCInstrumentBar::Layout VhCInstrumentBar::ComputeLayout(osgViewer::View* view) {
  Layout layout;
  const VhTScaleTicks ticks = GetTicks();
  const bool labels = ticks.major.count > 0;
  if (labels) {
    const osg::Vec2f label = MeasureMaxScaleLabel(view, kLabelFontSize);
    layout.label_width = label.x();
    layout.label_height = label.y();
  }
  const float tw = layout.label_width;
  const float th = layout.label_height;
  osg::Vec2f l(0.0f, 0.0f);
  osg::Vec2f r(0.0f, 0.0f);
  if (labels) {
    if (IsHorizontal()) {
      // Labels are centred below the ticks, so half a label can stick out at either end; the room
      // below holds gap, tick, gap and text.
      l.set(tw / 2, kTickGap + kMajorTickLength + kLabelGap + th);
    } else {
      // Here the labels stand to the right, centred on their ticks, so half a text height can
      // stick out at the top and bottom.
      l.set(0.0f, th / 2);
      r.set(kTickGap + kMajorTickLength + kLabelGap + tw, 0.0f);
    }
  }
  const osg::Vec2f g = GetChildrenExtent(view) + osg::Vec2f(kMargin, kMargin);
  const osg::Vec2f size = GetSize();
  layout.offset.set(std::max(l.x(), g.x()), std::max(l.y(), g.y()));
  layout.extent.set(size.x() + layout.offset.x() + std::max({l.x(), g.x(), r.x()}),
                    size.y() + 2 * layout.offset.y());
  return layout;
}

osg::Vec2f VhCInstrumentBar::GetExtent(osgViewer::View* view) { return ComputeLayout(view).extent; }

osg::Vec2f VhCInstrumentBar::GetBarOffset(osgViewer::View* view) {
  return ComputeLayout(view).offset;
}

// Gives a tick's inner and outer end at share t of the bar. Ticks start a gap away from the bar
// and run down from a lying one, right from an upright one. With offset 0.03 and height 0.5, t =
// 0.5 gives y = 0.28.
void VhCInstrumentBar::TickEnds(const osg::Vec2f& offset, float t, float length, osg::Vec3f& from,
                                osg::Vec3f& to) const {
  const osg::Vec2f size = GetSize();
  if (IsHorizontal()) {
    from.set(offset.x() + size.x() * t, offset.y() - kTickGap, 0.0f);
    to = from - osg::Vec3f(0.0f, length, 0.0f);
  } else {
    from.set(offset.x() + size.x() + kTickGap, offset.y() + size.y() * t, 0.0f);
    to = from + osg::Vec3f(length, 0.0f, 0.0f);
  }
}

osg::ref_ptr<osg::Geometry> VhCInstrumentBar::MakeTicks(const osg::Vec2f& offset,
                                                        const VhTScaleTickSet& set, float length,
                                                        float line_width, float z) const {
  std::vector<osg::Vec3f> ends;
  osg::Vec3f from;
  osg::Vec3f to;
  TickEnds(offset, set.first, length, from, to);
  from.z() = z;
  to.z() = z;
  const osg::Vec2f size = GetSize();
  for (std::int32_t i = 0; i < set.count; ++i) {
    // Multiplied from the index rather than summed up, so rounding errors do not grow along the
    // scale.
    const float along = static_cast<float>(i) * set.step;
    const osg::Vec3f shift = IsHorizontal() ? osg::Vec3f(along * size.x(), 0.0f, 0.0f)
                                            : osg::Vec3f(0.0f, along * size.y(), 0.0f);
    ends.push_back(from + shift);
    ends.push_back(to + shift);
  }
  return CreateLineSegments(ends, GetInstrumentColor(), line_width);
}

osg::ref_ptr<osg::Geode> VhCInstrumentBar::MakeLabels(osgViewer::View* view, const Layout& layout,
                                                      const VhTScaleTicks& ticks) const {
  // No major ticks means no labels; BuildViewNodes skips the null result.
  if (ticks.major.count <= 0) return nullptr;
  osg::Vec3f start;
  osg::Vec3f end;
  TickEnds(layout.offset, ticks.major.first, kMajorTickLength, start, end);
  const osg::Vec2f size = GetSize();
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  for (std::int32_t i = 0; i < ticks.major.count; ++i) {
    const float along = static_cast<float>(i) * ticks.major.step;
    const std::string text = GetScaleLabel(GetLabelValue(ticks, i));
    osg::ref_ptr<osgText::Text> label;
    if (IsHorizontal()) {
      const float x = end.x() + along * size.x();
      // Starts from the outer tick end and drops by the gap and one text height, because the text
      // is anchored at its base line.
      label = CreateInstrumentText(x, end.y() - layout.label_height - kLabelGap, kLabelFontSize,
                                   text, GetInstrumentColor(), view, kLabelDepth);
      label->setAlignment(osgText::Text::CENTER_BOTTOM_BASE_LINE);
    } else {
      const float y = end.y() + along * size.y();
      // The anchor lies a full label width beyond the tick and the text is right-aligned, so
      // shorter numbers line up on the right with the widest.
      label = CreateInstrumentText(end.x() + kLabelGap + layout.label_width,
                                   y - layout.label_height / 2, kLabelFontSize, text,
                                   GetInstrumentColor(), view, kLabelDepth);
      label->setAlignment(osgText::Text::RIGHT_BASE_LINE);
    }
    geode->addDrawable(label.get());
  }
  return geode;
}

// ---- Views
// ---------------------------------------------------------------------------------------

void VhCInstrumentBar::PlaceSubNumerics(osgViewer::View* view, bool building) {
  const std::vector<VhCInstrument*>& children = GetChildInstruments();
  if (building) {
    for (VhCInstrument* child : children) {
      // The children take over the bar's settings first; whatever offset that brings is then
      // replaced by zero, as their place is worked out below.
      child->CopySettings(this);
      child->StoreOffset(0.0f, 0.0f);
    }
  }
  // Hidden children are placed in the first frame they are shown again.
  if (!building && !IsAnyChildVisible()) return;
  const osg::Vec2f extent = GetExtent(view);
  const osg::Vec2f origin = ChildOrigin();
  PlaceNumericChildren(view, building, [&](VhCInstrumentNumeric& numeric) {
    return numeric.PlaceRelativeTo(view, origin, extent, GetSize()) + origin;
  });
}

void VhCInstrumentBar::BuildViewNodes(osgViewer::View* view) {
  // 1.
  auto* map = EnsureMapObject<VhCInstrumentBarMapObject>(view);
  map->m_overlay = GetNode();
  // The old nodes go; the root and the extent frame stay for the base's build.
  map->DetachBarNodes();
  // 2. The children, then the layout and the sub-numerics.
  VhCInstrumentGroup::BuildViewNodes(view);
  // The children come before ComputeLayout because their extent enters the bar's offset and
  // extent.
  PlaceSubNumerics(view, true);
  const Layout layout = ComputeLayout(view);
  const osg::Vec2f size = GetSize();
  const float bx = layout.offset.x();
  const float by = layout.offset.y();
  // Kept so that UpdateView can place the fill without measuring the labels again.
  map->m_barOffset = layout.offset;
  // 3. The fill below the value transform.
  map->m_fillGeometry =
      CreateFilledRectangle(bx, by, bx + size.x(), by + size.y(), GetInstrumentColor(), kFillDepth);
  map->m_fillGeode = new osg::Geode;
  map->m_fillGeode->addDrawable(map->m_fillGeometry.get());
  map->m_valueTransform = new osg::MatrixTransform;
  map->m_valueTransform->addChild(map->m_fillGeode.get());
  map->m_root->addChild(map->m_valueTransform.get());
  // 4. The frame.
  map->m_frameGeometry = CreateRectangleOutline(bx, by, bx + size.x(), by + size.y(),
                                                GetRangeColor(GetValue()), kFrameDepth, 2.0f);
  map->m_frameGeode = new osg::Geode;
  map->m_frameGeode->addDrawable(map->m_frameGeometry.get());
  map->m_root->addChild(map->m_frameGeode.get());
  // 5. Ticks and labels.
  map->m_fillGeode->setDataVariance(osg::Object::STATIC);
  map->m_frameGeode->setDataVariance(osg::Object::STATIC);
  const double span = static_cast<double>(GetScaleRange().y()) - GetScaleRange().x();
  // The comparison is also false when the span is not a number, so such a scale gets neither ticks
  // nor labels.
  if (span > 0.001) {
    const VhTScaleTicks ticks = GetTicks();
    map->m_minorTickGeode = new osg::Geode;
    map->m_minorTickGeode->addDrawable(
        MakeTicks(layout.offset, ticks.minor, kMinorTickLength, 1.0f, kMinorDepth).get());
    map->m_majorTickGeode = new osg::Geode;
    map->m_majorTickGeode->addDrawable(
        MakeTicks(layout.offset, ticks.major, kMajorTickLength, 2.0f, kMajorDepth).get());
    map->m_labelGeode = MakeLabels(view, layout, ticks);
    for (osg::Geode* geode :
         {map->m_minorTickGeode.get(), map->m_majorTickGeode.get(), map->m_labelGeode.get()}) {
      if (geode == nullptr) continue;
      geode->setDataVariance(osg::Object::STATIC);
      map->m_root->addChild(geode);
    }
  }
  // 6.
  UpdatePosition();
  // The base comes after the children and ticks, as it sizes the extent frame from GetExtent and
  // hangs the root under the overlay.
  VhCInstrument::BuildViewNodes(view);
  // Must be set before UpdateView, which would otherwise call this method again without end.
  map->m_built = true;
  UpdateView(view);
}

void VhCInstrumentBar::UpdateView(osgViewer::View* view) {
  auto* map = ExactOrDynamicCast<VhCInstrumentBarMapObject>(GetMapObject(view));
  if (map == nullptr) return;
  if (!map->m_built) {
    BuildViewNodes(view);
    return;
  }
  if (!map->m_fillGeometry.valid() || !map->m_frameGeometry.valid()) return;
  const double value = GetValue();
  map->m_fillColour.Write(map->m_fillGeometry.get(), GetInstrumentColor());
  map->m_frameColour.Write(map->m_frameGeometry.get(), GetRangeColor(value));
  PlaceSubNumerics(view, false);
  const float f = GetNormalizedValue(value);
  const osg::Vec2f offset = map->m_barOffset;
  const bool horizontal = IsHorizontal();
  // The share goes in as its bit pattern, so the comparison is exact and a NaN with the same bits
  // counts as unchanged. The direction is included because it changes the matrix at the same
  // share.
  if (!map->m_valueInputs.Unchanged({std::bit_cast<std::uint32_t>(f), horizontal ? 1u : 0u})) {
    map->m_valueTransform->setMatrix(ValueMatrix(offset.x(), offset.y(), f, horizontal));
  }
  VhCInstrumentGroup::UpdateView(view);
}

// Shrinks the fill towards its left or lower edge. For a lying bar at 0.05 with length 0.4 and
// share 0.25, the edge 0.05 stays where it is and 0.45 moves to 0.15. A share of 0 collapses the
// fill onto the fixed edge.
osg::Matrixd VhCInstrumentBar::ValueMatrix(float offset_x, float offset_y, float share,
                                           bool horizontal) {
  // Row vectors: the product keeps the scale on the diagonal and moves the origin edge back
  // where it was, offset - offset * scale, on each axis.
  const double x = offset_x;
  const double y = offset_y;
  const double sx = horizontal ? static_cast<double>(share) : 1.0;
  const double sy = horizontal ? 1.0 : static_cast<double>(share);
  return osg::Matrixd(sx, 0.0, 0.0, 0.0,  //
                      0.0, sy, 0.0, 0.0,  //
                      0.0, 0.0, 1.0, 0.0,  //
                      -x * sx + x, -y * sy + y, 0.0, 1.0);
}

void VhCInstrumentBar::ShowInView(osgViewer::View* view) {
  // Makes sure the view has a bar map object first; the base build would otherwise create a plain
  // one, which UpdateView cannot use.
  EnsureMapObject<VhCInstrumentBarMapObject>(view);
  ShowDrawnKindInView(view);
}
