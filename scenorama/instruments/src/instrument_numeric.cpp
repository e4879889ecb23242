/*
 * Shows a signal as one line of text: the name, the value right-aligned at a fixed edge, and the
 * unit in brackets, if wanted on a filled background. BuildViewNodes lays the texts out for one
 * view and leaves them hidden; UpdateView then changes only the value's text and colour, so a new
 * name, unit, font size or format needs a rebuild. A parent instrument places its numerics through
 * PlaceRelativeTo, which relies on the size GetExtent measures from the built texts.
 * UpdatePosition applies the place kept for each view in m_viewPositions.
 */
#include "scenorama/instruments/instrument_numeric.h"

#include <cmath>
#include <osgViewer/View>

#include "kt/com/variant.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/scene/observer.h"

namespace {
constexpr float kTextDepth = 0.5f;
constexpr float kBackgroundDepth = 0.2f;
// Space left between a numeric and the parent it stands beside, above or below.
constexpr float kGap = 0.005f;

// The box a geode's texts cover. A text without characters has no size (its own bounding box
// lies far off its position), and neither has a box that is not finite.
osg::BoundingBox TextsBox(const osg::Geode* geode) {
  // Starts out invalid and stays so when no text could be measured; callers must check valid()
  // before they use the bounds.
  osg::BoundingBox box;
  if (geode == nullptr) return box;
  for (unsigned int i = 0; i < geode->getNumDrawables(); ++i) {
    const auto* text = dynamic_cast<const osgText::Text*>(geode->getDrawable(i));
    if (text == nullptr || text->getText().empty()) continue;
    const osg::BoundingBox& own = text->getBoundingBox();
    // valid() only compares minimum with maximum, so infinite bounds would pass it and need their
    // own test.
    if (!own.valid() || !std::isfinite(own.xMin()) || !std::isfinite(own.xMax()) ||
        !std::isfinite(own.yMin()) || !std::isfinite(own.yMax())) {
      continue;
    }
    box.expandBy(own);
  }
  return box;
}

// A geode with the text, or an empty geode when the text has no characters.
osg::ref_ptr<osg::Geode> TextGeode(osgText::Text* text) {
  // Returned even for an empty text, because GetExtent takes a missing name geode to mean that
  // nothing has been built.
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  if (text != nullptr && !text->getText().empty()) geode->addDrawable(text);
  return geode;
}
}  // namespace

void VhCInstrumentNumericMapObject::ReleaseNodes() {
  m_unitGeode = nullptr;
  m_nameGeode = nullptr;
  m_valueText = nullptr;
  m_valueGeode = nullptr;
  m_backgroundGeode = nullptr;
  VhCInstrumentMapObject::ReleaseNodes();
}

VhCInstrumentNumeric::VhCInstrumentNumeric(VhCScenoramaDocument* document,
                                           VhCKinetraAbstractNavigatorObject* parent,
                                           const std::string& name, bool show_in_navigator,
                                           bool persistent)
    : VhCInstrument(document, parent, name, show_in_navigator, persistent) {
  SetKind(VhEInstrumentKind_Numeric);
  // Centred below the parent, see PlaceRelativeTo.
  m_alignment = 7;
  if (VhCInstrument* group = GetParentInstrument()) {
    const auto* row = scenorama::instruments::FindInstrumentKind(group->GetKind());
    // Under a parent whose row lacks the flag, such as another numeric, the group kind and the
    // centred mode keep their defaults.
    if (row != nullptr && row->sub_numeric) {
      m_groupKind = row->kind;
      m_centred = row->centred_sub_numeric;
    }
  }
  if (ModelObject() != nullptr) {
    // The class's own kind: stored without an event (nothing is to be replaced).
    ScopedModelWrite writing(*this);
    StoreAttribute("instrument_type", kt::com::Variant::Int(VhEInstrumentKind_Numeric));
  }
}

VhCInstrumentNumeric::~VhCInstrumentNumeric() {
  DetachAllViews();
  m_viewPositions.clear();
}

// Numbers outside 0 to 8 are stored as well and end in the default case of PlaceRelativeTo. The
// numeric does not move here; the new place shows when it is next computed and applied.
void VhCInstrumentNumeric::SetAlignment(std::int32_t alignment) {
  if (alignment == m_alignment) return;
  m_alignment = alignment;
  SetModified();
}

// Only records the place; the node moves when UpdatePosition runs.
void VhCInstrumentNumeric::SetViewPosition(osgViewer::View* view, float x, float y) {
  m_viewPositions[view].set(x, y);
}

// ---- Texts and colours ---------------------------------------------------------------------------

std::string VhCInstrumentNumeric::GetWidthTemplate() const {
  const std::int32_t predecimal = ClampFormatCount(GetFormat().x());
  const std::int32_t decimals = ClampFormatCount(GetFormat().y());
  // One digit more than the format asks for, as spare room: 3 digits before the point and 2 after
  // it give "5555.55".
  std::string text(static_cast<std::size_t>(predecimal) + 1, '5');
  if (decimals > 0) text += "." + std::string(static_cast<std::size_t>(decimals), '5');
  return text;
}

// These characters reach below the base line, so the background is lowered by 23 percent of the
// text height: for a height of 0.1 by 0.023. Without any of them it is not lowered.
float VhCInstrumentNumeric::BackgroundDescent(const std::string& name_and_unit,
                                              float extent_height) {
  return name_and_unit.find_first_of("qpgjyQ") != std::string::npos ? 0.23f * extent_height
                                                                    : 0.0f;
}

osg::Vec4f VhCInstrumentNumeric::GetLabelColor() const {
  // Alignment 4 puts the text on top of the parent, and without a background the parent's own
  // colour lies directly behind it.
  const bool centred = m_alignment == 4 && !IsBackgroundEnabled();
  if (centred && m_centred == scenorama::instruments::CentredSubNumeric::kContrast) {
    return ContrastColor(GetInstrumentColor());
  }
  return GetInstrumentColor();
}

osg::Vec4f VhCInstrumentNumeric::GetValueColor() const {
  // Same condition as in GetLabelColor, but here both centred modes replace the range colour that
  // the value otherwise has.
  const bool centred = m_alignment == 4 && !IsBackgroundEnabled();
  if (centred && m_centred == scenorama::instruments::CentredSubNumeric::kContrast) {
    return ContrastColor(GetInstrumentColor());
  }
  if (centred && m_centred == scenorama::instruments::CentredSubNumeric::kInstrumentColour) {
    return GetInstrumentColor();
  }
  return GetRangeColor(GetValue());
}

// ---- Views ---------------------------------------------------------------------------------------

void VhCInstrumentNumeric::ShowInView(osgViewer::View* view) {
  VhC3DObserver* observer = GetObserver();
  VhCInstrumentMapObject* map = GetMapObject(view);
  // The null test must stand first, as the last condition calls the view.
  if (view == nullptr || observer == nullptr || !observer->IsShownByCamera(view->getCamera())) {
    if (map != nullptr && map->m_root.valid()) map->m_root->setNodeMask(0);
    return;
  }
  if (map == nullptr || !map->m_built) {
    BuildViewNodes(view);
    // Fetched again, because the build may just have created the map object.
    map = GetMapObject(view);
  }
  if (!IsInView(view)) return;
  VhCInstrument::ShowInView(view);
  if (map != nullptr) map->ShowRoot(view);
}

osg::Vec2f VhCInstrumentNumeric::GetExtent(osgViewer::View* view) {
  auto* map = ExactOrDynamicCast<VhCInstrumentNumericMapObject>(GetMapObject(view));
  if (map == nullptr || !map->m_nameGeode.valid() || !map->m_valueGeode.valid()) return {0, 0};
  // Without a value text (a font size that is not positive) there is nothing to measure.
  osg::BoundingBox box = TextsBox(map->m_valueGeode.get());
  if (!box.valid()) return {0, 0};
  // An empty name has no size; it stands at the origin, where the texts begin.
  const osg::BoundingBox name = TextsBox(map->m_nameGeode.get());
  if (name.valid()) {
    box.expandBy(name);
  } else {
    // Taking the depth from the value's box keeps the added point from stretching the box along z.
    box.expandBy(osg::Vec3f(0.0f, 0.0f, box.zMin()));
  }
  // A unit without a measurable text gives an invalid box, which expandBy ignores.
  if (map->m_unitGeode.valid()) box.expandBy(TextsBox(map->m_unitGeode.get()));
  return {box.xMax() - box.xMin(), box.yMax() - box.yMin()};
}

// Returns the text's lower left corner relative to that of the parent's extent, with the parent
// taken as centred in it. Alignments run row by row from 0 at the top left to 8 at the bottom
// right. For an extent of 0.4 by 0.3, a parent of 0.1 by 0.1 and a text of 0.1 by 0.04, left is
// 0.045, centre_x 0.15 and right 0.255; alignment 7 gives y = 0.15 - 0.05 - 0.04 - 0.005 = 0.055.
osg::Vec2f VhCInstrumentNumeric::PlaceRelativeTo(osgViewer::View* view,
                                                 const osg::Vec2f& parent_position,
                                                 const osg::Vec2f& parent_extent,
                                                 const osg::Vec2f& parent_size) {
  const osg::Vec2f own = GetExtent(view);
  const float ew = parent_extent.x();
  const float eh = parent_extent.y();
  const float w = parent_size.x();
  const float h = parent_size.y();
  const float cw = own.x();
  const float ch = own.y();
  const float left = ew / 2 - w / 2 - cw - kGap;
  const float centre_x = ew / 2 - cw / 2;
  const float right = ew / 2 + w / 2 + kGap;
  osg::Vec2f p;
  switch (m_alignment) {
    // In the corner places the gap applies only sideways: here and in case 2 the top edges are
    // level, in cases 6 and 8 the bottom edges.
    case 0: p.set(left, eh / 2 + h / 2 - ch); break;
    case 1: p.set(centre_x, eh / 2 + h / 2 + kGap); break;
    case 2: p.set(right, eh / 2 + h / 2 - ch); break;
    case 3: p.set(left, eh / 2 - ch / 2); break;
    case 4: p.set(centre_x, eh / 2 - ch / 2); break;
    case 5: p.set(right, eh / 2 - ch / 2); break;
    case 6: p.set(left, eh / 2 - h / 2); break;
    case 7: p.set(centre_x, eh / 2 - h / 2 - ch - kGap); break;
    case 8: p.set(right, eh / 2 - h / 2); break;
    // For any other number the text's corner, not its middle, stands at the parent's centre.
    default: p.set(ew / 2, eh / 2); break;
  }
  (void)parent_position;
  return p;
}

void VhCInstrumentNumeric::BuildViewNodes(osgViewer::View* view) {
  // 1. The map object; the old texts go.
  auto* map = EnsureMapObject<VhCInstrumentNumericMapObject>(view);
  // Without this a rebuild would leave the earlier texts under the root beside the new ones.
  for (osg::ref_ptr<osg::Geode>* geode :
       {&map->m_valueGeode, &map->m_nameGeode, &map->m_unitGeode, &map->m_backgroundGeode}) {
    if (geode->valid()) map->m_root->removeChild(geode->get());
    *geode = nullptr;
  }
  map->m_valueText = nullptr;
  map->m_shownValue.clear();
  // 2.
  m_centeredWithoutBackground = m_alignment == 4 && !IsBackgroundEnabled();
  const osg::Vec4f label = GetLabelColor();
  const osg::Vec4f value = GetValueColor();
  // A font size that is not positive draws no texts (they would be mirrored or without size).
  const bool sized = GetFontSize() > 0;
  const float size = sized ? static_cast<float>(GetFontSize()) : 0.0f;
  // Without a usable font size each text is passed on as empty, so the text objects still exist
  // but draw nothing.
  const auto sized_text = [sized](const std::string& text) { return sized ? text : std::string(); };
  // 3. The name (an empty name is no text and takes no room).
  osg::ref_ptr<osgText::Text> name_text =
      CreateInstrumentText(0.0f, 0.0f, size, sized_text(GetSignalName()), label, view, kTextDepth);
  map->m_nameGeode = TextGeode(name_text.get());
  const osg::BoundingBox name_box = TextsBox(map->m_nameGeode.get());
  const float name_width = name_box.valid() ? name_box.xMax() - name_box.xMin() : 0.0f;
  // 4. The value's right edge.
  float template_width = 0.0f;
  float template_height = 0.0f;
  // The template is measured instead of the current value, so the value's right edge and the unit
  // stay in place while the digits change.
  if (sized) MeasureTextGlyphs(GetWidthTemplate(), template_width, template_height, view, size);
  // A name 0.1 wide and a template 0.15 wide put the edge at 0.25; the value ends there and the
  // unit begins there.
  const float x = name_width + template_width;
  // 5. The value.
  map->m_shownValue = GetValueText();
  // The shown text and colour are remembered so that UpdateView touches the text object only when
  // one of them differs.
  map->m_shownColour = value;
  map->m_valueText =
      CreateInstrumentText(x, 0.0f, size, sized_text(map->m_shownValue), value, view, kTextDepth);
  map->m_valueText->setAlignment(osgText::Text::RIGHT_BOTTOM_BASE_LINE);
  map->m_valueGeode = new osg::Geode;
  // Left empty without a font size; UpdateView recognises that state by the missing drawable, and
  // GetExtent then returns 0 by 0.
  if (sized) map->m_valueGeode->addDrawable(map->m_valueText.get());
  // 6. The unit.
  if (sized && !GetUnit().empty()) {
    map->m_unitGeode = new osg::Geode;
    map->m_unitGeode->addDrawable(
        CreateInstrumentText(x, 0.0f, size, "[" + GetUnit() + "]", label, view, kTextDepth).get());
  }
  // 7. The background (none round texts without size).
  const osg::Vec2f extent = GetExtent(view);
  if (IsBackgroundEnabled() && extent.x() > 0.0f && extent.y() > 0.0f) {
    const float descent = BackgroundDescent(GetSignalName() + GetUnit(), extent.y());
    map->m_backgroundGeode = new osg::Geode;
    // The rectangle keeps the height of the texts and is shifted down as a whole by the descent.
    map->m_backgroundGeode->addDrawable(CreateFilledRectangle(
        0.0f, -descent, extent.x(), extent.y() - descent, GetBackgroundColor(), kBackgroundDepth)
                                            .get());
  }
  // 8.
  for (osg::Geode* geode : {map->m_backgroundGeode.get(), map->m_nameGeode.get(),
                            map->m_valueGeode.get(), map->m_unitGeode.get()}) {
    // The unit and the background may be absent and are then null.
    if (geode != nullptr) map->m_root->addChild(geode);
  }
  map->m_built = true;
  VhCInstrument::BuildViewNodes(view);
  map->m_root->setNodeMask(0);
  // The texts are laid out from the origin; their place in the view comes from the translation of
  // the root.
  UpdatePosition();
}

void VhCInstrumentNumeric::UpdateView(osgViewer::View* view) {
  auto* map = ExactOrDynamicCast<VhCInstrumentNumericMapObject>(GetMapObject(view));
  if (map == nullptr || !map->m_valueText.valid()) return;
  // Texts without size stay empty.
  if (map->m_valueGeode.valid() && map->m_valueGeode->getNumDrawables() == 0) return;
  std::string text = GetValueText();
  const osg::Vec4f colour = GetValueColor();
  // The right-aligned value grows to the left; the positions stay.
  if (text != map->m_shownValue) {
    map->m_valueText->setText(text, osgText::String::ENCODING_UTF8);
    // Moved only after setText has read the string.
    map->m_shownValue = std::move(text);
  }
  if (colour != map->m_shownColour) {
    map->m_valueText->setColor(colour);
    map->m_shownColour = colour;
  }
}

// A numeric inside a group has its own place in each view, as the parent's drawn size can depend
// on the view's aspect. A standalone one uses the common positioning of the base class.
void VhCInstrumentNumeric::UpdatePosition() {
  if (!IsSubNumeric()) {
    VhCInstrument::UpdatePosition();
    return;
  }
  for (auto& [view, map] : Views()) {
    if (!map) continue;
    const auto found = m_viewPositions.find(view);
    // A view without a recorded place puts the text at the origin.
    const osg::Vec2f p = found != m_viewPositions.end() ? found->second : osg::Vec2f(0, 0);
    TranslateRoot(*map, p.x(), p.y());
  }
}
