// Shared between the parts of the model reader.
#pragma once

#include <osgDB/ReaderWriter>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kt::modelreader::internal {

// An element's name without its namespace prefix ("dae:node" -> "node").
inline std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

inline constexpr const char* kLogCategory = "modelreader";

// The installed COLLADA reader (loaded on first use); null when it is not installed.
osgDB::ReaderWriter* StockDaeReader();

// The checks of a COLLADA document (its root element) before the installed reader reads the
// file: nesting depths, arrays against their counts, accessors against their arrays, node
// instances without cycles, and every index of a primitive against its source. Empty when the
// document passes, else the reason (dae_checks.cpp).
std::string CheckColladaDocument(const pugi::xml_node& collada);

// Mends what real-world exporters write and other readers take, before the checks: number lists
// written consistently with decimal commas, and arrays outside the meshes whose counts differ
// from their values. What was mended is added to `repaired` (dae_checks.cpp).
void RepairColladaNumbers(pugi::xml_node collada, std::vector<std::string>& repaired);

// Reduces a checked COLLADA document (its root element) to what the installed COLLADA reader is
// given: the libraries of a static model, each element checked, ids that reader cannot resolve
// renamed, images named by absolute file URIs (relative ones taken from `folder`). What the
// model does not show of the file is added to `left_out`. Every node is named
// kStandInNamePrefix + k, its own name (else its id) being node_names[k]. Empty when the
// reduced document may be read, else why not (dae_subset.cpp).
inline constexpr const char* kStandInNamePrefix = "kt_node_";
std::string ReduceForColladaReader(pugi::xml_node collada, const std::string& folder,
                                   std::vector<std::string>& left_out,
                                   std::vector<std::string>& node_names);

// Why the process may not read a file (empty: it may): a network address, or a file that is
// found and is neither a regular file nor a folder (read_gate.cpp). Models are COLLADA and VRML97
// files; images PNG and JPEG files whose header gives a bounded size.
std::string WhyNotReadable(const std::string& file, const osgDB::Options* options);
std::string WhyNotReadableModel(const std::string& file, const osgDB::Options* options);
std::string WhyNotReadableImage(const std::string& file, const osgDB::Options* options);
// An image file (found, allowed by WhyNotReadableImage) decoded, or the one an open ImageScope
// holds for it (images.cpp).
osgDB::ReaderWriter::ReadResult ReadImageFile(const std::string& found);

// The images a model's read could not take (too large, unreadable, of another format, missing,
// beyond the scene's budget), each file once with the reason: what the model shows untextured,
// told to the user with the rest of what it leaves out. The outermost collector open on the
// thread takes them (the model the user named, its Inline files included); with none open a
// refusal is only logged.
class RefusedImages {
 public:
  RefusedImages();
  ~RefusedImages();
  RefusedImages(const RefusedImages&) = delete;
  RefusedImages& operator=(const RefusedImages&) = delete;
  // One entry a file, in the order met: "the texture \"FILE\" (WHY)".
  std::vector<std::string> Entries() const;

  // Notes a refused image in the open collector (nothing when none is open).
  static void Note(const std::string& file, const std::string& why);
  // How many refusals the open collector holds, and forgetting those noted since: a texture
  // that names several files (VRML urls) is refused only when none of them is read.
  static std::size_t Mark();
  static void ForgetSince(std::size_t mark);

 private:
  bool installed_ = false;
  std::vector<std::pair<std::string, std::string>> refused_;
};
std::string FormatRefusal(const std::string& extension, const char* what);

}  // namespace kt::modelreader::internal
