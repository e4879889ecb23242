/*
 * Loads the product-name library at run time and checks that its two exports can be found by name
 * and agree.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "kt/base/dynlib.h"

namespace {

using AppNameFn = const wchar_t* (*)();

TEST(KinetraVerTest, BothExportsReturnTheSameProductName) {
  kt::DynamicLibrary library;
  ASSERT_TRUE(library.Load("KinetraVer.dll", kt::ExecutableFolder())) << library.LastError();
  auto name = library.Function<AppNameFn>("VhGetAppName");
  auto short_name = library.Function<AppNameFn>("VhGetAppNameShort");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(short_name, nullptr);
  EXPECT_STREQ(name(), L"Kinetra");
  EXPECT_EQ(name(), short_name());  // the same pointer
  EXPECT_EQ(name(), name());        // stable across calls
  // The second export is an alias of the first, so both lookups must give one function address.
  EXPECT_EQ(reinterpret_cast<void*>(name), reinterpret_cast<void*>(short_name));
}

}  // namespace
