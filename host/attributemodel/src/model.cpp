/*
 * Holds a scene's objects in memory as COM objects, each a list of named, typed attribute slots,
 * and reads them from and writes them to scene files. The model owns its entries in file order and
 * finds objects by id; an object keeps a pointer back to its model, so a changed value marks the
 * model modified. Writes convert the value to the slot's type, store it only when it differs, and
 * then tell the connected sinks. COM objects for single attributes are made on request and follow
 * their slot until it goes away, after which they keep a copy of the value.
 */
#include "kt/attributemodel/model.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kt/attributemodel/schema.h"
#include "kt/base/files.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/registry.h"
#include "model_impl.h"

namespace kt::attributemodel {
namespace {

// The place of a scene file as the model remembers what it held: links followed, the path made
// absolute and plain.
std::string FileKey(const std::string& path) {
  // A failure of absolute() is reported in this code instead of being thrown; the key is then made
  // from the path with its links followed. Either way the text is normalised, so "/a/x/../s" and
  // "/a/s" give one key.
  std::error_code code;
  const std::filesystem::path followed = kt::FollowLinks(path).value_or(path);
  const std::filesystem::path absolute = std::filesystem::absolute(followed, code);
  return (code ? followed : absolute).lexically_normal().string();
}

}  // namespace

namespace {

using kt::com::ComPtr;
using kt::com::SafeArray;
using kt::com::Variant;

constexpr const char* kKeyPrefix = "kt-new-object:";
constexpr const char* kLogCategory = "AttributeModel";

// Gives null for an object of any other implementation, which AddObject uses to refuse objects it
// could not keep in its entries.
ModelObjectImpl* AsImpl(IModelObject* object) { return dynamic_cast<ModelObjectImpl*>(object); }

// The schema's defaults of a type as the slots of a new object, built once: every new object of
// the type copies them (an import makes thousands of objects of one type).
const std::vector<AttributeSlot>& SchemaSlots(std::int32_t object_type) {
  // The returned reference is used after the lock is released. That holds because entries are not
  // changed or erased once they are filled, and an unordered_map does not move its elements when
  // it grows.
  static std::mutex mutex;
  static std::unordered_map<std::int32_t, std::vector<AttributeSlot>> cache;
  const std::lock_guard<std::mutex> lock(mutex);
  auto [entry, added] = cache.try_emplace(object_type);
  if (added) {
    for (const auto& a : SchemaAttributes(object_type)) {
      const AttributeType type = AttributeTypeFromName(a.type_name);
      // The object_type attribute gets the number of the type itself instead of its default text,
      // so that a new object of type 7 starts with 7 there.
      auto value = std::string_view(a.name) == "object_type"
                       ? ParseValueText(type, std::to_string(object_type))
                       : ParseValueText(type, a.default_text);
      // A default text that does not parse becomes an empty value here. If that does not have the
      // shape of the type, it is fitted to it, and failing that the type's own default value takes
      // its place.
      AttributeValue stored = value ? std::move(*value) : AttributeValue{};
      if (!HoldsType(stored, type)) {
        auto fitted = FitValue(stored, type);
        stored = fitted ? std::move(*fitted) : DefaultValue(type);
      }
      // The slot has no handle and is not delivering. FromSchema copies these slots as they are,
      // so a handle stored here would be shared by every object of the type.
      entry->second.push_back(AttributeSlot{InternName(a.name), InternName(a.type_name), type,
                                            std::move(stored), false, nullptr});
    }
  }
  return entry->second;
}

// A value text in a type, parsed once per distinct text: scene objects add the same few
// attributes with the same default texts (an identity matrix, "0 0 0") to every new object.
std::optional<AttributeValue> ParseRepeatedText(AttributeType type, std::string_view type_name,
                                                std::string_view text, std::string* error) {
  // A text of exactly 96 characters still goes through the cache; one of 97 is parsed directly.
  constexpr std::size_t kLongest = 96;       // longer texts are parsed every time
  constexpr std::size_t kMostEntries = 512;  // and the cache stops growing here
  if (text.size() > kLongest) return ParseValueText(type, text, error);
  static std::mutex mutex;
  static auto* cache = new std::unordered_map<std::string, AttributeValue>();  // never freed
  std::string key;
  key.reserve(type_name.size() + 1 + text.size());
  key.append(type_name);
  // The separator keeps type name and text apart in the key: without it, type "ab" with text "c"
  // and type "a" with text "bc" would share one entry.
  key.push_back('\n');
  key.append(text);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = cache->find(key); found != cache->end()) return found->second;
  }
  // Parsing runs outside the lock, so two threads may parse the same text at the same time;
  // emplace then keeps the entry that came first. A text that fails is not cached, so its error
  // message is produced again on every call.
  auto value = ParseValueText(type, text, error);
  if (value) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (cache->size() < kMostEntries) cache->emplace(std::move(key), *value);
  }
  return value;
}

// The raw pointers are borrowed from the ComPtrs in the argument, which keep the objects alive
// until the array has been built.
SafeArray ObjectArray(const std::vector<ComPtr<ModelObjectImpl>>& objects) {
  std::vector<IUnknown*> pointers;
  pointers.reserve(objects.size());
  for (const auto& object : objects) pointers.push_back(object->GetUnknown());
  return SafeArray::FromObjects(pointers);
}

}  // namespace

// Finds the part of an id that is compared. A GUID in braces has 38 characters, of which the 36 in
// the middle are returned; a bare one of 36 is returned whole. With a dash or a hex digit out of
// place, the id comes back unchanged, braces included, and guid stays false. The result points
// into the caller's text and is valid only as long as that is.
std::string_view ComparableCore(std::string_view id, bool* guid) {
  *guid = false;
  std::string_view core = id;
  if (core.size() == 38 && core.front() == '{' && core.back() == '}') core = core.substr(1, 36);
  if (core.size() != 36) return id;
  for (std::size_t i = 0; i < core.size(); ++i) {
    const char c = core[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : std::isxdigit(static_cast<unsigned char>(c)) == 0) return id;
  }
  *guid = true;
  return core;
}

// Makes one spelling of a GUID, lower case and without braces. Any other id is returned as it is,
// so its case keeps its meaning.
std::string ComparableId(std::string_view id) {
  bool guid = false;
  const std::string_view core = ComparableCore(id, &guid);
  return guid ? kt::ToLower(std::string(core)) : std::string(id);
}

namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Must agree with ComparableIdEqual: ids that compare equal have to give equal hashes. So a GUID
// is hashed without braces and in lower case, and any other id byte for byte.
std::size_t ComparableIdHash::operator()(const std::string& id) const {
  bool guid = false;
  const std::string_view core = ComparableCore(id, &guid);
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the compared form
  for (char c : core) {
    h = (h ^ static_cast<unsigned char>(guid ? LowerAscii(c) : c)) * 0x100000001b3ull;
  }
  // Mixes the high bits into the low ones, which are the ones that count when a table picks its
  // bucket from the low end of the hash.
  return static_cast<std::size_t>(h ^ (h >> 29));
}

bool ComparableIdEqual::operator()(const std::string& a, const std::string& b) const {
  if (a == b) return true;
  bool a_guid = false;
  bool b_guid = false;
  const std::string_view x = ComparableCore(a, &a_guid);
  const std::string_view y = ComparableCore(b, &b_guid);
  // Ids that are not both GUIDs were already compared exactly above, so here they differ. Two
  // GUIDs differ only if a digit does, whatever their case or braces.
  if (!a_guid || !b_guid || x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (LowerAscii(x[i]) != LowerAscii(y[i])) return false;
  }
  return true;
}

// Type 7 gives "kt-new-object:7". CreateObject takes the same prefix off again and makes an object
// of that type from the schema.
std::string CreationKey(std::int32_t object_type) {
  return kKeyPrefix + std::to_string(object_type);
}

// ---- Names --------------------------------------------------------------------------------------

namespace {
// Together with std::equal_to<>, is_transparent lets the set be searched with a string_view,
// without building a std::string for each look-up.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};
}  // namespace

// Returns the one stored copy of a name. The pointer stays valid for the life of the process,
// since an unordered_set does not move its elements when it rehashes and nothing is erased from
// this one. Slots, and the string_view keys of an object's name index, depend on that.
const std::string* InternName(std::string_view name) {
  static std::mutex mutex;
  // Never freed: slots point in. A name is looked up as it is given (most are known already);
  // only a new one is copied in.
  static auto* names = new std::unordered_set<std::string, NameHash, std::equal_to<>>();
  const std::lock_guard<std::mutex> lock(mutex);
  if (const auto found = names->find(name); found != names->end()) return &*found;
  return &*names->emplace(name).first;
}

// ---- ModelAttributeImpl -------------------------------------------------------------------------

ModelAttributeImpl::ModelAttributeImpl(ModelObjectImpl* owner, std::size_t index)
    : owner_(owner), index_(index) {}

// While the attribute has an owner it reads the owner's slot through the index and holds no value
// of its own; after Detach it reads its private copy.
const AttributeSlot& ModelAttributeImpl::Slot() const {
  return owner_ != nullptr ? owner_->SlotAt(index_) : detached_;
}

AttributeSlot& ModelAttributeImpl::Slot() {
  return owner_ != nullptr ? owner_->SlotAt(index_) : detached_;
}

// Copies the slot while the index still leads to it, then lets go of the owner. It therefore has
// to run before the slot is erased or the object's slots are destroyed. A second call does
// nothing.
void ModelAttributeImpl::Detach() {
  if (owner_ == nullptr) return;
  const AttributeSlot& slot = owner_->SlotAt(index_);
  detached_.name = slot.name;
  detached_.type_name = slot.type_name;
  detached_.type = slot.type;
  detached_.value = slot.value;
  owner_ = nullptr;
}

HRESULT ModelAttributeImpl::GetName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = Name();
  return S_OK;
}

HRESULT ModelAttributeImpl::GetValue(VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  *value = ValueToVariant(Value());
  return S_OK;
}

// SetValue and StoreValue both convert the value and mark the model modified when it changes;
// StoreValue just tells no sinks about it.
HRESULT ModelAttributeImpl::SetValue(const VARIANT& value) { return Write(value, true); }

HRESULT ModelAttributeImpl::StoreValue(const VARIANT& value) { return Write(value, false); }

HRESULT ModelAttributeImpl::GetTypeName(BSTR* type_name) {
  if (type_name == nullptr) return E_POINTER;
  *type_name = TypeName();
  return S_OK;
}

HRESULT ModelAttributeImpl::GetValueText(BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = FormatValueText(Value());
  return S_OK;
}

// Tells a COM client whether the error information set by a failed call belongs to this interface.
HRESULT ModelAttributeImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IModelAttribute::kIid ? S_OK : S_FALSE;
}

HRESULT ModelAttributeImpl::Write(const VARIANT& value, bool raise_event) {
  AttributeValue converted;
  // Conversion goes into a local value first, so a value that does not fit leaves the stored one
  // untouched.
  const HRESULT hr = ConvertVariant(value, Type(), &converted);
  if (FAILED(hr)) {
    return kt::com::SetError(hr, IModelAttribute::kIid,
                             "The value " + value.DebugString() + " cannot be stored in the " +
                                 TypeName() + " attribute \"" + Name() + "\".");
  }
  if (owner_ == nullptr) {
    // A detached attribute keeps what is written, for no one else.
    if (!ValuesEqual(converted, detached_.value)) detached_.value = std::move(converted);
    return S_OK;
  }
  // A sink called from StoreSlot may release the last outside reference to this attribute or to
  // its object. These two references keep both alive until the call has returned.
  ComPtr<ModelAttributeImpl> self(this);
  ComPtr<ModelObjectImpl> owner(owner_);
  owner->StoreSlot(index_, std::move(converted), raise_event);
  return S_OK;
}

// ---- ModelObjectImpl ----------------------------------------------------------------------------

ModelObjectImpl::ModelObjectImpl(std::int32_t object_type) : object_type_(object_type) {}

// Attribute objects may be held by clients for longer than their object. Detaching them here
// leaves them with a copy of the value instead of a pointer to a destroyed owner.
ModelObjectImpl::~ModelObjectImpl() {
  for (AttributeSlot& slot : slots_) {
    if (slot.handle) slot.handle->Detach();
  }
}

HRESULT ModelObjectImpl::GetAttributeCount(std::int32_t* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<std::int32_t>(slots_.size());
  return S_OK;
}

HRESULT ModelObjectImpl::GetObjectType(std::int32_t* type) {
  if (type == nullptr) return E_POINTER;
  *type = ObjectType();
  return S_OK;
}

// The type can live in two places, the member and an "object_type" attribute, and ObjectType
// prefers the attribute. With an int attribute both are set, and the write goes through SetValue
// so that sinks hear of it; without one only the member changes, and no event is raised.
HRESULT ModelObjectImpl::SetObjectType(std::int32_t type) {
  if (const std::size_t index = Find("object_type");
      index != npos && slots_[index].type == AttributeType::kInt) {
    object_type_ = type;
    return Handle(index)->SetValue(Variant::Int(type));
  }
  if (object_type_ != type) {
    object_type_ = type;
    Touch();
  }
  return S_OK;
}

// Makes the COM object of a slot on first request and keeps it in the slot, so later requests for
// the attribute give the same object. It can be null when creation fails, which GetAttributes and
// GetAttribute report as out of memory.
ModelAttributeImpl* ModelObjectImpl::Handle(std::size_t index) {
  AttributeSlot& slot = slots_[index];
  if (!slot.handle) slot.handle = ModelAttributeImpl::Create(this, index);
  return slot.handle.Get();
}

HRESULT ModelObjectImpl::GetAttributes(SAFEARRAY* attributes) {
  if (attributes == nullptr) return E_POINTER;
  std::vector<IUnknown*> pointers;
  pointers.reserve(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    ModelAttributeImpl* handle = Handle(i);
    if (handle == nullptr) return E_OUTOFMEMORY;
    pointers.push_back(handle->GetUnknown());
  }
  *attributes = SafeArray::FromObjects(pointers);
  return S_OK;
}

// An unknown name is not an error: the result is S_FALSE with a null attribute, so a caller that
// only tests for failure must still check the pointer. A found attribute comes with a reference
// that the caller has to release.
HRESULT ModelObjectImpl::GetAttribute(const std::string& name, IModelAttribute** attribute) {
  if (attribute == nullptr) return E_POINTER;
  *attribute = nullptr;
  const std::size_t index = Find(name);
  if (index == npos) return S_FALSE;
  ModelAttributeImpl* found = Handle(index);
  if (found == nullptr) return E_OUTOFMEMORY;
  found->AddRef();
  *attribute = found;
  return S_OK;
}

// Adds an attribute from text. An empty type name means "string". The text is parsed before
// anything is appended, so a text that does not parse leaves the object as it was. Adding marks
// the model modified but raises no change event.
HRESULT ModelObjectImpl::AddAttribute(const std::string& name, const std::string& value_text,
                                      const std::string& type_name) {
  if (name.empty())
    return kt::com::SetError(E_INVALIDARG, IModelObject::kIid, "An attribute needs a name.");
  if (Find(name) != npos) return S_FALSE;  // an existing attribute keeps its type and value
  const std::string_view effective_type =
      type_name.empty() ? std::string_view("string") : std::string_view(type_name);
  std::string error;
  auto value =
      ParseRepeatedText(AttributeTypeFromName(effective_type), effective_type, value_text, &error);
  if (!value) {
    return kt::com::SetError(E_INVALIDARG, IModelObject::kIid,
                             "Attribute \"" + name + "\": " + error + ".");
  }
  Append(name, effective_type, std::move(*value));
  Touch();
  return S_OK;
}

HRESULT ModelObjectImpl::RemoveAttribute(const std::string& name) {
  const std::size_t index = Find(name);
  if (index == npos) return S_FALSE;
  // Detaching comes before the erase because it copies name, type and value out of the slot.
  if (slots_[index].handle) slots_[index].handle->Detach();
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
  // The slots behind the gap have moved down by one, and their handles must follow. With five
  // slots and index 2 removed, the handles of slots 3 and 4 get the indexes 2 and 3; otherwise
  // they would read and write a neighbour's value.
  for (std::size_t i = index; i < slots_.size(); ++i) {
    if (slots_[i].handle) slots_[i].handle->SetIndex(i);
  }
  by_name_.reset();  // built again at the next look-up that needs it
  Touch();
  return S_OK;
}

// A value that already has the shape of the type is copied directly and skips the way through a
// VARIANT.
HRESULT ModelObjectImpl::Convert(const AttributeValue& value, AttributeType type,
                                 AttributeValue* out) {
  if (HoldsType(value, type)) {
    *out = value;
    return S_OK;
  }
  // Any other shape converts as its VARIANT would through SetValue.
  const Variant as_variant(ValueToVariant(value));
  return ConvertVariant(as_variant, type, out);
}

HRESULT ModelObjectImpl::ReadValue(const std::string& name, AttributeValue* value) {
  if (value == nullptr) return E_POINTER;
  const std::size_t index = Find(name);
  if (index == npos) return S_FALSE;
  *value = slots_[index].value;
  return S_OK;
}

// Writes a value and adds the attribute first if it is missing; type_name counts only in that
// case, since an existing attribute keeps its type. S_FALSE means the stored value did not change,
// which includes a newly added attribute whose type default equals the value.
HRESULT ModelObjectImpl::WriteValue(const std::string& name, const AttributeValue& value,
                                    const char* type_name) {
  if (name.empty())
    return kt::com::SetError(E_INVALIDARG, IModelObject::kIid, "An attribute needs a name.");
  std::size_t index = Find(name);
  if (index == npos) {
    const std::string_view type =
        type_name == nullptr || *type_name == '\0' ? std::string_view("string") : type_name;
    Append(name, type, DefaultValue(AttributeTypeFromName(type)));
    Touch();
    // Append puts the new slot at the end, so no second look-up is needed.
    index = slots_.size() - 1;
  }
  AttributeValue converted;
  if (const HRESULT hr = Convert(value, slots_[index].type, &converted); FAILED(hr)) {
    return kt::com::SetError(hr, IModelAttribute::kIid,
                             "The value \"" + FormatValueText(value) +
                                 "\" cannot be stored in the " + *slots_[index].type_name +
                                 " attribute \"" + name + "\".");
  }
  // Sinks run inside StoreSlot and may drop the last outside reference to this object.
  ComPtr<ModelObjectImpl> keep(this);
  return StoreSlot(index, std::move(converted), true) ? S_OK : S_FALSE;
}

// Writes the values in order and stops at the first failure; the ones before it stay written and
// their events have been sent. An unchanged value gives S_FALSE, which does not count as a
// failure.
HRESULT ModelObjectImpl::WriteValues(std::span<const NamedAttributeValue> values) {
  // Each value adds at most one attribute, so this is room enough even when all the names are new.
  slots_.reserve(slots_.size() + values.size());
  for (const NamedAttributeValue& v : values) {
    if (const HRESULT hr = WriteValue(std::string(v.name), v.value, v.type_name); FAILED(hr)) {
      return hr;
    }
  }
  return S_OK;
}

// Own writes nest, and the cookie of the outermost call is the one that counts. After Begin(5) and
// Begin(9) the writer is 5, the first End leaves it so, and the second clears it. Each Begin needs
// its End, or RaiseChanged goes on holding back events.
HRESULT ModelObjectImpl::BeginOwnWrites(std::uint32_t cookie) {
  if (own_writes_++ == 0) own_writer_ = cookie;
  return S_OK;
}

HRESULT ModelObjectImpl::EndOwnWrites() {
  // An End without a Begin is refused here; otherwise the count would go below zero.
  if (own_writes_ == 0) return S_FALSE;
  if (--own_writes_ == 0) own_writer_ = 0;
  return S_OK;
}

HRESULT ModelObjectImpl::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  // The connection points are made when a client first asks for one. RaiseChanged takes their
  // absence to mean that nobody listens, so an object without clients carries no event machinery.
  if (!points_) {
    points_ = std::make_unique<kt::com::ConnectionPoints>(GetUnknown());
    points_->Add(IPropertyChangedCOMEvents::kIid);
  }
  return points_->Find(iid, point);
}

HRESULT ModelObjectImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IModelObject::kIid ? S_OK : S_FALSE;
}

// Builds an object that belongs to no model yet, so nothing is marked modified on the way. Of two
// attributes with one name the first is kept. Null is returned when the object cannot be created,
// and callers must check for it.
ComPtr<ModelObjectImpl> ModelObjectImpl::FromRecord(const ObjectRecord& record) {
  auto object = ModelObjectImpl::Create(record.object_type);
  if (!object) return object;
  object->slots_.reserve(record.attributes.size());
  for (const auto& a : record.attributes) {
    if (object->Find(a.name) != npos) continue;
    object->Append(a.name, a.type_name, a.value);
  }
  return object;
}

ComPtr<ModelObjectImpl> ModelObjectImpl::FromSchema(std::int32_t object_type) {
  auto object = ModelObjectImpl::Create(object_type);
  if (!object) return object;
  const std::vector<AttributeSlot>& defaults = SchemaSlots(object_type);
  // Room for what a scene object adds when it binds its object.
  object->slots_.reserve(defaults.size() + 12);
  // The copy is made into the room reserved above, and each slot's name and type name point to the
  // shared interned strings.
  object->slots_ = defaults;
  return object;
}

// Keeps the order of the slots, so attributes are saved in the order in which they were read or
// added.
ObjectRecord ModelObjectImpl::ToRecord() const {
  ObjectRecord record;
  record.object_type = ObjectType();
  record.attributes.reserve(slots_.size());
  for (const AttributeSlot& slot : slots_) {
    record.attributes.push_back(AttributeRecord{*slot.name, *slot.type_name, slot.value});
  }
  return record;
}

void ModelObjectImpl::Append(std::string_view name, std::string_view type_name,
                             AttributeValue value) {
  const AttributeType type = AttributeTypeFromName(type_name);
  // A file's tuple with fewer numbers than its type stays as the file gave it (the scene tells
  // it and writes its own value over it).
  const auto* floats = std::get_if<std::vector<float>>(&value);
  const auto* ints = std::get_if<std::vector<std::int32_t>>(&value);
  const std::size_t fixed = TupleSize(type);
  // A tuple size of zero rules the exception out. For a type of three floats, two floats are kept
  // as two, while three go on to the usual check of the shape.
  const bool short_tuple =
      fixed != 0 && ((floats != nullptr && IsFloatArrayType(type) && floats->size() < fixed) ||
                     (ints != nullptr && IsIntArrayType(type) && ints->size() < fixed));
  if (!short_tuple && !HoldsType(value, type)) {
    // Values from records and parsers already have the type's shape; fit anything else.
    auto fitted = FitValue(value, type);
    value = fitted ? std::move(*fitted) : DefaultValue(type);
  }
  slots_.push_back(AttributeSlot{InternName(name), InternName(type_name), type, std::move(value),
                                 false, nullptr});
  // An index that exists must learn of the new slot at once, since Find trusts it without looking
  // at the slots. Without one there is nothing to keep up to date.
  if (by_name_) IndexName(slots_.size() - 1);
}

void ModelObjectImpl::IndexName(std::size_t index) {
  // The first of two slots of one name wins (Append is only given new names).
  by_name_->emplace(std::string_view(*slots_[index].name), index);
}

// Finds the slot of a name, or npos. From 41 attributes on it builds the index at the first
// look-up, after which Append extends it and RemoveAttribute drops it. Both ways give the first
// slot when a name occurs twice.
std::size_t ModelObjectImpl::Find(std::string_view name) const {
  // Up to this many attributes (a scene object has 20 to 30) comparing the names is cheaper than
  // building and keeping a hash index of them.
  constexpr std::size_t kScanned = 40;
  if (slots_.size() <= kScanned) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (*slots_[i].name == name) return i;
    }
    return npos;
  }
  if (!by_name_) {
    by_name_ = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
    by_name_->reserve(slots_.size() * 2);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      by_name_->emplace(std::string_view(*slots_[i].name), i);
    }
  }
  const auto found = by_name_->find(name);
  return found == by_name_->end() ? npos : found->second;
}

// The attribute wins over the member, so a write to "object_type" through any of the write methods
// takes effect here too. The member is used when there is no such attribute or it does not hold an
// integer.
std::int32_t ModelObjectImpl::ObjectType() const {
  if (const std::size_t index = Find("object_type"); index != npos) {
    if (auto* value = std::get_if<std::int32_t>(&slots_[index].value)) return *value;
  }
  return object_type_;
}

std::string ModelObjectImpl::InternalId() const {
  const std::size_t index = Find("internal_id");
  return index == npos ? std::string() : FormatValueText(slots_[index].value);
}

// The one place where an existing slot gets a new value. The value must already have the slot's
// type, and the caller must hold a reference to the object, because sinks may run before this
// returns. The result says whether the value changed.
bool ModelObjectImpl::StoreSlot(std::size_t index, AttributeValue converted, bool raise_event) {
  AttributeSlot& slot = slots_[index];
  if (ValuesEqual(converted, slot.value)) return false;  // an equal value changes nothing
  slot.value = std::move(converted);
  // The model is marked before the event goes out, so a sink that asks for the modified state
  // already sees the change.
  Touch();
  // A handler that writes this attribute again while its event is being delivered stores the
  // value, but gets no nested event for it: delivery would never end otherwise.
  if (raise_event && !slot.delivering) RaiseChanged(index);
  return true;
}

// Sends the change of one attribute to the connected sinks. The event arguments are filled before
// the first sink runs, so every sink is given the same value even if one of them writes the
// attribute again.
void ModelObjectImpl::RaiseChanged(std::size_t index) {
  kt::com::ConnectionPoint* point =
      points_ ? points_->Get(IPropertyChangedCOMEvents::kIid) : nullptr;
  if (point == nullptr || point->SinkCount() == 0) return;
  // The writer applied the value itself and no one else listens: no event at all.
  if (own_writes_ > 0 && point->SinkCount() == 1 && point->IsAdvised(own_writer_)) return;
  ComPtr<ModelObjectImpl> keep(this);
  // The slot may move while sinks run (one may add or remove attributes): the attribute's COM
  // object follows it.
  ComPtr<ModelAttributeImpl> attribute(Handle(index));
  if (!attribute) return;
  auto args = AttributeChangedEventArgsImpl::Create(InternalId(), attribute->Name(),
                                                    ValueToVariant(attribute->Value()));
  if (!args) return;
  const Variant sender(static_cast<IDispatch*>(static_cast<IModelObject*>(this)));
  // The mark belongs to this one slot: a sink that writes another attribute of the object still
  // causes an event for that one.
  slots_[index].delivering = true;
  const HRESULT hr = points_->Fire(&IPropertyChangedCOMEvents::PropertyChanged, sender,
                                   static_cast<IAttributeChangedEventArgs*>(args.Get()));
  // Found again through the attribute, which knows its slot after any move.
  if (attribute->Owner() == this) slots_[attribute->Index()].delivering = false;
  if (FAILED(hr)) {
    kt::Logf(kt::LogLevel::kDebug, kLogCategory, "a sink failed on \"%s\": 0x%08X",
             attribute->Name().c_str(), static_cast<unsigned>(hr));
  }
}

// An object outside a model, such as one just made by CreateObject, has nothing to mark.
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

// Ids the model does not know are dropped silently, and the others keep their order. The old
// selection is replaced only after the whole list has been read, so a bad list leaves it as it
// was.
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

// A scene that cannot be read is not a failed call: the result is S_OK with loaded false, and the
// reason is kept for GetLastFileError. Callers must look at loaded, not only at the HRESULT.
HRESULT AttributeModelImpl::LoadFile(const std::string& path, VARIANT_BOOL* loaded) {
  if (loaded == nullptr) return E_POINTER;
  *loaded = VARIANT_FALSE;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    std::vector<ObjectRecord> records;
    std::string error;
    kt::FileFingerprint as_read;
    if (!ReadSceneFile(path, &records, &error, &as_read)) {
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
    // From here on the old content is gone. Clear also cuts the old objects' pointers to the
    // model, so clients may still hold and write them without marking the new scene modified.
    Clear();
    for (auto& object : objects) {
      const std::string id = object->InternalId();
      entries_.push_back(Entry{object, {}});
      // The object keeps this iterator for as long as it is registered, so EntryList must be a
      // container whose iterators survive adding and removing other entries.
      auto entry = std::prev(entries_.end());
      Register(object.Get(), entry);
      // Objects are registered under their internal id; the first of two with the same id
      // wins, and objects without one are kept (and saved) without registration.
      if (!id.empty() && by_id_.emplace(id, object.Get()).second) entry->ids.push_back(id);
    }
    modified_ = false;
    last_file_error_.clear();
    // SaveFile compares the file with this fingerprint before it replaces it.
    files_as_read_[FileKey(path)] = as_read;
    *loaded = VARIANT_TRUE;
    return S_OK;
  });
}

// Reads a scene file without touching the model's own content. The objects belong to no model
// until one is passed to AddObject. Unlike LoadFile, it reports an unreadable file as a failed
// call.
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

// Takes two kinds of text: a key as made by CreationKey, which gives an object with the schema's
// defaults, or an attribute block starting with "<", which gives an object with just the
// attributes listed. The object is not part of the model until AddObject registers it.
HRESULT AttributeModelImpl::CreateObject(const std::string& creation_text, IModelObject** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    const std::string text = kt::Trim(creation_text);
    ComPtr<ModelObjectImpl> created;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. In "kt-new-object:7" the rest, "7", is then read as the type.
    if (text.rfind(kKeyPrefix, 0) == 0) {
      auto type =
          kt::ParseInt32(std::string_view(text).substr(std::string_view(kKeyPrefix).size()));
      if (!type) {
        return kt::com::SetError(E_INVALIDARG, IAttributeModel::kIid,
                                 "\"" + text + "\" is not a valid object key.");
      }
      created = ModelObjectImpl::FromSchema(*type);
      if (!created) return E_OUTOFMEMORY;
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

// Removes the object itself and not just this id: any other ids it was registered under go with
// it.
HRESULT AttributeModelImpl::RemoveObject(const std::string& id) {
  auto found = by_id_.find(id);
  if (found == by_id_.end()) return S_FALSE;
  RemoveEntry(FindEntry(found->second));
  modified_ = true;
  return S_OK;
}

HRESULT AttributeModelImpl::ResetModified() {
  modified_ = false;
  return S_OK;
}

// Registers an object under an id, and one object may have several. An id in use moves to the new
// object. Registering the same pair again changes nothing and does not mark the model modified.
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
    auto old_entry = FindEntry(registered->second);
    std::erase(old_entry->ids, id);
    by_id_.erase(registered);
    if (old_entry->ids.empty()) {
      // Remembers the place of the old object, so that its replacement takes the same position in
      // the saved file. If A with the single id x is replaced by B, B stands where A stood; if A
      // still has another id it stays, and B goes to the end. The successor must be taken before
      // the entry is erased.
      insert_before = std::next(old_entry);
      RemoveEntry(old_entry);
    }
  }
  // An object that is already in the model keeps its entry and position and only gains an id.
  if (auto existing = FindEntry(impl); existing != entries_.end()) {
    existing->ids.push_back(id);
  } else {
    Register(impl, entries_.insert(insert_before, Entry{keep, {id}}));
  }
  by_id_[id] = impl;
  modified_ = true;
  return S_OK;
}

// As in LoadFile, a failed write gives S_OK with saved false and a text for GetLastFileError. The
// modified mark then stays set.
HRESULT AttributeModelImpl::SaveFile(const std::string& path, VARIANT_BOOL* saved) {
  if (saved == nullptr) return E_POINTER;
  *saved = VARIANT_FALSE;
  return kt::com::Boundary(IAttributeModel::kIid, [&]() -> HRESULT {
    std::vector<ObjectRecord> records;
    records.reserve(entries_.size());
    for (const auto& entry : entries_) records.push_back(entry.object->ToRecord());
    const std::string text = FormatSceneText(records);
    // A file this model read or wrote is replaced only while it holds what it held then: the
    // change of another program (a second kinetra saving the same scene) is not written over,
    // and this model keeps its own changes for a save under another name.
    const std::string key = FileKey(path);
    const auto known = files_as_read_.find(key);
    // Without a known fingerprint, as for a path this model has neither loaded nor saved, the file
    // is replaced without the comparison.
    const std::optional<kt::FileFingerprint> expected =
        known != files_as_read_.end() ? std::optional(known->second) : std::nullopt;
    const auto unchanged = [&](const std::filesystem::path& target, std::string* why) {
      if (!expected) return true;
      const std::optional<kt::FileFingerprint> now = kt::ReadFileFingerprint(target);
      // A file that is gone is written anew.
      if (!now || *now == *expected) return true;
      if (why == nullptr) return false;
      *why = "\"" + path +
             "\" was changed by another program since it was read; it is not "
             "written over (save the changes under another name with Save As)";
      return false;
    };
    std::string error;
    if (!kt::WriteFileReplacingChecked(path, text, unchanged, &error)) {
      last_file_error_ = error;
      kt::Log(kt::LogLevel::kWarning, kLogCategory, "scene not saved: " + error);
      return S_OK;
    }
    // The file now holds this text, so the next save compares with it; with the old fingerprint
    // the model would take its own save for a foreign change.
    files_as_read_[key] = kt::FingerprintOf(text);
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
  // The stored selection itself is not shortened, so an id whose object is added again before the
  // next SelectObjects is reported as selected once more.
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
  // The connection is a flag of its own and does not depend on the frame pointer, so connecting
  // with null still counts as connected.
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

// An object remembers only the model it was registered in last. If that is this one, the entry
// comes straight from the object; if it has since joined another model, the entry is looked up in
// others_.
AttributeModelImpl::EntryList::iterator AttributeModelImpl::FindEntry(ModelObjectImpl* object) {
  if (object->Model() == this) return object->GetModelEntry();
  if (others_.empty()) return entries_.end();
  const auto found = others_.find(object);
  return found != others_.end() ? found->second : entries_.end();
}

void AttributeModelImpl::Register(ModelObjectImpl* object, EntryList::iterator entry) {
  // The former model has to save its iterator before SetModelEntry overwrites it below, or it
  // could no longer find its own entry for the object.
  if (AttributeModelImpl* before = object->Model(); before != nullptr && before != this) {
    before->KeepAsOther(object);
  }
  object->SetModel(this);
  object->SetModelEntry(entry);
}

void AttributeModelImpl::KeepAsOther(ModelObjectImpl* object) {
  others_[object] = object->GetModelEntry();
}

// Takes the object out of every table before the entry itself. Erasing the entry may release the
// last reference, so it comes last, after the final use of the raw pointer.
void AttributeModelImpl::RemoveEntry(EntryList::iterator entry) {
  for (const auto& id : entry->ids) by_id_.erase(id);
  ModelObjectImpl* object = entry->object.Get();
  if (object->Model() == this) {
    object->SetModel(nullptr);
  } else if (!others_.empty()) {
    others_.erase(object);
  }
  entries_.erase(entry);
}

// Cuts the way back from the objects first, since clients may hold them beyond the life of the
// model. Objects that have since joined another model keep their pointer to it. The modified mark
// and the file fingerprints are left alone.
void AttributeModelImpl::Clear() {
  for (auto& entry : entries_)
    if (entry.object->Model() == this) entry.object->SetModel(nullptr);
  entries_.clear();
  by_id_.clear();
  others_.clear();
  selection_.clear();
}

// ---- creation -----------------------------------------------------------------------------------

HRESULT CreateModelInstance(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ComPtr<AttributeModelImpl> model;
  if (HRESULT hr = AttributeModelImpl::Make(&model); FAILED(hr)) return hr;
  // The caller gets its own reference through QueryInterface, and the local one is released on
  // return; if the interface is not supported, the new model goes away with it.
  return model->QueryInterface(iid, object);
}

HRESULT CreateAttributeModel(IAttributeModel** model) {
  // A null pointer is passed on unchanged and refused with E_POINTER by CreateModelInstance.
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
  // Built at the first request and kept, so later requests use the same class table.
  static const kt::com::ModuleClasses classes{
      {kt::attributemodel::kAttributeModelClsid, &kt::attributemodel::CreateModelInstance}};
  return classes.GetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() {
  // The model's library stays loaded: objects of it may be held anywhere in the process.
  return S_FALSE;
}
