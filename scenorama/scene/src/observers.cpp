/*
 * Manages the observers of a scene or of one track as children of a navigator object, and covers
 * their naming, lookup, deletion and creation from files. A collection built without a track is
 * the scene's own; one built with a track holds copies of the scene's observers and borrows its
 * two free ones. Names are the link between the two kinds: a copy carries the name of its scene
 * observer, and lookups and view reassignment go by it. CreateObserver is the one place where
 * observers are made. The walks go over the vector from GetObservers, so children can be removed
 * on the way.
 */
#include "scenorama/scene/observers.h"

#include <algorithm>
#include <filesystem>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/resources.h"
#include "scene_values.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/ids.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/ini_access.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/scene/scene_ui.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace values = scenorama::scene::values;
using scenorama::scene::CheckedRotation;
using scenorama::scene::FileReadReport;
using scenorama::scene::IsInRange;
using scenorama::scene::VhEValueRange;

namespace {

constexpr const char* kLogCategory = "scene";

// The string is allocated once and never deleted, so it stays usable while other static objects
// are being destroyed at exit.
std::string& DefaultObserversFolder() {
  static auto* folder = new std::string;
  return *folder;
}

// Counts the run of '#' at the end: "Rear ##" gives 2, "Rear # 1" gives 0, and an empty name gives
// 0.
std::size_t TrailingHashes(const std::string& name) {
  std::size_t count = 0;
  for (auto it = name.rbegin(); it != name.rend() && *it == '#'; ++it) ++count;
  return count;
}

}  // namespace

void SetDefaultObserversFolder(const std::string& folder) { DefaultObserversFolder() = folder; }

// An empty stored folder means that none was set, and the component directory is used instead.
// Setting an empty string therefore brings back that default.
std::string GetDefaultObserversFolder() {
  if (!DefaultObserversFolder().empty()) return DefaultObserversFolder();
  return scenorama::scene::GetSceneHost().GetComponentDirectory().string();
}

VhC3DObservers::VhC3DObservers(VhCScenoramaDocument* document,
                               VhCKinetraAbstractNavigatorObject* parent, VhCScene3D* scene,
                               VhCTrack* track)
    : VhCKinetraAbstractNavigatorObject(document, parent, "", 1, ""),
      m_scene(scene),
      m_item(scenorama::scene::MakeNavigatorItem(this)),
      m_track(track) {
  // The position of a name in this '|'-separated string is its behaviour index, which
  // GetBehaviourIndex and GetBehaviourName translate. Reordering the string changes the indices.
  for (std::string& name : kt::Split(ComponentString(ids::str::kObserverBehaviours), '|')) {
    m_behaviourNames.push_back(kt::Trim(name));
  }
  // Only the scene's collection puts its item into the navigator tree; a track's collection keeps
  // its item out of it here.
  if (m_track == nullptr) m_item->InsertAndBind();
}

// A track's collection that took its free observers from the scene does not own them, so it drops
// both pointers before the rest is torn down.
VhC3DObservers::~VhC3DObservers() {
  if (m_sharedFreeObservers) {
    m_free1 = nullptr;
    m_free2 = nullptr;
  }
  m_item->RemoveFromTree();
}

// A given name is used as it stands, without a check for uniqueness; only an empty one is replaced
// by a generated name. The new observer gets this collection as its parent, and callers find it
// later through the child list.
VhC3DObserver* VhC3DObservers::CreateObserver(const std::string& name, bool user_visible,
                                              bool ordinary) {
  std::string chosen = name;
  // The search starts at the remembered number, not at 1, so a long list is not tested from the
  // start each time. With the hint at 3 and "Observer_3" taken, "Observer_4" is chosen and the
  // hint becomes 5. The loop ends as soon as a name is chosen.
  for (std::int32_t i = m_firstFreeDefaultName; chosen.empty(); ++i) {
    const std::string candidate = kt::Format("Observer_%i", i);
    if (IsNameUnique(candidate)) {
      chosen = candidate;
      m_firstFreeDefaultName = i + 1;
    }
  }
  auto* observer = new VhC3DObserver(GetDocument(), this, chosen, user_visible, ordinary);
  SetModified();
  return observer;
}

void VhC3DObservers::CreateFreeObservers() {
  m_free1 = CreateObserver("Free1", true, false);
  m_free1->SetBehaviour(VhEObserver_Free);
  m_free1->SetFreeObserver(true);
  m_free2 = CreateObserver("Free2", true, false);
  m_free2->SetBehaviour(VhEObserver_Free);
  m_free2->SetFreeObserver(true);
}

// Lowers the hint for default names when such a name becomes free, so that the gap is filled again
// by CreateObserver.
void VhC3DObservers::OnChildNameReleased(const std::string& name) {
  constexpr std::string_view kPrefix = "Observer_";
  if (!kt::StartsWithIgnoreCase(name, kPrefix)) return;
  const std::optional<std::int32_t> number = kt::ParseInt32(name.substr(kPrefix.size()));
  // Formatting the number back rejects names that CreateObserver would not generate: "Observer_07"
  // parses as 7 but does not equal "Observer_7", so it leaves the hint alone.
  if (!number || *number < 1 || !kt::EqualsIgnoreCase(name, kt::Format("Observer_%i", *number))) {
    return;
  }
  // The hint only moves down here. With it at 6, releasing "Observer_3" sets it to 3; the next
  // search then passes over 4 and 5 if they are still taken.
  m_firstFreeDefaultName = std::min(m_firstFreeDefaultName, *number);
}

VhC3DObserver* VhC3DObservers::FindChildObserver(const std::string& name) const {
  // The children are the observers.
  return dynamic_cast<VhC3DObserver*>(FindObjectByName(name));
}

// Own children come first. A track's collection then also looks in the scene's collection, but
// accepts an observer from there only if its behaviour is free; another scene observer without a
// copy here gives null.
VhC3DObserver* VhC3DObservers::FindObserver(const std::string& name) const {
  if (VhC3DObserver* own = FindChildObserver(name)) return own;
  if (m_track != nullptr && m_scene != nullptr) {
    if (VhC3DObservers* scene_observers = m_scene->GetObserverCollection()) {
      VhC3DObserver* observer = scene_observers->FindChildObserver(name);
      if (observer != nullptr && observer->GetBehaviour() == VhEObserver_Free) return observer;
    }
  }
  return nullptr;
}

// The replacement is the first free observer of the scene's collection, even when this is called
// on a track's collection. Nothing happens without a UI port or a scene, or when the observer is
// that free observer itself.
void VhC3DObservers::ReassignViewsToFreeObserver(VhC3DObserver* observer) {
  VhCSceneUiPort* port = GetSceneUiPort();
  if (port == nullptr || m_scene == nullptr || observer == nullptr) return;
  VhC3DObservers* scene_observers = m_scene->GetObserverCollection();
  VhC3DObserver* free1 = scene_observers != nullptr ? scene_observers->GetFreeObserver1() : nullptr;
  if (free1 == nullptr || free1 == observer) return;
  port->ReassignObserverByName(*m_scene, observer, free1->GetName());
}

// Returns a separate vector of the children that are observers, in list order. Callers may remove
// children while they walk it, but the pointers to removed ones must not be used afterwards.
std::vector<VhC3DObserver*> VhC3DObservers::GetObservers() const {
  std::vector<VhC3DObserver*> out;
  if (!HasChildList()) return out;
  for (VhCKinetraAbstractNavigatorObject* child :
       const_cast<VhC3DObservers*>(this)->GetChildren()) {
    if (auto* observer = dynamic_cast<VhC3DObserver*>(child)) out.push_back(observer);
  }
  return out;
}

bool VhC3DObservers::DeleteObserver(const std::string& name) {
  return DeleteObserver(dynamic_cast<VhC3DObserver*>(FindObjectByName(name)));
}

// Takes only direct children. The free observers that a track borrows have the scene's collection
// as parent, so a track's collection refuses to delete them.
bool VhC3DObservers::DeleteObserver(VhC3DObserver* observer) {
  if (observer == nullptr || observer->GetParent() != this) return false;
  // Views that show the observer fall back to the first free observer.
  ReassignViewsToFreeObserver(observer);
  // Cleared before the child is removed, so that neither member is left pointing at a removed
  // observer.
  if (observer == m_free1) m_free1 = nullptr;
  if (observer == m_free2) m_free2 = nullptr;
  RemoveChild(observer);
  scenorama::scene::RefreshSelectedNavigatorItem();
  SetModified();
  return true;
}

// Renames the observer only if the name lookup finds a different object first; the first holder of
// a name keeps it. Returns true only when a rename took place.
bool VhC3DObservers::MakeImportedNameUnique(VhC3DObserver* observer) {
  if (observer == nullptr || observer->GetParent() != this) return false;
  const std::string name = observer->GetName();
  VhCKinetraAbstractNavigatorObject* first = FindObjectByName(name);
  if (first == nullptr || first == observer) return false;
  // The counter is kept per lower-case name, so many equal names do not each search from 2. A
  // second "Cam" becomes "Cam (2)" and leaves the counter at 3, where the third one starts. A new
  // map entry begins at 0 and is raised to 2.
  std::int32_t& next = m_nextSuffix[kt::ToLower(name)];
  if (next < 2) next = 2;
  std::string unique;
  for (;; ++next) {
    unique = kt::Format("%s (%d)", name.c_str(), next);
    if (IsNameUnique(unique)) break;
  }
  ++next;
  observer->ApplyName(unique);
  // The model object holds its own copy of the name, which has to follow the rename.
  if (auto object = observer->GetModelObject()) {
    values::Write(object.Get(), "name", kt::com::Variant(unique), "string");
  }
  FileReadReport::RenamedObserver(name, unique);
  return true;
}

void VhC3DObservers::DeleteUserObservers() {
  // In list order, as one at a time from the front; the list is walked once.
  for (VhC3DObserver* observer : GetObservers()) {
    // The two free observers stay, since views of the removed observers are moved to the first of
    // them.
    if (observer == m_free1 || observer == m_free2) continue;
    ReassignViewsToFreeObserver(observer);
    RemoveChild(observer);
  }
}

// The comparison is exact, including case. An unknown name gives 0, the same as the first
// behaviour, so the result does not tell the two apart.
std::int32_t VhC3DObservers::GetBehaviourIndex(const std::string& name) const {
  const auto found = std::find(m_behaviourNames.begin(), m_behaviourNames.end(), name);
  return found == m_behaviourNames.end()
             ? 0
             : static_cast<std::int32_t>(found - m_behaviourNames.begin());
}

std::string VhC3DObservers::GetBehaviourName(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_behaviourNames.size()) return {};
  return m_behaviourNames[static_cast<std::size_t>(index)];
}

void VhC3DObservers::UpdateAll() {
  for (VhC3DObserver* observer : GetObservers()) observer->Update();
}

void VhC3DObservers::ResetAllSmoothing() {
  for (VhC3DObserver* observer : GetObservers()) observer->ResetSmoothing();
}

// ---- Tracks ---------------------------------------------------------------------------------

VhC3DObserver* VhC3DObservers::MakeTrackCopy(VhC3DObserver* scene_observer, VhCTrack* track) {
  // The copy is attached to the track's clone of the body. The clone is null when there is no
  // track manager, when the scene observer has no attached body, or when the manager finds no
  // clone.
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  VhC3DMovableBody* source = scene_observer->GetAttachedBody();
  VhC3DMovableBody* clone =
      manager != nullptr && source != nullptr ? manager->FindCloneOf(track, source) : nullptr;
  // One copy per scene observer: a copy that the track has already takes the values again.
  VhC3DObserver* copy = FindChildObserver(scene_observer->GetName());
  if (copy == nullptr) {
    copy = CreateObserver(scene_observer->GetName(), false, false);
    // A copy is made anew from the scene's observer whenever the track is built: it is not
    // stored (the file holds the scene's observers, and a save of an unchanged scene adds no
    // copies). Its data-model object stays its own, outside the model.
    if (auto model = scenorama::scene::GetSceneAttributeModel()) {
      scenorama::access::RemoveObject(model.Get(), copy->GetId());
    }
  }
  // Runs for new and existing copies alike, which makes a repeated call refresh the values instead
  // of adding a second copy.
  scene_observer->CopyToTrackObserver(copy, clone);
  return copy;
}

void VhC3DObservers::CopyFromScene(VhC3DObservers* scene_collection, VhCTrack* track) {
  if (scene_collection == nullptr) return;
  for (VhC3DObserver* observer : scene_collection->GetObservers()) {
    // The free observers are shared, not copied; the pointers are taken over below.
    if (observer == scene_collection->m_free1 || observer == scene_collection->m_free2) continue;
    MakeTrackCopy(observer, track);
  }
  m_free1 = scene_collection->m_free1;
  m_free2 = scene_collection->m_free2;
  // Tells the destructor that the two pointers are borrowed from the scene's collection.
  m_sharedFreeObservers = true;
}

void VhC3DObservers::AddTrackCopyOfObserver(VhC3DObserver* scene_observer, VhCTrack* track) {
  if (scene_observer == nullptr || track == nullptr) return;
  MakeTrackCopy(scene_observer, track);
}

// Meant to be called on the scene's collection. Returns -1 when it is called on a track's
// collection, or when the track, its manager, its observers or its clone of the body is missing; 0
// means that all were there but no observer is attached to that body.
std::int32_t VhC3DObservers::CopyObserversOfBodyToTrack(const std::string& body_name,
                                                        VhCTrack* track) {
  scenorama::scene::SceneTrackManager* manager = scenorama::scene::GetSceneTrackManager();
  if (m_track != nullptr || track == nullptr || manager == nullptr) return -1;
  VhC3DObservers* target = manager->GetObservers(track);
  if (target == nullptr || manager->FindCloneBody(track, body_name) == nullptr) return -1;
  std::int32_t copies = 0;
  for (VhC3DObserver* observer : GetObservers()) {
    if (observer->GetAttachedBodyName() != body_name) continue;
    target->MakeTrackCopy(observer, track);
    ++copies;
  }
  return copies;
}

std::int32_t VhC3DObservers::DeleteObserversOfBody(VhC3DMovableBody* body) {
  if (body == nullptr) return 0;
  // The names are gathered first and the deletions follow in a second pass, so the test of the
  // attachment is finished before any child goes.
  std::vector<std::string> names;
  for (VhC3DObserver* observer : GetObservers()) {
    if (observer->GetAttachedBody() == body) names.push_back(observer->GetName());
  }
  for (const std::string& name : names) DeleteObserver(name);
  return static_cast<std::int32_t>(names.size());
}

// ---- Default observers ----------------------------------------------------------------------

void VhC3DObservers::RunDefaultObserverCreation() {
  // Creates default observers for each listed body, provided that the experiment asks for them.
  // Names that are empty or match no body are passed over.
  const std::optional<scenorama::scene::ExperimentInfo> info =
      scenorama::scene::GetExperimentInfo();
  if (!info || !info->generate_default_observers) return;
  if (GetDocument() == nullptr || m_scene == nullptr) return;
  auto* bodies = dynamic_cast<VhCMovableBodies*>(m_scene->GetMovableBodiesGroup(0));
  if (bodies == nullptr) return;
  if (bodies->GetChildCount() == 0) {
    GetScenoramaMessageHandler()->DisplayWarning(304, "", "");
    return;
  }
  for (const std::string& name : kt::Split(info->movables_list, '|')) {
    if (name.empty()) continue;
    VhC3DMovableBody* body = bodies->FindBodyByName(name);
    if (body == nullptr) continue;
    CreateDefaultObservers(body->GetName());
    // CreateDefaultObservers names its observers after the body but does not attach them. They are
    // attached here, before the next body's turn, because the test picks out every observer
    // without a consistent attachment and would otherwise give them the wrong body.
    for (VhC3DObserver* observer : GetObservers()) {
      if (observer->HasConsistentAttachment()) continue;
      observer->ApplyAttachedBody(body);
      if (auto object = observer->GetModelObject()) {
        values::Write(object.Get(), "attached_to", kt::com::Variant(body->GetName()), "string");
        // The name is written as well, because CreateDefaultObservers has changed it since the
        // observer was created.
        values::Write(object.Get(), "name", kt::com::Variant(observer->GetName()), "string");
      }
    }
  }
}

// Makes one observer for each numbered section of DefaultObservers.ini, counting from 1 up to the
// first section that cannot be read. A missing file, or one that does not open, creates nothing.
void VhC3DObservers::CreateDefaultObservers(const std::string& body_name) {
  std::string folder = GetDefaultObserversFolder();
  const std::filesystem::path path = std::filesystem::path(folder) / "DefaultObservers.ini";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  VhCIniAccessObject ini;
  if (ini.Open(path.string(), VhCIniAccessObject::kModeRead) != S_OK) return;
  std::vector<VhC3DObserver*> created;
  // Cuts the last four characters, as for a file extension: "Truck.osg" gives "Truck". A name of
  // four characters or fewer gives an empty prefix.
  const std::string prefix =
      body_name.size() > 4 ? body_name.substr(0, body_name.size() - 4) : std::string();
  for (int n = 1;; ++n) {
    // The observer must exist before its section can be read into it, so the loop makes one more
    // than there are sections and removes it again at the end.
    VhC3DObserver* observer = CreateObserver("", true, true);
    const HRESULT result =
        observer->ReadLegacyObserverSection(&ini, kt::Format(GetLegacySectionFormat().c_str(), n));
    std::string section_name = observer->GetName();
    observer->ApplyName(prefix + " " + section_name);
    // S_FALSE is a success code and not negative, so it needs its own test to end the loop.
    if (result < 0 || result == S_FALSE) {
      RemoveChild(observer);
      break;
    }
    created.push_back(observer);
  }
  // New names that collide with another observer's get a suffix of one more '#' than any name
  // of the collection ends with.
  const std::vector<VhC3DObserver*> all = GetObservers();
  bool collision = false;
  for (VhC3DObserver* fresh : created) {
    int count = 0;
    for (VhC3DObserver* observer : all) {
      if (kt::EqualsIgnoreCase(observer->GetName(), fresh->GetName())) ++count;
    }
    // Each new observer matches itself once, so only a count above 1 is a collision.
    if (count > 1) collision = true;
  }
  if (collision) {
    std::size_t most = 0;
    for (VhC3DObserver* observer : all) most = std::max(most, TrailingHashes(observer->GetName()));
    // One collision renames all new observers, so they keep a common ending. If the longest run in
    // the collection is one '#', "Truck Rear" becomes "Truck Rear ##", which no existing name can
    // equal.
    const std::string suffix(most + 1, '#');
    for (VhC3DObserver* fresh : created) fresh->SetNameLocal(fresh->GetName() + " " + suffix);
  }
  // A failed close is only logged; the observers created by then stay.
  try {
    ini.Close();
  } catch (const kt::com::ComError& e) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("DefaultObservers.ini was not closed: ") + e.what());
  }
}

// Key number 1 belongs to the first free observer and 2 to the second. A key that is not found
// leaves the value as it is, and position and orientation are handled independently.
void VhC3DObservers::ReadLegacyFreeObservers(VhCIniAccessObject* ini) {
  if (ini == nullptr) return;
  VhC3DObserver* free[] = {m_free1, m_free2};
  for (int k = 1; k <= 2; ++k) {
    VhC3DObserver* observer = free[k - 1];
    if (observer == nullptr) continue;
    std::string text;
    const std::string position_key = kt::Format("LastPositionFreeObserver%d", k);
    if (ini->ReadValue("Scene Settings", position_key, text) == S_OK) {
      // Up to three numbers (missing ones 0), each a distance; otherwise the position stays.
      float p[3] = {0.0f, 0.0f, 0.0f};
      int i = 0;
      bool good = true;
      for (const std::string& piece : kt::Split(text, ' ')) {
        if (i >= 3) break;
        // Two spaces in a row yield an empty piece, which must not use up a coordinate: "1  2 3"
        // still gives 1, 2, 3.
        if (kt::Trim(piece).empty()) continue;
        const std::optional<double> number = kt::ParseDouble(kt::Trim(piece));
        // Once false, this stays false, so one bad number rejects the whole position. The test for
        // a number comes before its value is read.
        good = good && number && IsInRange(*number, VhEValueRange::kDistance);
        p[i++] = good ? static_cast<float>(*number) : 0.0f;
      }
      if (!good) {
        FileReadReport::BadValue("Scene Settings " + position_key, text, VhEValueRange::kDistance);
      } else {
        observer->SetPosition(p[0], p[1], p[2], true);
        if (auto object = observer->GetModelObject()) {
          values::Write(object.Get(), "position", values::Float3(p[0], p[1], p[2]), "floatTupel3");
        }
      }
    }
    const std::string orientation_key = kt::Format("LastOrientationFreeObserver%d", k);
    if (ini->ReadValue("Scene Settings", orientation_key, text) == S_OK) {
      // Up to four numbers x, y, z, w (missing ones the identity's); a rotation only when they
      // are finite and not all near 0; otherwise the orientation stays.
      double q[4] = {0.0, 0.0, 0.0, 1.0};
      int i = 0;
      bool numbers = true;
      for (const std::string& piece : kt::Split(text, ' ')) {
        if (i >= 4) break;
        if (kt::Trim(piece).empty()) continue;
        const std::optional<double> number = kt::ParseDouble(kt::Trim(piece));
        if (number) {
          // Missing numbers keep the identity's values: "0 0 1" gives x 0, y 0, z 1 and w 1.
          q[i] = *number;
        } else {
          numbers = false;
        }
        ++i;
      }
      std::optional<osg::Quat> orientation;
      if (numbers) {
        orientation = CheckedRotation(q, "Scene Settings " + orientation_key);
      } else {
        FileReadReport::BadValue("Scene Settings " + orientation_key, text, VhEValueRange::kAxis);
      }
      if (orientation) {
        observer->SetOrientation(*orientation, true);
        if (auto object = observer->GetModelObject()) {
          // The angles that the attribute's rule turns back into this orientation, so that
          // the camera is the same after the scene is saved and opened again.
          const osg::Vec3d e = VhC3DObserver::AnglesFromOrientation(*orientation);
          values::Write(object.Get(), "orientation",
                        values::Float3(static_cast<float>(e.x()), static_cast<float>(e.y()),
                                       static_cast<float>(e.z())),
                        "floatTupel3");
          // Set again after the write, so that the quaternion from the file is the last value
          // given to the observer, not one derived from the angles rounded to float.
          observer->SetOrientation(*orientation, true);
        }
      }
    }
  }
}
