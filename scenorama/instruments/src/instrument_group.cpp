/*
 * Lets one instrument carry child instruments, and adds a scale with range, ticks and labels for
 * the kinds that need one. The group hands its settings, value and view calls on to its children,
 * so they follow the parent without being addressed separately. Settings arrive through
 * SetProperty, LoadIni or CopySettings; the load path also writes them to the model's attributes.
 * The scale turns values into fractions from 0 to 1 and caches tick and label measurements, which
 * drawing asks for often. ShowDrawnKindInView joins these parts: it builds a view when needed,
 * then shows or hides it.
 */
#include "scenorama/instruments/instrument_group.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <osgViewer/View>

#include "instrument_values.h"
#include "kt/base/text.h"
#include "scenorama/instruments/instrument_kinds.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/observer.h"

using namespace scenorama::instruments::values;

namespace {
// Removes spaces at both ends and leaves tabs alone; a text of only spaces becomes empty.
std::string StripGroupBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}
}  // namespace

// ---- Group
// ---------------------------------------------------------------------------------------

VhCInstrumentGroup::VhCInstrumentGroup(VhCScenoramaDocument* document,
                                       VhCKinetraAbstractNavigatorObject* parent,
                                       const std::string& name, bool show_in_navigator,
                                       bool persistent)
    : VhCInstrument(document, parent, name, show_in_navigator, persistent) {}

// Sets up an instrument from the table row of its kind. A kind without a row still gets its kind
// number and model attributes, but no default size and no child.
void VhCInstrumentGroup::TakeKindRow(std::int32_t kind, VhCScenoramaDocument* document,
                                     const std::string& name, bool persistent) {
  const scenorama::instruments::InstrumentKindDescriptor* row =
      scenorama::instruments::FindInstrumentKind(kind);
  SetKind(kind);
  if (row != nullptr && row->default_size)
    StoreSize(row->default_size->x(), row->default_size->y());
  if (row != nullptr && row->sub_numeric) {
    // The child takes this group as parent, shares its name and is not listed in the navigator. It
    // is added even when the row wants it hidden, so that it can be shown later through
    // subnumeric_enable.
    if (VhCInstrument* numeric = VhCInstruments::CreateByKind(VhEInstrumentKind_Numeric, document,
                                                              this, name, false, persistent)) {
      AddChildInstrument(numeric);
      numeric->StoreVisible(row->sub_numeric_shown);
    }
  }
  if (ModelObject() != nullptr) {
    // Written last, so that the size attribute holds the default size stored above.
    ScopedModelWrite writing(*this);
    StoreAttribute("instrument_type", kt::com::Variant::Int(kind));
    StoreAttribute("size", PlainTwoFloats(GetSize()));
  }
}

// The children are in the navigator child list, which the navigator object part releases.
VhCInstrumentGroup::~VhCInstrumentGroup() { m_childInstruments.clear(); }

// The child draws under the same node as the group. The list only refers to the child and does not
// own it; null is ignored, and adding a child twice would make it receive each call twice.
void VhCInstrumentGroup::AddChildInstrument(VhCInstrument* child) {
  if (child == nullptr) return;
  child->SetNode(GetNode());
  m_childInstruments.push_back(child);
}

// Shows visible children only. The group's own drawing is left to the caller.
void VhCInstrumentGroup::ShowInView(osgViewer::View* view) {
  for (VhCInstrument* child : m_childInstruments) {
    if (child->IsVisible()) child->ShowInView(view);
  }
}

// Hidden children are built too, so showing one later needs no build. Settings and node are handed
// over before the child builds, because the build draws from them. The group's own nodes are not
// made here; a derived kind does that itself.
void VhCInstrumentGroup::BuildViewNodes(osgViewer::View* view) {
  for (VhCInstrument* child : m_childInstruments) {
    child->CopySettings(this);
    child->SetNode(GetNode());
    child->BuildViewNodes(view);
  }
}

void VhCInstrumentGroup::UpdateView(osgViewer::View* view) {
  for (VhCInstrument* child : m_childInstruments) {
    // The value goes to hidden children as well, so it is current when they are shown again.
    child->SetValue(GetValueVariant());
    // A hidden child is not drawn: its text follows in the first frame it is shown again.
    if (child->IsVisible()) child->UpdateView(view);
  }
}

// Like the methods that follow, this one runs the instrument's own version first and then repeats
// the call on the children, hidden ones included. A setting left out of this pattern would let
// child and parent drift apart.
void VhCInstrumentGroup::DetachViewNodes(osgViewer::View* view) {
  VhCInstrument::DetachViewNodes(view);
  for (VhCInstrument* child : m_childInstruments) child->DetachViewNodes(view);
}

void VhCInstrumentGroup::InvalidateViews() {
  VhCInstrument::InvalidateViews();
  for (VhCInstrument* child : m_childInstruments) child->InvalidateViews();
}

void VhCInstrumentGroup::SetHighlighted(bool highlighted) {
  VhCInstrument::SetHighlighted(highlighted);
  for (VhCInstrument* child : m_childInstruments) child->SetHighlighted(highlighted);
}

void VhCInstrumentGroup::SetPlaced(bool placed) {
  VhCInstrument::SetPlaced(placed);
  for (VhCInstrument* child : m_childInstruments) child->SetPlaced(placed);
}

void VhCInstrumentGroup::Unplace(osgViewer::View* view) {
  VhCInstrument::Unplace(view);
  for (VhCInstrument* child : m_childInstruments) child->Unplace(view);
}

// Numeric children are left out because PlaceNumericChildren gives them a place of their own;
// passing the group's position on would put them at its corner until the next placing.
void VhCInstrumentGroup::SetPosition(float x, float y) {
  VhCInstrument::SetPosition(x, y);
  for (VhCInstrument* child : m_childInstruments) {
    if (child->GetKind() != VhEInstrumentKind_Numeric) child->SetPosition(x, y);
  }
}

// The children show the same signal as the group, so the source settings (signal, unit, stream
// index, observer and body) are passed on together with the look.
void VhCInstrumentGroup::StoreSignalName(const std::string& name) {
  VhCInstrument::StoreSignalName(name);
  for (VhCInstrument* child : m_childInstruments) child->StoreSignalName(name);
}

void VhCInstrumentGroup::StoreUnit(const std::string& unit) {
  VhCInstrument::StoreUnit(unit);
  for (VhCInstrument* child : m_childInstruments) child->StoreUnit(unit);
}

void VhCInstrumentGroup::StoreLegacyStreamIndex(std::int32_t index) {
  SetLegacyStreamIndex(index);
  for (VhCInstrument* child : m_childInstruments) child->SetLegacyStreamIndex(index);
}

void VhCInstrumentGroup::StoreObserver(VhC3DObserver* observer) {
  VhCInstrument::StoreObserver(observer);
  for (VhCInstrument* child : m_childInstruments) child->StoreObserver(observer);
}

void VhCInstrumentGroup::StoreAttachedBody(VhC3DMovableBody* body) {
  VhCInstrument::StoreAttachedBody(body);
  for (VhCInstrument* child : m_childInstruments) child->StoreAttachedBody(body);
}

void VhCInstrumentGroup::StoreOffset(float x, float y) {
  VhCInstrument::StoreOffset(x, y);
  for (VhCInstrument* child : m_childInstruments) child->StoreOffset(x, y);
}

// This is the value range that goes with the range colours. The drawn scale has its own range in
// VhCInstrumentScaled.
void VhCInstrumentGroup::StoreRange(float minimum, float maximum) {
  VhCInstrument::StoreRange(minimum, maximum);
  for (VhCInstrument* child : m_childInstruments) child->StoreRange(minimum, maximum);
}

void VhCInstrumentGroup::StoreFormat(float predecimal, float decimals) {
  VhCInstrument::StoreFormat(predecimal, decimals);
  for (VhCInstrument* child : m_childInstruments) child->StoreFormat(predecimal, decimals);
}

void VhCInstrumentGroup::StoreRangeColors(const osg::Vec4f& under, const osg::Vec4f& inside,
                                          const osg::Vec4f& over) {
  VhCInstrument::StoreRangeColors(under, inside, over);
  for (VhCInstrument* child : m_childInstruments) child->StoreRangeColors(under, inside, over);
}

void VhCInstrumentGroup::HideChildren() {
  for (VhCInstrument* child : m_childInstruments) child->HideAllViews();
}

// The caller's function receives the numeric itself, so it can measure it and return a position to
// suit. Children of other kinds are skipped, and hidden ones too unless with_hidden is set.
void VhCInstrumentGroup::PlaceNumericChildren(
    osgViewer::View* view, bool with_hidden,
    const std::function<osg::Vec2f(VhCInstrumentNumeric&)>& where) {
  for (VhCInstrument* child : m_childInstruments) {
    auto* numeric = ExactOrDynamicCast<VhCInstrumentNumeric>(child);
    if (numeric == nullptr || (!with_hidden && !numeric->IsVisible())) continue;
    const osg::Vec2f p = where(*numeric);
    // The position is set both for the child in general and for this view, and UpdatePosition
    // comes after both so that it works from the new values.
    numeric->SetPosition(p.x(), p.y());
    numeric->SetViewPosition(view, p.x(), p.y());
    numeric->UpdatePosition();
  }
}

// False for a group without children.
bool VhCInstrumentGroup::IsAnyChildVisible() const {
  return std::any_of(m_childInstruments.begin(), m_childInstruments.end(),
                     [](const VhCInstrument* child) { return child->IsVisible(); });
}

void VhCInstrumentGroup::SetChildrenVisible(bool visible) {
  for (VhCInstrument* child : m_childInstruments) child->StoreVisible(visible);
}

// The first numeric child speaks for the group, as SetChildAlignment gives them all the same
// value. Without one the answer is 7, which is also the default in LoadIni.
std::int32_t VhCInstrumentGroup::GetChildAlignment() const {
  for (VhCInstrument* child : m_childInstruments) {
    if (auto* numeric = ExactOrDynamicCast<VhCInstrumentNumeric>(child))
      return numeric->GetAlignment();
  }
  return 7;
}

void VhCInstrumentGroup::SetChildAlignment(std::int32_t alignment) {
  for (VhCInstrument* child : m_childInstruments) {
    if (auto* numeric = ExactOrDynamicCast<VhCInstrumentNumeric>(child)) {
      numeric->StoreAlignment(alignment);
    }
  }
}

// Room the numeric children need next to the instrument. Alignment 4 puts them in its middle,
// where they take no extra room, so the result is zero.
osg::Vec2f VhCInstrumentGroup::GetChildrenExtent(osgViewer::View* view) {
  osg::Vec2f extent(0.0f, 0.0f);
  // Without a visible child (the common case) nothing to measure.
  if (!IsAnyChildVisible() || GetChildAlignment() == 4) return extent;
  for (VhCInstrument* child : m_childInstruments) {
    if (ExactOrDynamicCast<VhCInstrumentNumeric>(child) == nullptr || !child->IsVisible()) continue;
    const osg::Vec2f e = child->GetExtent(view);
    // Takes the largest width and the largest height separately: children of 0.06 x 0.04 and 0.05
    // x 0.05 give 0.06 x 0.05.
    extent.set(std::max(extent.x(), e.x()), std::max(extent.y(), e.y()));
  }
  return extent;
}

// A source that is not a group has no children to compare with, so visibility and alignment then
// stay as they are. One visible child in the source makes all children here visible.
void VhCInstrumentGroup::CopySettings(VhCInstrument* source) {
  VhCInstrument::CopySettings(source);
  if (auto* group = dynamic_cast<VhCInstrumentGroup*>(source)) {
    SetChildrenVisible(group->IsAnyChildVisible());
    SetChildAlignment(group->GetChildAlignment());
  }
}

// Handles the two names that concern the children and leaves the others to the base class. An
// accepted change marks the object modified and makes its views invalid, so that the layout is
// built again.
void VhCInstrumentGroup::SetProperty(const std::string& object_id, const std::string& name,
                                     const VARIANT& value) {
  if (name == "subnumeric_enable") {
    // The model's integer, all of it.
    SetChildrenVisible(value.ToInt32() > 0);
    SetModified();
    InvalidateViews();
  } else if (name == "subnumeric_alignment") {
    // One of the nine places around the instrument (4: its middle).
    if (const auto alignment = scenorama::scene::CheckedInt(value, 0, 8, GetName(), name)) {
      SetChildAlignment(*alignment);
      SetModified();
      InvalidateViews();
    } else {
      // A refused alignment changes nothing here; the current one is handed back under the same
      // name.
      KeepOwnValue(name, kt::com::Variant::Int(GetChildAlignment()));
    }
  } else {
    VhCInstrument::SetProperty(object_id, name, value);
  }
}

// When the base class fails or there is no ini object, the children keep their settings. The
// returned result is that of reading Alignment; a failed read of SubNumeric shows only in the
// value IniInt chooses.
HRESULT VhCInstrumentGroup::LoadIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT base = VhCInstrument::LoadIni(section, ini);
  if (base != 0 || ini == nullptr) return base;
  std::string text;
  HRESULT hr = ini->ReadValue(section, "SubNumeric", text);
  // Only 1 shows the children here, which matches the 1 or 0 that SaveIni writes.
  SetChildrenVisible(IniInt(hr, text, 0) == 1);
  // The same string serves both reads; emptying it keeps the SubNumeric text from being taken for
  // the alignment.
  text.clear();
  const HRESULT result = ini->ReadValue(section, "Alignment", text);
  SetChildAlignment(IniInt(result, text, 7));
  StoreSubNumericAttributes();
  return result;
}

// Writes the state the children actually have, so it must run after they were changed. Without a
// model object there is nothing to write to.
void VhCInstrumentGroup::StoreSubNumericAttributes() {
  if (ModelObject() == nullptr) return;
  ScopedModelWrite writing(*this);
  StoreAttribute("subnumeric_enable", kt::com::Variant::Int(IsAnyChildVisible() ? 1 : 0));
  StoreAttribute("subnumeric_alignment", kt::com::Variant::Int(GetChildAlignment()));
}

void VhCInstrumentGroup::StoreSettingsInModel() {
  VhCInstrument::StoreSettingsInModel();
  StoreSubNumericAttributes();
}

// Objects that are not persistent return the base result without writing. Otherwise the result is
// that of the last write.
HRESULT VhCInstrumentGroup::SaveIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT base = VhCInstrument::SaveIni(section, ini);
  if (base != 0 || ini == nullptr || !IsPersistent()) return base;
  ini->WriteValue(section, "SubNumeric", kt::Format("%i", IsAnyChildVisible() ? 1 : 0), 1);
  return ini->WriteValue(section, "Alignment", kt::Format("%i", GetChildAlignment()), 1);
}

// ---- Scaled
// --------------------------------------------------------------------------------------

void VhCInstrumentScaleMapObject::DetachScaleNodes() {
  // Without a root there is nothing to remove from, but the references below are dropped all the
  // same. The raw pointers in the loop stay valid because the members hold the geodes until then.
  if (m_root.valid()) {
    for (osg::Geode* geode : {m_minorTickGeode.get(), m_majorTickGeode.get(), m_labelGeode.get()}) {
      if (geode != nullptr) m_root->removeChild(geode);
    }
  }
  m_minorTickGeode = nullptr;
  m_majorTickGeode = nullptr;
  m_labelGeode = nullptr;
}

VhCInstrumentScaled::VhCInstrumentScaled(VhCScenoramaDocument* document,
                                         VhCKinetraAbstractNavigatorObject* parent,
                                         const std::string& name, bool show_in_navigator,
                                         bool persistent)
    : VhCInstrumentGroup(document, parent, name, show_in_navigator, persistent) {}

// The setters of the scale mark the object modified only on a real change. They do not refresh the
// views; SetProperty does that after calling them.
void VhCInstrumentScaled::SetScaleRange(float minimum, float maximum) {
  if (m_scaleRange == osg::Vec2f(minimum, maximum)) return;
  StoreScaleRange(minimum, maximum);
  SetModified();
}

void VhCInstrumentScaled::SetScaleStart(float start) {
  if (start == m_scaleStart) return;
  m_scaleStart = start;
  SetModified();
}

void VhCInstrumentScaled::SetScaleDelta(float delta) {
  if (delta == m_scaleDelta) return;
  m_scaleDelta = delta;
  SetModified();
}

void VhCInstrumentScaled::SetScaleCount(float count) {
  if (count == m_scaleCount) return;
  m_scaleCount = count;
  SetModified();
}

// Gives the place on the scale as a fraction from 0 to 1, limited at both ends. On a scale of 0 to
// 200 the value 50 gives 0.25 and 250 gives 1. The test for not-a-number must come first, since
// such a value would fail ordinary comparisons and reach the division.
float VhCInstrumentScaled::GetNormalizedValue(double v) const {
  // A value that is not a number sits at the scale's start (an empty bar, the needle at the
  // minimum), as a value below the scale does.
  if (std::isnan(v)) return 0.0f;
  if (IsAboveScale(v)) return 1.0f;
  if (IsBelowScale(v)) return 0.0f;
  const double span = static_cast<double>(m_scaleRange.y()) - static_cast<double>(m_scaleRange.x());
  // Division happens only for a range above 0; an empty or reversed one ends at 0 below.
  if (span > 0.0) return static_cast<float>((v - static_cast<double>(m_scaleRange.x())) / span);
  return 0.0f;
}

// The wider the range, the fewer decimals a label needs. A span of 200 prints 50 as "50", a span
// of 5 prints 2.5 as "2.5", and a span of 0.5 prints 0.25 as "0.25". Spans below 0.01 get four
// decimals. The format pads to six characters, hence the stripping of blanks.
std::string VhCInstrumentScaled::GetScaleLabel(double v) const {
  const double span = static_cast<double>(m_scaleRange.y()) - static_cast<double>(m_scaleRange.x());
  const char* format = "%6.4f";
  if (span >= 10.0) {
    format = "%6.0f";
  } else if (span >= 1.0) {
    format = "%6.1f";
  } else if (span >= 0.1) {
    format = "%6.2f";
  } else if (span >= 0.01) {
    format = "%6.3f";
  }
  // The format is one of the five literals above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::string label = StripGroupBlanks(kt::Format(format, v));
#pragma GCC diagnostic pop
  // A small negative value rounds to "-0" (or "-0.0"...): a zero has no sign.
  if (label.size() > 1 && label[0] == '-' &&
      label.find_first_not_of("0.", 1) == std::string::npos) {
    // With one decimal, -0.04 prints as "-0.0" and becomes "0.0", while "-0.5" keeps its sign
    // because the 5 is found.
    label.erase(0, 1);
  }
  return label;
}

// Remembers the last result, as the ticks are asked for again on each build. The settings are
// compared by value on each call, so the setters need not clear anything. A new input to
// ComputeScaleTicks must join the key, or old ticks would be returned.
VhTScaleTicks VhCInstrumentScaled::GetScaleTicks(std::int32_t min_count) const {
  // Bits are compared instead of floats: a setting that is not a number then equals itself and
  // does not force a new calculation each time.
  const std::uint32_t key[5] = {
      std::bit_cast<std::uint32_t>(m_scaleRange.x()),
      std::bit_cast<std::uint32_t>(m_scaleRange.y()), std::bit_cast<std::uint32_t>(m_scaleStart),
      std::bit_cast<std::uint32_t>(m_scaleDelta), std::bit_cast<std::uint32_t>(m_scaleCount)};
  TicksMemo& memo = m_ticksMemo;
  if (memo.valid && std::equal(std::begin(key), std::end(key), std::begin(memo.key)) &&
      memo.min_count == min_count) {
    return memo.ticks;
  }
  memo.ticks = ComputeScaleTicks(m_scaleRange.x(), m_scaleRange.y(), m_scaleStart, m_scaleDelta,
                                 m_scaleCount, min_count);
  std::copy(std::begin(key), std::end(key), std::begin(memo.key));
  memo.min_count = min_count;
  memo.valid = true;
  return memo.ticks;
}

// Measures the label of the upper end of the range. The result depends on the view's pixels and
// the font as well as on range and text size, so all of these are compared before a remembered
// size is used.
osg::Vec2f VhCInstrumentScaled::MeasureMaxScaleLabel(osgViewer::View* view,
                                                     float size_pixels) const {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  GetViewPixelExtent(view, x, y, width, height);
  // Only the address is compared, to notice that a different font is in use; the font is not read
  // here.
  const void* font = GetSharedLabelFont();
  const std::uint32_t key[3] = {std::bit_cast<std::uint32_t>(m_scaleRange.x()),
                                std::bit_cast<std::uint32_t>(m_scaleRange.y()),
                                std::bit_cast<std::uint32_t>(size_pixels)};
  for (const LabelMemo& memo : m_labelMemo) {
    if (memo.valid && memo.font == font && memo.view_width == width && memo.view_height == height &&
        std::equal(std::begin(key), std::end(key), std::begin(memo.key))) {
      return memo.size;
    }
  }
  LabelMemo& memo = m_labelMemo[m_labelMemoNext];
  // The four entries are replaced in turn, so several views of different pixel sizes can each keep
  // their measurement instead of pushing out one another's.
  m_labelMemoNext = (m_labelMemoNext + 1) % 4;
  MeasureTextGlyphs(GetScaleLabel(m_scaleRange.y()), memo.size.x(), memo.size.y(), view,
                    size_pixels);
  std::copy(std::begin(key), std::end(key), std::begin(memo.key));
  memo.view_width = width;
  memo.view_height = height;
  memo.font = font;
  memo.valid = true;
  return memo.size;
}

// Both helpers take the value to keep and the setter to call, so each name below needs one line.
// Names that are not about the scale go to the group.
void VhCInstrumentScaled::SetProperty(const std::string& object_id, const std::string& name,
                                      const VARIANT& value) {
  // A number that is not one (told by the checks) is replaced by the value the scale keeps.
  const auto number = [&](float kept, void (VhCInstrumentScaled::*set)(float)) {
    if (const auto v = CheckedNumber(name, value)) {
      (this->*set)(*v);
    } else {
      KeepOwnValue(name, kt::com::Variant(kept));
    }
  };
  // The step between labels is more than 0; the ticks between them are counted from 0.
  const auto positive = [&](float kept, void (VhCInstrumentScaled::*set)(float),
                            float low_exclusive, float high) {
    // The lower limit is excluded and the upper one included. A step of 0 is refused because 0 is
    // not above 0; it is reported and the old step is kept.
    const auto v = CheckedNumber(name, value);
    if (v && *v > low_exclusive && *v <= high) {
      (this->*set)(*v);
      return;
    }
    // Reports only a number outside the limits; when the check gives no number there is none to
    // print.
    if (v) {
      scenorama::scene::FileReadReport::BadValue(
          GetName() + " \"" + name + "\"", kt::FormatFloat(*v),
          "more than " + kt::FormatFloat(low_exclusive) + ", up to " + kt::FormatFloat(high));
    }
    KeepOwnValue(name, kt::com::Variant(kept));
  };
  if (name == "scale_start") {
    number(m_scaleStart, &VhCInstrumentScaled::SetScaleStart);
  } else if (name == "scale_delta") {
    positive(m_scaleDelta, &VhCInstrumentScaled::SetScaleDelta, 0.0f, 1e7f);
  } else if (name == "scale_ticks_count") {
    // The lower limit of -1 is excluded, which lets a count of 0 through: a scale without ticks
    // between its labels.
    positive(m_scaleCount, &VhCInstrumentScaled::SetScaleCount, -1.0f, 1000.0f);
  } else if (name == "scale_range") {
    if (const auto range = CheckedOrderedPair(name, value)) {
      SetScaleRange(range->x(), range->y());
    } else {
      KeepOwnValue(name, PlainTwoFloats(m_scaleRange));
    }
  } else {
    VhCInstrumentGroup::SetProperty(object_id, name, value);
    // Returns before the views are made invalid below, since the group decides that for its own
    // names.
    return;
  }
  InvalidateViews();
}

// Scale settings are copied only from another scaled instrument; from other kinds just the group's
// part is taken. The store methods are used so that copying does not go through the setters that
// mark the object modified.
void VhCInstrumentScaled::CopySettings(VhCInstrument* source) {
  VhCInstrumentGroup::CopySettings(source);
  if (auto* scaled = dynamic_cast<VhCInstrumentScaled*>(source)) {
    StoreScaleRange(scaled->GetScaleRange().x(), scaled->GetScaleRange().y());
    StoreScaleStart(scaled->GetScaleStart());
    StoreScaleDelta(scaled->GetScaleDelta());
    StoreScaleCount(scaled->GetScaleCount());
  }
}

// Each key has its own fallback, together a scale from 0 to 200 with a step of 20. The returned
// result is that of ScaleCount, the last key read; the other reads show a failure only through
// their fallback.
HRESULT VhCInstrumentScaled::LoadIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT base = VhCInstrumentGroup::LoadIni(section, ini);
  if (base != 0 || ini == nullptr) return base;
  std::string text;
  const auto read = [&](const char* key, float fallback, HRESULT* result = nullptr) {
    // The text is shared between the reads, so it is emptied before each one to keep an earlier
    // key's text out.
    text.clear();
    const HRESULT hr = ini->ReadValue(section, key, text);
    if (result != nullptr) *result = hr;
    return IniFloat(hr, text, fallback);
  };
  const float minimum = read("ScaleMin", 0.0f);
  const float maximum = read("ScaleMax", 200.0f);
  StoreScaleRange(minimum, maximum);
  StoreScaleStart(read("ScaleStart", 0.0f));
  StoreScaleDelta(read("ScaleDelta", 20.0f));
  HRESULT result = S_OK;
  StoreScaleCount(read("ScaleCount", 3.0f, &result));
  // Comes after the last store, so that the model receives the complete loaded scale.
  StoreScaleAttributes();
  return result;
}

void VhCInstrumentScaled::StoreScaleAttributes() {
  if (ModelObject() == nullptr) return;
  ScopedModelWrite writing(*this);
  StoreAttribute("scale_start", kt::com::Variant(m_scaleStart));
  StoreAttribute("scale_delta", kt::com::Variant(m_scaleDelta));
  StoreAttribute("scale_ticks_count", kt::com::Variant(m_scaleCount));
  StoreAttribute("scale_range", PlainTwoFloats(m_scaleRange));
}

// Runs the group's part first, so base, children and scale attributes are all written from the
// current state.
void VhCInstrumentScaled::StoreSettingsInModel() {
  VhCInstrumentGroup::StoreSettingsInModel();
  StoreScaleAttributes();
}

// Uses the keys that LoadIni reads, so the two must change together. The numbers are written with
// six decimals, and the result is that of the last write.
HRESULT VhCInstrumentScaled::SaveIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT base = VhCInstrumentGroup::SaveIni(section, ini);
  if (base != 0 || ini == nullptr || !IsPersistent()) return base;
  const auto number = [](float v) { return kt::Format("%f", static_cast<double>(v)); };
  ini->WriteValue(section, "ScaleMin", number(m_scaleRange.x()), 1);
  ini->WriteValue(section, "ScaleMax", number(m_scaleRange.y()), 1);
  ini->WriteValue(section, "ScaleStart", number(m_scaleStart), 1);
  ini->WriteValue(section, "ScaleDelta", number(m_scaleDelta), 1);
  return ini->WriteValue(section, "ScaleCount", number(m_scaleCount), 1);
}

// Needs an existing map object for the view, which the caller makes beforehand. The instrument is
// shown only if its observer is the one this view's camera shows.
void VhCInstrumentGroup::ShowDrawnKindInView(osgViewer::View* view) {
  VhCInstrumentMapObject* map = GetMapObject(view);
  VhC3DObserver* observer = GetObserver();
  if (view != nullptr && observer != nullptr && observer->IsShownByCamera(view->getCamera())) {
    if (!map->m_built) {
      BuildViewNodes(view);
      // Fetched again, because building goes through the map objects and the pointer from before
      // should not be relied on.
      map = GetMapObject(view);
    }
    // The rectangle of what was built (a changed layout is built anew first).
    if (!IsInView(map->m_extent)) return;
    // The class names in these calls matter: a plain ShowInView could lead back to the derived
    // kind's version, which calls this method. The instrument comes first, then its root, then the
    // visible children.
    VhCInstrument::ShowInView(view);
    map->ShowRoot(view);
    VhCInstrumentGroup::ShowInView(view);
    return;
  }
  // A node mask of 0 makes OpenSceneGraph skip the whole subtree. The nodes stay built, so showing
  // the instrument again needs no new build.
  if (map->m_root.valid()) map->m_root->setNodeMask(0);
  HideChildren();
}
