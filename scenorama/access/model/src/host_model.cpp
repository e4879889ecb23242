/*
 * Wraps single calls into the host's attribute model as plain functions that return values and
 * raise on failure. Nearly every wrapper takes the same path: Require rejects a null pointer, a
 * temporary ComPtr holds the interface for the length of the call, and Call invokes the member and
 * turns a failing HRESULT into a ComError. Interface arrays from the host become vectors of typed
 * pointers on the way out. The helpers at the end combine these wrappers to demand, copy, read or
 * write an attribute by name. No state is kept between calls, so what a call sees depends on the
 * host model alone.
 */
#include "scenorama/access/host_model.h"

#include "kt/com/error.h"

namespace scenorama::access {
namespace {

// Runs before the ComPtr is built, so a null pointer ends as E_POINTER and the host is not called.
// The interface id in the error comes from the pointer's own type, which is why the wrappers need
// not name it.
template <typename T>
T* Require(T* pointer) {
  if (pointer == nullptr) kt::com::Raise(E_POINTER, T::kIid, "The host model object is missing.");
  return pointer;
}

// Elements that are missing or do not give an IModelObject are skipped without an error, so the
// result can be shorter than the array and its positions need not match. Three elements of which
// the second is no model object give two entries, the third element at index 1.
std::vector<ModelObjectPtr> ObjectsOf(const SAFEARRAY& array) {
  std::vector<ModelObjectPtr> objects;
  objects.reserve(array.Count());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(array.Count()); ++i) {
    ModelObjectPtr object;
    // The result of the query is not checked; the test of the pointer on the next line decides
    // whether the element counts.
    if (const auto* element = array.At(i)) object.QueryFrom(element->AsUnknown());
    if (object) objects.push_back(std::move(object));
  }
  return objects;
}

}  // namespace

void SelectObjects(IAttributeModel* model, const std::vector<std::string>& ids) {
  // The array is a local that the host gets by address, so it has to live until the call returns.
  // The ids keep the order of the vector.
  const SAFEARRAY array = kt::com::SafeArray::FromStrings(ids);
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::SelectObjects, &array);
}

std::vector<ModelObjectPtr> GetObjects(IAttributeModel* model) {
  SAFEARRAY array;
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::GetObjects, &array);
  return ObjectsOf(array);
}

// There are two ways to fail: a failing HRESULT raises, while a call that succeeds but reports
// VARIANT_FALSE returns false. Callers have to handle both.
bool LoadFile(IAttributeModel* model, const std::string& path) {
  VARIANT_BOOL loaded = VARIANT_FALSE;
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::LoadFile, path, &loaded);
  // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE and takes every other value as
  // true.
  return loaded != VARIANT_FALSE;
}

std::vector<ModelObjectPtr> ReadObjects(IAttributeModel* model, const std::string& path) {
  SAFEARRAY array;
  kt::com::ComPtr<IAttributeModel>(Require(model))
      .Call(&IAttributeModel::ReadObjects, path, &array);
  return ObjectsOf(array);
}

ModelObjectPtr CreateObject(IAttributeModel* model, const std::string& creation_text) {
  ModelObjectPtr object;
  kt::com::ComPtr<IAttributeModel>(Require(model))
      .Call(&IAttributeModel::CreateObject, creation_text, object.Put());
  return object;
}

// A null result is a normal answer here, so callers must test the pointer before they use it.
ModelObjectPtr GetObject(IAttributeModel* model, const std::string& id) {
  ModelObjectPtr object;
  kt::com::ComPtr<IAttributeModel>(Require(model))
      .Call(&IAttributeModel::GetObject, id, object.Put());
  return object;
}

void RemoveObject(IAttributeModel* model, const std::string& id) {
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::RemoveObject, id);
}

void ResetModified(IAttributeModel* model) {
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::ResetModified);
}

void AddObject(IAttributeModel* model, const std::string& id, IModelObject* object) {
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::AddObject, id, object);
}

// As with LoadFile, false means that the call went through but the host reported no success; a
// failing call raises instead.
bool SaveFile(IAttributeModel* model, const std::string& path) {
  VARIANT_BOOL saved = VARIANT_FALSE;
  kt::com::ComPtr<IAttributeModel>(Require(model)).Call(&IAttributeModel::SaveFile, path, &saved);
  return saved != VARIANT_FALSE;
}

std::string NewObjectId(IAttributeModel* model, std::int32_t object_type) {
  std::string key;
  kt::com::ComPtr<IAttributeModel>(Require(model))
      .Call(&IAttributeModel::NewObjectId, object_type, &key);
  return key;
}

std::int32_t GetObjectType(IModelObject* object) {
  std::int32_t type = 0;
  kt::com::ComPtr<IModelObject>(Require(object)).Call(&IModelObject::GetObjectType, &type);
  return type;
}

// Filters like ObjectsOf, but for IModelAttribute: elements without that interface are left out,
// so the count may be below the host's.
std::vector<ModelAttributePtr> GetAttributes(IModelObject* object) {
  SAFEARRAY array;
  kt::com::ComPtr<IModelObject>(Require(object)).Call(&IModelObject::GetAttributes, &array);
  std::vector<ModelAttributePtr> attributes;
  attributes.reserve(array.Count());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(array.Count()); ++i) {
    ModelAttributePtr attribute;
    if (const auto* element = array.At(i)) attribute.QueryFrom(element->AsUnknown());
    if (attribute) attributes.push_back(std::move(attribute));
  }
  return attributes;
}

ModelAttributePtr GetAttribute(IModelObject* object, const std::string& name) {
  ModelAttributePtr attribute;
  kt::com::ComPtr<IModelObject>(Require(object))
      .Call(&IModelObject::GetAttribute, name, attribute.Put());
  return attribute;
}

// The value travels as text together with its type name, unlike SetValue, which hands over a
// VARIANT. Nothing is returned, so a caller that needs the new attribute has to fetch it by name
// afterwards.
void AddAttribute(IModelObject* object, const std::string& name, const std::string& value_text,
                  const std::string& type_name) {
  kt::com::ComPtr<IModelObject>(Require(object))
      .Call(&IModelObject::AddAttribute, name, value_text, type_name);
}

void RemoveAttribute(IModelObject* object, const std::string& name) {
  kt::com::ComPtr<IModelObject>(Require(object)).Call(&IModelObject::RemoveAttribute, name);
}

std::string GetName(IModelAttribute* attribute) {
  std::string name;
  kt::com::ComPtr<IModelAttribute>(Require(attribute)).Call(&IModelAttribute::GetName, &name);
  return name;
}

VARIANT GetValue(IModelAttribute* attribute) {
  VARIANT value;
  kt::com::ComPtr<IModelAttribute>(Require(attribute)).Call(&IModelAttribute::GetValue, &value);
  return value;
}

void SetValue(IModelAttribute* attribute, const VARIANT& value) {
  kt::com::ComPtr<IModelAttribute>(Require(attribute)).Call(&IModelAttribute::SetValue, value);
}

std::string GetTypeName(IModelAttribute* attribute) {
  std::string type_name;
  kt::com::ComPtr<IModelAttribute>(Require(attribute))
      .Call(&IModelAttribute::GetTypeName, &type_name);
  return type_name;
}

std::string GetValueText(IModelAttribute* attribute) {
  std::string text;
  kt::com::ComPtr<IModelAttribute>(Require(attribute)).Call(&IModelAttribute::GetValueText, &text);
  return text;
}

// Turns the null that GetAttribute gives for an unknown name into an error that carries the name,
// so callers can use the result without a test.
ModelAttributePtr RequireAttribute(IModelObject* object, const std::string& name) {
  ModelAttributePtr attribute = GetAttribute(object, name);
  if (!attribute) {
    kt::com::Raise(E_POINTER, IModelObject::kIid,
                   "The host model object has no attribute \"" + name + "\".");
  }
  return attribute;
}

// A null source attribute raises before the target is changed, because its text, type or value is
// read ahead of each write.
kt::com::Variant CopyAttribute(IModelAttribute* attribute, IModelObject* target,
                               const std::string& name) {
  ModelAttributePtr to = GetAttribute(target, name);
  if (!to) {
    // The new attribute starts with the source's text, so it already holds something even when the
    // short-tuple check below returns before SetValue.
    AddAttribute(target, name, GetValueText(attribute), GetTypeName(attribute));
    to = RequireAttribute(target, name);
  }
  kt::com::Variant value = GetValue(attribute);
  // A tuple with fewer numbers than its type (as a file may give it) is not copied: filled with
  // zeros it would reach the target's handlers as a value nobody gave. The caller hands the
  // value on as it is, and the object refuses it and keeps its own.
  const std::string type = GetTypeName(attribute);
  // The number of elements the type needs; 0 stands for every type name not listed and switches
  // the length check off.
  const std::size_t size = type == "floatTupel2" || type == "intTupel2"   ? 2
                           : type == "floatTupel3" || type == "intTupel3" ? 3
                           : type == "intTupel4"                          ? 4
                                                                          : 0;
  const kt::com::SafeArray* array = value.AsArray();
  // A "floatTupel3" with two elements gives 2 < 3 and returns without SetValue; with three or more
  // it is written. A value that is no array passes on to SetValue whatever its type.
  if (size != 0 && array != nullptr && array->Count() < size) return value;
  SetValue(to.Get(), value);
  return value;
}

VARIANT GetAttributeValue(IModelObject* object, const std::string& name) {
  // The temporary pointer from RequireAttribute lives to the end of the full expression, so the
  // attribute stays referenced while its value is read.
  return GetValue(RequireAttribute(object, name).Get());
}

// Does not add a missing attribute, unlike CopyAttribute; the name must exist already.
void SetAttributeValue(IModelObject* object, const std::string& name, const VARIANT& value) {
  SetValue(RequireAttribute(object, name).Get(), value);
}

// Only a missing attribute gives false; a null object still raises through GetAttribute.
bool HasAttribute(IModelObject* object, const std::string& name) {
  return static_cast<bool>(GetAttribute(object, name));
}

}  // namespace scenorama::access
