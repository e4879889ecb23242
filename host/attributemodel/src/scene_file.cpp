/*
 * Converts between scene XML and object records, and reads a single attribute block into one
 * record. A scene file is read whole, parsed into a pugixml tree and walked object by object, with
 * the type name of an attribute deciding how its content becomes a value. Saving goes the other
 * way: the records are formatted into one text, which is then handed over for replacing the file.
 * The scene reader refuses unknown elements and stray text, while the block reader searches for
 * its attributes at any depth and ignores namespace prefixes. The functions share no state;
 * failures come back as false with a message.
 */
#include "kt/attributemodel/scene_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_set>

#include "kt/base/files.h"
#include "kt/base/text.h"

namespace kt::attributemodel {
namespace {

// Values are taken exactly as written: no end-of-line or attribute whitespace normalisation,
// and a value that is only blanks keeps its blanks.
constexpr unsigned kParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata_single;

std::string Where(std::string_view text, std::ptrdiff_t offset) {
  if (offset < 0) offset = 0;
  if (static_cast<std::size_t>(offset) > text.size())
    offset = static_cast<std::ptrdiff_t>(text.size());
  int line = 1;
  int column = 1;
  for (std::ptrdiff_t i = 0; i < offset; ++i) {
    if (text[static_cast<std::size_t>(i)] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The text content of an element: its text and CDATA children joined.
std::string ElementText(const pugi::xml_node& node) {
  std::string text;
  for (auto child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
  return text;
}

// Reads the value of a scene file's attribute. A stringList takes one text per <Item> child, while
// every other type takes the element's joined text and refuses child elements. *value is assigned
// only on success.
bool ParseValue(const pugi::xml_node& element, const std::string& type_name, AttributeValue* value,
                std::string* error) {
  const AttributeType type = AttributeTypeFromName(type_name);
  if (type == AttributeType::kStringList) {
    std::vector<std::string> items;
    for (auto child : element.children()) {
      if (child.type() == pugi::node_element) {
        if (std::strcmp(child.name(), "Item") != 0) {
          *error = std::string("unexpected element <") + child.name() + "> in a stringList";
          return false;
        }
        // An empty <Item /> adds an empty text, so the number of items and their order are kept.
        items.push_back(ElementText(child));
      } else if (child.type() == pugi::node_pcdata && !kt::Trim(child.value()).empty()) {
        *error = "text outside <Item> in a stringList";
        return false;
      }
    }
    *value = std::move(items);
    return true;
  }
  for (auto child : element.children()) {
    if (child.type() == pugi::node_element) {
      *error = std::string("unexpected element <") + child.name() + "> in an attribute value";
      return false;
    }
  }
  // A tuple with fewer numbers stays short: the scene tells it and keeps its own value.
  auto parsed = ParseValueText(type, ElementText(element), error, false);
  if (!parsed) return false;
  *value = std::move(*parsed);
  return true;
}

// Cuts a namespace prefix off: "x:Attribute" gives "Attribute", and a name without a colon comes
// back whole. The result points into the given name and lives no longer than it.
std::string_view LocalName(const char* name) {
  std::string_view view(name);
  auto colon = view.rfind(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

// Gives the first attribute whose name matches without its prefix. When there is none it returns a
// null handle, which tests false and whose value() is "".
pugi::xml_attribute FindAttributeLocal(const pugi::xml_node& node, std::string_view local) {
  for (auto attribute : node.attributes())
    if (LocalName(attribute.name()) == local) return attribute;
  return {};
}

// The "Attribute" elements of a block in document order, at any depth below enclosing elements
// (not inside another "Attribute"). Walked without recursion: a block is outside input, and its
// nesting depth must not decide over the stack.
void CollectBlockAttributes(const pugi::xml_node& root, std::vector<pugi::xml_node>* out) {
  pugi::xml_node node = root.first_child();
  while (node) {
    bool descend = false;
    if (node.type() == pugi::node_element) {
      if (LocalName(node.name()) == "Attribute") {
        out->push_back(node);
      } else {
        descend = static_cast<bool>(node.first_child());
      }
    }
    if (descend) {
      node = node.first_child();
      continue;
    }
    // The next sibling, or that of the nearest ancestor below the root that has one.
    while (node && node != root && !node.next_sibling()) node = node.parent();
    // Climbing stops at the root once nothing is left to visit. In <a><Attribute/></a><Attribute/>
    // the inner element has no sibling, so the walk climbs to <a> and goes on to the second
    // Attribute; after that it climbs to the root and ends.
    if (!node || node == root) break;
    node = node.next_sibling();
  }
}

// Appends text with the XML escapes: &, <, > (and " in attribute values) as entities, control
// characters as character references (in attribute values also tab and line ends, so that they
// read back unchanged).
void AppendEscaped(std::string* out, std::string_view text, bool attribute) {
  // Unescaped characters are copied in runs. For "a<b" the first flush appends "a", then comes the
  // entity, the next run starts at index 2 and the last flush appends "b".
  std::size_t plain_start = 0;
  auto flush = [&](std::size_t end) { out->append(text.data() + plain_start, end - plain_start); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of a UTF-8 character would be negative and
    // pass for control characters below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char* entity = nullptr;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        if (attribute) entity = "&quot;";
        break;
      default:
        break;
    }
    // A tab becomes "&#9;" in an attribute value but stays a tab in element text. Line ends in
    // text can stay raw because kParseFlags does not normalise them on reading.
    const bool control = c < 32 && (attribute || (c != '\t' && c != '\n' && c != '\r'));
    if (entity == nullptr && !control) continue;
    flush(i);
    if (entity != nullptr) {
      out->append(entity);
    } else {
      out->append("&#");
      out->append(std::to_string(c));
      out->push_back(';');
    }
    plain_start = i + 1;
  }
  flush(text.size());
}

}  // namespace

// Parses a whole scene and stops at the first error. *objects is emptied at once and filled only
// when everything was accepted, so a failure never leaves part of a scene in it. error may be
// null.
bool ParseSceneText(std::string_view xml, std::vector<ObjectRecord>* objects, std::string* error) {
  objects->clear();
  std::string dummy;
  if (!error) error = &dummy;
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), kParseFlags, pugi::encoding_utf8);
  if (!result) {
    *error = std::string("not a well-formed XML file (") + result.description() + " at " +
             Where(xml, result.offset) + ")";
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), kSceneRootElement) != 0) {
    *error =
        std::string("the root element is <") + root.name() + ">, not <" + kSceneRootElement + ">";
    return false;
  }
  // The version may be missing; when present it must be a number of at least 1. It is not compared
  // with kSceneFormatVersion, so higher numbers are read too.
  if (auto version = root.attribute("version")) {
    auto v = kt::ParseInt32(version.value());
    if (!v || *v < 1) {
      *error = std::string("invalid format version \"") + version.value() + "\"";
      return false;
    }
  }
  std::vector<ObjectRecord> records;
  std::size_t object_index = 0;
  for (auto object : root.children()) {
    // The parse flags keep blank text when it is an element's only content, so a root holding
    // nothing but a line break still arrives here with a text child. It counts as empty.
    if (object.type() == pugi::node_pcdata && kt::Trim(object.value()).empty()) continue;
    if (object.type() != pugi::node_element) {
      if (object.type() == pugi::node_pcdata || object.type() == pugi::node_cdata) {
        *error = "text outside an <Object> element";
        return false;
      }
      continue;
    }
    // Counts elements only, from 1, so that comments between objects do not shift the number given
    // in messages.
    ++object_index;
    const std::string where = "object " + std::to_string(object_index);
    if (std::strcmp(object.name(), "Object") != 0) {
      *error = std::string("unexpected element <") + object.name() + "> where " + where +
               " should be an <Object>";
      return false;
    }
    ObjectRecord record;
    // A missing attribute reads as "", so the message below shows an empty type in that case.
    auto type = kt::ParseInt32(object.attribute("type").value());
    if (!object.attribute("type") || !type) {
      *error = where + ": missing or invalid object type \"" +
               std::string(object.attribute("type").value()) + "\"";
      return false;
    }
    record.object_type = *type;
    // Attribute names must be unique within their object, compared exactly; other objects may use
    // the same names.
    std::unordered_set<std::string> names;
    for (auto attribute : object.children()) {
      if (attribute.type() == pugi::node_pcdata && kt::Trim(attribute.value()).empty()) continue;
      if (attribute.type() != pugi::node_element) {
        if (attribute.type() == pugi::node_pcdata || attribute.type() == pugi::node_cdata) {
          *error = where + ": text outside an <Attribute> element";
          return false;
        }
        continue;
      }
      if (std::strcmp(attribute.name(), "Attribute") != 0) {
        *error = where + ": unexpected element <" + attribute.name() + ">";
        return false;
      }
      AttributeRecord a;
      a.name = attribute.attribute("name").value();
      if (a.name.empty()) {
        *error = where + ": an attribute without a name";
        return false;
      }
      if (!names.insert(a.name).second) {
        *error = where + ": attribute \"" + a.name + "\" appears twice";
        return false;
      }
      if (!attribute.attribute("type")) {
        *error = where + ": attribute \"" + a.name + "\" has no type";
        return false;
      }
      a.type_name = attribute.attribute("type").value();
      std::string value_error;
      if (!ParseValue(attribute, a.type_name, &a.value, &value_error)) {
        *error = where + ", attribute \"" + a.name + "\" (" + a.type_name + "): " + value_error;
        return false;
      }
      record.attributes.push_back(std::move(a));
    }
    records.push_back(std::move(record));
  }
  *objects = std::move(records);
  return true;
}

// Reads and parses a file, leaving *objects empty on failure. *as_read is set only on success.
bool ReadSceneFile(const std::filesystem::path& path, std::vector<ObjectRecord>* objects,
                   std::string* error, kt::FileFingerprint* as_read) {
  objects->clear();
  std::string dummy;
  if (!error) error = &dummy;
  // Only a regular file: opening a FIFO or a device would block for good.
  std::error_code status;
  // A path that does not exist passes this test and fails at the open below, which reports the
  // system's reason.
  if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
    *error = "\"" + path.string() + "\" is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open \"" + path.string() + "\": " + std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  // An empty file sets the fail bit on content, not on in, so it passes the check below and is
  // refused by the parser for having no root element.
  content << in.rdbuf();
  if (in.bad()) {
    *error = "cannot read \"" + path.string() + "\"";
    return false;
  }
  const std::string text = std::move(content).str();
  std::string detail;
  if (!ParseSceneText(text, objects, &detail)) {
    *error = "\"" + path.string() + "\": " + detail;
    return false;
  }
  // Taken from the very text that was parsed, not from a second read, so the fingerprint belongs
  // to the returned objects even if the file changes meanwhile.
  if (as_read != nullptr) *as_read = kt::FingerprintOf(text);
  return true;
}

std::string FormatSceneText(const std::vector<ObjectRecord>& objects) {
  // Written directly rather than through a document tree: a scene of 10,000 objects is saved in
  // a fraction of the time, in the layout pugixml's indented output has.
  std::string out;
  // A rough guess that only spares regrowing the text: 10,000 objects reserve 10,240,064 bytes.
  out.reserve(64 + objects.size() * 1024);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
  out += kSceneRootElement;
  out += " version=\"" + std::to_string(kSceneFormatVersion) + "\"";
  if (objects.empty()) {
    out += " />\n";
    return out;
  }
  out += ">\n";
  for (const auto& record : objects) {
    out += "  <Object type=\"";
    out += std::to_string(record.object_type);
    out += '"';
    if (record.attributes.empty()) {
      out += " />\n";
      continue;
    }
    out += ">\n";
    for (const auto& a : record.attributes) {
      out += "    <Attribute name=\"";
      AppendEscaped(&out, a.name, true);
      out += "\" type=\"";
      AppendEscaped(&out, a.type_name, true);
      out += '"';
      if (auto* items = std::get_if<std::vector<std::string>>(&a.value)) {
        // An empty list is written without children and reads back as an empty list. A list of one
        // empty text gets an <Item /> instead, which keeps the two apart.
        if (items->empty()) {
          out += " />\n";
          continue;
        }
        out += ">\n";
        for (const auto& item : *items) {
          if (item.empty()) {
            out += "      <Item />\n";
          } else {
            out += "      <Item>";
            AppendEscaped(&out, item, false);
            out += "</Item>\n";
          }
        }
        out += "    </Attribute>\n";
        continue;
      }
      const std::string text = FormatValueText(a.value);
      if (text.empty()) {
        out += " />\n";
      } else {
        // The text follows the bracket directly, without line break or indent, because the reader
        // takes blanks as part of the value.
        out += '>';
        AppendEscaped(&out, text, false);
        out += "</Attribute>\n";
      }
    }
    out += "  </Object>\n";
  }
  out += "</";
  out += kSceneRootElement;
  out += ">\n";
  return out;
}

bool WriteSceneFile(const std::filesystem::path& path, const std::vector<ObjectRecord>& objects,
                    std::string* error) {
  // Written whole or not at all, through a symbolic link to the file it names.
  return kt::WriteFileReplacing(path, FormatSceneText(objects), error);
}

// Reads a block of attributes into one object. *object is reset first but filled as the walk goes,
// so after a failure it may hold the attributes before the faulty one; use it only when true is
// returned.
bool ParseAttributeBlock(std::string_view text, ObjectRecord* object, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  *object = ObjectRecord{};
  object->object_type = kAttributeBlockObjectType;
  pugi::xml_document doc;
  // As a fragment the text needs no single root element: several elements may stand side by side,
  // and an empty text gives an object without attributes.
  const pugi::xml_parse_result result = doc.load_buffer(
      text.data(), text.size(), kParseFlags | pugi::parse_fragment | pugi::parse_declaration,
      pugi::encoding_utf8);
  if (!result) {
    *error = std::string("the attribute block is not well-formed XML (") + result.description() +
             " at " + Where(text, result.offset) + ")";
    return false;
  }
  std::vector<pugi::xml_node> elements;
  CollectBlockAttributes(doc, &elements);
  std::unordered_set<std::string> names;
  for (const auto& element : elements) {
    AttributeRecord a;
    a.name = FindAttributeLocal(element, "name").value();
    if (a.name.empty()) {
      *error = "an attribute of the block has no name";
      return false;
    }
    if (!names.insert(a.name).second) {
      *error = "attribute \"" + a.name + "\" appears twice in the block";
      return false;
    }
    // Unlike in a scene file, a missing type is allowed and means "string".
    auto type = FindAttributeLocal(element, "type");
    a.type_name = type ? type.value() : "string";
    // The value is the text of the first child element named "value", whatever its prefix, or the
    // attribute element's own text when there is no such child.
    pugi::xml_node value_node = element;
    for (auto child : element.children()) {
      if (child.type() == pugi::node_element && LocalName(child.name()) == "value") {
        value_node = child;
        break;
      }
    }
    // Only the direct text of the node counts; child elements are passed over here, where
    // ParseValue would read them as list items or refuse them.
    auto parsed =
        ParseValueText(AttributeTypeFromName(a.type_name), ElementText(value_node), error);
    if (!parsed) {
      *error = "attribute \"" + a.name + "\" of the block: " + *error;
      return false;
    }
    a.value = std::move(*parsed);
    // An attribute of this name also sets the object's type, provided its value is held as a
    // 32-bit integer; otherwise kAttributeBlockObjectType stays. It remains in the attribute list
    // either way.
    if (a.name == "object_type") {
      if (auto* i = std::get_if<std::int32_t>(&a.value)) object->object_type = *i;
    }
    object->attributes.push_back(std::move(a));
  }
  return true;
}

}  // namespace kt::attributemodel
