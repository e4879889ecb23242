// The bases of every object of a scene that the user sees in the navigator tree (bodies, body
// groups, observers, atmospherics, and the tracks and instruments of other parts):
//
// - VhCKinetraAbstractObject: an automation-enabled command target with one automation property
//   "Name" (DISPID 500) and the object flag. It is reference counted through its automation
//   reference count, which starts at 1; Release destroys the object at 0.
// - VhCKinetraAbstractNavigatorObject: identity in the host's attribute model (internal id and
//   data-model object), display name, place in the object tree (parent and children), the bound
//   navigator item, and the virtual operations through which the scene and the host model talk
//   to every kind of object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/dispatch.h"
#include "kt/com/ptr.h"
#include "kt/ui/window.h"
#include "scenorama/access/pg_event_sink.h"
#include "scenorama/scene/list_wrapper.h"
#include "scenorama/scene/persistence.h"

class VhCScenoramaDocument;
class VhCKinetraNavigatorItem;

inline constexpr DISPID kDispIdName = 500;

class VhCKinetraAbstractObject : public kt::ui::CommandTarget, public IDispatch {
 public:
  VhCKinetraAbstractObject(const std::string& text, std::uint8_t object_flag);
  VhCKinetraAbstractObject(const VhCKinetraAbstractObject&) = delete;
  VhCKinetraAbstractObject& operator=(const VhCKinetraAbstractObject&) = delete;

  // ---- IUnknown / IDispatch ----
  HRESULT QueryInterface(const IID& iid, void** object) override;
  std::uint32_t AddRef() override;
  // Destroys the object when the count reaches 0.
  std::uint32_t Release() override;
  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, const std::vector<kt::com::Variant>& args,
                 kt::com::Variant* result) override;
  static const kt::com::DispatchTable<VhCKinetraAbstractObject>& DispatchMembers();

  std::uint32_t GetReferenceCount() const { return m_references; }

  // The value of the automation property "Name".
  const std::string& GetText() const { return m_text; }
  void SetText(const std::string& text) { m_text = text; }
  // The object flag: set on the objects of a scene (the legacy import sets it on every object it
  // applies a section to); temporary working copies have it clear.
  std::uint8_t GetObjectFlag() const { return m_objectFlag; }
  void SetObjectFlag(std::uint8_t flag) { m_objectFlag = flag; }

  virtual void SetModified() = 0;

  // Public so that owners that keep an object outside reference counting may delete it; objects
  // in a child list or a scene group are destroyed through Release only.
  ~VhCKinetraAbstractObject() override;

 private:
  std::uint32_t m_references = 1;
  std::string m_text;
  std::uint8_t m_objectFlag = 0;
};

using VhCNavigatorObjectList = VhCListWrapper<class VhCKinetraAbstractNavigatorObject*>;

class VhCKinetraAbstractNavigatorObject : public VhCKinetraAbstractObject,
                                          public VhIAttributeChangeReceiver {
 public:
  // An empty internal id is replaced by a new unique id of the application. With a parent, the
  // parent appends the object and the extra reference is given back, so that the parent's list
  // holds the only reference.
  VhCKinetraAbstractNavigatorObject(VhCScenoramaDocument* document,
                                    VhCKinetraAbstractNavigatorObject* parent,
                                    const std::string& name, std::uint8_t object_flag,
                                    const std::string& internal_id);
  // Releases the children, ends the change subscription and removes the data-model object from
  // the host model (a movable body whose "is_grouped" is set stays).
  ~VhCKinetraAbstractNavigatorObject() override;

  // ---- Virtual operations, in their fixed order ----
  // Marks the owning document modified (nothing without a document).
  void SetModified() override;
  // The format of the legacy section names of the children (one %d for the 1-based number).
  virtual std::string GetLegacySectionFormat() const { return {}; }
  // Copies every attribute of the source into the own data-model object (creating missing ones
  // with the source's type), applies each through OnAttributeChanged and registers the own object
  // under the internal id. E_POINTER (raised) for a null source or without an own object.
  virtual void CopyModelAttributes(IModelObject* source);
  // A new data-model object of the own object's type with the own values where it has the
  // attribute (not registered).
  virtual kt::com::ComPtr<IModelObject> CloneModelObject();
  // The own data-model object with a new reference; null when none.
  virtual kt::com::ComPtr<IModelObject> GetModelObject() const { return m_modelObject; }
  // Ends the subscription, releases the data-model object and removes it from the host model.
  virtual void DetachModelObject();
  // Ends the subscription and drops the data-model object without removing it from the host
  // model (an object read from a file that stays there as it was read).
  void ReleaseModelObject();
  // The base handles "name" (case-sensitive): display name, modified flag, tree text.
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;
  // Detaches the object from its parent (the parent's RemoveChild); nothing without a parent.
  virtual void RemoveFromParent();

  // ---- Identity and tree ----
  const std::string& GetId() const { return m_internalId; }
  const std::string& GetName() const { return m_displayName; }
  // Replaces the display name only (no model write).
  void SetName(const std::string& name);
  VhCScenoramaDocument* GetDocument() const { return m_document; }
  VhCKinetraAbstractNavigatorObject* GetParent() const { return m_parent; }
  void SetParent(VhCKinetraAbstractNavigatorObject* parent) { m_parent = parent; }
  VhCKinetraNavigatorItem* GetNavigatorItem() const { return m_navigatorItem; }
  void SetNavigatorItem(VhCKinetraNavigatorItem* item) { m_navigatorItem = item; }
  // The child list, created empty on first use.
  VhCNavigatorObjectList& GetChildren();
  bool HasChildList() const { return m_children != nullptr; }
  std::int32_t GetChildCount() const { return m_children ? m_children->GetCount() : 0; }

  // Appends the child and takes a reference on it (null ignored).
  void AddChild(VhCKinetraAbstractNavigatorObject* child);
  // Clears the child's parent and removes every entry of it, releasing one reference per entry
  // (the child is destroyed when no one else holds it). Nothing for an object not in the list.
  void RemoveChild(VhCKinetraAbstractNavigatorObject* child);
  // RemoveChild for every entry, in one pass: the list and the index of the children's names go
  // at once (not entry by entry), then each child is released in list order.
  void RemoveAllChildren();

  // Depth-first search (each child, then its descendants, in list order), without regard to case.
  // FindObjectById answers through a process-wide index of ids: its cost does not grow with the
  // number of objects (several descendants with one id fall back to the depth-first walk).
  // FindObjectByName (and IsNameUnique) answer through the object's index of its children's
  // names while no child has children of its own (a collection of bodies or observers), so that
  // a name check costs the same however many children there are; below a deeper tree they walk.
  VhCKinetraAbstractNavigatorObject* FindObjectByName(const std::string& name) const;
  VhCKinetraAbstractNavigatorObject* FindObjectById(const std::string& id) const;
  bool IsNameUnique(const std::string& name) const { return FindObjectByName(name) == nullptr; }
  // Clears the list and appends every descendant depth first.
  void CollectDescendants(std::vector<VhCKinetraAbstractNavigatorObject*>& out) const;

  // Rebinds an object that has a data-model object to the host model's object with the new id:
  // the old object leaves the model, the new one is taken, its "file_path" is stored with the
  // object-library placeholders, the sink is subscribed to it, and the internal id becomes the
  // new id.
  void RebindModelObject(const std::string& new_id);

  // The change sink (null until bound).
  VHIPGEventSink* GetChangeSink() const { return m_sink.Get(); }

  // A weak handle: the object while it lives, null once it was destroyed. Holders that do not
  // own the object (automation links and managers) keep this instead of a plain pointer.
  std::shared_ptr<VhCKinetraAbstractNavigatorObject* const> GetLifeToken() const {
    return m_lifeToken;
  }

 protected:
  // Writes of values the object has applied itself, for the scope's length: its own change sink
  // takes none of their events back, and the model builds none while that sink is its only
  // listener (other sinks get them as before). What an event would have done beyond what the
  // object applied is the writer's to do.
  class OwnModelWrites {
   public:
    explicit OwnModelWrites(VhCKinetraAbstractNavigatorObject& object);
    ~OwnModelWrites();
    OwnModelWrites(const OwnModelWrites&) = delete;
    OwnModelWrites& operator=(const OwnModelWrites&) = delete;

   private:
    kt::com::ComPtr<IModelObject> m_object;
    kt::com::ComPtr<VHIPGEventSink> m_sink;
    VhIAttributeChangeReceiver* m_owner = nullptr;
  };

  // A value of the object's data-model object that the object did not take (not a number of
  // its form, or out of range): the value the object keeps goes into the attribute in its place,
  // as the object's own write, so that the model, the property grid and every save show what the
  // object holds. A build that binds the object to a stored object afterwards (RebindModelObject)
  // writes it there as well. Nothing for an attribute the object's model object lacks.
  void KeepOwnValue(const std::string& attribute, const kt::com::Variant& kept);
  // Writes the kept values into the object's current data-model object and forgets them (the
  // rebinding operations run it once the new object is bound).
  void WriteKeptValues();
  // Takes a binding made by BindModelObject (persistence.h) as the object's identity.
  void AdoptBinding(VhTModelBinding binding);
  // Binds the object to the host model under its internal id (the five steps of
  // BindModelObject), with the object as the sink's owner.
  void BindToModel(VhESceneObjectType type, const std::string& attribute_block,
                   const std::function<void(IModelObject*)>& write_attributes);
  IModelObject* ModelObject() const { return m_modelObject.Get(); }
  void SetInternalId(const std::string& id);
  // RemoveAllChildren, the children let go from the last entry to the first; `leaving(child)` runs
  // for each just before its entry's reference is released, so that a collection lets go of
  // what it keeps of the child in the same pass (VhCStaticBodies: the body's node).
  void RemoveAllChildrenFromLast(
      const std::function<void(VhCKinetraAbstractNavigatorObject*)>& leaving);
  // A display name of the child list was given up: its child left the list or took another
  // name. Collections that choose free names for new children listen.
  virtual void OnChildNameReleased(const std::string& name) { (void)name; }

 private:
  template <typename Match>
  VhCKinetraAbstractNavigatorObject* FindDepthFirst(const Match& match) const;
  // Whether the object is in the child list of this object or of one of its descendants.
  bool IsDescendant(const VhCKinetraAbstractNavigatorObject* object) const;
  // Keeps m_firstContainer in step with m_containers.
  void RefreshFirstContainer();
  // The child names' index (NameIndex in abstract_object.cpp): entries are added and removed
  // with the child list's entries, and move when a child's display name changes.
  struct NameIndex;
  void IndexChildName(VhCKinetraAbstractNavigatorObject* child);
  // Takes the child out of the list without releasing it (it is being destroyed).
  void ForgetChild(VhCKinetraAbstractNavigatorObject* child);
  // One child of a list taken whole leaves it: detached, its name given up, one reference released.
  void LetChildGo(VhCKinetraAbstractNavigatorObject* child);
  // The whole child list, taken out with the names' index and the nesting count (null when there
  // are no children); the children are still to be let go.
  std::unique_ptr<VhCNavigatorObjectList> TakeAllChildren();
  void UnindexChildName(VhCKinetraAbstractNavigatorObject* child, std::int32_t entries);
  // Tells the lists that hold the object that it has children (or no longer has any).
  void CountNestedInContainers(int change);

  // What a lookup by id reads of an object, side by side: the id, the parent (the caller's usual
  // next question) and the first list that holds it.
  std::string m_internalId;
  VhCKinetraAbstractNavigatorObject* m_parent = nullptr;
  const VhCKinetraAbstractNavigatorObject* m_firstContainer = nullptr;
  kt::com::ComPtr<VHIPGEventSink> m_sink;
  kt::com::ComPtr<IModelObject> m_modelObject;
  std::string m_displayName;
  VhCScenoramaDocument* m_document = nullptr;
  VhCKinetraNavigatorItem* m_navigatorItem = nullptr;
  VhCNavigatorObjectList* m_children = nullptr;
  // The objects whose child lists hold this object (one entry per list entry).
  std::vector<VhCKinetraAbstractNavigatorObject*> m_containers;
  std::unique_ptr<NameIndex> m_childNames;
  // The entries of the child list whose object has children of its own.
  std::int32_t m_nestedChildren = 0;
  // Refused values replaced by the object's own (KeepOwnValue), until the next rebinding.
  std::vector<std::pair<std::string, kt::com::Variant>> m_keptValues;
  // Points at the object until the destructor clears it (see VhCObjectHandle).
  std::shared_ptr<VhCKinetraAbstractNavigatorObject*> m_lifeToken =
      std::make_shared<VhCKinetraAbstractNavigatorObject*>(this);
};

// A handle to a scene object that does not keep it alive: Get gives the object, or null once it
// was destroyed (or when the handle is empty or the object is not a T).
template <typename T>
class VhCObjectHandle {
 public:
  VhCObjectHandle() = default;
  explicit VhCObjectHandle(VhCKinetraAbstractNavigatorObject* object)
      : m_token(object != nullptr ? object->GetLifeToken() : nullptr) {}
  T* Get() const {
    if (!m_token || *m_token == nullptr) return nullptr;
    return dynamic_cast<T*>(*m_token);
  }
  void Reset() { m_token.reset(); }
  // True when the handle was bound to an object (alive or not).
  bool IsBound() const { return m_token != nullptr; }

 private:
  std::shared_ptr<VhCKinetraAbstractNavigatorObject* const> m_token;
};
