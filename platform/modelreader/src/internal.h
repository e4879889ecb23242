// Shared between the parts of the model reader.
#pragma once

#include <osgDB/ReaderWriter>
#include <string>

namespace kt::modelreader::internal {

inline constexpr const char* kLogCategory = "modelreader";

// The installed COLLADA reader (loaded on first use); null when it is not installed.
osgDB::ReaderWriter* StockDaeReader();

}  // namespace kt::modelreader::internal
