// Shared between the parts of the model reader.
#pragma once

#include <osgDB/ReaderWriter>
#include <pugixml.hpp>
#include <string>

namespace kt::modelreader::internal {

inline constexpr const char* kLogCategory = "modelreader";

// The installed COLLADA reader (loaded on first use); null when it is not installed.
osgDB::ReaderWriter* StockDaeReader();

// The checks of a COLLADA document (its root element) before the installed reader reads the
// file: nesting depths, arrays against their counts, accessors against their arrays, node
// instances without cycles, and every index of a primitive against its source. Empty when the
// document passes, else the reason (dae_checks.cpp).
std::string CheckColladaDocument(const pugi::xml_node& collada);

}  // namespace kt::modelreader::internal
