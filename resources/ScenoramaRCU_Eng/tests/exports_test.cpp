// The library's exports as the host's component kernel uses them: the module for the resource
// chain, the resource location (length, buffer ownership, long paths) and the chain order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kt/base/dynlib.h"
#include "kt/base/text.h"
#include "kt/res/chain.h"
#include "library_fixture.h"

namespace kt::res {
namespace {

namespace fs = std::filesystem;

// The function pointers lead into the image that library has loaded, so they are kept beside it
// and must not be called once that library is gone.
struct Loaded {
  DynamicLibrary library;
  GetComponentResourceLocationAFn location_a = nullptr;
  GetComponentResourceLocationWFn location_w = nullptr;
  InitComponentResourcesFn init = nullptr;
};

// Fills *out instead of returning a value, because the ASSERT macros leave with a plain return and
// so need a void function. Finding a symbol says nothing about its behaviour; the tests below call
// the functions.
void LoadExports(const std::string& module, const fs::path& folder, Loaded* out) {
  ASSERT_TRUE(out->library.Load(module, folder)) << out->library.LastError();
  out->location_a =
      out->library.Function<GetComponentResourceLocationAFn>("VHGetComponentResourceLocationA");
  out->location_w =
      out->library.Function<GetComponentResourceLocationWFn>("VHGetComponentResourceLocationW");
  out->init = out->library.Function<InitComponentResourcesFn>("VHInitComponentResources");
  ASSERT_NE(out->location_a, nullptr);
  ASSERT_NE(out->location_w, nullptr);
  ASSERT_NE(out->init, nullptr);
  ASSERT_NE(out->library.Symbol(kResourceTableExport), nullptr);
}

TEST(RcuLocationTest, NullArgumentReturnsZeroAndAllocatesNothing) {
  Loaded loaded;
  LoadExports(testing::kLibraryName, kt::ExecutableFolder(), &loaded);
  EXPECT_EQ(loaded.location_a(nullptr), 0);
  EXPECT_EQ(loaded.location_w(nullptr), 0);
}

TEST(RcuLocationTest, ReturnsTheLibrarysOwnPathWithItsLengthInACallerFreedBuffer) {
  Loaded loaded;
  LoadExports(testing::kLibraryName, kt::ExecutableFolder(), &loaded);
  // The library resolves its own path through weakly_canonical, so the expected path has to be
  // canonical too; otherwise a symbolic link in the build folder would make the same file compare
  // unequal.
  const fs::path expected = fs::canonical(loaded.library.LoadedPath());

  char* path = nullptr;
  const int length = loaded.location_a(&path);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(length, static_cast<int>(std::strlen(path)));
  EXPECT_EQ(fs::path(path), expected);
  EXPECT_EQ(fs::path(path).filename(), "ScenoramaRCU_Eng.so");
  std::free(path);  // the caller frees the buffer

  wchar_t* wide = nullptr;
  const int wide_length = loaded.location_w(&wide);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide_length, static_cast<int>(std::wcslen(wide)));
  EXPECT_EQ(WideToUtf8(wide), expected.string());
  std::free(wide);
}

TEST(RcuLocationTest, LongPathsAreReturnedWhole) {
  // A copy of the library in a folder whose path is far longer than 260 characters.
  fs::path folder = fs::temp_directory_path() / ("kt_rcu_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // Keeps the top folder before the loop extends the path, so that the clean-up at the end removes
  // the whole tree and not just its deepest folder.
  const fs::path root = folder;
  // Eight names of 40 letters, from a to h, add 8 x 41 = 328 characters with their separators.
  // That passes the 300 checked below, while each name stays within the usual limit of 255 for one
  // file name.
  for (int i = 0; i < 8; ++i) folder /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(folder);
  Loaded original;
  LoadExports(testing::kLibraryName, kt::ExecutableFolder(), &original);
  fs::copy_file(original.library.LoadedPath(), folder / "ScenoramaRCU_Eng.so");
  {
    // The inner scope ends the use of the copy before its folder is deleted.
    Loaded copy;
    LoadExports((folder / "ScenoramaRCU_Eng.so").string(), {}, &copy);
    char* path = nullptr;
    const int length = copy.location_a(&path);
    ASSERT_NE(path, nullptr);
    const std::string expected = fs::canonical(folder / "ScenoramaRCU_Eng.so").string();
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(path), expected);
    std::free(path);
    wchar_t* wide = nullptr;
    EXPECT_EQ(copy.location_w(&wide), static_cast<int>(expected.size()));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(WideToUtf8(wide), expected);
    std::free(wide);
  }
  fs::remove_all(root);
}

TEST(RcuChainTest, ComponentFirstThenItsResourceLibrary) {
  Loaded loaded;
  LoadExports(testing::kLibraryName, kt::ExecutableFolder(), &loaded);

  ResourceChain& chain = ApplicationResources();
  chain.Clear();
  ResourceSet own;
  own.AddString(101, "Scenorama");
  // The library's strings are searched after these, so 6246 must come from here, while 6247, which
  // is absent here, must fall through to the library.
  own.AddString(6246, "Component's own navigator title");
  chain.AddFirst(std::make_unique<ResourceModule>("Scenorama", std::move(own)));
  ResourceModule* library = loaded.init();  // joins the application's chain, which owns it
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->Name(), "ScenoramaRCU_Eng");
  // The second call finds the module by its name and hands back the same pointer, so the count
  // below stays at two.
  EXPECT_EQ(loaded.init(), library);  // joined once
  ASSERT_EQ(chain.ModuleCount(), 2u);

  EXPECT_EQ(chain.ModuleAt(0)->Name(), "Scenorama");
  EXPECT_EQ(chain.ModuleAt(1), library);
  EXPECT_EQ(chain.LoadString(101), "Scenorama");
  EXPECT_EQ(chain.LoadString(6246), "Component's own navigator title");  // component first
  EXPECT_EQ(chain.LoadString(6247), "Motion Player");                    // then the library
  EXPECT_EQ(chain.FindModule(ResourceType::kMenu, 6202)->Name(), "ScenoramaRCU_Eng");
  // Ids overlap across types: string 6202, menu 6202 and dialog 6202 are different resources.
  EXPECT_NE(chain.FindMenu(6202), nullptr);
  EXPECT_NE(chain.FindDialog(6202), nullptr);
  EXPECT_EQ(chain.LoadString(6202), "Scenorama Error");
  EXPECT_TRUE(chain.LoadPng(6669).has_value());
  EXPECT_EQ(chain.LoadString(1), std::nullopt);
  // Empties the shared application chain while loaded still holds the library that made the
  // module, and leaves nothing behind for a later test.
  chain.Clear();
}

TEST(RcuChainTest, LoadsTheLibraryByModuleName) {
  // A local chain keeps this load apart from the application's chain.
  ResourceChain chain;
  std::string error;
  ResourceModule* module = chain.LoadModule(testing::kLibraryName, kt::ExecutableFolder(), &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(module->Path().filename(), "ScenoramaRCU_Eng.so");
  EXPECT_EQ(chain.LoadString(6239), "Not connected");
  EXPECT_NE(module->Library().Symbol("VHGetComponentResourceLocationA"), nullptr);
}

#if defined(KT_HAVE_KINETRAVER)
TEST(RcuChainTest, ALibraryWithoutResourceTablesIsRefused) {
  ResourceChain chain;
  std::string error;
  // A refused load has to show in two ways: an error naming the missing export, and a chain
  // without the module.
  EXPECT_EQ(chain.LoadModule("KinetraVer.dll", kt::ExecutableFolder(), &error), nullptr);
  EXPECT_NE(error.find(kResourceTableExport), std::string::npos) << error;
  EXPECT_EQ(chain.ModuleCount(), 0u);
}
#endif

}  // namespace
}  // namespace kt::res
