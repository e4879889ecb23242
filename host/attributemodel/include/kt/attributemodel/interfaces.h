// The COM interfaces of the host's attribute data model.
//
// The model holds every scene object's persistent state: objects (IModelObject) with typed
// attributes (IModelAttribute), registered by id, loaded from and saved to scene configuration
// files. An object is a connection-point container for IPropertyChangedCOMEvents: every write of
// an attribute that changes the stored value reaches every advised sink synchronously, the
// writer's own sink included (see docs/attribute-model.md for the exact rules).
//
// The members of each interface are in their fixed order; members after the "extensions" mark
// are the stand-in host's additions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kt/attributemodel/value.h"
#include "kt/com/com.h"
#include "kt/com/variant.h"

namespace kt::attributemodel {

// One value of a write of several attributes (IModelObject::WriteValues).
struct NamedAttributeValue {
  std::string_view name;
  const char* type_name;  // the type of an attribute the object lacks
  AttributeValue value;
};

}  // namespace kt::attributemodel

// One attribute of a model object.
struct IModelAttribute : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{6F3CF7B0-7307-4AEB-BA0D-EBBFF4E6D70A}");
  using BaseInterface = IDispatch;

  virtual HRESULT GetName(BSTR* name) = 0;
  // The value in the attribute's type: "string" VT_BSTR, "int" VT_I4, "float" VT_R4,
  // "floatList"/"floatTupel2"/"floatTupel3" VT_ARRAY|VT_R4, "intTupel2/3/4" VT_ARRAY|VT_I4,
  // "stringList" VT_ARRAY|VT_BSTR, unknown types VT_BSTR.
  virtual HRESULT GetValue(VARIANT* value) = 0;
  // Converts the value into the attribute's type and stores it; when the stored value changed,
  // the object raises its change event. DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW when the value
  // does not convert (the attribute keeps its value).
  virtual HRESULT SetValue(const VARIANT& value) = 0;
  // As SetValue, without a change event (the writer applied the value itself).
  virtual HRESULT StoreValue(const VARIANT& value) = 0;
  virtual HRESULT GetTypeName(BSTR* type_name) = 0;
  virtual HRESULT GetValueText(BSTR* text) = 0;
};

// One object of the model: an object type and an ordered set of attributes.
struct IModelObject : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{9A7E7A6A-7E0C-4272-84BF-AF7613B5A867}");
  using BaseInterface = IDispatch;

  virtual HRESULT GetAttributeCount(std::int32_t* count) = 0;
  virtual HRESULT GetObjectType(std::int32_t* type) = 0;
  virtual HRESULT SetObjectType(std::int32_t type) = 0;
  // A VT_UNKNOWN array of the IModelAttribute objects, in attribute order.
  virtual HRESULT GetAttributes(SAFEARRAY* attributes) = 0;
  // S_FALSE and null for a name the object does not have (not an error).
  virtual HRESULT GetAttribute(const std::string& name, IModelAttribute** attribute) = 0;
  // Creates an attribute from a value text and a type name. An attribute of that name that
  // exists already is kept as it is (S_FALSE). E_INVALIDARG for an empty name or a value text
  // that does not read in the type.
  virtual HRESULT AddAttribute(const std::string& name, const std::string& value_text,
                               const std::string& type_name) = 0;
  // S_FALSE when the object has no such attribute.
  virtual HRESULT RemoveAttribute(const std::string& name) = 0;

  // ---- extensions: typed access for callers in the process, without VARIANTs
  // The stored value; S_FALSE (and *value untouched) for a name the object does not have.
  virtual HRESULT ReadValue(const std::string& name, kt::attributemodel::AttributeValue* value) = 0;
  // As the attribute's SetValue with the value as its VARIANT would (the same conversion and
  // event rules), creating a missing attribute first with `type_name` and its type's zero value.
  // S_FALSE when the stored value did not change.
  virtual HRESULT WriteValue(const std::string& name,
                             const kt::attributemodel::AttributeValue& value,
                             const char* type_name) = 0;
  // Several WriteValue in one call (a new object's attributes), in order; stops at the first
  // failure (S_OK otherwise).
  virtual HRESULT WriteValues(std::span<const kt::attributemodel::NamedAttributeValue> values) = 0;
  // The writer applies what it writes itself: until the matching EndOwnWrites, no change event
  // is built while the sink advised under `cookie` (the writer's) is the only sink; with other
  // sinks every sink gets it as usual (the writer's own sink is to skip it). Calls nest; the
  // outermost cookie holds.
  virtual HRESULT BeginOwnWrites(std::uint32_t cookie) = 0;
  virtual HRESULT EndOwnWrites() = 0;
};

// The arguments of one change event.
struct IAttributeChangedEventArgs : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{4EA0997E-4DFD-4416-A957-7DA0DD1183A5}");
  using BaseInterface = IDispatch;

  // The changed object's "internal_id" (empty when it has none).
  virtual HRESULT get_ObjectId(BSTR* id) = 0;
  virtual HRESULT get_AttributeName(BSTR* name) = 0;
  // The new value, as IModelAttribute::GetValue gives it.
  virtual HRESULT get_Value(VARIANT* value) = 0;
};

// The change event of a model object.
struct IPropertyChangedCOMEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{245455A6-4C4B-4EC4-9CFA-B9A766B43E80}");
  using BaseInterface = IUnknown;

  // sender: the changed object (VT_DISPATCH, its IModelObject).
  virtual HRESULT PropertyChanged(const VARIANT& sender, IAttributeChangedEventArgs* args) = 0;
};

// The model.
struct IAttributeModel : IDispatch {
  // Also the model's service id in the host's service registry.
  static constexpr IID kIid = kt::com::MakeGuid("{B304C999-4DBB-4DDF-A024-5B522AADB5EF}");
  using BaseInterface = IDispatch;

  // The host's new selection: a VT_BSTR array of object ids (an empty array clears it).
  virtual HRESULT SelectObjects(const SAFEARRAY* ids) = 0;
  // A VT_UNKNOWN array of every object of the model (IModelObject), in model order.
  virtual HRESULT GetObjects(SAFEARRAY* objects) = 0;
  // Replaces the content by a scene configuration file. *loaded is VARIANT_FALSE (and the model
  // unchanged) when the file cannot be read or is malformed; the reason is in GetLastFileError.
  virtual HRESULT LoadFile(const std::string& path, VARIANT_BOOL* loaded) = 0;
  // The objects of a scene configuration file, not added to the model (VT_UNKNOWN array).
  // A file that cannot be read fails with E_FAIL and error info.
  virtual HRESULT ReadObjects(const std::string& path, SAFEARRAY* objects) = 0;
  // A new object, not yet added: from a key of NewObjectId (the type's attributes with their
  // default values) or from a model file's XML attribute block (the block's attributes).
  virtual HRESULT CreateObject(const std::string& creation_text, IModelObject** object) = 0;
  // The object registered under the id; S_FALSE and null when there is none.
  virtual HRESULT GetObject(const std::string& id, IModelObject** object) = 0;
  // The object registered under the id leaves the model; S_FALSE when there is none.
  virtual HRESULT RemoveObject(const std::string& id) = 0;
  virtual HRESULT ResetModified() = 0;
  // Registers the object under the id (an object registered under the id before is replaced).
  virtual HRESULT AddObject(const std::string& id, IModelObject* object) = 0;
  // Saves the model; *saved is VARIANT_FALSE when the file could not be written (an existing
  // file is then left as it was).
  virtual HRESULT SaveFile(const std::string& path, VARIANT_BOOL* saved) = 0;
  // The creation key of an object type, for CreateObject.
  virtual HRESULT NewObjectId(std::int32_t object_type, BSTR* key) = 0;

  // ---- extensions
  virtual HRESULT IsModified(VARIANT_BOOL* modified) = 0;
  // The ids of the current selection (VT_BSTR array).
  virtual HRESULT GetSelection(SAFEARRAY* ids) = 0;
  // Why the last LoadFile, ReadObjects or SaveFile failed ("" after a success).
  virtual HRESULT GetLastFileError(BSTR* text) = 0;
};

// The model's connection to the host's main frame (used by the attribute manager component).
struct IAttributeModelConnection : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5181CF5D-3174-4489-8233-3BF6AE6B91F4}");
  using BaseInterface = IUnknown;

  // Keeps the host frame (may be null when the host has none).
  virtual HRESULT Connect(IUnknown* host_frame) = 0;
  // Releases the frame; S_FALSE when not connected.
  virtual HRESULT Disconnect() = 0;

  // ---- extensions
  // S_OK when connected, S_FALSE otherwise.
  virtual HRESULT IsConnected() = 0;
};

namespace kt::attributemodel {

// The model's class ("Varnholt.AttributeModel").
inline constexpr CLSID kAttributeModelClsid =
    kt::com::MakeGuid("{81DBCBFE-9599-3D02-A9CC-1B528F4F6F6F}");
inline constexpr const char* kAttributeModelProgId = "Varnholt.AttributeModel";

}  // namespace kt::attributemodel
