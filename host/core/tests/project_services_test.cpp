/*
 * Exercises the small host services for the no-question flag, notification and project reset,
 * comparing what a caller sees through the COM interfaces with the state of the ProjectServices
 * singleton. That state is shared by the whole process, so the fixture resets the host before and
 * after each test.
 */
#include <gtest/gtest.h>

#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/project_services.h"

namespace {

using kt::com::ComPtr;

class ProjectServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { kt::host::ResetHost(); }
  void TearDown() override {
    // A test may install a handler that captures its locals by reference, so the handler must be
    // gone before anything can call it after the test body has returned.
    kt::host::ProjectServices::Instance().SetResetHandler(nullptr);
    kt::host::ResetHost();
  }
};

TEST_F(ProjectServicesTest, FlagServiceReadsAndWritesTheHostsNoQuestionFlag) {
  auto flag = kt::host::GetService<IHostFlagService>(kt::host::SID_HostFlagService);
  ASSERT_TRUE(flag);
  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_EQ(flag->get_Value(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
  kt::host::ProjectServices::Instance().SetNoQuestions(true);
  // The interface reads the live flag: a change made directly on the singleton shows through the
  // pointer fetched earlier.
  ASSERT_EQ(flag->get_Value(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  EXPECT_EQ(flag->put_Value(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(kt::host::ProjectServices::Instance().NoQuestions());
  EXPECT_EQ(flag->get_Value(nullptr), E_POINTER);
}

TEST_F(ProjectServicesTest, NotificationAndResetServicesAreCountedAndResetRunsTheHandler) {
  auto notification =
      kt::host::GetService<IHostNotificationService>(kt::host::SID_HostNotificationService);
  ASSERT_TRUE(notification);
  EXPECT_EQ(notification->Notify(), S_OK);
  EXPECT_EQ(kt::host::ProjectServices::Instance().NotificationCount(), 1);

  int handled = 0;
  kt::host::ProjectServices::Instance().SetResetHandler([&] { ++handled; });
  ComPtr<IProjectResetService> reset;
  ASSERT_EQ(CoCreateInstance(kt::host::CLSID_ProjectResetService, nullptr, CLSCTX_ALL,
                             IProjectResetService::kIid, reset.PutVoid()),
            S_OK);
  EXPECT_EQ(reset->ResetProject(), S_OK);
  EXPECT_EQ(kt::host::ProjectServices::Instance().ResetCount(), 1);
  EXPECT_EQ(handled, 1);

  kt::host::ResetHost();
  EXPECT_EQ(kt::host::ProjectServices::Instance().ResetCount(), 0);
  EXPECT_EQ(kt::host::ProjectServices::Instance().NotificationCount(), 0);
}

}  // namespace
