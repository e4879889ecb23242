// Scene configuration files (".xml") and model attribute blocks, read and written with pugixml.
//
// The format is described in docs/scene-files.md. In short:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <SceneConfiguration version="1">
//     <Object type="7">
//       <Attribute name="internal_id" type="string">{...}</Attribute>
//       <Attribute name="position" type="floatTupel3">1 2 3</Attribute>
//       <Attribute name="child_ids" type="stringList"><Item>a</Item><Item>b</Item></Attribute>
//     </Object>
//   </SceneConfiguration>
//
// Reading is all-or-nothing: a file that is not well-formed or breaks a rule of the format gives
// an error text naming the place, and no records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kt/attributemodel/value.h"
#include "kt/base/files.h"

namespace kt::attributemodel {

inline constexpr const char* kSceneRootElement = "SceneConfiguration";
inline constexpr int kSceneFormatVersion = 1;

struct AttributeRecord {
  std::string name;
  std::string type_name;  // as written; unknown names are kept
  AttributeValue value;   // in the type of type_name (text for unknown types)
};

struct ObjectRecord {
  std::int32_t object_type = 0;
  std::vector<AttributeRecord> attributes;
};

// Parses the text of a scene configuration file. On failure returns false, leaves *objects
// empty and sets *error.
bool ParseSceneText(std::string_view xml, std::vector<ObjectRecord>* objects, std::string* error);
// `as_read`, when given, takes the fingerprint of the bytes that were read.
bool ReadSceneFile(const std::filesystem::path& path, std::vector<ObjectRecord>* objects,
                   std::string* error, kt::FileFingerprint* as_read = nullptr);

// The text of a scene configuration file for the objects (UTF-8, indented).
std::string FormatSceneText(const std::vector<ObjectRecord>& objects);
// Writes the file through a temporary file beside it that replaces the target only when it was
// written completely, so a failed save never damages an existing file; a symbolic link is written
// through to the file it names. The reason of a failure ("cannot write \"...\": No space left on
// device") in `error`.
bool WriteSceneFile(const std::filesystem::path& path, const std::vector<ObjectRecord>& objects,
                    std::string* error);

// The object type that an attribute block gives when it has no "object_type" attribute: blocks
// come from model files, whose objects start as static bodies.
inline constexpr std::int32_t kAttributeBlockObjectType = 6;

// Reads a model file's XML attribute block: a sequence of elements named "Attribute" in any
// namespace prefix ("vhattr:Attribute"), each with a "name" and an optional "type" (default
// "string"), whose value is the text of a child element "value" ("vhattr:value") or else the
// element's own text. An enclosing element and an XML declaration are allowed. The object type
// is the block's "object_type" attribute when it has one.
bool ParseAttributeBlock(std::string_view text, ObjectRecord* object, std::string* error);

}  // namespace kt::attributemodel
