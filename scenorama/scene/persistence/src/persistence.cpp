/*
 * Holds the creation defaults for scene attributes and the one path by which a new scene object
 * enters the host's attribute model. A caller gets an id, a data-model object and, with an owner,
 * a subscribed sink back in a single binding. Separately, missing attributes are added from a
 * table lookup that ends in one AddAttribute call. Nothing here keeps state; failures leave as COM
 * errors.
 */
#include "scenorama/scene/persistence.h"

#include <cstring>

#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/guid.h"
#include "scenorama/access/host_model.h"

namespace {

// Names must be unique, since the lookup returns the first match. The defaults are texts whatever
// the type, for example "0 0 0" for an "intTupel3".
constexpr VhTAttributeDefault kCreationTable[] = {
    {"dye_enabled", kAttrTypeInt, "0"},
    {"dye_color", kAttrTypeIntTupel3, "0 0 0"},
    {"center", kAttrTypeFloatTupel3, "0.0 0.0 0.0"},
    {"simulation_data_stream", kAttrTypeInt, "-1"},
    {"simulation_data_index", kAttrTypeString, ""},
    {"insert_transform_matrix", kAttrTypeFloatList, kIdentityMatrixText},
    {"last_transform_matrix", kAttrTypeFloatList, kIdentityMatrixText},
    {"position", kAttrTypeFloatTupel3, "0 0 0"},
    {"orientation", kAttrTypeFloatTupel3, "0 0 0"},
    {"cloned_from", kAttrTypeString, ""},
    {"track_id", kAttrTypeInt, "0"},
    {"cloned", kAttrTypeInt, "1"},
    {"parent_group_id", kAttrTypeString, ""},
    {"buffer_empty", kAttrTypeInt, "1"},
    {"font_size", kAttrTypeInt, "14"},
};

}  // namespace

bool IsKnownSceneObjectType(std::int32_t type) { return type >= 0 && type <= 9; }

std::span<const VhTAttributeDefault> AttributeCreationTable() { return kCreationTable; }

// The lookup is exact and case-sensitive. The returned row lies in static storage, so the pointer
// stays valid.
const VhTAttributeDefault* FindAttributeDefault(const std::string& name) {
  for (const auto& row : kCreationTable)
    if (name == row.name) return &row;
  return nullptr;
}

bool EnsureModelAttribute(IModelObject* object, const std::string& name,
                          const std::string* default_text) {
  // The name is checked before the object, so an unknown name raises E_INVALIDARG even when the
  // object is null.
  const VhTAttributeDefault* row = FindAttributeDefault(name);
  if (row == nullptr) {
    kt::com::Raise(E_INVALIDARG, IModelObject::kIid,
                   "\"" + name + "\" has no entry in the attribute creation table.");
  }
  // An empty text passed by the caller still replaces the table's text; only a null pointer
  // selects the default.
  return EnsureModelAttribute(object, name, row->type_name,
                              default_text != nullptr ? *default_text : row->default_text);
}

bool EnsureModelAttribute(IModelObject* object, const std::string& name,
                          const std::string& type_name, const std::string& default_text) {
  if (object == nullptr) kt::com::Raise(E_POINTER, IModelObject::kIid, "No model object.");
  // An attribute the object has is kept as it is (S_FALSE), before its text is read.
  return kt::com::Check(object->AddAttribute(name, default_text, type_name), IModelObject::kIid) ==
         S_OK;
}

std::string NewInternalId() {
  // The form every id of a scene file has: upper case, in braces.
  return kt::com::FormatGuid(kt::com::NewGuid());
}

VhTModelBinding BindModelObject(IAttributeModel* model, VhESceneObjectType type,
                                const std::string& internal_id, const std::string& attribute_block,
                                const std::function<void(IModelObject*)>& write_attributes,
                                VhIAttributeChangeReceiver* owner) {
  VhTModelBinding binding;
  binding.internal_id = internal_id.empty() ? NewInternalId() : internal_id;
  // A non-empty block decides what is created; `type` is then not used.
  const std::string creation_text =
      attribute_block.empty()
          ? scenorama::access::NewObjectId(model, static_cast<std::int32_t>(type))
          : attribute_block;
  binding.object = scenorama::access::CreateObject(model, creation_text);
  if (!binding.object) kt::com::Raise(E_POINTER, IAttributeModel::kIid, "No object was created.");
  // A model file's block need not carry the id; the identity is written in any case.
  kt::com::Check(binding.object->WriteValue("internal_id", binding.internal_id, kAttrTypeString),
                 IModelObject::kIid);
  // The attributes are written before registration and subscription. If the callback throws,
  // nothing has been registered, and its writes are not reported to the owner through the new
  // sink.
  if (write_attributes) write_attributes(binding.object.Get());
  scenorama::access::AddObject(model, binding.internal_id, binding.object.Get());
  if (owner != nullptr) {
    binding.sink = VHIPGEventSink::Create();
    if (!binding.sink) kt::com::Raise(E_OUTOFMEMORY);
    // The owner is set before Advise, so the subscription starts with a receiver in place.
    binding.sink->SetOwnerObject(owner);
    binding.sink->Advise(binding.object.Get());
  }
  return binding;
}
