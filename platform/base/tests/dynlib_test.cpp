/*
 * Checks how module names are mapped to shared library files, and how DynamicLibrary loads them,
 * finds symbols and reports a failure through its return values and LastError(). The C math
 * library serves as the one that can be loaded.
 */
#include "kt/base/dynlib.h"

#include <gtest/gtest.h>

namespace kt {
namespace {

TEST(DynamicLibrary, ModuleNameRule) {
  EXPECT_EQ(SharedLibraryFileName("WirefeedU.dll"), "WirefeedU.so");
  // The .dll ending is matched without regard to case; a name without it stays as it is.
  EXPECT_EQ(SharedLibraryFileName("ReelfeedU.DLL"), "ReelfeedU.so");
  EXPECT_EQ(SharedLibraryFileName("libm.so.6"), "libm.so.6");
}

TEST(DynamicLibrary, MissingModuleIsReportedNotFatal) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.Load("DoesNotExistU.dll", ExecutableFolder()));
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_NE(lib.LastError().find("DoesNotExistU.dll"), std::string::npos);
  EXPECT_EQ(lib.Symbol("x"), nullptr);
}

TEST(DynamicLibrary, LoadsFromLoaderPathAndFindsSymbols) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.Load("libm.so.6")) << lib.LastError();
  auto cosine = lib.Function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.Symbol("no_such_symbol_here"), nullptr);
  EXPECT_NE(lib.LastError().find("no_such_symbol_here"), std::string::npos);
  // Loading passes to the new object, so the old one must report itself as unloaded afterwards.
  DynamicLibrary moved = std::move(lib);
  EXPECT_TRUE(moved.IsLoaded());
  EXPECT_FALSE(lib.IsLoaded());  // NOLINT(bugprone-use-after-move)
}

TEST(DynamicLibrary, ModuleFolderOfOwnCode) {
  EXPECT_EQ(ModuleFolderOf(reinterpret_cast<const void*>(&SharedLibraryFileName)),
            ExecutableFolder());  // KtBase is built into the same bin folder
}

}  // namespace
}  // namespace kt
