// The instrument's settings in the host model (SetProperty, CopySettings) and in the legacy ini
// sections "INSTRUMENT_%d" (LoadIni, SaveIni).
#include <algorithm>
#include <cmath>

#include "feedcore/string_converter.h"
#include "instrument_values.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"

using SimulationDataPoints::VhCStringConverter;

using namespace scenorama::instruments::values;

// ---- SetProperty ----------------------------------------------------------------------------------

std::optional<osg::Vec2f> VhCInstrument::CheckedPair(const std::string& name, const VARIANT& value,
                                                     scenorama::scene::VhEValueRange range) {
  // The shared three-number check is asked for two numbers, so only x and y of its result carry
  // the pair. An empty result tells the caller to stay with the value it has.
  if (auto v = scenorama::scene::CheckedVec3(value, range, GetName(), name, 2)) {
    return osg::Vec2f(v->x(), v->y());
  }
  return std::nullopt;
}

// Adds an order rule to CheckedPair: 0 5 passes, while 5 3 and 5 5 are refused. A caller gets the
// same empty result whether the numbers or their order were at fault.
std::optional<osg::Vec2f> VhCInstrument::CheckedOrderedPair(const std::string& name,
                                                            const VARIANT& value) {
  const auto pair = CheckedPair(name, value);
  // The comparison is negated so that a NaN is refused too: every less-than with a NaN is false.
  if (pair && !(pair->x() < pair->y())) {
    // CheckedPair has accepted both numbers at this point, so the broken order has to be reported
    // here.
    scenorama::scene::FileReadReport::BadValue(
        GetName() + " \"" + name + "\"",
        kt::FormatFloat(pair->x()) + " " + kt::FormatFloat(pair->y()),
        "two numbers, the first below the second");
    return std::nullopt;
  }
  return pair;
}

// Returns true when the named property holds numbers and the value fails its check; the
// instrument's present value has then been handed to KeepOwnValue and SetProperty stops. False
// means either that the value passed or that the name is not checked here, so the caller goes on.
// No member is changed in either case.
bool VhCInstrument::RefusedInstrumentNumber(const std::string& name, const VARIANT& value) {
  // The font size in points, 1-1000 (one that is not positive draws no texts). The kind and
  // the flags read as they always did: a kind without a row as the first kind, a flag above 0
  // as on.
  if (name == "font_size") {
    if (scenorama::scene::CheckedInt(value, 1, 1000, GetName(), name)) return false;
    // A kept size of 0 or less would itself fail the 1-1000 check, so 14 is given in its place.
    KeepOwnValue(name, kt::com::Variant::Int(m_fontSize > 0 ? m_fontSize : 14));
    return true;
  }
  // Colours: three whole numbers 0-255.
  const auto byte = [](float component) {
    // Clamping comes first, so a component outside 0-1 still gives a number in 0-255. For example
    // 0.5 becomes 127.5 and rounds to 128, and 1.2 becomes 255.
    return static_cast<std::int32_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
  };
  // The argument is the colour the instrument has now, in components of 0-1; it is used only when
  // the new value is refused.
  const auto colour = [&](const osg::Vec4f& kept) {
    if (scenorama::scene::CheckedInts(value, 3, 0, 255, GetName(), name)) return false;
    KeepOwnValue(name, kt::com::Variant(kt::com::SafeArray::FromInt32s(
                           {byte(kept.r()), byte(kept.g()), byte(kept.b())})));
    return true;
  };
  if (name == "instrument_color") return colour(m_instrumentColor);
  if (name == "background_color") return colour(m_backgroundColor);
  if (name == "color_range_under" || name == "color_range_inside" || name == "color_range_over") {
    osg::Vec4f colours[3];
    GetRangeColors(colours[0], colours[1], colours[2]);
    // The index follows the order in which GetRangeColors fills the array: under, inside, over.
    const int index = name == "color_range_under" ? 0 : name == "color_range_inside" ? 1 : 2;
    return colour(colours[index]);
  }
  // The number format: digits before the point, decimals.
  if (name == "decimal_format") {
    if (scenorama::scene::CheckedInts(value, 2, 0, 30, GetName(), name)) return false;
    // The format is held as two floats, so both are cast back to the whole numbers that the
    // attribute takes.
    KeepOwnValue(
        name,
        kt::com::Variant(kt::com::SafeArray::FromInt32s(
            {static_cast<std::int32_t>(m_format.x()), static_cast<std::int32_t>(m_format.y())})));
    return true;
  }
  // Other names end here unchecked. Size, offset and range are checked in their own branches of
  // SetProperty.
  return false;
}

// The counterpart of CheckedPair for a single number, with no limit on its range. A refused value
// gives an empty result, so the caller can keep what it has.
std::optional<float> VhCInstrument::CheckedNumber(const std::string& name, const VARIANT& value) {
  return scenorama::scene::CheckedFloat(value, scenorama::scene::VhEValueRange::kAny, GetName(),
                                        name);
}

// Applies one named attribute to the instrument. VhCInstruments::OnAttributeChanged brings the
// host's changes here, and CopySettings sends each attribute it copies through the same branches.
// A name without a branch goes to the base class. Except after the early return for a refused
// number, the views are invalidated and a redraw is requested at the end, even if the value was
// replaced by the kept one.
void VhCInstrument::SetProperty(const std::string& object_id, const std::string& name,
                                const VARIANT& value) {
  // A number that is not one (told by the checks) is replaced by the value the instrument keeps.
  const auto keep = [&](const osg::Vec2f& kept) { KeepOwnValue(name, PlainTwoFloats(kept)); };
  // This has to come before the branches: those for the font size, the number format and the
  // colours convert the value without checking it again.
  if (RefusedInstrumentNumber(name, value)) return;
  if (name == "instrument_type") {
    // The kind's row gives the caption (unless the parent's list has one) and the size; a number
    // without a row reads as the table's first kind, without a size.
    const auto* row = scenorama::instruments::FindInstrumentKind(value.ToInt32());
    const auto& shown = row != nullptr ? *row : scenorama::instruments::InstrumentKinds().front();
    std::vector<std::string> captions;
    GetKindCaptions(captions);
    const auto k = static_cast<std::size_t>(shown.kind);
    const std::string text = k < captions.size() ? captions[k] : shown.caption;
    // A change of kind also resets the size, in the member and in the model. A kind without a
    // default size leaves the present size alone.
    if (row != nullptr && row->default_size) {
      StoreSize(row->default_size->x(), row->default_size->y());
      WriteAttribute("size", TwoFloats(*row->default_size));
    }
    // The object keeps its C++ class here. VhCInstruments::OnAttributeChanged afterwards compares
    // GetKind with GetClassKind and lets ReplaceInstrument build an object of the new kind if they
    // differ.
    SetKindCaption(text);
  } else if (name == "visible") {
    SetVisible(value.ToInt32() > 0);
  } else if (name == "signal_name") {
    std::string text = value.ToString();
    // StoreSettingsInModel writes this text for an empty signal name, so it is turned back into
    // the empty name here.
    if (text == "Not connected") text.clear();
    SetSignalName(text);
    // LookUpUnit is given no name, so the new signal name is set before the call. The unit found
    // replaces the old one in the instrument and in the model.
    const std::string unit = LookUpUnit();
    SetUnit(unit);
    WriteAttribute("unit", kt::com::Variant(unit));
  } else if (name == "unit") {
    // The stored unit is the instrument's unit (a scene loads before the data point names its
    // units).
    SetUnit(value.ToString());
  } else if (name == "attached_to") {
    const std::string text = value.ToString();
    VhCScene3D* scene = GetScene();
    if (scene != nullptr) {
      // The current offset is put away for the state being left, so that each state gets its own
      // offset back. A fixed instrument at 0.1 0.2 that is attached to a body and later set to
      // "static" returns to 0.1 0.2.
      if (m_attachedBody != nullptr) {
        m_attachedOffset = m_offset;
      } else {
        m_fixedOffset = m_offset;
      }
      // Empty text names no body: the instrument is fixed, like "static".
      if (text == "static" || text.empty()) {
        SetAttachedBody(nullptr);
        m_position.set(0.0f, 0.0f);
        m_offset = m_fixedOffset;
        // Called once the body, position and offset are all set, so that the fixed placement is
        // worked out from the new values.
        UpdatePosition();
        WriteAttribute("offset", TwoFloats(m_offset));
        if (auto model = scenorama::scene::GetSceneAttributeModel()) {
          scenorama::access::SelectObjects(model.Get(), {GetId()});
        }
      } else if (VhC3DBodies* group = scene->GetMovableBodiesGroup(0)) {
        SetAttachedBody(dynamic_cast<VhC3DMovableBody*>(group->FindObjectByName(text)));
        m_offset = m_attachedOffset;
        WriteAttribute("offset", TwoFloats(m_offset));
        if (auto model = scenorama::scene::GetSceneAttributeModel()) {
          scenorama::access::SelectObjects(model.Get(), {GetId()});
        }
      } else {
        // Without a group of movable bodies there is nothing to attach to: the instrument becomes
        // fixed and its offset stays as it is.
        SetAttachedBody(nullptr);
        m_position.set(0.0f, 0.0f);
        UpdatePosition();
      }
    }
  } else if (name == "observer") {
    if (VhCScene3D* scene = GetScene()) {
      VhC3DObserver* observer = nullptr;
      if (VhC3DObservers* observers = scene->GetObserverCollection()) {
        observer = observers->FindObserver(value.ToString());
        // A name that no observer has falls back to the first free observer. If the scene has no
        // observer collection at all, a null observer is set.
        if (observer == nullptr) {
          observer = dynamic_cast<VhC3DObserver*>(scene->GetFirstFreeObserver());
        }
      }
      SetObserver(observer);
    }
  } else if (name == "size") {
    // A size is more than 0 (an instrument of size 0 is not seen).
    if (const auto size = CheckedPair(name, value, scenorama::scene::VhEValueRange::kScaleFactor)) {
      StoreSize(size->x(), size->y());
      SetModified();
    } else if (m_size.x() > 0.0f && m_size.y() > 0.0f) {
      keep(m_size);
    } else {
      // No size of its own yet (a numeric instrument's kind has none): the one a new numeric
      // instrument is given in the views.
      const auto* row = scenorama::instruments::FindInstrumentKind(m_kind);
      const osg::Vec2f size =
          row != nullptr && row->default_size ? *row->default_size : osg::Vec2f(0.2f, 0.06f);
      // The replacement is stored before it is written back, so the instrument and its attribute
      // hold the same size.
      StoreSize(size.x(), size.y());
      keep(size);
    }
  } else if (name == "font_size") {
    StoreFontSize(value.ToInt32());
    SetModified();
  } else if (name == "offset") {
    if (const auto offset = CheckedPair(name, value)) {
      m_offset = *offset;
      // The roots move now (the paint manager translates a fixed instrument's roots only when
      // its offset changes).
      UpdatePosition();
      SetModified();
    } else {
      keep(m_offset);
    }
  } else if (name == "range") {
    if (const auto range = CheckedOrderedPair(name, value)) {
      StoreRange(range->x(), range->y());
      SetModified();
    } else {
      keep(m_range);
    }
  } else if (name == "decimal_format") {
    const osg::Vec2i format = VhCSafeArrayValue(value).GetInt2();
    StoreFormat(static_cast<float>(format.x()), static_cast<float>(format.y()));
    SetModified();
  } else if (name == "instrument_color") {
    const osg::Vec4f c = ColourElements(value);
    // The elements are on the 0-255 scale, and this setter takes them as whole numbers; the range
    // colours below are divided by 255 instead.
    SetInstrumentColor(Truncate(c.r()), Truncate(c.g()), Truncate(c.b()));
  } else if (name == "background_color") {
    const osg::Vec4f c = ColourElements(value);
    SetBackgroundColor(Truncate(c.r()), Truncate(c.g()), Truncate(c.b()));
  } else if (name == "background_enabled") {
    SetBackgroundEnabled(value.ToInt32() > 0);
  } else if (name == "color_range_under" || name == "color_range_inside" ||
             name == "color_range_over") {
    osg::Vec4f colours[3];
    // SetRangeColors takes all three colours at once, so the present ones are read first and the
    // two that are not named go back unchanged.
    GetRangeColors(colours[0], colours[1], colours[2]);
    const osg::Vec4f c = ColourElements(value);
    const int index = name == "color_range_under" ? 0 : name == "color_range_inside" ? 1 : 2;
    // Brings 0-255 to the 0-1 scale with full opacity: 255 51 0 becomes 1.0 0.2 0.0.
    colours[index].set(c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, 1.0f);
    SetRangeColors(colours[0], colours[1], colours[2]);
  } else {
    VhCKinetraAbstractNavigatorObject::OnAttributeChanged(object_id, name, value);
    // The base class handles the name first; the tree item, if there is one, and the child
    // instruments follow with what GetName then returns.
    if (name == "name") {
      if (m_item) m_item->SetItemText(GetName());
      NameChildInstruments();
    }
  }
  InvalidateViews();
  scenorama::scene::GetSceneHost().RequestRedraw();
}

// ---- CopySettings ----------------------------------------------------------------------------------

void VhCInstrument::CopySettings(VhCInstrument* source) {
  // Works in two passes: the Store and Set calls copy the members directly, then the attributes
  // that both model objects carry are copied and applied. Null, or the instrument itself as
  // source, changes nothing.
  if (source == nullptr || source == this) return;
  // 1. The settings themselves.
  SetHighlighted(source->IsHighlighted());
  SetPlaced(source->IsPlaced());
  StoreSignalName(source->GetSignalName());
  StoreUnit(source->GetUnit());
  StoreLegacyStreamIndex(source->GetLegacyStreamIndex());
  // The copy refers to the same observer and body as the source; no new ones are made.
  StoreObserver(source->GetObserver());
  StoreAttachedBody(source->GetAttachedBodyConst());
  SetPosition(source->GetPosition().x(), source->GetPosition().y());
  StoreOffset(source->GetOffset().x(), source->GetOffset().y());
  StoreRange(source->GetRange().x(), source->GetRange().y());
  StoreFormat(source->GetFormat().x(), source->GetFormat().y());
  osg::Vec4f under;
  osg::Vec4f inside;
  osg::Vec4f over;
  source->GetRangeColors(under, inside, over);
  StoreRangeColors(under, inside, over);
  StoreInstrumentColorF(source->GetInstrumentColor());
  StoreBackgroundEnabled(source->IsBackgroundEnabled());
  StoreBackgroundColorF(source->GetBackgroundColor());
  SetValue(source->GetValueVariant());
  StoreMinTextWidth(source->GetMinTextWidth());
  StoreIsNew(source->IsNew());
  // 2. The model attributes, from the source's own object (a working copy's object is not in
  // the model). The copy keeps its identity: its id, name and kind are not taken.
  kt::com::ComPtr<IModelObject> own = GetModelObject();
  // Without a model object on both sides the copy ends here, with the members already taken over.
  if (!own) return;
  kt::com::ComPtr<IModelObject> from = source->GetModelObject();
  if (!from) return;
  // Stays in force until the method returns, so the identity written in step 3 is covered as well
  // as the loop.
  ScopedModelWrite writing(*this);
  for (const auto& attribute : scenorama::access::GetAttributes(own.Get())) {
    const std::string name = scenorama::access::GetName(attribute.Get());
    // Sending instrument_type through SetProperty would also reset the size to the kind's default.
    if (name == "internal_id" || name == "name" || name == "instrument_type") continue;
    // An attribute that only one of the two objects carries (the orientation or form an
    // instrument adds to its own object) is not copied: the kinds copy those settings themselves.
    auto copied = scenorama::access::GetAttribute(from.Get(), name);
    if (!copied) continue;
    const kt::com::Variant value = scenorama::access::GetValue(copied.Get());
    scenorama::access::SetValue(attribute.Get(), value);
    // The copy applies the value itself (its change event is not delivered while it writes).
    SetProperty(GetId(), name, value);
  }
  // 3. The identity stays the copy's own.
  scenorama::access::SetAttributeValue(own.Get(), "internal_id", kt::com::Variant(GetId()));
  scenorama::access::SetAttributeValue(own.Get(), "instrument_type",
                                       kt::com::Variant::Int(GetKind()));
  scenorama::access::SetAttributeValue(own.Get(), "name", kt::com::Variant(GetName()));
}

// ---- Legacy ini sections --------------------------------------------------------------------------

HRESULT VhCInstrument::LoadIni(const std::string& section, VhCIniAccessObject* ini) {
  if (ini == nullptr) return -1;
  std::string text;
  // The text is emptied before each read, so a missing key cannot pass on the value of the key
  // before it.
  const auto read = [&](const char* key) {
    text.clear();
    return ini->ReadValue(section, key, text);
  };
  // 1.
  HRESULT hr = read("Visible");
  // Only the number 1 makes the instrument visible; a missing key reads as 0 and hides it.
  StoreVisible(IniInt(hr, text, 0) == 1);
  if (read("Name") == S_OK) SetName(text);
  // During an import the first load runs on a numeric instrument, and the kind stored here decides
  // what RecreateInstrument builds from it.
  if (read("InstrumentType") == S_OK) StoreKindCaption(text);
  if (read("Caption") == S_OK) StoreSignalName(text);
  // Read after Caption, so SignalName wins when a section has both keys.
  if (read("SignalName") == S_OK) StoreSignalName(text);
  if (read("Unit") == S_OK) StoreUnit(text);
  // 2.
  hr = read("IDS");
  StoreLegacyStreamIndex(IniInt(hr, text, 0));
  // An index from 1 to 24 switches the parent collection to mode 1. A missing key reads as 0 and
  // leaves the mode alone, as does a parent that is not a VhCInstruments.
  if (GetLegacyStreamIndex() >= 1 && GetLegacyStreamIndex() <= 24) {
    if (auto* collection = dynamic_cast<VhCInstruments*>(GetParent())) collection->SetMode(1);
  }
  // 3.
  VhCScene3D* scene = GetScene();
  // Bodies and observers are looked up by name in the scene, so without a parent or a scene both
  // links are cleared.
  if (GetParent() != nullptr && scene != nullptr) {
    VhC3DMovableBody* body = nullptr;
    // SaveIni writes an empty name for a fixed instrument; empty text and a missing key both leave
    // the body null.
    if (read("ConnectedMovable") == S_OK && !text.empty()) {
      if (VhC3DBodies* group = scene->GetMovableBodiesGroup(0)) {
        body = dynamic_cast<VhC3DMovableBody*>(group->FindObjectByName(text));
      }
    }
    StoreAttachedBody(body);
    // The first free observer is used only when the key is missing. A key that is present goes to
    // FindObserver, whatever its text.
    if (read("ConnectedObserver") == S_OK) {
      StoreObserver(dynamic_cast<VhC3DObserver*>(scene->FindObserver(text)));
    } else {
      StoreObserver(dynamic_cast<VhC3DObserver*>(scene->GetFirstFreeObserver()));
    }
  } else {
    StoreAttachedBody(nullptr);
    StoreObserver(nullptr);
  }
  // 4.
  hr = read("OffsetX");
  const float offset_x = IniFloat(hr, text, 0.0f);
  hr = read("OffsetY");
  const float offset_y = IniFloat(hr, text, 0.0f);
  StoreOffset(offset_x, offset_y);
  // Each half of a pair has its own default, so a section with only SizeX=0.5 gives a size of 0.5
  // by 0.2.
  hr = read("SizeX");
  const float size_x = IniFloat(hr, text, 0.2f);
  hr = read("SizeY");
  const float size_y = IniFloat(hr, text, 0.2f);
  StoreSize(size_x, size_y);
  hr = read("RangeMin");
  const float range_min = IniFloat(hr, text, 0.0f);
  hr = read("RangeMax");
  const float range_max = IniFloat(hr, text, 0.0f);
  StoreRange(range_min, range_max);
  // Without these keys a number is shown with 8 digits before the point and 3 decimals.
  hr = read("FormatPredecimal");
  const float predecimal = IniFloat(hr, text, 8.0f);
  hr = read("FormatDecimal");
  const float decimals = IniFloat(hr, text, 3.0f);
  StoreFormat(predecimal, decimals);
  // 5.
  osg::Vec4f colours[3];
  // The present colours are the starting point, so a key that is missing or empty keeps its
  // colour.
  GetRangeColors(colours[0], colours[1], colours[2]);
  const char* colour_keys[3] = {"RangeColorUnder", "RangeColorInside", "RangeColorOver"};
  for (int i = 0; i < 3; ++i) {
    if (read(colour_keys[i]) == S_OK && !text.empty()) {
      std::int32_t r = 0;
      std::int32_t g = 0;
      std::int32_t b = 0;
      IniColour(text, r, g, b);
      colours[i].set(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                     static_cast<float>(b) / 255.0f, 1.0f);
    }
  }
  StoreRangeColors(colours[0], colours[1], colours[2]);
  // 6.
  std::int32_t r = 0;
  std::int32_t g = 0;
  std::int32_t b = 0;
  if (read("InstrumentColor") == S_OK && !text.empty()) {
    IniColour(text, r, g, b);
    StoreInstrumentColor(r, g, b);
  }
  hr = read("Background");
  StoreBackgroundEnabled(IniInt(hr, text, 0) == 1);
  // This last read also gives the method's result. A key missing earlier does not show in it,
  // since a default or the present value has taken its place.
  const HRESULT result = read("BackgroundColor");
  if (result == S_OK && !text.empty()) {
    // IniColour sets all three numbers each time, so nothing of the instrument colour is left over
    // in r, g and b.
    IniColour(text, r, g, b);
    StoreBackgroundColor(r, g, b);
  }
  // 7. The model object takes what was read. The instrument applied the values itself: they are
  // stored without change events, so nothing replaces the instrument while it loads.
  VhCInstrument::StoreSettingsInModel();
  return result;
}

// Writes the members to the model object in the forms that SetProperty reads. An instrument
// without a model object is left as it is.
void VhCInstrument::StoreSettingsInModel() {
  if (ModelObject() == nullptr) return;
  ScopedModelWrite writing(*this);
  StoreAttribute("name", kt::com::Variant(GetName()));
  StoreAttribute("observer",
                 kt::com::Variant(m_observer != nullptr ? m_observer->GetName() : std::string()));
  StoreAttribute("instrument_type", kt::com::Variant::Int(GetKind()));
  StoreAttribute("visible", kt::com::Variant::Int(IsVisible() ? 1 : 0));
  // An empty name is shown as "Not connected" and a missing body as "static"; SetProperty turns
  // both texts back.
  StoreAttribute("signal_name", kt::com::Variant(m_signalName.empty() ? std::string("Not connected")
                                                                      : m_signalName));
  StoreAttribute("unit", kt::com::Variant(m_unit));
  StoreAttribute("attached_to", kt::com::Variant(m_attachedBody != nullptr
                                                     ? m_attachedBody->GetName()
                                                     : std::string("static")));
  StoreAttribute("offset", PlainTwoFloats(m_offset));
  StoreAttribute("size", PlainTwoFloats(m_size));
  StoreAttribute("range", PlainTwoFloats(m_range));
  // The format is held as floats but stored as whole numbers, with any fraction cut off.
  StoreAttribute("decimal_format", TwoInts(Truncate(m_format.x()), Truncate(m_format.y())));
  StoreAttribute("background_enabled", kt::com::Variant::Int(IsBackgroundEnabled() ? 1 : 0));
  // ColourInts cuts instead of rounding, so a component of 0.5 is stored as 127. Alpha is not
  // stored.
  StoreAttribute("instrument_color", ColourInts(m_instrumentColor));
  StoreAttribute("background_color", ColourInts(m_backgroundColor));
  StoreAttribute("color_range_under", ColourInts(m_rangeColors[0]));
  StoreAttribute("color_range_inside", ColourInts(m_rangeColors[1]));
  StoreAttribute("color_range_over", ColourInts(m_rangeColors[2]));
}

// The counterpart of LoadIni, with the same section and key names. An instrument that is not
// persistent writes nothing and gives -1, as does a null ini object.
HRESULT VhCInstrument::SaveIni(const std::string& section, VhCIniAccessObject* ini) {
  if (ini == nullptr || !m_persistent) return -1;
  HRESULT hr = S_OK;
  const auto write = [&](const char* key, const std::string& text) {
    // Each write replaces the result of the one before, so the caller gets the result of the last
    // key, BackgroundColor.
    hr = ini->WriteValue(section, key, text, 1);
  };
  write("Visible", kt::Format("%i", IsVisible() ? 1 : 0));
  write("Name", GetName());
  write("InstrumentType", GetKindCaption());
  // Only SignalName is written; LoadIni also accepts the signal name under the key Caption.
  write("SignalName", m_signalName);
  write("Unit", m_unit);
  write("IDS", kt::Format("%i", GetLegacyStreamIndex()));
  write("ConnectedMovable", m_attachedBody != nullptr ? m_attachedBody->GetName() : std::string());
  write("ConnectedObserver", m_observer != nullptr ? m_observer->GetName() : std::string());
  // "%f" writes six decimals, so 0.2 is stored as 0.200000 and finer steps are lost.
  write("OffsetX", kt::Format("%f", static_cast<double>(m_offset.x())));
  write("OffsetY", kt::Format("%f", static_cast<double>(m_offset.y())));
  write("SizeX", kt::Format("%f", static_cast<double>(m_size.x())));
  write("SizeY", kt::Format("%f", static_cast<double>(m_size.y())));
  write("RangeMin", kt::Format("%f", static_cast<double>(m_range.x())));
  write("RangeMax", kt::Format("%f", static_cast<double>(m_range.y())));
  // Written without decimals, so a stored 8.0 appears as 8.
  write("FormatPredecimal", kt::Format("%1.0f", static_cast<double>(m_format.x())));
  write("FormatDecimal", kt::Format("%1.0f", static_cast<double>(m_format.y())));
  // Three numbers in the order red, green, blue, as IniColour reads them. Alpha is not written;
  // LoadIni gives the range colours an alpha of 1.
  write("RangeColorUnder", ColourText(m_rangeColors[0]));
  write("RangeColorInside", ColourText(m_rangeColors[1]));
  write("RangeColorOver", ColourText(m_rangeColors[2]));
  write("InstrumentColor", ColourText(m_instrumentColor));
  write("Background", kt::Format("%i", IsBackgroundEnabled() ? 1 : 0));
  write("BackgroundColor", ColourText(m_backgroundColor));
  return hr;
}
