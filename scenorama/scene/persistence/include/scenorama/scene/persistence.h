// The conventions every scene object, track, instrument, view and window layout follows in the
// host's attribute model: object types, fixed ids, attribute type names and creation defaults,
// and the steps that bind a new object to the model.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "scenorama/access/pg_event_sink.h"

// Object types (the integer attribute "object_type" and the argument of NewObjectId).
enum class VhESceneObjectType : std::int32_t {
  Atmospherics = 0,
  WindowLayout = 1,
  RenderSettings = 2,
  View = 3,
  Instrument = 4,
  Observer = 5,
  StaticBody = 6,
  MovableBody = 7,
  Track = 8,
  FreeObserver = 9,
};

// True for 0-9; a stored object of another type is reported while a scene is built.
bool IsKnownSceneObjectType(std::int32_t type);

// Objects with a fixed id.
inline constexpr const char* kRenderSettingsObjectId = "render_settings";
// The display name of the render settings object.
inline constexpr const char* kRenderSettingsName = "Render Settings";
inline constexpr const char* kWindowLayoutObjectId = "Window_Layout";

// Attribute type names.
inline constexpr const char* kAttrTypeString = "string";
inline constexpr const char* kAttrTypeInt = "int";
inline constexpr const char* kAttrTypeFloatList = "floatList";
inline constexpr const char* kAttrTypeFloatTupel3 = "floatTupel3";
inline constexpr const char* kAttrTypeIntTupel3 = "intTupel3";
// The identity matrix as the text of a new "floatList" matrix attribute.
inline constexpr const char* kIdentityMatrixText = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// One row of the creation table: attributes that the scene objects create when their object
// lacks them.
struct VhTAttributeDefault {
  const char* name;
  const char* type_name;
  const char* default_text;  // for "cloned_from", "track_id", "parent_group_id" the caller's
};

std::span<const VhTAttributeDefault> AttributeCreationTable();
// The row of a name, or null.
const VhTAttributeDefault* FindAttributeDefault(const std::string& name);

// Creates the attribute with its type and default text of the creation table when the object
// lacks it; `default_text` (when given) replaces the table's text. Returns true when it was
// created. A name outside the table raises E_INVALIDARG as a COM error.
bool EnsureModelAttribute(IModelObject* object, const std::string& name,
                          const std::string* default_text = nullptr);
// The same with an explicit type and default text.
bool EnsureModelAttribute(IModelObject* object, const std::string& name,
                          const std::string& type_name, const std::string& default_text);

// A new internal id: a GUID text in the form of every id a scene file holds, upper case in braces
// ("{6C0E3A41-1D2B-4C55-9E0F-...}"). Ids an earlier version wrote lower case without braces are
// the same ids to the attribute model (docs/scene-files.md).
std::string NewInternalId();

// What binding an object to the host model gives it.
struct VhTModelBinding {
  std::string internal_id;
  kt::com::ComPtr<IModelObject> object;
  kt::com::ComPtr<VHIPGEventSink> sink;  // null without an owner
};

// Binds a new scene object to the host model, in this order:
//  1. the internal id is `internal_id`, or a new GUID text when it is empty;
//  2. the data-model object is created from `attribute_block` when it is not empty (the XML
//     attribute block of a body's model file), else from NewObjectId(type);
//  3. "internal_id" is set to the id (VT_BSTR), then `write_attributes` writes the kind's other
//     attributes;
//  4. AddObject (internal id, object) registers it;
//  5. with an owner, a VHIPGEventSink is created for it and subscribed to the object.
// Objects with a fixed id pass it as `internal_id`. Host failures raise COM errors.
VhTModelBinding BindModelObject(IAttributeModel* model, VhESceneObjectType type,
                                const std::string& internal_id, const std::string& attribute_block,
                                const std::function<void(IModelObject*)>& write_attributes,
                                VhIAttributeChangeReceiver* owner);
