/*
 * Keeps the settings and current value shared by the on-screen instruments, mirrors them into a
 * model object and holds one map object of scene nodes for each view. Setters such as SetUnit drop
 * out when nothing changes and otherwise store the value and call SetModified; construction uses
 * the Store forms, which leave that call to the caller. For drawing, BuildViewNodes fills a view's
 * map object and hangs its root under the overlay group, UpdatePosition translates the roots, and
 * node masks decide what is seen. SetNode has to supply the overlay group first, because attaching
 * does nothing without it.
 */
#include "scenorama/instruments/instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <osgUtil/CullVisitor>
#include <osgViewer/View>

#include "instrument_values.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/persistence.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"

namespace {
constexpr const char* kLogCategory = "instruments";
const osg::Vec4f kExtentFrameColour(230.0f / 255.0f, 230.0f / 255.0f, 230.0f / 255.0f, 1.0f);

// Cuts spaces but not tabs; a text of spaces alone gives an empty string. For "  12.5" first is 2
// and last is 5, so four characters from index 2 remain.
std::string StripBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool IsFinite(const osg::Vec2f& v) { return std::isfinite(v.x()) && std::isfinite(v.y()); }
}  // namespace

// ---- Map object ---------------------------------------------------------------------------------

bool VhCInstrumentViewRoot::IsTraversedBy(osg::NodeVisitor& nv) const {
  // The roots of all views hang under the same overlay group, so each root has to turn away the
  // traversals of the other views.
  const osg::View* view = m_view.get();
  if (nv.getVisitorType() == osg::NodeVisitor::CULL_VISITOR) {
    // The camera being culled: a view's master camera or one of its slaves.
    osgUtil::CullVisitor* cull = nv.asCullVisitor();
    // A visitor that reports the cull type without being a CullVisitor gives null here; the camera
    // is then null too and the root is skipped.
    const osg::Camera* camera = cull != nullptr ? cull->getCurrentCamera() : nullptr;
    return view != nullptr && camera != nullptr && camera->getView() == view;
  }
  // The nearest camera of a view on the way down (a pick starts at the view's camera).
  const osg::NodePath& path = nv.getNodePath();
  // Searched from the end of the path upwards, so the nearest camera decides. Cameras that belong
  // to no view are passed over.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const osg::Camera* camera = (*it)->asCamera();
    if (camera != nullptr && camera->getView() != nullptr) return camera->getView() == view;
  }
  // No camera with a view lies on the path, as in a traversal started below the cameras: a root
  // that has a view is then traversed.
  return view != nullptr;
}

VhCInstrumentMapObject::VhCInstrumentMapObject() : m_root(new VhCInstrumentViewRoot) {
  m_root->setDataVariance(osg::Object::STATIC);
}

// The geometry is part of the comparison as well as the colour: after a rebuild the new geometry
// must be written even when the colour is the last one used. A null geometry never counts as
// unchanged.
void VhCOverallColourWriter::Write(osg::Geometry* geometry, const osg::Vec4f& colour) {
  if (geometry != nullptr && geometry == m_geometry.get() && colour == m_colour) return;
  scenorama::instruments::values::SetOverallColour(geometry, colour);
  m_geometry = geometry;
  m_colour = colour;
}

void VhCInstrumentMapObject::SetView(osgViewer::View* view) {
  if (m_root.valid()) m_root->SetView(view);
}

// Binding the view matters as much as opening the mask, since a root without a view is rejected in
// each cull traversal whatever its mask.
void VhCInstrumentMapObject::ShowRoot(osgViewer::View* view) {
  if (!m_root.valid()) return;
  m_root->SetView(view);
  m_root->setNodeMask(~0u);
}

// Called from a destructor, this resolves to the base version of ReleaseNodes. The members of a
// derived map object are already gone by then, so they cannot be touched here.
VhCInstrumentMapObject::~VhCInstrumentMapObject() { ReleaseNodes(); }

void VhCInstrumentMapObject::ReleaseNodes() {
  m_extentFrame = nullptr;
  // The overlay holds its own reference to the root, so dropping m_root alone would leave the
  // nodes in the scene. The removal therefore comes before both pointers are cleared.
  if (m_root.valid() && m_overlay.valid()) m_overlay->removeChild(m_root.get());
  m_root = nullptr;
  m_overlay = nullptr;
}

// ---- Construction -------------------------------------------------------------------------------

VhCInstrument::VhCInstrument(VhCScenoramaDocument* document,
                             VhCKinetraAbstractNavigatorObject* parent, const std::string& name,
                             bool show_in_navigator, bool persistent)
    : VhCKinetraAbstractNavigatorObject(document, parent, "", persistent ? 1 : 0, ""),
      m_showInNavigator(show_in_navigator),
      m_persistent(persistent) {
  // 2. The tree item.
  if (parent != nullptr && show_in_navigator) {
    // Made before SetName below, which passes the name on to the item. A child that is not shown
    // in the navigator, or an instrument without a parent, gets no item.
    m_item = scenorama::instruments::MakeInstrumentItem(this);
  }
  // 3.
  SetName(name);
  m_highlighted = false;
  m_visible = true;
  SetPlaced(false);
  SetKind(VhEInstrumentKind_Numeric);
  m_signalName.clear();
  m_unit.clear();
  m_legacyStreamIndex = 0;
  // 4. The observer of the scene's active view.
  if (VhCScene3D* scene = GetScene()) {
    if (VhCSceneUiPort* port = GetSceneUiPort()) m_observer = port->GetActiveViewObserver(*scene);
  }
  m_attachedBody = nullptr;
  // 5.
  SetPosition(0.0f, 0.0f);
  // The Store forms set the defaults without calling SetModified. No view exists yet, so the
  // position update inside StoreOffset has no roots to move.
  StoreOffset(0.4f, 0.4f);
  StoreSize(0.0f, 0.0f);
  StoreRange(0.0f, 1000.0f);
  StoreFormat(6.0f, 1.0f);
  m_rangeColors[0].set(1, 1, 0, 1);
  m_rangeColors[1].set(0, 1, 0, 1);
  m_rangeColors[2].set(1, 0, 0, 1);
  StoreInstrumentColor(192, 192, 192);
  m_backgroundEnabled = false;
  StoreBackgroundColor(255, 255, 255);
  SetValue(VhTInstrumentVariant::FromFloat(0.0f));
  StoreFontSize(14);
  m_minTextWidth = 0.0f;
  m_new = false;
  // 6. The host model object, unless the parent is an instrument.
  if (dynamic_cast<VhCInstrument*>(parent) == nullptr) BindNewModelObject();
}

// Gives the instrument a new object with a fresh id. Name, id and observer are written before the
// sink is advised, so these first writes reach no listener. The object is bound to the instrument
// before it is registered in the model.
void VhCInstrument::BindNewModelObject() {
  auto model = scenorama::scene::RequireSceneAttributeModel();
  kt::com::ComPtr<IModelObject> object = scenorama::access::CreateObject(
      model.Get(), scenorama::access::NewObjectId(
                       model.Get(), static_cast<std::int32_t>(VhESceneObjectType::Instrument)));
  // Without an object the instrument still works on its members: WriteAttribute and StoreAttribute
  // do nothing as long as none is bound.
  if (!object) return;
  scenorama::access::SetAttributeValue(object.Get(), "name", kt::com::Variant(GetName()));
  scenorama::access::SetAttributeValue(object.Get(), "internal_id", kt::com::Variant(GetId()));
  // The model keeps the observer by name, not by pointer, and only where the object has such an
  // attribute.
  if (m_observer != nullptr && scenorama::access::HasAttribute(object.Get(), "observer")) {
    scenorama::access::SetAttributeValue(object.Get(), "observer",
                                         kt::com::Variant(m_observer->GetName()));
  }
  AdviseSink(object.Get());
  // The text "14" matches the font size the constructor has just stored; change both together.
  if (!scenorama::access::HasAttribute(object.Get(), "font_size")) {
    scenorama::access::AddAttribute(object.Get(), "font_size", "14", kAttrTypeInt);
  }
  AdoptBinding(VhTModelBinding{GetId(), object, nullptr});
  RegisterModelObject(object.Get());
}

// Creates the sink on first use and reuses it afterwards. A caller that moves to another object
// unadvises the old one first, as RebindModelObject does.
void VhCInstrument::AdviseSink(IModelObject* object) {
  if (!m_sink) {
    m_sink = VHIPGEventSink::Create();
    if (!m_sink) kt::com::Raise(E_OUTOFMEMORY);
  }
  // The instrument's changes reach its parent, the collection.
  m_sink->SetOwnerObject(GetParent());
  m_sink->Advise(object);
}

void VhCInstrument::RegisterModelObject(IModelObject* object) {
  // A working copy stays out of the model: a save never stores it.
  if (!m_persistent || object == nullptr) return;
  // Filed under the current id, so the id has to be settled before this call; TakeStoredId removes
  // the old entry before it changes the id.
  scenorama::access::AddObject(scenorama::scene::RequireSceneAttributeModel().Get(), GetId(),
                               object);
}

VhCInstrument::~VhCInstrument() {
  // A property dialog that edits the instrument lets it go.
  ForgetInstrumentInPropertyDialog(this);
  // Has to run while m_overlay is still set, since it takes the roots out of that group.
  ReleaseAllViews();
  m_overlay = nullptr;
  m_item.reset();
  if (m_sink) {
    // The sink is cut off from the model object and from its owner before the reference is
    // dropped, so that no later event can reach a parent through this instrument, even if
    // something else still holds the sink.
    m_sink->Unadvise();
    m_sink->SetOwnerObject(nullptr);
    m_sink.Reset();
  }
  // The navigator object part removes the model object from the model.
}

void VhCInstrument::ReleaseAllViews() {
  for (auto& [view, map] : m_views) {
    if (map && map->m_root.valid() && m_overlay.valid()) m_overlay->removeChild(map->m_root.get());
  }
  m_views.clear();
  // The look-up slots hold plain pointers to the map objects just destroyed, so they must be
  // cleared together with m_views.
  m_lookUps.fill(LookUp{});
}

// ---- Host model ---------------------------------------------------------------------------------

void VhCInstrument::CopyModelAttributes(IModelObject* source) {
  // Both objects are required: a null source or an instrument without its own model object raises
  // E_POINTER before anything is copied.
  if (source == nullptr) kt::com::Raise(E_POINTER, IModelObject::kIid, "No model object to copy.");
  kt::com::ComPtr<IModelObject> own = GetModelObject();
  if (!own) kt::com::Raise(E_POINTER, IModelObject::kIid, "The instrument has no model object.");
  // Holds a reference for the whole loop, so that the source survives even if a property applied
  // on the way lets it go.
  kt::com::ComPtr<IModelObject> keep(source);
  {
    // The instrument applies every value itself; no change event may replace it meanwhile.
    ScopedModelWrite writing(*this);
    for (const auto& attribute : scenorama::access::GetAttributes(source)) {
      const std::string name = scenorama::access::GetName(attribute.Get());
      // The copy keeps its own identity; taking over this attribute would give two instruments the
      // same id.
      if (name == "internal_id") continue;
      const kt::com::Variant value =
          scenorama::access::CopyAttribute(attribute.Get(), own.Get(), name);
      // Each value goes to both sides: CopyAttribute puts it in the own object, and SetProperty
      // applies what it returned to this instrument's members.
      SetProperty(GetId(), name, value);
    }
  }
  RegisterModelObject(own.Get());
}

// Moves the instrument to the object the model already keeps under the given id and gives up its
// present one. TakeStoredId goes the other way: it keeps the own object and takes over the id.
// Without a model object just the id changes.
std::string VhCInstrument::RebindModelObject(const std::string& id) {
  if (kt::com::ComPtr<IModelObject> old = GetModelObject()) {
    auto model = scenorama::scene::RequireSceneAttributeModel();
    if (m_sink) m_sink->Unadvise();
    // Removed while GetId still names the old object, which means before the new binding brings in
    // its id.
    scenorama::access::RemoveObject(model.Get(), GetId());
    kt::com::ComPtr<IModelObject> object = scenorama::access::GetObject(model.Get(), id);
    // If the model has nothing under the id, the binding is adopted with an empty object and the
    // sink stays unadvised.
    if (object) AdviseSink(object.Get());
    AdoptBinding(VhTModelBinding{id, object, nullptr});
    WriteKeptValues();
  } else {
    SetInternalId(id);
  }
  return GetId();
}

void VhCInstrument::TakeStoredId(const std::string& id) {
  // An empty id is refused, so an instrument keeps the id it has when nothing was stored for it.
  if (id.empty() || id == GetId()) return;
  kt::com::ComPtr<IModelObject> own = GetModelObject();
  if (!own) {
    SetInternalId(id);
    return;
  }
  auto model = scenorama::scene::RequireSceneAttributeModel();
  // The entry must go before SetInternalId below, because GetId is the key it is filed under. A
  // working copy has no entry to remove.
  if (m_persistent) scenorama::access::RemoveObject(model.Get(), GetId());
  SetInternalId(id);
  // Keeps the attribute inside the object equal to the id under which the model files it.
  StoreAttribute("internal_id", kt::com::Variant(id));
  // The stored object leaves the model; the own object takes its place.
  if (m_persistent) scenorama::access::AddObject(model.Get(), id, own.Get());
}

void VhCInstrument::WriteAttribute(const std::string& name, const VARIANT& value) {
  if (IModelObject* object = ModelObject())
    scenorama::access::SetAttributeValue(object, name, value);
}

// Stores into an attribute the object must already have, and raises when StoreValue returns a
// failure. Without a model object it does nothing.
void VhCInstrument::StoreAttribute(const std::string& name, const VARIANT& value) {
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  auto attribute = scenorama::access::RequireAttribute(object, name);
  kt::com::Check(attribute->StoreValue(value), IModelAttribute::kIid);
}

// For attributes a model object may lack: a missing one is added as an integer first, so that
// StoreAttribute finds it. With value 1 and no attribute yet, it is created from the text "1" and
// then set to 1.
void VhCInstrument::StoreOwnIntAttribute(const std::string& name, std::int32_t value) {
  IModelObject* object = ModelObject();
  if (object == nullptr) return;
  if (!scenorama::access::HasAttribute(object, name)) {
    scenorama::access::AddAttribute(object, name, kt::Format("%i", value), kAttrTypeInt);
  }
  StoreAttribute(name, kt::com::Variant::Int(value));
}

// ---- Names, kinds, captions ----------------------------------------------------------------------

VhCInstrument* VhCInstrument::GetParentInstrument() const {
  // Null when there is no parent or when the parent is the collection, so a non-null result marks
  // a child instrument.
  return dynamic_cast<VhCInstrument*>(GetParent());
}

// Climbs from child to parent instrument until a collection supplies the captions. If none is
// found it returns 1 and leaves the list as it was; callers pass a fresh list and so see it empty.
std::int32_t VhCInstrument::GetKindCaptions(std::vector<std::string>& captions) const {
  if (auto* collection = dynamic_cast<VhCInstruments*>(GetParent())) {
    return collection->GetKindCaptions(&captions);
  }
  if (VhCInstrument* parent = GetParentInstrument()) return parent->GetKindCaptions(captions);
  return 1;
}

// Leaves the modified state alone; Rename adds that. The test for an equal name also ends the
// descent into children that already carry it.
void VhCInstrument::SetName(const std::string& name) {
  if (name == GetName()) return;
  VhCKinetraAbstractNavigatorObject::SetName(name);
  if (GetParent() != nullptr && m_showInNavigator && m_item) m_item->SetItemText(name);
  NameChildInstruments();
}

void VhCInstrument::NameChildInstruments() {
  // The child instruments (a group's sub-numerics) carry the group's name, so that a renamed
  // group does not keep its old name taken among the collection's objects.
  if (GetChildCount() == 0) return;
  for (VhCKinetraAbstractNavigatorObject* child : GetChildren()) {
    // SetName calls this method again on the child, so nested children are renamed at every level.
    if (auto* instrument = dynamic_cast<VhCInstrument*>(child)) instrument->SetName(GetName());
  }
}

void VhCInstrument::Rename(const std::string& name) {
  SetName(name);
  SetModified();
}

// Takes the caption from the list position equal to the kind. With three captions, kinds 0 to 2
// find one, while 3 or a negative kind gives an empty caption. Without a parent or a navigator
// entry the caption is left as it is.
void VhCInstrument::SetKind(std::int32_t kind) {
  m_kind = kind;
  if (GetParent() != nullptr && m_showInNavigator) {
    std::vector<std::string> captions;
    GetKindCaptions(captions);
    m_kindCaption = kind >= 0 && static_cast<std::size_t>(kind) < captions.size()
                        ? captions[static_cast<std::size_t>(kind)]
                        : std::string();
  }
}

// The reverse of SetKind: the caption's position in the list becomes the kind, so the third
// caption gives 2. An unknown caption is still stored, with kind 0.
void VhCInstrument::StoreKindCaption(const std::string& caption) {
  if (caption == m_kindCaption) return;
  m_kindCaption = caption;
  std::vector<std::string> captions;
  GetKindCaptions(captions);
  const auto found = std::find(captions.begin(), captions.end(), caption);
  m_kind = GetParent() != nullptr && found != captions.end()
               ? static_cast<std::int32_t>(found - captions.begin())
               : 0;
}

void VhCInstrument::SetKindCaption(const std::string& caption) {
  if (caption == m_kindCaption) return;
  StoreKindCaption(caption);
  SetModified();
}

// ---- Setters ---------------------------------------------------------------------------------------

void VhCInstrument::SetVisible(bool visible) {
  // Changes the flag alone; no node mask is touched here.
  if (visible == m_visible) return;
  m_visible = visible;
  SetModified();
}

void VhCInstrument::SetBackgroundEnabled(bool enabled) {
  if (enabled == m_backgroundEnabled) return;
  m_backgroundEnabled = enabled;
  SetModified();
}

void VhCInstrument::SetInstrumentColor(std::int32_t r, std::int32_t g, std::int32_t b) {
  const std::uint32_t packed = Vec4ToColorRef(static_cast<float>(r) / 255.0f,
                                              static_cast<float>(g) / 255.0f,
                                              static_cast<float>(b) / 255.0f);
  if (packed == m_instrumentColorRef) return;
  StoreInstrumentColor(r, g, b);
  SetModified();
}

void VhCInstrument::SetBackgroundColor(std::int32_t r, std::int32_t g, std::int32_t b) {
  const std::uint32_t packed = Vec4ToColorRef(static_cast<float>(r) / 255.0f,
                                              static_cast<float>(g) / 255.0f,
                                              static_cast<float>(b) / 255.0f);
  if (packed == m_backgroundColorRef) return;
  StoreBackgroundColor(r, g, b);
  SetModified();
}

namespace {
// Red goes in the lowest byte, green in the next and blue in the third: 255, 128, 0 gives
// 0x0080FF. The masks keep the low eight bits, so an out-of-range channel cannot spill into its
// neighbour; 256 becomes 0.
std::uint32_t PackRgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return (static_cast<std::uint32_t>(r) & 0xFFu) | ((static_cast<std::uint32_t>(g) & 0xFFu) << 8) |
         ((static_cast<std::uint32_t>(b) & 0xFFu) << 16);
}
}  // namespace

void VhCInstrument::StoreInstrumentColor(std::int32_t r, std::int32_t g, std::int32_t b) {
  m_instrumentColor.set(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                        static_cast<float>(b) / 255.0f, 1.0f);
  // Packed from the integers rather than from the floats above, so no rounding can shift a
  // channel. Both forms have to be set together.
  m_instrumentColorRef = PackRgb(r, g, b);
}

void VhCInstrument::StoreBackgroundColor(std::int32_t r, std::int32_t g, std::int32_t b) {
  m_backgroundColor.set(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                        static_cast<float>(b) / 255.0f, 1.0f);
  m_backgroundColorRef = PackRgb(r, g, b);
}

// Keeps the alpha of the given colour, unlike the integer form, which sets it to 1. The packed
// value is made from the three colour channels alone.
void VhCInstrument::StoreInstrumentColorF(const osg::Vec4f& colour) {
  m_instrumentColor = colour;
  m_instrumentColorRef = Vec4ToColorRef(colour.r(), colour.g(), colour.b());
}

void VhCInstrument::StoreBackgroundColorF(const osg::Vec4f& colour) {
  m_backgroundColor = colour;
  m_backgroundColorRef = Vec4ToColorRef(colour.r(), colour.g(), colour.b());
}

void VhCInstrument::SetSignalName(const std::string& name) {
  if (name == m_signalName) return;
  StoreSignalName(name);
  SetModified();
}

void VhCInstrument::SetUnit(const std::string& unit) {
  if (unit == m_unit) return;
  StoreUnit(unit);
  SetModified();
}

void VhCInstrument::SetLegacyStreamIndex(std::int32_t index) {
  m_legacyStreamIndex = index;
  SetModified();
}

void VhCInstrument::SetObserver(VhC3DObserver* observer) {
  if (observer == m_observer) return;
  StoreObserver(observer);
  SetModified();
}

void VhCInstrument::SetAttachedBody(VhC3DMovableBody* body) {
  if (body == m_attachedBody) return;
  StoreAttachedBody(body);
  SetModified();
}

// The position is worked out from the attached body and is not a setting: a change moves the roots
// but does not mark the instrument modified.
void VhCInstrument::SetPosition(float x, float y) {
  if (m_position == osg::Vec2f(x, y)) return;
  m_position.set(x, y);
  UpdatePosition();
}

void VhCInstrument::SetOffset(float x, float y) {
  if (m_offset == osg::Vec2f(x, y)) return;
  StoreOffset(x, y);
  SetModified();
}

void VhCInstrument::SetWidth(float width) {
  if (width == m_size.x()) return;
  StoreWidth(width);
  SetModified();
}

void VhCInstrument::SetHeight(float height) {
  if (height == m_size.y()) return;
  StoreHeight(height);
  SetModified();
}

void VhCInstrument::SetRange(float minimum, float maximum) {
  if (m_range == osg::Vec2f(minimum, maximum)) return;
  StoreRange(minimum, maximum);
  SetModified();
}

void VhCInstrument::SetFormat(float predecimal, float decimals) {
  if (m_format == osg::Vec2f(predecimal, decimals)) return;
  StoreFormat(predecimal, decimals);
  SetModified();
}

void VhCInstrument::SetRangeColors(const osg::Vec4f& under, const osg::Vec4f& inside,
                                   const osg::Vec4f& over) {
  if (m_rangeColors[0] == under && m_rangeColors[1] == inside && m_rangeColors[2] == over) return;
  StoreRangeColors(under, inside, over);
  SetModified();
}

// Moves the roots at once when the instrument is fixed. An attached one keeps its place, because
// UpdatePosition then reads m_position.
void VhCInstrument::StoreOffset(float x, float y) {
  m_offset.set(x, y);
  UpdatePosition();
}

void VhCInstrument::StoreRangeColors(const osg::Vec4f& under, const osg::Vec4f& inside,
                                     const osg::Vec4f& over) {
  // GetRangeColor relies on this order: 0 under, 1 inside, 2 over the range.
  m_rangeColors[0] = under;
  m_rangeColors[1] = inside;
  m_rangeColors[2] = over;
}

void VhCInstrument::GetRangeColors(osg::Vec4f& under, osg::Vec4f& inside, osg::Vec4f& over) const {
  under = m_rangeColors[0];
  inside = m_rangeColors[1];
  over = m_rangeColors[2];
}

void VhCInstrument::SetPlaced(bool placed) {
  // Setting the flag shows nothing by itself, whereas clearing it also closes the roots in all
  // views.
  m_placed = placed;
  // This instrument's roots only: a group passes the flag on to its children itself.
  if (!placed) VhCInstrument::HideAllViews();
}

// Clears the flag for the whole instrument but closes the root of the given view alone; the roots
// of other views keep their masks.
void VhCInstrument::Unplace(osgViewer::View* view) {
  m_placed = false;
  VhCInstrumentMapObject* map = GetMapObject(view);
  if (map != nullptr && map->m_root.valid() && map->m_root->getNodeMask() != 0) {
    map->m_root->setNodeMask(0);
  }
}

// Roots already attached stay under the previous group. DetachAllViews works on the current one,
// so it has to run before a swap.
void VhCInstrument::SetNode(osg::Group* group) { m_overlay = group; }

// ---- Values ------------------------------------------------------------------------------------------

double VhCInstrument::GetValue() const {
  // Unknown type codes, and a boolean whose byte is not 1, read 0.
  if (!m_valueNumberKnown) {
    // The conversion is done once and kept. Code that assigns m_value must clear
    // m_valueNumberKnown, or the old number is returned.
    m_valueNumber = m_value.ToDouble();
    m_valueNumberKnown = true;
  }
  return m_valueNumber;
}

// Limits the width and precision given to the formatter to 0 to 50 and cuts fractions: 6.9 gives
// 6, 80 gives 50, -1 gives 0. The limits come before the cast because converting a float too large
// for the integer type is undefined.
std::int32_t VhCInstrument::ClampFormatCount(float count) {
  if (!(count > 0.0f)) return 0;  // also NaN
  if (count >= 50.0f) return 50;
  return static_cast<std::int32_t>(count);
}

// With the format 6 and 1, the value 12.345 is printed as "  12.3" in six characters, and the
// padding is then cut to leave "12.3".
std::string VhCInstrument::GetValueText() const {
  return StripBlanks(kt::Format("%*.*f", ClampFormatCount(m_format.x()),
                                ClampFormatCount(m_format.y()), GetValue()));
}

const osg::Vec4f& VhCInstrument::GetRangeColor(double v) const {
  // Under is asked first, so a value that meets both tests takes the under colour.
  if (IsUnderRange(v)) return m_rangeColors[0];
  if (IsOverRange(v)) return m_rangeColors[2];
  return m_rangeColors[1];
}

std::string VhCInstrument::LookUpUnit() const {
  const scenorama::scene::SceneDataSource* source = scenorama::scene::GetSceneDataSource();
  if (source == nullptr) return {};
  std::vector<std::string> names;
  std::vector<std::string> units;
  source->GetActiveInstrumentNamesAndUnits(names, units);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names and units are parallel lists. The first match decides, and a unit list that is too
    // short gives an empty unit.
    if (names[i] == m_signalName) return i < units.size() ? units[i] : std::string();
  }
  return {};
}

// ---- Views ---------------------------------------------------------------------------------------------

VhCScene3D* VhCInstrument::GetScene() const { return VhCScene3D::FromDocument(GetDocument()); }

VhCInstrumentMapObject* VhCInstrument::GetMapObject(osgViewer::View* view) const {
  // A few remembered pairs answer repeated calls without a search in m_views. A slot without a map
  // object is no hit, so a cleared slot cannot answer for a null view.
  for (const LookUp& entry : m_lookUps) {
    if (entry.view == view && entry.map != nullptr) return entry.map;
  }
  const auto found = m_views.find(view);
  if (found == m_views.end() || !found->second) return nullptr;
  RememberLookUp(view, found->second.get());
  return found->second.get();
}

// An existing slot of the view is overwritten first, so that no second slot can keep an outdated
// map object for it. Otherwise the slots are reused in turn.
void VhCInstrument::RememberLookUp(osgViewer::View* view, VhCInstrumentMapObject* map) const {
  for (LookUp& entry : m_lookUps) {
    if (entry.view == view) {
      entry.map = map;
      return;
    }
  }
  m_lookUps[m_lookUpNext] = LookUp{view, map};
  m_lookUpNext = (m_lookUpNext + 1) % m_lookUps.size();
}

// The stored size serves for every view. A kind that draws beyond it, as the bar does with its
// labels, works out its own extent.
osg::Vec2f VhCInstrument::GetExtent(osgViewer::View* /*view*/) { return m_size; }

osg::Vec2f VhCInstrument::PlaceRelativeTo(osgViewer::View*, const osg::Vec2f&, const osg::Vec2f&,
                                          const osg::Vec2f&) {
  return {0.0f, 0.0f};
}

void VhCInstrument::BuildViewNodes(osgViewer::View* view) {
  // A plain map object is made only when the view has none. A kind with its own map type, such as
  // the bar, must create that before it calls this method.
  VhCInstrumentMapObject* map = GetMapObject(view);
  if (map == nullptr) map = EnsureMapObject<VhCInstrumentMapObject>(view);
  map->m_overlay = m_overlay;
  // A rebuild replaces the extent frame; the old one would otherwise stay under the root beside
  // the new.
  if (map->m_extentFrame.valid()) {
    map->m_root->removeChild(map->m_extentFrame.get());
    map->m_extentFrame = nullptr;
  }
  const osg::Vec2f extent = GetExtent(view);
  map->m_extent = extent;
  map->m_extentFrame = new osg::Geode;
  map->m_extentFrame->addDrawable(
      CreateRectangleOutline(0.0f, 0.0f, extent.x(), extent.y(), kExtentFrameColour, 0.5f, 1.0f));
  // The frame starts hidden; ShowInView opens it for a highlighted instrument.
  map->m_extentFrame->setNodeMask(0);
  map->m_root->addChild(map->m_extentFrame.get());
  AttachViewNodes(view);
  // The paint manager translates a fixed instrument's roots only when its offset changes: new
  // nodes take the origin here.
  UpdatePosition();
}

void VhCInstrument::ShowInView(osgViewer::View* view) {
  if (!m_highlighted) return;
  if (GetMapObject(view) == nullptr) BuildViewNodes(view);
  VhCInstrumentMapObject* map = GetMapObject(view);
  if (map != nullptr && map->m_extentFrame.valid()) map->m_extentFrame->setNodeMask(~0u);
}

void VhCInstrument::AttachViewNodes(osgViewer::View* view) {
  VhCInstrumentMapObject* map = GetMapObject(view);
  if (!m_overlay.valid() || map == nullptr || !map->m_root.valid()) return;
  // An OSG group accepts the same child twice and would then draw it twice, hence the test.
  if (!m_overlay->containsNode(map->m_root.get())) m_overlay->addChild(map->m_root.get());
}

void VhCInstrument::DetachViewNodes(osgViewer::View* view) {
  VhCInstrumentMapObject* map = GetMapObject(view);
  if (!m_overlay.valid() || map == nullptr || !map->m_root.valid()) return;
  // Each call removes one occurrence, so the loop runs until none is left under the overlay.
  while (m_overlay->removeChild(map->m_root.get())) {
  }
}

void VhCInstrument::DetachAllViews() {
  for (auto& [view, map] : m_views) DetachViewNodes(view);
}

void VhCInstrument::HideAllViews() {
  // Written only where a root is shown (most are hidden already: those of the other views and
  // of hidden children).
  for (auto& [view, map] : m_views) {
    if (map && map->m_root.valid() && map->m_root->getNodeMask() != 0) {
      map->m_root->setNodeMask(0);
    }
  }
}

// The nodes stay in place; clearing the flag makes a kind such as the bar rebuild them in its next
// UpdateView.
void VhCInstrument::InvalidateViews() {
  for (auto& [view, map] : m_views) {
    if (map) map->m_built = false;
  }
}

void VhCInstrument::TranslateRoot(VhCInstrumentMapObject& map, float x, float y) {
  if (map.m_root.valid()) map.m_root->setMatrix(osg::Matrixd::translate(x, y, 0.0));
}

void VhCInstrument::UpdatePosition() {
  const scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
  const int screens = fullscreen.active ? GetFullscreenScreenCount() : 0;
  for (auto& [view, map] : m_views) {
    if (!map) continue;
    // An attached instrument stands at the projected position of its body, a fixed one at its
    // offset. Both are in shares of the view, where 1 is the full width or height.
    osg::Vec2f origin = m_attachedBody != nullptr ? m_position : m_offset;
    if (m_attachedBody == nullptr && screens > 1 && view != nullptr &&
        view == fullscreen.fullscreen_view.get()) {
      // Fixed across the whole span: the slave being culled shows its share.
      const int slave = GetFullscreenSlaveIndex(fullscreen.recorded_camera);
      // With three screens and an offset of 0.5 the span position is 1.5: slave 0 draws at 1.5 and
      // slave 2 at -0.5, both outside their screens, while slave 1 shows it at 0.5, its middle.
      origin.x() = m_offset.x() * static_cast<float>(screens) - static_cast<float>(slave);
    }
    TranslateRoot(*map, origin.x(), origin.y());
  }
}

void VhCInstrument::UpdateScreenPosition(osgViewer::View* view) {
  // Cleared directly, because SetPlaced(false) would also hide the roots in all views.
  m_placed = false;
  if (m_attachedBody == nullptr || view == nullptr) {
    m_position.set(0.0f, 0.0f);
    return;
  }
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  GetViewPixelExtent(view, x, y, width, height);
  osg::Matrixd matrix;
  m_attachedBody->GetMatrix(matrix);
  const osg::Vec3f point = ProjectToWindow(view, osg::Vec3f(matrix.getTrans()));
  // Pixels become shares of the view: the point 400, 450 in a view of 1600 by 900 gives 0.25, 0.5.
  // A view without area would divide by zero, so the position falls back to the origin.
  if (width > 0 && height > 0) {
    m_position.set(point.x() / static_cast<float>(width), point.y() / static_cast<float>(height));
  } else {
    m_position.set(0.0f, 0.0f);
  }
  UpdatePosition();
}

bool VhCInstrument::IsInView(osgViewer::View* view) { return IsInView(GetExtent(view)); }

// Tests whether the rectangle from p to p plus extent touches the unit square, edges included. At
// p.x = -0.2 a width of 0.3 reaches 0.1 and passes, while a width of 0.1 ends at -0.1 and fails.
bool VhCInstrument::IsInView(const osg::Vec2f& extent) const {
  const osg::Vec2f p = m_attachedBody != nullptr ? m_position : m_offset;
  // Offsets or sizes that are not numbers keep the instrument out of the view.
  if (IsFinite(extent) && IsFinite(p) && extent.x() + p.x() >= 0.0f && p.x() <= 1.0f &&
      extent.y() + p.y() >= 0.0f && p.y() <= 1.0f) {
    return true;
  }
  // A child instrument is shown with its parent, wherever it stands. (Asked last: the parent's
  // type check costs more than the rectangle test that settles most calls.)
  return GetParentInstrument() != nullptr;
}

// ---- Attachment ----------------------------------------------------------------------------------

void VhCInstrument::AttachToBody(VhC3DBody* body) {
  // A body that is not movable casts to null and is treated as a detachment.
  auto* movable = dynamic_cast<VhC3DMovableBody*>(body);
  if (movable == m_attachedBody) return;
  // The offsets of both states are kept, as the "attached_to" attribute keeps them.
  if (m_attachedBody != nullptr) {
    m_attachedOffset = m_offset;
  } else {
    // An instrument fixed at 0.4, 0.4 gets exactly that offset back after being attached and
    // released, whatever its offset was meanwhile.
    m_fixedOffset = m_offset;
  }
  SetAttachedBody(movable);
  if (movable == nullptr) {
    m_position.set(0.0f, 0.0f);
    m_offset = m_fixedOffset;
  } else {
    m_offset = m_attachedOffset;
  }
  // Runs after both the body and the offset are set, since it chooses between position and offset
  // by the body.
  UpdatePosition();
  InvalidateViews();
}

// Drops the pointer only when it is the given observer, and closes the roots because they were
// shown for it. This is not a user's change, so the instrument is not marked modified.
void VhCInstrument::ForgetObserver(const VhC3DObserver* observer) {
  if (observer != nullptr && m_observer == observer) {
    m_observer = nullptr;
    HideAllViews();
  }
}
