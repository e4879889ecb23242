/*
 * Checks the conversion between stored backslash paths and file system paths, and the look-up that
 * finds a file whatever the case of the wanted name. The fixture builds a small tree of mixed-case
 * names for each test and deletes it afterwards. The look-up tests ask in another case and expect
 * the spelling on disk back.
 */
#include "kt/base/paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace kt {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kt_paths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A tree left by an interrupted run would otherwise change what the look-ups find.
    fs::remove_all(root_);
    fs::create_directories(root_ / "Assets" / "Models");
    std::ofstream(root_ / "Assets" / "Models" / "Car.DAE") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PathsTest, StoredPathConversionTable) {
  // The parent step cancels the last folder of the base: /a/b with ..\Assets gives /a/Assets.
  EXPECT_EQ(FromStoredPath("..\\Assets\\x.dae", "/a/b"), fs::path("/a/Assets/x.dae"));
  EXPECT_EQ(FromStoredPath("Assets\\\\x.dae"), fs::path("Assets/x.dae"));
  // A drive letter or a leading slash makes the path absolute, so the base is not used.
  EXPECT_EQ(FromStoredPath("C:\\Data\\x.dae", "/base"), fs::path("C:/Data/x.dae"));
  EXPECT_EQ(FromStoredPath("/abs/x", "/base"), fs::path("/abs/x"));
  EXPECT_EQ(ToStoredPath(fs::path("a/b/c.xml")), "a\\b\\c.xml");
}

TEST_F(PathsTest, FindsExistingFileIgnoringCase) {
  auto found = FindPathIgnoringCase(root_ / "assets" / "MODELS" / "car.dae");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, root_ / "Assets" / "Models" / "Car.DAE");
  EXPECT_FALSE(FindPathIgnoringCase(root_ / "assets" / "missing.dae").has_value());
  // The folder Other does not exist, so the parent step has to be resolved in the text, not by
  // walking the disk.
  EXPECT_EQ(ResolveStoredPath("..\\ASSETS\\models\\car.dae", root_ / "Other"),
            root_ / "Assets" / "Models" / "Car.DAE");
}

TEST_F(PathsTest, AFolderLookedInBeforeIsLookedInAgainWhenItChanges) {
  // The folders' entries are kept between look-ups (thousands of names of one folder): an entry
  // that comes or goes afterwards is seen.
  const fs::path wanted = root_ / "assets" / "models" / "truck.dae";
  // This miss has to come first: it makes the folder one that was looked in before Truck.dae
  // appears.
  EXPECT_FALSE(FindPathIgnoringCase(wanted).has_value());
  std::ofstream(root_ / "Assets" / "Models" / "Truck.dae") << "x";
  ASSERT_TRUE(FindPathIgnoringCase(wanted).has_value());
  EXPECT_EQ(*FindPathIgnoringCase(wanted), root_ / "Assets" / "Models" / "Truck.dae");
  fs::remove(root_ / "Assets" / "Models" / "Truck.dae");
  EXPECT_FALSE(FindPathIgnoringCase(wanted).has_value());
}

TEST_F(PathsTest, ExtensionComparisonIgnoresCase) {
  EXPECT_TRUE(HasExtension("scene.XML", ".xml"));
  EXPECT_FALSE(HasExtension("scene.xmlx", ".xml"));
}

}  // namespace
}  // namespace kt
