#include "scenorama/scene/abstract_object.h"

#include <algorithm>
#include <unordered_map>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/automation/host_model.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/ui/navigator_item.h"

namespace {
constexpr const char* kLogCategory = "scene";

// Every living navigator object by its internal id in lower case (the lookups ignore case), with
// the first object whose child list holds it, so that the usual lookup (a child of the searched
// object) reads the entry only. The one UI thread reads and writes it; it is never destroyed, so
// objects that outlive static destruction still unregister safely.
struct IndexEntry {
  VhCKinetraAbstractNavigatorObject* object;
  const VhCKinetraAbstractNavigatorObject* container;
};
using IdIndex = std::unordered_multimap<std::string, IndexEntry>;
IdIndex& Index() {
  static IdIndex* index = new IdIndex;
  return *index;
}
std::string IndexKey(const std::string& id) {
  std::string key = id;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}
IndexEntry* FindEntry(const std::string& id, const VhCKinetraAbstractNavigatorObject* object) {
  auto [first, last] = Index().equal_range(IndexKey(id));
  for (auto it = first; it != last; ++it) {
    if (it->second.object == object) return &it->second;
  }
  return nullptr;
}
void IndexAdd(const std::string& id, VhCKinetraAbstractNavigatorObject* object,
              const VhCKinetraAbstractNavigatorObject* container) {
  Index().emplace(IndexKey(id), IndexEntry{object, container});
}
void IndexRemove(const std::string& id, VhCKinetraAbstractNavigatorObject* object) {
  auto [first, last] = Index().equal_range(IndexKey(id));
  for (auto it = first; it != last; ++it) {
    if (it->second.object == object) {
      Index().erase(it);
      return;
    }
  }
}

std::string TextOf(const VARIANT& value) {
  if (value.vt() == VT_BSTR) return value.AsBstr();
  kt::com::Variant text;
  kt::com::Check(VariantChangeType(&text, &value, 0, VT_BSTR), IModelAttribute::kIid);
  return text.AsBstr();
}
}  // namespace

// ---- VhCKinetraAbstractObject ----------------------------------------------------------------

VhCKinetraAbstractObject::VhCKinetraAbstractObject(const std::string& text,
                                                   std::uint8_t object_flag)
    : m_text(text), m_objectFlag(object_flag) {}

VhCKinetraAbstractObject::~VhCKinetraAbstractObject() = default;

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
  if (m_references == 0) return 0;
  const std::uint32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

const kt::com::DispatchTable<VhCKinetraAbstractObject>&
VhCKinetraAbstractObject::DispatchMembers() {
  static const auto table = kt::com::DispatchTable<VhCKinetraAbstractObject>().Property(
      "Name", kDispIdName,
      [](VhCKinetraAbstractObject& self, kt::com::Variant* result) {
        *result = kt::com::Variant(self.m_text);
        return S_OK;
      },
      [](VhCKinetraAbstractObject& self, const kt::com::Variant& value) {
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
      m_internalId(internal_id.empty() ? VhCScenoramaApp::CreateUniqueIdText() : internal_id),
      m_displayName(name),
      m_document(document),
      m_parent(parent) {
  IndexAdd(m_internalId, this, nullptr);
  if (parent != nullptr) {
    parent->AddChild(this);
    Release();  // the parent's list holds the only reference
  }
}

VhCKinetraAbstractNavigatorObject::~VhCKinetraAbstractNavigatorObject() {
  *m_lifeToken = nullptr;
  IndexRemove(m_internalId, this);
  // The children: each entry holds one reference.
  if (m_children != nullptr) {
    VhCNavigatorObjectList* children = m_children;
    m_children = nullptr;
    for (VhCKinetraAbstractNavigatorObject* child : *children) {
      if (child->m_parent == this) child->m_parent = nullptr;
      std::erase(child->m_containers, this);
      child->RefreshIndexEntry();
    }
    for (VhCKinetraAbstractNavigatorObject* child : *children) child->Release();
    delete children;
  }
  if (m_navigatorItem != nullptr) m_navigatorItem->Unbind();
  if (m_sink) {
    m_sink->Unadvise();
    m_sink->SetOwnerObject(nullptr);
  }
  if (m_modelObject) {
    try {
      bool remove = true;
      if (hostmodel::GetObjectType(m_modelObject.Get()) ==
          static_cast<std::int32_t>(VhESceneObjectType::MovableBody)) {
        if (auto grouped = hostmodel::GetAttribute(m_modelObject.Get(), "is_grouped")) {
          kt::com::Variant value = hostmodel::GetValue(grouped.Get());
          kt::com::Variant number;
          if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) && number.AsI4() != 0) {
            remove = false;
          }
        }
      }
      if (remove) {
        if (auto model = scenorama::scene::GetSceneAttributeModel()) {
          hostmodel::RemoveObject(model.Get(), m_internalId);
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
  if (m_document != nullptr) m_document->SetModifiedFlag(true);
}

void VhCKinetraAbstractNavigatorObject::CopyModelAttributes(IModelObject* source) {
  if (source == nullptr || !m_modelObject) {
    kt::com::Raise(E_POINTER, IModelObject::kIid, "No model object to copy.");
  }
  kt::com::ComPtr<IModelObject> own = m_modelObject;  // kept while handlers run
  for (const auto& attribute : hostmodel::GetAttributes(source)) {
    const std::string name = hostmodel::GetName(attribute.Get());
    auto target = hostmodel::GetAttribute(own.Get(), name);
    if (!target) {
      hostmodel::AddAttribute(own.Get(), name, hostmodel::GetValueText(attribute.Get()),
                              hostmodel::GetTypeName(attribute.Get()));
      target = hostmodel::RequireAttribute(own.Get(), name);
    }
    const kt::com::Variant value = hostmodel::GetValue(attribute.Get());
    hostmodel::SetValue(target.Get(), value);
    OnAttributeChanged(m_internalId, name, value);
  }
  hostmodel::AddObject(scenorama::scene::RequireSceneAttributeModel().Get(), m_internalId,
                       own.Get());
}

kt::com::ComPtr<IModelObject> VhCKinetraAbstractNavigatorObject::CloneModelObject() {
  if (!m_modelObject) kt::com::Raise(E_POINTER, IModelObject::kIid, "No model object to clone.");
  auto model = scenorama::scene::RequireSceneAttributeModel();
  const std::int32_t type = hostmodel::GetObjectType(m_modelObject.Get());
  kt::com::ComPtr<IModelObject> clone =
      hostmodel::CreateObject(model.Get(), hostmodel::NewObjectId(model.Get(), type));
  if (!clone) kt::com::Raise(E_POINTER, IAttributeModel::kIid, "No object was created.");
  for (const auto& attribute : hostmodel::GetAttributes(m_modelObject.Get())) {
    const std::string name = hostmodel::GetName(attribute.Get());
    if (auto target = hostmodel::GetAttribute(clone.Get(), name)) {
      hostmodel::SetValue(target.Get(), hostmodel::GetValue(attribute.Get()));
    }
  }
  return clone;
}

void VhCKinetraAbstractNavigatorObject::DetachModelObject() {
  if (!m_modelObject) return;
  if (m_sink) m_sink->Unadvise();
  m_modelObject.Reset();
  hostmodel::RemoveObject(scenorama::scene::RequireSceneAttributeModel().Get(), m_internalId);
}

void VhCKinetraAbstractNavigatorObject::OnAttributeChanged(const std::string&,
                                                           const std::string& attribute_name,
                                                           const VARIANT& value) {
  if (attribute_name != "name") return;
  m_displayName = TextOf(value);
  SetModified();
  if (m_navigatorItem != nullptr) m_navigatorItem->SetText(m_displayName);
}

void VhCKinetraAbstractNavigatorObject::RemoveFromParent() {
  if (m_parent != nullptr) m_parent->RemoveChild(this);
}

VhCNavigatorObjectList& VhCKinetraAbstractNavigatorObject::GetChildren() {
  if (m_children == nullptr) m_children = new VhCNavigatorObjectList();
  return *m_children;
}

void VhCKinetraAbstractNavigatorObject::AddChild(VhCKinetraAbstractNavigatorObject* child) {
  if (child == nullptr) return;
  GetChildren().AddTail(child);
  child->m_containers.push_back(this);
  child->RefreshIndexEntry();
  child->AddRef();
}

void VhCKinetraAbstractNavigatorObject::RemoveChild(VhCKinetraAbstractNavigatorObject* child) {
  if (child == nullptr || m_children == nullptr || !m_children->Contains(child)) return;
  if (child->m_parent == this) child->m_parent = nullptr;
  const std::int32_t entries = m_children->RemoveAll(child);
  std::erase(child->m_containers, this);
  child->RefreshIndexEntry();
  for (std::int32_t i = 0; i < entries; ++i) child->Release();
}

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
  return FindDepthFirst([&](const VhCKinetraAbstractNavigatorObject& object) {
    return kt::EqualsIgnoreCase(object.m_displayName, name);
  });
}

bool VhCKinetraAbstractNavigatorObject::IsDescendant(
    const VhCKinetraAbstractNavigatorObject* object) const {
  // Upwards through the lists that hold the object; a hierarchy is shallow, and the step limit
  // ends a walk through lists that (wrongly) hold each other.
  std::vector<const VhCKinetraAbstractNavigatorObject*> pending{object};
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

VhCKinetraAbstractNavigatorObject* VhCKinetraAbstractNavigatorObject::FindObjectById(
    const std::string& id) const {
  if (m_children == nullptr) return nullptr;
  VhCKinetraAbstractNavigatorObject* found = nullptr;
  auto [first, last] = Index().equal_range(IndexKey(id));
  for (auto it = first; it != last; ++it) {
    const IndexEntry& entry = it->second;
    if (entry.object == this || entry.container == nullptr) continue;
    if (entry.container != this && !IsDescendant(entry.object)) continue;
    if (found != nullptr) {
      // Several descendants share the id: the first in depth-first order wins.
      return FindDepthFirst([&](const VhCKinetraAbstractNavigatorObject& object) {
        return kt::EqualsIgnoreCase(object.m_internalId, id);
      });
    }
    found = entry.object;
  }
  return found;
}

void VhCKinetraAbstractNavigatorObject::SetInternalId(const std::string& id) {
  if (id == m_internalId) return;
  IndexRemove(m_internalId, this);
  m_internalId = id;
  IndexAdd(m_internalId, this, m_containers.empty() ? nullptr : m_containers.front());
}

void VhCKinetraAbstractNavigatorObject::RefreshIndexEntry() {
  if (IndexEntry* entry = FindEntry(m_internalId, this)) {
    entry->container = m_containers.empty() ? nullptr : m_containers.front();
  }
}

void VhCKinetraAbstractNavigatorObject::CollectDescendants(
    std::vector<VhCKinetraAbstractNavigatorObject*>& out) const {
  out.clear();
  const auto collect = [&out](const auto& self, const VhCKinetraAbstractNavigatorObject& object)
      -> void {
    if (object.m_children == nullptr) return;
    for (VhCKinetraAbstractNavigatorObject* child : *object.m_children) {
      out.push_back(child);
      self(self, *child);
    }
  };
  collect(collect, *this);
}

void VhCKinetraAbstractNavigatorObject::RebindModelObject(const std::string& new_id) {
  if (!m_modelObject) return;
  auto model = scenorama::scene::RequireSceneAttributeModel();
  if (m_sink) m_sink->Unadvise();
  hostmodel::RemoveObject(model.Get(), m_internalId);
  m_modelObject = hostmodel::GetObject(model.Get(), new_id);
  if (m_modelObject) {
    if (auto path = hostmodel::GetAttribute(m_modelObject.Get(), "file_path")) {
      const std::string stored = TextOf(hostmodel::GetValue(path.Get()));
      hostmodel::SetValue(path.Get(), kt::com::Variant(EncodeStoredModelPath(stored)));
    }
    if (!m_sink) {
      m_sink = VHIPGEventSink::Create();
      if (!m_sink) kt::com::Raise(E_OUTOFMEMORY);
    }
    m_sink->SetOwnerObject(this);
    m_sink->Advise(m_modelObject.Get());
  }
  SetInternalId(new_id);
}

void VhCKinetraAbstractNavigatorObject::AdoptBinding(VhTModelBinding binding) {
  if (m_sink) m_sink->Unadvise();
  SetInternalId(binding.internal_id);
  m_modelObject = std::move(binding.object);
  m_sink = std::move(binding.sink);
}

void VhCKinetraAbstractNavigatorObject::BindToModel(
    VhESceneObjectType type, const std::string& attribute_block,
    const std::function<void(IModelObject*)>& write_attributes) {
  AdoptBinding(BindModelObject(scenorama::scene::RequireSceneAttributeModel().Get(), type,
                               m_internalId, attribute_block, write_attributes, this));
}
