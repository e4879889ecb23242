/*
 * Draws a round gauge with needle, hub, ticks, labels and numeric children, keeping separate scene
 * graph nodes for each view. BuildViewNodes makes the nodes with the needle at the value 0;
 * UpdateView then turns the needle and recolours needle and hub, so a frame needs no new geometry.
 * UpdateView calls BuildViewNodes while a view is not built, and BuildViewNodes ends by calling
 * UpdateView, with m_built keeping the two from circling. The pivot and aspect used for turning
 * are those stored at build time. Vertical lengths carry the view's aspect as a factor, which
 * makes the dial round in pixels.
 */
#include "scenorama/instruments/instrument_gauge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <osgViewer/View>

#include "instrument_values.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/observer.h"

using namespace scenorama::instruments::values;

namespace {
// Z values of the parts. Needle and major ticks share 0.02, the minor ticks lie lowest at 0.01 and
// the hub highest at 0.1.
constexpr float kNeedleDepth = 0.02f;
constexpr float kHubDepth = 0.1f;
constexpr float kGaugeMajorDepth = 0.02f;
constexpr float kMinorDepth = 0.01f;
constexpr float kLabelDepth = 0.03f;
constexpr float kLabelDistance = 0.005f;

float Radians(float degrees) { return osg::DegreesToRadians(degrees); }

}  // namespace

// Takes the nodes out of the graph first and drops the references after that, because the removal
// needs both parent and child pointers. DetachScaleNodes also works through m_root.
void VhCInstrumentGaugeMapObject::DetachGaugeNodes() {
  if (m_needleTransform.valid() && m_needleGeode.valid()) {
    m_needleTransform->removeChild(m_needleGeode.get());
  }
  if (m_root.valid()) {
    if (m_hubGeode.valid()) m_root->removeChild(m_hubGeode.get());
    if (m_needleTransform.valid()) m_root->removeChild(m_needleTransform.get());
  }
  DetachScaleNodes();
  m_needleTransform = nullptr;
  m_needleGeode = nullptr;
  m_hubGeode = nullptr;
  m_needleGeometry = nullptr;
  m_hubGeometry = nullptr;
  // These remember what was last written to the nodes. Left uncleared, a rebuilt needle with the
  // same angle would count as unchanged and stay at the value 0, without its turn.
  m_needleInputs.Clear();
  m_needleColour.Clear();
  m_hubColour.Clear();
}

// The gauge's nodes go before the base class releases its own, since their removal goes through
// m_root.
void VhCInstrumentGaugeMapObject::ReleaseNodes() {
  DetachGaugeNodes();
  VhCInstrumentMapObject::ReleaseNodes();
}

VhCInstrumentGauge::VhCInstrumentGauge(VhCScenoramaDocument* document,
                                       VhCKinetraAbstractNavigatorObject* parent,
                                       const std::string& name, bool show_in_navigator,
                                       bool persistent)
    : VhCInstrumentScaled(document, parent, name, show_in_navigator, persistent) {
  // Sets the kind and, where the kind's row asks for it, the default size and the numeric child.
  // It runs in the body, when the group part with its child list already exists.
  TakeKindRow(VhEInstrumentKind_Gauge, document, name, persistent);
}

// Detaching happens here while the child list is still filled; the group's destructor, which runs
// later, empties it.
VhCInstrumentGauge::~VhCInstrumentGauge() { DetachAllViews(); }

// Width and height are kept equal. The stored size is therefore a square, and the view's aspect
// enters only when the gauge is measured or drawn.
void VhCInstrumentGauge::SetWidth(float width) {
  VhCInstrument::SetWidth(width);
  VhCInstrument::SetHeight(width);
}

// Same rule as SetWidth, for the store path.
void VhCInstrumentGauge::StoreWidth(float width) {
  VhCInstrument::StoreWidth(width);
  VhCInstrument::StoreHeight(width);
}

// Returns width over height in pixels, and 1 for a null view or an empty extent, so the result is
// above 0 and NeedleMatrix can divide by it. On 1600 x 1000 pixels it is 1.6: a dial 0.1 of the
// view wide is made 0.16 high, which is 160 pixels both ways.
float VhCInstrumentGauge::GetViewAspect(const osgViewer::View* view) {
  if (view == nullptr) return 1.0f;
  // The view's pixels: a pane's viewport, or, for the full-screen view (whose master camera has
  // no viewport: its slaves draw it, one per screen), the screens' (each slave shows the overlay
  // across its screen). Without them a round instrument took the screen's aspect (an LED of 157 x
  // 98 pixels on a screen of 1600 x 1000).
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  GetViewPixelExtent(view, x, y, width, height);
  if (width <= 0 || height <= 0) return 1.0f;
  return static_cast<float>(width) / static_cast<float>(height);
}

VhTScaleTicks VhCInstrumentGauge::GetTicks() const { return GetScaleTicks(1); }

// Without a scale step there are no labels to make room for. The negated comparison also catches a
// step that is not a number.
osg::Vec2f VhCInstrumentGauge::LabelSize(osgViewer::View* view) const {
  if (!(GetScaleDelta() > 0.0f)) return {0.0f, 0.0f};
  return MeasureMaxScaleLabel(view, kLabelFontSize);
}

osg::Vec2f VhCInstrumentGauge::GetExtent(osgViewer::View* view) {
  const float w = GetSize().x();
  const float wa = GetViewAspect(view) * w;
  if (!(GetScaleDelta() > 0.0f)) return {w, wa};
  const osg::Vec2f label = LabelSize(view);
  const float margin = kMajorTickLength - kMinorTickLength;
  return {w + 2 * (margin + label.x()),
          wa + std::max(margin + label.y() - 0.1f * wa, 0.0f) + 0.005f};
}

// Offset of the dial square inside the extent. It must equal the one-sided width margin of
// GetExtent, or the numeric children move off the dial's middle.
osg::Vec2f VhCInstrumentGauge::GetDialOrigin(osgViewer::View* view) {
  if (!(GetScaleDelta() > 0.0f)) return {0.0f, 0.0f};
  return {kMajorTickLength - kMinorTickLength + LabelSize(view).x(), 0.0f};
}

// The pivot is a fraction of the whole extent, label room included, and not of the dial square
// alone.
osg::Vec2f VhCInstrumentGauge::GetPivot(osgViewer::View* view) {
  const osg::Vec2f extent = GetExtent(view);
  return {kCentreX * extent.x(), kCentreY * extent.y()};
}

// Gives two end points per tick, as CreateLineSegments takes them in pairs. The start lies on the
// ellipse of the two radii, widened by gap; the length has its own x and y parts so that the
// caller can apply the aspect. BuildViewNodes repeats this formula to place the labels, so both
// must change together.
osg::ref_ptr<osg::Geometry> VhCInstrumentGauge::MakeTicks(const osg::Vec2f& pivot,
                                                          const VhTScaleTickSet& set,
                                                          float radius_x, float radius_y, float gap,
                                                          float length_x, float length_y,
                                                          float line_width, float z) const {
  std::vector<osg::Vec3f> ends;
  for (std::int32_t i = 0; i < set.count; ++i) {
    const float alpha = Radians(AngleOf(set.At(i)));
    const osg::Vec3f from(pivot.x() + (radius_x + gap) * std::cos(alpha),
                          pivot.y() + (radius_y + gap) * std::sin(alpha), z);
    ends.push_back(from);
    ends.push_back(from + osg::Vec3f(length_x * std::cos(alpha), length_y * std::sin(alpha), 0));
  }
  return CreateLineSegments(ends, GetInstrumentColor(), line_width);
}

// While building, settings are copied to the children and hidden ones are placed too. In a normal
// frame only visible children are placed, and without one the method returns before it measures
// anything.
void VhCInstrumentGauge::PlaceSubNumerics(osgViewer::View* view, bool building) {
  const std::vector<VhCInstrument*>& children = GetChildInstruments();
  if (building) {
    for (VhCInstrument* child : children) child->CopySettings(this);
  }
  // Hidden children are placed in the first frame they are shown again.
  if (!building && !IsAnyChildVisible()) return;
  const float w = GetSize().x();
  const float a = GetViewAspect(view);
  const osg::Vec2f origin = ChildOrigin() + GetDialOrigin(view);
  // Centred below the pivot.
  PlaceNumericChildren(view, building, [&](VhCInstrumentNumeric& numeric) {
    // Subtracting half the child's extent turns the wanted centre into a corner position. For w =
    // 0.2, a = 1.6 and a numeric of 0.06 x 0.04 the corner is (0.07, 0.044) from the origin, so
    // its centre is at (0.1, 0.064).
    const osg::Vec2f c = numeric.GetExtent(view);
    return origin + osg::Vec2f(0.5f * w - c.x() / 2, 0.2f * a * w - c.y() / 2);
  });
}

void VhCInstrumentGauge::BuildViewNodes(osgViewer::View* view) {
  // 1.
  auto* map = EnsureMapObject<VhCInstrumentGaugeMapObject>(view);
  map->m_overlay = GetNode();
  // Clears an earlier build, so that building again does not add a second needle or scale to
  // m_root.
  map->DetachGaugeNodes();
  // 2.
  const float w = GetSize().x();
  const float a = GetViewAspect(view);
  const float radius_x = kRadiusFactor * w;
  const float radius_y = kRadiusFactor * a * w;
  // 3.
  VhCInstrumentGroup::BuildViewNodes(view);
  PlaceSubNumerics(view, true);
  // 4.
  const float gap = kRadiusFactor / 15.0f * w;
  const osg::Vec2f c = GetPivot(view);
  // Kept for UpdateView, which must turn the needle about the very point it was drawn from.
  map->m_pivot = c;
  map->m_aspect = a;
  // 5. The needle, pointing at the value 0.
  const float alpha0 = Radians(AngleOf(GetNormalizedValue(0.0)));
  const osg::Vec4f colour0 = GetRangeColor(0.0);
  map->m_needleGeometry =
      CreateLineSegments({osg::Vec3f(c.x(), c.y(), kNeedleDepth),
                          osg::Vec3f(c.x() + radius_x * std::cos(alpha0),
                                     c.y() + radius_y * std::sin(alpha0), kNeedleDepth)},
                         colour0, 2.0f);
  map->m_needleTransform = new osg::MatrixTransform;
  map->m_needleGeode = new osg::Geode;
  map->m_needleGeode->addDrawable(map->m_needleGeometry.get());
  map->m_needleTransform->addChild(map->m_needleGeode.get());
  map->m_root->addChild(map->m_needleTransform.get());
  // 6. The hub.
  map->m_hubGeometry = CreateFilledDisc(c.x(), c.y(), 0.1f * radius_x, a, colour0, kHubDepth);
  map->m_hubGeode = new osg::Geode;
  map->m_hubGeode->addDrawable(map->m_hubGeometry.get());
  map->m_root->addChild(map->m_hubGeode.get());
  // 7. Ticks and labels.
  const double span = static_cast<double>(GetScaleRange().y()) - GetScaleRange().x();
  // An empty or reversed range has no ticks or labels; the needle and hub above are built
  // regardless.
  if (span > 0.0) {
    const VhTScaleTicks ticks = GetTicks();
    map->m_minorTickGeode = new osg::Geode;
    map->m_minorTickGeode->addDrawable(MakeTicks(c, ticks.minor, radius_x, radius_y, gap,
                                                 kMinorTickLength, a * kMinorTickLength, 1.0f,
                                                 kMinorDepth)
                                           .get());
    map->m_root->addChild(map->m_minorTickGeode.get());
    if (ticks.major_step > 0.001f) {
      map->m_majorTickGeode = new osg::Geode;
      map->m_majorTickGeode->addDrawable(MakeTicks(c, ticks.major, radius_x, radius_y, gap,
                                                   kMajorTickLength, a * kMajorTickLength, 3.0f,
                                                   kGaugeMajorDepth)
                                             .get());
      map->m_root->addChild(map->m_majorTickGeode.get());
      map->m_labelGeode = new osg::Geode;
      for (std::int32_t i = 0; i < ticks.major.count; ++i) {
        const float t = ticks.major.At(i);
        const float alpha = Radians(AngleOf(t));
        const float cs = std::cos(alpha);
        const float sn = std::sin(alpha);
        const float start_x = c.x() + (radius_x + gap) * cs;
        const float end_x = start_x + kMajorTickLength * cs;
        const float end_y = c.y() + (radius_y + gap) * sn + a * kMajorTickLength * sn;
        // Turns the tick's fraction back into a scale value: on a scale of 0 to 200, t = 0.25
        // gives 50.
        const double value =
            static_cast<double>(GetScaleRange().x()) + static_cast<double>(t) * span;
        osg::ref_ptr<osgText::Text> label = CreateInstrumentText(
            end_x + kLabelDistance * cs, end_y + a * kLabelDistance * sn, kLabelFontSize,
            GetScaleLabel(value), GetInstrumentColor(), view, kLabelDepth);
        // Labels left of the pivot end at their tick and labels right of it start there, so the
        // text grows away from the dial. The 0.001 tolerance is needed because the cosine of a
        // vertical tick is rarely exactly 0 in float.
        if (start_x < c.x() - 0.001f) {
          label->setAlignment(osgText::Text::RIGHT_BASE_LINE);
        } else if (start_x > c.x() + 0.001f) {
          label->setAlignment(osgText::Text::LEFT_BASE_LINE);
        } else {
          label->setAlignment(osgText::Text::CENTER_BASE_LINE);
        }
        map->m_labelGeode->addDrawable(label.get());
      }
      map->m_root->addChild(map->m_labelGeode.get());
    }
  }
  // 8.
  UpdatePosition();
  // Calls the instrument's version and not the group's, which already built the children in step
  // 3.
  VhCInstrument::BuildViewNodes(view);
  // Must be set before UpdateView, which would otherwise start the build again without end.
  map->m_built = true;
  UpdateView(view);
}

// A view without a map object is left alone, and one not yet built is built, which includes an
// update.
void VhCInstrumentGauge::UpdateView(osgViewer::View* view) {
  auto* map = ExactOrDynamicCast<VhCInstrumentGaugeMapObject>(GetMapObject(view));
  if (map == nullptr) return;
  if (!map->m_built) {
    BuildViewNodes(view);
    return;
  }
  if (!map->m_needleTransform.valid()) return;
  PlaceSubNumerics(view, false);
  const double value = GetValue();
  // Turn in degrees relative to the needle as built. On a scale of 0 to 200 the value 50 gives (0
  // - 0.25) * kSweep, a quarter of the sweep in the negative direction.
  const float theta = (GetNormalizedValue(0.0) - GetNormalizedValue(value)) * kSweep;
  const osg::Vec4f& colour = GetRangeColor(value);
  map->m_needleColour.Write(map->m_needleGeometry.get(), colour);
  map->m_hubColour.Write(map->m_hubGeometry.get(), colour);
  // Comparing the bits makes the test exact: the matrix is written only when the angle differs
  // from the last one in this view.
  const std::uint32_t theta_bits = std::bit_cast<std::uint32_t>(theta);
  if (!map->m_needleInputs.Unchanged({theta_bits, 0u})) {
    // The angle is the same in every view: its sine and cosine are worked out once per angle.
    if (!m_needleTurnKnown || m_needleTurnTheta != theta_bits) {
      const double radians = static_cast<double>(Radians(theta));
      m_needleTurnSine = std::sin(radians);
      m_needleTurnCosine = std::cos(radians);
      m_needleTurnTheta = theta_bits;
      m_needleTurnKnown = true;
    }
    // Sine and cosine are shared by the views, but pivot and aspect belong to one view, so the
    // matrix is still made per view.
    map->m_needleTransform->setMatrix(NeedleMatrix(map->m_pivot.x(), map->m_pivot.y(),
                                                   map->m_aspect, m_needleTurnSine,
                                                   m_needleTurnCosine));
  }
  VhCInstrumentGroup::UpdateView(view);
}

osg::Matrixd VhCInstrumentGauge::NeedleMatrix(float cx, float cy, float aspect, double radians) {
  return NeedleMatrix(cx, cy, aspect, std::sin(radians), std::cos(radians));
}

// For a = 1.6 and a quarter turn, a tip at (0.1, 0) from the pivot goes to (0, 0.16), the same
// length in pixels. A plain rotation would give (0, 0.1) and shorten the needle as it turns. The
// aspect must not be 0.
osg::Matrixd VhCInstrumentGauge::NeedleMatrix(float cx, float cy, float aspect, double sine,
                                              double cosine) {
  // Row vectors. The linear part is scale(1, 1 / a) * rotate(angle about z) * scale(1, a):
  // rows (cos, a sin) and (-sin / a, cos); the translation takes the pivot back to itself:
  // c - c * linear part.
  const double a = aspect;
  const double x = cx;
  const double y = cy;
  const double m00 = cosine;
  const double m01 = a * sine;
  const double m10 = -sine / a;
  const double m11 = cosine;
  return osg::Matrixd(m00, m01, 0.0, 0.0,  //
                      m10, m11, 0.0, 0.0,  //
                      0.0, 0.0, 1.0, 0.0,  //
                      x - (x * m00 + y * m10), y - (x * m01 + y * m11), 0.0, 1.0);
}

// The map object has to exist first, because ShowDrawnKindInView uses it without a null check.
void VhCInstrumentGauge::ShowInView(osgViewer::View* view) {
  EnsureMapObject<VhCInstrumentGaugeMapObject>(view);
  ShowDrawnKindInView(view);
}
