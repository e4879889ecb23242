// Board start-up: identification, registration, module start with retries, IP set-up.
#include "board_fixture.h"

namespace etb7720_test {
namespace {

// Takes a board that has not been initialised through its start-up and checks what is left behind:
// module state, registration, receive table, logged messages and elapsed time. The full path
// identifies the board, resets the module until it starts without an error and then sends the IP
// set-up message; some tests call a single stage directly. Start-up errors normally end the
// application, so those tests wrap the call in ExpectExit and then look for the logged message.
// Faults must be set before the call they are meant to affect.
class StartupTest : public BoardTest {};

TEST_F(StartupTest, SetsTheBoardUpOnce) {
  ASSERT_EQ(etb7720_eth_ip_init_all(base_, kLocalIp), 0);
  EXPECT_TRUE(board_->Running());
  EXPECT_EQ(board_->Starts(), 1);
  // One bit for each initialised slot; the fixture's board sits in slot 2, which is also the index
  // into etb7720_port_pp below.
  EXPECT_EQ(zlb_peripheral_init, 1u << 2);
  EXPECT_EQ(board_->IpAddress(), 0x7F000002u);
  EXPECT_EQ(board_->DevFlag() & 0x20, 0);
  EXPECT_EQ(board_->ControlWord() & 0x10000000u, 0u);

  // The IP set-up message, byte for byte.
  ASSERT_EQ(board_->HostMessages().size(), 1u);
  // Byte 2 is the parameter length: 22 bytes less the 8 of the header gives 14. The address stands
  // last byte first from byte 10, as in the socket messages.
  EXPECT_EQ(board_->HostMessages()[0],
            (Bytes{7, 16, 14, 200, 0, 0, 32, 0, 3, 10, 2, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Registered with the run-time library under the I/O module.
  vcm_module_type* module = vcm_module_find(0x3020, nullptr);
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->name, "Fieldbus Interface Board");
  EXPECT_EQ(module->parent, vcm_module_find(0x3000, nullptr));
  EXPECT_EQ(module->address, base_);
  EXPECT_EQ(module->status, 1);
  EXPECT_EQ(module->version[0], 2);
  EXPECT_EQ(module->version[3], 15);

  // The receive table is prepared and in register mode.
  etb7720_rcv_table* table = etb7720_port_pp[2];
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->mode, 1);
  EXPECT_EQ(table->used_mask, 0);
  // Handle and address start as 0xFF rather than 0, because 0 could be a real handle.
  for (const auto& entry : table->entries) {
    EXPECT_EQ(entry.handle, 0xFF);
    EXPECT_EQ(entry.source_ip[0], 0xFF);
    EXPECT_EQ(entry.unread, 0u);
  }
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(table->socket_ports[i], 0);
    EXPECT_EQ(table->socket_handles[i], 0xFF);
  }

  // A second call changes nothing and sends nothing.
  board_->ClearObservations();
  const auto messages = kt::rtlib::Messages().size();
  // A different address is passed on purpose. The board is already set up, so the call returns 0
  // and the first address stays in force.
  ASSERT_EQ(etb7720_eth_ip_init_all(base_, kLoopback), 0);
  EXPECT_TRUE(board_->HostMessages().empty());
  EXPECT_EQ(board_->Starts(), 1);
  EXPECT_EQ(kt::rtlib::Messages().size(), messages);
}

TEST_F(StartupTest, StartUpTakesItsWaitsOnTheTimeStampCounter) {
  ASSERT_EQ(etb7720_eth_ip_init_all(base_, kLocalIp), 0);
  // 2 s before the reset pulse, then the module's own boot time.
  EXPECT_GE(tsc_->Seconds(), 2.0);
  // The upper bound leaves the module less than 1 s to boot and would also reveal a needless
  // second start, which costs another 2 s.
  EXPECT_LT(tsc_->Seconds(), 3.0);
}

TEST_F(StartupTest, ModuleWithAnErrorIsStartedAgain) {
  board_->Faults().rcs_error_starts = 3;
  ASSERT_EQ(etb7720_eth_ip_init_all(base_, kLocalIp), 0);
  // Three failed starts and the one that succeeds.
  EXPECT_EQ(board_->Starts(), 4);
  EXPECT_EQ(board_->IpAddress(), 0x7F000002u);
}

TEST_F(StartupTest, ModuleThatNeverRunsIsStartedElevenTimesThenTheApplicationEnds) {
  // -1 makes every start fail. The first attempt plus ten retries gives the 11 starts expected
  // below.
  board_->Faults().never_ready_starts = -1;
  ExpectExit([&] { etb7720_eth_ip_init_all(base_, kLocalIp); });
  EXPECT_EQ(board_->Starts(), 11);
  EXPECT_TRUE(
      Has(33, -1049, "etb7720_eth_ip_init_all(0x20): Ethernet module not running (no standby)"));
  // Each failed start reported itself and its status.
  EXPECT_TRUE(Has(33, -1048, "etb7720_eth_init(0x20): Ethernet module not ready) "));
  EXPECT_TRUE(Has(0, 0, "-etb7720_eth_init: RcsError: 42"));
  EXPECT_TRUE(board_->HostMessages().empty());
}

TEST_F(StartupTest, ModuleWithoutStandbyIsReportedAndFailsAtTheIpSetUp) {
  // The start is judged by the RCS error byte alone; a module that is ready but never running
  // takes no message, so the IP set-up times out.
  board_->Faults().no_standby_starts = 1;
  ExpectExit([&] { etb7720_eth_ip_init_all(base_, kLocalIp); });
  // No retry takes place, since the error byte shows nothing wrong. The missing standby is only
  // logged, and the exit comes later from the IP set-up.
  EXPECT_EQ(board_->Starts(), 1);
  EXPECT_TRUE(Has(33, -1049, "etb7720_eth_init(0x20): Ethernet module not running (no standby)"));
  EXPECT_TRUE(Has(33, -1057, "etb7720_eth_ip_msg_set(0x20): IP Setting Timeout Failure"));
}

using StartupDeathTest = StartupTest;

// Runs the real exit path instead of the hook used by ExpectExit. The threadsafe style starts the
// test afresh in a child process, and the hook is removed inside the statement so that only the
// child loses it.
TEST_F(StartupDeathTest, FatalStartUpErrorEndsTheProcessWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  board_->Faults().never_ready_starts = -1;
  EXPECT_EXIT(
      {
        kt::rtlib::SetExitHook(nullptr);
        etb7720_eth_ip_init_all(base_, kLocalIp);
      },
      ::testing::ExitedWithCode(1), "");
}

// A base address that is no board window, and whether the log should also carry the advice to
// check the connection to the bus.
struct InvalidBaseCase {
  std::uint32_t base;
  bool hint;
};

class InvalidBaseTest : public StartupTest,
                        public ::testing::WithParamInterface<InvalidBaseCase> {};

TEST_P(InvalidBaseTest, StopsAtOnceAndReturnsTheErrorWhenAskedToAvoidExit) {
  const InvalidBaseCase c = GetParam();
  // Makes a fatal error return to the caller. The exit code is then kept in zlb_exit_val, which is
  // checked below.
  zlb_avoid_exit = 1;
  // Tracing has to be on before the call. Reads are allowed, but a write to a wrong base address
  // could change some other device.
  kt::rtlib::EnableBusTrace(true);
  EXPECT_EQ(etb7720_eth_ip_init_all(c.base, kLocalIp), ETB7720_ERR_INVALID_BASE);
  // Nothing at all was written on the bus.
  for (const auto& access : kt::rtlib::TakeBusTrace()) {
    EXPECT_NE(access.kind, kt::rtlib::BusAccess::kWrite) << std::hex << access.address;
  }
  EXPECT_EQ(zlb_exit_val, 1);
  EXPECT_EQ(zlb_peripheral_init, 0u);
  char text[80];
  std::snprintf(text, sizeof(text), "etb7720_init(): invalid ZLB-bus base address 0x%08X!", c.base);
  EXPECT_TRUE(Has(5, 201, text));
  EXPECT_EQ(kt::rtlib::HasMessage(
                5, 201, " Please check if the I/O board is properly connected to the ZLB-bus."),
            c.hint);
  EXPECT_EQ(board_->Starts(), 0);
}

TEST_P(InvalidBaseTest, EndsTheApplicationOtherwise) {
  ExpectExit([&] { etb7720_eth_ip_init_all(GetParam().base, kLocalIp); });
  EXPECT_EQ(board_->Starts(), 0);
}

// Only base 0 expects the advice. The other addresses are simply wrong and get the plain message
// alone.
INSTANTIATE_TEST_SUITE_P(Bases, InvalidBaseTest,
                         ::testing::Values(InvalidBaseCase{0, true},
                                           // the board's register block is no DPM window
                                           InvalidBaseCase{0x11000080, false},
                                           InvalidBaseCase{0x09000004, false},
                                           InvalidBaseCase{0x10000000, false}));

TEST_F(StartupTest, AnotherBoardInTheSlotIsNotFound) {
  // The old board must be gone before another is built in the same slot; assigning the new one
  // directly would have both exist for a moment. base_ stays valid as the slot does not change.
  board_ = nullptr;
  Etb7720Board::Options options;
  options.slot = 2;
  options.id_word = 0xAB120000;
  board_ = std::make_unique<Etb7720Board>(options);
  ExpectExit([&] { etb7720_eth_ip_init_all(base_, kLocalIp); });
  EXPECT_TRUE(Has(5, -1054, "etb7720_init(0x20): Board not found!"));
}

TEST_F(StartupTest, TableMemoryFailureEndsTheApplication) {
  kt::rtlib::FailNextAllocations(1);
  // Calls the first stage alone, so the failed allocation is the one for the receive table.
  ExpectExit([&] { etb7720_init(base_); });
  EXPECT_TRUE(Has(5, -1053, " etb7720_init(0x20): Memory access error!"));
}

TEST_F(StartupTest, IpAnswerWithAFaultEndsTheApplication) {
  board_->Faults().ip_answer_fault = 7;
  ExpectExit([&] { etb7720_eth_ip_init_all(base_, kLocalIp); });
  EXPECT_TRUE(Has(33, -1045, "etb7720_eth_ip_msg_set(0x20): IP Setting Failure"));
  // The number in brackets is the fault code from the module's answer, here the 7 set above.
  EXPECT_TRUE(Has(33, -1045, "Hilscher COM-EN answer message error (7) "));
  EXPECT_TRUE(Has(0, 0, "-etb7720_eth_ip_msg_set: RcsError: 0"));
}

TEST_F(StartupTest, MissingIpAnswerEndsTheApplicationAfterTenSeconds) {
  board_->Faults().missing_answers = true;
  ExpectExit([&] { etb7720_eth_ip_init_all(base_, kLocalIp); });
  EXPECT_TRUE(Has(33, -1057, "etb7720_eth_ip_msg_set(0x20): IP Setting Timeout Failure"));
  // 2 s before the reset pulse and 10 s of waiting for the answer.
  EXPECT_GE(tsc_->Seconds(), 12.0);
}

TEST_F(StartupTest, StuckMailboxFailsTheIpSetUp) {
  ASSERT_EQ(etb7720_init(base_), 0);
  // Set only after the start-up has succeeded. The message placed next is then never taken out,
  // and the IP set-up finds the mailbox full.
  board_->Faults().stuck_mailbox = true;
  const std::uint8_t message[] = {6, 16, 0, 1, 0, 0, 99, 0};
  ASSERT_EQ(etb7720_eth_put_message(base_, message, 0.0f), 0);  // fills the mailbox
  ExpectExit([&] { etb7720_eth_ip_msg_set(base_, kLocalIp); });
  EXPECT_TRUE(Has(33, -1045, "IP put command message error (-1033) "));
}

TEST_F(StartupTest, OnlyTheIpSetUpAnswerIsTakenAsTheAnswer) {
  // A stray message waits in the module before the answer: it is kept for later readers.
  board_->InjectMessage({16, 6, 0, 5, 0, 0, 99, 0, 0xAB});
  board_->Faults().ip_answer_fault = 0;
  ASSERT_EQ(etb7720_init(base_), 0);
  etb7720_eth_ip_msg_set(base_, kLocalIp);
  EXPECT_EQ(board_->IpAddress(), 0x7F000002u);
  std::uint8_t buffer[16] = {};
  // The stray message is still first in line. The second read finds nothing, which shows that the
  // set-up removed its own answer.
  ASSERT_EQ(etb7720_eth_get_message(base_, sizeof(buffer), buffer, 0.0f), 0);
  EXPECT_EQ(buffer[6], 99);
  EXPECT_EQ(buffer[8], 0xAB);
  EXPECT_EQ(etb7720_eth_get_message(base_, sizeof(buffer), buffer, 0.0f), ETB7720_ERR_NO_MESSAGE);
}

TEST_F(StartupTest, IpSetUpOnAModuleThatIsNotReadyEndsTheApplication) {
  board_ = nullptr;
  board_ = MakeBoard(2, /*running=*/false);
  ExpectExit([&] { etb7720_eth_ip_msg_set(base_, kLocalIp); });
  EXPECT_TRUE(Has(33, -1048, "etb7720_eth_ip_msg_set(0x20): Ethernet module not ready) "));
}

TEST_F(StartupTest, ResetModes) {
  // Modes 1 and 2 each start the module once and log nothing on success. When the module ignores
  // the request they fail with different messages, so the log tells which kind of reset was tried.
  etb7720_eth_reset(base_, 1);
  EXPECT_EQ(board_->Starts(), 1);
  EXPECT_TRUE(board_->Running());
  etb7720_eth_reset(base_, 2);
  EXPECT_EQ(board_->Starts(), 2);
  EXPECT_TRUE(kt::rtlib::Messages().empty());

  ExpectExit([&] { etb7720_eth_reset(base_, 3); });
  EXPECT_TRUE(Has(33, -1038, "etb7720_eth_reset(0x20): Parameter Mode invalid "));
  EXPECT_EQ(kt::rtlib::Messages().size(), 1u);  // no status report

  board_->Faults().ignore_reset_request = true;
  ExpectExit([&] { etb7720_eth_reset(base_, 1); });
  EXPECT_TRUE(Has(33, -1047, "etb7720_eth_reset(0x20): Ethernet module can not be reset "));
  ExpectExit([&] { etb7720_eth_reset(base_, 2); });
  EXPECT_TRUE(Has(33, -1032, "etb7720_eth_reset(0x20): Warm start failure"));
}

TEST_F(StartupTest, DirectIpSetWritesTheParameterArea) {
  etb7720_eth_direct_ip_set(base_, kLocalIp);
  // The same ten bytes that open the parameters of the IP set-up message, here written straight
  // into the module's memory without the mailbox.
  const std::uint8_t expected[10] = {3, 10, 2, 0, 0, 127, 0, 0, 0, 0};
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(board_->DpmByte(kIpArea + i), expected[i]);

  board_ = nullptr;
  board_ = MakeBoard(2, /*running=*/false);
  ExpectExit([&] { etb7720_eth_direct_ip_set(base_, kLocalIp); });
  EXPECT_TRUE(Has(33, -1048, "etb7720_eth_ip_set(0x20): Ethernet module not ready) "));
  EXPECT_TRUE(Has(0, 0, "-etb7720_eth_direct_ip_set: HOST_FLAG: 0x00"));
}

TEST_F(StartupTest, PeripheralAddressOfTheBoard) {
  auto second = MakeBoard(5);
  // The second argument counts matching boards from 0 in slot order. The windows are 0x800000
  // apart: slot 5 lies three steps above slot 2, 0x09000000 + 3 * 0x800000 = 0x0A800000. An index
  // past the last board or an unknown identification gives 0.
  EXPECT_EQ(get_peripheral_addr(0xED040000, 0), 0x09000000u);
  EXPECT_EQ(get_peripheral_addr(0xED040000, 1), 0x0A800000u);
  EXPECT_EQ(get_peripheral_addr(0xED040000, 2), 0u);
  EXPECT_EQ(get_peripheral_addr(0x12340000, 0), 0u);
}

TEST_F(StartupTest, TwoBoardsAreSetUpIndependently) {
  auto second = MakeBoard(5);
  ASSERT_EQ(etb7720_eth_ip_init_all(base_, kLocalIp), 0);
  ASSERT_EQ(etb7720_eth_ip_init_all(second->Base(), kLoopback), 0);
  // The second set-up adds its slot bit and keeps the first, so the mask is 0x04 | 0x20 = 0x24.
  EXPECT_EQ(zlb_peripheral_init, (1u << 2) | (1u << 5));
  EXPECT_EQ(second->IpAddress(), 0x7F000001u);
  EXPECT_NE(etb7720_port_pp[5], nullptr);
}

}  // namespace
}  // namespace etb7720_test
