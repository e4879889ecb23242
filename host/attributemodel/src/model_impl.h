// The classes behind the model's COM interfaces.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/attributemodel/scene_file.h"
#include "kt/attributemodel/value.h"
#include "kt/com/connection.h"
#include "kt/com/dispatch.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/ptr.h"

namespace kt::attributemodel {

class AttributeModelImpl;
class ModelObjectImpl;
// An object's place in a model: the object and the ids it is registered under (see
// AttributeModelImpl).
struct ModelEntry;
using ModelEntryList = std::list<ModelEntry>;
class ModelAttributeImpl;

// An internal id in the form ids are compared in. Ids are GUID texts written lower case without
// braces ("6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4e01"); files written before carry the braced upper
// case form ("{6C0E3A41-...}"). Both name the same object, so a GUID id is compared without
// braces and case; every other id ("render_settings") compares exactly.
std::string ComparableId(std::string_view id);
// The part of an id that is compared (a GUID id without braces) and whether it is a GUID (then
// compared without case); without a copy of the id.
std::string_view ComparableCore(std::string_view id, bool* guid);
struct ComparableIdHash {
  std::size_t operator()(const std::string& id) const;
};
struct ComparableIdEqual {
  bool operator()(const std::string& a, const std::string& b) const;
};

// One attribute's data as its object holds it. Names and type names are interned (one text per
// distinct name in the process), so that a type's prebuilt default set is copied into a new object
// without a text or a COM object per attribute.
struct AttributeSlot {
  const std::string* name = nullptr;
  const std::string* type_name = nullptr;
  AttributeType type = AttributeType::kString;
  AttributeValue value;
  bool delivering = false;  // an event for this attribute is being delivered
  // The attribute's COM object, made at the first request for it (most attributes of most
  // objects are never asked for one).
  kt::com::ComPtr<ModelAttributeImpl> handle;
};

// The one text of a name in the process (never freed).
const std::string* InternName(std::string_view name);

class ModelAttributeImpl final
    : public kt::com::Object<ModelAttributeImpl, IModelAttribute, ISupportErrorInfo> {
 public:
  // Late-bound access to the members (the interfaces are dual).
  static const kt::com::DispatchTable<ModelAttributeImpl>& DispatchMembers();

  // The attribute of the object's slot `index`.
  ModelAttributeImpl(ModelObjectImpl* owner, std::size_t index);

  HRESULT GetName(BSTR* name) override;
  HRESULT GetValue(VARIANT* value) override;
  HRESULT SetValue(const VARIANT& value) override;
  HRESULT StoreValue(const VARIANT& value) override;
  HRESULT GetTypeName(BSTR* type_name) override;
  HRESULT GetValueText(BSTR* text) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  const std::string& Name() const { return *Slot().name; }
  const std::string& TypeName() const { return *Slot().type_name; }
  AttributeType Type() const { return Slot().type; }
  const AttributeValue& Value() const { return Slot().value; }
  // Writes a value with the event rules of SetValue.
  HRESULT Write(const VARIANT& value, bool raise_event);
  ModelObjectImpl* Owner() const { return owner_; }

  // The attribute leaves its object (removed, or the object is destroyed): it keeps a copy of
  // its name, type and value, and writes to it change nothing else.
  void Detach();
  // The object's slots moved (an attribute before this one was removed).
  void SetIndex(std::size_t index) { index_ = index; }
  std::size_t Index() const { return index_; }

 private:
  const AttributeSlot& Slot() const;
  AttributeSlot& Slot();

  ModelObjectImpl* owner_ = nullptr;  // not owned; null once detached
  std::size_t index_ = 0;
  AttributeSlot detached_;  // the data once detached (without a handle)
};

class ModelObjectImpl final : public kt::com::Object<ModelObjectImpl, IModelObject,
                                                     IConnectionPointContainer, ISupportErrorInfo> {
 public:
  // Late-bound access to the members (the interfaces are dual).
  static const kt::com::DispatchTable<ModelObjectImpl>& DispatchMembers();

  explicit ModelObjectImpl(std::int32_t object_type);
  ~ModelObjectImpl() override;

  HRESULT GetAttributeCount(std::int32_t* count) override;
  HRESULT GetObjectType(std::int32_t* type) override;
  HRESULT SetObjectType(std::int32_t type) override;
  HRESULT GetAttributes(SAFEARRAY* attributes) override;
  HRESULT GetAttribute(const std::string& name, IModelAttribute** attribute) override;
  HRESULT AddAttribute(const std::string& name, const std::string& value_text,
                       const std::string& type_name) override;
  HRESULT RemoveAttribute(const std::string& name) override;
  HRESULT ReadValue(const std::string& name, AttributeValue* value) override;
  HRESULT WriteValue(const std::string& name, const AttributeValue& value,
                     const char* type_name) override;
  HRESULT WriteValues(std::span<const NamedAttributeValue> values) override;
  HRESULT BeginOwnWrites(std::uint32_t cookie) override;
  HRESULT EndOwnWrites() override;
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // Builds an object from a file or block record.
  static kt::com::ComPtr<ModelObjectImpl> FromRecord(const ObjectRecord& record);
  // A new object of a type with the type's schema attributes and their defaults, copied in one
  // go from a set built once per type.
  static kt::com::ComPtr<ModelObjectImpl> FromSchema(std::int32_t object_type);
  ObjectRecord ToRecord() const;

  // Appends an attribute (the name must be new).
  void Append(std::string_view name, std::string_view type_name, AttributeValue value);
  // The slot index of a name, or npos.
  std::size_t Find(std::string_view name) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  AttributeSlot& SlotAt(std::size_t index) { return slots_[index]; }
  const AttributeSlot& SlotAt(std::size_t index) const { return slots_[index]; }
  std::int32_t ObjectType() const;
  // The "internal_id" attribute as text ("" when missing).
  std::string InternalId() const;

  // Stores a value of the slot's shape; when it changed, touches the model and (with
  // raise_event) raises the change event, and returns true. `converted` must hold the slot's type.
  bool StoreSlot(std::size_t index, AttributeValue converted, bool raise_event);
  // Something about the object changed: tells the model it is registered in.
  void Touch();

  void SetModel(AttributeModelImpl* model) { model_ = model; }
  AttributeModelImpl* Model() const { return model_; }
  // The object's entry in Model(), so that the model reaches it without a look-up (valid while
  // Model() is set).
  void SetModelEntry(ModelEntryList::iterator entry) { entry_ = entry; }
  ModelEntryList::iterator GetModelEntry() const { return entry_; }

 private:
  // The COM object of a slot (made when first asked for).
  ModelAttributeImpl* Handle(std::size_t index);
  // Raises the change event of a slot to every advised sink.
  void RaiseChanged(std::size_t index);
  // Converts a value into a slot's type with the rules of SetValue.
  static HRESULT Convert(const AttributeValue& value, AttributeType type, AttributeValue* out);
  void IndexName(std::size_t index);

  std::int32_t object_type_;
  std::vector<AttributeSlot> slots_;
  // Objects with many attributes find names through this index (built at the first look-up
  // past a few attributes; small objects compare their few names).
  mutable std::unique_ptr<std::unordered_map<std::string_view, std::size_t>> by_name_;
  // The change point, made when a sink first asks for it.
  std::unique_ptr<kt::com::ConnectionPoints> points_;
  AttributeModelImpl* model_ = nullptr;  // not owned; the model the object is registered in
  ModelEntryList::iterator entry_{};      // its entry there
  std::uint32_t own_writer_ = 0;         // the cookie of the sink whose writes these are
  int own_writes_ = 0;                   // nesting of BeginOwnWrites
};

struct ModelEntry {
  kt::com::ComPtr<ModelObjectImpl> object;
  std::vector<std::string> ids;
};

class AttributeChangedEventArgsImpl final
    : public kt::com::Object<AttributeChangedEventArgsImpl, IAttributeChangedEventArgs> {
 public:
  // Late-bound access to the members (the interfaces are dual).
  static const kt::com::DispatchTable<AttributeChangedEventArgsImpl>& DispatchMembers();

  AttributeChangedEventArgsImpl(std::string object_id, std::string attribute_name, VARIANT value);
  HRESULT get_ObjectId(BSTR* id) override;
  HRESULT get_AttributeName(BSTR* name) override;
  HRESULT get_Value(VARIANT* value) override;

 private:
  std::string object_id_;
  std::string attribute_name_;
  VARIANT value_;
};

class AttributeModelImpl final
    : public kt::com::Object<AttributeModelImpl, IAttributeModel, IAttributeModelConnection,
                             ISupportErrorInfo> {
 public:
  // Late-bound access to the members (the interfaces are dual).
  static const kt::com::DispatchTable<AttributeModelImpl>& DispatchMembers();

  AttributeModelImpl() = default;
  ~AttributeModelImpl() override;

  HRESULT SelectObjects(const SAFEARRAY* ids) override;
  HRESULT GetObjects(SAFEARRAY* objects) override;
  HRESULT LoadFile(const std::string& path, VARIANT_BOOL* loaded) override;
  HRESULT ReadObjects(const std::string& path, SAFEARRAY* objects) override;
  HRESULT CreateObject(const std::string& creation_text, IModelObject** object) override;
  HRESULT GetObject(const std::string& id, IModelObject** object) override;
  HRESULT RemoveObject(const std::string& id) override;
  HRESULT ResetModified() override;
  HRESULT AddObject(const std::string& id, IModelObject* object) override;
  HRESULT SaveFile(const std::string& path, VARIANT_BOOL* saved) override;
  HRESULT NewObjectId(std::int32_t object_type, BSTR* key) override;
  HRESULT IsModified(VARIANT_BOOL* modified) override;
  HRESULT GetSelection(SAFEARRAY* ids) override;
  HRESULT GetLastFileError(BSTR* text) override;

  HRESULT Connect(IUnknown* host_frame) override;
  HRESULT Disconnect() override;
  HRESULT IsConnected() override;

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  void MarkModified() { modified_ = true; }

 private:
  using Entry = ModelEntry;
  using EntryList = ModelEntryList;

  // The object's entry in this model, or entries_.end().
  EntryList::iterator FindEntry(ModelObjectImpl* object);
  // The object takes its place in this model at `entry` (the model it was registered in before
  // keeps it among its others).
  void Register(ModelObjectImpl* object, EntryList::iterator entry);
  // The object, still in this model, is now registered in another one too.
  void KeepAsOther(ModelObjectImpl* object);

  void RemoveEntry(EntryList::iterator entry);
  void Clear();

  EntryList entries_;
  std::unordered_map<std::string, ModelObjectImpl*, ComparableIdHash, ComparableIdEqual> by_id_;
  // The entries of the objects of this model that another model registered after it (each
  // object knows its entry in the model it was last registered in, Model(): the others are found
  // here).
  std::unordered_map<ModelObjectImpl*, EntryList::iterator> others_;
  std::vector<std::string> selection_;
  bool modified_ = false;
  std::string last_file_error_;
  // What each scene file held when this model last read or wrote it, by the file's place (links
  // followed): a save does not write over a file another program changed since.
  std::map<std::string, kt::FileFingerprint> files_as_read_;
  kt::com::ComPtr<IUnknown> host_frame_;
  bool connected_ = false;
};

// The class factory's creator of the model.
HRESULT CreateModelInstance(IUnknown* outer, const IID& iid, void** object);

// The creation key that NewObjectId gives for a type ("kt-new-object:7").
std::string CreationKey(std::int32_t object_type);

}  // namespace kt::attributemodel
