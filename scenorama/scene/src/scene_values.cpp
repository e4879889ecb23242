/*
 * Converts between the host's VARIANT values, the attribute model's typed values and the scene's
 * own vectors and matrices. The readers give nullopt (Texts an empty list) when a value does not
 * convert, so callers can tell that from a zero. Write and Read go through the access functions
 * with variants, while Put and Get call the model object directly with typed values.
 */
#include "scene_values.h"

#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"

namespace scenorama::scene::values {

kt::com::Variant Float3(float x, float y, float z) {
  return kt::com::Variant(kt::com::SafeArray::FromFloats({x, y, z}));
}

// Built on MatrixValue, so the variant and the typed form share one element order.
kt::com::Variant Matrix(const osg::Matrixd& matrix) {
  return kt::com::Variant(
      kt::com::SafeArray::FromFloats(std::get<std::vector<float>>(MatrixValue(matrix))));
}

std::optional<std::vector<float>> Floats(const VARIANT& value) {
  const kt::com::SafeArray* array = value.AsArray();
  if (!value.IsArray() || array == nullptr) return std::nullopt;
  std::vector<float> out;
  if (FAILED(array->ToFloats(&out))) return std::nullopt;
  return out;
}

// Numbers past the third are dropped: 1 2 3 4 gives (1, 2, 3).
std::optional<osg::Vec3f> Vec3(const VARIANT& value) {
  auto floats = Floats(value);
  if (!floats) return std::nullopt;
  osg::Vec3f out;
  for (std::size_t i = 0; i < 3 && i < floats->size(); ++i) out[static_cast<int>(i)] = (*floats)[i];
  return out;
}

std::optional<osg::Matrixd> MatrixOf(const VARIANT& value) {
  auto floats = Floats(value);
  if (!floats || floats->size() != 16) return std::nullopt;
  osg::Matrixd matrix;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) matrix(i, j) = (*floats)[static_cast<std::size_t>(4 * i + j)];
  }
  return matrix;
}

// Whatever ChangeType can turn into a 32-bit integer is taken, not just integer variants.
std::optional<std::int32_t> Int(const VARIANT& value) {
  kt::com::Variant number;
  if (FAILED(value.ChangeType(VT_I4, &number))) return std::nullopt;
  return number.AsI4();
}

std::optional<float> Float(const VARIANT& value) {
  kt::com::Variant number;
  if (FAILED(value.ChangeType(VT_R4, &number))) return std::nullopt;
  return static_cast<float>(number.AsR4());
}

std::optional<std::string> Text(const VARIANT& value) {
  if (value.vt() == VT_BSTR) return value.AsBstr();
  kt::com::Variant text;
  if (FAILED(value.ChangeType(VT_BSTR, &text))) return std::nullopt;
  return text.AsBstr();
}

std::vector<std::string> Texts(const VARIANT& value) {
  std::vector<std::string> out;
  if (const kt::com::SafeArray* array = value.AsArray(); value.IsArray() && array != nullptr) {
    // A failed conversion leaves an empty list rather than a partly filled one.
    if (FAILED(array->ToStrings(&out))) out.clear();
    return out;
  }
  if (auto text = Text(value)) {
    // A plain text is a list separated by bars and empty pieces vanish: "a||b" gives a and b.
    for (std::string& part : kt::Split(*text, '|')) {
      if (!part.empty()) out.push_back(part);
    }
  }
  return out;
}

void Write(IModelObject* object, const std::string& name, const kt::com::Variant& value,
           const char* type_name) {
  if (object == nullptr) return;
  // One look-up for an attribute the object has (the common case).
  if (scenorama::access::ModelAttributePtr attribute =
          scenorama::access::GetAttribute(object, name)) {
    scenorama::access::SetValue(attribute.Get(), value);
    return;
  }
  // The attribute is missing: it is created from a text first. Array elements are joined by
  // blanks, such as "0 1"; a value without a text form gives an empty text.
  kt::com::Variant text;
  std::string text_value;
  if (value.IsArray()) {
    std::vector<std::string> parts;
    if (const kt::com::SafeArray* array = value.AsArray()) (void)array->ToStrings(&parts);
    text_value = kt::Join(parts, " ");
  } else if (SUCCEEDED(value.ChangeType(VT_BSTR, &text))) {
    text_value = text.AsBstr();
  }
  scenorama::access::AddAttribute(object, name, text_value, type_name);
  // The text only served the creation; this stores the value itself.
  scenorama::access::SetAttributeValue(object, name, value);
}

bool Put(IModelObject* object, const std::string& name, const Value& value, const char* type_name) {
  if (object == nullptr) return false;
  // Only S_OK counts as a change; any other code that Check returns gives false.
  return kt::com::Check(object->WriteValue(name, value, type_name), IModelObject::kIid) == S_OK;
}

bool PutExisting(IModelObject* object, const std::string& name, const Value& value,
                 const char* type_name) {
  if (object == nullptr || !scenorama::access::HasAttribute(object, name)) return false;
  return Put(object, name, value, type_name);
}

Value Floats3(float x, float y, float z) { return std::vector<float>{x, y, z}; }

// OSG keeps the translation in the last row, so it lands in elements 12 to 14. The doubles are
// narrowed to float.
Value MatrixValue(const osg::Matrixd& matrix) {
  std::vector<float> elements(16);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) elements[4 * i + j] = static_cast<float>(matrix(i, j));
  }
  return elements;
}

std::optional<Value> Get(IModelObject* object, const std::string& name) {
  if (object == nullptr) return std::nullopt;
  // Filled by ReadValue and handed out only on S_OK.
  Value value;
  if (kt::com::Check(object->ReadValue(name, &value), IModelObject::kIid) != S_OK) {
    return std::nullopt;
  }
  return value;
}

std::optional<kt::com::Variant> Read(IModelObject* object, const std::string& name) {
  if (object == nullptr) return std::nullopt;
  scenorama::access::ModelAttributePtr attribute = scenorama::access::GetAttribute(object, name);
  if (!attribute) return std::nullopt;
  return kt::com::Variant(scenorama::access::GetValue(attribute.Get()));
}

}  // namespace scenorama::scene::values
