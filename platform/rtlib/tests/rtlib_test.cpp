#include <gtest/gtest.h>

#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"
#include "kt/rtlib/testing.h"

namespace {

class RtlibTest : public ::testing::Test {
 protected:
  void SetUp() override { kt::rtlib::ResetRuntime(); }
  void TearDown() override { kt::rtlib::ResetRuntime(); }
};

TEST_F(RtlibTest, MessagesAreCapturedWithSourceNumberAndFormattedText) {
  msg_error_printf(5, 201, "%s(): invalid ZLB-bus base address 0x%08lX!", "etb7720_init",
                   static_cast<unsigned long>(0x1234));
  msg_info_printf(0, 0, "-%s: HOST_FLAG: 0x%02x", "f", 0xC1);
  msg_error_set(5, 201, "hint");
  const auto messages = kt::rtlib::Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].kind, kt::rtlib::MessageKind::kError);
  EXPECT_EQ(messages[0].text, "etb7720_init(): invalid ZLB-bus base address 0x00001234!");
  EXPECT_TRUE(kt::rtlib::HasMessage(0, 0, "-f: HOST_FLAG: 0xc1"));
  EXPECT_EQ(messages[2].kind, kt::rtlib::MessageKind::kErrorText);
}

}  // namespace
