// The classes behind the model's COM interfaces.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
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

// An internal id in the form ids are compared in. Ids are GUID texts written lower case without
// braces ("6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4e01"); files written before carry the braced upper
// case form ("{6C0E3A41-...}"). Both name the same object, so a GUID id is compared without
// braces and case; every other id ("render_settings") compares exactly.
std::string ComparableId(std::string_view id);
struct ComparableIdHash {
  std::size_t operator()(const std::string& id) const {
    return std::hash<std::string>{}(ComparableId(id));
  }
};
struct ComparableIdEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    return a == b || ComparableId(a) == ComparableId(b);
  }
};

class ModelAttributeImpl final
    : public kt::com::Object<ModelAttributeImpl, IModelAttribute, ISupportErrorInfo> {
 public:
  // Late-bound access to the members (the interfaces are dual).
  static const kt::com::DispatchTable<ModelAttributeImpl>& DispatchMembers();

  ModelAttributeImpl(std::string name, std::string type_name, AttributeValue value);

  HRESULT GetName(BSTR* name) override;
  HRESULT GetValue(VARIANT* value) override;
  HRESULT SetValue(const VARIANT& value) override;
  HRESULT StoreValue(const VARIANT& value) override;
  HRESULT GetTypeName(BSTR* type_name) override;
  HRESULT GetValueText(BSTR* text) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  const std::string& Name() const { return name_; }
  const std::string& TypeName() const { return type_name_; }
  AttributeType Type() const { return type_; }
  const AttributeValue& Value() const { return value_; }
  // Stores a value of the right shape (no conversion); true when the stored value changed.
  bool Store(AttributeValue value);
  // Writes a value with the event rules of SetValue.
  HRESULT Write(const VARIANT& value, bool raise_event);
  void SetOwner(ModelObjectImpl* owner) { owner_ = owner; }
  ModelObjectImpl* Owner() const { return owner_; }
  AttributeRecord ToRecord() const { return {name_, type_name_, value_}; }

 private:
  std::string name_;
  std::string type_name_;
  AttributeType type_;
  AttributeValue value_;
  ModelObjectImpl* owner_ = nullptr;  // not owned; cleared when the attribute leaves its object
  bool delivering_ = false;           // an event for this attribute is being delivered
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
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // Builds an object from a file or block record.
  static kt::com::ComPtr<ModelObjectImpl> FromRecord(const ObjectRecord& record);
  ObjectRecord ToRecord() const;

  // Appends an attribute (the name must be new).
  void Append(std::string name, std::string type_name, AttributeValue value);
  ModelAttributeImpl* Find(const std::string& name) const;
  std::int32_t ObjectType() const;
  // The "internal_id" attribute as text ("" when missing).
  std::string InternalId() const;

  // Raises the change event of an attribute to every advised sink.
  void RaiseChanged(ModelAttributeImpl& attribute);
  // Something about the object changed: tells the model it is registered in.
  void Touch();

  void SetModel(AttributeModelImpl* model) { model_ = model; }
  AttributeModelImpl* Model() const { return model_; }

 private:
  std::int32_t object_type_;
  std::vector<kt::com::ComPtr<ModelAttributeImpl>> attributes_;
  std::unordered_map<std::string, ModelAttributeImpl*> by_name_;
  kt::com::ConnectionPoints points_;
  AttributeModelImpl* model_ = nullptr;  // not owned; the model the object is registered in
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
  struct Entry {
    kt::com::ComPtr<ModelObjectImpl> object;
    std::vector<std::string> ids;
  };
  using EntryList = std::list<Entry>;

  void RemoveEntry(EntryList::iterator entry);
  void Clear();

  EntryList entries_;
  std::unordered_map<std::string, ModelObjectImpl*, ComparableIdHash, ComparableIdEqual> by_id_;
  std::unordered_map<ModelObjectImpl*, EntryList::iterator> by_object_;
  std::vector<std::string> selection_;
  bool modified_ = false;
  std::string last_file_error_;
  kt::com::ComPtr<IUnknown> host_frame_;
  bool connected_ = false;
};

// The class factory's creator of the model.
HRESULT CreateModelInstance(IUnknown* outer, const IID& iid, void** object);

// The creation key that NewObjectId gives for a type ("kt-new-object:7").
std::string CreationKey(std::int32_t object_type);

}  // namespace kt::attributemodel
