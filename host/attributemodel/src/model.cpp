#include "kt/attributemodel/model.h"

#include <cctype>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kt/attributemodel/schema.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/registry.h"
#include "model_impl.h"

namespace kt::attributemodel {
namespace {

using kt::com::ComPtr;
using kt::com::SafeArray;
using kt::com::Variant;

constexpr const char* kKeyPrefix = "kt-new-object:";
constexpr const char* kLogCategory = "AttributeModel";

// Resets a flag when the scope ends, also by an exception.
class FlagGuard {
 public:
  explicit FlagGuard(bool* flag) : flag_(flag) { *flag_ = true; }
  ~FlagGuard() { *flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool* flag_;
};

ModelObjectImpl* AsImpl(IModelObject* object) { return dynamic_cast<ModelObjectImpl*>(object); }

// A schema attribute with its default text parsed.
struct SchemaDefault {
  std::string name;
  std::string type_name;
  AttributeValue value;
};

// The schema's defaults of a type, parsed once: every new object of the type copies them (an
// import makes thousands of objects of one type).
const std::vector<SchemaDefault>& SchemaDefaults(std::int32_t object_type) {
  static std::mutex mutex;
  static std::unordered_map<std::int32_t, std::vector<SchemaDefault>> cache;
  const std::lock_guard<std::mutex> lock(mutex);
  auto [entry, added] = cache.try_emplace(object_type);
  if (added) {
    for (const auto& a : SchemaAttributes(object_type)) {
      auto value = ParseValueText(AttributeTypeFromName(a.type_name), a.default_text);
      entry->second.push_back(
          SchemaDefault{a.name, a.type_name, value ? std::move(*value) : AttributeValue{}});
    }
  }
  return entry->second;
}

SafeArray ObjectArray(const std::vector<ComPtr<ModelObjectImpl>>& objects) {
  std::vector<IUnknown*> pointers;
  pointers.reserve(objects.size());
  for (const auto& object : objects) pointers.push_back(object->GetUnknown());
  return SafeArray::FromObjects(pointers);
}

}  // namespace

std::string ComparableId(std::string_view id) {
  std::string_view core = id;
  if (core.size() == 38 && core.front() == '{' && core.back() == '}') core = core.substr(1, 36);
  if (core.size() != 36) return std::string(id);
  for (std::size_t i = 0; i < core.size(); ++i) {
    const char c = core[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : std::isxdigit(static_cast<unsigned char>(c)) == 0) {
      return std::string(id);
    }
  }
  return kt::ToLower(std::string(core));
}

std::string CreationKey(std::int32_t object_type) {
  return kKeyPrefix + std::to_string(object_type);
}

// ---- ModelAttributeImpl -------------------------------------------------------------------------

ModelAttributeImpl::ModelAttributeImpl(std::string name, std::string type_name,
                                       AttributeValue value)
    : name_(std::move(name)),
      type_name_(std::move(type_name)),
      type_(AttributeTypeFromName(type_name_)),
      value_(std::move(value)) {}

HRESULT ModelAttributeImpl::GetName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = name_;
  return S_OK;
}

HRESULT ModelAttributeImpl::GetValue(VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  *value = ValueToVariant(value_);
  return S_OK;
}

HRESULT ModelAttributeImpl::SetValue(const VARIANT& value) { return Write(value, true); }

HRESULT ModelAttributeImpl::StoreValue(const VARIANT& value) { return Write(value, false); }

HRESULT ModelAttributeImpl::GetTypeName(BSTR* type_name) {
  if (type_name == nullptr) return E_POINTER;
  *type_name = type_name_;
  return S_OK;
}

HRESULT ModelAttributeImpl::GetValueText(BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = FormatValueText(value_);
  return S_OK;
}

HRESULT ModelAttributeImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IModelAttribute::kIid ? S_OK : S_FALSE;
}

bool ModelAttributeImpl::Store(AttributeValue value) {
  if (ValuesEqual(value, value_)) return false;
  value_ = std::move(value);
  return true;
}

HRESULT ModelAttributeImpl::Write(const VARIANT& value, bool raise_event) {
  AttributeValue converted;
  const HRESULT hr = ConvertVariant(value, type_, &converted);
  if (FAILED(hr)) {
    return kt::com::SetError(hr, IModelAttribute::kIid,
                             "The value " + value.DebugString() + " cannot be stored in the " +
                                 type_name_ + " attribute \"" + name_ + "\".");
  }
  if (!Store(std::move(converted))) return S_OK;  // an equal value changes nothing
  if (owner_ == nullptr) return S_OK;
  ComPtr<ModelObjectImpl> owner(owner_);
  owner->Touch();
  // A handler that writes this attribute again while its event is being delivered stores the
  // value, but gets no nested event for it: delivery would never end otherwise.
  if (!raise_event || delivering_) return S_OK;
  ComPtr<ModelAttributeImpl> self(this);
  FlagGuard guard(&delivering_);
  owner->RaiseChanged(*this);
  return S_OK;
}

// ---- ModelObjectImpl ----------------------------------------------------------------------------

ModelObjectImpl::ModelObjectImpl(std::int32_t object_type)
    : object_type_(object_type), points_(GetUnknown()) {
  points_.Add(IPropertyChangedCOMEvents::kIid);
}

ModelObjectImpl::~ModelObjectImpl() {
  for (auto& attribute : attributes_) attribute->SetOwner(nullptr);
}

HRESULT ModelObjectImpl::GetAttributeCount(std::int32_t* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<std::int32_t>(attributes_.size());
  return S_OK;
}

HRESULT ModelObjectImpl::GetObjectType(std::int32_t* type) {
  if (type == nullptr) return E_POINTER;
  *type = ObjectType();
  return S_OK;
}

HRESULT ModelObjectImpl::SetObjectType(std::int32_t type) {
  if (ModelAttributeImpl* attribute = Find("object_type");
      attribute != nullptr && attribute->Type() == AttributeType::kInt) {
    object_type_ = type;
    return attribute->SetValue(Variant::Int(type));
  }
  if (object_type_ != type) {
    object_type_ = type;
    Touch();
  }
  return S_OK;
}

HRESULT ModelObjectImpl::GetAttributes(SAFEARRAY* attributes) {
  if (attributes == nullptr) return E_POINTER;
  std::vector<IUnknown*> pointers;
  pointers.reserve(attributes_.size());
  for (const auto& attribute : attributes_) pointers.push_back(attribute->GetUnknown());
  *attributes = SafeArray::FromObjects(pointers);
  return S_OK;
}

HRESULT ModelObjectImpl::GetAttribute(const std::string& name, IModelAttribute** attribute) {
  if (attribute == nullptr) return E_POINTER;
  *attribute = nullptr;
  ModelAttributeImpl* found = Find(name);
  if (found == nullptr) return S_FALSE;
  found->AddRef();
  *attribute = found;
  return S_OK;
}

HRESULT ModelObjectImpl::AddAttribute(const std::string& name, const std::string& value_text,
                                      const std::string& type_name) {
  if (name.empty())
    return kt::com::SetError(E_INVALIDARG, IModelObject::kIid, "An attribute needs a name.");
  if (Find(name) != nullptr) return S_FALSE;  // an existing attribute keeps its type and value
  const std::string effective_type = type_name.empty() ? std::string("string") : type_name;
  std::string error;
  auto value = ParseValueText(AttributeTypeFromName(effective_type), value_text, &error);
  if (!value) {
    return kt::com::SetError(E_INVALIDARG, IModelObject::kIid,
                             "Attribute \"" + name + "\": " + error + ".");
  }
  Append(name, effective_type, std::move(*value));
  Touch();
  return S_OK;
}

HRESULT ModelObjectImpl::RemoveAttribute(const std::string& name) {
  auto found = by_name_.find(name);
  if (found == by_name_.end()) return S_FALSE;
  ModelAttributeImpl* attribute = found->second;
  by_name_.erase(found);
  for (auto it = attributes_.begin(); it != attributes_.end(); ++it) {
    if (it->Get() == attribute) {
      attribute->SetOwner(nullptr);
      attributes_.erase(it);
      break;
    }
  }
  Touch();
  return S_OK;
}

HRESULT ModelObjectImpl::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT ModelObjectImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IModelObject::kIid ? S_OK : S_FALSE;
}

ComPtr<ModelObjectImpl> ModelObjectImpl::FromRecord(const ObjectRecord& record) {
  auto object = ModelObjectImpl::Create(record.object_type);
  if (!object) return object;
  for (const auto& a : record.attributes) {
    if (object->Find(a.name) != nullptr) continue;
    object->Append(a.name, a.type_name, a.value);
  }
  return object;
}

ObjectRecord ModelObjectImpl::ToRecord() const {
  ObjectRecord record;
  record.object_type = ObjectType();
  record.attributes.reserve(attributes_.size());
  for (const auto& attribute : attributes_) record.attributes.push_back(attribute->ToRecord());
  return record;
}

void ModelObjectImpl::Append(std::string name, std::string type_name, AttributeValue value) {
  const AttributeType type = AttributeTypeFromName(type_name);
  if (!HoldsType(value, type)) {
    // Values from records and parsers already have the type's shape; fit anything else.
    auto fitted = FitValue(value, type);
    value = fitted ? std::move(*fitted) : DefaultValue(type);
  }
  auto attribute = ModelAttributeImpl::Create(name, std::move(type_name), std::move(value));
  if (!attribute) return;
  attribute->SetOwner(this);
  by_name_[name] = attribute.Get();
  attributes_.push_back(std::move(attribute));
}

ModelAttributeImpl* ModelObjectImpl::Find(const std::string& name) const {
  auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second;
}

std::int32_t ModelObjectImpl::ObjectType() const {
  if (ModelAttributeImpl* attribute = Find("object_type")) {
    if (auto* value = std::get_if<std::int32_t>(&attribute->Value())) return *value;
  }
  return object_type_;
}

std::string ModelObjectImpl::InternalId() const {
  ModelAttributeImpl* attribute = Find("internal_id");
  return attribute == nullptr ? std::string() : FormatValueText(attribute->Value());
}

void ModelObjectImpl::RaiseChanged(ModelAttributeImpl& attribute) {
  kt::com::ConnectionPoint* point = points_.Get(IPropertyChangedCOMEvents::kIid);
  if (point == nullptr || point->SinkCount() == 0) return;
  auto args = AttributeChangedEventArgsImpl::Create(InternalId(), attribute.Name(),
                                                    ValueToVariant(attribute.Value()));
  if (!args) return;
  const Variant sender(static_cast<IDispatch*>(static_cast<IModelObject*>(this)));
  ComPtr<ModelObjectImpl> keep(this);
  const HRESULT hr = points_.Fire(&IPropertyChangedCOMEvents::PropertyChanged, sender,
                                  static_cast<IAttributeChangedEventArgs*>(args.Get()));
  if (FAILED(hr)) {
    kt::Logf(kt::LogLevel::kDebug, kLogCategory, "a sink failed on \"%s\": 0x%08X",
             attribute.Name().c_str(), static_cast<unsigned>(hr));
  }
}

void ModelObjectImpl::Touch() {
  if (model_ != nullptr) model_->MarkModified();
}

// ---- AttributeChangedEventArgsImpl --------------------------------------------------------------

AttributeChangedEventArgsImpl::AttributeChangedEventArgsImpl(std::string object_id,
                                                             std::string attribute_name,
                                                             VARIANT value)
    : object_id_(std::move(object_id)),
      attribute_name_(std::move(attribute_name)),
      value_(std::move(value)) {}

HRESULT AttributeChangedEventArgsImpl::get_ObjectId(BSTR* id) {
  if (id == nullptr) return E_POINTER;
  *id = object_id_;
  return S_OK;
}

HRESULT AttributeChangedEventArgsImpl::get_AttributeName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = attribute_name_;
  return S_OK;
}

HRESULT AttributeChangedEventArgsImpl::get_Value(VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  *value = value_;
  return S_OK;
}

// ---- AttributeModelImpl -------------------------------------------------------------------------

AttributeModelImpl::~AttributeModelImpl() { Clear(); }

HRESULT AttributeModelImpl::SelectObjects(const SAFEARRAY* ids) {
  if (ids == nullptr) return E_POINTER;
  std::vector<std::string> texts;
  if (HRESULT hr = ids->ToStrings(&texts); FAILED(hr)) {
    return kt::com::SetError(hr, IAttributeModel::kIid, "The selection is not a list of ids.");
  }
  std::vector<std::string> selection;
  for (auto& id : texts)
    if (by_id_.count(id) != 0) selection.push_back(std::move(id));
  selection_ = std::move(selection);
  return S_OK;
}

HRESULT AttributeModelImpl::GetObjects(SAFEARRAY* objects) {
  if (objects == nullptr) return E_POINTER;
  std::vector<IUnknown*> pointers;
  pointers.reserve(entries_.size());
  for (const auto& entry : entries_) pointers.push_back(entry.object->GetUnknown());
  *objects = SafeArray::FromObjects(pointers);
  return S_OK;
}

HRESULT AttributeModelImpl::LoadFile(const std::string& path, VARIANT_BOOL* loaded) {
  if (loaded == nullptr) return E_POINTER;
  *loaded = VARIANT_FALSE;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    std::vector<ObjectRecord> records;
    std::string error;
    if (!ReadSceneFile(path, &records, &error)) {
      last_file_error_ = error;
      kt::Log(kt::LogLevel::kWarning, kLogCategory, "scene not loaded: " + error);
      return S_OK;
    }
    // Everything is built before the old content goes, so a failure changes nothing.
    std::vector<ComPtr<ModelObjectImpl>> objects;
    objects.reserve(records.size());
    for (const auto& record : records) {
      auto object = ModelObjectImpl::FromRecord(record);
      if (!object) return E_OUTOFMEMORY;
      objects.push_back(std::move(object));
    }
    Clear();
    for (auto& object : objects) {
      const std::string id = object->InternalId();
      object->SetModel(this);
      entries_.push_back(Entry{object, {}});
      auto entry = std::prev(entries_.end());
      by_object_[object.Get()] = entry;
      // Objects are registered under their internal id; the first of two with the same id
      // wins, and objects without one are kept (and saved) without registration.
      if (!id.empty() && by_id_.emplace(id, object.Get()).second) entry->ids.push_back(id);
    }
    modified_ = false;
    last_file_error_.clear();
    *loaded = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT AttributeModelImpl::ReadObjects(const std::string& path, SAFEARRAY* objects) {
  if (objects == nullptr) return E_POINTER;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    std::vector<ObjectRecord> records;
    std::string error;
    if (!ReadSceneFile(path, &records, &error)) {
      last_file_error_ = error;
      return kt::com::SetError(E_FAIL, IAttributeModel::kIid, error);
    }
    std::vector<ComPtr<ModelObjectImpl>> read;
    read.reserve(records.size());
    for (const auto& record : records) {
      auto object = ModelObjectImpl::FromRecord(record);
      if (!object) return E_OUTOFMEMORY;
      read.push_back(std::move(object));
    }
    last_file_error_.clear();
    *objects = ObjectArray(read);
    return S_OK;
  });
}

HRESULT AttributeModelImpl::CreateObject(const std::string& creation_text, IModelObject** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    const std::string text = kt::Trim(creation_text);
    ComPtr<ModelObjectImpl> created;
    if (text.rfind(kKeyPrefix, 0) == 0) {
      auto type =
          kt::ParseInt32(std::string_view(text).substr(std::string_view(kKeyPrefix).size()));
      if (!type) {
        return kt::com::SetError(E_INVALIDARG, IAttributeModel::kIid,
                                 "\"" + text + "\" is not a valid object key.");
      }
      created = ModelObjectImpl::Create(*type);
      if (!created) return E_OUTOFMEMORY;
      for (const SchemaDefault& a : SchemaDefaults(*type)) {
        if (a.name == "object_type") {
          auto value = ParseValueText(AttributeTypeFromName(a.type_name), std::to_string(*type));
          created->Append(a.name, a.type_name, value ? std::move(*value) : AttributeValue{});
        } else {
          created->Append(a.name, a.type_name, a.value);
        }
      }
    } else if (!text.empty() && text.front() == '<') {
      ObjectRecord record;
      std::string error;
      if (!ParseAttributeBlock(text, &record, &error))
        return kt::com::SetError(E_INVALIDARG, IAttributeModel::kIid, error);
      created = ModelObjectImpl::FromRecord(record);
      if (!created) return E_OUTOFMEMORY;
    } else {
      return kt::com::SetError(E_INVALIDARG, IAttributeModel::kIid,
                               "The creation text is neither an object key nor an attribute "
                               "block.");
    }
    *object = created.Detach();
    return S_OK;
  });
}

HRESULT AttributeModelImpl::GetObject(const std::string& id, IModelObject** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto found = by_id_.find(id);
  if (found == by_id_.end()) return S_FALSE;
  found->second->AddRef();
  *object = found->second;
  return S_OK;
}

HRESULT AttributeModelImpl::RemoveObject(const std::string& id) {
  auto found = by_id_.find(id);
  if (found == by_id_.end()) return S_FALSE;
  RemoveEntry(by_object_.at(found->second));
  modified_ = true;
  return S_OK;
}

HRESULT AttributeModelImpl::ResetModified() {
  modified_ = false;
  return S_OK;
}

HRESULT AttributeModelImpl::AddObject(const std::string& id, IModelObject* object) {
  if (object == nullptr) return E_POINTER;
  if (id.empty()) {
    return kt::com::SetError(E_INVALIDARG, IAttributeModel::kIid,
                             "An object is registered under a non-empty id.");
  }
  ModelObjectImpl* impl = AsImpl(object);
  if (impl == nullptr) {
    return kt::com::SetError(E_INVALIDARG, IAttributeModel::kIid,
                             "The object was not created by this attribute model.");
  }
  ComPtr<ModelObjectImpl> keep(impl);
  auto registered = by_id_.find(id);
  if (registered != by_id_.end() && registered->second == impl) return S_OK;

  EntryList::iterator insert_before = entries_.end();
  if (registered != by_id_.end()) {
    // The id moves to the new object; the old one leaves the model when it has no id left.
    auto old_entry = by_object_.at(registered->second);
    std::erase(old_entry->ids, id);
    by_id_.erase(registered);
    if (old_entry->ids.empty()) {
      insert_before = std::next(old_entry);
      RemoveEntry(old_entry);
    }
  }
  auto existing = by_object_.find(impl);
  if (existing != by_object_.end()) {
    existing->second->ids.push_back(id);
  } else {
    auto entry = entries_.insert(insert_before, Entry{keep, {id}});
    by_object_[impl] = entry;
    impl->SetModel(this);
  }
  by_id_[id] = impl;
  modified_ = true;
  return S_OK;
}

HRESULT AttributeModelImpl::SaveFile(const std::string& path, VARIANT_BOOL* saved) {
  if (saved == nullptr) return E_POINTER;
  *saved = VARIANT_FALSE;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    std::vector<ObjectRecord> records;
    records.reserve(entries_.size());
    for (const auto& entry : entries_) records.push_back(entry.object->ToRecord());
    std::string error;
    if (!WriteSceneFile(path, records, &error)) {
      last_file_error_ = error;
      kt::Log(kt::LogLevel::kWarning, kLogCategory, "scene not saved: " + error);
      return S_OK;
    }
    last_file_error_.clear();
    modified_ = false;
    *saved = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT AttributeModelImpl::NewObjectId(std::int32_t object_type, BSTR* key) {
  if (key == nullptr) return E_POINTER;
  *key = CreationKey(object_type);
  return S_OK;
}

HRESULT AttributeModelImpl::IsModified(VARIANT_BOOL* modified) {
  if (modified == nullptr) return E_POINTER;
  *modified = modified_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT AttributeModelImpl::GetSelection(SAFEARRAY* ids) {
  if (ids == nullptr) return E_POINTER;
  // Objects removed since the selection was made are no longer part of it.
  std::vector<std::string> current;
  for (const auto& id : selection_)
    if (by_id_.count(id) != 0) current.push_back(id);
  *ids = SafeArray::FromStrings(current);
  return S_OK;
}

HRESULT AttributeModelImpl::GetLastFileError(BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = last_file_error_;
  return S_OK;
}

HRESULT AttributeModelImpl::Connect(IUnknown* host_frame) {
  host_frame_ = host_frame;
  connected_ = true;
  return S_OK;
}

HRESULT AttributeModelImpl::Disconnect() {
  if (!connected_) return S_FALSE;
  host_frame_ = nullptr;
  connected_ = false;
  return S_OK;
}

HRESULT AttributeModelImpl::IsConnected() { return connected_ ? S_OK : S_FALSE; }

HRESULT AttributeModelImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IAttributeModel::kIid ? S_OK : S_FALSE;
}

void AttributeModelImpl::RemoveEntry(EntryList::iterator entry) {
  for (const auto& id : entry->ids) by_id_.erase(id);
  ModelObjectImpl* object = entry->object.Get();
  if (object->Model() == this) object->SetModel(nullptr);
  by_object_.erase(object);
  entries_.erase(entry);
}

void AttributeModelImpl::Clear() {
  for (auto& entry : entries_)
    if (entry.object->Model() == this) entry.object->SetModel(nullptr);
  entries_.clear();
  by_id_.clear();
  by_object_.clear();
  selection_.clear();
}

// ---- creation -----------------------------------------------------------------------------------

HRESULT CreateModelInstance(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ComPtr<AttributeModelImpl> model;
  if (HRESULT hr = AttributeModelImpl::Make(&model); FAILED(hr)) return hr;
  return model->QueryInterface(iid, object);
}

HRESULT CreateAttributeModel(IAttributeModel** model) {
  return CreateModelInstance(nullptr, IAttributeModel::kIid, reinterpret_cast<void**>(model));
}

HRESULT RegisterAttributeModelClass() {
  return kt::com::ClassRegistry::Instance().RegisterCreator(
      kAttributeModelClsid, &CreateModelInstance, {kAttributeModelProgId});
}

}  // namespace kt::attributemodel

// The model's library is also a component library that the class registry loads by its
// registry file line.
KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  static const kt::com::ModuleClasses classes{
      {kt::attributemodel::kAttributeModelClsid, &kt::attributemodel::CreateModelInstance}};
  return classes.GetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() {
  // The model's library stays loaded: objects of it may be held anywhere in the process.
  return S_FALSE;
}
