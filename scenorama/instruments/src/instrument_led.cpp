/*
 * Draws a round or rectangular lamp whose fill takes the range colour of the value, with numeric
 * children placed on or around it. BuildViewNodes creates the geometry for one view and leaves it
 * hidden; UpdateView afterwards rewrites only the fill colour and the places of visible children.
 * The form lives in m_form and is mirrored in the model attribute "form" and the ini key "Round".
 */
#include "scenorama/instruments/instrument_led.h"

#include <osgViewer/View>

#include "instrument_values.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_gauge.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/observer.h"

using namespace scenorama::instruments::values;

namespace {
// Both depths lie between those of a numeric's background (0.2) and its texts (0.5).
constexpr float kFillDepth = 0.3f;
constexpr float kOutlineDepth = 0.4f;
}  // namespace

// The remembered fill colour belongs to the geometry and is cleared with it. The checks allow a
// call before anything has been built.
void VhCInstrumentLedMapObject::DetachLedNodes() {
  if (m_root.valid() && m_ledGeode.valid()) m_root->removeChild(m_ledGeode.get());
  m_ledGeode = nullptr;
  m_fillGeometry = nullptr;
  m_fillColour.Clear();
}

void VhCInstrumentLedMapObject::ReleaseNodes() {
  // The lamp's nodes go first, while m_root can still be asked to remove them.
  DetachLedNodes();
  VhCInstrumentMapObject::ReleaseNodes();
}

VhCInstrumentLed::VhCInstrumentLed(VhCScenoramaDocument* document,
                                   VhCKinetraAbstractNavigatorObject* parent,
                                   const std::string& name, bool show_in_navigator, bool persistent)
    : VhCInstrumentGroup(document, parent, name, show_in_navigator, persistent) {
  m_form = 1;
  TakeKindRow(VhEInstrumentKind_Led, document, name, persistent);
}

// Done here because virtual calls made from a base class destructor would no longer reach the
// overrides of this class.
VhCInstrumentLed::~VhCInstrumentLed() { DetachAllViews(); }

void VhCInstrumentLed::SetForm(std::int32_t form) {
  if (form == m_form) return;
  m_form = form;
  SetModified();
}

// A round lamp has one size, so its stored height follows the width: a width of 0.2 also stores a
// height of 0.2.
void VhCInstrumentLed::StoreWidth(float width) {
  VhCInstrument::StoreWidth(width);
  if (IsRound()) VhCInstrument::StoreHeight(width);
}

void VhCInstrumentLed::SetProperty(const std::string& object_id, const std::string& name,
                                   const VARIANT& value) {
  if (name == "form") {
    SetForm(value.ToInt32());
  } else if (name == "subnumeric_enable") {
    SetChildrenVisible(value.ToInt32() > 0);  // the model's whole integer, as the group
  } else if (name == "subnumeric_alignment") {
    SetChildAlignment(value.ToInt32());
  } else {
    VhCInstrument::SetProperty(object_id, name, value);
  }
  // Reached for each property, including those passed to the base class and those set to the value
  // they already had.
  InvalidateViews();
}

void VhCInstrumentLed::CopySettings(VhCInstrument* source) {
  VhCInstrumentGroup::CopySettings(source);
  // A source of another kind fails the cast, and then only the group's settings are taken over.
  if (auto* led = dynamic_cast<VhCInstrumentLed*>(source)) {
    StoreSize(led->GetSize().x(), led->GetSize().y());
    m_form = led->m_form;
  }
}

HRESULT VhCInstrumentLed::LoadIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT result = VhCInstrumentGroup::LoadIni(section, ini);
  if (result != 0 || ini == nullptr) return result;
  std::string text;
  const HRESULT read = ini->ReadValue(section, "Round", text);
  // Blanks around the number are allowed.
  text = kt::Trim(text);
  // Any number other than 1 becomes 0, so m_form is 0 or 1 after loading, while SetForm keeps
  // whatever number it is given.
  m_form = IniInt(read, text, 1) == 1 ? 1 : 0;
  ScopedModelWrite writing(*this);
  StoreOwnIntAttribute("form", m_form);
  return result;
}

void VhCInstrumentLed::StoreSettingsInModel() {
  VhCInstrumentGroup::StoreSettingsInModel();
  ScopedModelWrite writing(*this);
  StoreOwnIntAttribute("form", m_form);
}

HRESULT VhCInstrumentLed::SaveIni(const std::string& section, VhCIniAccessObject* ini) {
  const HRESULT result = VhCInstrumentGroup::SaveIni(section, ini);
  // The group's part is written first; its failure, a null ini or an instrument that is not
  // persistent ends the save before "Round".
  if (result != 0 || ini == nullptr || !IsPersistent()) return result;
  return ini->WriteValue(section, "Round", kt::Format("%i", IsRound() ? 1 : 0), 1);
}

// For a round lamp the stored height is ignored and the width is scaled by the view's aspect,
// which keeps it circular on screen: width 0.1 and aspect 1.5 give 0.15.
float VhCInstrumentLed::GetLampHeight(osgViewer::View* view) const {
  if (!IsRound()) return GetSize().y();
  return VhCInstrumentGauge::GetViewAspect(view) * GetSize().x();
}

// Children's room and margin are added on both sides, which keeps the lamp in the middle. With a
// lamp 0.1 wide and children 0.05 wide, the width is 0.2 plus two margins.
osg::Vec2f VhCInstrumentLed::GetExtent(osgViewer::View* view) {
  const osg::Vec2f g = GetChildrenExtent(view);
  return {GetSize().x() + 2 * (g.x() + kMargin), GetLampHeight(view) + 2 * (g.y() + kMargin)};
}

void VhCInstrumentLed::PlaceSubNumerics(osgViewer::View* view, float lamp_height) {
  const osg::Vec2f extent = GetExtent(view);
  const osg::Vec2f origin = ChildOrigin();
  PlaceNumericChildren(view, true, [&](VhCInstrumentNumeric& numeric) {
    // PlaceRelativeTo ignores the origin passed to it and answers relative to the extent's corner,
    // so the origin is added here.
    return numeric.PlaceRelativeTo(view, origin, extent, osg::Vec2f(GetSize().x(), lamp_height)) +
           origin;
  });
}

void VhCInstrumentLed::BuildViewNodes(osgViewer::View* view) {
  // 1.
  auto* map = EnsureMapObject<VhCInstrumentLedMapObject>(view);
  map->m_overlay = GetNode();
  map->DetachLedNodes();
  // 2. - 4.
  const osg::Vec4f fill = GetRangeColor(GetValue());
  // Remembered for UpdateView, which computes the lamp height from it.
  m_aspect = IsRound() ? VhCInstrumentGauge::GetViewAspect(view) : 1.0f;
  const float w = GetSize().x();
  const float h = IsRound() ? m_aspect * w : GetSize().y();
  // A numeric measures 0 by 0 until its texts exist, so placing and measuring the children come
  // after the group's build.
  VhCInstrumentGroup::BuildViewNodes(view);
  PlaceSubNumerics(view, h);
  // 5. - 6.
  const osg::Vec2f g = GetChildrenExtent(view);
  // One side of the padding counted in GetExtent, which gives the lamp's lower left corner.
  const float x = g.x() + kMargin;
  const float y = g.y() + kMargin;
  map->m_ledGeode = new osg::Geode;
  osg::ref_ptr<osg::Geometry> outline;
  if (IsRound()) {
    // The radius is half the height, and the aspect is passed along for the width: w 0.1 and
    // aspect 1.5 give h 0.15 and radius 0.075.
    map->m_fillGeometry = CreateFilledDisc(x + w / 2, y + h / 2, h / 2, m_aspect, fill, kFillDepth);
    outline = CreateCircleOutline(x + w / 2, y + h / 2, h / 2, m_aspect, GetInstrumentColor(),
                                  kOutlineDepth, 2.0f);
  } else {
    map->m_fillGeometry = CreateFilledRectangle(x, y, x + w, y + h, fill, kFillDepth);
    outline = CreateRectangleOutline(x, y, x + w, y + h, GetInstrumentColor(), kOutlineDepth, 2.0f);
  }
  map->m_ledGeode->addDrawable(map->m_fillGeometry.get());
  map->m_ledGeode->addDrawable(outline.get());
  // 7.
  UpdatePosition();
  VhCInstrument::BuildViewNodes(view);
  map->m_built = true;
  map->m_root->addChild(map->m_ledGeode.get());
  // Stays hidden until the view is shown.
  map->m_root->setNodeMask(0);
}

void VhCInstrumentLed::UpdateView(osgViewer::View* view) {
  auto* map = ExactOrDynamicCast<VhCInstrumentLedMapObject>(GetMapObject(view));
  if (map == nullptr || !map->m_fillGeometry.valid()) return;
  const osg::Vec4f colour = GetRangeColor(GetValue());
  // Hidden children are placed in the first frame they are shown again (the manager updates an
  // instrument before it shows it).
  if (IsAnyChildVisible())
    PlaceSubNumerics(view, IsRound() ? m_aspect * GetSize().x() : GetSize().y());
  // The outline is not touched here; it keeps the instrument colour it was built with.
  map->m_fillColour.Write(map->m_fillGeometry.get(), colour);
  VhCInstrumentGroup::UpdateView(view);
}

void VhCInstrumentLed::ShowInView(osgViewer::View* view) {
  // Makes sure that the view's map object has the LED's own type, which UpdateView casts to.
  EnsureMapObject<VhCInstrumentLedMapObject>(view);
  ShowDrawnKindInView(view);
}
