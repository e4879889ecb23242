// The objects of a saved scene configuration file as a test compares them: one line per object,
// read from the file's text (the layout docs/scene-files.md describes).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace scenorama::testing {

struct StoredSceneObject {
  std::string type;  // the "type" of <Object>
  std::string id;    // "internal_id"; empty when the object has none
  std::string name;  // "name"; empty when the object has none
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scene file's text in which the trailer has no "internal_id" and the crane arm no
// "object_type": two objects that cannot be built (a partial scene).
inline std::string WithoutTrailerIdAndCraneArmType(std::string text) {
  for (const auto& [after, attribute] :
       {std::pair<std::string, std::string>{">Trailer<", "internal_id"},
        {">Crane arm<", "object_type"}}) {
    const std::size_t object = text.rfind("<Object", text.find(after));
    const std::size_t line =
        text.rfind('\n', text.find("<Attribute name=\"" + attribute + "\"", object));
    text.erase(line, text.find('\n', line + 1) - line);
  }
  return text;
}

// The value of the string attribute `name` inside one object's text.
inline std::string StoredAttribute(const std::string& object, const std::string& name) {
  const std::string open = "<Attribute name=\"" + name + "\" type=\"string\">";
  const std::size_t at = object.find(open);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + open.size();
  const std::size_t end = object.find("</Attribute>", begin);
  return end == std::string::npos ? std::string() : object.substr(begin, end - begin);
}

// The texts of the <Object> elements, in file order.
inline std::vector<std::string> StoredObjectTexts(const std::string& text) {
  std::vector<std::string> objects;
  for (std::size_t at = text.find("<Object "); at != std::string::npos;
       at = text.find("<Object ", at + 1)) {
    const std::size_t end = text.find("</Object>", at);
    objects.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return objects;
}

inline std::vector<StoredSceneObject> StoredObjects(const std::filesystem::path& file) {
  std::vector<StoredSceneObject> objects;
  for (const std::string& object : StoredObjectTexts(ReadWholeFile(file))) {
    StoredSceneObject stored;
    const std::size_t quote = object.find('"');
    stored.type = object.substr(quote + 1, object.find('"', quote + 1) - quote - 1);
    stored.id = StoredAttribute(object, "internal_id");
    stored.name = StoredAttribute(object, "name");
    objects.push_back(stored);
  }
  return objects;
}

inline bool IsBodyType(const std::string& type) { return type == "6" || type == "7"; }

// The objects as sorted lines: a body ("6", "7") by its id (a body keeps the id it is stored
// with), every other object by its name.
inline std::vector<std::string> ObjectList(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  for (const StoredSceneObject& object : StoredObjects(file)) {
    lines.push_back(object.type + " " + (IsBodyType(object.type) ? object.id : object.name));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The ids that more than one object of the file carries.
inline std::vector<std::string> DuplicateIds(const std::filesystem::path& file) {
  std::vector<std::string> ids;
  for (const StoredSceneObject& object : StoredObjects(file)) {
    if (!object.id.empty()) ids.push_back(object.id);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> twice;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (ids[i] == ids[i - 1] && (twice.empty() || twice.back() != ids[i])) twice.push_back(ids[i]);
  }
  return twice;
}

// The stored "splitter_position" as the file writes it (name, type and value), "" without one.
inline std::string StoredSplitterPosition(const std::filesystem::path& file) {
  const std::string text = ReadWholeFile(file);
  const std::size_t at = text.find("\"splitter_position\"");
  return at == std::string::npos ? std::string() : text.substr(at, text.find('<', at) - at);
}

// A scene configuration that holds only the given object texts.
inline std::string SceneText(const std::vector<std::string>& objects) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n";
  for (const std::string& object : objects) text += "  " + object + "</Object>\n";
  return text + "</SceneConfiguration>\n";
}

// Replaces the first `from` in `text` by `to`.
inline std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The bodies of a replacement scene made from the demo scene's objects: its car under a new id,
// a second car "Truck", and its ground under a new id. The ids, in that order.
inline std::vector<std::string> ReplacementBodies(const std::string& demo_text,
                                                  std::string* scene_text) {
  std::string car, ground;
  for (const std::string& object : StoredObjectTexts(demo_text)) {
    if (StoredAttribute(object, "name") == "Car") car = object;
    if (StoredAttribute(object, "name") == "Ground") ground = object;
  }
  const std::vector<std::string> ids = {"{7D1F4B52-2E3C-4D66-AF10-1B2C3D4E5F41}",
                                        "{7D1F4B52-2E3C-4D66-AF10-1B2C3D4E5F42}",
                                        "{7D1F4B52-2E3C-4D66-AF10-1B2C3D4E5F31}"};
  const std::string car_id = StoredAttribute(car, "internal_id");
  const std::string ground_id = StoredAttribute(ground, "internal_id");
  const std::string truck =
      ReplacedOnce(ReplacedOnce(ReplacedOnce(car, car_id, ids[1]), ">Car<", ">Truck<"),
                   "simulation_data_index\" type=\"string\">Car<",
                   "simulation_data_index\" type=\"string\">Truck<");
  *scene_text = SceneText(
      {ReplacedOnce(car, car_id, ids[0]), truck, ReplacedOnce(ground, ground_id, ids[2])});
  return ids;
}

}  // namespace scenorama::testing
