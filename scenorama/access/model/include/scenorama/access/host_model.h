// Calls into the host's attribute model as the component makes them: each wrapper passes its
// arguments to the host member, returns its result, and raises kt::com::ComError (carrying the
// interface id and the host's error text) when the member fails. A null model, object or
// attribute raises E_POINTER. GetObject and GetAttribute give null for an unknown id or name,
// without an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/com/variant.h"

namespace scenorama::access {

using ModelObjectPtr = kt::com::ComPtr<IModelObject>;
using ModelAttributePtr = kt::com::ComPtr<IModelAttribute>;

void SelectObjects(IAttributeModel* model, const std::vector<std::string>& ids);
std::vector<ModelObjectPtr> GetObjects(IAttributeModel* model);
bool LoadFile(IAttributeModel* model, const std::string& path);
std::vector<ModelObjectPtr> ReadObjects(IAttributeModel* model, const std::string& path);
ModelObjectPtr CreateObject(IAttributeModel* model, const std::string& creation_text);
ModelObjectPtr GetObject(IAttributeModel* model, const std::string& id);
void RemoveObject(IAttributeModel* model, const std::string& id);
void ResetModified(IAttributeModel* model);
void AddObject(IAttributeModel* model, const std::string& id, IModelObject* object);
bool SaveFile(IAttributeModel* model, const std::string& path);
std::string NewObjectId(IAttributeModel* model, std::int32_t object_type);

std::int32_t GetObjectType(IModelObject* object);
std::vector<ModelAttributePtr> GetAttributes(IModelObject* object);
ModelAttributePtr GetAttribute(IModelObject* object, const std::string& name);
void AddAttribute(IModelObject* object, const std::string& name, const std::string& value_text,
                  const std::string& type_name);
void RemoveAttribute(IModelObject* object, const std::string& name);

std::string GetName(IModelAttribute* attribute);
VARIANT GetValue(IModelAttribute* attribute);
void SetValue(IModelAttribute* attribute, const VARIANT& value);
std::string GetTypeName(IModelAttribute* attribute);
std::string GetValueText(IModelAttribute* attribute);

// The attribute that must exist: raises E_POINTER as a COM error when the object lacks it.
ModelAttributePtr RequireAttribute(IModelObject* object, const std::string& name);
// Gives `target` the value of `attribute` under the same name, adding the attribute (of the
// same type) where the target lacks it; the value copied.
kt::com::Variant CopyAttribute(IModelAttribute* attribute, IModelObject* target,
                               const std::string& name);
// Reads / writes an attribute that must exist (E_POINTER as a COM error when missing).
VARIANT GetAttributeValue(IModelObject* object, const std::string& name);
void SetAttributeValue(IModelObject* object, const std::string& name, const VARIANT& value);
// True when the object has the attribute.
bool HasAttribute(IModelObject* object, const std::string& name);

}  // namespace scenorama::access
