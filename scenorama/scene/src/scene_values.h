// Values of the host's attribute model as the scene's objects read and write them (internal).
#pragma once

#include <cstdint>
#include <optional>
#include <osg/Matrixd>
#include <osg/Vec3f>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/variant.h"

namespace scenorama::scene::values {

// A three-float tuple ("floatTupel3") and 16 floats row by row ("floatList").
kt::com::Variant Float3(float x, float y, float z);
kt::com::Variant Matrix(const osg::Matrixd& matrix);
// The floats of an array variant (numbers converted); nullopt for anything else.
std::optional<std::vector<float>> Floats(const VARIANT& value);
// Three floats (missing ones 0); nullopt when the value is not an array.
std::optional<osg::Vec3f> Vec3(const VARIANT& value);
// A matrix filled row by row (element 4i + j at (i, j)); nullopt unless there are 16 numbers.
std::optional<osg::Matrixd> MatrixOf(const VARIANT& value);
std::optional<std::int32_t> Int(const VARIANT& value);
std::optional<float> Float(const VARIANT& value);
std::optional<std::string> Text(const VARIANT& value);
// The texts of a string-array variant (a single text gives one entry).
std::vector<std::string> Texts(const VARIANT& value);

// Sets the attribute, creating it with the type (and the value's text) when the object lacks
// it. Nothing for a null object.
void Write(IModelObject* object, const std::string& name, const kt::com::Variant& value,
           const char* type_name);
// Typed writes for the objects' own values (no VARIANT on the way): as Write, and true when the
// stored value changed.
using Value = kt::attributemodel::AttributeValue;
bool Put(IModelObject* object, const std::string& name, const Value& value, const char* type_name);
// As Put, for an attribute the object has (nothing otherwise: an object without the attribute
// keeps it so, as writing a missing attribute is an error of the caller's own write).
bool PutExisting(IModelObject* object, const std::string& name, const Value& value,
                 const char* type_name);
Value Floats3(float x, float y, float z);
Value MatrixValue(const osg::Matrixd& matrix);
// The stored value, nullopt when the object lacks the attribute (no VARIANT on the way).
std::optional<Value> Get(IModelObject* object, const std::string& name);

// The value of an attribute, nullopt when the object lacks it.
std::optional<kt::com::Variant> Read(IModelObject* object, const std::string& name);

}  // namespace scenorama::scene::values
