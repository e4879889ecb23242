/*
 * Checks where the object library folders are looked for, first by default and then with host
 * settings. The settings are read at each call, so a test can change them after the paths object
 * exists. Results use backslashes and end without a separator, whatever form the setting had.
 */
#include <gtest/gtest.h>

#include "kt/base/dynlib.h"
#include "kt/base/paths.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"

namespace {

using kt::com::ComPtr;
using kt::host::Settings;

class ObjectLibraryPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL,
                               IUnknown::kIid, unknown.PutVoid()),
              S_OK);
    ASSERT_EQ(unknown.QueryInterface(IObjectLibraryPaths::kIid, paths_.PutVoid()), S_OK);
  }
  // The settings are shared by the process, so a second reset keeps the folders set here from
  // reaching later tests.
  void TearDown() override { kt::host::ResetHost(); }
  std::string Maker() {
    BSTR text;
    EXPECT_EQ(paths_->get_MakerObjectsFolder(&text), S_OK);
    return text;
  }
  std::string SubFolder() {
    BSTR text;
    EXPECT_EQ(paths_->get_MakerObjectsSubFolder(&text), S_OK);
    return text;
  }
  std::string Customer() {
    BSTR text;
    EXPECT_EQ(paths_->get_CustomerObjectsFolder(&text), S_OK);
    return text;
  }
  ComPtr<IObjectLibraryPaths> paths_;
};

TEST_F(ObjectLibraryPathsTest, DefaultsLieInADataFolderBesideTheComponentFolder) {
  // The tests run from the component folder <build>/bin.
  const std::string root =
      kt::ToStoredPath(kt::ExecutableFolder().parent_path() / "ObjectLibrary");
  EXPECT_EQ(Maker(), root + "\\Varnholt Objects\\advanced");
  EXPECT_EQ(SubFolder(), "\\advanced");
  EXPECT_EQ(Customer(), root + "\\Customer_Objects");
  EXPECT_EQ(Maker().find('/'), std::string::npos);
}

TEST_F(ObjectLibraryPathsTest, HostSettingsOverrideTheFolders) {
  // The root only replaces the start of each path: "/data/libs/" loses its last slash, and the
  // usual subfolders follow it.
  Settings::Instance().SetString("Host.ObjectLibraryRoot", "/data/libs/");
  EXPECT_EQ(Maker(), "\\data\\libs\\Varnholt Objects\\advanced");
  EXPECT_EQ(Customer(), "\\data\\libs\\Customer_Objects");
  // A setting for one folder wins over the root and is taken whole, so "advanced" is not appended
  // a second time.
  Settings::Instance().SetString("Host.MakerObjectsFolder", "/m/Varnholt Objects/advanced");
  Settings::Instance().SetString("Host.CustomerObjectsFolder", "C:\\Lib\\");
  EXPECT_EQ(Maker(), "\\m\\Varnholt Objects\\advanced");
  EXPECT_EQ(Customer(), "C:\\Lib");
}

TEST_F(ObjectLibraryPathsTest, NullOutArgumentsAreRefused) {
  EXPECT_EQ(paths_->get_MakerObjectsFolder(nullptr), E_POINTER);
  EXPECT_EQ(paths_->get_MakerObjectsSubFolder(nullptr), E_POINTER);
  EXPECT_EQ(paths_->get_CustomerObjectsFolder(nullptr), E_POINTER);
}

}  // namespace
