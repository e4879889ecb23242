/*
 * Tests the host settings, the host folders that settings can override, and the application
 * variables. Settings are reached through the IHostSettings service and through the Settings
 * singleton, and several tests write on one side and read on the other. A read takes the written
 * value first, then the default, and otherwise gives an empty value or the caller's fallback. All
 * of this is process-wide state, so the tests begin with a host reset.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kt/com/ptr.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;
using kt::host::Settings;

class HostSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    settings_ = kt::host::GetService<IHostSettings>(kt::host::SID_HostSettings);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use settings_
    // without checking it.
    ASSERT_TRUE(settings_);
  }
  ComPtr<IHostSettings> settings_;
};

TEST_F(HostSettingsTest, DefaultsOfTheHost) {
  Variant v;
  ASSERT_EQ(settings_->GetValue("ScenoramaFeatures.OpenGLCheckEnabled", &v), S_OK);
  EXPECT_EQ(v, Variant(0));
  ASSERT_EQ(settings_->GetValue("workfloorFrame.ReduceIdleTimeProcessing", &v), S_OK);
  EXPECT_EQ(v, Variant(false));
  // An unknown key is no error: the call succeeds with an empty value and does not create the
  // setting. Has is what tells a caller whether it exists.
  ASSERT_EQ(settings_->GetValue("No.Such.Setting", &v), S_OK);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_FALSE(Settings::Instance().Has("No.Such.Setting"));
  EXPECT_TRUE(Settings::Instance().Has("ScenoramaFeatures.OpenGLCheckEnabled"));
}

TEST_F(HostSettingsTest, WrittenValuesReadBackWithoutRegardToKeyCase) {
  ASSERT_EQ(settings_->SetValue("workfloorFrame.ReduceIdleTimeProcessing", Variant(true)), S_OK);
  Variant v;
  settings_->GetValue("WORKFLOORFRAME.reduceidletimeprocessing", &v);
  EXPECT_EQ(v, Variant(true));
  EXPECT_TRUE(Settings::Instance().GetBool("workfloorFrame.ReduceIdleTimeProcessing"));
  EXPECT_EQ(settings_->SetValue("", Variant(1)), E_INVALIDARG);
  EXPECT_EQ(settings_->GetValue("x", nullptr), E_POINTER);

  // Remove takes away the written value but not the default beneath it, so the next read gives
  // false and not an empty value.
  Settings::Instance().Remove("workfloorFrame.ReduceIdleTimeProcessing");
  settings_->GetValue("workfloorFrame.ReduceIdleTimeProcessing", &v);
  EXPECT_EQ(v, Variant(false));  // the default again
}

TEST_F(HostSettingsTest, TypedAccess) {
  Settings& s = Settings::Instance();
  s.SetInt("a.int", 5);
  s.SetDouble("a.double", 2.5);
  s.SetString("a.text", "12");
  s.SetString("a.word", "abc");
  s.SetBool("a.bool", true);
  EXPECT_EQ(s.GetInt("a.int"), 5);
  EXPECT_EQ(s.GetDouble("a.double"), 2.5);
  // Text is converted on reading: "12" gives 12, while "abc" cannot be converted and gives the
  // caller's fallback of -1.
  EXPECT_EQ(s.GetInt("a.text"), 12);
  EXPECT_EQ(s.GetInt("a.word", -1), -1);   // not a number
  EXPECT_EQ(s.GetInt("a.missing", 7), 7);  // missing
  EXPECT_EQ(s.GetString("a.double"), "2.5");
  EXPECT_TRUE(s.GetBool("a.bool"));
  s.SetDefault("a.defaulted", Variant(3));
  EXPECT_EQ(s.GetInt("a.defaulted"), 3);
  // Reset goes further than Remove: the default added by SetDefault is dropped too, so both reads
  // below give the fallback of -2.
  s.Reset();
  EXPECT_EQ(s.GetInt("a.int", -2), -2);
  EXPECT_EQ(s.GetInt("a.defaulted", -2), -2);
}

TEST(HostFolders, DefaultsAndOverrides) {
  kt::host::ResetHost();
  auto folders = kt::host::GetService<IHostFolders>(kt::host::SID_HostFolders);
  ASSERT_TRUE(folders);
  BSTR folder;
  ASSERT_EQ(folders->get_ComponentFolder(&folder), S_OK);
  // The component folder is the one that holds the host's shared library, so this check depends on
  // where the build puts that file.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "libKtHost.so")) << folder;
  ASSERT_EQ(folders->get_CommonGlobalSettingsFolder(&folder), S_OK);
  EXPECT_FALSE(folder.empty());
  Settings::Instance().SetString("Host.CommonGlobalSettingsFolder", "/tmp/kt-global");
  // The override is looked up at the time of the call: the service pointer fetched before the
  // change already gives the new folder.
  folders->get_CommonGlobalSettingsFolder(&folder);
  EXPECT_EQ(folder, "/tmp/kt-global");
  EXPECT_EQ(folders->get_ApplicationFolder(nullptr), E_POINTER);
}

TEST(HostFolders, StartUpCreatesTheMissingFoldersAndNamesThoseItCannotMake) {
  kt::host::ResetHost();
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's folders.
  const fs::path root =
      fs::temp_directory_path() / ("kt-host-folders-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "user");  // one exists already
  // A plain file stands where a parent folder is needed, so "blocked/global" cannot be created
  // even with full access rights.
  std::ofstream(root / "blocked") << "a file where a folder should be";
  Settings::Instance().SetString("Host.UserSettingsFolder", (root / "user").string());
  Settings::Instance().SetString("Host.CommonSettingsFolder", (root / "common" / "deep").string());
  Settings::Instance().SetString("Host.CommonGlobalSettingsFolder",
                                 (root / "blocked" / "global").string());
  const std::vector<std::string> problems = kt::host::CreateHostFolders();
  EXPECT_TRUE(fs::is_directory(root / "user"));
  EXPECT_TRUE(fs::is_directory(root / "common" / "deep"));
  // The folder that already stood and the two-level one that had to be made are not problems; the
  // one below the plain file is.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find((root / "blocked" / "global").string()), std::string::npos)
      << problems[0];
  // The service answers with the same folders.
  auto folders = kt::host::GetService<IHostFolders>(kt::host::SID_HostFolders);
  ASSERT_TRUE(folders);
  BSTR folder;
  ASSERT_EQ(folders->get_CommonSettingsFolder(&folder), S_OK);
  EXPECT_EQ(folder, (root / "common" / "deep").string());
  // Run again, nothing new is reported for the folders that stand.
  EXPECT_EQ(kt::host::CreateHostFolders().size(), 1u);
  // The overrides point into the folder that is deleted next, so they are dropped first.
  Settings::Instance().Reset();
  fs::remove_all(root);
}

TEST(ApplicationVariables, CountsWrites) {
  kt::host::ResetHost();
  auto& vars = kt::host::ApplicationVariables::Instance();
  EXPECT_FALSE(vars.Get("fps"));
  vars.Set("fps", "");
  vars.Set("fps", "59.9");
  EXPECT_EQ(vars.Get("fps"), "59.9");
  // An empty text counts as a write too, so the two Set calls give 2.
  EXPECT_EQ(vars.WriteCount("fps"), 2u);
  EXPECT_EQ(vars.WriteCount("DaqPerSecond"), 0u);
}

}  // namespace
