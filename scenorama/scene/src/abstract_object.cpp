/*
 * Implements the reference-counted tree of navigator objects and ties each of them to its object
 * in the attribute model. Child lists own references to their entries, while each child notes the
 * lists that hold it, so removal, renaming and ancestor checks work from either end. A
 * process-wide id index and a name index per parent speed up lookups and must change together with
 * the ids, names and lists they mirror. Model changes arrive through a sink in OnAttributeChanged,
 * and the object's own writes are bracketed so that they do not come back to it.
 */
#include "scenorama/scene/abstract_object.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/navigator_items.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"

namespace {
constexpr const char* kLogCategory = "scene";

// Every living navigator object by its internal id, without regard to case. The one UI thread
// reads and writes it; it is never destroyed, so objects that outlive static destruction still
// unregister safely.
//
// A lookup runs while the caches are cold (a script's call between two rendered frames), so the
// index is one compact array probed linearly: each slot holds the case-folded hash of the id next
// to the object, and a lookup reads one slot and then the object itself, whose id, parent and
// first holding list lie side by side (no node, bucket or key string of its own to chase).
constexpr std::uint8_t Fold(char c) {
  // Only ASCII letters are folded; the result is unsigned, so bytes above 127 enter the hash
  // without sign extension.
  return static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Ids that differ only in ASCII case hash alike, which lets a lookup find them in one probe run.
// All other characters, braces included, count as they are.
std::uint64_t HashId(std::string_view id) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the folded bytes
  for (char c : id) h = (h ^ Fold(c)) * 0x100000001b3ull;
  h ^= h >> 33;  // spread every byte into the low bits that pick the slot
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// An open-addressing table with linear probing. It does not own the objects and does not compare
// ids: different objects may share a hash, and the caller tells them apart.
class IdIndex {
 public:
  struct Slot {
    std::uint64_t hash = 0;
    VhCKinetraAbstractNavigatorObject* object = nullptr;  // null: empty (hash 0) or removed
  };

  void Add(std::uint64_t hash, VhCKinetraAbstractNavigatorObject* object) {
    // Used and removed slots together fill at most half the array, so every probe meets an empty
    // slot and ends. With 64 slots the 33rd entry triggers a rebuild, since 33 * 2 = 66. The first
    // call has no slots at all and builds the array here.
    if ((m_used + m_removed + 1) * 2 > m_slots.size()) Rebuild(m_used + 1);
    std::size_t i = hash & m_mask;
    while (m_slots[i].object != nullptr) i = (i + 1) & m_mask;
    // Reusing a removed slot takes it out of the removed count; otherwise the load check would
    // count it twice.
    if (m_slots[i].hash == kRemoved) --m_removed;
    m_slots[i] = Slot{hash, object};
    ++m_used;
  }

  // Matches by pointer, because several objects can have the same hash; an object that is not
  // found changes nothing. A large array shrinks when less than a sixteenth is used: 256 slots
  // with 15 objects left (15 * 16 = 240) become 64.
  void Remove(std::uint64_t hash, const VhCKinetraAbstractNavigatorObject* object) {
    if (m_slots.empty()) return;
    for (std::size_t i = hash & m_mask; !IsEnd(m_slots[i]); i = (i + 1) & m_mask) {
      if (m_slots[i].object == object) {
        // The slot is marked and not emptied. If two objects start at slot 5 and the second sits
        // in slot 6, an empty slot 5 would end the search before it.
        m_slots[i] = Slot{kRemoved, nullptr};
        --m_used;
        ++m_removed;
        // An emptied scene gives its memory back.
        if (m_slots.size() > kMinSlots && m_used * 16 < m_slots.size()) Rebuild(m_used);
        return;
      }
    }
  }

  // Calls visit(object) for every object whose id hashes to `hash`, until it returns false.
  template <typename Visit>
  void ForEach(std::uint64_t hash, const Visit& visit) const {
    // Without slots the mask is 0, and the probe would read an element that does not exist.
    if (m_slots.empty()) return;
    for (std::size_t i = hash & m_mask; !IsEnd(m_slots[i]); i = (i + 1) & m_mask) {
      // This refers into the array, so visit must not add or remove objects: a rebuild would
      // replace the array during the walk.
      const Slot& slot = m_slots[i];
      if (slot.hash == hash && slot.object != nullptr && !visit(slot.object)) return;
    }
  }

 private:
  // The hash a removed slot keeps, so that probing runs past it (a real hash of 1 is harmless:
  // such a slot holds an object).
  static constexpr std::uint64_t kRemoved = 1;
  // Must be a power of two, since the mask is the size minus one and doubling keeps that property.
  static constexpr std::size_t kMinSlots = 64;

  static bool IsEnd(const Slot& slot) { return slot.object == nullptr && slot.hash != kRemoved; }

  // A new array for `count` objects, at most a quarter full, without removed slots.
  void Rebuild(std::size_t count) {
    // For 33 objects the size goes 64, 128, 256, the first that is at least 33 * 4 = 132.
    std::size_t size = kMinSlots;
    while (size < count * 4) size *= 2;
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_mask = size - 1;
    m_used = 0;
    m_removed = 0;
    for (const Slot& slot : old) {
      // Removed slots are dropped here, so the removed count can restart at zero.
      if (slot.object == nullptr) continue;
      std::size_t i = slot.hash & m_mask;
      while (m_slots[i].object != nullptr) i = (i + 1) & m_mask;
      m_slots[i] = slot;
      ++m_used;
    }
  }

  std::vector<Slot> m_slots;
  std::size_t m_mask = 0;
  std::size_t m_used = 0;
  // Counts towards the load as well, because removed slots lengthen a probe just as used ones do.
  std::size_t m_removed = 0;
};

// Created on first use, so objects built during static initialisation find it ready.
IdIndex& Index() {
  static IdIndex* index = new IdIndex;
  return *index;
}

// Gives the text of any value that converts to a string; a value that does not convert raises a
// COM error.
std::string TextOf(const VARIANT& value) {
  if (value.vt() == VT_BSTR) return value.AsBstr();
  kt::com::Variant text;
  kt::com::Check(VariantChangeType(&text, &value, 0, VT_BSTR), IModelAttribute::kIid);
  return text.AsBstr();
}
}  // namespace

// The children by display name (ASCII letters folded), each name's entries in list order (the
// child list only grows at its end, so the entries' sequence numbers give that order).
struct VhCKinetraAbstractNavigatorObject::NameIndex {
  // One entry for each place in the child list, so a child held twice has two entries with
  // different sequence numbers.
  struct Entry {
    std::uint64_t sequence;
    VhCKinetraAbstractNavigatorObject* child;
  };
  // A name without entries is erased and never left with an empty vector; FindObjectByName relies
  // on that when it takes the first entry.
  std::unordered_map<std::string, std::vector<Entry>> names;
  // Never reused while the index lives, so a later addition sorts after all earlier ones.
  std::uint64_t next_sequence = 0;

  // Takes every entry of the child away from the name; how many there were.
  std::vector<Entry> Take(const std::string& key, const VhCKinetraAbstractNavigatorObject* child) {
    std::vector<Entry> taken;
    const auto found = names.find(key);
    if (found == names.end()) return taken;
    std::vector<Entry>& entries = found->second;
    for (const Entry& entry : entries) {
      if (entry.child == child) taken.push_back(entry);
    }
    std::erase_if(entries, [child](const Entry& entry) { return entry.child == child; });
    // This ends the life of `entries`, so nothing may use that reference afterwards.
    if (entries.empty()) names.erase(found);
    return taken;
  }

  // Inserts by sequence and not at the end, because a renamed child keeps its old place in the
  // list. With 2 and 7 under a name, an entry with 4 goes between them.
  void Put(const std::string& key, const Entry& entry) {
    std::vector<Entry>& entries = names[key];
    const auto at = std::upper_bound(
        entries.begin(), entries.end(), entry.sequence,
        [](std::uint64_t sequence, const Entry& other) { return sequence < other.sequence; });
    entries.insert(at, entry);
  }
};

// ---- VhCKinetraAbstractObject ----------------------------------------------------------------

VhCKinetraAbstractObject::VhCKinetraAbstractObject(const std::string& text,
                                                   std::uint8_t object_flag)
    : m_text(text), m_objectFlag(object_flag) {}

VhCKinetraAbstractObject::~VhCKinetraAbstractObject() = default;

// A successful query adds a reference that the caller must release; for an unknown interface the
// output is null.
HRESULT VhCKinetraAbstractObject::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IUnknown::kIid || iid == IDispatch::kIid) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

std::uint32_t VhCKinetraAbstractObject::AddRef() { return ++m_references; }

std::uint32_t VhCKinetraAbstractObject::Release() {
  // A count of zero stays zero and does not wrap round, so a Release without a reference cannot
  // reach the delete again.
  if (m_references == 0) return 0;
  const std::uint32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

const kt::com::DispatchTable<VhCKinetraAbstractObject>&
VhCKinetraAbstractObject::DispatchMembers() {
  // Built once and shared by all instances; the handlers receive the object as `self` and capture
  // nothing.
  static const auto table = kt::com::DispatchTable<VhCKinetraAbstractObject>().Property(
      "Name", kDispIdName,
      [](VhCKinetraAbstractObject& self, kt::com::Variant* result) {
        *result = kt::com::Variant(self.m_text);
        return S_OK;
      },
      [](VhCKinetraAbstractObject& self, const kt::com::Variant& value) {
        // The new value is converted first, so a failed conversion leaves the text unchanged. Only
        // m_text is written; the display name that SetName changes is a separate field.
        kt::com::Variant text;
        const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        self.m_text = text.AsBstr();
        return S_OK;
      });
  return table;
}

HRESULT VhCKinetraAbstractObject::GetIDsOfNames(const std::string& name, DISPID* id) {
  return DispatchMembers().GetIDsOfNames(name, id);
}

HRESULT VhCKinetraAbstractObject::Invoke(DISPID id, std::uint16_t flags,
                                         const std::vector<kt::com::Variant>& args,
                                         kt::com::Variant* result) {
  return DispatchMembers().Invoke(*this, id, flags, args, result);
}

// ---- VhCKinetraAbstractNavigatorObject -------------------------------------------------------

VhCKinetraAbstractNavigatorObject::VhCKinetraAbstractNavigatorObject(
    VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
    const std::string& name, std::uint8_t object_flag, const std::string& internal_id)
    : VhCKinetraAbstractObject(name, object_flag),
      m_internalId(internal_id.empty() ? NewInternalId() : internal_id),
      m_parent(parent),
      m_displayName(name),
      m_document(document) {
  // The hash comes from the stored id, so every later change of the id must go through
  // SetInternalId.
  Index().Add(HashId(m_internalId), this);
  if (parent != nullptr) {
    parent->AddChild(this);
    // The count goes from 1 to 2 in AddChild and back to 1 here. Without a parent, the creator
    // keeps the initial reference.
    Release();  // the parent's list holds the only reference
  }
}

// Tears down from the outside in: lookups and holding lists first, then the children, the
// navigator item and the sink, and the model object last. The shared life token is cleared before
// all of it.
VhCKinetraAbstractNavigatorObject::~VhCKinetraAbstractNavigatorObject() {
  *m_lifeToken = nullptr;
  Index().Remove(HashId(m_internalId), this);
  // An object whose construction failed after its parent took it (a subclass's constructor
  // threw) is still held by that list: it leaves every list that holds it, so that none keeps
  // the freed object.
  while (!m_containers.empty()) m_containers.front()->ForgetChild(this);
  // The children: each entry holds one reference.
  if (m_children != nullptr) {
    // The list is taken out of the member first, so code reached from a child's release sees an
    // object without children.
    VhCNavigatorObjectList* children = m_children;
    m_children = nullptr;
    m_childNames.reset();
    m_nestedChildren = 0;
    // All links back to this object are cut before the first release. A child destroyed in the
    // second loop would otherwise call ForgetChild on this half-destroyed parent.
    for (VhCKinetraAbstractNavigatorObject* child : *children) {
      if (child->m_parent == this) child->m_parent = nullptr;
      std::erase(child->m_containers, this);
      child->RefreshFirstContainer();
    }
    for (VhCKinetraAbstractNavigatorObject* child : *children) child->Release();
    delete children;
  }
  scenorama::scene::UnbindNavigatorItem(m_navigatorItem);
  // The sink can have other holders, so it loses its owner pointer as well as its subscription.
  if (m_sink) {
    m_sink->Unadvise();
    m_sink->SetOwnerObject(nullptr);
  }
  if (m_modelObject) {
    // A COM error must not leave a destructor; it is logged, and the model object then stays
    // registered.
    try {
      bool remove = true;
      // A movable body whose "is_grouped" converts to a non-zero number leaves its model object in
      // the model. If the attribute is missing, zero or not a number, the object is removed.
      if (scenorama::access::GetObjectType(m_modelObject.Get()) ==
          static_cast<std::int32_t>(VhESceneObjectType::MovableBody)) {
        if (auto grouped = scenorama::access::GetAttribute(m_modelObject.Get(), "is_grouped")) {
          kt::com::Variant value = scenorama::access::GetValue(grouped.Get());
          kt::com::Variant number;
          if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) && number.AsI4() != 0) {
            remove = false;
          }
        }
      }
      if (remove) {
        // At shutdown the scene's model may already be gone; then there is nothing to remove from.
        if (auto model = scenorama::scene::GetSceneAttributeModel()) {
          scenorama::access::RemoveObject(model.Get(), m_internalId);
        }
      }
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              "the model object of \"" + m_displayName + "\" stays: " + error.what());
    }
    m_modelObject.Reset();
  }
}

void VhCKinetraAbstractNavigatorObject::SetModified() {
  scenorama::scene::SetDocumentModified(m_document, true);
}

// Copies the source's attributes into this object's model object and passes each copied value
// straight to OnAttributeChanged, so the C++ state follows without relying on the sink. The object
// is registered under its own id at the end.
void VhCKinetraAbstractNavigatorObject::CopyModelAttributes(IModelObject* source) {
  if (source == nullptr || !m_modelObject) {
    kt::com::Raise(E_POINTER, IModelObject::kIid, "No model object to copy.");
  }
  kt::com::ComPtr<IModelObject> own = m_modelObject;  // kept while handlers run
  for (const auto& attribute : scenorama::access::GetAttributes(source)) {
    const std::string name = scenorama::access::GetName(attribute.Get());
    const kt::com::Variant value =
        scenorama::access::CopyAttribute(attribute.Get(), own.Get(), name);
    OnAttributeChanged(m_internalId, name, value);
  }
  scenorama::access::AddObject(scenorama::scene::RequireSceneAttributeModel().Get(), m_internalId,
                               own.Get());
}

// The clone has the same type but only receives values for attributes it was created with; others
// are skipped. It is not registered in the model, which is left to the caller.
kt::com::ComPtr<IModelObject> VhCKinetraAbstractNavigatorObject::CloneModelObject() {
  if (!m_modelObject) kt::com::Raise(E_POINTER, IModelObject::kIid, "No model object to clone.");
  auto model = scenorama::scene::RequireSceneAttributeModel();
  const std::int32_t type = scenorama::access::GetObjectType(m_modelObject.Get());
  kt::com::ComPtr<IModelObject> clone = scenorama::access::CreateObject(
      model.Get(), scenorama::access::NewObjectId(model.Get(), type));
  if (!clone) kt::com::Raise(E_POINTER, IAttributeModel::kIid, "No object was created.");
  for (const auto& attribute : scenorama::access::GetAttributes(m_modelObject.Get())) {
    const std::string name = scenorama::access::GetName(attribute.Get());
    if (auto target = scenorama::access::GetAttribute(clone.Get(), name)) {
      scenorama::access::SetValue(target.Get(), scenorama::access::GetValue(attribute.Get()));
    }
  }
  return clone;
}

// Gives up the model object and also removes it from the model. Unsubscribing comes first, so the
// removal is not reported here.
void VhCKinetraAbstractNavigatorObject::DetachModelObject() {
  if (!m_modelObject) return;
  if (m_sink) m_sink->Unadvise();
  m_modelObject.Reset();
  scenorama::access::RemoveObject(scenorama::scene::RequireSceneAttributeModel().Get(),
                                  m_internalId);
}

// Unlike DetachModelObject, this leaves the object registered in the model under its id.
void VhCKinetraAbstractNavigatorObject::ReleaseModelObject() {
  if (m_sink) m_sink->Unadvise();
  m_modelObject.Reset();
}

// Changes the display name and moves this object's entries in the name index of each list that
// holds it. The model attribute is not written.
void VhCKinetraAbstractNavigatorObject::SetName(const std::string& name) {
  if (name == m_displayName) return;
  const std::string old_name = m_displayName;
  const std::string old_key = kt::ToLower(m_displayName);
  const std::string new_key = kt::ToLower(name);
  m_displayName = name;
  // A change of case only, such as "Car" to "CAR", keeps the key "car", so the indexes are already
  // right.
  if (old_key == new_key) return;
  // Every list that holds the object finds it under the new name (once per list: an object
  // held twice by one list moves both entries at the first visit).
  for (std::size_t i = 0; i < m_containers.size(); ++i) {
    VhCKinetraAbstractNavigatorObject* container = m_containers[i];
    if (std::find(m_containers.begin(), m_containers.begin() + static_cast<std::ptrdiff_t>(i),
                  container) != m_containers.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    if (!container->m_childNames) continue;
    // The entries keep their sequence numbers, so among children of the same name this one still
    // stands at its list position.
    for (const NameIndex::Entry& entry : container->m_childNames->Take(old_key, this)) {
      container->m_childNames->Put(new_key, entry);
    }
    container->OnChildNameReleased(old_name);
  }
}

void VhCKinetraAbstractNavigatorObject::OnAttributeChanged(const std::string&,
                                                           const std::string& attribute_name,
                                                           const VARIANT& value) {
  // The base class reacts to "name" alone. Even a name equal to the current one marks the document
  // as modified, since SetName returns early but the steps after it still run.
  if (attribute_name != "name") return;
  SetName(TextOf(value));
  SetModified();
  scenorama::scene::SetNavigatorItemText(m_navigatorItem, m_displayName);
}

// The parent's reference may be the last one, so the object can be destroyed when this returns;
// callers must not touch it without a reference of their own.
void VhCKinetraAbstractNavigatorObject::RemoveFromParent() {
  if (m_parent != nullptr) m_parent->RemoveChild(this);
}

// Creates the list on first use. The reference is valid only until the list is taken out or the
// object is destroyed.
VhCNavigatorObjectList& VhCKinetraAbstractNavigatorObject::GetChildren() {
  if (m_children == nullptr) m_children = new VhCNavigatorObjectList();
  return *m_children;
}

// The same child may be added more than once; each addition makes one list entry, one container
// note, one name entry and one reference. The child's m_parent is not set here.
void VhCKinetraAbstractNavigatorObject::AddChild(VhCKinetraAbstractNavigatorObject* child) {
  if (child == nullptr) return;
  // Read before the append, because only the step from no children to one changes how the holders
  // count this object.
  const bool first = GetChildCount() == 0;
  GetChildren().AddTail(child);
  child->m_containers.push_back(this);
  child->RefreshFirstContainer();
  IndexChildName(child);
  if (first) CountNestedInContainers(+1);
  child->AddRef();
}

// Removes every entry of the child from this list, not just the first.
void VhCKinetraAbstractNavigatorObject::RemoveChild(VhCKinetraAbstractNavigatorObject* child) {
  if (child == nullptr || m_children == nullptr || !m_children->Contains(child)) return;
  if (child->m_parent == this) child->m_parent = nullptr;
  // The child notes this list once per entry of it here: the search ends at the last entry.
  const std::int32_t entries = m_children->RemoveEntries(
      child, static_cast<std::int32_t>(
                 std::count(child->m_containers.begin(), child->m_containers.end(), this)));
  std::erase(child->m_containers, this);
  child->RefreshFirstContainer();
  // Needs the child's name and child count, so it must run before the releases below, which may
  // destroy the child.
  UnindexChildName(child, entries);
  if (GetChildCount() == 0) CountNestedInContainers(-1);
  for (std::int32_t i = 0; i < entries; ++i) child->Release();
}

// Hands the list and its references to the caller. The children still note this object as their
// holder until LetChildGo runs for each entry. Null means there was nothing to take.
std::unique_ptr<VhCNavigatorObjectList> VhCKinetraAbstractNavigatorObject::TakeAllChildren() {
  if (m_children == nullptr || m_children->IsEmpty()) return nullptr;
  std::unique_ptr<VhCNavigatorObjectList> children(m_children);
  m_children = nullptr;
  m_childNames.reset();
  m_nestedChildren = 0;
  CountNestedInContainers(-1);
  return children;
}

void VhCKinetraAbstractNavigatorObject::RemoveAllChildren() {
  const std::unique_ptr<VhCNavigatorObjectList> children = TakeAllChildren();
  if (children == nullptr) return;
  // One pass: each child is let go while its memory is at hand (a second walk over tens of
  // thousands of children would fetch them all from memory again). Each entry holds a reference,
  // so a child with several entries lives until its last one.
  for (VhCKinetraAbstractNavigatorObject* child : *children) LetChildGo(child);
}

// Goes from the last child to the first. The callback sees each child while its parent link and
// reference are still in place, though this object's own list is already gone.
void VhCKinetraAbstractNavigatorObject::RemoveAllChildrenFromLast(
    const std::function<void(VhCKinetraAbstractNavigatorObject*)>& leaving) {
  const std::unique_ptr<VhCNavigatorObjectList> children = TakeAllChildren();
  if (children == nullptr) return;
  for (auto entry = std::make_reverse_iterator(children->end());
       entry != std::make_reverse_iterator(children->begin()); ++entry) {
    leaving(*entry);
    LetChildGo(*entry);
  }
}

// Runs once per entry. The first call erases all container notes of this list, and later calls for
// the same child find none left.
void VhCKinetraAbstractNavigatorObject::LetChildGo(VhCKinetraAbstractNavigatorObject* child) {
  if (child->m_parent == this) child->m_parent = nullptr;
  std::erase(child->m_containers, this);
  child->RefreshFirstContainer();
  // The name is read from the child, so this must come before the release.
  OnChildNameReleased(child->m_displayName);
  child->Release();
}

// Called from the child's own destructor, so it releases no reference: the child is already being
// destroyed. It erases the container notes even when the list has no entry, which lets the
// destructor's loop end.
void VhCKinetraAbstractNavigatorObject::ForgetChild(VhCKinetraAbstractNavigatorObject* child) {
  std::int32_t entries = 0;
  if (m_children != nullptr) entries = m_children->RemoveAll(child);
  if (child->m_parent == this) child->m_parent = nullptr;
  std::erase(child->m_containers, this);
  child->RefreshFirstContainer();
  if (entries > 0) {
    UnindexChildName(child, entries);
    if (GetChildCount() == 0) CountNestedInContainers(-1);
  }
}

void VhCKinetraAbstractNavigatorObject::IndexChildName(VhCKinetraAbstractNavigatorObject* child) {
  // The index exists only once a child has been added.
  if (!m_childNames) m_childNames = std::make_unique<NameIndex>();
  m_childNames->Put(kt::ToLower(child->m_displayName),
                    NameIndex::Entry{m_childNames->next_sequence++, child});
  // m_nestedChildren counts entries whose child has children of its own; zero means that the
  // subtree is just this list.
  if (child->GetChildCount() > 0) ++m_nestedChildren;
}

void VhCKinetraAbstractNavigatorObject::UnindexChildName(VhCKinetraAbstractNavigatorObject* child,
                                                         std::int32_t entries) {
  if (m_childNames) m_childNames->Take(kt::ToLower(child->m_displayName), child);
  // The count is kept per entry: a child with children that is held twice contributed 2, so 2 are
  // taken off.
  if (child->GetChildCount() > 0) m_nestedChildren -= entries;
  OnChildNameReleased(child->m_displayName);
}

void VhCKinetraAbstractNavigatorObject::CountNestedInContainers(int change) {
  // A list that holds this object twice occurs twice here, which matches its count of entries.
  for (VhCKinetraAbstractNavigatorObject* container : m_containers) {
    container->m_nestedChildren += change;
  }
}

// Visits a child before its descendants, and those before the next sibling. The starting object
// itself is not tested, and null means no match.
template <typename Match>
VhCKinetraAbstractNavigatorObject* VhCKinetraAbstractNavigatorObject::FindDepthFirst(
    const Match& match) const {
  if (m_children == nullptr) return nullptr;
  for (VhCKinetraAbstractNavigatorObject* child : *m_children) {
    if (match(*child)) return child;
    if (auto* found = child->FindDepthFirst(match)) return found;
  }
  return nullptr;
}

VhCKinetraAbstractNavigatorObject* VhCKinetraAbstractNavigatorObject::FindObjectByName(
    const std::string& name) const {
  if (m_children == nullptr) return nullptr;
  // The index knows direct children only, so it may answer alone just when none of them has
  // children. Otherwise a deeper match under an earlier child could come first in depth-first
  // order.
  if (m_nestedChildren == 0 && m_childNames) {
    // The children are the whole subtree: the first child of that name in list order.
    const auto found = m_childNames->names.find(kt::ToLower(name));
    return found == m_childNames->names.end() ? nullptr : found->second.front().child;
  }
  return FindDepthFirst([&](const VhCKinetraAbstractNavigatorObject& object) {
    return kt::EqualsIgnoreCase(object.m_displayName, name);
  });
}

bool VhCKinetraAbstractNavigatorObject::IsDescendant(
    const VhCKinetraAbstractNavigatorObject* object) const {
  // Upwards through the lists that hold the object; a hierarchy is shallow, and the step limit
  // ends a walk through lists that (wrongly) hold each other.
  std::vector<const VhCKinetraAbstractNavigatorObject*> pending{object};
  // The walk follows every holder, not only m_parent, because an object can be in several lists.
  // When the limit is reached, the answer is false.
  for (int steps = 0; !pending.empty() && steps < 4096; ++steps) {
    const VhCKinetraAbstractNavigatorObject* current = pending.back();
    pending.pop_back();
    for (const VhCKinetraAbstractNavigatorObject* container : current->m_containers) {
      if (container == this) return true;
      pending.push_back(container);
    }
  }
  return false;
}

// Starts from the process-wide index and then keeps only objects below this one, so the cost does
// not grow with the size of the subtree unless an id occurs twice.
VhCKinetraAbstractNavigatorObject* VhCKinetraAbstractNavigatorObject::FindObjectById(
    const std::string& id) const {
  if (m_children == nullptr) return nullptr;
  VhCKinetraAbstractNavigatorObject* found = nullptr;
  bool several = false;
  Index().ForEach(HashId(id), [&](VhCKinetraAbstractNavigatorObject* object) {
    // Returning true continues the search. This object itself and objects that no list holds
    // cannot be descendants.
    if (object == this || object->m_firstContainer == nullptr) return true;
    // Equal hashes do not prove equal ids, so the ids are compared as well.
    if (!kt::EqualsIgnoreCase(object->m_internalId, id)) return true;
    // A direct child is usually recognised by its first container, without the upward walk.
    if (object->m_firstContainer != this && !IsDescendant(object)) return true;
    if (found != nullptr) {
      several = true;
      // An object is in the index once, so a second hit is a different one; index order says
      // nothing about tree order, and the search stops here.
      return false;
    }
    found = object;
    return true;
  });
  if (several) {
    // Several descendants share the id: the first in depth-first order wins.
    return FindDepthFirst([&](const VhCKinetraAbstractNavigatorObject& object) {
      return kt::EqualsIgnoreCase(object.m_internalId, id);
    });
  }
  return found;
}

void VhCKinetraAbstractNavigatorObject::SetInternalId(const std::string& id) {
  if (id == m_internalId) return;
  // The old entry must go while m_internalId still has the old text, because the hash that finds
  // it is computed from that text.
  Index().Remove(HashId(m_internalId), this);
  m_internalId = id;
  Index().Add(HashId(m_internalId), this);
}

// Keeps a copy of the first holder for quick lookups, so it must be called after each change of
// m_containers.
void VhCKinetraAbstractNavigatorObject::RefreshFirstContainer() {
  m_firstContainer = m_containers.empty() ? nullptr : m_containers.front();
}

// Lists parents before their children and replaces what `out` held. An object held by two lists of
// the subtree appears twice.
void VhCKinetraAbstractNavigatorObject::CollectDescendants(
    std::vector<VhCKinetraAbstractNavigatorObject*>& out) const {
  out.clear();
  // A lambda cannot name itself, so it receives itself as an argument for the recursion.
  const auto collect = [&out](const auto& self,
                              const VhCKinetraAbstractNavigatorObject& object) -> void {
    if (object.m_children == nullptr) return;
    for (VhCKinetraAbstractNavigatorObject* child : *object.m_children) {
      out.push_back(child);
      self(self, *child);
    }
  };
  collect(collect, *this);
}

// Moves this object from its current model object to the one registered under new_id. The old one
// is removed under the old id, so the id changes only afterwards. If the model has no object of
// that id, this object takes the id but stays unbound.
void VhCKinetraAbstractNavigatorObject::RebindModelObject(const std::string& new_id) {
  if (!m_modelObject) return;
  auto model = scenorama::scene::RequireSceneAttributeModel();
  if (m_sink) m_sink->Unadvise();
  scenorama::access::RemoveObject(model.Get(), m_internalId);
  m_modelObject = scenorama::access::GetObject(model.Get(), new_id);
  if (m_modelObject) {
    if (auto path = scenorama::access::GetAttribute(m_modelObject.Get(), "file_path")) {
      // The path is rewritten in its stored form before the sink subscribes, so this write is not
      // reported back.
      const std::string stored = TextOf(scenorama::access::GetValue(path.Get()));
      scenorama::access::SetValue(path.Get(), kt::com::Variant(EncodeStoredModelPath(stored)));
    }
    if (!m_sink) {
      m_sink = VHIPGEventSink::Create();
      if (!m_sink) kt::com::Raise(E_OUTOFMEMORY);
    }
    m_sink->SetOwnerObject(this);
    m_sink->Advise(m_modelObject.Get());
  }
  SetInternalId(new_id);
  // Runs after the new binding is in place, so values set through KeepOwnValue are carried over to
  // the new model object.
  WriteKeptValues();
}

// Remembers one value per attribute, the latest winning, for the next RebindModelObject, and also
// writes it now if the model object has the attribute.
void VhCKinetraAbstractNavigatorObject::KeepOwnValue(const std::string& attribute,
                                                     const kt::com::Variant& kept) {
  const auto known = std::find_if(m_keptValues.begin(), m_keptValues.end(),
                                  [&](const auto& entry) { return entry.first == attribute; });
  if (known != m_keptValues.end()) {
    known->second = kept;
  } else {
    m_keptValues.emplace_back(attribute, kept);
  }
  if (!m_modelObject) return;
  auto target = scenorama::access::GetAttribute(m_modelObject.Get(), attribute);
  if (!target) return;
  OwnModelWrites own(*this);
  scenorama::access::SetValue(target.Get(), kept);
}

void VhCKinetraAbstractNavigatorObject::WriteKeptValues() {
  std::vector<std::pair<std::string, kt::com::Variant>> kept;
  // The list is emptied before writing, so each value is carried over once, whether or not the new
  // object has the attribute.
  kept.swap(m_keptValues);
  if (!m_modelObject) return;
  // One guard covers the whole loop, so none of these writes reaches this object's handler through
  // the sink.
  OwnModelWrites own(*this);
  for (const auto& [attribute, value] : kept) {
    if (auto target = scenorama::access::GetAttribute(m_modelObject.Get(), attribute)) {
      scenorama::access::SetValue(target.Get(), value);
    }
  }
}

VhCKinetraAbstractNavigatorObject::OwnModelWrites::OwnModelWrites(
    VhCKinetraAbstractNavigatorObject& object)
    : m_object(object.m_modelObject), m_sink(object.m_sink) {
  if (m_sink) {
    // The previous owner is saved and not assumed. A nested guard saves null and restores null,
    // and the outermost one puts the real owner back.
    m_owner = m_sink->GetOwnerObject();
    m_sink->SetOwnerObject(nullptr);
  }
  if (m_object) m_object->BeginOwnWrites(m_sink ? m_sink->GetCookie() : 0);
}

VhCKinetraAbstractNavigatorObject::OwnModelWrites::~OwnModelWrites() {
  // The bracket closes before the owner returns, the reverse of the constructor, so what the sink
  // hears up to then finds no owner.
  if (m_object) m_object->EndOwnWrites();
  if (m_sink) m_sink->SetOwnerObject(m_owner);
}

// Replaces the current binding. The old sink is unsubscribed first, and the id goes through
// SetInternalId so that the index follows. The previous model object is released here but not
// removed from the model.
void VhCKinetraAbstractNavigatorObject::AdoptBinding(VhTModelBinding binding) {
  if (m_sink) m_sink->Unadvise();
  SetInternalId(binding.internal_id);
  m_modelObject = std::move(binding.object);
  m_sink = std::move(binding.sink);
}

void VhCKinetraAbstractNavigatorObject::BindToModel(
    VhESceneObjectType type, const std::string& attribute_block,
    const std::function<void(IModelObject*)>& write_attributes) {
  // The constructor guarantees a non-empty id, so the model object is registered under the id this
  // object already has. If binding throws, AdoptBinding is not reached and the present binding
  // stays.
  AdoptBinding(BindModelObject(scenorama::scene::RequireSceneAttributeModel().Get(), type,
                               m_internalId, attribute_block, write_attributes, this));
}
