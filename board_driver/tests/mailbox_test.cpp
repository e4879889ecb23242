// The dual-port memory mailboxes: placing and taking messages, handshake flags, waits.
#include <deque>

#include "board_fixture.h"

namespace etb7720_test {
namespace {

using kt::rtlib::BusAccess;

// Works on the board as the fixture leaves it, without InitBoard: the mailbox functions need a
// running module but no receive table.
class MailboxTest : public BoardTest {};

TEST_F(MailboxTest, PlacedMessageIsHandedOverWithFencesAroundTheToggle) {
  // Byte 2 is the data length: 3 bytes after the 8-byte header make 11 in all.
  const std::uint8_t message[] = {6, 16, 3, 200, 0, 0, 99, 0, 0xA1, 0xA2, 0xA3};
  kt::rtlib::EnableBusTrace(true);
  ASSERT_EQ(etb7720_eth_put_message(base_, message, 1.0f), 0);
  const auto trace = kt::rtlib::TakeBusTrace();

  // Every message byte as a whole word at base | 0x7000 + 4i, then fence, toggle, fence.
  std::vector<BusAccess> writes;
  // Reads are dropped because the number of flag polls is not part of what is promised; the order
  // of writes and fences is.
  for (const auto& a : trace) {
    if (a.kind != BusAccess::kRead) writes.push_back(a);
  }
  // Eleven message bytes plus fence, toggle and fence. It has to be an ASSERT, since the lines
  // below index up to 13.
  ASSERT_EQ(writes.size(), 11u + 3u);
  for (std::uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(writes[i].kind, BusAccess::kWrite);
    EXPECT_EQ(writes[i].address, base_ | (0x7000 + 4 * i));
    EXPECT_EQ(writes[i].value, message[i]);
  }
  EXPECT_EQ(writes[11].kind, BusAccess::kFence);
  EXPECT_EQ(writes[12].kind, BusAccess::kWrite);
  EXPECT_EQ(writes[12].address, base_ | 0x7FFC);
  // Bit 1 was clear on the fresh board, so the toggle has to set it. The other bits of the flag
  // are not judged here.
  EXPECT_EQ(writes[12].value & 2u, 2u);
  EXPECT_EQ(writes[13].kind, BusAccess::kFence);

  ASSERT_EQ(board_->HostMessages().size(), 1u);
  EXPECT_EQ(board_->HostMessages()[0], Bytes(message, message + 11));
  // The module took it: both bit 1 agree again.
  EXPECT_EQ((board_->HostFlag() ^ board_->DevFlag()) & 2, 0);
}

// The length byte is 0, so the two 0xEE bytes behind the header must not reach the mailbox.
TEST_F(MailboxTest, EmptyMessageWritesExactlyItsHeader) {
  const std::uint8_t message[] = {6, 16, 0, 1, 0, 0, 99, 0, 0xEE, 0xEE};
  kt::rtlib::EnableBusTrace(true);
  ASSERT_EQ(etb7720_eth_put_message(base_, message, 0.0f), 0);
  int mailbox_writes = 0;
  for (const auto& a : kt::rtlib::TakeBusTrace()) {
    // The mask strips the base and leaves the offset in the window. 0x7000 to 0x74FF is the
    // mailbox towards the module, and the flag word at 0x7FFC falls outside it.
    if (a.kind == BusAccess::kWrite && (a.address & 0x7FFF) >= 0x7000 &&
        (a.address & 0x7FFF) < 0x7500) {
      ++mailbox_writes;
    }
  }
  EXPECT_EQ(mailbox_writes, 8);
  EXPECT_EQ(board_->HostMessages().at(0).size(), 8u);
}

TEST_F(MailboxTest, BusyMailboxWithoutWaitingFailsAtOnce) {
  // The simulated module leaves messages lying in the mailbox, so the first put succeeds and the
  // next one finds it occupied.
  board_->Faults().stuck_mailbox = true;
  const std::uint8_t message[] = {6, 16, 0, 1, 0, 0, 99, 0};
  ASSERT_EQ(etb7720_eth_put_message(base_, message, 5.0f), 0);  // free: placed at once
  const auto reads = tsc_->Reads();
  EXPECT_EQ(etb7720_eth_put_message(base_, message, 0.0f), ETB7720_ERR_MAILBOX_BUSY);
  EXPECT_EQ(tsc_->Reads(), reads);  // no time-stamp read without waiting
}

TEST_F(MailboxTest, BusyMailboxTimesOutAfterTheTimeout) {
  board_->Faults().stuck_mailbox = true;
  const std::uint8_t message[] = {6, 16, 0, 1, 0, 0, 99, 0};
  ASSERT_EQ(etb7720_eth_put_message(base_, message, 0.0f), 0);
  const double start = tsc_->Seconds();
  EXPECT_EQ(etb7720_eth_put_message(base_, message, 2.5f), ETB7720_ERR_MAILBOX_TIMEOUT);
  // The timeout is a lower limit: the wait may not give up early, and has 0.1 s to notice that
  // time is up.
  EXPECT_GE(tsc_->Seconds() - start, 2.5);
  EXPECT_LT(tsc_->Seconds() - start, 2.6);
}

// The elapsed time is 0x8000000000000010 - 0x10 = 2^63 ticks. Taken as a signed number it would be
// negative and the wait would go on; it has to count as longer than 1000 s.
TEST_F(MailboxTest, ElapsedTimeWithTheTopBitSetIsALongWait) {
  board_->Faults().stuck_mailbox = true;
  const std::uint8_t message[] = {6, 16, 0, 1, 0, 0, 99, 0};
  ASSERT_EQ(etb7720_eth_put_message(base_, message, 0.0f), 0);
  // The counter jumps by 2^63 ticks between the start of the wait and the first check.
  std::deque<std::uint64_t> stamps = {0x10, 0x8000000000000010ull};
  int reads = 0;
  kt::rtlib::BusHooks hooks;
  hooks.time_stamp = [&] {
    ++reads;
    const std::uint64_t t = stamps.empty() ? 0 : stamps.front();
    if (!stamps.empty()) stamps.pop_front();
    return t;
  };
  // Only the time-stamp source is replaced; bus words keep going to the board.
  kt::rtlib::SetBusHooks(hooks);
  EXPECT_EQ(etb7720_eth_put_message(base_, message, 1000.0f), ETB7720_ERR_MAILBOX_TIMEOUT);
  // One stamp at the start of the wait and one at the first check, which already ends it.
  EXPECT_EQ(reads, 2);
  // The hook refers to local variables, so it has to be removed before the test returns.
  kt::rtlib::ResetBusHooks();
}

// An empty mailbox gives different codes with and without waiting. After that, one message is
// followed from a refused read to its acknowledgement.
TEST_F(MailboxTest, TakingMessages) {
  std::uint8_t buffer[300] = {};
  EXPECT_EQ(etb7720_eth_get_message(base_, sizeof(buffer), buffer, 0.0f), ETB7720_ERR_NO_MESSAGE);
  const double start = tsc_->Seconds();
  EXPECT_EQ(etb7720_eth_get_message(base_, sizeof(buffer), buffer, 0.5f),
            ETB7720_ERR_NO_MESSAGE_TIMEOUT);
  EXPECT_GE(tsc_->Seconds() - start, 0.5);

  // The length byte is injected as 0 and read back as 5, the number of data bytes. The whole
  // message is 8 + 5 = 13 bytes, so a 12-byte buffer is just too small.
  board_->InjectMessage({16, 6, 0, 7, 0, 0, 77, 0, 1, 2, 3, 4, 5});
  board_->Pump();
  const std::uint8_t dev_before = board_->DevFlag();
  // Too small a buffer: the message stays pending.
  EXPECT_EQ(etb7720_eth_get_message(base_, 12, buffer, 0.0f), ETB7720_ERR_BUFFER_SMALL);
  EXPECT_EQ(board_->DevFlag(), dev_before);
  ASSERT_EQ(etb7720_eth_get_message(base_, 13, buffer, 0.0f), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 13), (Bytes{16, 6, 5, 7, 0, 0, 77, 0, 1, 2, 3, 4, 5}));
  // Comparing the whole difference with 1 also proves that no other flag bit changed.
  EXPECT_EQ(board_->DevFlag() ^ dev_before, 1);  // acknowledged by toggling bit 0
  EXPECT_EQ(etb7720_eth_get_message(base_, sizeof(buffer), buffer, 0.0f), ETB7720_ERR_NO_MESSAGE);
}

TEST_F(MailboxTest, TakingFromAModuleThatIsNotReady) {
  // The old board has to go first: both use slot 2, and a plain assignment would build the new one
  // while the old still exists. base_ stays right because the slot is the same.
  board_ = nullptr;
  board_ = MakeBoard(2, /*running=*/false);
  std::uint8_t buffer[16];
  // The missing ready state is reported as such, not as a timeout, although a wait of 1 s was
  // allowed.
  EXPECT_EQ(etb7720_eth_get_message(base_, sizeof(buffer), buffer, 1.0f), ETB7720_ERR_NOT_READY);
}

TEST_F(MailboxTest, SendRequestWritesHeadThenAdvancesItsDataPointer) {
  const Bytes payload = Pattern(20);
  etb7720_snd_request request{};
  const std::uint8_t head[16] = {6, 16, 28, 0, 0, 0, 53, 2, 1, 0, 0, 127, 0x39, 0x30, 0, 0};
  std::memcpy(request.head, head, 16);
  request.data = payload.data();
  ASSERT_EQ(etb7720_eth_put_message_snd(base_, &request, 1.0f), 0);
  // The call moves the pointer past what it sent, so a request used again needs its data pointer
  // set anew.
  EXPECT_EQ(request.data, payload.data() + 20);
  Bytes expected(head, head + 16);
  expected.insert(expected.end(), payload.begin(), payload.end());
  EXPECT_EQ(board_->HostMessages().at(0), expected);
}

// The result is 0 when a message was discarded and 1 when there was nothing to discard.
TEST_F(MailboxTest, FlushAcknowledgesAPendingMessageUnread) {
  EXPECT_EQ(etb7720_eth_rcv_mailbox_flush(base_), 1);
  board_->InjectMessage({16, 6, 0, 0, 0, 0, 77, 0});
  board_->Pump();
  EXPECT_EQ(etb7720_eth_rcv_mailbox_flush(base_), 0);
  EXPECT_EQ(etb7720_eth_rcv_mailbox_flush(base_), 1);
}

// The whole flag byte comes back, handshake bit 0 included, and the call issues exactly one store
// fence.
TEST_F(MailboxTest, InterruptClearReturnsTheHostFlag) {
  board_->SetDpmByte(kHostFlag, 0xC1);
  const auto fences = kt::rtlib::StoreFenceCount();
  EXPECT_EQ(etb7720_dpmem_interrupt_clear(base_), 0xC1);
  EXPECT_EQ(kt::rtlib::StoreFenceCount(), fences + 1);
}

TEST_F(MailboxTest, StatusReportPrintsFiveLines) {
  // Different values in the five bytes make a line that reads the wrong one show up.
  board_->SetDpmByte(0x1FDA, 4);
  board_->SetDpmByte(0x1FEA, 5);
  board_->SetDpmByte(0x1FF2, 6);
  board_->SetDpmByte(kHostFlag, 0xC0);
  board_->SetDpmByte(kDevFlag, 0x21);
  etb7720_eth_error_msg_output(base_, "probe");
  const auto messages = kt::rtlib::Messages();
  ASSERT_EQ(messages.size(), 5u);
  const char* expected[] = {"-probe: TCP-UDP-Task-Status: 4", "-probe: IPTask-Status: 5",
                            "-probe: RcsError: 6", "-probe: HOST_FLAG: 0xc0",
                            "-probe: DEV_FLAG   : 0x21"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(messages[i].text, expected[i]);
    // The lines carry neither a source nor an error number; they are plain information beside the
    // real error message.
    EXPECT_EQ(messages[i].source, 0);
    EXPECT_EQ(messages[i].number, 0);
    EXPECT_EQ(messages[i].kind, kt::rtlib::MessageKind::kInfo);
  }
}

}  // namespace
}  // namespace etb7720_test
