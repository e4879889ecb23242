// Loads the resource library once for all tests, as the host's component kernel does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kt/base/dynlib.h"
#include "kt/res/chain.h"

namespace kt::res::testing {

inline constexpr const char* kLibraryName = "ScenoramaRCU_Eng.dll";

inline const ResourceModule& Library() {
  static std::unique_ptr<ResourceModule> module = [] {
    std::string error;
    auto loaded = ResourceModule::Load(kLibraryName, kt::ExecutableFolder(), &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  if (!module) throw std::runtime_error("resource library not loaded");
  return *module;
}

inline const ResourceSet& Resources() { return Library().Resources(); }

}  // namespace kt::res::testing
