/*
 * Keeps a collection of instruments: it creates them by kind number through a table of factories,
 * replaces and deletes them, and passes attribute changes from the host model on to them. An
 * object cannot change its class, so a change of kind builds a second instrument, copies the
 * settings over and then removes the first; the legacy import uses the same scheme. Stored model
 * objects are turned into instruments here too. A kind's number is also its place in the caption
 * list, and a kind without a factory cannot be created.
 */
#include "scenorama/instruments/instruments.h"

#include <map>

#include "feedcore/string_converter.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ids.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/instruments/paint_manager.h"
#include "scenorama/routing/track_experiment.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/scene_model.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {
constexpr const char* kLogCategory = "instruments";
// Legacy files number their sections; a file cannot hold more than this many instruments.
constexpr int kMaxLegacySections = 100000;

// The factories by kind: the kind table's, as RegisterInstrumentKind left them.
std::map<std::int32_t, VhCInstrumentFactory>& Factories() {
  // Filled from the kind table on the first call and never freed, so the map stays usable until
  // the process ends.
  static auto* factories = [] {
    auto* map = new std::map<std::int32_t, VhCInstrumentFactory>;
    for (const auto& row : scenorama::instruments::InstrumentKinds()) {
      // A row without a factory is left out, so its kind counts as unknown until
      // RegisterInstrumentKind supplies one.
      if (row.factory) (*map)[row.kind] = row.factory;
    }
    return map;
  }();
  return *factories;
}

// A missing attribute reads as empty text, the same as an empty one.
std::string ReadText(IModelObject* object, const char* name) {
  auto attribute = scenorama::access::GetAttribute(object, name);
  return attribute ? scenorama::access::GetValueText(attribute.Get()) : std::string();
}
}  // namespace

// ---- Construction ---------------------------------------------------------------------------------

VhCInstruments::VhCInstruments(VhCScenoramaDocument* document,
                               VhCKinetraAbstractNavigatorObject* parent, bool hidden)
    : VhCKinetraAbstractNavigatorObject(document, parent, "", 1, ""), m_hidden(hidden) {
  m_captions.clear();
  const std::string captions = ComponentString(ids::str::kInstrumentKinds);
  SimulationDataPoints::VhCStringConverter::tokenizeAll(captions, m_captions, "|");
  // A kind the string has no caption for is shown with its row's.
  const auto& rows = scenorama::instruments::InstrumentKinds();
  // Goes on where the string stopped: with 3 captions and 5 rows, rows 3 and 4 supply the rest, so
  // each place still matches its kind number.
  for (std::size_t kind = m_captions.size(); kind < rows.size(); ++kind) {
    m_captions.push_back(rows[kind].caption);
  }
  m_paintManager = std::make_unique<VhCInstrumentsPaintManager>(this, document);
  m_mode = 2;
  m_overlay = nullptr;
  if (!hidden) m_item = scenorama::instruments::MakeInstrumentItem(this);
  // Registered last, when the captions, paint manager and tree item are in place for whoever finds
  // the collection through the scene.
  scenorama::scene::RegisterSceneInstruments(this);
}

VhCInstruments::~VhCInstruments() {
  // Taken out of the scene first, so that it is not handed a collection that is being torn down.
  // The paint manager goes next, since it lists the instruments that are deleted after it.
  scenorama::scene::UnregisterSceneInstruments(this);
  m_paintManager.reset();
  // The instruments go before the tree item under which their items hang.
  DeleteAll();
  m_overlay = nullptr;
  m_item.reset();
  m_captions.clear();
}

// ---- Factory ----------------------------------------------------------------------------------------

void VhCInstruments::RegisterInstrumentKind(std::int32_t kind, VhCInstrumentFactory factory) {
  // A later registration replaces the factory of its kind, and an empty factory removes the kind.
  // Instruments that exist already are not touched.
  if (factory) {
    Factories()[kind] = std::move(factory);
  } else {
    Factories().erase(kind);
  }
}

// Only runs the factory, and gives null for an unknown kind. Attaching the overlay node and
// selecting the tree item are left to the caller.
VhCInstrument* VhCInstruments::CreateByKind(std::int32_t kind, VhCScenoramaDocument* document,
                                            VhCKinetraAbstractNavigatorObject* parent,
                                            const std::string& name, bool show_in_navigator,
                                            bool persistent) {
  const auto found = Factories().find(kind);
  if (found == Factories().end()) return nullptr;
  return found->second(document, parent, name, show_in_navigator, persistent);
}

VhCInstrument* VhCInstruments::CreateInstrument(std::int32_t kind, const std::string& name,
                                                bool show_in_navigator, bool persistent) {
  // Checked before a name is searched for, so an unknown kind costs nothing and changes nothing.
  if (Factories().find(kind) == Factories().end()) return nullptr;
  std::string unique = name;
  // Runs only for an empty name and takes the first free number: with Instrument_1 and
  // Instrument_2 present the result is Instrument_3. A given name is not checked, which
  // RecreateInstrument needs because the old instrument still bears it.
  for (int i = 1; unique.empty(); ++i) {
    const std::string candidate = kt::Format("Instrument_%i", i);
    if (IsNameUnique(candidate)) unique = candidate;
  }
  VhCInstrument* instrument =
      CreateByKind(kind, GetDocument(), this, unique, show_in_navigator, persistent);
  if (instrument == nullptr) return nullptr;
  if (m_overlay.valid()) instrument->SetNode(m_overlay.get());
  if (GetDocument() != nullptr) {
    if (scenorama::instruments::InstrumentItemPort* item = instrument->GetInstrumentItem()) {
      item->SelectInTree();
    }
  }
  return instrument;
}

VhCInstrument* VhCInstruments::AddNumericInstrument(const std::string& name,
                                                    bool show_in_navigator, bool persistent,
                                                    bool is_new) {
  VhCInstrument* instrument =
      CreateInstrument(VhEInstrumentKind_Numeric, name, show_in_navigator, persistent);
  if (instrument != nullptr) instrument->StoreIsNew(is_new);
  return instrument;
}

// Builds an instrument of the kind that old has now, which may differ from its class. Old is
// removed only after its settings are copied; if creation fails it stays in the collection and
// null is returned.
VhCInstrument* VhCInstruments::RecreateInstrument(VhCInstrument* old) {
  if (old == nullptr) return nullptr;
  VhCInstrument* instrument = CreateInstrument(old->GetKind(), old->GetName(),
                                               old->GetShowInNavigator(), old->IsPersistent());
  if (instrument == nullptr) return nullptr;
  instrument->CopySettings(old);
  RemoveChild(old);
  return instrument;
}

VhCInstrument* VhCInstruments::ReplaceInstrument(VhCInstrument* old) {
  if (GetDocument() == nullptr || old == nullptr) return nullptr;
  // CreateByKind is used directly, so the new instrument is not selected in the tree at this point
  // as it would be by CreateInstrument.
  VhCInstrument* instrument = CreateByKind(old->GetKind(), GetDocument(), this, old->GetName(),
                                           old->GetShowInNavigator(), old->IsPersistent());
  if (instrument == nullptr) return nullptr;
  if (old->GetParent() == this) {
    // The old instrument stays alive until it leaves the collection.
    old->AddRef();
    instrument->SetNode(m_overlay.get());
    instrument->SetKind(old->GetKind());
    // Has to come before the old model object is removed below, because the attributes are read
    // from it.
    instrument->CopySettings(old);
    // Comes after CopySettings, which would otherwise leave the old position in place.
    instrument->SetPosition(0.0f, 0.0f);
    instrument->DetachAllViews();
    instrument->InvalidateViews();
    if (auto model = scenorama::scene::GetSceneAttributeModel()) {
      scenorama::access::RemoveObject(model.Get(), old->GetId());
    }
    old->RemoveFromParent();
    // Gives back the reference taken above; old must not be used after this unless the caller
    // holds a reference of its own.
    old->Release();
    if (scenorama::instruments::InstrumentItemPort* item = instrument->GetInstrumentItem()) {
      item->RefreshIcon();
      item->PublishSelection();
    }
  }
  return instrument;
}

std::int32_t VhCInstruments::DeleteInstrumentByName(const std::string& name) {
  for (VhCInstrument* instrument : GetInstrumentList()) {
    // Case is ignored and the first match is deleted. The loop runs over a separate list and
    // returns at once, so the removal does not disturb it.
    if (kt::EqualsIgnoreCase(instrument->GetName(), name)) return DeleteInstrument(instrument);
  }
  return 0;
}

std::int32_t VhCInstruments::DeleteInstrument(VhCInstrument* instrument) {
  // Only a direct child can be deleted here; null or an instrument with another parent gives 0.
  if (instrument == nullptr || instrument->GetParent() != this) return 0;
  RemoveChild(instrument);
  scenorama::scene::RefreshSelectedNavigatorItem();
  SetModified();
  return 1;
}

// Takes the head and asks for the count again each time, since a removal changes the list. Unlike
// DeleteInstrument it does not set the modified mark.
void VhCInstruments::DeleteAll() {
  while (GetChildCount() > 0) RemoveChild(GetChildren().GetHead());
}

namespace {
// dynamic_cast<VhCInstrument*>, cheaper for an object whose type is exactly one of the kinds'
// classes (the paint manager lists the instruments once per view and frame).
VhCInstrument* AsInstrument(VhCKinetraAbstractNavigatorObject* object) {
  if (object == nullptr) return nullptr;
  for (const auto& row : scenorama::instruments::InstrumentKinds()) {
    if (row.exact_cast == nullptr) continue;
    if (VhCInstrument* instrument = row.exact_cast(object)) return instrument;
  }
  // Reached by an object that is not exactly one of the listed classes. A derived instrument is
  // still found, and an object that is no instrument gives null.
  return dynamic_cast<VhCInstrument*>(object);
}
}  // namespace

std::vector<VhCInstrument*> VhCInstruments::GetInstrumentList() const {
  std::vector<VhCInstrument*> list;
  GetInstrumentList(list);
  return list;
}

// Refills the caller's vector, so one that is kept between calls can reuse its memory. Only direct
// children are listed, not instruments nested in others.
void VhCInstruments::GetInstrumentList(std::vector<VhCInstrument*>& list) const {
  list.clear();
  if (!HasChildList()) return;
  for (VhCKinetraAbstractNavigatorObject* child :
       const_cast<VhCInstruments*>(this)->GetChildren()) {
    if (VhCInstrument* instrument = AsInstrument(child)) list.push_back(instrument);
  }
}

// ---- Captions --------------------------------------------------------------------------------------

std::int32_t VhCInstruments::GetKindCaptions(std::vector<std::string>* captions) const {
  // A null pointer is allowed, for a caller that wants just the number of captions.
  if (captions != nullptr) *captions = m_captions;
  return static_cast<std::int32_t>(m_captions.size());
}

// The match is exact, case included. An unknown caption gives 0, which is also the kind of the
// first caption.
std::int32_t VhCInstruments::KindFromCaption(const std::string& caption) const {
  for (std::size_t i = 0; i < m_captions.size(); ++i) {
    if (m_captions[i] == caption) return static_cast<std::int32_t>(i);
  }
  return 0;
}

std::string VhCInstruments::CaptionFromKind(std::int32_t kind) const {
  // The sign is tested before the cast, since a negative number would turn into a huge index.
  if (kind < 0 || static_cast<std::size_t>(kind) >= m_captions.size()) return {};
  return m_captions[static_cast<std::size_t>(kind)];
}

scenorama::render::OverlayPaintManager* VhCInstruments::GetPaintManager() {
  return m_paintManager.get();
}

// ---- Change events ---------------------------------------------------------------------------------

void VhCInstruments::OnAttributeChanged(const std::string& object_id,
                                        const std::string& attribute_name, const VARIANT& value) {
  auto* instrument = dynamic_cast<VhCInstrument*>(FindObjectById(object_id));
  if (instrument == nullptr) return;
  // An instrument that loads, copies or adopts settings applies them itself; a change event of
  // its own writes must neither apply them twice nor replace it halfway.
  if (instrument->IsWritingOwnModel()) return;
  const kt::com::Variant copy(value);
  // ReplaceInstrument may take this instrument out of the collection, so a reference is held until
  // the last use below.
  instrument->AddRef();
  instrument->SetProperty(GetId(), attribute_name, copy);
  // Setting the kind that the object's class already has needs no new object. One that sits under
  // another parent is not replaced here.
  if (attribute_name == "instrument_type" && instrument->GetParent() == this &&
      instrument->GetKind() != instrument->GetClassKind()) {
    ReplaceInstrument(instrument);
  }
  instrument->Release();
}

// ---- The scene's port ------------------------------------------------------------------------------

bool VhCInstruments::BuildStoredInstrument(IModelObject* stored, bool rebind) {
  if (stored == nullptr) return false;
  auto model = scenorama::scene::RequireSceneAttributeModel();
  const std::string id = ReadText(stored, "internal_id");
  const std::string name = ReadText(stored, "name");
  std::int32_t kind = 0;
  if (auto type = scenorama::access::GetAttribute(stored, "instrument_type")) {
    kind = kt::com::Variant(scenorama::access::GetValue(type.Get())).ToInt32();
  }
  // Tested before the model is touched, so an unknown kind leaves no object behind. A stored
  // object without the attribute counts as kind 0.
  if (Factories().find(kind) == Factories().end()) return false;
  // With rebind the stored object itself joins the model under its id, and the instrument is bound
  // to it once its attributes are copied.
  if (rebind) scenorama::access::AddObject(model.Get(), id, stored);
  VhCInstrument* instrument = CreateInstrument(kind, name, true, true);
  if (instrument == nullptr) return false;
  instrument->CopyModelAttributes(stored);
  if (rebind) {
    instrument->RebindModelObject(id);
  } else {
    // The instrument keeps its own object, with the stored id, in the stored object's place.
    instrument->TakeStoredId(id);
  }
  instrument->InvalidateViews();
  return true;
}

void VhCInstruments::ImportLegacyInstruments(VhCIniAccessObject& ini) {
  DeleteAll();
  for (int i = 1; i <= kMaxLegacySections; ++i) {
    const std::string section = kt::Format("INSTRUMENT_%d", i);
    std::string name;
    // The first section without a name ends the import: with sections 1, 2 and 4, the last is not
    // read.
    if (ini.ReadValue(section, "Name", name) != S_OK) break;
    VhCInstrument* numeric = AddNumericInstrument("", true, true, false);
    if (numeric == nullptr) break;
    // Each section is loaded twice. This first pass, into a numeric instrument, finds the kind;
    // the second fills the object built for that kind.
    numeric->LoadIni(section, &ini);
    VhCInstrument* instrument = RecreateInstrument(numeric);
    if (instrument == nullptr) {
      // A kind that is not built here stays a numeric with its stored kind.
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              "instrument \"" + numeric->GetName() + "\" of kind \"" + numeric->GetKindCaption() +
                  "\" is shown as a numeric instrument");
      // RecreateInstrument removes the numeric instrument only when it succeeds, so it is still in
      // the collection here.
      instrument = numeric;
    }
    instrument->LoadIni(section, &ini);
    instrument->SetNode(m_overlay.get());
  }
}

std::vector<scenorama::scene::SceneInstrument*> VhCInstruments::GetAttachableInstruments() {
  std::vector<scenorama::scene::SceneInstrument*> list;
  for (VhCInstrument* instrument : GetInstrumentList()) list.push_back(instrument);
  return list;
}

void VhCInstruments::ForgetObserver(VhC3DObserver* observer) {
  std::vector<VhCKinetraAbstractNavigatorObject*> all;
  // Collects the whole subtree, so instruments nested in other instruments drop the observer too;
  // GetInstrumentList would miss them.
  CollectDescendants(all);
  for (VhCKinetraAbstractNavigatorObject* object : all) {
    if (auto* instrument = dynamic_cast<VhCInstrument*>(object)) instrument->ForgetObserver(observer);
  }
}
