#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_EQ(s.GetInt("a.text"), 12);
  EXPECT_EQ(s.GetInt("a.word", -1), -1);   // not a number
  EXPECT_EQ(s.GetInt("a.missing", 7), 7);  // missing
  EXPECT_EQ(s.GetString("a.double"), "2.5");
  EXPECT_TRUE(s.GetBool("a.bool"));
  s.SetDefault("a.defaulted", Variant(3));
  EXPECT_EQ(s.GetInt("a.defaulted"), 3);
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
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "libKtHost.so")) << folder;
  ASSERT_EQ(folders->get_CommonGlobalSettingsFolder(&folder), S_OK);
  EXPECT_FALSE(folder.empty());
  Settings::Instance().SetString("Host.CommonGlobalSettingsFolder", "/tmp/kt-global");
  folders->get_CommonGlobalSettingsFolder(&folder);
  EXPECT_EQ(folder, "/tmp/kt-global");
  EXPECT_EQ(folders->get_ApplicationFolder(nullptr), E_POINTER);
}

TEST(ApplicationVariables, CountsWrites) {
  kt::host::ResetHost();
  auto& vars = kt::host::ApplicationVariables::Instance();
  EXPECT_FALSE(vars.Get("fps"));
  vars.Set("fps", "");
  vars.Set("fps", "59.9");
  EXPECT_EQ(vars.Get("fps"), "59.9");
  EXPECT_EQ(vars.WriteCount("fps"), 2u);
  EXPECT_EQ(vars.WriteCount("DaqPerSecond"), 0u);
}

}  // namespace
