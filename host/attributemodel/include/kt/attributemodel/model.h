// Creating the host's attribute data model and converting values at its COM surface.
#pragma once

#include "kt/attributemodel/interfaces.h"
#include "kt/attributemodel/value.h"
#include "kt/com/variant.h"

namespace kt::attributemodel {

// A new, empty model (one reference in *model), created directly. Hosts and components normally
// create it through the class registry (kAttributeModelClsid); tests may use this.
HRESULT CreateAttributeModel(IAttributeModel** model);

// Registers the model's class and ProgID in the process's class registry as an in-process class
// (for hosts that link this library instead of loading it through a registry file).
HRESULT RegisterAttributeModelClass();

// The conversion of IModelAttribute::SetValue: a value of any automation type into the
// attribute type. The table (see docs/attribute-model.md):
//  - text types take text as it is, numbers in their shortest exact form, VT_BOOL as "1"/"0",
//    arrays as their value text;
//  - "int" takes every integer type, VT_BOOL as 1/0, VT_R4/VT_R8 rounded to nearest (halves to
//    even), text that reads as an integer; out of range is DISP_E_OVERFLOW;
//  - "float" takes every number, VT_BOOL as 1/0, text that reads as a number;
//  - tuple and list types take arrays of any numeric element type (and VT_VARIANT arrays of
//    numbers) and value texts; a tuple given fewer elements is zero-filled, more are dropped;
//  - "stringList" takes arrays (elements converted to text) and '|'-separated text.
// VT_EMPTY gives the type's zero value. Anything else is DISP_E_TYPEMISMATCH. *out is untouched
// on failure.
HRESULT ConvertVariant(const VARIANT& value, AttributeType type, AttributeValue* out);

// The variant a stored value is handed out as (IModelAttribute::GetValue): text VT_BSTR,
// "int" VT_INT, "float" VT_R4, float tuples and lists VT_ARRAY|VT_R4, int tuples
// VT_ARRAY|VT_I4, string lists VT_ARRAY|VT_BSTR.
VARIANT ValueToVariant(const AttributeValue& value);

}  // namespace kt::attributemodel
